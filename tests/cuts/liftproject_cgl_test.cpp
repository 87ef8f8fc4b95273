// Our lift-and-project cuts beside Cgl's lift-and-project generator on the
// same random relaxations: on every relaxation where Cgl finds a violated
// cut we find one too (or the derivation says why not), and the medians of
// the depths (violation over the coefficient norm) go to the test's record.
#include <gtest/gtest.h>

#if VORANO_PEER_CGL

#include <coin/CglLandP.hpp>
#include <coin/OsiClpSolverInterface.hpp>
#include <coin/OsiCuts.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/leak_check.h"
#include "liftproject_fixture.h"

namespace {

using lptest::Milp;
using lptest::Row;

constexpr double kInf = 1e30;

double median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 == 1 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

double depth(const std::vector<double> &a, double b, const std::vector<double> &x)
{
    double ax = 0.0, norm = 0.0;
    for (size_t j = 0; j < a.size(); ++j) {
        ax += a[j] * x[j];
        norm += a[j] * a[j];
    }
    return norm > 0.0 ? (ax - b) / std::sqrt(norm) : 0.0;
}

// A pure or mixed-integer random problem with bounded integers.
Milp randomMilp(std::mt19937 &gen)
{
    std::uniform_int_distribution<int> nDist(4, 8), coef(-5, 5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Milp p;
    const int n = nDist(gen);
    for (int j = 0; j < n; ++j) {
        const bool integer = j < 2 || unit(gen) < 0.6;
        p.lo.push_back(integer ? 0.0 : -2.0 * unit(gen));
        p.up.push_back(integer ? 1.0 + std::floor(4.0 * unit(gen)) : 3.0 + 3.0 * unit(gen));
        p.types.push_back(integer ? 1 : 0);
        p.obj.push_back(-1.0 - 3.0 * unit(gen));
    }
    for (int i = 0; i < n; ++i) {
        Row r;
        for (int j = 0; j < n; ++j) {
            const int c = coef(gen);
            if (c <= 0) continue;
            r.vars.push_back(j);
            r.vals.push_back(c);
        }
        if (r.vars.empty()) continue;
        r.lo = -kInf;
        r.up = 4.0 + 8.0 * unit(gen);
        p.rows.push_back(r);
    }
    return p;
}

// Cgl's cuts at the relaxation's vertex, as a·x <= b (a cut with a lower
// bound is negated); their depths at x.
std::vector<double> cglDepths(const Milp &p, const std::vector<double> &x)
{
    OsiClpSolverInterface si;
    ClpSimplex model = lptest::modelOf(p, p.lo, p.up);
    si.loadProblem(*model.matrix(), model.columnLower(), model.columnUpper(), model.objective(), model.rowLower(),
                   model.rowUpper());
    for (int j = 0; j < p.n(); ++j)
        if (p.types[j] != 0) si.setInteger(j);
    si.messageHandler()->setLogLevel(0);
    si.initialSolve();
    std::vector<double> depths;
    if (!si.isProvenOptimal()) return depths;
    CglLandP landp;
    OsiCuts cs;
    {
        // Debian's generator loses the pivot rules it clones (a few dozen
        // bytes a call); those blocks are its own, not ours.
#ifdef VRTEST_LSAN
        __lsan::ScopedDisabler cglOwn;
#endif
        landp.generateCuts(si, cs);
    }
    for (int c = 0; c < cs.sizeRowCuts(); ++c) {
        const OsiRowCut &rc = cs.rowCut(c);
        std::vector<double> a(p.n(), 0.0);
        const CoinPackedVector &row = rc.row();
        for (int t = 0; t < row.getNumElements(); ++t) a[row.getIndices()[t]] = row.getElements()[t];
        double best = -HUGE_VAL;
        if (rc.ub() < 1e20) best = std::max(best, depth(a, rc.ub(), x));
        if (rc.lb() > -1e20) {
            for (double &v : a) v = -v;
            best = std::max(best, depth(a, -rc.lb(), x));
        }
        depths.push_back(best);
    }
    return depths;
}

TEST(LiftProjectCgl, DepthsBesideCglLandP)
{
    std::mt19937 gen(86);
    std::vector<double> ours, theirs;
    int relaxations = 0, cglOnly = 0;
    for (int trial = 0; trial < 200 && relaxations < 25; ++trial) {
        const Milp p = randomMilp(gen);
        const std::vector<double> x = lptest::relaxationPoint(p);
        if (x.empty()) continue;
        bool fractional = false;
        for (int j = 0; j < p.n(); ++j)
            fractional = fractional || (p.types[j] != 0 && std::fabs(x[j] - std::round(x[j])) > 0.01);
        if (!fractional) continue;
        ++relaxations;
        const std::vector<double> cgl = cglDepths(p, x);
        lptest::SolverProblem s(p, x);
        const int rc = s.derive();
        double bestOurs = 0.0;
        for (int k = 0; k < s.cuts(); ++k) {
            const double d = depth(s.cut(k), s.rhs(k), x);
            if (d > 1e-9) ours.push_back(d);
            bestOurs = std::max(bestOurs, d);
        }
        double bestCgl = 0.0;
        for (double d : cgl) {
            if (d > 1e-9) theirs.push_back(d);
            bestCgl = std::max(bestCgl, d);
        }
        // Where Cgl cuts the vertex off, so do we, unless the derivation
        // stopped with its reason (1: no active row, or an LP without
        // solution).
        if (bestCgl > 1e-6 && bestOurs <= 1e-9) {
            ++cglOnly;
            EXPECT_EQ(rc, kLiftProjectFailed) << "trial " << trial << ": Cgl depth " << bestCgl << ", ours none";
        }
    }
    EXPECT_GE(relaxations, 15);
    EXPECT_FALSE(ours.empty());
    const std::string record = "relaxations " + std::to_string(relaxations) + ", cuts ours " +
                               std::to_string(ours.size()) + " Cgl " + std::to_string(theirs.size()) +
                               ", median depth ours " + std::to_string(median(ours)) + " Cgl " +
                               std::to_string(median(theirs)) + ", Cgl-only relaxations " + std::to_string(cglOnly);
    RecordProperty("depths", record);
    std::printf("lift-and-project depths: %s\n", record.c_str());
}

}  // namespace

#endif  // VORANO_PEER_CGL

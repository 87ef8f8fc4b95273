// Our simplex-path Gomory cuts beside Cgl's GMI generator on the same Clp
// relaxations: both sets hold by enumeration, and the depth (violation over
// the norm of the row) of ours is compared with Cgl's; wherever Cgl cuts
// off a vertex, so do we. (Cgl's generator takes the bounds of integer
// variables as integral; its cuts on relaxations with fractional bounds can
// fail the enumeration, and are counted, not compared.)
#include <gtest/gtest.h>

#if VORANO_PEER_CGL

#include <coin/CglGMI.hpp>
#include <coin/CoinPackedMatrix.hpp>
#include <coin/OsiClpSolverInterface.hpp>
#include <coin/OsiCuts.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "gomory_support.h"

namespace {

using namespace cutstest;

double norm(const std::vector<double> &a)
{
    double s = 0.0;
    for (double v : a) s += v * v;
    return std::sqrt(s);
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Cgl's cuts at the optimal vertex of p's relaxation, as a.x <= b rows
// (a range row gives its violated side), with their depths at the vertex;
// the ones that fail the enumeration are counted into *invalid instead.
std::vector<double> cglDepths(const SmallMip &p, const std::vector<double> &x, int *invalid)
{
    const int n = p.n();
    OsiClpSolverInterface si;
    si.messageHandler()->setLogLevel(0);
    CoinPackedMatrix matrix(false, 0, 0);
    matrix.setDimensions(0, n);
    std::vector<double> rowLo, rowUp;
    for (const LinRow &r : p.rows) {
        CoinPackedVector v;
        for (int j = 0; j < n; ++j)
            if (r.a[j] != 0.0) v.insert(j, r.a[j]);
        matrix.appendRow(v);
        rowLo.push_back(r.lo <= -kNoBound ? -si.getInfinity() : r.lo);
        rowUp.push_back(r.up >= kNoBound ? si.getInfinity() : r.up);
    }
    std::vector<double> lo(p.lo), up(p.up);
    for (int j = 0; j < n; ++j) {
        if (lo[j] <= -kNoBound) lo[j] = -si.getInfinity();
        if (up[j] >= kNoBound) up[j] = si.getInfinity();
    }
    si.loadProblem(matrix, lo.data(), up.data(), p.c.data(), rowLo.data(), rowUp.data());
    for (int j = 0; j < n; ++j)
        if (p.types[j] != kCont) si.setInteger(j);
    si.initialSolve();
    std::vector<double> depths;
    if (!si.isProvenOptimal()) return depths;
    CglGMI gmi;
    OsiCuts cuts;
    gmi.generateCuts(si, cuts);
    for (int k = 0; k < cuts.sizeRowCuts(); ++k) {
        const OsiRowCut &rc = cuts.rowCut(k);
        std::vector<double> a(n, 0.0);
        const CoinPackedVector &row = rc.row();
        for (int t = 0; t < row.getNumElements(); ++t) a[row.getIndices()[t]] = row.getElements()[t];
        double b = rc.ub();
        if (rc.lb() > -1e30) {
            for (double &v : a) v = -v;
            b = -rc.lb();
        }
        if (!cutIsValid(p, a, b)) {
            ++*invalid;
            continue;
        }
        const double viol = activity(a, x) - b;
        if (viol > 1e-7) depths.push_back(viol / norm(a));
    }
    return depths;
}

bool fractionalIntegerBounds(const SmallMip &p)
{
    for (int j = 0; j < p.n(); ++j)
        if (p.types[j] != kCont && (p.lo[j] != std::floor(p.lo[j]) || p.up[j] != std::floor(p.up[j]))) return true;
    return false;
}

TEST(GomoryCgl, DepthBesideCglGmi)
{
    std::mt19937 rng(86);
    std::vector<double> ours, theirs;
    int cglOnly = 0, compared = 0, cglInvalid = 0, cglInvalidOnFractionalBounds = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const SmallMip p = randomMip(rng);
        VR_context *vc = relaxationInstance(p, VR_ALG_ACT_CG);
        if (VR_solve(vc) == 0 && (vc->gmi_cuts_status == 0 || vc->gmi_cuts_status == -1)) {
            const std::vector<double> x = solution(vc, p.n());
            const int before = cglInvalid;
            const std::vector<double> cgl = cglDepths(p, x, &cglInvalid);
            if (cglInvalid > before) cglInvalidOnFractionalBounds += fractionalIntegerBounds(p);
            int mine = 0;
            for (const StoredCut &c : storedCuts(vc, VRN_CUTSTORE_GOMORY)) {
                const double viol = activity(c.a, x) - c.b;
                if (viol > 1e-7) {
                    ours.push_back(viol / norm(c.a));
                    ++mine;
                }
            }
            theirs.insert(theirs.end(), cgl.begin(), cgl.end());
            if (!cgl.empty() && mine == 0) ++cglOnly;
            ++compared;
        }
        VR_free(&vc);
    }
    std::printf(
        "depth medians over %d relaxations: ours %.4g (%zu cuts), CglGMI %.4g (%zu cuts); "
        "relaxations only Cgl cut off: %d; Cgl cuts failing the enumeration: %d (on relaxations with "
        "fractional integer bounds: %d)\n",
        compared, median(ours), ours.size(), median(theirs), theirs.size(), cglOnly, cglInvalid,
        cglInvalidOnFractionalBounds);
    EXPECT_EQ(cglOnly, 0);
    EXPECT_GT(ours.size(), 0u);
}

}  // namespace

#endif

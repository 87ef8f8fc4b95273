// The fixture table of the mixed-integer tests against independent truth:
// the enumeration oracle (every integer assignment, Ipopt on each
// continuous subproblem) must find the published MINLPLib value of each
// transcribed instance, which checks the transcription, and the
// hand-worked optimum of each hand-made model; Bonmin's branch and bound
// must agree where the model is convex and never beat the optimum where it
// is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "mip/support/enum_oracle.h"
#include "mip/support/minlp_fixtures.h"

#if VORANO_PEER_BONMIN
#include "../../bench/peer_bonmin.h"
#endif

namespace {

using vrtest::MinlpFixture;
using vrtest::MinlpKind;

double near(double fStar, double rel) { return rel * std::max(1.0, std::fabs(fStar)); }

// A point strictly inside the bounds where every function of the table is
// defined (the logarithms' arguments stay positive).
std::vector<double> innerPoint(const MinlpFixture &f)
{
    std::vector<double> x(static_cast<size_t>(f.p.n));
    for (size_t j = 0; j < x.size(); ++j) {
        const double lo = f.p.xLo[j], up = f.p.xUp[j];
        x[j] = lo + (0.3 + 0.05 * static_cast<double>(j)) * (up - lo);
    }
    return x;
}

TEST(MinlpFixtures, TableCoversTheKindsAndIsWellFormed)
{
    const std::vector<MinlpFixture> &table = vrtest::minlpFixtures();
    std::set<std::string> names;
    std::set<MinlpKind> kinds;
    int maximising = 0, minimising = 0, convex = 0, nonconvex = 0, infeasible = 0, published = 0;
    for (const MinlpFixture &f : table) {
        SCOPED_TRACE(f.p.name);
        EXPECT_TRUE(names.insert(f.p.name).second);
        kinds.insert(f.kind);
        (f.maximize ? maximising : minimising) += 1;
        (f.convex ? convex : nonconvex) += 1;
        infeasible += f.integerInfeasible() ? 1 : 0;
        published += f.fromMinlpLib ? 1 : 0;
        ASSERT_EQ(f.types.size(), static_cast<size_t>(f.p.n));
        int integers = 0;
        for (int j = 0; j < f.p.n; ++j) {
            if (!f.isInteger(j)) continue;
            ++integers;
            // Binary variables carry the bounds the type sets.
            if (f.types[static_cast<size_t>(j)] == vrtest::kBinaryVar) {
                EXPECT_EQ(f.p.xLo[static_cast<size_t>(j)], 0.0);
                EXPECT_EQ(f.p.xUp[static_cast<size_t>(j)], 1.0);
            }
        }
        EXPECT_GT(integers, 0);
    }
    EXPECT_EQ(kinds.size(), 3u);
    EXPECT_GT(maximising, 0);
    EXPECT_GT(minimising, 0);
    EXPECT_GT(convex, 0);
    EXPECT_GT(nonconvex, 0);
    EXPECT_EQ(infeasible, 1);
    EXPECT_GE(published, 7);
    EXPECT_EQ(vrtest::minlpFixture("ex1223").p.name, "ex1223");
    EXPECT_FALSE(vrtest::minlpFixture("no such model").p.f);
}

// The derivatives the table hands to a solver agree with central
// differences of its values: gradient, Jacobian and the Hessian of the
// Lagrangian (multipliers 0.5, 1, 1.5 ...).
TEST(MinlpFixtures, DerivativesAgreeWithDifferences)
{
    for (const MinlpFixture &f : vrtest::minlpFixtures()) {
        SCOPED_TRACE(f.p.name);
        const vrtest::NlpProblem &p = f.p;
        const size_t n = static_cast<size_t>(p.n), m = static_cast<size_t>(p.m);
        const std::vector<double> x = innerPoint(f);
        std::vector<double> g(n), J(p.jacRow.size()), H(p.hessRow.size()), lambda(m);
        for (size_t i = 0; i < m; ++i) lambda[i] = 0.5 * static_cast<double>(i + 1);
        p.grad(x.data(), g.data());
        if (m > 0) p.jac(x.data(), J.data());
        p.hess(x.data(), 1.0, lambda.data(), H.data());
        auto gradL = [&](const std::vector<double> &at) {
            std::vector<double> gl(n), Jat(p.jacRow.size());
            p.grad(at.data(), gl.data());
            if (m > 0) p.jac(at.data(), Jat.data());
            for (size_t k = 0; k < Jat.size(); ++k)
                gl[static_cast<size_t>(p.jacCol[k])] += lambda[static_cast<size_t>(p.jacRow[k])] * Jat[k];
            return gl;
        };
        for (size_t j = 0; j < n; ++j) {
            const double h = 1e-6 * std::max(1.0, std::fabs(x[j]));
            std::vector<double> xp = x, xm = x;
            xp[j] += h;
            xm[j] -= h;
            EXPECT_NEAR(g[j], (p.f(xp.data()) - p.f(xm.data())) / (2 * h), 1e-5 * std::max(1.0, std::fabs(g[j])));
            std::vector<double> cp(m), cm(m);
            if (m > 0) {
                p.c(xp.data(), cp.data());
                p.c(xm.data(), cm.data());
            }
            for (size_t k = 0; k < J.size(); ++k)
                if (static_cast<size_t>(p.jacCol[k]) == j) {
                    const size_t i = static_cast<size_t>(p.jacRow[k]);
                    EXPECT_NEAR(J[k], (cp[i] - cm[i]) / (2 * h), 1e-5 * std::max(1.0, std::fabs(J[k])));
                }
            const std::vector<double> gp = gradL(xp), gm = gradL(xm);
            for (size_t k = 0; k < H.size(); ++k) {
                const size_t r = static_cast<size_t>(p.hessRow[k]), c = static_cast<size_t>(p.hessCol[k]);
                if (c != j) continue;
                EXPECT_NEAR(H[k], (gp[r] - gm[r]) / (2 * h), 1e-4 * std::max(1.0, std::fabs(H[k])));
            }
        }
    }
}

TEST(MinlpOracle, FindsThePublishedOrHandWorkedOptimum)
{
    if (!vrtest::oracleAvailable()) GTEST_SKIP() << "Ipopt is not installed";
    for (const MinlpFixture &f : vrtest::minlpFixtures()) {
        SCOPED_TRACE(f.p.name);
        const vrtest::OracleResult r = vrtest::enumerateMinlp(f);
        ASSERT_TRUE(r.complete);
        EXPECT_GT(r.assignments, 0);
        if (f.integerInfeasible()) {
            EXPECT_FALSE(r.feasible);
            EXPECT_EQ(r.feasibleAssignments, 0);
            continue;
        }
        ASSERT_TRUE(r.feasible);
        EXPECT_NEAR(r.objective, f.p.fStar, near(f.p.fStar, 1e-6));
        const vrtest::MinlpPointCheck c = vrtest::checkMinlpPoint(f, r.x);
        EXPECT_EQ(c.integrality, 0.0);
        EXPECT_LE(c.violation, 1e-7);
    }
}

// The oracle's counts, its cap, and its starts: for x0 = -2 the concave
// subproblem of miqp_min_concave has a local minimum at x1 = 3 (value -1)
// besides the global one at x1 = 0 (-4), and the best start must win.
TEST(MinlpOracle, EnumeratesEveryAssignmentOnce)
{
    if (!vrtest::oracleAvailable()) GTEST_SKIP() << "Ipopt is not installed";
    const MinlpFixture &knapsack = vrtest::minlpFixture("milp_max_knapsack");
    const vrtest::OracleResult r = vrtest::enumerateMinlp(knapsack);
    EXPECT_EQ(r.assignments, 11 * 11);
    // Integer points with x0 + x1 <= 6 and 5 x0 + 9 x1 <= 45, counted by hand:
    // x1 = 0..3 allow x0 = 0..6-x1 (7+6+5+4), x1 = 4 allows x0 = 0..1,
    // x1 = 5 allows x0 = 0.
    EXPECT_EQ(r.feasibleAssignments, 7 + 6 + 5 + 4 + 2 + 1);
    const vrtest::OracleResult small = vrtest::enumerateMinlp(knapsack, 100);
    EXPECT_FALSE(small.complete);
    const vrtest::OracleResult concave = vrtest::enumerateMinlp(vrtest::minlpFixture("miqp_min_concave"));
    EXPECT_EQ(concave.assignments, 5);
    EXPECT_NEAR(concave.objective, -4.0, 1e-7);
}

#if VORANO_PEER_BONMIN
// One of the peer's algorithms on a fixture: the optimum on a convex
// model, never better than it on the others, infeasibility where there is
// no integer point, and a returned point that is feasible and integral.
void expectBonminAgrees(const MinlpFixture &f, const char *algorithm)
{
    SCOPED_TRACE(f.p.name + " " + algorithm);
    peer::MinlpInput in;
    in.p = &f.p;
    in.types = f.types;
    in.nonlinearVars = f.p.n;
    in.nonlinearCons = f.p.m;
    in.maximize = f.maximize;
    in.timeLimit = 60.0;
    in.algorithm = algorithm;
    const peer::MinlpAnswer a = peer::solveBonmin(in);
    if (f.integerInfeasible()) {
        EXPECT_EQ(a.status, peer::MinlpStatus::Infeasible);
        return;
    }
    const double sense = f.maximize ? -1.0 : 1.0;
    if (f.convex) {
        ASSERT_EQ(a.status, peer::MinlpStatus::Optimal) << a.error;
        EXPECT_NEAR(a.objective, f.p.fStar, near(f.p.fStar, 1e-5));
    } else if (!a.x.empty()) {
        EXPECT_GE(sense * (a.objective - f.p.fStar), -near(f.p.fStar, 1e-5));
    }
    if (!a.x.empty()) {
        const vrtest::MinlpPointCheck c = vrtest::checkMinlpPoint(f, a.x);
        EXPECT_LE(c.violation, 1e-5);
        EXPECT_LE(c.integrality, 1e-6);
        EXPECT_NEAR(c.objective, a.objective, near(a.objective, 1e-6));
    }
}

TEST(MinlpOracle, BonminAgrees)
{
    for (const MinlpFixture &f : vrtest::minlpFixtures()) expectBonminAgrees(f, "B-BB");
}

// The outer-approximation algorithm, the peer of the hybrid method, on
// both tables, and branch and bound on the linear one. (The peer's hybrid
// B-Hyb is no oracle here: Debian's build aborts on st_testph4, ex1223 and
// miqp_max_concave and claims 5.85 optimal on miqp_min_convex.)
TEST(MinlpOracle, BonminOuterApproximationAgrees)
{
    for (const std::vector<MinlpFixture> *table : {&vrtest::minlpFixtures(), &vrtest::milpFixtures()})
        for (const MinlpFixture &f : *table) expectBonminAgrees(f, "B-OA");
    for (const MinlpFixture &f : vrtest::milpFixtures()) expectBonminAgrees(f, "B-BB");
}
#endif

}  // namespace

// The collection benchmark's own verdict (bench/nl/judge.h): hand-worked
// small problems whose optima and multipliers are known exactly, answers
// at, near and away from them, and the tally that turns verdicts and claims
// into the benchmark's counts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../bench/nl/judge.h"

namespace {

using nlbench::Claim;
using nlbench::Outcome;
using vrtest::kNlpInf;
using vrtest::NlpProblem;

// min (x - a)^2 + (y - b)^2  s.t.  x + y <= 1, x, y >= 0 (or its negation
// maximised). For (a, b) = (2, 1) the optimum is (1, 0) with f = 2, the row
// active with multiplier -2 (an upper side) and the bound y >= 0 active at
// multiplier 0.
NlpProblem projection(double a, double b, bool negate)
{
    NlpProblem p;
    p.name = "projection";
    p.n = 2;
    p.m = 1;
    p.xLo = {0, 0};
    p.xUp = {kNlpInf, kNlpInf};
    p.cLo = {-kNlpInf};
    p.cUp = {1};
    p.x0 = {0, 0};
    p.jacRow = {0, 0};
    p.jacCol = {0, 1};
    const double s = negate ? -1.0 : 1.0;
    p.f = [=](const double *x) { return s * ((x[0] - a) * (x[0] - a) + (x[1] - b) * (x[1] - b)); };
    p.c = [](const double *x, double *c) { c[0] = x[0] + x[1]; };
    p.grad = [=](const double *x, double *g) {
        g[0] = s * 2 * (x[0] - a);
        g[1] = s * 2 * (x[1] - b);
    };
    p.jac = [](const double *, double *J) { J[0] = J[1] = 1; };
    p.hess = [](const double *, double, const double *, double *) {};
    return p;
}

// min -x^2 on [-1, 2]: local minima at -1 (f = -1) and at 2 (f = -4, global).
NlpProblem concave()
{
    NlpProblem p;
    p.name = "concave";
    p.n = 1;
    p.m = 0;
    p.xLo = {-1};
    p.xUp = {2};
    p.x0 = {0.5};
    p.f = [](const double *x) { return -x[0] * x[0]; };
    p.c = [](const double *, double *) {};
    p.grad = [](const double *x, double *g) { g[0] = -2 * x[0]; };
    p.jac = [](const double *, double *) {};
    p.hess = [](const double *, double, const double *, double *) {};
    return p;
}

struct Case {
    const char *what;
    NlpProblem p;
    bool maximize;
    double fStar;  // NaN: none known
    std::vector<double> x;
    bool feasible, stationary, atOptimum;
    Outcome outcome;  // with a claim of optimality
};

TEST(NlJudge, VerdictsOnHandWorkedProblems)
{
    const double none = NAN;
    const Case cases[] = {
        {"the optimum", projection(2, 1, false), false, 2.0, {1, 0}, true, true, true, Outcome::Optimum},
        {"the optimum, none known", projection(2, 1, false), false, none, {1, 0}, true, true, false,
         Outcome::Stationary},
        {"the optimum of the maximised negation", projection(2, 1, true), true, -2.0, {1, 0}, true, true, true,
         Outcome::Optimum},
        {"pulled inside by 1e-3: off the row, not stationary", projection(2, 1, false), false, 2.0, {0.999, 0}, true,
         false, false, Outcome::Unverified},
        {"pushed out by 1e-3: infeasible", projection(2, 1, false), false, none, {1.001, 0}, false, false, false,
         Outcome::Unverified},
        {"on the row at the wrong place", projection(2, 1, false), false, none, {0.5, 0.5}, true, false, false,
         Outcome::Unverified},
        // The row's multiplier would be +1 at an upper side: the
        // unconstrained minimum (0, 0) is feasible and better.
        {"multiplier of the wrong sign", projection(0, 0, false), false, none, {0.5, 0.5}, true, false, false,
         Outcome::Unverified},
        {"the unconstrained minimum inside", projection(0.2, 0.3, false), false, none, {0.2, 0.3}, true, true,
         false, Outcome::Stationary},
        {"another local minimum than the known one", concave(), false, -4.0, {-1}, true, true, false,
         Outcome::OtherLocal},
        {"the known global minimum", concave(), false, -4.0, {2}, true, true, true, Outcome::Optimum},
        {"inside, downhill", concave(), false, none, {0.5}, true, false, false, Outcome::Unverified},
        // 5e-5 from the bound, inside the band where a bound may carry a
        // multiplier: the multiplier 2 times the distance fails.
        {"near a bound, not at it", concave(), false, none, {-1 + 5e-5}, true, false, false, Outcome::Unverified},
        {"a point that is not a number", concave(), false, none, {NAN}, false, false, false, Outcome::Unverified},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const nlbench::Verdict v = nlbench::judge(c.p, c.maximize, c.fStar, c.x);
        EXPECT_EQ(v.feasible, c.feasible);
        EXPECT_EQ(v.stationary, c.stationary);
        EXPECT_EQ(v.atOptimum, c.atOptimum);
        EXPECT_EQ(nlbench::outcomeOf(v, Claim::Optimal, std::isfinite(c.fStar)), c.outcome);
    }
}

TEST(NlJudge, ObjectiveToleranceIsRelativeToTheOptimum)
{
    // At the feasible point (1 - d, 0), f = 2 + 2 d + d^2: d = 1e-7 is
    // within 1e-6 of f* = 2 relative, d = 1e-5 is not.
    const NlpProblem p = projection(2, 1, false);
    EXPECT_TRUE(nlbench::judge(p, false, 2.0, {1 - 1e-7, 0}).atOptimum);
    EXPECT_FALSE(nlbench::judge(p, false, 2.0, {1 - 1e-5, 0}).atOptimum);
}

TEST(NlJudge, TallyCountsClaimsAgainstVerdicts)
{
    struct Run {
        Claim claim;
        Outcome outcome;
        bool known;
    };
    const Run runs[] = {
        {Claim::Optimal, Outcome::Optimum, true},       // solved
        {Claim::Optimal, Outcome::Stationary, false},   // solved
        {Claim::Optimal, Outcome::Unverified, true},    // false claim
        {Claim::Optimal, Outcome::Unverified, false},   // false claim
        {Claim::Optimal, Outcome::OtherLocal, true},    // counted apart
        {Claim::Other, Outcome::Optimum, true},         // no claim: not solved
        {Claim::Infeasible, Outcome::Unverified, true}, // refuted infeasibility
        {Claim::Infeasible, Outcome::Unverified, false},
        {Claim::TimeLimit, Outcome::Timeout, false},
        {Claim::Other, Outcome::Crash, false},
        {Claim::Other, Outcome::NotRead, false},
    };
    nlbench::Tally t;
    for (const Run &r : runs) nlbench::count(t, r.claim, r.outcome, r.known);
    EXPECT_EQ(t.runs, 11);
    EXPECT_EQ(t.solved, 2);
    EXPECT_EQ(t.falseClaims, 2);
    EXPECT_EQ(t.otherLocal, 1);
    EXPECT_EQ(t.infeasibleClaims, 1);
    EXPECT_EQ(t.timeouts, 1);
    EXPECT_EQ(t.crashes, 1);
    EXPECT_EQ(t.notRead, 1);
}

TEST(NlJudge, ShiftedGeometricMeanAndMedian)
{
    // (1+1)(3+1) = 8: the shifted mean is sqrt(8) - 1.
    EXPECT_NEAR(nlbench::shiftedGeomean({1.0, 3.0}, 1.0), std::sqrt(8.0) - 1.0, 1e-14);
    EXPECT_DOUBLE_EQ(nlbench::median({3.0, 1.0, 2.0, 10.0}), 2.5);
}

}  // namespace

// The mixed-integer benchmark's verdict on a returned point against hand-
// worked cases: one small model, min x0 + 2 x1 with x0 + x1 >= 1.5, x0 in
// [0, 3] continuous, x1 in 0..2 integer, whose optimum is 1.5 at (1.5, 0).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../bench/nl/minlp_judge.h"

namespace {

using nlbench::MinlpOutcome;

// Builds the one model that every verdict case is judged against. The row has a lower side only,
// so its upper side is kNlpInf, and the objective weighs x1 twice as much as x0. Only values are
// provided: no gradient, Jacobian or Hessian is set, so the model suits a check that evaluates f
// and c and nothing else.
vrtest::NlpProblem smallModel()
{
    vrtest::NlpProblem p;
    p.name = "small";
    p.n = 2;
    p.m = 1;
    p.xLo = {0, 0};
    p.xUp = {3, 2};
    p.cLo = {1.5};
    p.cUp = {vrtest::kNlpInf};
    p.x0 = {0, 0};
    p.f = [](const double *x) { return x[0] + 2.0 * x[1]; };
    p.c = [](const double *x, double *c) { c[0] = x[0] + x[1]; };
    return p;
}

TEST(MinlpJudge, VerdictsOfHandWorkedPoints)
{
    const vrtest::NlpProblem p = smallModel();
    // Runs parallel to x: 0 marks the continuous x0, 1 the integer x1.
    const std::vector<int> types = {0, 1};
    struct Case {
        const char *what;
        bool maximize;
        double fStar;
        std::vector<double> x;
        MinlpOutcome outcome;
    };
    // The relative tolerance turned into an absolute distance at the optimum 1.5. As x0 has
    // coefficient 1 in f, moving x0 by 0.5 * gap moves the objective by just that much.
    const double gap = nlbench::kMinlpGapRel * 1.5;
    // Outcomes are relative to the sense: Above means worse, so the maximised (3, 1) with value 5
    // against 7 is Above too. The infeasible points break one rule each; (1.0, 0.5) still meets
    // the row with exactly 1.5 and fails on integrality alone.
    const Case cases[] = {
        {"the optimum", false, 1.5, {1.5, 0}, MinlpOutcome::Reached},
        {"within the gap above", false, 1.5, {1.5 + 0.5 * gap, 0}, MinlpOutcome::Reached},
        {"beyond the gap above", false, 1.5, {1.5 + 2 * gap, 0}, MinlpOutcome::Above},
        {"another assignment", false, 1.5, {0.5, 1}, MinlpOutcome::Above},
        {"better than a wrong published value", false, 2.5, {1.5, 0}, MinlpOutcome::Better},
        // Maximising x0 + 2 x1 the optimum is 7 at (3, 2): lower is worse.
        {"max: the optimum", true, 7.0, {3, 2}, MinlpOutcome::Reached},
        {"max: below", true, 7.0, {3, 1}, MinlpOutcome::Above},
        {"max: better than published", true, 6.0, {3, 2}, MinlpOutcome::Better},
        {"row violated", false, 1.5, {1.0, 0}, MinlpOutcome::Infeasible},
        {"bound violated", false, 1.5, {3.5, 0}, MinlpOutcome::Infeasible},
        {"fractional integer", false, 1.5, {1.0, 0.5}, MinlpOutcome::Infeasible},
        {"within the integrality distance", false, 1.5, {1.5, 0.5 * nlbench::kIntegralTol}, MinlpOutcome::Reached},
        {"no point", false, 1.5, {}, MinlpOutcome::NoPoint},
        {"NaN in the point", false, 1.5, {NAN, 0}, MinlpOutcome::NoPoint},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const nlbench::MinlpVerdict v = nlbench::judgeMinlp(p, types, c.maximize, c.fStar, c.x);
        EXPECT_STREQ(nlbench::minlpOutcomeName(v.outcome), nlbench::minlpOutcomeName(c.outcome));
        // Must come before the objective check: the empty point has no x[0] to read, and a NaN
        // never compares equal.
        if (c.outcome == MinlpOutcome::NoPoint) continue;
        // The expected value uses the point as given, with x1 not rounded, and is checked for
        // infeasible points as well.
        EXPECT_DOUBLE_EQ(v.objective, c.x[0] + 2.0 * c.x[1]);
    }
}

}  // namespace

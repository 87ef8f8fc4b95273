// The rounding step machine on small linear models: the rounding rule
// against hand-worked points (integral values kept, near values to the
// nearer integer whatever the rows say, the push of the active rows, the
// clamp into integer bounds for fractional bounds), and ROUNDnext's
// decision by mip_rounding and the feasibility of the rounded point, with
// the fixed-integer solve it asks for checked against the hand-worked
// optimum.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "core/context.h"
#include "eval/eval.h"
#include "mip/mip_node.h"
#include "mip/mip_round.h"
#include "mip/mip_run.h"
#include "mip/serial_run.h"
#include "vorano.h"

namespace {

using vrtest::LinearRow;
constexpr int kBin = 2, kInt = 1, kCont = 0;
constexpr double kNoBound = vrtest::kNoBound;

struct RoundTest : ::testing::Test, vrtest::SerialRun {
    void TearDown() override { reset(); }
    void reset()
    {
        ROUNDdestruct(round);
        round = nullptr;
        SerialRun::reset();
    }
    void start(const std::vector<double> &p)
    {
        round = ROUNDconstruct(vc, 0, nullptr);
        ROUNDstart(p.data(), round);
        x = p;
        c.assign(static_cast<size_t>(vc->num_cons), 0.0);
        g.assign(static_cast<size_t>(vc->num_vars), 0.0);
        jac.assign(static_cast<size_t>(vc->jac_nnz) + 1, 0.0);
        lambda.assign(static_cast<size_t>(vc->num_vars + vc->num_cons), 0.0);
    }
    // The rule alone at p, with the constraint values and Jacobian there.
    std::vector<double> rounded(const std::vector<double> &p)
    {
        start(p);
        double obj = 0;
        EXPECT_EQ(callbackForFC(vc, 1, p.data(), nullptr, &obj, c.data(), nullptr, nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(evaluateGA(vc, p.data(), nullptr, &obj, c.data(), g.data(), jac.data(), nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
                  0);
        std::vector<double> out(p.size(), NAN);
        roundToIntegers(round, run->var_lobnds, run->var_upbnds, c.data(), jac.data(), out.data());
        return out;
    }
    int next()
    {
        return ROUNDnext(round, run, root, nullptr, x.data(), lambda.data(), &obj, c.data(), g.data(), jac.data(),
                         &iters, &absFeas, &relFeas, &absOpt, &relOpt);
    }

    MinlpRoundType *round = nullptr;
    std::vector<double> x, c, g, jac, lambda;
    double obj = NAN, absFeas = NAN, relFeas = NAN, absOpt = NAN, relOpt = NAN;
    int iters = -1;
};

LinearRow row(std::vector<int> vars, std::vector<double> coefs, double lo, double up)
{
    return {std::move(vars), std::move(coefs), lo, up};
}

struct RuleCase {
    const char *name;
    std::vector<int> types;
    std::vector<LinearRow> rows;
    std::vector<double> lo, up;  // working bounds; empty: the defaults
    std::vector<double> p, expected;
};

TEST_F(RoundTest, RoundingRuleTable)
{
    const RuleCase cases[] = {
        // x0 + x1 >= 3.5 is active at (1.5, 2): it pushes x0 up.
        {"an active lower row pushes up",
         {kInt, kCont},
         {row({0, 1}, {1, 1}, 3.5, kNoBound)},
         {},
         {},
         {1.5, 2.0},
         {2.0, 2.0}},
        // x0 <= 1.5 is active at 1.5: it pushes x0 down.
        {"an active upper row pushes down", {kInt}, {row({0}, {1}, -kNoBound, 1.5)}, {}, {}, {1.5}, {1.0}},
        // -x0 >= -1.5 is the same row written with the opposite sign.
        {"a negative coefficient pushes the other way", {kInt}, {row({0}, {-1}, -1.5, kNoBound)}, {}, {}, {1.5}, {1.0}},
        // 0.8 above the bound 100 is within 0.01 x 100: the row counts as active.
        {"near-active row",
         {kInt, kCont},
         {row({0, 1}, {1, 1}, 100, kNoBound)},
         {0, 0},
         {10, 99},
         {1.5, 99.3},
         {2.0, 99.3}},
        // The same kind of row 1.9 above its bound 3.5 (beyond 0.035) pulls
        // nothing: the nearer integer.
        {"an inactive row", {kInt, kCont}, {row({0, 1}, {1, 1}, 3.5, kNoBound)}, {}, {}, {1.4, 4.0}, {1.0, 4.0}},
        {"no row, a tie goes to floor", {kInt}, {}, {}, {}, {2.5}, {2.0}},
        // An equality row active on both sides: the pushes cancel.
        {"both sides cancel", {kInt, kCont}, {row({0, 1}, {1, 1}, 3.6, 3.6)}, {}, {}, {1.4, 2.2}, {1.0, 2.2}},
        // 2.995 lies within 0.01 of 3: rounded to 3 though the row pushes down.
        {"2.995 to 3 whatever the push", {kInt}, {row({0}, {1}, -kNoBound, 2.995)}, {}, {}, {2.995}, {3.0}},
        {"2.005 to 2 whatever the push", {kInt}, {row({0}, {1}, 2.005, kNoBound)}, {}, {}, {2.005}, {2.0}},
        // Integral within mip_integer_tol: its integer value.
        {"integral values stay", {kInt, kBin}, {row({0, 1}, {1, 1}, 4, 4)}, {}, {}, {3.000000001, 1.0}, {3.0, 1.0}},
        {"continuous values stay", {kCont, kInt}, {}, {}, {}, {0.37, 4.2}, {0.37, 4.0}},
        // Bounds [0, 2.5]: 2.6 rounds to 3 and is clamped to 2, never 2.5.
        {"fractional upper bound", {kInt}, {}, {0}, {2.5}, {2.6}, {2.0}},
        // Bounds [0.5, 4]: a push down to 0 is clamped to 1.
        {"fractional lower bound", {kInt}, {row({0}, {1}, -kNoBound, 0.7)}, {0.5}, {4}, {0.7}, {1.0}},
        // A bound a hair below an integer still allows that integer.
        {"bound within the integer tolerance", {kInt}, {}, {0}, {2.999999999}, {2.8}, {3.0}},
    };
    for (const RuleCase &k : cases) {
        SCOPED_TRACE(k.name);
        make(k.types, k.rows);
        // The run's working bounds, as they reach the rule (the problem
        // check already rounds the user's integer bounds; these are set
        // behind it).
        for (size_t j = 0; j < k.lo.size(); ++j) run->var_lobnds[j] = k.lo[j];
        for (size_t j = 0; j < k.up.size(); ++j) run->var_upbnds[j] = k.up[j];
        EXPECT_EQ(rounded(k.p), k.expected);
        reset();
    }
}

// x0 integer [0, 5], x1 continuous [0, 10]; min x1 subject to x0 + x1 <= 3.
// Rounding x0 = 2.004 gives 2; x1 stays, so the rounded point's
// feasibility error is max(0, 2 + x1 - 3).
struct DecideCase {
    const char *name;
    int rule;
    double x1;         // continuous part of the point
    int expectRc;      // of the first ROUNDnext
    bool expectSolve;  // one fixed-integer solve started
};

TEST_F(RoundTest, DecisionByRuleAndFeasibility)
{
    const DecideCase cases[] = {
        {"heur_only, feasible: taken as it is", VR_MIP_ROUND_HEURISTIC, 0.5, 0, false},
        // A rounded point feasible within 1e-8 needs no solve under any rule
        // from heur_only on.
        {"nlp_sometimes, feasible: taken as it is", VR_MIP_ROUND_NLP_SOME, 0.5, 0, false},
        {"nlp_always, feasible: taken as it is", VR_MIP_ROUND_NLP_ALWAYS, 0.5, 0, false},
        {"heur_only, error 1e-6: given up", VR_MIP_ROUND_HEURISTIC, 1.000001, -1, false},
        {"nlp_sometimes, error 1e-6: solved", VR_MIP_ROUND_NLP_SOME, 1.000001, 0, true},
        {"nlp_always, error 1e-6: solved", VR_MIP_ROUND_NLP_ALWAYS, 1.000001, 0, true},
        {"heur_only, error 0.5: given up", VR_MIP_ROUND_HEURISTIC, 1.5, -1, false},
        {"nlp_sometimes, error 0.5: given up", VR_MIP_ROUND_NLP_SOME, 1.5, -1, false},
        {"nlp_always, error 0.5: solved", VR_MIP_ROUND_NLP_ALWAYS, 1.5, 0, true},
        {"none: nothing", VR_MIP_ROUND_NONE, 0.5, -1, false},
    };
    for (const DecideCase &k : cases) {
        SCOPED_TRACE(k.name);
        make({kInt, kCont}, {row({0, 1}, {1, 1}, -kNoBound, 3)}, {0, 1}, {0, 0}, {5, 10});
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_ROUNDING, k.rule), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, 0), 0);
        start({2.004, k.x1});
        const int solvesBefore = MINLPgetNumberVoranos(run);
        EXPECT_EQ(next(), k.expectRc);
        EXPECT_EQ(MINLPgetNumberVoranos(run) - solvesBefore, k.expectSolve ? 1 : 0);
        if (k.expectRc == 0) {
            EXPECT_EQ(x[0], 2.0);
            if (k.expectSolve) {
                // The fixed problem: min x1, 2 + x1 <= 3, x1 >= 0: x1 = 0.
                EXPECT_NEAR(x[1], 0.0, 1e-7);
                EXPECT_NEAR(obj, 0.0, 1e-7);
                EXPECT_LE(absFeas, 1e-6);
            } else {
                EXPECT_EQ(x[1], k.x1);
                EXPECT_EQ(obj, k.x1);
                EXPECT_EQ(absFeas, 0.0);
                EXPECT_EQ(relFeas, 0.0);
                EXPECT_EQ(absOpt, DBL_MAX);
                EXPECT_EQ(relOpt, DBL_MAX);
            }
        }
        // Once a point came (or nothing did), the machine has nothing more.
        EXPECT_EQ(next(), -1);
        // The saved point comes back whole.
        std::vector<double> back(2, NAN);
        ROUNDrestorePoint(round, back.data());
        EXPECT_EQ(back, (std::vector<double>{2.004, k.x1}));
        reset();
    }
}

// An integer variable with the bounds [0, 2.5] (as the user gave them, and
// as the run rounds them inward): a point taken without a solve holds the
// integer 2, not the bound 2.5.
TEST_F(RoundTest, PointTakenWithoutASolveIsIntegralUnderFractionalBounds)
{
    for (const double workingUp : {2.5, 2.0}) {
        SCOPED_TRACE(workingUp);
        make({kInt, kCont}, {}, {1, 1}, {0, 0}, {2.5, 1});
        run->var_upbnds[0] = workingUp;
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_HEURISTIC), 0);
        start({2.6, 0.25});
        EXPECT_EQ(next(), 0);
        EXPECT_EQ(x[0], 2.0);
        EXPECT_EQ(MINLPBcountIntInfeasVars(vc, x.data()), 0);
        EXPECT_DOUBLE_EQ(obj, 2.25);
        EXPECT_EQ(round->num_int_infeasible, 1);
        reset();
    }
}

TEST_F(RoundTest, SolveLimitEndsTheRoundingWithoutASolve)
{
    make({kInt, kCont}, {row({0, 1}, {1, 1}, -kNoBound, 3)}, {0, 1}, {0, 0}, {5, 10});
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NLP_ALWAYS), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_MAXSOLVES, 1), 0);
    run->solves_started = 1;
    start({2.004, 1.000001});
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(MINLPgetNumberVoranos(run), 1);
    EXPECT_EQ(NODEgetVConly(root), nullptr);
}

TEST_F(RoundTest, InfeasibleFixedProblemGivesNothing)
{
    // x0 + x1 >= 8 with x1 <= 1: at the rounded x0 = 2 no x1 fits.
    make({kInt, kCont}, {row({0, 1}, {1, 1}, 8, kNoBound)}, {0, 1}, {0, 0}, {5, 1});
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NLP_ALWAYS), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, 0), 0);
    start({2.004, 1.0});
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(MINLPgetNumberVoranos(run), 1);
    EXPECT_EQ(next(), -1);
}

}  // namespace

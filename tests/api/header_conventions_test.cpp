// The conventions the public header states for a user, each checked through
// the calls a user makes: how an infinite bound is written, which triangle a
// Hessian pattern takes, what a Hessian routine is asked for, which family
// an instance answers to, that outlev 0 silences errors too, and the signs
// of the multipliers the result getters return.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/instance_fixture.h"
#include "core/context.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_transform.h"
#include "eval/eval.h"
#include "vorano.h"

namespace {

using vrtest::Captured;
using Pairs = std::vector<std::pair<int, int>>;

constexpr double kIeeeInf = std::numeric_limits<double>::infinity();

class Conventions : public vrtest::InstanceFixture {};

// One variable and one constraint x0 in [lo, up] through the four bound
// setters; the bound kinds the preparation gives them.
struct BoundCase {
    const char *what;
    double value;  // set as the upper bound, its negative as the lower
    int setCode;   // of the variable setter; the constraint's is -513 for -514
    int kind;      // bound kind after VR_update: 0 free, 3 range
    bool warned;   // the preparation warns about a finite bound >= bndrange
};

TEST_F(Conventions, InfiniteBoundsAreDblMaxOrBeyondBndrangeNeverIeeeInfinity)
{
    const BoundCase cases[] = {
        {"DBL_MAX", DBL_MAX, 0, 0, false},
        {"1e20, the default bndrange", 1e20, 0, 0, true},
        {"1e30, beyond bndrange", 1e30, 0, 0, true},
        {"1e19, a finite bound", 1e19, 0, 3, false},
        {"IEEE infinity", kIeeeInf, VR_RC_BAD_VAR_BOUNDS, -1, false},
        {"NaN", std::nan(""), VR_RC_BAD_VAR_BOUNDS, -1, false},
    };
    for (const BoundCase &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool lower : {true, false}) {
            Captured sink;
            VR_context *inst = make(&sink);
            ASSERT_EQ(VR_add_vars(inst, 1, nullptr), 0);
            ASSERT_EQ(VR_add_cons(inst, 1, nullptr), 0);
            ASSERT_EQ(VR_add_con_linear_term(inst, 0, 0, 1.0), 0);
            const int conCode = c.setCode == 0 ? 0 : VR_RC_BAD_CON_BOUNDS;
            if (lower) {
                EXPECT_EQ(VR_set_var_lobnd(inst, 0, -c.value), c.setCode);
            } else {
                EXPECT_EQ(VR_set_var_upbnd(inst, 0, c.value), c.setCode);
            }
            if (c.setCode != 0) {
                // The refusal sticks: every later call is refused.
                EXPECT_EQ(VR_set_con_upbnd(inst, 0, 1.0), VR_RC_ILLEGAL_CALL);
                EXPECT_EQ(VR_update(inst), VR_RC_ILLEGAL_CALL);
                VR_free(&inst);
                // The constraint setters refuse with their own code.
                inst = make(&sink);
                ASSERT_EQ(VR_add_vars(inst, 1, nullptr), 0);
                ASSERT_EQ(VR_add_cons(inst, 1, nullptr), 0);
                EXPECT_EQ(lower ? VR_set_con_lobnd(inst, 0, -c.value) : VR_set_con_upbnd(inst, 0, c.value), conCode);
                VR_free(&inst);
                continue;
            }
            // The other side is finite, so the kind tells whether this side
            // counts: range when it does, one-sided when it is absent.
            ASSERT_EQ(lower ? VR_set_var_upbnd(inst, 0, 2.0) : VR_set_var_lobnd(inst, 0, -2.0), 0);
            ASSERT_EQ(lower ? VR_set_con_lobnd(inst, 0, -c.value) : VR_set_con_upbnd(inst, 0, c.value), 0);
            ASSERT_EQ(lower ? VR_set_con_upbnd(inst, 0, 2.0) : VR_set_con_lobnd(inst, 0, -2.0), 0);
            sink.text.clear();
            ASSERT_EQ(VR_update(inst), 0) << sink.text;
            const int oneSided = lower ? 2 : 1;
            const int expected = c.kind == 0 ? oneSided : c.kind;
            EXPECT_EQ(inst->var_struct_types[0], expected);
            EXPECT_EQ(inst->con_struct_types[0], expected);
            EXPECT_EQ(sink.text.find("finite variable bound is >= bndrange") != std::string::npos, c.warned);
            EXPECT_EQ(sink.text.find("finite constraint bound is >= bndrange") != std::string::npos, c.warned);
            VR_free(&inst);
        }
    }
}

TEST_F(Conventions, OutlevZeroSilencesErrorMessagesToo)
{
    addVars(1);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
    take();
    EXPECT_EQ(VR_set_var_upbnd(vc, 0, kIeeeInf), VR_RC_BAD_VAR_BOUNDS);
    EXPECT_EQ(VR_add_cons(vc, 1, nullptr), VR_RC_ILLEGAL_CALL);
    EXPECT_EQ(take(), "");
}

TEST_F(Conventions, OlderInstancesRefuseTheDefinitionCalls)
{
    VR_context *older = VRN_new();
    ASSERT_NE(older, nullptr);
    ASSERT_EQ(VR_set_int_param(older, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
    EXPECT_EQ(VR_add_vars(older, 1, nullptr), VR_RC_ILLEGAL_CALL);
    VRN_free(&older);
}

// What a Hessian routine was asked for.
struct HessianSeen {
    int type = 0;
    double sigma = -1;
    double lambda0 = 0;
};

// Writes sigma times 1, 2, 3 ... at its pattern entries.
int countingHessian(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *seen = static_cast<HessianSeen *>(user);
    seen->type = req->type;
    seen->sigma = *req->sigma;
    int64_t nnz = 0;
    VR_get_cb_hessian_nnz(vc, cb, &nnz);
    for (int64_t k = 0; k < nnz; ++k) res->hess[k] = *req->sigma * static_cast<double>(k + 1);
    return 0;
}

int noFunctions(VR_context *, VRCB *, const EvalRequest *, const EvalResult *, void *) { return 0; }

// Hessian pairs given in either triangle: the results report each entry
// once, in the upper triangle, and a pair listed in both orders receives
// the sum of both values.
TEST_F(Conventions, HessianPairsTakeEitherTriangleAndRepeatsAdd)
{
    struct Case {
        const char *what;
        std::vector<int> first, second;
        Pairs reported;
        std::vector<double> values;  // by reported entry
    };
    const Case cases[] = {
        {"upper", {0, 1, 2}, {1, 1, 2}, {{0, 1}, {1, 1}, {2, 2}}, {1, 2, 3}},
        {"lower", {1, 1, 2}, {0, 1, 2}, {{0, 1}, {1, 1}, {2, 2}}, {1, 2, 3}},
        {"mixed", {2, 0}, {0, 1}, {{0, 1}, {0, 2}}, {2, 1}},
        {"both orders of one pair", {0, 2, 1}, {2, 0, 1}, {{0, 2}, {1, 1}}, {1 + 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Captured sink;
        VR_context *inst = make(&sink);
        ASSERT_EQ(VR_set_int_param(inst, VR_PARAM_HESSOPT, VR_HESSOPT_EXACT), 0);
        ASSERT_EQ(VR_add_vars(inst, 3, nullptr), 0);
        VRCB *cb = nullptr;
        ASSERT_EQ(VR_add_eval_callback(inst, 1, 0, nullptr, noFunctions, &cb), 0);
        HessianSeen seen;
        ASSERT_EQ(VR_set_cb_user_params(inst, cb, &seen), 0);
        ASSERT_EQ(VR_set_cb_hess(inst, cb, static_cast<int64_t>(c.first.size()), c.first.data(), c.second.data(),
                                 countingHessian),
                  0);
        ASSERT_EQ(VR_update(inst), 0) << sink.text;

        int64_t nnz = 0;
        ASSERT_EQ(VR_get_hessian_nnz(inst, &nnz), 0);
        ASSERT_EQ(nnz, static_cast<int64_t>(c.reported.size()));
        std::vector<int> r(static_cast<size_t>(nnz)), s(static_cast<size_t>(nnz));
        std::vector<double> h(static_cast<size_t>(nnz));
        ASSERT_EQ(VR_get_hessian_values(inst, r.data(), s.data(), h.data()), 0);
        Pairs got;
        for (size_t k = 0; k < r.size(); ++k) got.emplace_back(r[k], s[k]);
        EXPECT_EQ(got, c.reported);

        // One evaluation, as the solver asks for it: the values land on the
        // reported entries.
        const double x[3] = {0, 0, 0}, lambda[3] = {0, 0, 0};
        ASSERT_EQ(callbackForH(inst, EVALH, x, lambda, nullptr, nullptr, nullptr, nullptr, inst->hess_values, nullptr,
                               nullptr),
                  1);
        EXPECT_EQ(seen.type, EVALH);
        EXPECT_EQ(seen.sigma, 1.0);
        ASSERT_EQ(VR_get_hessian_values(inst, r.data(), s.data(), h.data()), 0);
        EXPECT_EQ(h, c.values);
        VR_free(&inst);
    }
}

// f = x0^2 (objective) and c0 = x0^2 in one record: its Hessian routine
// returns sigma * 2 + lambda[0] * 2.
int squareHessian(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *seen = static_cast<HessianSeen *>(user);
    seen->type = req->type;
    seen->sigma = *req->sigma;
    seen->lambda0 = req->lambda[0];
    res->hess[0] = *req->sigma * 2.0 + req->lambda[0] * 2.0;
    return 0;
}

// The Hessian request of a maximisation: the routine gets f as written and
// the multiplier in the sign convention of the results (the solver's,
// negated), and the solver gets the Hessian of its own Lagrangian of
// minimise -f: Hess(-f) + lambda_solver Hess c0 = -2 + 2 * 0.75.
TEST_F(Conventions, MaximisationHessianRequestUsesTheObjectiveAsWritten)
{
    for (int goal : {VR_OBJGOAL_MINIMIZE, VR_OBJGOAL_MAXIMIZE}) {
        SCOPED_TRACE(goal);
        Captured sink;
        VR_context *inst = make(&sink);
        ASSERT_EQ(VR_set_int_param(inst, VR_PARAM_HESSOPT, VR_HESSOPT_EXACT), 0);
        ASSERT_EQ(VR_set_int_param(inst, VR_PARAM_PRESOLVE, VR_PRESOLVE_NO), 0);
        ASSERT_EQ(VR_set_int_param(inst, VR_PARAM_SCALE, VR_SCALE_NEVER), 0);
        ASSERT_EQ(VR_add_vars(inst, 1, nullptr), 0);
        ASSERT_EQ(VR_add_cons(inst, 1, nullptr), 0);
        ASSERT_EQ(VR_set_con_upbnd(inst, 0, 4.0), 0);
        ASSERT_EQ(VR_set_obj_goal(inst, goal), 0);
        VRCB *cb = nullptr;
        ASSERT_EQ(VR_add_eval_callback_all(inst, noFunctions, &cb), 0);
        HessianSeen seen;
        ASSERT_EQ(VR_set_cb_user_params(inst, cb, &seen), 0);
        const int v[] = {0};
        ASSERT_EQ(VR_set_cb_hess(inst, cb, 1, v, v, squareHessian), 0);
        ASSERT_EQ(VR_update(inst), 0) << sink.text;
        ASSERT_EQ(presolveAnalyze(inst), 1) << sink.text;
        ASSERT_EQ(inst->pre_hess_nnz, 1);

        // The solver's multiplier of the row, then the round trip a Hessian
        // evaluation of the solver makes.
        inst->pre_x[0] = 1.5;
        inst->pre_lambda[0] = 0.75;
        inst->pre_lambda[1] = 0.0;
        inst->s.eval_state = VRN_STATE_EVAL_H;
        presolveUntransform(inst, inst->presolver);
        ASSERT_EQ(callbackForH(inst, EVALH, inst->app_x, inst->lambda, nullptr, nullptr, nullptr, nullptr,
                               inst->hess_values, nullptr, nullptr),
                  1);
        presolveTransform(inst, inst->presolver);
        const double sign = goal == VR_OBJGOAL_MAXIMIZE ? -1.0 : 1.0;
        EXPECT_EQ(seen.sigma, 1.0);
        EXPECT_EQ(seen.lambda0, sign * 0.75);
        EXPECT_EQ(inst->hess_values[0], 2.0 + sign * 0.75 * 2.0);
        EXPECT_EQ(inst->pre_hess_values[0], sign * 2.0 + 0.75 * 2.0);
        VR_free(&inst);
    }
}

// The signs of the multipliers the getters return, on one-variable LPs whose
// multipliers follow by hand from grad f + lambda grad c0 + z = 0.
TEST_F(Conventions, MultiplierSignsOnOneVariableLps)
{
    struct Case {
        const char *what;
        int goal;
        double cost;        // objective cost * x0
        double xLo, xUp;    // bounds of x0
        bool row;           // c0 = x0 with bounds cLo, cUp
        double cLo, cUp;
        double x, lambda, z;
    };
    const double inf = DBL_MAX;
    const Case cases[] = {
        {"min at the lower bound", VR_OBJGOAL_MINIMIZE, 1, 1, 3, false, 0, 0, 1, 0, -1},
        {"min at the upper bound", VR_OBJGOAL_MINIMIZE, -1, 1, 3, false, 0, 0, 3, 0, 1},
        {"max at the upper bound", VR_OBJGOAL_MAXIMIZE, 1, 1, 3, false, 0, 0, 3, 0, -1},
        {"max at the lower bound", VR_OBJGOAL_MAXIMIZE, -1, 1, 3, false, 0, 0, 1, 0, 1},
        {"min, active >= row", VR_OBJGOAL_MINIMIZE, 1, -inf, inf, true, 1, inf, 1, -1, 0},
        {"min, active <= row", VR_OBJGOAL_MINIMIZE, -1, -inf, inf, true, -inf, 3, 3, 1, 0},
        {"max, active <= row", VR_OBJGOAL_MAXIMIZE, 1, -inf, inf, true, -inf, 3, 3, -1, 0},
        {"max, active >= row", VR_OBJGOAL_MAXIMIZE, -1, -inf, inf, true, 1, inf, 1, 1, 0},
        {"min, equality", VR_OBJGOAL_MINIMIZE, 1, -inf, inf, true, 2, 2, 2, -1, 0},
        {"max, equality", VR_OBJGOAL_MAXIMIZE, 1, -inf, inf, true, 2, 2, 2, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Captured sink;
        VR_context *inst = make(&sink);
        ASSERT_EQ(VR_add_vars(inst, 1, nullptr), 0);
        ASSERT_EQ(VR_set_var_lobnd(inst, 0, c.xLo), 0);
        ASSERT_EQ(VR_set_var_upbnd(inst, 0, c.xUp), 0);
        ASSERT_EQ(VR_set_obj_goal(inst, c.goal), 0);
        ASSERT_EQ(VR_add_obj_linear_term(inst, 0, c.cost), 0);
        if (c.row) {
            ASSERT_EQ(VR_add_cons(inst, 1, nullptr), 0);
            ASSERT_EQ(VR_add_con_linear_term(inst, 0, 0, 1.0), 0);
            ASSERT_EQ(VR_set_con_lobnd(inst, 0, c.cLo), 0);
            ASSERT_EQ(VR_set_con_upbnd(inst, 0, c.cUp), 0);
        }
        ASSERT_EQ(VR_solve(inst), VR_RC_OPTIMAL) << sink.text;
        double x = 0, z = 0, lambda = 0;
        ASSERT_EQ(VR_get_var_primal_value(inst, 0, &x), 0);
        ASSERT_EQ(VR_get_var_dual_value(inst, 0, &z), 0);
        EXPECT_NEAR(x, c.x, 1e-6);
        EXPECT_NEAR(z, c.z, 1e-6);
        if (c.row) {
            ASSERT_EQ(VR_get_con_dual_value(inst, 0, &lambda), 0);
            EXPECT_NEAR(lambda, c.lambda, 1e-6);
        }
        VR_free(&inst);
    }
}

}  // namespace

// A start point at which the objective, a constraint or the first
// derivatives cannot be evaluated, through VR_solve with a given start
// point: the solve tries shifted points and either solves from one of them
// or ends with -502 and says what was undefined.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/instance_fixture.h"
#include "core/context.h"
#include "vorano.h"

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// What goes wrong below the threshold x0 < `below` (the start point is 0).
enum class Fault { ObjNan, ConNan, EvalError, GradNan };

struct Problem {
    Fault fault;
    double below;   // undefined for x0 < below; a huge value: everywhere
    int fc = 0;     // objective and constraint evaluations
};

bool undefinedAt(const Problem &p, const double *x) { return x[0] < p.below; }

// min (x0 - 2)^2 + (x1 - 1)^2  s.t.  c0 = x0 + x1 <= 5 (free variables, so
// no push inside bounds moves the start),
// optimum (2, 1) with objective 0 (the constraint is inactive there).
int functions(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *p = static_cast<Problem *>(user);
    ++p->fc;
    const double *x = req->x;
    const bool bad = undefinedAt(*p, x);
    if (bad && p->fault == Fault::EvalError) return VR_RC_EVAL_ERR;
    *res->obj = (x[0] - 2) * (x[0] - 2) + (x[1] - 1) * (x[1] - 1);
    res->c[0] = x[0] + x[1];
    if (bad && p->fault == Fault::ObjNan) *res->obj = std::nan("");
    if (bad && p->fault == Fault::ConNan) res->c[0] = std::nan("");
    return 0;
}

int gradients(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    const auto *p = static_cast<const Problem *>(user);
    const double *x = req->x;
    res->objGrad[0] = 2 * (x[0] - 2);
    res->objGrad[1] = 2 * (x[1] - 1);
    res->jac[0] = 1.0;
    res->jac[1] = 1.0;
    if (p->fault == Fault::GradNan && undefinedAt(*p, x)) res->objGrad[0] = std::nan("");
    return 0;
}

int hessian(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *)
{
    res->hess[0] = 2.0 * *req->sigma;
    res->hess[1] = 2.0 * *req->sigma;
    return 0;
}

class PerturbedStart : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 1}, {"out_hints", 0}};
    }
    void build(Problem *p, int goal)
    {
        addVars(2);
        addCons(1);
        const int con = 0;
        VRCB *cb = nullptr;
        ASSERT_EQ(VR_add_eval_callback(vc, 1, 1, &con, functions, &cb), 0);
        const int jc[2] = {0, 0}, jv[2] = {0, 1};
        ASSERT_EQ(VR_set_cb_grad(vc, cb, VR_DENSE, nullptr, 2, jc, jv, gradients), 0);
        const int h1[2] = {0, 1}, h2[2] = {0, 1};
        ASSERT_EQ(VR_set_cb_hess(vc, cb, 2, h1, h2, hessian), 0);
        ASSERT_EQ(VR_set_cb_user_params(vc, cb, p), 0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 5.0), 0);
        ASSERT_EQ(VR_set_obj_goal(vc, goal), 0);
        const double x0[2] = {0.0, 0.0};
        ASSERT_EQ(VR_set_var_primal_init_values_all(vc, x0), 0);
    }
};

const char *kTrying = "         Trying perturbed initial points.\n";

// The shifts are drawn from [0, 1) per variable, so a fault below x0 = 0.3
// is left behind by the first shifted points; the solve then reaches the
// optimum from there.
TEST_F(PerturbedStart, AnUndefinedStartIsLeftForAShiftedPointThatSolves)
{
    struct Case {
        const char *what;
        Fault fault;
        const char *warning;
    };
    const Case cases[] = {
        {"objective NaN", Fault::ObjNan, "WARNING: Could not evaluate objective or constraints at the initial point.\n"},
        {"constraint NaN", Fault::ConNan, "WARNING: Could not evaluate objective or constraints at the initial point.\n"},
        {"evaluation error", Fault::EvalError,
         "WARNING: Could not evaluate objective or constraints at the initial point.\n"},
        {"gradient NaN", Fault::GradNan, "WARNING: Could not evaluate first derivatives at the initial point.\n"},
    };
    for (const Case &c : cases) {
        VR_free(&vc);
        vc = make(&out);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
        Problem p{c.fault, 0.3};
        build(&p, 0);
        EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << c.what;
        const std::string text = take();
        EXPECT_TRUE(has(text, std::string(c.warning) + kTrying)) << c.what << "\n" << text;
        EXPECT_FALSE(has(text, "ERROR: Could not evaluate")) << c.what;
        EXPECT_NEAR(vc->app_x[0], 2.0, 1e-6) << c.what;
        EXPECT_NEAR(vc->app_x[1], 1.0, 1e-6) << c.what;
        EXPECT_NEAR(vc->obj_value, 0.0, 1e-10) << c.what << text;
    }
}

// Undefined everywhere: ten shifted points, then -502 with the text that
// names what was undefined. The objective counts are the first evaluation
// at the start, the single solve's own try at it and the ten shifted
// points. An undefined objective is reported as the worst value of the
// goal, never as NaN; an undefined constraint makes the point infinitely
// infeasible.
TEST_F(PerturbedStart, UndefinedEverywhereEndsWithEvalErrorAfterTenShiftedPoints)
{
    struct Case {
        const char *what;
        Fault fault;
        int goal;
        const char *line;
    };
    const Case cases[] = {
        {"objective NaN, minimise", Fault::ObjNan, 0, "       Objective function undefined at the initial point.\n"},
        {"objective NaN, maximise", Fault::ObjNan, 1, "       Objective function undefined at the initial point.\n"},
        {"constraint NaN", Fault::ConNan, 0, "       Constraint c[0] is undefined at the initial point.\n"},
    };
    for (const Case &c : cases) {
        VR_free(&vc);
        vc = make(&out);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
        Problem p{c.fault, 1e300};
        build(&p, c.goal);
        EXPECT_EQ(VR_solve(vc), VR_RC_EVAL_ERR) << c.what;
        const std::string text = take();
        EXPECT_TRUE(has(text, std::string("WARNING: Could not evaluate objective or constraints at the initial "
                                          "point.\n") +
                                  kTrying))
            << c.what << "\n" << text;
        EXPECT_TRUE(has(text, std::string("ERROR: Could not evaluate objective or constraints at the initial "
                                          "point.\n")))
            << c.what;
        EXPECT_TRUE(has(text, c.line)) << c.what << "\n" << text;
        EXPECT_TRUE(has(text, "       Please try a different initial point.\n")) << c.what;
        EXPECT_EQ(p.fc, 1 + 1 + 10) << c.what;
        if (c.fault == Fault::ObjNan) {
            EXPECT_EQ(vc->obj_value, c.goal == 0 ? DBL_MAX : -DBL_MAX) << c.what;
        } else {
            EXPECT_EQ(vc->feas_error, DBL_MAX) << c.what;
        }
        EXPECT_FALSE(sticky()) << c.what;
    }
}

}  // namespace

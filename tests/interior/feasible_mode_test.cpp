// Feasible mode and honoured bounds through VR_solve: with bar_feasible
// stay every accepted iterate handed to the new-point callback satisfies
// the inequalities, and with honorbnds every point the model is evaluated
// at lies inside the variable bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/instance_fixture.h"
#include "core/context.h"
#include "vorano.h"

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Every point the model was evaluated at, and every accepted iterate.
struct Record {
    std::vector<std::vector<double>> evaluated, accepted;
    double target = 2.0;  // the objective's centre (t, t)
};

void note(std::vector<std::vector<double>> *list, const double *x) { list->push_back({x[0], x[1]}); }

// min (x0 - t)^2 + (x1 - t)^2
//  s.t. c0 = x0^2 + x1^2 <= 1
//       c1 = x0 - x1     <= 0.5
// With t = 2 the objective pulls the iterates out of the disc; the optimum
// is the point of the unit circle nearest to (2, 2): x = (1/sqrt2,
// 1/sqrt2), objective 2 (2 - 1/sqrt2)^2 = 9 - 4 sqrt2. With t = 0.5 the
// optimum is (0.5, 0.5) inside the disc, objective 0.
int discFunctions(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    const double *x = req->x;
    auto *r = static_cast<Record *>(user);
    note(&r->evaluated, x);
    const double t = r->target;
    *res->obj = (x[0] - t) * (x[0] - t) + (x[1] - t) * (x[1] - t);
    res->c[0] = x[0] * x[0] + x[1] * x[1];
    res->c[1] = x[0] - x[1];
    return 0;
}

int discGradients(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    const double *x = req->x;
    auto *r = static_cast<Record *>(user);
    note(&r->evaluated, x);
    res->objGrad[0] = 2 * (x[0] - r->target);
    res->objGrad[1] = 2 * (x[1] - r->target);
    res->jac[0] = 2 * x[0];
    res->jac[1] = 2 * x[1];
    res->jac[2] = 1.0;
    res->jac[3] = -1.0;
    return 0;
}

int discHessian(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *)
{
    const double d = 2.0 * *req->sigma + 2.0 * req->lambda[0];
    res->hess[0] = d;
    res->hess[1] = d;
    return 0;
}

int recordAccepted(VR_context *, const double *x, const double *, void *user)
{
    note(&static_cast<Record *>(user)->accepted, x);
    return 0;
}

const double kDiscOptimum = 9.0 - 4.0 * std::sqrt(2.0);

class FeasibleMode : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 2}, {"out_hints", 0}};
    }
    void disc(Record *r, double x0, double x1)
    {
        addVars(2);
        addCons(2);
        const int cons[2] = {0, 1};
        VRCB *cb = nullptr;
        ASSERT_EQ(VR_add_eval_callback(vc, 1, 2, cons, discFunctions, &cb), 0);
        const int jc[4] = {0, 0, 1, 1}, jv[4] = {0, 1, 0, 1};
        ASSERT_EQ(VR_set_cb_grad(vc, cb, VR_DENSE, nullptr, 4, jc, jv, discGradients), 0);
        const int h[2] = {0, 1};
        ASSERT_EQ(VR_set_cb_hess(vc, cb, 2, h, h, discHessian), 0);
        ASSERT_EQ(VR_set_cb_user_params(vc, cb, r), 0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 1, 0.5), 0);
        const double x[2] = {x0, x1};
        ASSERT_EQ(VR_set_var_primal_init_values_all(vc, x), 0);
        ASSERT_EQ(VR_set_newpt_callback(vc, recordAccepted, r), 0);
        ASSERT_EQ(VR_set_double_param_by_name(vc, "opttol", 1e-10), 0);
    }
};

bool inDisc(const std::vector<double> &x) { return x[0] * x[0] + x[1] * x[1] <= 1.0 && x[0] - x[1] <= 0.5; }

// bar_feasible stay from a strictly feasible start, under both interior
// algorithms: every iterate stays in the disc, and the solve reaches the
// optimum.
TEST_F(FeasibleMode, StayKeepsEveryIterateFeasible)
{
    for (int alg : {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG}) {
        VR_free(&vc);
        vc = make(&out);
        Record r;
        disc(&r, 0.1, 0.2);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 2), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", alg), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "bar_feasible", VR_BAR_FEASIBLE_STAY), 0);
        EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << "algorithm " << alg;
        const std::string text = take();
        EXPECT_EQ(text.find("Starting feasible mode...\n"), text.rfind("Starting feasible mode...\n"));
        EXPECT_TRUE(has(text, "Starting feasible mode...\n")) << text;
        ASSERT_FALSE(r.accepted.empty());
        for (const auto &x : r.accepted) EXPECT_TRUE(inDisc(x)) << "algorithm " << alg << ": " << x[0] << ", " << x[1];
        EXPECT_NEAR(vc->obj_value, kDiscOptimum, 1e-6);
        EXPECT_NEAR(vc->app_x[0], 1.0 / std::sqrt(2.0), 1e-6);
    }
}

// From an infeasible start, feasible mode starts at the first accepted
// iterate that is feasible (announced once) and every later iterate stays
// feasible.
TEST_F(FeasibleMode, StayStartsAtTheFirstFeasibleIterate)
{
    Record r;
    r.target = 0.5;
    disc(&r, -1.2, -1.2);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "bar_feasible", VR_BAR_FEASIBLE_STAY), 0);
    EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL);
    const std::string text = take();
    EXPECT_TRUE(has(text, "Starting feasible mode...\n")) << text;
    EXPECT_EQ(text.find("Starting feasible mode...\n"), text.rfind("Starting feasible mode...\n"));
    size_t first = 0;
    while (first < r.accepted.size() && !inDisc(r.accepted[first])) ++first;
    ASSERT_LT(first, r.accepted.size());
    for (size_t k = first; k < r.accepted.size(); ++k)
        EXPECT_TRUE(inDisc(r.accepted[k])) << k << ": " << r.accepted[k][0] << ", " << r.accepted[k][1];
    EXPECT_NEAR(vc->obj_value, 0.0, 1e-10);
}

// min (x0 + 10)^2 + (x1 + 10)^2 - log(x0 + 1)  s.t.  0 <= x <= 5: the
// optimum is the corner x = (0, 0) with objective 200 (the gradient there,
// (19, 20), points into the box). The log term is undefined for x0 <= -1.
int cornerFunctions(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    const double *x = req->x;
    note(&static_cast<Record *>(user)->evaluated, x);
    *res->obj = (x[0] + 10) * (x[0] + 10) + (x[1] + 10) * (x[1] + 10) - std::log(x[0] + 1.0);
    return 0;
}

int cornerGradients(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    const double *x = req->x;
    note(&static_cast<Record *>(user)->evaluated, x);
    res->objGrad[0] = 2 * (x[0] + 10) - 1.0 / (x[0] + 1.0);
    res->objGrad[1] = 2 * (x[1] + 10);
    return 0;
}

int cornerHessian(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *)
{
    const double *x = req->x;
    res->hess[0] = *req->sigma * (2.0 + 1.0 / ((x[0] + 1.0) * (x[0] + 1.0)));
    res->hess[1] = *req->sigma * 2.0;
    return 0;
}

bool inBox(const std::vector<double> &x) { return x[0] >= 0.0 && x[0] <= 5.0 && x[1] >= 0.0 && x[1] <= 5.0; }

TEST_F(FeasibleMode, HonouredBoundsKeepEveryEvaluatedPointInside)
{
    struct Case {
        const char *what;
        int alg;
        bool perVariable;  // VR_set_var_honorbnds instead of the option
        int gradopt;       // VR_GRADOPT_EXACT: the gradient callback
    };
    const Case cases[] = {
        {"direct, option", VR_ALG_BAR_DIRECT, false, VR_GRADOPT_EXACT},
        {"cg, option", VR_ALG_BAR_CG, false, VR_GRADOPT_EXACT},
        {"direct, per variable", VR_ALG_BAR_DIRECT, true, VR_GRADOPT_EXACT},
        // Forward differences step backwards at a bound; central ones do
        // not look at bounds at all.
        {"direct, forward differences", VR_ALG_BAR_DIRECT, false, VR_GRADOPT_FORWARD},
    };
    for (const Case &c : cases) {
        VR_free(&vc);
        vc = make(&out);
        Record r;
        addVars(2);
        VRCB *cb = nullptr;
        ASSERT_EQ(VR_add_eval_callback(vc, 1, 0, nullptr, cornerFunctions, &cb), 0);
        if (c.gradopt == VR_GRADOPT_EXACT) {
            ASSERT_EQ(VR_set_cb_grad(vc, cb, VR_DENSE, nullptr, 0, nullptr, nullptr, cornerGradients), 0);
            const int h[2] = {0, 1};
            ASSERT_EQ(VR_set_cb_hess(vc, cb, 2, h, h, cornerHessian), 0);
        } else {
            ASSERT_EQ(VR_set_int_param_by_name(vc, "gradopt", c.gradopt), 0);
        }
        ASSERT_EQ(VR_set_cb_user_params(vc, cb, &r), 0);
        for (int j = 0; j < 2; ++j) {
            ASSERT_EQ(VR_set_var_lobnd(vc, j, 0.0), 0);
            ASSERT_EQ(VR_set_var_upbnd(vc, j, 5.0), 0);
        }
        // A start outside the box: it is the first point that must move.
        const double x0[2] = {-0.5, 6.0};
        ASSERT_EQ(VR_set_var_primal_init_values_all(vc, x0), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", c.alg), 0);
        ASSERT_EQ(VR_set_double_param_by_name(vc, "opttol", 1e-10), 0);
        if (c.perVariable) {
            const int always[2] = {VR_HONORBNDS_ALWAYS, VR_HONORBNDS_ALWAYS};
            ASSERT_EQ(VR_set_var_honorbnds_all(vc, always), 0);
        } else {
            ASSERT_EQ(VR_set_int_param_by_name(vc, "honorbnds", VR_HONORBNDS_ALWAYS), 0);
        }
        EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << c.what;
        ASSERT_FALSE(r.evaluated.empty());
        for (const auto &x : r.evaluated) EXPECT_TRUE(inBox(x)) << c.what << ": " << x[0] << ", " << x[1];
        EXPECT_NEAR(vc->obj_value, 200.0, 1e-6) << c.what;
    }
}

}  // namespace

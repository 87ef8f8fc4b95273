// The integer-variable strategies on a prepared instance: the rewrite into
// a child instance (its sizes, messages and the link back to the parent's
// routines), the answer in the parent's layout against hand-worked optima
// and multipliers, the least-squares warning, failing routines, and
// allocation failures during the rewrite.
//
// The model: x0, x1 binary (or integer), x2 in [0, 10], x3 in [0.5, 10],
//   min (x0 - t0)^2 + (x1 - t1)^2 + (x2 - 3)^2 + x3^2
//   c0: x2^2 <= 4          (callback)
//   c1: x0 + x1 <= 5       (linear)
// Its optimum has x2 = 2 on c0 (2 (x2 - 3) + 2 lambda x2 = 0: |lambda| = 1/2)
// and x3 = 0.5 on its bound (bound multiplier |2 x3| = 1); c1 is slack.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "core/alloc.h"
#include "core/context.h"
#include "mip/intvar_model.h"
#include "model/problem_arrays.h"
#include "vorano.h"

namespace {

constexpr double kInf = 1e20;
constexpr double kTol = 1e-5;

struct Routines {
    double t0 = 0.0, t1 = 1.0;
    VR_context *parent = nullptr;
    int parentCalls = 0;  // calls that came with the parent's instance and record
    int otherCalls = 0;   // calls with any other instance or record
    int failAt = 0;       // the function call that fails (0: none)
    int funcCalls = 0;
    VRCB *cb = nullptr;

    // A call counts as the parent's when it names the parent's instance and
    // the parent's own record.
    void count(VR_context *vc, const VRCB *record) { (vc == parent && record == cb ? parentCalls : otherCalls) += 1; }
};

void fillGrad(const Routines *r, const double *x, const EvalResult *res)
{
    res->objGrad[0] = 2 * (x[0] - r->t0);
    res->objGrad[1] = 2 * (x[1] - r->t1);
    res->objGrad[2] = 2 * (x[2] - 3);
    res->objGrad[3] = 2 * x[3];
    res->jac[0] = 2 * x[2];
}

int func(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *r = static_cast<Routines *>(user);
    r->count(vc, cb);
    if (++r->funcCalls == r->failAt) return -1;
    const double *x = req->x;
    *res->obj =
        (x[0] - r->t0) * (x[0] - r->t0) + (x[1] - r->t1) * (x[1] - r->t1) + (x[2] - 3) * (x[2] - 3) + x[3] * x[3];
    res->c[0] = x[2] * x[2];
    // Functions and first derivatives in one call (option eval_fcga).
    if (res->objGrad != nullptr && res->jac != nullptr) fillGrad(r, x, res);
    return 0;
}

int grad(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *r = static_cast<Routines *>(user);
    r->count(vc, cb);
    fillGrad(r, req->x, res);
    return 0;
}

// The Hessian is diagonal: full (EVALH) or its product with vec (EVALHV).
int hess(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *r = static_cast<Routines *>(user);
    r->count(vc, cb);
    const double s = *req->sigma;
    const double d[] = {2 * s, 2 * s, 2 * s + 2 * req->lambda[0], 2 * s};
    for (int j = 0; j < 4; ++j) {
        if (res->hess != nullptr)
            res->hess[j] = d[j];
        else
            res->hessVec[j] = d[j] * req->vec[j];
    }
    return 0;
}

class IntvarModel : public ::testing::Test {
protected:
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        MODELdestruct(model);
        if (vc != nullptr) VR_free(&vc);
    }

    // The model above with the given variable types, prepared by VR_update.
    VR_context *build(int type0, int type1, double t0, double t1, bool start = true)
    {
        VR_context *c = nullptr;
        EXPECT_EQ(VR_new(&c), 0);
        EXPECT_EQ(VR_set_puts_callback(c, &vrtest::Captured::puts, &out), 0);
        EXPECT_EQ(VR_set_int_param(c, VR_PARAM_OUTLEV, 0), 0);
        EXPECT_EQ(VR_add_vars(c, 4, nullptr), 0);
        const double lo[] = {0, 0, 0, 0.5}, up[] = {1, 1, 10, 10};
        EXPECT_EQ(VR_set_var_lobnds_all(c, lo), 0);
        EXPECT_EQ(VR_set_var_upbnds_all(c, up), 0);
        const int types[] = {type0, type1, 0, 0};
        EXPECT_EQ(VR_set_var_types_all(c, types), 0);
        if (type0 == 1) {
            EXPECT_EQ(VR_set_var_upbnd(c, 0, 3), 0);
        }
        if (type1 == 1) {
            EXPECT_EQ(VR_set_var_upbnd(c, 1, 3), 0);
        }
        EXPECT_EQ(VR_add_cons(c, 2, nullptr), 0);
        const double clo[] = {-kInf, -kInf}, cup[] = {4, 5};
        EXPECT_EQ(VR_set_con_lobnds_all(c, clo), 0);
        EXPECT_EQ(VR_set_con_upbnds_all(c, cup), 0);
        const int lc[] = {1, 1}, lv[] = {0, 1};
        const double lk[] = {1, 1};
        EXPECT_EQ(VR_add_con_linear_struct(c, 2, lc, lv, lk), 0);
        const int c0 = 0;
        VRCB *cb = nullptr;
        EXPECT_EQ(VR_add_eval_callback(c, 1, 1, &c0, func, &cb), 0);
        const int gv[] = {0, 1, 2, 3}, jc[] = {0}, jv[] = {2};
        EXPECT_EQ(VR_set_cb_grad(c, cb, 4, gv, 1, jc, jv, grad), 0);
        const int h[] = {0, 1, 2, 3};
        EXPECT_EQ(VR_set_cb_hess(c, cb, 4, h, h, hess), 0);
        EXPECT_EQ(VR_set_cb_user_params(c, cb, &routines), 0);
        routines.cb = cb;
        if (start) {
            const double x0[] = {0.2, 0.7, 1, 1};
            EXPECT_EQ(VR_set_var_primal_init_values_all(c, x0), 0);
        }
        routines.t0 = t0;
        routines.t1 = t1;
        routines.parent = c;
        return c;
    }

    void prepare(VR_context *c) { ASSERT_EQ(VR_update(c), 0); }

    // Builds the child of vc.
    void rewrite()
    {
        model = MODELconstruct(vc);
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(MODELinit(vc, model), 0);
    }

    // Sets the option (and the first variable's own strategy when given),
    // prepares vc and builds its child at outlev 1; returns what the
    // rewrite printed. The child itself prints nothing afterwards.
    std::string rewriteWith(int option, int strategy0 = -1)
    {
        EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_INTVAR_STRATEGY, option), 0);
        EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, 1), 0);
        if (strategy0 >= 0) {
            EXPECT_EQ(VR_set_mip_intvar_strategy(vc, 0, strategy0), 0);
        }
        EXPECT_EQ(VR_update(vc), 0);
        out.text.clear();
        EXPECT_EQ(modelIsModified(vc), 1);
        model = MODELconstruct(vc);
        EXPECT_NE(model, nullptr);
        if (model == nullptr) return {};
        EXPECT_EQ(MODELinit(vc, model), 0);
        if (model->child != nullptr) {
            EXPECT_EQ(VR_set_int_param(model->child, VR_PARAM_OUTLEV, 0), 0);
        }
        return out.text;
    }

    vrtest::Captured out;
    Routines routines;
    VR_context *vc = nullptr;
    ModelType *model = nullptr;
};

// The answer of the parent in its own layout: x [4], multipliers [2 + 4].
struct Answer {
    int rc = 0;
    double obj = 0;
    double x[4] = {};
    double lambda[6] = {};
};

Answer solveThrough(ModelType *model)
{
    Answer a;
    a.rc = MODELsolve(model, a.x, a.lambda, &a.obj, nullptr);
    return a;
}

// The same model with every variable continuous, solved directly.
Answer solveContinuous(IntvarModel *, VR_context *c)
{
    Answer a;
    a.rc = VR_solve(c);
    int status = 0;
    EXPECT_EQ(VR_get_solution(c, &status, &a.obj, a.x, a.lambda), 0);
    return a;
}

TEST_F(IntvarModel, MpecOfTwoBinariesHasTheSizesAndAnswersInTheParentsLayout)
{
    vc = build(2, 2, 0.0, 1.0);
    EXPECT_EQ(rewriteWith(VR_MIP_INTVAR_STRATEGY_MPEC),
              "\nModel with integer variables has been modified.\n"
              "Option 'mip_intvar_strategy' is set to 'mpec'.\n"
              "Transforming 2 binary variables to complementarity constraints.\n");
    ASSERT_NE(model->child, nullptr);
    VR_context *child = model->child;
    EXPECT_EQ(child->subproblem_type, VRN_SUB_MODEL);
    EXPECT_EQ(child->num_vars, 6);
    EXPECT_EQ(child->num_cons, 4);
    EXPECT_EQ(child->num_compcons, 2);
    EXPECT_EQ(child->opt.mip_intvar_strategy, VR_MIP_INTVAR_STRATEGY_NONE);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(child->var_types[j], 0) << j;
    // The new variables start at 1 - x of their binary.
    EXPECT_NEAR(child->app_x[4], 0.8, 1e-15);
    EXPECT_NEAR(child->app_x[5], 0.3, 1e-15);

    const int64_t parentNnz = vc->jac_nnz;
    const Answer a = solveThrough(model);
    ASSERT_EQ(a.rc, 0);
    EXPECT_EQ(child->jac_nnz, parentNnz + 4);
    EXPECT_EQ(child->hess_nnz, vc->hess_nnz);
    // The parent's routines write the child's first nonzeros: the child's
    // Jacobian starts with the parent's in the parent's order.
    for (int64_t p = 0; p < parentNnz; ++p) {
        EXPECT_EQ(child->jac_index_cons[p], vc->jac_index_cons[p]) << p;
        EXPECT_EQ(child->jac_index_vars[p], vc->jac_index_vars[p]) << p;
    }
    const double x[] = {0, 1, 2, 0.5};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.x[j], x[j], kTol) << j;
    EXPECT_NEAR(a.obj, 1.25, kTol);
    // Constraint multipliers first, then the bound multipliers of the
    // parent's variables (not the slots of the child's new rows).
    EXPECT_NEAR(std::fabs(a.lambda[0]), 0.5, kTol);
    EXPECT_NEAR(a.lambda[1], 0.0, kTol);
    EXPECT_NEAR(a.lambda[2 + 2], 0.0, kTol);
    EXPECT_NEAR(std::fabs(a.lambda[2 + 3]), 1.0, kTol);
    EXPECT_EQ(vc->s.return_code, 0);
    EXPECT_NEAR(vc->obj_value, 1.25, kTol);
    EXPECT_NEAR(vc->con_values[0], 4.0, kTol);

    // The signs are those of the same problem solved as a continuous one.
    VR_context *cont = build(0, 0, 0.0, 1.0);
    ASSERT_EQ(VR_set_int_param(cont, VR_PARAM_OUTLEV, 0), 0);
    const Answer d = solveContinuous(this, cont);
    ASSERT_EQ(d.rc, 0);
    EXPECT_NEAR(a.lambda[0], d.lambda[0], kTol);
    EXPECT_NEAR(a.lambda[2 + 3], d.lambda[2 + 3], kTol);
    VR_free(&cont);
}

// The child starts from the parent's multipliers, with 0 for the new rows
// and the new variables.
TEST_F(IntvarModel, StartMultipliersKeepTheirPlacesInTheChild)
{
    vc = build(2, 2, 0.0, 1.0);
    const double conDuals[] = {0.25, -0.75}, varDuals[] = {1.5, -2.5, 3.5, 4.5};
    ASSERT_EQ(VR_set_con_dual_init_values_all(vc, conDuals), 0);
    ASSERT_EQ(VR_set_var_dual_init_values_all(vc, varDuals), 0);
    rewriteWith(VR_MIP_INTVAR_STRATEGY_MPEC);
    VR_context *child = model->child;
    ASSERT_NE(child, nullptr);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(vrLambdaCon(child, i), conDuals[i]) << i;
    for (int i = 2; i < 4; ++i) EXPECT_EQ(vrLambdaCon(child, i), 0.0) << i;
    for (int j = 0; j < 4; ++j) EXPECT_EQ(vrLambdaVar(child, j), varDuals[j]) << j;
    for (int j = 4; j < 6; ++j) EXPECT_EQ(vrLambdaVar(child, j), 0.0) << j;
}

// Every road of the evaluation layer (functions, exact and differenced
// gradients, functions with gradients in one call, Hessian and its
// products) reaches the parent's routines with the parent's instance.
TEST_F(IntvarModel, TheChildsEvaluationsReachTheParentsRoutines)
{
    struct Case {
        const char *name;
        int hessopt;
        int evalFcga;
        bool differences;
    };
    const Case cases[] = {{"exact", 0, 0, false},
                          {"product", VR_HESSOPT_PRODUCT, 0, false},
                          {"fcga", 0, VR_EVAL_FCGA_YES, false},
                          {"differences", VR_HESSOPT_BFGS, 0, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        MODELdestruct(model);
        model = nullptr;
        if (vc != nullptr) VR_free(&vc);
        vc = build(2, 2, 0.0, 1.0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_HESSOPT, k.hessopt), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_EVAL_FCGA, k.evalFcga), 0);
        if (k.differences) {
            ASSERT_EQ(VR_set_cb_gradopt(vc, routines.cb, VR_GRADOPT_FORWARD), 0);
        }
        rewriteWith(VR_MIP_INTVAR_STRATEGY_MPEC);
        ASSERT_NE(model->child, nullptr);
        routines.parentCalls = routines.otherCalls = 0;
        const Answer a = solveThrough(model);
        ASSERT_EQ(a.rc, 0);
        EXPECT_GT(routines.parentCalls, 0);
        EXPECT_EQ(routines.otherCalls, 0);
        EXPECT_NEAR(a.x[2], 2.0, 1e-4);
        EXPECT_NEAR(a.x[3], 0.5, 1e-4);
        // The parent reports the child's evaluations.
        EXPECT_EQ(vc->num_fc_evals, model->child->num_fc_evals);
        EXPECT_GT(vc->num_fc_evals, 0);
    }
}

TEST_F(IntvarModel, RelaxGivesTheContinuousOptimum)
{
    vc = build(2, 2, 0.3, 0.8);
    EXPECT_EQ(rewriteWith(VR_MIP_INTVAR_STRATEGY_RELAX),
              "\nModel with integer variables has been modified.\n"
              "Option 'mip_intvar_strategy' is set to 'relax'.\n"
              "Relaxing 2 integer variables.\n");
    ASSERT_NE(model->child, nullptr);
    EXPECT_EQ(model->child->num_vars, 4);
    EXPECT_EQ(model->child->num_cons, 2);
    const Answer a = solveThrough(model);
    ASSERT_EQ(a.rc, 0);
    const double x[] = {0.3, 0.8, 2, 0.5};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.x[j], x[j], kTol) << j;
    EXPECT_NEAR(a.obj, 1.25, kTol);

    VR_context *cont = build(0, 0, 0.3, 0.8);
    ASSERT_EQ(VR_set_int_param(cont, VR_PARAM_OUTLEV, 0), 0);
    const Answer d = solveContinuous(this, cont);
    ASSERT_EQ(d.rc, 0);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a.lambda[i], d.lambda[i], kTol) << i;
    VR_free(&cont);
}

TEST_F(IntvarModel, ABinaryGivenRelaxWhileTheOptionIsMpecIsRelaxed)
{
    vc = build(2, 2, 0.0, 1.0);
    EXPECT_EQ(rewriteWith(VR_MIP_INTVAR_STRATEGY_MPEC, VR_MIP_INTVAR_STRATEGY_RELAX),
              "\nModel with integer variables has been modified.\n"
              "Option 'mip_intvar_strategy' is set to 'mpec'.\n"
              "Relaxing 1 integer variable.\n"
              "Transforming 1 binary variable to a complementarity constraint.\n");
    ASSERT_NE(model->child, nullptr);
    EXPECT_EQ(model->child->num_vars, 5);
    EXPECT_EQ(model->child->num_cons, 3);
    ASSERT_EQ(model->child->num_compcons, 1);
    EXPECT_EQ(model->child->ccon_index1[0], 1);
    EXPECT_EQ(model->child->ccon_index2[0], 4);
    // The child keeps no strategy of its own.
    EXPECT_EQ(model->child->intvar_strategies, nullptr);
}

TEST_F(IntvarModel, GeneralIntegersUnderMpecRewriteNothingAndPrintNothing)
{
    vc = build(1, 1, 0.0, 1.0);
    EXPECT_EQ(rewriteWith(VR_MIP_INTVAR_STRATEGY_MPEC), "");
    VR_context *child = model->child;
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->num_vars, 4);
    EXPECT_EQ(child->num_cons, 2);
    EXPECT_EQ(child->num_compcons, 0);
    EXPECT_EQ(child->var_types[0], 1);
    EXPECT_EQ(child->var_types[1], 1);
    EXPECT_EQ(child->opt.mip_intvar_strategy, VR_MIP_INTVAR_STRATEGY_NONE);
}

// The child runs within the mixed-integer time limits, without a data
// check, and with the parent's other non-default options.
TEST_F(IntvarModel, TheChildTakesTheMixedIntegerTimeLimits)
{
    vc = build(2, 2, 0.0, 1.0);
    ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_MAXTIMECPU, 50.0), 0);
    ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_MIP_MAXTIMECPU, 80.0), 0);
    ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_MAXTIMEREAL, 90.0), 0);
    ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_MIP_MAXTIMEREAL, 7.0), 0);
    ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_MSMAXTIMECPU, 60.0), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_DATACHECK, VR_DATACHECK_YES), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, VR_ALG_ACT_SQP), 0);
    rewriteWith(VR_MIP_INTVAR_STRATEGY_RELAX);
    VR_context *child = model->child;
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->opt.maxtime_cpu, 50.0);
    EXPECT_EQ(child->opt.maxtime_real, 7.0);
    EXPECT_EQ(child->opt.ms_maxtime_cpu, 60.0);
    EXPECT_EQ(child->opt.ms_maxtime_real, 7.0);
    EXPECT_EQ(child->opt.datacheck, VR_DATACHECK_NO);
    EXPECT_EQ(child->opt.algorithm, VR_ALG_ACT_SQP);
}

// The child's messages reach the parent's output; without a link record
// the routine prints nothing.
TEST_F(IntvarModel, TheChildPrintsThroughTheParent)
{
    vc = build(2, 2, 0.3, 0.8);
    rewriteWith(VR_MIP_INTVAR_STRATEGY_RELAX);
    ASSERT_NE(model->child, nullptr);
    ASSERT_EQ(VR_set_int_param(model->child, VR_PARAM_OUTLEV, 1), 0);
    out.text.clear();
    ASSERT_EQ(solveThrough(model).rc, 0);
    EXPECT_NE(out.text.find("EXIT: "), std::string::npos) << out.text;
    out.text.clear();
    EXPECT_EQ(modelPuts("text\n", nullptr), 0);
    EXPECT_EQ(out.text, "");
}

// Whether the rewrite runs, by the option and the per-variable strategies.
TEST_F(IntvarModel, ModelIsModifiedByOptionAndStrategies)
{
    struct Case {
        int option;
        int strategy0;  // -1: none set
        int expected;
    };
    const Case cases[] = {{0, -1, 0}, {1, -1, 1}, {2, -1, 1}, {0, 0, 0}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}};
    for (const Case &k : cases) {
        VR_context *c = build(2, 2, 0.0, 1.0);
        ASSERT_EQ(VR_set_int_param(c, VR_PARAM_MIP_INTVAR_STRATEGY, k.option), 0);
        if (k.strategy0 >= 0) {
            ASSERT_EQ(VR_set_mip_intvar_strategy(c, 0, k.strategy0), 0);
        }
        EXPECT_EQ(modelIsModified(c), k.expected) << k.option << " " << k.strategy0;
        VR_free(&c);
    }
}

int residuals(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    if (user != nullptr) static_cast<Routines *>(user)->count(vc, cb);
    res->rsd[0] = req->x[0] - 0.25;
    res->rsd[1] = req->x[1] - 2.0;
    return 0;
}

// A least-squares model: two residuals over a binary and a continuous
// variable; its relaxed optimum is x = (0.25, 2).
VR_context *leastSquares(vrtest::Captured *out, Routines *routines = nullptr)
{
    VR_context *c = nullptr;
    EXPECT_EQ(VR_new(&c), 0);
    EXPECT_EQ(VR_set_puts_callback(c, &vrtest::Captured::puts, out), 0);
    EXPECT_EQ(VR_add_vars(c, 2, nullptr), 0);
    EXPECT_EQ(VR_set_var_type(c, 0, 2), 0);
    EXPECT_EQ(VR_add_rsds(c, 2, nullptr), 0);
    VRCB *cb = nullptr;
    EXPECT_EQ(VR_add_lsq_eval_callback_all(c, residuals, &cb), 0);
    if (routines != nullptr) {
        EXPECT_EQ(VR_set_cb_user_params(c, cb, routines), 0);
        routines->parent = c;
        routines->cb = cb;
    }
    return c;
}

// The residuals of a relaxed least-squares model are evaluated through the
// parent's routine too.
TEST_F(IntvarModel, RelaxedLeastSquaresEvaluatesTheParentsResiduals)
{
    vc = leastSquares(&out, &routines);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, 0), 0);
    std::string printed = rewriteWith(VR_MIP_INTVAR_STRATEGY_RELAX);
    EXPECT_NE(printed.find("Relaxing 1 integer variable.\n"), std::string::npos) << printed;
    ASSERT_NE(model->child, nullptr);
    const Answer a = solveThrough(model);
    ASSERT_EQ(a.rc, 0);
    EXPECT_NEAR(a.x[0], 0.25, kTol);
    EXPECT_NEAR(a.x[1], 2.0, kTol);
    EXPECT_GT(routines.parentCalls, 0);
    EXPECT_EQ(routines.otherCalls, 0);
}

TEST_F(IntvarModel, LeastSquaresWithMpecWarnsAndResetsTheOption)
{
    vc = leastSquares(&out);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_INTVAR_STRATEGY, VR_MIP_INTVAR_STRATEGY_MPEC), 0);
    out.text.clear();
    EXPECT_EQ(modelIsModified(vc), 0);
    EXPECT_EQ(out.text,
              "WARNING: Option mip_intvar_strategy=2 is not valid when solving a least-squares model.\n"
              "         This option setting will be ignored.\n");
    int value = -1;
    ASSERT_EQ(VR_get_int_param(vc, VR_PARAM_MIP_INTVAR_STRATEGY, &value), 0);
    EXPECT_EQ(value, VR_MIP_INTVAR_STRATEGY_NONE);
    // Relax stays valid.
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_INTVAR_STRATEGY, VR_MIP_INTVAR_STRATEGY_RELAX), 0);
    out.text.clear();
    EXPECT_EQ(modelIsModified(vc), 1);
    EXPECT_EQ(out.text, "");
}

TEST_F(IntvarModel, AFailingRoutineInTheChildEndsWithItsCodeInTheParent)
{
    vc = build(2, 2, 0.0, 1.0);
    rewriteWith(VR_MIP_INTVAR_STRATEGY_MPEC);
    ASSERT_NE(model->child, nullptr);
    routines.funcCalls = 0;
    routines.failAt = 4;
    const Answer a = solveThrough(model);
    EXPECT_EQ(a.rc, VR_RC_CALLBACK_ERR);
    EXPECT_EQ(vc->s.return_code, VR_RC_CALLBACK_ERR);
    int status = 0;
    double obj = 0;
    ASSERT_EQ(VR_get_solution(vc, &status, &obj, nullptr, nullptr), 0);
    EXPECT_EQ(status, VR_RC_CALLBACK_ERR);
}

// Every allocation of the rewrite may fail: the rewrite then answers
// out of memory or an internal failure, and the record is released without
// a leak; the instance builds and solves the child afterwards.
TEST_F(IntvarModel, AllocationFailuresDuringTheRewriteLeaveTheParentUsable)
{
    vc = build(2, 2, 0.0, 1.0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_INTVAR_STRATEGY, VR_MIP_INTVAR_STRATEGY_MPEC), 0);
    prepare(vc);
    int failures = 0;
    for (int64_t k = 1;; ++k) {
        ModelType *m = MODELconstruct(vc);
        ASSERT_NE(m, nullptr);
        vrnTestFailAllocAfter(k);
        const int rc = MODELinit(vc, m);
        vrnTestFailAllocAfter(0);
        MODELdestruct(m);
        if (rc == 0) break;
        EXPECT_TRUE(rc == VR_RC_OUT_OF_MEMORY || rc == VR_RC_INTERNAL_ERROR) << k << ": " << rc;
        ++failures;
        ASSERT_LT(k, 100000);
    }
    EXPECT_GT(failures, 10);
    rewrite();
    const Answer a = solveThrough(model);
    EXPECT_EQ(a.rc, 0);
    EXPECT_NEAR(a.x[2], 2.0, kTol);
}

// Through the public solve, once the mixed-integer entry is in place.
TEST_F(IntvarModel, EndToEndThroughTheSolve)
{
    vc = build(2, 2, 0.0, 1.0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_INTVAR_STRATEGY, VR_MIP_INTVAR_STRATEGY_MPEC), 0);
    const int rc = VR_solve(vc);
    ASSERT_EQ(rc, 0);
    double x[4] = {};
    double lambda[6] = {};
    int status = 0;
    double obj = 0;
    ASSERT_EQ(VR_get_solution(vc, &status, &obj, x, lambda), 0);
    const double expected[] = {0, 1, 2, 0.5};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(x[j], expected[j], kTol) << j;
    EXPECT_NEAR(obj, 1.25, kTol);
    EXPECT_NEAR(std::fabs(lambda[0]), 0.5, kTol);
    EXPECT_NEAR(std::fabs(lambda[2 + 3]), 1.0, kTol);
}

}  // namespace

// The barrier set-up and the Hessian products on a model defined through
// the public calls and brought to the interior point by the solve road: a
// probe method in place of the interior-point loop runs the set-up and
// compares H v with the dense Hessian of the Lagrangian worked by hand.
#include <functional>
#include <limits>
#include <string>

#include "eval/eval_fixture.h"

#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "solve/algorithms.h"

namespace {

using namespace evaltest;

std::function<void(VR_context *)> gProbe;

void probeRun(VR_context *vc)
{
    if (gProbe) gProbe(vc);
    vc->s.return_code = 0;
    vc->s.eval_state = VRN_STATE_DONE;
}

const VrnAlgorithmEntry kProbe{"barrier probe", probeRun};

class BarrierRoadTest : public EvalTest {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"algorithm", 1}, {"presolve", 0}, {"scale", 0}, {"outlev", 0}, {"bar_maxcrossit", 0}};
    }
    void SetUp() override
    {
        EvalTest::SetUp();
        // Products alone send the solve to the conjugate-gradient method.
        savedDirect = vrnInstallAlgorithm(VR_ALG_BAR_DIRECT, &kProbe);
        savedCg = vrnInstallAlgorithm(VR_ALG_BAR_CG, &kProbe);
    }
    void TearDown() override
    {
        // The built-in entries come back for the tests that follow.
        vrnInstallAlgorithm(VR_ALG_BAR_DIRECT, savedDirect);
        vrnInstallAlgorithm(VR_ALG_BAR_CG, savedCg);
        gProbe = nullptr;
        EvalTest::TearDown();
    }
    const VrnAlgorithmEntry *savedDirect = nullptr, *savedCg = nullptr;
};

// Dense Hessian of f + p0 c0 + p1 c1 of the fixture's model (explicit
// parts included) at x.
void lagrangianHessian(const double *x, double p0, double p1, double H[3][3])
{
    const double f[3][3] = {{2 * x[1], 2 * x[0], 0}, {2 * x[0], 2, 0}, {0, 0, -std::sin(x[2])}};
    const double c0[3][3] = {{0, x[2], x[1]}, {x[2], 0, x[0]}, {x[1], x[0], 0}};
    const double c1[3][3] = {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) H[i][j] = f[i][j] + p0 * c0[i][j] + p1 * c1[i][j];
}

TEST_F(BarrierRoadTest, HessianProductEqualsTheDenseProductForEveryHessianOption)
{
    buildModel(true, true);
    ASSERT_EQ(VR_set_var_primal_init_values_all(vc, kX), 0);
    struct Case {
        int hessopt;
        double tol;
    };
    // Finite differences of gradients are first-order accurate in t = 1e-7 (1 + ||x||).
    const Case cases[] = {{VR_HESSOPT_EXACT, 1e-12}, {VR_HESSOPT_PRODUCT, 1e-12}, {VR_HESSOPT_PRODUCT_FINDIFF, 1e-5}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.hessopt);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "hessopt", k.hessopt), 0);
        int probed = 0;
        gProbe = [&](VR_context *c) {
            ++probed;
            ASSERT_EQ(c->hessopt_used, k.hessopt);
            ASSERT_EQ(barrierInitialize(c), 0) << out.text;
            BarrierWork *w = barrierWork(c);
            const int32_t D = w->dim, M = w->numConsTotal;
            std::vector<double> lambda(static_cast<size_t>(M)), v(static_cast<size_t>(D)), hv(static_cast<size_t>(D));
            for (int32_t r = 0; r < M; ++r) lambda[r] = 0.3 + 0.1 * r;
            for (int32_t j = 0; j < D; ++j) v[j] = 0.5 - 0.2 * j;
            ASSERT_EQ(barrierComputeH(c, w, VRN_STATE_EVAL_H, w->z, lambda.data()), 0);
            ASSERT_EQ(barrierComputeHv(c, w, w->z, lambda.data(), v.data(), hv.data()), 0);
            EXPECT_EQ(c->s.return_code, 0);
            // Both constraints are bounded above: their rows are written
            // against the upper side, so the solver multiplier is +lambda.
            double p[2];
            for (int i = 0; i < 2; ++i) {
                const int32_t row = w->colMap[i];
                p[i] = w->rowSide[row] == BAR_SIDE_UPPER ? lambda[row] : -lambda[row];
            }
            double H[3][3];
            lagrangianHessian(w->z, p[0], p[1], H);
            for (int i = 0; i < 3; ++i) {
                double s = 0;
                for (int j = 0; j < 3; ++j) s += H[i][j] * v[j];
                EXPECT_NEAR(hv[i], s, k.tol * (1 + std::fabs(s))) << i;
            }
            // Slack weights lambda s on the slack entries.
            for (int32_t q = 0; q < w->numS; ++q) {
                const int32_t idx = q < w->numSlacks ? w->numX + q : w->numX + w->numConeVars + q;
                const int32_t row = q < w->numSlacks ? w->numEq + q : M - w->numExtraVars + (q - w->numSlacks);
                EXPECT_DOUBLE_EQ(hv[idx], lambda[row] * w->z[idx] * v[idx]) << q;
            }
        };
        EXPECT_EQ(VR_solve(vc), 0) << out.text;
        EXPECT_EQ(probed, 1);
    }
}

// f = x0^2 + x1^2, c0 = x0 x1 <= 100, with gradients that turn undefined
// on request.
struct Undefined {
    bool fc = false, grad = false, jac = false, hess = false;
};

int smallFunc(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    if (static_cast<const Undefined *>(user)->fc) return VR_RC_EVAL_ERR;
    *res->obj = req->x[0] * req->x[0] + req->x[1] * req->x[1];
    res->c[0] = req->x[0] * req->x[1];
    return 0;
}

int smallGrad(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    const auto *u = static_cast<const Undefined *>(user);
    res->objGrad[0] = 2 * req->x[0];
    res->objGrad[1] = u->grad ? std::nan("") : 2 * req->x[1];
    res->jac[0] = req->x[1];
    res->jac[1] = u->jac ? std::numeric_limits<double>::infinity() : req->x[0];
    return 0;
}

// Hessian pattern (0,0), (0,1), (1,1) of f + l c0.
int smallHess(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    const auto *u = static_cast<const Undefined *>(user);
    res->hess[0] = 2.0 * *req->sigma;
    res->hess[1] = u->hess ? std::nan("") : req->lambda[0];
    res->hess[2] = 2.0 * *req->sigma;
    return 0;
}

class BarrierGradientTest : public BarrierRoadTest {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"algorithm", 1}, {"presolve", 0}, {"scale", 0}, {"outlev", 1}, {"bar_maxcrossit", 0}};
    }
    void smallModel()
    {
        ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
        ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
        const char *const names[2] = {"alpha", "beta"};
        ASSERT_EQ(VR_set_var_names_all(vc, names), 0);
        ASSERT_EQ(VR_set_con_name(vc, 0, "prod"), 0);
        const double lo[2] = {-10, -10}, up[2] = {10, 10}, x0[2] = {1.5, 2.0};
        ASSERT_EQ(VR_set_var_lobnds_all(vc, lo), 0);
        ASSERT_EQ(VR_set_var_upbnds_all(vc, up), 0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 100.0), 0);
        ASSERT_EQ(VR_set_var_primal_init_values_all(vc, x0), 0);
        VRCB *cb = nullptr;
        const int cons[1] = {0}, gv[2] = {0, 1}, jc[2] = {0, 0}, jv[2] = {0, 1};
        ASSERT_EQ(VR_add_eval_callback(vc, 1, 1, cons, smallFunc, &cb), 0);
        ASSERT_EQ(VR_set_cb_grad(vc, cb, 2, gv, 2, jc, jv, smallGrad), 0);
        ASSERT_EQ(VR_set_cb_user_params(vc, cb, &undefined), 0);
        const int h1[3] = {0, 0, 1}, h2[3] = {0, 1, 1};
        ASSERT_EQ(VR_set_cb_hess(vc, cb, 3, h1, h2, smallHess), 0);
    }
    Undefined undefined;
};

// Gradients at an accepted point: the same values as the set-up's, the row
// norms with them; undefined values stop with -502 and their messages.
TEST_F(BarrierGradientTest, GradientEvaluationAndItsUndefinedValues)
{
    smallModel();
    int probed = 0;
    gProbe = [&](VR_context *c) {
        ++probed;
        ASSERT_EQ(barrierInitialize(c), 0) << out.text;
        BarrierWork *w = barrierWork(c);
        const int32_t D = w->dim, M = w->numConsTotal;
        std::vector<double> g(static_cast<size_t>(D)), jac(static_cast<size_t>(w->nnz)), norms(static_cast<size_t>(M));
        const int32_t evals = c->num_ga_evals;
        ASSERT_EQ(barrierComputeGA(c, w, w->z, g.data(), jac.data(), norms.data()), 0);
        EXPECT_EQ(c->num_ga_evals, evals + 1);
        for (int32_t j = 0; j < D; ++j) EXPECT_DOUBLE_EQ(g[j], w->grad[j]) << j;
        for (int64_t e = 0; e < w->nnz; ++e) EXPECT_DOUBLE_EQ(jac[e], w->jacValues[e]) << e;
        const double *kept = barrierRowNorms2(w);
        for (int32_t r = 0; r < M; ++r) EXPECT_DOUBLE_EQ(norms[r], kept[r]) << r;
        // Row 0 (x0 x1 <= 100, upper side): (-x1, -x0, -s).
        EXPECT_DOUBLE_EQ(norms[0], 4.0 + 2.25 + w->z[2] * w->z[2]);

        out.text.clear();
        undefined.grad = true;
        EXPECT_EQ(barrierComputeGA(c, w, w->z, g.data(), jac.data(), norms.data()), 1);
        EXPECT_EQ(c->s.return_code, VR_RC_EVAL_ERR);
        EXPECT_EQ(out.text,
                  "\nERROR: Objective gradient element objGrad[1]\n"
                  "       (corresponding to named variable beta)\n"
                  "       is undefined at the current point.\n"
                  "       No further progress can be made.\n");
        out.text.clear();
        undefined.grad = false;
        undefined.jac = true;
        EXPECT_EQ(barrierComputeGA(c, w, w->z, g.data(), nullptr, nullptr), 1);
        EXPECT_EQ(out.text,
                  "\nERROR: Jacobian element jac[1] corresponding to\n"
                  "       Row Index               prod, Column Index             beta,\n"
                  "       is undefined at the current point.\n"
                  "       No further progress can be made.\n");
        undefined.jac = false;

        // A new point: the kept norms follow its Jacobian, x0 now 2.
        const double x0 = w->z[0];
        w->z[0] = 2.0;
        ASSERT_EQ(barrierComputeGA(c, w, w->z, w->grad, w->jacValues, nullptr), 0);
        EXPECT_DOUBLE_EQ(barrierRowNorms2(w)[0], 4.0 + 4.0 + w->z[2] * w->z[2]);
        w->z[0] = x0;
    };
    VR_solve(vc);
    EXPECT_EQ(probed, 1);
}

// Undefined values at a trial point: result 0 with eval_error 0, and the
// variables well inside their bounds at the current iterate (not at the
// trial point) keep their bounds from then on.
TEST_F(BarrierGradientTest, UndefinedValuesAtATrialPointHonourInnerVariables)
{
    smallModel();
    int probed = 0;
    gProbe = [&](VR_context *c) {
        ++probed;
        ASSERT_EQ(barrierInitialize(c), 0) << out.text;
        BarrierWork *w = barrierWork(c);
        ASSERT_NE(c->pre_var_honorbnds, nullptr);
        std::vector<double> trial(w->z, w->z + w->dim), cb(static_cast<size_t>(w->numConsTotal));
        trial[0] = 9.99999;  // at the trial point x0 is near its bound
        w->z[1] = 10.0 - 5e-5;  // at the current iterate x1 is
        double phi = 0;
        undefined.fc = true;
        EXPECT_EQ(barrierComputeFC(c, w, trial.data(), &phi, cb.data()), 0);
        EXPECT_EQ(c->s.eval_error, 0);
        EXPECT_EQ(c->pre_var_honorbnds[0], 1);
        EXPECT_EQ(c->pre_var_honorbnds[1], 0);
        EXPECT_EQ(c->honorbnds_used, 1);
        undefined.fc = false;
        EXPECT_EQ(barrierComputeFC(c, w, trial.data(), &phi, cb.data()), 0);
        EXPECT_EQ(c->s.eval_error, 1);
        // f = x0^2 + x1^2 at the trial point, less the slack logarithms.
        EXPECT_DOUBLE_EQ(w->fobjTrial, 9.99999 * 9.99999 + 4.0);
    };
    VR_solve(vc);
    EXPECT_EQ(probed, 1);
}

// An undefined Hessian element is set to 0; from outlev 4 on it is reported.
TEST_F(BarrierGradientTest, UndefinedHessianElementBecomesZero)
{
    smallModel();
    int probed = 0;
    gProbe = [&](VR_context *c) {
        ++probed;
        ASSERT_EQ(barrierInitialize(c), 0) << out.text;
        BarrierWork *w = barrierWork(c);
        std::vector<double> lambda(static_cast<size_t>(w->numConsTotal), 0.5);
        undefined.hess = true;
        int64_t k = -1;
        for (int64_t p = 0; p < c->hess_nnz; ++p)
            if (c->hess_index_vars1[p] == 0 && c->hess_index_vars2[p] == 1) k = p;
        ASSERT_GE(k, 0);
        for (int level : {3, 4}) {
            SCOPED_TRACE(level);
            c->opt.outlev = level;
            out.text.clear();
            ASSERT_EQ(barrierComputeH(c, w, VRN_STATE_EVAL_H, w->z, lambda.data()), 0);
            EXPECT_EQ(c->hess_values[k], 0.0);
            for (int64_t p = 0; p < c->pre_hess_nnz; ++p) {
                if (c->pre_hess_index_vars1[p] != c->pre_hess_index_vars2[p]) {
                    EXPECT_EQ(c->pre_hess_values[p], 0.0);
                }
            }
            const std::string warning = "\nWARNING: Hessian element hess[" + std::to_string(k) +
                                        "] corresponding to\n"
                                        "       Row Index               beta, Column Index            alpha,\n"
                                        "       is undefined at the current point.\n"
                                        "       Setting this Hessian component to 0.\n";
            EXPECT_EQ(out.text, level == 4 ? warning : std::string());
        }
        undefined.hess = false;
    };
    VR_solve(vc);
    EXPECT_EQ(probed, 1);
}

}  // namespace

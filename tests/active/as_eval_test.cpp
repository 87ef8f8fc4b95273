// The active-set evaluations on the classic problems, brought to the solver
// problem by the solve road (presolve and scaling on): a probe method in
// place of the interior-point loop builds the one-sided rows and checks the
// row Jacobian against central differences of the row values, and H v for
// each Hessian option against central differences of the row-form
// Lagrangian gradient g - A^T lambda.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "active/active_work.h"
#include "active/as_eval.h"
#include "active/as_rows.h"
#include "common/algorithm_guard.h"
#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "core/context.h"
#include "linalg/quasi_newton_dense.h"
#include "linalg/quasi_newton_lbfgs.h"
#include "linalg/sparse_products.h"
#include "solve/algorithms.h"
#include "vorano.h"

namespace {

using Vec = std::vector<double>;

std::function<void(VR_context *)> gProbe;

void probeRun(VR_context *vc)
{
    if (gProbe) gProbe(vc);
    vc->s.return_code = 0;
    vc->s.eval_state = VRN_STATE_DONE;
}

const VrnAlgorithmEntry kProbe{"active-set probe", probeRun};

// The rows and the work record of the solver problem in vc, at x.
struct Rows {
    VR_context *c;
    ActiveWork *w;
    int32_t n, m;
    Vec x;

    explicit Rows(VR_context *vc) : c(vc)
    {
        slqpSetShapes(c);
        vrnMallocForActive(c, c->pre_num_vars, c->pre_num_cons);
        w = activeWork(c);
        n = c->pre_num_vars;
        m = c->act_num_rows;
        slqpPermuteC(c, c->pre_num_cons, c->pre_num_eq_cons, c->pre_con_bnd_type, w->conRow, w->rowCon);
        std::vector<int64_t> count(static_cast<size_t>(n));
        std::vector<int32_t> rowCount(static_cast<size_t>(m) + 1);
        slqpGetAptrs(c, n, c->pre_jac_nnz, c->pre_jac_index_vars, c->pre_jac_index_cons, c->pre_con_bnd_type, w->conRow,
                     count.data(), w->colStartA, rowCount.data());
        for (int32_t j = 0; j < n; ++j) c->act_var_ws[j] = 0;
        for (int64_t r = 0; r < w->lpRows; ++r) w->lpRowDuals[r] = 0.0;
        for (int32_t j = 0; j < n; ++j) w->lpColDuals[j] = 0.0;
        // Near the start, off any special point of the problem.
        x.resize(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j) x[j] = c->pre_x[j] + 0.013 * (j + 1);
    }
    double fc(const Vec &at, Vec &cAS)
    {
        cAS.assign(static_cast<size_t>(m) + 1, 0.0);
        double f = 0.0;
        EXPECT_EQ(slqpComputeFC(c, at.data(), &f, cAS.data()), 0);
        EXPECT_EQ(c->s.eval_error, 1);
        return f;
    }
    // g and A at `at` into the given arrays.
    void ga(const Vec &at, Vec &g, Vec &a)
    {
        g.assign(static_cast<size_t>(n), 0.0);
        a.assign(static_cast<size_t>(asWork(c).shape.jacEntriesUsed) + 1, 0.0);
        double gnorm = 0.0;
        ASSERT_EQ(slqpComputeGA(c, at.data(), g.data(), &gnorm, a.data()), 0);
    }
    // g - A^T lambda at `at`.
    Vec lagrangianGradient(const Vec &at, const Vec &lambda)
    {
        Vec g, a, atl(static_cast<size_t>(n));
        ga(at, g, a);
        multiplyATv(c, 1, n, m, asWork(c).shape.jacEntriesUsed, a.data(), w->aRows, w->aCols, lambda.data(),
                    atl.data());
        for (int32_t j = 0; j < n; ++j) g[j] -= atl[j];
        return g;
    }
};

Vec step(const Vec &x, const Vec &v, double t)
{
    Vec y(x);
    for (size_t j = 0; j < y.size(); ++j) y[j] += t * v[j];
    return y;
}

class ActiveEvalTest : public vrtest::InstanceFixture {
protected:
    void TearDown() override
    {
        gProbe = nullptr;
        InstanceFixture::TearDown();
    }
    // Runs `check` on the solver problem of every classic problem solved
    // with the Hessian option `hessopt`.
    void onClassicSet(int hessopt, const std::function<void(Rows &)> &check)
    {
        for (const vrtest::NlpProblem &p : vrtest::classicSet()) {
            SCOPED_TRACE(p.name + " hessopt=" + std::to_string(hessopt));
            VR_free(&vc);
            vc = make(&out);
            ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 0), 0);
            ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", 1), 0);
            ASSERT_EQ(VR_set_int_param_by_name(vc, "hessopt", hessopt), 0);
            ASSERT_EQ(VR_set_int_param_by_name(vc, "bar_maxcrossit", 0), 0);
            vrtest::NlpBinding b;
            b.p = &p;
            ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
            int probed = 0;
            gProbe = [&](VR_context *c) {
                ++probed;
                ASSERT_EQ(c->hessopt_used, hessopt);
                Rows rows(c);
                check(rows);
            };
            EXPECT_EQ(VR_solve(vc), 0) << out.text;
            EXPECT_EQ(probed, 1);
        }
    }
    // The probe stands in for both interior-point methods while the fixture lives.
    vrtest::AlgorithmGuard direct{VR_ALG_BAR_DIRECT, &kProbe};
    vrtest::AlgorithmGuard cg{VR_ALG_BAR_CG, &kProbe};
};

TEST_F(ActiveEvalTest, RowJacobianAndGradientMatchCentralDifferences)
{
    onClassicSet(VR_HESSOPT_EXACT, [](Rows &r) {
        Vec g, a, cp, cm;
        r.ga(r.x, g, a);
        // The dense row Jacobian from the column-ordered triplets.
        std::vector<Vec> dense(static_cast<size_t>(r.m), Vec(static_cast<size_t>(r.n), 0.0));
        for (int64_t k = 0; k < asWork(r.c).shape.jacEntriesUsed; ++k)
            dense[r.w->aRows[k] - 1][r.w->aCols[k] - 1] += a[k];
        const double eps = 1e-5;
        for (int32_t j = 0; j < r.n; ++j) {
            Vec e(static_cast<size_t>(r.n), 0.0);
            e[j] = 1.0;
            const double fp = r.fc(step(r.x, e, eps), cp), fm = r.fc(step(r.x, e, -eps), cm);
            const double dg = (fp - fm) / (2 * eps);
            EXPECT_NEAR(g[j], dg, 1e-6 * (1 + std::fabs(dg))) << "gradient " << j;
            for (int32_t i = 0; i < r.m; ++i) {
                const double d = (cp[i] - cm[i]) / (2 * eps);
                EXPECT_NEAR(dense[i][j], d, 1e-6 * (1 + std::fabs(d))) << "row " << i << " column " << j;
            }
        }
    });
}

TEST_F(ActiveEvalTest, HessianProductsMatchCentralDifferencesOfTheLagrangianGradient)
{
    struct Case {
        int hessopt;
        double tol;
    };
    // Differenced gradients are first-order accurate in h = 1e-7 (1 + |x|).
    const Case cases[] = {{VR_HESSOPT_EXACT, 1e-6}, {VR_HESSOPT_PRODUCT, 1e-6}, {VR_HESSOPT_PRODUCT_FINDIFF, 1e-4}};
    for (const Case &k : cases) {
        onClassicSet(k.hessopt, [&](Rows &r) {
            Vec lambda(static_cast<size_t>(r.m + r.n), 0.0), v(static_cast<size_t>(r.n)), hv(static_cast<size_t>(r.n));
            for (int32_t i = 0; i < r.m; ++i) lambda[i] = 0.3 + 0.1 * i;
            for (int32_t j = 0; j < r.n; ++j) v[j] = 0.5 - 0.2 * j;
            asWork(r.c).iter.stepAccepted = 1;
            ASSERT_EQ(slqpComputeH(r.c, 0, VRN_STATE_EVAL_H, r.x.data(), lambda.data()), 0);
            // The stored gradient and row Jacobian at x, which the
            // differenced product starts from.
            double gnorm = 0.0;
            ASSERT_EQ(slqpComputeGA(r.c, r.x.data(), r.w->grad, &gnorm, r.w->aValues), 0);
            ASSERT_EQ(slqpComputeHv(r.c, VRN_STATE_EVAL_HV, r.n, r.c->pre_hess_nnz, r.c->pre_hess_values,
                                    r.c->pre_hess_index_vars1, nullptr, r.c->pre_hess_index_vars2, r.x.data(),
                                    lambda.data(), v.data(), hv.data()),
                      0);
            EXPECT_EQ(r.c->s.return_code, 0);
            const double eps = 1e-5;
            const Vec gp = r.lagrangianGradient(step(r.x, v, eps), lambda);
            const Vec gm = r.lagrangianGradient(step(r.x, v, -eps), lambda);
            for (int32_t j = 0; j < r.n; ++j) {
                const double d = (gp[j] - gm[j]) / (2 * eps);
                EXPECT_NEAR(hv[j], d, k.tol * (1 + std::fabs(d))) << j;
            }
        });
    }
}

// min(3, n) pairs (s, y = M s) with M = diag(2 + j) + 0.1 (all ones) and
// independent steps (rows of a Hilbert matrix), so that s^T y > 0 and the
// SR1 updates from the identity go ahead (r = (M - B) s is not 0 on a new
// direction).
std::vector<std::pair<Vec, Vec>> curvaturePairs(int32_t n)
{
    std::vector<std::pair<Vec, Vec>> pairs;
    for (int i = 0; i < std::min(3, n); ++i) {
        Vec sv(static_cast<size_t>(n)), y(static_cast<size_t>(n));
        double sum = 0.0;
        for (int32_t j = 0; j < n; ++j) sum += sv[j] = 1.0 / (1.0 + i + j);
        for (int32_t j = 0; j < n; ++j) y[j] = (2.0 + j) * sv[j] + 0.1 * sum;
        pairs.emplace_back(sv, y);
    }
    return pairs;
}

double dot(const Vec &a, const Vec &b)
{
    double t = 0.0;
    for (size_t i = 0; i < a.size(); ++i) t += a[i] * b[i];
    return t;
}

// The dense BFGS (B - B s s^T B / s^T B s + y y^T / s^T y) or SR1
// (B + r r^T / r^T s, r = y - B s) recursion from theta I.
std::vector<Vec> denseRecursion(int32_t n, double theta, const std::vector<std::pair<Vec, Vec>> &pairs, bool sr1)
{
    std::vector<Vec> B(static_cast<size_t>(n), Vec(static_cast<size_t>(n), 0.0));
    for (int32_t i = 0; i < n; ++i) B[i][i] = theta;
    for (const auto &[sv, y] : pairs) {
        Vec bs(static_cast<size_t>(n), 0.0);
        for (int32_t i = 0; i < n; ++i) bs[i] = dot(B[i], sv);
        const double sBs = dot(sv, bs), sy = dot(sv, y);
        Vec r(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) r[i] = y[i] - bs[i];
        const double rs = dot(r, sv);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) B[i][j] += sr1 ? r[i] * r[j] / rs : -bs[i] * bs[j] / sBs + y[i] * y[j] / sy;
    }
    return B;
}

// The quasi-Newton products B v after three updates against the dense
// recursion: BFGS and SR1 as the stored triangle the updates keep, L-BFGS
// from the work record's pairs.
TEST_F(ActiveEvalTest, QuasiNewtonProductsMatchTheDenseUpdates)
{
    for (const int hessopt : {VR_HESSOPT_BFGS, VR_HESSOPT_SR1, VR_HESSOPT_LBFGS}) {
        onClassicSet(hessopt, [&](Rows &r) {
            const int32_t n = r.n;
            const auto pairs = curvaturePairs(n);
            Vec v(static_cast<size_t>(n)), hv(static_cast<size_t>(n)), lambda(static_cast<size_t>(r.m + n), 0.0);
            for (int32_t j = 0; j < n; ++j) v[j] = 0.5 - 0.2 * j;
            // Before any pair, the limited-memory matrix is the identity.
            double theta = 1.0;
            std::vector<double> packed(static_cast<size_t>(n) * (n + 1) / 2);
            std::vector<int32_t> rows, cols;
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = i; j < n; ++j) {
                    rows.push_back(i);
                    cols.push_back(j);
                }
            if (hessopt == VR_HESSOPT_LBFGS) {
                ASSERT_EQ(slqpComputeHv(r.c, VRN_STATE_EVAL_HV, n, 0, nullptr, nullptr, nullptr, nullptr, r.x.data(),
                                        lambda.data(), v.data(), hv.data()),
                          0);
                for (int32_t j = 0; j < n; ++j) EXPECT_EQ(hv[j], v[j]);
                qnLbfgsMake(r.c, &r.w->lbfgs, n, 5);
                for (size_t i = 0; i < pairs.size(); ++i)
                    ASSERT_EQ(qnLbfgsUpdate(r.c, &r.w->lbfgs, pairs[i].first.data(), pairs[i].second.data(),
                                            static_cast<int32_t>(i) + 1, VR_BFGS_SCALING_DYNAMIC, nullptr),
                              QN_LBFGS_ADDED);
                theta = r.w->lbfgs.theta;
            } else {
                qnDenseReset(n, packed.data(), nullptr);
                Vec bs(static_cast<size_t>(n)), rr(static_cast<size_t>(n));
                for (const auto &[sv, y] : pairs) {
                    const int rc =
                        hessopt == VR_HESSOPT_BFGS
                            ? qnDenseBfgs(r.c, n, packed.data(), sv.data(), y.data(), 0, VR_BFGS_SCALING_DYNAMIC,
                                          nullptr, bs.data())
                            : qnDenseSr1(r.c, n, packed.data(), sv.data(), y.data(), nullptr, bs.data(), rr.data());
                    ASSERT_EQ(rc, QN_DENSE_UPDATED);
                }
            }
            ASSERT_EQ(slqpComputeHv(r.c, VRN_STATE_EVAL_HV, n, static_cast<int64_t>(packed.size()), packed.data(),
                                    rows.data(), nullptr, cols.data(), r.x.data(), lambda.data(), v.data(), hv.data()),
                      0);
            const auto B = denseRecursion(n, theta, pairs, hessopt == VR_HESSOPT_SR1);
            for (int32_t i = 0; i < n; ++i) {
                const double want = dot(B[i], v);
                EXPECT_NEAR(hv[i], want, 1e-10 * (1 + std::fabs(want))) << i;
            }
        });
    }
}

// Residuals r0 = 10 (x1 - x0^2), r1 = 1 - x0, r2 = x0 x2 - 0.5,
// r3 = x1 + x2 and their Jacobian, pattern (0,0) (0,1) (1,0) (2,0) (2,2)
// (3,1) (3,2).
const int kRsdRow[] = {0, 0, 1, 2, 2, 3, 3}, kRsdCol[] = {0, 1, 0, 0, 2, 1, 2};

void rsdJacobian(const double *x, double *jac)
{
    const double j[] = {-20 * x[0], 10, -1, x[2], x[0], 1, 1};
    for (int k = 0; k < 7; ++k) jac[k] = j[k];
}

int lsqRoutine(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *)
{
    const double *x = req->x;
    if (req->type == EVALRSD) {
        res->rsd[0] = 10 * (x[1] - x[0] * x[0]);
        res->rsd[1] = 1 - x[0];
        res->rsd[2] = x[0] * x[2] - 0.5;
        res->rsd[3] = x[1] + x[2];
    } else if (req->type == EVALRSDJAC) {
        rsdJacobian(x, res->rsdJac);
    }
    return 0;
}

// The Gauss-Newton product J^T (J v) against J worked by hand, with the
// solver problem equal to the user's (no presolve, no scaling).
TEST_F(ActiveEvalTest, GaussNewtonProductIsJtJv)
{
    ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 0), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", 1), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "presolve", 0), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "scale", 0), 0);
    ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
    const double x0[] = {0.7, -0.4, 1.3};
    ASSERT_EQ(VR_set_var_primal_init_values_all(vc, x0), 0);
    ASSERT_EQ(VR_add_rsds(vc, 4, nullptr), 0);
    VRCB *cb = nullptr;
    ASSERT_EQ(VR_add_lsq_eval_callback_all(vc, lsqRoutine, &cb), 0);
    ASSERT_EQ(VR_set_cb_rsd_jac(vc, cb, 7, kRsdRow, kRsdCol, lsqRoutine), 0);
    int probed = 0;
    gProbe = [&](VR_context *c) {
        ++probed;
        ASSERT_EQ(c->hessopt_used, VRN_HESSOPT_GAUSS_NEWTON);
        Rows r(c);
        ASSERT_EQ(r.m, 0);
        const Vec lambda(static_cast<size_t>(r.n), 0.0), v = {0.5, -1.5, 2.0};
        Vec hv(3), g, a, cAS;
        // The gradient J^T r takes the residuals of the last function
        // evaluation, as every caller evaluates the functions first.
        r.fc(r.x, cAS);
        r.ga(r.x, g, a);
        asWork(c).iter.stepAccepted = 1;
        ASSERT_EQ(slqpComputeH(c, 0, VRN_STATE_EVAL_H, r.x.data(), lambda.data()), 0);
        ASSERT_EQ(slqpComputeHv(c, VRN_STATE_EVAL_HV, r.n, c->pre_hess_nnz, c->pre_hess_values, c->pre_hess_index_vars1,
                                nullptr, c->pre_hess_index_vars2, r.x.data(), lambda.data(), v.data(), hv.data()),
                  0);
        double jac[7], jv[4] = {0, 0, 0, 0}, want[3] = {0, 0, 0};
        rsdJacobian(r.x.data(), jac);
        for (int k = 0; k < 7; ++k) jv[kRsdRow[k]] += jac[k] * v[kRsdCol[k]];
        for (int k = 0; k < 7; ++k) want[kRsdCol[k]] += jac[k] * jv[kRsdRow[k]];
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(hv[j], want[j], 1e-12 * (1 + std::fabs(want[j]))) << j;
        // The gradient is J^T r.
        const double x[] = {r.x[0], r.x[1], r.x[2]};
        const double rs[] = {10 * (x[1] - x[0] * x[0]), 1 - x[0], x[0] * x[2] - 0.5, x[1] + x[2]};
        double jtr[3] = {0, 0, 0};
        for (int k = 0; k < 7; ++k) jtr[kRsdCol[k]] += jac[k] * rs[kRsdRow[k]];
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(g[j], jtr[j], 1e-12 * (1 + std::fabs(jtr[j]))) << j;
    };
    EXPECT_EQ(VR_solve(vc), 0) << out.text;
    EXPECT_EQ(probed, 1);
}

}  // namespace

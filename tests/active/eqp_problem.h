// A small quadratic model on the active-set work record for the KKT-system
// and EQP-step tests: a dense Hessian (stored as one triangle, zero-based),
// dense AS rows (the row Jacobian, one-based, column by column), a working
// set given by flags, the point x_k and the variable bounds. The dense
// truth: the KKT matrix [H + sI A_W^T; A_W -delta I] built here and solved
// by Gaussian elimination, its inertia counted by LAPACK's dsyev.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "active/active_work.h"
#include "active/as_problem.h"
#include "active/as_workingset.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "dense_solve.h"

extern "C" void openblas_set_num_threads(int num_threads);
extern "C" void dsyev_(const char *jobz, const char *uplo, const int *n, double *a, const int *lda, double *w,
                       double *work, const int *lwork, int *info, size_t, size_t);

namespace eqptest {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

// Negative eigenvalues of a symmetric matrix by LAPACK (magnitudes below
// 1e-12 count as zero, neither sign).
inline int lapackNegEigs(const Mat &M)
{
    const int N = static_cast<int>(M.size());
    if (N == 0) return 0;
    openblas_set_num_threads(1);  // a tiny matrix: no thread start-up
    std::vector<double> a(size_t(N) * N), w(N);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) a[size_t(i) + size_t(j) * N] = M[i][j];
    int lwork = -1, info = 0;
    double q = 0;
    dsyev_("N", "U", &N, a.data(), &N, w.data(), &q, &lwork, &info, 1, 1);
    lwork = static_cast<int>(q);
    std::vector<double> work(lwork);
    dsyev_("N", "U", &N, a.data(), &N, w.data(), work.data(), &lwork, &info, 1, 1);
    EXPECT_EQ(info, 0);
    int neg = 0;
    for (double e : w)
        if (e < -1e-12) ++neg;
    return neg;
}

using astest::put;

template <class T>
void drop(T **p)
{
    void *raw = *p;
    vrn_free(&raw);
    *p = nullptr;
}

struct Model {
    int32_t n = 0, nE = 0;              // AS rows: nE equalities, then inequalities (c >= 0)
    Mat H;                              // n x n, symmetric
    Mat A;                              // m x n
    bool skipDiagonal[8] = {};          // store no diagonal entry for these variables
    Vec c, x, lo, up;                   // AS row values, x_k, bounds
    std::vector<int32_t> rowWs, varWs;  // working-set flags (rows: one-based positions)
    int32_t m() const { return static_cast<int32_t>(A.size()); }
};

class EqpFixture : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->algorithm_used = VR_ALG_ACT_SQP;
        vc->hessopt_used = VR_HESSOPT_EXACT;
        vc->linsolver_used = GetParam();
        asWork(vc).shape.linsolver = GetParam();
        vc->opt.opttol = 1e-6;
        asWork(vc).ws.violTol = 1e-8;
        vc->opt.cg_maxit = 0;
        vc->opt.cg_stoptol = 1e-12;
    }
    void TearDown() override
    {
        vrnDestroyAlgorithmWork(vc, &vc->active_work);
        drop(&vc->pre_hess_values);
        drop(&vc->pre_hess_index_vars1);
        drop(&vc->pre_hess_index_vars2);
        drop(&vc->pre_var_lobnds);
        drop(&vc->pre_var_upbnds);
        VRN_free(&vc);
    }

    // Everything of the model into the instance and the work record.
    void load(const Model &md)
    {
        const int32_t n = md.n, m = md.m();
        vc->pre_num_vars = n;
        vc->act_num_rows = m;
        vc->pre_num_eq_cons = md.nE;
        asWork(vc).shape.ineqRows = m - md.nE;
        std::vector<double> hv;
        std::vector<int32_t> h1, h2;
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j <= i; ++j) {
                if (i == j && md.skipDiagonal[i]) continue;
                if (i != j && md.H[i][j] == 0.0) continue;
                hv.push_back(md.H[i][j]);
                h1.push_back(i);
                h2.push_back(j);
            }
        vc->pre_hess_nnz = static_cast<int64_t>(hv.size());
        put(vc, &vc->pre_hess_values, hv);
        put(vc, &vc->pre_hess_index_vars1, h1);
        put(vc, &vc->pre_hess_index_vars2, h2);
        int64_t nnzA = 0;
        for (const Vec &row : md.A)
            for (double a : row) nnzA += a != 0.0;
        asWork(vc).shape.jacEntries = asWork(vc).shape.jacEntriesUsed = nnzA;
        asWork(vc).shape.lpStepRows = m;
        vrnMallocForActive(vc, n, m);
        w = activeWork(vc);
        int64_t k = 0;
        for (int32_t j = 0; j < n; ++j)
            for (int32_t r = 0; r < m; ++r)
                if (md.A[r][j] != 0.0) {
                    w->aRows[k] = r + 1;
                    w->aCols[k] = j + 1;
                    w->aValues[k++] = md.A[r][j];
                }
        put(vc, &vc->pre_var_lobnds, md.lo.empty() ? Vec(n, -1e20) : md.lo);
        put(vc, &vc->pre_var_upbnds, md.up.empty() ? Vec(n, 1e20) : md.up);
        for (int32_t j = 0; j < n; ++j) {
            vc->act_state_vec[j] = md.x.empty() ? 0.0 : md.x[j];
            vc->act_var_ws[j] = md.varWs.empty() ? 0 : md.varWs[j];
        }
        int32_t E = 0, I = 0, B = 0;
        for (int32_t r = 0; r < m; ++r) {
            vc->act_b4[r] = md.c.empty() ? 0.0 : md.c[r];
            vc->act_row_ws[r] = md.rowWs.empty() ? 0 : md.rowWs[r];
            if (vc->act_row_ws[r] != 0) (r < md.nE ? E : I) += 1;
        }
        for (int32_t j = 0; j < n; ++j) B += vc->act_var_ws[j] != 0;
        vc->act_lp_stats[0] = E + I + B;
        vc->act_lp_stats[1] = E;
        vc->print_i3 = I;
        vc->act_i10 = B;
        updateAwork(vc, nnzA, w->aValues, w->aRows, w->aCols, w->wsRows, w->wsCols, w->wsValues,
                    &asWork(vc).ws.entries);
        model = md;
    }

    // The working-set matrix as dense rows, in working-set order.
    Mat workingSetRows() const
    {
        Mat AW(vc->act_lp_stats[0], Vec(model.n, 0.0));
        for (int64_t k = 0; k < asWork(vc).ws.entries; ++k) AW[w->wsRows[k] - 1][w->wsCols[k] - 1] += w->wsValues[k];
        return AW;
    }
    // [H + sI A_W^T; A_W -delta I].
    Mat denseKkt(double s, double delta) const
    {
        const Mat AW = workingSetRows();
        const int32_t n = model.n, W = static_cast<int32_t>(AW.size()), N = n + W;
        Mat M(N, Vec(N, 0.0));
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) M[i][j] = model.H[i][j] + (i == j ? s : 0.0);
        for (int32_t r = 0; r < W; ++r) {
            for (int32_t j = 0; j < n; ++j) M[n + r][j] = M[j][n + r] = AW[r][j];
            M[n + r][n + r] = -delta;
        }
        return M;
    }

    VR_context *vc = nullptr;
    vrtest::Captured out;
    ActiveWork *w = nullptr;
    Model model;
};

}  // namespace eqptest

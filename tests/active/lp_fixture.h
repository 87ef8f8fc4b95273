// A small LP-step problem written straight into the solver-problem fields:
// n variables, linearised rows a_i d + c_i (equalities first, then ">= 0"
// rows, one per constraint), gradient g, point x and variable bounds, with
// the work record, the LP models and the row map of the active-set set-up.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "active/active_work.h"
#include "active/as_rows.h"
#include "active/lp_step.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"

namespace lptest {

using Vec = std::vector<double>;

struct LpProblem {
    int32_t nEq = 0;
    std::vector<Vec> A;           // AS rows, dense
    Vec c, g, x;                  // row values, gradient, point
    Vec lo, up;                   // variable bounds (+-1e20: none)
    std::vector<int32_t> linear;  // per row: 1 linear constraint (default all linear)
};

template <class T>
void put(VR_context *vc, T **p, const std::vector<T> &v)
{
    void *raw = *p;
    vrn_malloc(vc, &raw, static_cast<int64_t>((v.size() + 1) * sizeof(T)));
    *p = static_cast<T *>(raw);
    for (size_t k = 0; k < v.size(); ++k) (*p)[k] = v[k];
}

class LpFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (!vc) return;
        vrnDestroyAlgorithmWork(vc, &vc->active_work);
        for (int32_t **p : {&vc->pre_con_bnd_type, &vc->pre_jac_index_cons, &vc->pre_jac_index_vars,
                            &vc->pre_var_bnd_type, &vc->pre_con_types})
            vrn_free_int(p);
        for (double **p : {&vc->pre_var_lobnds, &vc->pre_var_upbnds, &vc->pre_jac_values}) vrn_free_double(p);
        VRN_free(&vc);
    }

    // Writes the problem, sets the active-set shapes up and fills the row
    // Jacobian, the row values, the gradient and the point.
    // An outside back end (lpsolver 2 or 3) loads the library file lpLibrary.
    void load(const LpProblem &p, int32_t lpsolver = VR_ACT_LPSOLVER_INTERNAL, const char *lpLibrary = nullptr)
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        if (lpLibrary != nullptr)
            (lpsolver == VR_ACT_LPSOLVER_CPLEX ? vc->opt.cplexlibname : vc->opt.xpresslibname) =
                vrn_strdup(vc, lpLibrary);
        const int32_t n = static_cast<int32_t>(p.g.size()), m = static_cast<int32_t>(p.c.size());
        vc->algorithm_used = VR_ALG_ACT_CG;
        vc->hessopt_used = VR_HESSOPT_EXACT;
        vc->linsolver_used = VR_LINSOLVER_MA27;
        vc->opt.act_lppenalty = VR_ACT_LPPENALTY_ALL;
        vc->opt.act_lpsolver = lpsolver;
        vc->pre_num_vars = n;
        vc->pre_num_cons = m;
        vc->pre_num_eq_cons = p.nEq;
        vc->pre_num_ineq_cons = m - p.nEq;
        std::vector<int32_t> kind, types, jc, jv;
        Vec jval;
        for (int32_t i = 0; i < m; ++i) {
            kind.push_back(i < p.nEq ? 4 : 1);
            const bool lin = p.linear.empty() || p.linear[i];
            types.push_back(lin ? VR_CONTYPE_LINEAR : VR_CONTYPE_GENERAL);
            if (i < p.nEq)
                ++(lin ? vc->pre_num_lin_eq : vc->pre_num_nonlin_eq);
            else
                ++(lin ? vc->pre_num_lin_ineq : vc->pre_num_nonlin_ineq);
            for (int32_t j = 0; j < n; ++j)
                if (p.A[i][j] != 0.0) {
                    jc.push_back(i);
                    jv.push_back(j);
                    jval.push_back(p.A[i][j]);
                }
        }
        vc->pre_jac_nnz = static_cast<int64_t>(jc.size());
        put(vc, &vc->pre_con_bnd_type, kind);
        put(vc, &vc->pre_con_types, types);
        put(vc, &vc->pre_jac_index_cons, jc);
        put(vc, &vc->pre_jac_index_vars, jv);
        put(vc, &vc->pre_jac_values, jval);
        std::vector<int32_t> vkind;
        for (int32_t j = 0; j < n; ++j) {
            const bool l = p.lo[j] > -1e20, u = p.up[j] < 1e20;
            vkind.push_back(l && u ? (p.lo[j] == p.up[j] ? 4 : 3) : l ? 1 : u ? 2 : 0);
        }
        put(vc, &vc->pre_var_bnd_type, vkind);
        put(vc, &vc->pre_var_lobnds, p.lo);
        put(vc, &vc->pre_var_upbnds, p.up);
        slqpSetShapes(vc);
        vrnMallocForActive(vc, n, m);
        ASSERT_EQ(slqpCreateLpModels(vc), 0);
        w = activeWork(vc);
        slqpPermuteC(vc, m, p.nEq, vc->pre_con_bnd_type, w->conRow, w->rowCon);
        // Row Jacobian by columns, one-based.
        int64_t k = 0;
        for (int32_t j = 0; j < n; ++j)
            for (int32_t i = 0; i < m; ++i)
                if (p.A[i][j] != 0.0) {
                    w->aRows[k] = i + 1;
                    w->aCols[k] = j + 1;
                    w->aValues[k++] = p.A[i][j];
                }
        for (int32_t i = 0; i < m; ++i) vc->act_b4[i] = p.c[i];
        for (int32_t j = 0; j < n; ++j) {
            w->grad[j] = p.g[j];
            vc->act_state_vec[j] = p.x[j];
        }
        double theta0 = 0;
        for (int32_t i = 0; i < m; ++i) theta0 += i < p.nEq ? std::fabs(p.c[i]) : std::max(0.0, -p.c[i]);
        asWork(vc).merit.feas1 = theta0;
        asWork(vc).iter.penaltyMax = 1e20;
        asWork(vc).iter.delta = 100.0;
        asWork(vc).iter.lpRadius = 10.0;
        asWork(vc).iter.lpDecreaseFrac = 0.1;
        asWork(vc).iter.stepAccepted = 1;
        asWork(vc).iter.lpReload = 1;
        vc->merit_penalty = 10.0;
        LPparms(vc, m, static_cast<int32_t>(w->lpCols), w->lpBasis, w->lpSolution, w->lpRowDuals);
    }

    Vec step() const { return Vec(w->lpSolution, w->lpSolution + vc->pre_num_vars); }

    VR_context *vc = nullptr;
    vrtest::Captured out;
    ActiveWork *w = nullptr;
};

inline const double kInf = 1e20;

// One row d0 + c0 >= 0 at x = 0 (free variables, radius 10), g = (g0, 0.1).
inline LpProblem oneRow(double c0, double g0)
{
    LpProblem p;
    p.A = {{1.0, 0.0}};
    p.c = {c0};
    p.g = {g0, 0.1};
    p.x = {0.0, 0.0};
    p.lo = {-kInf, -kInf};
    p.up = {kInf, kInf};
    return p;
}

}  // namespace lptest

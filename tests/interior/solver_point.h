// A solver problem at one point, written straight into an instance's solver
// arrays (what presolve hands to the barrier set-up), HS071 at its start as
// such a point, the multipliers the KKT and step tests start from, and the
// release of those arrays.
#pragma once

#include <cstdint>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/dense_oracle.h"

namespace pointtest {

// Into the dense full Newton matrix K (order dim + numConsTotal): the slack
// weights on the slack-type diagonal and the barrier Jacobian in both
// off-diagonal blocks, as the iterate of w has them.
inline void addSlacksAndJacobian(const BarrierWork *w, augtest::Dense &K)
{
    const int32_t D = w->dim;
    for (int32_t q = 0; q < w->numS; ++q) {
        const int32_t p = q < w->numSlacks ? w->numX + q : w->numX + w->numConeVars + q;
        K.at(p, p) = w->slackSigma[q];
    }
    for (int64_t e = 0; e < w->nnz; ++e) {
        K.at(D + w->jacRow[e], w->jacCol[e]) += w->jacValues[e];
        K.at(w->jacCol[e], D + w->jacRow[e]) += w->jacValues[e];
    }
}

// Bounds, values, Jacobian and the Hessian of the Lagrangian (one
// triangle, either orientation) at x.
struct SolverPoint {
    std::vector<double> xLo, xUp, cLo, cUp, x, c, g, jac;
    std::vector<int32_t> kind, jacCon, jacVar;
    double f = 0.0;
    std::vector<int32_t> h1, h2;
    std::vector<double> h;
};

// HS071 at its start (1, 5, 5, 1): x1 x2 x3 x4 >= 25, sum x^2 = 40,
// 1 <= x <= 5. The Hessian is that of f + 0.5 x1 x2 x3 x4 (equality
// multiplier 0), with diagonals of x2, x3, x4 absent from the pattern: its
// curvature along (1, 0, 0, -1), orthogonal to both constraint gradients,
// is -47, so the unshifted KKT matrix has too many negative eigenvalues.
inline SolverPoint hs071Start()
{
    SolverPoint p;
    p.xLo = {1, 1, 1, 1};
    p.xUp = {5, 5, 5, 5};
    p.cLo = {25, 40};
    p.cUp = {1e20, 40};
    p.kind = {BAR_KIND_LOWER, BAR_KIND_EQUAL};
    p.x = {1, 5, 5, 1};
    p.c = {25, 52};
    p.f = 16;
    p.g = {12, 1, 2, 11};
    p.jacCon = {0, 0, 0, 0, 1, 1, 1, 1};
    p.jacVar = {0, 1, 2, 3, 0, 1, 2, 3};
    p.jac = {25, 5, 5, 25, 2, 10, 10, 2};
    p.h1 = {0, 0, 0, 3, 1, 1, 3};
    p.h2 = {0, 1, 2, 0, 2, 3, 2};
    p.h = {2, 3.5, 3.5, 24.5, 0.5, 3.5, 3.5};
    return p;
}

// *p = v through the instance's allocator (one element more, so that an
// empty vector still gives a block).
template <class T>
void putArray(VR_context *vc, T **p, const std::vector<T> &v)
{
    void *raw = *p;
    vrn_malloc(vc, &raw, static_cast<int64_t>((v.size() + 1) * sizeof(T)));
    *p = static_cast<T *>(raw);
    for (size_t k = 0; k < v.size(); ++k) (*p)[k] = v[k];
}

// The solver arrays of the point, multipliers 0.
inline void writeSolverPoint(VR_context *vc, const SolverPoint &p)
{
    vc->pre_num_vars = static_cast<int32_t>(p.xLo.size());
    vc->pre_num_cons = static_cast<int32_t>(p.cLo.size());
    vc->pre_jac_nnz = static_cast<int64_t>(p.jacCon.size());
    putArray(vc, &vc->pre_x, p.x);
    putArray(vc, &vc->pre_var_lobnds, p.xLo);
    putArray(vc, &vc->pre_var_upbnds, p.xUp);
    putArray(vc, &vc->pre_con_lobnds, p.cLo);
    putArray(vc, &vc->pre_con_upbnds, p.cUp);
    putArray(vc, &vc->pre_con_bnd_type, p.kind);
    putArray(vc, &vc->pre_jac_index_cons, p.jacCon);
    putArray(vc, &vc->pre_jac_index_vars, p.jacVar);
    vc->pre_obj_value = p.f;
    putArray(vc, &vc->pre_con_values, p.c);
    putArray(vc, &vc->pre_objgrad, p.g);
    putArray(vc, &vc->pre_jac_values, p.jac);
    putArray(vc, &vc->pre_lambda, std::vector<double>(p.xLo.size() + p.cLo.size(), 0.0));
    vc->pre_hess_nnz = static_cast<int64_t>(p.h.size());
    putArray(vc, &vc->pre_hess_index_vars1, p.h1);
    putArray(vc, &vc->pre_hess_index_vars2, p.h2);
    putArray(vc, &vc->pre_hess_values, p.h);
}

// After the set-up: multipliers 0 on the equalities, 0.5 on the
// inequalities and 0.005 + 0.001 r on the bound rows (weak enough to leave
// the Hessian's negative curvature visible), and the slack weights, the
// Hessian staying as written. Returns the Hessian step's code.
inline int weakMultipliersAndSlackWeights(VR_context *vc, BarrierWork *w)
{
    const int32_t bound0 = w->numRows + w->numExtraRows;
    for (int32_t r = 0; r < w->numConsTotal; ++r)
        w->lambda[r] = r < w->numEq ? 0.0 : r < bound0 ? 0.5 : 0.005 + 0.001 * r;
    vc->is_lp = 1;  // slack weights only
    const int rc = barrierComputeH(vc, w, VRN_STATE_EVAL_H, w->z, w->lambda);
    vc->is_lp = 0;
    return rc;
}

// Frees every solver array a test may have written.
inline void freeSolverArrays(VR_context *vc)
{
    double **d[] = {&vc->pre_x,          &vc->pre_var_lobnds, &vc->pre_var_upbnds,  &vc->pre_con_lobnds,
                    &vc->pre_con_upbnds, &vc->pre_con_values, &vc->pre_objgrad,     &vc->pre_jac_values,
                    &vc->pre_hess_values, &vc->pre_lambda};
    for (double **p : d) vrn_free_double(p);
    int32_t **i[] = {&vc->pre_con_bnd_type,     &vc->pre_var_bnd_type,     &vc->pre_jac_index_cons,
                     &vc->pre_jac_index_vars,   &vc->pre_hess_index_vars1, &vc->pre_hess_index_vars2,
                     &vc->pre_var_honorbnds};
    for (int32_t **p : i) vrn_free_int(p);
}

}  // namespace pointtest

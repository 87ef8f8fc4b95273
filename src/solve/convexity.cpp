// Semidefiniteness of quadratic forms and convexity of QPs and QCQPs.
#include "solve/convexity.h"

#include <algorithm>

#include "model/model.h"
#include "model/quad_store.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"
#include "core/util_work.h"

namespace {

constexpr double kDiagonalShift = 1e-8;
constexpr int kWallConvexity = 47;

}  // namespace

int vrnQuadTermsPosSemiDef(VR_context *vc, const VRQUAD *q, int negate, int64_t k0, int64_t k1)
{
    const int32_t n = vc->num_vars;
    VrnWork<int32_t> rows(vc, std::max<int64_t>(k1 - k0, 1)), cols(vc, std::max<int64_t>(k1 - k0, 1));
    VrnWork<double> vals(vc, std::max<int64_t>(k1 - k0, 1));
    int64_t nnz = 0;
    for (int64_t k = k0; k < k1; ++k) {
        const int32_t a = q->quad_index_vars1[k], b = q->quad_index_vars2[k];
        if (a < 0 || b < 0) continue;  // not a quadratic term
        rows[nnz] = std::min(a, b);
        cols[nnz] = std::max(a, b);
        vals[nnz] = q->quad_coefs[k];
        ++nnz;
    }
    VrnWork<int32_t> used(vc, std::max(n, 1)), shift(vc, std::max(n, 1));
    return isPosSemiDef(vc, negate, n, nnz, vals.data(), nullptr, rows.data(), cols.data(), used.data(),
                        shift.data());
}

namespace {

int testTerms(VR_context *vc, const VRQUAD *q, int negate, int64_t k0, int64_t k1)
{
    return vrnQuadTermsPosSemiDef(vc, q, negate, k0, k1);
}

// The Hessian of the Lagrangian of a QP at the current point: the objective
// form with factor 1 (constraints are linear).
int testQpHessian(VR_context *vc, const VRQUAD *q)
{
    const int64_t nnz = vc->hess_nnz;
    VrnWork<double> h(vc, std::max<int64_t>(nnz, 1));
    for (int64_t k = 0; k < nnz; ++k) h[k] = 0.0;
    const double one = 1.0;
    VRQUADevalH(q, 3, vc->app_x, vc->lambda, &one, nullptr, h.data(), nullptr);
    const int32_t n = vc->num_vars;
    VrnWork<int32_t> used(vc, std::max(n, 1)), shift(vc, std::max(n, 1));
    return isPosSemiDef(vc, vc->obj_goal == 1, n, nnz, h.data(), nullptr, vc->hess_index_vars1,
                        vc->hess_index_vars2, used.data(), shift.data());
}

}  // namespace

int isPosSemiDef(VR_context *vc, int negate, int32_t n, int64_t nnz, const double *values, const int64_t *,
                 const int32_t *rows, const int32_t *cols, int32_t *used, int32_t *shift)
{
    // A diagonal matrix decides itself.
    bool diagonal = true, signsRight = true;
    for (int64_t k = 0; k < nnz; ++k) {
        if (rows[k] != cols[k]) diagonal = false;
        if (negate ? values[k] > 0 : values[k] < 0) signsRight = false;
    }
    if (diagonal && signsRight) return 1;

    // Outside a QP only the variables that occur are kept, numbered anew.
    int32_t size = n;
    if (!vc->is_qp) {
        for (int32_t i = 0; i < n; ++i) used[i] = 0;
        for (int64_t k = 0; k < nnz; ++k) used[rows[k]] = used[cols[k]] = 1;
        size = 0;
        for (int32_t i = 0; i < n; ++i) shift[i] = used[i] ? size++ : -1;
    }
    VrnWork<int32_t> r1(vc, std::max<int64_t>(nnz, 1)), c1(vc, std::max<int64_t>(nnz, 1));
    VrnWork<double> v(vc, std::max<int64_t>(nnz, 1));
    for (int64_t k = 0; k < nnz; ++k) {
        const int32_t r = vc->is_qp ? rows[k] : shift[rows[k]], c = vc->is_qp ? cols[k] : shift[cols[k]];
        r1[k] = r + 1;
        c1[k] = c + 1;
        v[k] = (negate ? -values[k] : values[k]) + (r == c ? kDiagonalShift : 0.0);
    }
    return vrnNegativeEigenvalueCount(vc, size, nnz, r1.data(), c1.data(), v.data()) == 0 ? 1 : 0;
}

int convexCheck(VR_context *vc, int, int *decided)
{
    *decided = 1;
    const VRQUAD *q = vc->model != nullptr ? vc->model->quad : nullptr;
    if (vc->is_qp && vc->hessopt_used == VR_HESSOPT_EXACT) {
        // The Hessian of a QP subproblem of the active-set method comes from
        // its callback, which this test does not evaluate.
        if (vc->sub_qp || q == nullptr) {
            *decided = 0;
            return 0;
        }
        return testQpHessian(vc, q);
    }
    if (!vc->is_qp && !vc->is_qcqp) {
        *decided = 0;
        return 0;
    }
    const int negateObjective = vc->obj_goal == 1;
    if (vc->obj_type == 0) {
        *decided = 0;
        return 0;
    }
    if (vc->obj_type == 2 && q != nullptr && q->quad_obj_range[1] > q->quad_obj_range[0]) {
        vc->pre_i1 = testTerms(vc, q, negateObjective, q->quad_obj_range[0], q->quad_obj_range[1]);
        if (vc->pre_i1 == 0) {
            *decided = 0;
            return 0;
        }
    }
    if (vc->con_convex_flags != nullptr)
        for (int32_t j = 0; j < vc->num_cons; ++j) vc->con_convex_flags[j] = -1;
    const double range = vc->opt.bndrange;
    for (int32_t j = 0; j < vc->num_cons; ++j) {
        if (vc->con_types == nullptr || vc->con_types[j] != 2) continue;
        const bool hasLo = vc->con_lobnds[j] > -range, hasUp = vc->con_upbnds[j] < range;
        if (!hasLo && !hasUp) continue;
        if (hasLo && hasUp) return 0;  // a quadratic equality or range is not convex
        // A lower bound asks for a concave function, an upper one for a convex.
        const int answer = testTerms(vc, q, hasLo ? 1 : 0, q->quad_con_start[j], q->quad_con_start[j + 1]);
        if (vc->con_convex_flags != nullptr) vc->con_convex_flags[j] = answer;
        if (answer == 0) {
            *decided = 0;
            return 0;
        }
    }
    return 1;
}

void vrnDetermineConvexity(VR_context *vc)
{
    if (!(vc->is_qp || vc->is_qcqp) || vc->opt.convex != VR_CONVEX_AUTO) return;
    if (vc->opt.algorithm == VR_ALG_PRESOLVE || vc->opt.algorithm == VR_ALG_INITPT) return;
    // The per-constraint answers are read later by the convex relaxation.
    if (vc->is_qcqp) vrn_malloc_int(vc, &vc->con_convex_flags, std::max(vc->num_cons, 1));
    const bool debug = vc->opt.debug == VR_DEBUG_PROBLEM;
    if (debug) vrn_printf(vc, "Starting convexity check...");
    startTimer(vc->timers, kWallConvexity);
    const int convex = convexCheck(vc, 0, &vc->ggmi_state_b);
    stopTimer(vc->timers, kWallConvexity);
    if (debug) vrn_printf(vc, "finished.\n");
    if (convex != 1) return;
    vc->convexity = vc->is_mpec ? 0 : 1;
    vc->ggmi_state_b = 1;
}

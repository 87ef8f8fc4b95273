// Layout and set-up of the active-set LP subproblem (see lp_step.h).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "active/active_work.h"
#include "active/as_workingset.h"
#include "active/lp_extlib.h"
#include "active/lp_step.h"
#include "active/as_debug.h"
#include "core/context.h"
#include "linalg/clp_layer.h"

namespace {

constexpr double kClpBound = 9.99e14;
enum : int32_t { kBndLower = 1, kBndUpper = 2, kBndRange = 3, kBndFixed = 4 };

double lpInfinity(int32_t lpsolver) { return lpsolver == VR_ACT_LPSOLVER_INTERNAL ? DBL_MAX : 1e20; }

// Penalised equality and inequality rows of a penalty mode.
void elasticCounts(const VR_context *vc, int mode, int32_t *q, int32_t *r)
{
    const int32_t tail = vc->pre_num_range_cons + vc->pre_num_compcons;
    *q = mode == 1 ? vc->pre_num_eq_cons : mode == 2 ? vc->pre_num_nonlin_eq : 0;
    *r = mode == 1 ? vc->pre_num_ineq_cons + tail : mode == 2 ? vc->pre_num_nonlin_ineq + tail : 0;
}

}  // namespace

void LPsetColBounds(VR_context *vc, int32_t n, const double *x, double radius, const double *xlo, const double *xup,
                    double *colLo, double *colUp, int32_t lpsolver, int mode, int sqp)
{
    const double inf = lpInfinity(lpsolver);
    const bool clp = lpsolver == VR_ACT_LPSOLVER_INTERNAL;
    const bool misqp = sqp && vc->s.act_i15;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t kind = vc->pre_var_bnd_type[j];
        const bool hasLo = kind == kBndLower || kind == kBndRange || kind == kBndFixed;
        const bool hasUp = kind == kBndUpper || kind == kBndRange || kind == kBndFixed;
        double lo, up;
        bool clamp = clp;
        if (vc->is_lp) {
            lo = hasLo ? xlo[j] : -inf;
            up = hasUp ? xup[j] : inf;
            clamp = false;
        } else if (misqp) {
            const int32_t t = vc->pre_var_work_b ? vc->pre_var_work_b[j] : 0;
            const double R = t == 1 || t == 2 ? static_cast<double>(vc->s.act_l6) : vc->s.act_delta;
            lo = std::max(xlo[j] - x[j], -R);
            up = std::min(R, xup[j] - x[j]);
            clamp = false;
        } else if (sqp) {
            // No trust region on the QP step.
            lo = hasLo ? xlo[j] - x[j] : -inf;
            up = hasUp ? xup[j] - x[j] : inf;
        } else {
            lo = std::max(-radius, xlo[j] - x[j]);
            up = std::min(radius, xup[j] - x[j]);
        }
        if (clamp) {
            if (lo != -inf) lo = std::min(kClpBound, std::max(-kClpBound, lo));
            if (up != inf) up = std::min(kClpBound, std::max(-kClpBound, up));
        }
        colLo[j] = lo;
        colUp[j] = std::max(lo, up);
    }
    int32_t q, r;
    elasticCounts(vc, mode, &q, &r);
    for (int32_t j = n; j < n + 2 * q + r; ++j) {
        colLo[j] = 0.0;
        colUp[j] = inf;
    }
}

void LPsetRowBounds(VR_context *vc, const double *c, double *rowLo, double *rowUp)
{
    const int32_t m = vc->act_i4, nE = vc->pre_num_eq_cons;
    const double inf = lpInfinity(vc->opt.act_lpsolver);
    for (int32_t i = 0; i < m; ++i) rowLo[i] = -c[i];
    if (vc->is_lp) {
        // The columns are the variables: the rows read a_i x >= a_i x_k - c_i.
        const ActiveWork *w = activeWork(vc);
        for (int64_t k = 0; k < vc->s.act_l4; ++k)
            rowLo[w->aRows[k] - 1] += w->aValues[k] * vc->act_state_vec[w->aCols[k] - 1];
    }
    if (vc->opt.act_lpsolver == VR_ACT_LPSOLVER_INTERNAL)
        for (int32_t i = 0; i < m; ++i) rowLo[i] = std::max(rowLo[i], -kClpBound);
    for (int32_t i = 0; i < m; ++i) rowUp[i] = i < nE ? rowLo[i] : inf;
}

void LPsetJacStructure(VR_context *vc, int64_t jacNnz, const int32_t *jacRows, const int32_t *jacCols,
                       const int64_t *jacColCount, int mode, int64_t *colFill, int32_t *rowIndex, int32_t *colIndex,
                       int32_t *colCount, int64_t *colStart)
{
    const int32_t n = vc->pre_num_vars, m = vc->act_i4, nE = vc->pre_num_eq_cons;
    int32_t q, r;
    elasticCounts(vc, mode, &q, &r);
    const int32_t cols = n + 2 * q + r;
    int32_t *first = activeWork(vc)->lpElastic;
    lpElasticColumns(vc, first);
    for (int32_t j = 0; j < n; ++j) colCount[j] = static_cast<int32_t>(jacColCount[j]);
    // An elastic column counts only the entry it gets: in mode 2 the columns
    // counted for linear range rows stay empty.
    for (int32_t j = n; j < cols; ++j) colCount[j] = 0;
    for (int32_t i = 0; i < m && mode != 0; ++i) {
        if (first[i] < 0) continue;
        colCount[first[i]] = 1;
        if (i < nE) colCount[first[i] + q] = 1;
    }
    colStart[0] = 0;
    for (int32_t j = 0; j < cols; ++j) {
        colStart[j + 1] = colStart[j] + colCount[j];
        colFill[j] = 0;
    }
    for (int64_t k = 0; k < jacNnz; ++k) {
        const int32_t j = jacCols[k] - 1;
        const int64_t p = colStart[j] + colFill[j]++;
        rowIndex[p] = jacRows[k] - 1;
        colIndex[p] = j;
    }
    for (int32_t i = 0; i < m && mode != 0; ++i) {
        if (first[i] < 0) continue;
        for (int32_t e : {first[i], i < nE ? first[i] + q : -1}) {
            if (e < 0) continue;
            const int64_t p = colStart[e] + colFill[e]++;
            rowIndex[p] = i;
            colIndex[p] = e;
        }
    }
    vc->s.lp_nnz = colStart[cols];
}

void LPsetJacVals(VR_context *vc, int64_t jacNnz, const double *jacValues, const int32_t *jacCols, int mode,
                  const int64_t *colStart, int64_t *colFill, double *values)
{
    const int32_t n = vc->pre_num_vars, m = vc->act_i4, nE = vc->pre_num_eq_cons;
    int32_t q, r;
    elasticCounts(vc, mode, &q, &r);
    const int32_t *first = activeWork(vc)->lpElastic;
    for (int32_t j = 0; j < n; ++j) colFill[j] = 0;
    for (int64_t k = 0; k < jacNnz; ++k) {
        const int32_t j = jacCols[k] - 1;
        values[colStart[j] + colFill[j]++] = jacValues[k];
    }
    for (int32_t i = 0; i < m && mode != 0; ++i) {
        if (first[i] < 0) continue;
        if (i < nE) {
            values[colStart[first[i]]] = -1.0;
            values[colStart[first[i] + q]] = 1.0;
        } else {
            values[colStart[first[i]]] = 1.0;
        }
    }
}

void LPinitialize(VR_context *vc, int mode)
{
    auto &s = vc->s;
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars;
    s.lp_penalty_mode = mode;
    int32_t q, r;
    elasticCounts(vc, mode, &q, &r);
    s.lp_num_eq_elastic = q;
    s.lp_num_ineq_elastic = r;
    s.act_i5 = n + 2 * q + r;
    s.lp_nnz = s.act_l4 + 2 * q + r;

    s.lp_lin_infeas = s.act_feas1;
    s.lp_steer_count = s.act_i8 = s.act_i11 = s.act_i2 = 0;
    s.lp_radius_solves = 1;
    s.act_d16 = 1.0;
    s.lp_infeas_decrease = 1e20;
    s.lp_steer_case = VRN_STEER_NONE;
    s.lp_steer_phase = 1;
    s.lp_infeasible_stationary = 0;
    s.lp_multi_allowed = s.lp_multi_count = 1;
    s.act_qp_status = 0;
    if (s.act_skip_lp) return;

    LPsetColBounds(vc, n, vc->act_state_vec, s.lp_radius, vc->pre_var_lobnds, vc->pre_var_upbnds, w->lpColLo,
                   w->lpColUp, vc->opt.act_lpsolver, mode, s.act_i1);
    LPsetRowBounds(vc, vc->act_b4, w->lpRowLo, w->lpRowUp);
    std::copy(w->grad, w->grad + n, w->lpCost);
    std::fill(w->lpCost + n, w->lpCost + s.act_i5, vc->merit_penalty);
    std::fill(w->jacColCount, w->jacColCount + n, 0);
    for (int64_t k = 0; k < s.act_l4; ++k) ++w->jacColCount[w->aCols[k] - 1];
    LPsetJacStructure(vc, s.act_l4, w->aRows, w->aCols, w->jacColCount, mode, w->lpFill, w->lpRowIndex, w->lpRowIndex2,
                      w->lpColCount, w->lpColStart);
    LPsetJacVals(vc, s.act_l4, w->aValues, w->aCols, mode, w->lpColStart, w->lpFill, w->lpValues);
    if (vc->eval_fail_state && s.num_lp_subproblems == 0)
        warmStartBasisCrossover(vc, vc->act_state_vec, w->lpColLo, w->lpColUp, s.lp_radius, s.act_i5, w->lpBasis);
    s.lp_radius_search = s.lp_parametric ? 1 : 0;
}

int LPnoLinPenaltyInit(VR_context *vc)
{
    auto &s = vc->s;
    ActiveWork *w = activeWork(vc);
    s.lp_penalty_mode = 2;
    slqpDebugPrintf(vc, "Switch to no longer penalize linear constraints!\n");
    int32_t q, r;
    elasticCounts(vc, 2, &q, &r);
    s.lp_num_eq_elastic = q;
    s.lp_num_ineq_elastic = r;
    s.act_i5 = vc->pre_num_vars + 2 * q + r;
    s.lp_nnz = s.act_l4 + 2 * q + r;
    std::fill(w->jacColCount, w->jacColCount + vc->pre_num_vars, 0);
    for (int64_t k = 0; k < s.act_l4; ++k) ++w->jacColCount[w->aCols[k] - 1];
    LPsetJacStructure(vc, s.act_l4, w->aRows, w->aCols, w->jacColCount, 2, w->lpFill, w->lpRowIndex, w->lpRowIndex2,
                      w->lpColCount, w->lpColStart);
    if (s.lp_reload) return 0;
    if (vc->opt.act_lpsolver != VR_ACT_LPSOLVER_INTERNAL) return lpOutsideDeleteLinearElastic(vc);
    // The Clp model has the columns of the old layout: make a new one.
    s.lp_reload = 1;
    vrnclp::Clp_deleteModel(vc->clp_model);
    vc->clp_model = vrnclp::Clp_newModel();
    if (vc->clp_model) return 0;
    slqpDebugPrintf(vc, "\nCould not create CLP model.\n");
    s.return_code = VR_RC_LP_SOLVER_ERR;
    s.eval_state = VRN_STATE_DONE;
    return -1;
}

void LPskipCheck(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    std::copy(vc->act_state_vec, vc->act_state_vec + vc->pre_num_vars, w->xPrev);
    vc->s.act_skip_lp = vc->eval_fail_state && vc->opt.bar_maxcrossit <= 1 ? 1 : 0;
}

void LPparms(VR_context *vc, int32_t m, int32_t cols, int32_t *basis, double *solution, double *rowDuals)
{
    (void)solution;  // written by every solve before it is read
    std::fill(basis, basis + cols + m, 0);
    std::fill(rowDuals, rowDuals + m + 1, 0.0);
    auto &s = vc->s;
    s.lp_radius_max_solves = 5;
    s.act_lp_radius_floor = 1e-6;
    s.lp_radius_dir = -1;
}

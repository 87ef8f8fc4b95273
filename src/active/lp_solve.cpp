// One solve of the active-set LP subproblem (see lp_solve.h).
#include "active/lp_solve.h"

#include <algorithm>

#include "active/active_work.h"
#include "active/as_qpsub.h"
#include "active/lp_clp.h"
#include "active/lp_cplex.h"
#include "active/lp_dump.h"
#include "active/lp_step.h"
#include "active/as_debug.h"
#include "active/lp_xpress.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/debug_profile.h"
#include "core/output.h"

namespace {

// The Clp back end has the short form of the contract.
void clpContract(VR_context *vc, int32_t cols, int32_t rows, int32_t neq, int32_t *status, double *objective, double *x,
                 double *rowDuals, double *colDuals, int mode, double *rowLo, double *cost, const int64_t *colStart,
                 const int32_t *, int32_t *rowIndex, double *values, double *colLo, double *colUp, double *rowUp,
                 int64_t nnz, int32_t *basis, int32_t *iterations, const int32_t *, int32_t, double *)
{
    clpdriver(vc, cols, rows, neq, status, objective, x, rowDuals, colDuals, mode, rowLo, cost, colStart, rowIndex,
              values, colLo, colUp, rowUp, nnz, basis, iterations);
}

const VrnLpBackEnd kBackEnds[] = {
    {VR_ACT_LPSOLVER_INTERNAL, "internal", clpContract},
    {VR_ACT_LPSOLVER_CPLEX, "cplex", cplexdriver},
    {VR_ACT_LPSOLVER_XPRESS, "xpress", xpressdriver},
};

// The warm-start arrays hold the basis between solves; only the entries
// that exist are exchanged.
void basisFromStatus(VR_context *vc, int32_t cols, int32_t m, int32_t *basis)
{
    const int32_t nv = vc->var_status ? std::min(cols, vc->num_vars) : 0;
    const int32_t nr = vc->con_status ? std::min(m, vc->num_cons) : 0;
    for (int32_t j = 0; j < nv; ++j) basis[j] = vc->var_status[j];
    for (int32_t i = 0; i < nr; ++i) basis[cols + i] = vc->con_status[i];
}

void statusFromBasis(VR_context *vc, int32_t cols, int32_t m, const int32_t *basis)
{
    const int32_t nv = vc->var_status ? std::min(cols, vc->num_vars) : 0;
    const int32_t nr = vc->con_status ? std::min(m, vc->num_cons) : 0;
    for (int32_t j = 0; j < nv; ++j) vc->var_status[j] = basis[j];
    for (int32_t i = 0; i < nr; ++i) vc->con_status[i] = basis[cols + i];
}

}  // namespace

const VrnLpBackEnd *lpBackEnd(int32_t lpsolver)
{
    for (const VrnLpBackEnd &b : kBackEnds)
        if (b.lpsolver == lpsolver) return &b;
    return nullptr;
}

int lpUpdateMode(const VR_context *vc)
{
    auto &aw = asWork(vc);
    if (aw.iter.lpReload) return VRN_LP_LOAD;
    if (aw.lp.sqpFallback) return VRN_LP_COST_MATRIX;
    const bool search = aw.merit.lpRadiusSolves > 1;
    const int32_t c = aw.lp.steerCount;
    if (c > 1) return search ? VRN_LP_COST_BOUNDS : VRN_LP_COST;
    // The first LP of a pass after a rejected step: only the radius and the
    // penalty changed.
    if (c == 1 && ((aw.iter.stepAccepted == 0 && aw.lp.multiCount < 2) || search)) return VRN_LP_COST_BOUNDS;
    if (search) return VRN_LP_COST_BOUNDS;
    return aw.lp.multiCount < 2 ? VRN_LP_COST_MATRIX : VRN_LP_COST;
}

int LPsolve(VR_context *vc)
{
    DebugProfileTimer timer(vc, AS_PROF_LP);
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars, m = vc->act_num_rows, cols = w->shape.lpStepCols;
    int mode = lpUpdateMode(vc);

    const bool exchange = vc->num_added_cons == 0 && w->shape.lpPenaltyMode == 0 && w->merit.sqpPass == 0;
    if (exchange) basisFromStatus(vc, cols, m, w->lpBasis);

    if (w->lp.steerPhase == 2) {
        // Feasibility LP: only the elastic columns cost.
        std::fill(w->lpCost, w->lpCost + n, 0.0);
        std::fill(w->lpCost + n, w->lpCost + cols, 1.0);
    } else {
        if (w->lp.multiCount <= 1) std::copy(w->grad, w->grad + n, w->lpCost);
        std::fill(w->lpCost + n, w->lpCost + cols, vc->merit_penalty);
    }

    // An SQP pass solves the QP subproblem instead; the LP follows only when
    // the QP gives no step.
    if (w->merit.sqpPass != 0 && slqpSolveQPPass(vc, &mode) != 0) return 0;

    if (vc->is_unconstrained) return 0;
    for (;;) {
        int32_t iterations = 0;
        if (vc->opt.act_lpdumpmps == VR_ACT_LPDUMPMPS_YES) dumpMPS(vc);
        if (const VrnLpBackEnd *b = lpBackEnd(vc->opt.act_lpsolver)) {
            if (!b->driver) {
                if (vc->opt.outlev > 0)
                    vrn_printf(vc, "ERROR: The LP solver \"%s\" (act_lpsolver) is not available.\n", b->keyword);
                vrn_unwind(vc, VR_RC_LP_SOLVER_ERR);
            }
            // Every back end meets the same values: none is handed one that
            // no LP library takes.
            if (lpValuesRefused(cols, w->shape.lpStepRows, w->shape.lpEntries, w->lpCost, w->lpColLo, w->lpColUp,
                                w->lpRowLo, w->lpRowUp, w->lpValues)) {
                w->iter.lpReload = 1;
                lpReportRefusedValues(vc);
                vc->s.return_code = VR_RC_EVAL_ERR;
                return 1;
            }
            b->driver(vc, cols, w->shape.lpStepRows, vc->pre_num_eq_cons, &w->lp.status, &w->lp.objval, w->lpSolution,
                      w->lpRowDuals, w->lpColDuals, mode, w->lpRowLo, w->lpCost, w->lpColStart, w->lpColCount,
                      w->lpRowIndex, w->lpValues, w->lpColLo, w->lpColUp, w->lpRowUp, w->shape.lpEntries, w->lpBasis,
                      &iterations, w->lpRowIndex2, n, w->cLin);
        }
        // For an LP problem the columns are the variables: the step is x_LP - x_k.
        if (vc->is_lp)
            for (int32_t j = 0; j < n; ++j) w->lpSolution[j] -= vc->act_state_vec[j];
        if (exchange) statusFromBasis(vc, cols, m, w->lpBasis);

        w->lp.passIters += iterations;
        w->lp.passSolves += 1;
        w->stats.lpSolves += 1;
        w->stats.lpIters += iterations;
        vc->lp_basis_stored = 1;
        if (w->lp.steerCount > 1) {
            w->stats.extraLpPenalty += 1;
            w->stats.extraLpItersPenalty += iterations;
        }
        if (w->merit.lpRadiusSolves > 1) {
            w->stats.extraLpCauchy += 1;
            w->stats.extraLpItersCauchy += iterations;
        }

        // Without penalised linear rows the LP can be infeasible inside the
        // box: widen it and solve again.
        if (w->shape.lpPenaltyMode == 2 && w->lp.status == 4 && vc->pre_num_lin_eq + vc->pre_num_lin_ineq >= 1 &&
            w->iter.lpRadius < 1e12) {
            w->iter.lpRadius = std::max(1.0, 1000.0 * w->iter.lpRadius);
            LPsetColBounds(vc, n, vc->act_state_vec, w->iter.lpRadius, vc->pre_var_lobnds, vc->pre_var_upbnds,
                           w->lpColLo, w->lpColUp, vc->opt.act_lpsolver, 2, w->merit.sqpPass);
            w->lp.steerPhase = 1;
            mode = VRN_LP_COST_BOUNDS;
            continue;
        }
        return 0;
    }
}

// The iteration state an active-set solve begins with (see as_initialize.h).
#include "active/as_initialize.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "active/active_work.h"
#include "active/as_debug.h"
#include "active/as_debug_tables.h"
#include "active/as_eval.h"
#include "active/as_main.h"
#include "active/as_misqp.h"
#include "active/as_merit.h"
#include "active/as_rows.h"
#include "active/as_terminate.h"
#include "active/lp_step.h"
#include "core/context.h"
#include "core/debug_profile.h"
#include "core/output.h"
#include "core/params.h"
#include "core/solve_header.h"
#include "eval/measures.h"
#include "active/as_crossover.h"

void slqpInitialValues(VR_context *vc)
{
    const int32_t n = vc->pre_num_vars;
    const bool crossover = vc->eval_fail_state != 0;
    auto &aw = asWork(vc);
    aw.iter.penaltyMax = 1e20;
    aw.ws.violTol = 1e-8;
    aw.iter.cauchyFactor = 0.1;
    aw.iter.lpDecreaseFrac = 0.1;
    aw.iter.penaltyDecreasesAllowed = 3;
    aw.iter.socMode = 1;
    // A stored LP basis is reused only by the warm start of the internal LP
    // back end; otherwise the LP is loaded in full.
    if (vc->warm_start_mode != 2 || vc->opt.act_lpsolver == VR_ACT_LPSOLVER_CPLEX || vc->lp_basis_stored == 0) {
        vc->lp_basis_stored = 0;
        vc->warm_start_mode = 1;
        aw.iter.lpReload = 1;
    }
    aw.iter.infeasibleStationary = 0;
    aw.iter.penaltyIncrease = aw.iter.penaltyDecreaseRun = aw.iter.penaltyDecreases = 0;
    double xx = 0.0;
    for (int32_t j = 0; j < n; ++j) xx += vc->pre_x[j] * vc->pre_x[j];
    aw.iter.xStartNorm = std::sqrt(xx);
    if (!crossover) {
        vc->solve_d1 = 0.0;
        vc->feas_error = vc->opt_error = DBL_MAX;
    }
    aw.iter.correctionNorm = 0.0;
    const int32_t par = vc->opt.act_parametric;
    aw.iter.lpParametric = par == VR_ACT_PARAMETRIC_YES || (par == VR_ACT_PARAMETRIC_MAYBE && vc->is_bound_constrained);
    aw.iter.sqpEnabled = vc->algorithm_used == VR_ALG_ACT_SQP && !vc->is_lp && !vc->sub_qp ? 1 : 0;
    aw.iter.stepAccepted = 1;
    aw.shape.jacEntriesUsed = aw.shape.jacEntries;
    aw.sys.augRegularizations = aw.sys.augReform = 0;
    aw.iter.stepScale = 1.0;

    // Radii.
    aw.iter.delta = vc->is_lp ? 1e100 : std::sqrt(static_cast<double>(n)) * vc->opt.delta;
    aw.iter.lpRadiusRatio = 0.8;
    aw.iter.radiusFactor = 1.0;
    aw.iter.skipLp = 0;
    aw.iter.addThreshold = 0.9;
    aw.iter.misqpRadius = static_cast<int64_t>(std::fmin(std::floor(aw.iter.delta), 9.2e18));
    aw.iter.misqpRestartMark = aw.iter.misqpReopt = aw.iter.misqpRescaleMark = aw.iter.misqpRescales =
        aw.iter.misqpRelaxMark = aw.iter.misqpRestarts = aw.iter.misqpForcedStep = 0;
    aw.iter.misqpStepLen = 0.0;
    aw.iter.misqpRestartObj = 0.0;
    if (!vc->is_unconstrained && n > 0) aw.iter.lpRadius = 0.8 * aw.iter.delta / std::sqrt(static_cast<double>(n));
}

namespace {

bool finite(double v) { return std::isfinite(v); }

// The start point's objective and rows; false (return_code -502) when a
// value is undefined there.
bool startRows(VR_context *vc, ActiveWork *w)
{
    auto &s = vc->s;
    const int32_t n = vc->pre_num_vars, nc = vc->pre_num_cons;
    std::copy_n(vc->pre_x, n, vc->act_state_vec);
    // The start's values are taken afresh at the solver point: those the
    // solve's start left need not match it once the presolve has repaired
    // or fixed eliminated variables, and an LP's first step would be built
    // on them. In crossover the interior point's own values stand.
    if (vc->eval_fail_state == 0) {
        double f = 0.0;
        slqpPermuteC(vc, nc, vc->pre_num_eq_cons, vc->pre_con_bnd_type, w->conRow, w->rowCon);
        if (slqpComputeFC(vc, vc->act_state_vec, &f, vc->act_b4) != 0) return false;
        vc->s.eval_state = VRN_STATE_SOLVING;
    }
    std::copy_n(vc->pre_con_values, nc, vc->pre_c_save);
    std::copy_n(vc->pre_lambda, n + nc, vc->pre_lambda_save);
    auto &aw = asWork(vc);
    aw.merit.objPublished = aw.merit.obj = vc->pre_obj_value;
    s.eval_error = 1;
    if (!finite(aw.merit.obj)) {
        s.eval_error = 0;
        vrn_printf(vc, "ERROR: Objective function undefined at the initial point.\n");
        vrn_printf(vc, "       Please choose an initial point where the objective is defined.\n");
    }
    slqpPermuteC(vc, nc, vc->pre_num_eq_cons, vc->pre_con_bnd_type, w->conRow, w->rowCon);
    const int32_t bad = slqpFormC(vc, nc, vc->pre_num_eq_cons, vc->pre_con_values, vc->pre_con_lobnds,
                                  vc->pre_con_upbnds, vc->pre_con_bnd_type, vc->act_b4, vc->act_state_vec);
    if (bad >= 0) {
        s.eval_error = 0;
        // Names belong to the user's constraints, which are the solver's
        // only when the presolve removed none.
        const bool named = vc->con_names != nullptr && nc == vc->num_cons && vc->con_names[bad] != nullptr;
        if (named)
            vrn_printf(vc, "\nERROR: Constraint %s is undefined at the initial point.\n", vc->con_names[bad]);
        else
            vrn_printf(vc, "\nERROR: Constraint c[%d] is undefined at the initial point.\n", bad);
        vrn_printf(vc, "       Please choose an initial point where all functions are defined.\n");
    }
    if (s.eval_error != 0) return true;
    s.return_code = VR_RC_EVAL_ERR;
    return false;
}

// Gradient and row Jacobian at the start point (evaluated afresh when
// `fresh`: the start was moved after the solve's first evaluation); false
// with the code of the failed set-up in return_code.
bool startDerivatives(VR_context *vc, ActiveWork *w, bool fresh)
{
    auto &s = vc->s;
    const int32_t n = vc->pre_num_vars;
    slqpGetAptrs(vc, n, vc->pre_jac_nnz, vc->pre_jac_index_vars, vc->pre_jac_index_cons, vc->pre_con_bnd_type,
                 w->conRow, w->aFill, w->colStartA, w->rowCount);
    double gnorm = 0.0;
    if (fresh) {
        if (slqpComputeGA(vc, vc->act_state_vec, w->grad, &gnorm, w->aValues) != 0) {
            if (s.return_code >= 0) s.return_code = VR_RC_EVAL_ERR;
            return false;
        }
    } else {
        const int rc =
            slqpFormGA(vc, n, vc->pre_jac_nnz, vc->pre_jac_values, vc->pre_jac_index_vars, vc->pre_jac_index_cons,
                       w->aValues, w->aRows, w->aCols, w->grad, vc->pre_con_bnd_type, w->colStartA, w->aFill, w->conRow,
                       &gnorm, vc->opt.outlev, vc->pre_objgrad, vc->act_state_vec);
        s.return_code = rc;
        if (rc < 0) return false;
    }
    auto &aw = asWork(vc);
    aw.loop.gradInf = aw.loop.gradInf0 = gnorm;
    slqpSaveQNPoint(vc, vc->act_state_vec);
    if (!vc->is_unconstrained) {
        std::fill_n(w->jacColCount, n, 0);
        for (int64_t k = 0; k < aw.shape.jacEntries; ++k) ++w->jacColCount[w->aCols[k] - 1];
        LPsetJacStructure(vc, aw.shape.jacEntries, w->aRows, w->aCols, w->jacColCount, aw.shape.lpPenaltyMode,
                          w->lpFill, w->lpRowIndex, w->lpRowIndex2, w->lpColCount, w->lpColStart);
    }
    return true;
}

// The start of a crossover: the working set and LP radius of the
// interior-point solution.
void crossoverStart(VR_context *vc)
{
    auto &s = vc->s;
    const int32_t n = vc->pre_num_vars;
    storeBestSolution(vc, vc->app_x, vc->lambda, vc->con_values, vc->objgrad, vc->jac_values, vc->feas_error,
                      vc->opt_error, vc->obj_value);
    crossoverActiveSet(vc);
    const double r = crossoverDeltaLP(vc);
    auto &aw = asWork(vc);
    if ((vc->is_subproblem && vc->crossover_rc <= VR_RC_INFEASIBLE) || vc->sub_reuse_setup) {
        aw.iter.skipLp = 0;
        aw.iter.lpRadius = std::max(r, 1e-5);
    } else {
        aw.iter.lpRadius = r;
        if (vc->act_lp_stats[0] <= n) {
            aw.iter.skipLp = 1;
        } else {
            aw.iter.skipLp = 0;
            if (vc->opt.bar_maxcrossit <= 1) {
                s.eval_state = VRN_STATE_DONE;
                aw.loop.crossoverGaveUp = 1;
                if (vc->opt.outlev > 1) vrn_printf(vc, "Crossover mode unable to improve solution\n");
            }
        }
    }
    aw.iter.delta = std::sqrt(static_cast<double>(n)) * aw.iter.lpRadius / 0.8;
}

// A failed set-up: the solve ends and the debug files close.
int initFailed(VR_context *vc)
{
    vc->s.eval_state = VRN_STATE_DONE;
    closeSlqpDebugFiles(vc);
    return 0;
}

}  // namespace

int slqpInitialize(VR_context *vc)
{
    DebugProfileTimer setupTimer(vc, VRN_WT_ALG_INIT);
    auto &s = vc->s;
    const int32_t n = vc->pre_num_vars, nc = vc->pre_num_cons;
    const bool crossover = vc->eval_fail_state != 0;
    s.eval_state = VRN_STATE_SOLVING;
    s.solve_stage = 1;
    vc->num_restarts = 0;
    if (openSlqpDebugFiles(vc) == 0) return initFailed(vc);
    asWork(vc).shape.misqp = vc->is_mip && vc->algorithm_used == VR_ALG_ACT_SQP ? 1 : 0;
    const bool misqp = asWork(vc).shape.misqp != 0;
    // The incumbent belongs to this solve; none is known before its start.
    if (misqp) {
        vc->have_incumbent = 0;
        asWork(vc).iter.misqpBestObj = vc->obj_goal == VR_OBJGOAL_MAXIMIZE ? -DBL_MAX : DBL_MAX;
    }
    // A sub-instance that reuses its parent's set-up keeps the shapes,
    // models and arrays of the previous solve.
    const bool reuse = vc->warm_start_mode == 2 && vc->opt.mip_method == VRN_MIP_METHOD_SERIAL_BB &&
                       activeWork(vc) != nullptr && activeWork(vc)->held;
    if (!reuse) {
        slqpSetShapes(vc);
        if (!vc->is_unconstrained && slqpCreateLpModels(vc) != 0) return initFailed(vc);
        vrnMallocForActive(vc, n, nc);
    }
    ActiveWork *w = activeWork(vc);
    slqpInitialValues(vc);
    asWork(vc).loop.finalGradAllowed = asWork(vc).loop.finalLpAllowed = 1;
    asWork(vc).loop.objHistCount = 0;
    asWork(vc).loop.objMaxAbs = -DBL_MAX;
    w->qnPairReady = w->qnStarted = 0;
    if (!vc->is_unconstrained)
        LPparms(vc, vc->act_num_rows, static_cast<int32_t>(w->lpCols), w->lpBasis, w->lpSolution, w->lpRowDuals);

    slqpKeepUserValues(vc);
    // The mixed-integer mode starts from the start point rounded and moved
    // into the bounds, evaluated there.
    const bool moved =
        misqp && !crossover &&
        misqpCheckVars(vc, 1, n, vc->pre_var_work_b, vc->pre_var_lobnds, vc->pre_var_upbnds, vc->pre_x) != 0;
    if (!startRows(vc, w) || !startDerivatives(vc, w, moved)) return initFailed(vc);
    if (moved) slqpKeepUserValues(vc);
    asWork(vc).merit.feas1 = slqpGetFeasErr1(vc, vc->act_b4);
    vc->feas_error = getFeasErrApp(vc, vc->app_x, vc->con_values, nullptr, nullptr, nullptr);
    if (!vc->feas_scale_set && !crossover) {
        vc->feas_error_scale = std::max(1.0, vc->feas_error);
        vc->feas_scale_set = 1;
    }
    s.obj_term_active = isFeasible(vc, vc->num_vars, vc->num_cons, vc->app_x, vc->app_xLoBnds, vc->app_xUpBnds,
                                   vc->feas_error, slqpFeasTol(vc), vc->con_values, vc->con_lobnds, vc->con_upbnds);
    if (misqp) misqpStartRecord(vc);
    asWork(vc).merit.lambdaMax = 0.0;
    if (vc->opt.outlev > 1 && !crossover && !misqp)
        printIterHead(vc, vc->opt.outlev, 0, asWork(vc).merit.obj, vc->feas_error);
    if (vc->opt.outlev > 1)
        printDebugHeadAS(vc, vc->as_debug_files, vc->num_iters, vc->pre_obj_value, asWork(vc).merit.feas1,
                         vc->merit_penalty);

    if (crossover) {
        crossoverStart(vc);
        return 1;
    }
    checkLambdaSign(vc, nc, vc->pre_con_bnd_type, vc->pre_con_lobnds, vc->pre_con_upbnds, vc->pre_c_save, n,
                    vc->pre_var_bnd_type, vc->pre_var_lobnds, vc->pre_var_upbnds, vc->act_state_vec, vc->pre_lambda);
    slqpTestStop(vc, 1);
    if (vc->obj_target_reached) {
        if (!vc->is_lp) {
            vrn_printf(vc, "\nWARNING: The initial point is a stationary point and only the first order\n");
            vrn_printf(vc, "         optimality conditions have been verified.\n");
        }
        asWork(vc).loop.keptMultipliers = 1;
        s.eval_state = VRN_STATE_DONE;
        closeSlqpDebugFiles(vc);
    }
    return 1;
}

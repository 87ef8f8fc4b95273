/*
 * Runs one continuous solve, from choosing the working options to handing the final point and
 * multipliers to the caller. vrnSolveInternals drives the steps in a fixed order: startSolve
 * resets the run and calls vrnInitialize, the start point is then prepared, evaluated and
 * measured, and vrnSolveProblem runs only if no earlier end applies. The steps communicate through
 * the context. x0_evaluated says how much must still be evaluated at app_x, so code here that
 * moves app_x resets it to 0. feas_error and obj_term_active describe the feasibility of the
 * point, while return_code and eval_state carry the outcome.
 */
#include "solve/solve_init.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "model/model.h"
#include "active/active_work.h"
#include "core/alloc.h"
#include "solve/capabilities.h"
#include "core/context.h"
#include "core/instance.h"
#include "core/newpoint.h"
#include "core/options_checks.h"
#include "core/options_listing.h"
#include "core/output.h"
#include "core/solve_header.h"
#include "core/time_limit.h"
#include "core/util_work.h"
#include "presolve/presolve_transform.h"
#include "solve/autoopt.h"
#include "solve/ncvx_relax.h"
#include "eval/eval.h"
#include "eval/fdnoise.h"
#include "eval/measures.h"
#include "solve/solve_entry.h"
#include "solve/solve_loop.h"
#include "solve/startpoint.h"

namespace {

// Upper limit on the trials in tryPerturbedStarts. Each trial is a full evaluation at a new point,
// so a larger value can cost much time on expensive callbacks.
constexpr int kPerturbedTrials = 10;
// The penalty setting that a mixed-integer subproblem gets from its parent
// (no option value names it).
constexpr int32_t kPenaltyconsMipSubproblem = 4;

// Tests the working algorithm, not the user's option, so the answer is settled only once
// vrnInitialize has copied the automatic choices back. For a value outside the four named here and
// in interior, both tests are false.
bool activeSet(const VR_context *vc)
{
    return vc->algorithm_used == VR_ALG_ACT_CG || vc->algorithm_used == VR_ALG_ACT_SQP;
}
bool interior(const VR_context *vc)
{
    return vc->algorithm_used == VR_ALG_BAR_DIRECT || vc->algorithm_used == VR_ALG_BAR_CG;
}
// Variable bounds count as inequalities here, so a problem with bounds and no constraints still
// returns true.
bool hasInequalities(const VR_context *vc) { return vc->pre_num_var_bnds + vc->pre_num_ineq_cons > 0; }

// Copies n entries of src into dst unless dst is src or null.
void copyOut(double *dst, const double *src, int64_t n)
{
    // memmove keeps the copy right when the two arrays partly overlap. A count of zero or less
    // copies nothing, and the 64-bit count lets callers pass a sum such as variables plus
    // constraints.
    if (dst != nullptr && dst != src && n > 0) std::memmove(dst, src, sizeof(double) * static_cast<size_t>(n));
}

// Reports how many variables a start-point shift moved. `further` selects the wording for a start
// that already satisfied the original bounds and was moved deeper inside, and `presolved` names
// the tightened bounds as the target. A count of zero prints nothing, and neither does a re-solve.
void countLine(VR_context *vc, int count, bool presolved, bool further)
{
    if (count <= 0 || vc->is_resolve) return;
    const char *what = further ? (presolved ? "further inside presolved bounds" : "further inside bounds")
                               : (presolved ? "to satisfy presolved bounds" : "to satisfy bounds");
    if (count == 1)
        vrn_printf(vc, "Vorano shifted start point %s (1 variable).\n", what);
    else
        vrn_printf(vc, "Vorano shifted start point %s (%d variables).\n", what, count);
}

// Tests the original bounds without a tolerance. A value exactly on a bound is inside.
bool pointInside(const VR_context *vc)
{
    for (int32_t i = 0; i < vc->num_vars; ++i)
        if (vc->app_x[i] < vc->app_xLoBnds[i] || vc->app_x[i] > vc->app_xUpBnds[i]) return false;
    return true;
}

// Honour-bounds resolution of the combination rules.
void resolveHonorBounds(VR_context *vc, bool warmStrategy)
{
    const int32_t n = vc->num_vars;
    // Clears the solve-wide setting and both per-variable arrays, so choices made for single
    // variables are lost as well. Afterwards no entry is -1, and the fill-in step further down
    // finds nothing to do.
    auto clearAll = [&] {
        vc->honorbnds_used = VR_HONORBNDS_NO;
        for (int32_t i = 0; i < n && vc->var_honorbnds != nullptr; ++i) vc->var_honorbnds[i] = 0;
        for (int32_t i = 0; i < vc->pre_num_vars && vc->pre_var_honorbnds != nullptr; ++i)
            vc->pre_var_honorbnds[i] = 0;
    };
    // The warm-start strategy drops bound honouring only if the user left the option automatic and
    // the rules have not settled on ALWAYS.
    if (warmStrategy && vc->opt.honorbnds == VR_HONORBNDS_AUTO && vc->honorbnds_used != VR_HONORBNDS_ALWAYS)
        vc->honorbnds_used = VR_HONORBNDS_NO;
    // Applies only to a mixed-integer subproblem whose algorithm was not forced and whose penalty
    // setting came from the parent. The test needs the working algorithm and penalty value, so
    // both must be resolved before this function runs.
    if (vc->is_subproblem == 1 && vc->sub_alg_forced == 0 && interior(vc) &&
        vc->bar_penaltycons_used == kPenaltyconsMipSubproblem && vc->honorbnds_used != VR_HONORBNDS_NO) {
        clearAll();
        if (!vc->is_resolve)
            vrn_printf(vc, "Vorano changing honorbnds to %d (because bar_penaltycons=%d in MIP subproblem).\n", 0,
                       vc->bar_penaltycons_used);
    }
    // With no bounded or fixed variables left there is nothing to honour. An active constraint
    // penalty keeps the setting as it is.
    if (vc->honorbnds_used != VR_HONORBNDS_NO && vc->pre_num_fixed_vars + vc->pre_num_var_bnds == 0 &&
        vc->bar_penaltycons_used == VR_BAR_PENCONS_NONE)
        clearAll();
    // What is still automatic depends on the start: a feasible one gives 0, an infeasible one
    // gives 2, which variableMustHonorBnds applies to the start point only.
    if (vc->honorbnds_used == VR_HONORBNDS_AUTO) vc->honorbnds_used = vc->s.obj_term_active ? 0 : 2;
    // An entry of -1 means no choice for that variable, and it takes the solve-wide value. This
    // must follow the resolution above, or the automatic marker itself would be copied in.
    if (vc->var_honorbnds != nullptr) {
        for (int32_t i = 0; i < n; ++i)
            if (vc->var_honorbnds[i] == -1) vc->var_honorbnds[i] = vc->honorbnds_used;
        if (vc->pre_var_honorbnds != nullptr) {
            // The presolved array has no slots for removed variables, so k advances only on kept
            // ones. With three variables and the middle one removed, entries 0 and 2 go to slots 0
            // and 1.
            int32_t k = 0;
            for (int32_t i = 0; i < n; ++i) {
                if (vc->var_removed != nullptr && vc->var_removed[i]) continue;
                if (k < vc->pre_num_vars) vc->pre_var_honorbnds[k++] = vc->var_honorbnds[i];
            }
        }
    }
    // Both members of a complementarity pair must honour their bounds whatever the options say.
    // This comes after the copy above, which would otherwise overwrite the forced 1.
    if (vc->pre_num_compcons > 0 && vc->pre_var_honorbnds != nullptr)
        for (int32_t p = 0; p < vc->pre_num_compcons; ++p) {
            vc->pre_var_honorbnds[vc->pre_ccon_index1[p]] = 1;
            vc->pre_var_honorbnds[vc->pre_ccon_index2[p]] = 1;
        }
    // Same compression for the constraints, done only when constraint settings were given. The
    // test on k keeps the write inside the presolved array.
    if (vc->con_honorbnds_given && vc->con_honorbnds != nullptr && vc->pre_con_honorbnds != nullptr) {
        int32_t k = 0;
        for (int32_t c = 0; c < vc->num_cons; ++c) {
            if (vc->con_removed != nullptr && vc->con_removed[c]) continue;
            if (k < vc->pre_num_cons) vc->pre_con_honorbnds[k++] = vc->con_honorbnds[c];
        }
    }
}

void recordStart(VR_context *vc)
{
    // Stores the current point with its values, which is what pushInside falls back on when it
    // rejects a shifted point. The values in the context must belong to app_x at the time of the
    // call.
    storeBestSolution(vc, vc->app_x, vc->lambda, vc->con_values, vc->objgrad, vc->jac_values, vc->feas_error,
                      vc->opt_error, vc->obj_value);
    // Feasibility is judged against the original bounds with the tolerance in stop_d1.
    // resolveHonorBounds, startInside and the limit exits read this flag.
    vc->s.obj_term_active = isFeasible(vc, vc->num_vars, vc->num_cons, vc->app_x, vc->app_xLoBnds, vc->app_xUpBnds,
                                       vc->feas_error, vc->stop_d1, vc->con_values, vc->con_lobnds, vc->con_upbnds);
}

// The solution of the convex relaxation replaces the start point when the
// working ncvx_qcqp_init asks for it (never inside a relaxation).
void relaxationStart(VR_context *vc)
{
    // A working setting of zero or less turns the strategy off.
    if (vc->sub_cvx_relax || vc->auto_setting_a <= 0) return;
    if (ncvxqp_solveRelaxation(vc, vc->app_x) == 0) return;
    // The point is new, so values held for the old one are void. Only functions are evaluated
    // below, and the flag stays 0 so that evaluateStartPoint does the full evaluation later.
    vc->x0_evaluated = 0;
    // For a least-squares problem the callback fills the residuals instead of the constraint
    // values.
    vc->x0_eval_rc =
        callbackForFC(vc, 1, vc->app_x, nullptr, &vc->obj_value, vc->is_lsq ? vc->rsd_values : vc->con_values, nullptr,
                      nullptr, nullptr, nullptr, vc->user_params);
    // Needs the constraint values of the new point, so it follows the callback and precedes
    // recordStart, which stores the error.
    vc->feas_error = getFeasErrApp(vc, vc->app_x, vc->con_values, nullptr, nullptr, nullptr);
    recordStart(vc);
    if (vc->opt.outlev > 0) vrn_printf(vc, "Vorano set start point with the strategy specified by ncvx_qcqp_init.\n");
}

// One pass of the interior-point push inside the bounds; returns the count.
int pushInside(VR_context *vc, double &e0, bool &accepted)
{
    // Moves app_x in place, towards the inside of the tightened bounds.
    const int s = startInsideBounds(vc, 1, vc->num_vars, vc->app_x, vc->app_xLoTight, vc->app_xUpTight);
    if (s > 0) vc->x0_evaluated = 0;
    // The shifted point is put to a trial only when honouring bounds was left automatic, was not
    // resolved to ALWAYS and there are no complementarity constraints. In the other cases the
    // shift stands without a check and the point stays marked as not evaluated.
    if (s > 0 && vc->num_compcons == 0 && vc->opt.honorbnds == VR_HONORBNDS_AUTO &&
        vc->honorbnds_used != VR_HONORBNDS_ALWAYS) {
        const int rc = callbackForFC(vc, 1, vc->app_x, nullptr, &vc->obj_value,
                                     vc->is_lsq ? vc->rsd_values : vc->con_values, nullptr, nullptr, nullptr, nullptr,
                                     vc->user_params);
        // The first shift may worsen feasibility slightly, by less than 0.001 times the larger of
        // 1 and the old error. With e0 = 50 the margin is 0.05, so 50.04 is accepted and 50.06 is
        // not; with e0 = 0.2 the margin is 0.001. Once a shift has been accepted, the next one
        // must lower the error strictly.
        const double e = getFeasErrApp(vc, vc->app_x, vc->con_values, nullptr, nullptr, nullptr);
        // A point whose functions could not be evaluated is never taken:
        // its values are not the functions'.
        const bool ok = rc == 0 && (accepted ? e - e0 < 0.0 : e - e0 < 0.001 * std::max(1.0, e0));
        if (ok) {
            // Both values are references owned by startInside, so a second pass is judged against
            // the result of this one.
            accepted = true;
            e0 = e;
            vc->feas_error = e;
            // Functions are now known at app_x but derivatives are not, and evaluateStartPoint
            // treats 1 accordingly.
            vc->x0_evaluated = 1;
        } else {
            // The trial has overwritten the objective and constraint values, so the stored point
            // comes back together with its values. It is marked for a fresh evaluation.
            vc->x0_evaluated = 0;
            restoreBestSolution(vc, &vc->feas_error, &vc->opt_error, &vc->obj_value, vc->app_x, vc->lambda,
                                vc->con_values, vc->objgrad, vc->jac_values);
        }
        // Runs after acceptance and rejection alike, so the stored point and the feasibility flag
        // match app_x before another pass.
        recordStart(vc);
    }
    return s;
}

// Places the start point with respect to the bounds. Active-set algorithms get a plain projection,
// which may leave a variable on its bound; the others are shifted by pushInside when the
// honour-bounds settings, complementarity constraints or an infeasible start call for it. It needs
// the algorithm and the honour-bounds values resolved, and it ends by resetting variables that the
// presolve fixed.
void startInside(VR_context *vc)
{
    const bool presolveOn = vc->opt.presolve != VR_PRESOLVE_NO;
    // Taken before any variable moves, because it describes the start as given and later selects
    // the wording of the message.
    const bool inside = pointInside(vc);
    if (activeSet(vc)) {
        const double *lo = presolveOn ? vc->app_xLoTight : vc->app_xLoBnds;
        const double *up = presolveOn ? vc->app_xUpTight : vc->app_xUpBnds;
        int count = 0;
        for (int32_t i = 0; i < vc->num_vars; ++i) {
            // With bounds 0 and 5, a value of -2 becomes 0 and 7 becomes 5. A value of 5 stays and
            // is not counted as shifted.
            const double v = std::min(std::max(vc->app_x[i], lo[i]), up[i]);
            if (v != vc->app_x[i]) ++count;
            vc->app_x[i] = v;
        }
        countLine(vc, count, presolveOn, false);
        if (count > 0) vc->x0_evaluated = 0;
    } else if (vc->honorbnds_used == VR_HONORBNDS_ALWAYS || vc->honorbnds_used == VR_HONORBNDS_INITPT ||
               vc->num_compcons > 0 || (vc->opt.honorbnds == VR_HONORBNDS_AUTO && !vc->s.obj_term_active)) {
        // Keeps the unshifted point, so that the second pass can start from it and not from the
        // result of the first.
        VrnWork<double> kept(vc, vc->num_vars);
        copyOut(kept.data(), vc->app_x, vc->num_vars);
        double e0 = vc->feas_error;
        bool accepted = false;
        int s = pushInside(vc, e0, accepted);
        // The second pass repeats the shift from the original point, while e0 and accepted still
        // hold the outcome of the first. If the first was accepted with error 3, a second result
        // of 3 or more is rejected and the stored point returns.
        if (vc->no_init_x == 0 && vc->num_unbounded_vars > 0) {
            copyOut(vc->app_x, kept.data(), vc->num_vars);
            s = pushInside(vc, e0, accepted);
            // pushInside stores the point only when it runs its trial evaluation, so best_x is
            // brought into line here for the other cases.
            copyOut(vc->best_x, vc->app_x, vc->num_vars);
        }
        countLine(vc, s, presolveOn, inside);
    }
    if (presolveOn && vc->var_removed != nullptr && vc->var_removed_how != nullptr) {
        int fixed = 0;
        bool changed = false;
        for (int32_t i = 0; i < vc->num_vars; ++i) {
            const int32_t how = vc->var_removed_how[i];
            // Only removal codes 1 to 3 take their value from the tightened lower bound. Variables
            // removed in another way keep the value they have.
            if (!vc->var_removed[i] || how < 1 || how > 3) continue;
            ++fixed;
            // Compared before the assignment, since a variable already at its value needs no new
            // evaluation. The loop follows the shifts above, which may have moved eliminated
            // variables.
            changed = changed || vc->app_x[i] != vc->app_xLoTight[i];
            vc->app_x[i] = vc->app_xLoTight[i];
        }
        if (fixed > 0 && !vc->is_resolve) {
            if (fixed == 1)
                vrn_printf(vc, "Vorano fixing 1 variable eliminated from the presolve.\n");
            else
                vrn_printf(vc, "Vorano fixing %d variables eliminated from the presolve.\n", fixed);
        }
        if (changed) vc->x0_evaluated = 0;
    }
}

// The finite-difference error-control arrays, when the options ask for it.
void allocErrorControl(VR_context *vc)
{
    const int32_t g = vc->opt.gradopt;
    // Needs both one of these two gradient settings and the error-estimate stop test. Otherwise
    // nothing is allocated and fd_state is left alone.
    if (!((g == 2 || g == 4) && vc->opt.findiff_terminate == VR_FINDIFF_TERMINATE_ERREST)) return;
    vc->s.fd_state = 1;
    vrn_malloc_double(vc, &vc->fd_x, vc->num_vars);
    vrn_malloc_double(vc, &vc->fd_lambda, vc->num_cons);
    if (g == 2) {
        // At least one record is assumed, so the sizes stay positive without a model or callbacks.
        // With 3 variables and 2 records, fd_lagr_values gets 4 * 2 = 8 entries and fd_steps 3 * 2
        // = 6.
        const int64_t r = vc->model != nullptr ? std::max<int64_t>(vc->model->num_cb_records, 1) : 1;
        vrn_malloc_double(vc, &vc->fd_lagr_values, (vc->num_vars + 1) * r);
        vrn_malloc_double(vc, &vc->fd_steps, static_cast<int64_t>(vc->num_vars) * r);
    }
    vrn_malloc_double(vc, &vc->fd_err_bounds, vc->num_vars);
}

// How the interior point treats second-order cones in this solve
// (bar_conic_enable_used); the user's option stays as set.
void resolveConicEnable(VR_context *vc)
{
    const bool cones = vc->model != nullptr && vc->model->num_cones > 0;
    // A reference, so each assignment to `used` below changes the working value in the context.
    int32_t &used = vc->bar_conic_enable_used;
    vc->summary.conic_barrier_built = vrnIsBuilt(VR_PARAM_BAR_CONIC_ENABLE, VR_BAR_CONIC_ENABLE_SOC) ? 1 : 0;
    used = vc->opt.bar_conic_enable;
    // The automatic choice takes cone handling only for a model with cones under the direct
    // interior point. If that method is not built, it falls back with a note rather than an error.
    if (used == VR_BAR_CONIC_ENABLE_AUTO) {
        used = cones && vc->algorithm_used == VR_ALG_BAR_DIRECT ? VR_BAR_CONIC_ENABLE_SOC : VR_BAR_CONIC_ENABLE_NONE;
        if (used == VR_BAR_CONIC_ENABLE_SOC && !vrnIsBuilt(VR_PARAM_BAR_CONIC_ENABLE, used)) {
            vrnNoteUnbuilt(vc, VR_PARAM_BAR_CONIC_ENABLE, used,
                           "the L2-norm constraints are solved as quadratic constraints instead");
            used = VR_BAR_CONIC_ENABLE_NONE;
        }
    }
    // Reached with the cone setting only when the user asked for it, because the automatic branch
    // never pairs it with another algorithm.
    if (used == VR_BAR_CONIC_ENABLE_SOC && vc->algorithm_used != VR_ALG_BAR_DIRECT) {
        if (!vc->is_resolve)
            vrn_printf(vc,
                       "WARNING: Option bar_conic_enable=1 not valid for algorithm=%d.\n"
                       "         Switching to bar_conic_enable=0.\n",
                       vc->algorithm_used);
        used = VR_BAR_CONIC_ENABLE_NONE;
    }
}

// Each working value the automatic rules resolve, in the instance, beside
// its place in the record (xtol_iters is resolved in the options
// themselves).
template <class Pair>
void eachAutoOption(VR_context *vc, VrnAutoOptions &v, Pair pair)
{
    // One list serves both directions: vrnInitialize first copies the working values into the
    // record and then the record back. A value missing here would neither reach the automatic
    // rules through the record nor return from them.
    pair(vc->algorithm_used, v.algorithm);
    pair(vc->bar_murule_used, v.bar_murule);
    pair(vc->bar_initpt_used, v.bar_initpt);
    pair(vc->bar_penaltyrule_used, v.bar_penaltyrule);
    pair(vc->bar_penaltycons_used, v.bar_penaltycons);
    pair(vc->maxit_used, v.maxit);
    pair(vc->linsolver_used, v.linsolver);
    pair(vc->bar_switchrule_used, v.bar_switchrule);
    pair(vc->act_qpalg_used, v.act_qpalg);
    pair(vc->linesearch_used, v.linesearch);
    pair(vc->opt.xtol_iters, v.xtol_iters);
    pair(vc->bar_maxcorrectors_work, v.bar_maxcorrectors);
    pair(vc->bar_directinterval_work, v.bar_directinterval);
    pair(vc->bar_initmu_used, v.bar_initmu);
    pair(vc->bar_init_shift, v.bar_slackboundpush);
}

}  // namespace

// The text ends in a newline and completes a sentence begun by the caller. Codes outside 1 to 5
// give the AUTO line.
const char *vrnAlgorithmLine(int32_t code)
{
    switch (code) {
    case 1: return "Interior-Point/Barrier Direct algorithm.\n";
    case 2: return "Interior-Point/Barrier Conjugate Gradient algorithm.\n";
    case 3: return "Active-Set Conjugate Gradient algorithm.\n";
    case 4: return "Sequential Quadratic Programming (SQP) algorithm.\n";
    case 5: return "Multi-Algorithm approach.\n";
    default: return "AUTO algorithm option.\n";
    }
}

int appHasLinearVariables(const VR_context *vc)
{
    for (int32_t i = 0; i < vc->num_vars; ++i)
        if (appIsLinearVariable(vc, i)) return 1;
    return 0;
}

// Either array may be absent, and one mark is enough. In var_extra_flags only the value 1 counts,
// while var_is_linear accepts any nonzero value.
int appIsLinearVariable(const VR_context *vc, int32_t i)
{
    return (vc->var_is_linear != nullptr && vc->var_is_linear[i] != 0) ||
                   (vc->var_extra_flags != nullptr && vc->var_extra_flags[i] == 1)
               ? 1
               : 0;
}

// Without a type array every variable is continuous; types 1 and 2 both count as integer.
int appIsIntegerVariable(const VR_context *vc, int32_t i)
{
    return vc->mip_var_types != nullptr && (vc->mip_var_types[i] == 1 || vc->mip_var_types[i] == 2) ? 1 : 0;
}

// Decides for one variable, given by its original index, whether evaluations must stay within its
// bounds. A setting of 1 applies throughout and 2 only while atStart is nonzero. Members of
// complementarity pairs must honour their bounds regardless of the setting.
int variableMustHonorBnds(const VR_context *vc, int32_t i, int atStart)
{
    const int32_t h = vc->var_honorbnds != nullptr ? vc->var_honorbnds[i] : 0;
    if (h == 1 || (h == 2 && atStart != 0)) return 1;
    if (!vc->is_mpec) return 0;
    if (vc->num_compcons > 0 && vc->ccon_partner != nullptr && vc->ccon_partner[i] >= 0) return 1;
    // The presolved problem numbers its variables differently, so the index is translated first. A
    // negative index means the variable has no place there and its pairs cannot be looked up.
    const int32_t j = vc->var_pre_index != nullptr ? vc->var_pre_index[i] : -1;
    return j >= 0 && vc->pre_num_compcons > 0 && vc->pre_con_work != nullptr && vc->pre_con_work[j] >= 0 ? 1 : 0;
}

// Turns the user's options into the working values of this solve and moves the start point to suit
// them. The order matters: the automatic rules settle the algorithm, the combination rules and
// honour-bounds settings depend on it, and the start point is moved last. A point taken from the
// relaxation therefore also passes through startInside. Expects feas_error and obj_term_active to
// describe the start already.
int vrnInitialize(VR_context *vc)
{
    // A reference to the live options, so changes made to them during the checks are seen by the
    // reads below.
    const VrnParams &o = vc->opt;
    // 1. Per-solve status.
    vc->s.return_code = 0;
    vc->obj_target_reached = 0;
    vc->satisfactory_exit = 0;
    vc->s.solve_stage = 0;
    vc->num_iters = 0;
    vc->s.eval_error = 1;
    vc->opt_error = DBL_MAX;
    vc->opt_error_scale = 1.0;
    vc->num_h_evals = 0;
    vc->num_hv_evals = 0;
    vc->num_cg_iters = 0;
    // Factor workspaces that prove too small grow by a quarter of the need.
    vc->s.ls_growth_div = 4;
    // 2. Option checks and listing.
    chkspecs(vc);
    if (!vc->is_resolve && o.outlev > VR_OUTLEV_NONE) printOptions(vc, &vc->opt);
    // 3. Working copies.
    vc->merit_penalty = o.initpenalty;
    // The rules below change these copies and mostly leave the options alone. Several later tests
    // need both: the option tells whether the user chose a value, the copy tells what is in force.
    vc->bar_penaltyrule_used = o.bar_penaltyrule;
    vc->algorithm_used = o.algorithm;
    vc->blasoption_used = o.blasoption == VR_BLASOPTION_AUTO ? 1 : o.blasoption;
    vc->act_qpalg_used = o.act_qpalg;
    vc->bar_initpt_used = o.bar_initpt;
    vc->initpt_strategy_used = o.initpt_strategy;
    vc->bar_feasible_used = o.bar_feasible;
    vc->bar_murule_used = o.bar_murule;
    vc->bar_initmu_used = o.bar_initmu;
    vc->linesearch_used = o.linesearch;
    vc->bar_switchrule_used = o.bar_switchrule;
    vc->linsolver_used = o.linsolver;
    vc->maxit_used = o.maxit;
    vc->bar_maxcorrectors_work = o.bar_maxcorrectors;
    vc->bar_directinterval_work = o.bar_directinterval;
    vc->bar_init_shift = o.bar_slackboundpush;
    vc->bar_setting_a = o.bar_linsys;
    vc->restarts_work = o.restarts;
    vc->auto_setting_a = o.ncvx_qcqp_init;
    vc->bar_penaltycons_used = o.bar_penaltycons;
    // A penalty on constraints that do not exist is switched off here, because later tests take
    // any value other than NONE as an active penalty.
    if (vc->bar_penaltycons_used == VR_BAR_PENCONS_EQUALITIES && vc->pre_num_eq_cons == 0)
        vc->bar_penaltycons_used = VR_BAR_PENCONS_NONE;
    if (vc->bar_penaltycons_used == VR_BAR_PENCONS_ALL && vc->num_cons == 0)
        vc->bar_penaltycons_used = VR_BAR_PENCONS_NONE;
    // 4. Linear programs take the exact (zero) Hessian.
    if (vc->is_lp && vc->hessopt_used != VR_HESSOPT_EXACT) {
        // Done before the dependency checks and the automatic rules, so that they already see the
        // exact Hessian with no entries.
        vc->hessopt_used = VR_HESSOPT_EXACT;
        vc->pre_hess_nnz = 0;
        if (!vc->is_resolve) vrn_printf(vc, "Vorano changing hessopt to exact (because the problem is an LP).\n");
    }
    // 5. Dependencies and the problem class.
    chkspecdependencies(vc, vrModelTraits(vc->model));
    printContinuousProbType(vc);
    // 6. Automatic values.
    VrnAutoOptions chosen;
    // Seeds the record with the user's values, so that a value the rules leave untouched comes
    // back unchanged.
    eachAutoOption(vc, chosen, [](const auto &working, auto &value) { value = working; });
    determineAutoOptions(vc, &chosen);
    eachAutoOption(vc, chosen, [](auto &working, const auto &value) { working = value; });
    // The rules may have chosen a method that is not built: a quasi-Newton
    // Hessian for callbacks without a Hessian routine (a user's value was
    // refused at the start).
    if (!vc->is_resolve)
        vrnNoteUnbuilt(vc, VR_PARAM_HESSOPT, vc->hessopt_used, "the interior point goes on without second derivatives");
    printAutoOptions(vc, chosen);
    vc->summary.bar_penaltyrule_used = vc->bar_penaltyrule_used;
    vc->summary.bar_switchrule_used = vc->bar_switchrule_used;
    vc->summary.act_qpalg_used = vc->act_qpalg_used;
    vc->summary.linesearch_used = vc->linesearch_used;
    // 7. Combination rules.
    if (vc->bar_murule_used != VR_BAR_MURULE_MONOTONE) {
        // Without inequalities there is no barrier term for an adaptive rule to steer, so the
        // monotone rule is taken without a message.
        if (!hasInequalities(vc)) {
            vc->bar_murule_used = VR_BAR_MURULE_MONOTONE;
        } else if (vc->algorithm_used == VR_ALG_BAR_CG && vc->bar_murule_used > VR_BAR_MURULE_ADAPTIVE) {
            if (!vc->is_resolve)
                vrn_printf(vc,
                           "WARNING: Option bar_murule=%d not valid for Interior/CG algorithm.\n"
                           "         Switching to bar_murule=%d.\n",
                           vc->bar_murule_used, 1);
            vc->bar_murule_used = VR_BAR_MURULE_MONOTONE;
        }
    }
    if (vc->linesearch_used == VR_LINESEARCH_WEAKWOLFE && !vc->is_unconstrained) {
        vrn_printf(vc,
                   "WARNING:  The weak Wolfe linesearch option is currently only available for\n"
                   "          unconstrained models. Changing 'linesearch' from %d to AUTO.\n",
                   o.linesearch);
        vc->linesearch_used = VR_LINESEARCH_AUTO;
    }
    // The test above may already have reset the value to AUTO, so at most one of the two warnings
    // appears.
    if (vc->linesearch_used == VR_LINESEARCH_WEAKWOLFE && vc->algorithm_used != VR_ALG_BAR_DIRECT) {
        vrn_printf(vc,
                   "WARNING:  The weak Wolfe linesearch option is currently only available for\n"
                   "          the Interior/Direct algorithm. Changing 'linesearch' from %d to AUTO.\n",
                   o.linesearch);
        vc->linesearch_used = VR_LINESEARCH_AUTO;
    }
    resolveConicEnable(vc);
    // Read after the algorithm is settled, since the strategy applies to interior-point methods
    // only.
    const bool warmStrategy = o.strat_warm_start == VR_STRAT_WARM_START_YES && interior(vc);
    if (warmStrategy) {
        if (o.bar_initpt == VR_BAR_INITPT_AUTO) vc->bar_initpt_used = VR_BAR_INITPT_NEARBND;
        // Ties the starting barrier parameter to the infeasibility of the start, limited to the
        // range 1e-6 to 0.1. An error of 3 gives 0.1, 0.004 stays 0.004, and 0 gives 1e-6. A
        // positive user value is kept.
        if (o.bar_initmu <= 0) vc->bar_initmu_used = std::min(0.1, std::max(1e-6, vc->feas_error));
        // Uses the barrier parameter just set, so the order of these two lines matters. A user's
        // parameter of 0.5 gives a shift of 0.1.
        if (o.bar_slackboundpush <= 0) vc->bar_init_shift = std::min(0.1, vc->bar_initmu_used);
    }
    resolveHonorBounds(vc, warmStrategy);
    // 8. The preconditioner belongs to the interior point.
    if (vc->opt.cg_precond != VR_CG_PRECOND_NONE && !interior(vc)) {
        if (!vc->is_resolve)
            vrn_printf(vc,
                       "WARNING: Preconditioner only available for Interior-Point algorithms.\n"
                       "         Turning off preconditioner (precond=0).\n");
        // There is no working copy for this setting, so the option itself changes and stays off
        // for later solves until it is set again.
        vc->opt.cg_precond = VR_CG_PRECOND_NONE;
    }
    // 9. New-point output.
    if (o.newpoint == VR_NEWPOINT_SAVEONE || o.newpoint == VR_NEWPOINT_SAVEALL) writeNewPoint(vc, 0, 0);
    // 11. A non-convex quadratic problem may start from its relaxation.
    relaxationStart(vc);
    // 12. Start point inside the bounds.
    startInside(vc);
    // 14. Finite-difference error control.
    allocErrorControl(vc);
    return 0;
}

namespace {

// What a step of the solve leaves: the next step, or the end of the solve
// with 0 (an orderly end, outcome in return_code) or -1 (a failure).
enum class Step { next, done, failed };

// The caller's arrays for the point, the multipliers and the objective.
bool refuseNullArguments(VR_context *vc, const double *x, const double *lambda, const double *obj)
{
    // Only the first null pointer is named, in the order x, lambda, obj.
    const char *nullName = x == nullptr ? "x" : lambda == nullptr ? "lambda" : obj == nullptr ? "obj" : nullptr;
    if (nullName == nullptr) return false;
    vrn_printf(vc, "ERROR: VRN_solve given a null pointer for '%s'.\n", nullName);
    vc->s.return_code = VR_RC_NULL_POINTER;
    vc->s.eval_state = VRN_STATE_DONE;
    return true;
}

// 2. Per-solve block, keeping the feasibility of the start; the working
// settings.
void startSolve(VR_context *vc)
{
    // The per-solve reset below would clear these three values, although they describe the start
    // point.
    const int32_t termActive = vc->s.obj_term_active;
    const double feasError = vc->feas_error, feasScale = vc->feas_error_scale;
    // In warm-start mode the data of the previous run is kept, so nothing is cleared.
    if (!vc->warm_start_mode) {
        vrn_zero_all_but_params(vc);
        activeWorkClearRun(vc);
    }
    // Restored before vrnInitialize, which uses them for the barrier parameter, the honour-bounds
    // choice and the acceptance of a shifted point.
    vc->s.obj_term_active = termActive;
    vc->feas_error = feasError;
    vc->feas_error_scale = feasScale;
    vrnInitialize(vc);
    vc->s.eval_state = VRN_STATE_SOLVING;
}

// 4 to 6. The start point before its evaluation; the count of
// complementarity singletons reset from their rows.
int32_t prepareStartPoint(VR_context *vc)
{
    // 4. Advanced initial point.
    if (vc->initpt_strategy_used == VR_INITPT_STRATEGY_ADVANCED && !vc->is_mip && vc->feas_error > 0.01) {
        if (vc->opt.outlev > VR_OUTLEV_NONE)
            vrn_printf(vc, "Vorano running advanced initialization strategy specified by initpt_strategy.\n");
        constraintConsensusInitPt(vc, vc->app_x);
        vc->x0_evaluated = 0;
    }
    // 5. Complementarity singletons from their rows.
    const int32_t reset = presolveResetMPECSingletonVar(vc, vc->presolver, activeSet(vc) ? 0.0 : 1e-12);
    // Complementarity values may have changed in the point, so earlier evaluations no longer
    // apply.
    if (reset > 0) vc->x0_evaluated = 0;
    // 6. Noise estimate for finite differences.
    const bool fdInUse =
        vc->opt.gradopt != VR_GRADOPT_EXACT || (vc->model != nullptr && vc->model->fd_grad_needed != 0);
    // The estimate is made only when finite differences will be used, either by option or because
    // the model needs them for missing gradients.
    if (vc->opt.findiff_estnoise > VR_FINDIFF_ESTNOISE_NO && fdInUse) {
        int32_t used = 0;
        estimateNoiseLevel(vc, vc->app_x, &used);
    }
    return reset;
}

// 7. Functions and first derivatives at the start point, unless they are
// known; the evaluation result.
int evaluateStartPoint(VR_context *vc)
{
    int32_t state = 0;
    // With 0 everything is evaluated; with 1, left by pushInside, the last argument says that the
    // functions are known. Other values mean nothing is left to do and count as success.
    return vc->x0_evaluated == 0   ? callbackEvalFCGAatX0(vc, &state, 1)
           : vc->x0_evaluated == 1 ? callbackEvalFCGAatX0(vc, &state, 0)
                                   : 0;
}

// 8. Perturbed start points while the start does not evaluate; *result
// becomes the last evaluation's. Ends the solve when the time is up first.
Step tryPerturbedStarts(VR_context *vc, double *x, double *obj, int *result)
{
    // The result -2 stands for undefined functions; the other failures that lead here concern
    // first derivatives.
    vrn_printf(vc, *result == -2 ? "WARNING: Could not evaluate objective or constraints at the initial point.\n"
                                 : "WARNING: Could not evaluate first derivatives at the initial point.\n");
    vrn_printf(vc, "         Trying perturbed initial points.\n");
    int32_t state = 0;
    for (int k = 0; k < kPerturbedTrials && *result != 0; ++k) {
        // Checked before each trial, so an expired limit costs no further evaluation. The caller's
        // arrays are filled here because this exit bypasses measureStartPoint.
        if (vrnSolveTimeUp(vc)) {
            // No point has been evaluated: none is known to be feasible.
            vc->s.eval_state = VRN_STATE_DONE;
            vc->s.return_code = VR_RC_TIME_LIMIT_INFEAS;
            copyOut(x, vc->app_x, vc->num_vars);
            *obj = vc->obj_value;
            return Step::done;
        }
        // Each trial writes a new point into app_x within the tightened bounds. The generator
        // state is passed by address, so it can advance from one trial to the next.
        chooseInitialX(vc, &vc->rng_state, 0, 1, VRN_PLACE_CENTRAL, vc->app_xLoTight, vc->app_xUpTight, vc->app_x);
        *result = callbackEvalFCGAatX0(vc, &state, 1);
    }
    // A shifted point that evaluates takes back the failure that the
    // undefined derivatives at the start left behind.
    if (*result == 0) {
        vc->s.return_code = 0;
        vc->s.eval_state = VRN_STATE_SOLVING;
    }
    // Also returned when all trials have failed. The caller then looks at the result to tell
    // undefined functions from undefined derivatives.
    return Step::next;
}

// 10. The functions are undefined at every start tried: the solve ends
// with the evaluation error and the undefined values named.
void reportUndefinedStart(VR_context *vc, double *x, double *obj)
{
    vrn_printf(vc, "ERROR: Could not evaluate objective or constraints at the initial point.\n");
    if (!std::isfinite(vc->obj_value)) {
        vrn_printf(vc, "       Objective function undefined at the initial point.\n");
        // The caller receives the worst finite value instead of a NaN or infinity: -DBL_MAX when
        // maximising, DBL_MAX otherwise.
        vc->obj_value = vc->obj_goal == 1 ? -DBL_MAX : DBL_MAX;
    }
    for (int32_t c = 0; c < vc->num_cons && vc->con_values != nullptr; ++c) {
        if (std::isfinite(vc->con_values[c])) continue;
        if (vc->con_names != nullptr && vc->con_names[c] != nullptr)
            vrn_printf(vc, "       Constraint %s is undefined at the initial point.\n", vc->con_names[c]);
        else
            vrn_printf(vc, "       Constraint c[%d] is undefined at the initial point.\n", c);
        // One undefined constraint is enough to give the point the largest possible infeasibility.
        vc->feas_error = DBL_MAX;
    }
    vrn_printf(vc, "       Please try a different initial point.\n");
    vc->s.eval_state = VRN_STATE_DONE;
    vc->s.return_code = VR_RC_EVAL_ERR;
    copyOut(x, vc->app_x, vc->num_vars);
    *obj = vc->obj_value;
}

// 11. Variables the start point's preparation set again: `reset` from
// complementarity constraints, `repaired` eliminated by the presolve.
void reportReinitialised(VR_context *vc, int32_t reset, int32_t repaired)
{
    if (vc->is_resolve) return;
    if (reset == 1)
        vrn_printf(vc, "Vorano reinitializing 1 variable from a complementarity constraint.\n\n");
    else if (reset > 1)
        vrn_printf(vc, "Vorano reinitializing %d variables from complementarity constraints.\n", reset);
    if (repaired == 1)
        vrn_printf(vc, "Vorano reinitializing 1 variable eliminated from the presolve after evaluation.\n");
    else if (repaired > 1)
        vrn_printf(vc, "Vorano reinitializing %d variables eliminated from the presolve after evaluation.\n", repaired);
}

// 12. Feasibility at the start point, which the caller receives with its
// objective.
void measureStartPoint(VR_context *vc, double *x, double *obj)
{
    const int32_t n = vc->num_vars, m = vc->num_cons;
    // Measured again because the perturbed starts or the presolve repair may have changed the
    // point since the last measurement.
    vc->feas_error = getFeasErrApp(vc, vc->app_x, vc->con_values, nullptr, nullptr, nullptr);
    if (!vc->feas_scale_set) {
        // The scale comes from the first measured start and is then kept, so relative errors stay
        // comparable. An error of 250 gives 250, and 0.03 gives 1.
        vc->feas_error_scale = std::max(1.0, vc->feas_error);
        vc->feas_scale_set = 1;
    }
    // Must be set before the feasibility test below, which uses it as its tolerance.
    vc->stop_d1 = vrnCommonFeasTol(vc);
    vc->s.obj_term_active = isFeasible(vc, n, m, vc->app_x, vc->app_xLoBnds, vc->app_xUpBnds, vc->feas_error,
                                       vc->stop_d1, vc->con_values, vc->con_lobnds, vc->con_upbnds);
    copyOut(x, vc->app_x, n);
    *obj = vc->obj_value;
}

// Ends the solve with `rc` as its outcome.
Step endWith(VR_context *vc, int32_t rc)
{
    vc->s.eval_state = VRN_STATE_DONE;
    vc->s.return_code = rc;
    return Step::done;
}

// 13 to 16. The ends before any algorithm runs; `result` is the start
// point's evaluation result.
Step stopBeforeAlgorithm(VR_context *vc, int result)
{
    // 13. Objective target (the final report prints the exit).
    if (vrnObjectiveTargetMet(vc)) {
        // This test comes first, so a start that already meets the target ends as a success even
        // if its derivatives are undefined.
        vc->obj_target_reached = 1;
        vc->satisfactory_exit = 1;
        return endWith(vc, 0);
    }
    // 14. Evaluation limit.
    if (vc->opt.maxfevals > 0 && vc->num_fc_evals >= vc->opt.maxfevals)
        return endWith(vc, vc->s.obj_term_active ? VR_RC_FEVAL_LIMIT_FEAS : VR_RC_FEVAL_LIMIT_INFEAS);
    // 15. Derivatives still undefined, or another failure. A time limit
    // reached inside the evaluations (finite differences) is an orderly
    // end, not a failure of the solve.
    if (result < 0) {
        vc->s.eval_state = VRN_STATE_DONE;
        // These three codes already describe an orderly outcome and are kept, giving a result of
        // 0. With another code the step counts as failed and the solve returns -1.
        const int32_t rc = vc->s.return_code;
        return rc == VR_RC_EVAL_ERR || rc == VR_RC_TIME_LIMIT_FEAS || rc == VR_RC_TIME_LIMIT_INFEAS ? Step::done
                                                                                                    : Step::failed;
    }
    // The time limit, once more before the algorithm's set-up.
    if (const int rc = checkSolveTimeLimit(vc)) return endWith(vc, rc);
    // 16. Stop after the initial point.
    if (vc->opt.algorithm == VR_ALG_INITPT) {
        // Clearing this lets the setters accept changes again after a run that only computed the
        // initial point.
        vc->solve_called = 0;
        // A positive code is turned into 0, and a negative one is kept.
        return endWith(vc, std::min(vc->s.return_code, 0));
    }
    return Step::next;
}

// 19, 20. The results, checked against writes past the caller's arrays.
void deliverResults(VR_context *vc, double *x, double *lambda)
{
    const int32_t n = vc->num_vars, m = vc->num_cons;
    // The checksum is taken just before the copies, so a difference afterwards means that they
    // wrote into the instance. That happens when x or lambda is too short and the instance lies
    // behind it.
    const int before = vc->opt.debug == VR_DEBUG_EXECUTION ? computeDebugCheckSum(vc) : 0;
    copyOut(x, vc->app_x, n);
    // The multipliers take one entry per constraint and one per variable. The sum is formed in 64
    // bits so that it cannot overflow.
    copyOut(lambda, vc->lambda, static_cast<int64_t>(n) + m);
    if (vc->opt.debug == VR_DEBUG_EXECUTION && computeDebugCheckSum(vc) != before)
        vrn_printf(vc,
                   "---   WARNING: VRN_context corrupted by application!\n"
                   "---            Check the allocated length of x, lambda, and hessVector.\n");
}

// 21. Bounds violated by the final point.
void warnViolatedBounds(VR_context *vc)
{
    if (vc->opt.debug != VR_DEBUG_PROBLEM || vc->honorbnds_used != VR_HONORBNDS_ALWAYS || vc->var_honorbnds == nullptr)
        return;
    for (int32_t i = 0; i < vc->num_vars; ++i) {
        // Only variables set to honour their bounds throughout are checked; those bound only at
        // the start may end outside.
        if (vc->var_honorbnds[i] != 1) continue;
        if (vc->app_x[i] >= vc->app_xLoBnds[i] && vc->app_x[i] <= vc->app_xUpBnds[i]) continue;
        if (vc->var_names != nullptr && vc->var_names[i] != nullptr)
            vrn_printf(vc, "--- WARNING: new %s=%19.11e violates bound constraint\n", vc->var_names[i], vc->app_x[i]);
        else
            vrn_printf(vc, "--- WARNING: new x[%d]=%19.11e violates bound constraint\n", i, vc->app_x[i]);
    }
}

// An orderly early end gives 0, and its outcome stands in return_code.
int resultOf(Step step) { return step == Step::failed ? -1 : 0; }

}  // namespace

// Runs the whole solve and returns 0 for an orderly end, with the outcome in return_code, or -1
// for a null argument, a failed start evaluation or a failed solve loop. The unnamed parameters
// are not read.
int vrnSolveInternals(VR_context *vc, double *x, double *lambda, int, double *obj, double *, double *, double *,
                      double *, double *)
{
    if (refuseNullArguments(vc, x, lambda, obj)) return -1;
    startSolve(vc);
    const int32_t reset = prepareStartPoint(vc);
    int result = evaluateStartPoint(vc);
    // A derivative failure gets perturbed starts only when it was reported as an evaluation error.
    // Other failures, such as a time limit, go on to stopBeforeAlgorithm unchanged.
    if (result == -2 || (result != 0 && vc->s.return_code == VR_RC_EVAL_ERR))
        if (tryPerturbedStarts(vc, x, obj, &result) == Step::done) return 0;
    // 9. Eliminated values after the evaluation.
    vc->x0_evaluated = 3;
    const int32_t repaired = presolveRepairAppXC(vc, vc->presolver);
    // The repair changed the point after its evaluation, so the value 3 set above no longer holds.
    if (repaired > 0) vc->x0_evaluated = 0;
    // Still -2 after the trials means that no usable function values exist, so nothing can be
    // measured and the solve ends here.
    if (result == -2) {
        reportUndefinedStart(vc, x, obj);
        return 0;
    }
    reportReinitialised(vc, reset, repaired);
    measureStartPoint(vc, x, obj);
    if (const Step step = stopBeforeAlgorithm(vc, result); step != Step::next) return resultOf(step);
    // 17. Announce the algorithm.
    printHead(vc);
    if (!vc->is_resolve && vc->opt.outlev > VR_OUTLEV_NONE)
        vrn_printf(vc, "\nVorano using the %s", vrnAlgorithmLine(vc->algorithm_used));
    // 18. The solve loop.
    if (vrnSolveProblem(vc) == 0) return -1;
    // Overwrites the start point that measureStartPoint had put into x with the final one.
    deliverResults(vc, x, lambda);
    warnViolatedBounds(vc);
    return 0;
}

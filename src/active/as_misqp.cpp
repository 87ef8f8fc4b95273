// The mixed-integer SQP mode of the active-set iteration (see as_misqp.h).
#include "active/as_misqp.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "active/active_work.h"
#include "active/as_main.h"
#include "active/as_terminate.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "eval/measures.h"
#include "eval/space.h"

namespace {

constexpr int32_t kMaxReopt = 5, kMaxRescales = 1, kMaxRestarts = 5;

bool maximise(const VR_context *vc) { return vc->obj_goal == VR_OBJGOAL_MAXIMIZE; }
bool integerKind(int32_t k) { return k == 1 || k == 2; }

// a better than b in the user's sense of the objective.
bool better(const VR_context *vc, double a, double b) { return maximise(vc) ? a > b : a < b; }
// By how much b improves on a (positive when b is better).
double gain(const VR_context *vc, double a, double b) { return maximise(vc) ? b - a : a - b; }

double noBest(const VR_context *vc) { return maximise(vc) ? -DBL_MAX : DBL_MAX; }
bool haveBest(const VR_context *vc) { return asWork(vc).iter.misqpBestObj != noBest(vc); }

bool quasiNewtonStorage(const VR_context *vc)
{
    const int32_t h = vc->hessopt_used;
    return h == VR_HESSOPT_BFGS || h == VR_HESSOPT_SR1 || h == VR_HESSOPT_LBFGS;
}

// Integer and binary variables of the user's point hold integer values (a
// map between the spaces may leave rounding noise).
bool integral(const VR_context *vc, const double *x)
{
    if (vc->var_types == nullptr) return true;
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (integerKind(vc->var_types[j]) && std::fabs(x[j] - std::round(x[j])) > 1e-9 * (std::fabs(x[j]) + 1.0))
            return false;
    return true;
}

double norm2(const double *v, int32_t n)
{
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) s += v[i] * v[i];
    return std::sqrt(s);
}

// The user's point, values and objective of x_k: x mapped from the solver
// problem, the values those kept at its acceptance.
void iterateInUserTerms(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    std::copy_n(vc->act_state_vec, vc->pre_num_vars, vc->pre_x);
    const int32_t state = vc->s.eval_state;
    vc->s.eval_state = VRN_STATE_EVAL_FC;
    vrnSpaceToUser(vc);
    vc->s.eval_state = state;
    vc->obj_value = w->userObj;
    if (vc->con_values != nullptr) std::copy_n(w->userCons, vc->num_cons, vc->con_values);
    w->evalAtIterate = 1;
}

// The incumbent as the instance's user point (from the best-point store,
// which also holds its multipliers and derivatives), mapped into the
// solver problem's pre_* arrays. The store may hold another point when an
// evaluation found the incumbent on its own (the difference steps of an
// integer variable); the incumbent's x, values and objective win then.
void incumbentToSolver(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    restoreBestSolution(vc, &vc->feas_error, &vc->opt_error, &vc->obj_value, vc->app_x, vc->lambda, vc->con_values,
                        vc->objgrad, vc->jac_values);
    if (vc->have_incumbent && vc->obj_value != vc->incumbent_obj) {
        std::copy_n(vc->incumbent_x, vc->num_vars, vc->app_x);
        if (vc->con_values != nullptr) std::copy_n(w->misqpBestC, vc->num_cons, vc->con_values);
        vc->obj_value = vc->incumbent_obj;
        vc->feas_error = getFeasErrApp(vc, vc->app_x, vc->con_values, nullptr, nullptr, nullptr);
    }
    const int32_t state = vc->s.eval_state;
    vc->s.eval_state = VRN_STATE_EVAL_GA;
    vrnSpaceToSolver(vc);
    vc->s.eval_state = state;
}

// The codes of an infeasible or unfinished current point become those of
// the incumbent, a feasible one.
int32_t feasibleCode(int32_t rc)
{
    switch (rc) {
    case VR_RC_FEVAL_LIMIT_INFEAS: return VR_RC_FEVAL_LIMIT_FEAS;
    case VR_RC_TIME_LIMIT_INFEAS: return VR_RC_TIME_LIMIT_FEAS;
    case VR_RC_ITER_LIMIT_INFEAS: return VR_RC_ITER_LIMIT_FEAS;
    case VR_RC_INFEAS_NO_IMPROVE: return VR_RC_FEAS_NO_IMPROVE;
    case VR_RC_INFEAS_XTOL: return VR_RC_FEAS_XTOL;
    default: break;
    }
    if (rc == VR_RC_MIP_EXH_INFEAS || rc == VR_RC_MIP_SOLVE_LIMIT_INFEAS || rc == VR_RC_MIP_NODE_LIMIT_INFEAS ||
        (rc <= -200 && rc >= -299))
        return VR_RC_MIP_EXH_FEAS;
    return rc;
}

// Whether the incumbent must replace the current point: that point is
// infeasible, or the incumbent better by more than a relative 1e-4.
bool incumbentWins(const VR_context *vc, double current)
{
    return vc->s.obj_term_active == 0 || gain(vc, current, vc->incumbent_obj) > (std::fabs(current) + 1.0) * 1e-4;
}

// The incumbent as x_k, its user values those of the iterate.
void incumbentAsIterate(VR_context *vc)
{
    auto &aw = asWork(vc);
    incumbentToSolver(vc);
    std::copy_n(vc->pre_x, vc->pre_num_vars, vc->act_state_vec);
    aw.merit.objPublished = vc->pre_obj_value;
    slqpKeepUserValues(vc);
    vc->s.obj_term_active = 1;
}

void restoreIncumbent(VR_context *vc)
{
    vrn_printf(vc, "MISQP restoring best incumbent point.\n");
    incumbentAsIterate(vc);
}

}  // namespace

int misqpCheckVars(VR_context *, int project, int32_t n, const int32_t *kinds, const double *lower, const double *upper,
                   double *x)
{
    int changed = 0;
    for (int32_t j = 0; j < n; ++j) {
        double v = x[j];
        const double lo = lower[j], up = upper[j];
        if (v < lo) {
            v = lo;
            changed = 1;
        } else if (v > up) {
            v = up;
            changed = 1;
        }
        if (kinds != nullptr && integerKind(kinds[j]) && std::isfinite(v) && v != std::floor(v)) {
            const double fl = std::floor(v), ce = std::ceil(v);
            if (ce - v < v - fl)
                v = ce <= up ? ce : fl;
            else
                v = fl >= lo ? fl : ce;
            changed = 1;
        }
        if (project) x[j] = v;
    }
    return changed;
}

void misqpCheckIncumbent(VR_context *vc, const double *xApp, const double *cApp, double fApp)
{
    ActiveWork *w = activeWork(vc);
    auto &aw = asWork(vc);
    const int32_t n = vc->num_vars, m = vc->num_cons;
    const double err = getFeasErrApp(vc, xApp, cApp, nullptr, nullptr, nullptr);
    const bool feasible = std::isfinite(fApp) &&
                          isFeasible(vc, n, m, xApp, vc->app_xLoBnds, vc->app_xUpBnds, err, slqpFeasTol(vc), cApp,
                                     vc->con_lobnds, vc->con_upbnds) != 0 &&
                          integral(vc, xApp);
    if (feasible && better(vc, fApp, aw.iter.misqpBestObj)) {
        aw.iter.misqpBestObj = fApp;
        std::copy_n(xApp, n, w->misqpBestX);
        if (m > 0) std::copy_n(cApp, m, w->misqpBestC);
        storeBestSolution(vc, xApp, vc->lambda, cApp, vc->objgrad, vc->jac_values, err, vc->opt_error, fApp);
    }
    if (!haveBest(vc)) return;
    vc->have_incumbent = 1;
    vc->incumbent_obj = aw.iter.misqpBestObj;
    vrn_malloc_double(vc, &vc->incumbent_x, n);
    std::copy_n(w->misqpBestX, n, vc->incumbent_x);
}

void misqpPrintIter(VR_context *vc)
{
    const auto &aw = asWork(vc);
    if (vc->opt.mip_outlevel == VR_MIP_OUTLEVEL_NONE || !aw.iter.stepAccepted) return;
    // The driver resolves the interval before the solve; a value it left
    // open prints every line.
    const int32_t interval = std::max(1, vc->opt.mip_outinterval);
    if (!(vc->num_iters % interval == 0 || vc->s.obj_term_active || vc->s.eval_state == VRN_STATE_DONE)) return;
    char line[160];
    int len = std::snprintf(line, sizeof line, "%8u  %8u  %10.2e  %9.2e", static_cast<unsigned>(vc->num_iters),
                            static_cast<unsigned>(vc->num_fc_evals), vrnSpaceObjToUser(vc, aw.merit.objPublished),
                            vc->feas_error);
    if (vc->have_incumbent)
        len += std::snprintf(line + len, sizeof line - len, "  %10.2e", vc->incumbent_obj);
    else
        len += std::snprintf(line + len, sizeof line - len, "%12s", "");
    if (vc->num_iters > 0)
        std::snprintf(line + len, sizeof line - len, " %9.1e %9.1e\n", vc->solve_d1, aw.iter.misqpStepLen);
    else
        std::snprintf(line + len, sizeof line - len, "\n");
    vrn_printf(vc, "%s", line);
}

double misqpGetNormdI(const VR_context *vc, const double *d)
{
    const int32_t *kinds = vc->pre_var_work_b;
    if (kinds == nullptr) return 0.0;
    double s = 0.0;
    for (int32_t j = 0; j < vc->pre_num_vars; ++j)
        if (integerKind(kinds[j])) s = std::max(s, std::fabs(d[j]));
    return s;
}

int misqpRescaleB(VR_context *vc, int32_t n, double *B, double gnorm)
{
    if ((vc->hessopt_used != VR_HESSOPT_BFGS && vc->hessopt_used != VR_HESSOPT_SR1) || B == nullptr || n <= 0) return 0;
    const int64_t len = static_cast<int64_t>(n) * (n + 1) / 2;
    double b = 0.0;
    for (int64_t k = 0; k < len; ++k) b = std::max(b, std::fabs(B[k]));
    const double s = gnorm / n;
    if (!(b > s && s > 1e-8)) return 0;
    const double f = s / b;
    for (int64_t k = 0; k < len; ++k) B[k] *= f;
    return 1;
}

void misqpRestart(VR_context *vc)
{
    auto &aw = asWork(vc);
    const double rootN = std::sqrt(static_cast<double>(std::max(1, vc->pre_num_vars)));
    aw.iter.delta = rootN * vc->opt.delta;
    aw.iter.misqpRadius = static_cast<int64_t>(std::fmin(std::floor(aw.iter.delta), 9.2e18));
    aw.iter.lpRadius = aw.iter.lpRadiusRatio * aw.iter.delta / rootN;
}

void misqpStartRecord(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    asWork(vc).iter.misqpBestObj = noBest(vc);
    vc->have_incumbent = 0;
    std::copy_n(vc->app_x, vc->num_vars, w->misqpBestX);
    if (vc->num_cons > 0) std::copy_n(vc->con_values, vc->num_cons, w->misqpBestC);
    misqpCheckIncumbent(vc, vc->app_x, vc->con_values, vc->obj_value);
}

bool misqpAfterPass(VR_context *vc)
{
    if (asWork(vc).iter.stepAccepted) {
        iterateInUserTerms(vc);
        misqpCheckIncumbent(vc, vc->app_x, vc->con_values, vc->obj_value);
    }
    misqpPrintIter(vc);
    if (vc->opt.mip_terminate != VR_MIP_TERMINATE_FEASIBLE || !vc->have_incumbent) return false;
    vc->s.return_code = VR_RC_MIP_TERM_FEAS;
    vc->s.eval_state = VRN_STATE_DONE;
    return true;
}

void misqpStopRules(VR_context *vc, int *code, bool *stop)
{
    auto &aw = asWork(vc);
    auto &it = aw.iter;
    const bool feasible = vc->s.obj_term_active != 0;
    // 1. A jump made: the incumbent reached is the stored best point.
    if (it.misqpRestartMark) {
        if (it.stepAccepted && feasible)
            storeBestSolution(vc, vc->app_x, vc->lambda, vc->con_values, vc->objgrad, vc->jac_values, vc->feas_error,
                              vc->opt_error, vc->obj_value);
        it.misqpRestartMark = 0;
    }
    const double f = vrnSpaceObjToUser(vc, aw.merit.objPublished);
    const double tol4 = (std::fabs(f) + 1.0) * 1e-4;
    // 2. Re-optimise from the incumbent when the iterate has fallen behind it.
    bool reopt = false;
    if (vc->opt.mip_relaxable == VR_MIP_RELAXABLE_NONE && haveBest(vc))
        reopt = gain(vc, f, it.misqpBestObj) > tol4 || !feasible;
    // 3. An ending on convergence (not a limit) may go on.
    const bool converged = (*code <= -1 && *code >= VR_RC_UNBOUNDED) || (*stop && *code == 0);
    if (converged) {
        if (reopt && it.misqpReopt < kMaxReopt) {
            *code = 0;
            *stop = false;
            vc->s.eval_state = VRN_STATE_EVAL_FC;
            it.misqpRestartMark = 1;
            it.misqpReopt += 1;
            return;
        }
        if (quasiNewtonStorage(vc) && it.misqpRescales < kMaxRescales &&
            misqpRescaleB(vc, vc->pre_num_vars, vc->pre_hess_values, aw.loop.gradInf)) {
            *code = 0;
            *stop = false;
            it.misqpRescaleMark = 1;
            it.misqpRescales += 1;
            return;
        }
        if (*code < 0 && it.misqpRestarts < kMaxRestarts &&
            (it.misqpRestarts == 0 || (feasible && gain(vc, it.misqpRestartObj, f) > (std::fabs(f) + 1.0) * 0.01))) {
            if (vc->have_incumbent) it.misqpRestartObj = vc->incumbent_obj;
            if (quasiNewtonStorage(vc)) (void)misqpRescaleB(vc, vc->pre_num_vars, vc->pre_hess_values, aw.loop.gradInf);
            *code = 0;
            *stop = false;
            it.misqpRelaxMark = 1;
            it.misqpRestarts += 1;
            misqpRestart(vc);
            return;
        }
    }
    // 4. A limit or an error ends on the incumbent.
    if (vc->have_incumbent && *code < VR_RC_UNBOUNDED && incumbentWins(vc, f)) {
        restoreIncumbent(vc);
        if (*code == VR_RC_ITER_LIMIT_INFEAS || *code == VR_RC_TIME_LIMIT_INFEAS || *code == VR_RC_FEVAL_LIMIT_INFEAS)
            *code = feasibleCode(*code);
    }
}

void misqpPrepareJump(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    auto &aw = asWork(vc);
    const int32_t n = vc->pre_num_vars;
    if (quasiNewtonStorage(vc)) (void)misqpRescaleB(vc, n, vc->pre_hess_values, aw.loop.gradInf);
    incumbentToSolver(vc);
    double *d = w->dTotal;
    double inf = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        d[j] = vc->pre_x[j] - vc->act_state_vec[j];
        inf = std::max(inf, std::fabs(d[j]));
    }
    vc->solve_d1 = norm2(d, n);
    aw.merit.stepInf = inf;
    aw.iter.misqpStepLen = misqpGetNormdI(vc, d);
    misqpRestart(vc);
    aw.merit.trialPending = 1;
    aw.merit.trialKind = 1;
    aw.merit.sqpPass = aw.eqpStep.sqpTry = 0;
    aw.eqpStep.used = 0;
    aw.loop.socAllowed = 0;
    aw.loop.searchTrials = 0;
}

void misqpFinish(VR_context *vc)
{
    auto &aw = asWork(vc);
    if (!aw.shape.misqp || !vc->have_incumbent) return;
    // When the current point is as good the incumbent is restored all the
    // same, so that the answer is the recorded incumbent.
    if (incumbentWins(vc, vc->obj_value))
        restoreIncumbent(vc);
    else
        incumbentAsIterate(vc);
    vc->s.return_code = feasibleCode(vc->s.return_code);
}

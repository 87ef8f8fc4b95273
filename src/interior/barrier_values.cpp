/*
 * Evaluates the barrier function at a trial point, with the constraint rows turned into residuals
 * that are zero when satisfied. barrierComputeFC copies the leading n entries of z to the solver's
 * variables, maps them to user space for the evaluation, maps the results back and hands them to
 * barrierFormFC. That one adds penalty, pair and log terms to the objective and subtracts bounds
 * and slacks from the rows. Both share the work record, where boundDiff and numAtBound are left
 * for later use.
 */
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "interior/barrier_pairs.h"
#include "interior/barrier_work.h"
#include "interior/cone_barrier.h"
#include "interior/cone_quad.h"
#include "interior/penalty_barrier.h"
#include "interior/restoration_prox.h"
#include "eval/eval.h"
#include "eval/space.h"

namespace {

// -mu log s of a slack; a non-positive slack adds nothing.
double slackLog(VR_context *vc, int32_t k, double s, double mu)
{
    // With mu 0.1 and s 0.5 this gives about 0.069. Without the guard, log would turn phi infinite
    // at zero and NaN below it.
    if (s > 0.0) return -mu * std::log(s);
    if (vc->opt.debug == VR_DEBUG_PROBLEM && vc->is_qcqp == 0)
        vrn_printf(vc, "ERROR: non-positive slack: %d, %g <formfc>\n", k, s);
    return 0.0;
}

}  // namespace

// fobjOut is taken before any log term is added, so it holds the objective with penalty and pair
// terms only; phiOut goes on to include the slack logs and the cone terms.
void barrierFormFC(VR_context *vc, BarrierWork *w, const double *z, const double *c, double f, double mu,
                   double *fobjOut, double *phiOut, double *cbOut)
{
    const double big = vc->opt.bndrange;
    const int32_t n = w->n, E = w->numEq, I = w->numSlacks, NX = w->numX, NR = w->numRows;
    double phi = f;
    for (int32_t i = 0; i < w->m; ++i) cbOut[w->colMap[i]] = c[i];
    conicQuadRows(w, z, cbOut, w->boundDiff);
    if (w->penActive)
        phi = !vc->bar_relax_active      ? phi * w->objWeight
              : proximalTermActive(vc, w) ? proximalityObjective(vc, w, z)
                                          : 0.0;
    for (int32_t j = n; j < w->numXPen; ++j) phi += w->penParam * z[j];
    // Complementarity pairs enter as the penalty term weight * sum x_p x_q.
    phi += barrierPairTerms(vc, w, z, nullptr);
    *fobjOut = phi;
    penaltyBarRows(w, z, cbOut);
    if (w->relaxEq)
        for (int32_t i = 0; i < w->numRelax; ++i) cbOut[i] -= z[w->numXPen + i];
    for (int32_t i = 0; i < E; ++i) cbOut[i] -= w->rowLo[i];
    int32_t atBound = 0;
    for (int32_t i = E; i < E + I; ++i) {
        const int32_t k = NX + (i - E);
        // A finite lower bound takes precedence; the upper one is used only without it.
        if (w->rowLo[i] > -big) {
            if (w->rowLo[i] >= cbOut[i]) ++atBound;
            w->boundDiff[i] = cbOut[i] - w->rowLo[i];
            cbOut[i] = w->boundDiff[i] - z[k];
        } else if (w->rowUp[i] < big) {
            if (cbOut[i] >= w->rowUp[i]) ++atBound;
            // boundDiff keeps the sign of value minus bound on both sides, so the residual negates
            // it here: value 7 under bound 10 stores -3 and leaves 3 - s, zero at s = 3.
            w->boundDiff[i] = cbOut[i] - w->rowUp[i];
            cbOut[i] = -w->boundDiff[i] - z[k];
        }
        phi += slackLog(vc, k, z[k], mu);
    }
    phi += coneBarrierRows(vc, w, z, mu, cbOut, w->boundDiff);
    const int32_t F = w->numExtraRows;
    for (int32_t j = 0; j < F; ++j) cbOut[NR + j] = z[w->fixedVar[j]] - w->fixedValue[j];
    // Bound slacks follow the row slacks and cone variables in z, while their rows follow the
    // fixed-variable rows in cbOut.
    const int32_t slack0 = NX + I + w->numConeVars;
    for (int32_t j = 0; j < w->numExtraVars; ++j) {
        const int32_t r = NR + F + j, k = slack0 + j;
        const double v = z[w->boundVar[j]], b = w->boundValue[j];
        w->boundDiff[r] = v - b;
        if (w->boundIsLower[j]) {
            if (v <= b) ++atBound;
            cbOut[r] = (v - b) - z[k];
        } else {
            if (v >= b) ++atBound;
            cbOut[r] = (b - v) - z[k];
        }
        phi += slackLog(vc, k, z[k], mu);
    }
    w->numAtBound = atBound;
    *phiOut = phi;
}

int barrierComputeFC(VR_context *vc, BarrierWork *w, const double *z, double *phiOut, double *cbOut)
{
    double *cOut = vc->is_lsq && vc->num_rsds > 0 ? vc->rsd_values : vc->con_values;
    for (int32_t j = 0; j < w->n; ++j) vc->pre_x[j] = z[j];
    // After undefined values a presolve that eliminated variables or
    // substituted rows has its maps repaired from one more evaluation,
    // whose result is not used.
    if (vc->s.eval_error == 0 && vrnSpaceEliminatesThroughRows(vc)) {
        vrnSpaceToUser(vc);
        callbackForFC(vc, 1, vc->app_x, nullptr, &vc->obj_value, cOut, vc->objgrad, vc->jac_values, nullptr, nullptr,
                      vc->user_params);
    }
    vrnSpaceToUser(vc);
    // Set ahead of the evaluation, so a 0 found afterwards marks undefined values, and the next
    // call sees it too.
    vc->s.eval_error = 1;
    vc->s.eval_state = VRN_STATE_EVAL_FC;
    const int r = callbackForFC(vc, 1, vc->app_x, nullptr, &vc->obj_value, cOut, vc->objgrad, vc->jac_values, nullptr,
                                nullptr, vc->user_params);
    vrnSpaceToSolver(vc);
    // The listed codes still go on to form phi and return 0, so callers must not take 0 as proof
    // of defined values.
    if (r != 0 && r != VR_RC_EVAL_ERR && r != -402 && r != -412) return 1;
    if (vc->s.eval_error == 0 && vc->pre_num_var_bnds > 0) {
        // Variables well inside their bounds at the current iterate keep
        // every later trial point inside them too.
        for (int32_t j = 0; j < w->n; ++j) {
            if (vc->pre_var_bnd_type[j] == BAR_KIND_EQUAL) continue;
            // Tests the current iterate, not the trial z. One qualifying variable is enough to
            // switch honorbnds_used.
            if (w->varUp[j] - w->z[j] > 1e-4 && w->z[j] - w->varLo[j] > 1e-4) {
                vc->pre_var_honorbnds[j] = 1;
                vc->honorbnds_used = VR_HONORBNDS_ALWAYS;
            }
        }
    }
    if (w->feasible.wanted || vc->con_honorbnds_given)
        checkFeasibility(vc, w, z, vc->pre_var_lobnds, vc->pre_var_upbnds, vc->pre_con_values, vc->pre_con_lobnds, 0.0,
                         w->feasible.started ? 0.0 : vc->opt.bar_feasmodetol, vc->pre_con_upbnds, w->feasible.started,
                         &w->feasible.trialFeasible, &w->feasible.trialInBounds);
    barrierFormFC(vc, w, z, vc->pre_con_values, vc->pre_obj_value, w->mu, &w->fobjTrial, phiOut, cbOut);
    return 0;
}

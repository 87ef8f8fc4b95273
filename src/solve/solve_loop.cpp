#include "solve/solve_loop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "solve/capabilities.h"
#include "core/context.h"
#include "core/guard.h"
#include "core/instance.h"
#include "core/newpoint.h"
#include "core/output.h"
#include "cuts/liftproject.h"
#include "eval/gmi_cuts.h"
#include "interior/barrier_cut_scope.h"
#include "interior/gmi_barrier.h"
#include "presolve/presolve_postsolve.h"
#include "presolve/presolve_transform.h"
#include "solve/algorithms.h"
#include "model/problem_load.h"
#include "solve/solve_entry.h"
#include "solve/solve_release.h"

namespace {

double largestMagnitude(const double *v, int64_t n)
{
    double big = 0.0;
    for (int64_t i = 0; v != nullptr && i < n; ++i) big = std::max(big, std::fabs(v[i]));
    return big;
}

// The postsolve of a finished run; ends the loop normally.
int finish(VR_context *vc)
{
    if (vc->s.eval_state == VRN_STATE_DONE && vc->opt.presolve != VR_PRESOLVE_NO)
        presolvePostProcess(vc, vc->presolver);
    return 1;
}

// Runs the working algorithm and returns its entry; null when it is not part
// of the build (the solve then ends with the internal-error code).
const VrnAlgorithmEntry *runAlgorithm(VR_context *vc)
{
    const bool active = vrnIsActiveCode(vc->algorithm_used);
    if (vc->opt.debug == VR_DEBUG_EXECUTION)
        vrn_printf(
            vc,
            active ? "--- Debug: start active-set/SQP alg (status=%d)\n" : "--- Debug: start barrier alg (status=%d)\n",
            vc->s.eval_state);
    const VrnAlgorithmEntry *entry = vrnFindAlgorithm(vc->algorithm_used);
    if (entry == nullptr || entry->run == nullptr) return nullptr;
    // The algorithm reaches the user's problem through the presolve's maps.
    vc->space_map = &kPresolveSpaceMap;
    entry->run(vc);
    return entry;
}

// The cut derivations an enclosing mixed-integer solve asks for after a
// successful direct interior-point solve: the barrier state is still there.
void deriveStoredCuts(VR_context *vc)
{
    if (vc->algorithm_used != VR_ALG_BAR_DIRECT || vc->s.return_code != 0) return;
    vc->barrier_cut_access = &kBarrierCutAccess;
    if (vc->gmi_cuts_wanted && !vc->is_lp) vc->gmi_cuts_status = barrierPostprocess_GGMI(vc);
    if (vc->liftproject_cuts_wanted) {
        const LiftProjectRelaxation rel{barrierCutsApply(vc), vc->pre_x, nullptr};
        vc->liftproject_cuts_status = postprocess_LiftProjectF(vc, rel);
    }
}

}  // namespace

int vrnSolveProblem(VR_context *vc)
{
    // Cuts stored by an earlier solve are not this solve's: none is
    // readable until a derivation of this solve says so.
    if (vc->gmi_cuts_wanted) {
        vc->gmi_cuts_status = VRN_CUTSTORE_NONE_DERIVED;
        vc->num_gmi_cuts = 0;
    }
    if (vc->liftproject_cuts_wanted) {
        vc->liftproject_cuts_status = VRN_CUTSTORE_NONE_DERIVED;
        vc->num_liftproject_cuts = 0;
    }
    for (;;) {
        presolveTransform(vc, vc->presolver);
        const VrnAlgorithmEntry *entry = runAlgorithm(vc);
        if (entry == nullptr) {
            // Not part of this build: the final report prints the EXIT line.
            vc->s.return_code = VR_RC_INTERNAL_ERROR;
            vc->s.eval_state = VRN_STATE_DONE;
            return 1;
        }
        const int32_t rc = vc->s.return_code;
        if (vc->s.eval_state == VRN_STATE_DONE && (rc == VR_RC_OUT_OF_MEMORY || rc == -505)) return 0;
        presolveUntransform(vc, vc->presolver);
        // A method that asked to be run again has prepared the next run.
        if (entry->restart != nullptr && entry->restart(vc) != 0) continue;
        const bool interior = vrnIsInteriorCode(vc->algorithm_used);
        const bool done = vc->s.eval_state == VRN_STATE_DONE;
        if (interior && done) deriveStoredCuts(vc);
        // A nearly feasible subproblem that ended infeasible gets its
        // crossover allowance.
        if (vc->is_subproblem && interior && done && vc->s.return_code <= -200 && vc->s.return_code >= -299 &&
            vc->feas_error <= 0.01 && vc->opt.bar_maxcrossit < 5)
            vc->opt.bar_maxcrossit = 5;
        if (!interior) return finish(vc);
        if (vc->opt.bar_maxcrossit <= 0 || !done || (vc->s.return_code != 0 && !vc->is_subproblem) ||
            vc->bar_num_cons_total <= 0)
            return finish(vc);
        // Crossover to the active-set method from the interior-point point.
        if (vc->opt.newpoint == VR_NEWPOINT_SAVEONE || vc->opt.newpoint == VR_NEWPOINT_SAVEALL) writeNewPoint(vc, 1, 0);
        vc->crossover_rc = vc->s.return_code;
        vc->solve_d1 = largestMagnitude(vc->bar_vec_trial, vc->pre_num_vars);
        vrn_free_tempwork_barrier(vc);
        vc->algorithm_used = VR_ALG_ACT_CG;
        vc->s.eval_state = VRN_STATE_SOLVING;
        const double lam = largestMagnitude(vc->pre_lambda, static_cast<int64_t>(vc->pre_num_vars) + vc->pre_num_cons);
        vc->merit_penalty = std::min(std::max(vc->merit_penalty, 10.0 * lam), 1e10);
        vc->eval_fail_state = 1;
        vc->obj_target_reached = 0;
        if (vc->opt.outlev > VR_OUTLEV_SUMMARY) vrn_printf(vc, "Starting crossover mode...\n");
    }
}

int VRN_restart(VR_context *vc, const double *x, const double *lambda)
{
    if (vrn_magic_check(vc, 0, "VRN_restart")) return VR_RC_BAD_VRPTR;
    if (vc->api_error == 1 || vc->problem_inited == 0) return VR_RC_ILLEGAL_CALL;
    return vrnRunTrapped(vc, [&] {
        VrnLock lock(vc);
        openPrintFile(vc);
        if (vc->opt.debug == VR_DEBUG_EXECUTION)
            vrn_printf(vc, "--- Debug: entered VRN_restart, status=%d\n", vc->s.eval_state);
        const int32_t n = vc->num_vars, m = vc->num_cons;
        if (x != nullptr) {
            vc->no_init_x = 0;
            std::memmove(vc->app_x, x, sizeof(double) * static_cast<size_t>(n));
        } else {
            vc->no_init_x = 1;
        }
        if (lambda != nullptr)
            std::memmove(vc->lambda, lambda, sizeof(double) * static_cast<size_t>(n + m));
        else
            std::fill_n(vc->lambda, n + m, 0.0);
        vrMarkNotSolved(vc);
        vc->warm_start_mode = 1;
        return 0;
    });
}

#include "solve/interior_restart.h"

#include "core/context.h"
#include "eval/eval.h"
#include "eval/measures.h"
#include "interior/restart.h"
#include "solve/solve_release.h"
#include "solve/startpoint.h"

namespace {

// The values at app_x, taken afresh; 0 when they are defined.
int evaluateAtStart(VR_context *vc)
{
    int32_t state = 0;
    return callbackEvalFCGAatX0(vc, &state, 1);
}

void restoreBest(VR_context *vc)
{
    restoreBestSolution(vc, &vc->feas_error, &vc->opt_error, &vc->obj_value, vc->app_x, vc->lambda, vc->con_values,
                        vc->objgrad, vc->jac_values);
}

}  // namespace

int vrnInteriorRestart(VR_context *vc)
{
    if (vc->bar_restart_state == 0) return 0;
    vrn_free_tempwork_barrier(vc);
    vc->s.eval_state = VRN_STATE_SOLVING;
    vc->num_bar_iters = 0;
    vc->restart_state = 0;
    if (vc->bar_phase == BAR_PHASE_NEW_START) {
        int r = restartNewStartPoint(vc, 1, 0, vc->best_x, vc->app_x);
        if (r == 0) r = evaluateAtStart(vc);
        if (r != 0) restoreBest(vc);
    } else if (vc->bar_phase == BAR_PHASE_TO_RESTORATION || vc->bar_phase == BAR_PHASE_TO_MAIN) {
        // A switch starts where the run stopped, not at its best point: the
        // values there are taken afresh, so that the start's rows belong to
        // its point.
        if (evaluateAtStart(vc) != 0) restoreBest(vc);
    }
    return 1;
}

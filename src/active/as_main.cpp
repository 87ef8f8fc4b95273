// The services of the active-set iteration around its passes: exit, restart,
// new points, the best point.
#include "active/as_main.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "active/active_work.h"
#include "active/as_debug.h"
#include "active/as_misqp.h"
#include "core/context.h"
#include "core/newpoint.h"
#include "core/output.h"
#include "eval/eval.h"
#include "eval/measures.h"
#include "eval/space.h"

// Does the bookkeeping around the passes: it ends or restarts a solve, offers accepted iterates to
// the user and moves points between the user's terms and the solver's. Mapping a point back to the
// solver depends on eval_state being set for it, so the functions here switch that state around
// the call. The kept user values work with a flag that the main loop clears before each trial
// evaluation, so a rejected last trial leads to a restore.
void slqpRestoreBestPoint(VR_context *vc)
{
    restoreBestSolution(vc, &vc->feas_error, &vc->opt_error, &vc->obj_value, vc->app_x, vc->lambda, vc->con_values,
                        vc->objgrad, vc->jac_values);
    const int32_t state = vc->s.eval_state;
    vc->s.eval_state = VRN_STATE_EVAL_GA;
    vrnSpaceToSolver(vc);
    vc->s.eval_state = state;
    std::copy_n(vc->pre_x, vc->pre_num_vars, vc->act_state_vec);
}

void slqpFinished(VR_context *vc)
{
    misqpFinish(vc);
    closeSlqpDebugFiles(vc);
    // Set last, so it stands whatever the finishing calls leave behind.
    vc->s.eval_state = VRN_STATE_DONE;
}

void restartInitialize(VR_context *vc)
{
    const double rootN = std::sqrt(static_cast<double>(std::max(1, vc->pre_num_vars)));
    vc->num_restarts += 1;
    auto &aw = asWork(vc);
    aw.iter.misqpRestartMark = 1;
    if (vc->opt.outlev > 1 && vc->opt.debug == VR_DEBUG_PROBLEM)
        vrn_printf(vc, "Performing restart %d of %d...\n", vc->num_restarts, vc->restarts_work);
    aw.iter.delta = rootN * vc->opt.delta;
    // The root cancels: with n = 4, opt.delta = 1 and a ratio of 0.8, delta is 2 and the LP radius
    // 0.8.
    aw.iter.lpRadius = aw.iter.lpRadiusRatio * aw.iter.delta / rootN;
    vc->merit_penalty = aw.merit.penaltyPrev = vc->opt.initpenalty;
    vc->restart_state = 0;
    aw.iter.penaltyIncrease = aw.iter.penaltyDecreaseRun = 0;
}

int slqpNewpoint(VR_context *vc)
{
    vrnSpaceToUser(vc);
    int r = 0;
    // A stop request is only noted; the saving, the process callback and the mapping back still
    // run.
    if (vc->newpt_callback != nullptr && callbackForNewPoint(vc, vc, vc->app_x, vc->lambda) != 1) r = 1;
    if (vc->opt.newpoint == VR_NEWPOINT_SAVEONE || vc->opt.newpoint == VR_NEWPOINT_SAVEALL) writeNewPoint(vc, 0, 0);
    if (vc->ms_process_callback_user != nullptr)
        (void)vc->ms_process_callback_user(vc, vc->app_x, vc->lambda, vc->ms_process_user_data_user);
    if (vc->sub_qp) vc->s.eval_state = VRN_STATE_EVAL_GA;
    vrnSpaceToSolver(vc);
    // The state stays at new point on return, so the caller has to put back its own.
    vc->s.eval_state = VRN_STATE_NEWPOINT;
    return r;
}

void slqpKeepUserValues(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    w->userObj = vc->obj_value;
    if (vc->con_values != nullptr) std::copy_n(vc->con_values, vc->num_cons, w->userCons);
    w->evalAtIterate = 1;
}

void slqpRestoreUserValues(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    // Nothing to do when the last evaluation was at the iterate, or when there is no work record.
    if (w == nullptr || w->evalAtIterate) return;
    vc->obj_value = w->userObj;
    if (vc->con_values != nullptr) std::copy_n(w->userCons, vc->num_cons, vc->con_values);
    w->evalAtIterate = 1;
}

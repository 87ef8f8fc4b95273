#include "solve/solve_release.h"

#include "active/active_work.h"
#include "active/lp_extlib.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/report_csv.h"
#include "solve/algorithms.h"
#include "eval/measures.h"
#include "interior/restart.h"
#include "interior/restoration_switch.h"

namespace {

// Runs one part of a release; a part that unwinds is reported and the first
// code kept, so that the parts after it still run. The status words the
// unwinding set are put back: a failed release does not end the solve.
template <class Part>
void releasePart(VR_context *vc, int &firstError, Part &&part) noexcept
{
    const int32_t returnCode = vc->s.return_code, evalState = vc->s.eval_state;
    try {
        part();
    } catch (const VrnUnwind &u) {
        vc->s.return_code = returnCode;
        vc->s.eval_state = evalState;
        if (firstError == 0) firstError = u.code;
        vrn_printf(vc, "WARNING: Release of solver work failed (code %d); releasing the rest.\n", u.code);
    } catch (...) {
        vc->s.return_code = returnCode;
        vc->s.eval_state = evalState;
        if (firstError == 0) firstError = VR_RC_INTERNAL_ERROR;
        vrn_printf(vc, "WARNING: Release of solver work failed (code %d); releasing the rest.\n", VR_RC_INTERNAL_ERROR);
    }
}

// The failures were reported as they happened; the release itself always
// completes.
void reportAfterRelease(VR_context *, int) {}

void releaseBarrier(VR_context *vc, int &firstError)
{
    releasePart(vc, firstError, [&] { vrnDestroyAlgorithmWork(vc, &vc->barrier_work); });
    vrn_free_double(&vc->bar_vec_trial);
}

// Between solves no restart is pending and the method is in no phase. The
// release between two runs of one solve keeps both: they are the restart
// request the next set-up reads.
void clearBarrierPhase(VR_context *vc)
{
    vc->bar_restart_state = 0;
    vc->bar_phase = BAR_PHASE_NONE;
    switchStateDestroy(vc);
}

// Between solves the active-set words stay with the record (they go on as
// the per-solve block does); the instance's release takes the record too.
void releaseActive(VR_context *vc, int &firstError, bool keepWords = true)
{
    if (keepWords)
        releasePart(vc, firstError, [&] { activeWorkReleaseStorage(vc); });
    else
        releasePart(vc, firstError, [&] { vrnDestroyAlgorithmWork(vc, &vc->active_work); });
    releasePart(vc, firstError, [&] { lpOutsideRelease(vc); });
}

// The finite-difference error control arrays, whatever gradopt now says.
void releaseErrorControl(VR_context *vc)
{
    vrn_free_double(&vc->fd_x);
    vrn_free_double(&vc->fd_lambda);
    vrn_free_double(&vc->fd_lagr_values);
    vrn_free_double(&vc->fd_steps);
    vrn_free_double(&vc->fd_err_bounds);
}

}  // namespace

void vrn_free_tempwork_barrier(VR_context *vc)
{
    int firstError = 0;
    releaseBarrier(vc, firstError);
    reportAfterRelease(vc, firstError);
}

void vrn_free_tempwork_active(VR_context *vc)
{
    int firstError = 0;
    releaseActive(vc, firstError);
    reportAfterRelease(vc, firstError);
}

void vrn_free_tempwork_locked(VR_context *vc)
{
    int firstError = 0;
    releaseErrorControl(vc);
    clearBarrierPhase(vc);
    releaseBarrier(vc, firstError);
    releaseActive(vc, firstError);
    // A warm start keeps writing to the same log and report.
    if (vc->warm_start_mode != 1) {
        closeCSVfile(vc);
        closePrintFile(vc);
    }
    reportAfterRelease(vc, firstError);
}

void vrnReleaseSolveWork(VR_context *vc)
{
    int firstError = 0;  // nothing to report to once the instance goes
    releaseErrorControl(vc);
    clearBarrierPhase(vc);
    releaseBarrier(vc, firstError);
    releaseActive(vc, firstError, false);
    vrn_free_double(&vc->x_init_copy);
    vrn_free_int(&vc->con_convex_flags);
    vrnFreeBestSolution(vc);
}

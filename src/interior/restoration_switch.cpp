#include "interior/restoration_switch.h"

#include "core/context.h"
#include "interior/barrier_work.h"
#include "interior/restart.h"

void switchInitialize(VR_context *vc, BarrierWork *w)
{
    vc->bar_restart_state = 0;
    w->mainModeDue = 0;
    if (vc->bar_phase == BAR_PHASE_TO_RESTORATION) {
        vc->bar_phase = BAR_PHASE_RESTORATION;
        ++vc->s.switch_count_c;
    } else if (vc->bar_phase == BAR_PHASE_FRESH || vc->bar_phase == BAR_PHASE_TO_MAIN) {
        vc->bar_phase = BAR_PHASE_MAIN;
    }
    w->mainPhaseIters = 0;
    w->restorationIters = 0;
    w->restoreStall = 0;
}

// Switching between the main phase of the interior-point method and its
// feasibility-restoration phase. A switch is a restart: the run ends with
// bar_restart_state set, the solve driver runs the method again and the
// set-up builds the start that bar_phase asks for.
#pragma once

struct VR_context;
struct BarrierWork;

// Start bookkeeping, at the end of every set-up: the pending restart or
// switch has been built, so bar_restart_state and the main-mode request are
// cleared; a requested switch into restoration becomes the restoration
// phase (one more switch counted), a fresh start or a return from
// restoration becomes the main phase; the phase counters and the stall
// count start again. A new start point (phase 7) keeps its phase.
void switchInitialize(VR_context *vc, BarrierWork *w);

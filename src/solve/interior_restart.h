// The interior point's restart, as the solve loop carries it out: the method
// abandons a run (bar_restart_state nonzero) and asks for one more, from a
// new start point (bar_phase BAR_PHASE_NEW_START) or at a switch between its
// main phase and the feasibility restoration. The restart is the interior
// point's entry's `restart` in the algorithm table.
#pragma once

struct VR_context;

// 0 when the run asked for no restart. Otherwise releases the run's work,
// puts the instance back to solving and builds the next run's start; 1.
// The restart state and the phase stay for the next set-up: they tell it
// which start to build, and its start bookkeeping clears them.
int vrnInteriorRestart(VR_context *vc);

// Whether the barrier problem of the last interior-point solve is one the
// cut derivations that follow it can read: the solver's own rows only, with
// no second-order cone rows, no relaxation or penalty rows and no rows the
// barrier problem adds (fixed-variable rows). The solve driver asks before
// it runs them.
#pragma once

struct VR_context;

// 1 when the derivations apply, 0 when the barrier problem holds such rows
// (or there is no barrier work).
int barrierCutsApply(const VR_context *vc);

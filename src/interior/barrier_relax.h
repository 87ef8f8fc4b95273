// Relaxation of the equality rows: with bar_relaxcons eqs or all, every
// equality row c - r = rhs carries a relaxation variable r bounded by the
// tiny amount w->relaxBound on either side. (The widening of inequality
// sides under ineqs or all is w->conBoundShift; it adds no variables.)
#pragma once

struct VR_context;
struct BarrierWork;

// Sets w->numRelax and w->relaxEq; before the dimensions are computed.
void barrierRelaxSetup(VR_context *vc, BarrierWork *w);

// Start values of the relaxation and conic auxiliary variables of z: 0.
void barrierRelaxInitVars(BarrierWork *w, double *z);

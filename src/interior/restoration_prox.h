// The proximal objective of the feasibility-restoration phase: while the
// objective is switched off the iteration minimises a weighted distance to
// the point where restoration began, 0.5 w s^2 ||x - c||^2 (scalar
// weighting, s = 1 / max(1, ||c||_inf)) or 0.5 w sum D_i (x_i - c_i)^2
// (diagonal weighting, D_i = 1 / max(1, c_i^2)), over the solver variables.
// It keeps the restoration from drifting along the feasible set.
#pragma once

struct VR_context;
struct BarrierWork;

// Whether the term replaces the objective now (restoration phase,
// objective switched off, bar_switchobj not none).
bool proximalTermActive(const VR_context *vc, const BarrierWork *w);

// Its value at x (solver variables), and its gradient into g[0..n).
double proximalityObjective(VR_context *vc, const BarrierWork *w, const double *x);
void proximalityGradient(VR_context *vc, const BarrierWork *w, const double *x, double *g);

// Its Hessian times v, added to out[0..n).
void proximalityUpdateWv(const VR_context *vc, const BarrierWork *w, const double *v, double *out);

// Its Hessian added to the x diagonal of the KKT matrix values.
void proximalityUpdateKKT(const VR_context *vc, BarrierWork *w);

// Weight after a barrier-parameter update: min(sqrt(mu), 0.01) / n while
// the term may act (w->proxActive), else 0.
void proximalityWeightUpdate(VR_context *vc, const BarrierWork *w);

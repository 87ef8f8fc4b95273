// Complementarity pairs in the barrier problem: the term w * sum x_p x_q of
// phi (w the pair weight, eval/compl.h) with its gradient.
#pragma once

struct VR_context;
struct BarrierWork;

// Nothing without pairs (w->pairs.grad null). Otherwise keeps the sum of the
// products at z in w->pairs.value and, when grad is given, the pair part of
// the gradient in w->pairs.grad, added to grad; returns the weighted term.
double barrierPairTerms(VR_context *vc, BarrierWork *w, const double *z, double *grad);

// out[0..n) += the pair terms' Hessian times v (nothing without pairs).
void barrierPairHv(VR_context *vc, const BarrierWork *w, const double *v, double *out);
// Whether the barrier problem carries complementarity pairs.
bool barrierHasPairs(const BarrierWork *w);
// Sum of the pair products at z (0 without pairs).
double barrierPairValue(VR_context *vc, const BarrierWork *w, const double *z);
// The first-order change of that sum along d at z: sum d_p z_q + d_q z_p.
double barrierPairSlope(VR_context *vc, const BarrierWork *w, const double *z, const double *d);

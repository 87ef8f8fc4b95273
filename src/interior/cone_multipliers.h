// The cone multipliers: each cone's block of multipliers (rows E + I on)
// pairs with its block of the cone variables as one complementarity pair
// <t_i, lambda_i>, kept inside the cone like a pair multiplier is kept
// positive, and the Nesterov-Todd scaling point of the pair (t, lambda)
// follows every change of either. Every routine does nothing without cones
// (a null record or one without cones).
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierCones;
struct BarrierWork;

// Cone multiplier blocks outside their cone are moved onto its boundary.
void coneMultipliersToBoundary(VR_context *vc, const BarrierCones *c, double *coneLambda);
// The primal replacement: a block with det(lambda_i) < mu^2 / det(t_i)
// becomes mu t_i^-1; then every block is lifted inside with the margin
// max(mu, 1e-15).
void coneMultipliersFromPrimal(VR_context *vc, const BarrierCones *c, const double *coneT, double *coneLambda,
                               double mu);
// Every block lifted inside its cone with the given margin.
void coneMultipliersInside(VR_context *vc, const BarrierCones *c, double *coneLambda, double margin);
// <t_i, lambda_i> of cone i when both heads are positive, else 0; capped
// (plain 0) at the head of t_i.
double conePairValue(const BarrierCones *c, int32_t i, const double *coneT, const double *coneLambda, int plain);

// The work's cone multipliers become t^-1 (a start with the least-squares
// estimate), and the scaling point is taken.
void coneMultipliersFromIterate(VR_context *vc, BarrierWork *w);
// The scaling point of the work's current pair (t, lambda).
void coneScalingPointUpdate(VR_context *vc, BarrierWork *w);

// The objective gradient with the cone rows' Lagrangian terms folded in,
// objGrad - M^T lambda_K over the solver variables (in the record's
// scratch), so that the solver-problem optimality error sees the cones;
// objGrad itself without cones.
const double *coneFoldGradient(VR_context *vc, const BarrierWork *w, const double *lambda, const double *objGrad);
// The user's multiplier of each cone's constraint, written into the solver
// multipliers preLambda (pre_lambda-shaped) from the work's cone
// multipliers and cone block. With the head u_0 of a cone's multipliers,
// -M^T u = u_0 grad c at a solution: an L2-norm constraint
// a^T x + |A x + b| <= r is the cone's head row, its multiplier u_0; a cone
// of the quadratic store, |y|^2 - t^2 <= 0, has 2 t_0 times that gradient
// (t_0 the head of the cone block), its multiplier u_0 / (2 t_0). Under
// the penalty scheme they are divided by the objective weight, as every
// row's is. The multipliers the evaluations take keep 0 on these rows (the
// conic barrier stands for their curvature); only the copies that go to
// the user take these values.
void coneUserMultipliers(const VR_context *vc, const BarrierWork *w, double *preLambda);
// *err raised to the largest |<t_i, lambda_i>| (barrier 0) or
// |<t_i, lambda_i> - mu| (barrier 1) over the cones, t the cone block of x
// and lambda_i the cone multipliers in lambda.
void coneComplementarityError(VR_context *vc, const BarrierWork *w, const double *x, const double *lambda, int barrier,
                              double mu, double *err);

// Fraction-to-the-boundary step lengths of the second-order cone blocks of a
// primal-dual step: the largest primal step keeping every cone of the
// iterate inside its cone and the largest dual step doing the same for the
// cone multipliers, each times the fraction tau, then both shortened
// together when a cone of the trial pair would lose centrality.
//
// The cones are those of the record as stored: rotated and scaled cones are
// standard cones z = M x + h in the cone block, so their steps are taken on
// the cone coordinates, not on the model's variables.
#pragma once

struct VR_context;
struct BarrierCones;
struct BarrierWork;

// Cone vectors x, lambda (the current point) and dx, dlambda (the step):
// *alphaP and *alphaD receive the cone steps in [0, 1]. A cone iterate that
// already lies on its cone's boundary (as the projections of the multiplier
// safeguards leave it) gets its largest step from the determinant along the
// step instead of the scaled rule, which needs an interior point. With no
// cones both are 1.
void coneStepLengths(VR_context *vc, const BarrierCones &c, const double *x, const double *dx, const double *lambda,
                     const double *dlambda, double tau, double mu, double *alphaP, double *alphaD);

// Lowers *alphaP and *alphaD to the cone steps of a barrier step (x, dx
// primal vectors, lambda, dlambda multiplier vectors of the barrier layout),
// with the work's fraction to the boundary and barrier parameter. Nothing
// when the run keeps no cones.
void barrierConeStepLengths(VR_context *vc, const BarrierWork *w, const double *x, const double *dx,
                            const double *lambda, const double *dlambda, double *alphaP, double *alphaD);

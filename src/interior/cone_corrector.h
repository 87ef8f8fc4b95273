// The cone block of the corrector right-hand side, in the Nesterov-Todd
// scaled form: with P = Q(w^(-1/2)) and v = P t = P^-1 lambda, the cone
// equation of the KKT system Q(w^-1) dt + dlambda = r becomes
// P dt + P^-1 dlambda = P^-1 r, so the target s of the scaled
// complementarity v o (P dt + P^-1 dlambda) = s enters as
// r = P (v^-1 o s); the centring part mu e enters exactly as mu t^-1.
#pragma once

struct VR_context;
struct BarrierWork;

struct ConeCorrectorPass {
    bool firstPass;   // the Mehrotra term of the predictor, else a corrector pass
    bool products;    // the complementarity products are taken (as for the slacks)
    int rule;         // barrier-parameter rule in force
    double mu;        // target
    double wp, wd;    // damping of the trial point of a corrector pass
    double alphaP, alphaD;
};

// Writes the cone block of rhs (primal layout) for the iterate (x, lambda)
// and the step (dx, dlambda); clears *stop when a cone's measure
// sqrt(det(P t) det(P^-1 lambda)) at the damped trial point lies outside
// (0.1 mu, 10 mu) in a corrector pass. Nothing without cones.
void coneCorrectorRhs(VR_context *vc, const BarrierWork *w, const ConeCorrectorPass &p, const double *x,
                      const double *lambda, const double *dx, const double *dlambda, double *rhs, int *stop);

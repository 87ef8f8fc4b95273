// The quadratic reformulation of L2-norm constraints inside the barrier
// problem. Reformulated constraint k owns the auxiliary vector
// y_k = (y_h, y_t) at the end of the x block (from NX - A +
// conic_quad_starts[k]); its defining rows a = M_q x + h_q - y follow the
// inequality rows; the constraint's own row is the inequality
// |y_t|^2 - y_h^2 <= 0 (bound kind 6, upper side), and each head has the
// bound row y_h >= 0 after the relaxation bound rows.
//
// Every routine does nothing when the work has no reformulated constraint.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

// Bound rows y_h >= 0 from bound row *next on, and the heads' lower bound 0.
void conicQuadBoundRows(BarrierWork *w, int32_t *next);
// The start slack of the row of solver constraint i when it is a
// reformulated one: max(floor, y_h^2 - |y_t|^2); false for other rows.
bool conicQuadSlack(const BarrierWork *w, int32_t i, const double *z, double floor, double *s);
// Row values at z: the constraint rows become |y_t|^2 - y_h^2 (before the
// inequality rows take their slacks), the defining rows
// cb = M_q x + h_q - y with boundDiff = M_q x + h_q.
void conicQuadRows(const BarrierWork *w, const double *z, double *cb, double *boundDiff);
// Jacobian entries from e on: the constraint rows (2 y_h, then -2 y_t,
// already on the upper side) and the defining rows' x entries; jac null:
// structure only (rows and columns). Returns the next entry.
int64_t conicQuadJacobian(BarrierWork *w, const double *z, double *jac, int64_t e);
// The -1 entries of y in its defining rows, from e on; jac null: structure.
int64_t conicQuadAuxColumns(BarrierWork *w, double *jac, int64_t e);
// Entries the two routines above add.
int64_t conicQuadJacobianCount(const BarrierWork *w);
// Curvature of the constraint rows on y for the multipliers lambda: -2 l on
// a head, 2 l on a tail; kept for the KKT matrix (conicQuadCurvature).
void conicQuadSetCurvature(BarrierWork *w, const double *lambda);
const double *conicQuadCurvature(const BarrierWork *w);
// out[y] = curvature(lambda) * v[y] over the auxiliary variables.
void conicQuadHv(const BarrierWork *w, const double *lambda, const double *v, double *out);
// The solver multiplier of each reformulated constraint: the multiplier of
// its head's defining row (the constraint's own row has no meaning in the
// solver problem).
void conicQuadLambdaToPre(const BarrierWork *w, const double *lambda, double *out);
// The objective gradient with the defining rows' Lagrangian terms folded in
// (objGrad - M_q^T nu, nu their multipliers), so that the solver-problem
// optimality error sees the L2-norm terms; objGrad itself without
// reformulated constraints.
const double *conicQuadFoldGradient(VR_context *vc, const BarrierWork *w, const double *lambda, const double *objGrad);
// Largest stationarity residual of the barrier Lagrangian over the
// auxiliary variables (their objective gradient is 0) for the multipliers
// lambda: the part of a candidate's optimality that the solver problem does
// not see, and that ties the head multipliers to the norm rows.
double conicQuadAuxStationarity(VR_context *vc, const BarrierWork *w, const double *lambda);

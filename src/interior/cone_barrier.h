// The conic barrier's terms in the barrier problem. With cone i of the cone
// block t = (t_0, .., t_{N-1}) written against its expression M_i x + h_i:
//   cone rows      c_b = M x + h - t          (rows E + I .. E + I + Nc - 1),
//   barrier        -(mu / 2) sum_i log det(t_i),
//   gradient       -mu t^-1 on the cone block (not scaled as slacks are),
//   Jacobian       M on the x columns, -1 on the cone variables,
//   curvature      Q(w^-1) v on the cone block, w the last scaling point:
//                  the primal-dual counterpart of a slack's lambda / s.
// Every routine does nothing when the run keeps no cones.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

// The cone rows of z into cb and their cone expressions M x + h into
// boundDiff; returns the barrier term -(mu / 2) sum log det(t_i). A cone
// variable outside its cone (head or determinant not positive) makes the
// barrier +infinity, so that no such point is ever taken as a trial.
double coneBarrierRows(VR_context *vc, const BarrierWork *w, const double *z, double mu, double *cb,
                       double *boundDiff);
// The barrier term alone, at the cone block of z.
double coneBarrierTerm(VR_context *vc, const BarrierWork *w, const double *z, double mu);
// Entries of M from e on (rows E + I + coordinate, columns the solver
// variables): rows and cols when given, vals when given. Returns the next
// entry.
int64_t coneMatrixEntries(const BarrierWork *w, int32_t *rows, int32_t *cols, double *vals, int64_t e);
// grad on the cone block = -mu t^-1, t the cone block of z.
void coneBarrierGradient(VR_context *vc, const BarrierWork *w, const double *z, double mu, double *grad);
// out on the cone block = Q(w^-1) v on the cone block.
void coneBarrierHv(VR_context *vc, const BarrierWork *w, const double *v, double *out);

// ---- the cone block among the slacks ---------------------------------------
// The cone block of z at a start: the cone expressions M x + h at the x
// block of z, each lifted into its cone's interior (det >= margin^2).
void coneStartBlock(VR_context *vc, const BarrierWork *w, double *z, double margin);
// The cone block of z after an additive move, pushed back into the
// interior with the same lift.
void coneKeepInterior(VR_context *vc, const BarrierWork *w, double *z, double margin);
// The largest |tail|^2 - head^2 over the cones of the cone vector v, 0 when
// every cone has its head at least as long as its tail.
double coneLargestExcess(const BarrierWork *w, const double *v);
// Each head of the cone vector v becomes sqrt(head^2 + lift^2).
void coneLiftHeads(const BarrierWork *w, double *v, double lift);
// The smaller of m and every cone head of the cone vector v.
double coneSmallestHead(const BarrierWork *w, const double *v, double m);
// The slack reset of the cone blocks: a cone whose expression u = M x + h
// (boundDiff) lies strictly inside its cone with det(u) > det(t) takes t = u,
// its rows become 0, phi and the squared row norm (consSq, consSqnorm) follow.
void coneResetBlocks(VR_context *vc, BarrierWork *w, double *z, double *phi, double *cb);

// Piecewise-linear model of the objective for the step LP, and the l1
// projection onto the null space of the working set.
//
// The model keeps a segment count, an interval width tied to the LP radius
// and a positive diagonal taken from the Hessian. The LP set-up only updates
// them while the piecewise-linear mode is on (shape.lpExtraBlocks), which the set-up never
// turns on, so no solve reaches these routines today.
#pragma once

#include <cstdint>

struct VR_context;

struct PLA {
    VR_context *vc = nullptr;
    int32_t state = 0;
    int32_t segments = 0;      // qp.pwlSegments at construction
    double *values = nullptr;  // one per variable of the user's problem
};

// A record with its array (num_vars entries); unwinds with -503 when memory
// runs out. PLAdestruct frees both; null does nothing.
PLA *PLAconstruct(VR_context *vc);
void PLAdestruct(PLA *pla);

// *interval = width k / (k + 1).
void PLAupdateInterval(VR_context *vc, int k, double *interval, double width);

// The model's diagonal diag [pre_num_vars] from a Hessian in coordinate form
// (zero-based): all 1 before the first iteration of the solve; afterwards
// diag[i] = min(1e5, max(1e-5, |h_ii|)) for every diagonal entry (the last
// of several wins), other variables keep their value. A Hessian option other
// than exact, BFGS, SR1 or Gauss-Newton is an internal error (-600).
void PLAupdateHessApprox(VR_context *vc, int64_t nnz, const int32_t *idx1, const int32_t *idx2, const double *values,
                         double *diag);

// p [n] = the projection of v [n] onto the null space of the working-set
// rows, through the dense QR factors of the working set (linear solver dense
// QR) or by a solve with the factored augmented system; work holds total
// (its order) doubles.
void l1proj(VR_context *vc, int n, int total, double *work, const double *v, double *p);

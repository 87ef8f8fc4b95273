// The preconditioner of the projected conjugate gradients (option
// cg_precond "chol").
//
// In the null space of the barrier Jacobian a slack step is fixed by the x
// step of its row: J_i dx + c_i ds_i = 0 with c_i the slack's coefficient
// (-s_i in scaled form), so ds_i = B_i dx with B_i = -J_i / c_i. The model
// Hessian restricted to that space is, on the x block,
//
//   C = H + J_I^T Sigma J_I,   Sigma_i = w_i / c_i^2,
//
// H the x-block Hessian and w_i the Hessian weight of row i's slack
// (lambda_i s_i, so Sigma_i = lambda_i / s_i). The preconditioner is an
// incomplete Cholesky factor L L^T ~ C; the rows without a slack (equality,
// fixed-variable and conic auxiliary rows) are kept exactly by a dense
// projection: Y = L^-1 A_E^T row by row and M = Y Y^T, factored by a pivoted
// QR. Applied to a residual r = (r_x, r_s) it gives the P-projection
//
//   y = r_x + B^T r_s,  u = P^-1 y - P^-1 A_E^T M^+ A_E P^-1 y,  g = (u, B u)
//
// with the multipliers of the system [G A^T; A 0] (g, v) = (r, 0), G the x
// Hessian approximation and the slack weights: v_E = M^+ A_E P^-1 y and
// v_i = (r_s,i - w_i g_s,i) / c_i.
//
// The structure is made once per start; the values and the factor once per
// iterate. A factor or a dense QR that fails leaves the preconditioner unset
// for that iterate, and the CG projects without it.
#pragma once

#include <cstdint>

struct VR_context;

// What the preconditioner reads of the barrier problem. The x block is
// z[0..numX); every other entry of z must be the slack of exactly one row.
struct CgPrecondView {
    int32_t numX = 0, dim = 0, rows = 0;
    int64_t nnz = 0;
    const int32_t *jacRow = nullptr, *jacCol = nullptr;  // [nnz] zero-based
    const double *jacValues = nullptr;                   // [nnz]
    const double *slackWeight = nullptr;                 // [dim - numX] Hessian weight of z[numX + k]
    // The x-block Hessian as one triangle (indices below numX); nnz 0 when
    // only products of it are available.
    int64_t hessNnz = 0;
    const int32_t *hessRow = nullptr, *hessCol = nullptr;
    const double *hessValues = nullptr;
};

struct CgPrecond;

// The structure for the pattern of view (its values are not read) into *out
// (which must be null; it holds the record as soon as it exists, so an
// allocation that unwinds leaves nothing the release cannot find). false,
// with *out released, when the layout does not fit (a row with more than
// one entry outside the x block, an entry of z outside the x block that is
// not exactly one row's slack) or the factor would not fit its index
// range. mem: extra entries per column of L.
bool cgPrecondMake(VR_context *vc, const CgPrecondView &view, int32_t mem, CgPrecond **out);
void cgPrecondFree(CgPrecond **p);

// Values and factor at the current iterate. false when no preconditioner
// can be used at this iterate (a slack coefficient of zero, a failed
// incomplete factor or dense QR).
bool cgPrecondForm(VR_context *vc, CgPrecond *p, const CgPrecondView &view);
// Whether the last form succeeded and has not been marked stale since.
bool cgPrecondReady(const CgPrecond *p);
// The iterate moved: the next use forms again.
void cgPrecondStale(CgPrecond *p);
// True when cgPrecondForm has run for the current iterate (with or without
// success).
bool cgPrecondFormed(const CgPrecond *p);

// g[dim] and v[rows] for the residual r[dim] (see above). Needs a ready
// preconditioner.
void cgPrecondApply(VR_context *vc, CgPrecond *p, const CgPrecondView &view, const double *r, double *g, double *v);

// The dense rows Y = L^-1 A_E^T of the last form: numDense rows of order
// entries each, row-major (null without rows lacking a slack).
int32_t cgPrecondOrder(const CgPrecond *p);
int32_t cgPrecondNumDense(const CgPrecond *p);
const double *cgPrecondDenseRows(const CgPrecond *p);

// The dense Cholesky form of the projection (the CG takes the QR): M =
// Y Y^T of the last form factored by Cholesky. The factorisation status: 0,
// or k > 0 when the leading minor of order k is not positive definite; the
// number of dense rows when there are none. The solve gives v := M^-1 v
// (numDense entries) and returns its status (non-zero: no factor, v kept);
// neither ever ends the process.
int cgPrecondDenseCholesky(VR_context *vc, CgPrecond *p);
int cgPrecondDenseCholeskySolve(VR_context *vc, CgPrecond *p, double *v);

// Rank of M at the last form (rows without a slack when none was dropped).
int32_t cgPrecondDenseRank(const CgPrecond *p);
// Shift the incomplete factor used at the last form.
double cgPrecondShift(const CgPrecond *p);

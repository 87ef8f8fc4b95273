// The equality-preconditioned augmented system of the CG preconditioner
// (interior/cg_precond.h): with the dense rows Y = L^-1 A_E^T of its last
// form (m_E rows of order n),
//
//   [ I    Y^T ] [ v ]   [ 0   ]
//   [ Y    0   ] [ w ] = [ r_w ],   so  w = -(Y Y^T)^-1 r_w = -M^-1 r_w,
//
// stored sparse (row j of the x block: its diagonal, then its entries in
// the columns n + k) and factored by the MA57 form. It is a sparse
// alternative to the dense QR of M; the CG itself solves with the QR.
#pragma once

#include <cstdint>

struct VR_context;
struct CgPrecond;
struct CgPrecondAug;

// The structure for the preconditioner's dense rows into *out (which must
// be null; it holds the record as soon as it exists). false, with nothing
// made, when the preconditioner has no dense rows; a failure of the solver
// back end leaves *out null and returns false with the instance's return
// code set.
bool cgPrecondAugMake(VR_context *vc, const CgPrecond *p, CgPrecondAug **out);
void cgPrecondAugFree(VR_context *vc, CgPrecondAug **a);

// Values from the preconditioner's last form, analysis when due, and the
// factorisation, with one retry at a tiny pivot threshold for a singular
// matrix and one with pivoting switched on for a sign change. The zero
// pivot tolerance follows the errors of the iterate:
// min(1e-8 max(feasError, optError), 1e-12). true when a valid factor
// exists.
bool cgPrecondAugFactor(VR_context *vc, CgPrecondAug *a, const CgPrecond *p, double feasError, double optError);

// w[m_E] for the right-hand side (0, rw), refined up to maxRefine times
// while the relative residual is above 1e-6 (the best solution kept).
// false without a valid factor (w = 0).
bool cgPrecondAugSolve(VR_context *vc, CgPrecondAug *a, const double *rw, double *w, int32_t maxRefine);

// Factorisations and value placements so far.
int32_t cgPrecondAugFactorCount(const CgPrecondAug *a);

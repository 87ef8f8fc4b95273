// Convexity detection: whether a sparse symmetric matrix (or its negative)
// is positive semidefinite, decided by the inertia of an LDL^T
// factorisation of the matrix with a small diagonal shift; and whether a
// quadratic or quadratically constrained problem is convex.
#pragma once

#include <cstdint>

struct VR_context;
struct VRQUAD;

// The number of negative pivots of the indefinite factorisation of the
// symmetric n x n matrix given by the 1-based triplets (rows1, cols1,
// values) of one triangle: the number of its negative eigenvalues. The
// index arrays are the caller's copies; the analysis may use them. A matrix
// that could not be factorised counts n. Work comes from the instance
// allocators (failure unwinds with -503).
int64_t vrnNegativeEigenvalueCount(VR_context *vc, int32_t n, int64_t nnz, int32_t *rows1, int32_t *cols1,
                                   const double *values);

// 1 when the matrix (negated when `negate` is 1) given by zero-based
// triplets of one triangle is positive semidefinite, else 0. rowStarts is
// not read. `used` and `shift` are work arrays of n ints. 1e-8 is added to
// every diagonal entry present, so a singular semidefinite matrix passes.
int isPosSemiDef(VR_context *vc, int negate, int32_t n, int64_t nnz, const double *values, const int64_t *rowStarts,
                 const int32_t *rows, const int32_t *cols, int32_t *used, int32_t *shift);

// 1 when the quadratic form of the store's terms k0..k1-1 (one owner: the
// objective or one constraint; Hessian form) is positive semidefinite
// (negated when `negate` is 1), else 0. Terms without two variables are
// left out.
int vrnQuadTermsPosSemiDef(VR_context *vc, const VRQUAD *q, int negate, int64_t k0, int64_t k1);

// 1 when the problem (a QP or QCQP) is shown convex, else 0. *decided is 1
// unless the answer could not be settled (a general objective, a failed
// test, a constraint the presolve removed). Only checkCons 0 is defined.
int convexCheck(VR_context *vc, int checkCons, int *decided);

// The convexity of the presolved problem as the problem analysis leaves it
// to the driver: a QP or QCQP with the option `convex` automatic is checked
// (unless the run stops after the presolve or the start point), and a yes
// makes `convexity` 1 (0 for a problem with complementarity pairs). The
// analysis has already settled linear programs and the user's word.
void vrnDetermineConvexity(VR_context *vc);

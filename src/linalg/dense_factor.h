// Dense Cholesky, LU and triangular solves.
//
// Two families:
// - LAPACK style (cdpotrf, cdpotf2, cdpotrs, cdtrtrs): column-major matrices,
//   element (i, j) from 1 at (i-1) + (j-1)*LDA; sizes, leading dimensions and
//   INFO by address; codes by value: UPLO 1 upper, 2 lower; TRANS 1 no
//   transpose, 2 transpose, 3 conjugate transpose (cdtrtrs only); DIAG 1 unit,
//   2 non-unit. INFO = -k: the k-th argument after the instance is invalid.
// - LINPACK style (cdpofa, cdtrsl, cdgefa, cdgesl): matrices addressed by rows,
//   element (i, j) from 0 at i*LDA + j; LDA, N and JOB by value, INFO by
//   address; IPVT holds 1-based row numbers.
// All arithmetic goes through the instance's BLAS layer. Nothing prints or
// stops; failures come back through INFO. cdpotrf, cdpofa, cdtrsl, cdgefa and
// cdgesl are timed under the option debug 1 (wall slot 9, num_dense_factors).
// The routines return 0.
#pragma once

struct VR_context;

// Cholesky A = U^T*U (UPLO 1) or L*L^T (UPLO 2), blocked by 64 columns above
// order 64. INFO k > 0: the leading minor of order k is not positive definite
// or its pivot is not finite; that pivot value stays in A(k, k).
int cdpotrf(VR_context *vc, int UPLO, const int *N, double *A, const int *LDA, int *INFO);
// Unblocked Cholesky; INFO as cdpotrf.
int cdpotf2(VR_context *vc, int UPLO, const int *N, double *A, const int *LDA, int *INFO);
// Solves A*X = B with the factor of cdpotrf (NRHS columns of B).
int cdpotrs(VR_context *vc, int UPLO, const int *N, const int *NRHS, const double *A, const int *LDA,
            double *B, const int *LDB, int *INFO);
// Solves op(A)*X = B, A triangular; with DIAG 2 a zero diagonal entry A(k, k)
// returns INFO k without solving.
int cdtrtrs(VR_context *vc, int UPLO, int TRANS, int DIAG, const int *N, const int *NRHS,
            const double *A, const int *LDA, double *B, const int *LDB, int *INFO);

// LINPACK Cholesky A = R^T*R, R upper triangular in the row addressing.
// INFO k >= 1: the leading minor of order k is not positive definite.
int cdpofa(VR_context *vc, double *A, int LDA, int N, int *INFO);
// Solves T*x = b or T^T*x = b, T triangular. JOB: units digit 0 lower,
// non-zero upper; tens digit 0 T*x = b, non-zero T^T*x = b. INFO k >= 1: the
// k-th diagonal entry is the first exact zero, B unchanged.
int cdtrsl(VR_context *vc, const double *T, int LDT, int N, double *B, int JOB, int *INFO);
// LU with partial pivoting. INFO k >= 1: the last exactly zero pivot (the
// factorisation is complete). N < 1 returns at once with INFO 0.
int cdgefa(VR_context *vc, double *A, int LDA, int N, int *IPVT, int *INFO);
// Solves A*x = b (JOB 0) or A^T*x = b (JOB != 0) with the factor of cdgefa.
// No test for zero pivots. N < 1 returns at once.
int cdgesl(VR_context *vc, const double *A, int LDA, int N, const int *IPVT, double *B, int JOB);

// Stand-in for the LAPACK routines that the solver takes from Intel MKL with
// 64-bit integers. They run on the LAPACK of Debian's OpenBLAS (32-bit
// integers) and, like the CBLAS stand-ins, return false without touching
// anything when a size lies beyond the 32-bit range.
#pragma once

#include "mkl/mkl_cblas.h"

namespace vrnmkl {

// dsyev: eigenvalues (jobz 'N') or eigenvalues and eigenvectors (jobz 'V') of
// a symmetric matrix held in the uplo ('U' or 'L') triangle of A (column-major,
// n x n, leading dimension lda). w receives the n eigenvalues in ascending
// order; work has lwork entries (lwork -1: size query into work[0]); *info as
// in LAPACK.
bool dsyev(char jobz, char uplo, MKL_INT n, double *A, MKL_INT lda, double *w, double *work,
           MKL_INT lwork, MKL_INT *info);

}  // namespace vrnmkl

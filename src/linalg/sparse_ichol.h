// Limited-memory incomplete Cholesky factorisation with an automatic
// diagonal shift (Lin and More): L L^T approximates A + alpha diag(colnorms),
// where the shift alpha is raised until the factorisation succeeds.
//
// Fortran-style interface: every argument is passed by address and every
// array counts from 1. Integers are 32-bit, except the column-pointer arrays,
// whose 64-bit entries hold values within the 32-bit range.
//
// Matrix A of order n: adiag[n] (its diagonal) and its strictly lower
// triangle in compressed columns: acolptr[n + 1] (acolptr[1] = 1), arowind
// (each row greater than its column, any order within a column), a (nnz).
// Factor L: ldiag[n] and its strictly lower triangle in compressed columns:
// lcolptr[n + 1], lrowind and l (rows ascending within each column). The
// arrays l and lrowind need room for nnz + n * p entries: column j of L keeps
// at most (entries of column j of A) + p entries.
#pragma once

#include <cstdint>

// Computes L. On entry *alpha is a lower bound for the shift (a value not
// above 0 means 1e-3); on return it holds the shift used.
// Work: iwa[3n], wa1[n], wa2[n].
// Returns 0 on success; -1 when A or the initial shift holds a value that is
// not finite, or the factor came out with one (nothing usable in L); -2 when
// the next shift to try would exceed 1e20 (the shift acts on the scaled
// matrix, whose entries are at most 1 in magnitude), in which case L holds
// the last, failed attempt. The shift search therefore always ends.
int dicfs_(int *n, int *nnz, double *a, double *adiag, int64_t *acolptr, int *arowind, double *l,
           double *ldiag, int64_t *lcolptr, int *lrowind, int *p, double *alpha, int *iwa,
           double *wa1, double *wa2);

// One factorisation in place. On entry a, diag, colptr and rowind hold the
// matrix as above (arrays with room for nnz + n * p entries); on exit L.
// info: 0 on success, -j when the pivot of column j is not positive (or not a
// number). Work: indr[n], indf[n], list[n], w[n].
void dicf_(int *n, int *nnz, double *a, double *diag, int64_t *colptr, int *rowind, int *p,
           int *info, int *indr, int *indf, int *list, double *w);

// Reorders keys[1..n] so that keys[k] splits them by magnitude of x: every
// earlier key has |x| not above |x[keys[k]]|, every later key not below.
// Nothing is done for n <= 1, k < 1 or k > n.
void dsel2_(int *n, double *x, int *keys, int *k);

// Sorts keys[1..n] ascending: by insertion, and by heap sort.
void insort_(int *n, int *keys);
void ihsort_(int *n, int *keys);

// Triangular solve with the factor, overwriting r[n]: task 1 solves L x = r,
// task 2 solves L^T x = r; any other task does nothing.
void dstrsol_(int *n, double *l, double *ldiag, int64_t *jptr, int *indr, double *r, int *task);

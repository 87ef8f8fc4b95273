// Stand-in for the math library's sparse direct solver with 64-bit integers
// (pardiso_64), real symmetric indefinite matrices only (mtype -2), built on
// sequential MUMPS (mumps_seq/mumps_sym.h). Only the call shape, the
// parameters and the statuses the barrier systems use are given:
//
//   pt[64]   handle; zeroed by the caller before the first call, released by
//            phase -1. The stand-in keeps its record in pt[0].
//   phase    11 analysis, 22 numerical factorisation, 33 solve, 23
//            factorisation and solve, -1 release.
//   a, ia, ja  the upper triangle by rows, one-based: ia[n + 1] row starts,
//            ja column indices ascending within each row, a values.
//   b, x     right-hand side and solution (nrhs 1); with iparm(6) = 1 the
//            solution is written over b.
//
// iparm (one-based numbering as in the documentation of the library):
//   in:  2 fill-in ordering (0 minimum degree, 2 nested dissection), 6, 11
//        scaling, 19 = -1 asks the analysis for its operation count, 60
//        out-of-core (0 no, 1 when memory runs short, 2 yes); 4, 8, 10, 13,
//        21, 25, 34 are accepted (the stand-in always factorises fully and
//        solves directly, so phase 23 is a factorisation followed by a
//        solve; null pivots are found at MUMPS's own tolerance rather than
//        perturbed at 10^-iparm(10)).
//   out: 14 perturbed (null) pivots, 18 entries of the factors, 19 millions of operations of the
//        factorisation (analysis), 20 iterations (0), 22 / 23 positive /
//        negative eigenvalues, 30 zero pivots (0: positive definite types
//        only).
//
// error: 0; -1 inconsistent input (also columns not ascending in a row, or a
// phase before its analysis or factorisation); -2 not enough memory; -3
// ordering failed; -4 zero pivot; -5 other internal error; -7 singular
// diagonal; -9 not enough memory for out-of-core; -11 out-of-core file
// error.
#pragma once

typedef void *_MKL_DSS_HANDLE_t;

void pardiso_64(_MKL_DSS_HANDLE_t pt, const long long *maxfct, const long long *mnum, const long long *mtype,
                const long long *phase, const long long *n, const void *a, const long long *ia, const long long *ja,
                long long *perm, const long long *nrhs, long long *iparm, const long long *msglvl, void *b, void *x,
                long long *error);

// Error codes named.
constexpr long long PARDISO_ERR_INPUT = -1;
constexpr long long PARDISO_ERR_MEMORY = -2;
constexpr long long PARDISO_ERR_REORDER = -3;
constexpr long long PARDISO_ERR_ZERO_PIVOT = -4;
constexpr long long PARDISO_ERR_INTERNAL = -5;
constexpr long long PARDISO_ERR_DIAG_SINGULAR = -7;
constexpr long long PARDISO_ERR_OOC_MEMORY = -9;
constexpr long long PARDISO_ERR_OOC_RW = -11;

// Stand-in for the math library's service routines (buffer release, thread
// controls and the reproducibility branch). Our backend keeps no internal
// buffers, so releasing them is a no-op; thread counts and the branch are
// recorded so that callers can read them back. Where OpenBLAS is linked into
// the process it is the BLAS backend, and the BLAS thread count in force is
// handed on to it when it keeps one of its own.
#pragma once

void MKL_Free_Buffers();
// Global thread count of the math library (values below 1 are taken as 1).
void mkl_set_num_threads(int n);
int mkl_get_max_threads();
void mkl_set_dynamic(int flag);
int mkl_get_dynamic();

// Thread counts of single domains; they take precedence over the global
// count for work of that domain. 0 clears a domain's own count.
constexpr int MKL_DOMAIN_BLAS = 1;
constexpr int MKL_DOMAIN_PARDISO = 4;
void mkl_domain_set_num_threads(int n, int domain);
// The count in force for the domain: its own count when set, else the
// global one.
int mkl_domain_get_max_threads(int domain);

// Reproducibility branch codes: 3 compatible, 4 SSE2, 9 AVX, 10 AVX2,
// 12 AVX-512. The automatic branch is the best one the processor supports.
int mkl_cbwr_get_auto_branch();
// Sets the branch; returns 0, or -1 for a code below 1 (the branch is kept).
int mkl_cbwr_set(int branch);
// The branch last set (0 before any set).
int mkl_cbwr_get_branch();

// Sets OpenBLAS's thread count when OpenBLAS is linked into the process and
// keeps a count of its own; returns 1 when it was set, 0 otherwise (no
// OpenBLAS, or its OpenMP build, whose BLAS work runs with the OpenMP
// runtime's count). n below 1 is taken as 1.
int vrn_openblas_set_num_threads(int n);

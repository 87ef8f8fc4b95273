// Stand-ins for the Intel MKL service routines that the solver uses: thread
// controls, conditional numerical reproducibility and buffer release. They
// act on Debian's OpenBLAS (OpenMP build), which stands in for MKL here.
#pragma once

namespace vrnmkl {

// Conditional numerical reproducibility settings (MKL's MKL_CBWR_* values)
// and the status codes of mkl_cbwr_set.
constexpr int MKL_CBWR_BRANCH = 1;
constexpr int MKL_CBWR_ALL = ~0;
constexpr int MKL_CBWR_OFF = 0;
constexpr int MKL_CBWR_AUTO = 2;
constexpr int MKL_CBWR_COMPATIBLE = 3;
constexpr int MKL_CBWR_SUCCESS = 0;
constexpr int MKL_CBWR_ERR_INVALID_INPUT = -2;

// Threads that the math library may use in one call (at least 1).
int mkl_get_max_threads();
// Sets that count process-wide; values below 1 are ignored.
void mkl_set_num_threads(int n);
// Sets the count for the calling thread (here process-wide) and returns the
// previous count.
int mkl_set_num_threads_local(int n);
// Dynamic adjustment of the thread count: accepted and remembered; OpenBLAS
// already runs single-threaded inside an OpenMP parallel region.
void mkl_set_dynamic(int flag);
int mkl_get_dynamic();
// Reproducibility: OpenBLAS gives the same result for the same thread count,
// so every documented setting is accepted and remembered.
int mkl_cbwr_set(int setting);
int mkl_cbwr_get(int which);
// Releases the math library's internal buffers: nothing to release here.
void mkl_free_buffers();

}  // namespace vrnmkl

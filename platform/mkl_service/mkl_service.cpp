#include "mkl_service/mkl_service.h"

#include <atomic>

// Declared weak so that the library does not require OpenBLAS: the symbol is
// null unless OpenBLAS is linked into the process.
extern "C" void openblas_set_num_threads(int num_threads) __attribute__((weak));
extern "C" int openblas_get_parallel(void) __attribute__((weak));

namespace {
std::atomic<int> g_threads{1};
std::atomic<int> g_dynamic{1};
std::atomic<int> g_blas_threads{0};
std::atomic<int> g_pardiso_threads{0};
std::atomic<int> g_branch{0};

// The BLAS work runs with the BLAS domain's count when one is set.
void pushBlasThreads()
{
    vrn_openblas_set_num_threads(mkl_domain_get_max_threads(MKL_DOMAIN_BLAS));
}
}  // namespace

void MKL_Free_Buffers() {}

void mkl_set_num_threads(int n)
{
    g_threads.store(n > 0 ? n : 1);
    pushBlasThreads();
}

int mkl_get_max_threads() { return g_threads.load(); }
void mkl_set_dynamic(int flag) { g_dynamic.store(flag != 0); }
int mkl_get_dynamic() { return g_dynamic.load(); }

void mkl_domain_set_num_threads(int n, int domain)
{
    const int value = n > 0 ? n : 0;
    if (domain == MKL_DOMAIN_BLAS) {
        g_blas_threads.store(value);
        pushBlasThreads();
    } else if (domain == MKL_DOMAIN_PARDISO) {
        g_pardiso_threads.store(value);
    }
}

int mkl_domain_get_max_threads(int domain)
{
    int own = 0;
    if (domain == MKL_DOMAIN_BLAS) own = g_blas_threads.load();
    if (domain == MKL_DOMAIN_PARDISO) own = g_pardiso_threads.load();
    return own > 0 ? own : g_threads.load();
}

int mkl_cbwr_get_auto_branch()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 12;
    if (__builtin_cpu_supports("avx2")) return 10;
    if (__builtin_cpu_supports("avx")) return 9;
    if (__builtin_cpu_supports("sse2")) return 4;
#endif
    return 3;
}

int mkl_cbwr_set(int branch)
{
    if (branch < 1) return -1;
    g_branch.store(branch);
    return 0;
}

int mkl_cbwr_get_branch() { return g_branch.load(); }

int vrn_openblas_set_num_threads(int n)
{
    if (openblas_set_num_threads == nullptr) return 0;
    // An OpenMP build of OpenBLAS (parallel mode 2) takes its count from the
    // OpenMP runtime, and setting it would change the runtime's count for
    // the whole process; its BLAS work follows the OpenMP settings instead.
    if (openblas_get_parallel != nullptr && openblas_get_parallel() == 2) return 0;
    openblas_set_num_threads(n > 0 ? n : 1);
    return 1;
}

#include "mkl_service/mkl_service.h"

#include <atomic>

namespace {
std::atomic<int> g_threads{1};
std::atomic<int> g_dynamic{1};
}  // namespace

void MKL_Free_Buffers() {}
void mkl_set_num_threads(int n) { g_threads.store(n > 0 ? n : 1); }
int mkl_get_max_threads() { return g_threads.load(); }
void mkl_set_dynamic(int flag) { g_dynamic.store(flag != 0); }
int mkl_get_dynamic() { return g_dynamic.load(); }

// MKL service stand-ins over OpenBLAS (see mkl_service.h).
#include "mkl/mkl_service.h"

#include <atomic>

extern "C" {
void openblas_set_num_threads(int num_threads);
int openblas_get_num_threads(void);
}

namespace vrnmkl {

namespace {
std::atomic<int> dynamicFlag{1};
std::atomic<int> cbwrSetting{MKL_CBWR_OFF};
}  // namespace

int mkl_get_max_threads()
{
    // A count below 1 is reported as 1, so callers can divide by the result or size arrays with
    // it.
    int n = openblas_get_num_threads();
    return n < 1 ? 1 : n;
}

void mkl_set_num_threads(int n)
{
    if (n >= 1)
        openblas_set_num_threads(n);
}

int mkl_set_num_threads_local(int n)
{
    // The old count is read before the new one is set. As the change reaches the whole process, a
    // caller that wants it undone has to pass the returned value back in.
    int previous = mkl_get_max_threads();
    mkl_set_num_threads(n);
    return previous;
}

void mkl_set_dynamic(int flag) { dynamicFlag.store(flag != 0 ? 1 : 0); }

int mkl_get_dynamic() { return dynamicFlag.load(); }

int mkl_cbwr_set(int setting)
{
    if (setting < 0)
        return MKL_CBWR_ERR_INVALID_INPUT;
    cbwrSetting.store(setting);
    return MKL_CBWR_SUCCESS;
}

int mkl_cbwr_get(int which)
{
    (void)which;
    return cbwrSetting.load();
}

void mkl_free_buffers() {}

}  // namespace vrnmkl

// MKL LAPACK stand-ins over the LAPACK of OpenBLAS (see mkl_lapack.h).
#include "mkl/mkl_lapack.h"

#include <cstddef>
#include <cstdint>

extern "C" void dsyev_(const char *jobz, const char *uplo, const int *n, double *a, const int *lda,
                       double *w, double *work, const int *lwork, int *info, size_t jobzLen,
                       size_t uploLen);

namespace vrnmkl {

bool dsyev(char jobz, char uplo, MKL_INT n, double *A, MKL_INT lda, double *w, double *work,
           MKL_INT lwork, MKL_INT *info)
{
    // A size query passes as well, since lwork = -1 lies inside the range. A size of 2147483648
    // does not, and then *info keeps its old value.
    auto fits = [](MKL_INT v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (!fits(n) || !fits(lda) || !fits(lwork))
        return false;
    int n32 = static_cast<int>(n), lda32 = static_cast<int>(lda), lwork32 = static_cast<int>(lwork);
    int info32 = 0;
    // The two trailing 1s are the lengths of jobz and uplo, which the Fortran calling convention
    // passes by value after the other arguments.
    dsyev_(&jobz, &uplo, &n32, A, &lda32, w, work, &lwork32, &info32, 1, 1);
    *info = info32;
    return true;
}

}  // namespace vrnmkl

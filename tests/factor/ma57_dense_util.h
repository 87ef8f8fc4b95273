// Helpers of the MA57-form tests: an instance, dense symmetric test
// matrices and the LAPACK eigenvalue count used as the inertia oracle.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/context.h"
#include "core/instance.h"
#include "vorano.h"

extern "C" void openblas_set_num_threads(int num_threads);
extern "C" void dsyev_(const char *jobz, const char *uplo, const int *n, double *a, const int *lda,
                       double *w, double *work, const int *lwork, int *info, size_t, size_t);

namespace ma57test {

// A fresh instance (own BLAS loops unless bound) released at the end.
class Instance {
public:
    Instance()
    {
        // One thread: the OpenMP team only slows small problems down.
        openblas_set_num_threads(1);
        int32_t rc = 0;
        vc_ = vrn_new_basic(nullptr, nullptr, nullptr, &rc);
        if (vc_ == nullptr) ADD_FAILURE() << "vrn_new_basic failed with " << rc;
    }
    ~Instance()
    {
        if (vc_ != nullptr) VRN_free(&vc_);
    }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;
    operator VR_context *() const { return vc_; }
    VR_context *operator->() const { return vc_; }

private:
    VR_context *vc_ = nullptr;
};

// Dense symmetric matrix, column-major, n x n.
struct Dense {
    int n = 0;
    std::vector<double> a;
    explicit Dense(int n_) : n(n_), a(static_cast<size_t>(n_) * n_, 0.0) {}
    double &operator()(int i, int j) { return a[static_cast<size_t>(i) + static_cast<size_t>(j) * n]; }
    double operator()(int i, int j) const { return a[static_cast<size_t>(i) + static_cast<size_t>(j) * n]; }
    void set(int i, int j, double v)
    {
        (*this)(i, j) = v;
        (*this)(j, i) = v;
    }
};

// Eigenvalues by LAPACK dsyev, ascending.
inline std::vector<double> eigenvalues(const Dense &m)
{
    std::vector<double> a = m.a, w(m.n);
    int n = m.n, lwork = -1, info = 0;
    double q = 0;
    dsyev_("N", "U", &n, a.data(), &n, w.data(), &q, &lwork, &info, 1, 1);
    lwork = static_cast<int>(q);
    std::vector<double> work(std::max(1, lwork));
    dsyev_("N", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
    EXPECT_EQ(info, 0);
    return w;
}

// Inertia from the eigenvalues: negatives and numerical zeros (relative to
// the largest magnitude).
struct Inertia {
    int neg = 0, zero = 0, pos = 0;
};
inline Inertia inertia(const Dense &m, double reltol = 1e-10)
{
    std::vector<double> w = eigenvalues(m);
    double big = 0;
    for (double x : w) big = std::max(big, std::fabs(x));
    Inertia r;
    for (double x : w) {
        if (std::fabs(x) <= reltol * std::max(big, 1.0)) r.zero++;
        else if (x < 0) r.neg++;
        else r.pos++;
    }
    return r;
}

// Random symmetric indefinite matrix with entries in [-1, 1] of density
// `fill` (diagonal always present unless zeroDiag).
inline Dense randomSymmetric(int n, double fill, unsigned seed, bool zeroDiag = false)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0), p(0.0, 1.0);
    Dense m(n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i)
            if (i == j ? !zeroDiag : p(g) < fill) m.set(i, j, u(g));
    return m;
}

// Saddle-point matrix [H B^T; B 0] with H (nh x nh) symmetric positive
// definite and B (nc x nh) of full row rank when nc <= nh.
inline Dense saddle(int nh, int nc, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Dense m(nh + nc);
    for (int i = 0; i < nh; ++i) {
        m.set(i, i, 4.0 + u(g));
        if (i + 1 < nh) m.set(i, i + 1, 0.5 * u(g));
    }
    for (int r = 0; r < nc; ++r) {
        m.set(nh + r, r % nh, 1.0 + 0.1 * u(g));
        m.set(nh + r, (3 * r + 1) % nh, u(g));
    }
    return m;
}

}  // namespace ma57test

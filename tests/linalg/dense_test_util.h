// Helpers shared by the tests of the dense kernels: an instance with its
// output captured, the BLAS binding of a test instance, random data, and the
// reference implementations (Debian's netlib CBLAS and LAPACK) loaded at run
// time so that they do not clash with the OpenBLAS the library links.
#pragma once

#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1  // dlmopen, dlinfo
#endif

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"
#include "linalg/blas_layer.h"
#include "vorano.h"

extern "C" void openblas_set_num_threads(int num_threads);

namespace dense_test {

// A fresh instance whose messages are collected in `out`.
class Instance {
public:
    Instance()
    {
        int32_t rc = 0;
        vc_ = vrn_new_basic(&Instance::collect, this, nullptr, &rc);
        if (vc_ == nullptr)
            ADD_FAILURE() << "vrn_new_basic failed with " << rc;
    }
    ~Instance()
    {
        if (vc_ != nullptr) {
            endBlasLapack(vc_->blas_loaded, &vc_->blas_lib);
            VRN_free(&vc_);
        }
    }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    VR_context *get() const { return vc_; }
    VR_context *operator->() const { return vc_; }
    operator VR_context *() const { return vc_; }

    // Binds the BLAS layer the way a solve entry does: the working choice
    // from the option blasoption (-1 resolved to 1), then initBlasLapack.
    void bind(int blasoption, const char *lib = nullptr)
    {
        // The MKL stand-in runs OpenBLAS on one thread in the tests: its
        // OpenMP team only slows small problems down on a loaded machine.
        openblas_set_num_threads(1);
        vc_->opt.blasoption = blasoption;
        if (lib != nullptr) {
            vrn_free_char(&vc_->opt.blasoptionlib);
            vc_->opt.blasoptionlib = vrn_strdup(vc_, lib);
            vc_->blas_loaded = 0;
        }
        vc_->blasoption_used = blasoption == -1 ? 1 : blasoption;
        initBlasLapack(vc_, &vc_->blasoption_used, vc_->opt.blasoptionlib, &vc_->blas_loaded,
                       &vc_->blas_lib);
    }

    std::string out;

private:
    static int collect(const char *text, void *self)
    {
        static_cast<Instance *>(self)->out += text;
        return 0;
    }
    VR_context *vc_ = nullptr;
};

// Deterministic random numbers.
class Random {
public:
    explicit Random(unsigned seed = 12345) : gen_(seed) {}
    double uniform(double lo = -1.0, double hi = 1.0)
    {
        return std::uniform_real_distribution<double>(lo, hi)(gen_);
    }
    std::vector<double> vector(size_t n, double lo = -1.0, double hi = 1.0)
    {
        std::vector<double> v(n);
        for (double &x : v)
            x = uniform(lo, hi);
        return v;
    }

private:
    std::mt19937_64 gen_;
};

inline double maxAbs(const std::vector<double> &v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

// max |a - b| / max(1, max |b|) over two arrays of equal size.
inline double relDiff(const std::vector<double> &a, const std::vector<double> &b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d / std::max(1.0, maxAbs(b));
}

inline double relDiff(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

// Looks up a symbol of a library loaded for reference results.
template <class Fn>
Fn symbol(void *handle, const char *name)
{
    void *p = handle != nullptr ? dlsym(handle, name) : nullptr;
    return reinterpret_cast<Fn>(p);
}

// Loads the reference libraries in a link-map namespace of their own, so
// that neither they nor their internal calls meet the OpenBLAS that the test
// program links (nor its sanitizer runtime). The LAPACK goes into the
// namespace of the BLAS, whose soname (libblas.so.3) then satisfies the
// LAPACK's dependency: the reference runs on reference code only.
inline Lmid_t &referenceNamespace()
{
    static Lmid_t lmid = LM_ID_NEWLM;
    return lmid;
}

inline void *openReference(const char *path)
{
    Lmid_t &lmid = referenceNamespace();
    void *handle = dlmopen(lmid, path, RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr && lmid == LM_ID_NEWLM) {
        Lmid_t created;
        if (dlinfo(handle, RTLD_DI_LMID, &created) == 0)
            lmid = created;
    }
    return handle;
}

constexpr const char *kNetlibBlas = "/usr/lib/x86_64-linux-gnu/blas/libblas.so.3";
constexpr const char *kNetlibLapack = "/usr/lib/x86_64-linux-gnu/lapack/liblapack.so.3";

// Debian's netlib CBLAS (reference BLAS 3.11): CBLAS codes as ints.
struct RefBlas {
    void *handle = nullptr;
    double (*dasum)(int, const double *, int) = nullptr;
    void (*daxpy)(int, double, const double *, int, double *, int) = nullptr;
    void (*dcopy)(int, const double *, int, double *, int) = nullptr;
    double (*ddot)(int, const double *, int, const double *, int) = nullptr;
    double (*dnrm2)(int, const double *, int) = nullptr;
    void (*dscal)(int, double, double *, int) = nullptr;
    void (*dswap)(int, double *, int, double *, int) = nullptr;
    size_t (*idamax)(int, const double *, int) = nullptr;
    void (*dgemv)(int, int, int, int, double, const double *, int, const double *, int, double,
                  double *, int) = nullptr;
    void (*dtpsv)(int, int, int, int, int, const double *, double *, int) = nullptr;
    void (*dtrmv)(int, int, int, int, int, const double *, int, double *, int) = nullptr;
    void (*dger)(int, int, int, double, const double *, int, const double *, int, double *,
                 int) = nullptr;
    void (*dspmv)(int, int, int, double, const double *, const double *, int, double, double *,
                  int) = nullptr;
    void (*dsbmv)(int, int, int, int, double, const double *, int, const double *, int, double,
                  double *, int) = nullptr;
    void (*dgemm)(int, int, int, int, int, int, double, const double *, int, const double *, int,
                  double, double *, int) = nullptr;
    void (*dtrmm)(int, int, int, int, int, int, int, double, const double *, int, double *,
                  int) = nullptr;
    void (*dtrsm)(int, int, int, int, int, int, int, double, const double *, int, double *,
                  int) = nullptr;
    void (*dsyrk)(int, int, int, int, int, double, const double *, int, double, double *,
                  int) = nullptr;

    static const RefBlas &get()
    {
        static RefBlas ref = load();
        return ref;
    }

private:
    static RefBlas load()
    {
        RefBlas r;
        r.handle = openReference(kNetlibBlas);
        if (r.handle == nullptr)
            return r;
#define VRN_REF(name) r.name = symbol<decltype(r.name)>(r.handle, "cblas_" #name)
        VRN_REF(dasum); VRN_REF(daxpy); VRN_REF(dcopy); VRN_REF(ddot); VRN_REF(dnrm2);
        VRN_REF(dscal); VRN_REF(dswap); VRN_REF(idamax); VRN_REF(dgemv); VRN_REF(dtpsv);
        VRN_REF(dtrmv); VRN_REF(dger); VRN_REF(dspmv); VRN_REF(dsbmv); VRN_REF(dgemm);
        VRN_REF(dtrmm); VRN_REF(dtrsm); VRN_REF(dsyrk);
#undef VRN_REF
        return r;
    }
};

// Debian's netlib LAPACK (3.11), Fortran entry points with hidden lengths.
struct RefLapack {
    void *handle = nullptr;
    void (*dgeqrfp)(const int *, const int *, double *, const int *, double *, double *, const int *,
                    int *) = nullptr;
    void (*dpotrf)(const char *, const int *, double *, const int *, int *, size_t) = nullptr;
    void (*dgetrf)(const int *, const int *, double *, const int *, int *, int *) = nullptr;
    void (*dorgqr)(const int *, const int *, const int *, double *, const int *, const double *,
                   double *, const int *, int *) = nullptr;
    void (*dormqr)(const char *, const char *, const int *, const int *, const int *, const double *,
                   const int *, const double *, double *, const int *, double *, const int *, int *,
                   size_t, size_t) = nullptr;

    static const RefLapack &get()
    {
        static RefLapack ref = load();
        return ref;
    }

private:
    static RefLapack load()
    {
        RefLapack r;
        // The netlib BLAS goes first (see openReference).
        if (RefBlas::get().handle == nullptr)
            return r;
        r.handle = openReference(kNetlibLapack);
        if (r.handle == nullptr)
            return r;
        r.dgeqrfp = symbol<decltype(r.dgeqrfp)>(r.handle, "dgeqrfp_");
        r.dpotrf = symbol<decltype(r.dpotrf)>(r.handle, "dpotrf_");
        r.dgetrf = symbol<decltype(r.dgetrf)>(r.handle, "dgetrf_");
        r.dorgqr = symbol<decltype(r.dorgqr)>(r.handle, "dorgqr_");
        r.dormqr = symbol<decltype(r.dormqr)>(r.handle, "dormqr_");
        return r;
    }
};

// Column-major matrix helpers.
inline double &at(std::vector<double> &A, int ld, int i, int j)
{
    return A[static_cast<size_t>(i) + static_cast<size_t>(j) * ld];
}
inline double at(const std::vector<double> &A, int ld, int i, int j)
{
    return A[static_cast<size_t>(i) + static_cast<size_t>(j) * ld];
}

// C = op(A)*op(B) in plain loops (column-major), for checks.
inline std::vector<double> matmul(const std::vector<double> &A, int lda, bool transA,
                                  const std::vector<double> &B, int ldb, bool transB, int m, int n,
                                  int k)
{
    std::vector<double> C(static_cast<size_t>(m) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) {
            long double s = 0.0L;
            for (int l = 0; l < k; ++l) {
                double a = transA ? at(A, lda, l, i) : at(A, lda, i, l);
                double b = transB ? at(B, ldb, j, l) : at(B, ldb, l, j);
                s += static_cast<long double>(a) * b;
            }
            C[static_cast<size_t>(i) + static_cast<size_t>(j) * m] = static_cast<double>(s);
        }
    return C;
}

// Frobenius norm.
inline double frob(const std::vector<double> &A)
{
    long double s = 0.0L;
    for (double x : A)
        s += static_cast<long double>(x) * x;
    return std::sqrt(static_cast<double>(s));
}

}  // namespace dense_test

// Allocation shorthands for the presolve's instance arrays: every array is
// made afresh (zero-filled) by the analysis that sizes it, through the
// instance's allocator, which unwinds with -503 on failure.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/alloc.h"

// Frees *p and allocates n zero-filled items (none for n <= 0).
template <class T>
void psFresh(VR_context *vc, T *&p, int64_t n)
{
    vrn_free(reinterpret_cast<void **>(const_cast<std::remove_const_t<T> **>(&p)));
    if (n > 0) vrn_malloc(vc, reinterpret_cast<void **>(&p), static_cast<int64_t>(sizeof(T)) * n);
}

// n items all equal to value.
template <class T>
void psFill(T *p, int64_t n, T value)
{
    for (int64_t i = 0; i < n; ++i) p[i] = value;
}

// A fresh copy of n items of src (zero-filled when src is null).
template <class T>
void psCopy(VR_context *vc, T *&dst, const T *src, int64_t n)
{
    psFresh(vc, dst, n);
    if (src != nullptr)
        for (int64_t i = 0; i < n; ++i) dst[i] = src[i];
}

template <class T>
void psRelease(T *&p)
{
    vrn_free(reinterpret_cast<void **>(&p));
}

// A local array made with psFresh or psCopy and released when the scope
// ends, also when a later allocation unwinds.
template <class T>
struct PsScoped {
    T *p = nullptr;
    PsScoped() = default;
    PsScoped(const PsScoped &) = delete;
    PsScoped &operator=(const PsScoped &) = delete;
    ~PsScoped() { psRelease(p); }
};

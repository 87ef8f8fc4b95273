// A scoped, zero-filled work array taken from the instance's allocator.
//
// The allocation unwinds with -503 on failure (core/alloc.h); arrays taken
// before the failure are released by their destructors on the way out, so a
// routine that holds its temporaries in VrnWork leaks nothing on any path.
#pragma once

#include <algorithm>
#include <cstdint>

#include <omp.h>

#include "core/alloc.h"

template <class T>
struct VrnWorkAlloc;
template <>
struct VrnWorkAlloc<int32_t> {
    static void get(VR_context *vc, int32_t **p, int64_t n) { vrn_malloc_int(vc, p, n); }
    static void put(int32_t **p) { vrn_free_int(p); }
};
template <>
struct VrnWorkAlloc<int64_t> {
    static void get(VR_context *vc, int64_t **p, int64_t n) { vrn_malloc_nnzint(vc, p, n); }
    static void put(int64_t **p) { vrn_free_nnzint(p); }
};
template <>
struct VrnWorkAlloc<double> {
    static void get(VR_context *vc, double **p, int64_t n) { vrn_malloc_double(vc, p, n); }
    static void put(double **p) { vrn_free_double(p); }
};
template <>
struct VrnWorkAlloc<char> {
    static void get(VR_context *vc, char **p, int64_t n) { vrn_malloc_char(vc, p, n); }
    static void put(char **p) { vrn_free_char(p); }
};

template <class T>
class VrnWork {
public:
    // At least one element is allocated, so data() is never null.
    VrnWork(VR_context *vc, int64_t n) { VrnWorkAlloc<T>::get(vc, &p_, std::max<int64_t>(n, 1)); }
    ~VrnWork() { VrnWorkAlloc<T>::put(&p_); }
    VrnWork(const VrnWork &) = delete;
    VrnWork &operator=(const VrnWork &) = delete;

    T *data() { return p_; }
    T &operator[](int64_t i) { return p_[i]; }

private:
    T *p_ = nullptr;
};

// A work array kept by its owner between calls (*p with *capacity entries),
// for routines that run in every iteration: grown through the instance's
// allocator only when n exceeds the capacity, so after the first calls it
// costs neither an allocation nor fresh pages. Returns the array; its
// contents are whatever the last user left (not cleared). The owner frees
// *p with the typed free of T.
template <class T>
T *vrnKeptWork(VR_context *vc, T **p, int64_t *capacity, int64_t n)
{
    n = std::max<int64_t>(n, 1);
    if (*p == nullptr || n > *capacity) {
        VrnWorkAlloc<T>::put(p);
        *capacity = 0;
        VrnWorkAlloc<T>::get(vc, p, n);
        *capacity = n;
    }
    return *p;
}

// The zero-filled work array of one call of a routine that runs in every
// iteration. Outside a parallel region it is the owner's kept array
// (vrnKeptWork), cleared, so no allocation happens once it is large enough;
// the threads of a parallel region take arrays of their own, freed on
// leaving, since they would share the kept one.
template <class T>
class VrnCallWork {
public:
    VrnCallWork(VR_context *vc, T **kept, int64_t *capacity, int64_t n) : kept_(omp_in_parallel() == 0)
    {
        n = std::max<int64_t>(n, 1);
        if (kept_) {
            p_ = vrnKeptWork(vc, kept, capacity, n);
            std::fill(p_, p_ + n, T{});
        } else {
            VrnWorkAlloc<T>::get(vc, &p_, n);
        }
    }
    ~VrnCallWork()
    {
        if (!kept_) VrnWorkAlloc<T>::put(&p_);
    }
    VrnCallWork(const VrnCallWork &) = delete;
    VrnCallWork &operator=(const VrnCallWork &) = delete;

    T *data() { return p_; }
    T &operator[](int64_t i) { return p_[i]; }
    // The part starting at offset.
    T *at(int64_t offset) { return p_ + offset; }

private:
    bool kept_;
    T *p_ = nullptr;
};

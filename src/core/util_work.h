// A scoped, zero-filled work array taken from the instance's allocator.
//
// The allocation unwinds with -503 on failure (core/alloc.h); arrays taken
// before the failure are released by their destructors on the way out, so a
// routine that holds its temporaries in VrnWork leaks nothing on any path.
#pragma once

#include <algorithm>
#include <cstdint>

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

// Internal helpers shared by the sparse kernels: scoped work arrays taken
// from the instance allocator, and the profiling frame of a kernel call.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/alloc.h"
#include "core/context.h"
#include "core/timers.h"

namespace vrn_sparse {

// Status of a sparse routine that met input it cannot work on (a repeated
// position where none may be, an index outside the matrix, rows out of
// order): the caller's data is inconsistent, which is an internal error.
constexpr int kBadPattern = -600;

template <class T>
struct WorkAlloc;
template <>
struct WorkAlloc<int32_t> {
    static void get(VR_context *vc, int32_t **p, int64_t n) { vrn_malloc_int(vc, p, n); }
    static void put(int32_t **p) { vrn_free_int(p); }
};
template <>
struct WorkAlloc<int64_t> {
    static void get(VR_context *vc, int64_t **p, int64_t n) { vrn_malloc_nnzint(vc, p, n); }
    static void put(int64_t **p) { vrn_free_nnzint(p); }
};
template <>
struct WorkAlloc<double> {
    static void get(VR_context *vc, double **p, int64_t n) { vrn_malloc_double(vc, p, n); }
    static void put(double **p) { vrn_free_double(p); }
};

// A zero-filled work array of n elements owned by the scope. The allocator
// unwinds on failure; arrays taken before the failure are released by their
// destructors on the way out.
template <class T>
class Work {
public:
    Work(VR_context *vc, int64_t n) { WorkAlloc<T>::get(vc, &p_, std::max<int64_t>(n, 1)); }
    ~Work() { WorkAlloc<T>::put(&p_); }
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;

    T *data() { return p_; }
    T &operator[](int64_t i) { return p_[i]; }

private:
    T *p_ = nullptr;
};

// Profiling frame of one kernel call: with the option debug at 1 the wall
// timer of `slot` runs for the life of the frame and `counter` grows by one
// when it ends, on every return path.
class ProfileScope {
public:
    ProfileScope(VR_context *vc, int slot, int64_t VR_context::*counter)
        : vc_(vc != nullptr && vc->opt.debug == VR_DEBUG_PROBLEM ? vc : nullptr), slot_(slot), counter_(counter)
    {
        if (vc_ != nullptr)
            startTimer(vc_->timers, slot_);
    }
    ~ProfileScope()
    {
        if (vc_ != nullptr) {
            stopTimer(vc_->timers, slot_);
            ++(vc_->*counter_);
        }
    }
    ProfileScope(const ProfileScope &) = delete;
    ProfileScope &operator=(const ProfileScope &) = delete;

private:
    VR_context *vc_;
    int slot_;
    int64_t VR_context::*counter_;
};

}  // namespace vrn_sparse

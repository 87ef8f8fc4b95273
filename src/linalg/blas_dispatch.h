// Internal helpers of the dense kernels: backend choice per call, CBLAS
// codes, bad-parameter warnings and the profiling frame.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"
#include "linalg/blas_layer.h"
#include "mkl/mkl_cblas.h"

namespace vrn_dense {

// Which backend a kernel call takes (dispatch rule).
enum BlasRoad : int {
    kRoadOwn = 0,  // the kernel's own loops
    kRoadMkl = 1,  // MKL's CBLAS routine (the stand-in of platform/mkl)
    kRoadLib = 2,  // the entry of the loaded library, when present
};

// Road of a kernel on this instance. An instance that is not bound, or whose
// working choice is 0, runs its own loops; choices 1 and 4 take MKL; any
// other choice looks for an entry of the loaded library.
inline int blasRoad(const VR_context *vc)
{
    if (vc == nullptr || vc->blas_loaded == 0 || vc->blasoption_used == VR_BLASOPTION_VORANO)
        return kRoadOwn;
    int choice = vc->blasoption_used;
    return (choice == VR_BLASOPTION_INTEL || choice == VR_BLASOPTION_APPLE) ? kRoadMkl : kRoadLib;
}

// Road of cdscal and cdscal_nnzint: MKL for choice 1 only.
inline int blasRoadScal(const VR_context *vc)
{
    int road = blasRoad(vc);
    if (road == kRoadMkl && vc->blasoption_used != VR_BLASOPTION_INTEL)
        return kRoadLib;
    return road;
}

// The loaded library's record, or null.
inline const DynBlasFnPtrs *blasLib(const VR_context *vc) { return vc->blas_lib; }

// Runs one kernel call on the backend of `road`: MKL's routine `mkl`, or the
// loaded library's entry `entry` when it is present, with the same
// arguments. Returns false when the call is left to the kernel's own loops
// (road kRoadOwn, MKL declined, or the library lacks the entry). Every dense
// kernel wrapper and vector utility goes through here, so a new backend or a
// change of the rule is made once.
template <class Entry, class Mkl, class... Args>
bool blasCall(const VR_context *vc, int road, Mkl mkl, Entry DynBlasFnPtrs::*entry, Args... args)
{
    switch (road) {
    case kRoadMkl:
        return mkl(args...);
    case kRoadLib: {
        const DynBlasFnPtrs *lib = vc != nullptr ? blasLib(vc) : nullptr;
        if (lib == nullptr || lib->*entry == nullptr)
            return false;
        (lib->*entry)(args...);
        return true;
    }
    default:
        return false;
    }
}

// The same for the kernels with a scalar result: MKL's routine takes the
// result as its last argument, the library's entry returns it.
template <class Entry, class Mkl, class... Args>
bool blasCallValue(const VR_context *vc, int road, double *result, Mkl mkl,
                   Entry DynBlasFnPtrs::*entry, Args... args)
{
    switch (road) {
    case kRoadMkl:
        return mkl(args..., result);
    case kRoadLib: {
        const DynBlasFnPtrs *lib = vc != nullptr ? blasLib(vc) : nullptr;
        if (lib == nullptr || lib->*entry == nullptr)
            return false;
        *result = (lib->*entry)(args...);
        return true;
    }
    default:
        return false;
    }
}

// CBLAS codes of the kernel codes (the caller has checked the kernel code).
constexpr int kLayoutColMajor = vrnmkl::CblasColMajor;
constexpr int kLayoutRowMajor = vrnmkl::CblasRowMajor;
inline int cblasTrans(int trans) { return trans == 1 ? 111 : (trans == 2 ? 112 : 113); }
inline int cblasUplo(int uplo) { return uplo == 1 ? 121 : 122; }
inline int cblasDiag(int diag) { return diag == 1 ? 132 : 131; }
inline int cblasSide(int side) { return side == 1 ? 141 : 142; }

// Prints "WARNING:  Bad parameter for <routine>: <argument>".
inline void blasBadParameter(VR_context *vc, const char *routine, int argument)
{
    if (vc != nullptr)
        vrn_printf(vc, "WARNING:  Bad parameter for %s: %d\n", routine, argument);
}

// Profiling frame of one kernel call. With the option debug at 1 it counts the
// call in `counter` and adds the call's wall time to `slot` of the instance's
// timers when it ends. Kernels of one instance may run concurrently, so the
// frame keeps its own start time and adds atomically instead of sharing the
// slot's start stamp.
class ProfileFrame {
public:
    ProfileFrame(VR_context *vc, int slot, int64_t VR_context::*counter)
        : vc_(vc != nullptr && vc->opt.debug == VR_DEBUG_PROBLEM ? vc : nullptr), slot_(slot)
    {
        if (vc_ != nullptr) {
            std::atomic_ref<int64_t>(vc_->*counter).fetch_add(1, std::memory_order_relaxed);
            start_ = std::chrono::steady_clock::now();
        }
    }
    ~ProfileFrame()
    {
        if (vc_ != nullptr && vc_->timers != nullptr) {
            std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
            std::atomic_ref<float>(vc_->timers->wall_sum[slot_])
                .fetch_add(static_cast<float>(elapsed.count()), std::memory_order_relaxed);
        }
    }
    ProfileFrame(const ProfileFrame &) = delete;
    ProfileFrame &operator=(const ProfileFrame &) = delete;

private:
    VR_context *vc_;
    int slot_;
    std::chrono::steady_clock::time_point start_{};
};

// The frame of a kernel of the BLAS layer: slot 8, num_blas_calls.
class BlasProfile : public ProfileFrame {
public:
    explicit BlasProfile(VR_context *vc)
        : ProfileFrame(vc, VRN_WT_BLAS, &VR_context::num_blas_calls)
    {
    }
};

// The frame of a timed dense factorisation or solve: slot 9, num_dense_factors.
class DenseProfile : public ProfileFrame {
public:
    explicit DenseProfile(VR_context *vc)
        : ProfileFrame(vc, VRN_WT_DENSE_FACTOR, &VR_context::num_dense_factors)
    {
    }
};

// Position of element 0 of a strided vector of n elements (reference BLAS:
// a negative stride starts at the far end).
inline int64_t startOf(int64_t n, int64_t inc) { return inc >= 0 ? 0 : (1 - n) * inc; }

}  // namespace vrn_dense

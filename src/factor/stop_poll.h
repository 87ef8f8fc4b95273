// The stop request of the running analysis or factorisation, asked from the
// long loops of the orderings and eliminations (internal to this folder).
//
// vrnLinsys* entries open a VrnFactorStopScope with the request the caller
// handed over (VrnLinsysSettings::stop); the loops call vrnFactorPoll with
// a rough count of the work done since the last call. Every
// kFactorPollWork units (and at the first poll of a phase) the request is
// asked; a nonzero answer throws VrnFactorStopped, which the entry turns
// into VRN_LS_INTERRUPTED with no valid factor. The loops own no memory
// (all workspace belongs to the back end's state), so leaving them by an
// exception loses nothing. Without a request a poll is one test.
#pragma once

#include <cstdint>

#include "factor/linsys.h"

// Thrown by vrnFactorPoll; caught by the linsys entries.
struct VrnFactorStopped {};

// About one unit per floating-point operation or list entry touched: a
// request is asked every few milliseconds of work.
constexpr int64_t kFactorPollWork = int64_t{1} << 20;

struct VrnFactorStopState {
    VrnLinsysStop stop;
    int64_t left = 0;
};

extern thread_local VrnFactorStopState g_vrnFactorStop;

[[noreturn]] void vrnFactorStopThrow();

inline void vrnFactorPoll(int64_t work)
{
    VrnFactorStopState &s = g_vrnFactorStop;
    if (s.stop.asked == nullptr) return;
    s.left -= work > 0 ? work : 1;
    if (s.left > 0) return;
    s.left = kFactorPollWork;
    if (s.stop.asked(s.stop.data) != 0) vrnFactorStopThrow();
}

// Installs a request for the lifetime of the scope (nested scopes keep the
// outer one); the first poll asks at once.
class VrnFactorStopScope {
public:
    explicit VrnFactorStopScope(const VrnLinsysStop &stop) : saved_(g_vrnFactorStop)
    {
        if (saved_.stop.asked == nullptr && stop.asked != nullptr) g_vrnFactorStop = {stop, 0};
    }
    ~VrnFactorStopScope() { g_vrnFactorStop = saved_; }
    VrnFactorStopScope(const VrnFactorStopScope &) = delete;
    VrnFactorStopScope &operator=(const VrnFactorStopScope &) = delete;

private:
    VrnFactorStopState saved_;
};

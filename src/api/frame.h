// The frame every public VR_ function runs in:
//  1. validity of the instance (VR_RC_BAD_VRPTR)        vrEnter, vrEnterAnyState
//  2. sticky error (VR_RC_ILLEGAL_CALL, silent)         vrEnter
//  3. call-order check                                  vr_api_check
//  4. restart rule                                      vr_restart_check / vr_restart_only
//  5. argument checks                                   the family, refusing with vrRefuse
//  6. instance mutex for calls that change it           vrLockedCall
//  7. the landing of deep failures                      vrLockedCall / vrTrappedCall
//  8. the work
//
// A refusal sets return_code, eval_state 5 and the sticky error, prints its
// message and returns the code. Getters refuse more mildly (vrRefuseGetter):
// return_code and the message only.
#pragma once

#include <cstdarg>

#include "core/context.h"
#include "core/guard.h"
#include "core/instance.h"

// Steps 1 and 2: 0 to proceed, else the code to return.
int vrEnter(VR_context *vc, const char *fname);
// Step 1 alone, for calls a sticky error does not stop (getters, the string
// setter): 0 to proceed, else VR_RC_BAD_VRPTR.
int vrEnterAnyState(VR_context *vc, const char *fname);

int vr_api_check(VR_context *vc, int needVariables, int needConstraints, int needObjective,
                 int needResiduals, const char *functionName);
int vr_restart_check(VR_context *vc, const char *functionName);
int vr_restart_only(VR_context *vc, const char *functionName);

// Refuses the call: return_code = code, eval_state 5, api_error 1, prints the
// message (which may be null). Returns code.
int vrRefuse(VR_context *vc, int code, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Getter refusal: return_code and the message only.
int vrRefuseGetter(VR_context *vc, int code, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Steps 6 to 8: runs body under the instance mutex with deep failures
// landing here; the mutex is released on every path. Nested public calls
// on the same instance must run before the lock or after it is released.
template <class Body>
int vrLockedCall(VR_context *vc, Body &&body) noexcept
{
    return vrnRunTrapped(vc, [&] {
        VrnLock lock(vc);
        return body();
    });
}

// Step 7 without the lock (getters and _all forms that allocate).
template <class Body>
int vrTrappedCall(VR_context *vc, Body &&body) noexcept
{
    return vrnRunTrapped(vc, body);
}

// Creation, validation, clearing and release of solver instances.
#pragma once

#include <cstdint>

#include "core/context.h"

// Creates a top-level instance. `puts` may be null. *rc receives 0 or
// VR_RC_OUT_OF_MEMORY.
VR_context *vrn_new_basic(VrnPutsFn puts, void *user_params, void *unused, int32_t *rc);
// Reports that an instance could not be made for want of memory: the line
// "Out of memory -- cannot create Vorano solver instance." through `puts`,
// or on standard output when it is null.
void vrnReportCreationFailure(VrnPutsFn puts, void *user);
// Creates a sub-instance of the given kind (VrnSubproblemKind). The caller
// sets root_context.
VR_context *VRN_new_puts_subproblem(VrnPutsFn puts, void *user_params, int32_t kind);
// The maker of sub-instances for the VR_ interface (vr_new_puts_subproblem,
// api/subinstance.h), which the interface layer installs when it creates an
// instance, so that the solve folders below it can make children. Null
// until then (vrnNewSubproblem then makes nothing).
using VrnSubproblemMaker = VR_context *(*)(VR_context *parent, VrnPutsFn outputRoutine, void *outputUser,
                                           void *userParams, int32_t kind);
void vrnSetSubproblemMaker(VrnSubproblemMaker maker);
// The child takes the parent's mip_method_internal word.
VR_context *vrnNewSubproblem(VR_context *parent, VrnPutsFn outputRoutine, void *outputUser, void *userParams,
                             int32_t kind);
// Clears the per-solve block.
void vrn_zero_all_but_params(VR_context *vc);
// 0 for a valid instance, 1 otherwise (with the "Fatal" lines on stderr).
int vrn_magic_check(VR_context *vc, int quiet, const char *fname);
// Resets the words resolved per solve (algorithm_used, merit_penalty, ...).
void reset_nonuser_params_to_defaults(VR_context *vc);
// Release of the core's own state; the life cycle of the api layer
// (api/lifecycle.h) calls these around the releases of the other parts, with
// the instance mutex held.
//   vrnReleaseCoreWork: the first step: the print file, the tuner table and
//     the option texts naming libraries.
//   vrnDestroyRecord: the last step: timers, the remaining option texts, the
//     tag; unlocks and destroys the mutex and frees the record.
void vrnReleaseCoreWork(VR_context *vc);
void vrnDestroyRecord(VR_context *vc);
// Checksum of the instance used by the debug consistency check (-255..255).
int computeDebugCheckSum(VR_context *vc);

// Holds the instance mutex for a scope.
class VrnLock {
public:
    explicit VrnLock(VR_context *vc) : vc_(vc) { pthread_mutex_lock(&vc_->mutex); }
    ~VrnLock() { pthread_mutex_unlock(&vc_->mutex); }
    VrnLock(const VrnLock &) = delete;
    VrnLock &operator=(const VrnLock &) = delete;

private:
    VR_context *vc_;
};

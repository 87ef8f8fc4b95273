// Sub-instances for the VR_ interface.
#include "api/subinstance.h"

#include "api/lifecycle.h"
#include "core/instance.h"
#include "vorano.h"

namespace {

// Releases a child that failed half-way through its construction.
void releaseChild(VR_context *child)
{
    vrn_magic_check(child, 1, "vr_new_puts_subproblem");
    VRN_free(&child);
}

}  // namespace

VR_context *vr_new_puts_subproblem(VR_context *parent, VrnPutsFn outputRoutine, void *outputUser, void *userParams,
                                   int32_t kind)
{
    if (vrn_magic_check(parent, 0, "vr_new_puts_subproblem")) return nullptr;
    // Made with the output's user pointer, so that a failure to make it is
    // reported to the output routine with its own pointer; the user
    // parameters are the child's from then on.
    VR_context *child = VRN_new_puts_subproblem(outputRoutine, outputUser, kind);
    if (child == nullptr) return nullptr;
    child->user_params = userParams;
    child->root_context = parent->root_context;
    if (vr_init(child) != 0) {
        releaseChild(child);
        return nullptr;
    }
    if (outputRoutine != nullptr && VR_set_puts_callback(child, outputRoutine, outputUser) != 0) {
        releaseChild(child);
        return nullptr;
    }
    return child;
}

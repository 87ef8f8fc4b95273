// Setters of the user hooks other than the evaluation routines; the
// callers' side of the hooks is in model/user_hooks.cpp.
#include "api/frame.h"
#include "core/context.h"
#include "vorano.h"

namespace {

// Stores a hook under the instance mutex. No call-order or restart check:
// hooks may be set or replaced at any time.
template <class Fn>
int setHook(VR_context *vc, const char *name, Fn *VR_context::*routineField, void *VR_context::*userField, Fn *routine,
            void *userParams)
{
    // A nonzero code leaves before the mutex is taken, with the previous routine and user pointer
    // both still in place.
    if (const int rc = vrEnter(vc, name)) return rc;
    // Both fields change within one locked call, so another call that takes the mutex cannot find
    // the new routine paired with the old user pointer.
    return vrLockedCall(vc, [&] {
        // The routine is stored as given, null included, and replaces whatever was there.
        vc->*routineField = routine;
        vc->*userField = userParams;
        return 0;
    });
}

}  // namespace

// --- Setters ----------------------------------------------------------------

int VR_set_newpt_callback(VR_context *vc, VR_user_callback *fnPtr, void *userParams)
{
    // The two member pointers choose the fields to write. Fn is deduced from the field as well as
    // from fnPtr, so pairing a hook with a field of another routine type does not compile.
    return setHook(vc, "VR_set_newpt_callback", &VR_context::newpt_callback, &VR_context::newpt_user_data, fnPtr,
                   userParams);
}

int VR_set_mip_node_callback(VR_context *vc, VR_user_callback *fnPtr, void *userParams)
{
    return setHook(vc, "VR_set_mip_node_callback", &VR_context::mip_node_callback, &VR_context::mip_node_user_data,
                   fnPtr, userParams);
}

int VR_set_mip_usercuts_callback(VR_context *vc, VR_user_callback *fnPtr, void *userParams)
{
    return setHook(vc, "VR_set_mip_usercuts_callback", &VR_context::mip_usercuts_callback,
                   &VR_context::mip_usercuts_user_data, fnPtr, userParams);
}

int VR_set_mip_lazyconstraints_callback(VR_context *vc, VR_user_callback *fnPtr, void *userParams)
{
    return setHook(vc, "VR_set_mip_lazyconstraints_callback", &VR_context::mip_lazyconstraints_callback,
                   &VR_context::mip_lazyconstraints_user_data, fnPtr, userParams);
}

int VR_set_ms_process_callback(VR_context *vc, VR_user_callback *fnPtr, void *userParams)
{
    // This hook's fields carry the suffix _user, unlike those of the other setters here.
    return setHook(vc, "VR_set_ms_process_callback", &VR_context::ms_process_callback_user,
                   &VR_context::ms_process_user_data_user, fnPtr, userParams);
}

int VR_set_ms_initpt_callback(VR_context *vc, VR_ms_initpt_callback *fnPtr, void *userParams)
{
    return setHook(vc, "VR_set_ms_initpt_callback", &VR_context::ms_initpt_callback, &VR_context::ms_initpt_user_data,
                   fnPtr, userParams);
}

int VR_set_puts_callback(VR_context *vc, VR_puts *fnPtr, void *userParams)
{
    // vr_new_puts_subproblem also calls this on a newly made child when it was given an output
    // routine, and releases the child if the result is nonzero. The return code therefore matters
    // inside the library too.
    return setHook(vc, "VR_set_puts_callback", &VR_context::puts_callback, &VR_context::puts_user_data, fnPtr,
                   userParams);
}

int VR_set_linsolver_callback(VR_context *vc, VR_linsolver_callback *fnPtr, void *userParams)
{
    return setHook(vc, "VR_set_linsolver_callback", &VR_context::linsys_callback, &VR_context::linsys_user_data, fnPtr,
                   userParams);
}

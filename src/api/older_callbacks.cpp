// The user-routine setters of the older interface. The routines are only
// recorded: evaluation goes through the callback records, and the solver
// reads the function, gradient and least-squares hooks only to see whether
// a routine/derivative pair is complete before a derivative check.
#include "core/instance.h"

namespace {

enum class OnAbsent { Store, Keep };

// Stores fn in the hook `field` of a valid instance and returns 0; -516 for
// an invalid one. With OnAbsent::Keep an absent routine leaves the hook as
// it is (the notification hooks cannot be cleared this way). No lock: these
// setters are meant for the thread that owns the instance.
int setRoutine(VR_context *vc, const char *name, VRN_user_routine *VR_context::*field, VRN_user_routine *fn,
               OnAbsent onAbsent)
{
    if (vrn_magic_check(vc, 0, name)) return -516;
    if (fn == nullptr && onAbsent == OnAbsent::Keep) return 0;
    vc->*field = fn;
    return 0;
}

}  // namespace

int VRN_set_func_callback(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_set_func_callback", &VR_context::old_func_cb1, fnPtr, OnAbsent::Store);
}
int VRN_set_func_callback64(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_set_func_callback64", &VR_context::old_func_cb2, fnPtr, OnAbsent::Store);
}
int VRN_set_grad_callback(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_set_grad_callback", &VR_context::old_grad_cb1, fnPtr, OnAbsent::Store);
}
int VRN_set_grad_callback64(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_set_grad_callback64", &VR_context::old_grad_cb2, fnPtr, OnAbsent::Store);
}
int VRN_set_hess_callback(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_set_hess_callback", &VR_context::old_hess_cb1, fnPtr, OnAbsent::Store);
}
int VRN_set_hess_callback64(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_set_hess_callback64", &VR_context::old_hess_cb2, fnPtr, OnAbsent::Store);
}
int VRN_set_newpoint_callback(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_set_newpoint_callback", &VR_context::old_newpoint_cb, fnPtr, OnAbsent::Keep);
}
int VRN_set_newpt_callback(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_set_newpt_callback", &VR_context::old_newpt_cb1, fnPtr, OnAbsent::Keep);
}
int VRN_set_newpt_callback64(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_set_newpt_callback64", &VR_context::old_newpt_cb2, fnPtr, OnAbsent::Keep);
}
int VRN_set_mip_node_callback(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_set_mip_node_callback", &VR_context::old_mip_node_cb1, fnPtr, OnAbsent::Keep);
}
int VRN_set_mip_node_callback64(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_set_mip_node_callback64", &VR_context::old_mip_node_cb2, fnPtr, OnAbsent::Keep);
}
int VRN_set_ms_process_callback(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_set_ms_process_callback", &VR_context::old_ms_process_cb1, fnPtr, OnAbsent::Keep);
}
int VRN_set_ms_process_callback64(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_set_ms_process_callback64", &VR_context::old_ms_process_cb2, fnPtr, OnAbsent::Keep);
}
int VRN_set_ms_initpt_callback(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_set_ms_initpt_callback", &VR_context::old_ms_initpt_cb, fnPtr, OnAbsent::Keep);
}
int VRN_lsq_set_res_callback_nvec(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_lsq_set_res_callback_nvec", &VR_context::old_lsq_res_nvec_cb, fnPtr, OnAbsent::Store);
}
int VRN_lsq_set_jac_callback_nvec(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_lsq_set_jac_callback_nvec", &VR_context::old_lsq_jac_nvec_cb, fnPtr, OnAbsent::Store);
}
int VRN_lsq_set_res_callback(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_lsq_set_res_callback", &VR_context::old_lsq_res_cb1, fnPtr, OnAbsent::Store);
}
int VRN_lsq_set_jac_callback(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_lsq_set_jac_callback", &VR_context::old_lsq_jac_cb1, fnPtr, OnAbsent::Store);
}
int VRN_lsq_set_res_callback64(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_lsq_set_res_callback64", &VR_context::old_lsq_res_cb2, fnPtr, OnAbsent::Store);
}
int VRN_lsq_set_jac_callback64(VR_context *vc, VRN_user_routine *fnPtr)
{
    return setRoutine(vc, "VRN_lsq_set_jac_callback64", &VR_context::old_lsq_jac_cb2, fnPtr, OnAbsent::Store);
}

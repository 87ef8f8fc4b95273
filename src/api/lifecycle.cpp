// VR_new, its completion vr_init, and VR_free.
#include <cstdio>

#include "api/lifecycle.h"
#include "api/frame.h"
#include "api/model.h"
#include "api/problem_arrays.h"
#include "core/alloc.h"
#include "core/instance.h"

int vr_init(VR_context *vc)
{
    {
        VrnLock lock(vc);
        vc->created_by_vr_new = 1;
        if (VRMODconstruct(vc, nullptr, nullptr) == nullptr) return -1;
    }
    VrnLock lock(vc);
    vc->obj_goal = 0;
    vc->obj_type = -1;
    vc->obj_property = 0;
    vc->problem_loaded = 0;
    vc->threads_initialised = 0;
    vc->no_init_x = 1;
    vc->no_init_lambda = 1;
    vc->num_compcons = 0;
    vc->num_branch_priorities = 0;
    vc->obj_scale_factor = 1.0;
    vc->obj_scaling_given = 0;
    vc->puts_callback = nullptr;
    vc->puts_user_data = nullptr;
    vc->problem_inited = 1;
    return 0;
}

int VR_new(VR_context **handle)
{
    if (handle == nullptr) return -517;
    int32_t rc = 0;
    VR_context *vc = vrn_new_basic(nullptr, nullptr, nullptr, &rc);
    *handle = vc;
    if (vc == nullptr) return rc;
    if (vr_init(vc) == 0) return 0;
    vrn_magic_check(vc, 1, "VR_new");
    VRMODdestruct(vc->model);
    vc->model = nullptr;
    VRN_free(handle);
    return -503;
}

int VR_free(VR_context **handle)
{
    if (handle == nullptr) {
        std::fputs("WARNING: VR_free() was passed a NULL handle (pointer to pointer).\n", stdout);
        std::fflush(stdout);
        return -516;
    }
    if (vrn_magic_check(*handle, 1, "VR_free")) return -516;
    VRMODdestruct((*handle)->model);
    (*handle)->model = nullptr;
    vrFreeProblemArrays(*handle);
    return VRN_free(handle);
}

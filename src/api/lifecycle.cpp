// VR_new, its completion vr_init, and the release of an instance (VR_free,
// VRN_free).
#include <cstdio>

#include "api/lifecycle.h"
#include "api/frame.h"
#include "api/subinstance.h"
#include "model/gub_table.h"
#include "model/model.h"
#include "model/problem_arrays.h"
#include "core/alloc.h"
#include "core/instance.h"
#include "cuts/sep_stats.h"
#include "interior/augsys.h"
#include "linalg/blas_layer.h"
#include "presolve/presolve_instance.h"
#include "solve/derivcheck.h"
#include "eval/eval.h"
#include "solve/solve_release.h"

namespace {

void releaseModel(VR_context *vc)
{
    VRMODdestruct(vc->model);
    vc->model = nullptr;
    GUBrelease(vc);
}

// The releases of the parts of an instance, in the order they run. Each
// releases what one folder owns beyond its plain fields (the objects its
// fields.h points to); it must accept a part that was never built (null
// pointers) and leave its pointers null. A folder that gains such an object
// adds its release here, at its place in the order.
using PartRelease = void (*)(VR_context *);
constexpr PartRelease kReleaseOrder[] = {
    vrnReleaseCoreWork,      // core: print file, tuner table, library names
    vrnReleaseDenseKernels,  // linalg: the loaded BLAS library, MKL's buffers
    presolveReleaseInstance,  // presolve: the presolve record and the presolved problem
    vrnEvalRelease,  // eval: finite-difference records, least-squares structure
    vrnDerivCheckRelease,  // solve: the derivative checker's stored steps and work
    vrnReleaseSolveWork,     // solve: per-algorithm work, start copy, best point (variable scale factors go with the presolve)
    // algorithms: per-algorithm work (interior point, active set, mixed integer)
    vrnReleaseAugSystem,  // interior: the augmented system and its solver
    cutsReleaseInstance,  // cuts: the separation statistics
    releaseModel,         // api: the model object and its stores
    vrFreeProblemArrays,  // api: the user's problem and the solve arrays
};

int warnNullHandle(const char *warning)
{
    std::fputs(warning, stdout);
    std::fflush(stdout);
    return VR_RC_BAD_VRPTR;
}

}  // namespace

void vrReleaseParts(VR_context *vc)
{
    for (PartRelease release : kReleaseOrder) release(vc);
}

int vr_init(VR_context *vc)
{
    {
        VrnLock lock(vc);
        vc->created_by_vr_new = 1;
        if (VRMODconstruct(vc, nullptr, nullptr) == nullptr) return -1;
        if (cutsConstructInstance(vc) != 0) return -1;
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
    if (handle == nullptr) return VR_RC_NULL_POINTER;
    vrnSetSubproblemMaker(vr_new_puts_subproblem);
    int32_t rc = 0;
    VR_context *vc = vrn_new_basic(nullptr, nullptr, nullptr, &rc);
    *handle = vc;
    if (vc == nullptr) return rc;
    if (vr_init(vc) == 0) return 0;
    vrn_magic_check(vc, 1, "VR_new");
    VRN_free(handle);
    return VR_RC_OUT_OF_MEMORY;
}

int VR_free(VR_context **handle)
{
    if (handle == nullptr) return warnNullHandle("WARNING: VR_free() was passed a NULL handle (pointer to pointer).\n");
    if (vrn_magic_check(*handle, 1, "VR_free")) return VR_RC_BAD_VRPTR;
    return VRN_free(handle);
}

int VRN_free(VR_context **handle)
{
    if (handle == nullptr)
        return warnNullHandle("WARNING: VR_free()/VRN_free() was passed a NULL handle (pointer to pointer).\n");
    VR_context *vc = *handle;
    if (vrn_magic_check(vc, 1, "VRN_free")) return VR_RC_BAD_VRPTR;
    pthread_mutex_lock(&vc->mutex);
    vrReleaseParts(vc);
    vrnDestroyRecord(vc);  // unlocks and destroys the mutex, frees the record
    *handle = nullptr;
    return 0;
}

// Scalar settings of the objective: goal, convexity declaration, constant
// term with its changes between solves, scale factor and name.
#include <cstdint>
#include <cstring>

#include "api/definition_forms.h"
#include "model/model.h"

namespace {

// Instance check, sticky error and the call-order check that asks only for
// an instance made by VR_new; then the restart rule.
int objectivePrologue(VR_context *vc, const char *name, VrRestart restart = VrRestart::None)
{
    if (const int rc = vrEnter(vc, name)) return rc;
    if (vr_api_check(vc, 0, 0, 0, 0, name)) return -515;
    if (vrRestartRefused(vc, restart, name)) return -515;
    return kVrProceed;
}

}  // namespace

int VR_set_obj_goal(VR_context *vc, int objGoal)
{
    const int rc = objectivePrologue(vc, "VR_set_obj_goal");
    if (rc != kVrProceed) return rc;
    return vrLockedCall(vc, [&] {
        if (objGoal != 0 && objGoal != 1) return vrRefuse(vc, -529, "ERROR: Bad value for objective goal.\n");
        vc->obj_goal = objGoal;
        return 0;
    });
}

int VR_set_obj_property(VR_context *vc, int objProperty)
{
    const char *name = "VR_set_obj_property";
    const int rc = objectivePrologue(vc, name, VrRestart::Check);
    if (rc != kVrProceed) return rc;
    return vrLockedCall(vc, [&] {
        if (static_cast<uint32_t>(objProperty) > 127) {
            vrRefuse(vc, -529, "ERROR: Bad value for parameter objProperty passed to %s().\n", name);
            vrn_printf(vc, "       The value of objProperty should be less than 127 and non-negative.\n");
            return -529;
        }
        // A word of 0 keeps an earlier declaration.
        if (objProperty & 1)
            vc->obj_property = 1;
        else if (objProperty & 2)
            vc->obj_property = -1;
        return 0;
    });
}

int VR_add_obj_constant(VR_context *vc, double constant)
{
    const char *name = "VR_add_obj_constant";
    const int rc = objectivePrologue(vc, name);
    if (rc != kVrProceed) return rc;
    return vrLockedCall(vc, [&] {
        VRMOD *m = vc->model;
        vrCreateArray(vc, &m->obj_constant, 1, 0.0);
        vrCreateArray(vc, &m->obj_constant_delta, 1, 0.0);
        if (!vrFinite(constant))
            return vrRefuse(vc, -529, "ERROR: Objective constant passed to %s() is undefined.\n", name);
        // After a solve the addition waits for the next one.
        if (vc->problem_loaded == 0)
            *m->obj_constant += constant;
        else
            *m->obj_constant_delta += constant;
        return 0;
    });
}

int VR_del_obj_constant(VR_context *vc)
{
    const int rc = objectivePrologue(vc, "VR_del_obj_constant", VrRestart::Only);
    if (rc != kVrProceed) return rc;
    return vrLockedCall(vc, [&] {
        VRMOD *m = vc->model;
        vrCreateArray(vc, &m->obj_constant_replace, 1, 0);
        *m->obj_constant_replace = 1;
        return 0;
    });
}

// A deletion followed by an addition of the new value, each a public call of
// its own (the mutex is not held here).
int VR_chg_obj_constant(VR_context *vc, double constant)
{
    const char *name = "VR_chg_obj_constant";
    const int rc = objectivePrologue(vc, name, VrRestart::Only);
    if (rc != kVrProceed) return rc;
    if (!vrFinite(constant))
        return vrRefuse(vc, -529, "ERROR: Objective constant passed to %s() is undefined.\n", name);
    if (const int del = VR_del_obj_constant(vc)) return del;
    return VR_add_obj_constant(vc, constant);
}

int VR_set_obj_scaling(VR_context *vc, double objScaleFactor)
{
    const int rc = objectivePrologue(vc, "VR_set_obj_scaling");
    if (rc != kVrProceed) return rc;
    return vrLockedCall(vc, [&] {
        if (!vrFinite(objScaleFactor)) return vrRefuse(vc, -529, "ERROR: objScaleFactor is undefined.\n");
        if (objScaleFactor <= 0) {
            vrn_printf(vc, "WARNING: objScaleFactor is non-positive.  The default scaling will be used.\n");
            vc->obj_scale_factor = 1.0;
            return 0;
        }
        vc->obj_scaling_given = 1;
        vc->obj_scale_factor = objScaleFactor;
        return 0;
    });
}

int VR_set_obj_name(VR_context *vc, const char *objName)
{
    const int rc = objectivePrologue(vc, "VR_set_obj_name");
    if (rc != kVrProceed) return rc;
    return vrLockedCall(vc, [&] {
        if (objName == nullptr) return 0;
        vc->names_given = 1;
        vrStoreName(vc, &vc->obj_name, objName, std::strlen(objName));
        return 0;
    });
}

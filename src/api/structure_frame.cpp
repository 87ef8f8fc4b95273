/*
 * Runs the checks that precede a structure call and words the refusals its callers share.
 * vrStructEnter goes from the instance check to the call-order check and then to at most one
 * restart rule, and stops at the first that fails. The refusal helpers give vrRefuse a fixed code
 * and text and hand back its result, so a caller can return a helper's value directly.
 */
#include "api/structure_frame.h"

int vrStructEnter(VR_context *vc, const char *name, bool needVars, bool needCons, bool needRsds,
                  VrStructRestart rule)
{
    // This code is passed through unchanged, whereas a failure of a later check becomes -515.
    if (const int rc = vrEnter(vc, name)) return rc;
    if (vr_api_check(vc, needVars, needCons, 0, needRsds, name)) return -515;
    if (rule == VrStructRestart::NotAfterSolve && vr_restart_check(vc, name)) return -515;
    if (rule == VrStructRestart::OnlyAfterSolve && vr_restart_only(vc, name)) return -515;
    return 0;
}

int vrRefuseNegativeCount(VR_context *vc, const char *name)
{
    return vrRefuse(vc, -526, "ERROR: The number of nonzero elements passed to %s() must be non-negative.\n",
                    name);
}

int vrRefuseNullParam(VR_context *vc, const char *param, const char *name)
{
    return vrRefuse(vc, -517, "ERROR: Parameter %s passed to %s() is NULL.\n", param, name);
}

int vrRefuseVarIndex(VR_context *vc, int32_t index)
{
    // The count is read from vc for the message, so vc must have passed the instance check first.
    return vrRefuse(vc, -528,
                    "ERROR: Variable index %d outside of range.\n"
                    "       The index should be less than %d and non-negative.\n",
                    index, vc->num_vars);
}

int vrRefuseConIndex(VR_context *vc, int32_t index)
{
    return vrRefuse(vc, -510,
                    "ERROR: Constraint index %d outside of range.\n"
                    "       The index should be less than %d and non-negative.\n",
                    index, vc->num_cons);
}

int vrRefuseRsdIndex(VR_context *vc, int32_t index)
{
    return vrRefuse(vc, -532,
                    "ERROR: Residual index %d outside of range.\n"
                    "       The index should be less than %d and non-negative.\n",
                    index, vc->num_rsds);
}

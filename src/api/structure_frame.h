// The call frame shared by the structure functions (linear, quadratic and
// conic terms, evaluation callbacks): the checks that run before a call
// takes the instance mutex, and the refusals that several families print.
#pragma once

#include <cstdint>

#include "api/frame.h"

enum class VrStructRestart {
    None,            // no restart rule
    NotAfterSolve,   // refused once the problem was solved (vr_restart_check)
    OnlyAfterSolve,  // refused before a first solve (vr_restart_only)
};

// Instance (-516), sticky error (-515, silent), call order (-515) and the
// restart rule (-515), all under `name`. 0 to go on, else the code to return.
int vrStructEnter(VR_context *vc, const char *name, bool needVars, bool needCons, bool needRsds,
                  VrStructRestart rule);

// "ERROR: The number of nonzero elements passed to %s() must be
// non-negative." (-526).
int vrRefuseNegativeCount(VR_context *vc, const char *name);
// "ERROR: Parameter <param> passed to %s() is NULL." (-517).
int vrRefuseNullParam(VR_context *vc, const char *param, const char *name);
// "<Kind> index %d outside of range." with "The index should be less than
// %d and non-negative." for variables (-528), constraints (-510) and
// residuals (-532).
int vrRefuseVarIndex(VR_context *vc, int32_t index);
int vrRefuseConIndex(VR_context *vc, int32_t index);
int vrRefuseRsdIndex(VR_context *vc, int32_t index);

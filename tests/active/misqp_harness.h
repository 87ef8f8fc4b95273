// Runs the mixed-integer SQP mode of the active-set method on a loaded
// integer model as the mixed-integer entry runs it: the model prepared by
// the public preparation (VR_update), then the options of that mode
// (algorithm SQP, no data or derivative check) and the continuous solve on
// the same instance with is_mip set. The entry resolves the log interval
// before the solve; a model that leaves it open gets every line.
//
// This is the one place the tests start the mode: once the public solve
// takes integer models with mip_method 3, misqpSolve becomes
//   VR_set_int_param_by_name(vc, "mip_method", VR_MIP_METHOD_MISQP);
//   return VR_solve(vc);
#pragma once

#include "core/context.h"
#include "solve/solve_entry.h"
#include "vorano.h"

namespace vrtest {

inline int misqpSolve(VR_context *vc)
{
    if (const int rc = VR_update(vc)) return rc;
    int interval = 0;
    (void)VR_get_int_param_by_name(vc, "mip_outinterval", &interval);
    if (interval <= 0) (void)VR_set_int_param_by_name(vc, "mip_outinterval", 1);
    (void)VR_set_int_param_by_name(vc, "algorithm", VR_ALG_ACT_SQP);
    (void)VR_set_int_param_by_name(vc, "datacheck", 0);
    (void)VR_set_int_param_by_name(vc, "derivcheck", VR_DERIVCHECK_NONE);
    vc->is_mip = 1;
    return VRN_solve(vc, vc->app_x, vc->lambda, 0, &vc->obj_value, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
}

}  // namespace vrtest

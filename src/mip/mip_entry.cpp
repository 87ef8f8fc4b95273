#include "mip/mip_entry.h"

#include "core/return_codes.h"
#include "core/guard.h"
#include "core/instance.h"

int VRN_mip_solve(VR_context *vc, double * /*x*/, double * /*lambda*/, int /*evalStatus*/, double * /*obj*/,
                  double * /*c*/, double * /*objGrad*/, double * /*jac*/, double * /*hess*/,
                  double * /*hessVector*/, void * /*userParams*/)
{
    if (vrn_magic_check(vc, 0, "VRN_mip_solve")) return -516;
    return vrnRunTrapped(vc, [&] {
        VrnLock lock(vc);
        return vrnEndWithInternalError(vc);
    });
}

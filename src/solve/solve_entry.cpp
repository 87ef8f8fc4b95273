#include "solve/solve_entry.h"

#include "api/return_codes.h"
#include "core/guard.h"
#include "core/instance.h"
#include "solve/derivcheck.h"

int VRN_solve(VR_context *vc, double * /*x*/, double * /*lambda*/, int /*evalStatus*/, double * /*obj*/,
              double * /*c*/, double * /*objGrad*/, double * /*jac*/, double * /*hess*/,
              double * /*hessVector*/, void * /*userParams*/)
{
    if (vrn_magic_check(vc, 0, "VRN_solve")) return -516;
    return vrnRunTrapped(vc, [&] {
        VrnLock lock(vc);
        // The derivative check comes before the first evaluation of the
        // solve; it may end the solve with its own code.
        if (vc->opt.derivcheck != VR_DERIVCHECK_NONE)
            if (const int rc = vrnSolveDerivCheck(vc); rc != 0) return rc;
        return vrnEndWithInternalError(vc);
    });
}

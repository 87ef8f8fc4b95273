// Placeholder for the refinement, which is not built yet: it
// reports the pivoting-mode error without touching any array but INFO, so a
// caller can never mistake it for a solution. This file goes away when
// the refinement lands.
#include "factor/ma57.h"

static int not_built(hslint *info)
{
    info[0] = ma57::kErrPivotMode;
    info[1] = 0;
    return 0;
}

int vrn_ma57dd_(const hslint *, const hslint *, const hslint *,
                const double *, const int32_t *, const int32_t *,
                const double *, const hslint *, const hslint *,
                const hslint *, const double *, double *, double *,
                double *, hslint *, const hslint *, const double *,
                hslint *info, double *, VR_context *)
{
    return not_built(info);
}

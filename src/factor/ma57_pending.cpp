// Placeholders for the numerical phases, which are not built yet: they
// report the pivoting-mode error without touching any array but INFO, so a
// caller can never mistake them for a factorisation. This file goes away
// when the numerical factorisation, the solve and the refinement land.
#include "factor/ma57.h"

static int not_built(hslint *info)
{
    info[0] = ma57::kErrPivotMode;
    info[1] = 0;
    return 0;
}

int vrn_ma57bd_(const hslint *, const hslint *, const double *, double *,
                const hslint *, hslint *, const hslint *, const hslint *,
                hslint *, hslint *, const hslint *, const double *,
                hslint *info, double *, VR_context *)
{
    return not_built(info);
}

int vrn_ma57cd_(const hslint *, const hslint *, const double *,
                const hslint *, const hslint *, const hslint *,
                const hslint *, double *, const hslint *, double *,
                const hslint *, hslint *, const hslint *, hslint *info,
                VR_context *)
{
    return not_built(info);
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

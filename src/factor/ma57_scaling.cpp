// Scale factors of the MA57-form factorisation (ICNTL(15) = 1).
//
// Every variable gets the factor 1 for now: the driver keeps the factors at
// the top of FACT, applies them to the matrix and the solve applies them to
// the right-hand sides exactly as it will for factors from a weighted
// matching, so only this routine changes when such factors are computed.
#include "factor/ma57_factor.h"

void ma57_scale_factors(hslint n, hslint, const double *, const hslint *, const hslint *,
                        const hslint *, const hslint *, double *, hslint *, double *scale,
                        double *rinfo)
{
    for (hslint v = 0; v < n; ++v) scale[v] = 1.0;
    rinfo[15] = 1.0;
    rinfo[16] = 1.0;
}

// The negative-eigenvalue count of a sparse symmetric matrix from the
// inertia of an LDL^T factorisation (the MA57 form, as a one-off inertia
// count of the linear-system interface).
#include "core/alloc.h"
#include "core/context.h"
#include "factor/linsys.h"
#include "solve/convexity.h"

int64_t vrnNegativeEigenvalueCount(VR_context *vc, int32_t n32, int64_t nnz, int32_t *rows1, int32_t *cols1,
                                   const double *values)
{
    if (n32 <= 0) return 0;
    VrnLinsysSettings set;
    set.pivotTol = vc->opt.linsolver_pivottol;
    set.inertiaCheck = true;
    VrnLinsysMatrix m;
    m.n = n32;
    m.numPrimal = n32;
    m.nnz = nnz;
    m.rows = rows1;
    m.cols = cols1;
    // The factorisation only reads the values.
    m.values = const_cast<double *>(values);

    VrnLinsys *ls = nullptr;
    int rc = vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, set, &ls);
    if (rc == VRN_LS_OK) rc = vrnLinsysInit(vc, ls, m);
    if (rc == VRN_LS_OK) rc = vrnLinsysFactor(vc, ls, m, n32);
    const VrnLinsysFactorInfo info = ls != nullptr ? vrnLinsysInfo(ls) : VrnLinsysFactorInfo{};
    vrnLinsysDestroy(vc, &ls);
    if (rc == VR_RC_OUT_OF_MEMORY) vrn_unwind(vc, rc);
    // Without a usable factorisation (a failed analysis or factorisation)
    // nothing is shown: count every eigenvalue as possibly negative.
    if (rc != VRN_LS_OK || !info.valid) return n32;
    return info.negEigs;
}

// The negative-eigenvalue count of a sparse symmetric matrix from the
// inertia of its MA57-form LDL^T factorisation.
#include <algorithm>

#include "core/context.h"
#include "core/util_work.h"
#include "factor/ma57.h"
#include "solve/convexity.h"

namespace {

void resize(VR_context *vc, double **a, int64_t n)
{
    vrn_malloc_double(vc, a, n);
}
void resize(VR_context *vc, hslint **a, int64_t n)
{
    vrn_malloc_hslint(vc, a, n);
}

// Grows a factor array in place by a quarter of the larger of its length
// and the length asked for; false when that is no larger (then the
// factorisation is simply repeated).
template <class T>
bool grow(VR_context *vc, T **array, hslint *length, hslint asked)
{
    const hslint base = std::max(*length, asked);
    const hslint wanted = base + base / 4;
    if (wanted <= *length) return false;
    resize(vc, array, wanted);
    *length = wanted;
    return true;
}

}  // namespace

int64_t vrnNegativeEigenvalueCount(VR_context *vc, int32_t n32, int64_t nnz, int32_t *rows1, int32_t *cols1,
                                   const double *values)
{
    using namespace ma57;
    if (n32 <= 0) return 0;
    const hslint n = n32, ne = nnz;
    double cntl[kLenCntl];
    hslint icntl[kLenIcntl], info[kLenInfo] = {};
    double rinfo[kLenRinfo] = {};
    vrn_ma57id_(cntl, icntl);
    cntl[kCntlThreshold - 1] = vc->opt.linsolver_pivottol;
    icntl[kIcntlErrorStream - 1] = icntl[kIcntlWarningStream - 1] = -1;
    icntl[kIcntlOrdering - 1] = kOrderAmdDense;
    icntl[kIcntlRestartable - 1] = 1;
    icntl[kIcntlScaling - 1] = 0;
    icntl[kIcntlDropTiny - 1] = 0;

    const hslint lkeep = 2 * ne + 6 * n + 42;
    const hslint e = 3 * n + 2 * ne + 1;
    hslint lfact = std::max<hslint>(e, 100000), lifact = std::max<hslint>(e + e / 2, 100000);
    VrnWork<hslint> keep(vc, lkeep), iwork(vc, 5 * n);
    vrn_ma57ad_(&n, &ne, rows1, cols1, &lkeep, keep.data(), iwork.data(), icntl, info, rinfo);
    // Without a usable factorisation nothing is shown: count every
    // eigenvalue as possibly negative.
    if (info[kInfoStatus - 1] < 0) return n;
    lfact = std::max(lfact, info[kInfoRecLfact - 1] + info[kInfoRecLfact - 1] / 4);
    lifact = std::max(lifact, info[kInfoRecLifact - 1] + info[kInfoRecLifact - 1] / 4);

    double *fact = nullptr;
    hslint *ifact = nullptr;
    // Released on every path, an unwinding allocation included.
    struct Factors {
        double **f;
        hslint **i;
        ~Factors()
        {
            vrn_free_double(f);
            vrn_free_hslint(i);
        }
    } owner{&fact, &ifact};
    vrn_malloc_double(vc, &fact, lfact);
    vrn_malloc_hslint(vc, &ifact, lifact);

    // The factorisation reads two instance words; the caller's stay as they were.
    const int32_t savedReuse = vc->s.ma57_reuse_scaling, savedLimit = vc->s.ls_matrix_dim;
    vc->s.ma57_reuse_scaling = 0;
    vc->s.ls_matrix_dim = n32;
    for (;;) {
        vrn_ma57bd_(&n, &ne, values, fact, &lfact, ifact, &lifact, &lkeep, keep.data(), iwork.data(), icntl, cntl,
                    info, rinfo, vc);
        const hslint status = info[kInfoStatus - 1];
        if (status == kErrRealSpace || status == kWarnRealSpaceRestart) {
            const hslint old = lfact;
            if (grow(vc, &fact, &lfact, status == kErrRealSpace ? info[kInfoNeedReal - 1] : 0)) {
                const hslint ic = 0;
                vrn_ma57ed_(&n, &ic, keep.data(), fact, &old, fact, &lfact, ifact, &lifact, ifact, &lifact, info);
            }
        } else if (status == kErrIntSpace || status == kWarnIntSpaceRestart) {
            const hslint old = lifact;
            if (grow(vc, &ifact, &lifact, status == kErrIntSpace ? info[kInfoNeedInt - 1] : 0)) {
                const hslint ic = 1;
                vrn_ma57ed_(&n, &ic, keep.data(), fact, &lfact, fact, &lfact, ifact, &old, ifact, &lifact, info);
            }
        } else {
            break;
        }
    }
    vc->s.ma57_reuse_scaling = savedReuse;
    vc->s.ls_matrix_dim = savedLimit;
    // A factorisation that failed counts nothing reliable either.
    if (info[kInfoStatus - 1] < 0) return n;
    return info[kInfoNegEig - 1];
}

// The solver table behind the one linear-system interface: the MA27 form on
// an instance workspace slot, the MA57 form with its grow-and-resume loop,
// and the user's routine through the caller's bridge.
#include "factor/linsys.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "factor/ma27.h"
#include "factor/ma57.h"
#include "factor/stop_poll.h"

struct VrnLinsys {
    int32_t code = 0;
    VrnLinsysSettings set;
    VrnLinsysFactorInfo info;
    hslint icntl[30] = {};
    double cntl[5] = {};
    hslint hinfo[40] = {};
    double rinfo[20] = {};
    hslint *keep = nullptr;
    hslint lkeep = 0;
    hslint *iwork = nullptr;
    double *work = nullptr;
    int64_t lwork = 0;
    // MA57 factor storage (the MA27 form keeps its own in the instance slot).
    double *fact = nullptr;
    hslint lfact = 0;
    hslint *ifact = nullptr;
    hslint lifact = 0;
    hslint nsteps = 0;
    hslint maxfrt = 0;
    int32_t ma57Retries = 0;
    int32_t n = -1;
    int64_t nnz = -1;
    bool analysed = false;
    bool userInitialised = false;
};

thread_local VrnFactorStopState g_vrnFactorStop;

void vrnFactorStopThrow() { throw VrnFactorStopped{}; }

namespace {

constexpr int kPhaseInit = 0, kPhaseAnalyse = 1, kPhaseFactor = 2, kPhaseSolve = 3, kPhaseFree = 4;

int64_t growthDiv(const VR_context *vc) { return vc->s.ls_growth_div >= 1 ? vc->s.ls_growth_div : 4; }

// need + need / ls_growth_div, and always more than `old`.
int64_t grown(const VR_context *vc, int64_t need, int64_t old)
{
    return std::max(need + need / growthDiv(vc), old + 1);
}

// Runs an entry; the allocators' unwinding becomes a returned code and an
// invalid factor, the caller's stop request VRN_LS_INTERRUPTED (the entry
// that was analysing leaves `analysed` false, so the next factorisation
// analyses again).
template <class Body>
int guarded(VrnLinsys *ls, Body &&body)
{
    try {
        const VrnFactorStopScope scope(ls != nullptr ? ls->set.stop : VrnLinsysStop{});
        return body();
    } catch (const VrnUnwind &u) {
        if (ls != nullptr) ls->info.valid = false;
        return u.code;
    } catch (const VrnFactorStopped &) {
        if (ls != nullptr) ls->info.valid = false;
        return VRN_LS_INTERRUPTED;
    }
}

int userFailure(VR_context *vc, VrnLinsys *ls)
{
    vrn_printf(vc, "ERROR: Fatal failure from linear solver callback routine (linsysID=%d).\n",
               ls->set.linsysID);
    ls->info.valid = false;
    vc->s.return_code = VR_RC_LINEAR_SOLVER_ERR;
    return VR_RC_LINEAR_SOLVER_ERR;
}

int callUser(VR_context *vc, VrnLinsys *ls, int phase, const VrnLinsysMatrix *m, double *rhs,
             int32_t *negeig)
{
    if (ls->set.bridge == nullptr) return -500;
    if (m == nullptr)
        return ls->set.bridge(vc, ls->set.linsysID, phase, 0, 0, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    return ls->set.bridge(vc, ls->set.linsysID, phase, m->n, m->numPrimal, m->cols, m->rowStart,
                          m->values, rhs, negeig, rhs);
}

// Starting lengths of the factor storage: with e = 3n + 2nnz + 1 the real
// array holds max(e, 100000) and the integer one max(e + e/2, 100000).
void startLengths(int64_t n, int64_t nnz, int64_t &lint, int64_t &lreal)
{
    const int64_t e = 3 * n + 2 * nnz + 1;
    lreal = std::max<int64_t>(e, 100000);
    lint = std::max<int64_t>(e + e / 2, 100000);
}

// --- MA27 form ---------------------------------------------------------------

void ma27Controls(VrnLinsys *ls)
{
    vrn_ma27id_(ls->icntl, ls->cntl);
    ls->icntl[0] = 0;
    ls->icntl[1] = 0;
    ls->cntl[0] = std::max(ls->set.pivotTol, 0x1p-52);
}

int ma27Init(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m)
{
    Ma27Slot slot;
    if (!vrnMa27SlotOf(vc, ls->set.ma27Slot, &slot)) return VR_RC_LINEAR_SOLVER_ERR;
    int64_t lint = 0, lreal = 0;
    startLengths(m.n, m.nnz, lint, lreal);
    if (*slot.liw < lint) {
        vrn_malloc_hslint(vc, slot.iw, lint);
        *slot.liw = lint;
    }
    if (*slot.la < lreal) {
        vrn_malloc_double(vc, slot.a, lreal);
        *slot.la = lreal;
    }
    vrn_malloc_hslint(vc, &ls->keep, 3 * int64_t(m.n) + 1);
    vrn_malloc_hslint(vc, &ls->iwork, 2 * int64_t(m.n) + 1);
    return VRN_LS_OK;
}

int ma27Analyse(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m)
{
    Ma27Slot slot;
    vrnMa27SlotOf(vc, ls->set.ma27Slot, &slot);
    const hslint n = m.n, nz = m.nnz, iflag = 0;
    double ops = 0;
    vrn_ma27ad_(&n, &nz, m.rows, m.cols, *slot.iw, slot.liw, ls->keep, ls->iwork, &ls->nsteps, &iflag,
                ls->icntl, ls->cntl, ls->hinfo, &ops, vc);
    if (ls->hinfo[0] < 0) return VRN_LS_ANALYSIS_FAILED;
    const int64_t needInt = ls->hinfo[5], needReal = ls->hinfo[4];
    if (*slot.liw < needInt) {
        const int64_t len = grown(vc, needInt, *slot.liw);
        vrn_malloc_hslint(vc, slot.iw, len);
        *slot.liw = len;
    }
    if (*slot.la < needReal) {
        const int64_t len = grown(vc, needReal, *slot.la);
        vrn_malloc_double(vc, slot.a, len);
        *slot.la = len;
    }
    return VRN_LS_OK;
}

int ma27Factor(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m)
{
    Ma27Slot slot;
    vrnMa27SlotOf(vc, ls->set.ma27Slot, &slot);
    if (*slot.la < m.n + m.nnz) {
        vrn_malloc_double(vc, slot.a, m.n + m.nnz);
        *slot.la = m.n + m.nnz;
    }
    std::copy(m.values, m.values + m.nnz, *slot.a);
    const hslint n = m.n, nz = m.nnz;
    const int32_t slotNumber = ls->set.ma27Slot;
    vrn_ma27bd_(&n, &nz, m.rows, m.cols, *slot.a, slot.la, *slot.iw, slot.liw, ls->keep, &ls->nsteps,
                &ls->maxfrt, ls->iwork, ls->icntl, ls->cntl, ls->hinfo, vc, &slotNumber);
    VrnLinsysFactorInfo &fi = ls->info;
    fi.status = ls->hinfo[0];
    fi.singular = fi.status == VRN_MA27_WARN_RANK;
    fi.pivotFailure = fi.status == VRN_MA27_ERR_ZERO_PIVOT;
    fi.valid = fi.status >= 0;
    fi.negEigs = ls->hinfo[14];
    if (fi.valid && ls->lwork < std::max<int64_t>(ls->maxfrt, 1)) {
        ls->lwork = std::max<int64_t>(ls->maxfrt, 1);
        vrn_malloc_double(vc, &ls->work, ls->lwork);
    }
    return VRN_LS_OK;
}

void ma27Solve(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m, double *rhs)
{
    Ma27Slot slot;
    vrnMa27SlotOf(vc, ls->set.ma27Slot, &slot);
    const hslint n = m.n;
    hslint info[40] = {};
    vrn_ma27cd_(&n, *slot.a, slot.la, *slot.iw, slot.liw, ls->work, &ls->maxfrt, rhs, ls->iwork,
                &ls->nsteps, ls->icntl, info, vc);
}

// --- MA57 form ---------------------------------------------------------------

void ma57Controls(VrnLinsys *ls)
{
    using namespace ma57;
    vrn_ma57id_(ls->cntl, ls->icntl);
    ls->icntl[kIcntlErrorStream - 1] = -1;
    ls->icntl[kIcntlWarningStream - 1] = -1;
    ls->icntl[kIcntlOrdering - 1] = kOrderAmdDense;
    if (ls->set.noPivoting) ls->icntl[kIcntlPivoting - 1] = kPivotNoneSignsAllowed;
    ls->icntl[kIcntlRestartable - 1] = 1;
    if (ls->set.ma57Refine > 0) ls->icntl[kIcntlRefineSteps - 1] = ls->set.ma57Refine;
    if (ls->set.nodeAmalg > 0) ls->icntl[kIcntlNemin - 1] = ls->set.nodeAmalg;
    ls->icntl[kIcntlScaling - 1] = ls->set.scaling ? 1 : 0;
    ls->icntl[kIcntlDropTiny - 1] = 0;
    ls->cntl[kCntlThreshold - 1] = ls->set.pivotTol;
}

int ma57Init(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m)
{
    int64_t lint = 0, lreal = 0;
    startLengths(m.n, m.nnz, lint, lreal);
    ls->lkeep = 6 * int64_t(m.n) + 2 * m.nnz + 42;
    vrn_malloc_hslint(vc, &ls->keep, ls->lkeep);
    vrn_malloc_hslint(vc, &ls->iwork, 5 * int64_t(m.n) + 1);
    if (ls->lfact < lreal) {
        vrn_malloc_double(vc, &ls->fact, lreal);
        ls->lfact = lreal;
    }
    if (ls->lifact < lint) {
        vrn_malloc_hslint(vc, &ls->ifact, lint);
        ls->lifact = lint;
    }
    if (ls->lwork < m.n + 1) {
        ls->lwork = m.n + 1;
        vrn_malloc_double(vc, &ls->work, ls->lwork);
    }
    ls->ma57Retries = 0;
    return VRN_LS_OK;
}

int ma57Analyse(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m)
{
    using namespace ma57;
    const hslint n = m.n, ne = m.nnz;
    vrn_ma57ad_(&n, &ne, m.rows, m.cols, &ls->lkeep, ls->keep, ls->iwork, ls->icntl, ls->hinfo,
                ls->rinfo);
    if (ls->hinfo[0] < 0) return VRN_LS_ANALYSIS_FAILED;
    // The factor spaces hold nothing yet (the analysis keeps its results in
    // KEEP): too short ones are replaced by fresh blocks, not resized, which
    // would copy their dead contents and touch every page of the new ones.
    const int64_t needInt = ls->hinfo[kInfoRecLifact - 1], needReal = ls->hinfo[kInfoRecLfact - 1];
    if (ls->lifact < needInt) {
        const int64_t len = grown(vc, needInt, ls->lifact);
        vrn_free_hslint(&ls->ifact);
        ls->lifact = 0;
        vrn_malloc_hslint(vc, &ls->ifact, len);
        ls->lifact = len;
    }
    if (ls->lfact < needReal) {
        const int64_t len = grown(vc, needReal, ls->lfact);
        vrn_free_double(&ls->fact);
        ls->lfact = 0;
        vrn_malloc_double(vc, &ls->fact, len);
        ls->lfact = len;
    }
    return VRN_LS_OK;
}

// One real-space request of the grow-and-resume loop: the new length, or the
// old one when this retry changes controls instead.
int64_t ma57RealRequest(VR_context *vc, VrnLinsys *ls, hslint status)
{
    using namespace ma57;
    const int32_t r = ++ls->ma57Retries;
    double &threshold = ls->cntl[kCntlThreshold - 1];
    if (r == 2) threshold = std::min(threshold, 1e-10);
    if (r == 5) threshold = std::min(threshold, 1e-12);
    if (status == kErrRealSpace) {
        if (r == 11) {
            ls->cntl[kCntlStaticPivot - 1] = 0x1p-53;
            return ls->lfact;
        }
        const int64_t base = std::max<int64_t>(ls->lfact, ls->hinfo[kInfoNeedReal - 1]);
        return grown(vc, base, ls->lfact);
    }
    if (r == 10) {
        ls->icntl[kIcntlRestartable - 1] = 0;
        ls->cntl[kCntlStaticPivot - 1] = 0x1p-53;
        return ls->lfact;
    }
    return grown(vc, ls->lfact, ls->lfact);
}

int ma57Factor(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m, int32_t negEigLimit)
{
    using namespace ma57;
    const hslint n = m.n, ne = m.nnz;
    for (;;) {
        vc->s.ma57_reuse_scaling = 0;
        vc->s.ls_matrix_dim = negEigLimit;
        vrn_ma57bd_(&n, &ne, m.values, ls->fact, &ls->lfact, ls->ifact, &ls->lifact, &ls->lkeep,
                    ls->keep, ls->iwork, ls->icntl, ls->cntl, ls->hinfo, ls->rinfo, vc);
        const hslint status = ls->hinfo[0];
        if (status == kErrRealSpace || status == kWarnRealSpaceRestart) {
            const hslint old = ls->lfact, len = ma57RealRequest(vc, ls, status);
            if (len > old) {
                vrn_malloc_double(vc, &ls->fact, len);
                ls->lfact = len;
                const hslint ic = 0;
                vrn_ma57ed_(&n, &ic, ls->keep, ls->fact, &old, ls->fact, &len, ls->ifact, &ls->lifact,
                            ls->ifact, &ls->lifact, ls->hinfo);
            }
            continue;
        }
        if (status == kErrIntSpace || status == kWarnIntSpaceRestart) {
            const hslint old = ls->lifact;
            const int64_t base =
                status == kErrIntSpace ? std::max<int64_t>(old, ls->hinfo[kInfoNeedInt - 1]) : old;
            const hslint len = grown(vc, base, old);
            vrn_malloc_hslint(vc, &ls->ifact, len);
            ls->lifact = len;
            const hslint ic = 1;
            vrn_ma57ed_(&n, &ic, ls->keep, ls->fact, &ls->lfact, ls->fact, &ls->lfact, ls->ifact, &old,
                        ls->ifact, &len, ls->hinfo);
            continue;
        }
        break;
    }
    VrnLinsysFactorInfo &fi = ls->info;
    fi.status = ls->hinfo[0];
    fi.singular = fi.status == kWarnRankDeficient;
    fi.pivotFailure = fi.status == kErrSmallPivot;
    fi.signChange = fi.status == kErrSignChange;
    fi.valid = fi.status >= 0;
    fi.negEigs = ls->hinfo[kInfoNegEig - 1];
    fi.signChanges = ls->hinfo[kInfoSignChanges - 1];
    return VRN_LS_OK;
}

void ma57Solve(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m, double *rhs)
{
    const hslint job = 1, n = m.n, nrhs = 1, lw = ls->lwork;
    hslint info[40] = {};
    vrn_ma57cd_(&job, &n, ls->fact, &ls->lfact, ls->ifact, &ls->lifact, &nrhs, rhs, &n, ls->work, &lw,
                ls->iwork, ls->icntl, info, vc);
}

}  // namespace

// --- Interface ------------------------------------------------------------------

int32_t vrnLinsysResolve(int32_t linsolverUsed, bool callbackRegistered, bool augmented,
                         int64_t varsPlusCons)
{
    if (callbackRegistered) return VRN_LS_CALLBACK;
    if (linsolverUsed == VRN_LS_HYBRID)
        return augmented && varsPlusCons <= 9999 ? VRN_LS_MA27 : VRN_LS_MA57;
    if (linsolverUsed == VRN_LS_INTERNAL) return VRN_LS_MA27;
    return linsolverUsed;
}

int vrnLinsysConstruct(VR_context *vc, int32_t code, const VrnLinsysSettings &settings, VrnLinsys **out)
{
    *out = nullptr;
    if (code == VRN_LS_INTERNAL) code = VRN_LS_MA27;
    if (code != VRN_LS_CALLBACK && code != VRN_LS_MA27 && code != VRN_LS_MA57) {
        vrn_printf(vc, "ERROR: Linear solver %d is not available for the barrier systems.\n", code);
        return VR_RC_LINEAR_SOLVER_ERR;
    }
    void *block = vrnCalloc(1, sizeof(VrnLinsys));
    if (block == nullptr) {
        if (vc->opt.outlev > 0) vrn_printf(vc, "ERROR: Not enough memory.\n");
        vc->s.return_code = VR_RC_OUT_OF_MEMORY;
        return VR_RC_OUT_OF_MEMORY;
    }
    VrnLinsys *ls = new (block) VrnLinsys();
    ls->code = code;
    ls->set = settings;
    if (code == VRN_LS_MA27) ma27Controls(ls);
    if (code == VRN_LS_MA57) ma57Controls(ls);
    *out = ls;
    return VRN_LS_OK;
}

void vrnLinsysDestroy(VR_context *vc, VrnLinsys **lsp)
{
    if (lsp == nullptr || *lsp == nullptr) return;
    VrnLinsys *ls = *lsp;
    if (ls->code == VRN_LS_CALLBACK && ls->userInitialised && ls->set.bridge != nullptr) {
        // The user's release phase; its outcome changes nothing here.
        try {
            callUser(vc, ls, kPhaseFree, nullptr, nullptr, nullptr);
        } catch (const VrnUnwind &) {
        }
    }
    vrn_free_hslint(&ls->keep);
    vrn_free_hslint(&ls->iwork);
    vrn_free_double(&ls->work);
    vrn_free_double(&ls->fact);
    vrn_free_hslint(&ls->ifact);
    ls->~VrnLinsys();
    std::free(ls);
    *lsp = nullptr;
}

int32_t vrnLinsysCode(const VrnLinsys *ls) { return ls->code; }
const VrnLinsysFactorInfo &vrnLinsysInfo(const VrnLinsys *ls) { return ls->info; }
double vrnLinsysPivotThreshold(const VrnLinsys *ls) { return ls->cntl[0]; }
void vrnLinsysSetPivotThreshold(VrnLinsys *ls, double value) { ls->cntl[0] = value; }

void vrnLinsysSetZeroPivotTol(VrnLinsys *ls, double value)
{
    if (ls->code == VRN_LS_MA57) ls->cntl[ma57::kCntlPivotTol - 1] = value;
}

bool vrnLinsysPivotingOff(const VrnLinsys *ls)
{
    if (ls->code != VRN_LS_MA57) return false;
    const hslint mode = ls->icntl[ma57::kIcntlPivoting - 1];
    return mode == ma57::kPivotNoneOneSign || mode == ma57::kPivotNoneSignsAllowed;
}

void vrnLinsysEnablePivoting(VrnLinsys *ls)
{
    if (ls->code != VRN_LS_MA57) return;
    if (ls->icntl[ma57::kIcntlPivoting - 1] != ma57::kPivotThreshold) {
        ls->icntl[ma57::kIcntlPivoting - 1] = ma57::kPivotThreshold;
        ls->analysed = false;
    }
    ls->cntl[0] = std::max(ls->cntl[0], 1e-15);
}

bool vrnLinsysScalingOn(const VrnLinsys *ls)
{
    return ls->code == VRN_LS_MA57 && ls->icntl[ma57::kIcntlScaling - 1] != 0;
}

void vrnLinsysEnableScaling(VrnLinsys *ls)
{
    if (ls->code != VRN_LS_MA57) return;
    ls->icntl[ma57::kIcntlPivoting - 1] = ma57::kPivotThreshold;
    ls->icntl[ma57::kIcntlScaling - 1] = 1;
    ls->analysed = false;
}

void vrnLinsysInvalidate(VrnLinsys *ls)
{
    if (ls != nullptr) ls->info.valid = false;
}

int vrnLinsysInit(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m)
{
    return guarded(ls, [&]() -> int {
        ls->info = VrnLinsysFactorInfo{};
        ls->analysed = false;
        // The sizes are recorded only once the workspaces fit them, so an
        // interrupted set-up is done again by the next analysis.
        ls->n = -1;
        ls->nnz = -1;
        int rc = VRN_LS_OK;
        switch (ls->code) {
        case VRN_LS_MA27:
            rc = ma27Init(vc, ls, m);
            break;
        case VRN_LS_MA57:
            rc = ma57Init(vc, ls, m);
            break;
        default:
            if (callUser(vc, ls, kPhaseInit, nullptr, nullptr, nullptr) < 0) return userFailure(vc, ls);
            ls->userInitialised = true;
        }
        if (rc == VRN_LS_OK) {
            ls->n = m.n;
            ls->nnz = m.nnz;
        }
        return rc;
    });
}

int vrnLinsysAnalyse(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m)
{
    return guarded(ls, [&]() -> int {
        ls->info.valid = false;
        ls->analysed = false;
        if (m.n != ls->n || m.nnz != ls->nnz) {
            const int rc = vrnLinsysInit(vc, ls, m);
            if (rc != VRN_LS_OK) return rc;
        }
        int rc = VRN_LS_OK;
        switch (ls->code) {
        case VRN_LS_MA27:
            rc = ma27Analyse(vc, ls, m);
            break;
        case VRN_LS_MA57:
            rc = ma57Analyse(vc, ls, m);
            break;
        default: {
            const int user = callUser(vc, ls, kPhaseAnalyse, &m, nullptr, nullptr);
            if (user == VR_RC_LINEAR_SOLVER_ERR) return VRN_LS_DECLINED;
            if (user < 0) return userFailure(vc, ls);
        }
        }
        if (rc == VRN_LS_OK) {
            ls->analysed = true;
            ++ls->info.analyses;
        }
        return rc;
    });
}

int vrnLinsysFactor(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m, int32_t negEigLimit)
{
    return guarded(ls, [&]() -> int {
        ls->info.valid = false;
        ls->info.singular = ls->info.pivotFailure = ls->info.signChange = false;
        if (!ls->analysed || m.n != ls->n || m.nnz != ls->nnz) {
            const int rc = vrnLinsysAnalyse(vc, ls, m);
            if (rc != VRN_LS_OK) return rc;
        }
        ++ls->info.factorisations;
        switch (ls->code) {
        case VRN_LS_MA27:
            return ma27Factor(vc, ls, m);
        case VRN_LS_MA57:
            return ma57Factor(vc, ls, m, negEigLimit);
        default: {
            int32_t negeig = 0;
            if (callUser(vc, ls, kPhaseFactor, &m, nullptr, &negeig) < 0) return userFailure(vc, ls);
            ls->info.status = 0;
            ls->info.negEigs = negeig;
            ls->info.valid = true;
            return VRN_LS_OK;
        }
        }
    });
}

int vrnLinsysSolve(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m, double *rhs)
{
    if (ls == nullptr || !ls->info.valid || m.n != ls->n || m.nnz != ls->nnz) return VRN_LS_NO_FACTOR;
    const int rc = guarded(ls, [&]() -> int {
        switch (ls->code) {
        case VRN_LS_MA27:
            ma27Solve(vc, ls, m, rhs);
            return VRN_LS_OK;
        case VRN_LS_MA57:
            ma57Solve(vc, ls, m, rhs);
            return VRN_LS_OK;
        default:
            if (callUser(vc, ls, kPhaseSolve, &m, rhs, nullptr) < 0) return userFailure(vc, ls);
            return VRN_LS_OK;
        }
    });
    for (int32_t i = 0; i < m.n; ++i)
        if (!std::isfinite(rhs[i])) rhs[i] = 0.0;
    return rc;
}

void vrnLinsysTestLimitMa57Space(VrnLinsys *ls, int64_t lfact, int64_t lifact)
{
    if (lfact > 0 && lfact < ls->lfact) ls->lfact = lfact;
    if (lifact > 0 && lifact < ls->lifact) ls->lifact = lifact;
}

void vrnLinsysMa57Space(const VrnLinsys *ls, int64_t *lfact, int64_t *lifact)
{
    *lfact = ls->lfact;
    *lifact = ls->lifact;
}

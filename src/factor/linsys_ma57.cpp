// The MA57 form as a back end of the linear-system interface: controls,
// KEEP and IWORK, the factor storage FACT / IFACT and the solve's work
// vector in its own state, and the grow-and-resume loop of the
// factorisation (factor/ma57.h describes the protocol).
#include <algorithm>
#include <cstdlib>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_work.h"
#include "factor/linsys_backend.h"
#include "factor/ma57.h"

namespace {

struct Ma57State : VrnLinsysState {
    hslint icntl[ma57::kLenIcntl] = {};
    double cntl[ma57::kLenCntl] = {};
    hslint info[ma57::kLenInfo] = {};
    double rinfo[ma57::kLenRinfo] = {};
    hslint *keep = nullptr;
    hslint lkeep = 0;
    hslint *iwork = nullptr;  // n + 1: the factorisation's and the solve's (the analysis takes its own)
    double *work = nullptr;   // n + 1, for the solve
    int64_t lwork = 0;
    double *fact = nullptr;
    hslint lfact = 0;
    hslint *ifact = nullptr;
    hslint lifact = 0;
    int32_t retries = 0;        // real-space requests since structure time
    bool inertiaCheck = false;  // VrnLinsysSettings::inertiaCheck
    VrnLinsysRawCodes rawCodes;
};

Ma57State *of(VrnLinsysState *s) { return static_cast<Ma57State *>(s); }
const Ma57State *of(const VrnLinsysState *s) { return static_cast<const Ma57State *>(s); }

VrnLinsysState *create(VR_context *, const VrnLinsysSettings &set)
{
    using namespace ma57;
    Ma57State *st = vrnLinsysNewRecord<Ma57State>();
    if (st == nullptr) return nullptr;
    vrn_ma57id_(st->cntl, st->icntl);
    st->icntl[kIcntlErrorStream - 1] = -1;
    st->icntl[kIcntlWarningStream - 1] = -1;
    st->icntl[kIcntlOrdering - 1] = kOrderAmdDense;
    if (set.noPivoting) st->icntl[kIcntlPivoting - 1] = kPivotNoneSignsAllowed;
    st->icntl[kIcntlRestartable - 1] = 1;
    if (set.ma57Refine > 0) st->icntl[kIcntlRefineSteps - 1] = set.ma57Refine;
    if (set.nodeAmalg > 0) st->icntl[kIcntlNemin - 1] = set.nodeAmalg;
    st->icntl[kIcntlScaling - 1] = set.scaling ? 1 : 0;
    st->icntl[kIcntlDropTiny - 1] = 0;
    st->cntl[kCntlThreshold - 1] = set.pivotTol;
    st->inertiaCheck = set.inertiaCheck;
    st->rawCodes = set.rawCodes;
    return st;
}

int structure(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m)
{
    Ma57State *st = of(state);
    int64_t lint = 0, lreal = 0;
    linsys_space::startLengths(m.n, m.nnz, lint, lreal);
    st->lkeep = 6 * int64_t(m.n) + 2 * m.nnz + 42;
    vrn_malloc_hslint(vc, &st->keep, st->lkeep);
    vrn_malloc_hslint(vc, &st->iwork, int64_t(m.n) + 1);
    if (st->lfact < lreal) {
        vrn_malloc_double(vc, &st->fact, lreal);
        st->lfact = lreal;
    }
    if (st->lifact < lint) {
        vrn_malloc_hslint(vc, &st->ifact, lint);
        st->lifact = lint;
    }
    if (st->lwork < m.n + 1) {
        st->lwork = m.n + 1;
        vrn_malloc_double(vc, &st->work, st->lwork);
    }
    st->retries = 0;
    return VRN_LS_OK;
}

// A fresh block of len entries in place of the old one: the factor spaces
// hold nothing yet after an analysis (it keeps its results in KEEP), and
// resizing would copy their dead contents and touch every page of the new
// ones.
void replace(VR_context *vc, double **array, int64_t len)
{
    vrn_free_double(array);
    vrn_malloc_double(vc, array, len);
}
void replace(VR_context *vc, hslint **array, int64_t len)
{
    vrn_free_hslint(array);
    vrn_malloc_hslint(vc, array, len);
}

// The length of a factor array after the analysis forecast it: the barrier
// systems take the forecast plus the growth fraction when it exceeds the
// present length; a one-off inertia count raises the present length to the
// forecast plus a quarter.
template <class T>
void fitForecast(VR_context *vc, const Ma57State *st, T **array, hslint *length, int64_t forecast)
{
    int64_t len = *length;
    if (st->inertiaCheck)
        len = std::max<int64_t>(len, forecast + forecast / 4);
    else if (len < forecast)
        len = linsys_space::grown(vc, forecast, len);
    if (len == *length) return;
    // A failed allocation leaves no array and a zero length.
    *length = 0;
    replace(vc, array, len);
    *length = len;
}

int analyse(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m)
{
    using namespace ma57;
    Ma57State *st = of(state);
    const hslint n = m.n, ne = m.nnz;
    {
        // The analysis needs 5n words of scratch, the factorisation and the
        // solves only n: the larger block lives for this call only, so that
        // the factors made next can take its pages.
        VrnWork<hslint> scratch(vc, 5 * int64_t(n) + 1);
        vrn_ma57ad_(&n, &ne, m.rows, m.cols, &st->lkeep, st->keep, scratch.data(), st->icntl, st->info, st->rinfo);
    }
    vrnLinsysReportRaw(st->rawCodes, VRN_LS_PHASE_ANALYSE, st->info[0]);
    if (st->info[0] < 0) return VRN_LS_ANALYSIS_FAILED;
    fitForecast(vc, st, &st->ifact, &st->lifact, st->info[kInfoRecLifact - 1]);
    fitForecast(vc, st, &st->fact, &st->lfact, st->info[kInfoRecLfact - 1]);
    return VRN_LS_OK;
}

// Growth of a factor array while the factorisation asks for space: the
// interior-point rule (grown) or, for an inertia count, a quarter of the
// larger of the present and the asked length, not applied when it is no
// larger (the factorisation is then simply repeated).
int64_t grownFactorLength(VR_context *vc, const Ma57State *st, int64_t base, int64_t old)
{
    if (!st->inertiaCheck) return linsys_space::grown(vc, base, old);
    return std::max(base + base / 4, old);
}

// One real-space request of the grow-and-resume loop: the new length, or the
// old one when this retry changes controls instead. An inertia count never
// changes its controls.
int64_t realRequest(VR_context *vc, Ma57State *st, hslint status)
{
    using namespace ma57;
    if (st->inertiaCheck) {
        const int64_t asked = status == kErrRealSpace ? st->info[kInfoNeedReal - 1] : 0;
        return grownFactorLength(vc, st, std::max<int64_t>(st->lfact, asked), st->lfact);
    }
    const int32_t r = ++st->retries;
    double &threshold = st->cntl[kCntlThreshold - 1];
    if (r == 2) threshold = std::min(threshold, 1e-10);
    if (r == 5) threshold = std::min(threshold, 1e-12);
    if (status == kErrRealSpace) {
        if (r == 11) {
            st->cntl[kCntlStaticPivot - 1] = 0x1p-53;
            return st->lfact;
        }
        const int64_t base = std::max<int64_t>(st->lfact, st->info[kInfoNeedReal - 1]);
        return linsys_space::grown(vc, base, st->lfact);
    }
    if (r == 10) {
        st->icntl[kIcntlRestartable - 1] = 0;
        st->cntl[kCntlStaticPivot - 1] = 0x1p-53;
        return st->lfact;
    }
    return linsys_space::grown(vc, st->lfact, st->lfact);
}

// The two instance words the factorisation reads, set for one call and
// given back to the caller's values afterwards.
class FactorWords {
public:
    FactorWords(VR_context *vc, int32_t negEigLimit)
        : vc_(vc), reuse_(vc->s.ma57_reuse_scaling), limit_(vc->s.ls_matrix_dim)
    {
        vc_->s.ma57_reuse_scaling = 0;
        vc_->s.ls_matrix_dim = negEigLimit;
    }
    ~FactorWords()
    {
        vc_->s.ma57_reuse_scaling = reuse_;
        vc_->s.ls_matrix_dim = limit_;
    }
    FactorWords(const FactorWords &) = delete;
    FactorWords &operator=(const FactorWords &) = delete;

private:
    VR_context *vc_;
    int32_t reuse_, limit_;
};

int factor(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m, int32_t negEigLimit,
           VrnLinsysFactorInfo &fi)
{
    using namespace ma57;
    Ma57State *st = of(state);
    const hslint n = m.n, ne = m.nnz;
    const FactorWords words(vc, negEigLimit);
    for (;;) {
        vrn_ma57bd_(&n, &ne, m.values, st->fact, &st->lfact, st->ifact, &st->lifact, &st->lkeep, st->keep, st->iwork,
                    st->icntl, st->cntl, st->info, st->rinfo, vc);
        const hslint status = st->info[0];
        vrnLinsysReportRaw(st->rawCodes, VRN_LS_PHASE_FACTOR, status);
        if (status == kErrRealSpace || status == kWarnRealSpaceRestart) {
            const hslint old = st->lfact, len = realRequest(vc, st, status);
            if (len > old) {
                vrn_malloc_double(vc, &st->fact, len);
                st->lfact = len;
                const hslint ic = 0;
                vrn_ma57ed_(&n, &ic, st->keep, st->fact, &old, st->fact, &len, st->ifact, &st->lifact, st->ifact,
                            &st->lifact, st->info);
            }
            continue;
        }
        if (status == kErrIntSpace || status == kWarnIntSpaceRestart) {
            const hslint old = st->lifact;
            const int64_t base = status == kErrIntSpace ? std::max<int64_t>(old, st->info[kInfoNeedInt - 1]) : old;
            const hslint len = grownFactorLength(vc, st, base, old);
            if (len > old) {
                vrn_malloc_hslint(vc, &st->ifact, len);
                st->lifact = len;
                const hslint ic = 1;
                vrn_ma57ed_(&n, &ic, st->keep, st->fact, &st->lfact, st->fact, &st->lfact, st->ifact, &old, st->ifact,
                            &len, st->info);
            }
            continue;
        }
        break;
    }
    fi.status = st->info[0];
    fi.singular = fi.status == kWarnRankDeficient;
    fi.pivotFailure = fi.status == kErrSmallPivot;
    fi.signChange = fi.status == kErrSignChange;
    fi.valid = fi.status >= 0;
    fi.negEigs = st->info[kInfoNegEig - 1];
    fi.signChanges = st->info[kInfoSignChanges - 1];
    fi.factorEntries = st->info[kInfoFactorReals - 1];
    return VRN_LS_OK;
}

int solve(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m, double *rhs)
{
    Ma57State *st = of(state);
    const hslint job = 1, n = m.n, nrhs = 1, lw = st->lwork;
    hslint info[ma57::kLenInfo] = {};
    vrn_ma57cd_(&job, &n, st->fact, &st->lfact, st->ifact, &st->lifact, &nrhs, rhs, &n, st->work, &lw, st->iwork,
                st->icntl, info, vc);
    vrnLinsysReportRaw(st->rawCodes, VRN_LS_PHASE_SOLVE, info[0]);
    return VRN_LS_OK;
}

// Concurrent solves: each brings the work vector (n) and the integer work
// (n) the solve writes; the factor and the controls are only read.
void sharedSolveWork(const VrnLinsysState *state, int64_t *reals, int64_t *ints)
{
    const Ma57State *st = of(state);
    *reals = std::max<int64_t>(st->lwork, 1);
    *ints = std::max<int64_t>(st->lwork, 1);
}

int solveShared(VR_context *vc, const VrnLinsysState *state, const VrnLinsysMatrix &m, double *rhs, double *reals,
                int64_t *ints)
{
    const Ma57State *st = of(state);
    const hslint job = 1, n = m.n, nrhs = 1, lw = st->lwork;
    hslint info[ma57::kLenInfo] = {};
    vrn_ma57cd_(&job, &n, st->fact, &st->lfact, st->ifact, &st->lifact, &nrhs, rhs, &n, reals, &lw, ints, st->icntl,
                info, vc);
    return VRN_LS_OK;
}

void destroy(VR_context *, VrnLinsysState *state)
{
    Ma57State *st = of(state);
    if (st == nullptr) return;
    vrn_free_hslint(&st->keep);
    vrn_free_hslint(&st->iwork);
    vrn_free_double(&st->work);
    vrn_free_double(&st->fact);
    vrn_free_hslint(&st->ifact);
    vrnLinsysFreeRecord(st);
}

double pivotThreshold(const VrnLinsysState *state) { return of(state)->cntl[ma57::kCntlThreshold - 1]; }
void setPivotThreshold(VrnLinsysState *state, double value) { of(state)->cntl[ma57::kCntlThreshold - 1] = value; }
void setZeroPivotTol(VrnLinsysState *state, double value) { of(state)->cntl[ma57::kCntlPivotTol - 1] = value; }

bool pivotingOff(const VrnLinsysState *state)
{
    const hslint mode = of(state)->icntl[ma57::kIcntlPivoting - 1];
    return mode == ma57::kPivotNoneOneSign || mode == ma57::kPivotNoneSignsAllowed;
}

bool enablePivoting(VrnLinsysState *state)
{
    Ma57State *st = of(state);
    hslint &mode = st->icntl[ma57::kIcntlPivoting - 1];
    const bool changed = mode != ma57::kPivotThreshold;
    mode = ma57::kPivotThreshold;
    double &threshold = st->cntl[ma57::kCntlThreshold - 1];
    threshold = std::max(threshold, 1e-15);
    return changed;
}

bool scalingOn(const VrnLinsysState *state) { return of(state)->icntl[ma57::kIcntlScaling - 1] != 0; }

bool enableScaling(VrnLinsysState *state)
{
    Ma57State *st = of(state);
    st->icntl[ma57::kIcntlPivoting - 1] = ma57::kPivotThreshold;
    st->icntl[ma57::kIcntlScaling - 1] = 1;
    return true;
}

}  // namespace

const VrnLinsysBackEnd vrnLinsysMa57 = {
    .code = VR_LINSOLVER_MA57,
    .name = "ma57",
    .create = create,
    .structure = structure,
    .analyse = analyse,
    .factor = factor,
    .solve = solve,
    .destroy = destroy,
    .pivotThreshold = pivotThreshold,
    .setPivotThreshold = setPivotThreshold,
    .setZeroPivotTol = setZeroPivotTol,
    .pivotingOff = pivotingOff,
    .enablePivoting = enablePivoting,
    .scalingOn = scalingOn,
    .enableScaling = enableScaling,
    .sharedSolveWork = sharedSolveWork,
    .solveShared = solveShared,
};

void vrnLinsysTestLimitMa57Space(VrnLinsys *ls, int64_t lfact, int64_t lifact)
{
    Ma57State *st = of(vrnLinsysStateOf(ls, vrnLinsysMa57));
    if (st == nullptr) return;
    if (lfact > 0 && lfact < st->lfact) st->lfact = lfact;
    if (lifact > 0 && lifact < st->lifact) st->lifact = lifact;
}

void vrnLinsysMa57Space(const VrnLinsys *ls, int64_t *lfact, int64_t *lifact)
{
    const Ma57State *st = of(vrnLinsysStateOf(ls, vrnLinsysMa57));
    *lfact = st != nullptr ? st->lfact : 0;
    *lifact = st != nullptr ? st->lifact : 0;
}

int32_t vrnLinsysZeroPivots(const VrnLinsys *ls, int32_t *positions, int32_t capacity)
{
    const Ma57State *st = of(vrnLinsysStateOf(ls, vrnLinsysMa57));
    if (st == nullptr || st->ifact == nullptr || st->info[0] != ma57::kWarnRankDeficient) return -1;
    const hslint rank = st->info[ma57::kInfoRank - 1];
    const hslint *ifact = st->ifact;
    // IFACT(3) blocks; each holds its column count, its row count (the
    // pivots) and its column indices, the pivots first.
    const hslint blocks = ifact[2];
    hslint at = 4, position = 0;
    int32_t count = 0;
    for (hslint b = 0; b < blocks; ++b) {
        const hslint ncols = ifact[at - 1], nrows = ifact[at];
        for (hslint k = 1; k <= nrows; ++k, ++position) {
            if (position < rank) continue;
            if (count < capacity) positions[count] = static_cast<int32_t>(std::llabs(ifact[at + k]) - 1);
            ++count;
        }
        at += ncols + 2;
    }
    return std::min(count, capacity);
}

// The MA97-style sparse indefinite solver as a back end of the linear-system
// interface. The stored upper triangle by rows is, read by columns, the lower
// triangle the solver takes; only the row starts need a 32-bit copy, so the
// back end refuses (VRN_LS_TOO_LARGE) a matrix whose entry count those
// starts cannot address instead of truncating them. Out of memory in the
// factorisation unwinds with VR_RC_OUT_OF_MEMORY; every other failure is
// reported through the status and the singular / pivot-failure flags.
#include <algorithm>

#include "core/alloc.h"
#include "core/context.h"
#include "factor/linsys_backend.h"
#include "hsl_ma97/hsl_ma97d.h"
#include "vorano.h"

namespace {

constexpr int kRealIndefinite = 4;

struct Ma97State : VrnLinsysState {
    ma97_control_d control;
    ma97_info_d info;
    void *akeep = nullptr;
    void *fkeep = nullptr;
    bool best = false;
    int32_t *ptr = nullptr;  // 32-bit copy of the row starts
    int32_t n = 0;
    VrnLinsysRawCodes rawCodes;
};

Ma97State *of(VrnLinsysState *s) { return static_cast<Ma97State *>(s); }
const Ma97State *of(const VrnLinsysState *s) { return static_cast<const Ma97State *>(s); }

void releaseHandles(Ma97State *st) { ma97_finalise_d(&st->akeep, &st->fkeep); }

VrnLinsysState *create(VR_context *, const VrnLinsysSettings &set)
{
    Ma97State *st = vrnLinsysNewRecord<Ma97State>();
    if (st == nullptr) return nullptr;
    ma97_control_d &c = st->control;
    ma97_default_control_d(&c);
    c.f_arrays = 1;
    c.solve_blas3 = 1;
    c.u = set.pivotTol;
    c.print_level = -1;
    c.scaling = set.scaling ? 1 : 0;
    if (set.nodeAmalg > 0) c.nemin = set.nodeAmalg;
    st->rawCodes = set.rawCodes;
    switch (set.ordering) {
    case VR_LINSOLVER_ORDERING_AMD: c.ordering = MA97_ORDER_AMD; break;
    case VR_LINSOLVER_ORDERING_METIS: c.ordering = MA97_ORDER_METIS; break;
    case VR_LINSOLVER_ORDERING_BEST: st->best = true; break;
    default: c.ordering = set.numThreads < 2 ? MA97_ORDER_AUTO_SERIAL : MA97_ORDER_AUTO_PARALLEL; break;
    }
    return st;
}

int structure(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m)
{
    Ma97State *st = of(state);
    releaseHandles(st);
    st->n = 0;
    if (!linsys_space::fitsInt32Starts(m)) return VRN_LS_TOO_LARGE;
    vrn_malloc_int(vc, &st->ptr, int64_t(m.n) + 1);
    for (int32_t i = 0; i <= m.n; ++i) st->ptr[i] = int32_t(m.rowStart[i]);
    st->n = m.n;
    return VRN_LS_OK;
}

// Both orderings; the analysis with fewer forecast operations is kept.
void analyseBest(Ma97State *st, const VrnLinsysMatrix &m)
{
    void *amdKeep = nullptr, *ndKeep = nullptr;
    ma97_control_d amdControl = st->control, ndControl = st->control;
    amdControl.ordering = MA97_ORDER_AMD;
    ndControl.ordering = MA97_ORDER_METIS;
    ma97_info_d amdInfo, ndInfo;
    ma97_analyse_d(0, m.n, st->ptr, m.cols, nullptr, &amdKeep, &amdControl, &amdInfo, nullptr);
    ma97_analyse_d(0, m.n, st->ptr, m.cols, nullptr, &ndKeep, &ndControl, &ndInfo, nullptr);
    const bool amdWins =
        vrnLinsysAmdTrialWins(amdInfo.flag >= 0, double(amdInfo.num_flops), ndInfo.flag >= 0, double(ndInfo.num_flops));
    st->control.ordering = amdWins ? MA97_ORDER_AMD : MA97_ORDER_METIS;
    st->akeep = amdWins ? amdKeep : ndKeep;
    st->info = amdWins ? amdInfo : ndInfo;
    ma97_free_akeep_d(amdWins ? &ndKeep : &amdKeep);
}

int analyse(VR_context *, VrnLinsysState *state, const VrnLinsysMatrix &m)
{
    Ma97State *st = of(state);
    releaseHandles(st);
    if (st->best)
        analyseBest(st, m);
    else
        ma97_analyse_d(0, m.n, st->ptr, m.cols, nullptr, &st->akeep, &st->control, &st->info, nullptr);
    vrnLinsysReportStatus(st->rawCodes, VR_LINSOLVER_MA97, VRN_LS_PHASE_ANALYSE, st->info.flag);
    return st->info.flag < 0 ? VRN_LS_ANALYSIS_FAILED : VRN_LS_OK;
}

int factor(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m, int32_t, VrnLinsysFactorInfo &fi)
{
    Ma97State *st = of(state);
    ma97_factor_d(kRealIndefinite, st->ptr, m.cols, m.values, &st->akeep, &st->fkeep, &st->control, &st->info, nullptr);
    const int flag = st->info.flag;
    vrnLinsysReportStatus(st->rawCodes, VR_LINSOLVER_MA97, VRN_LS_PHASE_FACTOR, flag);
    if (flag == MA97_ERR_ALLOCATION) throwAllocError(vc);
    fi.status = flag;
    fi.singular = flag >= 0 && st->info.matrix_rank < m.n;
    fi.pivotFailure = flag == MA97_WARN_PIVOT_FAILURE;
    fi.valid = flag >= 0 && !fi.pivotFailure;
    fi.negEigs = st->info.num_neg;
    fi.factorEntries = st->info.num_factor;
    return VRN_LS_OK;
}

int solve(VR_context *, VrnLinsysState *state, const VrnLinsysMatrix &m, double *rhs)
{
    Ma97State *st = of(state);
    ma97_info_d info;
    // A failed solve leaves its right-hand side; the caller's refinement
    // sees the residual.
    ma97_solve_d(0, 1, rhs, m.n, &st->akeep, &st->fkeep, &st->control, &info);
    vrnLinsysReportStatus(st->rawCodes, VR_LINSOLVER_MA97, VRN_LS_PHASE_SOLVE, info.flag);
    return VRN_LS_OK;
}

void destroy(VR_context *, VrnLinsysState *state)
{
    Ma97State *st = of(state);
    if (st == nullptr) return;
    releaseHandles(st);
    vrn_free_int(&st->ptr);
    vrnLinsysFreeRecord(st);
}

using Controls = VrnLinsysThresholdControls<Ma97State>;

int32_t orderingUsed(const VrnLinsysState *state)
{
    const Ma97State *st = of(state);
    if (st->akeep == nullptr) return -1;
    return st->control.ordering == MA97_ORDER_AMD ? VR_LINSOLVER_ORDERING_AMD : VR_LINSOLVER_ORDERING_METIS;
}

}  // namespace

const VrnLinsysBackEnd vrnLinsysMa97 = {
    .code = VR_LINSOLVER_MA97,
    .name = "ma97",
    .create = create,
    .structure = structure,
    .analyse = analyse,
    .factor = factor,
    .solve = solve,
    .destroy = destroy,
    .pivotThreshold = Controls::pivotThreshold,
    .setPivotThreshold = Controls::setPivotThreshold,
    .scalingOn = Controls::scalingOn,
    .enableScaling = Controls::enableScaling,
    .orderingUsed = orderingUsed,
};

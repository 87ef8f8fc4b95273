// The MA86-style sparse indefinite solver, ordered by the MC68-style
// ordering package, as a back end of the linear-system interface. Like the
// MA97 form it reads the stored upper triangle by rows as the lower triangle
// by columns, with a 32-bit copy of the row starts (refused above their
// range), and reports failures through the status and the flags, except out
// of memory in the factorisation, which unwinds with VR_RC_OUT_OF_MEMORY.
#include <algorithm>

#include "core/alloc.h"
#include "core/context.h"
#include "factor/linsys_backend.h"
#include "hsl_ma86/hsl_ma86d.h"
#include "vorano.h"

namespace {

struct Ma86State : VrnLinsysState {
    ma86_control_d control;
    ma86_info_d info;
    mc68_control orderControl;
    int ord = MC68_ORDER_METIS;  // MC68 ordering in force
    bool best = false;
    void *keep = nullptr;
    int32_t *ptr = nullptr;    // 32-bit copy of the row starts
    int32_t *order = nullptr;  // pivot order [n]
    int32_t *trialOrder = nullptr;
    int32_t n = 0;
    VrnLinsysRawCodes rawCodes;
};

Ma86State *of(VrnLinsysState *s) { return static_cast<Ma86State *>(s); }
const Ma86State *of(const VrnLinsysState *s) { return static_cast<const Ma86State *>(s); }

VrnLinsysState *create(VR_context *, const VrnLinsysSettings &set)
{
    Ma86State *st = vrnLinsysNewRecord<Ma86State>();
    if (st == nullptr) return nullptr;
    ma86_control_d &c = st->control;
    ma86_default_control_d(&c);
    c.u = set.pivotTol;
    c.f_arrays = 1;
    c.diagnostics_level = -1;
    if (set.nodeAmalg > 0) c.nemin = set.nodeAmalg;
    c.scaling = set.scaling ? 1 : 0;
    mc68_default_control_i(&st->orderControl);
    st->orderControl.f_array_in = st->orderControl.f_array_out = 1;
    st->ord = set.ordering == VR_LINSOLVER_ORDERING_AMD ? MC68_ORDER_AMD : MC68_ORDER_METIS;
    st->best = set.ordering == VR_LINSOLVER_ORDERING_BEST;
    st->rawCodes = set.rawCodes;
    return st;
}

int structure(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m)
{
    Ma86State *st = of(state);
    ma86_finalise_d(&st->keep, &st->control);
    st->n = 0;
    if (!linsys_space::fitsInt32Starts(m)) return VRN_LS_TOO_LARGE;
    vrn_malloc_int(vc, &st->ptr, int64_t(m.n) + 1);
    vrn_malloc_int(vc, &st->order, std::max<int64_t>(m.n, 1));
    vrn_malloc_int(vc, &st->trialOrder, std::max<int64_t>(m.n, 1));
    for (int32_t i = 0; i <= m.n; ++i) st->ptr[i] = int32_t(m.rowStart[i]);
    st->n = m.n;
    return VRN_LS_OK;
}

// One ordering and the analysis on it into keep / info / order.
void orderAndAnalyse(Ma86State *st, const VrnLinsysMatrix &m, int ord, const ma86_control_d &control, int32_t *order,
                     void **keep, ma86_info_d &info)
{
    mc68_info orderInfo;
    mc68_order_i(ord, m.n, st->ptr, m.cols, order, &st->orderControl, &orderInfo);
    vrnLinsysReportStatus(st->rawCodes, VR_LINSOLVER_MA86, VRN_LS_PHASE_ORDER, orderInfo.flag);
    if (orderInfo.flag < 0) {
        info = ma86_info_d{};
        info.flag = orderInfo.flag;
        return;
    }
    ma86_analyse_d(m.n, st->ptr, m.cols, order, keep, &control, &info);
}

// Both orderings; the analysis with fewer forecast operations is kept,
// with its control record and its order.
void analyseBest(Ma86State *st, const VrnLinsysMatrix &m)
{
    ma86_control_d amdControl, ndControl;
    for (ma86_control_d *c : {&amdControl, &ndControl}) {
        ma86_default_control_d(c);
        c->u = st->control.u;
        c->f_arrays = 1;
        c->diagnostics_level = -1;
        c->nemin = st->control.nemin;
        c->scaling = st->control.scaling;
    }
    void *amdKeep = nullptr, *ndKeep = nullptr;
    ma86_info_d amdInfo, ndInfo;
    orderAndAnalyse(st, m, MC68_ORDER_AMD, amdControl, st->trialOrder, &amdKeep, amdInfo);
    orderAndAnalyse(st, m, MC68_ORDER_METIS, ndControl, st->order, &ndKeep, ndInfo);
    const bool amdWins =
        vrnLinsysAmdTrialWins(amdInfo.flag >= 0, amdInfo.num_flops, ndInfo.flag >= 0, ndInfo.num_flops);
    st->ord = amdWins ? MC68_ORDER_AMD : MC68_ORDER_METIS;
    st->control = amdWins ? amdControl : ndControl;
    st->info = amdWins ? amdInfo : ndInfo;
    st->keep = amdWins ? amdKeep : ndKeep;
    if (amdWins) std::copy(st->trialOrder, st->trialOrder + m.n, st->order);
    ma86_finalise_d(amdWins ? &ndKeep : &amdKeep, &st->control);
}

int analyse(VR_context *, VrnLinsysState *state, const VrnLinsysMatrix &m)
{
    Ma86State *st = of(state);
    ma86_finalise_d(&st->keep, &st->control);
    if (st->best)
        analyseBest(st, m);
    else
        orderAndAnalyse(st, m, st->ord, st->control, st->order, &st->keep, st->info);
    vrnLinsysReportStatus(st->rawCodes, VR_LINSOLVER_MA86, VRN_LS_PHASE_ANALYSE, st->info.flag);
    return st->info.flag < 0 ? VRN_LS_ANALYSIS_FAILED : VRN_LS_OK;
}

int factor(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m, int32_t, VrnLinsysFactorInfo &fi)
{
    Ma86State *st = of(state);
    ma86_factor_d(m.n, st->ptr, m.cols, m.values, st->order, &st->keep, &st->control, &st->info, nullptr);
    const int flag = st->info.flag;
    vrnLinsysReportStatus(st->rawCodes, VR_LINSOLVER_MA86, VRN_LS_PHASE_FACTOR, flag);
    if (flag == MA86_ERR_ALLOCATION) throwAllocError(vc);
    fi.status = flag;
    fi.singular = flag >= 0 && st->info.matrix_rank < m.n;
    fi.pivotFailure = flag == MA86_WARN_PIVOT_FAILURE;
    fi.valid = flag >= 0 && !fi.pivotFailure;
    fi.negEigs = st->info.num_neg;
    fi.factorEntries = st->info.num_factor;
    return VRN_LS_OK;
}

int solve(VR_context *, VrnLinsysState *state, const VrnLinsysMatrix &m, double *rhs)
{
    Ma86State *st = of(state);
    ma86_info_d info;
    // A failed solve leaves its right-hand side; the caller's refinement
    // sees the residual.
    ma86_solve_d(0, 1, m.n, rhs, st->order, &st->keep, &st->control, &info, nullptr);
    vrnLinsysReportStatus(st->rawCodes, VR_LINSOLVER_MA86, VRN_LS_PHASE_SOLVE, info.flag);
    return VRN_LS_OK;
}

void destroy(VR_context *, VrnLinsysState *state)
{
    Ma86State *st = of(state);
    if (st == nullptr) return;
    ma86_finalise_d(&st->keep, &st->control);
    vrn_free_int(&st->ptr);
    vrn_free_int(&st->order);
    vrn_free_int(&st->trialOrder);
    vrnLinsysFreeRecord(st);
}

using Controls = VrnLinsysThresholdControls<Ma86State>;

int32_t orderingUsed(const VrnLinsysState *state)
{
    const Ma86State *st = of(state);
    if (st->keep == nullptr) return -1;
    return st->ord == MC68_ORDER_AMD ? VR_LINSOLVER_ORDERING_AMD : VR_LINSOLVER_ORDERING_METIS;
}

}  // namespace

const VrnLinsysBackEnd vrnLinsysMa86 = {
    .code = VR_LINSOLVER_MA86,
    .name = "ma86",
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

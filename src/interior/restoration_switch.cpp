#include "interior/restoration_switch.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_work.h"
#include "interior/barrier_debug.h"
#include "interior/barrier_pairs.h"
#include "linalg/barrier_vec.h"
#include "interior/barrier_work.h"
#include "interior/composite.h"
#include "interior/penalty_barrier.h"
#include "interior/restart.h"
#include "interior/restoration_prox.h"
#include "interior/stoptest.h"

namespace {

BarrierSwitchLayout layoutOf(const BarrierWork *w)
{
    BarrierSwitchLayout l;
    l.dim = w->dim;
    l.numX = w->numX;
    l.numSlacks = w->numSlacks;
    l.numConeVars = w->numConeVars;
    l.numPenRows = w->numPenRows;
    l.numRelax = w->numRelax;
    l.ownBounds = w->numExtraVars - w->numPenRows - 2 * w->numRelax - w->numConicQuad;
    return l;
}

// First bound slack of a layout, and of the cone heads after the added ones.
int32_t boundBase(const BarrierSwitchLayout &l) { return l.numX + l.numSlacks + l.numConeVars; }
int32_t headBase(const BarrierSwitchLayout &l)
{
    return boundBase(l) + l.ownBounds + l.numPenRows + 2 * l.numRelax;
}

void growArray(VR_context *vc, double **p, int64_t n)
{
    vrn_free_double(p);
    vrn_malloc_double(vc, p, std::max<int64_t>(n, 1));
}

// Arrays of the saved points for vectors of up to n entries.
void reserve(VR_context *vc, BarrierSwitchState *s, int64_t n)
{
    if (s->capacity >= n && s->proxCenter != nullptr) return;
    growArray(vc, &s->proxCenter, n);
    growArray(vc, &s->restoreEndX, n);
    s->capacity = n;
}

// Rows kept in the unrelaxed measure: the general, fixed-variable and own
// bound rows, then the cone-head bound rows at the end. -1 for the others.
int32_t unrelaxedIndex(const BarrierWork *w, int32_t r)
{
    const int32_t own = w->numExtraVars - w->numPenRows - 2 * w->numRelax - w->numConicQuad;
    const int32_t first = w->numRows + w->numExtraRows + own;
    if (r < first) return r;
    if (r >= w->numConsTotal - w->numConicQuad) return first + (r - (w->numConsTotal - w->numConicQuad));
    return -1;
}

int64_t unrelaxedCount(const BarrierWork *w)
{
    const int32_t own = w->numExtraVars - w->numPenRows - 2 * w->numRelax - w->numConicQuad;
    return static_cast<int64_t>(w->numRows) + w->numExtraRows + own + w->numConicQuad;
}

// The state's row work with at least n entries, cleared; made by the set-up
// (switchInitialize) for the run's rows, so no iteration allocates.
double *rowWork(VR_context *vc, BarrierSwitchState *s, int64_t n)
{
    double *p = vrnKeptWork(vc, &s->rowWork, &s->rowWorkLen, n);
    std::fill(p, p + std::max<int64_t>(n, 1), 0.0);
    return p;
}

// The bound slacks of z from a saved point of layout src: the solver
// variables' own bounds and the cone heads keep the saved slacks, a
// penalty variable's bound slack is the variable itself (its bound is 0),
// a relaxation variable's the relaxation bound; every slack at least the
// floor.
void boundSlacksFrom(BarrierWork *w, const double *saved, const BarrierSwitchLayout &src)
{
    const BarrierSwitchLayout now = layoutOf(w);
    const int32_t nb = boundBase(now), sb = boundBase(src);
    for (int32_t j = 0; j < now.ownBounds; ++j) w->z[nb + j] = saved[sb + j];
    for (int32_t p = 0; p < w->numPenRows; ++p) w->z[nb + now.ownBounds + p] = w->z[w->n + p];
    for (int32_t r = 0; r < 2 * w->numRelax; ++r) w->z[nb + now.ownBounds + w->numPenRows + r] = w->relaxBound;
    for (int32_t h = 0; h < w->numConicQuad; ++h) w->z[headBase(now) + h] = saved[headBase(src) + h];
    for (int32_t j = w->numX; j < w->dim; ++j) w->z[j] = std::max(w->z[j], w->slackFloor);
}

}  // namespace

BarrierSwitchState *switchState(VR_context *vc)
{
    if (vc->bar_switch_state != nullptr) return vc->bar_switch_state;
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(BarrierSwitchState)));
    vc->bar_switch_state = new (raw) BarrierSwitchState{};
    return vc->bar_switch_state;
}

void switchStateDestroy(VR_context *vc)
{
    BarrierSwitchState *s = vc->bar_switch_state;
    if (s == nullptr) return;
    // A solve that ends inside a restoration leaves the user's option as
    // it was.
    if (s->inRestoration) vc->opt.bar_relaxcons = s->savedRelaxcons;
    for (double **p : {&s->proxCenter, &s->restoreEndX, &s->proxDiag, &s->proxDiff, &s->origCons, &s->rowWork})
        vrn_free_double(p);
    s->~BarrierSwitchState();
    void *raw = s;
    vrn_free(&raw);
    vc->bar_switch_state = nullptr;
}

void switchInitialize(VR_context *vc, BarrierWork *w)
{
    vc->bar_restart_state = 0;
    w->mainModeDue = 0;
    if (vc->bar_phase == BAR_PHASE_TO_RESTORATION) {
        vc->bar_phase = BAR_PHASE_RESTORATION;
        ++vc->s.switch_count_c;
    } else if (vc->bar_phase == BAR_PHASE_FRESH || vc->bar_phase == BAR_PHASE_TO_MAIN) {
        vc->bar_phase = BAR_PHASE_MAIN;
        if (vc->bar_switch_state != nullptr) vc->bar_switch_state->switchStreak = 0;
    }
    w->switching.mainPhaseIters = 0;
    w->switching.restorationIters = 0;
    w->switching.restoreStall = 0;
    if (w->switchEnabled) {
        // What the tests of every iteration write; its pages are not
        // touched before a test writes them.
        BarrierSwitchState *s = switchState(vc);
        vrnKeptWork(vc, &s->rowWork, &s->rowWorkLen, std::max<int64_t>(w->numConsTotal, unrelaxedCount(w)));
    }
}

int switchToRestorationCheck(VR_context *vc, BarrierWork *w)
{
    if (vc->bar_phase == BAR_PHASE_RESTORATION || vc->s.switch_count_c >= kMaxRestorations || vc->num_iters <= 3)
        return 0;
    if (!w->switchEnabled || w->m == 0 || w->numPenRows > 0) {
        // A state made later starts without a streak.
        if (vc->bar_switch_state != nullptr) vc->bar_switch_state->switchStreak = 0;
        return 0;
    }
    BarrierSwitchState *s = switchState(vc);
    const bool accepted = w->stepResult == BAR_STEP_ACCEPTED;
    const bool direct = w->directOk != 0;
    double b = 0.0;
    if (direct) {
        if (vc->bar_switchrule_used == VR_BAR_SWITCHRULE_MODERATE) {
            if (accepted) s->switchStreak = 0;
            return 0;
        }
        // The row norm the full step predicts: ||c + J d||.
        double *lin = rowWork(vc, s, w->numConsTotal);
        std::copy(w->consValues, w->consValues + w->numConsTotal, lin);
        for (int64_t q = 0; q < w->nnz; ++q) lin[w->jacRow[q]] += w->jacValues[q] * vc->bar_vec_trial[w->jacCol[q]];
        b = barrierNorm2(lin, w->numConsTotal);
    } else {
        b = w->cg != nullptr ? w->cg->normalResid : 0.0;
    }
    double a = w->consNorm, t = w->search.merit.consNormTrial;
    const double fe = vc->feas_error;
    // Complementarity pairs count as one more row, their sum of products:
    // linearised along a direct step; a composite step takes the measures
    // of the normal step that carries that row.
    if (barrierHasPairs(w)) {
        if (direct || w->cg == nullptr || w->cg->pairNormal == nullptr) {
            const double now = barrierPairValue(vc, w, w->z);
            b = std::hypot(barrierPairSlope(vc, w, w->z, vc->bar_vec_trial) + now, b);
            a = std::hypot(a, now);
        } else {
            b = w->cg->normalResidPairs;
            a = w->cg->consNormPairs;
        }
        t = std::hypot(t, barrierPairValue(vc, w, w->zTrial));
    }
    const bool infeasible = fe > 1e-4 || (fe > 1e-8 && vc->s.obj_term_active == 0);
    const bool noProgress = t > 0.99 * a || (w->stepResult == BAR_STEP_FAILED && w->search.merit.dcons < 0.0);
    const bool qualifies = infeasible && b >= 0.9 * a && t > 1e-8 && noProgress && w->switching.mainPhaseIters >= 3;
    if (qualifies) {
        if (++s->switchStreak >= vc->init_i17) return 1;
    } else {
        s->switchStreak = 0;
    }
    // A free subproblem that has found no feasible point in 100 iterations.
    if (vc->is_subproblem == 1 && vc->sub_alg_forced == 0 && vc->s.obj_term_active == 0 &&
        vc->s.switch_count_c == 0 && vc->num_iters >= 100)
        return 1;
    return 0;
}

int switchToMainModeCheck(VR_context *vc, BarrierWork *w)
{
    if (vc->bar_phase != BAR_PHASE_RESTORATION) return 0;
    BarrierSwitchState *s = switchState(vc);
    const int32_t rule = vc->bar_murule_used;
    const bool quality = (rule == VR_BAR_MURULE_QUALITY || rule == VR_BAR_MURULE_QUALITYFC) &&
                         w->search.qualityOutcome == 3 && w->directOk;
    double a = quality ? w->stepScale : barrierNorm2(s->origCons, s->origLen);
    double b = s->origInfeasLin;
    if (barrierHasPairs(w)) {
        a = std::hypot(a, s->origCompl);
        b = std::hypot(b, s->origComplLin);
    }
    s->origInfeas = a;
    const double fe = vc->feas_error;
    const int result = (b <= 0.1 * a && fe <= 0.1 * s->switchFeasError) || vc->s.obj_term_active || a <= 1e-8 ||
                               fe <= 1e-8 || fe <= 0.1 * vc->best_feas_error
                           ? 1
                           : 0;
    if (result == 0 && w->switching.restorationIters >= 2) {
        if (a >= 0.999999 * s->origInfeasPrev && fe >= 0.999999 * w->stop.prevFeasError) {
            // No progress: once the stall lasts, force mu down while the
            // barrier terms dominate the function.
            if (++w->switching.restoreStall >= 5 && w->mu > std::max(1e-12, w->muRule.muMin) &&
                std::fabs(w->fval - w->fobj) > std::fabs(w->fobj))
                w->stop.subproblemSolved = w->muRule.muUpdateDue = 1;
        } else {
            w->switching.restoreStall = 0;
        }
    }
    s->origInfeasPrev = a;
    return result;
}

void switchComputeCbarOrig(VR_context *vc, BarrierWork *w)
{
    // The measures are read only while the rows are relaxed; a run that
    // starts unrelaxed relaxes them only by saturating its penalty rows.
    // Without either, nothing here is read before the next set-up.
    if (vc->bar_relax_active != 1 && w->numPenRows == 0) return;
    BarrierSwitchState *s = switchState(vc);
    const int64_t len = unrelaxedCount(w);
    if (s->origCons == nullptr || s->origLen < len) growArray(vc, &s->origCons, len);
    s->origLen = len;
    for (int32_t r = 0; r < w->numConsTotal; ++r) {
        const int32_t k = unrelaxedIndex(w, r);
        if (k >= 0) s->origCons[k] = w->consValues[r];
    }
    s->origCompl = barrierPairValue(vc, w, w->z);
    if (w->numPenRows == 0) return;
    // Take the penalty terms out of the general rows: their part of each
    // row value, with the row's own sign (an upper side is written turned).
    double *terms = rowWork(vc, s, w->numConsTotal);
    penaltyBarRows(w, w->z, terms);
    for (int32_t r = 0; r < w->numRows; ++r) {
        const double t = r >= w->numEq && w->rowSide[r] == BAR_SIDE_UPPER ? -terms[r] : terms[r];
        s->origCons[r] -= t;
    }
}

void switchComputeLinCbarOrig(VR_context *vc, BarrierWork *w, const double *d)
{
    BarrierSwitchState *s = switchState(vc);
    if (s->origCons == nullptr) return;
    double *v = rowWork(vc, s, s->origLen);
    std::copy(s->origCons, s->origCons + s->origLen, v);
    for (int64_t q = 0; q < w->nnz; ++q) {
        const int32_t col = w->jacCol[q];
        if (col >= w->n && col < w->numXPen) continue;
        const int32_t k = unrelaxedIndex(w, w->jacRow[q]);
        if (k >= 0) v[k] += w->jacValues[q] * d[col];
    }
    s->origInfeasLin = barrierNorm2(v, s->origLen);
    s->origComplLin = barrierPairSlope(vc, w, w->z, d) + barrierPairValue(vc, w, w->z);
}

void switchRestorationInit(VR_context *vc, BarrierWork *w)
{
    BarrierSwitchState *s = switchState(vc);
    barrierDebugSummary(vc,
                        "*** Switching to feasibility restoration (phase %d) at iteration %d, feasibility error = %e\n",
                        vc->s.switch_count_c + 1, vc->num_iters, vc->feas_error);
    reserve(vc, s, std::max<int64_t>(w->dim, w->switchCapacity));
    std::copy(w->z, w->z + w->dim, s->proxCenter);
    s->centre = layoutOf(w);
    s->mainItersAtSwitch = w->switching.mainPhaseIters;
    s->savedPenalty = vc->merit_penalty;
    s->savedPenaltyLow = w->search.merit.nuLow;
    vc->s.bar_switch_mu = w->mu;
    vc->s.bar_saved_aug_form = w->augForm;
    vc->s.bar_saved_kkt_form = w->kkt.form;
    s->savedFeasible = vc->bar_feasible_used;
    s->savedPenaltycons = vc->bar_penaltycons_used;
    s->savedMurule = vc->bar_murule_used;
    s->savedRelaxcons = vc->opt.bar_relaxcons;
    s->inRestoration = 1;
    s->switchFeasError = vc->feas_error;
    vc->bar_restart_state = 1;
    vc->bar_phase = BAR_PHASE_TO_RESTORATION;
    w->switching.restoreStall = 0;
    const int32_t rule = vc->bar_murule_used;
    if ((rule == VR_BAR_MURULE_QUALITY || rule == VR_BAR_MURULE_QUALITYFC) && w->search.qualityOutcome == 3)
        vc->bar_murule_used = VR_BAR_MURULE_DAMPMPC;
    const int32_t feas = vc->bar_feasible_used;
    vc->bar_feasible_used =
        feas == VR_BAR_FEASIBLE_STAY || feas == VR_BAR_FEASIBLE_GET_STAY ? VR_BAR_FEASIBLE_GET_STAY : VR_BAR_FEASIBLE_GET;
    vc->opt.bar_relaxcons = VR_BAR_RELAXCONS_NONE;
    vc->bar_penaltycons_used = VR_BAR_PENCONS_ALL;
    vc->bar_relax_active = 1;
    w->stop.penaltyUpdateDue = 1;
    w->stepResult = BAR_STEP_FAILED;
    vc->s.eval_state = VRN_STATE_DONE;
    // The proximal term around the centre.
    const int32_t n = w->n;
    const int32_t obj = vc->opt.bar_switchobj;
    s->proxWeight = obj != VR_BAR_SWITCHOBJ_NONE && w->proxActive ? std::min(std::sqrt(w->mu), 0.01) / std::max(n, 1)
                                                                  : 0.0;
    if (obj == VR_BAR_SWITCHOBJ_NONE) return;
    if (s->proxDiff == nullptr) vrn_malloc_double(vc, &s->proxDiff, std::max(n, 1));
    double largest = 0.0;
    for (int32_t i = 0; i < n; ++i) largest = std::max(largest, std::fabs(s->proxCenter[i]));
    s->proxScale = 1.0 / std::max(1.0, largest);
    if (obj == VR_BAR_SWITCHOBJ_DIAGPROX) {
        if (s->proxDiag == nullptr) vrn_malloc_double(vc, &s->proxDiag, std::max(n, 1));
        for (int32_t i = 0; i < n; ++i)
            s->proxDiag[i] = 1.0 / std::max(1.0, s->proxCenter[i] * s->proxCenter[i]);
    }
}

void switchMainModeInit(VR_context *vc, BarrierWork *w)
{
    BarrierSwitchState *s = switchState(vc);
    barrierDebugSummary(
        vc, "*** Leaving feasibility restoration at iteration %d after %d iterations, feasibility error = %e\n",
        vc->num_iters, w->switching.restorationIters, vc->feas_error);
    reserve(vc, s, std::max<int64_t>(w->dim, w->switchCapacity));
    std::copy(w->z, w->z + w->dim, s->restoreEndX);
    s->end = layoutOf(w);
    vc->s.bar_main_mu = w->mu;
    vc->bar_restart_state = 1;
    vc->bar_phase = BAR_PHASE_TO_MAIN;
    vc->bar_penaltycons_used = s->savedPenaltycons;
    vc->bar_feasible_used = s->savedFeasible;
    vc->bar_murule_used = s->savedMurule;
    vc->opt.bar_relaxcons = s->savedRelaxcons;
    s->inRestoration = 0;
    w->objWeight = w->penParam = 1.0;
    vc->bar_relax_active = 0;
    s->switchStreak = 0;
}

void switchRestorationXbarInit(VR_context *vc, BarrierWork *w)
{
    BarrierSwitchState *s = switchState(vc);
    const BarrierSwitchLayout &c = s->centre;
    // Straight back into restoration after an empty main phase: the point
    // where the last restoration ended, in the same layout.
    if (s->mainItersAtSwitch == 0 && vc->s.switch_count_c > 0 && s->end.dim == w->dim) {
        std::copy(s->restoreEndX, s->restoreEndX + w->dim, w->z);
        return;
    }
    // Inequality slacks from the centre; the penalties then cover what
    // they leave of each row.
    for (int32_t k = 0; k < w->numSlacks; ++k) w->z[w->numX + k] = s->proxCenter[c.numX + k];
    penaltyBarResetVars(vc, w, 0, vc->pre_con_values, vc->s.bar_switch_mu, w->z);
    for (int32_t j = w->numXPen; j < w->numXPen + w->numRelax; ++j) w->z[j] = 0.0;
    boundSlacksFrom(w, s->proxCenter, c);
}

void switchMainModeXbarInit(VR_context *vc, BarrierWork *w)
{
    BarrierSwitchState *s = switchState(vc);
    const BarrierSwitchLayout &e = s->end;
    penaltyBarInitVars(vc, w, 0, vc->pre_con_values, 0.0, w->z);
    for (int32_t j = w->numXPen; j < w->numXPen + w->numRelax; ++j) w->z[j] = 0.0;
    // Inequality slacks and the own bound slacks in one run.
    for (int32_t k = 0; k < w->numSlacks; ++k) w->z[w->numX + k] = s->restoreEndX[e.numX + k];
    boundSlacksFrom(w, s->restoreEndX, e);
}

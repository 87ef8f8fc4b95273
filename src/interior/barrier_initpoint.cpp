// Start of an interior-point run: the scalars and control words of the run,
// the convex start's shift of the first step, and the re-centring of an
// existing point.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/cone_barrier.h"
#include "interior/stoptest.h"
#include "interior/multipliers.h"
#include "interior/restart.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr double kMaxShift = 1e12;

// The shift that makes the most negative entry positive: 2 delta + 1, at
// most 1e12, with delta = max(0, -lowest).
double shiftOf(double lowest)
{
    const double delta = std::max(0.0, -lowest);
    return std::min(2.0 * delta + 1.0, kMaxShift);
}

// Bound rows of the solver variables' own bounds (the leading ones).
int32_t solverBoundRows(const BarrierWork *w)
{
    return w->numExtraVars - w->numPenRows - 2 * w->numRelax - w->numConicQuad;
}

// Index in z of slack p (inequality slacks first, then bound slacks).
int32_t slackIndex(const BarrierWork *w, int32_t p)
{
    return p < w->numSlacks ? w->numX + p : w->numX + w->numConeVars + p;
}

bool isPairRow(const BarrierWork *w, int32_t r)
{
    const bool ineq = r >= w->numEq && r < w->numEq + w->numSlacks;
    return ineq || r >= w->numRows + w->numExtraRows;
}

}  // namespace

void initvals(VR_context *vc, BarrierWork *w)
{
    const bool restarting = vc->bar_restart_state != 0;
    const bool restoStart = restarting && vc->bar_phase == BAR_PHASE_TO_RESTORATION;
    const bool fresh = !restarting;
    const bool direct = vc->algorithm_used == VR_ALG_BAR_DIRECT;
    // Counters, rejection state, the direct-step flags, the watchdog and
    // the feasible mode start cleared.
    w->muRule.subproblemIters = w->acceptedIters = 0;
    w->stepRejected = w->search.trust.rejectCount = 0;
    w->directOk = 0;
    w->search.watchdog.iterCount = w->search.watchdog.state = w->search.watchdog.restored = 0;
    w->feasible.started = w->stop.bestRestored = w->mainModeDue = 0;

    w->search.qualityOutcome = vc->bar_murule_used == VR_BAR_MURULE_QUALITYFC ? 3 : 1;
    if (fresh || !(w->search.trust.radius > 0.0)) {
        w->search.trust.radius = vc->is_lp ? 1e10 : std::sqrt(static_cast<double>(vc->pre_num_vars)) * vc->opt.delta;
        w->search.trust.radiusAtStart = w->search.trust.radius;
    }
    if (restoStart && vc->pre_num_vars > 0)
        w->search.trust.radius *=
            std::sqrt(static_cast<double>(w->numX)) / std::sqrt(static_cast<double>(vc->pre_num_vars));
    w->muRule.muMin = 3e-16;
    w->slackFloor = 5e-16;

    // Merit penalty. The values a finished restoration saved are the
    // restoration switch's to put back; without it the start values hold.
    if (fresh || restoStart || vc->bar_phase == BAR_PHASE_TO_MAIN) {
        const double p = vc->opt.initpenalty;
        const bool flexible = vc->bar_penaltyrule_used == VR_BAR_PENRULE_FLEX;
        vc->merit_penalty = restoStart ? std::max(p, 1.0) : p;
        w->search.merit.nuLow = flexible ? (restoStart ? std::max(1e-6 * p, 1e-6) : 1e-6 * p) : vc->merit_penalty;
        w->search.merit.nuRef = w->search.merit.nuHigh = vc->merit_penalty;
        w->search.merit.dirDeriv = -1.0;
        w->search.merit.penalty = vc->merit_penalty;
    }

    w->kkt.analysisNeeded = 1;
    w->prevStepResult = 1;
    w->stepKind = direct ? BAR_STEPKIND_DIRECT : BAR_STEPKIND_COMPOSITE;
    w->stepResult = 1;
    w->lastStepKind = BAR_STEPKIND_COMPOSITE;
    w->freeNormal = direct ? 0 : 1;
    w->search.descentOk = 1;
    w->log.printDue = 1;
    w->search.stepLength = 1.0;

    const int32_t feas = vc->bar_feasible_used;
    w->feasible.wanted = feasibleModeWanted(vc) ? 1 : 0;
    w->feasGet = feas == VR_BAR_FEASIBLE_GET || feas == VR_BAR_FEASIBLE_GET_STAY ? 1 : 0;
    w->stop.penaltyUpdateDue = restoStart && vc->bar_restart_state == 1 ? 1 : 0;
    if (fresh) vc->bar_relax_active = 0;
    if (!restarting) w->newptDone = w->muRule.nearConverged = 0;

    // Relaxation of equalities and inequalities by a tiny amount.
    const int32_t relax = vc->opt.bar_relaxcons;
    const double amount = std::max(kEps, std::min(1e-10, 0.01 * std::min(vc->opt.feastol, vc->opt.feastol_abs)));
    w->relaxBound = relax == VR_BAR_RELAXCONS_EQS || relax == VR_BAR_RELAXCONS_ALL ? amount : 0.0;
    w->conBoundShift =
        (relax == VR_BAR_RELAXCONS_INEQS || relax == VR_BAR_RELAXCONS_ALL) && !w->feasible.wanted ? amount : 0.0;

    if (fresh) {
        w->muRule.refineCount = 0;
        // Once per solve: the first run of it.
        if (vc->num_iters == 0) vc->s.bar_feas_announced = 0;
    }
    w->lsInexact = vc->opt.linsolver_inexact == VR_LINSOLVER_INEXACT_YES ? 1 : 0;
    vc->ga_d1 = 1e300;
    vc->ga_d2 = 1e-7;
}

void computeshift(VR_context *vc, BarrierWork *w, double *trial, const double *step, const double *dLambda,
                  double *lambdaNew, const double *z, int mode)
{
    const int32_t NX = w->numX, S = w->numS, M = w->numConsTotal;
    const bool primal = mode == BAR_SHIFT_POINT || mode == BAR_SHIFT_BOTH;
    const bool dual = mode == BAR_SHIFT_MULTIPLIERS || mode == BAR_SHIFT_BOTH;
    if (primal) {
        for (int32_t j = 0; j < NX; ++j) trial[j] = z[j];
        // Cone variables move additively; their heads are lifted below by
        // the shift of the cone farthest outside.
        const int32_t c0 = NX + w->numSlacks;
        for (int32_t j = c0; j < c0 + w->numConeVars; ++j) trial[j] = z[j] + step[j];
        coneLiftHeads(w, trial + c0, shiftOf(-coneLargestExcess(w, trial + c0)));
        double lowest = 0.0;
        for (int32_t p = 0; p < S; ++p) {
            const int32_t k = slackIndex(w, p);
            trial[k] = z[k] * (1.0 + step[k]);
            lowest = std::min(lowest, trial[k]);
        }
        const double shift = shiftOf(lowest);
        const bool feasibleMode = w->feasible.wanted && w->feasible.started;
        const int32_t ownBounds = solverBoundRows(w);
        for (int32_t p = 0; p < S; ++p) {
            const int32_t k = slackIndex(w, p), b = p - w->numSlacks;
            bool keep = feasibleMode;
            if (b >= 0 && b < ownBounds && vc->pre_var_honorbnds != nullptr &&
                vc->pre_var_honorbnds[w->boundVar[b]] == 1)
                keep = true;
            if (w->penActive && p >= w->numSPlain && p < w->numSPlain + w->numPenRows) keep = true;
            trial[k] = keep ? z[k] : std::max(trial[k] + shift, z[k]);
            if (vc->opt.debug == VR_DEBUG_PROBLEM && trial[k] <= 0.0)
                vrn_printf(vc, "ERROR: non-positive slack: %d, %g\n", k, trial[k]);
        }
    }
    if (dual) {
        double lowest = 0.0;
        for (int32_t r = 0; r < M; ++r) {
            lambdaNew[r] = w->lambda[r] + dLambda[r];
            if (isPairRow(w, r)) lowest = std::min(lowest, lambdaNew[r]);
        }
        const double shift = shiftOf(lowest);
        for (int32_t r = 0; r < M; ++r)
            if (isPairRow(w, r)) lambdaNew[r] = std::max(lambdaNew[r] + shift, w->lambda[r]);
        double *coneLambda = lambdaNew + w->numEq + w->numSlacks;
        coneLiftHeads(w, coneLambda, shiftOf(-coneLargestExcess(w, coneLambda)));
    }
}

void barResetInitPoint(VR_context *vc, BarrierWork *w)
{
    if (vc->opt.bar_initmu <= 0.0)
        vc->bar_initmu_used = std::min(0.1, std::max({1e-6, vc->feas_error, 1e-4 * w->stop.stationarityError}));
    vc->bar_directinterval_work = 0;
    vc->bar_init_shift = std::min(0.1, vc->bar_initmu_used);
    if (vc->opt.bar_murule == VR_BAR_MURULE_AUTOMATIC) vc->bar_murule_used = VR_BAR_MURULE_MONOTONE;
    barrierInitSlacks(vc, w, vc->pre_con_values, vc->bar_init_shift, w->z);
    initializeLambdaIneq(vc, w, w->lambda, vc->bar_init_shift);
    w->muRule.muUpdateDue = 1;
    w->factored = 0;
}

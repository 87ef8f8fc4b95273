#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_compare.h"
#include "interior/agtag.h"
#include "interior/augsys.h"
#include "linalg/barrier_vec.h"
#include "interior/multipliers.h"
#include "interior/barrier_mu.h"
#include "interior/barrier_work.h"
#include "interior/dense_qr_route.h"
#include "interior/direct_step.h"
#include "interior/kkt.h"
#include "interior/quality_sigma.h"
#include "interior/trust.h"
#include "linalg/sparse_products.h"
#include "vorano.h"

namespace {

constexpr double kMaxShift = 1e20;

bool isMehrotraRule(int rule) { return rule >= VR_BAR_MURULE_PROBING && rule <= VR_BAR_MURULE_FULLMPC; }
bool isQualityRule(int rule) { return rule == VR_BAR_MURULE_QUALITY || rule == VR_BAR_MURULE_QUALITYFC; }

// The direct-step table and the developer traces, each written only when
// its file is open (debug 1, outlev > 0).
std::FILE *traceFile(VR_context *vc, BarrierWork *w, int which)
{
    if (vc->opt.debug != VR_DEBUG_PROBLEM || vc->opt.outlev <= 0) return nullptr;
    return w->log.debugFiles[which];
}

__attribute__((format(printf, 4, 5))) void trace(VR_context *vc, BarrierWork *w, int which, const char *fmt, ...)
{
    std::FILE *f = traceFile(vc, w, which);
    if (f == nullptr) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f, fmt, ap);
    va_end(ap);
}

void writeTableHead(VR_context *vc, BarrierWork *w)
{
    std::FILE *f = traceFile(vc, w, BAR_DBG_DIRECT);
    if (f == nullptr || vc->num_iters != 0 || vc->num_bar_iters != 0) return;
    char release[128] = {0};
    VRN_get_release(static_cast<int>(sizeof release), release);
    std::fprintf(f, "%s (Barrier Algorithm)\nDirect Step information\n\n", release);
    std::fprintf(f, "  Iter     mu      muDYN     cutAS_P   cutAS_D   ||dAS||  ||dlAS||");
    std::fprintf(f, "  ||dCC||  ||dlCC||  |    ||d||    ||dl||    alpha_P   alpha_D   Result");
    std::fprintf(f, "    pertH   regKKT\n");
    for (int i = 0; i < 156; ++i) std::fputc('-', f);
    std::fputc('\n', f);
}

// Honoured fixed variables never move.
void zeroFixedSteps(VR_context *vc, const BarrierWork *w, double *dx)
{
    if (vc->pre_var_honorbnds == nullptr) return;
    for (int32_t f = 0; f < w->numExtraRows; ++f) {
        const int32_t v = w->fixedVar[f];
        if (vc->pre_var_honorbnds[v] == 1) dx[v] = 0.0;
    }
}

// Negative eigenvalues a KKT matrix of correct inertia has: one per row of
// the current form (no cone blocks here).
int32_t expectedNegEigs(const BarrierWork *w)
{
    int32_t e = w->numConsTotal + barrierKKTconeNegEigs(w);
    if (w->kkt.form == BAR_FORM_BOUNDS) e -= w->numExtraVars;
    if (w->kkt.form == BAR_FORM_INEQS && w->agtag != nullptr) e -= w->agtag->numRows;
    return e;
}

// Refactorisations allowed after the first attempt.
int32_t refactorBudget(VR_context *vc, const BarrierWork *w)
{
    const int32_t interval = vc->bar_directinterval_work;
    const bool forceDirect = interval >= 0 && w->cgInRow >= interval;
    int32_t maxref;
    if (vc->opt.bar_maxrefactor >= 0) {
        maxref = vc->opt.bar_maxrefactor;
        if (forceDirect) maxref = std::max(maxref, 5);
    } else {
        maxref = w->direct.inertia.regDeltaLast <= 1e6 ? 3 : 0;
        if (forceDirect) maxref = std::max(maxref, 5);
        if (vc->convexity == VR_CONVEX_YES) maxref = 5;
    }
    if (w->kkt.regPrimal > 0.0 || w->projInaccurate != 0) maxref = std::max(maxref, 2);
    if (w->muRule.refineCount > 0) maxref = std::max(maxref, 5);
    if (w->search.watchdog.state == 2) maxref = std::max(maxref, 5);
    return maxref;
}

// Hessian shift of attempt k >= 1, given the shift of attempt k - 1.
double nextShift(VR_context *vc, const BarrierWork *w, int k, double prev)
{
    double delta;
    if (k == 1) {
        delta = w->direct.inertia.regDeltaLast <= 1e-15 ? 1e-4 : std::max(1e-15, 0.4 * w->direct.inertia.regDeltaLast);
        if (w->direct.inertia.lastFactorOk == 1 && w->stop.kktError < 1e-3 && vc->sub_qp == 0)
            delta = std::max(1e-15, std::min(delta, w->stop.kktError));
    } else {
        delta = prev * (w->direct.inertia.regDeltaLast <= 1e-15 ? 100.0 : 8.0);
    }
    return std::min(delta, kMaxShift);
}

// Forms and factorises the KKT matrix with growing Hessian shifts until its
// inertia is right or the budget is spent. True when the last attempt gave
// a usable factor of correct inertia; *usable tells whether a factor exists
// at all.
bool factorWithInertiaCorrection(VR_context *vc, BarrierWork *w, bool *usable)
{
    w->kkt.numNegEigs = 0;
    int32_t expected = expectedNegEigs(w);
    const int32_t maxref = refactorBudget(vc, w);
    double delta = 0.0;
    bool ok = false;
    int k = 0;
    for (;; ++k) {
        delta = k == 0 ? 0.0 : nextShift(vc, w, k, delta);
        w->kkt.regDelta = delta;
        if (vc->linsolver_used == VR_LINSOLVER_DENSEQR) {
            // The dense QR route: the inertia test is the positive
            // definiteness of the reduced Hessian, whose shifts add up.
            *usable = ok = barrierReducedHessAttempt(vc, w, k, delta);
            trace(vc, w, BAR_DBG_SUMM, "*** Reduced Hessian: attempt %d, delta = %e%s\n", k, delta,
                  ok ? "" : ", not positive definite");
            if (ok || k + 1 > maxref || delta >= kMaxShift) break;
            continue;
        }
        // A form 2 that refined poorly, or that failed on a convex model,
        // goes back to form 1.
        if (w->kkt.form == BAR_FORM_BOUNDS && (w->kkt.refinePoor != 0 || (k > 0 && vc->convexity == VR_CONVEX_YES))) {
            vc->bar_setting_a = BAR_FORM_SLACKS;
            // The augmented system moves with it unless it shares the storage.
            if (w->lowMem == 0 && vc->aug_system != nullptr && vrnAugForm(vc->aug_system) != BAR_FORM_SLACKS) {
                const int rc = vrnAugSwitchForm(vc, vc->aug_system, barrierAugLayout(vc, w), BAR_FORM_SLACKS);
                if (rc < 0) vrn_unwind(vc, rc);
            }
            barrierKKTswitchForm(vc, w, BAR_FORM_SLACKS);
            expected = expectedNegEigs(w);
            trace(vc, w, BAR_DBG_SUMM, "***Updated KKT linear system...\n");
        }
        w->kkt.holdsAug = 0;
        // A retry changes the shift only.
        barrierKKTform(vc, w, k > 0 ? 2 : 1);
        const int rc = barrierKKTfactor(vc, w, expected);
        // A failed factorisation never counts as correct inertia.
        *usable = rc == BAR_KKT_OK && w->kkt.factorOk != 0;
        ok = *usable && w->kkt.numNegEigs <= expected;
        trace(vc, w, BAR_DBG_SUMM,
              "*** KKT inertia: attempt %d, delta = %e, negative eigenvalues = %lld (%d expected)%s\n", k, delta,
              static_cast<long long>(w->kkt.numNegEigs), expected, *usable ? "" : ", no usable factor");
        if (!ok && vc->convexity == VR_CONVEX_YES) {
            trace(vc, w, BAR_DBG_SUMM, "WARNING: Model marked as CONVEX has wrong inertia!\n");
            w->kkt.convexInertiaBad = 1;
        }
        if (ok || k + 1 > maxref || delta >= kMaxShift) break;
    }
    w->direct.inertia.numNegEigsExpected = expected;
    w->direct.inertia.regDeltaLast = delta;
    vc->s.bar_reg_delta = delta;
    w->direct.inertia.lastFactorOk = ok ? 1 : 0;
    w->direct.inertia.numBarPerturbations += k;
    if (vc->opt.debug == VR_DEBUG_PROBLEM) vc->s.num_bar_perturbations += k;
    return ok;
}

// The Newton right-hand side -(grad - A^T lambda; c_b); the predictor drops
// the barrier term (slack, cone and bound-slack gradient entries).
void newtonRhs(VR_context *vc, BarrierWork *w, bool affine, double *rhs)
{
    const int32_t dim = w->dim, m = w->numConsTotal;
    for (int32_t j = 0; j < dim; ++j) rhs[j] = affine && j >= w->numX ? 0.0 : w->grad[j];
    if (m >= 1) {
        multiplyATv(vc, 0, dim, m, w->nnz, w->jacValues, w->jacRow, w->jacCol, w->lambda, w->direct.atLambda);
        for (int32_t j = 0; j < dim; ++j) rhs[j] -= w->direct.atLambda[j];
        for (int32_t r = 0; r < m; ++r) rhs[dim + r] = w->consValues[r];
    }
    for (int32_t i = 0; i < dim + m; ++i) rhs[i] = -rhs[i];
}

bool kktSolve(VR_context *vc, BarrierWork *w, double *dx, double *dl)
{
    return barrierKKTsolve(vc, w, nullptr, dx, dl, w->direct.kktRhs, nullptr, nullptr, nullptr, 0, 0) == BAR_KKT_OK;
}

// Mean of the newest k combined step lengths.
double meanAlpha(const BarrierWork *w, int k)
{
    double s = 0.0;
    for (int i = 0; i < k; ++i) s += w->direct.alphaHist[i];
    return s / k;
}

struct Corrector {
    int ncorr = 0;
    int maxcorr = 1;
    double muT = 0.0;
    double alphaP = 1.0, alphaD = 1.0;
    bool qualityFallback = false;
    bool proposed = false;  // muDyn was proposed in this step
    double muHi = 1e16;     // the sigma search's upper barrier parameter (the fallback's)
    bool centring = false;  // the corrector loop ran: a centring direction exists
};

// More correctors after a run of short steps (bar_maxcorrectors caps them).
void shortStepRule(VR_context *vc, BarrierWork *w, Corrector &c)
{
    if (w->direct.shortSteps < 3) return;
    c.maxcorr = std::max(c.maxcorr, 5);
    if (vc->opt.bar_maxcorrectors >= 0) c.maxcorr = std::max(1, std::min(c.maxcorr, vc->opt.bar_maxcorrectors));
    w->direct.shortSteps = 0;
}

// Target barrier parameter of the correctors under rules 3 to 5 after the
// predictor: the Mehrotra proposal with its safeguards.
void mehrotraTarget(VR_context *vc, BarrierWork *w, Corrector &c, double gap, double xi, const double *dx,
                    const double *dl)
{
    double alpha = 1.0;
    barrierStepLengths(vc, w, w->z, dx, w->lambda, dl, &alpha, &c.alphaP, &c.alphaD, nullptr, nullptr, 1.0);
    computeDynamicMu(vc, w, gap, dx, dl, c.alphaP, c.alphaD);
    double muT = w->muRule.muDyn;
    const double avg3 = meanAlpha(w, 3), avg10 = meanAlpha(w, 10);
    if (c.alphaP > 0.8 && muT > w->muRule.muPrev) {
        muT = w->muRule.muDyn = w->muRule.muPrev;
        if (xi < 0.01 && vc->opt.bar_maxcorrectors < 0) c.maxcorr = std::max(c.maxcorr, 5);
        shortStepRule(vc, w, c);
    } else if (muT < 1e-3 && vc->num_iters > 25 &&
               (w->switching.mainPhaseIters >= 10 || w->switching.restorationIters >= 10)) {
        // Stalling late: loosen the target after short steps, tighten it
        // after a run of full ones.
        if (w->direct.shortSteps >= 3) {
            muT = w->muRule.muDyn = std::min(vc->opt.bar_maxmu, muT / std::min(1.0, std::max(0.001, 10.0 * avg3)));
            shortStepRule(vc, w, c);
        } else if (avg10 > 0.99) {
            muT = w->muRule.muDyn = std::max(3e-16, 0.01 * muT);
        } else if (avg3 > 0.99) {
            muT = w->muRule.muDyn = std::max(3e-16, 0.1 * muT);
        }
    } else {
        shortStepRule(vc, w, c);
    }
    barrierUpdateRho(vc, w, muT);
    c.muT = muT;
    c.proposed = true;
}

// The corrector loop: each pass solves for a correction on the predictor's
// factor and keeps it when the step lengths it allows are good enough.
void runCorrectors(VR_context *vc, BarrierWork *w, Corrector &c, bool correctAtMu, double muAvg, double *dx, double *dl)
{
    const int rule = vc->bar_murule_used;
    const int32_t dim = w->dim, m = w->numConsTotal;
    double *dxT = w->direct.trialStep, *dlT = w->direct.trialLambdaStep;
    double alphaMin = std::min(c.alphaP, c.alphaD);
    double ndx = barrierNorm2(dx, dim), ndl = barrierNorm2(dl, m);
    int k = 1;
    bool cont = true;
    do {
        int stop = 0;
        rhs2ndsystem(vc, w, k, correctAtMu ? 1 : 0, w->z, w->lambda, dx, dl, w->direct.kktRhs, rule, &stop, c.muT,
                     c.alphaP, c.alphaD);
        if (stop) break;
        if (!kktSolve(vc, w, w->direct.corrStep, w->direct.corrLambdaStep)) {
            // No centring direction: a sigma search then moves along the
            // predictor alone.
            std::fill(w->direct.corrStep, w->direct.corrStep + dim, 0.0);
            std::fill(w->direct.corrLambdaStep, w->direct.corrLambdaStep + m, 0.0);
            break;
        }
        ++k;
        ++c.ncorr;
        // Under the quality rules the corrector only serves the final combination.
        if (!isMehrotraRule(rule) && !correctAtMu) break;
        const double ncx = barrierNorm2(w->direct.corrStep, dim), ncl = barrierNorm2(w->direct.corrLambdaStep, m);
        trace(vc, w, BAR_DBG_DIRECT, "%s%6d %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e", c.ncorr >= 2 ? "\n" : "",
              vc->num_iters + 1, w->mu, c.muT, c.alphaP, c.alphaD, ndx, ndl, ncx, ncl);
        for (int32_t j = 0; j < dim; ++j) dxT[j] = dx[j] + w->direct.corrStep[j];
        for (int32_t r = 0; r < m; ++r) dlT[r] = dl[r] + w->direct.corrLambdaStep[r];
        zeroFixedSteps(vc, w, dxT);
        const double prevP = c.alphaP, prevD = c.alphaD, prevMin = alphaMin;
        barrierStepLengths(vc, w, w->z, dxT, w->lambda, dlT, &alphaMin, &c.alphaP, &c.alphaD, nullptr, nullptr, 1.0);
        const bool improved = alphaMin >= 1.01 * prevMin;
        const bool pOk = c.alphaP >= 0.1 * prevP, mOk = alphaMin >= 0.9 * prevMin;
        bool accept = false, redo = false;
        if (c.ncorr <= 1) {
            cont = pOk;
            if (vc->opt.strat_warm_start == VR_STRAT_WARM_START_YES && !mOk)
                redo = true;
            else
                accept = true;
        } else if (!improved) {
            cont = false;
            accept = pOk && mOk;
        } else {
            accept = cont = pOk;
        }
        const double ntx = barrierNorm2(dxT, dim), ntl = barrierNorm2(dlT, m);
        if (accept && c.ncorr > 1 && vc->is_qcqp && (ntx > 100.0 * ndx || ntl > 100.0 * ndl)) accept = cont = false;
        if (redo) {
            // Back to pure centring on the average complementarity.
            cont = false;
            c.alphaP = prevP;
            c.alphaD = prevD;
            alphaMin = prevMin;
            c.muHi = w->muRule.muDyn;
            c.muT = muAvg;
            c.qualityFallback = true;
            int stop2 = 0;
            rhs2ndsystem(vc, w, k, 0, w->z, w->lambda, dx, dl, w->direct.kktRhs, VR_BAR_MURULE_QUALITY, &stop2, c.muT,
                         c.alphaP, c.alphaD);
            if (!kktSolve(vc, w, w->direct.corrStep, w->direct.corrLambdaStep)) c.qualityFallback = false;
            --c.ncorr;
        } else if (accept) {
            std::copy(dxT, dxT + dim, dx);
            std::copy(dlT, dlT + m, dl);
            ndx = ntx;
            ndl = ntl;
        } else {
            --c.ncorr;
        }
    } while (c.ncorr < c.maxcorr && rule != VR_BAR_MURULE_PROBING && cont);
}

const char *resultText(double alpha, double alphaP, double alphaD, bool accepted)
{
    if (accepted) {
        if (alpha >= 1.0) return "TRY_FULL ";
        if (equalFloats(alpha, alphaP, 1e-15)) return "TRY_CUT_S";
        if (equalFloats(alpha, alphaD, 1e-15)) return "TRY_CUT_L";
        return "TRY_FULL ";
    }
    if (equalFloats(alpha, alphaP, 1e-15)) return "REJ_CUT_S";
    if (equalFloats(alpha, alphaD, 1e-15)) return "REJ_CUT_L";
    return "REJ_CUT";
}

// The next barrier parameter after a step with the predictor: the proposal
// when the step was accepted, the adaptive rule when it was rejected.
// An accepted step whose correctors were skipped (first update pending)
// has no proposal of its own and keeps mu.
void nextBarrierParameter(VR_context *vc, BarrierWork *w, bool proposed)
{
    if (w->directOk != 1)
        adaptivemu(vc, w);
    else if (proposed)
        w->mu = w->muRule.muDyn;
    w->muRule.mutol = w->mu;
    vc->bar_rho = std::pow(w->mu, 0.4);
    barrierUpdateRho(vc, w, w->mu);
    barrierUpdateFG(vc, w);
    w->muRule.subproblemIters = 0;
    w->acceptedIters = 0;
}

void traceInertiaRejection(VR_context *vc, BarrierWork *w)
{
    trace(vc, w, BAR_DBG_DIRECT, "%6d \t\t\t\t\t\t\t\t\t\t       | \t\t\t\t\t %9s\n", vc->num_iters + 1, "REJ_INERT");
}

// From the factor in place: the Newton step (the affine predictor when it
// runs), the correctors, the final step lengths, acceptance and the cut.
// False when the step was the initial-point shift, which ends the call.
bool newtonStep(VR_context *vc, BarrierWork *w, Corrector &c, bool correctAtMu, double gap, double muAvg, double xi,
                bool *accepted)
{
    const int rule = vc->bar_murule_used;
    const int32_t dim = w->dim, m = w->numConsTotal;
    double *dx = vc->bar_vec_trial, *dl = w->lambdaStep;
    const bool initShift = w->firstUpdate != 0 && vc->bar_initpt_used == VR_BAR_INITPT_CONVEX;
    newtonRhs(vc, w, w->direct.pcActive == 1 || initShift, w->direct.kktRhs);
    if (!kktSolve(vc, w, dx, dl)) {
        w->directOk = 0;
        traceInertiaRejection(vc, w);
        return true;
    }
    if (initShift) {
        // The step of the initial-point shift is taken as it stands.
        w->directOk = 1;
        return false;
    }
    if (w->direct.pcActive == 1) {
        std::copy(dx, dx + dim, w->direct.predStep);
        std::copy(dl, dl + m, w->direct.predLambdaStep);
    }

    // Barrier-parameter target and correctors.
    c.ncorr = rule == VR_BAR_MURULE_PROBING || isQualityRule(rule) ? -1 : 0;
    c.maxcorr = std::max(1, vc->bar_maxcorrectors_work);
    if ((w->direct.pcActive == 0 && !correctAtMu) || w->firstUpdate != 0) {
        trace(vc, w, BAR_DBG_DIRECT, "%6d \t\t\t\t\t\t\t\t\t\t      ", vc->num_iters + 1);
    } else {
        // The quality rules centre on the average complementarity and
        // leave the weight of that centring to the sigma search.
        if (w->direct.pcActive == 1 && isQualityRule(rule)) {
            c.muT = muAvg;
            c.alphaP = c.alphaD = 1.0;
            c.proposed = true;
        } else if (w->direct.pcActive == 1) {
            mehrotraTarget(vc, w, c, gap, xi, dx, dl);
        }
        if (correctAtMu) {
            c.maxcorr = std::max(c.maxcorr, 5);
            if (vc->opt.bar_maxcorrectors >= 0) c.maxcorr = std::max(1, std::min(c.maxcorr, vc->opt.bar_maxcorrectors));
            barrierStepLengths(vc, w, w->z, dx, w->lambda, dl, &w->direct.combinedStep, &c.alphaP, &c.alphaD, nullptr,
                               nullptr, 1.0);
            c.muT = w->mu;
        }
        runCorrectors(vc, w, c, correctAtMu, muAvg, dx, dl);
        c.centring = true;
    }

    // Final direction: the sigma search weighs the centring corrector
    // (quality rules, or the corrector loop's redo); otherwise the step
    // stands as the loop left it.
    if (c.centring && w->direct.pcActive == 1 && (isQualityRule(rule) || c.qualityFallback)) {
        double muLo = kBarMuFloor;
        qualityFunctionSigmaSearch(vc, w, c.qualityFallback ? 1 : 0, &muLo, c.muHi, muAvg);
    } else {
        zeroFixedSteps(vc, w, dx);
        barrierStepLengths(vc, w, w->z, dx, w->lambda, dl, &w->direct.combinedStep, &w->alphaP, &w->alphaD,
                           w->slackSteps, nullptr, w->tau);
    }

    // Acceptance.
    const double alpha = w->direct.combinedStep, last = w->direct.inertia.regDeltaLast;
    const bool ok =
        (alpha >= 1e-10 && (vc->opt.bar_maxrefactor >= 0 || w->cgInRow >= vc->bar_directinterval_work)) ||
        (vc->opt.bar_maxrefactor < 0 && ((alpha >= 1e-10 && last <= 1e-6) || (alpha >= 0.01 && last > 1e-6)));
    w->directOk = ok ? 1 : 0;
    if (!ok) w->direct.useCorrector = 0;
    trace(vc, w, BAR_DBG_DIRECT, " | %9.2e %9.2e %9.2e %9.2e %9s %8.1e %8.1e\n", barrierNorm2(dx, dim),
          barrierNorm2(dl, m), w->alphaP, w->alphaD, resultText(alpha, w->alphaP, w->alphaD, ok), w->kkt.regDelta,
          w->kkt.regDual);
    if (ok) {
        // Cut to the step lengths.
        if (w->alphaP < 1.0)
            for (int32_t j = 0; j < dim; ++j) dx[j] *= w->alphaP;
        zeroFixedSteps(vc, w, dx);
        if (w->direct.useCorrector != 0 && w->search.watchdog.step != nullptr)
            zeroFixedSteps(vc, w, w->search.watchdog.step);
        if (w->alphaD < 1.0)
            for (int32_t r = 0; r < m; ++r) dl[r] *= w->alphaD;
    }
    *accepted = ok;
    return true;
}

}  // namespace

void computeDirectStep(VR_context *vc, BarrierWork *w, int retry)
{
    const int rule = vc->bar_murule_used;
    writeTableHead(vc, w);
    w->direct.multiCorrector = 0;

    // Predictor decision: the affine predictor runs for rules 3 to 7 outside
    // the global phase, on a fresh step with pairs and no watchdog; a run of
    // short steps asks for correctors at the current mu under the monotone
    // rule (or in the global phase).
    bool correctAtMu = false;
    double gap = 0.0, muAvg = 1.0, xi = 1.0;
    if (rule >= VR_BAR_MURULE_PROBING && rule <= VR_BAR_MURULE_QUALITYFC && w->stop.safeguard.globalPhase == 0 &&
        retry == 0 && w->search.watchdog.state == 0 && w->numS + w->numConeVars >= 1) {
        w->direct.pcActive = 1;
        double mn = 0.0, mx = 0.0;
        gap = getDualityGap(vc, w, w->z, w->lambda, 1, &mn, &mx, &muAvg);
        if (muAvg >= 1e-15) xi = mn / muAvg;
    } else {
        w->direct.pcActive = 0;
        if ((vc->opt.bar_murule == VR_BAR_MURULE_MONOTONE || w->stop.safeguard.globalPhase != 0) &&
            vc->bar_maxcorrectors_work > 0 && w->direct.shortSteps >= 3) {
            correctAtMu = true;
            w->direct.shortSteps = 0;
        }
    }
    w->direct.useCorrector = 0;

    bool factorOk;
    if (retry == 0) {
        bool usable = false;
        const bool inertiaOk = factorWithInertiaCorrection(vc, w, &usable);
        // Wrong inertia is lived with under BFGS, for an LP, and for a convex
        // QP at its first iteration, but only on a usable factor.
        const bool tolerated = usable && vc->linsolver_used != VR_LINSOLVER_DENSEQR &&
                               (vc->hessopt_used == VR_HESSOPT_BFGS || vc->is_lp != 0 ||
                                (vc->is_qp != 0 && vc->convexity == VR_CONVEX_YES && vc->num_iters == 0));
        factorOk = inertiaOk || tolerated;
    } else {
        factorOk = w->kkt.factorOk != 0;
    }
    w->kktTangential = 0;
    w->kktTangentialUsed = 0;

    Corrector c;
    bool accepted = false, goOn = true;
    if (!factorOk) {
        w->directOk = 0;
        if (vc->bar_initpt_used == VR_BAR_INITPT_CONVEX) w->firstUpdate = 0;
        traceInertiaRejection(vc, w);
    } else {
        if (w->numConeVars == 0 && w->lowMem == 0 && w->muRule.nearConverged == 0) w->kktTangential = 1;
        goOn = newtonStep(vc, w, c, correctAtMu, gap, muAvg, xi, &accepted);
    }
    if (goOn) {
        if (w->direct.pcActive == 1) nextBarrierParameter(vc, w, c.proposed);
        w->direct.numCorrectors = c.ncorr;
        if (accepted && w->direct.pcActive == 1 && !c.qualityFallback && isMehrotraRule(rule) && c.ncorr > 1)
            w->direct.multiCorrector = 1;
    }
    if (std::FILE *f = traceFile(vc, w, BAR_DBG_DIRECT)) std::fflush(f);
}

#include "interior/quality_sigma.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "core/context.h"
#include "interior/barrier.h"
#include "interior/barrier_mu.h"
#include "linalg/barrier_vec.h"
#include "interior/barrier_work.h"
#include "interior/direct_step.h"
#include "vorano.h"

namespace {

constexpr double kGoldenLow = 0.382, kGoldenHigh = 0.618;
constexpr int kMaxProbes = 25;

// One probe of the search: a weight and what its step achieves.
struct Probe {
    double sigma = 0.0;
    double q = 0.0;
    bool evaluated = false;
};

struct Search {
    VR_context *vc;
    BarrierWork *w;
    int kind;       // quality kind (1, 2 or 3)
    bool fallback;  // the simple quality of the corrector loop's redo
    bool curvature;  // kind 3 with a Hessian: the model has a curvature term
};

// dx = d_aff + sigma d_cen into the corrector trial vectors (honoured fixed
// variables do not move), then the step lengths with the work's tau.
void stepOf(Search &s, double sigma, double **dxOut, double **dlOut)
{
    BarrierWork *w = s.w;
    const BarrierDirect &d = w->direct;
    double *dx = d.trialStep, *dl = d.trialLambdaStep;
    for (int32_t j = 0; j < w->dim; ++j) dx[j] = d.predStep[j] + sigma * d.corrStep[j];
    for (int32_t r = 0; r < w->numConsTotal; ++r) dl[r] = d.predLambdaStep[r] + sigma * d.corrLambdaStep[r];
    const auto *honoured = s.vc->pre_var_honorbnds;
    if (honoured != nullptr)
        for (int32_t f = 0; f < w->numExtraRows; ++f)
            if (honoured[w->fixedVar[f]] == 1) dx[w->fixedVar[f]] = 0.0;
    // The lengths go to the work's own words: the honoured-bound cut of the
    // step lengths lowers them there.
    barrierStepLengths(s.vc, w, w->z, dx, w->lambda, dl, &w->direct.combinedStep, &w->alphaP, &w->alphaD,
                       w->slackSteps, nullptr, w->tau);
    *dxOut = dx;
    *dlOut = dl;
}

// The quality of the step of weight sigma (smaller is better).
double quality(Search &s, double sigma)
{
    VR_context *vc = s.vc;
    BarrierWork *w = s.w;
    double *dx = nullptr, *dl = nullptr;
    stepOf(s, sigma, &dx, &dl);
    const double ap = w->alphaP, ad = w->alphaD;
    if (s.fallback) return 1.0 - std::min(ap, ad);
    if (s.kind == 3) {
        // The merit model of the step cut to its length.
        w->search.merit.predCons = w->stepScale * ap;
        const int32_t nx = w->numX;
        const double g = barrierDot(w->grad, dx, nx);
        double k = 0.0;
        if (s.curvature)
            for (int32_t j = 0; j < nx; ++j)
                k += (w->direct.sigmaHessAff[j] + sigma * w->direct.sigmaHessCen[j]) * dx[j];
        const double m = k > 0.0 ? -ap * g - 0.5 * ap * ap * k : -ap * g;
        w->search.merit.predObj = m;
        return -m - vc->merit_penalty * w->search.merit.predCons;
    }
    const double pr = vc->feas_error * (1.0 - ap);
    const double dr = (1.0 - ad) * w->stop.stationarityError;
    double c = 0.0;
    barrierTrialDualityGap(vc, w, dx, dl, ap, ad, &c);
    const double a = pr / vc->feas_error_scale, b = dr / vc->opt_error_scale, e = c / vc->opt_error_scale;
    return a * a + b * b + e * e;
}

Probe probe(Search &s, double sigma) { return Probe{sigma, quality(s, sigma), true}; }

// The predictor's and the corrector's Hessian products for the curvature of
// the merit model. False when there is no curvature to take (an LP) or the
// product failed, so the model stays first order.
bool hessianProducts(VR_context *vc, BarrierWork *w)
{
    if (vc->is_lp || w->direct.sigmaHessAff == nullptr || w->direct.sigmaHessCen == nullptr) return false;
    // Only the x block enters the model; the product is taken over the
    // whole primal vector the Hessian routine works on.
    std::fill(w->direct.sigmaHessAff, w->direct.sigmaHessAff + w->dim, 0.0);
    std::fill(w->direct.sigmaHessCen, w->direct.sigmaHessCen + w->dim, 0.0);
    if (barrierComputeHv(vc, w, w->z, w->lambda, w->direct.predStep, w->direct.sigmaHessAff) != 0) return false;
    return barrierComputeHv(vc, w, w->z, w->lambda, w->direct.corrStep, w->direct.sigmaHessCen) == 0;
}

}  // namespace

double qualityFunctionSigmaSearch(VR_context *vc, BarrierWork *w, int fallback, double *muLo, double muHi,
                                  double muAvg)
{
    Search s{vc, w, w->search.qualityOutcome, fallback != 0, false};
    const int maxit = s.kind == 1 || s.kind == 2 ? 12 : kMaxProbes;
    if (vc->opt.debug == VR_DEBUG_PROBLEM && vc->opt.outlev > 0 && w->log.debugFiles[BAR_DBG_DIRECT] != nullptr)
        std::fprintf(w->log.debugFiles[BAR_DBG_DIRECT], "%6d \t\t\t\t\t\t\t\t\t\t     ", vc->num_iters + 1);
    if (s.kind == 3 && !s.fallback) s.curvature = hessianProducts(vc, w);

    // A vanishing average complementarity leaves nothing to scale: the
    // search then runs on the least barrier parameter the rules allow.
    if (!(muAvg > 0.0)) muAvg = std::max(w->muRule.muMin, kBarMuFloor);

    // Range of sigma.
    double sigmaMin = std::max(enforceMinMu(vc, w, *muLo), w->muRule.muMin) / muAvg;
    sigmaMin = std::min(std::max(sigmaMin, 1e-8), 0.1);
    double sigmaMax = vc->opt.bar_maxmu / muAvg;
    if (s.fallback) sigmaMax = std::min(sigmaMax, std::min(1.0, muHi / muAvg));
    sigmaMin = std::min(sigmaMin, 0.1 * sigmaMax);
    sigmaMax = std::min(sigmaMax, 1000.0);
    *muLo = muAvg * sigmaMin;

    // Golden sections. A is the upper probe, B the lower one.
    Probe A{0.0, DBL_MAX, false}, B{0.0, -DBL_MAX, false};
    double lo = sigmaMin, hi = sigmaMax;
    int iter = s.fallback || sigmaMax <= 1.0 ? 3 : 1;
    auto best = [&]() -> const Probe & {
        if (!B.evaluated) return A;
        if (!A.evaluated) return B;
        return A.q < B.q ? A : B;
    };
    for (;; ++iter) {
        if (iter == 1) {
            A = probe(s, 1.0);
        } else if (iter == 2) {
            B = probe(s, 0.99);
        } else if (iter == 3) {
            // Upwards from 1 when it beat 0.99, else downwards.
            if (A.evaluated && B.evaluated && A.q <= B.q) {
                lo = 1.0;
                hi = std::max(sigmaMax, sigmaMin);
            } else {
                hi = !s.fallback && sigmaMax > 1.0 ? 0.99 : sigmaMax;
                lo = std::min(sigmaMin, hi);
            }
            A = probe(s, lo + kGoldenHigh * (hi - lo));
            B = Probe{0.0, -DBL_MAX, false};
        } else if (iter == 4) {
            B = probe(s, lo + kGoldenLow * (hi - lo));
        } else if (B.q <= A.q) {
            hi = A.sigma;
            A = B;
            B = probe(s, lo + kGoldenLow * (hi - lo));
        } else {
            lo = B.sigma;
            B = A;
            A = probe(s, lo + kGoldenHigh * (hi - lo));
        }
        if (iter < 3) continue;
        const double q = best().q;
        const bool narrow = hi - lo <= 0.01 * hi;
        // A positive best quality keeps the search going past maxit, up to
        // the last probe.
        const bool stop = narrow ? !(q > 0.0 && iter >= maxit && iter < kMaxProbes)
                                 : iter >= kMaxProbes || (iter >= maxit && q <= 0.0);
        if (stop) break;
    }

    // The chosen step, evaluated once more so that the work's words (step
    // lengths, per-slack lengths, the model) describe it.
    const double sigma = best().sigma;
    quality(s, sigma);
    std::copy(w->direct.trialStep, w->direct.trialStep + w->dim, vc->bar_vec_trial);
    std::copy(w->direct.trialLambdaStep, w->direct.trialLambdaStep + w->numConsTotal, w->lambdaStep);
    w->muRule.muDyn = muAvg * sigma;
    barrierUpdateRho(vc, w, w->muRule.muDyn);
    w->direct.combinedStep = std::min(w->alphaP, w->alphaD);
    return sigma;
}

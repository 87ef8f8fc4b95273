// The line searches on small barrier problems evaluated through the public
// interface: a probe installed as the interior-point method sets the run up,
// hands the search a step and records what it did. Expected fractions come
// from the barrier merit function written out by hand.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "core/context.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/linesearch.h"
#include "interior/merit.h"
#include "interior/restart.h"
#include "interior/stoptest.h"
#include "interior/trust.h"
#include "solve/algorithms.h"

namespace {

using Vec = std::vector<double>;

// The body the probe runs after the set-up.
std::function<void(VR_context *, BarrierWork *)> gBody;
// Called with the work right after the search, when set.
std::function<void(BarrierWork *)> gAfter;
int gSetupRc = 1;

void probeRun(VR_context *vc)
{
    gSetupRc = barrierInitialize(vc);
    if (gSetupRc == 0) {
        BarrierWork *w = barrierWork(vc);
        gBody(vc, w);
        for (int32_t j = 0; j < w->n; ++j) vc->pre_x[j] = w->z[j];
    }
    vc->s.eval_state = VRN_STATE_DONE;
}

const VrnAlgorithmEntry kProbe{"line-search probe", probeRun};

// min (x0 - 1)^4 + x1^2  s.t.  x0 + x1 <= 10, from (3, 1): one inequality
// row against its upper side, its slack 10 - 4 = 6.
vrtest::NlpProblem quartic()
{
    vrtest::NlpProblem p;
    p.name = "quartic";
    p.n = 2;
    p.m = 1;
    p.xLo = {-vrtest::kNlpInf, -vrtest::kNlpInf};
    p.xUp = {vrtest::kNlpInf, vrtest::kNlpInf};
    p.cLo = {-vrtest::kNlpInf};
    p.cUp = {10};
    p.x0 = {3, 1};
    vrtest::denseJacobian(p);
    vrtest::denseHessian(p);
    p.f = [](const double *x) { return std::pow(x[0] - 1, 4) + x[1] * x[1]; };
    p.c = [](const double *x, double *c) { c[0] = x[0] + x[1]; };
    p.grad = [](const double *x, double *g) {
        g[0] = 4 * std::pow(x[0] - 1, 3);
        g[1] = 2 * x[1];
    };
    p.jac = [](const double *, double *j) { j[0] = j[1] = 1; };
    p.hess = [](const double *x, double s, const double *, double *h) {
        h[0] = 12 * s * (x[0] - 1) * (x[0] - 1);
        h[1] = 0;
        h[2] = 2 * s;
    };
    return p;
}

// min x^2, unconstrained, from 1.
vrtest::NlpProblem square()
{
    vrtest::NlpProblem p;
    p.name = "square";
    p.n = 1;
    p.xLo = {-vrtest::kNlpInf};
    p.xUp = {vrtest::kNlpInf};
    p.x0 = {1};
    vrtest::denseHessian(p);
    p.f = [](const double *x) { return x[0] * x[0]; };
    p.grad = [](const double *x, double *g) { g[0] = 2 * x[0]; };
    p.hess = [](const double *, double s, const double *, double *h) { h[0] = 2 * s; };
    return p;
}

// What a search did.
struct Outcome {
    int result = 99;
    int accepted = 0;
    double frac = -1;
    int backtracks = -1;
    int evals = 0;
    Vec zTrial;
    double fvalTrial = 0;
    int useCorrector = -1;
    int rc = 1;
    Vec lambdaWork;
};

class LineSearch : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 0}, {"presolve", 0}, {"scale", 0}, {"algorithm", 1}};
    }
    void SetUp() override
    {
        InstanceFixture::SetUp();
        previous = vrnInstallAlgorithm(VR_ALG_BAR_DIRECT, &kProbe);
        gSetupRc = 1;
    }
    void TearDown() override
    {
        vrnInstallAlgorithm(VR_ALG_BAR_DIRECT, previous);
        gBody = nullptr;
        gAfter = nullptr;
        InstanceFixture::TearDown();
    }
    // Loads p with the evaluation hook and runs `prepare` then the search
    // inside the probe.
    // Each run is made on a fresh instance with the fixture's options and
    // `extra` integer options.
    Outcome run(const vrtest::NlpProblem &p, std::function<void(VR_context *, BarrierWork *)> prepare,
                std::function<bool(const double *)> undefinedAt = nullptr,
                std::vector<std::pair<const char *, int>> extra = {})
    {
        VR_free(&vc);
        vc = make(&out);
        for (const auto &[name, value] : optionOverrides()) EXPECT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
        for (const auto &[name, value] : extra) EXPECT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
        prob = p;
        binding.p = &prob;
        Outcome o;
        int evals = 0;
        bool counting = false;
        binding.hooks.beforeFC = [&](const double *x) {
            if (counting) ++evals;
            return undefinedAt && undefinedAt(x) ? VR_RC_EVAL_ERR : 0;
        };
        EXPECT_EQ(vrtest::loadNlp(vc, binding), 0);
        gBody = [&](VR_context *c, BarrierWork *w) {
            prepare(c, w);
            counting = true;
            o.result = barrierLineSearch(c, w);
            counting = false;
            if (gAfter) gAfter(w);
            o.accepted = w->stage == BAR_STAGE_RESULT && w->stepResult == BAR_STEP_ACCEPTED;
            o.frac = w->search.stepLength;
            o.backtracks = w->search.backtracks;
            o.zTrial.assign(w->zTrial, w->zTrial + w->dim);
            o.fvalTrial = w->fvalTrial;
            o.useCorrector = w->direct.useCorrector;
            o.rc = c->s.return_code;
            o.lambdaWork.assign(w->lambdaWork, w->lambdaWork + w->numConsTotal);
            muAtRun = w->mu;
            zAtRun.assign(w->z, w->z + w->dim);
        };
        VR_solve(vc);
        EXPECT_EQ(gSetupRc, 0);
        o.evals = evals;
        return o;
    }

    vrtest::NlpProblem prob;
    vrtest::NlpBinding binding;
    const VrnAlgorithmEntry *previous = nullptr;
    double muAtRun = 0;
    Vec zAtRun;
};

// A direct step of the quartic problem that keeps the row exact: x moves by
// (dx0, -1), the slack by the relative step 10 (dx0 + ... ) / s so that
// 10 - (x0 + x1) - s stays 0; the Hessian product is diag(4, 2, 0) d.
struct QuarticStep {
    double dx0;
    Vec d;  // filled for the run's slack
    void prepare(VR_context *vc, BarrierWork *w)
    {
        const double s0 = w->z[2];
        d = {dx0, -1.0, -(dx0 - 1.0) / s0};
        for (int j = 0; j < 3; ++j) vc->bar_vec_trial[j] = d[size_t(j)];
        w->hessStep[0] = 4 * d[0];
        w->hessStep[1] = 2 * d[1];
        w->hessStep[2] = 0;
        w->alphaP = 1;
        w->directOk = 1;
        w->direct.useCorrector = 0;
        w->direct.numCorrectors = 0;
        w->search.stepLength = 1;
        w->search.backtracks = 0;
        w->search.descentOk = 1;
        w->muRule.subproblemIters = 1;
        w->stop.kktError = 1;
        w->xNorm = std::sqrt(w->z[0] * w->z[0] + w->z[1] * w->z[1]);
        w->stepNorm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        vc->merit_penalty = 10;
        vc->linesearch_used = VR_LINESEARCH_BACKTRACK;
        vc->bar_penaltyrule_used = VR_BAR_PENRULE_SINGLE;
    }
};

// The barrier merit along the quartic step by hand (the row stays exact, so
// phi is the barrier function), and the predicted reduction of a direct
// step without a constraint part: p = -g - min(q/2, -g) for g < 0.
struct QuarticOracle {
    double mu, s0;
    Vec d;
    double phi(double a) const
    {
        const double x0 = 3 + a * d[0], x1 = 1 + a * d[1];
        return std::pow(x0 - 1, 4) + x1 * x1 - mu * std::log(s0 * (1 + a * d[2]));
    }
    double pred(double a) const
    {
        const double g = a * (32 * d[0] + 2 * d[1] - mu * d[2]);
        const double q = a * a * (4 * d[0] * d[0] + 2 * d[1] * d[1]);
        return -g - std::fmin(q / 2, std::fmax(0.0, -g));
    }
    // The first of 1, 1/2, 1/4, ... that passes the ratio test, within the
    // default budget of three backtracks; -1 when none does.
    double firstAccepted() const
    {
        double a = 1;
        for (int k = 0; k <= 3; ++k, a /= 2) {
            const double p = pred(a);
            if (p > 0 && (phi(0) - phi(a) + kMeritTiny) / p >= kMeritEta) return a;
        }
        return -1;
    }
};

TEST_F(LineSearch, BacktrackingMeetsTheRatioTestByHand)
{
    for (double dx0 : {-1.5, -5.0, -9.0}) {
        SCOPED_TRACE(dx0);
        QuarticStep st{dx0, {}};
        const Outcome o = run(quartic(), [&](VR_context *c, BarrierWork *w) { st.prepare(c, w); });
        ASSERT_EQ(o.result, 0);
        ASSERT_EQ(zAtRun.size(), 3u);
        EXPECT_DOUBLE_EQ(zAtRun[2], 6.0);
        const QuarticOracle orc{muAtRun, zAtRun[2], st.d};
        const double a = orc.firstAccepted();
        ASSERT_GT(a, 0);
        EXPECT_TRUE(o.accepted);
        EXPECT_EQ(o.frac, a);
        const int backtracks = static_cast<int>(std::lround(-std::log2(a)));
        EXPECT_EQ(o.backtracks, backtracks);
        EXPECT_EQ(o.evals, backtracks + 1) << "one evaluation per trial";
        EXPECT_NEAR(o.zTrial[0], 3 + a * st.d[0], 1e-12);
        EXPECT_NEAR(o.zTrial[1], 1 + a * st.d[1], 1e-12);
        EXPECT_NEAR(o.zTrial[2], 6 * (1 + a * st.d[2]), 1e-9);
        EXPECT_NEAR(o.fvalTrial, orc.phi(a), 1e-9);
        // The accepted trial's actual reduction is a sufficient share of
        // the predicted one.
        EXPECT_GE(orc.phi(0) - orc.phi(a), kMeritEta * orc.pred(a));
    }
}

TEST_F(LineSearch, UndefinedValuesAtTheFullStepShortenIt)
{
    QuarticStep st{-1.5, {}};
    {
        SCOPED_TRACE("defined everywhere: the full step is taken");
        const Outcome o = run(quartic(), [&](VR_context *c, BarrierWork *w) { st.prepare(c, w); });
        EXPECT_TRUE(o.accepted);
        EXPECT_EQ(o.frac, 1.0);
    }
    {
        SCOPED_TRACE("undefined below x0 = 2: the step is halved");
        const Outcome o = run(
            quartic(), [&](VR_context *c, BarrierWork *w) { st.prepare(c, w); },
            [](const double *x) { return x[0] < 2.0; });
        EXPECT_EQ(o.result, 0);
        EXPECT_TRUE(o.accepted);
        EXPECT_EQ(o.frac, 0.5);
        EXPECT_EQ(o.backtracks, 1);
        EXPECT_EQ(o.evals, 2);
        EXPECT_NEAR(o.zTrial[0], 2.25, 1e-12);
        EXPECT_EQ(o.rc, 0) << "the undefined trial leaves no error behind";
    }
}

TEST_F(LineSearch, RejectedCorrectorFallsBackToThePredictorWithoutABacktrack)
{
    QuarticStep st{-1.5, {}};
    const Outcome o = run(quartic(), [&](VR_context *c, BarrierWork *w) {
        st.prepare(c, w);
        // The full predictor-corrector step runs far past the minimum.
        for (int j = 0; j < 3; ++j) w->search.watchdog.step[j] = 6 * st.d[size_t(j)];
        w->search.watchdog.step[2] = st.d[2];
        w->direct.useCorrector = 1;
        w->lambda[0] = 1;
        w->lambdaStep[0] = 0.5;
        w->search.watchdog.lambdaStep[0] = 3;
    });
    EXPECT_TRUE(o.accepted);
    EXPECT_EQ(o.useCorrector, 0);
    EXPECT_EQ(o.backtracks, 0);
    EXPECT_EQ(o.evals, 2);
    EXPECT_EQ(o.frac, 1.0);
    EXPECT_NEAR(o.zTrial[0], 1.5, 1e-12);
    ASSERT_EQ(o.lambdaWork.size(), 1u);
    EXPECT_EQ(o.lambdaWork[0], 1.5) << "multipliers of the predictor";
}

TEST_F(LineSearch, CompositeStepIsJudgedOnce)
{
    QuarticStep st{-9.0, {}};
    const Outcome o = run(quartic(), [&](VR_context *c, BarrierWork *w) {
        st.prepare(c, w);
        w->directOk = 0;
        w->search.merit.predCons = 0;
    });
    EXPECT_EQ(o.result, 0);
    EXPECT_FALSE(o.accepted);
    EXPECT_EQ(o.evals, 1);
    EXPECT_EQ(o.backtracks, 0);
}

// Weak Wolfe on min x^2 from 1 with d = -1.999999: the full step is
// accepted by the ratio test (a decrease of 2e-6 for a prediction of 2) but
// fails the sufficient-decrease test, so the bracket halves the step; that
// trial is undefined and the budget of one backtrack is spent. The search
// ends on the accepted full step, not on the undefined one.
TEST_F(LineSearch, WeakWolfeRestoresTheLastAcceptedTrial)
{
    const double d = -1.999999;
    const Outcome o = run(
        square(),
        [&](VR_context *c, BarrierWork *w) {
            c->bar_vec_trial[0] = d;
            w->hessStep[0] = d;
            w->alphaP = 1;
            w->directOk = 1;
            w->search.stepLength = 1;
            w->search.backtracks = 0;
            w->search.descentOk = 1;
            w->stop.kktError = 1;
            c->linesearch_used = VR_LINESEARCH_WEAKWOLFE;
        },
        [](const double *x) { return std::fabs(x[0]) < 0.01; }, {{"linesearch_maxtrials", 1}});
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.evals, 2);
    EXPECT_TRUE(o.accepted);
    EXPECT_EQ(o.frac, 1.0);
    ASSERT_EQ(o.zTrial.size(), 1u);
    EXPECT_DOUBLE_EQ(o.zTrial[0], 1 + d);
    EXPECT_NEAR(o.fvalTrial, (1 + d) * (1 + d), 1e-15);
}

TEST_F(LineSearch, StepLengthRule)
{
    struct Case {
        const char *name;
        BarrierLSalphaState st;
        double expect;
    };
    BarrierLSalphaState first{};
    first.kind = VR_LINESEARCH_BACKTRACK;
    first.frac = 1;
    BarrierLSalphaState afterComposite = first;
    afterComposite.prevStepKind = 1;
    afterComposite.trustRadius = 1;
    afterComposite.stepNorm = 4;
    BarrierLSalphaState later = first;
    later.backtracks = 1;
    later.frac = 0.5;
    // Interpolation of phi(a) = 1 - a + a^2 + 2 a^3 through phi(0),
    // phi'(0), phi(0.5) and phi(1): its minimiser (sqrt(7) - 1) / 6 lies in
    // [0.01, 0.9] times the last step 0.5.
    BarrierLSalphaState cubic = later;
    cubic.kind = VR_LINESEARCH_INTERPOLATE;
    cubic.inBounds = 1;
    cubic.alphaP = 1;
    cubic.slope = -1;
    cubic.phi0 = 1;
    cubic.alpha1 = 0.5;
    cubic.phi1 = 1 - 0.5 + 0.25 + 2 * 0.125;
    cubic.alpha2 = 1;
    cubic.phi2 = 1 - 1 + 1 + 2;
    BarrierLSalphaState undefined = cubic;
    undefined.phi1 = NAN;
    BarrierLSalphaState outside = cubic;
    outside.inBounds = 0;
    const Case cases[] = {
        {"first backtrack halves", first, 0.5},
        {"after a composite step: the trust-radius ratio", afterComposite, 0.25},
        {"later backtracks halve", later, 0.25},
        {"interpolation: minimiser of the cubic", cubic, (std::sqrt(7.0) - 1) / 6},
        {"no interpolation through an undefined trial", undefined, 0.25},
        {"no interpolation outside the bounds", outside, 0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BarrierLSalphaState st = c.st;
        barrierLSalpha(&st);
        EXPECT_NEAR(st.frac, c.expect, 1e-12);
    }
    // Weak Wolfe: double while nothing bounds from above, then bisect.
    BarrierLSalphaState ww{};
    ww.kind = VR_LINESEARCH_WEAKWOLFE;
    ww.upper = DBL_MAX;
    ww.frac = 1;
    ww.wolfeArmijo = 1;
    barrierLSalpha(&ww);
    EXPECT_EQ(ww.frac, 2.0);
    ww.wolfeArmijo = 0;
    barrierLSalpha(&ww);
    EXPECT_EQ(ww.frac, 1.5);
    EXPECT_EQ(ww.lower, 1.0);
    EXPECT_EQ(ww.upper, 2.0);
}

// A tiny uphill step (the gradient handed to the search says downhill) is
// taken as a tiny step near a solution, at most five times a solve, and
// never away from one.
TEST_F(LineSearch, TinyStepsOnlyNearASolution)
{
    struct Case {
        const char *name;
        double kktError;
        int rejectsBefore;
        bool accepted;
    };
    const Case cases[] = {
        {"near a solution", 1e-5, 0, true},
        {"far from one", 1.0, 0, false},
        {"sixth tiny step", 1e-5, 5, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        int rejectsAfter = -1;
        const Outcome o = run(quartic(), [&](VR_context *c, BarrierWork *w) {
            QuarticStep st{1e-6, {}};
            st.prepare(c, w);
            c->bar_vec_trial[1] = 0;
            c->bar_vec_trial[2] = -1e-6 / w->z[2];
            w->hessStep[0] = w->hessStep[1] = 0;
            w->grad[0] = -32;
            w->stop.kktError = k.kktError;
            w->search.tinyStepCount = k.rejectsBefore;
            gAfter = [&](BarrierWork *ww) { rejectsAfter = ww->search.tinyStepCount; };
        });
        EXPECT_EQ(o.accepted, k.accepted);
        if (k.accepted) {
            EXPECT_EQ(o.evals, 1);
            EXPECT_EQ(o.frac, 1.0);
            EXPECT_EQ(rejectsAfter, k.rejectsBefore + 1);
        } else {
            // The default three backtracks (the constraint comes through a
            // callback, so it does not count as linear), all refused.
            EXPECT_EQ(o.evals, 4);
        }
    }
}

// After a watchdog restore one more trial is allowed, and the last one is
// the zero step, which passes: here every moved point is undefined.
TEST_F(LineSearch, ZeroStepEndsASearchAfterAWatchdogRestore)
{
    for (int restored : {0, 1}) {
        SCOPED_TRACE(restored);
        QuarticStep st{-1.5, {}};
        const Outcome o = run(
            quartic(),
            [&](VR_context *c, BarrierWork *w) {
                st.prepare(c, w);
                w->search.watchdog.restored = restored;
            },
            [](const double *x) { return x[0] != 3.0; });
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.accepted, restored == 1);
        // Three backtracks, and after a restore one more: the zero step.
        EXPECT_EQ(o.evals, restored ? 5 : 4);
        if (restored) {
            EXPECT_EQ(o.frac, 0.0);
            // The point itself; the slack reset puts the slack on its row
            // value, whose bound the set-up moved outward by a hair.
            ASSERT_EQ(o.zTrial.size(), zAtRun.size());
            for (size_t j = 0; j < zAtRun.size(); ++j) EXPECT_NEAR(o.zTrial[j], zAtRun[j], 1e-9) << j;
        }
    }
}

// The barrier function recomputed from the stored solver values equals the
// assembled one at the start; a new mu moves only the logarithms, and a
// zero slack adds no logarithm but keeps its gradient -mu.
TEST_F(LineSearch, BarrierFunctionUpdateMatchesTheAssembly)
{
    double fval = 0, fobj = 0, fvalMu = 0, fvalZero = 0, s0 = 0, mu = 0;
    Vec grad, gradMu;
    run(quartic(), [&](VR_context *c, BarrierWork *w) {
        const double f0 = w->fval, o0 = w->fobj;
        const Vec g0(w->grad, w->grad + w->dim);
        barrierUpdateFG(c, w);
        fval = w->fval - f0;
        fobj = w->fobj - o0;
        grad.assign(w->grad, w->grad + w->dim);
        for (size_t j = 0; j < grad.size(); ++j) grad[j] -= g0[j];
        mu = w->mu;
        s0 = w->z[2];
        w->mu = 2 * mu;
        barrierUpdateFG(c, w);
        fvalMu = w->fval;
        gradMu.assign(w->grad, w->grad + w->dim);
        w->z[2] = 0;
        barrierUpdateFG(c, w);
        fvalZero = w->fval;
        w->z[2] = s0;
        w->mu = mu;
    });
    EXPECT_NEAR(fval, 0.0, 1e-13);
    EXPECT_NEAR(fobj, 0.0, 1e-13);
    for (double g : grad) EXPECT_NEAR(g, 0.0, 1e-13);
    // f(3, 1) = 17.
    EXPECT_NEAR(fvalMu, 17.0 - 2 * mu * std::log(s0), 1e-12);
    ASSERT_EQ(gradMu.size(), 3u);
    EXPECT_EQ(gradMu[0], 32.0);
    EXPECT_EQ(gradMu[1], 2.0);
    EXPECT_EQ(gradMu[2], -2 * mu);
    EXPECT_EQ(fvalZero, 17.0);
}

// The trial slack reset: a trial whose slack (8) lies above its row value
// (6) keeps it in the first pass; when that reduction is poor, a general
// nonlinear problem undoes it and the looser second pass lowers the slack
// onto the row value; a linear or quadratic program keeps the first pass.
// Without slacks only the actual reduction is computed.
TEST_F(LineSearch, TrialSlackResetTakesASecondPassOnlyForNonlinearProblems)
{
    for (int lp : {0, 1}) {
        SCOPED_TRACE(lp);
        double slack = 0, row = 0, ared = 0, aredByHand = 0, rowValue = 0;
        run(quartic(), [&](VR_context *c, BarrierWork *w) {
            for (int32_t j = 0; j < w->dim; ++j) w->zTrial[j] = w->z[j];
            w->zTrial[2] = 8.0;
            ASSERT_EQ(barrierComputeFC(c, w, w->zTrial, &w->fvalTrial, w->consTrial), 0);
            rowValue = -w->boundDiff[0];  // upper side: up - c
            c->is_lp = lp;
            c->bar_penaltyrule_used = VR_BAR_PENRULE_SINGLE;
            c->merit_penalty = 10;
            w->directOk = 0;
            w->search.merit.penalty = 10;
            w->search.merit.pred = 1e10;
            for (int32_t i = 0; i < w->numConsTotal; ++i) w->search.consTrialSaved[i] = w->consTrial[i];
            trialStepSlackResetAndAred(c, w);
            slack = w->zTrial[2];
            row = w->consTrial[0];
            ared = w->search.merit.ared;
            aredByHand = (w->fval - w->fvalTrial) + 10 * (w->consNorm - std::fabs(w->consTrial[0]));
        });
        EXPECT_NEAR(rowValue, 6.0, 1e-9);
        if (lp) {
            EXPECT_EQ(slack, 8.0);
            EXPECT_NEAR(row, rowValue - 8.0, 1e-12);
        } else {
            EXPECT_EQ(slack, rowValue);
            EXPECT_EQ(row, 0.0);
        }
        EXPECT_NEAR(ared, aredByHand, 1e-12);
    }
    {
        SCOPED_TRACE("no slacks");
        double sqnorm = 0, ared = 0;
        run(square(), [&](VR_context *c, BarrierWork *w) {
            w->zTrial[0] = 0.5;
            ASSERT_EQ(barrierComputeFC(c, w, w->zTrial, &w->fvalTrial, w->consTrial), 0);
            w->consSqnorm = 42;
            trialStepSlackResetAndAred(c, w);
            sqnorm = w->consSqnorm;
            ared = w->search.merit.ared;
        });
        EXPECT_EQ(sqnorm, 42.0);
        EXPECT_DOUBLE_EQ(ared, 1.0 - 0.25);
    }
}

}  // namespace

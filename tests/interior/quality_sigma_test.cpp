// The quality-function search over the centring weight: the golden
// sections find the minimum of a quality known in closed form, the range
// rules (skipped probes, the fallback's ceiling) hold, the chosen step is
// d_aff + sigma d_cen, and the quality rules solve the classic problems.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "interior/bare_work.h"
#include "interior/classic_solve.h"
#include "interior/barrier_work.h"
#include "interior/quality_sigma.h"
#include "vorano.h"

namespace {

// Two inequality pairs, slacks and multipliers 1, no x block: the trial
// point of weight sigma has the pair products (1 - 0.4 sigma)^2 and
// (0.1 + 0.3 sigma)^2, every step length is 1 for sigma in [0, 2.4], and
// with no infeasibility the kind-1 quality is the squared average product,
// smallest where -0.8 (1 - 0.4 s) + 0.6 (0.1 + 0.3 s) = 0: s* = 1.48.
class QualitySigma : public baretest::BareWork {
protected:
    void SetUp() override
    {
        BareWork::SetUp();
        w->numX = w->n = 0;
        w->numSlacks = w->numS = 2;
        w->numRows = w->numConsTotal = 2;
        w->dim = 2;
        w->tau = 0.995;
        w->mu = 0.5;
        w->muRule.muMin = 3e-16;
        w->search.qualityOutcome = 1;
        vc->bar_murule_used = VR_BAR_MURULE_QUALITY;
        vc->opt.bar_maxmu = 2.0;
        vc->feas_error = 0.0;
        w->stop.stationarityError = 0.0;
        arr(&w->z, {1, 1});
        arr(&w->lambda, {1, 1});
        arr(&w->direct.predStep, {0.0, -0.9});
        arr(&w->direct.predLambdaStep, {0.0, -0.9});
        arr(&w->direct.corrStep, {-0.4, 0.3});
        arr(&w->direct.corrLambdaStep, {-0.4, 0.3});
        arr(&w->direct.trialStep, {0, 0});
        arr(&w->direct.trialLambdaStep, {0, 0});
        arr(&w->lambdaStep, {0, 0});
        arr(&w->slackSteps, {0, 0});
        arr(&vc->bar_vec_trial, {0, 0});
    }
};

TEST_F(QualitySigma, GoldenSectionsFindTheClosedFormMinimum)
{
    double muLo = 3e-16;
    const double sigma = qualityFunctionSigmaSearch(vc, w, 0, &muLo, 1e16, 1.0);
    // The bracket ends narrower than 1% of its upper end (2).
    EXPECT_NEAR(sigma, 1.48, 0.02);
    EXPECT_DOUBLE_EQ(w->muRule.muDyn, sigma);
    EXPECT_DOUBLE_EQ(w->alphaP, 1.0);
    EXPECT_DOUBLE_EQ(w->alphaD, 1.0);
    EXPECT_DOUBLE_EQ(w->direct.combinedStep, 1.0);
    // The step is the predictor plus sigma times the centring corrector.
    EXPECT_DOUBLE_EQ(vc->bar_vec_trial[0], -0.4 * sigma);
    EXPECT_DOUBLE_EQ(vc->bar_vec_trial[1], -0.9 + 0.3 * sigma);
    EXPECT_DOUBLE_EQ(w->lambdaStep[1], -0.9 + 0.3 * sigma);
    // The lowest weight: 1e-8 (the lower limit of mu is far below it).
    EXPECT_DOUBLE_EQ(muLo, 1e-8);
    // tau follows the proposal.
    EXPECT_DOUBLE_EQ(w->tau, std::max(0.995, std::min(1.0 - sigma, 1.0 - w->stop.kktError)));
}

// bar_maxmu below the average complementarity: the weight stays within
// [sigmaMin, bar_maxmu / mu_avg] (the probes at 1 and 0.99 are skipped),
// and the quality falls towards the upper end.
TEST_F(QualitySigma, RangeBelowOneSkipsTheProbesAtOne)
{
    vc->opt.bar_maxmu = 0.5;
    double muLo = 3e-16;
    const double sigma = qualityFunctionSigmaSearch(vc, w, 0, &muLo, 1e16, 1.0);
    EXPECT_LE(sigma, 0.5);
    EXPECT_NEAR(sigma, 0.5, 0.01);
}

// The fallback's quality 1 - min(alphaP, alphaD) with mu_hi below mu_avg:
// the whole search stays below mu_hi / mu_avg. A predictor that empties
// the second slack (ds = -2) is cut to tau/(2 - sigma) until the centring
// (ds = +1 per unit) lifts it, so the best weight is the ceiling 0.4.
TEST_F(QualitySigma, FallbackStaysBelowItsCeiling)
{
    for (double *p : {w->direct.predStep, w->direct.predLambdaStep}) p[0] = 0.0, p[1] = -2.0;
    for (double *p : {w->direct.corrStep, w->direct.corrLambdaStep}) p[0] = 0.0, p[1] = 1.0;
    vc->opt.bar_maxmu = 1e16;
    double muLo = 3e-16;
    const double sigma = qualityFunctionSigmaSearch(vc, w, 1, &muLo, 0.4, 1.0);
    EXPECT_LE(sigma, 0.4);
    EXPECT_NEAR(sigma, 0.4, 0.01 * 0.4);
    EXPECT_NEAR(w->alphaP, 0.995 / (2.0 - sigma), 1e-12);
    EXPECT_DOUBLE_EQ(w->muRule.muDyn, sigma);
}

// Kind 3 (the merit model) on a step without x block: no objective change,
// so the quality is -merit_penalty stepScale alphaP, best where the primal
// step is longest; the model's words describe the chosen step.
TEST_F(QualitySigma, MeritModelPrefersTheLongestPrimalStep)
{
    for (double *p : {w->direct.predStep, w->direct.predLambdaStep}) p[0] = 0.0, p[1] = -2.0;
    for (double *p : {w->direct.corrStep, w->direct.corrLambdaStep}) p[0] = 0.0, p[1] = 1.0;
    w->search.qualityOutcome = 3;
    vc->is_lp = 1;
    vc->opt.bar_maxmu = 1.5;
    w->stepScale = 2.0;
    arr(&w->grad, {0, 0});
    double muLo = 3e-16;
    const double sigma = qualityFunctionSigmaSearch(vc, w, 0, &muLo, 1e16, 1.0);
    // alphaP = min(1, 0.995 / (2 - sigma)): 1 from sigma = 1.005 on; every
    // weight there is as good, and the search ends inside that range.
    EXPECT_GE(sigma, 1.005);
    EXPECT_DOUBLE_EQ(w->alphaP, 1.0);
    EXPECT_DOUBLE_EQ(w->search.merit.predCons, 2.0);
    EXPECT_DOUBLE_EQ(w->search.merit.predObj, 0.0);
}

class QualityRuleSolve : public classictest::ClassicSolve {};

TEST_F(QualityRuleSolve, ClassicProblemsReachTheirOptima)
{
    for (int rule : {VR_BAR_MURULE_QUALITY, VR_BAR_MURULE_QUALITYFC}) expectClassicOptima({{"bar_murule", rule}});
}

// The merit-model quality takes its curvature from the approximation's
// product (B v of the pairs under the limited-memory Hessian).
TEST_F(QualityRuleSolve, ClassicProblemsReachTheirOptimaWithApproximatedHessians)
{
    for (int rule : {VR_BAR_MURULE_QUALITY, VR_BAR_MURULE_QUALITYFC})
        for (int hessopt : {VR_HESSOPT_BFGS, VR_HESSOPT_LBFGS})
            expectClassicOptima({{"bar_murule", rule}, {"hessopt", hessopt}});
}

}  // namespace

// The merit function's models, reductions, ratio test and penalty rule,
// against values worked by hand on small models: two variables, one
// equality row and two inequality rows (or two and three), a fixed Hessian.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "active/active_work.h"
#include "active/as_merit.h"
#include "active/as_problem.h"
#include "active/as_rows.h"
#include "common/instance_fixture.h"
#include "core/context.h"

namespace {

using Vec = std::vector<double>;

// A model from a dense row matrix; H = [[2, 0.5], [0.5, 1]] (lower triangle).
struct DenseModel {
    DenseModel(int32_t nE, const std::vector<Vec> &A, Vec cIn, Vec gIn, double nu)
        : c(std::move(cIn)), g(std::move(gIn))
    {
        const int32_t n = static_cast<int32_t>(g.size()), m = static_cast<int32_t>(A.size());
        for (int32_t j = 0; j < n; ++j)
            for (int32_t i = 0; i < m; ++i)
                if (A[i][j] != 0) {
                    rows.push_back(i + 1);
                    cols.push_back(j + 1);
                    values.push_back(A[i][j]);
                }
        hv.assign(n, 0);
        wN.assign(n, 0);
        r.assign(m, 0);
        w1.assign(m, 0);
        w2.assign(m, 0);
        mdl.n = n;
        mdl.m = m;
        mdl.nE = nE;
        mdl.nI = m - nE;
        mdl.nu = nu;
        mdl.g = g.data();
        mdl.c = c.data();
        mdl.nnzA = static_cast<int64_t>(values.size());
        mdl.aValues = values.data();
        mdl.aRows = rows.data();
        mdl.aCols = cols.data();
        mdl.nnzH = 3;
        mdl.hValues = hValues.data();
        mdl.hIdx1 = hIdx1.data();
        mdl.hIdx2 = hIdx2.data();
        mdl.x = g.data();
        mdl.lambda = nullptr;
        mdl.hv = hv.data();
        mdl.wN = wN.data();
        mdl.r = r.data();
        mdl.wM1 = w1.data();
        mdl.wM2 = w2.data();
    }
    Vec c, g, values, hv, wN, r, w1, w2;
    std::vector<int32_t> rows, cols;
    Vec hValues = {2.0, 0.5, 1.0};
    std::vector<int32_t> hIdx1 = {0, 1, 1}, hIdx2 = {0, 0, 1};
    AsModel mdl;
};

class AsMeritTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->hessopt_used = VR_HESSOPT_EXACT;
    }
    void TearDown() override
    {
        vrnDestroyAlgorithmWork(vc, &vc->active_work);
        VRN_free(&vc);
    }
    VR_context *vc = nullptr;
    vrtest::Captured out;
};

// Rows: x0 + x1 = ... (equality), x0 - x1 >= ..., 2 x1 >= ...; c = (0.5,
// -0.2, 1), h(c) = 0.7; g = (1, -2); nu = 10.
DenseModel threeRows() { return DenseModel(1, {{1, 1}, {1, -1}, {0, 2}}, {0.5, -0.2, 1.0}, {1, -2}, 10.0); }

// pred = q + nu max(0, dh), q = -(g.d) - 0.5 d.Hd, worked by hand:
//   d = (-0.15, -0.35): Hd = (-0.475, -0.425), q = -0.55 - 0.11, c + Ad = 0
//                       on every row (dh = 0.7): pred = 6.34, feasible;
//   d = (-0.3, 0.1):    q = 0.5 - 0.08 = 0.42, c + Ad = (0.3, -0.6, 1.2),
//                       dh = -0.2 < 0: pred = q = 0.42 (with no LP solved
//                       q + nu dh = -1.58);
//   d = (0.3, -0.1):    q = -0.58, dh = 0: pred is the floor 2^-52.
TEST_F(AsMeritTest, PredictedReductionCases)
{
    struct Case {
        Vec d;
        int skipLp;
        double pred;
        int linFeasible;
    };
    const std::vector<Case> cases = {{{-0.15, -0.35}, 0, 6.34, 1},
                                     {{-0.3, 0.1}, 0, 0.42, 0},
                                     {{-0.3, 0.1}, 1, -1.58, 0},
                                     {{0.3, -0.1}, 0, 2.220446049250313e-16, 0}};
    for (const Case &k : cases) {
        DenseModel m = threeRows();
        asWork(vc).iter.skipLp = k.skipLp;
        asWork(vc).merit.linFeasible = -1;
        double pred = 0;
        ASSERT_EQ(slqpMeritPred(vc, m.mdl, k.d.data(), &pred), 0);
        EXPECT_NEAR(pred, k.pred, 1e-14) << k.d[0] << " " << k.skipLp;
        EXPECT_EQ(asWork(vc).merit.linFeasible, k.linFeasible);
    }
}

TEST_F(AsMeritTest, LinearAndQuadraticModels)
{
    DenseModel m = threeRows();
    double lin = 0, quad = 0, hr = 0, pen = 0;
    const Vec d1 = {-0.3, 0.1};  // g.d = -0.5, h(c + Ad) = 0.9, d.Hd = 0.16
    ASSERT_EQ(quadl1(vc, m.mdl, d1.data(), &lin, &quad, &hr, &pen), 0);
    EXPECT_NEAR(lin, 8.5, 1e-14);
    EXPECT_NEAR(quad, 8.58, 1e-14);
    EXPECT_NEAR(hr, 0.9, 1e-15);
    EXPECT_NEAR(pen, 9.0, 1e-14);
    const Vec d2 = {-0.15, -0.35};  // linearisation feasible: l = g.d = 0.55
    ASSERT_EQ(quadl1(vc, m.mdl, d2.data(), &lin, &quad, &hr, nullptr), 0);
    EXPECT_NEAR(lin, 0.55, 1e-14);
    EXPECT_NEAR(quad, 0.66, 1e-14);
    EXPECT_NEAR(hr, 0.0, 1e-15);
}

TEST_F(AsMeritTest, ActualReductionAndInfeasibility)
{
    const Vec cOld = {0.5, -0.2, 1.0}, cNew = {0.1, 0.05, -0.3};  // h: 0.7 -> 0.4
    double dh = 0;
    EXPECT_NEAR(slqpMeritAred(1, 2, cOld.data(), cNew.data(), 10.0, 2.0, 2.5, &dh), 2.5, 1e-14);
    EXPECT_NEAR(dh, 0.3, 1e-15);
    // A worse point in f and h: both terms negative.
    EXPECT_NEAR(slqpMeritAred(1, 2, cNew.data(), cOld.data(), 10.0, 2.0, 2.5, nullptr), -3.5, 1e-14);
}

// Rows with c = 0 take the one-sided derivative; checked by hand and by a
// difference quotient of the (piecewise linear) infeasibility along d.
TEST_F(AsMeritTest, DirectionalDerivativeAtKinks)
{
    DenseModel m(2, {{1, 1}, {1, 0}, {1, -1}, {0, 2}, {1, 0}}, {0.5, 0.0, -0.2, 0.0, 0.3}, {1, -2}, 10.0);
    const Vec d = {-0.15, -0.35};
    Vec Ad(5);
    const double D = meritDirectDeriv(vc, m.mdl, d.data(), Ad.data());
    // g.d = 0.55; rows: -0.5 + 0.15 - 0.2 + 0.7 + 0 = 0.15.
    EXPECT_NEAR(D, 0.55 + 10 * 0.15, 1e-14);
    const double t = 1e-7;
    Vec r(5);
    for (int i = 0; i < 5; ++i) r[i] = m.c[i] + t * Ad[i];
    const double drop = slqpMeritInfeasDrop(2, 3, m.c.data(), r.data());
    EXPECT_NEAR((0.55 * t - 10 * drop) / t, D, 1e-7);
}

TEST_F(AsMeritTest, RatioRules)
{
    EXPECT_DOUBLE_EQ(slqpMeritRatio(vc, 1.0, 2.0), 0.5);
    EXPECT_DOUBLE_EQ(slqpMeritRatio(vc, 1.0, -2.0), -1.0);
    EXPECT_DOUBLE_EQ(slqpMeritRatio(vc, 1.0, 0.0), -1.0);
    // Vanishing reductions count as a full step five times in a solve.
    for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(slqpMeritRatio(vc, -1e-16, 1e-16), 1.0);
    EXPECT_EQ(asWork(vc).merit.zeroReductionSteps, 5);
    EXPECT_DOUBLE_EQ(slqpMeritRatio(vc, -1e-16, 1e-16), -1.0);
}

TEST_F(AsMeritTest, SmallRatioAcceptance)
{
    struct Case {
        double rho, feas, opt, normD, meritTrial;
        bool accept;
    };
    // x_k has norm 1, phi(x_k) = 100: the step limit is 2e-4, the merit
    // limit 100 + 1e-6.
    const std::vector<Case> cases = {
        {0.0, 1e-5, 1e-5, 1e-4, 100.0, true},         {1e-8, 1e-5, 1e-5, 1e-4, 100.0, false},  // rho not small
        {0.0, 1e-3, 1e-5, 1e-4, 100.0, false},         // not near a stationary point
        {0.0, 1e-5, 1e-5, 3e-4, 100.0, false},         // step too long
        {0.0, 1e-5, 1e-5, 1e-4, 100.0 + 2e-6, false},  // merit rose too much
        {-1.0, 1e-5, 1e-5, 1e-4, 100.0 + 5e-7, true},
    };
    for (const Case &k : cases) {
        asWork(vc).merit.smallRatioAccepts = 0;
        asWork(vc).iter.xStartNorm = 1.0;
        vc->feas_error = k.feas;
        vc->opt_error = k.opt;
        vc->opt_error_scale = 0;
        EXPECT_EQ(slqpSmallRatioAccept(vc, k.rho, k.normD, k.meritTrial, 100.0), k.accept) << k.rho << " " << k.feas;
        EXPECT_EQ(asWork(vc).merit.smallRatioLast, k.accept ? 1 : 0);
    }
    // The scaled test: an error of 1e-3 passes with opt_error_scale 1e3.
    asWork(vc).merit.smallRatioAccepts = 0;
    vc->feas_error = 1e-3;
    vc->opt_error_scale = 1e3;
    EXPECT_TRUE(slqpSmallRatioAccept(vc, 0.0, 1e-4, 100.0, 100.0));
    // At most five in a solve.
    for (int k = 1; k < 5; ++k) EXPECT_TRUE(slqpSmallRatioAccept(vc, 0.0, 1e-4, 100.0, 100.0));
    EXPECT_EQ(asWork(vc).merit.smallRatioAccepts, 5);
    EXPECT_FALSE(slqpSmallRatioAccept(vc, 0.0, 1e-4, 100.0, 100.0));
    EXPECT_EQ(asWork(vc).merit.smallRatioLast, 0);
}

// The penalty rule through its cases: five accepted steps at feasible points
// with nu far above the multipliers lower nu to 1.2 (1e-8 + largest
// multiplier), at most three times; an infeasible point restarts the count;
// an increase is tenfold and capped.
TEST_F(AsMeritTest, PenaltyUpdateCases)
{
    astest::loadStructure(vc);
    slqpSetShapes(vc);
    vrnMallocForActive(vc, 4, 4);
    asWork(vc).iter.penaltyMax = 1e20;
    asWork(vc).iter.penaltyDecreasesAllowed = 3;
    vc->merit_penalty = 1000.0;
    asWork(vc).merit.lambdaMax = 1.0;
    vc->s.obj_term_active = 1;
    astest::put(vc, &vc->pre_con_values, Vec(4, 0.0));
    astest::put(vc, &vc->pre_c_save, Vec(4, 0.0));
    auto acceptedStep = [&] {
        asWork(vc).merit.penaltyPrev = vc->merit_penalty;
        slqpStepAccept(vc);
        return penaltyUpdate(vc);
    };
    for (int k = 0; k < 4; ++k) EXPECT_EQ(acceptedStep(), 0);
    EXPECT_EQ(asWork(vc).iter.penaltyDecreaseRun, 4);
    // An accepted step at an infeasible point: no decrease possible.
    vc->s.obj_term_active = 0;
    EXPECT_EQ(acceptedStep(), 0);
    EXPECT_EQ(asWork(vc).iter.penaltyDecreaseRun, 0);
    vc->s.obj_term_active = 1;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(acceptedStep(), 0);
    EXPECT_EQ(acceptedStep(), 1);
    EXPECT_DOUBLE_EQ(vc->merit_penalty, 1.2 * (1e-8 + 1.0));
    EXPECT_EQ(asWork(vc).iter.penaltyDecreases, 1);
    EXPECT_EQ(asWork(vc).iter.penaltyDecreaseRun, 0);

    // nu is no longer far above the multipliers: the count stays at 0.
    EXPECT_EQ(acceptedStep(), 0);
    EXPECT_EQ(asWork(vc).iter.penaltyDecreaseRun, 0);
    // Two more decreases after the multipliers fell, then none.
    for (int round = 2; round <= 4; ++round) {
        asWork(vc).merit.lambdaMax = vc->merit_penalty / 1000;
        int changed = 0;
        for (int k = 0; k < 5; ++k) changed += acceptedStep();
        EXPECT_EQ(changed, round <= 3 ? 1 : 0) << round;
    }
    EXPECT_EQ(asWork(vc).iter.penaltyDecreases, 3);

    // Increase: tenfold, and the decrease count starts again when nu rose.
    asWork(vc).iter.penaltyDecreaseRun = 3;
    asWork(vc).iter.penaltyIncrease = 1;
    const double before = vc->merit_penalty;
    EXPECT_EQ(penaltyUpdate(vc), 1);
    EXPECT_DOUBLE_EQ(vc->merit_penalty, 10 * before);
    EXPECT_EQ(asWork(vc).iter.penaltyDecreaseRun, 0);
    asWork(vc).iter.penaltyIncrease = 0;  // the caller clears the request
    asWork(vc).merit.penaltyPrev = before;
    asWork(vc).iter.penaltyDecreaseRun = 2;
    asWork(vc).iter.penaltyIncrease = 1;  // stays asked until the step is installed
    slqpStepAccept(vc);
    EXPECT_EQ(asWork(vc).iter.penaltyIncrease, 0);
    EXPECT_EQ(asWork(vc).iter.penaltyDecreaseRun, 0);
    // The cap.
    vc->merit_penalty = 5e19;
    asWork(vc).iter.penaltyIncrease = 1;
    EXPECT_EQ(penaltyUpdate(vc), 1);
    EXPECT_DOUBLE_EQ(vc->merit_penalty, 1e20);
    vrn_free_double(&vc->pre_con_values);
    vrn_free_double(&vc->pre_c_save);
    astest::freeStructure(vc);
}

TEST_F(AsMeritTest, StepAcceptInstallsTheTrialPoint)
{
    astest::loadStructure(vc);
    slqpSetShapes(vc);
    vrnMallocForActive(vc, 4, 4);
    ActiveWork *w = activeWork(vc);
    const Vec xt = {3.0, 0.0, 4.0, 0.0}, ct = {1, 2, 3, 4, 5, 6}, conv = {7, 8, 9, 10};
    std::copy(xt.begin(), xt.end(), w->xTrial);
    std::copy(ct.begin(), ct.end(), w->cTrial);
    astest::put(vc, &vc->pre_con_values, conv);
    astest::put(vc, &vc->pre_c_save, Vec(4, 0.0));
    asWork(vc).merit.objTrial = -2.5;
    asWork(vc).merit.feas1Trial = 0.125;
    asWork(vc).merit.trialPending = 1;
    asWork(vc).merit.sqpPass = 1;
    // A corrected trial: the correction joins the step.
    asWork(vc).merit.trialKind = 3;
    const Vec d = {1, -2, 0, 0}, soc = {0, -1, 0, 0.5};
    std::copy(d.begin(), d.end(), w->dTotal);
    std::copy(soc.begin(), soc.end(), w->dSoc);
    slqpStepAccept(vc);
    EXPECT_EQ(Vec(vc->act_state_vec, vc->act_state_vec + 4), xt);
    EXPECT_EQ(Vec(vc->act_b4, vc->act_b4 + 6), ct);
    EXPECT_EQ(Vec(vc->pre_c_save, vc->pre_c_save + 4), conv);
    EXPECT_EQ(asWork(vc).merit.obj, -2.5);
    EXPECT_EQ(asWork(vc).merit.objPublished, -2.5);
    EXPECT_EQ(asWork(vc).merit.feas1, 0.125);
    EXPECT_DOUBLE_EQ(asWork(vc).iter.xStartNorm, 5.0);
    EXPECT_EQ(Vec(w->dTotal, w->dTotal + 4), (Vec{1, -3, 0, 0.5}));
    EXPECT_DOUBLE_EQ(vc->solve_d1, std::sqrt(10.25));
    EXPECT_DOUBLE_EQ(asWork(vc).merit.stepInf, 3.0);
    EXPECT_EQ(asWork(vc).merit.searchMode, 2);
    EXPECT_EQ(asWork(vc).iter.stepAccepted, 1);
    EXPECT_EQ(asWork(vc).merit.trialPending, 0);
    vrn_free_double(&vc->pre_con_values);
    vrn_free_double(&vc->pre_c_save);
    astest::freeStructure(vc);
}

// Infeasibility measures on the rows of as_problem.h: rows 0 (equality,
// constraint 3 linear), 1 (constraint 0), 2/3 (range 1), 4 (constraint 2),
// 5 (pair, no constraint).
TEST_F(AsMeritTest, FeasibilityErrors)
{
    astest::loadStructure(vc);
    slqpSetShapes(vc);
    vrnMallocForActive(vc, 4, 4);
    ActiveWork *w = activeWork(vc);
    slqpPermuteC(vc, 4, 1, astest::kKind.data(), w->conRow, w->rowCon);
    const Vec c = {-0.5, -2.0, 0.25, -0.125, -1.0, -8.0};
    EXPECT_DOUBLE_EQ(slqpGetFeasErr1(vc, c.data()), 0.5 + 2.0 + 0.125 + 1.0 + 8.0);
    // Constraints 0 and 3 linear: rows 0 and 1.
    astest::put(vc, &vc->pre_con_types, std::vector<int32_t>{1, 0, 0, 1});
    EXPECT_DOUBLE_EQ(getLinearFeasErrInf(vc, c.data()), 2.0);
    // No linear rows: 0.
    std::fill(vc->pre_con_types, vc->pre_con_types + 4, 0);
    EXPECT_DOUBLE_EQ(getLinearFeasErrInf(vc, c.data()), 0.0);
    vrn_free_int(&vc->pre_con_types);
    astest::freeStructure(vc);
}

}  // namespace

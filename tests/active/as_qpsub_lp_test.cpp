// The QP path of the LP solve: in an SQP pass the step LP becomes a QP with
// the Hessian block the iteration formed, solved in a child instance; a QP
// that gives no step falls back to the LP, which is then solved as in any
// other pass. One row and two variables, worked by hand.
#include <gtest/gtest.h>

#include <vector>

#include "active/active_work.h"
#include "active/as_kkt.h"
#include "active/as_qpsub.h"
#include "active/lp_fixture.h"
#include "active/lp_solve.h"
#include "active/lp_step.h"
#include "active/crossover_standin.h"

namespace {

using namespace lptest;

class QpPassTest : public LpFixture {
protected:
    // min g'd + 1/2 d'Hd, H = diag(2, 2), g = (-2, -4), over d0 - 1.5 >= 0
    // (elastic t >= 0 at cost nu = 10): d = (1.5, 2) with the row active,
    // its multiplier 2 d0 - 2 = 1 below nu, so t = 0.
    void SetUp() override
    {
        // The interface layer installs the maker of child instances when it
        // makes its first instance.
        VR_context *any = nullptr;
        ASSERT_EQ(VR_new(&any), 0);
        VR_free(&any);
        LpProblem p;
        p.A = {{1.0, 0.0}};
        p.c = {-1.5};
        p.g = {-2.0, -4.0};
        p.x = {0.0, 0.0};
        p.lo = {-kInf, -kInf};
        p.up = {kInf, kInf};
        load(p);
        hessRows = {0, 1};
        hessVals = {2.0, 2.0};
        vc->pre_hess_nnz = 2;
        put(vc, &vc->pre_hess_index_vars1, hessRows);
        put(vc, &vc->pre_hess_index_vars2, hessRows);
        put(vc, &vc->pre_hess_values, hessVals);
        vc->act_qpalg_used = VR_ALG_BAR_DIRECT;
        vc->feas_error = vc->opt_error = 1.0;
        LPinitialize(vc, VR_ACT_LPPENALTY_ALL);
        slqpKKTform(vc, 1, 1, 1e-8);
        asWork(vc).merit.sqpPass = asWork(vc).eqpStep.sqpTry = 1;
        asWork(vc).merit.penaltyPrev = 10.0;
        asWork(vc).lp.steerCount = 1;
    }
    void TearDown() override
    {
        vrn_free_int(&vc->pre_hess_index_vars1);
        vrn_free_int(&vc->pre_hess_index_vars2);
        vrn_free_double(&vc->pre_hess_values);
        LpFixture::TearDown();
    }

    vrtest::AlgorithmGuard crossover{VR_ALG_ACT_CG, &astest::kCrossoverStandIn};
    std::vector<int32_t> hessRows;
    Vec hessVals;
};

TEST_F(QpPassTest, TheQpStepStandsInPlaceOfTheLp)
{
    ASSERT_EQ(LPsolve(vc), 0);
    EXPECT_EQ(asWork(vc).lp.qpStatus, 0) << out.text;
    EXPECT_EQ(asWork(vc).lp.status, 0);
    EXPECT_EQ(asWork(vc).merit.sqpPass, 1);
    EXPECT_EQ(asWork(vc).lp.passQpSolves, 1);
    EXPECT_EQ(asWork(vc).lp.passSolves, 0);  // no LP was solved
    // The solve's QP statistics of the profile.
    EXPECT_EQ(asWork(vc).stats.qpSolves, 1);
    EXPECT_GE(asWork(vc).stats.qpIters, 1);
    EXPECT_EQ(asWork(vc).stats.lpSolves, 0);
    EXPECT_EQ(asWork(vc).qp.hessEntries, 2);
    EXPECT_NEAR(w->lpSolution[0], 1.5, 1e-6);
    EXPECT_NEAR(w->lpSolution[1], 2.0, 1e-6);
    EXPECT_NEAR(w->lpSolution[2], 0.0, 1e-6);  // the elastic column
    EXPECT_NEAR(w->lpRowDuals[0], 1.0, 1e-6);
}

TEST_F(QpPassTest, AFailedQpFallsBackToTheLp)
{
    // A child whose algorithm has no method: the QP ends with an error,
    // which is never a step. The LP that follows minimises g'd over the box
    // |d_j| <= 10 of the LP radius: d = (10, 10).
    const vrtest::AlgorithmGuard missing(VR_ALG_ACT_SQP, nullptr);
    vc->act_qpalg_used = VR_ALG_ACT_SQP;
    vc->merit_penalty = 100.0;
    ASSERT_EQ(LPsolve(vc), 0);
    EXPECT_EQ(asWork(vc).qp.statusWord, 3);
    EXPECT_EQ(asWork(vc).merit.sqpPass, 0);
    EXPECT_EQ(asWork(vc).eqpStep.sqpTry, 0);
    EXPECT_EQ(vc->merit_penalty, 10.0);
    EXPECT_EQ(asWork(vc).lp.status, 0);
    EXPECT_EQ(asWork(vc).lp.passSolves, 1);
    EXPECT_EQ(asWork(vc).lp.steerCount, 1);
    EXPECT_NEAR(w->lpSolution[0], 10.0, 1e-9);
    EXPECT_NEAR(w->lpSolution[1], 10.0, 1e-9);
}

}  // namespace

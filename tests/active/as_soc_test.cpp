// The second-order correction of a pass that solved the EQP directly (the
// KKT system of the working set with -(H d_EQP + g_EQP) in the variable part,
// against Gaussian elimination of the dense KKT matrix) and in the
// mixed-integer mode (over the continuous variables only).
#include <gtest/gtest.h>

#include <vector>

#include "active/active_work.h"
#include "active/as_augsys.h"
#include "active/as_eqp.h"
#include "active/as_kkt.h"
#include "active/as_steps.h"
#include "eqp_problem.h"

namespace {

using namespace eqptest;

class AsSocKktTest : public EqpFixture {};
class AsSocMisqpTest : public EqpFixture {};

TEST_P(AsSocKktTest, CorrectionSolvesTheKktSystem)
{
    // One equality row x0 + x1 + x2 and the upper bound of x2 in the working
    // set; x2 = 0.5 below u2 = 1.
    Model md;
    md.n = 3;
    md.nE = 1;
    md.H = {{3, 0.5, 0}, {0.5, 1, 0}, {0, 0, 2}};
    md.A = {{1, 1, 1}};
    md.rowWs = {1};
    md.varWs = {0, 0, 1};
    md.x = {0, 0, 0.5};
    md.up = {1e20, 1e20, 1.0};
    load(md);
    asWork(vc).eqpStep.sqpTry = 1;
    asWork(vc).eqpStep.used = 1;
    const Vec dEqp = {0.1, -0.2, 0.0}, gEqp = {1, 0, -1}, cTrial = {0.3};
    std::copy(dEqp.begin(), dEqp.end(), w->dEqp);
    std::copy(gEqp.begin(), gEqp.end(), asEqpWork(vc)->gEqp);
    slqpKKTform(vc, 0, 0, 0.0);
    ASSERT_GE(slqpKKTfactor(vc), 0);

    Vec s(3), rhs(5);
    ASSERT_EQ(slqpSOCstep(vc, 3, 1, 2, vc->act_state_vec, cTrial.data(), vc->pre_var_lobnds, vc->pre_var_upbnds,
                          rhs.data(), s.data()),
              0);
    // H d_EQP = (0.2, -0.15, 0): variable part (-1.2, 0.15, 1); the row gives
    // -0.3, the upper bound x2 - u2 = -0.5.
    const Vec b = {-1.2, 0.15, 1.0, -0.3, -0.5};
    const Vec dense = astest::denseSolve(denseKkt(0.0, 0.0), b);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(s[j], dense[j], 1e-10) << j;
    EXPECT_NEAR(s[2], 0.5, 1e-12);  // onto the bound, which the fraction keeps
    EXPECT_NEAR(s[0] + s[1] + s[2], -0.3, 1e-12);

    // A pass that did not solve the EQP directly takes the minimum-norm
    // correction instead (augmented system): A_W s = (-0.3, -0.5) with
    // A_W = [[1, 1, 1], [0, 0, -1]] gives s = (-0.4, -0.4, 0.5).
    asWork(vc).eqpStep.sqpTry = 0;
    asWork(vc).sys.augOrder = 5;
    slqpAUGform(vc, 3, 2, asWork(vc).ws.entries, w->wsValues, w->wsRows, w->wsCols);
    ASSERT_EQ(slqpAUGfactor(vc), 0);
    ASSERT_EQ(slqpSOCstep(vc, 3, 1, 2, vc->act_state_vec, cTrial.data(), vc->pre_var_lobnds, vc->pre_var_upbnds,
                          rhs.data(), s.data()),
              0);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(s[j], (Vec{-0.4, -0.4, 0.5})[j], 1e-12) << j;
}

// Row (1, 2, 2) in the working set, x2 integral: the correction for the
// row value -3 is the minimum-norm solution over (x0, x1), 3 (1, 2) / 5, with
// x2 left alone; afterwards the system is over all variables again, so the
// normal step is 3 (1, 2, 2) / 9.
TEST_P(AsSocMisqpTest, CorrectionLeavesIntegersAlone)
{
    Model md;
    md.n = 3;
    md.nE = 1;
    md.H = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    md.A = {{1, 2, 2}};
    md.rowWs = {1};
    md.varWs = {0, 0, 0};
    load(md);
    asWork(vc).shape.misqp = 1;
    put(vc, &vc->pre_var_work_b, std::vector<int32_t>{0, 0, 1});
    vc->pre_num_var_info_a = 2;
    vc->pre_num_var_info_b = 1;
    asWork(vc).sys.augOrder = 4;
    slqpAUGform(vc, 3, 1, asWork(vc).ws.entries, w->wsValues, w->wsRows, w->wsCols);
    ASSERT_EQ(slqpAUGfactor(vc), 0);
    const Vec cTrial = {-3.0};
    Vec s(3), rhs(4);
    ASSERT_EQ(slqpSOCstep(vc, 3, 1, 1, vc->act_state_vec, cTrial.data(), vc->pre_var_lobnds, vc->pre_var_upbnds,
                          rhs.data(), s.data()),
              0);
    const Vec want = {0.6, 1.2, 0.0};
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(s[j], want[j], 1e-12) << j;
    EXPECT_EQ(asWork(vc).sys.augOrder, 4);
    Vec dN(3);
    double norm = 0;
    ASSERT_EQ(slqpNormalStep(vc, 3, 1, 1, 0.8, 100.0, cTrial.data(), dN.data(), vc->act_row_ws, vc->act_var_ws,
                             vc->pre_var_lobnds, vc->pre_var_upbnds, vc->act_state_vec, &norm, 0, rhs.data()),
              0);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(dN[j], (j == 0 ? 1.0 : 2.0) / 3.0, 1e-12) << j;
    drop(&vc->pre_var_work_b);
}

INSTANTIATE_TEST_SUITE_P(Solvers, AsSocKktTest, ::testing::Values(VR_LINSOLVER_MA27, VR_LINSOLVER_MA57));
INSTANTIATE_TEST_SUITE_P(Solvers, AsSocMisqpTest,
                         ::testing::Values(VR_LINSOLVER_MA27, VR_LINSOLVER_MA57, VR_LINSOLVER_DENSEQR));

}  // namespace

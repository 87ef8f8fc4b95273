// One quasi-Newton update per accepted iterate: the pair it forms from the
// saved and the current derivatives, the refresh of the saved point, and the
// fresh start of the matrix at the first iterate of a solve or of a barrier
// phase. The problem is quadratic, so y = H s holds exactly with the
// Hessian of the Lagrangian worked by hand:
//   f = x0^2 + 3 x1^2, c = x0 x1, lambda = 0.5:
//   H = w [[2, 0], [0, 6]] + 0.5 [[0, 1], [1, 0]], w the objective weight.
#include <gtest/gtest.h>

#include <vector>

#include "bare_work.h"
#include "interior/quasi_newton.h"
#include "interior/restart.h"

namespace {

using Vec = std::vector<double>;

class QnUpdate : public baretest::BareWork {
protected:
    void SetUp() override
    {
        BareWork::SetUp();
        vc->hessopt_used = VR_HESSOPT_SR1;
        vc->pre_num_vars = w->n = 2;
        vc->pre_num_cons = w->m = 1;
        vc->pre_jac_nnz = 2;
        vc->pre_x = x.data();
        vc->pre_objgrad = grad.data();
        vc->pre_jac_values = jac.data();
        vc->pre_jac_index_cons = jacCons.data();
        vc->pre_jac_index_vars = jacVars.data();
        vc->pre_lambda = lambda.data();
        vc->pre_hess_values = B.data();
        vc->bar_phase = BAR_PHASE_FRESH;
        barrierQuasiNewtonMake(vc, w);
        ASSERT_NE(w->quasiNewton, nullptr);
    }
    void TearDown() override
    {
        vc->pre_x = vc->pre_objgrad = vc->pre_jac_values = vc->pre_lambda = vc->pre_hess_values = nullptr;
        vc->pre_jac_index_cons = vc->pre_jac_index_vars = nullptr;
        BareWork::TearDown();
    }
    // The point and its derivatives, as an accepted step leaves them.
    void moveTo(double x0, double x1)
    {
        x = {x0, x1};
        grad = {2 * x0, 6 * x1};
        jac = {x1, x0};
    }
    // A new run of the barrier method: the part is made afresh and the
    // set-up saves the start point.
    void newRun(int32_t phase)
    {
        barrierQuasiNewtonRelease(w);
        barrierQuasiNewtonMake(vc, w);
        vc->bar_phase = phase;
        barrierQuasiNewtonSave(vc, w);
    }

    Vec x = {0, 0}, grad = {0, 0}, jac = {0, 0}, lambda = {0.5, 0, 0}, B = {7, 7, 7};
    std::vector<int32_t> jacCons = {0, 0}, jacVars = {0, 1};
};

// The first call of a solve sets B = I and saves the point; the next one,
// one step on, forms s and y = H s and updates B by SR1 by hand:
// s = (1, 0), y = (2, 0.5), r = y - s = (1, 0.5), r^T s = 1,
// B = I + r r^T = [[2, 0.5], [0.5, 1.25]]; the saved point moves along.
TEST_F(QnUpdate, FirstCallStartsFromIdentityAndTheNextFormsThePair)
{
    moveTo(1, 2);
    barrierQuasiNewtonSave(vc, w);
    vc->num_iters = 0;
    formQN(vc, w);
    EXPECT_EQ(B, (Vec{1, 0, 1}));
    BarrierQuasiNewton *qn = w->quasiNewton;
    moveTo(2, 2);
    vc->num_iters = 1;
    formQN(vc, w);
    EXPECT_EQ((Vec{qn->step[0], qn->step[1]}), (Vec{1, 0}));
    EXPECT_DOUBLE_EQ(qn->y[0], 2.0);
    EXPECT_DOUBLE_EQ(qn->y[1], 0.5);
    EXPECT_DOUBLE_EQ(B[0], 2.0);
    EXPECT_DOUBLE_EQ(B[1], 0.5);
    EXPECT_DOUBLE_EQ(B[2], 1.25);
    // Refreshed: the next pair starts at (2, 2).
    EXPECT_EQ((Vec{qn->xPrev[0], qn->xPrev[1]}), (Vec{2, 2}));
    EXPECT_EQ((Vec{qn->objGradPrev[0], qn->objGradPrev[1]}), (Vec{4, 12}));
    EXPECT_EQ((Vec{qn->jacPrev[0], qn->jacPrev[1]}), (Vec{2, 2}));
    // A call at the same point (no move) leaves B alone.
    vc->num_iters = 2;
    formQN(vc, w);
    EXPECT_DOUBLE_EQ(B[0], 2.0);
    EXPECT_DOUBLE_EQ(B[1], 0.5);
    EXPECT_DOUBLE_EQ(B[2], 1.25);
}

// The first iterate of a barrier phase starts B afresh; a restart from a
// new start point keeps B and pairs the move from the start point.
TEST_F(QnUpdate, APhaseStartsFromIdentityANewStartPointDoesNot)
{
    const struct {
        int32_t phase;
        bool fresh;
    } cases[] = {{BAR_PHASE_MAIN, true}, {BAR_PHASE_RESTORATION, true}, {BAR_PHASE_NEW_START, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.phase);
        B = {2, 0.5, 1.25};
        vc->num_iters = 7;
        moveTo(2, 2);
        newRun(c.phase);
        moveTo(2, 3);  // s = (0, 1), y = (0.5, 6)
        formQN(vc, w);
        if (c.fresh) {
            EXPECT_EQ(B, (Vec{1, 0, 1}));
        } else {
            // The SR1 update of the kept B: B s = (0.5, 1.25), r = (0, 4.75),
            // r^T s = 4.75, B = B + r r^T / 4.75.
            EXPECT_DOUBLE_EQ(B[0], 2.0);
            EXPECT_DOUBLE_EQ(B[1], 0.5);
            EXPECT_DOUBLE_EQ(B[2], 6.0);
        }
        // Later iterates of the run update.
        moveTo(3, 3);
        formQN(vc, w);
        EXPECT_DOUBLE_EQ(w->quasiNewton->y[0], 2.0);
        EXPECT_DOUBLE_EQ(w->quasiNewton->y[1], 0.5);
    }
}

// The objective enters y with its weight under the penalty scheme, and not
// at all while it is switched off for relaxation; s = (1, 0) gives
// y = (2 w, 0.5).
TEST_F(QnUpdate, TheObjectiveEntersYWithItsWeight)
{
    const struct {
        int32_t penActive, relax;
        double weight, y0;
    } cases[] = {{0, 0, 5.0, 2.0}, {1, 0, 3.0, 6.0}, {1, 1, 3.0, 0.0}};
    for (const auto &c : cases) {
        w->penActive = c.penActive;
        vc->bar_relax_active = c.relax;
        w->objWeight = c.weight;
        vc->num_iters = 3;
        moveTo(1, 1);
        newRun(BAR_PHASE_NEW_START);
        moveTo(2, 1);
        formQN(vc, w);
        EXPECT_DOUBLE_EQ(w->quasiNewton->y[0], c.y0);
        EXPECT_DOUBLE_EQ(w->quasiNewton->y[1], 0.5);
    }
    w->penActive = 0;
    vc->bar_relax_active = 0;
}

}  // namespace

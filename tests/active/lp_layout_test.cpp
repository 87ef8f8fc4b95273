// Layout of the step LP: column and row bounds, the matrix with its elastic
// columns in the two penalty layouts, the switch to unpenalised linear rows,
// and the small set-up routines.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "active/active_work.h"
#include "active/lp_fixture.h"
#include "active/lp_step.h"
#include "linalg/clp_layer.h"

namespace {

using namespace lptest;
using IVec = std::vector<int32_t>;
using LVec = std::vector<int64_t>;

class LpLayoutTest : public LpFixture {
protected:
    // Four variables of the four bound kinds at x = (1, 1, 1, 1): x0 >= 0,
    // x1 <= 3, -2 <= x2 <= 1.5, x3 = 1 fixed... and one row.
    void loadKinds()
    {
        LpProblem p;
        p.A = {{1.0, 1.0, 1.0, 1.0}};
        p.c = {0.5};
        p.g = {1, 1, 1, 1};
        p.x = {1, 1, 1, 1};
        p.lo = {0.0, -kInf, -2.0, 1.0};
        p.up = {kInf, 3.0, 1.5, 1.0};
        load(p);
    }
    Vec colLo() const { return Vec(w->lpColLo, w->lpColLo + asWork(vc).shape.lpStepCols); }
    Vec colUp() const { return Vec(w->lpColUp, w->lpColUp + asWork(vc).shape.lpStepCols); }
    void bounds(double radius, int32_t lpsolver, int sqp)
    {
        LPsetColBounds(vc, 4, vc->act_state_vec, radius, vc->pre_var_lobnds, vc->pre_var_upbnds, w->lpColLo, w->lpColUp,
                       lpsolver, asWork(vc).shape.lpPenaltyMode, sqp);
    }
};

TEST_F(LpLayoutTest, ColumnBounds)
{
    loadKinds();
    LPinitialize(vc, 1);  // one elastic column
    ASSERT_EQ(asWork(vc).shape.lpStepCols, 5);
    const double I = DBL_MAX;
    // Trust region: the box of the radius cut by the bounds; the fixed
    // variable's column is [0, 0]; the elastic column [0, INF].
    bounds(2.0, VR_ACT_LPSOLVER_INTERNAL, 0);
    EXPECT_EQ(colLo(), (Vec{-1, -2, -2, 0, 0}));
    EXPECT_EQ(colUp(), (Vec{2, 2, 0.5, 0, I}));
    // A huge radius: Clp's bounds stop at 9.99e14.
    bounds(1e300, VR_ACT_LPSOLVER_INTERNAL, 0);
    EXPECT_EQ(colLo(), (Vec{-1, -9.99e14, -3, 0, 0}));
    EXPECT_EQ(colUp(), (Vec{9.99e14, 2, 0.5, 0, I}));
    // SQP pass: only the variable bounds; other back ends take 1e20 as
    // infinity.
    bounds(2.0, VR_ACT_LPSOLVER_CPLEX, 1);
    EXPECT_EQ(colLo(), (Vec{-1, -1e20, -3, 0, 0}));
    EXPECT_EQ(colUp(), (Vec{1e20, 2, 0.5, 0, 1e20}));
    // An LP problem: the columns are the variables.
    vc->is_lp = 1;
    bounds(2.0, VR_ACT_LPSOLVER_INTERNAL, 0);
    EXPECT_EQ(colLo(), (Vec{0, -I, -2, 1, 0}));
    EXPECT_EQ(colUp(), (Vec{I, 3, 1.5, 1, I}));
    // Mixed-integer SQP: radius iter.misqpRadius for the integer x0, iter.delta for
    // the others, cut by the bounds.
    vc->is_lp = 0;
    put(vc, &vc->pre_var_work_b, IVec{1, 0, 0, 0});
    asWork(vc).shape.misqp = 1;
    asWork(vc).iter.misqpRadius = 1;
    asWork(vc).iter.delta = 0.5;
    bounds(2.0, VR_ACT_LPSOLVER_INTERNAL, 1);
    EXPECT_EQ(colLo(), (Vec{-1, -0.5, -0.5, 0, 0}));
    EXPECT_EQ(colUp(), (Vec{1, 0.5, 0.5, 0, I}));
    asWork(vc).shape.misqp = 0;
    vrn_free_int(&vc->pre_var_work_b);
    // Bounds that exclude x (x2 = 1 above its upper bound 0.5): the column
    // collapses onto its lower bound.
    vc->is_lp = 0;
    vc->pre_var_upbnds[2] = 0.5;
    bounds(0.25, VR_ACT_LPSOLVER_INTERNAL, 0);
    EXPECT_EQ(colLo()[2], -0.25);
    EXPECT_EQ(colUp()[2], -0.25);
}

TEST_F(LpLayoutTest, RowBounds)
{
    LpProblem p;
    p.nEq = 1;
    p.A = {{1.0, 0.0}, {2.0, 1.0}, {0.0, 1.0}};
    p.c = {0.5, -2.0, 1e16};
    p.g = {1, 1};
    p.x = {1, 3};
    p.lo = {-kInf, -kInf};
    p.up = {kInf, kInf};
    load(p);
    LPinitialize(vc, 0);
    // -c, floored at -9.99e14 for Clp; equal bounds on the equality row.
    EXPECT_EQ(Vec(w->lpRowLo, w->lpRowLo + 3), (Vec{-0.5, 2.0, -9.99e14}));
    EXPECT_EQ(Vec(w->lpRowUp, w->lpRowUp + 3), (Vec{-0.5, DBL_MAX, DBL_MAX}));
    // An LP problem: -c + A x.
    vc->is_lp = 1;
    vc->act_b4[2] = 1.0;
    LPsetRowBounds(vc, vc->act_b4, w->lpRowLo, w->lpRowUp);
    EXPECT_EQ(Vec(w->lpRowLo, w->lpRowLo + 3), (Vec{0.5, 7.0, 2.0}));
    EXPECT_EQ(w->lpRowUp[0], 0.5);
}

// Rows: 0 equality (nonlinear), 1 equality (linear), 2 inequality (linear),
// 3 inequality (nonlinear); variables x0, x1.
class LpMatrixTest : public LpFixture {
protected:
    void SetUp() override
    {
        LpProblem p;
        p.nEq = 2;
        p.A = {{1, 2}, {3, 0}, {0, 4}, {5, 6}};
        p.c = {0, 0, 0, 0};
        p.g = {1, 1};
        p.x = {0, 0};
        p.lo = {-kInf, -kInf};
        p.up = {kInf, kInf};
        p.linear = {0, 1, 1, 0};
        load(p);
    }
    LVec starts() const { return LVec(w->lpColStart, w->lpColStart + asWork(vc).shape.lpStepCols + 1); }
    IVec rows() const { return IVec(w->lpRowIndex, w->lpRowIndex + asWork(vc).shape.lpEntries); }
    IVec colIdx() const { return IVec(w->lpRowIndex2, w->lpRowIndex2 + asWork(vc).shape.lpEntries); }
    Vec values() const { return Vec(w->lpValues, w->lpValues + asWork(vc).shape.lpEntries); }
};

TEST_F(LpMatrixTest, EveryRowPenalised)
{
    LPinitialize(vc, 1);
    // Columns: x0, x1, p0, p1, n0, n1, t2, t3.
    ASSERT_EQ(asWork(vc).shape.lpStepCols, 8);
    ASSERT_EQ(asWork(vc).shape.lpEntries, 6 + 6);
    EXPECT_EQ(starts(), (LVec{0, 3, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(rows(), (IVec{0, 1, 3, 0, 2, 3, 0, 1, 0, 1, 2, 3}));
    EXPECT_EQ(colIdx(), (IVec{0, 0, 0, 1, 1, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(values(), (Vec{1, 3, 5, 2, 4, 6, -1, -1, 1, 1, 1, 1}));
    EXPECT_EQ(IVec(w->lpColCount, w->lpColCount + 8), (IVec{3, 3, 1, 1, 1, 1, 1, 1}));
}

// Linear rows unpenalised: elastic columns only for rows 0 and 3, numbered
// consecutively. A linear range constraint, counted among the elastic
// columns, leaves its column empty.
TEST_F(LpMatrixTest, LinearRowsUnpenalised)
{
    LPinitialize(vc, 2);
    ASSERT_EQ(asWork(vc).shape.lpStepCols, 2 + 2 + 1);
    EXPECT_EQ(starts(), (LVec{0, 3, 6, 7, 8, 9}));
    EXPECT_EQ(rows(), (IVec{0, 1, 3, 0, 2, 3, 0, 0, 3}));
    EXPECT_EQ(values(), (Vec{1, 3, 5, 2, 4, 6, -1, 1, 1}));

    vc->pre_num_range_cons = 1;
    LPinitialize(vc, 2);
    ASSERT_EQ(asWork(vc).shape.lpStepCols, 6);
    EXPECT_EQ(asWork(vc).shape.lpEntries, 9);
    EXPECT_EQ(starts(), (LVec{0, 3, 6, 7, 8, 9, 9}));
    EXPECT_EQ(w->lpColLo[5], 0.0);
    EXPECT_EQ(w->lpCost[5], vc->merit_penalty);
    vc->pre_num_range_cons = 0;
}

// The switch keeps the elastic layout of mode 2 and makes the Clp model
// afresh; the next solve loads the LP in full.
TEST_F(LpMatrixTest, NoLinearPenaltySwitch)
{
    LPinitialize(vc, 1);
    asWork(vc).iter.lpReload = 0;
    vrnclp::Clp_Simplex *before = vc->clp_model;
    ASSERT_EQ(LPnoLinPenaltyInit(vc), 0);
    EXPECT_EQ(asWork(vc).shape.lpPenaltyMode, 2);
    EXPECT_EQ(asWork(vc).shape.lpStepCols, 5);
    EXPECT_EQ(asWork(vc).shape.lpEntries, 9);
    EXPECT_EQ(asWork(vc).iter.lpReload, 1);
    EXPECT_NE(vc->clp_model, nullptr);
    EXPECT_EQ(vrnclp::Clp_getNumCols(vc->clp_model), 0);
    (void)before;
    EXPECT_EQ(starts(), (LVec{0, 3, 6, 7, 8, 9}));
}

TEST_F(LpMatrixTest, SmallSetUpRoutines)
{
    // LPparms: the search limits of the set-up.
    EXPECT_EQ(asWork(vc).lp.radiusMaxSolves, 5);
    EXPECT_EQ(asWork(vc).lp.radiusFloor, 1e-6);
    EXPECT_EQ(asWork(vc).lp.radiusDir, -1);
    // LPskipCheck: the LP is skipped only in a crossover of one iteration.
    struct Case {
        int crossover, maxcrossit, skip;
    };
    for (const Case &k : {Case{0, 1, 0}, Case{1, 2, 0}, Case{1, 0, 1}, Case{1, 1, 1}}) {
        vc->eval_fail_state = k.crossover;
        vc->opt.bar_maxcrossit = k.maxcrossit;
        vc->act_state_vec[0] = 4.0 + k.maxcrossit;
        LPskipCheck(vc);
        EXPECT_EQ(asWork(vc).iter.skipLp, k.skip);
        EXPECT_EQ(w->xPrev[0], 4.0 + k.maxcrossit);
    }
    // With the LP skipped the set-up keeps the layout but writes nothing.
    w->lpColLo[0] = 123.0;
    LPinitialize(vc, 1);
    EXPECT_EQ(asWork(vc).shape.lpStepCols, 8);
    EXPECT_EQ(w->lpColLo[0], 123.0);
}

}  // namespace

// Shapes and work arrays of the active-set set-up on a small solver problem
// written straight into an instance: every row kind, a complementarity pair,
// sizes worked by hand, the multiplier LP's columns, and an allocation
// failure at every allocation of the set-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "active/active_work.h"
#include "active/as_problem.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "linalg/clp_layer.h"

namespace {

using namespace astest;

class ActiveWorkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->algorithm_used = VR_ALG_ACT_SQP;
        vc->hessopt_used = VR_HESSOPT_EXACT;
        vc->linsolver_used = VR_LINSOLVER_MA27;
        vc->opt.act_qppenalty = VR_ACT_QPPENALTY_ALL;
        vc->opt.act_lppenalty = VR_ACT_LPPENALTY_ALL;
        load();
    }
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        vrnDestroyAlgorithmWork(vc, &vc->active_work);
        freeStructure(vc);
        VRN_free(&vc);
    }
    // The problem of as_problem.h: n = 4, 4 constraints (upper only with 2
    // entries, range 2, lower only 1, equality 2), one pair (x0, x3).
    void load() { loadStructure(vc); }

    VR_context *vc = nullptr;
    vrtest::Captured out;
};

TEST_F(ActiveWorkTest, ShapesOfRowsLpAndLinearSystemsByHand)
{
    slqpSetShapes(vc);
    // Rows: 4 constraints + 1 extra for the range + 1 pair; 5 inequality rows.
    EXPECT_EQ(vc->act_num_rows, 6);
    EXPECT_EQ(asWork(vc).shape.ineqRows, 5);
    // Entries: 7 + 2 for the range's second row + 2 for the pair.
    EXPECT_EQ(asWork(vc).shape.jacRangeEntries, 2);
    EXPECT_EQ(asWork(vc).shape.jacEntries, 11);
    EXPECT_EQ(asWork(vc).shape.jacEntriesUsed, 11);
    // All rows penalised: 2 columns for the equality, 1 per inequality row.
    EXPECT_EQ(asWork(vc).shape.lpPenaltyMode, 1);
    EXPECT_EQ(asWork(vc).shape.lpEqElastic, 1);
    EXPECT_EQ(asWork(vc).shape.lpIneqElastic, 5);
    EXPECT_EQ(asWork(vc).shape.lpStepCols, 4 + 2 + 5);
    EXPECT_EQ(asWork(vc).shape.lpStepRows, 6);
    EXPECT_EQ(asWork(vc).shape.lpEntries, 11 + 7);
    EXPECT_EQ(asWork(vc).shape.qpPenalised, 1);
    // Linear systems: V = 11 + 12, x1 and x3 lack a diagonal Hessian entry.
    EXPECT_EQ(asWork(vc).shape.hessDiagMissing, 2);
    EXPECT_EQ(asWork(vc).shape.augEntriesMax, 23);
    EXPECT_EQ(asWork(vc).shape.kktEntriesMax, 11 + 2 + 3 + 8);
    EXPECT_EQ(asWork(vc).shape.augDimMax, 14);
    EXPECT_EQ(asWork(vc).shape.dualDim, 14);
    EXPECT_EQ(asWork(vc).shape.augFactorLen, 100000);
    EXPECT_EQ(asWork(vc).shape.augFactorLenGrown, 150000);
    EXPECT_EQ(asWork(vc).shape.qrRows, 6);
    EXPECT_EQ(asWork(vc).shape.qrWorkLen, 66 * 6 + 64);
    EXPECT_EQ(asWork(vc).shape.linsolver, VR_LINSOLVER_MA27);
}

TEST_F(ActiveWorkTest, PenaltyCases)
{
    struct Case {
        const char *what;
        int isLp, crossover, alg, qpPen, lpPen, linsolver;
        int mode, eqElastic, ineqElastic, qpPenalised, cols, actLinsolver, linsolverAfter;
    };
    const Case cases[] = {
        {"LP", 1, 0, VR_ALG_ACT_SQP, VR_ACT_QPPENALTY_ALL, VR_ACT_LPPENALTY_ALL, VR_LINSOLVER_MA57, 0, 0, 0, 1, 4,
         VR_LINSOLVER_MA57, VR_LINSOLVER_MA57},
        {"SQP without QP penalty", 0, 0, VR_ALG_ACT_SQP, VR_ACT_QPPENALTY_NONE, VR_ACT_LPPENALTY_ALL, VR_LINSOLVER_MA97,
         0, 0, 0, 0, 4, VR_LINSOLVER_MA27, VR_LINSOLVER_HYBRID},
        {"nonlinear rows only", 0, 0, VR_ALG_ACT_CG, VR_ACT_QPPENALTY_NONE, VR_ACT_LPPENALTY_NONLINEAR,
         VR_LINSOLVER_HYBRID, 2, 0, 1 + 1 + 1, 1, 4 + 3, VR_LINSOLVER_MA27, VR_LINSOLVER_HYBRID},
        {"crossover penalises all", 0, 1, VR_ALG_ACT_SQP, VR_ACT_QPPENALTY_NONE, VR_ACT_LPPENALTY_NONLINEAR,
         VR_LINSOLVER_MA86, 1, 1, 5, 1, 4 + 7, VR_LINSOLVER_MA27, VR_LINSOLVER_HYBRID},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vc->is_lp = c.isLp;
        vc->eval_fail_state = c.crossover;
        vc->algorithm_used = c.alg;
        vc->opt.act_qppenalty = c.qpPen;
        vc->opt.act_lppenalty = c.lpPen;
        vc->linsolver_used = c.linsolver;
        slqpSetShapes(vc);
        EXPECT_EQ(asWork(vc).shape.lpPenaltyMode, c.mode);
        EXPECT_EQ(asWork(vc).shape.lpEqElastic, c.eqElastic);
        EXPECT_EQ(asWork(vc).shape.lpIneqElastic, c.ineqElastic);
        EXPECT_EQ(asWork(vc).shape.qpPenalised, c.qpPenalised);
        EXPECT_EQ(asWork(vc).shape.lpStepCols, c.cols);
        EXPECT_EQ(asWork(vc).shape.lpEntries, 11 + (c.cols - 4));
        EXPECT_EQ(asWork(vc).shape.linsolver, c.actLinsolver);
        EXPECT_EQ(vc->linsolver_used, c.linsolverAfter);
    }
}

// The multiplier LP has m + 3n columns; with 2n > n_eq that is more than the
// step LP's n + n_eq + m, and it writes its costs, bounds, solution and
// basis into the same arrays.
TEST_F(ActiveWorkTest, LpColumnArraysHoldTheMultiplierLp)
{
    slqpSetShapes(vc);
    vrnMallocForActive(vc, vc->pre_num_vars, vc->pre_num_cons);
    ActiveWork *w = activeWork(vc);
    ASSERT_NE(w, nullptr);
    const int64_t n = 4, m = 6, cols = m + 3 * n;
    ASSERT_GT(cols, n + vc->pre_num_eq_cons + m);
    EXPECT_GE(w->lpCols, cols);
    // Written whole (AddressSanitizer catches an overflow).
    for (int64_t j = 0; j < cols; ++j) {
        w->lpCost[j] = w->lpColLo[j] = w->lpColUp[j] = 1.0;
        w->lpSolution[j] = w->lpColDuals[j] = 1.0;
        w->lpBasis[j] = 3;
        w->lpColStart2[j] = 0;
    }
    // The multiplier LP's column starts and their scratch carry a few more.
    for (int64_t j = 0; j < cols + 4; ++j) w->lpColStart[j] = j;
    for (int64_t j = 0; j < cols + 3; ++j) w->lpColFill[j] = 0;
    // Arrays cleared at set-up.
    for (int64_t r = 0; r < m; ++r) {
        EXPECT_EQ(vc->act_row_ws[r], 0);
        EXPECT_EQ(w->violSet[r], 0);
    }
    EXPECT_NE(w->augRows, nullptr);
    EXPECT_NE(w->kktRows, nullptr);
    EXPECT_EQ(w->qnGrad, nullptr);
}

TEST_F(ActiveWorkTest, ArraysGrowAndNeverShrink)
{
    slqpSetShapes(vc);
    vrnMallocForActive(vc, 4, 4);
    ActiveWork *w = activeWork(vc);
    w->violSet[0] = 1;
    vc->pre_num_vars = 40;  // a larger problem: the arrays grow, cleared ones cleared again
    vc->pre_hess_nnz = 0;
    slqpSetShapes(vc);
    vrnMallocForActive(vc, 40, 4);
    EXPECT_EQ(activeWork(vc), w);
    EXPECT_EQ(w->n, 40);
    EXPECT_EQ(w->violSet[0], 0);
    for (int j = 0; j < 40; ++j) w->grad[j] = vc->act_var_ws[j] = 1;
    vc->pre_num_vars = 4;
    slqpSetShapes(vc);
    vrnMallocForActive(vc, 4, 4);
    EXPECT_EQ(w->n, 40);
}

TEST_F(ActiveWorkTest, LpModelsMadeAndRenewed)
{
    ASSERT_EQ(slqpCreateLpModels(vc), 0);
    ASSERT_NE(vc->clp_model, nullptr);
    ASSERT_NE(vc->clp_model2, nullptr);
    vrnclp::Clp_Simplex *first = vc->clp_model;
    ASSERT_EQ(slqpCreateLpModels(vc), 0);
    EXPECT_EQ(vc->clp_model, first);  // kept
    EXPECT_NE(vc->clp_model2, nullptr);
    vrnDestroyAlgorithmWork(vc, &vc->active_work);
    EXPECT_EQ(vc->clp_model, nullptr);
    EXPECT_EQ(vc->clp_model2, nullptr);
}

// The words of a solve go on as the instance's per-solve block does: the
// release between solves frees the arrays and models but keeps them (and
// the set-up is no longer there to reuse); the start of a solve that is not
// a warm start clears them, all but the last rebuild's counts.
TEST_F(ActiveWorkTest, WordsOutliveTheArraysBetweenSolves)
{
    slqpSetShapes(vc);
    ASSERT_EQ(slqpCreateLpModels(vc), 0);
    vrnMallocForActive(vc, 4, 4);
    ActiveWork *w = activeWork(vc);
    ASSERT_EQ(w->held, 1);
    w->loop.crossoverIters = 3;
    w->loop.objHist[99] = 2.5;
    w->rebuild.degenLeft = 2;
    w->userObj = 7.0;
    activeWorkReleaseStorage(vc);
    EXPECT_EQ(activeWork(vc), w);  // the record itself stays
    EXPECT_EQ(w->held, 0);
    EXPECT_EQ(w->n, 0);
    EXPECT_EQ(w->grad, nullptr);
    EXPECT_EQ(vc->clp_model, nullptr);
    EXPECT_EQ(w->userObj, 0.0);          // not a word of the solve: as in a new record
    EXPECT_EQ(w->shape.jacEntries, 11);  // as slqpSetShapes worked it out
    EXPECT_EQ(w->loop.crossoverIters, 3);
    EXPECT_EQ(w->loop.objHist[99], 2.5);
    EXPECT_EQ(w->rebuild.degenLeft, 2);
    activeWorkClearRun(vc);
    EXPECT_EQ(w->shape.jacEntries, 0);
    EXPECT_EQ(w->loop.crossoverIters, 0);
    EXPECT_EQ(w->loop.objHist[99], 0.0);
    EXPECT_EQ(w->rebuild.degenLeft, 2);
}

// Every allocation of the set-up fails in turn: -503 each time, nothing is
// leaked (LeakSanitizer at exit), and the same instance then sets up in full
// and its arrays take writes of their full lengths.
TEST_F(ActiveWorkTest, AllocationFailureSweep)
{
    vc->hessopt_used = VR_HESSOPT_BFGS;
    slqpSetShapes(vc);
    // Allocations of a set-up from nothing, and of one that grows the arrays
    // of a smaller earlier set-up.
    int64_t before = vrnTestAllocCount();
    vrnMallocForActive(vc, 4, 4);
    const int64_t fresh = vrnTestAllocCount() - before;
    vc->pre_num_vars = 9;
    slqpSetShapes(vc);
    before = vrnTestAllocCount();
    vrnMallocForActive(vc, 9, 4);
    const int64_t growing = vrnTestAllocCount() - before;
    ASSERT_GT(fresh, 60);
    ASSERT_GT(growing, 60);
    for (int kept = 0; kept <= 1; ++kept) {
        for (int64_t k = 1; k <= (kept ? growing : fresh); ++k) {
            SCOPED_TRACE(std::to_string(kept) + " " + std::to_string(k));
            vrnDestroyAlgorithmWork(vc, &vc->active_work);
            vc->pre_num_vars = 4;
            slqpSetShapes(vc);
            if (kept) {
                vrnMallocForActive(vc, 4, 4);
                vc->pre_num_vars = 9;
                slqpSetShapes(vc);
            }
            vc->s.return_code = 0;
            vrnTestFailAllocAfter(k);
            int code = 0;
            try {
                vrnMallocForActive(vc, vc->pre_num_vars, 4);
            } catch (const VrnUnwind &u) {
                code = u.code;
            }
            vrnTestFailAllocAfter(0);
            EXPECT_EQ(code, VR_RC_OUT_OF_MEMORY);
            EXPECT_EQ(vc->s.return_code, VR_RC_OUT_OF_MEMORY);
            // The same instance goes on: the set-up again succeeds in full and
            // its arrays take writes of their full lengths.
            vrnMallocForActive(vc, vc->pre_num_vars, 4);
            ActiveWork *w = activeWork(vc);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->n, vc->pre_num_vars);
            for (int64_t j = 0; j < w->lpCols; ++j) w->lpCost[j] = w->lpColDuals[j] = 0.0;
            for (int64_t j = 0; j < vc->pre_jac_nnz; ++j) w->qnJac[j] = 0.0;
            for (int64_t j = 0; j < w->n; ++j) w->scaledStep[j] = vc->act_state_vec[j] = 0.0;
            for (int64_t j = 0; j < w->m; ++j) vc->act_b4[j] = 0.0;
        }
    }
}

}  // namespace

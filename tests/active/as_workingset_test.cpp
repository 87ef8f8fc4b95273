// The working set on the problem of as_problem.h (4 variables; AS rows:
// 0 equality, 1 upper-only, 2/3 range, 4 lower-only, 5 pair): from the
// current point with its LP basis, from an LP solution, its matrix, and the
// violated sets.
#include <gtest/gtest.h>

#include <vector>

#include "active/active_work.h"
#include "active/as_problem.h"
#include "active/as_rows.h"
#include "active/as_workingset.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"

namespace {

using namespace astest;

class AsWorkingSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->algorithm_used = VR_ALG_ACT_CG;
        vc->hessopt_used = VR_HESSOPT_EXACT;
        vc->linsolver_used = VR_LINSOLVER_MA27;
        vc->opt.act_lppenalty = VR_ACT_LPPENALTY_ALL;
        loadStructure(vc);
        slqpSetShapes(vc);
        vrnMallocForActive(vc, 4, 4);
        w = activeWork(vc);
    }
    void TearDown() override
    {
        vrnDestroyAlgorithmWork(vc, &vc->active_work);
        freeStructure(vc);
        VRN_free(&vc);
    }
    // Row maps and A at x into the work record.
    void formA(const Vec &x)
    {
        std::vector<int64_t> count(4), fill(4);
        std::vector<int32_t> rowCount(6);
        slqpPermuteC(vc, 4, 1, kKind.data(), w->conRow, w->rowCon);
        slqpGetAptrs(vc, 4, 7, kJacVar.data(), kJacCon.data(), kKind.data(), w->conRow, count.data(), w->colStartA,
                     rowCount.data());
        const Vec g = grad(x), J = jac(x);
        Vec gOut(4);
        double gnorm = 0;
        ASSERT_EQ(
            slqpFormGA(vc, 4, 7, J.data(), kJacVar.data(), kJacCon.data(), w->aValues, w->aRows, w->aCols, gOut.data(),
                       kKind.data(), w->colStartA, fill.data(), w->conRow, &gnorm, 0, g.data(), x.data()),
            0);
    }
    std::vector<int32_t> rowFlags() const { return std::vector<int32_t>(vc->act_row_ws, vc->act_row_ws + 6); }
    std::vector<int32_t> varFlags() const { return std::vector<int32_t>(vc->act_var_ws, vc->act_var_ws + 4); }

    VR_context *vc = nullptr;
    vrtest::Captured out;
    ActiveWork *w = nullptr;
    const Vec lo = {0, -1e20, -1, -1e20}, up = {1e20, 3, 2, 1e20};
};

// Everything is active at this point: the equality row first, then the
// inequality rows in order (one side of the range only), then bounds, until
// W reaches n = 4.
TEST_F(AsWorkingSetTest, FromTheCurrentPointStopsAtN)
{
    const Vec c = {0.0, 0.0, 0.0, 5.0, 1e-5, -1.0};
    const Vec x = {0.0, 3.0, -1.0, 0.0};
    std::vector<int32_t> basis(w->lpCols + 6, -9);
    const int32_t cols = asWork(vc).shape.lpStepCols;
    const int nonbasic = warmStartLP(vc, c.data(), x.data(), lo.data(), up.data(), cols, basis.data());
    EXPECT_EQ(rowFlags(), (std::vector<int32_t>{1, 2, 3, 0, 4, 0}));
    EXPECT_EQ(varFlags(), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(vc->act_lp_stats[0], 4);
    EXPECT_EQ(vc->act_lp_stats[1], 1);
    EXPECT_EQ(vc->print_i3, 3);
    EXPECT_EQ(vc->act_i10, 0);
    // Codes: all columns basic, every elastic column at 0, the equality row
    // and the working-set inequality rows at 0, the others basic.
    for (int j = 0; j < 4; ++j) EXPECT_EQ(basis[j], 3);
    for (int j = 4; j < cols; ++j) EXPECT_EQ(basis[j], 0);
    EXPECT_EQ((std::vector<int32_t>(basis.begin() + cols, basis.begin() + cols + 6)),
              (std::vector<int32_t>{0, 0, 0, 3, 0, 3}));
    EXPECT_EQ(nonbasic, (cols - 4) + 4);
}

TEST_F(AsWorkingSetTest, FromTheCurrentPointWithRoomForBounds)
{
    // Only the equality row and the range's upper side (the smaller value).
    const Vec c = {0.0, 2.0, 4.0, 1e-5, 3.0, -1.0};
    const Vec x = {0.0, 3.0, 1.9999, 7.0};
    std::vector<int32_t> basis(w->lpCols + 6);
    warmStartLP(vc, c.data(), x.data(), lo.data(), up.data(), asWork(vc).shape.lpStepCols, basis.data());
    EXPECT_EQ(rowFlags(), (std::vector<int32_t>{1, 0, 0, 2, 0, 0}));
    // x0 at its lower bound, x1 at its upper; x2 nearer its upper bound.
    EXPECT_EQ(varFlags(), (std::vector<int32_t>{-1, 1, 0, 0}));
    EXPECT_EQ(vc->act_lp_stats[0], 4);
    EXPECT_EQ(basis[0], 0);
    EXPECT_EQ(basis[1], 1);
    // The matrix: rows of A in the set at their positions, then the bounds.
    formA({0.0, 3.0, 1.9999, 7.0});
    updateAwork(vc, asWork(vc).shape.jacEntriesUsed, w->aValues, w->aRows, w->aCols, w->wsRows, w->wsCols, w->wsValues,
                &asWork(vc).ws.entries);
    // Equality row c3 (x1, x2) and the range's upper row (x2, x3): 4 entries,
    // then two bounds.
    ASSERT_EQ(asWork(vc).ws.entries, 6);
    double dense[4][4] = {};
    for (int64_t k = 0; k < asWork(vc).ws.entries; ++k) dense[w->wsRows[k] - 1][w->wsCols[k] - 1] += w->wsValues[k];
    const double J[4][4] = {{0, 1, 2 * 1.9999, 0}, {0, 0, -7.0, -1.9999}, {1, 0, 0, 0}, {0, -1, 0, 0}};
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(dense[r][j], J[r][j]) << r << "," << j;
}

// From an LP solution: rows by their basis codes and elastic columns; a bound
// the LP column reached only at the trust-region box stays out.
TEST_F(AsWorkingSetTest, FromAnLpSolution)
{
    const Vec x = {0.5, 2.0, 0.0, 1.0};
    formA(x);
    const int32_t cols = asWork(vc).shape.lpStepCols;
    std::vector<int32_t> elastic(6), basis(cols + 6, 3);
    lpElasticColumns(vc, elastic.data());
    EXPECT_EQ(elastic, (std::vector<int32_t>{4, 6, 7, 8, 9, 10}));
    ASSERT_EQ(cols, 11);
    for (int j = 4; j < cols; ++j) basis[j] = 0;
    basis[cols + 0] = 1;  // equality row nonbasic: enters
    basis[cols + 1] = 0;  // upper-only row at its bound: enters
    basis[cols + 4] = 3;  // the lower-only row is basic: stays out
    basis[8] = 3;         // the range's upper row: its elastic column is basic, stays out
    basis[cols + 3] = 0;
    // Column codes: x0 at lower reaching its bound, x1 at upper only at the
    // trust-region box (u - x = 1 > deltaLP), x2 at lower exactly at its bound.
    basis[0] = 0;
    basis[1] = 1;
    basis[2] = 0;
    const double deltaLP = 0.6;
    const Vec d = {-0.5, 0.6, -1.0, 0.2};
    const Vec c(6, 0.0), lin = {0, 0, 1, 1e-7, 0, 1};
    int32_t changes = 0;
    workingset(vc, cols, basis.data(), elastic.data(), d.data(), deltaLP, x.data(), lo.data(), up.data(), c.data(),
               lin.data(), false, &changes);
    EXPECT_EQ(rowFlags(), (std::vector<int32_t>{1, 2, 0, 0, 0, 0}));
    // x0 and x2 reach their lower bounds; x1 stays out.
    EXPECT_EQ(varFlags(), (std::vector<int32_t>{-1, 0, -1, 0}));
    EXPECT_EQ(vc->act_lp_stats[0], 4);
    EXPECT_EQ(vc->act_i10, 2);
    EXPECT_EQ(changes, 2);
    // Left out with degenerate linearised values: the range's upper row and
    // the lower-only row.
    EXPECT_EQ(asWork(vc).rebuild.degenIneqLeft, 2);
    EXPECT_EQ(asWork(vc).rebuild.degenLeft, 2);
    EXPECT_EQ(activeWork(vc)->wsPos[0], -1);
    EXPECT_EQ(activeWork(vc)->wsPos[2], 0);
    EXPECT_EQ(asWork(vc).ws.entries, 2 + 2 + 2);
    // x1's column is nonbasic at the trust-region box but its bound stays
    // out: one such bound, newly marked. The same LP solution again keeps
    // the mark; x1 basic clears it.
    EXPECT_EQ(asWork(vc).dbg.trMarked, 1);
    EXPECT_EQ(asWork(vc).dbg.trMarkChanges, 1);
    workingset(vc, cols, basis.data(), elastic.data(), d.data(), deltaLP, x.data(), lo.data(), up.data(), c.data(),
               lin.data(), false, &changes);
    EXPECT_EQ(asWork(vc).dbg.trMarked, 1);
    EXPECT_EQ(asWork(vc).dbg.trMarkChanges, 0);
    basis[1] = 3;
    workingset(vc, cols, basis.data(), elastic.data(), d.data(), deltaLP, x.data(), lo.data(), up.data(), c.data(),
               lin.data(), false, &changes);
    EXPECT_EQ(asWork(vc).dbg.trMarked, 0);
    EXPECT_EQ(asWork(vc).dbg.trMarkChanges, 1);
}

TEST_F(AsWorkingSetTest, ViolatedSets)
{
    const std::vector<int32_t> ws = {0, 0, 1, 0, 0, 0};
    const Vec lin = {-1e-6, 0.5, -3.0, -1e-7, -2e-8, 1e-9};
    std::vector<int32_t> viol(6, 7);
    violatedSetCompute(1, 5, ws.data(), viol.data(), lin.data(), 1e-8);
    EXPECT_EQ(viol, (std::vector<int32_t>{-1, 0, 0, 1, 1, 0}));
    for (int r = 0; r < 6; ++r) vc->act_row_ws[r] = ws[r];
    EXPECT_EQ(violatedSetDiff(vc, viol.data(), lin.data()), 0);
    const Vec moved = {1e-6, -0.5, -3.0, 1.0, -2e-8, 1e-9};
    EXPECT_EQ(violatedSetDiff(vc, viol.data(), moved.data()), 3);
}

// Too few nonbasic codes after the crossover's working set: the variables
// outside it with the smallest ratio of LP bound to reduced cost become
// nonbasic at the LP bound beyond which their true bound lies.
TEST_F(AsWorkingSetTest, CrossoverBasisFillsSlotsByRatio)
{
    const Vec x = {0.0, 2.0, 0.5, -1.0};
    put(vc, &vc->pre_objgrad, grad(x));  // (2, 0, 0, -2)
    put(vc, &vc->pre_jac_values, jac(x));
    // lambda of c0 = 1: reduced costs r = g + J^T lambda = (3, 4, 0, -2).
    put(vc, &vc->pre_lambda, Vec{1, 0, 0, 0, 0, 0, 0, 0});
    put(vc, &vc->pre_var_lobnds, lo);
    put(vc, &vc->pre_var_upbnds, up);
    const int32_t cols = asWork(vc).shape.lpStepCols;
    const Vec colLo(cols, -0.5), colUp(cols, 0.5);
    struct Case {
        std::vector<int32_t> rowWs;
        double deltaLP;
        std::vector<int32_t> codes;
    };
    // Ratios: x1 0.5 / 4 = 0.125, x3 0.5 / 2 = 0.25; x2 has none.
    const Case cases[] = {
        {{1, 0, 0, 0, 0, 0}, 0.5, {0, 0, 3, 1}},   // two slots
        {{1, 2, 0, 0, 0, 0}, 0.5, {0, 0, 3, 3}},   // one slot: x1 first
        {{1, 0, 0, 0, 0, 0}, 1e30, {0, 3, 3, 3}},  // both bounds inside the radius: none
    };
    for (const Case &c : cases) {
        for (int r = 0; r < 6; ++r) vc->act_row_ws[r] = c.rowWs[r];
        for (int j = 0; j < 4; ++j) vc->act_var_ws[j] = j == 0 ? -1 : 0;
        std::vector<int32_t> basis(cols + 6, -9);
        warmStartBasisCrossover(vc, x.data(), colLo.data(), colUp.data(), c.deltaLP, cols, basis.data());
        EXPECT_EQ((std::vector<int32_t>(basis.begin(), basis.begin() + 4)), c.codes) << c.deltaLP;
        EXPECT_EQ(basis[cols + 1], c.rowWs[1] ? 0 : 3);
    }
    for (double **p :
         {&vc->pre_objgrad, &vc->pre_jac_values, &vc->pre_lambda, &vc->pre_var_lobnds, &vc->pre_var_upbnds})
        vrn_free_double(p);
}

}  // namespace

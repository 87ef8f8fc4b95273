// The procedural layer over Clp, checked against Clp's own solves of the same
// small LPs (a fresh ClpSimplex, solved cold) and against hand-worked optima.
#include <ClpSimplex.hpp>
#include <CoinError.hpp>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "linalg/clp_layer.h"
#include "linalg/clp_test_util.h"

using namespace vrnclp;
using namespace clptest;

namespace {

void expectSameAsOracle(Clp_Simplex *h, const Lp &lp)
{
    Oracle o(lp);
    ASSERT_EQ(o.m.status(), 0);
    ASSERT_EQ(Clp_status(h), 0);
    EXPECT_NEAR(Clp_objectiveValue(h), o.m.objectiveValue(), 1e-9);
    for (int j = 0; j < lp.cols; ++j) {
        EXPECT_NEAR(Clp_primalColumnSolution(h)[j], o.m.primalColumnSolution()[j], 1e-9) << "column " << j;
        EXPECT_NEAR(Clp_dualColumnSolution(h)[j], o.m.dualColumnSolution()[j], 1e-9) << "column " << j;
        EXPECT_EQ(Clp_getColumnStatus(h, j), static_cast<int>(o.m.getColumnStatus(j))) << "column " << j;
    }
    for (int i = 0; i < lp.rows; ++i) {
        EXPECT_NEAR(Clp_dualRowSolution(h)[i], o.m.dualRowSolution()[i], 1e-9) << "row " << i;
        EXPECT_EQ(Clp_getRowStatus(h, i), static_cast<int>(o.m.getRowStatus(i))) << "row " << i;
    }
}

}  // namespace

TEST(ClpLayer, SolvesTheSmallLpAsClpAndByHand)
{
    Handle a;
    ASSERT_NE(a.h, nullptr);
    EXPECT_EQ(a.h->handler, nullptr);
    EXPECT_EQ(a.h->startFinishOption, 0);
    const Lp lp = smallLp();
    ASSERT_EQ(load(a.h, lp), 0);
    EXPECT_EQ(Clp_getNumRows(a.h), 2);
    EXPECT_EQ(Clp_getNumElements(a.h), 5);
    ASSERT_EQ(Clp_dual(a.h, 0), 0);
    EXPECT_NEAR(Clp_objectiveValue(a.h), -5.0, 1e-12);
    const double *x = Clp_primalColumnSolution(a.h);
    EXPECT_NEAR(x[0], 3.0, 1e-12);
    EXPECT_NEAR(x[1], 1.0, 1e-12);
    EXPECT_NEAR(x[2], 0.0, 1e-12);
    EXPECT_NEAR(Clp_dualRowSolution(a.h)[0], -0.5, 1e-12);
    EXPECT_NEAR(Clp_dualRowSolution(a.h)[1], -0.5, 1e-12);
    EXPECT_NEAR(Clp_dualColumnSolution(a.h)[2], 1.5, 1e-12);
    EXPECT_EQ(Clp_getColumnStatus(a.h, 0), 1);  // basic
    EXPECT_EQ(Clp_getColumnStatus(a.h, 2), 3);  // at lower bound
    expectSameAsOracle(a.h, lp);

    // The same LP with 64-bit column starts, solved by the primal simplex.
    Handle b;
    std::vector<int64_t> start64(lp.start.begin(), lp.start.end());
    ASSERT_EQ(Clp_loadProblem(b.h, lp.cols, lp.rows, start64.data(), lp.index.data(), lp.value.data(), lp.collb.data(),
                              lp.colub.data(), lp.obj.data(), lp.rowlb.data(), lp.rowub.data()),
              0);
    ASSERT_EQ(Clp_initialPrimalSolve(b.h), 0);
    expectSameAsOracle(b.h, lp);

    // Maximising the negated cost gives the same point.
    Handle c;
    Lp neg = lp;
    for (double &v : neg.obj) v = -v;
    ASSERT_EQ(load(c.h, neg), 0);
    Clp_setObjSense(c.h, -1.0);
    ASSERT_EQ(Clp_initialDualSolve(c.h), 0);
    EXPECT_NEAR(Clp_objectiveValue(c.h), 5.0, 1e-12);
    EXPECT_NEAR(Clp_primalColumnSolution(c.h)[0], 3.0, 1e-12);
}

// Each update mode of the LP step hands Clp a different part of a changed
// LP; the warm-started solve must end where a cold solve of the changed LP
// ends, with the same basis.
TEST(ClpLayer, WarmStartsInEveryUpdateModeMatchColdSolves)
{
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        Handle a;
        Lp lp = smallLp();
        ASSERT_EQ(load(a.h, lp), 0);
        ASSERT_EQ(Clp_dual(a.h, 0), 0);
        const int iterationsCold = Clp_getIterationCount(a.h);
        std::vector<int> colStatus(lp.cols), rowStatus(lp.rows);
        for (int j = 0; j < lp.cols; ++j) colStatus[j] = Clp_getColumnStatus(a.h, j);
        for (int i = 0; i < lp.rows; ++i) rowStatus[i] = Clp_getRowStatus(a.h, i);
        switch (mode) {
        case 0:  // whole LP again, basis handed over by statuses
            ASSERT_EQ(load(a.h, lp), 0);
            for (int j = 0; j < lp.cols; ++j) Clp_setColumnStatus(a.h, j, colStatus[j]);
            for (int i = 0; i < lp.rows; ++i) Clp_setRowStatus(a.h, i, rowStatus[i]);
            break;
        case 1:  // cost and column bounds
            lp.obj = {-2, -1, 1};
            lp.colub = {2, 10, 10};
            lp.collb = {0, 0.5, 0};
            Clp_chgObjCoefficients(a.h, lp.obj.data());
            Clp_chgColumnLower(a.h, lp.collb.data());
            Clp_chgColumnUpper(a.h, lp.colub.data());
            break;
        case 2:  // cost only, basis stays optimal
            lp.obj = {-1, -2.5, 0.5};
            Clp_chgObjCoefficients(a.h, lp.obj.data());
            break;
        case 3: {  // a new row, cost, row and column bounds and a new matrix
            const double lo[] = {-DBL_MAX}, up[] = {1.5};
            const int rs[] = {0, 2}, rc[] = {0, 1};
            const double re[] = {1, -1};
            Clp_addRows(a.h, 1, lo, up, rs, rc, re);
            lp.rows = 3;
            lp.start = {0, 3, 6, 7};
            lp.index = {0, 1, 2, 0, 1, 2, 0};
            lp.value = {1, 2, 1, 1, 3, -1, 1};
            lp.obj = {-1.5, -2, 1};
            lp.rowlb = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
            lp.rowub = {5, 8, 1.5};
            lp.collb = {0, 0, 0};
            lp.colub = {10, 10, 10};
            Clp_chgObjCoefficients(a.h, lp.obj.data());
            Clp_chgRowLower(a.h, lp.rowlb.data());
            Clp_chgRowUpper(a.h, lp.rowub.data());
            Clp_chgColumnLower(a.h, lp.collb.data());
            Clp_chgColumnUpper(a.h, lp.colub.data());
            ASSERT_EQ(Clp_chgMatrix(a.h, lp.cols, lp.rows, lp.start.data(), lp.index.data(), lp.value.data()), 0);
            break;
        }
        }
        ASSERT_EQ(Clp_dual(a.h, 0), 0);
        expectSameAsOracle(a.h, lp);
        // The kept basis was optimal already: nothing left to pivot.
        if (mode == 0 || mode == 2) {
            EXPECT_EQ(Clp_getIterationCount(a.h), 0);
            EXPECT_GT(iterationsCold, 0);
        }
    }
}

TEST(ClpLayer, MatrixChangeKeepsBoundsCostsBasisAndSolution)
{
    Handle a;
    Lp lp = smallLp();
    ASSERT_EQ(load(a.h, lp), 0);
    ASSERT_EQ(Clp_dual(a.h, 0), 0);
    std::vector<double> x(Clp_primalColumnSolution(a.h), Clp_primalColumnSolution(a.h) + lp.cols);
    std::vector<int> status(lp.cols);
    for (int j = 0; j < lp.cols; ++j) status[j] = Clp_getColumnStatus(a.h, j);

    // Same pattern with one more entry: x1 in row 0 gets 2, x2 enters row 1.
    Lp changed = lp;
    changed.start = {0, 2, 4, 6};
    changed.index = {0, 1, 0, 1, 0, 1};
    changed.value = {1, 1, 2, 3, 1, 1};
    std::vector<int64_t> start64(changed.start.begin(), changed.start.end());
    ASSERT_EQ(
        Clp_chgMatrix(a.h, changed.cols, changed.rows, start64.data(), changed.index.data(), changed.value.data()), 0);
    const ClpSimplex &m = *a.h->model;
    EXPECT_EQ(m.numberRows(), 2);
    EXPECT_EQ(m.numberColumns(), 3);
    EXPECT_EQ(Clp_getNumElements(a.h), 6);
    for (int j = 0; j < lp.cols; ++j) {
        EXPECT_EQ(m.columnLower()[j], lp.collb[j]);
        EXPECT_EQ(m.columnUpper()[j], lp.colub[j]);
        EXPECT_EQ(m.objective()[j], lp.obj[j]);
        EXPECT_EQ(Clp_getColumnStatus(a.h, j), status[j]);
        EXPECT_EQ(Clp_primalColumnSolution(a.h)[j], x[j]);
    }
    for (int i = 0; i < lp.rows; ++i) {
        EXPECT_EQ(m.rowLower()[i], lp.rowlb[i]);
        EXPECT_EQ(m.rowUpper()[i], lp.rowub[i]);
    }
    ASSERT_EQ(Clp_dual(a.h, 0), 0);
    expectSameAsOracle(a.h, changed);
}

TEST(ClpLayer, FailuresBecomeCodes)
{
    EXPECT_EQ(clpGuarded([]() -> int { throw std::bad_alloc(); }), kOutOfMemory);
    EXPECT_EQ(clpGuarded([]() -> int { throw CoinError("m", "f", "c"); }), kException);
    EXPECT_EQ(clpGuarded([]() -> int { throw std::runtime_error("x"); }), kException);
    EXPECT_EQ(clpGuarded([]() -> int { throw 7; }), kException);

    Handle a;
    const Lp lp = smallLp();
    ASSERT_EQ(load(a.h, lp), 0);
    // A matrix of other dimensions is refused by an exception inside the layer.
    const int start[] = {0, 1, 2};
    const int index[] = {0, 1};
    const double value[] = {1, 1};
    EXPECT_EQ(Clp_chgMatrix(a.h, 2, 2, start, index, value), kException);
    // More elements than Clp's 32-bit index holds: out of memory. Only the
    // last start is read before the refusal.
    std::vector<int64_t> huge = {0, 2, 4, int64_t(INT_MAX) + 1};
    EXPECT_EQ(Clp_chgMatrix(a.h, 3, 2, huge.data(), lp.index.data(), lp.value.data()), kOutOfMemory);
    EXPECT_EQ(Clp_loadProblem(a.h, 3, 2, huge.data(), lp.index.data(), lp.value.data(), lp.collb.data(),
                              lp.colub.data(), lp.obj.data(), lp.rowlb.data(), lp.rowub.data()),
              kOutOfMemory);
    // The model is still usable.
    ASSERT_EQ(load(a.h, lp), 0);
    ASSERT_EQ(Clp_dual(a.h, 0), 0);
    EXPECT_NEAR(Clp_objectiveValue(a.h), -5.0, 1e-12);
}

// Tableau rows exist only after a solve that kept Clp's work areas; asked
// otherwise Clp would end the process, so the layer answers 0.
TEST(ClpLayer, TableauRowsOnlyAfterAStartFinishSolve)
{
    Handle a;
    const Lp lp = smallLp();
    ASSERT_EQ(load(a.h, lp), 0);
    std::vector<int> basics(lp.rows);
    std::vector<double> z(lp.cols), slack(lp.rows);
    EXPECT_EQ(Clp_getBasics(a.h, basics.data()), 0);
    ASSERT_EQ(Clp_dual(a.h, 0), 0);
    EXPECT_EQ(Clp_getBasics(a.h, basics.data()), 0);
    EXPECT_EQ(Clp_getBInvARow(a.h, 0, z.data(), slack.data()), 0);

    Clp_setStartFinishOption(a.h, 1);
    ASSERT_EQ(load(a.h, lp), 0);
    ASSERT_EQ(Clp_dual(a.h, 0), 0);
    ASSERT_EQ(Clp_getBasics(a.h, basics.data()), 1);
    // By hand: B = [[1, 1], [1, 3]] on {x0, x1}, B^-1 = [[3, -1], [-1, 1]] / 2,
    // so B^-1 A has x2's column (3/2, -1/2) and slack part B^-1.
    const double invB[2][2] = {{1.5, -0.5}, {-0.5, 0.5}};
    const double x2col[2] = {1.5, -0.5};
    for (int r = 0; r < lp.rows; ++r) {
        ASSERT_EQ(Clp_getBInvARow(a.h, r, z.data(), slack.data()), 1);
        const int b = basics[r];
        ASSERT_TRUE(b == 0 || b == 1) << b;
        EXPECT_NEAR(z[b], 1.0, 1e-12);
        EXPECT_NEAR(z[1 - b], 0.0, 1e-12);
        EXPECT_NEAR(z[2], x2col[b], 1e-12);
        // Clp's slack columns carry -1 (row activity minus slack), hence the sign.
        EXPECT_NEAR(std::fabs(slack[0]), std::fabs(invB[b][0]), 1e-12);
        EXPECT_NEAR(std::fabs(slack[1]), std::fabs(invB[b][1]), 1e-12);
    }
    EXPECT_EQ(Clp_getBInvARow(a.h, 2, z.data(), slack.data()), 0);
    // A changed problem invalidates the kept factorisation.
    Clp_chgObjCoefficients(a.h, lp.obj.data());
    EXPECT_EQ(Clp_getBasics(a.h, basics.data()), 0);
    Clp_setStartFinishOption(a.h, 0);
}

TEST(ClpLayer, StatusSettersMoveValuesToBounds)
{
    Handle a;
    Lp lp = smallLp();
    lp.rowlb = {1, -DBL_MAX};
    lp.collb = {0.25, 0, 0};
    ASSERT_EQ(load(a.h, lp), 0);
    ASSERT_EQ(Clp_dual(a.h, 0), 0);
    const ClpSimplex &m = *a.h->model;
    const int before = Clp_getRowStatus(a.h, 0);
    const double activity = m.primalRowSolution()[0];
    Clp_setRowStatus(a.h, 0, 6);
    EXPECT_EQ(Clp_getRowStatus(a.h, 0), before);
    EXPECT_EQ(m.primalRowSolution()[0], activity);
    Clp_setRowStatus(a.h, 0, 3);
    EXPECT_EQ(Clp_getRowStatus(a.h, 0), 3);
    EXPECT_EQ(m.primalRowSolution()[0], 1.0);
    Clp_setRowStatus(a.h, 0, 2);
    EXPECT_EQ(m.primalRowSolution()[0], 4.0);
    Clp_setColumnStatus(a.h, 0, 5);
    EXPECT_EQ(Clp_getColumnStatus(a.h, 0), 5);
    EXPECT_EQ(Clp_primalColumnSolution(a.h)[0], 0.25);
    Clp_setColumnStatus(a.h, 0, 2);
    EXPECT_EQ(Clp_primalColumnSolution(a.h)[0], 10.0);
    Clp_setColumnStatus(a.h, 1, 4);
    EXPECT_EQ(Clp_getColumnStatus(a.h, 1), 4);
    Clp_setColumnStatus(a.h, 1, -1);
    EXPECT_EQ(Clp_getColumnStatus(a.h, 1), 4);
    const double v[] = {1.0, 2.0, 3.0};
    Clp_setColSolution(a.h, v);
    EXPECT_EQ(Clp_primalColumnSolution(a.h)[2], 3.0);
}

TEST(ClpLayer, CopyIsIndependentAndHasNoHandler)
{
    Handle a;
    const Lp lp = smallLp();
    ASSERT_EQ(load(a.h, lp), 0);
    Clp_Simplex *copy = Clp_copyModel(a.h);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->handler, nullptr);
    EXPECT_EQ(copy->startFinishOption, 0);
    EXPECT_NE(copy->model, a.h->model);
    Clp_setLogLevel(copy, 0);
    const double cost[] = {-1, -1, 0};
    Clp_chgObjCoefficients(copy, cost);
    ASSERT_EQ(Clp_dual(copy, 0), 0);
    ASSERT_EQ(Clp_dual(a.h, 0), 0);
    EXPECT_NEAR(Clp_objectiveValue(a.h), -5.0, 1e-12);
    EXPECT_NEAR(Clp_objectiveValue(copy), -4.0, 1e-12);
    Clp_deleteModel(copy);
    Clp_deleteModel(nullptr);
}

namespace {

struct Heard {
    std::vector<int> numbers;
    int withDoubles = 0;
    std::string lastString;
};
Heard heard;

void listen(Clp_Simplex *, int number, int nDouble, const double *, int, const int *, int nString, char **strings)
{
    heard.numbers.push_back(number);
    if (nDouble > 0) ++heard.withDoubles;
    if (nString > 0 && strings[0]) heard.lastString = strings[0];
}

}  // namespace

// A registered callback hears Clp's messages of a solve, and messages of other
// sources with 1000000 added; a copy has no handler and outlives the source's;
// after clearing, the model has a handler of its own and the callback is silent.
TEST(ClpLayer, MessageCallback)
{
    heard = Heard{};
    Handle a;
    ASSERT_EQ(load(a.h, smallLp()), 0);
    Clp_registerCallBack(a.h, &listen);
    ASSERT_NE(a.h->handler, nullptr);
    EXPECT_EQ(a.h->handler->model(), a.h);
    EXPECT_EQ(a.h->model->messageHandler(), a.h->handler);
    Clp_setLogLevel(a.h, 1);
    ASSERT_EQ(Clp_dual(a.h, 0), 0);
    ASSERT_FALSE(heard.numbers.empty());
    for (int number : heard.numbers) EXPECT_LT(number, 1000000);
    EXPECT_GT(heard.withDoubles, 0);  // the final objective travels as a value
    a.h->handler->message(7, "Coin", "a message of another source", 'I') << CoinMessageEol;
    EXPECT_EQ(heard.numbers.back(), 1000007);

    Clp_Simplex *copy = Clp_copyModel(a.h);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->handler, nullptr);
    Clp_clearCallBack(a.h);
    EXPECT_EQ(a.h->handler, nullptr);
    EXPECT_NE(a.h->model->messageHandler(), nullptr);
    const size_t before = heard.numbers.size();
    Clp_setLogLevel(copy, 1);
    Clp_setLogLevel(a.h, 1);
    ASSERT_EQ(Clp_dual(copy, 0), 0);  // its handler is its own
    ASSERT_EQ(load(a.h, smallLp()), 0);
    ASSERT_EQ(Clp_dual(a.h, 0), 0);
    EXPECT_EQ(heard.numbers.size(), before);
    Clp_deleteModel(copy);
}

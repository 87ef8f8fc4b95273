// The pieces of a cutting-plane round that need no search: the selection by
// violation, angle and term budget against hand-worked cases, the removal of
// inactive cuts by their multipliers, the reference-solution check, the
// columns a row cut may touch, and the infeasibility mark of Debian's Cgl
// probing generator on an LP it proves integer-infeasible.
#include <gtest/gtest.h>

#include <CglProbing.hpp>
#include <CglTreeInfo.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>
#include <OsiCuts.hpp>
#include <OsiRowCut.hpp>

#include <cfloat>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/cut.h"
#include "bnb/cut_rounds.h"
#include "bnb/solution.h"
#include "core/alloc.h"
#include "values_fixture.h"

namespace {

using bnbtest::Problem;
using vorano::Cut;
using vorano::CutList;
using vorano::CutType;

std::shared_ptr<const Cut> cut(std::vector<int> vars, std::vector<double> coefs, double up, double lo = -DBL_MAX)
{
    return std::make_shared<const Cut>(CutType::User, lo, up, vars, coefs);
}

// Positions of `selected` in `candidates` (by identity).
std::vector<int> positions(const CutList &candidates, const CutList &selected)
{
    std::vector<int> p;
    for (const auto &s : selected)
        for (size_t k = 0; k < candidates.size(); ++k)
            if (candidates[k] == s) p.push_back(static_cast<int>(k));
    return p;
}

struct SelectionCase {
    const char *what;
    CutList existing;
    CutList candidates;
    int64_t jac_nnz;
    std::vector<int> expected;  // candidate positions, in the order taken
};

// At x = (1, 1, 1): x0 + x1 <= 1 is violated by 1 (relative 1/sqrt 2 =
// 0.707), 2 x0 + 2 x1 <= 1.5 by 2.5 (2.5/sqrt 8 = 0.884), -x0 - x1 <= -2.5
// by 0.5 (0.354), x1 + x2 <= 0 by 2 (1.414), x0 + x2 <= 1.8 by 0.2 (0.141).
// x0 + x1 and x1 + x2 have cosine 1/2.
TEST(CutSelection, ByViolationAngleAndTermBudget)
{
    const auto a = cut({0, 1}, {1, 1}, 1.0);
    const auto twice_a = cut({0, 1}, {2, 2}, 1.5);
    const auto minus_a = cut({0, 1}, {-1, -1}, -2.5);
    const auto b = cut({1, 2}, {1, 1}, 0.0);
    const auto c = cut({0, 2}, {1, 1}, 1.8);
    const std::vector<SelectionCase> cases = {
        {"proportional: the more violated one only", {}, {a, twice_a}, 100, {1}},
        {"opposite (cosine -1): both", {}, {a, minus_a}, 100, {0, 1}},
        {"already in the list: skipped", {a}, {twice_a, b}, 100, {1}},
        {"no Jacobian nonzeros: the most violated only", {}, {a, b, c}, 0, {1}},
        {"budget tested before each cut: 2 + 2 terms past 3", {}, {a, b, c}, 3, {1, 0}},
        {"budget 4 not exceeded by 4 terms: all three", {}, {c, a, b}, 4, {2, 1, 0}},
        {"nothing offered", {a}, {}, 100, {}},
    };
    const double x[3] = {1, 1, 1};
    for (const SelectionCase &row : cases) {
        SCOPED_TRACE(row.what);
        CutList list = row.existing;
        const CutList selected = vorano::select_cuts(row.candidates, x, row.jac_nnz, list);
        EXPECT_EQ(positions(row.candidates, selected), row.expected);
        ASSERT_EQ(list.size(), row.existing.size() + selected.size());
        for (size_t k = 0; k < selected.size(); ++k) EXPECT_EQ(list[row.existing.size() + k], selected[k]);
    }
}

class CutRoundInstance : public bnbtest::ProblemFixture {};

// min x0 + 1.005 x1, rows x0 + x1 >= 1, x0 - x1 <= 5, x0 <= 0.5, x >= 0:
// x = (0.5, 0.5), multipliers 1.005 (first row), 0 (second, slack) and
// 0.005 (third, tight but with a multiplier under 0.01). The cuts of the
// list stand for the last rows of the instance.
TEST_F(CutRoundInstance, InactiveCutsLeaveTheListByTheirMultipliers)
{
    Problem p;
    p.types = {0, 0};
    p.lb = {0, 0};
    p.ub = {10, 10};
    p.objective = {1, 1.005};
    p.rows = {{1, DBL_MAX, {0, 1}, {1, 1}}, {-DBL_MAX, 5, {0, 1}, {1, -1}}, {-DBL_MAX, 0.5, {0}, {1}}};
    make(p);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
    ASSERT_EQ(VR_solve(vc), 0);
    double lambda[3];
    for (int i = 0; i < 3; ++i) ASSERT_EQ(VR_get_con_dual_value(vc, i, &lambda[i]), 0);
    ASSERT_NEAR(std::fabs(lambda[0]), 1.005, 1e-6);
    ASSERT_NEAR(lambda[1], 0.0, 1e-6);
    ASSERT_NEAR(std::fabs(lambda[2]), 0.005, 1e-6);

    const auto first = cut({0, 1}, {1, 1}, DBL_MAX, 1.0);
    const auto second = cut({0, 1}, {1, -1}, 5.0);
    const auto third = cut({0}, {1}, 0.5);
    CutList all = {first, second, third};
    vorano::remove_inactive_cuts(vc, all);
    EXPECT_EQ(all, (CutList{first}));

    // Two entries: the last two rows, both inactive.
    CutList last = {second, third};
    vorano::remove_inactive_cuts(vc, last);
    EXPECT_TRUE(last.empty());
    // An empty entry stays out.
    CutList holes = {first, nullptr, nullptr};
    vorano::remove_inactive_cuts(vc, holes);
    EXPECT_EQ(holes, (CutList{first}));
}

// Never solved (the multipliers read 0), and without a multiplier array at
// all (every preset 0 stands): the list empties.
TEST_F(CutRoundInstance, WithoutMultipliersEveryCutIsInactive)
{
    Problem p;
    p.types = {0, 0};
    p.lb = {0, 0};
    p.ub = {10, 10};
    p.rows = {{1, DBL_MAX, {0, 1}, {1, 1}}, {-DBL_MAX, 5, {0, 1}, {1, -1}}};
    make(p);
    for (bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "no array" : "not solved");
        if (dropped) {
            void *raw = vc->lambda;
            vrn_free(&raw);
            vc->lambda = nullptr;
        }
        CutList cuts = {cut({0, 1}, {1, 1}, DBL_MAX, 1.0), cut({0, 1}, {1, -1}, 5.0)};
        vorano::remove_inactive_cuts(vc, cuts);
        EXPECT_TRUE(cuts.empty());
    }
}

TEST_F(CutRoundInstance, ReferenceCheckStopsACutThatCutsItOff)
{
    Problem p;
    p.types = {1, 1};
    p.lb = {0, 0};
    p.ub = {3, 3};
    make(p);
    const double at[2] = {2, 1};
    const vorano::Solution reference(vc, at, "DBG");
    // 2 + 1 = 3 against 2.5: cut off by 0.5.
    const Cut off(CutType::User, -DBL_MAX, 2.5, {0, 1}, {1, 1});
    std::string text;
    try {
        vorano::check_cut(&reference, off);
    } catch (const std::logic_error &e) {
        text = e.what();
    }
    EXPECT_EQ(text,
              "Type: User\nLower bound -1.79769e+308 Upper bound 2.5\nIndices: 0 1\nValues: 1 1\nViolation: 0.5\n");
    // Within 1e-6 and exactly on: no complaint; without a reference none.
    EXPECT_NO_THROW(vorano::check_cut(&reference, Cut(CutType::User, -DBL_MAX, 3.0 - 0.9e-6, {0, 1}, {1, 1})));
    EXPECT_NO_THROW(vorano::check_cut(&reference, Cut(CutType::Gomory, 3.0, 3.0, {0, 1}, {1, 1})));
    EXPECT_NO_THROW(vorano::check_cut(nullptr, off));
}

TEST(CutRowColumns, OnlyTheUsersKeptColumns)
{
    struct Case {
        std::vector<int> columns;
        long long kept;
        bool within;
    };
    // Column 3 of a model with three kept variables is the epigraph column.
    const std::vector<Case> cases = {
        {{0, 2}, 3, true}, {{0, 3}, 3, false}, {{3}, 3, false}, {{}, 0, true}, {{0}, 0, false}, {{2, 1, 0}, 3, true},
    };
    for (const Case &c : cases) {
        OsiRowCut rc;
        const std::vector<double> ones(c.columns.size(), 1.0);
        rc.setRow(static_cast<int>(c.columns.size()), c.columns.data(), ones.data());
        rc.setUb(1.0);
        EXPECT_EQ(vorano::row_cut_within(rc, c.kept), c.within);
    }
}

// x0 + x1 = 1.5 over two binaries has the LP point (0.75, 0.75) but no
// integer point: x0 = 0 forces x1 = 1.5, x0 = 1 forces x1 = 0.5. Cgl's
// probing (Debian's 0.60) says so with the row cut lb = DBL_MAX, ub = 0,
// which reads as sense 'R', rhs 0 and range -DBL_MAX.
TEST(CutProbingMarker, CglProbingMarksAnInfeasibleLp)
{
    OsiClpSolverInterface lp;
    lp.messageHandler()->setLogLevel(0);
    const int starts[2] = {0, 2};
    const int cols[2] = {0, 1};
    const double elements[2] = {1, 1};
    const int lengths[1] = {2};
    const CoinPackedMatrix rows(false, 2, 1, 2, elements, cols, starts, lengths);
    const double clo[2] = {0, 0}, cup[2] = {1, 1}, obj[2] = {1, 1};
    const double rlo[1] = {1.5}, rup[1] = {1.5};
    lp.loadProblem(rows, clo, cup, obj, rlo, rup);
    lp.setInteger(0);
    lp.setInteger(1);
    lp.initialSolve();
    ASSERT_TRUE(lp.isProvenOptimal());

    CglProbing probing;
    OsiCuts cs;
    probing.generateCuts(lp, cs, CglTreeInfo());
    int markers = 0;
    for (int i = 0; i < cs.sizeRowCuts(); ++i) markers += vorano::is_infeasibility_marker(cs.rowCut(i)) ? 1 : 0;
    EXPECT_EQ(markers, 1);

    // Of the look-alikes only the exact mark counts.
    struct Case {
        double lb, ub;
        bool marker;
    };
    const std::vector<Case> cases = {
        {DBL_MAX, 0.0, true}, {DBL_MAX, 1e-300, false}, {3.0, 5.0, false}, {-DBL_MAX, 0.0, false}, {1.0, 0.0, false}};
    for (const Case &c : cases) {
        OsiRowCut rc;
        rc.setLb(c.lb);
        rc.setUb(c.ub);
        EXPECT_EQ(vorano::is_infeasibility_marker(rc), c.marker) << c.lb << " " << c.ub;
    }
}

}  // namespace

// Reduced costs of LP relaxations: the values and signs against Clp's own
// reduced costs of the same LP (solved through the Debian library), the
// tolerance of the sign check, and fixings checked against the LPs with the
// fixed variable moved one unit off its bound (solved by Clp).
#include <ClpSimplex.hpp>
#include <CoinPackedMatrix.hpp>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bnb/branching_fixture.h"
#include "bnb/reduced_cost_fixing.h"

namespace {

using bnbtest::kCont;
using bnbtest::kInt;
using vorano::ReducedCostFixings;

constexpr double kInf = std::numeric_limits<double>::infinity();

// min  x0 + 2 x1 + 3 x2  (or max of the negation)
// s.t. x0 + x1 + x2 >= 2.5,  x1 - x2 <= 1,  x in [0, 2].
// By hand: x = (2, 0.5, 0), objective 3 (max: -3); x1 is basic, the first
// row's multiplier is 2, so the reduced costs are (1 - 2, 0, 3 - 2) =
// (-1, 0, 1): x0 at its upper bound, x2 at its lower bound.
struct SmallLp {
    std::vector<double> cost = {1, 2, 3};
    std::vector<double> lo = {0, 0, 0}, up = {2, 2, 2};
    std::vector<vrtest::LinearRow> rows = {{{0, 1, 2}, {1, 1, 1}, 2.5, vrtest::kNoBound},
                                           {{1, 2}, {1, -1}, -vrtest::kNoBound, 1}};
};

// The LP solved by our solve (vertex solutions), its variables then typed integer as a node
// relaxation's are after the solve.
VR_context *solvedRelaxation(const SmallLp &lp, bool maximise)
{
    VR_context *vc = vrtest::linearRowsInstance({kCont, kCont, kCont}, lp.rows);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(VR_set_var_lobnd(vc, j, lp.lo[j]), 0);
        EXPECT_EQ(VR_set_var_upbnd(vc, j, lp.up[j]), 0);
        EXPECT_EQ(VR_add_obj_linear_term(vc, j, maximise ? -lp.cost[j] : lp.cost[j]), 0);
    }
    EXPECT_EQ(VR_set_obj_goal(vc, maximise ? 1 : 0), 0);
    // The active-set method over Clp, as node relaxations of LPs are solved.
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, VR_ALG_ACT_CG), 0);
    EXPECT_EQ(VR_solve(vc), 0);
    for (int j = 0; j < 3; ++j) vc->var_types[j] = kInt;
    return vc;
}

// The same LP by Clp directly: its reduced costs and objective.
struct ClpResult {
    std::vector<double> reduced_costs;
    double objective;
};

ClpResult clpSolve(const SmallLp &lp, bool maximise)
{
    CoinPackedMatrix matrix(false, 0, 0);
    matrix.setDimensions(0, 3);
    std::vector<double> row_lo, row_up;
    for (const vrtest::LinearRow &r : lp.rows) {
        matrix.appendRow(static_cast<int>(r.vars.size()), r.vars.data(), r.coefs.data());
        row_lo.push_back(r.lo <= -vrtest::kNoBound ? -COIN_DBL_MAX : r.lo);
        row_up.push_back(r.up >= vrtest::kNoBound ? COIN_DBL_MAX : r.up);
    }
    std::vector<double> cost = lp.cost;
    if (maximise)
        for (double &c : cost) c = -c;
    ClpSimplex model;
    model.setLogLevel(0);
    model.loadProblem(matrix, lp.lo.data(), lp.up.data(), cost.data(), row_lo.data(), row_up.data());
    model.setOptimizationDirection(maximise ? -1.0 : 1.0);
    model.primal();
    EXPECT_EQ(model.status(), 0);
    const double *d = model.dualColumnSolution();
    return {std::vector<double>(d, d + 3), model.objectiveValue()};
}

TEST(ReducedCosts, AgreeWithClpMinimisingAndMaximising)
{
    const SmallLp lp;
    for (bool maximise : {false, true}) {
        SCOPED_TRACE(maximise ? "maximise" : "minimise");
        VR_context *vc = solvedRelaxation(lp, maximise);
        ASSERT_NE(vc, nullptr);
        const ClpResult clp = clpSolve(lp, maximise);
        EXPECT_NEAR(vc->obj_value, clp.objective, 1e-7);
        const std::vector<double> rc = vorano::reduced_costs(vc);
        ASSERT_EQ(rc.size(), 3u);
        const double sign = maximise ? -1.0 : 1.0;
        const double by_hand[3] = {-1, 0, 1};
        for (size_t j = 0; j < 3; ++j) {
            EXPECT_NEAR(rc[j], clp.reduced_costs[j], 1e-7) << "variable " << j;
            EXPECT_NEAR(rc[j], sign * by_hand[j], 1e-7) << "variable " << j;
        }
        EXPECT_TRUE(vorano::reduced_costs_lp_check(vc));
        VR_free(&vc);
    }
}

// Clp's optimum of the LP with variable j moved one unit off the bound it
// was fixed at.
double optimumMovedOff(const SmallLp &lp, bool maximise, long long j, double value)
{
    SmallLp moved = lp;
    const size_t i = static_cast<size_t>(j);
    if (value == lp.lo[i]) {
        moved.lo[i] = value + 1;
    } else {
        moved.up[i] = value - 1;
    }
    return clpSolve(moved, maximise).objective;
}

TEST(ReducedCostFixing, FixesOnlyWhatTheCutoffExcludes)
{
    struct Case {
        bool maximise;
        double cutoff;
        ReducedCostFixings fixings;
    };
    // x0 up by one costs 1, x2 down by one costs 1: both fixed when the
    // cutoff is below 4 (max: above -4), neither at 4 or beyond.
    const Case cases[] = {
        {false, 3.5, {{0, 2}, {2, 0}}},
        {false, 3.999, {{0, 2}, {2, 0}}},
        {false, 4.0, {}},
        {false, 4.5, {}},
        {false, kInf, {}},
        {true, -3.5, {{0, 2}, {2, 0}}},
        {true, -4.0, {}},
        {true, -kInf, {}},
    };
    const SmallLp lp;
    for (const Case &c : cases) {
        SCOPED_TRACE((c.maximise ? "max, cutoff " : "min, cutoff ") + std::to_string(c.cutoff));
        VR_context *vc = solvedRelaxation(lp, c.maximise);
        ASSERT_NE(vc, nullptr);
        ReducedCostFixings fixings = {{9, 9}};  // appended to, never cleared
        vorano::reduced_costs_fixing_lp(vc, c.cutoff, fixings);
        ReducedCostFixings want = {{9, 9}};
        want.insert(want.end(), c.fixings.begin(), c.fixings.end());
        EXPECT_EQ(fixings, want);
        // Every fixing is sound: off its bound the LP is worse than the cutoff.
        for (const auto &[j, value] : c.fixings) {
            const double moved = optimumMovedOff(lp, c.maximise, j, value);
            EXPECT_TRUE(c.maximise ? moved < c.cutoff : moved > c.cutoff) << "variable " << j << ": " << moved;
        }
        VR_free(&vc);
    }
}

// One variable, no row: its reduced cost is its objective coefficient.
struct SignCase {
    const char *what;
    bool maximise;
    int type;
    double lo, up, x;
    double cost, objective;
    bool consistent;
};

void PrintTo(const SignCase &c, std::ostream *os) { *os << c.what; }

VR_context *oneVariable(const SignCase &c)
{
    VR_context *vc = bnbtest::pointInstance({{c.type, c.lo, c.up, c.x}});
    EXPECT_EQ(VR_add_obj_linear_term(vc, 0, c.cost), 0);
    EXPECT_EQ(VR_set_obj_goal(vc, c.maximise ? 1 : 0), 0);
    EXPECT_EQ(VR_update(vc), 0);
    vc->app_x[0] = c.x;
    vc->obj_value = c.objective;
    return vc;
}

class ReducedCostSigns : public ::testing::TestWithParam<SignCase> {};

TEST_P(ReducedCostSigns, CheckAndFixingAgreeOnTheTolerance)
{
    const SignCase &c = GetParam();
    VR_context *vc = oneVariable(c);
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(vorano::reduced_costs_lp_check(vc), c.consistent);
    ReducedCostFixings fixings;
    if (c.consistent) {
        EXPECT_NO_THROW(vorano::reduced_costs_fixing_lp(vc, c.maximise ? -kInf : kInf, fixings));
    } else {
        EXPECT_THROW(vorano::reduced_costs_fixing_lp(vc, 0.0, fixings), std::logic_error);
    }
    EXPECT_TRUE(fixings.empty());
    VR_free(&vc);
}

const SignCase kSignCases[] = {
    {"min, at lower, z 0: within 1e-6", false, kInt, 0, 5, 0, -0.9e-6, 0, true},
    {"min, at lower, z 0: beyond 1e-6", false, kInt, 0, 5, 0, -1.1e-6, 0, false},
    {"min, at lower, z 1e4: within 1e-2", false, kInt, 0, 5, 0, -0.0099, 1e4, true},
    {"min, at lower, z 1e4: beyond 1e-2", false, kInt, 0, 5, 0, -0.0101, 1e4, false},
    {"min, at lower, z -1e4: beyond 1e-2", false, kInt, 0, 5, 0, -0.0101, -1e4, false},
    {"min, at upper: within", false, kInt, 0, 5, 5, 0.9e-6, 0, true},
    {"min, at upper: beyond", false, kInt, 0, 5, 5, 1.1e-6, 0, false},
    {"max, at lower: within", true, kInt, 0, 5, 0, 0.9e-6, 0, true},
    {"max, at lower: beyond", true, kInt, 0, 5, 0, 1.1e-6, 0, false},
    {"max, at upper: beyond", true, kInt, 0, 5, 5, -1.1e-6, 0, false},
    {"max, at upper, right sign", true, kInt, 0, 5, 5, 3, 0, true},
    {"between the bounds: any sign", false, kInt, 0, 5, 2.5, -7, 0, true},
    {"near the lower bound within mip_integer_tol", false, kInt, 0, 5, 1e-9, -1, 0, false},
    {"a fixed variable is not tested", false, kInt, 3, 3, 3, -100, 0, true},
    {"a continuous variable is not tested", false, kCont, 0, 5, 0, -100, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReducedCostSigns, ::testing::ValuesIn(kSignCases),
                         [](const ::testing::TestParamInfo<SignCase> &info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(ReducedCostFixing, WrongSignThrowsWithTheNumbers)
{
    const SignCase c = {"", false, kInt, 0, 5, 0, -0.25, 2, false};
    VR_context *vc = oneVariable(c);
    ASSERT_NE(vc, nullptr);
    ReducedCostFixings fixings;
    bnbtest::expectThrowText<std::logic_error>(
        [&] { vorano::reduced_costs_fixing_lp(vc, 7.5, fixings); },
        "reduced_costs - variable_id: 0; lb: 0.000000; x: 0.000000; ub: 5.000000; obj: -0.250000; rc: -0.250000; "
        "relobj: 2.000000; tol: 0.000002; cutoff: 7.500000.");
    VR_free(&vc);
}

// The fixing from an LP over the presolved problem: columns skip removed
// variables. x0 at its lower bound with column 0's reduced cost 1, x1
// removed, x2 at its upper bound with column 1's reduced cost -1; LP
// objective 3. Either move costs 1, so a cutoff below 4 fixes both.
TEST(ReducedCostFixing, PresolvedColumnsSkipRemovedVariables)
{
    struct Case {
        bool maximise;
        double mip_cutoff;
        ReducedCostFixings fixings;
    };
    // The presolved problem minimises: a maximising cutoff c is -c there.
    const Case cases[] = {
        {false, 3.5, {{0, 0}, {2, 2}}}, {false, 4.5, {}},
        {false, DBL_MAX, {}},  // no cutoff set and no incumbent: nothing
        {true, -3.5, {{0, 0}, {2, 2}}}, {true, -4.5, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mip_cutoff));
        VR_context *vc = bnbtest::pointInstance({{kInt, 0, 2, 0}, {kInt, 0, 2, 1.5}, {kInt, 0, 2, 2}});
        ASSERT_NE(vc, nullptr);
        vc->obj_goal = c.maximise ? 1 : 0;
        vrtest::installSolverSpace(vc);  // as a solve leaves it
        vc->opt.mip_cutoff = c.mip_cutoff;
        std::vector<int32_t> removed = {0, 1, 0};
        int32_t *saved = vc->var_removed;
        vc->var_removed = removed.data();
        const double columns[2] = {1.0, -1.0};
        ReducedCostFixings fixings;
        vorano::reduced_costs_fixing_presolved(vc, vc, columns, 3.0, nullptr, fixings);
        EXPECT_EQ(fixings, c.fixings);
        // Never solved: no presolved problem, nothing to fix.
        vc->space_map = nullptr;
        fixings.clear();
        vorano::reduced_costs_fixing_presolved(vc, vc, columns, 3.0, nullptr, fixings);
        EXPECT_TRUE(fixings.empty());
        vc->var_removed = saved;
        VR_free(&vc);
    }
}

}  // namespace

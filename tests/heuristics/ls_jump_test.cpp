// Jump values and move scores on hand-built models, worked by hand: the
// value on a variable's range that minimises the weighted violation of its
// rows, the earliest (leftmost) of equal ones other than the current value.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "heuristics/ls_solver.h"

namespace vorano {
struct LocalSearchSolverTestAccess {
    static void setWeight(LocalSearchSolver &s, size_t row, double w) { s.constraint_data[row].weight = w; }
};
}  // namespace vorano

namespace {

using vorano::LocalSearchParameters;
using vorano::LocalSearchSolver;
using vorano::Problem;

constexpr double kBig = DBL_MAX;

struct LinRow {
    vorano::RowType type;
    double rhs;
    std::vector<std::pair<long long, double>> terms;
    std::vector<std::tuple<long long, long long, double>> quad = {};
};

// A model of the given variables and rows with its columns built.
Problem makeProblem(const std::vector<std::tuple<int, double, double>> &vars, const std::vector<LinRow> &rows)
{
    Problem p;
    for (const auto &[type, lo, up] : vars) p.add_variable(type, lo, up);
    std::vector<std::vector<vorano::VariableQuadStruct>> lists(vars.size());
    for (const LinRow &r : rows) {
        const long long row = p.add_constraint(r.type, r.rhs, 1e-9);
        for (const auto &[v, c] : r.terms) {
            p.add_variable_to_constraint(v, c, row);
            lists[static_cast<size_t>(v)].push_back({row, -1, c});
        }
        for (const auto &[i, j, c] : r.quad) {
            p.add_quad_term_to_constraint(i, j, c, row);
            lists[static_cast<size_t>(i)].push_back({row, j, c});
            if (i != j) lists[static_cast<size_t>(j)].push_back({row, i, c});
        }
    }
    p.work_set = optimizationtools::IndexedSet(static_cast<long long>(vars.size()));
    p.construct_variables_quad_structure(lists);
    return p;
}

struct JumpCase {
    const char *name;
    std::vector<std::tuple<int, double, double>> vars;
    std::vector<LinRow> rows;
    std::vector<double> start;
    double jump;   // of variable 0
    double score;  // of that jump
};

TEST(LocalSearchJump, JumpValueTable)
{
    using vorano::Equal;
    using vorano::GreaterOrEqual;
    using vorano::LessOrEqual;
    const std::vector<JumpCase> cases = {
        {"binary at 0 flips to 1", {{2, 0, 1}}, {{LessOrEqual, 0, {{0, 1}}}}, {0}, 1, -1},
        {"binary at 1 flips to 0", {{2, 0, 1}}, {{LessOrEqual, 0, {{0, 1}}}}, {1}, 0, 1},
        {"x <= 4 from 7: the leftmost satisfying point", {{0, 0, 10}}, {{LessOrEqual, 4, {{0, 1}}}}, {7}, 0, 3},
        {"x <= 4 from 2: the leftmost satisfying point", {{0, 0, 10}}, {{LessOrEqual, 4, {{0, 1}}}}, {2}, 0, 0},
        {"x <= 4 from 0: the next point, score 0", {{0, 0, 10}}, {{LessOrEqual, 4, {{0, 1}}}}, {0}, 4, 0},
        {"integer 2x = 3: 1 and 2 tie, the smaller wins", {{1, 0, 10}}, {{Equal, 3, {{0, 2}}}}, {0}, 1, 2},
        {"integer x >= 2.5 rounds up", {{1, 0, 10}}, {{GreaterOrEqual, 2.5, {{0, 1}}}}, {0}, 3, 2.5},
        {"unbounded, no rows: stays", {{0, -kBig, kBig}}, {}, {3}, 3, 0},
        {"x^2 <= 4 from 3: -2 and 2 tie, the smaller wins", {{0, -5, 5}}, {{LessOrEqual, 4, {}, {{0, 0, 1}}}}, {3}, -2, 5},
        {"partner's value enters: x + 2y >= 6 with y = 1", {{0, 0, 10}, {0, 0, 10}},
         {{GreaterOrEqual, 6, {{0, 1}, {1, 2}}}}, {0, 1}, 4, 4},
        {"bilinear: x y >= 6 with y = 2", {{0, 0, 10}, {0, 0, 10}}, {{GreaterOrEqual, 6, {}, {{0, 1, 1}}}}, {1, 2}, 3, 4},
        {"two rows pull apart: x >= 3 and x <= 1, weights equal", {{0, 0, 10}},
         {{GreaterOrEqual, 3, {{0, 1}}}, {LessOrEqual, 1, {{0, 1}}}}, {5}, 1, 2},
        // Unbounded below: the violation is measured from a finite point, not
        // from minus the largest double (which overflows and picks the wrong
        // point).
        {"free x >= 3 and x >= 5 from 0", {{0, -kBig, kBig}},
         {{GreaterOrEqual, 3, {{0, 1}}}, {GreaterOrEqual, 5, {{0, 1}}}}, {0}, 5, 8},
        {"free x <= -2 and x <= 4 from 7", {{0, -kBig, kBig}},
         {{LessOrEqual, -2, {{0, 1}}}, {LessOrEqual, 4, {{0, 1}}}}, {7}, -2, 12},
        // A binary pinned by its bounds moves only within them.
        {"binary fixed at 1 stays", {{2, 1, 1}}, {{LessOrEqual, 0, {{0, 1}}}}, {1}, 1, 0},
    };
    for (const JumpCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Problem p = makeProblem(c.vars, c.rows);
        LocalSearchParameters params;
        params.initial_values = c.start;
        LocalSearchSolver s(p, params);
        s.initialize();
        EXPECT_DOUBLE_EQ(s.reset_moves(0), c.score);
        EXPECT_DOUBLE_EQ(s.get_moves()[0].value, c.jump);
        EXPECT_EQ(s.get_good_moves().contains(0), c.score > 0);
        EXPECT_EQ(s.check_state(), "");
    }
}

TEST(LocalSearchJump, QuadraticContributionMeasuresTheViolation)
{
    // g(y) = y^2 - 4 (roots -2 and 2), weight 3.
    const vorano::QuadConstRoots le{vorano::LessOrEqual, 3, 1, 0, -4, -2, 2, false};
    EXPECT_DOUBLE_EQ(vorano::compute_quad_root_contribution(le, 0), 0);
    EXPECT_DOUBLE_EQ(vorano::compute_quad_root_contribution(le, 3), 3 * 5);
    vorano::QuadConstRoots ge = le;
    ge.type = vorano::GreaterOrEqual;
    EXPECT_DOUBLE_EQ(vorano::compute_quad_root_contribution(ge, 0), 3 * 4);
    EXPECT_DOUBLE_EQ(vorano::compute_quad_root_contribution(ge, 3), 0);
    vorano::QuadConstRoots eq = le;
    eq.type = vorano::Equal;
    EXPECT_DOUBLE_EQ(vorano::compute_quad_root_contribution(eq, 1), 3 * 3);
    // No real root: y^2 + 1 <= 0 is violated by g(y) everywhere, unweighted.
    const vorano::QuadConstRoots none{vorano::LessOrEqual, 3, 1, 0, 1, 0, 0, true};
    EXPECT_DOUBLE_EQ(vorano::compute_quad_root_contribution(none, 2), 5);
}

TEST(LocalSearchJump, WeightUpdateRaisesScoresByTheRowsImprovement)
{
    using vorano::GreaterOrEqual;
    using vorano::LessOrEqual;
    // x + y >= 4 violated at (0, 0); y <= 1 satisfied.
    const Problem p = makeProblem({{0, 0, 10}, {0, 0, 10}}, {{GreaterOrEqual, 4, {{0, 1}, {1, 1}}}, {LessOrEqual, 1, {{1, 1}}}});
    LocalSearchSolver s(p, LocalSearchParameters{});
    s.initialize();
    const double sx = s.reset_moves(0), sy = s.reset_moves(1);
    const double jx = s.get_moves()[0].value, jy = s.get_moves()[1].value;
    s.update_weights();
    // Each move's improvement of the violated row counts once more.
    EXPECT_DOUBLE_EQ(s.get_moves()[0].score, sx + std::min(4.0, jx));
    EXPECT_DOUBLE_EQ(s.get_moves()[1].score, sy + std::min(4.0, jy));
    EXPECT_EQ(s.get_constraint_data()[0].weight, 2.0);
    EXPECT_EQ(s.get_constraint_data()[1].weight, 1.0);
    EXPECT_EQ(s.check_state(), "");
}

TEST(LocalSearchJump, MovingInsideSatisfiedRowsChangesNoSets)
{
    using vorano::LessOrEqual;
    const Problem p = makeProblem({{0, 0, 10}, {0, 0, 10}}, {{LessOrEqual, 8, {{0, 1}, {1, 1}}}, {LessOrEqual, -1, {{1, 1}}}});
    LocalSearchParameters params;
    params.initial_values = {1, 0};
    LocalSearchSolver s(p, params);
    s.initialize();
    const std::vector<long long> violated = s.get_violated_constraints();
    s.set_value(0, 3);
    s.reset_moves(0);
    EXPECT_EQ(s.get_violated_constraints(), violated);
    EXPECT_EQ(s.get_constraint_data()[0].lhs, 3);
    EXPECT_EQ(s.check_state(), "");
}

}  // namespace

namespace {

// A weight passing its ceiling scales every weight down; every computed
// score, not only those of the violated rows' variables, must follow.
TEST(LocalSearchJump, WeightRescaleKeepsEveryScoreConsistent)
{
    using vorano::GreaterOrEqual;
    // Row 0 (x + y >= 4) violated at the start, row 1 (z = 0) satisfied;
    // z occurs only in row 1 and its only other point, 10, scores -10 w.
    const Problem p = makeProblem({{0, 0, 10}, {0, 0, 10}, {0, 0, 10}},
                                  {{GreaterOrEqual, 4, {{0, 1}, {1, 1}}}, {vorano::Equal, 0, {{2, 1}}}});
    LocalSearchParameters params;
    params.initial_values = {0, 0, 0};
    LocalSearchSolver s(p, params);
    s.initialize();
    vorano::LocalSearchSolverTestAccess::setWeight(s, 0, 1e10);
    vorano::LocalSearchSolverTestAccess::setWeight(s, 1, 3e9);
    for (long long j = 0; j < 3; ++j) s.reset_moves(j);
    EXPECT_EQ(s.check_state(), "");
    s.update_weights();
    EXPECT_NEAR(s.get_constraint_data()[0].weight, 1.0, 1e-9);
    EXPECT_NEAR(s.get_constraint_data()[1].weight, 0.3, 1e-9);
    EXPECT_EQ(s.check_state(1e-12), "");
    EXPECT_EQ(s.get_moves()[2].value, 10);
    EXPECT_NEAR(s.get_moves()[2].score, -0.3 * 10, 1e-9);
}

}  // namespace

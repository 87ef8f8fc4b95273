// The local search model built from an instance: rows of ranges and
// equalities, merged duplicates, halved Hessian-form diagonals, the left-out
// callback constraints, the objective row, the moved constants, and the
// columns that mirror the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "heuristics/ls_params.h"
#include "heuristics/ls_problem.h"
#include "heuristics/ls_solver.h"
#include "ls_fixture.h"

namespace {

using lstest::Con;
using lstest::kInf;
using lstest::UserModel;
using vorano::Problem;
using vorano::RowType;

using Term = std::tuple<long long, long long, double>;

// Expected form of one model row. A Term is (first variable, second variable, coefficient) with -1
// as the second index of a linear term: {0, -1, 3} reads 3 x0, {0, 0, 4} reads 4 x0^2 and {0, 1,
// 3} reads 3 x0 x1.
struct Row {
    RowType type;
    double rhs;
    std::vector<Term> terms;  // any order
};

// Sorting makes the comparison independent of the order in which a row stores its terms. Nothing
// is merged here, so a duplicate the model failed to merge shows up as an extra entry and breaks
// the comparison. Nor are index pairs swapped: (1, 0) and (0, 1) count as different terms.
std::vector<Term> sortedTerms(const vorano::Constraint &c)
{
    std::vector<Term> t;
    for (const auto &q : c.terms) t.emplace_back(q.variable_id_1, q.variable_id_2, q.coefficient);
    std::sort(t.begin(), t.end());
    return t;
}

// Builds an instance from the user model and copies it into a Problem. The default incumbent
// DBL_MAX means "none" when minimising, so by default the rows come from the constraints alone.
// The optional sink captures the messages printed during the copy.
Problem build(const UserModel &u, const vorano::LocalSearchParameters &p = {}, double incumbent = DBL_MAX,
              vrtest::Captured *sink = nullptr)
{
    VR_context *vc = lstest::buildInstance(u, sink);
    Problem problem;
    problem.copy_problem_from_vc(p, vc, vc, incumbent);
    // The source is gone before the model is used, so the tests also rely on the Problem owning
    // its data: a pointer into the instance would dangle from here on.
    VR_free(&vc);
    return problem;
}

// The columns must hold exactly what the rows hold: for each row and
// variable, the linear and square coefficients and the partners' sums.
void expectColumnsMatchRows(const Problem &p)
{
    for (size_t j = 0; j < p.variables.size(); ++j) {
        std::vector<long long> rowsSeen;
        for (const auto &e : p.variables[j].constraint_entries) {
            rowsSeen.push_back(e.constraint_id);
            double lin = 0, sq = 0;
            // Dense by variable: partner[k] sums the coefficients of the products of j and k in
            // this row, so repeated products add up before they are compared with the column.
            std::vector<double> partner(p.variables.size(), 0.0);
            for (const auto &t : p.constraints[static_cast<size_t>(e.constraint_id)].terms) {
                const long long a = t.variable_id_1, b = t.variable_id_2;
                if (b == -1 && a == static_cast<long long>(j)) lin += t.coefficient;
                if (b != -1 && a == b && a == static_cast<long long>(j)) sq += t.coefficient;
                // A row stores a product once, but both of its variables carry it in their
                // columns, so j is looked for on either side. The term (0, 1, 3) gives partner[1]
                // = 3 in variable 0's check and partner[0] = 3 in variable 1's.
                if (b != -1 && a != b && a == static_cast<long long>(j)) partner[static_cast<size_t>(b)] += t.coefficient;
                if (b != -1 && a != b && b == static_cast<long long>(j)) partner[static_cast<size_t>(a)] += t.coefficient;
            }
            EXPECT_DOUBLE_EQ(e.linear_coefficient, lin) << "variable " << j << " row " << e.constraint_id;
            EXPECT_DOUBLE_EQ(e.square_coefficient, sq) << "variable " << j << " row " << e.constraint_id;
            for (const auto &c : e.coupled_terms) {
                EXPECT_DOUBLE_EQ(c.coefficient, partner[static_cast<size_t>(c.variable_id)]);
                // Clearing the checked partner serves two purposes: whatever is nonzero afterwards
                // is a partner the column left out, and a partner listed twice is compared with 0
                // the second time and fails.
                partner[static_cast<size_t>(c.variable_id)] = 0;
            }
            for (double rest : partner) EXPECT_EQ(rest, 0.0) << "partner missing in variable " << j;
        }
        // Entries must be in ascending row order. Equal neighbours would pass this test; the count
        // below catches a row that is listed twice.
        EXPECT_TRUE(std::is_sorted(rowsSeen.begin(), rowsSeen.end()));
        // Every row that names j has an entry (unless j cancels out there).
        for (size_t r = 0; r < p.constraints.size(); ++r) {
            bool names = false;
            for (const auto &t : p.constraints[r].terms)
                names = names || t.variable_id_1 == static_cast<long long>(j) || t.variable_id_2 == static_cast<long long>(j);
            // A row that names j must occur exactly once among the entries of j, and a row that
            // does not name it must not occur once.
            EXPECT_EQ(names, std::count(rowsSeen.begin(), rowsSeen.end(), static_cast<long long>(r)) == 1)
                << "variable " << j << " row " << r;
        }
    }
}

// One user constraint, the split_equalities setting to copy it with, and the rows it must give.
// Rows are compared by index, so their order is part of the expectation: for a range, the >= row
// comes before the <= row.
struct BuildCase {
    const char *name;
    Con con;
    bool split;
    std::vector<Row> rows;
};

TEST(LocalSearchModel, ConstraintsBecomeRows)
{
    using vorano::Equal;
    using vorano::GreaterOrEqual;
    using vorano::LessOrEqual;
    // Fills a constraint without tidying its terms, so duplicates reach the model builder as
    // written and the merging is tested there.
    auto con = [](double lo, double up, std::vector<lstest::Lin> lin, std::vector<lstest::Quad> quad = {},
                  double constant = 0) {
        Con c;
        c.lo = lo;
        c.up = up;
        c.lin = lin;
        c.quad = quad;
        c.constant = constant;
        return c;
    };
    // A constant is subtracted from each finite side: 1 <= x0 + 2 <= 5 gives right-hand sides 1 -
    // 2 = -1 and 5 - 2 = 3, and x0 + x1^2 - 1 = 4 gives 4 + 1 = 5. Quadratic coefficients in the
    // expected rows are those of the user's formula, so 4 x0^2 stays 4.
    const std::vector<BuildCase> cases = {
        {"range: >= row then <= row", con(1, 3, {{0, 1}, {1, 1}}), false,
         {{GreaterOrEqual, 1, {{0, -1, 1}, {1, -1, 1}}}, {LessOrEqual, 3, {{0, -1, 1}, {1, -1, 1}}}}},
        {"equality: one row", con(2, 2, {{0, 1}, {1, 1}}), false, {{Equal, 2, {{0, -1, 1}, {1, -1, 1}}}}},
        {"equality split", con(2, 2, {{0, 1}, {1, 1}}), true,
         {{GreaterOrEqual, 2, {{0, -1, 1}, {1, -1, 1}}}, {LessOrEqual, 2, {{0, -1, 1}, {1, -1, 1}}}}},
        {"upper only", con(-kInf, 4, {{1, 2}}), false, {{LessOrEqual, 4, {{1, -1, 2}}}}},
        {"duplicate terms merge", con(-kInf, 4, {{0, 1}, {1, 5}, {0, 2}}), false,
         {{LessOrEqual, 4, {{0, -1, 3}, {1, -1, 5}}}}},
        {"duplicates that cancel leave the row", con(0, kInf, {{0, 1}, {1, 5}, {0, -1}}), false,
         {{GreaterOrEqual, 0, {{1, -1, 5}}}}},
        {"square term halved from Hessian form", con(-kInf, 9, {}, {{0, 0, 4}}), false, {{LessOrEqual, 9, {{0, 0, 4}}}}},
        {"bilinear term kept", con(-kInf, 9, {{2, 1}}, {{0, 1, 3}}), false,
         {{LessOrEqual, 9, {{0, 1, 3}, {2, -1, 1}}}}},
        {"repeated squares add up", con(-kInf, 9, {}, {{1, 1, 1}, {1, 1, 2}}), false, {{LessOrEqual, 9, {{1, 1, 3}}}}},
        {"free constraint: no row", con(-kInf, kInf, {{0, 1}}, {{0, 1, 1}}), false, {}},
        {"constant moves to both sides of a range", con(1, 5, {{0, 1}}, {}, 2), false,
         {{GreaterOrEqual, -1, {{0, -1, 1}}}, {LessOrEqual, 3, {{0, -1, 1}}}}},
        {"constant of an equality", con(4, 4, {{0, 1}}, {{1, 1, 1}}, -1), false, {{Equal, 5, {{0, -1, 1}, {1, 1, 1}}}}},
    };
    for (const BuildCase &c : cases) {
        SCOPED_TRACE(c.name);
        UserModel u;
        // Three variables cover the indices used in the table. A case that leaves some of them out
        // also checks that their columns stay empty.
        for (int j = 0; j < 3; ++j) u.addVar(0, -10, 10);
        u.cons.push_back(c.con);
        vorano::LocalSearchParameters p;
        p.split_equalities = c.split;
        const Problem problem = build(u, p);
        // An assertion rather than an expectation, because the loop below indexes the model's rows
        // by the expected count.
        ASSERT_EQ(problem.constraints.size(), c.rows.size());
        for (size_t r = 0; r < c.rows.size(); ++r) {
            const auto &row = problem.constraints[r];
            EXPECT_EQ(row.type, c.rows[r].type) << "row " << r;
            EXPECT_DOUBLE_EQ(row.rhs, c.rows[r].rhs) << "row " << r;
            std::vector<Term> want = c.rows[r].terms;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(sortedTerms(row), want) << "row " << r;
            bool linear = true;
            // One term with a real second index makes the row nonlinear, so a row mixing 3 x0 x1
            // with x2 must not be flagged linear.
            for (const Term &t : want) linear = linear && std::get<1>(t) == -1;
            EXPECT_EQ(row.is_linear, linear);
            EXPECT_EQ(row.row_scale, 1.0);
        }
        expectColumnsMatchRows(problem);
    }
}

TEST(LocalSearchModel, RowsFollowTheFirstTermOfEachConstraint)
{
    // Constraint 1's terms come first in the store: its rows come first,
    // and constraint 0's split terms all enter constraint 0's row.
    UserModel u;
    for (int j = 0; j < 3; ++j) u.addVar(1, 0, 5);
    Con c0, c1;
    c0.up = 3;
    c1.lo = 1;
    u.cons = {c0, c1};
    // The constraints are created without terms, so the calls below alone decide the order of
    // terms in the store. They alternate between constraints 1 and 0, which a builder that starts
    // a new row whenever the constraint changes would turn into four rows instead of two.
    VR_context *vc = lstest::buildInstance(u, nullptr);
    ASSERT_EQ(VR_add_con_linear_term(vc, 1, 2, 1.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 0, 1.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 1, 1, 1.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 1, 4.0), 0);
    Problem p;
    p.copy_problem_from_vc({}, vc, vc, DBL_MAX);
    ASSERT_EQ(p.constraints.size(), 2u);
    EXPECT_EQ(p.constraints[0].type, vorano::GreaterOrEqual);
    EXPECT_EQ(sortedTerms(p.constraints[0]), (std::vector<Term>{{1, -1, 1}, {2, -1, 1}}));
    EXPECT_EQ(sortedTerms(p.constraints[1]), (std::vector<Term>{{0, -1, 1}, {1, -1, 4}}));
    // The total counts the terms of both rows, two in each.
    EXPECT_EQ(p.number_of_linear_terms, 4);
    EXPECT_EQ(p.work_set.size(), 0);
    VR_free(&vc);
}

// Types pass through as codes: 2 is binary, 1 integer and 0 continuous. The two constraints are
// identical apart from the tolerance set below, so a difference between their rows can come from
// that setting alone.
TEST(LocalSearchModel, VariablesAndTolerances)
{
    UserModel u;
    u.addVar(2, 0, 1);
    u.addVar(1, -3, 7);
    u.addVar(0, -kInf, kInf);
    Con c;
    c.up = 1;
    c.lin = {{0, 1}, {1, 1}, {2, 1}};
    u.cons = {c, c};
    VR_context *vc = lstest::buildInstance(u, nullptr);
    // A tolerance set on a constraint takes precedence for its row. Constraint 0 has none of its
    // own and falls back to the instance-wide feastol.
    ASSERT_EQ(VR_set_con_feastol(vc, 1, 1e-3), 0);
    Problem p;
    p.copy_problem_from_vc({}, vc, vc, DBL_MAX);
    ASSERT_EQ(p.variables.size(), 3u);
    EXPECT_EQ(p.variables[0].type, 2);
    EXPECT_EQ(p.variables[1].type, 1);
    EXPECT_EQ(p.variables[1].lower_bound, -3);
    EXPECT_EQ(p.variables[1].upper_bound, 7);
    EXPECT_EQ(p.variables[2].lower_bound, -kInf);
    ASSERT_EQ(p.constraints.size(), 2u);
    EXPECT_EQ(p.constraints[0].tolerance, vc->opt.feastol);
    EXPECT_EQ(p.constraints[1].tolerance, 1e-3);
    VR_free(&vc);
}

// A bound at or beyond the bound range is no bound: no row for it, and a
// variable does not start at -1e20.
TEST(LocalSearchModel, BoundsBeyondTheBoundRangeAreAbsent)
{
    UserModel u;
    u.addVar(0, -1e20, 1e25);
    u.addVar(1, -3, 1e20);
    Con c;
    c.lo = -1e20;
    c.up = 5;
    c.lin = {{0, 1}, {1, 1}};
    // Same lower side as c, but the upper side is 2e20 and so beyond the range as well. With
    // neither side left the constraint gives no row, which is why one row is expected from two
    // constraints.
    Con freeCon = c;
    freeCon.up = 2e20;
    u.cons = {c, freeCon};
    const Problem p = build(u);
    EXPECT_EQ(p.variables[0].lower_bound, -kInf);
    EXPECT_EQ(p.variables[0].upper_bound, kInf);
    EXPECT_EQ(p.variables[1].lower_bound, -3);
    EXPECT_EQ(p.variables[1].upper_bound, kInf);
    ASSERT_EQ(p.constraints.size(), 1u);
    EXPECT_EQ(p.constraints[0].type, vorano::LessOrEqual);
    vorano::LocalSearchSolver s(p, vorano::LocalSearchParameters{});
    s.initialize();
    // With the default start mode, a variable without bounds starts at 0 and one with a finite
    // lower bound starts there, here at -3.
    EXPECT_EQ(s.get_values(), (std::vector<double>{0, -3}));
}

TEST(LocalSearchModel, CallbackConstraintsAreIgnoredWithALinePerQuadraticTerm)
{
    UserModel u;
    for (int j = 0; j < 2; ++j) u.addVar(0, 0, 1);
    Con plain, general;
    plain.up = 1;
    plain.lin = {{0, 1}};
    general.up = 2;
    general.callback = true;
    general.lin = {{1, 1}};
    // Two quadratic terms and one linear term: the two lines expected below show that the linear
    // term of an ignored constraint is dropped without a message.
    general.quad = {{0, 1, 1}, {1, 1, 2}};
    u.cons = {plain, general};
    vrtest::Captured out;
    const Problem p = build(u, {}, DBL_MAX, &out);
    ASSERT_EQ(p.constraints.size(), 1u);
    EXPECT_EQ(sortedTerms(p.constraints[0]), (std::vector<Term>{{0, -1, 1}}));
    size_t lines = 0;
    // The whole message is compared, including the space before the line break, so a change to the
    // text makes the count 0. Constraint 1 is the callback constraint's index in the user model,
    // not a row number.
    for (const std::string &m : out.messages) lines += m == "Ignoring constraint 1 \n";
    EXPECT_EQ(lines, 2u) << out.text;
}

// Goal 0 minimises and 1 maximises. The rhs is the expected right-hand side after the constant has
// been moved out of the row.
struct ObjectiveCase {
    const char *name;
    int goal;
    double incumbent;
    double constant;
    RowType type;
    double rhs;
};

// The target lies 2 percent of the incumbent's size on its better side, or 0.02 when the incumbent
// is 0; the constant is then subtracted. Minimising from 100 with constant 10 gives 100 - 2 - 10 =
// 88, and maximising from 100 with constant -5 gives 100 + 2 + 5 = 107. The step uses the absolute
// value, so a minimised -100 becomes -102 and not -98.
TEST(LocalSearchModel, ObjectiveRowAsksForABetterValue)
{
    const std::vector<ObjectiveCase> cases = {
        {"minimise, incumbent 100", 0, 100, 0, vorano::LessOrEqual, 98},
        {"minimise, incumbent -100", 0, -100, 0, vorano::LessOrEqual, -102},
        {"minimise, incumbent 0", 0, 0, 0, vorano::LessOrEqual, -0.02},
        {"maximise, incumbent 100", 1, 100, 0, vorano::GreaterOrEqual, 102},
        {"maximise, incumbent -100", 1, -100, 0, vorano::GreaterOrEqual, -98},
        {"maximise, incumbent 0", 1, 0, 0, vorano::GreaterOrEqual, 0.02},
        // The row's terms leave the constant out: the incumbent includes it.
        {"minimise with constant 10, incumbent 100", 0, 100, 10, vorano::LessOrEqual, 88},
        {"maximise with constant -5, incumbent 100", 1, 100, -5, vorano::GreaterOrEqual, 107},
    };
    for (const ObjectiveCase &c : cases) {
        SCOPED_TRACE(c.name);
        UserModel u;
        u.addVar(0, 0, 10);
        u.addVar(0, 0, 10);
        u.objLin = {{0, 3}};
        u.objQuad = {{0, 1, 2}, {1, 1, 1}};
        u.objConstant = c.constant;
        u.goal = c.goal;
        const Problem p = build(u, {}, c.incumbent);
        ASSERT_EQ(p.constraints.size(), 1u);
        const auto &row = p.constraints[0];
        EXPECT_EQ(row.type, c.type);
        EXPECT_NEAR(row.rhs, c.rhs, 1e-12);
        // No slack is allowed on this row: a point that misses the target by a small amount still
        // violates it.
        EXPECT_EQ(row.tolerance, 0.0);
        EXPECT_FALSE(row.is_linear);
        EXPECT_EQ(sortedTerms(row), (std::vector<Term>{{0, -1, 3}, {0, 1, 2}, {1, 1, 1}}));
        expectColumnsMatchRows(p);
    }
}

// The "no incumbent" value depends on the goal: DBL_MAX when minimising, -DBL_MAX when maximising.
// The model has no constraints, so a row appearing here could only be the objective's.
TEST(LocalSearchModel, NoObjectiveRowWithoutIncumbent)
{
    UserModel u;
    u.addVar(0, 0, 10);
    u.objLin = {{0, 1}};
    EXPECT_TRUE(build(u, {}, DBL_MAX).constraints.empty());
    u.goal = 1;
    EXPECT_TRUE(build(u, {}, -DBL_MAX).constraints.empty());
}

// With one variable and one row, 0 is the only valid index of either kind, and each call below
// breaks exactly one of them.
TEST(LocalSearchModel, IndexChecksThrow)
{
    Problem p;
    p.add_variable(0, 0, 1);
    p.add_constraint(vorano::LessOrEqual, 1, 0);
    // Returns the text of the exception so that the checks can tell which index was refused. A
    // call that does not throw gives "no exception", which matches none of the expected texts; an
    // exception of another type escapes and fails the test.
    auto message = [](auto &&call) {
        try {
            call();
        } catch (const std::invalid_argument &e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([&] { p.add_variable_to_constraint(0, 1.0, 1); }),
              "Wrong constraint id when adding a single variable inside the constraint");
    EXPECT_EQ(message([&] { p.add_variable_to_constraint(1, 1.0, 0); }),
              "Wrong variable id when adding a single variable inside the constraint");
    EXPECT_EQ(message([&] { p.add_quad_term_to_constraint(0, 0, 1.0, -1); }),
              "Wrong constraint id when adding a single variable inside the constraint");
    EXPECT_EQ(message([&] { p.add_quad_term_to_constraint(2, 0, 1.0, 0); }),
              "Wrong variable id_1 when adding a single variable inside the constraint");
    EXPECT_EQ(message([&] { p.add_quad_term_to_constraint(0, 2, 1.0, 0); }),
              "Wrong variable id_2 when adding a single variable inside the constraint");
    // The checks must come before the insertion: a refused call leaves the row as it was, even
    // when only the second variable is wrong.
    EXPECT_TRUE(p.constraints[0].terms.empty());
}

TEST(LocalSearchParameters, VariantsAndDefaults)
{
    const vorano::LocalSearchParameters d;
    EXPECT_TRUE(d.name.empty());
    EXPECT_TRUE(d.initial_values.empty());
    EXPECT_EQ(d.initial_value_mode, 0);
    // Exactly 2^-51, twice the double machine epsilon.
    EXPECT_EQ(d.epsilon, std::ldexp(1.0, -51));
    const auto all = vorano::get_local_search_parameters_all(nullptr);
    ASSERT_EQ(all.size(), 4u);
    const char *names[] = {"lb", "ub", "random1", "random2"};
    // random1 and random2 share start mode 2 and differ in their start seed, 0 against 53.
    const int modes[] = {0, 1, 2, 2}, seeds[] = {53, 53, 0, 53};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i].name, names[i]);
        EXPECT_EQ(all[i].initial_value_mode, modes[i]);
        EXPECT_EQ(all[i].initial_value_seed, seeds[i]);
        EXPECT_EQ(all[i].good_move_sample_size, 25);
        EXPECT_FALSE(all[i].clique_moves);
    }
}

}  // namespace

namespace {

// The stores change layout at a solve preparation; the model must not.
TEST(LocalSearchModel, PreparedInstanceGivesTheSameModel)
{
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        const UserModel u = lstest::randomModel(seed, 12, 10, true);
        VR_context *vc = lstest::buildInstance(u, nullptr);
        Problem before;
        before.copy_problem_from_vc({}, vc, vc, DBL_MAX);
        // Prepares the same instance in place, so both copies come from one source and differ only
        // in the storage they are read from.
        ASSERT_EQ(VR_update(vc), 0);
        Problem after;
        after.copy_problem_from_vc({}, vc, vc, DBL_MAX);
        ASSERT_EQ(before.constraints.size(), after.constraints.size());
        for (size_t r = 0; r < before.constraints.size(); ++r) {
            EXPECT_EQ(before.constraints[r].type, after.constraints[r].type);
            EXPECT_EQ(before.constraints[r].rhs, after.constraints[r].rhs);
            // Preparation may reorder the terms, hence the sorted copies. Terms pair up by their
            // indices, which must agree exactly, while coefficients may differ by rounding up to
            // 1e-12.
            const std::vector<Term> a = sortedTerms(before.constraints[r]), b = sortedTerms(after.constraints[r]);
            ASSERT_EQ(a.size(), b.size());
            for (size_t t = 0; t < a.size(); ++t) {
                EXPECT_EQ(std::get<0>(a[t]), std::get<0>(b[t]));
                EXPECT_EQ(std::get<1>(a[t]), std::get<1>(b[t]));
                EXPECT_NEAR(std::get<2>(a[t]), std::get<2>(b[t]), 1e-12);
            }
        }
        // The comparison above covers the rows alone; the columns of the second copy are checked
        // separately against them.
        expectColumnsMatchRows(after);
        VR_free(&vc);
    }
}

}  // namespace

// Cuts of the branch and bound: the conversions from Osi row cuts and from
// constraints, the measures against hand-worked values, application to an
// instance, the printed form and every refusal with its text.
#include <gtest/gtest.h>

#include <OsiRowCut.hpp>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/cut.h"
#include "values_fixture.h"

namespace {

using bnbtest::Problem;
using vorano::Cut;
using vorano::CutType;

// NaN fails every ordered comparison, so a plain lower > upper test would let it through; the
// refusal cases put it in each bound and in the coefficient in turn.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Kept apart from DBL_MAX, which stands for an absent bound in a Cut: infinity is an input to be
// converted or refused, and also the expected result of a violation over a zero norm.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The text of the exception of type E that f throws; "" when it throws none.
template <class E>
std::string thrown(const std::function<void()> &f)
{
    // Only E is caught. An exception of another type passes through to the test framework and
    // fails the test, so each use also checks the exception type. A check against "" relies on the
    // exception carrying a text.
    try {
        f();
    } catch (const E &e) {
        return e.what();
    }
    return "";
}

// n variables, each in [-10, 10], and no rows; a test that needs constraints fills p.rows before
// it calls make.
Problem box(int n)
{
    Problem p;
    p.types.assign(static_cast<size_t>(n), 0);
    p.lb.assign(static_cast<size_t>(n), -10.0);
    p.ub.assign(static_cast<size_t>(n), 10.0);
    return p;
}

class CutTest : public bnbtest::ProblemFixture {};

TEST(CutTypes, DisplayNames)
{
    // A name's position is the numeric value of its enumerator, so a type inserted or moved in
    // CutType has to move here as well.
    const std::vector<std::string> names = {
        "Knapsack",   "Clique",  "Mixed-integer rounding", "Zero-half", "Gomory", "Lift-and-project",
        "Flow-cover", "Probing", "Lazy constraint",        "User"};
    // Has to stop the test on a mismatch, because the loop below indexes names up to
    // kNumberOfCutTypes.
    ASSERT_EQ(names.size(), static_cast<size_t>(vorano::kNumberOfCutTypes));
    for (int t = 0; t < vorano::kNumberOfCutTypes; ++t)
        EXPECT_EQ(vorano::to_string(static_cast<CutType>(t)), names[static_cast<size_t>(t)]);
    // With ten names the valid values are 0 to 9, so 10 and -1 are the nearest values outside on
    // either side; both give an empty name, not an exception.
    EXPECT_EQ(vorano::to_string(static_cast<CutType>(10)), "");
    EXPECT_EQ(vorano::to_string(static_cast<CutType>(-1)), "");
}

TEST_F(CutTest, OsiRowCutsTakeTheirBoundsFromTheSenseAndTheUserNumbering)
{
    struct Case {
        const char *what;
        double lb, ub;  // as given to the row cut
        double lower, upper;
    };
    // OsiRowCut derives its sense from its bounds: E (equal), L (only an
    // upper), G (only a lower), R (both).
    const Case cases[] = {
        {"equality", 4.0, 4.0, 4.0, 4.0},
        {"less-or-equal", -COIN_DBL_MAX, 7.0, -DBL_MAX, 7.0},
        {"greater-or-equal", -2.0, COIN_DBL_MAX, -2.0, DBL_MAX},
        {"ranged with rhs 5 and range 2", 3.0, 5.0, 3.0, 5.0},
    };
    // While no variable is marked as removed, LP columns and variable indices coincide, so the
    // loop expects the columns back unchanged.
    make(box(4));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OsiRowCut row;
        // Deliberately not ascending: the cut must keep the order of the row and leave each
        // coefficient with its own index.
        const int columns[] = {2, 0};
        const double elements[] = {1.5, -2.0};
        row.setRow(2, columns, elements);
        row.setLb(c.lb);
        row.setUb(c.ub);
        const Cut cut(vc, row, CutType::Gomory);
        EXPECT_EQ(cut.type, CutType::Gomory);
        // Exact comparison holds for the ranged row too: rhs 5 minus range 2 is 3 without
        // rounding.
        EXPECT_EQ(cut.lower_bound, c.lower);
        EXPECT_EQ(cut.upper_bound, c.upper);
        EXPECT_EQ(cut.variable_indices, (std::vector<int>{2, 0}));
        EXPECT_EQ(cut.values, (std::vector<double>{1.5, -2.0}));
    }

    // With variables 0 and 2 removed by the presolve, LP column k is the
    // k-th kept variable: columns 0, 1 are variables 1, 3.
    std::vector<int32_t> removed = {1, 0, 1, 0};
    // The instance only borrows the local vector's data, so its own pointer must be back in place
    // before the vector dies. The checks in between are EXPECT, since a failing ASSERT would
    // return before the restore.
    int32_t *saved = vc->var_removed;
    vc->var_removed = removed.data();
    OsiRowCut row;
    const int columns[] = {1, 0};
    const double elements[] = {3.0, 4.0};
    row.setRow(2, columns, elements);
    row.setLb(1.0);
    const Cut mapped(vc, row, CutType::LiftAndProject);
    EXPECT_EQ(mapped.variable_indices, (std::vector<int>{3, 1}));
    // Two variables are kept, so the valid columns are 0 and 1, and 2 is the first without a
    // variable behind it.
    const int beyond[] = {2};
    row.setRow(1, beyond, elements);
    EXPECT_NE(thrown<std::out_of_range>([&] { Cut(vc, row, CutType::Gomory); }), "");
    vc->var_removed = saved;
}

TEST_F(CutTest, OsiRowCutsThatMakeNoInequalityAreRefused)
{
    make(box(2));
    OsiRowCut free_row;  // no bounds: sense N
    const int columns[] = {0};
    const double elements[] = {1.0};
    free_row.setRow(1, columns, elements);
    EXPECT_EQ(thrown<std::runtime_error>([&] { Cut(vc, free_row, CutType::Knapsack); }), "Unknown OSI cut sense: N.");
    // Copied for its single valid term, so that the crossed bounds are the only defect. Two
    // different finite bounds give sense R even when they are in the wrong order, hence the R in
    // the expected text.
    OsiRowCut crossed = free_row;
    crossed.setLb(5.0);
    crossed.setUb(4.0);
    EXPECT_EQ(thrown<std::runtime_error>([&] { Cut(vc, crossed, CutType::Probing); }),
              "lower_bound 5.000000 > upper_bound 4.000000; osi_cut.sense(): R; cut_type: Probing.");
    OsiRowCut nan_element = free_row;
    const double bad[] = {kNaN};
    nan_element.setRow(1, columns, bad);
    // Without a bound the row would have sense N and be refused for that; the upper bound leaves
    // the NaN element as the only reason.
    nan_element.setUb(1.0);
    EXPECT_NE(thrown<std::invalid_argument>([&] { Cut(vc, nan_element, CutType::Probing); }), "");
}

TEST(CutMeasures, ViolationNormAndAngle)
{
    // 3 x0 + 4 x1 in [-1, 10], norm 5: a violation of 2 is 0.4 relative.
    const Cut cut(CutType::User, -1.0, 10.0, {0, 1}, {3.0, 4.0});
    struct Point {
        std::vector<double> x;
        double absolute, relative;
    };
    const Point points[] = {
        {{0.0, 0.0}, 0.0, 0.0},   // inside
        {{2.0, 1.0}, 0.0, 0.0},   // row 10: on the bound
        {{0.0, 3.0}, 2.0, 0.4},   // row 12: above by 2
        {{-1.0, 0.0}, 2.0, 0.4},  // row -3: below by 2
    };
    // sqrt(9 + 16) = 5, the divisor that turns the absolute violation 2 into the relative 0.4.
    EXPECT_EQ(cut.compute_norm(), 5.0);
    for (const Point &p : points) {
        EXPECT_DOUBLE_EQ(cut.compute_absolute_violation(p.x.data()), p.absolute);
        EXPECT_DOUBLE_EQ(cut.compute_violation(p.x.data()), p.relative);
    }

    // The cosine is the dot product over the product of the norms; for the proportional pair (18 +
    // 32) / (5 * 10) = 1. For zero coefficients that quotient would be 0 / 0, and a NaN result
    // would fail EXPECT_NEAR.
    struct Angle {
        const char *what;
        Cut a, b;
        double cosine;
    };
    const Angle angles[] = {
        {"proportional", cut, Cut(CutType::User, 0, 1, {0, 1}, {6.0, 8.0}), 1.0},
        {"opposite", cut, Cut(CutType::User, 0, 1, {0, 1}, {-3.0, -4.0}), -1.0},
        {"disjoint supports", cut, Cut(CutType::User, 0, 1, {2, 3}, {1.0, 1.0}), 0.0},
        // (3, 4, 0) . (0, 4, 3) / 25 = 16 / 25
        {"overlap in one index", Cut(CutType::User, 0, 1, {0, 1}, {3, 4}), Cut(CutType::User, 0, 1, {1, 2}, {4, 3}),
         0.64},
        {"zero coefficients have no direction", cut, Cut(CutType::User, 0, 1, {0, 1}, {0.0, 0.0}), 0.0},
    };
    for (const Angle &a : angles) {
        SCOPED_TRACE(a.what);
        // Checked in both directions, because the result must not depend on which cut's index list
        // is the longer or starts first.
        EXPECT_NEAR(a.a.compute_angle(a.b), a.cosine, 1e-15);
        EXPECT_NEAR(a.b.compute_angle(a.a), a.cosine, 1e-15);
    }
}

TEST(CutRefusals, CoefficientListsAndNonFiniteValues)
{
    EXPECT_EQ(thrown<std::invalid_argument>([] {
                  Cut(CutType::User, 0, 1, {0, 1}, {1.0});
              }),
              "In Cut constructor, vector 'variable_indices' is of size 2 and vector 'values' is of size 1 while "
              "they should be of the same size.");
    // Empty lists are refused only in this constructor; a cut read from a constraint without terms
    // is accepted, as a later test shows.
    EXPECT_EQ(thrown<std::invalid_argument>([] { Cut(CutType::User, 0, 1, {}, {}); }),
              "Try to construct an empty cut.");
    struct Bad {
        const char *what;
        double lower, upper, coefficient;
    };
    // The two infinity rows use the same value for both bounds, so they are not crossed and the
    // refusal must come from the infinity on the wrong side.
    const Bad bad[] = {
        {"NaN coefficient", 0, 1, kNaN}, {"infinite coefficient", 0, 1, kInf}, {"NaN lower bound", kNaN, 1, 1},
        {"NaN upper bound", 0, kNaN, 1}, {"+infinity below", kInf, kInf, 1},   {"-infinity above", -kInf, -kInf, 1},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_NE(thrown<std::invalid_argument>([&] { Cut(CutType::User, b.lower, b.upper, {0}, {b.coefficient}); }),
                  "");
    }
    // -infinity below and +infinity above mean no bound.
    const Cut open(CutType::User, -kInf, kInf, {0}, {1.0});
    EXPECT_EQ(open.lower_bound, -DBL_MAX);
    EXPECT_EQ(open.upper_bound, DBL_MAX);
}

TEST(CutPrint, FourLinesInTheStreamsFormat)
{
    std::ostringstream os;
    // Default stream precision is six significant digits, which gives 1.79769e+308 and 0.333333;
    // the indices 4 1 are printed as given, not sorted.
    os << Cut(CutType::ZeroHalf, -DBL_MAX, 2.5, {4, 1}, {1.0 / 3.0, -2.0});
    EXPECT_EQ(os.str(),
              "Type: Zero-half\nLower bound -1.79769e+308 Upper bound 2.5\nIndices: 4 1\nValues: 0.333333 -2\n");
    std::ostringstream unnamed;
    unnamed << Cut(static_cast<CutType>(10), 0, 1, {0}, {1.0});
    // Seven characters cover the label, its space and the line break: a type without a name still
    // gets its line.
    EXPECT_EQ(unnamed.str().substr(0, 7), "Type: \n");
}

TEST_F(CutTest, ConstraintsBecomeCutsAndCutsBecomeConstraints)
{
    Problem p = box(3);
    // Each row lists lower bound, upper bound, indices and coefficients. The first has its indices
    // descending, the second has no lower bound.
    p.rows = {{1.0, 6.0, {2, 0}, {5.0, -1.0}}, {-DBL_MAX, 3.0, {1}, {2.0}}};
    make(p);
    const Cut first(vc, 0, CutType::LazyConstraint);
    EXPECT_EQ(first.type, CutType::LazyConstraint);
    EXPECT_EQ(first.lower_bound, 1.0);
    EXPECT_EQ(first.upper_bound, 6.0);
    // The row's terms in the order the Jacobian row holds them.
    ASSERT_EQ(first.variable_indices.size(), 2u);
    // Each value is looked up through its index, so the check holds for either order of the two
    // terms.
    for (size_t k = 0; k < 2; ++k) EXPECT_EQ(first.values[k], first.variable_indices[k] == 2 ? 5.0 : -1.0);
    const Cut second(vc, 1, CutType::User);
    EXPECT_EQ(second.upper_bound, 3.0);
    // Any value at or below -1e20 is accepted as no bound, without tying the test to one
    // representation.
    EXPECT_LE(second.lower_bound, -1e20);

    // The instance has constraints 0 and 1, so 2 is the first invalid id.
    EXPECT_EQ(thrown<std::invalid_argument>([&] { Cut(vc, 2, CutType::User); }),
              "Failed in 'Cut::Cut(VR_context*, ConstraintId, CutType)'; constraint_id: 2; "
              "number_of_constraints(vc): 2.");
    EXPECT_NE(thrown<std::invalid_argument>([&] { Cut(vc, -1, CutType::User); }), "");

    // Applied one after another: consecutive new constraints at the end;
    // absent bounds keep the defaults of a new constraint.
    int fresh = -1;
    // This untouched constraint takes id 2 and supplies the default bounds to compare with. The
    // cuts applied next therefore become 3 and 4, and the count is 2 + 1 + 2 = 5.
    ASSERT_EQ(VR_add_con(vc, &fresh), 0);
    double default_lower = 0, default_upper = 0;
    ASSERT_EQ(VR_get_con_lobnd(vc, fresh, &default_lower), 0);
    ASSERT_EQ(VR_get_con_upbnd(vc, fresh, &default_upper), 0);
    const Cut open(CutType::User, -DBL_MAX, DBL_MAX, {0, 1}, {1.0, 1.0});
    const Cut ranged(CutType::User, -2.0, 4.0, {2}, {7.0});
    open.apply(vc);
    ranged.apply(vc);
    int m = 0;
    ASSERT_EQ(VR_get_number_cons(vc, &m), 0);
    ASSERT_EQ(m, 5);
    // Comes after the last added row and before the cuts are read back from the instance.
    ASSERT_EQ(VR_update(vc), 0);
    const Cut back_open(vc, 3, CutType::User);
    EXPECT_EQ(back_open.variable_indices, (std::vector<int>{0, 1}));
    double lower = 0, upper = 0;
    ASSERT_EQ(VR_get_con_lobnd(vc, 3, &lower), 0);
    ASSERT_EQ(VR_get_con_upbnd(vc, 3, &upper), 0);
    EXPECT_EQ(lower, default_lower);
    EXPECT_EQ(upper, default_upper);
    const Cut back_ranged(vc, 4, CutType::User);
    EXPECT_EQ(back_ranged.lower_bound, -2.0);
    EXPECT_EQ(back_ranged.upper_bound, 4.0);
    EXPECT_EQ(back_ranged.values, (std::vector<double>{7.0}));
}

TEST_F(CutTest, AConstraintWithoutTermsGivesACutWithoutTerms)
{
    Problem p = box(2);
    p.rows = {{0.0, 1.0, {}, {}}};
    make(p);
    const Cut empty(vc, 0, CutType::User);
    EXPECT_TRUE(empty.variable_indices.empty());
    EXPECT_EQ(empty.compute_norm(), 0.0);
    const double x[] = {0.0, 0.0};
    EXPECT_TRUE(std::isnan(empty.compute_violation(x)));  // 0 / 0
    const Cut other(CutType::User, 0, 1, {0}, {1.0});
    // No terms: no angle, and no read past either list.
    EXPECT_EQ(empty.compute_angle(other), 0.0);
    EXPECT_EQ(other.compute_angle(empty), 0.0);
    EXPECT_EQ(empty.compute_angle(empty), 0.0);
    // Applied, it is again a row without terms, with its bounds.
    empty.apply(vc);
    ASSERT_EQ(VR_update(vc), 0);
    // Row 0 is the original, so the applied copy is row 1.
    const Cut again(vc, 1, CutType::User);
    EXPECT_TRUE(again.variable_indices.empty());
    EXPECT_EQ(again.lower_bound, 0.0);
    EXPECT_EQ(again.upper_bound, 1.0);
    // A row without terms that 0 cannot meet: violation 1 over norm 0.
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 2.0), 0);
    ASSERT_EQ(VR_set_con_lobnd(vc, 0, 1.0), 0);
    // The row now asks for [1, 2] while its activity is 0 at any point, so it falls short by 1 and
    // the relative violation is 1 / 0. A new cut is built to pick up the changed bounds.
    const Cut unreachable(vc, 0, CutType::User);
    EXPECT_EQ(unreachable.compute_absolute_violation(x), 1.0);
    EXPECT_EQ(unreachable.compute_violation(x), kInf);
}

TEST_F(CutTest, AFailingCallOfApplyNamesIt)
{
    make(box(2));
    // The constructor is given no instance and so cannot know that only variables 0 and 1 exist;
    // index 5 is first rejected when apply passes it on.
    const Cut bad_index(CutType::User, 0.0, 1.0, {5}, {1.0});
    const std::string text = thrown<std::runtime_error>([&] { bad_index.apply(vc); });
    // rfind from position 0 tests for a prefix. The prefix ends at the minus sign, so the code
    // must be negative but its value is left open.
    EXPECT_EQ(text.rfind("Failed to apply cut; VR_add_con_linear_struct_one; return code: -", 0), 0u) << text;
}

}  // namespace

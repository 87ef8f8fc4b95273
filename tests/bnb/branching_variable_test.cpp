// Branching on one variable: the domain split table, the choice of the most
// fractional candidate, and the children of a failed relaxation. Expected
// children are worked out by hand from the bounds and the point.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/branching_fixture.h"
#include "bnb/branching_variable.h"

namespace {

using bnbtest::kBin;
using bnbtest::kCont;
using bnbtest::kInt;
using bnbtest::PointVar;
using vorano::BranchingDecisions;
using vorano::BranchingDecisionVariable;

// Stands for a missing side in a variable's bounds, both in the instances and in the expected
// children.
constexpr double kBig = vrtest::kNoBound;

struct Child {
    double lo, up, priority;
};

// Checks both children in order, with exact comparisons. An ASSERT that fails in here ends only
// this helper, not the test that called it.
void expectChildren(const BranchingDecisions &decisions, long long variable, double value, const Child &first,
                    const Child &second)
{
    ASSERT_EQ(decisions.size(), 2u);
    const Child want[2] = {first, second};
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE("child " + std::to_string(k));
        const auto *d = dynamic_cast<const BranchingDecisionVariable *>(decisions[k].get());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->variable_id, variable);
        // NaN is unequal to itself, so EXPECT_EQ would fail even when the decision carries the
        // expected NaN.
        if (std::isnan(value)) {
            EXPECT_TRUE(std::isnan(d->value));
        } else {
            EXPECT_EQ(d->value, value);
        }
        EXPECT_EQ(d->lower_bound, want[k].lo);
        EXPECT_EQ(d->upper_bound, want[k].up);
        EXPECT_EQ(d->priority, want[k].priority);
    }
}

TEST(BranchingDomainSplit, ChildrenByWhereTheValueLies)
{
    struct Case {
        double lo, up, x;
        Child first, second;
    };
    // Inside the bounds the split is at ceil and floor: 2.5 in [0, 10] gives [3, 10] with priority
    // 0 and [0, 2] with priority 1. Outside, the nearest bound becomes a child of its own with
    // priority 0. Above the range that child comes second, so position and priority are separate
    // expectations. In the last case 4 is below lo = 5 and also above up = 3, and the expected
    // children are those of a value below.
    const Case cases[] = {
        {0, 10, 2.5, {3, 10, 0}, {0, 2, 1}},    // inside: the up child first
        {0, 10, -0.5, {0, 0, 0}, {1, 10, 1}},   // below: the bound nearest the value first
        {0, 10, 11.5, {0, 9, 1}, {10, 10, 0}},  // above
        {0, 10, 3, {3, 10, 0}, {0, 3, 1}},      // an integral value splits at itself
        {-4, -1, -2.75, {-2, -1, 0}, {-4, -3, 1}},
        {5, 3, 4, {5, 5, 0}, {6, 3, 1}},  // no check: lo > up still gives the table's children
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("x = " + std::to_string(c.x));
        // No instance is needed: the split works on the numbers alone, and the id 7 is only
        // carried into the children.
        const auto children = vorano::branch_variable_domain(7, c.lo, c.up, c.x);
        BranchingDecisions decisions;
        // The children come back as plain values, and expectChildren takes owning pointers, so
        // each one is copied.
        for (const auto &child : children) decisions.push_back(std::make_unique<BranchingDecisionVariable>(child));
        expectChildren(decisions, 7, c.x, c.first, c.second);
    }
}

struct ChoiceCase {
    const char *what;
    std::vector<PointVar> vars;
    std::vector<int> priorities;  // empty: none
    long long chosen;
};

void PrintTo(const ChoiceCase &c, std::ostream *os) { *os << c.what; }

class BranchingMostFractional : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(BranchingMostFractional, ChoosesTheCandidateTheRulesRankFirst)
{
    const ChoiceCase &c = GetParam();
    VR_context *vc = bnbtest::pointInstance(c.vars, {}, c.priorities);
    ASSERT_NE(vc, nullptr);
    const BranchingDecisions decisions = vorano::branching_most_fractional(vc);
    // The expected children are derived from the chosen variable, whose value is fractional and
    // inside its bounds in each case: 6.9 in [0, 10] must give [7, 10] and then [0, 6].
    const PointVar &v = c.vars[static_cast<size_t>(c.chosen)];
    expectChildren(decisions, c.chosen, v.x, {std::ceil(v.x), v.up, 0}, {v.lo, std::floor(v.x), 1});
    VR_free(&vc);
}

// The ranking shows case by case: a larger priority first, then binary before integer, then the
// larger distance to the nearest integer, then the smaller index. So 1.01 with priority 3 beats a
// binary at 0.5 with priority 2, and without priorities a binary at 0.1 beats an integer at 4.5. A
// value 1e-9 from an integer counts as integral.
const ChoiceCase kChoiceCases[] = {
    {"equal fractionality: the smaller index", {{kInt, 0, 10, 2.5}, {kInt, 0, 10, 3.5}}, {}, 0},
    {"larger fractionality, later index", {{kInt, 0, 10, 2.3}, {kInt, 0, 10, 3.6}}, {}, 1},
    {"binary 0.1 beats integer 0.5", {{kInt, 0, 10, 4.5}, {kBin, 0, 1, 0.1}}, {}, 1},
    {"priority 3 beats priority 2", {{kBin, 0, 1, 0.5}, {kInt, 0, 10, 1.01}}, {2, 3}, 1},
    {"equal priorities fall through to the type", {{kInt, 0, 10, 4.5}, {kBin, 0, 1, 0.2}}, {1, 1}, 1},
    {"continuous and integral values are no candidates",
     {{kCont, 0, 10, 2.5}, {kInt, 0, 10, 3}, {kInt, 0, 10, 4 + 1e-9}, {kInt, 0, 10, 6.9}},
     {},
     3},
    {"a value outside its bounds is no candidate", {{kInt, 0, 2, 2.5}, {kInt, 0, 10, 1.1}}, {}, 1},
    {"halves round to even: 1.5 and 2.5 tie", {{kInt, 0, 10, 1.5}, {kInt, 0, 10, 2.5}}, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, BranchingMostFractional, ::testing::ValuesIn(kChoiceCases),
                         [](const ::testing::TestParamInfo<ChoiceCase> &info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(BranchingMostFractionalCompare, EachTestDecidesOnlyWhenItSeparates)
{
    // x0 inside its bounds, x1 outside, x2 binary, x3 integer; all 0.5 off.
    VR_context *vc = bnbtest::pointInstance(
        {{kInt, 0, 10, 2.5}, {kInt, 0, 2, 2.5}, {kBin, 0, 1, 0.5}, {kInt, 0, 10, 0.5}, {kInt, 0, 10, 0.25}});
    ASSERT_NE(vc, nullptr);
    const auto better = vorano::branching_most_fractional_strictly_better;
    // Both are integers at 2.5; only the upper bounds, 10 and 2, differ, so nothing but the bounds
    // test can separate them.
    EXPECT_TRUE(better(vc, 0, 1));  // inside beats outside
    EXPECT_FALSE(better(vc, 1, 0));
    EXPECT_TRUE(better(vc, 2, 3));  // binary beats integer
    EXPECT_FALSE(better(vc, 3, 2));
    // 2.5 and 0.5 are equally far from an integer, and the index does not break the tie here.
    // Preferring the smaller index is therefore not the work of this comparison.
    EXPECT_FALSE(better(vc, 0, 3));  // equal: not strictly better either way
    EXPECT_FALSE(better(vc, 3, 0));
    // Same type and both inside their bounds, so the distance decides: 0.5 against 0.25.
    EXPECT_TRUE(better(vc, 3, 4));
    VR_free(&vc);
}

TEST(BranchingMostFractional, NoCandidateThrows)
{
    // No variable at all, and variables none of which is a candidate.
    for (int program = 0; program < 2; ++program) {
        // The second program rules out each variable for a different reason: 3 is integral, the
        // next is continuous, and 2.5 exceeds its upper bound 2.
        VR_context *vc = program == 0
                             ? vrtest::newCapturedInstance(nullptr)
                             : bnbtest::pointInstance({{kInt, 0, 10, 3}, {kCont, 0, 10, 2.5}, {kInt, 0, 2, 2.5}});
        ASSERT_NE(vc, nullptr);
        bnbtest::expectThrowText<std::logic_error>([&] { vorano::branching_most_fractional(vc); },
                                                   "No variable found to branch on in variable branching.");
        VR_free(&vc);
    }
}

struct FailedCase {
    const char *what;
    std::vector<PointVar> vars;
    long long variable;
    Child first, second;
};

void PrintTo(const FailedCase &c, std::ostream *os) { *os << c.what; }

class BranchingFailedRelaxation : public ::testing::TestWithParam<FailedCase> {};

// Each child applies to the node's instance, and the two children split the
// variable's integer range into disjoint halves that together cover it.
TEST_P(BranchingFailedRelaxation, BranchesOnAFreeIntegerVariable)
{
    const FailedCase &c = GetParam();
    VR_context *vc = bnbtest::pointInstance(c.vars);
    ASSERT_NE(vc, nullptr);
    // The precondition of the call below: with every integer variable fixed it throws instead of
    // returning children.
    EXPECT_FALSE(vorano::integer_variables_all_fixed(vc));
    const BranchingDecisions decisions = vorano::branching_failed_relaxation(vc);
    ASSERT_EQ(decisions.size(), 2u);
    // The table gives no split value, so it is read from the first child. The helper's value check
    // then only demands that both children carry the same one.
    const auto *d = dynamic_cast<const BranchingDecisionVariable *>(decisions[0].get());
    ASSERT_NE(d, nullptr);
    expectChildren(decisions, c.variable, d->value, c.first, c.second);
    for (const auto &decision : decisions) {
        // Every child is applied to a new instance with the parent's bounds, since the first
        // child's bounds would already exclude the second's range.
        VR_context *child = bnbtest::pointInstance(c.vars);
        EXPECT_NO_THROW(decision->apply(child)) << decision->to_string();
        VR_free(&child);
    }
    VR_free(&vc);
}

// Comparisons with NaN are false, so a range test written only as x < lo or x > up would let it
// through as a usable value.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Appears only as a relaxation value; missing bounds use kBig.
const double kInfinity = std::numeric_limits<double>::infinity();

// One bad integer value discards the whole point, even if another variable is fractional. The
// fallback, also used when nothing is fractional, takes the widest free domain and splits at the
// floor of its middle: [-2, 1] has middle -0.5, floor -1, giving [0, 1] and [-2, -1]. The up child
// starts one above the split, so an integral middle such as 5 in [0, 10] stays in the down child
// only, unlike in branch_variable_domain, where both children keep it.
const FailedCase kFailedCases[] = {
    {"usable fractional point: the most fractional", {{kInt, 0, 10, 2.2}, {kInt, 0, 3, 1.5}}, 1, {2, 3, 0}, {0, 1, 1}},
    {"NaN in the point: the widest domain at its middle",
     {{kInt, 0, 3, 1.5}, {kInt, 0, 10, kNaN}},
     1,
     {6, 10, 0},
     {0, 5, 1}},
    {"infinite value", {{kInt, 0, 4, kInfinity}, {kInt, 0, 3, 1.5}}, 0, {3, 4, 0}, {0, 2, 1}},
    {"value outside its bounds", {{kInt, -2, 1, 0.5}, {kInt, 0, 2, 7.5}}, 0, {0, 1, 0}, {-2, -1, 1}},
    {"integral-looking point: the widest not-fixed variable, fixed ones skipped",
     {{kInt, 0, 100, 50}, {kInt, 0, 9, 1}, {kBin, 0, 1, 0}},
     0,
     {51, 100, 0},
     {0, 50, 1}},
    {"equal widths: the smaller index", {{kInt, 4, 4, 4}, {kBin, 0, 1, 0}, {kBin, 0, 1, 1}}, 1, {1, 1, 0}, {0, 0, 1}},
    {"upper side infinite: the finite bound alone",
     {{kInt, 0, 1, kNaN}, {kInt, -3, kBig, 0}},
     1,
     {-2, kBig, 0},
     {-3, -3, 1}},
    {"lower side infinite", {{kInt, -kBig, 5, kNaN}}, 0, {5, 5, 0}, {-kBig, 4, 1}},
    {"both sides infinite: at 0 | 1", {{kInt, -kBig, kBig, kNaN}}, 0, {1, kBig, 0}, {-kBig, 0, 1}},
};

INSTANTIATE_TEST_SUITE_P(Cases, BranchingFailedRelaxation, ::testing::ValuesIn(kFailedCases),
                         [](const ::testing::TestParamInfo<FailedCase> &info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(BranchingFailedRelaxation, LeafHasNothingToBranchOn)
{
    // The free continuous variable does not count, so this is a leaf. The NaN makes the point
    // unusable although its variable is fixed at 2.
    VR_context *vc = bnbtest::pointInstance({{kInt, 2, 2, kNaN}, {kCont, 0, 10, 3.5}, {kBin, 1, 1, 1}});
    ASSERT_NE(vc, nullptr);
    EXPECT_TRUE(vorano::integer_variables_all_fixed(vc));
    EXPECT_FALSE(vorano::relaxation_point_usable(vc));
    bnbtest::expectThrowText<std::logic_error>([&] { vorano::branching_failed_relaxation(vc); },
                                               "No free integer variable to branch on after a failed relaxation.");
    VR_free(&vc);
}

TEST(BranchingFailedRelaxation, UsablePointTests)
{
    struct Case {
        std::vector<PointVar> vars;
        bool usable;
    };
    // Usable means finite and within the bounds up to a tolerance, for integer and binary
    // variables; it does not ask for integrality, as 2.5 shows.
    const Case cases[] = {
        {{{kInt, 0, 10, 2.5}, {kCont, 0, 1, kNaN}}, true},  // only integer values matter
        {{{kInt, 0, 10, 10 + 1e-9}}, true},                 // within the tolerance of a bound
        {{{kInt, 0, 10, 10.1}}, false},
        {{{kInt, 0, 10, -kInfinity}}, false},
        {{{kBin, 0, 1, kNaN}}, false},
    };
    for (const Case &c : cases) {
        VR_context *vc = bnbtest::pointInstance(c.vars);
        ASSERT_NE(vc, nullptr);
        EXPECT_EQ(vorano::relaxation_point_usable(vc), c.usable) << c.vars[0].x;
        VR_free(&vc);
    }
}

}  // namespace

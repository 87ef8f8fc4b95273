// The three branching decision kinds: their texts, the checks of a bound
// decision in their order, and that applying a decision changes exactly the
// bounds it names. Expected texts are written out by hand from the values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/branching_decision.h"
#include "bnb/branching_fixture.h"

namespace {

using bnbtest::kBin;
using bnbtest::kInt;
using vorano::BranchingDecisionGub;
using vorano::BranchingDecisionVariable;
using vorano::BranchingDecisionVariables;

TEST(BranchingDecisionText, KindsPrintTheirBounds)
{
    struct Case {
        std::unique_ptr<vorano::AbstractBranchingDecision> decision;
        const char *text;
    };
    // Filled by push_back because each case owns its decision through a unique_ptr, and an
    // initializer list would need to copy it.
    std::vector<Case> cases;
    // Only the index and the two bounds reach the text; the branching value 2.5 does not.
    cases.push_back({std::make_unique<BranchingDecisionVariable>(3, 2.5, 2, 5), "(3,2,5)"});
    // Default stream format: six significant digits, shortest notation.
    cases.push_back({std::make_unique<BranchingDecisionVariable>(12, 0.0, -1e6, 1234567), "(12,-1e+06,1.23457e+06)"});
    cases.push_back({std::make_unique<BranchingDecisionVariable>(0, 0.0, -3, 0.5), "(0,-3,0.5)"});
    cases.push_back({std::make_unique<BranchingDecisionVariables>(
                         std::vector<BranchingDecisionVariable>{{1, 0.2, 0, 0}, {4, 0.7, 1, 1}}),
                     "((1,0,0)(4,1,1))"});
    cases.push_back({std::make_unique<BranchingDecisionVariables>(), "()"});
    // Unlike the empty list above, this decision has members 0 and 2, yet its text shows none of
    // them, so two different decisions of this kind cannot be told apart by text.
    cases.push_back({std::make_unique<BranchingDecisionGub>(std::vector<long long>{0, 2}), "()"});
    for (const Case &c : cases) EXPECT_EQ(c.decision->to_string(), c.text);
}

TEST(BranchingDecisionText, VariableDecisionCopiesAllMembers)
{
    // Every member gets a different value, so a copy that swapped or dropped one would fail a
    // check below.
    const BranchingDecisionVariable a(7, 2.25, 3, 9, 1.0);
    const BranchingDecisionVariable b(a);
    EXPECT_EQ(b.variable_id, 7);
    EXPECT_EQ(b.value, 2.25);
    EXPECT_EQ(b.lower_bound, 3.0);
    EXPECT_EQ(b.upper_bound, 9.0);
    EXPECT_EQ(b.priority, 1.0);
}

// x0 integer in [0, 10], x1 integer in [2, 6]; tightened bounds, when lent,
// [1, 9] and [2, 6].
struct ApplyCase {
    const char *what;
    BranchingDecisionVariable decision;
    bool tight;
    const char *error;  // the exact text; null: the decision applies
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's description on
// failure instead of the raw bytes of the struct.
void PrintTo(const ApplyCase &c, std::ostream *os) { *os << c.what; }

class BranchingDecisionApply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(BranchingDecisionApply, ChecksInOrderAndSetsOnlyItsBounds)
{
    const ApplyCase &c = GetParam();
    VR_context *vc = bnbtest::pointInstance({{kInt, 0, 10, 0}, {kInt, 2, 6, 0}});
    ASSERT_NE(vc, nullptr);
    // Sets how far a bound may lie from an integer: the case 2.0000000001 is about 1e-10 away from
    // 2 and passes, while 2.5 is refused.
    vc->opt.mip_integer_tol = 1e-8;
    {
        // The inner block ends the lifetime of this object before VR_free runs, so its destructor
        // still sees a live instance. Empty vectors stand for the cases without tight bounds.
        bnbtest::LentTightBounds tight(vc, c.tight ? std::vector<double>{1, 2} : std::vector<double>{},
                                       c.tight ? std::vector<double>{9, 6} : std::vector<double>{});
        // Snapshot taken before apply. The success branch edits only the decision's own variable
        // in it, so the comparison at the end also catches a change to the other variable; the
        // failure branch leaves it untouched.
        std::vector<double> lo = bnbtest::lowerBounds(vc), up = bnbtest::upperBounds(vc);
        BranchingDecisionVariable decision = c.decision;
        if (c.error == nullptr) {
            EXPECT_NO_THROW(decision.apply(vc));
            // Indexing is sound here because the out-of-range indices, 2 and -1, occur only in
            // cases that expect an error and take the other branch.
            lo[static_cast<size_t>(decision.variable_id)] = decision.lower_bound;
            up[static_cast<size_t>(decision.variable_id)] = decision.upper_bound;
        } else {
            bnbtest::expectThrowText<std::exception>([&] { decision.apply(vc); }, c.error);
        }
        // A refused decision leaves the instance as it was.
        EXPECT_EQ(bnbtest::lowerBounds(vc), lo);
        EXPECT_EQ(bnbtest::upperBounds(vc), up);
    }
    VR_free(&vc);
}

// Rows that break several rules pin the order of the checks: index 2 with lower bound 2.5 must
// report the index. The tight-bound rows pass the plain bound and fail only the tighter one, such
// as upper 10, which equals the bound 10 but exceeds the tight 9. NaN compares false with
// everything, so the range comparisons could not catch it and the integer test has to. A decision
// counts as useless only when both bounds equal the current ones; [1, 9] equals the tight bounds
// but still narrows [0, 10], so it applies.
const ApplyCase kApplyCases[] = {
    {"raise lower by one", {0, 0.5, 1, 10}, false, nullptr},
    {"lower up to the upper", {1, 5.5, 6, 6}, false, nullptr},
    {"lower a hair above an integer", {0, 1.5, 2.0000000001, 10}, false, nullptr},
    {"narrower than bounds, equal to tight", {0, 4.5, 1, 9}, true, nullptr},
    {"index equal to num_vars, before the integer test",
     {2, 0.5, 2.5, 3},
     false,
     "Variable index '2' out of range [02]."},
    {"negative index", {-1, 0.5, 0, 1}, false, "Variable index '-1' out of range [02]."},
    {"fractional lower", {0, 2.2, 2.5, 10}, false, "New lower bound '2.500000' of variable '0' is not an integer."},
    {"fractional upper", {0, 2.2, 0, 2.5}, false, "New upper bound '2.500000' of variable '0' is not an integer."},
    {"NaN lower", {0, 2.2, std::nan(""), 10}, false, "New lower bound 'nan' of variable '0' is not an integer."},
    {"lower below the bound",
     {1, 2.2, 1, 6},
     false,
     "New lower bound '1.000000' of variable '1' is strictly lesser than current xLoBnd 2.000000."},
    {"lower below the tight bound",
     {0, 2.2, 0, 5},
     true,
     "New lower bound '0.000000' of variable '0' is strictly lesser than current xLoTight 1.000000."},
    {"upper above the bound",
     {0, 2.2, 3, 11},
     false,
     "New upper bound '11.000000' of variable '0' is strictly greater than current xUpBnd 10.000000."},
    {"upper above the tight bound",
     {0, 2.2, 3, 10},
     true,
     "New upper bound '10.000000' of variable '0' is strictly greater than current xUpTight 9.000000."},
    {"useless without tight bounds",
     {1, 4.5, 2, 6},
     false,
     "Useless branching decision on variable '1'. Bnds '[2.000000, 6.000000]'. New bounds '[2.000000, 6.000000]'."},
    {"useless with tight bounds",
     {1, 4.5, 2, 6},
     true,
     "Useless branching decision on variable '1'. Bnds '[2.000000, 6.000000]'. Tight '[2.000000, 6.000000]'. New "
     "bounds '[2.000000, 6.000000]'."},
};

INSTANTIATE_TEST_SUITE_P(Cases, BranchingDecisionApply, ::testing::ValuesIn(kApplyCases),
                         [](const ::testing::TestParamInfo<ApplyCase> &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // index is used rather than the description, which has spaces and
                             // commas.
                             return "case" + std::to_string(info.index);
                         });

TEST(BranchingDecisionList, AppliesInOrderAndStopsAtTheFirstFailure)
{
    VR_context *vc = bnbtest::pointInstance({{kInt, 0, 10, 0}, {kInt, 0, 10, 0}, {kInt, 0, 10, 0}});
    ASSERT_NE(vc, nullptr);
    // Each element moves one side and repeats the current value on the other, which is accepted
    // because the decision as a whole still changes something. Variable 1 is not listed and must
    // keep [0, 10].
    BranchingDecisionVariables list({{0, 0.5, 1, 10}, {2, 3.5, 0, 3}});
    list.apply(vc);
    EXPECT_EQ(bnbtest::lowerBounds(vc), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(bnbtest::upperBounds(vc), (std::vector<double>{10, 10, 3}));

    // The second element widens x0 again: the first stays applied.
    BranchingDecisionVariables failing({{1, 0.5, 1, 10}, {0, 0.5, 0, 10}, {2, 0.5, 1, 3}});
    // This relies on the first list having raised the lower bound of variable 0 to 1; against the
    // initial 0 the second element would not widen anything.
    EXPECT_THROW(failing.apply(vc), std::logic_error);
    // Variable 1 now has lower bound 1 from the first element. Variable 2 still has 0, although
    // [1, 3] would have been acceptable, which shows that the third element was never reached.
    EXPECT_EQ(bnbtest::lowerBounds(vc), (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(bnbtest::upperBounds(vc), (std::vector<double>{10, 10, 3}));
    VR_free(&vc);
}

TEST(BranchingDecisionGubApply, FixesTheListedUpperBoundsToZero)
{
    VR_context *vc = bnbtest::pointInstance({{kBin, 0, 1, 0.5}, {kBin, 0, 1, 0.5}, {kBin, 0, 1, 0}, {kBin, 0, 1, 0}});
    ASSERT_NE(vc, nullptr);
    // The indices are given out of order on purpose of coverage: both ends of the instance are
    // fixed, and the two variables between them keep their upper bound 1. Lower bounds are not
    // touched.
    BranchingDecisionGub({3, 0}).apply(vc);
    EXPECT_EQ(bnbtest::lowerBounds(vc), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(bnbtest::upperBounds(vc), (std::vector<double>{0, 1, 1, 0}));

    // A member the instance does not have: the setter refuses it, the
    // members before it stay fixed.
    BranchingDecisionGub bad({1, 4, 2});
    // With four variables the valid indices are 0 to 3, so 4 is the first one past the end. It
    // sits between two valid members to show what happens on either side of the failure.
    bnbtest::expectThrowText<std::runtime_error>([&] { bad.apply(vc); },
                                                 "Failed to apply GUB branching decision (VR_set_var_upbnd)");
    // The zeros of variables 0 and 3 come from the first decision and that of variable 1 from the
    // failed one; variable 2, listed after the bad index, keeps 1. A failed apply is therefore not
    // rolled back, and a caller must expect partly changed bounds.
    EXPECT_EQ(bnbtest::upperBounds(vc), (std::vector<double>{0, 0, 1, 0}));
    VR_free(&vc);
}

}  // namespace

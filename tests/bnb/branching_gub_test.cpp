// GUB branching on tables detected from real rows: which equality set is
// chosen, how its free members split into the two children, and that each
// child fixes exactly its half to zero. Expected halves are worked by hand
// from the member order and the point.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "bnb/branching_fixture.h"
#include "bnb/branching_gub.h"
#include "model/gub_table.h"

namespace {

using bnbtest::kBin;
using bnbtest::PointVar;
using vorano::BranchingDecisionGub;
using vrtest::LinearRow;

// sum of the variables = 1 (equality) or <= 1.
LinearRow setRow(const std::vector<int> &vars, bool equality = true)
{
    // A row without a lower side passes -kNoBound, so the same members give either sum = 1 or just
    // sum <= 1; the coefficients are all 1 in both.
    return {vars, std::vector<double>(vars.size(), 1.0), equality ? 1.0 : -vrtest::kNoBound, 1.0};
}

struct GubCase {
    const char *what;
    std::vector<double> x;  // one binary per value
    std::vector<LinearRow> rows;
    std::vector<double> tight_up;          // empty: no tightened bounds; else tight [0, tight_up]
    std::vector<int> priorities;           // empty: none
    std::vector<long long> first, second;  // empty both: no decision
};

// GoogleTest finds this by argument lookup and prints the case's text instead of the raw bytes of
// the struct.
void PrintTo(const GubCase &c, std::ostream *os) { *os << c.what; }

class BranchingGub : public ::testing::TestWithParam<GubCase> {};

TEST_P(BranchingGub, SplitsTheBestEqualitySet)
{
    const GubCase &c = GetParam();
    std::vector<PointVar> vars;
    for (double x : c.x) vars.push_back({kBin, 0, 1, x});
    VR_context *vc = bnbtest::pointInstance(vars, c.rows, c.priorities);
    // The table is built before any tightened bounds are lent, so it holds the full rows; leaving
    // out members fixed by a tight bound is left to branching_gub.
    ASSERT_NE(vc, nullptr);
    const MinlpGubType *table = GUBconstruct(vc);
    ASSERT_NE(table, nullptr);
    // Every row must have been detected as a set, the inequality one included. Otherwise a case
    // that expects no decision could pass just because its table is empty.
    ASSERT_EQ(GUBgetNumberGubs(table), static_cast<int>(c.rows.size()));
    {
        // Lower bounds of 0 go with a given tight_up, and with none both tight pointers are null.
        // The inner block ends before VR_free, so the instance has its own pointers back by then
        // and not ones into the vectors this object owns.
        bnbtest::LentTightBounds tight(
            vc, c.tight_up.empty() ? std::vector<double>{} : std::vector<double>(c.x.size(), 0.0), c.tight_up);
        const vorano::BranchingDecisions decisions = vorano::branching_gub(vc, table);
        if (c.first.empty() && c.second.empty()) {
            EXPECT_TRUE(decisions.empty());
        } else {
            ASSERT_EQ(decisions.size(), 2u);
            // The order of the children is part of the expectation: child 0 must hold the first
            // half and child 1 the second, each with its ids in member order.
            const std::vector<long long> *want[2] = {&c.first, &c.second};
            for (size_t k = 0; k < 2; ++k) {
                const auto *d = dynamic_cast<const BranchingDecisionGub *>(decisions[k].get());
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(d->variable_ids, *want[k]) << "child " << k;
                EXPECT_EQ(d->priority, 0.0);
            }
        }
    }
    VR_free(&vc);
}

// A set needs at least four free members, two of them fractional. Sets are ranked by the priority
// of their fractional members, then by free members, then by fractional ones. The halves follow
// from dealing the fractional members alternately to A and B and then carrying on with the
// integral ones: for 4, 5, 6 fractional and 7 integral that is 4 to A, 5 to B, 6 to A, 7 to B, so
// {4, 6} and {5, 7}.
const GubCase kGubCases[] = {
    {"n1 f1 n2 f2 n3: A = n1 f1 n3, B = n2 f2",
     {0, 0.5, 0, 0.5, 0},
     {setRow({0, 1, 2, 3, 4})},
     {},
     {},
     {0, 1, 4},
     {2, 3}},
    {"four free members, two fractional, qualify", {0.5, 0.5, 0, 0}, {setRow({0, 1, 2, 3})}, {}, {}, {0, 2}, {1, 3}},
    {"five members, one fractional: no set", {0, 0, 0.5, 0, 0}, {setRow({0, 1, 2, 3, 4})}, {}, {}, {}, {}},
    {"a member fixed by its tight bound is left out",
     {0.5, 0, 0.5, 0, 0},
     {setRow({0, 1, 2, 3, 4})},
     {1, 0, 1, 1, 1},
     {},
     {0, 3},
     {2, 4}},
    {"three free members: no set", {0.5, 0, 0.5, 0}, {setRow({0, 1, 2, 3})}, {1, 0, 1, 1}, {}, {}, {}},
    {"an inequality set never branches", {0.5, 0.5, 0, 0}, {setRow({0, 1, 2, 3}, false)}, {}, {}, {}, {}},
    {"more free members win",
     {0.5, 0.5, 0, 0, 0.25, 0.75, 0, 0, 0},
     {setRow({0, 1, 2, 3}), setRow({4, 5, 6, 7, 8})},
     {},
     {},
     {4, 6, 8},
     {5, 7}},
    {"a larger fractional priority wins over more members",
     {0.5, 0.5, 0, 0, 0.25, 0.75, 0, 0, 0},
     {setRow({0, 1, 2, 3}), setRow({4, 5, 6, 7, 8})},
     {},
     {0, 5, 0, 0, 1, 1, 1, 1, 1},
     {0, 2},
     {1, 3}},
    {"priorities of integral members do not count",
     {0.5, 0.5, 0, 0, 0.25, 0.75, 0, 0, 0},
     {setRow({0, 1, 2, 3}), setRow({4, 5, 6, 7, 8})},
     {},
     {0, 0, 9, 0, 0, 0, 0, 0, 0},
     {4, 6, 8},
     {5, 7}},
    {"equal members: more fractional members win",
     {0.5, 0.5, 0, 0, 0.25, 0.25, 0.5, 0},
     {setRow({0, 1, 2, 3}), setRow({4, 5, 6, 7})},
     {},
     {},
     {4, 6},
     {5, 7}},
};

// Test names may hold only letters, digits and underscores, so the index names the case and
// PrintTo supplies its text.
INSTANTIATE_TEST_SUITE_P(Cases, BranchingGub, ::testing::ValuesIn(kGubCases),
                         [](const ::testing::TestParamInfo<GubCase> &info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(BranchingGubTable, NoTableGivesNoDecision)
{
    // Four free members with two at 0.5 would qualify with a table, so the empty result can come
    // only from the null one.
    VR_context *vc = bnbtest::pointInstance({{kBin, 0, 1, 0.5}, {kBin, 0, 1, 0.5}, {kBin, 0, 1, 0}, {kBin, 0, 1, 0}},
                                            {setRow({0, 1, 2, 3})});
    ASSERT_NE(vc, nullptr);
    EXPECT_TRUE(vorano::branching_gub(vc, nullptr).empty());
    VR_free(&vc);
}

TEST(BranchingGubTable, ChildrenFixTheirHalvesAndCutOffThePoint)
{
    const std::vector<PointVar> vars = {
        {kBin, 0, 1, 0}, {kBin, 0, 1, 0.5}, {kBin, 0, 1, 0}, {kBin, 0, 1, 0.5}, {kBin, 0, 1, 0}};
    VR_context *vc = bnbtest::pointInstance(vars, {setRow({0, 1, 2, 3, 4})});
    ASSERT_NE(vc, nullptr);
    const vorano::BranchingDecisions decisions = vorano::branching_gub(vc, GUBconstruct(vc));
    ASSERT_EQ(decisions.size(), 2u);
    // A = {0, 1, 4} and B = {2, 3}: the upper bounds drop to 0 at exactly those indices and stay 1
    // elsewhere.
    const std::vector<double> want_up[2] = {{0, 0, 1, 1, 0}, {1, 1, 0, 0, 1}};
    for (size_t k = 0; k < 2; ++k) {
        // Each child gets a fresh instance because apply changes the bounds. Applied one after the
        // other to the same instance, the two halves would fix all five members to 0, and their
        // sum could no longer be 1.
        VR_context *child = bnbtest::pointInstance(vars, {setRow({0, 1, 2, 3, 4})});
        decisions[k]->apply(child);
        EXPECT_EQ(bnbtest::upperBounds(child), want_up[k]) << "child " << k;
        EXPECT_EQ(bnbtest::lowerBounds(child), std::vector<double>(5, 0.0));
        // Each child fixes one of the two fractional members to zero.
        EXPECT_TRUE(child->app_xUpBnds[1] == 0.0 || child->app_xUpBnds[3] == 0.0);
        VR_free(&child);
    }
    VR_free(&vc);
}

}  // namespace

// GUB detection on prepared instances: which linear rows over binaries make
// an inequality or equality set (the row's constant taken off its bounds),
// which never do, the set order, the iterators, the dump's text, and the
// table's release with the instance and on running out of memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/file_text.h"
#include "common/gub_problem.h"
#include "common/leak_check.h"
#include "core/alloc.h"
#include "model/gub_table.h"

namespace {

using vrtest::kNoBound;
using vrtest::LinearRow;

// What the detection should report for one row. `con` is the row's index, `isInequality` is 1 for
// an at-most-one set and 0 for an exactly-one set, and `members` are variable numbers in the order
// the member iterator must give them.
struct ExpectedSet {
    int con;
    int isInequality;
    std::vector<int> members;
};

// One row pattern and its expected sets. A type a variable is given as 0 continuous, 1 integer, 2
// binary. An empty `sets` means that no row may be taken as a set.
struct DetectCase {
    const char *name;
    std::vector<int> types;
    std::vector<LinearRow> rows;
    std::vector<ExpectedSet> sets;  // in constraint order
};

// The members of set g read through the member iterator.
std::vector<int> membersOf(const MinlpGubType *t, int g)
{
    std::vector<int> out;
    // A cursor of -1 starts a walk, and the iterator moves it on itself. The end is signalled by a
    // negative return, so the loop tests v >= 0: variable 0 is a valid member.
    int32_t it = -1;
    for (int32_t v = GUBiterNextVar(t, g, &it); v >= 0; v = GUBiterNextVar(t, g, &it)) out.push_back(v);
    return out;
}

// GUBdump writes to a stdio stream, so the helper hands it one and returns the text written there
// for an exact comparison.
std::string dumpText(const MinlpGubType *t, const char *title)
{
    return vrtest::writtenText([&](std::FILE *f) { GUBdump(f, t, title); });
}

// Must stay above kCases: both are initialised at run time in the order they are defined, and
// kCases copies this vector.
const std::vector<int> kBin3 = {2, 2, 2};

// A row reads {variables, coefficients, lower, upper, constant}, a set {row, isInequality,
// members}. Negated rows are matched after a change of sign: -x0 - x1 >= -1 is x0 + x1 <= 1. An
// at-most-one row may also carry the lower bound 0 (upper bound 0 when negated), which binaries
// meet anyway. The match is on the bound values, not on what they imply: -1 <= -x0 - x1 <= 1 is
// expected to give no set.
const DetectCase kCases[] = {
    {"at_most_one_of_three", kBin3, {{{0, 1, 2}, {1, 1, 1}, -kNoBound, 1}}, {{0, 1, {0, 1, 2}}}},
    {"at_most_one_lower_zero", kBin3, {{{0, 1}, {1, 1}, 0, 1}}, {{0, 1, {0, 1}}}},
    {"exactly_one", kBin3, {{{0, 1, 2}, {1, 1, 1}, 1, 1}}, {{0, 0, {0, 1, 2}}}},
    {"exactly_one_negated", kBin3, {{{0, 1}, {-1, -1}, -1, -1}}, {{0, 0, {0, 1}}}},
    {"at_most_one_negated", kBin3, {{{1, 2}, {-1, -1}, -1, kNoBound}}, {{0, 1, {1, 2}}}},
    {"at_most_one_negated_upper_zero", kBin3, {{{0, 2}, {-1, -1}, -1, 0}}, {{0, 1, {0, 2}}}},
    // 0.5 + x0 + x1 <= 1.5 is x0 + x1 <= 1.
    {"constant_taken_off", kBin3, {{{0, 1}, {1, 1}, -kNoBound, 1.5, 0.5}}, {{0, 1, {0, 1}}}},
    // 0.5 + x0 + x1 <= 1 is x0 + x1 <= 0.5: no set.
    {"constant_spoils_bound", kBin3, {{{0, 1}, {1, 1}, -kNoBound, 1, 0.5}}, {}},
    // 1 + x0 + x1 = 2 is an equality set.
    {"constant_on_equality", kBin3, {{{0, 1}, {1, 1}, 2, 2, 1.0}}, {{0, 0, {0, 1}}}},
    {"mixed_signs", kBin3, {{{0, 1}, {1, -1}, -kNoBound, 1}}, {}},
    {"integer_member", {2, 2, 1}, {{{0, 1, 2}, {1, 1, 1}, -kNoBound, 1}}, {}},
    {"continuous_member", {2, 0, 2}, {{{0, 1, 2}, {1, 1, 1}, -kNoBound, 1}}, {}},
    {"coefficient_two", kBin3, {{{0, 1}, {2, 1}, -kNoBound, 1}}, {}},
    {"single_member", kBin3, {{{1}, {1}, -kNoBound, 1}}, {}},
    {"upper_two", kBin3, {{{0, 1}, {1, 1}, -kNoBound, 2}}, {}},
    {"covering_row", kBin3, {{{0, 1}, {1, 1}, 1, kNoBound}}, {}},
    {"negated_upper_one", kBin3, {{{0, 1}, {-1, -1}, -1, 1}}, {}},
    {"both_bounds_absent", kBin3, {{{0, 1}, {1, 1}, -kNoBound, kNoBound}}, {}},
    {"empty_rows", kBin3, {{{}, {}, 0, 1}, {{}, {}, -kNoBound, 1}}, {}},
    {"no_rows", kBin3, {}, {}},
    {"sets_among_other_rows",
     {2, 2, 2, 2, 0},
     {{{0, 4}, {1, 1}, -kNoBound, 1}, {{1, 2, 3}, {1, 1, 1}, 1, 1}, {{0, 3}, {1, 1}, -kNoBound, 1}},
     {{1, 0, {1, 2, 3}}, {2, 1, {0, 3}}}},
};

class GubDetect : public ::testing::TestWithParam<DetectCase> {};

// Checks the table in both directions, from set to row and from row to set, so a missed row, an
// extra set and a wrong order all show up.
TEST_P(GubDetect, FindsExactlyTheSetsOfTheRows)
{
    const DetectCase &c = GetParam();
    VR_context *vc = vrtest::linearRowsInstance(c.types, c.rows);
    ASSERT_NE(vc, nullptr);
    MinlpGubType *t = GUBconstruct(vc);
    ASSERT_NE(t, nullptr);
    // The instance holds the table it was given, which is why the test releases only vc.
    EXPECT_EQ(vc->gub_table, t);
    // Fatal on a mismatch, because the loop below uses each expected index as a set number in the
    // table.
    ASSERT_EQ(GUBgetNumberGubs(t), static_cast<int>(c.sets.size()));
    for (size_t g = 0; g < c.sets.size(); ++g) {
        const ExpectedSet &e = c.sets[g];
        const int gi = static_cast<int>(g);
        EXPECT_EQ(GUBgetConNumber(t, gi), e.con) << "set " << g;
        // The expectation stores the inequality flag and the table answers the opposite question,
        // hence the inversion.
        EXPECT_EQ(GUBisEquality(t, gi), e.isInequality == 0 ? 1 : 0) << "set " << g;
        EXPECT_EQ(GUBgetGubNumber(t, e.con), gi);
        EXPECT_EQ(membersOf(t, gi), e.members) << "set " << g;
    }
    // Every row that is not expected as a set must map to -1. In sets_among_other_rows that is row
    // 0, whose variable 4 is continuous.
    for (int i = 0; i < static_cast<int>(c.rows.size()); ++i) {
        bool isSet = false;
        for (const ExpectedSet &e : c.sets) isSet = isSet || e.con == i;
        if (!isSet) {
            EXPECT_EQ(GUBgetGubNumber(t, i), -1) << "row " << i;
        }
    }
    // With no sets, even set number 0 is out of range, and the iterators must still answer -1. The
    // cursor is reset before each call so that every walk starts afresh.
    if (c.sets.empty()) {
        int32_t it = -1;
        EXPECT_EQ(GUBiterNextGub(t, &it), -1);
        it = -1;
        EXPECT_EQ(GUBiterNextGubWithVar(t, 0, &it), -1);
        it = -1;
        EXPECT_EQ(GUBiterNextVar(t, 0, &it), -1);
    }
    VR_free(&vc);
}

// The case name becomes part of the test's name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, GubDetect, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Four sets of 2, 3, 4 and 3 members (rows 0 to 3) over ten binaries.
struct GubOrder : ::testing::Test {
    void SetUp() override
    {
        // Each row qualifies, so set numbers equal row numbers. Row 3 shares variable 0 with row 0
        // and variable 4 with row 1, and it ties with row 1 at three members, which exercises the
        // order among equals.
        const std::vector<int> types(10, 2);
        const std::vector<LinearRow> rows = {{{0, 1}, {1, 1}, -kNoBound, 1},
                                             {{2, 3, 4}, {1, 1, 1}, 1, 1},
                                             {{5, 6, 7, 8}, {1, 1, 1, 1}, -kNoBound, 1},
                                             {{0, 4, 9}, {1, 1, 1}, -kNoBound, 1}};
        vc = vrtest::linearRowsInstance(types, rows);
        ASSERT_NE(vc, nullptr);
        t = GUBconstruct(vc);
    }
    // Releases t as well, since the table belongs to the instance.
    void TearDown() override { VR_free(&vc); }
    VR_context *vc = nullptr;
    MinlpGubType *t = nullptr;
};

TEST_F(GubOrder, SetIteratorWalksLargestSetsFirst)
{
    // Worked by hand from the exchange rule: [0 1 2 3] -> [1 0 2 3] ->
    // [2 0 1 3] -> [2 1 0 3] -> [2 1 3 0].
    std::vector<int> walked;
    int32_t it = -1;
    for (int32_t g = GUBiterNextGub(t, &it); g >= 0; g = GUBiterNextGub(t, &it)) walked.push_back(g);
    EXPECT_EQ(walked, (std::vector<int>{2, 1, 3, 0}));
    EXPECT_EQ(GUBiterNextGub(t, &it), -1);  // stays past the end
}

TEST_F(GubOrder, SetsHoldingAVariableComeInSetOrder)
{
    // The order is [2 1 3 0], so variable 0, held by sets 0 and 3, must yield 3 before 0.
    const struct {
        int var;
        std::vector<int> sets;
    } table[] = {{0, {3, 0}}, {4, {1, 3}}, {7, {2}}, {9, {3}}, {5, {2}}};
    for (const auto &row : table) {
        std::vector<int> found;
        int32_t it = -1;
        for (int32_t g = GUBiterNextGubWithVar(t, row.var, &it); g >= 0; g = GUBiterNextGubWithVar(t, row.var, &it))
            found.push_back(g);
        EXPECT_EQ(found, row.sets) << "variable " << row.var;
        // The cursor counts positions in the order, not set numbers. Variable 7 is only in set 2
        // at position 0, yet the search for a further set runs through all four positions.
        EXPECT_EQ(it, 4) << "the cursor ends past the last position";
    }
}

TEST_F(GubOrder, DumpListsEverySetWithRunningMemberCount)
{
    const std::string expected =
        "--- BEGIN DUMP of MINLP GUB -------------------------\n"
        "GUBs in the application\n"
        "  Number of GUB constraints = 4\n"
        "  [ 0] (ordered as [ 2]) is constraint 0, INEQ\n"
        "    num vars = 2, stored internally from 0 thru 1\n"
        "    [ 0] contains var    0\n"
        "    [ 1] contains var    1\n"
        "  [ 1] (ordered as [ 1]) is constraint 1, EQ\n"
        "    num vars = 3, stored internally from 2 thru 4\n"
        "    [ 2] contains var    2\n"
        "    [ 3] contains var    3\n"
        "    [ 4] contains var    4\n"
        "  [ 2] (ordered as [ 3]) is constraint 2, INEQ\n"
        "    num vars = 4, stored internally from 5 thru 8\n"
        "    [ 5] contains var    5\n"
        "    [ 6] contains var    6\n"
        "    [ 7] contains var    7\n"
        "    [ 8] contains var    8\n"
        "  [ 3] (ordered as [ 0]) is constraint 3, INEQ\n"
        "    num vars = 3, stored internally from 9 thru 11\n"
        "    [ 9] contains var    0\n"
        "    [10] contains var    4\n"
        "    [11] contains var    9\n"
        "---   END DUMP of MINLP GUB -------------------------\n";
    EXPECT_EQ(dumpText(t, "GUBs in the application"), expected);
}

TEST(GubTable, EmptyTableDumpsAndIteratesNothing)
{
    VR_context *vc = vrtest::linearRowsInstance({2, 2}, {});
    MinlpGubType *t = GUBconstruct(vc);
    EXPECT_EQ(dumpText(t, ""),
              "--- BEGIN DUMP of MINLP GUB -------------------------\n"
              "  Number of GUB constraints = 0\n"
              "---   END DUMP of MINLP GUB -------------------------\n");
    // A null table reads as an empty one.
    int32_t it = -1;
    EXPECT_EQ(GUBiterNextGub(nullptr, &it), -1);
    EXPECT_EQ(GUBgetNumberGubs(nullptr), 0);
    VR_free(&vc);
}

// A second detection replaces the first table; the last one goes with the
// instance (the leak checker sees both).
TEST(GubTable, TablesGoWithTheInstance)
{
    VR_context *vc = vrtest::linearRowsInstance({2, 2, 2}, {{{0, 1, 2}, {1, 1, 1}, -kNoBound, 1}});
    GUBconstruct(vc);
    // The pointer from the first call must not be used after this one.
    MinlpGubType *second = GUBconstruct(vc);
    EXPECT_EQ(vc->gub_table, second);
    EXPECT_EQ(GUBgetNumberGubs(second), 1);
    VR_free(&vc);
#ifdef VRTEST_LSAN
    // Runs after VR_free, when neither table may be left. The check returns nonzero on a leak
    // without ending the process.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// Every allocation of a detection failing in turn unwinds with -503 and
// leaves a table the instance's release frees.
TEST(GubTable, OutOfMemoryUnwindsWithoutLeak)
{
    const std::vector<int> types(6, 2);
    const std::vector<LinearRow> rows = {{{0, 1}, {1, 1}, -kNoBound, 1}, {{2, 3, 4, 5}, {1, 1, 1, 1}, 1, 1}};
    bool completed = false;
    // Pass k makes a later allocation fail than the pass before, until a detection gets through.
    // The limit of 100 keeps a detection that never succeeds from looping forever; `completed`
    // then stays false and fails the test.
    for (int64_t k = 1; k < 100 && !completed; ++k) {
        VR_context *vc = vrtest::linearRowsInstance(types, rows);
        // Armed only after the instance is built, so the failure hits the detection and not the
        // setup.
        vrnTestFailAllocAfter(k);
        try {
            MinlpGubType *t = GUBconstruct(vc);
            // Set before the count is checked, so a wrong count is reported once and still ends
            // the loop.
            completed = true;
            EXPECT_EQ(GUBgetNumberGubs(t), 2);
        } catch (const VrnUnwind &u) {
            EXPECT_EQ(u.code, VR_RC_OUT_OF_MEMORY);
        }
        // Reset on both paths, before the release and the next pass's setup, because a detection
        // that completes may not have used up the count.
        vrnTestFailAllocAfter(0);
        VR_free(&vc);
    }
    EXPECT_TRUE(completed);
#ifdef VRTEST_LSAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace

// The linear-constraints manager: the record stack and its growth, the row
// block and its copies into a subproblem, removal of a cut row, the dump,
// and failed growth leaving the manager as it was.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/guard.h"
#include "core/util_misc.h"
#include "cuts/lincons.h"
#include "cuts/separation.h"
#include "common/instance_fixture.h"

namespace {

// Runs the manager of linear constraints through its life on a six-variable instance: cuts enter
// as records and rows, are copied into a subproblem's arrays, and leave them again. Each test
// starts with a fresh, empty manager, and most fill it through the fixture's helper or straight
// through the block calls. Two structures are checked against each other throughout: the records,
// chained by index from the newest to the oldest, and the row block holding bounds and terms. A
// record points into the block by its row and its first term, so both have to move together.
class LinConsTest : public vrtest::InstanceFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the manager is built on its vc; TearDown undoes the two in
        // the opposite order.
        InstanceFixture::SetUp();
        lc = MIPLCconstruct(6, 3, vc);
    }
    void TearDown() override
    {
        MIPLCdestruct(lc);
        InstanceFixture::TearDown();
    }
    // Adds a root cut a·x <= rhs; returns its record index.
    int addCut(std::vector<int> vars, std::vector<double> vals, double rhs, int family = 2)
    {
        // Records are appended, so the count before the call is the new record's index. A cut that
        // is dropped fails the check below, which is why the vanishing cut is added without this
        // helper.
        const int before = MINLPLCgetNumCuts(lc);
        addCutToRootNode(vc, lc, family, static_cast<int>(vars.size()), 0, vars.data(), rhs, vals.data());
        EXPECT_EQ(MINLPLCgetNumCuts(lc), before + 1);
        return before;
    }
    MinlpLinConsType *lc = nullptr;
};

// The array doubles when the 100th record is added, not the 101st: 99 records still fit in a
// capacity of 100, and record 99 takes it to 200.
TEST_F(LinConsTest, HundredthRecordGrowsTheArray)
{
    EXPECT_EQ(lc->record_capacity, 100);
    // Cuts 0 and 6 have the same single term and differ only in the right-hand side; both are
    // kept.
    for (int i = 0; i < 99; ++i) addCut({i % 6}, {1.0}, i);
    EXPECT_EQ(lc->record_capacity, 100);
    const int k = addCut({1, 2}, {1.0, 1.0}, 1000);
    EXPECT_EQ(k, 99);
    EXPECT_EQ(lc->record_capacity, 200);
    // The head is read after the growth, since a pointer taken earlier may refer to the old array.
    // The links are indices and stay good, so the walk still reaches all 100 records.
    const MinlpLinCutType *head = MINLPLCgetUnappliedCuts(lc);
    EXPECT_EQ(head, MINLPLCgetCutFromId(lc, 99));
    EXPECT_EQ(MINLPCutIdPool(head), 99);
    EXPECT_EQ(MINLPCutIdNext(head), 98);
    EXPECT_EQ(computeNumUnappliedCuts(lc, head), 100);
}

TEST_F(LinConsTest, UnappliedListIsAStack)
{
    const int a = addCut({0, 1}, {1, 1}, 1);
    const int b = addCut({2}, {3}, 2, 3);
    const int c = addCut({3, 4, 5}, {1, 2, 3}, 3, 5);
    std::vector<int> walk;
    // The oldest record's link is -1, which ends the walk and must not be looked up as an index.
    for (const MinlpLinCutType *r = MINLPLCgetUnappliedCuts(lc); r != nullptr;
         r = MINLPCutIdNext(r) >= 0 ? MINLPLCgetCutFromId(lc, MINLPCutIdNext(r)) : nullptr)
        walk.push_back(MINLPCutIdPool(r));
    EXPECT_EQ(walk, (std::vector<int>{c, b, a}));
    EXPECT_EQ(MINLPCutIdNext(MINLPLCgetCutFromId(lc, a)), -1);

    // Each record's terms follow it in the block, in its own row.
    const MinlpLinCutType *rc = MINLPLCgetCutFromId(lc, c);
    // The cuts have 2, 1 and 3 terms, so the third one owns row 2 and its terms start at position
    // 2 + 1 = 3, six terms in all.
    EXPECT_EQ(MINLPCutGetIdc(rc), 2);
    EXPECT_EQ(MINLPCutGetStrConId(rc), 3);
    EXPECT_EQ(MINLPCutGetNnz(rc), 3);
    EXPECT_EQ(rc->family, 5);
    EXPECT_EQ(MIPLCgetM(lc), 3);
    EXPECT_EQ(MIPLCgetNNZ(lc), 6);
    EXPECT_EQ(MINLPLCgetCUpBnds(lc)[2], 3.0);
    // A cut a·x <= rhs has no lower side, which the block stores as -DBL_MAX.
    EXPECT_EQ(MINLPLCgetCLoBnds(lc)[2], -DBL_MAX);
    const int vars[3] = {3, 4, 5};
    const double vals[3] = {1, 2, 3};
    // The key is computed from the variables and coefficients alone; the right-hand side takes no
    // part.
    EXPECT_EQ(MINLPCutGetHashKey(rc), static_cast<uint64_t>(computeConstrHashKeyVal(3, vars, vals)));
    for (int t = 3; t < 6; ++t) EXPECT_EQ(lc->term_rows[t], 2);
}

TEST_F(LinConsTest, VanishingCutIsDropped)
{
    int vars[2] = {0, 1};
    double vals[2] = {0.0, -0.0};
    addCutToRootNode(vc, lc, 2, 2, 0, vars, 1.0, vals);
    EXPECT_EQ(MINLPLCgetNumCuts(lc), 0);
    EXPECT_EQ(MIPLCgetM(lc), 0);
}

// Two rows and five terms at row offset 10 and term offset 40.
TEST_F(LinConsTest, BlockCopiesAtOffsets)
{
    const double lbs[2] = {-1, 0}, ubs[2] = {4, 7};
    const int rows[5] = {0, 0, 1, 1, 1}, cols[5] = {0, 3, 1, 2, 5};
    const double vals[5] = {1, 2, 3, 4, 5};
    MIPLCaddConstraints(2, lbs, ubs, 5, rows, cols, vals, lc);
    std::vector<int> types(12, 0), jr(45, -1), jc(45, -1);
    std::vector<double> rl(12, 0), ru(12, 0), jv(45, 0);
    // Only row indices are shifted, by 10; columns are the same variables in both problems. The
    // values go in a separate call, which has to be given the same term offset.
    MIPLCappendConstraints(lc, 10, 40, types.data(), rl.data(), ru.data(), jr.data(), jc.data());
    MIPLCappendJacValues(lc, 40, jv.data());
    EXPECT_EQ(std::vector<int>(jr.begin() + 40, jr.end()), (std::vector<int>{10, 10, 11, 11, 11}));
    EXPECT_EQ(std::vector<int>(jc.begin() + 40, jc.end()), (std::vector<int>{0, 3, 1, 2, 5}));
    EXPECT_EQ(std::vector<double>(jv.begin() + 40, jv.end()), (std::vector<double>{1, 2, 3, 4, 5}));
    // The position just before the offset keeps its marker, so the copy does not write ahead of
    // its range.
    EXPECT_EQ(jr[39], -1);
    EXPECT_EQ(types[10] + types[11], 2);
    EXPECT_EQ(rl[11], 0);
    EXPECT_EQ(ru[10], 4);

    // A second block counts its rows from its own first row.
    const int rows2[1] = {0};
    MIPLCaddConstraints(1, lbs, ubs, 1, rows2, cols, vals, lc);
    // The caller's row 0 becomes row 2, as two rows were there already; its term is the sixth, at
    // position 5.
    EXPECT_EQ(lc->term_rows[5], 2);

    const double x[6] = {1, 1, 1, 1, 1, 1};
    std::vector<double> c(3);
    MIPLCevalC(lc, x, c.data());
    // At x of all ones the activities are the coefficient sums: 1 + 2, 3 + 4 + 5, and 1 for the
    // row added last.
    EXPECT_EQ(c, (std::vector<double>{3, 12, 1}));

    // Replacing the block: term rows lowered by the shift.
    const int shifted[2] = {5, 6};
    // Three rows and six terms give way to two and two. With a shift of 5, the rows 5 and 6 are
    // stored as 0 and 1.
    MIPLCupdateConstraints(2, 5, lbs, ubs, 2, shifted, cols, vals, lc);
    EXPECT_EQ(MIPLCgetM(lc), 2);
    EXPECT_EQ(MIPLCgetNNZ(lc), 2);
    EXPECT_EQ(lc->term_rows[0], 0);
    EXPECT_EQ(lc->term_rows[1], 1);
}

TEST_F(LinConsTest, ApplyingAndRemovingCuts)
{
    const int a = addCut({0, 1}, {1, 1}, 1);
    const int b = addCut({2, 3}, {1, -1}, 0);
    std::vector<int> types(3), jr(4), jc(4);
    std::vector<double> rl(3), ru(3), jv(4);
    // Cut a goes to row 2 with its two terms at positions 1 and 2. Index and value copies are
    // separate calls and must agree on the term offset.
    MIPLCappendOneCut(lc, a, 2, 1, types.data(), rl.data(), ru.data(), jr.data(), jc.data());
    MIPLCappendCutJacValues(lc, a, 1, jv.data());
    EXPECT_EQ(jr[1], 2);
    EXPECT_EQ(jr[2], 2);
    EXPECT_EQ(jc[2], 1);
    EXPECT_EQ(jv[2], 1.0);
    EXPECT_EQ(ru[2], 1.0);
    EXPECT_EQ(MINLPCutToApply(MINLPLCgetCutFromId(lc, a)), 1);
    EXPECT_EQ(MINLPLCgetNumAppliedCuts(lc), 1);
    EXPECT_EQ(MINLPLCgetNumUnAppliedCuts(lc), 1);
    // The removed count already reads 1 here, before any call to removeCutFromCID.
    EXPECT_EQ(MINLPLCgetNumRemovedCuts(lc), 1);
    EXPECT_EQ(computeNumUnappliedCuts(lc, MINLPLCgetUnappliedCuts(lc)), 1);
    // A row no unapplied record has: nothing happens.
    removeCutFromCID(lc, 7);
    EXPECT_EQ(MINLPLCgetNumUnAppliedCuts(lc), 1);

    int listed = 1, missed = 0;
    MinlpLinCutType *head = MINLPLCgetUnappliedCuts(lc);
    // Record a has left the unapplied list, so the search counts a miss and leaves the list alone.
    // Record b is its only member: taking it out lowers listed from 1 to 0 and empties the local
    // head.
    swapCutLlist(lc, MINLPLCgetCutFromId(lc, a), &head, &listed, &missed);
    EXPECT_EQ(missed, 1);
    swapCutLlist(lc, MINLPLCgetCutFromId(lc, b), &head, &listed, &missed);
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(head, nullptr);
    // Cut b is x2 - x3, at this point 3 - 1 = 2, compared without tolerance.
    EXPECT_NEAR(MIPLCevalCutActivity(lc, MINLPLCgetCutFromId(lc, b), std::vector<double>{0, 0, 3, 1, 0, 0}.data(),
                                     1e20),
                2.0, 0.0);
}

// A record made past the array's end grows it first.
TEST_F(LinConsTest, BareRecordsGrowTheArrayToo)
{
    for (int i = 0; i < 150; ++i) EXPECT_EQ(MIPaddCutImpl(lc), i);
    EXPECT_GE(lc->record_capacity, 151);
    // A bare record has no terms yet, which its count shows as -1 rather than 0.
    EXPECT_EQ(MINLPCutGetNnz(MINLPLCgetCutFromId(lc, 149)), -1);
    EXPECT_EQ(computeNumUnappliedCuts(lc, MINLPLCgetUnappliedCuts(lc)), 150);
    MIPLCfreeCutPool(lc);
    EXPECT_EQ(MINLPLCgetNumCuts(lc), 0);
    EXPECT_EQ(MINLPLCgetUnappliedCuts(lc), nullptr);
    // Numbering starts again at 0, and the emptied manager accepts cuts as before.
    EXPECT_EQ(addCut({0}, {1}, 1), 0);
}

// Three cut rows appended after two rows of the subproblem; the middle
// cut's row goes: the rest reads as if it had never been there.
TEST_F(LinConsTest, ErasingACutRow)
{
    addCut({0, 1}, {1, 2}, 1);
    const int mid = addCut({2, 3, 4}, {3, 4, 5}, 2);
    addCut({5}, {6}, 3);
    // The subproblem: rows 0 and 1 with one term each, then the block.
    MinlpRowBlock sub{};
    std::vector<double> lbs(5, -1), ubs(5, 0);
    std::vector<int> rows(8), cols(8), types(5);
    std::vector<double> vals(8);
    rows[0] = 0, cols[0] = 0, vals[0] = 9, ubs[0] = 10;
    rows[1] = 1, cols[1] = 1, vals[1] = 8, ubs[1] = 11;
    // The block follows the subproblem's two rows and two terms: the cuts take rows 2 to 4, and
    // terms 2-3, 4-6 and 7.
    MIPLCappendConstraints(lc, 2, 2, types.data(), lbs.data(), ubs.data(), rows.data(), cols.data());
    MIPLCappendJacValues(lc, 2, vals.data());
    sub = {5, 8, lbs.data(), ubs.data(), rows.data(), cols.data(), vals.data()};

    // Indices, values and bounds are erased by three calls. Terms 4 to 6 go, the last cut's term
    // moves from position 7 to 4, and its row drops from 4 to 3.
    MIPLCeraseOneCut(&sub, lc, mid, 2, 2);
    MIPLCeraseCutJacValues(&sub, lc, mid, 2);
    // The bounds call takes a row of the subproblem: the cut's own row 1 plus the offset 2 gives
    // 3.
    MIPLCeraseBounds(&sub, 2 + static_cast<int>(MINLPPoolGetIdc(mid, lc)));
    ASSERT_EQ(sub.num_rows, 4);
    ASSERT_EQ(sub.num_terms, 5);
    EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 5), (std::vector<int>{0, 1, 2, 2, 3}));
    EXPECT_EQ(std::vector<int>(cols.begin(), cols.begin() + 5), (std::vector<int>{0, 1, 0, 1, 5}));
    EXPECT_EQ(std::vector<double>(vals.begin(), vals.begin() + 5), (std::vector<double>{9, 8, 1, 2, 6}));
    EXPECT_EQ(std::vector<double>(ubs.begin(), ubs.begin() + 4), (std::vector<double>{10, 11, 1, 3}));
}

TEST_F(LinConsTest, DumpShowsOnlyFiniteBounds)
{
    // A magnitude of 1e30 counts as no bound, so the rows show a lower side only, an upper side
    // only, and both.
    const double lbs[3] = {1, -1e30, -2}, ubs[3] = {1e30, 4, 2};
    const int rows[2] = {0, 2}, cols[2] = {1, 5};
    const double vals[2] = {0.5, -1};
    MIPLCaddConstraints(3, lbs, ubs, 2, rows, cols, vals, lc);
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    MIPLCdump(f, lc, "root");
    // The stream's text and size are final only once it is closed; the buffer then belongs to the
    // caller and is freed after the copy.
    std::fclose(f);
    const std::string dump(text, size);
    std::free(text);
    char expected[1024];
    std::snprintf(expected, sizeof expected,
                  "--- BEGIN DUMP of MINLP linear constraints -----------\nroot\n"
                  "  Number of variables   = 6\n  Number of constraints = 3\n"
                  "  %24.16e <= c[0]\n                              c[1] <= %24.16e\n"
                  "  %24.16e <= c[2] <= %24.16e\n  Number of nonzeroes = 2\n"
                  "  jac[   0,   1] = %24.16e\n  jac[   2,   5] = %24.16e\n"
                  "---   END DUMP of MINLP linear constraints -----------\n",
                  1.0, 4.0, -2.0, 2.0, 0.5, -1.0);
    EXPECT_EQ(dump, expected);
}

// Every allocation of a root cut that needs room fails in turn: -503 and
// the manager as it was.
TEST_F(LinConsTest, FailedGrowthLeavesTheManagerAsItWas)
{
    // With 99 records the next cut has to grow the record array, and its 200 terms ask for room in
    // the block as well.
    for (int i = 0; i < 99; ++i) addCut({i % 6}, {1.0}, i);
    std::vector<int> vars(200);
    std::vector<double> vals(200, 1.0);
    for (int t = 0; t < 200; ++t) vars[t] = t % 6;
    const int rows = MIPLCgetM(lc);
    const int64_t terms = MIPLCgetNNZ(lc);
    const MinlpLinCutType *head = MINLPLCgetUnappliedCuts(lc);
    // The index is kept, not just the pointer, because growth may move the records.
    const int headOwn = MINLPCutIdPool(head);
    int rc = -1;
    // Each round lets a later allocation fail, on the same manager, until k lies past the last one
    // and the cut goes in. The limit of 50 only stops a loop that never succeeds.
    for (int64_t k = 1; k < 50 && rc != 0; ++k) {
        vrnTestFailAllocAfter(k);
        rc = vrnRunTrapped(vc, [&] {
            addCutToRootNode(vc, lc, 2, 200, 0, vars.data(), 9.0, vals.data());
            return 0;
        });
        // The failure is switched off before the checks, so that it cannot strike outside the
        // trapped call.
        vrnTestFailAllocAfter(0);
        if (rc == 0) break;
        EXPECT_EQ(rc, VR_RC_OUT_OF_MEMORY);
        EXPECT_EQ(MIPLCgetM(lc), rows);
        EXPECT_EQ(MIPLCgetNNZ(lc), terms);
        EXPECT_EQ(MINLPLCgetNumCuts(lc), 99);
        EXPECT_EQ(lc->record_capacity, 100);
        EXPECT_EQ(MINLPCutIdPool(MINLPLCgetUnappliedCuts(lc)), headOwn);
        EXPECT_EQ(computeNumUnappliedCuts(lc, MINLPLCgetUnappliedCuts(lc)), 99);
    }
    // Tells a loop that ended in success from one that ran into its limit. The failed rounds left
    // nothing behind: just one record and 200 terms were added.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(MINLPLCgetNumCuts(lc), 100);
    EXPECT_EQ(lc->record_capacity, 200);
    EXPECT_EQ(MIPLCgetNNZ(lc), terms + 200);
}

}  // namespace

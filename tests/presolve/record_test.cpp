// The presolve record: what construction builds for the settings in force,
// the operation stack and its growth, the closing of a record, and the error
// report read through the public getter.
#include <string>

#include "core/timers.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_report.h"
#include "presolve/presolve_storage.h"
#include "presolve_fixture.h"
#include "vorano.h"

namespace {

using pstest::Entry;

class RecordTest : public pstest::PresolveTest {
protected:
    // Drops the record the instance still holds before building the next one, so a test can change
    // settings and call this in a loop. A pointer returned by an earlier call is dead afterwards.
    // The result is null when a time limit has been reached.
    Presolve *construct()
    {
        presolveReleaseInstance(vc);
        return PresolveConstruct(vc);
    }
};

TEST_F(RecordTest, StackCapacityFollowsTheProblemSizeUpToOneThousand)
{
    struct Case {
        int32_t n, m, capacity;
    };
    // The capacity is twice the sum of both sizes, capped at 1000: 200 + 100 gives 600, 250 + 250
    // meets the cap exactly, and 700 + 300 would give 2000 but stays at 1000.
    const Case cases[] = {{0, 0, 0}, {1, 0, 2}, {200, 100, 600}, {250, 250, 1000}, {700, 300, 1000}};
    for (const Case &c : cases) {
        vc->num_vars = c.n;
        vc->num_cons = c.m;
        Presolve *ps = construct();
        EXPECT_EQ(vc->presolver, ps);
        EXPECT_EQ(ps->stack->capacity, c.capacity) << c.n << "+" << c.m;
        // The top is the index of the last operation, so an empty stack has -1 and not 0.
        EXPECT_EQ(ps->stack->top, -1);
        EXPECT_EQ(ps->errorIndex, -1);
        vc->num_vars = vc->num_cons = 0;
    }
}

TEST_F(RecordTest, PushesNumberOperationsInOrderAndGrowByOneThousand)
{
    vc->num_vars = 300;  // capacity 600
    Presolve *ps = construct();
    int dummy[3] = {};
    const int32_t types[] = {PSV_FIXED_VAR, PSV_SUBSTITUTION, PSV_IMPLIED_EQ};
    // These pushes fill the stack to its last slot without growing it. Type and data pointer cycle
    // together, so operation 4 carries PSV_SUBSTITUTION and &dummy[1], and a mixed-up entry would
    // show below.
    for (int32_t i = 0; i < 600; ++i) ASSERT_EQ(PSVStackAddOperation(ps->stack, types[i % 3], i, &dummy[i % 3]), 0);
    EXPECT_EQ(ps->stack->capacity, 600);
    // The 601st push finds the stack full and adds a fixed 1000 slots, 600 to 1600, rather than
    // doubling. A null data pointer is accepted.
    ASSERT_EQ(PSVStackAddOperation(ps->stack, PSV_FORCING_CON, 600, nullptr), 0);
    EXPECT_EQ(ps->stack->capacity, 1600);
    EXPECT_EQ(ps->stack->items[600]->id, 600);
    // Read back after the growth, so this also checks that enlarging the stack kept the earlier
    // operations and their order.
    for (int32_t i = 0; i < 600; ++i) {
        const PSVOperation *op = ps->stack->items[i];
        EXPECT_EQ(op->id, i);
        EXPECT_EQ(op->type, types[i % 3]);
        EXPECT_EQ(op->type_index, i);
        EXPECT_EQ(op->data, &dummy[i % 3]);
    }
    EXPECT_EQ(ps->stack->top, 600);
    EXPECT_EQ(out.text.find("Increasing presolve stack"), std::string::npos);
}

TEST_F(RecordTest, EmptyStackGrowsToOneThousandAndThenToTwoThousand)
{
    struct Case {
        int32_t dbg;
        bool printed;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
        vc->opt.presolve_dbg = c.dbg;
        out.text.clear();
        // No problem is set here, so the stack starts with capacity 0 and the very first push has
        // to grow it.
        Presolve *ps = construct();
        ASSERT_EQ(PSVStackAddOperation(ps->stack, PSV_FIXED_VAR, 0, nullptr), 0);
        EXPECT_EQ(ps->stack->capacity, 1000);
        // Starts at 1 because one operation is already on the stack. The loop ends with exactly
        // 1000, still without a second growth; the next push causes it.
        for (int32_t i = 1; i < 1000; ++i) ASSERT_EQ(PSVStackAddOperation(ps->stack, PSV_FIXED_VAR, i, nullptr), 0);
        EXPECT_EQ(ps->stack->capacity, 1000);
        ASSERT_EQ(PSVStackAddOperation(ps->stack, PSV_FIXED_VAR, 1000, nullptr), 0);
        EXPECT_EQ(ps->stack->capacity, 2000);
        EXPECT_EQ(ps->stack->items[1000]->id, 1000);
        const bool printed = out.text.find("Increasing presolve stack size from 0 to 1000\n") != std::string::npos &&
                             out.text.find("Increasing presolve stack size from 1000 to 2000\n") != std::string::npos;
        EXPECT_EQ(printed, c.printed) << "presolve_dbg " << c.dbg;
    }
}

TEST_F(RecordTest, OptionalEntryArraysFollowTheSettingsInForce)
{
    setProblem(3, 2, {{0, 0, 1}, {0, 2, 1}, {1, 1, 1}});
    struct Case {
        int32_t tighten, bigm, redundant;
        bool bounds, coeffs, redundants;
    };
    // Bound tightening is on for settings 1, 3 and 4, and coefficient tightening for 2 and 3. The
    // last case shows that presolveop_bigm alone also brings in the coefficient array, with the
    // tightening setting at 0.
    const Case cases[] = {
        {0, 0, 0, false, false, false}, {1, 0, 0, true, false, false}, {2, 0, 0, false, true, false},
        {3, 0, 1, true, true, true},    {4, 0, 0, true, false, false}, {0, 1, 0, false, true, false},
    };
    for (const Case &c : cases) {
        vc->s.presolve_setting_b = c.tighten;
        vc->opt.presolveop_bigm = c.bigm;
        vc->opt.presolveop_redundant = c.redundant;
        Presolve *ps = construct();
        EXPECT_EQ(ps->strengthenVarBnd != nullptr, c.bounds) << c.tighten;
        EXPECT_EQ(ps->strengthenVarBndCapacity, c.bounds ? 6 : 0) << c.tighten;
        EXPECT_EQ(ps->strengthenVarCoeff != nullptr, c.coeffs) << c.tighten;
        EXPECT_EQ(ps->redundantConstraint != nullptr, c.redundants) << c.tighten;
        // The fixed and substitution arrays exist whatever the settings, while the next three
        // members stay null after construction in all six cases.
        EXPECT_NE(ps->fixed, nullptr);
        EXPECT_NE(ps->substitution, nullptr);
        EXPECT_EQ(ps->impliedEq, nullptr);
        EXPECT_EQ(ps->rowActivity, nullptr);
        EXPECT_EQ(ps->missingRowBuffer, nullptr);
    }
}

TEST_F(RecordTest, ConstructionCopiesTheGradientAndBothJacobianViews)
{
    setProblem(3, 2, {{0, 0, 1.5}, {0, 2, -1}, {1, 1, 4}});
    vc->objgrad[1] = 7.0;
    Presolve *ps = construct();
    // Overwrites the instance's value after construction; the record must still hold the 7 it read
    // before.
    vc->objgrad[1] = 0.0;
    EXPECT_EQ(ps->objGrad[1], 7.0);  // a copy, not a view
    // Entry (0, 2, -1) appears as row 0, column 2 here and as column 2, row 0 in the next check:
    // the two views are transposes of each other.
    EXPECT_EQ(pstest::denseRows(ps->rowJac), (std::vector<std::vector<double>>{{1.5, 0, -1}, {0, 4, 0}}));
    EXPECT_EQ(pstest::denseRows(ps->colJac), (std::vector<std::vector<double>>{{1.5, 0}, {0, 4}, {-1, 0}}));
    for (int32_t c = 0; c < 2; ++c) EXPECT_EQ(ps->conChanged[c], 0);
}

// A solve whose time limit has been reached builds no record: the copies
// of the Jacobian are not made and nothing is left behind (the leak checker
// sees the rest); with the limit lifted the record is built whole.
TEST_F(RecordTest, ReachedTimeLimitBuildsNoRecord)
{
    setProblem(3, 2, {{0, 0, 1.5}, {0, 2, -1}, {1, 1, 4}});
    // Both clocks of timer 0 are started first, so that there is elapsed time to compare with the
    // limits.
    startTimerCPU(vc->timers, 0);
    startTimer(vc->timers, 0);
    for (const char *limit : {"maxtime_real", "maxtime_cpu"}) {
        SCOPED_TRACE(limit);
        const bool real = std::string(limit) == "maxtime_real";
        // One limit is 0, reached at once, while the other is far out of the way, so each clock is
        // shown to stop the construction on its own.
        vc->opt.maxtime_real = real ? 0.0 : 1e8;
        vc->opt.maxtime_cpu = real ? 1e8 : 0.0;
        EXPECT_EQ(construct(), nullptr);
        EXPECT_EQ(vc->presolver, nullptr);
    }
    vc->opt.maxtime_real = vc->opt.maxtime_cpu = 1e8;
    Presolve *ps = construct();
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(vc->presolver, ps);
    EXPECT_EQ(pstest::denseRows(ps->colJac), (std::vector<std::vector<double>>{{1.5, 0}, {0, 4}, {-1, 0}}));
}

TEST_F(RecordTest, FinishingSumsTheCountsAndDropsIdleKindsAndWorkingParts)
{
    setProblem(2, 2, {{0, 0, 1}, {1, 1, 1}});
    // Setting 3 builds both strengthening arrays. Only the bound count is raised below, so one
    // array must survive and the other must go.
    vc->s.presolve_setting_b = 3;
    Presolve *ps = construct();
    ps->nFixed = 2;
    ps->nSubst = 1;
    ps->nStrengthenVarBnd = 3;
    ps->nDuplicateCons = 5;  // not a stack operation: not counted
    presolveFinishRecord(ps);
    presolveFreeWorkingParts(ps);
    // 2 fixed + 1 substitution + 3 strengthened bounds = 6; the 5 duplicate rows stay out.
    EXPECT_EQ(ps->nTotalOps, 6);
    EXPECT_EQ(ps->objGrad, nullptr);  // only the reductions read it
    // An entry array is kept when its count is above zero. The kinds checked for null here were
    // left at a count of 0.
    EXPECT_NE(ps->fixed, nullptr);
    EXPECT_NE(ps->strengthenVarBnd, nullptr);
    EXPECT_EQ(ps->singCon, nullptr);
    EXPECT_EQ(ps->forcing, nullptr);
    EXPECT_EQ(ps->doubleton, nullptr);
    EXPECT_EQ(ps->singVar, nullptr);
    EXPECT_EQ(ps->strengthenVarCoeff, nullptr);
    EXPECT_EQ(ps->impliedComp, nullptr);
    EXPECT_NE(ps->substitution, nullptr);
    EXPECT_EQ(ps->rowJac, nullptr);
    EXPECT_EQ(ps->colJac, nullptr);
    EXPECT_EQ(ps->conChanged, nullptr);
    EXPECT_NE(ps->stack, nullptr);
    EXPECT_NE(ps->postsolveStorage, nullptr);
}

TEST_F(RecordTest, ErrorReportThroughTheGetter)
{
    // The 9s are values no check expects, so an output the getter failed to write would be
    // noticed.
    int component = 9, index = 9, error = 9;
    double viol = 9.0;
    // No record.
    EXPECT_EQ(VR_get_presolve_error(vc, &component, &index, &error, &viol), 0);
    // Component 0, index -1, error 0 and violation 0 together mean that there is nothing to
    // report. The index cannot be 0 in that case, since 0 is a real constraint, as the last report
    // shows.
    EXPECT_EQ(component, 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(viol, 0.0);
    // A record whose analysis found nothing.
    setProblem(2, 1, {{0, 0, 1}});
    Presolve *ps = construct();
    presolveFillSummary(vc);
    EXPECT_EQ(VR_get_presolve_error(vc, &component, &index, &error, &viol), 0);
    EXPECT_EQ(component, 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(viol, 0.0);
    // A constraint proved infeasible.
    presolveSetError(ps, PSV_ERROR_CONSTRAINT, 0, VR_RC_INFEAS_CON_BOUNDS, 0.25);
    // The summary is filled again after the error is set, before the getter is asked.
    presolveFillSummary(vc);
    // The return value is 1 when an error is on record, 0 when there is none, and an error code
    // when an output pointer is null.
    EXPECT_EQ(VR_get_presolve_error(vc, &component, &index, &error, &viol), 1);
    EXPECT_EQ(component, 3);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(error, VR_RC_INFEAS_CON_BOUNDS);
    EXPECT_EQ(viol, 0.25);
    EXPECT_EQ(VR_get_presolve_error(vc, nullptr, &index, &error, &viol), VR_RC_NULL_POINTER);
}

TEST_F(RecordTest, ExhaustedMemoryDuringConstructionLeavesNothingBehind)
{
    setProblem(4, 3, {{0, 0, 1}, {1, 1, 1}, {2, 3, 1}});
    // Fail every allocation in turn: each unwinds with the memory code and
    // leaves no partial record behind (the leak checker sees the rest).
    bool built = false;
    // The loop ends at the first k that construction completes without reaching. The limit of 200
    // must stay above the number of allocations construction makes, or the check of built fails.
    for (int k = 1; k < 200 && !built; ++k) {
        presolveReleaseInstance(vc);
        // Armed only after the release, so that the count starts with the construction itself.
        vrnTestFailAllocAfter(k);
        bool unwound = false;
        try {
            PresolveConstruct(vc);
        } catch (const VrnUnwind &u) {
            unwound = true;
            EXPECT_EQ(u.code, VR_RC_OUT_OF_MEMORY);
        }
        // Zero switches the failure off again, which is why k starts at 1. It must happen on both
        // paths, since a completed construction leaves the countdown pending.
        vrnTestFailAllocAfter(0);
        built = !unwound;
        // Leaves before the null check below, because a successful construction does install its
        // record; that one is released after the loop.
        if (!unwound) break;
        EXPECT_EQ(vc->presolver, nullptr) << "allocation " << k;
    }
    EXPECT_TRUE(built);
    presolveReleaseInstance(vc);
    EXPECT_EQ(vc->presolver, nullptr);
}

}  // namespace

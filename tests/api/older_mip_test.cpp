// The mixed-integer calls of the older interface: the problem in one call
// with its variable types, the branching priorities, the integer
// strategies and the getters of the last mixed-integer result, with their
// refusals and messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/older_fixture.h"

namespace {

using oldertest::OlderTest;
using oldertest::Problem;
using oldertest::ptr;

// Defines p as a mixed-integer problem through the 32-bit entry or, when wide is set, the 64-bit
// one. Both get the same arguments in the same order, so a case can switch entry without any other
// change. An empty xType stands for an absent array.
int initMip(VR_context *vc, const Problem &p, const std::vector<int> &xType, bool wide = false)
{
    // One function type per constraint, all 0, so the cases differ in their variable types and not
    // in their constraints.
    const std::vector<int> cFnType(static_cast<size_t>(p.m), 0);
    if (wide)
        return VRN_mip_init_problem64(vc, p.n, p.objGoal, p.objType, 0, ptr(xType), ptr(p.xLo), ptr(p.xUp), p.m,
                                      ptr(p.cType), cFnType.data(), ptr(p.cLo), ptr(p.cUp), p.nnzJ, ptr(p.jacVars),
                                      ptr(p.jacCons), p.nnzH, ptr(p.hessRows), ptr(p.hessCols), ptr(p.x0),
                                      ptr(p.lambda0));
    return VRN_mip_init_problem(vc, p.n, p.objGoal, p.objType, 0, ptr(xType), ptr(p.xLo), ptr(p.xUp), p.m, ptr(p.cType),
                                cFnType.data(), ptr(p.cLo), ptr(p.cUp), p.nnzJ, ptr(p.jacVars), ptr(p.jacCons), p.nnzH,
                                ptr(p.hessRows), ptr(p.hessCols), ptr(p.x0), ptr(p.lambda0));
}

class OlderMip : public OlderTest {};

TEST_F(OlderMip, TheProblemInOneCallKnowsWhetherItIsMixedInteger)
{
    // The first two cases must fall back to the continuous problem and say why; the last two must
    // stay mixed-integer and print nothing.
    const struct {
        const char *name;
        std::vector<int> xType;
        bool wide;
        int mipInited;
        const char *message;
    } cases[] = {
        {"absent types", {}, false, 0, "xType is set to NULL.  Solving the relaxed continuous problem.\n"},
        {"no integer",
         {0, 0, 0},
         false,
         0,
         "WARNING: There are no integer variables.  Switching to continuous solver.\n"},
        {"one integer", {0, 1, 0}, false, 1, ""},
        {"one binary, 64-bit counts", {2, 0, 0}, true, 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a context of its own, because a context accepts only one definition. The
        // context of the last case outlives the loop and serves the refusal checks below it.
        VRN_free(&vc);
        vc = oldertest::newOlder(&out);
        ASSERT_NE(vc, nullptr);
        take();
        Problem p;
        // Variable 0 is the binary one in the last case, so its upper bound is set to 1.
        p.xUp = {1.0, 5.0, -2.0};
        // The streamed take() runs only when the assertion fails, so on success the text is still
        // there for the comparison on the next line.
        ASSERT_EQ(initMip(vc, p, c.xType, c.wide), 0) << take();
        EXPECT_EQ(take(), c.message);
        EXPECT_EQ(vc->mip_inited, c.mipInited);
        EXPECT_EQ(vc->is_mip, c.mipInited);
        EXPECT_EQ(vc->problem_inited, 1);
        // After a fallback every stored type must be 0. The conditional also keeps the first case
        // from indexing its empty xType.
        for (int j = 0; j < p.n; ++j)
            EXPECT_EQ(vc->var_types[j], c.mipInited ? c.xType[static_cast<size_t>(j)] : 0) << j;
        EXPECT_TRUE(lockFree());
    }
    // A second definition is refused as that of VRN_init_problem is.
    EXPECT_EQ(initMip(vc, Problem{}, {0, 1, 0}), VR_RC_ILLEGAL_CALL);
    // A sticky error refuses at once, silently.
    take();
    // The refusal just before this made the error sticky. Its text has already been dropped, so
    // the empty output checked next belongs to this call alone.
    EXPECT_EQ(initMip(vc, Problem{}, {0, 1, 0}), VR_RC_ILLEGAL_CALL);
    EXPECT_EQ(take(), "");
}

TEST_F(OlderMip, SettersRefuseBeforeTheProblemDuringASolveAndWhenSticky)
{
    const int priorities[3] = {3, 3, 3};
    const struct {
        const char *name;
        // The lambdas reach vc through the fixture, so they use the context the loop has just
        // created, not the one that existed when the table was built.
        std::function<int()> call;
        const char *function;
    } setters[] = {
        {"priorities", [&] { return VRN_mip_set_branching_priorities(vc, priorities); },
         "VRN_mip_set_branching_priorities"},
        {"strategy", [&] { return VRN_mip_set_intvar_strategy(vc, 1, 1); }, "VRN_mip_set_intvar_strategy"},
    };
    for (const auto &s : setters) {
        SCOPED_TRACE(s.name);
        VRN_free(&vc);
        vc = oldertest::newOlder(&out);
        take();
        EXPECT_EQ(s.call(), VR_RC_ILLEGAL_CALL);
        EXPECT_EQ(take(), std::string("ERROR: Cannot call ") + s.function + " before VRN_mip_init_problem.\n");
        // This succeeds only if the refusal before it left no sticky error. Variable 1 is integer
        // here, so the strategy call for index 1 has a valid target later on.
        ASSERT_EQ(initMip(vc, Problem{}, {1, 1, 0}), 0);
        take();
        // No solve runs: the flag is set by hand to reach the refusal, then cleared so that the
        // same call can succeed.
        vc->solve_called = 1;
        EXPECT_EQ(s.call(), VR_RC_ILLEGAL_CALL);
        EXPECT_EQ(take(), std::string("ERROR: Cannot call ") + s.function + " while solving.\n");
        vc->solve_called = 0;
        EXPECT_EQ(s.call(), 0);
        vc->api_error = 1;
        take();
        EXPECT_EQ(s.call(), VR_RC_ILLEGAL_CALL);
        EXPECT_EQ(take(), "");
        vc->api_error = 0;
        EXPECT_TRUE(lockFree());
    }
}

TEST_F(OlderMip, PrioritiesKeepPositiveValuesOfIntegerVariables)
{
    ASSERT_EQ(initMip(vc, Problem{}, {1, 0, 1}), 0);
    // Only the 4 survives: the 7 belongs to continuous variable 1, and the 0 for variable 2 is not
    // positive. That leaves {4, 0, 0} and a count of 1.
    const int given[3] = {4, 7, 0};
    ASSERT_EQ(VRN_mip_set_branching_priorities(vc, given), 0);
    ASSERT_NE(vc->branch_priorities, nullptr);
    EXPECT_EQ(std::vector<int>(vc->branch_priorities, vc->branch_priorities + 3), (std::vector<int>{4, 0, 0}));
    EXPECT_EQ(vc->num_branch_priorities, 1);
    // A second call replaces the first. The count is worked out afresh, giving 2 and not 1 + 2 =
    // 3.
    const int more[3] = {1, 1, 2};
    ASSERT_EQ(VRN_mip_set_branching_priorities(vc, more), 0);
    EXPECT_EQ(std::vector<int>(vc->branch_priorities, vc->branch_priorities + 3), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(vc->num_branch_priorities, 2);
    ASSERT_EQ(VRN_mip_set_branching_priorities(vc, nullptr), 0);
    EXPECT_EQ(vc->branch_priorities, nullptr);
    EXPECT_EQ(vc->num_branch_priorities, 0);
}

TEST_F(OlderMip, StrategiesAreCheckedStoredAndCounted)
{
    ASSERT_EQ(initMip(vc, Problem{}, {1, 0, 1}), 0);
    take();
    // The calls run in order on one context, so the final array and counts are the sum of the
    // whole table. Index 3 is the first past the end, and strategy 3 is one above the highest
    // value accepted here.
    const struct {
        int index, strategy, rc;
        const char *message;
    } calls[] = {
        {-1, 1, VR_RC_ILLEGAL_CALL,
         "ERROR: A negative variable index was passed to VRN_mip_set_intvar_strategy.\n       xIndex=-1.\n"},
        {3, 1, VR_RC_ILLEGAL_CALL,
         "ERROR: Variable index passed to VRN_mip_set_intvar_strategy is out of bounds\n"
         "       xIndex=3 (must be less than 3).\n"},
        {0, 3, VR_RC_ILLEGAL_CALL,
         "ERROR: Invalid strategy value passed to VRN_mip_set_intvar_strategy.\n       xStrategy=3.\n"},
        {1, 1, 0,
         "WARNING: Index 1 passed to VRN_mip_set_intvar_strategy does not\n"
         "         correspond to an integer variable, ignoring.\n"},
        {0, 1, 0, ""},
        {2, 2, 0, ""},
        {2, 2, 0, ""},
        {0, 0, 0, ""},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " strategy " << c.strategy);
        EXPECT_EQ(VRN_mip_set_intvar_strategy(vc, c.index, c.strategy), c.rc);
        EXPECT_EQ(take(), c.message);
        EXPECT_FALSE(sticky());
    }
    ASSERT_NE(vc->intvar_strategies, nullptr);
    // Variable 0 was set to 1 and then 0, so the last call wins. Continuous variable 1 was ignored
    // and keeps -1.
    EXPECT_EQ(std::vector<int>(vc->intvar_strategies, vc->intvar_strategies + 3), (std::vector<int>{0, -1, 2}));
    // Setting a variable twice counts twice.
    EXPECT_EQ(vc->num_intvar_relax, 1);
    // The counters follow accepted calls, not the final array. Strategy 1 was accepted once and
    // still counts although variable 0 later changed to 0; strategy 2 was accepted twice for
    // variable 2.
    EXPECT_EQ(vc->num_intvar_mpec, 2);
}

TEST_F(OlderMip, GettersOfTheLastMixedIntegerResult)
{
    ASSERT_EQ(initMip(vc, Problem{}, {1, 0, 1}), 0);
    // The result fields are written directly, so the getters are tested without a solve.
    vc->incumbent_obj = 2.5;
    vc->mip_relaxation_bnd = -1.25;
    vc->mip_lastnode_obj = 7.0;
    EXPECT_EQ(VRN_get_mip_incumbent_obj(vc), 2.5);
    EXPECT_EQ(VRN_get_mip_relaxation_bnd(vc), -1.25);
    EXPECT_EQ(VRN_get_mip_lastnode_obj(vc), 7.0);
    // The nines are markers: without an incumbent the getter returns 0 and must leave the caller's
    // array as it was.
    double x[3] = {9, 9, 9};
    EXPECT_EQ(VRN_get_mip_incumbent_x(vc, nullptr), VR_RC_NULL_POINTER);
    EXPECT_EQ(VRN_get_mip_incumbent_x(vc, x), 0);
    EXPECT_EQ(x[0], 9.0);
    ASSERT_NE(vc->incumbent_x, nullptr);
    vc->incumbent_x[0] = 1;
    vc->incumbent_x[1] = 0.5;
    vc->incumbent_x[2] = 0;
    // This flag, not the presence of the array, decides whether there is a solution to hand out.
    // Once it is set, the getter returns 1 and fills x with all three values.
    vc->have_incumbent = 1;
    EXPECT_EQ(VRN_get_mip_incumbent_x(vc, x), 1);
    EXPECT_EQ(std::vector<double>(x, x + 3), (std::vector<double>{1, 0.5, 0}));
    // A foreign pointer is refused (with the fatal lines on standard error).
    testing::internal::CaptureStderr();
    // These getters return a double, so the error code for a bad context comes back as the value
    // itself.
    EXPECT_EQ(VRN_get_mip_incumbent_obj(nullptr), -516.0);
    EXPECT_EQ(VRN_get_mip_relaxation_bnd(nullptr), -516.0);
    EXPECT_EQ(VRN_get_mip_lastnode_obj(nullptr), -516.0);
    EXPECT_EQ(VRN_get_mip_incumbent_x(nullptr, x), VR_RC_BAD_VRPTR);
    EXPECT_EQ(VRN_mip_set_branching_priorities(nullptr, nullptr), VR_RC_BAD_VRPTR);
    EXPECT_EQ(VRN_mip_set_intvar_strategy(nullptr, 0, 0), VR_RC_BAD_VRPTR);
    EXPECT_EQ(initMip(nullptr, Problem{}, {1, 0, 2}), VR_RC_BAD_VRPTR);
    // Ends the capture and drops the text, which is not compared.
    testing::internal::GetCapturedStderr();
}

}  // namespace

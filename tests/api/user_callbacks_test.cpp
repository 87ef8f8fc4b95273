/*
 * Checks both ends of the user callbacks: the setters that store a routine with its user pointer,
 * and the wrappers that call the routine and turn its result into a return code and a message. The
 * wrapper tests store a recording routine through the public setter, choose what it returns, call
 * the wrapper directly and compare the code, the captured text and what the routine saw. Captured
 * text accumulates in the fixture, so it is cleared between steps. The linear-solver tests share a
 * one-based matrix that the wrapper shifts to zero-based for the routine and must shift back
 * whether the routine succeeds, fails or throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "vorano.h"
#include "common/instance_fixture.h"
#include "model/user_hooks.h"

namespace {

using vrtest::Captured;

class UserCallbacksTest : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override { return {{"outlev", 2}}; }
};

// These routines do nothing, since the setter test only compares their addresses. Five of the
// setters take the same signature and share userHook; the other two need their own.
int userHook(VR_context *, const double *, const double *, void *) { return 0; }
int initptHook(VR_context *, int, double *, double *, void *) { return 0; }
int linsolverHook(VR_context *, const LinsysRequest *, LinsysResult *, void *) { return 0; }

}  // namespace

// --- Setters ----------------------------------------------------------------

TEST_F(UserCallbacksTest, EachSetterStoresAndClearsItsHook)
{
    int token = 0;
    void *user = &token;
    // Lambdas without captures convert to plain function pointers, so one table can drive setters
    // whose callback types differ. The stored check compares the routine and the user pointer
    // together.
    struct Hook {
        const char *name;
        int (*set)(VR_context *, void *);
        int (*clear)(VR_context *);
        bool (*stored)(const VR_context *, void *);
    };
    const Hook hooks[] = {
        {"newpt", [](VR_context *v, void *u) { return VR_set_newpt_callback(v, userHook, u); },
         [](VR_context *v) { return VR_set_newpt_callback(v, nullptr, nullptr); },
         [](const VR_context *v, void *u) { return v->newpt_callback == userHook && v->newpt_user_data == u; }},
        {"mip_node", [](VR_context *v, void *u) { return VR_set_mip_node_callback(v, userHook, u); },
         [](VR_context *v) { return VR_set_mip_node_callback(v, nullptr, nullptr); },
         [](const VR_context *v, void *u) {
             return v->mip_node_callback == userHook && v->mip_node_user_data == u;
         }},
        {"usercuts", [](VR_context *v, void *u) { return VR_set_mip_usercuts_callback(v, userHook, u); },
         [](VR_context *v) { return VR_set_mip_usercuts_callback(v, nullptr, nullptr); },
         [](const VR_context *v, void *u) {
             return v->mip_usercuts_callback == userHook && v->mip_usercuts_user_data == u;
         }},
        {"lazy", [](VR_context *v, void *u) { return VR_set_mip_lazyconstraints_callback(v, userHook, u); },
         [](VR_context *v) { return VR_set_mip_lazyconstraints_callback(v, nullptr, nullptr); },
         [](const VR_context *v, void *u) {
             return v->mip_lazyconstraints_callback == userHook && v->mip_lazyconstraints_user_data == u;
         }},
        {"ms_process", [](VR_context *v, void *u) { return VR_set_ms_process_callback(v, userHook, u); },
         [](VR_context *v) { return VR_set_ms_process_callback(v, nullptr, nullptr); },
         [](const VR_context *v, void *u) {
             return v->ms_process_callback_user == userHook && v->ms_process_user_data_user == u;
         }},
        {"ms_initpt", [](VR_context *v, void *u) { return VR_set_ms_initpt_callback(v, initptHook, u); },
         [](VR_context *v) { return VR_set_ms_initpt_callback(v, nullptr, nullptr); },
         [](const VR_context *v, void *u) {
             return v->ms_initpt_callback == initptHook && v->ms_initpt_user_data == u;
         }},
        {"linsolver", [](VR_context *v, void *u) { return VR_set_linsolver_callback(v, linsolverHook, u); },
         [](VR_context *v) { return VR_set_linsolver_callback(v, nullptr, nullptr); },
         [](const VR_context *v, void *u) {
             return v->linsys_callback == linsolverHook && v->linsys_user_data == u;
         }},
    };
    for (const Hook &h : hooks) {
        EXPECT_EQ(h.set(vc, user), 0) << h.name;
        EXPECT_TRUE(h.stored(vc, user)) << h.name;
        // Allowed after a solve too: no restart rule.
        vc->problem_loaded = -1;
        // The value -1 stands for an instance that has been solved; it goes back to 0 before the
        // hook is set again.
        EXPECT_EQ(h.clear(vc), 0) << h.name;
        // False here means that the routine was not left in place with only its user pointer
        // cleared.
        EXPECT_TRUE(h.stored(vc, nullptr) == false) << h.name;
        vc->problem_loaded = 0;
        // The sticky error refuses silently and leaves the hook alone.
        EXPECT_EQ(h.set(vc, user), 0);
        // The hook was just stored again, so a clear that went through despite the error would
        // show as a lost hook.
        vc->api_error = 1;
        out.text.clear();
        EXPECT_EQ(h.clear(vc), -515) << h.name;
        EXPECT_TRUE(h.stored(vc, user)) << h.name;
        EXPECT_EQ(out.text, "");
        vc->api_error = 0;
        // An invalid instance.
        testing::internal::CaptureStderr();
        // A null instance has no output routine to take a message, so stderr is captured around
        // the call and its text dropped.
        EXPECT_EQ(h.clear(nullptr), -516) << h.name;
        testing::internal::GetCapturedStderr();
        // Leaves the shared instance without this hook before the next table entry.
        EXPECT_EQ(h.clear(vc), 0);
    }
}

TEST_F(UserCallbacksTest, OutputRoutineGetsEveryMessageCutAt1024)
{
    // Of 1500 characters the routine gets the first 1024 in a single message; the remaining 476
    // are dropped, not sent as a second message.
    const std::string longText(1500, 'a');
    vrn_printf(vc, "%s", longText.c_str());
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], std::string(1024, 'a'));
    // Cleared: the text goes to the screen again.
    ASSERT_EQ(VR_set_puts_callback(vc, nullptr, nullptr), 0);
    testing::internal::CaptureStdout();
    vrn_printf(vc, "to the screen\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the screen\n");
    // Still one message, so the cleared routine was not called for the second text.
    EXPECT_EQ(out.messages.size(), 1u);
}

// --- Callers' side of the hooks ---------------------------------------------

namespace {

// The test sets result and throws; the hook fills in the rest. Only the address of x is kept,
// which lets a test tell the caller's array from a copy.
struct Recorder {
    int result = 0;
    int calls = 0;
    const double *x = nullptr;
    VR_context *instance = nullptr;
    bool throws = false;
};

int recordingHook(VR_context *v, const double *x, const double *, void *u)
{
    auto *r = static_cast<Recorder *>(u);
    ++r->calls;
    r->x = x;
    r->instance = v;
    // Thrown after the recording, so the call is still visible to the test when the routine fails
    // this way.
    if (r->throws) throw std::runtime_error("user failure");
    return r->result;
}

}  // namespace

TEST_F(UserCallbacksTest, NewPointResults)
{
    const double x[1] = {1.0};
    // Without a routine the solve goes on.
    EXPECT_EQ(vrnCallNewPoint(vc, vc, x, nullptr), 0);
    Recorder r;
    ASSERT_EQ(VR_set_newpt_callback(vc, recordingHook, &r), 0);
    // Zero and positive results let the solve go on, so 3 becomes 0. The stop code -504 passes
    // through without a message. Any other negative result here becomes -500 and the message
    // quotes the original value, while an exception is reported as if the routine had returned
    // -500.
    struct Case {
        int result;
        bool throws;
        int expected;
        const char *text;
    } cases[] = {
        {0, false, 0, ""},
        {3, false, 0, ""},
        {-504, false, -504, ""},
        {-7, false, -500,
         "ERROR: User routine for newptCallback returned -7.\n       User's newpoint operation failed.\n"},
        {0, true, -500,
         "ERROR: User routine for newptCallback returned -500.\n       User's newpoint operation failed.\n"},
    };
    for (const Case &c : cases) {
        r.result = c.result;
        r.throws = c.throws;
        out.text.clear();
        EXPECT_EQ(vrnCallNewPoint(vc, vc, x, nullptr), c.expected) << c.result;
        EXPECT_EQ(out.text, c.text) << c.result;
        // The routine receives the caller's own array and instance, not copies.
        EXPECT_EQ(r.x, x);
        EXPECT_EQ(r.instance, vc);
    }
}

// Same mapping as for a new point, except that -504 also prints an EXIT message here. The two
// wrappers differ in the routine name and in the second line of the error text.
TEST_F(UserCallbacksTest, NodeAndMultistartProcessResults)
{
    Recorder r;
    ASSERT_EQ(VR_set_mip_node_callback(vc, recordingHook, &r), 0);
    ASSERT_EQ(VR_set_ms_process_callback(vc, recordingHook, &r), 0);
    r.result = -504;
    EXPECT_EQ(vrnCallMipNode(vc, vc, nullptr, nullptr), -504);
    EXPECT_EQ(out.text, "\nEXIT: User routine for node_callback returned -504.\n");
    out.text.clear();
    EXPECT_EQ(vrnCallMsProcess(vc, vc, nullptr, nullptr), -504);
    EXPECT_EQ(out.text, "\nEXIT: User routine for ms_process_callback returned -504.\n");
    r.result = -1;
    out.text.clear();
    EXPECT_EQ(vrnCallMipNode(vc, vc, nullptr, nullptr), -500);
    EXPECT_EQ(out.text, "\nERROR: User routine for node_callback returned -1.\n"
                        "       User's node operation apparently failed.\n");
    out.text.clear();
    EXPECT_EQ(vrnCallMsProcess(vc, vc, nullptr, nullptr), -500);
    EXPECT_EQ(out.text, "\nERROR: User routine for ms_process_callback returned -1.\n"
                        "       User's operation apparently failed.\n");
    // A positive result is not an error and is not handed on: 1 comes back as 0.
    r.result = 1;
    EXPECT_EQ(vrnCallMipNode(vc, vc, nullptr, nullptr), 0);
    EXPECT_EQ(vrnCallMsProcess(vc, vc, nullptr, nullptr), 0);
}

// The routine writes into the start point before it reports failure, so the wrapper must put the
// old values back: {1, 2} becomes {100, 200} inside the routine and is {1, 2} again afterwards.
// The call returns -1 and the message announces a generated start point.
TEST_F(UserCallbacksTest, MultistartStartPointIsRestoredAfterAFailure)
{
    struct State {
        int result;
        int solve;
    } state{0, 0};
    // The lambda captures nothing, because the setter takes a plain function pointer; its state
    // travels through the user pointer.
    auto hook = [](VR_context *, int solve, double *x, double *, void *u) {
        auto *s = static_cast<State *>(u);
        s->solve = solve;
        x[0] = 100.0;
        x[1] = 200.0;
        return s->result;
    };
    ASSERT_EQ(VR_set_ms_initpt_callback(vc, hook, &state), 0);
    double x[2] = {1.0, 2.0};
    EXPECT_EQ(vrnCallMsInitpt(vc, vc, 3, 2, x, nullptr), 0);
    EXPECT_EQ(state.solve, 3);
    EXPECT_EQ(x[0], 100.0);
    state.result = -2;
    // The successful call left {100, 200} in x, so the start values are set anew before the
    // failing one.
    x[0] = 1.0;
    x[1] = 2.0;
    EXPECT_EQ(vrnCallMsInitpt(vc, vc, 4, 2, x, nullptr), -1);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], 2.0);
    EXPECT_EQ(out.text, "ERROR: User routine for ms_initpt_callback returned -2.\n"
                        "       Using Vorano generated start point for this solve.\n");
}

// --- Linear-solver protocol ---------------------------------------------------

namespace {

// The 3x3 upper triangle [[4, 1, 0], [., 3, 2], [., ., 5]] in one-based
// compressed rows, as the interior-point method hands it over.
struct Matrix {
    // Row i covers entries rowStart[i] to rowStart[i+1]-1, counted from one. The second row has
    // entries 3 and 4, which are columns 2 and 3 with values 3 and 2; the last element, 6, is the
    // entry count plus one.
    int64_t rowStart[4] = {1, 3, 5, 6};
    int32_t indexCols[5] = {1, 2, 2, 3, 3};
    double values[5] = {4, 1, 3, 2, 5};
};

// The index arrays are copied during the call, because the wrapper shifts them back afterwards and
// the pointers kept in seen would then show one-based numbers.
struct SolverProbe {
    int result = 0;
    int negeig = 2;
    int64_t seenRowStart[4] = {};
    int32_t seenCols[5] = {};
    LinsysRequest seen{};
    bool solutionWasZero = false;
    bool scribble = false;  // overwrite rowStart[n] and drop the solution pointer
};

int probeSolver(VR_context *, const LinsysRequest *req, LinsysResult *res, void *u)
{
    auto *p = static_cast<SolverProbe *>(u);
    p->seen = *req;
    // The initialise and release phases pass null arrays.
    if (req->rowStart) {
        for (int k = 0; k <= req->n; ++k) p->seenRowStart[k] = req->rowStart[k];
        // In zero-based form the last row start is the entry count, here 5, so it bounds this
        // loop.
        for (int64_t k = 0; k < req->rowStart[req->n]; ++k) p->seenCols[k] = req->indexCols[k];
    }
    if (req->phase == 2) res->negeig = p->negeig;
    if (req->phase == 3) {
        // Looked at before the routine writes its answer, to show that the solution arrives
        // zeroed.
        p->solutionWasZero = res->solution[0] == 0 && res->solution[1] == 0 && res->solution[2] == 0;
        // Ten times the right-hand side is no real solve, but it makes the result easy to follow:
        // {1, 2, 3} gives {10, 20, 30}.
        for (int i = 0; i < req->n; ++i) res->solution[i] = req->rhs[i] * 10;
        if (p->scribble) {
            // The request is const but the array it points to is writable, so a routine can change
            // it.
            req->rowStart[req->n] = 1000;
            res->solution = nullptr;
        }
    }
    return p->result;
}

}  // namespace

class LinsolverTest : public UserCallbacksTest {
protected:
    void SetUp() override
    {
        // The base set-up must come first, since it creates the instance used below.
        UserCallbacksTest::SetUp();
        ASSERT_EQ(VR_set_linsolver_callback(vc, probeSolver, &probe), 0);
        // Algorithm 1 insists on a non-negative negeig in the factor phase; tests that need
        // another algorithm change it.
        vc->algorithm_used = 1;
    }
    int call(int phase, double *rhs = nullptr, double *solution = nullptr)
    {
        // Every phase is called with the full matrix, three rows and two primal variables, so
        // whatever is null in the recorded request was withheld by the wrapper.
        return VRCBlinsolver(vc, 0, phase, 3, 2, m.indexCols, m.rowStart, m.values, rhs, &negeig, solution);
    }
    // Compares with a newly made matrix, so a shift left undone or applied twice shows up.
    void expectOneBased()
    {
        const Matrix fresh;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(m.rowStart[k], fresh.rowStart[k]) << k;
        for (int k = 0; k < 5; ++k) EXPECT_EQ(m.indexCols[k], fresh.indexCols[k]) << k;
    }
    Matrix m;
    SolverProbe probe;
    int32_t negeig = 99;
};

TEST_F(LinsolverTest, RoutineSeesZeroBasedRowsAndTheCallerGetsThemBack)
{
    EXPECT_EQ(call(1), 0);
    // Each index drops by one: row starts {1, 3, 5, 6} become {0, 2, 4, 5}.
    const int64_t zeroStarts[4] = {0, 2, 4, 5};
    const int32_t zeroCols[5] = {0, 1, 1, 2, 2};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(probe.seenRowStart[k], zeroStarts[k]);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(probe.seenCols[k], zeroCols[k]);
    EXPECT_EQ(probe.seen.phase, 1);
    EXPECT_EQ(probe.seen.linsysID, 0);
    EXPECT_EQ(probe.seen.n, 3);
    EXPECT_EQ(probe.seen.numPrimal, 2);
    EXPECT_EQ(probe.seen.values, nullptr);  // structure only
    EXPECT_EQ(probe.seen.rhs, nullptr);
    expectOneBased();
    // The routine fails: the arrays are one-based again all the same.
    probe.result = -3;
    EXPECT_EQ(call(2), -500);
    EXPECT_EQ(out.text, "ERROR: User routine for linsolver_callback returned -3.\n");
    expectOneBased();
}

// The caller does pass its arrays in phases 0 and 4; the wrapper replaces them with null and
// leaves their contents unchanged.
TEST_F(LinsolverTest, InitialiseAndReleasePhasesPassNoArrays)
{
    for (int phase : {0, 4}) {
        EXPECT_EQ(call(phase), 0);
        EXPECT_EQ(probe.seen.phase, phase);
        EXPECT_EQ(probe.seen.rowStart, nullptr);
        EXPECT_EQ(probe.seen.indexCols, nullptr);
        expectOneBased();
    }
}

TEST_F(LinsolverTest, FactorPhaseReportsTheInertia)
{
    probe.negeig = 2;
    EXPECT_EQ(call(2), 0);
    EXPECT_EQ(negeig, 2);
    // The values are handed over in place, unlike in phase 1 where they are null.
    EXPECT_EQ(probe.seen.values, m.values);
    // The direct interior point and SQP need the inertia.
    probe.negeig = -1;
    for (int alg : {1, 4}) {
        vc->algorithm_used = alg;
        out.text.clear();
        negeig = 99;
        EXPECT_EQ(call(2), -500);
        EXPECT_EQ(out.text, "ERROR: User routine for linsolver callback requires\n"
                            "       non-negative 'negeig' value for factorization phase\n"
                            "       when using algorithm=" +
                                std::to_string(alg) + ".\n");
        // After the refusal the caller holds 0, neither the routine's -1 nor its own earlier 99.
        EXPECT_EQ(negeig, 0);
    }
    // The conjugate-gradient interior point does not.
    vc->algorithm_used = 2;
    out.text.clear();
    EXPECT_EQ(call(2), 0);
    // The -1 is accepted for this algorithm but still reaches the caller as 0.
    EXPECT_EQ(negeig, 0);
    EXPECT_EQ(out.text, "");
}

// In phase 1 the result -522 is handed on with a warning, and the caller uses the internal solver.
// In phase 2 the same result is an ordinary failure and becomes -500.
TEST_F(LinsolverTest, FallBackOnlyFromTheAnalysePhase)
{
    probe.result = -522;
    EXPECT_EQ(call(1), -522);
    EXPECT_EQ(out.text, "WARNING: User routine for linsolver_callback returned -522.\n"
                        "         Using Vorano internal linear solver for this system.\n");
    out.text.clear();
    EXPECT_EQ(call(2), -500);
    EXPECT_EQ(out.text, "ERROR: User routine for linsolver_callback returned -522.\n");
    expectOneBased();
}

TEST_F(LinsolverTest, SolvePhaseFillsTheCallersArrayInPlace)
{
    double b[3] = {1, 2, 3};
    // One array serves as right-hand side and solution. The routine must still see the right-hand
    // side intact, so it writes to a separate zeroed buffer that is copied into b after it
    // returns.
    EXPECT_EQ(call(3, b, b), 0);
    EXPECT_TRUE(probe.solutionWasZero);
    EXPECT_EQ(probe.seen.rhs, b);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[1], 20);
    EXPECT_EQ(b[2], 30);
    // Copied also after a failure.
    probe.result = -1;
    double c[3] = {1, 1, 1};
    EXPECT_EQ(call(3, c, c), -500);
    EXPECT_EQ(c[2], 10);
    expectOneBased();
}

TEST_F(LinsolverTest, RoutineThatScribblesOnTheRequestCannotHarmTheCaller)
{
    probe.scribble = true;
    double b[3] = {1, 2, 3};
    EXPECT_EQ(call(3, b, b), 0);
    // The copy arrives although the routine set the solution pointer to null, so the wrapper does
    // not depend on that pointer after the call.
    EXPECT_EQ(b[1], 20);
    // rowStart[n] was overwritten by the routine: every shifted entry is
    // shifted back, and the overwritten one is off by what the routine did.
    const Matrix fresh;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.rowStart[k], fresh.rowStart[k]);
    // All five columns being restored shows that the count was not read again from the overwritten
    // row start, which would have given 1000.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(m.indexCols[k], fresh.indexCols[k]);
}

TEST_F(LinsolverTest, ThrowingRoutineIsAFailure)
{
    ASSERT_EQ(VR_set_linsolver_callback(
                  vc, [](VR_context *, const LinsysRequest *, LinsysResult *, void *) -> int { throw 1; }, nullptr),
              0);
    EXPECT_EQ(call(1), -500);
    expectOneBased();
}

TEST_F(LinsolverTest, NoRoutineFailsEveryPhase)
{
    ASSERT_EQ(VR_set_linsolver_callback(vc, nullptr, nullptr), 0);
    // The missing routine is reported in each of the five phases, and the index arrays must be
    // one-based afterwards even where a phase would have shifted them.
    for (int phase = 0; phase <= 4; ++phase) {
        out.text.clear();
        EXPECT_EQ(call(phase), -500);
        EXPECT_EQ(out.text, "ERROR: User routine for linsolver callback undefined.\n");
        expectOneBased();
    }
}

TEST_F(LinsolverTest, OutOfMemoryForTheSolutionLeavesTheArraysAlone)
{
    double b[3] = {1, 2, 3};
    // The first allocation in the call is made to fail, which is the one for the solution buffer.
    vrnTestFailAllocAfter(1);
    int rc = 0;
    // Running out of memory may arrive as a returned code or as an unwind, so both are brought to
    // one code here.
    try {
        rc = call(3, b, b);
    } catch (const VrnUnwind &u) {
        rc = u.code;
    }
    // Placed after the handler so that the failure is disarmed on both paths.
    vrnTestFailAllocAfter(0);
    EXPECT_EQ(rc, -503);
    expectOneBased();
    // The right-hand side keeps its value, as nothing was solved or copied.
    EXPECT_EQ(b[0], 1);
}

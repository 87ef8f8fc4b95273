// The plug-in's error state against the stand-in host: every kind's label
// and statuses, the pending-error rule, the printers and their cuts.
#include <string>

#include "link/errors.h"
#include "loaders/tcf.h"
#include "loaders/tmd.h"
#include "loaders/tnv.h"
#include "standin_host.h"

namespace {

using standin_test::Host;

// Each test gets a fresh host and a fresh error state. The state starts without a model or
// environment, so a test can raise errors as they occur early in a run; calling attach() moves it
// to the later stage, where statuses and log lines reach the host. An error goes through two
// steps: raiseError stores kind and text, and vrlExitStep prints them, clears them and returns 1.
class ErrorState : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin_test::bindCoreLibrary(); }
    void SetUp() override { ASSERT_TRUE(clinkutilsCreate(&state)); }
    void TearDown() override
    {
        // Takes the pointer's address because freeing also resets the pointer to null, which the
        // next line checks.
        clinkutilsFree(&state);
        EXPECT_EQ(state, nullptr);
    }
    // Kept out of SetUp because the presence of a model changes what raiseError does: with one it
    // sets statuses at once and rejects unknown kinds, without one it only stores.
    void attach()
    {
        state->model = host.model;
        state->environment = host.env;
    }

    Host host;
    clinkutilsState *state = nullptr;
};

TEST_F(ErrorState, EveryKindSetsItsStatusesAndPrintsItsLabel)
{
    struct Case {
        int kind;
        const char *label;
        int modelStat, solveStat;
    };
    // Kinds are written as plain numbers, which ties each label and status pair to its number.
    // Capability is the only kind with model status 14.
    const Case cases[] = {
        {1, "ERROR", 13, 13},         {2, "INIT ERROR", 13, 9},        {5, "TMD ERROR", 13, 9},
        {6, "CAPABILITY ERROR", 14, 6}, {7, "TBX ERROR", 13, 9},       {8, "DICTIONARY ERROR", 13, 9},
        {9, "TCF ERROR", 13, 9},      {10, "SOLVER ERROR", 13, 10},    {11, "DATA ERROR", 13, 13},
        {12, "MEMORY ERROR", 13, 9},  {13, "HRC ERROR", 13, 13},       {14, "IO ERROR", 13, 13},
    };
    attach();
    for (const Case &c : cases) {
        // The checks below read the first log and status lines, so output left from the previous
        // kind would fail them.
        standinEnvClearLog(host.env);
        raiseError(state, c.kind, "failure %d", c.kind);
        EXPECT_EQ(standinModelStat(host.model), c.modelStat) << c.label;
        EXPECT_EQ(standinModelSolveStat(host.model), c.solveStat) << c.label;
        EXPECT_EQ(host.log().size(), 0u) << "raising prints nothing of its own";
        EXPECT_EQ(vrlExitStep(state), 1);
        EXPECT_EQ(state->pendingKind, 0);
        const std::string line = std::string("*** ") + c.label + ": failure " + std::to_string(c.kind);
        const auto log = host.log();
        ASSERT_GE(log.size(), 1u);
        EXPECT_EQ(log[0], line);
        // The error line is copied to the status output; the support line
        // follows every kind but the capability error.
        ASSERT_GE(host.status().size(), 1u);
        EXPECT_EQ(host.status()[0], line);
        EXPECT_EQ(log.size(), c.kind == kVrlErrCapability ? 1u : 2u) << c.label;
        if (log.size() == 2) {
            EXPECT_EQ(log[1], kVrlSupportLine);
        }
        // A second exit step returns 0 because the first reset pendingKind; the next pass
        // therefore raises with nothing pending and prints nothing.
        EXPECT_EQ(vrlExitStep(state), 0) << "no error survives the exit step";
    }
    // The numbers between kinds and past them are no kinds.
    for (int k : {0, 3, 4, 15, -1}) EXPECT_EQ(vrlErrorLabel(k), nullptr) << k;
}

// Only one error can be pending. Raising the solver error prints the stored capability error
// first, then replaces its statuses 14 and 6 with 13 and 10.
TEST_F(ErrorState, SecondErrorPrintsTheFirstAndOwnsTheStatuses)
{
    attach();
    raiseError(state, kVrlErrCapability, "first");
    raiseError(state, kVrlErrSolver, "second");
    EXPECT_EQ(host.log().at(0), "*** CAPABILITY ERROR: first");
    EXPECT_EQ(standinModelStat(host.model), 13);
    EXPECT_EQ(standinModelSolveStat(host.model), 10);
    EXPECT_EQ(vrlExitStep(state), 1);
    EXPECT_EQ(host.log().back(), kVrlSupportLine);
    EXPECT_TRUE(host.logHas("*** SOLVER ERROR: second"));
}

TEST_F(ErrorState, UnknownNumberOnceTheModelIsKnownLeavesThePendingError)
{
    attach();
    raiseError(state, kVrlErrData, "kept");
    ::testing::internal::CaptureStderr();
    raiseError(state, 3, "lost");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "### UNKNOWN ERROR CODE: 3\n");
    EXPECT_EQ(state->pendingKind, kVrlErrData);
    EXPECT_STREQ(state->pendingMessage, "kept");
    EXPECT_EQ(standinModelSolveStat(host.model), 13);
    raiseError(state, 0, "nothing");
    // Kind 0 does not clear the state either, so the exit step still reports the data error.
    EXPECT_EQ(state->pendingKind, kVrlErrData);
    EXPECT_EQ(vrlExitStep(state), 1);
}

TEST_F(ErrorState, BeforeTheModelNoStatusAndTheLineGoesToStandardError)
{
    raiseError(state, kVrlErrInit, "Can't initialize %s: %s", "TMD", "gone");
    EXPECT_EQ(standinModelStat(host.model), 0);
    EXPECT_EQ(standinModelSolveStat(host.model), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(vrlExitStep(state), 1);
    // With no environment to print to, both the error line and the support line land on standard
    // error.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("*** INIT ERROR: Can't initialize TMD: gone\n") + kVrlSupportLine + "\n");
    // Without an environment the support line follows a capability error too.
    ::testing::internal::CaptureStderr();
    printError(nullptr, kVrlErrCapability, "x");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("*** CAPABILITY ERROR: x\n") + kVrlSupportLine + "\n");
    // Any number is stored before the model is known.
    raiseError(state, 3, "odd");
    EXPECT_EQ(state->pendingKind, 3);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(vrlExitStep(state), 1);
    // The unknown kind still makes the exit step return 1, but it has no label, so its text "odd"
    // and the support line are left out.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "### UNKNOWN ERROR CODE: 3\n");
}

TEST_F(ErrorState, EmptyTextFailsWithoutALine)
{
    attach();
    raiseError(state, kVrlErrSolver, "%s", "");
    EXPECT_EQ(vrlExitStep(state), 1);
    // Even the support line is dropped when the text is empty, while the return value still
    // signals failure.
    EXPECT_TRUE(host.log().empty());
}

TEST_F(ErrorState, LinesAreCutToTheirBuffer)
{
    attach();
    const std::string longText(400, 'a');
    raiseError(state, kVrlErrMemory, "%s", longText.c_str());
    EXPECT_EQ(std::string(state->pendingMessage), longText.substr(0, 255));
    vrlExitStep(state);
    // The text is cut twice: to 255 characters when stored, then again when the 18-character
    // prefix "*** MEMORY ERROR: " takes its share of a 255-character line, leaving 237.
    EXPECT_EQ(host.log().at(0), "*** MEMORY ERROR: " + longText.substr(0, 255 - 18));
    printWarning(host.env, "%s", longText.c_str());
    // The prefix "*** WARNING: " has 13 characters, so 242 of the text remain; the 4 of "--- "
    // below leave 251.
    EXPECT_EQ(host.log().back(), "*** WARNING: " + longText.substr(0, 242));
    printInfo(host.env, "%s", longText.c_str());
    EXPECT_EQ(host.log().back(), "--- " + longText.substr(0, 251));
    println(host.env, "plain %d", 7);
    EXPECT_EQ(host.log().back(), "plain 7");
    EXPECT_EQ(host.status().back(), "--- " + longText.substr(0, 251)) << "plain lines are not copied to the status";
}

}  // namespace

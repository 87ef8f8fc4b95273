// The thread counts, the return-code decision and the EXIT lines of the
// parallel branch and bound, row by row against the tables they implement.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "bnb/bnb_exit.h"
#include "common/instance_fixture.h"
#include "core/context.h"
#include "core/return_codes.h"

namespace {

using vorano::BnbOutcome;
using vorano::BnbThreadCounts;

// Each test below walks a table: it writes a row's options into the fixture's context vc, or
// passes the row's values directly, calls one function and compares with the row's last columns.
// The tables cover the thread split before a run, the return code chosen from its outcome, and the
// text printed for that code.
class BnbExit : public vrtest::InstanceFixture {};

// One line of the thread table: the first five numbers are the inputs (four options and the
// processor count), the last four the expected counts.
struct ThreadRow {
    const char *what;
    int mipThreads, msEnable, msThreads, threads, processors;
    long long tasksPerStamp, machineThreads, nodeMultistart, banner;
};

// A positive mip_numthreads decides first, even with multistart on. Otherwise the count comes from
// ms_numthreads (multistart only), then numthreads, then the processors, where 0 and -1 both mean
// unset. The automatic count is held between 1 and 8: 16 processors give 8, 0 give 1, while an
// explicit numthreads of 12 stays 12. With multistart the count goes to the node solves and the
// tree search keeps one thread.
const ThreadRow kThreadRows[] = {
    {"mip_numthreads wins", 3, 0, 0, 5, 16, 3, 3, 1, 3},
    {"mip_numthreads wins over multistart", 2, 1, 4, 5, 16, 2, 2, 1, 2},
    {"automatic, 16 processors", 0, 0, 0, -1, 16, 8, 8, 1, 8},
    {"automatic, 3 processors", 0, 0, 0, 0, 3, 3, 3, 1, 3},
    {"automatic, no processor reported", 0, 0, 0, 0, 0, 1, 1, 1, 1},
    {"numthreads", 0, 0, 0, 6, 16, 6, 6, 1, 6},
    {"numthreads above the automatic cap", 0, 0, 0, 12, 16, 12, 12, 1, 12},
    {"multistart with ms_numthreads", 0, 1, 4, 6, 16, 1, 1, 4, 4},
    {"multistart falls back on numthreads", 0, 1, 0, 6, 16, 1, 1, 6, 6},
    {"multistart falls back on the automatic count", 0, 1, 0, 0, 5, 1, 1, 5, 5},
    {"multistart, automatic count capped", 0, 1, -1, -1, 32, 1, 1, 8, 8},
};

TEST_F(BnbExit, ThreadCountsFollowTheOptions)
{
    for (const ThreadRow &row : kThreadRows) {
        SCOPED_TRACE(row.what);
        vc->opt.mip_numthreads = row.mipThreads;
        vc->opt.ms_enable = row.msEnable;
        vc->opt.ms_numthreads = row.msThreads;
        vc->opt.numthreads = row.threads;
        // The processor count is an argument, so the expected values do not depend on the machine
        // running the test.
        const BnbThreadCounts c = vorano::choose_bnb_threads(vc, row.processors);
        EXPECT_EQ(c.tasks_per_time_stamp, row.tasksPerStamp);
        EXPECT_EQ(c.threads, row.machineThreads);
        EXPECT_EQ(c.node_multistart_threads, row.nodeMultistart);
        // In each row at least one of the two levels has a single thread, and the banner shows the
        // larger count: 1 and 4 give 4.
        EXPECT_EQ(vorano::bnb_banner_threads(c), row.banner);
    }
}

// One line of the decision table: how the run ended, the four options that can stop it, and the
// expected return code.
struct CodeRow {
    const char *what;
    BnbOutcome outcome;
    int terminate, maxNodes;
    double maxCpu, maxReal;
    int code;
};

// A time limit in seconds far above the times in the rows, so that limit cannot decide the code.
constexpr double kNever = 1e30;

// Fills a BnbOutcome by position so that a table row fits on a line. The three flags and the two
// times are easy to swap, since the compiler accepts either order.
BnbOutcome outcome(int run, bool interrupted, int status, bool oom, bool incumbent, long long nodes, double cpu,
                   double real)
{
    BnbOutcome o;
    o.run_result = run;
    o.interrupted = interrupted;
    o.termination_status = status;
    o.out_of_memory = oom;
    o.have_incumbent = incumbent;
    o.processed_nodes = nodes;
    o.cpu_seconds = cpu;
    o.real_seconds = real;
    return o;
}

TEST_F(BnbExit, ReturnCodeIsTheFirstMatchingRow)
{
    // The order of the checks is what these rows pin down, so several conditions hold at once in
    // many of them. Internal error comes before interrupt, then out of memory, first feasible
    // point, node limit and time limit. Limits count as reached on equality: 5 nodes of 5 give
    // -406, 4 of 5 give 0. A run without an incumbent gets -416 or -411 at a limit and -200
    // otherwise, even if mip_terminate is 1.
    const CodeRow rows[] = {
        {"internal error wins over everything", outcome(1, true, -504, true, true, 9, 9, 9), 1, 5, 1, 1, -600},
        {"interrupt", outcome(0, true, 0, true, true, 9, 9, 9), 1, 5, 1, 1, -504},
        {"node callback stop", outcome(0, false, -504, true, false, 0, 0, 0), 0, 0, kNever, kNever, -504},
        {"out of memory", outcome(0, false, 0, true, true, 9, 9, 9), 1, 5, 1, 1, -503},
        {"first feasible point, node limit also hit", outcome(0, false, 0, false, true, 9, 0, 0), 1, 5, kNever, kNever,
         -404},
        {"heuristic termination is not the first-point code", outcome(0, false, 0, false, true, 0, 0, 0), 2, 0, kNever,
         kNever, 0},
        {"node limit with incumbent", outcome(0, false, 0, false, true, 5, 9, 9), 0, 5, 1, 1, -406},
        {"below the node limit", outcome(0, false, 0, false, true, 4, 0, 0), 0, 5, kNever, kNever, 0},
        {"node limit 0 is no limit", outcome(0, false, 0, false, true, 1000, 0, 0), 0, 0, kNever, kNever, 0},
        {"cpu limit with incumbent", outcome(0, false, 0, false, true, 3, 2, 0), 0, 0, 2, kNever, -401},
        {"real limit with incumbent", outcome(0, false, 0, false, true, 3, 0, 7), 0, 0, kNever, 7, -401},
        {"optimal", outcome(0, false, 0, false, true, 3, 1, 1), 0, 0, 2, 2, 0},
        {"node limit without incumbent", outcome(0, false, 0, false, false, 5, 9, 9), 1, 5, 1, 1, -416},
        {"no node limit without incumbent", outcome(0, false, 0, false, false, 5, 0, 0), 1, 0, kNever, kNever, -200},
        {"cpu limit without incumbent", outcome(0, false, 0, false, false, 1, 3, 0), 1, 0, 3, kNever, -411},
        {"real limit without incumbent", outcome(0, false, 0, false, false, 1, 0, 3), 0, 9, kNever, 2, -411},
        {"exhausted without incumbent", outcome(0, false, 0, false, false, 8, 0, 0), 0, 9, kNever, kNever, -200},
    };
    for (const CodeRow &row : rows) {
        SCOPED_TRACE(row.what);
        // All four options are set for each row because vc is shared by the loop; one left out
        // would carry over from the row before.
        vc->opt.mip_terminate = row.terminate;
        vc->opt.mip_maxnodes = row.maxNodes;
        vc->opt.mip_maxtime_cpu = row.maxCpu;
        vc->opt.mip_maxtime_real = row.maxReal;
        EXPECT_EQ(vorano::decide_bnb_return_code(vc, row.outcome), row.code);
    }
}

// The text is a std::string, not a literal pointer, because the -600 line is joined at run time
// with the support contact.
struct ExitRow {
    int code, convexity;
    std::string text;
};

TEST_F(BnbExit, ExitLinesOfEveryMixedIntegerCode)
{
    // Convexity changes the text for codes 0 and -200 here: 1 gives the plain claim, 0 adds the
    // assumption, and -1 weakens it to what a search without convexity can state. Codes with no
    // line of their own, such as -403 or 7, get the two-line fallback containing the number.
    const ExitRow rows[] = {
        {0, 1, "EXIT: Optimal solution found.\n"},
        {0, 0, "EXIT: Optimal solution found (assuming convexity).\n"},
        {0, -1, "EXIT: Satisfactory solution found.\n"},
        {-200, 1, "EXIT: Problem appears to be infeasible.\n"},
        {-200, 0, "EXIT: Problem appears to be infeasible (assuming convexity).\n"},
        {-200, -1, "EXIT: No integer feasible point found.\n"},
        {-300, 0, "EXIT: Problem appears to be unbounded.\n"},
        {-400, 0, "EXIT: Iteration limit reached. Integer feasible point found.\n"},
        {-401, 0, "EXIT: Time limit reached. Integer feasible point found.\n"},
        {-402, 0, "EXIT: Function evaluation limit reached. Integer feasible point found.\n"},
        {-404, 0, "EXIT: Terminating at first integer feasible point.\n"},
        {-405, 0, "EXIT: Subproblem solve limit reached. Integer feasible point found.\n"},
        {-406, 0, "EXIT: Node limit reached. Integer feasible point found.\n"},
        {-410, 0, "EXIT: Iteration limit reached. No integer feasible point found.\n"},
        {-411, 0, "EXIT: Time limit reached. No integer feasible point found.\n"},
        {-412, 0, "EXIT: Function evaluation limit reached. No integer feasible point found.\n"},
        {-415, 0, "EXIT: Subproblem solve limit reached. No integer feasible point found.\n"},
        {-416, 0, "EXIT: Node limit reached. No integer feasible point found.\n"},
        {-500, 0, "EXIT: Callback function error.\n"},
        {-501, 0, "EXIT: LP solver error.\n"},
        {-502, 0, "EXIT: Evaluation error.\n"},
        {-503, 0, "EXIT: Not enough memory available to solve problem.\n"},
        {-504, 0, "EXIT: Termination by user.\n"},
        {-600, 0, std::string("EXIT: Internal Error.  Please notify ") + vrnSupportContact() + ".\n"},
        {-403, 1, "EXIT: Termination code -403.\n      Vorano could not solve the problem.\n"},
        {-505, 1, "EXIT: Termination code -505.\n      Vorano could not solve the problem.\n"},
        {7, 1, "EXIT: Termination code 7.\n      Vorano could not solve the problem.\n"},
    };
    for (const ExitRow &row : rows) {
        SCOPED_TRACE(row.code);
        // The result is dropped on purpose: this empties the captured output, so the comparison
        // below sees only what this row printed.
        take();
        vorano::print_bnb_exit(vc, row.code, row.convexity);
        EXPECT_EQ(take(), row.text);
    }
}

}  // namespace

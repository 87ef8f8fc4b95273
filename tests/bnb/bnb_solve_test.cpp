// The branch-and-bound entry over scripted searches (scripted_search.h):
// every row of the return-code table with its EXIT line and final block,
// the progress table's headers and rows at one and four threads, the JSON
// records, the start point that becomes an "INIT" solution, the storing of
// the best solution before the code is decided, and the determinism of the
// node-callback trace.
//
// The program: minimise x0 + 2 x1 over integers x0, x1 in [0, 3] with
// x0 + x1 >= 1; (1, 0) is feasible with objective 1, (2, 1) with 4. Every
// expected line below is worked out by hand from the script: one time
// stamp per generation of the tree (one task per stamp at one thread, up to
// four at four), the bound of a node at depth d being 1 + d.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "bnb/bnb_solve.h"
#include "common/formatted.h"
#include "common/instance_fixture.h"
#include "common/temp_dir.h"
#include "core/alloc.h"
#include "core/options_debug.h"
#include "core/context.h"
#include "core/return_codes.h"
#include "core/timers.h"
#include "scripted_search.h"

namespace {

using bnbtest::Script;
using bnbtest::ScriptedPoint;
using bnbtest::ScriptedSearch;

using vrtest::formatted;

// Only the total time is masked. The other times in the final block are compared as printed, which
// works because the scripts without set seconds report 0.000s.
std::string maskTimes(const std::string &text)
{
    static const std::regex total("Total program time \\(secs\\)           =  [0-9.]+ \\([0-9.]+ CPU time\\)");
    return std::regex_replace(text, total, "Total program time (secs)           =  T (T CPU time)");
}

// The text from the EXIT line on.
std::string fromExit(const std::string &text)
{
    // The newline before EXIT belongs to the result, since finalBlock starts with it. When no such
    // line was printed, the whole text is returned with a note, so the failed comparison shows
    // what came out instead.
    const size_t at = text.find("\nEXIT:");
    return at == std::string::npos ? "no EXIT line in:\n" + text : maskTimes(text.substr(at));
}

// The largest finite double. The instance and the final block carry it where a bound is infinite,
// while the progress table prints "inf" or "-inf" for the same bound.
constexpr double kMax = 1.79769313486231570815e+308;
constexpr double kInf = std::numeric_limits<double>::infinity();

const char *kBanner1 = "Vorano using Branch and Bound method with 1 thread.\n";
const char *kNoPoints =
    "\nInitial points\n--------------\n"
    "No initial point provided for the root node relaxation.\n"
    "No primal point provided for the MIP.\n";

// Builds one line of the tree table: explored nodes, open nodes, best solution, its tag, best
// bound and gap. Callers hand the values over as text, so a column without a value is given as
// blanks and still padded to its width.
std::string treeRow(long long nodes, long long open, const std::string &solution, const std::string &tag,
                    const std::string &bound, const std::string &gap)
{
    return formatted("%7lld %7lld", nodes, open) +
           formatted(" %12s %4s %12s %10s", solution.c_str(), tag.c_str(), bound.c_str(), gap.c_str()) + "\n";
}

const std::string kRootHeader =
    "\nRoot node relaxation\n--------------------\n\n"
    " Iter      Objective      Feasibility        Optimality\n"
    "                             error              error   \n"
    " ----      ---------      -----------        ----------\n";
const std::string kCutsHeader =
    "\nRoot node cutting planes\n------------------------\n\n"
    " Iter     Cuts      Best solution   Best bound      Gap  \n"
    "                        value         value              \n"
    " ----     ----      -------------   ----------      ---  \n";
const std::string kTreeHeader =
    "\nTree search\n-----------\n\n"
    "       Nodes        Best solution   Best bound      Gap  \n"
    "   Expl  |  Unexpl      value         value              \n"
    "   ---------------  -------------   ----------      ---  \n";
// The row format pads this to ten columns, so a row without an incumbent ends in blanks instead of
// a percentage.
const std::string kNoGap(9, ' ');

// Collects one line per node callback, which lets a test count the calls, look at the last one or
// compare two whole searches.
struct Trace {
    std::vector<std::string> calls;
    int stopAt = -1;  // the call (1-based) that answers -504
};

// Writes the instance's state at each call. Seventeen significant digits identify a double
// exactly, so traces match only if the values are identical. The arguments x and lambda enter as
// addresses and have to match as well. The incumbent's objective is read only while there is an
// incumbent.
int recordNode(VR_context *vc, const double *x, const double *lambda, void *user)
{
    auto *trace = static_cast<Trace *>(user);
    trace->calls.push_back(
        formatted("nodes=%d bound=%.17g abs=%.17g rel=%.17g incumbent=%d obj=%.17g last=%.17g x=%p%p",
                  vc->mip_num_nodes, vc->mip_relaxation_bnd, vc->mip_abs_gap, vc->mip_rel_gap, vc->have_incumbent,
                  vc->have_incumbent ? vc->incumbent_obj : 0.0, vc->mip_lastnode_obj, static_cast<const void *>(x),
                  static_cast<const void *>(lambda)));
    // The size already includes this call, so stopAt = 1 answers the first one. The default -1
    // never equals a size and lets the search run.
    return static_cast<int>(trace->calls.size()) == trace->stopAt ? VR_RC_USER_TERMINATION : 0;
}

// Builds the program once per test, and solve() may then be called several times on the same
// instance. What a script does not define comes from vc->opt, where SetUp turns off cuts,
// heuristics and restarts so that the hand-worked counts hold.
class BnbSolve : public vrtest::InstanceFixture {
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        addVars(2);
        const double lo[2] = {0, 0}, up[2] = {3, 3};
        const int types[2] = {1, 1};
        ASSERT_EQ(VR_set_var_lobnds_all(vc, lo), 0);
        ASSERT_EQ(VR_set_var_upbnds_all(vc, up), 0);
        ASSERT_EQ(VR_set_var_types_all(vc, types), 0);
        addCons(1);
        ASSERT_EQ(VR_set_con_lobnd(vc, 0, 1.0), 0);
        ASSERT_EQ(VR_add_con_linear_term(vc, 0, 0, 1.0), 0);
        ASSERT_EQ(VR_add_con_linear_term(vc, 0, 1, 1.0), 0);
        ASSERT_EQ(VR_add_obj_linear_term(vc, 0, 1.0), 0);
        ASSERT_EQ(VR_add_obj_linear_term(vc, 1, 2.0), 0);
        ASSERT_EQ(VR_update(vc), 0);
        // The tests call VR_mip_solve directly, so they set these three fields themselves. For
        // convexity, 1 means convex, 0 not known and -1 non-convex, as the rows of the return-code
        // table show.
        vc->no_init_x = 1;
        vc->is_mip = 1;
        vc->convexity = 1;
        VrnParams &o = vc->opt;
        o.mip_numthreads = 1;
        o.mip_outlevel = VR_MIP_OUTLEVEL_ITERS;
        // With one thread this gives a row every second node, and with four threads the interval
        // counts time stamps.
        o.mip_outinterval = 2;
        o.mip_branchrule = VR_MIP_BRANCH_MOSTFRAC;
        o.mip_knapsack = o.mip_clique = o.mip_mir = o.mip_zerohalf = 0;
        o.mip_gomory = o.mip_liftproject = o.mip_cut_flowcover = o.mip_cut_probing = 0;
        o.mip_heuristic_feaspump = o.mip_rounding = o.mip_heuristic_mpec = 0;
        o.mip_heuristic_misqp = o.mip_heuristic_diving = o.mip_heuristic_lns = 0;
        o.mip_heuristic_localsearch = 0;
        o.mip_restart = VR_MIP_RESTART_OFF;
        o.mip_debug = VR_MIP_DEBUG_NONE;
        o.outlev = VR_OUTLEV_ITER_10;
        ASSERT_EQ(VR_set_mip_node_callback(vc, &recordNode, &trace), 0);
    }

    void TearDown() override
    {
        // The JSON test leaves its root on the instance. It is freed here, before the base class
        // tears down, and the pointer is cleared so that nothing refers to the freed tree.
        if (vc != nullptr && vc->json_root != nullptr) {
            cJSON_Delete(vc->json_root);
            vc->json_root = nullptr;
        }
        InstanceFixture::TearDown();
    }

    // One solve as the mixed-integer entry starts it: statistics zeroed and
    // the solve's clocks started.
    int solve(const Script &script)
    {
        // The sums would otherwise add up over the solves of one test. The thread-warning test
        // expects the same 7 seconds after each of its rows.
        TimerBlock *t = vc->timers;
        for (float &s : t->cpu_sum) s = 0.0f;
        for (float &s : t->wall_sum) s = 0.0f;
        startTimerCPU(t, 2);
        startTimer(t, VRN_WT_MIP);
        // An incumbent or node count left by the previous solve must not reach this one. The
        // callback trace and the captured text are emptied for the same reason, so afterwards both
        // belong to this solve alone.
        vc->have_incumbent = 0;
        vc->mip_lastnode_obj = 0.0;
        vc->mip_num_nodes = 0;
        trace.calls.clear();
        take();
        // The script is in force while this object lives. It has to exist before the solve starts
        // and is destroyed only after the return value has been computed.
        ScriptedSearch search(script);
        return VR_mip_solve(vc);
    }

    Trace trace;
};

// A complete binary tree of the given depth without solutions.
Script tree(int depth)
{
    Script s;
    // A tree of depth d has 2^(d+1) - 1 nodes: 3 at depth 1, 7 at depth 2, 15 at depth 3. The
    // expected node counts below rest on this.
    s.depth = depth;
    s.root_bound = 1.0;
    return s;
}

// The script with the point (x0, x1) published by `node`.
Script withPoint(Script s, const std::string &node, double x0, double x1)
{
    // The objective and the row value are computed from the point, so they cannot disagree: (2, 1)
    // gives 4 and 3. A node's name is its path from the root "0", so "0,0,1" is the second child
    // of the first child. The script is taken by value, which lets calls be nested and leaves the
    // caller's copy unchanged.
    s.points[node] = ScriptedPoint{x0 + 2 * x1, {x0, x1}, {x0 + x1}, "NODE"};
    return s;
}

// One solve and everything its final block should say. The members with defaults are settings most
// rows leave alone; maxNodes = 0 sets no node limit, as the rows that run to the end show.
struct CodeRow {
    const char *what;
    Script script;
    int convexity;
    int code;
    std::string exitLine;
    bool incumbent;
    double objective, bound;
    std::string gap;  // after "=" on the gap line
    int nodes;
    int terminate = 0, maxNodes = 0;
    double maxCpu = 1e8;
    bool startPoint = false;  // the feasible relaxation start point (1, 0)
    int stopAt = -1;          // the node-callback call that answers -504
    double gapRel = 1e-4;
};

// Builds the expected text from the EXIT line to the closing rule. The evaluation and subproblem
// lines are fixed at zero because these scripts evaluate nothing and report no seconds. Without an
// incumbent the objective line ends at its "=".
std::string finalBlock(const CodeRow &r)
{
    std::string t = "\n" + r.exitLine + "\n\n";
    t += "Final Statistics for MIP\n------------------------\n";
    t += "Final objective value               =" + (r.incumbent ? formatted("  %.14e\n", r.objective) : "\n");
    t += formatted("Final bound value                   =  %.14e\n", r.bound);
    t += "Final optimality gap (abs / rel)    =" + r.gap + "\n";
    t += "# of root cutting plane rounds      =  0\n";
    t += "# of restarts                       =  0\n";
    t += formatted("# of nodes processed                =  %d (0.000s)\n", r.nodes);
    t += "# of function evaluations           =  0 (0.000s)\n"
         "# of gradient evaluations           =  0 (0.000s)\n"
         "# of hessian evaluations            =  0 (0.000s)\n"
         "# of hessian-vector evaluations     =  0\n"
         "# of subproblems processed          =  0 (0.000s)\n"
         "Total program time (secs)           =  T (T CPU time)\n"
         "Time spent in evaluations (secs)    =  0.00000\n"
         "\n"
         "Cuts statistics (gen / add)\n"
         "---------------------------\n"
         "\n"
         "Heuristics statistics (calls / successes / time)\n"
         "------------------------------------------------\n"
         "\n"
         "===========================================================================\n\n";
    return t;
}

TEST_F(BnbSolve, EveryRowOfTheReturnCodeTable)
{
    const std::string none = "  Infinity";
    const std::string closed = "  0.00e+00 / 0.00e+00 (0.00%)";
    const std::string unbounded = "  inf / inf (inf%)";
    // For an incumbent of 4 against the bound 1: the absolute gap is 3 and the relative one 3 / 4.
    const std::string quarter = "  3.00e+00 / 7.50e-01 (75.00%)";
    // (1, 0) has objective 1, which equals the root bound. A convex search can therefore stop
    // after the root and this leaf, two of the three nodes.
    Script oneLeafPoint = withPoint(tree(1), "0,0", 1, 0);
    // (2, 1) comes with the third node and has objective 4, so the gap stays open and the limits
    // and tolerances of the rows decide when the search ends.
    Script deepPoint = withPoint(tree(2), "0,0,0", 2, 1);
    Script failing = tree(1);
    failing.throw_at = "0";
    Script outOfMemory = tree(1);
    outOfMemory.out_of_memory_at = "0";
    // Several rows fix a precedence or a boundary. With both the first-feasible stop and the node
    // limit due at three nodes, the code is -404, not -406. An exhausted convex tree closes its
    // bound at +kMax, while a non-convex one keeps -kMax. A time limit of 0, a stopping first
    // callback and a failing root all end with no node processed, hence with the bound still at
    // -kMax.
    std::vector<CodeRow> rows = {
        {"optimal, convex", oneLeafPoint, 1, 0, "EXIT: Optimal solution found.", true, 1, 1, closed, 2},
        {"optimal, convexity not known", oneLeafPoint, 0, 0, "EXIT: Optimal solution found (assuming convexity).", true,
         1, 1, closed, 2},
        // No root bounds a non-convex search: it runs to the end.
        {"satisfactory, non-convex", oneLeafPoint, -1, 0, "EXIT: Satisfactory solution found.", true, 1, -kMax,
         unbounded, 3},
        {"infeasible, convex", tree(1), 1, -200, "EXIT: Problem appears to be infeasible.", false, 0, kMax, none, 3},
        {"infeasible, convexity not known", tree(1), 0, -200,
         "EXIT: Problem appears to be infeasible (assuming convexity).", false, 0, kMax, none, 3},
        {"no point, non-convex", tree(1), -1, -200, "EXIT: No integer feasible point found.", false, 0, -kMax, none, 3},
        {"first feasible point, also at the node limit", deepPoint, 1, -404,
         "EXIT: Terminating at first integer feasible point.", true, 4, 1, quarter, 3, VR_MIP_TERMINATE_FEASIBLE, 3},
        {"node limit with incumbent", deepPoint, 1, -406, "EXIT: Node limit reached. Integer feasible point found.",
         true, 4, 1, quarter, 3, 0, 3},
        // (4 - 1) / 4 is exactly 0.75.
        {"relative gap exactly at its tolerance", deepPoint, 1, 0, "EXIT: Optimal solution found.", true, 4, 1, quarter,
         3, 0, 0, 1e8, false, -1, 0.75},
        {"node limit without incumbent", tree(2), 1, -416, "EXIT: Node limit reached. No integer feasible point found.",
         false, 0, 1, none, 3, 0, 3},
        {"time limit with the start point", tree(1), 1, -401, "EXIT: Time limit reached. Integer feasible point found.",
         true, 1, -kMax, unbounded, 0, 0, 0, 0.0, true},
        {"time limit without incumbent", tree(1), 1, -411, "EXIT: Time limit reached. No integer feasible point found.",
         false, 0, -kMax, none, 0, 0, 0, 0.0},
        {"node callback stops", oneLeafPoint, 1, -504, "EXIT: Termination by user.", false, 0, -kMax, none, 0, 0, 0,
         1e8, false, 1},
        {"out of memory", outOfMemory, 1, -503, "EXIT: Not enough memory available to solve problem.", false, 0, -kMax,
         none, 0},
        {"a task throws", failing, 1, -600,
         std::string("EXIT: Internal Error.  Please notify ") + vrnSupportContact() + ".", false, 0, -kMax, none, 0},
    };
    for (const CodeRow &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row sets all of these fields, including those it leaves at their defaults, so no
        // limit or tolerance carries over from the row before.
        vc->convexity = row.convexity;
        vc->opt.mip_terminate = row.terminate;
        vc->opt.mip_maxnodes = row.maxNodes;
        vc->opt.mip_maxtime_cpu = row.maxCpu;
        trace.stopAt = row.stopAt;
        vc->opt.mip_opt_gap_rel = row.gapRel;
        vc->no_init_x = row.startPoint ? 0 : 1;
        if (row.startPoint) {
            // The point is written again for its row because app_x also receives the solution of a
            // finished solve.
            vc->app_x[0] = 1;
            vc->app_x[1] = 0;
        }
        EXPECT_EQ(solve(row.script), row.code);
        EXPECT_EQ(fromExit(out.text), finalBlock(row)) << out.text;
        EXPECT_EQ(vc->have_incumbent, row.incumbent ? 1 : 0);
        if (row.incumbent) {
            EXPECT_EQ(vc->obj_value, row.objective);
            // The stored point has to yield the stored objective, which would fail if the two came
            // from different solutions.
            EXPECT_EQ(vc->app_x[0] + 2 * vc->app_x[1], row.objective);
        }
    }
}

TEST_F(BnbSolve, ProgressRowsAtTheNodeIntervalWithOneThread)
{
    // With one thread the tree is searched depth first. After the root, "0,0" and its two leaves
    // are done, the open "0,1" still holds the bound at 1, so the row at four nodes shows one open
    // node and 1.00000. Once "0,1" is processed, its leaves carry its bound 2, shown at six nodes.
    EXPECT_EQ(solve(tree(2)), -200);
    const std::string expected = std::string(kBanner1) + kNoPoints + kRootHeader + kTreeHeader +
                                 treeRow(1, 2, " ", "", "1.00000", kNoGap) + treeRow(2, 3, " ", "", "1.00000", kNoGap) +
                                 treeRow(4, 1, " ", "", "1.00000", kNoGap) + treeRow(6, 1, " ", "", "2.00000", kNoGap) +
                                 treeRow(7, 0, " ", "", "inf", "   0.00%") + "\nEXIT:";
    const std::string text = out.text;
    // The marker "\nEXIT:" is six characters long and is kept on both sides, so the comparison
    // also shows that nothing stands between the last row and the EXIT line.
    EXPECT_EQ(text.substr(0, text.find("\nEXIT:") + 6), expected);
    // One call before any node is processed and one after each of the seven nodes.
    EXPECT_EQ(trace.calls.size(), 8u);
}

TEST_F(BnbSolve, ProgressRowsAtTheStampIntervalWithFourThreads)
{
    vc->opt.mip_numthreads = 4;
    vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_ITERSTIME;
    EXPECT_EQ(solve(tree(3)), -200);
    // The rows end in the real time: mask it.
    // The rows end in the real time ("%10.3f", below ten seconds here).
    const std::string text = std::regex_replace(out.text, std::regex("[0-9]\\.[0-9]{3}\n"), "T\n");
    // Takes the newline off a plain row and adds the time column as masking leaves it: a time such
    // as 0.001 fills five of its ten columns, so five blanks remain before the T.
    auto row = [](long long nodes, long long open, const char *bound, const std::string &gap) {
        std::string r = treeRow(nodes, open, " ", "", bound, gap);
        return r.substr(0, r.size() - 1) + "     T\n";
    };
    const std::string rootHeader =
        "\nRoot node relaxation\n--------------------\n\n"
        " Iter      Objective      Feasibility        Optimality       Time \n"
        "                             error              error        (secs)\n"
        " ----      ---------      -----------        ----------      ------\n";
    const std::string treeHeader =
        "\nTree search\n-----------\n\n"
        "       Nodes        Best solution   Best bound      Gap       Time \n"
        "   Expl  |  Unexpl      value         value                  (secs)\n"
        "   ---------------  -------------   ----------      ---      ------\n";
    // Rows at stamps 2, 3 and 4 (the interval of two stamps from the first
    // tree-search row), none at stamp 5, and the last at the closed bound.
    const std::string expected = "Vorano using Branch and Bound method with 4 threads.\n" + std::string(kNoPoints) +
                                 rootHeader + treeHeader + row(1, 2, "1.00000", kNoGap) + row(3, 4, "2.00000", kNoGap) +
                                 row(7, 8, "3.00000", kNoGap) + row(15, 0, "inf", "   0.00%") + "\nEXIT:";
    EXPECT_EQ(text.substr(0, text.find("\nEXIT:") + 6), expected);
    // The calls come at 0, 1, 3, 7, 11 and 15 nodes: the eight leaves need two stamps with at most
    // four tasks each. The one at 11 nodes has no row in the table.
    EXPECT_EQ(trace.calls.size(), 6u);
}

TEST_F(BnbSolve, RootCuttingPlaneRowsShowThePreviousRoundsCuts)
{
    Script s = tree(1);
    s.root_cut_rounds = 2;
    s.cuts_per_round = 3;
    // An interval of one gives a row for each node, so all three nodes of the tree appear.
    vc->opt.mip_outinterval = 1;
    EXPECT_EQ(solve(s), -200);
    auto cutRow = [](long long round, long long cuts, const char *bound) {
        return formatted("  %3lld    %5lld", round, cuts) +
               formatted("  %12s %4s %12s %10s", " ", "", bound, "         ") + "\n";
    };
    // Two rounds of three cuts each: the row of round 0 shows 0 cuts because none came before it,
    // and the row of round 1 shows the 3 of round 0. The cuts of the last round appear in no row,
    // but the final block counts both rounds.
    const std::string expected = std::string(kBanner1) + kNoPoints + kRootHeader + kCutsHeader +
                                 cutRow(0, 0, "1.00000") + cutRow(1, 3, "1.00000") + kTreeHeader +
                                 treeRow(1, 2, " ", "", "1.00000", kNoGap) + treeRow(2, 1, " ", "", "1.00000", kNoGap) +
                                 treeRow(3, 0, " ", "", "inf", "   0.00%") + "\nEXIT:";
    const std::string text = out.text;
    EXPECT_EQ(text.substr(0, text.find("\nEXIT:") + 6), expected);
    EXPECT_NE(text.find("# of root cutting plane rounds      =  2\n"), std::string::npos);

    // A root bound that falls from 3 to 2 between rounds is held at 3.
    s.cut_round_bounds = {3, 2};
    EXPECT_EQ(solve(s), -200);
    EXPECT_NE(out.text.find(cutRow(0, 0, "3.00000") + cutRow(1, 3, "3.00000")), std::string::npos) << out.text;
}

TEST_F(BnbSolve, NoTableAtOutlevelZeroButTheSearchStillStops)
{
    vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_NONE;
    // The point sits at the third node in depth-first order, four nodes before the tree would run
    // out.
    EXPECT_EQ(solve(withPoint(tree(2), "0,0,0", 1, 0)), 0);
    const std::string text = out.text;
    EXPECT_EQ(text.find("Tree search"), std::string::npos);
    EXPECT_EQ(text.find("Root node relaxation"), std::string::npos);
    // The banner and the lines about the initial points do not depend on mip_outlevel and are
    // still printed.
    EXPECT_EQ(text.substr(0, text.find("\nEXIT:")), std::string(kBanner1) + kNoPoints);
    // The gap closes when (1, 0) meets the root bound 1: at three nodes.
    EXPECT_EQ(vc->mip_num_nodes, 3);
    EXPECT_EQ(vc->mip_rel_gap, 0.0);
}

TEST_F(BnbSolve, NewIncumbentRowCarriesItsTag)
{
    // (2, 1) at the first leaf: objective 4 against the root bound 1.
    EXPECT_EQ(solve(withPoint(tree(2), "0,0,0", 2, 1)), 0);
    // Three nodes is no multiple of the interval 2, so this row is there because of the new
    // incumbent. The gap is (4 - 1) / 4 = 75 %, and the open nodes are "0,0,1" and "0,1".
    EXPECT_NE(out.text.find(treeRow(3, 2, "4.00000", "NODE", "1.00000", "  75.00%")), std::string::npos) << out.text;
}

TEST_F(BnbSolve, JsonTraceAndSummary)
{
    vc->opt.out_jsoninfo = VR_OUT_JSONINFO_YES;
    vc->json_root = cJSON_CreateObject();
    EXPECT_EQ(solve(withPoint(tree(1), "0,0", 1, 0)), 0);
    // Inside this test the name trace means the JSON array and hides the fixture's callback trace.
    const cJSON *trace = cJSON_GetObjectItemCaseSensitive(vc->json_root, "IntermediaryOutputs");
    ASSERT_TRUE(cJSON_IsArray(trace));
    // While the bound is -infinity nothing is added; then the bound 1 and
    // the incumbent 1, each with its time.
    ASSERT_EQ(cJSON_GetArraySize(trace), 2);
    const cJSON *bound = cJSON_GetArrayItem(trace, 0);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(bound, "Bound")->valuedouble, 1.0);
    EXPECT_TRUE(cJSON_IsNumber(cJSON_GetObjectItemCaseSensitive(bound, "Time")));
    const cJSON *value = cJSON_GetArrayItem(trace, 1);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(value, "Value")->valuedouble, 1.0);
    EXPECT_TRUE(cJSON_IsNumber(cJSON_GetObjectItemCaseSensitive(value, "Time")));

    const cJSON *nlpbb = cJSON_GetObjectItemCaseSensitive(vc->json_root, "NLPBB");
    ASSERT_TRUE(cJSON_IsObject(nlpbb));
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(nlpbb, "Status")->valueint, 0);
    // The root and its first child, at depth 1, are processed before the gap closes; the second
    // child never runs.
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(nlpbb, "NumberOfNodes")->valueint, 2);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(nlpbb, "HighestNodeDepth")->valueint, 1);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(nlpbb, "NumberOfRestarts")->valueint, 0);
    const cJSON *cuts = cJSON_GetObjectItemCaseSensitive(nlpbb, "Cuts");
    ASSERT_TRUE(cJSON_IsObject(cuts));
    EXPECT_EQ(cJSON_GetArraySize(cuts), 0);
}

TEST_F(BnbSolve, FeasibleStartPointBecomesTheInitIncumbent)
{
    vc->no_init_x = 0;
    vc->app_x[0] = 1;
    vc->app_x[1] = 0;
    // The script publishes no point, so the code 0 can come only from the start point. Without it
    // the same tree ends with -200.
    EXPECT_EQ(solve(tree(1)), 0);
    EXPECT_NE(out.text.find("The initial point provided for the root node relaxation is feasible for the MIP and has "
                            "objective value 1.000000e+00.\n"),
              std::string::npos);
    // The bound 1 of the root meets it at the first node.
    EXPECT_NE(out.text.find(treeRow(1, 2, "1.00000", "", "1.00000", "   0.00%")), std::string::npos) << out.text;
    // The start point is stored as the solution like one found in the tree, with its objective and
    // its values.
    EXPECT_EQ(vc->have_incumbent, 1);
    EXPECT_EQ(vc->obj_value, 1.0);
    EXPECT_EQ(vc->app_x[0], 1.0);
    EXPECT_EQ(vc->app_x[1], 0.0);

    // (0, 0) violates the row: no incumbent.
    vc->app_x[0] = vc->app_x[1] = 0;
    // no_init_x is still 0 from above, so this solve does look at its start point and rejects it,
    // as 0 + 0 < 1.
    EXPECT_EQ(solve(tree(1)), -200);
    EXPECT_NE(out.text.find("The initial point provided for the root node relaxation is not feasible for the MIP.\n"),
              std::string::npos);
    EXPECT_EQ(vc->have_incumbent, 0);
}

TEST_F(BnbSolve, ASolutionTheCallbackNeverSawStillDecidesTheCode)
{
    // "0,0" publishes (1, 0) two stamps ahead. The node limit stops the
    // search at the stamp before, whose tasks (the children of "0,1") then
    // never start, so the clock stays there and only the final folding
    // sees the point.
    Script s = withPoint(tree(2), "0,0", 1, 0);
    s.late_at = "0,0";
    // Four threads let "0,0" and "0,1" share a stamp, so one of them can publish late while the
    // other one's node is counted in time.
    vc->opt.mip_numthreads = 4;
    vc->opt.mip_maxnodes = 2;
    // Without the late point the code would be -416, the node limit without an incumbent.
    EXPECT_EQ(solve(s), -406);
    EXPECT_EQ(vc->have_incumbent, 1);
    EXPECT_EQ(vc->obj_value, 1.0);
    EXPECT_EQ(vc->app_x[0], 1.0);
    EXPECT_NE(out.text.find("EXIT: Node limit reached. Integer feasible point found.\n"), std::string::npos);
    // The last callback saw no incumbent.
    ASSERT_FALSE(trace.calls.empty());
    EXPECT_NE(trace.calls.back().find("incumbent=0"), std::string::npos) << trace.calls.back();
    // The gap is that of the stored point against the last bound.
    EXPECT_NE(out.text.find("Final optimality gap (abs / rel)    =  0.00e+00 / 0.00e+00 (0.00%)\n"), std::string::npos)
        << out.text;
}

TEST_F(BnbSolve, RepeatedSearchesGiveTheSameNodeCallbackTrace)
{
    // Two leaves in different halves of the tree publish points with objectives 4 and 3, and a
    // third node publishes late. The order in which threads finish could change the trace if the
    // search depended on it.
    Script s = withPoint(withPoint(tree(4), "0,1,0,1,1", 2, 1), "0,0,1,1,0", 3, 0);
    s.late_at = "0,1,1";
    vc->opt.mip_numthreads = 4;
    ASSERT_EQ(solve(s), 0);
    // A copy is needed, since each solve clears trace.calls.
    const std::vector<std::string> first = trace.calls;
    // The times in parentheses, such as "(0.000s)", may differ between runs and are masked besides
    // the total time.
    const std::string firstText = std::regex_replace(maskTimes(out.text), std::regex("[0-9.]+s\\)"), "Ts)");
    // Makes sure there is a trace worth comparing: two empty ones would be equal as well.
    ASSERT_GT(first.size(), 4u);
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(solve(s), 0);
        EXPECT_EQ(trace.calls, first);
        EXPECT_EQ(std::regex_replace(maskTimes(out.text), std::regex("[0-9.]+s\\)"), "Ts)"), firstText);
    }
}

TEST_F(BnbSolve, ThreadWarningOnceWhenEvaluationsDominate)
{
    const std::string warning =
        "\nWARNING: Evaluations seem expensive and concurrent evaluations are disabled,\n"
        "         please consider reducing the number of threads for the branch-and-bound\n"
        "         using option 'mip_numthreads'.\n"
        "         Recommended value: 'mip_numthreads=2'\n\n";
    // Each node: one second of solving, 0.2 of evaluations. At four threads
    // 0.2 > 0.5 x 1 / 4, and 0.5 x 1 / 0.2 = 2.5 gives 2.
    Script s = tree(2);
    s.solve_seconds = 1.0;
    s.eval_seconds = 0.2;
    struct Row {
        const char *what;
        int threads, concurrent;
        size_t warnings;
    };
    // The second and third rows each take away a condition. With concurrent evaluations allowed,
    // the advice does not apply; with one thread there is nothing to reduce, and the threshold 0.5
    // x 1 / 1 is above 0.2 anyway.
    const Row rows[] = {
        {"four threads", 4, VR_CONCURRENT_EVALS_NO, 1},
        {"concurrent evaluations", 4, VR_CONCURRENT_EVALS_YES, 0},
        {"one thread", 1, VR_CONCURRENT_EVALS_NO, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        vc->opt.mip_numthreads = row.threads;
        vc->opt.concurrent_evals = row.concurrent;
        EXPECT_EQ(solve(s), -200);
        size_t count = 0;
        // Moving on by one character after each match finds every occurrence, so a warning
        // repeated at a later node would be counted.
        for (size_t at = out.text.find(warning); at != std::string::npos; at = out.text.find(warning, at + 1)) ++count;
        EXPECT_EQ(count, row.warnings) << out.text;
        // The search's statistics reach the instance's timers.
        EXPECT_FLOAT_EQ(vc->timers->wall_sum[24], 7.0f);
        // Seven nodes at 0.2 seconds give 1.4, as seven at one second give the 7 above. 0.2 has no
        // exact binary form, so the comparison allows a few units in the last place.
        EXPECT_FLOAT_EQ(vc->timers->wall_sum[VRN_WT_EVAL_ALL], 1.4f);
    }
    // Never again with less evaluation time: 0.1 <= 0.5 x 1 / 4.
    s.eval_seconds = 0.1;
    // The loop left the thread count at 1, where no warning is due at any evaluation time. Without
    // going back to four, the check below would prove nothing.
    vc->opt.mip_numthreads = 4;
    vc->opt.concurrent_evals = VR_CONCURRENT_EVALS_NO;
    EXPECT_EQ(solve(s), -200);
    EXPECT_EQ(out.text.find("WARNING: Evaluations seem expensive"), std::string::npos);
}

TEST_F(BnbSolve, NonConvexityIsAnnouncedOnce)
{
    vc->convexity = -1;
    EXPECT_EQ(solve(tree(2)), -200);
    const std::string note = "\nVorano deduced that the problem is non-convex.\n\n";
    const size_t at = out.text.find(note);
    // The search for a second note starts at at + 1, which means something only if the first was
    // found; from npos it would wrap to 0.
    ASSERT_NE(at, std::string::npos) << out.text;
    EXPECT_EQ(out.text.find(note, at + 1), std::string::npos);
    // No root bounds the search: the bound column stays at -infinity.
    EXPECT_NE(out.text.find(treeRow(1, 2, " ", "", "-inf", kNoGap)), std::string::npos) << out.text;
    EXPECT_EQ(vc->mip_relaxation_bnd, -kMax);
}

TEST_F(BnbSolve, FailuresOutOfTheMachineEndWithTheirCodes)
{
    vrtest::TempDir dir;
    const std::string missing = dir.file("missing.sol");
    const std::string malformed = dir.file("malformed.sol");
    {
        // The inner block closes the stream, so the content is on disk before a solve reads the
        // file.
        std::ofstream f(malformed);
        f << "Vorano solution file\n1\n0.5x\n";  // three header words, then the values
    }
    struct Row {
        const char *what;
        std::string path;
        std::vector<std::string> printed;
    };
    const Row rows[] = {
        {"unreadable reference file", missing, {"Unable to open file \"" + missing + "\"."}},
        {"malformed reference file", malformed, {"Malformed number '0.5x' in file \"" + malformed + "\", line 3."}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        vc->debug_options_json = cJSON_Parse(("{\"MIP\": {\"SolutionPathVorano\": \"" + row.path + "\"}}").c_str());
        ASSERT_NE(vc->debug_options_json, nullptr);
        // A file that opens but holds a bad number ends with the same code as one that cannot be
        // opened; only the printed message tells them apart.
        EXPECT_EQ(solve(tree(1)), VR_RC_OPEN_FILE_ERR);
        for (const std::string &text : row.printed) EXPECT_NE(out.text.find(text), std::string::npos) << out.text;
        EXPECT_NE(out.text.find("EXIT: Termination code -505.\n"), std::string::npos) << out.text;
        // Has to come before the next solve, which would otherwise read the same file and fail
        // again.
        vrnReleaseDebugOptions(vc);
        // The instance stays usable.
        EXPECT_EQ(solve(withPoint(tree(1), "0,0", 1, 0)), 0);
        EXPECT_EQ(vc->obj_value, 1.0);
    }

    // Memory that runs out while the machine is built.
    for (int64_t k = 1; k <= 64; ++k) {
        // Arms a failure at a later allocation on each pass, until one of them makes the solve end
        // with the out-of-memory code. Zero switches it off right after the solve, so that the
        // checks and the solve that follows can allocate.
        vrnTestFailAllocAfter(k);
        const int rc = solve(tree(1));
        vrnTestFailAllocAfter(0);
        if (rc == VR_RC_OUT_OF_MEMORY) {
            EXPECT_NE(out.text.find("EXIT: Not enough memory available to solve problem.\n"), std::string::npos);
            // After the failed set-up the same instance has to solve normally again.
            EXPECT_EQ(solve(withPoint(tree(1), "0,0", 1, 0)), 0);
            return;
        }
    }
    // Reached only when none of the 64 passes returned the out-of-memory code, so the test cannot
    // pass without having seen such a failure.
    ADD_FAILURE() << "no allocation of the machine's set-up failed";
}

TEST_F(BnbSolve, NewIncumbentsGoToTheNewPointFile)
{
    vrtest::TempDir dir;
    // Sends the output file to the temporary directory, where the test then looks for it.
    ASSERT_EQ(VR_set_char_param_by_name(vc, "outdir", dir.path().c_str()), 0);
    vc->opt.newpoint = VR_NEWPOINT_SAVEONE;
    // (2, 1) first, then (1, 0): two incumbents.
    EXPECT_EQ(solve(withPoint(withPoint(tree(2), "0,0,0", 2, 1), "0,1,0", 1, 0)), 0);
    std::ifstream f(dir.file("vorano_newpoint.log"));
    ASSERT_TRUE(f.good());
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The file has to hold the better point, found second, with objective 1.
    EXPECT_NE(text.find("obj=  1.00000000000e+00"), std::string::npos) << text;
}

TEST_F(BnbSolve, MissingTasksRefuseTheSolveBeforeAnythingRuns)
{
    // No node task registered: nothing runs, nothing but the refusal prints.
    {
        // Replaces the task makers by an empty set until the block ends. VR_mip_solve is called
        // directly here because the fixture's solve() would install a scripted search, which
        // brings a node task.
        vorano::ScopedTaskMakers none{vorano::TaskMakers{}};
        take();
        EXPECT_EQ(VR_mip_solve(vc), VR_RC_BAD_PARAMINPUT);
        const std::string text = take();
        EXPECT_EQ(text.find("Vorano using Branch and Bound"), std::string::npos) << text;
        EXPECT_NE(text.find("is not available: the node task of the branch and bound is not built yet.\n"),
                  std::string::npos)
            << text;
        EXPECT_TRUE(trace.calls.empty());
    }
    // The local search the user switched on is not built either.
    vc->opt.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_ON;
    // The scripted search brings a node task but none for the local search, so this time the
    // option is what gets refused.
    EXPECT_EQ(solve(tree(1)), VR_RC_BAD_PARAMINPUT);
    EXPECT_NE(out.text.find("ERROR: Option mip_heuristic_localsearch=1"), std::string::npos) << out.text;
    EXPECT_TRUE(trace.calls.empty());
    // Switched on by the automatic rules, it is skipped and the search runs.
    VrnParams asked = vc->opt;
    // Here asked holds what the user requested, and vc->opt what is in force. The local search is
    // on in vc->opt but automatic in asked, and this difference turns the refusal into a skip.
    asked.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_AUTO;
    Script s = withPoint(tree(1), "0,0", 1, 0);
    // Needed by hand because the call below does not go through solve(). It has to stay alive
    // until that call returns.
    ScriptedSearch search(s);
    take();
    EXPECT_EQ(VR_mip_solve_asked(vc, asked), 0);
    EXPECT_FALSE(trace.calls.empty());
}

TEST_F(BnbSolve, MaximisingTheBoundComesDown)
{
    ASSERT_EQ(VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE), 0);
    // Bounds 9 at the root, 8 below; (3, 3) with objective 9 at the second
    // leaf closes the gap.
    Script s = withPoint(tree(2), "0,0,1", 3, 3);
    s.root_bound = 9;
    // A node at depth d then has the bound 9 - d, an upper bound that falls with depth, as it
    // should when maximising. The open "0,1" keeps the overall bound at 9 until (3, 3) with 3 + 2
    // x 3 = 9 meets it at the fourth node.
    s.bound_step = -1;
    EXPECT_EQ(solve(s), 0);
    const std::string expected = std::string(kBanner1) + kNoPoints + kRootHeader + kTreeHeader +
                                 treeRow(1, 2, " ", "", "9.00000", kNoGap) + treeRow(2, 3, " ", "", "9.00000", kNoGap) +
                                 treeRow(4, 1, "9.00000", "NODE", "9.00000", "   0.00%") + "\nEXIT:";
    EXPECT_EQ(out.text.substr(0, out.text.find("\nEXIT:") + 6), expected);
    EXPECT_NE(out.text.find("Final bound value                   =  9.00000000000000e+00\n"), std::string::npos);
    EXPECT_EQ(vc->obj_value, 9.0);
}

}  // namespace

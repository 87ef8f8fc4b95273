// The final report of the branch and bound, byte for byte, from figures and
// instance counts written by hand: the objective and gap lines with and
// without an incumbent, the percentage form on both sides of 1e6 %, the
// strong-branching and lazy-constraint lines only when due, the cut and
// heuristic statistics with their padded labels, the vectors at outlev 5
// and 6; and the JSON summary "NLPBB".
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>

#include "bnb/bnb_report.h"
#include "bnb/machine_data.h"
#include "common/instance_fixture.h"
#include "core/context.h"

namespace {

using vorano::BnbFinalFigures;

// Stands in wherever a test needs a lazy-constraint or user-cut callback to be set. No search runs
// in these tests, so what counts is that the instance has a callback registered, not what it
// returns.
int noCallback(VR_context *, const double *, const double *, void *) { return 0; }

// The total program time line is the one line that reads the clock.
std::string maskTimes(const std::string &text)
{
    // The blanks after the label have to match the report's padding exactly. Otherwise nothing is
    // replaced, the clock's figures stay in the text and the exact comparisons fail. Being static,
    // the pattern is compiled once.
    static const std::regex total("Total program time \\(secs\\)           =  [0-9.]+ \\([0-9.]+ CPU time\\)");
    return std::regex_replace(text, total, "Total program time (secs)           =  T (T CPU time)");
}

// Holds an instance filled in as if a search had just ended: SetUp writes results, counters and
// options straight into vc, and no test here solves anything. A test changes a few fields, prints
// and compares the text. SetUp runs again for each test, so no change carries over to the next
// one.
class BnbReport : public vrtest::InstanceFixture {
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        addVars(3);
        addCons(1);
        // One variable of each type, so that the vector test meets all three endings of a solution
        // line: none for type 0, "(integer variable)" for 1 and "(binary variable)" for 2.
        const int types[3] = {0, 1, 2};
        ASSERT_EQ(VR_set_var_types_all(vc, types), 0);
        vc->app_x[0] = 0.5;
        vc->app_x[1] = 2.0;
        vc->app_x[2] = 1.0;
        vc->con_values[0] = 3.5;
        // At this level the report prints the short cut table and no vectors. Tests of the long
        // table or the vectors raise outlev themselves.
        vc->opt.outlev = VR_OUTLEV_ITER_10;
        vc->opt.mip_branchrule = VR_MIP_BRANCH_MOSTFRAC;
        // No family, no heuristic: the report's two tables are empty.
        vc->opt.mip_knapsack = vc->opt.mip_clique = vc->opt.mip_mir = vc->opt.mip_zerohalf = 0;
        vc->opt.mip_gomory = vc->opt.mip_liftproject = vc->opt.mip_cut_flowcover = vc->opt.mip_cut_probing = 0;
        vc->opt.mip_heuristic_feaspump = vc->opt.mip_rounding = vc->opt.mip_heuristic_mpec = 0;
        vc->opt.mip_heuristic_misqp = vc->opt.mip_heuristic_diving = vc->opt.mip_heuristic_lns = 0;
        vc->opt.mip_heuristic_localsearch = 0;
        vc->have_incumbent = 1;
        // The figures agree with each other: 12.5 - 12.0 = 0.5 and 0.5 / 12.5 = 0.04. The report
        // prints the stored gaps and does not derive them, so a test may change the relative gap
        // alone.
        vc->obj_value = 12.5;
        vc->mip_relaxation_bnd = 12.0;
        vc->mip_abs_gap = 0.5;
        vc->mip_rel_gap = 0.04;
        vc->mip_num_nodes = 7;
        // Added to the one LP subproblem set in the figures below, these nine solves give the 10
        // of the line "# of subproblems processed".
        vc->mip_num_solves = 9;
        vc->num_fc_evals = 11;
        vc->num_ga_evals = 5;
        vc->num_h_evals = 4;
        vc->num_hv_evals = 2;
        float *wall = vc->timers->wall_sum;
        // Fractions that are sums of powers of two are exact in a float, so the printed digits do
        // not depend on rounding. The three times add up to the 0.875 of VRN_WT_EVAL_ALL.
        wall[VRN_WT_EVAL_FC] = 0.5f;
        wall[VRN_WT_EVAL_GA] = 0.25f;
        wall[VRN_WT_EVAL_H] = 0.125f;
        wall[VRN_WT_EVAL_ALL] = 0.875f;
        // Printed as the 1.500s beside the number of subproblems processed.
        wall[24] = 1.5f;
        figures.code = 0;
        figures.restarts = 1;
        figures.root_cut_rounds = 3;
        figures.node_time = 0.75;
        figures.strong_branching_evaluations = 6;
        figures.strong_branching_time = 0.0625;
        figures.lazy_constraints = 2;
        figures.lazy_constraint_time = 0.03125;
        figures.lp_subproblems = 1;
        // The figures point at the fixture's own arrays. A test can therefore write into cuts or
        // heuristics after SetUp and the next report shows it, without setting the pointers again.
        figures.cut_info = cuts.data();
        figures.heuristic_info = heuristics.data();
        // Drops whatever the set-up printed, so that the first report a test takes begins with its
        // own first line.
        take();
    }

    // Prints one report and returns just that text, because take() also empties the capture. Tests
    // can call it repeatedly and compare each result as a whole.
    std::string report()
    {
        vorano::print_bnb_final_report(vc, figures);
        return maskTimes(take());
    }

    // Both arrays start zeroed, so a family that is switched on without figures is listed with
    // zero counts, as the JSON test expects of Knapsack.
    std::array<vorano::CutInfo, vorano::kNumberOfCutTypes> cuts{};
    std::array<vorano::HeuristicInfo, vorano::kNumberOfHeuristics> heuristics{};
    BnbFinalFigures figures;
};

// The lines that follow from SetUp's counters alone, shared by the tests that compare a whole
// report. A changed counter or timer in SetUp has to be changed here too. Hessian-vector products
// have a count but no time.
const std::string kEvaluationLines =
    "# of function evaluations           =  11 (0.500s)\n"
    "# of gradient evaluations           =  5 (0.250s)\n"
    "# of hessian evaluations            =  4 (0.125s)\n"
    "# of hessian-vector evaluations     =  2\n"
    "# of subproblems processed          =  10 (1.500s)\n"
    "Total program time (secs)           =  T (T CPU time)\n"
    "Time spent in evaluations (secs)    =  0.87500\n"
    "\n";

// With every family and heuristic off, the headings are still printed, each followed directly by
// its blank line.
const std::string kEmptyTables =
    "Cuts statistics (gen / add)\n"
    "---------------------------\n"
    "\n"
    "Heuristics statistics (calls / successes / time)\n"
    "------------------------------------------------\n"
    "\n";

// Above outlev 3 the cut table has its root and tree header.
const std::string kVerboseEmptyTables =
    "Cuts statistics   - root: gen / add / in / act / end\n"
    "---------------   - tree: gen / add / in / act \n"
    "\n"
    "\n"
    "Heuristics statistics (calls / successes / time)\n"
    "------------------------------------------------\n"
    "\n";

// Every report ends with this rule and a blank line, which lets the vector test compare from the
// end of the text backwards.
const std::string kRule = "===========================================================================\n\n";

// The callers pass the objective and the gap with their leading blanks. Without an incumbent the
// objective is empty and its line has to end right after the "=", with no trailing blanks.
std::string head(const std::string &objective, const std::string &gap)
{
    return "Final Statistics for MIP\n"
           "------------------------\n"
           "Final objective value               =" +
           objective +
           "\n"
           "Final bound value                   =  1.20000000000000e+01\n"
           "Final optimality gap (abs / rel)    =" +
           gap +
           "\n"
           "# of root cutting plane rounds      =  3\n"
           "# of restarts                       =  1\n"
           "# of nodes processed                =  7 (0.750s)\n";
}

TEST_F(BnbReport, ObjectiveAndGapLines)
{
    struct Row {
        const char *what;
        int incumbent;
        double relGap;
        std::string objective, gap;
    };
    // The stored gap is a fraction and the percentage is a hundred times it: 1e4 gives exactly 1e6
    // % and still prints in fixed form, while 2e5 gives 2e7 % and prints with an exponent. The
    // magnitude decides, as -2e5 shows. Without an incumbent the gap reads "Infinity", although
    // the fields still hold 0.5 and 0.04.
    const Row rows[] = {
        {"incumbent, small gap", 1, 0.04, "  1.25000000000000e+01", "  5.00e-01 / 4.00e-02 (4.00%)"},
        {"exactly 1e6 percent keeps the fixed form", 1, 1e4, "  1.25000000000000e+01",
         "  5.00e-01 / 1.00e+04 (1000000.00%)"},
        {"2e7 percent switches to the exponent form", 1, 2e5, "  1.25000000000000e+01",
         "  5.00e-01 / 2.00e+05 (2.00e+07%)"},
        {"a large negative gap switches too", 1, -2e5, "  1.25000000000000e+01", "  5.00e-01 / -2.00e+05 (-2.00e+07%)"},
        {"no incumbent", 0, 0.04, "", "  Infinity"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        vc->have_incumbent = row.incumbent;
        vc->mip_rel_gap = row.relGap;
        EXPECT_EQ(report(), head(row.objective, row.gap) + kEvaluationLines + kEmptyTables + kRule);
    }
}

TEST_F(BnbReport, StrongBranchingAndLazyLinesOnlyWhenDue)
{
    // The time 0.0625 lies exactly between 0.062 and 0.063 and is printed rounded to the even
    // digit. 0.03125 is no such tie and gives 0.031.
    const std::string strong = "# of strong branching evaluations   =  6 (0.062s)\n";
    const std::string lazy = "# of lazy constraints               =  2 (0.031s)\n";
    struct Row {
        int branchrule;
        bool lazyCallback;
        std::string lines;
    };
    // The figures hold six evaluations and two lazy constraints in every row, so nonzero counts
    // alone do not bring the lines out. The strong-branching line depends on the rule and is
    // absent under MOSTFRAC and AUTO; the lazy line depends on the callback.
    const Row rows[] = {
        {VR_MIP_BRANCH_MOSTFRAC, false, ""},
        {VR_MIP_BRANCH_PSEUDOCOST, false, strong},
        {VR_MIP_BRANCH_STRONG, true, strong + lazy},
        {VR_MIP_BRANCH_AUTO, true, lazy},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.branchrule);
        vc->opt.mip_branchrule = row.branchrule;
        // The null pointer takes away a callback left by an earlier row, so the rows do not depend
        // on their order.
        ASSERT_EQ(VR_set_mip_lazyconstraints_callback(vc, row.lazyCallback ? &noCallback : nullptr, nullptr), 0);
        EXPECT_EQ(report(), head("  1.25000000000000e+01", "  5.00e-01 / 4.00e-02 (4.00%)") + row.lines +
                                kEvaluationLines + kEmptyTables + kRule);
    }
}

TEST_F(BnbReport, CutStatisticsOfTheFamiliesSwitchedOn)
{
    vorano::CutInfo &knapsack = cuts[static_cast<int>(vorano::CutType::Knapsack)];
    // The values are, in order, the root's generated, added, "in" sum, active sum and count at the
    // end, then the tree's generated, added, "in" sum and active sum. The short table shows just
    // the sixth and seventh, here 12 / 9.
    knapsack = {4, 3, 7, 5, 2, 12, 9, 10, 6, 0.0};
    vorano::CutInfo &gomory = cuts[static_cast<int>(vorano::CutType::Gomory)];
    gomory = {1, 1, 1, 1, 1, 8, 2, 3, 1, 0.0};
    cuts[static_cast<int>(vorano::CutType::User)] = {0, 0, 0, 0, 0, 5, 5, 0, 0, 0.0};
    // ZeroHalf has counts but its option stays 0. The expected text below is one unbroken block
    // from the heading to "Heuristics", so a line for this family would break the match.
    cuts[static_cast<int>(vorano::CutType::ZeroHalf)] = {0, 0, 0, 0, 0, 99, 99, 0, 0, 0.0};
    vc->opt.mip_knapsack = VR_MIP_KNAPSACK_TREE;
    vc->opt.mip_gomory = VR_MIP_GOMORY_ROOT;
    // User cuts have no option set here: the registered callback is what gets them listed.
    ASSERT_EQ(VR_set_mip_usercuts_callback(vc, &noCallback, nullptr), 0);
    figures.root_cut_samples = 2;
    figures.tree_cut_samples = 4;

    vorano::print_bnb_final_report(vc, figures);
    std::string text = take();
    EXPECT_NE(text.find("Cuts statistics (gen / add)\n"
                        "---------------------------\n"
                        "Knapsack cuts                       =  12 / 9\n"
                        "Gomory cuts                         =  8 / 2\n"
                        "User cuts                           =  5 / 5\n"
                        "\n"
                        "Heuristics"),
              std::string::npos)
        << text;

    // The long table divides the sums by the sample counts: for Knapsack 7 / 2 = 3.5 and 5 / 2 =
    // 2.5 at the root, 10 / 4 = 2.5 and 6 / 4 = 1.5 in the tree.
    vc->opt.outlev = VR_OUTLEV_ITER_VERBOSE;
    vorano::print_bnb_final_report(vc, figures);
    text = take();
    // The "in" and "active" sums are averaged over their sample counts.
    EXPECT_NE(text.find("Cuts statistics   - root: gen / add / in / act / end\n"
                        "---------------   - tree: gen / add / in / act \n"
                        "\n"
                        "Knapsack cuts                       =  4 / 3 / 3.500000 / 2.500000 / 2\n"
                        "                                       12 / 9 / 2.500000 / 1.500000\n"
                        "Gomory cuts                         =  1 / 1 / 0.500000 / 0.500000 / 1\n"
                        "                                       8 / 2 / 0.750000 / 0.250000\n"
                        "User cuts                           =  0 / 0 / 0.000000 / 0.000000 / 0\n"
                        "                                       5 / 5 / 0.000000 / 0.000000\n"
                        "\n"
                        "Heuristics"),
              std::string::npos)
        << text;

    // No samples: the averages are 0, not a division by zero.
    figures.root_cut_samples = figures.tree_cut_samples = 0;
    vorano::print_bnb_final_report(vc, figures);
    text = take();
    // Just the four averages drop to 0. The plain counts, among them the 2 at the end of the root
    // line, are printed as before.
    EXPECT_NE(text.find("Knapsack cuts                       =  4 / 3 / 0.000000 / 0.000000 / 2\n"
                        "                                       12 / 9 / 0.000000 / 0.000000\n"),
              std::string::npos)
        << text;
}

TEST_F(BnbReport, HeuristicLinesInPrintOrderPaddedTo36)
{
    // The order is time, calls, successes, while the report prints calls, successes, time: {0.25,
    // 2, 1} becomes "2 / 1 / 0.250s".
    heuristics[vorano::kHeuristicFeasibilityPump] = {0.25, 2, 1};
    heuristics[vorano::kHeuristicRounding] = {1.5, 40, 3};
    heuristics[vorano::kHeuristicMisqp] = {0.125, 1, 0};
    heuristics[vorano::kHeuristicLineSearchDiving] = {0.5, 4, 2};
    heuristics[vorano::kHeuristicRins] = {0.0, 3, 0};
    heuristics[vorano::kHeuristicCrossover] = {2.0, 5, 5};
    heuristics[vorano::kHeuristicLocalSearch] = {0.75, 6, 1};
    vc->opt.mip_heuristic_feaspump = VR_MIP_HEUR_FEASPUMP_ON;
    vc->opt.mip_rounding = VR_MIP_ROUND_HEURISTIC;
    vc->opt.mip_heuristic_mpec = VR_MIP_HEUR_MPEC_OFF;
    vc->opt.mip_heuristic_misqp = VR_MIP_HEUR_MISQP_ON;
    vc->opt.mip_heuristic_diving = 16;
    // Two bits at once: the expected table has both the RINS and the crossover line, and no other
    // line between them.
    vc->opt.mip_heuristic_lns = 2 | 16;
    vc->opt.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_ON;

    vorano::print_bnb_final_report(vc, figures);
    const std::string text = take();
    EXPECT_NE(text.find("Heuristics statistics (calls / successes / time)\n"
                        "------------------------------------------------\n"
                        "Feasibility pump                    =  2 / 1 / 0.250s\n"
                        "Rounding heuristic                  =  40 / 3 / 1.500s\n"
                        "MISQP heuristic                     =  1 / 0 / 0.125s\n"
                        "Line search diving heuristic        =  4 / 2 / 0.500s\n"
                        "RINS heuristic                      =  3 / 0 / 0.000s\n"
                        "Crossover heuristic                 =  5 / 5 / 2.000s\n"
                        "Local search heuristic              =  6 / 1 / 0.750s\n"
                        "\n" +
                        kRule),
              std::string::npos)
        << text;
}

TEST_F(BnbReport, VectorsAtOutlevFiveAndSix)
{
    const std::string solution =
        "Solution Vector\n"
        "---------------\n"
        "x[       0] =   5.00000000000e-01\n"
        "x[       1] =   2.00000000000e+00  (integer variable)\n"
        "x[       2] =   1.00000000000e+00  (binary variable)\n"
        "\n";
    const std::string constraint =
        "Constraint Vector\n"
        "-----------------\n"
        "c[       0] =   3.50000000000e+00\n"
        "\n";
    // The constraint vector comes before the solution vector, and the higher level is the one that
    // adds it.
    const std::string tail = kVerboseEmptyTables + constraint + solution + kRule;

    vc->opt.outlev = VR_OUTLEV_ITER_X;
    std::string text = report();
    const std::string solutionOnly = kVerboseEmptyTables + solution + kRule;
    // The compared ending starts at the cut table, so a constraint vector printed between the
    // tables and the solution at this level would fail the test.
    EXPECT_EQ(text.substr(text.size() - solutionOnly.size()), solutionOnly);
    vc->opt.outlev = VR_OUTLEV_ALL;
    text = report();
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // Once names are set, they replace the x[...] and c[...] labels, right-aligned in a common
    // width. The type notes stay.
    const char *names[3] = {"flow", "count", "open"};
    const char *conNames[1] = {"capacity"};
    ASSERT_EQ(VR_set_var_names_all(vc, names), 0);
    ASSERT_EQ(VR_set_con_names_all(vc, conNames), 0);
    text = report();
    const std::string named =
        "Constraint Vector\n"
        "-----------------\n"
        "                 capacity =   3.50000000000e+00\n"
        "\n"
        "Solution Vector\n"
        "---------------\n"
        "                     flow =   5.00000000000e-01\n"
        "                    count =   2.00000000000e+00  (integer variable)\n"
        "                     open =   1.00000000000e+00  (binary variable)\n"
        "\n" +
        kRule;
    EXPECT_EQ(text.substr(text.size() - named.size()), named);
}

TEST_F(BnbReport, JsonSummaryListsTheFamiliesSwitchedOn)
{
    vc->opt.out_jsoninfo = VR_OUT_JSONINFO_YES;
    // The summary is added to a root object that has to exist already, so the test makes one and
    // frees it itself.
    vc->json_root = cJSON_CreateObject();
    figures.code = -406;
    figures.max_depth = 4;
    vorano::write_bnb_json_summary(vc, figures);
    char *printed = cJSON_PrintUnformatted(vc->json_root);
    EXPECT_STREQ(printed,
                 "{\"NLPBB\":{\"Status\":-406,\"NumberOfNodes\":7,\"HighestNodeDepth\":4,\"NumberOfRestarts\":1,"
                 "\"Cuts\":{}}}");
    cJSON_free(printed);
    cJSON_Delete(vc->json_root);

    // Distinct numbers show which count lands under which key. The "in" sums, here 3 and 8, and
    // the last value 0.5 are not written to the JSON. The families come out in a fixed order,
    // Knapsack, ZeroHalf, Probing, whatever the order of these assignments.
    cuts[static_cast<int>(vorano::CutType::ZeroHalf)] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0.5};
    cuts[static_cast<int>(vorano::CutType::Probing)] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0.5};
    vc->opt.mip_cut_probing = VR_MIP_CUT_PROBING_ROOT;
    vc->opt.mip_zerohalf = VR_MIP_ZEROHALF_ROOT;
    vc->opt.mip_knapsack = VR_MIP_KNAPSACK_AUTO;  // nonzero: listed, with zero counts
    vc->json_root = cJSON_CreateObject();
    vorano::write_bnb_json_summary(vc, figures);
    printed = cJSON_PrintUnformatted(vc->json_root);
    EXPECT_STREQ(printed,
                 "{\"NLPBB\":{\"Status\":-406,\"NumberOfNodes\":7,\"HighestNodeDepth\":4,\"NumberOfRestarts\":1,"
                 "\"Cuts\":{\"Knapsack\":{\"RootGenerated\":0,\"RootAdded\":0,\"RootActive\":0,\"RootActiveEnd\":0,"
                 "\"TreeGenerated\":0,\"TreeAdded\":0,\"TreeActive\":0},"
                 "\"ZeroHalf\":{\"RootGenerated\":1,\"RootAdded\":2,\"RootActive\":4,\"RootActiveEnd\":5,"
                 "\"TreeGenerated\":6,\"TreeAdded\":7,\"TreeActive\":9},"
                 "\"Probing\":{\"RootGenerated\":9,\"RootAdded\":8,\"RootActive\":6,\"RootActiveEnd\":5,"
                 "\"TreeGenerated\":4,\"TreeAdded\":3,\"TreeActive\":1}}}}");
    cJSON_free(printed);
    cJSON_Delete(vc->json_root);
    // The tree has just been freed, so the instance must not keep a pointer to it.
    vc->json_root = nullptr;
}

}  // namespace

/*
 * Pins the text that printExitMessage and printFinal write for return codes and solver states, and
 * the codes the solve entries give on an instance that holds no problem. The tests set option and
 * state fields directly instead of running a solve, then compare the captured output with strings
 * written out by hand. The code table is held from two sides: by expected text and by public
 * constant, so a new code needs an entry in both lists. State set inside a test stays until that
 * test changes it, so the order of the checks matters.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cfloat>
#include <cstdio>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "model/problem_arrays.h"
#include "core/return_codes.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/report_csv.h"
#include "core/instance.h"
#include "solve/mip_solve_entry.h"
#include "solve/solve_entry.h"
#include "vorano.h"
#include "common/instance_fixture.h"

#include "common/formatted.h"

namespace {

using vrtest::Captured;

// Googletest builds a new fixture object for each test, so fields changed by one test cannot leak
// into the next. Within one test the changes add up.
class ReturnCodesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The instance writes into out, so out has to outlive it. It does: TearDown frees the
        // instance before the members of the fixture are destroyed.
        vc = vrtest::newCapturedCoreInstance(&out);
        // A fatal failure here leaves SetUp before the writes through vc below, and googletest
        // then skips the test body.
        ASSERT_NE(vc, nullptr);
        vc->opt.outlev = 1;
        vc->opt.out_hints = 0;
        vc->opt.ms_enable = 0;
        vc->opt.algorithm = 0;
        // One iteration selects the short ending "< xtol."; a larger count such as 3 adds "for 3
        // consecutive iterations".
        vc->opt.xtol_iters = 1;
        vc->opt.objrange = 1e20;
        // DBL_MAX stands for no stop value. With multistart on, a finite value changes the success
        // wording, so the default must not be finite.
        vc->opt.fstopval = DBL_MAX;
        // These two values are printed in the text for -103, as 1.000000e-15 and 5, so changing
        // either one means changing that row.
        vc->opt.ftol = 1e-15;
        vc->opt.ftol_iters = 5;
        // With 0 here, a convex problem ending in -200 gets a different, shorter text.
        vc->presolve_done = 1;
    }
    void TearDown() override { VRN_free(&vc); }
    // Clears the capture first, so the result holds the text of this one call. The default info is
    // value-initialised, which the tests rely on as neither convex nor an LP.
    std::string exitText(int code, const VrnProblemInfo &info = VrnProblemInfo{})
    {
        out.text.clear();
        printExitMessage(vc, info, code);
        return out.text;
    }
    VR_context *vc = nullptr;
    // Sink for the instance's output. It keeps growing across calls, so a test that prints more
    // than once has to clear it in between, as the helpers do.
    Captured out;
};

// Has to stay above kUnknownTail: strings at namespace scope in one source file are initialised in
// order of definition, and the tail is built from this one.
const std::string kContact = vrnSupportContact();
const std::string kUnknownTail = "      Please notify " + kContact + ".\n";

// Two lines, the second naming the contact: unknown(-403) gives "EXIT: Unknown termination code
// -403." followed by the notify line.
std::string unknown(int code) { return "EXIT: Unknown termination code " + std::to_string(code) + ".\n" + kUnknownTail; }
// One line without the contact; the sign is part of the number, as in "VRN_RC = -505".
std::string fatal(int code)
{
    return "EXIT: Fatal Error, VRN_RC = " + std::to_string(code) + ".  Please check the User Manual.\n";
}

}  // namespace

// Every code of the table with the text a continuous solve ends with, in the
// default state of the fixture (not convex, presolve done, xtol_iters 1, no
// multistart, no satisfactory exit, algorithm automatic).
TEST_F(ReturnCodesTest, EveryCodeHasItsTerminationText)
{
    struct Row {
        int code;
        std::string text;
    };
    // Having a place in the table does not mean having a wording of its own: -505 to -517 and -521
    // share the fatal-error line, while the mixed-integer limits and -522 to -532 print the
    // unknown text.
    const Row rows[] = {
        {0, "EXIT: Locally optimal solution found.\n"},
        {-100,
         "EXIT: Primal feasible solution estimate cannot be improved. It appears to be\n"
         "      optimal, but desired accuracy in dual feasibility could not be achieved.\n"},
        {-101,
         "EXIT: Primal feasible solution; terminate because the relative change in\n"
         "      solution estimate < xtol.\n"},
        {-102,
         "EXIT: Primal feasible solution estimate cannot be improved; desired accuracy\n"
         "      in dual feasibility could not be achieved.\n"},
        {-103,
         "EXIT: Primal feasible solution; terminate because the relative change in\n"
         "      the objective function < 1.000000e-15 for 5 consecutive feasible iterations.\n"
         "      Decrease ftol or increase ftol_iters to try for more accuracy.\n"},
        {-200,
         "EXIT: Convergence to an infeasible point. Problem appears to be locally\n"
         "      infeasible. If problem is believed to be feasible, try multistart \n"
         "      to search for feasible points, or decrease infeastol.\n"},
        {-201,
         "EXIT: Terminate at infeasible point because the relative change in solution\n"
         "      estimate < xtol.\n"},
        {-202,
         "EXIT: Current infeasible solution estimate cannot be improved. Problem may\n"
         "      be locally infeasible. If problem is believed to be feasible, try\n"
         "      multistart to search for feasible points.\n"},
        {-203, "MULTISTART: No primal feasible point found.\n"},
        {-204, "EXIT: Problem determined to be infeasible with respect to constraint bounds.\n"},
        {-205, "EXIT: Problem determined to be infeasible with respect to variable bounds.\n"},
        {-300,
         "EXIT: Problem appears to be unbounded. Iterate is feasible and objective\n"
         "      magnitude > objrange.\n"},
        {-301, "EXIT: Problem is unbounded or infeasible.\n"},
        {-400, "EXIT: Iteration limit reached. Current point is feasible.\n"},
        {-401, "EXIT: Time limit reached. Current point is feasible.\n"},
        {-402, "EXIT: Function evaluation limit reached. Current point is feasible.\n"},
        {-403, unknown(-403)},
        {-404, unknown(-404)},
        {-405, unknown(-405)},
        {-406, unknown(-406)},
        {-410, "EXIT: Iteration limit reached. Current point is infeasible.\n"},
        {-411, "EXIT: Time limit reached. Current point is infeasible.\n"},
        {-412, "EXIT: Function evaluation limit reached. Current point is infeasible.\n"},
        {-413, unknown(-413)},
        {-415, unknown(-415)},
        {-416, unknown(-416)},
        {-500, "EXIT: Callback function error.\n"},
        {-501, "EXIT: LP solver error.\n"},
        {-502, "EXIT: Evaluation error.\n"},
        {-503, "EXIT: Not enough memory available to solve problem.\n"},
        {-504, "EXIT: Termination by user.\n"},
        {-505, fatal(-505)},
        {-506, fatal(-506)},
        {-507, fatal(-507)},
        {-508, fatal(-508)},
        {-509, fatal(-509)},
        {-510, fatal(-510)},
        {-511, fatal(-511)},
        {-512, fatal(-512)},
        {-513, fatal(-513)},
        {-514, fatal(-514)},
        {-515, fatal(-515)},
        {-516, fatal(-516)},
        {-517, fatal(-517)},
        {-521, fatal(-521)},
        {-522, unknown(-522)},
        {-523, unknown(-523)},
        {-524, unknown(-524)},
        {-525, unknown(-525)},
        {-526, unknown(-526)},
        {-527, unknown(-527)},
        {-528, unknown(-528)},
        {-529, unknown(-529)},
        {-531, unknown(-531)},
        {-532, unknown(-532)},
        {-600, "EXIT: Internal Error.  Please notify " + kContact + ".\n"},
    };
    // Collects the codes that were checked, for the comparison with the library's table at the
    // end.
    std::set<int> covered;
    for (const Row &r : rows) {
        EXPECT_EQ(exitText(r.code), r.text) << "code " << r.code;
        covered.insert(r.code);
    }
    // The table holds exactly these codes: none is missing a text above, and
    // no code the solver never produces has a row.
    std::set<int> table;
    for (const VrnReturnCode &row : vrnReturnCodes()) {
        // insert reports false in second when the code is already in the set, which is how a code
        // listed twice in the table is caught.
        EXPECT_TRUE(table.insert(row.code).second) << "code " << row.code << " twice";
        EXPECT_NE(row.meaning, nullptr);
        EXPECT_GT(std::strlen(row.meaning), 0u);
    }
    // Set equality works both ways: a table code without a text above fails, and so does a text
    // whose code the table lacks.
    EXPECT_EQ(table, covered);
}

TEST_F(ReturnCodesTest, CodesWithoutARow)
{
    // Never produced: -414 and -530 fall into the unknown text, -518 to -520
    // into the fatal-error range.
    EXPECT_EQ(exitText(-414), unknown(-414));
    EXPECT_EQ(exitText(-530), unknown(-530));
    // One code from the middle of the gap between -517 and -521, showing that the fatal line
    // depends on a range and not on a table row.
    EXPECT_EQ(exitText(-519), fatal(-519));
    // A positive code, and one just below the lowest table code of -600, both end in the unknown
    // text.
    EXPECT_EQ(exitText(7), unknown(7));
    EXPECT_EQ(exitText(-601), unknown(-601));
}

TEST_F(ReturnCodesTest, PublicConstantsMatchTheTable)
{
// The # operator takes the argument before macro expansion, so RC(VR_RC_OPTIMAL) pairs the
// constant's value with the string "VR_RC_OPTIMAL" even if the constant is itself a macro.
#define RC(name) {name, #name}
    const struct {
        int code;
        const char *name;
    } constants[] = {
        RC(VR_RC_OPTIMAL), RC(VR_RC_NEAR_OPT), RC(VR_RC_FEAS_XTOL), RC(VR_RC_FEAS_NO_IMPROVE),
        RC(VR_RC_FEAS_FTOL), RC(VR_RC_INFEASIBLE), RC(VR_RC_INFEAS_XTOL), RC(VR_RC_INFEAS_NO_IMPROVE),
        RC(VR_RC_INFEAS_MULTISTART), RC(VR_RC_INFEAS_CON_BOUNDS), RC(VR_RC_INFEAS_VAR_BOUNDS),
        RC(VR_RC_UNBOUNDED), RC(VR_RC_UNBOUNDED_OR_INFEAS), RC(VR_RC_ITER_LIMIT_FEAS), RC(VR_RC_TIME_LIMIT_FEAS),
        RC(VR_RC_FEVAL_LIMIT_FEAS), RC(VR_RC_MIP_EXH_FEAS), RC(VR_RC_MIP_TERM_FEAS),
        RC(VR_RC_MIP_SOLVE_LIMIT_FEAS), RC(VR_RC_MIP_NODE_LIMIT_FEAS), RC(VR_RC_ITER_LIMIT_INFEAS),
        RC(VR_RC_TIME_LIMIT_INFEAS), RC(VR_RC_FEVAL_LIMIT_INFEAS), RC(VR_RC_MIP_EXH_INFEAS),
        RC(VR_RC_MIP_SOLVE_LIMIT_INFEAS), RC(VR_RC_MIP_NODE_LIMIT_INFEAS), RC(VR_RC_CALLBACK_ERR),
        RC(VR_RC_LP_SOLVER_ERR), RC(VR_RC_EVAL_ERR), RC(VR_RC_OUT_OF_MEMORY), RC(VR_RC_USER_TERMINATION),
        RC(VR_RC_OPEN_FILE_ERR), RC(VR_RC_BAD_N_OR_F), RC(VR_RC_BAD_CONSTRAINT), RC(VR_RC_BAD_JACOBIAN),
        RC(VR_RC_BAD_HESSIAN), RC(VR_RC_BAD_CON_INDEX), RC(VR_RC_BAD_JAC_INDEX), RC(VR_RC_BAD_HESS_INDEX),
        RC(VR_RC_BAD_CON_BOUNDS), RC(VR_RC_BAD_VAR_BOUNDS), RC(VR_RC_ILLEGAL_CALL), RC(VR_RC_BAD_VRPTR),
        RC(VR_RC_NULL_POINTER), RC(VR_RC_BAD_PARAMINPUT), RC(VR_RC_LINEAR_SOLVER_ERR),
        RC(VR_RC_DERIV_CHECK_FAILED), RC(VR_RC_DERIV_CHECK_TERMINATE), RC(VR_RC_TUNER_COMBINATIONS),
        RC(VR_RC_BAD_SIZE), RC(VR_RC_BAD_VAR_TYPE), RC(VR_RC_BAD_VAR_INDEX), RC(VR_RC_BAD_OBJECTIVE),
        RC(VR_RC_BAD_RSD), RC(VR_RC_BAD_RSD_INDEX), RC(VR_RC_INTERNAL_ERROR),
    };
#undef RC
    // The loop proves that each listed constant has a row carrying its name. As the listed names
    // differ, equal sizes then leave no row without a public constant.
    EXPECT_EQ(std::size(constants), vrnReturnCodes().size());
    for (const auto &c : constants) {
        const VrnReturnCode *row = vrnFindReturnCode(c.code);
        // Fatal, because the next line reads through row.
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_STREQ(row->constant, c.name);
    }
}

TEST_F(ReturnCodesTest, SuccessWordingByState)
{
    VrnProblemInfo convex{};
    convex.convexity = 1;
    EXPECT_EQ(exitText(0, convex), "EXIT: Optimal solution found.\n");
    // The info passed is still the convex one, so this shows that the algorithm setting takes
    // precedence over the convex wording.
    vc->opt.algorithm = -1;
    EXPECT_EQ(exitText(0, convex), "EXIT: Termination after presolve.\n");
    vc->opt.algorithm = -2;
    EXPECT_EQ(exitText(0), "EXIT: Termination after initial point.\n");
    // A negative value with no wording of its own. This text has no code and no contact line,
    // unlike the one from unknown().
    vc->opt.algorithm = -3;
    EXPECT_EQ(exitText(0), "EXIT: Unknown termination.\n");
    // Back to automatic, so that the negative algorithm values no longer decide the text and the
    // satisfactory exit can be seen.
    vc->opt.algorithm = 0;
    vc->satisfactory_exit = 1;
    // The stop value is printed with six decimals: 2.5 becomes 2.500000e+00.
    vc->opt.fstopval = 2.5;
    EXPECT_EQ(exitText(0), "EXIT: Satisfactory solution found.\n"
                           "      The solution estimate is feasible with objective <= 2.500000e+00\n");
    // Turns the direction of the comparison in the text from <= to >=, with the same stop value.
    vc->obj_goal = 1;
    EXPECT_EQ(exitText(0), "EXIT: Satisfactory solution found.\n"
                           "      The solution estimate is feasible with objective >= 2.500000e+00\n");
    // Multistart with a finite stop value comes first of all.
    vc->opt.ms_enable = 1;
    // satisfactory_exit and the stop value of 2.5 are still set from above, so this checks
    // precedence and not just the multistart wording.
    EXPECT_EQ(exitText(0), "EXIT: Optimal or satisfactory solution found.\n");
}

TEST_F(ReturnCodesTest, InfeasibleAndUnboundedWordingByState)
{
    VrnProblemInfo convex{};
    convex.convexity = 1;
    EXPECT_EQ(exitText(-200, convex), "EXIT: Convergence to an infeasible point. The problem is determined\n"
                                      "      to be infeasible.\n");
    EXPECT_EQ(exitText(-202, convex), "EXIT: Current infeasible solution estimate cannot be improved.\n");
    // Stays 0 for the rest of this test, the LP checks included.
    vc->presolve_done = 0;
    EXPECT_EQ(exitText(-200, convex), "EXIT: The problem is determined to be infeasible.\n");

    VrnProblemInfo lp{};
    lp.is_lp = 1;
    // The short unbounded text needs both the LP flag and a matching algorithm: 3 gives it, while
    // 1 below does not, although the info is the same.
    vc->algorithm_used = 3;
    EXPECT_EQ(exitText(-300, lp), "EXIT: Problem appears to be unbounded.\n");
    vc->algorithm_used = 1;
    EXPECT_NE(exitText(-300, lp), "EXIT: Problem appears to be unbounded.\n");
}

TEST_F(ReturnCodesTest, XtolIterationsChangeTheSecondLine)
{
    // Only the ending of the second line depends on the count; the fixture's value of 1 gives the
    // plain "< xtol." checked in the table test.
    vc->opt.xtol_iters = 3;
    EXPECT_EQ(exitText(-101), "EXIT: Primal feasible solution; terminate because the relative change in\n"
                              "      solution estimate < xtol for 3 consecutive iterations.\n");
    EXPECT_EQ(exitText(-201), "EXIT: Terminate at infeasible point because the relative change in solution\n"
                              "      estimate < xtol for 3 consecutive iterations.\n");
}

// --- The final report ----------------------------------------------------------

namespace {

// The closing rule with its line breaks: a newline, 79 equal signs and two newlines, 82 characters
// in all. Tests append it to compare a whole report.
const std::string kRule = "\n" + std::string(79, '=') + "\n\n";

using vrtest::formatted;

}  // namespace

class FinalReportTest : public ReturnCodesTest {
protected:
    // Prints a report for 2 variables and 1 constraint. Each error is followed by its scale, so
    // the relative values are 1e-7 / 10 = 1e-8 for feasibility and 2e-6 / 4 = 5e-7 for optimality.
    void report(int rc, int statsFlag = 1)
    {
        out.text.clear();
        printFinal(vc, 0, rc, 2, 1, x, 3.25, 1e-7, 10.0, 2e-6, 4.0, c, lambda, statsFlag);
    }
    double x[2] = {1.5, -2.0};
    double c[1] = {0.75};
    // Constraint multipliers come first, then those of the variables: entry 0 belongs to c[0],
    // entries 1 and 2 to x[0] and x[1].
    double lambda[3] = {0.1, 0.2, 0.3};
};

TEST_F(FinalReportTest, StatisticsBlock)
{
    vc->num_iters = 12;
    vc->num_cg_iters = 3;
    vc->num_fc_evals = 14;
    vc->num_ga_evals = 13;
    vc->num_h_evals = 12;
    // This value gives the line counting Hessian evaluations; the least-squares test uses 5 to get
    // the one for Hessian-vector products.
    vc->hessopt_used = 1;
    report(0);
    const std::string &t = out.text;
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. Later
    // tests use the same form.
    EXPECT_EQ(t.rfind("\nEXIT: Locally optimal solution found.\n\nFinal Statistics\n----------------\n", 0), 0u);
    EXPECT_NE(t.find(formatted("Final objective value               = %22.14e\n", 3.25)), std::string::npos);
    EXPECT_NE(t.find(formatted("Final feasibility error (abs / rel) =   %8.2e / %8.2e\n", 1e-7, 1e-8)), std::string::npos);
    EXPECT_NE(t.find(formatted("Final optimality error  (abs / rel) =   %8.2e / %8.2e\n", 2e-6, 5e-7)), std::string::npos);
    EXPECT_NE(t.find(formatted("# of iterations                     = %10d \n", 12)), std::string::npos);
    EXPECT_NE(t.find(formatted("# of CG iterations                  = %10d \n", 3)), std::string::npos);
    EXPECT_NE(t.find(formatted("# of function evaluations           = %10d\n", 14)), std::string::npos);
    EXPECT_NE(t.find(formatted("# of gradient evaluations           = %10d\n", 13)), std::string::npos);
    EXPECT_NE(t.find(formatted("# of Hessian evaluations            = %10d\n", 12)), std::string::npos);
    // Times differ from run to run, so only the labels are compared.
    EXPECT_NE(t.find("Total program time (secs)           =  "), std::string::npos);
    EXPECT_NE(t.find("Time spent in evaluations (secs)    =  "), std::string::npos);
    EXPECT_EQ(t.find("Solution Vector"), std::string::npos);
    EXPECT_EQ(t.substr(t.size() - kRule.size()), kRule);
}

TEST_F(FinalReportTest, LeastSquaresCountsResidualsAndJacobians)
{
    // Switches the labels: residuals and Jacobians replace functions and gradients, which is why
    // the function line must be absent below.
    vc->is_lsq = 1;
    vc->hessopt_used = 5;
    vc->num_hv_evals = 4;
    report(0);
    EXPECT_NE(out.text.find("# of residual evaluations           = "), std::string::npos);
    EXPECT_NE(out.text.find("# of Jacobian evaluations           = "), std::string::npos);
    EXPECT_EQ(out.text.find("# of function evaluations"), std::string::npos);
    EXPECT_NE(out.text.find(formatted("# of Hessian-vector product evals   = %10d\n", 4)), std::string::npos);
}

TEST_F(FinalReportTest, NoStatisticsAfterPresolveOnlyOrWithoutTheFlag)
{
    // Statistics are asked for here, as statsFlag defaults to 1, yet the presolve-only setting
    // drops them. The second half drops them through the flag instead.
    vc->opt.algorithm = -1;
    report(0);
    EXPECT_EQ(out.text, "\nEXIT: Termination after presolve.\n" + kRule);
    vc->opt.algorithm = 0;
    report(-400, 0);
    EXPECT_EQ(out.text, "\nEXIT: Iteration limit reached. Current point is feasible.\n" + kRule);
}

TEST_F(FinalReportTest, MultistartLineAndMixedIntegerStop)
{
    // The stop value is still DBL_MAX, so the wording is "locally optimal" and the multistart line
    // is simply put in front of the usual exit line.
    vc->opt.ms_enable = 1;
    report(0, 0);
    EXPECT_EQ(out.text, "\nMULTISTART: Best locally optimal solution is returned.\n"
                        "EXIT: Locally optimal solution found.\n" +
                            kRule);
    // For a limit code the flag picks the line: set with -400 it reports a best feasible estimate,
    // cleared with -410 a least infeasible point.
    vc->ms_feasible_found = 1;
    report(-400, 0);
    EXPECT_EQ(out.text.rfind("\nMULTISTART: Best feasible solution estimate is returned.\n", 0), 0u);
    vc->ms_feasible_found = 0;
    report(-410, 0);
    EXPECT_EQ(out.text.rfind("\nMULTISTART: Least infeasible point is returned.\n", 0), 0u);
    // A finite stop value changes both the multistart line and the exit line.
    vc->opt.fstopval = 1.0;
    report(0, 0);
    EXPECT_EQ(out.text.rfind("\nMULTISTART: Best optimal or satisfactory solution is returned.\n"
                             "EXIT: Optimal or satisfactory solution found.\n",
                             0),
              0u);
    // A mixed-integer instance prints its own report after the multistart line.
    vc->is_mip = 1;
    // Statistics are requested, but neither the exit line, the statistics nor the closing rule may
    // follow.
    report(0);
    EXPECT_EQ(out.text, "\nMULTISTART: Best optimal or satisfactory solution is returned.\n");
}

TEST_F(FinalReportTest, SilentWithoutOutput)
{
    vc->opt.outlev = 0;
    report(0);
    EXPECT_EQ(out.text, "");
}

TEST_F(FinalReportTest, CsvRowIsWrittenEvenWithoutOutput)
{
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/vorano_final_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/solves.csv";
    vc->opt.out_csvinfo = 1;
    vc->opt.outappend = 0;
    // path is destroyed when the test body ends, before TearDown handles the instance, so the
    // option gets its own string and not path's buffer.
    vc->opt.out_csvname = vrn_strdup(vc, path.c_str());
    openCSVfile(vc);
    ASSERT_NE(vc->csv_file, nullptr);
    vc->opt.outlev = 0;
    printFinal(vc, 1, -400, 2, 1, x, 3.25, 1e-7, 10.0, 2e-6, 4.0, c, lambda, 1);
    // Closed before the file is read back, so that the row is not still waiting in a buffer.
    closeCSVfile(vc);
    EXPECT_EQ(out.text, "");
    std::FILE *fp = std::fopen(path.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    std::string content;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, fp)) > 0) content.append(buf, got);
    std::fclose(fp);
    // The file has to go first, since rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(dir);
    // One row, and it carries the return code.
    EXPECT_NE(content.find(";-400;"), std::string::npos);
}

TEST_F(FinalReportTest, VectorsAtTheHighestLevels)
{
    // Level 5 adds the solution vector alone; level 6 below adds the constraints and pairs the
    // values with their multipliers.
    vc->opt.outlev = 5;
    report(0);
    EXPECT_NE(out.text.find("\nSolution Vector\n---------------\n" + formatted("x[%8d] = %19.11e\n", 0, 1.5) +
                            formatted("x[%8d] = %19.11e\n", 1, -2.0)),
              std::string::npos);
    vc->opt.outlev = 6;
    report(0);
    EXPECT_NE(out.text.find("\nConstraint Vector \t\t     Lagrange Multipliers\n"
                            "----------------- \t\t     ---------------------\n" +
                            formatted("c[%8d] = %19.11e,   lambda[%8d] = %19.11e\n", 0, 0.75, 0, 0.1)),
              std::string::npos);
    // x[1] is printed with lambda[2], its own index plus the one constraint: 1 + 1 = 2, value 0.3.
    EXPECT_NE(out.text.find(formatted("x[%8d] = %19.11e,   lambda[%8d] = %19.11e\n", 1, -2.0, 2, 0.3)), std::string::npos);
    // With no constraints the multipliers of the variables are numbered from 0.
    out.text.clear();
    // Called directly because report() fixes one constraint. With none, c may be null and the
    // offset is 0, so x[0] now pairs with lambda[0] = 0.1.
    printFinal(vc, 0, 0, 2, 0, x, 3.25, 0, 1, 0, 1, nullptr, lambda, 1);
    EXPECT_EQ(out.text.find("Constraint Vector"), std::string::npos);
    EXPECT_NE(out.text.find(formatted("x[%8d] = %19.11e,   lambda[%8d] = %19.11e\n", 0, 1.5, 0, 0.1)), std::string::npos);
}

TEST_F(FinalReportTest, NamedVectorLines)
{
    // The fixture's instance holds no problem, so the count and the name array are set up by hand.
    // Just the first variable gets a name.
    vc->num_vars = 2;
    vrGrowArray<char *>(vc, &vc->var_names, 0, 2, nullptr);
    vc->var_names[0] = vrn_strdup(vc, "flow");
    vc->opt.outlev = 6;
    report(0);
    EXPECT_NE(out.text.find(formatted("%15s = %19.11e,  lambda[%8d] = %19.11e\n", "flow", 1.5, 1, 0.2)), std::string::npos);
    // An unnamed variable among named ones keeps the numbered line.
    EXPECT_NE(out.text.find(formatted("x[%8d] = %19.11e,   lambda[%8d] = %19.11e\n", 1, -2.0, 2, 0.3)), std::string::npos);
    // Undoes the manual setup before TearDown, with the same length of 2, and resets the count so
    // that it does not refer to names that are gone.
    vrFreeNames(&vc->var_names, 2);
    vc->num_vars = 0;
}

TEST_F(FinalReportTest, HintsFollowTheExitMessageWhenAsked)
{
    // The fixture turns hints off; both this option and the state below are set so that a hint is
    // due after the exit message.
    vc->opt.out_hints = 1;
    vc->fd_error_stop = 1;
    report(-400, 0);
    EXPECT_EQ(out.text.rfind("\nEXIT: Iteration limit reached. Current point is feasible.\n"
                             "\nHINT: Stopped because error in finite-difference gradient approximation exceeds\n",
                             0),
              0u);
}

// Checks which instance's CSV file takes the row of a run: its own when no sub-run flag is set,
// otherwise the parent's if there is one, else the root's.
TEST(CsvOwner, RunsReportIntoTheirParent)
{
    // The record is large: keep it off the stack.
    auto parent = std::make_unique<VR_context>();
    auto root = std::make_unique<VR_context>();
    auto run = std::make_unique<VR_context>();
    run->root_context = root.get();
    // A root alone does not redirect the row; one of the sub-run flags has to be set as well.
    EXPECT_EQ(finalReportCsvOwner(run.get()), run.get());
    run->sub_ms_mip = 1;
    EXPECT_EQ(finalReportCsvOwner(run.get()), root.get());
    run->sub_ms_mip = 0;
    run->sub_multistart = 1;
    EXPECT_EQ(finalReportCsvOwner(run.get()), root.get());
    // Now parent and root are both set, and the parent wins. The tuner flag below gives the same
    // choice.
    run->run_parent = parent.get();
    EXPECT_EQ(finalReportCsvOwner(run.get()), parent.get());
    run->sub_multistart = 0;
    run->sub_tuner = 1;
    EXPECT_EQ(finalReportCsvOwner(run.get()), parent.get());
}

// --- The solve entries on an instance without a problem ------------------------------

TEST_F(ReturnCodesTest, SolveEntriesOnAnInstanceWithoutAProblem)
{
    // 4.0 and 9.0 are marker values: finding them unchanged after the call shows that the entry
    // wrote no solution and no objective.
    double x[1] = {4.0}, lambda[1] = {0.0}, obj = 9.0;
    using Entry = int (*)(VR_context *, double *, double *, int, double *, double *, double *, double *, double *,
                          double *, void *);
    struct Case {
        Entry entry;
        int code;
        std::string text;
    };
    // Both entries refuse before they lock or print anything.
    const Case cases[] = {
        {VRN_solve, VR_RC_ILLEGAL_CALL, ""},
        {VRN_mip_solve, VR_RC_ILLEGAL_CALL, ""},
    };
    for (const Case &c : cases) {
        out.text.clear();
        // Reset for each entry, so that the code left by the previous one cannot satisfy the
        // check.
        vc->s.return_code = 0;
        vc->s.eval_state = 0;
        EXPECT_EQ(c.entry(vc, x, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), c.code);
        EXPECT_EQ(vc->s.return_code, c.code);
        EXPECT_EQ(out.text, c.text);
        // Nothing claims a result.
        EXPECT_EQ(x[0], 4.0);
        EXPECT_EQ(obj, 9.0);
        // The instance stays usable: no sticky error, mutex released.
        EXPECT_EQ(vc->api_error, 0);
        // trylock does not block, so a mutex left locked can show up as a failed check and not as
        // a hung test. It is fatal so that the unlock runs only after a successful lock.
        ASSERT_EQ(pthread_mutex_trylock(&vc->mutex), 0);
        pthread_mutex_unlock(&vc->mutex);
        // Without an instance there is no captured sink, so anything written to stderr is caught
        // here and dropped; only the returned code is checked.
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.entry(nullptr, x, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -516);
        testing::internal::GetCapturedStderr();
    }
}

// The active-set debug files and their tables on a hand-filled instance:
// which files open under which options, the heads and rows in their column
// formats, the profile report and the LP totals written at the close, and
// an unwritable directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "active/active_work.h"
#include "active/as_augsys.h"
#include "active/as_debug.h"
#include "active/as_debug_tables.h"
#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "common/temp_dir.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/timers.h"
#include "factor/linsys.h"
#include "vorano.h"

namespace {

// Checks the active-set debug output from two sides: one fixture fills an instance by hand and
// calls the open, print, close and release routines directly, the other runs whole HS071 solves
// and compares the files with the solve's own counters. Both work in a fresh temporary directory
// and compare text read back from disk. The position of a name in this table is its AS_DBG_ slot,
// since file(slot) indexes it, so the order must follow those constants. The table also serves as
// the clean-up list and as the expected directory listing of the solves.
const char *const kFiles[] = {"vdbg_summAS.log", "vdbg_stepAS.log",   "vdbg_lpAS.log",
                              "vdbg_eqpAS.log",  "vdbg_actsetAS.log", "vdbg_profileAS.log"};

// F_OK asks for existence alone, so an empty file counts as present. The tests that expect no
// output need this, because readAll can't tell a missing file from an empty one.
bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::string readAll(const std::string &path)
{
    // A path that can't be opened yields an empty string rather than an error, so a missing file
    // shows up as a failed text comparison in the caller.
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int openDescriptors()
{
    int count = 0;
    // F_GETFD fails on a number that is not an open descriptor, which makes it a probe without
    // side effects. Descriptors from 1024 up are not seen, so the result is meant for comparing
    // before and after, not as a total.
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1) ++count;
    return count;
}

std::string release()
{
    // The release text is asked from the library instead of being written into the expected heads,
    // so these tests keep matching when that text changes.
    char text[128] = {0};
    VRN_get_release(14, text);
    return text;
}

// A core instance writing its debug files into a fresh temporary directory.
class AsDebugFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique suffix over the X characters, so the template has to be a
        // writable array and not a string literal.
        char tmpl[] = "/tmp/vdbg_as_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        // Both settings are needed for files to appear: the debug value selects problem debugging
        // and outlev must not be 0. NoFilesWithoutProblemDebuggingOrOutput changes one at a time.
        vc->opt.debug = VR_DEBUG_PROBLEM;
        vc->opt.outlev = 2;
        // The trailing slash matters because the option field is set directly and the file names
        // are joined straight onto it. The value is a heap copy; the unwritable-directory test
        // releases it with vrn_free_char before putting in another.
        vc->opt.outdir = vrn_strdup(vc, (dir + "/").c_str());
    }
    void TearDown() override
    {
        // Comes first because it needs the live instance. It catches files left open when an
        // ASSERT ended a test early, and it also runs after tests that already closed them, when
        // as_debug_files is null.
        slqpDebugFilesRelease(vc);
        VRN_free(&vc);
        // rmdir removes empty directories only, so the files have to go first. Names that were
        // never created make remove fail, and that result is ignored.
        for (const char *f : kFiles) std::remove(path(f).c_str());
        rmdir(dir.c_str());
    }
    std::string path(const char *name) const { return dir + "/" + name; }
    // Reads from disk, often while the library still has the file open. The tests that do so
    // depend on rows being readable as soon as the print call returns, not just after the close.
    std::string file(int slot) const { return readAll(path(kFiles[slot])); }

    // The values of one LP-EQP pass, each column distinct.
    void fillPass()
    {
        // Tests that need another pass count must set num_bar_iters after this call, because it is
        // overwritten here.
        vc->num_iters = 3;
        vc->num_bar_iters = 3;
        // Gives "Acc" in the result column; 0 gives "Rej" and blanks the iteration number.
        asWork(vc).iter.stepAccepted = 1;
        asWork(vc).merit.objTrial = 2.5;
        vc->feas_error = 1e-3;
        // Summary-table values. cgIters is also the numerator of relCG in the EQP table: 7 over
        // the system order 4 set below prints as 1.75.
        asWork(vc).loop.optDual = 0.01, asWork(vc).loop.optCompl = 0.02, asWork(vc).eqpStep.cgIters = 7,
        asWork(vc).loop.ared = 0.5, asWork(vc).loop.pred = 0.25;
        vc->solve_d1 = 1.5, asWork(vc).merit.lambdaMax = 4.0, vc->merit_penalty = 10.0,
        asWork(vc).loop.keptMultipliers = 1;
        // Lengths and radii of the step table. Some are shared with other tables: the LP radius
        // 2.0 and LP step 0.75 show up again in the LP row.
        asWork(vc).loop.lpRadiusBefore = 2.0, asWork(vc).merit.cauchyLen = 0.5, asWork(vc).merit.lpStepInf = 0.75,
        asWork(vc).merit.normalNorm2 = 0.1, asWork(vc).loop.eqpRadiusBefore = 1.0, asWork(vc).iter.radiusFactor = 0.5;
        asWork(vc).dbg.eqpStepNorm2 = 0.3, asWork(vc).loop.deltaBefore = 3.0, asWork(vc).iter.correctionNorm = 0.0,
        asWork(vc).iter.stepScale = 1.0, asWork(vc).merit.sqpPass = 0, asWork(vc).merit.trialKind = 1;
        // LP-table values in column order from LPobj on, with the two solves, no QP solves and 14
        // iterations of the pass. The negative objective checks that the sign fits into the
        // column.
        asWork(vc).lp.objval = -1.25, asWork(vc).lp.infeasReported = 0.125, asWork(vc).lp.passSolves = 2,
        asWork(vc).lp.passQpSolves = 0, asWork(vc).lp.passIters = 14, asWork(vc).lp.status = 0;
        // innerItersPass 9 is the CGits column of the EQP table, not cgIters, so a mix-up of the
        // two counters would show. augOrder is the divisor of relCG.
        asWork(vc).merit.eqpModel = -0.5, asWork(vc).dbg.eqpTol = 1e-6, asWork(vc).loop.passes = 1,
        asWork(vc).loop.innerItersPass = 9, asWork(vc).sys.augOrder = 4;
        // cgStatus 2 prints as EXCT, the third entry of the list in
        // StepKindsAndConjugateGradientEnds.
        asWork(vc).dbg.eqpStatus = 0, asWork(vc).merit.eqpBoundFraction = 1.0, asWork(vc).eqpStep.cgStatus = 2,
        asWork(vc).loop.eqpNewViol = 0, asWork(vc).loop.eqpNewViolMax = 0.0, asWork(vc).loop.eqpViolStepLimit = 1.0;
        // The working-set counts add up: 2 equalities, 1 inequality and 2 bounds make the 5 rows
        // in act_lp_stats[0], with no trust-region marks.
        vc->act_lp_stats[0] = 5, vc->act_lp_stats[1] = 2, vc->print_i3 = 1, vc->act_i10 = 2,
        asWork(vc).dbg.trMarked = 0;
        // Right-hand part of the active-set row, after the bar: one degenerate row in total, and
        // it is an equality.
        asWork(vc).rebuild.flagsChanged = 3, asWork(vc).dbg.trMarkChanges = 0, asWork(vc).rebuild.degenLeft = 1,
        asWork(vc).rebuild.degenEqLeft = 1, asWork(vc).rebuild.degenIneqLeft = 0;
        asWork(vc).rebuild.degenBoundsLeft = 0, asWork(vc).dbg.boundTrMark = 0;
    }

    // Held without a trailing slash; path() and SetUp add it.
    std::string dir;
    // Receives the instance's printed output, which RawCodesOfBothSystemsHaveTheirLines reads. It
    // is a member so that it outlives the instance, which TearDown frees.
    vrtest::Captured out;
    VR_context *vc = nullptr;
};

TEST_F(AsDebugFilesTest, OpensTheSixFilesWithTheBuildLine)
{
    // The open reports success as 1 and failure as 0, unlike the public calls, where 0 is success.
    ASSERT_EQ(openSlqpDebugFiles(vc), 1);
    ASSERT_NE(vc->as_debug_files, nullptr);
    for (int slot = 0; slot < AS_DBG_NUM_FILES; ++slot) {
        EXPECT_TRUE(exists(path(kFiles[slot]))) << kFiles[slot];
        // The accessor and the record held by the instance must name the same stream for a slot.
        EXPECT_EQ(slqpDebugFile(vc, slot), vc->as_debug_files->files[slot]);
    }
    // rfind with start position 0 can match nowhere but at the beginning, so this is a starts-with
    // test; the same idiom is used throughout. The build line is there right after the open,
    // before any pass is printed.
    EXPECT_EQ(file(AS_DBG_PROFILE).rfind("Built ", 0), 0u);
    // slqpDebugPrintf has no slot argument; its text lands in the summary file. With %e, 1e-8
    // becomes 1.000000e-08.
    slqpDebugPrintf(vc, "*** AUG regvalue = %e\n", 1e-8);
    closeSlqpDebugFiles(vc);
    EXPECT_EQ(vc->as_debug_files, nullptr);
    EXPECT_EQ(file(AS_DBG_SUMM), "*** AUG regvalue = 1.000000e-08\n");
    // Closed: nothing more is written and nothing fails.
    slqpDebugPrintf(vc, "late\n");
    EXPECT_EQ(file(AS_DBG_SUMM), "*** AUG regvalue = 1.000000e-08\n");
}

// debug 2 (execution) or outlev 0: nothing is created and the open succeeds.
TEST_F(AsDebugFilesTest, NoFilesWithoutProblemDebuggingOrOutput)
{
    // The first pair has output but the wrong debug value, the second the right debug value but no
    // output, so each condition is shown to be enough on its own to suppress the files.
    for (const auto &[debug, outlev] : {std::pair{VR_DEBUG_EXECUTION, 2}, std::pair{VR_DEBUG_PROBLEM, 0}}) {
        vc->opt.debug = debug;
        vc->opt.outlev = outlev;
        EXPECT_EQ(openSlqpDebugFiles(vc), 1);
        EXPECT_EQ(vc->as_debug_files, nullptr);
        // With no files open the record pointer passed here is null. Head, row and close must all
        // accept that, so callers need no test of their own.
        printDebugHeadAS(vc, vc->as_debug_files, 0, 1.0, 0.0, 1.0);
        printDebugIterAS(vc, vc->as_debug_files);
        closeSlqpDebugFiles(vc);
        for (const char *f : kFiles) EXPECT_FALSE(exists(path(f))) << f;
    }
}

TEST_F(AsDebugFilesTest, AppendFollowsTheSeparatorAndWriteTruncates)
{
    ASSERT_EQ(openSlqpDebugFiles(vc), 1);
    slqpDebugPrintf(vc, "first\n");
    closeSlqpDebugFiles(vc);
    // The first open found no earlier file, so its text has no separator. This one finds "first"
    // and must put the separator between the two runs.
    vc->opt.outappend = VR_OUTAPPEND_YES;
    ASSERT_EQ(openSlqpDebugFiles(vc), 1);
    slqpDebugPrintf(vc, "second\n");
    closeSlqpDebugFiles(vc);
    // A newline, 70 equals signs and another newline. The leading newline leaves an empty line,
    // since the earlier text already ended its own.
    const std::string sep = "\n" + std::string(70, '=') + "\n";
    EXPECT_EQ(file(AS_DBG_SUMM), "first\n" + sep + "second\n");
    vc->opt.outappend = VR_OUTAPPEND_NO;
    ASSERT_EQ(openSlqpDebugFiles(vc), 1);
    slqpDebugPrintf(vc, "third\n");
    closeSlqpDebugFiles(vc);
    // Truncation drops both earlier runs and the separator, not just the last run.
    EXPECT_EQ(file(AS_DBG_SUMM), "third\n");
}

// The first file that cannot be created fails the open with the open-file
// code and its path on standard error; the close leaves no descriptor.
TEST_F(AsDebugFilesTest, AnUnwritableDirectoryFailsAndLeavesNoDescriptor)
{
    const std::string locked = vrtest::unwritableDirectory(dir);
    ASSERT_FALSE(locked.empty());
    // The copy made in SetUp is released before the pointer is replaced; otherwise it would leak.
    vrn_free_char(&vc->opt.outdir);
    vc->opt.outdir = vrn_strdup(vc, (locked + "/").c_str());
    // Counted before the capture starts and again after it has ended, so descriptors that the
    // stderr capture uses for itself do not disturb the comparison.
    const int before = openDescriptors();
    testing::internal::CaptureStderr();
    EXPECT_EQ(openSlqpDebugFiles(vc), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(vc->s.return_code, VR_RC_OPEN_FILE_ERR);
    EXPECT_EQ(err, "Error opening " + locked + "/vdbg_summAS.log.\n");
    // A close after a failed open must still work and leave the record pointer null.
    closeSlqpDebugFiles(vc);
    EXPECT_EQ(vc->as_debug_files, nullptr);
    EXPECT_EQ(openDescriptors(), before);
    // TearDown removes just the known files and then the directory, so this subdirectory would
    // keep its rmdir from succeeding.
    rmdir((dir + "/locked").c_str());
}

TEST_F(AsDebugFilesTest, HeadsCarryTitlesHeadersAndTheFirstRows)
{
    ASSERT_EQ(openSlqpDebugFiles(vc), 1);
    vc->num_iters = 0;
    // The last three arguments are the objective 1.5, the infeasibility 0.25 and the penalty 10,
    // and they come back as 1.50000e+00, 2.50e-01 and 1.00e+01 in the summary row.
    printDebugHeadAS(vc, vc->as_debug_files, 0, 1.5, 0.25, 10.0);
    const std::string r = release();
    // The starting row knows no step yet, so the columns between PrimFeas and nu are skipped with
    // tabs and the penalty follows them.
    EXPECT_EQ(file(AS_DBG_SUMM), r + " (Active-Set Algorithm)\nSummary information\n\n" +
                                     "  Iter    Res    Objective   PrimFeas  DualFeas    Comp     CGits " +
                                     "     ared       pred     ||d||   ||lmbda||     nu\n" +
                                     "--------  --- ------------- --------- --------- --------- --------" +
                                     " ---------- ---------- --------- --------- ---------\n" +
                                     "       0  ---   1.50000e+00  2.50e-01  \t\t\t\t\t\t\t\t\t      1.00e+01\n");
    EXPECT_EQ(file(AS_DBG_STEP),
              r + " (Active-Set Algorithm)\nStep information\n\n" + "  Iter    Res    Objective   PrimFeas" +
                  "   DeltaLP   alphaLP   ||dLP||   ||dN||   DeltaEQP  alphaEQP  ||dEQP||" +
                  "    Delta     ||d||   ||dSOC||   tauPLP\n" + "--------  --- ------------- ---------" +
                  " --------- --------- --------- --------- --------- --------- ---------" +
                  " --------- --------- --------- ---------\n" + "       0  ---   1.50000e+00  2.50e-01\n");
    // The LP, EQP and active-set tables get a title and header but no starting row, since no
    // subproblem has been solved at the starting point.
    EXPECT_EQ(file(AS_DBG_LP), r + " (Active-Set Algorithm)\nLP subproblem information\n\n" +
                                   "  Iter    Res    LPobj    LPinfeas   DeltaLP  ||dLP||  #LP #QP LPits status\n" +
                                   "--------  --- ---------- --------- --------- --------- --- --- ----- ------\n");
    EXPECT_EQ(file(AS_DBG_EQP), r + " (Active-Set Algorithm)\nEQP subproblem information\n\n" +
                                    "  Iter    Res    EQPobj   DeltaEQP  ||dEQP||     tol  " +
                                    " #EQP CGits relCG status   tauEQP  type newViol  maxViol   distViol  alphaEQP\n" +
                                    "--------  --- ---------- --------- --------- ---------" +
                                    " ---- ----- ----- ------ --------- ---- ------- --------- --------- ---------\n");
    EXPECT_EQ(file(AS_DBG_ACTSET), r + " (Active-Set Algorithm)\nActive Set information\n\n" +
                                       "  Iter     #work    #eq    #ineq   #bnds    #TR " +
                                       " #ch(wk) #ch(TR)    #deg   #degEq  #degIn  #degBd  bnd=TR\n" +
                                       "--------  ------  ------  ------  ------  ------" +
                                       " ------- ------- | ------  ------  ------  ------  ------\n");
    closeSlqpDebugFiles(vc);
}

// The mixed-integer mode heads its step table with the integer radius.
TEST_F(AsDebugFilesTest, TheMixedIntegerStepTableHasItsOwnColumns)
{
    ASSERT_EQ(openSlqpDebugFiles(vc), 1);
    // Set before both the head and the row are printed, because both choose their columns by it; a
    // change in between would put rows under the wrong header.
    asWork(vc).shape.misqp = 1;
    printDebugHeadAS(vc, vc->as_debug_files, 0, 1.5, 0.25, 10.0);
    fillPass();
    asWork(vc).iter.misqpRadius = 2;
    asWork(vc).iter.misqpStepLen = 1.0;
    // Adds the "*Rescale Hessian" line below the row rather than another column.
    asWork(vc).iter.misqpRescaleMark = 1;
    printDebugIterAS(vc, vc->as_debug_files);
    EXPECT_NE(file(AS_DBG_STEP)
                  .find("  Iter    Res    Objective   PrimFeas   DeltaC    DeltaI    ||d||     ||dI||   "
                        "||dSOC||\n--------  --- ------------- --------- --------- --------- --------- "
                        "--------- ---------\n       0  ---"),
              std::string::npos);
    // In column order after PrimFeas: deltaBefore 3, the integer radius 2, the step 1.5, the
    // integer step length 1 and the correction 0.
    EXPECT_NE(file(AS_DBG_STEP)
                  .find("       3  Acc   2.50000e+00  1.00e-03  3.00e+00  2.00e+00  1.50e+00  1.00e+00  "
                        "0.00e+00\n*Rescale Hessian\n"),
              std::string::npos)
        << file(AS_DBG_STEP);
    closeSlqpDebugFiles(vc);
}

// One accepted pass with every column distinct, then a rejected one.
TEST_F(AsDebugFilesTest, RowsPrintEveryColumnInItsFormat)
{
    ASSERT_EQ(openSlqpDebugFiles(vc), 1);
    // No head is printed in this test, so each file holds nothing but its row and can be compared
    // as a whole.
    fillPass();
    printDebugIterAS(vc, vc->as_debug_files);
    EXPECT_EQ(file(AS_DBG_SUMM),
              "       3  Acc   2.50000e+00  1.00e-03  1.00e-02  2.00e-02        7   5.00e-01   "
              "2.50e-01  1.50e+00  4.00e+00  1.00e+01 1\n");
    EXPECT_EQ(file(AS_DBG_STEP),
              "       3  Acc   2.50000e+00  1.00e-03  2.00e+00  5.00e-01  7.50e-01  1.00e-01  "
              "1.00e+00  5.00e-01  3.00e-01  3.00e+00  1.50e+00  0.00e+00  1.00e+00 CGNWT\n");
    EXPECT_EQ(file(AS_DBG_LP), "       3  Acc  -1.25e+00  1.25e-01  2.00e+00  7.50e-01   2   0    14      0\n");
    // relCG is 7 conjugate-gradient iterations over the system order 4, that is 1.75, while CGits
    // shows the 9 inner iterations of the pass.
    EXPECT_EQ(file(AS_DBG_EQP),
              "       3  Acc  -5.00e-01  1.00e+00  3.00e-01  1.00e-06    1     9  1.75      0  "
              "1.00e+00 EXCT       0  0.00e+00  1.00e+00  5.00e-01\n");
    EXPECT_EQ(
        file(AS_DBG_ACTSET),
        "       3       5       2       1       2       0       3       0 |      1       1       0       0       0\n");

    // A rejected SQP pass from a feasibility pass: blank iteration, "Rej",
    // the SQP step kind and the F mark; no conjugate-gradient order.
    asWork(vc).iter.stepAccepted = 0;
    // The same kind number reads differently under the two methods: 5 is DIQP for an SQP pass but
    // UNK otherwise.
    asWork(vc).merit.sqpPass = 1;
    asWork(vc).merit.trialKind = 5;
    asWork(vc).dbg.stepFMark = 1;
    // With order 0 the ratio has no divisor, and relCG must print as 0.00 instead of dividing by
    // zero.
    asWork(vc).sys.augOrder = 0;
    printDebugIterAS(vc, vc->as_debug_files);
    const std::string step = file(AS_DBG_STEP);
    EXPECT_NE(step.find("\n          Rej   2.50000e+00"), std::string::npos) << step;
    // The tail is nine characters including the newline, so this also fixes the width between the
    // step kind and the F mark.
    EXPECT_EQ(step.substr(step.size() - 9), " DIQP  F\n") << step;
    EXPECT_NE(file(AS_DBG_EQP).find("\n          Rej  -5.00e-01  1.00e+00  3.00e-01  1.00e-06    1     9  0.00      0"),
              std::string::npos)
        << file(AS_DBG_EQP);
    // Fifteen blanks are the 8 of the blanked iteration number plus 7 in front of the 5, that is
    // two separating spaces and a six-wide column.
    EXPECT_NE(file(AS_DBG_ACTSET).find("\n" + std::string(15, ' ') + "5       2"), std::string::npos)
        << file(AS_DBG_ACTSET);
    closeSlqpDebugFiles(vc);
}

// outlev 3 repeats the column headers (with the step table's type column)
// before the rows of every 20th pass; outlev 2 does not.
TEST_F(AsDebugFilesTest, HeadersRepeatEveryTwentyPassesAtOutlevThree)
{
    for (int outlev : {2, 3}) {
        vc->opt.outlev = outlev;
        // The second round reopens the same names and expects its header at position 0, so this
        // open has to start the files afresh.
        ASSERT_EQ(openSlqpDebugFiles(vc), 1);
        fillPass();
        // 20 brings the headers and 21 does not, so at outlev 3 both rows follow one header. The
        // printed iteration number stays 3, as fillPass left it.
        vc->num_bar_iters = 20;
        printDebugIterAS(vc, vc->as_debug_files);
        vc->num_bar_iters = 21;
        printDebugIterAS(vc, vc->as_debug_files);
        const std::string step = file(AS_DBG_STEP), lp = file(AS_DBG_LP);
        const bool repeated = outlev == 3;
        EXPECT_EQ(step.find("  Iter    Res    Objective   PrimFeas") == 0, repeated) << step;
        EXPECT_EQ(step.find("    Delta     ||d||   ||dSOC||   tauPLP  type\n") != std::string::npos, repeated);
        EXPECT_EQ(step.find(" --------- --------- --------- --------- -----\n") != std::string::npos, repeated);
        EXPECT_EQ(lp.find("  Iter    Res    LPobj") == 0, repeated);
        // Searching from position 1 skips a header at the very start, so a match would mean that
        // the second pass repeated it.
        EXPECT_EQ(lp.find("  Iter", 1), std::string::npos);
        closeSlqpDebugFiles(vc);
    }
}

// A maximisation with scaling on shows the user's objective.
TEST_F(AsDebugFilesTest, TheObjectiveColumnShowsTheUsersObjective)
{
    ASSERT_EQ(openSlqpDebugFiles(vc), 1);
    // The objective's factor sits behind those of the constraints. With one constraint it is
    // scales[1] = 0.5, so 2.5 / 0.5 = 5, and maximising turns the sign: -5.
    double scales[2] = {1.0, 0.5};
    vc->pre_num_cons = 1;
    vc->con_scale_factors = scales;
    vc->opt.scale = VR_SCALE_USER_INTERNAL;
    vc->obj_goal = VR_OBJGOAL_MAXIMIZE;
    fillPass();
    printDebugIterAS(vc, vc->as_debug_files);
    // The factors live in this function's stack frame, so the pointer must be gone before TearDown
    // frees the instance.
    vc->con_scale_factors = nullptr;
    EXPECT_EQ(file(AS_DBG_SUMM).rfind("       3  Acc  -5.00000e+00", 0), 0u) << file(AS_DBG_SUMM);
    closeSlqpDebugFiles(vc);
}

// Two identical working-set rows make the augmented system singular: the
// summary file gets the singular-matrix line and the regularisation value,
// and both factorisations are counted with their analyses.
TEST_F(AsDebugFilesTest, TheAugmentedSystemWritesItsLinesAndCounts)
{
    ASSERT_EQ(openSlqpDebugFiles(vc), 1);
    vc->linsolver_used = asWork(vc).shape.linsolver = VR_LINSOLVER_MA27;
    const int32_t n = 3, W = 2;
    // One-based coordinates: both working-set rows have their single entry 1.0 in the first
    // variable, which makes them linearly dependent.
    const int32_t rows[] = {1, 2}, cols[] = {1, 1};
    const double values[] = {1.0, 1.0};
    vc->num_bar_iters = 0;
    vc->feas_error = vc->opt_error = 0.0;
    // The order is 3 variables plus 2 rows, and it has to be set before the system is formed.
    asWork(vc).sys.augOrder = n + W;
    slqpAUGform(vc, n, W, 2, values, rows, cols);
    EXPECT_EQ(slqpAUGfactor(vc), 0);
    EXPECT_EQ(asWork(vc).sys.augRegularizations, 1);
    // Despite their names, num_aug_factors feeds the profile's Analyze row and num_aug_solves its
    // Factorization row. Both are 2 here: the singular attempt and the regularised one.
    EXPECT_EQ(vc->s.num_aug_factors, 2);
    EXPECT_EQ(vc->s.num_aug_solves, 2);
    vrnDestroyAlgorithmWork(vc, &vc->active_work);
    const std::string summ = file(AS_DBG_SUMM);
    EXPECT_EQ(summ.rfind("*** Singular AUG matrix: pivot = ", 0), 0u) << summ;
    // The pivot's value is not compared; what counts is that the first regularisation and its
    // value 1e-8 follow directly on the singular-matrix line.
    EXPECT_NE(summ.find(", regularize_aug = 1\n*** AUG regvalue = 1.000000e-08\n"), std::string::npos) << summ;
    // The work's release closed the files without a report.
    EXPECT_EQ(vc->as_debug_files, nullptr);
    // The timing report belongs to closeSlqpDebugFiles. Releasing the work just closes the files,
    // so the profile must not contain it.
    EXPECT_EQ(file(AS_DBG_PROFILE).find("Timing information"), std::string::npos);
}

// Under the MA57 form the rank-deficient factor of the same system (two equal
// rows) writes MA57's INFO(1) = 4 before the retry's lines; the regularised
// factor is clean.
TEST_F(AsDebugFilesTest, TheMa57FormWritesItsNonzeroInfo)
{
    ASSERT_EQ(openSlqpDebugFiles(vc), 1);
    vc->linsolver_used = asWork(vc).shape.linsolver = VR_LINSOLVER_MA57;
    const int32_t rows[] = {1, 2}, cols[] = {1, 1};
    const double values[] = {1.0, 1.0};
    vc->num_bar_iters = 0;
    vc->feas_error = vc->opt_error = 0.0;
    asWork(vc).sys.augOrder = 5;
    slqpAUGform(vc, 3, 2, 2, values, rows, cols);
    EXPECT_EQ(slqpAUGfactor(vc), 0);
    EXPECT_EQ(asWork(vc).sys.augRegularizations, 1);
    vrnDestroyAlgorithmWork(vc, &vc->active_work);
    const std::string summ = file(AS_DBG_SUMM);
    EXPECT_EQ(summ.rfind("MA57BD: AUG INFO[0]=4\n*** Singular AUG matrix: pivot = ", 0), 0u) << summ;
    // First and last position agree, so the MA57 line occurs once: the second factorisation, after
    // regularisation, wrote none.
    EXPECT_EQ(summ.find("MA57BD"), summ.rfind("MA57BD")) << summ;
}

// The hooks' texts by back end and phase: MA57 lines into the summary file;
// PARDISO errors through the output routine.
TEST_F(AsDebugFilesTest, RawCodesOfBothSystemsHaveTheirLines)
{
    ASSERT_EQ(openSlqpDebugFiles(vc), 1);
    // The hooks choose their text by this field at the time of the call, so one test can cover
    // both back ends by changing it midway.
    asWork(vc).shape.linsolver = VR_LINSOLVER_MA57;
    // Positive and negative codes are mixed on purpose of coverage: both kinds must give a line,
    // and the system's name AUG or KKT must follow the hook.
    slqpAugRawCode(vc, VRN_LS_PHASE_ANALYSE, 2);
    slqpKktRawCode(vc, VRN_LS_PHASE_FACTOR, -3);
    slqpAugRawCode(vc, VRN_LS_PHASE_SOLVE, -1);
    slqpKktRawCode(vc, VRN_LS_PHASE_SOLVE, 5);
    asWork(vc).shape.linsolver = VR_LINSOLVER_MKLPARDISO;
    slqpAugRawCode(vc, VRN_LS_PHASE_ANALYSE, -3);
    slqpKktRawCode(vc, VRN_LS_PHASE_FACTOR, -4);
    slqpAugRawCode(vc, VRN_LS_PHASE_SOLVE, -7);
    slqpDebugFilesRelease(vc);
    // Takes everything from the first MA57 line to the end of the file, so the equality also shows
    // that no PARDISO message strayed into the summary.
    EXPECT_EQ(file(AS_DBG_SUMM).substr(file(AS_DBG_SUMM).find("MA57")),
              "MA57AD: AUG INFO[0]=2\nMA57BD: KKT INFO[0]=-3\nMA57CDa: AUG INFO[0]=-1\nMA57CDa: KKT INFO[0]=5\n");
    // The PARDISO texts name the phase but not the system, so the KKT hook's factorisation line
    // looks just like one of the AUG hook.
    EXPECT_NE(out.text.find("Error detected during PARDISO ordering: -3\n"
                            "Error detected during PARDISO factorization: -4\n"
                            "Error detected during PARDISO backsolve: -7\n"),
              std::string::npos)
        << out.text;
}

// Without the debug files the same factorisation writes and counts nothing.
TEST_F(AsDebugFilesTest, NothingIsCountedOrWrittenAtDebugZero)
{
    vc->opt.debug = VR_DEBUG_NONE;
    vc->linsolver_used = asWork(vc).shape.linsolver = VR_LINSOLVER_MA27;
    const int32_t rows[] = {1, 2}, cols[] = {1, 1};
    const double values[] = {1.0, 1.0};
    asWork(vc).sys.augOrder = 5;
    slqpAUGform(vc, 3, 2, 2, values, rows, cols);
    EXPECT_EQ(slqpAUGfactor(vc), 0);
    // The regularisation count goes on without debug files because the solver itself uses it:
    // slqpAUGregValue decides by it whether later systems start out regularised.
    EXPECT_EQ(asWork(vc).sys.augRegularizations, 1);
    EXPECT_EQ(vc->s.num_aug_factors, 0);
    EXPECT_EQ(vc->s.num_aug_solves, 0);
    vrnDestroyAlgorithmWork(vc, &vc->active_work);
    for (const char *f : kFiles) EXPECT_FALSE(exists(path(f))) << f;
}

TEST(AsDebugTexts, StepKindsAndConjugateGradientEnds)
{
    const struct {
        int sqp, kind;
        const char *text;
    } kinds[] = {{1, 1, "DNWT "}, {1, 2, "DCHY "}, {1, 3, "DSOC "}, {1, 4, "DLS  "}, {1, 5, "DIQP "}, {1, 6, "DLS  "},
                 {1, 7, "UNK  "}, {0, 1, "CGNWT"}, {0, 2, "CGCHY"}, {0, 3, "CGSOC"}, {0, 4, "CGLS "}, {0, 5, "UNK  "}};
    for (const auto &k : kinds) EXPECT_STREQ(asDebugStepKind(k.sqp, k.kind), k.text) << k.sqp << " " << k.kind;
    // The index is the status code. Codes 0, 7 and 9 have no text of their own and must fall back
    // to UNKN.
    const char *const ends[] = {"UNKN", "ZERO", "EXCT", "NCRV", "TRGN", "MXIT", "ILCD", "UNKN", "MXTM", "UNKN"};
    for (int code = 0; code <= 9; ++code) EXPECT_STREQ(asDebugCgEndText(code), ends[code]) << code;
}

// The profile report and the LP totals at the close: the method's rows in
// order with their counts, and the extra-iteration shares as fractions
// (0.00 without any LP iteration).
TEST_F(AsDebugFilesTest, TheCloseWritesTheProfileAndTheLpTotals)
{
    // The zero round guards the share computation against dividing by no iterations; the second
    // gives 10 / 40 = 0.25 and 20 / 40 = 0.50.
    for (int64_t lpIters : {0, 40}) {
        ASSERT_EQ(openSlqpDebugFiles(vc), 1);
        auto &s = vc->s;
        // The counts are all different, so a total printed in another one's row would be noticed.
        asWork(vc).stats.lpSolves = 6, asWork(vc).stats.eqpSolves = 5, asWork(vc).stats.qpSolves = 2,
        asWork(vc).stats.qpIters = 11;
        // 4 must appear in the Analyze row and 3 in the Factorization row, whatever the two field
        // names suggest.
        s.num_aug_factors = 4, s.num_aug_solves = 3;
        asWork(vc).stats.lpIters = lpIters, asWork(vc).stats.extraLpPenalty = 1,
        asWork(vc).stats.extraLpItersPenalty = lpIters / 4;
        asWork(vc).stats.extraLpCauchy = 2, asWork(vc).stats.extraLpItersCauchy = lpIters / 2;
        closeSlqpDebugFiles(vc);
        const std::string lp = file(AS_DBG_LP), prof = file(AS_DBG_PROFILE);
        const std::string rule = "-----------------------------------------------------\n";
        const char *pen = lpIters ? "  0.25" : "  0.00", *cau = lpIters ? "  0.50" : "  0.00";
        // No head or pass was printed, so the totals make up the whole LP file. The label says
        // percent, but the number is a fraction.
        EXPECT_EQ(lp, "\n" + rule + "Total IQP subproblems                      2\n" +
                          "Total IQP iterations                      11\n" +
                          "Total LP subproblems                       6\n" + "Total LP iterations                 " +
                          (lpIters ? "      40" : "       0") + "\n" +
                          "Extra LP solves (penalty)                  1\n" + "Extra LP iters  (penalty) / percent " +
                          (lpIters ? "      10" : "       0") + " / " + pen + "\n" +
                          "Extra LP solves (cauchy)                   2\n" + "Extra LP iters  (cauchy)  / percent " +
                          (lpIters ? "      20" : "       0") + " / " + cau + "\n" + rule);
        EXPECT_NE(prof.find("\n" + release() + " (Active-Set Algorithm)\n\nCPU information\n"), std::string::npos);
        const char *const rows[] = {"Timing information\n---------------------------------------\n",
                                    "Total solution time (real) ",
                                    "Setup time ",
                                    "LP solve time/count ...................      0.00000 /      6  ( 0.0% )\n",
                                    "EQP solve time/count ..................      0.00000 /      5  ( 0.0% )\n",
                                    "IQP solve time/count ..................      0.00000 /      2  ( 0.0% )\n",
                                    "Analyze time/count (MA27AD) ...........      0.00000 /      4\n",
                                    "Factorization time/count (MA27BD) .....      0.00000 /      3\n",
                                    "Time computing LS multipliers .........      0.00000\n",
                                    "Line search time ......................      0.00000\n"
                                    "---------------------------------------\n"};
        // Each search starts where the previous row was found, so a row that is present but out of
        // order fails as well.
        size_t at = 0;
        for (const char *row : rows) {
            const size_t next = prof.find(row, at);
            ASSERT_NE(next, std::string::npos) << row << "\n" << prof;
            at = next;
        }
    }
}

}  // namespace

namespace {

// HS071 through the public interface under the active-set method, writing
// into a fresh temporary directory (the option outdir).
class AsDebugSolve : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        // The CG variant of the active-set method is this fixture's default; the SQP test replaces
        // it before its solve.
        return {{"outlev", 2}, {"out_hints", 0}, {"algorithm", VR_ALG_ACT_CG}};
    }
    void SetUp() override
    {
        char tmpl[] = "/tmp/vdbg_as_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The base set-up creates vc, which the next call needs. The directory is passed without a
        // trailing slash here, unlike the other fixture, and the files must still land inside it.
        vrtest::InstanceFixture::SetUp();
        ASSERT_EQ(VR_set_char_param_by_name(vc, "outdir", dir.c_str()), 0);
    }
    void TearDown() override
    {
        // The instance goes first, so that no file is still in use when the directory is emptied.
        vrtest::InstanceFixture::TearDown();
        if (DIR *d = opendir(dir.c_str())) {
            // Removes whatever is there, not just the six expected names, because a failing test
            // may have left others that would block rmdir. The dot test skips the entries "." and
            // "..".
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.') std::remove((dir + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(dir.c_str());
    }
    int solveHs071(int debug)
    {
        // The option must be in place before the solve, which opens the files itself.
        EXPECT_EQ(VR_set_int_param_by_name(vc, "debug", debug), 0);
        p = vrtest::hs071();
        // The binding points at the problem, and both are members so that they survive this
        // function: Hs071WritesNoFileWithoutProblemDebugging solves again after it has returned.
        b.p = &p;
        EXPECT_EQ(vrtest::loadNlp(vc, b), 0);
        return VR_solve(vc);
    }
    std::set<std::string> filesIn() const
    {
        // A sorted set, since readdir gives the names in no particular order; comparing it with
        // the expected set finds missing and surplus files alike.
        std::set<std::string> names;
        if (DIR *d = opendir(dir.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.') names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }
    std::string file(const char *name) const { return readAll(dir + "/" + name); }

    std::string dir;
    vrtest::NlpProblem p;
    vrtest::NlpBinding b;
};

// Lines of a table that start with an accepted row's iteration number.
int acceptedRows(const std::string &text)
{
    std::istringstream in(text);
    int n = 0;
    // The result column starts at offset 10, behind the 8-wide iteration number and two spaces.
    // The length test keeps compare from starting past the end of a short line, and rows numbered
    // 0 are left out.
    for (std::string line; std::getline(in, line);)
        if (line.size() > 13 && line.compare(10, 3, "Acc") == 0 && line.compare(0, 8, "       0") != 0) ++n;
    return n;
}

TEST_F(AsDebugSolve, Hs071WritesExactlyTheSixFilesWithHeadsRowsAndTheProfile)
{
    ASSERT_EQ(solveHs071(VR_DEBUG_PROBLEM), VR_RC_OPTIMAL);
    EXPECT_NEAR(vc->obj_value, 17.0140172891, 1e-6);
    const std::set<std::string> expected(std::begin(kFiles), std::end(kFiles));
    EXPECT_EQ(filesIn(), expected);
    const int iters = vc->num_iters;
    ASSERT_GT(iters, 0);
    const std::string summ = file("vdbg_summAS.log"), step = file("vdbg_stepAS.log");
    EXPECT_EQ(summ.rfind(release() + " (Active-Set Algorithm)\nSummary information\n\n", 0), 0u) << summ;
    // The head's first row, then one accepted row per iteration.
    EXPECT_NE(summ.find("\n       0  --- "), std::string::npos) << summ;
    EXPECT_NE(step.find("\n       0  --- "), std::string::npos) << step;
    // Rejected passes carry "Rej", so they don't count here, and the accepted rows must match the
    // iteration count exactly in each of the four tables.
    EXPECT_EQ(acceptedRows(summ), iters) << summ;
    EXPECT_EQ(acceptedRows(step), iters) << step;
    EXPECT_EQ(acceptedRows(file("vdbg_lpAS.log")), iters);
    EXPECT_EQ(acceptedRows(file("vdbg_eqpAS.log")), iters);
    const std::string actset = file("vdbg_actsetAS.log");
    EXPECT_NE(actset.find("Active Set information\n\n  Iter     #work"), std::string::npos) << actset;
    EXPECT_NE(actset.find(" | "), std::string::npos) << actset;
    // HS071 has one equality row, in the working set of every pass.
    std::istringstream rows(actset);
    int passes = 0;
    for (std::string line; std::getline(rows, line);) {
        // The rule under the header has a bar too and is skipped by its leading dash; the titles
        // have none. The bar test comes first, so line[0] is never read from an empty line.
        if (line.find(" | ") == std::string::npos || line[0] == '-') continue;
        ++passes;
        // Offset 18 is the #eq column: 8 for the iteration, 2 spaces, 6 for #work and 2 more
        // spaces.
        EXPECT_EQ(line.substr(18, 6), "     1") << line;
    }
    // Rejected passes write a row as well, so there may be more rows than iterations.
    EXPECT_GE(passes, iters);
    const std::string lp = file("vdbg_lpAS.log");
    EXPECT_NE(lp.find("Total LP subproblems                "), std::string::npos) << lp;
    const std::string prof = file("vdbg_profileAS.log");
    EXPECT_EQ(prof.rfind("Built ", 0), 0u);
    EXPECT_NE(prof.find(release() + " (Active-Set Algorithm)\n\nCPU information\n"), std::string::npos) << prof;
    EXPECT_NE(prof.find("LP solve time/count ..................."), std::string::npos) << prof;
    // Equal first and last positions mean that the report was not written twice.
    EXPECT_EQ(prof.find("Timing information"), prof.rfind("Timing information"));
    // The counts of the method's rows are the solve's.
    const auto &s = vc->s;
    const struct {
        const char *row;
        int count;
    } counts[] = {{"LP solve time/count ...................", asWork(vc).stats.lpSolves},
                  {"EQP solve time/count ..................", asWork(vc).stats.eqpSolves},
                  {"IQP solve time/count ..................", asWork(vc).stats.qpSolves},
                  {"Analyze time/count (MA27AD) ...........", s.num_aug_factors},
                  {"Factorization time/count (MA27BD) .....", s.num_aug_solves}};
    for (const auto &c : counts) {
        const size_t at = prof.find(c.row);
        ASSERT_NE(at, std::string::npos) << c.row;
        char tail[32];
        std::snprintf(tail, sizeof tail, " / %6d", c.count);
        // The 13 skips the time column, whose value changes from run to run, and leaves the count:
        // 6 in " /      6" would be compared with its full padding.
        EXPECT_EQ(prof.compare(at + std::strlen(c.row) + 13, std::strlen(tail), tail), 0)
            << prof.substr(at, 80) << " vs " << tail;
    }
    // Without this the comparison above could pass with a zero on both sides.
    EXPECT_GT(asWork(vc).stats.lpSolves, 0);
    // The set-up is timed.
    EXPECT_GT(vc->timers->wall_sum[VRN_WT_ALG_INIT], 0.0);
    EXPECT_GT(asWork(vc).stats.eqpSolves, 0);
    // The solve closes its own files, so nothing is left for the fixture to release.
    EXPECT_EQ(vc->as_debug_files, nullptr);
}

// The SQP method writes the same six files; its QP subproblems show in the
// IQP row of the profile.
TEST_F(AsDebugSolve, Hs071UnderSqpWritesTheSixFilesAndCountsItsQps)
{
    // Must come after SetUp, which applied the fixture's CG setting, and before the solve.
    ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", VR_ALG_ACT_SQP), 0);
    ASSERT_EQ(solveHs071(VR_DEBUG_PROBLEM), VR_RC_OPTIMAL);
    EXPECT_NEAR(vc->obj_value, 17.0140172891, 1e-6 * 17.0140172891);  // relative, as the solve's tests
    const std::set<std::string> expected(std::begin(kFiles), std::end(kFiles));
    EXPECT_EQ(filesIn(), expected);
    const int iters = vc->num_iters;
    ASSERT_GT(iters, 0);
    EXPECT_EQ(acceptedRows(file("vdbg_summAS.log")), iters);
    // Shows that the SQP path really solved QPs, so the count compared below is not a trivial
    // zero.
    EXPECT_GT(asWork(vc).stats.qpSolves, 0);
    const std::string prof = file("vdbg_profileAS.log");
    const char *row = "IQP solve time/count ..................";
    const size_t at = prof.find(row);
    ASSERT_NE(at, std::string::npos) << prof;
    char tail[32];
    std::snprintf(tail, sizeof tail, " / %6d", static_cast<int>(asWork(vc).stats.qpSolves));
    // As in the CG test, 13 characters of time are skipped before the padded count is compared.
    EXPECT_EQ(prof.compare(at + std::strlen(row) + 13, std::strlen(tail), tail), 0) << prof.substr(at, 80);
}

// debug 0, 2 or outlev 0: the same solve creates no file.
TEST_F(AsDebugSolve, Hs071WritesNoFileWithoutProblemDebugging)
{
    EXPECT_EQ(solveHs071(VR_DEBUG_NONE), VR_RC_OPTIMAL);
    // The later solves reuse the problem loaded by solveHs071 and change options only.
    ASSERT_EQ(VR_set_int_param_by_name(vc, "debug", VR_DEBUG_EXECUTION), 0);
    EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "debug", VR_DEBUG_PROBLEM), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 0), 0);
    EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL);
    // One check at the end covers all three solves, because a file written by any of them would
    // still be in the directory.
    EXPECT_TRUE(filesIn().empty());
}

}  // namespace

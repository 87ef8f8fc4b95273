// The plug-in's options against the stand-in host: job limits and their
// caps, the user's option file, the Hessian flags, and the pass of every
// option with a reference number above 1000 to the solver's parameter of
// that number, read back from the solver instance.
#include <cmath>
#include <limits>
#include <string>

#include "link/options.h"
#include "standin_host.h"

namespace {

using standin_test::Host;
using standin_test::linearModel;

// Sets job options on the environment or writes a user option file, runs the ready step, and reads
// the parameters back from the solver instance that ready has made. No test here goes on to the
// solve step, which would release that instance. Job limits are applied first, the user's file
// overrides them, and a secondary file named in it comes last. Errors in the user's file are
// reported in the log and ready goes on, while an unsupported hessopt value or an unknown data
// type makes ready fail.
class Options : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vrlInitialize(); }
    static void TearDownTestSuite() { vrlFinalize(); }

    // A host whose model names a user option file with these lines.
    static std::string modelWithOptions(const std::string &name, const std::string &lines, int type = 1)
    {
        // The name serves for both the directory and the file, so tests that use different names
        // do not overwrite each other's options.
        const std::string dir = standin_test::scratchDir(name);
        const std::string opt = standin_test::writeFile(dir + name + ".opt", lines);
        return linearModel(type, "\"optfile\": \"" + opt + "\"");
    }
    static int intParam(Host &h, int id)
    {
        // The odd start value makes a read that wrote nothing stand out in the failure message.
        // The solver pointer has to be live, so ready must have succeeded before.
        int v = -12345;
        EXPECT_EQ(VR_get_int_param(h.link()->solver, id, &v), 0) << id;
        return v;
    }
    static double dblParam(Host &h, int id)
    {
        double v = -12345.0;
        EXPECT_EQ(VR_get_double_param(h.link()->solver, id, &v), 0) << id;
        return v;
    }
};

TEST_F(Options, TimeLimitIsCappedAndReachesTheSolver)
{
    struct Case {
        const char *resLim;
        double expected;
    };
    // The cap is 1e8: a larger limit is lowered to it, the cap itself passes unchanged, and a
    // limit that is not a number, for which every ordered comparison is false, ends at the cap as
    // well.
    for (const Case c : {Case{"1e10", 1e8}, Case{"1000", 1000.0}, Case{"1e8", 1e8}, Case{"nan", 1e8}}) {
        Host host;
        host.option("ResLim", c.resLim);
        ASSERT_EQ(host.ready(), 0) << host.dump();
        EXPECT_EQ(dblParam(host, VR_PARAM_MAXTIMEREAL), c.expected) << c.resLim;
    }
}

TEST_F(Options, IterationLimitAboveTheCapMeansNoLimit)
{
    struct Case {
        const char *iterLim;
        int expected;
    };
    // The largest limit passed on is 2147483636, which is 11 below the largest int. From
    // 2147483637 on the solver gets 0, its value for no limit, and not the cap as with the time
    // limit.
    for (const Case c : {Case{"2147483647", 0}, Case{"2147483636", 2147483636}, Case{"2147483637", 0},
                         Case{"500", 500}}) {
        Host host;
        host.option("IterLim", c.iterLim);
        ASSERT_EQ(host.ready(), 0) << host.dump();
        EXPECT_EQ(intParam(host, VR_PARAM_MAXIT), c.expected) << c.iterLim;
    }
}

TEST_F(Options, MixedIntegerLimitsOnlyForMixedIntegerModels)
{
    for (int type : {2, 11, 13, 4, 1}) {
        Host host(linearModel(type));
        host.option("ResLim", "77");
        host.option("OptCA", "0.5");
        host.option("OptCR", "0.25");
        host.option("NodeLim", "321");
        ASSERT_EQ(host.ready(), 0) << host.dump();
        // Types 2, 11 and 13 are the mixed-integer ones in the list; 4 and 1 must leave the
        // solver's own values alone.
        const bool mip = type == 2 || type == 11 || type == 13;
        double defaultGap = 0.0, defaultTime = 0.0;
        // A fresh instance supplies the solver's defaults, so the test does not have to repeat
        // their numbers.
        VR_context *fresh = nullptr;
        ASSERT_EQ(VR_new(&fresh), 0);
        VR_get_double_param(fresh, VR_PARAM_MIP_OPTGAPREL, &defaultGap);
        VR_get_double_param(fresh, VR_PARAM_MIP_MAXTIMEREAL, &defaultTime);
        VR_free(&fresh);
        EXPECT_EQ(dblParam(host, VR_PARAM_MIP_MAXTIMEREAL), mip ? 77.0 : defaultTime) << type;
        // For the other types it is enough that the job's 0.5 did not arrive, and the node limit
        // below is tested in the same way.
        EXPECT_EQ(dblParam(host, VR_PARAM_MIP_OPTGAPABS) == 0.5, mip) << type;
        EXPECT_EQ(dblParam(host, VR_PARAM_MIP_OPTGAPREL), mip ? 0.25 : defaultGap) << type;
        EXPECT_EQ(intParam(host, VR_PARAM_MIP_MAXNODES) == 321, mip) << type;
    }
}

TEST_F(Options, DataCheckOffAndThreadsThroughTheOldIdentifier)
{
    Host host;
    host.option("ThreadsRaw", "1");
    host.option("Threads", "3");
    ASSERT_EQ(host.ready(), 0) << host.dump();
    // The job sets nothing for the data check, so the 0 comes from the plug-in itself.
    EXPECT_EQ(intParam(host, VR_PARAM_DATACHECK), 0);
    EXPECT_EQ(intParam(host, VR_PARAM_NUMTHREADS), 3);
    bool warned = false;
    // The solver's warning about identifier 3001 shows which way the value went, although it is
    // read back under the present name.
    for (const std::string &l : host.log()) warned = warned || l.find("Option id '3001' deprecated") != std::string::npos;
    EXPECT_TRUE(warned) << host.dump();

    Host quiet;
    // The thread count is the same as above and ThreadsRaw is left out, so the difference can come
    // from that option alone.
    quiet.option("Threads", "3");
    ASSERT_EQ(quiet.ready(), 0);
    EXPECT_NE(intParam(quiet, VR_PARAM_NUMTHREADS), 3) << "the job's threads count only when ThreadsRaw is set";
}

TEST_F(Options, UserFileOverridesTheLimitsAndReachesTheSolverByNumber)
{
    // The file mixes a comment, "name value" and "name = value", and all of these must be
    // understood. Its time limit 12 has to win over the job's 1000.
    Host host(modelWithOptions("user", "* a comment\nreslim 12\nfeastol 1e-5\nalgorithm = 2\nhessopt 5\n"));
    host.option("ResLim", "1000");
    ASSERT_EQ(host.ready(), 0) << host.dump();
    EXPECT_EQ(dblParam(host, VR_PARAM_MAXTIMEREAL), 12.0);
    EXPECT_EQ(dblParam(host, VR_PARAM_FEASTOL), 1e-5);
    EXPECT_EQ(intParam(host, VR_PARAM_ALGORITHM), 2);
    EXPECT_EQ(intParam(host, VR_PARAM_HESSOPT), 5);
    // Read before the flags are set: products only.
    EXPECT_EQ(host.link()->useHessVecProducts, 1);
    EXPECT_EQ(host.link()->useFullHessian, 0);
    // The echo shows the lines read; the notes of values set (type 8) are dropped.
    EXPECT_TRUE(host.logHas("    reslim 12")) << host.dump();
    EXPECT_TRUE(host.logHas("    * a comment"));
    EXPECT_FALSE(host.logHas("    reslim set to 12"));
}

TEST_F(Options, ProblemsInTheUserFileAreEchoedOnly)
{
    // One line has an unknown name and the other a word where an integer belongs. Both lines are
    // skipped and ready still returns 0.
    Host host(modelWithOptions("bad", "nosuchoption 3\nmaxit many\n"));
    ASSERT_EQ(host.ready(), 0) << host.dump();
    EXPECT_TRUE(host.logHas("*** Unknown option \"nosuchoption\"")) << host.dump();
    EXPECT_TRUE(host.logHas("*** Value \"many\" not valid for option maxit"));

    // A file that cannot be opened is treated in the same way: the model goes on without user
    // options.
    Host missing(linearModel(1, "\"optfile\": \"/nonexistent/vorano.opt\""));
    ASSERT_EQ(missing.ready(), 0) << missing.dump();
    EXPECT_TRUE(missing.logHas("*** Can't open parameter file \"/nonexistent/vorano.opt\"")) << missing.dump();
}

TEST_F(Options, HessianFlagsByValue)
{
    struct Case {
        int hessopt;
        bool ok, hv, full;
    };
    // Values 0 to 7 are accepted. 0 and 7 give products and the full Hessian, 1 the full Hessian
    // alone, 5 products alone, and 2, 3, 4 and 6 neither. The entries -1 and 8 stand just outside
    // the range at either end.
    const Case cases[] = {{-1, false, false, false}, {0, true, true, true},  {1, true, false, true},
                          {2, true, false, false},   {3, true, false, false}, {4, true, false, false},
                          {5, true, true, false},    {6, true, false, false}, {7, true, true, true},
                          {8, false, false, false}};
    for (const Case &c : cases) {
        bool hv = false, full = false;
        EXPECT_EQ(vrlHessianFlags(c.hessopt, &hv, &full), c.ok) << c.hessopt;
        // For a refused value the two flags carry no meaning and are not compared.
        if (c.ok) {
            EXPECT_EQ(hv, c.hv) << c.hessopt;
            EXPECT_EQ(full, c.full) << c.hessopt;
        }
    }
    // The same mapping is now taken through an option file, so that the flags are seen to arrive
    // in the link.
    Host seven(modelWithOptions("seven", "hessopt 7\n"));
    ASSERT_EQ(seven.ready(), 0) << seven.dump();
    EXPECT_EQ(seven.link()->useHessVecProducts, 1);
    EXPECT_EQ(seven.link()->useFullHessian, 1);
    Host below(modelWithOptions("below", "hessopt -1\n"));
    EXPECT_EQ(below.ready(), 1);
    EXPECT_TRUE(below.logHas("*** CAPABILITY ERROR: Unsupported hessopt value (-1)")) << below.dump();
}

TEST_F(Options, SecondaryOptionFileIsReadLastAndItsFailureWarns)
{
    const std::string dir = standin_test::scratchDir("secondary");
    const std::string solverFile = standin_test::writeFile(dir + "solver.opt", "maxit 77\n");
    // The primary file's iterlim 5 and the secondary file's maxit 77 end in the same solver
    // parameter, so reading 77 back proves that the secondary file came later.
    Host host(modelWithOptions("primary", "iterlim 5\noption_file " + solverFile + "\n"));
    ASSERT_EQ(host.ready(), 0) << host.dump();
    EXPECT_EQ(intParam(host, VR_PARAM_MAXIT), 77);
    EXPECT_TRUE(host.logHas("--- Reading secondary option file '" + solverFile + "'")) << host.dump();

    Host missing(modelWithOptions("primary2", "option_file /nonexistent/solver.opt\n"));
    // A missing secondary file costs a warning line and no more; the instance is still made.
    ASSERT_EQ(missing.ready(), 0) << missing.dump();
    EXPECT_TRUE(missing.logHas("*** WARNING: Loading option file '/nonexistent/solver.opt' failed")) << missing.dump();
}

// A definition file of the test's own: options at reference 1000 stay with
// the plug-in, a solver number the solver does not know warns, a data type
// no plug-in knows ends the pass with a data error.
TEST_F(Options, ReferenceNumbersDecideWhatReachesTheSolver)
{
    const std::string sys = standin_test::scratchDir("ownsys");
    // The numbers sort the options: maxit at 1000 and names at 1 stay with the plug-in, while
    // hessopt, feastol and ghost lie above 1000 and are passed on. The heading has a number above
    // 1000 too, but its type is none, and it must not make ready fail.
    const std::string defs = "hessopt integer 1008 0\n"
                             "maxit integer 1000 0\n"
                             "feastol double 1022 1e-6\n"
                             "ghost integer 1999 0\n"
                             "heading none 1500\n"
                             "names integer 1 0\n";
    standin_test::writeFile(sys + "tcfvorano.def", defs);
    {
        Host host(modelWithOptions("refs", "maxit 42\nfeastol 3e-4\nghost 4\n"));
        // The definition file is looked up in this directory, so the option has to be set before
        // ready.
        host.option("NameSysDir", sys);
        ASSERT_EQ(host.ready(), 0) << host.dump();
        EXPECT_NE(intParam(host, VR_PARAM_MAXIT), 42) << "reference 1000 is the plug-in's own";
        EXPECT_EQ(dblParam(host, VR_PARAM_FEASTOL), 3e-4);
        // The solver refuses number 1999, which costs a warning and does not stop the pass: ready
        // has returned 0.
        EXPECT_TRUE(host.logHas("*** WARNING: Setting option ghost failed")) << host.dump();
        // No warning for maxit means that the value was not offered to the solver at all, rather
        // than offered and refused.
        EXPECT_FALSE(host.logHas("*** WARNING: Setting option maxit failed"));
    }
    // The file is rewritten with one more option. Its number 1001 is just high enough for the pass
    // to handle it, and so to meet the unknown type 4.
    standin_test::writeFile(sys + "tcfvorano.def", defs + "odd 4 1001\n");
    {
        Host host(modelWithOptions("odd", "odd 1\n"));
        host.option("NameSysDir", sys);
        EXPECT_EQ(host.ready(), 1);
        EXPECT_TRUE(host.logHas("*** DATA ERROR: Unknown option type 4 of option odd")) << host.dump();
        // A data error sets both statuses to 13, other values than the 14 and 6 of a capability
        // error.
        EXPECT_EQ(standinModelStat(host.model), 13);
        EXPECT_EQ(standinModelSolveStat(host.model), 13);
        // The failed pass must not leave an instance behind on the handle.
        EXPECT_EQ(host.link()->solver, nullptr);
    }
}

}  // namespace

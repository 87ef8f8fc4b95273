// The plug-in's six exports and the life cycle of a handle against the
// stand-in host.
#include <dlfcn.h>
#include <string>

#include "link/errors.h"
#include "loaders/tcf.h"
#include "loaders/tlx.h"
#include "loaders/tmd.h"
#include "loaders/tnv.h"
#include "standin_host.h"

namespace {

using standin_test::Host;
using standin_test::linearModel;

// Drives one plug-in handle through create, ready, solve and free, and reads the handle's fields,
// the environment's log and the model's statuses after each step. Initialise and finalise run once
// around the whole suite, so counters such as the option library's object count carry over between
// tests and are compared with a value taken at the start. Ready makes the solver instance and
// solve releases it, so whatever looks at the instance must stand between the two. The later tests
// call the log, stop and timing functions directly on a link that ready has filled.
class Exports : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vrlInitialize(); }
    static void TearDownTestSuite() { vrlFinalize(); }
};

// The stand-in's signature tables and the plug-in's are written apart: no
// entry that the stand-in serves may differ from what the plug-in asks for.
TEST_F(Exports, StandinConfirmsWhatItServesWithThePluginsCodes)
{
    struct Lib {
        const char *file;
        const char *check;
        const hostlink::MemberDesc *desc;
        int atLeast;  // entries the plug-in calls through this member
    };
    const Lib libs[] = {{"libtcfdclib64.dylib", "CXCheck", &hostlink::tcfDesc, 19},
                        {"libtcordclib64.dylib", "CtmdXCheck", &hostlink::tmdDesc, 70},
                        {"libtcordclib64.dylib", "CtnvXCheck", &hostlink::tnvDesc, 16},
                        {"libtlxmdclib64.dylib", "CtlxXCheck", &hostlink::tlxDesc, 2}};
    for (const Lib &l : libs) {
        // With RTLD_NOLOAD dlopen loads nothing: it gives a handle only if the library is already
        // in the process. It still adds a reference, which the dlclose at the end of the loop
        // gives back.
        void *h = dlopen(l.file, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(h, nullptr) << l.file;
        auto check = reinterpret_cast<int (*)(const char *, int, int *, char *)>(dlsym(h, l.check));
        ASSERT_NE(check, nullptr) << l.check;
        int confirmed = 0;
        for (int i = 0; i < l.desc->entryCount; ++i) {
            const auto &e = l.desc->entries[i];
            int codes[hostlink::kMaxCodes];
            // The check function takes a non-const array, so it gets a copy and the plug-in's own
            // table stays untouched.
            std::copy(e.codes, e.codes + hostlink::kMaxCodes, codes);
            char msg[256] = "";
            const int ok = check(e.name, e.argc, codes, msg);
            confirmed += ok;
            if (!ok) {
                EXPECT_STREQ(msg, "not served by the stand-in host") << e.name;
            }
        }
        EXPECT_GE(confirmed, l.atLeast) << l.file;
        // A code changed is refused with the stand-in's own codes.
        int codes[] = {3, 4};
        char msg[256] = "";
        EXPECT_EQ(check(l.desc->entries[0].name, 1, codes, msg), 0);
        dlclose(h);
    }
}

TEST_F(Exports, FreeWithoutReadyLeavesTheOptionLibraryAlone)
{
    // The count is taken before the handle exists, so objects left by earlier tests do not matter.
    const int objects = hostlink::tcfMember.objectCount;
    void *handle = nullptr;
    // The buffer starts with text so that the empty string below proves that create wrote to it.
    char msg[8] = "junk";
    EXPECT_EQ(vrlCreate(&handle, msg), 0);
    EXPECT_STREQ(msg, "");
    ASSERT_NE(handle, nullptr);
    // The error state exists from create on, since the ready step can fail before it knows a model
    // or an environment.
    EXPECT_NE(static_cast<vrlLink *>(handle)->errorState, nullptr);
    vrlFree(&handle);
    EXPECT_EQ(handle, nullptr);
    // A handle that never reached ready owns no option object, so free must not lower the count:
    // one release too many would show as objects - 1.
    EXPECT_EQ(hostlink::tcfMember.objectCount, objects);
}

TEST_F(Exports, SequenceRunsAndTheSolveStepAlwaysReleasesTheInstance)
{
    Host host;
    // The clock stands at 2.0 during the whole ready step, so the set-up time is a difference of
    // equal readings and can be compared with exactly 0.0 below.
    standinEnvSetClock(host.env, 2.0);
    ASSERT_EQ(host.ready(), 0) << host.dump();
    vrlLink *link = host.link();
    EXPECT_EQ(link->model, host.model);
    EXPECT_EQ(link->environment, host.env);
    EXPECT_EQ(link->errorState->model, host.model);
    EXPECT_EQ(link->errorState->environment, host.env);
    EXPECT_NE(link->solver, nullptr);
    EXPECT_NE(link->options, nullptr);
    EXPECT_EQ(standinEnvOptions(host.env), link->options) << "the option object is handed to the environment";
    EXPECT_EQ(link->setupTime, 0.0);
    EXPECT_TRUE(host.logHas("--- Pelmora Vorano Optimizer 14.1.0")) << host.dump();

    // min x + 2y, x + y >= 1 over x >= 0, 0 <= y <= 3: optimal at (1, 0)
    // with objective 1. The solve step writes its time and frees the
    // instance and the scratch arrays.
    EXPECT_EQ(host.solve(), 0) << host.dump();
    // The instance and the scratch arrays end with the solve step, while the handle and its link
    // stay valid for another ready.
    EXPECT_EQ(link->solver, nullptr);
    EXPECT_EQ(link->scratchIndex, nullptr);
    EXPECT_EQ(link->scratchFlags, nullptr);
    EXPECT_EQ(link->scratchValues, nullptr);
    // An entry that nobody wrote reads as NaN, so any number here shows that the solve step stored
    // its time. Entry 5, next, holds the objective.
    EXPECT_FALSE(std::isnan(standinModelHeadTail(host.model, 4)));
    EXPECT_NEAR(standinModelHeadTail(host.model, 5), 1.0, 1e-7);
    EXPECT_EQ(standinModelStat(host.model), 1);
    EXPECT_EQ(standinModelSolveStat(host.model), 1);
}

TEST_F(Exports, SecondReadyKeepsTheOptionObjectAndMakesANewInstance)
{
    Host host;
    ASSERT_EQ(host.ready(), 0) << host.dump();
    // Pointer and count are both kept: an object freed and made again could land at the same
    // address, and a second object beside the first would show in the count alone.
    void *options = host.link()->options;
    const int objects = hostlink::tcfMember.objectCount;
    // A second model on the same handle, before any solve: the leftover
    // instance is released (the sanitizer build sees a leak otherwise).
    host.setModel(linearModel(4));
    // Clearing the log keeps the first ready's lines out of the dumps printed for the second.
    standinEnvClearLog(host.env);
    ASSERT_EQ(host.ready(), 0) << host.dump();
    EXPECT_EQ(host.link()->options, options);
    EXPECT_EQ(hostlink::tcfMember.objectCount, objects);
    EXPECT_NE(host.link()->solver, nullptr);
    EXPECT_EQ(host.link()->model, host.model);
    EXPECT_EQ(host.solve(), 0) << host.dump();
    // The solve has just released the instance, so this ready starts from a null solver, unlike
    // the one before, which found a leftover.
    ASSERT_EQ(host.ready(), 0) << "ready again after a solve";
    EXPECT_NE(host.link()->solver, nullptr);
    // The handle is freed while it holds a live instance, and by hand, so that the count can be
    // read while the test still runs.
    vrlFree(&host.handle);
    EXPECT_EQ(host.handle, nullptr);
    EXPECT_EQ(hostlink::tcfMember.objectCount, objects - 1) << "the option object goes with the handle";
}

TEST_F(Exports, ComplementaritySystemWithInteger1IsRefusedBeforeAnyInstance)
{
    Host host(linearModel(5));
    // The option must be set before ready, which is the step that refuses the model.
    host.option("Integer1", "1");
    EXPECT_EQ(host.ready(), 1);
    EXPECT_EQ(host.link()->solver, nullptr);
    EXPECT_TRUE(host.logHas("*** CAPABILITY ERROR: QUORM not supported with VORANO.")) << host.dump();
    // The banner comes with the making of an instance, so its absence shows that the refusal came
    // earlier, not that an instance was made and released.
    EXPECT_FALSE(host.logHas("--- Pelmora Vorano Optimizer 14.1.0"));
    // A capability error is raised on the model and leaves these two statuses, in contrast to the
    // unreadable definition file further down, which leaves the model status at 0.
    EXPECT_EQ(standinModelStat(host.model), 14);
    EXPECT_EQ(standinModelSolveStat(host.model), 6);
    host.option("Integer1", "0");
    EXPECT_EQ(host.ready(), 0) << "the same handle takes the model once the option is off";
}

TEST_F(Exports, NamesWithoutDictionaryPassNoDictionary)
{
    const std::string dir = standin_test::scratchDir("names");
    const std::string opt = standin_test::writeFile(dir + "names.opt", "names 1\n");
    // The option file asks for names but the model has no dictionary: the request is dropped
    // quietly and ready still succeeds.
    Host host(linearModel(1, "\"dictionary\": false, \"optfile\": \"" + opt + "\""));
    EXPECT_EQ(host.ready(), 0) << host.dump();
    EXPECT_EQ(host.link()->dictionary, nullptr);

    // The same option file with a model that has its dictionary shows that the null above came
    // from the model and not from the option.
    Host named(linearModel(1, "\"optfile\": \"" + opt + "\""));
    EXPECT_EQ(named.ready(), 0) << named.dump();
    EXPECT_NE(named.link()->dictionary, nullptr);

    Host unnamed;
    EXPECT_EQ(unnamed.ready(), 0);
    EXPECT_EQ(unnamed.link()->dictionary, nullptr) << "names are off by default";
}

TEST_F(Exports, FailedReadyAfterTheInstanceFreesIt)
{
    const std::string dir = standin_test::scratchDir("hessopt");
    // The highest hessopt value accepted is 7, so 8 is the first one above the range. It is found
    // after the instance has been made, which puts the release on the error path under test.
    const std::string opt = standin_test::writeFile(dir + "bad.opt", "hessopt 8\n");
    Host host(linearModel(1, "\"optfile\": \"" + opt + "\""));
    EXPECT_EQ(host.ready(), 1);
    EXPECT_EQ(host.link()->solver, nullptr);
    EXPECT_TRUE(host.logHas("*** CAPABILITY ERROR: Unsupported hessopt value (8)")) << host.dump();
    EXPECT_TRUE(host.logHas("--- Pelmora Vorano Optimizer 14.1.0")) << "the instance had been made";
}

TEST_F(Exports, UnreadableDefinitionFileFailsWithItsOwnLine)
{
    Host host;
    // The directory exists but holds no definition file, so reading the definitions is the step
    // that fails.
    host.option("NameSysDir", standin_test::scratchDir("emptysys"));
    EXPECT_EQ(host.ready(), 1);
    // The exact count also catches the same failure being reported a second time by a caller.
    EXPECT_EQ(host.countLines("*** TCF ERROR: Can't read 'tcfvorano.def'"), 1) << host.dump();
    EXPECT_EQ(host.link()->solver, nullptr);
    // Were the empty object kept, the second ready below would find it and could skip reading the
    // definitions.
    EXPECT_EQ(host.link()->options, nullptr) << "an option object without definitions is not kept";
    EXPECT_EQ(standinModelStat(host.model), 0) << "the line is printed, not raised";
    // The next ready step reads the definitions again.
    host.option("NameSysDir", standin_test::sysdir());
    EXPECT_EQ(host.ready(), 0) << host.dump();
}

TEST_F(Exports, OverlongSystemDirectoryIsRefusedNotOverrun)
{
    Host host;
    // Long enough that directory and file name exceed the 255 characters
    // of the path buffer, short enough for the environment's text.
    host.option("NameSysDir", std::string(250, 'd') + "/");
    EXPECT_EQ(host.ready(), 1);
    EXPECT_EQ(host.countLines("*** TCF ERROR: Can't read 'tcfvorano.def'"), 1) << host.dump();
    EXPECT_EQ(host.link()->solver, nullptr);
}

TEST_F(Exports, EmptyModelStillReachesTheSolveStep)
{
    // The model has a type and neither variables nor rows, so every count that the transfer works
    // with is zero.
    Host host("{\"type\": 1}");
    ASSERT_EQ(host.ready(), 0) << host.dump();
    // Nothing is handed to the solver; the model is reported solved.
    EXPECT_EQ(host.solve(), 0) << host.dump();
    EXPECT_EQ(standinModelStat(host.model), 1);
    EXPECT_EQ(standinModelSolveStat(host.model), 1);
    EXPECT_EQ(host.link()->scratchIndex, nullptr);
}

}  // namespace

namespace {

TEST_F(Exports, OutputCallbackJoinsPiecesIntoLines)
{
    Host host;
    ASSERT_EQ(host.ready(), 0) << host.dump();
    vrlLink *link = host.link();
    // The lines written by ready are removed, so the log sizes below count the callback's output
    // alone.
    standinEnvClearLog(host.env);
    EXPECT_EQ(vrlCallbackLog("abc", link), 0);
    EXPECT_TRUE(host.log().empty());
    // An empty piece must neither send the waiting "abc" nor drop it.
    EXPECT_EQ(vrlCallbackLog("", link), 0);
    EXPECT_EQ(vrlCallbackLog("def\n", link), 0);
    ASSERT_EQ(host.log().size(), 1u);
    EXPECT_EQ(host.log()[0], "abcdef");
    // The newline at the end of the piece sends the text and is cut off; the one inside stays in
    // the entry.
    EXPECT_EQ(vrlCallbackLog("x\ny\n", link), 0);
    ASSERT_EQ(host.log().size(), 2u);
    EXPECT_EQ(host.log()[1], "x\ny") << "an inner newline does not split the text";
    // The buffer holds 255 characters: when it is full it goes out as a
    // line and collecting goes on, so nothing overflows and nothing is lost.
    struct Case {
        // Each case sends two pieces, before and then text. For 200 and 100 characters the 300
        // collected go out as 255, and the newline sends the other 45.
        std::string before, text;
        std::vector<std::size_t> lengths;
    };
    const Case cases[] = {
        {"", std::string(255, 'q') + "\n", {255}},  // exactly full: one line, no empty one after it
        {"", std::string(600, 'q') + "\n", {255, 255, 90}},
        {std::string(200, 'p'), std::string(100, 'q') + "\n", {255, 45}},
        {std::string(255, 'p'), "q", {255}},  // the last piece waits for its newline
    };
    for (const Case &c : cases) {
        standinEnvClearLog(host.env);
        EXPECT_EQ(vrlCallbackLog(c.before.c_str(), link), 0);
        EXPECT_EQ(vrlCallbackLog(c.text.c_str(), link), 0);
        std::string joined;
        std::vector<std::size_t> lengths;
        for (const std::string &l : host.log()) {
            joined += l;
            lengths.push_back(l.size());
        }
        EXPECT_EQ(lengths, c.lengths) << c.before.size() << " + " << c.text.size();
        std::string sent = c.before + c.text;
        // The closing newline ends a line and is not part of it, so it is taken off before the
        // comparison.
        if (sent.back() == '\n') sent.pop_back();
        // Whatever has not gone out must still be in the link's buffer. In the last case 255
        // characters are logged and the single 'q' waits in logLine.
        EXPECT_EQ(joined + link->logLine, sent);
        // A waiting rest would otherwise be put in front of the next text sent through this link.
        link->logLine[0] = '\0';
    }
}

TEST_F(Exports, StopRequestEndsTheSolveAtTheNextPoint)
{
    Host host;
    ASSERT_EQ(host.ready(), 0);
    // The first three arguments are null, so both callbacks have to answer from the link alone,
    // through its environment's stop flag.
    EXPECT_EQ(vrlCallbackNewPoint(nullptr, nullptr, nullptr, host.link()), 0);
    EXPECT_EQ(vrlCallbackMipNode(nullptr, nullptr, nullptr, host.link()), 0);
    standinEnvSetTerminate(host.env, 1);
    EXPECT_EQ(vrlCallbackNewPoint(nullptr, nullptr, nullptr, host.link()), VR_RC_USER_TERMINATION);
    EXPECT_EQ(vrlCallbackMipNode(nullptr, nullptr, nullptr, host.link()), VR_RC_USER_TERMINATION);
}

TEST_F(Exports, TimingReportShares)
{
    Host host;
    ASSERT_EQ(host.ready(), 0);
    vrlLink *link = host.link();
    // The total is set-up plus solve, 1 + 3 = 4 seconds. The last share is what the four
    // evaluation times leave of the solve: 3 - (0.5 + 0.25 + 1 + 0.25) = 1.
    link->setupTime = 1.0;
    link->solveTime = 3.0;
    link->funcEvalTime = 0.5;
    link->gradEvalTime = 0.25;
    link->hessEvalTime = 1.0;
    link->hessVecTime = 0.25;
    standinEnvClearLog(host.env);
    vrlPrintTimes(link);
    // All times are exact binary fractions. A quarter second of four is exactly 6.25%, a tie that
    // goes to the even digit and prints as 6.2. The closing empty line is part of the report.
    const std::vector<std::string> expected = {
        "solver time total            4.000 seconds",
        "   input, setup              1.000 = 25.0%",
        "   function evaluations      0.500 = 12.5%",
        "   gradient evaluations      0.250 =  6.2%",
        "   Hessian evaluations       1.000 = 25.0%",
        "   Hessian-vector prods      0.250 =  6.2%",
        "   other VORANO library      1.000 = 25.0%",
        "",
    };
    EXPECT_EQ(host.log(), expected);
}

}  // namespace

// The interior-point debug files: a direct solve at debug 1 leaves the seven
// trace files in the working directory, with the profile's release line and
// the direct-step table; at debug 0 none is created.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "core/context.h"
#include "vorano.h"

namespace {

const char *const kFiles[] = {"vdbg_summIP.log",  "vdbg_stepIP.log",    "vdbg_barrierIP.log", "vdbg_normalIP.log",
                              "vdbg_tangIP.log",  "vdbg_profileIP.log", "vdbg_directIP.log"};

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

int openDescriptors()
{
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1) ++count;
    return count;
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the test body inside a fresh temporary directory.
class BarrierDebugFiles : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 1}, {"out_hints", 0}, {"algorithm", 1}};
    }
    void SetUp() override
    {
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        char tmpl[] = "/tmp/vdbg_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        vrtest::InstanceFixture::SetUp();
    }
    void TearDown() override
    {
        vrtest::InstanceFixture::TearDown();
        for (const char *f : kFiles) std::remove((dir + "/" + f).c_str());
        EXPECT_EQ(chdir(home), 0);
        rmdir(dir.c_str());
    }
    int solveHs071(int debug)
    {
        EXPECT_EQ(VR_set_int_param_by_name(vc, "debug", debug), 0);
        p = vrtest::hs071();
        b.p = &p;
        EXPECT_EQ(vrtest::loadNlp(vc, b), 0);
        return VR_solve(vc);
    }
    char home[PATH_MAX] = {0};
    std::string dir;
    vrtest::NlpProblem p;
    vrtest::NlpBinding b;
};

TEST_F(BarrierDebugFiles, DebugOneWritesTheSevenFilesAndClosesThemWithTheProfile)
{
    EXPECT_EQ(solveHs071(1), VR_RC_OPTIMAL);
    for (const char *f : kFiles) EXPECT_TRUE(exists(f)) << f;
    char release[128] = {0};
    VRN_get_release(static_cast<int>(sizeof release), release);
    const std::string profile = readAll("vdbg_profileIP.log");
    EXPECT_NE(profile.find(std::string(release) + " (Barrier Algorithm)\n\n"), std::string::npos) << profile;
    EXPECT_NE(profile.find("Timing information\n"), std::string::npos);
    EXPECT_NE(profile.find("# Major Iterations (barrier) .........."), std::string::npos);
    // The report is written once, when the run ends.
    EXPECT_EQ(profile.find("Timing information"), profile.rfind("Timing information"));
    const std::string direct = readAll("vdbg_directIP.log");
    EXPECT_NE(direct.find("Direct Step information"), std::string::npos) << direct;
    EXPECT_GT(direct.size(), 400u);
}

// A restart ends the first run and the driver frees its work: the files go
// on across it, so the direct-step table keeps the heading the first run
// wrote and the profile report is written once, at the end of the solve.
TEST_F(BarrierDebugFiles, ARestartAppendsToTheFilesOfTheFirstRun)
{
    ASSERT_EQ(VR_set_int_param_by_name(vc, "restarts", 1), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "restarts_maxit", 3), 0);
    EXPECT_EQ(solveHs071(1), VR_RC_OPTIMAL);
    ASSERT_EQ(vc->num_restarts, 1);
    const std::string direct = readAll("vdbg_directIP.log");
    const size_t head = direct.find("Direct Step information");
    EXPECT_NE(head, std::string::npos) << direct;
    EXPECT_EQ(head, direct.rfind("Direct Step information"));
    const std::string profile = readAll("vdbg_profileIP.log");
    EXPECT_EQ(profile.find("Built "), profile.rfind("Built ")) << profile;
    EXPECT_NE(profile.find("Timing information"), std::string::npos) << profile;
    EXPECT_EQ(profile.find("Timing information"), profile.rfind("Timing information")) << profile;
}

// The restart line is a problem-level trace: printed at debug 1 with
// outlev above 1, and only then.
TEST_F(BarrierDebugFiles, TheRestartLineNeedsDebugOneAndOutlevAboveOne)
{
    struct Case {
        int outlev, debug;
        bool printed;
    };
    const Case cases[] = {{2, 1, true}, {1, 1, false}, {2, 0, false}};
    for (const Case &c : cases) {
        VR_free(&vc);
        vc = make(&out);
        for (const auto &[name, value] : optionOverrides()) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", c.outlev), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "restarts", 2), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "restarts_maxit", 2), 0);
        EXPECT_EQ(solveHs071(c.debug), VR_RC_OPTIMAL);
        EXPECT_EQ(vc->num_restarts, 2);
        const std::string text = take();
        const bool first = text.find("Performing restart 1 of 2...\n") != std::string::npos;
        const bool second = text.find("Performing restart 2 of 2...\n") != std::string::npos;
        EXPECT_EQ(first, c.printed) << c.outlev << " " << c.debug << "\n" << text;
        EXPECT_EQ(second, c.printed) << c.outlev << " " << c.debug;
    }
}

// A far infeasible start on a non-convex model (HS006, 100 times its usual
// start) switches into restoration and back: the summary file records the
// switches (both written to the summary file) and the profile's counters
// hold the restoration iterations; the solve ends at the published
// optimum 0.
TEST_F(BarrierDebugFiles, RestorationIterationsAreCountedInTheSummaryFile)
{
    ASSERT_EQ(VR_set_int_param_by_name(vc, "bar_switchrule", VR_BAR_SWITCHRULE_AGGRESSIVE), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "debug", 1), 0);
    p = vrtest::hs006();
    for (double &x : p.x0) x *= 100.0;
    b.p = &p;
    ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
    EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << take();
    double obj = 1.0;
    VR_get_obj_value(vc, &obj);
    EXPECT_LE(std::fabs(obj - p.fStar), 1e-6);
    EXPECT_GE(vc->s.switch_count_c, 1);
    const std::string summary = readAll("vdbg_summIP.log");
    const size_t in = summary.find("*** Switching to feasibility restoration (phase 1)");
    const size_t back = summary.find("*** Leaving feasibility restoration");
    ASSERT_NE(in, std::string::npos) << summary;
    ASSERT_NE(back, std::string::npos) << summary;
    EXPECT_LT(in, back);
    const std::string text = readAll("vdbg_profileIP.log");
    const std::string label = "# Restoration Iterations (barrier) ....";
    const size_t at = text.find(label);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_GT(std::atoi(text.c_str() + at + label.size()), 0) << text.substr(at, 120);
}

// A user stop asked for at the second new point.
int stopAtSecond(VR_context *, const double *, const double *, void *user)
{
    int *calls = static_cast<int *>(user);
    return ++*calls >= 2 ? VR_RC_USER_TERMINATION : 0;
}

// A limit or a user stop reached in the iteration where a restart falls due
// stands: the restart would withdraw it and run past it.
TEST_F(BarrierDebugFiles, ALimitSurvivesADueRestart)
{
    struct Case {
        const char *label;
        const char *option;
        int value;
        int feasibleCode, infeasibleCode;
    };
    const Case cases[] = {
        {"iteration limit", "maxit", 2, VR_RC_ITER_LIMIT_FEAS, VR_RC_ITER_LIMIT_INFEAS},
        {"evaluation limit", "maxfevals", 3, VR_RC_FEVAL_LIMIT_FEAS, VR_RC_FEVAL_LIMIT_INFEAS},
        {"user stop", nullptr, 0, VR_RC_USER_TERMINATION, VR_RC_USER_TERMINATION},
    };
    for (const Case &c : cases) {
        VR_free(&vc);
        vc = make(&out);
        for (const auto &[name, value] : optionOverrides()) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "restarts", 3), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "restarts_maxit", 2), 0);
        int calls = 0;
        if (c.option != nullptr)
            ASSERT_EQ(VR_set_int_param_by_name(vc, c.option, c.value), 0);
        else
            ASSERT_EQ(VR_set_newpt_callback(vc, stopAtSecond, &calls), 0);
        const int rc = solveHs071(0);
        EXPECT_TRUE(rc == c.feasibleCode || rc == c.infeasibleCode) << c.label << " " << rc << "\n" << take();
        EXPECT_EQ(vc->num_restarts, 0) << c.label;
        int iters = 0;
        VR_get_number_iters(vc, &iters);
        EXPECT_LE(iters, 2) << c.label;
    }
}

TEST_F(BarrierDebugFiles, DebugZeroCreatesNoFile)
{
    EXPECT_EQ(solveHs071(0), VR_RC_OPTIMAL);
    for (const char *f : kFiles) EXPECT_FALSE(exists(f)) << f;
}

}  // namespace

// A file that cannot be created (a directory stands in its place) ends the
// set-up with the open-file code; the files opened before it are closed
// when the instance is freed.
TEST_F(BarrierDebugFiles, AFileThatCannotBeOpenedFailsTheSolve)
{
    ASSERT_EQ(mkdir("vdbg_barrierIP.log", 0700), 0);
    const int fdsBefore = openDescriptors();
    EXPECT_EQ(solveHs071(1), VR_RC_OPEN_FILE_ERR);
    EXPECT_TRUE(exists("vdbg_summIP.log"));
    EXPECT_FALSE(exists("vdbg_tangIP.log"));
    VR_free(&vc);
    EXPECT_EQ(openDescriptors(), fdsBefore);
    rmdir("vdbg_barrierIP.log");
}

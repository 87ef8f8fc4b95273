// The interior-point debug files: a direct solve at debug 1 leaves the seven
// trace files in the working directory, with the profile's release line and
// the direct-step table; at debug 0 none is created.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "common/temp_dir.h"
#include "core/context.h"
#include "interior/barrier_debug_tables.h"
#include "interior/dense_oracle.h"
#include "mumps_seq/mumps_sym.h"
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
    // A new instance with the fixture's options in place of the current one.
    void renew()
    {
        VR_free(&vc);
        vc = make(&out);
        for (const auto &[name, value] : optionOverrides()) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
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
    // Both lines name the measure as the final report does.
    EXPECT_NE(summary.find(", feasibility error = ", in), std::string::npos) << summary;
    EXPECT_NE(summary.find(", feasibility error = ", back), std::string::npos) << summary;
    EXPECT_EQ(summary.find("feas_error"), std::string::npos) << summary;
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

// Only problem debugging (debug 1) with some output writes the files.
TEST_F(BarrierDebugFiles, NoFileWithoutProblemDebuggingOrOutput)
{
    struct Case {
        int debug, outlev;
    };
    for (const Case &c : {Case{0, 1}, Case{2, 1}, Case{1, 0}}) {
        renew();
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", c.outlev), 0);
        EXPECT_EQ(solveHs071(c.debug), VR_RC_OPTIMAL);
        for (const char *f : kFiles) EXPECT_FALSE(exists(f)) << f << " debug " << c.debug << " outlev " << c.outlev;
    }
}

// An outside back end that runs out of memory in the first factorisation
// of a solve (planted in the MUMPS layer under the stand-ins) leaves the
// line of its status in the summary file before the solve ends.
TEST_F(BarrierDebugFiles, AnOutsideBackEndsFailedFactorisationHasItsLine)
{
    struct Case {
        int linsolver;
        const char *line;
    };
    const Case cases[] = {
        {VR_LINSOLVER_MKLPARDISO, "Error detected during PARDISO factorization: -2\n"},
        {VR_LINSOLVER_MA97, "Failure during factor with info.flag = -16\n"},
        {VR_LINSOLVER_MA86, "Failure during factor with info.flag = -1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.linsolver);
        renew();
        ASSERT_EQ(VR_set_int_param_by_name(vc, "linsolver", c.linsolver), 0);
        mumpsSymInjectFault(2, kMumpsNoMemory);
        EXPECT_EQ(solveHs071(1), VR_RC_OUT_OF_MEMORY);
        mumpsSymInjectFault(0, 0);
        const std::string summ = readAll("vdbg_summIP.log");
        EXPECT_NE(summ.find(c.line), std::string::npos) << summ;
    }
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

namespace {

// The debug files present in dir.
std::set<std::string> debugFilesIn(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            if (std::string(e->d_name).rfind("vdbg_", 0) == 0) names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// What a table file holds: its iteration rows (an iteration number or ten
// blanks, then the result), the numbers of the accepted ones, the column
// headers (one dashed line each) and the iteration-0 row of the head.
struct Table {
    int rows = 0, accepted = 0, rejected = 0, failed = 0, headers = 0;
    bool head = false, rejectedBlank = true;
    std::vector<int> iters;
};

Table tableOf(const std::string &text)
{
    Table t;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("--------  ---", 0) == 0) ++t.headers;
        if (line.rfind("       0  ---", 0) == 0) t.head = true;
        if (line.size() < 13 || line.compare(8, 2, "  ") != 0) continue;
        const std::string res = line.substr(10, 3);
        if (res != "Acc" && res != "Rej" && res != "Err") continue;
        ++t.rows;
        if (res == "Acc") {
            ++t.accepted;
            t.iters.push_back(std::atoi(line.substr(0, 8).c_str()));
        } else {
            res == "Rej" ? ++t.rejected : ++t.failed;
            if (line.compare(0, 10, std::string(10, ' ')) != 0) t.rejectedBlank = false;
        }
    }
    return t;
}

struct TableFile {
    const char *name, *title, *firstHeader;
};
const TableFile kTables[] = {
    {"vdbg_summIP.log", "Summary information", "  Iter    Res    Objective   PrimFeas  DualFeas    Comp     minComp"},
    {"vdbg_stepIP.log", "Step information", "  Iter    Res    Objective   PrimFeas  DualFeas    Comp      Delta"},
    {"vdbg_barrierIP.log", "Barrier subproblem information", "                 Barrier      Barrier   Barrier"},
    {"vdbg_normalIP.log", "Normal subproblem information", "  Iter    Res    ||v||    ||vC||    ||vI||    ||vN||"},
    {"vdbg_tangIP.log", "Tangential subproblem information", "                 Barrier      Barrier\n  Iter"},
};

std::string releaseText()
{
    char release[128] = {0};
    VRN_get_release(14, release);
    return release;
}

// Every table holds one row per minor iteration, the accepted ones numbered
// 1, 2, ... in order; at outlev above 1 the head (title, header, iteration-0
// row) comes first. Nothing reaches the process's standard output (the
// instance's messages go to its output routine).
void checkTables(const std::string &dir, VR_context *vc, bool head, const std::string &what)
{
    for (const TableFile &tf : kTables) {
        const std::string text = readAll(dir + "/" + tf.name);
        const Table t = tableOf(text);
        const std::string title = releaseText() + " (Barrier Algorithm)\n" + tf.title + "\n\n";
        EXPECT_EQ(text.rfind(title, 0) == 0, head) << what << " " << tf.name << "\n" << text.substr(0, 300);
        EXPECT_EQ(text.find(tf.firstHeader) != std::string::npos, head) << what << " " << tf.name;
        EXPECT_EQ(t.head, head) << what << " " << tf.name;
        EXPECT_EQ(t.rows, vc->num_bar_iters) << what << " " << tf.name << "\n" << text;
        EXPECT_EQ(t.accepted, vc->num_iters) << what << " " << tf.name;
        for (size_t k = 0; k < t.iters.size(); ++k) EXPECT_EQ(t.iters[k], static_cast<int>(k) + 1) << tf.name;
        EXPECT_TRUE(t.rejectedBlank) << what << " " << tf.name;
        // The header is repeated before the rows of every twentieth minor
        // iteration from outlev 3 on.
        const int repeats = vc->opt.outlev > 2 ? vc->num_bar_iters / 20 : 0;
        EXPECT_EQ(t.headers, (head ? 1 : 0) + repeats) << what << " " << tf.name;
    }
}

}  // namespace

// HS071 under both interior-point algorithms: exactly the debug files of the
// algorithm (the direct-step table only under the direct one), each table
// with its head and one row per iteration.
TEST_F(BarrierDebugFiles, BothAlgorithmsWriteTheirFilesWithHeadsAndRows)
{
    for (int alg : {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG}) {
        for (const char *f : kFiles) std::remove(f);
        renew();
        ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", alg), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 2), 0);
        testing::internal::CaptureStdout();
        const int rc = solveHs071(1);
        const std::string screen = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, VR_RC_OPTIMAL) << take();
        EXPECT_EQ(screen, "");
        std::set<std::string> expected(std::begin(kFiles), std::end(kFiles));
        if (alg != VR_ALG_BAR_DIRECT) expected.erase("vdbg_directIP.log");
        EXPECT_EQ(debugFilesIn(dir), expected) << alg;
        checkTables(dir, vc, true, "algorithm " + std::to_string(alg));
    }
}

// Every problem of the classic set (bounds, inequalities, equalities, and
// Rosenbrock without any row, slack or multiplier) gets its tables under
// both algorithms.
TEST_F(BarrierDebugFiles, EveryClassicProblemWritesItsTables)
{
    for (const vrtest::NlpProblem &q : vrtest::classicSet()) {
        for (int alg : {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG}) {
            for (const char *f : kFiles) std::remove(f);
            renew();
            ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", alg), 0);
            ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 2), 0);
            ASSERT_EQ(VR_set_int_param_by_name(vc, "debug", 1), 0);
            p = q;
            b.p = &p;
            ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
            EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << q.name << " " << alg << "\n" << take();
            take();
            checkTables(dir, vc, true, q.name + ", algorithm " + std::to_string(alg));
        }
    }
}

// At outlev 1 the tables get their rows but no head; from outlev 3 the
// headers repeat every twentieth minor iteration. HS007 from its usual start
// runs long enough and has rejected steps, whose rows carry no iteration
// number; its inertia corrections are counted as Hessian perturbations.
TEST_F(BarrierDebugFiles, RowsWithoutHeadAtOutlevOneAndRepeatedHeadersAtThree)
{
    int rejected = 0;
    for (int outlev : {1, 3}) {
        for (const char *f : kFiles) std::remove(f);
        renew();
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", outlev), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "debug", 1), 0);
        p = vrtest::hs007();
        b.p = &p;
        ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
        EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << take();
        take();
        double obj = 0.0;
        VR_get_obj_value(vc, &obj);
        EXPECT_NEAR(obj, p.fStar, 1e-6);
        if (outlev == 3) {
            EXPECT_GE(vc->num_bar_iters, 20);
        }
        checkTables(dir, vc, outlev > 1, "outlev " + std::to_string(outlev));
        rejected += tableOf(readAll("vdbg_stepIP.log")).rejected;
        // Every Hessian shift the inertia correction tried is an attempt
        // after the first in the summary file's trace.
        std::istringstream summary(readAll("vdbg_summIP.log"));
        int shifts = 0;
        for (std::string line; std::getline(summary, line);)
            if (line.rfind("*** KKT inertia: attempt ", 0) == 0 && std::atoi(line.c_str() + 25) > 0) ++shifts;
        const std::string profile = readAll("vdbg_profileIP.log");
        const std::string label = "# Hessian Perturbations (barrier) .....";
        ASSERT_NE(profile.find(label), std::string::npos) << profile;
        EXPECT_EQ(std::atoi(profile.c_str() + profile.find(label) + label.size()), shifts) << profile;
        EXPECT_GT(shifts, 0);
    }
    EXPECT_GT(rejected, 0);
}

namespace {

struct TwoSystems {
    augtest::Oracle sys[2];
    static int call(VR_context *vc, const LinsysRequest *rq, LinsysResult *res, void *user)
    {
        auto *t = static_cast<TwoSystems *>(user);
        return augtest::Oracle::call(vc, rq, res, &t->sys[rq->linsysID == 1 ? 1 : 0]);
    }
    int count(int id, int phase) const
    {
        const std::vector<int> &ph = sys[id].phases;
        return static_cast<int>(std::count(ph.begin(), ph.end(), phase));
    }
};

// The count of a "time/count" row of the profile.
int profileCount(const std::string &text, const std::string &label)
{
    const size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    const size_t slash = text.find(" / ", at);
    return std::atoi(text.c_str() + slash + 3);
}

// The first number after a row label of the profile.
double profileValue(const std::string &text, const std::string &label)
{
    const size_t at = text.find(label);
    if (at == std::string::npos) return -1.0;
    size_t k = at + label.size();
    while (k < text.size() && (text[k] == '.' || text[k] == ' ')) ++k;
    return std::atof(text.c_str() + k);
}

}  // namespace

// The linear-system rows of the profile count what the linear solver was
// asked: with a user routine (a dense LDL^T) registered, each system's
// analyses, factorisations and back-solves equal the calls the routine saw
// (the low-memory storage shows the routine one system, which holds either
// matrix in turn: there the two rows add up to its calls); every
// factorisation had its matrix formed first.
TEST_F(BarrierDebugFiles, ProfileCountersEqualTheCallsOfTheLinearSolver)
{
    struct Case {
        int alg, storage;
    };
    // The routines' records outlive the instances that call them (the last
    // call comes when an instance is released).
    std::deque<TwoSystems> oracles;
    for (const Case &c :
         {Case{VR_ALG_BAR_DIRECT, VR_BAR_LINSYS_STORAGE_NORMAL}, Case{VR_ALG_BAR_DIRECT, VR_BAR_LINSYS_STORAGE_LOWMEM},
          Case{VR_ALG_BAR_CG, VR_BAR_LINSYS_STORAGE_AUTO}}) {
        renew();
        ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", c.alg), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "bar_linsys_storage", c.storage), 0);
        TwoSystems &oracle = oracles.emplace_back();
        ASSERT_EQ(VR_set_linsolver_callback(vc, TwoSystems::call, &oracle), 0);
        EXPECT_EQ(solveHs071(1), VR_RC_OPTIMAL) << take();
        const std::string text = readAll("vdbg_profileIP.log");
        const std::string what =
            "algorithm " + std::to_string(c.alg) + " storage " + std::to_string(c.storage) + "\n" + text;
        const bool oneSystem = c.storage == VR_BAR_LINSYS_STORAGE_LOWMEM;
        const std::pair<const char *, int> phases[] = {
            {"Analyze", VR_LINSYS_PHASE_ANALYZE},
            {"Factorization", VR_LINSYS_PHASE_FACTOR},
            {"Backsolve", VR_LINSYS_PHASE_SOLVE},
        };
        for (const auto &[label, phase] : phases) {
            const int aug = profileCount(text, std::string("AUG ") + label + " time/count");
            const int kkt = profileCount(text, std::string("KKT ") + label + " time/count");
            if (oneSystem) {
                EXPECT_EQ(aug + kkt, oracle.count(0, phase)) << label << " " << what;
                EXPECT_EQ(oracle.count(1, phase), 0) << label << " " << what;
            } else {
                EXPECT_EQ(aug, oracle.count(0, phase)) << label << " " << what;
                EXPECT_EQ(kkt, oracle.count(1, phase)) << label << " " << what;
            }
        }
        const int augFactors = profileCount(text, "AUG Factorization time/count");
        const int kktFactors = profileCount(text, "KKT Factorization time/count");
        EXPECT_GT(augFactors, 0) << what;
        EXPECT_EQ(kktFactors > 0, c.alg == VR_ALG_BAR_DIRECT) << what;
        EXPECT_GE(profileCount(text, "AUG Form time/count"), augFactors) << what;
        EXPECT_GE(profileCount(text, "KKT Form time/count"), kktFactors) << what;
        // The set-up is a part of the solve, whose time so far the report shows.
        const double total = profileValue(text, "Total solution time (real) ....");
        EXPECT_GT(total, 0.0) << what;
        EXPECT_LE(profileValue(text, "Setup time ...................."), total) << what;
    }
    VR_free(&vc);
}

// An output directory where nothing can be created: the solve ends with
// the open-file code, names the path on the standard error stream, creates
// nothing there and leaves no descriptor open.
TEST_F(BarrierDebugFiles, AnUnwritableDirectoryFailsWithoutLeavingADescriptor)
{
    const std::string locked = vrtest::unwritableDirectory(dir);
    ASSERT_FALSE(locked.empty());
    ASSERT_EQ(VR_set_char_param_by_name(vc, "outdir", locked.c_str()), 0);
    const int fdsBefore = openDescriptors();
    testing::internal::CaptureStderr();
    EXPECT_EQ(solveHs071(1), VR_RC_OPEN_FILE_ERR);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(openDescriptors(), fdsBefore);
    EXPECT_NE(err.find("Error opening " + locked + "/vdbg_summIP.log.\n"), std::string::npos) << err;
    EXPECT_TRUE(debugFilesIn(locked).empty());
    rmdir((dir + "/locked").c_str());
}

namespace {

// The fields of the first accepted row of a table.
size_t firstRowFields(const std::string &text)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 13 || line.compare(10, 3, "Acc") != 0) continue;
        std::istringstream row(line);
        size_t n = 0;
        for (std::string field; row >> field;) ++n;
        return n;
    }
    return 0;
}

}  // namespace

// Under the limited-memory Hessian the summary table has the theta column
// in its header and rows; otherwise it has none.
TEST_F(BarrierDebugFiles, TheLimitedMemoryHessianAddsTheThetaColumn)
{
    size_t fields[2] = {0, 0};
    for (int lbfgs : {0, 1}) {
        for (const char *f : kFiles) std::remove(f);
        renew();
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 2), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "hessopt", lbfgs ? VR_HESSOPT_LBFGS : VR_HESSOPT_EXACT), 0);
        EXPECT_EQ(solveHs071(1), VR_RC_OPTIMAL) << take();
        const std::string text = readAll("vdbg_summIP.log");
        EXPECT_EQ(text.find("       mu    theta\n") != std::string::npos, lbfgs == 1) << text;
        EXPECT_EQ(text.find("  --------  --------  --------  --------\n") != std::string::npos, lbfgs == 1) << text;
        fields[lbfgs] = firstRowFields(text);
    }
    EXPECT_GT(fields[0], 0u);
    EXPECT_EQ(fields[1], fields[0] + 1);
}

// The objective column shows the objective as the user stated it: unscaled
// (by the last constraint scale factor, when scaling is on) and with the
// user's sign.
TEST(BarrierDebugObjective, UnscaledWithTheUsersSign)
{
    VR_context *vc = vrtest::newCapturedCoreInstance(nullptr);
    double factors[] = {2.0, 4.0};
    vc->pre_num_cons = 1;
    vc->con_scale_factors = factors;
    struct Case {
        int scale, goal;
        double shown;
    };
    for (const Case &c :
         {Case{1, VR_OBJGOAL_MAXIMIZE, -2.0}, Case{0, VR_OBJGOAL_MAXIMIZE, -8.0}, Case{1, VR_OBJGOAL_MINIMIZE, 2.0}}) {
        vc->opt.scale = c.scale;
        vc->obj_goal = c.goal;
        EXPECT_EQ(barrierDebugObjective(vc, 8.0), c.shown) << c.scale << " " << c.goal;
    }
    vc->con_scale_factors = nullptr;
    vc->pre_num_cons = 0;
    VRN_free(&vc);
}

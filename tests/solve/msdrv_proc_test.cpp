// The solve driver's multistart end to end on standard multimodal
// functions with known minima: it finds a global minimum, gives the same
// start points, solve numbers, rows and result on 1 and 4 threads when
// deterministic, stops by each ms_terminate rule with its message, by a user
// stop from the process callback and by its time limit. It runs its solves
// on OpenMP threads, so it has a program of its own (also under the thread
// sanitizer).
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "core/alloc.h"
#include "solve/msdrv_fixture.h"

namespace {

using vrtest::MsInstance;
using vrtest::NlpProblem;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The settings of most runs here: the table printed, a fixed number of
// solves on one thread (or `threads`), no early stop.
void plainRun(MsInstance &inst, int solves, int threads = 1)
{
    inst.setInt("outlev", 2);
    inst.setInt("ms_maxsolves", solves);
    inst.setInt("ms_numthreads", threads);
    inst.setInt("ms_terminate", VR_MSTERMINATE_MAXSOLVES);
}

// The rows of the table keyed by solve number: status, objective and the
// two errors as printed (thread number and time left out).
std::map<int, std::string> rowsBySolve(const std::string &text)
{
    std::map<int, std::string> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        unsigned solve = 0, thread = 0;
        int status = 0;
        std::string obj, feas, opt, time, extra;
        if (!(f >> solve >> thread >> status >> obj >> feas >> opt >> time) || (f >> extra)) continue;
        if (line.size() < 8 || line.find("e") == std::string::npos) continue;
        rows[static_cast<int>(solve)] = std::to_string(status) + " " + obj + " " + feas + " " + opt;
    }
    return rows;
}

// The points the driver drew, in the order drawn (the initial-point
// routine sees each drawn point and leaves it as it is).
struct DrawLog {
    std::mutex lock;
    std::vector<std::vector<double>> points;
    static int record(VR_context *vc, int, double *x, double *, void *user)
    {
        auto *log = static_cast<DrawLog *>(user);
        std::lock_guard<std::mutex> g(log->lock);
        log->points.emplace_back(x, x + vc->num_vars);
        return 0;
    }
};

struct RunOutcome {
    int rc = 0;
    double obj = 0.0;
    std::vector<double> x;
    std::vector<std::vector<double>> draws;
    std::map<int, std::string> rows;
    std::string text;
    int maxsolves = 0;
};

RunOutcome deterministicRun(const NlpProblem &p, int threads, int solves)
{
    MsInstance inst(p);
    plainRun(inst, solves, threads);
    inst.setInt("ms_deterministic", VR_MSDETERMINISTIC_YES);
    DrawLog draws;
    EXPECT_EQ(VR_set_ms_initpt_callback(inst.vc(), DrawLog::record, &draws), 0);
    inst.prepare();
    RunOutcome o;
    o.rc = inst.run();
    o.obj = inst.vc()->obj_value;
    o.x.assign(inst.vc()->app_x, inst.vc()->app_x + p.n);
    o.draws = draws.points;
    o.rows = rowsBySolve(inst.out().text);
    o.text = inst.out().text;
    o.maxsolves = inst.vc()->opt.ms_maxsolves;
    return o;
}

// Every global minimiser of the function, to tell which one was found.
double distanceToNearest(const std::vector<double> &x, const std::vector<std::vector<double>> &minima)
{
    double best = DBL_MAX;
    for (const auto &m : minima) {
        double s = 0.0;
        for (size_t j = 0; j < x.size(); ++j) s += (x[j] - m[j]) * (x[j] - m[j]);
        best = std::min(best, std::sqrt(s));
    }
    return best;
}

struct MultimodalCase {
    NlpProblem problem;
    std::vector<std::vector<double>> minimisers;
    int solves;
};

std::vector<MultimodalCase> multimodalCases()
{
    return {
        {vrtest::branin(), {{-M_PI, 12.275}, {M_PI, 2.275}, {9.42478, 2.475}}, 30},
        {vrtest::himmelblau(), {{3.0, 2.0}, {-2.805118, 3.131312}, {-3.779310, -3.283186}, {3.584428, -1.848126}}, 30},
        // Some hundred local minima: the global basin is about 1 % of the box.
        {vrtest::rastrigin(2), {{0.0, 0.0}}, 300},
    };
}

TEST(MsDriverMultimodal, DeterministicRunFindsAGlobalMinimumAndRepeatsOnFourThreads)
{
    for (const MultimodalCase &c : multimodalCases()) {
        SCOPED_TRACE(c.problem.name);
        const int solves = c.solves;
        const RunOutcome one = deterministicRun(c.problem, 1, solves);
        const RunOutcome four = deterministicRun(c.problem, 4, solves);
        EXPECT_EQ(one.rc, 0);
        EXPECT_NEAR(one.obj, c.problem.fStar, 1e-6);
        EXPECT_LT(distanceToNearest(one.x, c.minimisers), 1e-3);
        // The routine sees the instance's point once, then every drawn point
        // (pass 0 solves from the instance's point).
        EXPECT_EQ(one.draws.size(), static_cast<size_t>(solves));
        EXPECT_EQ(one.rows.size(), static_cast<size_t>(solves));
        EXPECT_TRUE(has(four.text, "Vorano parallel multistart will run with 4 threads."));
        EXPECT_TRUE(has(one.text, "Vorano multistart will run with 1 thread."));
        EXPECT_EQ(one.draws, four.draws);
        EXPECT_EQ(one.rows, four.rows);
        EXPECT_EQ(one.rc, four.rc);
        EXPECT_EQ(one.obj, four.obj);
        EXPECT_EQ(one.x, four.x);
    }
}

// Free-running threads (each its own random sequence, rejected candidates
// redrawn) with each clustering test, the learning models refitted as the
// start points accumulate: the run still ends at a global minimum.
TEST(MsDriverMultimodal, NonDeterministicRunsWithClusteringFindAGlobalMinimum)
{
    for (int mode : {VR_MS_INITPT_CLUSTER_SL, VR_MS_INITPT_CLUSTER_ML, VR_MS_INITPT_CLUSTER_ALL}) {
        SCOPED_TRACE(mode);
        vrtest::TempDir dir;  // for the repository's file
        MsInstance inst(vrtest::himmelblau());
        inst.setText("outdir", dir.path().c_str());
        plainRun(inst, 60, 4);
        inst.setInt("ms_deterministic", VR_MSDETERMINISTIC_NO);
        inst.setInt("ms_initpt_cluster", mode);
        inst.prepare();
        EXPECT_EQ(inst.run(), 0);
        EXPECT_NEAR(inst.vc()->obj_value, 0.0, 1e-6);
        // Clustering needs a repository: it is sized by the solves.
        EXPECT_EQ(inst.vc()->opt.ms_num_to_save, 60);
        const auto rows = rowsBySolve(inst.out().text);
        EXPECT_GE(rows.size(), 1u);
        EXPECT_LE(rows.size(), 60u);
    }
}

// Counts the handled solves; answers `answer` at call number `at`.
struct ProcessHook {
    int calls = 0;
    int at = 3;
    int answer = VR_RC_USER_TERMINATION;
    static int call(VR_context *, const double *, const double *, void *user)
    {
        auto *h = static_cast<ProcessHook *>(user);
        return ++h->calls == h->at ? h->answer : 0;
    }
};

TEST(MsDriverStops, EachTerminateRuleEndsWithItsMessage)
{
    struct Case {
        int rule;
        const char *message;
        int maxSolvesAtMost;  // solves handled at most
    };
    const Case cases[] = {
        {VR_MSTERMINATE_OPTIMAL, "Multistart stopping, found local optimal solution.\n", 1},
        {VR_MSTERMINATE_FEASIBLE, "Multistart stopping, found feasible solution estimate.\n", 1},
        {VR_MSTERMINATE_ANY, "Multistart stopping after first completed solve.\n", 1},
        {VR_MSTERMINATE_RULEBASED, "Multistart stopping, estimated low probability of finding unobserved solution.\n",
         99},
    };
    for (const Case &c : cases) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::to_string(c.rule) + " on " + std::to_string(threads) + " threads");
            MsInstance inst(vrtest::himmelblau());
            inst.setInt("outlev", 2);
            inst.setInt("ms_maxsolves", 100);
            inst.setInt("ms_numthreads", threads);
            inst.setInt("ms_terminate", c.rule);
            ProcessHook hook;
            hook.at = -1;
            ASSERT_EQ(VR_set_ms_process_callback(inst.vc(), ProcessHook::call, &hook), 0);
            inst.prepare();
            EXPECT_EQ(inst.run(), 0);
            EXPECT_TRUE(has(inst.out().text, c.message)) << inst.out().text;
            EXPECT_LE(hook.calls, c.maxSolvesAtMost);
            EXPECT_GE(hook.calls, 1);
            EXPECT_NEAR(inst.vc()->obj_value, 0.0, 1e-6);
        }
    }
}

TEST(MsDriverStops, ProcessCallbackUserStopAfterTheThirdSolve)
{
    MsInstance inst(vrtest::branin());
    plainRun(inst, 10);
    ProcessHook hook;
    ASSERT_EQ(VR_set_ms_process_callback(inst.vc(), ProcessHook::call, &hook), 0);
    inst.prepare();
    const int rc = inst.run();
    const std::string &t = inst.out().text;
    EXPECT_EQ(hook.calls, 3);
    EXPECT_TRUE(has(t, "\nEXIT: User routine for ms_process_callback returned -504.\n")) << t;
    EXPECT_TRUE(has(t, "Multistart stopping, user callback termination.\n")) << t;
    // The best of the three solves, with its own code.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(rowsBySolve(t).size(), 3u);
}

TEST(MsDriverStops, ProcessCallbackErrorEndsWithoutCopyBack)
{
    MsInstance inst(vrtest::branin());
    plainRun(inst, 10);
    ProcessHook hook;
    hook.at = 2;
    hook.answer = -7;
    ASSERT_EQ(VR_set_ms_process_callback(inst.vc(), ProcessHook::call, &hook), 0);
    inst.prepare();
    EXPECT_EQ(inst.run(), VR_RC_CALLBACK_ERR);
    EXPECT_TRUE(has(inst.out().text, "\nERROR: User routine for ms_process_callback returned -7.\n"));
    EXPECT_TRUE(has(inst.out().text, "       User's operation apparently failed.\n"));
}

// A time limit already reached before the first solve: no solve runs and
// the instance keeps its start point, multipliers and values with what was
// measured there; only the code says the limit was reached.
TEST(MsDriverStops, TimeLimitBeforeTheFirstSolveKeepsTheStartPoint)
{
    MsInstance inst(vrtest::hs071());
    inst.setInt("outlev", 2);
    inst.setInt("ms_maxsolves", 5);
    inst.setDouble("ms_maxtime_real", 0.0);
    inst.prepare();
    VR_context *vc = inst.vc();
    const NlpProblem &p = inst.problem();
    // The values the solve entry measured at the start point.
    p.c(vc->app_x, vc->con_values);
    for (int i = 0; i < p.m + p.n; ++i) vc->lambda[i] = 0.25 * (i + 1);
    vc->feas_error = 12.5;
    vc->opt_error = 3.5;
    const std::vector<double> lambda(vc->lambda, vc->lambda + p.m + p.n);
    const std::vector<double> cons(vc->con_values, vc->con_values + p.m);
    EXPECT_EQ(inst.run(), VR_RC_TIME_LIMIT_INFEAS);
    EXPECT_TRUE(has(inst.out().text, "Multistart stopping, reached time limit.\n"));
    EXPECT_EQ(std::vector<double>(vc->app_x, vc->app_x + p.n), p.x0);
    EXPECT_EQ(std::vector<double>(vc->lambda, vc->lambda + p.m + p.n), lambda);
    EXPECT_EQ(std::vector<double>(vc->con_values, vc->con_values + p.m), cons);
    EXPECT_EQ(vc->feas_error, 12.5);
    EXPECT_EQ(vc->opt_error, 3.5);
    EXPECT_TRUE(rowsBySolve(inst.out().text).empty());
}

TEST(MsDriverRun, ZeroMaxSolvesResolvesToTenPerVariableAndStays)
{
    // What each finished sub-solve reports, summed as the solves are
    // handed over.
    struct Sums {
        int iters = 0, fc = 0, ga = 0;
        static int call(VR_context *sub, const double *, const double *, void *user)
        {
            auto *s = static_cast<Sums *>(user);
            s->iters += VRN_get_number_iters(sub);
            s->fc += VRN_get_number_FC_evals(sub);
            s->ga += VRN_get_number_GA_evals(sub);
            return 0;
        }
    } sums;
    MsInstance inst(vrtest::bowl(7));
    plainRun(inst, 0, 4);
    ASSERT_EQ(VR_set_ms_process_callback(inst.vc(), Sums::call, &sums), 0);
    inst.prepare();
    EXPECT_EQ(inst.run(), 0);
    EXPECT_EQ(inst.vc()->opt.ms_maxsolves, 70);
    // The totals, the function evaluations with one start-point evaluation
    // per pass (the model has a callback record).
    EXPECT_EQ(inst.vc()->num_iters, sums.iters);
    EXPECT_EQ(inst.vc()->num_ga_evals, sums.ga);
    EXPECT_EQ(inst.vc()->num_fc_evals, sums.fc + 70);
    EXPECT_GT(sums.iters, 0);
    EXPECT_EQ(rowsBySolve(inst.out().text).size(), 70u);
    EXPECT_TRUE(has(inst.out().text, "\nMultistart will generate 70 start points as follows:\n"));
    EXPECT_TRUE(has(inst.out().text, "      7 variables will vary within their upper and lower bounds\n"));
    EXPECT_TRUE(has(inst.out().text, "Multistart stopping, reached ms_maxsolves limit.\n"));
    EXPECT_NEAR(inst.vc()->obj_value, 0.0, 1e-8);
}

// The initial-point routine refusing a point: the generated one is solved.
TEST(MsDriverRun, InitialPointRoutineRefusalKeepsTheGeneratedPoint)
{
    struct Refuse {
        int calls = 0;
        static int call(VR_context *, int, double *x, double *, void *user)
        {
            auto *r = static_cast<Refuse *>(user);
            // The first call is the instance's own start point.
            if (++r->calls == 1) return 0;
            x[0] = 1e6;  // would be far outside the bounds
            return -1;
        }
    } refuse;
    MsInstance inst(vrtest::branin());
    plainRun(inst, 3);
    ASSERT_EQ(VR_set_ms_initpt_callback(inst.vc(), Refuse::call, &refuse), 0);
    inst.prepare();
    EXPECT_EQ(inst.run(), 0);
    EXPECT_EQ(refuse.calls, 3);
    EXPECT_TRUE(has(inst.out().text, "ERROR: User routine for ms_initpt_callback returned -1.\n"));
    EXPECT_TRUE(has(inst.out().text, "       Using Vorano generated start point for this solve.\n"));
    EXPECT_EQ(rowsBySolve(inst.out().text).size(), 3u);
}

TEST(MsDriverRun, MaxSolvesResolution)
{
    struct Case {
        int n;
        int set;
        int subproblem;
        int resolved;
    };
    for (const Case c : {Case{7, 0, 0, 70}, Case{12, 0, 0, 100}, Case{7, 0, 1, 8}, Case{7, 5, 1, 5}}) {
        MsInstance inst(vrtest::bowl(c.n));
        inst.prepare();
        inst.vc()->opt.ms_maxsolves = c.set;
        inst.vc()->is_subproblem = c.subproblem;
        EXPECT_EQ(msResolvedMaxSolves(inst.vc()), c.resolved) << c.n << " " << c.subproblem;
    }
}

// Start-point evaluations that fail in the instance (the sub-solves
// evaluate fine): three in a row end the run with the best solve so far.
TEST(MsDriverStops, TooManyFailedStartPointEvaluations)
{
    struct Fail {
        static int fc(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
        {
            auto *b = static_cast<vrtest::NlpBinding *>(user);
            if (vc->subproblem_type == 0) return VR_RC_EVAL_ERR;
            return vrtest::nlpEvalFC(vc, cb, req, res, b);
        }
    };
    NlpProblem p = vrtest::himmelblau();
    vrtest::NlpBinding b;
    b.p = &p;
    VR_context *vc = nullptr;
    ASSERT_EQ(VR_new(&vc), 0);
    vrtest::Captured out;
    VR_set_puts_callback(vc, &vrtest::Captured::puts, &out);
    vrtest::NlpRoutines routines;
    routines.fc = Fail::fc;
    ASSERT_EQ(vrtest::loadNlp(vc, b, routines), 0);
    VR_set_int_param_by_name(vc, "outlev", 2);
    VR_set_int_param_by_name(vc, "ms_maxsolves", 10);
    VR_set_int_param_by_name(vc, "ms_numthreads", 1);
    VR_set_int_param_by_name(vc, "ms_deterministic", VR_MSDETERMINISTIC_NO);
    VR_set_int_param_by_name(vc, "ms_terminate", VR_MSTERMINATE_MAXSOLVES);
    ASSERT_EQ(VR_update(vc), 0);
    startTimer(vc->timers, VRN_WT_MULTISTART);
    startTimerCPU(vc->timers, 1);
    out.text.clear();
    const double x0Obj = p.f(vc->app_x);
    MultiStartData *slot = nullptr;
    EXPECT_EQ(parallelMultiStart(vc, &slot, vc->timers, vc, &x0Obj), 0);
    EXPECT_TRUE(has(out.text, "Multistart stopping, too many evaluation errors.\n")) << out.text;
    EXPECT_EQ(rowsBySolve(out.text).size(), 1u);
    EXPECT_NEAR(vc->obj_value, 0.0, 1e-6);
    VR_free(&vc);
}

// A non-convex quadratic problem with ncvx_qcqp_init auto: passes 1 to 4
// draw no point and solve with the strategies 1 to 4.
TEST(MsDriverRun, NonConvexQuadraticSpecialPasses)
{
    struct Strategies {
        std::vector<int> seen;
        static int call(VR_context *sub, const double *, const double *, void *user)
        {
            static_cast<Strategies *>(user)->seen.push_back(sub->opt.ncvx_qcqp_init);
            return 0;
        }
    } strategies;
    MsInstance inst(vrtest::bowl(2));
    plainRun(inst, 7);
    DrawLog draws;
    ASSERT_EQ(VR_set_ms_initpt_callback(inst.vc(), DrawLog::record, &draws), 0);
    ASSERT_EQ(VR_set_ms_process_callback(inst.vc(), Strategies::call, &strategies), 0);
    inst.prepare();
    inst.vc()->is_qp = 1;
    inst.vc()->convexity = 0;
    EXPECT_EQ(inst.run(), 0);
    EXPECT_EQ(strategies.seen, (std::vector<int>{-1, 1, 2, 3, 4, -1, -1}));
    // The entry's call, then passes 5 and 6 only.
    EXPECT_EQ(draws.points.size(), 3u);
}

TEST(MsDriverRun, PerSolveLogsAndReportsCarryTheSolveNumber)
{
    vrtest::TempDir dir;
    // The JSON reports are written in the working directory, the logs
    // under outdir.
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        MsInstance inst(vrtest::branin());
        inst.setText("outdir", dir.path().c_str());
        plainRun(inst, 3);
        inst.setInt("ms_outsub", VR_MS_OUTSUB_YES);
        inst.setInt("out_jsoninfo", 1);
        inst.prepare();
        EXPECT_EQ(inst.run(), 0);
    }
    std::filesystem::current_path(home);
    for (int k = 1; k <= 3; ++k) {
        const std::string log = dir.file("vorano_ms_" + std::to_string(k) + ".log");
        ASSERT_TRUE(std::filesystem::exists(log)) << log;
        EXPECT_TRUE(std::filesystem::exists(dir.file("vorano_ms_" + std::to_string(k) + ".json")));
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_TRUE(
            has(text.str(), "Solving from new start point (number " + std::to_string(k) + " of 3) <multistart>."))
            << text.str();
    }
    // Named from outname; and a log that cannot be opened turns them off.
    vrtest::TempDir other;
    {
        MsInstance inst(vrtest::branin());
        inst.setText("outdir", other.path().c_str());
        inst.setText("outname", "run.txt");
        plainRun(inst, 2);
        inst.setInt("ms_outsub", VR_MS_OUTSUB_YES);
        inst.prepare();
        EXPECT_EQ(inst.run(), 0);
        EXPECT_TRUE(std::filesystem::exists(other.file("run_2.txt")));
    }
    const std::string locked = vrtest::unwritableDirectory(other.path());
    if (!locked.empty()) {
        MsInstance inst(vrtest::branin());
        inst.setText("outdir", locked.c_str());
        plainRun(inst, 3);
        inst.setInt("ms_outsub", VR_MS_OUTSUB_YES);
        inst.prepare();
        EXPECT_EQ(inst.run(), 0);
        EXPECT_TRUE(has(inst.out().text, "*** Could not open 'vorano_ms.log' for output.\n"));
        EXPECT_EQ(inst.vc()->opt.ms_outsub, VR_MS_OUTSUB_NONE);
        EXPECT_EQ(rowsBySolve(inst.out().text).size(), 3u);
    }
}

// A mixed-integer problem under the mixed-integer SQP method: the table
// has no optimality error and the result is integral.
TEST(MsDriverRun, MixedIntegerPointsAndRows)
{
    NlpProblem p = vrtest::bowl(2);
    p.x0 = {0.0, 0.5};
    MsInstance inst(p);
    const int types[2] = {1, 0};
    ASSERT_EQ(VR_set_var_types_all(inst.vc(), types), 0);
    plainRun(inst, 6);
    inst.setInt("mip_method", VR_MIP_METHOD_MISQP);
    inst.prepare();
    ASSERT_EQ(inst.vc()->is_mip, 1);
    inst.run();
    const std::string &t = inst.out().text;
    EXPECT_TRUE(has(t, " Solve #  ThreadID  Status     Objective     FeasError   Real Time \n")) << t;
    EXPECT_TRUE(has(t, "--------  --------  ------  --------------  ----------  ----------\n"));
    int rows = 0;
    std::istringstream in(t);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        unsigned solve = 0, thread = 0;
        int status = 0;
        double obj = 0, feas = 0, time = 0;
        std::string extra;
        if ((f >> solve >> thread >> status >> obj >> feas >> time) && !(f >> extra)) ++rows;
    }
    EXPECT_EQ(rows, 6);
    EXPECT_EQ(inst.vc()->app_x[0], 0.0);
    EXPECT_NEAR(inst.vc()->obj_value, 0.0, 1e-6);  // at (0, 1)
}

// A thread whose sub-instance cannot be made ends the run with -600; the
// instance keeps its point and no solve is reported.
TEST(MsDriverStops, FailedThreadSetUpIsAnInternalError)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        MsInstance inst(vrtest::branin());
        plainRun(inst, 8, threads);
        inst.prepare();
        const std::vector<double> start(inst.vc()->app_x, inst.vc()->app_x + 2);
        // The first allocation of the run is a thread's sub-instance.
        vrnTestFailAllocAfter(1);
        const int rc = inst.run();
        vrnTestFailAllocAfter(0);
        EXPECT_EQ(rc, VR_RC_INTERNAL_ERROR);
        EXPECT_EQ(std::vector<double>(inst.vc()->app_x, inst.vc()->app_x + 2), start);
        EXPECT_FALSE(has(inst.out().text, "Multistart stopping"));
    }
}

}  // namespace

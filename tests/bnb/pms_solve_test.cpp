// The parallel multistart through VR_solve with ms_enable yes: the answer
// against a single solve and against Ipopt from the same start points, the
// table, repeatability, the stop rules and the user's callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../../bench/peer_ipopt.h"
#include "bnb/predicates.h"
#include "bnb/pms_fixture.h"
#include "bnb/bnb_solve.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/timers.h"

namespace {

using pmstest::has;
using pmstest::MultistartRun;

// Three variables, eight local minima: shifted Styblinski-Tang.
vrtest::NlpProblem multimodal() { return vrtest::shiftedStyblinskiTang(3, 7); }

TEST(Multistart, ReturnsTheBestLocalMinimumOfItsStartPointsWithTheMultistartLine)
{
    MultistartRun run(multimodal());
    run.recordStartPoints();
    run.set(VR_PARAM_MSMAXSOLVES, 30);
    run.set(VR_PARAM_MSTERMINATE, VR_MSTERMINATE_MAXSOLVES);
    run.set(VR_PARAM_MS_NUMTHREADS, 2);
    ASSERT_EQ(run.solve(), 0) << run.out.text;
    EXPECT_TRUE(has(run.out.text, "Vorano parallel multistart will run with 2 threads.\n")) << run.out.text;
    EXPECT_TRUE(has(run.out.text, "MULTISTART: Best locally optimal solution is returned.\n")) << run.out.text;
    // One row per planned solve, each solve once.
    const std::vector<pmstest::Row> rows = pmstest::byIndex(run.rows);
    ASSERT_EQ(rows.size(), 30u);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].solve, static_cast<long long>(i));
    ASSERT_EQ(run.starts.points.size(), 30u);

    // The answer is a local minimiser: the gradient vanishes there (the
    // bounds are not active at any minimum of this function).
    const std::vector<double> x = run.x();
    std::vector<double> g(3);
    run.p.grad(x.data(), g.data());
    for (double gj : g) EXPECT_NEAR(gj, 0.0, 1e-5);
    EXPECT_NEAR(run.objective(), run.p.f(x.data()), 1e-9);

    // No worse than one solve from the user's point.
    MultistartRun single(multimodal());
    single.set(VR_PARAM_MULTISTART, VR_MULTISTART_NO);
    ASSERT_EQ(single.solve(), 0);
    EXPECT_LE(run.objective(), single.objective() + 1e-9);

#if VORANO_PEER_IPOPT
    // The best that Ipopt reaches from the same start points.
    double best = std::numeric_limits<double>::infinity();
    for (auto &[number, start] : run.starts.points) {
        vrtest::NlpProblem p = multimodal();
        IpoptProblem ip = peer::create(p);
        ASSERT_NE(ip, nullptr);
        peer::Data data{&p, 0, 0};
        std::vector<double> xs = start;
        double f = 0.0;
        const int status = IpoptSolve(ip, xs.data(), nullptr, &f, nullptr, nullptr, nullptr, &data);
        FreeIpoptProblem(ip);
        if (status == 0 || status == 1) best = std::min(best, f);
    }
    EXPECT_NEAR(run.objective(), best, 1e-6 * std::max(1.0, std::fabs(best)));
#endif
}

TEST(Multistart, RandomStartPointsComeFromTheGeneratorSeededByTheStartPosition)
{
    // Solve i starts as the (i + 1)-th task; the first solve takes the
    // user's point, the others random points around it.
    MultistartRun run(multimodal());
    run.recordStartPoints();
    run.set(VR_PARAM_MSMAXSOLVES, 8);
    run.set(VR_PARAM_MSTERMINATE, VR_MSTERMINATE_MAXSOLVES);
    run.set(VR_PARAM_MS_INITPT_CLUSTER, VR_MS_INITPT_CLUSTER_NONE);
    ASSERT_EQ(run.solve(), 0) << run.out.text;
    ASSERT_EQ(run.starts.points.size(), 8u);
    EXPECT_EQ(run.starts.points[1], run.p.x0);
    for (int number = 2; number <= 8; ++number) {
        std::mt19937_64 engine(static_cast<std::mt19937_64::result_type>(number));
        const auto expected = vorano::generate_initial_point(run.vc, run.p.x0.data(), engine);
        for (int j = 0; j < run.p.n; ++j) EXPECT_EQ(run.starts.points[number][j], expected[j]) << number << " " << j;
    }
}

TEST(Multistart, WithOneSolveTheOnlyStartIsTheUsersPoint)
{
    MultistartRun run(multimodal());
    run.recordStartPoints();
    run.set(VR_PARAM_MSMAXSOLVES, 1);
    run.set(VR_PARAM_MS_NUMTHREADS, 1);
    ASSERT_EQ(run.solve(), 0) << run.out.text;
    EXPECT_TRUE(has(run.out.text, "Vorano multistart will run with 1 thread.\n")) << run.out.text;
    ASSERT_EQ(run.starts.points.size(), 1u);
    EXPECT_EQ(run.starts.points[1], run.p.x0);
    EXPECT_EQ(run.rows.size(), 1u);
}

// The masked rows and the answer of a run.
struct Outcome {
    std::string rows;  // in the order printed
    std::string rows_by_index;
    std::vector<double> x;
    double objective = 0.0;
    int rc = 0;
    std::vector<std::vector<double>> starts;
};

Outcome runOnce(int threads, int cluster)
{
    MultistartRun run(vrtest::shiftedStyblinskiTang(4, 3));
    run.recordStartPoints();
    run.set(VR_PARAM_MSMAXSOLVES, 40);
    run.set(VR_PARAM_MSTERMINATE, VR_MSTERMINATE_MAXSOLVES);
    run.set(VR_PARAM_MS_INITPT_CLUSTER, cluster);
    run.set(VR_PARAM_MS_NUMTHREADS, threads);
    Outcome o;
    o.rc = run.solve();
    o.rows = pmstest::maskedRows(run.rows);
    o.rows_by_index = pmstest::maskedRows(pmstest::byIndex(run.rows));
    o.x = run.x();
    o.objective = run.objective();
    for (auto &[number, point] : run.starts.points) o.starts.push_back(point);
    return o;
}

TEST(Multistart, WithoutClusteringRunsRepeatAtAnyThreadCount)
{
    // Every solve's start point depends on its index alone, so each row is
    // the same at every thread count; the order in which rows become
    // visible follows the batches of a thread count, and repeats at it.
    const Outcome one = runOnce(1, VR_MS_INITPT_CLUSTER_NONE);
    ASSERT_EQ(one.rc, 0);
    const Outcome two = runOnce(2, VR_MS_INITPT_CLUSTER_NONE);
    for (int repeat = 0; repeat < 20; ++repeat) {
        const Outcome again = runOnce(2, VR_MS_INITPT_CLUSTER_NONE);
        EXPECT_EQ(again.rows, two.rows) << repeat;
        EXPECT_EQ(again.x, two.x);
        EXPECT_EQ(again.objective, two.objective);
    }
    EXPECT_EQ(two.rows_by_index, one.rows_by_index);
    for (const int threads : {1, 8}) {
        const Outcome again = runOnce(threads, VR_MS_INITPT_CLUSTER_NONE);
        EXPECT_EQ(again.rows_by_index, one.rows_by_index) << threads;
        EXPECT_EQ(again.x, one.x) << threads;
        EXPECT_EQ(again.objective, one.objective) << threads;
        EXPECT_EQ(again.starts, one.starts) << threads;
    }
}

TEST(Multistart, WithClusteringRunsRepeatAtOneThreadCountRowForRow)
{
    // Eight threads publish many solves into one stamp, in any order; the
    // rows, the population and therefore the start points must not follow
    // that order.
    const Outcome first = runOnce(8, VR_MS_INITPT_CLUSTER_SL);
    ASSERT_EQ(first.rc, 0);
    for (int repeat = 0; repeat < 20; ++repeat) {
        const Outcome again = runOnce(8, VR_MS_INITPT_CLUSTER_SL);
        EXPECT_EQ(again.rows, first.rows) << repeat;
        EXPECT_EQ(again.starts, first.starts) << repeat;
        EXPECT_EQ(again.x, first.x) << repeat;
    }
}

// ms_terminate at one thread, where solve i is printed alone at the advance
// to stamp i + 3. With maxit 1 every solve ends at the iteration limit with
// a feasible point (the problem has bounds only): feasible, not optimal.
struct StopCase {
    int terminate;
    int maxit;  // 0: the default
    size_t rows;
};

const StopCase kStopCases[] = {
    {VR_MSTERMINATE_OPTIMAL, 0, 1}, {VR_MSTERMINATE_OPTIMAL, 1, 12},   {VR_MSTERMINATE_FEASIBLE, 1, 1},
    {VR_MSTERMINATE_ANY, 1, 1},     {VR_MSTERMINATE_MAXSOLVES, 1, 12}, {VR_MSTERMINATE_MAXSOLVES, 0, 12},
};

TEST(Multistart, TheTerminateRulesStopAtTheFirstQualifyingRow)
{
    for (const StopCase &c : kStopCases) {
        SCOPED_TRACE("ms_terminate " + std::to_string(c.terminate) + ", maxit " + std::to_string(c.maxit));
        MultistartRun run(multimodal());
        run.set(VR_PARAM_MSMAXSOLVES, 12);
        run.set(VR_PARAM_MS_NUMTHREADS, 1);
        run.set(VR_PARAM_MSTERMINATE, c.terminate);
        if (c.maxit > 0) run.set(VR_PARAM_MAXIT, c.maxit);
        EXPECT_EQ(run.solve(), 0) << run.out.text;
        EXPECT_EQ(run.rows.size(), c.rows) << run.out.text;
        for (const pmstest::Row &r : run.rows)
            EXPECT_EQ(r.status, std::to_string(c.maxit > 0 ? VR_RC_ITER_LIMIT_FEAS : VR_RC_OPTIMAL));
        EXPECT_EQ(run.vc->ms_stopped_early, 0);
    }
}

TEST(Multistart, TheRuleBasedStopEndsOnceTheMinimumWasSeenOftenEnough)
{
    // A bowl of 3 variables has one minimum: every random solve gets label
    // 0, so the missing mass is 0 and the expected unseen size 1/k for k
    // random solves; the tolerance for n = 3 is 0.2, met at k = 5. At one
    // thread solve i is printed at stamp i + 3 and joins the population one
    // stamp later: random solves 1 to 5 are in it at stamp 9, when the row
    // of solve 6 is printed. So 7 rows.
    MultistartRun run(vrtest::bowl(3));
    run.set(VR_PARAM_MS_NUMTHREADS, 1);
    run.set(VR_PARAM_MSTERMINATE, VR_MSTERMINATE_RULEBASED);
    EXPECT_EQ(run.solve(), 0) << run.out.text;
    EXPECT_EQ(run.rows.size(), 7u) << run.out.text;
    EXPECT_EQ(run.vc->ms_stopped_early, 1);
    EXPECT_NEAR(run.objective(), 0.0, 1e-8);
}

int stopAfterFirst(VR_context *, const double *, const double *, void *) { return 1; }

TEST(Multistart, ACallbackThatReturnsOneEndsTheRunWithAUserStop)
{
    {
        SCOPED_TRACE("process callback");
        MultistartRun run(multimodal());
        run.set(VR_PARAM_MS_NUMTHREADS, 1);
        run.set(VR_PARAM_MSMAXSOLVES, 12);
        run.set(VR_PARAM_MSTERMINATE, VR_MSTERMINATE_MAXSOLVES);
        ASSERT_EQ(VR_set_ms_process_callback(run.vc, stopAfterFirst, nullptr), 0);
        EXPECT_EQ(run.solve(), VR_RC_USER_TERMINATION) << run.out.text;
        // Seen at the advance that prints the first row.
        EXPECT_EQ(run.rows.size(), 1u) << run.out.text;
    }
    {
        SCOPED_TRACE("start-point callback on the third solve");
        MultistartRun run(multimodal());
        run.recordStartPoints();
        run.starts.results[3] = 1;
        run.set(VR_PARAM_MS_NUMTHREADS, 1);
        run.set(VR_PARAM_MSMAXSOLVES, 12);
        run.set(VR_PARAM_MSTERMINATE, VR_MSTERMINATE_MAXSOLVES);
        EXPECT_EQ(run.solve(), VR_RC_USER_TERMINATION) << run.out.text;
        EXPECT_EQ(run.rows.size(), 3u) << run.out.text;
        // The best of what ran is still the answer.
        EXPECT_EQ(run.vc->ms_feasible_found, 1);
    }
}

// min x0 + x1 subject to x0^2 + x1^2 <= -1 (through the callback, so that
// the presolve cannot see it): no point is feasible.
vrtest::NlpProblem infeasible()
{
    vrtest::NlpProblem p;
    p.name = "Infeasible";
    p.n = 2;
    p.m = 1;
    p.xLo = {-2.0, -2.0};
    p.xUp = {2.0, 2.0};
    p.cLo = {-vrtest::kNlpInf};
    p.cUp = {-1.0};
    p.x0 = {1.0, 1.0};
    vrtest::denseJacobian(p);
    vrtest::denseHessian(p);
    p.f = [](const double *x) { return x[0] + x[1]; };
    p.c = [](const double *x, double *c) { c[0] = x[0] * x[0] + x[1] * x[1]; };
    p.grad = [](const double *, double *d) { d[0] = d[1] = 1.0; };
    p.jac = [](const double *x, double *j) {
        j[0] = 2 * x[0];
        j[1] = 2 * x[1];
    };
    p.hess = [](const double *, double, const double *l, double *h) {
        h[0] = 2 * l[0];
        h[1] = 0.0;
        h[2] = 2 * l[0];
    };
    return p;
}

TEST(Multistart, WithoutAFeasibleLocalSolutionTheRunIsInfeasibleAndStoresNothing)
{
    MultistartRun run(infeasible());
    run.set(VR_PARAM_MSMAXSOLVES, 4);
    run.set(VR_PARAM_MS_NUMTHREADS, 2);
    run.set(VR_PARAM_MSTERMINATE, VR_MSTERMINATE_MAXSOLVES);
    EXPECT_EQ(run.solve(), VR_RC_INFEASIBLE) << run.out.text;
    EXPECT_EQ(run.rows.size(), 4u) << run.out.text;
    EXPECT_EQ(run.vc->ms_feasible_found, 0);
    EXPECT_TRUE(has(run.out.text, "MULTISTART: Least infeasible point is returned.\n")) << run.out.text;
}

// VR_ms_solve on an instance a single solve prepared, as the solve driver
// calls it: the multistart clock started.
int msSolvePrepared(VR_context *vc)
{
    startTimer(vc->timers, VRN_WT_MULTISTART);
    startTimerCPU(vc->timers, 1);
    return VR_ms_solve(vc);
}

TEST(Multistart, RunningOutOfMemoryEndsTheRunWithItsCodeAndLeavesTheInstanceUsable)
{
    MultistartRun run(multimodal());
    run.set(VR_PARAM_MULTISTART, VR_MULTISTART_NO);
    ASSERT_EQ(run.solve(), 0);
    run.set(VR_PARAM_MSMAXSOLVES, 3);
    // The first allocation is the template's.
    vrnTestFailAllocAfter(1);
    EXPECT_EQ(msSolvePrepared(run.vc), VR_RC_OUT_OF_MEMORY);
    vrnTestFailAllocAfter(0);
    run.set(VR_PARAM_MULTISTART, VR_MULTISTART_YES);
    EXPECT_EQ(run.solve(), 0) << run.out.text;
    EXPECT_EQ(run.rows.size(), 3u);
}

TEST(Multistart, AnInternalErrorEndsTheRunAndLeavesTheInstanceUsable)
{
    // A run whose feasibility scale was never fixed cannot judge points:
    // its first task fails.
    MultistartRun run(multimodal());
    run.set(VR_PARAM_MULTISTART, VR_MULTISTART_NO);
    ASSERT_EQ(run.solve(), 0);
    run.vc->feas_scale_set = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(msSolvePrepared(run.vc), VR_RC_INTERNAL_ERROR);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(err, "bHaveSetFeasScale is FALSE.")) << err;
    run.set(VR_PARAM_MULTISTART, VR_MULTISTART_YES);
    run.set(VR_PARAM_MSMAXSOLVES, 3);
    EXPECT_EQ(run.solve(), 0) << run.out.text;
}

}  // namespace

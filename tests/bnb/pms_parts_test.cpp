// The parts of the parallel multistart: the population (labels, counts,
// the unseen-mass estimates, the radius and the clustering test), the
// strategy list, the start-point choice under clustering, the sub-instance
// deleter, the pool order the answer relies on, the work quantum of an
// empty problem and the entry of node relaxations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bnb/bnb_solve.h"
#include "bnb/pms_fixture.h"
#include "bnb/pms_machine.h"
#include "bnb/pms_population.h"
#include "bnb/pms_tasks.h"
#include "bnb/predicates.h"
#include "bnb/solution.h"
#include "core/context.h"
#include "core/instance.h"
#include "core/timers.h"
#include "model/problem_copy.h"
#include "tasks/solution_pool.h"

namespace {

namespace ms = vorano::multistart;
using ms::InitialPointStrategy;
using ms::MachineGlobalData;
using ms::multistartPopulationData;
using ms::multistartTerminate;
using pmstest::has;
using pmstest::MultistartRun;

// A problem of n variables and m constraints, its objective counted: an
// instance the population reads sizes and options from.
struct Counted {
    explicit Counted(int n, int m = 0)
    {
        p = vrtest::bowl(n);
        if (m > 0) {
            p.m = m;
            p.cLo.assign(static_cast<size_t>(m), -vrtest::kNlpInf);
            p.cUp.assign(static_cast<size_t>(m), 1e6);
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < n; ++j) {
                    p.jacRow.push_back(i);
                    p.jacCol.push_back(j);
                }
            p.c = [n, m](const double *x, double *c) {
                for (int i = 0; i < m; ++i) {
                    c[i] = 0.0;
                    for (int j = 0; j < n; ++j) c[i] += x[j];
                }
            };
            p.jac = [n, m](const double *, double *v) { std::fill(v, v + n * m, 1.0); };
        }
        binding.p = &p;
        binding.hooks.beforeFC = [this](const double *) {
            ++evaluations;
            return 0;
        };
        vc = vrtest::newCapturedInstance(&out);
        EXPECT_EQ(vrtest::loadNlp(vc, binding), 0);
        EXPECT_EQ(VR_update(vc), 0);
    }
    ~Counted() { VR_free(&vc); }
    vrtest::NlpProblem p;
    vrtest::NlpBinding binding;
    vrtest::Captured out;
    VR_context *vc = nullptr;
    int evaluations = 0;
};

TEST(MultistartPopulation, LabelsAndCountsFollowTheDistinctObjectives)
{
    Counted c(3);
    c.vc->opt.ms_savetol = 1e-9;
    multistartPopulationData pop(c.vc, 10);
    const double point[3] = {0, 0, 0};
    for (double f : {1.0, 1.0, 2.0}) pop.addSolveInfoToPopulation(f, 0.0, 0, point, point, 0);
    EXPECT_EQ(pop.terminate.labels, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(pop.terminate.counts, (std::vector<int32_t>{2, 2, 1}));
    EXPECT_EQ(pop.terminate.distinct_minima, 2);
    EXPECT_EQ(pop.terminate.singletons, 1);
    EXPECT_DOUBLE_EQ(pop.terminate.getMissingMassRatio(), 1.0 / 3.0);
    // (2 distinct + 0 failures) / (0 failures + 3 labels).
    EXPECT_DOUBLE_EQ(pop.terminate.getExpectedNonobservedSize(), 2.0 / 3.0);

    // A failed solve counts only as a failure, and raises the estimate to
    // (2 + 1) / (1 + 3).
    pop.addSolveInfoToPopulation(-5.0, 0.0, VR_RC_INFEASIBLE, point, point, 0);
    EXPECT_EQ(pop.successful_solves, 3);
    EXPECT_EQ(pop.terminate.failed_solves, 1);
    EXPECT_EQ(pop.terminate.labels.size(), 3u);
    EXPECT_DOUBLE_EQ(pop.terminate.getExpectedNonobservedSize(), 0.75);
    EXPECT_DOUBLE_EQ(pop.terminate.getMissingMassRatio(), 1.0 / 3.0);

    // Objectives within the least save tolerance, 1e-4 scaled by the
    // magnitude, share a label; the estimates of an empty record are 1.
    pop.addSolveInfoToPopulation(2.0 + 5e-5, 0.0, 0, point, point, 0);
    EXPECT_EQ(pop.terminate.labels.back(), 1);
    const multistartTerminate empty;
    EXPECT_EQ(empty.getMissingMassRatio(), 1.0);
    EXPECT_EQ(empty.getExpectedNonobservedSize(), 1.0);
}

TEST(MultistartPopulation, TheTerminationToleranceFollowsTheProblemSize)
{
    struct Case {
        int n, m;
        double option, tolerance;
    };
    // sqrt(log10(v) / v): v = 3 gives 0.399, capped at 0.2; v = 500 gives
    // 0.0746; v = 10000 gives 0.02, raised to 0.05.
    const Case cases[] = {
        {3, 0, 0.0, 0.2},
        {400, 100, 0.0, std::sqrt(std::log10(500.0) / 500.0)},
        {10000, 0, 0.0, 0.05},
        {3, 0, 0.3, 0.3},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.n) + " + " + std::to_string(k.m));
        VR_context *vc = vrtest::newCapturedInstance(nullptr);
        ASSERT_EQ(VR_add_vars(vc, k.n, nullptr), 0);
        if (k.m > 0) {
            ASSERT_EQ(VR_add_cons(vc, k.m, nullptr), 0);
        }
        vc->opt.ms_terminaterule_tol = k.option;
        const multistartPopulationData pop(vc, 10);
        EXPECT_NEAR(pop.setTerminationTol(), k.tolerance, 1e-12);
        VR_free(&vc);
    }
}

TEST(MultistartPopulation, TheFirstRadiusIsTheLastSolvesStepAndAtLeastATenthOfRootN)
{
    Counted c(4);
    const double origin[4] = {0, 0, 0, 0}, far[4] = {3, 4, 0, 0};
    {
        // A solve that ended at its start point: 0.1 sqrt(4).
        multistartPopulationData pop(c.vc, 10);
        pop.addSolveInfoToPopulation(0.0, 0.0, 0, origin, origin, 0);
        pop.updateSLClusterData();
        EXPECT_DOUBLE_EQ(pop.cluster.radius, 0.2);
    }
    {
        multistartPopulationData pop(c.vc, 10);
        pop.updateSLClusterData();
        EXPECT_EQ(pop.cluster.radius, 0.0);  // nothing to measure yet
        pop.addSolveInfoToPopulation(0.0, 0.0, 0, origin, far, 0);
        pop.updateSLClusterData();
        EXPECT_DOUBLE_EQ(pop.cluster.radius, 5.0);
    }
}

TEST(MultistartPopulation, TheRadiusChangesOnlyOnceAPeriodIsComplete)
{
    struct Case {
        int successes;  // successful solves at the update
        int rejections;
        double factor;
    };
    const Case cases[] = {
        {10, 6, 0.5},  // more than half the period rejected
        {10, 5, 0.9},  // a few
        {10, 0, 10.0},
        {60, 0, 1.0},  // none: grows only in the first 5 periods
    };
    Counted c(4);
    const double a[4] = {0, 0, 0, 0}, b[4] = {1, 0, 0, 0};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.successes) + " " + std::to_string(k.rejections));
        multistartPopulationData pop(c.vc, 10);
        pop.addSolveInfoToPopulation(0.0, 0.0, 0, a, b, 0);
        pop.updateSLClusterData();
        ASSERT_DOUBLE_EQ(pop.cluster.radius, 1.0);
        for (int s = 1; s < 9; ++s) pop.addSolveInfoToPopulation(0.0, 0.0, 0, a, b, 0);
        pop.updateSLClusterData();  // 9 since the start: not yet
        EXPECT_DOUBLE_EQ(pop.cluster.radius, 1.0);
        pop.addSolveInfoToPopulation(0.0, 0.0, 0, a, b, k.rejections);
        pop.successful_solves = k.successes;
        pop.updateSLClusterData();
        EXPECT_DOUBLE_EQ(pop.cluster.radius, k.factor);
        EXPECT_EQ(pop.cluster.rejections, 0);
        EXPECT_EQ(pop.solves_since_update, 0);
    }
}

TEST(MultistartPopulation, ClusteringRejectsNearAStartWithoutEvaluatingAndNearAMinimumOnlyWhenWorse)
{
    // The bowl sum (x_j - j)^2 of 3 variables, one solve from (5, 5, 5) to
    // its minimum (0, 1, 2) with objective 0; radius 1.
    Counted c(3);
    multistartPopulationData pop(c.vc, 10);
    const double start[3] = {5, 5, 5}, minimum[3] = {0, 1, 2};
    pop.addSolveInfoToPopulation(0.0, 0.0, 0, start, minimum, 0);
    pop.cluster.radius = 1.0;
    bool reject = false;

    const double nearStart[3] = {5.5, 5, 5};
    pop.applySLClustering(nearStart, &reject, c.vc);
    EXPECT_TRUE(reject);
    EXPECT_EQ(c.evaluations, 0);

    // Near the minimum the objective decides: 0.25 is worse than 0.
    const double nearMinimum[3] = {0.5, 1, 2};
    pop.applySLClustering(nearMinimum, &reject, c.vc);
    EXPECT_TRUE(reject);
    EXPECT_EQ(c.evaluations, 1);
    // Maximising, 0.25 is better: kept.
    c.vc->obj_goal = 1;
    pop.applySLClustering(nearMinimum, &reject, c.vc);
    EXPECT_FALSE(reject);
    c.vc->obj_goal = 0;

    // Far from both: kept without an evaluation.
    const double far[3] = {-5, -5, -5};
    c.evaluations = 0;
    pop.applySLClustering(far, &reject, c.vc);
    EXPECT_FALSE(reject);
    EXPECT_EQ(c.evaluations, 0);
}

// An instance set up as the strategy list reads it.
struct StrategyCase {
    const char *name;
    int n, maxsolves;
    bool user_point, quadratic;
    int convexity, qcqp_init;
    std::vector<InitialPointStrategy> expected;  // empty: random after the first
    size_t count;
};

TEST(MultistartStrategies, TheListFollowsThePointAndTheProblemClass)
{
    const std::vector<InitialPointStrategy> qcqp6 = {ms::user,         ms::qcqp_linear,  ms::qcqp_hybrid,
                                                     ms::qcqp_penalty, ms::qcqp_cvxquad, ms::random};
    const StrategyCase cases[] = {
        {"non-convex QCQP, 6 solves", 3, 6, true, true, -1, VR_NCVX_QCQP_INIT_AUTO, qcqp6, 6},
        {"QCQP of unknown convexity, no point, 3 solves",
         3,
         3,
         false,
         true,
         0,
         VR_NCVX_QCQP_INIT_AUTO,
         {ms::computed, ms::qcqp_linear, ms::qcqp_hybrid},
         3},
        {"convex QCQP",
         3,
         6,
         true,
         true,
         1,
         VR_NCVX_QCQP_INIT_AUTO,
         {ms::user, ms::random, ms::random, ms::random, ms::random, ms::random},
         6},
        {"initialization chosen by the user",
         3,
         3,
         true,
         true,
         -1,
         VR_NCVX_QCQP_INIT_LINEAR,
         {ms::user, ms::random, ms::random},
         3},
        {"3 variables, automatic count", 3, 0, true, false, 0, VR_NCVX_QCQP_INIT_AUTO, {}, 30},
        {"50 variables, automatic count", 50, 0, false, false, 0, VR_NCVX_QCQP_INIT_AUTO, {}, 100},
    };
    for (const StrategyCase &k : cases) {
        SCOPED_TRACE(k.name);
        VR_context *vc = vrtest::newCapturedInstance(nullptr);
        ASSERT_EQ(VR_add_vars(vc, k.n, nullptr), 0);
        vc->opt.ms_maxsolves = k.maxsolves;
        vc->no_init_x = k.user_point ? 0 : 1;
        vc->is_qcqp = k.quadratic ? 1 : 0;
        vc->convexity = k.convexity;
        vc->opt.ncvx_qcqp_init = k.qcqp_init;
        const std::vector<InitialPointStrategy> got = ms::get_initial_point_strategies(vc);
        ASSERT_EQ(got.size(), k.count);
        if (!k.expected.empty()) {
            EXPECT_EQ(got, k.expected);
        } else {
            EXPECT_EQ(got.front(), k.user_point ? ms::user : ms::computed);
            for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], ms::random);
        }
        VR_free(&vc);
    }
}

// A machine for the prepared instance of `run`, not run.
std::unique_ptr<MachineGlobalData> machineFor(VR_context *vc)
{
    MachineGlobalData::Parameters p;
    return std::make_unique<MachineGlobalData>(vc, p);
}

TEST(MultistartStartPoints, ClusteringRejectsUpToOnePeriodAndWithoutItNothing)
{
    MultistartRun run(vrtest::bowl(3));
    run.set(VR_PARAM_MULTISTART, VR_MULTISTART_NO);
    ASSERT_EQ(run.solve(), 0);
    Counted evaluator(3);
    std::unique_ptr<MachineGlobalData> machine = machineFor(run.vc);
    machine->set_initial_point(run.p.x0.data());
    MachineGlobalData::TimeStampData data(*machine);
    // A population whose radius covers the box: every candidate lies within
    // it of the one start point.
    const double start[3] = {0, 0, 0};
    data.population.addSolveInfoToPopulation(0.0, 0.0, 0, start, start, 0);
    data.population.cluster.radius = 100.0;
    for (const int cluster : {VR_MS_INITPT_CLUSTER_NONE, VR_MS_INITPT_CLUSTER_SL}) {
        SCOPED_TRACE(cluster);
        run.vc->opt.ms_initpt_cluster = cluster;
        std::mt19937_64 engine(5);
        std::vector<double> out(3, -1.0);
        int rejected = -1;
        ms::set_initial_point(*machine, data, ms::random, out.data(), &rejected, engine, evaluator.vc);
        // With clustering the candidate after the update period's count of
        // rejections is taken: 10 + 1 rejected, the 12th candidate used.
        const int draws = cluster == VR_MS_INITPT_CLUSTER_NONE ? 1 : 12;
        EXPECT_EQ(rejected, draws - 1);
        std::mt19937_64 replay(5);
        std::unique_ptr<double[]> expected;
        for (int d = 0; d < draws; ++d) expected = vorano::generate_initial_point(run.vc, run.p.x0.data(), replay);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(out[j], expected[j]);
        EXPECT_EQ(evaluator.evaluations, 0);  // rejected near a start: no evaluation
    }
}

TEST(MultistartDeleter, AFailingReleaseIsLoggedAndNothingIsThrown)
{
    // A block that is no instance: VR_free refuses it.
    void *block = std::calloc(1, sizeof(VR_context));
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(ms::VcDeleter{}(static_cast<VR_context *>(block)));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(err, "Failed in VR_free")) << err;
    std::free(block);
    EXPECT_NO_THROW(ms::VcDeleter{}(nullptr));
}

TEST(MultistartPool, AFeasibleSolutionHeadsThePoolBeforeABetterInfeasibleOne)
{
    // min sum (x_j - j)^2 with the row x0 + x1 + x2 <= 1e6: (0, 1, 2) is
    // feasible with objective 0; a point outside the bounds is not, whatever
    // objective it claims.
    Counted c(3, 1);
    const double inside[3] = {0, 1, 2}, outside[3] = {50, 1, 2}, rows[1] = {3.0}, rowsOut[1] = {53.0};
    auto feasible = std::make_shared<vorano::Solution>(c.vc, inside, rows, 0.0, 0.0, 0.0, 1.0, "MS");
    auto infeasible = std::make_shared<vorano::Solution>(c.vc, outside, rowsOut, -100.0, 40.0, 0.0, 1.0, "MS");
    ASSERT_TRUE(feasible->feasible);
    ASSERT_FALSE(infeasible->feasible);
    MultistartRun run(vrtest::bowl(3));
    run.set(VR_PARAM_MULTISTART, VR_MULTISTART_NO);
    ASSERT_EQ(run.solve(), 0);
    std::unique_ptr<MachineGlobalData> machine = machineFor(run.vc);
    treesearch::SolutionPool pool(*machine, 10);
    pool.add_solution(infeasible);
    pool.add_solution(feasible);
    EXPECT_EQ(pool.get_best_solution(), feasible);
}

TEST(MultistartWork, AProblemOfSizeZeroHasNoQuantumAndTheRunEnds)
{
    // The run reads the quantum from the user's solver problem; with size 0
    // a work count that postponed while it exceeded the quantum would never
    // end.
    MultistartRun run(vrtest::bowl(3));
    run.set(VR_PARAM_MULTISTART, VR_MULTISTART_NO);
    ASSERT_EQ(run.solve(), 0);
    run.set(VR_PARAM_MSMAXSOLVES, 6);
    run.vc->pre_num_vars = 0;
    run.vc->pre_jac_nnz = 0;
    run.vc->pre_num_compcons = 0;
    EXPECT_EQ(machineFor(run.vc)->get_work_quantum(), 0.0);
    startTimer(run.vc->timers, VRN_WT_MULTISTART);
    startTimerCPU(run.vc->timers, 1);
    EXPECT_EQ(ms::run_multistart(run.vc, 2), 0);
    EXPECT_NEAR(run.vc->obj_value, 0.0, 1e-8);
}

TEST(MultistartNode, ANodeRelaxationRunsAsAMultistartWithTheGivenThreads)
{
    // The user's mixed-integer instance, and a continuous copy of its
    // problem as a node sub-instance (kind 1) of it.
    MultistartRun mip(vrtest::shiftedStyblinskiTang(3, 7));
    mip.vc->is_mip = 1;
    // The mixed-integer solve with ms_enable yes runs the multistart clock,
    // whose limits the runs of every node multistart check.
    startTimer(mip.vc->timers, VRN_WT_MULTISTART);
    startTimerCPU(mip.vc->timers, 1);
    vrtest::Captured out;
    VR_context *node = vrnNewSubproblem(mip.vc, &vrtest::Captured::puts, &out, nullptr, VRN_SUB_NODE);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(vr_copy_problem(mip.vc, node, 0, 0), 0);
    VR_set_int_param(node, VR_PARAM_MSMAXSOLVES, 10);
    VR_set_int_param(node, VR_PARAM_MSTERMINATE, VR_MSTERMINATE_MAXSOLVES);
    VR_set_int_param(node, VR_PARAM_MIP_OUTLEVEL, VR_MIP_OUTLEVEL_ITERS);
    VR_set_int_param(node, VR_PARAM_OUTLEV, VR_OUTLEV_SUMMARY);
    EXPECT_EQ(VR_ms_solve_node(node, 3), 0) << out.text;
    EXPECT_TRUE(has(out.text, "Vorano parallel multistart will run with 3 threads.\n")) << out.text;
    // The table of a mixed-integer solve: no optimality error.
    EXPECT_TRUE(has(out.text, " Solve #  ThreadID  Status     Objective      FeasError    Real Time \n")) << out.text;
    const std::vector<pmstest::Row> rows = pmstest::rowsOf(out.text, false);
    ASSERT_EQ(rows.size(), 10u) << out.text;
    for (const pmstest::Row &r : rows) EXPECT_TRUE(r.opt_error.empty());
    // The global minimum of the family, n times the one-dimensional one.
    EXPECT_NEAR(node->obj_value, 3 * -39.16616570377142, 1e-6);
    VR_free(&node);
}

}  // namespace

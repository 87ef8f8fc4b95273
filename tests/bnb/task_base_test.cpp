// The task base of the branch and bound: how one run's results fold into a
// time-stamp record (the bounded pool insertion, the lazy-constraint set,
// the sums), the run's best value, the improvement test and the task info
// of a task made by another. Solutions are points of the fixture's program
// (objective x0 + 2 x1), whose order by hand is
//   (1,0) 1; (0,1) 2; (2,0) 2; (1,1) 3; (3,0) 3; (0,2) 4; (2,1) 4;
//   (1,2) 5; (3,1) 5; (0,3) 6; (2,2) 6; (3,2) 7
// (objective first, then the smaller point).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bnb/cut.h"
#include "bnb/solution.h"
#include "bnb/task_initial.h"
#include "bnb_fixture.h"

namespace {

using bnbtest::kInf;
using bnbtest::MarkedTask;
using vorano::Solution;
using vorano::VoranoTask;

// Builds the minimised program once per test. Its members form a chain in which each object is
// built on the one before it: instance, machine, task, run results. A test that needs the other
// sense of the objective calls release() and then make(1).
class TaskBaseTest : public ::testing::Test {
protected:
    void SetUp() override { make(0); }
    void TearDown() override { release(); }
    // `goal` 0 minimises and 1 maximises. Any earlier chain must be released first, since the new
    // instance simply overwrites `vc`.
    void make(int goal)
    {
        vc = bnbtest::buildProgram(&out, goal);
        machine = std::make_unique<bnbtest::LaidOutMachine>(vc);
        machine->open(0);
        task = std::make_unique<MarkedTask>(*machine, 1, 0.0);
        data = std::make_unique<VoranoTask::DynamicData>(*task);
        // Points at the machine's current record rather than a copy, so a solution that a test
        // adds to that record's pool later is seen by the improvement test.
        data->time_stamp_data = &machine->cur();
    }
    // Tears down in reverse order of construction, because the results refer to the task, the task
    // to the machine and the machine to the instance. The null check lets it run when no instance
    // was built.
    void release()
    {
        data.reset();
        task.reset();
        machine.reset();
        if (vc != nullptr) VR_free(&vc);
    }
    // Needs an open chain: the solution is made on the machine's template.
    std::shared_ptr<Solution> point(double x0, double x1)
    {
        const double x[2] = {x0, x1};
        return std::make_shared<Solution>(machine->get_template(), x, "TEST");
    }
    // Copies the coordinates out in pool order, so a comparison checks the order as well as the
    // content. The cast is unchecked and relies on the pool holding nothing but Solution objects.
    static std::vector<std::vector<double>> points(const treesearch::SolutionPool &pool)
    {
        std::vector<std::vector<double>> out;
        for (const auto &s : pool.get_solutions()) out.push_back(static_cast<const Solution &>(*s).x);
        return out;
    }

    vrtest::Captured out;
    VR_context *vc = nullptr;
    std::unique_ptr<bnbtest::LaidOutMachine> machine;
    std::unique_ptr<MarkedTask> task;
    std::unique_ptr<VoranoTask::DynamicData> data;
};

TEST_F(TaskBaseTest, MergeKeepsTheTenBestDistinctSolutions)
{
    // The twelve points of the order above, offered scrambled.
    const double offered[12][2] = {{3, 2}, {0, 1}, {2, 2}, {1, 0}, {3, 1}, {0, 3},
                                   {2, 0}, {1, 2}, {1, 1}, {2, 1}, {3, 0}, {0, 2}};
    for (const auto &p : offered) data->solutions.push_back(point(p[0], p[1]));
    auto &next = machine->next();
    data->merge_into(next);
    // (2,2) and (3,2) drop out. (0,3) and (2,2) both have value 6, so the tenth place goes to the
    // smaller point.
    const std::vector<std::vector<double>> best = {{1, 0}, {0, 1}, {2, 0}, {1, 1}, {3, 0},
                                                   {0, 2}, {2, 1}, {1, 2}, {3, 1}, {0, 3}};
    EXPECT_EQ(points(*next.solution_pool), best);

    // Neither better nor worse than the worst of the full pool: stays out,
    // and the pool keeps its own copy. The same for a second publication.
    auto worst = next.solution_pool->get_solutions().rbegin();
    const auto held = *worst;
    VoranoTask::DynamicData again(*task);
    again.solutions = {point(0, 3), point(1, 0)};
    again.merge_into(next);
    EXPECT_EQ(points(*next.solution_pool), best);
    // Compares the held element itself, since equal coordinates would not show that it had been
    // replaced by its duplicate.
    EXPECT_EQ(*next.solution_pool->get_solutions().rbegin(), held);
}

TEST_F(TaskBaseTest, MergeSumsAndSetsLazyConstraintsWithoutDuplicates)
{
    // The record starts with values of its own, so that a merge which overwrites instead of adding
    // would show.
    auto &next = machine->next();
    next.lazy_constraints.insert(std::make_shared<const vorano::Cut>(
        vorano::CutType::LazyConstraint, 1.0, 5.0, std::vector<int>{0, 1}, std::vector<double>{1.0, 1.0}));
    next.lazy_constraint_time = 0.5;
    next.statistics.number_of_fc_evals = 3;
    data->lazy_constraints = {
        std::make_shared<const vorano::Cut>(vorano::CutType::LazyConstraint, 1.0, 5.0, std::vector<int>{0, 1},
                                            std::vector<double>{1.0, 1.0}),
        std::make_shared<const vorano::Cut>(vorano::CutType::LazyConstraint, 1.0, 5.0, std::vector<int>{0},
                                            std::vector<double>{1.0})};
    data->lazy_constraint_time = 0.25;
    data->statistics.number_of_fc_evals = 4;
    data->statistics.solve_time = 1.5;
    data->merge_into(next);
    // One held and two offered, of which one equals the held cut in content though it is a
    // separate object: 1 + 2 - 1 = 2.
    EXPECT_EQ(next.lazy_constraints.size(), 2u);
    EXPECT_EQ(next.lazy_constraint_time, 0.75);
    EXPECT_EQ(next.statistics.number_of_fc_evals, 7);
    EXPECT_EQ(next.statistics.solve_time, 1.5);
}

TEST_F(TaskBaseTest, BestValueOfARunInTheSenseOfTheObjective)
{
    // Without solutions the value is the worst possible one: plus infinity when minimising, minus
    // infinity when maximising.
    EXPECT_EQ(data->get_best_solution_value(), kInf);
    data->solutions = {point(2, 1), point(0, 1)};
    EXPECT_EQ(data->get_best_solution_value(), 2.0);
    release();
    make(1);
    EXPECT_EQ(data->get_best_solution_value(), -kInf);
    // The better point comes last here as it did for the minimum, so returning the first solution
    // would fail in both senses.
    data->solutions = {point(0, 1), point(2, 1)};
    EXPECT_EQ(data->get_best_solution_value(), 4.0);
}

TEST_F(TaskBaseTest, ImprovementAgainstThePoolTheTaskStartedFrom)
{
    // No solution: no improvement, even against an empty pool.
    EXPECT_FALSE(data->has_improved_best_solution());
    // Value 4 against an empty pool counts as an improvement; once (0,1) with value 2 is in the
    // pool it no longer does.
    data->solutions = {point(2, 1)};
    EXPECT_TRUE(data->has_improved_best_solution());
    machine->cur().solution_pool->add_solution(point(0, 1));
    EXPECT_FALSE(data->has_improved_best_solution());
    data->solutions.push_back(point(0, 1));  // as good as the best: no improvement
    EXPECT_FALSE(data->has_improved_best_solution());
    // Value 1 beats the pool's 2; one better solution among the run's three is enough.
    data->solutions.push_back(point(1, 0));
    EXPECT_TRUE(data->has_improved_best_solution());
}

TEST_F(TaskBaseTest, ATaskTakesItsFathersRestartAndFreshMarks)
{
    // Restart 1 with both the RENS and the RINS mark set, so that an inherited mark would be
    // noticed.
    MarkedTask father(*machine, 2, 0.0, 1, true, true);
    // The smallest concrete task: it inherits the base constructors, which are what is tested
    // here, and its run does nothing.
    struct Child : VoranoTask {
        using VoranoTask::VoranoTask;
        long long get_targeted_time_stamp() override { return 1; }
        void run() override {}
    };
    Child child(father, nullptr, -1);
    EXPECT_EQ(child.get_task_info().restart_id, 1);
    EXPECT_FALSE(child.get_task_info().is_rens);
    EXPECT_FALSE(child.get_task_info().is_rins);
    EXPECT_EQ(child.cutting_plane_round, -1);
    EXPECT_EQ(child.get_node(), nullptr);
    // Made from the machine and a root instead of a father, so there is no restart to take over
    // and the id stays -1.
    Child orphan(*machine, machine->create_root(1), -2);
    EXPECT_EQ(orphan.get_task_info().restart_id, -1);
    ASSERT_NE(orphan.get_node(), nullptr);
    EXPECT_EQ(orphan.get_abstract_node(), machine->get_root(1));
}

TEST_F(TaskBaseTest, InitialTaskExtraInfoCarriesTheRunsBestValue)
{
    vorano::InitialTask initial(*machine);
    // No time-stamp record is attached: the extra info is formed from the run's own solutions,
    // with "inf" while there are none.
    VoranoTask::DynamicData run(initial);
    EXPECT_EQ(initial.get_extra_info(run), "{\"SOLUTION_VALUE\":\"inf\",\"TYPE\":\"INITIAL\"}");
    run.solutions = {point(2, 1), point(0, 1)};
    EXPECT_EQ(initial.get_extra_info(run), "{\"SOLUTION_VALUE\":\"2.000000\",\"TYPE\":\"INITIAL\"}");
    EXPECT_EQ(initial.get_string_id(), "initial");
    EXPECT_EQ(initial.get_targeted_time_stamp(), 1);
    EXPECT_EQ(initial.cutting_plane_round, -2);
}

}  // namespace

// The node task's rules that need no solve: its rank, target, ids and
// extra information, the cutoff, the integrality and bound tests of a
// relaxation point, and the publication of its results (node counts,
// solutions, the order-independent pseudo-cost sums and last-node value).
// Every expected value is worked out by hand from the rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/branching_decision.h"
#include "bnb/node.h"
#include "bnb/node_task.h"
#include "bnb/node_task_data.h"
#include "bnb/solution.h"
#include "bnb_fixture.h"

namespace {

using bnbtest::kInf;
using bnbtest::LaidOutMachine;
using bnbtest::MarkedTask;
using vorano::NodeNLPBB;
using vorano::NodeTask;
using vorano::NodeTaskDynamicData;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Call make first, as task dereferences the father it creates, while nodeAt builds its chain
// without the machine. Tests change options on the machine's template or write fields of the nodes
// and of the tasks' dynamic data, then call the rule directly, so nothing is scheduled or solved.
// Tests with a table of cases rebuild everything for each case where the goal, the thread count or
// an option differs.
class NodeTaskTest : public ::testing::Test {
protected:
    // Goes from the last made to the first: the father was built on the machine and the machine on
    // vc. Loops call it by hand and the test framework calls it once more at the end, so it must
    // accept a fixture already torn down: resetting an empty pointer does nothing, and the null
    // test skips the free, which counts on VR_free leaving vc null.
    void TearDown() override
    {
        father.reset();
        machine.reset();
        if (vc != nullptr) VR_free(&vc);
    }
    // vc is a plain pointer that this overwrites, so a second make needs a TearDown before it or
    // the earlier instance is lost.
    void make(int goal = VR_OBJGOAL_MINIMIZE, long long threads = 1, long long restart = 1)
    {
        vc = bnbtest::buildProgram(&out, goal);
        vorano::MachineGlobalData::Parameters p;
        p.number_of_threads = threads;
        machine = std::make_unique<LaidOutMachine>(vc, p);
        machine->open(0);
        father = std::make_unique<MarkedTask>(*machine, 1, 0.0, restart);
    }
    // A node at `depth` below a root, made by a decision on x0 with the
    // given priority; the chain of fathers is kept alive by the node.
    std::shared_ptr<NodeNLPBB> nodeAt(long long depth, double bound, double decision_priority = 0.0)
    {
        auto n = std::make_shared<NodeNLPBB>();
        // Depth 0 skips the loop and gives a root with neither father nor decision. Only the last
        // node receives the bound and the decision priority; its ancestors keep the defaults.
        for (long long d = 1; d <= depth; ++d) {
            auto child = std::make_shared<NodeNLPBB>();
            child->father = n;
            child->depth = d;
            child->branching_decision = std::make_unique<vorano::BranchingDecisionVariable>(0, 0.5, 1, 3);
            n = child;
        }
        n->bound = bound;
        if (n->branching_decision) n->branching_decision->priority = decision_priority;
        return n;
    }
    std::unique_ptr<NodeTask> task(const std::shared_ptr<NodeNLPBB> &n, long long round = -1, long long attempt = 0)
    {
        // The default round of -1 is the one printed as 0 in a task's id.
        return std::make_unique<NodeTask>(*father, n, round, nullptr, attempt);
    }

    vrtest::Captured out;
    VR_context *vc = nullptr;
    std::unique_ptr<LaidOutMachine> machine;
    std::unique_ptr<MarkedTask> father;
};

// Vectors compare element by element, so the root's -3 in second place sorts ahead of the 0 of the
// other nodes, whatever their bounds. Rule 2 puts the bound before the negated depth and rule 1
// swaps them; the decision's priority only breaks ties left by both. Maximising turns bound 5 into
// -5, so that the larger bound gets the smaller entry, as the smaller bound does when minimising.
TEST_F(NodeTaskTest, PriorityRanksRootThenBoundOrDepth)
{
    const struct {
        const char *what;
        int goal;
        int select_rule;
        long long depth;
        double bound;
        double decision_priority;
        std::vector<double> expected;
    } cases[] = {
        {"root", VR_OBJGOAL_MINIMIZE, 0, 0, -kInf, 0.0, {1, -3}},
        {"best bound", VR_OBJGOAL_MINIMIZE, 2, 2, 5.0, 1.0, {1, 0, 5, -2, 1}},
        {"depth first", VR_OBJGOAL_MINIMIZE, 1, 2, 5.0, 1.0, {1, 0, -2, 5, 1}},
        {"maximising negates the bound", VR_OBJGOAL_MAXIMIZE, 2, 3, 5.0, 0.0, {1, 0, -5, -3, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        make(c.goal);
        // Set after make, since each make builds a new machine with its own template, and before
        // get_priority, whose result depends on it.
        machine->get_template()->opt.mip_selectrule = c.select_rule;
        EXPECT_EQ(task(nodeAt(c.depth, c.bound, c.decision_priority))->get_priority(), c.expected);
        TearDown();
    }
}

// The width of a full binary tree at the node's depth, 2^depth, is weighed against multiples of
// the thread count, and equality still counts as within. At depth 4 there are 16 nodes: two
// threads give 16 <= 8 x 2 and target 3, one thread gives 16 > 8 and target 4. At depth 20 even
// 100000 threads fall short, as 1048576 is more than 800000.
TEST_F(NodeTaskTest, TargetFollowsDepthAndThreads)
{
    const struct {
        long long depth;
        long long threads;
        long long expected;
    } cases[] = {
        {0, 1, 1},   {3, 8, 1},       {3, 2, 2},   // 8 <= 4 x 2
        {3, 1, 3},                                 // 8 <= 8 x 1
        {4, 1, 4},   {4, 2, 3},       {15, 8, 4},  // 2^15 beyond 8 x 8
        {16, 64, 4}, {20, 100000, 4},              // deep nodes always wait four stamps
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " at " + std::to_string(c.threads) + " threads");
        make(VR_OBJGOAL_MINIMIZE, c.threads);
        EXPECT_EQ(task(nodeAt(c.depth, 0.0))->get_targeted_time_stamp(), c.expected);
        TearDown();
    }
}

TEST_F(NodeTaskTest, IdsAndExtraInformation)
{
    make();
    auto root = nodeAt(0, -kInf);
    EXPECT_EQ(task(root)->get_string_id(), "1_root_0_0");
    auto child = std::make_shared<NodeNLPBB>();
    child->father = root;
    child->depth = 1;
    child->bound = 2.5;
    // The decision's text shows the first, third and fourth arguments, here (3,1,1); the 0.5 does
    // not appear in it.
    child->branching_decision = std::make_unique<vorano::BranchingDecisionVariable>(3, 0.5, 1, 1);
    // The round is printed one higher and the attempt as it is: round 1 and attempt 2 end the id
    // in _2_2, and the round reads 2 again in the extra information.
    const std::unique_ptr<NodeTask> t = task(child, 1, 2);
    EXPECT_EQ(t->get_string_id(), "1_(3,1,1)_2_2");
    NodeTaskDynamicData dd(*t);
    // No solution yet: the best value is +infinity when minimising.
    EXPECT_EQ(t->get_extra_info(dd),
              "{\"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"inf\", \"TYPE\": \"NODE\", \"BOUND\": 2.500000, "
              "\"BRANCHING_DECISION\": \"(3,1,1)\", \"DEPTH\": 1, \"CUTTING_PLANE_ROUND\": 2,\"MULTI_START_SOLVE_ID\": "
              "3}");
    NodeTaskDynamicData rootData(*task(root));
    // A root has no branching decision to print, so the field must hold the word NONE.
    EXPECT_NE(task(root)->get_extra_info(rootData).find("\"BRANCHING_DECISION\": \"NONE\""), std::string::npos);
}

// Minimising takes the smaller value, so 7 with a user cutoff of 5 gives 5 and with 9 stays 7;
// maximising takes the larger, 9. With neither known the result is the infinity that cuts off
// nothing. An infeasible incumbent counts as none, since its objective proves nothing about
// feasible points.
TEST_F(NodeTaskTest, CutoffTakesTheBetterOfIncumbentAndUserCutoff)
{
    const struct {
        const char *what;
        int goal;
        bool best;
        bool best_feasible;
        double best_objective;
        double mip_cutoff;
        double expected;
    } cases[] = {
        {"nothing known", VR_OBJGOAL_MINIMIZE, false, false, 0, 1e20, kInf},
        {"feasible incumbent", VR_OBJGOAL_MINIMIZE, true, true, 7, 1e20, 7},
        {"infeasible incumbent", VR_OBJGOAL_MINIMIZE, true, false, 7, 1e20, kInf},
        {"user cutoff below", VR_OBJGOAL_MINIMIZE, true, true, 7, 5, 5},
        {"user cutoff above", VR_OBJGOAL_MINIMIZE, true, true, 7, 9, 7},
        {"maximising, nothing", VR_OBJGOAL_MAXIMIZE, false, false, 0, 1e20, -kInf},
        {"maximising, larger cutoff", VR_OBJGOAL_MAXIMIZE, true, true, 7, 9, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        make(c.goal);
        VR_context *t = machine->get_template();
        t->opt.objrange = 1e20;
        // A cutoff equal to objrange is not set by the user.
        t->opt.mip_cutoff = c.mip_cutoff;
        const double x[2] = {1, 0};
        vorano::Solution s(t, x, nullptr, c.best_objective, 0, 0, 1, "T");
        s.feasible = c.best_feasible;
        // The solution is built in every case, but a null pointer is passed where the case has no
        // incumbent, so its objective of 0 plays no part there.
        EXPECT_EQ(NodeTask::compute_cutoff(t, c.best ? &s : nullptr), c.expected);
        TearDown();
    }
}

// NaN and infinity need cases of their own: infinity minus its rounded value is NaN, and
// comparisons with NaN are false, so a test that only asks whether the distance to an integer
// exceeds the tolerance would let both through. The value 5 is integral yet refused, being above
// the upper bound 3.
TEST_F(NodeTaskTest, IntegralityNeedsFiniteValuesInsideTheBounds)
{
    make();
    VR_context *t = machine->get_template();
    // x0 integer in [0, 3]; x1 integer too (the program's types).
    const struct {
        const char *what;
        double x0;
        double x1;
        bool expected;
    } cases[] = {
        {"integral", 2.0, 1.0, true},           {"within the tolerance", 2.0 + 1e-9, 1.0, true},
        {"fractional", 2.5, 1.0, false},        {"not a number", kNaN, 1.0, false},
        {"infinite", kInf, 1.0, false},         {"integer outside the bounds", 5.0, 1.0, false},
        {"below the bounds", -1.0, 1.0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The point goes into vc, while the template passed beside it is left alone. Both entries
        // are rewritten for each case, so one fixture serves them all.
        vc->app_x[0] = c.x0;
        vc->app_x[1] = c.x1;
        EXPECT_EQ(NodeTask::is_relaxation_solution_integral(t, vc), c.expected);
    }
}

TEST_F(NodeTaskTest, BoundCheckNamesTheValueAndPrintsNothing)
{
    make();
    VR_context *t = machine->get_template();
    vc->app_x[0] = 3.5;  // fractional, above the upper bound 3
    vc->app_x[1] = 0.0;
    testing::internal::CaptureStdout();
    std::string text;
    // If nothing is thrown, text stays empty and the searches below fail, so the test also proves
    // that the exception comes. Catching it here lets the capture of stdout be ended afterwards.
    try {
        NodeTask::check_feasible_solution_bounds(t, vc);
    } catch (const std::logic_error &e) {
        text = e.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(text.find("variable_id: 0;"), std::string::npos) << text;
    EXPECT_NE(text.find(" > vorano_context->app_xUpBnds[variable_id] = 3.000000"), std::string::npos) << text;
    EXPECT_NE(text.find("(x = 3.5)"), std::string::npos) << text;
    // Inside its bounds a fractional value is for branching, not an error.
    vc->app_x[0] = 2.5;
    EXPECT_NO_THROW(NodeTask::check_feasible_solution_bounds(t, vc));
}

TEST_F(NodeTaskTest, PublicationCountsNodesOnlyWhenCounted)
{
    make();
    vorano::BnbTimeStampData &ts = machine->next();
    ts.open_nodes = 4;
    ts.processed_nodes = 10;
    auto n = nodeAt(2, 1.0);
    const std::unique_ptr<NodeTask> t = task(n);
    NodeTaskDynamicData counted(*t);
    // The counted flag is left at its default, which counts the node: processed goes from 10 to
    // 11, and the node itself leaves the open ones as its two children join.
    counted.children_created = 2;
    vorano::publish_node_task_data(counted, ts);
    EXPECT_EQ(ts.processed_nodes, 11);
    EXPECT_EQ(ts.open_nodes, 5);  // 4 + 2 - 1
    EXPECT_EQ(ts.max_depth, 2);
    ASSERT_EQ(ts.explored_nodes.size(), 1u);
    // A re-queue of the same node: its retry is open, the node not done.
    NodeTaskDynamicData requeued(*t);
    requeued.children_created = 1;
    requeued.counted = false;
    // Without the count nothing is taken off: open goes from 5 to 5 + 1 = 6 and processed stays at
    // 11.
    vorano::publish_node_task_data(requeued, ts);
    EXPECT_EQ(ts.processed_nodes, 11);
    EXPECT_EQ(ts.open_nodes, 6);
}

TEST_F(NodeTaskTest, PublishedSolutionIsKeptOnce)
{
    make();
    vorano::BnbTimeStampData &ts = machine->next();
    const std::unique_ptr<NodeTask> t = task(nodeAt(1, 0.0));
    const double x[2] = {1, 0};
    NodeTaskDynamicData a(*t), b(*t);
    // Two separate objects with the same point and objective, differing only in their last
    // argument, so the pool must recognise the duplicate by content and not by pointer or tag.
    a.solutions.push_back(std::make_shared<vorano::Solution>(machine->get_template(), x, nullptr, 1.0, 0, 0, 1, "A"));
    b.solutions.push_back(std::make_shared<vorano::Solution>(machine->get_template(), x, nullptr, 1.0, 0, 0, 1, "B"));
    vorano::publish_node_task_data(a, ts);
    vorano::publish_node_task_data(b, ts);
    EXPECT_EQ(ts.solution_pool->size(), 1);
}

// Three tasks publish into one record in two arrival orders. The sums are
// those of the tasks' start order, bit for bit: with 1e16, 1 and -1e16 the
// order matters in floating point ((1e16 + 1) - 1e16 is 0, (1e16 - 1e16) +
// 1 is 1).
TEST_F(NodeTaskTest, PseudoCostSumsAndLastNodeFollowStartOrder)
{
    make();
    const std::unique_ptr<NodeTask> t = task(nodeAt(1, 0.0));
    const double sums[3] = {1e16, 1.0, -1e16};
    const long long positions[3] = {2, 5, 9};
    // Indices into sums and positions, in order of arrival. Added as they arrive, the first order
    // would give (-1e16 + 1e16) + 1 = 1, so the 0 expected below shows that positions 2, 5, 9
    // decide.
    for (const std::vector<int> &order : {std::vector<int>{2, 0, 1}, std::vector<int>{1, 2, 0}}) {
        // Opens stamp 12 for the first order and 11 for the second, so that each starts from an
        // empty record and the count of 3 holds both times.
        machine->open(10 + order[0]);
        vorano::BnbTimeStampData &ts = machine->next();
        for (int k : order) {
            NodeTaskDynamicData dd(*t);
            dd.position = positions[k];
            // One entry per variable; only x1 is measured, and the check on entry 0 shows that
            // nothing spills over to x0.
            dd.pseudo_costs.resize(2);
            dd.pseudo_costs[1].up_count = 1;
            dd.pseudo_costs[1].up_sum = sums[k];
            vorano::publish_node_task_data(dd, ts);
        }
        EXPECT_EQ(ts.pseudo_costs[1].up_count, 3);
        EXPECT_EQ(ts.pseudo_costs[1].up_sum, 0.0);
        EXPECT_EQ(ts.pseudo_costs[0].up_count, 0);
    }
    // The last node's objective is the one of the largest start position,
    // whichever arrives last.
    machine->open(20);
    vorano::BnbTimeStampData &ts = machine->next();
    auto first = nodeAt(1, 0.0), second = nodeAt(1, 0.0);
    first->relaxation_value = 30.0;
    second->relaxation_value = 40.0;
    // The names refer to the start position, not to the arrival: the late task, at position 7, is
    // published first, and the early one, at position 3, must not replace its 30 with 40.
    const std::unique_ptr<NodeTask> late = task(first), early = task(second);
    NodeTaskDynamicData lateData(*late), earlyData(*early);
    lateData.position = 7;
    earlyData.position = 3;
    vorano::publish_node_task_data(lateData, ts);
    vorano::publish_node_task_data(earlyData, ts);
    EXPECT_EQ(ts.last_node_objective, 30.0);
    EXPECT_TRUE(ts.node_published);
}

}  // namespace

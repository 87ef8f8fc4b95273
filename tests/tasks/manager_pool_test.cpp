// The best-first task manager, the local node manager and the solution pool.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "task_fixture.h"
#include "tasks/node_manager.h"
#include "tasks/task_manager.h"

namespace {

using namespace tasktest;
using treesearch::AbstractNode;
using treesearch::BfsMachineTaskManager;
using treesearch::DfsLocalNodeManager;
using treesearch::SolutionPool;
using TaskNode = AbstractTask::TaskNode;

// A task placed at a given node of the task tree, without a machine run.
class PlacedTask : public ScriptedTask {
public:
    // The target of 1 and the empty body are fillers: these tests only order tasks and never run
    // them.
    PlacedTask(AbstractMachineGlobalData &m, std::shared_ptr<TaskNode> node, std::vector<double> priority)
        : ScriptedTask(m, 1, {}, std::move(priority))
    {
        // Set by hand because the tests give tasks straight to a manager. The node supplies the
        // string id and the tie-break between equal priorities.
        task_node_ = std::move(node);
    }
};

// Empties the manager and returns the ids in pop order. The loop ends on the null that
// pop_best_task gives once nothing is left.
std::vector<std::string> drain(BfsMachineTaskManager &manager)
{
    std::vector<std::string> order;
    while (auto t = manager.pop_best_task()) order.push_back(t->get_string_id());
    return order;
}

// Every case adds its tasks in the reverse of the expected order, so a manager that merely kept
// insertion order would fail each one.
TEST(TaskManagerTest, PopsBySmallestPriorityVectorThenTaskOrder)
{
    RecordingMachine m(threads(2));
    auto r0 = make_node(0), r1 = make_node(1), r2 = make_node(2), r3 = make_node(3);
    // A chain below root 3, one level deeper each time: d1 is 3_0, d2 is 3_0_0 and d3 is 3_0_0_0.
    auto d1 = make_node(4, r3);
    auto d2 = make_node(5, d1);
    auto d3 = make_node(6, d2);
    auto s0 = make_node(7, r0), s1 = make_node(8, r0);
    struct Case {
        const char *what;
        std::vector<std::pair<std::shared_ptr<TaskNode>, std::vector<double>>> added;  // in this order
        std::vector<std::string> expected;
    } cases[] = {
        {"priority vectors, a proper prefix is smaller",
         {{r0, {1.0, 5.0}}, {r1, {1.0}}, {r2, {0.5, 9.0}}},
         {"2", "1", "0"}},
        {"equal priorities: depth 3 before depth 2", {{d2, {4.0}}, {d3, {4.0}}}, {"3_0_0_0", "3_0_0"}},
        {"equal priorities: siblings by child number", {{s1, {2.0}}, {s0, {2.0}}}, {"0_0", "0_1"}},
        {"equal priorities: roots by id", {{r2, {}}, {r1, {}}}, {"1", "2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BfsMachineTaskManager manager(m);
        for (const auto &[node, priority] : c.added) manager.add_task(std::make_unique<PlacedTask>(m, node, priority));
        EXPECT_EQ(manager.get_number_of_tasks(), static_cast<long long>(c.added.size()));
        ASSERT_NE(manager.get_best_task(), nullptr);
        // Looking at the best task must not remove it: the drain below still expects the full
        // list, this task included.
        EXPECT_EQ(manager.get_best_task()->get_string_id(), c.expected.front());
        EXPECT_EQ(drain(manager), c.expected);
    }
}

TEST(TaskManagerTest, EmptyManagerGivesNothing)
{
    RecordingMachine m(threads(2));
    BfsMachineTaskManager manager(m);
    EXPECT_EQ(manager.pop_best_task(), nullptr);
    EXPECT_EQ(manager.get_best_task(), nullptr);
    EXPECT_EQ(manager.get_number_of_tasks(), 0);
}

// A NaN compares unequal to everything, which would make the heap's order
// depend on the order of insertion: such a task is refused, by the manager
// and already by the machine's add_task, and stays with the caller.
TEST(TaskManagerTest, NanPriorityIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RecordingMachine m(threads(2));
    BfsMachineTaskManager manager(m);
    // The NaN stands behind an ordinary 1.0, so checking the first entry alone would miss it. The
    // variable has the base pointer type on purpose: from a unique_ptr<PlacedTask>, the call would
    // first convert into a temporary, which would take the task and leave `bad` null even when the
    // manager refuses it.
    std::unique_ptr<AbstractTask> bad = std::make_unique<PlacedTask>(m, make_node(0), std::vector<double>{1.0, nan});
    EXPECT_THROW(manager.add_task(std::move(bad)), std::invalid_argument);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(manager.get_number_of_tasks(), 0);

    std::unique_ptr<AbstractTask> refused = task(m, 1, {}, {nan});
    try {
        m.add_task(nullptr, std::move(refused));
        FAIL() << "a NaN priority was accepted";
    } catch (const std::invalid_argument &e) {
        EXPECT_NE(std::string(e.what()).find("NaN"), std::string::npos) << e.what();
    }
    EXPECT_NE(refused, nullptr);
    // The refusal must leave no trace in the machine: it has no task to wait for and ends normally
    // with 0.
    EXPECT_EQ(m.run(), 0);
}

// A node with a settable priority. Here the larger value is better, the opposite of the tasks'
// priority vectors, where the smallest comes first.
struct Node : AbstractNode {
    double priority = 0.0;
    double get_priority() const override { return priority; }
};

// Links the node to its father and derives its depth from it. The child number is left alone, so a
// test that looks at string ids sets it itself.
std::shared_ptr<Node> node(const std::shared_ptr<Node> &father, double priority = 0.0, long long younger = 0)
{
    auto n = std::make_shared<Node>();
    n->priority = priority;
    n->younger_siblings = younger;
    if (father) {
        n->father = father;
        n->depth = father->depth + 1;
    }
    return n;
}

// The id joins the child numbers from the root down with commas, while task ids use underscores.
TEST(NodeManagerTest, StringIdsOfNodes)
{
    auto r = node(nullptr);
    auto a = node(r);
    a->child_number = 1;
    auto b = node(a);
    b->child_number = 0;
    EXPECT_EQ(r->get_string_id(), "0");
    EXPECT_EQ(b->get_string_id(), "0,1,0");
}

// Depth is counted relative to r, so r itself (0) is within the limit and its children (1) are
// beyond it. Children set aside still count as held, yet stop() is true once only they remain.
// Popping them does not raise the popped count, which stays at 1 for r.
TEST(NodeManagerTest, RelativeDepthZeroSetsChildrenAsideAndHandsThemOutLastInFirstOut)
{
    auto r = node(nullptr);
    DfsLocalNodeManager::Parameters p;
    p.maximum_relative_depth = 0;
    DfsLocalNodeManager manager(r, p);
    manager.add_node(r);
    EXPECT_FALSE(manager.stop());
    EXPECT_EQ(manager.pop_best_node(), r);
    auto c1 = node(r), c2 = node(r);
    manager.add_node(c1);
    manager.add_node(c2);
    EXPECT_EQ(manager.get_number_of_nodes(), 2);
    EXPECT_TRUE(manager.stop());
    EXPECT_EQ(manager.pop_best_node(), c2);
    EXPECT_EQ(manager.pop_best_node(), c1);
    EXPECT_EQ(manager.get_number_of_popped_nodes(), 1);
}

// Each node is popped right after it is added, which fixes the popped depths as 1, 2, 3, 2. Only
// the last step fails to go deeper, hence one backtrack.
TEST(NodeManagerTest, BacktracksAreCounted)
{
    auto r = node(nullptr);
    auto d1 = node(r), d2 = node(d1), d3 = node(d2), e2 = node(d1);
    DfsLocalNodeManager manager(r, {});
    for (auto &n : {d1, d2, d3, e2}) {
        manager.add_node(n);
        EXPECT_EQ(manager.pop_best_node(), n);
    }
    EXPECT_EQ(manager.get_number_of_backtracks(), 1);
    EXPECT_EQ(manager.get_number_of_popped_nodes(), 4);
}

TEST(NodeManagerTest, LargerPriorityPopsFirstAmongEqualDepthsButDeeperStaysOnTop)
{
    auto r = node(nullptr);
    DfsLocalNodeManager manager(r, {});
    auto low = node(r, 1.0), high = node(r, 5.0), mid = node(r, 3.0);
    manager.add_node(high);
    manager.add_node(low);  // sinks below high
    manager.add_node(mid);  // sinks below high, above low
    auto deep = node(low, -7.0);
    manager.add_node(deep);  // deeper than the node below: stays on top
    std::vector<std::shared_ptr<AbstractNode>> order;
    while (manager.get_number_of_nodes() > 0) order.push_back(manager.pop_best_node());
    // Shared pointers compare by address, so this checks that the very nodes handed in come back.
    EXPECT_EQ(order, (std::vector<std::shared_ptr<AbstractNode>>{deep, high, mid, low}));
}

TEST(NodeManagerTest, StoppingRules)
{
    auto r = node(nullptr);
    struct Case {
        const char *what;
        DfsLocalNodeManager::Parameters p;
        bool expected;
    };
    // Popped: depths 1, 2, 3, then a depth-1 node is on top (a backtrack of
    // depth gap 2 would come next), and a depth-1 node is still held.
    auto build = [&](const DfsLocalNodeManager::Parameters &p) {
        auto m = std::make_unique<DfsLocalNodeManager>(r, p);
        auto a = node(r), b = node(a), c = node(b);
        // Added first and left in place, this is the depth-1 node that lies on top once the chain
        // a, b, c has been popped.
        m->add_node(node(r));
        for (auto &n : {a, b, c}) {
            m->add_node(n);
            m->pop_best_node();
        }
        return m;
    };
    DfsLocalNodeManager::Parameters none, maxNodes, minNodes, gap, backtracks, maxSiblings;
    maxNodes.maximum_number_of_nodes = 3;
    // With three nodes popped, the gap of 3 - 1 = 2 exceeds the limit of 1, but the minimum of 4
    // is not reached yet, so the search goes on.
    minNodes.maximum_depth_gap = 1;
    minNodes.minimum_number_of_nodes = 4;
    gap.maximum_depth_gap = 1;
    backtracks.maximum_number_of_backtracks = 0;
    maxSiblings.maximum_younger_siblings = 0;
    const Case cases[] = {
        {"no limits", none, false},
        {"three nodes popped", maxNodes, true},
        {"minimum not reached wins over the depth gap", minNodes, false},
        {"depth gap 2 above a limit of 1", gap, true},
        {"the next pop would be a backtrack", backtracks, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(build(c.p)->stop(), c.expected);
    }
    // The nodes from build() have no younger siblings, so this limit needs nodes of its own.
    DfsLocalNodeManager siblings(r, maxSiblings);
    siblings.add_node(node(r, 0.0, 1));
    siblings.add_node(node(r, 0.0, 0));
    EXPECT_EQ(siblings.get_number_of_nodes(), 2);
    siblings.pop_best_node();
    EXPECT_TRUE(siblings.stop());  // the one with a younger sibling was set aside
}

// The machine is a fixture member, so each test gets a fresh one that outlives the pools built on
// it.
class PoolTest : public ::testing::Test {
protected:
    RecordingMachine machine{threads(2)};
};

// Going up, 11 and 12 push out 1 and 2; going down, the pool is already full when 2 and 1 arrive,
// and they are turned away.
TEST_F(PoolTest, KeepsTheTenBestWhateverTheOrder)
{
    SolutionPool forward(machine, 10), backward(machine, 10);
    for (long long v = 1; v <= 12; ++v) forward.add_solution(solution(v));
    for (long long v = 12; v >= 1; --v) backward.add_solution(solution(v));
    const std::vector<long long> best10{12, 11, 10, 9, 8, 7, 6, 5, 4, 3};
    EXPECT_EQ(pool_values(forward), best10);
    EXPECT_EQ(pool_values(backward), best10);
    EXPECT_EQ(value_of(forward.get_best_solution()), 12);
}

TEST_F(PoolTest, FullPoolTakesOnlyStrictlyBetterThanItsWorst)
{
    SolutionPool pool(machine, 10);
    // Fills the pool exactly; its worst solution is now value 1 with tag 5.
    for (long long v = 1; v <= 10; ++v) pool.add_solution(solution(v, 5));
    pool.add_solution(solution(1, 5));  // equivalent to the worst
    EXPECT_EQ(pool.size(), 10);
    pool.add_solution(solution(1, 9));  // worse than the worst (same value, larger tag)
    EXPECT_EQ(pool_values(pool).back(), 1);
    pool.add_solution(solution(1, 2));  // better than the worst: it enters, the former worst leaves
    EXPECT_EQ(pool.size(), 10);
    // Solutions are held best first, so the last one is the worst. Tag 2 shows that the newcomer
    // replaced the one with tag 5.
    EXPECT_EQ(static_cast<const ValueSolution &>(**pool.get_solutions().rbegin()).tag, 2);
    // This one beats the worst, so a full pool alone would not keep it out; the equivalent
    // solution already held does.
    pool.add_solution(solution(7, 5));  // already held
    EXPECT_EQ(pool.size(), 10);
    // Null is ignored. The knapsack node tasks rely on this when they publish counters without a
    // solution, as pruned nodes do.
    pool.add_solution(nullptr);
    EXPECT_EQ(pool.size(), 10);
}

// Callers must expect null here, as incumbent_of in the knapsack workload does by taking 0
// instead.
TEST_F(PoolTest, EmptyPoolHasNoBest)
{
    SolutionPool pool(machine, 10);
    EXPECT_EQ(pool.get_best_solution(), nullptr);
}

}  // namespace

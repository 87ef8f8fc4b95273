// Task nodes: string ids, the tie-break order, and what add_task gives a task.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "common/temp_dir.h"
#include "task_fixture.h"

namespace {

using namespace tasktest;
using TaskNode = AbstractTask::TaskNode;

std::shared_ptr<TaskNode> root(long long id) { return make_node(id); }

std::shared_ptr<TaskNode> child(const std::shared_ptr<TaskNode> &father, long long id) { return make_node(id, father); }

// The nodes are built by hand, without a machine. Their ids are deliberately out of order, so a
// string id made from anything but the root's id and the child numbers would not match.
TEST(TaskNodeTest, StringIdsFollowChildNumbersNotIds)
{
    // Creation order matters: make_node takes each child number from the father's counter. Thus b
    // is child 1 of root 7, and c, made first under b, becomes 7_1_0 although its id is 3.
    auto r = root(7);
    auto a = child(r, 40);
    auto b = child(r, 12);
    auto c = child(b, 3);
    auto d = child(b, 99);
    auto e = child(b, 1);
    EXPECT_EQ(r->get_string_id(), "7");
    EXPECT_EQ(a->get_string_id(), "7_0");
    EXPECT_EQ(b->get_string_id(), "7_1");
    EXPECT_EQ(c->get_string_id(), "7_1_0");
    EXPECT_EQ(d->get_string_id(), "7_1_1");
    EXPECT_EQ(e->get_string_id(), "7_1_2");
}

TEST(TaskNodeTest, CompareOrdersDeeperFirstThenBranchThenRootId)
{
    auto r3 = root(3), r5 = root(5);
    auto r3c0 = child(r3, 10), r3c1 = child(r3, 11);
    auto r5c0 = child(r5, 12), r5c1 = child(r5, 13);
    // The inner call makes a node of depth 2 under r5c1. The result descends from root 5, so
    // placing it before r3c0 shows that depth outweighs the root id.
    auto deep = child(child(r5c1, 14), 15);  // depth 3
    struct Case {
        const char *what;
        std::shared_ptr<TaskNode> first, second;  // first comes before second
    } cases[] = {
        {"two roots: the smaller id", r3, r5},
        {"two siblings: the smaller child number", r3c0, r3c1},
        {"second child of a root before first child of a later root", r3c1, r5c0},
        {"depth 3 before depth 2 whatever the fathers", deep, r3c0},
        {"depth 1 before a root", r5c1, r3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // compare is true when its first argument comes later in the order, hence the seemingly
        // reversed expectations.
        EXPECT_FALSE(AbstractTask::compare(c.first, c.second));
        EXPECT_TRUE(AbstractTask::compare(c.second, c.first));
    }
    // A node must not compare as later than itself, as a strict ordering for sorting requires.
    EXPECT_FALSE(AbstractTask::compare(r3c1, r3c1));
}

// Tasks added through a running machine get their nodes from add_task: the
// root with id 7 (after seven other roots) and its two children, each of
// which adds five tasks.
TEST(TaskNodeTest, MachineGivesDepthsChildNumbersAndStringIds)
{
    RecordingMachine m(threads(2));
    // Guards both vectors, since the two children may run at once on different threads.
    std::mutex mutex;
    std::vector<std::string> grandchildren;
    std::vector<long long> depths;
    for (int i = 0; i < 7; ++i) m.add_task(nullptr, task(m, 1));
    m.add_task(nullptr, task(m, 1, [&](ScriptedTask &root) {
                   EXPECT_EQ(root.get_string_id(), "7");
                   EXPECT_EQ(root.get_node()->depth, 0);
                   for (int c = 0; c < 2; ++c) {
                       // This body can run after the root's body has returned, so it may use the
                       // test's locals but not `root` or `c`.
                       root.add_task(task(m, 1, [&](ScriptedTask &self) {
                           for (int g = 0; g < 5; ++g) {
                               auto grandchild = task(m, 1);
                               // Taken before the move, which leaves the unique_ptr empty; the
                               // string id and depth are read only once add_task has supplied the
                               // node.
                               ScriptedTask *raw = grandchild.get();
                               self.add_task(std::move(grandchild));
                               std::lock_guard<std::mutex> lock(mutex);
                               grandchildren.push_back(raw->get_string_id());
                               depths.push_back(raw->get_node()->depth);
                           }
                       }));
                   }
               }));
    ASSERT_EQ(m.run(), 0);
    // The two children may append in any interleaving, so the ids are sorted first; the depths are
    // all 2 and need no sorting.
    std::sort(grandchildren.begin(), grandchildren.end());
    EXPECT_EQ(grandchildren, (std::vector<std::string>{"7_0_0", "7_0_1", "7_0_2", "7_0_3", "7_0_4", "7_1_0", "7_1_1",
                                                       "7_1_2", "7_1_3", "7_1_4"}));
    EXPECT_EQ(depths, std::vector<long long>(10, 2));
    // Eight roots, two children and ten grandchildren: run must have finished all 20 before
    // returning.
    EXPECT_EQ(m.get_number_of_finished_tasks(), 8 + 2 + 10);
}

// A successor starts only once its predecessor has finished, and no earlier
// than the stamp in which the predecessor's results become visible, even
// when its own start stamp came long before.
TEST(TaskModelTest, SuccessorWaitsForPredecessorAndItsTarget)
{
    for (long long n : {1, 3}) {
        SCOPED_TRACE(n);
        vrtest::TempDir dir;
        Parameters p = threads(n);
        p.gantt_chart_output_prefix = dir.file("chart");
        RecordingMachine m(p);
        auto predecessor = task(m, 3);
        auto successor = task(m, 1);
        // The link is made while both pointers still own their tasks; the moves below empty them.
        successor->add_predecessor(*predecessor);
        EXPECT_EQ(successor->get_number_of_unfinished_predecessors(), 1);
        ASSERT_EQ(predecessor->get_successors().size(), 1u);
        // Added first, the successor gets id 0 and the predecessor id 1, so the expected row order
        // 1, 0 comes from the dependency and not from the ids.
        m.add_task(nullptr, std::move(successor));
        m.add_task(nullptr, std::move(predecessor));
        EXPECT_EQ(m.run(), 0);
        const auto &rows = m.get_gantt_tasks();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].node_id, "1");
        EXPECT_EQ(rows[1].node_id, "0");
        EXPECT_GE(rows[1].time_stamp, rows[0].targeted_time_stamp);
        // The predecessor asks for 3, but a single thread is expected to record 1. With three
        // threads the target stays 3, so the check above demands that the successor start at stamp
        // 3 or later.
        EXPECT_EQ(rows[0].targeted_time_stamp, n == 1 ? 1 : 3);
    }
}

}  // namespace

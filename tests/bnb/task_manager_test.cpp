// The branch-and-bound task manager: the RENS and RINS slots with their
// interval of 512 requests and the rule that the newer task keeps a slot, the restart gate, and the counts and the
// destruction order. The expected sequences are counted by hand from the
// rules: a slot task goes out when the request number exceeds its last
// hand-out by more than 512, or when nothing queues.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bnb/task_manager.h"
#include "bnb_fixture.h"

namespace {

using bnbtest::idOf;
using bnbtest::MarkedTask;
using vorano::MachineTaskManager;

class TaskManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = bnbtest::buildProgram(&out);
        machine = std::make_unique<bnbtest::LaidOutMachine>(vc);
        machine->open(0);
        manager = std::make_unique<MachineTaskManager>(*machine);
    }
    void TearDown() override
    {
        manager.reset();
        machine.reset();
        VR_free(&vc);
    }
    std::unique_ptr<MarkedTask> task(long long id, double priority, long long restart = -1, bool rens = false,
                                     bool rins = false)
    {
        return std::make_unique<MarkedTask>(*machine, id, priority, restart, rens, rins, &destroyed);
    }
    void queue(long long id, double priority, long long restart = -1)
    {
        manager->add_task(task(id, priority, restart));
    }

    vrtest::Captured out;
    VR_context *vc = nullptr;
    std::unique_ptr<bnbtest::LaidOutMachine> machine;
    std::unique_ptr<MachineTaskManager> manager;
    std::vector<long long> destroyed;
};

TEST_F(TaskManagerTest, NewerSlotTaskReplacesTheWaitingOne)
{
    manager->add_task(task(1, 0.0, -1, true));
    manager->add_task(task(2, 0.0, -1, true));
    EXPECT_EQ(destroyed, (std::vector<long long>{1}));
    manager->add_task(task(3, 0.0, -1, false, true));
    manager->add_task(task(4, 0.0, -1, false, true));
    EXPECT_EQ(destroyed, (std::vector<long long>{1, 3}));
    EXPECT_EQ(manager->get_number_of_tasks(), 2);
    // Both slots, empty queue: RENS first, RINS at the next request.
    EXPECT_EQ(idOf(manager->pop_best_task()), 2);
    EXPECT_EQ(idOf(manager->pop_best_task()), 4);
    EXPECT_EQ(manager->get_number_of_tasks(), 0);
    EXPECT_EQ(manager->pop_best_task(), nullptr);
}

TEST_F(TaskManagerTest, TheNewerSlotTaskStaysWhateverTheOrderTheyArriveIn)
{
    // Tasks that become available in one time stamp are handed in in no
    // fixed order: the one made later (the larger id) keeps the slot.
    manager->add_task(task(6, 0.0, -1, true));
    manager->add_task(task(5, 0.0, -1, true));
    manager->add_task(task(8, 0.0, -1, false, true));
    manager->add_task(task(7, 0.0, -1, false, true));
    EXPECT_EQ(destroyed, (std::vector<long long>{5, 7}));
    EXPECT_EQ(idOf(manager->pop_best_task()), 6);
    EXPECT_EQ(idOf(manager->pop_best_task()), 8);
}

// Tasks made by tasks that ran at once get their ids in the order they
// happened to be added: of two made during the search, the newer is the one
// whose father started later, and of one father the later child.
TEST_F(TaskManagerTest, TheNewerSlotTaskFollowsTheFathersNotTheIds)
{
    auto made = [&](long long id, long long father_position, long long child_number, bool rens) {
        auto t = task(id, 0.0, -1, rens, !rens);
        const auto &node = static_cast<const treesearch::AbstractTask &>(*t).get_node();
        node->father_position = father_position;
        node->child_number = child_number;
        return t;
    };
    for (bool later_first : {false, true}) {
        SCOPED_TRACE(later_first);
        destroyed.clear();
        auto early = made(9, 4, 0, true), late = made(3, 7, 0, true);
        auto older = made(12, 8, 0, false), younger = made(11, 8, 1, false);
        if (later_first) std::swap(early, late), std::swap(older, younger);
        manager->add_task(std::move(early));
        manager->add_task(std::move(late));
        manager->add_task(std::move(older));
        manager->add_task(std::move(younger));
        EXPECT_EQ(destroyed, (std::vector<long long>{9, 12}));
        EXPECT_EQ(idOf(manager->pop_best_task()), 3);
        EXPECT_EQ(idOf(manager->pop_best_task()), 11);
    }
}

TEST_F(TaskManagerTest, SlotTaskWaitsMoreThan512RequestsBehindAQueue)
{
    for (long long k = 0; k < 600; ++k) queue(100 + k, static_cast<double>(k));
    manager->add_task(task(1, 0.0, -1, true));
    EXPECT_EQ(manager->get_number_of_tasks(), 601);
    // Its first chance: request 1.
    EXPECT_EQ(idOf(manager->pop_best_task()), 1);
    manager->add_task(task(2, 0.0, -1, true));
    // Requests 2 to 513 give the queue in priority order; 514 > 1 + 512.
    for (long long k = 0; k < 512; ++k) ASSERT_EQ(idOf(manager->pop_best_task()), 100 + k) << "request " << k + 2;
    EXPECT_EQ(idOf(manager->pop_best_task()), 2);
    EXPECT_EQ(manager->pop_count, 514);
    EXPECT_EQ(manager->last_rens_pop, 514);
    EXPECT_EQ(manager->get_number_of_tasks(), 600 - 512);
}

TEST_F(TaskManagerTest, SlotTaskGoesOutEarlyOnceTheQueueRunsEmpty)
{
    queue(10, 1.0);
    queue(11, 2.0);
    manager->add_task(task(1, 0.0, -1, false, true));
    EXPECT_EQ(idOf(manager->pop_best_task()), 1);  // request 1: first chance
    manager->add_task(task(2, 0.0, -1, false, true));
    EXPECT_EQ(idOf(manager->pop_best_task()), 10);
    EXPECT_EQ(idOf(manager->pop_best_task()), 11);
    // Request 4: far inside the interval, but nothing queues.
    EXPECT_EQ(idOf(manager->pop_best_task()), 2);
    EXPECT_EQ(manager->last_rins_pop, 4);
}

TEST_F(TaskManagerTest, LaterRestartWaitsWhileNodesOfTheCurrentOneAreOpen)
{
    vorano::BnbTimeStampData &ts = machine->cur();
    ts.current_restart = 0;
    ts.open_nodes = 3;
    queue(7, 1.0, 1);
    EXPECT_EQ(manager->pop_best_task(), nullptr);
    EXPECT_EQ(manager->get_number_of_tasks(), 1);
    // A task of the current restart (or of none) is not held back.
    queue(8, 0.5, 0);
    queue(9, 0.25, -1);
    EXPECT_EQ(idOf(manager->pop_best_task()), 9);
    EXPECT_EQ(idOf(manager->pop_best_task()), 8);
    EXPECT_EQ(manager->pop_best_task(), nullptr);
    ts.open_nodes = 0;
    EXPECT_EQ(idOf(manager->pop_best_task()), 7);
}

TEST_F(TaskManagerTest, DestroysTheQueueThenRinsThenRens)
{
    manager->add_task(task(1, 0.0, -1, true));
    manager->add_task(task(2, 0.0, -1, false, true));
    queue(3, 2.0);
    queue(4, 1.0);
    manager.reset();
    ASSERT_EQ(destroyed.size(), 4u);
    EXPECT_EQ(destroyed[2], 2);
    EXPECT_EQ(destroyed[3], 1);
}

}  // namespace

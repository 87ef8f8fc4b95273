// The machine's run, add_task, stop conditions and the report of failures.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <stdexcept>

#include "task_fixture.h"

namespace {

using namespace tasktest;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

const char *const kBlockHead = "\nInternal error:\n===============\n";

TEST(MachineTest, MachineWithoutTasksEndsAtOnce)
{
    for (long long n : {0, 1, 2, 5}) {
        SCOPED_TRACE(n);
        RecordingMachine m(threads(n));
        EXPECT_EQ(m.get_current_time_stamp(), -1);
        EXPECT_EQ(m.run(), 0);
        EXPECT_EQ(m.get_current_time_stamp(), 0);
        EXPECT_TRUE(m.callbacks.empty());
        EXPECT_TRUE(m.has_record(0));
    }
}

// One thread: every task targets the next stamp whatever it asks, one task
// starts per stamp, and a postponement changes nothing.
TEST(MachineTest, OneThreadRunsOneTaskPerStampTargetingTheNext)
{
    RecordingMachine m(threads(1, 8));
    for (int i = 0; i < 3; ++i) {
        m.add_task(nullptr, task(m, 4, [&](ScriptedTask &self) { m.change_targeted_time_stamp(self, 3); }));
    }
    EXPECT_EQ(m.run(), 0);
    EXPECT_EQ(m.callbacks, (std::vector<long long>{1, 2, 3}));
    EXPECT_EQ(m.chosen, (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {}}));
}

// The only task targets 4: it starts in 0 and at its finish the clock steps
// through 1, 2, 3 and 4, one callback each.
TEST(MachineTest, OnlyTaskTargetingKStepsTheClockToK)
{
    RecordingMachine m(threads(3));
    m.add_task(nullptr, task(m, 4));
    EXPECT_EQ(m.run(), 0);
    EXPECT_EQ(m.callbacks, (std::vector<long long>{1, 2, 3, 4}));
}

// A task's node records its father's start position, the same in every run
// (ids follow the order in which running tasks happen to add their children).
TEST(MachineTest, NodesRecordTheirFathersStartPosition)
{
    RecordingMachine m(threads(2));
    std::atomic<long long> grandchild_father_position{-9}, child_position{-9};
    std::shared_ptr<treesearch::AbstractTask::TaskNode> first, second;
    m.add_task(nullptr, task(m, 1, [&](ScriptedTask &root) {
                   auto a = task(m, 1, [&](ScriptedTask &child) {
                       child_position = m.get_task_position(child);
                       auto g = task(m, 1);
                       const ScriptedTask &made = *g;
                       child.add_task(std::move(g));
                       grandchild_father_position = made.get_node()->father_position;
                   });
                   auto b = task(m, 1);
                   const ScriptedTask &ra = *a, &rb = *b;
                   root.add_task(std::move(a));
                   root.add_task(std::move(b));
                   first = ra.get_node();
                   second = rb.get_node();
               }));
    ASSERT_EQ(m.run(), 0);
    EXPECT_EQ(first->father_position, 0);
    EXPECT_EQ(second->father_position, 0);
    EXPECT_EQ(first->child_number, 0);
    EXPECT_EQ(second->child_number, 1);
    EXPECT_GT(child_position.load(), 0);
    EXPECT_EQ(grandchild_father_position.load(), child_position.load());
}

TEST(MachineTest, AddTaskRefusesWrongUse)
{
    // One task per stamp, so the second root waits in the manager while the
    // first runs.
    RecordingMachine m(threads(2, 1));
    try {
        m.add_task(nullptr, nullptr);
        FAIL();
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Input task must not be 'nullptr'.");
    }
    std::unique_ptr<AbstractTask> zero = task(m, 0);
    try {
        m.add_task(nullptr, std::move(zero));
        FAIL();
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(),
                     "A task can only target time stamps greater or equal to its starting time stamp + 1. Added task 0 "
                     "targets its starting time stamp + 0.");
    }
    EXPECT_NE(zero, nullptr);  // a refused task stays with the caller

    // A father that is not running: one that waits for its start, and one
    // that was never handed to the machine.
    AbstractTask *waiting = nullptr;
    auto stray = task(m, 1);
    std::string waitingText, strayText;
    m.add_task(nullptr, task(m, 1, [&](ScriptedTask &) {
                   try {
                       m.add_task(waiting, task(m, 1));
                   } catch (const std::invalid_argument &e) {
                       waitingText = e.what();
                   }
                   try {
                       m.add_task(stray.get(), task(m, 1));
                   } catch (const std::invalid_argument &e) {
                       strayText = e.what();
                   }
               }));
    auto later = task(m, 1);
    waiting = later.get();
    m.add_task(nullptr, std::move(later));
    EXPECT_EQ(m.run(), 0);
    EXPECT_EQ(waitingText,
              "The father of a task must be a currently running task. Task '1_0', id: '2'. Father: '1' id '1'.");
    EXPECT_EQ(strayText,
              "The father of a task must be a currently running task. Task '3', id: '3'. Father: '' id 'none'.");
}

// A task throwing a standard exception: the block on standard error, the
// other workers finish their tasks and leave, run returns 1.
TEST(MachineTest, TaskExceptionIsReportedAndStopsTheMachine)
{
    for (long long n : {1, 3}) {
        SCOPED_TRACE(n);
        RecordingMachine m(threads(n));
        std::atomic<int> roots{0}, children{0};
        m.add_task(nullptr, task(m, 1, [&](ScriptedTask &) { throw std::runtime_error("x"); }, {0.0}));
        for (int i = 0; i < 4; ++i) {
            m.add_task(nullptr, task(m, 1,
                                     [&](ScriptedTask &self) {
                                         ++roots;
                                         self.add_task(task(m, 1, [&](ScriptedTask &) { ++children; }));
                                     },
                                     {1.0}));
        }
        CaptureStderr();
        EXPECT_EQ(m.run(), 1);
        EXPECT_EQ(GetCapturedStderr(), std::string(kBlockHead) + "x\n\n");
        EXPECT_EQ(m.get_status(), 1);
        EXPECT_TRUE(m.needs_to_end());
        // The failing task starts first; the tasks other workers had taken
        // finish, nothing starts after the failure.
        EXPECT_EQ(children.load(), 0);
        if (n == 1) {
            EXPECT_EQ(roots.load(), 0);
        }
    }
}

// Anything else thrown from a task is caught too: nothing may unwind out of
// the workers' OpenMP region.
TEST(MachineTest, NonStandardExceptionFromTaskIsReported)
{
    for (long long n : {1, 2}) {
        SCOPED_TRACE(n);
        RecordingMachine m(threads(n));
        m.add_task(nullptr, task(m, 1, [](ScriptedTask &) { throw 42; }));
        CaptureStderr();
        EXPECT_EQ(m.run(), 1);
        EXPECT_EQ(GetCapturedStderr(), std::string(kBlockHead) + "Unknown exception.\n\n");
    }
}

TEST(MachineTest, TimeLimitZeroStopsAfterTheFirstFinish)
{
    Parameters p = threads(2);
    p.time_limit = 0.0;
    RecordingMachine m(p);
    std::atomic<int> children{0};
    m.add_task(nullptr, task(m, 1, [&](ScriptedTask &self) {
                   for (int i = 0; i < 3; ++i) self.add_task(task(m, 1, [&](ScriptedTask &) { ++children; }));
               }));
    EXPECT_EQ(m.run(), 0);
    EXPECT_TRUE(m.needs_to_end());
    EXPECT_EQ(children.load(), 0);
    EXPECT_EQ(m.get_number_of_finished_tasks(), 1);
}

// Tasks that never get a chance to start (a predecessor never handed to the
// machine) would leave every worker waiting for ever: the machine reports it.
TEST(MachineTest, TaskThatCanNeverStartIsReportedNotWaitedFor)
{
    for (long long n : {1, 4}) {
        SCOPED_TRACE(n);
        RecordingMachine m(threads(n));
        auto never = task(m, 1);
        auto blocked = task(m, 1);
        blocked->add_predecessor(*never);
        m.add_task(nullptr, task(m, 2));
        m.add_task(nullptr, std::move(blocked));
        CaptureStderr();
        EXPECT_EQ(m.run(), 1);
        const std::string err = GetCapturedStderr();
        EXPECT_NE(err.find("The task machine cannot go on"), std::string::npos) << err;
        EXPECT_NE(err.find("1 tasks remain"), std::string::npos) << err;
    }
}

// The base callback's progress lines, to a stream of the owner's choosing.
TEST(MachineTest, BaseCallbackWritesProgressLines)
{
    AbstractMachineGlobalData m(threads(2));
    std::ostringstream out;
    m.set_progress_stream(&out);
    m.add_task(nullptr, task(m, 1, [&](ScriptedTask &self) {
                   m.update_next_targeted_time_stamp_data(self, [](Record &r) {
                       r.number_of_created_nodes += 3;
                       r.number_of_processed_nodes += 1;
                   });
               }));
    EXPECT_EQ(m.run(), 0);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("Pass to time stamp 1; Time: ", 0), 0u) << text;
    EXPECT_NE(text.find(".\nTasks - Not yet: 0; Task manager: 0; Current: 0; Running: 0; Finished: 1\n"
                        "Nodes - Created nodes: 3; Processed nodes: 1; Unprocessed nodes: 2.\n"),
              std::string::npos)
        << text;
}

}  // namespace

// The clock advance: when the clock moves, postponements, successors, the
// choice of tasks, the merge of pools, publications, and failures of the
// subclass hooks during an advance.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "task_fixture.h"

namespace {

using namespace tasktest;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using Chosen = std::vector<std::vector<std::string>>;

// Two tasks start in 0, one targets 1 and one 3: the first finish moves the
// clock to 1 and, as 1 gets no task, on to 2; it reaches 3 only when the
// second task finishes.
TEST(ClockTest, ClockPassesEmptyStampsButNotARunningTarget)
{
    OmpThreads omp(2);
    RecordingMachine m(threads(2));
    // The waiting task starts first, so that the other one is left for the
    // second worker.
    bool reached = false;
    std::vector<long long> seenByLongTask;
    m.add_task(nullptr, task(m, 3,
                             [&](ScriptedTask &) {
                                 reached = m.wait_for_stamp(2);
                                 seenByLongTask = m.callbacks;
                             },
                             {0.0}));
    m.add_task(nullptr, task(m, 1, {}, {1.0}));
    EXPECT_EQ(m.run(), 0);
    EXPECT_TRUE(reached);
    EXPECT_EQ(seenByLongTask, (std::vector<long long>{1, 2}));
    EXPECT_EQ(m.callbacks, (std::vector<long long>{1, 2, 3}));
}

// Postponing from 1 by 2 while the clock is at 0: record 1 gets one task
// fewer, records 2 and 3 exist, and the clock moves to 1 and 2 at once.
TEST(ClockTest, PostponementLowersTheLimitAndLetsTheClockMove)
{
    RecordingMachine m(threads(2, 8));
    long long limitAt1 = -1;
    bool records = false;
    m.on_callback = [&](RecordingMachine &mm) {
        if (mm.get_current_time_stamp() != 1) return;
        limitAt1 = mm.get_current_time_stamp_data().task_limit;
        records = mm.has_record(2) && mm.has_record(3);
    };
    std::vector<long long> afterPostponing;
    m.add_task(nullptr, task(m, 1, [&](ScriptedTask &self) {
                   m.change_targeted_time_stamp(self, 2);
                   afterPostponing = m.callbacks;
               }));
    EXPECT_EQ(m.run(), 0);
    EXPECT_EQ(limitAt1, 7);
    EXPECT_TRUE(records);
    EXPECT_EQ(afterPostponing, (std::vector<long long>{1, 2}));
    EXPECT_EQ(m.callbacks, (std::vector<long long>{1, 2, 3}));
}

TEST(ClockTest, PostponementArgumentsAndOneThread)
{
    for (long long n : {1, 2}) {
        SCOPED_TRACE(n);
        RecordingMachine m(threads(n));
        std::string text;
        m.add_task(nullptr, task(m, 1, [&](ScriptedTask &self) {
                       try {
                           m.change_targeted_time_stamp(self, 0);
                       } catch (const std::invalid_argument &e) {
                           text = e.what();
                       }
                       if (n == 1) m.change_targeted_time_stamp(self, 3);  // nothing at all with one thread
                   }));
        EXPECT_EQ(m.run(), 0);
        EXPECT_EQ(text,
                  "A task can only change for a targeted time stamps greater or equal to its current targeted time "
                  "stamp + 1. Task 0 changed its targeted time stamp to its current time stamp + 0.");
        EXPECT_EQ(m.callbacks, (std::vector<long long>{1}));
    }
}

// A finished task with two successors whose other predecessor still runs:
// their counts drop to 1, their earliest stamp rises to its target, and they
// start once the other predecessor's target has come.
TEST(ClockTest, SuccessorsOfAFinishedTaskWaitForTheOtherPredecessor)
{
    OmpThreads omp(2);
    RecordingMachine m(threads(2));
    // The task that waits for the clock starts first, so that the other
    // one is left for the second worker.
    auto first = task(m, 1, {}, {1.0});
    bool reached = false;
    auto second = task(m, 3, [&](ScriptedTask &) { reached = m.wait_for_stamp(1); }, {0.0});
    std::atomic<long long> startStamps[2] = {-1, -1};
    std::vector<ScriptedTask *> successors;
    std::vector<std::unique_ptr<ScriptedTask>> owned;
    for (int i = 0; i < 2; ++i) {
        owned.push_back(task(m, 1, [&, i](ScriptedTask &) { startStamps[i] = m.reached.load(); }));
        owned.back()->add_predecessor(*first);
        owned.back()->add_predecessor(*second);
        successors.push_back(owned.back().get());
    }
    std::vector<std::pair<long long, long long>> waitingAt1;
    m.on_callback = [&](RecordingMachine &mm) {
        if (mm.get_current_time_stamp() != 1) return;
        for (ScriptedTask *s : successors) {
            const auto &w = mm.get_not_yet_available_task_data(*s);
            waitingAt1.emplace_back(w.number_of_unfinished_predecessors, w.time_stamp);
        }
    };
    m.add_task(nullptr, std::move(first));
    m.add_task(nullptr, std::move(second));
    for (auto &s : owned) m.add_task(nullptr, std::move(s));
    EXPECT_EQ(m.run(), 0);
    EXPECT_TRUE(reached);
    EXPECT_EQ(waitingAt1, (std::vector<std::pair<long long, long long>>{{1, 1}, {1, 1}}));
    EXPECT_EQ(startStamps[0].load(), 3);
    EXPECT_EQ(startStamps[1].load(), 3);
}

// A manager that gives at most one task per stamp and says so with a null.
class OnePerStampManager : public treesearch::BfsMachineTaskManager {
public:
    using BfsMachineTaskManager::BfsMachineTaskManager;
    std::unique_ptr<AbstractTask> pop_best_task() override
    {
        const long long now = get_machine().get_current_time_stamp();
        if (now == last_) return {};
        last_ = now;
        return BfsMachineTaskManager::pop_best_task();
    }

private:
    long long last_ = -2;
};

class OnePerStampMachine : public RecordingMachine {
public:
    using RecordingMachine::RecordingMachine;
    std::unique_ptr<treesearch::AbstractMachineTaskManager> create_task_manager() override
    {
        return std::make_unique<OnePerStampManager>(*this);
    }
};

TEST(ClockTest, NullFromTheManagerEndsTheChoiceAndIsNotKept)
{
    OnePerStampMachine m(threads(2));
    m.add_task(nullptr, task(m, 1, [&](ScriptedTask &self) {
                   for (int i = 0; i < 3; ++i) self.add_task(task(m, 1));
               }));
    EXPECT_EQ(m.run(), 0);
    EXPECT_EQ(m.chosen, (Chosen{{"0_0"}, {"0_1"}, {"0_2"}, {}}));
}

// Record 1 holds ten solutions all worse than the ten of record 2: the merge
// leaves record 2 as it was.
TEST(ClockTest, PoolMergeKeepsTheBetterTen)
{
    RecordingMachine m(threads(2));
    std::vector<std::vector<long long>> pools;
    m.on_callback = [&](RecordingMachine &mm) {
        pools.push_back(pool_values(*mm.get_current_time_stamp_data().solution_pool));
    };
    m.add_task(nullptr, task(m, 2, [](ScriptedTask &self) {
                   for (long long v = 100; v < 110; ++v) self.publish(v);
               }));
    m.add_task(nullptr, task(m, 1, [](ScriptedTask &self) {
                   for (long long v = 1; v <= 10; ++v) self.publish(v);
               }));
    EXPECT_EQ(m.run(), 0);
    ASSERT_EQ(pools.size(), 2u);
    EXPECT_EQ(pools[0], (std::vector<long long>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(pools[1], (std::vector<long long>{109, 108, 107, 106, 105, 104, 103, 102, 101, 100}));
}

// An update function that throws leaves with the mutex released: the task
// can publish again (a held mutex would deadlock here).
TEST(ClockTest, ThrowingUpdateReleasesTheLock)
{
    RecordingMachine m(threads(2));
    bool caught = false, emptyRefused = false;
    m.add_task(nullptr, task(m, 1, [&](ScriptedTask &self) {
                   try {
                       m.update_next_targeted_time_stamp_data(self,
                                                              [](Record &) { throw std::runtime_error("update"); });
                   } catch (const std::runtime_error &) {
                       caught = true;
                   }
                   try {
                       m.update_next_targeted_time_stamp_data(self, {});
                   } catch (const std::bad_function_call &) {
                       emptyRefused = true;
                   }
                   self.publish(5);
               }));
    EXPECT_EQ(m.run(), 0);
    EXPECT_TRUE(caught);
    EXPECT_TRUE(emptyRefused);
    EXPECT_EQ(value_of(m.get_current_time_stamp_data().solution_pool->get_best_solution()), 5);
}

// A machine whose chosen hook throws when the clock advances into stamp
// `fail_at` (the first advance of run is the one into 0).
class FailingMachine : public RecordingMachine {
public:
    FailingMachine(const Parameters &p, std::string hook, long long at)
        : RecordingMachine(p), hook_(std::move(hook)), at_(at)
    {
    }
    void merge_time_stamp_datas() override
    {
        if (hook_ == "merge_time_stamp_datas" && current_time_stamp_ + 1 == at_)
            throw std::runtime_error("hook failed");
    }
    void merge_tasks() override
    {
        if (hook_ == "merge_tasks" && current_time_stamp_ == at_) throw std::logic_error("hook failed");
        RecordingMachine::merge_tasks();
    }
    void time_stamp_change_callback() override
    {
        RecordingMachine::time_stamp_change_callback();
        if (hook_ == "time_stamp_change_callback" && current_time_stamp_ == at_) throw std::out_of_range("hook failed");
    }

private:
    std::string hook_;
    long long at_;
};

// A task whose priority turns NaN after it was added: the manager refuses it
// during the advance that hands it over.
class TurningTask : public ScriptedTask {
public:
    using ScriptedTask::ScriptedTask;
    std::vector<double> get_priority() const override
    {
        return {turned ? std::numeric_limits<double>::quiet_NaN() : 1.0};
    }
    bool turned = false;
};

// Whatever a hook throws during an advance is caught where the advance is
// made: the block on standard error, status 1, the machine stops, and
// nothing unwinds out of the OpenMP region or into the task that happened to
// trigger the advance.
TEST(ClockTest, HookFailureDuringAnAdvanceStopsTheMachine)
{
    struct Case {
        const char *hook;
        long long at;
    } cases[] = {
        {"merge_time_stamp_datas", 0},     {"merge_tasks", 0},
        {"merge_time_stamp_datas", 1},     {"merge_tasks", 1},
        {"time_stamp_change_callback", 1}, {"time_stamp_change_callback", 2},
    };
    for (long long n : {1, 3}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.hook) + " at " + std::to_string(c.at) + ", threads " + std::to_string(n));
            FailingMachine m(threads(n), c.hook, c.at);
            std::atomic<int> started{0};
            m.add_task(nullptr, task(m, 1, [&](ScriptedTask &self) {
                           ++started;
                           for (int i = 0; i < 2; ++i) self.add_task(task(m, 1, [&](ScriptedTask &) { ++started; }));
                       }));
            CaptureStderr();
            EXPECT_EQ(m.run(), 1);
            EXPECT_EQ(GetCapturedStderr(), "\nInternal error:\n===============\nhook failed\n\n");
            EXPECT_LE(started.load(), c.at == 0 ? 0 : 3);
        }
    }
    RecordingMachine m(threads(2));
    auto turning = std::make_unique<TurningTask>(m, 1);
    TurningTask *raw = turning.get();
    m.add_task(nullptr, task(m, 1, [&](ScriptedTask &self) {
                   self.add_task(std::move(turning));
                   raw->turned = true;
               }));
    CaptureStderr();
    EXPECT_EQ(m.run(), 1);
    EXPECT_NE(GetCapturedStderr().find("A task priority must not be NaN. Task '0_0'"), std::string::npos);
}

// An advance triggered by a postponement fails: the postponing task goes on
// (the failure is not thrown into it), the machine stops with status 1.
TEST(ClockTest, HookFailureDuringAPostponementIsNotThrownIntoTheTask)
{
    FailingMachine m(threads(2), "time_stamp_change_callback", 1);
    bool returned = false;
    m.add_task(nullptr, task(m, 1, [&](ScriptedTask &self) {
                   m.change_targeted_time_stamp(self, 2);
                   returned = true;
                   EXPECT_TRUE(m.needs_to_end());
               }));
    CaptureStderr();
    EXPECT_EQ(m.run(), 1);
    EXPECT_EQ(GetCapturedStderr(), "\nInternal error:\n===============\nhook failed\n\n");
    EXPECT_TRUE(returned);
}

// The search stops at stamp 1 while a task that targets 3 still runs; the
// solution it publishes there is folded into the final record after the
// workers have left, without choosing tasks and without callbacks.
TEST(ClockTest, StopKeepsSolutionsPublishedIntoLaterStamps)
{
    OmpThreads omp(2);
    RecordingMachine m(threads(2));
    m.on_callback = [](RecordingMachine &mm) {
        if (mm.get_current_time_stamp() == 1) mm.stop();
    };
    StoppedSearch search;
    search.add_to(m, [] {});
    EXPECT_EQ(m.run(), 0);
    EXPECT_TRUE(search.reached);
    EXPECT_EQ(search.children.load(), 0);
    EXPECT_EQ(m.callbacks, (std::vector<long long>{1}));
    EXPECT_EQ(m.get_current_time_stamp(), 3);
    EXPECT_EQ(pool_values(*m.get_current_time_stamp_data().solution_pool), (std::vector<long long>{9, 5}));
}

// A stop decided on the record ends the search in stamp 1 as a stop does
// (the children chosen there never start, no later callback), but the task
// still running is not told to end: it does all its steps, and what it
// publishes is the same as without any stop (under stop() it would end at
// once, having seen the stop before its first step).
TEST(ClockTest, FinishAtTheCurrentStampLetsRunningTasksDoTheirWholeWork)
{
    constexpr long long kSteps = 1000;
    OmpThreads omp(2);
    RecordingMachine m(threads(2));
    m.on_callback = [](RecordingMachine &mm) {
        if (mm.get_current_time_stamp() == 1) mm.finish_at_current_time_stamp();
    };
    std::atomic<int> children{0};
    bool reached = false;
    m.add_task(nullptr, task(m, 1,
                             [&](ScriptedTask &self) {
                                 self.publish(5);
                                 for (int i = 0; i < 2; ++i)
                                     self.add_task(task(m, 1, [&](ScriptedTask &) { ++children; }));
                             },
                             {1.0}));
    m.add_task(nullptr, task(m, 3,
                             [&](ScriptedTask &self) {
                                 reached = m.wait_for_stamp(1);
                                 long long steps = 0;
                                 while (steps < kSteps && !m.needs_to_end()) ++steps;
                                 self.publish(steps);
                             },
                             {0.0}));
    EXPECT_EQ(m.run(), 0);
    EXPECT_TRUE(reached);
    EXPECT_EQ(children.load(), 0);
    EXPECT_EQ(m.callbacks, (std::vector<long long>{1}));
    // The final folding still brings the later record in.
    EXPECT_EQ(m.get_current_time_stamp(), 3);
    EXPECT_EQ(pool_values(*m.get_current_time_stamp_data().solution_pool), (std::vector<long long>{kSteps, 5}));
}

}  // namespace

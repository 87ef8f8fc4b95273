// The machine's promise on a whole search: the knapsack branch and bound of
// knapsack_workload.h (with postponements and tasks that wait for
// predecessors) gives the same callback trace, the same final pool and the
// same Gantt rows (times and threads aside; the extra info holds the
// incumbent each node started from) on every repetition, at 2 and 8 threads, and whatever
// the OpenMP team size; and it finds the optimum that dynamic programming
// gives.
#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "knapsack_workload.h"
#include "task_fixture.h"

namespace {

struct Outcome {
    int status = -1;
    std::vector<std::string> trace;
    std::vector<std::pair<long long, uint64_t>> pool;
    std::vector<std::string> rows;  // Gantt rows without times and threads
    long long checks = 0;
    long long check_failures = 0;
    long long postponements = 0;
    long long processed = 0;

    bool operator==(const Outcome &) const = default;
};

Outcome search(const knapsack::Instance &inst, long long threads, bool jitter)
{
    vrtest::TempDir dir;
    knapsack::Settings settings;
    settings.threads = threads;
    settings.jitter = jitter;
    settings.gantt_prefix = dir.file("k");
    knapsack::Run run = knapsack::run_search(inst, settings);
    Outcome o;
    o.status = run.status;
    o.trace = run.machine->trace;
    const auto &record = run.machine->final_record();
    for (const auto &s : record.solution_pool->get_solutions()) {
        const auto &k = static_cast<const knapsack::Solution &>(*s);
        o.pool.emplace_back(k.value, k.mask);
    }
    for (const auto &row : run.machine->get_gantt_tasks()) {
        o.rows.push_back(row.task + ";" + std::to_string(row.position) + ";" + std::to_string(row.time_stamp) + ";" +
                         std::to_string(row.targeted_time_stamp) + ";" + row.node_id + ";" + row.father_node_id + ";" +
                         row.extra);
    }
    o.checks = record.checks;
    o.check_failures = record.check_failures;
    o.postponements = record.postponements;
    o.processed = record.number_of_processed_nodes;
    return o;
}

class KnapsackSearchTest : public ::testing::Test {
protected:
    const knapsack::Instance inst = knapsack::make_instance(18, 7);
};

TEST_F(KnapsackSearchTest, FindsTheOptimumWithEveryThreadCount)
{
    const long long optimum = knapsack::optimum_by_dp(inst);
    for (long long n : {1, 2, 8}) {
        SCOPED_TRACE(n);
        const Outcome o = search(inst, n, false);
        EXPECT_EQ(o.status, 0);
        ASSERT_FALSE(o.pool.empty());
        EXPECT_EQ(o.pool.front().first, optimum);
        EXPECT_EQ(o.pool.size(), 10u);
        // The workload really uses predecessors and postponements, and no
        // check task started before its predecessors' results were visible.
        EXPECT_GT(o.checks, 0);
        EXPECT_EQ(o.check_failures, 0);
        EXPECT_GT(o.postponements, 0);
        EXPECT_EQ(static_cast<long long>(o.rows.size()), o.processed + o.checks);
    }
}

TEST_F(KnapsackSearchTest, TwentyRepetitionsAtTwoAndEightThreadsAgree)
{
    const Outcome reference = search(inst, 2, true);
    ASSERT_EQ(reference.status, 0);
    ASSERT_GT(reference.trace.size(), 5u);
    for (long long n : {2, 8}) {
        for (int rep = 0; rep < 20; ++rep) {
            SCOPED_TRACE("threads " + std::to_string(n) + ", repetition " + std::to_string(rep));
            const Outcome o = search(inst, n, true);
            EXPECT_EQ(o.trace, reference.trace);
            EXPECT_EQ(o.pool, reference.pool);
            EXPECT_TRUE(o == reference);
            if (!(o == reference)) return;
        }
    }
}

// Eight worker slots on OpenMP teams of 1, 2, 3 and 8 threads (extra slots
// run after the search has ended), and four slots on two threads, search
// like eight slots on eight threads.
TEST_F(KnapsackSearchTest, SameWhateverTheOpenMpTeamSize)
{
    Outcome reference;
    {
        tasktest::OmpThreads omp(8);
        reference = search(inst, 8, false);
    }
    struct Case {
        long long slots;
        int team;
    } cases[] = {{8, 1}, {8, 2}, {8, 3}, {8, 8}, {4, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.slots) + " slots on " + std::to_string(c.team) + " threads");
        tasktest::OmpThreads omp(c.team);
        EXPECT_TRUE(search(inst, c.slots, true) == reference);
    }
}

// One thread starts one task per stamp: its own search, repeatable.
TEST_F(KnapsackSearchTest, OneThreadRepeats)
{
    const Outcome reference = search(inst, 1, false);
    for (int rep = 0; rep < 3; ++rep) EXPECT_TRUE(search(inst, 1, true) == reference);
}

}  // namespace

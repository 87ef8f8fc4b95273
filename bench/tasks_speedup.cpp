// Speed-up of the task machine on the synthetic knapsack branch and bound
// (tests/tasks/knapsack_workload.h): an exact 0-1 knapsack search written as
// tasks, with postponements and tasks that wait for predecessors, each node
// spinning a fixed amount of work so that the task bodies, not the engine,
// dominate.
//
// Runs the machine with 1, 2, 4 and 8 worker slots, each on an OpenMP team
// of the same size, and once with 8 slots on a team of one thread. A
// machine with one slot starts one task per time stamp and so explores its
// own tree; every machine with two or more slots explores the same tree
// (the engine's promise), so "8 slots on 1 thread" is the serial time of
// exactly the work the parallel runs do. Per run: best wall time of
// --repeat runs, nodes, time stamps, and the speed-up against both
// baselines. The optimum is checked against dynamic programming.
//
//   bench_tasks_speedup [--items N] [--work ROUNDS] [--repeat N]
// default 22 items (about 7,000 nodes), 100000 spin rounds per node, 3 runs.
#include <omp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "knapsack_workload.h"

namespace {

struct Measure {
    double seconds = 0.0;
    long long nodes = 0;
    long long stamps = 0;
    long long best = 0;
    int status = 0;
};

Measure measure(const knapsack::Instance &inst, long long slots, int team, long long work, int repeat)
{
    omp_set_num_threads(team);
    knapsack::Settings settings;
    settings.threads = slots;
    settings.trace = false;
    settings.work = work;
    Measure m;
    for (int r = 0; r < repeat; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        knapsack::Run run = knapsack::run_search(inst, settings);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r == 0 || s < m.seconds) m.seconds = s;
        const auto &record = run.machine->final_record();
        m.nodes = record.number_of_processed_nodes;
        m.stamps = run.machine->get_current_time_stamp();
        m.best = knapsack::incumbent_of(record);
        m.status = run.status;
    }
    return m;
}

}  // namespace

int main(int argc, char **argv)
{
    int items = 22;
    long long work = 100000;
    int repeat = 3;
    for (int a = 1; a + 1 < argc; ++a) {
        if (!std::strcmp(argv[a], "--items"))
            items = std::atoi(argv[++a]);
        else if (!std::strcmp(argv[a], "--work"))
            work = std::atoll(argv[++a]);
        else if (!std::strcmp(argv[a], "--repeat"))
            repeat = std::atoi(argv[++a]);
    }
    if (items < 1 || items > 60 || repeat < 1) {
        std::fprintf(stderr, "bench_tasks_speedup: --items 1..60, --repeat >= 1\n");
        return 2;
    }
    const knapsack::Instance inst = knapsack::make_instance(items, 7);
    const long long optimum = knapsack::optimum_by_dp(inst);
    std::printf("knapsack: %d items, optimum %lld (dynamic programming), %lld spin rounds per node, best of %d\n",
                items, optimum, work, repeat);

    const Measure serialSameTree = measure(inst, 8, 1, work, repeat);
    const Measure one = measure(inst, 1, 1, work, repeat);
    std::printf("%-22s %9s %8s %7s %9s %12s %12s\n", "run", "seconds", "nodes", "stamps", "best", "vs 1 slot",
                "vs 8 on 1");
    auto row = [&](const char *name, const Measure &m) {
        std::printf("%-22s %9.3f %8lld %7lld %9lld %11.2fx %11.2fx%s\n", name, m.seconds, m.nodes, m.stamps, m.best,
                    one.seconds / m.seconds, serialSameTree.seconds / m.seconds,
                    m.best == optimum && m.status == 0 ? "" : "  WRONG");
    };
    row("1 slot, 1 thread", one);
    row("8 slots, 1 thread", serialSameTree);
    for (int t : {2, 4, 8}) {
        char name[64];
        std::snprintf(name, sizeof name, "%d slots, %d threads", t, t);
        row(name, measure(inst, t, t, work, repeat));
    }
    return 0;
}

// What both groups of the mixed-integer benchmark do with a series of our
// runs (mip_ours.h): the runs of one thread count together, and the table
// that sets the solvers side by side: solved within the limit, nodes over the
// instances every solver of the table solved, the first incumbent (seconds,
// relative gap to the published optimum), and the nodes until the
// incumbent reached that optimum.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "collection.h"
#include "mip_ours.h"
#include "mip_runs.h"

namespace nlbench {

// Runs at more threads take more cores: the runs of one thread count go
// together, as many at once as leave each its threads within --jobs cores.
inline void runByThreads(std::vector<MipRun> &runs, int jobs, double killAfter,
                         const std::function<void(size_t, int)> &child,
                         const std::function<void(size_t, const std::string &, int, bool)> &finish)
{
    std::map<int, std::vector<size_t>> groups;
    for (size_t k = 0; k < runs.size(); ++k) groups[runs[k].threads].push_back(k);
    for (const auto &[threads, members] : groups)
        runChildren(
            members.size(), std::max(1, jobs / threads), killAfter, 60.0,
            [&](size_t k, int fd) { child(members[k], fd); },
            [&, m = &members](size_t k, const std::string &out, int status, bool killed) {
                finish((*m)[k], out, status, killed);
            });
}

// A column of the side-by-side table.
struct SummaryColumn {
    std::string label;
    bool peer = false;
    int method = 0;   // ours
    int threads = 1;  // ours
};

using RunAt = std::map<std::pair<std::string, size_t>, const MipRun *>;

// One line per solver over `names` (the instances the table counts):
// solved within the limit; nodes summed over the instances every solver
// solved; runs with an incumbent, the geometric mean of seconds to the
// first one (floored at a millisecond) and the median of its relative gap;
// how often the first incumbent came earlier than with the base (the first
// of ours with the same method and thread count); nodes to the optimum
// summed over the instances where every solver's incumbent reached it.
inline void printSeriesSummary(const char *what, const std::vector<std::string> &names, const RunAt &at,
                               const std::vector<SummaryColumn> &cols, double timeLimit,
                               const std::function<double(const std::string &)> &published)
{
    auto run = [&](const std::string &n, size_t v) -> const MipRun * {
        const auto it = at.find({n, v});
        return it == at.end() ? nullptr : it->second;
    };
    std::vector<std::string> common, reachedByAll;
    for (const std::string &n : names) {
        bool all = true, reach = true;
        for (size_t v = 0; v < cols.size(); ++v) {
            const MipRun *r = run(n, v);
            all = all && solvedWithin(r, timeLimit);
            reach = reach && r != nullptr && r->first.nodesToOptimum >= 0;
        }
        if (all) common.push_back(n);
        if (reach) reachedByAll.push_back(n);
    }
    std::printf(
        "\n%s: %zu instances; nodes over the %zu every solver solved, nodes to the optimum over the %zu "
        "where every incumbent reached it\n",
        what, names.size(), common.size(), reachedByAll.size());
    std::printf("%-34s %6s %9s %6s %10s %10s %12s %11s\n", "solver", "solved", "nodes", "first", "first s", "first gap",
                "earlier/base", "nodes->opt");
    for (size_t v = 0; v < cols.size(); ++v) {
        int solved = 0, withFirst = 0, earlier = 0, compared = 0;
        long nodes = 0, toOpt = 0;
        RatioMean firstSeconds;
        std::vector<double> gaps;
        size_t base = v;
        for (size_t b = 0; b < cols.size(); ++b)
            if (!cols[b].peer && !cols[v].peer && cols[b].method == cols[v].method &&
                cols[b].threads == cols[v].threads) {
                base = b;
                break;
            }
        for (const std::string &n : names) {
            const MipRun *r = run(n, v);
            if (r == nullptr) continue;
            solved += solvedWithin(r, timeLimit);
            if (std::isfinite(r->first.seconds)) {
                ++withFirst;
                firstSeconds.add(r->first.seconds, 1.0);
                const double g = gapToPublished(r->first.objective, published(n));
                if (std::isfinite(g)) gaps.push_back(g);
            }
            const MipRun *b = run(n, base);
            if (base != v && b != nullptr && (std::isfinite(r->first.seconds) || std::isfinite(b->first.seconds))) {
                ++compared;
                const double mine = std::isfinite(r->first.seconds) ? r->first.seconds : INFINITY;
                const double theirs = std::isfinite(b->first.seconds) ? b->first.seconds : INFINITY;
                earlier += mine < theirs;
            }
        }
        for (const std::string &n : common) nodes += std::max(0, run(n, v)->nodes);
        for (const std::string &n : reachedByAll) toOpt += run(n, v)->first.nodesToOptimum;
        std::sort(gaps.begin(), gaps.end());
        const double medianGap = gaps.empty() ? NAN : gaps[gaps.size() / 2];
        char vs[32] = "-";
        if (base != v) std::snprintf(vs, sizeof vs, "%d/%d", earlier, compared);
        std::printf("%-34s %6d %9ld %6d %10.3g %10.3g %12s %11ld\n", cols[v].label.c_str(), solved, nodes, withFirst,
                    firstSeconds.mean(), medianGap, vs, toOpt);
    }
}

}  // namespace nlbench

// The exact 0-1 knapsack solver of the cover cuts against the textbook
// dynamic program over capacities (O(n c) time, O(c) memory) on the classic
// random families at n = 1e3, 1e4 and 1e5: uncorrelated, weakly correlated
// (profit within range/10 of the weight) and strongly correlated (profit =
// weight + range/10), weights in [1, range], capacity a tenth of the total
// weight. The weight range shrinks with n so that the dynamic program stays
// within reach (1000, 100, 10). Prints both times and whether the optima
// agree; the dynamic program is left out (shown as "-") when n c exceeds
// 2e10 cell updates.
// Usage: bench_knapsack_solver [--max-rows N] [--min-rows N] (n is capped)
// [--range R] (one weight range for every n; the dynamic program then
// drops out where it would take too long).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench_args.h"
#include "core/instance.h"
#include "cuts/knapsack_solver.h"

namespace {

constexpr double kMostCells = 2e10;

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Instance {
    std::vector<int64_t> p, w;
    int64_t c;
};

Instance makeInstance(int n, int range, int kind, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> wd(1, range);
    const int spread = std::max(1, range / 10);
    std::uniform_int_distribution<int> sd(-spread, spread);
    Instance in;
    int64_t total = 0;
    for (int i = 0; i < n; ++i) {
        const int64_t w = wd(rng);
        int64_t p = kind == 0 ? wd(rng) : kind == 1 ? std::max<int64_t>(1, w + sd(rng)) : w + spread;
        in.p.push_back(p);
        in.w.push_back(w);
        total += w;
    }
    in.c = std::max<int64_t>(1, total / 10);
    return in;
}

int64_t dynamicProgram(const Instance &in)
{
    std::vector<int64_t> best(in.c + 1, 0);
    for (size_t i = 0; i < in.p.size(); ++i) {
        const int64_t w = in.w[i], p = in.p[i];
        for (int64_t r = in.c; r >= w; --r) best[r] = std::max(best[r], best[r - w] + p);
    }
    return best[in.c];
}

}  // namespace

int main(int argc, char **argv)
{
    const BenchSizes sizes = benchSizes(argc, argv, 100000, 0);
    int32_t rc = 0;
    VR_context *vc = vrn_new_basic(nullptr, nullptr, nullptr, &rc);
    if (vc == nullptr) {
        std::fprintf(stderr, "no instance (%d)\n", rc);
        return 1;
    }
    const char *kinds[] = {"uncorrelated", "weak", "strong"};
    std::printf("%-8s %-13s %6s %10s %12s %12s %10s %s\n", "n", "family", "range", "capacity", "solver (s)",
                "dp (s)", "dp/solver", "optima");
    const int ns[] = {1000, 10000, 100000};
    int ranges[] = {1000, 100, 10};
    for (int a = 1; a + 1 < argc; ++a)
        if (!std::strcmp(argv[a], "--range")) {
            const int r = std::atoi(argv[a + 1]);
            if (r > 0) ranges[0] = ranges[1] = ranges[2] = r;
        }
    for (int s = 0; s < 3; ++s) {
        const int n = ns[s];
        if (n > sizes.maxRows || n < sizes.minRows) continue;
        for (int kind = 0; kind < 3; ++kind) {
            const Instance in = makeInstance(n, ranges[s], kind, 1000 * s + kind);
            std::vector<KnapsackItem> items(n);
            // Best of three runs: the solver reorders the items, so each
            // run starts from a fresh copy.
            double solverTime = 1e300;
            int64_t z = -1;
            for (int run = 0; run < 3; ++run) {
                for (int i = 0; i < n; ++i)
                    items[i] = KnapsackItem{static_cast<double>(in.p[i]), static_cast<double>(in.w[i]), -1, i};
                const auto t0 = std::chrono::steady_clock::now();
                z = combo_wrapped(vc, items.data(), n, 1, 1, static_cast<double>(in.c), -1, 1e10);
                solverTime = std::min(solverTime, secondsSince(t0));
            }
            const double cells = static_cast<double>(n) * static_cast<double>(in.c);
            if (cells > kMostCells) {
                std::printf("%-8d %-13s %6d %10lld %12.6f %12s %10s %lld (dp left out)\n", n, kinds[kind],
                            ranges[s], static_cast<long long>(in.c), solverTime, "-", "-",
                            static_cast<long long>(z));
                continue;
            }
            const auto t0 = std::chrono::steady_clock::now();
            const int64_t truth = dynamicProgram(in);
            const double dpTime = secondsSince(t0);
            std::printf("%-8d %-13s %6d %10lld %12.6f %12.6f %10.1f %s\n", n, kinds[kind], ranges[s],
                        static_cast<long long>(in.c), solverTime, dpTime, dpTime / std::max(solverTime, 1e-9),
                        z == truth ? "agree" : "DIFFER");
        }
    }
    VRN_free(&vc);
    return 0;
}

// The exact 0-1 knapsack solver against brute force and dynamic programming
// on random instances of the three classic kinds, its screening and edge
// cases, and its internal failures coming back as -1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/instance_fixture.h"
#include "cuts/knapsack_solver.h"

namespace {

struct Instance {
    std::vector<double> p, w;
    double c;
};

enum class Kind { Uncorrelated, Weak, Strong };

// Integral weights in [1, range]; profits by kind: independent, within
// range/10 of the weight, or weight + range/10.
Instance randomInstance(std::mt19937_64 &rng, int n, int range, Kind kind, bool fractional)
{
    std::uniform_int_distribution<int> wd(1, range);
    Instance in;
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        double w = wd(rng);
        if (fractional) w += std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        double p;
        switch (kind) {
        case Kind::Uncorrelated: p = wd(rng); break;
        case Kind::Weak: {
            const int spread = std::max(1, range / 10);
            p = std::max(1.0, std::floor(w) + std::uniform_int_distribution<int>(-spread, spread)(rng));
            break;
        }
        default: p = std::floor(w) + std::max(1, range / 10); break;
        }
        in.p.push_back(p);
        in.w.push_back(w);
        total += w;
    }
    // Capacity a random share of the total weight (at least 1).
    in.c = std::max(1.0, std::floor(total * std::uniform_real_distribution<double>(0.05, 0.95)(rng)));
    return in;
}

// Every subset in Gray-code order, one item changing per step.
double bruteForce(const Instance &in)
{
    const int n = static_cast<int>(in.p.size());
    double best = 0.0, p = 0.0, w = 0.0;
    std::vector<char> set_store(n, 0);
    char *in_set = set_store.data();
    const double *pi = in.p.data(), *wi = in.w.data();
    for (uint32_t step = 1; step < (1u << n); ++step) {
        const int i = __builtin_ctz(step);
        const double sign = in_set[i] ? -1.0 : 1.0;
        in_set[i] = !in_set[i];
        p += sign * pi[i];
        w += sign * wi[i];
        // Recomputed sums would round the same way as the solver's check.
        if (w <= in.c + 1e-9 && p > best) {
            double ws = 0.0, ps = 0.0;
            for (int k = 0; k < n; ++k)
                if (in_set[k]) {
                    ws += in.w[k];
                    ps += in.p[k];
                }
            if (ws <= in.c) best = std::max(best, ps);
        }
    }
    return best;
}

// Over integral weights and capacity.
double dynamicProgram(const Instance &in)
{
    const int64_t cap = static_cast<int64_t>(in.c);
    std::vector<double> table(cap + 1, 0.0);
    double *best = table.data();
    for (size_t i = 0; i < in.p.size(); ++i) {
        const int64_t w = static_cast<int64_t>(in.w[i]);
        const double p = in.p[i];
        for (int64_t r = cap; r >= w; --r)
            if (best[r - w] + p > best[r]) best[r] = best[r - w] + p;
    }
    return best[cap];
}

std::vector<KnapsackItem> itemsOf(const Instance &in)
{
    std::vector<KnapsackItem> items;
    for (size_t i = 0; i < in.p.size(); ++i) items.push_back({in.p[i], in.w[i], -1, static_cast<int32_t>(i)});
    return items;
}

class KnapsackSolverTest : public vrtest::InstanceFixture {
protected:
    // Solves with the solution defined and checks it: the items are the
    // input permuted, the packed ones fit and make up the value.
    int64_t solveAndCheck(const Instance &in, std::vector<KnapsackItem> &items)
    {
        items = itemsOf(in);
        const int64_t z = combo_wrapped(vc, items.data(), static_cast<int>(items.size()), 1, 1, in.c, -1, 1e10);
        std::vector<int> seen(items.size(), 0);
        double p = 0.0, w = 0.0;
        for (const KnapsackItem &it : items) {
            EXPECT_GE(it.var, 0);
            ++seen[it.var];
            EXPECT_EQ(it.profit, in.p[it.var]);
            EXPECT_EQ(it.weight, in.w[it.var]);
            EXPECT_TRUE(it.x == 0 || it.x == 1) << "flag " << it.x;
            if (it.x == 1) {
                p += it.profit;
                w += it.weight;
            }
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(items.size()));
        EXPECT_LE(w, in.c) << "over-packed";
        EXPECT_EQ(static_cast<int64_t>(p), z) << "packed profit differs from the value";
        return z;
    }
};

TEST_F(KnapsackSolverTest, EqualsOraclesOnRandomInstances)
{
    std::mt19937_64 rng(20261218);
    const Kind kinds[] = {Kind::Uncorrelated, Kind::Weak, Kind::Strong};
    int brute = 0, dp = 0;
    for (int k = 0; k < 10000; ++k) {
        const Kind kind = kinds[k % 3];
        std::vector<KnapsackItem> items;
        if (k % 2 == 0) {
            // Brute force: small rows as the cover separation sees them, a
            // few up to 20 items, half with fractional weights.
            const int n = k == 0 ? 25 : k % 1000 == 0 ? 20 : k % 100 == 0 ? 14 : 1 + static_cast<int>(rng() % 12);
            const Instance in = randomInstance(rng, n, k % 4 == 0 ? 1000 : 60, kind, k % 8 == 0);
            const double truth = bruteForce(in);
            ASSERT_EQ(solveAndCheck(in, items), static_cast<int64_t>(truth)) << "instance " << k << " n " << n;
            ++brute;
        } else {
            // Dynamic programming: up to 500 items, a few large ones.
            const int n = k % 501 == 1 ? 500 : 10 + static_cast<int>(rng() % 50);
            const Instance in = randomInstance(rng, n, n >= 500 ? 60 : 30, kind, false);
            const double truth = dynamicProgram(in);
            ASSERT_EQ(solveAndCheck(in, items), static_cast<int64_t>(truth)) << "instance " << k << " n " << n;
            // The value alone, without defining the solution, is the same.
            std::vector<KnapsackItem> again = itemsOf(in);
            EXPECT_EQ(combo_wrapped(vc, again.data(), n, 0, 1, in.c, -1, 1e10), static_cast<int64_t>(truth));
            ++dp;
        }
    }
    EXPECT_EQ(brute + dp, 10000);
}

// The improvement heuristic brings an item into the core out of turn once
// the state list is large; here it steps in at a handful of states, so
// that it runs (and reorders the items) in most solves.
TEST_F(KnapsackSolverTest, EarlyHeuristicKeepsTheOptimum)
{
    std::mt19937_64 rng(31);
    const Kind kinds[] = {Kind::Uncorrelated, Kind::Weak, Kind::Strong};
    KnapsackLimits early;
    early.heuristic_states = 3;
    for (int k = 0; k < 2000; ++k) {
        const bool small = k % 2 == 0;
        const int n = small ? 2 + static_cast<int>(rng() % 11) : 10 + static_cast<int>(rng() % 50);
        const Instance in = randomInstance(rng, n, small ? 1000 : 30, kinds[k % 3], small && k % 4 == 0);
        const double truth = small ? bruteForce(in) : dynamicProgram(in);
        std::vector<KnapsackItem> items = itemsOf(in);
        ASSERT_EQ(comboWrappedLimited(vc, items.data(), n, 1, in.c, -1, 1e10, early), static_cast<int64_t>(truth))
            << "instance " << k;
        double p = 0.0, w = 0.0;
        for (const KnapsackItem &it : items)
            if (it.x == 1) {
                p += it.profit;
                w += it.weight;
            }
        EXPECT_LE(w, in.c);
        EXPECT_EQ(static_cast<int64_t>(p), static_cast<int64_t>(truth)) << "instance " << k;
    }
}

TEST_F(KnapsackSolverTest, ScreeningAndSmallCases)
{
    // No items.
    EXPECT_EQ(combo_wrapped(vc, nullptr, 0, 1, 1, 5.0, -1, 1e10), 0);
    // Three items: the two light ones beat the heavy one.
    std::vector<KnapsackItem> three = {{3, 2, -1, 0}, {2, 1, -1, 1}, {2, 1, -1, 2}};
    EXPECT_EQ(combo_wrapped(vc, three.data(), 3, 1, 1, 2.0, -1, 1e10), 4);
    for (const KnapsackItem &it : three) EXPECT_EQ(it.x, it.var == 0 ? 0 : 1);
    // Everything fits: all packed, the profit sum.
    std::vector<KnapsackItem> fit = {{1, 1, -1, 0}, {2, 2, -1, 1}, {4, 3, -1, 2}};
    EXPECT_EQ(combo_wrapped(vc, fit.data(), 3, 1, 1, 6.0, -1, 1e10), 7);
    for (const KnapsackItem &it : fit) EXPECT_EQ(it.x, 1);
    // Too heavy or worthless: left out; free: packed and counted.
    std::vector<KnapsackItem> odd = {{9, 10, -1, 0}, {0, 1, -1, 1}, {5, 0, -1, 2}, {3, 2, -1, 3}, {4, 3, -1, 4}};
    EXPECT_EQ(combo_wrapped(vc, odd.data(), 5, 1, 1, 4.0, -1, 1e10), 5 + 4);
    for (const KnapsackItem &it : odd) EXPECT_EQ(it.x, it.var == 2 || it.var == 4 ? 1 : 0) << it.var;
    // Refused: no room, a negative profit or weight.
    std::vector<KnapsackItem> neg = {{1, 1, -1, 0}, {-1, 1, -1, 1}, {2, 1, -1, 2}};
    EXPECT_EQ(combo_wrapped(vc, neg.data(), 3, 1, 1, 1.0, -1, 1e10), -1);
    neg[1] = {1, -1, -1, 1};
    EXPECT_EQ(combo_wrapped(vc, neg.data(), 3, 1, 1, 1.0, -1, 1e10), -1);
    EXPECT_EQ(combo_wrapped(vc, fit.data(), 3, 1, 1, 0.0, -1, 1e10), -1);
}

TEST_F(KnapsackSolverTest, InternalFailuresComeBackAsMinusOne)
{
    std::mt19937_64 rng(7);
    const Instance in = randomInstance(rng, 400, 1000, Kind::Strong, false);
    struct Case {
        const char *what;
        KnapsackLimits limits;
    } cases[] = {{"state list full", {200, 8}}, {"interval stack full", {1, 1500000}}};
    for (const Case &k : cases) {
        std::vector<KnapsackItem> items = itemsOf(in);
        EXPECT_EQ(comboWrappedLimited(vc, items.data(), 400, 1, in.c, -1, 1e10, k.limits), -1) << k.what;
        // The instance is untouched: the next solve runs normally.
        items = itemsOf(in);
        EXPECT_EQ(combo_wrapped(vc, items.data(), 400, 0, 1, in.c, -1, 1e10),
                  static_cast<int64_t>(dynamicProgram(in)));
    }
}

}  // namespace

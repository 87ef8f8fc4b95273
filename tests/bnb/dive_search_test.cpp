// The main search under the diving branching rules (mip_branchrule 4 to 8)
// stays exhaustive: in the only tree (mip_restart 0), where the rule is used
// from the root, a 0-1 knapsack of 72 items reaches the optimum of a dynamic
// program and a 71-cycle packing the optimum worked out by hand (and by
// Cbc), and an optimal claim is made only for that point. The knapsack's
// vertex relaxations leave one fractional variable, so it checks the three
// children of one variable; the cycle's relaxation leaves all 71 at 0.5, the
// case in which a batch would fix half of them and lose the rest of the
// tree. The same cycle solved as the sub-MIP of a dive (the mark a diving
// task sets) still fixes such a batch at its root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "core/context.h"
#include "vorano.h"

#if VORANO_PEER_CBC
#include "../../bench/peer_cbc.h"
#include "api/mps_problem_test.h"
#endif

namespace {

struct Knapsack {
    std::vector<double> value, weight;
    double capacity = 0;
};

// 72 items of weights 10 to 99 and values within 20 of their weights, from
// a fixed linear congruential sequence; the capacity is half the weight.
Knapsack knapsack72()
{
    Knapsack k;
    uint32_t s = 12345;
    auto next = [&s](uint32_t m) {
        s = s * 1103515245u + 12345u;
        return (s >> 16) % m;
    };
    double total = 0;
    for (int i = 0; i < 72; ++i) {
        const double w = 10 + next(90);
        k.weight.push_back(w);
        k.value.push_back(w + static_cast<double>(next(41)) - 20);
        total += w;
    }
    k.capacity = std::floor(total / 2);
    return k;
}

// The optimum by dynamic programming over the integral capacities.
double knapsackOptimum(const Knapsack &k)
{
    const auto c = static_cast<size_t>(k.capacity);
    std::vector<double> best(c + 1, 0.0);
    for (size_t i = 0; i < k.value.size(); ++i) {
        const auto w = static_cast<size_t>(k.weight[i]);
        for (size_t r = c; r >= w; --r) best[r] = std::max(best[r], best[r - w] + k.value[i]);
    }
    return best[c];
}

// Binaries x, maximise value . x with weight . x <= capacity.
VR_context *knapsackInstance(const Knapsack &k, vrtest::Captured *out)
{
    VR_context *vc = vrtest::newCapturedInstance(out);
    const int n = static_cast<int>(k.value.size());
    EXPECT_EQ(VR_add_vars(vc, n, nullptr), 0);
    EXPECT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    EXPECT_EQ(VR_set_con_upbnd(vc, 0, k.capacity), 0);
    for (int j = 0; j < n; ++j) {
        EXPECT_EQ(VR_set_var_type(vc, j, 2), 0);
        EXPECT_EQ(VR_add_obj_linear_term(vc, j, k.value[static_cast<size_t>(j)]), 0);
        EXPECT_EQ(VR_add_con_linear_term(vc, 0, j, k.weight[static_cast<size_t>(j)]), 0);
    }
    EXPECT_EQ(VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE), 0);
    return vc;
}

// Binaries x_0 .. x_70 on a cycle, maximise their sum with x_i + x_i+1 <= 1
// (indices mod 71). The relaxation's optimum is 0.5 everywhere (35.5); an
// integral point takes no two neighbours, so at most 35 of the 71 (an odd
// cycle), and x_i = 1 for the even i < 70 takes 35.
constexpr int kCycle = 71;
constexpr double kCycleOptimum = 35;

VR_context *cycleInstance(vrtest::Captured *out)
{
    VR_context *vc = vrtest::newCapturedInstance(out);
    EXPECT_EQ(VR_add_vars(vc, kCycle, nullptr), 0);
    EXPECT_EQ(VR_add_cons(vc, kCycle, nullptr), 0);
    for (int j = 0; j < kCycle; ++j) {
        EXPECT_EQ(VR_set_var_type(vc, j, 2), 0);
        EXPECT_EQ(VR_add_obj_linear_term(vc, j, 1.0), 0);
        EXPECT_EQ(VR_set_con_upbnd(vc, j, 1.0), 0);
        EXPECT_EQ(VR_add_con_linear_term(vc, j, j, 1.0), 0);
        EXPECT_EQ(VR_add_con_linear_term(vc, j, (j + 1) % kCycle, 1.0), 0);
    }
    EXPECT_EQ(VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE), 0);
    return vc;
}

struct Outcome {
    int rc = 0;
    double objective = NAN;
    std::vector<double> x;
    int nodes = -1;
    std::string text;
};

Outcome solve(VR_context *vc, vrtest::Captured &out, int rule)
{
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, rule), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_RESTART, VR_MIP_RESTART_OFF), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, 1), 0);
    Outcome o;
    o.rc = VR_solve(vc);
    o.x.assign(static_cast<size_t>(vc->num_vars), NAN);
    int status = 0;
    VR_get_solution(vc, &status, &o.objective, o.x.data(), nullptr);
    VR_get_mip_number_nodes(vc, &o.nodes);
    o.text = out.text;
    return o;
}

const int kDivingRules[] = {VR_MIP_BRANCH_LESSFRAC, VR_MIP_BRANCH_VECTORLENGTH, VR_MIP_BRANCH_COEFFICIENT,
                            VR_MIP_BRANCH_GUIDED, VR_MIP_BRANCH_LINESEARCH};

TEST(DiveSearch, AKnapsackOf72ItemsReachesTheDynamicProgramsOptimum)
{
    const Knapsack k = knapsack72();
    const double optimum = knapsackOptimum(k);
    for (int rule : kDivingRules) {
        SCOPED_TRACE(rule);
        vrtest::Captured out;
        VR_context *vc = knapsackInstance(k, &out);
        const Outcome o = solve(vc, out, rule);
        VR_free(&vc);
        // An optimal claim for this point only: a search that skipped a
        // subtree would stop at a worse one and still say optimal.
        ASSERT_EQ(o.rc, 0) << o.text;
        EXPECT_NEAR(o.objective, optimum, 1e-6) << o.text;
        double weight = 0, value = 0;
        for (size_t j = 0; j < o.x.size(); ++j) {
            EXPECT_NEAR(o.x[j], std::round(o.x[j]), 1e-6);
            weight += k.weight[j] * std::round(o.x[j]);
            value += k.value[j] * std::round(o.x[j]);
        }
        EXPECT_LE(weight, k.capacity);
        EXPECT_NEAR(value, optimum, 1e-6);
    }
}

TEST(DiveSearch, AnOddCyclePackingReachesItsOptimum)
{
    for (int rule : kDivingRules) {
        SCOPED_TRACE(rule);
        vrtest::Captured out;
        VR_context *vc = cycleInstance(&out);
        const Outcome o = solve(vc, out, rule);
        VR_free(&vc);
        ASSERT_EQ(o.rc, 0) << o.text;
        EXPECT_NEAR(o.objective, kCycleOptimum, 1e-6) << o.text;
        for (int j = 0; j < kCycle; ++j)
            EXPECT_LE(std::round(o.x[static_cast<size_t>(j)]) + std::round(o.x[static_cast<size_t>((j + 1) % kCycle)]),
                      1.0);
    }
}

#if VORANO_PEER_CBC
TEST(DiveSearch, CbcConfirmsTheCyclesOptimum)
{
    vrtest::Captured out;
    VR_context *vc = cycleInstance(&out);
    ASSERT_EQ(VR_update(vc), 0);
    mpstest::TempFile file;
    ASSERT_EQ(VR_write_mps_file(vc, file.path()), 0) << out.text;
    VR_free(&vc);
    peer::MilpInput in;
    in.mpsFile = file.path();
    in.maximize = true;
    in.timeLimit = 60.0;
    const peer::MilpAnswer a = peer::solveCbc(in);
    ASSERT_EQ(a.status, peer::MilpStatus::Optimal) << a.error;
    EXPECT_NEAR(a.objective, kCycleOptimum, 1e-9);
}
#endif

TEST(DiveSearch, TheSubMipOfADiveStillFixesABatch)
{
    // Marked as a dive's sub-MIP, the cycle's root (71 free variables, all
    // near 0.5) fixes a batch: N = 71 halves to 35 at depth 0, so k = 36
    // candidates go to their guide values in one child, and nothing else is
    // left to explore: the root and that child are the whole search (a
    // single-variable decision gives the root at least two children).
    vrtest::Captured out;
    VR_context *vc = cycleInstance(&out);
    vc->mip_dive_submip = 1;
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_SELECTRULE, VR_MIP_SEL_DEPTHFIRST), 0);
    // The tree alone: no heuristic runs, and no cut round settles the root.
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_LOCALSEARCH, VR_MIP_HEUR_LOCALSEARCH_OFF), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NONE), 0);
    EXPECT_EQ(VR_set_int_param_by_name(vc, "mip_cut_strategy", 0), 0);
    const Outcome dive = solve(vc, out, VR_MIP_BRANCH_LESSFRAC);
    VR_free(&vc);
    EXPECT_EQ(dive.nodes, 2) << dive.text;
}

}  // namespace

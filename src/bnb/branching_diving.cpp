// Diving branching (bnb/branching_diving.h).
#include "bnb/branching_diving.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/branching_decision.h"
#include "bnb/node.h"
#include "bnb/node_task_data.h"
#include "bnb/predicates.h"
#include "core/context.h"
#include "heuristics/dive_divers.h"

namespace vorano {

namespace {

// Below this many free variables a node always branches on one variable.
constexpr long long kBatchFreeVariables = 64;
// Within this distance of an integer a candidate is near integral.
constexpr double kNearIntegral = 0.01;
// The halving counter below which a dive's node gets no child.
constexpr long long kDeepest = -32;

// A candidate with the value proposed for it. The scores compare lexicographically, so a later key
// matters only when the earlier ones are equal.
struct DivingVariable {
    long long index;
    double value;
    std::vector<double> scores;
};

std::string number(double v) { return std::to_string(v); }

// Climbs the father links to the node without a father. The cast is unchecked and relies on each
// father being a NodeNLPBB.
const NodeNLPBB &root_of(const NodeNLPBB &node)
{
    const NodeNLPBB *n = &node;
    while (n->father != nullptr) n = static_cast<const NodeNLPBB *>(n->father.get());
    return *n;
}

// The variables not fixed in vc.
long long free_variables(const VR_context *vc)
{
    // Continuous variables count too, as they do in the free counter of branching_diving; the two
    // numbers are subtracted there and must use the same test.
    long long count = 0;
    for (long long j = 0; j < vc->num_vars; ++j)
        if (!is_fixed(vc, j)) ++count;
    return count;
}

// For x = 2.4, v = 2 and bounds [0,5] the children are [0,1] with priority 1, [3,5] with priority
// 2 (3 - 2.4 exceeds 0.5) and [2,2] with priority 0.
BranchingDecisions single_variable(const VR_context *ctx, const DivingVariable &chosen)
{
    const long long j = chosen.index;
    const double v = chosen.value;
    const double x = ctx->app_x[j];
    const double lb = ctx->app_xLoBnds[j];
    const double ub = ctx->app_xUpBnds[j];
    BranchingDecisions children;
    // The guards drop children with an empty domain: a binary with v = 0 gets no down child, only
    // [1,1] and [0,0].
    if (v - 1 >= lb)
        children.push_back(
            std::make_unique<BranchingDecisionVariable>(j, x, lb, v - 1, x - std::floor(x) <= 0.5 ? 1.0 : 2.0));
    if (ub >= v + 1)
        children.push_back(
            std::make_unique<BranchingDecisionVariable>(j, x, v + 1, ub, std::ceil(x) - x <= 0.5 ? 1.0 : 2.0));
    children.push_back(std::make_unique<BranchingDecisionVariable>(j, x, v, v, 0.0));
    return children;
}

}  // namespace

// One pass gathers the candidates and the counts, then the sorted list yields either a
// single-variable decision or a batch. fractional + near equals the number of candidates, which
// keeps the batch size within the list.
BranchingDecisions branching_diving(const NodeNLPBB &node, VR_context *ctx, const AbstractDiver &diver,
                                    DivingBranching mode)
{
    const double tol = ctx->opt.mip_integer_tol;
    std::vector<DivingVariable> candidates;
    long long free = 0;
    long long fractional = 0;
    long long near = 0;
    for (long long j = 0; j < ctx->num_vars; ++j) {
        if (is_fixed(ctx, j)) continue;
        ++free;
        if (!is_binary_or_integer(ctx, j)) continue;
        const double x = ctx->app_x[j];
        // Set again for each variable, so a rounding mode changed during a diver call cannot reach
        // the next nearbyint.
        std::fesetround(FE_TONEAREST);
        const double nearest = std::nearbyint(x);
        const double d = std::fabs(x - nearest);
        if (d <= tol) continue;
        const bool near_integral = d <= kNearIntegral;
        if (near_integral)
            ++near;
        else
            ++fractional;
        const double f = std::floor(x);
        const double c = std::ceil(x);
        const double lb = ctx->app_xLoBnds[j];
        const double ub = ctx->app_xUpBnds[j];
        // The bounds come first because x may lie slightly outside them: x = 2.98 with lb = 3
        // gives v = 3. Near an integer the far neighbour is taken: 2.995 gives 2 and 3.004 gives
        // 4, if the bounds allow it.
        double v = 0.0;
        if (lb > f)
            v = lb;
        else if (c > ub)
            v = ub;
        else if (near_integral)
            v = nearest == f ? c : f;
        else
            v = diver.value(j);
        // A near-integral choice already lies within the bounds here, so these two checks concern
        // the diver's value and crossed bounds.
        if (v < lb)
            throw std::logic_error("Branching value '" + number(v) + "' for variable '" + std::to_string(j) +
                                   "' is strictly lesser than its lower bound '" + number(lb) + "'.");
        if (v > ub)
            throw std::logic_error("Branching value '" + number(v) + "' for variable '" + std::to_string(j) +
                                   "' is strictly greater than its upper bound '" + number(ub) + "'.");
        candidates.push_back({j, v, {near_integral ? 1.0 : 0.0, diver.score(j, v)}});
    }
    if (candidates.empty()) throw std::logic_error("No variable found to branch on in guided branching.");
    // Scores {0, 7.5} sort before {1, 0.1}. Stability keeps ties in index order, so the children
    // do not vary between runs.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const DivingVariable &a, const DivingVariable &b) { return a.scores < b.scores; });

    if (mode == DivingBranching::Exhaustive || free < kBatchFreeVariables) return single_variable(ctx, candidates[0]);

    const NodeNLPBB &root = root_of(node);
    long long n = free_variables(root.root_instance != nullptr ? root.root_instance : ctx);
    // The loop runs depth + 1 times, so the root itself already halves once. From n = 100 it gives
    // 50, 25, 12, 6, 3, 1, 0 and then falls by one per level; depth 38 reaches -32, and depth 39
    // returns no child.
    for (long long d = 0; d <= node.depth; ++d) {
        const auto halved = static_cast<long long>(static_cast<double>(n) * 0.5);
        n = halved < n ? halved : n - 1;
        if (n < kDeepest) return {};
    }
    // n is the number of variables meant to stay free at this depth, so k is how many to fix now:
    // 80 free with n = 50 gives 30. It drops to zero or below when earlier fixings have already
    // reached the target.
    long long k = free - std::max(n, 0LL);
    // With 12 fractional candidates that 30 becomes 12. As fractional ones sort first, a batch
    // never mixes in near-integral candidates while a fractional one exists.
    k = std::min(k, fractional > 0 ? fractional : near);
    if (k == 1) return single_variable(ctx, candidates[0]);
    std::vector<BranchingDecisionVariable> batch;
    for (long long i = 0; i < k; ++i) {
        const DivingVariable &c = candidates[static_cast<size_t>(i)];
        batch.emplace_back(c.index, ctx->app_x[c.index], c.value, c.value, 0.0);
    }
    BranchingDecisions children;
    // The child's priority is that of the batch object, left at its default 0; the priorities of
    // the elements play no part in it.
    children.push_back(std::make_unique<BranchingDecisionVariables>(std::move(batch)));
    return children;
}

DivingBranching diving_branching_of(const VR_context *ctx)
{
    return ctx->mip_dive_submip != 0 ? DivingBranching::Dive : DivingBranching::Exhaustive;
}

BranchingDecisions branch_diving(NodeTaskDynamicData &data, VR_context *ctx)
{
    // The diver lives only for this call. The returned decisions hold plain indices and numbers,
    // so they can outlast it.
    const std::unique_ptr<AbstractDiver> diver = make_diver(ctx, ctx->opt.mip_branchrule, ctx->mip_guide_x);
    if (!diver) return {};
    return branching_diving(*data.task->get_node(), ctx, *diver, diving_branching_of(ctx));
}

}  // namespace vorano

// Branching on a generalized-upper-bound set (bnb/branching_gub.h).
#include "bnb/branching_gub.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "bnb/branching_decision.h"
#include "bnb/predicates.h"
#include "core/context.h"
#include "model/gub_table.h"

namespace vorano {

namespace {

// What the rule weighs of one equality set at the node's point.
struct GubSetScore {
    // The value -1 means that no set has been chosen. branching_gub relies on it both to accept
    // the first qualifying set and to detect that there was none.
    int32_t set = -1;
    long long free_members = 0;        // F
    long long fractional_members = 0;  // R, among the free ones
    int32_t top_priority = 0;          // M
};

// The 0.5 threshold separates a binary with range [0, 1] from one held at a single value. A
// tightened range of [0, 0.3] has width 0.3 and counts as fixed.
bool is_free(const VR_context *vc, long long j)
{
    // Without tightened bounds the instance's bounds are the tightest known.
    const double *lo = vc->app_xLoTight != nullptr ? vc->app_xLoTight : vc->app_xLoBnds;
    const double *up = vc->app_xUpTight != nullptr ? vc->app_xUpTight : vc->app_xUpBnds;
    return up[j] - lo[j] >= 0.5;
}

bool is_fractional(const VR_context *vc, long long j) { return fractionality(vc, j) > vc->opt.mip_integer_tol; }

// The walk starts from an iterator of -1 kept in a local variable, so it does not disturb the
// caller's own walk over the sets. Fixed members are skipped before the fractional test, hence R
// never exceeds F.
GubSetScore score_set(const VR_context *vc, const MinlpGubType *table, int32_t set, bool priorities)
{
    GubSetScore score;
    score.set = set;
    int32_t it = -1;
    for (int32_t j = GUBiterNextVar(table, set, &it); j >= 0; j = GUBiterNextVar(table, set, &it)) {
        if (!is_free(vc, j)) continue;
        ++score.free_members;
        if (!is_fractional(vc, j)) continue;
        ++score.fractional_members;
        // Since top_priority starts at 0, a negative priority leaves no trace: fractional members
        // with priorities -3 and -1 give M = 0.
        if (priorities && vc->branch_priorities[j] > score.top_priority) score.top_priority = vc->branch_priorities[j];
    }
    return score;
}

// Each comparison is strict, so a candidate equal in all three values returns false and the
// earlier set stays.
bool replaces(const GubSetScore &candidate, const GubSetScore &best)
{
    if (candidate.top_priority != best.top_priority) return candidate.top_priority > best.top_priority;
    if (candidate.free_members != best.free_members) return candidate.free_members > best.free_members;
    return candidate.fractional_members > best.fractional_members;
}

}  // namespace

BranchingDecisions branching_gub(VR_context *vc, const MinlpGubType *table)
{
    if (table == nullptr) return {};
    // score_set indexes the priority array without a test of its own, so this flag has to rule out
    // the null pointer.
    const bool priorities = vc->num_branch_priorities > 0 && vc->branch_priorities != nullptr;

    GubSetScore best;
    int32_t it = -1;
    for (int32_t set = GUBiterNextGub(table, &it); set >= 0; set = GUBiterNextGub(table, &it)) {
        if (GUBisEquality(table, set) == 0) continue;
        const GubSetScore score = score_set(vc, table, set, priorities);
        // Two fractional members are the minimum because the split below gives one to each child.
        if (score.fractional_members < 2 || score.free_members < 4) continue;
        if (best.set < 0 || replaces(score, best)) best = score;
    }
    // On an empty result choose_branching_decisions goes on to the row of mip_branchrule.
    if (best.set < 0) return {};

    std::vector<long long> first, second;  // A and B
    long long fractional_seen = 0;
    int32_t member_it = -1;
    // Example: free members 3, 5, 8, 9 with 5 and 8 fractional. 3 goes to A (sizes equal), 5 to A
    // as the first fractional one, 8 to B as the second, and 9 to B because 1 < 2. The result is A
    // = {3, 5} and B = {8, 9}.
    for (int32_t j = GUBiterNextVar(table, best.set, &member_it); j >= 0;
         j = GUBiterNextVar(table, best.set, &member_it)) {
        if (!is_free(vc, j)) continue;
        // Each list holds one fractional member, so each child cuts off the
        // current point.
        if (is_fractional(vc, j) && fractional_seen < 2) {
            (fractional_seen == 0 ? first : second).push_back(j);
            ++fractional_seen;
        } else {
            (second.size() < first.size() ? second : first).push_back(j);
        }
    }
    BranchingDecisions decisions;
    decisions.push_back(std::make_unique<BranchingDecisionGub>(std::move(first)));
    decisions.push_back(std::make_unique<BranchingDecisionGub>(std::move(second)));
    return decisions;
}

}  // namespace vorano

// Branching on one variable (bnb/branching_variable.h).
#include "bnb/branching_variable.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "bnb/predicates.h"
#include "core/context.h"

namespace vorano {

namespace {

constexpr const char *kNoVariableText = "No variable found to branch on in variable branching.";

// The comparison has no tolerance, unlike relaxation_point_usable: a value of -1e-9 with a lower
// bound of 0 is outside. A NaN fails both comparisons and is outside too.
bool inside_bounds(const VR_context *vc, long long j)
{
    const double x = vc->app_x[j];
    return vc->app_xLoBnds[j] <= x && x <= vc->app_xUpBnds[j];
}

bool is_candidate(const VR_context *vc, long long j)
{
    return is_binary_or_integer(vc, j) && inside_bounds(vc, j) && fractionality(vc, j) > vc->opt.mip_integer_tol;
}

// Each child is copied into its own heap object and the array order is kept, as the position in
// the list becomes the child number.
BranchingDecisions as_decisions(const std::array<BranchingDecisionVariable, 2> &children)
{
    BranchingDecisions decisions;
    for (const BranchingDecisionVariable &child : children)
        decisions.push_back(std::make_unique<BranchingDecisionVariable>(child));
    return decisions;
}

}  // namespace

// Examples on [0, 5]: x = 2.3 gives [3, 5] and [0, 2]; x = -1 gives [0, 0] and [1, 5]; x = 7 gives
// [0, 4] and [5, 5]. An integral x inside the bounds would land in both children, x = 2 giving [2,
// 5] and [0, 2], so callers must pass a fractional value there.
std::array<BranchingDecisionVariable, 2> branch_variable_domain(long long variable_id, double lo, double up, double x)
{
    if (x < lo) return {{{variable_id, x, lo, lo, 0.0}, {variable_id, x, lo + 1.0, up, 1.0}}};
    if (x > up) return {{{variable_id, x, lo, up - 1.0, 1.0}, {variable_id, x, up, up, 0.0}}};
    return {{{variable_id, x, std::ceil(x), up, 0.0}, {variable_id, x, lo, std::floor(x), 1.0}}};
}

std::array<BranchingDecisionVariable, 2> branch_variable_domain(VR_context *vc, long long variable_id)
{
    return branch_variable_domain(variable_id, vc->app_xLoBnds[variable_id], vc->app_xUpBnds[variable_id],
                                  vc->app_x[variable_id]);
}

BranchingDecisions branching_variable(VR_context *vc, BranchingCandidateBetter better)
{
    if (vc->num_vars < 1) throw std::logic_error(kNoVariableText);
    long long best = -1;
    for (long long i = 0; i < vc->num_vars; ++i) {
        if (!is_candidate(vc, i)) continue;
        // The test of best comes first, so the comparison is never called with index -1.
        if (best < 0 || better(vc, i, best)) best = i;
    }
    if (best < 0) throw std::logic_error(kNoVariableText);
    return as_decisions(branch_variable_domain(vc, best));
}

bool branching_most_fractional_strictly_better(VR_context *vc, long long a, long long b)
{
    if (vc->branch_priorities != nullptr && vc->branch_priorities[a] != vc->branch_priorities[b])
        return vc->branch_priorities[a] > vc->branch_priorities[b];
    // Candidates from branching_variable have already passed inside_bounds, so this test can only
    // separate variables for a caller that compares others.
    const bool a_inside = inside_bounds(vc, a), b_inside = inside_bounds(vc, b);
    if (a_inside != b_inside) return a_inside;
    const bool a_binary = vc->var_types[a] == 2, b_binary = vc->var_types[b] == 2;
    if (a_binary != b_binary) return a_binary;
    return fractionality(vc, a) > fractionality(vc, b);
}

BranchingDecisions branching_most_fractional(VR_context *vc)
{
    return branching_variable(vc, branching_most_fractional_strictly_better);
}

// An instance without integer or binary variables also returns true, since nothing in the loop
// contradicts it.
bool integer_variables_all_fixed(const VR_context *vc)
{
    for (long long j = 0; j < vc->num_vars; ++j)
        if (is_binary_or_integer(vc, j) && !is_fixed(vc, j)) return false;
    return true;
}

bool relaxation_point_usable(const VR_context *vc)
{
    const double tol = vc->opt.mip_integer_tol;
    for (long long j = 0; j < vc->num_vars; ++j) {
        if (!is_binary_or_integer(vc, j)) continue;
        const double x = vc->app_x[j];
        // The finiteness test is needed for NaN, whose comparisons with the bounds are both false
        // and would let it pass.
        if (!std::isfinite(x) || x < vc->app_xLoBnds[j] - tol || x > vc->app_xUpBnds[j] + tol) return false;
    }
    return true;
}

BranchingDecisions branching_failed_relaxation(VR_context *vc)
{
    // The scan for a candidate comes first because branching_most_fractional throws when there is
    // none, whereas here an integral-looking point must go on to the split by width.
    if (relaxation_point_usable(vc))
        for (long long j = 0; j < vc->num_vars; ++j)
            if (is_candidate(vc, j)) return branching_most_fractional(vc);

    // The integer range [ceil(lo - tol), floor(up + tol)] of each variable
    // that is not fixed; the widest wins, the first among equals.
    const double tol = vc->opt.mip_integer_tol, range = vc->opt.bndrange;
    long long widest = -1;
    double widest_lo = 0.0, widest_up = 0.0, widest_width = -1.0;
    for (long long j = 0; j < vc->num_vars; ++j) {
        if (!is_binary_or_integer(vc, j) || is_fixed(vc, j)) continue;
        // Rounding inwards turns [0.2, 3.7] into [1, 3]. The tolerance absorbs noise: with tol
        // 1e-6 a lower bound of 1.0000001 still rounds to 1 and not to 2.
        const double lo = std::ceil(vc->app_xLoBnds[j] - tol), up = std::floor(vc->app_xUpBnds[j] + tol);
        const double width = up - lo;
        // The test for widest < 0 admits the first variable whatever its width. Bounds [0.2, 0.8]
        // round to 1 and 0, a width of -1, which would not beat the initial -1.
        if (widest < 0 || width > widest_width) {
            widest = j;
            widest_lo = lo;
            widest_up = up;
            widest_width = width;
        }
    }
    if (widest < 0) throw std::logic_error("No free integer variable to branch on after a failed relaxation.");

    // A bound at or beyond bndrange is infinite: the split then keeps the
    // finite bound alone on one side.
    const bool lo_finite = widest_lo > -range, up_finite = widest_up < range;
    // The half offset keeps the split off the integers, so the children cannot share a value. [0,
    // 5] gives 0 + 2 + 0.5 = 2.5 and the children [3, 5] and [0, 2]; a lower bound of 1 with no
    // finite upper one gives 1.5 and leaves the value 1 alone on its side.
    double split;  // the children are [.., split - 0.5] and [split + 0.5, ..]
    if (lo_finite && up_finite)
        split = widest_lo + std::floor((widest_up - widest_lo) / 2.0) + 0.5;
    else if (lo_finite)
        split = widest_lo + 0.5;
    else if (up_finite)
        split = widest_up - 0.5;
    else
        split = 0.5;
    // The rounded range is passed instead of the instance's bounds, so the outer ends of the
    // children are integers as well.
    return as_decisions(branch_variable_domain(widest, widest_lo, widest_up, split));
}

}  // namespace vorano

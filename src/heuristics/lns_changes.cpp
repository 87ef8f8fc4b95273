// The sub-MIP changes of the neighbourhood searches (heuristics/lns_changes.h).
#include "heuristics/lns_changes.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <new>
#include <random>
#include <stdexcept>
#include <string>

#include "core/context.h"
#include "vorano.h"

namespace vorano {

namespace {

// Narrows a copy of the user's problem into a neighbourhood by editing it in place. Three of the
// routines shrink bounds directly in the instance's arrays, one builds a distance row through the
// setters, and two set search options. They share no state beyond the instance, and variables are
// classified by the caller's type array. The distance row takes its weights and constants from the
// bounds it finds in the instance, so bounds changed before that call change the row.
constexpr double kNearIntegral = 0.01;

// Valid for the user's n variables; deviation variables added later have no entry in types.
bool is_integer_kind(const int32_t *types, int32_t j) { return types[j] == 1 || types[j] == 2; }

double nearest(double v)
{
    // nearbyint follows the thread's current rounding mode, so the mode is set on each call. It
    // stays set afterwards. With it 2.5 gives 2 and 3.5 gives 4.
    std::fesetround(FE_TONEAREST);
    return std::nearbyint(v);
}

void fix(VR_context *sub, int32_t j, double value)
{
    // Replaces the old range outright, whereas rens_fix_bounds intersects with it.
    sub->app_xLoBnds[j] = value;
    sub->app_xUpBnds[j] = value;
}

// A refused call of the local-branching construction.
void check(int rc, const std::string &message)
{
    if (rc == 0) return;
    // Memory exhaustion keeps its own exception type, so a caller can tell it from a refused call.
    if (rc == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
    throw std::runtime_error(message);
}

const char *const kTermMessage = "Failed to add Local Branching constraint term (VR_add_con_linear_term).";

// Adds the deviation variable in [0, upper] and its term w in the row.
int32_t add_deviation(VR_context *sub, int32_t row, double w, double upper)
{
    // The upper limit passed in is the room between the reference and one bound, so a deviation
    // cannot exceed what x_j itself could move on that side.
    int32_t v = -1;
    check(VR_add_var(sub, &v), "Failed to add Local Branching extra variable (VR_add_var).");
    check(VR_set_var_lobnd(sub, v, 0.0), "Failed to add Local Branching extra variable (VR_set_var_lobnd).");
    check(VR_set_var_upbnd(sub, v, upper), "Failed to add Local Branching extra variable (VR_set_var_upbnd).");
    check(VR_add_con_linear_term(sub, row, v, w), kTermMessage);
    return v;
}

// x_j - u + d = r.
void add_deviation_row(VR_context *sub, int32_t j, int32_t up, int32_t down, double r)
{
    // With r = 3 and x_j = 5 the row forces u - d = 2, so u + d is at least 2. Since u + d is at
    // least |x_j - r|, the upper bound of the distance row limits the move.
    int32_t e = -1;
    check(VR_add_con(sub, &e), "Failed to add Local Branching extra constraint (VR_add_con).");
    const char *term = "Failed to add Local Branching extra constraint term (VR_add_con_linear_term).";
    check(VR_add_con_linear_term(sub, e, j, 1.0), term);
    check(VR_add_con_linear_term(sub, e, up, -1.0), term);
    check(VR_add_con_linear_term(sub, e, down, 1.0), term);
    const int rc = VR_set_con_lobnd(sub, e, r);
    check(rc, "Failed to add Local Branching extra constraint lower bound (VR_set_con_lobnd, vorano_return_code: " +
                  std::to_string(rc) + ").");
    check(VR_set_con_upbnd(sub, e, r),
          "Failed to add Local Branching extra constraint upper bound (VR_set_con_upbnd).");
}

}  // namespace

// For 2.995 both sides give 3; for 2.5 they give 2 and 3, so the test fails.
bool rens_near_integer(double v) { return std::floor(v + kNearIntegral) == std::ceil(v - kNearIntegral); }

bool rins_near_integer(double v) { return std::fabs(v - nearest(v)) <= kNearIntegral; }

void rens_fix_bounds(VR_context *sub, const int32_t *types, int32_t n, const double *start)
{
    for (int32_t j = 0; j < n; ++j) {
        if (!is_integer_kind(types, j)) continue;
        const double lo = std::floor(start[j] + kNearIntegral);
        const double hi = std::ceil(start[j] - kNearIntegral);
        // Also skips a NaN start value, since NaN compares unequal to itself.
        if (lo != hi) continue;
        // Intersecting can tighten a bound but not widen it: [0, 5] with a start of 3.004 becomes
        // [3, 3].
        sub->app_xLoBnds[j] = std::max(sub->app_xLoBnds[j], lo);
        sub->app_xUpBnds[j] = std::min(sub->app_xUpBnds[j], hi);
    }
}

void rins_fix_bounds(VR_context *sub, const int32_t *types, int32_t n, const double *relaxation,
                     const double *reference)
{
    for (int32_t j = 0; j < n; ++j) {
        if (!is_integer_kind(types, j)) continue;
        const double r = relaxation[j];
        if (!rins_near_integer(r)) continue;
        // The reference is rounded without a nearness test of its own: 1.9999999 agrees with a
        // relaxation value of 2.003, and both bounds become 2.
        const double v = nearest(reference[j]);
        if (v == nearest(r)) fix(sub, j, v);
    }
}

LocalBranchingRow add_local_branching_row(VR_context *sub, const int32_t *types, int32_t n,
                                          const std::vector<double> &reference, long long radius, bool include_integers,
                                          double tol)
{
    LocalBranchingRow out;
    check(VR_add_con(sub, &out.row), "Failed to add Local Branching constraint (VR_add_con).");
    // A distance of at least 1 is asked for, so the reference point itself does not satisfy the
    // row with zero deviations.
    double lower = 1.0;
    double upper = static_cast<double>(radius);
    const double infinite = sub->opt.bndrange;
    for (int32_t j = 0; j < n; ++j) {
        const bool binary = types[j] == 2;
        if (!binary && !(types[j] == 1 && include_integers)) continue;
        const double lb = sub->app_xLoBnds[j];
        const double ub = sub->app_xUpBnds[j];
        // Binaries skip this test because their weight needs no division by the range.
        if (!binary && (!(ub > lb) || lb <= -infinite || ub >= infinite)) continue;
        // Moving a general integer across its whole range counts 1, like one binary flip: on [0,
        // 10] each unit counts 0.1.
        const double w = binary ? 1.0 : 1.0 / (ub - lb);
        const double r = reference[static_cast<size_t>(j)];
        if (r <= lb + tol) {
            // w·(x_j - lb)
            check(VR_add_con_linear_term(sub, out.row, j, w), kTermMessage);
            // For bounds [2, 6] and reference 2, w is 0.25 and both row bounds rise by 0.5, so x_j
            // = 2 measures as distance 0.
            lower += w * lb;
            upper += w * lb;
        } else if (r >= ub - tol) {
            // w·(ub - x_j)
            check(VR_add_con_linear_term(sub, out.row, j, -w), kTermMessage);
            // For a binary at 1 the row gets -x_j and both bounds drop by 1; a radius of 10
            // becomes an upper bound of 9.
            lower -= w * ub;
            upper -= w * ub;
        } else {
            const int32_t up = add_deviation(sub, out.row, w, ub - r);
            const int32_t down = add_deviation(sub, out.row, w, r - lb);
            add_deviation_row(sub, j, up, down, r);
            out.deviations += 2;
        }
    }
    // The bounds are set after the loop because each variable at a bound has shifted them.
    check(VR_set_con_lobnd(sub, out.row, lower),
          "Failed to add Local Branching constraint lower bound (VR_set_con_lobnd).");
    check(VR_set_con_upbnd(sub, out.row, upper),
          "Failed to add Local Branching constraint upper bound (VR_set_con_upbnd).");
    out.lower = lower;
    out.upper = upper;
    return out;
}

std::vector<int32_t> mutation_fix_bounds(VR_context *sub, const int32_t *types, int32_t n, const double *x,
                                         unsigned long long seed)
{
    std::mt19937_64 generator(seed);
    std::vector<int32_t> fixed;
    for (int32_t j = 0; j < n; ++j) {
        if (!is_integer_kind(types, j)) continue;
        // The type test comes first, so continuous variables use up no draw and the same seed and
        // types give the same selection.
        if ((generator() & 1ULL) != 0) continue;
        fix(sub, j, nearest(x[j]));
        fixed.push_back(j);
    }
    return fixed;
}

void set_relaxation_search_options(VR_context *sub, long long max_nodes, int32_t root_algorithm)
{
    VR_set_int_param(sub, VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_MOSTFRAC);
    VR_set_int_param(sub, VR_PARAM_MIP_RESTART, VR_MIP_RESTART_OFF);
    VR_set_int_param(sub, VR_PARAM_MIP_HEUR_FEASPUMP, VR_MIP_HEUR_FEASPUMP_OFF);
    VR_set_int_param(sub, VR_PARAM_MIP_HEUR_MISQP, VR_MIP_HEUR_MISQP_OFF);
    // The setter takes an int, so the node limit must fit one.
    VR_set_int_param(sub, VR_PARAM_MIP_MAXNODES, static_cast<int>(max_nodes));
    VR_set_int_param(sub, VR_PARAM_MIP_TERMINATE, VR_MIP_TERMINATE_FEASIBLE);
    VR_set_int_param(sub, VR_PARAM_MIP_ROOTALG, root_algorithm);
}

void set_improvement_search_options(VR_context *sub, long long max_nodes)
{
    // Unlike the relaxation searches, this leaves mip_terminate and mip_rootalg as they are in
    // sub.
    VR_set_int_param(sub, VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_MOSTFRAC);
    VR_set_int_param(sub, VR_PARAM_MIP_RESTART, VR_MIP_RESTART_OFF);
    VR_set_int_param(sub, VR_PARAM_MIP_CLIQUE, VR_MIP_CLIQUE_NONE);
    VR_set_int_param(sub, VR_PARAM_MIP_KNAPSACK, VR_MIP_KNAPSACK_NO);
    VR_set_int_param(sub, VR_PARAM_MIP_MIR, VR_MIP_MIR_NONE);
    VR_set_int_param(sub, VR_PARAM_MIP_ZEROHALF, VR_MIP_ZEROHALF_NONE);
    VR_set_int_param(sub, VR_PARAM_MIP_HEUR_FEASPUMP, VR_MIP_HEUR_FEASPUMP_OFF);
    VR_set_int_param(sub, VR_PARAM_MIP_HEUR_MISQP, VR_MIP_HEUR_MISQP_OFF);
    // No neighbourhood search inside this one.
    VR_set_int_param(sub, VR_PARAM_MIP_HEUR_LNS, 0);
    VR_set_int_param(sub, VR_PARAM_MIP_MAXNODES, static_cast<int>(max_nodes));
}

}  // namespace vorano

// Reduced-cost check and fixing on LP relaxations (bnb/reduced_cost_fixing.h).
#include "bnb/reduced_cost_fixing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "bnb/predicates.h"
#include "bnb/solution.h"
#include "core/context.h"
#include "eval/space.h"
#include "vorano.h"

namespace vorano {

namespace {

// Turns a nonzero return code into an exception that names the getter, so that reduced_costs stops
// before it computes with a buffer that was not filled.
void require_got(int rc, const char *getter)
{
    if (rc != 0)
        throw std::runtime_error(std::string("Failed to get the reduced costs (") + getter +
                                 "); return code: " + std::to_string(rc) + ".");
}

// One integer variable's position at the relaxation point.
struct BoundContact {
    // Copies taken from the instance, so the text of a failure can still quote the values that the
    // two flags were derived from.
    double x, lo, up;
    bool at_lo, at_up;
};

// The sign check and the LP fixing share this filter. If only one of them changed, fixing could
// throw on a variable that the check had never looked at.
bool is_fixing_candidate(const VR_context *sub, long long j)
{
    return is_binary_or_integer(sub, j) && !is_fixed(sub, j);
}

// Needs app_x filled by a solve. The distance is absolute, not scaled by the bound, and an
// infinite bound is never in contact with a finite x because the distance is then infinite.
BoundContact contact(const VR_context *sub, long long j, double tol)
{
    const double x = sub->app_x[j], lo = sub->app_xLoBnds[j], up = sub->app_xUpBnds[j];
    return {x, lo, up, std::fabs(x - lo) <= tol, std::fabs(x - up) <= tol};
}

double sign_tolerance(double objective) { return std::max(std::fabs(objective) * 1e-6, 1e-6); }

// Whether rc has the sign an optimal solution gives a variable at that bound.
bool sign_at_lower_ok(double rc, bool maximising, double tol) { return maximising ? rc <= tol : rc >= -tol; }
// Minimising, a clearly positive rc at the upper bound would mean that lowering the variable
// improves the objective, which contradicts optimality. A NaN fails both sign tests, since every
// comparison with it is false.
bool sign_at_upper_ok(double rc, bool maximising, double tol) { return maximising ? rc >= -tol : rc <= tol; }

}  // namespace

// Starts from the objective gradient and adds each constraint's multiplier times its Jacobian
// entry in the variable's column. For example, a gradient of 3 with one entry 2 and multiplier -1
// gives 3 - 2 = 1.
std::vector<double> reduced_costs(VR_context *sub)
{
    const size_t n = static_cast<size_t>(sub->num_vars), m = static_cast<size_t>(sub->num_cons);
    std::vector<double> rc(n, 0.0);
    if (n > 0) require_got(VR_get_objgrad_values_all(sub, rc.data()), "VR_get_objgrad_values_all");
    int64_t nnz = 0;
    require_got(VR_get_jacobian_nnz(sub, &nnz), "VR_get_jacobian_nnz");
    // Without Jacobian entries the gradient already is the reduced cost, so the triplet and
    // multiplier getters are not called with empty arrays.
    if (nnz == 0) return rc;
    std::vector<int> rows(static_cast<size_t>(nnz)), cols(static_cast<size_t>(nnz));
    std::vector<double> values(static_cast<size_t>(nnz)), lambda(m, 0.0);
    require_got(VR_get_jacobian_values(sub, rows.data(), cols.data(), values.data()), "VR_get_jacobian_values");
    require_got(VR_get_con_dual_values_all(sub, lambda.data()), "VR_get_con_dual_values_all");
    // The entries come as unordered triplets with zero-based indices. Accumulating is essential,
    // because a column appears once for each constraint that uses the variable.
    for (size_t k = 0; k < values.size(); ++k)
        rc[static_cast<size_t>(cols[k])] += lambda[static_cast<size_t>(rows[k])] * values[k];
    return rc;
}

// Stops at the first wrong sign. Variables strictly between their bounds are not judged, as
// neither contact flag is set for them.
bool reduced_costs_lp_check(VR_context *sub)
{
    const std::vector<double> rc = reduced_costs(sub);
    const bool maximising = sub->obj_goal == 1;
    const double tol = sign_tolerance(sub->obj_value);
    for (long long j = 0; j < sub->num_vars; ++j) {
        if (!is_fixing_candidate(sub, j)) continue;
        const BoundContact c = contact(sub, j, sub->opt.mip_integer_tol);
        const double r = rc[static_cast<size_t>(j)];
        if ((c.at_lo && !sign_at_lower_ok(r, maximising, tol)) || (c.at_up && !sign_at_upper_ok(r, maximising, tol)))
            return false;
    }
    return true;
}

void reduced_costs_fixing_lp(VR_context *sub, double cutoff, ReducedCostFixings &fixings)
{
    const std::vector<double> rc = reduced_costs(sub);
    const bool maximising = sub->obj_goal == 1;
    const double z = sub->obj_value, tol = sign_tolerance(z);
    std::vector<double> gradient;  // only for the text of a failure
    for (long long j = 0; j < sub->num_vars; ++j) {
        if (!is_fixing_candidate(sub, j)) continue;
        const BoundContact c = contact(sub, j, sub->opt.mip_integer_tol);
        const double r = rc[static_cast<size_t>(j)];
        // The exact negation of the condition in reduced_costs_lp_check, with the same tolerances.
        // The two must stay in step, or a passed check would no longer rule out the throw below.
        const bool sign_ok =
            (!c.at_lo || sign_at_lower_ok(r, maximising, tol)) && (!c.at_up || sign_at_upper_ok(r, maximising, tol));
        if (!sign_ok) {
            gradient.assign(static_cast<size_t>(sub->num_vars), 0.0);
            VR_get_objgrad_values_all(sub, gradient.data());
            throw std::logic_error("reduced_costs - variable_id: " + std::to_string(j) +
                                   "; lb: " + std::to_string(c.lo) + "; x: " + std::to_string(c.x) + "; ub: " +
                                   std::to_string(c.up) + "; obj: " + std::to_string(gradient[static_cast<size_t>(j)]) +
                                   "; rc: " + std::to_string(r) + "; relobj: " + std::to_string(z) +
                                   "; tol: " + std::to_string(tol) + "; cutoff: " + std::to_string(cutoff) + ".");
        }
        // Moving off the bound by one unit costs |rc| at least.
        if (c.at_lo && (maximising ? r + z < cutoff : r + z > cutoff)) fixings.emplace_back(j, c.lo);
        // At the upper bound a step down by one changes the objective by -r. Minimising with z =
        // 10 and r = -3, the value 13 fixes the variable under cutoff 12 but not under cutoff 14.
        // The comparison is strict, so a move that just reaches the cutoff stays allowed.
        if (c.at_up && (maximising ? z - r < cutoff : z - r > cutoff)) fixings.emplace_back(j, c.up);
    }
}

void reduced_costs_fixing_presolved(VR_context *sub, const VR_context *vc, std::span<const double> reduced_costs,
                                    double lp_objective, const Solution *best, ReducedCostFixings &fixings)
{
    const bool maximising = vc->obj_goal == 1;
    // mip_cutoff counts as given only when it lies below objrange.
    const bool user_cutoff = vc->opt.objrange > vc->opt.mip_cutoff;
    const bool have_best = best != nullptr && best->feasible;
    if (!have_best && !user_cutoff) return;
    // Starts at the worst value of the objective's sense, so the first real cutoff replaces it.
    // Minimising with an incumbent of 50 and a mip_cutoff of 40 ends at 40.
    double cutoff = maximising ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    const auto better = [maximising](double a, double b) { return maximising ? std::max(a, b) : std::min(a, b); };
    if (have_best) cutoff = better(cutoff, best->objective);
    if (user_cutoff) cutoff = better(cutoff, vc->opt.mip_cutoff);
    // No map between the solver's and the user's problem: sub was never
    // solved, so there is no presolved LP to read.
    if (sub->space_map == nullptr) return;
    // The presolved objective is the user's up to a sign and a positive
    // scale: a value is compared with the cutoff in the user's terms.
    const auto beyond_cutoff = [&](double presolved_value) {
        // Converting before comparing matters because the presolved problem may have the opposite
        // sign: a comparison in its own terms could then point the wrong way.
        const double value = vrnSpaceObjToUser(sub, presolved_value);
        return maximising ? value < cutoff : value > cutoff;
    };
    const double o = lp_objective;

    const double tol = vc->opt.mip_integer_tol;
    size_t k = 0;  // the LP column of variable j
    // j numbers the variables of both vc and sub, while k numbers the LP's columns. With
    // var_removed = {0, 1, 0}, variable 0 reads column 0 and variable 2 reads column 1.
    for (long long j = 0; j < vc->num_vars; ++j) {
        if (sub->var_removed != nullptr && sub->var_removed[j] != 0) continue;
        // Keeps the read inside the span when the LP has fewer columns than there are kept
        // variables.
        if (k >= reduced_costs.size()) break;
        // k must advance before the type test below, because continuous and fixed variables that
        // presolve kept own a column too. Skipping them first would shift every later reduced cost
        // to the wrong variable.
        const double d = reduced_costs[k++];
        if (!is_binary_or_integer(vc, j) || is_fixed(sub, j)) continue;
        const BoundContact at = contact(sub, j, tol);
        if (at.at_lo && beyond_cutoff(d + o)) fixings.emplace_back(j, at.lo);
        if (at.at_up && beyond_cutoff(o - d)) fixings.emplace_back(j, at.up);
    }
}

}  // namespace vorano

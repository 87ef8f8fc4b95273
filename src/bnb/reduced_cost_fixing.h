// Reduced costs of a node's LP relaxation, used twice: as a check that the
// relaxation's multipliers can be trusted, and to fix integer variables
// whose move away from their bound would raise the objective past the
// cutoff. The fixings are kept in the node (NodeNLPBB::reduced_cost_fixings)
// and the subproblem builder applies them in the node's subtree.
//
// On the relaxation instance sub: rc = g + J^T lambda (objective gradient,
// Jacobian, constraint multipliers, through the public getters). For each
// integer or binary variable j of sub that is not fixed (is_fixed), with x =
// app_x[j], [lo, up] its bounds, z = obj_value, tol = max(|z| 1e-6, 1e-6):
// at_lo when |x - lo| <= mip_integer_tol, at_up when |x - up| <= it (both
// may hold). The signs of a consistent solution: minimising, rc >= -tol at
// a lower bound and rc <= tol at an upper bound; maximising the opposite.
#pragma once

#include <span>
#include <utility>
#include <vector>

struct VR_context;

namespace vorano {

class Solution;

// A variable fixed by reduced costs and its value (both bounds).
using ReducedCostFixings = std::vector<std::pair<long long, double>>;

// rc of every variable of sub, from the public getters at sub's last
// point. Throws std::runtime_error "Failed to get the reduced costs (<getter>);
// return code: <code>." when a getter refuses.
std::vector<double> reduced_costs(VR_context *sub);

// True when no variable's reduced cost has the wrong sign beyond tol.
// Throws as reduced_costs.
bool reduced_costs_lp_check(VR_context *sub);

// Appends to fixings, in variable order: at_lo and, minimising, rc + z >
// cutoff (maximising rc + z < cutoff) gives {j, lo}; at_up and, minimising,
// z - rc > cutoff (maximising z - rc < cutoff) gives {j, up}. A wrong sign
// throws std::logic_error "reduced_costs - variable_id: ...", which a
// passed reduced_costs_lp_check on the same instance rules out.
void reduced_costs_fixing_lp(VR_context *sub, double cutoff, ReducedCostFixings &fixings);

// The same fixing from an LP solved over sub's presolved problem, with
// reduced_costs one per column of that LP (the variables presolve kept, in
// order) and lp_objective its objective value; vc is the user's instance.
// The cutoff is best's objective (when given and feasible) and mip_cutoff
// (when set), the better of the two; without either nothing is fixed, nor
// when sub has no map to the presolved problem (never solved). LP values
// are compared with it in the user's terms.
void reduced_costs_fixing_presolved(VR_context *sub, const VR_context *vc, std::span<const double> reduced_costs,
                                    double lp_objective, const Solution *best, ReducedCostFixings &fixings);

}  // namespace vorano

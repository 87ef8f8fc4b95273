// Two LPs beside the step LP of the active-set method.
//
// The multiplier LP looks for multipliers of the AS rows (free on equality
// rows, non-negative on inequality rows) and of one chosen bound per
// variable that balance complementarity against the residual of dual
// feasibility at the current iterate:
//
//   min  sum_ineq max(0, c_j) lambda_j + sum_i dist_i mu_i + sum_i (e+_i + e-_i)
//   s.t. A^T lambda + s_i mu_i e_i + e+ - e- = g     (one row per variable)
//
// with s_i = +1 for a lower (or fixed) bound, -1 for an upper bound (or a
// free variable, whose column is fixed at 0), dist_i the distance of x_i to
// that bound. It is built in the LP arrays of the work record (the next step
// LP set-up rebuilds them) and solved on the second LP model, clp_model2.
//
// The projection LP projects a target step s in the l1 norm onto the
// linearised rows at a point: min |y - s|_1 with the bounds of the
// variables, the working-set bounds held, the linearised violation of an
// equality row not allowed to grow and an inequality row kept at least as
// feasible as it is. It uses a fresh Clp model for every call.
#pragma once

#include <cstdint>

struct VR_context;

// Multipliers of the AS rows and bounds at the iterate (act_state_vec, AS
// row values act_b4, row Jacobian of the work record, gradient pre_objgrad)
// into the work record's cgB1 [m + n]: m row multipliers, then one per
// variable (0 without bounds). Sets act_var_ws to the chosen bound of every
// variable: -2 fixed, -1 lower (ties go to the lower bound), +1 upper, 0
// none. The LP solution stays in the work record's lpCost [m + 3n].
// After a Clp exception other than allocation the multipliers are left as
// they were (iter.lpReload is set and clp_model2 replaced by an empty model).
// Unwinds with -503 when memory runs out, and with -501 for a back end this
// build has not got.
void LPsolveForMultipliers2(VR_context *vc);

// The l1 projection of the target step `target` [n] at `point` [n], with
// `residual` [m] the AS row values there: 0 with the projected step in
// `step` [n]; -1 with `step` zeroed when the LP did not end optimal.
// Unwinds with -503 when memory runs out.
int LPsolveProjection(VR_context *vc, const double *point, const double *residual, const double *target, double *step);

// The stop test of the active-set method and the check that drives it.
//
// The test measures the current point x_k (act_state_vec, rows act_b4,
// solver constraint values pre_c_save, objective merit.objPublished) and
// applies its rules in a fixed order: optimality, the LP branch of a linear
// program, the objective target, infeasible stationary points, unbounded
// objectives, the iteration and evaluation limits, small steps and objective
// changes, a collapsed trust region and the time limits. The check runs the
// test and, before it accepts an ending at a feasible but not optimal point,
// tries better multipliers: a fresh least-squares estimate once per solve,
// then a final multiplier LP once per pass.
#pragma once

struct VR_context;

// One stop test; call numbers the tests of one check from 1. Sets
// return_code and obj_target_reached (the test decided to stop). Always 0.
int slqpTestStop(VR_context *vc, int call);

// The stop check after a pass (and at the start): leaves eval_state at
// VRN_STATE_DONE when the solve ends. In crossover it also decides when the
// crossover gives up (loop.crossoverGaveUp), the interior-point result then standing.
void slqpCheckTerminate(VR_context *vc);

// The tolerances of the tests: min(feas_error_scale feastol, feastol_abs)
// and min(opt_error_scale opttol, opttol_abs).
double slqpFeasTol(const VR_context *vc);
double slqpOptTol(const VR_context *vc);

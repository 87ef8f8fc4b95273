// Start of the active-set method after a crossover from the interior-point
// solution: the initial working set and the initial LP trust-region radius.
//
// The active-set constraint matrix has act_num_rows rows: the equality rows first,
// then one row per one-sided inequality and two (lower side, then upper) per
// range constraint, in constraint order; free constraints have none. Its
// row slacks are act_b4, the point act_state_vec, the multipliers
// pre_lambda (constraints, then bounds).
#pragma once

struct VR_context;

// Fills act_b6 (row 1-norms), act_row_ws (0 out, else 1-based order of
// entry), act_var_ws (-1 lower bound, 1 upper bound, 0 free) and the
// counters act_lp_stats[0] (total), act_lp_stats[1] (equality rows),
// print_i3 (inequality rows) and act_i10 (bounds). Never more than
// pre_num_vars items enter. The result carries no meaning.
double crossoverActiveSet(VR_context *vc);
// The initial radius: the largest step that keeps every row and bound
// outside the working set satisfied, shortened by 0.9, kept within
// [1e-10, 1e12] and at least 1.2 times the last interior-point step (solve_d1).
double crossoverDeltaLP(VR_context *vc);

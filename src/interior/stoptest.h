// Convergence and stop tests of the interior-point method.
//
// Once per iteration (and at iteration 0) the loop calls barrierStopTest. It
// measures the current point (feasibility of the user's and the solver
// problem, optimality with the best of up to three multiplier vectors,
// barrier dual infeasibility and complementarity), keeps the best point,
// decides whether the barrier subproblem is solved and whether the loop is
// to update mu, and then applies the stall, infeasibility, unboundedness,
// iteration, evaluation and time limits. The verdict:
//   vc->s.return_code    0 go on (or success), else the stop code (VR_RC_*)
//   vc->obj_target_reached  1: the run ends with success (return_code 0);
//                        vc->satisfactory_exit 1 when it was the objective
//                        target fstopval rather than optimality
//   w->muRule.muUpdateDue       the loop applies updatemutol next
//   w->stop.bestRestored      the best point was put back; the next test measures it
//   w->stop.penaltyUpdateDue  update the penalty parameters although the step failed
//   w->stepResult        BAR_STEP_MU_LOWERED when mu was forced down,
//                        BAR_STEP_RESTORED when the best point was put back
// The loop stops when obj_target_reached is set or return_code is negative.
//
// Read from the loop (interior/barrier_work.h): z, lambda, grad, jacValues,
// consValues of the current iterate; vc->bar_vec_trial the last step;
// stepResult, lastStepKind, directOk, stepNorm, stepXNorm, xNorm, consNorm,
// subproblemIters, acceptedIters, preObjValueB; vc->num_iters,
// vc->num_bar_iters, vc->num_fc_evals; the solver point pre_x with its
// values (pre_c_save when allocated, else pre_con_values), pre_objgrad and
// pre_jac_values, and the application point vc->app_x, vc->con_values,
// vc->obj_value, all matching z. Multiplier estimates lambdaEst (and the
// augmented-system factor in vc->aug_system when factored) as the multiplier
// step left them.
//
// The application arrays double as the run's best point: a point worse than
// the stored best at the start of a subproblem is not kept there, and a run
// that stalls ends with the best point put back. When the test puts the best
// point back into the iterate (bestRestored, or a refinement that got worse)
// it writes pre_x and the x block of z; the loop evaluates there again.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

// Outcome of an iteration (bar_step_result).
enum BarrierStepResult : int32_t {
    BAR_STEP_NONE = 0,
    BAR_STEP_ACCEPTED = 1,
    BAR_STEP_FAILED = 2,
    BAR_STEP_ERROR = 3,       // factorisation or penalty update failed
    BAR_STEP_MU_LOWERED = 4,  // the stop test forced mu down
    BAR_STEP_RESTORED = 5,    // the stop test put the best point back
};

// Kind of a step (w->stepKind) and of the last accepted one (bar_last_step_kind).
enum BarrierStepKind : int32_t {
    BAR_STEPKIND_NONE = 0,
    BAR_STEPKIND_COMPOSITE = 1,
    BAR_STEPKIND_DIRECT = 2,
    BAR_STEPKIND_COMPOSITE_FREE = 3,  // composite with the free normal step
    BAR_STEPKIND_RESTORED = 5,
};

// Which multipliers gave opt_error (opt_lambda_source).
enum BarrierLambdaSource : int32_t {
    BAR_LSRC_LEAST_SQUARES = 0,
    BAR_LSRC_BEST = 1,
    BAR_LSRC_CURRENT = 2,
    BAR_LSRC_NO_OBJECTIVE = 5,
};

// Values of the option bar_globalize.
enum BarrierGlobalize : int32_t { BAR_GLOBALIZE_NONE = 0, BAR_GLOBALIZE_KKT = 1, BAR_GLOBALIZE_FILTER = 2 };

// The stop test of one iteration (see above).
void barrierStopTest(VR_context *vc, BarrierWork *w);

// The convergence test: measures (feas_error, opt_error, barOptError,
// barComplError, init_d4, barFeasError, ...), best point, subproblem and optimality decisions.
// tolF and tolO are the effective feasibility and optimality tolerances.
void testconvergenceBar(VR_context *vc, BarrierWork *w, double tolF, double tolO);

// Barrier complementarity error of primal x [dim] with multipliers lambda
// [numConsTotal] and barrier dual residual resid [dim]: the largest |resid|
// over the slack entries, and once mu <= 1e-3 at most the largest
// max(0, min(s l, s, l) - mu) over the pairs. 0 without slacks.
double getBarCompErr(VR_context *vc, const BarrierWork *w, const double *x, const double *lambda, const double *resid,
                     double mu);

// The globalization test (KKT-merit rule or filter, option bar_globalize):
// enters or leaves the global (monotone) phase.
void nlpGlobalize(VR_context *vc, BarrierWork *w);

// The words of one active-set solve, by what they describe. They live in
// the work record (active/active_work.h); ActiveRunWords is cleared where the
// instance's per-solve block is (a solve that is not a warm start) and
// otherwise kept from one solve to the next, also when the work's arrays are
// released between solves. Every word is valid when zero.
#pragma once

#include <cstdint>

// Shapes of one solve, set by slqpSetShapes (active/active_work.h): the
// one-sided rows (act_num_rows of them on the instance, ineqRows of those
// inequalities), the row-Jacobian entries (jacEntries; jacRangeEntries of the
// solver Jacobian's entries belong to range rows, which count twice;
// jacEntriesUsed in use), the LP subproblem (lpPenaltyMode 0 no elastic
// columns, 1 all rows penalised, 2 nonlinear rows only; the penalised rows;
// qpPenalised 0 only without any penalty; columns, rows and entries of the
// step LP; no extra blocks), the linear systems (their solver, largest entry
// counts and dimensions, the multiplier vector, factor workspace lengths, the
// dense QR sizes and the rank of the last QR of the working set; variables
// without a diagonal Hessian entry, counted only where the KKT system adds
// one) and misqp, 1 in mixed-integer SQP mode.
struct AsShapes {
    int32_t ineqRows = 0;           // lp_num_ineq
    int64_t jacEntries = 0;         // act_l4
    int64_t jacRangeEntries = 0;    // act_jac_range_nnz
    int64_t jacEntriesUsed = 0;     // act_jac_nnz
    int32_t lpPenaltyMode = 0;      // lp_penalty_mode
    int32_t lpEqElastic = 0;        // lp_num_eq_elastic
    int32_t lpIneqElastic = 0;      // lp_num_ineq_elastic
    int32_t qpPenalised = 0;        // act_qp_penalised
    int32_t lpStepCols = 0;         // act_i5
    int32_t lpStepRows = 0;         // act_i6
    int64_t lpEntries = 0;          // lp_nnz
    int32_t lpExtraBlocks = 0;      // act_i3
    int32_t linsolver = 0;          // act_linsolver
    int64_t augEntriesMax = 0;      // act_aug_nnz_max
    int64_t kktEntriesMax = 0;      // act_kkt_nnz_max
    int32_t augDimMax = 0;          // act_aug_dim_max
    int32_t dualDim = 0;            // act_dual_dim
    int64_t augFactorLen = 0;       // act_l7
    int64_t augFactorLenGrown = 0;  // act_d18
    int64_t kktFactorLen = 0;       // act_l9
    int64_t kktFactorLenGrown = 0;  // act_l8
    int32_t qrRows = 0;             // act_qr_rows
    int64_t qrWorkLen = 0;          // act_i18
    int32_t qrRank = 0;             // act_i19
    int32_t hessDiagMissing = 0;    // act_hess_diag_missing
    int32_t misqp = 0;              // act_i15
};

// Iteration state set at the start of every solve (active/as_initialize.h):
// the penalty's cap, the decreases allowed and its changes counted; the l2
// radius delta of the normal and EQP steps, the infinity-norm radius of the
// LP step, the ratio of their reset, the last radius factor and the integer
// radius of the mixed-integer mode; the Cauchy and LP decrease constants and
// the add threshold; whether second-order corrections are allowed; flags
// (LP loaded in full, parametric LP radii, SQP step tried, last step
// accepted, no LP in this pass, infeasible stationary point); the norm of
// the start point, the correction norm, the step scale and the integer step
// length; the marks and counters of the mixed-integer mode, its best
// objective (in the user's terms) and the objective of its last restart.
struct AsIterState {
    double penaltyMax = 0.0;              // act_penalty_max
    int32_t penaltyDecreasesAllowed = 0;  // act_pen_max_decreases
    int32_t penaltyIncrease = 0;          // act_pen_increase
    int32_t penaltyDecreaseRun = 0;       // act_pen_decrease_count
    int32_t penaltyDecreases = 0;         // act_pen_num_decreases
    double delta = 0.0;                   // act_delta
    double lpRadius = 0.0;                // lp_radius
    double lpRadiusRatio = 0.0;           // act_lp_radius_ratio
    double radiusFactor = 0.0;            // act_d7
    int64_t misqpRadius = 0;              // act_l6
    double cauchyFactor = 0.0;            // act_cauchy_factor
    double lpDecreaseFrac = 0.0;          // lp_decrease_frac
    double addThreshold = 0.0;            // act_add_threshold
    int32_t socMode = 0;                  // act_soc_mode
    int32_t lpReload = 0;                 // lp_reload
    int32_t lpParametric = 0;             // lp_parametric
    int32_t sqpEnabled = 0;               // act_sqp_enabled
    int32_t stepAccepted = 0;             // act_step_accepted
    int32_t skipLp = 0;                   // act_skip_lp
    int32_t infeasibleStationary = 0;     // lp_infeasible_stationary
    double xStartNorm = 0.0;              // act_x_norm
    double correctionNorm = 0.0;          // act_d2
    double stepScale = 0.0;               // act_d16
    double misqpStepLen = 0.0;            // act_d17
    int32_t misqpRestartMark = 0;         // print_i13
    int32_t misqpReopt = 0;               // misqp_reopt
    int32_t misqpRescaleMark = 0;         // act_i16
    int32_t misqpRescales = 0;            // misqp_rescales
    int32_t misqpRelaxMark = 0;           // act_i17
    int32_t misqpRestarts = 0;            // misqp_restarts
    // The accepted step of the pass was forced (a restart or jump step,
    // taken whatever its ratio), not the subproblem's own step.
    int32_t misqpForcedStep = 0;
    double misqpBestObj = 0.0;            // misqp_best_obj, the user's objective
    double misqpRestartObj = 0.0;         // misqp_restart_obj
};

// The working set (active/as_workingset.h): entries of its matrix and the
// violation threshold of the violated sets.
struct AsWorkingSetWords {
    int64_t entries = 0;   // act_ws_nnz
    double violTol = 0.0;  // act_viol_tol
};

// The augmented system (active/as_augsys.h): its order, the regularisations
// counted so far, set while a form must regularise, the delta of the last
// form, set when the conjugate gradient asked for a more accurate factor
// (cleared by the iteration). The KKT system (active/as_kkt.h): the same
// counts and the negative eigenvalues of the last factorisation.
struct AsSystemWords {
    int32_t augOrder = 0;            // act_ls_state
    int32_t augRegularizations = 0;  // regularize_aug
    int32_t augReform = 0;           // aug_reform
    double augRegValue = 0.0;        // aug_regvalue
    int32_t augFirstFactor = 0;      // aug_first_factor
    int32_t kktRegularizations = 0;  // regularize_kkt
    int32_t kktReform = 0;           // kkt_state
    int32_t kktNegEigs = 0;          // act_kkt_negeig
};

// The EQP step (active/as_eqp.h): sqpTry (set by the iteration) the pass
// solves the EQP directly; fail the direct solve found no shift with the
// right inertia; used an EQP step is part of the trial step; the shift of the
// current KKT attempt and the last one that gave the right inertia (0 at the
// start, kept between iterations); the conjugate-gradient iterations and
// status of the last solve.
struct AsEqpWords {
    int32_t sqpTry = 0;      // act_sqp_try
    int32_t fail = 0;        // act_eqp_fail
    int32_t used = 0;        // act_eqp_used
    double shift = 0.0;      // act_eqp_shift
    double shiftKept = 0.0;  // act_eqp_shift_kept
    int32_t cgIters = 0;     // print_i2
    int32_t cgStatus = 0;    // act_i7
};

// Merit, penalty, steps and trust region, model line search
// (active/as_merit.h, as_steps.h, as_linesearch.h): the penalty at the start
// of the pass and the largest multiplier magnitude of the last estimate;
// acceptance counters (steps on a vanishing predicted and actual reduction,
// small-ratio acceptances, whether the last step was one), whether the
// linearised rows hold at the step of the last predicted reduction, the mode
// of the merit line search (2 after an SQP-try pass, else 1); f and the l1
// infeasibility at x_k and at the trial point, the published objective; the
// kind of the trial step (1 full, 2 no EQP part, 3 with correction, 4
// partial, 5 QP step alone, 6 after a line search), whether the pass tries
// the SQP step, a trial pending; step norms (max |d_i|, norm2(d_N), the LP
// step's infinity and l2 norms, the Cauchy length and its infinity norm);
// the l1 models at the zero step, quadratic and linear at the Cauchy point
// (linear also at the last trial of a search) and a copy of the latter; the
// first Cauchy trial length (set by the LP step), the LP solves of this
// pass's radius search; the EQP segment (first length of its search, the
// fraction the bounds allow, the model at the point found, the linear model
// at a search's first trial).
struct AsMeritWords {
    double penaltyPrev = 0.0;        // act_penalty_prev
    double lambdaMax = 0.0;          // act_d3
    int32_t zeroReductionSteps = 0;  // act_state_b
    int32_t smallRatioAccepts = 0;   // ls_reject_count
    int32_t smallRatioLast = 0;      // ls_step_count
    int32_t linFeasible = 0;         // act_lin_feasible
    int32_t searchMode = 0;          // act_ls_mode
    double obj = 0.0;                // act_obj
    double feas1 = 0.0;              // act_feas1
    double objTrial = 0.0;           // act_d9
    double feas1Trial = 0.0;         // act_feas1_trial
    double objPublished = 0.0;       // pre_obj_value_b
    int32_t trialKind = 0;           // act_i12
    int32_t sqpPass = 0;             // act_i1
    int32_t trialPending = 0;        // act_trial_pending
    double stepInf = 0.0;            // act_step_inf
    double normalNorm2 = 0.0;        // act_d4
    double lpStepInf = 0.0;          // act_d5
    double lpStepNorm2 = 0.0;        // act_lp_step_norm2
    double cauchyLen = 0.0;          // act_d6
    double cauchyInf = 0.0;          // act_cauchy_norm
    double modelZero = 0.0;          // lp_model_zero
    double modelQuad = 0.0;          // lp_model_quad
    double modelLin = 0.0;           // lp_model_lin
    double modelLinCauchy = 0.0;     // act_linmodel_cauchy_b
    double lpStepScale = 0.0;        // lp_step_scale
    int32_t lpRadiusSolves = 0;      // lp_radius_solves
    double eqpFraction = 0.0;        // act_eqp_fraction
    double eqpBoundFraction = 0.0;   // print_d1
    double eqpModel = 0.0;           // act_eqp_model
    double searchFirstLin = 0.0;     // act_ls_first_lin
};

// QP subproblems in a child instance (active/as_qpsub.h) and the
// piecewise-linear model (active/as_pwl.h): the diagonal shift of the QP
// Hessian, kept from one QP to the next in a solve, the raises that followed
// a lowering in the current QP and whether the last change lowered it; the
// entries of the KKT Hessian block (the further columns' entries come after
// them); the status word of the last QP's code (as the LP's status: 0 solved,
// 2 limit, 3 error, 4 infeasible, 5 unbounded); the segments and interval
// width of the piecewise-linear model.
struct AsQpWords {
    double hessShift = 0.0;    // act_qp_hess_shift
    int32_t shiftRaises = 0;   // act_qp_shift_raises
    int32_t shiftLowered = 0;  // act_qp_shift_lowered
    int64_t hessEntries = 0;   // act_qp_hess_nnz
    int32_t statusWord = 0;    // act_qp_word
    int32_t pwlSegments = 0;   // pla_segments
    double pwlInterval = 0.0;  // pla_interval
    // The mixed-integer mode's QP child was refused as a mixed-integer
    // problem (its method is not built): the later QPs of the solve are
    // solved continuous and their integer steps rounded.
    int32_t mipChildRefused = 0;
};

// LP step and LP solve (active/lp_step.h, active/lp_solve.h): the QP fell
// back to the LP; the back end's result (status 0 optimal, 1 unbounded or
// other end, 2 limit, 3 error, 4 infeasible, 5 unbounded; objective; an LP
// stayed dual infeasible); penalty steering (LP solves of the loop, phase 1
// penalty LP / 2 feasibility LP, outcome, again, linear feasibility, theta
// values at the zero step, current, first, least, saved, the step's and the
// total decrease, theta reported for the pass, the model decrease); the
// radius search (solves allowed, on, direction +1 grow / -1 shrink, the
// bracket, the floor, the saved and the best candidate); re-solves; per pass
// the LP iterations, LP solves, QP solves and the QP status.
struct AsLpWords {
    int32_t sqpFallback = 0;          // act_sqp_fallback
    int32_t status = 0;               // act_lp_status
    double objval = 0.0;              // lp_objval
    int32_t unbounded = 0;            // act_lp_unbounded
    int32_t steerCount = 0;           // lp_steer_count
    int32_t steerPhase = 0;           // lp_steer_phase
    int32_t steerCase = 0;            // lp_steer_case
    int32_t steerAgain = 0;           // lp_steer_again
    int32_t linFeasible = 0;          // lp_lin_feasible
    double linInfeas = 0.0;           // lp_lin_infeas
    double infeas = 0.0;              // lp_infeas
    double infeasFirst = 0.0;         // lp_infeas_first
    double infeasMin = 0.0;           // lp_infeas_min
    double infeasSaved = 0.0;         // lp_infeas_saved
    double infeasStepDecrease = 0.0;  // lp_infeas_step_decrease
    double infeasDecrease = 0.0;      // lp_infeas_decrease
    double infeasReported = 0.0;      // act_d12
    double modelDecrease = 0.0;       // lp_model_decrease
    int32_t radiusMaxSolves = 0;      // lp_radius_max_solves
    int32_t radiusSearch = 0;         // lp_radius_search
    int32_t radiusDir = 0;            // lp_radius_dir
    double radiusLo = 0.0;            // lp_radius_lo
    double radiusMid = 0.0;           // lp_radius_mid
    double radiusHi = 0.0;            // lp_radius_hi
    double radiusFloor = 0.0;         // act_lp_radius_floor
    double modelPrev = 0.0;           // lp_model_prev
    double radiusRatioPrev = 0.0;     // lp_radius_ratio_prev
    double radiusPrev = 0.0;          // lp_radius_prev
    double modelBest = 0.0;           // lp_model_best
    double radiusRatioBest = 0.0;     // lp_radius_ratio_best
    double radiusBest = 0.0;          // lp_radius_best
    int32_t multiCount = 0;           // lp_multi_count
    int32_t multiAllowed = 0;         // lp_multi_allowed
    int32_t passIters = 0;            // act_i8
    int32_t passSolves = 0;           // act_i11
    int32_t passQpSolves = 0;         // act_i2
    int32_t qpStatus = 0;             // act_qp_status
};

// Statistics of the solve, for the summary and the debug profile: EQP
// solves, LP subproblems and their iterations, the extra solves and
// iterations of the penalty steering and of the radius search, the QP
// subproblems and their iterations.
struct AsSolveStats {
    int32_t eqpSolves = 0;            // num_eqp_solves
    int32_t lpSolves = 0;             // num_lp_subproblems
    int64_t lpIters = 0;              // num_lp_iters
    int32_t extraLpPenalty = 0;       // num_extra_lp_penalty
    int64_t extraLpItersPenalty = 0;  // num_extra_lp_iters_penalty
    int32_t extraLpCauchy = 0;        // num_extra_lp_cauchy
    int64_t extraLpItersCauchy = 0;   // num_extra_lp_iters_cauchy
    int32_t qpSolves = 0;             // num_lp_solves_b
    int64_t qpIters = 0;              // num_iqp_iters
};

// Active-set iteration and termination (active/as_main.h, as_terminate.h):
// the merit at x_k and at the trial point; the largest gradient entry now
// and at the start; the radius left for the EQP step; the new violations of
// the EQP point (count, largest, step limit); pred, ared and rho; the pass
// (second-order correction allowed, line search trials, passes in this
// iteration, the radii before the last update); inner iterations (of the
// iteration, in total, of the pass); crossover iterations and passes, set
// when the crossover gives up; the stop test (small-step and small-change
// counters, feasible tests in a row, the previous feasibility, which
// multipliers were kept, the dual and complementarity parts of opt_error,
// the last 100 objective values with the newest first, the newest two and
// the largest magnitude, the multiplier refinements left).
struct AsLoopWords {
    double merit = 0.0;             // act_merit
    double meritTrial = 0.0;        // act_merit_trial
    double gradInf = 0.0;           // act_grad_inf
    double gradInf0 = 0.0;          // act_grad_inf0
    double eqpRadius = 0.0;         // act_eqp_radius
    int32_t eqpNewViol = 0;         // print_i5
    double eqpNewViolMax = 0.0;     // print_d3
    double eqpViolStepLimit = 0.0;  // print_d4
    double pred = 0.0;              // act_d8
    double ared = 0.0;              // print_d2
    double ratio = 0.0;             // act_ratio
    int32_t socAllowed = 0;         // act_soc_allowed
    int32_t searchTrials = 0;       // act_ls_trials
    int32_t passes = 0;             // print_i1
    double lpRadiusBefore = 0.0;    // act_d10
    double eqpRadiusBefore = 0.0;   // act_d11
    double deltaBefore = 0.0;       // act_d13
    int32_t innerIters = 0;         // act_inner_iters
    int64_t innerItersTotal = 0;    // act_inner_iters_total
    int32_t innerItersPass = 0;     // num_as_stat_a
    int32_t crossoverIters = 0;     // crossover_iters
    int32_t crossoverPasses = 0;    // crossover_passes
    int32_t crossoverGaveUp = 0;    // act_state_a
    int32_t smallStepCount = 0;     // stop_state
    int32_t smallChangeCount = 0;   // stop_state_b
    int32_t feasibleTests = 0;      // num_feas_iters
    int32_t feasiblePrev = 0;       // feas_state
    int32_t keptMultipliers = 0;    // act_i13
    double optDual = 0.0;           // act_d14
    double optCompl = 0.0;          // act_d15
    double objHist[100] = {};       // act_obj_hist
    int32_t objHistCount = 0;       // act_obj_hist_count
    double objNewest = 0.0;         // best_value_a
    double objPrevious = 0.0;       // best_value_b
    double objMaxAbs = 0.0;         // best_value_c
    int32_t finalGradAllowed = 0;   // act_final_grad_allowed
    int32_t finalLpAllowed = 0;     // act_final_lp_allowed
};

// What only the debug tables read (active/as_debug_tables.h): the l2 norm
// of the EQP step of the pass, the stop tolerance and result of the last EQP
// solve (0 done, 1 stop, 2 no step); bounds whose LP column is nonbasic but
// stay out of the working set and the changes of that mark at the last
// rebuild; stepFMark (the step table's " F" mark) and boundTrMark (bnd=TR)
// keep their columns in the layout; no step sets them, so they read 0.
struct AsDebugWords {
    double eqpStepNorm2 = 0.0;  // act_l5
    double eqpTol = 0.0;        // act_eqp_tol
    int32_t eqpStatus = 0;      // act_eqp_status
    int32_t stepFMark = 0;      // print_i4
    int32_t trMarked = 0;       // print_i6
    int32_t trMarkChanges = 0;  // print_i7
    int32_t boundTrMark = 0;    // print_i12
};

// The last working-set rebuild, for the debug line (kept while the record
// lives, not cleared between solves): flags it changed, degenerate equality
// rows, inequality rows and bounds it left out, and their sum.
struct AsRebuildCounts {
    int32_t flagsChanged = 0;     // print_i8
    int32_t degenEqLeft = 0;      // print_i9
    int32_t degenIneqLeft = 0;    // print_i10
    int32_t degenBoundsLeft = 0;  // print_i11
    int32_t degenLeft = 0;        // act_i14
};

// Everything of the above that the per-solve clearing resets.
struct ActiveRunWords {
    AsShapes shape;
    AsIterState iter;
    AsWorkingSetWords ws;
    AsSystemWords sys;
    AsEqpWords eqpStep;
    AsMeritWords merit;
    AsQpWords qp;
    AsLpWords lp;
    AsSolveStats stats;
    AsLoopWords loop;
    AsDebugWords dbg;
};

// The barrier problem of the interior-point method and its work storage.
//
// The solver (presolved) problem min f(x), cL <= c(x) <= cU, xL <= x <= xU
// becomes a problem with one primal vector z and one vector of rows, each
// row with one multiplier:
//
//   z    = [ x block | inequality slacks | cone block | bound slacks ]
//          x block: solver variables, penalty, relaxation, conic auxiliary
//   rows = [ equality | inequality | cone or conic auxiliary | fixed | bound ]
//
// Every inequality row and every finite bound has one positive slack; a row
// is written against one side only (value - lower - s, or upper - value - s,
// chosen by rowSide). Derivatives treat slacks in scaled form: a step entry
// d moves slack s to s (1 + d), the gradient entry of a slack is -mu, its
// Jacobian coefficient -s, its Hessian weight lambda s.
//
// The whole storage is one object, reached through vc->barrier_work and
// released by the solve with the rest of the per-algorithm work.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/algorithm_work.h"

struct VR_context;
struct VrnLinsys;

// Row side of a slack.
enum BarrierSide : int32_t { BAR_SIDE_LOWER = 0, BAR_SIDE_UPPER = 1 };

// Linear-system forms: slacks eliminated, bound rows also eliminated,
// inequality rows also eliminated.
enum BarrierSystemForm : int32_t { BAR_FORM_SLACKS = 1, BAR_FORM_BOUNDS = 2, BAR_FORM_INEQS = 3 };

// Stages of the iteration loop: the next task of the iteration.
enum BarrierStage : int32_t {
    BAR_STAGE_FACTOR = 1,
    BAR_STAGE_MULTIPLIERS = 2,
    BAR_STAGE_STOP_TEST = 3,
    BAR_STAGE_NORMAL = 4,
    BAR_STAGE_HESS_NORMAL = 5,
    BAR_STAGE_TANGENTIAL = 6,
    BAR_STAGE_COMPOSE = 7,
    BAR_STAGE_SEARCH = 9,
    BAR_STAGE_SHIFT = 10,
    BAR_STAGE_DIRECT = 11,
    BAR_STAGE_RESULT = 12,
    BAR_STAGE_FAILED = 15,
    BAR_STAGE_ACCEPTED = 16,
    BAR_STAGE_PREPARE = 17,
    BAR_STAGE_AFTER_TEST = 18,
};

// The interior-point debug files: "vdbg_summIP.log", "vdbg_stepIP.log",
// "vdbg_barrierIP.log", "vdbg_normalIP.log", "vdbg_tangIP.log",
// "vdbg_profileIP.log", "vdbg_directIP.log".
enum BarrierDebugFile : int32_t {
    BAR_DBG_SUMM = 0,
    BAR_DBG_STEP = 1,
    BAR_DBG_BARRIER = 2,
    BAR_DBG_NORMAL = 3,
    BAR_DBG_TANG = 4,
    BAR_DBG_PROFILE = 5,
    BAR_DBG_DIRECT = 6,
};

struct BarrierWork : VrnAlgorithmWork {
    // ---- dimensions (set once per start, before any allocation) ----------
    int32_t n;             // solver variables
    int32_t m;             // solver constraints
    int32_t numPenRows;    // penalty variables
    int32_t numRelax;      // relaxation variables
    int32_t numConicAux;   // auxiliary variables of conic constraints as quadratic
    int32_t numConicQuad;  // conic constraints handled as quadratic
    int32_t numCones;      // second-order cones of the conic barrier
    int32_t numConeVars;   // their cone variables
    int32_t numX;          // x block
    int32_t numXPen;       // first relaxation variable
    int32_t numSlacks;     // inequality slacks
    int32_t numExtraVars;  // bound rows (one bound slack each)
    int32_t numS;          // all slacks
    int32_t numSPlain;     // slacks other than penalty and relaxation bound slacks
    int32_t dim;           // length of z
    int32_t numEq;         // equality rows
    int32_t numRows;       // general rows
    int32_t numExtraRows;  // fixed-variable rows
    int32_t numConsTotal;  // all rows
    int32_t switchDim;     // restoration-switch vector length
    int32_t switchCapacity;
    int64_t nnzEq;         // solver-Jacobian entries of equality rows
    int64_t nnzIneq;       // solver-Jacobian entries of other rows but cones
    int64_t nnzEqLin, nnzIneqLin;
    int64_t nnz;           // barrier Jacobian entries

    // ---- decisions of the set-up -----------------------------------------
    int32_t augLinsolver, kktLinsolver;  // resolved solver codes of both systems (VrnLinsysCode)
    int32_t augForm, kktForm;            // BarrierSystemForm in force
    int32_t lowMem;                      // one storage for both systems
    int32_t kktHoldsAug;                 // the KKT storage holds the augmented matrix
    int32_t switchEnabled;               // restoration switching in force
    double penMax, penMaxSub;            // its limits (pen_max, pen_max_sub)
    int32_t filterCapacity;
    int32_t qnKktLd, qnKktDim;           // limited-memory sizes of the KKT solves
    int32_t proxActive;                  // a proximal objective may replace f
    int32_t numAddedDiag;                // x-block variables without Hessian diagonal
    int32_t firstUpdate;                 // initial-point shift pending (bar_first_update)
    int32_t initI22, initI23;            // composite-step storage made once per start
    double feasErrorInit;                // application feasibility error at the start
    double stepScale;                    // solver-problem violation sum at the start (bar_step_scale)
    double preObjValueB;                 // solver objective at the start (pre_obj_value_b)

    // ---- bounds and maps ---------------------------------------------------
    double *varLo, *varUp;        // [numX] bar_var_lo, bar_var_up
    double *rowLo, *rowUp;        // [numRows] bar_row_lo, bar_row_up
    int32_t *colMap;              // [m] row of each solver constraint (bar_col_map)
    int32_t *rowCon;              // [numConsTotal] solver constraint of each row, -1 none (bar_jac_start)
    int32_t *rowSide;             // [numConsTotal] BarrierSide of each row's slack (bar_row_map)
    int32_t *fixedVar;            // [numExtraRows] variable of each fixed row (bar_extra_row_index)
    double *fixedValue;           // [numExtraRows] bar_fixed_values
    int32_t *boundVar;            // [numExtraVars] x-block index of each bound row (bar_extra_var_index)
    int32_t *boundIsLower;        // [numExtraVars] 1 lower, 0 upper (fc_b1)
    double *boundValue;           // [numExtraVars] bar_bound_values
    int32_t *varFlags;            // [numX] 1: no diagonal in the solver Hessian (bar_var_flags)

    // ---- Jacobian structure (coordinate form, fixed block order) -----------
    int32_t *jacRow, *jacCol;     // [nnz] bar_aug_pos, bar_aug_idx
    int32_t *colCount;            // [dim] bar_dim_index
    int64_t *colStart;            // [dim + 1] barmem_b1
    int32_t *hessColCount;        // [dim] barrier Hessian entries per column (bar_kkt_index_block)
    int64_t *hessColStart;        // [dim + 1] barmem_b2

    // ---- iterate, trial point, values, multipliers -------------------------
    double *z;                    // [dim] current point (bar_step)
    double *zTrial;               // [dim] trial point (bar_work_vec)
    double *grad;                 // [dim] barrier gradient at z (bar_vec_a)
    double *jacValues;            // [nnz] barrier Jacobian at z (bar_nz_values)
    double *consValues;           // [numConsTotal] c_b at z (bar_cons_values)
    double *consTrial;            // [numConsTotal] c_b at the trial point (bar_cons_trial)
    double *boundDiff;            // [numConsTotal] row value minus its bound (bar_bound_diff)
    double *lambda;               // [numConsTotal] current multipliers (bar_step_work)
    double *lambdaWork;           // [numConsTotal] new multipliers (bar_lambda_work)
    double *lambdaStep;           // [numConsTotal] bar_lambda_step
    double *lambdaEst;            // [numConsTotal] least-squares estimate, pairs >= 0 (bar_lambda_est)
    double *rowNorms2;            // [numConsTotal] squared Jacobian row norms (barmem_p2)
    double *slackSigma;           // [numS] primal-dual slack weights (bar_slack_sigma)
    double *slackRatio;           // [numS] s / lambda (bar_slack_ratio)
    double *slackSteps;           // [numS] step fraction each slack allowed (bar_slack_steps)
    double *hessStep;             // [dim] Hessian times step (bar_hess_step)
    double *vecResid;             // [dim] residual work vector (bar_vec_resid)
    double *gradSaved, *gradWork; // [n] finite-difference product
    double hvStep;                // step of the last finite-difference product (hv_work)
    double *consSq;               // [numConsTotal] squared trial rows (bar_cons_sq)
    double consSqnorm;            // their sum (bar_cons_sqnorm)

    // ---- scalars of the iterate ----------------------------------------------
    double fval, fvalTrial;       // phi at z and at the trial point
    double fobj, fobjTrial;       // objective part of phi
    double gradNorm, gradNorm0;
    double consNorm;              // ||c_b|| now (bar_cons_norm)
    double initL2;                // ||c_b|| before the last accepted step
    double xNorm;
    double stepNorm, stepNormScaled, stepXNorm;
    double initD3;                // largest |c_b| at the start
    double progressA;             // stationarity part of the last optimality error (bar_progress_a)
    double initD9;                // step length of the current step
    double sigmaD2;               // combined step length of the last step
    double alphaHist[10];         // last ten combined step lengths, newest first
    int32_t numAtBound;

    // ---- weights -------------------------------------------------------------
    double mu, muPrev;
    double objWeight;             // weight of the objective under the penalty scheme (hess_d1)
    double penParam;              // penalty parameter of the penalty variables (fc_d1)
    double tau;                   // fraction to the boundary
    double slackFloor;            // least slack a step leaves
    double muMin;
    double relaxBound;            // bound of relaxation variables
    double conBoundShift;         // outward shift of inequality sides
    double trustRadius, trustRadiusPrev;
    int32_t penActive, relaxEq;  // whether relaxation is active is the instance's bar_relax_active

    // ---- barrier parameter (interior/barrier_mu.h) ----------------------------
    double muDyn;                 // proposal of the Mehrotra-type rule
    double mutol;                 // tolerance of the current barrier subproblem
    int32_t subproblemIters;      // iterations on the current subproblem (the loop counts)
    int32_t muUpdateDue;          // the loop applies updatemutol next
    int32_t refineCount;          // refinement phases started
    int32_t optimalCount;         // optimal tests with mu still above muMin
    int32_t nearConverged;        // nearly optimal once (never cleared)
    int32_t objTinyChangeIters;   // consecutive tests with a relative change below 1e-15
    int32_t globalPhase;          // globalization safeguard holds the global phase
    int32_t initI4;               // updates (tests) counted in the global phase
    double kktError, kktErrorPrev;  // max(feas_error, opt_error), now and before
    double muD1;                  // dual infeasibility of the barrier problem
    double optErrorScale;         // scale of muD1 in the subproblem test
    double convD1;                // complementarity part of opt_error
    double convD2;                // barrier complementarity error

    // ---- convergence and stop tests (interior/stoptest.h) ---------------------
    // Loop words the tests read (the loop writes them):
    int32_t stepResult;           // BarrierStepResult of the current iteration
    int32_t prevStepResult;
    int32_t lastStepKind;         // BarrierStepKind of the last accepted step
    int32_t directOk;             // the current step is a direct step
    int32_t factored;             // an augmented-system factor of this iterate exists
    int32_t kktTangentialUsed;    // the KKT factor served the tangential step
    int32_t restartDue;           // an internal restart is pending
    int32_t acceptedIters;        // accepted iterations of this subproblem
    int32_t lsFlagA;              // watchdog state: 0 none, 1 watchdog step running
    int32_t switchCountB;         // accepted iterations in the restoration phase
    int32_t lambdaSolvePending;   // take solver multipliers from a fresh solve
    // Written by the tests:
    int32_t bestRestored;         // the best point was put back; test it afresh
    int32_t penaltyUpdateDue;     // update the penalty parameters although the step failed
    int32_t subproblemSolved;     // the current barrier subproblem counts as solved
    int32_t optLambdaSource;      // BarrierLambdaSource of opt_error
    int32_t feasState, feasStateB, numFeasIters;
    int32_t stopCounterB;         // consecutive stalled feasibility errors
    int32_t stopState, stopStateB;  // consecutive small steps, small objective changes
    int32_t filterCount, filterRejectCount;
    double prevFeasError, prevOptError;
    double preFeasError;          // feasibility error in the solver problem
    double relaxDualInfX, relaxDualInfS, relaxOptError, relaxFeasError;
    double infeasGradNorm, infeasScale;
    double bestValueC;            // largest |objective| of the history, -DBL_MAX early
    double bestValueA[100];       // solver objective of the last tests, newest first
    double kktMeritHist[10];      // KKT merit of the last tests, newest first
    double *filterObj, *filterFeas;  // [filterCapacity] under the filter rule
    double *lambdaBest, *lambdaLs;  // [numConsTotal]
    double *tanVecA;              // [pre_num_cons + pre_num_vars] solver multipliers
    double *rowWeights;           // [numConsTotal] weights of the infeasibility scale, may be null

    // ---- line search, merit function, trust region, watchdog, restarts ----
    // Loop control words the searches and acceptance rules read and write;
    // their transitions belong to the loop.
    int32_t stage;                // next task of the loop (BarrierStage)
    int32_t initI2;               // kind of the current step: 2 direct, 1 or 3 composite
    int32_t useCorrector;         // the direct step carries a corrector (full step in wdStep)
    int32_t numCorrectors;        // correctors the direct step used
    int32_t kktTangential;        // a composite step takes its multipliers from the step
    int32_t cgInRow;              // iterations since the last accepted direct step
    // The step of the iteration.
    double alphaP;                // primal step length to the boundary; the step is scaled by it
    double initD10;               // trust radius at the start of the iteration
    double normalNorm2;           // squared norm of the last normal step
    double regDeltaLast;          // last regularisation of the KKT system
    int32_t trRadiusKept;         // the last radius update left the radius alone
    int32_t trRejectCount;        // consecutive rejected composite steps
    // State of one search.
    int32_t initI13;              // backtracks made
    int32_t initI15;              // a second-order correction was taken
    int32_t lsEvalTrial;          // the last trial was evaluated with defined values
    int32_t socTried;             // a second-order correction was tried
    int32_t lsDescentOk;          // the direct step can give a positive predicted reduction
    int32_t lsRejectCount;        // tiny steps accepted in this solve
    int32_t lsStepCount;          // the last trial was accepted as a tiny step
    int32_t watchdogRestored;     // the snapshot was restored in this iteration
    double *consTrialSaved;       // [numConsTotal] trial rows before the slack reset
    double *lsStep;               // [dim] the step of the current trial
    double *lsKeep;               // weak Wolfe: the last accepted trial (made on first use)
    double *lsResetWork;          // trial slack reset: copies undone by its second pass
    // Merit function phi = f_b + nu ||c_b||.
    double meritPenalty;          // nu of the current step (the carried one is vc->merit_penalty)
    double meritNuRef;            // reference penalty of a new subproblem
    double meritD2, meritNuHigh;  // lower and upper penalties of the flexible rule
    double meritPredObj;          // objective part of pred
    double steplen;               // constraint part of pred
    double lsD2;                  // pred
    double meritDobj, meritD1;    // objective and row-norm decrease at the trial
    double lsD3;                  // ared
    double meritValue, meritValueTrial;
    double meritAredLow, meritAredHigh, meritAredNu;
    double meritRatio, meritRatioLow, meritRatioHigh, meritRatioNu;
    double meritDirDeriv;         // directional derivative of phi per unit of the full step
    double meritFlexStallSum;
    double consNormTrial;         // ||c_b|| at the trial point
    int32_t meritFlexStallCount;
    int32_t actStateB;            // steps given the ratio 1 for tiny reductions
    // Inputs of the merit and restart rules kept by the stop test, the
    // barrier-parameter rules and the restoration switch.
    double feas1Trial;            // the same at the trial point
    int32_t sigmaI1;              // outcome of the quality-function search
    int32_t switchCountA;
    int32_t restoreStall;
    int32_t restartStallCount;    // consecutive accepted iterations found stalled
    // Feasible mode and honoured bounds.
    int32_t feasModeWant, feasMode;
    int32_t trialFeasible, trialInBounds;
    int32_t honoredBoundsOk, honoredConsOk;
    // Watchdog snapshot (arrays only while the option bar_watchdog is on,
    // wdStep and wdLambdaStep always: they hold the full direct step).
    int32_t wdIterCount;          // accepted iterations since the last full direct step
    int32_t wdCount;              // watchdog phases started
    double *wdX, *wdGrad, *wdVec; // [dim] z, grad, hessStep
    double *wdLambda, *wdCons;    // [numConsTotal] lambda, consValues
    double *wdStep;               // [dim] full predictor-corrector step, or the snapshot step
    double *wdLambdaStep;         // [numConsTotal] its multiplier part
    double wdFval, wdConsNorm, wdAlphaP, wdTrustRadius, wdPenalty, wdRegDelta, wdStepNorm;
    int32_t wdStepKind;

    // ---- direct step, step lengths and corrector (interior/direct_step.h) ----
    double alphaD;                // its dual step length (alphaP: search block)
    int32_t lastFactorOk;         // the last inertia correction ended with a usable factor
    int32_t numBarPerturbations;  // refactorisations spent on inertia correction
    int32_t directRetry;          // the loop asks for a second solve on the same factor
    int32_t pcActive;             // the predictor ran in this step
    int32_t multiCorrector;       // more than one corrector kept (rules 3 to 5)
    int32_t numNegEigsExpected;   // negative eigenvalues the last factorisation could show
    double *predStep, *predLambdaStep;  // [dim], [numConsTotal] affine predictor
    double *corrStep, *corrLambdaStep;  // [dim], [numConsTotal] last corrector solve
    double *kktResid;             // [dim] gradient of the Lagrangian of this step
    double *atLambda;             // [dim] A^T lambda
    double *trialStep, *trialLambdaStep;  // [dim], [numConsTotal] corrector trial
    double *kktRhs, *kktCompact, *kktBest, *kktSolveWork;  // [dim + numConsTotal] solve vectors
    // Debug files of the method (BarrierDebugFile order), open at debug 1
    // with outlev > 0; null: no trace.
    std::FILE *debugFiles[7];
    // Kept by the loop, read by the direct step (with directOk, lsFlagA,
    // switchCountB, acceptedIters, kktTangentialUsed of the stop-test block,
    // and useCorrector, numCorrectors, kktTangential, cgInRow, alphaP,
    // regDeltaLast, switchCountA, feasMode of the search block).
    int32_t shortSteps;           // consecutive steps with length below 0.01

    // ---- KKT system (interior/kkt.h) ---------------------------------------
    int32_t kktDim;               // order of the stored matrix; 0: no storage
    int64_t kktNnz;               // stored entries
    int64_t *kktP2;               // [kktDim + 1] one-based row starts
    int32_t *kktCols, *kktRows;   // [kktNnz] one-based column and row
    double *kktValues;            // [kktNnz]
    int64_t *kktDiagPos;          // [dim] diagonal position of each primal variable, -1 eliminated
    int64_t *kktHessPos;          // [pre_hess_nnz] position of each Hessian entry
    int64_t *kktJacPos;           // [nnz] position of each Jacobian entry, -1 not stored
    int64_t *kktRowDiagPos;       // [numConsTotal] diagonal position of each row, -1 none
    int64_t *kktSlackEntry;       // [numConsTotal] Jacobian entry of the row's slack, -1 none
    int64_t *kktBoundXEntry;      // [numExtraVars] Jacobian entry of the bound row's x coefficient
    double *kktElimDiag;          // [numExtraVars] form 2: weights of the eliminated bound rows
    double *vectors2;             // [numExtraVars] form 2: their right-hand sides
    double *kktSaved;             // [dim + numConsTotal] saved right-hand side of a solve
    VrnLinsys *kktSolver;         // back end of the stored matrix
    int64_t kktHessNnz;           // Hessian entries the structure was built for
    double regDelta;              // Hessian shift (driven by the direct step)
    double regDual;               // row regularisation of the KKT system
    double regPrimal;             // row regularisation of the augmented system in the storage
    double augRegvalue;           // row regularisation of the current forming
    double kktPertTol;            // pivot perturbation size
    int64_t numNegEigs;           // negative eigenvalues of the last factorisation
    int32_t regularizeKkt, kktSingularRepeats, kktState;
    int32_t regularizeAug, augReform;
    int32_t kktAnalysisNeeded, kktRefinePoor, kktScaled;
    int32_t kktFactorOk;          // a usable factor of the current values exists
    int32_t convexInertiaBad;     // a model marked convex showed wrong inertia
    int32_t projInaccurate;       // the last projection found its factor unreliable

    // ---- set-up words of the run (interior/barrier.h) ------------------------
    int32_t mainModeDue;
    int32_t printDue, newptDone;
    int32_t feasGet;  // the penalty update should make the point feasible
    int32_t freeNormal, stepRejected, normalReused;
    int32_t lsInexact;
    // ---- iteration loop (interior/barrier_main.h) -----------------------------
    int32_t iterCgIters;          // CG iterations of this iteration
    int32_t iterFcEvals;          // function evaluations of this iteration
    int32_t tangentialCgIters;    // CG iterations of the last tangential step
    int32_t prevNumCorrectors;    // correctors of the previous step
    int32_t savedCgIters;         // CG iterations of the last accepted step
    double savedStepNorm;         // x-block step norm of the last accepted step
    double lambdaStepRatio;       // ||multiplier step|| / dual step length
};


// The interior-point work of vc, made empty when absent.
BarrierWork *barrierWork(VR_context *vc);

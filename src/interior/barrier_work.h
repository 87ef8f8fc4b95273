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
#include "interior/system_form.h"

struct VR_context;
struct VrnLinsys;
struct VrnAugStructureLoan;

// Row side of a slack.
enum BarrierSide : int32_t { BAR_SIDE_LOWER = 0, BAR_SIDE_UPPER = 1 };

// A value of bar_feasible_used beyond the option's own: stay feasible once a
// feasible iterate is found, without the option's wish to get there first.
// No path of the solve writes it yet (the option stops at get_stay and the
// restoration switch writes only 2 and 3); its readers wait for one.
constexpr int32_t BAR_FEASIBLE_STAY_INTERNAL = 4;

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

// A work array of the record for a routine that runs in every iteration:
// made at set-up for the sizes of the run, so the iterations allocate
// nothing; a record put together without the set-up (a test of one rule)
// gets it on first use.
struct BarrierScratch {
    double *p = nullptr;
    int64_t len = 0;
    int32_t pooled = 0;  // p lies in the work's stage pool, which owns it
};
// The array of s with at least n entries (at least one), cleared. A pooled
// array asked for more than its place gets an array of its own.
double *barrierScratch(VR_context *vc, BarrierScratch &s, int64_t n);
void barrierScratchFree(BarrierScratch &s);

// The work record is one object (BarrierWork) that owns one sub-record per
// part of the method. A task takes the sub-record it works on where it
// needs nothing else; most tasks also read the iterate and the dimensions
// of the whole work. Sub-records that own arrays have a make/release pair
// (barrierKKTalloc/barrierKKTfree, barrierSearchMake/barrierSearchRelease
// and so on below); the work's destroy calls each release.
// Where a word had an opaque name before, the old name follows in a comment.

// ---- KKT system (interior/kkt.h) ------------------------------------------
// The stored matrix of the primal-dual system, its structure maps, the
// regularisation and the state of its back end.
struct BarrierKkt {
    int32_t linsolver;     // resolved back-end code (VrnLinsysCode)  // kktLinsolver
    int32_t form;          // BarrierSystemForm in force  // kktForm
    int32_t holdsAug;      // the storage holds the augmented matrix  // kktHoldsAug
    int32_t dim;           // order of the stored matrix; 0: no storage  // kktDim
    int64_t nnz;           // stored entries  // kktNnz
    int64_t *rowStart;     // [dim + 1] one-based row starts  // kktP2
    int32_t *cols;         // [nnz] one-based column
    int32_t *rows;         // not made (null): the rows come from rowStart
    double *values;        // [nnz]
    // The maps below hold positions and Jacobian or Hessian entries in 32
    // bits: the storage refuses (out of memory) a system whose entries,
    // Jacobian entries or Hessian entries do not fit.
    // The diagonals' positions follow from the row starts (kktimpl::xDiagSlot);
    // diagPos is made only where penalty rows allow the proximal term.
    int32_t *diagPos;      // [work dim] diagonal position of each primal variable, -1 eliminated
    int32_t *hessPos;      // [pre_hess_nnz] position of each Hessian entry
    int32_t *jacPos;       // [work nnz] position of each Jacobian entry, -1 not stored
    int32_t *rowDiagPos;   // not made (null): kktimpl::rowDiagSlot
    int32_t *slackEntry;   // [numConsTotal] Jacobian entry of the row's slack, -1 none
    int32_t *boundXEntry;  // [numExtraVars] Jacobian entry of the bound row's x coefficient
    int32_t *conePos;      // [soc_p2_nnz] position of each cone-block entry
    int32_t *pairPos;      // [pre_num_compcons] position of each pair's cross term
    double *elimDiag;      // form 2: [numExtraVars] weights of the eliminated bound rows; form 3: [numConsTotal]
    double *elimRhs;       // their right-hand sides, alike, null while kktimpl::elimRhsWork borrows  // vectors2
    int32_t *prodPos;      // form 3: [A_g^T A_g entries] position of each product entry
    int32_t *prodShare;    // form 3: the Hessian entry a product entry shares its place with, -1 none
    double *savedRhs;      // not made: a solve saves its right-hand side in its scratch  // kktSaved
    // The solve scratch when the augmented system cannot lend its own
    // (vrnAugSolveWork): kVrnAugSolveWorkArrays arrays of solveWorkLen.
    double *solveWork;
    int64_t solveWorkLen;
    // Set while rowStart, cols, slackEntry, boundXEntry and jacPos are the
    // augmented system's (the two matrices have one structure): read only,
    // and dropped, not freed, with the storage.
    VrnAugStructureLoan *structureLoan;
    VrnLinsys *solver;     // back end of the stored matrix
    int64_t hessNnz;       // Hessian entries the structure was built for
    double regDelta;       // Hessian shift (driven by the direct step)
    double regDual;        // row regularisation of the KKT system
    double regPrimal;      // row regularisation of the augmented system in the storage
    double augRegvalue;    // row regularisation of the current forming
    double pertTol;        // pivot perturbation size
    int64_t numNegEigs;    // negative eigenvalues of the last factorisation
    int32_t regularize;    // the rows carry regularisation  // regularizeKkt
    int32_t singularRepeats, state;
    int32_t regularizeAug, augReform;
    int32_t analysisNeeded, refinePoor, scaled;
    int32_t outsideReleased;  // the outside back end went at the end of a solve
    int32_t factorOk;          // a usable factor of the current values exists
    int32_t convexInertiaBad;  // a model marked convex showed wrong inertia
    // Row regularisation of the last complete forming of the KKT matrix,
    // valid while formedRows is set: a later forming of the same iterate
    // with only a new Hessian shift rewrites the x diagonal alone.
    double formedRegDual, formedRegvalue;
    int32_t formedRows;
};

// ---- search and merit (interior/linesearch.h, merit.h, trust.h) ----------
// One line search or trust-region step: its state and the trial slack
// reset, with the parts other tasks of the step own: the trust region, the
// second-order correction, the merit function and the watchdog.

// The trust region of the composite step (interior/trust.h).
struct BarrierTrustRegion {
    double radius, radiusPrev;  // the radius now and at the end of the last iteration
    double radiusAtStart;       // trust radius at the start of the iteration  // initD10
    int32_t radiusKept;         // the last radius update left the radius alone
    int32_t rejectCount;        // consecutive rejected composite steps
};

// The second-order correction of a trial the search rejected.
struct BarrierSecondOrder {
    int32_t taken;  // a second-order correction was taken  // initI15
    int32_t tried;  // a second-order correction was tried
    double norm;    // ||correction|| of the last second-order correction
};

// The merit function phi = f_b + nu ||c_b|| (interior/merit.h): its penalty,
// the predicted and actual reductions of the current step and the counters
// of the flexible penalty rule.
struct BarrierMerit {
    double penalty;   // nu of the current step (the carried one is vc->merit_penalty)
    double nuRef;     // reference penalty of a new subproblem
    double nuLow;     // lower penalty of the flexible rule  // meritD2
    double nuHigh;    // its upper penalty
    double predObj;   // objective part of pred
    double predCons;  // constraint part of pred  // steplen
    double pred;      // predicted reduction  // lsD2
    double dobj;      // objective decrease at the trial
    double dcons;     // row-norm decrease at the trial  // meritD1
    double ared;      // actual reduction  // lsD3
    double value, valueTrial;
    double aredLow, aredHigh, aredNu;
    double ratio, ratioLow, ratioHigh, ratioNu;
    double dirDeriv;  // directional derivative of phi per unit of the full step
    double flexStallSum;
    double consNormTrial;  // ||c_b|| at the trial point
    int32_t flexStallCount;
    int32_t tinyRatioCount;  // steps given the ratio 1 for tiny reductions  // actStateB
    double feas1Trial;       // feasibility sum at the trial point
};

// The watchdog: a snapshot of the point it may return to (arrays only while
// the option bar_watchdog is on, step and lambdaStep always: they hold the
// full direct step).
struct BarrierWatchdog {
    int32_t state;           // 0 none, 1 watchdog step running  // lsFlagA
    int32_t iterCount;       // accepted iterations since the last full direct step
    int32_t count;           // watchdog phases started
    int32_t restored;        // the snapshot was restored in this iteration
    double *x, *grad, *vec;  // [dim] z, grad, hessStep
    double *lambda, *cons;   // [numConsTotal] lambda, consValues
    double *step;            // [dim] full predictor-corrector step, or the snapshot step
    double *lambdaStep;      // [numConsTotal] its multiplier part
    double fval, consNorm, alphaP, trustRadius, penalty, regDelta, stepNorm;
    int32_t stepKind;
};

struct BarrierSearch {
    double stepLength;   // step length of the current step  // initD9
    double normalNorm2;  // squared norm of the last normal step
    // State of one search.
    int32_t backtracks;             // backtracks made  // initI13
    int32_t trialEvaluated;         // the last trial was evaluated with defined values  // lsEvalTrial
    int32_t descentOk;              // the direct step can give a positive predicted reduction  // lsDescentOk
    int32_t tinyStepCount;          // tiny steps accepted in this solve  // lsRejectCount
    int32_t lastTrialTiny;          // the last trial was accepted as a tiny step  // lsStepCount
    double *consTrialSaved;         // [numConsTotal] trial rows before the slack reset
    double *step;                   // [dim] the step of the current trial  // lsStep
    int32_t stepPooled;             // step lies in the work's stage pool
    double *wolfeKeep;              // weak Wolfe: the last accepted trial (barrierKeptTrialLength)  // lsKeep
    BarrierScratch slackResetWork;  // [numS + numConeVars + numConsTotal] copies the trial slack
                                    // reset undoes in its second pass (made at set-up)  // lsResetWork
    int32_t qualityOutcome;         // outcome of the quality-function search  // sigmaI1
    // The parts.
    BarrierTrustRegion trust;
    BarrierSecondOrder soc;
    BarrierMerit merit;
    BarrierWatchdog watchdog;
};

// ---- barrier parameter (interior/barrier_mu.h) ------------------------------
// The state of the rules that drive mu (the weight itself is the work's mu).
struct BarrierMuRuleState {
    double muPrev;  // mu at the last accepted step
    double muMin;
    double muDyn;                // proposal of the Mehrotra-type rule
    BarrierScratch muAffZ;       // [dim] affine point of the rule (made at set-up)
    BarrierScratch muAffLambda;  // [numConsTotal] its multipliers
    double mutol;                // tolerance of the current barrier subproblem
    int32_t subproblemIters;     // iterations on the current subproblem (the loop counts)
    int32_t muUpdateDue;         // the loop applies updatemutol next
    int32_t refineCount;         // refinement phases started
    int32_t optimalCount;        // optimal tests with mu still above muMin
    int32_t nearConverged;       // nearly optimal once (never cleared)
};

// ---- stop test (interior/stoptest.h) ----------------------------------------
// The globalization safeguard of the test and its filter
// (interior/stoptest_globalize.cpp).
struct BarrierSafeguard {
    int32_t globalPhase;      // the safeguard holds the global phase
    int32_t globalUpdates;    // updates (tests) counted in the global phase  // initI4
    double kktMeritHist[10];  // KKT merit of the last tests, newest first
    int32_t filterCapacity;
    int32_t filterCount, filterRejectCount;
    double *filterObj, *filterFeas;  // [filterCapacity] under the filter rule
};

// The errors of the current point, the convergence and stop counters, the
// globalization safeguard and its filter, and the test's work arrays.
struct BarrierStopTest {
    // Errors of the current point.
    double barFeasError;            // largest |c_b| (barrier feasibility error)  // initD3
    double barOptError;             // dual infeasibility of the barrier problem  // muD1
    double optErrorScale;           // scale of barOptError in the subproblem test
    double stationarityError;       // stationarity part of the last optimality error  // progressA
    double complError;              // complementarity part of opt_error  // convD1
    double barComplError;           // barrier complementarity error  // convD2
    double kktError, kktErrorPrev;  // max(feas_error, opt_error), now and before
    double preFeasError;            // feasibility error in the solver problem
    double prevFeasError, prevOptError;
    double relaxDualInfX, relaxDualInfS, relaxOptError, relaxFeasError;
    double infeasGradNorm, infeasScale;
    // Outcomes the loop reads.
    int32_t lambdaSolvePending;  // take solver multipliers from a fresh solve
    int32_t bestRestored;        // the best point was put back; test it afresh
    int32_t penaltyUpdateDue;    // update the penalty parameters although the step failed
    int32_t subproblemSolved;    // the current barrier subproblem counts as solved
    int32_t optLambdaSource;     // BarrierLambdaSource of opt_error
    // Counters.
    int32_t feasState;            // feasible at the previous test
    int32_t feasibleSeen;         // feasible at some test  // feasStateB
    int32_t numFeasIters;         // consecutive feasible tests
    int32_t infeasStallCount;     // consecutive stalled feasibility errors  // stopCounterB
    int32_t smallStepCount;       // consecutive small steps  // stopState
    int32_t smallObjChangeCount;  // consecutive small objective changes  // stopStateB
    int32_t objTinyChangeIters;   // consecutive tests with a relative change below 1e-15
    double objHistMax;            // largest |objective| of the history, -DBL_MAX early  // bestValueC
    double objHist[100];          // solver objective of the last tests, newest first  // bestValueA
    BarrierSafeguard safeguard;
    // Multipliers.
    double *lambdaBest;    // [numConsTotal]
    double *solverLambda;  // [pre_num_cons + pre_num_vars] solver multipliers  // tanVecA
    int32_t solverLambdaPooled;  // solverLambda lies in the stage pool (read within the test only)
    double *rowWeights;    // [numConsTotal] weights of the infeasibility scale, may be null
    // Work arrays (the test runs in every iteration), made at set-up.
    BarrierScratch objGrad;    // [n] objective gradient the test measures with
    BarrierScratch lambdaTry;  // [numConsTotal] multipliers measured
    BarrierScratch lambdaLs;   // [numConsTotal] least-squares candidate
    BarrierScratch gradWork;   // [dim] barrier gradient, x block
    BarrierScratch rowWork;    // [numConsTotal] row work of a solve or a blend
    BarrierScratch dimWork;    // [dim] primal work of a solve or a residual
    BarrierScratch mapped;     // [pre_num_cons + pre_num_vars] candidate solver multipliers
    BarrierScratch preWork;    // [pre_num_vars] work of the solver optimality error
};

// ---- direct step (interior/direct_step.h) ----------------------------------
// The inertia correction of the step's factorisation, which feeds the KKT
// regularisation.
struct BarrierInertia {
    double regDeltaLast;          // last regularisation of the KKT system
    int32_t lastFactorOk;         // the last inertia correction ended with a usable factor
    int32_t numBarPerturbations;  // refactorisations spent on inertia correction
    int32_t numNegEigsExpected;   // negative eigenvalues the last factorisation could show
};

// The predictor-corrector step, its step lengths and corrector, and the
// inertia correction that feeds the KKT regularisation.
struct BarrierDirect {
    double combinedStep;                  // combined step length of the last step  // sigmaD2
    double alphaHist[10];                 // last ten combined step lengths, newest first
    int32_t useCorrector;                 // the step carries a corrector (full step in the search's wdStep)
    int32_t numCorrectors;                // correctors the step used
    int32_t retry;                        // the loop asks for a second solve on the same factor  // directRetry
    int32_t pcActive;                     // the predictor ran in this step
    int32_t multiCorrector;               // more than one corrector kept (rules 3 to 5)
    int32_t shortSteps;                   // consecutive steps with length below 0.01
    double *predStep, *predLambdaStep;    // [dim], [numConsTotal] affine predictor
    double *corrStep, *corrLambdaStep;    // [dim], [numConsTotal] last corrector solve
    double *kktResid;                     // not made, null: the step's own right-hand side holds it
    double *atLambda;                     // [dim] A^T lambda
    double *trialStep, *trialLambdaStep;  // [dim], [numConsTotal] corrector trial
    double *kktRhs;                       // [dim + numConsTotal] right-hand side of a solve
    int32_t kktRhsPooled;                 // kktRhs lies on the trial in the stage pool
    // Not made: the KKT solves take their work from the systems' scratch.
    double *kktCompact, *kktBest, *kktSolveWork;
    double *sigmaHessAff, *sigmaHessCen;  // [dim] Hessian times predictor and centring step (quality rules)
    int32_t pooled;                       // the vectors above but kkt* lie in the work's stage pool
    BarrierInertia inertia;
};

// Parts the later methods add, each its own record owned through one
// pointer (null until the method exists): feasibility restoration, the
// composite step's conjugate gradients, quasi-Newton Hessians, the conic
// barrier.
struct BarrierRestoration;
struct BarrierCg;
struct BarrierQuasiNewton;
struct BarrierCones;
struct BarrierPenalty;
struct BarrierDenseQr;
struct BarrierAgtag;

// The feasible mode, in which the iterates keep the rows and bounds the
// options ask to honour (interior/barrier_feasible.cpp).
struct BarrierFeasibleMode {
    int32_t wanted;   // the options ask for the feasible mode
    int32_t started;  // the feasible mode has started
    int32_t trialFeasible, trialInBounds;
    int32_t honoredBoundsOk, honoredConsOk;
};

// Work of the multiplier maps (interior/multipliers.h), which run in every
// iteration (made at set-up).
struct BarrierMultiplierMapWork {
    mutable BarrierScratch rows;  // [numRows] rows of the map to solver multipliers
    BarrierScratch resetWork;     // [dim] bound-multiplier reset
    BarrierScratch estimateWork;  // least-squares estimate (barrierEstimateWorkLength)
};

// The complementarity pairs' part of the barrier objective
// (interior/barrier_pairs.h).
struct BarrierPairTerms {
    double *grad;  // [n] complementarity part of the gradient (mpec_pen_grad)
    double value;  // sum of the pair products at the last point formed (mpec_compl_value)
    int32_t weightRaised;  // the stop test raised the restoration's pair weight: phi is to be formed again
};

// The counts of restoration switching (interior/restoration_switch.h; the
// phase itself is the instance's bar_phase).
struct BarrierSwitchCounts {
    int32_t mainPhaseIters;    // accepted iterations in the main phase  // switchCountA
    int32_t restorationIters;  // accepted iterations in the restoration phase  // switchCountB
    int32_t restoreStall;
};

// The iteration log: the iteration lines and the debug files of the method.
struct BarrierIterationLog {
    // Debug files of the method (BarrierDebugFile order), open at debug 1
    // with outlev > 0; null: no trace.
    std::FILE *debugFiles[7];
    int32_t debugRowDue;        // an iteration ended whose table rows are not written yet
    int32_t printDue;           // the iteration line of this iteration is not printed yet
    int32_t iterCgIters;        // CG iterations of this iteration
    int32_t iterFcEvals;        // function evaluations of this iteration
    int32_t prevNumCorrectors;  // correctors of the previous step
    int32_t savedCgIters;       // CG iterations of the last accepted step
    double savedStepNorm;       // x-block step norm of the last accepted step
};

// The Hessian-vector product by finite differences of the objective
// gradient (interior/barrier_hessian.cpp).
struct BarrierFdProduct {
    double *gradSaved, *gradWork;  // [n] finite-difference product
    double step;                   // step of the last finite-difference product (hv_work)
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
    int64_t nnzEq;    // solver-Jacobian entries of equality rows
    int64_t nnzIneq;  // solver-Jacobian entries of other rows but cones
    int64_t nnzEqLin, nnzIneqLin;
    int64_t nnz;  // barrier Jacobian entries

    // ---- the parts ------------------------------------------------------------
    BarrierKkt kkt;
    BarrierSearch search;
    BarrierMuRuleState muRule;
    BarrierStopTest stop;
    BarrierDirect direct;
    BarrierRestoration *restoration;
    BarrierCg *cg;
    BarrierQuasiNewton *quasiNewton;
    BarrierCones *cones;
    BarrierPenalty *penalty;  // penalty-barrier variables (interior/penalty_barrier.h)
    BarrierDenseQr *denseQr;  // the dense QR route (linsolver "qr"), interior/dense_qr_route.h
    BarrierAgtag *agtag;      // rows the third form eliminates (interior/agtag.h), null in forms 1 and 2

    // ---- decisions of the set-up -----------------------------------------
    int32_t augLinsolver;        // resolved solver code of the augmented system (VrnLinsysCode)
    int32_t augForm;             // its BarrierSystemForm
    int32_t lowMem;              // one storage for both systems
    int32_t switchEnabled;       // restoration switching in force
    double penMax, penMaxSub;    // its limits (pen_max, pen_max_sub)
    int32_t qnKktLd, qnKktDim;   // limited-memory sizes of the KKT solves
    int32_t proxActive;          // a proximal objective may replace f
    int32_t numAddedDiag;        // x-block variables without Hessian diagonal
    int32_t firstUpdate;         // initial-point shift pending (bar_first_update)
    int32_t compositeReady;      // composite-step storage made for this start  // initI22
    int32_t switchVectorsReady;  // restoration-switch vectors made  // initI23
    double feasErrorInit;        // application feasibility error at the start
    double stepScale;            // solver-problem violation sum at the start (bar_step_scale)
    double preObjValueB;         // solver objective at the start (pre_obj_value_b)

    // ---- bounds and maps ---------------------------------------------------
    double *varLo, *varUp;  // [numX] bar_var_lo, bar_var_up
    double *rowLo, *rowUp;  // [numRows] bar_row_lo, bar_row_up
    int32_t *colMap;        // [m] row of each solver constraint (bar_col_map)
    int32_t *rowCon;        // [numConsTotal] solver constraint of each row, -1 none (bar_jac_start); feasible mode only
    int32_t *rowSide;       // [numConsTotal] BarrierSide of each row's slack (bar_row_map)
    int32_t *fixedVar;      // [numExtraRows] variable of each fixed row (bar_extra_row_index)
    double *fixedValue;     // [numExtraRows] bar_fixed_values
    int32_t *boundVar;      // [numExtraVars] x-block index of each bound row (bar_extra_var_index)
    int32_t *boundIsLower;  // [numExtraVars] 1 lower, 0 upper (fc_b1)
    double *boundValue;     // [numExtraVars] bar_bound_values
    int32_t *varFlags;      // [numX] 1: no diagonal in the solver Hessian (bar_var_flags); made only for pairs
    BarrierMultiplierMapWork maps;
    BarrierScratch lowMemWork;       // augmented solves in the KKT storage (low-memory storage)
    BarrierScratch curvatureWork;    // the QCQP curvature correction of the corrector
    // One block for the work arrays of stages that never run inside one
    // another, each written in its stage before it is read there: the
    // direct step's vectors (with the barrier-parameter rule's, which the
    // step calls), the stop test's work arrays, the least-squares
    // estimate's, the bound-multiplier reset's after an accepted step and
    // the line search's trial slack reset and trial step. Each of them
    // starts at the block's start; the block is as long as the longest.
    // Inside a stage, arrays whose lives do not meet share a place (see
    // barrier_work.cpp).
    double *stagePool;
    int64_t stagePoolLen;

    // ---- Jacobian structure (coordinate form, fixed block order) -----------
    int32_t *jacRow, *jacCol;  // [nnz] bar_aug_pos, bar_aug_idx
    // Column counts and starts of the Jacobian and of the barrier Hessian
    // (entries at the smaller index): not made, null; nothing reads them.
    int32_t *colCount;      // bar_dim_index
    int64_t *colStart;      // barmem_b1
    int32_t *hessColCount;  // bar_kkt_index_block
    int64_t *hessColStart;  // barmem_b2

    // ---- iterate, trial point, values, multipliers -------------------------
    double *z;                     // [dim] current point (bar_step)
    double *zTrial;                // [dim] trial point (bar_work_vec)
    double *grad;                  // [dim] barrier gradient at z (bar_vec_a)
    double *jacValues;             // [nnz] barrier Jacobian at z (bar_nz_values)
    double *consValues;            // [numConsTotal] c_b at z (bar_cons_values)
    double *consTrial;             // [numConsTotal] c_b at the trial point (bar_cons_trial)
    double *boundDiff;             // [numConsTotal] row value minus its bound (bar_bound_diff)
    double *lambda;                // [numConsTotal] current multipliers (bar_step_work)
    double *lambdaWork;            // [numConsTotal] new multipliers (bar_lambda_work)
    double *lambdaStep;            // [numConsTotal] bar_lambda_step
    double *lambdaEst;             // [numConsTotal] least-squares estimate, pairs >= 0 (bar_lambda_est)
    double *rowNorms2;             // [numConsTotal] squared Jacobian row norms (barmem_p2), see barrierRowNorms2
    int32_t rowNorms2Due;          // jacValues changed since rowNorms2 was last formed
    double *slackSigma;            // [numS] primal-dual slack weights (bar_slack_sigma)
    double *slackRatio;            // not made, null: nothing reads s / lambda (bar_slack_ratio)
    double *slackSteps;            // [numS] step fraction each slack allowed (bar_slack_steps)
    double *hessStep;              // [dim] Hessian times step (bar_hess_step)
    double *vecResid;              // [dim] residual work vector (bar_vec_resid), written before each read
    int32_t vecResidPooled;        // vecResid lies in the stage pool (the stop test's share)
    BarrierPairTerms pairs;
    BarrierFdProduct fdProduct;
    double *consSq;                // [numConsTotal] squared trial rows (bar_cons_sq)
    double consSqnorm;             // their sum (bar_cons_sqnorm)

    // ---- scalars of the iterate ----------------------------------------------
    double fval, fvalTrial;  // phi at z and at the trial point
    double fobj, fobjTrial;  // objective part of phi
    double gradNorm, gradNorm0;
    double consNorm;      // ||c_b|| now (bar_cons_norm)
    double consNormPrev;  // ||c_b|| before the last accepted step  // initL2
    double xNorm;
    double stepNorm, stepNormScaled, stepXNorm;
    double alphaP;  // primal step length to the boundary; the step is scaled by it
    double alphaD;  // dual step length of a direct step
    int32_t numAtBound;

    // ---- weights of the barrier problem ----------------------------------------
    double mu;                   // barrier parameter (its rules: muRule)
    double objWeight;            // weight of the objective under the penalty scheme (hess_d1)
    double penParam;             // penalty parameter of the penalty variables (fc_d1)
    double tau;                  // fraction to the boundary
    double slackFloor;           // least slack a step leaves
    double relaxBound;           // bound of relaxation variables
    double conBoundShift;        // outward shift of inequality sides
    int32_t penActive, relaxEq;  // whether relaxation is active is the instance's bar_relax_active

    // ---- loop words (interior/barrier_main.h) ----------------------------------
    // The loop writes them; the parts read them.
    int32_t stage;       // next task of the loop (BarrierStage)
    int32_t stepKind;    // kind of the current step: 2 direct, 1 or 3 composite  // initI2
    int32_t stepResult;  // BarrierStepResult of the current iteration
    int32_t prevStepResult;
    int32_t lastStepKind;       // BarrierStepKind of the last accepted step
    int32_t directOk;           // the current step is a direct step
    int32_t factored;           // an augmented-system factor of this iterate exists
    int32_t kktTangential;      // a composite step takes its multipliers from the step
    int32_t kktTangentialUsed;  // the KKT factor served the tangential step
    int32_t cgInRow;            // iterations since the last accepted direct step
    int32_t restartStallCount;  // consecutive accepted iterations found stalled
    int32_t acceptedIters;      // accepted iterations of this subproblem
    int32_t projInaccurate;     // the last projection found its factor unreliable
    BarrierSwitchCounts switching;
    BarrierFeasibleMode feasible;
    BarrierIterationLog log;

    // ---- set-up words of the run (interior/barrier.h) ------------------------
    int32_t mainModeDue;
    int32_t newptDone;
    int32_t feasGet;  // the penalty update should make the point feasible
    int32_t freeNormal, stepRejected, normalReused;
    int32_t lsInexact;
    // ---- iteration loop (interior/barrier_main.h) -----------------------------
    int32_t tangentialCgIters;  // CG iterations of the last tangential step
    double lambdaStepRatio;     // ||multiplier step|| / dual step length
};

// Workspace of the least-squares multiplier estimate: 2 (dim + numConsTotal),
// each part at least one entry.
inline int64_t barrierEstimateWorkLength(const BarrierWork *w)
{
    const int64_t d = w->dim > 1 ? w->dim : 1, m = w->numConsTotal > 1 ? w->numConsTotal : 1;
    return 2 * (d + m);
}

// Arrays of the parts, made by barrierAllocate for the sizes of the work
// (direct step: only under the direct algorithm) and released with the
// work; a release accepts a part that was never made.
void barrierSearchMake(VR_context *vc, BarrierWork *w);
void barrierSearchRelease(BarrierSearch &s);
void barrierMuRuleMake(VR_context *vc, BarrierWork *w);
void barrierMuRuleRelease(BarrierMuRuleState &r);
void barrierStopMake(VR_context *vc, BarrierWork *w);
void barrierStopRelease(BarrierStopTest &t);
void barrierDirectMake(VR_context *vc, BarrierWork *w);
void barrierDirectRelease(BarrierDirect &d);
// The stage pool for the sizes of the work, with the estimate's work in it;
// the makes above then place their arrays of it. Before them.
void barrierStagePoolMake(VR_context *vc, BarrierWork *w);

// The interior-point work of vc, made empty when absent.
BarrierWork *barrierWork(VR_context *vc);

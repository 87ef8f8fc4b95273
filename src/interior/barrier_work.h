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

#include "solve/algorithms.h"

struct VR_context;

// Row side of a slack.
enum BarrierSide : int32_t { BAR_SIDE_LOWER = 0, BAR_SIDE_UPPER = 1 };

// Linear-system forms: slacks eliminated, bound rows also eliminated,
// inequality rows also eliminated.
enum BarrierSystemForm : int32_t { BAR_FORM_SLACKS = 1, BAR_FORM_BOUNDS = 2, BAR_FORM_INEQS = 3 };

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
    double trustRadius;           // bar_trust_radius
    double initD10;               // trust radius of the previous iteration
    // Merit penalty (the instance's merit_penalty) and its flexible-rule
    // companions: reference, lower and upper values, slope.
    double meritNuRef, meritNuLow, meritNuHigh, meritSlope;
    double meritPenalty;          // nu of the merit function (bar_merit_penalty)
    // The relaxation flag and the complementarity weight are the instance's
    // bar_relax_active and bar_obj_weight.
    int32_t penActive, relaxEq;

    // ---- loop control words (transitions are the loop's) -------------------
    int32_t stage, stepResult, prevStepResult;
    int32_t directOk;
    int32_t initI2;               // kind of the current step: 1 composite, 2 direct, 3 free normal
    int32_t lastStepKind;
    int32_t factored;             // the augmented system is factored at z
    int32_t muUpdateDue, bestRestored, penaltyUpdateDue, mainModeDue;
    int32_t refineCount, printDue, newptDone, nearConverged;
    int32_t feasModeWant;         // feasible mode asked for (bar_feasible stay, get_stay)
    int32_t feasGet;              // the penalty update should make the point feasible
    int32_t feasMode;             // feasible mode in force
    int32_t trialFeasible, trialInBounds;
    int32_t honoredBoundsOk, honoredConsOk;
    int32_t freeNormal, stepRejected, normalReused, kktTangential;
    int32_t trRejectCount, subproblemIters, acceptedIters, cgInRow, shortSteps;
    int32_t wdIterCount, lsFlagA, watchdogRestored;
    int32_t sigmaI1;              // sigma search mode (3 under the quality rule with correctors)
    int32_t lsDescentOk, lsInexact;
    int32_t kktAnalysisNeeded;
};

// The interior-point work of vc, made empty when absent.
BarrierWork *barrierWork(VR_context *vc);

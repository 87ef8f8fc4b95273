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
struct VrnLinsys;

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
    int64_t nnzEq;         // solver-Jacobian entries of equality rows
    int64_t nnzIneq;       // solver-Jacobian entries of other rows but cones
    int64_t nnzEqLin, nnzIneqLin;
    int64_t nnz;           // barrier Jacobian entries

    // ---- decisions of the set-up -----------------------------------------
    int32_t augLinsolver, kktLinsolver;  // linear-solver codes of both systems
    int32_t augForm, kktForm;            // BarrierSystemForm
    int32_t lowMem;                      // one storage for both systems
    int32_t switchEnabled;
    int32_t switchInitPhase;             // restoration switching start rule
    double penMax, penMaxSub;
    int32_t filterCapacity;
    int32_t numAddedDiag;                // x-block variables without Hessian diagonal
    int32_t firstUpdate;                 // initial-point shift pending

    // ---- bounds and maps ---------------------------------------------------
    double *varLo, *varUp;        // [numX]
    double *rowLo, *rowUp;        // [numRows]
    int32_t *colMap;              // [m] row of each solver constraint
    int32_t *rowCon;              // [numConsTotal] solver constraint of each row, -1 none
    int32_t *rowSide;             // [numConsTotal] BarrierSide of each row's slack
    int32_t *fixedVar;            // [numExtraRows] variable of each fixed row
    double *fixedValue;           // [numExtraRows]
    int32_t *boundVar;            // [numExtraVars] x-block index of each bound row
    int32_t *boundIsLower;        // [numExtraVars] 1 lower, 0 upper
    double *boundValue;           // [numExtraVars]
    int32_t *varFlags;            // [numX] 1: no diagonal in the solver Hessian

    // ---- Jacobian structure (coordinate form, fixed block order) -----------
    int32_t *jacRow, *jacCol;     // [nnz]
    int32_t *colCount;            // [dim]
    int64_t *colStart;            // [dim + 1]
    int32_t *hessColCount;        // [dim]
    int64_t *hessColStart;        // [dim + 1]

    // ---- iterate, trial point, values, multipliers -------------------------
    double *z;                    // [dim] current point
    double *zTrial;               // [dim] trial point
    double *grad;                 // [dim] barrier gradient at z
    double *jacValues;            // [nnz] barrier Jacobian at z
    double *consValues;           // [numConsTotal] c_b at z
    double *consTrial;            // [numConsTotal] c_b at the trial point
    double *boundDiff;            // [numConsTotal] row value minus its bound
    double *lambda;               // [numConsTotal] current multipliers
    double *lambdaWork;           // [numConsTotal] new multipliers
    double *lambdaStep;           // [numConsTotal]
    double *rowNorms2;            // [numConsTotal] squared Jacobian row norms
    double *slackSigma;           // [numS] primal-dual slack weights
    double *slackRatio;           // [numS] s / lambda
    double *slackSteps;           // [numS] step fraction each slack allowed
    double *hessStep;             // [dim]
    double *gradSaved, *gradWork; // [n] finite-difference product
    double hvStep;                // step of the last finite-difference product

    // ---- scalars of the iterate ----------------------------------------------
    double fval, fvalTrial;       // phi at z and at the trial point
    double fobj, fobjTrial;       // objective part of phi
    double gradNorm, gradNorm0;
    double consNorm, consNormPrev;
    double xNorm;
    double maxRow0;               // largest |c_b| at the start
    int32_t numAtBound;

    // ---- weights -------------------------------------------------------------
    double mu, muPrev;
    double objWeight;             // weight of the objective under the penalty scheme
    double penParam;              // penalty parameter of the penalty variables
    double complWeight;           // weight of the complementarity term
    double tau;                   // fraction to the boundary
    double slackFloor;            // least slack a step leaves
    double muMin;
    double relaxBound;            // bound of relaxation variables
    double conBoundShift;         // outward shift of inequality sides
    double trustRadius, trustRadiusPrev;
    int32_t penActive, relaxActive, relaxEq;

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
    int32_t kktHoldsAug;          // the storage carries the augmented system
    int32_t kktAnalysisNeeded, kktRefinePoor, kktScaled;
    int32_t kktFactorOk;          // a usable factor of the current values exists
    int32_t feasMode, feasModeWant;  // feasible mode in force / asked for (loop words)
    int32_t convexInertiaBad;     // a model marked convex showed wrong inertia
    int32_t projInaccurate;       // the last projection found its factor unreliable
};

// The interior-point work of vc, made empty when absent.
BarrierWork *barrierWork(VR_context *vc);

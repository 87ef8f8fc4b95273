// One interface to the sparse symmetric indefinite solvers of the barrier
// systems: structure time, analysis, numerical factorisation with inertia and
// singular / pivot-failure flags, solves, release. Behind it a table of back
// ends chosen by a solver code (factor/linsys_backend.h): the MA27 form, the
// MA57 form and the user's linear-solver routine (through a bridge the caller
// hands over, since this folder does not reach the interface layer). Each
// back end owns its state, factor storage included, and releases it with the
// system; nothing of it lives in the instance.
//
// This is the only header of the folder that other folders include.
//
// The matrix is the upper triangle with its diagonal, stored by rows,
// one-based: rowStart[n + 1] (64-bit), cols[nnz] (32-bit) and, for the
// coordinate back ends, rows[nnz]; values[nnz] in the same order.
//
// Every entry returns 0 or a status of VrnLinsysRc; fatal outcomes are the
// public codes VR_RC_OUT_OF_MEMORY and VR_RC_LINEAR_SOLVER_ERR, returned (the
// allocators' unwinding is caught here) and recorded as the instance's
// return code. Whatever fails, the factor is marked invalid, and a solve
// without a valid factor of the current values is refused: nothing is ever
// solved with a missing or stale factor.
#pragma once

#include <cstdint>

#include "vorano.h"

struct VR_context;

// Solver codes of the barrier systems: the public VR_LINSOLVER_* values
// (INTERNAL is treated as the MA27 form, HYBRID is resolved to MA27 or MA57
// before use, DENSEQR builds no sparse system) and, besides them, the
// user's own solver routine.
enum VrnLinsysCode : int32_t {
    VRN_LS_CALLBACK = -1,
};

// Non-fatal outcomes (fatal ones are the negative public codes).
enum VrnLinsysRc : int32_t {
    VRN_LS_OK = 0,
    VRN_LS_DECLINED = 1,         // the user routine handed the system back at analysis
    VRN_LS_ANALYSIS_FAILED = 2,  // negative analysis status; analyse again next time
    VRN_LS_NO_FACTOR = 3,        // solve refused: no valid factor of the current values
    VRN_LS_INTERRUPTED = 4,      // the caller's stop request ended the analysis or factorisation
    // Structure time refused: the matrix has more entries than the back
    // end's 32-bit column starts can address (codes 7 and 8). The caller
    // takes an internal back end instead.
    VRN_LS_TOO_LARGE = 5,
    // The back end cannot give what was asked (vrnLinsysPivotMagnitudes).
    VRN_LS_NOT_OFFERED = 6,
};

// The bridge to the user's linear-solver routine; same contract as the
// interface layer's protocol routine (0, -522 handed back at analysis, -500).
typedef int (*VrnLinsysBridge)(VR_context *vc, int32_t linsysID, int32_t phase, int32_t n, int32_t numPrimal,
                               int32_t *indexCols, int64_t *rowStart, double *values, double *rhs, int32_t *negeig,
                               double *solution);

// A stop request the caller hands over (for instance its time limit): the
// long loops of the orderings and eliminations of the MA27 and MA57 forms
// call `asked` every few milliseconds of work and at their first step; a
// nonzero answer ends the analysis or factorisation with
// VRN_LS_INTERRUPTED, no valid factor and the analysis to be done again.
// `asked` must be cheap, must not throw and must not call back into this
// folder. The user's routine is not interrupted.
struct VrnLinsysStop {
    int (*asked)(void *data) = nullptr;
    void *data = nullptr;
};

// The back end's raw status words, handed to the caller as they arise
// (for its diagnostics). `nonzero` gets every nonzero INFO(1) of the MA57
// form after its analysis, after each factorisation attempt (the repeats
// for more space included) and after a solve on one thread, and every
// nonzero PARDISO error of an ordering, factorisation or solve, before the
// back end acts on it. `words` gets, from every back end but the user
// routine, each phase that ends with a nonzero status, with the words that
// go with it (VrnLinsysStatusWords), also before the back end acts on it (a
// failure that unwinds included). Neither may throw or call back into this
// folder.
enum VrnLinsysPhase : int32_t {
    VRN_LS_PHASE_ANALYSE = 1,
    VRN_LS_PHASE_FACTOR = 2,
    VRN_LS_PHASE_SOLVE = 3,
    // The fill-in ordering that precedes the analysis where it is a call of
    // its own (MC68 of the MA86 form).
    VRN_LS_PHASE_ORDER = 4,
};
struct VrnLinsysStatusWords {
    int32_t code = 0;   // the back end's solver code (its row)
    int32_t phase = 0;  // VrnLinsysPhase
    // INFO(1) of the MA27 and MA57 forms, the PARDISO error, the info flag
    // of MA97, MA86 and MC68.
    int64_t status = 0;
    // PARDISO only: zero or negative pivots (iparm(30)) and perturbed
    // pivots (iparm(14)) of a factorisation, refinement steps of a solve
    // (iparm(20)).
    int64_t zeroPivots = 0;
    int64_t perturbedPivots = 0;
    int64_t refinements = 0;
};
struct VrnLinsysRawCodes {
    void (*nonzero)(void *data, int32_t phase, int64_t code) = nullptr;
    void (*words)(void *data, const VrnLinsysStatusWords &w) = nullptr;
    void *data = nullptr;
};

// The stored matrix, owned by the caller: the upper triangle by rows
// (one-based row starts and columns). The row of each entry may be left out
// (null): the back ends that read entries as pairs derive it from the row
// starts, the MA57 form for its analysis only, the MA27 form once per
// analysis for the factorisations after it.
struct VrnLinsysMatrix {
    int32_t n = 0;
    int32_t numPrimal = 0;  // leading (primal) block, reported to the user routine
    int64_t nnz = 0;
    int64_t *rowStart = nullptr;
    int32_t *cols = nullptr;
    int32_t *rows = nullptr;
    double *values = nullptr;
};

// What differs between the systems.
struct VrnLinsysSettings {
    int32_t linsysID = 0;     // 0 augmented, 1 full KKT (messages, user routine)
    int32_t ma57Refine = 0;   // refinement steps inside the MA57 solve; 0 the default
    bool noPivoting = false;  // MA57 without pivoting (linear and quadratic programs)
    double pivotTol = 0.01;   // linsolver_pivottol
    int32_t nodeAmalg = 0;    // linsolver_nodeamalg (used when positive)
    bool scaling = false;     // linsolver_scaling always
    // A one-off inertia count rather than a system of the iteration: the MA57
    // form starts from the analysis forecast plus a quarter, grows by a
    // quarter and never changes its controls while it asks for space.
    bool inertiaCheck = false;
    // The outside back ends (codes 6 to 8).
    int32_t ordering = -1;    // linsolver_ordering (VR_LINSOLVER_ORDERING_*)
    int32_t outOfCore = 0;    // linsolver_ooc (VR_LINSOLVER_OOC_*), code 6
    bool inexact = false;     // linsolver_inexact, code 6
    double inexactTol = 0.0;  // linsolver_inexacttol
    int32_t perturbExp = 8;   // code 6: pivot perturbation 10^-perturbExp (augmented system 12)
    int32_t numThreads = 1;   // threads of the solve (code 7 picks its automatic ordering by it)
    VrnLinsysBridge bridge = nullptr;
    VrnLinsysStop stop;  // none: never interrupted
    VrnLinsysRawCodes rawCodes;  // none: not reported
    // Its analyses, factorisations and solves feed the profile counters of
    // system linsysID (factor/fields.h); one-off systems leave it off.
    bool profiled = false;
};

// The resolved code of a system: the user routine when one is registered;
// hybrid: the augmented system takes the MA27 form up to 9999 variables plus
// constraints and the MA57 form above, the KKT system the MA57 form; code 1
// becomes 4.
int32_t vrnLinsysResolve(int32_t linsolverUsed, bool callbackRegistered, bool augmented, int64_t varsPlusCons);

struct VrnLinsys;

// Outcome of the last factorisation.
struct VrnLinsysFactorInfo {
    bool valid = false;         // a factor of the current values exists
    bool singular = false;      // rank-deficient warning
    bool pivotFailure = false;  // zero pivot or sign change; the factor is unusable
    bool signChange = false;    // MA57 status -6
    int64_t negEigs = 0;
    int64_t status = 0;           // INFO(1) of the back end, 0 for the user routine
    int64_t signChanges = 0;      // MA57 INFO(26)
    int64_t perturbedPivots = 0;  // PARDISO iparm(14)
    int64_t factorEntries = 0;    // entries of the factors (the fill), where the back end says
    int64_t analyses = 0;
    int64_t factorisations = 0;
};

// Construction with a resolved code, one with a row in the back-end table
// (-1, 4 to 8; 1 is read as 4). Another code is refused with
// "ERROR: Linear solver <code> is not available for the barrier systems."
// and VR_RC_LINEAR_SOLVER_ERR; out of memory gives VR_RC_OUT_OF_MEMORY.
// *out is null on failure.
int vrnLinsysConstruct(VR_context *vc, int32_t code, const VrnLinsysSettings &settings, VrnLinsys **out);
// Releases everything, the back end's state and factor storage included
// (the user routine's release phase too), and leaves *ls null; accepts null.
void vrnLinsysDestroy(VR_context *vc, VrnLinsys **ls);

int32_t vrnLinsysCode(const VrnLinsys *ls);
// The back end's name ("ma27", "ma57", "callback", "pardiso", "ma97", "ma86").
const char *vrnLinsysName(const VrnLinsys *ls);
const VrnLinsysFactorInfo &vrnLinsysInfo(const VrnLinsys *ls);
// Controls the caller may change between factorisations (MA27 and MA57
// pivot threshold, MA57 zero-pivot tolerance and pivoting mode). A back end
// without the control reads 0 / false and ignores the change.
double vrnLinsysPivotThreshold(const VrnLinsys *ls);
void vrnLinsysSetPivotThreshold(VrnLinsys *ls, double value);
void vrnLinsysSetZeroPivotTol(VrnLinsys *ls, double value);
bool vrnLinsysPivotingOff(const VrnLinsys *ls);
void vrnLinsysEnablePivoting(VrnLinsys *ls);
// Scaling of the MA57 form: whether it is on, and switching it on (with
// pivoting) for the next factorisation, which then analyses again.
bool vrnLinsysScalingOn(const VrnLinsys *ls);
void vrnLinsysEnableScaling(VrnLinsys *ls);
// The pivot perturbation of the next factorisations (code 6: the exponent
// becomes ceil(-log10(tol))); other back ends ignore it.
void vrnLinsysSetPerturbation(VrnLinsys *ls, double tol);
// Whether the back end runs inexact solves (code 6 with linsolver_inexact):
// the caller then adds no refinement of its own.
bool vrnLinsysInexact(const VrnLinsys *ls);

// Structure time: sizes the workspaces; the user routine gets phase 0.
int vrnLinsysInit(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m);
// Analysis; VRN_LS_DECLINED when the user routine hands the system back.
int vrnLinsysAnalyse(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m);
// Analysis of m as vrnLinsysAnalyse, except that where `from` is a system of
// the same back end (the MA57 form) last analysed for fromMatrix, fromMatrix
// has m's structure entry for entry, and the controls an analysis reads
// agree, ls takes from's analysis: no second analysis runs and the two hold
// one KEEP, each with its own restart record. A later analysis of either
// gives that one a KEEP of its own again; the other keeps the shared one.
int vrnLinsysAnalyseLike(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m, const VrnLinsys *from,
                         const VrnLinsysMatrix &fromMatrix);
// Numerical factorisation of m.values; negEigLimit bounds the negative
// pivots of the MA57 form. Reads the flags with vrnLinsysInfo.
int vrnLinsysFactor(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m, int32_t negEigLimit);
// Solves in place (rhs[n] becomes the solution); non-finite entries become 0.
int vrnLinsysSolve(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m, double *rhs);
// Solves beside one another on one factor (the columns of a multi-vector
// solve spread over threads). A back end that can (the MA27 and MA57 forms)
// says so; each concurrent solve then brings its own work of the sizes
// vrnLinsysSharedSolveWork gives for the current factor (asked after the
// factorisation, on one thread). vrnLinsysSolveShared reads the system and
// writes only rhs (in place; non-finite entries become 0) and the work: no
// instance word, no message, no unwinding. VRN_LS_OK, or VRN_LS_NO_FACTOR
// when there is no valid factor of m or the back end cannot solve so; the
// caller reports a failure after the concurrent solves.
bool vrnLinsysConcurrentSolves(const VrnLinsys *ls);
void vrnLinsysSharedSolveWork(const VrnLinsys *ls, int64_t *reals, int64_t *ints);
int vrnLinsysSolveShared(VR_context *vc, const VrnLinsys *ls, const VrnLinsysMatrix &m, double *rhs, double *reals,
                         int64_t *ints);
// After a factorisation of the MA57 form that found the matrix rank
// deficient: the 0-based rows of the zero pivots (the pivots eliminated at
// or after the rank, in elimination order) into positions (at most capacity
// of them); returns their count. -1 for another back end or without a
// rank-deficient factor.
int32_t vrnLinsysZeroPivots(const VrnLinsys *ls, int32_t *positions, int32_t capacity);
// The magnitude of the inverse pivot of every row of the current factor:
// magnitude [m.n] per 0-based matrix row, |1/d| for a 1x1 pivot d, the
// magnitudes of the eigenvalues of the inverse block for the two rows of a
// 2x2 pivot (the larger to the row with the larger diagonal entry of the
// inverse), +inf for a zero pivot of a rank-deficient factor. A row with a
// large magnitude had a tiny pivot: it depends on the rows eliminated
// before it. VRN_LS_OK; VRN_LS_NO_FACTOR without a valid factor of the
// current values; VRN_LS_NOT_OFFERED when the back end cannot read its
// pivots (every back end but the MA57 form). Nothing is written unless
// VRN_LS_OK.
int vrnLinsysPivotMagnitudes(const VrnLinsys *ls, const VrnLinsysMatrix &m, double *magnitude);
// The system whose profile counters the phases of a profiled ls feed from
// now on (a storage that holds either system in turn); nothing for one
// that is not profiled.
void vrnLinsysProfileAs(VrnLinsys *ls, int32_t linsysID);
// Marks the factor stale (the values changed).
void vrnLinsysInvalidate(VrnLinsys *ls);
// The MA57 form only: ls keeps its factor (FACT and IFACT) in the block
// `with` uses, so that two systems whose factors are not needed at once hold
// one block between them, as large as the larger needs. Each keeps its own
// lengths, analysis, controls and matrix. A factorisation of one overwrites
// the other's factor; the other's next solve makes it again by repeating its
// last factorisation from the inputs it started with (the same pivots, bit
// for bit, at the cost of a factorisation) in a block of its own, and the two
// never share again: a system repeats at most once. Until then its
// concurrent solves (vrnLinsysSolveShared) are refused with VRN_LS_NO_FACTOR.
// True when the two share a block (again: idempotent); false, and nothing
// changes, unless both are MA57 systems that have not stopped sharing.
// Either may be destroyed or rebuilt later; the other keeps the block.
bool vrnLinsysShareFactorStorage(const VrnLinsys *with, VrnLinsys *ls);

// The augmented system of the barrier problem,
//
//   [ I   J^T ] [ v ]   [ r_v ]
//   [ J   -D  ] [ w ] = [ r_w ],
//
// J the barrier Jacobian, D a non-negative diagonal (regularisation and the
// weights of eliminated slacks), in three compact forms: form 1 eliminates
// the slacks, form 2 also the bound rows, form 3 the sparse inequality rows
// and the bound rows (the x block then holds I + J_E^T G J_E, G = 1/s^2 of
// the eliminated rows). Solves always answer the full system.
//
// The system reads the barrier Jacobian through VrnAugLayout: zero-based
// coordinate entries in the barrier order (x-block entries of all rows, the
// last numBound of them those of the bound rows; then one slack entry per
// inequality and cone row, value -s or -1; then one per bound row, value
// -t). The slack entry b of a row gives its slack (s = -b).
#pragma once

#include <cstdint>

#include "factor/linsys.h"
#include "interior/system_form.h"

struct VR_context;

struct BarrierCones;
struct BarrierAgtag;

struct VrnAugLayout {
    int32_t numX = 0;         // x block
    int32_t numEq = 0;        // equality rows
    int32_t numSlacks = 0;    // inequality rows, one slack each
    int32_t numCone = 0;      // cone rows, one cone variable each
    int32_t numConicAux = 0;  // conic auxiliary rows
    int32_t numFixed = 0;     // fixed-variable rows
    int32_t numBound = 0;     // bound rows, one bound slack each
    // Leading bound rows whose bound is honoured (or belongs to an active
    // penalty): they take no regularisation in form 1.
    int32_t numBoundNoDelta = 0;
    int64_t nnz = 0;
    const int32_t *rows = nullptr;
    const int32_t *cols = nullptr;
    const double *values = nullptr;
    // The cone tables when the cone rows belong to cones kept as cones.
    const BarrierCones *cones = nullptr;
    // The rows form 3 eliminates with the structure of A_g^T A_g (null when
    // neither system uses form 3); the form fills its values.
    BarrierAgtag *agtag = nullptr;

    int32_t numRows() const { return numEq + numSlacks + numCone + numConicAux; }
    int32_t numConsTotal() const { return numRows() + numFixed + numBound; }
    int32_t dim() const { return numX + numSlacks + numCone + numBound; }
};

// What the regularisation reads of the iterate.
struct VrnAugIterate {
    double feasError = 0.0;
    double optError = 0.0;
    double mu = 0.0;
    int32_t numBarIters = 0;
    // Feasibility mode (bar_feas_mode with bar_feas_mode_want or honoured
    // constraint bounds): only the equality rows stay regularised.
    bool equalityRowsOnly = false;
    // The projected CG found the projections unreliable (form 2 falls back).
    bool projInaccurate = false;
};

// Non-fatal outcomes; fatal ones are the negative public codes.
enum VrnAugRc : int32_t {
    VRN_AUG_OK = 0,
    // No usable factor even after a regularised retry: the caller takes its
    // error path, and solves are refused until a factorisation succeeds.
    VRN_AUG_NOT_FACTORED = 1,
};

struct VrnAugSystem;

// Where the system picks its solver: the resolved code of linsolver_used,
// and what the fallback from a declining user routine needs.
// The stop request the barrier hands the factorisations of its systems:
// the solve's time limit, asked inside long analyses and factorisations.
VrnLinsysStop vrnBarrierFactorStop(const VR_context *vc);

// The settings both barrier systems give their back end from the options
// (pivot threshold, node amalgamation, scaling, ordering, out-of-core,
// inexact solves, threads), the user routine's bridge and the stop request.
// The augmented system keeps the smaller pivot perturbation (10^-12) of the
// PARDISO form; the KKT system starts from 10^-8 and follows its pivot
// tolerance.
VrnLinsysSettings vrnBarrierLinsysSettings(const VR_context *vc, int32_t linsysID, bool augmented);

// A back end of *code for the matrix m, constructed and through structure
// time, in *ls. A back end that cannot address m (VRN_LS_TOO_LARGE) is
// replaced by the MA57 form, with a warning, and *code says so. VRN_LS_OK or
// a fatal code (*ls null).
int vrnBarrierLinsysOpen(VR_context *vc, int32_t *code, const VrnLinsysSettings &settings, const VrnLinsysMatrix &m,
                         VrnLinsys **ls);

struct VrnAugSolverChoice {
    int32_t linsolverUsed = VR_LINSOLVER_MA27;
    bool callbackRegistered = false;
    int64_t varsPlusCons = 0;  // of the solver problem (hybrid rule)
    VrnLinsysSettings settings;
};

// Builds the storage and structure of `form` (1, 2, or 3 with lay.agtag) and the solver's
// structure-time state. *out is null on failure.
int vrnAugConstruct(VR_context *vc, int32_t form, const VrnAugSolverChoice &choice, const VrnAugLayout &lay,
                    VrnAugSystem **out);
void vrnAugDestroy(VR_context *vc, VrnAugSystem **aug);
// Releases the instance's aug_system (null accepted, left null).
void vrnReleaseAugSystem(VR_context *vc);
// Releases the system's back end when it is an outside one (codes 6 to 8),
// keeping the storage; the next factorisation makes it again and analyses.
// Null accepted.
void vrnAugReleaseOutside(VR_context *vc, VrnAugSystem *aug);

// Per-iterate entry: form switch when form 2 refined poorly, values,
// factorisation with the singular-matrix retry.
int vrnAugFormAndFactor(VR_context *vc, VrnAugSystem *aug, const VrnAugLayout &lay, const VrnAugIterate &it);

// Rebuilds the storage in `form` (1, 2, or 3 with lay.agtag); the next factorisation analyses.
int vrnAugSwitchForm(VR_context *vc, VrnAugSystem *aug, const VrnAugLayout &lay, int32_t form);

// The full solution (v[dim], w[m]) of the system for (r_v[dim], r_w[m]) with
// up to maxrefine refinement steps. VRN_LS_NO_FACTOR when there is no
// factor of the current values.
int vrnAugSolve(VR_context *vc, VrnAugSystem *aug, const VrnAugLayout &lay, double *outV, double *outW,
                const double *rv, const double *rw, int32_t maxrefine);

// The compact right-hand side of the form (length vrnAugDim) and the
// recovery of the full solution from the compact one.
void vrnAugFormCompactRHS(VrnAugSystem *aug, const VrnAugLayout &lay, const double *rv, const double *rw, double *out);
void vrnAugRecover(VrnAugSystem *aug, const VrnAugLayout &lay, const double *sol, const double *rv, const double *rw,
                   double *outV, double *outW);

// The system's solve work: kVrnAugSolveWorkArrays arrays of
// vrnAugSolveWorkLength doubles, the scratch of one vrnAugSolve and free
// between solves. The KKT solves, which never run during a solve of this
// system, take their own scratch from here. Null for k out of range.
constexpr int32_t kVrnAugSolveWorkArrays = 4;
double *vrnAugSolveWork(VrnAugSystem *aug, int32_t k);
int64_t vrnAugSolveWorkLength(const VrnAugSystem *aug);
// The saved values of the eliminated rows (vrnAugElimWorkLength of them):
// written and read within one solve and free between solves, so the KKT
// solves keep theirs here too.
double *vrnAugElimWork(VrnAugSystem *aug);
int64_t vrnAugElimWorkLength(const VrnAugSystem *aug);

// The structure of the matrix lent to another system whose matrix has the
// same one (the KKT matrix under a diagonal Hessian): row starts, columns,
// and the maps that come out alike (slack and bound x entries, slots of the
// Jacobian entries). The record counts its holders; each holder drops its
// hold when it rebuilds or goes (the lending system at a form switch, a
// rebuild or its destruction), and the last one frees the arrays. Holders
// only read them.
struct VrnAugStructureLoan {
    int64_t *rowStart = nullptr;
    int32_t *cols = nullptr;
    int32_t *slackEntry = nullptr;
    int32_t *boundXEntry = nullptr;
    int32_t *jacPos = nullptr;
    int32_t holders = 0;
};
// Another system's structure arrays with their lengths, as the system
// itself would hold them: dim + 1 row starts, nnz columns, m slack entries,
// numBound bound x entries and jacNnz Jacobian slots.
struct VrnAugStructureView {
    int32_t dim = 0;
    int64_t nnz = 0;
    int32_t m = 0;
    int32_t numBound = 0;
    int64_t jacNnz = 0;
    const int64_t *rowStart = nullptr;
    const int32_t *cols = nullptr;
    const int32_t *slackEntry = nullptr;
    const int32_t *boundXEntry = nullptr;
    const int32_t *jacPos = nullptr;
};
// A hold on the system's structure when `other` is alike in every length
// and entry; null when it differs, when the system has no storage, or when
// the record cannot be made (the caller then keeps its own arrays).
VrnAugStructureLoan *vrnAugLendStructureIfAlike(VrnAugSystem *aug, const VrnAugStructureView &other);
// Drops a hold (null accepted, left null).
void vrnAugStructureReturn(VrnAugStructureLoan **loan);

// State readers.
int32_t vrnAugForm(const VrnAugSystem *aug);
int32_t vrnAugDim(const VrnAugSystem *aug);
int64_t vrnAugNnz(const VrnAugSystem *aug);
bool vrnAugFactored(const VrnAugSystem *aug);
int32_t vrnAugRegularizeCount(const VrnAugSystem *aug);
double vrnAugRegValue(const VrnAugSystem *aug);
bool vrnAugRefinePoor(const VrnAugSystem *aug);
const VrnLinsys *vrnAugSolver(const VrnAugSystem *aug);
// The stored upper triangle (one-based rows), for inspection.
VrnLinsysMatrix vrnAugMatrix(const VrnAugSystem *aug);
// Asks the next factorisation to analyse first and counts a regularisation
// (the projected CG found the factor unreliable).
void vrnAugMarkUnreliable(VrnAugSystem *aug);

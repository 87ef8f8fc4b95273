// The record of one presolve analysis: the entry arrays of every reduction
// kind, the operation stack, the postsolve storage, the counters, the error
// report and the working copies of the Jacobian. The instance holds it in
// `presolver` from the analysis that built it until the next analysis or the
// instance release.
#pragma once

#include <cstdint>

#include "presolve/presolve_entries.h"
#include "presolve/presolve_sparse.h"

struct VR_context;
struct PostSolveStorage;
struct RowActivity;

// Operation type codes. No other code is ever pushed.
enum PSVOperationType : int32_t {
    PSV_FIXED_VAR = 1,
    PSV_SINGLETON_CON = 2,
    PSV_FORCING_CON = 3,
    PSV_SINGLETON_VAR = 5,
    PSV_MPEC_DOUBLETON = 7,
    PSV_STRENGTHEN_VAR_BND = 9,
    PSV_IMPLIED_COMP = 12,
    PSV_SIMPLE_SUBSTITUTION = 13,
    PSV_SUBSTITUTION = 14,
    PSV_IMPLIED_EQ = 15,
};

struct PSVOperation {
    int32_t id;          // position on the stack, from 0
    int32_t type;        // PSVOperationType
    int32_t type_index;  // index of the entry in the array of its kind
    void *data;          // that entry
};

struct PSVStack {
    VR_context *owner;
    PSVOperation **items;  // every item up to capacity is allocated
    int32_t capacity;
    int32_t top;  // newest operation, -1 when empty
};

// The kind of the item named by the error report.
enum PresolveErrorKind : int32_t {
    PSV_ERROR_NONE = 0,
    PSV_ERROR_VARIABLE = 1,
    PSV_ERROR_CONSTRAINT = 3,
};

// Growth of the stack and its starting size limit.
constexpr int32_t kPresolveStackChunk = 1000;

struct Presolve {
    PSVFixed *fixed;
    PSVSingCon *singCon;
    PSVForcing *forcing;
    PSVDoubleton *doubleton;
    PSVSingVar *singVar;
    PSVStrengthenVarBnd *strengthenVarBnd;
    PSVstrengthenVarCoeff *strengthenVarCoeff;
    PSVRedundantConstraint *redundantConstraint;
    PSVImpliedComp *impliedComp;
    PSVSimpleSubstitution *simpleSubstitution;
    PSVSubstitution *substitution;
    PSVStack *stack;
    PSVImpliedEq *impliedEq;
    PostSolveStorage *postsolveStorage;
    int32_t pass;
    int32_t nFixed, nSingCon, nForcing, nDoubleton, nSingVar;
    int32_t strengthenVarBndCapacity;
    int64_t strengthenVarCoeffCapacity;  // entries of strengthenVarCoeff
    int32_t nStrengthenVarBnd, nStrengthenVarCoeff, nRedundantCon, nImpliedComp, nSimpleSubst, nSubst;
    int32_t nDuplicateCons, nImpliedEq;
    int32_t nTotalOps;
    int32_t errorKind;  // PresolveErrorKind
    int32_t errorIndex;
    int32_t errorCode;
    double errorViolation;
    int32_t nNoImpliedFree, nTooLargeFillin;
    int32_t nVarBndRedundant, nVarBndTightened;
    double *objGrad;
    SparseStorage *rowJac;
    SparseStorage *colJac;
    int32_t *missingColBuffer;
    int32_t *missingRowBuffer;
    int32_t *conChanged;
    RowActivity *rowActivity;
    // Work copies of the objective gradient and the constraint values that
    // the evaluation transform folds eliminated variables into; made at its
    // first use and kept, so that the iterations allocate nothing.
    double *gradWork;
    double *conWork;
};

// Builds the record for the instance's application problem and stores it in
// vc->presolver. The caller destroys any previous record first. The copies
// of the Jacobian take long on a large problem: when the solve's time limit
// is reached before one of them, nothing is left built and the result is
// null.
Presolve *PresolveConstruct(VR_context *vc);
// Frees the record and everything it owns; null is ignored. Clears
// vc->presolver when it holds this record.
void PresolveDestruct(VR_context *vc, Presolve *presolve);

// Pushes one operation: 0 when pushed, -1 when the stack stayed full.
int32_t PSVStackAddOperation(PSVStack *stack, int32_t type, int32_t type_index, void *data);

// Records the item that proved the problem infeasible or unbounded.
void presolveSetError(Presolve *presolve, int32_t kind, int32_t index, int32_t code, double violation);

// The working parts that only the analysis needs (Jacobian copies, room
// requests, change flags, activities); freed at the end of every analysis.
void presolveFreeWorkingParts(Presolve *presolve);
// Sums the reduction counts into nTotalOps and drops the entry arrays of the
// kinds that did nothing.
void presolveFinishRecord(Presolve *presolve);

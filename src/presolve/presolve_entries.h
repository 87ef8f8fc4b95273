// Entry records of the presolve reductions: one array per kind in the
// presolve record, each entry pointed at by one operation on the stack.
#pragma once

#include <cstdint>

#include "presolve/presolve_sparse.h"

struct VR_context;
struct Presolve;

struct PSVFixed {
    int32_t var;
    double value;
    int32_t storageOp;  // postsolve-storage operation of the column; -1 not applied yet
};

struct PSVSingCon {
    int32_t cIndex;
    int32_t xIndex;
    double coef;
    int32_t uselo;
    int32_t useup;
    double lo;
    double up;
};

// kind: 2 forcing at the lower bound, 3 at the upper bound, 4 implied free.
struct PSVForcing {
    int32_t con;
    int32_t kind;
    int32_t storageOp;
};

struct PSVDoubleton {
    int32_t cIndex;
    int32_t xIndexSing;
    int32_t xIndexOther;
    int32_t bndInfo;  // 1 lower raised, + 2 upper lowered
    double lo;
    double up;
    double coefOther;
};

struct PSVSingVar {
    int32_t cIndex;
    int32_t xIndex;
    double xObjCoef;
    double xJacCoef;
    double rhs;
    int32_t doubletonIndex;  // -1 when not eliminated through a doubleton row
    int32_t nJacPos;
    int64_t *jacPos;
};

struct PSVStrengthenVarBnd {
    int32_t xIndex;
    int32_t bndSide;  // -1 lower, 1 upper
    int32_t cIndex;
    double coef;
    double bound;
    int32_t rowOp;
};

struct PSVstrengthenVarCoeff {
    int64_t pos;
    double coefDelta;
    double rhsUpDelta;
    double rhsLoDelta;
    int32_t cIndex;
    int32_t xIndex;
};

// side: -1 lower bound redundant, 1 upper bound redundant, 0 the whole row.
struct PSVRedundantConstraint {
    int32_t cIndex;
    int32_t side;
};

struct PSVImpliedComp {
    int32_t con;
    int32_t firstVar;
    int32_t secondVar;
    int32_t sign;
};

struct PSVImpliedEq {
    int32_t dropped;
    int32_t kept;
    int32_t droppedKind;
    int32_t keptKind;
    int32_t sameSign;
    // |first coefficient of kept / first of dropped|: the dropped row is
    // the kept one times its inverse, so a multiplier moves scaled by it.
    double ratio;
};

struct PSVSimpleSubstitution {
    int32_t con;
    int32_t var;
    int32_t stayVar;
    double stayLo;
    double stayUp;
    double pivot;
    double objCoef;
    double stayCoef;
    double rhs;
    int32_t nJacPos;
    int64_t *jacPos;
    SparseVector col;
    // 1 when the substitution raised stayVar's lower bound from var's
    // bounds, plus 2 when it lowered its upper bound: the postsolve moves
    // the multiplier of such a bound back onto the row and var.
    int32_t stayBndInfo;
};

struct PSVSubstitution {
    int32_t con;
    int32_t pos;
    double objCoef;
    double rhs;
    SparseVector row;
    SparseVector col;
    int32_t nJacPos;
    int64_t *jacPos;
};

// Zero-filled arrays of count entries; the destructors accept null.
PSVFixed *PSVFixedConstruct(VR_context *vc, int32_t count);
void PSVFixedDestruct(PSVFixed *a);
PSVSingCon *PSVSingConConstruct(VR_context *vc, int32_t count);
void PSVSingConDestruct(PSVSingCon *a);
PSVForcing *PSVForcingConstruct(VR_context *vc, int32_t count);
void PSVForcingDestruct(PSVForcing *a);
PSVDoubleton *PSVDoubletonConstruct(VR_context *vc, int32_t count);
void PSVDoubletonDestruct(PSVDoubleton *a);
PSVSingVar *PSVSingVarConstruct(VR_context *vc, int32_t count);
// Frees the position list of each of the presolve's nSingVar entries, then the array.
void PSVSingVarDestruct(Presolve *presolve, PSVSingVar *a);
PSVStrengthenVarBnd *PSVStrengthenVarBndConstruct(VR_context *vc, int32_t count);
void PSVStrengthenVarBndDestruct(PSVStrengthenVarBnd *a);
PSVstrengthenVarCoeff *PSVstrengthenVarCoeffConstruct(VR_context *vc, int64_t count);
void PSVStrengthenVarCoeffDestruct(PSVstrengthenVarCoeff *a);
PSVRedundantConstraint *PSVRedundantConstraintConstruct(VR_context *vc, int32_t count);
void PSVRedundantConstraintDestruct(Presolve *presolve, PSVRedundantConstraint *a);
PSVImpliedComp *PSVImpliedCompConstruct(VR_context *vc, int32_t count);
void PSVImpliedCompDestruct(PSVImpliedComp *a);
void PSVImpliedEq_destruct(PSVImpliedEq *a);
PSVSimpleSubstitution *PSVSimpleSubstitutionConstruct(VR_context *vc, int32_t count);
// Frees jacPos and col of each of the presolve's nSimpleSubst entries, then the array.
void PSVSimpleSubstitutionDestruct(Presolve *presolve, PSVSimpleSubstitution *a);
PSVSubstitution *PSVSubstitutionConstruct(VR_context *vc, int32_t count);
// Frees jacPos, col and row of each of the presolve's nSubst entries, then the array.
void PSVSubstitutionDestruct(Presolve *presolve, PSVSubstitution *a);

// The record of the augmented system, shared by its files.
#pragma once

#include <cstdint>

#include "interior/augsys.h"

struct VrnAugSystem {
    int32_t form = 1;
    int32_t dim = 0;      // order of the stored matrix
    int32_t m = 0;        // all rows of the barrier problem
    int32_t numX = 0;     // x block
    int64_t nnz = 0;
    int64_t *rowStart = nullptr;  // [dim + 1], one-based
    int32_t *cols = nullptr;      // [nnz], one-based
    int32_t *rows = nullptr;      // not made: the rows come from rowStart
    double *values = nullptr;     // [nnz]
    // Per row of the barrier problem: the position of its slack entry in
    // the Jacobian (-1 none); per bound row the position of its x entry.
    // The maps hold 32 bits: the build refuses (out of memory) a system
    // whose entries or Jacobian entries do not fit.
    int32_t *slackEntry = nullptr;   // [m]
    int32_t *boundXEntry = nullptr;  // [numBound]
    int32_t *jacPos = nullptr;       // [J nnz] slot of each stored x entry, -1 none
    double *elimDiag = nullptr;     // form 2: [numBound] weights 1/t^2; form 3: [m] G of each row, 0 kept
    double *elimRhs = nullptr;      // [elimRhsLen] saved compact values of the eliminated rows; lent (vrnAugElimWork)
    int64_t elimRhsLen = 0;         // m (at least 1) in every form
    int32_t *prodPos = nullptr;     // form 3: [A_g^T A_g entries] slot of each product entry
    int32_t numBound = 0;           // bound rows of the layout built for
    int64_t jacNnz = 0;             // Jacobian entries of the layout built for
    // The hold on rowStart, cols, slackEntry, boundXEntry and jacPos once
    // they are lent (vrnAugLendStructureIfAlike); null while they are the
    // system's alone.
    VrnAugStructureLoan *loan = nullptr;
    // Solve work, each of workLen (the largest of dim and the full
    // lengths): the scratch of one solve, lent to the KKT solves between
    // solves (vrnAugSolveWork). Made with the system, kept over form
    // switches.
    double *rhsWork = nullptr;  // compact right-hand side
    double *best = nullptr;
    double *resid = nullptr;
    double *acc = nullptr;  // compact values at full length, then the solution
    int64_t workLen = 0;

    VrnAugSolverChoice choice;
    VrnLinsys *solver = nullptr;
    int32_t code = 0;

    double regValue = 0.0;   // delta
    double regPrimal = 0.0;  // delta on the equality rows
    int32_t regularizeCount = 0;
    bool reform = false;
    bool forceReg = false;  // a retry of an unusable factor: delta at least 1e-8
    bool firstFactor = true;
    bool refinePoor = false;
    bool factored = false;
};

// Structure and storage of the current form (augsys_build.cpp).
int vrnAugBuild(VR_context *vc, VrnAugSystem *aug, const VrnAugLayout &lay);
void vrnAugReleaseStorage(VrnAugSystem *aug);
// The form a request for `form` gets: 3 only with the A_g structure.
int32_t vrnAugFormKept(int32_t form, const VrnAugLayout &lay);
// Regularisation and values (augsys_build.cpp).
void vrnAugPlaceValues(VR_context *vc, VrnAugSystem *aug, const VrnAugLayout &lay,
                       const VrnAugIterate &it);

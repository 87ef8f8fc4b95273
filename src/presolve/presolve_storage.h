// Append-only log of row and column snapshots cut into numbered operations:
// what the postsolve needs of rows and columns that reductions removed.
//
// Linear row record of constraint con: (con, k) then k pairs (variable,
// coefficient).
// Column record of variable j: (1, objective coefficient) or (-1, j) when the
// objective part of j is not a coefficient; (nLin, nNl); nLin pairs
// (constraint, coefficient); nNl pairs (constraint, position of the entry in
// the application Jacobian values).
#pragma once

#include <cstdint>

#include "presolve/presolve_vectors.h"

struct VR_context;
struct Presolve;

struct PostSolveStorage {
    IntVector *index;
    VValueVector *value;
    IntVector *opStart;  // where each operation begins, with a leading 0
};

constexpr int32_t kStoredObjCoef = 1;
constexpr int32_t kStoredObjByVar = -1;

PostSolveStorage *PostSolveStorageConstruct(VR_context *vc);
void PostSolveStorageDestruct(PostSolveStorage *storage);

void postSolveStoreLinearRow(VR_context *vc, Presolve *presolve, int32_t con);
void postSolveStoreCol(VR_context *vc, Presolve *presolve, int32_t var);
// Closes the current operation and returns its number (from 0).
int32_t postSolveFinalizeOp(VR_context *vc, PostSolveStorage *storage);

// Live variables of row con in the row-wise Jacobian copy (variables not
// removed), leaving out excludeVar when it is not negative.
int32_t getConNbVariables(VR_context *vc, Presolve *presolve, int32_t con, int32_t excludeVar);

// 1 when the application variable occurs only linearly: marked so by the
// structure analysis (var_is_linear) or declared so by the user.
int32_t presolveVarIsLinear(const VR_context *vc, int32_t var);

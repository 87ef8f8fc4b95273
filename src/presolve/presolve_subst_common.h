// What the simple and the general substitution share: the candidate test of
// a row, its right-hand side, the choice of the variable to eliminate, the
// numerical stability condition, the room checks on the two Jacobian copies
// and the row and column extracts.
#pragma once

#include <cstdint>

#include "presolve/presolve_sparse.h"

struct VR_context;
struct Presolve;

// Live linear equality row whose live variables are all linear and outside
// complementarity pairs, and which a user's start point left feasible when
// that point may not be shifted: its number of live variables, else -1.
int32_t presolveSubstitutionRowLength(VR_context *vc, Presolve *presolve, int32_t con);
// Lower bound minus constant minus the part of the removed fixed variables.
double presolveSubstitutionRhs(const VR_context *vc, const Presolve *presolve, int32_t con);
// Constant plus the row over app_x (live variables) and the fixed values of
// removed fixed variables.
double evalAppLinearConstraint(VR_context *vc, Presolve *presolve, int32_t con);

// Entries of the row (column) whose variable (constraint) is live and not
// exclude.
SparseVector presolveGetRow(VR_context *vc, Presolve *presolve, int32_t con, int32_t exclude);
SparseVector presolveGetCol(VR_context *vc, Presolve *presolve, int32_t var, int32_t exclude);
// Live constraints of var's column other than exclude.
int32_t getVarNbConstraints(VR_context *vc, const SparseStorage *cols, int32_t var, int32_t exclude);

// 1 when var may be eliminated with coefficient pivot: a nonzero pivot, no
// coefficient of the row or of var's column beyond 1e8 and the pivot not
// small against either (option presolveop_substitution_tol).
int32_t checkNumericalStabilityCondition(VR_context *vc, Presolve *presolve, int32_t con, int32_t count,
                                         const int32_t *vars, const double *coefs, int32_t var, double pivot);
// Whether target's column has room for var's live constraints other than
// con that it lacks; when not and request is set, the room is requested.
int32_t checkCWBufferConditions(VR_context *vc, Presolve *presolve, int32_t con, int32_t target, int32_t var,
                                int32_t request);
// Fill-in of eliminating var through row con (list: the row's live
// variables): the sum over var's other live rows of the listed variables
// each lacks. Requests room for the rows that lack it (request set); fails
// when room is missing or the sum exceeds presolveop_substitution_fillin.
int32_t checkRWBufferFillInConditions(VR_context *vc, Presolve *presolve, int32_t con, int32_t var, int32_t count,
                                      const int32_t *vars, int32_t request);
// 1 when the live linear rows imply var's finite presolve bounds (cached row
// activities over the tight bounds).
int32_t isLinVarImpliedFree(VR_context *vc, Presolve *presolve, int32_t var);
// The bounds the live linear rows imply on var and the rows that gave them
// (side -1: from the row's upper bound, +1: from its lower bound).
void getLinVarImpliedBounds(VR_context *vc, Presolve *presolve, int32_t var, double *impliedLo, double *impliedUp,
                            int32_t *loCon, int32_t *loSide, int32_t *upCon, int32_t *upSide);
// Raises (lowers) the presolve bounds of the other variables of row con to
// the tight bounds that the implication of var's bound used.
void forceImpactingTightBoundOneRow(VR_context *vc, Presolve *presolve, int32_t var, int32_t con, int32_t side);
// The position in vars of the variable to eliminate, or -1 (counted as no
// implied-free or too large fill-in). notFree: marks of failed implied-free
// tests kept over one sweep (may be null).
int32_t chooseSubstitutedVar(VR_context *vc, Presolve *presolve, int32_t con, int32_t count, const int32_t *vars,
                             const double *coefs, int32_t checkImpliedFree, int32_t checkFillIn, int32_t *notFree);

// Shifts the bounds of row k (those its bound kind has) by -shift, the
// amount a substitution moved into it; the messages print with %e when
// exponent is set, else %g.
void presolveShiftRowBounds(VR_context *vc, int32_t k, double shift, bool exponent);
// objGrad[v] -= amount (the eliminated variable's cost moved onto v).
void presolveMoveObjective(VR_context *vc, Presolve *presolve, int32_t v, double amount);

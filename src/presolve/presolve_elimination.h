// Variables eliminated through rows (free column singletons and doubleton
// equalities, simple and general substitutions): the solver never sees
// them, but the user's functions are evaluated at full points. Before an
// evaluation each substituted variable is recomputed from the kept ones;
// after it, the objective and constraint values are repaired so that every
// eliminated variable satisfies its row, and the objective gradient and the
// values of the rows a substitution changed are mapped onto the presolved
// problem. After the solve the postsolve gives every eliminated row the
// multiplier that zeroes its variable's component of the gradient of the
// Lagrangian.
//
// An eliminated variable w is described by its row's other variables with
// their coefficients, the pivot a_w, the right-hand side rhs, its objective
// coefficient when it was eliminated, its other constraints with its
// coefficients there (col) and the positions of its entries in the
// application Jacobian (jacPos, filled after the passes).
#pragma once

#include <cstdint>

#include "presolve/presolve_sparse.h"

struct VR_context;
struct Presolve;
struct PSVSingVar;
struct PSVSimpleSubstitution;
struct PSVSubstitution;

// ---- shared routines ----
// app_x[w] = (rhs - sum coefs[k]*app_x[vars[k]] over vars[k] != w) / pivot;
// 1 when the value changed (exact comparison, NaN counts as changed).
int32_t presolveLinSubstiUpdateApp(VR_context *vc, int32_t w, int32_t count, const int32_t *vars,
                                   const double *coefs, double pivot, double rhs);
// Takes w's present contributions out of obj_value and con_values (remove
// nonzero) or puts them back (remove 0): its objective and Jacobian terms,
// and the terms of the other listed variables that the substitution moved
// into w's other rows.
void presolveResetLinSubstiConObjValues(VR_context *vc, int32_t w, int32_t nJacPos, const int64_t *jacPos,
                                        int32_t count, const int32_t *vars, double pivot, const double *coefs,
                                        SparseVector col, int32_t remove);
// The objective gradient after x_w was replaced (grad[v] -= objCoef/pivot *
// coef_v) and the values of w's other rows shifted by the amount their
// bounds were shifted (cvals[c] -= rhs/pivot * a). 0 with no gradient.
int32_t presolveLinSubstiUpdatePre(VR_context *vc, int32_t w, int32_t count, const int32_t *vars,
                                   const double *coefs, SparseVector col, double pivot, double objCoef, double rhs,
                                   double *grad, double *cvals);

// ---- per kind ----
int32_t presolveSimpleSubstitutionUpdateApp(VR_context *vc, const PSVSimpleSubstitution *e, int32_t flag);
void presolveSimpleSubstitutionResetConObjValues(VR_context *vc, const PSVSimpleSubstitution *e, int32_t remove);
int32_t presolveSimpleSubstitutionUpdatePre(VR_context *vc, const PSVSimpleSubstitution *e, double *grad,
                                            double *cvals);
int32_t presolveSubstitutionUpdateApp(VR_context *vc, const PSVSubstitution *e, int32_t flag);
void presolveSubstitutionResetConObjValues(VR_context *vc, const PSVSubstitution *e, int32_t remove);
int32_t presolveSubstitutionUpdatePre(VR_context *vc, const PSVSubstitution *e, double *grad, double *cvals);

// ---- free column singletons (also those of doubleton rows) ----
// Multipliers of the rows eliminated with free column singletons and simple
// substitutions before an evaluation; 0 for an evaluation without the
// objective (state: the evaluation state that follows).
void presolveSingVarGetLambda(VR_context *vc, Presolve *presolve, int32_t state, double *lambda);
void presolveSingletonVarResetConObjValues(VR_context *vc, const PSVSingVar *e, int32_t remove);
// x = (rhs - row value without x) / a; 1 when it changed. Puts x's
// contributions back at the new value.
int32_t presolveSingVarUpdateApp(VR_context *vc, Presolve *presolve, const PSVSingVar *e);
// grad[v] -= xObjCoef/xJacCoef * (current Jacobian value) over the row's
// other variables; nothing without a gradient.
void presolveSingVarUpdatePreObjGrad(VR_context *vc, Presolve *presolve, int32_t x, int32_t row, double *grad,
                                     double xObjCoef, double xJacCoef);

// ---- postsolve ----
// The row multiplier that zeroes w's component of the gradient of the
// Lagrangian (w's bound multiplier cleared), gradLag kept consistent over
// the row; w counts as restored afterwards. col may be empty.
void postProcessSubstitutedVar(VR_context *vc, double *gradLag, double *lambda, int32_t con, int32_t w,
                               SparseVector col, double objCoef, double pivot);
// When stayVar ends at a bound that the elimination of elimVar through row
// con tightened, that bound's multiplier moves to the row and to elimVar.
void postProcessDoubletonEquality(VR_context *vc, double *gradLag, double *lambda, int32_t con, int32_t stayVar,
                                  int32_t elimVar, double lo, double up, double elimCoef, double stayCoef,
                                  int32_t bndInfo);
void postProcessSimpleSubstitution(VR_context *vc, const PSVSimpleSubstitution *e, double *gradLag,
                                   double *lambda);
void postProcessSubstitution(VR_context *vc, const PSVSubstitution *e, double *gradLag, double *lambda);

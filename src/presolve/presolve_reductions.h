// The reductions of the presolve, one file each (presolve_<kind>.cpp), all
// of one shape:
//   detect     presolve<Kind>(vc, presolve, ...): one scan of the problem in
//              index order; for every reduction found it builds an entry and
//              hands it to
//   apply      presolveApply<Kind>(vc, presolve, entry): copies the entry to
//              the record's array of its kind, pushes it on the operation
//              stack, stores in the postsolve storage what the postsolve
//              needs of the rows and columns it removes, and removes them;
//   postsolve  postProcess<Kind>(vc, ..., entry, gradLag, lambda): run when
//              the postsolve pops the operation (newest first); it restores
//              the multipliers of what was removed and settles gradLag.
// The postsolve reaches the steps through one table row per operation type
// (presolvePostsolveStep); a new reduction adds its file and its row.
#pragma once

#include <cstdint>

struct VR_context;
struct Presolve;
struct PSVFixed;
struct PSVSingCon;
struct PSVForcing;
struct PSVSingVar;
struct PSVSimpleSubstitution;
struct PSVSubstitution;
struct PSVStrengthenVarBnd;
struct PSVImpliedComp;
struct PSVImpliedEq;
struct PSVOperation;
struct VRQUAD;
struct VRLIN;
struct SparseStorage;

// ---- fixed variables (presolve_fixed.cpp) ----
// pass: -1 before the passes (exact equality of the bounds), the pass number
// inside the passes and 1 among the final operations (equality within the
// presolve tolerance). coneVars[j] nonzero keeps j. 0 or a negative code.
int32_t presolveFixedVars(VR_context *vc, Presolve *presolve, int32_t pass, const int32_t *coneVars);
int32_t presolveApplyFixedVars(VR_context *vc, Presolve *presolve, PSVFixed *entry);
void postProcessFixedVars(VR_context *vc, Presolve *presolve, const PSVFixed *entry, double *gradLag,
                          double *lambda);

// ---- singleton constraints (presolve_singleton_con.cpp) ----
// conTerms [num_cons] is recounted; returns the number of rows handled, or
// -204 / -205.
int32_t presolveSingletonCons(VR_context *vc, Presolve *presolve, int32_t *conTerms, const int32_t *coneVars);
void postProcessSingCon(VR_context *vc, const PSVSingCon *entry, double *gradLag, double *lambda);

// ---- forcing and implied free constraints (presolve_forcing.cpp) ----
// conLoForcing / conUpForcing [num_cons] receive every row's activity
// bounds. Returns the number of rows removed, or -204.
int32_t presolveForcingCons(VR_context *vc, Presolve *presolve, const int32_t *coneVars, int32_t *conTerms,
                            double *conLoForcing, double *conUpForcing);
int32_t presolveApplyForcingCons(VR_context *vc, Presolve *presolve, PSVForcing *entry);
void postProcessForcing(VR_context *vc, const PSVForcing *entry, double *gradLag, double *lambda);

// ---- column census (presolve_singleton_var.cpp) ----
// Over the live rows of the row-wise copy and their entries of live
// variables: each variable's count of entries and, for a count of exactly
// one, its row, coefficient and presolve objective coefficient (else -1, 0,
// 0). Zero coefficients count.
struct PsColumnCensus {
    int32_t *varCount;
    int32_t *rowOf;
    double *coefOf;
    double *objOf;
};
void presolveColumnCensus(VR_context *vc, Presolve *presolve, PsColumnCensus census);

// ---- singleton variables (presolve_singleton_var.cpp) ----
// Variables with no Jacobian entry plus linear ones with exactly one (0 in a
// mixed-integer instance).
int32_t presolveCountSingletonVars(VR_context *vc);
// The bound that linear row `row` implies on its column singleton x with
// coefficient a, the other entries over their presolve bounds; bndStatus
// gets for every other variable of the row 1 (its lower bound used), 2 (its
// upper bound) or 0. Infinite results are -bndrange / +bndrange; integer
// variables get the bound rounded inwards.
void singletonVarImpliedLoBnd(VR_context *vc, Presolve *presolve, int32_t x, int32_t row, int32_t *bndStatus,
                              double *out, double a);
void singletonVarImpliedUpBnd(VR_context *vc, Presolve *presolve, int32_t x, int32_t row, int32_t *bndStatus,
                              double *out, double a);
// Runs the doubleton-equality scan, then fixes unconstrained linear
// variables at the bound their objective coefficient drives them to and
// eliminates implied-free linear column singletons with their rows. 0, -301
// (unbounded) or the scan's negative code. varCount [num_vars] receives the
// census counts.
int32_t presolveSingletonVars(VR_context *vc, Presolve *presolve, int32_t pass1, const int32_t *coneVars,
                              int32_t *varCount);
// After the passes: the application Jacobian positions of every variable
// eliminated through a row. 0.
int32_t presolveFinalizeSingletonVars(VR_context *vc, Presolve *presolve);
void postProcessSingVar(VR_context *vc, Presolve *presolve, const PSVSingVar *entry, double *gradLag, double *lambda);

// ---- doubleton equalities (presolve_doubleton.cpp) ----
// Linear equality rows with two live variables, one a linear column
// singleton with a finite bound: its bounds move to the other variable
// through the row and it is eliminated as a free column singleton. 0 or -205.
int32_t presolveDoubletonCons(VR_context *vc, Presolve *presolve, int32_t pass1, const int32_t *coneVars,
                              const PsColumnCensus &census);

// ---- complementarity singletons (presolve_mpec_singleton.cpp) ----
// Row i pins complementarity singleton xs (partner coefficient ao exactly
// 1): xs leaves at that value (the row stays) and a positive value fixes
// its partner at 0. 0 (also when nothing is pinned) or -205.
int32_t presolveMpecSingleton(VR_context *vc, Presolve *presolve, int32_t i, int32_t xs, int32_t xo, double as,
                              double ao, const PsColumnCensus &census);
// The census and the doubleton scan alone, for the first pass of problems
// with complementarity pairs whose singleton-variable step does not run.
int32_t detectMpecSingletonVars(VR_context *vc, Presolve *presolve, int32_t pass1, const int32_t *coneVars,
                                int32_t *varCount);

// ---- simple substitution (presolve_simple_subst.cpp) ----
// Linear equality rows with two live linear variables: one is replaced by
// the other through the row. 0.
int32_t presolveSimpleSubstitution(VR_context *vc, Presolve *presolve);

// ---- general substitution (presolve_substitution.cpp) ----
// Linear equality rows with three or more live linear variables: an
// implied-free variable within the fill-in and stability limits is replaced
// through the row. 0.
int32_t presolveSubstitution(VR_context *vc, Presolve *presolve);

// ---- bound strengthening (presolve_strengthen.cpp) ----
// The bounds that the activities of the linear rows imply on their
// variables, over the tight bounds; drop lets a deduced bound replace the
// variable's own presolve bound, pre moves the presolve bound with the tight
// one. The number tightened by this call, or -205.
int32_t presolveStrengthenVarBound(VR_context *vc, Presolve *presolve, int32_t drop, int32_t pre);
// Records one deduction (side -1 a raised lower, 1 a lowered upper bound of
// x from row `row`, where x has coefficient coef) with a copy of the row, as
// an operation of type 9. The stack refers to the entry by its index, so the
// array may grow.
void applyStrengthenVarBound(VR_context *vc, Presolve *presolve, int32_t x, int32_t row, int32_t side, double bound,
                             double coef);
void PSVStrengthenVarBndResize(VR_context *vc, Presolve *presolve);
// Coefficient strengthening of the integer variables of one-sided linear
// rows over the tight bounds (addCoeffImprovement for each coefficient):
// records in strengthenVarCoeff how each coefficient and row bound would
// move; the presolved problem is not changed and no solve path calls it.
// The number of entries added.
int32_t presolveStrengthenVarCoeff(VR_context *vc, Presolve *presolve);
// Moves the part of x's bound multiplier that belongs to the deduced bound
// onto the row (and off the row's other variables' bound multipliers): the
// gradient of the Lagrangian does not change. Null does nothing.
void postProcessStrengthenVarBnd(VR_context *vc, Presolve *presolve, const PSVStrengthenVarBnd *entry, double *gradLag,
                                 double *lambda);

// ---- implied complementarity (presolve_implied_comp.cpp) ----
// Quadratic rows c x y <= 0 (c > 0; >= 0 for c < 0) over x, y >= 0 with no
// other term leave as complementarity pairs (x, y). Always 0.
int32_t presolveImpliedComps(VR_context *vc, Presolve *presolve, const VRQUAD *quad, const VRLIN *lin);
void postProcessImpliedComps(VR_context *vc, Presolve *presolve, const PSVImpliedComp *entry, double *gradLag,
                             double *lambda);

// ---- duplicate rows and implied equalities (presolve_duplicates.cpp) ----
// Shifted bounds (constants and fixed variables moved to the right) and
// bound kinds (1 lower, 2 upper, 4 equality, -1 other) of every row.
void updateBounds(VR_context *vc, Presolve *presolve, double *up, double *lo, int32_t *kind);
// Groups parallel candidate rows (mode 1 duplicates, 2 opposite pairs).
// The number of group numbers used, or -1 with *failedCon the row whose
// opposite bound contradicts an earlier row's (mode 2).
int32_t groupDuplicateLinearRows(VR_context *vc, int32_t eqPass, int32_t ineqPass, int32_t R, int32_t C,
                                 const int64_t *colStart, const int32_t *rowOf, const int32_t *conOf, const double *val,
                                 const double *up, const double *lo, int32_t *group, int32_t mode, const int32_t *kind,
                                 int32_t *failedCon);
void markTightestForDuplicateRows(VR_context *vc, int32_t R, int32_t nGroups, const int32_t *groupSize,
                                  const int32_t *conOf, const SparseStorage *rows, const int32_t *kind,
                                  const double *up, const double *lo, const int32_t *group, int32_t *keep);
// One pass (equalities, or one-sided rows): the number of rows removed.
int32_t detectDuplicateLinearRows(VR_context *vc, Presolve *presolve, int32_t eqPass, int32_t ineqPass);
// Both passes; the inequality pass's count.
int32_t detectDuplicateLinearCons(VR_context *vc, Presolve *presolve, int32_t unused);
// Opposite one-sided rows with one bound become one equality. The number
// made, or -204 for rows whose bounds contradict each other.
int32_t detectImpliedLinearEqs(VR_context *vc, Presolve *presolve);
void postProcessImpliedEqs(VR_context *vc, const PSVImpliedEq *entry, double *gradLag, double *lambda);

// ---- linear dependencies (presolve_dependencies.cpp) ----
// Removes the linear equality rows that depend on the others, shifted
// right-hand sides included, found by an LDL^T factorisation of the MA57
// form (nothing with another linear solver in force). depFlag [num_cons],
// when given, gets 1 for every removed row. The number removed.
int32_t detectLinearDependenciesViaLDL(VR_context *vc, Presolve *presolve, int32_t *depFlag, int32_t unused);
int32_t detectLinearDependenciesViaSparseQR();
void detectLinearDependenciesViaSparseQR_MKL();

// ---- big-M coefficients (presolve_bigm.cpp) ----
// In a relaxation with binaries (mip_var_types): rows g(y) + M z <= M
// whose every y is switched off by z through rows y <= c z get g(0) for M
// in the row-wise copy, recorded in strengthenVarCoeff.
void presolveStructuredBigMCoefficients(VR_context *vc, Presolve *presolve);
// The number of binaries that bound at least one variable.
int32_t mark_positive_vars_upbounded_by_binary(VR_context *vc, Presolve *presolve, int32_t *varMark, int32_t *conMark,
                                               const int32_t *kind, const double *up, const double *lo,
                                               const double *varLo);
// The number of rows changed.
int32_t compute_bigM_for_marked_constraints(VR_context *vc, Presolve *presolve, const int32_t *varMark,
                                            const int32_t *conMark, const int32_t *kind);

// The entry an operation refers to: the bound deductions by their index
// (their array grows), the others through the operation's data.
void *presolveOperationEntry(const Presolve *presolve, const PSVOperation *op);

// The postsolve step of an operation type; null for the types without one.
typedef void (*PresolvePostsolveStep)(VR_context *vc, Presolve *presolve, void *entry, double *gradLag,
                                      double *lambda);
PresolvePostsolveStep presolvePostsolveStep(int32_t type);

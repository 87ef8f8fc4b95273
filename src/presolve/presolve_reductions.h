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

// The postsolve step of an operation type; null for the types without one.
typedef void (*PresolvePostsolveStep)(VR_context *vc, Presolve *presolve, void *entry, double *gradLag,
                                      double *lambda);
PresolvePostsolveStep presolvePostsolveStep(int32_t type);

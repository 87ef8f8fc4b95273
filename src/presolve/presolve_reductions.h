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

// The postsolve step of an operation type; null for the types without one.
typedef void (*PresolvePostsolveStep)(VR_context *vc, Presolve *presolve, void *entry, double *gradLag,
                                      double *lambda);
PresolvePostsolveStep presolvePostsolveStep(int32_t type);

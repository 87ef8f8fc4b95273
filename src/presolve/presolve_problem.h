// The presolved problem that every algorithm solves: its first image with
// identity maps, the working bound copies, the removal of free constraints,
// and the structure built after the reductions (rows with range constraints
// split into two one-sided rows placed after all kept rows, kept variables
// in application order, Jacobian, complementarity pairs, Hessian, residual
// Jacobian, bound kinds, counts and class flags). The presolved problem
// always minimises.
#pragma once

#include <cstdint>

struct VR_context;

// warm_start_mode that keeps the analysis of the last solve.
inline constexpr int32_t kWarmKeepsPresolve = 2;

// Removal kinds of variables (var_removed_how); 0 kept.
enum PresolveVarRemoval : int32_t {
    VAR_REMOVED_FIXED = 1,
    VAR_REMOVED_DOUBLETON = 2,
    VAR_REMOVED_FORCING = 3,
    VAR_REMOVED_SINGLETON_COL = 5,
    VAR_REMOVED_MPEC_DOUBLETON = 7,
    VAR_REMOVED_SIMPLE_SUBST = 10,
    VAR_REMOVED_SUBST = 11,
};

// Removal kinds of constraints (con_removed_how); 0 kept or removed without
// a kind. Kinds 8 and 14 mark a constraint that stays.
enum PresolveConRemoval : int32_t {
    CON_REMOVED_SINGLETON = 1,
    CON_REMOVED_FORCING_LO = 2,
    CON_REMOVED_FORCING_UP = 3,
    CON_REMOVED_FORCING_FREE = 4,
    CON_REMOVED_NO_VARS = 5,
    CON_REMOVED_SINGLETON_COL = 6,
    CON_REMOVED_MPEC_DOUBLETON = 8,
    CON_REMOVED_REDUNDANT = 9,
    CON_REMOVED_IMPLIED_COMP = 10,
    CON_REMOVED_SIMPLE_SUBST = 11,
    CON_REMOVED_SUBST = 12,
    CON_REMOVED_IMPLIED_EQ = 13,
    CON_MADE_EQUALITY = 14,
};

// 1 for the kinds whose value is fixed by a bound (app_xLoPresolve).
int32_t presolveVarFixedKind(int32_t how);
// 1 for the kinds whose value the evaluation transforms recompute from the
// row they were eliminated with.
int32_t presolveVarRecomputedKind(int32_t how);

// The tightest variable bounds: copies of the user bounds, then the sign
// rule of the linear terms of cone constraints.
void add_var_apptightbounds(VR_context *vc);
void set_var_apptightbounds_conicRHS(VR_context *vc);
// Tight bounds meet the presolve bounds.
void updateTightFromPresolveBounds(VR_context *vc);

// The first image of the application problem with identity maps.
void presolveInitialize(VR_context *vc, int32_t nNewCons);
// Working bounds of the reductions.
void initializePresolveArrays(VR_context *vc);
// Removes every constraint without a finite bound and rebuilds the
// presolved problem when one was removed.
void presolveFreeConstraints(VR_context *vc);
// The presolved problem after the reductions (conLower/conUpper: the
// constraint bounds to use).
void presolveSetStructure(VR_context *vc, int32_t *varRemovedBefore, int32_t *conRemovedBefore,
                          const double *conLower, const double *conUpper);
// Kept variables with their point, types, bounds and multipliers; returns
// their number.
int32_t presolveUpdateVarInfo(VR_context *vc);
void initPreJacFromAppJac(VR_context *vc, const int32_t *varRemovedBefore, const int32_t *conRemovedBefore);
void initPreJacFromPresolvingJac(VR_context *vc, const int32_t *varRemovedBefore,
                                 const int32_t *conRemovedBefore);
void initPreJacRangeIndexMapping(VR_context *vc, int64_t nnz);
// At the end of an analysis: drops the maps that say nothing. With every
// application nonzero at its own position (nothing removed, no coefficient
// changed, no split row) jac_pre_index and scaling_work are the identity and
// are released (null: every reader takes position k for k); scaling_work
// also goes when every presolved nonzero has an application source (null:
// no entry lacks one); without a removed item the prefix counts
// var_removed_before and con_removed_before are all 0 and are released too
// (null: no item before is removed).
void presolveDropIdentityMaps(VR_context *vc);

// After an analysis that removed nothing and narrowed no bound, the
// working bounds app_xLoPresolve/UpPresolve and con_implied_bnds/upbnds hold
// the user's bounds bit for bit: then, unless the next solve keeps this
// analysis (warm start mode 2), they are released. Every later reader reads
// only the entries of removed variables or takes null as the user's bounds.
void presolveDropUntouchedBounds(VR_context *vc);

// Hessian structure of the presolved problem by the Hessian option in force.
void presolveHess(VR_context *vc);
// Residual Jacobian of a least-squares problem in compressed rows.
void presolveLSQ(VR_context *vc);
// Bound kinds, counts, class flags and convexity of the presolved problem.
void presolveSetProblemInfo(VR_context *vc);
// Bound kinds and counts of the presolved variables alone.
void presolveSetBndInfo(VR_context *vc);

// Binary search in an ascending array: 0 found (start..end the run of equal
// keys), 1 empty array (nothing written), 2 not found (start = end = count).
int32_t findSortedArrayStartEnd(const int32_t *values, int32_t count, int32_t key, int32_t *start, int32_t *end);

// 1 when a reduction may remove one more variable: at least two presolved
// variables remain, so that the presolved problem never loses its last one.
int32_t presolveCanRemoveVariable(const VR_context *vc);

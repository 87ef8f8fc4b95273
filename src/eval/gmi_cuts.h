// The stored cuts of a relaxation solve and the pieces their derivations
// share: the Gomory mixed-integer cuts of the simplex path (src/active) and
// of the barrier path (src/interior), and the lift-and-project cuts
// (src/cuts). Those folders stand on one floor and include none of each
// other; what they share sits here, below all three.
//
// The block (eval/fields.h, VRN_EVAL_CUTSTORE_FIELDS) belongs to the
// instance that solved the relaxation: a derivation sizes it once after the
// solve (cutStoreReserve) and appends its cuts (cutStoreAppend), each a row
// a over the user's variables with a right-hand side b meaning a.x <= b; the
// node's reader takes them once. The arrays are the instance's own blocks,
// released with its evaluation work (cutStoreRelease). Allocation failures
// unwind with VR_RC_OUT_OF_MEMORY to the public call running on the
// instance.
//
// The request flags and statuses (gmi_cuts_wanted, gmi_cuts_status and
// their lift-and-project twins) are the solve's words (solve/fields.h); a
// status of 0 means the block's cuts of that kind may be read.
#pragma once

#include <cstdint>

struct VR_context;

// Which half of the block.
enum VrnCutStoreKind : int32_t {
    VRN_CUTSTORE_GOMORY = 0,
    VRN_CUTSTORE_LIFTPROJECT = 1,
};

// Variable types in mip_var_types.
enum VrnMipVarType : int32_t {
    VRN_VARTYPE_CONTINUOUS = 0,
    VRN_VARTYPE_INTEGER = 1,
    VRN_VARTYPE_BINARY = 2,
};

// The status of a kind before any derivation of the running solve has
// given its own (the derivations' "no candidate"): not readable.
constexpr int32_t VRN_CUTSTORE_NONE_DERIVED = -1;

// A view of one half of the block.
struct CutStoreView {
    int32_t count = 0;             // stored cuts
    int32_t width = 0;             // num_vars: entries per row
    const double *rows = nullptr;  // [count x width]
    const double *rhs = nullptr;   // [count]
};

// Room for `capacity` cuts of `kind` over the user's variables; the kind's
// count becomes 0. The other kind is left alone.
void cutStoreReserve(VR_context *vc, int32_t kind, int32_t capacity);
// Appends a cut given over the solver variables (a_solver [pre_num_vars]):
// the row is mapped to the user's variables (preToApp_GGMI) into the next
// free row; returns its index. The caller reserved room for it.
int32_t cutStoreAppend(VR_context *vc, int32_t kind, const double *a_solver, double rhs);
CutStoreView cutStoreView(const VR_context *vc, int32_t kind);
// Frees both halves (the folder's release calls it).
void cutStoreRelease(VR_context *vc);

// Maps a vector over the solver variables to the user's variables: 0 on
// the variables the presolve removed. a_user has num_vars entries.
void preToApp_GGMI(const VR_context *vc, const double *a_solver, double *a_user);

// Clears the tiny coefficients (2^-52 < |a_j| < 1e-8) of a cut a.x <= *rhs
// over the solver variables. A tiny a_j > 0 on a variable with a finite
// lower bound lo_j, or a_j < 0 with a finite upper bound up_j, becomes 0 and
// the right-hand side grows by max(0, -a_j lo_j) or max(0, -a_j up_j), so
// no point within the bounds is cut off by the clearing. A tiny coefficient
// without that bound stops the clean-up: 1 (the cut must be dropped), else 0.
int sparsify_GGMI(const VR_context *vc, double *a, double *rhs);

// The acceptance tests of the readers on a dense cut a.x <= b over n
// variables at x: level >= 1 the violation a.x - b > max(1, |b|) tol,
// level >= 2 also the dynamism max|a_j| < 1e6 min|a_j| (over |a_j| > 2^-52),
// level >= 3 also the density (n < 10 or nnz <= 0.35 n). Counts the terms
// with |a_j| > 2^-52 into *nnz; 1 when every test passes, else 0.
int isCutSafe(int n, const double *a, const double *x, int *nnz, int level, double b, double tol);

// A solver variable whose relaxation value v is fractional for the cut
// derivations: more than 0.01 from both floor v and ceil v.
bool gmiFractional(double v);
// The types of the solver variables (types [pre_num_vars]) from
// mip_var_types in solver order, the removed variables skipped; all
// continuous without mip_var_types.
void gmiSolverTypes(const VR_context *vc, int32_t *types);
// The user scaled the variables (var_scale_factors or var_scale_centers):
// the derivations then find no candidate.
bool gmiUserScaling(const VR_context *vc);

// The columns of a Gomory row: their bounds (no bound at or beyond the
// instance's bndrange) and whether each is integral.
struct GmiColumns {
    const double *lo = nullptr;
    const double *up = nullptr;
    const int32_t *integral = nullptr;
    // The relaxation point (may be null): a column nearer its finite upper
    // bound than its lower one moves onto the upper, so that the moved
    // columns are 0 at the point and the cut cuts it off.
    const double *at = nullptr;
};

// The Gomory mixed-integer cut of one row identity sum_j t_j x_j = b that
// holds at every point of the relaxation, over `cols` columns (solver
// variables first, then the slack columns a caller forms, each with its
// bounds). Every column with a nonzero t_j is moved onto a finite bound,
// its lower one unless the point sits nearer the upper
// (integral columns onto an integral one, ceil(lo - 1e-9) or
// floor(up + 1e-9), so the moved column stays integral); a nonzero t_j on a
// free column, a row without an integral column or a right-hand side within
// 1e-9 of an integer gives no cut. Writes c [cols] and *d of the cut
// c.x <= d over the unmoved columns; 0 when a cut was made, 1 otherwise.
int gmiRowCut(int32_t cols, const double *t, double b, const GmiColumns &columns, double inf, double *c, double *d);

// ---- The interior point's state after its solve, for the derivations ----
// The derivations that follow an interior-point solve (the barrier path of
// the Gomory cuts in src/interior, the lift-and-project cuts in src/cuts)
// read the active rows of the barrier solution. The interior point defines
// the operations (interior/gmi_barrier.h); the solve driver installs its
// table row in the instance (barrier_cut_access) before it runs the
// derivations, as it installs the space maps. Calling through no installed
// row unwinds with VR_RC_INTERNAL_ERROR.

// Rows of the barrier solution that are to be taken out of the estimated
// basis (interior/gmi_barrier.h); only the barrier path makes them.
struct DependentRows;

// Modes of the active-row marks.
enum VrnActivityMode : int32_t {
    VRN_ACTIVITY_GOMORY = 0,       // Gomory: 1 for an active row
    VRN_ACTIVITY_LIFTPROJECT = 1,  // lift-and-project: 1 linear, 2 nonlinear
};

struct VrnBarrierCutAccess {
    // Marks the active rows of the last interior-point solution into
    // active [pre_num_cons] (solver rows; 0 for an inactive row) and returns
    // how many are marked. In VRN_ACTIVITY_GOMORY, dep (may be null) gets the
    // nonlinear rows listed for removal; in VRN_ACTIVITY_LIFTPROJECT dep is
    // not read and should be null.
    int32_t (*activities)(VR_context *vc, int32_t *active, DependentRows *dep, int32_t mode);
};

// The installed row's operation.
int32_t getActivities_GGMI(VR_context *vc, int32_t *active, DependentRows *dep, int32_t mode);

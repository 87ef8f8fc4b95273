// One node of the search tree of the serial mixed-integer methods: its
// place in the tree, the relaxation found for it, the branching decision
// that made it and the bounds and fixings added at it. The bounds of a
// variable at a node are never stored whole; they are recomputed by walking
// from the node to the root. A node also owns the nested instance of its
// current subproblem, the arrays that instance fills and two cut pools.
//
// Records are made and recycled by the tree (mip_tree.h): constructed once,
// handed out with NODEallocateForUse and given back with a final status,
// which releases what the use built (the subproblem instance excepted: it
// survives for the next builder) and marks the record unused.
//
// Allocation failures unwind with -503 through the owner instance; the record
// stays consistent (every pointer it holds is owned or null), so the tree's
// destruction frees it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/context.h"

struct EvalWrapperType;
struct MinlpCutPoolType;
struct MinlpGubType;

// Tree status of a node and final status of a child slot.
enum MinlpNodeStatus : int32_t {
    MINLP_NODE_OPEN = 0,  // not finished yet (child: not defined yet)
    MINLP_NODE_BRANCHED = 1,
    MINLP_NODE_INTEGER_FEASIBLE = 2,
    MINLP_NODE_PRUNED = 3,  // relaxation bound not good enough
    MINLP_NODE_INFEASIBLE = 4,
    MINLP_NODE_SOLVE_FAILED = 5,
};

// Kind of the branching decision that made a node.
enum MinlpBranchKind : int32_t {
    MINLP_BRANCH_NONE = 0,
    MINLP_BRANCH_ONE_VAR = 1,
    MINLP_BRANCH_GUB = 2,
    MINLP_BRANCH_STRONG = 3,  // only added bounds
};

// Side of a one-variable decision.
enum MinlpBranchSide : int32_t {
    MINLP_SIDE_DOWN = 1,  // the variable's upper bound is lowered
    MINLP_SIDE_UP = 2,    // its lower bound is raised
};

// Kind of an added variable bound.
enum MinlpBoundKind : int32_t { MINLP_BOUND_LOWER = 1, MINLP_BOUND_UPPER = 2 };

inline constexpr int32_t kMinlpNodeChildren = 3;

struct MinlpNodeType {
    int32_t mem_ref;    // -1 the root, else (block - 1) x 10000 + slot; survives reuse
    int32_t unused;     // 1 while free
    VR_context *owner;  // allocator and options of the run
    MinlpNodeType *parent;
    MinlpNodeType *child[kMinlpNodeChildren];  // cleared when that child gets a final status
    int32_t tree_status;                       // MinlpNodeStatus
    int32_t level;                             // 0 without parent
    // relaxation solution
    int32_t have_relax_sol;
    double relax_obj;
    double *relax_x;            // [relax_n]
    int32_t *relax_var_status;  // [relax_n]
    int32_t *relax_con_status;  // [relax_m]
    int32_t relax_n, relax_m;
    int32_t sense;  // 0 minimise, 1 maximise
    int32_t have_bound;
    double bound;
    int32_t child_status[kMinlpNodeChildren];  // written when the child leaves the tree
    double child_bound[kMinlpNodeChildren];
    // branching decision
    int32_t branch_kind;  // MinlpBranchKind
    int32_t branch_var;   // one-variable decision, -1 when none
    int32_t branch_side;  // MinlpBranchSide
    double branch_lo;     // -DBL_MAX when none
    double branch_up;     // +DBL_MAX when none
    int32_t gub_set;      // GUB decision, -1 when none
    int32_t gub_con;
    int32_t gub_num_zero;
    int32_t *gub_zero;  // members that sum to zero
    int32_t gub_num_one;
    int32_t *gub_one;  // members that sum to one
    // variables fixed at this node (arrays grow by 8)
    int32_t num_fixed, cap_fixed;
    int32_t *fixed_vars;
    double *fixed_vals;
    // variable bounds added at this node (arrays grow by 8)
    int32_t num_bounds, cap_bounds;
    int32_t *bound_vars;
    int32_t *bound_kinds;  // MinlpBoundKind
    double *bound_vals;
    // kind of the current subproblem, set by the builders
    int32_t is_nlp;  // 1 relaxation or NLP, 0 LP of the hybrid method, -1 after allocation
    int32_t is_feas_nlp;
    int32_t is_fixed_int;
    int32_t is_feas_pump;
    int32_t is_strong_branch;
    int32_t is_mpec;
    // the hybrid method's resolve test
    int32_t hqg_resolving;
    double *hqg_x;         // [n]
    int32_t warm_started;  // the instance and arrays are the tree's stored ones, borrowed
    int32_t vc_in_tree;    // the tree keeps this node's instance (TREEstoreNodeVC): not the node's to free
    int32_t debug;
    int32_t outsub;  // the tree's copy of mip_outsub
    std::FILE *debug_file;
    int32_t linear;  // the run's linear flag
    // the current subproblem (owned unless warm_started)
    EvalWrapperType *wrapper;
    VR_context *sub_vc;
    double *X, *Y, *C, *G, *J, *H, *HV;  // sized by the builder
    double *clbk_x;                      // [n]
    double *clbk_y;                      // [n + m]
    double *pump_target;                 // [n]
    // cut pools and their counters
    MinlpCutPoolType *pooled_cuts;  // kind 1
    MinlpCutPoolType *gen_cuts;     // kind 2
    int32_t *var_types;             // [n] copy
    int32_t orig_m;                 // the user problem's number of constraints
    int32_t num_check_app_cuts;     // pooled global cuts
    int32_t num_gen_cuts;
    int32_t num_local_cuts;
    double guide;  // the diving guide value
};

// ---- Life cycle ----

// A zero-filled record from vc's allocator: id stored, unused 1, not
// warm-started, the cut counters 0. Unwinds with -503.
MinlpNodeType *NODEconstruct(VR_context *vc, int32_t id, int32_t debug, std::FILE *debugFile, int32_t linear);
// Releases the record (as a final status does) and readies it for use under
// parent (null: a root) with the given sense and mip_outsub copy. With
// withPools a root gets its pool of generated cuts and every node its
// variable-types copy.
void NODEallocateForUse(VR_context *vc, MinlpNodeType *node, MinlpNodeType *parent, int32_t sense, int32_t outsub,
                        int32_t withPools);
// Frees the pools and the variable-types copy, with freeInstance the
// subproblem instance, wrapper and arrays (never a borrowed, warm-started
// one), the relaxation data, the decision lists, the hybrid point and the
// pump target, then the record. Null is allowed.
void NODEdestruct(MinlpNodeType *node, int32_t freeInstance, int32_t withPools);
// Frees the subproblem instance (VR_free), the wrapper with its cells, the
// seven subproblem arrays and the two callback arrays, leaving them null. A
// node whose instance is the tree's (warm-started, or stored by
// TREEstoreNodeVC) only lets go of it. Null is allowed. The builders free a
// node's previous instance through this call.
void NODEfreeVC(MinlpNodeType *node);
// Frees the wrapper and the cells it owns and clears node->wrapper (part of
// NODEfreeVC; defined beside the wrapper's builder).
void NODEfreeEvalWrapper(MinlpNodeType *node);

// ---- Identity and plain accessors ----
int NODEisUnused(const MinlpNodeType *node);
int32_t NODEgetMemRefNum(const MinlpNodeType *node);
int NODEisRoot(const MinlpNodeType *node);
MinlpNodeType *NODEgetRootNode(MinlpNodeType *node);
MinlpNodeType *NODEgetParent(const MinlpNodeType *node);
MinlpNodeType *NODEgetChild1(const MinlpNodeType *node);
MinlpNodeType *NODEgetChild2(const MinlpNodeType *node);
MinlpNodeType *NODEgetChild3(const MinlpNodeType *node);
void NODEsetChild1(MinlpNodeType *child, MinlpNodeType *node);
void NODEsetChild2(MinlpNodeType *child, MinlpNodeType *node);
void NODEsetChild3(MinlpNodeType *child, MinlpNodeType *node);
int32_t NODEgetTreeStatus(const MinlpNodeType *node);
int32_t NODEgetTreeLevel(const MinlpNodeType *node);
void NODEsetWarmStarted(MinlpNodeType *node, int32_t flag);
EvalWrapperType *NODEgetEvalWrapper(const MinlpNodeType *node);
VR_context *NODEgetVConly(const MinlpNodeType *node);
int32_t *NODEgetXtypes(const MinlpNodeType *node);
int32_t NODEgetOrigAppm(const MinlpNodeType *node);
int32_t NODEgetBranchingVar(const MinlpNodeType *node);        // the decision's variable field, whatever the kind
double *NODEgetRelaxationSolution(const MinlpNodeType *node);  // the X array
double NODEgetRelaxationObj(const MinlpNodeType *node);
void NODEsetGuide(MinlpNodeType *node, double guide);
double NODEgetGuide(const MinlpNodeType *node);
// The subproblem instance; every non-null out-argument gets the matching pointer.
VR_context *NODEgetVC(const MinlpNodeType *node, EvalWrapperType **wrapper, double **X, double **Y, double **C,
                      double **G, double **J, double **H, double **HV, double **clbkX, double **clbkY);

// ---- Relaxation results ----
// 1 with the stored relaxation point copied into x, 0 when none is stored.
int NODEgetRelaxationSol(const MinlpNodeType *node, double *x);
// The relaxation bound when set, else the trivial bound (+DBL_MAX
// maximising, -DBL_MAX minimising).
double NODEgetRelaxationBound(const MinlpNodeType *node);
void NODEsetRelaxationBound(MinlpNodeType *node, double value);
// Bound set to what nothing can beat: -DBL_MAX maximising, +DBL_MAX minimising.
void NODEsetRelaxationBoundImpossible(MinlpNodeType *node);
// Carries a finished node's result up: each ancestor's bound becomes the
// weakest bound of its children while that tightens it. 1 when the root was
// updated, else 0. The first argument is unused.
int NODEpropagateBoundUpTheTree(void *unused, MinlpNodeType *node);
// Stores the status; a final status (2 to 5) of a node with a parent is
// copied with the node's bound into the parent's slot, the slot is cleared
// and the node released.
void NODEsetTreeStatus(int32_t status, MinlpNodeType *node, int32_t withPools);

// ---- Branching decisions and bounds ----
// One-variable decision; with mip_implications on and newLo = newUp it adds
// the fixings the GUB sets of j imply (lobnds / upbnds: the run's working
// bounds). May grow the fixed list (unwinds with -503).
void NODEsetBranchDec1V(MinlpNodeType *node, VR_context *vc, int32_t j, int32_t side, const double *lobnds,
                        const double *upbnds, double newLo, double newUp, const MinlpGubType *gubs);
// GUB decision on set `set`: listA (countA members) must sum to zero, listB
// to one; both copied.
void NODEsetBranchDecGub(MinlpNodeType *node, VR_context *vc, int32_t set, int32_t con, int32_t countA,
                         const int32_t *listA, int32_t countB, const int32_t *listB);
// Kind 3 when the node has no decision yet.
void NODEsetBranchDecSB(MinlpNodeType *node);
int32_t NODEgetBranchDec1V(const MinlpNodeType *node);   // variable of a kind-1 decision, else -1
int32_t NODEgetBranchDir1V(const MinlpNodeType *node);   // side of a kind-1 decision, else -1
double NODEgetBranchLoBnd1V(const MinlpNodeType *node);  // else -DBL_MAX
double NODEgetBranchUpBnd1V(const MinlpNodeType *node);  // else +DBL_MAX
void NODEaddVarBound(MinlpNodeType *node, VR_context *vc, int32_t j, int32_t kind, double value);
void NODEaddFixedVar(MinlpNodeType *node, VR_context *vc, int32_t j, double value);
// 0 when j is in the zero list of the nearest GUB decision on `set` that
// names it (the node or an ancestor), 1 in its one list, -1 when none does.
int NODEgetVarsGubSetMembership(const MinlpNodeType *node, int32_t set, int32_t j);
// Bounds of j at this node alone (MINLP_BRANCH_NONE: none).
double NODEgetVarLoBndHere(const MinlpNodeType *node, int32_t j);
double NODEgetVarUpBndHere(const MinlpNodeType *node, int32_t j);
// Whether the node mentions j (decision variable, fixed or bounded here).
int NODEmentionsVar(const MinlpNodeType *node, int32_t j);
// Path bounds: from lobnds[j] / upbnds[j], tightened by every node from this
// one to the root that mentions j.
double NODEgetVarLoBnd(const MinlpNodeType *node, const double *lobnds, int32_t j);
double NODEgetVarUpBnd(const MinlpNodeType *node, const double *upbnds, int32_t j);
// 1 when some node on the path mentions j with equal local bounds.
int NODEisVarFullyBranched(const MinlpNodeType *node, int32_t j);

// ---- The hybrid method's resolve test ----
void NODEsetIsResolvingHQG(const double *x, VR_context *vc, MinlpNodeType *node);
// 1 when the flag is set and every integer and binary variable has exactly
// the saved value in x (also when n is 0), else 0.
int NODEisResolvingSameHQG(const double *x, const VR_context *vc, const MinlpNodeType *node);

// ---- Cut counters (the pools themselves: the node cut-pool routines) ----
void NODEsetNumCheckAppCuts(MinlpNodeType *node, int32_t count);
int32_t NODEgetNumCheckAppCuts(const MinlpNodeType *node);
void NODEsetNumGenCuts(MinlpNodeType *node, int32_t count);
int32_t NODEgetNumGenCuts(const MinlpNodeType *node);
void NODEsetNumLocalCuts(MinlpNodeType *node, int32_t count);
int32_t NODEgetNumLocalCuts(const MinlpNodeType *node);
MinlpCutPoolType *NODEgetCutPool(const MinlpNodeType *node);     // pooled cuts
MinlpCutPoolType *NODEgetGenCutPool(const MinlpNodeType *node);  // generated cuts

// ---- Output ----
// Debug dump ("--- BEGIN DUMP of MINLP node ..."); nothing for a null node or file.
void NODEdump(std::FILE *file, const MinlpNodeType *node, const char *title);
// Seven lines of the subproblem instance's figures.
void NODEprintVoranoResults(const MinlpNodeType *node, std::FILE *file);
// The subproblem's dimensions, to standard output through the owner.
void NODEprintSubProblemInfo(const MinlpNodeType *node);
// The subproblem instance's current value of variable j.
double NODEgetVarPrimalValue(const MinlpNodeType *node, int32_t j);

// An (index, value) record and its comparison for a descending sort by
// value: 1 when a's value is smaller, -1 when larger, 0 when equal.
struct MinlpIndexValue {
    int32_t index;
    double value;
};
int compareVariableIndexValue(const void *a, const void *b);

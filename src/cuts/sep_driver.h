// The cut separation driver: which separators run for a node relaxation
// and in which order, and the root derivations from the user's linear
// constraints before the tree is built.
//
// Cut options take -1 automatic (resolved before the search), 0 none, 1
// root, 2 tree. At a node, under the default method, zero-half cuts come
// from the separators here and the Gomory mixed-integer and lift-and-
// project cuts from what the node's relaxation solve stored in the node
// instance; knapsack, rounding and clique cuts run at nodes only under the
// serial branch and bound (VRN_MIP_METHOD_SERIAL_BB). The families are the
// rows of cuts/sep_table.h, which also states the rules both entries follow.
#pragma once

#include <cstdio>

struct VR_context;
struct MinlpCutPoolType;
struct MinlpLinConsType;

// Readers of the cuts that a node's relaxation solve leaves in the node
// instance (Gomory mixed-integer, lift-and-project). A reader moves the
// stored cuts into the pool, marks them taken (status 1) so that a second
// call adds nothing twice, and returns the number added; kStoredCutsNone
// when no derivation stores cuts to read.
constexpr int kStoredCutsNone = -1;
struct StoredCutReaders {
    int (*gomory)(VR_context *options, VR_context *node, MinlpCutPoolType *pool);
    int (*lift_project)(VR_context *options, VR_context *node, MinlpCutPoolType *pool);
};
// The readers of the stored-cut block (eval/gmi_cuts.h) of the node
// instance, Gomory mixed-integer (family 4) and lift-and-project (family
// 7): each cut that is violated by more than max(1, |b|) feastol_abs of the
// node at its app_x, whose largest coefficient is below 1e6 times its
// smallest and that is sparse enough (fewer than 10 variables, or at most
// 0.35 num_vars terms) enters the pool, global, with bounds (-DBL_MAX, b].
// The family's statistics of the options instance count one separation call
// and the entered cuts; the node's status becomes 1. A node whose block was
// never made, or whose status is not 0, has nothing to read: kStoredCutsNone,
// nothing touched.
int VR_cuts_callback_GGMI(VR_context *options, VR_context *node, MinlpCutPoolType *pool);
int VR_cuts_callback_LiftProjectF(VR_context *options, VR_context *node, MinlpCutPoolType *pool);
// The readers above, which the driver's own entry uses.
extern const StoredCutReaders kStoredCutReaders;
// Readers that read nothing (both report kStoredCutsNone), for a caller
// that leaves the stored cuts where they are.
extern const StoredCutReaders kNoStoredCutReaders;

// Separation for the node relaxation solved in `node` at x (the user's
// variables); the cuts go to pool. caller_flag 0 lets the skip counters act,
// 1 runs every enabled separator. multipliers and extra pass through to
// the separators. Returns 0 when the separators ran, -1 when nothing ran:
// no family enabled for the tree, the node skipped, or a time limit reached
// while the row list was built (cuts already added stay).
int minlpCallCutSeparation(VR_context *options, VR_context *node, int is_root, MinlpCutPoolType *pool, double *x,
                           double *multipliers, void *extra, int caller_flag);
int minlpCallCutSeparation(VR_context *options, VR_context *node, int is_root, MinlpCutPoolType *pool, double *x,
                           double *multipliers, void *extra, int caller_flag, const StoredCutReaders &readers);

// The root derivations (knapsack covers, clique cuts, zero-half cuts, each
// when its option is 1 or 2) into the manager, with one line per family
// "Vorano derived <count> <family>(s) after examining <count>
// constraint(s)". Sets *cut_loop_wanted to 1 when the mixed-integer driver
// should run a cutting-plane loop at the root, and leaves it otherwise.
// jac_values: the user's Jacobian values at the start point (the
// coefficients of the linear rows); n, m and debug_level are not read.
// Returns 0.
int minlpCallRootCutSeparation(int n, int m, VR_context *vc, const double *jac_values, MinlpLinConsType *manager,
                               int debug_level, FILE *debug_file, int *cut_loop_wanted);

// The serial nonlinear branch and bound (the mip_method value
// VRN_MIP_METHOD_SERIAL_BB, which no keyword of the option names): one
// thread over the run's node tree. It starts after the run has solved the
// root relaxation, its cutting-plane loop and the heuristics, so its first
// act is to branch on the root, which is never solved again. Each node
// solves its continuous relaxation; an integral relaxation leads to the
// fixed-integer problem, a fractional one to diving, rounding, optional
// strong branching and branching; cuts are separated at the node after
// every branching.
//
// The option check of a solve resets a mip_method value outside the
// option's list, so the method is reached through the instance word that
// MINLPuseSerialBranchAndBound sets: the solves of that instance run the
// serial branch and bound whatever mip_method says.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "core/context.h"

struct MinlpType;
struct MinlpTreeType;
struct MinlpNodeType;
struct MinlpLinConsType;
struct MinlpPseudoCostsType;
struct MinlpRoundType;
struct MinlpStrongBranchType;

// From now on (on != 0) the mixed-integer solves of vc run the serial
// branch and bound; 0 gives mip_method back its say.
void MINLPuseSerialBranchAndBound(VR_context *vc, int on);
// Whether they do.
int MINLPusesSerialBranchAndBound(const VR_context *vc);

// States of BBsolve.
enum BbState : int32_t {
    BB_START = 0,       // the first node (the root, already solved) selected
    BB_SELECT = 1,      // publish, limits, the next node
    BB_BUILD = 2,       // its relaxation built
    BB_SOLVE = 3,       // solved, with the node cutting-plane loop
    BB_COUNT = 4,       // fractional count; the fixed-integer problem built
    BB_FIXED = 5,       // the fixed-integer problem solved
    BB_FRACTIONAL = 6,  // diving and rounding at a fractional node
    BB_BRANCH = 7,      // strong branching and branching
    BB_SEPARATE = 8,    // cut separation after branching
    BB_DONE = 10,
};

// Row kinds of the node log (the mark each prints).
enum BbRowKind : int32_t {
    BB_ROW_PLAIN = 0,
    BB_ROW_PRUNED = 1,  // "pr"
    BB_ROW_FIXED = 2,   // " f": the fixed-integer problem gave a point
    BB_ROW_LAST = 3,    // the last row of a search ended by the gap
};

struct BbType {
    VR_context *vc;
    MinlpType *run;
    int32_t state;  // BbState
    int32_t debug;
    std::FILE *debug_file;
    MinlpTreeType *tree;                 // the run's
    MinlpNodeType *node;                 // the current node
    MinlpLinConsType *cut_rows;          // the run's root cut rows
    MinlpPseudoCostsType *pseudo_costs;  // the run's, or null
    MinlpStrongBranchType *strong;       // owned; only with mip_branchrule 2 or 3
    MinlpRoundType *round;               // owned
    double *var_lobnds, *var_upbnds;     // the run's working bounds
    int32_t rounding;                    // a rounding of the current point is under way
    int32_t frac_count;                  // of the current node's relaxation, -1 when none
    int32_t strong_started, strong_finished;
    int32_t cuts_active;
    // mip_terminate 2: the nodes processed when the first node was found
    // infeasible or integral; the search stops at twice as many. -1 unset.
    int32_t early_stop_nodes;
    int32_t node_code;     // the code of the current node's last solve
    int32_t *int_values;   // [num_vars] the integer values of the fixed-integer problem
    double *saved_x;       // [num_vars] the node's point while a dive or a rounding overwrites it
    double *saved_lambda;  // [num_cons + num_vars] its multipliers, likewise
    // The final status a node gets when branching on it creates no child
    // (every integer variable fixed at the node).
    int32_t leaf_status;
};

// The record, kept in run->bb (state 0, fractional count -1, early-stop
// count -1, the run's cuts-active flag); the strong-branching iterator only
// under mip_branchrule 2 or 3. Unwinds with -503 when memory runs out.
BbType *BBconstruct(VR_context *vc, int debug, std::FILE *debugFile, MinlpType *run, MinlpTreeType *tree,
                    MinlpPseudoCostsType *pseudoCosts, MinlpLinConsType *cutRows, double *lo, double *up);
// Frees the rounding record, the iterator, the lifted-cut arrays (under
// mip_knapsack 2) and the record, and clears run->bb. Null is allowed.
void BBdestruct(BbType *bb);
// The method's resumable state machine (bb_solve.cpp). 0 when the gap
// tolerances were met (or the root's fixed-integer problem ended it);
// -403 / -413 when the tree is exhausted; -406 / -416 at the node limit
// (mip_maxnodes, or twice the first leaf's node count under mip_terminate
// 2); -401 / -411 at a time limit; -404 at the first integer point under
// mip_terminate 1; -405 / -415 at the solve limit; the node callback's
// -504 / -500; other failure codes as they come. A positive code from a
// node solve returns with the state kept.
int BBsolve(BbType *bb, double *x, double *lambda, int evalStatus, double *obj, double *c, double *objGrad, double *jac,
            double *hess, double *hessVector, void *userParams);

// ---- The node cutting-plane loop (mip_cutting_plane 2) ----

// The node's counts of generated and local cuts from its pool of generated
// cuts (nothing without one).
void BBupdateNodeCutCounts(MinlpNodeType *node);

// The three steps of one pass, apart so that the loop can be driven alone:
// separate at the node, rebuild its relaxation with the cuts (1, or the
// builder's negative code), solve it (the solve's code; *obj its
// objective).
struct BbCutLoopSteps {
    std::function<void()> separate;
    std::function<int()> rebuild;
    std::function<int(double *obj)> solve;
};

// The loop after a first solve of code `code` and objective *obj: nothing
// when the objective truncated toward zero is 0 (|obj| < 1); else passes
// of separate, rebuild, solve until the truncated objective stops changing
// or a pass does not succeed (a build that fails, a solve outside [-199,
// 0]): a failed relaxation would otherwise be solved again and again.
// Returns the code of the last solve (or the failed build's); *obj holds
// the last objective; *passes (may be null) the passes run.
int BBnodeCutLoop(const BbCutLoopSteps &steps, int code, double *obj, int *passes);

// The loop on `node` of the run with its real steps: separation into the
// node's pool of generated cuts, the node relaxation rebuilt with the run's
// root cut rows and working bounds, the node solve. The results of the last
// solve are in x, lambda, *obj, c and the figures; *seconds its evaluation
// time.
int NODEperformCuttingPlane2(BbType *bb, MinlpNodeType *node, double *x, double *lambda, int code, double *obj,
                             double *c, int *iterations, double *absFeas, double *relFeas, double *absOpt,
                             double *relOpt, double *seconds);

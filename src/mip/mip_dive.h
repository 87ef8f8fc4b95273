// The node diving heuristic of the serial mixed-integer methods and the
// rule that lets a diving search skip relaxations.
//
// A dive solves, from a node's relaxation point, the node's subproblem with
// its integer variables restored as a nested mixed-integer solve in
// heuristic mode (mip_terminate VR_MIP_TERMINATE_HEURISTIC): depth first,
// three-way branching on the value nearest the start point
// (VR_MIP_BRANCH_LESSFRAC under the serial engines), no cuts, rounding or
// other heuristics, the active-set method at every node. It runs the serial
// engine its parent runs, within the time the parent's run has left.
//
// In such a search the no-relaxation rule (NODEnoRelax) skips the
// relaxation of nodes whose guide value (NODEgetGuide: the summed distance
// of the branching values from the start point along the path) is still
// small, so the search heads straight for the integer point nearest the
// start.
#pragma once

#include <cstdint>

struct VR_context;
struct MinlpNodeType;

// Dives from node (vc: the instance holding the user's problem). 1 when the
// dive ended with a point (minlpDiveFoundPoint): x [num_vars], obj,
// iterations and the four error figures receive it, and for a nonlinear
// node lambda [num_cons + num_vars] (constraints first) and c [num_cons]
// when given. 0 otherwise, also for a node without a subproblem instance.
// Either way the node's X and Y hold what the dive left. Prints "Vorano
// running diving heuristic". Nothing is thrown; a dive that cannot be made
// answers 0.
int NODEdivingHeuristic(VR_context *vc, MinlpNodeType *node, double *x, double *lambda, double *obj, double *c,
                        int *iterations, double *absFeas, double *relFeas, double *absOpt, double *relOpt);

// Whether a dive that ended with code left a point: 0, a feasible end
// (VR_RC_NEAR_OPT .. VR_RC_FEAS_FTOL) or a limit reached with a feasible
// point (VR_RC_ITER_LIMIT_FEAS .. VR_RC_MIP_NODE_LIMIT_FEAS: the node limit,
// the usual end of a heuristic-mode search, and also an exhausted tree,
// the time and the solve limits with an incumbent).
bool minlpDiveFoundPoint(int code);

// 1 when node's relaxation is skipped, else 0. Only in heuristic mode, and
// only while some integer variable is not fixed on the node's path:
// mip_heuristic_strategy VR_MIP_HEUR_STRATEGY_BASIC skips always, ADVANCED
// while the guide is below 2, EXTENSIVE while it is below 0.33; every other
// case solves the node and resets its guide to 0.
int NODEnoRelax(VR_context *vc, MinlpNodeType *node);

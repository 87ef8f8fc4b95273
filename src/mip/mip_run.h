// The run record of one mixed-integer solve of the serial methods and its
// resumable state machine: it evaluates the start point, hands the problem
// to the chosen method and keeps the incumbent, the working bounds and the
// counts the final statistics and the getters publish.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/context.h"

struct MisqpType;
struct MinlpTreeType;
struct MinlpNodeType;
struct MinlpLinConsType;
struct MinlpPseudoCostsType;
struct MinlpHeurType;
struct HqgType;
struct BbType;

// The continuous solve for a caller that holds the instance mutex and keeps
// its own solve running around it (solve/solve_entry.h vrnSolveHeld). The
// solve floor hands it down, since this floor cannot reach it.
using VrnHeldSolve = int (*)(VR_context *vc, double *x, double *lambda, int evalStatus, double *obj, double *c,
                             double *objGrad, double *jac, double *hess, double *hessVector, void *userParams);

// States of MINLPrun.
enum VrnMinlpState : int32_t {
    MINLP_EVAL_FUNCTIONS = 0,
    MINLP_EVAL_GRADIENTS = 1,
    MINLP_DISPATCH = 2,
    MINLP_ROOT_SETUP = 3,        // tree, root pool, start-point incumbent, root relaxation built
    MINLP_ROOT_SOLVE = 4,        // root relaxation and the root cutting-plane loop
    MINLP_ROOT_FIXED_SETUP = 5,  // integral root: its fixed-integer problem built
    MINLP_ROOT_FIXED_SOLVE = 6,
    MINLP_HEURISTICS = 7,
    MINLP_BUILD_METHOD = 8,
    MINLP_SOLVE_METHOD = 9,
    MINLP_FINISHED = 10,
    MINLP_FAILED = 11,
};

struct MinlpType {
    VR_context *vc;
    int32_t state;
    MinlpTreeType *tree;  // the node tree of the branching methods; none yet
    MisqpType *misqp;
    HqgType *hqg;  // the hybrid Quesada-Grossman record, built in state 8 for mip_method 2
    BbType *bb;    // the serial branch-and-bound record, built in state 8 for VRN_MIP_METHOD_SERIAL_BB
    int32_t nodes_processed;
    int32_t num_binary_vars, num_integer_vars;
    int32_t linear, convex;
    int32_t warm_starts;
    int32_t have_incumbent;
    int32_t heuristic_built;
    double incumbent_obj;
    double *incumbent_x;              // [num_vars]
    double *incumbent_lambda;         // [num_cons + num_vars]
    double *incumbent_c;              // [num_cons]
    double *root_x;                   // [num_vars]
    double *root_lambda;              // [num_cons + num_vars] multipliers of the last root relaxation
    double root_bound;                // the root relaxation bound (none without a tree)
    double *var_lobnds, *var_upbnds;  // working bounds [num_vars]
    int32_t debug;
    std::FILE *debug_file;
    int32_t solves_started;
    int32_t lp_iters;
    int32_t cuts_active;
    MinlpLinConsType *lincons;  // the linear-constraints manager holding the root cuts
    MinlpPseudoCostsType *pseudo_costs;  // only with mip_branchrule 2 or 3
    MinlpHeurType *heuristic;            // the integer-feasible search, alive during state 7 only
    int32_t root_cut_loop_ran;           // the root cutting-plane loop separated at the root
    // The first integer or binary variable whose working bounds hold no
    // integer once rounded inward, -1 when none does.
    int32_t empty_integer_var;
    int32_t json_bounds, json_solutions;
    VrnHeldSolve held_solve;
};

// A zero-filled record, kept in vc->s.minlp_run from the moment it exists
// (so that an unwind part-way leaves it to the caller's release), with the
// incumbent arrays, the root point and the two bound copies allocated, the
// variable kinds counted and state 0. The working bounds of integer and
// binary variables are rounded inward (within mip_integer_tol), so that a
// rounded or fixed value can never sit on a fractional bound; bounds that
// cross after rounding are noted in empty_integer_var and end a serial run
// as infeasible before any solve. eval_error := 1. Opens "vdbg_mip.log"
// when mip_debug > 0 (on failure "*** Could not open 'vdbg_mip.log' for
// output." and no debug file). Unwinds with -503 when memory runs out.
MinlpType *MINLPconstruct(VR_context *vc, int linear, int convex, VrnHeldSolve heldSolve);
// Runs the state machine from the record's state (see mip_run.cpp).
int MINLPrun(MinlpType *run, double *x, double *lambda, int evalStatus, double *obj, double *c, double *objGrad,
             double *jac, double *hess, double *hessVector, void *userParams);
// Publishes the results (when a tree exists), destroys the method record,
// the arrays and the debug file, frees the record and clears
// vc->s.minlp_run. Null is allowed.
void MINLPdestruct(MinlpType *run);

// State 2 of the serial methods (mip_method other than 1 and 3): the GUB
// table of the instance (gub_table), the six separation records cleared,
// the linear-constraints manager made and the root cuts derived into it
// from the Jacobian values jac (which sets cuts_active when cut management
// is in use). Out of memory unwinds (-503) with the records held by the run
// or the instance, so that MINLPdestruct releases them.
void MINLPsetupSerial(MinlpType *run, const double *jac);

// Publishes the results as MINLPdestruct does; then, with a node and a user
// node callback, calls it on the node (NODEcallback) and returns its
// negative answer; else 0.
int MINLPupdateSolutionInfo(MinlpType *run, MinlpNodeType *node);
// The tree's root, or null before state 3.
MinlpNodeType *MINLPBgetRoot(const MinlpType *run);
// The linear-constraints manager of the root cuts.
MinlpLinConsType *MINLPgetpMasterCuts(const MinlpType *run);
// The evaluation seconds the last solve of the node's instance spent.
double MINLPnodeEvalSeconds(const MinlpNodeType *node);

// The improvement of one pass of the root cutting-plane loop from the
// bound `previous` to `now` under objective goal `goal`: the relative change
// with divisor max(|previous|, 1e-8), positive when the bound tightens (a
// rise when minimising, a fall when maximising). The loop goes on while it
// is at least mip_cutting_plane_reltol.
double minlpRootCutImprovement(int32_t goal, double previous, double now);

// ---- Incumbent ----
// Accepts (objective f) when there is no incumbent or f improves on the
// incumbent f0 by more than max(incumbent_tol_abs, incumbent_tol_rel x
// max(1, |f|, |f0|)) in the direction of the goal; then copies the point and
// writes the absolute feasibility and optimality errors (feasError,
// optError) into the instance, where the final statistics read them. The
// second figures are kept in the argument list and not stored.
void MINLPBupdateIncumbentAndTree(MinlpType *run, const double *x, const double *lambda, const double *c, double obj,
                                  double feasError, double feasError2, double optError, double optError2);
int MINLPBisBetterThanIncumbent(const MinlpType *run, double obj);
int MINLPBhaveIncumbent(const MinlpType *run);
// 1 with the incumbent copied into the non-null outputs; 0 without one.
int MINLPBgetIncumbent(const MinlpType *run, double *obj, double *x, double *lambda, double *c);
// The incumbent objective, or -DBL_MAX (maximise) / +DBL_MAX (minimise).
double MINLPBgetIncumbentObj(const MinlpType *run);
double MINLPBgetIncumbentBound(const MinlpType *run);
// |incumbent - root bound|; DBL_MAX without an incumbent or a record.
double MINLPgetOptimalityGap(const MinlpType *run);
// The gap test of the branching methods: with an incumbent, the distance to
// the root bound within mip_opt_gap_abs, or within mip_opt_gap_rel of
// max(1, |incumbent|).
bool MINLPgapIsClosed(const MinlpType *run);
// The time test of the serial methods: the solve's total CPU time (slot 2)
// at mip_maxtime_cpu or its real time at mip_maxtime_real.
bool MINLPtimeIsUp(const VR_context *vc);

// ---- Counting ----
int32_t MINLPBcountIntVars(const VR_context *vc);
int32_t MINLPBcountIntInfeasVars(const VR_context *vc, const double *x);
// The nearest integer of each integral integer or binary variable, the
// marker kMinlpNotIntegral for the others, 0 for continuous variables.
inline constexpr int32_t kMinlpNotIntegral = -999999999;
void MINLPBgetIntegerValues(const VR_context *vc, const double *x, int32_t *values);

// 0 and one more solve counted, or -405 (with incumbent) / -415 once
// mip_maxsolves solves have been started.
int MINLPBcheckBeforeNewVorano(MinlpType *run, const char *label);

// Records a finished node solve in the run: iterations into the LP
// iteration count, seconds (the node solve's evaluation time) into the
// instance's evaluation-time sum, the objective as mip_lastnode_obj; with
// the debug file, the status, the objective and the node's figures.
void MINLPBupdateVoranoInfo(int code, MinlpType *run, const MinlpNodeType *node, int iterations, double obj,
                            double seconds);
// Solves the node's subproblem (NODEsolveRelaxation, no caller tag) and
// records it (MINLPBupdateVoranoInfo); the solve's code. iterations may be
// null.
int MINLPBsolveNode(MinlpType *run, MinlpNodeType *node, double *x, double *lambda, double *obj, double *c,
                    int *iterations, double *absFeas, double *relFeas, double *absOpt, double *relOpt);

// 1 when every integer and binary variable of x is integral and the
// absolute feasibility error of (x, c) is at most 1e-8; the four figures are
// then that error, 0, DBL_MAX and DBL_MAX. Else 0.
int isInitPtFeasible(MinlpType *run, const double *x, double obj, const double *c, double *feasError, double *figure2,
                     double *figure3, double *figure4);

// ---- JSON report records ("Bound%d", "Solution%d") ----
void MINLPBupdateBoundJSON(MinlpType *run);
void MINLPBupdateSolutionJSON(MinlpType *run);

// Adds {"Value": value, "Time": real seconds of the solve} under `name` to
// the JSON report tree; +-DBL_MAX is written as "+inf" / "-inf".
void vrnMipAddJsonRecord(VR_context *vc, const char *name, double value);

// ---- Accessors ----
int32_t MINLPgetNumberNodesProcessed(const MinlpType *run);
int32_t MINLPgetNumberVoranos(const MinlpType *run);
int32_t MINLPgetNumberLPiters(const MinlpType *run);
void MINLPincrementNumberNodesProcessed(MinlpType *run);
int MINLPisProblemMILP(const MinlpType *run);
double *MINLPBgetVarLoBnds(MinlpType *run);
double *MINLPBgetVarUpBnds(MinlpType *run);
void MINLPBupdateVarLoBnd(int32_t j, MinlpType *run, double v);
void MINLPBupdateVarUpBnd(int32_t j, MinlpType *run, double v);
std::FILE *MINLPBgetDebugFilePtr(const MinlpType *run);

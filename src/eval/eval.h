// The evaluation layer: the only road by which an algorithm reaches the
// user's problem. Every wrapper works on the application problem (the
// user's variables, constraints and residuals, unscaled); the wrappers
// themselves never see the presolved space.
//
// Seam with the solver space: an algorithm that runs on the presolved,
// scaled problem calls vrnSpaceToUser (solver iterate -> application point,
// unscaled) before a wrapper and vrnSpaceToSolver (application results ->
// solver problem, scaled) after it (eval/space.h). The maps behind them
// belong to the presolve; the wrappers never call them.
//
// The wrappers call the user's routines through the callback records
// (model/callback_eval.h), count evaluations, enforce the evaluation limit
// and the time limits of enclosing runs, reject undefined values, add the
// model's explicit parts (constants, linear, quadratic, conic) and, for the
// feasibility subproblems of the mixed-integer heuristics, replace the
// objective.
//
// Conventions:
//  - x has num_vars entries; c has num_cons entries, or num_rsds residuals
//    for a least-squares problem; multipliers hold the constraints first.
//  - Arguments named but not used by a wrapper are kept so that every
//    wrapper has the same argument order; pass null for them.
//  - userParams is the instance's user_params (the link record of an
//    enclosing run, or the EvalWrapperType of a feasibility subproblem).
//  - A fatal failure sets eval_state 5 and the code in return_code; an
//    evaluation error (-502) of the functions is not fatal.
//  - User routines run inside the process-wide critical section `evals`
//    when concurrent_evals is 0 and the top instance runs several threads
//    or a mixed-integer solve; counters and timer slot 5 are updated inside
//    `counts_and_timer`. Nothing thrown by a user routine leaves a wrapper;
//    allocation failures unwind to the public call on the calling thread,
//    never across an OpenMP region.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/context.h"

struct VRCB;

// Record that the mixed-integer driver hands to every node subproblem it
// builds (and the feasibility-pump task to its subproblem) as the child's
// creation user pointer and user_params. The subproblem's variables are the
// parent's first, then its own additions (slacks, complements, the
// objective variable of an outer approximation). The evaluation layer reads
// it for kinds 8 and 9 only: the objective of those is the sum of the
// variables parent_num_vars .. sub_num_vars - 1, plus for the pump the
// distance of the binaries to ref_point. The cells are owned by the record
// (one pointer each, allocated with it); the arrays and instances it points
// to are not.
struct MinlpNodeType;
struct MinlpLinConsType;
struct EvalWrapperType {
    int32_t is_nlp;            // the node's NLP flag (1 NLP or relaxation, 0 LP of the hybrid method)
    int32_t is_fixedint_feas;  // 1: objective = slack sum (kind 9)
    int32_t is_fixedint;       // the node's fixed-integer flag
    int32_t is_feaspump;       // 1: slacks plus the binaries' distance to ref_point (kind 8)
    int32_t is_mpec;           // the node's MPEC flag
    int32_t parent_num_vars;
    int32_t parent_num_cons;
    int64_t parent_jac_nnz;
    int64_t parent_hess_nnz;
    int32_t sub_num_vars;  // variables parent_num_vars .. sub_num_vars - 1 are the subproblem's own
    int32_t sub_num_cons;
    int64_t sub_jac_nnz;
    int64_t sub_hess_nnz;
    int64_t gub_rows;      // rows added for the GUB decisions on the node's path
    int64_t gub_row_nnz;   // their nonzeros
    MinlpNodeType **node_cell;           // owned cell holding the node
    VR_context *parent_vc;               // holds the user problem; root output goes to it
    double *callback_x;                  // [parent_num_vars] the node's callback point
    double *callback_lambda;             // [parent_num_cons + parent_num_vars]
    const double *ref_point;             // [parent_num_vars] pump target (0 or 1 for binaries)
    MinlpLinConsType **oa_rows_cell;     // owned cell: the hybrid method's outer-approximation rows
    MinlpLinConsType **cut_rows_cell;    // owned cell: the run's linear-constraints manager
    int32_t debug;                       // the node's debug flag
    int32_t out_sub;                     // the node's copy of mip_outsub
    int32_t mip_outlevel;                // the parent's mip_outlevel
    int32_t root_output;                 // 1: output forwarded to the parent (root relaxations)
    std::FILE *debug_file;               // the node's debug file
    void *caller_tag;                    // opaque, stored by each relaxation solve
};
static_assert(sizeof(void *) != 8 || sizeof(EvalWrapperType) == 176, "EvalWrapperType keeps its layout");

// Link record of a transformed-model child (kind 6, the integer-variable
// strategies of the mixed-integer driver), its user_params. The child's
// variables are the parent's first, then one new variable per binary
// rewritten as a complementarity pair; its constraints are the parent's,
// then one linear row per such variable. The evaluation layer evaluates the
// child through the parent's callback records: the parent's routines get
// the parent's instance and records, see the first num_vars entries of the
// child's point and write the first entries of its arrays (the child's
// Jacobian and Hessian start with the parent's nonzeros in the parent's
// order); the appended rows are the child's own linear structure.
struct ModelWrapperType {
    int32_t num_vars;  // the parent's problem
    int32_t num_cons;
    int64_t jac_nnz;
    int64_t hess_nnz;
    VR_context *child_vc;    // the transformed problem
    int32_t child_num_vars;  // num_vars + k
    int32_t child_num_cons;  // num_cons + k
    int64_t child_jac_nnz;   // jac_nnz + 2k
    int64_t child_hess_nnz;
    VR_context *parent_vc;
    double *parent_x;       // [num_vars] of the driver's record, not owned
    double *parent_lambda;  // [num_cons + num_vars], not owned
    int32_t *var_strategy;  // [num_vars] 0 unchanged, 1 relaxed, 2 mpec; not owned
    void *user_params;      // the caller's userParams of the solve
};

// The record of vc when vc is a transformed-model child that carries one,
// else null.
const ModelWrapperType *modelWrapper(const VR_context *vc);

// ---- Objective and constraints ----------------------------------------------

// Objective and all constraints (or residuals and 0.5 |r|^2) at x. addParts
// nonzero adds the explicit model parts. Returns 0, -502 (undefined values;
// eval_error 0), -402/-412 (evaluation limit), -504, -401/-411 (time limit
// of an enclosing run) or another negative code of a failed routine.
int callbackForFC(VR_context *vc, int addParts, const double *x, const double *lambda, double *obj, double *c,
                  double *objGrad, double *jac, double *hess, double *hessVec, void *userParams);
// whole 0: the record cb alone, no model part, no stop test of an enclosing
// run; *obj its objective share, c its constraint (residual) values, the
// rest 0. whole nonzero: callbackForFC(vc, 1, ...). work: null, or an
// array of VRCBresultLength(cb) entries for the routine's results, which
// the threads of a parallel pass each bring.
int callbackForFinDiffFC(VR_context *vc, VRCB *cb, int whole, const double *x, const double *lambda, double *obj,
                         double *c, double *objGrad, double *jac, double *hess, double *hessVec, void *userParams,
                         double *work = nullptr);
// Functions (doFC nonzero) and first derivatives at app_x into obj_value,
// con_values / rsd_values, objgrad and jac_values / rsd_jac_values. 0 and
// *statePtr = 2 on success; -2 evaluation error of the functions; -1 other.
int callbackEvalFCGAatX0(VR_context *vc, int32_t *statePtr, int doFC);
// Functions then first derivatives at x; least squares: objGrad = J^T r.
// 1 success, 0 failure.
int callbackForFCGA(VR_context *vc, const double *x, const double *lambda, double *obj, double *c, double *objGrad,
                    double *jac, double *hess, double *hessVec, void *userParams);
// Adds objective constant, con_constants, linear, quadratic and conic parts
// at x to *obj and c. Returns 0.
int addFCstructures(VR_context *vc, const double *x, double *obj, double *c);

// Routines of the older least-squares interface (32-bit and 64-bit
// nonzero-count forms), called with (variables, residuals, residual-Jacobian
// nonzeros, x, residuals, residual Jacobian, user pointer).
typedef int VrnOldLsqRoutine(int n, int m, int nnz, const double *x, double *rsd, double *rsdJac, void *userParams);
typedef int VrnOldLsqRoutine64(int n, int m, int64_t nnz, const double *x, double *rsd, double *rsdJac,
                               void *userParams);
// Residuals through the older routine: 0 or a negative code as
// callbackForFinDiffFC. The fourth argument is not read.
int callbackForNLSR(VR_context *vc, const double *x, double *rsd, void *unused, void *userParams);
// Residual Jacobian through the older routine: 1 success, 0 failure.
int callbackForNLSJ(VR_context *vc, const double *x, double *rsd, double *rsdJac, void *userParams);

// ---- Derivatives -------------------------------------------------------------

// Objective gradient objGrad [num_vars] and Jacobian jac [jac_nnz] (least
// squares: residual Jacobian [rsd_jac_nnz]) from the exact records and the
// linear and quadratic parts. 1 success, 0 failure.
int callbackForGA(VR_context *vc, const double *x, const double *lambda, double *obj, double *c, double *objGrad,
                  double *jac, double *hess, double *hessVec, void *userParams);
// callbackForGA, then the finite-difference share of records without
// gradient routine, then (least squares) objGrad = J^T r with c the
// residuals at x. c must hold the values at x. bestX/bestObj/bestC: the
// caller's best-point store or null. 0 success, -1 failure.
int evaluateGA(VR_context *vc, const double *x, const double *lambda, double *obj, double *c, double *objGrad,
               double *jac, double *hess, double *hessVec, double *bestX, double *bestObj, double *bestC,
               void *userParams);
// Hessian of the Lagrangian (type 3, without objective 8) into hess
// [hess_nnz], or the product with the vector in hessVec (type 7, without
// objective 9), which hessVec receives [num_vars]. Gauss-Newton (hessopt 7):
// J^T J. lambda [num_cons] is only read. 1 success (also when nothing is
// evaluated), 0 failure.
int callbackForH(VR_context *vc, int type, const double *x, const double *lambda, double *obj, double *c,
                 double *objGrad, double *jac, double *hess, double *hessVec, void *userParams);
// The user's new-point routine with (inst, x, lambda, newpt_user_data):
// 1 go on, 0 stop.
int callbackForNewPoint(VR_context *vc, VR_context *inst, const double *x, const double *lambda);
// *t = (1 + |x|_2) 1e-7; xpv = x + t v (n entries).
void setxpv(VR_context *vc, int n, const double *x, const double *v, double *xpv, double *t);

// Builds the compressed-row residual Jacobian and the structure of the upper
// triangle of J^T J (hess_nnz, hess_index_vars1/2, hess_values) for the
// Gauss-Newton Hessian. *statePtr: 1 when the Hessian is never formed
// (algorithms 2 and 3), else 0. 0 success, 1 out of memory, -1 other
// failure of the sparse kernels.
int LSQinitialize(VR_context *vc, int32_t *statePtr);
// Releases the compressed-row arrays of LSQinitialize.
void LSQfree(VR_context *vc);

// ---- Finite-difference gradients -------------------------------------------

// Step for variable j at x (cb null: no per-record steps). forward nonzero:
// forward rule, kept inside the finite-difference bounds when the variable
// honours its bounds; else the central rule, positive for direction 1 and
// negative otherwise.
double getFinDiffDelta(VR_context *vc, const VRCB *cb, int j, const double *x, int direction, int forward);
// Adds the differenced gradient and Jacobian (residual-Jacobian) entries of
// record cb at x into objGrad and jac. Runs over the variables in
// findiff_numthreads threads (0: num_threads). 1 success, 0 failure (code
// in return_code, eval_state 5).
int computeFinDiffGACallback(VR_context *vc, VRCB *cb, const double *x, double *objGrad, double *jac, double *bestX,
                             double *bestObj, double *bestC, void *userParams);
// Releases the work arrays the finite-difference gradient keeps between
// its calls (vc->fd_work).
void vrnFinDiffWorkFree(VR_context *vc);
// A kept array of at least n entries (not cleared) for the Lagrangian
// gradient of the finite-difference error control, which the stop test
// reads in every iteration.
double *vrnFinDiffDualWork(VR_context *vc, int64_t n);

// ---- Time limits of the solve ------------------------------------------------

// The solve's own limits (maxtime_cpu, maxtime_real; core/time_limit.h):
// 0 while they hold, else -401 when the current point is known to be
// feasible (obj_term_active) and -411 otherwise. Asked by every stage of a
// solve before the first iteration, and by long loops through VrnTimePoll.
int checkSolveTimeLimit(const VR_context *vc);
// The code of a reached limit at the current point, as above.
int solveTimeLimitCode(const VR_context *vc);

// ---- Time limits of enclosing runs -------------------------------------------

// vc is the instance that runs the mode. 0, or -401 / -411 (limit reached,
// feasible point known or not) after setting time_limit_hit.
int checkTimeLimitTuner(VR_context *vc);
int checkTimeLimitMA(VR_context *vc);
int checkTimeLimitMS(VR_context *vc);

// Releases every array of the evaluation layer (finite-difference records,
// least-squares structure). Called by the release of the instance.
void vrnEvalRelease(VR_context *vc);

// A node's subproblem solve and what comes back from it: the results in
// the user's layout, the stored relaxation with its statuses, the user's
// node callback, and the output routine of node instances.
#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "core/output.h"
#include "core/timers.h"
#include "eval/eval.h"
#include "mip/mip_build.h"
#include "mip/mip_node.h"
#include "vorano.h"

namespace {

// Runs a node's continuous subproblem and carries its results back to the user's problem.
// NODEsolveRelaxation attaches the wrapper to the instance, solves it and calls NODEreadResults,
// which reads the solution into the node's own arrays and copies the user's part to the caller.
// NODEsetRelaxationSol keeps a point and its statuses in the node, and NODEcallback refreshes the
// same node arrays before handing them to the user's routine. minlpPuts routes text by the
// settings in the wrapper.
const char *const kEndStars = "*************************************************************************\n";
const char *const kRootStars = "*******************************************************************************\n";

}  // namespace

// Null outputs are skipped, so a caller asks just for what it needs. X and Y of the node are
// overwritten on each call and must be large enough for the subproblem, which can have more rows
// than the user's problem.
void NODEreadResults(MinlpNodeType *node, VR_context *solved, double *x, double *lambda, double *obj, double *c,
                     int *iterations, double *absFeas, double *relFeas, double *absOpt, double *relOpt)
{
    const EvalWrapperType *w = node->wrapper;
    int status = 0;
    double value = 0.0;
    VR_get_solution(solved, &status, &value, node->X, node->Y);
    if (obj != nullptr) *obj = value;
    if (absFeas != nullptr) *absFeas = VRN_get_abs_feas_error(solved);
    if (absOpt != nullptr) *absOpt = VRN_get_abs_opt_error(solved);
    if (relFeas != nullptr) *relFeas = VRN_get_rel_feas_error(solved);
    if (relOpt != nullptr) *relOpt = VRN_get_rel_opt_error(solved);
    if (iterations != nullptr) *iterations = VRN_get_number_iters(solved);
    const int n = w->parent_num_vars, m = w->parent_num_cons;
    if (x != nullptr) std::memcpy(x, node->X, static_cast<size_t>(n) * sizeof(double));
    // For other subproblems lambda and c are left untouched, so the caller's old contents remain
    // there.
    if (node->is_nlp == 1) {
        if (lambda != nullptr) {
            std::memcpy(lambda, node->Y, static_cast<size_t>(m) * sizeof(double));
            // Y holds the multipliers of the subproblem's rows first and those of the variables
            // after them, so the second block starts at sub_num_cons, not at m. With m = 2, n = 3
            // and sub_num_cons = 5, lambda[0..1] comes from Y[0..1] and lambda[2..4] from Y[5..7].
            std::memcpy(lambda + m, node->Y + w->sub_num_cons, static_cast<size_t>(n) * sizeof(double));
        }
        if (node->C != nullptr) {
            VRN_get_constraint_values(solved, node->C);
            if (c != nullptr) std::memcpy(c, node->C, static_cast<size_t>(m) * sizeof(double));
        }
    }
}

int NODEsolveRelaxation(MinlpNodeType *node, double *x, double *lambda, double *obj, double *c, void *callerTag,
                        int *iterations, double *absFeas, double *relFeas, double *absOpt, double *relOpt,
                        double *seconds)
{
    VR_context *sub = node->sub_vc;
    EvalWrapperType *w = node->wrapper;
    const bool root = node->parent == nullptr;
    if (root) {
        vrn_printf(sub, "\n");
        vrn_printf(sub, "%s", kRootStars);
    }
    // The tag and the wrapper must be in place before VR_solve, so that code run during the solve
    // finds this call's values.
    w->caller_tag = callerTag;
    sub->user_params = w;
    const int rc = VR_solve(sub);
    // Results are read whatever rc says; the caller must check the returned code before relying on
    // them.
    NODEreadResults(node, sub, x, lambda, obj, c, iterations, absFeas, relFeas, absOpt, relOpt);
    if (seconds != nullptr) *seconds = sub->timers != nullptr ? sub->timers->wall_sum[VRN_WT_SOLVE] : 0.0;
    if (root) {
        vrn_printf(sub, "Vorano finished solve of root node relaxation\n");
    } else {
        vrn_printf(sub, "%s", kEndStars);
        vrn_printf(sub, "**  Ended solve of a continuous subproblem\n");
    }
    vrn_printf(sub, "%s", kEndStars);
    vrn_printf(sub, "\n");
    return rc;
}

// x must hold parent_num_vars values. The arrays are allocated on the first call and reused later,
// so the wrapper's dimensions must not grow for the same node.
void NODEsetRelaxationSol(const double *x, MinlpNodeType *node, double obj)
{
    const EvalWrapperType *w = node->wrapper;
    VR_context *vc = w->parent_vc;
    node->relax_obj = obj;
    node->have_relax_sol = 1;
    node->relax_n = w->parent_num_vars;
    node->relax_m = w->parent_num_cons;
    if (node->relax_x == nullptr) vrn_malloc_double(vc, &node->relax_x, node->relax_n);
    std::memcpy(node->relax_x, x, static_cast<size_t>(node->relax_n) * sizeof(double));
    if (node->relax_var_status == nullptr) vrn_malloc_int(vc, &node->relax_var_status, node->relax_n);
    // Without rows the array stays null, and the last loop then makes no pass.
    if (node->relax_con_status == nullptr && node->relax_m > 0)
        vrn_malloc_int(vc, &node->relax_con_status, node->relax_m);
    // The instance may hold fewer rows than the user's problem (the hybrid
    // method's master LP): statuses it does not have read as 0.
    const VR_context *sub = node->sub_vc;
    // A missing instance or status array counts as length 0, which makes the loops below write
    // zeros without reading it. With relax_m 6 and 4 rows in the instance, rows 4 and 5 get 0.
    const int subN = sub != nullptr && sub->var_status != nullptr ? sub->num_vars : 0;
    const int subM = sub != nullptr && sub->con_status != nullptr ? sub->num_cons : 0;
    for (int j = 0; j < node->relax_n; ++j) node->relax_var_status[j] = j < subN ? sub->var_status[j] : 0;
    for (int i = 0; i < node->relax_m; ++i) node->relax_con_status[i] = i < subM ? sub->con_status[i] : 0;
}

// Returns 0 to go on, also when no callback is set. Otherwise it returns a stop code, which it has
// stored in vc as well.
int NODEcallback(VR_context *vc, MinlpNodeType *node, void * /*unused*/)
{
    if (vc->mip_node_callback == nullptr) return 0;
    VR_context *sub = node->sub_vc;
    // Without an instance the callback gets a null context and whatever X and Y last held.
    if (sub != nullptr) {
        int status = 0;
        double value = 0.0;
        VRN_get_solution(sub, &status, &value, node->X, node->Y);
        if (node->C != nullptr) VRN_get_constraint_values(sub, node->C);
    }
    int rc = 0;
    // An exception from user code must not pass through the solver, so it becomes a callback error
    // and is handled like a returned one.
    try {
        rc = vc->mip_node_callback(sub, node->X, node->Y, vc->mip_node_user_data);
    } catch (...) {
        rc = VR_RC_CALLBACK_ERR;
    }
    // A positive result counts as success too: a callback returning 5 yields 0 here.
    if (rc >= 0) return 0;
    vc->s.eval_state = VRN_STATE_DONE;
    if (rc == VR_RC_USER_TERMINATION) {
        vrn_printf(vc, "\nEXIT: User routine for node_callback returned %d.\n", rc);
        vc->s.return_code = VR_RC_USER_TERMINATION;
        return VR_RC_USER_TERMINATION;
    }
    // The message shows the callback's own code, but every failure other than a user termination
    // is stored and returned as VR_RC_CALLBACK_ERR.
    vrn_printf(vc, "\nERROR: User routine for node_callback returned %d.\n", rc);
    vrn_printf(vc, "       User's node operation apparently failed.\n");
    vc->s.return_code = VR_RC_CALLBACK_ERR;
    return VR_RC_CALLBACK_ERR;
}

// The two destinations are tested separately, so a text can go to both, one or neither. The result
// is 0 in each case, and wrapper must point to an EvalWrapperType or be null.
int minlpPuts(const char *text, void *wrapper)
{
    const auto *w = static_cast<const EvalWrapperType *>(wrapper);
    if (w == nullptr || text == nullptr) return 0;
    if (w->mip_outlevel == 3 && w->root_output != 0 && w->parent_vc != nullptr)
        vrn_printf(w->parent_vc, "%s", text);
    if (w->debug != 0 && w->out_sub != 0 && w->debug_file != nullptr) {
        std::fputs(text, w->debug_file);
        std::fflush(w->debug_file);
    }
    return 0;
}

/*
 * Carries one mixed-integer solve from its start point to the chosen method and keeps what the
 * methods share: the best point found, the inward-rounded working bounds and the counts of nodes
 * and solves. MINLPconstruct builds the record and registers it in the instance, MINLPrun steps it
 * from state to state, and MINLPdestruct publishes the results before releasing it. Results travel
 * in two stages: the methods update the run record, and publish copies it to the instance once a
 * tree exists. The bound side of the gap comes from the tree's root node, the other side from the
 * stored incumbent.
 */
#include "mip/mip_run.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "bnb/bnb_solve.h"
#include "core/alloc.h"
#include "core/output.h"
#include "core/timers.h"
#include "core/util_compare.h"
#include "cuts/lincons.h"
#include "eval/eval.h"
#include "eval/measures.h"
#include "mip/bb.h"
#include "mip/hqg.h"
#include "mip/mip_build.h"
#include "mip/mip_heur.h"
#include "mip/mip_options.h"
#include "mip/mip_pseudo.h"
#include "mip/mip_run_states.h"
#include "mip/mip_stats.h"
#include "mip/mip_tree.h"
#include "mip/misqp.h"
#include "model/gub_table.h"
#include "model/linear_store.h"
#include "model/model.h"

namespace {

bool maximising(const VR_context *vc) { return vc->obj_goal == VR_OBJGOAL_MAXIMIZE; }
// The worst objective for the goal, so that a real objective compares as better when minimising or
// maximising alike.
double noIncumbentObj(const VR_context *vc) { return maximising(vc) ? -DBL_MAX : DBL_MAX; }
bool isIntegerType(int32_t t) { return t == 1 || t == 2; }
int32_t methodOf(const VR_context *vc) { return vc->opt.mip_method; }

void copyDoubles(double *dst, const double *src, int64_t n)
{
    // A null on either side skips the copy, which lets callers pass optional arrays straight
    // through; memmove also allows the ranges to overlap.
    if (dst != nullptr && src != nullptr && dst != src && n > 0)
        std::memmove(dst, src, sizeof(double) * static_cast<size_t>(n));
}

void debugLine(const MinlpType *run, const char *text)
{
    // Quiet without a log file. The flush after the text keeps the log current even if the solve
    // ends abruptly.
    if (run->debug_file == nullptr) return;
    std::fputs(text, run->debug_file);
    std::fflush(run->debug_file);
}

// Adds {"Value": ..., "Time": ...} under `name` to the report tree.
void addJsonRecord(VR_context *vc, const char *name, double value)
{
    if (vc->json_root == nullptr) return;
    cJSON *rec = cJSON_CreateObject();
    if (rec == nullptr) return;
    // The sentinels for "no bound" and "no incumbent" are written as words, so a reader of the
    // report does not take DBL_MAX for a computed value.
    if (value >= DBL_MAX)
        cJSON_AddStringToObject(rec, "Value", "+inf");
    else if (value <= -DBL_MAX)
        cJSON_AddStringToObject(rec, "Value", "-inf");
    else
        cJSON_AddNumberToObject(rec, "Value", value);
    cJSON_AddNumberToObject(rec, "Time", static_cast<double>(getElapsedTime(vc->timers, VRN_WT_SOLVE)));
    // The report tree owns the record from here on, so it is not deleted in this function.
    cJSON_AddItemToObject(vc->json_root, name, rec);
}

void publish(MinlpType *run)
{
    VR_context *vc = run->vc;
    // Runs that end without a tree leave the instance's figures alone. This matters for the
    // parallel branch and bound, which has already put its own results there when MINLPdestruct
    // calls this.
    if (run->tree == nullptr) return;
    vc->mip_num_nodes = run->nodes_processed;
    vc->mip_num_solves = run->solves_started;
    vc->mip_abs_gap = MINLPgetOptimalityGap(run);
    if (run->have_incumbent) {
        vc->have_incumbent = 1;
        // The divisor is at least 1, which keeps the ratio finite near a zero objective: incumbent
        // 50 with bound 48 gives 2 / 50 = 0.04, incumbent 0.5 with bound 0.3 gives 0.2 / 1 = 0.2.
        vc->mip_rel_gap = vc->mip_abs_gap / std::max(1.0, std::fabs(run->incumbent_obj));
        copyDoubles(vc->incumbent_x, run->incumbent_x, vc->num_vars);
    } else {
        vc->have_incumbent = 0;
        vc->mip_rel_gap = DBL_MAX;
    }
    vc->incumbent_obj = run->incumbent_obj;
    vc->mip_relaxation_bnd = MINLPBgetIncumbentBound(run);
}

// Rounds the working bounds of the integer and binary variables inward: a
// bound within mip_integer_tol of an integer becomes that integer, any
// other moves to the next integer inside. Infinite bounds stay. Returns the
// first variable whose bounds cross afterwards, or -1.
int32_t roundIntegerBoundsInward(const VR_context *vc, double *lo, double *up)
{
    const double tol = vc->opt.mip_integer_tol, inf = vc->opt.bndrange;
    int32_t crossing = -1;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        if (!isIntegerType(vc->var_types[j])) continue;
        // With a tolerance of 1e-6, [0.3, 2.7] becomes [1, 2], while [1.0000001, 2.9999999]
        // becomes [1, 3] because both ends snap to the integer next to them. [0.2, 0.8] becomes
        // [1, 0] and so crosses.
        if (lo[j] > -inf) lo[j] = std::ceil(lo[j] - tol);
        if (up[j] < inf) up[j] = std::floor(up[j] + tol);
        // Only the first crossing is noted, but the loop goes on so that the remaining variables
        // are rounded as well.
        if (lo[j] > up[j] && crossing < 0) crossing = j;
    }
    return crossing;
}

// State 2's gradient fallback: the linear terms alone, when the derivatives
// at the start could not be evaluated.
void linearGradientFallback(VR_context *vc, double *objGrad, double *jac)
{
    // Clearing comes before the linear terms are put in, so entries without a linear term do not
    // keep values from the failed evaluation. Under VR_EVAL_FCGA_YES the arrays are left as they
    // stand.
    if (vc->opt.eval_fcga != VR_EVAL_FCGA_YES) {
        std::fill_n(objGrad, vc->num_vars, 0.0);
        std::fill_n(jac, vc->jac_nnz, 0.0);
    }
    if (vc->model != nullptr) VRLINevalGA(vc->model->lin, vc->app_x, objGrad, jac);
}

}  // namespace

MinlpType *MINLPconstruct(VR_context *vc, int linear, int convex, VrnHeldSolve heldSolve)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(MinlpType)));
    auto *run = static_cast<MinlpType *>(raw);
    vc->s.minlp_run = run;
    run->vc = vc;
    run->held_solve = heldSolve;
    // State 1 reads 0 in this field as a failed evaluation, so it has to start at 1.
    vc->s.eval_error = 1;
    const int32_t n = vc->num_vars, m = vc->num_cons;
    run->linear = linear;
    run->convex = convex;
    run->incumbent_obj = noIncumbentObj(vc);
    // The weakest bound for the goal, opposite in sign to the missing incumbent: +DBL_MAX when
    // maximising, -DBL_MAX when minimising.
    run->root_bound = maximising(vc) ? DBL_MAX : -DBL_MAX;
    vrn_malloc_double(vc, &run->incumbent_x, n);
    vrn_malloc_double(vc, &run->incumbent_lambda, static_cast<int64_t>(n) + m);
    vrn_malloc_double(vc, &run->incumbent_c, m);
    vrn_malloc_double(vc, &run->root_x, n);
    vrn_malloc_double(vc, &run->root_lambda, static_cast<int64_t>(n) + m);
    vrn_malloc_double(vc, &run->var_lobnds, n);
    vrn_malloc_double(vc, &run->var_upbnds, n);
    // The run tightens its own copies; the instance's bounds stay as given and are still needed
    // for the message about an empty integer range.
    copyDoubles(run->var_lobnds, vc->app_xLoBnds, n);
    copyDoubles(run->var_upbnds, vc->app_xUpBnds, n);
    run->empty_integer_var = roundIntegerBoundsInward(vc, run->var_lobnds, run->var_upbnds);
    // Type 1 counts as integer and type 2 as binary. Both counters rely on the record being
    // zero-filled.
    for (int32_t j = 0; j < n; ++j) {
        if (vc->var_types[j] == 1) ++run->num_integer_vars;
        if (vc->var_types[j] == 2) ++run->num_binary_vars;
    }
    run->debug = vc->opt.mip_debug;
    if (run->debug > 0) {
        run->debug_file = openOutputFile(vc, "vdbg_mip.log", 1, -1);
        if (run->debug_file == nullptr) {
            vrn_printf(vc, "*** Could not open 'vdbg_mip.log' for output.\n");
            // A log that cannot be opened only switches debugging off; the solve goes on.
            run->debug = 0;
        }
    }
    run->state = MINLP_EVAL_FUNCTIONS;
    return run;
}

void MINLPdestruct(MinlpType *run)
{
    if (run == nullptr) return;
    VR_context *vc = run->vc;
    // Has to come first: it reads the tree's root bound and the incumbent arrays, which are
    // released below.
    publish(run);
    MISQPdestruct(run->misqp);
    HQGdestruct(run->hqg);
    run->hqg = nullptr;
    BBdestruct(run->bb);
    run->bb = nullptr;
    HEURdestruct(run->heuristic, run->cuts_active);
    run->heuristic = nullptr;
    PseudoCostsDestruct(run->pseudo_costs);
    run->pseudo_costs = nullptr;
    TREEdestruct(run->tree, run->cuts_active);
    run->tree = nullptr;
    MIPLCdestruct(run->lincons);
    run->lincons = nullptr;
    // The GUB table belongs to the instance rather than to the run, so it is released through vc.
    GUBrelease(vc);
    vrn_free_double(&run->incumbent_x);
    vrn_free_double(&run->incumbent_lambda);
    vrn_free_double(&run->incumbent_c);
    vrn_free_double(&run->root_x);
    vrn_free_double(&run->root_lambda);
    vrn_free_double(&run->var_lobnds);
    vrn_free_double(&run->var_upbnds);
    if (run->debug_file != nullptr) std::fclose(run->debug_file);
    // Cleared only while it still points at this record, so that another run registered since then
    // is not lost.
    if (vc->s.minlp_run == run) vc->s.minlp_run = nullptr;
    void *raw = run;
    vrn_free(&raw);
}

// The state machine. States 0 to 2 evaluate the start point (the MISQP
// method evaluates inside its own solve and skips this) and dispatch on
// mip_method: 1 returns what the parallel branch and bound returns
// (bnb/bnb_solve.h); the serial methods set up their records and go on
// through the root states 3 to 7 (mip_run_root.cpp, mip_run_method.cpp);
// the MISQP method goes straight to 8, which builds the method, and 9,
// which runs it.
int MINLPrun(MinlpType *run, double *x, double *lambda, int evalStatus, double *obj, double *c, double *objGrad,
             double *jac, double *hess, double *hessVector, void *userParams)
{
    VR_context *vc = run->vc;
    const bool misqp = methodOf(vc) == VR_MIP_METHOD_MISQP;
    const bool lsq = vc->is_lsq && vc->num_rsds >= 1;
    // Bundles the caller's buffers so that the step functions of the later states share one
    // argument.
    const MinlpRunArgs args{x, lambda, evalStatus, obj, c, objGrad, jac, hess, hessVector, userParams};
    // A run that has ended cannot be resumed. Even a finished one is marked failed by a further
    // call, and a new solve needs a new record.
    if (run->state == MINLP_FINISHED || run->state == MINLP_FAILED) {
        vrn_printf(vc, "*** ERROR Cannot call MINLPrun when state is %d\n", run->state);
        run->state = MINLP_FAILED;
        return VR_RC_INTERNAL_ERROR;
    }
    // Each pass performs one state. kMinlpGoOn leads straight to the next pass, and any other
    // value goes back to the caller.
    for (;;) {
        int r = kMinlpGoOn;
        switch (run->state) {
        case MINLP_EVAL_FUNCTIONS:
            // The state moves on before the work is done, so the evaluation is not repeated if the
            // function is entered again.
            run->state = MINLP_EVAL_GRADIENTS;
            if (!misqp) {
                r = callbackForFC(vc, 1, x, nullptr, obj, c, nullptr, nullptr, nullptr, nullptr, userParams);
                // An evaluation error is held back here because state 1 reports it with its own
                // message; other failures end the run with the instance's return code.
                r = r < 0 && r != VR_RC_EVAL_ERR ? vc->s.return_code : kMinlpGoOn;
            }
            break;
        case MINLP_EVAL_GRADIENTS:
            // Without function values at the start point there is nothing to linearise or compare,
            // so this failure is final, unlike a failure of the derivatives in the next step.
            if (!misqp && (evalStatus != 0 || vc->s.eval_error == 0)) {
                vrn_printf(vc, "ERROR: Could not evaluate objective or constraints at the initial point.\n");
                vrn_printf(vc, "       Please choose an initial point where all functions are defined.\n");
                run->state = MINLP_FAILED;
                return VR_RC_EVAL_ERR;
            }
            run->state = MINLP_DISPATCH;
            if (!misqp) {
                r = evaluateGA(vc, x, nullptr, obj, c, objGrad, jac, nullptr, nullptr, nullptr, nullptr, nullptr,
                               userParams);
                // A derivative evaluation error is let through: the dispatch state sees the same
                // return code and falls back to the linear terms.
                r = r < 0 && vc->s.return_code != VR_RC_EVAL_ERR ? vc->s.return_code : kMinlpGoOn;
            }
            break;
        case MINLP_DISPATCH:
            // Least-squares problems with residuals are left out of the fallback, as is the MISQP
            // method, which has evaluated nothing so far.
            if (!misqp && !lsq && (evalStatus != 0 || vc->s.return_code == VR_RC_EVAL_ERR))
                linearGradientFallback(vc, objGrad, jac);
            // The parallel branch and bound takes the problem from here and
            // reports itself; the serial methods other than the
            // mixed-integer SQP method set up their records first.
            if (methodOf(vc) == VR_MIP_METHOD_BB) {
                // Marked finished before the call, since whatever code comes back is the final
                // answer. The incumbent flag is then copied from the instance so that
                // MINLPBhaveIncumbent answers for this method too.
                run->state = MINLP_FINISHED;
                const int rb = VR_mip_solve_asked(vc, vrnAskedMipOptions(vc));
                run->have_incumbent = vc->have_incumbent;
                return rb;
            }
            // Leaves before the test for empty integer ranges, which therefore applies to the
            // serial methods alone.
            if (misqp) {
                run->state = MINLP_BUILD_METHOD;
                break;
            }
            // An integer variable whose bounds hold no integer: nothing to
            // search, and no subproblem could be built with such bounds.
            if (run->empty_integer_var >= 0) {
                // The message shows the bounds as given, because the rounded ones would look odd:
                // [0.2, 0.8] is held as [1, 0] by now.
                const int32_t j = run->empty_integer_var;
                vrn_printf(vc, "Integer variable %d has no integer value within its bounds [%g, %g].\n", j,
                           vc->app_xLoBnds[j], vc->app_xUpBnds[j]);
                run->state = MINLP_FINISHED;
                return VR_RC_INFEAS_VAR_BOUNDS;
            }
            // Needs the Jacobian values from state 1 or from the fallback above, since the root
            // cuts are derived from them.
            MINLPsetupSerial(run, jac);
            run->state = MINLP_ROOT_SETUP;
            break;
        // These arms do not touch run->state, so moving on is up to the step functions; one that
        // returns kMinlpGoOn without changing it is simply run again.
        case MINLP_ROOT_SETUP: r = minlpRootSetup(run, args); break;
        case MINLP_ROOT_SOLVE: r = minlpRootSolve(run, args); break;
        case MINLP_ROOT_FIXED_SETUP: r = minlpRootFixedSetup(run, args); break;
        case MINLP_ROOT_FIXED_SOLVE: r = minlpRootFixedSolve(run, args); break;
        case MINLP_HEURISTICS: r = minlpHeuristics(run, args); break;
        case MINLP_BUILD_METHOD: r = minlpBuildMethod(run, args); break;
        // Returned directly, so the loop ends here whatever the code is.
        case MINLP_SOLVE_METHOD: return minlpSolveMethod(run, args);
        default:
            vrn_printf(vc, "*** Reached unknown state %d  <MINLPrun>.\n", run->state);
            run->state = MINLP_FAILED;
            return VR_RC_INTERNAL_ERROR;
        }
        if (r != kMinlpGoOn) return r;
    }
}

// ---- Node solves and publication ----

int MINLPupdateSolutionInfo(MinlpType *run, MinlpNodeType *node)
{
    // Publishing comes before the callback, so that user code querying the instance sees the
    // current counts, gap and incumbent.
    publish(run);
    if (node == nullptr || run->vc->mip_node_callback == nullptr) return 0;
    const int r = NODEcallback(run->vc, node, nullptr);
    return r < 0 ? r : 0;
}

MinlpNodeType *MINLPBgetRoot(const MinlpType *run)
{
    return run->tree != nullptr ? TREEgetRootNode(run->tree) : nullptr;
}
MinlpLinConsType *MINLPgetpMasterCuts(const MinlpType *run) { return run->lincons; }

double MINLPnodeEvalSeconds(const MinlpNodeType *node)
{
    const VR_context *sub = node != nullptr ? node->sub_vc : nullptr;
    return sub != nullptr && sub->timers != nullptr ? sub->timers->wall_sum[VRN_WT_EVAL_ALL] : 0.0;
}

// ---- Incumbent ----

int MINLPBisBetterThanIncumbent(const MinlpType *run, double obj)
{
    if (!run->have_incumbent) return 1;
    const VR_context *vc = run->vc;
    const double f0 = run->incumbent_obj;
    // With an absolute tolerance of 1e-8, a relative one of 1e-6 and a minimising incumbent of
    // 200, the margin is 2e-4: 199.9999 is refused and 199.999 accepted. The margin keeps
    // numerically equal points from replacing each other.
    const double tol =
        std::max(vc->incumbent_tol_abs, vc->incumbent_tol_rel * std::max({1.0, std::fabs(obj), std::fabs(f0)}));
    if (vc->obj_goal == VR_OBJGOAL_MINIMIZE) return obj <= f0 - tol ? 1 : 0;
    if (vc->obj_goal == VR_OBJGOAL_MAXIMIZE) return obj >= f0 + tol ? 1 : 0;
    // For any other goal the first point stays, as no later one counts as better.
    return 0;
}

void MINLPBupdateIncumbentAndTree(MinlpType *run, const double *x, const double *lambda, const double *c, double obj,
                                  double feasError, double /*feasError2*/, double optError, double /*optError2*/)
{
    // Callers may offer a point without comparing objectives first, but integrality and
    // feasibility are not tested here and must be established beforehand.
    if (!MINLPBisBetterThanIncumbent(run, obj)) return;
    VR_context *vc = run->vc;
    run->have_incumbent = 1;
    run->incumbent_obj = obj;
    copyDoubles(run->incumbent_x, x, vc->num_vars);
    copyDoubles(run->incumbent_lambda, lambda, static_cast<int64_t>(vc->num_vars) + vc->num_cons);
    copyDoubles(run->incumbent_c, c, vc->num_cons);
    // These two go to the instance at once instead of waiting for publish, which does not carry
    // them.
    vc->feas_error = feasError;
    vc->opt_error = optError;
    debugLine(run, "Making this integer feasible point the new incumbent.\n");
    // Comes after the new objective is stored, because the record reads it back through
    // MINLPBgetIncumbentObj.
    MINLPBupdateSolutionJSON(run);
}

int MINLPBhaveIncumbent(const MinlpType *run) { return run->have_incumbent; }

int MINLPBgetIncumbent(const MinlpType *run, double *obj, double *x, double *lambda, double *c)
{
    if (!run->have_incumbent) return 0;
    const VR_context *vc = run->vc;
    if (obj != nullptr) *obj = run->incumbent_obj;
    copyDoubles(x, run->incumbent_x, vc->num_vars);
    copyDoubles(lambda, run->incumbent_lambda, static_cast<int64_t>(vc->num_vars) + vc->num_cons);
    copyDoubles(c, run->incumbent_c, vc->num_cons);
    return 1;
}

double MINLPBgetIncumbentObj(const MinlpType *run)
{
    return run->have_incumbent ? run->incumbent_obj : noIncumbentObj(run->vc);
}

double MINLPBgetIncumbentBound(const MinlpType *run)
{
    const MinlpNodeType *root = MINLPBgetRoot(run);
    // Once a tree exists its root node holds the bound, and run->root_bound serves only until
    // then.
    return root != nullptr ? NODEgetRelaxationBound(root) : run->root_bound;
}

double MINLPgetOptimalityGap(const MinlpType *run)
{
    if (run == nullptr || !run->have_incumbent) return DBL_MAX;
    // The absolute value lets one formula serve both goals, whichever side of the incumbent the
    // bound lies on.
    return std::fabs(run->incumbent_obj - MINLPBgetIncumbentBound(run));
}

bool MINLPgapIsClosed(const MinlpType *run)
{
    if (!MINLPBhaveIncumbent(run)) return false;
    const VR_context *vc = run->vc;
    const double inc = MINLPBgetIncumbentObj(run);
    const double gap = std::fabs(inc - MINLPBgetIncumbentBound(run));
    // Either test is enough. For incumbent 1000 and bound 999.95 the gap is 0.05 and the relative
    // gap 5e-5, which closes under a relative limit of 1e-4 even if the absolute limit is 1e-6.
    return gap <= vc->opt.mip_opt_gap_abs || gap / std::fmax(1.0, std::fabs(inc)) <= vc->opt.mip_opt_gap_rel;
}

bool MINLPtimeIsUp(const VR_context *vc)
{
    constexpr int kCpuTotal = 2;
    const TimerBlock *t = vc->timers;
    // Reaching either limit stops the search, and equality already counts, so a limit of 0 is up
    // at once.
    return getElapsedTimeCPU(t, kCpuTotal) >= vc->opt.mip_maxtime_cpu ||
           getElapsedTime(t, VRN_WT_MIP) >= vc->opt.mip_maxtime_real;
}

// ---- Counting ----

int32_t MINLPBcountIntVars(const VR_context *vc)
{
    int32_t count = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j) count += isIntegerType(vc->var_types[j]) ? 1 : 0;
    return count;
}

int32_t MINLPBcountIntInfeasVars(const VR_context *vc, const double *x)
{
    // k only receives the nearest integer that isNumberIntegral hands back; the count does not use
    // it.
    int32_t count = 0, k = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (isIntegerType(vc->var_types[j]) && !isNumberIntegral(&k, vc->opt.mip_integer_tol, x[j])) ++count;
    return count;
}

void MINLPBgetIntegerValues(const VR_context *vc, const double *x, int32_t *values)
{
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        values[j] = 0;
        if (!isIntegerType(vc->var_types[j])) continue;
        int32_t k = 0;
        // The marker tells roundToIntegers which values still need a direction; unmarked ones are
        // taken over as they are.
        values[j] = isNumberIntegral(&k, vc->opt.mip_integer_tol, x[j]) ? k : kMinlpNotIntegral;
    }
}

int MINLPBcheckBeforeNewVorano(MinlpType *run, const char *label)
{
    const VR_context *vc = run->vc;
    // A limit of 0 or less means no limit. With a limit of 3, the calls that find 0, 1 and 2
    // solves started pass, and the fourth is refused.
    if (vc->opt.mip_maxsolves <= 0 || run->solves_started < vc->opt.mip_maxsolves) {
        // Counted when permission is given, so a caller whose subproblem then fails to build has
        // still used up one solve.
        ++run->solves_started;
        if (run->debug_file != nullptr) {
            std::fprintf(run->debug_file, "\n[%5d] Initializing new Vorano to solve %s\n", run->solves_started, label);
            std::fflush(run->debug_file);
        }
        return 0;
    }
    debugLine(run, "Maximum number of NLP solves reached.\n");
    return run->have_incumbent ? VR_RC_MIP_SOLVE_LIMIT_FEAS : VR_RC_MIP_SOLVE_LIMIT_INFEAS;
}

int isInitPtFeasible(MinlpType *run, const double *x, double /*obj*/, const double *c, double *feasError,
                     double *figure2, double *figure3, double *figure4)
{
    VR_context *vc = run->vc;
    if (MINLPBcountIntInfeasVars(vc, x) != 0) return 0;
    const double err = getFeasErrApp(vc, x, c, nullptr, nullptr, nullptr);
    // Written as a negated comparison so that a NaN error is refused as well.
    if (!(err <= 1e-8)) return 0;
    *feasError = err;
    *figure2 = 0.0;
    *figure3 = DBL_MAX;
    *figure4 = DBL_MAX;
    return 1;
}

// ---- JSON ----

void MINLPBupdateBoundJSON(MinlpType *run)
{
    VR_context *vc = run->vc;
    // Bounds are reported only when convexity is 1, as a local solution of a nonconvex relaxation
    // proves no bound on the optimum.
    if (vc->opt.out_jsoninfo != VR_OUT_JSONINFO_YES || vc->convexity != 1) return;
    char name[32];
    // The counter rises only after the option test, so the names run Bound1, Bound2 and so on
    // without gaps.
    std::snprintf(name, sizeof name, "Bound%d", ++run->json_bounds);
    addJsonRecord(vc, name, MINLPBgetIncumbentBound(run));
}

void MINLPBupdateSolutionJSON(MinlpType *run)
{
    VR_context *vc = run->vc;
    if (vc->opt.out_jsoninfo != VR_OUT_JSONINFO_YES) return;
    char name[32];
    std::snprintf(name, sizeof name, "Solution%d", ++run->json_solutions);
    addJsonRecord(vc, name, MINLPBgetIncumbentObj(run));
}

// ---- Accessors ----

int32_t MINLPgetNumberNodesProcessed(const MinlpType *run) { return run != nullptr ? run->nodes_processed : 0; }
// Like its neighbours for nodes and LP iterations, answers 0 for a null run, so it can be asked
// when no record exists.
int32_t MINLPgetNumberVoranos(const MinlpType *run) { return run != nullptr ? run->solves_started : 0; }
int32_t MINLPgetNumberLPiters(const MinlpType *run) { return run != nullptr ? run->lp_iters : 0; }
void MINLPincrementNumberNodesProcessed(MinlpType *run) { ++run->nodes_processed; }
int MINLPisProblemMILP(const MinlpType *run) { return run->linear; }
// Hands out the run's own array, not a copy: writes change the working bounds, and the pointer is
// invalid after MINLPdestruct.
double *MINLPBgetVarLoBnds(MinlpType *run) { return run->var_lobnds; }
double *MINLPBgetVarUpBnds(MinlpType *run) { return run->var_upbnds; }
// Bounds can only tighten through these two: a lower bound of 2 stays 2 when offered 1 and becomes
// 3 when offered 3. The value is not rounded, so for an integer variable it must already be
// integral to keep the rounding done in MINLPconstruct.
void MINLPBupdateVarLoBnd(int32_t j, MinlpType *run, double v) { run->var_lobnds[j] = std::max(run->var_lobnds[j], v); }
void MINLPBupdateVarUpBnd(int32_t j, MinlpType *run, double v) { run->var_upbnds[j] = std::min(run->var_upbnds[j], v); }
std::FILE *MINLPBgetDebugFilePtr(const MinlpType *run) { return run->debug_file; }

// Gives other source files access to the file-local addJsonRecord.
void vrnMipAddJsonRecord(VR_context *vc, const char *name, double value) { addJsonRecord(vc, name, value); }

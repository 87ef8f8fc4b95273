// The nested instance of a node subproblem: its creation (or reuse for a
// warm-started node), the evaluation wrapper it carries, the options it
// solves with, and the node's arrays at the subproblem's sizes.
#include "mip/mip_build.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "core/alloc.h"
#include "core/guard.h"
#include "core/instance.h"
#include "core/options_copy.h"
#include "core/output.h"
#include "core/timers.h"
#include "eval/eval.h"
#include "mip/mip_node.h"
#include "mip/mip_nodecuts.h"
#include "model/problem_copy.h"
#include "vorano.h"

namespace {

constexpr int kRunCpuSlot = 2;  // the mixed-integer run's CPU clock

// A stamp with both fields zero stands for a clock that was never started; one nonzero field is
// enough to count as started.
bool clockStarted(const VrnTimeStamp &t) { return t.sec != 0 || t.usec != 0; }

}  // namespace

// Answers 0 when there is no timer block or the clock is not started, so the limits worked out in
// setSubproblemOptions are then the run's full limits instead of a difference against a
// meaningless start time.
double minlpRunCpuSeconds(const VR_context *vc)
{
    const TimerBlock *t = vc->timers;
    if (t == nullptr || !clockStarted(t->cpu_start[kRunCpuSlot])) return 0.0;
    return getElapsedTimeCPU(t, kRunCpuSlot);
}

double minlpRunRealSeconds(const VR_context *vc)
{
    // The slot tested for a start must be the one measured below, or the elapsed time would be
    // taken from an unset stamp.
    const TimerBlock *t = vc->timers;
    if (t == nullptr || !clockStarted(t->wall_start[VRN_WT_MIP])) return 0.0;
    return getElapsedTime(t, VRN_WT_MIP);
}

namespace {

void setInt(VR_context *sub, int id, int value) { VR_set_int_param(sub, id, value); }
void setDouble(VR_context *sub, int id, double value) { VR_set_double_param(sub, id, value); }

// The kind of subproblem the option table distinguishes.
struct SubKind {
    bool root;           // the node has no parent
    bool rootRelax;      // root, NLP, and none of fixed-integer, pump, feasibility
    bool linear;         // the run's linear flag
    bool warm;
};

SubKind kindOf(const MinlpNodeType *node)
{
    // Reads the node's flags as they stand now, so they must be set before createNewVorano is
    // called. A root that is a feasibility pump still has root set but not rootRelax.
    SubKind k{};
    k.root = node->parent == nullptr;
    k.rootRelax =
        k.root && node->is_nlp != 0 && node->is_fixed_int == 0 && node->is_feas_pump == 0 && node->is_feas_nlp == 0;
    k.linear = node->linear != 0;
    k.warm = node->warm_started != 0;
    return k;
}

// The output rows of the option table: what the subproblem prints and
// whether it counts as a resolve.
void setOutput(VR_context *vc, VR_context *sub, int rootOutput)
{
    // Only the silent setting touches the print options; in the other two cases the subproblem
    // keeps the levels it already has and just is_resolve changes.
    const int outsub = vc->opt.mip_outsub;
    const int outlevel = vc->opt.mip_outlevel;
    if (outsub == VR_MIP_OUTSUB_NONE) {
        if (rootOutput == 0) {
            setInt(sub, VR_PARAM_OUTLEV, VR_OUTLEV_NONE);
            setInt(sub, VR_PARAM_DEBUG, VR_DEBUG_NONE);
            sub->is_resolve = 1;
        } else {
            // With root output and mip_outlevel 3 the subproblem keeps its own output level and
            // counts as a first solve; with mip_outlevel 2 it is silenced and counts as a resolve.
            setInt(sub, VR_PARAM_DEBUG, VR_DEBUG_NONE);
            if (outlevel < 3) setInt(sub, VR_PARAM_OUTLEV, VR_OUTLEV_NONE);
            sub->is_resolve = outlevel > 2 ? 0 : 1;
        }
    } else if (outsub == VR_MIP_OUTSUB_YESPROB) {
        sub->is_resolve = 0;
    } else if (outsub == VR_MIP_OUTSUB_YES) {
        sub->is_resolve = rootOutput != 0 && outlevel > 2 ? 0 : 1;
    }
}

// The option table of a node subproblem, in order (a later line wins).
void setSubproblemOptions(VR_context *vc, VR_context *sub, const MinlpNodeType *node, int nSub, int mSub,
                          int rootOutput)
{
    // The subproblem arrives with the parent's options copied in, or, on a warm start, with those
    // of its previous solve. That is why many options below are written in both outcomes of a
    // test: leaving one out would keep the old value.
    const SubKind k = kindOf(node);
    const VrnParams &o = vc->opt;
    // Only a convexity of exactly 1 is passed on as convex; any other value, such as an undecided
    // one, goes down as not convex.
    setInt(sub, VR_PARAM_CONVEX, vc->convexity == 1 ? VR_CONVEX_YES : VR_CONVEX_NO);
    if (node->is_fixed_int != 0 && node->is_feas_nlp == 0)
        setInt(sub, VR_PARAM_STRAT_WARM_START, VR_STRAT_WARM_START_YES);
    setInt(sub, VR_PARAM_RESTARTS, k.rootRelax ? o.restarts : 0);
    setInt(sub, VR_PARAM_ACT_LPDUMPMPS, k.rootRelax ? o.act_lpdumpmps : 0);
    // Raises the crossover limit to at least 5 and keeps a larger user value: 0 becomes 5, 20
    // stays 20. A nonlinear root with 2000 variables and 900 constraints (2900) qualifies, one
    // with 2000 and 1000 does not.
    if (k.linear || (k.root && nSub + mSub < 3000))
        setInt(sub, VR_PARAM_BAR_MAXCROSSIT, std::max(5, o.bar_maxcrossit));
    // Provisional: the complementarity and feasibility pump cases further down take the flag back,
    // so this line has to come before them.
    if (k.root && k.linear) sub->sub_reuse_setup = 1;
    // Must follow the convexity line above, whose value it overrides. The limit of 1000 iterations
    // holds unless the strong branching lines below replace it.
    if (node->is_mpec != 0) {
        setInt(sub, VR_PARAM_CONVEX, VR_CONVEX_NO);
        setInt(sub, VR_PARAM_ALGORITHM, VR_ALG_BAR_DIRECT);
        setInt(sub, VR_PARAM_BAR_PENCONS, VR_BAR_PENCONS_NONE);
        setInt(sub, VR_PARAM_MULTISTART, VR_MULTISTART_YES);
        setInt(sub, VR_PARAM_MSMAXSOLVES, 1);
        setInt(sub, VR_PARAM_MSTERMINATE, VR_MSTERMINATE_FEASIBLE);
        setInt(sub, VR_PARAM_MAXIT, 1000);
        sub->sub_reuse_setup = 0;
    }
    // mip_strong_maxit limits the main iterations of a nonlinear subproblem but the simplex
    // iterations of a linear one, whose main limit is fixed at 10. The max with 1 turns a setting
    // of 0 into one iteration.
    if (node->is_strong_branch != 0 && !k.linear) {
        setInt(sub, VR_PARAM_SIMPLEX_MAXIT, 0);
        setInt(sub, VR_PARAM_MAXIT, std::max(1, o.mip_strong_maxit));
    } else if (node->is_strong_branch != 0) {
        setInt(sub, VR_PARAM_MAXIT, 10);
        setInt(sub, VR_PARAM_SIMPLEX_MAXIT, std::max(1, o.mip_strong_maxit));
    } else {
        // Written for ordinary nodes too, since a copied or left-over simplex limit would
        // otherwise stay in force.
        setInt(sub, VR_PARAM_SIMPLEX_MAXIT, 0);
    }
    setInt(sub, VR_PARAM_BAR_REFINEMENT, VR_BAR_REFINEMENT_YES);
    setInt(sub, VR_PARAM_DATACHECK, VR_DATACHECK_NO);
    setInt(sub, VR_PARAM_DERIVCHECK, VR_DERIVCHECK_NONE);
    setInt(sub, VR_PARAM_OUT_CSVINFO, VR_OUT_CSVINFO_NO);
    // A feasibility pump node takes this branch even when linear and warm-started, which also
    // cancels the reuse flag createNewVorano set for it.
    if (!k.linear || node->is_feas_pump != 0) {
        setInt(sub, VR_PARAM_PRESOLVE, o.presolve);
        sub->sub_reuse_setup = 0;
    } else if (k.warm) {
        setInt(sub, VR_PARAM_PRESOLVE, VR_PRESOLVE_NO);
    } else {
        setInt(sub, VR_PARAM_PRESOLVE, o.presolve);
    }
    // A node that is not an NLP gets mip_lpalg even at the root; mip_rootalg applies just to an
    // NLP root, and mip_nodealg to the NLP nodes below it.
    if (k.root && node->is_nlp != 0)
        setInt(sub, VR_PARAM_ALGORITHM, o.mip_rootalg);
    else if (node->is_nlp == 0)
        setInt(sub, VR_PARAM_ALGORITHM, o.mip_lpalg);
    else
        setInt(sub, VR_PARAM_ALGORITHM, o.mip_nodealg);
    setOutput(vc, sub, rootOutput);
    // A node solve may only use what the run has left of its own limits.
    const double cpuLeft = o.mip_maxtime_cpu - minlpRunCpuSeconds(vc);
    const double realLeft = o.mip_maxtime_real - minlpRunRealSeconds(vc);
    // With mip_maxtime_cpu 100, 70 seconds used and maxtime_cpu 50, the node gets min(50, 30) = 30
    // seconds. The multistart limits are cut by the same remainder.
    setDouble(sub, VR_PARAM_MAXTIMECPU, std::min(o.maxtime_cpu, cpuLeft));
    setDouble(sub, VR_PARAM_MSMAXTIMECPU, std::min(o.ms_maxtime_cpu, cpuLeft));
    setDouble(sub, VR_PARAM_MAXTIMEREAL, std::min(o.maxtime_real, realLeft));
    setDouble(sub, VR_PARAM_MSMAXTIMEREAL, std::min(o.ms_maxtime_real, realLeft));
    sub->sub_alg_forced = k.root ? 1 : 0;
    // Has to stay below the presolve choice above, which would otherwise put the user's setting
    // back.
    if (node->is_feas_pump != 0) {
        setInt(sub, VR_PARAM_HONORBNDS, VR_HONORBNDS_ALWAYS);
        setInt(sub, VR_PARAM_PRESOLVE, VR_PRESOLVE_YES);
    }
    setInt(sub, VR_PARAM_NUMTHREADS, 1);
}

// A fresh wrapper with its three cells, its flags and sizes from the node
// and the parent. Out of memory unwinds.
EvalWrapperType *newWrapper(VR_context *vc, MinlpNodeType *node, int nSub, int mSub, int64_t jacNnz, int64_t hessNnz,
                            int rootOutput)
{
    auto *w = static_cast<EvalWrapperType *>(vrnCalloc(1, sizeof(EvalWrapperType)));
    if (w == nullptr) throw VrnUnwind{VR_RC_OUT_OF_MEMORY};
    // Attached before the cells are allocated, so that a throw below leaves the wrapper reachable
    // through the node.
    node->wrapper = w;
    // The extra level of indirection lets NODEinitForWarmStart point a kept wrapper at another
    // node by rewriting this one cell.
    w->node_cell = static_cast<MinlpNodeType **>(vrnCalloc(1, sizeof(MinlpNodeType *)));
    w->oa_rows_cell = static_cast<MinlpLinConsType **>(vrnCalloc(1, sizeof(MinlpLinConsType *)));
    w->cut_rows_cell = static_cast<MinlpLinConsType **>(vrnCalloc(1, sizeof(MinlpLinConsType *)));
    if (w->node_cell == nullptr || w->oa_rows_cell == nullptr || w->cut_rows_cell == nullptr)
        throw VrnUnwind{VR_RC_OUT_OF_MEMORY};
    // These are copies of the creating node's flags. NODEinitForWarmStart rewrites the node cell
    // but not them, so a reused instance should go to a node of the same kind.
    w->is_nlp = node->is_nlp;
    w->is_fixedint_feas = node->is_feas_nlp;
    w->is_fixedint = node->is_fixed_int;
    w->is_feaspump = node->is_feas_pump;
    w->is_mpec = node->is_mpec;
    w->parent_num_vars = vc->num_vars;
    w->parent_num_cons = vc->num_cons;
    w->parent_jac_nnz = vc->jac_nnz;
    w->parent_hess_nnz = vc->hess_nnz;
    w->sub_num_vars = nSub;
    w->sub_num_cons = mSub;
    w->sub_jac_nnz = jacNnz;
    w->sub_hess_nnz = hessNnz;
    *w->node_cell = node;
    // The subproblem prints from its creation on: its banner already goes
    // where minlpPuts sends its output.
    w->parent_vc = vc;
    w->debug = node->debug;
    w->out_sub = node->outsub;
    w->debug_file = node->debug_file;
    w->mip_outlevel = vc->opt.mip_outlevel;
    w->root_output = rootOutput;
    return w;
}

// The parent's variable types as the subproblem's mixed-integer types.
void copyMipTypes(const VR_context *vc, VR_context *sub)
{
    // Allocated through the subproblem, with one entry per parent variable rather than nSub.
    vrn_malloc_int(sub, &sub->mip_var_types, vc->num_vars);
    std::memcpy(sub->mip_var_types, vc->var_types, static_cast<size_t>(vc->num_vars) * sizeof(int32_t));
}

// Solver arrays take the subproblem's sizes, callback arrays the parent's. With n = 10, m = 4,
// nSub = 12 and mSub = 5, Y holds 17 entries and clbk_y 14.
void allocNodeArrays(VR_context *vc, MinlpNodeType *node, int nSub, int mSub, int64_t jacNnz, int64_t hessNnz)
{
    const int64_t n = vc->num_vars, m = vc->num_cons;
    vrn_malloc_double(vc, &node->X, nSub);
    // The cast widens the sum before the addition, so two large int sizes cannot overflow.
    vrn_malloc_double(vc, &node->Y, static_cast<int64_t>(nSub) + mSub);
    if (mSub > 0) vrn_malloc_double(vc, &node->C, mSub);
    vrn_malloc_double(vc, &node->G, nSub);
    if (jacNnz > 0) vrn_malloc_double(vc, &node->J, jacNnz);
    if (hessNnz > 0) vrn_malloc_double(vc, &node->H, hessNnz);
    vrn_malloc_double(vc, &node->HV, nSub);
    vrn_malloc_double(vc, &node->clbk_x, n);
    vrn_malloc_double(vc, &node->clbk_y, n + m);
    if (node->is_feas_pump != 0) vrn_malloc_double(vc, &node->pump_target, n);
}

}  // namespace

// Returns 1 when the node's subproblem is ready to solve and 0 when none could be set up; running
// out of memory in the wrapper, the problem copy or the arrays unwinds instead. Sizes matter only
// for a fresh instance and for the crossover test, as a warm node keeps its arrays.
int createNewVorano(VR_context *vc, int nSub, int mSub, int64_t jacNnz, int64_t hessNnz, int rootOutput,
                    MinlpNodeType *node)
{
    const bool warm = node->warm_started != 0;
    VR_context *sub = node->sub_vc;
    if (warm) {
        if (sub == nullptr) return 0;
        if (node->linear != 0) sub->sub_reuse_setup = 1;
    } else {
        // Must come before newWrapper, which overwrites the node's wrapper pointer.
        NODEfreeVC(node);
        EvalWrapperType *w = newWrapper(vc, node, nSub, mSub, jacNnz, hessNnz, rootOutput);
        sub = vrnNewSubproblem(vc, minlpPuts, w, w, VRN_SUB_NODE);
        if (sub == nullptr) return 0;
        // Stored at once, so that a failure in the copies below still leaves the instance
        // reachable through the node.
        node->sub_vc = sub;
        if (node->is_nlp != 0) {
            const int rc = vr_copy_problem(vc, sub, 0, 0);
            if (rc == VR_RC_OUT_OF_MEMORY) throw VrnUnwind{rc};
            if (rc != 0) return 0;
        }
        // The copies must precede setSubproblemOptions, or the user's values would overwrite the
        // node's own.
        if (const int rc = copyNondefaultOptions(vc, sub)) throw VrnUnwind{rc};
        if (const int rc = copyNondefaultParallelOptions(vc, sub)) throw VrnUnwind{rc};
        if (node->is_feas_pump == 0 && node->is_mpec == 0 && node->is_feas_nlp == 0 && vc->var_types != nullptr)
            copyMipTypes(vc, sub);
        // Cuts are requested just for a root that is neither a pump nor a complementarity problem;
        // elsewhere both requests are set to 0.
        const bool rootCuts = node->parent == nullptr && node->is_feas_pump == 0 && node->is_mpec == 0;
        sub->gmi_cuts_wanted = rootCuts ? vc->gmi_cuts_wanted : 0;
        sub->liftproject_cuts_wanted = rootCuts ? vc->liftproject_cuts_wanted : 0;
    }
    setSubproblemOptions(vc, sub, node, nSub, mSub, rootOutput);
    static const char *const kStars = "*************************************************************************\n";
    // Printed after the options are set, so the banner obeys the subproblem's output level.
    vrn_printf(sub, "\n");
    vrn_printf(sub, "%s", kStars);
    vrn_printf(sub, "**  Beginning solve of a continuous subproblem\n");
    vrn_printf(sub, "%s", kStars);
    vrn_printf(sub, "\n");
    // A warm node already holds the arrays given to NODEinitForWarmStart; allocating again would
    // lose those pointers.
    if (!warm) allocNodeArrays(vc, node, nSub, mSub, jacNnz, hessNnz);
    return 1;
}

// Takes the pointers as they are, without copying, so the arrays must already fit the sizes of the
// instance. Call it before createNewVorano, which takes its reuse path on the flag set at the end.
void NODEinitForWarmStart(VR_context *instance, EvalWrapperType *wrapper, double *X, double *Y, double *C, double *G,
                          double *J, double *H, double *HV, double *callbackX, double *callbackY, MinlpNodeType *node)
{
    node->sub_vc = instance;
    node->wrapper = wrapper;
    node->X = X;
    node->Y = Y;
    node->C = C;
    node->G = G;
    node->J = J;
    node->H = H;
    node->HV = HV;
    node->clbk_x = callbackX;
    node->clbk_y = callbackY;
    if (wrapper != nullptr && wrapper->node_cell != nullptr) *wrapper->node_cell = node;
    node->warm_started = 1;
}

int NODEinitNoRelax(VR_context *vc, MinlpNodeType *node, int withPools)
{
    node->sub_vc = nullptr;
    node->wrapper = nullptr;
    // Arrays that allocNodeArrays skips for a size of zero, such as J without Jacobian entries,
    // stay null because of this line.
    node->X = node->Y = node->C = node->G = node->J = node->H = node->HV = nullptr;
    node->clbk_x = node->clbk_y = nullptr;
    // The root gets no pool here, since the size comes from the parent's count of local cuts.
    if (withPools != 0 && node->parent != nullptr)
        return vrnRunTrapped(vc, [&] {
            NODEinitGenPool(vc, node, node->parent->num_local_cuts);
            return 0;
        });
    return 0;
}

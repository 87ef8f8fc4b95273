// The node diving heuristic and the no-relaxation rule (mip_dive.h).
#include "mip/mip_dive.h"

#include <algorithm>

#include "core/context.h"
#include "core/instance.h"
#include "core/options_copy.h"
#include "core/output.h"
#include "core/params.h"
#include "eval/eval.h"
#include "mip/bb.h"
#include "mip/mip_build.h"
#include "mip/mip_node.h"
#include "model/problem_copy.h"
#include "vorano.h"

namespace {

bool isIntegerType(int32_t t) { return t == 1 || t == 2; }

void setInt(VR_context *dive, int id, int value) { VR_set_int_param(dive, id, value); }

// The dive's own settings: a heuristic-mode search of the engine the parent
// runs, depth first with three-way branching, nothing but the search
// itself, within what the parent's run has left of its time.
void setDiveOptions(const VR_context *vc, VR_context *dive)
{
    const VrnParams &o = vc->opt;
    // The serial branch and bound has no keyword of mip_method, which the
    // dive's option check would reset: the dive asks for it by the instance
    // word instead.
    if (o.mip_method == VRN_MIP_METHOD_SERIAL_BB)
        MINLPuseSerialBranchAndBound(dive, 1);
    else
        setInt(dive, VR_PARAM_MIP_METHOD, o.mip_method);
    setInt(dive, VR_PARAM_MIP_TERMINATE, VR_MIP_TERMINATE_HEURISTIC);
    setInt(dive, VR_PARAM_MIP_MAXNODES, 0);
    setInt(dive, VR_PARAM_MIP_SELECTRULE, VR_MIP_SEL_DEPTHFIRST);
    setInt(dive, VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_LESSFRAC);
    setInt(dive, VR_PARAM_MIP_MIR, VR_MIP_MIR_NONE);
    setInt(dive, VR_PARAM_MIP_KNAPSACK, VR_MIP_KNAPSACK_NO);
    setInt(dive, VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NONE);
    setInt(dive, VR_PARAM_MIP_HEUR_FEASPUMP, VR_MIP_HEUR_FEASPUMP_OFF);
    setInt(dive, VR_PARAM_MIP_HEUR_MPEC, VR_MIP_HEUR_MPEC_OFF);
    setInt(dive, VR_PARAM_MIP_HEUR_DIVING, 0);
    setInt(dive, VR_PARAM_MIP_HEUR_STRATEGY, o.mip_heuristic_strategy);
    setInt(dive, VR_PARAM_MIP_ROOTALG, VR_MIP_ROOTALG_ACT_CG);
    setInt(dive, VR_PARAM_MIP_NODEALG, VR_MIP_NODEALG_ACT_CG);
    // The node instance holds the parent's whole mixed-integer limits.
    VR_set_double_param(dive, VR_PARAM_MIP_MAXTIMECPU, std::max(0.0, o.mip_maxtime_cpu - minlpRunCpuSeconds(vc)));
    VR_set_double_param(dive, VR_PARAM_MIP_MAXTIMEREAL, std::max(0.0, o.mip_maxtime_real - minlpRunRealSeconds(vc)));
}

// The dive instance: the node's subproblem with the user's integer types
// back, the parent's settings and the dive's own, started at the node
// instance's current point. Null when it cannot be made.
VR_context *makeDive(VR_context *vc, MinlpNodeType *node)
{
    VR_context *sub = node->sub_vc;
    EvalWrapperType *w = node->wrapper;
    VR_context *dive = vrnNewSubproblem(vc, minlpPuts, w, w, VRN_SUB_NODE);
    if (dive == nullptr) return nullptr;
    const bool made = vr_copy_problem(sub, dive, 1, 0) == 0 && copyNondefaultOptions(sub, dive) == 0 &&
                      copyNondefaultParallelOptions(sub, dive) == 0;
    if (!made) {
        VR_free(&dive);
        return nullptr;
    }
    if (node->linear != 0) dive->sub_reuse_setup = 1;
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (isIntegerType(vc->var_types[j])) VR_set_var_type(dive, j, vc->var_types[j]);
    setDiveOptions(vc, dive);
    int status = 0;
    double value = 0.0;
    VR_get_solution(sub, &status, &value, node->X, node->Y);
    VR_set_var_primal_init_values_all(dive, node->X);
    return dive;
}

}  // namespace

bool minlpDiveFoundPoint(int code)
{
    const bool feasible = code <= VR_RC_NEAR_OPT && code >= VR_RC_FEAS_FTOL;
    const bool limitWithPoint = code <= VR_RC_ITER_LIMIT_FEAS && code >= VR_RC_MIP_NODE_LIMIT_FEAS;
    return code == VR_RC_OPTIMAL || feasible || limitWithPoint;
}

int NODEdivingHeuristic(VR_context *vc, MinlpNodeType *node, double *x, double *lambda, double *obj, double *c,
                        int *iterations, double *absFeas, double *relFeas, double *absOpt, double *relOpt)
{
    vrn_printf(vc, "Vorano running diving heuristic\n");
    if (node == nullptr || node->sub_vc == nullptr || node->wrapper == nullptr) return 0;
    VR_context *dive = makeDive(vc, node);
    if (dive == nullptr) return 0;
    VR_solve(dive);
    int status = 0;
    double value = 0.0;
    VR_get_solution(dive, &status, &value, node->X, node->Y);
    const bool found = minlpDiveFoundPoint(status);
    if (found) NODEreadResults(node, dive, x, lambda, obj, c, iterations, absFeas, relFeas, absOpt, relOpt);
    VR_free(&dive);
    return found ? 1 : 0;
}

int NODEnoRelax(VR_context *vc, MinlpNodeType *node)
{
    const VrnParams &o = vc->opt;
    if (o.mip_terminate != VR_MIP_TERMINATE_HEURISTIC) return 0;
    bool allFixed = true;
    for (int32_t j = 0; j < vc->num_vars && allFixed; ++j)
        if (isIntegerType(vc->var_types[j]) && !NODEisVarFullyBranched(node, j)) allFixed = false;
    if (allFixed) return 0;
    const double guide = NODEgetGuide(node);
    switch (o.mip_heuristic_strategy) {
    case VR_MIP_HEUR_STRATEGY_BASIC: return 1;
    case VR_MIP_HEUR_STRATEGY_ADVANCED:
        if (guide < 2.0) return 1;
        break;
    case VR_MIP_HEUR_STRATEGY_EXTENSIVE:
        if (guide < 0.33) return 1;
        break;
    default: break;
    }
    NODEsetGuide(node, 0.0);
    return 0;
}

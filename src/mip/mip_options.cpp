/*
 * Turns the automatic mixed-integer options into concrete values before a solve and can put the
 * user's values back afterwards. chooseMinlpOptions first copies the listed options into
 * vc->mip_asked, then resolves them in an order that matters, because later defaults read earlier
 * results: the method steers the branching rule and MIR cuts, the root algorithm steers Gomory
 * cuts, and the heuristic strategy steers the single heuristics. vrnRestoreAskedMipOptions and
 * vrnAskedMipOptions read that copy, so both need an earlier chooseMinlpOptions on the same
 * instance. An option that is resolved in vc->opt but not listed in kVrnMipAskedOffsets would keep
 * its concrete value after the restore.
 */
#include "mip/mip_options.h"

#include <cstddef>

#include "core/options_checks.h"
#include "core/options_listing.h"
#include "core/output.h"
#include "core/params.h"
#include "core/solve_header.h"

namespace {

// The kept options (core/mip_asked.h).
const std::ptrdiff_t (&kAsked)[kVrnMipAskedCount] = kVrnMipAskedOffsets;

// Returns a reference, so the same helper serves to save an option and to write it back.
int32_t &slot(VrnParams &o, std::ptrdiff_t at) { return vrnMipAskedSlot(o, at); }

// Replaces an automatic value and announces it (unless silent).
void resolve(VR_context *vc, int32_t *option, int32_t autoValue, int32_t value, const char *name, bool silent = false)
{
    // A value the user set is left alone and not announced, so each default below applies only to
    // an option still at its automatic value.
    if (*option != autoValue) return;
    *option = value;
    if (!silent) vrn_printf(vc, "Vorano changing %s from AUTO to %d.\n", name, value);
}

void printClassLine(VR_context *vc)
{
    // A repeated solve does not print the class again. A problem that is neither linear, QP nor
    // QCQP gets no line at all.
    if (vc->is_resolve) return;
    if (vc->is_lp == 1) {
        vrn_printf(vc, "The problem is identified as a MILP.\n");
        return;
    }
    const char *kind = vc->is_qp == 1 ? "MIQP" : vc->is_qcqp == 1 ? "MIQCQP" : nullptr;
    if (kind == nullptr) return;
    if (vc->convexity == 1)
        vrn_printf(vc, "The problem is identified as a convex %s.\n", kind);
    else if (vc->convexity == -1)
        vrn_printf(vc, "The problem is identified as a non-convex %s.\n", kind);
    else
        vrn_printf(vc, "The problem is identified as a %s.\n", kind);
}

// The cut options by mip_cut_strategy (-1 auto, 0 none, 1 root, 2 tree).
void resolveCuts(VR_context *vc, int linear, int convex, int32_t method, int32_t rootAlg, int32_t *knapsack,
                 int32_t *mir)
{
    VrnParams &o = vc->opt;
    // The cut options share the values of the strategy: none, root, tree.
    const int32_t s = o.mip_cut_strategy;
    constexpr int32_t kNone = VR_MIP_CUT_STRATEGY_NONE, kRoot = VR_MIP_CUT_STRATEGY_ROOT,
                      kTree = VR_MIP_CUT_STRATEGY_TREE, kAuto = VR_MIP_CUT_STRATEGY_AUTO;
    // Cliques and zero-half cuts stay off under the automatic strategy: only an explicit root or
    // tree carries over to them, and any other value becomes none.
    const int32_t strategyOrNone = s == kRoot || s == kTree ? s : kNone;
    // Under the automatic strategy MIR cuts are off for VRN_MIP_METHOD_SERIAL_BB and on in the
    // tree for other methods; an explicit strategy is taken over as it is.
    resolve(vc, mir, VR_MIP_MIR_AUTO, s == kAuto ? (method == VRN_MIP_METHOD_SERIAL_BB ? kNone : kTree) : s, "mip_mir");
    resolve(vc, &o.mip_clique, VR_MIP_CLIQUE_AUTO, strategyOrNone, "mip_clique");
    resolve(vc, &o.mip_zerohalf, VR_MIP_ZEROHALF_AUTO, strategyOrNone, "mip_zerohalf");
    resolve(vc, &o.mip_liftproject, VR_MIP_LIFTPROJECT_AUTO,
            s == kRoot || s == kTree ? VR_MIP_LIFTPROJECT_ROOT : VR_MIP_LIFTPROJECT_NONE, "mip_liftproject");
    resolve(vc, knapsack, VR_MIP_KNAPSACK_AUTO, s == kNone ? kNone : s == kRoot ? kRoot : kTree, "mip_knapsack");
    int32_t gomory = s;
    // The automatic strategy separates Gomory cuts at the root for a linear problem, and for a
    // convex nonlinear one unless the root algorithm is one of the three listed here. A convex
    // problem with VR_MIP_ROOTALG_BAR_DIRECT gets root cuts; with VR_MIP_ROOTALG_BAR_CG it gets
    // none.
    if (s == kAuto) {
        const bool iterative =
            rootAlg == VR_MIP_ROOTALG_BAR_CG || rootAlg == VR_MIP_ROOTALG_ACT_CG || rootAlg == VR_MIP_ROOTALG_ACT_SQP;
        gomory = linear ? kRoot : (iterative || !convex ? kNone : kRoot);
    }
    resolve(vc, &o.mip_gomory, VR_MIP_GOMORY_AUTO, gomory, "mip_gomory");
    // Tree-wide flow cover cuts come only from the automatic strategy; an explicit root or tree
    // both give root cuts. Probing below stays at the root for any strategy but none.
    resolve(vc, &o.mip_cut_flowcover, VR_MIP_CUT_FLOWCOVER_AUTO,
            s == kNone   ? kNone
            : s == kAuto ? kTree
                         : kRoot,
            "mip_cut_flowcover");
    resolve(vc, &o.mip_cut_probing, VR_MIP_CUT_PROBING_AUTO, s == kNone ? kNone : kRoot, "mip_cut_probing");
}

void resolveHeuristics(VR_context *vc, int32_t method, int32_t *rounding, int32_t *heuristic)
{
    VrnParams &o = vc->opt;
    resolve(vc, rounding, VR_MIP_ROUND_AUTO, VR_MIP_ROUND_NLP_SOME, "mip_rounding");
    resolve(vc, heuristic, VR_MIP_HEURISTIC_AUTO, VR_MIP_HEURISTIC_FEASPUMP, "mip_heuristic", true);
    // The strategy must be resolved before it is read into hs, because the switches below are
    // derived from its concrete value.
    resolve(vc, &o.mip_heuristic_strategy, VR_MIP_HEUR_STRATEGY_AUTO, VR_MIP_HEUR_STRATEGY_BASIC,
            "mip_heuristic_strategy");
    const int32_t hs = o.mip_heuristic_strategy;
    const bool some =
        hs == VR_MIP_HEUR_STRATEGY_BASIC || hs == VR_MIP_HEUR_STRATEGY_ADVANCED || hs == VR_MIP_HEUR_STRATEGY_EXTENSIVE;
    const bool more = hs == VR_MIP_HEUR_STRATEGY_ADVANCED || hs == VR_MIP_HEUR_STRATEGY_EXTENSIVE;
    // The feasibility pump and MPEC defaults are off for a linear problem, whatever the strategy,
    // and off when the strategy is none.
    const bool pumpLike = !(vc->is_lp == 1 || hs == VR_MIP_HEUR_STRATEGY_NONE);
    resolve(vc, &o.mip_heuristic_feaspump, VR_MIP_HEUR_FEASPUMP_AUTO,
            pumpLike ? VR_MIP_HEUR_FEASPUMP_ON : VR_MIP_HEUR_FEASPUMP_OFF, "mip_heuristic_feaspump");
    resolve(vc, &o.mip_heuristic_misqp, VR_MIP_HEUR_MISQP_AUTO, VR_MIP_HEUR_MISQP_OFF, "mip_heuristic_misqp");
    resolve(vc, &o.mip_heuristic_mpec, VR_MIP_HEUR_MPEC_AUTO, pumpLike ? VR_MIP_HEUR_MPEC_ON : VR_MIP_HEUR_MPEC_OFF,
            "mip_heuristic_mpec");
    // diving and lns are integer options: a bit set of divers, a count of searches.
    constexpr int32_t kAllDivers = 31, kSearches = 3;
    // Here -1 means automatic and 0 means off. Basic gives 0 divers and 0 searches, advanced sets
    // the five low diver bits (31) with 0 searches, and extensive sets 31 and 3.
    resolve(vc, &o.mip_heuristic_diving, -1, more ? kAllDivers : 0, "mip_heuristic_diving");
    resolve(vc, &o.mip_heuristic_lns, -1, hs == VR_MIP_HEUR_STRATEGY_EXTENSIVE ? kSearches : 0, "mip_heuristic_lns");
    resolve(vc, &o.mip_heuristic_localsearch, VR_MIP_HEUR_LOCALSEARCH_AUTO,
            some ? VR_MIP_HEUR_LOCALSEARCH_ON : VR_MIP_HEUR_LOCALSEARCH_OFF, "mip_heuristic_localsearch");
    // The interval has no separate automatic value: anything below 1 is replaced without a
    // message. The 0 for branch and bound prints like 1, as printNodeIter raises it.
    if (o.mip_outinterval < 1) o.mip_outinterval = method == VR_MIP_METHOD_BB ? 0 : 10;
}

// Runs after the defaults are set, so it also checks a method the user chose. A nonconvex problem
// only gets advice and keeps the hybrid method, while complementarity constraints replace it.
void forcedSwitches(VR_context *vc, int convex, int32_t *mipMethod)
{
    if (vc->num_compcons > 0 && *mipMethod == VR_MIP_METHOD_HQG) {
        vrn_printf(vc, "WARNING: Option mip_method=%d not valid for problems with\n", *mipMethod);
        vrn_printf(vc, "         complementarity constraints.\n");
        vrn_printf(vc, "         Switching to branch and bound method.\n");
        *mipMethod = VR_MIP_METHOD_BB;
    } else if (!convex && *mipMethod == VR_MIP_METHOD_HQG) {
        vrn_printf(vc, "WARNING: Option mip_method=%d not intended for nonconvex problem.\n", *mipMethod);
        vrn_printf(vc, "         Recommend switching to branch and bound method.\n");
    }
    // This test comes last and therefore wins: a hybrid run with complementarity constraints and
    // non-relaxable integers is first moved to branch and bound, then to MISQP, with both warnings
    // printed.
    if (vc->opt.mip_relaxable == VR_MIP_RELAXABLE_NONE && *mipMethod != VR_MIP_METHOD_MISQP) {
        vrn_printf(vc, "WARNING: Option mip_method=%d not valid for problems with\n", *mipMethod);
        vrn_printf(vc, "         non-relaxable integer variables.\n");
        vrn_printf(vc, "         Switching to mixed-integer SQP (MISQP) method.\n");
        *mipMethod = VR_MIP_METHOD_MISQP;
    }
}

bool hasIntegerVariable(const VR_context *vc)
{
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (vc->var_types[j] == 1 || vc->var_types[j] == 2) return true;
    return false;
}

}  // namespace

// The option pointers may refer to fields of vc->opt, as in vrnChooseMinlpOptions, or to other
// storage, but the saved values always come from vc->opt. The cut limit is 5 times mip_cutfactor
// times the number of constraints, with the fraction dropped: factor 1.5 and 7 constraints give
// 52.
void chooseMinlpOptions(VR_context *vc, int linear, int convex, int32_t *mipMethod, int32_t *branchRule,
                        int32_t *selectRule, int32_t *rounding, int32_t *rootAlg, int32_t *lpAlg, int32_t *nodeAlg,
                        int32_t *heuristic, int32_t *pseudoInit, int32_t *knapsack, int32_t *newpoint, int32_t *maxCuts,
                        int32_t *mir)
{
    VrnParams &o = vc->opt;
    // Saving must come before anything is resolved. A second call without
    // vrnRestoreAskedMipOptions in between would save concrete values in place of the automatic
    // ones.
    for (int k = 0; k < kVrnMipAskedCount; ++k) vc->mip_asked[k] = slot(o, kAsked[k]);
    // Printed before the defaults are filled in, so the listing shows the options as they were
    // asked for.
    if (!vc->is_resolve && o.outlev > VR_OUTLEV_NONE) printOptions(vc, &o);
    chkMIPspecdependencies(vc, linear);
    printClassLine(vc);
    if (vc->is_lp == 1 && vc->hessopt_used != VR_HESSOPT_EXACT) {
        // An LP has no second derivatives to approximate.
        vc->hessopt_used = VR_HESSOPT_EXACT;
        vc->pre_hess_nnz = 0;
        if (!vc->is_resolve) vrn_printf(vc, "Vorano changing hessopt to exact (because the problem is a MILP).\n");
    }
    resolve(vc, mipMethod, VR_MIP_METHOD_AUTO,
            o.mip_relaxable != VR_MIP_RELAXABLE_NONE ? VR_MIP_METHOD_BB : VR_MIP_METHOD_MISQP, "mip_method");
    // The defaults below follow the method as it stands before forcedSwitches; a later switch does
    // not resolve them again.
    const int32_t method = *mipMethod;
    resolve(vc, rootAlg, VR_MIP_ROOTALG_AUTO, VR_MIP_ROOTALG_BAR_DIRECT, "mip_rootalg");
    resolve(vc, lpAlg, VR_MIP_LPALG_AUTO, VR_MIP_LPALG_ACT_CG, "mip_lpalg");
    // For a nonlinear problem the node algorithm may stay automatic, and tuner_fixed_b then
    // records the automatic value.
    if (linear) resolve(vc, nodeAlg, VR_MIP_NODEALG_AUTO, VR_MIP_NODEALG_ACT_CG, "mip_nodealg");
    const bool pseudocosts = method == VR_MIP_METHOD_BB || method == VRN_MIP_METHOD_SERIAL_BB;
    resolve(vc, branchRule, VR_MIP_BRANCH_AUTO, pseudocosts ? VR_MIP_BRANCH_PSEUDOCOST : VR_MIP_BRANCH_MOSTFRAC,
            "mip_branchrule");
    // The selection rule has no keywords in the header: 0 auto, 2 best bound.
    constexpr int32_t kSelectAuto = 0, kSelectBestBound = 2;
    resolve(vc, selectRule, kSelectAuto, kSelectBestBound, "mip_selectrule");
    resolveCuts(vc, linear, convex, method, *rootAlg, knapsack, mir);
    resolveHeuristics(vc, method, rounding, heuristic);
    resolve(vc, pseudoInit, VR_MIP_PSEUDOINIT_AUTO, VR_MIP_PSEUDOINIT_AVE, "mip_pseudoinit");
    forcedSwitches(vc, convex, mipMethod);
    // Reads *mipMethod again, not method, because forcedSwitches may just have changed it. Branch
    // and bound and MISQP keep the user's newpoint; other methods reset it to 0.
    if (*newpoint != 0 && *mipMethod != VR_MIP_METHOD_BB && *mipMethod != VR_MIP_METHOD_MISQP) {
        vrn_printf(vc, "WARNING: Option newpoint=%d not valid for MIP problem.\n", *newpoint);
        vrn_printf(vc, "         Resetting to newpoint=%d.\n", 0);
        *newpoint = 0;
    }
    *maxCuts = static_cast<int32_t>(5.0 * o.mip_cutfactor * vc->num_cons);
    vc->tuner_fixed_a = *rootAlg;
    vc->tuner_fixed_b = *nodeAlg;
    printHead(vc);
    if (!hasIntegerVariable(vc))
        vrn_printf(vc, "WARNING: MINLP solver invoked, but the problem has no integer variables.\n");
    vrn_printf(vc, "\n");
}

void vrnChooseMinlpOptions(VR_context *vc, int linear, int convex)
{
    VrnParams &o = vc->opt;
    chooseMinlpOptions(vc, linear, convex, &o.mip_method, &o.mip_branchrule, &o.mip_selectrule, &o.mip_rounding,
                       &o.mip_rootalg, &o.mip_lpalg, &o.mip_nodealg, &o.mip_heuristic, &o.mip_pseudoinit,
                       &o.mip_knapsack, &o.newpoint, &vc->mip_max_cuts, &o.mip_mir);
}

void vrnRestoreAskedMipOptions(VR_context *vc)
{
    // Undoes the resolved values so that the next solve can choose afresh, for instance after the
    // problem's class has changed.
    for (int k = 0; k < kVrnMipAskedCount; ++k) slot(vc->opt, kAsked[k]) = vc->mip_asked[k];
}

VrnParams vrnAskedMipOptions(const VR_context *vc)
{
    // Works on a copy, so the options in force stay as they are in vc->opt.
    VrnParams asked = vc->opt;
    for (int k = 0; k < kVrnMipAskedCount; ++k) slot(asked, kAsked[k]) = vc->mip_asked[k];
    return asked;
}

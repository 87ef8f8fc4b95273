// States 7 to 9 of the run: a dive from the root and the search for a
// first integer-feasible point (feasibility pump or MPEC), then the chosen
// method built and run.
#include <cstdio>
#include <vector>

#include "core/output.h"
#include "core/params.h"
#include "core/timers.h"
#include "cuts/pool.h"
#include "cuts/sep_driver.h"
#include "mip/bb.h"
#include "mip/hqg.h"
#include "mip/mip_dive.h"
#include "mip/mip_liftwork.h"
#include "mip/mip_heur.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_run_states.h"
#include "mip/mip_stats.h"
#include "mip/mip_tree.h"
#include "mip/misqp.h"

namespace {

// Takes a run whose root has been treated to its end in three steps: primal heuristics,
// construction of the method that mip_method names, and that method's solve. Each step sets
// run->state for the next one and returns kMinlpGoOn, or returns another code that ends or
// interrupts the sequence. Points found on the way are offered through
// MINLPBupdateIncumbentAndTree, while a.x and a.obj serve as shared working storage that several
// helpers overwrite. Build has to come before solve under the same mip_method, since the solve
// step picks its solver by that option again.
constexpr int kWallHeuristics = 30;

bool searchWanted(const MinlpType *run)
{
    // MPEC counts for purely binary problems: with 3 binaries and 1 general integer it is ignored,
    // and the search then depends on the feasibility pump alone.
    const VrnParams &o = run->vc->opt;
    const bool mpec =
        o.mip_heuristic_mpec == VR_MIP_HEUR_MPEC_ON && run->num_integer_vars == 0 && run->num_binary_vars > 0;
    return o.mip_heuristic_feaspump == VR_MIP_HEUR_FEASPUMP_ON || mpec;
}

// The heading and the first row with the root's relaxation point and bound.
void headingAndFirstRow(MinlpType *run, double *x, double *obj)
{
    VR_context *vc = run->vc;
    printNodeIterHeading(vc, vc->opt.mip_outlevel);
    // Both x and *obj are overwritten here, so a caller that must hand back the incumbent fetches
    // it after this call. Without a root, x stays as it came and its integer infeasibilities are
    // counted as they are.
    MinlpNodeType *root = MINLPBgetRoot(run);
    *obj = MINLPBgetIncumbentBound(run);
    if (root != nullptr) NODEgetRelaxationSol(root, x);
    printNodeFirstIter(run, vc->opt.mip_outlevel, MINLPBcountIntInfeasVars(vc, x), *obj);
}

// The search's end: record destroyed, its timer stopped, the cut requests
// of the node instances back.
struct SearchScope {
    MinlpType *run;
    // The values found on entry, kept so that the destructor can put them back.
    int32_t gmi, liftproject;
    explicit SearchScope(MinlpType *r)
        : run(r), gmi(r->vc->gmi_cuts_wanted), liftproject(r->vc->liftproject_cuts_wanted)
    {
        r->vc->gmi_cuts_wanted = 0;
        r->vc->liftproject_cuts_wanted = 0;
    }
    // Runs on every way out of runSearch, including the early returns for a feasible point and for
    // the time limit.
    ~SearchScope()
    {
        HEURdestruct(run->heuristic, run->cuts_active);
        // Cleared so that a later search sees no heuristic and builds a new one.
        run->heuristic = nullptr;
        stopTimer(run->vc->timers, kWallHeuristics);
        run->vc->gmi_cuts_wanted = gmi;
        run->vc->liftproject_cuts_wanted = liftproject;
    }
};

int runSearch(MinlpType *run, const MinlpRunArgs &a)
{
    VR_context *vc = run->vc;
    const VrnParams &o = vc->opt;
    // Timer and heuristic start together; one that is already there is used as it stands.
    if (run->heuristic == nullptr) {
        startTimer(vc->timers, kWallHeuristics);
        run->heuristic =
            HEURconstruct(vc, run->debug, run->debug_file, o.mip_outlevel, vc->obj_goal, o.mip_outsub, run->warm_starts,
                          run->linear, run->num_integer_vars, run->num_binary_vars, run->cuts_active);
        run->heuristic_built = 1;
    }
    // Declared after the construction, so HEURconstruct still sees the original cut requests and
    // the destructor has a heuristic to destroy.
    SearchScope scope(run);
    MinlpHeurType *heur = run->heuristic;
    // An incumbent stops the search unless the terminate option is LIMIT, which searches on up to
    // mip_heuristic_maxit. A point already found by the dive therefore means that no round is run
    // in the other modes.
    while ((!run->have_incumbent || o.mip_heuristic_terminate == VR_MIP_HEUR_TERMINATE_LIMIT) &&
           HEURgetIter(heur) < o.mip_heuristic_maxit) {
        double f1 = 0.0, f2 = 0.0, f3 = 0.0, f4 = 0.0;
        // Code 0 means a point to offer and -2 ends the search; other codes lead to another round
        // if time and iterations allow.
        const int r = HEURnext(heur, run, MINLPBgetRoot(run), run->lincons, a.x, a.lambda, a.evalStatus, a.obj, a.c,
                               a.objGrad, a.jac, a.hess, a.hessVector, a.userParams, &f1, &f2, &f3, &f4);
        if (r == 0) {
            MINLPBupdateIncumbentAndTree(run, a.x, a.lambda, a.c, *a.obj, f1, f2, f3, f4);
            if (o.mip_terminate == VR_MIP_TERMINATE_FEASIBLE) {
                // The row is printed first because it puts the root's values into a.x and a.obj;
                // MINLPBgetIncumbent then writes the point to be returned over them.
                headingAndFirstRow(run, a.x, a.obj);
                MINLPBgetIncumbent(run, a.obj, a.x, a.lambda, a.c);
                run->state = MINLP_FINISHED;
                return VR_RC_MIP_TERM_FEAS;
            }
            // This does not leave the loop by itself; the loop condition does, once have_incumbent
            // is set.
            if (o.mip_heuristic_terminate == VR_MIP_HEUR_TERMINATE_FEASIBLE) run->state = MINLP_BUILD_METHOD;
        } else if (r == -2) {
            vrn_printf(vc, "Vorano heuristic failed; terminating heuristic.\n");
            break;
        }
        // Tested after the round's point has been offered, so a point found in the last round
        // still counts for the choice of code.
        if (MINLPtimeIsUp(vc)) {
            run->state = MINLP_FINISHED;
            return run->have_incumbent ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS;
        }
    }
    if (HEURgetIter(heur) >= o.mip_heuristic_maxit)
        vrn_printf(vc, "Vorano heuristic terminating at iteration limit.\n");
    if (o.mip_heuristic_terminate == VR_MIP_HEUR_TERMINATE_LIMIT && run->have_incumbent)
        vrn_printf(vc, "Vorano heuristic found an integer feasible point.\n");
    return kMinlpGoOn;
}

// The serial branch and bound's start: when the root cutting-plane loop did
// not run, the lifted-cut arrays are made and cuts separated once at the
// root with its relaxation point and multipliers; then the root's cut
// counts from its pool of generated cuts.
void separateAtRootOnce(MinlpType *run)
{
    VR_context *vc = run->vc;
    MinlpNodeType *root = MINLPBgetRoot(run);
    if (root == nullptr) return;
    MinlpCutPoolType *pool = NODEgetGenCutPool(root);
    // Separation works on the root's problem instance, so it is skipped when that has been freed.
    if (!run->root_cut_loop_ran && pool != nullptr && NODEgetVConly(root) != nullptr) {
        if (vc->opt.mip_knapsack == VR_MIP_KNAPSACK_TREE) initExtraArraysLiftedCuts(vc);
        // A local vector, so that the caller's point survives the separation.
        std::vector<double> x(static_cast<size_t>(vc->num_vars));
        if (NODEgetRelaxationSol(root, x.data()))
            minlpCallCutSeparation(vc, NODEgetVConly(root), 1, pool, x.data(), run->root_lambda, nullptr, 0);
    }
    if (pool == nullptr) return;
    // Done even when no separation took place, since the pool may already hold cuts from the root
    // setup.
    NODEsetNumCheckAppCuts(root, poolGetNumGlobalCuts(pool));
    BBupdateNodeCutCounts(root);
}

// The dive from the root: a point it finds is offered as incumbent, and
// with mip_terminate feasible the run ends with it.
int diveAtRoot(MinlpType *run, const MinlpRunArgs &a)
{
    VR_context *vc = run->vc;
    MinlpNodeType *root = MINLPBgetRoot(run);
    int iterations = 0;
    double f1 = 0.0, f2 = 0.0, f3 = 0.0, f4 = 0.0;
    // No point found is no error: the run goes on to the search.
    if (!NODEdivingHeuristic(vc, root, a.x, a.lambda, a.obj, a.c, &iterations, &f1, &f2, &f3, &f4)) return kMinlpGoOn;
    MINLPBupdateIncumbentAndTree(run, a.x, a.lambda, a.c, *a.obj, f1, f2, f3, f4);
    if (vc->opt.mip_terminate != VR_MIP_TERMINATE_FEASIBLE) return kMinlpGoOn;
    // Same order as in runSearch: the row overwrites a.x and a.obj, then the incumbent is fetched
    // into them.
    headingAndFirstRow(run, a.x, a.obj);
    MINLPBgetIncumbent(run, a.obj, a.x, a.lambda, a.c);
    run->state = MINLP_FINISHED;
    return VR_RC_MIP_TERM_FEAS;
}

}  // namespace

int minlpHeuristics(MinlpType *run, const MinlpRunArgs &a)
{
    // The dive goes first, so its incumbent can spare the search that follows.
    if (run->vc->opt.mip_heuristic_diving > 0)
        if (const int r = diveAtRoot(run, a); r != kMinlpGoOn) return r;
    if (searchWanted(run))
        if (const int r = runSearch(run, a); r != kMinlpGoOn) return r;
    // Reached with or without an incumbent; the heuristics need not succeed for the method to be
    // built.
    run->state = MINLP_BUILD_METHOD;
    return kMinlpGoOn;
}

int minlpBuildMethod(MinlpType *run, const MinlpRunArgs &a)
{
    VR_context *vc = run->vc;
    switch (vc->opt.mip_method) {
    case VR_MIP_METHOD_HQG:
        vrn_printf(vc, "Vorano using Hybrid QG method.\n");
        HQGconstruct(vc, run->debug, run->debug_file, run, run->tree, run->pseudo_costs, run->lincons, run->var_lobnds,
                     run->var_upbnds);
        headingAndFirstRow(run, a.x, a.obj);
        break;
    case VR_MIP_METHOD_MISQP:
        vrn_printf(vc, "Vorano using Mixed-Integer Sequential Quadratic Programming (MISQP) method.\n");
        MISQPconstruct(vc, run->debug, run->debug_file, run, run->var_lobnds, run->var_upbnds);
        // No first row is printed for MISQP, and under multistart no heading either.
        if (vc->opt.ms_enable != VR_MULTISTART_YES) printNodeIterHeading(vc, vc->opt.mip_outlevel);
        break;
    case VRN_MIP_METHOD_SERIAL_BB:
        vrn_printf(vc, "Vorano using Branch and Bound method.\n");
        BBconstruct(vc, run->debug, run->debug_file, run, run->tree, run->pseudo_costs, run->lincons, run->var_lobnds,
                    run->var_upbnds);
        // Comes after BBconstruct and before the first row, so the cuts are in the root's pool
        // before the log starts.
        separateAtRootOnce(run);
        headingAndFirstRow(run, a.x, a.obj);
        break;
    // A method outside the three builds nothing and puts the run into MINLP_FAILED.
    default:
        vrn_printf(vc, "*** Reached unknown state %d  <MINLPrun>.\n", run->state);
        run->state = MINLP_FAILED;
        return VR_RC_INTERNAL_ERROR;
    }
    run->state = MINLP_SOLVE_METHOD;
    return kMinlpGoOn;
}

int minlpSolveMethod(MinlpType *run, const MinlpRunArgs &a)
{
    VR_context *vc = run->vc;
    if (vc->opt.mip_method == VR_MIP_METHOD_MISQP) {
        const int r = MISQPsolve(run->misqp, a.x, a.lambda, a.evalStatus, a.obj, a.c, a.objGrad, a.jac, a.hess,
                                 a.hessVector, a.userParams);
        // The run's flag is refreshed from the context, which is where it is read from after a
        // MISQP solve.
        run->have_incumbent = vc->have_incumbent;
        return r;
    }
    // Anything but serial branch and bound goes to HQG here, which holds because minlpBuildMethod
    // rejects unknown methods.
    const int r = vc->opt.mip_method == VRN_MIP_METHOD_SERIAL_BB
                      ? BBsolve(run->bb, a.x, a.lambda, a.evalStatus, a.obj, a.c, a.objGrad, a.jac, a.hess,
                                a.hessVector, a.userParams)
                      : HQGsolve(run->hqg, a.x, a.lambda, a.evalStatus, a.obj, a.c, a.objGrad, a.jac, a.hess,
                                 a.hessVector, a.userParams);
    // The tree is dumped for codes of 0 or below; a positive code is returned without a dump.
    if (run->debug == 1 && r <= 0 && run->debug_file != nullptr)
        TREEdump(run->debug_file, run->tree, "Finished optimizing");
    return r;
}

// States 3 to 6 of the run of the serial methods: the node tree and the
// root's pool, the start point as the first incumbent, the root relaxation
// with its cutting-plane loop, and the shortcut of an integral root.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/output.h"
#include "core/params.h"
#include "core/timers.h"
#include "cuts/lincons.h"
#include "cuts/pool.h"
#include "cuts/sep_driver.h"
#include "cuts/sep_stats.h"
#include "eval/eval.h"
#include "mip/mip_build.h"
#include "mip/mip_node.h"
#include "mip/mip_nodecuts.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_pseudo.h"
#include "mip/mip_run_states.h"
#include "mip/mip_stats.h"
#include "mip/mip_tree.h"

namespace {

// Sets up the node tree, tries the start point, solves the root relaxation and tightens it with
// cuts, and finishes at once when that root is integral. The four steps hand over through
// run->state, and the root's problem instance is rebuilt between them as a relaxation or with its
// integers fixed, so each solve depends on the NODEinit call before it. Solve codes steer the
// path: positive ones go straight back to the caller, 0 to -199 count as usable, and lower ones
// are sorted by hundreds. The root's point, multipliers and bound are kept in the run and the node
// for the heuristics and methods that come later.
constexpr int kWallNodes = 24, kWallRoot = 25, kWallFixedInt = 27;
// The pass counter starts at 1 and is raised before the test, so after pass 21 it is 22 and the
// loop stops.
constexpr int kMaxRootCutPasses = 21;

void debugText(const MinlpType *run, const char *text)
{
    if (run->debug_file == nullptr) return;
    std::fputs(text, run->debug_file);
    // Flushed at once so that the text is in the file even if the run ends abruptly.
    std::fflush(run->debug_file);
}

// Decides whether run->pseudo_costs is built at all; minlpRootSolve tests the pointer, not the
// rule.
bool branchRuleUsesPseudoCosts(const VR_context *vc)
{
    return vc->opt.mip_branchrule == VR_MIP_BRANCH_PSEUDOCOST || vc->opt.mip_branchrule == VR_MIP_BRANCH_STRONG;
}

void copyDoubles(double *dst, const double *src, int64_t n)
{
    // With n of 0 neither pointer is touched.
    if (n > 0) std::copy(src, src + n, dst);
}

// Both 1 and 2 switch a cut family on for the root; 0 and other values do not.
bool rootCutOption(int32_t value) { return value == 1 || value == 2; }

// What a node solve reports besides its code.
struct Solved {
    // The code is kept raw, because each caller sorts its ranges in its own way.
    int code = 0;
    int iterations = 0;
    double absFeas = 0.0, relFeas = 0.0, absOpt = 0.0, relOpt = 0.0, seconds = 0.0;
};

Solved solveNode(MinlpNodeType *node, MinlpType *run, double *x, double *lambda, double *obj, double *c)
{
    Solved s;
    s.code = NODEsolveRelaxation(node, x, lambda, obj, c, run, &s.iterations, &s.absFeas, &s.relFeas, &s.absOpt,
                                 &s.relOpt, &s.seconds);
    return s;
}

void record(MinlpType *run, MinlpNodeType *node, const Solved &s, double obj)
{
    // The time recorded is the node's evaluation time, not the seconds returned by the solve.
    MINLPBupdateVoranoInfo(s.code, run, node, s.iterations, obj, MINLPnodeEvalSeconds(node));
}

// The manager's unapplied cuts into the root's pool of generated cuts, as
// global cuts. A cut equal in its terms and lower bound to one held already
// goes through the duplicate rule: a looser one is dropped, a tighter one
// is added and lowers the held cut's upper bound.
void copyRootCutsIntoPool(MinlpType *run, MinlpNodeType *root)
{
    VR_context *vc = run->vc;
    MinlpLinConsType *mgr = run->lincons;
    MinlpCutPoolType *pool = NODEgetGenCutPool(root);
    // These arrays are shared by all cuts of the manager. They are fetched once, which is sound as
    // long as the loop adds nothing to the manager.
    const int *vars = MINLPLCgetJacVars(mgr);
    const double *vals = MINLPLCgetJacValues(mgr);
    const double *lbs = MINLPLCgetCLoBnds(mgr), *ubs = MINLPLCgetCUpBnds(mgr);
    for (const MinlpLinCutType *cut = MINLPLCgetUnappliedCuts(mgr); cut != nullptr;) {
        const int nnz = MINLPCutGetNnz(cut);
        // A cut is a slice of the shared arrays: with start 10 and 3 terms it uses entries 10 to
        // 12. Variables and coefficients have separate starts.
        const int *cv = vars + MINLPCutGetStrVarId(cut);
        const double *cc = vals + MINLPCutGetStrCoefId(cut);
        // Bounds are found by the cut's row, not by its place in the list.
        const double lb = lbs[cut->row], ub = ubs[cut->row];
        const uint64_t key = MINLPCutGetHashKey(cut);
        // These defaults let a cut whose key is unknown to the pool go in without any comparison.
        int isNew = 1, tighter = 0, index = -1;
        // An equal key is just a hint, as different cuts can share a hash; manageCollision looks
        // at the terms and bounds to decide.
        if (poolTestHash(pool, key))
            manageCollision(pool, vc->num_vars, &isNew, &tighter, &index, nnz, lb, ub, vc->opt.bndrange, cv, cc, key);
        // If the held cut has upper bound 5 and the new one 3, the held cut is lowered to 3 as
        // well. The index test guards against no held cut having been named.
        if (tighter != 0 && index >= 0) poolSetCutUb(pool, index, ub);
        if (isNew != 0) {
            int slot = -1;
            // The second call needs the slot from the first, so it is skipped when no slot was
            // given; the scope is set after both succeed.
            if (poolAddCutOneHash(pool, &slot, key) < 0 || poolAddCutLinStructOne(pool, nnz, slot, cv, cc, lb, ub) < 0)
                std::printf("Error when adding linear structure to cut %d in root node pool of generated cuts.\n",
                            cut->own);
            else
                poolSetCutScope(pool, slot, MINLP_SCOPE_GLOBAL);
        }
        // The list is linked by ids, and a negative id ends it.
        const int next = MINLPCutIdNext(cut);
        cut = next >= 0 ? MINLPLCgetCutFromId(mgr, next) : nullptr;
    }
}

// The root's counts of pooled global, generated and local cuts from its pool.
void updateRootCutCounts(MinlpNodeType *root)
{
    // The pool must exist here; rootCuttingPlaneLoop returns early without one.
    const MinlpCutPoolType *pool = NODEgetGenCutPool(root);
    NODEsetNumCheckAppCuts(root, poolGetNumGlobalCuts(pool));
    NODEsetNumGenCuts(root, poolGetNumCuts(pool));
    NODEsetNumLocalCuts(root, poolGetNumLocalCuts(pool));
}

// Cuts the node separators added so far, over the six families.
int separatedCuts(VR_context *vc)
{
    const CutSepStatsSet *set = cutSepStatsSetOf(vc);
    int sum = 0;
    // The counters add up over the run, so the cutting-plane loop compares two totals to see
    // whether a pass found anything.
    for (const CutSepStats &r : set->records) sum += r.tree_cuts;
    return sum;
}

void debugFamilies(const MinlpType *run)
{
    std::FILE *f = run->debug_file;
    if (f == nullptr) return;
    const CutSepStatsSet *set = cutSepStatsSetOf(run->vc);
    // The order must match that of the records in the statistics set, as line k is printed with
    // record k.
    static const char *const kLines[] = {
        "\t# of knapsack cuts                = %8d\n", "\t# of zerohalf cuts                = %8d\n",
        "\t# of clique cuts                  = %8d\n", "\t# of mixed integer rounding cuts  = %8d\n",
        "\t# of lift and project cuts        = %8d\n"};
    for (int k = 0; k < 5; ++k) std::fprintf(f, kLines[k], set->records[k].tree_cuts);
    std::fflush(f);
}

void separateAtRoot(MinlpType *run, MinlpNodeType *root, double *x, double *lambda)
{
    minlpCallCutSeparation(run->vc, NODEgetVConly(root), 1, NODEgetGenCutPool(root), x, lambda, nullptr, 0);
}

// The root cutting-plane loop after the first root solve (code r): while
// separation finds cuts and the bound improves by at least
// mip_cutting_plane_reltol, the root relaxation is rebuilt with the cuts and
// solved again, at most 21 times. Returns the code of the last solve.
int rootCuttingPlaneLoop(MinlpType *run, const MinlpRunArgs &a, int r, Solved &last)
{
    VR_context *vc = run->vc;
    MinlpNodeType *root = MINLPBgetRoot(run);
    // Without a pool there is nowhere to put cuts, so the first solve's code stands.
    if (NODEgetGenCutPool(root) == nullptr) return r;
    vrn_printf(vc, "Vorano performing root node cutting plane algorithm\n");
    separateAtRoot(run, root, a.x, a.lambda);
    // Tells the branch and bound start not to separate at the root again. It is set even if no
    // cuts are found.
    run->root_cut_loop_ran = 1;
    int cuts = separatedCuts(vc);
    if (std::FILE *f = run->debug_file) {
        std::fprintf(f, "Launching root cutting plane. obj = %e\n", *a.obj);
        std::fprintf(f, "\tInitial # global cuts = %i.\n", NODEgetNumCheckAppCuts(root));
        std::fprintf(f, "\tInitial # gen cuts = %i.\n", NODEgetNumGenCuts(root));
        std::fprintf(f, "\tInitial # local cuts = %i.\n", NODEgetNumLocalCuts(root));
        debugFamilies(run);
    }
    // The first solve's result stays in a.x, a.obj and last, so the caller can use it as if no
    // loop had been asked for.
    if (cuts <= 0 || r != 0) {
        if (std::FILE *f = run->debug_file) {
            std::fprintf(f,
                         "Root cutting plane has not been launched. %i cuts deduced from root node relaxation "
                         "(return code=%i)\n",
                         cuts, r);
            std::fflush(f);
        }
        return r;
    }
    int k = 1;
    bool grew = false;
    double improvement = 0.0;
    do {
        // Saved before the solve overwrites *a.obj, as the improvement is measured against it.
        const double previous = *a.obj;
        separateAtRoot(run, root, a.x, a.lambda);
        updateRootCutCounts(root);
        // Cleared before the root is rebuilt and not put back here, so both requests are still 0
        // when the loop is left.
        vc->gmi_cuts_wanted = 0;
        vc->liftproject_cuts_wanted = 0;
        // The new cuts take effect through this rebuild; NODEinitAppRelaxation reports success as
        // 1.
        const int built =
            NODEinitAppRelaxation(vc, run->lincons, run->var_lobnds, run->var_upbnds, root, run->cuts_active);
        if (built != 1) return built;
        // Each pass replaces last, so the caller records the final solve and not the sum of all
        // passes.
        last = solveNode(root, run, a.x, a.lambda, a.obj, a.c);
        r = last.code;
        copyDoubles(run->root_x, a.x, vc->num_vars);
        improvement = minlpRootCutImprovement(vc->obj_goal, previous, *a.obj);
        const int now = separatedCuts(vc);
        if (std::FILE *f = run->debug_file) {
            std::fprintf(f, "Iteration %i obj = %e, improvement = %e, \n", k, *a.obj, improvement);
            std::fprintf(f, "\t# cuts = %i.\n", now);
            debugFamilies(run);
        }
        // With 5 cuts before the loop and 7 after the first pass's separation, the total grew and
        // another pass is possible; if it stays at 5, this pass is the last whatever the bound
        // did.
        grew = now > cuts;
        cuts = now;
        ++k;
        if (r != 0 && run->debug_file != nullptr) {
            std::fprintf(run->debug_file,
                         "Root cutting plane stopped at iteration %i from non-zero return code from relaxation (%i)\n",
                         k - 1, r);
            std::fflush(run->debug_file);
        }
    } while (grew && improvement >= vc->opt.mip_cutting_plane_reltol && r == 0 && k <= kMaxRootCutPasses);
    vrn_printf(vc, "Root node cutting plane deduced %i cuts in %i iterations\n", cuts, k - 1);
    return r;
}

// A fixed-integer solve of the root at the integer values of x: its result
// offered as incumbent when the code is in [-199, 0]. Returns the code.
int solveRootFixed(MinlpType *run, MinlpNodeType *root, std::vector<double> &x, std::vector<double> &lambda,
                   std::vector<double> &c, double *obj)
{
    // Expects the root already built with its integers fixed. The vectors are the caller's copies,
    // so the run's own point is not changed.
    const Solved s = solveNode(root, run, x.data(), lambda.data(), obj, c.data());
    record(run, root, s, *obj);
    if (s.code <= 0) minlpDebugTimers(run, false, kWallNodes, kWallFixedInt);
    // Codes of -200 and below bring no usable point and are returned without touching the
    // incumbent.
    if (s.code >= -199 && s.code <= 0)
        MINLPBupdateIncumbentAndTree(run, x.data(), lambda.data(), c.data(), *obj, s.absFeas, s.relFeas, s.absOpt,
                                     s.relOpt);
    return s.code;
}

int endRun(MinlpType *run, int code)
{
    // For ends that are final; a positive solve code must not pass through here, as its step keeps
    // its state.
    run->state = MINLP_FINISHED;
    return code;
}

}  // namespace

// The relative change of the relaxation bound, (now - previous) /
// max(|previous|, 1e-8), signed so that a tightening bound counts as
// positive: a rise when minimising, a fall when maximising. A bound that
// loosens or stays gives 0 or less, which ends the loop.
double minlpRootCutImprovement(int32_t goal, double previous, double now)
{
    // From -100 to -98 the change is 2 / 100 = 0.02 when minimising and -0.02 when maximising. The
    // floor of 1e-8 avoids a division by zero when the previous bound is 0.
    const double change = (now - previous) / std::fmax(std::fabs(previous), 1e-8);
    return goal == VR_OBJGOAL_MAXIMIZE ? -change : change;
}

void minlpDebugTimers(const MinlpType *run, bool start, int slotA, int slotB)
{
    // Start and stop calls must name the same slots, and often lie in different steps of the run.
    if (run->debug != 1) return;
    TimerBlock *t = run->vc->timers;
    if (start) {
        startTimer(t, slotA);
        startTimer(t, slotB);
    } else {
        stopTimer(t, slotA);
        stopTimer(t, slotB);
    }
}

int minlpRootSetup(MinlpType *run, const MinlpRunArgs &a)
{
    VR_context *vc = run->vc;
    VrnParams &o = vc->opt;
    const int32_t sense = vc->obj_goal == VR_OBJGOAL_MAXIMIZE ? 1 : 0;
    run->tree = TREEconstruct(vc, o.mip_selectrule, run->debug, run->debug_file, sense, o.mip_outsub, run->warm_starts,
                              run->linear, run->cuts_active);
    // The root comes from the tree, so the tree has to be built before anything else here.
    MinlpNodeType *root = TREEgetRootNode(run->tree);
    // Knapsack, zero-half and clique options trigger this step; MIR or lift-and-project alone do
    // not.
    if (rootCutOption(o.mip_knapsack) || rootCutOption(o.mip_zerohalf) || rootCutOption(o.mip_clique)) {
        if (NODEgetGenCutPool(root) == nullptr) {
            // The options are changed in the context itself, so later steps see these cut families
            // as off too.
            o.mip_knapsack = o.mip_zerohalf = o.mip_mir = o.mip_clique = o.mip_liftproject = 0;
        } else {
            copyRootCutsIntoPool(run, root);
        }
    }
    const int32_t n = vc->num_vars, m = vc->num_cons;
    double f1 = 0.0, f2 = 0.0, f3 = 0.0, f4 = 0.0;
    // A start point that is not feasible is simply passed over, and the run goes on to the
    // relaxation.
    if (isInitPtFeasible(run, a.x, *a.obj, a.c, &f1, &f2, &f3, &f4)) {
        MINLPBupdateIncumbentAndTree(run, a.x, a.lambda, a.c, *a.obj, f1, f2, f3, f4);
        std::vector<int32_t> values(static_cast<size_t>(n));
        MINLPBgetIntegerValues(vc, a.x, values.data());
        if (const int r = MINLPBcheckBeforeNewVorano(run, "Initial point MINLP(y_k)")) return endRun(run, r);
        // The start point's integer values are fixed and the remaining variables optimised, which
        // may give a better incumbent than the point itself.
        const int built = NODEinitAppFixedInt(vc, run->lincons, run->var_lobnds, run->var_upbnds, values.data(), root);
        if (built != 1) {
            debugText(run, "ERROR: NODEinitAppFixedInt failed at initial point.\n");
            return endRun(run, built);
        }
        minlpDebugTimers(run, true, kWallNodes, kWallFixedInt);
        // Copies keep a.x as the start for the root relaxation. The multipliers need n + m
        // entries, one for each variable and constraint.
        std::vector<double> x(a.x, a.x + n), lambda(static_cast<size_t>(n) + m), c(static_cast<size_t>(m));
        double obj = *a.obj;
        // The code is not used: a failed solve here costs nothing but the chance of a better
        // incumbent.
        solveRootFixed(run, root, x, lambda, c, &obj);
        // The fixed-integer instance must go before the same node is built again as a relaxation.
        NODEfreeVC(root);
    }
    // Stays unbuilt for the other branching rules.
    if (branchRuleUsesPseudoCosts(vc)) run->pseudo_costs = PseudoCostsConstruct(vc);
    if (const int r = MINLPBcheckBeforeNewVorano(run, "Root MINLP-R")) return endRun(run, r);
    const int built = NODEinitAppRelaxation(vc, run->lincons, run->var_lobnds, run->var_upbnds, root, run->cuts_active);
    if (built != 1) {
        debugText(run, "ERROR: NODEinitAppRelaxation failed at root.\n");
        run->state = MINLP_FAILED;
        return built;
    }
    if (run->warm_starts) TREEstoreNodeVC(root, run->tree);
    vrn_printf(vc, "Vorano solving root node relaxation\n");
    MINLPincrementNumberNodesProcessed(run);
    // Stopped in minlpRootSolve once the solve returns a code of 0 or below.
    minlpDebugTimers(run, true, kWallNodes, kWallRoot);
    run->state = MINLP_ROOT_SOLVE;
    return kMinlpGoOn;
}

int minlpRootSolve(MinlpType *run, const MinlpRunArgs &a)
{
    VR_context *vc = run->vc;
    const VrnParams &o = vc->opt;
    MinlpNodeType *root = MINLPBgetRoot(run);
    Solved s = solveNode(root, run, a.x, a.lambda, a.obj, a.c);
    int r = s.code;
    // The state stays MINLP_ROOT_SOLVE and the timers run on, so the step can be entered again.
    if (r > 0) return r;
    copyDoubles(run->root_x, a.x, vc->num_vars);
    // A knapsack option of 2 allows the loop with serial branch and bound alone; under HQG it is
    // skipped even if root cuts are asked for.
    const bool loop =
        (o.mip_cutting_plane == VR_MIP_CUTTINGPLANE_ROOT || o.mip_cutting_plane == VR_MIP_CUTTINGPLANE_ALL) &&
        (o.mip_knapsack <= 1 || o.mip_method == VRN_MIP_METHOD_SERIAL_BB);
    // Both the code and s may be replaced, so all that follows judges the last solve.
    if (loop) r = rootCuttingPlaneLoop(run, a, r, s);
    record(run, root, s, *a.obj);
    if (r <= 0) minlpDebugTimers(run, false, kWallNodes, kWallRoot);
    const bool limit = r >= -499 && r <= -400;
    const bool infeasible = r >= -299 && r <= -200;
    // Code -410 goes on because a limit says nothing about feasibility. Code -205 goes on for a
    // nonconvex problem, where a local solver's infeasibility is no proof. The root is made active
    // without a relaxation bound being stored here.
    if (limit || (infeasible && !run->convex)) {
        TREEaddToActiveList(root, run->tree);
        run->state = MINLP_HEURISTICS;
        return kMinlpGoOn;
    }
    // What is left after this test are codes 0 to -199. An infeasible convex relaxation ends the
    // run, since no integer point can then exist.
    if (infeasible || r < -499 || (r >= -399 && r <= -300)) {
        if (!run->warm_starts) NODEfreeVC(root);
        return endRun(run, r);
    }
    // Stored for later readers: the first log row and the separation at the start of branch and
    // bound fetch this point from the node.
    NODEsetRelaxationSol(a.x, root, *a.obj);
    NODEsetRelaxationBound(root, *a.obj);
    copyDoubles(run->root_lambda, a.lambda, static_cast<int64_t>(vc->num_vars) + vc->num_cons);
    TREEaddToActiveList(root, run->tree);
    if (run->pseudo_costs != nullptr) {
        // The costs start from the objective gradient at the root point.
        std::vector<double> c(static_cast<size_t>(vc->num_cons));
        // The objective and constraint values go to locals, so the solved root's a.obj and a.c are
        // kept; a.objGrad and a.jac are overwritten.
        double obj = *a.obj;
        evaluateGA(vc, a.x, nullptr, &obj, c.data(), a.objGrad, a.jac, nullptr, nullptr, nullptr, nullptr, nullptr,
                   a.userParams);
        // Reads a.objGrad, so the gradient evaluation has to come first.
        PseudoCostsInit(a.objGrad, run->pseudo_costs);
    }
    // With no fractional integer variable the heuristics are skipped, and the run solves once more
    // with the integers fixed.
    run->state = MINLPBcountIntInfeasVars(vc, a.x) > 0 ? MINLP_HEURISTICS : MINLP_ROOT_FIXED_SETUP;
    return kMinlpGoOn;
}

int minlpRootFixedSetup(MinlpType *run, const MinlpRunArgs &a)
{
    VR_context *vc = run->vc;
    MinlpNodeType *root = MINLPBgetRoot(run);
    std::vector<int32_t> values(static_cast<size_t>(vc->num_vars));
    // Takes the integer values from the relaxation point still held in a.x.
    MINLPBgetIntegerValues(vc, a.x, values.data());
    if (const int r = MINLPBcheckBeforeNewVorano(run, "Root MINLP(y_k)")) return endRun(run, r);
    // Marked before the rebuild, so that the flag is already set when the fixed problem is made.
    if (run->warm_starts) NODEsetWarmStarted(root, 1);
    const int built = NODEinitAppFixedInt(vc, run->lincons, run->var_lobnds, run->var_upbnds, values.data(), root);
    if (built != 1) {
        debugText(run, "ERROR: NODEinitAppFixedInt failed at root.\n");
        return endRun(run, built);
    }
    // Stopped in minlpRootFixedSolve.
    minlpDebugTimers(run, true, kWallNodes, kWallFixedInt);
    run->state = MINLP_ROOT_FIXED_SOLVE;
    return kMinlpGoOn;
}

int minlpRootFixedSolve(MinlpType *run, const MinlpRunArgs &a)
{
    VR_context *vc = run->vc;
    MinlpNodeType *root = MINLPBgetRoot(run);
    const Solved s = solveNode(root, run, a.x, a.lambda, a.obj, a.c);
    // The state is unchanged and the timers still run, so this step can be repeated.
    if (s.code > 0) return s.code;
    record(run, root, s, *a.obj);
    minlpDebugTimers(run, false, kWallNodes, kWallFixedInt);
    // A usable point ends the whole run with 0, even if the solve's own code was, say, -100: no
    // tree search follows an integral root.
    if (s.code >= -199) {
        MINLPBupdateIncumbentAndTree(run, a.x, a.lambda, a.c, *a.obj, s.absFeas, s.relFeas, s.absOpt, s.relOpt);
        printNodeIterHeading(vc, vc->opt.mip_outlevel);
        // The count of infeasible integer variables is 0 because all of them were fixed.
        printNodeFirstIter(run, vc->opt.mip_outlevel, 0, *a.obj);
        if (!run->warm_starts) NODEfreeVC(root);
        return endRun(run, 0);
    }
    // With warm starts the instance is left in place; otherwise it is freed before the run ends
    // with the solve's own code.
    if (!run->warm_starts) NODEfreeVC(root);
    return endRun(run, s.code);
}

// BBsolve: the state machine of the serial branch and bound.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/output.h"
#include "core/timers.h"
#include "cuts/sep_driver.h"
#include "mip/bb.h"
#include "mip/mip_branch.h"
#include "mip/mip_build.h"
#include "mip/mip_dive.h"
#include "mip/mip_node.h"
#include "mip/mip_nodecuts.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_pseudo.h"
#include "mip/mip_round.h"
#include "mip/mip_run.h"
#include "mip/mip_run_states.h"
#include "mip/mip_strong.h"
#include "mip/mip_tree.h"

namespace {

// minlpDebugTimers gets kWallNodes with the slot of the relaxation or of the fixed-integer solve,
// once with true before the solve and once with false in record(). The rounding and
// strong-branching slots go straight to startTimer and stopTimer.
constexpr int kWallNodes = 24, kWallRelaxed = 26, kWallFixedInt = 27, kWallRounding = 31, kWallStrong = 32;
// Diving runs at nodes 999, 1999, ... while no incumbent exists.
constexpr int kDiveEvery = 1000;
// A relaxation called infeasible whose point is this close to feasible is
// taken for a failed solve, not for a proof.
constexpr double kInfeasibleButFeasible = 1e-4;
// The code of a node whose relaxation the no-relaxation rule skipped.
constexpr int kNoRelaxCode = -999;

// The caller's arrays for one BBsolve call, borrowed and not owned. The states pass results to
// each other through them: stateSolve leaves the point in x, stateCount counts on it and branch()
// splits on it, so a heuristic that writes there must put the node's point back.
struct Args {
    double *x, *lambda;
    double *obj, *c, *objGrad, *jac;
};

// What a node solve reports besides its code.
struct Solved {
    // Positive codes leave BBsolve at once with the state kept; the others are sorted by isSuccess
    // and isInfeasible below.
    int code = 0;
    int iterations = 0;
    double absFeas = 0.0, relFeas = 0.0, absOpt = 0.0, relOpt = 0.0, seconds = 0.0;
};

VR_context *vcOf(const BbType *bb) { return bb->vc; }
const VrnParams &optOf(const BbType *bb) { return bb->vc->opt; }

void debugText(const BbType *bb, const char *text)
{
    if (bb->debug_file == nullptr) return;
    std::fputs(text, bb->debug_file);
    std::fflush(bb->debug_file);
}

// Ends the run with a final code, which may also be a good one: 0 for a closed gap comes through
// here too. With BB_DONE set, a further call would skip the pass tests and fall into the default
// case of BBsolve.
int fail(BbType *bb, int code)
{
    bb->state = BB_DONE;
    return code;
}

// Codes split by range: 0 to -199 solved, -200 to -299 infeasible. A code such as -400 is neither,
// and the states treat it as a failed solve whose region must still be searched, unless it is one
// of the two codes that end the run.
bool isSuccess(int code) { return code >= -199 && code <= 0; }
bool isInfeasible(int code) { return code >= -299 && code <= -200; }
// The two codes with which NODEinitAppRelaxation reports an empty region before any solve.
// stateSolve also exempts them from the near-feasible test, so such a node is closed whatever
// residual is reported.
bool builtInfeasible(int code) { return code == VR_RC_INFEAS_VAR_BOUNDS || code == VR_RC_INFEAS_CON_BOUNDS; }

void row(BbType *bb, int count, int code, int kind, double obj)
{
    printNodeIter(bb->run, MINLP_LOG_BB, count, code, kind, obj);
}

// The node's instance goes, unless the run keeps it for warm starts.
void freeInstance(BbType *bb, MinlpNodeType *node)
{
    // Null is allowed because stateStart can leave no current node, and passTests calls this
    // without checking.
    if (node != nullptr && !bb->run->warm_starts) NODEfreeVC(node);
}

// mip_terminate 2: the nodes processed when the first node was found
// infeasible or integral.
void noteLeaf(BbType *bb)
{
    // A negative value means no leaf was seen yet, so only the first one is recorded; stateSelect
    // later stops at twice this count.
    if (optOf(bb).mip_terminate == VR_MIP_TERMINATE_HEURISTIC && bb->early_stop_nodes < 0)
        bb->early_stop_nodes = MINLPgetNumberNodesProcessed(bb->run);
}

// Nothing in the node's region: it closes with an impossible bound.
void closeInfeasible(BbType *bb, MinlpNodeType *node, int code, double obj)
{
    MINLPBcloseNodeInfeasible(bb->run, node, bb->cuts_active);
    row(bb, -1, code, BB_ROW_PRUNED, obj);
    bb->state = BB_SELECT;
}

// A node whose solve failed is branched on at the midpoints of the integer
// bounds it has, so that its region is still searched.
void branchAtMidpoints(BbType *bb, MinlpNodeType *node, int code, double *x)
{
    VR_context *vc = vcOf(bb);
    row(bb, -1, code, BB_ROW_PLAIN, 0.0);
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        // Types 1 and 2 are the integer ones; variables of other types keep the value the failed
        // solve left in x.
        if (vc->var_types[j] != 1 && vc->var_types[j] != 2) continue;
        const double lo = NODEgetVarLoBnd(node, bb->var_lobnds, j), up = NODEgetVarUpBnd(node, bb->var_upbnds, j);
        const double inf = vc->opt.bndrange;
        // Bounds 0 and 5 give 2.5, and a variable fixed at 3 gets 3. With a bound missing on
        // either side there is no midpoint, so the value in x stays.
        if (lo > -inf && up < inf) x[j] = 0.5 * (lo + up);
    }
    // Should branching find nothing to split, the node closes as failed rather than as proved
    // infeasible.
    bb->leaf_status = MINLP_NODE_SOLVE_FAILED;
    bb->state = BB_BRANCH;
}

Solved solve(BbType *bb, MinlpNodeType *node, const Args &a)
{
    Solved s;
    // The point, multipliers, objective and constraint values go straight into the caller's
    // arrays; only the code and the measures come back in Solved.
    s.code = NODEsolveRelaxation(node, a.x, a.lambda, a.obj, a.c, bb->run, &s.iterations, &s.absFeas, &s.relFeas,
                                 &s.absOpt, &s.relOpt, &s.seconds);
    return s;
}

void record(BbType *bb, MinlpNodeType *node, const Solved &s, double obj, int slot)
{
    MINLPBupdateVoranoInfo(s.code, bb->run, node, s.iterations, obj, MINLPnodeEvalSeconds(node));
    // Both callers return early on a positive code from solve(), so only the cutting-plane loop
    // can still bring one here; the timers then keep running.
    if (s.code <= 0) minlpDebugTimers(bb->run, false, kWallNodes, slot);
}

// A pool of pooled cuts serves one solve of a node that is not the root.
void releasePool(MinlpNodeType *node)
{
    if (!NODEisRoot(node)) NODEfreeCutPool(node);
}

bool logOn(const BbType *bb) { return optOf(bb).mip_outlevel != VR_MIP_OUTLEVEL_NONE; }

// The gap and time tests that open every pass of the main loop.
int passTests(BbType *bb, const Args &a)
{
    VR_context *vc = vcOf(bb);
    MinlpType *run = bb->run;
    // The gap is tested before the time, so a run that closes its gap in the same pass in which
    // time runs out still returns 0.
    if (MINLPgapIsClosed(run)) {
        MINLPupdateSolutionInfo(run, nullptr);
        freeInstance(bb, bb->node);
        debugText(bb, "Stopping because optimality gap is small enough.\n");
        // An interval of zero or less becomes 1, which also keeps the modulo below defined. With
        // interval 10 and 37 nodes the closing row is printed, since 37 % 10 is 7; at 40 nodes, or
        // with interval 1, it is left out.
        const int interval = vc->opt.mip_outinterval > 0 ? vc->opt.mip_outinterval : 1;
        if (logOn(bb) && MINLPgetNumberNodesProcessed(run) % interval != 0)
            row(bb, bb->frac_count, 0, BB_ROW_LAST, MINLPBgetIncumbentObj(run));
        // The arrays still hold the last node's point, so the best solution is copied over it
        // before returning.
        MINLPBgetIncumbent(run, a.obj, a.x, a.lambda, a.c);
        return fail(bb, 0);
    }
    if (MINLPtimeIsUp(vc)) {
        freeInstance(bb, bb->node);
        return fail(bb, MINLPBhaveIncumbent(run) ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS);
    }
    return kMinlpGoOn;
}

// ---- The states ----

int stateStart(BbType *bb, const Args &a)
{
    VR_context *vc = vcOf(bb);
    // The root's multipliers beside its point, for the separation after
    // branching on it.
    std::copy(bb->run->root_lambda, bb->run->root_lambda + vc->num_vars + vc->num_cons, a.lambda);
    bb->node = TREEselectNode(nullptr, bb->tree, MINLPBgetIncumbentObj(bb->run));
    bb->rounding = 0;
    bb->strong_started = bb->strong_finished = 0;
    // The root came back: the run solved it already, so it is branched on.
    bb->state = bb->node != nullptr ? BB_BRANCH : BB_SELECT;
    // The default for the root as well: its relaxation was solved by the run, not here, so no
    // fixed problem has earned it another status.
    bb->leaf_status = MINLP_NODE_SOLVE_FAILED;
    return kMinlpGoOn;
}

int stateSelect(BbType *bb, const Args &a)
{
    VR_context *vc = vcOf(bb);
    MinlpType *run = bb->run;
    MinlpNodeType *current = bb->node;
    if (current != nullptr) {
        // The node just finished is accounted for before its instance goes and before the next one
        // is chosen.
        const int r = MINLPupdateSolutionInfo(run, current);
        if (r < 0) return fail(bb, r);
        freeInstance(bb, current);
    }
    const bool incumbent = MINLPBhaveIncumbent(run) != 0;
    const int nodes = MINLPgetNumberNodesProcessed(run);
    const int e = bb->early_stop_nodes;
    // The test comes before the next node is counted, so a limit of 100 stops the run once 100
    // nodes are processed. A limit of zero or less means none. The early stop doubles the count at
    // the first leaf: a first leaf at node 40 ends the run at 80.
    if ((vc->opt.mip_maxnodes > 0 && nodes >= vc->opt.mip_maxnodes) || (e > 0 && nodes >= 2 * e))
        return fail(bb, incumbent ? VR_RC_MIP_NODE_LIMIT_FEAS : VR_RC_MIP_NODE_LIMIT_INFEAS);
    MinlpNodeType *next = TREEselectNode(current, bb->tree, MINLPBgetIncumbentObj(run));
    if (bb->debug_file != nullptr) {
        std::fprintf(bb->debug_file, "Selected the next node for MINLP BB to be (%p).\n", static_cast<void *>(next));
        NODEdump(bb->debug_file, next, "Next selected node");
    }
    if (next == nullptr) {
        debugText(bb, "No more nodes in the tree, all done.\n");
        // The previous node's instance was dealt with above, so no current node is left behind for
        // later calls to touch.
        bb->node = nullptr;
        MINLPBgetIncumbent(run, a.obj, a.x, a.lambda, a.c);
        return fail(bb, incumbent ? VR_RC_MIP_EXH_FEAS : VR_RC_MIP_EXH_INFEAS);
    }
    bb->node = next;
    // -1 means not counted yet, since 0 is a real count, that of an integral point.
    bb->frac_count = -1;
    bb->leaf_status = MINLP_NODE_SOLVE_FAILED;
    MINLPincrementNumberNodesProcessed(run);
    // Such a node skips building, solving and counting and goes straight to branching. No new
    // point is computed for it, so x is still what the previous states left there.
    if (NODEnoRelax(vc, next) == 1) {
        NODEinitNoRelax(vc, next, bb->cuts_active);
        bb->node_code = kNoRelaxCode;
        row(bb, -1, kNoRelaxCode, BB_ROW_PLAIN, 0.0);
        bb->state = BB_BRANCH;
        return kMinlpGoOn;
    }
    bb->state = BB_BUILD;
    return kMinlpGoOn;
}

int stateBuild(BbType *bb, const Args &a)
{
    VR_context *vc = vcOf(bb);
    MinlpNodeType *node = bb->node;
    // Zero means go on; any other value ends the run with that code.
    if (const int r = MINLPBcheckBeforeNewVorano(bb->run, "BB MINLP-R")) return fail(bb, r);
    // With warm starts the tree's one instance and its work arrays are handed to each node in
    // turn, which is why freeInstance must leave them alone in that mode. This has to happen
    // before the relaxation is built into the node.
    if (bb->run->warm_starts) {
        const MinlpTreeType *t = bb->tree;
        NODEinitForWarmStart(TREEgetNodeVC(t), TREEgetNodeEW(t), TREEgetNodeX(t), TREEgetNodeY(t), TREEgetNodeC(t),
                             TREEgetNodeG(t), TREEgetNodeJ(t), TREEgetNodeH(t), TREEgetNodeHV(t),
                             TREEgetNodeAppClbkX(t), TREEgetNodeAppClbkY(t), node);
    }
    // Returns 1 when the relaxation is ready. The two bound codes close the node without a solve,
    // and anything else ends the run.
    const int r = NODEinitAppRelaxation(vc, bb->cut_rows, bb->var_lobnds, bb->var_upbnds, node, bb->cuts_active);
    bb->frac_count = -1;
    if (builtInfeasible(r)) {
        noteLeaf(bb);
        bb->node_code = r;
        closeInfeasible(bb, node, r, 0.0);
        (void)a;
        return kMinlpGoOn;
    }
    if (r != 1) {
        debugText(bb, "ERROR: NODEinitAppRelaxation failed.\n");
        return fail(bb, r);
    }
    // Started here rather than in stateSolve, so a solve resumed after a positive code does not
    // start the timers a second time.
    minlpDebugTimers(bb->run, true, kWallNodes, kWallRelaxed);
    bb->state = BB_SOLVE;
    return kMinlpGoOn;
}

int stateSolve(BbType *bb, const Args &a)
{
    VR_context *vc = vcOf(bb);
    MinlpNodeType *node = bb->node;
    Solved s = solve(bb, node, a);
    // Returned without fail(), so the state stays BB_SOLVE and the next BBsolve call takes up the
    // solve of the same node.
    if (s.code > 0) return s.code;
    // The cutting-plane loop may replace the code, the point and the measures, so everything below
    // judges its final result and not the first solve.
    if (vc->opt.mip_cutting_plane == VR_MIP_CUTTINGPLANE_ALL)
        s.code = NODEperformCuttingPlane2(bb, node, a.x, a.lambda, s.code, a.obj, a.c, &s.iterations, &s.absFeas,
                                          &s.relFeas, &s.absOpt, &s.relOpt, &s.seconds);
    record(bb, node, s, *a.obj, kWallRelaxed);
    // The number of pooled cuts must be read before releasePool frees the pool.
    NODEsetNumCheckAppCuts(node, NODEgetNumPooledCuts(node));
    releasePool(node);
    const int code = s.code;
    bb->node_code = code;
    if (isInfeasible(code)) {
        // Counts as a leaf even if the node is then branched on because its point was nearly
        // feasible.
        noteLeaf(bb);
        // A point this close to feasible does not prove the region empty.
        if (s.absFeas < kInfeasibleButFeasible && !builtInfeasible(code)) {
            // A residual of 3e-5 lands here and the region is searched further; one of 0.02 is
            // taken as proof and the node is closed.
            branchAtMidpoints(bb, node, code, a.x);
            return kMinlpGoOn;
        }
        closeInfeasible(bb, node, code, *a.obj);
        return kMinlpGoOn;
    }
    if (code == VR_RC_USER_TERMINATION || code == VR_RC_OUT_OF_MEMORY) {
        // The run ends here, so the instance is freed directly, without the warm-start exception
        // of freeInstance.
        NODEfreeVC(node);
        return fail(bb, code);
    }
    if (code > 0) return code;
    if (!isSuccess(code)) {
        branchAtMidpoints(bb, node, code, a.x);
        return kMinlpGoOn;
    }
    // The solution goes into the node first: PseudoCostsUpdate gets the node but not x, so it can
    // only learn from what is stored there.
    NODEsetRelaxationSol(a.x, node, *a.obj);
    MINLPBstoreNodeBound(bb->run, node, *a.obj);
    if (bb->pseudo_costs != nullptr) PseudoCostsUpdate(vc, node, bb->pseudo_costs);
    // Tested after the pseudo-cost update, so a node that is pruned here still contributes its
    // objective change.
    if (!MINLPBisBetterThanIncumbent(bb->run, *a.obj)) {
        debugText(bb, "Does not beat incumbent, fathoming the node.\n");
        NODEsetTreeStatus(MINLP_NODE_PRUNED, node, bb->cuts_active);
        row(bb, -1, code, BB_ROW_PRUNED, *a.obj);
        bb->state = BB_SELECT;
        return kMinlpGoOn;
    }
    bb->state = BB_COUNT;
    return kMinlpGoOn;
}

int stateCount(BbType *bb, const Args &a)
{
    VR_context *vc = vcOf(bb);
    MinlpNodeType *node = bb->node;
    bb->frac_count = MINLPBcountIntInfeasVars(vc, a.x);
    if (bb->frac_count > 0) {
        row(bb, bb->frac_count, bb->node_code, BB_ROW_PLAIN, *a.obj);
        bb->state = BB_FRACTIONAL;
        return kMinlpGoOn;
    }
    // An integral relaxation point counts as a leaf even before its fixed problem is solved.
    noteLeaf(bb);
    // The integer values are read out of x and fixed in a second problem over the same node. Only
    // the solution of that problem, found in stateFixed, can become the incumbent; the relaxation
    // point itself is not stored as one.
    MINLPBgetIntegerValues(vc, a.x, bb->int_values);
    if (const int r = MINLPBcheckBeforeNewVorano(bb->run, "BB MINLP(y_k)")) return fail(bb, r);
    const int r = NODEinitAppFixedInt(vc, bb->cut_rows, bb->var_lobnds, bb->var_upbnds, bb->int_values, node);
    if (r != 1) {
        freeInstance(bb, node);
        NODEsetTreeStatus(MINLP_NODE_SOLVE_FAILED, node, bb->cuts_active);
        debugText(bb, "ERROR: NODEinitAppFixedInt failed.\n");
        return fail(bb, r);
    }
    minlpDebugTimers(bb->run, true, kWallNodes, kWallFixedInt);
    bb->state = BB_FIXED;
    return kMinlpGoOn;
}

int stateFixed(BbType *bb, const Args &a)
{
    MinlpType *run = bb->run;
    MinlpNodeType *node = bb->node;
    const Solved s = solve(bb, node, a);
    // As in stateSolve, a positive code keeps the state, here BB_FIXED, so the fixed problem is
    // resumed and not rebuilt.
    if (s.code > 0) return s.code;
    releasePool(node);
    record(bb, node, s, *a.obj, kWallFixedInt);
    bb->node_code = s.code;
    if (isInfeasible(s.code)) {
        // The integral relaxation point has no feasible completion: the
        // node is branched on, its other integer values still open.
        row(bb, -1, s.code, BB_ROW_PLAIN, *a.obj);
        // If all integer variables are already fixed at the node, no other values are open and it
        // closes as infeasible, not as failed.
        bb->leaf_status = MINLP_NODE_INFEASIBLE;
        bb->state = BB_BRANCH;
        return kMinlpGoOn;
    }
    if (s.code == VR_RC_USER_TERMINATION || s.code == VR_RC_OUT_OF_MEMORY) {
        NODEfreeVC(node);
        return fail(bb, s.code);
    }
    if (!isSuccess(s.code)) {
        row(bb, bb->frac_count, s.code, BB_ROW_PLAIN, *a.obj);
        bb->leaf_status = MINLP_NODE_SOLVE_FAILED;
        bb->state = BB_BRANCH;
        return kMinlpGoOn;
    }
    // Replaces the relaxation's solution and bound in the node with those of the fixed problem.
    NODEsetRelaxationSol(a.x, node, *a.obj);
    MINLPBstoreNodeBound(bb->run, node, *a.obj);
    MINLPBupdateIncumbentAndTree(run, a.x, a.lambda, a.c, *a.obj, s.absFeas, s.relFeas, s.absOpt, s.relOpt);
    row(bb, bb->frac_count, s.code, BB_ROW_FIXED, *a.obj);
    // The root covers the whole search region, so its integral solution ends the run without
    // opening a tree.
    if (NODEisRoot(node)) {
        MINLPupdateSolutionInfo(run, nullptr);
        freeInstance(bb, node);
        return fail(bb, 0);
    }
    NODEsetTreeStatus(MINLP_NODE_INTEGER_FEASIBLE, node, bb->cuts_active);
    if (optOf(bb).mip_terminate == VR_MIP_TERMINATE_FEASIBLE) {
        MINLPupdateSolutionInfo(run, nullptr);
        freeInstance(bb, node);
        return fail(bb, VR_RC_MIP_TERM_FEAS);
    }
    bb->state = BB_SEPARATE;
    return kMinlpGoOn;
}

// The dive of a fractional node while no incumbent exists: 1 when it ended
// the solve (mip_terminate 1).
bool dive(BbType *bb, const Args &a)
{
    VR_context *vc = vcOf(bb);
    MinlpType *run = bb->run;
    const int nodes = MINLPgetNumberNodesProcessed(run);
    // Only fractional nodes get here, so if node 999 is pruned or integral there is no dive until
    // 1999.
    if (optOf(bb).mip_heuristic_diving <= 0 || MINLPBhaveIncumbent(run) || (nodes + 1) % kDiveEvery != 0) return false;
    const int32_t n = vc->num_vars, m = vc->num_cons;
    // The dive works in x and lambda, while its objective goes to a local copy so that the node's
    // own value in a.obj survives.
    std::copy(a.x, a.x + n, bb->saved_x);
    std::copy(a.lambda, a.lambda + n + m, bb->saved_lambda);
    double obj = *a.obj, absFeas = 0.0, relFeas = 0.0, absOpt = 0.0, relOpt = 0.0;
    int iterations = 0;
    const int found =
        NODEdivingHeuristic(vc, bb->node, a.x, a.lambda, &obj, a.c, &iterations, &absFeas, &relFeas, &absOpt, &relOpt);
    if (found == 1) {
        MINLPBupdateIncumbentAndTree(run, a.x, a.lambda, a.c, obj, absFeas, relFeas, absOpt, relOpt);
        if (optOf(bb).mip_terminate == VR_MIP_TERMINATE_FEASIBLE) {
            MINLPupdateSolutionInfo(run, nullptr);
            freeInstance(bb, bb->node);
            MINLPBgetIncumbent(run, a.obj, a.x, a.lambda, a.c);
            return true;
        }
    }
    // Rounding and branching must see the node's point, not the end of the dive. Once this is done
    // saved_lambda is free again, and roundPoint reuses it.
    std::copy(bb->saved_x, bb->saved_x + n, a.x);
    std::copy(bb->saved_lambda, bb->saved_lambda + n + m, a.lambda);
    return false;
}

// One rounding of the node's point: 1 when it ended the solve.
bool roundPoint(BbType *bb, const Args &a)
{
    VR_context *vc = vcOf(bb);
    MinlpType *run = bb->run;
    TimerBlock *t = vc->timers;
    const int32_t n = vc->num_vars, m = vc->num_cons;
    // The flag keeps the timer start and the saved point to once per rounding; saving again midway
    // would store a rounded point as the node's own.
    if (!bb->rounding) {
        startTimer(t, kWallRounding);
        ROUNDstart(a.x, bb->round);
        std::copy(a.lambda, a.lambda + n + m, bb->saved_lambda);
        bb->rounding = 1;
    }
    double absFeas = 0.0, relFeas = 0.0, absOpt = 0.0, relOpt = 0.0;
    int iterations = 0;
    const int r = ROUNDnext(bb->round, run, bb->node, bb->cut_rows, a.x, a.lambda, a.obj, a.c, a.objGrad, a.jac,
                            &iterations, &absFeas, &relFeas, &absOpt, &relOpt);
    bool ended = false;
    if (r == 0) {
        // Asked before the update: afterwards the incumbent would already be this point, and it
        // would no longer count as better.
        if (MINLPBisBetterThanIncumbent(run, *a.obj) && logOn(bb)) printRoundingRow(run, *a.obj);
        MINLPBupdateIncumbentAndTree(run, a.x, a.lambda, a.c, *a.obj, absFeas, relFeas, absOpt, relOpt);
        ended = optOf(bb).mip_terminate == VR_MIP_TERMINATE_FEASIBLE;
    }
    bb->rounding = 0;
    if (ended) {
        stopTimer(t, kWallRounding);
        MINLPupdateSolutionInfo(run, nullptr);
        freeInstance(bb, bb->node);
        MINLPBgetIncumbent(run, a.obj, a.x, a.lambda, a.c);
        return true;
    }
    // x comes back from the rounding record and lambda from saved_lambda, so branching splits the
    // node's fractional point.
    ROUNDrestorePoint(bb->round, a.x);
    std::copy(bb->saved_lambda, bb->saved_lambda + n + m, a.lambda);
    stopTimer(t, kWallRounding);
    return false;
}

int stateFractional(BbType *bb, const Args &a)
{
    if (dive(bb, a)) return fail(bb, VR_RC_MIP_TERM_FEAS);
    // Rounding also runs after a dive that found an incumbent, unless that dive already ended the
    // solve.
    if (optOf(bb).mip_rounding != VR_MIP_ROUND_NONE && roundPoint(bb, a)) return fail(bb, VR_RC_MIP_TERM_FEAS);
    bb->state = BB_BRANCH;
    return kMinlpGoOn;
}

// Branches on the node; a node that gives no child takes the final status
// its last problem earned.
void branch(BbType *bb, const Args &a)
{
    MINLPBbranchOrClose(bb->run, bb->pseudo_costs, a.x, bb->node, bb->cuts_active, bb->leaf_status);
    // Back to the default, so that an infeasible verdict on this node is not passed on to the next
    // one.
    bb->leaf_status = MINLP_NODE_SOLVE_FAILED;
}

bool strongBranchingApplies(const BbType *bb)
{
    const VrnParams &o = optOf(bb);
    const bool rule = o.mip_branchrule == VR_MIP_BRANCH_STRONG ||
                      (o.mip_branchrule == VR_MIP_BRANCH_PSEUDOCOST && o.mip_pseudoinit == VR_MIP_PSEUDOINIT_STRONG);
    // The level limit is inclusive: with a limit of 5, a node at level 5 is probed and one at
    // level 6 is branched on directly.
    return rule && bb->strong != nullptr && NODEgetTreeLevel(bb->node) <= o.mip_strong_level;
}

int stateBranch(BbType *bb, const Args &a)
{
    MinlpNodeType *node = bb->node;
    if (!strongBranchingApplies(bb)) {
        branch(bb, a);
        bb->state = BB_SEPARATE;
        return kMinlpGoOn;
    }
    TimerBlock *t = vcOf(bb)->timers;
    startTimer(t, kWallStrong);
    bool probe = true;
    if (!bb->strong_started) {
        bb->strong_started = 1;
        // Zero means there is nothing to probe; the loop is skipped, but the point is still
        // restored and the outcome examined.
        probe = SBstart(bb->pseudo_costs, node, bb->strong) != 0;
    }
    while (probe) {
        Solved s;
        const int r = SBnext(bb->strong, bb->run, bb->pseudo_costs, node, bb->cut_rows, a.x, a.lambda, a.obj, a.c,
                             &s.iterations, &s.absFeas, &s.relFeas, &s.absOpt, &s.relOpt);
        // A negative return ends the probing, whether finished or failed; the verdict is read from
        // the strong-branching record below.
        if (r < 0) break;
    }
    // The probes overwrite x, so the node's point must return before branch() uses it.
    SBrestorePoint(bb->strong, a.x);
    bb->strong_started = 0;
    bb->strong_finished = 1;
    if (SBnodeInfeasible(bb->strong)) {
        noteLeaf(bb);
        closeInfeasible(bb, node, VR_RC_INFEASIBLE, *a.obj);
    } else if (SBbranchInfeasible(bb->strong)) {
        // The node got a tighter bound: solved again with it.
        TREEaddToActiveList(node, bb->tree);
        // stateSelect counts the node as processed again when it picks it up a second time.
        bb->state = BB_SELECT;
    } else {
        branch(bb, a);
        bb->state = BB_SEPARATE;
    }
    stopTimer(t, kWallStrong);
    return kMinlpGoOn;
}

// Whether the node's instance still holds the relaxation it solved: a
// rounding's fixed-integer problem or a strong-branching probe replaces
// it, and cuts drawn from their narrower bounds would not hold in the
// node's children.
bool holdsRelaxation(const MinlpNodeType *node)
{
    return NODEgetVConly(node) != nullptr && node->is_nlp == 1 && node->is_fixed_int == 0 &&
           node->is_strong_branch == 0 && node->is_feas_pump == 0 && node->is_feas_nlp == 0 && node->is_mpec == 0;
}

int stateSeparate(BbType *bb, const Args &a)
{
    MinlpNodeType *node = bb->node;
    MinlpCutPoolType *pool = NODEgetGenCutPool(node);
    if (pool != nullptr && holdsRelaxation(node)) {
        // Runs after the children exist, with x and lambda as branching left them, which is why
        // the states before it restore both.
        minlpCallCutSeparation(vcOf(bb), NODEgetVConly(node), NODEisRoot(node), pool, a.x, a.lambda, nullptr, 0);
        if (!NODEisRoot(node)) BBupdateNodeCutCounts(node);
    }
    bb->state = BB_SELECT;
    return kMinlpGoOn;
}

}  // namespace

// A node normally goes through select, build, solve and count, then through the fixed problem if
// integral or the heuristics and branching if fractional, then separation and back to select. The
// loop leaves with a final code and BB_DONE, or with a positive code and the state kept, so that
// calling again with the same record continues there.
int BBsolve(BbType *bb, double *x, double *lambda, int /*evalStatus*/, double *obj, double *c, double *objGrad,
            double *jac, double * /*hess*/, double * /*hessVector*/, void * /*userParams*/)
{
    const Args a{x, lambda, obj, c, objGrad, jac};
    for (;;) {
        // Runs before each state, not once per node, so a new incumbent that closes the gap ends
        // the run before any further solve.
        if (bb->state != BB_DONE)
            if (const int r = passTests(bb, a); r != kMinlpGoOn) return r;
        int r = kMinlpGoOn;
        switch (bb->state) {
        case BB_START: r = stateStart(bb, a); break;
        case BB_SELECT: r = stateSelect(bb, a); break;
        case BB_BUILD: r = stateBuild(bb, a); break;
        case BB_SOLVE: r = stateSolve(bb, a); break;
        case BB_COUNT: r = stateCount(bb, a); break;
        case BB_FIXED: r = stateFixed(bb, a); break;
        case BB_FRACTIONAL: r = stateFractional(bb, a); break;
        case BB_BRANCH: r = stateBranch(bb, a); break;
        case BB_SEPARATE: r = stateSeparate(bb, a); break;
        default:
            vrn_printf(vcOf(bb), "*** Reached unknown state %d  <BBsolve>.\n", bb->state);
            return fail(bb, VR_RC_INTERNAL_ERROR);
        }
        // Compared with kMinlpGoOn and not with zero, because 0 is itself a final result.
        if (r != kMinlpGoOn) return r;
    }
}

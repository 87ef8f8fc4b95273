// HQGsolve: the state machine of the hybrid Quesada-Grossman method.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "core/output.h"
#include "core/timers.h"
#include "cuts/lincons.h"
#include "eval/eval.h"
#include "mip/hqg.h"
#include "mip/mip_branch.h"
#include "mip/mip_build.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_round.h"
#include "mip/mip_run.h"
#include "mip/mip_run_states.h"
#include "mip/mip_tree.h"

namespace {

// kWallNodes goes to minlpDebugTimers together with the slot of one node solve. The state that
// builds the problem starts the pair and solve() stops it, so both must name the same slot.
// stateRound hands kWallRounding straight to startTimer and stopTimer.
constexpr int kWallNodes = 24, kWallFixedInt = 27, kWallMaster = 28, kWallFeasibility = 29, kWallRounding = 31;

// The states hand results on through these arrays: the point that stateMasterSolve leaves in x is
// the one stateCount counts and stateBranch branches on. A step that overwrites x must put it back
// if a later state still needs it.
struct Args {
    double *x, *lambda;
    double *obj, *c, *objGrad, *jac;
    void *userParams;
};

// What a node solve reports besides its code.
struct Solved {
    // The states read -199 to 0 as a success and -200 to -299 as an infeasible problem. A positive
    // code goes back to the caller of HQGsolve with the state kept.
    int code = 0;
    int iterations = 0;
    double absFeas = 0.0, relFeas = 0.0, absOpt = 0.0, relOpt = 0.0, seconds = 0.0;
};

VR_context *vcOf(const HqgType *h) { return h->vc; }

void debugText(const HqgType *h, const char *text)
{
    if (h->debug_file == nullptr) return;
    std::fputs(text, h->debug_file);
    std::fflush(h->debug_file);
}

void debugCode(const HqgType *h, const char *format, int code)
{
    if (h->debug_file == nullptr) return;
    std::fprintf(h->debug_file, format, code);
    std::fflush(h->debug_file);
}

void dumpMaster(const HqgType *h, const char *title)
{
    if (h->debug_file != nullptr) MIPLCdump(h->debug_file, h->master, title);
}

// Ends the method for normal results too, such as code 0 for a closed gap. HQG_DONE has no case in
// the switch of HQGsolve, so another call with this state falls into the default branch and
// returns VR_RC_INTERNAL_ERROR.
int fail(HqgType *h, int code)
{
    h->state = HQG_DONE;
    return code;
}

bool logOn(const HqgType *h) { return vcOf(h)->opt.mip_outlevel != VR_MIP_OUTLEVEL_NONE; }

// A count of -1 marks a row printed without a number of fractional integer variables.
void row(HqgType *h, int count, int code, int kind, double obj)
{
    printNodeIter(h->run, MINLP_LOG_HQG, count, code, kind, obj);
}

// The node's solve, recorded in the run. The debug timers stop when the
// code is not positive.
Solved solve(HqgType *h, MinlpNodeType *node, const Args &a, int slot)
{
    Solved s;
    s.code = NODEsolveRelaxation(node, a.x, a.lambda, a.obj, a.c, h->run, &s.iterations, &s.absFeas, &s.relFeas,
                                 &s.absOpt, &s.relOpt, &s.seconds);
    MINLPBupdateVoranoInfo(s.code, h->run, node, s.iterations, *a.obj, MINLPnodeEvalSeconds(node));
    // With a positive code the solve is not over: the state stays as it is, and the next call of
    // HQGsolve enters it again and calls NODEsolveRelaxation once more. The timers therefore keep
    // running across the return.
    if (s.code <= 0) minlpDebugTimers(h->run, false, kWallNodes, slot);
    return s;
}

// A failed evaluation at x ends the method with its message: -502 when the
// evaluation said so, else the instance's code.
int evalFailed(HqgType *h, const char *message, int r)
{
    vrn_printf(vcOf(h), "%s", message);
    return fail(h, r == VR_RC_EVAL_ERR ? VR_RC_EVAL_ERR : vcOf(h)->s.return_code);
}

int evaluateFunctions(HqgType *h, const Args &a, const char *message)
{
    const int r = callbackForFC(vcOf(h), 1, a.x, nullptr, a.obj, a.c, nullptr, nullptr, nullptr, nullptr, a.userParams);
    return r < 0 ? evalFailed(h, message, r) : kMinlpGoOn;
}

int evaluateGradients(HqgType *h, const Args &a, const char *message)
{
    VR_context *vc = vcOf(h);
    const int r = evaluateGA(vc, a.x, nullptr, a.obj, a.c, a.objGrad, a.jac, nullptr, nullptr, nullptr, nullptr,
                             nullptr, a.userParams);
    // The instance's return code is passed in place of r, so r only tells that the evaluation
    // failed and the method ends with the code stored in the instance.
    return r < 0 ? evalFailed(h, message, vc->s.return_code) : kMinlpGoOn;
}

// An infeasible master: nothing in the node's region; the node closes.
void closeInfeasible(HqgType *h, MinlpNodeType *node, int code, double obj)
{
    MINLPBcloseNodeInfeasible(h->run, node, h->cuts_active);
    row(h, -1, code, HQG_ROW_PRUNED, obj);
    h->state = HQG_SELECT;
}

// A solve that failed in another way: the node is branched on, so that its
// subtree is still searched.
void branchAfterFailure(HqgType *h, int code, const char *debugFormat)
{
    NODEsetTreeStatus(MINLP_NODE_BRANCHED, h->node, h->cuts_active);
    row(h, -1, code, HQG_ROW_PLAIN, 0.0);
    debugCode(h, debugFormat, code);
    h->leaf_status = MINLP_NODE_SOLVE_FAILED;
    h->state = HQG_BRANCH;
}

// The codes every solve state treats alike: -1 for a success (the caller
// goes on), else what HQGsolve returns or kMinlpGoOn after branching.
int otherCodes(HqgType *h, const Solved &s, const char *debugFormat)
{
    if (s.code >= -199 && s.code <= 0) return -1;
    if (s.code == VR_RC_USER_TERMINATION || s.code == VR_RC_OUT_OF_MEMORY) {
        NODEfreeVC(h->node);
        return fail(h, s.code);
    }
    if (s.code > 0) return s.code;
    branchAfterFailure(h, s.code, debugFormat);
    return kMinlpGoOn;
}

// The gap is tested before the time, so a run that closes its gap just as time runs out still ends
// with code 0.
int passTests(HqgType *h, const Args &a)
{
    VR_context *vc = vcOf(h);
    MinlpType *run = h->run;
    if (MINLPgapIsClosed(run)) {
        MINLPupdateSolutionInfo(run, nullptr);
        NODEfreeVC(h->node);
        debugText(h, "Stopping because optimality gap is small enough.\n");
        const int interval = vc->opt.mip_outinterval > 0 ? vc->opt.mip_outinterval : 1;
        // With an interval of 10, a stop after 23 nodes prints a last row and a stop after 20 does
        // not. An interval of 0 or less counts as 1, and then the remainder is 0 and no last row
        // is printed.
        if (logOn(h) && MINLPgetNumberNodesProcessed(run) % interval != 0)
            row(h, h->frac_count, 0, HQG_ROW_LAST, MINLPBgetIncumbentObj(run));
        // The output arrays still hold the latest working point, so the incumbent is copied over
        // them before returning.
        MINLPBgetIncumbent(run, a.obj, a.x, a.lambda, a.c);
        return fail(h, 0);
    }
    if (MINLPtimeIsUp(vc)) {
        NODEfreeVC(h->node);
        return fail(h, MINLPBhaveIncumbent(run) ? VR_RC_TIME_LIMIT_FEAS : VR_RC_TIME_LIMIT_INFEAS);
    }
    return kMinlpGoOn;
}

// ---- The states ----

int stateStart(HqgType *h, const Args &a)
{
    VR_context *vc = vcOf(h);
    MinlpNodeType *root = MINLPBgetRoot(h->run);
    h->node = root;
    // Without a stored root solution, x keeps the values the caller passed in, and the master is
    // built around those.
    if (root != nullptr && NODEgetRelaxationSol(root, a.x)) {
        *a.obj = NODEgetRelaxationObj(root);
        // The multipliers cover constraints and variables together; the sum is formed in 64 bits
        // so that it cannot overflow an int.
        for (int64_t k = 0; k < static_cast<int64_t>(vc->num_vars) + vc->num_cons; ++k)
            a.lambda[k] = h->run->root_lambda[k];
    }
    h->rounding = 0;
    // The master's rows need the functions and derivatives at the root
    // point (for a linear program too: the rows' constant terms).
    h->state = HQG_ROOT_GRADIENTS;
    return evaluateFunctions(h, a, "*** Error evaluating functions.\n");
}

int stateRootRows(HqgType *h, const Args &a)
{
    VR_context *vc = vcOf(h);
    initializeHQGM(vc, h, a.x, a.c, a.objGrad, a.jac, *a.obj);
    // A linear program has nothing to approximate.
    if (!MINLPisProblemMILP(h->run)) {
        addValidIneqs(h, a.x, a.lambda, a.c, *a.obj, a.objGrad, a.jac);
        dumpMaster(h, "TBD updated HQG master with MINLP-R 0");
    }
    h->state = HQG_SELECT;
    return kMinlpGoOn;
}

int stateSelect(HqgType *h, const Args &a)
{
    VR_context *vc = vcOf(h);
    MinlpType *run = h->run;
    MinlpNodeType *current = h->node;
    if (current != nullptr) {
        // The finished node's result must reach the run before the node limit is tested and the
        // next node is chosen. On the first pass this node is the root.
        const int r = MINLPupdateSolutionInfo(run, current);
        if (r < 0) return fail(h, r);
        NODEfreeVC(current);
    }
    const bool incumbent = MINLPBhaveIncumbent(run) != 0;
    // A limit of 0 or less means no limit. The counter grows at each selection, so a node put back
    // on the active list by stateFixedRows or stateFeasRows counts again when it is picked again.
    if (vc->opt.mip_maxnodes > 0 && MINLPgetNumberNodesProcessed(run) >= vc->opt.mip_maxnodes)
        return fail(h, incumbent ? VR_RC_MIP_NODE_LIMIT_FEAS : VR_RC_MIP_NODE_LIMIT_INFEAS);
    MinlpNodeType *next = TREEselectNode(current, h->tree, MINLPBgetIncumbentObj(run));
    if (h->debug_file != nullptr) {
        std::fprintf(h->debug_file, "Selected the next node for MINLP HQG to be (%p).\n", static_cast<void *>(next));
        NODEdump(h->debug_file, next, "Next selected node");
    }
    if (next == nullptr) {
        debugText(h, "No more nodes in the tree, all done.\n");
        h->node = nullptr;
        MINLPBgetIncumbent(run, a.obj, a.x, a.lambda, a.c);
        return fail(h, incumbent ? VR_RC_MIP_EXH_FEAS : VR_RC_MIP_EXH_INFEAS);
    }
    h->node = next;
    // No point of this visit has been counted yet; stateCount sets the real number.
    h->frac_count = -1;
    MINLPincrementNumberNodesProcessed(run);
    h->state = HQG_MASTER_BUILD;
    return kMinlpGoOn;
}

int stateMasterBuild(HqgType *h, const Args &a)
{
    VR_context *vc = vcOf(h);
    if (const int r = MINLPBcheckBeforeNewVorano(h->run, "HQG Master-R")) return fail(h, r);
    MinlpNodeType *node = h->node;
    // The master is a plain LP, whatever the node solved last.
    node->is_feas_nlp = 0;
    // Success is 1 here, not 0. Contradictory bounds are an ordinary result and close the node;
    // any other code ends the whole method.
    const int r = NODEinitHQGRelaxation(vc, h->master, h->cut_rows, h->var_lobnds, h->var_upbnds, node);
    if (r == VR_RC_INFEAS_VAR_BOUNDS || r == VR_RC_INFEAS_CON_BOUNDS) {
        closeInfeasible(h, node, r, *a.obj);
        return kMinlpGoOn;
    }
    if (r != 1) {
        debugText(h, "ERROR: NODEinitHQGRelaxation failed.\n");
        return fail(h, r);
    }
    minlpDebugTimers(h->run, true, kWallNodes, kWallMaster);
    h->state = HQG_MASTER_SOLVE;
    return kMinlpGoOn;
}

int stateMasterSolve(HqgType *h, const Args &a)
{
    MinlpNodeType *node = h->node;
    const Solved s = solve(h, node, a, kWallMaster);
    if (s.code >= -299 && s.code <= -200) {
        closeInfeasible(h, node, s.code, *a.obj);
        return kMinlpGoOn;
    }
    if (const int r = otherCodes(h, s, "1. NODEsolveRelaxation returned rc=%d\n"); r != -1) return r;
    // The master's solution and bound are stored before the comparison, so a fathomed node has
    // them as well.
    NODEsetRelaxationSol(a.x, node, *a.obj);
    MINLPBstoreNodeBound(h->run, node, *a.obj);
    if (!MINLPBisBetterThanIncumbent(h->run, *a.obj)) {
        debugText(h, "Does not beat incumbent, fathoming the node.\n");
        NODEsetTreeStatus(MINLP_NODE_PRUNED, node, h->cuts_active);
        row(h, -1, s.code, HQG_ROW_FATHOMED, *a.obj);
        h->state = HQG_SELECT;
        return kMinlpGoOn;
    }
    h->state = HQG_COUNT;
    return kMinlpGoOn;
}

int stateCount(HqgType *h, const Args &a)
{
    VR_context *vc = vcOf(h);
    MinlpNodeType *node = h->node;
    // A count above 0 leads to rounding and then branching. At 0 the integer values are saved in
    // int_values and the problem is solved again with them fixed; stateFixedSolve reuses the same
    // values if that problem is infeasible.
    h->frac_count = MINLPBcountIntInfeasVars(vc, a.x);
    if (h->frac_count > 0) {
        row(h, h->frac_count, 0, HQG_ROW_PLAIN, *a.obj);
        h->state = HQG_ROUND;
        return kMinlpGoOn;
    }
    MINLPBgetIntegerValues(vc, a.x, h->int_values);
    if (const int r = MINLPBcheckBeforeNewVorano(h->run, "HQG MINLP(y_k)")) return fail(h, r);
    const int r = NODEinitAppFixedInt(vc, h->cut_rows, h->var_lobnds, h->var_upbnds, h->int_values, node);
    if (r != 1) {
        NODEsetTreeStatus(MINLP_NODE_SOLVE_FAILED, node, h->cuts_active);
        debugText(h, "ERROR: NODEinitAppFixedInt failed.\n");
        return fail(h, r);
    }
    minlpDebugTimers(h->run, true, kWallNodes, kWallFixedInt);
    h->state = HQG_FIXED_SOLVE;
    return kMinlpGoOn;
}

int stateFixedSolve(HqgType *h, const Args &a)
{
    VR_context *vc = vcOf(h);
    MinlpNodeType *node = h->node;
    const Solved s = solve(h, node, a, kWallFixedInt);
    if (s.code >= -299 && s.code <= -200) {
        row(h, h->frac_count, s.code, HQG_ROW_INFEASIBLE_NLP, *a.obj);
        if (const int r = MINLPBcheckBeforeNewVorano(h->run, "HQG MINLP-F(y_k)")) {
            NODEfreeVC(node);
            return fail(h, r);
        }
        const int r = NODEinitFeasFixedInt(vc, h->cut_rows, h->var_lobnds, h->var_upbnds, h->int_values, node);
        if (r != 1) {
            NODEfreeVC(node);
            debugText(h, "ERROR: NODEinitFeasFixedInt failed.\n");
            return fail(h, r);
        }
        minlpDebugTimers(h->run, true, kWallNodes, kWallFeasibility);
        h->state = HQG_FEAS_SOLVE;
        return kMinlpGoOn;
    }
    if (const int r = otherCodes(h, s, "2. NODEsolveRelaxation returned rc=%d\n"); r != -1) return r;
    // This must come before the incumbent is updated: afterwards the objective would be compared
    // with itself and the improvement lost. stateFixedRows reads the flag to decide whether the
    // node is solved again.
    h->beat_incumbent = MINLPBisBetterThanIncumbent(h->run, *a.obj);
    MINLPBupdateIncumbentAndTree(h->run, a.x, a.lambda, a.c, *a.obj, s.absFeas, s.relFeas, s.absOpt, s.relOpt);
    h->state = HQG_FIXED_GRADIENTS;
    // Functions and then gradients are evaluated at the solution, because the rows added in
    // stateFixedRows are built from both.
    return evaluateFunctions(h, a, "*** Error evaluating FC.\n");
}

int stateFixedRows(HqgType *h, const Args &a)
{
    VR_context *vc = vcOf(h);
    MinlpNodeType *node = h->node;
    addValidIneqs(h, a.x, a.lambda, a.c, *a.obj, a.objGrad, a.jac);
    // The node goes back on the list while it improves the incumbent or meets new integer values.
    // If the master gives y = (1, 0), the values are recorded and the node requeued; if it gives
    // (1, 0) again without a better objective, the node is closed. Without this test it could be
    // requeued without end.
    if (h->beat_incumbent || !NODEisResolvingSameHQG(a.x, vc, node)) {
        row(h, h->frac_count, 0, HQG_ROW_RESOLVE, *a.obj);
        NODEsetIsResolvingHQG(a.x, vc, node);
        TREEaddToActiveList(node, h->tree);
    } else {
        debugText(h, "Integers fixed does not beat incumbent, fathoming the node.\n");
        NODEsetTreeStatus(MINLP_NODE_INTEGER_FEASIBLE, node, h->cuts_active);
        row(h, h->frac_count, 0, HQG_ROW_FATHOMED, *a.obj);
    }
    dumpMaster(h, "TBD updated HQG master with MINLP-R");
    if (vc->opt.mip_terminate == VR_MIP_TERMINATE_FEASIBLE) return fail(h, VR_RC_MIP_TERM_FEAS);
    h->state = HQG_SELECT;
    return kMinlpGoOn;
}

int stateFeasSolve(HqgType *h, const Args &a)
{
    const Solved s = solve(h, h->node, a, kWallFeasibility);
    // Even the feasibility problem was reported infeasible, so there is no point to build rows
    // from. The node is branched on instead of closed, as after other failures.
    if (s.code >= -299 && s.code <= -200) {
        NODEsetTreeStatus(MINLP_NODE_BRANCHED, h->node, h->cuts_active);
        row(h, -1, s.code, HQG_ROW_PLAIN, *a.obj);
        debugCode(h, "3. NODEsolveRelaxation returned rc=%d\n", s.code);
        h->leaf_status = MINLP_NODE_SOLVE_FAILED;
        h->state = HQG_BRANCH;
        return kMinlpGoOn;
    }
    if (const int r = otherCodes(h, s, "4. NODEsolveRelaxation returned rc=%d\n"); r != -1) return r;
    h->state = HQG_FEAS_GRADIENTS;
    return evaluateFunctions(h, a, "*** Error evaluating FC.\n");
}

int stateFeasRows(HqgType *h, const Args &a)
{
    VR_context *vc = vcOf(h);
    MinlpNodeType *node = h->node;
    row(h, h->frac_count, 0, HQG_ROW_RESOLVE, *a.obj);
    // These rows must be in the master before the node is requeued, or its next visit would meet
    // the same integer values.
    addValidIneqsViolated(h, a.x, a.c, a.jac);
    dumpMaster(h, "TBD updated HQG master with MINLP-FR");
    if (!NODEisResolvingSameHQG(a.x, vc, node)) {
        NODEsetIsResolvingHQG(a.x, vc, node);
        TREEaddToActiveList(node, h->tree);
        h->state = HQG_SELECT;
        return kMinlpGoOn;
    }
    // The rows of the last feasibility problem did not move the master off
    // these integer values: solving the node again would meet them once
    // more. Branch on it, so that its subtree is still searched and an
    // exhausted tree really means every node was explored. A node whose
    // integer variables are all fixed holds only this infeasible assignment.
    h->leaf_status = MINLP_NODE_INFEASIBLE;
    h->state = HQG_BRANCH;
    return kMinlpGoOn;
}

int stateRound(HqgType *h, const Args &a)
{
    VR_context *vc = vcOf(h);
    // Set first so that the exits below lead to branching, whether rounding is off, fails or finds
    // a point; fail() overrides it when the first feasible point ends the run.
    h->state = HQG_BRANCH;
    if (vc->opt.mip_rounding == VR_MIP_ROUND_NONE) return kMinlpGoOn;
    TimerBlock *t = vc->timers;
    if (!h->rounding) {
        startTimer(t, kWallRounding);
        ROUNDstart(a.x, h->round);
        h->rounding = 1;
    }
    double absFeas = 0.0, relFeas = 0.0, absOpt = 0.0, relOpt = 0.0;
    int iterations = 0;
    const int r = ROUNDnext(h->round, h->run, h->node, h->cut_rows, a.x, a.lambda, a.obj, a.c, a.objGrad, a.jac,
                            &iterations, &absFeas, &relFeas, &absOpt, &relOpt);
    int code = kMinlpGoOn;
    if (r == 0) {
        // The row is printed before the update, since the rounded point would no longer beat the
        // incumbent afterwards.
        if (MINLPBisBetterThanIncumbent(h->run, *a.obj) && logOn(h)) printRoundingRow(h->run, *a.obj);
        MINLPBupdateIncumbentAndTree(h->run, a.x, a.lambda, a.c, *a.obj, absFeas, relFeas, absOpt, relOpt);
        if (vc->opt.mip_terminate == VR_MIP_TERMINATE_FEASIBLE) code = fail(h, VR_RC_MIP_TERM_FEAS);
    }
    // Rounding works in x, but stateBranch needs the fractional master point. A rounded point that
    // was accepted lives on in the incumbent.
    ROUNDrestorePoint(h->round, a.x);
    stopTimer(t, kWallRounding);
    h->rounding = 0;
    return code;
}

int stateBranch(HqgType *h, const Args &a)
{
    MINLPBbranchOrClose(h->run, h->pseudo_costs, a.x, h->node, h->cuts_active, h->leaf_status);
    // Back to the default, so that an infeasible status set by stateFeasRows does not carry over
    // to the next node branched on.
    h->leaf_status = MINLP_NODE_SOLVE_FAILED;
    h->state = HQG_SELECT;
    return kMinlpGoOn;
}

}  // namespace

// Runs states until one returns something other than kMinlpGoOn. After the root rows, each node
// goes from selection to its master. A fractional solution is rounded and branched on; an integral
// one is solved with its integers fixed, or as a feasibility problem if that fails, and the new
// rows tighten the master before the next selection. Progress lives in h, so a call after a
// positive code resumes where the last one stopped.
int HQGsolve(HqgType *h, double *x, double *lambda, int /*evalStatus*/, double *obj, double *c, double *objGrad,
             double *jac, double * /*hess*/, double * /*hessVector*/, void *userParams)
{
    const Args a{x, lambda, obj, c, objGrad, jac, userParams};
    for (;;) {
        // The comparison uses the order of the enum, so where a new state is placed decides
        // whether the gap and time tests run before it.
        if (h->state >= HQG_SELECT && h->state != HQG_DONE)
            if (const int r = passTests(h, a); r != kMinlpGoOn) return r;
        int r = kMinlpGoOn;
        switch (h->state) {
        case HQG_START: r = stateStart(h, a); break;
        case HQG_ROOT_GRADIENTS:
            h->state = HQG_ROOT_ROWS;
            r = evaluateGradients(h, a, "*** Error evaluating gradients.\n");
            break;
        case HQG_ROOT_ROWS: r = stateRootRows(h, a); break;
        case HQG_SELECT: r = stateSelect(h, a); break;
        case HQG_MASTER_BUILD: r = stateMasterBuild(h, a); break;
        case HQG_MASTER_SOLVE: r = stateMasterSolve(h, a); break;
        case HQG_COUNT: r = stateCount(h, a); break;
        case HQG_FIXED_SOLVE: r = stateFixedSolve(h, a); break;
        case HQG_FIXED_GRADIENTS:
            h->state = HQG_FIXED_ROWS;
            r = evaluateGradients(h, a, "*** Error evaluating gradients.\n");
            break;
        case HQG_FIXED_ROWS: r = stateFixedRows(h, a); break;
        case HQG_FEAS_SOLVE: r = stateFeasSolve(h, a); break;
        case HQG_FEAS_GRADIENTS:
            h->state = HQG_FEAS_ROWS;
            r = evaluateGradients(h, a, "*** Error evaluating gradients.\n");
            break;
        case HQG_FEAS_ROWS: r = stateFeasRows(h, a); break;
        case HQG_ROUND: r = stateRound(h, a); break;
        case HQG_BRANCH: r = stateBranch(h, a); break;
        case HQG_SKIP: h->state = HQG_SELECT; break;
        default:
            vrn_printf(vcOf(h), "*** Reached unknown state %d  <HQGsolve>.\n", h->state);
            return fail(h, VR_RC_INTERNAL_ERROR);
        }
        if (r != kMinlpGoOn) return r;
    }
}

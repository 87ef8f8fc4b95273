// The serial branch-and-bound record, the instance word that selects the
// method, and the node cutting-plane loop.
#include <cmath>

#include "core/alloc.h"
#include "core/params.h"
#include "cuts/pool.h"
#include "cuts/sep_driver.h"
#include "mip/bb.h"
#include "mip/mip_build.h"
#include "mip/mip_liftwork.h"
#include "mip/mip_node.h"
#include "mip/mip_nodecuts.h"
#include "mip/mip_round.h"
#include "mip/mip_run.h"
#include "mip/mip_strong.h"

void MINLPuseSerialBranchAndBound(VR_context *vc, int on)
{
    vc->mip_method_internal = on != 0 ? VRN_MIP_METHOD_SERIAL_BB : 0;
}

int MINLPusesSerialBranchAndBound(const VR_context *vc)
{
    return vc->mip_method_internal == VRN_MIP_METHOD_SERIAL_BB ? 1 : 0;
}

BbType *BBconstruct(VR_context *vc, int debug, std::FILE *debugFile, MinlpType *run, MinlpTreeType *tree,
                    MinlpPseudoCostsType *pseudoCosts, MinlpLinConsType *cutRows, double *lo, double *up)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(BbType)));
    auto *bb = static_cast<BbType *>(raw);
    // Held by the run from here on, so that an unwind part-way leaves the
    // record to MINLPdestruct.
    run->bb = bb;
    // The context goes in before the allocations below, since BBdestruct reaches it through the
    // record, also after a part-way unwind.
    bb->vc = vc;
    bb->run = run;
    bb->state = BB_START;
    bb->debug = debug;
    bb->debug_file = debugFile;
    bb->tree = tree;
    bb->cut_rows = cutRows;
    bb->pseudo_costs = pseudoCosts;
    // Borrowed, like the tree, the cut rows and the pseudocosts: BBdestruct frees none of them.
    bb->var_lobnds = lo;
    bb->var_upbnds = up;
    // Minus one marks that there is no count yet, since 0 is a real count and means an integral
    // point.
    bb->frac_count = -1;
    bb->early_stop_nodes = -1;
    bb->cuts_active = run->cuts_active;
    bb->leaf_status = MINLP_NODE_SOLVE_FAILED;
    const int64_t n = vc->num_vars, m = vc->num_cons;
    vrn_malloc_int(vc, &bb->int_values, n);
    vrn_malloc_double(vc, &bb->saved_x, n);
    vrn_malloc_double(vc, &bb->saved_lambda, n + m);
    bb->round = ROUNDconstruct(vc, debug, debugFile);
    const int32_t rule = vc->opt.mip_branchrule;
    if (rule == VR_MIP_BRANCH_PSEUDOCOST || rule == VR_MIP_BRANCH_STRONG)
        bb->strong = SBconstruct(vc, debug, debugFile);
    return bb;
}

void BBdestruct(BbType *bb)
{
    if (bb == nullptr) return;
    VR_context *vc = bb->vc;
    ROUNDdestruct(bb->round);
    SBdestruct(bb->strong);
    if (vc->opt.mip_knapsack == VR_MIP_KNAPSACK_TREE) freeExtraArraysLiftedCuts(&vc);
    vrn_free_int(&bb->int_values);
    vrn_free_double(&bb->saved_x);
    vrn_free_double(&bb->saved_lambda);
    // Clears the run's pointer only if it still names this record, so destroying an older record
    // cannot detach a newer one.
    if (bb->run != nullptr && bb->run->bb == bb) bb->run->bb = nullptr;
    void *raw = bb;
    vrn_free(&raw);
}

// Both totals are read afresh from the pool and overwrite the node's, so repeated calls do not
// count a cut twice.
void BBupdateNodeCutCounts(MinlpNodeType *node)
{
    const MinlpCutPoolType *pool = NODEgetGenCutPool(node);
    if (pool == nullptr) return;
    NODEsetNumGenCuts(node, poolGetNumCuts(pool));
    NODEsetNumLocalCuts(node, poolGetNumLocalCuts(pool));
}

int BBnodeCutLoop(const BbCutLoopSteps &steps, int code, double *obj, int *passes)
{
    int done = 0;
    // An objective such as 0.9 truncates to 0 and runs no pass; the incoming code is then returned
    // as it came.
    if (std::trunc(*obj) != 0.0) {
        for (;;) {
            // The comparison is with the solve just before, not with the first one. From -12.7, a
            // solve of -11.9 moves the truncated value from -12 to -11 and earns another pass, and
            // -11.2 after it ends the loop at two passes.
            const double previous = std::trunc(*obj);
            steps.separate();
            ++done;
            const int built = steps.rebuild();
            // The pass is already counted, and *obj still holds the value of the last solve.
            if (built != 1) {
                code = built;
                break;
            }
            code = steps.solve(obj);
            // A relaxation that failed says nothing about the cuts: another
            // pass would only solve it again.
            if (code > 0 || code < -199) break;
            if (std::trunc(*obj) == previous) break;
        }
    }
    if (passes != nullptr) *passes = done;
    return code;
}

// The steps capture by reference, which holds because the loop runs them before this function
// returns. They also share x and lambda: the point one pass solves for is the point the next
// separation works on.
int NODEperformCuttingPlane2(BbType *bb, MinlpNodeType *node, double *x, double *lambda, int code, double *obj,
                             double *c, int *iterations, double *absFeas, double *relFeas, double *absOpt,
                             double *relOpt, double *seconds)
{
    VR_context *vc = bb->vc;
    BbCutLoopSteps steps;
    steps.separate = [&] {
        MinlpCutPoolType *pool = NODEgetGenCutPool(node);
        // Only separation is skipped here; the rebuild and the solve of the pass still run.
        if (pool == nullptr || NODEgetVConly(node) == nullptr) return;
        minlpCallCutSeparation(vc, NODEgetVConly(node), NODEisRoot(node), pool, x, lambda, nullptr, 0);
        BBupdateNodeCutCounts(node);
    };
    steps.rebuild = [&] {
        return NODEinitAppRelaxation(vc, bb->cut_rows, bb->var_lobnds, bb->var_upbnds, node, bb->cuts_active);
    };
    steps.solve = [&](double *o) {
        return NODEsolveRelaxation(node, x, lambda, o, c, bb->run, iterations, absFeas, relFeas, absOpt, relOpt,
                                   seconds);
    };
    return BBnodeCutLoop(steps, code, obj, nullptr);
}

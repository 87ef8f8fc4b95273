// The cut separation driver at nodes and at the root.
#include "cuts/sep_driver.h"

#include "core/context.h"
#include "core/output.h"
#include "core/params.h"
#include "cuts/knapsack.h"
#include "cuts/pool.h"
#include "cuts/separation.h"
#include "cuts/separators.h"
#include "cuts/zerohalf.h"

namespace {

// The cut options share their values: 1 root, 2 tree.
static_assert(VR_MIP_KNAPSACK_TREE == VR_MIP_ZEROHALF_TREE && VR_MIP_CLIQUE_TREE == VR_MIP_ZEROHALF_TREE &&
              VR_MIP_MIR_TREE == VR_MIP_ZEROHALF_TREE && VR_MIP_KNAPSACK_ROOT == VR_MIP_ZEROHALF_ROOT &&
              VR_MIP_CLIQUE_ROOT == VR_MIP_ZEROHALF_ROOT);
bool tree(int option) { return option == VR_MIP_ZEROHALF_TREE; }
bool rootOrTree(int option) { return option == VR_MIP_ZEROHALF_ROOT || option == VR_MIP_ZEROHALF_TREE; }

bool gomoryOn(const VR_context *vc)
{
    return vc->opt.mip_gomory == VR_MIP_GOMORY_ROOT || vc->opt.mip_gomory == VR_MIP_GOMORY_TREE;
}
bool liftProjectOn(const VR_context *vc) { return vc->opt.mip_liftproject == VR_MIP_LIFTPROJECT_ROOT; }

void printDerived(VR_context *vc, const char *family, int derived, int examined)
{
    vrn_printf(vc, "Vorano derived %d %s%s after examining %d constraint%s\n", derived, family, derived == 1 ? "" : "s",
               examined, examined == 1 ? "" : "s");
}

}  // namespace

int VR_cuts_callback_GGMI(VR_context *, VR_context *, MinlpCutPoolType *) { return kStoredCutsNone; }
int VR_cuts_callback_LiftProjectF(VR_context *, VR_context *, MinlpCutPoolType *) { return kStoredCutsNone; }
const StoredCutReaders kNoStoredCutReaders{VR_cuts_callback_GGMI, VR_cuts_callback_LiftProjectF};

int minlpCallCutSeparation(VR_context *options, VR_context *node, int is_root, MinlpCutPoolType *pool, double *x,
                           double *multipliers, void *extra, int caller_flag)
{
    return minlpCallCutSeparation(options, node, is_root, pool, x, multipliers, extra, caller_flag,
                                  kNoStoredCutReaders);
}

int minlpCallCutSeparation(VR_context *options, VR_context *node, int is_root, MinlpCutPoolType *pool, double *x,
                           double *multipliers, void *extra, int caller_flag, const StoredCutReaders &readers)
{
    const VrnParams &o = options->opt;
    // Knapsack, rounding and clique cuts are separated at nodes only under
    // the serial branch and bound.
    const bool older = o.mip_method == VRN_MIP_METHOD_SERIAL_BB;
    if (older && tree(o.mip_knapsack))
        VR_cuts_callback_knapsack(options, node, x, multipliers, extra, pool, nullptr, caller_flag);
    const bool gomory = gomoryOn(options) && options->gmi_cuts_status == 0;
    const bool liftProject = liftProjectOn(options) && options->liftproject_cuts_status == 0;
    if (!tree(o.mip_zerohalf) && !tree(o.mip_mir) && !gomory && !liftProject && !tree(o.mip_clique)) return -1;

    // Every tree family waiting out its skip limit: the whole node is skipped.
    if (caller_flag == 0 && tree(o.mip_zerohalf) && tree(o.mip_clique) && tree(o.mip_mir)) {
        CutSepStats *families[] = {cutSepStatsOf(options, MINLP_CUT_ZEROHALF), cutSepStatsOf(options, MINLP_CUT_MIR),
                                   cutSepStatsOf(options, MINLP_CUT_CLIQUE)};
        bool waiting = true;
        for (CutSepStats *s : families) waiting = waiting && s->skip_counter < s->skip_limit;
        if (waiting) {
            for (CutSepStats *s : families) ++s->skip_counter;
            return -1;
        }
    }

    const int mode = is_root ? 1 : 3;
    SeparationRows rows;
    initConstraintsMatrixPointers(&rows);
    try {
        if (getConstraintsAndCuts(options, node, &rows, pool, x, mode) == -1) {
            freeConstraintsMatrixPointers(&rows);
            return -1;
        }
        if (older && tree(o.mip_mir))
            VR_cuts_callback_mir(options, node, x, multipliers, extra, pool, &rows, caller_flag);
        fixContinuousVariablesToBounds(options, node, &rows, x, mode);
        if (tree(o.mip_zerohalf))
            VR_cuts_callback_zero_half(options, node, x, multipliers, extra, pool, 0, &rows, caller_flag);
        if (older && tree(o.mip_clique))
            VR_cuts_callback_clique(options, node, x, multipliers, extra, pool, &rows, caller_flag);
        if (gomoryOn(options) && node->gmi_cuts_wanted && node->gmi_cuts_status == 0)
            readers.gomory(options, node, pool);
        if (liftProjectOn(options) && node->liftproject_cuts_wanted && node->liftproject_cuts_status == 0)
            readers.lift_project(options, node, pool);
    } catch (...) {
        freeConstraintsMatrixPointers(&rows);
        throw;
    }
    freeConstraintsMatrixPointers(&rows);
    return 0;
}

int minlpCallRootCutSeparation(int, int, VR_context *vc, const double *jac_values, MinlpLinConsType *manager,
                               int debug_level, FILE *debug_file, int *cut_loop_wanted)
{
    const VrnParams &o = vc->opt;
    int derived = 0, examined = 0;
    if (rootOrTree(o.mip_knapsack)) {
        CUTSaddKnapsack(vc, jac_values, debug_level, debug_file, manager, &examined, &derived);
        if (derived != 0) *cut_loop_wanted = 1;
        printDerived(vc, "knapsack cover", derived, examined);
    }
    if (rootOrTree(o.mip_clique)) {
        derived = examined = 0;
        CUTSaddClique(vc, jac_values, debug_level, debug_file, manager, &examined, &derived);
        if (derived != 0) *cut_loop_wanted = 1;
        printDerived(vc, "clique cut", derived, examined);
    }
    if (rootOrTree(o.mip_zerohalf)) {
        derived = examined = 0;
        CUTSaddZeroHalf(vc, jac_values, debug_level, debug_file, manager, &examined, &derived);
        printDerived(vc, "zero-half cut", derived, examined);
    }
    const bool anyTree = tree(o.mip_zerohalf) || tree(o.mip_knapsack) || tree(o.mip_mir) || tree(o.mip_clique);
    if (anyTree && *cut_loop_wanted == 0 && vc->num_lin_eq + vc->num_var_kinds_a > 0) *cut_loop_wanted = 1;
    if (gomoryOn(vc) || liftProjectOn(vc)) *cut_loop_wanted = 1;
    return 0;
}

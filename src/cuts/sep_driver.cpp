// The cut separation driver at nodes and at the root, over the family
// rows of cuts/sep_table.h.
#include "cuts/sep_driver.h"

#include "core/context.h"
#include "core/output.h"
#include "cuts/separation.h"
#include "cuts/sep_table.h"

namespace {

// Runs the cut families listed in a table, in stages at a node and in numbered turns at the root.
// At a node, families working on their own rows go first; then, unless no work remains or the node
// is skipped, a shared row list is built and passed through the remaining stages, and released on
// every way out. At the root, each enabled family derives its cuts and reports its counts, after
// which the driver decides whether to request the cut loop. Options gate both paths, while the
// skip counters carry state from one node call to the next.
int32_t optionOf(const VR_context *vc, const CutSeparatorRow &row) { return vc->opt.*row.option; }
bool inTree(const VR_context *vc, const CutSeparatorRow &row) { return row.in_tree(optionOf(vc, row)); }

// Whether the row's node routine runs for this call: its option, the
// method, and for stored cuts the node's request not yet served.
bool runsAtNode(const CutNodeCall &call, const CutSeparatorRow &row)
{
    // Rows without a node routine are dropped first, so runStage can call the pointer unchecked.
    if (row.node_separate == nullptr || !inTree(call.options, row)) return false;
    if (!cutRowRunsUnder(row, call.options->opt.mip_method)) return false;
    if (row.node_stage != CutNodeStage::kStoredCuts) return true;
    // Both members are read from the node instance, and a row of this stage must supply both
    // pointers.
    return call.node->*row.stored_wanted != 0 && call.node->*row.stored_status == 0;
}

void runStage(const CutNodeCall &call, CutNodeStage stage)
{
    // Families run in table order, and each gate is evaluated just before its call, so it sees
    // what earlier routines changed.
    for (const CutSeparatorRow &row : cutSeparatorRows())
        if (row.node_stage == stage && runsAtNode(call, row)) row.node_separate(call);
}

// Some family after the first stage separates in the tree (whatever the
// method); stored cuts the options instance has taken count as none.
bool nodeWorkWanted(const VR_context *options)
{
    for (const CutSeparatorRow &row : cutSeparatorRows()) {
        // Own-row families have already run when this is asked, so they are no reason to build the
        // row list.
        if (row.node_stage == CutNodeStage::kOwnRows || !inTree(options, row)) continue;
        if (row.stored_status != nullptr && options->*row.stored_status != 0) continue;
        return true;
    }
    return false;
}

// Every skipping family in the tree and waiting out its skip limit: the
// whole node is skipped and each counter rises.
bool skipWholeNode(VR_context *options)
{
    // The first pass only decides and the second only counts, so the counters rise together or not
    // at all. With counters 1 and 2 and limits of 3, this node is skipped and they become 2 and 3;
    // the next call finds 3 >= 3 and does not skip.
    bool any = false;
    for (const CutSeparatorRow &row : cutSeparatorRows()) {
        if (!row.node_skip) continue;
        if (!inTree(options, row)) return false;
        const CutSepStats *s = cutSepStatsOf(options, row.family);
        if (s->skip_counter >= s->skip_limit) return false;
        any = true;
    }
    // Without any skipping family, the loop above rejects nothing, and this keeps that from
    // counting as agreement to skip.
    if (!any) return false;
    for (const CutSeparatorRow &row : cutSeparatorRows())
        if (row.node_skip) ++cutSepStatsOf(options, row.family)->skip_counter;
    return true;
}

void printDerived(VR_context *vc, const char *family, int derived, int examined)
{
    // The noun is passed in the singular and takes an s for every count but 1, including 0.
    vrn_printf(vc, "Vorano derived %d %s%s after examining %d constraint%s\n", derived, family, derived == 1 ? "" : "s",
               examined, examined == 1 ? "" : "s");
}

// The row of root turn `turn`, or null after the last.
const CutSeparatorRow *rootTurn(int32_t turn)
{
    // If two rows shared a turn, only the first in the table would run.
    for (const CutSeparatorRow &row : cutSeparatorRows())
        if (row.root_derive != nullptr && row.root_turn == turn) return &row;
    return nullptr;
}

}  // namespace

namespace {
int readNoStoredCuts(VR_context *, VR_context *, MinlpCutPoolType *) { return kStoredCutsNone; }
}  // namespace
// Lets a caller run the driver with both readers reporting no stored cuts.
const StoredCutReaders kNoStoredCutReaders{readNoStoredCuts, readNoStoredCuts};
const StoredCutReaders kStoredCutReaders{VR_cuts_callback_GGMI, VR_cuts_callback_LiftProjectF};

int minlpCallCutSeparation(VR_context *options, VR_context *node, int is_root, MinlpCutPoolType *pool, double *x,
                           double *multipliers, void *extra, int caller_flag)
{
    return minlpCallCutSeparation(options, node, is_root, pool, x, multipliers, extra, caller_flag, kStoredCutReaders);
}

int minlpCallCutSeparation(VR_context *options, VR_context *node, int is_root, MinlpCutPoolType *pool, double *x,
                           double *multipliers, void *extra, int caller_flag, const StoredCutReaders &readers)
{
    // Holds pointers to the caller's data and to readers, so it is valid only during this call.
    CutNodeCall call{options, node, x, multipliers, extra, pool, nullptr, caller_flag, &readers};
    runStage(call, CutNodeStage::kOwnRows);
    // A return of -1 means the row-list stages did not run; own-row families may still have added
    // cuts by then.
    if (!nodeWorkWanted(options)) return -1;
    // The order of the test matters, because skipWholeNode raises counters: a nonzero caller_flag
    // both forces separation and leaves them alone.
    if (caller_flag == 0 && skipWholeNode(options)) return -1;

    const int mode = is_root ? 1 : 3;
    SeparationRows rows;
    // Done before the try block, so the handler can release the rows even if building them throws
    // halfway.
    initConstraintsMatrixPointers(&rows);
    try {
        if (getConstraintsAndCuts(options, node, &rows, pool, x, mode) == -1) {
            freeConstraintsMatrixPointers(&rows);
            return -1;
        }
        call.rows = &rows;
        runStage(call, CutNodeStage::kRowList);
        // The row-list families must run before this call and the projected-row families after it,
        // since it works on the same rows.
        fixContinuousVariablesToBounds(options, node, &rows, x, mode);
        runStage(call, CutNodeStage::kProjectedRows);
        runStage(call, CutNodeStage::kStoredCuts);
    } catch (...) {
        // Catches every exception type to release the rows, then rethrows the same exception for
        // the caller to handle.
        freeConstraintsMatrixPointers(&rows);
        throw;
    }
    freeConstraintsMatrixPointers(&rows);
    return 0;
}

int minlpCallRootCutSeparation(int, int, VR_context *vc, const double *jac_values, MinlpLinConsType *manager,
                               int debug_level, FILE *debug_file, int *cut_loop_wanted)
{
    int derived = 0, examined = 0;
    // The routines report through the addresses of these two locals, which is why both are reset
    // before each turn.
    const CutRootCall call{vc, jac_values, manager, debug_level, debug_file, &examined, &derived};
    // Stops at the first turn number without a row, so turns must be numbered from 1 with no gap;
    // a family after a gap would never run.
    for (int32_t turn = 1; const CutSeparatorRow *row = rootTurn(turn); ++turn) {
        if (!row->at_root(optionOf(vc, *row))) continue;
        derived = examined = 0;
        row->root_derive(call);
        // The flag is only ever raised here, never cleared, so the caller must set it beforehand.
        if (row->root_loop == CutLoopRequest::kWhenDerived && derived != 0) *cut_loop_wanted = 1;
        printDerived(vc, row->root_noun, derived, examined);
    }
    bool anyTree = false;
    for (const CutSeparatorRow &row : cutSeparatorRows()) anyTree = anyTree || inTree(vc, row);
    // This general request needs a positive sum of the two counts; with 0 + 0 the flag stays as it
    // was.
    if (anyTree && *cut_loop_wanted == 0 && vc->num_lin_eq + vc->num_var_kinds_a > 0) *cut_loop_wanted = 1;
    // Families marked kWhenOn request the loop by their tree setting alone, even when that sum is
    // 0 or they derived nothing.
    for (const CutSeparatorRow &row : cutSeparatorRows())
        if (row.root_loop == CutLoopRequest::kWhenOn && inTree(vc, row)) *cut_loop_wanted = 1;
    return 0;
}

// The rows of the cut families (cuts/sep_table.h) and the adapters from the
// driver's calls to each family's routines.
#include "cuts/sep_table.h"

#include "core/context.h"
#include "cuts/knapsack.h"
#include "cuts/pool.h"
#include "cuts/separators.h"
#include "cuts/zerohalf.h"

namespace {

// The separator options share their values: 1 root, 2 root and tree.
static_assert(VR_MIP_KNAPSACK_TREE == VR_MIP_ZEROHALF_TREE && VR_MIP_CLIQUE_TREE == VR_MIP_ZEROHALF_TREE &&
              VR_MIP_MIR_TREE == VR_MIP_ZEROHALF_TREE && VR_MIP_KNAPSACK_ROOT == VR_MIP_ZEROHALF_ROOT &&
              VR_MIP_CLIQUE_ROOT == VR_MIP_ZEROHALF_ROOT && VR_MIP_MIR_ROOT == VR_MIP_ZEROHALF_ROOT);
bool rootOrTree(int32_t value) { return value == VR_MIP_ZEROHALF_ROOT || value == VR_MIP_ZEROHALF_TREE; }
bool tree(int32_t value) { return value == VR_MIP_ZEROHALF_TREE; }

// Gomory cuts come from every node relaxation whether the option says root
// or tree; lift-and-project cuts have the one value root, and it means every
// node relaxation too.
bool gomoryOn(int32_t value) { return value == VR_MIP_GOMORY_ROOT || value == VR_MIP_GOMORY_TREE; }
bool liftProjectOn(int32_t value) { return value == VR_MIP_LIFTPROJECT_ROOT; }

void deriveKnapsack(const CutRootCall &c)
{
    CUTSaddKnapsack(c.vc, c.jac_values, c.debug_level, c.debug_file, c.manager, c.examined, c.derived);
}
void deriveClique(const CutRootCall &c)
{
    CUTSaddClique(c.vc, c.jac_values, c.debug_level, c.debug_file, c.manager, c.examined, c.derived);
}
void deriveZeroHalf(const CutRootCall &c)
{
    CUTSaddZeroHalf(c.vc, c.jac_values, c.debug_level, c.debug_file, c.manager, c.examined, c.derived);
}

void separateKnapsack(const CutNodeCall &c)
{
    VR_cuts_callback_knapsack(c.options, c.node, c.x, c.multipliers, c.extra, c.pool, c.rows, c.caller_flag);
}
void separateMir(const CutNodeCall &c)
{
    VR_cuts_callback_mir(c.options, c.node, c.x, c.multipliers, c.extra, c.pool, c.rows, c.caller_flag);
}
void separateZeroHalf(const CutNodeCall &c)
{
    VR_cuts_callback_zero_half(c.options, c.node, c.x, c.multipliers, c.extra, c.pool, 0, c.rows, c.caller_flag);
}
void separateClique(const CutNodeCall &c)
{
    VR_cuts_callback_clique(c.options, c.node, c.x, c.multipliers, c.extra, c.pool, c.rows, c.caller_flag);
}
void readGomory(const CutNodeCall &c) { c.readers->gomory(c.options, c.node, c.pool); }
void readLiftProject(const CutNodeCall &c) { c.readers->lift_project(c.options, c.node, c.pool); }

// Knapsack, rounding and clique cuts are separated at nodes only under the
// serial branch and bound.
constexpr uint32_t kSerialOnly = cutMethodBit(VRN_MIP_METHOD_SERIAL_BB);

// In node order. The root derivations run knapsack, clique, zero-half.
constexpr CutSeparatorRow kRows[] = {
    {MINLP_CUT_KNAPSACK, VR_PARAM_MIP_KNAPSACK, &VrnParams::mip_knapsack, rootOrTree, tree, deriveKnapsack,
     "knapsack cover", 1, CutLoopRequest::kWhenDerived, separateKnapsack, CutNodeStage::kOwnRows, kSerialOnly, false,
     nullptr, nullptr},
    {MINLP_CUT_MIR, VR_PARAM_MIP_MIR, &VrnParams::mip_mir, rootOrTree, tree, nullptr, nullptr, 0, CutLoopRequest::kNone,
     separateMir, CutNodeStage::kRowList, kSerialOnly, true, nullptr, nullptr},
    {MINLP_CUT_ZEROHALF, VR_PARAM_MIP_ZEROHALF, &VrnParams::mip_zerohalf, rootOrTree, tree, deriveZeroHalf,
     "zero-half cut", 3, CutLoopRequest::kNone, separateZeroHalf, CutNodeStage::kProjectedRows, kCutEveryMethod, true,
     nullptr, nullptr},
    {MINLP_CUT_CLIQUE, VR_PARAM_MIP_CLIQUE, &VrnParams::mip_clique, rootOrTree, tree, deriveClique, "clique cut", 2,
     CutLoopRequest::kWhenDerived, separateClique, CutNodeStage::kProjectedRows, kSerialOnly, true, nullptr, nullptr},
    {MINLP_CUT_GOMORY, VR_PARAM_MIP_GOMORY, &VrnParams::mip_gomory, gomoryOn, gomoryOn, nullptr, nullptr, 0,
     CutLoopRequest::kWhenOn, readGomory, CutNodeStage::kStoredCuts, kCutEveryMethod, false,
     &VR_context::gmi_cuts_wanted, &VR_context::gmi_cuts_status},
    {MINLP_CUT_LIFTPROJECT, VR_PARAM_MIP_LIFTPROJECT, &VrnParams::mip_liftproject, liftProjectOn, liftProjectOn,
     nullptr, nullptr, 0, CutLoopRequest::kWhenOn, readLiftProject, CutNodeStage::kStoredCuts, kCutEveryMethod, false,
     &VR_context::liftproject_cuts_wanted, &VR_context::liftproject_cuts_status},
};

}  // namespace

std::span<const CutSeparatorRow> cutSeparatorRows() { return kRows; }

const CutSeparatorRow *cutSeparatorRowOf(int32_t family)
{
    for (const CutSeparatorRow &row : kRows)
        if (row.family == family) return &row;
    return nullptr;
}

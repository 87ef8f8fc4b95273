// The debug dump and the printed summaries of a node record.
#include <cfloat>
#include <cstdio>

#include "core/output.h"
#include "mip/mip_node.h"
#include "vorano.h"

namespace {

// Writes a node record out as text for debugging. NODEdump prints the whole record to a stream
// between BEGIN and END lines and leaves the child slots and the branching decision to the helpers
// above it. NODEprintVoranoResults and NODEprintSubProblemInfo read the node's solver instance
// instead, the first into a stream, the second through the output of the node's owner. The status
// helpers return null for a code they do not know, and the dump then prints the raw number. The
// printers take the node as const and return without output when a pointer they need is null.
const char *childStatusText(int32_t status)
{
    switch (status) {
    case MINLP_NODE_OPEN: return " NONE (not defined yet)\n";
    case MINLP_NODE_BRANCHED: return " BRANCHED\n";
    case MINLP_NODE_INTEGER_FEASIBLE: return " INTEGER FEASIBLE\n";
    case MINLP_NODE_PRUNED: return " RELAXATION BOUND NOT GOOD ENOUGH\n";
    case MINLP_NODE_INFEASIBLE: return " INFEASIBLE\n";
    case MINLP_NODE_SOLVE_FAILED: return " VORANO ERROR ON SUBPROBLEM\n";
    default: return nullptr;
    }
}

// Same codes as childStatusText, but each text is a complete labelled line. A new status code
// needs a case in both switches, or the dump reports it as unknown.
const char *nodeStatusText(int32_t status)
{
    switch (status) {
    case MINLP_NODE_OPEN: return "  Node status = NONE (not finished yet)\n";
    case MINLP_NODE_BRANCHED: return "  Node status = BRANCHED\n";
    case MINLP_NODE_INTEGER_FEASIBLE: return "  Node status = INTEGER FEASIBLE\n";
    case MINLP_NODE_PRUNED: return "  Node status = RELAXATION BOUND NOT GOOD ENOUGH\n";
    case MINLP_NODE_INFEASIBLE: return "  Node status = INFEASIBLE\n";
    case MINLP_NODE_SOLVE_FAILED: return "  Node status = VORANO ERROR ON SUBPROBLEM\n";
    default: return nullptr;
    }
}

// A child that exists is shown by its address alone; child_status is read just for an empty slot.
// Slots are printed from 1, so child[0] appears as Child 1.
void dumpChildren(std::FILE *f, const MinlpNodeType *node)
{
    for (int32_t k = 0; k < kMinlpNodeChildren; ++k) {
        if (node->child[k] != nullptr) {
            std::fprintf(f, "    Child %d address = %p.\n", k + 1, static_cast<const void *>(node->child[k]));
            continue;
        }
        std::fprintf(f, "    Child %d is NULL, status = ", k + 1);
        // The known texts carry their own newline and finish the line begun above, so the fallback
        // has to supply one as well.
        if (const char *text = childStatusText(node->child_status[k]))
            std::fputs(text, f);
        else
            std::fprintf(f, " *** unknown value %d\n", node->child_status[k]);
    }
}

// With a count of 0 the heading still gets its line and list is not read, so an empty list may be
// null.
void dumpMembers(std::FILE *f, const char *head, const int32_t *list, int32_t count)
{
    std::fputs(head, f);
    for (int32_t k = 0; k < count; ++k) std::fprintf(f, " %2d", list[k]);
    std::fputs("\n", f);
}

void dumpDecision(std::FILE *f, const MinlpNodeType *node)
{
    switch (node->branch_kind) {
    // Returns instead of breaking, so a node without a decision prints neither the fixed variables
    // nor the extra bounds.
    case MINLP_BRANCH_NONE: std::fputs("  No branching decision defined.\n", f); return;
    case MINLP_BRANCH_ONE_VAR:
        // One decimal is for reading only: a bound of 2.26 shows as 2.3.
        std::fprintf(f, "  Branching on var %6.1f <= x[%d] <= %6.1f\n", node->branch_lo, node->branch_var,
                     node->branch_up);
        break;
    case MINLP_BRANCH_GUB:
        std::fprintf(f, "  Branching on GUB %d (constraint %d)\n", node->gub_set, node->gub_con);
        dumpMembers(f, "    Vars that sum to zero: ", node->gub_zero, node->gub_num_zero);
        dumpMembers(f, "    Vars that sum to one:  ", node->gub_one, node->gub_num_one);
        break;
    // An unknown kind is reported and the two lists below are still printed.
    default: std::fprintf(f, "  *** Unknown value nBranchDecType = %d\n", node->branch_kind); break;
    }
    // The heading gives the capacity while the loop runs over the entries in use: cap_fixed 8 with
    // num_fixed 2 prints 8 and then entries 0 and 1.
    std::fprintf(f, "  Additional fixed variables: (allocated space for %d)\n", node->cap_fixed);
    for (int32_t k = 0; k < node->num_fixed; ++k)
        std::fprintf(f, "    %8lld.  x[%d] = %6.1f\n", static_cast<long long>(k), node->fixed_vars[k],
                     node->fixed_vals[k]);
    std::fprintf(f, "  Additional variable bounds: (allocated space for %d)\n", node->cap_bounds);
    for (int32_t k = 0; k < node->num_bounds; ++k) {
        // Every kind other than MINLP_BOUND_LOWER prints as an upper bound. Both formats must keep
        // the same argument types, because one fprintf call serves either.
        const char *format = node->bound_kinds[k] == MINLP_BOUND_LOWER ? "    %8lld.  xLoBnd[%d] = %6.1f\n"
                                                                       : "    %8lld.  xUpBnd[%d] = %6.1f\n";
        std::fprintf(f, format, static_cast<long long>(k), node->bound_vars[k], node->bound_vals[k]);
    }
}

}  // namespace

void NODEdump(std::FILE *f, const MinlpNodeType *node, const char *title)
{
    if (node == nullptr || f == nullptr) return;
    std::fputs("--- BEGIN DUMP of MINLP node -------------------------\n", f);
    // A null title and an empty one are treated alike, so no blank line appears.
    if (title != nullptr && title[0] != '\0') std::fprintf(f, "%s\n", title);
    std::fprintf(f, "  Node address = %p.\n", static_cast<const void *>(node));
    std::fprintf(f, "  Node is unused = %d.\n", node->unused);
    if (node->parent != nullptr)
        std::fprintf(f, "  Parent node address = %p.\n", static_cast<const void *>(node->parent));
    else
        std::fputs("  Parent node is NULL (must be root node).\n", f);
    dumpChildren(f, node);
    if (const char *text = nodeStatusText(node->tree_status))
        std::fputs(text, f);
    else
        std::fprintf(f, "  *** Node status = unknown value %d\n", node->tree_status);
    std::fprintf(f, "  Node level = %d\n", node->level);
    if (node->sense == VR_OBJGOAL_MINIMIZE)
        std::fputs("  Objective: MINIMIZE.\n", f);
    else if (node->sense == VR_OBJGOAL_MAXIMIZE)
        std::fputs("  Objective: MAXIMIZE.\n", f);
    else
        std::fprintf(f, "  Objective: UNKNOWN! (%d)\n", node->sense);
    // The line is left open so that the NLP-F flag can join it when is_nlp is 1; the fputs after
    // it ends the line in both cases.
    std::fprintf(f, "  Is current subproblem NLP (vs HQG LP) = %d.", node->is_nlp);
    if (node->is_nlp == 1) std::fprintf(f, "  NLP-F = %d.", node->is_feas_nlp);
    std::fputs("\n", f);
    // Sixteen decimals in exponent form give 17 significant digits, enough to recover the exact
    // double from the text.
    if (node->have_relax_sol)
        std::fprintf(f, "  Relaxed subproblem solution is stored, obj = %24.16e.\n", node->relax_obj);
    else
        std::fputs("  Relaxed subproblem solution not found yet.\n", f);
    if (node->have_bound) {
        std::fprintf(f, "  Relaxation bound = %24.16e.\n", node->bound);
    } else {
        std::fputs("  No relaxation bound yet", f);
        // While the node has no bound of its own, the parent's is shown on the same line for
        // orientation; a root has none to show and just closes the line.
        if (node->parent != nullptr)
            std::fprintf(f, ", parent bound = %24.16e\n", NODEgetRelaxationBound(node->parent));
        else
            std::fputs(".\n", f);
    }
    dumpDecision(f, node);
    std::fputs("---   END DUMP of MINLP node -------------------------\n", f);
    // Flushing hands the dump to the system at once, so it survives if the program crashes soon
    // afterwards.
    std::fflush(f);
}

// The figures come from the instance, not from the record, so this has to run while sub_vc is
// still attached to the node.
void NODEprintVoranoResults(const MinlpNodeType *node, std::FILE *f)
{
    if (node == nullptr || f == nullptr || node->sub_vc == nullptr) return;
    VR_context *sub = node->sub_vc;
    std::fprintf(f, "  Final abs feas error = %10.5e\n", VRN_get_abs_feas_error(sub));
    std::fprintf(f, "  Final abs opt error  = %10.5e\n", VRN_get_abs_opt_error(sub));
    std::fprintf(f, "  # of iterations      = %8d\n", VRN_get_number_iters(sub));
    std::fprintf(f, "  # of function evals  = %8d\n", VRN_get_number_FC_evals(sub));
    std::fprintf(f, "  # of gradient evals  = %8d\n", VRN_get_number_GA_evals(sub));
    std::fprintf(f, "  # of Hessian evals   = %8d\n", VRN_get_number_H_evals(sub));
    std::fprintf(f, "  # of Hessian-vector  = %8d\n", VRN_get_number_HV_evals(sub));
}

void NODEprintSubProblemInfo(const MinlpNodeType *node)
{
    if (node == nullptr || node->sub_vc == nullptr || node->owner == nullptr) return;
    const VR_context *sub = node->sub_vc;
    // The sizes are read from the subproblem but printed through the owner, so the owner's output
    // settings apply, not those of the subproblem.
    VR_context *vc = node->owner;
    vrn_printf(vc, ">>>>> Subproblem dimensions at node %d <<<<<\n", node->level);
    vrn_printf(vc, "        app_m = %d\n", sub->num_cons);
    vrn_printf(vc, "        app_n = %d\n", sub->num_vars);
    vrn_printf(vc, "        app_nnzJ = %lld\n", static_cast<long long>(sub->jac_nnz));
    vrn_printf(vc, "        pre_nnzJ = %lld\n", static_cast<long long>(sub->pre_jac_nnz));
}

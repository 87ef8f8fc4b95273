// Branch creation of the serial mixed-integer methods. The choice runs in
// a fixed order: an equality GUB set with several fractional members (one
// split fixes half the set at once), then the variable the user ranked
// highest, then the rule mip_branchrule. Ties always go to the first
// variable met, so the same relaxation point gives the same children.
#include "mip/mip_branch.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/context.h"
#include "core/util_compare.h"
#include "mip/mip_node.h"
#include "mip/mip_pseudo.h"
#include "mip/mip_run.h"
#include "mip/mip_tree.h"
#include "model/gub_table.h"

namespace {

// The pseudo-cost rules see a value within this distance of an integer as
// integral whatever mip_integer_tol says: a score over a distance this small
// means nothing.
constexpr double kPseudoCostIntegerTol = 1e-4;
// Bounds a hair off an integer still count as that integer for the
// discrepancy rule's candidate values.
constexpr double kBoundSnap = 1e-5;
// Integer ranges up to this width offer every value as a candidate.
constexpr double kSmallRange = 8.0;
// A GUB set is split only when each child keeps at least two members.
constexpr int32_t kMinGubSplitLength = 4;

bool isIntegerType(int32_t t) { return t == 1 || t == 2; }

bool integral(double tol, double v)
{
    int32_t k = 0;
    return isNumberIntegral(&k, tol, v) != 0;
}

void debugText(const MinlpType *run, const char *text)
{
    if (run->debug_file == nullptr) return;
    std::fputs(text, run->debug_file);
    std::fflush(run->debug_file);
}

void dumpChildren(const MinlpType *run, const MinlpNodeType *node)
{
    if (run->debug_file == nullptr) return;
    NODEdump(run->debug_file, NODEgetChild1(node), "New child 1");
    NODEdump(run->debug_file, NODEgetChild2(node), "New child 2");
    NODEdump(run->debug_file, NODEgetChild3(node), "New child 3");
}

double nodeLo(const MinlpType *run, const MinlpNodeType *node, int32_t j)
{
    return NODEgetVarLoBnd(node, run->var_lobnds, j);
}
double nodeUp(const MinlpType *run, const MinlpNodeType *node, int32_t j)
{
    return NODEgetVarUpBnd(node, run->var_upbnds, j);
}

// A child of node in slot `slot` (1 to 3) deciding j on `side` to [lo, up].
MinlpNodeType *oneVarChild(MinlpType *run, MinlpNodeType *node, int slot, int32_t j, int32_t side, double lo, double up)
{
    VR_context *vc = run->vc;
    MinlpNodeType *child = TREEgetNewNode(run->tree, node, run->cuts_active);
    NODEsetBranchDec1V(child, vc, j, side, run->var_lobnds, run->var_upbnds, lo, up, vc->gub_table);
    if (slot == 1) NODEsetChild1(child, node);
    if (slot == 2) NODEsetChild2(child, node);
    if (slot == 3) NODEsetChild3(child, node);
    return child;
}

// ---- The choice of a variable ----

// The fractional integer variable with the largest user priority.
int32_t byPriority(const MinlpType *run, const double *x, const MinlpNodeType *node)
{
    const VR_context *vc = run->vc;
    if (vc->num_branch_priorities <= 0 || vc->branch_priorities == nullptr) return -1;
    int32_t best = -1, bestPrio = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        const int32_t prio = vc->branch_priorities[j];
        if (!isIntegerType(vc->var_types[j]) || prio <= 0 || prio <= bestPrio) continue;
        if (NODEisVarFullyBranched(node, j) || integral(vc->opt.mip_integer_tol, x[j])) continue;
        best = j;
        bestPrio = prio;
    }
    return best;
}

// The fractional variable (within the fixed tolerance) of the largest
// pseudo-cost score; -1 when none is fractional.
int32_t byPseudoCost(const MinlpType *run, const MinlpPseudoCostsType *pc, const double *x, const MinlpNodeType *node)
{
    const VR_context *vc = run->vc;
    int32_t best = -1;
    double bestScore = 0.0;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        if (!isIntegerType(vc->var_types[j]) || NODEisVarFullyBranched(node, j)) continue;
        if (integral(kPseudoCostIntegerTol, x[j])) continue;
        const double score = PseudoCostsGetScore(pc, j, std::ceil(x[j]) - x[j], x[j] - std::floor(x[j]));
        if (best < 0 || score > bestScore) {
            best = j;
            bestScore = score;
        }
    }
    return best;
}

// The variable farthest from an integer. The search starts below every
// distance, so that an integral value is still taken when nothing is
// fractional (the caller asked for a branch).
int32_t byMostFractional(const MinlpType *run, const double *x, const MinlpNodeType *node)
{
    const VR_context *vc = run->vc;
    int32_t best = -1;
    double bestDist = -1.0;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        if (!isIntegerType(vc->var_types[j]) || NODEisVarFullyBranched(node, j)) continue;
        const double dist = std::fmin(std::ceil(x[j]) - x[j], x[j] - std::floor(x[j]));
        if (dist > bestDist) {
            best = j;
            bestDist = dist;
        }
    }
    return best;
}

// The discrepancy rule: over every free integer variable and each of its
// candidate values, the pair whose value lies nearest to the root
// relaxation, binary variables before general integers. 0 is never a
// candidate (its child would be the one the root already leans to).
bool byDiscrepancy(const MinlpType *run, const MinlpNodeType *node, int32_t *bestVar, double *bestValue)
{
    const VR_context *vc = run->vc;
    const double inf = vc->opt.bndrange;
    int32_t best = -1;
    double bestV = 0.0, bestDisc = 0.0;
    const auto consider = [&](int32_t j, double v, double lo, double up) {
        if (v < lo || v > up || v == 0.0 || !(std::fabs(v) < inf)) return;
        const double disc = MINLPgetDiscrepancy(run, j, v);
        const int32_t t = vc->var_types[j];
        const bool better =
            best < 0 || (vc->var_types[best] == 1 && t == 2) || (vc->var_types[best] == t && disc < bestDisc);
        if (!better) return;
        best = j;
        bestV = v;
        bestDisc = disc;
    };
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        if (!isIntegerType(vc->var_types[j]) || NODEisVarFullyBranched(node, j)) continue;
        const double lo = std::ceil(nodeLo(run, node, j) - kBoundSnap);
        const double up = std::floor(nodeUp(run, node, j) + kBoundSnap);
        if (up - lo <= kSmallRange) {
            for (double v = lo; v <= up; v += 1.0) consider(j, v, lo, up);
        } else {
            consider(j, lo, lo, up);
            consider(j, up, lo, up);
        }
    }
    *bestVar = best;
    *bestValue = bestV;
    return best >= 0;
}

// ---- GUB sets ----

struct GubCount {
    int32_t length = 0;  // active members
    int32_t frac = 0;    // of them not integral
    int32_t prio = 0;    // largest priority of the fractional ones
};

// Members of set g that can still take part in a split at the node: not
// fixed on the path and not put among the zero members by a GUB decision.
bool activeMember(const MinlpNodeType *node, int32_t g, int32_t d)
{
    return !NODEisVarFullyBranched(node, d) && NODEgetVarsGubSetMembership(node, g, d) != 0;
}

}  // namespace

double MINLPgetDiscrepancy(const MinlpType *run, int32_t j, double v) { return std::fabs(run->root_x[j] - v); }

int testAndBranchGUB(MinlpType *run, const double *x, MinlpNodeType *node)
{
    VR_context *vc = run->vc;
    if (vc->opt.mip_gub_branch == VR_MIP_GUB_BRANCH_NO) return 0;
    const MinlpGubType *gubs = vc->gub_table;
    const int32_t numGubs = GUBgetNumberGubs(gubs);
    if (numGubs <= 0) return 0;
    const bool havePrio = vc->num_branch_priorities > 0 && vc->branch_priorities != nullptr;
    const double tol = vc->opt.mip_integer_tol;
    std::FILE *dbg = run->debug_file;
    std::vector<GubCount> counts(static_cast<size_t>(numGubs));
    int32_t topPrio = 0;
    for (int32_t g = 0; g < numGubs; ++g) {
        if (!GUBisEquality(gubs, g)) continue;
        if (dbg != nullptr) std::fprintf(dbg, "TBD counting GUB %d\n", g);
        GubCount &cnt = counts[static_cast<size_t>(g)];
        int32_t it = -1;
        for (int32_t d = GUBiterNextVar(gubs, g, &it); d >= 0; d = GUBiterNextVar(gubs, g, &it)) {
            if (dbg != nullptr) std::fprintf(dbg, "TBD   testing var %d\n", d);
            if (!activeMember(node, g, d)) continue;
            if (dbg != nullptr) std::fprintf(dbg, "TBD     yes its included (var %d)\n", d);
            ++cnt.length;
            if (integral(tol, x[d])) continue;
            ++cnt.frac;
            if (havePrio && vc->branch_priorities[d] > cnt.prio) cnt.prio = vc->branch_priorities[d];
        }
        if (cnt.prio > topPrio) topPrio = cnt.prio;
    }
    int32_t chosen = -1;
    for (int32_t g = 0; g < numGubs; ++g) {
        const GubCount &cnt = counts[static_cast<size_t>(g)];
        if (dbg != nullptr)
            std::fprintf(dbg, "TBD considering GUB %d, num frac %d, length %d\n", g, cnt.frac, cnt.length);
        if (cnt.frac <= 1) continue;
        if (chosen < 0) {
            chosen = g;
            continue;
        }
        const GubCount &best = counts[static_cast<size_t>(chosen)];
        const bool better = topPrio > 0
                                ? cnt.prio > best.prio
                                : cnt.length > best.length || (cnt.length == best.length && cnt.frac > best.frac);
        if (better) chosen = g;
    }
    if (chosen < 0 || counts[static_cast<size_t>(chosen)].length < kMinGubSplitLength) return 0;

    // The first fractional member goes to one side and the second to the
    // other, so that each child cuts off the current point; the rest
    // balance the two lists.
    std::vector<int32_t> listA, listB;
    int32_t fracSeen = 0;
    int32_t it = -1;
    for (int32_t d = GUBiterNextVar(gubs, chosen, &it); d >= 0; d = GUBiterNextVar(gubs, chosen, &it)) {
        if (!activeMember(node, chosen, d)) continue;
        const bool frac = !integral(tol, x[d]);
        if (frac && fracSeen == 0)
            listB.push_back(d);
        else if (frac && fracSeen == 1)
            listA.push_back(d);
        else if (listA.size() < listB.size())
            listA.push_back(d);
        else
            listB.push_back(d);
        if (frac) ++fracSeen;
    }
    const int32_t con = GUBgetConNumber(gubs, chosen);
    const auto nA = static_cast<int32_t>(listA.size()), nB = static_cast<int32_t>(listB.size());
    MinlpNodeType *child1 = TREEgetNewNode(run->tree, node, run->cuts_active);
    NODEsetChild1(child1, node);
    NODEsetBranchDecGub(child1, vc, chosen, con, nB, listB.data(), nA, listA.data());
    MinlpNodeType *child2 = TREEgetNewNode(run->tree, node, run->cuts_active);
    NODEsetChild2(child2, node);
    NODEsetBranchDecGub(child2, vc, chosen, con, nA, listA.data(), nB, listB.data());
    TREEaddToActiveList(child2, run->tree);
    TREEaddToActiveList(child1, run->tree);
    debugText(run, "Added two new child nodes using GUB rule.\n");
    dumpChildren(run, node);
    return 1;
}

void branchAndCreate1VChildren(MinlpType *run, int32_t j, MinlpNodeType *node, double value)
{
    VR_context *vc = run->vc;
    const double lo = nodeLo(run, node, j), up = nodeUp(run, node, j);
    if (lo == up) return;
    MinlpTreeType *tree = run->tree;
    if (vc->opt.mip_branchrule == VR_MIP_BRANCH_LESSFRAC) {
        // Below the value, above it, and the value itself; each child's
        // guide adds how far its value strays from the root relaxation. The
        // split needs an integer value: a fractional one (a priority branch
        // at the relaxation point) goes to its nearer integer, floor on a
        // tie, inside the bounds, so that the third child never fixes the
        // variable to a fraction.
        if (std::floor(value) != value) {
            const double f = std::floor(value), g = std::ceil(value);
            value = g - value < value - f ? g : f;
            value = std::fmin(std::fmax(value, std::ceil(lo)), std::floor(up));
        }
        const double guide = NODEgetGuide(node);
        MinlpNodeType *children[3] = {nullptr, nullptr, nullptr};
        if (lo <= value - 1.0) {
            children[0] = oneVarChild(run, node, 1, j, MINLP_SIDE_DOWN, lo, value - 1.0);
            NODEsetGuide(children[0], guide + MINLPgetDiscrepancy(run, j, value - 1.0));
        }
        if (up >= value + 1.0) {
            children[1] = oneVarChild(run, node, 2, j, MINLP_SIDE_UP, value + 1.0, up);
            NODEsetGuide(children[1], guide + MINLPgetDiscrepancy(run, j, value + 1.0));
        }
        children[2] = oneVarChild(run, node, 3, j, MINLP_SIDE_UP, value, value);
        NODEsetGuide(children[2], guide + MINLPgetDiscrepancy(run, j, value));
        for (MinlpNodeType *child : children)
            if (child != nullptr) TREEaddToActiveList(child, tree);
    } else {
        double down = std::fmax(lo, std::floor(value));
        double upStart = std::fmin(up, std::ceil(value));
        if (down == upStart) {
            // An integral value: it stays with the up side, except at the
            // upper bound, where the down side ends one below it.
            if (down > lo && upStart == up)
                down -= 1.0;
            else
                upStart += 1.0;
            down = std::fmax(down, lo);
            upStart = std::fmin(upStart, up);
        }
        MinlpNodeType *downChild = oneVarChild(run, node, 1, j, MINLP_SIDE_DOWN, lo, down);
        MinlpNodeType *upChild = oneVarChild(run, node, 2, j, MINLP_SIDE_UP, upStart, up);
        // Depth first takes the last node added: the side mip_selectdir
        // names goes on the list last.
        const bool downFirst = vc->opt.mip_selectdir == VR_MIP_SELECTDIR_DOWN;
        TREEaddToActiveList(downFirst ? upChild : downChild, tree);
        TREEaddToActiveList(downFirst ? downChild : upChild, tree);
    }
    debugText(run, "Added two new child nodes.\n");
    dumpChildren(run, node);
}

int MINLPBmakeNewBranch(MinlpType *run, MinlpPseudoCostsType *pc, const double *x, MinlpNodeType *node)
{
    if (testAndBranchGUB(run, x, node) == 1) return 0;
    const int32_t prio = byPriority(run, x, node);
    if (prio >= 0) {
        branchAndCreate1VChildren(run, prio, node, x[prio]);
        return 0;
    }
    const int32_t rule = run->vc->opt.mip_branchrule;
    if (rule == VR_MIP_BRANCH_LESSFRAC) {
        int32_t j = -1;
        double v = 0.0;
        if (byDiscrepancy(run, node, &j, &v)) branchAndCreate1VChildren(run, j, node, v);
        return 0;
    }
    if ((rule == VR_MIP_BRANCH_PSEUDOCOST || rule == VR_MIP_BRANCH_STRONG) && pc != nullptr) {
        const int32_t j = byPseudoCost(run, pc, x, node);
        if (j >= 0) {
            branchAndCreate1VChildren(run, j, node, x[j]);
            return 0;
        }
    }
    const int32_t j = byMostFractional(run, x, node);
    if (j >= 0) branchAndCreate1VChildren(run, j, node, x[j]);
    return 0;
}

void MINLPBstoreNodeBound(MinlpType *run, MinlpNodeType *node, double bound)
{
    const double old = NODEgetRelaxationBound(node);
    const bool maximise = run->vc->obj_goal == VR_OBJGOAL_MAXIMIZE;
    const bool unset = old >= DBL_MAX || old <= -DBL_MAX;
    if (unset || (maximise ? bound < old : bound > old)) NODEsetRelaxationBound(node, bound);
    if (NODEpropagateBoundUpTheTree(nullptr, node)) MINLPBupdateBoundJSON(run);
}

void MINLPBcloseNodeInfeasible(MinlpType *run, MinlpNodeType *node, int32_t cutsActive)
{
    NODEsetRelaxationBoundImpossible(node);
    if (NODEpropagateBoundUpTheTree(nullptr, node)) MINLPBupdateBoundJSON(run);
    NODEsetTreeStatus(MINLP_NODE_INFEASIBLE, node, cutsActive);
}

void MINLPBbranchOrClose(MinlpType *run, MinlpPseudoCostsType *pc, const double *x, MinlpNodeType *node,
                         int32_t cutsActive, int32_t leafStatus)
{
    NODEsetTreeStatus(MINLP_NODE_BRANCHED, node, cutsActive);
    MINLPBmakeNewBranch(run, pc, x, node);
    if (NODEgetChild1(node) != nullptr || NODEgetChild2(node) != nullptr || NODEgetChild3(node) != nullptr) return;
    // Every integer variable is fixed at this node: what its last problem
    // found holds for the whole node.
    if (leafStatus == MINLP_NODE_INFEASIBLE) {
        NODEsetRelaxationBoundImpossible(node);
        if (NODEpropagateBoundUpTheTree(nullptr, node)) MINLPBupdateBoundJSON(run);
    }
    NODEsetTreeStatus(leafStatus, node, cutsActive);
}

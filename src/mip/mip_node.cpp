/*
 * Keeps the nodes of a serial branch-and-bound tree: recycles their records, stores the decision
 * made at each and answers bound questions from the chain of parent pointers. A record is
 * constructed once and then goes in and out of use through one shared release step. Branching
 * calls write only to the node itself, while questions about a variable's bounds or GUB standing
 * climb from the node to the root and combine what they find. A child's relaxation bound is merged
 * into its ancestors and is left in the parent's slot when a final status wipes the child.
 * Propagation therefore has to run before that status is set.
 */
#include "mip/mip_node.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/alloc.h"
#include "cuts/pool.h"
#include "model/gub_table.h"
#include "vorano.h"

namespace {

// The add routines append one entry per call, so one step is always enough: a full list of 0 grows
// to 8, a full list of 8 to 16.
constexpr int32_t kListGrowth = 8;

// A range test, so it depends on the numeric order of the enum. MINLP_NODE_BRANCHED (1) lies below
// it on purpose of the tree walk: a branched node must keep its record, because its descendants
// still climb through it.
bool isFinal(int32_t status) { return status >= MINLP_NODE_INTEGER_FEASIBLE && status <= MINLP_NODE_SOLVE_FAILED; }

// The bound nothing has been proved against: -DBL_MAX minimising, +DBL_MAX maximising.
double trivialBound(int32_t sense) { return sense == VR_OBJGOAL_MAXIMIZE ? DBL_MAX : -DBL_MAX; }

void freePool(MinlpCutPoolType **pool)
{
    // An absent pool is normal here; NODEallocateForUse gives only a root its pool of generated
    // cuts.
    if (*pool == nullptr) return;
    poolFree(*pool);
    // vrn_free takes the address of a void pointer, so it sees only this local copy. The caller's
    // pointer has to be cleared separately afterwards.
    void *raw = *pool;
    vrn_free(&raw);
    *pool = nullptr;
}

// Everything a use of the record built, the subproblem instance aside.
void freeUseData(MinlpNodeType *node)
{
    // The counts and capacities belonging to these arrays are left as they are, so the record must
    // be wiped or freed next, as both callers do. Growing a list with a stale capacity would skip
    // the allocation.
    freePool(&node->pooled_cuts);
    freePool(&node->gen_cuts);
    vrn_free_int(&node->var_types);
    vrn_free_double(&node->relax_x);
    vrn_free_int(&node->relax_var_status);
    vrn_free_int(&node->relax_con_status);
    vrn_free_int(&node->gub_zero);
    vrn_free_int(&node->gub_one);
    vrn_free_int(&node->fixed_vars);
    vrn_free_double(&node->fixed_vals);
    vrn_free_int(&node->bound_vars);
    vrn_free_int(&node->bound_kinds);
    vrn_free_double(&node->bound_vals);
    vrn_free_double(&node->hqg_x);
    vrn_free_double(&node->pump_target);
}

// Lets go of an instance the node does not own (the tree's): the pointers
// are cleared, nothing is freed.
void dropBorrowedInstance(MinlpNodeType *node)
{
    node->sub_vc = nullptr;
    node->wrapper = nullptr;
    node->X = node->Y = node->C = node->G = node->J = node->H = node->HV = nullptr;
    node->clbk_x = node->clbk_y = nullptr;
    // With both flags at 0 the node counts as an owner again, so an instance stored in it later is
    // freed with it.
    node->warm_started = 0;
    node->vc_in_tree = 0;
}

// Either flag alone is enough: the instance may be one lent to the node or one of its own that the
// tree has kept.
bool instanceBorrowed(const MinlpNodeType *node) { return node->warm_started != 0 || node->vc_in_tree != 0; }

// The release of a record (also the first step of its allocation): frees
// what its use built and clears it, keeping its identity and the subproblem
// instance with its arrays, which the next builder reuses or frees. An
// instance that is the tree's does not stay with the record. The pools and
// the variable-types copy go whatever withPools says: a pool left behind
// would be lost with the cleared pointer.
void freeAsUnused(MinlpNodeType *node, int32_t withPools)
{
    (void)withPools;
    freeUseData(node);
    // Has to come before the copy below. Otherwise the borrowed pointers would be put back while
    // the wipe clears both flags, and a later NODEfreeVC would free the tree's instance as the
    // node's own.
    if (instanceBorrowed(node)) dropBorrowedInstance(node);
    MinlpNodeType kept = *node;
    // Whatever is not put back below becomes zero, including the parent and child links, the
    // status and the list capacities, which then match the freed lists. A new field that must
    // outlive one use needs its own line here.
    std::memset(static_cast<void *>(node), 0, sizeof(MinlpNodeType));
    node->mem_ref = kept.mem_ref;
    node->owner = kept.owner;
    node->debug = kept.debug;
    node->debug_file = kept.debug_file;
    node->linear = kept.linear;
    node->wrapper = kept.wrapper;
    node->sub_vc = kept.sub_vc;
    node->X = kept.X;
    node->Y = kept.Y;
    node->C = kept.C;
    node->G = kept.G;
    node->J = kept.J;
    node->H = kept.H;
    node->HV = kept.HV;
    node->clbk_x = kept.clbk_x;
    node->clbk_y = kept.clbk_y;
    node->unused = 1;
}

int32_t childSlot(const MinlpNodeType *parent, const MinlpNodeType *node)
{
    for (int32_t k = 0; k < kMinlpNodeChildren; ++k)
        if (parent->child[k] == node) return k;
    // The node was never entered in a child slot of this parent, so there is no place for its
    // result.
    return -1;
}

// The bound a child slot contributes to its parent: the open child's bound,
// else the final bound a finished child left, else the trivial bound.
double childBound(const MinlpNodeType *p, int32_t k)
{
    if (p->child[k] != nullptr) return NODEgetRelaxationBound(p->child[k]);
    // Reached when the child's record has already been released: NODEsetTreeStatus saved its bound
    // here because the record itself no longer holds it.
    if (p->child_status[k] != MINLP_NODE_OPEN) return p->child_bound[k];
    return trivialBound(p->sense);
}

// Grows a list by kListGrowth entries when it is full; the capacity moves
// only once every array has its room, so an unwind leaves it consistent.
template <class... Arrays>
void growList(VR_context *vc, int32_t count, int32_t *capacity, Arrays... arrays)
{
    // Only a full list is touched. A fresh record has count 0 and capacity 0, which also counts as
    // full and leads to the first allocation.
    if (count < *capacity) return;
    const int32_t room = *capacity + kListGrowth;
    auto grow = [&](auto **p) {
        using T = std::remove_pointer_t<std::remove_reference_t<decltype(*p)>>;
        // Every list is either double or int32_t, so the element type picks the allocator. The
        // entries already in the array must survive the call, since callers append behind them.
        if constexpr (std::is_same_v<T, double>)
            vrn_malloc_double(vc, p, room);
        else
            vrn_malloc_int(vc, p, room);
    };
    (grow(arrays), ...);
    *capacity = room;
}

bool listed(const int32_t *list, int32_t count, int32_t j)
{
    // With a count of 0 the list pointer is not read, so a null list is fine.
    for (int32_t k = 0; k < count; ++k)
        if (list[k] == j) return true;
    return false;
}

void copyList(VR_context *vc, int32_t **dst, int32_t *dstCount, const int32_t *src, int32_t count)
{
    // The old list goes and its count drops to 0 before the allocation. If that unwinds, the node
    // is left with an empty list instead of a count without an array.
    vrn_free_int(dst);
    *dstCount = 0;
    if (count <= 0) return;
    vrn_malloc_int(vc, dst, count);
    std::copy_n(src, count, *dst);
    *dstCount = count;
}

// The GUB implications of fixing j to 1: every other member of a set that
// holds j goes to 0, unless the path already fixed it or a GUB decision on
// the set put it among the members summing to zero.
void impliedByOne(MinlpNodeType *node, VR_context *vc, int32_t j, const double *lobnds, const MinlpGubType *gubs)
{
    // The cursor starts at -1 and is advanced by the iterator; a negative set number ends the
    // walk. The inner walk over members has its own cursor, so the two do not disturb each other.
    int32_t it = -1;
    for (int32_t s = GUBiterNextGubWithVar(gubs, j, &it); s >= 0; s = GUBiterNextGubWithVar(gubs, j, &it)) {
        int32_t vit = -1;
        for (int32_t d = GUBiterNextVar(gubs, s, &vit); d >= 0; d = GUBiterNextVar(gubs, s, &vit)) {
            // This also sees fixings added moments ago to this same node, so a variable that
            // shares two sets with j is entered only once.
            if (d == j || NODEisVarFullyBranched(node, d)) continue;
            if (NODEgetVarsGubSetMembership(node, s, d) == 0) continue;
            // A member whose path lower bound is already above 0 cannot be 0, so no contradicting
            // fixing is written.
            if (NODEgetVarLoBnd(node, lobnds, d) <= 0.0) NODEaddFixedVar(node, vc, d, 0.0);
        }
    }
}

// The GUB implications of fixing j to 0 in an equality set: when exactly one
// other member with j's standing in the set's GUB decisions is still free,
// that member takes the value the set leaves it.
void impliedByZero(MinlpNodeType *node, VR_context *vc, int32_t j, const double *lobnds, const double *upbnds,
                   const MinlpGubType *gubs)
{
    int32_t it = -1;
    for (int32_t s = GUBiterNextGubWithVar(gubs, j, &it); s >= 0; s = GUBiterNextGubWithVar(gubs, j, &it)) {
        // In a set that is not an equality all members may be 0, so fixing j to 0 says nothing
        // about the others.
        if (!GUBisEquality(gubs, s)) continue;
        // The standing is 0 or 1 when a GUB decision put j among the members summing to zero or to
        // one, and -1 when none names it. Only members with the same standing share a sum with j.
        const int membership = NODEgetVarsGubSetMembership(node, s, j);
        int32_t candidate = -1, candidates = 0;
        int32_t vit = -1;
        // The walk stops at the second free member, since two are enough to leave the outcome
        // undecided.
        for (int32_t d = GUBiterNextVar(gubs, s, &vit); d >= 0 && candidates < 2; d = GUBiterNextVar(gubs, s, &vit)) {
            if (d == j || NODEisVarFullyBranched(node, d)) continue;
            if (NODEgetVarsGubSetMembership(node, s, d) != membership) continue;
            candidate = d;
            ++candidates;
        }
        // Take an equality set {2, 5, 7} without GUB decisions, with 5 fixed to 0 higher up and j
        // = 2 now fixed to 0. Only 7 is counted, so it must be 1. Were 5 still free, the count
        // would reach 2 and nothing would follow.
        if (candidates != 1) continue;
        // Members of the zero part can only be 0, so the last free one gets 0. In the one part, or
        // in an undivided set, it has to supply the 1, provided its path upper bound still allows
        // it.
        if (membership == 0) {
            if (NODEgetVarLoBnd(node, lobnds, candidate) <= 0.0) NODEaddFixedVar(node, vc, candidate, 0.0);
        } else if (NODEgetVarUpBnd(node, upbnds, candidate) >= 1.0) {
            NODEaddFixedVar(node, vc, candidate, 1.0);
        }
    }
}

}  // namespace

// ---- Life cycle ----

MinlpNodeType *NODEconstruct(VR_context *vc, int32_t id, int32_t debug, std::FILE *debugFile, int32_t linear)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(MinlpNodeType)));
    auto *node = static_cast<MinlpNodeType *>(raw);
    // Only the fields that differ from zero or identify the record are set. The rest relies on the
    // zero-filled memory: the first NODEallocateForUse releases the record before using it and
    // reads all its pointers.
    node->mem_ref = id;
    node->unused = 1;
    node->owner = vc;
    node->debug = debug;
    node->debug_file = debugFile;
    node->linear = linear;
    return node;
}

void NODEallocateForUse(VR_context *vc, MinlpNodeType *node, MinlpNodeType *parent, int32_t sense, int32_t outsub,
                        int32_t withPools)
{
    // Runs first because the record may still hold data from an earlier use. The subproblem
    // instance stays if the node owns it.
    freeAsUnused(node, withPools);
    node->owner = vc;
    node->unused = 0;
    node->parent = parent;
    node->sense = sense;
    // The worst possible objective for the sense, the opposite end from the trivial bound: a
    // relaxation without a result must not look good.
    node->relax_obj = sense == VR_OBJGOAL_MAXIMIZE ? -DBL_MAX : DBL_MAX;
    node->outsub = outsub;
    node->tree_status = MINLP_NODE_OPEN;
    // The link goes only upward here. The parent learns of the child through NODEsetChild1, 2 or
    // 3, and without that its bound and final status do not reach the parent's slots.
    node->level = parent != nullptr ? parent->level + 1 : 0;
    node->branch_kind = MINLP_BRANCH_NONE;
    node->branch_var = -1;
    node->branch_lo = -DBL_MAX;
    node->branch_up = DBL_MAX;
    // Set numbers start at 0, so the zero left by the wipe would name a real set; the same holds
    // for branch_var above.
    node->gub_set = -1;
    node->is_nlp = -1;
    node->orig_m = vc->num_cons;
    if (withPools) {
        if (parent == nullptr) {
            // The hash size is at least 2 and is capped by the pool's default: a num_var_kinds_a
            // of 0 or 1 asks for 2, a very large one gets the default.
            const int size = std::min(std::max(2, static_cast<int>(vc->num_var_kinds_a)), poolGetDefaultHashTabSize());
            node->gen_cuts = poolInit(vc, node, 2, size);
        }
        // Only the room for num_vars entries is made here; the values are not written.
        vrn_malloc_int(vc, &node->var_types, vc->num_vars);
    }
}

void NODEdestruct(MinlpNodeType *node, int32_t freeInstance, int32_t withPools)
{
    if (node == nullptr) return;
    (void)withPools;
    freeUseData(node);
    // With freeInstance 0 the instance and its arrays are left alive while the pointers to them
    // vanish with the record, so another holder must have them.
    if (freeInstance) NODEfreeVC(node);
    void *raw = node;
    vrn_free(&raw);
}

void NODEfreeVC(MinlpNodeType *node)
{
    if (node == nullptr) return;
    // The two flags decide ownership. Freeing a borrowed instance here would leave the tree with
    // dangling pointers.
    if (instanceBorrowed(node)) {
        dropBorrowedInstance(node);
        return;
    }
    if (node->sub_vc != nullptr) VR_free(&node->sub_vc);
    node->sub_vc = nullptr;
    NODEfreeEvalWrapper(node);
    for (double **p :
         {&node->X, &node->Y, &node->C, &node->G, &node->J, &node->H, &node->HV, &node->clbk_x, &node->clbk_y})
        vrn_free_double(p);
}

// ---- Identity and plain accessors ----

int NODEisUnused(const MinlpNodeType *node) { return node->unused; }
int32_t NODEgetMemRefNum(const MinlpNodeType *node) { return node->mem_ref; }
int NODEisRoot(const MinlpNodeType *node) { return node->parent == nullptr ? 1 : 0; }

// Climbs the parent links; null in gives null out.
MinlpNodeType *NODEgetRootNode(MinlpNodeType *node)
{
    while (node != nullptr && node->parent != nullptr) node = node->parent;
    return node;
}

MinlpNodeType *NODEgetParent(const MinlpNodeType *node) { return node->parent; }
MinlpNodeType *NODEgetChild1(const MinlpNodeType *node) { return node->child[0]; }
MinlpNodeType *NODEgetChild2(const MinlpNodeType *node) { return node->child[1]; }
MinlpNodeType *NODEgetChild3(const MinlpNodeType *node) { return node->child[2]; }
// The child comes first and the node that receives it second. Passing null empties the slot
// without recording a status or bound for it.
void NODEsetChild1(MinlpNodeType *child, MinlpNodeType *node) { node->child[0] = child; }
void NODEsetChild2(MinlpNodeType *child, MinlpNodeType *node) { node->child[1] = child; }
void NODEsetChild3(MinlpNodeType *child, MinlpNodeType *node) { node->child[2] = child; }
int32_t NODEgetTreeStatus(const MinlpNodeType *node) { return node->tree_status; }
int32_t NODEgetTreeLevel(const MinlpNodeType *node) { return node->level; }
// Setting the flag hands ownership away: from then on release and NODEfreeVC clear the instance
// pointers without freeing them.
void NODEsetWarmStarted(MinlpNodeType *node, int32_t flag) { node->warm_started = flag; }
EvalWrapperType *NODEgetEvalWrapper(const MinlpNodeType *node) { return node->wrapper; }
VR_context *NODEgetVConly(const MinlpNodeType *node) { return node->sub_vc; }
int32_t *NODEgetXtypes(const MinlpNodeType *node) { return node->var_types; }
int32_t NODEgetOrigAppm(const MinlpNodeType *node) { return node->orig_m; }
int32_t NODEgetBranchingVar(const MinlpNodeType *node) { return node->branch_var; }
// This is the live array of the current subproblem, which NODEfreeVC frees. The stored relaxation
// point is a different array, reached through NODEgetRelaxationSol.
double *NODEgetRelaxationSolution(const MinlpNodeType *node) { return node->X; }
double NODEgetRelaxationObj(const MinlpNodeType *node) { return node->relax_obj; }
void NODEsetGuide(MinlpNodeType *node, double guide) { node->guide = guide; }
double NODEgetGuide(const MinlpNodeType *node) { return node->guide; }

VR_context *NODEgetVC(const MinlpNodeType *node, EvalWrapperType **wrapper, double **X, double **Y, double **C,
                      double **G, double **J, double **H, double **HV, double **clbkX, double **clbkY)
{
    if (wrapper != nullptr) *wrapper = node->wrapper;
    const std::pair<double **, double *> arrays[] = {{X, node->X},   {Y, node->Y},          {C, node->C},
                                                     {G, node->G},   {J, node->J},          {H, node->H},
                                                     {HV, node->HV}, {clbkX, node->clbk_x}, {clbkY, node->clbk_y}};
    for (const auto &[out, value] : arrays)
        if (out != nullptr) *out = value;
    return node->sub_vc;
}

// ---- Relaxation results ----

int NODEgetRelaxationSol(const MinlpNodeType *node, double *x)
{
    if (!node->have_relax_sol || node->relax_x == nullptr) return 0;
    // x may be null when the caller only asks whether a point is stored; otherwise it needs room
    // for relax_n values.
    if (x != nullptr) std::copy_n(node->relax_x, node->relax_n, x);
    return 1;
}

double NODEgetRelaxationBound(const MinlpNodeType *node)
{
    return node->have_bound ? node->bound : trivialBound(node->sense);
}

void NODEsetRelaxationBound(MinlpNodeType *node, double value)
{
    // The flag is needed because 0.0 is a valid bound and could not mark an unset one. The value
    // replaces the old bound even when it is weaker.
    node->have_bound = 1;
    node->bound = value;
}

void NODEsetRelaxationBoundImpossible(MinlpNodeType *node)
{
    // Such a child drops out of its parent's minimum or maximum: minimising, min(DBL_MAX, 12) is
    // 12, so the sibling alone decides.
    NODEsetRelaxationBound(node, node->sense == VR_OBJGOAL_MAXIMIZE ? -DBL_MAX : DBL_MAX);
}

// Each ancestor's bound becomes the weakest bound over its children. Child
// 3 (of a three-way branch) counts once it exists: leaving it out would let
// a parent's bound rise past what its open third child may still hold. A
// slot that never held a child counts as the trivial bound for the first
// two and not at all for the third, so a two-way branch propagates.
int NODEpropagateBoundUpTheTree(void *unused, MinlpNodeType *node)
{
    (void)unused;
    // Starts at the parent, so the node's own bound must be set beforehand. After a final status
    // the parent link is gone and the loop would not run at all.
    for (MinlpNodeType *p = node->parent; p != nullptr; p = p->parent) {
        const double b = NODEgetRelaxationBound(p);
        const bool maximise = p->sense == VR_OBJGOAL_MAXIMIZE;
        if (p->sense != VR_OBJGOAL_MINIMIZE && !maximise) return 0;
        // Starts from the value any child can replace. Minimising with child bounds 12 and 15, e
        // ends at 12 and a parent at 10 rises to 12. If the second child does not exist yet, its
        // slot gives -DBL_MAX and the climb stops.
        double e = maximise ? -DBL_MAX : DBL_MAX;
        for (int32_t k = 0; k < kMinlpNodeChildren; ++k) {
            if (k == 2 && p->child[k] == nullptr && p->child_status[k] == MINLP_NODE_OPEN) continue;
            const double c = childBound(p, k);
            e = maximise ? std::max(e, c) : std::min(e, c);
        }
        const bool root = p->parent == nullptr;
        // Without a strict gain the ancestors above cannot change either, so the climb ends. An
        // infinite result, meaning that no child can hold anything better, is passed on by inner
        // nodes but never stored at the root.
        if (!maximise && (e <= b || (e >= DBL_MAX && root))) return 0;
        if (maximise && (e >= b || (e <= -DBL_MAX && root))) return 0;
        NODEsetRelaxationBound(p, e);
        if (root) return 1;
    }
    return 0;
}

void NODEsetTreeStatus(int32_t status, MinlpNodeType *node, int32_t withPools)
{
    node->tree_status = status;
    MinlpNodeType *parent = node->parent;
    // A root keeps its record and its status, since it has no slot to leave them in.
    if (!isFinal(status) || parent == nullptr) return;
    const int32_t k = childSlot(parent, node);
    if (k >= 0) {
        parent->child_status[k] = status;
        // The bound is read before the release below wipes it. From here on childBound takes it
        // from the slot instead of the child.
        parent->child_bound[k] = NODEgetRelaxationBound(node);
        parent->child[k] = nullptr;
    }
    // This also resets the node's own status to 0 and its parent link to null, so callers must
    // fetch what they need from the node before this call.
    freeAsUnused(node, withPools);
}

// ---- Branching decisions and bounds ----

void NODEsetBranchDec1V(MinlpNodeType *node, VR_context *vc, int32_t j, int32_t side, const double *lobnds,
                        const double *upbnds, double newLo, double newUp, const MinlpGubType *gubs)
{
    // The decision is stored before the implications are worked out, because the path queries they
    // use ignore a node whose kind is still MINLP_BRANCH_NONE.
    node->branch_kind = MINLP_BRANCH_ONE_VAR;
    node->branch_var = j;
    node->branch_side = side;
    node->branch_lo = newLo;
    node->branch_up = newUp;
    // Implications need a variable pinned to one value. A binary branched up has bounds 1 and 1
    // and goes to impliedByOne, branched down 0 and 0 and goes to impliedByZero; an integer pinned
    // at 2 triggers neither.
    if (vc->opt.mip_implications == VR_MIP_IMPLICATNS_NO || newLo != newUp) return;
    if (newLo == 1.0)
        impliedByOne(node, vc, j, lobnds, gubs);
    else if (newLo == 0.0)
        impliedByZero(node, vc, j, lobnds, upbnds, gubs);
}

void NODEsetBranchDecGub(MinlpNodeType *node, VR_context *vc, int32_t set, int32_t con, int32_t countA,
                         const int32_t *listA, int32_t countB, const int32_t *listB)
{
    // The lists alone change no variable's bounds: the path bounds do not read them. They count
    // through NODEgetVarsGubSetMembership; bounds for the members have to be added as fixings or
    // variable bounds.
    node->branch_kind = MINLP_BRANCH_GUB;
    node->gub_set = set;
    node->gub_con = con;
    copyList(vc, &node->gub_zero, &node->gub_num_zero, listA, countA);
    copyList(vc, &node->gub_one, &node->gub_num_one, listB, countB);
}

void NODEsetBranchDecSB(MinlpNodeType *node)
{
    // Needed for nodes that only carry added bounds or fixings, as those are ignored while the
    // kind is MINLP_BRANCH_NONE. An existing decision is kept.
    if (node->branch_kind == MINLP_BRANCH_NONE) node->branch_kind = MINLP_BRANCH_STRONG;
}

int32_t NODEgetBranchDec1V(const MinlpNodeType *node)
{
    return node->branch_kind == MINLP_BRANCH_ONE_VAR ? node->branch_var : -1;
}

int32_t NODEgetBranchDir1V(const MinlpNodeType *node)
{
    return node->branch_kind == MINLP_BRANCH_ONE_VAR ? node->branch_side : -1;
}

double NODEgetBranchLoBnd1V(const MinlpNodeType *node)
{
    return node->branch_kind == MINLP_BRANCH_ONE_VAR ? node->branch_lo : -DBL_MAX;
}

double NODEgetBranchUpBnd1V(const MinlpNodeType *node)
{
    return node->branch_kind == MINLP_BRANCH_ONE_VAR ? node->branch_up : DBL_MAX;
}

void NODEaddVarBound(MinlpNodeType *node, VR_context *vc, int32_t j, int32_t kind, double value)
{
    // Growing comes first and the count goes up last, so an unwind in the allocation leaves the
    // old list intact. Repeated entries for one variable are allowed; localBound takes the
    // tightest.
    growList(vc, node->num_bounds, &node->cap_bounds, &node->bound_vars, &node->bound_kinds, &node->bound_vals);
    node->bound_vars[node->num_bounds] = j;
    node->bound_kinds[node->num_bounds] = kind;
    node->bound_vals[node->num_bounds] = value;
    ++node->num_bounds;
}

void NODEaddFixedVar(MinlpNodeType *node, VR_context *vc, int32_t j, double value)
{
    // One entry stands for both bounds of j, unlike an added bound, which has a side.
    growList(vc, node->num_fixed, &node->cap_fixed, &node->fixed_vars, &node->fixed_vals);
    node->fixed_vars[node->num_fixed] = j;
    node->fixed_vals[node->num_fixed] = value;
    ++node->num_fixed;
}

int NODEgetVarsGubSetMembership(const MinlpNodeType *node, int32_t set, int32_t j)
{
    for (const MinlpNodeType *s = node; s != nullptr; s = s->parent) {
        // A decision on the set that names j in neither list does not end the search; an
        // ancestor's decision on the same set may still name it.
        if (s->branch_kind != MINLP_BRANCH_GUB || s->gub_set != set) continue;
        if (listed(s->gub_zero, s->gub_num_zero, j)) return 0;
        if (listed(s->gub_one, s->gub_num_one, j)) return 1;
    }
    return -1;
}

int NODEmentionsVar(const MinlpNodeType *node, int32_t j)
{
    if (node->branch_kind == MINLP_BRANCH_NONE) return 0;
    // The kind is not checked: branch_var stays -1 from the allocation unless a one-variable
    // decision sets it, so it matches no real index.
    if (node->branch_var == j) return 1;
    if (listed(node->fixed_vars, node->num_fixed, j)) return 1;
    return listed(node->bound_vars, node->num_bounds, j) ? 1 : 0;
}

namespace {

// The bound of j this node alone sets: the tightest of its one-variable
// decision, its fixings and its added bounds of that side; none (the
// infinite bound) without a decision.
double localBound(const MinlpNodeType *node, int32_t j, bool upper)
{
    const auto tighter = [upper](double a, double b) { return upper ? std::min(a, b) : std::max(a, b); };
    double v = upper ? DBL_MAX : -DBL_MAX;
    if (node->branch_kind == MINLP_BRANCH_NONE) return v;
    if (node->branch_kind == MINLP_BRANCH_ONE_VAR && node->branch_var == j)
        v = tighter(v, upper ? node->branch_up : node->branch_lo);
    // A fixing tightens whichever side is asked for. With j fixed to 0, the lower bound is
    // max(-DBL_MAX, 0) = 0 and the upper min(DBL_MAX, 0) = 0.
    for (int32_t k = 0; k < node->num_fixed; ++k)
        if (node->fixed_vars[k] == j) v = tighter(v, node->fixed_vals[k]);
    const int32_t kind = upper ? MINLP_BOUND_UPPER : MINLP_BOUND_LOWER;
    for (int32_t k = 0; k < node->num_bounds; ++k)
        if (node->bound_vars[k] == j && node->bound_kinds[k] == kind) v = tighter(v, node->bound_vals[k]);
    return v;
}

// The working bound tightened by every node of the path that mentions j.
double pathBound(const MinlpNodeType *node, double start, int32_t j, bool upper)
{
    double v = start;
    // The order of the nodes does not matter, since only the tightest value counts: from a working
    // lower bound of 0, with 2 at this node and 1 at an ancestor, the result is 2.
    for (const MinlpNodeType *s = node; s != nullptr; s = s->parent) {
        if (!NODEmentionsVar(s, j)) continue;
        const double here = localBound(s, j, upper);
        v = upper ? std::min(v, here) : std::max(v, here);
    }
    return v;
}

}  // namespace

double NODEgetVarLoBndHere(const MinlpNodeType *node, int32_t j) { return localBound(node, j, false); }
double NODEgetVarUpBndHere(const MinlpNodeType *node, int32_t j) { return localBound(node, j, true); }

double NODEgetVarLoBnd(const MinlpNodeType *node, const double *lobnds, int32_t j)
{
    return pathBound(node, lobnds[j], j, false);
}

double NODEgetVarUpBnd(const MinlpNodeType *node, const double *upbnds, int32_t j)
{
    return pathBound(node, upbnds[j], j, true);
}

int NODEisVarFullyBranched(const MinlpNodeType *node, int32_t j)
{
    // Both bounds must meet within a single node. An upper bound of 3 at one node and a lower
    // bound of 3 at another pin the variable too, yet give 0 here.
    for (const MinlpNodeType *s = node; s != nullptr; s = s->parent)
        if (NODEmentionsVar(s, j) && NODEgetVarLoBndHere(s, j) == NODEgetVarUpBndHere(s, j)) return 1;
    return 0;
}

// ---- The hybrid method's resolve test ----

void NODEsetIsResolvingHQG(const double *x, VR_context *vc, MinlpNodeType *node)
{
    const int32_t n = vc->num_vars;
    if (n > 0) {
        vrn_malloc_double(vc, &node->hqg_x, n);
        // The point is copied, so the caller may change x afterwards; the later test compares
        // against this snapshot.
        std::copy_n(x, n, node->hqg_x);
    }
    node->hqg_resolving = 1;
}

int NODEisResolvingSameHQG(const double *x, const VR_context *vc, const MinlpNodeType *node)
{
    if (!node->hqg_resolving) return 0;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        // Continuous variables may move between two solves without making it a different integer
        // assignment, so only types 1 and 2 are compared.
        if (vc->var_types[j] != 1 && vc->var_types[j] != 2) continue;
        // The comparison is exact, with no tolerance: 1.0000001 against a saved 1.0 counts as
        // another point.
        if (node->hqg_x == nullptr || x[j] != node->hqg_x[j]) return 0;
    }
    return 1;
}

// ---- Cut counters ----

void NODEsetNumCheckAppCuts(MinlpNodeType *node, int32_t count) { node->num_check_app_cuts = count; }
int32_t NODEgetNumCheckAppCuts(const MinlpNodeType *node) { return node->num_check_app_cuts; }
void NODEsetNumGenCuts(MinlpNodeType *node, int32_t count) { node->num_gen_cuts = count; }
int32_t NODEgetNumGenCuts(const MinlpNodeType *node) { return node->num_gen_cuts; }
void NODEsetNumLocalCuts(MinlpNodeType *node, int32_t count) { node->num_local_cuts = count; }
int32_t NODEgetNumLocalCuts(const MinlpNodeType *node) { return node->num_local_cuts; }
MinlpCutPoolType *NODEgetCutPool(const MinlpNodeType *node) { return node->pooled_cuts; }
MinlpCutPoolType *NODEgetGenCutPool(const MinlpNodeType *node) { return node->gen_cuts; }

// ---- Small helpers ----

double NODEgetVarPrimalValue(const MinlpNodeType *node, int32_t j)
{
    // The result when the node has no subproblem instance.
    double v = 0.0;
    if (node->sub_vc != nullptr) VR_get_var_primal_value(node->sub_vc, j, &v);
    return v;
}

int compareVariableIndexValue(const void *a, const void *b)
{
    const double va = static_cast<const MinlpIndexValue *>(a)->value;
    const double vb = static_cast<const MinlpIndexValue *>(b)->value;
    // The signs are reversed to sort downward: for 0.2 against 0.9 the result is 1, which puts 0.9
    // first. A NaN would compare equal to everything and break the ordering a sort needs, so
    // values must be real numbers.
    if (va < vb) return 1;
    if (va > vb) return -1;
    return 0;
}

/*
 * Open nodes pass through one array of memory reference numbers: TREEaddToActiveList appends to
 * it, and TREEselectNode takes an entry out by depth, by bound, by a mix of the two or by guide
 * value, testing candidates against the cutoff. Records come from TREEgetNewNode, which prefers an
 * unused record to building more, and they stay allocated until TREEdestruct. One subproblem
 * instance can be shared between the tree and its nodes, so before it is replaced or destroyed the
 * nodes first let go of it and the tree then frees it. Running out of memory or node numbers
 * unwinds and leaves a tree that can still be destroyed.
 */
#include "mip/mip_tree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/alloc.h"
#include "core/output.h"
#include "vorano.h"

namespace {

// 100000 blocks of 10000 records give 1000000000, so the highest reference number, 999999999, fits
// an int32_t, and so does this total when it is printed as an int.
constexpr int64_t kMaxNodes = static_cast<int64_t>(kMinlpMaxNodeBlocks) * kMinlpNodeBlockSize;

// A sense that is neither value makes both tests false; TREEpassesCutoff then rejects the node.
bool minimising(const MinlpTreeType *tree) { return tree->sense == VR_OBJGOAL_MINIMIZE; }
bool maximising(const MinlpTreeType *tree) { return tree->sense == VR_OBJGOAL_MAXIMIZE; }

// Visits the root and each record present in the blocks, unused ones included, so a visitor has to
// cope with a record that holds no instance.
template <class Visit>
void forEachNode(const MinlpTreeType *tree, Visit visit)
{
    if (tree->root != nullptr) visit(tree->root);
    for (int32_t b = 0; b < tree->num_blocks; ++b) {
        MinlpNodeType **block = tree->blocks[b];
        for (int32_t s = 0; block != nullptr && s < kMinlpNodeBlockSize; ++s)
            if (block[s] != nullptr) visit(block[s]);
    }
}

// The stored instance belongs to the tree: the nodes that hold it let go
// (without freeing) before anything is freed, so it is freed exactly once.
void detachStored(MinlpTreeType *tree)
{
    // Without a stored instance stored_vc means nothing, and whatever instance a node holds is its
    // own.
    if (!tree->have_stored) return;
    forEachNode(tree, [tree](MinlpNodeType *node) {
        if (node->sub_vc == nullptr || node->sub_vc != tree->stored_vc) return;
        node->warm_started = 1;  // borrowed: NODEfreeVC only lets go of it
        NODEfreeVC(node);
    });
}

// Frees the stored instance, wrapper and arrays through a node record of
// their own, the one release that knows a wrapper's cells.
void freeStored(MinlpTreeType *tree)
{
    if (!tree->have_stored) return;
    // The zeroed record has warm_started 0, so NODEfreeVC treats the instance as owned and really
    // frees it, unlike the borrowed case in detachStored. Nodes must have been detached before
    // this, or they would keep pointers to freed memory.
    MinlpNodeType holder{};
    holder.owner = tree->vc;
    holder.sub_vc = tree->stored_vc;
    holder.wrapper = tree->stored_wrapper;
    holder.X = tree->stored_X;
    holder.Y = tree->stored_Y;
    holder.C = tree->stored_C;
    holder.G = tree->stored_G;
    holder.J = tree->stored_J;
    holder.H = tree->stored_H;
    holder.HV = tree->stored_HV;
    holder.clbk_x = tree->stored_clbk_x;
    holder.clbk_y = tree->stored_clbk_y;
    NODEfreeVC(&holder);
    tree->stored_vc = nullptr;
    tree->stored_wrapper = nullptr;
    tree->stored_X = tree->stored_Y = tree->stored_C = tree->stored_G = nullptr;
    tree->stored_J = tree->stored_H = tree->stored_HV = nullptr;
    tree->stored_clbk_x = tree->stored_clbk_y = nullptr;
    // With the flag and the pointers cleared, a second call does nothing.
    tree->have_stored = 0;
}

// k has to lie in 0 to active_next - 1; it is not checked here.
MinlpNodeType *nodeAt(const MinlpTreeType *tree, int32_t k)
{
    return TREEgetNodeFromMemRef(tree, tree->active_refs[k]);
}

// Takes entry k out of the active list; the later entries move down one place.
MinlpNodeType *removeEntry(MinlpTreeType *tree, int32_t k)
{
    MinlpNodeType *node = nodeAt(tree, k);
    // Shifting keeps the order of insertion, which depth-first selection and the tie rule of
    // bestEntry rely on. active_prev needs no shift, because its entry k holds k - 1 whichever
    // node stands there.
    for (int32_t l = k; l + 1 < tree->active_next; ++l) tree->active_refs[l] = tree->active_refs[l + 1];
    --tree->active_next;
    --tree->num_active;
    return node;
}

// Pops the newest entry until one passes the cutoff. Entries that fail are gone from the list for
// good, so a null result means the list has been emptied.
MinlpNodeType *selectDepthFirst(MinlpTreeType *tree, double cutoff)
{
    while (tree->num_active > 0 && tree->active_next > 0) {
        const int32_t k = tree->active_next - 1;
        MinlpNodeType *node = nodeAt(tree, k);
        --tree->num_active;
        // With three entries k is 2 and active_prev[2] is 1, so the next free slot becomes 2,
        // which is the place just vacated.
        tree->active_next = tree->num_active > 0 ? tree->active_prev[k] + 1 : 0;
        if (TREEpassesCutoff(tree, node, cutoff)) return node;
        if (tree->debug == 1 && tree->debug_file != nullptr) {
            std::fprintf(tree->debug_file, "Select is pruning node %p, relax bound = %24.16e.\n",
                         static_cast<void *>(node), TREEgetSelectionBound(tree, node));
            std::fflush(tree->debug_file);
        }
    }
    return nullptr;
}

// The entry with the strictly best key, scanning from the last entry to the
// first so that the later of equal entries wins; -1 when none beats `start`.
template <class Key>
int32_t bestEntry(const MinlpTreeType *tree, double start, Key key, double *best)
{
    int32_t chosen = -1;
    *best = start;
    // The test is strict, so a key equal to the start value is not chosen: with a start of
    // DBL_MAX, -1 can come back although entries remain.
    for (int32_t k = tree->active_next - 1; k >= 0; --k) {
        const double v = key(nodeAt(tree, k));
        if (v < *best) {
            *best = v;
            chosen = k;
        }
    }
    return chosen;
}

// Looks for the smallest bound when minimising and the largest when maximising, and tests only
// that entry against the cutoff. If it fails, the others, whose bounds are no better, would fail
// too. They are not taken off the list, so null can come back while num_active is still above 0.
MinlpNodeType *selectBestBound(MinlpTreeType *tree, double cutoff)
{
    // Keys oriented so that smaller is better.
    const double sign = maximising(tree) ? -1.0 : 1.0;
    double best = 0.0;
    const int32_t k = bestEntry(
        tree, DBL_MAX, [&](const MinlpNodeType *node) { return sign * TREEgetSelectionBound(tree, node); }, &best);
    if (k < 0) return nullptr;
    if (TREEpassesCutoff(tree, nodeAt(tree, k), cutoff)) return removeEntry(tree, k);
    if (tree->debug == 1 && tree->debug_file != nullptr) {
        // Multiplying by the sign again turns the key back into the bound itself.
        std::fprintf(tree->debug_file, "Select is pruning remaining nodes, best relax bound = %24.16e.\n", sign * best);
        std::fflush(tree->debug_file);
    }
    return nullptr;
}

// All three children of the current node's parent exist and are branched.
bool siblingsAllBranched(const MinlpNodeType *current)
{
    // The root has no parent and so no siblings; COMBO_1 then goes depth first, as it does when
    // there is no current node.
    if (current == nullptr || current->parent == nullptr) return false;
    for (const MinlpNodeType *c : current->parent->child)
        if (c == nullptr || c->tree_status != MINLP_NODE_BRANCHED) return false;
    return true;
}

// Takes the entry with the lowest guide value. Unlike best bound, a failing entry says nothing
// about the rest, since guide order is not bound order, so it is dropped and the search repeats;
// each repeat shortens the list by one, which ends the loop.
MinlpNodeType *selectGuided(MinlpTreeType *tree, double cutoff)
{
    for (;;) {
        if (tree->num_active <= 0) {
            vrn_printf(tree->vc, "dGuideBest: %e\n", DBL_MAX);
            return nullptr;
        }
        double best = 0.0;
        // Guides are compared to three decimals: 0.1234 and 0.1226 both give the key 123, and the
        // entry added later wins the tie.
        const int32_t k = bestEntry(
            tree, DBL_MAX, [](const MinlpNodeType *node) { return std::round(NODEgetGuide(node) * 1000.0); }, &best);
        vrn_printf(tree->vc, "dGuideBest: %e\n", best);
        if (k < 0) return nullptr;
        MinlpNodeType *node = removeEntry(tree, k);
        if (TREEpassesCutoff(tree, node, cutoff)) return node;
    }
}

}  // namespace

MinlpTreeType *TREEconstruct(VR_context *vc, int32_t selectRule, int32_t debug, std::FILE *debugFile, int32_t sense,
                             int32_t outsub, int32_t warmStart, int32_t linear, int32_t cutsActive)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(MinlpTreeType)));
    auto *tree = static_cast<MinlpTreeType *>(raw);
    tree->vc = vc;
    tree->warm_start = warmStart;
    tree->select_rule = selectRule;
    tree->debug = debug;
    tree->debug_file = debugFile;
    tree->outsub = outsub;
    tree->sense = sense;
    tree->linear = linear;
    // The other fields are counted on to start as zero or null, since TREEdestruct reads them even
    // when the root could not be built.
    tree->last_block_built = -1;
    try {
        tree->root = NODEconstruct(vc, -1, debug, debugFile, linear);
        NODEallocateForUse(vc, tree->root, nullptr, sense, outsub, cutsActive);
    } catch (const VrnUnwind &) {
        // The caller has no pointer to the tree yet, so a partly built one has to be released here
        // before the unwind goes on.
        TREEdestruct(tree, cutsActive);
        throw;
    }
    return tree;
}

void TREEdestruct(MinlpTreeType *tree, int32_t cutsActive)
{
    if (tree == nullptr) return;
    // This has to come before any NODEdestruct, which would otherwise free the shared instance
    // through one node while others and the tree still point to it.
    detachStored(tree);
    // Every instance a node still holds is its own now.
    NODEdestruct(tree->root, 1, cutsActive);
    for (int32_t b = 0; b < tree->num_blocks; ++b) {
        MinlpNodeType **block = tree->blocks[b];
        for (int32_t s = 0; block != nullptr && s < kMinlpNodeBlockSize; ++s) NODEdestruct(block[s], 1, cutsActive);
        void *rawBlock = block;
        vrn_free(&rawBlock);
    }
    // The nodes are gone by now, so this is the single release of the shared instance.
    freeStored(tree);
    void *rawTable = tree->blocks;
    vrn_free(&rawTable);
    vrn_free_int(&tree->active_refs);
    vrn_free_int(&tree->active_prev);
    void *raw = tree;
    vrn_free(&raw);
}

MinlpNodeType *TREEgetRootNode(const MinlpTreeType *tree) { return tree->root; }

// Tries an unused record of the last block first, then builds a further batch, opening a new block
// when the last one is full. Unused records in earlier blocks are not searched.
MinlpNodeType *TREEgetNewNode(MinlpTreeType *tree, MinlpNodeType *parent, int32_t cutsActive)
{
    VR_context *vc = tree->vc;
    if (tree->num_blocks > 0) {
        MinlpNodeType **block = tree->blocks[tree->num_blocks - 1];
        for (int32_t s = 0; s < tree->last_block_built; ++s) {
            if (!NODEisUnused(block[s])) continue;
            NODEallocateForUse(vc, block[s], parent, tree->sense, tree->outsub, cutsActive);
            return block[s];
        }
    }
    if (tree->num_blocks == 0 || tree->last_block_built >= kMinlpNodeBlockSize) {
        if (tree->num_blocks >= kMinlpMaxNodeBlocks) {
            vrn_printf(vc, "ERROR: Too many nodes created, maximum number is %d.\n", static_cast<int>(kMaxNodes));
            vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
        }
        if (tree->blocks == nullptr) {
            void *rawTable = nullptr;
            // The table gets its full size at once, so it never has to move as blocks are added.
            vrn_malloc(vc, &rawTable, static_cast<int64_t>(sizeof(MinlpNodeType **)) * kMinlpMaxNodeBlocks);
            tree->blocks = static_cast<MinlpNodeType ***>(rawTable);
        }
        void *rawBlock = nullptr;
        vrn_malloc(vc, &rawBlock, static_cast<int64_t>(sizeof(MinlpNodeType *)) * kMinlpNodeBlockSize);
        // The block is counted only once it is in the table, so an unwind from the allocation
        // leaves num_blocks true.
        tree->blocks[tree->num_blocks] = static_cast<MinlpNodeType **>(rawBlock);
        ++tree->num_blocks;
        tree->last_block_built = 0;
    }
    const int32_t b = tree->num_blocks - 1;
    MinlpNodeType **block = tree->blocks[b];
    const int32_t first = tree->last_block_built;
    // The cap matters when an earlier batch stopped part-way: from slot 9950 a full batch would
    // run to 10050, past the end of the block.
    const int32_t end = std::min(first + kMinlpNodeBatch, kMinlpNodeBlockSize);
    // Each record joins the block as soon as it exists, so an unwind part-way
    // leaves every record built so far to the tree's destruction.
    for (int32_t s = first; s < end; ++s) {
        // The number given here is what TREEgetNodeFromMemRef takes apart again: block 2, slot 37
        // is 20037.
        block[s] = NODEconstruct(vc, b * kMinlpNodeBlockSize + s, tree->debug, tree->debug_file, tree->linear);
        tree->last_block_built = s + 1;
    }
    // Only the first record of the batch is put to use; the scan at the top finds the others on
    // later calls.
    NODEallocateForUse(vc, block[first], parent, tree->sense, tree->outsub, cutsActive);
    return block[first];
}

MinlpNodeType *TREEgetNodeFromMemRef(const MinlpTreeType *tree, int32_t r)
{
    if (r == -1) return tree->root;
    if (r < 0) return nullptr;
    const int32_t b = r / kMinlpNodeBlockSize, s = r % kMinlpNodeBlockSize;
    if (b >= tree->num_blocks || tree->blocks[b] == nullptr) return nullptr;
    return tree->blocks[b][s];
}

void TREEstoreNodeVC(MinlpNodeType *node, MinlpTreeType *tree)
{
    // Storing the instance already held must not free it, so the old one is released only when it
    // differs from the node's.
    if (tree->have_stored && tree->stored_vc != node->sub_vc) {
        detachStored(tree);
        freeStored(tree);
    }
    tree->stored_vc =
        NODEgetVC(node, &tree->stored_wrapper, &tree->stored_X, &tree->stored_Y, &tree->stored_C, &tree->stored_G,
                  &tree->stored_J, &tree->stored_H, &tree->stored_HV, &tree->stored_clbk_x, &tree->stored_clbk_y);
    tree->have_stored = 1;
    // The node goes on holding the instance as well, so it is shared from here until detachStored.
    node->vc_in_tree = 1;
}

// These pointers are lent: the tree still owns what they point to, and they go stale once
// TREEstoreNodeVC puts another instance in place or the tree is destroyed.
VR_context *TREEgetNodeVC(const MinlpTreeType *tree) { return tree->stored_vc; }
EvalWrapperType *TREEgetNodeEW(const MinlpTreeType *tree) { return tree->stored_wrapper; }
double *TREEgetNodeX(const MinlpTreeType *tree) { return tree->stored_X; }
double *TREEgetNodeY(const MinlpTreeType *tree) { return tree->stored_Y; }
double *TREEgetNodeC(const MinlpTreeType *tree) { return tree->stored_C; }
double *TREEgetNodeG(const MinlpTreeType *tree) { return tree->stored_G; }
double *TREEgetNodeJ(const MinlpTreeType *tree) { return tree->stored_J; }
double *TREEgetNodeH(const MinlpTreeType *tree) { return tree->stored_H; }
double *TREEgetNodeHV(const MinlpTreeType *tree) { return tree->stored_HV; }
double *TREEgetNodeAppClbkX(const MinlpTreeType *tree) { return tree->stored_clbk_x; }
double *TREEgetNodeAppClbkY(const MinlpTreeType *tree) { return tree->stored_clbk_y; }

void TREEaddToActiveList(MinlpNodeType *node, MinlpTreeType *tree)
{
    if (tree->active_next == tree->active_alloc) {
        const int32_t room = tree->active_alloc + kMinlpActiveListGrowth;
        vrn_malloc_int(tree->vc, &tree->active_refs, room);
        vrn_malloc_int(tree->vc, &tree->active_prev, room);
        // Raised only after both arrays have grown, so an unwind from the second leaves the old,
        // smaller room on record.
        tree->active_alloc = room;
    }
    const int32_t k = tree->active_next;
    tree->active_refs[k] = NODEgetMemRefNum(node);
    // The first entry gets -1, from which selectDepthFirst computes slot 0.
    tree->active_prev[k] = k - 1;
    ++tree->active_next;
    ++tree->num_active;
}

MinlpNodeType *TREEselectNode(MinlpNodeType *current, MinlpTreeType *tree, double cutoff)
{
    // Only COMBO_1 looks at the current node: it dives until that node and its siblings are all
    // branched, then jumps to the best bound. A rule without a case gives null, which looks the
    // same as having no node left.
    switch (tree->select_rule) {
    case VR_MIP_SEL_DEPTHFIRST: return selectDepthFirst(tree, cutoff);
    case VR_MIP_SEL_BESTBOUND: return selectBestBound(tree, cutoff);
    case VR_MIP_SEL_COMBO_1:
        return siblingsAllBranched(current) ? selectBestBound(tree, cutoff) : selectDepthFirst(tree, cutoff);
    case kMinlpSelectGuided: return selectGuided(tree, cutoff);
    default: return nullptr;
    }
}

int32_t TREEgetNumberActiveNodes(const MinlpTreeType *tree) { return tree->num_active; }

// The parent's record is read too, so it must keep its bound while the child is open. When
// minimising, own 12.5 under a parent of 10 gives 10, which still passes a cutoff of 11.
double TREEgetSelectionBound(const MinlpTreeType *tree, const MinlpNodeType *node)
{
    (void)tree;
    const double own = NODEgetRelaxationBound(node);
    if (node->parent == nullptr) return own;
    const double parent = NODEgetRelaxationBound(node->parent);
    // An infinite own bound carries no information; without this test, -DBL_MAX would win the min
    // when minimising and DBL_MAX the max when maximising.
    if (own >= DBL_MAX || own <= -DBL_MAX) return parent;
    return node->sense == VR_OBJGOAL_MAXIMIZE ? std::max(own, parent) : std::min(own, parent);
}

int TREEpassesCutoff(const MinlpTreeType *tree, const MinlpNodeType *node, double cutoff)
{
    const double b = TREEgetSelectionBound(tree, node);
    // A tie fails: with a cutoff of 10, a bound of 10 is rejected and 9.99 passes.
    if (minimising(tree)) return b < cutoff ? 1 : 0;
    if (maximising(tree)) return b > cutoff ? 1 : 0;
    return 0;
}

int64_t TREEgetNumberConstructed(const MinlpTreeType *tree)
{
    // Before the first block last_block_built is -1, and the formula below would go negative.
    if (tree->num_blocks == 0) return 0;
    // Blocks before the last are full, because a new one is opened only then: three blocks with
    // 300 records in the last make 20300.
    return static_cast<int64_t>(tree->num_blocks - 1) * kMinlpNodeBlockSize + tree->last_block_built;
}

void TREEdump(std::FILE *f, const MinlpTreeType *tree, const char *title)
{
    if (f == nullptr || tree == nullptr) return;
    std::fputs("--- BEGIN DUMP of MINLP tree -------------------------\n", f);
    if (title != nullptr && title[0] != '\0') std::fprintf(f, "%s\n", title);
    static const char *const rules[] = {"AUTO", "DEPTH FIRST", "BEST BOUND", "COMBINATION_1"};
    const int32_t rule = tree->select_rule;
    std::fprintf(f, "  Select rule: %s (%d)\n", rule >= 0 && rule <= 3 ? rules[rule] : "UNKNOWN!", rule);
    if (minimising(tree))
        std::fputs("  Objective: MINIMIZE.\n", f);
    else if (maximising(tree))
        std::fputs("  Objective: MAXIMIZE.\n", f);
    else
        std::fprintf(f, "  Objective: UNKNOWN! (%d)\n", tree->sense);
    if (tree->num_blocks == 0) {
        std::fputs("  Number of allocated nodes = 0 + root\n", f);
    } else {
        std::fprintf(f, "  Number of allocated nodes = %d + root\n", static_cast<int>(TREEgetNumberConstructed(tree)));
    }
    int32_t inUse = 0;
    for (int32_t b = 0; b < tree->num_blocks; ++b) {
        // Only the last block can be partly built; stopping at its count keeps NODEisUnused away
        // from slots without a record.
        const int32_t built = b + 1 < tree->num_blocks ? kMinlpNodeBlockSize : tree->last_block_built;
        for (int32_t s = 0; s < built; ++s)
            if (!NODEisUnused(tree->blocks[b][s])) ++inUse;
    }
    std::fprintf(f, "    Number allocated still in use = %d + root\n", inUse);
    std::fprintf(f, "  Number active nodes = %d\n", tree->num_active);
    std::fputs("  Depth-first active list:\n", f);
    std::fprintf(f, "    Number slots allocated = %d\n", tree->active_alloc);
    std::fprintf(f, "    Next free slot         = %d\n", tree->active_next);
    std::fputs("---   END DUMP of MINLP tree -------------------------\n", f);
    std::fflush(f);
}

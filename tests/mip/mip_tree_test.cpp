// The node tree on hand-built trees: the numbering and recycling of node
// records, the select rules against hand-worked orders (depth first, best
// bound with its ties, the selection bound against the cutoff, the
// combination rule, the guided rule with its keys), the node limit, the
// stored instance's single release, the dump's text, and records released on
// running out of memory.
#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/file_text.h"
#include "common/gub_problem.h"
#include "common/leak_check.h"
#include "core/alloc.h"
#include "cuts/pool.h"
#include "eval/eval.h"
#include "mip/mip_tree.h"

namespace {

// Builds small node trees by hand and checks which record, pointer, text or error code comes back.
// The fixture holds one instance with linear rows and one tree. A typical test takes records with
// TREEgetNewNode, gives them bounds or keys, puts them on the active list and lets TREEselectNode
// take them off again; a final status such as pruned gives the record back for reuse. The tree is
// freed before the instance, and a test that frees it early sets the pointer to null so that
// TearDown does not free it twice. NaN stands for a bound that is left unset.
constexpr double kNone = NAN;

struct TreeTest : ::testing::Test {
    void SetUp() override { vc = vrtest::linearRowsInstance({2, 2, 2, 2}, {}, &out); }
    void TearDown() override
    {
        // Turns off a failure count that a test may have left armed when it ended early, before
        // the clean-up below runs.
        vrnTestFailAllocAfter(0);
        TREEdestruct(tree, 0);
        VR_free(&vc);
    }
    // Stores the tree in the fixture so that TearDown frees it. The old pointer is overwritten, so
    // a test that builds in a loop must destroy the previous tree first. The trailing zeros leave
    // cut management and the stored instance off; tests that need those call TREEconstruct
    // themselves.
    MinlpTreeType *build(int rule, int sense = VR_OBJGOAL_MINIMIZE, std::FILE *debugFile = nullptr)
    {
        tree = TREEconstruct(vc, rule, debugFile != nullptr ? 1 : 0, debugFile, sense, 0, 0, 0, 0);
        return tree;
    }
    vrtest::Captured out;
    VR_context *vc = nullptr;
    MinlpTreeType *tree = nullptr;
};

std::string readAll(std::FILE *f)
{
    std::string s;
    // The stream was just written and stands at its end. C also requires a repositioning between
    // writing and reading the same stream.
    std::rewind(f);
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) s.push_back(static_cast<char>(c));
    return s;
}

// ---- Handing out records ----

TEST_F(TreeTest, RecordsAreBuiltAHundredAtATimeAndNumberedInOrder)
{
    build(VR_MIP_SEL_DEPTHFIRST);
    MinlpNodeType *root = TREEgetRootNode(tree);
    // The root lies outside the numbered records: its number is -1 and it does not count as
    // constructed, so the first child gets number 0.
    EXPECT_EQ(NODEgetMemRefNum(root), -1);
    EXPECT_EQ(TREEgetNumberConstructed(tree), 0);
    for (int k = 0; k < 100; ++k) {
        MinlpNodeType *n = TREEgetNewNode(tree, root, 0);
        ASSERT_EQ(NODEgetMemRefNum(n), k);
        EXPECT_EQ(NODEgetParent(n), root);
        EXPECT_EQ(NODEgetTreeLevel(n), 1);
        EXPECT_EQ(TREEgetNodeFromMemRef(tree, k), n);
        // The first request builds the whole batch, so the count reads 100 from k = 0 to k = 99.
        // Request 101 below gets number 100 and raises the count to 200.
        EXPECT_EQ(TREEgetNumberConstructed(tree), 100);
    }
    EXPECT_EQ(NODEgetMemRefNum(TREEgetNewNode(tree, root, 0)), 100);
    EXPECT_EQ(TREEgetNumberConstructed(tree), 200);
    EXPECT_EQ(TREEgetNodeFromMemRef(tree, -1), root);
}

// A final status releases a record, but hand-out looks for released ones in the last block only.
// Record 5 is reused while block 1 is the last; record 3, released after block 2 exists, stays
// unused.
TEST_F(TreeTest, ReleasedRecordsComeBackOnlyWhileTheirBlockIsTheLast)
{
    build(VR_MIP_SEL_DEPTHFIRST);
    MinlpNodeType *root = TREEgetRootNode(tree);
    std::vector<MinlpNodeType *> first;
    for (int k = 0; k < 10; ++k) first.push_back(TREEgetNewNode(tree, root, 0));
    NODEsetTreeStatus(MINLP_NODE_PRUNED, first[5], 0);
    EXPECT_EQ(TREEgetNewNode(tree, root, 0), first[5]);
    // Ten records are in use here, since the request above got record 5 back instead of a new one.
    // Starting at 10 therefore fills the block exactly, and the next request has to open block 2.
    for (int k = 10; k < kMinlpNodeBlockSize; ++k) TREEgetNewNode(tree, root, 0);
    EXPECT_EQ(TREEgetNumberConstructed(tree), kMinlpNodeBlockSize);
    MinlpNodeType *second = TREEgetNewNode(tree, root, 0);
    EXPECT_EQ(NODEgetMemRefNum(second), kMinlpNodeBlockSize);
    EXPECT_EQ(tree->num_blocks, 2);
    NODEsetTreeStatus(MINLP_NODE_INFEASIBLE, first[3], 0);
    MinlpNodeType *next = TREEgetNewNode(tree, root, 0);
    EXPECT_EQ(NODEgetMemRefNum(next), kMinlpNodeBlockSize + 1) << "block 1 is no longer the last";
    EXPECT_EQ(NODEisUnused(first[3]), 1);
    // The record lies in the last block, so it is handed out again, ahead of the still untouched
    // records after it.
    NODEsetTreeStatus(MINLP_NODE_INTEGER_FEASIBLE, second, 0);
    EXPECT_EQ(TREEgetNewNode(tree, root, 0), second);
}

// 1e5 uses of a record, each with a decision and lists, reuse one record of
// one block: the tree's memory does not grow.
TEST_F(TreeTest, HandOutAndReleaseCyclesKeepOneBlock)
{
    build(VR_MIP_SEL_DEPTHFIRST);
    MinlpNodeType *root = TREEgetRootNode(tree);
    const int32_t zero[] = {0, 1}, ones[] = {2, 3};
    for (int cycle = 0; cycle < 100000; ++cycle) {
        MinlpNodeType *n = TREEgetNewNode(tree, root, 0);
        // Number 0 in each cycle shows that the release at the end of the previous one took
        // effect. Without reuse the loop would need 100000 records.
        ASSERT_EQ(NODEgetMemRefNum(n), 0);
        // Ties the node to the root as its first child. Pruning the node then leaves its status in
        // the root's child_status[0], which is checked after the loop.
        NODEsetChild1(n, root);
        NODEsetBranchDecGub(n, vc, 0, 0, 2, zero, 2, ones);
        NODEaddFixedVar(n, vc, 1, 0.0);
        NODEaddVarBound(n, vc, 2, MINLP_BOUND_UPPER, 0.0);
        TREEaddToActiveList(n, tree);
        // Selecting also takes the node off the active list, so the list holds at most one entry
        // and never grows past its first allocation.
        ASSERT_EQ(TREEselectNode(nullptr, tree, DBL_MAX), n);
        NODEsetTreeStatus(MINLP_NODE_PRUNED, n, 0);
    }
    EXPECT_EQ(tree->num_blocks, 1);
    EXPECT_EQ(TREEgetNumberConstructed(tree), kMinlpNodeBatch);
    EXPECT_EQ(tree->active_alloc, kMinlpActiveListGrowth);
    EXPECT_EQ(root->child_status[0], MINLP_NODE_PRUNED);
#ifdef VRTEST_LSAN
    // The tree is still alive and reachable through the fixture, so only memory that nothing
    // points to any more counts as a leak.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST_F(TreeTest, NodeLimitEndsWithItsMessageAndOutOfMemory)
{
    build(VR_MIP_SEL_DEPTHFIRST);
    MinlpNodeType *root = TREEgetRootNode(tree);
    // Uses up the block, so that the next request finds no free record and must ask for another
    // block.
    for (int k = 0; k < kMinlpNodeBlockSize; ++k) TREEgetNewNode(tree, root, 0);
    // Stand the full block in the last place of the table, as if every
    // earlier block existed.
    tree->blocks[kMinlpMaxNodeBlocks - 1] = tree->blocks[0];
    // The block must stand in one place of the table only, and the count must agree with that
    // place.
    tree->blocks[0] = nullptr;
    tree->num_blocks = kMinlpMaxNodeBlocks;
    out.text.clear();
    int code = 0;
    try {
        TREEgetNewNode(tree, root, 0);
    } catch (const VrnUnwind &u) {
        code = u.code;
    }
    EXPECT_EQ(code, VR_RC_OUT_OF_MEMORY);
    EXPECT_EQ(out.text, "ERROR: Too many nodes created, maximum number is 1000000000.\n");
    // A released record is still handed out.
    MinlpNodeType *n = tree->blocks[kMinlpMaxNodeBlocks - 1][7];
    // The limit applies to new blocks only. Record 7 lies in the last block, so once released it
    // can be handed out although the table is full.
    NODEsetTreeStatus(MINLP_NODE_PRUNED, n, 0);
    EXPECT_EQ(TREEgetNewNode(tree, root, 0), n);
    // Puts the table back as the tree built it, so that TearDown finds the single block where it
    // belongs.
    tree->blocks[0] = tree->blocks[kMinlpMaxNodeBlocks - 1];
    tree->blocks[kMinlpMaxNodeBlocks - 1] = nullptr;
    tree->num_blocks = 1;
}

// Every allocation failing in turn: construction, hand-out and the active
// list unwind with -503, and the tree (or nothing) is left to free.
TEST_F(TreeTest, OutOfMemoryLeavesTheTreeWhole)
{
    bool completed = false;
    // Each pass lets one more allocation succeed before the failure. The loop stops at the first
    // pass that runs through, and the bound of 1500 only keeps it finite; the check on completed
    // fails if it is reached.
    for (int64_t k = 1; k < 1500 && !completed; ++k) {
        vrnTestFailAllocAfter(k);
        try {
            build(VR_MIP_SEL_BESTBOUND);
            MinlpNodeType *root = TREEgetRootNode(tree);
            // 120 nodes exceed one batch of 100, so failures also fall into the building of a
            // second batch.
            for (int j = 0; j < 120; ++j) {
                MinlpNodeType *n = TREEgetNewNode(tree, root, 0);
                TREEaddToActiveList(n, tree);
                NODEaddFixedVar(n, vc, 0, 1.0);
            }
            // The list accepts the same node repeatedly. With the 120 nodes above this makes 1320
            // entries, more than the 1000 slots of the first allocation, so growing the list is
            // covered too.
            for (int j = 0; j < 1200; ++j) TREEaddToActiveList(root, tree);
            completed = true;
        } catch (const VrnUnwind &u) {
            EXPECT_EQ(u.code, VR_RC_OUT_OF_MEMORY);
            // If construction itself unwinds, the assignment in build never happens and the
            // pointer is still null from the previous pass.
            if (tree != nullptr) {
                // A failed growth must not leave the list counting more entries than it has slots.
                EXPECT_LE(tree->active_next, tree->active_alloc);
            }
        }
        vrnTestFailAllocAfter(0);
        TREEdestruct(tree, 0);
        tree = nullptr;
    }
    EXPECT_TRUE(completed);
#ifdef VRTEST_LSAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// With cut management the root gets its pool of generated cuts (sized by
// the variable kinds, at least 2 and at most the default table size) and
// every node a copy slot for the variable types; all of it goes with the
// records.
TEST_F(TreeTest, CutsActiveGivesTheRootItsPoolAndNodesTheirTypeCopies)
{
    // The three rows cover the lower limit (0 raised to 2), a value used as it is (7) and the
    // upper limit (500 cut to 100).
    const struct {
        int kinds;
        int tableSize;
    } table[] = {{0, 2}, {7, 7}, {500, 100}};
    for (const auto &row : table) {
        // Must be set before the tree is constructed, because the root's pool is sized then.
        vc->num_var_kinds_a = row.kinds;
        // The last argument switches cut management on. The same 1 is then passed when taking,
        // releasing and destroying nodes.
        tree = TREEconstruct(vc, VR_MIP_SEL_DEPTHFIRST, 0, nullptr, 0, 0, 0, 0, 1);
        MinlpNodeType *root = TREEgetRootNode(tree);
        ASSERT_NE(NODEgetGenCutPool(root), nullptr);
        EXPECT_EQ(NODEgetGenCutPool(root)->kind, 2);
        EXPECT_EQ(NODEgetGenCutPool(root)->table_size, row.tableSize);
        EXPECT_EQ(NODEgetCutPool(root), nullptr);
        MinlpNodeType *n = TREEgetNewNode(tree, root, 1);
        EXPECT_EQ(NODEgetGenCutPool(n), nullptr) << "only the root starts with a pool";
        EXPECT_NE(NODEgetXtypes(n), nullptr);
        NODEsetTreeStatus(MINLP_NODE_PRUNED, n, 1);
        EXPECT_EQ(NODEgetXtypes(n), nullptr);
        TREEdestruct(tree, 1);
        tree = nullptr;
    }
#ifdef VRTEST_LSAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// ---- Selection ----

struct Entry {
    double parentBound;  // kNone: the parent has none
    // With kNone the node has no bound of its own and is judged by its parent's.
    double ownBound;
    double guide = 0;
};

struct SelectCase {
    const char *name;
    int rule;
    int sense;
    std::vector<Entry> entries;  // added in this order
    // When minimising, a node fails if its bound is at or above the cutoff; when maximising, the
    // comparison turns round. DBL_MAX, or -DBL_MAX when maximising, lets the bounds used here
    // pass.
    double cutoff;
    std::vector<int> picks;  // entries selected in turn; -1 the null that ends it
    // Separates the rules that drop failing nodes (depth first, guided) from best bound, which
    // returns null and keeps them listed.
    int remaining;           // active nodes left
    const char *printed = "";
};

// When minimising, a node counts with the smaller of its own and its parent's bound: {3, 5} counts
// as 3, so it passes cutoff 4 and fails cutoff 3. The guided rule takes the smallest key, the
// later entry on a tie: keys 2, 3, 1, 2, -3 give entries 4, 2, 3, 0, 1. It prints the best key at
// each search, DBL_MAX once the list is empty. In the last case the second call finds key 2, drops
// that node for its bound 9 against cutoff 5 and searches again, hence three lines for two calls.
const SelectCase kSelectCases[] = {
    {"depth first takes the latest", VR_MIP_SEL_DEPTHFIRST, 0, {{0, 1}, {0, 1}, {0, 1}}, DBL_MAX, {2, 1, 0, -1}, 0},
    {"depth first prunes and goes on",
     VR_MIP_SEL_DEPTHFIRST,
     0,
     {{1, kNone}, {7, kNone}, {2, kNone}},
     5,
     {2, 0, -1},
     0},
    {"best bound order", VR_MIP_SEL_BESTBOUND, 0, {{3, kNone}, {1, kNone}, {2, kNone}}, DBL_MAX, {1, 2, 0, -1}, 0},
    {"best bound tie goes to the later", VR_MIP_SEL_BESTBOUND, 0, {{1, kNone}, {1, kNone}}, DBL_MAX, {1, 0, -1}, 0},
    {"own bound 5 under parent 3 is selected at 3", VR_MIP_SEL_BESTBOUND, 0, {{3, 5}}, 4, {0}, 0},
    {"own bound 5 under parent 3 fails cutoff 3", VR_MIP_SEL_BESTBOUND, 0, {{3, 5}}, 3, {-1}, 1},
    {"depth first prunes at cutoff 3", VR_MIP_SEL_DEPTHFIRST, 0, {{3, 5}}, 3, {-1}, 0},
    {"best bound with every node failing keeps the list",
     VR_MIP_SEL_BESTBOUND,
     0,
     {{5, kNone}, {6, kNone}},
     4,
     {-1, -1},
     2},
    {"own bound below the parent's counts", VR_MIP_SEL_BESTBOUND, 0, {{2, 1}, {1.5, kNone}}, DBL_MAX, {0, 1}, 0},
    {"impossible own bound falls back to the parent's",
     VR_MIP_SEL_BESTBOUND,
     0,
     {{2, DBL_MAX}, {3, kNone}},
     DBL_MAX,
     {0, 1},
     0},
    {"maximising best bound",
     VR_MIP_SEL_BESTBOUND,
     1,
     {{3, kNone}, {5, kNone}, {4, kNone}},
     -DBL_MAX,
     {1, 2, 0, -1},
     0},
    {"maximising cutoff", VR_MIP_SEL_BESTBOUND, 1, {{3, kNone}, {5, kNone}}, 4, {1, -1}, 1},
    {"maximising depth first prunes", VR_MIP_SEL_DEPTHFIRST, 1, {{3, kNone}, {5, kNone}}, 4, {1, -1}, 0},
    {"rule 0 selects nothing", VR_MIP_SEL_AUTO, 0, {{1, kNone}}, DBL_MAX, {-1}, 1},
    // Keys round(1000 guide): 2, 3 (half away from zero), 1, 2 and -3.
    {"guided keys",
     kMinlpSelectGuided,
     0,
     {{0, kNone, 0.0021}, {0, kNone, 0.0025}, {0, kNone, 0.0014}, {0, kNone, 0.0016}, {0, kNone, -0.0025}},
     DBL_MAX,
     {4, 2, 3, 0, 1, -1},
     0,
     "dGuideBest: -3.000000e+00\ndGuideBest: 1.000000e+00\ndGuideBest: 2.000000e+00\n"
     "dGuideBest: 2.000000e+00\ndGuideBest: 3.000000e+00\ndGuideBest: 1.797693e+308\n"},
    {"guided drops nodes failing the cutoff",
     kMinlpSelectGuided,
     0,
     {{1, kNone, 0.001}, {9, kNone, 0.002}},
     5,
     {0, -1},
     0,
     "dGuideBest: 1.000000e+00\ndGuideBest: 2.000000e+00\ndGuideBest: 1.797693e+308\n"},
};

class TreeSelect : public TreeTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(TreeSelect, PicksInTheRuleOrder)
{
    const SelectCase &c = GetParam();
    build(c.rule, c.sense);
    MinlpNodeType *root = TREEgetRootNode(tree);
    std::vector<MinlpNodeType *> nodes;
    for (const Entry &e : c.entries) {
        // Each entry gets a parent of its own, so that parent bounds can differ. The parents are
        // not put on the active list and cannot be picked.
        MinlpNodeType *parent = TREEgetNewNode(tree, root, 0);
        // NaN compares unequal even to itself, so an unset bound has to be found with isnan.
        if (!std::isnan(e.parentBound)) NODEsetRelaxationBound(parent, e.parentBound);
        MinlpNodeType *n = TREEgetNewNode(tree, parent, 0);
        if (!std::isnan(e.ownBound)) NODEsetRelaxationBound(n, e.ownBound);
        NODEsetGuide(n, e.guide);
        TREEaddToActiveList(n, tree);
        nodes.push_back(n);
    }
    // Discards what building the tree may have printed, leaving only the output of the selections
    // to compare.
    out.text.clear();
    for (int pick : c.picks) {
        MinlpNodeType *got = TREEselectNode(nullptr, tree, c.cutoff);
        EXPECT_EQ(got, pick < 0 ? nullptr : nodes[pick]) << c.name << ": expected entry " << pick;
    }
    EXPECT_EQ(TREEgetNumberActiveNodes(tree), c.remaining) << c.name;
    EXPECT_EQ(out.text, c.printed) << c.name;
}

// GoogleTest allows only letters, digits and underscores in these names, so "guided keys" becomes
// guided_keys. The results must also differ from one another.
INSTANTIATE_TEST_SUITE_P(Rules, TreeSelect, ::testing::ValuesIn(kSelectCases), [](const auto &info) {
    std::string s = info.param.name;
    for (char &ch : s) {
        // isalnum is undefined for negative values other than EOF, which a plain char may hold.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return s;
});

// The combination rule: best bound only when the current node's parent has
// three branched children, depth first otherwise (so with two-way branching).
TEST_F(TreeTest, CombinationRuleIsDepthFirstUnlessAllThreeSiblingsBranched)
{
    for (int children : {2, 3}) {
        build(VR_MIP_SEL_COMBO_1);
        MinlpNodeType *root = TREEgetRootNode(tree);
        MinlpNodeType *p = TREEgetNewNode(tree, root, 0);
        MinlpNodeType *kids[3] = {};
        for (int k = 0; k < children; ++k) {
            kids[k] = TREEgetNewNode(tree, p, 0);
            // The rule looks at the children of the current node's parent, so the links are set by
            // hand here. With two children the third place stays empty.
            p->child[k] = kids[k];
            NODEsetTreeStatus(MINLP_NODE_BRANCHED, kids[k], 0);
        }
        MinlpNodeType *pa = TREEgetNewNode(tree, root, 0), *pb = TREEgetNewNode(tree, root, 0);
        NODEsetRelaxationBound(pa, 1);
        NODEsetRelaxationBound(pb, 3);
        MinlpNodeType *a = TREEgetNewNode(tree, pa, 0), *b = TREEgetNewNode(tree, pb, 0);
        TREEaddToActiveList(a, tree);
        TREEaddToActiveList(b, tree);
        // Node a has bound 1 and b has bound 3, with b added last. Best bound therefore takes a,
        // and depth first takes b, which tells the two rules apart.
        EXPECT_EQ(TREEselectNode(kids[0], tree, DBL_MAX), children == 3 ? a : b) << children << " children";
        EXPECT_EQ(TREEselectNode(nullptr, tree, DBL_MAX), children == 3 ? b : a) << "no current node: depth first";
        TREEdestruct(tree, 0);
        tree = nullptr;
    }
}

TEST_F(TreeTest, PruningIsNotedInTheDebugFile)
{
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    build(VR_MIP_SEL_DEPTHFIRST, VR_OBJGOAL_MINIMIZE, f);
    MinlpNodeType *root = TREEgetRootNode(tree);
    // The node gets no bound of its own, so the root's 7 is what fails against cutoff 5 and what
    // the message prints.
    NODEsetRelaxationBound(root, 7);
    MinlpNodeType *n = TREEgetNewNode(tree, root, 0);
    TREEaddToActiveList(n, tree);
    EXPECT_EQ(TREEselectNode(nullptr, tree, 5), nullptr);
    char expected[160];
    std::snprintf(expected, sizeof expected, "Select is pruning node %p, relax bound = %24.16e.\n",
                  static_cast<void *>(n), 7.0);
    EXPECT_EQ(readAll(f), expected);
    // Depth first took the node off the list when pruning it, so it is added again. Best bound
    // writes one line for the whole remaining list, with the best bound instead of a node address.
    tree->select_rule = VR_MIP_SEL_BESTBOUND;
    TREEaddToActiveList(n, tree);
    std::fclose(f);
    // A fresh file, so that the second comparison sees the second message alone.
    f = std::tmpfile();
    tree->debug_file = f;
    EXPECT_EQ(TREEselectNode(nullptr, tree, 5), nullptr);
    EXPECT_EQ(readAll(f), "Select is pruning remaining nodes, best relax bound =   7.0000000000000000e+00.\n");
    // Cleared before the file is closed, so that the tree is not left holding a closed stream when
    // TearDown destroys it.
    tree->debug_file = nullptr;
    std::fclose(f);
}

// ---- The stored instance of warm starts ----

// The root's instance stored in the tree and borrowed by warm-started nodes
// is freed once, by the tree, whichever node let go of it first; a node's
// own instance survives its release and goes with the record.
TEST_F(TreeTest, StoredInstanceIsFreedOnceByTheTree)
{
    tree = TREEconstruct(vc, VR_MIP_SEL_DEPTHFIRST, 0, nullptr, 0, 0, 1, 1, 0);
    MinlpNodeType *root = TREEgetRootNode(tree);
    // Gives a node the four pieces that are stored and borrowed together: instance, wrapper and
    // two arrays. The last three come from the library's own allocator, since the tree code is
    // what releases them.
    auto giveInstance = [this](MinlpNodeType *n) {
        n->sub_vc = vrtest::newCapturedInstance(nullptr);
        void *raw = nullptr;
        vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(EvalWrapperType)));
        n->wrapper = static_cast<EvalWrapperType *>(raw);
        vrn_malloc_double(vc, &n->X, 4);
        vrn_malloc_double(vc, &n->clbk_y, 4);
    };
    giveInstance(root);
    // Storing shares the pointers instead of copying the data: afterwards the root and the tree
    // refer to the same instance and arrays.
    TREEstoreNodeVC(root, tree);
    EXPECT_EQ(TREEgetNodeVC(tree), root->sub_vc);
    EXPECT_EQ(TREEgetNodeX(tree), root->X);
    for (int k = 0; k < 3; ++k) {
        MinlpNodeType *n = TREEgetNewNode(tree, root, 0);
        n->sub_vc = TREEgetNodeVC(tree);
        n->wrapper = TREEgetNodeEW(tree);
        n->X = TREEgetNodeX(tree);
        n->clbk_y = TREEgetNodeAppClbkY(tree);
        // Marks the pieces as borrowed, so that letting go clears the node's pointers without
        // freeing what the tree holds.
        NODEsetWarmStarted(n, 1);
        if (k == 0) NODEsetTreeStatus(MINLP_NODE_PRUNED, n, 0);  // released: lets go
        if (k == 1) NODEfreeVC(n);                               // lets go at once
        // The third node keeps its borrowed pointers until the tree is destroyed, which covers a
        // borrower that never let go.
        EXPECT_TRUE(k == 2 || n->sub_vc == nullptr);
    }
    MinlpNodeType *own = TREEgetNewNode(tree, root, 0);
    giveInstance(own);
    NODEsetTreeStatus(MINLP_NODE_INFEASIBLE, own, 0);
    EXPECT_NE(own->sub_vc, nullptr) << "an owned instance survives release";
    // The root filled the stored instance, yet letting go only clears its own pointer; the tree's
    // stays valid until the destructor.
    NODEfreeVC(root);
    EXPECT_EQ(root->sub_vc, nullptr);
    EXPECT_NE(TREEgetNodeVC(tree), nullptr);
    TREEdestruct(tree, 0);
    tree = nullptr;
#ifdef VRTEST_LSAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// ---- Dump ----

TEST_F(TreeTest, DumpCountsRecordsAndTheActiveList)
{
    build(VR_MIP_SEL_BESTBOUND, VR_OBJGOAL_MAXIMIZE);
    const std::string text = vrtest::writtenText([&](std::FILE *f) {
        // An empty title prints no line of its own, while the second call's title appears below
        // the opening rule.
        TREEdump(f, tree, "");
        MinlpNodeType *root = TREEgetRootNode(tree);
        std::vector<MinlpNodeType *> nodes;
        for (int k = 0; k < 5; ++k) nodes.push_back(TREEgetNewNode(tree, root, 0));
        NODEsetTreeStatus(MINLP_NODE_PRUNED, nodes[1], 0);
        TREEaddToActiveList(nodes[0], tree);
        TREEaddToActiveList(nodes[2], tree);
        TREEdump(f, tree, "Finished optimizing");
    });
    // In the second dump the first request has built a batch of 100. Five records were taken and
    // one pruned, leaving 4 in use; two are active in a list of 1000 slots. The root is counted
    // separately in both dumps.
    EXPECT_EQ(text,
              "--- BEGIN DUMP of MINLP tree -------------------------\n"
              "  Select rule: BEST BOUND (2)\n"
              "  Objective: MAXIMIZE.\n"
              "  Number of allocated nodes = 0 + root\n"
              "    Number allocated still in use = 0 + root\n"
              "  Number active nodes = 0\n"
              "  Depth-first active list:\n"
              "    Number slots allocated = 0\n"
              "    Next free slot         = 0\n"
              "---   END DUMP of MINLP tree -------------------------\n"
              "--- BEGIN DUMP of MINLP tree -------------------------\n"
              "Finished optimizing\n"
              "  Select rule: BEST BOUND (2)\n"
              "  Objective: MAXIMIZE.\n"
              "  Number of allocated nodes = 100 + root\n"
              "    Number allocated still in use = 4 + root\n"
              "  Number active nodes = 2\n"
              "  Depth-first active list:\n"
              "    Number slots allocated = 1000\n"
              "    Next free slot         = 2\n"
              "---   END DUMP of MINLP tree -------------------------\n");
}

}  // namespace

// The node record on hand-built trees: path bounds and fixed-on-path, the
// GUB implications of a one-variable branch (on and off), final statuses and
// bound propagation (including three-way branches), the hybrid method's
// resolve test and the dump's text. Expected values are worked by hand from
// what the bounds and the sets mean.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/file_text.h"
#include "common/gub_problem.h"
#include "common/leak_check.h"
#include "core/alloc.h"
#include "mip/mip_node.h"
#include "model/gub_table.h"

namespace {

using vrtest::kNoBound;
using vrtest::LinearRow;

// Node records made for one test, each under its parent's given child slot,
// destroyed at the end.
struct NodeKit {
    explicit NodeKit(VR_context *owner) : vc(owner) {}
    ~NodeKit()
    {
        // Records are destroyed in the order they were made, so a parent goes before its children.
        // In the fixture tests the kit is a local of the test body, so this runs before TearDown
        // frees the context.
        for (MinlpNodeType *n : nodes) NODEdestruct(n, 1, 0);
    }
    // The record's number is its place in creation order, so the first node a kit makes is 0. With
    // slot left at -1 the parent is still passed on, but none of its child slots points to the new
    // node.
    MinlpNodeType *make(MinlpNodeType *parent, int slot = -1, int sense = VR_OBJGOAL_MINIMIZE)
    {
        MinlpNodeType *n = NODEconstruct(vc, static_cast<int32_t>(nodes.size()), 0, nullptr, 0);
        // Stored before the next call, so the destructor still releases the record if that call
        // unwinds.
        nodes.push_back(n);
        NODEallocateForUse(vc, n, parent, sense, 0, 0);
        // NODEallocateForUse is told the parent but not the slot, so the downward link is set
        // here. Final statuses and bound propagation work through these slots.
        if (parent != nullptr && slot >= 0) parent->child[slot] = n;
        return n;
    }
    VR_context *vc;
    std::vector<MinlpNodeType *> nodes;
};

// Gives each test four binary variables and no rows, enough for node records, which mostly deal in
// variable indices.
struct NodeTest : ::testing::Test {
    void SetUp() override { vc = vrtest::linearRowsInstance({2, 2, 2, 2}, {}); }
    void TearDown() override
    {
        // Switches the forced allocation failure off before anything is freed, also when a test
        // ended early with it still armed.
        vrnTestFailAllocAfter(0);
        VR_free(&vc);
    }
    VR_context *vc = nullptr;
};

std::string dumpText(const MinlpNodeType *node, const char *title)
{
    return vrtest::writtenText([&](std::FILE *f) { NODEdump(f, node, title); });
}

// The look of %p depends on the platform, so the expected address is formatted at run time instead
// of being written into the expected text.
std::string pointerText(const void *p)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// ---- Path bounds and fixed-on-path ----

// root (no decision, but a bound entry that must not count)
//  `- a: x0 >= 1 (up side)
//      `- b: x0 <= 3 (down side), x1 <= 5 added, x2 fixed to 0
//          `- c: strong branching, x1 >= 4 added, x0 <= 20 (looser than the path)
TEST_F(NodeTest, PathBoundsCombineEveryNodeThatMentionsTheVariable)
{
    NodeKit kit(vc);
    MinlpNodeType *root = kit.make(nullptr);
    MinlpNodeType *a = kit.make(root, 0);
    MinlpNodeType *b = kit.make(a, 0);
    MinlpNodeType *c = kit.make(b, 0);
    NODEaddVarBound(root, vc, 1, MINLP_BOUND_LOWER, 2.0);
    NODEsetBranchDec1V(a, vc, 0, MINLP_SIDE_UP, nullptr, nullptr, 1.0, DBL_MAX, nullptr);
    NODEsetBranchDec1V(b, vc, 0, MINLP_SIDE_DOWN, nullptr, nullptr, -DBL_MAX, 3.0, nullptr);
    NODEaddVarBound(b, vc, 1, MINLP_BOUND_UPPER, 5.0);
    NODEaddFixedVar(b, vc, 2, 0.0);
    NODEsetBranchDecSB(c);
    NODEaddVarBound(c, vc, 1, MINLP_BOUND_LOWER, 4.0);
    NODEaddVarBound(c, vc, 0, MINLP_BOUND_UPPER, 20.0);
    // These are the bounds the path tightens. For x1 at c the lower bound is the larger of -10 and
    // c's own 4, the upper the smaller of 10 and b's 5, giving 4 to 5. No node mentions x3, so at
    // b it keeps 0 to 1.
    const double lo[] = {0, -10, -1, 0}, up[] = {10, 10, 1, 1};
    const struct {
        const MinlpNodeType *node;
        int var;
        double lo, up;
    } table[] = {
        {root, 0, 0, 10}, {root, 1, -10, 10}, {a, 0, 1, 10}, {a, 1, -10, 10}, {b, 0, 1, 3}, {b, 1, -10, 5},
        {b, 2, 0, 0},     {b, 3, 0, 1},       {c, 0, 1, 3},  {c, 1, 4, 5},    {c, 2, 0, 0},
    };
    for (const auto &row : table) {
        EXPECT_EQ(NODEgetVarLoBnd(row.node, lo, row.var), row.lo) << "level " << row.node->level << " x" << row.var;
        EXPECT_EQ(NODEgetVarUpBnd(row.node, up, row.var), row.up) << "level " << row.node->level << " x" << row.var;
    }
    // Levels count from 0 at the root, so the third node below it is at level 3.
    EXPECT_EQ(c->level, 3);
    EXPECT_EQ(NODEgetRootNode(c), root);
}

// A variable counts as fixed when one node on the way up to the root gives it equal bounds. In the
// second row [1, inf) and (-inf, 1] leave only the value 1 together, yet the answer is 0 because
// neither node holds both ends.
TEST_F(NodeTest, FixedOnThePathNeedsEqualBoundsAtOneNode)
{
    const struct {
        const char *name;
        std::pair<double, double> upper, lower;  // local bounds of x0 at the child and at its parent
        int fixed;
    } table[] = {
        {"child [0,1] under parent [1,1]", {0, 1}, {1, 1}, 1},
        {"[1,inf) and (-inf,1] at different nodes", {1, DBL_MAX}, {-DBL_MAX, 1}, 0},
        {"child [1,1] under parent [0,inf)", {1, 1}, {0, DBL_MAX}, 1},
        {"neither fixed", {0, 1}, {-DBL_MAX, 2}, 0},
    };
    for (const auto &row : table) {
        NodeKit kit(vc);
        MinlpNodeType *root = kit.make(nullptr);
        MinlpNodeType *parent = kit.make(root, 0);
        MinlpNodeType *child = kit.make(parent, 0);
        // The pair called lower goes to the parent and the one called upper to the child. Both are
        // set with the same side, so only the bounds differ between rows.
        NODEsetBranchDec1V(parent, vc, 0, MINLP_SIDE_UP, nullptr, nullptr, row.lower.first, row.lower.second, nullptr);
        NODEsetBranchDec1V(child, vc, 0, MINLP_SIDE_UP, nullptr, nullptr, row.upper.first, row.upper.second, nullptr);
        EXPECT_EQ(NODEisVarFullyBranched(child, 0), row.fixed) << row.name;
        EXPECT_EQ(NODEisVarFullyBranched(child, 1), 0) << row.name << ": a variable nobody mentions";
    }
    // Added bounds meeting at one node fix the variable; a fixed entry does too.
    NodeKit kit(vc);
    MinlpNodeType *root = kit.make(nullptr);
    MinlpNodeType *n = kit.make(root, 0);
    // This decision brings no bounds of its own, so the answers below come from the added entries
    // alone.
    NODEsetBranchDecSB(n);
    NODEaddVarBound(n, vc, 3, MINLP_BOUND_LOWER, 2.0);
    NODEaddVarBound(n, vc, 3, MINLP_BOUND_UPPER, 2.0);
    NODEaddFixedVar(n, vc, 1, 0.0);
    EXPECT_EQ(NODEisVarFullyBranched(n, 3), 1);
    EXPECT_EQ(NODEisVarFullyBranched(n, 1), 1);
    EXPECT_EQ(NODEisVarFullyBranched(n, 2), 0);
}

// Asked about a decision of another kind, the getters return neutral values: -1 for an index or a
// side, and -DBL_MAX and DBL_MAX for bounds. A caller can therefore combine the bounds without
// checking the kind first.
TEST_F(NodeTest, DecisionGettersAnswerOnlyForTheirKind)
{
    NodeKit kit(vc);
    MinlpNodeType *root = kit.make(nullptr);
    MinlpNodeType *one = kit.make(root, 0);
    MinlpNodeType *gub = kit.make(root, 1);
    NODEsetBranchDec1V(one, vc, 2, MINLP_SIDE_DOWN, nullptr, nullptr, -DBL_MAX, 0.0, nullptr);
    const int32_t zero[] = {0, 1}, ones[] = {2, 3};
    // The arguments are set 0, row 7, then the two lists with their lengths. The instance has no
    // rows, so 7 is merely a number the record keeps.
    NODEsetBranchDecGub(gub, vc, 0, 7, 2, zero, 2, ones);
    EXPECT_EQ(NODEgetBranchDec1V(one), 2);
    EXPECT_EQ(NODEgetBranchDir1V(one), MINLP_SIDE_DOWN);
    EXPECT_EQ(NODEgetBranchUpBnd1V(one), 0.0);
    EXPECT_EQ(NODEgetBranchDec1V(gub), -1);
    EXPECT_EQ(NODEgetBranchDir1V(gub), -1);
    EXPECT_EQ(NODEgetBranchLoBnd1V(gub), -DBL_MAX);
    EXPECT_EQ(NODEgetBranchUpBnd1V(gub), DBL_MAX);
    // Membership is 0 for a variable in the list that sums to zero, 1 for the list that sums to
    // one, and -1 when the node's decision says nothing about that set.
    EXPECT_EQ(NODEgetVarsGubSetMembership(gub, 0, 1), 0);
    EXPECT_EQ(NODEgetVarsGubSetMembership(gub, 0, 3), 1);
    EXPECT_EQ(NODEgetVarsGubSetMembership(gub, 1, 3), -1) << "another set";
    EXPECT_EQ(NODEgetVarsGubSetMembership(one, 0, 3), -1) << "another branch";
    EXPECT_EQ(NODEgetBranchDec1V(root), -1);
}

// ---- GUB implications ----

// Set 0: x0 + x1 + x2 + x3 <= 1 (row 0); set 1: x4 + x5 + x6 = 1 (row 1).
struct GubImplications : ::testing::Test {
    void SetUp() override
    {
        vc = vrtest::linearRowsInstance(std::vector<int>(7, 2),
                                        {{{0, 1, 2, 3}, {1, 1, 1, 1}, -kNoBound, 1}, {{4, 5, 6}, {1, 1, 1}, 1, 1}});
        // The asserts pin the numbering of the sets and which one is an equality. The table below
        // relies on both, and would test other sets if the order changed.
        gubs = GUBconstruct(vc);
        ASSERT_EQ(GUBgetNumberGubs(gubs), 2);
        ASSERT_EQ(GUBgetConNumber(gubs, 0), 0);
        ASSERT_EQ(GUBisEquality(gubs, 1), 1);
    }
    void TearDown() override { VR_free(&vc); }
    VR_context *vc = nullptr;
    MinlpGubType *gubs = nullptr;
};

using Fixings = std::vector<std::pair<int, double>>;

// Keeps the order in which the fixings were recorded, so a comparison with an expected list checks
// the order as well as the values.
Fixings fixingsOf(const MinlpNodeType *n)
{
    Fixings out;
    for (int k = 0; k < n->num_fixed; ++k) out.emplace_back(n->fixed_vars[k], n->fixed_vals[k]);
    return out;
}

// A member at 1 uses up its set, so the others must be 0. A member at 0 implies something only in
// an equality set with a single member left: with x4 and x5 at 0, x4 + x5 + x6 = 1 forces x6 to 1.
// In the inequality set all members may be 0, so nothing follows.
TEST_F(GubImplications, BranchFixingImpliesTheOtherMembers)
{
    enum Ancestor { NONE, FIX_X2_ZERO, BRANCH_X5_DOWN, GUB_ZERO_X2_X3, GUB_ONE_X5_X6 };
    const struct {
        const char *name;
        int implications;
        Ancestor ancestor;
        double lo3;  // working lower bound of x3
        int var;
        double lo, up;  // the branch
        Fixings expected;
    } table[] = {
        {"x0 = 1 fixes the three others", 1, NONE, 0, 0, 1, 1, {{1, 0}, {2, 0}, {3, 0}}},
        {"option off adds nothing", 0, NONE, 0, 0, 1, 1, {}},
        {"a member fixed above is skipped", 1, FIX_X2_ZERO, 0, 0, 1, 1, {{1, 0}, {3, 0}}},
        {"a member with lower bound 1 is left", 1, NONE, 1, 0, 1, 1, {{1, 0}, {2, 0}}},
        {"zero-list members of a GUB decision are skipped", 1, GUB_ZERO_X2_X3, 0, 0, 1, 1, {{1, 0}}},
        {"x0 >= 1 without fixing adds nothing", 1, NONE, 0, 0, 1, DBL_MAX, {}},
        {"x0 = 0 in an inequality set adds nothing", 1, NONE, 0, 0, 0, 0, {}},
        {"x4 = 0 with x5 and x6 free adds nothing", 1, NONE, 0, 4, 0, 0, {}},
        {"x4 = 0 with only x6 free fixes x6 to 1", 1, BRANCH_X5_DOWN, 0, 4, 0, 0, {{6, 1}}},
        {"x4 = 0 option off", 0, BRANCH_X5_DOWN, 0, 4, 0, 0, {}},
        {"x5 = 0 in the one list leaves x6 the only one", 1, GUB_ONE_X5_X6, 0, 5, 0, 0, {{6, 1}}},
        {"x6 = 1 fixes x4 and x5", 1, NONE, 0, 6, 1, 1, {{4, 0}, {5, 0}}},
    };
    for (const auto &row : table) {
        // Has to be set before the child's decision, since the implied fixings are added while
        // that decision is recorded.
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_IMPLICATNS, row.implications), 0);
        NodeKit kit(vc);
        MinlpNodeType *root = kit.make(nullptr);
        MinlpNodeType *above = kit.make(root, 0);
        switch (row.ancestor) {
        case FIX_X2_ZERO:
            NODEsetBranchDecSB(above);
            NODEaddFixedVar(above, vc, 2, 0.0);
            break;
        // No GUB table is passed here, so this ancestor contributes x5 = 0 and no implied fixings
        // of its own.
        case BRANCH_X5_DOWN: NODEsetBranchDec1V(above, vc, 5, MINLP_SIDE_DOWN, nullptr, nullptr, 0, 0, nullptr); break;
        // x2 and x3 are already held at zero by this decision, so x0 = 1 below has only x1 left to
        // fix.
        case GUB_ZERO_X2_X3: {
            const int32_t zero[] = {2, 3}, ones[] = {0, 1};
            NODEsetBranchDecGub(above, vc, 0, 0, 2, zero, 2, ones);
            break;
        }
        // The zero list takes x4 out of set 1. Once the child sets x5 to 0, x6 alone can make the
        // sum 1.
        case GUB_ONE_X5_X6: {
            const int32_t zero[] = {4}, ones[] = {5, 6};
            NODEsetBranchDecGub(above, vc, 1, 1, 1, zero, 2, ones);
            break;
        }
        case NONE: break;
        }
        MinlpNodeType *child = kit.make(above, 0);
        const double lo[] = {0, 0, 0, row.lo3, 0, 0, 0}, up[] = {1, 1, 1, 1, 1, 1, 1};
        // The side is UP in all rows, even for x4 = 0, so the bounds decide what is implied. Both
        // ends must agree: 1 to DBL_MAX adds nothing, although the working upper bound of x0 is 1.
        NODEsetBranchDec1V(child, vc, row.var, MINLP_SIDE_UP, lo, up, row.lo, row.up, gubs);
        // The list holds implied fixings only. The branching variable itself stays in the
        // decision, which the next line checks.
        EXPECT_EQ(fixingsOf(child), row.expected) << row.name;
        EXPECT_EQ(NODEgetBranchDec1V(child), row.var) << row.name;
    }
}

// ---- Final statuses and bound propagation ----

TEST_F(NodeTest, FinalStatusMovesIntoTheParentSlotAndReleasesTheChild)
{
    for (int slot = 0; slot < kMinlpNodeChildren; ++slot) {
        // The loop relies on the final statuses having consecutive values from the first to the
        // last one named here. A status that is not final, placed between them, would break these
        // checks.
        for (int status = MINLP_NODE_INTEGER_FEASIBLE; status <= MINLP_NODE_SOLVE_FAILED; ++status) {
            NodeKit kit(vc);
            MinlpNodeType *root = kit.make(nullptr);
            MinlpNodeType *child = kit.make(root, slot);
            NODEsetRelaxationBound(child, 4.5);
            NODEaddFixedVar(child, vc, 1, 0.0);
            NODEsetTreeStatus(status, child, 0);
            EXPECT_EQ(root->child[slot], nullptr);
            EXPECT_EQ(root->child_status[slot], status);
            EXPECT_EQ(root->child_bound[slot], 4.5);
            EXPECT_EQ(NODEisUnused(child), 1);
            EXPECT_EQ(child->num_fixed, 0);
            EXPECT_EQ(child->fixed_vars, nullptr);
            EXPECT_EQ(NODEgetMemRefNum(child), 1) << "the identity survives";
        }
    }
    NodeKit kit(vc);
    MinlpNodeType *root = kit.make(nullptr);
    MinlpNodeType *child = kit.make(root, 1);
    for (int status : {MINLP_NODE_OPEN, MINLP_NODE_BRANCHED}) {
        NODEsetTreeStatus(status, child, 0);
        EXPECT_EQ(root->child[1], child);
        EXPECT_EQ(NODEisUnused(child), 0);
        EXPECT_EQ(NODEgetTreeStatus(child), status);
    }
    // The root keeps its record and bound.
    NODEsetRelaxationBound(root, 2.0);
    // The root has no parent slot to receive its result, so a final status must not release it.
    NODEsetTreeStatus(MINLP_NODE_INFEASIBLE, root, 0);
    EXPECT_EQ(NODEisUnused(root), 0);
    EXPECT_EQ(NODEgetRelaxationBound(root), 2.0);
    EXPECT_EQ(NODEgetTreeStatus(root), MINLP_NODE_INFEASIBLE);
    // There is no parent above the root to tighten, so the walk ends at once and answers 0.
    EXPECT_EQ(NODEpropagateBoundUpTheTree(nullptr, root), 0);
}

// A child slot of the root: absent, open (with or without a bound), or
// finished with a final status and bound.
struct Slot {
    enum Kind { ABSENT, OPEN, FINISHED } kind = ABSENT;
    double bound = 0;
    bool hasBound = false;
    int status = 0;
};
// Shorthands for the table: open() is a child without a bound yet, open(b) one whose bound is
// known, done() one that was closed with a final status. An empty {} means the slot has no child.
Slot open() { return {Slot::OPEN, 0, false, 0}; }
Slot open(double b) { return {Slot::OPEN, b, true, 0}; }
Slot done(int status, double b) { return {Slot::FINISHED, b, true, status}; }

// The parent's new bound is the smallest child bound when minimising and the largest when
// maximising. It is taken only if each child present has a bound and the result is tighter:
// children 3 and 2 lift a root at 1 to 2, while 3 and 0.5 leave it at 1.
TEST_F(NodeTest, PropagationTakesTheWeakestChildWhileItTightens)
{
    // This is the bound of an infeasible child when minimising. If all children have it, the
    // weakest is DBL_MAX too, and the root must keep its old value instead of taking it over.
    const double kImpossibleMin = DBL_MAX;
    const struct {
        const char *name;
        int sense;
        double rootBound;
        Slot slots[3];
        int from;  // the open child the walk starts from
        double expected;
        // The expected return value: 1 in the rows where the root's own bound moves, 0 where the
        // walk stops before that.
        int passedRoot;
    } table[] = {
        {"two children solved", VR_OBJGOAL_MINIMIZE, 1, {open(3), open(2), {}}, 1, 2, 1},
        {"a child below the root's bound", VR_OBJGOAL_MINIMIZE, 1, {open(3), open(0.5), {}}, 0, 1, 0},
        {"an open sibling without bound blocks", VR_OBJGOAL_MINIMIZE, 1, {open(3), open(), {}}, 0, 1, 0},
        {"a finished sibling's final bound counts", VR_OBJGOAL_MINIMIZE, 1, {done(3, 4), open(6), {}}, 1, 4, 1},
        {"only child 3 solved", VR_OBJGOAL_MINIMIZE, 1, {open(), open(), open(5)}, 2, 1, 0},
        {"both root children infeasible",
         VR_OBJGOAL_MINIMIZE,
         1,
         {done(4, kImpossibleMin), open(kImpossibleMin), {}},
         1,
         1,
         0},
        // The three-way branch: children 1 and 2 solved while child 3 is
        // open leaves the bound, and child 3 takes part once solved.
        {"three children, child 3 open", VR_OBJGOAL_MINIMIZE, 1, {open(5), open(6), open()}, 1, 1, 0},
        {"three children, child 3 weakest", VR_OBJGOAL_MINIMIZE, 1, {open(5), open(6), open(4)}, 2, 4, 1},
        {"three children, child 3 finished", VR_OBJGOAL_MINIMIZE, 1, {open(5), open(6), done(3, 7)}, 0, 5, 1},
        {"maximising", VR_OBJGOAL_MAXIMIZE, 10, {open(7), open(8), {}}, 0, 8, 1},
        {"maximising, three children, child 3 open", VR_OBJGOAL_MAXIMIZE, 10, {open(7), open(8), open()}, 0, 10, 0},
        {"maximising, both infeasible", VR_OBJGOAL_MAXIMIZE, 10, {done(4, -DBL_MAX), open(-DBL_MAX), {}}, 1, 10, 0},
    };
    for (const auto &row : table) {
        NodeKit kit(vc);
        MinlpNodeType *root = kit.make(nullptr, -1, row.sense);
        NODEsetRelaxationBound(root, row.rootBound);
        MinlpNodeType *from = nullptr;
        for (int k = 0; k < 3; ++k) {
            const Slot &s = row.slots[k];
            if (s.kind == Slot::ABSENT) continue;
            MinlpNodeType *child = kit.make(root, k, row.sense);
            // The bound has to come before the final status, because setting the status copies the
            // bound into the parent's slot and releases the child.
            if (s.hasBound) NODEsetRelaxationBound(child, s.bound);
            if (s.kind == Slot::FINISHED) NODEsetTreeStatus(s.status, child, 0);
            // The start must be an open child; the record of a finished one has already been
            // released.
            if (k == row.from) from = child;
        }
        ASSERT_NE(from, nullptr) << row.name;
        EXPECT_EQ(NODEpropagateBoundUpTheTree(nullptr, from), row.passedRoot) << row.name;
        EXPECT_EQ(NODEgetRelaxationBound(root), row.expected) << row.name;
    }
}

// root (1) -> a (2), a2 (finished, 4); a -> b (5), c (3): a rises to 3, the root to 3.
TEST_F(NodeTest, PropagationWalksUpSeveralLevels)
{
    NodeKit kit(vc);
    MinlpNodeType *root = kit.make(nullptr);
    MinlpNodeType *a = kit.make(root, 0);
    MinlpNodeType *a2 = kit.make(root, 1);
    MinlpNodeType *b = kit.make(a, 0);
    MinlpNodeType *c = kit.make(a, 1);
    NODEsetRelaxationBound(root, 1);
    NODEsetRelaxationBound(a, 2);
    NODEsetRelaxationBound(a2, 4);
    // From here on the root reads the 4 from its slot, not from the released record.
    NODEsetTreeStatus(MINLP_NODE_PRUNED, a2, 0);
    NODEsetRelaxationBound(b, 5);
    NODEsetRelaxationBound(c, 3);
    // At a the weaker of 5 and 3 is 3, which beats 2. At the root the weaker of a's new 3 and the
    // stored 4 is 3, which beats 1. The second step works only because a was raised first.
    EXPECT_EQ(NODEpropagateBoundUpTheTree(nullptr, c), 1);
    EXPECT_EQ(NODEgetRelaxationBound(a), 3);
    EXPECT_EQ(NODEgetRelaxationBound(root), 3);
}

// Before a solve, a minimising node has the bound -DBL_MAX, which excludes nothing, and the
// objective DBL_MAX, the worst there is. Maximising mirrors both. Marking the bound impossible
// moves it to the opposite end.
TEST_F(NodeTest, BoundsWithoutValueAreTheTrivialOnes)
{
    NodeKit kit(vc);
    MinlpNodeType *minRoot = kit.make(nullptr, -1, VR_OBJGOAL_MINIMIZE);
    MinlpNodeType *maxRoot = kit.make(nullptr, -1, VR_OBJGOAL_MAXIMIZE);
    EXPECT_EQ(NODEgetRelaxationBound(minRoot), -DBL_MAX);
    EXPECT_EQ(NODEgetRelaxationBound(maxRoot), DBL_MAX);
    EXPECT_EQ(NODEgetRelaxationObj(minRoot), DBL_MAX);
    EXPECT_EQ(NODEgetRelaxationObj(maxRoot), -DBL_MAX);
    NODEsetRelaxationBoundImpossible(minRoot);
    NODEsetRelaxationBoundImpossible(maxRoot);
    EXPECT_EQ(NODEgetRelaxationBound(minRoot), DBL_MAX);
    EXPECT_EQ(NODEgetRelaxationBound(maxRoot), -DBL_MAX);
    double x[4] = {};
    EXPECT_EQ(NODEgetRelaxationSol(minRoot, x), 0);
}

// ---- The hybrid method's resolve test ----

TEST(NodeHqg, ResolveTestComparesTheIntegerVariablesOnly)
{
    // x0 is integer, x1 continuous and x2 binary, so the comparison should look at x0 and x2.
    VR_context *vc = vrtest::linearRowsInstance({1, 0, 2}, {});
    NodeKit kit(vc);
    MinlpNodeType *n = kit.make(nullptr);
    const double saved[] = {3, 0.25, 1};
    EXPECT_EQ(NODEisResolvingSameHQG(saved, vc, n), 0) << "flag not set";
    NODEsetIsResolvingHQG(saved, vc, n);
    // Changing x1 from 0.25 to 9 still counts as the same point. The integer values are compared
    // exactly, without a tolerance: 3 + 1e-12 is already a different point.
    const struct {
        double x[3];
        int same;
    } table[] = {{{3, 0.25, 1}, 1}, {{3, 9.0, 1}, 1}, {{2, 0.25, 1}, 0}, {{3, 0.25, 0}, 0}, {{3 + 1e-12, 0.25, 1}, 0}};
    for (const auto &row : table) EXPECT_EQ(NODEisResolvingSameHQG(row.x, vc, n), row.same);
    VR_free(&vc);
}

// ---- Dump ----

TEST_F(NodeTest, DumpWritesTheRecordInItsFixedText)
{
    NodeKit kit(vc);
    MinlpNodeType *root = kit.make(nullptr);
    MinlpNodeType *parent = kit.make(root, 0);
    MinlpNodeType *n = kit.make(parent, 1);
    MinlpNodeType *kid = kit.make(n, 0);
    NODEsetRelaxationBound(parent, 1.5);
    NODEsetRelaxationBound(kid, 9.0);
    // Closing the kid empties slot 0 of n but leaves its status there, which the dump shows as a
    // null child 1 marked INFEASIBLE. The text numbers children from 1.
    NODEsetTreeStatus(MINLP_NODE_INFEASIBLE, kid, 0);
    const int32_t zero[] = {1, 12}, ones[] = {3};
    NODEsetBranchDecGub(n, vc, 2, 5, 2, zero, 1, ones);
    NODEaddFixedVar(n, vc, 1, 0.0);
    NODEaddVarBound(n, vc, 3, MINLP_BOUND_UPPER, 1.0);
    NODEsetTreeStatus(MINLP_NODE_BRANCHED, n, 0);
    // n has no bound of its own, so the dump shows the parent's 1.5 instead. The single fixing and
    // the single bound each report space for 8, the first size these lists are given.
    const std::string expected =
        "--- BEGIN DUMP of MINLP node -------------------------\n"
        "Next selected node\n"
        "  Node address = " +
        pointerText(n) +
        ".\n"
        "  Node is unused = 0.\n"
        "  Parent node address = " +
        pointerText(parent) +
        ".\n"
        "    Child 1 is NULL, status =  INFEASIBLE\n"
        "    Child 2 is NULL, status =  NONE (not defined yet)\n"
        "    Child 3 is NULL, status =  NONE (not defined yet)\n"
        "  Node status = BRANCHED\n"
        "  Node level = 2\n"
        "  Objective: MINIMIZE.\n"
        "  Is current subproblem NLP (vs HQG LP) = -1.\n"
        "  Relaxed subproblem solution not found yet.\n"
        "  No relaxation bound yet, parent bound =   1.5000000000000000e+00\n"
        "  Branching on GUB 2 (constraint 5)\n"
        "    Vars that sum to zero:   1 12\n"
        "    Vars that sum to one:    3\n"
        "  Additional fixed variables: (allocated space for 8)\n"
        "           0.  x[1] =    0.0\n"
        "  Additional variable bounds: (allocated space for 8)\n"
        "           0.  xUpBnd[3] =    1.0\n"
        "---   END DUMP of MINLP node -------------------------\n";
    EXPECT_EQ(dumpText(n, "Next selected node"), expected);

    const std::string rootText = dumpText(root, "");
    EXPECT_NE(rootText.find("  Parent node is NULL (must be root node).\n    Child 1 address = " + pointerText(parent) +
                            ".\n"),
              std::string::npos)
        << rootText;
    EXPECT_NE(rootText.find("  No relaxation bound yet.\n  No branching decision defined.\n---   END"),
              std::string::npos)
        << rootText;
    // No fixing or bound was ever added to the kid, so both lists report space for 0, in contrast
    // to the 8 above.
    NODEsetBranchDec1V(kid, vc, 4, MINLP_SIDE_DOWN, nullptr, nullptr, 0.0, 1.0, nullptr);
    kid->is_nlp = 1;
    const std::string kidText = dumpText(kid, "");
    EXPECT_NE(kidText.find("  Is current subproblem NLP (vs HQG LP) = 1.  NLP-F = 0.\n"), std::string::npos);
    EXPECT_NE(kidText.find("  Branching on var    0.0 <= x[4] <=    1.0\n"
                           "  Additional fixed variables: (allocated space for 0)\n"
                           "  Additional variable bounds: (allocated space for 0)\n"),
              std::string::npos)
        << kidText;
}

// The subproblem's sizes are those of the instance the node holds; the
// (index, value) comparison sorts by value, largest first.
TEST_F(NodeTest, SubproblemSizesAndDescendingSort)
{
    vrtest::Captured printed;
    VR_context *owner = vrtest::linearRowsInstance({2, 2, 0}, {}, &printed);
    NodeKit kit(owner);
    MinlpNodeType *root = kit.make(nullptr);
    MinlpNodeType *n = kit.make(root, 0);
    // Three variables and two rows with 3 and 2 coefficients give the 5 nonzeros expected below.
    // The owner has no rows, so printing its sizes by mistake would show.
    n->sub_vc = vrtest::linearRowsInstance({2, 2, 2}, {{{0, 1, 2}, {1, 1, 1}, -kNoBound, 1}, {{0, 2}, {1, -1}, 0, 0}});
    // Drops whatever was printed during the setup, so that the text starts with the node's own
    // header.
    printed.text.clear();
    NODEprintSubProblemInfo(n);
    // Only the lines before pre_nnzJ are compared; the rest of the output is left open.
    EXPECT_EQ(printed.text.substr(0, printed.text.find("        pre_nnzJ")),
              ">>>>> Subproblem dimensions at node 1 <<<<<\n"
              "        app_m = 2\n"
              "        app_n = 3\n"
              "        app_nnzJ = 5\n");
    EXPECT_EQ(NODEgetVConly(n), n->sub_vc);
    NODEfreeVC(n);
    EXPECT_EQ(NODEgetVConly(n), nullptr);

    MinlpIndexValue items[] = {{0, 1.5}, {1, -2.0}, {2, 7.0}, {3, 1.5}, {4, 0.0}};
    // qsort promises no order among equal values, and 1.5 occurs twice. Hence the checks look at
    // the values, and at the indices of the first and last item only.
    std::qsort(items, 5, sizeof(MinlpIndexValue), compareVariableIndexValue);
    std::vector<double> values;
    for (const MinlpIndexValue &it : items) values.push_back(it.value);
    EXPECT_EQ(values, (std::vector<double>{7.0, 1.5, 1.5, 0.0, -2.0}));
    EXPECT_EQ(items[0].index, 2);
    EXPECT_EQ(items[4].index, 1);
    // The two nodes are destroyed by hand, before their owner is freed. Emptying the list first
    // keeps the kit's destructor from destroying them a second time.
    kit.nodes.clear();
    NODEdestruct(n, 1, 0);
    NODEdestruct(root, 1, 0);
    VR_free(&owner);
}

// ---- Memory ----

// Every allocation of a node's lists failing in turn unwinds with -503 and
// leaves a record that its destruction frees whole.
TEST_F(NodeTest, OutOfMemoryInTheListsLeavesTheRecordWhole)
{
    bool completed = false;
    // Each round makes a later allocation fail, until one round gets through with none failing.
    // The limit of 60 stops the loop if that never happens, and the check on completed then
    // reports it.
    for (int64_t k = 1; k < 60 && !completed; ++k) {
        NodeKit kit(vc);
        MinlpNodeType *root = kit.make(nullptr);
        MinlpNodeType *n = kit.make(root, 0);
        // Armed only after the nodes exist, so the failures hit the lists and not the construction
        // of the records.
        vrnTestFailAllocAfter(k);
        try {
            const int32_t zero[] = {0, 1}, ones[] = {2};
            NODEsetBranchDecGub(n, vc, 0, 0, 2, zero, 1, ones);
            // Twenty entries exceed the first space of 8, so growing a list that already holds
            // entries is among the steps that can fail.
            for (int j = 0; j < 20; ++j) NODEaddFixedVar(n, vc, j % 4, 0.0);
            for (int j = 0; j < 20; ++j) NODEaddVarBound(n, vc, j % 4, MINLP_BOUND_UPPER, 1.0);
            NODEsetIsResolvingHQG(std::vector<double>(4, 0.0).data(), vc, n);
            completed = true;
        } catch (const VrnUnwind &u) {
            EXPECT_EQ(u.code, VR_RC_OUT_OF_MEMORY);
            // A count above the capacity would mean an entry was counted before there was room for
            // it.
            EXPECT_LE(n->num_fixed, n->cap_fixed);
            EXPECT_LE(n->num_bounds, n->cap_bounds);
        }
        // Disarmed before the kit goes out of scope, so the records are destroyed under normal
        // allocation.
        vrnTestFailAllocAfter(0);
    }
    EXPECT_TRUE(completed);
#ifdef VRTEST_LSAN
    // By now the kits of all rounds are gone, so list memory lost in an unwind shows up here as a
    // leak.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace

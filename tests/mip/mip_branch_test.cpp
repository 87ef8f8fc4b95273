// Branch creation of the serial methods on hand-built nodes: the variable
// and the children each rule makes (most fractional with its ties and an
// integral value, the pseudo-cost score and its fixed tolerance, the
// three-child discrepancy rule with its guide values, the user's
// priorities, GUB sets first), the order in which the children join the
// active list, and the pseudo-cost records against hand-worked numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "mip/mip_branch.h"
#include "mip/mip_node.h"
#include "mip/mip_pseudo.h"
#include "mip/mip_run.h"
#include "mip/mip_tree.h"
#include "mip/serial_run.h"
#include "model/gub_table.h"
#include "vorano.h"

namespace {

using vrtest::LinearRow;

// One child slot as the decision reads back: variable, side and bounds;
// var -1 for an empty slot.
struct Child {
    int var = -1, side = 0;
    double lo = 0, up = 0;
    bool operator==(const Child &o) const { return var == o.var && side == o.side && lo == o.lo && up == o.up; }
};

std::ostream &operator<<(std::ostream &os, const Child &c)
{
    return os << "{var " << c.var << ", side " << c.side << ", [" << c.lo << ", " << c.up << "]}";
}

Child slot(const MinlpNodeType *c)
{
    if (c == nullptr) return {};
    return {NODEgetBranchDec1V(c), NODEgetBranchDir1V(c), NODEgetBranchLoBnd1V(c), NODEgetBranchUpBnd1V(c)};
}

struct BranchTest : ::testing::Test, vrtest::SerialRun {
    void TearDown() override { reset(); }
    void reset()
    {
        PseudoCostsDestruct(pc);
        pc = nullptr;
        SerialRun::reset();
    }

    // The run record and its tree over variables of the given types
    // (binaries [0, 1], general integers [-10, 10]) and rows.
    void make(const std::vector<int> &types, const std::vector<LinearRow> &rows = {}, int rule = VR_MIP_BRANCH_MOSTFRAC)
    {
        SerialRun::make(types, rows);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, rule), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_SELECTDIR, VR_MIP_SELECTDIR_DOWN), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_GUB_BRANCH, VR_MIP_GUB_BRANCH_NO), 0);
    }

    void gubs()
    {
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_GUB_BRANCH, VR_MIP_GUB_BRANCH_YES), 0);
        GUBconstruct(vc);
    }

    std::vector<Child> children(const MinlpNodeType *node) const
    {
        return {slot(NODEgetChild1(node)), slot(NODEgetChild2(node)), slot(NODEgetChild3(node))};
    }

    // The slots (1 to 3) of the root's children in the order the active
    // list holds them.
    std::vector<int> activeOrder() const
    {
        std::vector<int> order;
        const MinlpTreeType *t = run->tree;
        for (int k = 0; k < t->active_next; ++k) {
            const MinlpNodeType *n = TREEgetNodeFromMemRef(t, t->active_refs[k]);
            for (int s = 0; s < 3; ++s)
                if (root->child[s] == n) order.push_back(s + 1);
        }
        return order;
    }

    MinlpPseudoCostsType *pc = nullptr;
};

constexpr int kBin = 2, kInt = 1;
const Child kNoChild{};

// ---- Most fractional (rule 1 and every value without a rule of its own) ----

struct MostFracCase {
    const char *name;
    int rule;
    std::vector<int> types;
    std::vector<double> x;
    Child down, up;
};

TEST_F(BranchTest, MostFractionalTakesTheFirstFarthestVariableAndSplitsAroundItsValue)
{
    const MostFracCase cases[] = {
        {"the farthest from an integer",
         VR_MIP_BRANCH_MOSTFRAC,
         {kBin, kBin, kBin},
         {0.3, 0.5, 0.8},
         {1, 1, 0, 0},
         {1, 2, 1, 1}},
        {"ties go to the first", VR_MIP_BRANCH_MOSTFRAC, {kBin, kBin}, {0.5, 0.5}, {0, 1, 0, 0}, {0, 2, 1, 1}},
        {"a general integer splits at floor and ceil",
         VR_MIP_BRANCH_MOSTFRAC,
         {kBin, kInt},
         {0.9, 2.4},
         {1, 1, -10, 2},
         {1, 2, 3, 10}},
        {"an integral value is still taken",
         VR_MIP_BRANCH_MOSTFRAC,
         {kInt, kInt},
         {3, 4},
         {0, 1, -10, 3},
         {0, 2, 4, 10}},
        {"an integral value at the upper bound", VR_MIP_BRANCH_MOSTFRAC, {kInt}, {10}, {0, 1, -10, 9}, {0, 2, 10, 10}},
        {"an integral value at the lower bound",
         VR_MIP_BRANCH_MOSTFRAC,
         {kInt},
         {-10},
         {0, 1, -10, -10},
         {0, 2, -9, 10}},
        {"a binary at 0", VR_MIP_BRANCH_MOSTFRAC, {kBin}, {0}, {0, 1, 0, 0}, {0, 2, 1, 1}},
        {"continuous variables are never chosen",
         VR_MIP_BRANCH_MOSTFRAC,
         {0, kBin},
         {0.5, 0.9},
         {1, 1, 0, 0},
         {1, 2, 1, 1}},
        {"the rule auto", VR_MIP_BRANCH_AUTO, {kBin, kBin}, {0.1, 0.4}, {1, 1, 0, 0}, {1, 2, 1, 1}},
        {"a rule of no serial meaning",
         VR_MIP_BRANCH_VECTORLENGTH,
         {kBin, kBin},
         {0.1, 0.4},
         {1, 1, 0, 0},
         {1, 2, 1, 1}},
    };
    for (const MostFracCase &c : cases) {
        SCOPED_TRACE(c.name);
        make(c.types, {}, c.rule);
        EXPECT_EQ(MINLPBmakeNewBranch(run, nullptr, c.x.data(), root), 0);
        EXPECT_EQ(children(root), (std::vector<Child>{c.down, c.up, kNoChild}));
        // Down first: the down child joins the list last, so depth first takes it next.
        EXPECT_EQ(activeOrder(), (std::vector<int>{2, 1}));
        reset();
    }
}

TEST_F(BranchTest, SelectDirectionUpPutsTheUpChildLast)
{
    make({kBin});
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_SELECTDIR, VR_MIP_SELECTDIR_UP), 0);
    const double x[] = {0.5};
    MINLPBmakeNewBranch(run, nullptr, x, root);
    EXPECT_EQ(activeOrder(), (std::vector<int>{1, 2}));
    EXPECT_EQ(TREEselectNode(nullptr, run->tree, DBL_MAX), NODEgetChild2(root));
}

TEST_F(BranchTest, VariablesFixedOnThePathAreSkippedAndAFixedVariableGetsNoChildren)
{
    make({kBin, kBin, kInt});
    // A child of the root where x0 is fixed to 1 and x2 narrowed to [2, 3].
    MinlpNodeType *node = TREEgetNewNode(run->tree, root, 0);
    NODEsetChild1(node, root);
    NODEsetBranchDec1V(node, vc, 0, MINLP_SIDE_UP, run->var_lobnds, run->var_upbnds, 1, 1, nullptr);
    NODEaddVarBound(node, vc, 2, MINLP_BOUND_LOWER, 2);
    NODEaddVarBound(node, vc, 2, MINLP_BOUND_UPPER, 3);
    const double x[] = {0.5, 0.2, 2.5};
    MINLPBmakeNewBranch(run, nullptr, x, node);
    // x0 is fixed; x2 is the farthest of the rest, split inside its node bounds.
    EXPECT_EQ(children(node), (std::vector<Child>{{2, 1, 2, 2}, {2, 2, 3, 3}, kNoChild}));

    const int32_t before = TREEgetNumberActiveNodes(run->tree);
    branchAndCreate1VChildren(run, 0, node, 0.5);
    EXPECT_EQ(TREEgetNumberActiveNodes(run->tree), before);
}

TEST_F(BranchTest, NoIntegerVariableLeftCreatesNothing)
{
    make({0, 0});
    const double x[] = {0.5, 0.5};
    EXPECT_EQ(MINLPBmakeNewBranch(run, nullptr, x, root), 0);
    EXPECT_EQ(TREEgetNumberActiveNodes(run->tree), 0);
    EXPECT_EQ(children(root), (std::vector<Child>{kNoChild, kNoChild, kNoChild}));
}

// ---- Pseudo-costs ----

TEST_F(BranchTest, PseudoCostScoreWeightsTheCheaperSideDouble)
{
    make({kInt, kInt});
    pc = PseudoCostsConstruct(vc);
    pc->down_value[0] = 1.0;
    pc->up_value[0] = 3.0;
    // At x = 2.25: D = 0.25 x 1, U = 0.75 x 3 = 2.25, score = 2 x 0.25 + 2.25.
    EXPECT_DOUBLE_EQ(PseudoCostsGetScore(pc, 0, 0.75, 0.25), 2.75);
    pc->down_value[1] = 1.0;
    pc->up_value[1] = 1.0;
    // x1 = 2.5 is farther from an integer but scores 2 x 0.5 + 0.5 = 1.5.
    const double x[] = {2.25, 2.5};
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_PSEUDOCOST), 0);
    MINLPBmakeNewBranch(run, pc, x, root);
    EXPECT_EQ(children(root), (std::vector<Child>{{0, 1, -10, 2}, {0, 2, 3, 10}, kNoChild}));
}

TEST_F(BranchTest, PseudoCostRulesSeeValuesWithinTheFixedToleranceAsIntegral)
{
    const struct {
        const char *name;
        int rule;
        std::vector<double> x;
        int expected;
    } cases[] = {
        // 0.99995 lies within 1e-4 of 1: x1 is chosen although x0 scores far higher.
        {"pseudocost", VR_MIP_BRANCH_PSEUDOCOST, {0.99995, 0.3}, 1},
        {"strong", VR_MIP_BRANCH_STRONG, {0.99995, 0.3}, 1},
        // Nothing fractional beyond 1e-4: the most fractional rule takes the
        // value farthest from an integer, x0.
        {"nothing fractional", VR_MIP_BRANCH_PSEUDOCOST, {0.99995, 0.99999}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make({kBin, kBin}, {}, c.rule);
        ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_MIP_INTEGERTOL, 1e-9), 0);
        pc = PseudoCostsConstruct(vc);
        const double g[] = {1000.0, 1.0};
        PseudoCostsInit(g, pc);
        MINLPBmakeNewBranch(run, pc, c.x.data(), root);
        EXPECT_EQ(slot(NODEgetChild1(root)).var, c.expected);
        reset();
    }
}

TEST_F(BranchTest, PseudoCostsStartFromTheGradientAndLearnFromChildren)
{
    make({kInt, kInt, 0});
    pc = PseudoCostsConstruct(vc);
    EXPECT_EQ(pc->average, -1.0);
    EXPECT_EQ(pc->initialised, 0);
    const double g[] = {-2.0, 0.5, 7.0};
    PseudoCostsInit(g, pc);
    EXPECT_EQ(pc->initialised, 1);
    EXPECT_EQ(PseudoCostsGetValue(pc, 0, MINLP_SIDE_DOWN), 2.0);
    EXPECT_EQ(PseudoCostsGetValue(pc, 0, MINLP_SIDE_UP), 2.0);
    EXPECT_EQ(PseudoCostsGetValue(pc, 1, MINLP_SIDE_UP), 0.5);
    EXPECT_EQ(PseudoCostsGetValue(pc, 2, MINLP_SIDE_DOWN), -1.0);

    // The root relaxation: x0 = 2.5 at objective 10. Its down child [.., 2]
    // reaches 12: unit change 2 / 0.5 = 4.
    const double rootX[] = {2.5, 1.0, 0.0};
    root->sense = VR_OBJGOAL_MINIMIZE;
    root->relax_obj = 10.0;
    root->have_relax_sol = 1;
    root->relax_n = 3;
    vrn_malloc_double(vc, &root->relax_x, 3);
    std::copy_n(rootX, 3, root->relax_x);
    MinlpNodeType *down = TREEgetNewNode(run->tree, root, 0);
    NODEsetBranchDec1V(down, vc, 0, MINLP_SIDE_DOWN, run->var_lobnds, run->var_upbnds, -10, 2, nullptr);
    down->relax_obj = 12.0;
    PseudoCostsUpdate(vc, down, pc);
    EXPECT_EQ(PseudoCostsGetCount(pc, 0, MINLP_SIDE_DOWN), 1);
    EXPECT_EQ(PseudoCostsGetValue(pc, 0, MINLP_SIDE_DOWN), 4.0);
    // The only observation is the average, which every unobserved side of an
    // integer variable takes; the continuous variable keeps -1.
    EXPECT_EQ(pc->average, 4.0);
    EXPECT_EQ(PseudoCostsGetValue(pc, 0, MINLP_SIDE_UP), 4.0);
    EXPECT_EQ(PseudoCostsGetValue(pc, 1, MINLP_SIDE_DOWN), 4.0);
    EXPECT_EQ(PseudoCostsGetValue(pc, 1, MINLP_SIDE_UP), 4.0);
    EXPECT_EQ(PseudoCostsGetValue(pc, 2, MINLP_SIDE_UP), -1.0);

    // The up child [4, ..] reaches 13: unit 3 / 1.5 = 2; averages (4 + 2) / 2.
    MinlpNodeType *up = TREEgetNewNode(run->tree, root, 0);
    NODEsetBranchDec1V(up, vc, 0, MINLP_SIDE_UP, run->var_lobnds, run->var_upbnds, 4, 10, nullptr);
    up->relax_obj = 13.0;
    PseudoCostsUpdate(vc, up, pc);
    EXPECT_EQ(PseudoCostsGetValue(pc, 0, MINLP_SIDE_UP), 2.0);
    EXPECT_EQ(pc->average, 3.0);
    EXPECT_EQ(PseudoCostsGetValue(pc, 1, MINLP_SIDE_DOWN), 3.0);

    // A second down observation of 8 makes the value the mean, 6.
    EXPECT_DOUBLE_EQ(PseudoCostsUpdateSB(vc, 0, MINLP_SIDE_DOWN, pc, 8.0), (6.0 + 2.0) / 2.0);
    EXPECT_EQ(PseudoCostsGetValue(pc, 0, MINLP_SIDE_DOWN), 6.0);
    EXPECT_EQ(PseudoCostsGetCount(pc, 0, MINLP_SIDE_DOWN), 2);
    // A side other than down and up changes nothing but the average's refresh.
    EXPECT_DOUBLE_EQ(PseudoCostsUpdateSB(vc, 1, 0, pc, 100.0), 4.0);
    EXPECT_EQ(PseudoCostsGetCount(pc, 1, MINLP_SIDE_DOWN), 0);
}

TEST_F(BranchTest, PseudoCostUpdatesWithoutADistanceOrAParentPointAreIgnored)
{
    make({kInt});
    pc = PseudoCostsConstruct(vc);
    const double g[] = {1.0};
    PseudoCostsInit(g, pc);
    MinlpNodeType *child = TREEgetNewNode(run->tree, root, 0);
    NODEsetBranchDec1V(child, vc, 0, MINLP_SIDE_DOWN, run->var_lobnds, run->var_upbnds, -10, 2, nullptr);
    child->relax_obj = 5.0;
    PseudoCostsUpdate(vc, child, pc);  // the root holds no point yet
    const double at2[] = {2.0};
    root->have_relax_sol = 1;
    root->relax_n = 1;
    vrn_malloc_double(vc, &root->relax_x, 1);
    root->relax_x[0] = at2[0];
    PseudoCostsUpdate(vc, child, pc);  // the parent's value is at the new bound: distance 0
    PseudoCostsUpdate(vc, root, pc);   // no decision
    EXPECT_EQ(PseudoCostsGetCount(pc, 0, MINLP_SIDE_DOWN), 0);
    EXPECT_EQ(PseudoCostsGetCount(pc, 0, MINLP_SIDE_UP), 0);
    EXPECT_EQ(pc->average, -1.0);
    EXPECT_EQ(PseudoCostsGetValue(pc, 0, MINLP_SIDE_DOWN), 1.0);
}

// ---- The discrepancy rule (three children) ----

struct DiscrepancyCase {
    const char *name;
    std::vector<int> types;
    std::vector<double> lo, up, rootX;
    Child c1, c2, c3;
    double g1, g2, g3;
};

TEST_F(BranchTest, DiscrepancyRuleMakesThreeChildrenWithGuideValues)
{
    const DiscrepancyCase cases[] = {
        // Candidates 0 and 1; 0 is never one: [0, 0] below, nothing above, [1, 1].
        {"a binary at 0.5", {kBin}, {0}, {1}, {0.5}, {0, 1, 0, 0}, kNoChild, {0, 2, 1, 1}, 0.5, 0, 0.5},
        // Binaries come before general integers, even an integer on its root value.
        {"binary first", {kInt, kBin}, {0, 0}, {3, 1}, {2.0, 0.0}, {1, 1, 0, 0}, kNoChild, {1, 2, 1, 1}, 0, 0, 1},
        // Values 1, 2, 3 lie 1.4, 0.4, 0.6 from the root's 2.4: 2 is nearest.
        {"the nearest value", {kInt}, {0}, {3}, {2.4}, {0, 1, 0, 1}, {0, 2, 3, 3}, {0, 2, 2, 2}, 1.4, 0.6, 0.4},
        // Range 20 > 8: only the bounds -10 (13 away) and 10 (7 away).
        {"a wide range offers its bounds", {kInt}, {-10}, {10}, {3}, {0, 1, -10, 9}, kNoChild, {0, 2, 10, 10}, 6, 0, 7},
        // Bounds a hair off an integer still offer it as a candidate; the
        // children keep the node's own bounds.
        {"bounds snap",
         {kInt},
         {0.999999},
         {2.000001},
         {1.2},
         kNoChild,
         {0, 2, 2, 2.000001},
         {0, 2, 1, 1},
         0,
         0.8,
         0.2},
    };
    for (const DiscrepancyCase &c : cases) {
        SCOPED_TRACE(c.name);
        make(c.types, {}, VR_MIP_BRANCH_LESSFRAC);
        for (size_t j = 0; j < c.types.size(); ++j) {
            run->var_lobnds[j] = c.lo[j];
            run->var_upbnds[j] = c.up[j];
            run->root_x[j] = c.rootX[j];
        }
        NODEsetGuide(root, 0.0);
        MINLPBmakeNewBranch(run, nullptr, c.rootX.data(), root);
        EXPECT_EQ(children(root), (std::vector<Child>{c.c1, c.c2, c.c3}));
        const double guides[] = {c.g1, c.g2, c.g3};
        std::vector<int> expectedOrder;
        for (int s = 0; s < 3; ++s) {
            if (root->child[s] == nullptr) continue;
            expectedOrder.push_back(s + 1);
            EXPECT_NEAR(NODEgetGuide(root->child[s]), guides[s], 1e-12) << "child " << s + 1;
        }
        EXPECT_EQ(activeOrder(), expectedOrder);
        reset();
    }
}

TEST_F(BranchTest, DiscrepancyGuidesAddToTheParentsGuide)
{
    make({kInt}, {}, VR_MIP_BRANCH_LESSFRAC);
    run->var_lobnds[0] = 0;
    run->var_upbnds[0] = 3;
    run->root_x[0] = 2.4;
    NODEsetGuide(root, 1.5);
    branchAndCreate1VChildren(run, 0, root, 2.0);
    EXPECT_NEAR(NODEgetGuide(NODEgetChild1(root)), 1.5 + 1.4, 1e-12);
    EXPECT_NEAR(NODEgetGuide(NODEgetChild3(root)), 1.5 + 0.4, 1e-12);
}

// ---- Priorities ----

// A priority branch under the discrepancy rule: the relaxation value 0.5
// becomes its nearer integer 0 (floor on the tie), so the children are
// [1, 1] above and [0, 0] itself, never a fixing at 0.5. 2.7 goes to 3:
// [0, 2] below and [3, 3].
TEST_F(BranchTest, PriorityBranchUnderTheDiscrepancyRuleSplitsAtAnInteger)
{
    make({kBin, kInt}, {}, VR_MIP_BRANCH_LESSFRAC);
    run->var_lobnds[1] = 0;
    run->var_upbnds[1] = 3;
    const int prio[] = {5, 0};
    ASSERT_EQ(VR_set_mip_branching_priorities_all(vc, prio), 0);
    const double x[] = {0.5, 2.7};
    MINLPBmakeNewBranch(run, nullptr, x, root);
    EXPECT_EQ(children(root), (std::vector<Child>{kNoChild, {0, 2, 1, 1}, {0, 2, 0, 0}}));
    reset();

    make({kBin, kInt}, {}, VR_MIP_BRANCH_LESSFRAC);
    run->var_lobnds[1] = 0;
    run->var_upbnds[1] = 3;
    const int prio2[] = {0, 5};
    ASSERT_EQ(VR_set_mip_branching_priorities_all(vc, prio2), 0);
    MINLPBmakeNewBranch(run, nullptr, x, root);
    EXPECT_EQ(children(root), (std::vector<Child>{{1, 1, 0, 2}, kNoChild, {1, 2, 3, 3}}));
}

TEST_F(BranchTest, PrioritiesWinOverTheRuleAmongFractionalVariables)
{
    make({kBin, kBin, kBin, kBin});
    const int prio[] = {0, 5, 9, 5};
    ASSERT_EQ(VR_set_mip_branching_priorities_all(vc, prio), 0);
    // x2 ranks highest but is integral; x1 and x3 tie at 5: the first, x1,
    // although x0 is the most fractional.
    const double x[] = {0.5, 0.1, 1.0, 0.3};
    MINLPBmakeNewBranch(run, nullptr, x, root);
    EXPECT_EQ(slot(NODEgetChild1(root)).var, 1);

    // Nothing with a priority fractional: the rule decides.
    reset();
    make({kBin, kBin});
    const int prio2[] = {0, 3};
    ASSERT_EQ(VR_set_mip_branching_priorities_all(vc, prio2), 0);
    const double y[] = {0.4, 0.0};
    MINLPBmakeNewBranch(run, nullptr, y, root);
    EXPECT_EQ(slot(NODEgetChild1(root)).var, 0);
}

// ---- GUB sets ----

LinearRow gubRow(std::vector<int> vars, double lo, double up)
{
    return {vars, std::vector<double>(vars.size(), 1.0), lo, up};
}

std::vector<int32_t> zeroList(const MinlpNodeType *n) { return {n->gub_zero, n->gub_zero + n->gub_num_zero}; }
std::vector<int32_t> oneList(const MinlpNodeType *n) { return {n->gub_one, n->gub_one + n->gub_num_one}; }

TEST_F(BranchTest, GubSetSplitsItsActiveMembersIntoBalancedLists)
{
    make({kBin, kBin, kBin, kBin, kBin}, {gubRow({0, 1, 2, 3, 4}, 1, 1)});
    gubs();
    // x0 (first fractional) -> B; x1 -> A (A shorter); x2 (second
    // fractional) -> A; x3 -> B (B shorter); x4 -> B (A not strictly shorter).
    const double x[] = {0.2, 0.0, 0.3, 0.5, 0.0};
    EXPECT_EQ(testAndBranchGUB(run, x, root), 1);
    const MinlpNodeType *c1 = NODEgetChild1(root), *c2 = NODEgetChild2(root);
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(NODEgetChild3(root), nullptr);
    EXPECT_EQ(c2->branch_kind, MINLP_BRANCH_GUB);
    EXPECT_EQ(zeroList(c2), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(oneList(c2), (std::vector<int32_t>{0, 3, 4}));
    EXPECT_EQ(zeroList(c1), (std::vector<int32_t>{0, 3, 4}));
    EXPECT_EQ(oneList(c1), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(c1->gub_set, 0);
    EXPECT_EQ(c1->gub_con, 0);
    EXPECT_EQ(activeOrder(), (std::vector<int>{2, 1}));

    // Below child 2 only its one list {0, 3, 4} is left: three members, no split.
    MinlpNodeType *below = NODEgetChild2(root);
    EXPECT_EQ(testAndBranchGUB(run, x, below), 0);
}

TEST_F(BranchTest, GubSetsChoiceAndRefusals)
{
    const struct {
        const char *name;
        std::vector<LinearRow> rows;
        std::vector<double> x;
        int gubBranch;
        int expectedSet;  // -1: no GUB split
    } cases[] = {
        {"three members are never split", {gubRow({0, 1, 2}, 1, 1)}, {0.3, 0.3, 0.4, 0, 0, 0}, 1, -1},
        {"an inequality set is never split", {gubRow({0, 1, 2, 3}, -1e20, 1)}, {0.3, 0.3, 0.4, 0, 0, 0}, 1, -1},
        {"one fractional member is not enough", {gubRow({0, 1, 2, 3}, 1, 1)}, {0.5, 0, 0, 0, 0.5, 0}, 1, -1},
        {"off", {gubRow({0, 1, 2, 3}, 1, 1)}, {0.25, 0.25, 0.25, 0.25, 0, 0}, 0, -1},
        // The longer set wins over the first.
        {"longer", {gubRow({0, 1, 2, 3}, 1, 1), gubRow({0, 1, 2, 3, 4}, 1, 1)}, {0.5, 0.5, 0, 0, 0, 0}, 1, 1},
        // Equal lengths: more fractional members win.
        {"more fractional", {gubRow({0, 1, 2, 3}, 1, 1), gubRow({2, 3, 4, 5}, 1, 1)}, {0.6, 0, 0, 0.2, 0.4, 0.4}, 1, 1},
        {"equal counts keep the first",
         {gubRow({0, 1, 2, 3}, 1, 1), gubRow({2, 3, 4, 5}, 1, 1)},
         {0.5, 0.5, 0, 0, 0.5, 0.5},
         1,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make({kBin, kBin, kBin, kBin, kBin, kBin}, c.rows);
        gubs();
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_GUB_BRANCH, c.gubBranch), 0);
        EXPECT_EQ(testAndBranchGUB(run, c.x.data(), root), c.expectedSet >= 0 ? 1 : 0);
        const MinlpNodeType *c1 = NODEgetChild1(root);
        if (c.expectedSet >= 0 && c1 != nullptr) {
            EXPECT_EQ(c1->gub_set, c.expectedSet);
        }
        if (c.expectedSet < 0) {
            EXPECT_EQ(c1, nullptr);
        }
        reset();
    }
}

TEST_F(BranchTest, GubPrioritiesChooseTheSetOfTheHighestFractionalPriority)
{
    make({kBin, kBin, kBin, kBin, kBin, kBin, kBin, kBin, kBin},
         {gubRow({0, 1, 2, 3, 4}, 1, 1), gubRow({5, 6, 7, 8}, 1, 1)});
    gubs();
    // The shorter second set holds the highest priority among fractional members.
    const int prio[] = {1, 1, 1, 1, 9, 2, 7, 1, 1};
    ASSERT_EQ(VR_set_mip_branching_priorities_all(vc, prio), 0);
    const double x[] = {0.5, 0.5, 0, 0, 1.0, 0.5, 0.5, 0, 0};
    EXPECT_EQ(MINLPBmakeNewBranch(run, nullptr, x, root), 0);
    ASSERT_NE(NODEgetChild1(root), nullptr);
    EXPECT_EQ(NODEgetChild1(root)->branch_kind, MINLP_BRANCH_GUB);
    EXPECT_EQ(NODEgetChild1(root)->gub_set, 1);
}

TEST_F(BranchTest, GubSplitComesBeforePrioritiesAndTheRule)
{
    make({kBin, kBin, kBin, kBin, kBin}, {gubRow({0, 1, 2, 3}, 1, 1)});
    gubs();
    const int prio[] = {0, 0, 0, 0, 9};
    ASSERT_EQ(VR_set_mip_branching_priorities_all(vc, prio), 0);
    const double x[] = {0.5, 0.5, 0, 0, 0.5};
    MINLPBmakeNewBranch(run, nullptr, x, root);
    ASSERT_NE(NODEgetChild1(root), nullptr);
    EXPECT_EQ(NODEgetChild1(root)->branch_kind, MINLP_BRANCH_GUB);
    EXPECT_EQ(TREEgetNumberActiveNodes(run->tree), 2);
}

}  // namespace

namespace {

std::string fileText(std::FILE *f)
{
    std::string s;
    std::rewind(f);
    for (int ch = std::fgetc(f); ch != EOF; ch = std::fgetc(f)) s.push_back(static_cast<char>(ch));
    return s;
}

// With the debug file the choice leaves its trace: the GUB counts and the
// children's dumps under their titles.
TEST_F(BranchTest, DebugFileShowsTheGubCountsAndTheNewChildren)
{
    make({kBin, kBin, kBin, kBin, kBin}, {gubRow({0, 1, 2, 3, 4}, 1, 1)});
    gubs();
    std::FILE *dbg = std::tmpfile();
    ASSERT_NE(dbg, nullptr);
    run->debug_file = dbg;
    const double x[] = {0.2, 0.0, 0.3, 0.5, 0.0};
    MINLPBmakeNewBranch(run, nullptr, x, root);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_GUB_BRANCH, VR_MIP_GUB_BRANCH_NO), 0);
    MinlpNodeType *child = NODEgetChild1(root);
    MINLPBmakeNewBranch(run, nullptr, x, child);
    const std::string text = fileText(dbg);
    run->debug_file = nullptr;
    std::fclose(dbg);
    for (const char *line :
         {"TBD counting GUB 0\n", "TBD   testing var 4\n", "TBD     yes its included (var 4)\n",
          "TBD considering GUB 0, num frac 3, length 5\n", "Added two new child nodes using GUB rule.\n",
          "Added two new child nodes.\n", "New child 1\n", "New child 2\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // The GUB split comes first, then the one-variable branch below it.
    EXPECT_LT(text.find("using GUB rule"), text.find("Added two new child nodes.\n"));
    EXPECT_EQ(text.find("New child 3\n"), std::string::npos);
}

}  // namespace

// The child nodes a branching makes: numbering, siblings, depth, bound and
// decision of each child, and what the father records of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bnb/branching_decision.h"
#include "bnb/branching_step.h"
#include "bnb/node.h"

namespace {

using vorano::BranchingDecisions;
using vorano::BranchingDecisionVariable;
using vorano::NodeNLPBB;

// The first two decisions split variable 0 at 2.5 into [3, 10] and [0, 2]; the third is of another
// kind, so the list is only usable through the common base. The order here becomes the order of
// the children, which the expected ids rely on.
BranchingDecisions threeDecisions()
{
    BranchingDecisions decisions;
    decisions.push_back(std::make_unique<BranchingDecisionVariable>(0, 2.5, 3, 10, 0.0));
    decisions.push_back(std::make_unique<BranchingDecisionVariable>(0, 2.5, 0, 2, 1.0));
    decisions.push_back(std::make_unique<vorano::BranchingDecisionGub>(std::vector<long long>{4}));
    return decisions;
}

TEST(BranchingChildren, ThreeDecisionsGiveThreeNumberedChildren)
{
    auto root = std::make_shared<NodeNLPBB>();
    root->bound = 7.5;
    root->children_bounds = {1.0};  // an earlier branching of the same node
    BranchingDecisions decisions = threeDecisions();
    // The addresses have to be noted before the call, because afterwards the entries of decisions
    // are null and nothing else could show that a child holds the same object.
    std::vector<const vorano::AbstractBranchingDecision *> made;
    for (const auto &d : decisions) made.push_back(d.get());

    const auto children = vorano::create_child_nodes(root, decisions);
    ASSERT_EQ(children.size(), 3u);
    const char *ids[3] = {"(0,3,10)", "(0,0,2)", "()"};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("child " + std::to_string(k));
        const NodeNLPBB &child = *children[k];
        EXPECT_EQ(child.father, root);
        EXPECT_EQ(child.depth, 1);
        EXPECT_EQ(child.child_number, static_cast<long long>(k));
        // Counts the children created after this one, so the three get 2, 1 and 0.
        EXPECT_EQ(child.younger_siblings, static_cast<long long>(2 - k));
        EXPECT_EQ(child.bound, 7.5);
        EXPECT_EQ(child.branching_decision.get(), made[k]);  // moved, not copied
        EXPECT_EQ(decisions[k], nullptr);
        EXPECT_EQ(child.get_string_id(), ids[k]);
        EXPECT_TRUE(child.cuts.empty());
        EXPECT_TRUE(child.reduced_cost_fixings.empty());
        EXPECT_TRUE(child.lower_bound_changes.empty());
        EXPECT_EQ(child.start_x, nullptr);
    }
    // New bounds are appended behind the 1.0 already there, one per child, each a copy of the
    // father's 7.5.
    EXPECT_EQ(root->children_bounds, (std::vector<double>{1.0, 7.5, 7.5, 7.5}));

    // A grandchild: one deeper, its id after its father's.
    children[0]->bound = 9.0;  // raised by its own relaxation before it branches
    BranchingDecisions more;
    more.push_back(std::make_unique<BranchingDecisionVariable>(1, 0.5, 1, 1));
    const auto grandchildren = vorano::create_child_nodes(children[0], more);
    ASSERT_EQ(grandchildren.size(), 1u);
    // Depth and bound come from the direct father, not the root: 1 + 1 gives 2, and the bound is
    // the raised 9.0 rather than the 7.5 that child began with.
    EXPECT_EQ(grandchildren[0]->depth, 2);
    EXPECT_EQ(grandchildren[0]->younger_siblings, 0);
    EXPECT_EQ(grandchildren[0]->bound, 9.0);
    EXPECT_EQ(grandchildren[0]->get_string_id(), "(0,3,10)_(1,1,1)");
    EXPECT_EQ(children[0]->children_bounds, std::vector<double>{9.0});
}

TEST(BranchingChildren, NoDecisionNoChild)
{
    auto root = std::make_shared<NodeNLPBB>();
    BranchingDecisions none;
    // An empty list is valid input: no child comes back, and the father gets no bound entry.
    EXPECT_TRUE(vorano::create_child_nodes(root, none).empty());
    EXPECT_TRUE(root->children_bounds.empty());
}

}  // namespace

// The node record of the branch and bound: its string ids down the tree,
// and the ownership of what it holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bnb/node.h"
#include "vorano.h"

namespace {

using vorano::NodeNLPBB;

// A decision that prints a fixed text and changes nothing.
class TextDecision : public vorano::AbstractBranchingDecision {
public:
    explicit TextDecision(std::string text) : text_(std::move(text)) {}
    void apply(VR_context *) override {}
    std::string to_string() const override { return text_; }

private:
    std::string text_;
};

std::shared_ptr<NodeNLPBB> child(const std::shared_ptr<NodeNLPBB> &father, const std::string &text)
{
    auto node = std::make_shared<NodeNLPBB>();
    node->father = father;
    node->depth = father->depth + 1;
    node->branching_decision = std::make_unique<TextDecision>(text);
    return node;
}

TEST(BnbNode, StringIdsJoinTheDecisionsBelowTheRoot)
{
    auto root = std::make_shared<NodeNLPBB>();
    EXPECT_EQ(root->get_string_id(), "root");
    EXPECT_EQ(root->get_priority(), 0.0);
    auto first = child(root, "(3,1,1)");
    EXPECT_EQ(first->get_string_id(), "(3,1,1)");
    auto second = child(first, "(5,0,0)");
    EXPECT_EQ(second->get_string_id(), "(3,1,1)_(5,0,0)");
    EXPECT_EQ(child(second, "()")->get_string_id(), "(3,1,1)_(5,0,0)_()");
    // Ancestors live while a descendant holds them.
    std::weak_ptr<NodeNLPBB> watch = root;
    root.reset();
    first.reset();
    EXPECT_FALSE(watch.expired());
    second.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(BnbNode, DeductionsKeepEveryEntryInOrderAndTheRootFreesItsInstance)
{
    static_assert(sizeof(vorano::PresolveDeduction) == 16);
    NodeNLPBB node;
    node.lower_bound_changes.push_back({4, 1.0});
    node.lower_bound_changes.push_back({4, 2.0});
    ASSERT_EQ(node.lower_bound_changes.size(), 2u);
    EXPECT_EQ(node.lower_bound_changes.back().value, 2.0);

    // The copy of the root relaxation goes with the node (a leak would show
    // under the address sanitizer).
    auto root = std::make_unique<NodeNLPBB>();
    ASSERT_EQ(VR_new(&root->root_instance), 0);
    ASSERT_EQ(VR_add_vars(root->root_instance, 3, nullptr), 0);
    root->start_x = std::make_unique<double[]>(3);
    root.reset();
}

}  // namespace

// Diving branching on hand-made relaxation points and node chains: the
// failure texts, the candidate order, the three children of one variable
// (a near-integral value fixed to its other neighbour, a binary with one
// side), and the batch rule inside a dive's sub-MIP (its halving, the empty
// batch, the node too deep for any child), which the main search never
// uses. Every expected decision is worked out by hand from the rule.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/branching_decision.h"
#include "bnb/branching_diving.h"
#include "bnb/node.h"
#include "branching_fixture.h"
#include "core/context.h"
#include "heuristics/dive_divers.h"

namespace {

using bnbtest::kBin;
using bnbtest::kCont;
using bnbtest::kInt;
using bnbtest::PointVar;
using vorano::BranchingDecisionVariable;
using vorano::BranchingDecisionVariables;
using vorano::DivingBranching;

// Proposes `value` for every variable, all scores 0.
class ProposingDiver : public vorano::AbstractDiver {
public:
    ProposingDiver(const VR_context *vc, double value) : AbstractDiver(vc), proposed(value) {}
    double value(long long) const override { return proposed; }
    double score(long long, double) const override { return 0.0; }
    double proposed;
};

struct Child {
    long long j;
    double lo, up, priority;
};

std::vector<Child> children(const vorano::BranchingDecisions &d)
{
    std::vector<Child> out;
    for (const auto &p : d) {
        const auto *v = dynamic_cast<const BranchingDecisionVariable *>(p.get());
        if (v == nullptr) return {{-1, 0, 0, -1}};
        out.push_back({v->variable_id, v->lower_bound, v->upper_bound, v->priority});
    }
    return out;
}

bool operator==(const Child &a, const Child &b)
{
    return a.j == b.j && a.lo == b.lo && a.up == b.up && a.priority == b.priority;
}

std::ostream &operator<<(std::ostream &os, const Child &c)
{
    return os << "{" << c.j << ", [" << c.lo << ", " << c.up << "], " << c.priority << "}";
}

struct Instance {
    explicit Instance(const std::vector<PointVar> &vars) : vc(bnbtest::pointInstance(vars)) {}
    ~Instance() { VR_free(&vc); }
    VR_context *vc;
};

// The root of a tree and one node `depth` levels below it (the levels in
// between do not matter to the rule).
struct Chain {
    explicit Chain(long long depth) : root(std::make_shared<vorano::NodeNLPBB>())
    {
        node = root;
        if (depth > 0) {
            node = std::make_shared<vorano::NodeNLPBB>();
            node->father = root;
            node->depth = depth;
        }
    }
    std::shared_ptr<vorano::NodeNLPBB> root, node;
};

vorano::BranchingDecisions dive(VR_context *vc, const Chain &chain, DivingBranching mode)
{
    const auto diver = vorano::make_diver(vc, VR_MIP_BRANCH_LESSFRAC, nullptr);
    return vorano::branching_diving(*chain.node, vc, *diver, mode);
}

TEST(DivingBranching, FailuresCarryTheirTexts)
{
    Chain chain(0);
    {
        // Every integer variable within mip_integer_tol of an integer.
        Instance p({{kInt, 0, 10, 2.0}, {kBin, 0, 1, 1.0 - 1e-9}, {kCont, 0, 10, 0.5}});
        bnbtest::expectThrowText<std::logic_error>([&] { dive(p.vc, chain, DivingBranching::Dive); },
                                                   "No variable found to branch on in guided branching.");
    }
    Instance p({{kInt, 0, 5, 2.5}});
    const struct {
        double proposed;
        const char *text;
    } outside[] = {
        {7.0, "Branching value '7.000000' for variable '0' is strictly greater than its upper bound '5.000000'."},
        {-0.25, "Branching value '-0.250000' for variable '0' is strictly lesser than its lower bound '0.000000'."},
    };
    for (const auto &c : outside) {
        SCOPED_TRACE(c.proposed);
        const ProposingDiver diver(p.vc, c.proposed);
        for (DivingBranching mode : {DivingBranching::Exhaustive, DivingBranching::Dive})
            bnbtest::expectThrowText<std::logic_error>(
                [&] { vorano::branching_diving(*chain.node, p.vc, diver, mode); }, c.text);
    }
}

TEST(DivingBranching, TheThreeChildrenOfOneVariable)
{
    const struct {
        const char *name;
        std::vector<PointVar> vars;
        std::vector<Child> expected;
    } cases[] = {
        // Near integral: fixed to the other neighbour 3, the sides [0, 2]
        // (0.004 from the floor: priority 1) and [4, 10] (0.996: 2).
        {"2.004 fixed to 3", {{kInt, 0, 10, 2.004}}, {{0, 0, 2, 1}, {0, 4, 10, 2}, {0, 3, 3, 0}}},
        // 2.3 goes to 2: the down side [0, 1] (0.3 above the floor: priority
        // 1), the up side [3, 10] (0.7 below the ceiling: 2).
        {"2.3 fixed to 2", {{kInt, 0, 10, 2.3}}, {{0, 0, 1, 1}, {0, 3, 10, 2}, {0, 2, 2, 0}}},
        // 6.8 goes to 7: [0, 6] lies 0.8 above its floor (priority 2).
        {"6.8 fixed to 7", {{kInt, 0, 10, 6.8}}, {{0, 0, 6, 2}, {0, 8, 10, 1}, {0, 7, 7, 0}}},
        // A binary has no room below 0: the fixing child and one side.
        {"binary at 0.3", {{kBin, 0, 1, 0.3}}, {{0, 1, 1, 2}, {0, 0, 0, 0}}},
        {"binary at 0.6", {{kBin, 0, 1, 0.6}}, {{0, 0, 0, 2}, {0, 1, 1, 0}}},
        // A value below the lower bound is fixed at the bound.
        {"below its bound", {{kInt, 3, 10, 1.5}}, {{0, 4, 10, 1}, {0, 3, 3, 0}}},
        // Fractional candidates before near-integral ones, the smaller
        // distance to the nearest integer first: 0.2 from 4 beats 0.4 from 1.
        {"the order of the candidates",
         {{kInt, 0, 10, 2.995}, {kInt, 0, 10, 1.4}, {kCont, 0, 1, 0.5}, {kInt, 0, 10, 4.2}},
         {{3, 0, 3, 1}, {3, 5, 10, 2}, {3, 4, 4, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Instance p(c.vars);
        for (DivingBranching mode : {DivingBranching::Exhaustive, DivingBranching::Dive}) {
            for (long long depth : {0LL, 50LL}) {
                SCOPED_TRACE(depth);
                Chain chain(depth);
                EXPECT_EQ(children(dive(p.vc, chain, mode)), c.expected);
            }
        }
    }
}

// n integer variables at 0.5 + j / 1000 (all fractional), then `fixed`
// fixed ones.
std::vector<PointVar> fractional(int n, int fixed = 0)
{
    std::vector<PointVar> vars;
    for (int j = 0; j < n; ++j) vars.push_back({kInt, 0, 10, 2.5 + j / 1000.0});
    for (int j = 0; j < fixed; ++j) vars.push_back({kInt, 4, 4, 4});
    return vars;
}

TEST(DivingBranching, BatchesOnlyInsideADive)
{
    // With N the free variables at the root, halved once per level 0 ..
    // depth (then one less per level once it stops shrinking), and F the
    // node's free variables, the batch fixes k = F - max(N, 0) candidates.
    const struct {
        const char *name;
        int free;       // F at the node (all fractional)
        int root_free;  // at the root; 0: the node is its own root
        long long depth;
        long long batch;  // -1: single variable; -2: no child
    } cases[] = {
        {"63 free: single", 63, 0, 0, -1},
        {"64 free at the root: N 32, k 32", 64, 0, 0, 32},
        {"depth 1: N 16, k 48", 64, 64, 1, 48},
        {"depth 5: N 1, k 63", 64, 64, 5, 63},
        {"a root of 200: N 100, k <= 0, the empty batch", 64, 200, 0, 0},
        {"a root of 66 at depth 0: N 33, k 31", 64, 66, 0, 31},
        {"depth 38: N -32, k 64", 64, 64, 38, 64},
        {"depth 39: N -33, no child", 64, 64, 39, -2},
        {"k = 1: single", 64, 126, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Instance p(fractional(c.free));
        std::unique_ptr<Instance> root;
        Chain chain(c.depth);
        if (c.root_free > 0) {
            root = std::make_unique<Instance>(fractional(c.root_free));
            chain.root->root_instance = root->vc;
        }
        // The main search never batches: three children of one variable.
        const auto exhaustive = dive(p.vc, chain, DivingBranching::Exhaustive);
        // The first candidate, j = F - 1 at 2.5 + j / 1000, goes to 3; it
        // lies more than 0.5 above its floor.
        const long long j = c.free - 1;
        EXPECT_EQ(children(exhaustive), (std::vector<Child>{{j, 0, 2, 2}, {j, 4, 10, 1}, {j, 3, 3, 0}}));
        const auto dived = dive(p.vc, chain, DivingBranching::Dive);
        chain.root->root_instance = nullptr;
        if (c.batch == -2) {
            EXPECT_TRUE(dived.empty());
            continue;
        }
        if (c.batch == -1) {
            EXPECT_EQ(children(dived), children(exhaustive));
            continue;
        }
        ASSERT_EQ(dived.size(), 1u);
        const auto *batch = dynamic_cast<const BranchingDecisionVariables *>(dived[0].get());
        ASSERT_NE(batch, nullptr);
        EXPECT_EQ(batch->priority, 0.0);
        ASSERT_EQ(static_cast<long long>(batch->decisions.size()), c.batch);
        // The least fractional first: 2.5 + j / 1000 lies 0.5 - j / 1000
        // from its nearest integer 2 or 3 (3 from j = 1 on; 2.5 ties up).
        for (long long i = 0; i < c.batch; ++i) {
            const BranchingDecisionVariable &d = batch->decisions[static_cast<size_t>(i)];
            EXPECT_EQ(d.variable_id, c.free - 1 - i);
            EXPECT_EQ(d.lower_bound, 3.0);
            EXPECT_EQ(d.upper_bound, 3.0);
            EXPECT_EQ(d.priority, 0.0);
        }
    }
}

TEST(DivingBranching, FixedVariablesCountNeitherAsFreeNorAsCandidates)
{
    // 63 fractional and 10 fixed: F = 63 < 64, so one variable even in a
    // dive; the fixed ones are never branched on.
    Instance p(fractional(63, 10));
    Chain chain(0);
    const auto d = dive(p.vc, chain, DivingBranching::Dive);
    EXPECT_EQ(children(d), (std::vector<Child>{{62, 0, 2, 2}, {62, 4, 10, 1}, {62, 3, 3, 0}}));
}

TEST(DivingBranching, TheRowFollowsTheMarkOfTheInstance)
{
    Instance p(fractional(64));
    EXPECT_EQ(vorano::diving_branching_of(p.vc), DivingBranching::Exhaustive);
    p.vc->mip_dive_submip = 1;
    EXPECT_EQ(vorano::diving_branching_of(p.vc), DivingBranching::Dive);
}

}  // namespace

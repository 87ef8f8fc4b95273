// The redundant-constraint pass on its own, on pairs of rows over x, y in
// [0, 5] whose redundancy (or its absence) is worked by hand.
#include <cstdlib>
#include <string>
#include <vector>

#include "presolve/presolve_driver.h"
#include "presolve/presolve_entries.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_redundant.h"
#include "presolve_fixture.h"
#include "solve/autoopt.h"

namespace {

constexpr double kInf = 1e20;

class RedundantTest : public pstest::PresolveTest {
protected:
    // The pass on a fresh record of the problem; its result.
    int32_t run(const std::vector<double> &cLo, const std::vector<double> &cUp, const std::vector<pstest::Entry> &jac,
                int32_t level = VR_PRESOLVEOP_REDUNDANT_DEPCON)
    {
        define({{0, 0}, {5, 5}, cLo, cUp, jac, 0});
        vc->opt.presolve = VR_PRESOLVE_YES;
        vc->opt.presolveop_redundant = level;
        initializeAutoPresolveOptions(vc);
        prepare();
        ps = PresolveConstruct(vc);
        vc->presolver = ps;
        return presolveRemoveRedundantConstraints(vc, ps);
    }
    std::vector<int32_t> removedHow() const
    {
        return {vc->con_removed[0] ? vc->con_removed_how[0] : 0, vc->con_removed[1] ? vc->con_removed_how[1] : 0};
    }
    std::vector<int32_t> sides() const
    {
        std::vector<int32_t> v;
        for (int32_t e = 0; e < ps->nRedundantCon; ++e) {
            v.push_back(ps->redundantConstraint[e].cIndex);
            v.push_back(ps->redundantConstraint[e].side);
        }
        return v;
    }
    Presolve *ps = nullptr;
};

TEST_F(RedundantTest, FindsTheRedundantRowAndNoneWhereThereIsNone)
{
    constexpr int32_t R = CON_REMOVED_REDUNDANT;
    constexpr int32_t kNoLp = VR_PRESOLVEOP_REDUNDANT_DUPCON, kLp = VR_PRESOLVEOP_REDUNDANT_DEPCON;
    constexpr int32_t kStrong = 3;  // above the public levels
    struct Case {
        const char *what;
        std::vector<double> cLo, cUp;
        std::vector<pstest::Entry> jac;
        int32_t level;
        std::vector<int32_t> found;  // (row, side) of every finding
        std::vector<int32_t> how;    // removal kind per row
    };
    const std::vector<Case> cases = {
        // Scaled copies: 2x + 2y <= 6 is x + y <= 3, tighter than x + y <= 4.
        {"scaled copy, looser bound",
         {-kInf, -kInf},
         {4, 6},
         {{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, 2}},
         kNoLp,
         {0, 1},
         {R, 0}},
        // Two identical equalities: the later one goes.
        {"identical equalities", {3, 3}, {3, 3}, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}}, kNoLp, {1, 0}, {0, R}},
        // Over x, y >= 0, x + y <= 2 keeps x <= 2 and y <= 2, inside the
        // intercepts 6 and 3 of x + 2y <= 6.
        {"dominated ratios",
         {-kInf, -kInf},
         {2, 6},
         {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 2}},
         kNoLp,
         {1, 1},
         {0, R}},
        // The same with x + y >= 2 (as -x - y <= -2), which implies
        // -x - 2y <= -1 (x + 2y >= 1).
        {"dominated ratios, negative rows",
         {-kInf, -kInf},
         {-2, -1},
         {{0, 0, -1}, {0, 1, -1}, {1, 0, -1}, {1, 1, -2}},
         kNoLp,
         {1, 1},
         {0, R}},
        // Mixed signs leave only the LP: 2x - y = x + (x - y) <= 5 + 1 < 12.
        {"implied through the bounds",
         {-kInf, -kInf},
         {1, 12},
         {{0, 0, 1}, {0, 1, -1}, {1, 0, 2}, {1, 1, -1}},
         kLp,
         {1, 1},
         {0, R}},
        // The same at the strongest level (more hash functions and groups).
        {"implied through the bounds, strong level",
         {-kInf, -kInf},
         {1, 12},
         {{0, 0, 1}, {0, 1, -1}, {1, 0, 2}, {1, 1, -1}},
         kStrong,
         {1, 1},
         {0, R}},
        // ... which the passes without the LP do not see.
        {"implied through the bounds, no LP",
         {-kInf, -kInf},
         {1, 12},
         {{0, 0, 1}, {0, 1, -1}, {1, 0, 2}, {1, 1, -1}},
         kNoLp,
         {},
         {0, 0}},
        // Neither x + y <= 4 nor x - y <= 1 follows from the other.
        {"none", {-kInf, -kInf}, {4, 1}, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, -1}}, kLp, {}, {0, 0}},
        // Overlapping ranges 1 <= x + y <= 5 and 2 <= x + y <= 8: each has one
        // side implied, and each stays for its other side.
        {"ranges, one side each",
         {1, 2},
         {5, 8},
         {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}},
         kNoLp,
         {1, 1, 0, -1},
         {0, 0}},
        // x + y = 3 and x + y = 4 cannot both hold. One side of each is
        // implied by the other; removing both would hide the contradiction.
        {"contradicting equalities",
         {3, 8},
         {3, 8},
         {{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, 2}},
         kNoLp,
         {1, 1, 0, -1},
         {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        const int32_t found = run(c.cLo, c.cUp, c.jac, c.level);
        EXPECT_EQ(found, static_cast<int32_t>(c.found.size() / 2));
        EXPECT_EQ(sides(), c.found);
        EXPECT_EQ(removedHow(), c.how);
        for (int32_t i = 0; i < 2; ++i) {
            const std::string line = "Vorano presolve detected redundant constraint c[" + std::to_string(i) + "].\n";
            EXPECT_EQ(out.text.find(line) != std::string::npos, c.how[i] == R) << out.text;
        }
    }
}

// The signatures' seeds come from a generator of the pass's own: the
// process's rand() sequence goes on as if the pass had not run, and the
// pass finds the same whatever state rand() is in.
TEST_F(RedundantTest, LeavesTheProcessRandomSequenceAlone)
{
    std::srand(12345);
    const int first = std::rand(), second = std::rand();
    std::srand(12345);
    EXPECT_EQ(std::rand(), first);
    EXPECT_EQ(run({-kInf, -kInf}, {4, 6}, {{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, 2}}), 1);
    EXPECT_EQ(std::rand(), second);
    std::srand(99);
    renew();
    EXPECT_EQ(run({-kInf, -kInf}, {4, 6}, {{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, 2}}), 1);
    EXPECT_EQ(removedHow(), (std::vector<int32_t>{CON_REMOVED_REDUNDANT, 0}));
}

}  // namespace

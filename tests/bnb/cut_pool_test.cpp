// The cut pool of a cutting-plane round: the violation filter on entry with
// its tolerance, the refusal of cuts that give no sortable violation,
// grouping by index vector in admission order, and the hash of the groups
// against hand-worked values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "bnb/cut.h"
#include "bnb/cut_pool.h"
#include "values_fixture.h"

namespace {

using vorano::Cut;
using vorano::CutPool;
using vorano::CutType;
using CutPtr = std::shared_ptr<const Cut>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class CutPoolTest : public bnbtest::ProblemFixture {
protected:
    // Three free variables at the point x, with the tolerance
    // min(scale * feastol, feastol_abs).
    void at(const std::vector<double> &x, double scale = 1.0, double feastol = 1e-6, double feastol_abs = 0.0)
    {
        bnbtest::Problem p;
        p.types = {0, 0, 0};
        p.lb.assign(3, -DBL_MAX);
        p.ub.assign(3, DBL_MAX);
        make(p);
        std::copy(x.begin(), x.end(), vc->app_x);
        vc->feas_error_scale = scale;
        vc->opt.feastol = feastol;
        vc->opt.feastol_abs = feastol_abs;
    }
};

CutPtr upTo(double upper, std::vector<int> indices, std::vector<double> values)
{
    return std::make_shared<const Cut>(CutType::User, -DBL_MAX, upper, indices, values);
}

TEST_F(CutPoolTest, AdmitsOnlyCutsViolatedBeyondTheTolerance)
{
    struct Case {
        const char *what;
        double scale, feastol, feastol_abs;
        double excess;  // x0 + x1 - upper at the point (1, 2)
        int result;
    };
    const Case cases[] = {
        // The default feastol_abs of 0: every positive violation counts.
        {"satisfied, on the bound", 1.0, 1e-6, 0.0, 0.0, -1},
        {"satisfied, inside", 1.0, 1e-6, 0.0, -0.5, -1},
        {"violated by 1e-12", 1.0, 1e-6, 0.0, 1e-12, 0},
        // The smaller of the two tolerances: 0.1 here.
        {"below the scaled tolerance", 0.1, 1.0, 0.3, 0.05, -1},
        {"between the two tolerances", 0.1, 1.0, 0.3, 0.2, 0},
        // And 0.3 when the absolute tolerance is the smaller.
        {"below the absolute tolerance", 10.0, 1.0, 0.3, 0.25, -1},
        {"above both", 10.0, 1.0, 0.3, 0.5, 0},
        {"exactly the tolerance", 1.0, 0.25, 1.0, 0.25, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        at({1.0, 2.0, 0.0}, c.scale, c.feastol, c.feastol_abs);
        CutPool pool(vc);
        EXPECT_EQ(pool.add(upTo(3.0 - c.excess, {0, 1}, {1.0, 1.0})), c.result);
        // The same cut turned round (a lower bound) is measured the same.
        EXPECT_EQ(pool.add(std::make_shared<const Cut>(CutType::User, c.excess - 3.0, DBL_MAX, std::vector<int>{0, 1},
                                                       std::vector<double>{-1.0, -1.0})),
                  c.result);
        EXPECT_EQ(pool.get_cuts().size(), c.result == 0 ? 2u : 0u);
    }
}

TEST_F(CutPoolTest, RefusesCutsWithoutASortableViolation)
{
    at({1.0, 2.0, 0.0});
    // A constraint without Jacobian entries gives a cut without terms: its
    // relative violation is 0/0, or, violated, 1/0.
    ASSERT_EQ(VR_add_con(vc, nullptr), 0);
    ASSERT_EQ(VR_set_con_lobnd(vc, 0, -1.0), 0);
    ASSERT_EQ(VR_update(vc), 0);
    const auto empty = std::make_shared<const Cut>(vc, 0, CutType::LazyConstraint);
    ASSERT_TRUE(empty->variable_indices.empty());
    // The instance refuses an empty row that no point satisfies; a callback
    // may still hand one over.
    auto violated_empty =
        std::make_shared<Cut>(CutType::User, 1.0, DBL_MAX, std::vector<int>{0}, std::vector<double>{1.0});
    violated_empty->variable_indices.clear();
    violated_empty->values.clear();

    struct Case {
        const char *what;
        CutPtr cut;
        std::vector<double> x;
    };
    const Case cases[] = {
        {"no terms", empty, {1.0, 2.0, 0.0}},
        {"no terms, violated", violated_empty, {1.0, 2.0, 0.0}},
        // Violated by 1, but its norm is 0: the relative violation is inf.
        {"only zero coefficients",
         std::make_shared<const Cut>(CutType::User, 1.0, DBL_MAX, std::vector<int>{0}, std::vector<double>{0.0}),
         {1.0, 2.0, 0.0}},
        {"a NaN at the point", upTo(0.0, {0, 2}, {1.0, 1.0}), {1.0, 2.0, kNaN}},
        {"an infinite value at the point", upTo(0.0, {2}, {1.0}), {1.0, 2.0, kInf}},
        {"no cut at all", nullptr, {1.0, 2.0, 0.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::copy(c.x.begin(), c.x.end(), vc->app_x);
        CutPool pool(vc);
        EXPECT_EQ(pool.add(c.cut), -1);
        EXPECT_TRUE(pool.get_cuts().empty());
        EXPECT_TRUE(pool.cuts_by_indices.empty());
    }
}

TEST_F(CutPoolTest, GroupsByIndexVectorInAdmissionOrder)
{
    at({1.0, 1.0, 1.0});
    const CutPtr a = upTo(1.0, {0, 1}, {1.0, 1.0});
    const CutPtr b = upTo(0.0, {0, 1}, {2.0, 1.0});        // same support, other coefficients
    const CutPtr b2 = upTo(-1.0, {0, 1}, {2.0, 1.0});      // and other bounds
    const CutPtr swapped = upTo(1.0, {1, 0}, {1.0, 1.0});  // the same set in another order
    const CutPtr single = upTo(0.0, {2}, {1.0});
    const CutPtr satisfied = upTo(5.0, {0, 1}, {1.0, 1.0});

    CutPool pool(vc);
    EXPECT_TRUE(pool.get_cuts().empty());
    for (const CutPtr &c : {a, single, b, swapped, satisfied, a, b2}) pool.add(c);

    EXPECT_EQ(pool.cuts_by_indices.size(), 3u);
    EXPECT_EQ(pool.cuts_by_indices.at({0, 1}), (std::vector<CutPtr>{a, b, a, b2}));
    EXPECT_EQ(pool.cuts_by_indices.at({1, 0}), (std::vector<CutPtr>{swapped}));
    EXPECT_EQ(pool.cuts_by_indices.at({2}), (std::vector<CutPtr>{single}));

    // Every admitted cut once per admission, a group's cuts consecutive.
    const std::vector<CutPtr> all = pool.get_cuts();
    ASSERT_EQ(all.size(), 6u);
    const auto first = std::find(all.begin(), all.end(), a);
    ASSERT_LE(first + 4, all.end());
    EXPECT_EQ(std::vector<CutPtr>(first, first + 4), (std::vector<CutPtr>{a, b, a, b2}));
    EXPECT_EQ(std::count(all.begin(), all.end(), swapped), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), single), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), satisfied), 0);
    // The same offers give the same order.
    CutPool again(vc);
    for (const CutPtr &c : {a, single, b, swapped, satisfied, a, b2}) again.add(c);
    EXPECT_EQ(again.get_cuts(), all);
}

TEST(CutIndicesHash, HandWorkedValues)
{
    // seed = size; seed ^= v + 0x9e3779b9 + (seed << 6) + (seed >> 2) in
    // 32 signed bits, sign-extended.
    //   {}: 0.
    //   {1}: 1 ^ (1 + 2654435769 + 64 + 0) = 2654435835 = -1640531461.
    //   {1, -2}: from seed 2: 2 ^ (1 + 2654435769 + 128 + 0) = 2654435896,
    //   that is -1640531400; then -2 + 2654435769 + (-1640531400 << 6) +
    //   (-1640531400 >> 2) wraps to 329508421 (the arithmetic shift gives
    //   -410132850), and -1640531400 ^ that = -1919640451.
    struct Case {
        std::vector<int> indices;
        int64_t hash;
    };
    const Case cases[] = {
        {{}, 0},
        {{1}, -1640531461},
        {{1, -2}, -1919640451},
    };
    const vorano::CutIndicesHash hash;
    for (const Case &c : cases) EXPECT_EQ(hash(c.indices), static_cast<std::size_t>(c.hash));
    EXPECT_NE(hash({0, 1}), hash({1, 0}));
}

}  // namespace

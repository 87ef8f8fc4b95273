// Row activities against a direct computation over the variable bounds, and
// the infinite cases worked by hand.
#include <cfloat>
#include <vector>

#include "presolve/presolve_activity.h"
#include "presolve/presolve_record.h"
#include "presolve_fixture.h"

namespace {

constexpr double kInf = 1e20;

class ActivityTest : public pstest::PresolveTest {
protected:
    // One row sum a_j x_j + constant over the given coefficients.
    void row(const std::vector<double> &a, double constant)
    {
        std::vector<pstest::Entry> jac;
        for (size_t j = 0; j < a.size(); ++j) jac.push_back({0, static_cast<int32_t>(j), a[j]});
        setProblem(static_cast<int32_t>(a.size()), 1, jac);
        vc->con_constants[0] = constant;
        ps = PresolveConstruct(vc);
    }
    double minAct(const std::vector<double> &lo, const std::vector<double> &up, int32_t exclude, int32_t *inf,
                  int32_t *used = nullptr)
    {
        return presolveComputeMinActivity(vc, 0, exclude, lo.data(), up.data(), ps->rowJac, used, inf);
    }
    double maxAct(const std::vector<double> &lo, const std::vector<double> &up, int32_t exclude, int32_t *inf,
                  int32_t *used = nullptr)
    {
        return presolveComputeMaxActivity(vc, 0, exclude, lo.data(), up.data(), ps->rowJac, used, inf);
    }
    Presolve *ps = nullptr;
};

TEST_F(ActivityTest, FiniteBoundsGiveTheExtremesOfTheRow)
{
    // Coefficients with both signs and a zero; the extremes of a linear
    // function over a box are at its vertices, enumerated here directly.
    const std::vector<double> a = {2, -3, 0, 0.5};
    const std::vector<double> lo = {-1, 2, -5, 0}, up = {4, 3, 5, 8};
    row(a, 1.25);
    double best = DBL_MAX, worst = -DBL_MAX;
    for (int mask = 0; mask < 16; ++mask) {
        double v = 1.25;
        for (int j = 0; j < 4; ++j) v += a[j] * ((mask >> j) & 1 ? up[j] : lo[j]);
        best = std::min(best, v);
        worst = std::max(worst, v);
    }
    int32_t inf = 7;
    std::vector<int32_t> used(4, 9);
    EXPECT_DOUBLE_EQ(minAct(lo, up, -1, &inf, used.data()), best);
    EXPECT_EQ(inf, -1);
    EXPECT_EQ(used, (std::vector<int32_t>{1, 2, 0, 1}));
    EXPECT_DOUBLE_EQ(maxAct(lo, up, -1, &inf, used.data()), worst);
    EXPECT_EQ(used, (std::vector<int32_t>{2, 1, 0, 2}));
}

TEST_F(ActivityTest, InfiniteBoundsAreCountedAndTheOnlyOneIsNamed)
{
    const std::vector<double> a = {1, -1, 2};
    row(a, 0.0);
    struct Case {
        const char *what;
        std::vector<double> lo, up;
        double minWant;
        int32_t minVar;
        double maxWant;
        int32_t maxVar;
    };
    const Case cases[] = {
        {"all finite", {0, 0, 0}, {1, 1, 1}, -1, -1, 3, -1},
        {"one infinite lower", {-kInf, 0, 0}, {1, 1, 1}, -DBL_MAX, 0, 3, -1},
        {"infinite upper of a negative coefficient", {0, 0, 0}, {1, kInf, 1}, -DBL_MAX, 1, 3, -1},
        {"two infinite in the minimum", {-kInf, 0, 0}, {1, kInf, 1}, -DBL_MAX, -1, 3, -1},
        {"one infinite in each", {0, -kInf, 0}, {kInf, 1, 1}, -1, -1, DBL_MAX, -1},
        {"beyond bndrange counts as infinite", {-2e20, 0, 0}, {1, 1, 3e20}, -DBL_MAX, 0, DBL_MAX, 2},
    };
    // "one infinite in each": min uses lo0=0, up1=1, lo2=0 -> -1; max uses
    // up0=inf and lo1=-inf -> two infinite contributions.
    for (const Case &c : cases) {
        int32_t var = 9;
        EXPECT_EQ(minAct(c.lo, c.up, -1, &var), c.minWant) << c.what;
        EXPECT_EQ(var, c.minVar) << c.what;
        EXPECT_EQ(maxAct(c.lo, c.up, -1, &var), c.maxWant) << c.what;
        EXPECT_EQ(var, c.maxVar) << c.what;
    }
    // x2 alone infinite in the maximum is named.
    int32_t var = 9;
    EXPECT_EQ(maxAct({0, 0, 0}, {1, 1, kInf}, -1, &var), DBL_MAX);
    EXPECT_EQ(var, 2);
}

TEST_F(ActivityTest, ExcludedVariableIsLeftOutButItsMarkIsReset)
{
    row({1, 3}, 2.0);
    std::vector<int32_t> used = {5, 5};
    int32_t var = 42;
    EXPECT_EQ(minAct({-kInf, 1}, {0, 2}, 0, &var, used.data()), 5.0);
    EXPECT_EQ(var, 42);  // not tracked with an excluded variable
    EXPECT_EQ(used, (std::vector<int32_t>{0, 1}));
}

TEST_F(ActivityTest, EmptyRowAndRunawaySum)
{
    setProblem(2, 2, {{1, 0, -1e15}, {1, 1, 1}});
    vc->con_constants[0] = 3.5;
    ps = PresolveConstruct(vc);
    int32_t var = 9;
    const std::vector<double> lo = {1e6, 0}, up = {2e6, 1};
    EXPECT_EQ(presolveComputeMinActivity(vc, 0, -1, lo.data(), up.data(), ps->rowJac, nullptr, &var), 3.5);
    EXPECT_EQ(presolveComputeMaxActivity(vc, 0, -1, lo.data(), up.data(), ps->rowJac, nullptr, &var), 3.5);
    // -1e15 * 2e6 = -2e21 falls below -bndrange: the next term sees no finite
    // sum and the minimum becomes infinite although every bound is finite.
    EXPECT_EQ(presolveComputeMinActivity(vc, 1, -1, lo.data(), up.data(), ps->rowJac, nullptr, &var), -DBL_MAX);
    EXPECT_EQ(var, -1);
    EXPECT_DOUBLE_EQ(presolveComputeMaxActivity(vc, 1, -1, lo.data(), up.data(), ps->rowJac, nullptr, &var),
                     -1e21 + 1);
}

TEST_F(ActivityTest, CachedActivitiesUseTheTightBoundsAndOnlyLinearRows)
{
    setProblem(2, 3, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {2, 1, -2}});
    vc->con_types[1] = 0;
    vc->app_xLoTight = pstest::instanceArray(vc, std::vector<double>{0, -kInf});
    vc->app_xUpTight = pstest::instanceArray(vc, std::vector<double>{1, 4});
    ps = PresolveConstruct(vc);
    presolveComputeAllActivities(vc, ps);
    ASSERT_NE(ps->rowActivity, nullptr);
    const RowActivity *r = ps->rowActivity;
    EXPECT_EQ(r[0].minAct, -DBL_MAX);
    EXPECT_EQ(r[0].minInfVar, 1);
    EXPECT_EQ(r[0].maxAct, 5.0);
    EXPECT_EQ(r[0].maxInfVar, -1);
    EXPECT_EQ(r[1].minAct, -DBL_MAX);  // nonlinear
    EXPECT_EQ(r[1].maxAct, DBL_MAX);
    EXPECT_EQ(r[1].minInfVar, -1);
    EXPECT_EQ(r[1].maxInfVar, -1);
    EXPECT_EQ(r[2].minAct, -8.0);
    EXPECT_EQ(r[2].maxAct, DBL_MAX);
    EXPECT_EQ(r[2].maxInfVar, 1);
    // One row refreshed after its bound changed.
    vc->app_xLoTight[1] = -1;
    presolveComputeRowActivities(vc, ps, 2);
    EXPECT_EQ(r[2].maxAct, 2.0);
    EXPECT_EQ(r[0].minAct, -DBL_MAX);  // untouched until refreshed
}

}  // namespace

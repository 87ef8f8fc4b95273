// Values Clp cannot take (it stops the process on them instead of reporting
// them): every solve entry of the layer refuses them with kRefusedValue
// without running Clp, the handle stays usable, and values Clp does take
// (huge finite costs below 1e25, infinite bounds) still solve to the
// hand-worked optimum of the small LP.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "linalg/clp_layer.h"
#include "linalg/clp_test_util.h"

using namespace vrnclp;
using namespace clptest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Entry {
    const char *name;
    std::function<int(Clp_Simplex *)> solve;
};

const std::vector<Entry> &entries()
{
    static const std::vector<Entry> all = {
        {"dual", [](Clp_Simplex *h) { return Clp_dual(h, 0); }},
        {"primal", [](Clp_Simplex *h) { return Clp_primal(h, 0); }},
        {"initialDualSolve", Clp_initialDualSolve},
        {"initialPrimalSolve", Clp_initialPrimalSolve},
        {"initialSolve", Clp_initialSolve},
        {"initialBarrierSolve", Clp_initialBarrierSolve},
        {"initialBarrierNoCrossSolve", Clp_initialBarrierNoCrossSolve},
        {"idiot", [](Clp_Simplex *h) { return Clp_idiot(h, 1); }},
        {"crash", [](Clp_Simplex *h) { return Clp_crash(h, 1000.0, 0); }},
    };
    return all;
}

// One refused value in one place of the small LP.
struct BadCase {
    const char *place;
    double value;
};

void plant(Lp &lp, const BadCase &c)
{
    const std::string p = c.place;
    if (p == "cost") lp.obj[1] = c.value;
    if (p == "matrix") lp.value[3] = c.value;
    if (p == "column lower") lp.collb[0] = c.value;
    if (p == "column upper") lp.colub[2] = c.value;
    if (p == "row lower") lp.rowlb[0] = c.value;
    if (p == "row upper") lp.rowub[1] = c.value;
}

const BadCase kBadCases[] = {
    {"cost", kInfinity},
    {"cost", -kInfinity},
    {"cost", kNaN},
    {"cost", 1e25},
    {"cost", -1e36},
    {"cost", 1e300},
    {"matrix", kInfinity},
    {"matrix", -kInfinity},
    {"matrix", kNaN},
    {"matrix", 1e25},
    {"matrix", -1e300},
    {"column lower", kNaN},
    {"column lower", kInfinity},
    {"column upper", kNaN},
    {"column upper", -kInfinity},
    {"row lower", kNaN},
    {"row lower", kInfinity},
    {"row upper", kNaN},
    {"row upper", -kInfinity},
};

}  // namespace

void expectSolvesTheSmallLp(Clp_Simplex *h)
{
    ASSERT_EQ(Clp_dual(h, 0), 0);
    EXPECT_EQ(Clp_status(h), 0);
    EXPECT_NEAR(Clp_objectiveValue(h), -5.0, 1e-9);
}

// A load or matrix replacement holding the value is refused and leaves the
// handle's problem as it was (Clp itself would drop a NaN entry without a
// word, or take the others and stop the process at the solve).
TEST(ClpRefusedValues, LoadsAndMatrixReplacementsRefuseThem)
{
    for (const BadCase &c : kBadCases) {
        SCOPED_TRACE(std::string(c.place) + " = " + std::to_string(c.value));
        Handle a;
        ASSERT_EQ(load(a.h, smallLp()), 0);
        Lp lp = smallLp();
        plant(lp, c);
        EXPECT_EQ(load(a.h, lp), kRefusedValue);
        const std::vector<int64_t> wide(lp.start.begin(), lp.start.end());
        EXPECT_EQ(Clp_loadProblem(a.h, lp.cols, lp.rows, wide.data(), lp.index.data(), lp.value.data(), lp.collb.data(),
                                  lp.colub.data(), lp.obj.data(), lp.rowlb.data(), lp.rowub.data()),
                  kRefusedValue);
        if (std::string(c.place) == "matrix") {
            EXPECT_EQ(Clp_chgMatrix(a.h, 3, 2, lp.start.data(), lp.index.data(), lp.value.data()), kRefusedValue);
            EXPECT_EQ(Clp_chgMatrix(a.h, 3, 2, wide.data(), lp.index.data(), lp.value.data()), kRefusedValue);
        }
        EXPECT_FALSE(Clp_valuesRefused(a.h));
        expectSolvesTheSmallLp(a.h);
    }
}

// The same values put in by the change calls, which cannot refuse: every
// solve entry then refuses to run, and the handle, given the LP's own values
// again, solves it.
TEST(ClpRefusedValues, EverySolveEntryRefusesThemAndTheHandleStaysUsable)
{
    for (const BadCase &c : kBadCases) {
        const std::string place = c.place;
        if (place == "matrix") continue;  // no change call takes a matrix entry past the check
        for (const Entry &e : entries()) {
            SCOPED_TRACE(place + " = " + std::to_string(c.value) + ", " + e.name);
            Handle a;
            const Lp good = smallLp();
            ASSERT_EQ(load(a.h, good), 0);
            Lp lp = good;
            plant(lp, c);
            auto apply = [&](const Lp &from) {
                if (place == "cost") Clp_chgObjCoefficients(a.h, from.obj.data());
                if (place == "column lower") Clp_chgColumnLower(a.h, from.collb.data());
                if (place == "column upper") Clp_chgColumnUpper(a.h, from.colub.data());
                if (place == "row lower") Clp_chgRowLower(a.h, from.rowlb.data());
                if (place == "row upper") Clp_chgRowUpper(a.h, from.rowub.data());
            };
            apply(lp);
            EXPECT_TRUE(Clp_valuesRefused(a.h));
            EXPECT_EQ(e.solve(a.h), kRefusedValue);
            apply(good);
            EXPECT_FALSE(Clp_valuesRefused(a.h));
            expectSolvesTheSmallLp(a.h);
        }
    }
}

// A start point that is not finite is refused as well.
TEST(ClpRefusedValues, AStartPointThatIsNotFiniteIsRefused)
{
    for (double bad : {kInfinity, -kInfinity, kNaN}) {
        SCOPED_TRACE(bad);
        Handle a;
        ASSERT_EQ(load(a.h, smallLp()), 0);
        const double badStart[3] = {0, bad, 0}, goodStart[3] = {0, 0, 0};
        Clp_setColSolution(a.h, badStart);
        EXPECT_EQ(Clp_initialDualSolve(a.h), kRefusedValue);
        EXPECT_EQ(Clp_primal(a.h, 0), kRefusedValue);
        Clp_setColSolution(a.h, goodStart);
        expectSolvesTheSmallLp(a.h);
    }
}

// Below the limit Clp solves: a cost of 9.9e24 on x2 (the LP's x2 stays at
// 0, so the optimum is the same), and infinite bounds, which Clp reads as
// none (x <= 10 is never active at the optimum x = (3, 1, 0)).
TEST(ClpRefusedValues, LargeFiniteCostsAndInfiniteBoundsStillSolve)
{
    Lp lp = smallLp();
    lp.obj[2] = 9.9e24;
    lp.colub = {kInfinity, kInfinity, DBL_MAX};
    lp.rowlb = {-kInfinity, -kInfinity};
    for (const Entry &e : entries()) {
        if (std::string(e.name) == "idiot" || std::string(e.name) == "crash") continue;
        SCOPED_TRACE(e.name);
        Handle a;
        ASSERT_EQ(load(a.h, lp), 0);
        EXPECT_FALSE(Clp_valuesRefused(a.h));
        EXPECT_GE(e.solve(a.h), 0);
        if (Clp_status(a.h) != 0) {
            ASSERT_EQ(Clp_primal(a.h, 0), 0);
        }
        EXPECT_EQ(Clp_status(a.h), 0);
        EXPECT_NEAR(Clp_primalColumnSolution(a.h)[0], 3.0, 1e-7);
        EXPECT_NEAR(Clp_primalColumnSolution(a.h)[1], 1.0, 1e-7);
        EXPECT_NEAR(Clp_primalColumnSolution(a.h)[2], 0.0, 1e-7);
    }
}

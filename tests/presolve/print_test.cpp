// The working-state constraint line of the verbose traces and the names of
// the bound kinds.
#include <string>
#include <vector>

#include "presolve/presolve_primitives.h"
#include "presolve/presolve_print.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve_fixture.h"

namespace {

constexpr double kInf = 1e20;

class PrintTest : public pstest::PresolveTest {};

TEST_F(PrintTest, WorkingStateConstraintLines)
{
    // c0: 1 <= x0 + x1 <= 3 (range); c1: 2 x0 - x1 - 4 x2 >= 1 with x2
    // fixed at 0.5 (the bound shifts by -2); c2: x1 = 2 (equality).
    define({{0, -kInf, 0.5}, {10, kInf, 0.5}, {1, 1, 2}, {3, kInf, 2},
            {{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, -1}, {1, 2, -4}, {2, 1, 1}}, 0});
    presolveInitialize(vc, 0);
    initializePresolveArrays(vc);
    Presolve *ps = PresolveConstruct(vc);
    presolveFixVariable(vc, ps, 2, VAR_REMOVED_FIXED, 0.5);
    for (int32_t i = 0; i < 3; ++i) printPresolvingConstraint(vc, i, i == 1);
    EXPECT_EQ(out.text,
              "c0: 1 <= + x0 + x1 <= 3\n"
              "c1#lin: + 2 x0 - x1 >= 3\n"
              "c2: + x1 = 2\n");
}

// All constraints still in the problem, and those of one variable's
// column each followed by the bounds of its variables not shown before (the
// fixed x2 is left out).
TEST_F(PrintTest, WorkingStateConstraintsAndAVariablesColumn)
{
    define({{0, -kInf, 0.5},
            {10, kInf, 0.5},
            {1, 1, 2},
            {3, kInf, 2},
            {{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, -1}, {1, 2, -4}, {2, 1, 1}},
            0});
    presolveInitialize(vc, 0);
    initializePresolveArrays(vc);
    Presolve *ps = PresolveConstruct(vc);
    presolveFixVariable(vc, ps, 2, VAR_REMOVED_FIXED, 0.5);
    vc->con_removed[2] = 1;
    printPresolvingConstraints(vc);
    EXPECT_EQ(out.text, "c0#lin: 1 <= + x0 + x1 <= 3\nc1#lin: + 2 x0 - x1 >= 3\n");
    out.text.clear();
    printPresolvingVariableConstraints(vc, 1);
    EXPECT_EQ(out.text,
              "c0#lin: 1 <= + x0 + x1 <= 3\n"
              "0 <= x0 <= 10\n"
              "\t     x1 free\t\n"
              "c1#lin: + 2 x0 - x1 >= 3\n");
}

TEST(PresolvePrint, BoundKindNames)
{
    const std::vector<std::string> want = {"free", "lower", "upper", "range", "equality", "socone", "conetoquad",
                                           "unknown"};
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(getConTypeString(k), want[static_cast<size_t>(k)]) << k;
}

}  // namespace

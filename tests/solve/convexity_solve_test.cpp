// The convexity of QPs and QCQPs as a whole solve determines, prints and
// uses it: the problem line, the final message and the automatic setting
// the check feeds.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/instance_fixture.h"
#include "core/context.h"
#include "vorano.h"

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

struct Row {
    const char *name;
    int goal;              // VR_OBJGOAL_*
    double q00, q11, q01;  // objective x0^2, x1^2, x0 x1 (user form)
    double c00, c11;       // constraint x0^2, x1^2 terms (none when both 0)
    double clo, cup;       // constraint bounds
    bool convex;           // hand-worked
    const char *kind;      // "QP" or "QCQP"
};

void PrintTo(const Row &r, std::ostream *os) { *os << r.name; }

class ConvexitySolve : public vrtest::InstanceFixture, public ::testing::WithParamInterface<Row> {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 1}, {"out_hints", 0}};
    }
};

// Two variables in [-2, 2] and one constraint x0 + x1 (+ the quadratic
// terms) within [clo, cup].
TEST_P(ConvexitySolve, PrintsAndEndsByTheCheck)
{
    const Row &r = GetParam();
    addVars(2);
    addCons(1);
    for (int j = 0; j < 2; ++j) {
        ASSERT_EQ(VR_set_var_lobnd(vc, j, -2.0), 0);
        ASSERT_EQ(VR_set_var_upbnd(vc, j, 2.0), 0);
        ASSERT_EQ(VR_add_con_linear_term(vc, 0, j, 1.0), 0);
        ASSERT_EQ(VR_add_obj_linear_term(vc, j, j == 0 ? -1.0 : 0.5), 0);
    }
    if (r.q00 != 0) {
        ASSERT_EQ(VR_add_obj_quadratic_term(vc, 0, 0, r.q00), 0);
    }
    if (r.q11 != 0) {
        ASSERT_EQ(VR_add_obj_quadratic_term(vc, 1, 1, r.q11), 0);
    }
    if (r.q01 != 0) {
        ASSERT_EQ(VR_add_obj_quadratic_term(vc, 0, 1, r.q01), 0);
    }
    if (r.c00 != 0) {
        ASSERT_EQ(VR_add_con_quadratic_term(vc, 0, 0, 0, r.c00), 0);
    }
    if (r.c11 != 0) {
        ASSERT_EQ(VR_add_con_quadratic_term(vc, 0, 1, 1, r.c11), 0);
    }
    if (r.clo > -1e20) {
        ASSERT_EQ(VR_set_con_lobnd(vc, 0, r.clo), 0);
    }
    if (r.cup < 1e20) {
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, r.cup), 0);
    }
    ASSERT_EQ(VR_set_obj_goal(vc, r.goal), 0);
    const int rc = VR_solve(vc);
    const std::string text = take();
    ASSERT_EQ(rc, 0) << text;
    EXPECT_EQ(vc->convexity, r.convex ? 1 : 0);
    const std::string line = std::string("The problem is identified as a convex ") + r.kind + ".";
    EXPECT_EQ(has(text, line), r.convex) << text;
    EXPECT_EQ(has(text, "EXIT: Optimal solution found."), r.convex) << text;
    EXPECT_EQ(has(text, "EXIT: Locally optimal solution found."), !r.convex) << text;
}

INSTANTIATE_TEST_SUITE_P(Table, ConvexitySolve,
                         ::testing::Values(
                             // x0^2 + x1^2 + x0 x1: eigenvalues 1/2 and 3/2 of the user form's matrix.
                             Row{"ConvexQp", VR_OBJGOAL_MINIMIZE, 1, 1, 1, 0, 0, -1e20, 1, true, "QP"},
                             // x0^2 - x1^2: indefinite.
                             Row{"IndefiniteQp", VR_OBJGOAL_MINIMIZE, 1, -1, 0, 0, 0, -1e20, 1, false, "QP"},
                             // x0^2 + x1^2 + 3 x0 x1: eigenvalues -1/2 and 5/2.
                             Row{"IndefiniteCoupledQp", VR_OBJGOAL_MINIMIZE, 1, 1, 3, 0, 0, -1e20, 1, false, "QP"},
                             // Maximising a concave form is convex.
                             Row{"MaxConcaveQp", VR_OBJGOAL_MAXIMIZE, -1, -2, 0, 0, 0, -1e20, 1, true, "QP"},
                             // A convex quadratic constraint bounded above.
                             Row{"ConvexQcqp", VR_OBJGOAL_MINIMIZE, 0, 0, 0, 1, 1, -1e20, 1, true, "QCQP"},
                             // The same bounded below: outside a disc, not convex.
                             Row{"ReverseQcqp", VR_OBJGOAL_MINIMIZE, 0, 0, 0, 1, 1, 0.5, 1e20, false, "QCQP"}),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

}  // namespace

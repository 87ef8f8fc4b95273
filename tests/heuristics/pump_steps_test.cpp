// The pump's perturbations and distance rows on a plain instance, against
// hand-worked cases: which variables may move, which one a flip picks, what
// a restart draws, and the rows that carry the general integers' distance.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/context.h"
#include "eval/eval.h"
#include "heuristics/ls_fixture.h"
#include "heuristics/pump_steps.h"

namespace {

using lstest::UserModel;
using Point = std::vector<double>;

constexpr int kCont = 0, kInt = 1, kBin = 2;

// The continuous subproblem as the pump reads it: its bounds, and its
// solution x*.
struct Continuous {
    Continuous(const UserModel &u, const Point &relaxed)
        : vc(lstest::buildInstance(u, &sink)), types(u.types), relaxed(relaxed)
    {
        EXPECT_EQ(VR_update(vc), 0);
    }
    ~Continuous() { VR_free(&vc); }
    vrtest::Captured sink;
    VR_context *vc;
    std::vector<int32_t> types;
    Point relaxed;
};

TEST(PumpSteps, AVariableMovesOneUnitTowardsTheRelaxedPointWithinItsBounds)
{
    // j: type, bounds, x~, x*, direction.
    struct Case {
        const char *what;
        int type;
        double lo, up, rounded, relaxed;
        int direction;
    };
    const Case cases[] = {
        {"above x*", kInt, 0, 10, 5, 3.2, -1},
        {"below x*", kInt, 0, 10, 5, 5.4, 1},
        {"at x*", kInt, 0, 10, 5, 5, 0},
        {"at its lower bound, x* below", kInt, 5, 10, 5, 4.5, 0},
        {"at its upper bound, x* above", kBin, 0, 1, 1, 1.5, 0},
        {"binary towards x*", kBin, 0, 1, 1, 0.2, -1},
        {"fixed", kInt, 4, 4, 4, 3.0, 0},
        {"continuous", kCont, 0, 10, 5, 3.2, 0},
    };
    for (const Case &c : cases) {
        UserModel u;
        u.addVar(c.type, c.lo, c.up);
        Continuous sub(u, {c.relaxed});
        EXPECT_EQ(vorano::pump_move_direction(sub.vc, sub.types.data(), sub.relaxed.data(), Point{c.rounded}, 0),
                  c.direction)
            << c.what;
    }
}

TEST(PumpSteps, FlipMovesTheFarthestBinaryElseTheFarthestGeneralInteger)
{
    UserModel u;
    u.addVar(kInt, 0, 10);  // x~ 5, x* 3: distance 2
    u.addVar(kBin, 0, 1);   // x~ 1, x* 0.7: 0.3
    u.addVar(kBin, 0, 1);   // x~ 0, x* 0.6: 0.6
    u.addVar(kBin, 0, 1);   // x~ 1, x* 0.4: 0.6, a tie: the first stays
    Continuous sub(u, {3, 0.7, 0.6, 0.4});
    Point p = {5, 1, 0, 1};
    EXPECT_EQ(vorano::pump_flip(sub.vc, sub.types.data(), sub.relaxed.data(), p), 2);
    EXPECT_EQ(p, (Point{5, 1, 1, 1}));

    // No binary can move (all at x*): the general integer farthest moves.
    UserModel g;
    g.addVar(kInt, 0, 10);  // distance 0.5
    g.addVar(kBin, 0, 1);   // at x*
    g.addVar(kInt, 0, 10);  // distance 1.5: moves down
    Continuous gsub(g, {4.5, 1, 6.5});
    Point q = {5, 1, 8};
    EXPECT_EQ(vorano::pump_flip(gsub.vc, gsub.types.data(), gsub.relaxed.data(), q), 2);
    EXPECT_EQ(q, (Point{5, 1, 7}));

    // Nothing movable: nothing changes.
    Point r = {4.5, 1, 6.5};
    EXPECT_EQ(vorano::pump_flip(gsub.vc, gsub.types.data(), gsub.relaxed.data(), r), -1);
    EXPECT_EQ(r, (Point{4.5, 1, 6.5}));
}

TEST(PumpSteps, ARestartDrawsOncePerMovableVariable)
{
    // Distances: 0.6 (moves whatever the draw), 0 (not movable: no draw),
    // continuous (no draw), 0.05 (moves only for a draw above 0.45, i.e. u
    // 2^-64 above 0.75).
    UserModel u;
    u.addVar(kInt, 0, 10);
    u.addVar(kInt, 0, 10);
    u.addVar(kCont, 0, 10);
    u.addVar(kInt, 0, 10);
    Continuous sub(u, {4.4, 3, 2.5, 6.95});
    std::mt19937_64 generator(0), reference(0);
    Point p = {5, 3, 2.5, 7};
    const int moves = vorano::pump_restart(sub.vc, sub.types.data(), sub.relaxed.data(), generator, p);
    reference();  // variable 0
    const double u3 = static_cast<double>(reference()) / 18446744073709551616.0;
    const bool third_moves = 0.05 + std::max(u3 - 0.3, 0.0) > 0.5;
    EXPECT_EQ(p, (Point{4, 3, 2.5, third_moves ? 6.0 : 7.0}));
    EXPECT_EQ(moves, third_moves ? 2 : 1);
    EXPECT_EQ(generator, reference) << "two draws, one per movable variable";
}

TEST(PumpSteps, DistanceRowsPairEachGeneralIntegerWithTwoSlacks)
{
    UserModel u;
    u.addVar(kInt, 0, 10);
    u.addVar(kBin, 0, 1);
    u.addVar(kCont, 0, 10);
    u.addVar(kInt, -5, 5);
    Continuous sub(u, {0, 0, 0, 0});
    const int m0 = sub.vc->num_cons;
    EXPECT_EQ(vorano::add_pump_distance_rows(sub.vc, sub.types.data(), 4, Point{3, 1, 2.5, -2}), 2);
    ASSERT_EQ(VR_update(sub.vc), 0);
    EXPECT_EQ(sub.vc->num_vars, 8);
    ASSERT_EQ(sub.vc->num_cons, m0 + 2);
    // Rows x_0 - p + m = 3 and x_3 - p' + m' = -2, slacks from 0 up.
    EXPECT_EQ(sub.vc->con_lobnds[m0], 3.0);
    EXPECT_EQ(sub.vc->con_upbnds[m0], 3.0);
    EXPECT_EQ(sub.vc->con_lobnds[m0 + 1], -2.0);
    EXPECT_EQ(sub.vc->con_upbnds[m0 + 1], -2.0);
    for (int j = 4; j < 8; ++j) {
        EXPECT_EQ(sub.vc->app_xLoBnds[j], 0.0);
        EXPECT_GE(sub.vc->app_xUpBnds[j], 1e20);
    }
    // The rows' values at x = (5, 0, 0, 1, p 2, m 0, p' 0.5, m' 3.5):
    // 5 - 2 + 0 = 3 and 1 - 0.5 + 3.5 = 4.
    const double x[8] = {5, 0, 0, 1, 2, 0, 0.5, 3.5};
    std::vector<double> c(static_cast<size_t>(sub.vc->num_cons), 0.0);
    double objective = 0;
    ASSERT_EQ(callbackForFC(sub.vc, 1, x, nullptr, &objective, c.data(), nullptr, nullptr, nullptr, nullptr,
                            sub.vc->user_params),
              0);
    EXPECT_EQ(c[static_cast<size_t>(m0)], 3.0);
    EXPECT_EQ(c[static_cast<size_t>(m0) + 1], 4.0);

    EvalWrapperType w{};
    w.parent_num_vars = 4;
    w.parent_num_cons = m0;
    w.parent_jac_nnz = 7;
    w.parent_hess_nnz = 1;
    vorano::pump_distance_sizes(w, 2);
    EXPECT_EQ(w.sub_num_vars, 8);
    EXPECT_EQ(w.sub_num_cons, m0 + 2);
    EXPECT_EQ(w.sub_jac_nnz, 13);
    EXPECT_EQ(w.sub_hess_nnz, 1);
}

}  // namespace

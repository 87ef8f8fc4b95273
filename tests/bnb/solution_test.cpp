// Solutions of the branch and bound: feasibility, the pool order, the gap
// helpers and the store into the user's instance, against hand-worked
// values of small linear problems.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/solution.h"
#include "tasks/solution_pool.h"
#include "tasks/task_fixture.h"
#include "values_fixture.h"

namespace {

using bnbtest::Problem;
using vorano::Solution;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One integer variable x0 in [lo, up], one continuous x1 in [0, 10], the
// row x0 + x1 <= 5 and the objective 2 x0 + 3 x1.
Problem integerAndContinuous(double lo, double up)
{
    Problem p;
    p.types = {1, 0};
    p.lb = {lo, 0.0};
    p.ub = {up, 10.0};
    p.rows = {{-DBL_MAX, 5.0, {0, 1}, {1.0, 1.0}}};
    p.objective = {2.0, 3.0};
    return p;
}

class SolutionTest : public bnbtest::ProblemFixture {};

TEST_F(SolutionTest, PointSolutionsAreJudgedByIntegralityWithinBoundsThenByTheBoundTest)
{
    const double tol = 1e-6;  // mip_integer_tol, set below
    struct Case {
        const char *what;
        double lo, up, x0, x1;
        bool feasible;
        double feasibility_error;  // by hand: largest bound or row violation
    };
    const Case cases[] = {
        {"integer at 2.5 with both bounds 2.5", 2.5, 2.5, 2.5, 0.0, false, 0.0},
        {"2.5 just outside its bounds: only the bound test judges", 2.5 + 1e-9, 3.0, 2.5, 0.0, true, 1e-9},
        {"2.5 outside its bounds by 0.5", 3.0, 4.0, 2.5, 0.0, false, 0.5},
        {"within the integer tolerance", 0.0, 4.0, 2.0 + tol / 2, 1.0, true, 0.0},
        {"beyond the integer tolerance", 0.0, 4.0, 2.0 + 2 * tol, 1.0, false, 0.0},
        {"row violated by 1", 0.0, 4.0, 2.0, 4.0, false, 1.0},
        {"integral and feasible", 0.0, 4.0, 3.0, 2.0, true, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The preparation rounds the bounds of an integer variable inwards;
        // a node instance can hold any bounds, so they are written here.
        make(integerAndContinuous(0.0, 4.0));
        vc->app_xLoBnds[0] = c.lo;
        vc->app_xUpBnds[0] = c.up;
        vc->opt.mip_integer_tol = tol;
        // The solve entry sets the scale of the feasibility tolerance
        // before a machine runs; 1 makes it feastol (1e-6).
        vc->feas_error_scale = 1.0;
        const double x[] = {c.x0, c.x1};
        const Solution s(vc, x, "T");
        EXPECT_EQ(s.feasible, c.feasible);
        EXPECT_NEAR(s.objective, 2 * c.x0 + 3 * c.x1, 1e-12);
        ASSERT_EQ(s.constraint_values.size(), 1u);
        EXPECT_NEAR(s.constraint_values[0], c.x0 + c.x1, 1e-12);
        EXPECT_NEAR(s.feasibility_error, c.feasibility_error, 1e-12);
        EXPECT_EQ(s.tag, "T");
        EXPECT_EQ(s.optimality_error, 0.0);
        EXPECT_EQ(s.optimality_error_scale, 1.0);
    }
}

// The objective callback fails whenever x0 > 3.
int failAboveThree(VR_context *, VRCB *, const EvalRequest *request, const EvalResult *result, void *)
{
    if (request->x[0] > 3.0) return -1;
    *result->obj = request->x[0];
    return 0;
}

TEST_F(SolutionTest, AFailedEvaluationGivesAnInfeasibleSolution)
{
    Problem p;
    p.types = {1};
    p.lb = {0.0};
    p.ub = {10.0};
    p.before_update = [](VR_context *v) {
        VRCB *cb = nullptr;
        ASSERT_EQ(VR_add_eval_callback(v, 1, 0, nullptr, &failAboveThree, &cb), 0);
    };
    make(p);
    const double good[] = {2.0};
    const double bad[] = {4.0};
    const Solution ok(vc, good, "P");
    EXPECT_TRUE(ok.feasible);
    EXPECT_EQ(ok.objective, 2.0);
    const Solution failed(vc, bad, "P");
    EXPECT_FALSE(failed.feasible);
    EXPECT_TRUE(std::isfinite(failed.objective));
    // Whatever the failed evaluation left, the bogus point never leads.
    EXPECT_TRUE(ok < failed);
    EXPECT_FALSE(failed < ok);
}

TEST_F(SolutionTest, NonFiniteObjectivesMakeInfeasibleSolutionsWithTheWorstFiniteObjective)
{
    Problem p = integerAndContinuous(0.0, 4.0);
    for (int goal : {0, 1}) {
        p.goal = goal;
        make(p);
        for (double bad : {kNaN, kInf, -kInf}) {
            SCOPED_TRACE(std::to_string(goal) + " " + std::to_string(bad));
            const double x[] = {1.0, 1.0};
            const double c[] = {2.0};
            Solution s(vc, x, c, bad, 0.0, 0.0, 1.0, "N");
            EXPECT_FALSE(s.feasible);
            EXPECT_EQ(s.objective, goal == 0 ? DBL_MAX : -DBL_MAX);
            s.compute_feasibility();
            EXPECT_FALSE(s.feasible);
        }
    }
}

struct OrderCase {
    const char *what;
    int goal;
    double obj_a;
    std::vector<double> x_a;
    double obj_b;
    std::vector<double> x_b;
    int better;  // 1: a before b, -1: b before a, 0: equivalent
};

TEST_F(SolutionTest, OrderFeasibleFirstThenObjectiveThenPoint)
{
    // Continuous variables in [-10, 10], no row: a point outside the box is
    // infeasible (its given error says so too).
    const OrderCase cases[] = {
        {"equal objectives: lexicographically smaller point", 0, 5.0, {0, 1}, 5.0, {1, 0}, 1},
        {"maximising: the larger objective", 1, 4.0, {0, 0}, 6.0, {0, 0}, -1},
        {"minimising: the smaller objective", 0, 4.0, {0, 0}, 6.0, {0, 0}, 1},
        {"feasible beats a better infeasible one", 0, 10.0, {0, 0}, 1.0, {20, 0}, 1},
        {"feasible beats a better infeasible one, maximising", 1, 1.0, {0, 0}, 10.0, {0, 20}, 1},
        {"two infeasible: by objective", 0, 3.0, {20, 0}, 2.0, {30, 0}, -1},
        {"NaN objective never leads", 0, 1e300, {0, 0}, kNaN, {0, 0}, 1},
        {"NaN objective against an infeasible point", 0, 1e300, {20, 0}, kNaN, {0, 0}, 1},
        {"NaN in the point ranks after numbers", 0, 1.0, {0, 1}, 1.0, {0, kNaN}, 1},
        {"the same point and objective", 0, 1.0, {1, 2}, 1.0, {1, 2}, 0},
        {"two NaN points", 0, 1.0, {kNaN, 2}, 1.0, {kNaN, 2}, 0},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.what);
        Problem p;
        p.types = {0, 0};
        p.lb = {-10, -10};
        p.ub = {10, 10};
        p.goal = c.goal;
        make(p);
        auto error = [](const std::vector<double> &x) {
            return std::max({0.0, std::fabs(x[0]) - 10, std::fabs(x[1]) - 10});
        };
        const Solution a(vc, c.x_a.data(), nullptr, c.obj_a, error(c.x_a), 0, 1, "A");
        const Solution b(vc, c.x_b.data(), nullptr, c.obj_b, error(c.x_b), 0, 1, "B");
        EXPECT_EQ(a < b, c.better == 1);
        EXPECT_EQ(b < a, c.better == -1);
        EXPECT_FALSE(a < a);
    }
}

TEST_F(SolutionTest, APoolHeadsWithTheBestFeasibleSolutionWhateverTheOrderOfOffers)
{
    Problem p;
    p.types = {0};
    p.lb = {-10};
    p.ub = {10};
    make(p);
    const double in[] = {1.0};
    const double out_of_box[] = {50.0};
    std::vector<std::shared_ptr<Solution>> offers = {
        std::make_shared<Solution>(vc, out_of_box, nullptr, -100.0, 40.0, 0, 1, "infeasible"),
        std::make_shared<Solution>(vc, in, nullptr, kNaN, 0.0, 0, 1, "nan"),
        std::make_shared<Solution>(vc, in, nullptr, 7.0, 0.0, 0, 1, "seven"),
        std::make_shared<Solution>(vc, in, nullptr, 3.0, 0.0, 0, 1, "three"),
        std::make_shared<Solution>(vc, in, nullptr, kNaN, 0.0, 0, 1, "nan2"),
    };
    tasktest::RecordingMachine machine{tasktest::threads(1)};
    for (int rotation = 0; rotation < static_cast<int>(offers.size()); ++rotation) {
        treesearch::SolutionPool pool(machine, 3);
        for (size_t k = 0; k < offers.size(); ++k) pool.add_solution(offers[(k + rotation) % offers.size()]);
        const auto best = std::dynamic_pointer_cast<Solution>(pool.get_best_solution());
        ASSERT_NE(best, nullptr);
        EXPECT_EQ(best->tag, "three");
        // Three distinct best: 3, 7, then the infeasible -100 (the two NaN
        // ones are equivalent to each other and worse than it).
        std::vector<std::string> tags;
        for (const auto &s : pool.get_solutions()) tags.push_back(static_cast<const Solution &>(*s).tag);
        EXPECT_EQ(tags, (std::vector<std::string>{"three", "seven", "infeasible"}));
    }
}

TEST_F(SolutionTest, GapsFollowTheirRules)
{
    struct Case {
        const char *what;
        int goal;
        bool incumbent;
        double objective, bound;
        double absolute, relative;
    };
    const Case cases[] = {
        {"small objective: divided by 1", 0, true, -0.5, -0.6, 0.1, 0.1},
        {"large objective: divided by it", 0, true, 200.0, 100.0, 100.0, 0.5},
        {"maximising", 1, true, 100.0, 200.0, 100.0, 1.0},
        {"bound -infinity when minimising", 0, true, 1.0, -kInf, kInf, kInf},
        {"closed search when minimising", 0, true, 1.0, kInf, -kInf, 0.0},
        {"closed search when maximising", 1, true, 1.0, -kInf, -kInf, 0.0},
        {"closed search without incumbent", 0, false, 0.0, kInf, DBL_MAX, 0.0},
        {"no incumbent", 0, false, 0.0, 1.0, DBL_MAX, kInf},
        {"objective equal to the bound", 0, true, 4.0, 4.0, 0.0, 0.0},
        {"bound -DBL_MAX counts as infinite", 0, true, 1.0, -DBL_MAX, DBL_MAX, kInf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Problem p;
        p.types = {0};
        p.lb = {-10};
        p.ub = {10};
        p.goal = c.goal;
        make(p);
        const double x[] = {0.0};
        const Solution s(vc, x, nullptr, c.objective, 0, 0, 1, "G");
        const Solution *incumbent = c.incumbent ? &s : nullptr;
        const double absolute = vorano::compute_absolute_gap(vc, incumbent, c.bound);
        const double relative = vorano::compute_relative_gap(vc, incumbent, c.bound);
        if (std::isinf(c.absolute)) {
            EXPECT_EQ(absolute, c.absolute);
        } else {
            EXPECT_NEAR(absolute, c.absolute, 1e-12);
        }
        if (std::isinf(c.relative)) {
            EXPECT_EQ(relative, c.relative);
        } else {
            EXPECT_NEAR(relative, c.relative, 1e-12);
        }
    }
}

TEST_F(SolutionTest, StoreWritesTheIncumbentAndOnlyAtTheEndTheFinalPoint)
{
    make(integerAndContinuous(0.0, 4.0));
    vc->is_mip = 1;
    const double x[] = {3.0, 2.0};
    const Solution s(vc, x, "S");
    ASSERT_TRUE(s.feasible);
    vc->obj_value = -7.0;
    vc->feas_error = 0.25;
    vc->app_x[0] = 0.5;
    s.store(vc, false);
    EXPECT_EQ(vc->have_incumbent, 1);
    EXPECT_EQ(vc->incumbent_obj, 12.0);
    EXPECT_EQ(vc->incumbent_x[0], 3.0);
    EXPECT_EQ(vc->incumbent_x[1], 2.0);
    EXPECT_EQ(vc->obj_value, -7.0);
    EXPECT_EQ(vc->feas_error, 0.25);
    EXPECT_EQ(vc->app_x[0], 0.5);
    EXPECT_EQ(vc->ms_feasible_found, 0);

    s.store(vc, true);
    EXPECT_EQ(vc->obj_value, 12.0);
    EXPECT_EQ(vc->app_x[0], 3.0);
    EXPECT_EQ(vc->app_x[1], 2.0);
    EXPECT_EQ(vc->con_values[0], 5.0);
    EXPECT_EQ(vc->feas_error, 0.0);
    EXPECT_EQ(vc->opt_error, 0.0);
    EXPECT_EQ(vc->opt_error_scale, 1.0);
    EXPECT_EQ(vc->ms_feasible_found, 0);

    // A continuous instance (the multistart's) takes the final point and
    // the multistart's flag, never an incumbent.
    vc->is_mip = 0;
    vc->have_incumbent = 0;
    s.store(vc, false);
    EXPECT_EQ(vc->ms_feasible_found, 1);
    EXPECT_EQ(vc->have_incumbent, 0);
}

TEST_F(SolutionTest, ASolvedSubInstanceGivesItsResultsAndAFailingGetterNamesItself)
{
    // min x0 + x1 with x0 + 2 x1 >= 2, x in [0, 10]: optimum x = (0, 1),
    // objective 1, row value 2.
    Problem p;
    p.types = {0, 0};
    p.lb = {0, 0};
    p.ub = {10, 10};
    p.rows = {{2.0, DBL_MAX, {0, 1}, {1.0, 2.0}}};
    p.objective = {1.0, 1.0};
    make(p);
    vrtest::Captured sub_out;
    VR_context *sub = bnbtest::build(p, &sub_out);
    ASSERT_EQ(VR_solve(sub), 0);
    const Solution s(vc, sub, "SUB");
    EXPECT_NEAR(s.objective, 1.0, 1e-6);
    EXPECT_NEAR(s.x[0], 0.0, 1e-6);
    EXPECT_NEAR(s.x[1], 1.0, 1e-6);
    EXPECT_NEAR(s.constraint_values[0], 2.0, 1e-6);
    EXPECT_TRUE(s.feasible);
    EXPECT_EQ(s.optimality_error_scale, sub->opt_error_scale);

    // An instance in error refuses its getters (-515).
    sub->api_error = 1;
    try {
        const Solution refused(vc, sub, "SUB");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Failed to construct solution (VR_get_obj_value) (SUB)");
    }
    sub->api_error = 0;
    VR_free(&sub);
}

TEST_F(SolutionTest, ASubInstanceWhoseBoundsWereMovedIsJudgedOnTheUsersBounds)
{
    // The user's x0 is an integer in [0, 3], x1 in [0, 10], x0 + x1 <= 5.
    // A sub-instance that fixed x0 at 4 (a rounded start outside its range)
    // solves to (4, 0) with no violation of its own bounds: the point still
    // breaks the user's bound by 1 and is not feasible for the user.
    // Fixed at 2 inside the range, the same solve stands.
    struct Case {
        double fixed;
        double error;
        bool feasible;
    };
    const Case cases[] = {{4.0, 1.0, false}, {-2.0, 2.0, false}, {2.0, 0.0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixed);
        make(integerAndContinuous(0, 3));
        Problem moved = integerAndContinuous(c.fixed, c.fixed);
        moved.types = {0, 0};
        vrtest::Captured sub_out;
        VR_context *sub = bnbtest::build(moved, &sub_out);
        ASSERT_EQ(VR_solve(sub), 0);
        const Solution s(vc, sub, "SUB");
        EXPECT_NEAR(s.x[0], c.fixed, 1e-9);
        EXPECT_NEAR(s.feasibility_error, c.error, 1e-6);
        EXPECT_EQ(s.feasible, c.feasible);
        VR_free(&sub);
    }
}

}  // namespace

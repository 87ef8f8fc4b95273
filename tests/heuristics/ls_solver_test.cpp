// The search on whole models: every incremental quantity checked against a
// recomputation after every move on random mixed-integer linear and
// quadratic problems, reported points checked on the user's problem from
// its own data, reproducibility, the stop rules and their texts.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "heuristics/ls_params.h"
#include "heuristics/ls_problem.h"
#include "heuristics/ls_solver.h"
#include "ls_fixture.h"

namespace {

using lstest::QuietCaller;
using lstest::UserModel;
using vorano::LocalSearchOutput;
using vorano::LocalSearchParameters;
using vorano::LocalSearchSolver;
using vorano::Problem;

// The instance is freed before the search starts, so the solver works from the Problem alone. The
// user model stays with the test, which can then judge a reported point on data the solver never
// touched.
Problem modelOf(const UserModel &u, const LocalSearchParameters &p = {}, double incumbent = DBL_MAX)
{
    VR_context *vc = lstest::buildInstance(u, nullptr);
    Problem problem;
    problem.copy_problem_from_vc(p, vc, vc, incumbent);
    VR_free(&vc);
    return problem;
}

// What one search leaves behind for the tests. The trajectory stays empty unless it is asked for,
// and an empty broken string means that no check failed.
struct SearchRun {
    LocalSearchOutput output;
    std::vector<std::vector<double>> trajectory;  // values after every step
    std::string broken;                           // first broken invariant
};

// One search with the invariant check after every step.
SearchRun search(const Problem &problem, const LocalSearchParameters &p, bool keepTrajectory = false)
{
    SearchRun run;
    LocalSearchSolver solver(problem, p);
    // The observer refers to the solver and the run by reference; both outlive the solve call that
    // invokes it.
    solver.set_step_observer([&](long long step) {
        // The first failure is kept and checking stops there, since later states build on the
        // broken one and would hide the step where it went wrong.
        if (run.broken.empty()) {
            const std::string s = solver.check_state();
            if (!s.empty()) run.broken = "step " + std::to_string(step) + ": " + s;
        }
        if (keepTrajectory) run.trajectory.push_back(solver.get_values());
    });
    QuietCaller caller;
    solver.solve(caller, 0.0, run.output);
    // Checks the final state too, which matters when the search ends without the observer having
    // seen its last change.
    if (run.broken.empty()) run.broken = solver.check_state();
    return run;
}

// Size and kind of the random models in one table row. Seeds run from 1 to the given number, and
// objective adds an objective with an incumbent to beat.
struct RandomCase {
    const char *name;
    bool quadratic;
    int n, m;
    int seeds;
    bool objective;
};

TEST(LocalSearchSolver, RandomModelsKeepTheirInvariantsAndReportFeasiblePoints)
{
    const std::vector<RandomCase> cases = {
        {"small MILPs", false, 8, 6, 25, false},
        {"MILPs", false, 30, 25, 15, false},
        {"MILPs with an objective row", false, 30, 20, 10, true},
        {"small MIQCPs", true, 8, 6, 25, false},
        {"MIQCPs", true, 30, 25, 15, false},
    };
    for (const RandomCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Counted over all seeds and start variants of a case: 25 seeds with four variants are 100
        // runs, of which at least 50 must find a point.
        int found = 0, runs = 0;
        for (uint32_t seed = 1; seed <= static_cast<uint32_t>(c.seeds); ++seed) {
            UserModel u = lstest::randomModel(seed, c.n, c.m, c.quadratic);
            double incumbent = DBL_MAX;
            if (c.objective) {
                // Even variables get positive coefficients 1 + j % 3, so 1, 3 and 2 for variables
                // 0, 2 and 4. The constant is nonzero so that leaving it out of the objective
                // row's right-hand side would matter.
                for (int j = 0; j < c.n; j += 2) u.objLin.push_back({j, 1.0 + j % 3});
                u.objConstant = 7;
                incumbent = 1e3;  // the planted point is well below
            }
            const Problem problem = modelOf(u, {}, incumbent);
            for (const auto &params : vorano::get_local_search_parameters_all(nullptr)) {
                SCOPED_TRACE(std::to_string(seed) + " " + params.name);
                LocalSearchParameters p = params;
                p.max_iterations = 3000;
                const SearchRun run = search(problem, p);
                ++runs;
                EXPECT_EQ(run.broken, "");
                // A single run may fail to find a point within its step limit; the share of
                // successful runs is judged after the loop.
                if (run.output.x.empty()) continue;
                ++found;
                EXPECT_LE(lstest::maxViolation(u, run.output.x), 1e-5);
                if (c.objective) {
                    // Minimising from an incumbent of 1000 asks for 2 percent less, 1000 - 20 =
                    // 980. In the row this reads 973, because the constant 7 has moved to the
                    // right.
                    EXPECT_LE(lstest::objValue(u, run.output.x), 980 + 1e-9);
                }
                EXPECT_EQ(run.output.final_number_violated_constraints, 0);
            }
        }
        // The planted points make every problem feasible; most runs find one.
        EXPECT_GE(found, runs / 2) << found << " of " << runs;
    }
}

TEST(LocalSearchSolver, SameSeedSameTrajectory)
{
    const UserModel u = lstest::randomModel(11, 25, 20, true);
    const Problem problem = modelOf(u);
    LocalSearchParameters p;
    p.initial_value_mode = 2;
    p.max_iterations = 400;
    // Nonzero probabilities and a small sample make the moves depend on random draws. Without them
    // two runs could agree, or seeds make no difference, for reasons unrelated to the generator.
    p.random_move_probability = 0.2;
    p.random_violated_variable_probability = 0.3;
    p.good_move_sample_size = 3;
    const SearchRun a = search(problem, p, true), b = search(problem, p, true);
    // Values are compared exactly, without a tolerance: a repeated run must do the same arithmetic
    // in the same order.
    EXPECT_EQ(a.trajectory, b.trajectory);
    EXPECT_EQ(a.output.total_effort, b.output.total_effort);
    EXPECT_EQ(a.output.x, b.output.x);
    // Only the search seed changes; initial_value_seed stays as it was, so the difference has to
    // come from the moves and not from the start.
    p.seed = 5;
    const SearchRun c = search(problem, p, true);
    EXPECT_NE(a.trajectory, c.trajectory);
}

TEST(LocalSearchSolver, StopRulesAndTheirTexts)
{
    // x + y >= 3 with binaries: never satisfiable.
    UserModel u;
    u.addVar(2, 0, 1);
    u.addVar(2, 0, 1);
    lstest::Con c;
    c.lo = 3;
    c.lin = {{0, 1}, {1, 1}};
    u.cons = {c};
    const Problem problem = modelOf(u);

    // The set function changes the parameters of one search, end is the caller's answer to
    // needs_to_end, and iterations is the step number expected in the output.
    struct StopCase {
        const char *name;
        std::function<void(LocalSearchParameters &)> set;
        bool end;
        const char *reason;
        long long iterations;
    };
    const std::vector<StopCase> cases = {
        {"all steps done", [](LocalSearchParameters &p) { p.max_iterations = 7; }, false,
         "Reached the maximum number of iteration.", 7},
        {"effort above the nonzero limit", [](LocalSearchParameters &p) { p.effort_per_nonzero = 0; }, false,
         "total effort too big", 0},
        {"no improvement for too long",
         [](LocalSearchParameters &p) {
             // Both limits are zero, so the effort check is due at once and its first evaluation
             // already ends the search, at step 0.
             p.effort_check_interval = 0;
             p.max_effort_without_improvement = 0;
         },
         false, "callback effort limit exceeded.", 0},
        {"the caller asks to end", [](LocalSearchParameters &) {}, true, "time limit exceeded.", 0},
        {"no step at all", [](LocalSearchParameters &p) { p.max_iterations = 0; }, false, "The solve was not started.", -1},
    };
    for (const StopCase &sc : cases) {
        SCOPED_TRACE(sc.name);
        // Fresh parameters for each case keep a limit set by one from reaching the next.
        LocalSearchParameters p;
        sc.set(p);
        struct Ending : QuietCaller {
            bool end = false;
            bool needs_to_end() const override { return end; }
        } caller;
        caller.end = sc.end;
        LocalSearchSolver solver(problem, p);
        LocalSearchOutput out;
        solver.solve(caller, 0.0, out);
        EXPECT_EQ(out.termination_reason, sc.reason);
        // A search stopped by a limit during its first step reports 0, while one that never enters
        // the loop reports -1.
        EXPECT_EQ(out.number_of_iterations, sc.iterations);
        EXPECT_TRUE(out.x.empty());
        EXPECT_EQ(out.initial_number_violated_constraints, 1);
        // Without a step the final count keeps its default 0 although the row is violated, so a
        // zero there does not mean feasible; the empty x does.
        EXPECT_EQ(out.final_number_violated_constraints, sc.iterations == -1 ? 0 : 1);
    }
}

TEST(LocalSearchSolver, FeasibleStartStopsAtStepZero)
{
    UserModel u;
    u.addVar(1, 0, 5);
    u.addVar(0, 0, 5);
    lstest::Con c;
    c.up = 4;
    c.lin = {{0, 1}, {1, 1}};
    u.cons = {c};
    const Problem problem = modelOf(u);
    LocalSearchParameters p;
    // 1 + 2.5 = 3.5 is within the limit of 4, so the start itself is the answer.
    p.initial_values = {1, 2.5};
    QuietCaller caller;
    LocalSearchOutput out;
    LocalSearchSolver(problem, p).solve(caller, 0.0, out);
    EXPECT_EQ(out.x, (std::vector<double>{1, 2.5}));
    EXPECT_EQ(out.number_of_iterations, 0);
    // The same text as for a search without steps, because no stop rule fired. The filled x and
    // the iteration number 0 instead of -1 tell the two apart.
    EXPECT_EQ(out.termination_reason, "The solve was not started.");
}

// The library writes nothing itself: the search's lines go to its caller.
TEST(LocalSearchSolver, MessagesGoToTheCaller)
{
    UserModel u;
    // The binary starts at its lower bound 0 and violates x >= 1 by 1. With weight 1 the flip to 1
    // gains exactly 1, which is the score in the last message checked below.
    u.addVar(2, 0, 1);
    lstest::Con c;
    c.lo = 1;
    c.lin = {{0, 1}};
    u.cons = {c};
    const Problem problem = modelOf(u);
    LocalSearchParameters p;
    p.verbosity = 2;
    QuietCaller caller;
    LocalSearchOutput out;
    LocalSearchSolver(problem, p).solve(caller, 0.0, out);
    EXPECT_EQ(out.x, (std::vector<double>{1}));
    EXPECT_NE(caller.text_.find("Feasibility Jump: starting solve. weightUpdateDecay = 1, relaxContinuous = 0"),
              std::string::npos);
    EXPECT_NE(caller.text_.find("Found solution of objetive"), std::string::npos);
    EXPECT_NE(caller.text_.find("best step for score = 1 \n"), std::string::npos) << caller.text_;
}

TEST(LocalSearchSolver, RowsWithoutTermsAndViolationAtTheTolerance)
{
    Problem p;
    p.add_variable(0, 0, 5);
    p.add_constraint(vorano::LessOrEqual, -3, 0);  // no terms: satisfied
    const long long r = p.add_constraint(vorano::LessOrEqual, 1, 0.5);
    p.add_variable_to_constraint(0, 1.0, r);
    // The columns are written by hand here: one list per variable, whose entries name the row, the
    // partner (-1 for a linear term) and the coefficient. They must repeat what was added to the
    // row above.
    std::vector<std::vector<vorano::VariableQuadStruct>> lists = {{{r, -1, 1.0}}};
    p.work_set = optimizationtools::IndexedSet(1);
    p.construct_variables_quad_structure(lists);
    LocalSearchParameters params;
    params.initial_values = {1.5};  // violation 0.5 = tolerance: satisfied
    LocalSearchSolver s(p, params);
    s.initialize();
    EXPECT_TRUE(s.get_violated_constraints().empty());
    EXPECT_EQ(s.get_constraint_data()[0].lhs, -3);
}

TEST(LocalSearchSolver, NoVariablesIsRefused)
{
    // The refusal belongs to initialize: constructing a solver on an empty model is accepted.
    const Problem p;
    LocalSearchSolver s(p, LocalSearchParameters{});
    EXPECT_THROW(s.initialize(), std::invalid_argument);
}

// No rows are needed, since the start values depend on types, bounds and the seed. Fifty seeds
// make a value outside its range likely to show.
TEST(LocalSearchSolver, RandomStartValuesStayInRange)
{
    Problem p;
    p.add_variable(2, 0, 1);
    p.add_variable(0, -DBL_MAX, DBL_MAX);
    p.add_variable(1, -2.5, 3.5);
    p.add_variable(0, 2000, 3000);
    LocalSearchParameters params;
    params.initial_value_mode = 2;
    for (int seed = 0; seed < 50; ++seed) {
        params.initial_value_seed = seed;
        LocalSearchSolver s(p, params);
        s.initialize();
        const std::vector<double> &x = s.get_values();
        EXPECT_TRUE(x[0] == 0 || x[0] == 1);
        EXPECT_GE(x[1], -1000);
        EXPECT_LT(x[1], 1000);
        // The bounds -2.5 and 3.5 are not integers, so a draw must be rounded inwards: the valid
        // values run from -2 to 3.
        EXPECT_EQ(x[2], std::trunc(x[2]));
        EXPECT_GE(x[2], -2);
        EXPECT_LE(x[2], 3);
        // The range lies wholly above the interval from -1000 to 1000 used for the free variable,
        // and the start is then the lower bound whatever the seed.
        EXPECT_EQ(x[3], 2000);
    }
}

// Set packing with clique moves: a binary that moves to 1 sends the
// binaries it conflicts with to 0. The loop that handles them must end,
// and the search must keep its invariants.
TEST(LocalSearchSolver, CliqueMovesEnd)
{
    UserModel u;
    const int n = 12;
    for (int j = 0; j < n; ++j) u.addVar(2, 0, 1);
    // Ten overlapping rows, each allowing at most one of three consecutive binaries. Chosen
    // indices must therefore lie at least 3 apart.
    for (int k = 0; k + 2 < n; ++k) {
        lstest::Con c;
        c.up = 1;
        c.lin = {{k, 1}, {k + 1, 1}, {k + 2, 1}};
        u.cons.push_back(c);
    }
    // Twelve binaries split into four disjoint triples with at most one chosen in each, so four is
    // also the maximum. The covering row is tight: 0, 3, 6, 9 is a solution, and setting one
    // binary too close to another rules out reaching four.
    lstest::Con cover;  // at least four chosen
    cover.lo = 4;
    for (int j = 0; j < n; ++j) cover.lin.push_back({j, 1});
    u.cons.push_back(cover);
    const Problem problem = modelOf(u);
    for (int mode = 0; mode < 3; ++mode) {
        LocalSearchParameters p;
        p.clique_moves = true;
        p.initial_value_mode = mode;
        p.max_iterations = 2000;
        const SearchRun run = search(problem, p);
        EXPECT_EQ(run.broken, "");
        // Unlike in the random models, a run that finds nothing is a failure here, for each of the
        // three start modes.
        ASSERT_FALSE(run.output.x.empty()) << mode;
        // Binaries with unit coefficients give integer sums, so a feasible point has no violation
        // at all and no tolerance is needed.
        EXPECT_LE(lstest::maxViolation(u, run.output.x), 0.0);
    }
}

// A row may name one product twice (x y and y x): both count in the
// neighbours' score updates.
TEST(LocalSearchSolver, RepeatedProductsInARowAddUp)
{
    UserModel u;
    for (int j = 0; j < 4; ++j) u.addVar(1, -4, 4);
    lstest::Con a, b;
    a.lo = 5;
    a.up = 9;
    // The first two entries are the same product and act as 3 x0 x1. As the row has two finite
    // sides it becomes two model rows, and a move of x0 has to update the score of x1 through
    // both.
    a.quad = {{0, 1, 1}, {1, 0, 2}, {2, 3, 1}};
    a.lin = {{2, 1}};
    b.up = 2;
    // Opposite signs make a lost term visible: -x1 x2 + 3 x2 x1 is 2 x1 x2, and counting one entry
    // alone would give -1 or 3.
    b.quad = {{1, 2, -1}, {2, 1, 3}, {0, 0, 1}};
    u.cons = {a, b};
    const Problem problem = modelOf(u);
    for (const auto &params : vorano::get_local_search_parameters_all(nullptr)) {
        SCOPED_TRACE(params.name);
        LocalSearchParameters p = params;
        p.max_iterations = 500;
        const SearchRun run = search(problem, p);
        EXPECT_EQ(run.broken, "");
        // Finding a point is not required; the test is about the invariants, and a point is
        // checked if there is one.
        if (!run.output.x.empty()) {
            EXPECT_LE(lstest::maxViolation(u, run.output.x), 1e-9);
        }
    }
}

// Runs the same model and parameters through solve and through solve_test, which takes no caller.
// Equal seeds must lead both to the same point at the same step.
TEST(LocalSearchSolver, SolveTestDriverFindsTheSamePoint)
{
    const UserModel u = lstest::randomModel(3, 12, 8, false);
    const Problem problem = modelOf(u);
    LocalSearchParameters p;
    p.max_iterations = 3000;
    const SearchRun run = search(problem, p);
    LocalSearchSolver s(problem, p);
    s.solve_test();
    if (run.output.x.empty()) {
        // -1 marks a search that reached no feasible point, so step 0 remains usable for a
        // feasible start.
        EXPECT_EQ(s.get_feasible_step(), -1);
    } else {
        EXPECT_EQ(s.get_best_values(), run.output.x);
        // The two numbers agree because the search ends at its first feasible point, so the last
        // step counted is the step that found it.
        EXPECT_EQ(s.get_feasible_step(), run.output.number_of_iterations);
    }
}

}  // namespace

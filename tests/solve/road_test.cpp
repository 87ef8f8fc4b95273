// The continuous solve road through VR_solve: the exits before the
// algorithms, the generated start points, the loop with a scripted
// algorithm (restart, crossover, postsolve, final report) and the release
// of the work between solves.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/algorithm_guard.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "interior/restart.h"
#include "solve/algorithms.h"
#include "solve/solve_entry.h"
#include "solve/solve_init.h"
#include "solve/interior_restart.h"
#include "solve/solve_loop.h"
#include "solve/startpoint.h"
#include "vorano.h"

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The generator's recurrence written out on its own: x := (31415821 x + 1)
// mod 10^8, u = x / 10^8.
std::vector<double> draws(uint32_t seed, int count)
{
    std::vector<double> u;
    uint64_t x = seed % 100000000u;
    for (int k = 0; k < count; ++k) {
        x = (31415821ull * x + 1ull) % 100000000ull;
        u.push_back(static_cast<double>(x) / 1e8);
    }
    return u;
}

// Objective x0 + x1 through a callback (counted as function evaluations).
int sumObjective(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *)
{
    *res->obj = req->x[0] + req->x[1];
    return 0;
}

class Road : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 1}, {"out_hints", 0}};
    }
    // min x0 + x1  s.t.  x0 + x1 >= 1,  0 <= x <= 10.
    // With byCallback the objective comes from a callback record.
    // withCon false leaves the constraint out.
    void smallLp(bool byCallback = false, bool withCon = true)
    {
        addVars(2);
        if (withCon) addCons(1);
        if (byCallback) {
            VRCB *cb = nullptr;
            ASSERT_EQ(VR_add_eval_callback(vc, 1, 0, nullptr, sumObjective, &cb), 0);
        }
        for (int j = 0; j < 2; ++j) {
            ASSERT_EQ(VR_set_var_lobnd(vc, j, 0.0), 0);
            ASSERT_EQ(VR_set_var_upbnd(vc, j, 10.0), 0);
            if (!byCallback) {
                ASSERT_EQ(VR_add_obj_linear_term(vc, j, 1.0), 0);
            }
            if (withCon) {
                ASSERT_EQ(VR_add_con_linear_term(vc, 0, j, 1.0), 0);
            }
        }
        if (withCon) {
            ASSERT_EQ(VR_set_con_lobnd(vc, 0, 1.0), 0);
        }
    }
};

// ---- Exits before the algorithms ------------------------------------------------

TEST_F(Road, RefusedBoundsEndWithTheirCodeAndStick)
{
    struct Case {
        const char *what;
        bool onVariable;
        double value;
        int code;
        const char *line;
    };
    const Case cases[] = {
        {"variable lower bound at bndrange", true, 1e20, VR_RC_BAD_VAR_BOUNDS,
         "       Lower bound on variable x[0]=1.000000e+20, which is >= bndrange.\n"},
        {"constraint upper bound at -bndrange", false, -1e20, VR_RC_BAD_CON_BOUNDS,
         "       Upper bound on constraint c[0]=-1.000000e+20, which is <= -bndrange.\n"},
    };
    for (const Case &c : cases) {
        VR_free(&vc);
        vc = make(&out);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
        smallLp();
        if (c.onVariable) {
            ASSERT_EQ(VR_set_var_upbnd(vc, 0, 1e30), 0);
            ASSERT_EQ(VR_set_var_lobnd(vc, 0, c.value), 0);
        } else {
            ASSERT_EQ(VR_set_con_upbnd(vc, 0, c.value), 0);
            ASSERT_EQ(VR_set_con_lobnd(vc, 0, -1e30), 0);
        }
        take();
        EXPECT_EQ(VR_solve(vc), c.code) << c.what;
        const std::string text = take();
        EXPECT_TRUE(has(text, std::string("ERROR: Infeasible problem specification.\n") + c.line)) << text;
        EXPECT_TRUE(sticky()) << c.what;
        EXPECT_TRUE(lockFree());
        EXPECT_EQ(VR_solve(vc), VR_RC_ILLEGAL_CALL) << c.what;
    }
}

TEST_F(Road, NullResultArrayFailsTheSolveAndLaterSolvesAreRefused)
{
    smallLp();
    ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", -2), 0);
    ASSERT_EQ(VR_solve(vc), 0);  // prepares the instance
    vc->s.eval_state = VRN_STATE_IDLE;
    double obj = 0.0;
    take();
    EXPECT_EQ(VRN_solve(vc, nullptr, vc->lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              VR_RC_NULL_POINTER);
    EXPECT_TRUE(has(take(), "ERROR: VRN_solve given a null pointer for 'x'.\n"));
    EXPECT_TRUE(sticky());
    EXPECT_TRUE(lockFree());
    EXPECT_EQ(VR_solve(vc), VR_RC_ILLEGAL_CALL);
    EXPECT_EQ(VRN_solve(vc, vc->app_x, vc->lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              VR_RC_ILLEGAL_CALL);
}

// An objective that is never defined.
int undefinedObjective(VR_context *, VRCB *, const EvalRequest *, const EvalResult *res, void *user)
{
    ++*static_cast<int *>(user);
    *res->obj = std::nan("");
    return 0;
}

TEST_F(Road, UndefinedObjectiveTriesTenPerturbedPointsThenEndsWithEvalError)
{
    for (int goal : {0, 1}) {
        VR_free(&vc);
        vc = make(&out);
        addVars(2);
        int calls = 0;
        VRCB *cb = nullptr;
        ASSERT_EQ(VR_add_eval_callback(vc, 1, 0, nullptr, undefinedObjective, &cb), 0);
        ASSERT_EQ(VR_set_cb_user_params(vc, cb, &calls), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "gradopt", 2), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "presolve", 0), 0);
        ASSERT_EQ(VR_set_obj_goal(vc, goal), 0);
        EXPECT_EQ(VR_solve(vc), VR_RC_EVAL_ERR);
        const std::string text = take();
        EXPECT_TRUE(has(text, "WARNING: Could not evaluate objective or constraints at the initial point.\n"
                              "         Trying perturbed initial points.\n"))
            << text;
        EXPECT_TRUE(has(text, "ERROR: Could not evaluate objective or constraints at the initial point.\n"
                              "       Objective function undefined at the initial point.\n"
                              "       Please try a different initial point.\n"))
            << text;
        // The generated start point, the further generated trial after the
        // presolve analysis, the retry in the single solve, then ten
        // perturbed points.
        EXPECT_EQ(calls, 1 + 1 + 1 + 10);
        EXPECT_EQ(vc->obj_value, goal == 0 ? DBL_MAX : -DBL_MAX);
        EXPECT_FALSE(sticky());
    }
}

TEST_F(Road, EarlyStopsEndWithTheirCodesAndTexts)
{
    struct Case {
        const char *what;
        const char *intName;
        int intValue;
        const char *dblName;
        double dblValue;
        bool infeasibleStart;
        int code;
        const char *text;
    };
    const Case cases[] = {
        {"stop after presolve", "algorithm", -1, nullptr, 0, false, 0, "EXIT: Termination after presolve.\n"},
        {"stop after the start point", "algorithm", -2, nullptr, 0, false, 0,
         "EXIT: Termination after initial point.\n"},
        {"objective target met", nullptr, 0, "fstopval", 100.0, false, 0,
         "EXIT: Satisfactory solution found.\n"
         "      The solution estimate is feasible with objective <= 1.000000e+02\n"},
        {"evaluation limit, feasible", "maxfevals", 1, nullptr, 0, false, VR_RC_FEVAL_LIMIT_FEAS,
         "EXIT: Function evaluation limit reached. Current point is feasible.\n"},
        {"evaluation limit, infeasible", "maxfevals", 1, nullptr, 0, true, VR_RC_FEVAL_LIMIT_INFEAS,
         "EXIT: Function evaluation limit reached. Current point is infeasible.\n"},
        {"derivative check told to stop", "derivcheck_terminate", 2, nullptr, 0, false, VR_RC_DERIV_CHECK_TERMINATE,
         "EXIT: Derivative check finished.\n"},
    };
    for (const Case &c : cases) {
        VR_free(&vc);
        vc = make(&out);
        // Bounds only: the evaluation that reaches the limit stops before
        // the explicit parts, so the start point is judged by its bounds.
        smallLp(true, false);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "gradopt", 2), 0);
        const double start[2] = {c.infeasibleStart ? -1.0 : 2.0, c.infeasibleStart ? -1.0 : 2.0};
        ASSERT_EQ(VR_set_var_primal_init_values_all(vc, start), 0);
        if (c.intName != nullptr) {
            ASSERT_EQ(VR_set_int_param_by_name(vc, c.intName, c.intValue), 0);
        }
        if (c.dblName != nullptr) {
            ASSERT_EQ(VR_set_double_param_by_name(vc, c.dblName, c.dblValue), 0);
        }
        if (std::string(c.what).find("derivative") != std::string::npos) {
            ASSERT_EQ(VR_set_int_param_by_name(vc, "derivcheck", 1), 0);
        }
        EXPECT_EQ(VR_solve(vc), c.code) << c.what;
        const std::string text = take();
        if (c.text != nullptr) {
            EXPECT_TRUE(has(text, c.text)) << c.what << "\n" << text;
        }
        EXPECT_FALSE(has(text, "Internal Error")) << c.what << "\n" << text;
        EXPECT_FALSE(sticky()) << c.what;
        EXPECT_TRUE(lockFree());
        // Every exit after the first evaluation leaves the start point's
        // objective, 2 + 2 or -1 - 1; the derivative check comes before it.
        if (c.code != VR_RC_DERIV_CHECK_TERMINATE) {
            EXPECT_EQ(vc->obj_value, c.infeasibleStart ? -2.0 : 4.0) << c.what;
        }
    }
}

TEST_F(Road, ContinuousSolveWithoutTheAlgorithmEndsWithTheInternalError)
{
    const vrtest::AlgorithmGuard none(VR_ALG_BAR_DIRECT, nullptr);
    smallLp();
    EXPECT_EQ(VR_solve(vc), VR_RC_INTERNAL_ERROR);
    const std::string text = take();
    EXPECT_TRUE(has(text, "EXIT: Internal Error.")) << text;
    EXPECT_FALSE(sticky());
    EXPECT_EQ(VR_solve(vc), VR_RC_INTERNAL_ERROR);
}

// ---- Generated start points ------------------------------------------------------

class StartPoint : public vrtest::InstanceFixture {
protected:
    // One variable with the given bounds; returns x after chooseInitialX
    // with state 0 and compares against the first draw.
    double generate(double lo, double up, int placement, int algorithm = 1)
    {
        vc->num_vars = 1;
        vc->algorithm_used = algorithm;
        uint32_t state = 0;
        double x = 0.0;
        chooseInitialX(vc, &state, 1, 0, placement, &lo, &up, &x);
        vc->num_vars = 0;
        return x;
    }
    double u = draws(0, 1)[0];
};

TEST_F(StartPoint, GeneratedPointsFollowTheBoundSituation)
{
    struct Case {
        const char *what;
        double lo, up;
        int placement;
        double expected;
    };
    const double inf = 1e20;
    const Case cases[] = {
        {"[0, 1], central: within 0.375 of the midpoint", 0, 1, VRN_PLACE_CENTRAL, 0.5 + 0.75 * (u - 0.5)},
        {"[0, 100], central", 0, 100, VRN_PLACE_CENTRAL, 50.0 + u},
        {"[0, 1e9], central: magnitude guard", 0, 1e9, VRN_PLACE_CENTRAL, 2.0 - u},
        {"lower 100, near bound", 100, inf, VRN_PLACE_NEARBND, 110.0},
        {"lower -100, near bound", -100, inf, VRN_PLACE_NEARBND, -90.0},
        {"lower 5, near bound", 5, inf, VRN_PLACE_NEARBND, 7.0 - u},
        {"free, near bound", -inf, inf, VRN_PLACE_NEARBND, (u - 0.5) * 2e-6},
        {"free, convex", -inf, inf, VRN_PLACE_CONVEX, u},
        {"free, central", -inf, inf, VRN_PLACE_CENTRAL, u},
        {"upper 3, convex", -inf, 3, VRN_PLACE_CONVEX, std::min(u, 1.0 + u)},
    };
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(generate(c.lo, c.up, c.placement), c.expected) << c.what;
    EXPECT_LT(std::fabs(generate(-inf, inf, VRN_PLACE_NEARBND)), 1e-6);
    // The active-set rule clamps and places at the bound.
    EXPECT_EQ(generate(100, inf, VRN_PLACE_NEARBND, 3), 100.0);
}

TEST_F(StartPoint, ShiftInsideBoundsMovesPointsOffTheirBounds)
{
    struct Case {
        double lo, up;
        int warm;
        double expected;
    };
    const Case cases[] = {
        {0, 1, 0, 0.45},   // midpoint less a tenth of the half width
        {0, 10, 0, 0.99},  // the shift 0.99
        {0, 1, 1, 1e-4},   // warm start: bar_initshifttol
    };
    for (const Case &c : cases) {
        double lo = c.lo, up = c.up, x = c.lo;
        int32_t honor = 1;
        vc->num_vars = 1;
        vc->var_honorbnds = &honor;
        vc->app_xLoTight = &lo;
        vc->app_xUpTight = &up;
        vc->opt.strat_warm_start = c.warm;
        vc->opt.bar_initshifttol = 1e-4;
        EXPECT_EQ(startInsideBounds(vc, 1, 1, &x, &lo, &up), 1);
        EXPECT_DOUBLE_EQ(x, c.expected);
        vc->var_honorbnds = nullptr;
        vc->app_xLoTight = vc->app_xUpTight = nullptr;
        vc->num_vars = 0;
    }
}

// ---- The loop with a scripted algorithm -------------------------------------------

struct ScriptWork {
    VrnAlgorithmWork base;
    double *block;
};
int gDestroyed = 0;
std::vector<int> gRuns;
// The restart request (bar_restart_state, bar_phase) each run found.
std::vector<std::pair<int, int>> gRequests;

void destroyScriptWork(VR_context *, VrnAlgorithmWork *work)
{
    auto *w = reinterpret_cast<ScriptWork *>(work);
    vrn_free_double(&w->block);
    void *p = w;
    vrn_free(&p);
    ++gDestroyed;
}

void makeWork(VR_context *vc, VrnAlgorithmWork **slot)
{
    if (*slot != nullptr) return;
    void *p = nullptr;
    vrn_malloc(vc, &p, sizeof(ScriptWork));
    auto *w = static_cast<ScriptWork *>(p);
    w->base.destroy = destroyScriptWork;
    vrn_malloc_double(vc, &w->block, 64);
    *slot = &w->base;
}

// First run: asks for a restart from a new point. Second: clears the
// request as a set-up does once it has built the start, and finishes at
// (0.25, 0.75) with a last step whose largest entry is 3. Active set:
// confirms (0.5, 0.5).
void scriptedInterior(VR_context *vc)
{
    gRuns.push_back(vc->algorithm_used);
    gRequests.emplace_back(vc->bar_restart_state, vc->bar_phase);
    makeWork(vc, &vc->barrier_work);
    vrn_malloc_double(vc, &vc->bar_vec_trial, vc->pre_num_vars);
    if (gRuns.size() == 1) {
        vc->bar_restart_state = 1;
        vc->bar_phase = 7;
        ++vc->num_restarts;
        return;
    }
    vc->bar_restart_state = 0;
    vc->bar_vec_trial[0] = -3.0;
    vc->bar_vec_trial[1] = 1.0;
    vc->pre_x[0] = 0.25;
    vc->pre_x[1] = 0.75;
    vc->pre_lambda[0] = -2.0;
    vc->bar_num_cons_total = 1;
    vc->s.return_code = 0;
    vc->s.eval_state = VRN_STATE_DONE;
}

void scriptedActive(VR_context *vc)
{
    gRuns.push_back(vc->algorithm_used);
    makeWork(vc, &vc->active_work);
    vc->pre_x[0] = 0.5;
    vc->pre_x[1] = 0.5;
    vc->pre_lambda[0] = -1.0;
    vc->s.return_code = 0;
    vc->s.eval_state = VRN_STATE_DONE;
}

// The script asks for its restarts as the interior point does, and the
// interior point's protocol serves them.
const VrnAlgorithmEntry kInterior{"scripted interior point", scriptedInterior, vrnInteriorRestart};
const VrnAlgorithmEntry kActive{"scripted active set", scriptedActive};

class ScriptedLoop : public Road {
protected:
    void SetUp() override
    {
        Road::SetUp();
        gRuns.clear();
        gRequests.clear();
        gDestroyed = 0;
    }
    vrtest::AlgorithmGuard interior{VR_ALG_BAR_DIRECT, &kInterior};
    vrtest::AlgorithmGuard active{VR_ALG_ACT_CG, &kActive};
};

TEST_F(ScriptedLoop, RestartThenCrossoverThenPostsolveAndTheFinalReport)
{
    smallLp();
    ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", 1), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "bar_maxcrossit", 2), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 2), 0);
    EXPECT_EQ(VR_solve(vc), 0);
    const std::string text = take();
    EXPECT_EQ(gRuns, (std::vector<int>{1, 1, 3}));
    // The first run starts fresh; the restart reaches the second run's
    // set-up with the request still standing, so it builds the new start
    // point's run rather than a fresh one.
    const std::vector<std::pair<int, int>> requests{{0, BAR_PHASE_FRESH}, {1, BAR_PHASE_NEW_START}};
    EXPECT_EQ(gRequests, requests);
    // The restart and the crossover each released the interior-point work.
    EXPECT_EQ(gDestroyed, 2);
    EXPECT_EQ(vc->barrier_work, nullptr);
    EXPECT_NE(vc->active_work, nullptr);
    EXPECT_TRUE(has(text, "Starting crossover mode...\n")) << text;
    EXPECT_TRUE(has(text, "\nVorano using the Interior-Point/Barrier Direct algorithm.\n")) << text;
    EXPECT_TRUE(has(text, "EXIT: Optimal solution found.\n")) << text;  // a convex LP
    EXPECT_EQ(vc->solve_d1, 3.0);
    EXPECT_EQ(vc->crossover_rc, 0);
    EXPECT_GE(vc->merit_penalty, 20.0);  // ten times the largest multiplier
    // The solution of the active set reaches the caller, multipliers included.
    double x[2] = {0, 0}, lambda[3] = {0, 0, 0};
    int status = -1;
    double obj = 0.0;
    ASSERT_EQ(VR_get_solution(vc, &status, &obj, x, lambda), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(x[0], 0.5);
    EXPECT_EQ(x[1], 0.5);
    EXPECT_EQ(lambda[0], -1.0);
    EXPECT_FALSE(sticky());
}

TEST_F(ScriptedLoop, SolvingAgainWithChangedOptionsReleasesThePreviousWork)
{
    smallLp();
    ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", 1), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "gradopt", 2), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "findiff_terminate", 1), 0);
    ASSERT_EQ(VR_solve(vc), 0);
    ASSERT_NE(vc->barrier_work, nullptr);
    ASSERT_NE(vc->fd_x, nullptr);
    const int destroyedAfterFirst = gDestroyed;
    // The second solve runs another algorithm with other derivative options:
    // the release does not ask the options what the first solve made.
    ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", 3), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "gradopt", 1), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "findiff_terminate", 0), 0);
    gRuns.clear();
    ASSERT_EQ(VR_solve(vc), 0);
    EXPECT_EQ(gRuns, (std::vector<int>{3}));
    EXPECT_EQ(gDestroyed, destroyedAfterFirst + 1);
    EXPECT_EQ(vc->barrier_work, nullptr);
    EXPECT_EQ(vc->bar_vec_trial, nullptr);
    EXPECT_EQ(vc->fd_x, nullptr);
    EXPECT_EQ(vc->fd_err_bounds, nullptr);
    EXPECT_NE(vc->active_work, nullptr);  // released with the instance (leak check)
}

// A method of another kind that asks, through its entry's own restart, for
// one more run after its first.
int gRestartCalls = 0;
int restartOnce(VR_context *vc)
{
    if (++gRestartCalls > 1) return 0;
    vc->s.eval_state = VRN_STATE_SOLVING;
    return 1;
}
const VrnAlgorithmEntry kActiveTwice{"scripted active set, run twice", scriptedActive, restartOnce};

TEST_F(ScriptedLoop, TheLoopRunsAMethodAgainWhenItsEntrysRestartAsks)
{
    smallLp();
    const vrtest::AlgorithmGuard twice{VR_ALG_ACT_CG, &kActiveTwice};
    gRestartCalls = 0;
    ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", 3), 0);
    EXPECT_EQ(VR_solve(vc), 0);
    EXPECT_EQ(gRuns, (std::vector<int>{3, 3}));
    EXPECT_EQ(gRestartCalls, 2);  // asked after each run
    EXPECT_EQ(vc->s.return_code, 0);
    EXPECT_FALSE(sticky());
}

void failingDestroy(VR_context *vc, VrnAlgorithmWork *work)
{
    destroyScriptWork(vc, work);
    vrn_unwind(vc, VR_RC_INTERNAL_ERROR);
}

TEST_F(ScriptedLoop, AFailingPartOfTheReleaseIsReportedAndTheRestIsReleased)
{
    smallLp();
    ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", 1), 0);
    ASSERT_EQ(VR_solve(vc), 0);
    ASSERT_NE(vc->barrier_work, nullptr);
    vc->barrier_work->destroy = failingDestroy;
    makeWork(vc, &vc->active_work);
    take();
    const int before = gDestroyed;
    EXPECT_EQ(VR_solve(vc), 0) << gRuns.size();
    EXPECT_TRUE(has(take(), "WARNING: Release of solver work failed (code -600); releasing the rest.\n"));
    EXPECT_EQ(gDestroyed, before + 2);  // the active-set work went too
    EXPECT_EQ(vc->active_work, nullptr);
    EXPECT_TRUE(lockFree());
}

}  // namespace

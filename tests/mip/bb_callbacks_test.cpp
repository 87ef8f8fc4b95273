// The parallel branch and bound (mip_method 1) with the user's routines in
// the way: a lazy-constraint callback that alone gives a row of the model
// (answering at once, or only when asked a second time at the same point,
// or adding a row the solver refuses), and an objective routine that fails
// at some relaxation points. Optima from the enumeration oracle's fixtures
// (minlp_fixtures.h).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "mip/support/minlp_fixtures.h"
#include "vorano.h"

namespace {

using vrtest::MinlpFixture;

struct Outcome {
    int rc = 0;
    double objective = NAN;
    std::vector<double> x;
    std::string text;
};

template <class Setup>
Outcome solve(const MinlpFixture &f, vrtest::NlpHooks hooks, Setup setup)
{
    vrtest::Captured sink;
    VR_context *vc = vrtest::newCapturedInstance(&sink);
    vrtest::NlpBinding b;
    b.hooks = std::move(hooks);
    EXPECT_EQ(vrtest::loadMinlp(vc, b, f), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    setup(vc);
    Outcome out;
    out.rc = VR_solve(vc);
    out.x.assign(static_cast<size_t>(f.p.n), NAN);
    VR_get_obj_value(vc, &out.objective);
    VR_get_var_primal_values_all(vc, out.x.data());
    out.text = sink.text;
    VR_free(&vc);
    return out;
}

// The lazy row's routine, asked to hold its answer back: at a point it sees
// for the first time it adds nothing, at the same point seen again it adds
// the row (the node task asks twice at a feasible point).
struct SecondCall {
    vrtest::LazyRowState state;
    std::vector<std::vector<double>> seen;
    int held = 0;
};

int addOnSecondCall(VR_context *node, const double *x, const double *lambda, void *user)
{
    auto *s = static_cast<SecondCall *>(user);
    const std::vector<double> point(x, x + s->state.f->model.p.n);
    for (const std::vector<double> &p : s->seen)
        if (p == point) return vrtest::addLazyRow(node, x, lambda, &s->state);
    s->seen.push_back(point);
    ++s->held;
    return 0;
}

TEST(BranchAndBoundLazy, RowOnlyTheCallbackGivesHolds)
{
    const vrtest::LazyRowFixture &lazy = vrtest::lazyRowFixture();
    const MinlpFixture &f = lazy.model;
    vrtest::LazyRowState state;
    state.f = &lazy;
    const Outcome run = solve(f, {}, [&](VR_context *vc) {
        ASSERT_EQ(VR_set_mip_lazyconstraints_callback(vc, vrtest::addLazyRow, &state), 0);
    });
    EXPECT_EQ(run.rc, 0) << run.text;
    EXPECT_NEAR(run.objective, f.p.fStar, 1e-6);
    EXPECT_GT(state.rowsAdded, 0);
    // The point satisfies the row it was never given.
    EXPECT_LE(run.x[0] + run.x[1], lazy.up + 1e-6);
    const vrtest::MinlpPointCheck check = vrtest::checkMinlpPoint(lazy.withRow, run.x);
    EXPECT_LE(check.violation, 1e-6);
    EXPECT_LE(check.integrality, 1e-6);
}

// Asked the second time only: the node is solved again in a new round with
// the row, and nothing is lost on the way (no internal error).
TEST(BranchAndBoundLazy, SecondCallAddsARound)
{
    const vrtest::LazyRowFixture &lazy = vrtest::lazyRowFixture();
    const MinlpFixture &f = lazy.model;
    SecondCall second;
    second.state.f = &lazy;
    const Outcome run = solve(f, {}, [&](VR_context *vc) {
        ASSERT_EQ(VR_set_mip_lazyconstraints_callback(vc, addOnSecondCall, &second), 0);
    });
    EXPECT_EQ(run.rc, 0) << run.text;
    EXPECT_NEAR(run.objective, f.p.fStar, 1e-6);
    EXPECT_GT(second.held, 0);
    EXPECT_GT(second.state.rowsAdded, 0);
    EXPECT_LE(vrtest::checkMinlpPoint(lazy.withRow, run.x).violation, 1e-6);
}

TEST(BranchAndBoundLazy, RefusedRowEndsAsACallbackError)
{
    const MinlpFixture &f = vrtest::lazyRowFixture().model;
    const Outcome run = solve(f, {}, [&](VR_context *vc) {
        ASSERT_EQ(VR_set_mip_lazyconstraints_callback(vc, vrtest::addCrossedRow, nullptr), 0);
    });
    EXPECT_EQ(run.rc, VR_RC_CALLBACK_ERR) << run.text;
    EXPECT_NE(run.text.find("ERROR: A constraint added by the lazy-constraint callback was refused:\n"),
              std::string::npos)
        << run.text;
    EXPECT_EQ(run.text.find("Internal Error"), std::string::npos) << run.text;
}

// The gradient routine fails wherever the second (integer) variable lies
// in (2.2, 2.6), around its value at the relaxation's optimum (2.3 before
// the row pulls it up), but at no integer value: the root's solve fails on
// its way, every assignment stays solvable, and the search still proves
// the optimum. (A failing gradient ends or stops the solve; a failing
// function value would only make the line search step back.)
TEST(BranchAndBoundFailures, RoutineFailingAtSomeRelaxationPoints)
{
    const MinlpFixture &f = vrtest::minlpFixture("miqp_min_convex");
    ASSERT_TRUE(f.p.f);
    std::atomic<int> failures{0};
    vrtest::NlpHooks hooks;
    hooks.beforeGA = [&](const double *x) { return x[1] > 2.2 && x[1] < 2.6 ? (++failures, -1) : 0; };
    const Outcome run = solve(f, hooks, [](VR_context *) {});
    EXPECT_EQ(run.rc, 0) << run.text;
    EXPECT_NEAR(run.objective, f.p.fStar, 1e-6 * std::max(1.0, std::fabs(f.p.fStar)));
    EXPECT_GT(failures, 0);
    EXPECT_LE(vrtest::checkMinlpPoint(f, run.x).integrality, 1e-6);
}

}  // namespace

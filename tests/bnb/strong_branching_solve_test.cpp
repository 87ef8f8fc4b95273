// Reliability (mip_branchrule 2) and full strong branching (3) end to end
// through VR_solve, in the tree without a restart (mip_restart 0) where the
// rule is used from the root: every fixture model reaches its known optimum
// (published MINLPLib values, hand-worked optima checked by enumeration,
// linear models confirmed by Cbc: minlp_fixtures.h) or its infeasibility
// code, the final block reports the evaluations, and a hand-worked model
// whose strong branching proves one side infeasible is solved by one
// tightened child.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "mip/support/minlp_fixtures.h"
#include "vorano.h"

namespace {

using vrtest::MinlpFixture;

constexpr double kTol = 1e-5;

struct Outcome {
    int rc = 0;
    double objective = NAN;
    std::vector<double> x;
    int nodes = -1;
    std::string text;
};

void setRule(VR_context *vc, int rule, int threads)
{
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, rule), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_RESTART, VR_MIP_RESTART_OFF), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, threads), 0);
}

Outcome finish(VR_context *vc, vrtest::Captured &sink, int n)
{
    Outcome out;
    out.rc = VR_solve(vc);
    out.x.assign(static_cast<size_t>(n), NAN);
    int status = 0;
    EXPECT_EQ(VR_get_solution(vc, &status, &out.objective, out.x.data(), nullptr), 0);
    VR_get_mip_number_nodes(vc, &out.nodes);
    out.text = sink.text;
    VR_free(&vc);
    return out;
}

Outcome solveFixture(const MinlpFixture &f, bool linear, int rule, vrtest::NlpHooks hooks = {})
{
    vrtest::Captured sink;
    VR_context *vc = vrtest::newCapturedInstance(&sink);
    vrtest::NlpBinding b;
    b.hooks = std::move(hooks);
    EXPECT_EQ(linear ? vrtest::loadMilp(vc, f) : vrtest::loadMinlp(vc, b, f), 0);
    setRule(vc, rule, 1);
    return finish(vc, sink, f.p.n);
}

bool has(const std::string &text, const char *line) { return text.find(line) != std::string::npos; }

// The count the final block gives on its strong-branching line; -1 when
// the line is missing.
long long printedEvaluations(const std::string &text)
{
    const char head[] = "# of strong branching evaluations   =  ";
    const size_t at = text.find(head);
    return at == std::string::npos ? -1 : std::strtoll(text.c_str() + at + sizeof head - 1, nullptr, 10);
}

class MeasuredRule : public ::testing::TestWithParam<int> {};

TEST_P(MeasuredRule, FixturesReachTheirKnownOptima)
{
    const int rule = GetParam();
    long long evaluations = 0;
    std::vector<std::pair<const MinlpFixture *, bool>> all;
    for (const MinlpFixture &f : vrtest::minlpFixtures()) all.emplace_back(&f, false);
    for (const MinlpFixture &f : vrtest::milpFixtures()) all.emplace_back(&f, true);
    for (const auto &[fp, linear] : all) {
        const MinlpFixture &f = *fp;
        SCOPED_TRACE(f.p.name);
        const Outcome run = solveFixture(f, linear, rule);
        const long long printed = printedEvaluations(run.text);
        EXPECT_GE(printed, 0) << run.text;
        evaluations += std::max(printed, 0LL);
        if (f.integerInfeasible()) {
            EXPECT_EQ(run.rc, VR_RC_INFEASIBLE) << run.text;
            EXPECT_TRUE(has(run.text, "EXIT: Problem appears to be infeasible")) << run.text;
            continue;
        }
        const vrtest::MinlpPointCheck check = vrtest::checkMinlpPoint(f, run.x);
        EXPECT_LE(check.violation, 1e-6);
        EXPECT_LE(check.integrality, 1e-6);
        const double tol = kTol * std::max(1.0, std::fabs(f.p.fStar));
        if (f.convex) {
            EXPECT_EQ(run.rc, 0) << run.text;
            EXPECT_NEAR(run.objective, f.p.fStar, tol);
            EXPECT_TRUE(has(run.text, "EXIT: Optimal solution found")) << run.text;
        } else {
            EXPECT_TRUE(run.rc == 0 || (run.rc <= -100 && run.rc >= -103)) << run.rc;
            EXPECT_FALSE(f.maximize ? run.objective > f.p.fStar + tol : run.objective < f.p.fStar - tol)
                << run.objective << " vs " << f.p.fStar;
        }
    }
    // The rule measured candidates somewhere in the table.
    EXPECT_GT(evaluations, 0);
}

// The gradient routine fails wherever the second (integer) variable lies
// in (2.2, 2.6), around its value at the relaxation's optimum, but at no
// integer value: the root's solve fails (the node branches without
// measuring), child solves of strong branching may fail too (those sides
// prove nothing and leave their candidate unevaluated), and the search
// still proves the optimum.
TEST_P(MeasuredRule, RoutineFailingAtSomeRelaxationPoints)
{
    const MinlpFixture &f = vrtest::minlpFixture("miqp_min_convex");
    ASSERT_TRUE(f.p.f);
    std::atomic<int> failures{0};
    vrtest::NlpHooks hooks;
    hooks.beforeGA = [&](const double *x) { return x[1] > 2.2 && x[1] < 2.6 ? (++failures, -1) : 0; };
    const Outcome run = solveFixture(f, false, GetParam(), hooks);
    EXPECT_EQ(run.rc, 0) << run.text;
    EXPECT_NEAR(run.objective, f.p.fStar, 1e-6 * std::max(1.0, std::fabs(f.p.fStar)));
    EXPECT_GT(failures, 0);
    EXPECT_LE(vrtest::checkMinlpPoint(f, run.x).integrality, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Rules, MeasuredRule, ::testing::Values(VR_MIP_BRANCH_PSEUDOCOST, VR_MIP_BRANCH_STRONG));

// min -y subject to x - 2 y >= -4.5 and x + 2 y <= 4.5, y integer in
// [0, 3], x in [-10, 10]. Neither row alone bounds y below 3, so the root
// relaxation is y = 2.25 (value -2.25, from 4 y <= 9). Strong branching on
// y: the down child (y <= 2) is feasible with value -2 at an integral
// point, the up child (y >= 3) needs x >= 1.5 and x <= -1.5, a proof of
// infeasibility. So the root gets a single child, itself with y in [0, 2],
// and the optimum is -2 at y = 2. Without cut rounds: a cut (y <= 2 is one)
// would settle the root before strong branching is asked.
TEST(StrongBranchingSolve, ProvenInfeasibleSideTightensTheNode)
{
    for (int rule : {VR_MIP_BRANCH_PSEUDOCOST, VR_MIP_BRANCH_STRONG}) {
        SCOPED_TRACE(rule);
        vrtest::Captured sink;
        VR_context *vc = vrtest::newCapturedInstance(&sink);
        ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
        const int types[2] = {1, 0};
        const double lo[2] = {0, -10}, up[2] = {3, 10};
        ASSERT_EQ(VR_set_var_types_all(vc, types), 0);
        ASSERT_EQ(VR_set_var_lobnds_all(vc, lo), 0);
        ASSERT_EQ(VR_set_var_upbnds_all(vc, up), 0);
        ASSERT_EQ(VR_add_cons(vc, 2, nullptr), 0);
        ASSERT_EQ(VR_set_con_lobnd(vc, 0, -4.5), 0);
        ASSERT_EQ(VR_add_con_linear_term(vc, 0, 0, -2.0), 0);
        ASSERT_EQ(VR_add_con_linear_term(vc, 0, 1, 1.0), 0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 1, 4.5), 0);
        ASSERT_EQ(VR_add_con_linear_term(vc, 1, 0, 2.0), 0);
        ASSERT_EQ(VR_add_con_linear_term(vc, 1, 1, 1.0), 0);
        ASSERT_EQ(VR_add_obj_linear_term(vc, 0, -1.0), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "mip_cut_strategy", VR_MIP_CUT_STRATEGY_NONE), 0);
        setRule(vc, rule, 1);
        const Outcome run = finish(vc, sink, 2);
        EXPECT_EQ(run.rc, 0) << run.text;
        EXPECT_NEAR(run.objective, -2.0, 1e-9);
        EXPECT_NEAR(run.x[0], 2.0, 1e-9);
        EXPECT_EQ(printedEvaluations(run.text), 1) << run.text;
        // The root and its one tightened child.
        EXPECT_EQ(run.nodes, 2) << run.text;
    }
}

}  // namespace

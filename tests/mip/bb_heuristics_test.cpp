// The start-up heuristics of the parallel branch and bound end to end
// through VR_solve (mip_method 1): the local searches and the MISQP task
// switched on by the user, on the fixture tables whose optima were found
// independently (minlp_fixtures.h). The heuristics must not change what the
// search proves, their statistics lines must be printed, and the result
// must not depend on repeats, nor, from two threads on, on the thread count.
#include <gtest/gtest.h>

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

Outcome solve(const MinlpFixture &f, bool linear, int threads)
{
    vrtest::Captured sink;
    VR_context *vc = vrtest::newCapturedInstance(&sink);
    vrtest::NlpBinding b;
    Outcome out;
    EXPECT_EQ(linear ? vrtest::loadMilp(vc, f) : vrtest::loadMinlp(vc, b, f), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_LOCALSEARCH, VR_MIP_HEUR_LOCALSEARCH_ON), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_MISQP, VR_MIP_HEUR_MISQP_ON), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, threads), 0);
    out.rc = VR_solve(vc);
    out.x.assign(static_cast<size_t>(f.p.n), NAN);
    int status = 0;
    EXPECT_EQ(VR_get_solution(vc, &status, &out.objective, out.x.data(), nullptr), 0);
    out.text = sink.text;
    VR_free(&vc);
    return out;
}

// The count of calls on the statistics line of `label`, or -1.
int calls(const std::string &text, const std::string &label)
{
    const size_t at = text.find("\n" + label);
    if (at == std::string::npos) return -1;
    const size_t eq = text.find("=  ", at);
    return eq == std::string::npos ? -1 : std::atoi(text.c_str() + eq + 3);
}

TEST(BranchAndBoundHeuristics, StartUpHeuristicsKeepTheKnownOptimaAndReportTheirRuns)
{
    std::vector<std::pair<const MinlpFixture *, bool>> all;
    for (const MinlpFixture &f : vrtest::minlpFixtures()) all.emplace_back(&f, false);
    for (const MinlpFixture &f : vrtest::milpFixtures()) all.emplace_back(&f, true);
    for (const auto &[fp, linear] : all) {
        const MinlpFixture &f = *fp;
        SCOPED_TRACE(f.p.name);
        const Outcome one = solve(f, linear, 1);
        EXPECT_NE(one.text.find("Heuristics statistics (calls / successes / time)\n"), std::string::npos);
        // The four start-up searches, and one more from the root when its
        // relaxation is fractional.
        const int searches = calls(one.text, "Local search heuristic");
        EXPECT_GE(searches, 4) << one.text;
        EXPECT_LE(searches, 5) << one.text;
        EXPECT_EQ(calls(one.text, "MISQP heuristic"), 1) << one.text;
        EXPECT_EQ(one.text.find("Internal error"), std::string::npos) << one.text;
        if (f.integerInfeasible()) {
            EXPECT_EQ(one.rc, VR_RC_INFEASIBLE) << one.text;
            continue;
        }
        const vrtest::MinlpPointCheck check = vrtest::checkMinlpPoint(f, one.x);
        EXPECT_LE(check.violation, 1e-6);
        EXPECT_LE(check.integrality, 1e-6);
        if (f.convex) {
            EXPECT_EQ(one.rc, 0) << one.text;
            EXPECT_NEAR(one.objective, f.p.fStar, 1e-5 * std::max(1.0, std::fabs(f.p.fStar)));
        }

        // Repeats agree at every thread count (the count sets how many
        // tasks start per time stamp, so different counts may end at
        // different optimal points of models with several).
        for (int threads : {1, 2, 4}) {
            SCOPED_TRACE(threads);
            const Outcome first = threads == 1 ? one : solve(f, linear, threads);
            const Outcome again = solve(f, linear, threads);
            EXPECT_EQ(again.rc, first.rc);
            EXPECT_EQ(again.x, first.x);
            if (f.convex) {
                EXPECT_NEAR(first.objective, one.objective, 1e-6 * std::max(1.0, std::fabs(one.objective)));
            }
        }
    }
}

}  // namespace

// VR_solve of HS071 with each of its allocations failing in turn, on a new
// instance and on the second solve of a solved one: every failure ends with
// -503, leaves nothing behind (LeakSanitizer), does not make the instance
// refuse later calls, and the same instance then takes new options and
// solves HS071 to its published optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "vorano.h"

#include "common/leak_check.h"

namespace {

using vrtest::NlpBinding;
using vrtest::NlpProblem;

struct Loaded {
    vrtest::Captured out;
    NlpBinding binding;
    VR_context *vc = nullptr;
};

// A new instance holding HS071, quiet.
void load(Loaded &l, const NlpProblem &p)
{
    l.vc = vrtest::newCapturedInstance(&l.out);
    ASSERT_NE(l.vc, nullptr);
    ASSERT_EQ(VR_set_int_param(l.vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
    l.binding.p = &p;
    ASSERT_EQ(vrtest::loadNlp(l.vc, l.binding), 0);
}

double objective(VR_context *vc)
{
    double obj = NAN;
    EXPECT_EQ(VR_get_obj_value(vc, &obj), 0);
    return obj;
}

// After a failed solve the instance takes new options (the setters refuse
// during a solve, so a solve left marked as running shows here) and solves
// HS071 to its published optimum.
void expectRecovers(VR_context *vc, const NlpProblem &p, const std::string &where)
{
    EXPECT_EQ(vc->api_error, 0) << where;
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_ITER_10), 0) << where;
    ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_FEASTOL, 1e-8), 0) << where;
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0) << where;
    EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << where;
    EXPECT_NEAR(objective(vc), p.fStar, 1e-6 * p.fStar) << where;
}

// Fails allocation k of `run` on a fresh HS071 instance prepared by
// `before`; true once the run needs fewer than k allocations.
template <class Before>
bool failAt(int k, const NlpProblem &p, Before before, const char *what)
{
    Loaded l;
    load(l, p);
    if (::testing::Test::HasFatalFailure()) return true;
    before(l.vc);
    vrnTestFailAllocAfter(k);
    const int rc = VR_solve(l.vc);
    vrnTestFailAllocAfter(0);
    const std::string where = std::string(what) + ", allocation " + std::to_string(k);
    bool done = false;
    if (rc == VR_RC_OPTIMAL) {
        done = true;
    } else {
        EXPECT_EQ(rc, VR_RC_OUT_OF_MEMORY) << where << "\n" << l.out.text;
        expectRecovers(l.vc, p, where);
    }
    VR_free(&l.vc);
    return done;
}

template <class Before>
int sweep(const NlpProblem &p, Before before, const char *what)
{
    int points = 0;
    for (int k = 1;; ++k) {
        if (failAt(k, p, before, what)) break;
        ++points;
        if (::testing::Test::HasFatalFailure() || k > 5000) break;
    }
    return points;
}

TEST(SolveAllocation, EveryFailureEndsWithOutOfMemoryAndTheInstanceSolvesAfterwards)
{
    const NlpProblem p = vrtest::hs071();
    const int fresh = sweep(p, [](VR_context *) {}, "first solve");
    EXPECT_GT(fresh, 50);
    const NlpProblem &q = p;
    const int second = sweep(
        p,
        [&q](VR_context *vc) {
            ASSERT_EQ(VR_solve(vc), VR_RC_OPTIMAL);
            EXPECT_NEAR(objective(vc), q.fStar, 1e-6 * q.fStar);
        },
        "second solve");
    EXPECT_GT(second, 10);
    RecordProperty("failure_points_first_solve", fresh);
    RecordProperty("failure_points_second_solve", second);
#ifdef VRTEST_LSAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "memory was lost after a failed allocation";
#endif
}

}  // namespace

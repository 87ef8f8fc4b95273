// A small MISQP solve with each of its allocations failing in turn: every
// failure ends with -503, leaves nothing behind (LeakSanitizer), does not
// make the instance refuse later calls, and the same instance then solves
// as an undisturbed one does, with the user's time limits in force.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/alloc.h"
#include "core/context.h"
#include "mip/minlp_cases.h"

#include "common/leak_check.h"

namespace {

struct Outcome {
    int rc = 0;
    double obj = 0;
};

struct Loaded {
    vrtest::Captured out;
    vrtest::NlpBinding binding;
    VR_context *vc = nullptr;
    ~Loaded()
    {
        if (vc != nullptr) VR_free(&vc);
    }
};

void load(Loaded &l, const miptest::MinlpCase &c)
{
    l.vc = vrtest::newCapturedInstance(&l.out);
    ASSERT_NE(l.vc, nullptr);
    ASSERT_EQ(miptest::loadCase(l.vc, l.binding, c), 0);
    ASSERT_EQ(VR_set_int_param(l.vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
    // Two iterations of the method take every step of the solve, at a
    // fraction of the allocations of a whole run.
    ASSERT_EQ(VR_set_int_param(l.vc, VR_PARAM_MAXIT, 2), 0);
}

Outcome solveOnce(VR_context *vc)
{
    Outcome o;
    o.rc = VR_solve(vc);
    EXPECT_EQ(VR_get_obj_value(vc, &o.obj), 0);
    return o;
}

TEST(MisqpAllocation, EveryFailureEndsWithOutOfMemoryAndTheInstanceSolvesAfterwards)
{
    const miptest::MinlpCase c = miptest::convexMinlp();
    Outcome undisturbed;
    int64_t allocations = 0;
    {
        Loaded l;
        load(l, c);
        const int64_t before = vrnTestAllocCount();
        undisturbed = solveOnce(l.vc);
        allocations = vrnTestAllocCount() - before;
    }
    ASSERT_GT(allocations, 20);
    int points = 0;
    for (int64_t k = 1; k <= allocations; ++k) {
        const std::string where = "allocation " + std::to_string(k);
        Loaded l;
        load(l, c);
        if (::testing::Test::HasFatalFailure()) return;
        const double maxtime = l.vc->opt.maxtime_real;
        vrnTestFailAllocAfter(k);
        const int rc = VR_solve(l.vc);
        vrnTestFailAllocAfter(0);
        if (rc == undisturbed.rc) continue;  // this allocation was not made on this run
        ++points;
        EXPECT_EQ(rc, VR_RC_OUT_OF_MEMORY) << where << "\n" << l.out.text;
        EXPECT_EQ(l.vc->api_error, 0) << where;
        EXPECT_EQ(l.vc->solve_called, 0) << where;
        EXPECT_EQ(l.vc->opt.maxtime_real, maxtime) << where;
        EXPECT_EQ(l.vc->s.minlp_run, nullptr) << where;
        // From the same start the retry solves as an undisturbed solve does.
        ASSERT_EQ(VR_set_var_primal_init_values_all(l.vc, c.p.x0.data()), 0) << where;
        const Outcome again = solveOnce(l.vc);
        EXPECT_EQ(again.rc, undisturbed.rc) << where << "\n" << l.out.text;
        EXPECT_NEAR(again.obj, undisturbed.obj, 1e-8 * (1.0 + std::fabs(undisturbed.obj))) << where;
    }
    EXPECT_GT(points, 20);
    RecordProperty("failure_points", points);
#ifdef VRTEST_LSAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "memory was lost after a failed allocation";
#endif
}

}  // namespace

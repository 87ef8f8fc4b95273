// A second thread's calls on an instance while its MISQP solve runs the
// nested continuous solve: each waits for the solve or is refused, and none
// changes the instance inside it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/context.h"
#include "mip/minlp_cases.h"

namespace {

struct SecondCall {
    const char *name;
    std::function<int(VR_context *)> call;
};

TEST(MisqpThreads, ACallOfAnotherThreadDuringTheNestedSolveWaitsOrIsRefused)
{
    const SecondCall calls[] = {
        {"bound change", [](VR_context *vc) { return VR_set_var_upbnd(vc, 1, 0.25); }},
        {"option change", [](VR_context *vc) { return VR_set_int_param(vc, VR_PARAM_MIP_OUTLEVEL, 0); }},
    };
    const miptest::MinlpCase c = miptest::convexMinlp();
    for (const SecondCall &second : calls) {
        SCOPED_TRACE(second.name);
        vrtest::Captured out;
        VR_context *vc = vrtest::newCapturedInstance(&out);
        ASSERT_NE(vc, nullptr);
        vrtest::NlpBinding binding;
        ASSERT_EQ(miptest::loadCase(vc, binding, c), 0);
        std::atomic<bool> started{false}, returned{false}, returnedDuringSolve{false};
        std::atomic<int> secondRc{1};
        std::thread other;
        binding.hooks.beforeFC = [&](const double *) {
            // The first evaluation of the nested solve (a re-solve of the
            // same instance) starts the other thread and gives it time.
            if (started.exchange(true)) return 0;
            other = std::thread([&] {
                secondRc = second.call(vc);
                returned = true;
            });
            // Still inside the nested solve: the other call has either not
            // come back yet (it waits) or come back refused.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (returned) returnedDuringSolve = true;
            return 0;
        };
        // The hook starts the thread only once the nested solve runs: the
        // evaluations before it come from the mixed-integer entry itself.
        int entryCalls = 0;
        auto hook = binding.hooks.beforeFC;
        binding.hooks.beforeFC = [&, hook](const double *x) { return ++entryCalls < 2 ? 0 : hook(x); };
        const int rc = VR_solve(vc);
        ASSERT_TRUE(started.load());
        other.join();
        // Inside the nested solve the other call either waited or was
        // refused at once.
        if (returnedDuringSolve) {
            EXPECT_EQ(secondRc.load(), VR_RC_ILLEGAL_CALL);
        }
        // The solve ran on the problem as it was: the first result holds
        // for the unchanged problem.
        EXPECT_TRUE(miptest::claimsIntegerPoint(rc) || rc == VR_RC_MIP_EXH_INFEAS) << rc << "\n" << out.text;
        double x[2] = {0, 0};
        int status = 0;
        double obj = 0;
        ASSERT_EQ(VR_get_solution(vc, &status, &obj, x, nullptr), 0);
        EXPECT_GT(x[1], 0.25 + 1e-3) << "the bound change reached the running solve";
        EXPECT_EQ(vc->solve_called, 0);
        VR_free(&vc);
    }
}

}  // namespace

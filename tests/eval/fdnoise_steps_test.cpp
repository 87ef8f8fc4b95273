// Per-variable forward-difference steps against a hand-worked case: for
// f = a x^2 the ratio |3 f0 - 4 f1 + f4| / (8 noise) is 1.5 a t^2 / noise,
// which is 2a at the default step t0 = (2 / sqrt(3)) sqrt(noise).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "eval/fdnoise.h"
#include "vorano.h"

namespace {

struct Quadratic {
    double a[3] = {50.0, 0.01, 1.0};
    int calls = 0;
    int failOnCall = 0;  // the call with this number fails (0: never)
};

int quadraticRoutine(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *q = static_cast<Quadratic *>(user);
    if (++q->calls == q->failOnCall) return VR_RC_EVAL_ERR;
    double v = 0.0;
    for (int j = 0; j < 3; ++j) v += q->a[j] * req->x[j] * req->x[j];
    *res->obj = v;
    return 0;
}

class FdStepsTest : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 0}, {"gradopt", VR_GRADOPT_FORWARD}};
    }
    void SetUp() override
    {
        InstanceFixture::SetUp();
        ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
        VRCB *cb = nullptr;
        ASSERT_EQ(VR_add_eval_callback(vc, 1, 0, nullptr, quadraticRoutine, &cb), 0);
        ASSERT_EQ(VR_set_cb_user_params(vc, cb, &q), 0);
        ASSERT_EQ(VR_set_cb_grad(vc, cb, -1, nullptr, 0, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(VR_set_cb_gradopt(vc, cb, VR_GRADOPT_FORWARD), 0);
        ASSERT_EQ(VR_update(vc), 0);
    }
    void TearDown() override
    {
        vrn_free_double(&steps);
        InstanceFixture::TearDown();
    }

    Quadratic q;
    double *steps = nullptr;
    const double x[3] = {0.5, -1.0, 2.0};
    const double noise = 1e-10;
};

// a = 50: ratio 100, too large, no lower limit: 0.2 t0 gives 4 (2 trials).
// a = 0.01: ratio 0.02 at t0, 0.5 at 5 t0, 12.5 at 25 t0, then the midpoint
// 15 t0 gives 4.5 (4 trials). a = 1: ratio 2 at t0 (1 trial).
// Evaluations: f0 and two per trial, 1 + 2 (2 + 4 + 1) = 15.
TEST_F(FdStepsTest, SearchesEachVariablesStepByTheNoise)
{
    const double t0 = 1.1547005383792517 * std::sqrt(noise);
    int32_t used = -1;
    double def = 0.0;
    EXPECT_EQ(adjustRelSteplength(vc, x, &used, &steps, noise, &def), 3);
    EXPECT_DOUBLE_EQ(def, t0);
    ASSERT_NE(steps, nullptr);
    EXPECT_NEAR(steps[0], 0.2 * t0, 1e-12 * t0);
    EXPECT_NEAR(steps[1], 15.0 * t0, 1e-12 * t0);
    EXPECT_NEAR(steps[2], t0, 1e-12 * t0);
    EXPECT_EQ(used, 15);
    EXPECT_EQ(q.calls, 15);
}

TEST_F(FdStepsTest, RunsOnlyForForwardDifferencesIntoEmptySteps)
{
    int32_t used = -1;
    double def = 0.0;
    ASSERT_EQ(VR_set_int_param_by_name(vc, "gradopt", VR_GRADOPT_CENTRAL), 0);
    EXPECT_EQ(adjustRelSteplength(vc, x, &used, &steps, noise, &def), 0);
    EXPECT_EQ(steps, nullptr);
    EXPECT_EQ(q.calls, 0);
    EXPECT_EQ(used, 0);
    EXPECT_DOUBLE_EQ(def, 1.1547005383792517e-5);
}

TEST_F(FdStepsTest, FailedEvaluationReleasesTheSteps)
{
    q.failOnCall = 4;
    int32_t used = -1;
    double def = 0.0;
    EXPECT_EQ(adjustRelSteplength(vc, x, &used, &steps, noise, &def), 0);
    EXPECT_EQ(steps, nullptr);
}

}  // namespace

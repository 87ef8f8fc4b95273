// Noise estimate of the objective and the error bounds of differenced
// gradients, against injected noise and hand-worked bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

#include "model/callback_store.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/guard.h"
#include "eval/fdnoise.h"
#include "vorano.h"

namespace {

using vrtest::Captured;

constexpr double kEps = 2.220446049250313e-16;

// What the objective routine returns: a smooth part chosen by `shape`, plus
// uniform noise in [-noise, noise].
struct Objective {
    enum Shape { Smooth, Constant, Squares } shape = Smooth;
    double noise = 0.0;
    std::mt19937 gen{1};
    std::atomic<int> calls{0};
    int throwOnCall = 0;  // the call with this number throws (0: never)
    std::mutex mutex;  // the routine may run on several threads
    std::vector<std::vector<double>> points;
};

int objectiveRoutine(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *o = static_cast<Objective *>(user);
    const int call = ++o->calls;
    if (o->throwOnCall != 0 && call == o->throwOnCall) throw std::runtime_error("user failure");
    const double *x = req->x;
    double v = 0.0;
    switch (o->shape) {
    case Objective::Smooth: v = 0.5 + 1e-2 * (std::sin(x[0]) + x[1] * x[2]); break;
    case Objective::Constant: v = 1.0; break;
    case Objective::Squares: v = x[0] * x[0] + x[1] * x[1] + x[2] * x[2]; break;
    }
    if (o->noise != 0.0) {
        std::uniform_real_distribution<double> u(-o->noise, o->noise);
        v += u(o->gen);
    }
    std::lock_guard<std::mutex> lock(o->mutex);
    if (o->points.size() < 64) o->points.emplace_back(x, x + 3);
    *res->obj = v;
    return 0;
}

class FdNoiseTest : public ::testing::Test {
protected:
    void SetUp() override { renew(); }
    // A fresh instance whose output is captured.
    void renew()
    {
        if (vc != nullptr) VR_free(&vc);
        vc = vrtest::newCapturedInstance(&out);
        ASSERT_NE(vc, nullptr);
    }
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        VR_free(&vc);
    }

    // Three variables and one callback record for the objective,
    // differenced forward.
    void build(Objective::Shape shape, double noise)
    {
        obj.shape = shape;
        obj.noise = noise;
        ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
        VRCB *cb = nullptr;
        ASSERT_EQ(VR_add_eval_callback(vc, 1, 0, nullptr, objectiveRoutine, &cb), 0);
        ASSERT_EQ(VR_set_cb_user_params(vc, cb, &obj), 0);
        ASSERT_EQ(VR_set_cb_grad(vc, cb, -1, nullptr, 0, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(VR_set_cb_gradopt(vc, cb, VR_GRADOPT_FORWARD), 0);
        ASSERT_EQ(VR_update(vc), 0) << out.text;
    }

    VR_context *vc = nullptr;
    Captured out;
    Objective obj;
};

TEST_F(FdNoiseTest, RecoversInjectedUniformNoise)
{
    build(Objective::Smooth, 1e-8);
    const double x[3] = {0.3, -0.2, 0.4};
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        obj.gen.seed(seed);
        obj.calls = 0;
        int32_t used = -1;
        EXPECT_EQ(estimateNoiseLevel(vc, x, &used), 1);
        EXPECT_GT(vc->s.fd_noise_level, 0.5e-8);
        EXPECT_LT(vc->s.fd_noise_level, 2e-8);
        EXPECT_EQ(used, obj.calls.load());
        EXPECT_EQ(vc->s.fd_noise_curvature, 1.0);
    }
}

TEST_F(FdNoiseTest, ObjectiveOfKnownStructureNeedsNoEvaluation)
{
    ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 0, 3.0), 0);
    ASSERT_EQ(VR_update(vc), 0);
    vc->s.fd_noise_level = 1e-3;
    const double x[2] = {1.0, 2.0};
    int32_t used = -1;
    EXPECT_EQ(estimateNoiseLevel(vc, x, &used), 1);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(vc->num_fc_evals, 0);
    EXPECT_EQ(vc->s.fd_noise_level, kEps);
}

// Constant along the line: the step grows 50-fold per retry until it
// passes 1 (1.49e-8 * 50^5 > 1), so the point at x and five trial steps
// are evaluated and the estimate fails.
TEST_F(FdNoiseTest, ConstantObjectiveFails)
{
    build(Objective::Constant, 0.0);
    const double x[3] = {0.1, 0.2, 0.3};
    int32_t used = -1;
    EXPECT_EQ(estimateNoiseLevel(vc, x, &used), 0);
    EXPECT_EQ(used, 6);
    EXPECT_EQ(obj.calls, 6);
    EXPECT_EQ(vc->s.fd_noise_level, kEps);
}

TEST_F(FdNoiseTest, DirectionRespectsBounds)
{
    build(Objective::Smooth, 1e-8);
    // x1 at its upper bound: the direction turns into the box.
    ASSERT_EQ(VR_set_var_upbnd(vc, 1, 0.5), 0);
    ASSERT_EQ(VR_set_var_lobnd(vc, 1, -5.0), 0);
    ASSERT_EQ(VR_update(vc), 0);
    const double x[3] = {0.1, 0.5, 0.3};
    int32_t used = 0;
    estimateNoiseLevel(vc, x, &used);
    ASSERT_GE(obj.points.size(), 2u);
    for (const auto &p : obj.points) EXPECT_LE(p[1], 0.5);
    EXPECT_LT(obj.points[1][1], 0.5);

    // A variable fixed by equal bounds leaves no room: no evaluation.
    ASSERT_EQ(VR_set_var_lobnd(vc, 1, 0.5), 0);
    ASSERT_EQ(VR_update(vc), 0);
    obj.calls = 0;
    EXPECT_EQ(estimateNoiseLevel(vc, x, &used), 0);
    EXPECT_EQ(obj.calls, 0);
    EXPECT_EQ(vc->s.fd_noise_level, kEps);
}

// Error bounds of a record f = |x|^2 at the origin: the curvature 2 is seen
// exactly, so each bound is 2 eps / h + h = 3 sqrt(eps) for h = sqrt(eps).
class FdBoundsTest : public FdNoiseTest {
protected:
    void prepare(int concurrent)
    {
        build(Objective::Squares, 0.0);
        vc->opt.gradopt = VR_GRADOPT_CENTRAL;
        vc->opt.concurrent_evals = concurrent;
        vc->s.fd_state = 1;
        vrn_malloc_double(vc, &vc->fd_x, 3);
        vrn_malloc_double(vc, &vc->fd_err_bounds, 3);
        vc->s.fd_check_state = 0;
        vc->s.fd_error_state = 2;
        vc->s.fd_state_b = 0;
        // Dual error 5e-8 from the objective gradient alone.
        for (int j = 0; j < 3; ++j) vc->objgrad[j] = j == 0 ? 5e-8 : 0.0;
        for (int j = 0; j < 3; ++j) vc->lambda[j] = 0.0;
    }
};

TEST_F(FdBoundsTest, BoundsOfAQuadraticAndTheStop)
{
    const double expected = 3.0 * std::sqrt(kEps);
    for (int concurrent : {0, 1}) {
        SCOPED_TRACE(concurrent);
        renew();
        obj.calls = 0;
        prepare(concurrent);
        // stopTol 8e-8: bound 4.47e-8 >= 4e-8, dual 5e-8 <= 4e-8 + bound.
        EXPECT_EQ(terminateOnFDError(vc, 8e-8, 1e-9), 1);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(vc->fd_err_bounds[j], expected, 1e-12 * expected) << j;
        EXPECT_EQ(vc->s.fd_check_state, 1);
        EXPECT_EQ(vc->s.fd_error_state, 0);
        EXPECT_EQ(vc->s.fd_state, 1);
        // One evaluation at the point and two per variable.
        EXPECT_EQ(obj.calls, 7);
        // With the bounds stored, the decision takes them without evaluating.
        EXPECT_EQ(terminateOnFDError(vc, 8e-8, 1e-9), 1);
        EXPECT_EQ(obj.calls, 7);
    }
}

TEST_F(FdBoundsTest, DecisionOnStoredBounds)
{
    struct Case {
        double bound, stopTol, dual, minErr;
        int expected;
    };
    const Case cases[] = {
        {1e-6, 1e-6, 8e-7, 1e-7, 1},   // explained by the differences
        {1e-6, 1e-6, 2e-6, 1e-7, 0},   // dual error beyond what they explain
        {1e-7, 1e-6, 8e-7, 1e-7, 0},   // bound too small to matter
        {1e-6, 1e-6, 8e-7, 9e-7, 0},   // dual error below minErr
    };
    prepare(0);
    vc->s.fd_check_state = 1;
    for (const Case &k : cases) {
        for (int j = 0; j < 3; ++j) vc->fd_err_bounds[j] = j == 2 ? -k.bound : k.bound / 2;
        vc->objgrad[0] = k.dual;
        EXPECT_EQ(terminateOnFDError(vc, k.stopTol, k.minErr), k.expected) << k.bound << " " << k.dual;
    }
    EXPECT_EQ(obj.calls, 0);
}

TEST_F(FdBoundsTest, StallAfterEvaluationErrorComputesNothing)
{
    prepare(0);
    vc->s.return_code = VR_RC_EVAL_ERR;
    vc->s.fd_state_b = 2;
    EXPECT_EQ(terminateOnFDError(vc, 8e-8, 1e-9), 0);
    EXPECT_EQ(vc->s.fd_error_state, 0);
    EXPECT_EQ(vc->s.fd_state_b, 0);
    EXPECT_EQ(obj.calls, 0);
    EXPECT_EQ(vc->s.fd_check_state, 0);
}

// Failures on the worker threads of the parallel bound loop end on the
// calling thread: a throwing user routine turns error control off; an
// allocation failure unwinds to the caller's trap with -503.
TEST_F(FdBoundsTest, WorkerFailuresReachTheCaller)
{
    for (int call : {1, 2, 5, 7}) {
        SCOPED_TRACE(call);
        renew();
        prepare(1);
        obj.calls = 0;
        obj.throwOnCall = call;
        EXPECT_EQ(terminateOnFDError(vc, 8e-8, 1e-9), 0);
        EXPECT_EQ(vc->s.fd_state, 0);
        EXPECT_EQ(vc->s.fd_check_state, 0);
    }
    obj.throwOnCall = 0;
    bool sawOutOfMemory = false;
    for (int k = 1; k <= 24; ++k) {
        SCOPED_TRACE(k);
        renew();
        prepare(1);
        vrnTestFailAllocAfter(k);
        const int rc = vrnRunTrapped(vc, [&] { return terminateOnFDError(vc, 8e-8, 1e-9); });
        vrnTestFailAllocAfter(0);
        if (rc == VR_RC_OUT_OF_MEMORY) {
            sawOutOfMemory = true;
            EXPECT_EQ(vc->s.return_code, VR_RC_OUT_OF_MEMORY);
        } else {
            EXPECT_EQ(rc, 1);
        }
    }
    EXPECT_TRUE(sawOutOfMemory);
}

}  // namespace

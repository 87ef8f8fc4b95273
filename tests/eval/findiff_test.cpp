// Finite-difference gradients: accuracy against the analytic derivatives,
// evaluation counts, the step rule and bounds, integer variables, threads,
// and failures inside the parallel loop.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/guard.h"
#include "eval/eval_fixture.h"

using namespace evaltest;

namespace {

// Fixture for the difference tests on the three-variable, two-constraint model. It does not build
// the model itself, because each test picks its own difference option, bounds or variable types
// before the update.
class FinDiff : public EvalTest {
protected:
    // Gradient and Jacobian at x through evaluateGA; c the constraint values.
    int gradients(const double *x, std::vector<double> &g, std::vector<double> &jac)
    {
        double obj = 0;
        // One spare element keeps data() usable even with no constraints; jac below gets the same
        // for an empty Jacobian.
        std::vector<double> c(static_cast<size_t>(vc->num_cons) + 1);
        EXPECT_EQ(fc(x, &obj, c.data()), 0);
        g.assign(static_cast<size_t>(vc->num_vars), 0.0);
        jac.assign(static_cast<size_t>(vc->jac_nnz) + 1, 0.0);
        // The values just computed at x are handed in with the request. The result is evaluateGA's
        // own code, 0 on success, so the caller decides whether a failure is fatal.
        return evaluateGA(vc, x, nullptr, &obj, c.data(), g.data(), jac.data(), nullptr, nullptr, nullptr, nullptr,
                          nullptr, vc->user_params);
    }
    // Compares with absolute tolerances. The Jacobian is stored by position, so each row and
    // column pair goes through jacPos before it is looked up.
    void expectModelDerivatives(const std::vector<double> &g, const std::vector<double> &jac, double tol)
    {
        const auto ge = expectedGrad();
        const auto J = expectedJac();
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(g[j], ge[j], tol) << j;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(jac[jacPos(i, j)], J[i][j], tol) << i << "," << j;
    }
};

TEST_F(FinDiff, ForwardAndCentralAgreeWithAnalyticDerivatives)
{
    // The tolerances follow the order of the formulas. A forward difference errs in proportion to
    // h, about 1.5e-8 by default. A central one errs with h squared, about (6e-6)^2 = 4e-11, plus
    // rounding of similar size, so 1e-9 is within reach.
    struct Case {
        int gradopt;
        double tol;
        int evals;  // the point itself and the perturbed points of 3 variables
    };
    for (Case k : {Case{VR_GRADOPT_FORWARD, 1e-6, 1 + 3}, Case{VR_GRADOPT_CENTRAL, 1e-9, 1 + 6}}) {
        SCOPED_TRACE(k.gradopt);
        // Each case needs a fresh instance: the thread message appears once per instance, and the
        // exact text is compared at the end of the pass.
        TearDown();
        SetUp();
        out.text.clear();
        buildModel(false, false, k.gradopt);
        update();
        std::vector<double> g, jac;
        vc->num_fc_evals = 0;
        script.fcCalls = 0;
        std::vector<double> c(2);
        // The comma expressions size g and jac before their pointers are taken. No objective value
        // is passed in, and the base point is evaluated inside the call, which is the 1 in the
        // expected counts.
        ASSERT_EQ(evaluateGA(vc, kX, nullptr, nullptr, c.data(), (g.assign(3, 0.0), g.data()),
                             (jac.assign(static_cast<size_t>(vc->jac_nnz), 0.0), jac.data()), nullptr, nullptr, nullptr,
                             nullptr, nullptr, vc->user_params),
                  0);
        expectModelDerivatives(g, jac, k.tol);
        EXPECT_EQ(script.fcCalls, k.evals);
        EXPECT_EQ(vc->num_fc_evals, k.evals);
        EXPECT_EQ(vc->fd_grad_index[0], 1);  // c0 was differenced
        EXPECT_EQ(vc->fd_grad_index[1], 0);
        EXPECT_EQ(out.text, "Vorano performing finite-difference gradient computation with 1 thread.\n");
    }
}

// f = x3^2 + x3 x7, so df/dx3 = 2 x3 + x7 and df/dx7 = x3, while the other eight derivatives are
// 0. The user pointer must be a Script, whose counter records every call.
int twoOfTen(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    ++static_cast<Script *>(user)->fcCalls;
    *res->obj = req->x[3] * req->x[3] + req->x[3] * req->x[7];
    return 0;
}

TEST_F(FinDiff, ARecordPaysOnlyForTheVariablesItUses)
{
    for (int gradopt : {VR_GRADOPT_FORWARD, VR_GRADOPT_CENTRAL}) {
        SCOPED_TRACE(gradopt);
        TearDown();
        SetUp();
        out.text.clear();
        ASSERT_EQ(VR_add_vars(vc, 10, nullptr), 0);
        VRCB *cb = nullptr;
        ASSERT_EQ(VR_add_eval_callback(vc, 1, 0, nullptr, twoOfTen, &cb), 0);
        ASSERT_EQ(VR_set_cb_user_params(vc, cb, &script), 0);
        const int vars[2] = {3, 7};
        // Only variables 3 and 7 are declared for the gradient, so only these two may be perturbed
        // although the model has ten.
        ASSERT_EQ(VR_set_cb_grad(vc, cb, 2, vars, 0, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(VR_set_cb_gradopt(vc, cb, gradopt), 0);
        update();
        std::vector<double> x(10, 0.5), g(10, 0.0);
        x[3] = 2.0;
        x[7] = -1.0;
        const int before = script.fcCalls;
        // Calls the per-record routine directly, past evaluateGA. It reports success as 1, not 0.
        // At x3 = 2 and x7 = -1 the derivatives are 3 and 2, from 3 calls when forward and 5 when
        // central.
        ASSERT_EQ(computeFinDiffGACallback(vc, cb, x.data(), g.data(), nullptr, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(script.fcCalls - before, 1 + (gradopt == VR_GRADOPT_FORWARD ? 2 : 4));
        EXPECT_NEAR(g[3], 2 * x[3] + x[7], 1e-6);
        EXPECT_NEAR(g[7], x[3], 1e-6);
        for (int j : {0, 1, 2, 4, 5, 6, 8, 9}) EXPECT_EQ(g[j], 0.0);
    }
}

TEST_F(FinDiff, ManyDifferencedRecordsCountAsOneSet)
{
    ASSERT_EQ(VR_add_vars(vc, 10, nullptr), 0);
    for (int r = 0; r < 3; ++r) {
        VRCB *cb = nullptr;
        ASSERT_EQ(VR_add_eval_callback(vc, 1, 0, nullptr, twoOfTen, &cb), 0);
        ASSERT_EQ(VR_set_cb_user_params(vc, cb, &script), 0);
        // Declared dense, so all ten variables are differenced although the routine reads only two
        // of them.
        ASSERT_EQ(VR_set_cb_grad(vc, cb, VR_DENSE, nullptr, 0, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(VR_set_cb_gradopt(vc, cb, VR_GRADOPT_FORWARD), 0);
    }
    update();
    std::vector<double> x(10, 0.5), g(10, 0.0);
    vc->num_fc_evals = 0;
    ASSERT_EQ(evaluateGA(vc, x.data(), nullptr, nullptr, nullptr, g.data(), nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr),
              0);
    // Each record: its point and 10 forward points; three records count once.
    EXPECT_EQ(script.fcCalls, 33);
    EXPECT_EQ(vc->num_fc_evals, 11);
    // The contributions of the records add up in g: with every x at 0.5 each record gives 2 * 0.5
    // + 0.5 = 1.5, so the sum is 4.5.
    EXPECT_NEAR(g[3], 3 * (2 * x[3] + x[7]), 1e-6);
}

// Tests getFinDiffDelta alone by pointing the instance's arrays at local scalars. The saved
// pointers must be back before the test returns, or the instance would keep addresses of dead
// locals. For that reason the checks after the swap are EXPECT, as an ASSERT would return early.
TEST_F(FinDiff, StepRule)
{
    ASSERT_EQ(VR_add_vars(vc, 1, nullptr), 0);
    update();
    vc->opt.findiff_relstepsize = 1e-3;
    int32_t honor = 1, kind = 3;
    double lo = 0, up = 10;
    int32_t *savedHonor = vc->var_honorbnds, *savedKinds = vc->var_struct_types;
    vc->var_honorbnds = &honor;
    vc->var_struct_types = &kind;
    double *savedLo = vc->findiff_lobnds, *savedUp = vc->findiff_upbnds;
    vc->findiff_lobnds = &lo;
    vc->findiff_upbnds = &up;
    struct Case {
        const char *what;
        int kind, honor;
        double lo, up, x;
        int direction, forward;
        double h;
    };
    // The step is 1e-3 * max(1, |x|): 5e-3 at x = 5, 1e-3 at x = 0.5. At x = 10 it is 1e-2, which
    // would cross the upper bound 10, so the sign flips if bounds are honoured. In [0, 1e-4] at
    // 5e-5 the step 1e-3 fits on neither side and shrinks to 5e-5. In [0, 1e-3] at 0 it just
    // reaches the upper bound and stays whole.
    const Case cases[] = {
        {"inside: relative step scaled by |x|", 3, 1, 0, 10, 5, 1, 1, 5e-3},
        {"at the upper bound: backwards", 3, 1, 0, 10, 10, 1, 1, -1e-2},
        {"upper bound only", 2, 1, 0, 10, 10, 1, 1, -1e-2},
        {"bounds not honoured", 3, 0, 0, 10, 10, 1, 1, 1e-2},
        {"range narrower than the step: halved", 3, 1, 0, 1e-4, 5e-5, 1, 1, 5e-5},
        {"at the lower bound of a narrow range", 3, 1, 0, 1e-3, 0, 1, 1, 1e-3},
        {"central, positive", 3, 1, 0, 10, 0.5, 1, 0, 1e-3},
        {"central, negative, no bound handling", 3, 1, 0, 10, 10, 0, 0, -1e-2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        kind = k.kind;
        honor = k.honor;
        lo = k.lo;
        up = k.up;
        const double x[1] = {k.x};
        EXPECT_DOUBLE_EQ(getFinDiffDelta(vc, nullptr, 0, x, k.direction, k.forward), k.h);
    }
    // A solve that keeps no difference bounds of its own: the step keeps
    // inside the variable bounds.
    double *savedAppLo = vc->app_xLoBnds, *savedAppUp = vc->app_xUpBnds;
    vc->findiff_lobnds = vc->findiff_upbnds = nullptr;
    vc->app_xLoBnds = &lo;
    vc->app_xUpBnds = &up;
    kind = 3;
    honor = 1;
    lo = 0;
    up = 10;
    const double atUpper[1] = {10};
    EXPECT_DOUBLE_EQ(getFinDiffDelta(vc, nullptr, 0, atUpper, 1, 1), -1e-2);
    vc->app_xLoBnds = savedAppLo;
    vc->app_xUpBnds = savedAppUp;
    // Default steps from the noise level (machine epsilon unless estimated).
    vc->opt.findiff_relstepsize = 0;
    // Bounds are switched off so that only the default size and the direction matter. With |x| =
    // 0.25 the scale is 1, leaving sqrt(eps), about 1.5e-8, for forward steps and roughly the cube
    // root, about 6e-6, for central ones; direction 2 makes the step negative.
    honor = 0;
    const double x0[1] = {0.25};
    EXPECT_DOUBLE_EQ(getFinDiffDelta(vc, nullptr, 0, x0, 1, 1), std::sqrt(2.220446049250313e-16));
    EXPECT_DOUBLE_EQ(getFinDiffDelta(vc, nullptr, 0, x0, 2, 0), -std::pow(2.220446049250313e-16, 0.333333));
    vc->var_honorbnds = savedHonor;
    vc->var_struct_types = savedKinds;
    vc->findiff_lobnds = savedLo;
    vc->findiff_upbnds = savedUp;
}

TEST_F(FinDiff, VisitedPointsStayInsideHonouredBounds)
{
    buildModel(false, false, VR_GRADOPT_FORWARD);
    // x2 at its upper bound, x0 at its lower bound.
    ASSERT_EQ(VR_set_var_upbnd(vc, 2, 0.5), 0);
    // With both bounds active, x2 has to step backwards and x0 forwards. The derivatives must
    // still meet the forward tolerance, so the sign of the step has to carry into the quotient.
    ASSERT_EQ(VR_set_var_lobnd(vc, 0, 1.0), 0);
    const int honor[3] = {1, 1, 1};
    ASSERT_EQ(VR_set_var_honorbnds_all(vc, honor), 0);
    update();
    script.recordPoints = true;
    std::vector<double> g, jac;
    ASSERT_EQ(gradients(kX, g, jac), 0);
    // The base point and one perturbed point per variable make at least four; without this check
    // the loop below could pass on an empty list.
    ASSERT_GE(script.points.size(), 4u);
    for (const auto &p : script.points) {
        EXPECT_GE(p[0], 1.0);
        EXPECT_LE(p[2], 0.5);
    }
    expectModelDerivatives(g, jac, 1e-6);
}

TEST_F(FinDiff, UndefinedSidePointFallsBackToForward)
{
    buildModel(false, false, VR_GRADOPT_CENTRAL);
    update();
    // The central step of x2 (about 6e-6) leaves the region where the
    // routine is defined; the forward step (about 1.5e-8) does not.
    struct Guard {
        static int func(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
        {
            // The limit 1e-7 above x2 = 0.5 lies between the two step sizes, so 0.5 + 6e-6 is
            // refused while 0.5 + 1.5e-8 is accepted.
            if (req->x[2] > 0.5 + 1e-7) return VR_RC_EVAL_ERR;
            return modelFunc(vc, cb, req, res, user);
        }
    };
    // Swapping the routine on the finished record keeps its user data and derivative settings,
    // which modelFunc still needs when Guard passes the call on.
    vc->model->cb_records[0]->funcCallback = Guard::func;
    std::vector<double> g, jac;
    ASSERT_EQ(gradients(kX, g, jac), 0) << out.text;
    // The tolerance is that of forward differences, since x2 no longer has a central one.
    expectModelDerivatives(g, jac, 1e-6);
    // The refused side point must leave no error code behind once the fallback has succeeded.
    EXPECT_EQ(vc->s.return_code, 0);
}

TEST_F(FinDiff, IntegerVariablesTakeUnitStepsOrNone)
{
    buildModel(false, false, VR_GRADOPT_CENTRAL);
    ASSERT_EQ(VR_set_var_type(vc, 0, 1), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "mip_relaxable", 0), 0);
    update();
    // x0 = 1 inside [0, 5]: central difference over x0 - 1 and x0 + 1,
    // exact for f and c0, which are at most quadratic in x0.
    ASSERT_EQ(VR_set_var_lobnd(vc, 0, 0.0), 0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 0, 5.0), 0);
    // The range used for differencing is written straight into the instance, so the cases below
    // can change it without another update.
    vc->findiff_lobnds[0] = 0.0;
    vc->findiff_upbnds[0] = 5.0;
    std::vector<double> g, jac;
    ASSERT_EQ(gradients(kX, g, jac), 0) << out.text;
    expectModelDerivatives(g, jac, 1e-9);
    // At its lower bound 1 of [1, 5]: the difference of x0 + 1 and x0.
    vc->findiff_lobnds[0] = 1.0;
    ASSERT_EQ(gradients(kX, g, jac), 0);
    // The unit step makes the divisor 1, so the entry is the plain difference of two values. The
    // 2.0 is the coefficient of the objective's known linear term, which is added to the
    // differenced part.
    EXPECT_NEAR(g[0], fVal(std::vector<double>{2, 2, 0.5}.data()) - fVal(kX) + 2.0 + 0.0, 1e-12);
    // No integer neighbour inside [0.5, 1.5]: the entries of x0 stay 0.
    vc->findiff_lobnds[0] = 0.5;
    vc->findiff_upbnds[0] = 1.5;
    ASSERT_EQ(gradients(kX, g, jac), 0);
    EXPECT_EQ(g[0], 2.0);  // the linear term alone
    EXPECT_EQ(jac[jacPos(0, 0)], 0.0);
    // Skipping x0 must not disturb the continuous variables, which are still differenced as usual.
    EXPECT_NEAR(g[1], expectedGrad()[1], 1e-9);
}

TEST_F(FinDiff, VisitedIntegerPointsAreCandidateSolutions)
{
    buildModel(false, false, VR_GRADOPT_CENTRAL);
    ASSERT_EQ(VR_set_var_type(vc, 0, 1), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "mip_relaxable", 0), 0);
    update();
    ASSERT_EQ(vc->is_mip, 1);
    vc->findiff_lobnds[0] = 0.0;
    vc->findiff_upbnds[0] = 5.0;
    // bestObj goes in as the value to beat and comes out improved. The 9s and 1e30 are markers
    // that show whether a candidate was stored.
    double bestX[3] = {9, 9, 9}, bestC[2] = {9, 9}, bestObj = 1e30;
    std::vector<double> g(3), jac(static_cast<size_t>(vc->jac_nnz)), c(2);
    const double x[3] = {1.0, -2.0, 0.5};
    auto run = [&] {
        return evaluateGA(vc, x, nullptr, nullptr, c.data(), g.data(), jac.data(), nullptr, nullptr, bestX, &bestObj,
                          bestC, nullptr);
    };
    ASSERT_EQ(run(), 0);
    // The point itself (objective -2 + sin(0.5) + 5 + 2 + 4) is kept first,
    // then its neighbour x0 + 1 (objective -8 + sin(0.5) + 5 + 4 + 4) beats
    // it; constraints there: -2 + 0.5 and -6 + 1 - 1.
    const double best[3] = {2.0, -2.0, 0.5};
    EXPECT_NEAR(bestObj, std::sin(0.5) + 5.0, 1e-14);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(bestX[j], best[j]);
    EXPECT_NEAR(bestC[0], -1.5, 1e-15);
    EXPECT_NEAR(bestC[1], -6.0, 1e-15);
    // The point itself was completed into the instance's values.
    EXPECT_NEAR(vc->obj_value, std::sin(0.5) + 9.0, 1e-14);
    EXPECT_NEAR(vc->con_values[0], -0.5, 1e-15);
    EXPECT_NEAR(vc->con_values[1], -6.5, 1e-15);
    // Infeasible points are never kept.
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, -2.0), 0);
    bestObj = 1e30;
    bestX[0] = 9;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(bestObj, 1e30);
    EXPECT_EQ(bestX[0], 9.0);
}

// A wider model for the threads: n variables, f = sum sin((j+1) x_j),
// c0 = sum x_j^2 x_{j+1}.
int wideFunc(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *s = static_cast<Script *>(user);
    // The call keeps its own number in a local, because other threads may raise the counter before
    // the next line. With throwAfter = 30 exactly the 31st call throws.
    const int call = ++s->fcCalls;
    if (s->fcThrow && call == s->throwAfter + 1) throw std::runtime_error("user failure on a worker");
    // Must match the number of variables made in buildWide. The index (j + 1) % n wraps, so the
    // last term of c is x39^2 x0.
    const int n = 40;
    double f = 0, c = 0;
    for (int j = 0; j < n; ++j) {
        f += std::sin((j + 1) * req->x[j]);
        c += req->x[j] * req->x[j] * req->x[(j + 1) % n];
    }
    *res->obj = f;
    res->c[0] = c;
    return 0;
}

// In-flight calls of wideFunc, for the serialisation test.
std::atomic<int> inFlight{0};
std::atomic<int> maxInFlight{0};

// Wraps wideFunc and records the highest number of calls running at once. A failed
// compare_exchange_weak reloads seen, so the empty loop retries until the maximum is at least now.
int countingFunc(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    const int now = ++inFlight;
    int seen = maxInFlight.load();
    while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {
    }
    // Linger a little so that overlapping calls would be seen.
    volatile double spin = 0;
    // The volatile variable keeps the compiler from removing this loop.
    for (int k = 0; k < 20000; ++k) spin = spin + k;
    const int rc = wideFunc(vc, cb, req, res, user);
    --inFlight;
    return rc;
}

class FinDiffThreads : public FinDiff {
protected:
    // Builds one record that holds both the objective and the constraint, with dense derivatives.
    // Central differences over 40 variables take 1 + 2 * 40 = 81 calls per pass, enough to share
    // among threads.
    void buildWide()
    {
        ASSERT_EQ(VR_add_vars(vc, 40, nullptr), 0);
        ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
        VRCB *cb = nullptr;
        const int con = 0;
        ASSERT_EQ(VR_add_eval_callback(vc, 1, 1, &con, wideFunc, &cb), 0);
        ASSERT_EQ(VR_set_cb_user_params(vc, cb, &script), 0);
        ASSERT_EQ(VR_set_cb_grad(vc, cb, VR_DENSE, nullptr, VR_DENSE_ROWMAJOR, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(VR_set_cb_gradopt(vc, cb, VR_GRADOPT_CENTRAL), 0);
        update();
        x.resize(40);
        for (int j = 0; j < 40; ++j) x[j] = 0.1 * (j % 7) - 0.2;
    }
    // Clears the results before each pass, so a comparison never sees entries left from an earlier
    // one. Call it after buildWide, which sizes x and settles jac_nnz.
    int run(int threads, std::vector<double> &g, std::vector<double> &jac)
    {
        vc->opt.findiff_numthreads = threads;
        g.assign(40, 0.0);
        jac.assign(static_cast<size_t>(vc->jac_nnz), 0.0);
        return evaluateGA(vc, x.data(), nullptr, nullptr, nullptr, g.data(), jac.data(), nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
    }
    std::vector<double> x;
};

TEST_F(FinDiffThreads, OneAndFourThreadsGiveTheSameBits)
{
    buildWide();
    std::vector<double> g1, j1, g4, j4;
    ASSERT_EQ(run(1, g1, j1), 0);
    ASSERT_EQ(run(4, g4, j4), 0);
    // Compares bytes, so not even a last-digit difference or a sign of zero may depend on how the
    // variables were shared out among the threads.
    EXPECT_EQ(std::memcmp(g1.data(), g4.data(), g1.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(j1.data(), j4.data(), j1.size() * sizeof(double)), 0);
    // The tolerance is looser than for the small model because the third derivative of sin(40 x)
    // reaches 64000, which puts the central error near 4e-7.
    for (int j = 0; j < 40; ++j) EXPECT_NEAR(g4[j], (j + 1) * std::cos((j + 1) * x[j]), 1e-5) << j;
    // The thread line is printed once per instance.
    EXPECT_EQ(out.text, "Vorano performing finite-difference gradient computation with 1 thread.\n");
    // The pass with one thread has already used up the message, so the flag is cleared to see the
    // parallel wording. Two passes follow and must print it once.
    vc->fd_thread_msg_done = 0;
    out.text.clear();
    ASSERT_EQ(run(4, g4, j4), 0);
    ASSERT_EQ(run(4, g4, j4), 0);
    EXPECT_EQ(out.text, "Vorano performing finite-difference gradient computation in parallel with 4 threads.\n");
}

TEST_F(FinDiffThreads, RoutinesRunOneAtATimeWithoutConcurrentEvaluations)
{
    buildWide();
    vc->model->cb_records[0]->funcCallback = countingFunc;
    vc->num_threads = 4;
    std::vector<double> g, jac;
    for (int concurrent : {0, 1}) {
        SCOPED_TRACE(concurrent);
        vc->opt.concurrent_evals = concurrent;
        maxInFlight = 0;
        ASSERT_EQ(run(4, g, jac), 0);
        // Overlap is only checked where it is forbidden. With concurrent evaluations allowed it
        // depends on scheduling, so the test cannot demand it.
        if (concurrent == 0) {
            EXPECT_EQ(maxInFlight, 1);
        }
    }
    for (int j = 0; j < 40; ++j) EXPECT_NEAR(g[j], (j + 1) * std::cos((j + 1) * x[j]), 1e-5) << j;
}

TEST_F(FinDiffThreads, UserExceptionOnAWorkerEndsTheCallWithItsCode)
{
    buildWide();
    std::vector<double> g, jac;
    script.fcThrow = true;
    // A pass makes 81 calls, so the 31st comes after the base point and with many perturbed points
    // still to go.
    script.throwAfter = 30;  // well inside the parallel loop
    EXPECT_EQ(run(4, g, jac), -1);
    EXPECT_EQ(vc->s.return_code, VR_RC_CALLBACK_ERR);
    EXPECT_EQ(vc->s.eval_state, VRN_STATE_DONE);
    EXPECT_NE(out.text.find("ERROR: User routine for funcCallback returned -500.\n"), std::string::npos);
}

TEST_F(FinDiffThreads, AllocationFailureUnwindsOnTheCallerBeforeTheLoop)
{
    buildWide();
    std::vector<double> g, jac;
    // Every array of a parallel pass (each thread's copies and the user
    // routine's result arrays) is made on the calling thread before the
    // loop, so each failure of the sweep unwinds there with -503 and none
    // is left to a worker thread.
    int k = 1;
    for (; k < 400; ++k) {
        // The previous round left its out-of-memory code on the instance; it is cleared so that
        // each round starts without an error.
        vc->s.return_code = 0;
        vrnTestFailAllocAfter(k);
        const int rc = vrnRunTrapped(vc, [&] { return run(4, g, jac); });
        // Disarmed before any check, so that allocations made by the test itself cannot fail.
        vrnTestFailAllocAfter(0);
        if (rc == 0) break;
        ASSERT_EQ(rc, VR_RC_OUT_OF_MEMORY) << "failing allocation " << k;
        EXPECT_EQ(vc->s.return_code, VR_RC_OUT_OF_MEMORY);
    }
    // More than 1 means at least one failure was really provoked; less than 400 means the sweep
    // ended with a successful pass and not by running out of rounds.
    EXPECT_GT(k, 1);
    EXPECT_LT(k, 400);
    // The instance still works afterwards, and a second pass allocates
    // nothing.
    ASSERT_EQ(run(4, g, jac), 0);
    // The work arrays stay with the instance after a pass, so an identical second pass must leave
    // the allocation count unchanged.
    const int64_t before = vrnTestAllocCount();
    ASSERT_EQ(run(4, g, jac), 0);
    EXPECT_EQ(vrnTestAllocCount() - before, 0);
}

}  // namespace

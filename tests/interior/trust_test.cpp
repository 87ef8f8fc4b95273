// Trust radius after accepted and rejected steps, the watchdog snapshot and
// its start conditions, the restart check and the slack extremes, on a bare
// barrier work.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "interior/bare_work.h"
#include "interior/restart.h"
#include "interior/stoptest.h"
#include "interior/trust.h"
#include "vorano.h"

namespace {

using baretest::BareWork;

// Each test sets fields on the fixture's w and vc, calls one barrier routine and compares the
// fields it leaves behind. Two table tests cover how the trust radius moves after an accepted and
// after a rejected step. A third takes a watchdog snapshot, overwrites the live state and restores
// it, so there the check has to succeed before the restore means anything. The last two cover the
// decision to restart a finished run and the smallest and largest slack of a vector. Inside the
// tables the inputs are written again for each row, so no row depends on the one before.
class Trust : public BareWork {};

TEST_F(Trust, RadiusAfterAnAcceptedStep)
{
    // keptIn is the flag before the call and kept the flag expected after it. Passing 7, which is
    // neither 0 nor 1, shows whether the routine wrote the flag at all.
    struct Case {
        const char *name;
        int direct;
        double ratio, radius, step;
        int keptIn;
        double expect;
        int kept;
    };
    // For indirect steps the result is the larger of the old radius and a multiple of the step.
    // With ratio 0.95, radius 10 and step 1, the candidate 7 loses to 10, so the radius stays and
    // the flag becomes 1. With radius 1 the candidate wins and the flag becomes 0. A NaN ratio
    // behaves like a low one, and 7 times DBL_MAX has to be capped at DBL_MAX instead of becoming
    // infinite.
    const Case cases[] = {
        // A direct step sets 2 s even below the old radius.
        {"direct", 1, 0.1, 10, 1, 7, 2, 7},
        {"ratio 0.9: 7 s", 0, 0.9, 1, 1, 7, 7, 0},
        {"ratio 0.3: 2 s", 0, 0.3, 1, 1, 7, 2, 0},
        {"candidate below the radius", 0, 0.95, 10, 1, 7, 10, 1},
        // Below 0.3 nothing moves, not even the kept flag.
        {"ratio 0.2999", 0, 0.2999, 1, 1, 7, 1, 7},
        {"ratio NaN", 0, NAN, 1, 1, 7, 1, 7},
        {"huge step", 0, 0.9, 1, DBL_MAX, 7, DBL_MAX, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w->directOk = c.direct;
        w->search.merit.ratio = c.ratio;
        w->search.trust.radius = c.radius;
        w->stepNormScaled = c.step;
        w->search.trust.radiusKept = c.keptIn;
        barrierUpdateTRaccept(vc, w);
        // Exact comparison works because the expected radii are small whole numbers or DBL_MAX
        // itself.
        EXPECT_EQ(w->search.trust.radius, c.expect);
        EXPECT_EQ(w->search.trust.radiusKept, c.kept);
    }
}

TEST_F(Trust, RadiusAfterARejectedStep)
{
    struct Case {
        int kind, rejects;
        double start, step, expect;
    };
    // The base is the smaller of start radius and scaled step, multiplied by 0.5 up to the sixth
    // rejection and by one more 0.5 for each one after it. Start 4 with step 8 gives 2; start 8
    // with step 4 gives 4 * 0.25 = 1 at the seventh rejection.
    const Case cases[] = {
        {1, 1, 4, 8, 2},        // half the start radius
        {3, 6, 8, 4, 2},        // half the step, up to six rejections
        {1, 7, 8, 4, 1},        // seventh: 0.5^2
        {1, 8, 8, 4, 0.5},      // eighth: 0.5^3
        {2, 9, 8, 4, 5},        // a direct step leaves the radius
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rejects);
        w->stepKind = c.kind;
        w->search.trust.rejectCount = c.rejects;
        w->search.trust.radiusAtStart = c.start;
        w->stepNormScaled = c.step;
        // 5 differs from the other expected results, so finding it again in the last row means the
        // radius was left alone.
        w->search.trust.radius = 5;
        w->search.trust.radiusKept = 1;
        barrierUpdateTRreject(vc, w);
        EXPECT_EQ(w->search.trust.radius, c.expect);
        // The flag is cleared even for the direct step that keeps its radius.
        EXPECT_EQ(w->search.trust.radiusKept, 0);
    }
}

TEST_F(Trust, WatchdogSnapshotRoundTripAndStartConditions)
{
    // These sizes match the arrays below: two entries for vectors over the variables, one for
    // those over the constraints.
    w->dim = 2;
    w->numConsTotal = 1;
    // The saved values are nearly all different, so a field restored from the wrong slot shows up
    // as a wrong number.
    arr(&w->z, {1, 2});
    arr(&w->grad, {3, 4});
    arr(&w->hessStep, {5, 6});
    arr(&w->lambda, {7});
    arr(&w->consValues, {8});
    arr(&vc->bar_vec_trial, {9, 10});
    arr(&w->lambdaStep, {11});
    // The snapshot buffers start at zero, so values seen after the restore must have been copied
    // in by the check.
    for (double **p :
         {&w->search.watchdog.x, &w->search.watchdog.grad, &w->search.watchdog.vec, &w->search.watchdog.step})
        arr(p, {0, 0});
    for (double **p : {&w->search.watchdog.lambda, &w->search.watchdog.cons, &w->search.watchdog.lambdaStep})
        arr(p, {0});
    w->fval = 12;
    w->consNorm = 13;
    w->alphaP = 0.5;
    w->search.trust.radius = 14;
    w->search.merit.penalty = 15;
    w->stepNorm = 16;
    w->stepKind = 2;
    vc->num_iters = 3;
    w->directOk = 1;
    w->search.watchdog.iterCount = 5;

    // From here one start condition at a time is broken while the others hold, so each 0 has a
    // single cause.
    vc->all_cons_linear = 1;
    EXPECT_EQ(barrierWatchdogCheck(vc, w), 0) << "linear constraints never start a phase";
    vc->all_cons_linear = 0;
    // With directOk set, a count of 4 is refused while 5 is accepted further down.
    w->search.watchdog.iterCount = 4;
    EXPECT_EQ(barrierWatchdogCheck(vc, w), 0) << "too soon after a full direct step";
    w->search.watchdog.iterCount = 5;
    w->search.watchdog.count = 10;
    EXPECT_EQ(barrierWatchdogCheck(vc, w), 0) << "ten phases per solve";
    w->search.watchdog.count = 0;
    // An assertion, because restoring without a snapshot would make the remaining comparisons
    // meaningless. Starting a phase also counts it and resets the iteration counter.
    ASSERT_EQ(barrierWatchdogCheck(vc, w), 1);
    EXPECT_EQ(w->search.watchdog.count, 1);
    EXPECT_EQ(w->search.watchdog.iterCount, 0);

    // Move everything, then restore.
    for (double *p : {w->z, w->grad, w->hessStep, vc->bar_vec_trial}) p[0] = p[1] = -1;
    for (double *p : {w->lambda, w->consValues, w->lambdaStep}) p[0] = -1;
    w->fval = w->consNorm = w->alphaP = w->search.trust.radius = w->search.merit.penalty = w->stepNorm = -1;
    w->stepKind = 1;
    w->directOk = 0;
    // The step length is not expected back as it was: the restore has to leave 1.0, whatever value
    // stood here.
    w->search.stepLength = 0.25;
    barrierWatchdogRestore(vc, w);
    EXPECT_EQ(std::vector<double>(w->z, w->z + 2), (std::vector<double>{1, 2}));
    EXPECT_EQ(std::vector<double>(w->grad, w->grad + 2), (std::vector<double>{3, 4}));
    EXPECT_EQ(std::vector<double>(w->hessStep, w->hessStep + 2), (std::vector<double>{5, 6}));
    EXPECT_EQ(std::vector<double>(vc->bar_vec_trial, vc->bar_vec_trial + 2), (std::vector<double>{9, 10}));
    EXPECT_EQ(w->lambda[0], 7);
    EXPECT_EQ(w->consValues[0], 8);
    EXPECT_EQ(w->lambdaStep[0], 11);
    EXPECT_EQ(w->fval, 12);
    EXPECT_EQ(w->consNorm, 13);
    EXPECT_EQ(w->alphaP, 0.5);
    EXPECT_EQ(w->search.trust.radius, 14);
    EXPECT_EQ(w->search.merit.penalty, 15);
    EXPECT_EQ(w->stepNorm, 16);
    EXPECT_EQ(w->stepKind, 2);
    EXPECT_EQ(w->directOk, 1);
    EXPECT_EQ(w->search.stepLength, 1.0);
}

TEST_F(Trust, RestartCheck)
{
    // rcAfter and phaseAfter are the values after the check; result serves both as the return
    // value and as the expected increase of the restart count.
    struct Case {
        const char *name;
        int32_t rc, restartsDone, nonlinear, convexity, maxit, runIters, phaseIn;
        double feas;
        int result;
        int32_t rcAfter, phaseAfter;
    };
    // A restart clears the return code, and a refused one leaves it. The first restart keeps phase
    // 2, the second moves it to 7. The iteration rule fires at 50 of 50 iterations but not at 49,
    // and works even without nonlinear constraints or with code 0.
    const Case cases[] = {
        {"infeasible end restarts", VR_RC_INFEAS_XTOL, 0, 1, 0, 0, 0, 2, 0.5, 1, 0, 2},
        {"second restart draws a new point", VR_RC_INFEAS_XTOL, 1, 1, 0, 0, 0, 2, 0.5, 1, 0, 7},
        {"no restarts left", VR_RC_INFEAS_XTOL, 3, 1, 0, 0, 0, 2, 0.5, 0, VR_RC_INFEAS_XTOL, 2},
        {"linear constraints", VR_RC_INFEAS_XTOL, 0, 0, 0, 0, 0, 2, 0.5, 0, VR_RC_INFEAS_XTOL, 2},
        {"convex model", VR_RC_INFEAS_XTOL, 0, 1, 1, 0, 0, 2, 0.5, 0, VR_RC_INFEAS_XTOL, 2},
        {"nearly feasible", VR_RC_INFEAS_XTOL, 0, 1, 0, 0, 0, 2, 1e-5, 0, VR_RC_INFEAS_XTOL, 2},
        {"iteration rule", VR_RC_INFEAS_XTOL, 0, 0, 0, 50, 50, 2, 0.5, 1, 0, 2},
        {"iteration rule, no code", 0, 0, 0, 0, 50, 50, 2, 0.0, 1, 0, 2},
        {"iteration rule not yet", 0, 0, 0, 0, 50, 49, 2, 0.0, 0, 0, 2},
        // Limits, user stops, unboundedness and errors stand.
        {"iteration limit stands", VR_RC_ITER_LIMIT_INFEAS, 0, 1, 0, 50, 50, 2, 0.5, 0, VR_RC_ITER_LIMIT_INFEAS, 2},
        {"evaluation limit stands", VR_RC_FEVAL_LIMIT_FEAS, 0, 1, 0, 50, 50, 2, 0.5, 0, VR_RC_FEVAL_LIMIT_FEAS, 2},
        {"user stop stands", VR_RC_USER_TERMINATION, 0, 1, 0, 50, 50, 2, 0.5, 0, VR_RC_USER_TERMINATION, 2},
        {"evaluation error stands", VR_RC_EVAL_ERR, 0, 1, 0, 50, 50, 2, 0.5, 0, VR_RC_EVAL_ERR, 2},
        {"unbounded stands", VR_RC_UNBOUNDED, 0, 1, 0, 50, 50, 2, 0.5, 0, VR_RC_UNBOUNDED, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vc->s.return_code = c.rc;
        // The budget is three restarts, so the row with three already done is refused.
        vc->restarts_work = 3;
        vc->num_restarts = c.restartsDone;
        // One table column fills both counts, so 0 means no general inequalities at all, not just
        // linear ones.
        vc->num_gen_ineq = c.nonlinear;
        vc->num_nl_ineq = c.nonlinear;
        vc->convexity = c.convexity;
        vc->opt.restarts = -1;
        vc->opt.restarts_maxit = c.maxit;
        vc->restart_state = c.runIters;
        vc->bar_phase = c.phaseIn;
        vc->bar_restart_state = 0;
        vc->feas_error = c.feas;
        vc->s.bar_restart_due = 0;
        EXPECT_EQ(barrierRestartCheck(vc, w), c.result);
        EXPECT_EQ(vc->s.return_code, c.rcAfter);
        EXPECT_EQ(vc->bar_phase, c.phaseAfter);
        EXPECT_EQ(vc->num_restarts, c.restartsDone + c.result);
        EXPECT_EQ(vc->bar_restart_state, c.result);
        EXPECT_EQ(vc->s.bar_restart_due, c.result);
        // The run's iteration counter is only expected to return to zero when a restart was
        // granted.
        if (c.result) {
            EXPECT_EQ(vc->restart_state, 0);
        }
    }
}

TEST_F(Trust, SlackExtremes)
{
    const std::vector<double> v = {-3, -1, -2};
    // No slack counts have been set yet, so this relies on the fixture starting them at zero; the
    // vector's contents must then be ignored.
    EXPECT_EQ(getMinSlackVal(vc, w, v.data()), 0.0) << "no slacks";
    EXPECT_EQ(getMaxSlackVal(vc, w, v.data()), 0.0);
    w->numSlacks = 1;
    w->numS = 3;  // one inequality slack, two bound slacks
    // The minimum runs over all three entries and may be negative, whereas the maximum starts from
    // 0.
    EXPECT_EQ(getMinSlackVal(vc, w, v.data()), -3.0);
    EXPECT_EQ(getMaxSlackVal(vc, w, v.data()), 0.0) << "never below 0";
    const std::vector<double> u = {4, 0.5, 2};
    // 0.5 shows that the minimum does not start from 0 as the maximum does.
    EXPECT_EQ(getMinSlackVal(vc, w, u.data()), 0.5);
    EXPECT_EQ(getMaxSlackVal(vc, w, u.data()), 4.0);
}

}  // namespace

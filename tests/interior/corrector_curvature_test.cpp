// The curvature correction of the corrector right-hand side through whole
// solves: the iterates of problems with linear rows are those of a run
// without it, bit for bit; on a QCQP it changes them and the solve still
// reaches the hand-worked optimum; a failed evaluation at the trial point
// drops the correction with everything it evaluated (the iterates are
// those of a run without it), and a stop request ends the solve with -504.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/instance_fixture.h"
#include "core/context.h"
#include "interior/corrector_curvature.h"
#include "vorano.h"

namespace {

using Vec = std::vector<double>;

int recordIterate(VR_context *vc, const double *x, const double *, void *user)
{
    int n = 0;
    VR_get_number_vars(vc, &n);
    static_cast<std::vector<Vec> *>(user)->emplace_back(x, x + n);
    return 0;
}

struct SolveRun {
    int rc = 1;
    double obj = 0;
    std::vector<Vec> iterates;
    long corrections = 0;
    std::string text;
};

class CurvatureCorrection : public ::testing::Test {
protected:
    void TearDown() override { vrnTestCurvatureMode(0); }

    // The model `define` makes, on a fresh instance solved by the direct step
    // under the damped Mehrotra rule with two correctors; `mode` is the seam.
    template <class Define>
    SolveRun solve(Define define, int mode)
    {
        vrtest::Captured out;
        VR_context *vc = vrtest::newCapturedInstance(&out);
        SolveRun r;
        EXPECT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
        EXPECT_EQ(VR_set_int_param_by_name(vc, "out_hints", 0), 0);
        EXPECT_EQ(VR_set_int_param_by_name(vc, "algorithm", VR_ALG_BAR_DIRECT), 0);
        EXPECT_EQ(VR_set_int_param_by_name(vc, "bar_murule", VR_BAR_MURULE_DAMPMPC), 0);
        EXPECT_EQ(VR_set_int_param_by_name(vc, "bar_maxcorrectors", 2), 0);
        define(vc);
        EXPECT_EQ(VR_set_newpt_callback(vc, recordIterate, &r.iterates), 0);
        vrnTestCurvatureMode(mode);
        (void)vrnTestCurvatureCount();
        r.rc = VR_solve(vc);
        r.corrections = vrnTestCurvatureCount();
        vrnTestCurvatureMode(0);
        VR_get_obj_value(vc, &r.obj);
        r.text = out.text;
        VR_free(&vc);
        return r;
    }
};

void bounds(VR_context *vc, int n, double lo, double up)
{
    ASSERT_EQ(VR_add_vars(vc, n, nullptr), 0);
    for (int j = 0; j < n; ++j) {
        ASSERT_EQ(VR_set_var_lobnd(vc, j, lo), 0);
        ASSERT_EQ(VR_set_var_upbnd(vc, j, up), 0);
    }
}

// min (x0 - 2)^2 + (x1 - 1)^2  s.t.  x0 + 2 x1 <= 2, x in [-5, 5]:
// the projection of (2, 1) onto the half-plane, (1.6, 0.2), value 0.8.
void linearRowsQp(VR_context *vc)
{
    bounds(vc, 2, -5, 5);
    ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    ASSERT_EQ(VR_add_obj_quadratic_term(vc, 0, 0, 1.0), 0);
    ASSERT_EQ(VR_add_obj_quadratic_term(vc, 1, 1, 1.0), 0);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 0, -4.0), 0);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 1, -2.0), 0);
    ASSERT_EQ(VR_add_obj_constant(vc, 5.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 0, 1.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 1, 2.0), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 2.0), 0);
}

// min x0 + x1  s.t.  x0^2 + x1^2 <= 1, x in [-2, 2]: optimum -sqrt 2 at
// x0 = x1 = -1/sqrt 2.
void discQcqp(VR_context *vc)
{
    bounds(vc, 2, -2, 2);
    ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 0, 1.0), 0);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 1, 1.0), 0);
    ASSERT_EQ(VR_add_con_quadratic_term(vc, 0, 0, 0, 1.0), 0);
    ASSERT_EQ(VR_add_con_quadratic_term(vc, 0, 1, 1, 1.0), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
}

// What the evaluation at the trial point writes, taken when a correction
// starts and compared when it ends.
struct EvaluatedState {
    Vec preX, appX, preCons, appCons;
    double obj = 0, preObj = 0;
    int32_t returnCode = 0, evalState = 0, evalError = 0;
    static EvaluatedState of(const VR_context *vc)
    {
        EvaluatedState e;
        e.preX.assign(vc->pre_x, vc->pre_x + vc->pre_num_vars);
        e.appX.assign(vc->app_x, vc->app_x + vc->num_vars);
        e.preCons.assign(vc->pre_con_values, vc->pre_con_values + vc->pre_num_cons);
        e.appCons.assign(vc->con_values, vc->con_values + vc->num_cons);
        e.obj = vc->obj_value;
        e.preObj = vc->pre_obj_value;
        e.returnCode = vc->s.return_code;
        e.evalState = vc->s.eval_state;
        e.evalError = vc->s.eval_error;
        return e;
    }
    bool operator==(const EvaluatedState &) const = default;
};
EvaluatedState atEntry;
int mismatches = 0;
void observeCorrection(VR_context *vc, int phase)
{
    if (phase == 0)
        atEntry = EvaluatedState::of(vc);
    else if (!(EvaluatedState::of(vc) == atEntry))
        ++mismatches;
}

void expectSameIterates(const SolveRun &a, const SolveRun &b)
{
    ASSERT_EQ(a.iterates.size(), b.iterates.size());
    for (size_t k = 0; k < a.iterates.size(); ++k)
        for (size_t j = 0; j < a.iterates[k].size(); ++j)
            EXPECT_EQ(a.iterates[k][j], b.iterates[k][j]) << "iterate " << k << ", entry " << j;
}

TEST_F(CurvatureCorrection, LinearRowsKeepTheirIteratesBitForBit)
{
    const SolveRun on = solve(linearRowsQp, 0), off = solve(linearRowsQp, 1);
    ASSERT_EQ(on.rc, 0) << on.text;
    EXPECT_NEAR(on.obj, 0.8, 1e-6);
    EXPECT_EQ(on.corrections, 0);
    ASSERT_GE(on.iterates.size(), 3u);
    expectSameIterates(on, off);
}

TEST_F(CurvatureCorrection, QuadraticRowsChangeTheIterates)
{
    const SolveRun on = solve(discQcqp, 0), off = solve(discQcqp, 1);
    ASSERT_EQ(on.rc, 0) << on.text;
    ASSERT_EQ(off.rc, 0) << off.text;
    EXPECT_NEAR(on.obj, -std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(off.obj, -std::sqrt(2.0), 1e-6);
    EXPECT_GT(on.corrections, 0);
    EXPECT_EQ(off.corrections, 0);
    bool differ = on.iterates.size() != off.iterates.size();
    for (size_t k = 0; !differ && k < on.iterates.size(); ++k) differ = on.iterates[k] != off.iterates[k];
    EXPECT_TRUE(differ);
}

// Every correction's evaluation fails: each is dropped with what it
// evaluated (points, values and status words are those of the accepted
// point again), so the run is the run without corrections.
TEST_F(CurvatureCorrection, FailedEvaluationDropsTheCorrectionAndItsValues)
{
    const SolveRun off = solve(discQcqp, 1);
    ASSERT_EQ(off.rc, 0) << off.text;
    struct Unobserve {
        ~Unobserve() { vrnTestCurvatureObserver(nullptr); }
    } unobserve;
    vrnTestCurvatureObserver(observeCorrection);
    for (int code : {VR_RC_EVAL_ERR, VR_RC_CALLBACK_ERR}) {
        SCOPED_TRACE(code);
        mismatches = 0;
        const SolveRun failing = solve(discQcqp, code);
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(failing.rc, 0) << failing.text;
        EXPECT_GT(failing.corrections, 0);
        EXPECT_EQ(failing.obj, off.obj);
        expectSameIterates(failing, off);
    }
}

TEST_F(CurvatureCorrection, StopRequestEndsTheSolve)
{
    const SolveRun stopped = solve(discQcqp, VR_RC_USER_TERMINATION);
    EXPECT_EQ(stopped.rc, VR_RC_USER_TERMINATION) << stopped.text;
    EXPECT_EQ(stopped.corrections, 1);
    EXPECT_NE(stopped.text.find("EXIT: Termination by user."), std::string::npos) << stopped.text;
}

}  // namespace

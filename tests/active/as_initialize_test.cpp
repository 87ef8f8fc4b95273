// The iteration state an active-set solve starts from: radii for an LP and a
// nonlinear problem, the warm-start decision, crossover keeping the
// interior-point errors, parametric LPs and the SQP switch.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "active/active_work.h"
#include "active/as_initialize.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"

namespace {

// Each test writes a few context fields, calls slqpInitialValues directly, with no solve around
// it, and reads the result back from the context and its asWork record. Tests call it repeatedly
// on one context, so a field set for one case stays set until a later line or the call itself
// changes it.
class AsInitializeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->pre_num_vars = 4;
        vrn_malloc_double(vc, &vc->pre_x, 4);
        const double x[] = {1, -2, 2, 4};  // norm 5
        for (int j = 0; j < 4; ++j) vc->pre_x[j] = x[j];
        vc->opt.delta = 1.5;
        // Nonzero leftovers, 3 used entries and 2 regularizations, let the first test see that the
        // call overwrites them, with 11 and 0.
        asWork(vc).shape.jacEntries = 11;
        asWork(vc).shape.jacEntriesUsed = 3;
        asWork(vc).sys.augRegularizations = 2;
    }
    void TearDown() override { VRN_free(&vc); }

    VR_context *vc = nullptr;
    // The instance gets the address of this member; TearDown frees vc before the members are
    // destroyed.
    vrtest::Captured out;
};

TEST_F(AsInitializeTest, RadiiOfANonlinearProblemAndOfAnLp)
{
    slqpInitialValues(vc);
    EXPECT_EQ(asWork(vc).iter.delta, 3.0);  // sqrt(4) * 1.5
    // Ratio 0.8 times delta 3 over 2 gives 1.2; the LP below follows the same form, 0.8 * 1e100 /
    // 2 = 0.4e100.
    EXPECT_DOUBLE_EQ(asWork(vc).iter.lpRadius, 0.8 * 3.0 / 2.0);
    EXPECT_EQ(asWork(vc).iter.misqpRadius, 3);
    EXPECT_EQ(asWork(vc).iter.lpRadiusRatio, 0.8);
    EXPECT_EQ(asWork(vc).iter.xStartNorm, 5.0);
    EXPECT_EQ(asWork(vc).shape.jacEntriesUsed, 11);
    EXPECT_EQ(asWork(vc).sys.augRegularizations, 0);
    EXPECT_EQ(asWork(vc).iter.penaltyMax, 1e20);
    EXPECT_EQ(asWork(vc).ws.violTol, 1e-8);
    EXPECT_EQ(asWork(vc).iter.penaltyDecreasesAllowed, 3);
    EXPECT_EQ(asWork(vc).iter.stepAccepted, 1);
    EXPECT_EQ(asWork(vc).iter.stepScale, 1.0);
    EXPECT_EQ(vc->feas_error, DBL_MAX);
    EXPECT_EQ(vc->opt_error, DBL_MAX);
    vc->is_lp = 1;
    slqpInitialValues(vc);
    EXPECT_EQ(asWork(vc).iter.delta, 1e100);
    EXPECT_DOUBLE_EQ(asWork(vc).iter.lpRadius, 0.4e100);
    // Without constraints or finite bounds there is no LP radius to set.
    asWork(vc).iter.lpRadius = -1;
    // is_lp is still 1 here, and the marker -1 must survive the call.
    vc->is_unconstrained = 1;
    slqpInitialValues(vc);
    EXPECT_EQ(asWork(vc).iter.lpRadius, -1);
}

TEST_F(AsInitializeTest, WarmStartKeepsTheLpOnlyForAStoredClpBasis)
{
    struct Case {
        int32_t mode, lpsolver, stored;
        bool kept;
    };
    // The first row meets all three conditions and each later row breaks just one. A start that is
    // not kept ends in mode 1, even from mode 0.
    const Case cases[] = {{2, VR_ACT_LPSOLVER_INTERNAL, 1, true},
                          {2, VR_ACT_LPSOLVER_CPLEX, 1, false},
                          {2, VR_ACT_LPSOLVER_INTERNAL, 0, false},
                          {0, VR_ACT_LPSOLVER_INTERNAL, 1, false}};
    for (const Case &c : cases) {
        vc->warm_start_mode = c.mode;
        vc->opt.act_lpsolver = c.lpsolver;
        vc->lp_basis_stored = c.stored;
        // Cleared on each pass, so that a 1 afterwards comes from this call and not from the case
        // before.
        asWork(vc).iter.lpReload = 0;
        slqpInitialValues(vc);
        EXPECT_EQ(vc->warm_start_mode, c.kept ? 2 : 1);
        EXPECT_EQ(vc->lp_basis_stored, c.kept ? 1 : 0);
        EXPECT_EQ(asWork(vc).iter.lpReload, c.kept ? 0 : 1);
    }
}

TEST_F(AsInitializeTest, CrossoverKeepsTheInteriorPointErrors)
{
    // This flag alone separates the two calls: with 1 the errors and solve_d1 survive, with 0
    // solve_d1 goes from 0.5 to 0.
    vc->eval_fail_state = 1;
    vc->feas_error = 1e-3;
    vc->opt_error = 2e-4;
    vc->solve_d1 = 0.5;
    slqpInitialValues(vc);
    EXPECT_EQ(vc->feas_error, 1e-3);
    EXPECT_EQ(vc->opt_error, 2e-4);
    EXPECT_EQ(vc->solve_d1, 0.5);
    vc->eval_fail_state = 0;
    slqpInitialValues(vc);
    EXPECT_EQ(vc->solve_d1, 0.0);
}

TEST_F(AsInitializeTest, ParametricLpsAndTheSqpSwitch)
{
    struct Case {
        int32_t parametric, boundOnly;
        int32_t expect;
    };
    // YES and NO decide against the boundOnly value given; MAYBE follows it.
    for (const Case &c : {Case{VR_ACT_PARAMETRIC_YES, 0, 1}, Case{VR_ACT_PARAMETRIC_MAYBE, 1, 1},
                          Case{VR_ACT_PARAMETRIC_MAYBE, 0, 0}, Case{VR_ACT_PARAMETRIC_NO, 1, 0}}) {
        vc->opt.act_parametric = c.parametric;
        vc->is_bound_constrained = c.boundOnly;
        slqpInitialValues(vc);
        EXPECT_EQ(asWork(vc).iter.lpParametric, c.expect) << c.parametric << " " << c.boundOnly;
    }
    struct Sqp {
        int32_t algorithm, lp, sub;
        int32_t expect;
    };
    // Only the first row expects 1; each other row changes one input, which is enough to switch
    // SQP off.
    for (const Sqp &c : {Sqp{VR_ALG_ACT_SQP, 0, 0, 1}, Sqp{VR_ALG_ACT_SQP, 1, 0, 0}, Sqp{VR_ALG_ACT_SQP, 0, 1, 0},
                         Sqp{VR_ALG_ACT_CG, 0, 0, 0}}) {
        vc->algorithm_used = c.algorithm;
        vc->is_lp = c.lp;
        vc->sub_qp = c.sub;
        slqpInitialValues(vc);
        EXPECT_EQ(asWork(vc).iter.sqpEnabled, c.expect);
    }
}

}  // namespace

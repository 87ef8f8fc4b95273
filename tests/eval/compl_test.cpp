// Complementarity pairs: registration through the older interface, bound
// checks, measures, the multiplier estimate, the interior-point pair terms
// and the multiplier LP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "api/older_fixture.h"
#include "eval/compl.h"
#include "solve/solve_fixture.h"

namespace {

// An older-interface instance with four variables.
class PairRegistration : public oldertest::OlderTest {
protected:
    void SetUp() override
    {
        OlderTest::SetUp();
        oldertest::Problem p;
        p.n = 4;
        p.xLo = {0, 0, 0, 0};
        p.xUp = {1e20, 1e20, 1e20, 1e20};
        p.x0 = {1, 2, 3, 4};
        p.lambda0 = {0, 0, 0, 0, 0, 0};
        ASSERT_EQ(oldertest::initProblem(vc, p), 0);
        take();
    }
    std::vector<int> partners() const { return oldertest::values(vc->ccon_partner, vc->num_vars); }
};

TEST_F(PairRegistration, SetOnceThenAdd)
{
    const int a0[] = {0}, b0[] = {1};
    EXPECT_EQ(VRN_set_compcons(vc, 1, a0, b0), 0);
    const int a1[] = {2}, b1[] = {3};
    EXPECT_EQ(VRN_set_compcons(vc, 1, a1, b1), -515);
    EXPECT_EQ(take(), "ERROR: Can only call VRN_set_compcons once to set all complementarities.\n");
    EXPECT_EQ(vc->num_compcons, 1);
    EXPECT_FALSE(sticky());
    EXPECT_EQ(VRN_addcompcons(vc, 1, a1, b1), 0);
    EXPECT_EQ(partners(), (std::vector<int>{1, 0, 3, 2}));
    // n = 0 adds nothing.
    EXPECT_EQ(VRN_addcompcons(vc, 0, nullptr, nullptr), 0);
    EXPECT_EQ(vc->num_compcons, 2);
    // A pair (3, 3) names its variable twice.
    vc->num_compcons = 0;
    const int same[] = {3};
    EXPECT_EQ(VRN_addcompcons(vc, 1, same, same), -510);
    EXPECT_EQ(take(),
              "ERROR: Vorano only allows a variable to appear once in a complementarity constraint.\n"
              "Variable 3 appears more than once.  Please reformulate.\n");
}

TEST_F(PairRegistration, PairSettingsGrowWithThePairs)
{
    const int a0[] = {0}, b0[] = {1};
    ASSERT_EQ(VRN_addcompcons(vc, 1, a0, b0), 0);
    const double ccTols[] = {0.5}, ccScales[] = {2.0};
    ASSERT_EQ(VRN_set_feastols(vc, nullptr, nullptr, ccTols), 0);
    ASSERT_EQ(VRN_set_con_scalings(vc, nullptr, ccScales), 0);
    const int a1[] = {2}, b1[] = {3};
    ASSERT_EQ(VRN_addcompcons(vc, 1, a1, b1), 0);
    // Every per-pair array covers both pairs; the new pair has the defaults.
    EXPECT_EQ(oldertest::values(vc->ccon_feastols, 2), (std::vector<double>{0.5, 0.0}));
    EXPECT_EQ(oldertest::values(vc->ccon_scale_factors, 2), (std::vector<double>{2.0, 1.0}));
}

TEST_F(PairRegistration, FailingPartWayChangesNothing)
{
    const int a0[] = {0}, b0[] = {1};
    ASSERT_EQ(VRN_addcompcons(vc, 1, a0, b0), 0);
    const double ccTols[] = {0.5};
    ASSERT_EQ(VRN_set_feastols(vc, nullptr, nullptr, ccTols), 0);
    const int a1[] = {2}, b1[] = {3};
    int failures = 0;
    for (int k = 1; k < 20; ++k) {
        vrnTestFailAllocAfter(k);
        const int rc = VRN_addcompcons(vc, 1, a1, b1);
        vrnTestFailAllocAfter(0);
        if (rc == 0) break;
        ++failures;
        EXPECT_EQ(rc, -503) << k;
        EXPECT_EQ(vc->num_compcons, 1) << k;
        EXPECT_EQ(partners(), (std::vector<int>{1, 0, -1, -1})) << k;
        EXPECT_EQ(vc->ccon_index1[0], 0);
        EXPECT_EQ(vc->ccon_index2[0], 1);
        EXPECT_TRUE(lockFree());
        take();
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_GE(failures, 3);  // pair arrays, per-pair tolerances, marks
#else
    // glibc's smallest blocks already have room for a second pair, so only
    // the marks allocate.
    EXPECT_GE(failures, 1);
#endif
    EXPECT_EQ(vc->num_compcons, 2);
    EXPECT_EQ(partners(), (std::vector<int>{1, 0, 3, 2}));
}

// Pairs of the application or solver problem held in test-owned arrays.
class Pairs : public SolveTest {
protected:
    void setPairs(std::vector<int32_t> p, std::vector<int32_t> q)
    {
        i1 = std::move(p);
        i2 = std::move(q);
        vc->num_compcons = vc->pre_num_compcons = static_cast<int32_t>(i1.size());
        vc->ccon_index1 = vc->pre_ccon_index1 = i1.data();
        vc->ccon_index2 = vc->pre_ccon_index2 = i2.data();
    }
    void TearDown() override
    {
        vc->num_compcons = vc->pre_num_compcons = 0;
        vc->ccon_index1 = vc->ccon_index2 = vc->pre_ccon_index1 = vc->pre_ccon_index2 = nullptr;
        vc->var_names = nullptr;
        vc->init_p1 = nullptr;
        vc->bar_hess_start = nullptr;
        vc->pre_hess_index_vars1 = vc->pre_hess_index_vars2 = nullptr;
        vc->kkt_p2 = nullptr;
        vc->bar_kkt_values = nullptr;
        vc->bar_var_flags = nullptr;
        SolveTest::TearDown();
    }
    std::vector<int32_t> i1, i2;
};

TEST_F(Pairs, BoundCheck)
{
    setPairs({0, 2}, {1, 3});
    struct Case {
        std::vector<double> lo, after;
        int result;
        std::string text;
    };
    const std::string infeasible =
        "ERROR: Infeasible problem specification.\n"
        "       Variables x[2] and x[3] are complementary but\n"
        "       constrained to be strictly positive.  At least one\n"
        "       of these variables must be 0 at the solution.\n";
    const Case cases[] = {
        {{-1, 2, 0, 0}, {0, 2, 0, 0}, 1, "Vorano modified bounds for complementarity constraints.\n"},
        {{0, 0, 0, 5}, {0, 0, 0, 5}, 1, ""},
        {{-1, 0, 1, 2}, {0, 0, 1, 2}, 0, infeasible},  // the first pair's change stays
    };
    for (const Case &c : cases) {
        std::vector<double> lo = c.lo;
        EXPECT_EQ(mpecCheckBounds(vc, lo.data()), c.result);
        EXPECT_EQ(lo, c.after);
        EXPECT_EQ(take(), c.text);
    }
    // With names the message names the variables.
    const char *names[] = {"a", "b", "u", "v"};
    vc->var_names = const_cast<char **>(names);
    std::vector<double> lo{0, 0, 1, 2};
    EXPECT_EQ(mpecCheckBounds(vc, lo.data()), 0);
    EXPECT_NE(take().find("       Variables u and v are complementary but\n"), std::string::npos);
}

TEST_F(Pairs, ProductsAndErrors)
{
    setPairs({0, 2}, {1, 3});
    const double x[] = {0, 5, 2, 3};
    EXPECT_EQ(mpecFeasError(vc, 2, i1.data(), i2.data(), x), 2.0);
    EXPECT_EQ(mpecFeasError2(vc, x), 6.0);
    EXPECT_EQ(mpecDotProduct(vc, x), 6.0);
    const double neg[] = {-1, -2, -3, -4};
    EXPECT_EQ(mpecFeasError(vc, 2, i1.data(), i2.data(), neg), 0.0);
    EXPECT_EQ(mpecFeasError2(vc, neg), 12.0);  // products of negatives are positive
    setPairs({}, {});
    EXPECT_EQ(mpecDotProduct(vc, x), 0.0);
    EXPECT_EQ(mpecFeasError2(vc, x), 0.0);

    // The pair multipliers are the last of the act_num_rows row multipliers.
    setPairs({0, 2}, {1, 3});
    vc->act_num_rows = 5;
    const double y[] = {2, 3, 0, 5};
    const double lambda[] = {9, 9, 9, 0.1, 7};
    EXPECT_DOUBLE_EQ(mpecCompError(vc, y, lambda), 0.1);  // min(0.6, 6, 0.1); the second pair gives 0
}

TEST_F(Pairs, MultiplierEstimate)
{
    setPairs({0}, {1});
    vc->pre_num_vars = 3;
    vc->act_num_rows = 2;
    struct Case {
        double xp, xq, pi0, r0, r1;
        double pi, r0After, r1After;
    };
    const Case cases[] = {
        {2, 1, 0, 0.5, -3, 1.5, 2.0, 0.0},    // pi = -r[q] / xp
        {1, 4, 0, -2, 0.25, 0.5, 0.0, 0.75},  // pi = -r[p] / xq
        {1, 4, 0, 2, 0.25, 0.0, 2.0, 0.25},   // a negative estimate is clipped
        {1, 1, 0.7, 0.5, 0.5, 0.7, 1.2, 1.2}, // equal values keep the stored one
        {1, 1, -0.7, 0.5, 0.5, 0.0, 0.5, 0.5},
    };
    for (const Case &c : cases) {
        const double x[] = {c.xp, c.xq, 0};
        double lambda[] = {5.0, c.pi0};
        double r[] = {c.r0, c.r1, -0.1};
        const double expected = std::max({std::fabs(c.r0After), std::fabs(c.r1After), 0.1});
        EXPECT_DOUBLE_EQ(mpecDualFeas(vc, x, lambda, r), expected);
        EXPECT_DOUBLE_EQ(lambda[1], c.pi) << c.xp << " " << c.xq;
        EXPECT_EQ(lambda[0], 5.0);
        EXPECT_DOUBLE_EQ(r[0], c.r0After);
        EXPECT_DOUBLE_EQ(r[1], c.r1After);
    }
    vc->pre_num_vars = 0;
}

TEST_F(Pairs, PenaltyUpdate)
{
    setPairs({0}, {1});
    const double x[] = {2, 3};
    auto prepare = [&] {
        vc->pre_obj_type = 1;
        vc->mpec_pi = -1.0;
        vc->bar_obj_weight = 10;
        vc->mpec_work[0] = 1.0;
        vc->mpec_work[1] = 0.0;
        vc->feas_error_scale = 1.0;
        vc->bar_rho = 0.5;
        vc->num_iters = 1;
        vc->bar_conv_flag = 1;
        vc->init_d4 = 0.2;
        vc->ga_d1 = 0.0;
        vc->ga_d2 = 0.3;
    };
    prepare();
    mpecUpdatePi(vc, x);
    EXPECT_EQ(vc->mpec_pi, 6.0);
    EXPECT_EQ(vc->bar_obj_weight, 100.0);
    EXPECT_EQ(vc->ga_d1, 0.3);
    EXPECT_EQ(vc->mpec_work[1], 6.0);

    prepare();
    vc->bar_obj_weight = 5e19;  // capped
    mpecUpdatePi(vc, x);
    EXPECT_EQ(vc->bar_obj_weight, 1e20);

    prepare();
    vc->bar_conv_flag = 0;
    vc->num_iters = 2;
    vc->init_d4 = 0.5;  // above ga_d1: held back although the product grew
    mpecUpdatePi(vc, x);
    EXPECT_EQ(vc->bar_obj_weight, 10.0);
    EXPECT_EQ(vc->mpec_work[1], 6.0);

    prepare();
    vc->mpec_work[0] = 0.1;  // complementarity already small enough
    vc->stop_d1 = 0.0;
    vc->conv_d3 = 1.0;
    mpecUpdatePi(vc, x);
    EXPECT_EQ(vc->bar_obj_weight, 10.0);

    prepare();
    vc->pre_obj_type = -1;  // constant objective: nothing at all
    mpecUpdatePi(vc, x);
    EXPECT_EQ(vc->mpec_pi, -1.0);
    EXPECT_EQ(vc->mpec_work[1], 0.0);
}

TEST_F(Pairs, HessianPositions)
{
    std::vector<int32_t> initP1(10, 7);
    std::vector<int64_t> start(3, 7);
    vc->init_p1 = initP1.data();
    vc->bar_hess_start = start.data();

    // Dense quasi-Newton: packed upper-triangle positions.
    setPairs({1, 3}, {3, 0});
    vc->pre_num_vars = 4;
    vc->hessopt_used = 2;
    vc->pre_hess_nnz = 10;
    EXPECT_EQ(mpecFormHess(vc), 0);
    EXPECT_EQ(start[0], 6);  // 1 * 4 - 0 + 2
    EXPECT_EQ(start[1], 3);
    EXPECT_EQ(initP1[6], 0);
    EXPECT_EQ(initP1[3], 1);
    EXPECT_EQ(initP1[0], -1);

    // Stored pattern: a matching nonzero in either order, else a new place.
    std::vector<int32_t> h1{0, 1, 2}, h2{0, 0, 3};
    vc->pre_hess_index_vars1 = h1.data();
    vc->pre_hess_index_vars2 = h2.data();
    vc->pre_hess_nnz = 3;
    vc->hessopt_used = 1;
    vc->bar_hess_extra_base = 5;
    setPairs({0, 3, 1}, {1, 2, 2});
    mpecFormHess(vc);
    EXPECT_EQ(start, (std::vector<int64_t>{1, 2, 8}));
    EXPECT_EQ(std::vector<int32_t>(initP1.begin(), initP1.begin() + 3), (std::vector<int32_t>{-1, 0, 1}));
    EXPECT_EQ(vc->bar_kkt_shift, 1);

    // Limited memory: one new place per pair.
    vc->hessopt_used = 6;
    mpecFormHess(vc);
    EXPECT_EQ(start, (std::vector<int64_t>{5, 6, 7}));
    EXPECT_EQ(vc->bar_kkt_shift, 3);
    vc->pre_num_vars = 0;
    vc->pre_hess_nnz = 0;
}

TEST_F(Pairs, KktAndHessianVectorTerms)
{
    // Hessian entries (0,0), (0,1), (1,1); the pair (0, 1) has its term
    // stored, the pair (2, 3) gets a new place in row 2.
    std::vector<int32_t> h1{0, 0, 1}, h2{0, 1, 1};
    std::vector<int32_t> initP1(3);
    std::vector<int64_t> start(2);
    std::vector<int64_t> rowStart{1, 4, 6, 8};
    std::vector<int32_t> flags{1, 0, 1, 0};
    std::vector<double> kkt(10, 0.0);
    vc->pre_hess_index_vars1 = h1.data();
    vc->pre_hess_index_vars2 = h2.data();
    vc->pre_hess_nnz = 3;
    vc->pre_num_vars = 4;
    vc->init_p1 = initP1.data();
    vc->bar_hess_start = start.data();
    vc->kkt_p2 = rowStart.data();
    vc->bar_kkt_values = kkt.data();
    vc->bar_var_flags = flags.data();
    vc->bar_kkt_dim = 4;
    vc->bar_num_x = 4;
    vc->hessopt_used = 1;
    vc->is_mpec = 1;
    vc->bar_obj_weight = 10.0;
    setPairs({0, 2}, {1, 3});
    mpecFormHess(vc);
    mpecUpdateKKT(vc);
    // Row 0: places 0 (0,0), 1 (0,1: pair term), 2 (the variable's own).
    // Row 2: place 5 for its flag, then 6 for the pair (2,3).
    std::vector<double> expected(10, 0.0);
    expected[1] = 10.0;
    expected[6] = 10.0;
    EXPECT_EQ(kkt, expected);

    // Hessian-vector terms, weight 1 while the relaxation is active.
    vc->bar_relax_active = 1;
    const double v[] = {1, 2, 3, 4};
    double hv[] = {0, 0, 0, 0};
    mpecUpdateWv(vc, v, hv);
    EXPECT_EQ(std::vector<double>(hv, hv + 4), (std::vector<double>{2, 1, 4, 3}));
    vc->is_mpec = 0;
    mpecUpdateWv(vc, v, hv);
    EXPECT_EQ(hv[0], 2.0);
    vc->pre_num_vars = 0;
    vc->pre_hess_nnz = 0;
}

// x0 free, x1 >= 0 at its bound, x0 + x1 = 1, gradient (1, 3): the only
// stationary multipliers are y = -1, z = (0, -2).
struct SmallLp {
    double x[2] = {1, 0}, xLo[2] = {-kInf, 0}, xUp[2] = {kInf, kInf};
    int32_t varKind[2] = {0, 1}, conKind[1] = {4};
    double c[1] = {1}, cLo[1] = {1}, cUp[1] = {1};
    double jac[2] = {1, 1}, grad[2] = {1, 3};
    int32_t jacVars[2] = {0, 1}, jacCons[2] = {0, 0};
    int run(VR_context *vc, double *lambda)
    {
        return solveForMultipliers(vc, x, 0, 2, 1, 2, jac, jacVars, jacCons, grad, conKind, cLo, cUp, varKind, xLo,
                                   xUp, c, lambda);
    }
};

TEST_F(Pairs, MultipliersByLinearProgram)
{
    SmallLp lp;
    double lambda[3] = {9, 9, 9};
    vc->opt.outlev = 4;
    testing::internal::CaptureStdout();
    EXPECT_EQ(lp.run(vc, lambda), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NEAR(lambda[0], -1.0, 1e-12);
    EXPECT_NEAR(lambda[1], 0.0, 1e-12);
    EXPECT_NEAR(lambda[2], -2.0, 1e-12);
    EXPECT_EQ(take(), "Enter solveForMultipliers...\n\nVorano converged with final status = 0\n");

    // Both variables 0.5 above their lower bounds: each unit of their
    // multipliers costs 0.5, each unit of residual 1. y = -1, z = (0, -2)
    // costs 1; y = -3 would need z0 = 2 > 0 and a residual of 2 instead;
    // y = -2 costs 1.5.
    lp.x[0] = lp.x[1] = 0.5;
    lp.xLo[0] = 0.0;
    lp.varKind[0] = 1;
    double lambda2[3] = {9, 9, 9};
    vc->opt.outlev = 1;
    EXPECT_EQ(lp.run(vc, lambda2), 0);
    EXPECT_NEAR(lambda2[0], -1.0, 1e-12);
    EXPECT_NEAR(lambda2[1], 0.0, 1e-12);
    EXPECT_NEAR(lambda2[2], -2.0, 1e-12);
    EXPECT_EQ(take(), "");  // quiet below outlev 4
}

TEST_F(Pairs, UnfinishedLinearProgramLeavesTheMultipliers)
{
    SmallLp lp;
    double lambda[3] = {9, 8, 7};
    vrnTestMultiplierLpMaxIters(0);
    vc->opt.outlev = 4;
    testing::internal::CaptureStdout();
    const int rc = lp.run(vc, lambda);
    vrnTestMultiplierLpMaxIters(-1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(rc, VR_RC_LP_SOLVER_ERR);
    EXPECT_EQ(std::vector<double>(lambda, lambda + 3), (std::vector<double>{9, 8, 7}));
    EXPECT_NE(take().find("Vorano converged with final status = 3\n"), std::string::npos);
}

}  // namespace

// The path with the presolve off: the presolved problem is the application
// problem without free rows and with range constraints split, and every
// evaluation maps to it and back exactly, for minimisation and
// maximisation, with and without scaling. Values are worked by hand.
#include <cfloat>
#include <string>
#include <vector>

#include "presolve/presolve_driver.h"
#include "presolve/presolve_maps.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_transform.h"
#include "presolve_fixture.h"

namespace {

constexpr double kInf = 1e20;

class PresolveOffTest : public pstest::PresolveTest {
protected:
    // x0 in [0, 10], x1 free, x2 in [-5, 5];
    //   c0: 1 <= 2 x0 + 3 x1 <= 5   (range: split)
    //   c1: x1 free                  (removed)
    //   c2: x0 - x2 = 2
    //   c3: 4 x2 >= -1
    void definePlain(int32_t goal)
    {
        define({{0, -kInf, -5},
                {10, kInf, 5},
                {1, -kInf, 2, -1},
                {5, kInf, 2, kInf},
                {{0, 0, 2}, {0, 1, 3}, {1, 1, 1}, {2, 0, 1}, {2, 2, -1}, {3, 2, 4}},
                goal});
        vc->opt.presolve = 0;
    }
    // The application state after an evaluation at x = (1.5, -2, 0.25).
    void evaluated()
    {
        const double x[] = {1.5, -2, 0.25}, c[] = {-3, -2, 1.25, 1}, g[] = {1, -2, 0.5};
        const double lam[] = {0.5, 9, -1.5, 2, 0.25, 0, -0.75};
        for (int j = 0; j < 3; ++j) vc->app_x[j] = x[j], vc->objgrad[j] = g[j];
        for (int i = 0; i < 4; ++i) vc->con_values[i] = c[i];
        for (int k = 0; k < 7; ++k) vc->lambda[k] = lam[k];
        vc->obj_value = 7.0;
        vc->s.eval_state = VRN_STATE_EVAL_GA;
    }
};

TEST_F(PresolveOffTest, FreeRowsGoAndRangeRowsSplitAfterAllKeptRows)
{
    definePlain(0);
    ASSERT_EQ(presolveAnalyze(vc), 1);
    EXPECT_EQ(vc->presolver, nullptr);  // no record without reductions
    EXPECT_EQ(vc->pre_num_vars, 3);
    EXPECT_EQ(vc->pre_num_map_entries, 3);
    EXPECT_EQ(vc->pre_num_cons, 4);
    EXPECT_EQ(std::vector<int32_t>(vc->con_removed, vc->con_removed + 4), (std::vector<int32_t>{0, 1, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(vc->con_pre_index, vc->con_pre_index + 4), (std::vector<int32_t>{0, -1, 1, 2}));
    const std::vector<double> lo = {1, 2, -1, -DBL_MAX}, up = {DBL_MAX, 2, kInf, 5};
    EXPECT_EQ(std::vector<double>(vc->pre_con_lobnds, vc->pre_con_lobnds + 4), lo);
    EXPECT_EQ(std::vector<double>(vc->pre_con_upbnds, vc->pre_con_upbnds + 4), up);
    EXPECT_EQ(std::vector<int32_t>(vc->pre_con_app_index, vc->pre_con_app_index + 4),
              (std::vector<int32_t>{3, -1, -1, 0}));
    // Jacobian: the five kept entries, then the split row's two again.
    ASSERT_EQ(vc->pre_value_a, 5);
    ASSERT_EQ(vc->pre_jac_nnz, 7);
    EXPECT_EQ(std::vector<int32_t>(vc->pre_jac_index_cons, vc->pre_jac_index_cons + 7),
              (std::vector<int32_t>{0, 0, 1, 1, 2, 3, 3}));
    EXPECT_EQ(std::vector<int32_t>(vc->pre_jac_index_vars, vc->pre_jac_index_vars + 7),
              (std::vector<int32_t>{0, 1, 0, 2, 2, 0, 1}));
    EXPECT_EQ(std::vector<int64_t>(vc->jac_pre_index, vc->jac_pre_index + 6),
              (std::vector<int64_t>{0, 1, -1, 2, 3, 4}));
    EXPECT_EQ(std::vector<int64_t>(vc->pre_jac_range_map, vc->pre_jac_range_map + 5),
              (std::vector<int64_t>{5, 6, -1, -1, -1}));
    // Kinds and counts: two rows with one bound, a range split, an equality.
    EXPECT_EQ(vc->pre_num_eq_cons, 1);
    EXPECT_EQ(vc->pre_num_ineq_cons, 3);
    EXPECT_EQ(vc->pre_num_free_vars, 1);
    EXPECT_EQ(vc->pre_num_var_bnds, 4);
    EXPECT_EQ(vc->is_lp, 1);
    EXPECT_EQ(vc->convexity, 1);
    EXPECT_EQ(vc->presolve_done, 1);
    EXPECT_EQ(presolveAnalyze(vc), 1);  // done: returns at once
}

TEST_F(PresolveOffTest, RangeWithAnInfiniteSideIsNotSplit)
{
    define({{0}, {1}, {-2e20}, {3}, {{0, 0, 1}}, 0});
    vc->con_struct_types[0] = VRN_BND_RANGE;  // marked range by its kind alone
    vc->num_added_cons = 1;
    vc->added_jac_nnz = 1;
    ASSERT_EQ(presolveAnalyze(vc), 1);
    EXPECT_EQ(vc->pre_num_cons, 1);
    EXPECT_EQ(vc->con_map[0], 0);
    EXPECT_EQ(vc->pre_jac_nnz, 1);
}

struct RoundTripCase {
    const char *what;
    int32_t goal;
    bool scale;
};

TEST_F(PresolveOffTest, EvaluationsMapToThePresolvedSpaceAndBackExactly)
{
    const RoundTripCase cases[] = {
        {"minimise", 0, false}, {"maximise", 1, false}, {"minimise scaled", 0, true}, {"maximise scaled", 1, true}};
    for (const RoundTripCase &c : cases) {
        renew();
        definePlain(c.goal);
        vc->opt.scale = c.scale ? 1 : 0;
        if (c.scale) {
            vc->var_scale_factors = pstest::instanceArray(vc, std::vector<double>{2, 0.5, 4});
            vc->var_scale_centers = pstest::instanceArray(vc, std::vector<double>{1, 0, -1});
        }
        ASSERT_EQ(presolveAnalyze(vc), 1) << c.what;
        if (c.scale) {
            const double factors[] = {0.5, 2, 4, 0.25, 8};  // rows, then the objective
            for (int k = 0; k < 5; ++k) vc->con_scale_factors[k] = factors[k];
        }
        evaluated();
        presolveTransform(vc, vc->presolver);

        const double sign = c.goal == 1 ? -1.0 : 1.0;
        if (!c.scale) {
            EXPECT_EQ(vc->pre_obj_value, sign * 7.0) << c.what;
            EXPECT_EQ(std::vector<double>(vc->pre_x, vc->pre_x + 3), (std::vector<double>{1.5, -2, 0.25}));
            EXPECT_EQ(std::vector<double>(vc->pre_objgrad, vc->pre_objgrad + 3),
                      (std::vector<double>{sign * 1, sign * -2, sign * 0.5}))
                << c.what;
            EXPECT_EQ(std::vector<double>(vc->pre_con_values, vc->pre_con_values + 4),
                      (std::vector<double>{-3, 1.25, 1, -3}));
            EXPECT_EQ(std::vector<double>(vc->pre_lambda, vc->pre_lambda + 7),
                      (std::vector<double>{sign * 0.5, sign * -1.5, sign * 2, 0, sign * 0.25, 0, sign * -0.75}))
                << c.what;
            EXPECT_EQ(std::vector<double>(vc->pre_jac_values, vc->pre_jac_values + 7),
                      (std::vector<double>{2, 3, 1, -1, 4, 2, 3}));
        } else {
            // Worked by hand: x0' = (1.5 - 1) / 2; c0' = -3 * 0.5; f' = +-7 * 8;
            // g1' = +-(-2) * 0.5 * 8; J(c0, x0)' = 2 * 2 * 0.5;
            // lambda0' = +-0.5 / 0.5 * 8.
            EXPECT_EQ(vc->pre_x[0], 0.25);
            EXPECT_EQ(vc->pre_con_values[0], -1.5);
            EXPECT_EQ(vc->pre_obj_value, sign * 56);
            EXPECT_EQ(vc->pre_objgrad[1], sign * -8);
            EXPECT_EQ(vc->pre_jac_values[0], 2.0);
            EXPECT_EQ(vc->pre_lambda[0], sign * 8);
            EXPECT_EQ(vc->pre_con_values[3], -3 * 0.25);  // the second row has its own factor
        }

        // Constraint values back, and the same values out again.
        std::vector<double> cApp(4, -99), cPre(4, -99);
        vc->con_values[1] = -2;
        presolveCPreToApp(vc, vc->pre_con_values, cApp.data());
        EXPECT_EQ(cApp, (std::vector<double>{-3, -2, 1.25, 1})) << c.what;
        presolveCAppToPre(vc, cApp.data(), cPre.data());
        EXPECT_EQ(cPre, std::vector<double>(vc->pre_con_values, vc->pre_con_values + 4)) << c.what;
        EXPECT_EQ(presolveObjPreToApp(vc, vc->pre_obj_value), 7.0) << c.what;
        std::vector<double> xPre(3), xApp(3);
        presolveXAppToPre(vc, vc->app_x, xPre.data());
        EXPECT_EQ(xPre, std::vector<double>(vc->pre_x, vc->pre_x + 3)) << c.what;
        presolveXPreToApp(vc, xPre.data(), xApp.data());
        EXPECT_EQ(xApp, (std::vector<double>{1.5, -2, 0.25})) << c.what;

        // Back, after an algorithm gave the range's second row a multiplier:
        // the application multiplier is the sum of both rows'.
        const double firstRow = vc->pre_lambda[0];
        vc->pre_lambda[3] = firstRow / 4;
        for (int j = 0; j < 3; ++j) vc->app_x[j] = -99;
        vc->lambda[1] = 42;
        presolveUntransform(vc, vc->presolver);
        EXPECT_EQ(std::vector<double>(vc->app_x, vc->app_x + 3), (std::vector<double>{1.5, -2, 0.25})) << c.what;
        EXPECT_EQ(vc->lambda[0], 0.5 + 0.5 / 4 * (c.scale ? 0.25 / 0.5 : 1.0)) << c.what;
        EXPECT_EQ(vc->lambda[1], 0.0) << c.what;  // a free row has no multiplier
        EXPECT_EQ(std::vector<double>(vc->lambda + 2, vc->lambda + 7),
                  (std::vector<double>{-1.5, 2, 0.25, 0, -0.75}))
            << c.what;
    }
}

// Nothing removed and no row split: every Jacobian nonzero keeps its
// position, so the maps between the two Jacobians and the prefix counts of
// removed items are not kept, and the evaluations still land in place.
TEST_F(PresolveOffTest, IdentityMapsAreNotKeptAndTheJacobianStillLandsInPlace)
{
    for (const bool scale : {false, true}) {
        renew();
        // As definePlain, but c0 one-sided and c1 bounded: c1 = x1 <= 4.
        define({{0, -kInf, -5},
                {10, kInf, 5},
                {1, -kInf, 2, -1},
                {kInf, 4, 2, kInf},
                {{0, 0, 2}, {0, 1, 3}, {1, 1, 1}, {2, 0, 1}, {2, 2, -1}, {3, 2, 4}},
                0});
        vc->opt.presolve = 0;
        vc->opt.scale = scale ? 1 : 0;
        if (scale) vc->var_scale_factors = pstest::instanceArray(vc, std::vector<double>{2, 0.5, 4});
        ASSERT_EQ(presolveAnalyze(vc), 1);
        ASSERT_EQ(vc->pre_num_cons, 4);
        ASSERT_EQ(vc->pre_jac_nnz, 6);
        EXPECT_EQ(vc->jac_pre_index, nullptr);
        EXPECT_EQ(vc->scaling_work, nullptr);
        EXPECT_EQ(vc->var_removed_before, nullptr);
        EXPECT_EQ(vc->con_removed_before, nullptr);
        EXPECT_EQ(vc->con_lobnds_tight, nullptr);  // read by nothing
        if (scale) {
            const double factors[] = {0.5, 2, 4, 0.25, 8};  // rows, then the objective
            for (int k = 0; k < 5; ++k) vc->con_scale_factors[k] = factors[k];
        }
        evaluated();
        presolveTransform(vc, vc->presolver);
        // Scaled by hand: J(i, j) * s_j * r_i, e.g. 3 * 0.5 * 0.5 for (c0, x1).
        const std::vector<double> want =
            scale ? std::vector<double>{2, 0.75, 1, 8, -16, 4} : std::vector<double>{2, 3, 1, 1, -1, 4};
        EXPECT_EQ(std::vector<double>(vc->pre_jac_values, vc->pre_jac_values + 6), want) << scale;
        EXPECT_EQ(vc->pre_con_values[1], scale ? -4.0 : -2.0);
        // A removed row's value comes from the application; none is removed,
        // so the values go back as they came.
        std::vector<double> cApp(4, -99);
        presolveCPreToApp(vc, vc->pre_con_values, cApp.data());
        EXPECT_EQ(cApp, (std::vector<double>{-3, -2, 1.25, 1})) << scale;
    }
}

TEST_F(PresolveOffTest, FunctionOnlyEvaluationLeavesDerivativesAlone)
{
    definePlain(0);
    ASSERT_EQ(presolveAnalyze(vc), 1);
    evaluated();
    for (int k = 0; k < 7; ++k) vc->pre_jac_values[k] = -7;
    for (int j = 0; j < 3; ++j) vc->pre_objgrad[j] = -7;
    vc->s.eval_state = VRN_STATE_EVAL_FC;
    vc->opt.eval_fcga = 0;
    presolveTransform(vc, nullptr);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(vc->pre_jac_values[k], -7);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(vc->pre_objgrad[j], -7);
    EXPECT_EQ(vc->pre_con_values[1], 1.25);
}

TEST_F(PresolveOffTest, FreeRowMessagesAndNoSummary)
{
    struct Case {
        int32_t dbg;
        bool names;
        const char *want;
        const char *absent;
    };
    const Case cases[] = {
        {0, false, nullptr, "Removed"},
        {1, false, "Removed 1 free constraints.", "Removing free constraint"},
        {2, false, "  -> Removing free constraint c1\n", nullptr},
        {2, true, "  -> Removing free constraint a-rather-long-n\n", nullptr},
    };
    for (const Case &c : cases) {
        renew();
        definePlain(0);
        vc->opt.presolve_dbg = c.dbg;
        char name0[] = "c0", name1[] = "a-rather-long-name-of-a-row", name2[] = "c2", name3[] = "c3";
        char *names[] = {name0, name1, name2, name3};
        if (c.names) vc->con_names = names;
        ASSERT_EQ(presolveAnalyze(vc), 1);
        vc->con_names = nullptr;
        if (c.want) {
            EXPECT_NE(out.text.find(c.want), std::string::npos) << out.text;
        }
        if (c.absent) {
            EXPECT_EQ(out.text.find(c.absent), std::string::npos) << out.text;
        }
        EXPECT_EQ(out.text.find("Vorano presolve eliminated"), std::string::npos);
        EXPECT_EQ(out.text.find("Presolve Summary"), std::string::npos);
    }
}

TEST_F(PresolveOffTest, PresolveOnWithNothingToDoPrintsTheSummary)
{
    definePlain(0);
    vc->opt.presolve = 1;
    vc->opt.presolve_dbg = 1;
    ASSERT_EQ(presolveAnalyze(vc), 1);
    ASSERT_NE(vc->presolver, nullptr);
    EXPECT_EQ(vc->presolver->rowJac, nullptr);  // working parts released
    EXPECT_EQ(vc->presolver->nTotalOps, 0);
    EXPECT_EQ(vc->presolver->objGrad, nullptr);  // nothing moved a cost
    // 4 constraints + 1 second row - 4 presolved rows: the free row.
    EXPECT_NE(out.text.find("Vorano presolve eliminated 0 variables and 1 constraint.\n\n"), std::string::npos)
        << out.text;
    EXPECT_NE(out.text.find("Presolve pass 0/10 starting (n=3, m=4)\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("Presolve Summary:\n  Fixed variables:         0 (0.00s)\n"), std::string::npos);
    // The summary of the solve carries the presolved problem and the record.
    const VrnSolveSummary &sum = vc->summary;
    EXPECT_EQ(sum.solver.num_vars, 3);
    EXPECT_EQ(sum.solver.num_cons, 4);
    EXPECT_EQ(sum.solver.jac_nnz, 7);
    EXPECT_EQ(sum.solver.con_lo, vc->pre_con_lobnds);
    EXPECT_EQ(sum.var_removed, vc->var_removed);
    EXPECT_EQ(sum.pre_num_eq_cons, 1);
    EXPECT_EQ(sum.pre_num_ineq_cons, 3);
    EXPECT_EQ(sum.presolve_counts_present, 1);
    EXPECT_EQ(sum.presolve_counts.fixed, 0);
    int component = 9, index = 9, error = 9;
    double viol = 9;
    EXPECT_EQ(VR_get_presolve_error(vc, &component, &index, &error, &viol), 0);
    EXPECT_EQ(component, 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(viol, 0.0);
}

TEST_F(PresolveOffTest, ComplementarityPairsBuildARecordButNoSummary)
{
    definePlain(0);
    vc->num_compcons = 1;
    vc->ccon_index1 = pstest::instanceArray(vc, std::vector<int32_t>{0});
    vc->ccon_index2 = pstest::instanceArray(vc, std::vector<int32_t>{2});
    vc->ccon_partner = pstest::instanceArray(vc, std::vector<int32_t>{2, -1, 0});
    ASSERT_EQ(presolveAnalyze(vc), 1);
    EXPECT_NE(vc->presolver, nullptr);
    EXPECT_EQ(out.text.find("Vorano presolve eliminated"), std::string::npos);
    EXPECT_EQ(vc->pre_num_compcons, 1);
    EXPECT_EQ(vc->pre_ccon_index1[0], 0);
    EXPECT_EQ(vc->pre_ccon_index2[0], 2);
    EXPECT_EQ(std::vector<int32_t>(vc->pre_con_work, vc->pre_con_work + 3), (std::vector<int32_t>{2, -1, 0}));
    EXPECT_EQ(vc->is_mpec, 1);
    EXPECT_EQ(vc->is_lp, 0);
    // The maps are the same as without pairs.
    evaluated();
    presolveTransform(vc, vc->presolver);
    presolveUntransform(vc, vc->presolver);
    EXPECT_EQ(vc->lambda[0], 0.5);
    EXPECT_EQ(vc->app_x[2], 0.25);
}

TEST_F(PresolveOffTest, LeastSquaresResidualJacobianInCompressedRows)
{
    // Residuals r0 = x0 + 2 x1, r1 = 3 x1; no constraints.
    define({{-kInf, -kInf}, {kInf, kInf}, {}, {}, {}, 0});
    vc->is_lsq = 1;
    vc->num_rsds = 2;
    vc->lsq_hess_state = 1;
    vc->hessopt_used = 7;
    vc->rsd_jac_nnz = 3;
    vrn_malloc_long(vc, &vc->rsd_jac_index_rsds, 3);
    vrn_malloc_long(vc, &vc->rsd_jac_index_vars, 3);
    const int64_t rs[] = {0, 0, 1}, vs[] = {0, 1, 1};
    for (int k = 0; k < 3; ++k) vc->rsd_jac_index_rsds[k] = rs[k], vc->rsd_jac_index_vars[k] = vs[k];
    vc->rsd_jac_values = pstest::instanceArray(vc, std::vector<double>{1, 2, 3});
    vc->rsd_types = pstest::instanceArray(vc, std::vector<int32_t>{1, 1});
    vc->opt.scale = 1;
    vc->var_scale_factors = pstest::instanceArray(vc, std::vector<double>{2, 4});
    ASSERT_EQ(presolveAnalyze(vc), 1);
    EXPECT_EQ(vc->is_linear_lsq, 1);
    EXPECT_EQ(vc->is_unconstrained, 1);
    EXPECT_EQ(std::vector<int64_t>(vc->rsd_lin_start, vc->rsd_lin_start + 3), (std::vector<int64_t>{0, 2, 3}));
    EXPECT_EQ(std::vector<int64_t>(vc->rsd_jac_start, vc->rsd_jac_start + 3), (std::vector<int64_t>{0, 1, 1}));
    vc->s.eval_state = VRN_STATE_EVAL_GA;
    vc->app_x[0] = 3;
    vc->app_x[1] = -8;
    presolveTransform(vc, nullptr);
    EXPECT_EQ(std::vector<double>(vc->rsd_lin_work, vc->rsd_lin_work + 3), (std::vector<double>{2, 8, 12}));
    EXPECT_EQ(vc->pre_x[0], 1.5);
    EXPECT_EQ(vc->pre_x[1], -2);
    presolveUntransform(vc, nullptr);
    EXPECT_EQ(vc->app_x[0], 3);
    EXPECT_EQ(vc->app_x[1], -8);
}

TEST_F(PresolveOffTest, PresolvedHessianGroupsByTheSecondIndexOrIsDenseForQuasiNewton)
{
    definePlain(0);
    // Upper triangle of a 3x3 Hessian: (0,0), (0,2), (1,2), (2,2).
    vc->hess_nnz = 4;
    vc->hess_index_vars1 = pstest::instanceArray(vc, std::vector<int32_t>{0, 0, 1, 2});
    vc->hess_index_vars2 = pstest::instanceArray(vc, std::vector<int32_t>{0, 2, 2, 2});
    vc->hess_values = pstest::instanceArray(vc, std::vector<double>{1, 2, 3, 4});
    ASSERT_EQ(presolveAnalyze(vc), 1);
    ASSERT_EQ(vc->pre_hess_nnz, 4);
    // Groups 0, 2, 2, 2 come in order: no starts or fill cursors are kept.
    EXPECT_EQ(vc->pre_hess_start, nullptr);
    EXPECT_EQ(vc->pre_hess_fill, nullptr);
    EXPECT_EQ(std::vector<int32_t>(vc->pre_hess_index_vars1, vc->pre_hess_index_vars1 + 4),
              (std::vector<int32_t>{0, 2, 2, 2}));
    EXPECT_EQ(std::vector<int32_t>(vc->pre_hess_index_vars2, vc->pre_hess_index_vars2 + 4),
              (std::vector<int32_t>{0, 0, 1, 2}));
    EXPECT_EQ(vc->pre_hv_vec, nullptr);  // every product reads pre_hess_index_vars2
    vc->s.eval_state = VRN_STATE_EVAL_H;
    presolveTransform(vc, nullptr);
    EXPECT_EQ(std::vector<double>(vc->pre_hess_values, vc->pre_hess_values + 4), (std::vector<double>{1, 2, 3, 4}));
    // Limited-memory quasi-Newton: nothing is stored.
    vc->hessopt_used = 6;
    vc->hess_values[0] = 100;
    presolveHessAppToPre(vc);
    EXPECT_EQ(vc->pre_hess_values[0], 1);
    // BFGS: the dense upper triangle row by row.
    vc->hessopt_used = 2;
    presolveHess(vc);
    ASSERT_EQ(vc->pre_hess_nnz, 6);
    const int32_t rows[] = {0, 0, 0, 1, 1, 2}, cols[] = {0, 1, 2, 1, 2, 2};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(vc->pre_hess_index_vars1[k], rows[k]) << k;
        EXPECT_EQ(vc->pre_hess_index_vars2[k], cols[k]) << k;
    }
    vc->hessopt_used = 1;
    // Out of order, (0,2) before (0,0) and (1,1): each value goes to its group.
    const int32_t first[] = {0, 0, 1}, second[] = {2, 0, 1};
    const double values[] = {10, 20, 30};
    vc->hess_nnz = 3;
    for (int k = 0; k < 3; ++k)
        vc->hess_index_vars1[k] = first[k], vc->hess_index_vars2[k] = second[k], vc->hess_values[k] = values[k];
    presolveHess(vc);
    ASSERT_NE(vc->pre_hess_fill, nullptr);
    ASSERT_NE(vc->pre_hess_start, nullptr);
    EXPECT_EQ(std::vector<int64_t>(vc->pre_hess_start, vc->pre_hess_start + 4), (std::vector<int64_t>{0, 1, 2, 3}));
    presolveTransform(vc, nullptr);
    EXPECT_EQ(std::vector<double>(vc->pre_hess_values, vc->pre_hess_values + 3), (std::vector<double>{20, 30, 10}));
    EXPECT_EQ(std::vector<int32_t>(vc->pre_hess_index_vars1, vc->pre_hess_index_vars1 + 3),
              (std::vector<int32_t>{0, 1, 2}));
}

}  // namespace

// With the presolve on and nothing to remove or narrow, the working bounds
// are the user's bit for bit and are not kept, unless the next solve keeps
// this analysis; a rebuild reads the user's bounds in their place.
TEST_F(PresolveOffTest, UntouchedWorkingBoundsAreReleasedUnlessTheAnalysisIsKept)
{
    // x >= 0; c0: x0 + x1 + x2 >= 1, c1: x0 + 2 x1 + 3 x2 >= 2; min x0 + x1 + x2.
    const Problem p{{0, 0, 0},
                    {kInf, kInf, kInf},
                    {1, 2},
                    {kInf, kInf},
                    {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 2}, {1, 2, 3}},
                    0};
    for (const int32_t warm : {1, 2}) {
        renew();
        vc->warm_start_mode = warm;
        ASSERT_EQ(analyse(p, 0, {1, 1, 1}), 1);
        ASSERT_EQ(vc->pre_num_vars, 3);
        ASSERT_EQ(vc->pre_num_cons, 2);
        const bool kept = warm == 2;
        EXPECT_EQ(vc->app_xLoPresolve != nullptr, kept) << warm;
        EXPECT_EQ(vc->app_xUpPresolve != nullptr, kept) << warm;
        EXPECT_EQ(vc->con_implied_bnds != nullptr, kept) << warm;
        EXPECT_EQ(vc->con_implied_upbnds != nullptr, kept) << warm;
        presolveSetStructure(vc, vc->var_removed_before, vc->con_removed_before, vc->con_lobnds, vc->con_upbnds);
        EXPECT_EQ(std::vector<double>(vc->pre_var_lobnds, vc->pre_var_lobnds + 3), (std::vector<double>{0, 0, 0}));
        EXPECT_EQ(std::vector<double>(vc->pre_var_upbnds, vc->pre_var_upbnds + 3),
                  (std::vector<double>{kInf, kInf, kInf}));
        EXPECT_EQ(vc->pre_con_lobnds[1], 2.0);
    }
}

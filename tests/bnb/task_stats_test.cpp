// The statistics of subproblem solves and the pseudo-cost records: how a
// solved instance is read (an LP of the active-set method counts as an LP
// solve), what write stores, and the observation formula, all checked
// against hand-worked values or the instance's own getters.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "bnb/pseudo_costs.h"
#include "bnb/task_stats.h"
#include "common/instance_fixture.h"
#include "core/context.h"
#include "core/timers.h"
#include "vorano.h"

namespace {

using vorano::BranchingDirection;
using vorano::VariablePseudoCostInformation;
using vorano::VoranoNlpStatistics;

// min x0 + x1 subject to x0 + x1 >= 1, 0 <= x <= 3 (optimum 1), solved by
// `algorithm`.
VR_context *solvedLp(int algorithm)
{
    VR_context *vc = vrtest::newCapturedInstance(nullptr);
    EXPECT_EQ(VR_add_vars(vc, 2, nullptr), 0);
    const double up[2] = {3, 3};
    EXPECT_EQ(VR_set_var_upbnds_all(vc, up), 0);
    const double lo[2] = {0, 0};
    EXPECT_EQ(VR_set_var_lobnds_all(vc, lo), 0);
    EXPECT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    EXPECT_EQ(VR_set_con_lobnd(vc, 0, 1.0), 0);
    EXPECT_EQ(VR_add_con_linear_term(vc, 0, 0, 1.0), 0);
    EXPECT_EQ(VR_add_con_linear_term(vc, 0, 1, 1.0), 0);
    EXPECT_EQ(VR_add_obj_linear_term(vc, 0, 1.0), 0);
    EXPECT_EQ(VR_add_obj_linear_term(vc, 1, 1.0), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, algorithm), 0);
    EXPECT_EQ(VR_solve(vc), 0);
    double obj = 0;
    EXPECT_EQ(VR_get_obj_value(vc, &obj), 0);
    EXPECT_NEAR(obj, 1.0, 1e-6);
    return vc;
}

TEST(NlpStatistics, ActiveSetLpCountsAsAnLpSolve)
{
    struct Case {
        int algorithm;
        bool lp_solve;
    };
    for (const Case c : {Case{VR_ALG_ACT_CG, true}, Case{VR_ALG_BAR_DIRECT, false}}) {
        SCOPED_TRACE(c.algorithm);
        VR_context *vc = solvedLp(c.algorithm);
        ASSERT_EQ(vc->is_lp, 1);
        int iterations = 0, fc = 0, ga = 0, h = 0, hv = 0;
        ASSERT_EQ(VR_get_number_iters(vc, &iterations), 0);
        ASSERT_EQ(VR_get_number_FC_evals(vc, &fc), 0);
        ASSERT_EQ(VR_get_number_GA_evals(vc, &ga), 0);
        ASSERT_EQ(VR_get_number_H_evals(vc, &h), 0);
        ASSERT_EQ(VR_get_number_HV_evals(vc, &hv), 0);
        const VoranoNlpStatistics s(vc);
        EXPECT_EQ(s.number_of_lp_solves, c.lp_solve ? 1 : 0);
        EXPECT_EQ(s.number_of_lp_iterations, c.lp_solve ? iterations : 0);
        EXPECT_EQ(s.number_of_solves, c.lp_solve ? 0 : 1);
        EXPECT_EQ(s.number_of_iterations, c.lp_solve ? 0 : iterations);
        EXPECT_EQ(s.number_of_fc_evals, fc);
        EXPECT_EQ(s.number_of_ga_evals, ga);
        EXPECT_EQ(s.number_of_h_evals, h);
        EXPECT_EQ(s.number_of_hv_evals, hv);
        double real = 0;
        ASSERT_EQ(VR_get_solve_time_real(vc, &real), 0);
        EXPECT_EQ(s.solve_time, real);  // no node-solve timer ran
        // With the node-solve timer set, that time is taken.
        vc->timers->wall_sum[24] = 2.5f;
        EXPECT_EQ(VoranoNlpStatistics(vc).solve_time, 2.5);
        VR_free(&vc);
    }
}

TEST(NlpStatistics, FailingGetterIsNamedWithItsCode)
{
    // An instance whose tag is broken answers every getter with -516; the
    // first getter read decides the text (the solve time is read from the
    // node-solve timer when that ran, and the iteration count's code is
    // not read).
    struct Case {
        float node_solve_time;
        const char *text;
    };
    const Case cases[] = {
        {0.0f, "Error in VoranoNlpStatistics; function: 'VR_get_solve_time_real'; vorano_return_code: '-516'.'"},
        {1.0f, "Error in VoranoNlpStatistics; function: 'VR_get_number_FC_evals'; vorano_return_code: '-516'.'"},
    };
    for (const Case &c : cases) {
        VR_context *vc = vrtest::newCapturedInstance(nullptr);
        vc->timers->wall_sum[24] = c.node_solve_time;
        const int32_t tag = vc->magic;
        vc->magic = 0;
        try {
            VoranoNlpStatistics s(vc);
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        vc->magic = tag;
        VR_free(&vc);
    }
}

TEST(NlpStatistics, SumAndWrite)
{
    VoranoNlpStatistics a;
    a.number_of_solves = 3;
    a.number_of_iterations = 40;
    a.number_of_lp_solves = 2;
    a.number_of_lp_iterations = 9;
    a.solve_time = 1.25;
    a.number_of_fc_evals = 10;
    a.fc_eval_time = 0.5;
    a.number_of_ga_evals = 8;
    a.ga_eval_time = 0.25;
    a.number_of_h_evals = 6;
    a.h_eval_time = 0.125;
    a.number_of_hv_evals = 1;
    VoranoNlpStatistics b = a;
    b += a;
    EXPECT_EQ(b.number_of_solves, 6);
    EXPECT_EQ(b.number_of_iterations, 80);
    EXPECT_EQ(b.number_of_lp_solves, 4);
    EXPECT_EQ(b.number_of_lp_iterations, 18);
    EXPECT_EQ(b.solve_time, 2.5);
    EXPECT_EQ(b.number_of_fc_evals, 20);
    EXPECT_EQ(b.fc_eval_time, 1.0);
    EXPECT_EQ(b.number_of_ga_evals, 16);
    EXPECT_EQ(b.ga_eval_time, 0.5);
    EXPECT_EQ(b.number_of_h_evals, 12);
    EXPECT_EQ(b.h_eval_time, 0.25);
    EXPECT_EQ(b.number_of_hv_evals, 2);

    // Times 0.5, 0.25 and 0.25: their sum 1.0 in the all-evaluations slot.
    VR_context *vc = vrtest::newCapturedInstance(nullptr);
    VoranoNlpStatistics w = a;
    w.ga_eval_time = 0.25;
    w.h_eval_time = 0.25;
    w.write(vc);
    EXPECT_EQ(vc->mip_num_solves, 3);
    EXPECT_EQ(vc->num_iters, 40);
    EXPECT_EQ(vc->num_fc_evals, 10);
    EXPECT_EQ(vc->num_ga_evals, 8);
    EXPECT_EQ(vc->num_h_evals, 6);
    EXPECT_EQ(vc->num_hv_evals, 1);
    EXPECT_EQ(vc->timers->wall_sum[24], 1.25f);
    EXPECT_EQ(vc->timers->wall_sum[VRN_WT_EVAL_FC], 0.5f);
    EXPECT_EQ(vc->timers->wall_sum[VRN_WT_EVAL_GA], 0.25f);
    EXPECT_EQ(vc->timers->wall_sum[VRN_WT_EVAL_H], 0.25f);
    EXPECT_EQ(vc->timers->wall_sum[VRN_WT_EVAL_ALL], 1.0f);
    VR_free(&vc);
}

TEST(PseudoCosts, ObservationsPerUnitOfBoundMove)
{
    // Branching at 2.25 from a father at 10: the down child (x <= 2) at 11
    // moved 0.25 down, (11 - 10) / (2 - 2.25) = -4; the up child (x >= 3)
    // at 13 moved 0.75 up, (13 - 10) / (3 - 2.25) = 4.
    VariablePseudoCostInformation r;
    r.update(10.0, 11.0, 2.25, BranchingDirection::down);
    r.update(10.0, 13.0, 2.25, BranchingDirection::up);
    r.update(10.0, 12.0, 2.5, BranchingDirection::up);  // (12 - 10) / 0.5 = 4
    r.update(10.0, 99.0, 2.5, static_cast<BranchingDirection>(7));
    EXPECT_EQ(r.down_count, 1);
    EXPECT_EQ(r.up_count, 2);
    EXPECT_DOUBLE_EQ(r.down_sum, -4.0);
    EXPECT_DOUBLE_EQ(r.up_sum, 8.0);
    VariablePseudoCostInformation s;
    s.update(0.0, 1.0, 0.5, BranchingDirection::down);
    s.update(0.0, 1.0, 0.5, BranchingDirection::down);
    // Poorer direction of the sum: min(1 + 2, 2 + 0) = 2.
    EXPECT_EQ(VariablePseudoCostInformation::get_number_of_updates(r, s), 2.0);
    r += s;
    EXPECT_EQ(r.down_count, 3);
    EXPECT_EQ(r.up_count, 2);
    EXPECT_DOUBLE_EQ(r.down_sum, -8.0);
    EXPECT_DOUBLE_EQ(r.up_sum, 8.0);
}

}  // namespace

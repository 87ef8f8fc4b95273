// The iteration state an active-set solve begins with (see as_initialize.h).
#include "active/as_initialize.h"

#include <cfloat>
#include <cmath>

#include "core/context.h"

void slqpInitialValues(VR_context *vc)
{
    auto &s = vc->s;
    const int32_t n = vc->pre_num_vars;
    const bool crossover = vc->eval_fail_state != 0;
    s.act_penalty_max = 1e20;
    s.act_viol_tol = 1e-8;
    s.act_cauchy_factor = 0.1;
    s.lp_decrease_frac = 0.1;
    s.act_pen_max_decreases = 3;
    s.act_soc_mode = 1;
    // A stored LP basis is reused only by the warm start of the internal LP
    // back end; otherwise the LP is loaded in full.
    if (vc->warm_start_mode != 2 || vc->opt.act_lpsolver == VR_ACT_LPSOLVER_CPLEX || vc->api_i1 == 0) {
        vc->api_i1 = 0;
        vc->warm_start_mode = 1;
        s.lp_reload = 1;
    }
    s.lp_infeasible_stationary = 0;
    s.act_pen_increase = s.act_pen_decrease_count = s.act_pen_num_decreases = 0;
    double xx = 0.0;
    for (int32_t j = 0; j < n; ++j) xx += vc->pre_x[j] * vc->pre_x[j];
    s.act_x_norm = std::sqrt(xx);
    if (!crossover) {
        vc->solve_d1 = 0.0;
        vc->feas_error = vc->opt_error = DBL_MAX;
    }
    s.act_d2 = 0.0;
    const int32_t par = vc->opt.act_parametric;
    s.lp_parametric = par == VR_ACT_PARAMETRIC_YES || (par == VR_ACT_PARAMETRIC_MAYBE && vc->is_bound_constrained);
    s.act_sqp_enabled = vc->algorithm_used == VR_ALG_ACT_SQP && !vc->is_lp && !vc->sub_qp ? 1 : 0;
    s.act_step_accepted = 1;
    s.act_jac_nnz = s.act_l4;
    s.regularize_aug = s.aug_reform = 0;
    s.act_d16 = 1.0;

    // Radii.
    s.act_delta = vc->is_lp ? 1e100 : std::sqrt(static_cast<double>(n)) * vc->opt.delta;
    s.act_lp_radius_ratio = 0.8;
    s.act_d7 = 1.0;
    s.act_skip_lp = 0;
    s.act_add_threshold = 0.9;
    s.act_l6 = static_cast<int64_t>(std::fmin(std::floor(s.act_delta), 9.2e18));
    s.print_i13 = s.misqp_reopt = s.act_i16 = s.misqp_rescales = s.act_i17 = s.misqp_restarts = 0;
    s.act_d17 = 0.0;
    if (!vc->is_unconstrained && n > 0) s.lp_radius = 0.8 * s.act_delta / std::sqrt(static_cast<double>(n));
}

// One problem, two ways in: through VRN_init_problem and through the VR_
// definition calls followed by VR_update. Both must leave the same internal
// arrays. The older lists are given in the order the preparation sorts its
// own (by row, then column), so the comparison is entry by entry.
//
// Values that the first evaluation fills (Jacobian, Hessian and residual
// Jacobian values, the objective gradient) are not compared: VR_update
// leaves the linear parts in them, the older initialisation leaves them
// empty.
#include <string>
#include <vector>

#include "older_fixture.h"

namespace {

using oldertest::Collected;
using oldertest::values;

int routine(VR_context *, VRCB *, const EvalRequest *, const EvalResult *, void *) { return 0; }

struct Instances {
    VR_context *older = nullptr;
    VR_context *newer = nullptr;
    Collected olderOut, newerOut;

    Instances()
    {
        older = oldertest::newOlder(&olderOut);
        EXPECT_EQ(VR_new(&newer), 0);
        newer->puts_callback = &Collected::puts;
        newer->puts_user_data = &newerOut;
    }
    ~Instances()
    {
        VRN_free(&older);
        VR_free(&newer);
    }
    Instances(const Instances &) = delete;
    Instances &operator=(const Instances &) = delete;
};

#define EXPECT_SAME_ARRAY(field, count) \
    EXPECT_EQ(values(a->field, count), values(b->field, count)) << #field

// Every field both ways fill, entry by entry.
void expectSameProblem(const VR_context *a, const VR_context *b)
{
    ASSERT_EQ(a->num_vars, b->num_vars);
    ASSERT_EQ(a->num_cons, b->num_cons);
    const int32_t n = a->num_vars, m = a->num_cons;
    EXPECT_EQ(a->obj_goal, b->obj_goal);
    EXPECT_EQ(a->obj_type, b->obj_type);
    EXPECT_EQ(a->hessopt_used, b->hessopt_used);
    EXPECT_EQ(a->is_lsq, b->is_lsq);
    EXPECT_EQ(a->rng_state, b->rng_state);
    EXPECT_SAME_ARRAY(var_types, n);
    EXPECT_SAME_ARRAY(app_xLoBnds, n);
    EXPECT_SAME_ARRAY(app_xUpBnds, n);
    EXPECT_SAME_ARRAY(con_types, m);
    EXPECT_SAME_ARRAY(con_lobnds, m);
    EXPECT_SAME_ARRAY(con_upbnds, m);
    EXPECT_SAME_ARRAY(con_values, m);
    EXPECT_SAME_ARRAY(con_constants, m);
    EXPECT_SAME_ARRAY(app_x, n);
    EXPECT_SAME_ARRAY(x_init_given, n);
    EXPECT_EQ(a->no_init_x, b->no_init_x);
    EXPECT_SAME_ARRAY(lambda, m + n);
    EXPECT_EQ(a->no_init_lambda, b->no_init_lambda);

    ASSERT_EQ(a->jac_nnz, b->jac_nnz);
    EXPECT_SAME_ARRAY(jac_index_cons, a->jac_nnz);
    EXPECT_SAME_ARRAY(jac_index_vars, a->jac_nnz);
    ASSERT_EQ(a->hess_nnz, b->hess_nnz);
    EXPECT_SAME_ARRAY(hess_index_vars1, a->hess_nnz);
    EXPECT_SAME_ARRAY(hess_index_vars2, a->hess_nnz);
    EXPECT_EQ(a->hess_values != nullptr, b->hess_values != nullptr);

    EXPECT_SAME_ARRAY(var_struct_types, n);
    EXPECT_SAME_ARRAY(con_struct_types, m);
    EXPECT_EQ(a->num_added_cons, b->num_added_cons);
    EXPECT_EQ(a->added_jac_nnz, b->added_jac_nnz);
    EXPECT_EQ(a->pre_num_stat_a, b->pre_num_stat_a);
    // The older initialisation always makes the difference bounds; the
    // preparation only where its solve can difference, and the steps read
    // the variable bounds otherwise: the same values either way.
    if (b->findiff_lobnds != nullptr) {
        EXPECT_SAME_ARRAY(findiff_lobnds, n);
        EXPECT_SAME_ARRAY(findiff_upbnds, n);
    } else {
        EXPECT_EQ(b->findiff_upbnds, nullptr);
        EXPECT_EQ(values(a->findiff_lobnds, n), values(b->app_xLoBnds, n));
        EXPECT_EQ(values(a->findiff_upbnds, n), values(b->app_xUpBnds, n));
    }
    EXPECT_EQ(a->fd_grad_work != nullptr, b->fd_grad_work != nullptr);
    EXPECT_SAME_ARRAY(con_status, m);
    EXPECT_SAME_ARRAY(var_status, n);

    ASSERT_EQ(a->num_rsds, b->num_rsds);
    EXPECT_EQ(a->rsd_num_vars, b->rsd_num_vars);
    ASSERT_EQ(a->rsd_jac_nnz, b->rsd_jac_nnz);
    EXPECT_SAME_ARRAY(rsd_jac_index_rsds, a->rsd_jac_nnz);
    EXPECT_SAME_ARRAY(rsd_jac_index_vars, a->rsd_jac_nnz);
    EXPECT_EQ(a->fd_rsd_work != nullptr, b->fd_rsd_work != nullptr);
}

// Four variables, three constraints:
//   minimise   x0^2 + x0 x1 (maximised with goal 1)
//   c0 (linear, range)         -1 <= 2 x0 + x1       <= 1
//   c1 (quadratic, lower only)  0 <= x1 x2 + x3
//   c2 (callback, equality)     c2(x0, x3) = 1, with Hessian entries (0,3), (3,3)
// x2 is fixed, x3 has an upper bound only.
TEST(OlderCompare, SameArraysAsTheStepByStepDefinition)
{
    Instances in;
    const double xLo[] = {0.0, -5.0, 1.0, -1e20}, xUp[] = {10.0, 5.0, 1.0, 3.0};
    const double cLo[] = {-1.0, 0.0, 1.0}, cUp[] = {1.0, 1e20, 1.0};
    const double x0[] = {1.0, 2.0, 1.0, 0.5}, lambda0[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};

    // The older interface: everything in one call, the lists in row order.
    const int cType[] = {1, 2, 0};
    const int jacCons[] = {0, 0, 1, 1, 1, 2, 2}, jacVars[] = {0, 1, 1, 2, 3, 0, 3};
    const int hessRows[] = {0, 0, 0, 1, 3}, hessCols[] = {0, 1, 3, 2, 3};
    ASSERT_EQ(VRN_init_problem(in.older, 4, 1, 2, xLo, xUp, 3, cType, cLo, cUp, 7, jacVars, jacCons, 5, hessRows,
                               hessCols, x0, lambda0),
              0);

    // The step-by-step definition.
    VR_context *vc = in.newer;
    ASSERT_EQ(VR_add_vars(vc, 4, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 3, nullptr), 0);
    ASSERT_EQ(VR_set_var_lobnds_all(vc, xLo), 0);
    ASSERT_EQ(VR_set_var_upbnds_all(vc, xUp), 0);
    ASSERT_EQ(VR_set_con_lobnds_all(vc, cLo), 0);
    ASSERT_EQ(VR_set_con_upbnds_all(vc, cUp), 0);
    ASSERT_EQ(VR_set_obj_goal(vc, 1), 0);
    const int objV1[] = {0, 0}, objV2[] = {0, 1};
    const double objC[] = {1.0, 1.0};
    ASSERT_EQ(VR_add_obj_quadratic_struct(vc, 2, objV1, objV2, objC), 0);
    const int linCons[] = {0, 0, 1}, linVars[] = {0, 1, 3};
    const double linC[] = {2.0, 1.0, 1.0};
    ASSERT_EQ(VR_add_con_linear_struct(vc, 3, linCons, linVars, linC), 0);
    const int qCon[] = {1}, qV1[] = {1}, qV2[] = {2};
    const double qC[] = {1.0};
    ASSERT_EQ(VR_add_con_quadratic_struct(vc, 1, qCon, qV1, qV2, qC), 0);
    VRCB *cb = nullptr;
    const int cbCons[] = {2};
    ASSERT_EQ(VR_add_eval_callback(vc, 0, 1, cbCons, routine, &cb), 0);
    const int cbJacCons[] = {2, 2}, cbJacVars[] = {0, 3};
    ASSERT_EQ(VR_set_cb_grad(vc, cb, 0, nullptr, 2, cbJacCons, cbJacVars, routine), 0);
    const int cbH1[] = {0, 3}, cbH2[] = {3, 3};
    ASSERT_EQ(VR_set_cb_hess(vc, cb, 2, cbH1, cbH2, routine), 0);
    ASSERT_EQ(VR_set_var_primal_init_values_all(vc, x0), 0);
    ASSERT_EQ(VR_set_con_dual_init_values_all(vc, lambda0), 0);
    ASSERT_EQ(VR_set_var_dual_init_values_all(vc, lambda0 + 3), 0);
    ASSERT_EQ(VR_update(vc), 0) << in.newerOut.text;

    expectSameProblem(in.older, in.newer);
    EXPECT_EQ(in.older->jac_nnz, 7);
    EXPECT_EQ(in.older->hess_nnz, 5);
    EXPECT_EQ(in.older->num_added_cons, 1);
    EXPECT_EQ(in.olderOut.text, "");
}

// Least squares: three variables, two residuals, each given by a callback
// with the residual-Jacobian entries (0,0), (0,2), (1,1), (1,2).
TEST(OlderCompare, SameLeastSquaresArrays)
{
    Instances in;
    const double xLo[] = {-1.0, -2.0, -3.0}, xUp[] = {1.0, 2.0, 3.0};
    const int rsds[] = {0, 0, 1, 1}, vars[] = {0, 2, 1, 2};
    ASSERT_EQ(VRN_lsq_init_problem(in.older, 3, xLo, xUp, 2, nullptr, 4, vars, rsds, nullptr, nullptr), 0);

    VR_context *vc = in.newer;
    ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
    ASSERT_EQ(VR_set_var_lobnds_all(vc, xLo), 0);
    ASSERT_EQ(VR_set_var_upbnds_all(vc, xUp), 0);
    ASSERT_EQ(VR_add_rsds(vc, 2, nullptr), 0);
    VRCB *cb = nullptr;
    ASSERT_EQ(VR_add_lsq_eval_callback_all(vc, routine, &cb), 0);
    ASSERT_EQ(VR_set_cb_rsd_jac(vc, cb, 4, rsds, vars, routine), 0);
    ASSERT_EQ(VR_update(vc), 0) << in.newerOut.text;

    expectSameProblem(in.older, in.newer);
    EXPECT_EQ(in.older->rsd_jac_nnz, 4);
    EXPECT_EQ(values(in.older->rsd_jac_values, 4), (std::vector<double>{1, 1, 1, 1}));
}

}  // namespace

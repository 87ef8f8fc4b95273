// Results and statistics getters: values, violations, derivatives, counters,
// times and mixed-integer results, their argument checks and codes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/problem_arrays.h"
#include "api/results.h"
#include "core/timers.h"
#include "definition_fixture.h"
#include "vorano.h"

namespace {

using deftest::kInf;

// Plants results directly in the instance's arrays, so the getters are tested against known
// numbers without running a solve. The values are all different within an array, which makes a
// wrong index show up.
class Results : public deftest::DefinitionTest {
protected:
    // Three variables with values 1, 2, 3 and two constraints with values
    // 10, 20; multipliers 0.1, 0.2 (constraints) and 1, 2, 3 (variables).
    void SetUp() override
    {
        DefinitionTest::SetUp();
        ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
        ASSERT_EQ(VR_add_cons(vc, 2, nullptr), 0);
        // As a solve does: the multipliers in their whole-array layout.
        vrLambdaSync(vc);
        for (int j = 0; j < 3; ++j) {
            vc->app_x[j] = j + 1.0;
            // The multipliers of the two constraints come first and those of the variables follow,
            // so variable j sits at 2 + j and the whole array has five entries.
            vc->lambda[2 + j] = j + 1.0;
        }
        vc->lambda[0] = 0.1;
        vc->lambda[1] = 0.2;
        vc->con_values[0] = 10.0;
        vc->con_values[1] = 20.0;
        // Empties the collected messages, so that each test compares only the text its own calls
        // produce.
        take();
    }
    // A refusal of a getter leaves the instance usable.
    void expectMild()
    {
        EXPECT_FALSE(sticky());
        EXPECT_EQ(vc->s.eval_state, 0);
    }
};

TEST_F(Results, ValueGettersReadTheirArrays)
{
    double v[3] = {0, 0, 0};
    // Out of order on purpose: the values come back in the order of the request, so v[0] is
    // variable 2 with 3.0 and v[1] is variable 0 with 1.0.
    const int idx[] = {2, 0};
    ASSERT_EQ(VR_get_var_primal_values(vc, 2, idx, v), 0);
    EXPECT_EQ(v[0], 3.0);
    EXPECT_EQ(v[1], 1.0);
    ASSERT_EQ(VR_get_var_primal_values_all(vc, v), 0);
    EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{1, 2, 3}));
    double one = 0;
    // Variable 1 is read from lambda[2 + 1], which holds 2.0, while constraint 1 below is read
    // from lambda[1], which holds 0.2. A getter that forgot the offset would return 0.2 here.
    ASSERT_EQ(VR_get_var_dual_value(vc, 1, &one), 0);
    EXPECT_EQ(one, 2.0);
    ASSERT_EQ(VR_get_con_dual_value(vc, 1, &one), 0);
    EXPECT_EQ(one, 0.2);
    ASSERT_EQ(VR_get_con_values_all(vc, v), 0);
    EXPECT_EQ(v[0], 10.0);
    EXPECT_EQ(v[1], 20.0);
    ASSERT_EQ(VR_get_con_value(vc, 1, &one), 0);
    EXPECT_EQ(one, 20.0);
    ASSERT_EQ(VR_get_var_dual_values_all(vc, v), 0);
    EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(VR_get_con_values(vc, 0, nullptr, nullptr), 0);  // count 0: nothing to do
}

TEST_F(Results, BadIndexEndsTheCallAfterTheEntriesBeforeIt)
{
    double v[2] = {-1, -1};
    const int idx[] = {0, 5};
    // Index 0 is copied before index 5 is refused, so v[0] becomes 1.0 and v[1] keeps its -1. A
    // caller must not take the output as untouched after an error.
    EXPECT_EQ(VR_get_var_primal_values(vc, 2, idx, v), -528);
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], -1.0);
    EXPECT_EQ(take(), "ERROR: Variable index 5 outside of range.\n"
                      "       The index should be less than 3 and non-negative.\n");
    EXPECT_EQ(vc->s.return_code, -528);
    expectMild();
    double one = 0;
    // Unlike the refused residual constants, a refused getter sets no sticky error, so the next
    // valid call works at once.
    EXPECT_EQ(VR_get_var_primal_value(vc, 1, &one), 0);
    EXPECT_EQ(one, 2.0);
}

TEST_F(Results, ArgumentErrorsOfValueGetters)
{
    // The call is a plain function pointer, to which only a lambda without captures converts; that
    // is why the arrays the cases use are static.
    struct Case {
        const char *what;
        int (*call)(VR_context *);
        int code;
        const char *message;
    };
    static double out[4];
    static const int idx[] = {0, 1, 2, 3};
    // The single forms report under the name and parameter of the list form: a NULL given to
    // VR_get_var_primal_value() is announced as `values` of VR_get_var_primal_values().
    const Case cases[] = {
        {"negative count", [](VR_context *c) { return VR_get_var_dual_values(c, -1, idx, out); }, -526,
         "ERROR: The number of variables passed to VR_get_var_dual_values() must be non-negative.\n"},
        {"too many", [](VR_context *c) { return VR_get_con_values(c, 3, idx, out); }, -526,
         "ERROR: The number of constraints passed to VR_get_con_values() must not exceed 2.\n"},
        {"null indices", [](VR_context *c) { return VR_get_con_dual_values(c, 1, nullptr, out); }, -517,
         "ERROR: Parameter indexCons passed to VR_get_con_dual_values() is NULL.\n"},
        {"null values", [](VR_context *c) { return VR_get_con_values(c, 1, idx, nullptr); }, -517,
         "ERROR: Parameter c passed to VR_get_con_values() is NULL.\n"},
        {"single null", [](VR_context *c) { return VR_get_var_primal_value(c, 0, nullptr); }, -517,
         "ERROR: Parameter values passed to VR_get_var_primal_values() is NULL.\n"},
        {"single bad index", [](VR_context *c) { return VR_get_con_dual_value(c, 2, out); }, -510,
         "ERROR: Constraint index 2 outside of range.\n"
         "       The index should be less than 2 and non-negative.\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(vc), c.code) << c.what;
        EXPECT_EQ(take(), c.message) << c.what;
        EXPECT_EQ(vc->s.return_code, c.code) << c.what;
        expectMild();
    }
    EXPECT_EQ(VR_get_var_primal_values(nullptr, 1, idx, out), -516);
}

// A single read behaves as a list of one entry, and the count is checked before the index. With no
// constraints the count 1 exceeds 0, which gives -526; in the fixture with two constraints the
// same call with index 2 gives -510.
TEST_F(Results, SingleFormOnAnEmptyFamilyIsACountError)
{
    deftest::Collected sink;
    VR_context *c = make(&sink);
    ASSERT_EQ(VR_add_vars(c, 1, nullptr), 0);
    double v = 0;
    EXPECT_EQ(VR_get_con_value(c, 0, &v), -526);
    EXPECT_EQ(sink.text, "ERROR: The number of constraints passed to VR_get_con_values() must not exceed 0.\n");
    EXPECT_EQ(c->api_error, 0);
    // The residual family needs residuals (call order).
    EXPECT_EQ(VR_get_rsd_value(c, 0, &v), -515);
    VR_free(&c);
}

TEST_F(Results, ResidualValues)
{
    deftest::Collected sink;
    VR_context *c = make(&sink);
    ASSERT_EQ(VR_add_vars(c, 1, nullptr), 0);
    ASSERT_EQ(VR_add_rsds(c, 2, nullptr), 0);
    c->rsd_values[1] = 4.5;
    double r[2] = {0, 0};
    ASSERT_EQ(VR_get_rsd_values_all(c, r), 0);
    EXPECT_EQ(r[1], 4.5);
    EXPECT_EQ(VR_get_rsd_value(c, 2, r), -532);
    EXPECT_EQ(sink.text, "ERROR: Residual index 2 outside of range.\n"
                         "       The index should be less than 2 and non-negative.\n");
    VR_free(&c);
}

TEST_F(Results, VariableViolations)
{
    // The flag bnd is -1 below the lower bound and 1 above the upper one. The flag integral is -1
    // when the nearest integer lies below x (2.4 to 2) and 1 when it lies above (2.7 to 3); type 0
    // gets no such test. The violation is the larger distance: in the last row 12.4 is 2.4 over
    // its bound and 0.4 from an integer, so 2.4 is reported.
    struct Case {
        double x, lo, up;
        int type;
        int bnd, integral;
        double viol;
    };
    const Case cases[] = {
        {2.4, 0.0, 10.0, 1, 0, -1, 0.4},
        {2.7, 0.0, 10.0, 1, 0, 1, 0.3},
        {3.0 + 1e-9, 0.0, 10.0, 1, 0, 0, 1e-9},  // integral within mip_integer_tol
        {-1.0, 0.0, kInf, 0, -1, 0, 1.0},
        {-1.0, -1e20, kInf, 0, 0, 0, 0.0},  // the lower bound counts as infinite
        {11.0, 0.0, 10.0, 0, 1, 0, 1.0},
        {10.0 + 5e-7, 0.0, 10.0, 0, 0, 0, 5e-7},  // within the tolerance, still a violation
        {12.4, 0.0, 10.0, 2, 1, -1, 2.4},
    };
    // The relative and absolute tolerances are equal and the scale is 1, so a bound counts as
    // violated beyond 1e-6. The row at 10 + 5e-7 therefore has flag 0 but still reports its
    // distance.
    vc->opt.feastol = 1e-6;
    vc->opt.feastol_abs = 1e-6;
    vc->feas_error_scale = 1.0;
    vc->opt.mip_integer_tol = 1e-8;
    for (const Case &c : cases) {
        vc->app_x[0] = c.x;
        vc->app_xLoBnds[0] = c.lo;
        vc->app_xUpBnds[0] = c.up;
        vc->var_types[0] = c.type;
        // 9 is no valid flag and -1 no valid distance, so an output the getter failed to write
        // cannot pass for a result.
        int bnd = 9, integral = 9;
        double viol = -1;
        ASSERT_EQ(VR_get_var_viol(vc, 0, &bnd, &integral, &viol), 0);
        EXPECT_EQ(bnd, c.bnd) << c.x;
        EXPECT_EQ(integral, c.integral) << c.x;
        EXPECT_NEAR(viol, c.viol, 1e-12) << c.x;
    }
    // Any output may be absent.
    double viol = -1;
    // Variable 0 still holds the last row of the table, hence 2.4 again.
    ASSERT_EQ(VR_get_var_viol(vc, 0, nullptr, nullptr, &viol), 0);
    EXPECT_NEAR(viol, 2.4, 1e-12);
    EXPECT_EQ(VR_get_var_viol(vc, 3, nullptr, nullptr, &viol), -528);
}

TEST_F(Results, ConstraintViolations)
{
    vc->opt.feastol = 1e-6;
    vc->opt.feastol_abs = 1e-6;
    vc->feas_error_scale = 1.0;
    // Against the planted values 10 and 20, the upper bound 9 gives a violation of 10 - 9 = 1 with
    // flag 1, and the lower bound 25 gives 25 - 20 = 5 with flag -1.
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 9.0), 0);
    ASSERT_EQ(VR_set_con_lobnd(vc, 1, 25.0), 0);
    int infeas[2] = {9, 9};
    double viols[2] = {0, 0};
    ASSERT_EQ(VR_get_con_viols_all(vc, infeas, viols), 0);
    EXPECT_EQ(infeas[0], 1);
    EXPECT_EQ(viols[0], 1.0);
    EXPECT_EQ(infeas[1], -1);
    EXPECT_EQ(viols[1], 5.0);
    // The tolerances per constraint are used once this flag is set, so the array has to be there
    // before the next getter call. A tolerance of 10 covers the distance 5: the flag turns 0 and
    // the distance stays.
    vc->feastols_given = 1;
    vrn_malloc_double(vc, &vc->con_feastols, 2);
    vc->con_feastols[1] = 10.0;  // its own tolerance covers the violation
    ASSERT_EQ(VR_get_con_viol(vc, 1, &infeas[1], &viols[1]), 0);
    EXPECT_EQ(infeas[1], 0);
    EXPECT_EQ(viols[1], 5.0);
}

TEST_F(Results, DerivativeGettersAfterAnUpdate)
{
    // The entries are given out of order, as (1,2), (0,1) and (1,0). The getters return them by
    // constraint and then by variable, so row 1 reads as variables 0 and 2 with coefficients 1.0
    // and 3.0.
    const int cons[] = {1, 0, 1};
    const int vars[] = {2, 1, 0};
    const double coefs[] = {3.0, 2.0, 1.0};
    ASSERT_EQ(VR_add_con_linear_struct(vc, 3, cons, vars, coefs), 0);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 2, -4.0), 0);
    ASSERT_EQ(VR_update(vc), 0);

    int nnz = -1;
    ASSERT_EQ(VR_get_objgrad_nnz(vc, &nnz), 0);
    EXPECT_EQ(nnz, 1);
    int gi[3] = {-1, -1, -1};
    double gv[3] = {0, 0, 0};
    ASSERT_EQ(VR_get_objgrad_values(vc, gi, gv), 0);
    EXPECT_EQ(gi[0], 2);
    EXPECT_EQ(gv[0], -4.0);
    // The sparse form writes only the one nonzero and leaves the rest of the arrays alone; the
    // _all form below fills all three places, zeros included.
    EXPECT_EQ(gi[1], -1);
    ASSERT_EQ(VR_get_objgrad_values_all(vc, gv), 0);
    EXPECT_EQ(std::vector<double>(gv, gv + 3), (std::vector<double>{0, 0, -4.0}));

    ASSERT_EQ(VR_get_jacobian_nnz_one(vc, 1, &nnz), 0);
    EXPECT_EQ(nnz, 2);
    int jv[2] = {-1, -1};
    double jx[2] = {0, 0};
    ASSERT_EQ(VR_get_jacobian_values_one(vc, 1, jv, jx), 0);
    EXPECT_EQ(std::vector<int>(jv, jv + 2), (std::vector<int>{0, 2}));
    EXPECT_EQ(std::vector<double>(jx, jx + 2), (std::vector<double>{1.0, 3.0}));
    ASSERT_EQ(VR_get_jacobian_nnz_one(vc, 0, &nnz), 0);
    EXPECT_EQ(nnz, 1);

    // A refused count query still writes its output: the 7 is replaced by 0.
    nnz = 7;
    EXPECT_EQ(VR_get_jacobian_nnz_one(vc, 2, &nnz), -510);
    EXPECT_EQ(nnz, 0);
    EXPECT_EQ(take(), "ERROR: Constraint index 2 outside of range.\n"
                      "       The index should be less than 2 and non-negative.\n");
    // Both the index and the arrays are bad here, and -510 shows that the index is checked first.
    EXPECT_EQ(VR_get_jacobian_values_one(vc, -1, nullptr, nullptr), -510);  // index before the arrays
    take();
    EXPECT_EQ(VR_get_jacobian_values(vc, jv, nullptr, jx), -517);
    EXPECT_EQ(take(), "ERROR: Parameter indexVars passed to VR_get_jacobian_values() is NULL.\n");
    EXPECT_EQ(VR_get_objgrad_values(vc, gi, nullptr), -517);
    EXPECT_EQ(take(), "ERROR: Parameter objGrad passed to VR_get_objgrad_values() is NULL.\n");
    EXPECT_EQ(VR_get_hessian_values(vc, jv, jv, nullptr), -517);
    EXPECT_EQ(take(), "ERROR: Parameter hess passed to VR_get_hessian_values() is NULL.\n");
    expectMild();

    // The older getter returns values alone, so the caller depends on the order: 2.0 from row 0,
    // then 1.0 and 3.0 from row 1.
    double older[3] = {0, 0, 0};
    ASSERT_EQ(VRN_get_jacobian_values(vc, older), 0);
    EXPECT_EQ(std::vector<double>(older, older + 3), (std::vector<double>{2.0, 1.0, 3.0}));
    EXPECT_EQ(VRN_get_objgrad_values(vc, nullptr), -517);
    EXPECT_EQ(VRN_get_constraint_values(vc, nullptr), -517);
}

// The count getter reports exactly what the values getter writes, for
// every Hessian option.
TEST_F(Results, HessianCountMatchesTheEntriesWritten)
{
    // A three-entry Hessian is planted by hand: entry k sits at (k, 2) with value 10 + k. None of
    // these values equals the -7 used below to mark unwritten places.
    vc->hess_nnz = 3;
    vrn_malloc_int(vc, &vc->hess_index_vars1, 3);
    vrn_malloc_int(vc, &vc->hess_index_vars2, 3);
    vrn_malloc_double(vc, &vc->hess_values, 3);
    for (int k = 0; k < 3; ++k) {
        vc->hess_index_vars1[k] = k;
        vc->hess_index_vars2[k] = 2;
        vc->hess_values[k] = 10.0 + k;
    }
    // A return code of 1 comes with no entries written, but 0 does not promise any: option 2
    // without presolve returns 0 and writes nothing. The two settings of option 7 differ in both
    // presolve and lsqState, so the table does not tell which of them decides.
    struct Case {
        int hessopt, presolve, lsqState;
        int rc;
        int64_t written;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 3}, {7, 1, 0, 0, 3}, {7, 0, 1, 1, 0}, {2, 1, 0, 1, 0}, {3, 1, 0, 1, 0},
        {2, 0, 0, 0, 0}, {4, 0, 0, 1, 0}, {5, 0, 0, 1, 0}, {6, 0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        vc->hessopt_used = c.hessopt;
        vc->opt.presolve = c.presolve;
        vc->lsq_hess_state = c.lsqState;
        // One place more than the three entries, so a getter that writes too much is counted as 4
        // instead of going unnoticed.
        int rows[4], cols[4];
        double values[4];
        for (int k = 0; k < 4; ++k) {
            rows[k] = cols[k] = -7;
            values[k] = -7.0;
        }
        int64_t nnz = -1;
        ASSERT_EQ(VR_get_hessian_nnz(vc, &nnz), 0);
        EXPECT_EQ(VR_get_hessian_values(vc, rows, cols, values), c.rc) << c.hessopt;
        int64_t written = 0;
        while (written < 4 && values[written] != -7.0) ++written;
        EXPECT_EQ(written, c.written) << c.hessopt << " presolve " << c.presolve;
        // A caller sizes its arrays by the count getter, so the two must agree also where the
        // values getter returns 1 and writes nothing.
        EXPECT_EQ(nnz, written) << c.hessopt << " presolve " << c.presolve;
        if (written == 3) {
            EXPECT_EQ(rows[2], 2);
            EXPECT_EQ(cols[0], 2);
            EXPECT_EQ(values[1], 11.0);
        }
        double older[4] = {-7, -7, -7, -7};
        // The older getter follows the same rule: the same code, and its first place is written
        // exactly when the newer one wrote something.
        EXPECT_EQ(VRN_get_hessian_values(vc, older), c.rc);
        EXPECT_EQ(older[0] != -7.0, written > 0);
    }
}

TEST_F(Results, ScalarGettersAndTheirCodes)
{
    vc->obj_value = 4.25;
    // Successful getters leave this code alone, so VR_get_solution() can still report it below. A
    // refusal would replace it, which is why the failing calls come after that check.
    vc->s.return_code = -100;
    vc->num_fc_evals = 11;
    vc->num_iters = 5;
    vc->num_bar_iters = 3;
    vc->num_cg_iters = 2;
    // With the scale 10 the relative error is 1e-3 / 10 = 1e-4, while the absolute one stays 1e-3.
    vc->opt_error = 1e-3;
    vc->opt_error_scale = 10.0;
    vc->feas_error = 2e-4;
    vc->feas_error_scale = 0.0;  // no scale yet: the relative error is the absolute one

    double d = 0;
    int i = 0;
    ASSERT_EQ(VR_get_obj_value(vc, &d), 0);
    EXPECT_EQ(d, 4.25);
    ASSERT_EQ(VR_get_obj_type(vc, &i), 0);
    EXPECT_EQ(i, -1);
    ASSERT_EQ(VR_get_number_FC_evals(vc, &i), 0);
    EXPECT_EQ(i, 11);
    ASSERT_EQ(VR_get_number_iters(vc, &i), 0);
    EXPECT_EQ(i, 5);
    // The minor count is read from num_bar_iters and the major count from num_iters; the planted 3
    // and 5 tell them apart.
    EXPECT_EQ(VRN_get_number_minor_iters(vc), 3);
    EXPECT_EQ(VRN_get_number_major_iters(vc), 5);
    ASSERT_EQ(VR_get_number_cg_iters(vc, &i), 0);
    EXPECT_EQ(i, 2);
    ASSERT_EQ(VR_get_rel_opt_error(vc, &d), 0);
    EXPECT_DOUBLE_EQ(d, 1e-4);
    ASSERT_EQ(VR_get_abs_opt_error(vc, &d), 0);
    EXPECT_EQ(d, 1e-3);
    ASSERT_EQ(VR_get_rel_feas_error(vc, &d), 0);
    EXPECT_EQ(d, 2e-4);
    EXPECT_EQ(VRN_get_rel_feas_error(vc), 2e-4);

    int status = 0;
    // Five multipliers: two for the constraints and then three for the variables, so lambda[4]
    // belongs to variable 2.
    double x[3], lambda[5];
    ASSERT_EQ(VR_get_solution(vc, &status, &d, x, lambda), 0);
    EXPECT_EQ(status, -100);
    EXPECT_EQ(d, 4.25);
    EXPECT_EQ(x[2], 3.0);
    EXPECT_EQ(lambda[1], 0.2);
    EXPECT_EQ(lambda[4], 3.0);
    // The two arrays may be left out, but the status may not, as the -517 below shows.
    ASSERT_EQ(VR_get_solution(vc, &status, &d, nullptr, nullptr), 0);

    // Absent outputs and invalid instances.
    EXPECT_EQ(VR_get_solution(vc, nullptr, &d, x, lambda), -517);
    EXPECT_EQ(VR_get_obj_value(vc, nullptr), -517);
    EXPECT_EQ(VR_get_number_H_evals(vc, nullptr), -517);
    EXPECT_EQ(VR_get_solve_time_cpu(vc, nullptr), -517);
    EXPECT_EQ(VR_get_mip_abs_gap(vc, nullptr), -517);
    EXPECT_EQ(VR_get_number_GA_evals(nullptr, &i), -516);
    EXPECT_EQ(VR_get_rel_opt_error(nullptr, &d), -516);
    // The older accessors return the result itself, so the error code takes its place, here as a
    // double.
    EXPECT_EQ(VRN_get_abs_feas_error(nullptr), -516.0);
    EXPECT_EQ(VRN_get_number_HV_evals(nullptr), -516);
    EXPECT_EQ(VRN_get_solution(nullptr, &status, &d, x, lambda), -516);
    expectMild();
    // The sticky error stops the getters that check it, not the others.
    vc->api_error = 1;
    EXPECT_EQ(VR_get_obj_value(vc, &d), -515);
    EXPECT_EQ(VR_get_obj_type(vc, &i), 0);
}

TEST_F(Results, SolveTimeComesFromTheSolveOrTheMixedIntegerSearch)
{
    // Each source gets its own number, so the result shows which one was read: the solve entries
    // (2 and 1) while is_mip is 0, and the mixed-integer ones (5 and 3) once it is 1. The sums are
    // floats, and these values convert to double exactly.
    vc->timers->wall_sum[VRN_WT_SOLVE] = 2.0f;
    vc->timers->wall_sum[VRN_WT_MIP] = 5.0f;
    vc->timers->cpu_sum[0] = 1.0f;
    vc->timers->cpu_sum[2] = 3.0f;
    double t = 0;
    ASSERT_EQ(VR_get_solve_time_real(vc, &t), 0);
    EXPECT_EQ(t, 2.0);
    ASSERT_EQ(VR_get_solve_time_cpu(vc, &t), 0);
    EXPECT_EQ(t, 1.0);
    vc->is_mip = 1;
    ASSERT_EQ(VR_get_solve_time_real(vc, &t), 0);
    EXPECT_EQ(t, 5.0);
    ASSERT_EQ(VR_get_solve_time_cpu(vc, &t), 0);
    EXPECT_EQ(t, 3.0);
}

TEST_F(Results, MixedIntegerResults)
{
    vc->mip_num_nodes = 12;
    vc->mip_num_solves = 30;
    vc->mip_abs_gap = 0.5;
    vc->mip_rel_gap = 0.01;
    vc->incumbent_obj = -3.0;
    vc->mip_relaxation_bnd = -4.0;
    vc->mip_lastnode_obj = -3.5;
    int n = 0;
    double d = 0;
    ASSERT_EQ(VR_get_mip_number_nodes(vc, &n), 0);
    EXPECT_EQ(n, 12);
    ASSERT_EQ(VR_get_mip_number_solves(vc, &n), 0);
    EXPECT_EQ(n, 30);
    ASSERT_EQ(VR_get_mip_abs_gap(vc, &d), 0);
    EXPECT_EQ(d, 0.5);
    ASSERT_EQ(VR_get_mip_rel_gap(vc, &d), 0);
    EXPECT_EQ(d, 0.01);
    ASSERT_EQ(VR_get_mip_relaxation_bnd(vc, &d), 0);
    EXPECT_EQ(d, -4.0);
    ASSERT_EQ(VR_get_mip_lastnode_obj(vc, &d), 0);
    EXPECT_EQ(d, -3.5);

    double x[3] = {-1, -1, -1};
    // The objective -3.0 is already stored, yet 1 is returned: have_incumbent decides, not the
    // value. The code 1 is no refusal, and the caller's array keeps its -1.
    EXPECT_EQ(VR_get_mip_incumbent_obj(vc, &d), 1);  // no incumbent yet
    EXPECT_EQ(VR_get_mip_incumbent_x(vc, x), 1);
    EXPECT_EQ(x[0], -1.0);
    // The NULL check comes before the question of an incumbent, hence -517 and not 1.
    EXPECT_EQ(VR_get_mip_incumbent_x(vc, nullptr), -517);
    vc->have_incumbent = 1;
    // The array is made only now; it has to be in place before the getter copies from it, because
    // the flag is already set.
    vrn_malloc_double(vc, &vc->incumbent_x, 3);
    vc->incumbent_x[2] = 7.0;
    EXPECT_EQ(VR_get_mip_incumbent_obj(vc, &d), 0);
    EXPECT_EQ(d, -3.0);
    EXPECT_EQ(VR_get_mip_incumbent_x(vc, x), 0);
    EXPECT_EQ(x[2], 7.0);
    EXPECT_EQ(VRN_get_mip_num_nodes(nullptr), -516);
    EXPECT_EQ(VRN_get_mip_rel_gap(vc), 0.01);
}

TEST_F(Results, PresolveErrorReleaseAndOlderAccessors)
{
    // The outputs start at 5, which is none of the expected results, so each one is shown to be
    // written even when there is no error to report. Index -1 then stands for no item.
    int component = 5, index = 5, error = 5;
    double viol = 5.0;
    EXPECT_EQ(VR_get_presolve_error(vc, &component, &index, &error, &viol), 0);
    EXPECT_EQ(component, 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(viol, 0.0);
    EXPECT_EQ(VR_get_presolve_error(vc, nullptr, &index, &error, &viol), -517);

    char buf[8];
    // Eight bytes hold seven characters and the terminator, so the text is cut after the blank.
    // The 'x' filling makes sure that the terminator was written and not merely found.
    std::fill(buf, buf + 8, 'x');
    ASSERT_EQ(VR_get_release(8, buf), 0);
    EXPECT_EQ(std::string(buf), "Vorano ");
    char untouched[2] = {'x', 'x'};
    // With length 0 there is no room even for the terminator, so the call is refused and the
    // buffer is left alone.
    EXPECT_EQ(VR_get_release(0, untouched), -521);
    EXPECT_EQ(untouched[0], 'x');

    // Warm-start status words exist once a preparation made them.
    EXPECT_EQ(VRN_getVarStatus(vc, 0), 0);
    EXPECT_EQ(VRN_setVarStatus(vc, 0, 3), 0);
    // Before this call the status setter returned 0 without having words to write to. Afterwards a
    // status is really kept: the 2 set for constraint 1 is read back.
    ASSERT_EQ(VR_update(vc), 0);
    EXPECT_EQ(VRN_setConStatus(vc, 1, 2), 0);
    EXPECT_EQ(VRN_getConStatus(vc, 1), 2);
    EXPECT_EQ(VRN_getVarStatus(nullptr, 0), -516);

    EXPECT_EQ(VRN_set_puts_callback(vc, &deftest::Collected::puts), 0);
    EXPECT_EQ(vc->puts_user_data, &out);  // the user pointer stays
}

}  // namespace

// First and second derivatives, the new-point notice and the
// perturbed point of a finite-difference product.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "eval/eval_fixture.h"

using namespace evaltest;

namespace {

// Full Hessian of the Lagrangian of the fixture model at kX: the user part,
// the objective's x1^2 (2 at (1,1), objective only) and c1's x0 x2
// (1 at (0,2), weighted by l1).
double fullHessian(int a, int b, double sigma, double l0, double l1, bool objectiveQuad)
{
    // Only the user part takes sigma. The 2.0 below is added unweighted, so the result is right
    // only when objectiveQuad is true with sigma 1 or false with sigma 0, as the calls here pair
    // them.
    double H[3][3];
    userHessian(kX, sigma, l0, H);
    double v = H[a][b];
    if (a == 1 && b == 1 && objectiveQuad) v += 2.0;
    // Set on both sides of the diagonal because the product test sums whole rows; the
    // upper-triangle loops read only (0,2).
    if ((a == 0 && b == 2) || (a == 2 && b == 0)) v += l1;
    return v;
}

TEST_F(EvalTest, GradientAddsLinearAndQuadraticParts)
{
    buildModel(true, true);
    update();
    // The -7.0 fill makes any entry that is skipped, or added to rather than overwritten, miss its
    // expected value.
    std::vector<double> g(3, -7.0), jac(static_cast<size_t>(vc->jac_nnz), -7.0);
    ASSERT_EQ(callbackForGA(vc, kX, nullptr, nullptr, nullptr, g.data(), jac.data(), nullptr, nullptr, nullptr), 1);
    const auto ge = expectedGrad();
    const auto J = expectedJac();
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(g[j], ge[j], 1e-15);
    // Two constraints by three variables: all six positions are in the pattern, so the loop below
    // can look up every (i, j).
    ASSERT_EQ(vc->jac_nnz, 6);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(jac[jacPos(i, j)], J[i][j], 1e-15) << i << "," << j;
    EXPECT_EQ(script.gaCalls, 1);
}

TEST_F(EvalTest, GradientCountsFollowGradopt)
{
    struct Case {
        int gradopt, ga, fc;
    };
    // The model has three variables, so gradopt 4 counts one function evaluation per variable (3)
    // and gradopt 5 two (6). Options 2 and 3 add to neither counter.
    const Case cases[] = {{1, 1, 0}, {4, 0, 3}, {5, 0, 6}, {2, 0, 0}, {3, 0, 0}};
    buildModel(true, true);
    update();
    std::vector<double> g(3), jac(static_cast<size_t>(vc->jac_nnz));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.gradopt);
        vc->opt.gradopt = k.gradopt;
        // All cases share one context, so without this reset each row would also see the counts of
        // the rows before it.
        vc->num_ga_evals = vc->num_fc_evals = 0;
        ASSERT_EQ(callbackForGA(vc, kX, nullptr, nullptr, nullptr, g.data(), jac.data(), nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(vc->num_ga_evals, k.ga);
        EXPECT_EQ(vc->num_fc_evals, k.fc);
    }
}

TEST_F(EvalTest, GradientFailuresAreFatal)
{
    buildModel(true, true);
    update();
    std::vector<double> g(3), jac(static_cast<size_t>(vc->jac_nnz));
    for (int code : {VR_RC_EVAL_ERR, -3, VR_RC_USER_TERMINATION}) {
        SCOPED_TRACE(code);
        script.gaCode = code;
        out.text.clear();
        // The previous pass left the state at VRN_STATE_DONE; putting it back makes the check
        // below depend on this call alone.
        vc->s.eval_state = VRN_STATE_EVAL_GA;
        EXPECT_EQ(callbackForGA(vc, kX, nullptr, nullptr, nullptr, g.data(), jac.data(), nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(vc->s.eval_state, VRN_STATE_DONE);
        // Only VR_RC_EVAL_ERR survives as the return code. A request to terminate from the
        // gradient routine ends as VR_RC_CALLBACK_ERR, unlike the new-point routine, where it is
        // kept.
        EXPECT_EQ(vc->s.return_code, code == VR_RC_EVAL_ERR ? VR_RC_EVAL_ERR : VR_RC_CALLBACK_ERR);
        // The message folds less than the return code does: -3 is printed as VR_RC_CALLBACK_ERR,
        // but a termination request is printed with its own value.
        const int folded = code == -3 ? VR_RC_CALLBACK_ERR : code;
        EXPECT_EQ(out.text, "ERROR: User routine for grad_callback returned " + std::to_string(folded) +
                                ".\n       Could not evaluate first derivatives at the current point.\n");
        // The script still fails here; evaluateGA reports that as -1, where callbackForGA turned
        // it into 0.
        EXPECT_EQ(evaluateGA(vc, kX, nullptr, nullptr, nullptr, g.data(), jac.data(), nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
                  -1);
    }
}

TEST_F(EvalTest, DerivativesWithTheFunctionsUnderEvalFcga)
{
    buildModel(true, true);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "eval_fcga", 1), 0);
    update();
    double obj, c[2];
    ASSERT_EQ(fc(kX, &obj, c), 0);
    // The function evaluation alone has already counted a gradient evaluation, before
    // callbackForGA is reached.
    EXPECT_EQ(vc->num_ga_evals, 1);
    std::vector<double> g(3), jac(static_cast<size_t>(vc->jac_nnz));
    // g and jac are new, zero-filled arrays, so correct values in them must have been delivered by
    // this call from what the combined evaluation left behind.
    ASSERT_EQ(callbackForGA(vc, kX, nullptr, nullptr, nullptr, g.data(), jac.data(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(script.gaCalls, 1);  // only the combined call
    const auto ge = expectedGrad();
    const auto J = expectedJac();
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(g[j], ge[j], 1e-15);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(jac[jacPos(i, j)], J[i][j], 1e-15);
}

TEST_F(EvalTest, HessianAndProducts)
{
    buildModel(true, true);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "hessopt", VR_HESSOPT_EXACT), 0);
    update();
    ASSERT_EQ(vc->hessopt_used, 1);
    // One multiplier for each of the two constraints, then one for each of the three variables.
    // The variable part is zero, and only the first two enter the expected Hessian.
    const double lambda[5] = {0.7, -1.3, 0, 0, 0};
    struct Case {
        int type;
        double sigma;
    };
    // EVALH_NO_F leaves the objective out, which the expected values express as sigma 0 together
    // with no x1^2 term.
    for (Case k : {Case{EVALH, 1.0}, Case{EVALH_NO_F, 0.0}}) {
        SCOPED_TRACE(k.type);
        std::vector<double> h(static_cast<size_t>(vc->hess_nnz), 9.0);
        ASSERT_EQ(callbackForH(vc, k.type, kX, lambda, nullptr, nullptr, nullptr, nullptr, h.data(), nullptr, nullptr), 1);
        for (int a = 0; a < 3; ++a)
            for (int b = a; b < 3; ++b) {
                const int64_t p = hessPos(a, b);
                const double e = fullHessian(a, b, k.sigma, lambda[0], lambda[1], k.type == EVALH);
                // A negative position means the pair is not in the stored pattern, which is
                // allowed only where the true entry is zero.
                if (p < 0)
                    EXPECT_EQ(e, 0.0) << a << "," << b;
                else
                    EXPECT_NEAR(h[p], e, 1e-15) << a << "," << b;
            }
    }
    EXPECT_EQ(vc->num_h_evals, 2);

    // Products: the vector passed in is replaced by H v.
    vc->hessopt_used = 5;
    const double v[3] = {1.0, -2.0, 0.5};
    for (Case k : {Case{EVALHV, 1.0}, Case{EVALHV_NO_F, 0.0}}) {
        SCOPED_TRACE(k.type);
        double hv[3] = {v[0], v[1], v[2]};
        ASSERT_EQ(callbackForH(vc, k.type, kX, lambda, nullptr, nullptr, nullptr, nullptr, nullptr, hv, nullptr), 1);
        for (int a = 0; a < 3; ++a) {
            double e = 0;
            // With v = (1, -2, 0.5), the x1^2 term adds 2 * -2 = -4 to row 1 under EVALHV only.
            // The x0 x2 term adds -1.3 * 0.5 = -0.65 to row 0 and -1.3 * 1 = -1.3 to row 2 in both
            // cases.
            for (int b = 0; b < 3; ++b) e += fullHessian(a, b, k.sigma, lambda[0], lambda[1], k.type == EVALHV) * v[b];
            EXPECT_NEAR(hv[a], e, 1e-14) << a;
        }
    }
    EXPECT_EQ(vc->num_hv_evals, 2);

    // Quasi-Newton options evaluate nothing.
    vc->hessopt_used = 2;
    double untouched[3] = {4, 5, 6};
    EXPECT_EQ(callbackForH(vc, EVALH, kX, lambda, nullptr, nullptr, nullptr, nullptr, untouched, untouched, nullptr), 1);
    EXPECT_EQ(untouched[0], 4.0);
    // Two Hessians and two products make four calls of the same scripted routine; the quasi-Newton
    // request added none.
    EXPECT_EQ(script.hCalls, 4);

    // A failing routine ends the solve.
    vc->hessopt_used = 1;
    script.hCode = VR_RC_EVAL_ERR;
    std::vector<double> h(static_cast<size_t>(vc->hess_nnz));
    EXPECT_EQ(callbackForH(vc, EVALH, kX, lambda, nullptr, nullptr, nullptr, nullptr, h.data(), nullptr, nullptr), 0);
    EXPECT_EQ(vc->s.return_code, VR_RC_EVAL_ERR);
    EXPECT_EQ(vc->s.eval_state, VRN_STATE_DONE);
    EXPECT_EQ(out.text, "ERROR: User routine for hess_callback returned -502.\n"
                        "       Could not evaluate second derivatives at the current point.\n"
                        "       No further progress can be made.\n");
}

TEST_F(EvalTest, FeasibilitySubproblemHessianLeavesCallersMultipliers)
{
    buildModel(true, true);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "hessopt", VR_HESSOPT_EXACT), 0);
    update();
    // The model is its own parent: nonlinear objective, c0 from the
    // callback and c1 quadratic (both nonlinear).
    EvalWrapperType w{};
    // The sizes repeat those of the fixture model, so the same multipliers and Hessian positions
    // serve both parent and subproblem.
    w.is_feaspump = 1;
    w.parent_num_vars = 3;
    w.parent_num_cons = 2;
    w.sub_num_vars = 3;
    w.parent_hess_nnz = vc->hess_nnz;
    w.parent_vc = vc;
    vc->is_subproblem = 1;
    vc->subproblem_type = VRN_SUB_FEASPUMP;
    const double lambda[2] = {0.7, -1.3};
    std::vector<double> h(static_cast<size_t>(vc->hess_nnz));
    ASSERT_EQ(callbackForH(vc, EVALH, kX, lambda, nullptr, nullptr, nullptr, nullptr, h.data(), nullptr, &w), 1);
    // The caller's array has to come back unchanged even though the subproblem weights the
    // objective differently.
    EXPECT_EQ(lambda[0], 0.7);
    EXPECT_EQ(lambda[1], -1.3);
    // The objective's curvature enters with weight 1e-20 only.
    for (int a = 0; a < 3; ++a)
        for (int b = a; b < 3; ++b) {
            const int64_t p = hessPos(a, b);
            if (p >= 0) {
                // Sigma 0 is expected although the objective is not fully absent: a contribution
                // near 1e-20 disappears within the 1e-15 tolerance.
                EXPECT_NEAR(h[p], fullHessian(a, b, 0.0, lambda[0], lambda[1], false), 1e-15) << a << b;
            }
        }
    // No nonlinear constraint with a multiplier: the Hessian is zero.
    const double zero[2] = {0.0, 0.0};
    // h still holds the first call's values, so the zeros must be written by this call. The
    // comparison is exact, so even the 2e-20 that x1^2 would give at weight 1e-20 has to be gone.
    ASSERT_EQ(callbackForH(vc, EVALH, kX, zero, nullptr, nullptr, nullptr, nullptr, h.data(), nullptr, &w), 1);
    for (double v : h) EXPECT_EQ(v, 0.0);
}

// One row: the value the routine returns and the debug level, then the expected result, return
// code and exact output. A result of 1 lets the solve go on.
struct NewPointCase {
    int routine;
    int debug;
    int result;
    int returnCode;
    const char *text;
};

// Returns whatever int the user pointer refers to, so the test can change the outcome between
// calls without registering the routine again.
int newPoint(VR_context *, const double *, const double *, void *user) { return *static_cast<int *>(user); }
int newPointThrows(VR_context *, const double *, const double *, void *) { throw std::runtime_error("no"); }

TEST_F(EvalTest, NewPointNotice)
{
    // Zero and positive values both continue. A termination request is silent unless debug is on,
    // and any other negative value, such as -7, becomes VR_RC_CALLBACK_ERR while the message keeps
    // the raw number.
    const NewPointCase cases[] = {
        {0, 0, 1, 0, ""},
        {5, 0, 1, 0, ""},
        {VR_RC_USER_TERMINATION, 0, 0, VR_RC_USER_TERMINATION, ""},
        {VR_RC_USER_TERMINATION, 1, 0, VR_RC_USER_TERMINATION, "\nEXIT: User routine for newptCallback returned -504.\n"},
        {-7, 0, 0, VR_RC_CALLBACK_ERR,
         "ERROR: User routine for newptCallback returned -7.\n       User's newpoint operation failed.\n"},
    };
    ASSERT_EQ(VR_add_vars(vc, 1, nullptr), 0);
    EXPECT_EQ(callbackForNewPoint(vc, vc, kX, nullptr), 1);  // no routine
    int code = 0;
    // The address of code is registered, not its value, so code has to stay alive for as long as
    // newPoint can be called.
    ASSERT_EQ(VR_set_newpt_callback(vc, newPoint, &code), 0);
    for (const NewPointCase &k : cases) {
        SCOPED_TRACE(k.routine);
        code = k.routine;
        vc->opt.debug = k.debug;
        // A failing row leaves its code and VRN_STATE_DONE behind; both are reset so that a
        // continuing row can be seen to leave them alone.
        vc->s.return_code = 0;
        vc->s.eval_state = VRN_STATE_NEWPOINT;
        out.text.clear();
        EXPECT_EQ(callbackForNewPoint(vc, vc, kX, nullptr), k.result);
        EXPECT_EQ(vc->s.return_code, k.returnCode);
        EXPECT_EQ(vc->s.eval_state, k.result == 1 ? VRN_STATE_NEWPOINT : VRN_STATE_DONE);
        EXPECT_EQ(out.text, k.text);
    }
    vc->opt.debug = 0;
    ASSERT_EQ(VR_set_newpt_callback(vc, newPointThrows, nullptr), 0);
    // An exception from the routine must not escape; it is reported like a failing return value.
    EXPECT_EQ(callbackForNewPoint(vc, vc, kX, nullptr), 0);
    EXPECT_EQ(vc->s.return_code, VR_RC_CALLBACK_ERR);
}

TEST_F(EvalTest, PerturbedPointOfAProduct)
{
    const double zero[2] = {0, 0}, x[2] = {3, 4}, v[2] = {1, -2};
    double xpv[2], t = 0;
    // At the origin the step must not vanish: it stays at 1e-7 whatever the size of v.
    setxpv(vc, 2, zero, v, xpv, &t);
    EXPECT_DOUBLE_EQ(t, 1e-7);
    setxpv(vc, 2, x, v, xpv, &t);
    // The point (3, 4) has Euclidean length 5, and the step fits 1e-7 * (1 + 5) = 6e-7. The second
    // component then moves by -2 * 6e-7.
    EXPECT_DOUBLE_EQ(t, 6e-7);
    EXPECT_DOUBLE_EQ(xpv[0], 3 + 6e-7);
    EXPECT_DOUBLE_EQ(xpv[1], 4 - 12e-7);
}

}  // namespace

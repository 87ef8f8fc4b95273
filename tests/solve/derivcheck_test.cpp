// The derivative checker against the hand-worked model of eval_fixture.h:
// exact routines pass, one corrupted element gives one report block, the
// pattern checks find what the declared patterns lack, and the outcome the
// solve entry ends with.
#include <cmath>
#include <string>
#include <vector>

#include "eval/eval_fixture.h"
#include "solve/derivcheck.h"

using namespace evaltest;

namespace {

// Faults the test routines put into otherwise exact derivatives.
struct Faults {
    int gradElement = -1;   // objective-gradient entry made wrong
    int jacElement = -1;    // record Jacobian entry made wrong
    int hessElement = -1;   // record Hessian entry made wrong
    double error = 1e-3;
    int hessCode = 0;       // returned by the Hessian routine
};
// The routines below hand their user pointer on to the model's routines, so the faults reach them
// through this global. It outlives a test, which is why SetUp() resets it.
Faults g_faults;

int faultyGrad(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    // The exact model runs first and the error is added to its results. The return code stays the
    // model's, because a wrong derivative has to look like a successful evaluation.
    const int rc = modelGrad(vc, cb, req, res, user);
    if (g_faults.gradElement >= 0) res->objGrad[g_faults.gradElement] += g_faults.error;
    if (g_faults.jacElement >= 0) res->jac[g_faults.jacElement] += g_faults.error;
    return rc;
}

int faultyHess(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    const int rc = modelHess(vc, cb, req, res, user);
    if (g_faults.hessElement >= 0) {
        // One routine answers both kinds of request: a non-null hessVec asks for a Hessian-vector
        // product. The fault index then means a component of the product, and otherwise an entry
        // of the record's Hessian pattern.
        if (res->hessVec != nullptr)
            res->hessVec[g_faults.hessElement] += g_faults.error;
        else
            res->hess[g_faults.hessElement] += g_faults.error;
    }
    // A nonzero hessCode replaces the model's result even though the values have been written,
    // which imitates a routine that reports failure.
    return g_faults.hessCode != 0 ? g_faults.hessCode : rc;
}

// Gradient routine of a record whose Jacobian pattern names x0 and x1 of
// c0 = x0 x1 x2 but not x2.
int gradWithoutX2(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *)
{
    const double *x = req->x;
    res->objGrad[0] = 2 * x[0] * x[1];
    res->objGrad[1] = x[0] * x[0];
    res->objGrad[2] = std::cos(x[2]);
    // Only two slots, for x0 and x1, matching the pattern the test registers. The partial by x2,
    // x0 x1, has nowhere to go, while the objective gradient above stays complete.
    res->jac[0] = x[1] * x[2];
    res->jac[1] = x[0] * x[2];
    return 0;
}

// Hessian routine whose pattern lacks (1, 2).
int hessWithout12(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *)
{
    double H[3][3];
    userHessian(req->x, *req->sigma, req->lambda[0], H);
    // The order must match the h1 and h2 arrays registered with this routine. (1, 1) is absent
    // too, but neither x0^2 x1 + sin(x2) nor x0 x1 x2 has curvature in x1 alone, so only (1, 2) is
    // a real gap.
    const int pat[4][2] = {{0, 0}, {0, 1}, {0, 2}, {2, 2}};
    for (int k = 0; k < 4; ++k) res->hess[k] = H[pat[k][0]][pat[k][1]];
    return 0;
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// None of these four texts is the beginning of another, so counting one kind does not pick up
// blocks of a different kind; the Hessian-vector text, for instance, does not match the Hessian
// one.
const char *const kGradBlock = "WARNING: The discrepancy for the objective gradient element";
const char *const kJacBlock = "WARNING: The discrepancy for the Jacobian element";
const char *const kHessBlock = "WARNING: The discrepancy for the Hessian element";
const char *const kProductBlock = "WARNING: The discrepancy for the Hessian-vector product element";

class DerivCheckTest : public EvalTest {
protected:
    void SetUp() override
    {
        EvalTest::SetUp();
        g_faults = Faults{};
    }

    // The fixture model with the faulty routines at the fixture's point and
    // multipliers (l0 = 0.7, l1 = -1.3).
    void buildChecked()
    {
        // The record's routines are swapped for their faulty twins (the
        // patterns stay those of the fixture).
        VRCB *cb = buildModel(true, true);
        // Swapping the pointers on the finished record leaves its declared patterns alone, so a
        // reported fault comes from a value and not from the structure.
        cb->gradCallback = faultyGrad;
        cb->hessCallback = faultyHess;
        update();
        setPoint();
    }

    // Writes straight into the instance's arrays; each caller runs it after update().
    void setPoint()
    {
        for (int j = 0; j < 3; ++j) vc->app_x[j] = kX[j];
        vc->no_init_x = 0;
        const double lam[2] = {0.7, -1.3};
        // Constraint multipliers come first and those of the variable bounds follow, all zero. lam
        // serves at most two constraints; a model with one takes just 0.7.
        for (int i = 0; i < vc->num_cons + vc->num_vars; ++i) vc->lambda[i] = i < vc->num_cons ? lam[i] : 0.0;
        vc->no_init_lambda = 0;
        // Tests that want another Hessian option must set it after this call, or it is overwritten
        // here.
        vc->hessopt_used = VR_HESSOPT_EXACT;
    }

    // Selects the derivatives through the option and the difference method through the argument.
    // The result is 0 for a pass, 1 for a first-derivative fault, 2 for a second-derivative fault
    // and negative when the Hessian could not be evaluated.
    int check(int which, int type)
    {
        vc->opt.derivcheck = which;
        return checkDerivsByCallback(vc, vc->app_x, vc->lambda, type, vc->user_params, kVrnDerivCheckAbsTol, 1e-6);
    }
};

TEST_F(DerivCheckTest, ExactDerivativesPassEveryCheck)
{
    buildChecked();
    for (int type : {VR_DERIVCHECK_FORWARD, VR_DERIVCHECK_CENTRAL})
        for (int which : {VR_DERIVCHECK_FIRST, VR_DERIVCHECK_SECOND, VR_DERIVCHECK_ALL}) {
            SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(which));
            // Clearing before each of the six combinations makes the counts below belong to one
            // run; even the check of all derivatives prints a single pass line.
            out.text.clear();
            EXPECT_EQ(check(which, type), 0) << out.text;
            EXPECT_EQ(count(out.text, "Derivative check passed.\n"), 1u);
            EXPECT_EQ(count(out.text, "WARNING"), 0u) << out.text;
        }
}

// One wrong element among exact ones: exactly one block of its kind, the
// result of its check, and -523 in return_code.
TEST_F(DerivCheckTest, OneWrongElementGivesOneBlock)
{
    struct Case {
        const char *name;
        int which;
        int type;
        // A pointer to member lets each row pick which kind of derivative to corrupt, so one loop
        // covers all three kinds.
        int Faults::*field;
        int element;
        const char *block;
        // Tells which check found the fault: 1 for first derivatives, 2 for second. In the rows
        // that run both checks this is what separates a wrong gradient from a wrong Hessian.
        int result;
    };
    const Case cases[] = {
        {"gradient forward", VR_DERIVCHECK_FIRST, VR_DERIVCHECK_FORWARD, &Faults::gradElement, 1, kGradBlock, 1},
        {"gradient central", VR_DERIVCHECK_FIRST, VR_DERIVCHECK_CENTRAL, &Faults::gradElement, 2, kGradBlock, 1},
        {"Jacobian forward", VR_DERIVCHECK_FIRST, VR_DERIVCHECK_FORWARD, &Faults::jacElement, 0, kJacBlock, 1},
        {"Hessian forward", VR_DERIVCHECK_SECOND, VR_DERIVCHECK_FORWARD, &Faults::hessElement, 1, kHessBlock, 2},
        {"Hessian central", VR_DERIVCHECK_SECOND, VR_DERIVCHECK_CENTRAL, &Faults::hessElement, 4, kHessBlock, 2},
        {"both, gradient wrong", VR_DERIVCHECK_ALL, VR_DERIVCHECK_CENTRAL, &Faults::gradElement, 0, kGradBlock, 1},
        {"both, Hessian wrong", VR_DERIVCHECK_ALL, VR_DERIVCHECK_CENTRAL, &Faults::hessElement, 2, kHessBlock, 2},
    };
    buildChecked();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        g_faults = Faults{};
        // The member access k.field binds before .*, so the first row amounts to
        // g_faults.gradElement = 1. The reset above keeps the previous row's fault from staying
        // active.
        g_faults.*k.field = k.element;
        out.text.clear();
        // Cleared so that the code tested at the end of the turn was set by this row's run.
        vc->s.return_code = 0;
        EXPECT_EQ(check(k.which, k.type), k.result);
        // One block in total and, on the next line, one of the expected kind: together they rule
        // out a second report of any other kind.
        EXPECT_EQ(count(out.text, "\nWARNING: The discrepancy"), 1u) << out.text;
        EXPECT_EQ(count(out.text, k.block), 1u) << out.text;
        EXPECT_EQ(count(out.text, "Derivative check failed.\n"), 1u);
        EXPECT_EQ(count(out.text, "passed"), 0u);
        EXPECT_EQ(vc->s.return_code, VR_RC_DERIV_CHECK_FAILED);
    }
}

TEST_F(DerivCheckTest, WrongGradientBlockNamesTheVariableAndValues)
{
    buildChecked();
    // Once variables are named, the report uses the name in place of the x[1] form, so entry 1 has
    // to appear as beta.
    const char *names[3] = {"alpha", "beta", "gamma"};
    ASSERT_EQ(VR_set_var_names_all(vc, names), 0);
    g_faults.gradElement = 1;
    EXPECT_EQ(check(VR_DERIVCHECK_FIRST, VR_DERIVCHECK_CENTRAL), 1);
    EXPECT_NE(out.text.find("     corresponding to variable beta,\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("     exceeds the derivative check relative tolerance of 1.000000e-06.\n"),
              std::string::npos);
    // Analytic value: d/dx1 of x0^2 x1 + 2 x0 + x1^2 at kX, plus the fault.
    char line[128];
    // The width and precision must equal those of the report, as the line is searched for as text.
    // With x0 = 1 and x1 = 2 the value is 1 + 4 + 0.001 = 5.001; it covers the whole model's
    // gradient, not just the callback's share.
    std::snprintf(line, sizeof line, "     analytic (user-supplied) value = %20.12e,\n",
                  kX[0] * kX[0] + 2 * kX[1] + 1e-3);
    EXPECT_NE(out.text.find(line), std::string::npos) << out.text;
}

TEST_F(DerivCheckTest, MissingJacobianEntryGivesPatternWarning)
{
    EXPECT_EQ(VR_add_vars(vc, 3, nullptr), 0);
    EXPECT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    VRCB *cb = nullptr;
    const int cons[1] = {0};
    ASSERT_EQ(VR_add_eval_callback(vc, 1, 1, cons, modelFunc, &cb), 0);
    ASSERT_EQ(VR_set_cb_user_params(vc, cb, &script), 0);
    // The gradient pattern is complete, but the Jacobian pattern has only (0, 0) and (0, 1), so
    // the dependence of c0 on x2 is left undeclared.
    const int gv[3] = {0, 1, 2}, jc[2] = {0, 0}, jv[2] = {0, 1};
    ASSERT_EQ(VR_set_cb_grad(vc, cb, 3, gv, 2, jc, jv, gradWithoutX2), 0);
    update();
    setPoint();
    for (int type : {VR_DERIVCHECK_FORWARD, VR_DERIVCHECK_CENTRAL}) {
        SCOPED_TRACE(type);
        out.text.clear();
        // An entry missing from the pattern fails the first check just as a wrong value does,
        // although no discrepancy block is printed for it.
        EXPECT_EQ(check(VR_DERIVCHECK_FIRST, type), 1);
        EXPECT_EQ(count(out.text, "WARNING: Nonzero constraint derivative found with no Jacobian element.\n"), 1u)
            << out.text;
        EXPECT_EQ(count(out.text, "         Sparsity pattern of Jacobian may be wrong.\n"), 1u);
        EXPECT_EQ(count(out.text, "@c["), 1u);
        // d c0 / d x2 = x0 x1 = 2.
        char line[64];
        // c0 is linear in x2, so its difference quotient is 2 apart from rounding, and both
        // methods print the same digits.
        std::snprintf(line, sizeof line, "         @c[0]/@x[2] = %15.7e\n", 2.0);
        EXPECT_NE(out.text.find(line), std::string::npos) << out.text;
        EXPECT_EQ(count(out.text, "\nWARNING: The discrepancy"), 0u);
    }
}

TEST_F(DerivCheckTest, HessianPatternAndProductChecks)
{
    {
        SCOPED_TRACE("pattern without (1, 2)");
        VRCB *cb = buildModel(true, false);
        // Upper-triangle pairs (0, 0), (0, 1), (0, 2) and (2, 2), in the order in which
        // hessWithout12 writes its values.
        const int h1[4] = {0, 0, 0, 2}, h2[4] = {0, 1, 2, 2};
        ASSERT_EQ(VR_set_cb_hess(vc, cb, 4, h1, h2, hessWithout12), 0);
        update();
        setPoint();
        EXPECT_EQ(check(VR_DERIVCHECK_SECOND, VR_DERIVCHECK_CENTRAL), 2);
        EXPECT_EQ(count(out.text, "WARNING: Nonzero second derivative found with no Hessian element.\n"), 1u)
            << out.text;
        // d2 L / dx1 dx2 = l0 x0 = 0.7.
        char line[64];
        std::snprintf(line, sizeof line, "         Hess[1,2] = %15.7e\n", 0.7);
        EXPECT_NE(out.text.find(line), std::string::npos) << out.text;
        EXPECT_EQ(count(out.text, "Hess["), 1u);
    }
    // The second half needs a model with the full pattern, so it starts on a new instance. The
    // output callback belongs to the instance and has to be set again.
    VR_free(&vc);
    ASSERT_EQ(VR_new(&vc), 0);
    vc->puts_callback = &Captured::puts;
    vc->puts_user_data = &out;
    buildChecked();
    // Must follow buildChecked(), whose setPoint() selects the exact Hessian.
    vc->hessopt_used = VR_HESSOPT_PRODUCT;
    for (int type : {VR_DERIVCHECK_FORWARD, VR_DERIVCHECK_CENTRAL}) {
        SCOPED_TRACE(type);
        g_faults = Faults{};
        out.text.clear();
        EXPECT_EQ(check(VR_DERIVCHECK_SECOND, type), 0) << out.text;
        EXPECT_NE(out.text.find("Maximum relative difference in the Hessian product    = "), std::string::npos);
        // In product mode this corrupts component 1 of the vector that comes back, by the larger
        // error set on the next line; the reset at the top of each turn restores both.
        g_faults.hessElement = 1;
        g_faults.error = 0.1;
        out.text.clear();
        EXPECT_EQ(check(VR_DERIVCHECK_SECOND, type), 2);
        EXPECT_EQ(count(out.text, kProductBlock), 1u) << out.text;
    }
}

// A Hessian check that cannot evaluate after a clean first check ends as a
// failure: never the pass line, and the solve stops with -523.
TEST_F(DerivCheckTest, FailedHessianEvaluationIsNoPass)
{
    buildChecked();
    for (int code : {VR_RC_EVAL_ERR, VR_RC_CALLBACK_ERR}) {
        SCOPED_TRACE(code);
        g_faults.hessCode = code;
        out.text.clear();
        // Negative, so it can be confused neither with a pass nor with the results 1 and 2 that
        // stand for a mismatch.
        EXPECT_LT(check(VR_DERIVCHECK_ALL, VR_DERIVCHECK_FORWARD), 0);
        EXPECT_EQ(count(out.text, "passed"), 0u) << out.text;
        // The first-derivative report is there, which shows that the failure came after a
        // completed gradient check and still kept the pass line out.
        EXPECT_NE(out.text.find("Maximum relative difference in the objective gradient"), std::string::npos);
        out.text.clear();
        // Under this setting a clean check would end with VR_RC_DERIV_CHECK_TERMINATE, so the
        // failure code below cannot come from the request to stop. The choice of all derivatives
        // is still in force from check() above.
        vc->opt.derivcheck_terminate = VR_DERIVCHECK_STOPALWAYS;
        EXPECT_EQ(vrnSolveDerivCheck(vc), VR_RC_DERIV_CHECK_FAILED);
        EXPECT_NE(out.text.find("EXIT: Derivative check failed.\n"), std::string::npos);
        EXPECT_EQ(count(out.text, "passed"), 0u);
    }
}

TEST_F(DerivCheckTest, SkippedHessianCheckStillPasses)
{
    buildChecked();
    // With BFGS the check has no user-supplied Hessian to test. Skipping it is a warning and not a
    // failure, even though the second derivatives were the only ones asked for.
    vc->hessopt_used = VR_HESSOPT_BFGS;
    EXPECT_EQ(check(VR_DERIVCHECK_SECOND, VR_DERIVCHECK_FORWARD), 0);
    EXPECT_NE(out.text.find("\nWARNING: Hessian derivative check requires user-supplied Hessian option.\n"
                            "         Skipping the Hessian derivative check.\n"),
              std::string::npos);
    EXPECT_NE(out.text.find("Derivative check passed.\n"), std::string::npos);
}

// The outcome the solve entry ends with, by derivcheck_terminate and by
// what the model offers to check.
TEST_F(DerivCheckTest, SolveOutcome)
{
    struct Case {
        const char *name;
        bool wrongGradient;
        int terminate;
        int expected;
        const char *exitLine;
    };
    // A failed check ends the solve under both settings and with the same code; the setting only
    // decides whether a clean check lets the solve go on.
    const Case cases[] = {
        {"clean, stop on error", false, VR_DERIVCHECK_STOPERROR, 0, nullptr},
        {"clean, always stop", false, VR_DERIVCHECK_STOPALWAYS, VR_RC_DERIV_CHECK_TERMINATE,
         "EXIT: Derivative check finished.\n"},
        {"wrong, stop on error", true, VR_DERIVCHECK_STOPERROR, VR_RC_DERIV_CHECK_FAILED,
         "EXIT: Derivative check failed.\n"},
        {"wrong, always stop", true, VR_DERIVCHECK_STOPALWAYS, VR_RC_DERIV_CHECK_FAILED,
         "EXIT: Derivative check failed.\n"},
    };
    buildChecked();
    vc->opt.derivcheck = VR_DERIVCHECK_FIRST;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        g_faults.gradElement = k.wrongGradient ? 0 : -1;
        vc->opt.derivcheck_terminate = k.terminate;
        // Both words are reset for each row, so a value left by the row before cannot satisfy the
        // expectations.
        vc->s.return_code = 0;
        vc->s.eval_state = 0;
        out.text.clear();
        EXPECT_EQ(vrnSolveDerivCheck(vc), k.expected);
        // A null exit line marks the row where the solve carries on: no exit message is printed
        // and the state word stays as it was.
        if (k.exitLine == nullptr) {
            EXPECT_EQ(count(out.text, "EXIT:"), 0u);
            EXPECT_EQ(vc->s.eval_state, 0);
        } else {
            EXPECT_EQ(count(out.text, k.exitLine), 1u) << out.text;
            EXPECT_EQ(vc->s.return_code, k.expected);
            EXPECT_EQ(vc->s.eval_state, VRN_STATE_DONE);
        }
        EXPECT_EQ(count(out.text, kGradBlock), k.wrongGradient ? 1u : 0u);
        // The check's constraint buffer has to be gone after every outcome, stopped or not.
        EXPECT_EQ(vc->dc_cons, nullptr);
    }
}

// The same outcomes through the public solve.
TEST_F(DerivCheckTest, ThroughTheSolve)
{
    // Only the gradient routine is swapped, as just the first derivatives are checked here.
    buildModel(true, false)->gradCallback = faultyGrad;
    const double x0[3] = {kX[0], kX[1], kX[2]};
    // The point goes in through the public interface instead of setPoint(); the message expected
    // below confirms that the check ran at this point and not at a random one.
    ASSERT_EQ(VR_set_var_primal_init_values_all(vc, x0), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_DERIVCHECK, VR_DERIVCHECK_FIRST), 0);
    g_faults.gradElement = 2;
    EXPECT_EQ(VR_solve(vc), VR_RC_DERIV_CHECK_FAILED);
    EXPECT_EQ(count(out.text, kGradBlock), 1u) << out.text;
    EXPECT_EQ(count(out.text, "EXIT: Derivative check failed.\n"), 1u);
    EXPECT_EQ(count(out.text, "Derivative check performed at user-supplied initial 'x' point.\n"), 1u);

    // The second solve reuses the instance and its options. With the fault gone the check passes,
    // and only the added stop setting ends the solve.
    g_faults = Faults{};
    out.text.clear();
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_DERIVCHECK_TERMINATE, VR_DERIVCHECK_STOPALWAYS), 0);
    EXPECT_EQ(VR_solve(vc), VR_RC_DERIV_CHECK_TERMINATE) << out.text;
    EXPECT_EQ(count(out.text, "Derivative check passed.\n"), 1u);
    EXPECT_EQ(count(out.text, "EXIT: Derivative check finished.\n"), 1u);
}

TEST_F(DerivCheckTest, SkippedCheckStillFinishesWhenAskedToStop)
{
    {
        SCOPED_TRACE("differenced gradients");
        // Without a gradient routine there is nothing to compare with, so the checker warns and
        // skips.
        buildModel(false, false);
        update();
        vc->opt.derivcheck = VR_DERIVCHECK_FIRST;
        vc->opt.derivcheck_terminate = VR_DERIVCHECK_STOPALWAYS;
        // The request to stop is honoured although nothing was checked.
        EXPECT_EQ(vrnSolveDerivCheck(vc), VR_RC_DERIV_CHECK_TERMINATE);
        EXPECT_NE(out.text.find("WARNING: Vorano derivative checker currently only works when ALL derivatives\n"),
                  std::string::npos);
        EXPECT_NE(out.text.find("EXIT: Derivative check finished.\n"), std::string::npos);
        // No function evaluation may be spent on a check that is skipped.
        EXPECT_EQ(script.fcCalls, 0);
    }
    VR_free(&vc);
    ASSERT_EQ(VR_new(&vc), 0);
    vc->puts_callback = &Captured::puts;
    vc->puts_user_data = &out;
    out.text.clear();
    {
        SCOPED_TRACE("no callback record");
        // A purely linear model with no callback. Under the stop-on-error setting the skipped
        // check returns 0, so a solve would go on.
        EXPECT_EQ(VR_add_vars(vc, 2, nullptr), 0);
        EXPECT_EQ(VR_add_obj_linear_term(vc, 0, 1.0), 0);
        update();
        vc->opt.derivcheck = VR_DERIVCHECK_FIRST;
        vc->opt.derivcheck_terminate = VR_DERIVCHECK_STOPERROR;
        EXPECT_EQ(vrnSolveDerivCheck(vc), 0);
        EXPECT_NE(out.text.find("WARNING: Vorano derivative checker enabled, but no callback routine\n"
                                "         was provided for function evaluations.\n"),
                  std::string::npos)
            << out.text;
    }
}

// The random point stays inside finite bounds, takes the value of fixed
// variables and is the same on every run.
TEST_F(DerivCheckTest, RandomPointIsReproducibleAndInsideBounds)
{
    buildChecked();
    // Equal bounds fix x1 at 3, which differs from the fixture's 2, so the value seen below can
    // only come from the bounds.
    ASSERT_EQ(VR_set_var_lobnd(vc, 1, 3.0), 0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 1, 3.0), 0);
    update();
    std::vector<std::vector<double>> seen;
    for (int run = 0; run < 2; ++run) {
        // Emptied for each run, so that front() is the first point evaluated in that run.
        script.points.clear();
        script.recordPoints = true;
        vc->opt.derivcheck = VR_DERIVCHECK_FIRST;
        // Null for both the point and the multipliers makes the checker generate its own. The
        // exact derivatives have to pass there too.
        EXPECT_EQ(checkDerivsByCallback(vc, nullptr, nullptr, VR_DERIVCHECK_FORWARD, vc->user_params, 1e-6, 1e-6), 0)
            << out.text;
        ASSERT_FALSE(script.points.empty());
        seen.push_back(script.points.front());
    }
    // Compared bit for bit: the two runs share one instance, so the generator must start afresh
    // for each check.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0][1], 3.0);
    for (double v : seen[0]) {
        EXPECT_GE(v, -10.0);
        EXPECT_LE(v, 10.0);
    }
    EXPECT_NE(out.text.find("Derivative check performed at randomly generated 'x' point.\n"), std::string::npos);
}

}  // namespace

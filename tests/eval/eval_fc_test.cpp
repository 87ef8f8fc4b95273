// Objective and constraint evaluation: explicit parts, counts, code
// folding, undefined values, the evaluation limit, least squares and the
// feasibility-subproblem objective.
#include <cmath>
#include <limits>
#include <string>

#include "model/callback_store.h"
#include "core/timers.h"
#include "eval/eval_fixture.h"

using namespace evaltest;

namespace {

// Checks function evaluation, and the derivatives tied to it, on small instances whose results are
// known by hand. The tests build a model through the VR_ calls, run update(), call the callbackFor
// wrappers and compare values, return codes, counters and printed text. In tests that use
// buildModel, the script member links test and user routine: the test sets what modelFunc shall do
// and reads back how often it ran. return_code, eval_state and the counters live on vc and outlast
// a call, so the loops over cases reset them first. LeastSquares supplies a residual model in
// place of objective and constraints.
TEST_F(EvalTest, WholeModelAddsExplicitParts)
{
    buildModel(true, true);
    update();
    double obj = -1, c[2] = {-1, -1};
    ASSERT_EQ(fc(kX, &obj, c), 0) << out.text;
    EXPECT_NEAR(obj, expectedObj(), 1e-14);
    EXPECT_NEAR(c[0], expectedC0(), 1e-14);
    EXPECT_NEAR(c[1], expectedC1(), 1e-14);
    EXPECT_EQ(vc->num_fc_evals, 1);
    EXPECT_EQ(vc->num_fc_calls, 1);
    EXPECT_EQ(vc->num_ga_evals, 0);
    // eval_error reads the other way round from its name: 1 after a defined evaluation, 0 after an
    // undefined one.
    EXPECT_EQ(vc->s.eval_error, 1);
    EXPECT_EQ(script.fcCalls, 1);

    // Without the parts only the routine's values remain.
    ASSERT_EQ(callbackForFC(vc, 0, kX, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(obj, fVal(kX));
    EXPECT_DOUBLE_EQ(c[0], c0Val(kX));
    // c[1] still held 5.5 from the call above and the routine never writes it, so the wrapper
    // itself must clear the arrays before the record runs.
    EXPECT_EQ(c[1], 0.0);

    // The parts alone, on top of what the arrays hold.
    double o2 = 1.0, c2[2] = {1.0, 1.0};
    EXPECT_EQ(addFCstructures(vc, kX, &o2, c2), 0);
    // The parts at kX are 5 + 2*1 + 2^2 = 11, so o2 goes from 1 to 12. They are added to what is
    // there, not assigned.
    EXPECT_NEAR(o2, 1.0 + expectedObj() - fVal(kX), 1e-14);
    EXPECT_NEAR(c2[0], 1.5, 1e-14);
    EXPECT_NEAR(c2[1], 1.0 + expectedC1(), 1e-14);

    // The record alone, as the finite differences use it.
    ASSERT_EQ(callbackForFinDiffFC(vc, vc->model->cb_records[0], 0, kX, nullptr, &obj, c, nullptr, nullptr, nullptr,
                                   nullptr, nullptr),
              0);
    EXPECT_DOUBLE_EQ(obj, fVal(kX));
    EXPECT_DOUBLE_EQ(c[0], c0Val(kX));
    EXPECT_EQ(c[1], 0.0);
    // Three evaluations ran the routine: the full one, the one without parts and the single
    // record. Adding the parts alone does not count.
    EXPECT_EQ(vc->num_fc_evals, 3);
    EXPECT_EQ(out.text, "");
}

TEST_F(EvalTest, ModelWithoutRecordsCountsNothingAndHasNoLimit)
{
    ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 4.0), 0);
    const int idx[2] = {0, 1};
    const double coefs[2] = {1.0, -2.0};
    ASSERT_EQ(VR_add_con_linear_struct_one(vc, 2, 0, idx, coefs), 0);
    ASSERT_EQ(VR_add_obj_quadratic_term(vc, 0, 1, 3.0), 0);
    // A cone term on a second, purely linear constraint: ||(x0 - 1, 2 x1)||.
    ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 1, 10.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 1, 0, 1.0), 0);
    const int coords[2] = {0, 1}, vars[2] = {0, 1};
    const double a[2] = {1.0, 2.0}, b[2] = {-1.0, 0.0};
    ASSERT_EQ(VR_add_con_L2norm(vc, 1, 2, 2, coords, vars, a, b), 0);
    // A limit of 1 would stop the loop below at once if evaluations were counted. They count only
    // when a user routine runs, so all three rounds return 0.
    ASSERT_EQ(VR_set_int_param_by_name(vc, "maxfevals", 1), 0);
    update();
    const double x[2] = {4.0, 2.0};
    for (int k = 0; k < 3; ++k) {
        double obj = 0, c[2] = {0, 0};
        ASSERT_EQ(fc(x, &obj, c), 0);
        // 3 * x0 * x1 = 3 * 4 * 2 = 24. The linear constraint below is 4 - 2 * 2 = 0.
        EXPECT_DOUBLE_EQ(obj, 24.0);
        EXPECT_DOUBLE_EQ(c[0], 0.0);
        EXPECT_DOUBLE_EQ(c[1], 4.0 + 5.0);  // x0 + sqrt(3^2 + 4^2)
    }
    EXPECT_EQ(vc->num_fc_evals, 0);
}

// Two records; the second returns `second`, the first `first`.
struct FoldCase {
    int first, second;
    int result;       // returned by the wrapper
    int returnCode;   // return_code afterwards (start value 7)
    int evalState;    // eval_state afterwards (start value 1)
    bool message;     // the two-line error was printed
};

// The index is local to the record: each record owns one constraint, so c[0] here ends up in the
// model's c[0] for the first record and c[1] for the second. The return code is read through the
// user pointer at call time.
int codeFunc(VR_context *, VRCB *, const EvalRequest *, const EvalResult *res, void *user)
{
    res->c[0] = 1.0;
    return *static_cast<int *>(user);
}

// The codes of all records fold into one result: -504 wins over any failure, a failure wins over
// -502, and the order of the records does not matter. Another negative code such as -401 is
// reported as -500, and a positive one such as 3 counts as success. A lone -502 leaves return_code
// and eval_state alone, while the stronger codes set both.
TEST_F(EvalTest, RecordCodesFoldStopBeforeFailureBeforeEvalError)
{
    const FoldCase cases[] = {
        {0, 0, 0, 7, 1, false},
        {-502, 0, -502, 7, 1, false},
        {-502, -500, -500, -500, 5, true},
        {-401, 0, -500, -500, 5, true},
        {-504, -500, -504, -504, 5, false},
        {-502, -504, -504, -504, 5, false},
        {3, 0, 0, 7, 1, false},
    };
    ASSERT_EQ(VR_add_vars(vc, 1, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 2, nullptr), 0);
    int codes[2] = {0, 0};
    for (int r = 0; r < 2; ++r) {
        VRCB *cb = nullptr;
        ASSERT_EQ(VR_add_eval_callback(vc, 0, 1, &r, codeFunc, &cb), 0);
        // The record gets the address of its entry in codes, so the loop below changes what a
        // routine returns without registering it again.
        ASSERT_EQ(VR_set_cb_user_params(vc, cb, &codes[r]), 0);
        ASSERT_EQ(VR_set_cb_grad(vc, cb, 0, nullptr, 0, nullptr, nullptr, nullptr), 0);
    }
    update();
    for (const FoldCase &fc_ : cases) {
        SCOPED_TRACE(std::to_string(fc_.first) + "," + std::to_string(fc_.second));
        codes[0] = fc_.first;
        codes[1] = fc_.second;
        // The start values differ from anything the wrapper is expected to write, so an untouched
        // field can be told from a written one. Without the reset, a failing case would leave its
        // -500 and 5 to the next.
        vc->s.return_code = 7;
        vc->s.eval_state = 1;
        out.text.clear();
        const double x[1] = {0.0};
        double obj = 0, c[2] = {0, 0};
        EXPECT_EQ(fc(x, &obj, c), fc_.result);
        EXPECT_EQ(vc->s.return_code, fc_.returnCode);
        EXPECT_EQ(vc->s.eval_state, fc_.evalState);
        EXPECT_EQ(vc->s.eval_error, fc_.result == -502 ? 0 : 1);
        if (fc_.message)
            EXPECT_EQ(out.text, "ERROR: User routine for func_callback returned " + std::to_string(fc_.result) +
                                    ".\n       Could not evaluate objective or constraints at the current point.\n");
        else
            EXPECT_EQ(out.text, "");
        // Both records ran, whatever they returned.
        EXPECT_EQ(c[0], 1.0);
        EXPECT_EQ(c[1], 1.0);
    }
}

TEST_F(EvalTest, UndefinedValuesAreEvaluationErrors)
{
    buildModel(true, true);
    update();
    script.fcNaN = true;
    double obj = 0, c[2];
    // The routine itself returns 0 here. The wrapper finds the NaN in the constraint value and
    // turns it into the error code, yet leaves return_code at 0.
    EXPECT_EQ(fc(kX, &obj, c), VR_RC_EVAL_ERR);
    EXPECT_EQ(vc->s.eval_error, 0);
    EXPECT_EQ(vc->s.return_code, 0);
    EXPECT_EQ(out.text, "");
    // Nothing was added: the model's constant would have made c1 nonzero.
    EXPECT_EQ(c[1], 0.0);
    // With debug 1 the warning names the routine.
    vc->opt.debug = 1;
    EXPECT_EQ(fc(kX, &obj, c), VR_RC_EVAL_ERR);
    EXPECT_EQ(out.text, "WARNING: Evaluation error occurred in user routine for func_callback.\n");
    vc->opt.debug = 0;
    // A defined evaluation sets the flag back.
    script.fcNaN = false;
    EXPECT_EQ(fc(kX, &obj, c), 0);
    EXPECT_EQ(vc->s.eval_error, 1);
    // A routine that throws counts as failed, and nothing unwinds.
    script.fcThrow = true;
    // modelFunc numbers its calls from 1 and throws on call throwAfter + 1, so storing the present
    // count makes exactly the next call throw.
    script.throwAfter = script.fcCalls;
    EXPECT_EQ(fc(kX, &obj, c), VR_RC_CALLBACK_ERR);
    EXPECT_EQ(vc->s.return_code, VR_RC_CALLBACK_ERR);
}

TEST_F(EvalTest, EvaluationLimit)
{
    struct Case {
        const char *what;
        int msEnable, tuner, algorithm, subTuner, termActive;
        int atLimit;  // result of the evaluation that reaches the count
    };
    // An instance that runs a multistart, a tuner or several algorithms does not apply the limit
    // to its own count. The last case has tuner set too, but sub_tuner marks it as a run inside a
    // tuner, and there the limit holds again. obj_term_active picks the feasible or the infeasible
    // code.
    const Case cases[] = {
        {"plain, infeasible iterate", 0, 0, 0, 0, 0, VR_RC_FEVAL_LIMIT_INFEAS},
        {"plain, feasible iterate", 0, 0, 0, 0, 1, VR_RC_FEVAL_LIMIT_FEAS},
        {"multistart counts itself", 1, 0, 0, 0, 0, 0},
        {"tuner counts itself", 0, 1, 0, 0, 0, 0},
        {"multi-algorithm counts itself", 0, 0, 5, 0, 0, 0},
        {"run of a tuner", 0, 1, 0, 1, 0, VR_RC_FEVAL_LIMIT_INFEAS},
    };
    buildModel(true, true);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "maxfevals", 3), 0);
    update();
    VR_context *self = vc;  // link record whose first member is the enclosing instance
    // In the last case vc is its own enclosing tuner through the link, so the tuner's time limit
    // is checked against these timers. They have to be running before the first evaluation.
    startTimerCPU(vc->timers, 4);
    startTimer(vc->timers, VRN_WT_TUNER);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        vc->opt.ms_enable = k.msEnable;
        vc->opt.tuner = k.tuner;
        vc->opt.algorithm = k.algorithm;
        vc->sub_tuner = k.subTuner;
        vc->s.obj_term_active = k.termActive;
        vc->num_fc_evals = 0;
        vc->s.return_code = 0;
        double obj, c[2];
        void *link = k.subTuner ? static_cast<void *>(&self) : nullptr;
        // With a limit of 3, the first two evaluations pass in all cases. The third reaches the
        // count and returns the case's code.
        EXPECT_EQ(callbackForFC(vc, 1, kX, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, link), 0);
        EXPECT_EQ(callbackForFC(vc, 1, kX, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, link), 0);
        const int calls = script.fcCalls;
        EXPECT_EQ(callbackForFC(vc, 1, kX, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, link), k.atLimit);
        EXPECT_EQ(script.fcCalls, calls + 1);  // the routine ran before the limit was tested
        EXPECT_EQ(vc->num_fc_evals, 3);
        EXPECT_EQ(vc->s.return_code, k.atLimit);
    }
    EXPECT_EQ(out.text, "");
}

int rsdFunc(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *)
{
    // r0 = x0^2 - x1 (user part), r1 = exp(x1)
    res->rsd[0] = req->x[0] * req->x[0] - req->x[1];
    res->rsd[1] = std::exp(req->x[1]);
    return 0;
}

// The three values follow the pattern given in build(): (0,0), (0,1), (1,1). The 3 from the linear
// term 3 x0 is left out, because the wrapper adds it to entry (0,0).
int rsdJacFunc(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *)
{
    res->rsdJac[0] = 2 * req->x[0];
    res->rsdJac[1] = -1.0;
    res->rsdJac[2] = std::exp(req->x[1]);
    return 0;
}

// residuals() and jacobian() restate the complete model, user part and explicit parts together,
// independently of the routines. A change to the terms in build() has to be repeated there.
class LeastSquares : public EvalTest {
protected:
    // Residuals r0 = x0^2 - x1 + 3 x0 + 1 (user part, linear term and
    // constant) and r1 = exp(x1) - 2 (user part and constant).
    void build()
    {
        ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
        ASSERT_EQ(VR_add_rsds(vc, 2, nullptr), 0);
        VRCB *cb = nullptr;
        const int r[2] = {0, 1};
        ASSERT_EQ(VR_add_lsq_eval_callback(vc, 2, r, rsdFunc, &cb), 0);
        const int jr[3] = {0, 0, 1}, jv[3] = {0, 1, 1};
        ASSERT_EQ(VR_set_cb_rsd_jac(vc, cb, 3, jr, jv, rsdJacFunc), 0);
        ASSERT_EQ(VR_add_rsd_linear_term(vc, 0, 0, 3.0), 0);
        ASSERT_EQ(VR_add_rsd_constant(vc, 0, 1.0), 0);
        ASSERT_EQ(VR_add_rsd_constant(vc, 1, -2.0), 0);
        update();
        ASSERT_EQ(vc->is_lsq, 1);
        ASSERT_EQ(vc->hessopt_used, 7);
    }
    static void residuals(const double *x, double *r)
    {
        r[0] = x[0] * x[0] - x[1] + 3 * x[0] + 1;
        r[1] = std::exp(x[1]) - 2;
    }
    // Rows of J (dense, 2 x 2).
    static void jacobian(const double *x, double J[2][2])
    {
        J[0][0] = 2 * x[0] + 3;
        J[0][1] = -1;
        J[1][0] = 0;
        J[1][1] = std::exp(x[1]);
    }
    // Searches by index pair, so the tests need not assume an order of the entries. Entry (1,0) is
    // not in the pattern and gives -1, which is why the test reads only the other three.
    int64_t rsdJacPos(int r, int v) const
    {
        for (int64_t k = 0; k < vc->rsd_jac_nnz; ++k)
            if (vc->rsd_jac_index_rsds[k] == r && vc->rsd_jac_index_vars[k] == v) return k;
        return -1;
    }
};

TEST_F(LeastSquares, HalfSquaredNormGradientAndGaussNewtonHessian)
{
    build();
    const double x[2] = {0.5, 0.25};
    double r[2], rExp[2], J[2][2];
    residuals(x, rExp);
    jacobian(x, J);
    double obj = 0;
    ASSERT_EQ(fc(x, &obj, r), 0) << out.text;
    EXPECT_NEAR(r[0], rExp[0], 1e-15);
    EXPECT_NEAR(r[1], rExp[1], 1e-15);
    EXPECT_NEAR(obj, 0.5 * (rExp[0] * rExp[0] + rExp[1] * rExp[1]), 1e-15);

    // Gradient J^T r through the combined evaluation.
    std::vector<double> g(2), jac(static_cast<size_t>(vc->rsd_jac_nnz));
    // The combined evaluation reports success as 1, unlike fc(), which returns 0.
    ASSERT_EQ(callbackForFCGA(vc, x, nullptr, &obj, r, g.data(), jac.data(), nullptr, nullptr, nullptr), 1);
    EXPECT_NEAR(jac[rsdJacPos(0, 0)], J[0][0], 1e-15);
    EXPECT_NEAR(jac[rsdJacPos(0, 1)], J[0][1], 1e-15);
    EXPECT_NEAR(jac[rsdJacPos(1, 1)], J[1][1], 1e-15);
    // For x = (0.5, 0.25), r0 = 2.5 and the first column of J is (4, 0), so g[0] = 4 * 2.5 = 10.
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(g[j], J[0][j] * rExp[0] + J[1][j] * rExp[1], 1e-14);

    // The structure of J^T J, then its values from the instance's Jacobian.
    int32_t state = -1;
    ASSERT_EQ(LSQinitialize(vc, &state), 0);
    EXPECT_EQ(state, 0);
    ASSERT_EQ(vc->hess_nnz, 3);
    // callbackForH takes no Jacobian argument and reads rsd_jac_values of the instance. The
    // evaluation above wrote to the local array, so the values have to be copied over first.
    for (int64_t k = 0; k < vc->rsd_jac_nnz; ++k) vc->rsd_jac_values[k] = jac[k];
    std::vector<double> h(3, -1.0);
    ASSERT_EQ(callbackForH(vc, EVALH, x, nullptr, nullptr, nullptr, nullptr, nullptr, h.data(), nullptr, nullptr), 1);
    EXPECT_EQ(vc->num_lsq_h_evals, 1);
    for (int64_t k = 0; k < 3; ++k) {
        const int a = vc->hess_index_vars1[k], b = vc->hess_index_vars2[k];
        ASSERT_LE(a, b);
        // Only the upper triangle is stored. Entry (0,0) is 4 * 4 = 16 and entry (0,1) is 4 * -1 =
        // -4.
        EXPECT_NEAR(h[k], J[0][a] * J[0][b] + J[1][a] * J[1][b], 1e-14) << a << "," << b;
    }

    // Algorithms 2 and 3 never form it.
    vc->opt.algorithm = 3;
    ASSERT_EQ(LSQinitialize(vc, &vc->lsq_hess_state), 0);
    EXPECT_EQ(vc->lsq_hess_state, 1);
    EXPECT_EQ(vc->rsd_jac_csr_rowptr, nullptr);
    h.assign(3, -1.0);
    // Still reports success, but the -1 in h and the unchanged counter show that nothing was
    // computed.
    EXPECT_EQ(callbackForH(vc, EVALH, x, nullptr, nullptr, nullptr, nullptr, nullptr, h.data(), nullptr, nullptr), 1);
    EXPECT_EQ(h[0], -1.0);
    EXPECT_EQ(vc->num_lsq_h_evals, 1);
}

// A residual call must pass a null jac. Wrong sizes or a non-null jac give -9, which would fail
// the test through the wrapper's result.
int oldResiduals(int n, int m, int nnz, const double *x, double *rsd, double *jac, void *user)
{
    if (n != 2 || m != 2 || nnz != 3 || jac != nullptr) return -9;
    rsd[0] = x[0] - 1;
    rsd[1] = *static_cast<double *>(user);
    return 0;
}

int oldJacobian(int, int, int, const double *x, double *, double *jac, void *user)
{
    jac[0] = 1;
    jac[1] = x[1];
    jac[2] = 0;
    return *static_cast<double *>(user) == 0.0 ? 0 : VR_RC_EVAL_ERR;
}

TEST_F(LeastSquares, OlderInterfaceRoutines)
{
    build();
    double r[2], second = 4.0;
    const double x[2] = {3.0, 0.0};
    // build() registered rsdFunc as a record, but this entry point needs a routine set through the
    // older interface, so it fails until one is set.
    EXPECT_EQ(callbackForNLSR(vc, x, r, nullptr, &second), VR_RC_CALLBACK_ERR);
    EXPECT_EQ(out.text, "ERROR: User routine for vectorial nls residuals undefined.\n");
    ASSERT_EQ(VRN_lsq_set_res_callback(vc, reinterpret_cast<VRN_user_routine *>(oldResiduals)), 0);
    ASSERT_EQ(VRN_lsq_set_jac_callback(vc, reinterpret_cast<VRN_user_routine *>(oldJacobian)), 0);
    vc->num_fc_evals = 0;
    ASSERT_EQ(callbackForNLSR(vc, x, r, nullptr, &second), 0);
    EXPECT_EQ(r[0], 2.0);
    EXPECT_EQ(r[1], 4.0);
    EXPECT_EQ(vc->num_fc_evals, 1);
    // oldResiduals copies this into rsd[1] and returns 0, so the infinite value alone causes the
    // evaluation error.
    second = std::numeric_limits<double>::infinity();
    EXPECT_EQ(callbackForNLSR(vc, x, r, nullptr, &second), VR_RC_EVAL_ERR);
    EXPECT_EQ(vc->s.eval_error, 0);

    double jac[3], fail = 0.0;
    vc->opt.gradopt = 1;
    vc->num_ga_evals = 0;
    EXPECT_EQ(callbackForNLSJ(vc, x, r, jac, &fail), 1);
    EXPECT_EQ(vc->num_ga_evals, 1);
    fail = 1.0;
    out.text.clear();
    // Here 0 means failure and the reason is in return_code. An evaluation error in the
    // derivatives ends the run, whereas one in the function values leaves eval_state as it was.
    EXPECT_EQ(callbackForNLSJ(vc, x, r, jac, &fail), 0);
    EXPECT_EQ(vc->s.return_code, VR_RC_EVAL_ERR);
    EXPECT_EQ(vc->s.eval_state, VRN_STATE_DONE);
    EXPECT_EQ(out.text, "ERROR: User routine for grad_callback returned -502.\n"
                        "       Could not evaluate first derivatives at the current point.\n"
                        "       No further progress can be made.\n");
}

TEST_F(EvalTest, FeasibilityPumpObjective)
{
    // Parent variables x0, x1 (binary), slacks x2, x3.
    ASSERT_EQ(VR_add_vars(vc, 4, nullptr), 0);
    ASSERT_EQ(VR_add_obj_linear_term(vc, 0, 100.0), 0);  // replaced below
    update();
    const double ref[2] = {0.0, 1.0};
    EvalWrapperType w{};
    w.is_feaspump = 1;
    w.parent_num_vars = 2;
    w.sub_num_vars = 4;
    // The reference point covers only the parent's two variables. From index parent_num_vars on,
    // the variables are slacks.
    w.ref_point = ref;
    vrn_malloc_int(vc, &vc->mip_var_types, 4);
    vc->mip_var_types[0] = vc->mip_var_types[1] = 2;
    vc->is_subproblem = 1;
    vc->subproblem_type = VRN_SUB_FEASPUMP;
    const double x[4] = {0.2, 0.9, 0.3, 0.2};
    double obj = 0;
    ASSERT_EQ(callbackForFC(vc, 1, x, nullptr, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, &w), 0);
    // Distance to the reference point plus slacks: 0.2 + (1 - 0.9) + 0.3 + 0.2 = 0.8. The model's
    // own term 100 x0 would have given 20.
    EXPECT_NEAR(obj, 0.8, 1e-15);
    std::vector<double> g(4);
    ASSERT_EQ(callbackForGA(vc, x, nullptr, nullptr, nullptr, g.data(), nullptr, nullptr, nullptr, &w), 1);
    // A binary with reference 0 contributes x and slope 1, one with reference 1 contributes 1 - x
    // and slope -1. Each slack has slope 1.
    EXPECT_EQ(g, (std::vector<double>{1.0, -1.0, 1.0, 1.0}));
    // Fixed-integer feasibility: the slack sum alone.
    w.is_feaspump = 0;
    w.is_fixedint_feas = 1;
    vc->subproblem_type = VRN_SUB_FIXED_INT;
    ASSERT_EQ(callbackForFC(vc, 1, x, nullptr, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, &w), 0);
    EXPECT_NEAR(obj, 0.5, 1e-15);
    ASSERT_EQ(callbackForGA(vc, x, nullptr, nullptr, nullptr, g.data(), nullptr, nullptr, nullptr, &w), 1);
    // g still held 1 and -1 from the call before, so the zeros show that the parent entries are
    // written and not skipped.
    EXPECT_EQ(g, (std::vector<double>{0.0, 0.0, 1.0, 1.0}));
}

TEST_F(EvalTest, StartPointEvaluationFillsInstanceArrays)
{
    buildModel(true, true);
    update();
    // The start-point evaluation takes its point from app_x and not from an argument.
    for (int j = 0; j < 3; ++j) vc->app_x[j] = kX[j];
    int32_t state = 0;
    ASSERT_EQ(callbackEvalFCGAatX0(vc, &state, 1), 0) << out.text;
    EXPECT_EQ(state, VRN_STATE_EVAL_GA);
    EXPECT_NEAR(vc->obj_value, expectedObj(), 1e-14);
    EXPECT_NEAR(vc->con_values[0], expectedC0(), 1e-14);
    EXPECT_NEAR(vc->con_values[1], expectedC1(), 1e-14);
    const auto g = expectedGrad();
    const auto J = expectedJac();
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(vc->objgrad[j], g[j], 1e-14);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(vc->jac_values[jacPos(i, j)], J[i][j], 1e-14);
    script.fcNaN = true;
    // Undefined values at the start point give -2 and a failing routine gives -1. The NaN is
    // switched off in between so that the second result comes from the code alone.
    EXPECT_EQ(callbackEvalFCGAatX0(vc, &state, 1), -2);
    script.fcNaN = false;
    script.fcCode = -500;
    EXPECT_EQ(callbackEvalFCGAatX0(vc, &state, 1), -1);
}

}  // namespace

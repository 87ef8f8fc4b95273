// Misbehaving evaluation routines through VR_solve of HS071: each routine
// (functions, first derivatives, Hessian) returns an error code, asks to
// stop, throws, or writes NaN or an infinity into one of its outputs, at its
// first call, at every call or at one later call, under the default
// algorithm and (first derivatives) under the active-set and SQP methods.
// Each case ends with the code that the header promises for that routine,
// leaves the instance as that code implies, and a stop or failure of one
// routine never shows as another's.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "vorano.h"

namespace {

using vrtest::NlpBinding;
using vrtest::NlpProblem;

enum class Routine { Functions, Derivatives, Hessian };
// What the routine does wrong: return `code`, or write `value` into the
// first entry of one of its outputs after computing them.
enum class Output { None, Obj, Cons, ObjGrad, Jac, Hess };
// When: at its first call, at every call, or at its third call only (the
// start point is then behind, the iterations have begun).
enum class When { First, Every, Third };

struct Fault {
    Routine routine;
    int code;  // returned when output is None
    Output output;
    double value;
    When when;
    bool raises = false;  // throws instead of returning
};

struct Faulty {
    NlpBinding binding;
    Fault fault{};
    int calls[3] = {0, 0, 0};

    bool strikes(Routine r)
    {
        const int k = ++calls[static_cast<int>(r)];
        if (r != fault.routine) return false;
        switch (fault.when) {
        case When::First: return k == 1;
        case When::Every: return true;
        case When::Third: return k == 3;
        }
        return false;
    }

    // Runs the problem's routine, then spoils its result when the fault
    // strikes at this call.
    template <class Body>
    int run(Routine r, const EvalResult *res, Body body)
    {
        if (!strikes(r)) return body();
        if (fault.raises) throw std::runtime_error("routine failed");
        if (fault.output == Output::None) return fault.code;
        const int rc = body();
        switch (fault.output) {
        case Output::Obj: *res->obj = fault.value; break;
        case Output::Cons: res->c[0] = fault.value; break;
        case Output::ObjGrad: res->objGrad[0] = fault.value; break;
        case Output::Jac: res->jac[0] = fault.value; break;
        case Output::Hess: (res->hess != nullptr ? res->hess : res->hessVec)[0] = fault.value; break;
        case Output::None: break;
        }
        return rc;
    }
};

int faultyFC(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *f = static_cast<Faulty *>(user);
    return f->run(Routine::Functions, res, [&] { return vrtest::nlpEvalFC(vc, cb, req, res, &f->binding); });
}
int faultyGA(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *f = static_cast<Faulty *>(user);
    return f->run(Routine::Derivatives, res, [&] { return vrtest::nlpEvalGA(vc, cb, req, res, &f->binding); });
}
int faultyH(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *f = static_cast<Faulty *>(user);
    return f->run(Routine::Hessian, res, [&] { return vrtest::nlpEvalH(vc, cb, req, res, &f->binding); });
}

const char *routineName(Routine r)
{
    switch (r) {
    case Routine::Functions: return "functions";
    case Routine::Derivatives: return "derivatives";
    case Routine::Hessian: return "Hessian";
    }
    return "?";
}

std::string describe(const Fault &f)
{
    static const char *outputs[] = {"", "obj", "c", "objGrad", "jac", "hess"};
    static const char *whens[] = {"first call", "every call", "third call"};
    std::string s = routineName(f.routine);
    if (f.raises)
        s += " throws";
    else if (f.output == Output::None)
        s += " returns " + std::to_string(f.code);
    else if (std::isnan(f.value))
        s += std::string(" writes NaN into ") + outputs[static_cast<int>(f.output)];
    else
        s += std::string(" writes ") + (f.value > 0 ? "Inf" : "-Inf") + " into " + outputs[static_cast<int>(f.output)];
    return s + " at its " + whens[static_cast<int>(f.when)];
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The outputs of each routine that a test spoils.
std::vector<Output> outputsOf(Routine r)
{
    switch (r) {
    case Routine::Functions: return {Output::Obj, Output::Cons};
    case Routine::Derivatives: return {Output::ObjGrad, Output::Jac};
    case Routine::Hessian: return {Output::Hess};
    }
    return {};
}

// The code a case ends with, by the header's account of each routine:
//  - functions: -502 or an undefined value asks for another point (a
//    shorter step, or perturbed start points) and ends with -502 only when
//    no point can be evaluated; -504 stops with -504; any other negative
//    value ends with -500, except at the first evaluation of the start
//    point, which is made once more.
//  - first derivatives: the first evaluation, at the start point for the
//    presolve, only turns the presolve off when it fails. Later, -502 or an
//    undefined value ends with -502, -504 and any other negative value with
//    -500.
//  - Hessian: -502 ends with -502; -504 and any other negative value end
//    with -500; an undefined entry is taken as 0 and the solve goes on.
int expectedCode(const Fault &f)
{
    const bool undefined = !f.raises && (f.output != Output::None || f.code == VR_RC_EVAL_ERR);
    switch (f.routine) {
    case Routine::Functions:
        if (f.output == Output::None && f.code == VR_RC_USER_TERMINATION) return VR_RC_USER_TERMINATION;
        if (undefined) return f.when == When::Every ? VR_RC_EVAL_ERR : VR_RC_OPTIMAL;
        return f.when == When::First ? VR_RC_OPTIMAL : VR_RC_CALLBACK_ERR;
    case Routine::Derivatives:
        if (f.when == When::First) return VR_RC_OPTIMAL;
        return undefined ? VR_RC_EVAL_ERR : VR_RC_CALLBACK_ERR;
    case Routine::Hessian:
        if (f.output != Output::None) return VR_RC_OPTIMAL;
        return f.code == VR_RC_EVAL_ERR ? VR_RC_EVAL_ERR : VR_RC_CALLBACK_ERR;
    }
    return 1;
}

std::vector<Fault> faultTable()
{
    std::vector<Fault> table;
    for (Routine r : {Routine::Functions, Routine::Derivatives, Routine::Hessian})
        for (When w : {When::First, When::Every, When::Third}) {
            for (int code : {-1, VR_RC_CALLBACK_ERR, VR_RC_EVAL_ERR, VR_RC_USER_TERMINATION})
                table.push_back({r, code, Output::None, 0.0, w});
            for (Output o : outputsOf(r))
                for (double v : {kNaN, kInf}) table.push_back({r, 0, o, v, w});
        }
    return table;
}

class CallbackFaults : public vrtest::InstanceFixture {
protected:
    // Solves HS071 under `algorithm` with `fault` and checks the code, the
    // optimum when the solve goes on, and that the fault struck.
    void expectHeaderCode(const Fault &fault, int algorithm)
    {
        const NlpProblem p = vrtest::hs071();
        const std::string what = describe(fault) + (algorithm != 0 ? ", algorithm " + std::to_string(algorithm) : "");
        VR_free(&vc);
        take();
        vc = make(&out);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
        if (algorithm != 0) {
            ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, algorithm), 0);
        }
        Faulty f;
        f.binding.p = &p;
        f.fault = fault;
        vrtest::NlpRoutines routines{faultyFC, faultyGA, faultyH, &f};
        ASSERT_EQ(vrtest::loadNlp(vc, f.binding, routines), 0) << what;
        const int rc = VR_solve(vc);
        const int expected = expectedCode(fault);
        EXPECT_EQ(rc, expected) << what << "\n" << take();
        if (expected == VR_RC_OPTIMAL && rc == VR_RC_OPTIMAL) {
            double obj = NAN;
            ASSERT_EQ(VR_get_obj_value(vc, &obj), 0);
            EXPECT_NEAR(obj, p.fStar, 1e-6 * p.fStar) << what;
        }
        EXPECT_GE(f.calls[static_cast<int>(fault.routine)], fault.when == When::Third ? 3 : 1) << what;
    }
};

// The active-set and SQP methods end a failed first-derivative evaluation
// as the header gives, after the start point as at it: every code a routine
// can return, a thrown exception, and an undefined gradient or Jacobian
// entry (the objective gradient and the Jacobian come from one routine).
TEST_F(CallbackFaults, ActiveSetAndSqpEndAFailedGradientWithTheHeaderCode)
{
    std::vector<Fault> table;
    for (When w : {When::First, When::Every, When::Third}) {
        for (int code : {-1, VR_RC_CALLBACK_ERR, VR_RC_EVAL_ERR, VR_RC_USER_TERMINATION})
            table.push_back({Routine::Derivatives, code, Output::None, 0.0, w});
        for (Output o : outputsOf(Routine::Derivatives))
            for (double v : {kNaN, kInf, -kInf}) table.push_back({Routine::Derivatives, 0, o, v, w});
        table.push_back({Routine::Derivatives, 0, Output::None, 0.0, w, true});
    }
    for (int algorithm : {VR_ALG_ACT_CG, VR_ALG_ACT_SQP})
        for (const Fault &fault : table) expectHeaderCode(fault, algorithm);
}

// A least-squares problem of three variables and four residuals,
// r = (10 (x1 - x0^2), 1 - x0, x0 x2 - 0.5, x1 + x2), whose residual
// Jacobian (pattern kRsdRow/kRsdCol) goes through the same evaluation as the
// gradient and fails as the fault says.
const int kRsdRow[] = {0, 0, 1, 2, 2, 3, 3}, kRsdCol[] = {0, 1, 0, 0, 2, 1, 2};

struct FaultyLsq {
    Fault fault{};
    int jacCalls = 0;
};

int faultyLsq(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *f = static_cast<FaultyLsq *>(user);
    const double *x = req->x;
    if (req->type == EVALRSD) {
        const double r[] = {10 * (x[1] - x[0] * x[0]), 1 - x[0], x[0] * x[2] - 0.5, x[1] + x[2]};
        for (int i = 0; i < 4; ++i) res->rsd[i] = r[i];
        return 0;
    }
    const double j[] = {-20 * x[0], 10, -1, x[2], x[0], 1, 1};
    for (int k = 0; k < 7; ++k) res->rsdJac[k] = j[k];
    const int k = ++f->jacCalls;
    const bool strikes = f->fault.when == When::Every || (f->fault.when == When::Third ? k == 3 : k == 1);
    if (!strikes) return 0;
    if (f->fault.raises) throw std::runtime_error("routine failed");
    if (f->fault.output == Output::None) return f->fault.code;
    res->rsdJac[0] = f->fault.value;
    return 0;
}

// The residual Jacobian fails later than at the start point: the interior
// point, the active-set and the SQP method end with the header's code.
TEST_F(CallbackFaults, AFailedResidualJacobianEndsWithTheHeaderCode)
{
    std::vector<Fault> table;
    for (When w : {When::Every, When::Third}) {
        for (int code : {-1, VR_RC_CALLBACK_ERR, VR_RC_EVAL_ERR, VR_RC_USER_TERMINATION})
            table.push_back({Routine::Derivatives, code, Output::None, 0.0, w});
        for (double v : {kNaN, kInf, -kInf}) table.push_back({Routine::Derivatives, 0, Output::Jac, v, w});
        table.push_back({Routine::Derivatives, 0, Output::None, 0.0, w, true});
    }
    for (int algorithm : {VR_ALG_BAR_DIRECT, VR_ALG_ACT_CG, VR_ALG_ACT_SQP})
        for (const Fault &fault : table) {
            const std::string what = describe(fault) + " (residual Jacobian), algorithm " + std::to_string(algorithm);
            VR_free(&vc);
            take();
            vc = make(&out);
            ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
            ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, algorithm), 0);
            addVars(3);
            const double x0[] = {0.7, -0.4, 1.3};
            ASSERT_EQ(VR_set_var_primal_init_values_all(vc, x0), 0);
            addRsds(4);
            FaultyLsq f;
            f.fault = fault;
            VRCB *cb = nullptr;
            ASSERT_EQ(VR_add_lsq_eval_callback_all(vc, faultyLsq, &cb), 0);
            ASSERT_EQ(VR_set_cb_rsd_jac(vc, cb, 7, kRsdRow, kRsdCol, faultyLsq), 0);
            ASSERT_EQ(VR_set_cb_user_params(vc, cb, &f), 0);
            EXPECT_EQ(VR_solve(vc), expectedCode(fault)) << what << "\n" << take();
            EXPECT_GE(f.jacCalls, fault.when == When::Third ? 3 : 1) << what;
        }
}

TEST_F(CallbackFaults, EachCaseEndsWithTheCodeTheHeaderGives)
{
    for (const Fault &fault : faultTable()) expectHeaderCode(fault, 0);
}

}  // namespace

// The composite (conjugate-gradient) step end to end through VR_solve: the
// direct algorithm falls back to it where its own step cannot be used, and
// the cg algorithm solves with it alone; both reach the published optima.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "vorano.h"

namespace {

using vrtest::NlpBinding;
using vrtest::NlpProblem;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

double relErr(double v, double ref) { return std::fabs(v - ref) / std::max(1.0, std::fabs(ref)); }

struct Outcome {
    int rc = 0;
    double obj = NAN;
    int iters = 0, cgIters = 0;
    std::string text;
};

class CompositeSolve : public vrtest::InstanceFixture {
protected:
    // Solves p on a fresh instance with the integer options given.
    Outcome solve(const NlpProblem &p, std::vector<std::pair<const char *, int>> options)
    {
        VR_free(&vc);
        vc = make(&out);
        EXPECT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
        for (const auto &[name, value] : options) EXPECT_EQ(VR_set_int_param_by_name(vc, name, value), 0) << name;
        NlpBinding b;
        b.p = &p;
        EXPECT_EQ(vrtest::loadNlp(vc, b), 0) << p.name;
        Outcome r;
        r.rc = VR_solve(vc);
        std::vector<double> x(static_cast<size_t>(p.n)), lambda(static_cast<size_t>(p.n + p.m));
        EXPECT_EQ(VR_get_solution(vc, &r.rc, &r.obj, x.data(), lambda.data()), 0);
        VR_get_number_iters(vc, &r.iters);
        VR_get_number_cg_iters(vc, &r.cgIters);
        r.text = take();
        return r;
    }
};

// Under default options these problems meet directly steps whose inertia
// cannot be corrected within the budget; the composite fallback carries
// them to the published optimum.
TEST_F(CompositeSolve, DirectAlgorithmFallsBackAndReachesPublishedOptima)
{
    for (const NlpProblem &p : vrtest::fallbackSet()) {
        const Outcome r = solve(p, {});
        EXPECT_EQ(r.rc, VR_RC_OPTIMAL) << p.name << "\n" << r.text;
        EXPECT_LE(relErr(r.obj, p.fStar), 1e-6) << p.name << " objective " << r.obj;
        EXPECT_GT(r.cgIters, 0) << p.name << ": no composite step was taken";
    }
}

// A run forced into the fallback at every wrong inertia (no refactorisation
// allowed) on non-convex models still converges, taking CG iterations.
TEST_F(CompositeSolve, ForcedFallbackStillConverges)
{
    for (const NlpProblem &p : vrtest::fallbackSet()) {
        const Outcome r = solve(p, {{"bar_maxrefactor", 0}});
        EXPECT_EQ(r.rc, VR_RC_OPTIMAL) << p.name << "\n" << r.text;
        EXPECT_LE(relErr(r.obj, p.fStar), 1e-6) << p.name << " objective " << r.obj;
        EXPECT_GT(r.cgIters, 0) << p.name << ": no composite step was taken";
    }
}

TEST_F(CompositeSolve, CgAlgorithmReachesPublishedOptima)
{
    for (const NlpProblem &p : vrtest::classicSet()) {
        const Outcome r = solve(p, {{"algorithm", VR_ALG_BAR_CG}});
        EXPECT_EQ(r.rc, VR_RC_OPTIMAL) << p.name << "\n" << r.text;
        EXPECT_LE(relErr(r.obj, p.fStar), 1e-6) << p.name << " objective " << r.obj;
        EXPECT_GT(r.cgIters, 0) << p.name;
        EXPECT_TRUE(has(r.text, "EXIT: Locally optimal solution found.\n")) << p.name << "\n" << r.text;
    }
}

TEST_F(CompositeSolve, LimitsEndWithTheirCodesUnderCg)
{
    struct Case {
        const char *option;
        int value;
        int feasible, infeasible;
    };
    const Case cases[] = {
        {"maxit", 3, VR_RC_ITER_LIMIT_FEAS, VR_RC_ITER_LIMIT_INFEAS},
        {"maxfevals", 4, VR_RC_FEVAL_LIMIT_FEAS, VR_RC_FEVAL_LIMIT_INFEAS},
    };
    for (const Case &c : cases) {
        const Outcome r = solve(vrtest::hs071(), {{"algorithm", VR_ALG_BAR_CG}, {c.option, c.value}});
        EXPECT_TRUE(r.rc == c.feasible || r.rc == c.infeasible) << c.option << " " << r.rc << "\n" << r.text;
        if (std::string(c.option) == "maxit") {
            EXPECT_EQ(r.iters, 3);
        }
    }
}

// The wall-clock limit passed during a composite step: a Hessian product
// (the third) spends more than the limit before it returns, and the run
// ends with the time-limit code at the next look at the clock (inside the
// conjugate gradients, or before the next factorisation). No timing is
// asserted: the limit is certainly passed when the product ends.
TEST_F(CompositeSolve, TimeLimitInsideTheConjugateGradients)
{
    constexpr double kLimit = 0.2, kSpent = 0.25;
    const NlpProblem p = vrtest::hs071();
    NlpBinding b;
    b.p = &p;
    int products = 0;
    b.hooks.beforeH = [&](const double *) {
        if (++products == 3) {
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kSpent) {
            }
        }
        return 0;
    };
    ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", VR_ALG_BAR_CG), 0);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "hessopt", VR_HESSOPT_PRODUCT), 0);
    ASSERT_EQ(VR_set_double_param_by_name(vc, "maxtime_real", kLimit), 0);
    ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
    const int rc = VR_solve(vc);
    const std::string text = take();
    EXPECT_TRUE(rc == VR_RC_TIME_LIMIT_FEAS || rc == VR_RC_TIME_LIMIT_INFEAS) << rc << "\n" << text;
    EXPECT_TRUE(has(text, "EXIT: Time limit reached.")) << text;
    EXPECT_GE(products, 3);
}

// On Powell's Maratos example the merit function rejects full steps that
// are good; the second-order correction repairs them, so the solve with
// corrections takes fewer iterations than without, under both algorithms.
TEST_F(CompositeSolve, SecondOrderCorrectionOvercomesTheMaratosEffect)
{
    const NlpProblem p = vrtest::maratos();
    for (int algorithm : {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG}) {
        SCOPED_TRACE("algorithm " + std::to_string(algorithm));
        const Outcome off = solve(p, {{"algorithm", algorithm}, {"soc", VR_SOC_NO}});
        const Outcome on = solve(p, {{"algorithm", algorithm}, {"soc", VR_SOC_YES}});
        // The objective moves with twice the row violation, which the
        // default feasibility tolerance leaves at about 1e-6.
        for (const Outcome *r : {&off, &on}) {
            EXPECT_EQ(r->rc, VR_RC_OPTIMAL) << r->text;
            EXPECT_LE(relErr(r->obj, p.fStar), 1e-5) << r->obj;
        }
        EXPECT_LT(on.iters, off.iters) << "with " << on.iters << ", without " << off.iters;
    }
}

// The finite-difference Hessian product meets an undefined gradient at its
// perturbed point: the product fails (it is only partly written), the run
// ends at once with the evaluation error and nothing is evaluated after it.
// The first two gradient evaluations are at the start point; the later
// ones poisoned in turn are mostly products (of the normal step, inside the
// CG, of the step before its search), some the gradient of an accepted
// point, which ends the run the same way.
struct PoisonedGradient {
    NlpBinding binding;
    int calls = 0, poisonAt = 0, after = 0;
    static int ga(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
    {
        auto *g = static_cast<PoisonedGradient *>(user);
        ++g->calls;
        if (g->calls > g->poisonAt) ++g->after;
        const int rc = vrtest::nlpEvalGA(vc, cb, req, res, &g->binding);
        if (g->calls == g->poisonAt) res->objGrad[0] = NAN;
        return rc;
    }
    static int fc(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
    {
        auto *g = static_cast<PoisonedGradient *>(user);
        if (g->calls >= g->poisonAt) ++g->after;
        return vrtest::nlpEvalFC(vc, cb, req, res, &g->binding);
    }
};

TEST_F(CompositeSolve, UndefinedFiniteDifferenceProductEndsTheRun)
{
    const NlpProblem p = vrtest::hs071();
    for (int poisonAt = 3; poisonAt <= 12; ++poisonAt) {
        SCOPED_TRACE("gradient evaluation " + std::to_string(poisonAt));
        VR_free(&vc);
        vc = make(&out);
        PoisonedGradient g;
        g.binding.p = &p;
        g.poisonAt = poisonAt;
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", VR_ALG_BAR_CG), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "hessopt", VR_HESSOPT_PRODUCT_FINDIFF), 0);
        vrtest::NlpRoutines routines;
        routines.fc = PoisonedGradient::fc;
        routines.ga = PoisonedGradient::ga;
        routines.user = &g;
        ASSERT_EQ(vrtest::loadNlp(vc, g.binding, routines), 0);
        EXPECT_EQ(VR_solve(vc), VR_RC_EVAL_ERR);
        const std::string text = take();
        EXPECT_TRUE(has(text, "ERROR: Objective gradient element objGrad[0]")) << text;
        EXPECT_FALSE(has(text, "EXIT: Locally optimal")) << text;
        EXPECT_EQ(g.after, 0) << text;
    }
}

}  // namespace

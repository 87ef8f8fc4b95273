// The Hessian options that need no Hessian matrix, end to end through the
// public interface: the dense BFGS and SR1 approximations and the two
// Hessian-vector products reach the published optima of the classic set
// without a single Hessian evaluation, and the final statistics count only
// the evaluations the option makes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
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
    std::vector<double> x;
    int hEvals = -1, hvEvals = -1, hessCalls = 0;
    std::string text;
};

class HessoptSolve : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 1}, {"out_hints", 0}};
    }
    // Solves p with the given integer options; the Hessian routine stays
    // registered and counts its calls, so a call under an option that must
    // not evaluate the Hessian shows.
    Outcome run(const NlpProblem &p, const std::vector<std::pair<const char *, int>> &options)
    {
        VR_free(&vc);
        vc = make(&out);
        for (const auto &[name, value] : optionOverrides()) EXPECT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
        for (const auto &[name, value] : options) EXPECT_EQ(VR_set_int_param_by_name(vc, name, value), 0) << name;
        Outcome o;
        NlpBinding b;
        b.p = &p;
        b.hooks.beforeH = [&o](const double *) {
            ++o.hessCalls;
            return 0;
        };
        EXPECT_EQ(vrtest::loadNlp(vc, b), 0) << p.name;
        o.rc = VR_solve(vc);
        o.x.resize(static_cast<size_t>(p.n));
        std::vector<double> lambda(static_cast<size_t>(p.n + p.m));
        EXPECT_EQ(VR_get_solution(vc, &o.rc, &o.obj, o.x.data(), lambda.data()), 0);
        VR_get_number_H_evals(vc, &o.hEvals);
        VR_get_number_HV_evals(vc, &o.hvEvals);
        o.text = take();
        return o;
    }
};

struct OptionCase {
    const char *what;
    std::vector<std::pair<const char *, int>> options;
    bool products;  // the option calls the user's product routine
};

// Every option under both interior-point algorithms; the products ask for
// the direct algorithm too, which must hand them to the CG algorithm.
std::vector<OptionCase> optionCases()
{
    std::vector<OptionCase> cases;
    const struct {
        const char *name;
        int hessopt;
    } options[] = {{"bfgs", VR_HESSOPT_BFGS},
                   {"sr1", VR_HESSOPT_SR1},
                   {"product_findiff", VR_HESSOPT_PRODUCT_FINDIFF},
                   {"product", VR_HESSOPT_PRODUCT}};
    for (const auto &o : options)
        for (int algorithm : {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG})
            cases.push_back({o.name,
                             {{"hessopt", o.hessopt}, {"algorithm", algorithm}},
                             o.hessopt == VR_HESSOPT_PRODUCT});
    return cases;
}

// The classic set, the problems whose direct steps need the composite
// fallback, and HS100 under every option.
TEST_F(HessoptSolve, OptionsWithoutHessiansReachThePublishedOptima)
{
    std::vector<NlpProblem> problems = vrtest::classicSet();
    for (NlpProblem &p : vrtest::fallbackSet()) problems.push_back(std::move(p));
    problems.push_back(vrtest::hs100());
    // The added problem's own derivatives pass the checker, and its exact
    // Hessian reaches the optimum.
    const Outcome exact = run(problems.back(), {{"derivcheck", VR_DERIVCHECK_ALL}});
    EXPECT_EQ(exact.rc, VR_RC_OPTIMAL) << exact.text;
    EXPECT_TRUE(has(exact.text, "Derivative check passed.\n")) << exact.text;
    EXPECT_LE(relErr(exact.obj, problems.back().fStar), 1e-6) << "objective " << exact.obj;
    for (const OptionCase &c : optionCases())
        for (const NlpProblem &p : problems) {
            SCOPED_TRACE(std::string(c.what) + " algorithm " + std::to_string(c.options[1].second) + " " + p.name);
            const Outcome o = run(p, c.options);
            EXPECT_EQ(o.rc, VR_RC_OPTIMAL) << o.text;
            EXPECT_LE(relErr(o.obj, p.fStar), 1e-6) << "objective " << o.obj;
            EXPECT_EQ(o.hEvals, 0);
            if (c.products)
                EXPECT_GT(o.hvEvals, 0);
            else
                EXPECT_EQ(o.hvEvals, 0);
            // The Hessian routine serves the products alone.
            EXPECT_EQ(o.hessCalls, c.products ? o.hvEvals : 0);
        }
}

// The derivative check skips the Hessian under an approximation and the
// solve goes on to the optimum.
TEST_F(HessoptSolve, DerivativeCheckSkipsTheHessianUnderAnApproximation)
{
    const NlpProblem p = vrtest::hs071();
    for (int hessopt : {VR_HESSOPT_BFGS, VR_HESSOPT_SR1}) {
        SCOPED_TRACE(hessopt);
        const Outcome o = run(p, {{"hessopt", hessopt}, {"derivcheck", VR_DERIVCHECK_ALL}});
        EXPECT_EQ(o.rc, VR_RC_OPTIMAL) << o.text;
        EXPECT_LE(relErr(o.obj, p.fStar), 1e-6);
        EXPECT_TRUE(has(o.text, "WARNING: Hessian derivative check requires user-supplied Hessian option.\n"
                                "         Skipping the Hessian derivative check.\n"))
            << o.text;
        EXPECT_EQ(o.hessCalls, 0);
    }
}

}  // namespace

// The final statistics count Hessian evaluations only under the exact
// Hessian and product evaluations only under the user's product routine.
TEST_F(HessoptSolve, FinalStatisticsShowOnlyTheEvaluationsTheOptionMakes)
{
    const struct {
        int hessopt;
        bool hessLine, productLine;
    } cases[] = {
        {VR_HESSOPT_EXACT, true, false},           {VR_HESSOPT_BFGS, false, false},
        {VR_HESSOPT_SR1, false, false},            {VR_HESSOPT_PRODUCT_FINDIFF, false, false},
        {VR_HESSOPT_PRODUCT, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hessopt);
        const Outcome o = run(vrtest::hs071(), {{"hessopt", c.hessopt}});
        ASSERT_EQ(o.rc, VR_RC_OPTIMAL) << o.text;
        EXPECT_EQ(has(o.text, "# of Hessian evaluations"), c.hessLine) << o.text;
        EXPECT_EQ(has(o.text, "# of Hessian-vector product evals"), c.productLine) << o.text;
    }
}

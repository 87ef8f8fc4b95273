// The interior point allocates nothing per iteration once it is set up: the
// allocation seam's counter, read at every new point, does not move from the
// second new point to the last. Fresh scratch memory in every iteration costs
// its page faults again each time (at n = 1e5 about a third of a solve), and
// an allocation inside the loop is also a way for a long solve to fail late.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "core/alloc.h"
#include "vorano.h"

namespace {

using vrtest::NlpBinding;
using vrtest::NlpProblem;

// Chained Rosenbrock over n variables, each held in [-5, 5] and started at
// (-1.2, 1, -1.2, 1, ...), with the sum of the variables kept at most n:
// optimum 0 at (1, ..., 1), where the row is active.
NlpProblem boundedChainedRosenbrock(int n)
{
    NlpProblem p;
    p.name = "chained Rosenbrock " + std::to_string(n);
    p.n = n;
    p.m = 1;
    p.xLo.assign(static_cast<size_t>(n), -5.0);
    p.xUp.assign(static_cast<size_t>(n), 5.0);
    p.cLo = {-vrtest::kNlpInf};
    p.cUp = {static_cast<double>(n)};
    for (int j = 0; j < n; ++j) p.x0.push_back(j % 2 == 0 ? -1.2 : 1.0);
    p.fStar = 0.0;
    for (int j = 0; j < n; ++j) {
        p.jacRow.push_back(0);
        p.jacCol.push_back(j);
    }
    // Tridiagonal Hessian: (j, j) then (j, j + 1).
    for (int j = 0; j < n; ++j) {
        p.hessRow.push_back(j);
        p.hessCol.push_back(j);
        if (j + 1 < n) {
            p.hessRow.push_back(j);
            p.hessCol.push_back(j + 1);
        }
    }
    vrtest::chainedRosenbrockObjective(p, n);
    p.c = [n](const double *x, double *c) {
        c[0] = 0.0;
        for (int j = 0; j < n; ++j) c[0] += x[j];
    };
    p.jac = [n](const double *, double *J) {
        for (int j = 0; j < n; ++j) J[j] = 1.0;
    };
    p.hess = [n](const double *x, double s, const double *, double *h) {
        int k = 0;
        for (int j = 0; j < n; ++j) {
            double d = 0.0;
            if (j + 1 < n) d += 1200 * x[j] * x[j] - 400 * x[j + 1] + 2;
            if (j > 0) d += 200;
            h[k++] = s * d;
            if (j + 1 < n) h[k++] = s * (-400 * x[j]);
        }
    };
    return p;
}

// Seam readings at every new point of a solve.
struct Readings {
    std::vector<int64_t> counts;
    static int record(VR_context *, const double *, const double *, void *user)
    {
        static_cast<Readings *>(user)->counts.push_back(vrnTestAllocCount());
        return 0;
    }
};

class IterationAllocations : public vrtest::InstanceFixture {};

TEST_F(IterationAllocations, NoneAfterTheSecondNewPoint)
{
    struct Case {
        NlpProblem problem;
        std::vector<std::pair<const char *, int>> options;
    };
    const std::vector<Case> cases = {
        {vrtest::hs071(), {}},
        {vrtest::hs071(), {{"bar_murule", VR_BAR_MURULE_ADAPTIVE}}},
        {vrtest::hs071(), {{"bar_murule", VR_BAR_MURULE_MONOTONE}}},
        {vrtest::hs071(), {{"bar_murule", VR_BAR_MURULE_QUALITY}}},
        {vrtest::hs071(), {{"bar_murule", VR_BAR_MURULE_QUALITYFC}}},
        {vrtest::hs071(), {{"linsolver", VR_LINSOLVER_DENSEQR}}},
        {vrtest::hs071(), {{"linsolver", VR_LINSOLVER_DENSEQR}, {"algorithm", VR_ALG_BAR_CG}}},
        {vrtest::hs071(), {{"bar_watchdog", VR_BAR_WATCHDOG_YES}}},
        {vrtest::hs071(), {{"linesearch", VR_LINESEARCH_WEAKWOLFE}}},
        {vrtest::hs071(), {{"presolve", 0}}},
        {vrtest::hs076(), {}},
        {vrtest::hs071(), {{"bar_maxcorrectors", 2}}},
        {vrtest::hs071(), {{"scale", 0}}},
        {vrtest::rosenbrock(), {}},
        {boundedChainedRosenbrock(40), {}},
        {boundedChainedRosenbrock(40), {{"bar_murule", VR_BAR_MURULE_ADAPTIVE}}},
        // Composite steps: every step, and as the direct algorithm's fallback.
        {vrtest::hs071(), {{"algorithm", VR_ALG_BAR_CG}}},
        {vrtest::hs076(), {{"algorithm", VR_ALG_BAR_CG}}},
        {boundedChainedRosenbrock(40), {{"algorithm", VR_ALG_BAR_CG}}},
        {vrtest::hs071(), {{"algorithm", VR_ALG_BAR_CG}, {"hessopt", VR_HESSOPT_PRODUCT_FINDIFF}}},
        {vrtest::hs056(), {}},
        {vrtest::maratos(), {{"soc", VR_SOC_YES}}},
        // Finite-difference gradients, on one thread and over three.
        {vrtest::hs071(), {{"gradopt", VR_GRADOPT_FORWARD}, {"hessopt", VR_HESSOPT_BFGS}}},
        {vrtest::hs071(), {{"gradopt", VR_GRADOPT_CENTRAL}, {"hessopt", VR_HESSOPT_LBFGS}}},
        {boundedChainedRosenbrock(40), {{"gradopt", VR_GRADOPT_CENTRAL}, {"hessopt", VR_HESSOPT_BFGS}}},
        {boundedChainedRosenbrock(40),
         {{"gradopt", VR_GRADOPT_CENTRAL}, {"hessopt", VR_HESSOPT_BFGS}, {"findiff_numthreads", 3}}},
    };
    for (const Case &k : cases) {
        std::string label = k.problem.name;
        for (const auto &[name, value] : k.options) label += std::string(" ") + name + "=" + std::to_string(value);
        VR_free(&vc);
        vc = make(&out);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 0), 0);
        for (const auto &[name, value] : k.options) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0) << label;
        NlpBinding b;
        b.p = &k.problem;
        ASSERT_EQ(vrtest::loadNlp(vc, b), 0) << label;
        Readings r;
        ASSERT_EQ(VR_set_newpt_callback(vc, &Readings::record, &r), 0);
        const int rc = VR_solve(vc);
        EXPECT_EQ(rc, VR_RC_OPTIMAL) << label;
        ASSERT_GE(r.counts.size(), 4u) << label;
        for (size_t i = 2; i < r.counts.size(); ++i)
            EXPECT_EQ(r.counts[i] - r.counts[1], 0)
                << label << ": allocations before new point " << i + 1 << " of " << r.counts.size();
    }
}

}  // namespace

// The normal step that carries the complementarity pairs as one more row of
// the barrier Jacobian, against dense solves of the bordered system, and the
// switch into restoration reading its measures under a composite step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interior/augsys.h"
#include "interior/barrier_problem.h"
#include "interior/composite.h"
#include "interior/dense_oracle.h"
#include "interior/multipliers.h"
#include "interior/restoration_switch.h"
#include "interior/stoptest.h"
#include "vorano.h"

namespace {

using namespace bartest;

// ralph1's form: min 2x - y, s - y + x = 0, x, y, s >= 0, the pair y _|_ s.
// At (1, 2, 0.5) the row is -0.5 and the pair product 1.
Problem pairProblem()
{
    Problem p;
    p.xLo = {0, 0, 0};
    p.xUp = {kInf, kInf, kInf};
    p.cLo = {0};
    p.cUp = {0};
    p.cKind = {BAR_KIND_EQUAL};
    p.x0 = {1, 2, 0.5};
    p.jacCon = {0, 0, 0};
    p.jacVar = {0, 1, 2};
    p.f = [](const Vec &x) { return 2 * x[0] - x[1]; };
    p.c = [](const Vec &x) { return Vec{x[2] - x[1] + x[0]}; };
    p.g = [](const Vec &) { return Vec{2, -1, 0}; };
    p.jac = [](const Vec &) { return Vec{1, -1, 1}; };
    return p;
}

class CompositePairs : public BarrierTest {
protected:
    void TearDown() override
    {
        vrn_free_int(&vc->pre_ccon_index1);
        vrn_free_int(&vc->pre_ccon_index2);
        BarrierTest::TearDown();
    }
    // The pair problem set up for composite steps with its augmented
    // system factored at the start point.
    void loadWithPair(int32_t switchRule)
    {
        vc->algorithm_used = VR_ALG_BAR_CG;
        vc->bar_switchrule_used = switchRule;
        vc->convexity = 0;
        vc->is_mpec = 1;
        vc->pre_num_compcons = 1;
        ints(&vc->pre_ccon_index1, {1});
        ints(&vc->pre_ccon_index2, {2});
        ASSERT_EQ(load(pairProblem()), 0);
        ASSERT_NE(w->pairs.grad, nullptr);
        ASSERT_NE(vc->aug_system, nullptr);
        barrierCgMake(vc, w);
        VrnAugIterate it{};
        it.mu = w->mu;
        ASSERT_GE(vrnAugFormAndFactor(vc, vc->aug_system, barrierAugLayout(vc, w), it), 0);
        w->factored = 1;
        w->stepRejected = 0;
    }
    // The barrier Jacobian as dense rows, optionally bordered by the pair row.
    std::vector<Vec> rows(bool withPair) const
    {
        const int32_t D = w->dim, M = w->numConsTotal;
        std::vector<Vec> A(static_cast<size_t>(M), Vec(static_cast<size_t>(D), 0.0));
        for (int64_t q = 0; q < w->nnz; ++q) A[w->jacRow[q]][w->jacCol[q]] += w->jacValues[q];
        if (withPair) A.push_back(partner());
        return A;
    }
    Vec partner() const
    {
        Vec m(static_cast<size_t>(w->dim), 0.0);
        m[1] = w->z[2];
        m[2] = w->z[1];
        return m;
    }
    Vec rhs(bool withPair) const
    {
        Vec c(w->consValues, w->consValues + w->numConsTotal);
        if (withPair) c.push_back(w->z[1] * w->z[2]);
        return c;
    }
    // The minimum-norm solution of A v = -c: v = -A^T (A A^T)^-1 c.
    Vec denseMinNorm(bool withPair) const
    {
        const std::vector<Vec> A = rows(withPair);
        Vec y = rhs(withPair);
        const int k = static_cast<int>(A.size());
        augtest::Dense G(k);
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                for (int32_t l = 0; l < w->dim; ++l) G.at(i, j) += A[i][l] * A[j][l];
        EXPECT_TRUE(augtest::denseSolve(G, y));
        Vec v(static_cast<size_t>(w->dim), 0.0);
        for (int i = 0; i < k; ++i)
            for (int32_t l = 0; l < w->dim; ++l) v[l] -= A[i][l] * y[i];
        return v;
    }
    // sqrt(||c + A v||^2) over the rows, bordered or not.
    double residual(const double *v, bool withPair) const
    {
        const std::vector<Vec> A = rows(withPair);
        const Vec c = rhs(withPair);
        double s = 0.0;
        for (size_t i = 0; i < A.size(); ++i) {
            double r = c[i];
            for (int32_t l = 0; l < w->dim; ++l) r += A[i][l] * v[l];
            s += r * r;
        }
        return std::sqrt(s);
    }
};

void expectNear(const double *got, const Vec &want, double tol, const char *what)
{
    for (size_t j = 0; j < want.size(); ++j) EXPECT_NEAR(got[j], want[j], tol) << what << " entry " << j;
}

// With room enough the step with the pair row is the minimum-norm solution
// of the bordered system (every row and the linearised pair product
// vanish), and the step of the rows alone stays as the first call left it.
// Inside a short radius it is shorter than 0.8 of it and still reduces the
// bordered residual, which it reports.
TEST_F(CompositePairs, BorderedNormalStepMatchesTheDenseSolve)
{
    loadWithPair(VR_BAR_SWITCHRULE_AGGRESSIVE);
    const int32_t D = w->dim;
    BarrierCg *cg = w->cg;
    w->search.trust.radius = 1e3;
    w->tau = 1e3;  // no slack restriction
    normalStepRestricted(vc, w);
    const Vec first(cg->normal, cg->normal + D), plain = denseMinNorm(false);
    expectNear(cg->normal, plain, 1e-7, "rows alone");
    const double firstResid = cg->normalResid;

    normalStepRestrictedPairs(vc, w);
    const Vec bordered = denseMinNorm(true);
    expectNear(cg->pairNormalMn, bordered, 1e-7, "bordered minimum-norm step");
    expectNear(cg->pairNormal, bordered, 1e-7, "bordered step");
    EXPECT_NEAR(cg->consNormPairs, residual(std::vector<double>(D, 0.0).data(), true), 1e-12);
    EXPECT_NEAR(cg->normalResidPairs, 0.0, 1e-7);
    EXPECT_GT(cg->consNormPairs, 1.0);  // the pair product 1 counts
    expectNear(cg->normal, first, 0.0, "first step after the second call");
    EXPECT_EQ(cg->normalResid, firstResid);
    // The bordered step differs from the plain one: the pair row moves it.
    double gap = 0.0;
    for (int32_t j = 0; j < D; ++j) gap = std::max(gap, std::fabs(bordered[j] - plain[j]));
    EXPECT_GT(gap, 1e-2);

    w->search.trust.radius = 0.05;
    normalStepRestrictedPairs(vc, w);
    double n2 = 0.0;
    for (int32_t j = 0; j < D; ++j) n2 += cg->pairNormal[j] * cg->pairNormal[j];
    EXPECT_LE(std::sqrt(n2), 0.8 * 0.05 + 1e-12);
    EXPECT_NEAR(cg->normalResidPairs, residual(cg->pairNormal, true), 1e-12);
    EXPECT_LT(cg->normalResidPairs, cg->consNormPairs);
}

// Under a composite step the switch test takes b and a from the bordered
// normal step, not from the rows' own residual: with the pair measures
// showing no progress the iteration switches even when the rows' normal step
// would have reduced them, and a pair step that reduces the bordered
// residual keeps the main phase.
TEST_F(CompositePairs, SwitchReadsTheBorderedMeasures)
{
    struct Case {
        const char *label;
        double rowsResid, pairResid, pairCons;
        int result;
    };
    const Case cases[] = {
        {"no progress with the pair row", 0.1, 2.0, 2.0, 1},
        {"the pair row falls", 2.0, 1.0, 2.0, 0},
    };
    for (const Case &c : cases) {
        reset();
        loadWithPair(VR_BAR_SWITCHRULE_AGGRESSIVE);
        ASSERT_EQ(w->switchEnabled, 1) << c.label;
        vc->num_iters = 10;
        vc->feas_error = 1.0;
        w->directOk = 0;
        w->switching.mainPhaseIters = 3;
        w->consNorm = 2.0;
        w->search.merit.consNormTrial = 2.0;
        w->stepResult = BAR_STEP_ACCEPTED;
        for (int32_t j = 0; j < w->dim; ++j) w->zTrial[j] = w->z[j];
        w->cg->normalResid = c.rowsResid;
        w->cg->normalResidPairs = c.pairResid;
        w->cg->consNormPairs = c.pairCons;
        EXPECT_EQ(switchToRestorationCheck(vc, w), c.result) << c.label;
    }
}

}  // namespace

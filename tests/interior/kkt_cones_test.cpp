// The cone blocks of the KKT system: the solution of the compact system,
// dense and expanded, solves the full Newton system of the barrier problem
// assembled from its definition (x shift, slack weight, cone curvature
// Q(w^-1) and the Jacobian with its -1 cone coefficients), both forms give
// the same step, and the inertia is one negative eigenvalue per row, plus
// one per cone when expanded.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/context.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/cone_algebra.h"
#include "interior/cone_setup.h"
#include "interior/cone_work.h"
#include "interior/kkt.h"

namespace {

using Vec = std::vector<double>;

class KktCones : public conetest::ConeWork {
protected:
    void SetUp() override
    {
        ConeWork::SetUp();
        vc->algorithm_used = VR_ALG_BAR_DIRECT;
        vc->hessopt_used = VR_HESSOPT_EXACT;
        vc->linsolver_used = VR_LINSOLVER_MA57;
        zeroLower();
        barrierJacInit(vc, &w);
        ASSERT_EQ(barrierFormGA(vc, &w, z.data(), Vec{0, 0}.data(), nullptr, 0.1, grad.data(), jac.data()), 0);
        w.z = z.data();
        w.jacValues = jac.data();
        w.slackSigma = sigma.data();
        w.lambda = lambda.data();
        w.kkt.regDelta = 0.7;
        scaling(z.data() + 3, lambda.data() + 1);
    }
    void TearDown() override
    {
        barrierKKTfree(vc, &w);
        ConeWork::TearDown();
    }
    // Factorises the system with the cone blocks dense or expanded and
    // solves it for r; the number of negative eigenvalues into *neg.
    Vec solve(int32_t expanded, const Vec &r, int64_t *neg)
    {
        barrierKKTfree(vc, &w);
        c.soc_kkt_expanded = expanded;
        SOConeP2Nnz(&c);
        w.kkt.form = BAR_FORM_SLACKS;
        w.kkt.linsolver = VR_LINSOLVER_MA57;
        barrierKKTalloc(vc, &w);
        barrierKKTinit(vc, &w);
        barrierKKTform(vc, &w, 0);
        EXPECT_EQ(barrierKKTfactor(vc, &w, 6 + barrierKKTconeNegEigs(&w)), BAR_KKT_OK);
        *neg = w.kkt.numNegEigs;
        const int32_t n = kDim + 6;
        Vec rhs = r, cc(n), b(n), v(n), x(kDim), y(6);
        EXPECT_EQ(barrierKKTsolve(vc, &w, v.data(), x.data(), y.data(), rhs.data(), cc.data(), b.data(), v.data(),
                                  0, 0),
                  BAR_KKT_OK);
        Vec out = x;
        for (double yi : y) out.push_back(-yi);  // the row part of the solution
        return out;
    }
    // K [dz; u] for the full Newton system of the barrier problem.
    Vec fullProduct(const Vec &s)
    {
        Vec out(kDim + 6, 0.0);
        out[0] = w.kkt.regDelta * s[0];
        out[1] = w.kkt.regDelta * s[1];
        out[2] = sigma[0] * s[2];
        SOConeMultiplyToP2(vc, c, s.data() + 3, out.data() + 3);
        for (int64_t q = 0; q < w.nnz; ++q) {
            const int32_t row = kDim + w.jacRow[q], col = w.jacCol[q];
            out[col] += jac[q] * s[row];
            out[row] += jac[q] * s[col];
        }
        return out;
    }

    Vec z = {0.4, -0.2, 1.0, 1.5, 0.3, -0.4, 2.0, 1.2};
    Vec lambda = {0.5, 0.9, -0.2, 0.1, 1.1, 0.6};
    Vec sigma = {0.5}, grad = Vec(kDim), jac = Vec(12);
};

TEST_F(KktCones, DenseAndExpandedBlocksSolveTheFullNewtonSystem)
{
    const Vec r = {0.3, -1.2, 0.8, 0.5, -0.7, 0.2, 1.4, -0.3, 0.6, -0.1, 0.9, -0.5, 0.25, 1.1};
    int64_t negDense = 0, negExpanded = 0;
    const Vec dense = solve(0, r, &negDense), expanded = solve(1, r, &negExpanded);
    EXPECT_EQ(negDense, 6);
    EXPECT_EQ(negExpanded, 6 + 2);
    for (const Vec *s : {&dense, &expanded}) {
        const Vec k = fullProduct(*s);
        for (size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(k[i], r[i], 1e-12) << i;
    }
    for (size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(dense[i], expanded[i], 1e-12) << i;
}

// Linearised complementarity of one cone by hand: with t = lambda = e the
// scaling point is e, Q(w^-1) = I, and the cone rows of the step satisfy
// dt + dlambda = r_K for dlambda the cone multipliers' step.
TEST_F(KktCones, UnitConePairGivesPlainComplementarity)
{
    for (int k = 0; k < 5; ++k) z[3 + k] = lambda[1 + k] = (k == 0 || k == 3) ? 1.0 : 0.0;
    scaling(z.data() + 3, lambda.data() + 1);
    EXPECT_NEAR(wPoint[0], 1.0, 1e-15);
    EXPECT_NEAR(wPoint[1], 0.0, 1e-15);
    const Vec r = {0.3, -1.2, 0.8, 0.5, -0.7, 0.2, 1.4, -0.3, 0.6, -0.1, 0.9, -0.5, 0.25, 1.1};
    int64_t neg = 0;
    const Vec s = solve(0, r, &neg);
    // The multiplier step is -u, u the row part of the solution.
    for (int k = 0; k < 5; ++k) {
        const double dt = s[3 + k], dl = -s[kDim + 1 + k];
        EXPECT_NEAR(dt + dl, r[3 + k], 1e-12) << k;
    }
}

}  // namespace

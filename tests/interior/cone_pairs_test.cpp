// Cones as complementarity pairs: the duality gap and its average by hand
// (one slack pair and two cones, one of them with a negative head), the
// multiplier safeguards of the cone blocks, and the scaling point taken
// again after a change of the pair.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interior/barrier_mu.h"
#include "interior/cone_algebra.h"
#include "interior/cone_multipliers.h"
#include "interior/cone_work.h"
#include "interior/multipliers.h"
#include "interior/stoptest.h"

namespace {

using Vec = std::vector<double>;

class ConePairs : public conetest::ConeWork {
protected:
    void SetUp() override
    {
        ConeWork::SetUp();
        w.z = z.data();
        w.lambda = lambda.data();
    }
    double det(const double *v, int d)
    {
        double r = v[0] * v[0];
        for (int k = 1; k < d; ++k) r -= v[k] * v[k];
        return r;
    }
    // primal [x0 x1 | s = 2 | cone 0 (2, 1, 0) | cone 1 (2, 0)],
    // multipliers [ineq 0.5 | cone 0 (1, -0.5, 0.25) | cone 1 (-1, 0)].
    Vec z = {0.4, -0.2, 2.0, 2, 1, 0, 2, 0};
    Vec lambda = {0.5, 1, -0.5, 0.25, -1, 0};
};

// Pairs: s l = 1; cone 0 <t, l> = 2 - 0.5 = 1.5; cone 1 has a negative
// multiplier head and counts 0. Average over three pairs.
TEST_F(ConePairs, DualityGapCountsEachConeAsOnePair)
{
    double mn = -1, mx = -1, avg = -1;
    EXPECT_DOUBLE_EQ(getDualityGap(vc, &w, z.data(), lambda.data(), 1, &mn, &mx, &avg), 2.5);
    EXPECT_DOUBLE_EQ(mn, 0.0);
    EXPECT_DOUBLE_EQ(mx, 1.5);
    EXPECT_DOUBLE_EQ(avg, 2.5 / 3.0);
    // Capped form: each value at most the primal head (or slack): the
    // cone's 1.5 stays below its head 2; the slack's 1 below 2.
    z[3] = 1.2;  // cone 0 (1.2, 1, 0): <t, l> = 1.2 - 0.5 = 0.7, cap 1.2
    EXPECT_DOUBLE_EQ(getDualityGap(vc, &w, z.data(), lambda.data(), 0, &mn, &mx, &avg), 1.7);
    lambda[1] = 3.0;  // <t, l> = 3.6 - 0.5 = 3.1, capped at 1.2
    EXPECT_DOUBLE_EQ(getDualityGap(vc, &w, z.data(), lambda.data(), 0, &mn, &mx, &avg), 2.2);
}

// The safeguards: a block outside its cone goes onto the boundary (the
// estimate), a block whose determinant is below mu^2 / det(t) becomes
// mu t^-1 and is then kept det >= mu^2 inside.
TEST_F(ConePairs, ConeMultiplierSafeguards)
{
    const VrnAugLayout lay = barrierAugLayout(vc, &w);
    Vec l = {-1.0, 1, 2, 0, 0.5, 0.25};
    vrnReplaceNegByZero(vc, lay, l.data());
    EXPECT_EQ(l[0], 0.0);
    EXPECT_NEAR(det(l.data() + 1, 3), 0.0, 1e-12);  // (1, 2, 0) onto the boundary
    EXPECT_GE(l[1], 0.0);
    EXPECT_DOUBLE_EQ(l[4], 0.5);  // (0.5, 0.25) was inside
    EXPECT_DOUBLE_EQ(l[5], 0.25);

    w.mu = 0.1;
    z[6] = 0.8;
    z[7] = 0.6;
    VrnMultState st = barrierMultState(vc, &w);
    // Cone 0: det(l) = 1 - 1 = 0 < mu^2 / 3: l = 0.1 (2, -1, 0) / 3, whose
    // det 0.01 / 3 is then lifted to mu^2 through its head.
    // Cone 1 at t = (0.8, 0.6), det 0.28: det(l) = 0.01 < 0.01 / 0.28, so
    // l = 0.1 (0.8, -0.6) / 0.28, det 0.01 / 0.28 >= mu^2: not lifted.
    Vec m = {0.5, 1, 1, 0, 0.1, 0};
    vrnReplaceNegByPrimal(vc, lay, st, m.data());
    EXPECT_NEAR(m[1], std::sqrt(0.01 / 9 + 0.01), 1e-15);
    EXPECT_NEAR(m[2], -0.1 / 3, 1e-15);
    EXPECT_NEAR(m[3], 0.0, 1e-15);
    EXPECT_NEAR(det(m.data() + 1, 3), 0.01, 1e-15);
    EXPECT_NEAR(m[4], 0.08 / 0.28, 1e-15);
    EXPECT_NEAR(m[5], -0.06 / 0.28, 1e-15);
    // A block far inside stays as it is.
    Vec kept = {0.5, 5, 1, 0, 3, 1};
    vrnReplaceNegByPrimal(vc, lay, st, kept.data());
    EXPECT_DOUBLE_EQ(kept[1], 5.0);
    EXPECT_DOUBLE_EQ(kept[4], 3.0);
}

// After the pair changes the scaling point is taken again: Q(w) lambda = t.
TEST_F(ConePairs, ScalingPointFollowsThePair)
{
    lambda = {0.5, 1.1, -0.5, 0.25, 2, 0.3};
    scaling(z.data() + 3, lambda.data() + 1);
    z[3] = 3.0;
    z[7] = -1.1;
    lambda[2] = 0.4;
    coneScalingPointUpdate(vc, &w);
    Vec out(5);
    SOConeQuadXv(vc, c, c.soc_w, lambda.data() + 1, out.data());
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(out[k], z[3 + k], 1e-13) << k;
    // At the start the cone multipliers are t^-1.
    coneMultipliersFromIterate(vc, &w);
    Vec prod(5);
    SOConeProduct(vc, c, z.data() + 3, lambda.data() + 1, prod.data());
    const Vec e = {1, 0, 0, 1, 0};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(prod[k], e[k], 1e-13) << k;
}

// The stop test's cone terms by hand: cone 0 t = (2, 1, 0) with
// lambda = (1, -0.5, 0.25) has <t, lambda> = 1.5, cone 1 t = (2, 0) with
// (0.5, 0) has 1; the barrier form at mu = 0.2 takes |1.5 - 0.2|.
TEST_F(ConePairs, StopTestConeComplementarityByHand)
{
    lambda = {0.5, 1, -0.5, 0.25, 0.5, 0};
    double plain = 0.0;
    coneComplementarityError(vc, &w, z.data(), lambda.data(), 0, 0.0, &plain);
    EXPECT_DOUBLE_EQ(plain, 1.5);
    const Vec resid(kDim, 0.0);
    EXPECT_DOUBLE_EQ(getBarCompErr(vc, &w, z.data(), lambda.data(), resid.data(), 0.2), 1.3);
    // Below mu = 1e-3 the slack pairs enter through min(s l, s, l) - mu:
    // here 0.5 - 1e-4; the cone still dominates with 1.5 - 1e-4.
    EXPECT_DOUBLE_EQ(getBarCompErr(vc, &w, z.data(), lambda.data(), resid.data(), 1e-4), 1.5 - 1e-4);
    // Dual feasibility: the cone rows' terms folded into the objective
    // gradient, g - M^T lambda_K with M^T lambda_K = (1 + 0.5, -1 + 0.5).
    const Vec g = {3, 4};
    const double *folded = coneFoldGradient(vc, &w, lambda.data(), g.data());
    EXPECT_DOUBLE_EQ(folded[0], 1.5);
    EXPECT_DOUBLE_EQ(folded[1], 4.5);
    barrierScratchFree(c.foldWork);
}

}  // namespace

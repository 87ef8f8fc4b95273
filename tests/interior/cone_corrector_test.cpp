// The cone block of the corrector right-hand side: by hand at the unit
// pair (t = lambda = e, so P = I), the centring part mu t^-1 at a general
// pair, and the box test of a corrector pass.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interior/cone_algebra.h"
#include "interior/cone_work.h"
#include "interior/direct_step.h"
#include "vorano.h"

namespace {

using Vec = std::vector<double>;

class ConeCorrector : public conetest::ConeWork {
protected:
    // rhs of a pass on the fixture's iterate (z, lambda) and step (dz, dl).
    Vec rhsOf(int k, int rule, double mu, double ap, double ad, int *stop)
    {
        scaling(z.data() + 3, lambda.data() + 1);
        Vec rhs(kDim + 6, 7.0);
        rhs2ndsystem(vc, &w, k, 0, z.data(), lambda.data(), dz.data(), dl.data(), rhs.data(), rule, stop, mu, ap, ad);
        return rhs;
    }
    Vec z = {0.4, -0.2, 1.0, 1, 0, 0, 1, 0}, lambda = {0.5, 1, 0, 0, 1, 0};
    Vec dz = {0, 0, 0.5, 1, 2, 0, 0.5, 0.25}, dl = {0.1, 0.5, -1, 1, 2, -1};
};

// First pass of the damped Mehrotra rule at t = lambda = e:
// mu e - alphaP alphaD dt o dl, cone by cone. Cone 0: dt o dl =
// (0.5 - 2, 0.5 (2, 0) + (-1, 1)) = (-1.5, 0, 1); cone 1: dt = (0.5, 0.25),
// dl = (2, -1): (1 - 0.25, 2 (0.25) + 0.5 (-1)) = (0.75, 0).
TEST_F(ConeCorrector, MehrotraTermAtTheUnitPairByHand)
{
    int stop = -1;
    const double mu = 0.2, ap = 0.5, ad = 0.8;
    const Vec rhs = rhsOf(1, VR_BAR_MURULE_DAMPMPC, mu, ap, ad, &stop);
    EXPECT_EQ(stop, 0);
    const Vec want = {0.2 + 0.4 * 1.5, 0.0, -0.4, 0.2 - 0.4 * 0.75, 0.0};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(rhs[3 + k], want[k], 1e-15) << k;
    // The slack takes mu - alphaP alphaD dl s ds_hat: 0.2 - 0.4 (0.1)(1)(0.5).
    EXPECT_NEAR(rhs[2], 0.2 - 0.4 * 0.05, 1e-15);
    for (int j : {0, 1}) EXPECT_EQ(rhs[j], 0.0);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(rhs[kDim + r], 0.0);
    // The full Mehrotra rule drops the factor alphaP alphaD.
    const Vec full = rhsOf(1, VR_BAR_MURULE_FULLMPC, mu, ap, ad, &stop);
    EXPECT_NEAR(full[3], 0.2 + 1.5, 1e-15);
    EXPECT_NEAR(full[5], -1.0, 1e-15);  // mu e has no tail
}

// Pure centring at a general interior pair: the cone block is mu t^-1,
// whatever the step.
TEST_F(ConeCorrector, CentringIsMuTimesTheConeInverse)
{
    z = {0.4, -0.2, 1.0, 1.5, 0.3, -0.4, 2.0, 1.2};
    lambda = {0.5, 0.9, -0.2, 0.1, 1.1, 0.6};
    int stop = -1;
    const Vec rhs = rhsOf(3, VR_BAR_MURULE_QUALITY, 0.3, 0.5, 0.5, &stop);
    EXPECT_EQ(stop, 0);
    // t^-1 = R t / det: cone 0 det 2.25 - 0.25 = 2, cone 1 det 4 - 1.44 = 2.56.
    const Vec want = {1.5 / 2, -0.3 / 2, 0.4 / 2, 2.0 / 2.56, -1.2 / 2.56};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(rhs[3 + k], 0.3 * want[k], 1e-15) << k;
}

// A corrector pass keeps a cone whose measure sqrt(det(P t) det(P^-1 l))
// at the damped trial point lies inside (0.1 mu, 10 mu) out of the target
// and stops when every pair is inside; a cone outside the box gets its
// target and clears stop.
TEST_F(ConeCorrector, CorrectorPassTestsEachConeAgainstTheBox)
{
    // No step: the trial pair is the unit pair, measure 1 for both cones;
    // the slack product is 1 as well.
    dz.assign(kDim, 0.0);
    dl.assign(6, 0.0);
    lambda[0] = 1.0;
    int stop = -1;
    Vec rhs = rhsOf(2, VR_BAR_MURULE_DAMPMPC, 1.0, 1.0, 1.0, &stop);
    EXPECT_EQ(stop, 1);
    for (int k = 2; k < kDim; ++k) EXPECT_EQ(rhs[k], 0.0) << k;
    // mu = 0.05: 10 mu = 0.5 <= 1, both cones are outside: each gets
    // target minus product, -P (v^-1 o v o v) + 10 mu t^-1 = -e + 0.5 e at
    // e, as a slack's box rule; the lengths of the step so far (0.5) do not
    // scale a corrector pass.
    rhs = rhsOf(2, VR_BAR_MURULE_DAMPMPC, 0.05, 0.5, 0.5, &stop);
    EXPECT_EQ(stop, 0);
    const Vec want = {-0.5, 0, 0, -0.5, 0};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(rhs[3 + k], want[k], 1e-15) << k;
}

}  // namespace

// The piecewise-linear model's helpers (interval, diagonal, record) and the
// l1 projection onto the null space of the working set, by a sparse solve of
// the augmented system and through the dense QR factors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "active/active_work.h"
#include "active/as_augsys.h"
#include "active/as_pwl.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"

namespace {

class AsPwlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
    }
    void TearDown() override
    {
        vrnDestroyAlgorithmWork(vc, &vc->active_work);
        VRN_free(&vc);
    }
    VR_context *vc = nullptr;
    vrtest::Captured out;
};

TEST_F(AsPwlTest, IntervalIsTheWidthTimesKOverKPlusOne)
{
    double interval = -1;
    PLAupdateInterval(vc, 0, &interval, 3.0);
    EXPECT_EQ(interval, 0.0);
    PLAupdateInterval(vc, 1, &interval, 3.0);
    EXPECT_EQ(interval, 1.5);
    PLAupdateInterval(vc, 3, &interval, 2.0);
    EXPECT_EQ(interval, 1.5);
}

TEST_F(AsPwlTest, DiagonalIsOneAtTheStartThenTheClippedHessianDiagonal)
{
    vc->pre_num_vars = 5;
    double diag[5] = {7, 7, 7, 7, 7};
    const int32_t i1[] = {0, 1, 2, 0, 3, 3}, i2[] = {0, 1, 2, 1, 3, 3};
    const double v[] = {1e-9, -3, 1e7, 5, 2, 4};
    vc->num_bar_iters = 0;
    PLAupdateHessApprox(vc, 6, i1, i2, v, diag);
    for (double d : diag) EXPECT_EQ(d, 1.0);
    diag[4] = 7;
    vc->num_bar_iters = 2;
    for (int32_t h : {VR_HESSOPT_EXACT, VR_HESSOPT_BFGS, VR_HESSOPT_SR1, VRN_HESSOPT_GAUSS_NEWTON}) {
        vc->hessopt_used = h;
        PLAupdateHessApprox(vc, 6, i1, i2, v, diag);
        // 1e-9 -> 1e-5, -3 -> 3, 1e7 -> 1e5; the off-diagonal 5 is ignored;
        // of two entries at (3, 3) the last wins; variable 4 keeps its value.
        const double expect[] = {1e-5, 3, 1e5, 4, 7};
        for (int j = 0; j < 5; ++j) EXPECT_EQ(diag[j], expect[j]) << h << " " << j;
    }
    vc->hessopt_used = VR_HESSOPT_LBFGS;
    int code = 0;
    try {
        PLAupdateHessApprox(vc, 6, i1, i2, v, diag);
    } catch (const VrnUnwind &u) {
        code = u.code;
    }
    EXPECT_EQ(code, VR_RC_INTERNAL_ERROR);
    EXPECT_NE(out.text.find("ERROR: PLA not implemented for this Hessian option.\n"), std::string::npos);
}

TEST_F(AsPwlTest, RecordTakesTheSegmentCountAndOneEntryPerUserVariable)
{
    vc->num_vars = 4;
    asWork(vc).qp.pwlSegments = 6;
    PLA *pla = PLAconstruct(vc);
    ASSERT_NE(pla, nullptr);
    EXPECT_EQ(pla->vc, vc);
    EXPECT_EQ(pla->state, 0);
    EXPECT_EQ(pla->segments, 6);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(pla->values[j], 0.0);
    PLAdestruct(pla);
    PLAdestruct(nullptr);
    // Out of memory unwinds with -503 and leaves nothing behind.
    for (int64_t k = 1; k <= 2; ++k) {
        vrnTestFailAllocAfter(k);
        int code = 0;
        try {
            PLAdestruct(PLAconstruct(vc));
        } catch (const VrnUnwind &u) {
            code = u.code;
        }
        vrnTestFailAllocAfter(0);
        if (code == 0) break;
        EXPECT_EQ(code, VR_RC_OUT_OF_MEMORY);
    }
}

class AsL1ProjTest : public AsPwlTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(AsL1ProjTest, ProjectsOntoTheNullSpaceOfTheWorkingSet)
{
    vc->linsolver_used = GetParam();
    asWork(vc).shape.linsolver = GetParam();
    // Working set: x0 + x1 + x2 (row 1) and x3 (a lower bound, row 2), one-based.
    const int32_t rows[] = {1, 1, 1, 2}, cols[] = {1, 2, 3, 4};
    const double vals[] = {1, 1, 1, 1};
    const int n = 4, W = 2;
    asWork(vc).sys.augOrder = n + W;
    slqpAUGform(vc, n, W, 4, vals, rows, cols);
    ASSERT_EQ(slqpAUGfactor(vc), 0);
    const double v[] = {1, 2, 6, 5};
    double p[4] = {}, work[6] = {9, 9, 9, 9, 9, 9};
    l1proj(vc, n, n + W, work, v, p);
    // v minus its mean on the first three, 0 on the bound: by hand.
    const double expect[] = {-2, -1, 3, 0};
    for (int j = 0; j < n; ++j) EXPECT_NEAR(p[j], expect[j], 1e-12) << j;
}

INSTANTIATE_TEST_SUITE_P(Solvers, AsL1ProjTest, ::testing::Values(VR_LINSOLVER_MA27, VR_LINSOLVER_DENSEQR));

}  // namespace

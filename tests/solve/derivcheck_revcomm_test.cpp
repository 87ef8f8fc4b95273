// The first-derivative check of the older interface: the reverse-
// communication sequence, its report, and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "core/context.h"
#include "vorano.h"

namespace {

using vrtest::Captured;

// f = x0^2 x1 + sin(x2), c0 = x0 x1 x2: values and derivatives by hand.
double f(const double *x) { return x[0] * x[0] * x[1] + std::sin(x[2]); }
double c0(const double *x) { return x[0] * x[1] * x[2]; }
// Fills g and jac in variable order. At the fixture's point (1, 2, 0.5) that is g = (4, 1, cos
// 0.5) and jac = (1, 0.5, 2), so no entry is zero and each one is really compared.
void grad(const double *x, double *g, double *jac)
{
    g[0] = 2 * x[0] * x[1];
    g[1] = x[0] * x[0];
    g[2] = std::cos(x[2]);
    jac[0] = x[1] * x[2];
    jac[1] = x[0] * x[2];
    jac[2] = x[0] * x[1];
}

class RevCommTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = VRN_new();
        ASSERT_NE(vc, nullptr);
        // Output is captured before the problem is initialised, so that a failing initialisation
        // can print its text in the assertion below.
        vc->puts_callback = &Captured::puts;
        vc->puts_user_data = &out;
        const int cType[1] = {0};
        // One constraint holding all three variables. The order of jv is the order in which grad()
        // fills jac, and the two must stay in step.
        const int jv[3] = {0, 1, 2}, jc[3] = {0, 0, 0};
        const double cLo[1] = {-1e20}, cUp[1] = {1e20};
        ASSERT_EQ(VRN_init_problem(vc, 3, 0, 0, nullptr, nullptr, 1, cType, cLo, cUp, 3, jv, jc, 0, nullptr,
                                   nullptr, nullptr, nullptr),
                  0)
            << out.text;
        // Drops what the initialisation printed, since some tests compare the whole captured text
        // with one message.
        out.text.clear();
    }
    void TearDown() override { VR_free(&vc); }

    // Drives one check to its end; wrongGrad >= 0 corrupts that gradient
    // entry. Returns the results seen, the last one included.
    std::vector<int> drive(int method, int wrongGrad = -1)
    {
        std::vector<int> seen;
        double obj = 0, c[1] = {0}, g[3] = {0}, jac[3] = {0};
        // The guard bounds the exchange: a check that kept asking would leave the loop with 1 or 2
        // as its last result, and the comparison would fail instead of the test hanging.
        for (int guard = 0; guard < 100; ++guard) {
            const int rc = VRN_check_first_ders(vc, x, method, 1e-6, 1e-6, 0, &obj, c, g, jac, nullptr);
            seen.push_back(rc);
            if (rc == 1) {
                // Request 1 wants the function values at x as it stands now. The check moves x
                // itself between calls, so nothing computed for an earlier point may be reused.
                obj = f(x);
                c[0] = c0(x);
            } else if (rc == 2) {
                grad(x, g, jac);
                // The corruption comes after the exact fill and is far above the tolerance of
                // 1e-6: entry 1 at the fixture's point becomes 1.001 instead of 1.
                if (wrongGrad >= 0) g[wrongGrad] += 1e-3;
            } else {
                // Zero and the error codes both end the exchange; the caller tells them apart by
                // the last element of the result.
                break;
            }
        }
        return seen;
    }

    VR_context *vc = nullptr;
    Captured out;
    double x[3] = {1.0, 2.0, 0.5};
};

TEST_F(RevCommTest, SequenceOfRequests)
{
    // Forward differences need the values at the base point, then the gradients, then one moved
    // point for each of the three variables. Central differences need no base values: the
    // gradients come first, followed by two points per variable, six in all.
    const std::vector<int> forward = {1, 2, 1, 1, 1, 0};
    const std::vector<int> central = {2, 1, 1, 1, 1, 1, 1, 0};
    EXPECT_EQ(drive(VR_DERIVCHECK_FORWARD), forward);
    EXPECT_EQ(drive(VR_DERIVCHECK_CENTRAL), central);
    // The point is given back unchanged and nothing was reported.
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], 2.0);
    EXPECT_EQ(x[2], 0.5);
    EXPECT_EQ(out.text.find("WARNING"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("Check 1st Derivatives with Forward Finite Differences\n"), std::string::npos);
    EXPECT_NE(out.text.find("Check 1st Derivatives with Central Finite Differences\n"), std::string::npos);
    EXPECT_NE(out.text.find("                 Vorano 14.1.0\n"), std::string::npos) << out.text;
    // A finished check is idle again and holds no constraint buffer, which is what lets drive()
    // run twice on one instance above.
    EXPECT_EQ(vc->dc_state, 0);
    EXPECT_EQ(vc->dc_cons, nullptr);
}

TEST_F(RevCommTest, PerturbedPointsUseTheFixedSteps)
{
    // Forward: after the gradients, x0 moves by sqrt(eps) max(1, |x0|);
    // then x1 by that step times |x1| = 2.
    double obj = 0, c[1] = {0}, g[3] = {0}, jac[3] = {0};
    ASSERT_EQ(VRN_check_first_ders(vc, x, 1, 1e-6, 1e-6, 0, &obj, c, g, jac, nullptr), 1);
    obj = f(x);
    c[0] = c0(x);
    ASSERT_EQ(VRN_check_first_ders(vc, x, 1, 1e-6, 1e-6, 0, &obj, c, g, jac, nullptr), 2);
    grad(x, g, jac);
    ASSERT_EQ(VRN_check_first_ders(vc, x, 1, 1e-6, 1e-6, 0, &obj, c, g, jac, nullptr), 1);
    // The constant is 2^-26, the square root of the double epsilon 2^-52. With |x0| = 1 the step
    // is not scaled, and the sum is representable, so exact equality is right.
    EXPECT_EQ(x[0], 1.0 + 1.4901161193847656e-8);
    obj = f(x);
    c[0] = c0(x);
    ASSERT_EQ(VRN_check_first_ders(vc, x, 1, 1e-6, 1e-6, 0, &obj, c, g, jac, nullptr), 1);
    // x0 must be back at its base value before x1 moves, or the difference would mix two
    // variables. The step of x1 is 2 * 2^-26 = 2^-25.
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], 2.0 + 2.0 * 1.4901161193847656e-8);
}

TEST_F(RevCommTest, WrongGradientReportedOnce)
{
    for (int method : {VR_DERIVCHECK_FORWARD, VR_DERIVCHECK_CENTRAL}) {
        SCOPED_TRACE(method);
        out.text.clear();
        // A mismatch shows only in the printed report here: the sequence still ends with 0, unlike
        // the callback check, which returns a nonzero result.
        EXPECT_EQ(drive(method, 1).back(), 0);
        size_t blocks = 0;
        for (size_t at = out.text.find("WARNING: The discrepancy"); at != std::string::npos;
             at = out.text.find("WARNING: The discrepancy", at + 1))
            ++blocks;
        EXPECT_EQ(blocks, 1u) << out.text;
        EXPECT_NE(out.text.find("     corresponding to variable x[1],\n"), std::string::npos) << out.text;
    }
}

// Failures end the check and leave it idle, so that the next call starts a
// new one.
TEST_F(RevCommTest, FailuresEndTheCheck)
{
    double obj = 0, c[1] = {0}, g[3] = {0}, jac[3] = {0};
    ASSERT_EQ(VRN_check_first_ders(vc, x, 1, 1e-6, 1e-6, 0, &obj, c, g, jac, nullptr), 1);
    // The argument after the two tolerances is nonzero this time, which reports that the requested
    // evaluation failed.
    EXPECT_EQ(VRN_check_first_ders(vc, x, 1, 1e-6, 1e-6, 1, &obj, c, g, jac, nullptr), VR_RC_EVAL_ERR);
    EXPECT_EQ(vc->dc_state, 0);
    EXPECT_EQ(vc->dc_cons, nullptr);

    // Getting request 1 again shows that a new check began; a check still under way would have
    // gone on to ask for gradients.
    ASSERT_EQ(VRN_check_first_ders(vc, x, 1, 1e-6, 1e-6, 0, &obj, c, g, jac, nullptr), 1);
    EXPECT_EQ(VRN_check_first_ders(vc, x, 1, 1e-6, 1e-6, 0, nullptr, c, g, jac, nullptr), VR_RC_NULL_POINTER);
    EXPECT_EQ(vc->dc_state, 0);

    out.text.clear();
    EXPECT_EQ(VRN_check_first_ders(vc, nullptr, 1, 1e-6, 1e-6, 0, &obj, c, g, jac, nullptr), VR_RC_ILLEGAL_CALL);
    EXPECT_EQ(out.text, "ERROR: VRN_check_first_ders given a NULL pointer for x.\n");
    out.text.clear();
    EXPECT_EQ(VRN_check_first_ders(vc, x, 3, 1e-6, 1e-6, 0, &obj, c, g, jac, nullptr), VR_RC_ILLEGAL_CALL);
    EXPECT_EQ(out.text, "ERROR: Bad value 3 for 'finiteDiffMethod' in VRN_check_first_ders.\n");

    out.text.clear();
    // The flag is set by hand to stand for a running solve, and cleared below because the later
    // refusals are tested on the same instance.
    vc->solve_called = 1;
    EXPECT_EQ(VRN_check_first_ders(vc, x, 1, 1e-6, 1e-6, 0, &obj, c, g, jac, nullptr), VR_RC_ILLEGAL_CALL);
    EXPECT_EQ(out.text, "WARNING: Cannot call VRN_check_first_ders while solving.\n");
    vc->solve_called = 0;

    // f has another signature than the callback type, so the pointer serves only to make the
    // function callback present while the gradient callback is absent. It must not be called
    // through.
    auto *routine = reinterpret_cast<VRN_user_routine *>(&f);
    ASSERT_EQ(VRN_set_func_callback(vc, routine), 0);
    out.text.clear();
    EXPECT_EQ(VRN_check_first_ders(vc, x, 1, 1e-6, 1e-6, 0, &obj, c, g, jac, nullptr), VR_RC_CALLBACK_ERR);
    EXPECT_NE(out.text.find("ERROR: VRN_check_first_ders cannot run with partial callbacks.\n"
                            "       Must set both func_callback and grad_callback, or neither.\n"),
              std::string::npos);
    EXPECT_EQ(vc->dc_cons, nullptr);
    EXPECT_EQ(VRN_check_first_ders(nullptr, x, 1, 1e-6, 1e-6, 0, &obj, c, g, jac, nullptr), VR_RC_BAD_VRPTR);
}

TEST(RevCommOrder, RefusedBeforeInitialisation)
{
    // VRN_init_problem is left out on purpose, so both calls have to be refused on the order of
    // calls alone.
    VR_context *vc = VRN_new();
    ASSERT_NE(vc, nullptr);
    double x[1] = {0};
    EXPECT_EQ(VRN_check_first_ders(vc, x, 1, 1e-6, 1e-6, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              VR_RC_ILLEGAL_CALL);
    EXPECT_EQ(VRN_set_findiff_relstepsizes(vc, x), VR_RC_ILLEGAL_CALL);
    VR_free(&vc);
}

TEST_F(RevCommTest, StoredRelativeSteps)
{
    const double steps[3] = {1e-4, 2e-4, 3e-4};
    EXPECT_EQ(VRN_set_findiff_relstepsizes(vc, steps), 0);
    ASSERT_NE(vc->findiff_relsteps, nullptr);
    EXPECT_EQ(vc->findiff_relsteps[2], 3e-4);
    // A null array is a valid argument here: it removes the stored steps and returns 0.
    EXPECT_EQ(VRN_set_findiff_relstepsizes(vc, nullptr), 0);
    EXPECT_EQ(vc->findiff_relsteps, nullptr);
}

}  // namespace

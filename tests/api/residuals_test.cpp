/*
 * Checks how residuals are appended and how constants are added to them, by calling the public
 * functions and then reading the instance's arrays, return codes and messages. Residuals must
 * exist before single constants can be added, and none can be appended once a problem has been
 * solved. A refused entry sets the sticky error, after which even a valid call returns -515. Tests
 * that need a second refusal therefore make another instance with its own message sink and free it
 * themselves.
 */
#include <limits>
#include <string>

#include "definition_fixture.h"

using deftest::Collected;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Residuals : public deftest::DefinitionTest {};

}  // namespace

TEST_F(Residuals, AppendingGivesNewIndicesAndDefaults)
{
    ASSERT_EQ(VR_add_rsds(vc, 3, nullptr), 0);
    ASSERT_EQ(VR_add_rsd_constant(vc, 1, 2.0), 0);
    int idx[2] = {-1, -1};
    ASSERT_EQ(VR_add_rsds(vc, 2, idx), 0);
    EXPECT_EQ(idx[0], 3);
    EXPECT_EQ(idx[1], 4);
    int one = -1;
    ASSERT_EQ(VR_add_rsd(vc, &one), 0);
    EXPECT_EQ(one, 5);
    int n = 0;
    EXPECT_EQ(VR_get_number_rsds(vc, &n), 0);
    EXPECT_EQ(n, 6);
    // The constant 2.0 was given to residual 1 while there were three; it has to survive the
    // growth to five and then six, with the new entries at 0.0.
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(vc->rsd_types[r], -1);
        EXPECT_EQ(vc->rsd_constants[r], r == 1 ? 2.0 : 0.0);
    }
}

TEST_F(Residuals, ConstantsAddUp)
{
    ASSERT_EQ(VR_add_rsds(vc, 2, nullptr), 0);
    ASSERT_EQ(VR_add_rsd_constant(vc, 0, 1.0), 0);
    ASSERT_EQ(VR_add_rsd_constant(vc, 0, 1.0), 0);
    EXPECT_EQ(vc->rsd_constants[0], 2.0);
    const double all[] = {0.5, 0.25};
    ASSERT_EQ(VR_add_rsd_constants_all(vc, all), 0);
    EXPECT_EQ(vc->rsd_constants[0], 2.5);
    EXPECT_EQ(vc->rsd_constants[1], 0.25);
    // After a solve constants still go straight in.
    markSolved();
    ASSERT_EQ(VR_add_rsd_constant(vc, 1, 1.0), 0);
    EXPECT_EQ(vc->rsd_constants[1], 1.25);
}

TEST_F(Residuals, RefusedEntriesEndTheCall)
{
    ASSERT_EQ(VR_add_rsds(vc, 2, nullptr), 0);
    const int idx[] = {0, 9};
    const double v[] = {1.0, 1.0};
    // Entries are applied one by one without a rollback: index 0 gets its 1.0 before index 9 is
    // refused.
    EXPECT_EQ(VR_add_rsd_constants(vc, 2, idx, v), -532);
    EXPECT_EQ(take(),
              "ERROR: Residual index 9 outside of range.\n"
              "       The index should be less than 2 and non-negative.\n");
    EXPECT_EQ(vc->rsd_constants[0], 1.0);
    EXPECT_TRUE(sticky());
    EXPECT_EQ(VR_add_rsd_constant(vc, 0, 1.0), -515);

    Collected sink;
    VR_context *other = make(&sink);
    ASSERT_EQ(VR_add_rsds(other, 1, nullptr), 0);
    EXPECT_EQ(VR_add_rsd_constant(other, 0, kNaN), -531);
    EXPECT_EQ(sink.text, "ERROR: constants[0] corresponding to residual 0 is undefined.\n");
    EXPECT_EQ(other->api_error, 1);
    VR_free(&other);
}

TEST_F(Residuals, CallOrderAndRestartRules)
{
    EXPECT_EQ(VR_add_rsd_constant(vc, 0, 1.0), -515);
    EXPECT_EQ(take(), "ERROR: VR_add_rsd*() must be called before VR_add_rsd_constants().\n");

    Collected sink;
    VR_context *other = make(&sink);
    other->problem_loaded = -1;
    EXPECT_EQ(VR_add_rsds(other, 1, nullptr), -515);
    EXPECT_EQ(sink.text,
              "ERROR: VR_add_rsds() cannot be called to modify the existing problem\n"
              "       after a solve.\n");
    VR_free(&other);
}

TEST_F(Residuals, CountChecks)
{
    EXPECT_EQ(VR_add_rsds(vc, 0, nullptr), 0);
    EXPECT_EQ(vc->num_rsds, 0);
    const double v[] = {1.0};
    // With no residuals the whole-array form has nothing to add and returns 0, while the single
    // form in the test above returns -515.
    EXPECT_EQ(VR_add_rsd_constants_all(vc, v), 0);
    EXPECT_EQ(VR_add_rsd_constants(vc, -1, nullptr, v), -526);
    EXPECT_EQ(take(), "ERROR: The number of residuals passed to VR_add_rsd_constants() must be non-negative.\n");

    Collected sink;
    VR_context *other = make(&sink);
    EXPECT_EQ(VR_add_rsds(other, -4, nullptr), -526);
    EXPECT_EQ(sink.text, "ERROR: VR_add_rsds given a bad problem size.\n");
    VR_free(&other);
}

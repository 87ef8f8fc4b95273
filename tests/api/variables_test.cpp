/*
 * Exercises the calls that add variables and that set or read their bounds, types, scalings,
 * names, tolerances, properties and start values, comparing return codes, exact messages and
 * stored arrays. Variables must be added before the setters are used. A refused setter as a rule
 * makes the error sticky, after which further calls return -515 silently, whereas a refused getter
 * only returns its code. For this reason tests read the instance's arrays directly after a setter
 * refusal, or make a new instance for each refused case. The last tests check how the option and
 * the per-variable values combine into the honour-bounds setting used.
 */
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "model/problem_arrays.h"
#include "model/problem_checks.h"
#include "definition_fixture.h"

using deftest::Collected;
using deftest::kInf;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPosInf = std::numeric_limits<double>::infinity();

const char *kRangeTail = "       The index should be less than %d and non-negative.\n";

// Builds the two-line message the library prints for a bad index. The count is the current number
// of variables, so with no variables even index 0 is out of range.
std::string rangeError(int index, int count)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "ERROR: Variable index %d outside of range.\n", index);
    std::string s = buf;
    std::snprintf(buf, sizeof buf, kRangeTail, count);
    return s + buf;
}

// On Linux ru_maxrss is given in KiB. It is a peak that does not fall when memory is released, so
// a difference between two readings shows only new highs.
long peakResidentKiB()
{
    struct rusage use {};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

class Variables : public deftest::DefinitionTest {
protected:
    // Passes an index array, so the path that reports the new indices runs as well.
    void addVars(int n)
    {
        std::vector<int> idx(static_cast<size_t>(n));
        ASSERT_EQ(VR_add_vars(vc, n, idx.data()), 0);
    }
    // Reads through the public getter, which refuses once an error is sticky; after a refused
    // setter the stored array has to be read instead.
    std::vector<double> lower()
    {
        std::vector<double> v(static_cast<size_t>(vc->num_vars));
        EXPECT_EQ(VR_get_var_lobnds_all(vc, v.data()), 0);
        return v;
    }
    std::vector<double> upper()
    {
        std::vector<double> v(static_cast<size_t>(vc->num_vars));
        EXPECT_EQ(VR_get_var_upbnds_all(vc, v.data()), 0);
        return v;
    }
};

}  // namespace

// The refusal is recorded in the instance, and even the VR_add_vars call that was missing is then
// refused, without text and without adding anything.
TEST_F(Variables, SetterBeforeAddVarsIsRefusedAndTheErrorSticks)
{
    const int idx[] = {0};
    const double lo[] = {1.0};
    EXPECT_EQ(VR_set_var_lobnds(vc, 1, idx, lo), -515);
    EXPECT_EQ(take(), "ERROR: VR_add_var*() must be called before VR_set_var_lobnds().\n");
    EXPECT_EQ(vc->s.return_code, -515);
    EXPECT_EQ(vc->s.eval_state, 5);
    EXPECT_EQ(VR_add_vars(vc, 2, nullptr), -515);
    EXPECT_EQ(take(), "");
    EXPECT_EQ(vc->num_vars, 0);
}

// Adding zero variables still counts as the call the setters wait for. A list of length zero is
// then accepted, while a single index fails the range check because there is nothing to index.
TEST_F(Variables, AddingNoVariablesOpensTheFamily)
{
    EXPECT_EQ(VR_add_vars(vc, 0, nullptr), 0);
    EXPECT_EQ(vc->num_vars, 0);
    const int idx[] = {0};
    const double lo[] = {1.0};
    EXPECT_EQ(VR_set_var_lobnds(vc, 0, idx, lo), 0);
    EXPECT_EQ(take(), "");
    EXPECT_EQ(VR_set_var_lobnd(vc, 0, 1.0), -528);
    EXPECT_EQ(take(), rangeError(0, 0));
}

TEST_F(Variables, AppendingKeepsEarlierValuesAndDefaultsTheNewOnes)
{
    // Filled with -1 so that indices written by the call can be told from untouched elements.
    int first[3] = {-1, -1, -1};
    ASSERT_EQ(VR_add_vars(vc, 3, first), 0);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[2], 2);
    EXPECT_EQ(lower(), std::vector<double>(3, -kInf));
    EXPECT_EQ(upper(), std::vector<double>(3, kInf));

    // Arrays created between the two appends.
    ASSERT_EQ(VR_set_var_lobnd(vc, 1, -2.0), 0);
    ASSERT_EQ(VR_set_var_scaling(vc, 1, 4.0, 0.5), 0);
    ASSERT_EQ(VR_set_var_type(vc, 0, 1), 0);
    ASSERT_EQ(VR_set_mip_branching_priority(vc, 0, 3), 0);
    ASSERT_EQ(VR_set_mip_intvar_strategy(vc, 0, 1), 0);
    ASSERT_EQ(VR_set_var_honorbnd(vc, 2, 1), 0);
    ASSERT_EQ(VR_set_var_name(vc, 2, "z"), 0);

    // Numbering goes on where the last call stopped: 0 to 2, then 3 and 4, then 5 for the single
    // variable.
    int second[2] = {-1, -1};
    ASSERT_EQ(VR_add_vars(vc, 2, second), 0);
    EXPECT_EQ(second[0], 3);
    EXPECT_EQ(second[1], 4);
    int single = -1;
    ASSERT_EQ(VR_add_var(vc, &single), 0);
    EXPECT_EQ(single, 5);
    int n = 0;
    EXPECT_EQ(VR_get_number_vars(vc, &n), 0);
    EXPECT_EQ(n, 6);

    EXPECT_EQ(lower(), (std::vector<double>{-kInf, -2.0, -kInf, -kInf, -kInf, -kInf}));
    std::vector<int> types(6, -1);
    EXPECT_EQ(VR_get_var_types_all(vc, types.data()), 0);
    EXPECT_EQ(types, (std::vector<int>{1, 0, 0, 0, 0, 0}));
    // Arrays that existed before the append must grow with it and receive their defaults.
    // Variables 3 to 5 were never set, and the strategy default is -1 where most others are zero
    // or null.
    for (int j = 3; j < 6; ++j) {
        EXPECT_EQ(vc->var_scale_factors[j], 1.0);
        EXPECT_EQ(vc->var_scale_centers[j], 0.0);
        EXPECT_EQ(vc->branch_priorities[j], 0);
        EXPECT_EQ(vc->intvar_strategies[j], -1);
        EXPECT_EQ(vc->var_honorbnds[j], 0);
        EXPECT_EQ(vc->var_names[j], nullptr);
        EXPECT_EQ(vc->lambda_init[j], 0.0);
    }
    // Values set before the append must survive the growth of their arrays.
    EXPECT_EQ(vc->var_scale_factors[1], 4.0);
    EXPECT_EQ(vc->branch_priorities[0], 3);
    EXPECT_EQ(vc->intvar_strategies[0], 1);
    EXPECT_STREQ(vc->var_names[2], "z");
}

TEST_F(Variables, AddVarsRefusesANegativeCount)
{
    EXPECT_EQ(VR_add_vars(vc, -1, nullptr), -526);
    EXPECT_EQ(take(), "ERROR: VR_add_vars given a bad problem size.\n");
    EXPECT_TRUE(sticky());
    EXPECT_EQ(vc->s.eval_state, 5);
}

// 2^30 variables need 64 bytes each in the arrays every variable has,
// 64 GiB in all: on a machine that cannot hold that much, the count is
// refused with the header's out-of-memory code before any array grows (the
// peak resident size stays put), twice over, and the instance stays usable.
TEST_F(Variables, AddVarsRefusesACountWhoseArraysCannotFitBeforeTouchingMemory)
{
    constexpr int32_t kCount = 1 << 30;
    // Widened before the multiplication, since 2^30 times 64 is 2^36 and does not fit in 32 bits.
    constexpr uint64_t kBytes = static_cast<uint64_t>(kCount) * 64;
    // With enough memory the count would be legitimate and the refusal could not be tested.
    if (vrnMemoryCouldHold(kBytes)) GTEST_SKIP() << "this machine could hold the arrays";
    addVars(2);
    const long before = peakResidentKiB();
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(VR_add_vars(vc, kCount, nullptr), VR_RC_OUT_OF_MEMORY);
        EXPECT_EQ(vc->num_vars, 2);
        // Unlike a bad count, lack of memory leaves no sticky error, which lets the second call
        // and the later append run.
        EXPECT_FALSE(sticky());
    }
    // Allows 64 MiB of growth for unrelated use, a small fraction of the 64 GiB the arrays would
    // take.
    EXPECT_LT(peakResidentKiB() - before, 64L * 1024) << "KiB touched by the refused calls";
    addVars(3);
    EXPECT_EQ(vc->num_vars, 5);
    EXPECT_EQ(lower()[4], -kInf);
}

TEST_F(Variables, UndefinedBoundsAreRefusedWithTheirOwnMessage)
{
    struct Case {
        int (*set)(VR_context *, int, double);
        double value;
        const char *message;
    };
    // NaN and IEEE infinities are refused as bounds. An absent bound is written with kInf, which
    // the calls at the end of the test accept.
    const Case cases[] = {
        {VR_set_var_lobnd, kNaN, "ERROR: The lower bound specified for variable index 1 is undefined.\n"},
        {VR_set_var_lobnd, -kPosInf, "ERROR: The lower bound specified for variable index 1 is undefined.\n"},
        {VR_set_var_upbnd, kPosInf, "ERROR: The upper bound specified for variable index 1 is undefined.\n"},
        {VR_set_var_fxbnd, kNaN, "ERROR: The fixed bound specified for variable index 1 is undefined.\n"},
    };
    for (const Case &c : cases) {
        Collected sink;
        // Each refusal sticks, so every case needs its own instance.
        VR_context *inst = make(&sink);
        ASSERT_EQ(VR_add_vars(inst, 2, nullptr), 0);
        EXPECT_EQ(c.set(inst, 1, c.value), -514);
        EXPECT_EQ(sink.text, c.message);
        EXPECT_EQ(inst->api_error, 1);
        VR_free(&inst);
    }
    addVars(2);
    EXPECT_EQ(VR_set_var_lobnd(vc, 0, -1e20), 0);
    EXPECT_EQ(VR_set_var_upbnd(vc, 0, kInf), 0);
    EXPECT_EQ(lower()[0], -1e20);
    EXPECT_EQ(upper()[0], kInf);
}

TEST_F(Variables, ARefusedEntryEndsTheCallAndKeepsEarlierEntries)
{
    addVars(3);
    // Entries are stored as they are checked: variables 0 and 1 get 1.0 and 2.0, index 3 is
    // refused, and the last entry for variable 2 is not reached, so its bound stays at -kInf.
    const int idx[] = {0, 1, 3, 2};
    const double lo[] = {1.0, 2.0, 3.0, 4.0};
    EXPECT_EQ(VR_set_var_lobnds(vc, 4, idx, lo), -528);
    EXPECT_EQ(take(), rangeError(3, 3));
    EXPECT_TRUE(sticky());
    // The getters refuse from now on too: read the stored bounds directly.
    EXPECT_EQ(std::vector<double>(vc->app_xLoBnds, vc->app_xLoBnds + 3), (std::vector<double>{1.0, 2.0, -kInf}));
    EXPECT_EQ(VR_set_var_lobnd(vc, 2, 0.0), -515);
    EXPECT_EQ(take(), "");
}

TEST_F(Variables, CountAndArrayChecksComeBeforeTheEntries)
{
    struct Case {
        int n;
        bool indices, values;
        int code;
        const char *message;
    };
    // The count is checked first, then the arrays. A count of zero succeeds even with null arrays,
    // and the bad index 7 would give a range error if any case got as far as the entries.
    const Case cases[] = {
        {0, false, false, 0, ""},
        {-2, true, true, -526, "ERROR: The number of variables passed to VR_set_var_upbnds() must be non-negative.\n"},
        {1, false, true, -517, "ERROR: Parameter indexVars passed to VR_set_var_upbnds() is NULL.\n"},
        {1, true, false, -517, "ERROR: Parameter xUpBnds passed to VR_set_var_upbnds() is NULL.\n"},
    };
    const int idx[] = {7};  // out of range: never reached
    const double up[] = {1.0};
    for (const Case &c : cases) {
        Collected sink;
        VR_context *inst = make(&sink);
        ASSERT_EQ(VR_add_vars(inst, 1, nullptr), 0);
        EXPECT_EQ(VR_set_var_upbnds(inst, c.n, c.indices ? idx : nullptr, c.values ? up : nullptr), c.code);
        EXPECT_EQ(sink.text, c.message);
        VR_free(&inst);
    }
}

TEST_F(Variables, BinaryTypeSetsUnitBounds)
{
    addVars(2);
    ASSERT_EQ(VR_set_var_lobnd(vc, 0, -5.0), 0);
    // Type 2 replaces the lower bound -5 and the infinite upper bound by 0 and 1.
    ASSERT_EQ(VR_set_var_type(vc, 0, 2), 0);
    EXPECT_EQ(lower()[0], 0.0);
    EXPECT_EQ(upper()[0], 1.0);
    // Going back to type 0 does not bring the old bounds back; they must be set again, as the
    // upper bound is below.
    ASSERT_EQ(VR_set_var_type(vc, 0, 0), 0);
    EXPECT_EQ(lower()[0], 0.0);
    EXPECT_EQ(upper()[0], 1.0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 0, 9.0), 0);
    EXPECT_EQ(upper()[0], 9.0);
}

TEST_F(Variables, BadTypeIsRefusedAndReleasesTheLock)
{
    addVars(2);
    EXPECT_EQ(VR_set_var_type(vc, 1, 3), -527);
    EXPECT_EQ(take(), "ERROR: Bad value 3 for variable type (x[1]).\n");
    // The refusal happens inside the call, and it must give up the lock on this path too.
    EXPECT_TRUE(lockFree());
    EXPECT_TRUE(sticky());
}

TEST_F(Variables, FixedBoundsReadBackThroughEveryBoundGetter)
{
    addVars(2);
    ASSERT_EQ(VR_set_var_fxbnd(vc, 0, 5.0), 0);
    ASSERT_EQ(VR_set_var_lobnd(vc, 1, 1.0), 0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 1, 2.0), 0);
    double lo = 0, up = 0, fx = 0;
    EXPECT_EQ(VR_get_var_lobnd(vc, 0, &lo), 0);
    EXPECT_EQ(VR_get_var_upbnd(vc, 0, &up), 0);
    EXPECT_EQ(VR_get_var_fxbnd(vc, 0, &fx), 0);
    EXPECT_EQ(lo, 5.0);
    EXPECT_EQ(up, 5.0);
    EXPECT_EQ(fx, 5.0);
    std::vector<double> all(2);
    EXPECT_EQ(VR_get_var_fxbnds_all(vc, all.data()), 0);
    // Variable 1 is not fixed, its bounds being 1 and 2; the fixed-bound getter then returns the
    // lower one.
    EXPECT_EQ(all, (std::vector<double>{5.0, 1.0}));
}

TEST_F(Variables, BadPropertyIsReplacedAndPropertiesCloseAfterASolve)
{
    addVars(2);
    // Although the text says ERROR, the call returns 0, stores the default and leaves no sticky
    // error.
    EXPECT_EQ(VR_set_var_property(vc, 1, 2), 0);
    EXPECT_EQ(take(),
              "ERROR: A bad varProperties value was specified for variable 1.\n"
              "       This variable will use default properties.\n");
    EXPECT_EQ(vc->var_extra_flags[1], 0);
    // The marker is set even when the only value given was replaced by the default.
    EXPECT_EQ(vc->linear_vars_given, 1);
    ASSERT_EQ(VR_set_var_property(vc, 0, 1), 0);
    EXPECT_EQ(vc->var_extra_flags[0], 1);
    EXPECT_FALSE(sticky());

    markSolved();
    // Bounds may still change after a solve, properties may not. The single setter reports under
    // the name of the list form.
    EXPECT_EQ(VR_set_var_lobnd(vc, 0, 1.0), 0);
    EXPECT_EQ(VR_set_var_property(vc, 0, 0), -515);
    EXPECT_EQ(take(),
              "ERROR: VR_set_var_properties() cannot be called to modify the existing problem\n"
              "       after a solve.\n");
}

TEST_F(Variables, PropertiesAllChecksTheRestartRuleUnderItsOwnName)
{
    addVars(1);
    markSolved();
    const int props[] = {1};
    EXPECT_EQ(VR_set_var_properties_all(vc, props), -515);
    EXPECT_EQ(take(),
              "ERROR: VR_set_var_properties_all() cannot be called to modify the existing problem\n"
              "       after a solve.\n");
}

TEST_F(Variables, ScalingsWarnOnNonPositiveFactorsAndTakeEitherArray)
{
    addVars(3);
    // The message names both the position in the array and the variable: the second factor belongs
    // to variable 2, so it reads xScaleFactors[1] and variable 2.
    const int idx[] = {0, 2};
    const double factors[] = {0.0, -1.0};
    EXPECT_EQ(VR_set_var_scalings(vc, 2, idx, factors, nullptr), 0);
    EXPECT_EQ(take(),
              "WARNING: xScaleFactors[0] corresponding to variable 0\n"
              "         is non-positive.  The default scaling will be used.\n"
              "WARNING: xScaleFactors[1] corresponding to variable 2\n"
              "         is non-positive.  The default scaling will be used.\n");
    EXPECT_EQ(vc->var_scale_factors[0], 1.0);
    EXPECT_EQ(vc->var_scale_factors[2], 1.0);
    // Only factors were given, so no array of centres has been created.
    EXPECT_EQ(vc->var_scale_centers, nullptr);

    const double centres[] = {3.0, 4.0};
    EXPECT_EQ(VR_set_var_scalings(vc, 2, idx, nullptr, centres), 0);
    EXPECT_EQ(vc->var_scale_centers[0], 3.0);
    // The array is created by this call, and the variable that was not listed gets the default
    // 0.0.
    EXPECT_EQ(vc->var_scale_centers[1], 0.0);
    EXPECT_EQ(vc->var_scale_centers[2], 4.0);

    // Either array may be absent, but not both.
    EXPECT_EQ(VR_set_var_scalings(vc, 2, idx, nullptr, nullptr), -517);
    EXPECT_EQ(take(), "ERROR: Both parameters xScaleFactors and xScaleCenters passed to VR_set_var_scalings() are NULL.\n");
}

TEST_F(Variables, NanOrInfiniteScaleFactorsAreReplacedLikeNonPositiveOnes)
{
    addVars(2);
    const int idx[] = {0, 1};
    const double factors[] = {std::nan(""), std::numeric_limits<double>::infinity()};
    EXPECT_EQ(VR_set_var_scalings(vc, 2, idx, factors, nullptr), 0);
    EXPECT_EQ(vc->var_scale_factors[0], 1.0);
    EXPECT_EQ(vc->var_scale_factors[1], 1.0);
    // The wording is the one for non-positive factors, even though these are NaN and infinity.
    EXPECT_NE(take().find("is non-positive.  The default scaling will be used."), std::string::npos);
}

TEST_F(Variables, ScalingIndexErrorInTheFactorPassStoresNoCentre)
{
    addVars(2);
    // The factors are handled in a full pass before the centres. Variable 1 gets its factor, index
    // 5 ends the call, and the centres are not even allocated.
    const int idx[] = {1, 5};
    const double factors[] = {2.0, 2.0};
    const double centres[] = {7.0, 7.0};
    EXPECT_EQ(VR_set_var_scalings(vc, 2, idx, factors, centres), -528);
    EXPECT_EQ(vc->var_scale_factors[1], 2.0);
    EXPECT_EQ(vc->var_scale_centers, nullptr);
}

TEST_F(Variables, BadHonourBoundsValuesAreReplaced)
{
    addVars(2);
    const int idx[] = {0, 1};
    // The setter refuses -1 as well as 3, although the option itself can hold -1.
    const int values[] = {3, -1};
    EXPECT_EQ(VR_set_var_honorbnds(vc, 2, idx, values), 0);
    EXPECT_EQ(take(),
              "ERROR: A bad honorbnds value was specified for honorBnds[0] corresponding to variable 0.\n"
              "       This variable will be marked as VR_HONORBNDS_NO.\n"
              "ERROR: A bad honorbnds value was specified for honorBnds[1] corresponding to variable 1.\n"
              "       This variable will be marked as VR_HONORBNDS_NO.\n");
    EXPECT_EQ(vc->var_honorbnds[0], 0);
    EXPECT_EQ(vc->var_honorbnds[1], 0);
    // Replaced values still count as given, which matters when the setting for a solve is worked
    // out.
    EXPECT_EQ(vc->var_honorbnds_given, 1);
    EXPECT_FALSE(sticky());
}

TEST_F(Variables, UndefinedInitialValuesAreSkipped)
{
    addVars(2);
    EXPECT_EQ(VR_set_var_primal_init_value(vc, 1, kNaN), 0);
    EXPECT_EQ(take(),
              "WARNING: Initial primal value x[1] is undefined.\n"
              "         Skip initializing this variable.\n");
    // A skipped value leaves both markers as they were; they change only when a usable value is
    // stored, as with 2.5 below.
    EXPECT_EQ(vc->x_init_given[1], 0);
    EXPECT_EQ(vc->no_init_x, 1);
    EXPECT_EQ(VR_set_var_primal_init_value(vc, 1, 2.5), 0);
    EXPECT_EQ(vc->app_x[1], 2.5);
    EXPECT_EQ(vc->x_init_given[1], 1);
    EXPECT_EQ(vc->no_init_x, 0);

    EXPECT_EQ(VR_set_var_dual_init_value(vc, 0, kPosInf), 0);
    EXPECT_EQ(take(),
              "WARNING: Initial dual value corresponding to variable x[0] is undefined.\n"
              "         Skip initializing this dual variable.\n");
    EXPECT_EQ(vc->no_init_lambda, 1);
    // Two constraints are added so that the position of the variable's multiplier in the joint
    // array can be checked.
    ASSERT_EQ(VR_add_cons(vc, 2, nullptr), 0);
    EXPECT_EQ(VR_set_var_dual_init_value(vc, 0, -3.0), 0);
    vrLambdaSync(vc);  // the whole-array layout of a solve
    // The joint array holds the constraints first, so variable 0 is at 2 + 0, while lambda_init is
    // indexed by variable alone.
    EXPECT_EQ(vc->lambda[2 + 0], -3.0);
    EXPECT_EQ(vc->lambda_init[0], -3.0);
    EXPECT_EQ(vc->no_init_lambda, 0);
}

TEST_F(Variables, NamesAreCopiedAndReadBackWithinTheirBuffers)
{
    addVars(3);
    char b0[8] = "untouch", b1[8] = "untouch", b2[8] = "untouch";
    char *bufs[] = {b0, b1, b2};
    // Before any name: nothing is written.
    EXPECT_EQ(VR_get_var_names_all(vc, 8, bufs), 0);
    EXPECT_STREQ(b0, "untouch");

    const int idx[] = {0, 1};
    std::string shortName = "a", longName = "abcdef";
    const char *names[] = {shortName.c_str(), longName.c_str()};
    ASSERT_EQ(VR_set_var_names(vc, 2, idx, names), 0);
    shortName = "X";  // the instance keeps its own copies
    ASSERT_EQ(VR_set_var_name(vc, 0, "longer-name"), 0);
    char big[16] = "";
    // The name has 11 characters and needs 12 with its terminator, so a buffer of 11 is too small.
    EXPECT_EQ(VR_get_var_name(vc, 0, 11, big), -526);
    EXPECT_EQ(take(), "ERROR: Length of variable name longer-name is greater than buffer size 11\n");
    EXPECT_EQ(VR_get_var_name(vc, 0, 16, big), 0);
    EXPECT_STREQ(big, "longer-name");

    // A name of exactly the buffer size does not fit; earlier names are copied.
    const int order[] = {2, 1};
    char *two[] = {b2, b1};
    EXPECT_EQ(VR_get_var_names(vc, 2, order, 6, two), -526);
    EXPECT_EQ(take(), "ERROR: Length of variable name abcdef is greater than buffer size 6\n");
    // Names are copied in list order, so the first buffer was already written when the second name
    // failed to fit.
    EXPECT_STREQ(b2, "");  // variable 2 has no name
    EXPECT_FALSE(sticky());
    // Seven bytes are exactly enough for the six characters and the terminator.
    EXPECT_EQ(VR_get_var_names(vc, 2, order, 7, two), 0);
    EXPECT_STREQ(b1, "abcdef");
}

TEST_F(Variables, AbsentNameEntriesAreRefused)
{
    addVars(3);
    const int idx[] = {0, 1, 2};
    // The null entry ends the call in the middle: the name before it is stored, the one after it
    // is not.
    const char *names[] = {"x", nullptr, "z"};
    EXPECT_EQ(VR_set_var_names(vc, 3, idx, names), -517);
    EXPECT_EQ(take(), "ERROR: Parameter xNames[1] passed to VR_set_var_names() is NULL.\n");
    EXPECT_STREQ(vc->var_names[0], "x");
    EXPECT_EQ(vc->var_names[2], nullptr);
    EXPECT_TRUE(sticky());
}

TEST_F(Variables, AbsentSingleNameIsRefusedUnderTheListName)
{
    addVars(1);
    // The single form works as a list of one, hence the index 0 and the list name in the message.
    EXPECT_EQ(VR_set_var_name(vc, 0, nullptr), -517);
    EXPECT_EQ(take(), "ERROR: Parameter xNames[0] passed to VR_set_var_names() is NULL.\n");
}

TEST_F(Variables, AbsentNameBuffersAreRefused)
{
    addVars(2);
    ASSERT_EQ(VR_set_var_name(vc, 1, "y"), 0);
    char b0[4];
    // Only the second buffer is missing, so the message carries its position; when the single
    // getter is given null, the message names the parameter without an index.
    char *bufs[] = {b0, nullptr};
    EXPECT_EQ(VR_get_var_names_all(vc, 4, bufs), -517);
    EXPECT_EQ(take(), "ERROR: Parameter xNames[1] passed to VR_get_var_names() is NULL.\n");
    EXPECT_EQ(VR_get_var_name(vc, 1, 4, nullptr), -517);
    EXPECT_EQ(take(), "ERROR: Parameter xNames passed to VR_get_var_names() is NULL.\n");
    EXPECT_FALSE(sticky());
}

TEST_F(Variables, GetterRefusalsAreMild)
{
    addVars(2);
    const int idx[] = {1, 1, 1};
    std::vector<double> out(3);
    // The bound getter accepts a list longer than the number of variables, with repeats, whereas
    // the type getter limits the count to 2.
    EXPECT_EQ(VR_get_var_lobnds(vc, 3, idx, out.data()), 0);
    std::vector<int> types(3);
    EXPECT_EQ(VR_get_var_types(vc, 3, idx, types.data()), -526);
    EXPECT_EQ(take(), "ERROR: The number of variables passed to VR_get_var_types() must not exceed 2.\n");
    EXPECT_EQ(VR_get_var_lobnds(vc, 1, idx, nullptr), -517);
    EXPECT_EQ(take(), "ERROR: Parameter bounds passed to getVariablesBounds() is NULL.\n");
    EXPECT_EQ(VR_get_var_upbnd(vc, 4, out.data()), -528);
    EXPECT_EQ(take(), rangeError(4, 2));
    EXPECT_EQ(vc->s.return_code, -528);
    EXPECT_FALSE(sticky());
    // The code is recorded but the instance is not put into the error state, so the setter that
    // follows still works.
    EXPECT_NE(vc->s.eval_state, 5);
    EXPECT_EQ(VR_set_var_lobnd(vc, 0, 1.0), 0);
}

TEST_F(Variables, SingleTypeAndNameGettersNeedVariables)
{
    ASSERT_EQ(VR_add_vars(vc, 0, nullptr), 0);
    int t = 0;
    // The single getter asks for one variable where there are none, so the count check answers
    // before the index is looked at.
    EXPECT_EQ(VR_get_var_type(vc, 0, &t), -526);
    EXPECT_EQ(take(), "ERROR: The number of variables passed to VR_get_var_types() must not exceed 0.\n");
    char buf[4];
    EXPECT_EQ(VR_get_var_name(vc, 0, 4, buf), -526);
    EXPECT_EQ(take(), "ERROR: The number of variables passed to VR_get_var_names() must not exceed 0.\n");
}

TEST_F(Variables, FormsReportUnderTheirNames)
{
    // _all checks the call order under its own name; the single form under
    // the list form's.
    const double lo[] = {0.0};
    EXPECT_EQ(VR_set_var_lobnds_all(vc, lo), -515);
    EXPECT_EQ(take(), "ERROR: VR_add_var*() must be called before VR_set_var_lobnds_all().\n");
    Collected sink;
    // The first refusal sticks and would silence the second message, so another instance is used.
    VR_context *other = make(&sink);
    EXPECT_EQ(VR_set_var_feastol(other, 0, 1e-3), -515);
    EXPECT_EQ(sink.text, "ERROR: VR_add_var*() must be called before VR_set_var_feastols().\n");
    VR_free(&other);
}

TEST_F(Variables, AllFormsCoverEveryVariable)
{
    addVars(3);
    const double lo[] = {1, 2, 3};
    const double tol[] = {1e-3, 0, 1e-5};
    const int types[] = {0, 1, 2};
    ASSERT_EQ(VR_set_var_lobnds_all(vc, lo), 0);
    ASSERT_EQ(VR_set_var_feastols_all(vc, tol), 0);
    // Comes after the bounds: type 2 makes variable 2 binary, so its lower bound 3 becomes 0 in
    // the check below.
    ASSERT_EQ(VR_set_var_types_all(vc, types), 0);
    EXPECT_EQ(lower(), (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(vc->var_feastols[2], 1e-5);
    EXPECT_EQ(vc->feastols_given, 1);
    EXPECT_EQ(VR_set_var_upbnds_all(vc, nullptr), -517);
    EXPECT_EQ(take(), "ERROR: Parameter xUpBnds passed to VR_set_var_upbnds() is NULL.\n");
}

TEST_F(Variables, CountGetterRefusesWhatItCannotRead)
{
    EXPECT_EQ(VR_get_number_vars(vc, nullptr), -517);
    EXPECT_EQ(take(), "ERROR: Parameter nV passed to VR_get_number_vars() is NULL.\n");
    int n = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(VR_get_number_vars(nullptr, &n), -516);
    testing::internal::GetCapturedStderr();
    // The getter leaves the output alone when it has no instance to read.
    EXPECT_EQ(n, -1);
    // No sticky test: the count is readable after a refusal.
    ASSERT_EQ(VR_add_vars(vc, -1, nullptr), -526);
    EXPECT_EQ(VR_get_number_vars(vc, &n), 0);
    EXPECT_EQ(n, 0);
}

TEST_F(Variables, HonourBoundsRanking)
{
    struct Case {
        int option;
        std::vector<int> values;  // empty: no per-variable values given
        int expected;
    };
    // The result is the highest of the option and the values in the ranking 1, 2, 0, -1. Option 0
    // with {0, 2, 0} gives 2, and option 2 with {-1, 1, 0} gives 1.
    const Case cases[] = {
        {0, {0, 2, 0}, 2},
        {0, {0, 2, 1}, 1},
        {2, {0, 0, 0}, 2},
        {-1, {-1, 0, -1}, 0},
        {-1, {}, -1},
        {1, {}, 1},
        {7, {}, 0},  // an illegal option counts as 0
        {-1, {-1, -1, -1}, -1},
        {2, {-1, 1, 0}, 1},
    };
    for (const Case &c : cases) {
        Collected sink;
        VR_context *inst = make(&sink);
        ASSERT_EQ(VR_add_vars(inst, 3, nullptr), 0);
        inst->opt.honorbnds = c.option;
        if (!c.values.empty()) {
            // The setter marks the values as given; -1 can only be stored
            // directly (the setter replaces it by 0).
            const int idx[] = {0, 1, 2};
            const int zeros[] = {0, 0, 0};
            ASSERT_EQ(VR_set_var_honorbnds(inst, 3, idx, zeros), 0);
            for (int j = 0; j < 3; ++j) inst->var_honorbnds[j] = c.values[static_cast<size_t>(j)];
        }
        setHonorBnds(inst);
        EXPECT_EQ(inst->honorbnds_used, c.expected) << "option " << c.option;
        if (c.values.empty()) {
            // With no values given, the array is filled with the result, so a solve can read it
            // for each variable in either case.
            for (int j = 0; j < 3; ++j) EXPECT_EQ(inst->var_honorbnds[j], c.expected);
        } else {
            // Given values stay as they are, even where the overall result ranks higher.
            for (int j = 0; j < 3; ++j) EXPECT_EQ(inst->var_honorbnds[j], c.values[static_cast<size_t>(j)]);
        }
        VR_free(&inst);
    }
}

TEST_F(Variables, HonourBoundsRankingIgnoresIllegalStoredValues)
{
    addVars(2);
    const int idx[] = {0, 1};
    const int values[] = {0, 0};
    ASSERT_EQ(VR_set_var_honorbnds(vc, 2, idx, values), 0);
    // Written directly, since the setter would replace it. With 9 ignored, the ranking is between
    // option -1 and the value 0, and 0 wins.
    vc->var_honorbnds[1] = 9;
    vc->opt.honorbnds = -1;
    setHonorBnds(vc);
    EXPECT_EQ(vc->honorbnds_used, 0);
}

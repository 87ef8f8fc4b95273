// Settings of the older interface on an initialised problem: the common
// refusals, what each setting stores, and the re-solve preparation of
// VRN_chgvarbnds.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "older_fixture.h"

namespace {

using oldertest::OlderTest;
using oldertest::values;

using Ints = std::vector<int32_t>;
using Doubles = std::vector<double>;

// NaN compares false with everything, so it shows that a factor must prove to be positive, not
// merely fail a test for being zero or negative.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class OlderSettings : public OlderTest {};

// One call of each setting with checks, on whole arrays of the default
// problem (3 variables, 2 constraints).
struct Checked {
    // Must match the function's real name exactly, since it is spliced into the expected messages.
    const char *name;
    // Takes the context as an argument so that the same call can also be made with a null one.
    std::function<int(VR_context *)> call;
};

std::vector<Checked> checkedSettings()
{
    // The arrays are static because the lambdas use them after this function has returned; it also
    // lets the lambdas name them without a capture. Their lengths must fit the default problem: 3
    // entries for variables, 2 for constraints.
    static const double x[] = {1, 2, 3}, c[] = {1, 2};
    static const int flags[] = {0, 1, 0};
    static const char *const xNames[] = {"a", "b", "c"};
    return {
        {"VRN_set_feastols", [](VR_context *v) { return VRN_set_feastols(v, c, x, nullptr); }},
        {"VRN_set_var_scalings", [](VR_context *v) { return VRN_set_var_scalings(v, x, nullptr); }},
        {"VRN_set_con_scalings", [](VR_context *v) { return VRN_set_con_scalings(v, c, nullptr); }},
        {"VRN_set_obj_scaling", [](VR_context *v) { return VRN_set_obj_scaling(v, 2.0); }},
        {"VRN_set_names", [](VR_context *v) { return VRN_set_names(v, "f", xNames, nullptr); }},
        {"VRN_set_linearvars", [](VR_context *v) { return VRN_set_linearvars(v, flags); }},
        {"VRN_set_honorbnds", [](VR_context *v) { return VRN_set_honorbnds(v, flags); }},
    };
}

// Before the initialisation and while a solve runs: -515 with the line
// naming the function, and neither return_code nor the sticky error; the
// next call works. An invalid instance is -516; after an input error
// everything is -515 without a message.
TEST_F(OlderSettings, RefusalsAreNotSticky)
{
    for (const Checked &s : checkedSettings()) {
        SCOPED_TRACE(s.name);
        // The previous round left an initialised context with a sticky error, so each setting
        // starts again from a new one. SetUp is called directly to make it.
        VRN_free(&vc);
        SetUp();
        EXPECT_EQ(s.call(vc), -515);
        EXPECT_EQ(take(), std::string("ERROR: Cannot call ") + s.name +
                              " before VRN_init_problem/VRN_mip_init_problem.\n");
        EXPECT_FALSE(sticky());
        EXPECT_EQ(vc->s.return_code, 0);
        // The initialisation and the successful call further down both depend on the earlier
        // refusals having left no sticky error.
        initDefault();
        vc->solve_called = 1;
        EXPECT_EQ(s.call(vc), -515);
        EXPECT_EQ(take(), std::string("ERROR: Cannot call ") + s.name + " while solving.\n");
        EXPECT_FALSE(sticky());
        vc->solve_called = 0;
        EXPECT_EQ(s.call(vc), 0);
        EXPECT_TRUE(lockFree());
        // Set by hand, since none of the refusals above makes the error sticky.
        vc->api_error = 1;
        take();
        EXPECT_EQ(s.call(vc), -515);
        EXPECT_EQ(take(), "");
        EXPECT_EQ(s.call(nullptr), -516);
    }
}

TEST_F(OlderSettings, FeasibilityTolerances)
{
    initDefault();
    // Pairs variable 0 with variable 2. This one complementarity constraint is why cc below has a
    // single entry.
    const int a[] = {0}, b[] = {2};
    ASSERT_EQ(VRN_addcompcons(vc, 1, a, b), 0);
    const double c[] = {1e-3, 2e-3}, x[] = {1e-4, 2e-4, 3e-4}, cc[] = {5e-5};
    // The order of the arrays is constraints, variables, complementarity constraints. Their
    // lengths here are 2, 3 and 1.
    ASSERT_EQ(VRN_set_feastols(vc, c, x, cc), 0);
    EXPECT_EQ(vc->feastols_given, 1);
    EXPECT_EQ(values(vc->con_feastols, 2), (Doubles{1e-3, 2e-3}));
    EXPECT_EQ(values(vc->var_feastols, 3), (Doubles{1e-4, 2e-4, 3e-4}));
    EXPECT_EQ(values(vc->ccon_feastols, 1), (Doubles{5e-5}));
    // An absent array clears its setting; the others are replaced.
    const double x2[] = {7, 8, 9};
    // Unlike VRN_set_names, where an absent list keeps what was stored, a null array here removes
    // the earlier tolerances.
    ASSERT_EQ(VRN_set_feastols(vc, nullptr, x2, nullptr), 0);
    EXPECT_EQ(vc->con_feastols, nullptr);
    EXPECT_EQ(vc->ccon_feastols, nullptr);
    EXPECT_EQ(values(vc->var_feastols, 3), (Doubles{7, 8, 9}));
    EXPECT_EQ(take(), "");
}

TEST_F(OlderSettings, VariableScalings)
{
    initDefault();
    // One usable factor, one zero and one NaN. The last two are each warned about and stored as
    // 1.0, yet the call still returns 0.
    const double factors[] = {2.0, 0.0, kNaN}, centres[] = {1.0, -1.0, 0.5};
    ASSERT_EQ(VRN_set_var_scalings(vc, factors, centres), 0);
    EXPECT_EQ(take(),
              "WARNING: xScaleFactors[1] corresponding to variable 1\n"
              "         is non-positive.  The default scaling will be used.\n"
              "WARNING: xScaleFactors[2] corresponding to variable 2\n"
              "         is non-positive.  The default scaling will be used.\n");
    EXPECT_EQ(vc->var_scalings_given, 1);
    EXPECT_EQ(values(vc->var_scale_factors, 3), (Doubles{2.0, 1.0, 1.0}));
    // The centres are stored as given, even for the variables whose factor was replaced.
    EXPECT_EQ(values(vc->var_scale_centers, 3), (Doubles{1.0, -1.0, 0.5}));

    // A negative factor is replaced like the zero was. The absent centres remove those of the
    // first call.
    const double negative[] = {2.0, -1.0, 4.0};
    ASSERT_EQ(VRN_set_var_scalings(vc, negative, nullptr), 0);
    EXPECT_EQ(values(vc->var_scale_factors, 3), (Doubles{2.0, 1.0, 4.0}));
    EXPECT_EQ(vc->var_scale_centers, nullptr);
    take();

    // With user Hessian-vector products the variables are not scaled.
    vc->hessopt_used = 5;
    // The same factors drew two warnings before and none now, so they are not even checked. The
    // factors stored earlier are dropped, while the centres are still taken.
    ASSERT_EQ(VRN_set_var_scalings(vc, factors, centres), 0);
    EXPECT_EQ(take(), "");
    EXPECT_EQ(vc->var_scale_factors, nullptr);
    EXPECT_EQ(values(vc->var_scale_centers, 3), (Doubles{1.0, -1.0, 0.5}));
}

TEST_F(OlderSettings, ConstraintScalings)
{
    initDefault();
    const int a[] = {0}, b[] = {2};
    ASSERT_EQ(VRN_addcompcons(vc, 1, a, b), 0);
    // The infinite factor is turned down like the negative one, with the same wording, and both
    // become 1.0. The valid 4.0 next to the -3.0 is kept.
    const double c[] = {-3.0, 4.0}, cc[] = {std::numeric_limits<double>::infinity()};
    ASSERT_EQ(VRN_set_con_scalings(vc, c, cc), 0);
    EXPECT_EQ(take(),
              "WARNING: cScaleFactors[0] corresponding to constraint 0\n"
              "         is non-positive.  The default scaling will be used.\n"
              "WARNING: ccScaleFactors[0] corresponding to complementarity constraint 0\n"
              "         is non-positive.  The default scaling will be used.\n");
    EXPECT_EQ(vc->con_scalings_given, 1);
    EXPECT_EQ(values(vc->con_user_scale_factors, 2), (Doubles{1.0, 4.0}));
    EXPECT_EQ(values(vc->ccon_scale_factors, 1), (Doubles{1.0}));
    // Two absent arrays are a valid call that removes both sets of factors.
    ASSERT_EQ(VRN_set_con_scalings(vc, nullptr, nullptr), 0);
    EXPECT_EQ(vc->con_user_scale_factors, nullptr);
    EXPECT_EQ(vc->ccon_scale_factors, nullptr);
}

TEST_F(OlderSettings, ObjectiveScaling)
{
    initDefault();
    struct Case {
        double factor, stored;
        bool warned;
    };
    // A rejected factor does not fail the call: it is stored as 1.0 and the scaling still counts
    // as given.
    const Case cases[] = {{3.5, 3.5, false}, {0.0, 1.0, true}, {-2.0, 1.0, true}, {kNaN, 1.0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.factor);
        // Cleared in each round, so that the check below proves this call set the flag and not an
        // earlier one.
        vc->obj_scaling_given = 0;
        ASSERT_EQ(VRN_set_obj_scaling(vc, c.factor), 0);
        EXPECT_EQ(vc->obj_scaling_given, 1);
        EXPECT_EQ(vc->obj_scale_factor, c.stored);
        EXPECT_EQ(take(), c.warned ? "WARNING: objScaleFactor is non-positive.  The default scaling will be used.\n" : "");
    }
}

TEST_F(OlderSettings, Names)
{
    initDefault();
    // The longest name has seven characters, as has the "lengthy" copied into the first buffer
    // further down. That copy fits only if the buffer was sized for the longest name and not for
    // "x".
    const char *const xNames[] = {"x", "longest", "mid"};
    const char *const cNames[] = {"c0", "c1"};
    ASSERT_EQ(VRN_set_names(vc, "cost", xNames, cNames), 0);
    EXPECT_EQ(vc->names_given, 1);
    EXPECT_STREQ(vc->obj_name, "cost");
    ASSERT_NE(vc->var_names, nullptr);
    EXPECT_STREQ(vc->var_names[0], "x");
    EXPECT_STREQ(vc->var_names[1], "longest");
    EXPECT_STREQ(vc->var_names[2], "mid");
    EXPECT_STREQ(vc->con_names[1], "c1");
    // Every buffer holds the longest name: a later longer name fits.
    std::strcpy(vc->var_names[0], "lengthy");

    // Absent lists leave their names; a new list replaces them.
    const char *const again[] = {"p", "q", "r"};
    ASSERT_EQ(VRN_set_names(vc, nullptr, again, nullptr), 0);
    EXPECT_STREQ(vc->obj_name, "cost");
    EXPECT_STREQ(vc->var_names[2], "r");
    EXPECT_STREQ(vc->con_names[0], "c0");

    // An absent entry refuses the whole call before anything changes.
    const char *const holey[] = {"u", nullptr, "w"};
    // All entries are checked before any is stored, so neither the valid objective name "other"
    // nor the valid first entry "u" gets through.
    EXPECT_EQ(VRN_set_names(vc, "other", holey, nullptr), -517);
    EXPECT_EQ(take(), "ERROR: Parameter xNames[1] passed to VRN_set_names is NULL.\n");
    EXPECT_STREQ(vc->obj_name, "cost");
    EXPECT_STREQ(vc->var_names[0], "p");
    EXPECT_FALSE(sticky());
}

TEST_F(OlderSettings, LinearVariables)
{
    initDefault();
    // The 2 is not an accepted flag. It is reported and stored as 0, while the call still returns
    // 0 and keeps the 1 for variable 1.
    const int flags[] = {0, 1, 2};
    ASSERT_EQ(VRN_set_linearvars(vc, flags), 0);
    EXPECT_EQ(take(),
              "ERROR: A bad variable type value was specified for variable 2.\n"
              "       This variable will be marked as VRN_LINEARVAR_NO.\n");
    EXPECT_EQ(vc->linear_vars_given, 1);
    EXPECT_EQ(values(vc->var_extra_flags, 3), (Ints{0, 1, 0}));
    // An absent array undoes the setting completely: the array is released and the flag goes back
    // to 0.
    ASSERT_EQ(VRN_set_linearvars(vc, nullptr), 0);
    EXPECT_EQ(vc->var_extra_flags, nullptr);
    EXPECT_EQ(vc->linear_vars_given, 0);
}

TEST_F(OlderSettings, LeastSquaresHasNoLinearVariables)
{
    ASSERT_EQ(VRN_lsq_init_problem(vc, 3, nullptr, nullptr, 2, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
    // The ones are valid flags, yet for a least-squares problem they are stored as 0. The call
    // still succeeds.
    const int flags[] = {0, 1, 1};
    ASSERT_EQ(VRN_set_linearvars(vc, flags), 0);
    EXPECT_EQ(values(vc->var_extra_flags, 3), (Ints{0, 0, 0}));
}

TEST_F(OlderSettings, HonourBounds)
{
    initDefault();
    // Both -1 and 2 are accepted, while 3 is out of range and becomes 0 with a message. The
    // neighbouring entries are kept.
    const int values1[] = {-1, 3, 2};
    ASSERT_EQ(VRN_set_honorbnds(vc, values1), 0);
    EXPECT_EQ(take(),
              "ERROR: A bad honorbnds value was specified for variable 1.\n"
              "       This variable will be marked as VRN_HONORBNDS_NO.\n");
    EXPECT_EQ(vc->var_honorbnds_given, 1);
    EXPECT_EQ(values(vc->var_honorbnds, 3), (Ints{-1, 0, 2}));
    // Without values the option decides for every variable.
    ASSERT_EQ(VRN_set_honorbnds(vc, nullptr), 0);
    EXPECT_EQ(vc->var_honorbnds, nullptr);
    // The flag is cleared together with the array, so no reader is told of values that no longer
    // exist.
    EXPECT_EQ(vc->var_honorbnds_given, 0);
}

// ---- VRN_chgvarbnds ----

TEST_F(OlderSettings, ChangedBoundsAndTheirKinds)
{
    initDefault();
    // Bounds of -1e20 and 1e20 stand for no bound. Variable 1 therefore has only an upper bound
    // and variable 2 only a lower one.
    const double lo[] = {1.0, -1e20, 0.0}, up[] = {1.0 + 1e-17, 4.0, 1e20};
    ASSERT_EQ(VRN_chgvarbnds(vc, lo, up), 0);
    EXPECT_EQ(take(), "");
    EXPECT_EQ(values(vc->app_xLoBnds, 3), (Doubles{1.0, -1e20, 0.0}));
    EXPECT_EQ(values(vc->app_xUpBnds, 3), (Doubles{1.0 + 1e-17, 4.0, 1e20}));
    // Equal within the relative tolerance, upper only, lower only.
    EXPECT_EQ(values(vc->var_struct_types, 3), (Ints{4, 2, 1}));
    // These three must all count as having two distinct bounds, kind 3. For variable 1 the gap is
    // only 1e-30, but that is half of the upper bound, so a relative comparison keeps the two
    // apart. For variable 2, 1e19 is large but still finite.
    const double lo2[] = {0.0, 1e-30, -1e19}, up2[] = {1.0, 2e-30, 1e19};
    ASSERT_EQ(VRN_chgvarbnds(vc, lo2, up2), 0);
    EXPECT_EQ(values(vc->var_struct_types, 3), (Ints{3, 3, 3}));

    // Absent arrays do not keep the previous bounds: they are filled with -1e20 and 1e20, which
    // makes every variable free, kind 0.
    ASSERT_EQ(VRN_chgvarbnds(vc, nullptr, nullptr), 0);
    EXPECT_EQ(values(vc->app_xLoBnds, 3), (Doubles{-1e20, -1e20, -1e20}));
    EXPECT_EQ(values(vc->app_xUpBnds, 3), (Doubles{1e20, 1e20, 1e20}));
    EXPECT_EQ(values(vc->var_struct_types, 3), (Ints{0, 0, 0}));
}

TEST_F(OlderSettings, ChangedBoundsPrepareAWarmStart)
{
    initDefault();
    vc->solve_called = 1;  // allowed while a solve is marked running
    // These fields are put by hand into the state a solve could leave behind. Each starts at a
    // value different from the one expected later, so every check shows a real change.
    vc->is_resolve = 1;
    vc->presolve_done = 1;
    vc->restart_flag_c = 1;
    vc->restart_flag_d = 1;
    vc->s.eval_state = VRN_STATE_DONE;
    vc->warm_start_mode = 0;
    const double lo[] = {0.0, 0.0, 0.0};
    // Only lower bounds are given, so the upper ones become 1e20 and no pair can cross.
    ASSERT_EQ(VRN_chgvarbnds(vc, lo, nullptr), 0);
    EXPECT_EQ(vc->solve_called, 0);
    EXPECT_EQ(vc->is_resolve, 0);
    EXPECT_EQ(vc->presolve_done, 0);
    EXPECT_EQ(vc->restart_flag_c, 0);
    EXPECT_EQ(vc->restart_flag_d, 0);
    EXPECT_EQ(vc->s.eval_state, VRN_STATE_IDLE);
    // The mode was 0 before the call, so changing the bounds switches the warm start on by itself.
    EXPECT_EQ(vc->warm_start_mode, 1);
    // The multipliers of a continuous problem are kept.
    EXPECT_EQ(values(vc->lambda, 5), (Doubles{0.1, 0.2, 0.3, 0.4, 0.5}));
    // The five multipliers cover 2 constraints and 3 variables. The same call that kept them a
    // moment ago must set them all to zero once the problem is marked mixed-integer.
    vc->is_mip = 1;
    ASSERT_EQ(VRN_chgvarbnds(vc, lo, nullptr), 0);
    EXPECT_EQ(values(vc->lambda, 5), (Doubles{0, 0, 0, 0, 0}));
}

TEST_F(OlderSettings, CrossingBoundsAreStoredAndReported)
{
    initDefault();
    vc->solve_called = 1;
    // Variables 1 and 2 both cross, 3 > 2 and 5 > 4, but only the first is reported.
    const double lo[] = {0.0, 3.0, 5.0}, up[] = {1.0, 2.0, 4.0};
    EXPECT_EQ(VRN_chgvarbnds(vc, lo, up), -205);
    EXPECT_EQ(take(),
              "ERROR: Infeasible variable bound specified.\n"
              "       Variable: x[1]\n"
              "       upper bound =     2.00000000000000e+00 is less than\n"
              "       lower bound =     3.00000000000000e+00\n");
    // The new bounds are already in place when the crossing is found, so a failed call does not
    // bring back the old ones.
    EXPECT_EQ(values(vc->app_xLoBnds, 3), (Doubles{0.0, 3.0, 5.0}));
    // The preparation for the next solve takes place despite the error code. A caller can correct
    // the bounds and call again, as no sticky error is left.
    EXPECT_EQ(vc->solve_called, 0);
    EXPECT_EQ(vc->warm_start_mode, 1);
    EXPECT_FALSE(sticky());
    EXPECT_EQ(vc->s.return_code, 0);
    EXPECT_TRUE(lockFree());
}

TEST_F(OlderSettings, ChangedBoundsRefusals)
{
    const double lo[] = {0.0, 0.0, 0.0};
    // Before the initialisation this call is refused without a message, unlike the settings in
    // checkedSettings, which name themselves.
    EXPECT_EQ(VRN_chgvarbnds(vc, lo, nullptr), -515);
    EXPECT_EQ(take(), "");
    EXPECT_FALSE(sticky());
    EXPECT_EQ(VRN_chgvarbnds(nullptr, lo, nullptr), -516);
}

TEST_F(OlderSettings, ChangedBoundsDebugTrace)
{
    initDefault();
    ASSERT_EQ(VRN_set_int_param(vc, VR_PARAM_DEBUG, VR_DEBUG_EXECUTION), 0);
    // The state is set so that the trace has something to show: it prints the status found on
    // entry, before the call sets it back to idle.
    vc->s.eval_state = VRN_STATE_DONE;
    ASSERT_EQ(VRN_chgvarbnds(vc, nullptr, nullptr), 0);
    EXPECT_EQ(take(), "--- Debug: entered VRN_chgvarbnds, status=5\n");
}

// ---- settings without checks ----

TEST_F(OlderSettings, WarmStartMode)
{
    // No problem has been initialised here, so the mode can be set at any time after the context
    // is made.
    VRN_setWarmStart(vc, 2);
    EXPECT_EQ(vc->warm_start_mode, 2);
    VRN_setWarmStart(nullptr, 1);  // refused without harm
    EXPECT_TRUE(lockFree());
}

TEST_F(OlderSettings, FiniteDifferenceBounds)
{
    const double lo[] = {-1.0, -2.0, -3.0}, up[] = {1.0, 2.0, 3.0};
    // Nothing to overwrite before the initialisation.
    VRN_setFinDiffBnds(vc, lo, up);
    // The function returns nothing, so the message is the only sign of the refusal.
    EXPECT_EQ(take(), "ERROR: Cannot call VRN_setFinDiffBnds before VRN_init_problem/VRN_mip_init_problem.\n");
    EXPECT_EQ(vc->findiff_lobnds, nullptr);

    initDefault();
    // An absent array leaves its side as it is. This differs from VRN_chgvarbnds, which would
    // replace it with infinite bounds.
    VRN_setFinDiffBnds(vc, lo, nullptr);
    EXPECT_EQ(values(vc->findiff_lobnds, 3), (Doubles{-1.0, -2.0, -3.0}));
    EXPECT_EQ(values(vc->findiff_upbnds, 3), (Doubles{1e20, 5.0, -2.0}));  // still the variable bounds
    // Now only the upper side is given, and it replaces the values taken over from the variable
    // bounds.
    VRN_setFinDiffBnds(vc, nullptr, up);
    EXPECT_EQ(values(vc->findiff_upbnds, 3), (Doubles{1.0, 2.0, 3.0}));
    EXPECT_EQ(take(), "");
    // There is no result to compare; the call only has to return.
    VRN_setFinDiffBnds(nullptr, lo, up);
}

TEST_F(OlderSettings, MpecSlackMarkers)
{
    VRN_set_mpecslackvar(vc, 0, 1);  // no variables yet: ignored
    EXPECT_EQ(vc->mpec_slack_vars, nullptr);

    ASSERT_EQ(oldertest::initProblem(vc, oldertest::Problem{}), 0);
    // The initialisation has already made the array, so it is released to make the next call
    // create it again.
    vrn_free_int(&vc->mpec_slack_vars);  // made on first use
    // Any nonzero value is stored as 1, so the 7 becomes 1. The entries not named in the call must
    // start at 0.
    VRN_set_mpecslackvar(vc, 2, 7);
    EXPECT_EQ(values(vc->mpec_slack_vars, 3), (Ints{0, 0, 1}));
    // A zero takes the marker away again, so the next comparison shows only variable 0 marked.
    VRN_set_mpecslackvar(vc, 2, 0);
    VRN_set_mpecslackvar(vc, 0, 1);
    EXPECT_EQ(values(vc->mpec_slack_vars, 3), (Ints{1, 0, 0}));
    // Integer variables and indices out of range are left alone.
    vc->var_types[1] = 1;
    // Variable 1 has just been given an integer type by hand, and -1 and 3 lie on either side of
    // the valid range 0 to 2. None of the three calls may change the array.
    VRN_set_mpecslackvar(vc, 1, 1);
    VRN_set_mpecslackvar(vc, -1, 1);
    VRN_set_mpecslackvar(vc, 3, 1);
    EXPECT_EQ(values(vc->mpec_slack_vars, 3), (Ints{1, 0, 0}));
    VRN_set_mpecslackvar(nullptr, 0, 1);
}

}  // namespace

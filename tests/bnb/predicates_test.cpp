// The helpers of the branch-and-bound tasks: the return-code classes, ties
// to even, integrality measures, fixing, formats, the default multistart
// count, random start points (against the standard uniform distribution on
// a copy of the engine) and the lazy-constraint check.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/cut.h"
#include "bnb/predicates.h"
#include "values_fixture.h"

namespace {

using bnbtest::Problem;

// These tests pin the vorano helpers through tables of cases, where a row holds an input beside
// the result it must give. The fixture tests build an instance with make() and then write options,
// bounds, types or the point straight into the fields of vc, because the helpers read their input
// from there. Where a test points the instance at a local array, it restores the saved pointer
// before it ends. The last two tests compare more than a return value: the state of a random
// engine after the draws, and the rows, cuts and call counts left behind by a scripted callback.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The two flags are independent, so the table needs all four combinations: a proven infeasibility
// is valid but not feasible, and a time limit reached with a feasible point is feasible but not
// valid. A code outside the table must throw rather than fall into a default class.
TEST(ReturnCodeClasses, EveryCodeOfTheTableAndTheUnknownOnes)
{
    struct Case {
        int code;
        bool feasible, valid;
    };
    const Case known[] = {
        {VR_RC_OPTIMAL, true, true},
        {VR_RC_NEAR_OPT, true, true},
        {VR_RC_FEAS_FTOL, true, true},
        {VR_RC_INFEASIBLE, false, true},
        {VR_RC_INFEAS_VAR_BOUNDS, false, true},
        {VR_RC_UNBOUNDED, false, true},
        {VR_RC_UNBOUNDED_OR_INFEAS, false, true},
        {VR_RC_ITER_LIMIT_FEAS, true, false},
        {VR_RC_TIME_LIMIT_FEAS, true, false},
        {VR_RC_FEVAL_LIMIT_FEAS, true, false},
        {VR_RC_ITER_LIMIT_INFEAS, false, false},
        {VR_RC_TIME_LIMIT_INFEAS, false, false},
        {VR_RC_FEVAL_LIMIT_INFEAS, false, false},
        {VR_RC_CALLBACK_ERR, false, false},
        {VR_RC_OUT_OF_MEMORY, false, false},
        {VR_RC_USER_TERMINATION, false, false},
        {VR_RC_NULL_POINTER, false, false},
        {-518, false, false},  // reserved, within the usage errors
        {-520, false, false},  // reserved
        {VR_RC_BAD_PARAMINPUT, false, false},
        {-530, false, false},  // reserved
        {VR_RC_BAD_RSD_INDEX, false, false},
        {VR_RC_INTERNAL_ERROR, false, false},
    };
    for (const Case &c : known) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(vorano::is_feasible(c.code), c.feasible);
        EXPECT_EQ(vorano::is_valid(c.code), c.valid);
    }
    // The mixed-integer limits and the gaps between the classes.
    const int unknown[] = {-519,
                           VR_RC_MIP_EXH_FEAS,
                           VR_RC_MIP_NODE_LIMIT_FEAS,
                           VR_RC_MIP_EXH_INFEAS,
                           VR_RC_MIP_NODE_LIMIT_INFEAS,
                           1,
                           -1,
                           -99,
                           -104,
                           -206,
                           -302,
                           -499,
                           -533,
                           -599,
                           -601};
    for (int code : unknown) {
        SCOPED_TRACE(code);
        const std::string text = "Unhandled return code after relaxation: '" + std::to_string(code) + "'.";
        try {
            vorano::is_feasible(code);
            // A call that returns normally never reaches the catch block, so without this line an
            // accepted code would pass unnoticed.
            ADD_FAILURE() << "is_feasible accepted it";
        } catch (const std::logic_error &e) {
            // The right-hand side is a std::string, so this compares the characters of the whole
            // message and not two pointers.
            EXPECT_EQ(e.what(), text);
        }
        EXPECT_THROW(vorano::is_valid(code), std::logic_error);
    }
}

TEST(RoundTiesToEven, WhateverTheRoundingModeWas)
{
    // 2.5 and 3.5 together tell the tie rule apart: ties to even give 2 and 4, while rounding
    // halves away from zero would give 3 and 4. The -0.0 also accepts 0.0, since the two compare
    // equal.
    const double cases[][2] = {{2.5, 2.0},   {3.5, 4.0},   {0.5, 0.0},  {1.5, 2.0},
                               {-2.5, -2.0}, {-3.5, -4.0}, {2.49, 2.0}, {-0.4, -0.0}};
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        for (const auto &c : cases) {
            // The mode is set again for each case because vr_round is expected to leave
            // FE_TONEAREST behind. Set once per mode, it would apply to the first case alone.
            std::fesetround(mode);
            EXPECT_EQ(vorano::vr_round(c[0]), c[1]) << c[0] << " mode " << mode;
            EXPECT_EQ(std::fegetround(), FE_TONEAREST);
        }
    }
}

class PredicatesTest : public bnbtest::ProblemFixture {
protected:
    // x0 binary [0, 1], x1 integer [0, 5], x2 continuous [0, 10], x3
    // integer [2, 2].
    void makeMixed()
    {
        Problem p;
        p.types = {2, 1, 0, 1};
        p.lb = {0, 0, 0, 2};
        p.ub = {1, 5, 10, 2};
        make(p);
        // The 1e-6 offsets used by the integrality cases lie inside this tolerance, while a
        // distance such as 0.3 lies well outside it.
        vc->opt.mip_integer_tol = 1e-5;
    }
};

// The per-variable answer and the totals follow different rules. is_integral also judges the
// continuous x2 by its value, so 0.5 gives false and 3.0 gives true, but x2 never enters the count
// or the sum.
TEST_F(PredicatesTest, IntegralityCountsOnlyIntegerVariablesWithinTheirBounds)
{
    makeMixed();
    struct Case {
        const char *what;
        std::vector<double> x;
        std::vector<bool> integral;
        long long infeasibilities;
        double fractionality;
    };
    // In the first row x0 = 1.5 is skipped as out of bounds and x1 = 2.3 adds 0.3, giving one
    // infeasibility. In the second, 0.4 is 0.4 from 0 and 4.6 is 0.4 from 5, giving two and 0.8.
    // In the third, the 1e-6 distances must vanish from the sum, as the check allows an error of
    // just 1e-12.
    const Case cases[] = {
        {"binary outside its bounds counts as integral", {1.5, 2.3, 0.5, 2.0}, {true, false, false, true}, 1, 0.3},
        {"binary at 0.4 and integer at 4.6", {0.4, 4.6, 3.0, 2.0}, {false, false, true, true}, 2, 0.8},
        {"within the tolerance", {1.0 - 1e-6, 3.0 + 1e-6, 0.5, 2.0}, {true, true, false, true}, 0, 0.0},
        {"integer below its bounds", {0.0, -0.5, 0.0, 2.0}, {true, true, true, true}, 0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (long long j = 0; j < 4; ++j) EXPECT_EQ(vorano::is_integral(vc, c.x.data(), j), c.integral[j]) << j;
        EXPECT_EQ(vorano::compute_number_of_integer_infeasibilities(vc, c.x.data()), c.infeasibilities);
        EXPECT_NEAR(vorano::compute_fractionality(vc, c.x.data()), c.fractionality, 1e-12);
        // The same on the instance's point.
        std::copy(c.x.begin(), c.x.end(), vc->app_x);
        for (long long j = 0; j < 4; ++j) EXPECT_EQ(vorano::is_integral(vc, j), c.integral[j]) << j;
        EXPECT_EQ(vorano::compute_number_of_integer_infeasibilities(vc), c.infeasibilities);
        EXPECT_NEAR(vorano::compute_fractionality(vc), c.fractionality, 1e-12);
        // The single-variable measure is the raw distance to the nearest integer, without regard
        // to bounds or tolerance. For x1 = -0.5 it is 0.5, although the total for that point is 0.
        EXPECT_NEAR(vorano::fractionality(vc, 1), std::fabs(c.x[1] - std::nearbyint(c.x[1])), 1e-15);
    }
    EXPECT_TRUE(vorano::is_binary_or_integer(vc, 0));
    EXPECT_TRUE(vorano::is_binary_or_integer(vc, 1));
    EXPECT_FALSE(vorano::is_binary_or_integer(vc, 2));
}

TEST_F(PredicatesTest, FixedVariablesAndIntegerEquality)
{
    struct Case {
        const char *what;
        int type;
        double lo, up;
        bool fixed;
    };
    // An integer variable is fixed when one integer is left between its bounds, so [0.5, 1.5]
    // counts and [0, 1] does not. A continuous one gets no such allowance: a gap of 1e-12 already
    // leaves it free.
    const Case cases[] = {
        {"integer in [0.9999999, 1.0000001]", 1, 0.9999999, 1.0000001, true},
        {"integer in [0.5, 1.5]: only 1 is left", 1, 0.5, 1.5, true},
        {"integer in [0, 1]", 1, 0.0, 1.0, false},
        {"binary in [1, 1]", 2, 1.0, 1.0, true},
        {"continuous in [2, 2]", 0, 2.0, 2.0, true},
        {"continuous in [2, 2 + 1e-12]", 0, 2.0, 2.0 + 1e-12, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Problem p;
        p.types = {c.type};
        p.lb = {0.0};
        p.ub = {2.0};
        make(p);
        // Written past the preparation, which rounds integer bounds inwards.
        vc->app_xLoBnds[0] = c.lo;
        vc->app_xUpBnds[0] = c.up;
        vc->opt.mip_integer_tol = 1e-5;
        EXPECT_EQ(vorano::is_fixed(vc, 0), c.fixed);
    }
    // The loop leaves an instance with one variable, whereas the comparison below needs four types
    // to decide which entries matter.
    makeMixed();
    const std::vector<double> a = {1, 2, 0.5, 2};
    EXPECT_TRUE(vorano::integer_equal(vc, a, {1, 2, 7.0, 2}));  // the continuous one differs
    EXPECT_FALSE(vorano::integer_equal(vc, a, {1, 3, 0.5, 2}));
    // NaN differs from itself, so a NaN in an integer position makes even identical points
    // unequal.
    EXPECT_FALSE(vorano::integer_equal(vc, {kNaN, 2, 0.5, 2}, {kNaN, 2, 0.5, 2}));
    // A shorter point is unequal, even though its entries match the start of the other one.
    EXPECT_FALSE(vorano::integer_equal(vc, a, {1, 2}));
}

TEST_F(PredicatesTest, TypeSwitchAndFixingGoThroughTheInstance)
{
    makeMixed();
    // The mixed-integer solve keeps the types of the problem in
    // mip_var_types; a node instance has them from its parent.
    int32_t *saved = vc->mip_var_types;
    int32_t original[] = {2, 1, 0, 1};
    // The array lives on the stack, so the saved pointer has to go back before the instance
    // outlives this test body.
    vc->mip_var_types = original;
    vorano::set_variables_type_continuous(vc);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(vc->var_types[j], 0);
    vorano::set_variables_type_orig(vc);
    EXPECT_EQ(std::vector<int>(vc->var_types, vc->var_types + 4), (std::vector<int>{2, 1, 0, 1}));
    vc->mip_var_types = saved;

    const double x[] = {1.0, 3.0, 4.5, 2.0};
    // Integer and binary variables get both bounds set to their value in x. The continuous x2
    // keeps [0, 10] although x holds 4.5 for it.
    vorano::fix_binary_and_integer_variable_bounds(vc, x);
    std::vector<double> lo(4), up(4);
    ASSERT_EQ(VR_get_var_lobnds_all(vc, lo.data()), 0);
    ASSERT_EQ(VR_get_var_upbnds_all(vc, up.data()), 0);
    EXPECT_EQ(lo, (std::vector<double>{1, 3, 0, 2}));
    EXPECT_EQ(up, (std::vector<double>{1, 3, 10, 2}));
}

TEST_F(PredicatesTest, CopiesFormatsAndTheDefaultNumberOfMultistartSolves)
{
    makeMixed();
    const double x[] = {1, 2, 3, 4};
    // Without a count the copy covers one entry per variable of the instance, here four. With a
    // count, as below, it takes that many entries from the given address.
    const auto whole = vorano::copy(vc, x);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::memcmp(whole.get(), x, sizeof x), 0);
    const auto part = vorano::copy(vc, x + 1, 2);
    EXPECT_EQ(part[0], 2.0);
    EXPECT_EQ(part[1], 3.0);
    EXPECT_EQ(vorano::copy(vc, nullptr), nullptr);
    EXPECT_EQ(copy(vc, std::vector<double>{}), nullptr);
    EXPECT_EQ(copy(vc, std::vector<double>{5.0})[0], 5.0);

    // The rows pin where the notation switches: 0.1 is written with an exponent but 0.10001 is
    // not, and 999999 is the last whole number before 1e6 moves to an exponent. Trailing zeros and
    // the bare decimal point are part of the text.
    const std::pair<double, const char *> formats[] = {
        {0.1, "1.00000e-01"}, {123.0, "123.000"},   {999999.0, "999999."}, {1e6, "1.00000e+06"},
        {-5.5, "-5.50000"},   {0.0, "0.00000e+00"}, {0.10001, "0.100010"}, {-2e-7, "-2.00000e-07"},
    };
    for (const auto &[value, text] : formats) {
        char buffer[100];
        // The argument is a pointer to the whole array, so its length of 100 is part of the type.
        vorano::get_buffer(value, &buffer);
        EXPECT_STREQ(buffer, text) << value;
    }

    struct Count {
        int n, maxsolves;
        long long solves;
    };
    // With ms_maxsolves at 0 the expected counts fit ten per variable, capped at 100: 3 gives 30,
    // 10 gives 100 and 50 still gives 100. A positive setting is taken as it is, so 7 stays 7.
    for (const Count &c : {Count{3, 0, 30}, Count{50, 0, 100}, Count{10, 0, 100}, Count{3, 7, 7}}) {
        Problem p;
        p.types.assign(static_cast<size_t>(c.n), 0);
        p.lb.assign(static_cast<size_t>(c.n), 0.0);
        p.ub.assign(static_cast<size_t>(c.n), 1.0);
        make(p);
        vc->opt.ms_maxsolves = c.maxsolves;
        EXPECT_EQ(vorano::number_of_multi_start_solves(vc), c.solves) << c.n << " " << c.maxsolves;
    }
}

TEST_F(PredicatesTest, RandomStartPointsDrawUniformlyFromTheirWindows)
{
    // Each variable: bounds, point, and the window the draw must use.
    struct Variable {
        double lo, up, x;
        double window_lo, window_up;  // equal: no draw
    };
    struct Case {
        const char *what;
        double startptrange;
        std::vector<Variable> variables;
    };
    const double B = 1e20;  // bndrange
    // A narrowed window is centred on x and then cut to the box. For x = 5 and a range of 1000 it
    // is 5 - 500 to 5 + 500. For x = 1 it would be -499 to 501, and the upper bound 2 cuts it. In
    // the second case x = 500 gives 495 to 505, which misses [0, 100], so the whole box is used.
    const Case cases[] = {
        {"start range at bndrange: only cut bounds are narrowed",
         B,
         {{1, 1, 7, 1, 1},           // fixed: its bound, no draw
          {0, 4, 3, 0, 4},           // finite: the whole box
          {-B, B, 5, -495, 505},     // both cut: ms_maxbndrange 1000 around x
          {-1e30, 2, 1, -499, 2}}},  // below -bndrange: clipped, then narrowed
        {"small start range: wide boxes are narrowed",
         10,
         {{0, 4, 3, 0, 4},          // no wider than the range
          {0, 100, 50, 45, 55},     // width min(1000, 10) around x
          {0, 100, 500, 0, 100}}},  // a window missing the box: the box
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Problem p;
        for (const Variable &v : c.variables) {
            p.types.push_back(0);
            p.lb.push_back(v.lo);
            p.ub.push_back(v.up);
        }
        make(p);
        vc->opt.bndrange = B;
        vc->opt.ms_maxbndrange = 1000;
        vc->opt.ms_startptrange = c.startptrange;
        std::vector<double> x;
        for (const Variable &v : c.variables) x.push_back(v.x);
        std::mt19937_64 engine(12345);
        // The copy is taken before the call, so both engines start from the same state and the
        // expected draws can be replayed.
        std::mt19937_64 truth = engine;
        const auto point = vorano::generate_initial_point(vc, x.data(), engine);
        // The replay must visit the variables in index order, since each draw advances the engine
        // and a different order would pair values with the wrong windows.
        for (size_t i = 0; i < c.variables.size(); ++i) {
            const Variable &v = c.variables[i];
            if (v.window_lo == v.window_up) {
                EXPECT_EQ(point[i], v.window_up) << i;
                continue;
            }
            std::uniform_real_distribution<double> uniform(v.window_lo, v.window_up);
            // Exact equality is intended: the same distribution on the same engine state yields
            // the same double.
            EXPECT_EQ(point[i], uniform(truth)) << i;
        }
        // One draw per variable that is not fixed, nothing more.
        EXPECT_EQ(engine, truth);
    }

    // Tightened bounds, when present, are the ones drawn from.
    Problem p;
    p.types = {0};
    p.lb = {0};
    p.ub = {100};
    make(p);
    vc->opt.ms_startptrange = 1e20;
    double lo_tight[] = {10};
    double up_tight[] = {20};
    double *saved_lo = vc->app_xLoTight, *saved_up = vc->app_xUpTight;
    // From here the drawing window must be [10, 20] and not the box [0, 100]. Both arrays are
    // local, hence the restore at the end.
    vc->app_xLoTight = lo_tight;
    vc->app_xUpTight = up_tight;
    const double x[] = {15};
    std::mt19937_64 engine(7), truth(7);
    const auto point = vorano::generate_initial_point(vc, x, engine);
    EXPECT_EQ(point[0], std::uniform_real_distribution<double>(10, 20)(truth));
    vc->app_xLoTight = saved_lo;
    vc->app_xUpTight = saved_up;
}

// The lazy-constraint callback of the tests: adds the row x0 + x1 <= 1 to
// the instance it is given while `rows_to_add` is positive.
struct LazyScript {
    int rows_to_add = 0;
    int calls = 0;
    // Holds the point of the latest call, as each call overwrites it.
    std::vector<double> seen_x;
};

int addRow(VR_context *sub, const double *x, const double *, void *user)
{
    auto *script = static_cast<LazyScript *>(user);
    ++script->calls;
    // The call and the point are recorded before the early return, so the test can also see calls
    // that add no row.
    script->seen_x.assign(x, x + 2);
    if (script->rows_to_add <= 0) return 0;
    --script->rows_to_add;
    int i = -1;
    if (VR_add_con(sub, &i) != 0) return -1;
    const int vars[] = {0, 1};
    const double coefs[] = {1.0, 1.0};
    if (VR_add_con_linear_struct_one(sub, 2, i, vars, coefs) != 0) return -1;
    // Setting the upper bound alone turns the new row into x0 + x1 <= 1. Any failure on the way is
    // passed back as a nonzero return value.
    return VR_set_con_upbnd(sub, i, 1.0);
}

TEST_F(PredicatesTest, LazyConstraintsBecomeCutsAndAskForAnotherSolve)
{
    Problem p;
    p.types = {1, 1};
    p.lb = {0, 0};
    p.ub = {1, 1};
    make(p);
    // The relaxation is a second instance built from the same problem. The test owns it and frees
    // it at the end.
    VR_context *sub = bnbtest::build(p, nullptr);
    // The point (1, 1) gives x0 + x1 = 2 and so violates the row that the callback will add.
    sub->app_x[0] = 1.0;
    sub->app_x[1] = 1.0;
    double time = 0.0;
    std::vector<std::shared_ptr<const vorano::Cut>> lazy;

    // Without a callback the point stands.
    EXPECT_TRUE(vorano::check_lazy_constraints(vc, sub, VR_RC_OPTIMAL, time, lazy));

    LazyScript script;
    script.rows_to_add = 1;
    // The callback is registered on vc, yet it is handed sub, so its rows land in the relaxation.
    ASSERT_EQ(VR_set_mip_lazyconstraints_callback(vc, &addRow, &script), 0);
    // An infeasible solve is not shown to the callback.
    EXPECT_TRUE(vorano::check_lazy_constraints(vc, sub, VR_RC_INFEASIBLE, time, lazy));
    EXPECT_EQ(script.calls, 0);

    // False means the point was cut off and the relaxation has to be solved again. The added row
    // also comes back as a cut in lazy, with its indices, coefficients and upper bound.
    EXPECT_FALSE(vorano::check_lazy_constraints(vc, sub, VR_RC_OPTIMAL, time, lazy));
    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(script.seen_x, (std::vector<double>{1.0, 1.0}));
    ASSERT_EQ(lazy.size(), 1u);
    EXPECT_EQ(lazy[0]->type, vorano::CutType::LazyConstraint);
    EXPECT_EQ(lazy[0]->upper_bound, 1.0);
    EXPECT_EQ(lazy[0]->variable_indices, (std::vector<int>{0, 1}));
    EXPECT_EQ(lazy[0]->values, (std::vector<double>{1.0, 1.0}));
    EXPECT_GE(time, 0.0);

    // A callback that adds nothing: the point stands, the list is unchanged.
    EXPECT_TRUE(vorano::check_lazy_constraints(vc, sub, VR_RC_FEAS_FTOL, time, lazy));
    EXPECT_EQ(script.calls, 2);
    EXPECT_EQ(lazy.size(), 1u);

    // Into a task's record: the second row found goes after the first.
    struct Data {
        std::vector<std::shared_ptr<const vorano::Cut>> lazy_constraints;
        double lazy_constraint_time = 0.0;
    } data;
    // Copying the vector shares the cut objects, so the later comparison of first entries checks
    // that the same pointer is still in front.
    data.lazy_constraints = lazy;
    script.rows_to_add = 1;
    ASSERT_EQ(VR_update(sub), 0);
    EXPECT_FALSE(vorano::check_lazy_constraints(vc, sub, VR_RC_OPTIMAL, data));
    ASSERT_EQ(data.lazy_constraints.size(), 2u);
    EXPECT_EQ(data.lazy_constraints[0], lazy[0]);
    int m = 0;
    ASSERT_EQ(VR_get_number_cons(sub, &m), 0);
    // Both rows stay in sub, one from each call that added something, while the call that added
    // nothing left no trace.
    EXPECT_EQ(m, 2);
    EXPECT_GE(data.lazy_constraint_time, 0.0);
    VR_free(&sub);
}

}  // namespace

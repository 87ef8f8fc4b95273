/*
 * Exercises the constraint part of the interface: adding constraints, then setting and reading
 * their bounds, types, properties, constants, names, scalings, tolerances and initial multipliers.
 * A test compares return codes, message text and the fields of the instance. Two states shape the
 * sequences: after a sticky input error later setters return -515, and after markSolved() changes
 * to constants are kept as pending deltas instead of being applied. Multipliers share one array
 * with the constraints ahead of the variables, so adding a constraint shifts the variable part.
 */
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "model/model.h"
#include "model/problem_arrays.h"
#include "definition_fixture.h"

using deftest::Collected;
using deftest::kInf;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// This is the floating-point infinity, distinct from kInf: the bound setters refuse it, while
// -kInf is accepted as a lower bound.
constexpr double kPosInf = std::numeric_limits<double>::infinity();

// Takes the refused index and the number of constraints in the model, so rangeError(7, 3) expects
// "index 7" and "less than 3".
std::string rangeError(int index, int count)
{
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "ERROR: Constraint index %d outside of range.\n"
                  "       The index should be less than %d and non-negative.\n",
                  index, count);
    return buf;
}

class Constraints : public deftest::DefinitionTest {
protected:
    // A failed ASSERT_EQ leaves this helper but not the calling test, which records the failure
    // and runs on.
    void addCons(int n) { ASSERT_EQ(VR_add_cons(vc, n, nullptr), 0); }
    // Reads through the public getter, with a buffer sized from num_cons because the getter fills
    // one value per constraint.
    std::vector<double> lower()
    {
        std::vector<double> v(static_cast<size_t>(vc->num_cons));
        EXPECT_EQ(VR_get_con_lobnds_all(vc, v.data()), 0);
        return v;
    }
    std::vector<double> upper()
    {
        std::vector<double> v(static_cast<size_t>(vc->num_cons));
        EXPECT_EQ(VR_get_con_upbnds_all(vc, v.data()), 0);
        return v;
    }
};

}  // namespace

TEST_F(Constraints, AddingNoConstraintsOpensTheFamily)
{
    const double lo[] = {0.0};
    // Adding zero constraints still counts as the required first call: the setter below returns 0,
    // whereas without any VR_add_cons it would return -515.
    EXPECT_EQ(VR_add_cons(vc, 0, nullptr), 0);
    EXPECT_EQ(vc->num_cons, 0);
    EXPECT_EQ(VR_set_con_lobnds_all(vc, lo), 0);
    EXPECT_EQ(take(), "");
}

// 2^30 constraints need 52 bytes each in the arrays every constraint has,
// 52 GiB in all: on a machine that cannot hold that much, the count is
// refused with the header's out-of-memory code before any array grows (the
// peak resident size stays put), twice over, and the instance stays usable.
TEST_F(Constraints, AddConsRefusesACountWhoseArraysCannotFitBeforeTouchingMemory)
{
    constexpr int32_t kCount = 1 << 30;
    // The count is widened before the multiplication because 2^30 * 52 = 55,834,574,848 does not
    // fit in 32 bits.
    constexpr uint64_t kBytes = static_cast<uint64_t>(kCount) * 52;
    // Where the memory might suffice, the call could succeed and really fill the arrays, so the
    // test does not run there.
    if (vrnMemoryCouldHold(kBytes)) GTEST_SKIP() << "this machine could hold the arrays";
    // ru_maxrss is a high-water mark: it does not fall when memory is released, so even a brief
    // allocation by the refused calls would show in the difference.
    auto peakKiB = [] {
        struct rusage use {};
        getrusage(RUSAGE_SELF, &use);
        return use.ru_maxrss;
    };
    // Two constraints exist before the baseline is taken, so the refusal has a count to preserve.
    addCons(2);
    const long before = peakKiB();
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(VR_add_cons(vc, kCount, nullptr), VR_RC_OUT_OF_MEMORY);
        EXPECT_EQ(vc->num_cons, 2);
        EXPECT_FALSE(sticky());
    }
    // The allowance is 64 MiB, tiny beside the 52 GiB the arrays would need but enough to absorb
    // ordinary growth of the process.
    EXPECT_LT(peakKiB() - before, 64L * 1024) << "KiB touched by the refused calls";
    addCons(3);
    EXPECT_EQ(vc->num_cons, 5);
}

TEST_F(Constraints, CallOrderNamesTheFunction)
{
    // The single setter reports under the plural name, so the text says VR_set_con_upbnds.
    EXPECT_EQ(VR_set_con_upbnd(vc, 0, 1.0), -515);
    EXPECT_EQ(take(), "ERROR: VR_add_con*() must be called before VR_set_con_upbnds().\n");
}

TEST_F(Constraints, AppendedConstraintsGetTheirDefaults)
{
    addCons(2);
    ASSERT_EQ(VR_set_con_lobnd(vc, 1, 3.0), 0);
    int idx[3] = {-1, -1, -1};
    // Two constraints exist already, so the new ones get indices 2, 3 and 4, written back through
    // idx.
    ASSERT_EQ(VR_add_cons(vc, 3, idx), 0);
    EXPECT_EQ(idx[0], 2);
    EXPECT_EQ(idx[2], 4);
    int single = -1;
    ASSERT_EQ(VR_add_con(vc, &single), 0);
    EXPECT_EQ(single, 5);
    int n = 0;
    EXPECT_EQ(VR_get_number_cons(vc, &n), 0);
    EXPECT_EQ(n, 6);
    // The 3.0 set on constraint 1 before the two later additions must survive them; the other
    // entries show the default.
    EXPECT_EQ(lower(), (std::vector<double>{-kInf, 3.0, -kInf, -kInf, -kInf, -kInf}));
    EXPECT_EQ(upper(), std::vector<double>(6, kInf));
    // The 7 is a filler that differs from the expected -1, so an entry the getter skipped would be
    // noticed.
    std::vector<int> types(6, 7);
    EXPECT_EQ(VR_get_con_types_all(vc, types.data()), 0);
    EXPECT_EQ(types, std::vector<int>(6, -1));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(vc->con_constants[i], 0.0);
        EXPECT_EQ(vc->con_properties[i], 0);
    }
}

TEST_F(Constraints, NewConstraintsOpenTheirMultipliersBeforeTheVariableOnes)
{
    // The multipliers hold the constraints first, then the variables.
    ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
    addCons(1);
    const int vars[] = {0, 1};
    const double varDuals[] = {7.0, 8.0};
    ASSERT_EQ(VR_set_var_dual_init_values(vc, 2, vars, varDuals), 0);
    ASSERT_EQ(VR_set_con_dual_init_value(vc, 0, 5.0), 0);
    // The variable multipliers move from offset 1 to offset 3: {5, 7, 8} has to read as {5, 0, 0,
    // 7, 8}.
    addCons(2);
    // Read as a whole (the layout a solve and the solution getter use), and
    // one at a time.
    auto whole = [&](int count) {
        // The -1.0 filler exposes slots the getter leaves unwritten.
        std::vector<double> all(static_cast<size_t>(count), -1.0);
        int status = 0;
        double obj = 0;
        EXPECT_EQ(VRN_get_solution(vc, &status, &obj, nullptr, all.data()), 0);
        return all;
    };
    EXPECT_EQ(whole(5), (std::vector<double>{5.0, 0.0, 0.0, 7.0, 8.0}));
    // Here both parts grow, the variables first. With four constraints and three variables, 7.0
    // and 8.0 land at positions 4 and 5, and the new variable's zero comes last.
    ASSERT_EQ(VR_add_vars(vc, 1, nullptr), 0);
    addCons(1);
    EXPECT_EQ(whole(7), (std::vector<double>{5.0, 0.0, 0.0, 0.0, 7.0, 8.0, 0.0}));
    std::vector<double> conDuals(4, -1.0), varDualsRead(3, -1.0);
    ASSERT_EQ(VR_get_con_dual_values_all(vc, conDuals.data()), 0);
    ASSERT_EQ(VR_get_var_dual_values_all(vc, varDualsRead.data()), 0);
    EXPECT_EQ(conDuals, (std::vector<double>{5.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(varDualsRead, (std::vector<double>{7.0, 8.0, 0.0}));
    // Setting a new constraint's multiplier, then the whole array again.
    ASSERT_EQ(VR_set_con_dual_init_value(vc, 3, 4.0), 0);
    ASSERT_EQ(VR_set_var_dual_init_value(vc, 2, 9.0), 0);
    // The array is read directly below rather than through a getter, so it must first be brought
    // into the layout with constraints ahead of variables.
    vrLambdaSync(vc);
    const std::vector<double> synced(vc->lambda, vc->lambda + 7);
    EXPECT_EQ(synced, (std::vector<double>{5.0, 0.0, 0.0, 4.0, 7.0, 8.0, 9.0}));
}

// Multipliers never set are zeros wherever they sit, so bringing the
// variable block up behind the constraints moves nothing; a variable's
// -0.0 still moves with its sign.
TEST_F(Constraints, MultipliersNeverSetNeedNoMove)
{
    ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
    addCons(2);
    vrLambdaSync(vc);
    // After the sync the recorded number of constraint slots matches the two constraints.
    EXPECT_EQ(vc->model->lambda_con_slots, 2);
    EXPECT_EQ(std::vector<double>(vc->lambda, vc->lambda + 5), std::vector<double>(5, 0.0));
    addCons(1);
    // A third constraint has just been added, so variable 1 belongs at position 3 + 1 = 4 after
    // the next sync.
    ASSERT_EQ(VR_set_var_dual_init_value(vc, 1, -0.0), 0);
    vrLambdaSync(vc);
    const std::vector<double> synced(vc->lambda, vc->lambda + 6);
    EXPECT_EQ(synced, std::vector<double>(6, 0.0));
    // -0.0 == 0.0 holds, so the comparison above cannot tell whether the value moved. The sign bit
    // can, and it must be set at position 4 alone.
    for (size_t k = 0; k < synced.size(); ++k) EXPECT_EQ(std::signbit(synced[k]), k == 4) << k;
}

TEST_F(Constraints, ARefusedIndexEndsTheCall)
{
    addCons(3);
    const int idx[] = {0, 7};
    const double up[] = {1.0, 2.0};
    // Entries are handled in order: constraint 0 gets its bound, then index 7 ends the call. The
    // stored 1.0 is not rolled back.
    EXPECT_EQ(VR_set_con_upbnds(vc, 2, idx, up), -510);
    EXPECT_EQ(take(), rangeError(7, 3));
    EXPECT_EQ(vc->con_upbnds[0], 1.0);
    EXPECT_TRUE(sticky());
    // Index 1 is valid, but the earlier error blocks the call, and it does so without a message.
    EXPECT_EQ(VR_set_con_upbnd(vc, 1, 0.0), -515);
    EXPECT_EQ(take(), "");
}

TEST_F(Constraints, UndefinedBoundsAreRefused)
{
    struct Case {
        // A function pointer lets one loop drive the three setters, which share this signature.
        int (*set)(VR_context *, int, double);
        double value;
        const char *message;
    };
    const Case cases[] = {
        {VR_set_con_lobnd, -kPosInf, "ERROR: The lower bound specified for constraint index 0 is undefined.\n"},
        {VR_set_con_upbnd, kNaN, "ERROR: The upper bound specified for constraint index 0 is undefined.\n"},
        {VR_set_con_eqbnd, kPosInf, "ERROR: The equality bound specified for constraint index 0 is undefined.\n"},
    };
    for (const Case &c : cases) {
        // A refused bound sets api_error, which would block the next case, so each case gets its
        // own instance.
        Collected sink;
        VR_context *inst = make(&sink);
        ASSERT_EQ(VR_add_cons(inst, 1, nullptr), 0);
        EXPECT_EQ(c.set(inst, 0, c.value), -513);
        EXPECT_EQ(sink.text, c.message);
        EXPECT_EQ(inst->api_error, 1);
        VR_free(&inst);
    }
    addCons(2);
    EXPECT_EQ(VR_set_con_lobnd(vc, 0, -kInf), 0);
    EXPECT_EQ(VR_set_con_lobnd(vc, 1, -1e20), 0);
    // An equality bound overwrites both sides, so the -1e20 just set is replaced and constraint 1
    // reads 4.0 as lower and upper bound.
    EXPECT_EQ(VR_set_con_eqbnd(vc, 1, 4.0), 0);
    EXPECT_EQ(lower(), (std::vector<double>{-kInf, 4.0}));
    EXPECT_EQ(upper(), (std::vector<double>{kInf, 4.0}));
    double eq = 0;
    EXPECT_EQ(VR_get_con_eqbnd(vc, 1, &eq), 0);
    EXPECT_EQ(eq, 4.0);
}

TEST_F(Constraints, PropertyWords)
{
    addCons(1);
    struct Step {
        int word;
        int expected;
    };
    // What is stored is 1 or -1, not the word itself: 3, 127 and 4 give 1, while 2 and 0 give -1.
    // A new constraint holds 0, so word 0 still leaves a trace. Steps reuse one constraint, and
    // each result replaces the one before.
    const Step steps[] = {{3, 1}, {2, -1}, {0, -1}, {127, 1}, {4, 1}};
    for (const Step &s : steps) {
        ASSERT_EQ(VR_set_con_property(vc, 0, s.word), 0);
        EXPECT_EQ(vc->con_properties[0], s.expected) << "word " << s.word;
    }
    EXPECT_EQ(VR_set_con_property(vc, 0, 128), -507);
    EXPECT_EQ(take(),
              "ERROR: Bad value for parameter cProperties passed to VR_set_con_properties().\n"
              "       The value of cProperties[0] should be less than 127 and non-negative.\n");
    EXPECT_TRUE(sticky());
}

TEST_F(Constraints, PropertiesCloseAfterASolve)
{
    addCons(1);
    markSolved();
    // Bounds stay open after a solve; the properties below do not.
    EXPECT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
    EXPECT_EQ(VR_set_con_property(vc, 0, 1), -515);
    EXPECT_EQ(take(),
              "ERROR: VR_set_con_properties() cannot be called to modify the existing problem\n"
              "       after a solve.\n");
}

TEST_F(Constraints, ConstantsBeforeAndAfterASolve)
{
    addCons(2);
    ASSERT_EQ(VR_add_con_constant(vc, 0, 2.5), 0);
    // Adding accumulates, 2.5 + 2.5 = 5.0, and before a solve the sum goes straight into
    // con_constants.
    ASSERT_EQ(VR_add_con_constant(vc, 0, 2.5), 0);
    EXPECT_EQ(vc->con_constants[0], 5.0);

    markSolved();
    // Changes wait for the next solve: the stored constant is dropped and
    // the deltas of both changes add up.
    ASSERT_EQ(VR_chg_con_constant(vc, 0, 1.0), 0);
    ASSERT_EQ(VR_chg_con_constant(vc, 0, 2.0), 0);
    // The 5.0 stays in place for now. The replace flag marks it to be dropped, so the pending
    // result is 1.0 + 2.0 = 3.0 and not 8.0.
    EXPECT_EQ(vc->con_constants[0], 5.0);
    EXPECT_EQ(vc->model->con_constant_replace[0], 1);
    EXPECT_EQ(vc->model->con_constant_deltas[0], 3.0);
    // A deletion alone is the flag with a zero delta.
    ASSERT_EQ(VR_del_con_constant(vc, 1), 0);
    EXPECT_EQ(vc->model->con_constant_replace[1], 1);
    EXPECT_EQ(vc->model->con_constant_deltas[1], 0.0);
    const double add[] = {0.5, 0.25};
    // Adding after the deletion leaves the flag alone and raises the delta, so constraint 1 has
    // 0.25 pending.
    ASSERT_EQ(VR_add_con_constants_all(vc, add), 0);
    EXPECT_EQ(vc->model->con_constant_deltas[1], 0.25);
    EXPECT_FALSE(sticky());
}

TEST_F(Constraints, PendingConstantsCoverConstraintsAppendedAfterASolve)
{
    addCons(1);
    markSolved();
    // Pending changes begin while there is one constraint; the pending arrays must then also cover
    // the two appended below.
    ASSERT_EQ(VR_add_con_constant(vc, 0, 1.0), 0);
    ASSERT_EQ(VR_del_con_constant(vc, 0), 0);
    addCons(2);
    ASSERT_EQ(VR_add_con_constant(vc, 2, 4.0), 0);
    // Deleting after adding keeps the pending 4.0: the deletion concerns the stored constant, not
    // deltas collected since the solve.
    ASSERT_EQ(VR_del_con_constant(vc, 2), 0);
    EXPECT_EQ(vc->model->con_constant_deltas[1], 0.0);
    EXPECT_EQ(vc->model->con_constant_deltas[2], 4.0);
    // Constraint 1 was appended but not touched, so its pending entries must read as no change.
    EXPECT_EQ(vc->model->con_constant_replace[1], 0);
    EXPECT_EQ(vc->model->con_constant_replace[2], 1);
}

TEST_F(Constraints, DeletingOrChangingConstantsNeedsASolve)
{
    struct Case {
        // Lambdas without captures convert to this pointer type, which lets calls with different
        // parameters share one table.
        int (*call)(VR_context *);
        const char *name;
    };
    // The single forms appear under the plural names, since those are what the messages print.
    const Case cases[] = {
        {[](VR_context *c) { return VR_del_con_constant(c, 0); }, "VR_del_con_constants"},
        {[](VR_context *c) { return VR_del_con_constants_all(c); }, "VR_del_con_constants_all"},
        {[](VR_context *c) { return VR_chg_con_constant(c, 0, 1.0); }, "VR_chg_con_constants"},
        {[](VR_context *c) {
             const double v[] = {1.0};
             return VR_chg_con_constants_all(c, v);
         },
         "VR_chg_con_constants_all"},
    };
    for (const Case &c : cases) {
        Collected sink;
        VR_context *inst = make(&sink);
        ASSERT_EQ(VR_add_cons(inst, 1, nullptr), 0);
        EXPECT_EQ(c.call(inst), -515);
        EXPECT_EQ(sink.text, std::string("ERROR: ") + c.name +
                                 "() can only be called to modify the existing problem\n"
                                 "       after an initial solve has been performed.\n");
        VR_free(&inst);
    }
}

TEST_F(Constraints, ChangeStopsInTheDeletionWithNothingAdded)
{
    addCons(2);
    markSolved();
    const int idx[] = {0, 5};
    const double v[] = {1.0, 1.0};
    // A change first deletes over the whole index list and then adds. Index 5 stops the deletion,
    // so constraint 0 is already marked for replacement but has not received its 1.0.
    EXPECT_EQ(VR_chg_con_constants(vc, 2, idx, v), -510);
    EXPECT_EQ(take(), rangeError(5, 2));
    EXPECT_EQ(vc->model->con_constant_replace[0], 1);
    // The delta array may not exist yet, as no addition was reached; the null test has to come
    // before the read.
    EXPECT_TRUE(vc->model->con_constant_deltas == nullptr || vc->model->con_constant_deltas[0] == 0.0);
}

TEST_F(Constraints, UndefinedConstantIsRefused)
{
    addCons(2);
    const int idx[] = {1, 0};
    const double v[] = {1.0, kNaN};
    // The message names position 1 of the call and constraint 0, which differ because idx is
    // reversed. The entry before it was stored: constraint 1 keeps 1.0.
    EXPECT_EQ(VR_add_con_constants(vc, 2, idx, v), -507);
    EXPECT_EQ(take(), "ERROR: constants[1] corresponding to constraint 0 is undefined.\n");
    EXPECT_EQ(vc->con_constants[1], 1.0);
}

TEST_F(Constraints, NamesAndTheirBuffers)
{
    ASSERT_EQ(VR_add_vars(vc, 1, nullptr), 0);
    ASSERT_EQ(VR_set_var_name(vc, 0, "x"), 0);
    addCons(2);
    char b0[8] = "keep", b1[8] = "keep";
    char *bufs[] = {b0, b1};
    // Only variable names exist: nothing is written.
    EXPECT_EQ(VR_get_con_names_all(vc, 8, bufs), 0);
    EXPECT_STREQ(b0, "keep");

    const int idx[] = {0, 1};
    const char *names[] = {"a", "abcd"};
    ASSERT_EQ(VR_set_con_names(vc, 2, idx, names), 0);
    // The buffer must also hold the terminating zero: "abcd" needs five characters, so size 4 is
    // refused and size 5 is enough.
    EXPECT_EQ(VR_get_con_name(vc, 1, 4, b1), -526);
    EXPECT_EQ(take(), "ERROR: Length of constraint name abcd is greater than buffer size 4\n");
    EXPECT_EQ(VR_get_con_name(vc, 1, 5, b1), 0);
    EXPECT_STREQ(b1, "abcd");
    EXPECT_EQ(VR_get_con_names_all(vc, 5, bufs), 0);
    EXPECT_STREQ(b0, "a");
    // A buffer that is too small is a mild refusal; the getters above went on working after it.
    EXPECT_FALSE(sticky());
}

TEST_F(Constraints, NameGetterCountChecks)
{
    addCons(1);
    char b[4];
    // Both entries may share one buffer because each call in this test is refused.
    char *bufs[] = {b, b};
    const int idx[] = {0, 0};
    EXPECT_EQ(VR_get_con_names(vc, -1, idx, 4, bufs), -526);
    EXPECT_EQ(take(), "ERROR: The number of contraints passed to VR_get_con_names() must be non-negative.\n");
    EXPECT_EQ(VR_get_con_names(vc, 2, idx, 4, bufs), -526);
    EXPECT_EQ(take(), "ERROR: The number of constraints passed to VR_get_con_names() must not exceed 1.\n");
    EXPECT_EQ(VR_get_con_names(vc, 1, idx, 4, nullptr), -517);
    EXPECT_EQ(take(), "ERROR: Parameter cNames passed to VR_get_con_names() is NULL.\n");
}

TEST_F(Constraints, AbsentNameEntryIsRefused)
{
    addCons(1);
    // The single form hands the name on as an array of one, so the message points to entry
    // cNames[0] and not to the array.
    EXPECT_EQ(VR_set_con_name(vc, 0, nullptr), -517);
    EXPECT_EQ(take(), "ERROR: Parameter cNames[0] passed to VR_set_con_names() is NULL.\n");
}

TEST_F(Constraints, ScaleFactorsToleranceAndHonourBounds)
{
    addCons(2);
    ASSERT_EQ(VR_set_con_scaling(vc, 1, 3.0), 0);
    // The refused factor does not leave the earlier 3.0 in place; constraint 1 goes back to 1.0,
    // the value constraint 0 has without being set.
    EXPECT_EQ(VR_set_con_scaling(vc, 1, -2.0), 0);
    EXPECT_EQ(take(),
              "WARNING: cScaleFactors[0] corresponding to constraint 1\n"
              "         is non-positive.  The default scaling will be used.\n");
    EXPECT_EQ(vc->con_user_scale_factors[1], 1.0);
    EXPECT_EQ(vc->con_user_scale_factors[0], 1.0);
    EXPECT_EQ(vc->con_scalings_given, 1);

    // Although the text says ERROR, the call returns 0, stores 0 for the constraint and does not
    // become sticky.
    EXPECT_EQ(VR_set_con_honorbnd(vc, 0, 2), 0);
    EXPECT_EQ(take(),
              "ERROR: A bad honorbnds value was specified for honorBnds[0] corresponding to constraint 0.\n"
              "       This constraint will be marked as VR_HONORBNDS_NO.\n");
    EXPECT_EQ(vc->con_honorbnds[0], 0);
    ASSERT_EQ(VR_set_con_honorbnd(vc, 1, 1), 0);
    EXPECT_EQ(vc->con_honorbnds[1], 1);
    EXPECT_EQ(vc->con_honorbnds_given, 1);

    // A negative tolerance is stored as given, unlike a negative scale factor. Constraint 0 was
    // not set and reads 0.0.
    ASSERT_EQ(VR_set_con_feastol(vc, 1, -1.0), 0);
    EXPECT_EQ(vc->con_feastols[1], -1.0);
    EXPECT_EQ(vc->con_feastols[0], 0.0);
    EXPECT_EQ(vc->feastols_given, 1);
    EXPECT_FALSE(sticky());
}

TEST_F(Constraints, UndefinedInitialMultiplierIsSkipped)
{
    addCons(1);
    EXPECT_EQ(VR_set_con_dual_init_value(vc, 0, kNaN), 0);
    EXPECT_EQ(take(),
              "WARNING: Initial dual value corresponding to constraint c[0] is undefined.\n"
              "         Skip initializing this dual variable.\n");
    EXPECT_EQ(vc->lambda[0], 0.0);
    // Skipping the undefined value leaves the model without an initial multiplier, and the flag
    // says so. The 2.0 stored next clears it.
    EXPECT_EQ(vc->no_init_lambda, 1);
    ASSERT_EQ(VR_set_con_dual_init_value(vc, 0, 2.0), 0);
    EXPECT_EQ(vc->lambda[0], 2.0);
    EXPECT_EQ(vc->no_init_lambda, 0);
}

TEST_F(Constraints, GetterRefusalsAreMild)
{
    // Adding zero constraints gets the getter past the call-order check, so one index against a
    // count of zero is what it refuses.
    ASSERT_EQ(VR_add_cons(vc, 0, nullptr), 0);
    int t = 0;
    EXPECT_EQ(VR_get_con_type(vc, 0, &t), -526);
    EXPECT_EQ(take(), "ERROR: The number of constraints passed to VR_get_con_types() must not exceed 0.\n");
    EXPECT_FALSE(sticky());
    addCons(1);
    const int idx[] = {0};
    EXPECT_EQ(VR_get_con_lobnds(vc, 1, idx, nullptr), -517);
    // The bound getters report null arrays under a shared name instead of their own.
    EXPECT_EQ(take(), "ERROR: Parameter cLoBnds passed to getConstraintBounds() is NULL.\n");
    EXPECT_EQ(VR_get_con_upbnd(vc, 0, nullptr), -517);
    EXPECT_EQ(take(), "ERROR: Parameter cUpBnds passed to getConstraintBounds() is NULL.\n");
    double v = 0;
    EXPECT_EQ(VR_get_con_eqbnd(vc, 3, &v), -510);
    EXPECT_EQ(take(), rangeError(3, 1));
    // A getter's refusal is recorded in the return code but does not block later calls.
    EXPECT_EQ(vc->s.return_code, -510);
    EXPECT_FALSE(sticky());
}

TEST_F(Constraints, TypeGettersAnswerAfterAnInputError)
{
    addCons(2);
    // Index 9 is out of range for two constraints and puts the instance into the sticky error
    // state on purpose.
    ASSERT_EQ(VR_set_con_lobnd(vc, 9, 0.0), -510);
    std::vector<int> types(2, 0);
    EXPECT_EQ(VR_get_con_types_all(vc, types.data()), 0);
    EXPECT_EQ(types, (std::vector<int>{-1, -1}));
    std::vector<double> lo(2);
    // In the same state the bound getter refuses, while the type getter above still answered with
    // the default types.
    EXPECT_EQ(VR_get_con_lobnds_all(vc, lo.data()), -515);
}

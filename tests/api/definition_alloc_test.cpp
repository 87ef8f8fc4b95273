// Every definition call, with each of its allocations failing in turn, must
// return -503 and leave an instance that is consistent and usable: the
// mutex free, no sticky error, the counts as before the call, the getters
// working and the same call succeeding when repeated.
#include <functional>
#include <string>
#include <vector>

#include "definition_fixture.h"

using deftest::Collected;
using deftest::kInf;

namespace {

// One row of the table below: `run` makes the call and returns its code, and the flags say what
// state the instance must be in first. After a failure `run` is called again on the same instance,
// so a row must be repeatable there.
struct Call {
    const char *name;
    std::function<int(VR_context *)> run;
    // No solve takes place: the test only sets problem_loaded to -1 once the instance is prepared.
    // Calls such as VR_chg_con_constants are refused without it.
    bool afterSolve = false;
    bool withPairs = true;
    bool allocates = true;  // false: allocates only what the instance may already hold
};

// Three variables (0 integer), two constraints, one pair (unless
// `withPairs` is false), two residuals and names. With `full`, every
// optional per-item array exists too, so that appending grows them all.
void prepare(VR_context *vc, bool full, bool withPairs = true)
{
    ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
    ASSERT_EQ(VR_add_cons(vc, 2, nullptr), 0);
    ASSERT_EQ(VR_add_rsds(vc, 2, nullptr), 0);
    ASSERT_EQ(VR_set_var_type(vc, 0, 1), 0);
    ASSERT_EQ(VR_set_var_lobnd(vc, 1, -2.0), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 1, 6.0), 0);
    ASSERT_EQ(VR_set_var_name(vc, 2, "x2"), 0);
    if (withPairs) {
        // Joins variables 1 and 2, which leaves 0 as the only one without a partner. The defaults
        // test looks for partner 2 at variable 1.
        const int t[] = {0}, a[] = {1}, b[] = {2};
        ASSERT_EQ(VR_set_compcons(vc, 1, t, a, b), 0);
    }
    // Without the arrays below, a setter in the table has to create its own, and that creation is
    // what fails; with them, the appending calls have more arrays to grow.
    if (!full) return;
    ASSERT_EQ(VR_set_var_scaling(vc, 0, 2.0, 1.0), 0);
    ASSERT_EQ(VR_set_var_feastol(vc, 0, 1e-3), 0);
    ASSERT_EQ(VR_set_var_honorbnd(vc, 0, 1), 0);
    ASSERT_EQ(VR_set_var_property(vc, 0, 1), 0);
    ASSERT_EQ(VR_set_mip_branching_priority(vc, 0, 2), 0);
    ASSERT_EQ(VR_set_mip_intvar_strategy(vc, 0, 1), 0);
    ASSERT_EQ(VR_set_mip_var_primal_init_value(vc, 0, 1.0), 0);
    ASSERT_EQ(VR_set_con_name(vc, 0, "c0"), 0);
    ASSERT_EQ(VR_set_con_feastol(vc, 0, 1e-3), 0);
    ASSERT_EQ(VR_set_con_scaling(vc, 0, 2.0), 0);
    ASSERT_EQ(VR_set_con_honorbnd(vc, 0, 1), 0);
}

struct Counts {
    int vars, cons, rsds, pairs;
    bool operator==(const Counts &) const = default;
};

Counts counts(VR_context *vc)
{
    // Zeroed so that a getter that fails leaves a defined value. The checks are EXPECT because
    // ASSERT needs a function returning void.
    Counts c{};
    EXPECT_EQ(VR_get_number_vars(vc, &c.vars), 0);
    EXPECT_EQ(VR_get_number_cons(vc, &c.cons), 0);
    EXPECT_EQ(VR_get_number_rsds(vc, &c.rsds), 0);
    EXPECT_EQ(VR_get_number_compcons(vc, &c.pairs), 0);
    return c;
}

// The getters read every item of the instance.
void readEverything(VR_context *vc)
{
    // Sizes come from the instance, not from prepare(), since this also runs after the repeated
    // call: VR_add_vars with 4 turns 3 variables into 7.
    const Counts c = counts(vc);
    std::vector<double> vlo(static_cast<size_t>(c.vars)), clo(static_cast<size_t>(c.cons));
    std::vector<int> types(static_cast<size_t>(c.vars));
    EXPECT_EQ(VR_get_var_lobnds_all(vc, vlo.data()), 0);
    EXPECT_EQ(VR_get_var_types_all(vc, types.data()), 0);
    EXPECT_EQ(VR_get_con_lobnds_all(vc, clo.data()), 0);
    std::vector<std::string> store(static_cast<size_t>(c.vars), std::string(32, '?'));
    std::vector<char *> bufs;
    // Taken by reference once the vector has its final size, so the pointers lead to the stored
    // strings and stay valid for the call.
    for (auto &s : store) bufs.push_back(s.data());
    EXPECT_EQ(VR_get_var_names_all(vc, 32, bufs.data()), 0);
    // Set in prepare(), like the bound below. No row of the table sets a type or that upper bound,
    // so both must survive a failed call and its repetition.
    EXPECT_EQ(types[0], 1);
    double up = 0;
    EXPECT_EQ(VR_get_con_upbnd(vc, 1, &up), 0);
    EXPECT_EQ(up, 6.0);
}

// Array lengths in the rows must match what prepare() builds: the `_all` calls pass no count, so
// they need three entries for variables, two for constraints or residuals and one for the pair.
const std::vector<Call> &calls()
{
    static const std::vector<Call> list = {
        {"VR_add_vars", [](VR_context *c) { return VR_add_vars(c, 4, nullptr); }},
        {"VR_add_var", [](VR_context *c) { return VR_add_var(c, nullptr); }},
        {"VR_add_cons", [](VR_context *c) { return VR_add_cons(c, 4, nullptr); }},
        {"VR_add_con", [](VR_context *c) { return VR_add_con(c, nullptr); }},
        {"VR_add_cons after a solve", [](VR_context *c) { return VR_add_cons(c, 2, nullptr); }, true},
        {"VR_add_rsds", [](VR_context *c) { return VR_add_rsds(c, 3, nullptr); }},
        {"VR_set_var_lobnds_all", [](VR_context *c) {
             const double v[] = {0, 0, 0};
             return VR_set_var_lobnds_all(c, v);
         }},
        {"VR_set_var_properties_all", [](VR_context *c) {
             const int v[] = {1, 0, 1};
             return VR_set_var_properties_all(c, v);
         }},
        {"VR_set_var_feastols", [](VR_context *c) {
             const int i[] = {0, 2};
             const double v[] = {1e-4, 1e-5};
             return VR_set_var_feastols(c, 2, i, v);
         }},
        {"VR_set_var_scalings_all", [](VR_context *c) {
             const double f[] = {1, 2, 3}, z[] = {0, 1, 0};
             return VR_set_var_scalings_all(c, f, z);
         }},
        {"VR_set_var_names_all", [](VR_context *c) {
             const char *n[] = {"first", "second", "a-rather-long-third-name"};
             return VR_set_var_names_all(c, n);
         }},
        {"VR_set_var_honorbnd", [](VR_context *c) { return VR_set_var_honorbnd(c, 1, 2); }},
        {"VR_set_con_names", [](VR_context *c) {
             const int i[] = {1, 0};
             const char *n[] = {"row-one", "row-zero"};
             return VR_set_con_names(c, 2, i, n);
         }},
        {"VR_set_con_feastols_all", [](VR_context *c) {
             const double v[] = {1e-3, 1e-4};
             return VR_set_con_feastols_all(c, v);
         }},
        {"VR_set_con_scaling", [](VR_context *c) { return VR_set_con_scaling(c, 1, 3.0); }},
        {"VR_set_con_honorbnds_all", [](VR_context *c) {
             const int v[] = {1, 0};
             return VR_set_con_honorbnds_all(c, v);
         }},
        {"VR_add_con_constants_all", [](VR_context *c) {
             const double v[] = {1, 2};
             return VR_add_con_constants_all(c, v);
         }},
        {"VR_del_con_constants_all", [](VR_context *c) { return VR_del_con_constants_all(c); }, true},
        {"VR_chg_con_constants", [](VR_context *c) {
             const int i[] = {0, 1};
             const double v[] = {3, 4};
             return VR_chg_con_constants(c, 2, i, v);
         },
         true},
        {"VR_set_compcons",
         [](VR_context *c) {
             // withPairs is false for this row, so 0 and 2 form the first pair of the instance;
             // otherwise variable 2 would already be paired with 1.
             const int t[] = {0}, a[] = {0}, b[] = {2};
             return VR_set_compcons(c, 1, t, a, b);
         },
         false, false},
        {"VRN_addcompcons", [](VR_context *c) {
             // No free variable is left: no pair, but the pair arrays grow.
             const int a[] = {0}, b[] = {1};
             return VRN_addcompcons(c, 0, a, b);
         }},
        {"VR_set_compcon_feastols_all", [](VR_context *c) {
             const double v[] = {1e-6};
             return VR_set_compcon_feastols_all(c, v);
         }},
        {"VR_set_compcon_scalings_all", [](VR_context *c) {
             const double v[] = {2.0};
             return VR_set_compcon_scalings_all(c, v);
         }},
        {"VR_set_compcon_names_all", [](VR_context *c) {
             const char *n[] = {"pair"};
             return VR_set_compcon_names_all(c, n);
         }},
        // The objective cells exist from the creation of the instance.
        {"VR_add_obj_constant", [](VR_context *c) { return VR_add_obj_constant(c, 1.0); }, false, true, false},
        {"VR_chg_obj_constant", [](VR_context *c) { return VR_chg_obj_constant(c, 2.0); }, true, true, false},
        {"VR_set_obj_name", [](VR_context *c) { return VR_set_obj_name(c, "objective"); }},
        {"VR_add_rsd_constants_all", [](VR_context *c) {
             const double v[] = {1, 2};
             return VR_add_rsd_constants_all(c, v);
         }},
        {"VR_set_mip_branching_priorities_all", [](VR_context *c) {
             const int v[] = {3, 0, 1};
             return VR_set_mip_branching_priorities_all(c, v);
         }},
        {"VR_set_mip_intvar_strategies_all", [](VR_context *c) {
             const int v[] = {1, 1, 1};
             return VR_set_mip_intvar_strategies_all(c, v);
         }},
        {"VR_set_mip_var_primal_init_values", [](VR_context *c) {
             const int i[] = {2};
             const double v[] = {4.0};
             return VR_set_mip_var_primal_init_values(c, 1, i, v);
         }},
    };
    return list;
}

}  // namespace

class DefinitionAllocation : public ::testing::TestWithParam<bool> {};

TEST_P(DefinitionAllocation, EveryFailureLeavesAUsableInstance)
{
    const bool full = GetParam();
    for (const Call &call : calls()) {
        SCOPED_TRACE(call.name);
        bool failedOnce = false;
        // Round k fails the k-th allocation on a new instance. A call with three allocations fails
        // for k = 1, 2 and 3, returns 0 at k = 4 and ends the loop there; 64 is only the upper
        // limit.
        for (int k = 1; k <= 64; ++k) {
            Collected sink;
            VR_context *vc = nullptr;
            ASSERT_EQ(VR_new(&vc), 0);
            vc->puts_callback = &Collected::puts;
            vc->puts_user_data = &sink;
            prepare(vc, full, call.withPairs);
            if (call.afterSolve) vc->problem_loaded = -1;
            const Counts before = counts(vc);

            // Armed only around the call: prepare() ran with a working allocator, and the 0 below
            // disarms it before the checks, the repetition and VR_free.
            vrnTestFailAllocAfter(k);
            const int rc = call.run(vc);
            vrnTestFailAllocAfter(0);
            if (rc == 0) {
                VR_free(&vc);
                break;
            }
            failedOnce = true;
            EXPECT_EQ(rc, -503) << "allocation " << k;
            // Running out of memory is not sticky, unlike a call in the wrong order, which sets
            // api_error to 1 and has later entries refused with -515.
            EXPECT_EQ(vc->api_error, 0);
            EXPECT_EQ(vc->s.return_code, -503);
            EXPECT_NE(sink.text.find("ERROR: Not enough memory.\n"), std::string::npos);
            // trylock reports a mutex left locked instead of waiting on it; the unlock gives it
            // back before the call is repeated.
            ASSERT_EQ(pthread_mutex_trylock(&vc->mutex), 0);
            pthread_mutex_unlock(&vc->mutex);
            // A failed append must add nothing: VR_add_vars with 4 leaves 3 variables here, not 7.
            EXPECT_TRUE(counts(vc) == before);
            readEverything(vc);
            EXPECT_EQ(call.run(vc), 0) << "repeated after allocation " << k;
            readEverything(vc);
            VR_free(&vc);
        }
        // With every optional array present, setters may have nothing left
        // to allocate.
        if (!full && call.allocates) {
            // Without a single failure the loop would have left at k = 1 with none of the checks
            // above run.
            EXPECT_TRUE(failedOnce) << "no allocation failed";
        }
    }
}

// Runs the whole table with `full` false and then true, so that failures meet both the creation
// and the growth of optional arrays.
INSTANTIATE_TEST_SUITE_P(OptionalArrays, DefinitionAllocation, ::testing::Values(false, true));

// Appends two variables with the k-th allocation failing, repeats the call if it returned -503,
// and checks the new entries. The first attempt may have grown some arrays before it failed, so
// the repetition must still give the new items their defaults.
TEST(DefinitionAllocationDefaults, ItemsAppendedAfterAFailureGetTheirDefaults)
{
    for (int k = 1; k <= 64; ++k) {
        Collected sink;
        VR_context *vc = nullptr;
        ASSERT_EQ(VR_new(&vc), 0);
        vc->puts_callback = &Collected::puts;
        vc->puts_user_data = &sink;
        prepare(vc, true);
        vrnTestFailAllocAfter(k);
        const int rc = VR_add_vars(vc, 2, nullptr);
        vrnTestFailAllocAfter(0);
        if (rc == -503) {
            ASSERT_EQ(VR_add_vars(vc, 2, nullptr), 0);
        }
        // Three from prepare() plus two: the failed attempt must not count, or there would be 7.
        ASSERT_EQ(vc->num_vars, 5);
        std::vector<double> lo(5), up(5);
        EXPECT_EQ(VR_get_var_lobnds_all(vc, lo.data()), 0);
        EXPECT_EQ(VR_get_var_upbnds_all(vc, up.data()), 0);
        EXPECT_EQ(lo, (std::vector<double>{-kInf, -2.0, -kInf, -kInf, -kInf}));
        EXPECT_EQ(up, std::vector<double>(5, kInf));
        // Indices 3 and 4 are the appended variables. prepare() ran with `full` set, which is what
        // brings the scale factors and strategies into being before they are read here.
        for (int j = 3; j < 5; ++j) {
            EXPECT_EQ(vc->ccon_partner[j], -1);
            EXPECT_EQ(vc->var_scale_factors[j], 1.0);
            EXPECT_EQ(vc->intvar_strategies[j], -1);
            EXPECT_EQ(vc->var_names[j], nullptr);
        }
        EXPECT_EQ(vc->ccon_partner[1], 2);
        VR_free(&vc);
        if (rc == 0) break;
    }
}

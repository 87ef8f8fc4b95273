/*
 * Checks how variables are paired for complementarity, through VR_set_compcons and the older
 * VRN_addcompcons, and how settings of single pairs are stored. The fixture starts a test with
 * five variables; the test then compares the return code, the message fetched by take() and the
 * fields of the instance. Reading ccon_partner directly shows whether a refused call left anything
 * behind. Order matters within a test: once sticky() is true, a later setter returns -515 even
 * with valid arguments.
 */
#include <string>
#include <vector>

#include "definition_fixture.h"

using deftest::Collected;

namespace {

// A format, not the finished text: the %d takes the variable index, so comparisons go through
// twice().
const char *kTwice =
    "ERROR: Vorano only allows a variable to appear once in a complementarity constraint.\n"
    "Variable %d appears more than once.  Please reformulate.\n";

std::string twice(int variable)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, kTwice, variable);
    return buf;
}

// The five variables give valid indices 0 to 4, which the expected "must be less than 5" texts
// rely on.
class Complementarity : public deftest::DefinitionTest {
protected:
    void SetUp() override
    {
        // This override replaces the base set-up, so the base version has to be called here,
        // before vc is used.
        DefinitionTest::SetUp();
        ASSERT_EQ(VR_add_vars(vc, 5, nullptr), 0);
    }
    // Pair k is (first[k], second[k]). The count is taken from first alone, so second must have
    // the same length.
    int declare(std::vector<int> first, std::vector<int> second)
    {
        const std::vector<int> types(first.size(), VR_CCTYPE_VAR);
        return VR_set_compcons(vc, static_cast<int>(first.size()), types.data(), first.data(), second.data());
    }
    // The copy has one entry per variable: the index of its partner, or -1 if it is unpaired. Its
    // length follows num_vars at the time of the call.
    std::vector<int> partners() const { return std::vector<int>(vc->ccon_partner, vc->ccon_partner + vc->num_vars); }
};

}  // namespace

TEST_F(Complementarity, PairsAndThePartnerTable)
{
    EXPECT_EQ(declare({0, 2}, {1, 3}), 0);
    int n = 0;
    EXPECT_EQ(VR_get_number_compcons(vc, &n), 0);
    EXPECT_EQ(n, 2);
    // A pair is written in both directions: (0,1) gives entries 1 and 0, (2,3) gives entries 3 and
    // 2. Variable 4 is in no pair and reads -1.
    EXPECT_EQ(partners(), (std::vector<int>{1, 0, 3, 2, -1}));
    EXPECT_EQ(vc->ccon_index1[1], 2);
    EXPECT_EQ(vc->ccon_index2[1], 3);
    EXPECT_EQ(vc->presolve_redo, 1);
    // Variables appended later are unpaired.
    ASSERT_EQ(VR_add_vars(vc, 1, nullptr), 0);
    EXPECT_EQ(partners(), (std::vector<int>{1, 0, 3, 2, -1, -1}));
}

TEST_F(Complementarity, PairsAreDeclaredOnce)
{
    ASSERT_EQ(declare({0}, {1}), 0);
    // Variables 2 and 3 are still free, so this refusal comes from the earlier declaration and not
    // from a repeated variable.
    EXPECT_EQ(declare({2}, {3}), -515);
    EXPECT_EQ(take(), "ERROR: Can only call VR_set_compcons once to set all complementarities.\n");
    EXPECT_FALSE(sticky());
    EXPECT_EQ(vc->num_compcons, 1);
}

TEST_F(Complementarity, RepeatedVariablesAreRefusedAndNothingIsKept)
{
    EXPECT_EQ(declare({2}, {2}), -510);
    EXPECT_EQ(take(), twice(2));
    // Variable 1 is repeated across the two lists here, in pairs (0,1) and (1,2). The next call
    // repeats it inside the second list, in pairs (0,1) and (3,1).
    EXPECT_EQ(declare({0, 1}, {1, 2}), -510);
    EXPECT_EQ(take(), twice(1));
    EXPECT_EQ(declare({0, 3}, {1, 1}), -510);
    EXPECT_EQ(take(), twice(1));
    EXPECT_EQ(vc->num_compcons, 0);
    EXPECT_FALSE(sticky());
    // Success here shows that the three refused calls did not use up the single declaration. Pairs
    // (0,4) and (1,2) leave variable 3 unpaired.
    EXPECT_EQ(declare({0, 1}, {4, 2}), 0);
    EXPECT_EQ(partners(), (std::vector<int>{4, 2, 1, -1, 0}));
}

TEST_F(Complementarity, BadTypesAndIndices)
{
    struct Case {
        std::vector<int> types, first, second;
        int code;
        const char *message;
    };
    // The third case also pins the order of the checks: index 7 is too large, yet the message
    // names the -1 of the other list, so negative indices are reported first.
    const Case cases[] = {
        {{0, 1}, {0, 2}, {1, 3}, -515,
         "ERROR: The current version of Vorano only supports complementarity constraints\n"
         "       of type VR_CCTYPE_VAR (two non-negative variables). ccTypes[1] is\n"
         "       marked as an invalid type.\n"},
        {{0}, {0}, {5}, -510,
         "ERROR: Variable index passed to VR_set_compcons() is out of bounds.\n"
         "       indexComps2[0]=5 (must be less than 5).\n"},
        {{0}, {7}, {-1}, -510,
         "ERROR: A negative variable index was passed to VR_set_compcons().\n"
         "       indexComps2[0]=-1.\n"},
        {{0, 0}, {0, -3}, {1, 2}, -510,
         "ERROR: A negative variable index was passed to VR_set_compcons().\n"
         "       indexComps1[1]=-3.\n"},
    };
    for (const Case &c : cases) {
        out.text.clear();
        EXPECT_EQ(VR_set_compcons(vc, static_cast<int>(c.types.size()), c.types.data(), c.first.data(),
                                  c.second.data()),
                  c.code);
        EXPECT_EQ(take(), c.message);
        // The cases share one instance. That works because a refusal stores no pair and is not
        // sticky; otherwise the next case would fail for a different reason.
        EXPECT_EQ(vc->num_compcons, 0);
        EXPECT_FALSE(sticky());
    }
}

TEST_F(Complementarity, CountAndArrayChecksAreSticky)
{
    const int t[] = {0}, a[] = {0}, b[] = {1};
    // A count of zero is accepted with null arrays, and the next call still gets as far as the
    // array check.
    EXPECT_EQ(VR_set_compcons(vc, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(VR_set_compcons(vc, 1, t, a, nullptr), -517);
    EXPECT_EQ(take(), "ERROR: Parameter indexComps2 passed to VR_set_compcons() is NULL.\n");
    EXPECT_TRUE(sticky());
    // These arguments are valid; the call fails because of the null array passed before.
    EXPECT_EQ(VR_set_compcons(vc, 1, t, a, b), -515);
}

TEST_F(Complementarity, DeclaringNeedsVariablesAndAnUnsolvedProblem)
{
    Collected sink;
    // The fixture's instance already has variables, so the missing-variables refusal needs a new
    // one with its own sink.
    VR_context *fresh = make(&sink);
    const int t[] = {0}, a[] = {0}, b[] = {1};
    EXPECT_EQ(VR_set_compcons(fresh, 1, t, a, b), -515);
    EXPECT_EQ(sink.text, "ERROR: VR_add_var*() must be called before VR_set_compcons().\n");
    VR_free(&fresh);

    markSolved();
    EXPECT_EQ(declare({0}, {1}), -515);
    EXPECT_EQ(take(),
              "ERROR: VR_set_compcons() cannot be called to modify the existing problem\n"
              "       after a solve.\n");
}

TEST_F(Complementarity, OlderInterfaceChecksTheWholeCallBeforeStoring)
{
    const int a0[] = {0}, b0[] = {1};
    ASSERT_EQ(VRN_addcompcons(vc, 1, a0, b0), 0);
    // The second pair repeats variable 3: nothing of this call is stored.
    const int a1[] = {2, 3}, b1[] = {3, 4};
    // Had the first pair (2,3) been stored before the repeat was found, entries 2 and 3 of the
    // table below would no longer be -1.
    EXPECT_EQ(VRN_addcompcons(vc, 2, a1, b1), -510);
    EXPECT_EQ(take(), twice(3));
    EXPECT_EQ(vc->num_compcons, 1);
    EXPECT_EQ(partners(), (std::vector<int>{1, 0, -1, -1, -1}));
    const int a2[] = {2}, b2[] = {1};
    // Variable 1 was paired by the first call, so the repeat check also covers pairs stored
    // earlier.
    EXPECT_EQ(VRN_addcompcons(vc, 1, a2, b2), -510);
    EXPECT_EQ(take(), twice(1));
    const int a3[] = {4}, b3[] = {2};
    // Variable 2 appeared in two refused calls and is still free to pair with 4.
    EXPECT_EQ(VRN_addcompcons(vc, 1, a3, b3), 0);
    EXPECT_EQ(vc->num_compcons, 2);
    EXPECT_EQ(partners(), (std::vector<int>{1, 0, 4, -1, 2}));
    EXPECT_FALSE(sticky());
    EXPECT_EQ(vc->s.return_code, 0);
}

TEST_F(Complementarity, OlderInterfaceRefusals)
{
    const int a[] = {0, 1, 2, 3, 4, 0}, b[] = {1, 2, 3, 4, 0, 1};
    // Six pairs exceed the five variables. The count is judged before the repeats in the lists,
    // which would give -510.
    EXPECT_EQ(VRN_addcompcons(vc, 6, a, b), -507);
    EXPECT_EQ(take(), "");
    EXPECT_EQ(VRN_addcompcons(vc, 1, a, nullptr), -517);
    EXPECT_EQ(take(), "ERROR: Parameter indexList2 passed to VRN_addcompcons is NULL.\n");
    const int bad[] = {9};
    EXPECT_EQ(VRN_addcompcons(vc, 1, a, bad), -510);
    EXPECT_EQ(take(),
              "ERROR: Variable index passed to VRN_addcompcons is out of bounds.\n"
              "       indexList2[0]=9 (must be less than 5).\n");
    const int neg[] = {-1};
    EXPECT_EQ(VRN_addcompcons(vc, 1, neg, b), -510);
    EXPECT_EQ(take(),
              "ERROR: A negative variable index was passed to VRN_addcompcons.\n"
              "       indexList1[0]=-1.\n");
    // The flag is set by hand to imitate a running solve. Pair (0,1) is valid, so the flag alone
    // explains the refusal.
    vc->solve_called = 1;
    EXPECT_EQ(VRN_addcompcons(vc, 1, a, b), -515);
    EXPECT_EQ(take(), "ERROR: Cannot call VRN_addcompcons while solving.\n");
    vc->solve_called = 0;
    EXPECT_FALSE(sticky());
    EXPECT_EQ(vc->num_compcons, 0);
}

TEST_F(Complementarity, PairSettingsNeedPairs)
{
    const int idx[] = {0};
    const double tol[] = {1e-6};
    // With no pairs the form for all of them has nothing to set and succeeds, while the indexed
    // form below fails and is sticky.
    EXPECT_EQ(VR_set_compcon_scalings_all(vc, tol), 0);
    EXPECT_EQ(VR_set_compcon_feastols(vc, 1, idx, tol), -526);
    EXPECT_EQ(take(),
              "ERROR: There are currently no complementarity constraints in the model.\n"
              "       First call VR_set_compcons() before calling VR_set_compcon_feastols().\n");
    EXPECT_TRUE(sticky());
    EXPECT_EQ(VR_set_compcon_feastols(vc, 1, idx, tol), -515);
}

TEST_F(Complementarity, SingleFormsAlsoNeedPairs)
{
    // The single form reports its error under the plural name.
    EXPECT_EQ(VR_set_compcon_name(vc, 0, "p"), -526);
    EXPECT_EQ(take(),
              "ERROR: There are currently no complementarity constraints in the model.\n"
              "       First call VR_set_compcons() before calling VR_set_compcon_names().\n");
}

TEST_F(Complementarity, PairSettings)
{
    ASSERT_EQ(declare({0, 2}, {1, 3}), 0);
    markSolved();  // settings of pairs stay open after a solve
    // Values follow the index list, not their position: tol[0] = 1e-4 goes to pair 1 and tol[1] =
    // 1e-5 to pair 0.
    const int idx[] = {1, 0};
    const double tol[] = {1e-4, 1e-5};
    ASSERT_EQ(VR_set_compcon_feastols(vc, 2, idx, tol), 0);
    EXPECT_EQ(vc->ccon_feastols[0], 1e-5);
    EXPECT_EQ(vc->ccon_feastols[1], 1e-4);
    EXPECT_EQ(vc->feastols_given, 1);

    // The warning gives the position in the call, 0, and the pair, 1. The call still returns 0,
    // and 1.0 is stored in place of the factor.
    EXPECT_EQ(VR_set_compcon_scaling(vc, 1, 0.0), 0);
    EXPECT_EQ(take(),
              "WARNING: ccScaleFactors[0] corresponding to complementarity constraint 1\n"
              "         is non-positive.  The default scaling will be used.\n");
    EXPECT_EQ(vc->ccon_scale_factors[1], 1.0);
    EXPECT_EQ(vc->con_scalings_given, 1);

    const char *names[] = {"cc0", "complement1"};
    ASSERT_EQ(VR_set_compcon_names_all(vc, names), 0);
    EXPECT_STREQ(vc->compcon_names[1], "complement1");
    EXPECT_EQ(vc->names_given, 1);
    EXPECT_FALSE(sticky());
}

TEST_F(Complementarity, PairIndexAndCountChecks)
{
    ASSERT_EQ(declare({0, 2}, {1, 3}), 0);
    const int idx[] = {0, 1, 1};
    const double tol[] = {1, 2, 3};
    EXPECT_EQ(VR_set_compcon_feastols(vc, 3, idx, tol), -526);
    EXPECT_EQ(take(),
              "ERROR: The number of complementarity constraints passed to VR_set_compcon_feastols()\n"
              "       exceeds the number of complementarity constraints in the model.\n");

    Collected sink;
    // A second instance keeps the refused call above from influencing the index check.
    VR_context *other = make(&sink);
    ASSERT_EQ(VR_add_vars(other, 4, nullptr), 0);
    const int t[] = {0, 0}, a[] = {0, 2}, b[] = {1, 3};
    ASSERT_EQ(VR_set_compcons(other, 2, t, a, b), 0);
    const int far[] = {1, 2};
    const double scal[] = {5.0, 6.0};
    EXPECT_EQ(VR_set_compcon_scalings(other, 2, far, scal), -510);
    EXPECT_EQ(sink.text,
              "ERROR: Complementarity constraint index 2 outside of range.\n"
              "       The index should be less than 2 and non-negative.\n");
    // Settings are stored entry by entry, unlike declarations: pair 1 received 5.0 before index 2
    // stopped the call.
    EXPECT_EQ(other->ccon_scale_factors[1], 5.0);
    VR_free(&other);
}

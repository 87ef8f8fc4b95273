/*
 * Guards the static option table and the functions that read it. The OptionTable tests need no
 * instance: they walk the records, check their order, identifiers, bounds and slots, and look each
 * one up again by name, identifier and address. The InstanceTest cases use vc, because deprecation
 * warnings go to its callback and defaults are read from its vc->opt block. Each record's offset
 * ties the two together, since it locates the option's value inside a VrnParams block. Adding or
 * removing an option means updating the counts and ranges here.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "core/params.h"
#include "core_fixture.h"

namespace {

// Identifiers a table record may carry, with the gaps left out. An excluded number can still be
// known to the identifier lookup: 1018 draws a deprecation warning there, while 1005 is silently
// not found. The 3000 block is absent because 3001 is only an old alias, resolved to the record
// with identifier 1133.
bool inRange(int id)
{
    return (id >= 1001 && id <= 1160 && id != 1005 && id != 1010 && id != 1011 && id != 1018 &&
            id != 1032) ||
           (id >= 2001 && id <= 2054 && id != 2024 && id != 2025) ||
           (id == 4001 || id == 4004 || id == 4005 || (id >= 4007 && id <= 4012));
}

}  // namespace

TEST(OptionTable, CountOrderUniquenessAndRanges)
{
    const ParamSpec *t = getVoranoParamSpecifications();
    ASSERT_EQ(getNbParamSpecs(), 216);
    std::set<int> ids;
    std::set<std::string> apiNames, itemApiNames;
    int counts[4] = {0, 0, 0, 0};
    int hidden = 0;
    for (int i = 0; i < 216; ++i) {
        const ParamSpec &p = t[i];
        if (i > 0) {
            // Names must rise strictly because the lookup is a binary search; strict order also
            // rules out duplicate names.
            EXPECT_LT(std::strcmp(t[i - 1].name, p.name), 0) << p.name;  // unsigned byte order
        }
        EXPECT_TRUE(inRange(p.id)) << p.name << " " << p.id;
        // insert reports false in second when the value was already there, so a repeated
        // identifier fails here.
        EXPECT_TRUE(ids.insert(p.id).second) << p.id;
        EXPECT_TRUE(apiNames.insert(p.apiName).second) << p.apiName;
        EXPECT_EQ(std::strncmp(p.apiName, "VR_PARAM_", 9), 0);
        // These two stop the test on a bad type, because the type is used as an index into the
        // four counters next.
        ASSERT_GE(p.type, 0);
        ASSERT_LE(p.type, 3);
        counts[p.type]++;
        if (p.tags & VRN_TAG_HIDDEN) ++hidden;
        EXPECT_NE(std::strlen(p.description), 0u) << p.name;
        const int imp = p.tags & (VRN_TAG_IMPORTANCE1 | VRN_TAG_IMPORTANCE2 | VRN_TAG_IMPORTANCE3);
        // imp & (imp - 1) clears the lowest set bit, so the result is zero only for no bit or a
        // single one. For 16384 it is 16384 & 16383 = 0; with 32768 also set, 32768 would remain.
        EXPECT_TRUE(imp == 0 || (imp & (imp - 1)) == 0) << "at most one importance bit: " << p.name;
        switch (p.type) {
        case VRN_PT_INT:
            EXPECT_TRUE(p.boundKind == 0 || p.boundKind == 2 || p.boundKind == 6) << p.name;
            if (p.boundKind & VRN_BOUND_MIN) {
                EXPECT_GE(p.intDefault, p.intMin) << p.name;
            }
            if (p.boundKind & VRN_BOUND_MAX) {
                EXPECT_LE(p.intDefault, p.intMax) << p.name;
            }
            break;
        case VRN_PT_DBL:
            EXPECT_TRUE(p.boundKind == 0 || p.boundKind == 2 || p.boundKind == 6 ||
                        (p.boundKind == 10 && p.id == VR_PARAM_FEASTOLABS))
                << p.name;
            // An automatic bound kind is exempt, because the default in force depends on the
            // instance rather than on the record alone.
            if ((p.boundKind & VRN_BOUND_MIN) && !(p.boundKind & VRN_BOUND_AUTO)) {
                EXPECT_GE(p.dblDefault, p.dblMin) << p.name;
            }
            if (p.boundKind & VRN_BOUND_MAX) {
                EXPECT_LE(p.dblDefault, p.dblMax) << p.name;
            }
            break;
        case VRN_PT_STR: EXPECT_EQ(p.strDefault, nullptr); break;
        case VRN_PT_ENUM: {
            ASSERT_GT(p.numItems, 0) << p.name;
            // defaultItem is an index into items, not the option's value, so it must lie in 0 to
            // numItems - 1. Values need only be distinct within one option.
            EXPECT_GE(p.defaultItem, 0);
            EXPECT_LT(p.defaultItem, p.numItems);
            std::set<int> values;
            for (int k = 0; k < p.numItems; ++k) {
                EXPECT_TRUE(values.insert(p.items[k].value).second) << p.name;
                EXPECT_EQ(std::strncmp(p.items[k].apiName, "VR_", 3), 0);
            }
            break;
        }
        }
    }
    // The four counts add up to the table size: 41 + 49 + 9 + 117 = 216. A new option changes its
    // own type's count and the total.
    EXPECT_EQ(counts[VRN_PT_INT], 41);
    EXPECT_EQ(counts[VRN_PT_DBL], 49);
    EXPECT_EQ(counts[VRN_PT_STR], 9);
    EXPECT_EQ(counts[VRN_PT_ENUM], 117);
    EXPECT_EQ(hidden, 17);
}

TEST(OptionTable, SlotsAreDistinctAndMapBack)
{
    const ParamSpec *t = getVoranoParamSpecifications();
    VrnParams block{};
    std::set<int> offsets;
    for (int i = 0; i < 216; ++i) {
        // Two options with the same offset would overwrite each other's value, and an address
        // could no longer be traced back to one record.
        EXPECT_TRUE(offsets.insert(t[i].offset).second);
        const char *slot = reinterpret_cast<const char *>(&block) + t[i].offset;
        EXPECT_EQ(getParamSpecsFromPtr(&block, slot), &t[i]) << t[i].name;
    }
    EXPECT_EQ(getIntParamSpecs(&block, &block.outlev)->id, VR_PARAM_OUTLEV);
    EXPECT_EQ(getDblParamSpecs(&block, &block.feastol)->id, VR_PARAM_FEASTOL);
    EXPECT_EQ(getStrParamSpecs(&block, &block.outdir)->id, VR_PARAM_OUTDIR);
}

TEST(OptionTable, EveryNameAndIdentifierFindsItsRecord)
{
    const ParamSpec *t = getVoranoParamSpecifications();
    for (int i = 0; i < 216; ++i) {
        // The context is null here, so finding a current name or identifier must not depend on an
        // instance.
        EXPECT_EQ(getParamSpecsFromNameBinSearch(nullptr, t[i].name), &t[i]);
        EXPECT_EQ(getParamSpecsFromAPIId(nullptr, t[i].id), &t[i]);
    }
}

TEST(OptionTable, HeaderConstantsMatchTheTable)
{
    // Spot checks of identifiers and value constants the table takes from
    // the public header; a few of the irregular constant names.
    EXPECT_STREQ(getParamSpecsFromAPIId(nullptr, 1006)->name, "bar_feasible");
    EXPECT_STREQ(getParamSpecsFromNameBinSearch(nullptr, "ms_enable")->apiName, "VR_PARAM_MULTISTART");
    EXPECT_EQ(VR_PARAM_OUTLEV, getParamSpecsFromNameBinSearch(nullptr, "outlev")->id);
    const ParamSpec *alg = getParamSpecsFromNameBinSearch(nullptr, "algorithm");
    EXPECT_STREQ(alg->items[2].apiName, "VR_ALG_AUTOMATIC");
    EXPECT_EQ(alg->items[2].value, VR_ALG_AUTOMATIC);
    EXPECT_EQ(alg->items[0].hidden, 1);
    const ParamSpec *outlev = getParamSpecsFromNameBinSearch(nullptr, "outlev");
    EXPECT_STREQ(outlev->items[2].apiName, "VR_OUTLEV_ITER_10");
    EXPECT_EQ(VR_OUTLEV_ITER_10, 2);
    EXPECT_EQ(VR_PRESOLVEOP_BIGM_ON, 1);
}

TEST_F(InstanceTest, NameLookupIsCaseSensitiveThenDeprecated)
{
    EXPECT_NE(getParamSpecsFromNameBinSearch(vc, "outlev"), nullptr);
    EXPECT_EQ(getParamSpecsFromNameBinSearch(vc, "OUTLEV"), nullptr);
    EXPECT_EQ(getParamSpecsFromNameBinSearch(vc, "Outlev"), nullptr);
    EXPECT_TRUE(out.messages.empty());

    // An old name can still yield the current record, together with a warning. The iprint case
    // below also warns but returns null, so a caller must test the pointer even when the warning
    // names a replacement.
    const ParamSpec *p = getParamSpecsFromNameBinSearch(vc, "Alg");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "algorithm");
    EXPECT_EQ(out.all(), "WARNING:  Option 'Alg' deprecated, please use 'algorithm'.\n");

    out.messages.clear();
    EXPECT_EQ(getParamSpecsFromNameBinSearch(vc, "iprint"), nullptr);
    EXPECT_EQ(out.all(), "WARNING:  Option 'iprint' deprecated, please use 'outlev'.\n");

    // The exact name finds the deprecated option itself; another case maps.
    out.messages.clear();
    EXPECT_EQ(getParamSpecsFromNameBinSearch(vc, "mip_heuristic")->id, 2022);
    EXPECT_TRUE(out.messages.empty());
    EXPECT_EQ(getParamSpecsFromNameBinSearch(vc, "MIP_heuristic")->id, 2039);
    EXPECT_EQ(out.all(), "WARNING:  Option 'MIP_heuristic' deprecated, please use 'mip_heuristic_strategy'.\n");
}

TEST_F(InstanceTest, DeprecatedIdentifiers)
{
    const ParamSpec *p = getParamSpecsFromAPIId(vc, 3001);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "numthreads");
    EXPECT_EQ(out.all(), "WARNING:  Option id '3001' deprecated, please use 'VR_PARAM_NUMTHREADS' (value 1133).\n");
    out.messages.clear();
    EXPECT_EQ(getParamSpecsFromAPIId(vc, 1018), nullptr);
    EXPECT_EQ(out.all(), "WARNING:  Option id '1018' deprecated, please use 'VR_PARAM_HONORBNDS' (value 1002).\n");
    out.messages.clear();
    // Gaps and numbers outside the known ranges return null without a message, unlike the
    // deprecated 1018 above.
    for (int id : {999, 1000, 1005, 3007, 4002, 5000, -1})
        EXPECT_EQ(getParamSpecsFromAPIId(vc, id), nullptr) << id;
    EXPECT_TRUE(out.messages.empty());
}

TEST_F(InstanceTest, DefaultsInForce)
{
    const ParamSpec *t = getVoranoParamSpecifications();
    for (int i = 0; i < 216; ++i) {
        const ParamSpec &p = t[i];
        VrnParams *b = &vc->opt;
        switch (p.type) {
        case VRN_PT_INT: EXPECT_EQ(*getIntParamPtr(b, &p), p.intDefault) << p.name; break;
        case VRN_PT_ENUM: EXPECT_EQ(*getIntParamPtr(b, &p), p.items[p.defaultItem].value) << p.name; break;
        case VRN_PT_DBL:
            // feastolabs is left out because its default depends on is_subproblem: 1e-3 normally
            // and 1e-6 once the flag is set, as the end of this test shows.
            if (p.id != VR_PARAM_FEASTOLABS) {
                EXPECT_EQ(*getDblParamPtr(b, &p), p.dblDefault) << p.name;
            }
            break;
        case VRN_PT_STR: EXPECT_EQ(*getStrParamPtr(b, &p), nullptr) << p.name; break;
        }
    }
    // Hand-checked values from the catalogue.
    EXPECT_EQ(vc->opt.presolveop_bigm, 1);
    EXPECT_EQ(vc->opt.fstopval, DBL_MAX);
    EXPECT_EQ(vc->opt.bar_maxmu, 1e16);
    EXPECT_EQ(vc->opt.lmsize, 10);
    EXPECT_EQ(vc->opt.honorbnds, -1);
    EXPECT_EQ(getDblDefaultValueFromAPIId(vc, VR_PARAM_FEASTOLABS), 1e-3);
    EXPECT_EQ(getIntDefaultValueFromAPIId(vc, VR_PARAM_PRESOLVEOP_BIGM), 1);
    vc->is_subproblem = 1;
    EXPECT_EQ(getDblDefaultValueFromAPIId(vc, VR_PARAM_FEASTOLABS), 1e-6);
}

TEST_F(InstanceTest, ResetRestoresDefaultsAndFreesStrings)
{
    vc->opt.maxit = 5;
    vc->opt.feastol = 0.5;
    vc->opt.algorithm = 3;
    setStrParamValue(vc, &vc->opt, getParamSpecsFromNameBinSearch(vc, "outname"), "x.log");
    ASSERT_STREQ(vc->opt.outname, "x.log");
    vc->hessopt_used = 4;
    EXPECT_EQ(VRN_reset_params_to_defaults(vc), 0);
    EXPECT_EQ(vc->opt.maxit, 0);
    EXPECT_EQ(vc->opt.feastol, 1e-6);
    EXPECT_EQ(vc->opt.algorithm, 0);
    EXPECT_EQ(vc->opt.outname, nullptr);
    EXPECT_EQ(vc->hessopt_used, 4);  // only option values change
    // The capture keeps whatever the null call prints off the test's own stderr; the text itself
    // is not checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(VRN_reset_params_to_defaults(nullptr), -516);
    testing::internal::GetCapturedStderr();
}

TEST_F(InstanceTest, SetStringValueCopiesAndAcceptsItsOwnValue)
{
    const ParamSpec *p = getParamSpecsFromNameBinSearch(vc, "outdir");
    std::string text = "abc/";
    setStrParamValue(vc, &vc->opt, p, text.c_str());
    // Changing the source afterwards must not reach the option, which proves that the setter
    // stored a copy.
    text[0] = 'z';
    EXPECT_STREQ(vc->opt.outdir, "abc/");
    // Here the source is the very string being replaced. The setter must copy it before freeing
    // the old value, or it would read released memory.
    setStrParamValue(vc, &vc->opt, p, vc->opt.outdir);
    EXPECT_STREQ(vc->opt.outdir, "abc/");
    setStrParamValue(vc, &vc->opt, p, nullptr);
    EXPECT_EQ(vc->opt.outdir, nullptr);
}

TEST(OptionTable, TagTexts)
{
    // A text belongs to exactly one tag bit. A combination such as 3, which is 1 and 2 together,
    // gives an empty string, though 2 alone has a text.
    EXPECT_STREQ(getVOptTagStr(8192), "Deprecated");
    EXPECT_STREQ(getVOptTagStr(16384), "Importance 1");
    EXPECT_STREQ(getVOptTagStr(2), "Active-Set");
    EXPECT_STREQ(getVOptTagStr(1), "");
    EXPECT_STREQ(getVOptTagStr(3), "");
    EXPECT_EQ(assertOptionDefinitionConsistency(), 1);
}

/*
 * Checks how options are written out as text and JSON, and how values are looked up in the debug
 * options tree, against exact strings, keys and numbers. The listing tests change options, drop
 * what was collected while setting them, and compare the rest with lines built by row(). The JSON
 * test writes a description into a temporary directory, reads it back and searches the parsed
 * array by option name. The debug tests point the instance at a small JSON file and load it before
 * querying it, since the getters answer from the tree that the load leaves in the instance.
 */
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/options_copy.h"
#include "core/options_debug.h"
#include "core/options_listing.h"
#include "core/params.h"
#include "core_fixture.h"
#include "common/temp_dir.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

using vrtest::TempDir;

// Owns the parsed tree for one scope. Nodes found through root, such as the results of
// optionNamed(), point into the tree and are valid only while this object lives. Text that does
// not parse leaves root null, which cJSON_Delete accepts.
struct JsonTree {
    explicit JsonTree(const std::string &text) : root(cJSON_Parse(text.c_str())) {}
    ~JsonTree() { cJSON_Delete(root); }
    cJSON *root;
};

// Scans the array from the front and returns the first element whose name matches exactly,
// including case. An element without a string name is passed over, and null means no match. The
// result is borrowed from the tree.
const cJSON *optionNamed(const cJSON *array, const char *name)
{
    const cJSON *o = nullptr;
    cJSON_ArrayForEach(o, array)
    {
        const cJSON *n = cJSON_GetObjectItemCaseSensitive(o, "name");
        if (cJSON_IsString(n) && std::string(n->valuestring) == name) return o;
    }
    return nullptr;
}

// One listing line: the name left-aligned in 24 columns, a blank, the value.
std::string row(const std::string &name, const std::string &value)
{
    // The subtraction is unsigned, so a name may have at most 24 characters. For "algorithm", 9
    // characters are followed by 15 padding blanks and the separating one.
    return name + std::string(24 - name.size(), ' ') + " " + value + "\n";
}

}  // namespace

// ---- Listing of non-default options ----

TEST_F(InstanceTest, PrintOptionsListsOnlyWhatDiffersFromTheDefault)
{
    printOptions(vc, &vc->opt);
    EXPECT_EQ(out.all(), "");
    VR_set_int_param(vc, VR_PARAM_OUTLEV, 3);
    VR_set_double_param(vc, VR_PARAM_OPTTOL, 1e-8);
    // One step above 1e-6 differs by about 2e-22, far below the double epsilon of about 2.2e-16,
    // so feastol must still count as unchanged and stay out of the listing.
    VR_set_double_param(vc, VR_PARAM_FEASTOL, std::nextafter(1e-6, 1.0));  // within one epsilon
    VR_set_double_param(vc, VR_PARAM_FEASTOLABS, 1e-3);                    // the top-level default
    VR_set_char_param(vc, VR_PARAM_CPLEXLIB, "libcplex.so");
    VR_set_int_param(vc, VR_PARAM_ALGORITHM, 2);
    out.messages.clear();
    printOptions(vc, &vc->opt);
    // The rows come in alphabetical order, not in the order the options were set: outlev was set
    // first and is listed last.
    EXPECT_EQ(out.all(), row("algorithm", "2") + row("cplexlibname", "libcplex.so") + row("opttol", "1e-08") +
                             row("outlev", "3"));
}

TEST(OptionListing, FeastolAbsDefaultFollowsTheInstanceKind)
{
    CapturedOutput out;
    // The instance gets the address of out for its output, so out is declared first and outlives
    // it. No fixture owns this instance, hence the explicit free at the end.
    VR_context *sub = VRN_new_puts_subproblem(&CapturedOutput::puts, &out, 1);
    sub->opt.feastol_abs = 1e-3;
    // The value 1e-3 was left out of the listing for the top-level instance above, but for a
    // subproblem it differs from the default and gets a row.
    printOptions(sub, &sub->opt);
    EXPECT_EQ(out.all(), row("feastol_abs", "0.001"));
    VRN_free(&sub);
}

TEST_F(InstanceTest, PrintOptionsReadsAStoredBlock)
{
    VR_set_int_param(vc, VR_PARAM_MAXIT, 12);
    VrnParams stored{};
    VrnParams *p = &stored;
    storeOptions(vc, &p);
    // With the instance back at its defaults, the maxit row can come only from the stored block,
    // which shows that the listing reads its second argument and not the options inside vc.
    VRN_reset_params_to_defaults(vc);
    out.messages.clear();
    printOptions(vc, &stored);
    EXPECT_EQ(out.all(), row("maxit", "12"));
    freeStoredOptions(&stored);
}

// ---- Plain-text description ----

TEST(OptionListing, PlainTextDescriptionOnStandardOutput)
{
    const ParamSpec *outlev = getParamSpecsFromAPIId(nullptr, VR_PARAM_OUTLEV);
    CaptureStdout();
    printParamSpecs(outlev, 0);
    std::string text = GetCapturedStdout();
    // Descriptions and items are taken from the specification table, so rewording them does not
    // break the test. The layout, the number 1015, the tags and the default are fixed here.
    std::string expected = std::string("\tVR_PARAM_OUTLEV - 1015 - outlev:\n\t\t") + outlev->description +
                           "\n\t\ttags: Output Importance 1\n\t\tDefault value: iter_10 (2) (enum)\n"
                           "\t\tPossible values:\n";
    for (int k = 0; k < outlev->numItems; ++k)
        expected += std::string("\t\t\t") + outlev->items[k].name + "\t(" + std::to_string(outlev->items[k].value) +
                    "): " + outlev->items[k].description + "\n";
    EXPECT_EQ(text, expected);

    CaptureStdout();
    printParamSpecs(getParamSpecsFromAPIId(nullptr, VR_PARAM_PRESOLVEDEBUG), 0);  // hidden
    printParamSpecs(getParamSpecsFromAPIId(nullptr, VR_PARAM_FEASTOLABS), 0);
    text = GetCapturedStdout();
    EXPECT_EQ(text.find("presolve_dbg"), std::string::npos);
    // feastol_abs has no single default number, as it depends on the kind of instance, so the text
    // shows "auto" in its place.
    EXPECT_NE(text.find("\t\tDefault value: auto (float)\n"), std::string::npos);

    CaptureStdout();
    printParamSpecs(getParamSpecsFromAPIId(nullptr, VR_PARAM_ALGORITHM), 1);
    text = GetCapturedStdout();
    // The search stops right after "offset=", because the number that follows depends on the
    // layout of the options struct.
    EXPECT_NE(text.find(" (internal=0, offset="), std::string::npos);
    EXPECT_NE(text.find("\t\t\tinitpt\t(-2): "), std::string::npos);
    EXPECT_NE(text.find(" (internal=1)\n"), std::string::npos);

    CaptureStdout();
    printAllParamSpecs(0);
    text = GetCapturedStdout();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test for the title and the first option.
    EXPECT_EQ(text.rfind("Vorano options:\n\tVR_PARAM_ACT_LPALG - 1109 - act_lpalg:", 0), 0u);
}

// ---- JSON option description ----

TEST_F(InstanceTest, JsonDescriptionHoldsEveryVisibleOption)
{
    TempDir dir;
    const std::string path = dir.file("options.json");
    ASSERT_EQ(VR_write_param_desc_file(vc, path.c_str()), 0);
    EXPECT_EQ(out.all(), "Writing options description JSON to " + path + "\n");
    JsonTree tree(readFile(path));
    // A failed parse gives a null root, which is not an array, so the test stops here before the
    // lookups below.
    ASSERT_TRUE(cJSON_IsArray(tree.root));
    EXPECT_EQ(cJSON_GetArraySize(tree.root), 199);  // 216 options less the 17 hidden ones

    // Keys in order, on a float option.
    const cJSON *opttol = optionNamed(tree.root, "opttol");
    ASSERT_NE(opttol, nullptr);
    std::vector<std::string> keys;
    // cJSON links the members of an object in the order they were read, so this walk sees the key
    // order of the file. opttol has no upper bound, and the list therefore ends at minValue
    // without a maxValue.
    for (const cJSON *c = opttol->child; c; c = c->next) keys.push_back(c->string);
    EXPECT_EQ(keys, (std::vector<std::string>{"apiId", "name", "apiName", "description", "tags", "type",
                                              "defaultValue", "minValue"}));
    EXPECT_EQ(cJSON_GetObjectItem(opttol, "apiId")->valueint, 1027);
    EXPECT_STREQ(cJSON_GetObjectItem(opttol, "apiName")->valuestring, "VR_PARAM_OPTTOL");
    EXPECT_STREQ(cJSON_GetObjectItem(opttol, "type")->valuestring, "float");
    const cJSON *tags = cJSON_GetObjectItem(opttol, "tags");
    ASSERT_EQ(cJSON_GetArraySize(tags), 2);
    EXPECT_STREQ(cJSON_GetArrayItem(tags, 0)->valuestring, "Termination");
    EXPECT_STREQ(cJSON_GetArrayItem(tags, 1)->valuestring, "Importance 1");
    // Exact equality is intended: the number written to the file must read back as the same
    // double.
    EXPECT_EQ(cJSON_GetObjectItem(opttol, "defaultValue")->valuedouble, 1e-6);

    const cJSON *alg = optionNamed(tree.root, "algorithm");
    ASSERT_NE(alg, nullptr);
    EXPECT_STREQ(cJSON_GetObjectItem(alg, "type")->valuestring, "enum");
    EXPECT_EQ(cJSON_GetObjectItem(alg, "defaultItem")->valueint, 2);
    const cJSON *items = cJSON_GetObjectItem(alg, "items");
    ASSERT_EQ(cJSON_GetArraySize(items), 6);
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(items, 0), "name")->valuestring, "auto");
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetArrayItem(items, 0), "value")->valueint, 0);
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(items, 0), "apiName")->valuestring, "VR_ALG_AUTOMATIC");
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(optionNamed(tree.root, "mip_terminate"), "items")), 2);

    const cJSON *fabs = optionNamed(tree.root, "feastol_abs");
    ASSERT_NE(fabs, nullptr);
    // A null result means that the key is absent. The default and both bounds are left out for
    // this option, rather than written as some placeholder number.
    EXPECT_EQ(cJSON_GetObjectItem(fabs, "defaultValue"), nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(fabs, "minValue"), nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(fabs, "maxValue"), nullptr);

    const cJSON *maxmu = optionNamed(tree.root, "bar_maxmu");
    EXPECT_EQ(cJSON_GetObjectItem(maxmu, "minValue")->valuedouble, 3e-16);
    EXPECT_EQ(cJSON_GetObjectItem(maxmu, "maxValue")->valuedouble, 1e16);
    const cJSON *maxit = optionNamed(tree.root, "maxit");
    EXPECT_STREQ(cJSON_GetObjectItem(maxit, "type")->valuestring, "integer");
    EXPECT_EQ(cJSON_GetObjectItem(maxit, "minValue")->valueint, 0);
    // An integer option with a lower bound but no upper one gets minValue alone.
    EXPECT_EQ(cJSON_GetObjectItem(maxit, "maxValue"), nullptr);
    const cJSON *outdir = optionNamed(tree.root, "outdir");
    EXPECT_STREQ(cJSON_GetObjectItem(outdir, "type")->valuestring, "string");
    EXPECT_EQ(cJSON_GetObjectItem(outdir, "defaultValue"), nullptr);
    EXPECT_EQ(optionNamed(tree.root, "presolve_dbg"), nullptr);
}

TEST_F(InstanceTest, JsonDescriptionFailures)
{
    EXPECT_EQ(VR_write_param_desc_file(vc, "/nonexistent/options.json"), -505);
    // Stderr is captured and dropped to keep the test log quiet; what is checked for a null
    // instance is the return code.
    testing::internal::CaptureStderr();
    EXPECT_EQ(VR_write_param_desc_file(nullptr, "/tmp/x.json"), -516);
    testing::internal::GetCapturedStderr();
}

// ---- Debug options ----

TEST_F(InstanceTest, DebugOptionsFromAJsonFile)
{
    TempDir dir;
    const std::string path = dir.file("debug.json");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path) << R"({"MIP": {"SolutionPathMiplib": "ref.sol", "Depth": 4},
                              "level": 3, "Tol": {"x": {"y": 0.5}}})";
    // Without the option, no tree: every getter gives its default.
    vrnLoadDebugOptions(vc);
    EXPECT_EQ(vc->debug_options_json, nullptr);
    EXPECT_STREQ(getDebugOptionStringValue2(vc, "MIP", "SolutionPathVorano", ""), "");

    vc->opt.debugoptionsname = vrn_strdup(vc, path.c_str());
    vrnLoadDebugOptions(vc);
    ASSERT_NE(vc->debug_options_json, nullptr);
    EXPECT_STREQ(getDebugOptionStringValue2(vc, "MIP", "SolutionPathVorano", ""), "");
    // Section and key names match regardless of case.
    EXPECT_STREQ(getDebugOptionStringValue2(vc, "mip", "solutionpathmiplib", ""), "ref.sol");
    EXPECT_EQ(getDebugOptionStringValue2(vc, "MIP", "Depth", "x"), nullptr);  // not a string
    EXPECT_EQ(getDebugOptionIntValue2(vc, "MIP", "Depth", -1), 4);
    EXPECT_EQ(getDebugOptionIntValue1(vc, "level", -1), 3);
    EXPECT_EQ(getDebugOptionIntValue1(vc, "missing", -1), -1);
    EXPECT_EQ(getDebugOptionDoubleValue3(vc, "TOL", "X", "Y", 9.0), 0.5);
    EXPECT_EQ(getDebugOptionDoubleValue3(vc, "Tol", "x", "z", 9.0), 9.0);
    // JSON has a single number type, so the integer 3 can also be read as a double.
    EXPECT_EQ(getDebugOptionDoubleValue1(vc, "level", 9.0), 3.0);
    // A path that breaks off in the middle gives null; the remaining name is not looked up
    // elsewhere.
    EXPECT_EQ(getJsonSection3(vc, "Tol", "nope", "y"), nullptr);
    EXPECT_STREQ(getDebugOptionStringValue1(vc, "nope", "d"), "d");
    // The default stands in for a missing key. Here the key exists but holds 0.5, so the string
    // getter gives null and not "d".
    EXPECT_STREQ(getDebugOptionStringValue3(vc, "Tol", "x", "y", "d"), nullptr);

    // Opening the stream again replaces the old contents. The failed parse must also drop the tree
    // of the earlier load, so "level" no longer gives 3 but the default -1.
    std::ofstream(path) << "{ not json";
    vrnLoadDebugOptions(vc);
    EXPECT_EQ(vc->debug_options_json, nullptr);
    EXPECT_EQ(getDebugOptionIntValue1(vc, "level", -1), -1);
    // The tree is already null here, so this also exercises a release with nothing to free.
    vrnReleaseDebugOptions(vc);
}

TEST_F(InstanceTest, DebugOptionsTreeGoesWithTheInstance)
{
    // Read outside a solve and never released by a solve's end: freeing
    // the instance frees the tree (the leak checker of the sanitizer build
    // reports it otherwise).
    TempDir dir;
    const std::string path = dir.file("debug.json");
    std::ofstream(path) << R"({"MIP": {"Depth": 4}})";
    vc->opt.debugoptionsname = vrn_strdup(vc, path.c_str());
    vrnLoadDebugOptions(vc);
    // Without a tree at this point the test would prove nothing about the teardown, which has to
    // free it.
    ASSERT_NE(vc->debug_options_json, nullptr);
}

/*
 * Exercises the JSON solve report from the instance to the file. A test fills counters in the
 * shared instance, vrNewJSON creates the tree, the model printers add their sections, and
 * vrWriteJSON saves it to a file that is parsed again and compared. The tree hangs on
 * vc->json_root between these calls, so vrNewJSON has to come first and vrWriteJSON last, after
 * which the pointer is expected to be null. Key lists are compared in document order, so moving or
 * adding a key in the report fails these tests even when the values are right.
 */
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/report_json.h"
#include "core_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// cJSON_Delete frees a node together with its children, so Json may hold only a root. Pointers
// taken from inside the tree are borrowed and die with it.
struct JsonDelete {
    void operator()(cJSON *p) const { cJSON_Delete(p); }
};
using Json = std::unique_ptr<cJSON, JsonDelete>;

// Returns null when the text does not parse. A file that cannot be opened gives empty text, which
// cJSON also rejects, so callers assert the result before using it.
Json parseFile(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return Json(cJSON_Parse(ss.str().c_str()));
}

// Walks the sibling list, so the names come out in the order they were added and a duplicate key
// appears twice. A null object gives an empty list, which turns a failed lookup into a failed
// comparison instead of a crash. The argument must be an object, because array elements carry no
// name to copy.
std::vector<std::string> keys(const cJSON *obj)
{
    std::vector<std::string> out;
    for (const cJSON *c = obj ? obj->child : nullptr; c; c = c->next) out.emplace_back(c->string);
    return out;
}

// A missing key records a failure and yields NaN. NaN equals nothing, so the caller's own
// comparison fails too while the rest of the test goes on.
double number(const cJSON *obj, const char *key)
{
    // The plain cJSON lookup ignores case and would accept a wrongly capitalised key.
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(obj, key);
    EXPECT_TRUE(cJSON_IsNumber(item)) << key;
    return item ? item->valuedouble : std::nan("");
}

// The result is borrowed from the tree and is null when the key is missing. The other helpers and
// the cJSON lookups accept that null, so one missing section does not stop the test.
const cJSON *child(const cJSON *obj, const char *key)
{
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(obj, key);
    EXPECT_TRUE(cJSON_IsObject(item)) << key;
    return item;
}

class JsonReportTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array.
        char tmpl[] = "/tmp/vorano_json_XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/report.json";
        vc->opt.out_jsoninfo = 1;
        // The instance holds a vrn_strdup string here, so a test that changes the name first
        // releases the old one with vrn_free_char.
        vc->opt.out_jsonname = vrn_strdup(vc, path.c_str());
    }
    void TearDown() override
    {
        InstanceTest::TearDown();
        // Removal is recursive, so subdirectories made by a test go as well.
        std::filesystem::remove_all(dir);
    }
    void describeProblem()
    {
        // The five bound kinds add up to the number of variables: 1 + 1 + 2 + 1 + 1 = 6. Keep that
        // sum when changing a count.
        vc->obj_goal = 0;
        vc->obj_type = 2;
        vc->num_vars = 6;
        vc->num_cons = 4;
        vc->num_vars_lo_only = 1;
        vc->num_vars_up_only = 1;
        vc->num_vars_lo_up = 2;
        vc->num_vars_fixed = 1;
        vc->num_vars_free = 1;
        vc->num_lin_eq = 2;
        vc->num_quad_eq = 1;
        vc->num_gen_eq = 0;
        vc->num_compcons = 1;
        vc->num_iters = 12;
    }
    std::string dir;
    std::string path;
};

}  // namespace

TEST_F(JsonReportTest, ContinuousSolveWritesModelsAndResults)
{
    describeProblem();
    vrNewJSON(vc);
    ASSERT_NE(vc->json_root, nullptr);
    printJSONapplicationModelInfo(vc);
    printJSONpresolvedModelInfo(vc);
    printJSONapplicationModelInfo(vc);  // a second call replaces, never duplicates
    vc->s.return_code = 0;
    vc->obj_value = 3.5;
    vrWriteJSON(vc);
    EXPECT_EQ(vc->json_root, nullptr);

    Json doc = parseFile(path);
    ASSERT_NE(doc, nullptr);
    // ApplicationModel was written again after PresolvedModel and still stands first and only
    // once, so the replacement has to keep the old position. The four sections after these two
    // come from vrWriteJSON itself.
    EXPECT_EQ(keys(doc.get()), (std::vector<std::string>{"ApplicationModel", "PresolvedModel", "Problem",
                                                         "Output", "Algorithm", "Presolve"}));

    const cJSON *app = child(doc.get(), "ApplicationModel");
    EXPECT_EQ(keys(app), (std::vector<std::string>{"ObjectiveGoal", "ObjectiveType", "Variables", "Constraints"}));
    EXPECT_EQ(number(app, "ObjectiveGoal"), 0);
    EXPECT_EQ(number(app, "ObjectiveType"), 2);
    const cJSON *vars = child(app, "Variables");
    EXPECT_EQ(keys(vars), (std::vector<std::string>{"NumberOfVariables", "BoundedBelowOnly", "BoundedAboveOnly",
                                                    "BoundedBelowAndAbove", "Fixed", "Free",
                                                    "NumberOfBinaryVariables", "NumberOfIntegerVariables"}));
    EXPECT_EQ(number(vars, "NumberOfVariables"), 6);
    EXPECT_EQ(number(vars, "BoundedBelowAndAbove"), 2);
    const cJSON *cons = child(app, "Constraints");
    EXPECT_EQ(keys(cons), (std::vector<std::string>{"NumberOfConstraints", "LinearEqualities",
                                                    "QuadraticEqualities", "GeneralNonlinearEqualities",
                                                    "NumberOfComplementarities", "NumberOfNonZerosInJacobian",
                                                    "NumberOfNonZerosInHessian"}));
    EXPECT_EQ(number(cons, "NumberOfConstraints"), 4);
    EXPECT_EQ(number(cons, "LinearEqualities"), 2);
    EXPECT_EQ(number(cons, "NumberOfComplementarities"), 1);

    const cJSON *pre = child(doc.get(), "PresolvedModel");
    EXPECT_EQ(keys(pre), (std::vector<std::string>{"ObjectiveGoal", "ObjectiveType", "Variables", "Constraints"}));
    EXPECT_EQ(keys(child(pre, "Variables")), std::vector<std::string>{"NumberOfVariables"});
    EXPECT_EQ(keys(child(pre, "Constraints")), std::vector<std::string>{"NumberOfConstraints"});

    const cJSON *problem = child(doc.get(), "Problem");
    EXPECT_EQ(keys(problem), (std::vector<std::string>{"NbVariables", "NbConstraints", "NbJacobianNZ", "NbHessianNZ"}));
    EXPECT_EQ(number(problem, "NbVariables"), 6);
    EXPECT_EQ(number(problem, "NbConstraints"), 4);

    const cJSON *output = child(doc.get(), "Output");
    EXPECT_EQ(keys(output), (std::vector<std::string>{"Value", "Time"}));
    // The value is stored as text because JSON has no number for infinity, which this field must
    // also be able to express.
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(output, "Value")), "3.500000e+00");
    // The elapsed time differs from run to run, so only its sign can be checked.
    EXPECT_GE(number(output, "Time"), 0.0);

    const cJSON *alg = child(doc.get(), "Algorithm");
    EXPECT_EQ(keys(alg), (std::vector<std::string>{"Status", "NumberOfIterations"}));
    EXPECT_EQ(number(alg, "Status"), 0);
    EXPECT_EQ(number(alg, "NumberOfIterations"), 12);

    // Without a presolve record the counters are left out.
    const cJSON *presolve = child(doc.get(), "Presolve");
    EXPECT_EQ(keys(presolve),
              (std::vector<std::string>{"NbVariables", "NbConstraints", "NbJacobianNZ", "NbHessianNZ", "Time"}));
}

TEST_F(JsonReportTest, LeastSquaresCarriesResidualsInsteadOfConstraints)
{
    describeProblem();
    // num_cons is still 4 from describeProblem, so it is this flag and not an empty constraint set
    // that has to suppress the Constraints section.
    vc->is_lsq = 1;
    vc->num_rsds = 8;
    vrNewJSON(vc);
    printJSONapplicationModelInfo(vc);
    printJSONpresolvedModelInfo(vc);
    vrWriteJSON(vc);

    Json doc = parseFile(path);
    ASSERT_NE(doc, nullptr);
    const cJSON *app = child(doc.get(), "ApplicationModel");
    EXPECT_EQ(keys(app), (std::vector<std::string>{"ObjectiveGoal", "ObjectiveType", "Variables"}));
    const cJSON *vars = child(app, "Variables");
    const auto k = keys(vars);
    // Fatal on purpose: begin() + 8 below would run past the end of a shorter list. Eight variable
    // keys and three residual keys make 11.
    ASSERT_EQ(k.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(k.begin() + 8, k.end()),
              (std::vector<std::string>{"NumberOfResiduals", "NumberOfNonZerosInJacobian", "NumberOfNonZerosInHessian"}));
    EXPECT_EQ(number(vars, "NumberOfResiduals"), 8);
    EXPECT_EQ(keys(child(doc.get(), "PresolvedModel")),
              (std::vector<std::string>{"ObjectiveGoal", "ObjectiveType", "Variables"}));
}

TEST_F(JsonReportTest, MixedIntegerTreeGetsNoContinuousResults)
{
    vc->is_mip = 1;
    vrNewJSON(vc);
    printJSONapplicationModelInfo(vc);
    cJSON_AddObjectToObject(vc->json_root, "NLPBB");  // as the search adds its own objects
    // The expected keys are just the two sections added above, so the writer must not append
    // Problem, Output, Algorithm or Presolve when is_mip is set.
    vrWriteJSON(vc);
    Json doc = parseFile(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(keys(doc.get()), (std::vector<std::string>{"ApplicationModel", "NLPBB"}));
}

TEST_F(JsonReportTest, ValueTextByReturnCodeAndGoal)
{
    struct Case {
        int rc, goal;
        const char *text;
    };
    // A code either keeps the value, so -1.25 prints as -1.250000e+00, or replaces it with an
    // infinity whose sign follows the goal: goal 0 gives +inf and goal 1 gives -inf, as -300 shows
    // with both. Neighbours such as -103 and -104, or -402 and -403, pin the places where the
    // answer changes.
    const Case cases[] = {
        {0, 0, "-1.250000e+00"},     {-100, 1, "-1.250000e+00"}, {-103, 0, "-1.250000e+00"},
        {-400, 0, "-1.250000e+00"},  {-402, 1, "-1.250000e+00"}, {-104, 0, "+inf"},
        {-300, 1, "-inf"},           {-300, 0, "+inf"},          {-403, 0, "+inf"},
        {-200, 1, "-inf"},           {-99, 0, "+inf"},           {-600, 1, "-inf"},
    };
    for (const auto &c : cases) {
        char buf[64];
        jsonObjectiveValueText(c.rc, c.goal, -1.25, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.rc << " goal " << c.goal;
    }
    // Four bytes leave room for three characters and the terminator, so -1.250000e+00 is cut to
    // "-1.".
    char tiny[4];
    jsonObjectiveValueText(0, 0, -1.25, tiny, sizeof tiny);  // cut, never overrun
    EXPECT_STREQ(tiny, "-1.");

    // The same decision reaches the file.
    vc->obj_goal = 1;
    vc->s.return_code = -300;
    vrNewJSON(vc);
    // No model printer has run, yet Output must be there, since the writer adds it itself.
    vrWriteJSON(vc);
    Json doc = parseFile(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(child(doc.get(), "Output"), "Value")),
                 "-inf");
}

TEST_F(JsonReportTest, PresolveCountersInOrder)
{
    Json obj(cJSON_CreateObject());
    // Eleven different values in field order, so the key at position i must hold i + 1 and two
    // swapped counters are noticed.
    const VrnPresolveCounts c{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    ASSERT_EQ(addJSONpresolveCounts(obj.get(), c), 1);
    const std::vector<std::string> expected = {
        "NbPasses",  "NbFixed",        "NbSingCon",           "NbForcing",
        "NbSingDoubleton", "NbSingVar", "NbVarBndStrengthening", "NbVarCoeffStrengthening",
        "NbRedundantCstr", "NbImpliedComp", "NbSimpleSubstitution"};
    ASSERT_EQ(keys(obj.get()), expected);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(number(obj.get(), expected[i].c_str()), i + 1.0);
    VrnPresolveCounts none{};
    EXPECT_EQ(presolveReportCounts(vc, &none), 0);  // this instance has no presolve record
}

TEST_F(JsonReportTest, OffOrUnwritableLeavesNoTreeBehind)
{
    // Off: no tree, nothing added, no file.
    vc->opt.out_jsoninfo = 0;
    vrNewJSON(vc);
    EXPECT_EQ(vc->json_root, nullptr);
    // With no tree in place, both printers and the writer must do nothing rather than use the null
    // root.
    printJSONapplicationModelInfo(vc);
    printJSONpresolvedModelInfo(vc);
    vrWriteJSON(vc);
    EXPECT_FALSE(std::filesystem::exists(path));

    // A leftover tree of an interrupted solve is replaced, not leaked.
    vc->opt.out_jsoninfo = 1;
    vrNewJSON(vc);
    printJSONapplicationModelInfo(vc);
    vrNewJSON(vc);
    // The section added before the second vrNewJSON is gone, so the new tree starts empty.
    EXPECT_EQ(keys(vc->json_root), std::vector<std::string>{});

    // Unwritable: reported, tree deleted.
    vrn_free_char(&vc->opt.out_jsonname);
    vc->opt.out_jsonname = vrn_strdup(vc, "/nonexistent_dir_for_vorano/r.json");
    CaptureStderr();
    // The failure is reported twice, once on stderr and once through the instance's message
    // output, and the tree must be released although nothing was saved.
    vrWriteJSON(vc);
    EXPECT_EQ(GetCapturedStderr(), "Error opening /nonexistent_dir_for_vorano/r.json.\n");
    EXPECT_EQ(vc->json_root, nullptr);
    EXPECT_NE(out.all().find("*** Could not open '/nonexistent_dir_for_vorano/r.json' for output.\n"),
              std::string::npos);

    vrNewJSON(vc);
    // Discards a tree without writing it.
    vrFreeJSON(vc);
    EXPECT_EQ(vc->json_root, nullptr);
}

TEST_F(JsonReportTest, DefaultNameIsInTheCurrentDirectory)
{
    // With no name set, the writer falls back to vorano_solve.json.
    vrn_free_char(&vc->opt.out_jsonname);
    const std::string sub = dir + "/out";
    std::filesystem::create_directory(sub);
    vc->opt.outdir = vrn_strdup(vc, (sub + "/").c_str());  // not used for this report
    const auto cwd = std::filesystem::current_path();
    // The working directory belongs to the whole process. It is changed only around the two report
    // calls and put back before the checks, so later tests and the removal of the temporary
    // directory do not run from inside it.
    std::filesystem::current_path(dir);
    vrNewJSON(vc);
    vrWriteJSON(vc);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::exists(dir + "/vorano_solve.json"));
    EXPECT_FALSE(std::filesystem::exists(sub + "/vorano_solve.json"));
    EXPECT_NE(parseFile(dir + "/vorano_solve.json"), nullptr);
}

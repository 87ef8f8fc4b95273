// The entry checks of the option calls: every one refuses an instance that
// is not one, and a refused call before them stops the setters and loaders
// silently while readers, the string setter and the reset go on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/context.h"
#include "vorano.h"
#include "common/captured_text.h"
#include "common/temp_dir.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// One table row: the name labels failures and is also the key stoppedBySticky() looks up, so it
// has to be spelled exactly as in that list. The closure fixes all arguments but the instance,
// which lets one loop run calls of different signatures.
struct Call {
    const char *name;
    std::function<int(VR_context *)> run;
};

// Every public option call, with arguments that a valid instance in its
// first state would accept; `dir` receives the files they write.
std::vector<Call> optionCalls(const std::string &dir)
{
    // These outputs are static so that the closures can name them without a capture and still
    // write to them after this function has returned. All rows share them and each call overwrites
    // the last result; the tests check return codes, not these contents.
    static char buf[512];
    static int i;
    static double d;
    // The two closures that write files capture their path by value, because these local strings
    // are gone by the time the table is run.
    const std::string saved = dir + "/saved.opt", json = dir + "/options.json";
    return {
        {"VR_set_int_param", [](VR_context *vc) { return VR_set_int_param(vc, VR_PARAM_MAXIT, 7); }},
        {"VR_set_double_param", [](VR_context *vc) { return VR_set_double_param(vc, VR_PARAM_OPTTOL, 1e-3); }},
        {"VR_set_char_param", [](VR_context *vc) { return VR_set_char_param(vc, VR_PARAM_CPLEXLIB, "lib"); }},
        {"VR_set_int_param_by_name", [](VR_context *vc) { return VR_set_int_param_by_name(vc, "maxit", 7); }},
        {"VR_set_char_param_by_name", [](VR_context *vc) { return VR_set_char_param_by_name(vc, "maxit", "7"); }},
        {"VR_set_double_param_by_name", [](VR_context *vc) { return VR_set_double_param_by_name(vc, "opttol", 1e-3); }},
        {"VR_set_param_by_name", [](VR_context *vc) { return VR_set_param_by_name(vc, "maxit", 7); }},
        {"VR_load_param_file", [](VR_context *vc) { return VR_load_param_file(vc, "/nonexistent"); }},
        {"VR_load_tuner_file", [](VR_context *vc) { return VR_load_tuner_file(vc, "/nonexistent"); }},
        {"VR_save_param_file", [saved](VR_context *vc) { return VR_save_param_file(vc, saved.c_str()); }},
        {"VR_reset_params_to_defaults", [](VR_context *vc) { return VR_reset_params_to_defaults(vc); }},
        {"VR_get_int_param", [](VR_context *vc) { return VR_get_int_param(vc, VR_PARAM_MAXIT, &i); }},
        {"VR_get_double_param", [](VR_context *vc) { return VR_get_double_param(vc, VR_PARAM_OPTTOL, &d); }},
        {"VR_get_int_param_by_name", [](VR_context *vc) { return VR_get_int_param_by_name(vc, "maxit", &i); }},
        {"VR_get_double_param_by_name", [](VR_context *vc) { return VR_get_double_param_by_name(vc, "opttol", &d); }},
        {"VR_get_param_name", [](VR_context *vc) { return VR_get_param_name(vc, VR_PARAM_OPTTOL, buf, sizeof buf); }},
        {"VR_get_param_doc", [](VR_context *vc) { return VR_get_param_doc(vc, VR_PARAM_OPTTOL, buf, sizeof buf); }},
        {"VR_get_param_type", [](VR_context *vc) { return VR_get_param_type(vc, VR_PARAM_OPTTOL, &i); }},
        {"VR_get_num_param_values", [](VR_context *vc) { return VR_get_num_param_values(vc, VR_PARAM_ALGORITHM, &i); }},
        {"VR_get_param_value_doc",
         [](VR_context *vc) { return VR_get_param_value_doc(vc, VR_PARAM_ALGORITHM, 1, buf, sizeof buf); }},
        {"VR_get_param_value_doc_from_index",
         [](VR_context *vc) { return VR_get_param_value_doc_from_index(vc, VR_PARAM_ALGORITHM, 0, buf, sizeof buf); }},
        {"VR_get_param_id", [](VR_context *vc) { return VR_get_param_id(vc, "opttol", &i); }},
        {"VR_get_param_id_from_index", [](VR_context *vc) { return VR_get_param_id_from_index(vc, &i, 0); }},
        {"VR_write_param_desc_file", [json](VR_context *vc) { return VR_write_param_desc_file(vc, json.c_str()); }},
    };
}

// The calls a refused call before them stops: they change the instance.
bool stoppedBySticky(const std::string &name)
{
    // VR_set_char_param is not in this list although its by-name form is: the string setter goes
    // on after a refused call. A name left out here is run by the second loop of the sticky test,
    // which expects 0 from it, so a new setter or loader in the table has to be entered here too.
    static const char *const stopped[] = {
        "VR_set_int_param",          "VR_set_double_param",         "VR_set_int_param_by_name",
        "VR_set_char_param_by_name", "VR_set_double_param_by_name", "VR_set_param_by_name",
        "VR_load_param_file",        "VR_load_tuner_file",
    };
    for (const char *s : stopped)
        if (name == s) return true;
    return false;
}

}  // namespace

TEST(OptionCallEntry, EveryOptionCallRefusesAMissingOrForeignInstance)
{
    vrtest::TempDir dir;
    // A block that never was an instance (as after its release): the check
    // reads nothing past the marker word.
    auto *foreign = static_cast<VR_context *>(std::calloc(1, sizeof(VR_context)));
    ASSERT_NE(foreign, nullptr);
    for (const Call &c : optionCalls(dir.path())) {
        SCOPED_TRACE(c.name);
        // The refusal has no usable instance whose callback could take the message, so it is
        // looked for on stderr. Each capture is closed by GetCapturedStderr() before the next one
        // starts, since gtest allows one stderr capture at a time.
        CaptureStderr();
        EXPECT_EQ(c.run(nullptr), VR_RC_BAD_VRPTR);
        EXPECT_NE(GetCapturedStderr().find("passed NULL for vorano context pointer"), std::string::npos);
        CaptureStderr();
        EXPECT_EQ(c.run(foreign), VR_RC_BAD_VRPTR);
        EXPECT_NE(GetCapturedStderr().find("with bad magic number"), std::string::npos);
    }
    // The block came from calloc and not from VR_new(), so it goes back through free(); VR_free()
    // is for real instances.
    std::free(foreign);
}

TEST(OptionCallEntry, AfterARefusedCallOnlyTheCallsThatChangeOptionsAreRefusedAndSilently)
{
    vrtest::TempDir dir;
    VR_context *vc = nullptr;
    ASSERT_EQ(VR_new(&vc), 0);
    vrtest::Captured out;
    // Messages are collected in `out` from here on. It is a local that the instance only points
    // to, so VR_free() has to run before it leaves scope.
    vc->puts_callback = &vrtest::Captured::puts;
    vc->puts_user_data = &out;
    // Pairs before any variable: refused by the call-order check.
    const int types[1] = {0}, a[1] = {0}, b[1] = {1};
    ASSERT_EQ(VR_set_compcons(vc, 1, types, a, b), VR_RC_ILLEGAL_CALL);
    ASSERT_EQ(vc->api_error, 1);
    // The refusal above printed its own message. Dropping it here makes the later comparison with
    // an empty text prove that the calls in between printed nothing.
    out.text.clear();

    // A copy of the whole option block, taken after the refusal, so that the byte comparison below
    // notices a change to an option whichever setter or loader made it.
    const VrnParams before = vc->opt;
    for (const Call &c : optionCalls(dir.path())) {
        if (!stoppedBySticky(c.name)) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(vc), VR_RC_ILLEGAL_CALL);
    }
    // These two older calls are not in the table but change the instance as well, so they get the
    // same code, and they run before the silence check to be covered by it.
    EXPECT_EQ(VRN_addcompcons(vc, 1, a, b), VR_RC_ILLEGAL_CALL);
    EXPECT_EQ(VRN_set_compcons(vc, 1, a, b), VR_RC_ILLEGAL_CALL);
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(std::memcmp(&before, &vc->opt, sizeof before), 0);

    // The rest go on, each in its usual way.
    for (const Call &c : optionCalls(dir.path())) {
        if (stoppedBySticky(c.name)) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(vc), 0);
    }
    // Neither the reset nor the run of successful calls clears the sticky error.
    EXPECT_EQ(vc->api_error, 1);
    VR_free(&vc);
}

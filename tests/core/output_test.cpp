/*
 * Exercises message printing, the log file and output file helpers on live instances. Tests on
 * InstanceTest read what the output callback collected in out, while ScreenInstance has no
 * callback, so that outmode decides between screen and log. The functions take their settings from
 * vc->opt, so a test fills outdir, outname, outmode or outappend before the call. A path is outdir
 * and the name joined directly, so outdir must already end in a slash.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/alloc.h"
#include "core/output.h"
#include "core/params.h"
#include "core_fixture.h"
#include "common/temp_dir.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

using vrtest::TempDir;

// An instance with no output callback, so that outmode decides.
class ScreenInstance : public ::testing::Test {
protected:
    void SetUp() override { vc = VRN_new(); }
    void TearDown() override { VRN_free(&vc); }
    void setOutdir(const std::string &d) { vc->opt.outdir = vrn_strdup(vc, d.c_str()); }
    void setOutname(const char *n) { vc->opt.outname = vrn_strdup(vc, n); }
    VR_context *vc = nullptr;
};

}  // namespace

TEST_F(InstanceTest, CallbackGetsMessagesCutAt1024)
{
    std::string longText(3000, 'x');
    // 3000 characters go in and one message of 1024 comes out: the rest is dropped, not sent as a
    // second message.
    vrn_printf(vc, "%s", longText.c_str());
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], std::string(1024, 'x'));
    vc->opt.outlev = 0;
    vrn_printf(vc, "hidden\n");
    EXPECT_EQ(out.messages.size(), 1u);
}

TEST_F(InstanceTest, CallbackIgnoresOutmodeAndNeverOpensLog)
{
    vc->opt.outmode = 1;
    openPrintFile(vc);
    EXPECT_EQ(vc->log_file, nullptr);
    vrn_printf(vc, "hello %d\n", 5);
    EXPECT_EQ(out.all(), "hello 5\n");
}

TEST_F(ScreenInstance, OutmodeRoutesToScreenFileOrBoth)
{
    TempDir dir;
    setOutdir(dir.path() + "/");
    setOutname("run.log");

    // outmode 0: screen only
    CaptureStdout();
    vrn_printf(vc, "a\n");
    EXPECT_EQ(GetCapturedStdout(), "a\n");

    // outmode 1 before the log is opened: lost silently
    vc->opt.outmode = 1;
    CaptureStdout();
    vrn_printf(vc, "lost\n");
    EXPECT_EQ(GetCapturedStdout(), "");

    openPrintFile(vc);
    ASSERT_NE(vc->log_file, nullptr);
    CaptureStdout();
    vrn_printf(vc, "file only\n");
    EXPECT_EQ(GetCapturedStdout(), "");

    vc->opt.outmode = 2;
    CaptureStdout();
    vrn_printf(vc, "both\n");
    EXPECT_EQ(GetCapturedStdout(), "both\n");
    // The log is read while still open, so each print must have reached the file by now. The
    // absence of "lost" shows that text printed before the open is not kept back for the log.
    EXPECT_EQ(readFile(dir.path() + "/run.log"), "file only\nboth\n");

    vc->opt.outlev = 0;
    CaptureStdout();
    vrn_printf(vc, "nothing\n");
    EXPECT_EQ(GetCapturedStdout(), "");
    closePrintFile(vc);
    EXPECT_EQ(vc->log_file, nullptr);
}

TEST_F(ScreenInstance, ReopenWithNewNameAndAppendSeparator)
{
    TempDir dir;
    setOutdir(dir.path() + "/");
    vc->opt.outmode = 1;
    openPrintFile(vc);  // default name
    ASSERT_NE(vc->log_file, nullptr);
    vrn_printf(vc, "one\n");
    FILE *first = vc->log_file;
    openPrintFile(vc);  // outname null: the open log stays
    EXPECT_EQ(vc->log_file, first);
    EXPECT_EQ(readFile(dir.path() + "/vorano.log"), "one\n");

    // A new name makes openPrintFile switch files although a log is still open. With outappend
    // set, a vdbg_ name gets the separator line first, even when the file did not exist before.
    setOutname("vdbg_trace.log");
    vc->opt.outappend = 1;
    openPrintFile(vc);
    vrn_printf(vc, "two\n");
    closePrintFile(vc);
    EXPECT_EQ(readFile(dir.path() + "/vdbg_trace.log"),
              "\n======================================================================\ntwo\n");
}

TEST_F(ScreenInstance, UnopenableLogFallsBackToScreen)
{
    setOutdir("/nonexistent_dir_for_vorano/");
    setOutname("x.log");
    vc->opt.outmode = 1;
    CaptureStderr();
    openPrintFile(vc);
    EXPECT_EQ(GetCapturedStderr(),
              "Error opening /nonexistent_dir_for_vorano/x.log.\n"
              "WARNING: Could not open file x.log.\n"
              "         Output will be sent to the screen (outmode=0).\n");
    // The failed open changes the option itself, so later prints reach the screen instead of being
    // lost, as they are with outmode 1 and no log.
    EXPECT_EQ(vc->opt.outmode, 0);
    EXPECT_EQ(vc->log_file, nullptr);
}

TEST_F(InstanceTest, ValidateOutDir)
{
    TempDir dir;
    vc->opt.outdir = vrn_strdup(vc, dir.path().c_str());
    validateOutDir(vc);
    EXPECT_EQ(std::string(vc->opt.outdir), dir.path() + "/");
    validateOutDir(vc);  // already ends in a slash
    EXPECT_EQ(std::string(vc->opt.outdir), dir.path() + "/");

    // Both spellings of the current directory are reduced to null. The second pass therefore calls
    // vrn_free_char on a string that is already null.
    for (const char *cur : {".", "./"}) {
        vrn_free_char(&vc->opt.outdir);
        vc->opt.outdir = vrn_strdup(vc, cur);
        validateOutDir(vc);
        EXPECT_EQ(vc->opt.outdir, nullptr);
    }

    vc->opt.outdir = vrn_strdup(vc, "/no/such/dir");
    validateOutDir(vc);
    EXPECT_EQ(vc->opt.outdir, nullptr);
    EXPECT_EQ(out.all(),
              "WARNING: Could not find outdir '/no/such/dir'.\n"
              "         Unix error = ENOENT (no such entry).\n"
              "         Output files will be in the current directory.\n");

    out.messages.clear();
    // This path exists but is a plain file, which must be told apart from a missing entry.
    const std::string file = dir.path() + "/plain";
    std::ofstream(file) << "x";
    vc->opt.outdir = vrn_strdup(vc, file.c_str());
    validateOutDir(vc);
    EXPECT_NE(out.all().find("Unix error = ENOTDIR (not a directory)."), std::string::npos);
}

TEST_F(InstanceTest, OpenOutputFileModes)
{
    TempDir dir;
    vc->opt.outdir = vrn_strdup(vc, (dir.path() + "/").c_str());
    // The third argument picks the source of the mode: 0 takes the fourth argument, 1 takes
    // outappend. With 0, 0 the file is started afresh.
    FILE *f = openOutputFile(vc, "a.txt", 0, 0);
    ASSERT_NE(f, nullptr);
    std::fputs("first\n", f);
    std::fclose(f);
    f = openOutputFile(vc, "a.txt", 0, 1);  // append by argument
    std::fputs("second\n", f);
    std::fclose(f);
    EXPECT_EQ(readFile(dir.path() + "/a.txt"), "first\nsecond\n");
    vc->opt.outappend = 0;
    f = openOutputFile(vc, "a.txt", 1, 1);  // mode from the option: truncate
    std::fclose(f);
    EXPECT_EQ(readFile(dir.path() + "/a.txt"), "");

    CaptureStderr();
    EXPECT_EQ(openOutputFile(vc, "no/such/sub/file", 0, 0), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Error opening " + dir.path() + "/no/such/sub/file.\n");
}

TEST_F(InstanceTest, IntSuffixGoesBeforeTheExtension)
{
    struct Case {
        const char *in;
        int k;
        const char *out;
    };
    // The suffix goes before the dot of the file name only: in dir.d/ms the dot belongs to the
    // directory, so _12 lands at the end. A negative number keeps its sign.
    const Case cases[] = {
        {"ms.log", 3, "ms_3.log"},
        {"dir.d/ms", 12, "dir.d/ms_12"},
        {"a/b.c/file.txt", 0, "a/b.c/file_0.txt"},
        {"noext", -1, "noext_-1"},
    };
    for (const auto &c : cases) {
        // The result comes back through r as an allocated string, which the caller releases with
        // vrn_free_char.
        char *r = nullptr;
        addIntSuffixToFilePath(vc, c.in, c.k, &r);
        EXPECT_STREQ(r, c.out);
        vrn_free_char(&r);
    }
}

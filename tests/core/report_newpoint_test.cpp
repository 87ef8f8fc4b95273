/*
 * Checks the log of iterates that writeNewPoint keeps during a solve. The fixture tests put an
 * iterate into the instance, call writeNewPoint and read the file back line by line, comparing
 * numbers within a tolerance. The last test passes a filled VrnNewPoint straight to
 * writeNewPointTo, without an instance, and pins the exact text. The newpoint option decides
 * whether a call replaces the file, adds to it or writes nothing, so it is set before the first
 * call.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/newpoint.h"
#include "core_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// A file that cannot be opened gives an empty list, which the size checks in the tests then
// report.
std::vector<std::string> fileLines(const std::string &path)
{
    std::ifstream f(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(f, l);) out.push_back(l);
    return out;
}

// Parses "<label>=<number>" and checks the label and the value.
void expectEntry(const std::string &line, const std::string &label, double value)
{
    // Searching from the right splits at the last equals sign, so a label may contain one itself.
    const size_t eq = line.rfind('=');
    ASSERT_NE(eq, std::string::npos) << line;
    EXPECT_EQ(line.substr(0, eq), label) << line;
    char *end = nullptr;
    const double v = std::strtod(line.c_str() + eq + 1, &end);
    // strtod skips the padding blanks before the number, and stopping at the terminator proves
    // that nothing follows it.
    EXPECT_EQ(*end, '\0') << line;
    // The tolerance is absolute near zero and relative for large values; for 2.0 it is 3e-10.
    EXPECT_NEAR(v, value, 1e-10 * (1.0 + std::abs(value))) << line;
}

// Parses "Iter=%d, obj=%e".
void expectIterLine(const std::string &line, int iter, double obj)
{
    int it = -1;
    double o = 0;
    // Catches trailing text: %c matches only if something follows the number, and the count would
    // then be 3 instead of 2.
    char tail = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "Iter=%d, obj=%lf%c", &it, &o, &tail), 2) << line;
    EXPECT_EQ(it, iter);
    EXPECT_NEAR(o, obj, 1e-10 * (1.0 + std::abs(obj)));
}

class NewPointTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        char tmpl[] = "/tmp/vorano_np_XXXXXX";
        dir = mkdtemp(tmpl);
        // The file name is appended to outdir directly, so the trailing slash is needed.
        vc->opt.outdir = vrn_strdup(vc, (dir + "/").c_str());
        path = dir + "/vorano_newpoint.log";
        // Two variables, one constraint.
        vc->num_vars = 2;
        vc->num_cons = 1;
        vrn_malloc_double(vc, &vc->app_x, 2);
        // One multiplier for the constraint and one for each of the two variables.
        vrn_malloc_double(vc, &vc->lambda, 3);
    }
    void TearDown() override
    {
        vrn_free_double(&vc->app_x);
        vrn_free_double(&vc->lambda);
        InstanceTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    void setIterate(int iter, double obj, double x0, double x1)
    {
        vc->num_iters = iter;
        vc->obj_value = obj;
        vc->app_x[0] = x0;
        vc->app_x[1] = x1;
        // Depends on the iteration, so a multiplier left over from an earlier point is noticed.
        vc->lambda[0] = 0.5 * iter;
        vc->lambda[1] = -1.0;
        vc->lambda[2] = 2.0;
    }
    std::string dir;
    std::string path;
};

}  // namespace

TEST_F(NewPointTest, SaveOneKeepsOnlyTheLatestPoint)
{
    vc->opt.newpoint = 1;
    setIterate(0, 10.0, 1.0, 2.0);
    EXPECT_EQ(writeNewPoint(vc, 0, 0), 0);
    setIterate(1, 7.25, 1.5, -2.5e-3);
    EXPECT_EQ(writeNewPoint(vc, 0, 0), 0);

    const auto ls = fileLines(path);
    // One iteration line, two variables and three multipliers. Had the first point been kept,
    // there would be twelve lines.
    ASSERT_EQ(ls.size(), 1u + 2u + 3u);
    expectIterLine(ls[0], 1, 7.25);
    expectEntry(ls[1], "X[0]", 1.5);
    expectEntry(ls[2], "X[1]", -2.5e-3);
    expectEntry(ls[3], "L[0]", 0.5);
    expectEntry(ls[4], "L[1]", -1.0);
    expectEntry(ls[5], "L[2]", 2.0);
}

TEST_F(NewPointTest, SaveAllStartsWithTheReleaseAndAccumulates)
{
    vc->opt.newpoint = 2;
    for (int it = 0; it < 3; ++it) {
        setIterate(it, 100.0 - it, it, -it);
        EXPECT_EQ(writeNewPoint(vc, 0, 0), 0);
    }
    const auto ls = fileLines(path);
    ASSERT_EQ(ls.size(), 1u + 3u * 6u);
    EXPECT_EQ(ls[0], "Vorano 14.1.0, n=2, m=1");
    for (int it = 0; it < 3; ++it) {
        // Skips the release line, which is written once, and then six lines per point; the point
        // of iteration 2 starts at index 13.
        const size_t b = 1 + 6 * it;
        expectIterLine(ls[b], it, 100.0 - it);
        expectEntry(ls[b + 1], "X[0]", it);
        expectEntry(ls[b + 2], "X[1]", -it);
        expectEntry(ls[b + 3], "L[0]", 0.5 * it);
    }
}

TEST_F(NewPointTest, NamesArePaddedToFifteenAndMissingOnesNumbered)
{
    vc->opt.newpoint = 1;
    setIterate(4, 1.0, 3.0, 4.0);
    // The array lives on the stack and only its first name is allocated. The null entry makes the
    // writer fall back to the numbered label.
    char *names[2] = {vrn_strdup(vc, "flow"), nullptr};
    vc->var_names = names;
    EXPECT_EQ(writeNewPoint(vc, 0, 0), 0);
    // Detached before the array goes out of scope, so the fixture's teardown never sees a dangling
    // pointer.
    vc->var_names = nullptr;
    vrn_free_char(&names[0]);

    const auto ls = fileLines(path);
    ASSERT_GE(ls.size(), 3u);
    expectEntry(ls[1], std::string(11, ' ') + "flow", 3.0);
    expectEntry(ls[2], "X[1]", 4.0);
}

TEST_F(NewPointTest, IncumbentHasNoMultipliers)
{
    vc->opt.newpoint = 1;
    setIterate(6, 1.0, 3.0, 4.0);
    // The last argument marks the point as an incumbent. lambda is allocated and filled here, so
    // it is this argument that must keep the L lines out.
    EXPECT_EQ(writeNewPoint(vc, 0, 1), 0);
    const auto ls = fileLines(path);
    ASSERT_FALSE(ls.empty());
    EXPECT_EQ(ls[0].rfind("Iter=6, obj=", 0), 0u);
    for (const auto &l : ls) EXPECT_NE(l.rfind("L[", 0), 0u) << l;
}

TEST_F(NewPointTest, OffOrUnopenable)
{
    // Modes 0 and 3 both count as off: success is returned and no file is created.
    for (int mode : {0, 3}) {
        vc->opt.newpoint = mode;
        EXPECT_EQ(writeNewPoint(vc, 0, 0), 0);
        EXPECT_FALSE(std::filesystem::exists(path));
    }

    vc->opt.newpoint = 1;
    vrn_free_char(&vc->opt.outdir);
    vc->opt.outdir = vrn_strdup(vc, "/nonexistent_dir_for_vorano/");
    for (int iter : {0, 5}) {
        out.messages.clear();
        vc->num_iters = iter;
        CaptureStderr();
        EXPECT_EQ(writeNewPoint(vc, 0, 0), 1);
        EXPECT_EQ(GetCapturedStderr(), "Error opening /nonexistent_dir_for_vorano/vorano_newpoint.log.\n");
        // The warning only while no iteration has been counted.
        EXPECT_EQ(out.all(), iter == 0 ? "WARNING: Could not open 'vorano_newpoint.log' for writing\n" : "");
    }
}

TEST(NewPointFormat, LinesOfOnePoint)
{
    struct Case {
        VrnNewPoint pt;
        std::vector<std::string> expected;
    };
    const double x[2] = {1.0, -2.0};
    const double lam[3] = {0.25, 0.0, -3.0};
    // The field takes a char **, hence the casts. These are literals, so nothing may write through
    // them.
    char *names[2] = {const_cast<char *>("a"), const_cast<char *>("a_long_variable_name")};
    // The first case is the only one with its last field set, and the only one that expects the
    // release line. The second shows that a name longer than fifteen characters is not cut, and
    // the third that null arrays leave just the iteration line.
    const Case cases[] = {
        {{0, 2.0, 2, 1, x, nullptr, lam, 1},
         {"Vorano 14.1.0, n=2, m=1", "Iter=0, obj=  2.00000000000e+00", "X[0]=  1.00000000000e+00",
          "X[1]= -2.00000000000e+00", "L[0]=  2.50000000000e-01", "L[1]=  0.00000000000e+00",
          "L[2]= -3.00000000000e+00"}},
        {{3, -1.0, 2, 1, x, names, nullptr, 0},
         {"Iter=3, obj= -1.00000000000e+00", "              a=  1.00000000000e+00",
          "a_long_variable_name= -2.00000000000e+00"}},
        {{1, 0.0, 2, 1, nullptr, nullptr, nullptr, 0}, {"Iter=1, obj=  0.00000000000e+00"}},
    };
    for (const auto &c : cases) {
        FILE *f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(writeNewPointTo(f, c.pt), 0);
        std::rewind(f);
        std::vector<std::string> got;
        char buf[256];
        while (std::fgets(buf, sizeof buf, f)) {
            std::string l = buf;
            // A missing newline means either an unfinished line or one that did not fit the
            // buffer, and both would spoil the comparison.
            ASSERT_EQ(l.back(), '\n');
            l.pop_back();
            got.push_back(l);
        }
        std::fclose(f);
        EXPECT_EQ(got, c.expected);
    }
}

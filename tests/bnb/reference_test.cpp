// Reference solutions read from files: both formats, the choice between
// them under the debug options, and the refusal of a malformed file with
// the file and line named.
#include <gtest/gtest.h>

#include <cfloat>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bnb/reference.h"
#include "bnb/solution.h"
#include "common/temp_dir.h"
#include "core/alloc.h"
#include "core/options_debug.h"
#include "values_fixture.h"

namespace {

using bnbtest::Problem;
using vorano::ReferenceFileError;

// Each test writes small solution files into a temporary directory, hands them to the readers and
// compares the point, objective, feasibility or error message with values worked out by hand. The
// fixture supplies the three-variable problem, and its context `vc` and captured output `out` are
// shared by all steps of a test, so text is cleared where an exact or fresh message matters.
// `write` replaces the old content, and its temporary stream closes at the end of the statement,
// so the file is complete before a reader opens it.
void write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

class ReferenceTest : public bnbtest::ProblemFixture {
protected:
    // Three named variables a, b, c (a integer) and the objective
    // a + 2 b + 3 c; the row a + b <= 4.
    void makeNamed(bool names = true)
    {
        Problem p;
        p.types = {1, 0, 0};
        p.lb = {0, 0, 0};
        p.ub = {10, 10, 10};
        p.objective = {1, 2, 3};
        p.rows = {{-DBL_MAX, 4.0, {0, 1}, {1, 1}}};
        // Without this the variables stay nameless, which the test of a MIPLIB file without names
        // relies on.
        if (names) p.names = {"a", "b", "c"};
        make(p);
    }
    // Both readers share this signature, so one helper serves both formats. A read that does not
    // throw gives an empty string, which matches none of the expected messages.
    std::string errorOf(std::shared_ptr<vorano::Solution> (*read)(VR_context *, const std::string &),
                        const std::string &path)
    {
        try {
            read(vc, path);
        } catch (const ReferenceFileError &e) {
            EXPECT_EQ(e.return_code(), VR_RC_OPEN_FILE_ERR);
            return e.what();
        }
        return "";
    }

    vrtest::TempDir dir;
};

TEST_F(ReferenceTest, MiplibFilesSetTheNamedVariablesOnly)
{
    makeNamed();
    const std::string path = dir.file("ref.sol");
    // The entries are out of variable order and a blank line separates them, so values must be
    // matched by name; b is not listed and stays 0.
    write(path, "=obj= 7\nc 2\n\na 1\n");
    const auto s = vorano::read_miplib_solution(vc, path);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->x, (std::vector<double>{1, 0, 2}));
    EXPECT_EQ(s->objective, 7.0);  // 1 + 3 * 2, evaluated
    EXPECT_EQ(s->tag, "DBG");
    EXPECT_TRUE(s->feasible);

    // An unknown name is skipped with a warning and touches no variable.
    write(path, "zzz 5\nb 3.5\n");
    // Drops the output of the first read, so the warning found below can only come from the
    // second.
    out.text.clear();
    const auto skipped = vorano::read_miplib_solution(vc, path);
    EXPECT_EQ(skipped->x, (std::vector<double>{0, 3.5, 0}));
    EXPECT_NE(out.text.find("WARNING: No variable named 'zzz'"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("line 1"), std::string::npos) << out.text;
}

TEST_F(ReferenceTest, PlainFilesReadValuesInOrderAfterAThreeWordHeader)
{
    makeNamed();
    const std::string path = dir.file("ref.txt");
    // The three header words are passed over, then 4 goes to a and 1.5 to b; c has no value left
    // and stays 0. The objective is 4 + 2 * 1.5 = 7.
    write(path, "solution of x\n4 1.5\n");
    const auto s = vorano::read_vorano_solution(vc, path);
    EXPECT_EQ(s->x, (std::vector<double>{4, 1.5, 0}));
    EXPECT_EQ(s->objective, 7.0);
    EXPECT_EQ(s->constraint_values, (std::vector<double>{5.5}));
    EXPECT_FALSE(s->feasible);  // a + b = 5.5 > 4
    EXPECT_DOUBLE_EQ(s->feasibility_error, 1.5);
}

TEST_F(ReferenceTest, MalformedFilesAreRefusedNamingTheFileAndTheLine)
{
    makeNamed();
    struct Case {
        const char *what;
        bool miplib;
        std::string text;
        std::string error;  // after the path
    };
    const Case cases[] = {
        {"MIPLIB value that is no number", true, "a 1\nb 2x\n", "Malformed number '2x' in file \"P\", line 2."},
        {"MIPLIB line without value", true, "=obj= 1\n\nc\n", "Missing value of 'c' in file \"P\", line 3."},
        {"MIPLIB value out of range", true, "a 1e999\n", "Malformed number '1e999' in file \"P\", line 1."},
        {"plain value that is no number", false, "h e ad\n1 2\nnan?\n",
         "Malformed number 'nan?' in file \"P\", line 3."},
        {"plain NaN", false, "h e ad 1 nan\n", "Malformed number 'nan' in file \"P\", line 1."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("bad");
        write(path, c.text);
        std::string expected = c.error;
        // Only the first capital P is replaced, so no expected message may contain one before the
        // placeholder.
        expected.replace(expected.find('P'), 1, path);
        EXPECT_EQ(errorOf(c.miplib ? vorano::read_miplib_solution : vorano::read_vorano_solution, path), expected);
    }
    // This file is never written, so opening it fails and the message carries no line number.
    const std::string missing = dir.file("none");
    EXPECT_EQ(errorOf(vorano::read_miplib_solution, missing), "Unable to open file \"" + missing + "\".");
    EXPECT_EQ(errorOf(vorano::read_vorano_solution, missing), "Unable to open file \"" + missing + "\".");
}

TEST_F(ReferenceTest, WithoutVariableNamesAMiplibFileGivesNoValue)
{
    makeNamed(false);
    const std::string path = dir.file("ref.sol");
    write(path, "a 1\n");
    const auto s = vorano::read_miplib_solution(vc, path);
    EXPECT_EQ(s->x, (std::vector<double>{0, 0, 0}));
    EXPECT_NE(out.text.find("WARNING"), std::string::npos);
}

TEST_F(ReferenceTest, TheDebugOptionsChooseTheFilesAndThePlainOneWins)
{
    makeNamed();
    const std::string miplib = dir.file("ref.sol");
    const std::string plain = dir.file("ref.txt");
    // The two files give different points, (2, 0, 0) with objective 2 and (0, 0, 1) with objective
    // 3, so the result shows which file was used.
    write(miplib, "a 2\n");
    write(plain, "x x x 0 0 1\n");
    struct Case {
        const char *what;
        std::string options;
        std::vector<double> x;  // empty: no reference
        std::string printed;
    };
    const Case cases[] = {
        {"neither", "{\"MIP\": {}}", {}, ""},
        {"MIPLIB only",
         "{\"MIP\": {\"SolutionPathMiplib\": \"" + miplib + "\"}}",
         {2, 0, 0},
         "\nRead MIPLIB solution file...\nObjective value: 2.000000e+00.\nFeasibility error: 0.000000e+00.\n"},
        {"both: the plain one replaces it",
         "{\"MIP\": {\"SolutionPathMiplib\": \"" + miplib + "\", \"SolutionPathVorano\": \"" + plain + "\"}}",
         {0, 0, 1},
         "\nRead MIPLIB solution file...\nObjective value: 2.000000e+00.\nFeasibility error: 0.000000e+00.\n"
         "\nRead Vorano solution file...\nObjective value: 3.000000e+00.\nFeasibility error: 0.000000e+00.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string options = dir.file("debug.json");
        write(options, c.options);
        // The context holds one name at a time; the old string is released before its pointer is
        // overwritten, or each round would leak it.
        vrnRelease(vc->opt.debugoptionsname);
        vc->opt.debugoptionsname = vrn_strdup(vc, options.c_str());
        vrnLoadDebugOptions(vc);
        // Cleared after the options are loaded, so the exact comparison below sees only what the
        // reading prints.
        out.text.clear();
        const auto s = vorano::read_reference_solution(vc);
        if (c.x.empty()) {
            EXPECT_EQ(s, nullptr);
        } else {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->x, c.x);
        }
        // With both paths set, both files are read and reported, MIPLIB first, although only the
        // plain point is returned.
        EXPECT_EQ(out.text, c.printed);
    }
    vrnReleaseDebugOptions(vc);
}

}  // namespace

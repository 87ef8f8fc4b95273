// The MPS reader: what files build, what is refused, and the messages.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/mps_reader.h"
#include "mps_problem_test.h"

using namespace mpstest;

namespace {

class MpsReader : public ::testing::Test {
protected:
    void SetUp() override { vc = newInstance(&out); }
    void TearDown() override { VR_free(&vc); }

    // Passes the text through a real file, so the tests cover the path-based entry point. The file
    // is removed on return, after the load has finished. An empty text would leave no file at all,
    // because TempFile writes only non-empty contents.
    int read(const std::string &text)
    {
        TempFile f(text);
        return VR_load_mps_file(vc, f.path());
    }

    VR_context *vc = nullptr;
    Sink out;
};

const char *kHead = "NAME          T\nROWS\n N  obj\n";

}  // namespace

TEST_F(MpsReader, UnconstrainedProblemGetsNonNegativeVariables)
{
    ASSERT_EQ(read(std::string(kHead) + "COLUMNS\n    x  obj  1.5\n    y  obj  -2\nRHS\nENDATA\n"), 0) << out.text;
    const Problem p = snapshot(vc);
    EXPECT_EQ(p.objgrad, (std::vector<double>{1.5, -2.0}));
    // Without a BOUNDS section a continuous column gets [0, infinity), whereas variables added by
    // the loaders without bounds start at minus infinity.
    EXPECT_EQ(p.xlo, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(p.xup, (std::vector<double>{kInf, kInf}));
    EXPECT_EQ(p.varNames, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(vc->num_cons, 0);
}

// The fixture with every row and bound kind, against values stated by hand.
TEST_F(MpsReader, RowsRangesAndContinuousBounds)
{
    ASSERT_EQ(VR_load_mps_file(vc, fixture("lp_ranges.mps").c_str()), 0) << out.text;
    const Problem p = snapshot(vc);
    // FREEROW has no bound on either side but is still kept as a constraint with its name and its
    // place in the order.
    EXPECT_EQ(p.conNames, (std::vector<std::string>{"BALANCE", "CAPACITY", "DEMAND", "SPREAD", "FREEROW", "NEGRANGE"}));
    EXPECT_EQ(p.varNames, (std::vector<std::string>{"X1", "X2", "LONGCOLUMNNAME1", "X4", "X5", "X6"}));
    // E 4 range 2 -> [4, 6]; L 10 range -4 -> [6, 10]; G 1 range -3.5 ->
    // [1, 4.5]; L 3 -> [-inf, 3]; free row; E 6 range -1.5 -> [4.5, 6].
    EXPECT_EQ(p.clo, (std::vector<double>{4.0, 6.0, 1.0, -kInf, -kInf, 4.5}));
    EXPECT_EQ(p.cup, (std::vector<double>{6.0, 10.0, 4.5, 3.0, kInf, 6.0}));
    // X5 has both bounds at 1.25, a fixed variable; X6 ends as (-infinity, 0].
    EXPECT_EQ(p.xlo, (std::vector<double>{0.0, -3.0, -kInf, -kInf, 1.25, -kInf}));
    EXPECT_EQ(p.xup, (std::vector<double>{8.0, 5.0, kInf, 2.5, 1.25, 0.0}));
    EXPECT_EQ(p.objgrad, (std::vector<double>{1.5, -2.25, 0.125, 0.0, 0.0, 0.0}));
    EXPECT_EQ(p.objConstant, 7.5);
    EXPECT_EQ(p.jac.size(), 11u);
    // Keys are (constraint, variable): this is X2 in FREEROW, so a free row keeps its coefficients
    // too.
    EXPECT_EQ((p.jac.at({4, 1})), 3.0);
    EXPECT_EQ((p.jac.at({3, 2})), -1.0);
    EXPECT_EQ(p.goal, 0);
}

TEST_F(MpsReader, IntegerMarkersAndIntegerBounds)
{
    ASSERT_EQ(VR_load_mps_file(vc, fixture("mip_knapsack.mps").c_str()), 0) << out.text;
    const Problem p = snapshot(vc);
    // The BV column comes back as type 1 and not 2, since snapshot is called without
    // binaryAsInteger: the reader states a binary as an integer with bounds [0, 1].
    EXPECT_EQ(p.types, (std::vector<int>{1, 1, 1, 1, 1}));
    // ITEM1 no bound -> [0, 1]; ITEM2 UP 10 -> [0, 10]; ITEM3 LI 2 -> [2, inf];
    // SLACK BV -> [0, 1]; COUNT UI 6 -> [0, 6].
    EXPECT_EQ(p.xlo, (std::vector<double>{0.0, 0.0, 2.0, 0.0, 0.0}));
    // An integer column with no bound gets the upper bound 1, unlike a continuous one, and a lower
    // bound alone lifts that to infinity, as for ITEM3.
    EXPECT_EQ(p.xup, (std::vector<double>{1.0, 10.0, kInf, 1.0, 6.0}));
}

TEST_F(MpsReader, QuadraticObjectiveAndConstraints)
{
    ASSERT_EQ(VR_load_mps_file(vc, fixture("qcqp_small.mps").c_str()), 0) << out.text;
    const Problem p = snapshot(vc);
    // QUADOBJ (X, X, 2) and (X, Y, 0.5): x^2 + 0.5 x y, in Hessian form 2 and 0.5.
    EXPECT_EQ((p.quad.at({-1, 0, 0})), 2.0);
    // Only squares differ between coefficient and Hessian form; a product of two different
    // variables has the same value in both.
    EXPECT_EQ((p.quad.at({-1, 0, 1})), 0.5);
    // QCMATRIX values are the coefficients themselves: x^2 is held as 2.
    EXPECT_EQ((p.quad.at({0, 0, 0})), 2.0);
    EXPECT_EQ((p.quad.at({0, 0, 1})), 0.25);
    EXPECT_EQ((p.quad.at({1, 0, 1})), 1.0);
    // A diagonal value doubles on its way into Hessian form, so 6 here stands for 3 times the
    // square of variable 2.
    EXPECT_EQ((p.quad.at({1, 2, 2})), 6.0);
    EXPECT_EQ(p.quad.size(), 7u);
    // Type 2 is a constraint with quadratic terms; the loader tests see type 1 on a purely linear
    // one.
    EXPECT_EQ(vc->con_types[0], 2);
}

// Edge cases of the format and of the sound behaviours, each with the
// result, a fragment of the message and a check of what was built.
TEST_F(MpsReader, CaseTable)
{
    // The message is looked up as a fragment, so an empty one matches any output and such a row
    // does not test the text. A null check becomes an empty std::function and is skipped.
    struct Case {
        const char *what;
        std::string text;
        int result;
        const char *message;
        std::function<void(const Problem &, VR_context *)> check;
    };
    const std::string cols = "COLUMNS\n    x  obj  1  c1  1\n    y  c1  2\n";
    const std::string rowsC1 = std::string(kHead) + " L  c1\n";
    const std::vector<Case> cases = {
        {"OBJSENSE data line MAXIMIZE", "OBJSENSE\n    MAXIMIZE\n" + std::string(kHead) + "COLUMNS\n    x  obj  1\n", 0,
         "", [](const Problem &p, VR_context *) { EXPECT_EQ(p.goal, 1); }},
        {"OBJSENSE MAX on the header line", std::string(kHead) + "OBJSENSE MAX\nCOLUMNS\n    x  obj  1\n", 0, "",
         [](const Problem &p, VR_context *) { EXPECT_EQ(p.goal, 1); }},
        {"OBJSENSE MIN", std::string(kHead) + "OBJSENSE\n    MIN\nCOLUMNS\n    x  obj  1\n", 0, "",
         [](const Problem &p, VR_context *) { EXPECT_EQ(p.goal, 0); }},
        {"unknown sense", std::string(kHead) + "OBJSENSE\n    MAXIMUM\nCOLUMNS\n    x  obj  1\n", 32,
         "line 5, invalid objective sense: MAXIMUM", nullptr},
        {"second N row is a free constraint", std::string(kHead) + " N  free\n" + "COLUMNS\n    x  obj  1  free  2\n",
         0, "",
         [](const Problem &p, VR_context *) {
             // The first N row is the objective; the second becomes constraint 0 without bounds on
             // either side.
             EXPECT_EQ(p.clo, std::vector<double>{-kInf});
             EXPECT_EQ(p.cup, std::vector<double>{kInf});
         }},
        {"row type X", std::string(kHead) + " X  c1\n" + cols, 32, "line 4, invalid row type: X", nullptr},
        {"objective constant", rowsC1 + cols + "RHS\n    rhs  obj  5\n", 0, "",
         [](const Problem &p, VR_context *) { EXPECT_EQ(p.objConstant, -5.0); }},
        {"E with range -2", std::string(kHead) + " E  c1\n" + cols + "RHS\n    r  c1  3\nRANGES\n    r  c1  -2\n", 0,
         "",
         [](const Problem &p, VR_context *) {
             // For an E row the sign of the range gives the direction: right-hand side 3 with
             // range -2 gives [3 - 2, 3] = [1, 3], while a positive range extends upwards from the
             // right-hand side.
             EXPECT_EQ(p.clo, std::vector<double>{1.0});
             EXPECT_EQ(p.cup, std::vector<double>{3.0});
         }},
        {"L with range -2", rowsC1 + cols + "RHS\n    r  c1  3\nRANGES\n    r  c1  -2\n", 0, "",
         [](const Problem &p, VR_context *) {
             // For an L row only the size of the range counts: the lower bound is 3 - |-2| = 1,
             // the same as for a range of 2.
             EXPECT_EQ(p.clo, std::vector<double>{1.0});
             EXPECT_EQ(p.cup, std::vector<double>{3.0});
         }},
        {"lone MI", std::string(kHead) + "COLUMNS\n    x  obj  1\nBOUNDS\n MI b x\n", 0, "",
         [](const Problem &p, VR_context *) {
             EXPECT_EQ(p.xlo[0], -kInf);
             // MI with no upper bound beside it sets the upper bound to 0 and not to the default
             // infinity.
             EXPECT_EQ(p.xup[0], 0.0);
         }},
        {"MI and UP", std::string(kHead) + "COLUMNS\n    x  obj  1\nBOUNDS\n MI b x\n UP b x 4\n", 0, "",
         [](const Problem &p, VR_context *) {
             EXPECT_EQ(p.xlo[0], -kInf);
             // The UP line replaces the 0 that MI alone would leave, and the lower bound stays
             // infinite.
             EXPECT_EQ(p.xup[0], 4.0);
         }},
        {"QUADOBJ halves the diagonal",
         std::string(kHead) + "COLUMNS\n    x  obj  1\n    y  obj  1\nQUADOBJ\n    x  x  4\n    x  y  3\n", 0, "",
         [](const Problem &p, VR_context *) {
             // The objective is read as half the quadratic form: an entry of 4 on the diagonal
             // means 4 / 2 = 2 x^2, whose Hessian form is 4 again, so the stored value equals the
             // one in the file.
             EXPECT_EQ((p.quad.at({-1, 0, 0})), 4.0);  // 2 x^2
             // The pair is given once, for one triangle, so 3 is the whole coefficient of x y and
             // is not halved.
             EXPECT_EQ((p.quad.at({-1, 0, 1})), 3.0);  // 3 x y
         }},
        {"QCMATRIX sections apart",
         rowsC1 + " L  c2\n" + cols + "QCMATRIX c1\n    x  x  1\nRANGES\n    r  c1  1\nQCMATRIX c2\n    y  y  1\n", 32,
         "Quadratic constraints must be contiguously specified", nullptr},
        {"bound on an unknown column", std::string(kHead) + "COLUMNS\n    x  obj  1\nBOUNDS\n UP b z 4\n", 32,
         "UP is not a valid identifier for bounds", nullptr},
        {"unknown bound type", std::string(kHead) + "COLUMNS\n    x  obj  1\nBOUNDS\n SC b x 4\n", 32,
         "SC is not a valid identifier for bounds", nullptr},
        {"split column", std::string(kHead) + "COLUMNS\n    x  obj  1\n    y  obj  1\n    x  obj  1\n", 32,
         "line 7, column name given twice", nullptr},
        {"value that is not a number", rowsC1 + "COLUMNS\n    x  obj  1  c1  two\n", 32, "line 6, invalid number: two",
         nullptr},
        {"NaN value", rowsC1 + "COLUMNS\n    x  obj  nan\n", 32, "line 6, invalid number: nan", nullptr},
        {"number with trailing text", rowsC1 + cols + "RHS\n    r  c1  3x\n", 32, "line 9, invalid number: 3x",
         nullptr},
        {"infinite right-hand side is an absent bound", rowsC1 + cols + "RHS\n    r  c1  1e400\n", 0, "",
         [](const Problem &p, VR_context *) { EXPECT_EQ(p.cup, std::vector<double>{kInf}); }},
        {"over-long token", std::string(kHead) + "COLUMNS\n    " + std::string(128, 'x') + "  obj  1\n", 32,
         "line 5, name or value longer than 127 characters", nullptr},
        {"127 characters are fine", std::string(kHead) + "COLUMNS\n    " + std::string(127, 'x') + "  obj  1\n", 0, "",
         [](const Problem &p, VR_context *) { EXPECT_EQ(p.varNames[0].size(), 127u); }},
        {"duplicate row name", rowsC1 + " G  c1\n" + cols, 32, "line 5, row name given twice: c1", nullptr},
        {"row named like the objective", std::string(kHead) + " L  obj\n" + cols, 32, "row name given twice: obj",
         nullptr},
        {"unknown row in COLUMNS", rowsC1 + "COLUMNS\n    x  obj  1  c9  1\n", 32, "line 6, invalid row name: c9",
         nullptr},
        {"unknown row in RHS", rowsC1 + cols + "RHS\n    r  c9  1\n", 32, "line 9, invalid row name: c9", nullptr},
        {"unknown row in RANGES, second pair", rowsC1 + cols + "RANGES\n    r  c1  1  c9  1\n", 32,
         "line 9, invalid row name: c9", nullptr},
        {"unknown column in QUADOBJ", std::string(kHead) + "COLUMNS\n    x  obj  1\nQUADOBJ\n    x  q  1\n", 32,
         "line 7, invalid column name: q", nullptr},
        {"unknown row of QCMATRIX", rowsC1 + cols + "QCMATRIX c9\n    x  x  1\n", 32, "line 8, invalid row name: c9",
         nullptr},
        {"wrong field count in COLUMNS", rowsC1 + "COLUMNS\n    x  obj  1  c1\n", 32,
         "ERROR: invalid number of columns in MPS file:", nullptr},
        {"wrong field count in RHS", rowsC1 + cols + "RHS\n    c1  3\n", 32,
         "ERROR: Incorrect RHS in MPS file:", nullptr},
        {"unsupported section", std::string(kHead) + "SOS\n", 32, "ERROR: MPS flag SOS is not supported by Vorano.",
         nullptr},
        {"section given twice", std::string(kHead) + cols + "ROWS\n L  c2\n", 32, "line 7, section given twice: ROWS",
         nullptr},
        {"comment lines inside a section", rowsC1 + "COLUMNS\n    x  obj  1\n* note\n    y  c1  2\n", 0, "",
         [](const Problem &p, VR_context *) { EXPECT_EQ(p.varNames.size(), 2u); }},
        {"carriage returns and tabs", "NAME\r\nROWS\r\n N\tobj\r\nCOLUMNS\r\n\tx\tobj\t2\r\nENDATA\r\n", 0, "",
         [](const Problem &p, VR_context *) { EXPECT_EQ(p.objgrad, std::vector<double>{2.0}); }},
        {"no ROWS section", "NAME\nCOLUMNS\n    x  obj  1\n", 32, "has no ROWS section", nullptr},
        {"unknown marker", std::string(kHead) + "COLUMNS\n    m  'MARKER'  'SOSORG'\n", 32, "unsupported marker",
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An instance that already holds a problem refuses a load, so each row needs a new one;
        // the one from SetUp, or from the row before, is freed first.
        VR_free(&vc);
        out.text.clear();
        vc = newInstance(&out);
        EXPECT_EQ(read(c.text), c.result) << out.text;
        EXPECT_NE(out.text.find(c.message), std::string::npos) << out.text;
        if (c.result == 32) {
            // Nothing was built from a file with a syntax error.
            EXPECT_EQ(vc->num_vars, 0);
            EXPECT_EQ(vc->num_cons, 0);
        }
        if (c.check) c.check(snapshot(vc), vc);
    }
}

TEST_F(MpsReader, RefusesAnInstanceThatHoldsAProblem)
{
    // A single constraint without any variable is enough to make the instance count as holding a
    // problem.
    ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    // The result codes keep the causes apart: 8 for an instance in use, 32 for a file that cannot
    // be read or parsed, 16 for a failed definition call.
    EXPECT_EQ(read(std::string(kHead) + "COLUMNS\n    x  obj  1\n"), 8);
    EXPECT_NE(out.text.find("ERROR: Problem vc should be empty"), std::string::npos);
    EXPECT_EQ(vc->num_vars, 0);

    Sink s2;
    VR_context *withVars = newInstance(&s2);
    ASSERT_EQ(VR_add_vars(withVars, 2, nullptr), 0);
    EXPECT_EQ(VR_load_mps_file(withVars, fixture("lp_ranges.mps").c_str()), 8);
    VR_free(&withVars);
}

TEST_F(MpsReader, MissingFileAndFailedDefinitionCalls)
{
    EXPECT_EQ(VR_load_mps_file(vc, "/nonexistent/dir/none.mps"), 32);
    EXPECT_EQ(out.text, "ERROR: file /nonexistent/dir/none.mps not found.\n");
    // A null path gives the same code as a missing file.
    EXPECT_EQ(VR_load_mps_file(vc, nullptr), 32);

    // An instance that refuses every call makes the definition calls fail.
    vc->api_error = 1;
    // The two failed reads above built nothing, so vc is still empty and this load gets past the
    // check for an empty instance; the file is read, and the refused definition calls then give
    // 16.
    EXPECT_EQ(VR_load_mps_file(vc, fixture("qp_max.mps").c_str()), 16);
}

// What is not a regular file is not found (reading a directory finds
// nothing, a device never ends), and a line without end is refused at its
// line: reading always ends, with nothing built.
TEST_F(MpsReader, OnlyRegularFilesWithBoundedLinesAreRead)
{
    char dirTemplate[] = "/tmp/vrmpsdirXXXXXX";
    // mkdtemp writes the chosen name back into its argument, so the array must be writable and is
    // copied to dir afterwards.
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const std::string fifo = dir + "/pipe.mps";
    // Opening a pipe for reading blocks until a writer appears, and none does here: a reader that
    // opened the path before checking its kind would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {dir, std::string("/dev/zero"), std::string("/dev/null"), fifo}) {
        SCOPED_TRACE(path);
        out.text.clear();
        EXPECT_EQ(VR_load_mps_file(vc, path.c_str()), 32);
        EXPECT_EQ(out.text, "ERROR: file " + path + " not found.\n");
    }
    // The pipe has to go first, because rmdir removes only an empty directory.
    std::remove(fifo.c_str());
    rmdir(dir.c_str());

    const std::string columns = "COLUMNS\n    x  obj  1\n";
    struct Case {
        std::string text;
        int rc;
        const char *message;
    } cases[] = {
        // the bound itself is taken (a comment line of 65536 characters)
        {std::string(kHead) + "*" + std::string(65535, 'c') + "\n" + columns, 0, ""},
        {std::string(kHead) + "*" + std::string(65536, 'c') + "\n" + columns, 32,
         "ERROR: line 4 of the MPS file is longer than 65536 characters.\n"},
        {std::string(kHead) + columns + std::string(300000, ' '), 32,
         "ERROR: line 6 of the MPS file is longer than 65536 characters.\n"},
    };
    for (const Case &c : cases) {
        VR_free(&vc);
        vc = newInstance(&out);
        out.text.clear();
        EXPECT_EQ(read(c.text), c.rc) << out.text;
        // The whole output is compared, so the accepted text must produce no message at all.
        EXPECT_EQ(out.text, c.message);
        EXPECT_EQ(vc->num_vars, c.rc == 0 ? 1 : 0);
    }
}

// Sections may come in any order: each reads as in the usual order (a
// section that refers to one not yet read is read at the end). The usual
// order is checked against values stated by hand.
TEST_F(MpsReader, SectionsInAnyOrderReadTheSame)
{
    // Each piece starts with its own section header and ends with a line feed, so the pieces can
    // be joined in any order.
    const std::string sense = "OBJSENSE\n    MAX\n";
    const std::string rows = "ROWS\n N  obj\n E  c1\n L  c2\n";
    // The markers enclose y alone, which makes y integer and leaves x continuous.
    const std::string columns =
        "COLUMNS\n    x  obj  1  c1  1\n    MARKER  'MARKER'  'INTORG'\n    y  c1  2  c2  1\n"
        "    MARKER  'MARKER'  'INTEND'\n";
    const std::string rhs = "RHS\n    r  c1  3  c2  4\n    r  obj  5\n";
    const std::string ranges = "RANGES\n    g  c1  2\n    g  c2  1.5\n";
    const std::string bounds = "BOUNDS\n UP b x 4\n LI b y -1\n";
    const std::string quadobj = "QUADOBJ\n    x  x  2\n    x  y  1\n";
    // The two matrices stay together as one piece, because QCMATRIX sections that are apart are
    // refused. They name c2 before c1, against the order of the rows, so the terms must be
    // assigned by row name.
    const std::string qc = "QCMATRIX c2\n    x  x  1\nQCMATRIX c1\n    y  y  3\n";
    ASSERT_EQ(read("NAME T\n" + sense + rows + columns + rhs + ranges + bounds + quadobj + qc + "ENDATA\n"), 0)
        << out.text;
    const Problem usual = snapshot(vc);
    EXPECT_EQ(usual.goal, 1);
    // A right-hand side on the objective row is subtracted, so 5 in the file becomes a constant of
    // -5.
    EXPECT_EQ(usual.objConstant, -5.0);
    EXPECT_EQ(usual.types, (std::vector<int>{0, 1}));
    EXPECT_EQ(usual.xlo, (std::vector<double>{0.0, -1.0}));
    // The LI line on y takes away the upper bound of 1 that an integer column without bounds would
    // get.
    EXPECT_EQ(usual.xup, (std::vector<double>{4.0, kInf}));
    EXPECT_EQ(usual.clo, (std::vector<double>{3.0, 2.5}));  // E 3 range 2 -> [3, 5]; L 4 range 1.5 -> [2.5, 4]
    EXPECT_EQ(usual.cup, (std::vector<double>{5.0, 4.0}));
    EXPECT_EQ(usual.jac, (std::map<std::pair<int, int>, double>{{{0, 0}, 1.0}, {{0, 1}, 2.0}, {{1, 1}, 1.0}}));
    // Two terms come from QUADOBJ and one from each QCMATRIX section.
    EXPECT_EQ(usual.quad.size(), 4u);

    // The first order is the usual one reversed, so there each section comes before the ones it
    // refers to.
    const std::vector<std::vector<std::string>> orders = {
        {qc, quadobj, bounds, ranges, rhs, columns, rows, sense},
        {columns, bounds, rows, sense, qc, rhs, quadobj, ranges},
        {rows, ranges, qc, rhs, quadobj, columns, sense, bounds},
        {rows, columns, bounds, rhs, qc, ranges, sense, quadobj},
    };
    for (const auto &order : orders) {
        std::string text = "NAME T\n";
        for (const std::string &s : order) text += s;
        VR_free(&vc);
        out.text.clear();
        vc = newInstance(&out);
        ASSERT_EQ(read(text + "ENDATA\n"), 0) << out.text << text;
        const Problem p = snapshot(vc);
        // Problem's comparison covers names, types, bounds, terms, goal and constant, so an order
        // that lost or shifted any of them would show up here.
        EXPECT_EQ(p, usual) << describeDifference(p, usual) << "\n" << text;
    }
}

// A file with several errors reports one: an error in the layout of the
// file (wherever it is) before any in a section's contents, and among
// those the first in the usual order of the sections, whatever order the
// file gives them.
TEST_F(MpsReader, TheErrorReportedIsTheFirstInReadingOrder)
{
    const std::string rows = "ROWS\n N  obj\n L  c1\n";
    const std::string badColumns = "COLUMNS\n    x  obj  1  c9  1\n";  // unknown row c9
    const std::string columns = "COLUMNS\n    x  obj  1  c1  1\n";
    const std::string badRhs = "RHS\n    r  c8  1\n";     // unknown row c8
    const std::string badBounds = "BOUNDS\n UP b z 4\n";  // unknown column z
    // OBJSENSE is first in the usual order, so its error wins even when the section stands last in
    // the file.
    const std::string badSense = "OBJSENSE\n    UPWARDS\n";
    // Each text holds two errors; reported must appear in the output and notReported must not. In
    // the BOUNDS case, for example, the right-hand side error wins although it stands later in the
    // file, because RHS is read before BOUNDS.
    struct Case {
        const char *what;
        std::string text;
        const char *reported;
        const char *notReported;
    } cases[] = {
        {"layout error after a content error", rows + badColumns + "BOUNDS\n UP b " + std::string(128, 'z') + " 4\n",
         "name or value longer than 127 characters", "invalid row name"},
        {"unsupported section after a content error", rows + badColumns + "SOS\n", "MPS flag SOS is not supported",
         "invalid row name"},
        {"content error of an earlier section given later", rows + columns + badRhs + badSense,
         "invalid objective sense: UPWARDS", "invalid row name"},
        {"bounds before a bad right-hand side", rows + columns + badBounds + badRhs, "invalid row name: c8",
         "not a valid identifier for bounds"},
        {"two errors in one section", rows + "COLUMNS\n    x  obj  1  c9  1\n    y  c8  1\n", "invalid row name: c9",
         "c8"},
        {"columns before rows with an error in both", badColumns + "ROWS\n N  obj\n Q  c1\n", "invalid row type: Q",
         "invalid row name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VR_free(&vc);
        out.text.clear();
        vc = newInstance(&out);
        EXPECT_EQ(read("NAME T\n" + c.text + "ENDATA\n"), 32);
        EXPECT_NE(out.text.find(c.reported), std::string::npos) << out.text;
        // Finding nothing is the pass here: the reader stops at one error and does not list the
        // others.
        EXPECT_EQ(out.text.find(c.notReported), std::string::npos) << out.text;
        EXPECT_EQ(vc->num_vars, 0);
    }
}

// A file larger than what the reader takes in at a time (4 MiB), with lines
// ending in carriage return and line feed and one such pair split by the
// edge of the first read: every term arrives, none twice.
TEST_F(MpsReader, LargeFileReadInPartsKeepsEveryLine)
{
    const int n = 200000;
    // The values are 0.5 to 6.5 in steps of 1, which a double and the six decimals of to_string
    // both hold exactly, so the comparison below can use plain inequality. For j = 10 it is 3.5.
    auto coef = [](int j) { return 0.5 + j % 7; };
    std::string body = "ROWS\r\n N  obj\r\n L  c1\r\nCOLUMNS\r\n";
    for (int j = 0; j < n; ++j) {
        const std::string name = "column_with_a_long_name_" + std::to_string(j);
        body += "    " + name + "  obj  " + std::to_string(coef(j)) + "  c1  " + std::to_string(j % 3 + 1) + "\r\n";
    }
    body += "RHS\r\n    r  c1  7\r\nENDATA\r\n";
    // A first comment line long enough that a carriage return sits on the
    // last byte of the first read.
    const size_t edge = (size_t{4} << 20) - 1;
    const size_t head = std::string("NAME T\r\n").size();
    // The comment line put in front takes pad + 3 bytes: the asterisk, the padding, and the
    // carriage return with its line feed. The byte at q in body thus lands at head + 3 + pad + q.
    // Searching backwards from edge - head - 3 finds the nearest carriage return that needs no
    // negative padding, and pad makes up the difference.
    size_t q = body.rfind('\r', edge - head - 3);
    ASSERT_NE(q, std::string::npos);
    const size_t pad = edge - head - 3 - q;
    // With its asterisk the padded comment must stay within the 65536 characters a line may have,
    // or the file would be refused for its length.
    ASSERT_LE(pad, 65535u);
    const std::string text = "NAME T\r\n*" + std::string(pad, 'c') + "\r\n" + body;
    // Checks the construction itself: without the pair exactly across the edge, the test would
    // pass without covering the split.
    ASSERT_EQ(text[edge], '\r');
    ASSERT_EQ(text[edge + 1], '\n');
    // More than 8 MiB means at least three reads, so one of them both starts and ends inside the
    // text.
    ASSERT_GT(text.size(), size_t{8} << 20);

    ASSERT_EQ(read(text), 0) << out.text;
    ASSERT_EQ(vc->num_vars, n);
    ASSERT_EQ(vc->num_cons, 1);
    const Problem p = snapshot(vc);
    // Mismatches are counted and tested once, so a fault that hits many lines gives one failure
    // and not hundreds of thousands.
    int wrong = 0;
    for (int j = 0; j < n; ++j) {
        if (p.varNames[j] != "column_with_a_long_name_" + std::to_string(j)) ++wrong;
        if (p.objgrad[j] != coef(j)) ++wrong;
        // find instead of at, so a missing term is counted and does not throw.
        const auto it = p.jac.find({0, j});
        // snapshot adds up duplicate terms, so a line read twice would show as a doubled value.
        if (it == p.jac.end() || it->second != j % 3 + 1) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    // The loop looks for missing and wrong terms; the size rules out extra ones.
    EXPECT_EQ(p.jac.size(), static_cast<size_t>(n));
    EXPECT_EQ(p.cup, std::vector<double>{7.0});
}

// A short text is read through a buffer sized by its length. A text longer
// than its size said (a file that grew while it was read) still reads whole,
// and an over-long line is still refused.
TEST_F(MpsReader, SizeHintSmallerThanTheTextChangesNothing)
{
    const std::string columns = "COLUMNS\n    x  obj  1  c  2\n    y  obj  3\n";
    const std::string rhs = "RHS\n    r  c  4\nENDATA\n";
    const std::string good = std::string(kHead) + " L  c\n*" + std::string(30000, 'c') + "\n" + columns + rhs;
    const std::string bad = std::string(kHead) + " L  c\n*" + std::string(70000, 'c') + "\n" + columns + rhs;
    // Feeds vrMpsParse straight from memory, so the size hint can be chosen freely, which a load
    // from a file does not allow.
    auto parse = [this](const std::string &text, size_t hint, MpsProblem *p) {
        size_t at = 0;
        const MpsSource source = [&](char *to, size_t room) {
            // Hands out at most what is left, so at stops at the end of the text and later calls
            // return 0, which marks the end of the input.
            const size_t n = std::min(room, text.size() - at);
            std::memcpy(to, text.data() + at, n);
            at += n;
            return n;
        };
        out.text.clear();
        return vrMpsParse(vc, source, p, hint);
    };
    // No hint, one far too small, the exact length and one byte more, so both sides of the exact
    // fit are tried. For the longer bad text all four are too small.
    for (const size_t hint : {size_t{0}, size_t{16}, good.size(), good.size() + 1}) {
        SCOPED_TRACE(hint);
        MpsProblem p;
        ASSERT_EQ(parse(good, hint, &p), 0) << out.text;
        ASSERT_EQ(p.varNames.size(), 2u);
        EXPECT_EQ(p.objCoefs, (std::vector<double>{1.0, 3.0}));
        EXPECT_EQ(p.conUp, std::vector<double>{4.0});
        EXPECT_EQ(p.jac.size(), 1u);
        // A separate target keeps what the refused parse may leave behind out of the accepted
        // result.
        MpsProblem q;
        EXPECT_EQ(parse(bad, hint, &q), 32);
        EXPECT_EQ(out.text, "ERROR: line 5 of the MPS file is longer than 65536 characters.\n");
    }
}

// A huge finite coefficient read from a file: the small QCQP's ball row gets
// -1e308 on z, so at any start with z >= 2 (the interior start of z in
// [0, 4] among them) the row's value overflows. The solve ends with the
// evaluation error and names the row the user wrote, whatever solver row
// holds it, with the presolve on and off.
TEST_F(MpsReader, HugeCoefficientEndsTheSolveWithTheUndefinedRowNamed)
{
    // -1e308 is itself a finite double, so the file loads without complaint. The overflow comes
    // with the evaluation: at z = 2 the term is -2e308, beyond the largest double of about
    // 1.798e308.
    const std::string text =
        "NAME          QCQP\nROWS\n N  OBJ\n L  BALL\n G  HYPER\n E  LIN\nCOLUMNS\n"
        "    X         OBJ       1.0            LIN       1.0\n"
        "    Y         OBJ       -1.0           LIN       1.0\n"
        "    Z         BALL      -1e308\n"
        "RHS\n    RHS       BALL      9.0            HYPER     1.0\n    RHS       LIN       1.0\n"
        "BOUNDS\n FR BND       X\n FR BND       Y\n UP BND       Z         4.0\n"
        "QUADOBJ\n    X         X         2.0\n    X         Y         0.5\n"
        "QCMATRIX BALL\n    X         X         1.0\n    Y         Y         1.0\n    X         Y         0.25\n"
        "QCMATRIX HYPER\n    X         Y         1.0\n    Z         Z         3.0\nENDATA\n";
    for (int presolve : {VR_PRESOLVE_YES, VR_PRESOLVE_NO}) {
        // Runs the fixture's own steps again to get an unused instance for each setting; the
        // framework's TearDown later frees the last one.
        TearDown();
        out.text.clear();
        SetUp();
        ASSERT_EQ(read(text), 0) << out.text;
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_PRESOLVE, presolve), 0);
        EXPECT_EQ(VR_solve(vc), VR_RC_EVAL_ERR) << out.text;
        EXPECT_NE(out.text.find("ERROR: Constraint BALL is undefined at the initial point.\n"), std::string::npos)
            << "presolve " << presolve << "\n"
            << out.text;
    }
}

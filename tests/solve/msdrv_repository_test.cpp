// The multistart repository of feasible points: replacement of the worst
// point, duplicates, the orders of the file and its exact text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "solve/msdrv_fixture.h"
#include "solve/msdrv_repository.h"

namespace {

using vrtest::MsInstance;

// Gives an empty string when the file cannot be opened, so a missing file shows up as a text
// mismatch. Tests that must tell a missing file from an empty one ask std::filesystem::exists
// instead.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The objective lines of the file in order.
std::vector<std::string> objLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // The blank after "obj" in the prefix keeps "objGoal = MINIMIZE" out, and rfind with position
    // 0 looks only at the start of the line.
    while (std::getline(in, line))
        if (line.rfind("obj = ", 0) == 0) lines.push_back(line);
    return lines;
}

// Gives each test a temporary output directory of its own and a prepared two-variable instance.
// The tests construct the repository themselves, because capacity, goal and tolerance differ, and
// hand it back to MSREPdestruct.
class MsRepository : public ::testing::Test {
protected:
    // The output directory is set here, ahead of prepare() in SetUp, so that the repository file
    // lands in dir_, where file() looks for it.
    MsRepository() : inst_(vrtest::bowl(2)) { inst_.setText("outdir", dir_.path().c_str()); }
    void SetUp() override { inst_.prepare(); }
    std::string file() const { return dir_.file(kMsRepositoryFile); }
    // Offers the point (k, k) with multipliers zero and the given values.
    void offer(MSREP *r, double k, double obj, int solve, double feasAbs = 0.0, double feasRel = 0.0,
               double optAbs = 0.0, double optRel = 0.0)
    {
        const double x[2] = {k, k};
        // One multiplier for the single constraint and one for each of the two variables, 1 + 2 =
        // 3.
        const double lambda[3] = {0.0, 0.0, 0.0};
        MSREPaddPoint(r, inst_.vc(), x, lambda, 0, solve, obj, feasAbs, feasRel, optAbs, optRel);
    }

    // Declared before inst_ and therefore destroyed after it, so the directory outlives the
    // instance that is pointed at it.
    vrtest::TempDir dir_;
    MsInstance inst_;
};

TEST_F(MsRepository, CapacityThreeFedFiveToOneKeepsTheBestThreeAndListsThemBestFirst)
{
    // Capacity 3, goal 0 (written to the file as MINIMIZE), two variables, one constraint, and
    // 1e-6 as the tolerance for duplicates.
    MSREP *r = MSREPconstruct(inst_.vc(), 3, 1, 0, 2, 1, 1e-6);
    ASSERT_NE(r, nullptr);
    // Offers 5, 4 and 3 fill the slots in that order. Then 2 takes the slot of 5, giving 2, 4, 3,
    // and 1 takes the slot of 4, giving 2, 1, 3.
    for (int k = 5; k >= 1; --k) offer(r, k, k, 6 - k);
    ASSERT_EQ(r->num_points, 3);
    // The arrays in memory keep slot order and are not sorted; only the file lists the points from
    // best to worst.
    EXPECT_EQ(r->obj, (std::vector<double>{2.0, 1.0, 3.0}));
    EXPECT_EQ(objLines(readFile(file())),
              (std::vector<std::string>{"obj =   1.0000000000000000e+00", "obj =   2.0000000000000000e+00",
                                        "obj =   3.0000000000000000e+00"}));
    MSREPdestruct(r);
}

TEST_F(MsRepository, FileTextOfOnePoint)
{
    MSREP *r = MSREPconstruct(inst_.vc(), 2, 1, 0, 2, 1, 1e-6);
    ASSERT_NE(r, nullptr);
    // The constructor already writes the header, before a point is offered.
    EXPECT_EQ(readFile(file()),
              "// Vorano 14.1.0 Multi-start Repository for feasible points.\n"
              "// Each point contains information about the problem and the point.\n"
              "// Points are sorted by objective value, from best to worst.\n\n");
    const double x[2] = {1.5, -2.0};
    const double lambda[3] = {0.5, 0.0, -0.25};
    // Every value differs from the others next to it, so two swapped arguments would show in the
    // text: status -100, solve number 7, objective 1, then the absolute and relative feasibility
    // errors and the two optimality errors.
    MSREPaddPoint(r, inst_.vc(), x, lambda, -100, 7, 1.0, 1e-3, 2e-4, 0.5, 0.125);
    // The header still stands only once after the offer. Objective, coordinates and multipliers
    // carry 17 significant digits, enough to read a double back exactly, in a field of 24
    // characters; the errors carry three digits in a field of 10. A minus sign uses up one of the
    // padding blanks.
    EXPECT_EQ(readFile(file()),
              "// Vorano 14.1.0 Multi-start Repository for feasible points.\n"
              "// Each point contains information about the problem and the point.\n"
              "// Points are sorted by objective value, from best to worst.\n\n"
              "\n// Next feasible point.\n"
              "numVars = 2\n"
              "numCons = 1\n"
              "objGoal = MINIMIZE\n"
              "obj =   1.0000000000000000e+00\n"
              "voranoStatus = -100\n"
              "localSolveNumber = 7\n"
              "feasibleErrorAbsolute =   1.00e-03\n"
              "feasibleErrorRelative =   2.00e-04\n"
              "optimalityErrorAbsolute =   5.00e-01\n"
              "optimalityErrorRelative =   1.25e-01\n"
              "x[0] =   1.5000000000000000e+00\n"
              "x[1] =  -2.0000000000000000e+00\n"
              "lambda[0] =   5.0000000000000000e-01\n"
              "lambda[1] =   0.0000000000000000e+00\n"
              "lambda[2] =  -2.5000000000000000e-01\n");
    MSREPdestruct(r);
}

TEST_F(MsRepository, DuplicateOfferChangesNothingAndDoesNotRewriteTheFile)
{
    MSREP *r = MSREPconstruct(inst_.vc(), 3, 1, 0, 2, 1, 1e-6);
    offer(r, 1.0, 4.0, 1);
    // With the file gone, a rewrite by the next offer would create it again, so its absence
    // afterwards proves that nothing was written.
    std::filesystem::remove(file());
    offer(r, 1.0 + 1e-9, 4.0 + 1e-9, 2);  // within ms_savetol
    EXPECT_EQ(r->num_points, 1);
    // The first offer's solve number stays: a duplicate does not refresh the stored record.
    EXPECT_EQ(r->localSolveNumber[0], 1);
    EXPECT_FALSE(std::filesystem::exists(file()));
    MSREPdestruct(r);
}

TEST_F(MsRepository, ZeroToleranceTakesOnlyExactlyEqualPointsAsTheSame)
{
    MSREP *r = MSREPconstruct(inst_.vc(), 3, 1, 0, 2, 1, 0.0);
    offer(r, 1.0, 4.0, 1);
    // 1e-12 is far above the spacing of doubles near 1, so this point really differs from the
    // first one and counts as new.
    offer(r, 1.0 + 1e-12, 4.0, 2);
    EXPECT_EQ(r->num_points, 2);
    // Equal to the first point bit for bit. One of the three slots is still free, so the count
    // stays at 2 because of the match and not for want of room.
    offer(r, 1.0, 4.0, 3);
    EXPECT_EQ(r->num_points, 2);
    MSREPdestruct(r);
}

TEST_F(MsRepository, NoCapacityMakesNoFileAndIgnoresOffers)
{
    // Capacity zero is a valid request: the caller gets a record that accepts calls and stores
    // nothing, unlike the negative capacity below, which yields null.
    MSREP *r = MSREPconstruct(inst_.vc(), 0, 1, 0, 2, 1, 1e-6);
    ASSERT_NE(r, nullptr);
    offer(r, 1.0, 1.0, 1);
    EXPECT_EQ(r->num_points, 0);
    EXPECT_FALSE(std::filesystem::exists(file()));
    MSREPdestruct(r);
    // Sizes the record cannot hold: no record and no file.
    EXPECT_EQ(MSREPconstruct(inst_.vc(), -1, 1, 0, 2, 1, 1e-6), nullptr);
    // At least one variable is needed, whereas zero constraints are accepted, as the variable name
    // test below shows; only a negative count is refused.
    EXPECT_EQ(MSREPconstruct(inst_.vc(), 3, 1, 0, 0, 1, 1e-6), nullptr);
    EXPECT_EQ(MSREPconstruct(inst_.vc(), 3, 1, 0, 2, -1, 1e-6), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(MsRepository, FullRepositoryReplacesTheWorstByAnEqualOffer)
{
    MSREP *r = MSREPconstruct(inst_.vc(), 2, 1, 0, 2, 1, 1e-6);
    offer(r, 1.0, 1.0, 1);
    offer(r, 2.0, 2.0, 2);
    // The coordinates differ from those of the second point, so this is no duplicate. A tie with
    // the worst is enough to replace it, and the newcomer takes over slot 1 while the best point
    // keeps slot 0.
    offer(r, 3.0, 2.0, 3);  // the worst's objective and errors
    EXPECT_EQ(r->localSolveNumber, (std::vector<int32_t>{1, 3}));
    offer(r, 4.0, 2.5, 4);  // worse than both: dropped
    EXPECT_EQ(r->localSolveNumber, (std::vector<int32_t>{1, 3}));
    // Same objective and feasibility, smaller optimality error: replaces.
    offer(r, 5.0, 2.0, 5, 0.0, 0.0, -1.0);
    EXPECT_EQ(r->localSolveNumber, (std::vector<int32_t>{1, 5}));
    MSREPdestruct(r);
}

TEST_F(MsRepository, FeasibilityGoalOrdersByTheFeasibilityError)
{
    // Goal 2 is the feasibility goal, written to the file as FEASIBLE.
    MSREP *r = MSREPconstruct(inst_.vc(), 3, 1, 2, 2, 1, 1e-6);
    // The absolute feasibility errors 0.3, 0.1 and 0.2 give the order 5, 3, 1 of the objectives,
    // the exact reverse of what sorting by objective would give.
    offer(r, 1.0, 1.0, 1, 0.3);
    offer(r, 2.0, 5.0, 2, 0.1);
    offer(r, 3.0, 3.0, 3, 0.2);
    const std::string text = readFile(file());
    EXPECT_EQ(objLines(text),
              (std::vector<std::string>{"obj =   5.0000000000000000e+00", "obj =   3.0000000000000000e+00",
                                        "obj =   1.0000000000000000e+00"}));
    EXPECT_NE(text.find("objGoal = FEASIBLE\n"), std::string::npos);
    MSREPdestruct(r);
}

TEST(MsRepositoryNames, VariableNamesStandRightAlignedInFifteenCharacters)
{
    vrtest::TempDir dir;
    MsInstance inst(vrtest::bowl(2));
    inst.setText("outdir", dir.path().c_str());
    const char *names[] = {"alpha", "a_rather_long_name"};
    ASSERT_EQ(VR_set_var_names_all(inst.vc(), names), 0);
    inst.prepare();
    // Goal 1 is written as MAXIMIZE. With no constraints the multipliers are just the two of the
    // variables.
    MSREP *r = MSREPconstruct(inst.vc(), 1, 1, 1, 2, 0, 1e-6);
    const double x[2] = {1.5, 2.0};
    const double lambda[2] = {0.0, 0.0};
    MSREPaddPoint(r, inst.vc(), x, lambda, 0, 1, 3.0, 0.0, 0.0, 0.0, 0.0);
    const std::string text = readFile(dir.file(kMsRepositoryFile));
    EXPECT_NE(text.find("objGoal = MAXIMIZE\n"), std::string::npos);
    // Ten blanks and the five letters of "alpha" make fifteen characters. The leading newline in
    // the pattern pins the start of the line, so a wider padding would not match.
    EXPECT_NE(text.find("\n          alpha =   1.5000000000000000e+00\n"), std::string::npos) << text;
    // Fifteen is a minimum width: this name has 18 characters and is written whole, without
    // padding.
    EXPECT_NE(text.find("\na_rather_long_name =   2.0000000000000000e+00\n"), std::string::npos) << text;
    MSREPdestruct(r);
}

}  // namespace

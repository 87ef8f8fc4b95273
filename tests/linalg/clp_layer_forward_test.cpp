// The forwarding entries of the Clp layer, as tables checked against the same
// questions put to Clp's C++ model directly (a model loaded and solved the
// same way), and against hand-worked answers where Clp itself is the thing
// forwarded to.
#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "linalg/clp_layer.h"
#include "linalg/clp_test_util.h"

using namespace vrnclp;
using namespace clptest;

namespace {

// Every scalar and array query of a solved model, ours and Clp's side by side.
TEST(ClpLayerForward, QueriesMatchClpsOwnModel)
{
    // The LP minimises -x0 - 2 x1 + x2 subject to x0 + x1 + x2 <= 4 and x0 + 3 x1 <= 6, with
    // variables between 0 and 10. Both rows bind at (3, 1, 0), which gives -3 - 2 + 0 = -5.
    const Lp lp = smallLp();
    Handle a;
    ASSERT_EQ(load(a.h, lp), 0);
    ASSERT_EQ(Clp_initialSolve(a.h), 0);
    Oracle o(lp);
    // A reference into the oracle, so o has to stay alive as long as m and the pointers taken from
    // it are used.
    const ClpSimplex &m = o.m;
    ASSERT_EQ(m.status(), 0);

    // Both sides return double, which lets counts, flags and real values share one table and one
    // comparison.
    struct Scalar {
        const char *what;
        std::function<double()> ours, clps;
    };
    // The lambdas capture by reference and run only in the loop below, after both models have been
    // solved, so they read the final state.
    const std::vector<Scalar> scalars = {
        {"numberRows", [&] { return Clp_numberRows(a.h); }, [&] { return m.numberRows(); }},
        {"numberColumns", [&] { return Clp_numberColumns(a.h); }, [&] { return m.numberColumns(); }},
        {"primalTolerance", [&] { return Clp_primalTolerance(a.h); }, [&] { return m.primalTolerance(); }},
        {"dualTolerance", [&] { return Clp_dualTolerance(a.h); }, [&] { return m.dualTolerance(); }},
        {"dualObjectiveLimit", [&] { return Clp_dualObjectiveLimit(a.h); }, [&] { return m.dualObjectiveLimit(); }},
        {"objectiveOffset", [&] { return Clp_objectiveOffset(a.h); }, [&] { return m.objectiveOffset(); }},
        {"numberIterations", [&] { return Clp_numberIterations(a.h); }, [&] { return m.numberIterations(); }},
        {"maximumIterations", [&] { return maximumIterations(a.h); }, [&] { return m.maximumIterations(); }},
        {"maximumSeconds", [&] { return Clp_maximumSeconds(a.h); }, [&] { return m.maximumSeconds(); }},
        {"hitMaximumIterations", [&] { return Clp_hitMaximumIterations(a.h); },
         [&] { return m.hitMaximumIterations(); }},
        {"secondaryStatus", [&] { return Clp_secondaryStatus(a.h); }, [&] { return m.secondaryStatus(); }},
        {"optimizationDirection", [&] { return Clp_optimizationDirection(a.h); },
         [&] { return m.optimizationDirection(); }},
        {"getObjSense", [&] { return Clp_getObjSense(a.h); }, [&] { return m.getObjSense(); }},
        {"getObjValue", [&] { return Clp_getObjValue(a.h); }, [&] { return m.getObjValue(); }},
        {"getSmallElementValue", [&] { return Clp_getSmallElementValue(a.h); },
         [&] { return m.getSmallElementValue(); }},
        {"logLevel", [&] { return Clp_logLevel(a.h); }, [&] { return m.logLevel(); }},
        {"lengthNames", [&] { return Clp_lengthNames(a.h); }, [&] { return m.lengthNames(); }},
        {"scalingFlag", [&] { return Clp_scalingFlag(a.h); }, [&] { return m.scalingFlag(); }},
        {"primalFeasible", [&] { return Clp_primalFeasible(a.h); }, [&] { return m.primalFeasible(); }},
        {"dualFeasible", [&] { return Clp_dualFeasible(a.h); }, [&] { return m.dualFeasible(); }},
        {"dualBound", [&] { return Clp_dualBound(a.h); }, [&] { return m.dualBound(); }},
        {"infeasibilityCost", [&] { return Clp_infeasibilityCost(a.h); }, [&] { return m.infeasibilityCost(); }},
        {"perturbation", [&] { return Clp_perturbation(a.h); }, [&] { return m.perturbation(); }},
        {"algorithm", [&] { return Clp_algorithm(a.h); }, [&] { return m.algorithm(); }},
        {"sumDualInfeasibilities", [&] { return Clp_sumDualInfeasibilities(a.h); },
         [&] { return m.sumDualInfeasibilities(); }},
        {"numberDualInfeasibilities", [&] { return Clp_numberDualInfeasibilities(a.h); },
         [&] { return m.numberDualInfeasibilities(); }},
        {"sumPrimalInfeasibilities", [&] { return Clp_sumPrimalInfeasibilities(a.h); },
         [&] { return m.sumPrimalInfeasibilities(); }},
        {"numberPrimalInfeasibilities", [&] { return Clp_numberPrimalInfeasibilities(a.h); },
         [&] { return m.numberPrimalInfeasibilities(); }},
        {"statusExists", [&] { return Clp_statusExists(a.h); }, [&] { return m.statusExists(); }},
        {"isAbandoned", [&] { return Clp_isAbandoned(a.h); }, [&] { return m.isAbandoned(); }},
        {"isProvenOptimal", [&] { return Clp_isProvenOptimal(a.h); }, [&] { return m.isProvenOptimal(); }},
        {"isProvenPrimalInfeasible", [&] { return Clp_isProvenPrimalInfeasible(a.h); },
         [&] { return m.isProvenPrimalInfeasible(); }},
        {"isProvenDualInfeasible", [&] { return Clp_isProvenDualInfeasible(a.h); },
         [&] { return m.isProvenDualInfeasible(); }},
        {"isPrimalObjectiveLimitReached", [&] { return Clp_isPrimalObjectiveLimitReached(a.h); },
         [&] { return m.isPrimalObjectiveLimitReached(); }},
        {"isDualObjectiveLimitReached", [&] { return Clp_isDualObjectiveLimitReached(a.h); },
         [&] { return m.isDualObjectiveLimitReached(); }},
        {"isIterationLimitReached", [&] { return Clp_isIterationLimitReached(a.h); },
         [&] { return m.isIterationLimitReached(); }},
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place, which leaves no slack for integers
    // and flags.
    for (const Scalar &s : scalars) EXPECT_DOUBLE_EQ(s.ours(), s.clps()) << s.what;
    // Agreement with the oracle would not reveal an error shared by both sides, so the optimum is
    // also pinned to its hand-worked value.
    EXPECT_NEAR(Clp_getObjValue(a.h), -5.0, 1e-12);
    EXPECT_EQ(Clp_isProvenOptimal(a.h), 1);

    // These are borrowed pointers into the two models, not copies. They stay usable here because
    // neither model is reloaded, resized or solved again while the table is in use.
    struct Array {
        const char *what;
        const double *ours, *clps;
        int n;
    };
    // Each length follows the kind of array: rows for activities, prices and row bounds, columns
    // for costs, reduced costs and column bounds. The element array alone uses the number of
    // stored matrix entries.
    const std::vector<Array> arrays = {
        {"primalRowSolution", Clp_primalRowSolution(a.h), m.primalRowSolution(), lp.rows},
        {"rowLower", Clp_rowLower(a.h), m.rowLower(), lp.rows},
        {"rowUpper", Clp_rowUpper(a.h), m.rowUpper(), lp.rows},
        {"objective", Clp_objective(a.h), m.objective(), lp.cols},
        {"columnLower", Clp_columnLower(a.h), m.columnLower(), lp.cols},
        {"columnUpper", Clp_columnUpper(a.h), m.columnUpper(), lp.cols},
        {"getRowActivity", Clp_getRowActivity(a.h), m.getRowActivity(), lp.rows},
        {"getColSolution", Clp_getColSolution(a.h), m.getColSolution(), lp.cols},
        {"getRowPrice", Clp_getRowPrice(a.h), m.getRowPrice(), lp.rows},
        {"getReducedCost", Clp_getReducedCost(a.h), m.getReducedCost(), lp.cols},
        {"getRowLower", Clp_getRowLower(a.h), m.getRowLower(), lp.rows},
        {"getRowUpper", Clp_getRowUpper(a.h), m.getRowUpper(), lp.rows},
        {"getObjCoefficients", Clp_getObjCoefficients(a.h), m.getObjCoefficients(), lp.cols},
        {"getColLower", Clp_getColLower(a.h), m.getColLower(), lp.cols},
        {"getColUpper", Clp_getColUpper(a.h), m.getColUpper(), lp.cols},
        {"getElements", Clp_getElements(a.h), m.matrix()->getElements(), Clp_getNumElements(a.h)},
    };
    for (const Array &r : arrays) {
        // The assertion stops the test before a null array would be indexed.
        ASSERT_NE(r.ours, nullptr) << r.what;
        for (int k = 0; k < r.n; ++k) EXPECT_NEAR(r.ours[k], r.clps[k], 1e-12) << r.what << "[" << k << "]";
    }
    // The column solution as worked by hand, and the matrix as loaded.
    EXPECT_NEAR(Clp_getColSolution(a.h)[0], 3.0, 1e-12);
    // With x0 = 3 and x1 = 1, row 1 has activity 3 + 3 * 1 = 6, exactly its upper limit.
    EXPECT_NEAR(Clp_getColSolution(a.h)[1], 1.0, 1e-12);
    EXPECT_NEAR(Clp_getRowActivity(a.h)[1], 6.0, 1e-12);
    // Column starts have one entry more than there are columns: three columns need four, and the
    // last equals the five stored entries. The lengths 2, 2, 1 are the differences between
    // neighbouring starts.
    EXPECT_EQ(std::vector<int>(Clp_getVectorStarts(a.h), Clp_getVectorStarts(a.h) + 4), lp.start);
    EXPECT_EQ(std::vector<int>(Clp_getIndices(a.h), Clp_getIndices(a.h) + 5), lp.index);
    EXPECT_EQ(std::vector<int>(Clp_getVectorLengths(a.h), Clp_getVectorLengths(a.h) + 3), (std::vector<int>{2, 2, 1}));
    // The status bytes are the model's own, and a copy of them goes back in.
    unsigned char *status = Clp_statusArray(a.h);
    ASSERT_NE(status, nullptr);
    // Comparing addresses, not contents, proves that the layer hands out Clp's own array, so
    // writing through it would change the model.
    EXPECT_EQ(status, a.h->model->statusArray());
    // The low three bits of a status byte hold the basis status; the higher bits carry other flags
    // that need not agree. Columns come first in the array, then rows.
    for (int k = 0; k < lp.cols + lp.rows; ++k) EXPECT_EQ(status[k] & 7, m.statusArray()[k] & 7) << k;
    // Taking a copy makes the basis independent of model a before it is passed to the second
    // model.
    std::vector<unsigned char> saved(status, status + lp.cols + lp.rows);
    Handle b;
    ASSERT_EQ(load(b.h, lp), 0);
    // The statuses go in after the load and before the solve, so the primal simplex starts from
    // the optimal basis and has nothing to pivot.
    Clp_copyinStatus(b.h, saved.data());
    ASSERT_EQ(Clp_primal(b.h, 0), 0);
    EXPECT_EQ(Clp_getIterationCount(b.h), 0);  // the copied basis is optimal
    // Without a model matrix the matrix arrays are null.
    Handle empty;
    // This handle never had a problem loaded, so the accessors must test for a missing matrix
    // before they ask it for its arrays.
    EXPECT_EQ(Clp_getVectorStarts(empty.h), nullptr);
    EXPECT_EQ(Clp_getElements(empty.h), nullptr);
}

// Setters through the layer, read back through Clp's model itself.
TEST(ClpLayerForward, SettersReachClpsModel)
{
    Handle a;
    ASSERT_EQ(load(a.h, smallLp()), 0);
    // Reading through the handle's own model bypasses the layer's getters, so a setter and getter
    // that agree on a wrong field cannot hide it.
    const ClpSimplex &m = *a.h->model;
    int user = 0;
    // set changes one value through the layer, and read fetches it from Clp as a double to compare
    // with expected.
    struct Setter {
        const char *what;
        std::function<void()> set;
        std::function<double()> read;
        double expected;
    };
    // The user pointer does not fit a numeric table, so its read function compares the pointer on
    // both sides and returns 1.0 only if both match.
    const std::vector<Setter> setters = {
        {"dualObjectiveLimit", [&] { Clp_setDualObjectiveLimit(a.h, 12.5); }, [&] { return m.dualObjectiveLimit(); },
         12.5},
        {"objectiveOffset", [&] { Clp_setObjectiveOffset(a.h, -3.0); }, [&] { return m.objectiveOffset(); }, -3.0},
        {"numberIterations", [&] { Clp_setNumberIterations(a.h, 17); }, [&] { return m.numberIterations(); }, 17},
        {"problemStatus", [&] { Clp_setProblemStatus(a.h, 3); }, [&] { return m.status(); }, 3},
        {"secondaryStatus", [&] { Clp_setSecondaryStatus(a.h, 2); }, [&] { return m.secondaryStatus(); }, 2},
        {"optimizationDirection", [&] { Clp_setOptimizationDirection(a.h, -1.0); },
         [&] { return m.optimizationDirection(); }, -1.0},
        {"dualBound", [&] { Clp_setDualBound(a.h, 1e8); }, [&] { return m.dualBound(); }, 1e8},
        {"infeasibilityCost", [&] { Clp_setInfeasibilityCost(a.h, 1e6); }, [&] { return m.infeasibilityCost(); }, 1e6},
        {"perturbation", [&] { Clp_setPerturbation(a.h, 50); }, [&] { return m.perturbation(); }, 50},
        {"algorithm", [&] { Clp_setAlgorithm(a.h, 1); }, [&] { return m.algorithm(); }, 1},
        {"smallElementValue", [&] { Clp_setSmallElementValue(a.h, 1e-15); }, [&] { return m.getSmallElementValue(); },
         1e-15},
        {"scaling", [&] { Clp_scaling(a.h, 2); }, [&] { return m.scalingFlag(); }, 2},
        {"userPointer", [&] { Clp_setUserPointer(a.h, &user); },
         [&] { return Clp_getUserPointer(a.h) == &user && m.getUserPointer() == &user ? 1.0 : 0.0; }, 1.0},
    };
    for (const Setter &s : setters) {
        // Each value is read directly after it is set, so a later setter that touches the same
        // state cannot disturb the comparison.
        s.set();
        EXPECT_DOUBLE_EQ(s.read(), s.expected) << s.what;
    }
}

// Names, integer information, resizing and deleting, rays, files and the
// printed model: what these entries hand back, against Clp's own members.
TEST(ClpLayerForward, NamesRaysFilesAndShape)
{
    EXPECT_STREQ(Clp_Version(), "1.15.6");
    // The three parts combine into one number: 1 * 10000 + 15 * 100 + 6 = 11506. It must agree
    // with the version string above.
    EXPECT_EQ(Clp_VersionMajor() * 10000 + Clp_VersionMinor() * 100 + Clp_VersionRelease(), 11506);

    Handle a;
    const Lp lp = smallLp();
    ASSERT_EQ(load(a.h, lp), 0);
    // Names: without names Clp makes some up; copied names come back whole.
    char name[64];
    Clp_rowName(a.h, 1, name);
    // The generated name is compared with Clp's own answer instead of a fixed text, since its form
    // is Clp's choice.
    EXPECT_EQ(std::string(name), a.h->model->getRowName(1));
    // The arrays need one name for each row and each column, here two and three. Index 1 is
    // therefore "labour" and column 2 is "z".
    const char *rows[] = {"capacity", "labour"};
    const char *cols[] = {"x", "y", "z"};
    Clp_copyNames(a.h, rows, cols);
    Clp_rowName(a.h, 1, name);
    EXPECT_STREQ(name, "labour");
    Clp_columnName(a.h, 2, name);
    EXPECT_STREQ(name, "z");
    EXPECT_EQ(Clp_lengthNames(a.h), a.h->model->lengthNames());
    EXPECT_GT(Clp_lengthNames(a.h), 0);
    // The length argument limits how much of the name is taken: 6 characters of "productionplan"
    // leave "produc".
    EXPECT_EQ(Clp_setProblemName(a.h, 6, "productionplan"), 1);
    EXPECT_EQ(a.h->model->problemName(), "produc");
    char cut[4];
    // The size counts the terminator, so a buffer of 4 receives three characters and the closing
    // zero.
    Clp_problemName(a.h, 4, cut);
    EXPECT_STREQ(cut, "pro");
    Clp_dropNames(a.h);
    // Dropping the names also resets the recorded maximum name length, which was positive just
    // before.
    EXPECT_EQ(Clp_lengthNames(a.h), 0);

    // Integer information: copied in and dropped.
    const char integers[] = {1, 0, 1};
    // One byte for each column, nonzero for integer: columns 0 and 2 are marked.
    Clp_copyInIntegerInformation(a.h, integers);
    ASSERT_NE(Clp_integerInformation(a.h), nullptr);
    EXPECT_EQ(Clp_integerInformation(a.h)[2], 1);
    Clp_deleteIntegerInformation(a.h);
    // After deletion the answer is a null pointer, not an array of zeros, so callers have to test
    // for it.
    EXPECT_EQ(Clp_integerInformation(a.h), nullptr);

    // Save and restore: the restored model solves to the same optimum.
    char path[] = "/tmp/clp_layer_forward_XXXXXX";
    // mkstemp fills in the X characters in place, which is why path is a writable array. It also
    // creates the file; the descriptor is closed at once because the save opens the file by name.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(Clp_saveModel(a.h, path), 0);
    Handle r;
    // Restoring into a fresh handle shows that the file alone carries the problem.
    EXPECT_EQ(Clp_restoreModel(r.h, path), 0);
    EXPECT_EQ(Clp_numberColumns(r.h), 3);
    ASSERT_EQ(Clp_initialSolve(r.h), 0);
    EXPECT_NEAR(Clp_objectiveValue(r.h), -5.0, 1e-12);

    // An MPS file of the same LP (with its names) reads back the same.
    FILE *f = std::fopen(path, "w");
    // Opening with "w" empties the file, so the saved model is gone and the same path can hold the
    // MPS text.
    ASSERT_NE(f, nullptr);
    // N marks the objective row and L a row with only an upper limit, given in the RHS section as
    // 4 and 6. X2 has no entry in R1, which leaves five matrix entries, and the BOUNDS section
    // sets just the upper bounds because MPS lower bounds default to 0.
    std::fputs(
        "NAME          SMALL\nROWS\n N  COST\n L  R0\n L  R1\nCOLUMNS\n"
        "    X0        COST      -1.0         R0        1.0\n    X0        R1        1.0\n"
        "    X1        COST      -2.0         R0        1.0\n    X1        R1        3.0\n"
        "    X2        COST      1.0          R0        1.0\n"
        "RHS\n    RHS       R0        4.0          R1        6.0\n"
        "BOUNDS\n UP BND       X0        10.0\n UP BND       X1        10.0\n UP BND       X2        10.0\n"
        "ENDATA\n",
        f);
    // Closing flushes the buffered text, which has to be on disk before the reader opens the file.
    std::fclose(f);
    Handle mps;
    // The 1 keeps the names from the file, which the check on "X1" needs, and the 0 says that
    // errors in it are not to be ignored.
    EXPECT_EQ(Clp_readMps(mps.h, path, 1, 0), 0);
    // The model is in memory by now, so the file can go before the remaining checks, any of which
    // might end the test early.
    unlink(path);
    Clp_columnName(mps.h, 1, name);
    EXPECT_STREQ(name, "X1");
    ASSERT_EQ(Clp_initialSolve(mps.h), 0);
    EXPECT_NEAR(Clp_objectiveValue(mps.h), -5.0, 1e-12);

    // The printed model shows its sizes, entries and bounds behind the prefix.
    testing::internal::CaptureStdout();
    // This has to run before the columns of model a are deleted and resized below, since the
    // expected sizes are those of the loaded LP.
    Clp_printModel(a.h, "lp>");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("lp> numberRows 2, numberColumns 3, numberElements 5"), std::string::npos) << printed;
    // Column 1 starts at entry 2 because column 0 holds entries 0 and 1. Its second entry is the 3
    // in row 1, looked for next.
    EXPECT_NE(printed.find("lp> column 1: start 2, length 2, lower 0, upper 10, cost -2"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("lp>   row 1, value 3"), std::string::npos) << printed;
    EXPECT_NE(printed.find("lp> row 1: lower"), std::string::npos) << printed;
    // at steps to the character after each newline, so the prefix is checked on every line. When
    // the newline is the last character, at equals the size and the loop ends.
    for (size_t at = 0; at < printed.size(); at = printed.find('\n', at) + 1)
        EXPECT_EQ(printed.compare(at, 3, "lp>"), 0) << printed.substr(at, 40);

    // Shape: a column deleted, the model resized.
    const int which[] = {2};
    // Removing column 2 leaves two columns. The resize then grows the model past its loaded shape,
    // from 2 by 2 to 3 by 4, so nothing after this uses model a.
    Clp_deleteColumns(a.h, 1, which);
    EXPECT_EQ(Clp_numberColumns(a.h), 2);
    Clp_resize(a.h, 3, 4);
    EXPECT_EQ(Clp_numberRows(a.h), 3);
    EXPECT_EQ(Clp_numberColumns(a.h), 4);

    // Rays: an infeasible LP (x0 + x1 >= 3 over 0 <= x <= 1) gives a row ray
    // and no column ray; an unbounded one (min -x0, x0 - x1 <= 1) a
    // column ray. Each is a copy equal to Clp's own.
    Lp bad;
    // Both columns have a single entry in row 0. With upper bounds of 1 the row reaches at most 1
    // + 1 = 2, short of the required 3; DBL_MAX as row upper limit means there is none.
    bad.cols = 2;
    bad.rows = 1;
    bad.start = {0, 1, 2};
    bad.index = {0, 0};
    bad.value = {1, 1};
    bad.collb = {0, 0};
    bad.colub = {1, 1};
    bad.obj = {1, 1};
    bad.rowlb = {3};
    bad.rowub = {DBL_MAX};
    Handle inf;
    ASSERT_EQ(load(inf.h, bad), 0);
    // The return value is not checked, since the solve is not meant to end optimal. Status 1,
    // primal infeasible, is what the ray query depends on.
    Clp_dual(inf.h, 0);
    ASSERT_EQ(Clp_status(inf.h), 1);
    double *ray = Clp_infeasibilityRay(inf.h);
    ASSERT_NE(ray, nullptr);
    // Clp allocates a new array for this call, and the caller owns it. It is released with
    // delete[], while the ray from the layer goes back through Clp_freeRay.
    double *own = inf.h->model->infeasibilityRay();
    ASSERT_NE(own, nullptr);
    for (int i = 0; i < bad.rows; ++i) EXPECT_DOUBLE_EQ(ray[i], own[i]) << i;
    delete[] own;
    // The layer must answer null for the kind of ray that does not match the outcome of the solve.
    EXPECT_EQ(Clp_unboundedRay(inf.h), nullptr);
    Clp_freeRay(inf.h, ray);

    Lp open;
    // The row allows x0 = 1 + x1 and neither variable has an upper bound, so raising both together
    // lowers -x0 without end.
    open.cols = 2;
    open.rows = 1;
    open.start = {0, 1, 2};
    open.index = {0, 0};
    open.value = {1, -1};
    open.collb = {0, 0};
    open.colub = {DBL_MAX, DBL_MAX};
    open.obj = {-1, 0};
    open.rowlb = {-DBL_MAX};
    open.rowub = {1};
    Handle unb;
    ASSERT_EQ(load(unb.h, open), 0);
    // The primal simplex is used here because it keeps the row satisfied while it follows the
    // improving direction. Status 2 reports the unbounded result.
    Clp_primal(unb.h, 0);
    ASSERT_EQ(Clp_status(unb.h), 2);
    double *dir = Clp_unboundedRay(unb.h);
    ASSERT_NE(dir, nullptr);
    double *clpDir = unb.h->model->unboundedRay();
    ASSERT_NE(clpDir, nullptr);
    for (int j = 0; j < open.cols; ++j) EXPECT_DOUBLE_EQ(dir[j], clpDir[j]) << j;
    delete[] clpDir;
    // Along the ray the objective falls and the row stays satisfied.
    EXPECT_LT(-dir[0], 0.0);
    // For a direction such as (1, 1) the objective changes by -1 and the row by 1 - 1 = 0. A row
    // change of at most zero keeps x0 - x1 <= 1 true for any step length.
    EXPECT_LE(dir[0] - dir[1], 1e-12);
    EXPECT_EQ(Clp_infeasibilityRay(unb.h), nullptr);
    Clp_freeRay(unb.h, dir);
}

// The other ways to solve, each reaching the hand-worked optimum, and the
// solve options forwarded to a ClpSolve object.
TEST(ClpLayerForward, OtherSolvesAndSolveOptions)
{
    const Lp lp = smallLp();
    // run receives a freshly loaded handle and returns 0 on success, so methods that need two
    // calls fit the same table as single ones.
    struct Solve {
        const char *what;
        std::function<int(Clp_Simplex *)> run;
    };
    // The test owns this object. The table's second entry captures it by reference, so it must not
    // be deleted before the loop over the solves has finished.
    ClpSolve *options = ClpSolve_new();
    ASSERT_NE(options, nullptr);
    // Fixing the method to dual simplex and turning presolve off gives values that differ by name
    // and can be read back after the solves.
    ClpSolve_setSolveType(options, ClpSolve::useDual, -1);
    ClpSolve_setPresolveType(options, ClpSolve::presolveOff, -1);
    const std::vector<Solve> solves = {
        {"initialSolve", [](Clp_Simplex *h) { return Clp_initialSolve(h); }},
        {"initialSolveWithOptions", [&](Clp_Simplex *h) { return Clp_initialSolveWithOptions(h, options); }},
        {"initialBarrierSolve", [](Clp_Simplex *h) { return Clp_initialBarrierSolve(h); }},
        {"crash, then primal",
         [](Clp_Simplex *h) {
             // The crash answers which method it prefers (-2 dual, -1
             // primal) or 0 without a crash basis; only -99/-100 are faults.
             const int rc = Clp_crash(h, 1000.0, 0);
             // Only the layer's two failure codes are passed on. A preference of -1 or -2 would
             // otherwise look like a failed solve, although the primal simplex can still finish
             // from there.
             return rc == kOutOfMemory || rc == kException ? rc : Clp_primal(h, 0);
         }},
        {"idiot, then primal",
         [](Clp_Simplex *h) {
             // The idiot method only produces a starting point, so the primal simplex has to
             // follow to reach the optimum with a proper basis.
             const int rc = Clp_idiot(h, 2);
             return rc != 0 ? rc : Clp_primal(h, 0);
         }},
    };
    for (const Solve &s : solves) {
        // A new handle for each method keeps a basis left by one from making the next trivial.
        Handle a;
        ASSERT_EQ(load(a.h, lp), 0);
        EXPECT_EQ(s.run(a.h), 0) << s.what;
        EXPECT_EQ(Clp_status(a.h), 0) << s.what;
        // The tolerances are wider than for the plain simplex checks, as the table includes a
        // barrier solve and approximate starts.
        EXPECT_NEAR(Clp_objectiveValue(a.h), -5.0, 1e-7) << s.what;
        EXPECT_NEAR(Clp_getColSolution(a.h)[0], 3.0, 1e-6) << s.what;
    }
    // Without crossover the barrier ends near the optimum, not at a vertex.
    Handle b;
    ASSERT_EQ(load(b.h, lp), 0);
    // The return value is left unchecked, and the objective gets a still wider tolerance of 1e-5
    // because the end point lies inside the feasible region.
    Clp_initialBarrierNoCrossSolve(b.h);
    EXPECT_NEAR(Clp_objectiveValue(b.h), -5.0, 1e-5);

    // These survive from the setup above, which also shows that the solve with options did not
    // change them.
    EXPECT_EQ(ClpSolve_getSolveType(options), static_cast<int>(ClpSolve::useDual));
    EXPECT_EQ(ClpSolve_getPresolveType(options), static_cast<int>(ClpSolve::presolveOff));
    // The arguments are the option's index, its value and its extra information. Slot 1 then
    // answers 3 through both the layer and Clp.
    ClpSolve_setSpecialOption(options, 1, 3, 7);
    EXPECT_EQ(ClpSolve_getSpecialOption(options, 1), options->getSpecialOption(1));
    EXPECT_EQ(ClpSolve_getSpecialOption(options, 1), 3);
    EXPECT_EQ(ClpSolve_getExtraInfo(options, 1), options->getExtraInfo(1));
    EXPECT_EQ(ClpSolve_getPresolvePasses(options), options->getPresolvePasses());
    ClpSolve_setInfeasibleReturn(options, 1);
    EXPECT_EQ(ClpSolve_infeasibleReturn(options), 1);
    ClpSolve_setPresolveActions(options, 0x55);
    // The value is compared with Clp's own reading, not with the number passed in, so the test
    // only claims that both sides agree.
    EXPECT_EQ(ClpSolve_presolveActions(options), options->presolveActions());
    ClpSolve_setSubstitution(options, 5);
    EXPECT_EQ(ClpSolve_substitution(options), 5);
    // The switches: each set off and on, read back through the layer and Clp.
    struct Switch {
        // set and get are plain functions of the layer, while clp is a pointer to the matching
        // member of ClpSolve. A wrapper wired to a neighbouring option therefore disagrees with
        // Clp's own reading.
        const char *what;
        void (*set)(ClpSolve *, int);
        int (*get)(const ClpSolve *);
        bool (ClpSolve::*clp)() const;
    };
    const std::vector<Switch> switches = {
        {"dual", ClpSolve_setDoDual, ClpSolve_doDual, &ClpSolve::doDual},
        {"singleton", ClpSolve_setDoSingleton, ClpSolve_doSingleton, &ClpSolve::doSingleton},
        {"doubleton", ClpSolve_setDoDoubleton, ClpSolve_doDoubleton, &ClpSolve::doDoubleton},
        {"tripleton", ClpSolve_setDoTripleton, ClpSolve_doTripleton, &ClpSolve::doTripleton},
        {"tighten", ClpSolve_setDoTighten, ClpSolve_doTighten, &ClpSolve::doTighten},
        {"forcing", ClpSolve_setDoForcing, ClpSolve_doForcing, &ClpSolve::doForcing},
        {"impliedFree", ClpSolve_setDoImpliedFree, ClpSolve_doImpliedFree, &ClpSolve::doImpliedFree},
        {"dupcol", ClpSolve_setDoDupcol, ClpSolve_doDupcol, &ClpSolve::doDupcol},
        {"duprow", ClpSolve_setDoDuprow, ClpSolve_doDuprow, &ClpSolve::doDuprow},
        {"singletonColumn", ClpSolve_setDoSingletonColumn, ClpSolve_doSingletonColumn, &ClpSolve::doSingletonColumn},
    };
    // Both values are tried because one alone could match the option's default and pass without
    // the setter doing anything. Going from 0 to 1 forces a real change.
    for (const Switch &s : switches)
        for (int value : {0, 1}) {
            s.set(options, value);
            EXPECT_EQ(s.get(options), value) << s.what;
            // Clp's member returns bool and the layer's getter int, hence the conversion of value
            // before comparing.
            EXPECT_EQ((options->*s.clp)(), value != 0) << s.what;
        }
    // Releases the options through the layer, the counterpart of ClpSolve_new, once the last
    // switch has been read.
    ClpSolve_delete(options);
}

}  // namespace

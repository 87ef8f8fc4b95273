// The outside LP back ends (act_lpsolver 2 and 3) on the stand-in libraries
// of platform/: binding by path, its load and lookup failures and retries,
// the set-up's failures, the drivers in every update mode against a
// hand-worked LP and against Clp solving the same LP, the status paths, the
// QP load of the second library, the warm copy and the release.
#include <gtest/gtest.h>

#include <coin/ClpSimplex.hpp>
#include <coin/CoinPackedMatrix.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "active/active_work.h"
#include "active/lp_cplex.h"
#include "active/lp_dump.h"
#include "active/lp_extlib.h"
#include "active/lp_xpress.h"
#include "common/instance_fixture.h"
#include "common/temp_dir.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/guard.h"
#include "core/timers.h"
#include "linalg/clp_layer.h"

namespace {

// An LP in the back ends' form: the first neq rows equalities, the others
// ">=" rows with the row lower bounds as right-hand sides; 64-bit column
// starts, counts, and the column of every entry.
struct ContractLp {
    int32_t cols = 0, rows = 0, neq = 0, numStep = 0;
    std::vector<double> cost, rowLo, colLo, colUp, values, zeroRange;
    std::vector<int64_t> colStart;
    std::vector<int32_t> colCount, rowIndex, colIndex;

    void finish()
    {
        colCount.assign(cols, 0);
        colIndex.assign(values.size(), 0);
        for (int32_t j = 0; j < cols; ++j) {
            colCount[j] = static_cast<int32_t>(colStart[j + 1] - colStart[j]);
            for (int64_t k = colStart[j]; k < colStart[j + 1]; ++k) colIndex[k] = j;
        }
        zeroRange.assign(rows, 0.0);
    }
    double &coef(int row, int col)
    {
        for (int64_t k = colStart[col]; k < colStart[col + 1]; ++k)
            if (rowIndex[k] == row) return values[k];
        throw std::runtime_error("no entry");
    }
};

// min -x0 - 2 x1 + 3 (e0 + e1 + e2)
//   row 0 (=):  x0 + x1 + e0 - e1 = 2
//   row 1 (>=): -x0 - 3 x1 + e2 >= -4
//   x0, x1 in [0, 3] (step columns), e >= 0 (elastic columns).
// By hand: x = (1, 1, 0, 0, 0), f = -3, row duals (-1/2, 1/2), reduced costs
// (0, 0, 7/2, 5/2, 5/2); both step columns basic, both rows at their bounds.
ContractLp handLp()
{
    ContractLp lp;
    lp.cols = 5;
    lp.rows = 2;
    lp.neq = 1;
    lp.numStep = 2;
    lp.cost = {-1, -2, 3, 3, 3};
    lp.rowLo = {2, -4};
    lp.colLo = {0, 0, 0, 0, 0};
    lp.colUp = {3, 3, 1e20, 1e20, 1e20};
    lp.colStart = {0, 2, 4, 5, 6, 7};
    lp.rowIndex = {0, 1, 0, 1, 0, 0, 1};
    lp.values = {1, -1, 1, -3, 1, -1, 1};
    lp.finish();
    return lp;
}

struct LpResult {
    int32_t status = -1;
    double objective = 0;
    std::vector<double> x, rowDuals, colDuals, slacks;
    std::vector<int32_t> basis;
    int32_t iterations = -1;
};

// Clp on the same LP, from scratch: the independent solve the back ends are
// compared with.
LpResult clpSolve(const ContractLp &lp)
{
    std::vector<CoinBigIndex> starts(lp.colStart.begin(), lp.colStart.end());
    CoinPackedMatrix m(true, lp.rows, lp.cols, starts.back(), lp.values.data(), lp.rowIndex.data(), starts.data(),
                       nullptr);
    std::vector<double> lo(lp.cols), up(lp.cols), rlo(lp.rows), rup(lp.rows);
    for (int j = 0; j < lp.cols; ++j) {
        lo[j] = lp.colLo[j];
        up[j] = lp.colUp[j] >= 1e20 ? COIN_DBL_MAX : lp.colUp[j];
    }
    for (int i = 0; i < lp.rows; ++i) {
        rlo[i] = lp.rowLo[i];
        rup[i] = i < lp.neq ? lp.rowLo[i] : COIN_DBL_MAX;
    }
    ClpSimplex s;
    s.setLogLevel(0);
    s.loadProblem(m, lo.data(), up.data(), lp.cost.data(), rlo.data(), rup.data());
    s.initialSolve();
    LpResult r;
    r.status = s.status();
    r.objective = s.objectiveValue();
    r.x.assign(s.getColSolution(), s.getColSolution() + lp.cols);
    r.rowDuals.assign(s.getRowPrice(), s.getRowPrice() + lp.rows);
    r.colDuals.assign(s.getReducedCost(), s.getReducedCost() + lp.cols);
    return r;
}

using Driver = decltype(&cplexdriver);

class LpOutsideTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->opt.outlev = 1;
        vc->is_lp = 1;
        vc->opt.act_lpsolver = GetParam();
        vc->opt.act_lpfeastol = 1e-9;
    }
    void TearDown() override
    {
        unsetenv("VRN_LPSTANDIN_FAIL");
        lpOutsideRelease(vc);
        VRN_free(&vc);
    }
    bool cplex() const { return GetParam() == VR_ACT_LPSOLVER_CPLEX; }
    void setLibrary(const char *path)
    {
        char **slot = cplex() ? &vc->opt.cplexlibname : &vc->opt.xpresslibname;
        vrn_free_char(slot);
        if (path != nullptr) *slot = vrn_strdup(vc, path);
    }
    const char *fullLibrary() const { return cplex() ? VRN_CPLEX_STANDIN : VRN_XPRS_STANDIN; }
    const char *brokenLibrary() const { return cplex() ? VRN_CPLEX_NO_DELSETCOLS : VRN_XPRS_NO_CHGMCOEF64; }
    int createModels()
    {
        // The set-up's LP models by act_lpsolver.
        return vrnRunTrapped(vc, [&] { return slqpCreateLpModels(vc); });
    }
    bool bound() const { return (cplex() ? vc->cplex_functions[2] : vc->xpress_functions[2]) != nullptr; }
    void setUpModels(ContractLp &lp)
    {
        setLibrary(fullLibrary());
        asWork(vc).shape.lpStepCols = lp.cols;
        asWork(vc).shape.lpStepRows = lp.rows;
        vc->act_num_rows = lp.rows;
        vc->pre_num_vars = lp.numStep;
        ASSERT_EQ(createModels(), 0);
    }
    LpResult solve(ContractLp &lp, int mode)
    {
        LpResult r;
        r.x.assign(lp.cols, -7);
        r.rowDuals.assign(lp.rows, -7);
        r.colDuals.assign(lp.cols, -7);
        r.slacks.assign(lp.rows, -7);
        r.basis.assign(lp.cols + lp.rows, -7);
        Driver d = cplex() ? &cplexdriver : &xpressdriver;
        const int rc = vrnRunTrapped(vc, [&] {
            d(vc, lp.cols, lp.rows, lp.neq, &r.status, &r.objective, r.x.data(), r.rowDuals.data(), r.colDuals.data(),
              mode, lp.rowLo.data(), lp.cost.data(), lp.colStart.data(), lp.colCount.data(), lp.rowIndex.data(),
              lp.values.data(), lp.colLo.data(), lp.colUp.data(), lp.zeroRange.data(),
              static_cast<int64_t>(lp.values.size()), r.basis.data(), &r.iterations, lp.colIndex.data(), lp.numStep,
              r.slacks.data());
            return 0;
        });
        EXPECT_EQ(rc, 0);
        return r;
    }
    static void expectSame(const LpResult &got, const LpResult &want, double tol = 1e-9)
    {
        EXPECT_NEAR(got.objective, want.objective, tol);
        for (size_t j = 0; j < want.x.size(); ++j) EXPECT_NEAR(got.x[j], want.x[j], tol) << "x" << j;
        for (size_t i = 0; i < want.rowDuals.size(); ++i)
            EXPECT_NEAR(got.rowDuals[i], want.rowDuals[i], tol) << "row dual " << i;
        for (size_t j = 0; j < want.colDuals.size(); ++j)
            EXPECT_NEAR(got.colDuals[j], want.colDuals[j], tol) << "column dual " << j;
    }

    VR_context *vc = nullptr;
    vrtest::Captured out;
};

INSTANTIATE_TEST_SUITE_P(Libraries, LpOutsideTest, ::testing::Values(VR_ACT_LPSOLVER_CPLEX, VR_ACT_LPSOLVER_XPRESS),
                         [](const auto &info) { return info.param == VR_ACT_LPSOLVER_CPLEX ? "Cplex" : "Xpress"; });

TEST_P(LpOutsideTest, MissingLibraryGivesTheLoadMessageWithTheNamesTried)
{
    setLibrary("/nonexistent/liblp.so");
    EXPECT_EQ(createModels(), VR_RC_LP_SOLVER_ERR);
    EXPECT_EQ(vc->s.return_code, VR_RC_LP_SOLVER_ERR);
    EXPECT_FALSE(bound());
    const std::string label = cplex() ? "CPLEX" : "XPRESS";
    const std::string defaults = cplex() ? "libcplex12100.so, libcplex1290.so, libcplex1280.so" : "libxprs.so";
    EXPECT_NE(out.text.find("\nERROR: Failed to load " + label +
                            " library '/nonexistent/liblp.so', error '"
                            "/nonexistent/liblp.so: cannot open shared object file"),
              std::string::npos)
        << out.text;
    EXPECT_NE(out.text.find("       Tried /nonexistent/liblp.so, " + defaults + "\n"), std::string::npos) << out.text;

    // Without the option: the default names alone, with the last one's error.
    out.text.clear();
    setLibrary(nullptr);
    EXPECT_EQ(createModels(), VR_RC_LP_SOLVER_ERR);
    EXPECT_NE(out.text.find("ERROR: Failed to load " + label + " library, error '"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("       Tried " + defaults + "\n"), std::string::npos) << out.text;
    EXPECT_FALSE(bound());
}

TEST_P(LpOutsideTest, LibraryWithoutOneEntryFailsBindingAndARetryStartsAfresh)
{
    const char *missing = cplex() ? "CPXLdelsetcols" : "XPRSchgmcoef64";
    setLibrary(brokenLibrary());
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.text.clear();
        EXPECT_EQ(createModels(), VR_RC_LP_SOLVER_ERR);
        EXPECT_NE(out.text.find(std::string("undefined symbol: ") + missing + "\n"), std::string::npos) << out.text;
        // Nothing of the part-way binding was kept: no slot is set.
        const void *const *slots = cplex() ? vc->cplex_functions : vc->xpress_functions;
        const int count = cplex() ? 19 : 25;
        for (int k = 0; k < count; ++k) EXPECT_EQ(slots[k], nullptr) << k;
        EXPECT_EQ(cplex() ? static_cast<void *>(vc->cplex_env) : static_cast<void *>(vc->xpress_prob), nullptr);
    }
    // A driver reached without a binding calls nothing and reports an error.
    ContractLp lp = handLp();
    EXPECT_EQ(solve(lp, 0).status, 3);
    // The same instance binds the complete library afterwards and solves.
    setUpModels(lp);
    EXPECT_TRUE(bound());
    const LpResult r = solve(lp, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(r.objective, -3.0, 1e-12);
}

TEST_P(LpOutsideTest, SetUpFailuresOfTheLibraryGiveTheirMessagesAnd501)
{
    struct Case {
        const char *fail;
        const char *message;
    };
    const std::vector<Case> cases =
        cplex() ? std::vector<Case>{{"CPXLopenCPLEX", "\nCould not open CPLEX environment.\nCPLEX Error 32201"},
                                    {"CPXLcreateprob", "Failed to create CPLEX model.\n"},
                                    {"CPXLopenCPLEX@2", "\nCould not open CPLEX environment2.\nCPLEX Error 32201"},
                                    {"CPXLcreateprob@2", "Failed to create CPLEX model2.\n"}}
                : std::vector<Case>{{"XPRSinit",
                                     "Failed to initialize XPRESS library (licence).\nXpress stand-in: "
                                     "no licence found (simulated).\n"},
                                    {"XPRScreateprob", "Failed to create XPRESS model.\n"},
                                    {"XPRScreateprob@2", "Failed to create XPRESS model2.\n"}};
    ContractLp lp = handLp();
    setLibrary(fullLibrary());
    asWork(vc).shape.lpStepCols = lp.cols;
    asWork(vc).shape.lpStepRows = lp.rows;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fail);
        lpOutsideRelease(vc);
        setenv("VRN_LPSTANDIN_FAIL", c.fail, 1);
        vc->s.return_code = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(createModels(), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        unsetenv("VRN_LPSTANDIN_FAIL");
        EXPECT_EQ(vc->s.return_code, VR_RC_LP_SOLVER_ERR);
        EXPECT_EQ(vc->s.eval_state, VRN_STATE_DONE);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Quiet with outlev 0.
        lpOutsideRelease(vc);
        vc->opt.outlev = 0;
        setenv("VRN_LPSTANDIN_FAIL", c.fail, 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(createModels(), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        unsetenv("VRN_LPSTANDIN_FAIL");
        vc->opt.outlev = 1;
    }
    // Once the library works again the set-up succeeds on the same instance.
    lpOutsideRelease(vc);
    EXPECT_EQ(createModels(), 0);
}

TEST_P(LpOutsideTest, EveryUpdateModeMatchesClpAndTheHandWorkedLp)
{
    ContractLp lp = handLp();
    setUpModels(lp);
    EXPECT_EQ(vc->clp_model, nullptr);  // the outside library's problems only
    asWork(vc).iter.lpReload = 1;

    // Mode 0: the whole LP.
    LpResult r = solve(lp, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(asWork(vc).iter.lpReload, 0);
    LpResult hand;
    hand.objective = -3;
    hand.x = {1, 1, 0, 0, 0};
    hand.rowDuals = {-0.5, 0.5};
    hand.colDuals = {0, 0, 3.5, 2.5, 2.5};
    expectSame(r, hand);
    expectSame(r, clpSolve(lp));
    EXPECT_EQ(r.basis, (std::vector<int32_t>{3, 3, 0, 0, 0, 0, 0}));
    EXPECT_NEAR(r.slacks[0], 0.0, 1e-12);
    EXPECT_NEAR(r.slacks[1], 0.0, 1e-12);
    EXPECT_GT(r.iterations, 0);

    // Mode 2: the cost alone. x0 costs -4: it goes to its upper bound and e1
    // takes the excess (f = -12 + 3 = -9); row 1 is slack.
    lp.cost[0] = -4;
    r = solve(lp, 2);
    EXPECT_EQ(r.status, 0);
    hand.objective = -9;
    hand.x = {3, 0, 0, 1, 0};
    hand.rowDuals = {-3, 0};
    hand.colDuals = {-1, 1, 6, 0, 3};
    expectSame(r, hand);
    expectSame(r, clpSolve(lp));
    EXPECT_EQ(r.basis[0], 1);      // at its upper bound
    EXPECT_EQ(r.basis[3], 3);      // e1 basic
    EXPECT_EQ(r.basis[5 + 1], 3);  // row 1 basic (slack)
    EXPECT_NEAR(r.slacks[1], -4 - (-3), 1e-12);

    // Mode 1: cost and the step columns' bounds; the elastic columns keep
    // theirs even when the arrays say otherwise.
    lp.colUp[0] = lp.colUp[1] = 1.5;
    lp.colUp[2] = 0;  // never read in mode 1
    r = solve(lp, 1);
    lp.colUp[2] = 1e20;
    EXPECT_EQ(r.status, 0);
    hand.objective = -7;
    hand.x = {1.5, 0.5, 0, 0, 0};
    EXPECT_NEAR(r.objective, hand.objective, 1e-9);
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(r.x[j], hand.x[j], 1e-9) << j;
    expectSame(r, clpSolve(lp));

    // Mode 3: cost, matrix, right-hand sides and step bounds.
    lp.cost = {-1, -2, 3, 3, 3};
    lp.colUp[0] = lp.colUp[1] = 3;
    lp.coef(1, 1) = -1;
    lp.rowLo[0] = 1;
    r = solve(lp, 3);
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(r.objective, -2, 1e-9);
    EXPECT_NEAR(r.x[0], 0, 1e-9);
    EXPECT_NEAR(r.x[1], 1, 1e-9);
    expectSame(r, clpSolve(lp));

    // Mode 0 again on a changed shape (the load replaces everything).
    lp = handLp();
    r = solve(lp, 0);
    expectSame(r, clpSolve(lp));
}

TEST_P(LpOutsideTest, StatusPathsInfeasibleUnboundedAndIterationLimit)
{
    // Infeasible: x0 + x1 = 10 with x in [0, 3] and no elastic column.
    ContractLp lp;
    lp.cols = 2;
    lp.rows = 1;
    lp.neq = 1;
    lp.numStep = 2;
    lp.cost = {1, 1};
    lp.rowLo = {10};
    lp.colLo = {0, 0};
    lp.colUp = {3, 3};
    lp.colStart = {0, 1, 2};
    lp.rowIndex = {0, 0};
    lp.values = {1, 1};
    lp.finish();
    setUpModels(lp);
    LpResult r = solve(lp, 0);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(clpSolve(lp).status, 1);

    // Unbounded: min -x0 with x0 - x1 >= 0 and no upper bounds; for an LP
    // problem the stop test is told.
    lp.neq = 0;
    lp.cost = {-1, 0};
    lp.rowLo = {0};
    lp.values = {1, -1};
    lp.colUp = {1e20, 1e20};
    lp.finish();
    asWork(vc).lp.unbounded = 0;
    r = solve(lp, 0);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(asWork(vc).lp.unbounded, 1);
    EXPECT_EQ(clpSolve(lp).status, 2);

    // Not an LP problem: status 5 but no flag.
    vc->is_lp = 0;
    asWork(vc).lp.unbounded = 0;
    r = solve(lp, 0);
    if (cplex())
        EXPECT_EQ(r.status, 1);  // infeasible or unbounded is another end
    else
        EXPECT_EQ(r.status, 5);
    EXPECT_EQ(asWork(vc).lp.unbounded, 0);
    vc->is_lp = 1;

    // Iteration limit.
    ContractLp big = handLp();
    vc->opt.simplex_maxit = 1;
    r = solve(big, 0);
    EXPECT_EQ(r.status, 2);
    vc->opt.simplex_maxit = 0;
}

TEST_P(LpOutsideTest, EveryAlgorithmChoiceSolvesTheLp)
{
    ContractLp lp = handLp();
    setUpModels(lp);
    const LpResult truth = clpSolve(lp);
    for (int alg : {VR_ACT_LPALG_DEFAULT, VR_ACT_LPALG_PRIMAL, VR_ACT_LPALG_DUAL, VR_ACT_LPALG_BARRIER}) {
        SCOPED_TRACE(alg);
        vc->opt.act_lpalg = alg;
        const LpResult r = solve(lp, 0);
        EXPECT_EQ(r.status, 0);
        expectSame(r, truth, 1e-7);
    }
    vc->opt.act_lpalg = VR_ACT_LPALG_DEFAULT;
}

TEST_P(LpOutsideTest, FailingCallsAreReportedUnderDebugAndDoNotStopTheDriver)
{
    ContractLp lp = handLp();
    setUpModels(lp);
    ASSERT_EQ(solve(lp, 0).status, 0);
    // A coefficient change the library refuses (a column that does not
    // exist): reported, and the driver solves the LP it holds.
    lp.colIndex[0] = 99;
    vc->opt.debug = 1;
    testing::internal::CaptureStderr();
    LpResult r = solve(lp, 3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Failed to change matrix coefficients.\n"), std::string::npos) << err;
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(r.objective, -3.0, 1e-9);
    // Without debug nothing is reported.
    vc->opt.debug = 0;
    testing::internal::CaptureStderr();
    r = solve(lp, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.status, 0);
}

TEST_P(LpOutsideTest, AProblemOfAnotherShapeIsLoadedInFull)
{
    ContractLp lp = handLp();
    setUpModels(lp);
    ASSERT_EQ(solve(lp, 0).status, 0);
    EXPECT_EQ(vc->lp_ext_shape[0], 5);
    // The same LP without its last elastic column, handed over as a change
    // of cost and matrix: the library's problem has five columns, so the
    // driver loads the four in full and gives Clp's answer for them.
    ContractLp four = handLp();
    four.cols = 4;
    four.cost.pop_back();
    four.colLo.pop_back();
    four.colUp.pop_back();
    four.colStart.pop_back();
    four.rowIndex.pop_back();
    four.values.pop_back();
    four.finish();
    const LpResult r = solve(four, 3);
    EXPECT_EQ(r.status, 0);
    expectSame(r, clpSolve(four));
    EXPECT_EQ(vc->lp_ext_shape[0], 4);
}

TEST_P(LpOutsideTest, DeletedElasticColumnsLeaveTheLpWithoutThem)
{
    ContractLp lp = handLp();
    setUpModels(lp);
    ASSERT_EQ(solve(lp, 0).status, 0);
    // The equality row's two elastic columns go: 3 columns remain.
    const int32_t gone[] = {2, 3};
    EXPECT_EQ(lpOutsideDeleteColumns(vc, gone, 2, lp.cols), 0);
    ContractLp three;
    three.cols = 3;
    three.rows = 2;
    three.neq = 1;
    three.numStep = 2;
    three.cost = {-4, -2, 3};
    three.rowLo = {2, -4};
    three.colLo = {0, 0, 0};
    three.colUp = {3, 3, 1e20};
    three.colStart = {0, 2, 4, 5};
    three.rowIndex = {0, 1, 0, 1, 1};
    three.values = {1, -1, 1, -3, 1};
    three.finish();
    // A cost change alone: without e1, x0 = 2, x1 = 0, f = -8.
    const LpResult r = solve(three, 2);
    EXPECT_EQ(r.status, 0);
    expectSame(r, clpSolve(three));
    EXPECT_NEAR(r.objective, -8, 1e-9);

    // Without a problem: the message and -501.
    lpOutsideRelease(vc);
    vc->s.return_code = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(lpOutsideDeleteColumns(vc, gone, 2, lp.cols), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(vc->s.return_code, VR_RC_LP_SOLVER_ERR);
    EXPECT_NE(err.find(cplex() ? "Failed to create CPLEX model.\n" : "Failed to create XPRESS model.\n"),
              std::string::npos)
        << err;
}

TEST_P(LpOutsideTest, MultiplierLpOnTheSecondProblemMatchesClp)
{
    // Equality rows only: x0 + x1 - x2 = 1, x1 + x2 = 2, min x0 + 2 x1 + 3 x2
    // with x >= 0 and x1 <= 1.5. By hand x2 = 2 - x1, x0 = 3 - 2 x1, f = 9 -
    // 3 x1: x = (0, 1.5, 0.5); and against Clp on the same LP.
    ContractLp lp;
    lp.cols = 3;
    lp.rows = 2;
    lp.neq = 2;
    lp.numStep = 3;
    lp.cost = {1, 2, 3};
    lp.rowLo = {1, 2};
    lp.colLo = {0, 0, 0};
    lp.colUp = {1e20, 1.5, 1e20};
    lp.colStart = {0, 1, 3, 5};
    lp.rowIndex = {0, 0, 1, 0, 1};
    lp.values = {1, 1, 1, -1, 1};
    lp.finish();
    setUpModels(lp);
    std::vector<double> solution(lp.cols, -7);
    const int stat = (cplex() ? &cplexSolveLp2 : &xpressSolveLp2)(
        vc, lp.cols, lp.rows, lp.cost.data(), lp.rowLo.data(), lp.colStart.data(), lp.colCount.data(),
        lp.rowIndex.data(), lp.values.data(), lp.colLo.data(), lp.colUp.data(), solution.data());
    EXPECT_EQ(stat, 1);
    const LpResult truth = clpSolve(lp);
    ASSERT_EQ(truth.status, 0);
    for (int j = 0; j < lp.cols; ++j) EXPECT_NEAR(solution[j], truth.x[j], 1e-9) << j;
    EXPECT_NEAR(solution[0], 0.0, 1e-9);
    EXPECT_NEAR(solution[1], 1.5, 1e-9);
    EXPECT_NEAR(solution[2], 0.5, 1e-9);
    // The step problem is a different one: untouched.
    EXPECT_NE(cplex() ? static_cast<void *>(vc->cplex_prob2) : static_cast<void *>(vc->xpress_prob2),
              cplex() ? static_cast<void *>(vc->cplex_prob) : static_cast<void *>(vc->xpress_prob));
}

TEST(LpOutsideXpress, QpLoadUnderSqpAndLpReloadAfterIt)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedCoreInstance(&out);
    ASSERT_NE(vc, nullptr);
    vc->opt.xpresslibname = vrn_strdup(vc, VRN_XPRS_STANDIN);
    vc->opt.act_lpfeastol = 1e-9;
    // min 0.5 x'Qx - 3 x0, Q = [2 1; 1 2], row x0 + x1 >= -100, x in [-10, 10]:
    // Qx = (3, 0) gives x = (2, -1), f = 3 - 6 = -3.
    ContractLp lp;
    lp.cols = 2;
    lp.rows = 1;
    lp.numStep = 2;
    lp.cost = {-3, 0};
    lp.rowLo = {-100};
    lp.colLo = {-10, -10};
    lp.colUp = {10, 10};
    lp.colStart = {0, 1, 2};
    lp.rowIndex = {0, 0};
    lp.values = {1, 1};
    lp.finish();
    int32_t h1[] = {0, 0, 1}, h2[] = {0, 1, 1};
    double hv[] = {2, 1, 2};
    vc->pre_hess_nnz = 3;
    vc->pre_hess_index_vars1 = h1;
    vc->pre_hess_index_vars2 = h2;
    vc->pre_hess_values = hv;
    asWork(vc).iter.sqpEnabled = 1;
    asWork(vc).shape.lpStepCols = 2;
    asWork(vc).shape.lpStepRows = 1;
    vc->act_num_rows = 1;
    vc->pre_num_vars = 2;
    ASSERT_EQ(vrnRunTrapped(vc, [&] { return slqpCreateXpressModels(vc); }), 0);
    int32_t status = -1;
    double f = 0, x[2], y[1], dj[2], slack[1];
    int32_t basis[3];
    int32_t its = 0;
    auto run = [&](int mode) {
        xpressdriver(vc, lp.cols, lp.rows, 0, &status, &f, x, y, dj, mode, lp.rowLo.data(), lp.cost.data(),
                     lp.colStart.data(), lp.colCount.data(), lp.rowIndex.data(), lp.values.data(), lp.colLo.data(),
                     lp.colUp.data(), lp.zeroRange.data(), 2, basis, &its, lp.colIndex.data(), 2, slack);
    };
    run(0);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(f, -3.0, 1e-7);
    EXPECT_NEAR(x[0], 2.0, 1e-6);
    EXPECT_NEAR(x[1], -1.0, 1e-6);
    // Later solves of the pass load the LP: min -3 x0 gives x0 = 10, f = -30.
    run(1);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(f, -30.0, 1e-9);
    EXPECT_NEAR(x[0], 10.0, 1e-9);
    vc->pre_hess_index_vars1 = vc->pre_hess_index_vars2 = nullptr;
    vc->pre_hess_values = nullptr;
    vc->pre_hess_nnz = 0;
    lpOutsideRelease(vc);
    VRN_free(&vc);
}

TEST_P(LpOutsideTest, XpressTimeControlIsTheWholeSecondsLeft)
{
    if (cplex()) GTEST_SKIP() << "the time control is the second library's";
    ContractLp lp = handLp();
    setUpModels(lp);
    // The solve's wall clock starts now: the seconds left are maxtime_real
    // itself, rounded, at least one, negative.
    startTimer(vc->timers, VRN_WT_SOLVE);
    for (auto [limit, control] : {std::pair{1.2, -1}, std::pair{0.3, -1}, std::pair{10.0, -10}, std::pair{2.6, -3}}) {
        SCOPED_TRACE(limit);
        vc->opt.maxtime_real = limit;
        ASSERT_EQ(solve(lp, 0).status, 0);
        XPRSint64 value = 0;
        ASSERT_EQ(xpressFunctions(vc).XPRSgetintattrib64(vc->xpress_prob, 8020, &value), 0);
        EXPECT_EQ(value, control);
    }
}

TEST(LpOutsideXpress, WarmCopyCarriesTheProblemAndItsControls)
{
    vrtest::Captured out;
    VR_context *src = vrtest::newCapturedCoreInstance(&out);
    VR_context *dst = vrtest::newCapturedCoreInstance(&out);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    for (VR_context *c : {src, dst}) {
        c->opt.xpresslibname = vrn_strdup(c, VRN_XPRS_STANDIN);
        c->opt.act_lpfeastol = 1e-9;
        c->is_lp = 1;
    }
    ContractLp lp = handLp();
    asWork(src).shape.lpStepCols = lp.cols;
    asWork(src).shape.lpStepRows = lp.rows;
    src->act_num_rows = lp.rows;
    src->pre_num_vars = lp.numStep;
    ASSERT_EQ(vrnRunTrapped(src, [&] { return slqpCreateXpressModels(src); }), 0);
    LpResult r;
    r.x.resize(5);
    r.rowDuals.resize(2);
    r.colDuals.resize(5);
    r.slacks.resize(2);
    r.basis.resize(7);
    auto run = [&](VR_context *c, int mode) {
        xpressdriver(c, lp.cols, lp.rows, lp.neq, &r.status, &r.objective, r.x.data(), r.rowDuals.data(),
                     r.colDuals.data(), mode, lp.rowLo.data(), lp.cost.data(), lp.colStart.data(), lp.colCount.data(),
                     lp.rowIndex.data(), lp.values.data(), lp.colLo.data(), lp.colUp.data(), lp.zeroRange.data(), 7,
                     r.basis.data(), &r.iterations, lp.colIndex.data(), lp.numStep, r.slacks.data());
    };
    run(src, 0);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(vrnRunTrapped(dst,
                            [&] {
                                vrWarmCopyLpState(src, dst);
                                return 0;
                            }),
              0);
    ASSERT_NE(dst->xpress_prob, nullptr);
    EXPECT_NE(dst->xpress_prob, src->xpress_prob);
    dst->act_num_rows = lp.rows;
    // The copy holds the whole LP: a cost change alone solves it.
    lp.cost[0] = -4;
    run(dst, 2);
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(r.objective, -9.0, 1e-9);
    // The source is untouched by the copy's solve.
    lp.cost[0] = -1;
    run(src, 2);
    EXPECT_NEAR(r.objective, -3.0, 1e-9);
    // No Xpress problem in the source: nothing to copy.
    lpOutsideRelease(src);
    lpOutsideRelease(dst);
    vrWarmCopyLpState(src, dst);
    EXPECT_EQ(dst->xpress_prob, nullptr);
    EXPECT_EQ(dst->clp_model, nullptr);

    // A Clp step model is copied: the target's own, of the same shape; the
    // release deletes it (LeakSanitizer watches).
    src->clp_model = vrnclp::Clp_newModel();
    ASSERT_NE(src->clp_model, nullptr);
    std::vector<int> starts(lp.colStart.begin(), lp.colStart.end());
    std::vector<double> rowUp = {2, 1e30};
    ASSERT_EQ(
        vrnclp::Clp_loadProblem(src->clp_model, lp.cols, lp.rows, starts.data(), lp.rowIndex.data(), lp.values.data(),
                                lp.colLo.data(), lp.colUp.data(), lp.cost.data(), lp.rowLo.data(), rowUp.data()),
        0);
    ASSERT_EQ(vrnRunTrapped(dst,
                            [&] {
                                vrWarmCopyLpState(src, dst);
                                return 0;
                            }),
              0);
    ASSERT_NE(dst->clp_model, nullptr);
    EXPECT_NE(dst->clp_model, src->clp_model);
    EXPECT_EQ(vrnclp::Clp_getNumCols(dst->clp_model), lp.cols);
    EXPECT_EQ(vrnclp::Clp_getNumRows(dst->clp_model), lp.rows);
    lpOutsideRelease(dst);
    EXPECT_EQ(dst->clp_model, nullptr);
    lpOutsideRelease(src);
    VRN_free(&src);
    VRN_free(&dst);
}

}  // namespace

// ---- LP dumps in MPS form ----

namespace {

class LpDumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->opt.outlev = 1;
        vc->opt.outdir = vrn_strdup(vc, (dir.path() + "/").c_str());
    }
    void TearDown() override
    {
        lpOutsideRelease(vc);
        VRN_free(&vc);
    }
    static LpDumpInput input(const ContractLp &lp)
    {
        LpDumpInput in;
        in.cols = lp.cols;
        in.rows = lp.rows;
        in.neq = lp.neq;
        in.numStep = lp.numStep;
        in.cost = lp.cost.data();
        in.rowLo = lp.rowLo.data();
        in.colLo = lp.colLo.data();
        in.colUp = lp.colUp.data();
        in.colStart = lp.colStart.data();
        in.rowIndex = lp.rowIndex.data();
        in.values = lp.values.data();
        return in;
    }
    void dump(const ContractLp &lp, int iteration, int lpNumber, int radius)
    {
        ASSERT_EQ(vrnRunTrapped(vc,
                                [&] {
                                    lpDumpMPSFile(vc, input(lp), iteration, lpNumber, radius);
                                    return 0;
                                }),
                  0);
    }
    std::string read(const std::string &name) const
    {
        std::ifstream f(dir.file(name));
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    vrtest::TempDir dir;
    VR_context *vc = nullptr;
    vrtest::Captured out;
};

std::string pad(const std::string &text, size_t width, bool right)
{
    const std::string fill(text.size() < width ? width - text.size() : 0, ' ');
    return right ? fill + text : text + fill;
}

// A data line: field 2 at position 5, 3 at 15, 4 at 25, 5 at 40, 6 at 50.
std::string line(const std::string &head, const std::string &name, const std::string &row, const std::string &value,
                 const std::string &row2 = "", const std::string &value2 = "")
{
    std::string s = head + pad(name, 10, false) + pad(row, 10, false) + pad(value, 12, true);
    if (!row2.empty()) s += "   " + pad(row2, 10, false) + pad(value2, 12, true);
    return s + "\n";
}

TEST_F(LpDumpTest, LayoutByHand)
{
    // Three rows (one equality); column 0 has two entries, column 1 three,
    // the elastic column 2 none; a cost that needs 17 digits.
    ContractLp lp;
    lp.cols = 3;
    lp.rows = 3;
    lp.neq = 1;
    lp.numStep = 2;
    lp.cost = {1, 0.1 + 0.2, 3};
    lp.rowLo = {2, -4, 0.5};
    lp.colLo = {0, -1e20, 0};
    lp.colUp = {3, 1e20, 1e20};
    lp.colStart = {0, 2, 5, 5};
    lp.rowIndex = {0, 1, 0, 1, 2};
    lp.values = {1, -1, 2, 3, 4.5};
    lp.finish();
    dump(lp, 4, 2, 1);
    const std::string want =
        std::string("*   DUMP LP SUBPROBLEM IN MPS FORMAT\n") +
        "*   5         15        25             40        50\n" + "NAME          LP_4_2_1.mps\n" + "ROWS\n" +
        " N  OBJ\n" + " E  C0\n" + " G  C1\n" + " G  C2\n" + "COLUMNS\n" + line("    ", "X0", "OBJ", "1", "C0", "1") +
        line("    ", "X0", "C1", "-1") + line("    ", "X1", "OBJ", "0.30000000000000004", "C0", "2") +
        line("    ", "X1", "C1", "3", "C2", "4.5") + line("    ", "X2", "OBJ", "3") + "RHS\n" +
        line("    ", "RHS", "C0", "2", "C1", "-4") + line("    ", "RHS", "C2", "0.5") + "BOUNDS\n" +
        line(" LO ", "BND", "X0", "0") + line(" UP ", "BND", "X0", "3") + line(" LO ", "BND", "X1", "-1e+20") +
        line(" UP ", "BND", "X1", "1e+20") + line(" LO ", "BND", "X2", "0") + "ENDATA\n";
    EXPECT_EQ(read("LP_4_2_1.mps"), want);
}

TEST_F(LpDumpTest, DumpReadsBackWithOurReaderAndClpWithTheSameOptimum)
{
    ContractLp lp = handLp();
    lp.cost[1] = -2 - 1e-13;  // written at full precision or the check below fails
    dump(lp, 1, 1, 1);
    const std::string file = dir.file("LP_1_1_1.mps");

    // Clp: the same data to the last bit, and the optimum of the LP itself.
    ClpSimplex clp;
    clp.setLogLevel(0);
    ASSERT_EQ(clp.readMps(file.c_str(), true, false), 0);
    ASSERT_EQ(clp.numberColumns(), lp.cols);
    ASSERT_EQ(clp.numberRows(), lp.rows);
    for (int j = 0; j < lp.cols; ++j) {
        EXPECT_EQ(clp.objective()[j], lp.cost[j]) << j;
        EXPECT_EQ(clp.columnLower()[j], lp.colLo[j]) << j;
        if (j < lp.numStep)
            EXPECT_EQ(clp.columnUpper()[j], lp.colUp[j]) << j;
        else
            EXPECT_GE(clp.columnUpper()[j], 1e30) << j;  // no upper bound line
    }
    EXPECT_EQ(clp.rowLower()[0], 2);
    EXPECT_EQ(clp.rowUpper()[0], 2);
    EXPECT_EQ(clp.rowLower()[1], -4);
    EXPECT_GE(clp.rowUpper()[1], 1e30);
    clp.initialSolve();
    ASSERT_EQ(clp.status(), 0);
    const LpResult truth = clpSolve(lp);
    EXPECT_NEAR(clp.objectiveValue(), truth.objective, 1e-12);
    EXPECT_NEAR(truth.objective, -3 - 1e-13, 1e-12);

    // Our reader, then our own solve of what it built.
    VR_context *user = nullptr;
    ASSERT_EQ(VR_new(&user), 0);
    VR_set_int_param(user, VR_PARAM_OUTLEV, VR_OUTLEV_NONE);
    ASSERT_EQ(VR_load_mps_file(user, file.c_str()), VR_MPS_OK);
    int n = 0, m = 0;
    VR_get_number_vars(user, &n);
    VR_get_number_cons(user, &m);
    EXPECT_EQ(n, lp.cols);
    EXPECT_EQ(m, lp.rows);
    VR_solve(user);
    double f = 0;
    ASSERT_EQ(VR_get_obj_value(user, &f), 0);
    EXPECT_NEAR(f, truth.objective, 1e-6);
    VR_free(&user);
}

TEST_F(LpDumpTest, ARepeatedNameGetsASequenceNumberAndNothingIsLost)
{
    ContractLp lp = handLp();
    dump(lp, 3, 1, 1);
    lp.cost[0] = -5;
    dump(lp, 3, 1, 1);  // the LP set up again within the pass: same name
    lp.cost[0] = -6;
    dump(lp, 3, 1, 1);
    dump(lp, 3, 2, 1);
    const std::string first = read("LP_3_1_1.mps"), second = read("LP_3_1_1_2.mps"), third = read("LP_3_1_1_3.mps");
    EXPECT_NE(first.find("NAME          LP_3_1_1.mps\n"), std::string::npos);
    EXPECT_NE(first.find(line("    ", "X0", "OBJ", "-1", "C0", "1")), std::string::npos) << first;
    EXPECT_NE(second.find("NAME          LP_3_1_1_2.mps\n"), std::string::npos);
    EXPECT_NE(second.find(line("    ", "X0", "OBJ", "-5", "C0", "1")), std::string::npos) << second;
    EXPECT_NE(third.find(line("    ", "X0", "OBJ", "-6", "C0", "1")), std::string::npos) << third;
    EXPECT_NE(read("LP_3_2_1.mps").find("NAME          LP_3_2_1.mps\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("LP_3_2_1_2.mps")));

    // A new solve starts afresh: the name is replaced, as the option says.
    lpOutsideRelease(vc);
    lp.cost[0] = -7;
    dump(lp, 3, 1, 1);
    EXPECT_NE(read("LP_3_1_1.mps").find(line("    ", "X0", "OBJ", "-7", "C0", "1")), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("LP_3_1_1_4.mps")));
}

TEST_F(LpDumpTest, AFileThatCannotBeOpenedIsReportedAndSkipped)
{
    vrn_free_char(&vc->opt.outdir);
    vc->opt.outdir = vrn_strdup(vc, (dir.path() + "/missing/").c_str());
    testing::internal::CaptureStderr();
    dump(handLp(), 1, 1, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(out.text.find("*** Could not open 'LP_1_1_1.mps' for output.\n"), std::string::npos) << out.text;
}

}  // namespace

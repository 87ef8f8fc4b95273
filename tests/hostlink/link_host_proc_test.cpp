// The stand-in host's model object and environment through the entry
// pointers the plug-in's loader binds: the conventions the model transfer
// relies on (index base, infinity, flags, Hessian forms), evaluation
// errors, solution write-back and the environment's options.
#include <cfloat>
#include <cmath>
#include <string>

#include "loaders/tmd.h"
#include "loaders/tnv.h"
#include "standin_host.h"

namespace {

using standin_test::Host;

// Calls the host library's model and environment entries directly, without a plug-in handle, and
// compares the answers with values worked out by hand. The entry pointers are bound once for the
// suite, and no test may call them before that. Three of the tests load the same small model, each
// into its own Host, so settings such as the index base or the form of quadratic rows do not reach
// another test. Within a test they do persist and change what later calls return, so the order of
// the calls matters.
class HostEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin_test::bindCoreLibrary(); }
};

// The objective is 3 + x + log(y), row c is 2x + y + 3xy <= 5 and row d is x, matched with y. So
// one model has a constant, a linear, a quadratic and a general nonlinear part, a missing upper
// bound (x), and a row with and a row without a match. The lower bound 1 on y keeps the logarithm
// defined.
const char *const kModel = R"({
  "type": 1,
  "hessian": {"vector": false},
  "objective": {"constant": 3, "linear": [["x", 1]], "nonlinear": ["log", "y"]},
  "variables": [{"name": "x", "lower": 0}, {"name": "y", "lower": 1, "upper": 4, "level": 2}],
  "equations": [
    {"name": "c", "type": "=L=", "rhs": 5, "linear": [["x", 2], ["y", 1]], "quadratic": [["x", "y", 3]]},
    {"name": "d", "type": "=N=", "rhs": 0, "match": "y", "linear": [["x", 1]]}
  ]
})";

TEST_F(HostEntries, ConventionsOfTheTransfer)
{
    Host host(kModel);
    void *m = host.model;
    EXPECT_EQ(tmdEnvironment(m), host.env);
    // The values for infinity are set before the bounds are read, because x has no upper bound and
    // must come back as exactly the number chosen here.
    tmdPinfSet(m, DBL_MAX);
    tmdMinfSet(m, -DBL_MAX);
    double lo[2], up[2];
    ASSERT_EQ(tmdGetVarLower(m, lo), 0);
    ASSERT_EQ(tmdGetVarUpper(m, up), 0);
    EXPECT_EQ(lo[0], 0.0);
    EXPECT_EQ(up[0], DBL_MAX);
    EXPECT_EQ(up[1], 4.0);
    EXPECT_EQ(tmdGetEquTypeOne(m, 1), 3);
    EXPECT_EQ(tmdGetEquMatchOne(m, 1), 1);
    // Row c has no match, and -1 cannot be taken for a variable because indices start at 0 here.
    EXPECT_EQ(tmdGetEquMatchOne(m, 0), -1);
    EXPECT_EQ(tmdObjConst(m), 3.0);

    // Quadratic rows by Q matrix: order 2, Q's one off-diagonal entry.
    tmdUseQSet(m, 1);
    EXPECT_EQ(tmdGetEquOrderOne(m, 0), 2);
    EXPECT_EQ(tmdGetRowQNZOne64(m, 0), 1);
    int first[1], second[1];
    double coef[1];
    ASSERT_EQ(tmdGetRowQMat(m, 0, first, second, coef), 0);
    // The pair comes with the larger index first, (y, x), and the coefficient is the whole factor
    // 3 of the product, stored once and not split into two halves.
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(second[0], 0);
    EXPECT_EQ(coef[0], 3.0);
    // Without them, general nonlinear: x and y flagged 2.
    tmdUseQSet(m, 0);
    EXPECT_EQ(tmdGetEquOrderOne(m, 0), 3);
    int idx[2], flags[2], count = 0, nl = 0;
    double vals[2];
    ASSERT_EQ(tmdGetRowSparse(m, 0, idx, vals, flags, &count, &nl), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(nl, 2);
    EXPECT_EQ(flags[0], 2);
    // The two nonlinear entries of the rows are x and y in row c. The objective is counted apart
    // and has one, y, since x enters it linearly.
    EXPECT_EQ(tmdGNLNZ64(m), 2);
    EXPECT_EQ(tmdObjNLNZEx(m), 1);
    // One-based indices once asked for.
    tmdIndexBaseSet(m, 1);
    int qc = 0;
    // With base one, row 2 is d, the row that was 1 before. The null pointer leaves out the
    // coefficients, which are not wanted here.
    ASSERT_EQ(tmdGetRowSparseEx(m, 2, idx, nullptr, flags, &count, &qc, &nl), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(idx[0], 1);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(tmdGetEquMatchOne(m, 2), 2);
    // The base is a lasting setting of the model, and the Hessian pairs below are expected from
    // zero again.
    tmdIndexBaseSet(m, 0);

    // The model withholds Hessian-vector products.
    int hv = 1, full = 1;
    ASSERT_EQ(tmdHessLoad(m, 0.0, &hv, &full), 0);
    EXPECT_EQ(hv, 0);
    EXPECT_EQ(full, 1);
    // Objective log(y) and row 3xy: pairs (0,1) and (1,1).
    ASSERT_EQ(tmdHessLagNz64(m), 2);
    int hf[2], hs[2];
    // Here the smaller index comes first, (0,1), the other way round from the Q matrix above.
    ASSERT_EQ(tmdHessLagStruct(m, hf, hs), 0);
    EXPECT_EQ(hf[0], 0);
    EXPECT_EQ(hs[0], 1);
    EXPECT_EQ(hf[1], 1);
    EXPECT_EQ(hs[1], 1);
    // Row d is linear, so its multiplier 7 must leave no trace in the values.
    const double x[2] = {1, 2}, lambda[2] = {0.5, 7};
    double h[2];
    int errors = -1;
    // With objective weight 2 and row weight -1 the xy entry is 0.5 * 3 = 1.5, and the yy entry is
    // 2 * (-1/4) = -0.5, since the second derivative of log(y) at y = 2 is -1/4.
    ASSERT_EQ(tmdHessLagValue(m, x, lambda, h, 2.0, -1.0, &errors), 0);
    EXPECT_EQ(errors, 0);
    EXPECT_DOUBLE_EQ(h[0], -(-1.0) * 0.5 * 3.0) << "the rows enter with minus the weight";
    EXPECT_DOUBLE_EQ(h[1], 2.0 * (-1.0 / 4.0));
}

TEST_F(HostEntries, EvaluationErrorsAreCountedNotFailed)
{
    Host host(kModel);
    void *m = host.model;
    // The second point has y = -1, where log(y) is undefined.
    const double inside[2] = {1, 2}, outside[2] = {1, -1};
    double f = 0.0, g[2], gx = 0.0;
    int errors = -1;
    ASSERT_EQ(tmdEvalFuncNLObj(m, inside, &f, &errors), 0);
    EXPECT_EQ(errors, 0);
    EXPECT_DOUBLE_EQ(f, std::log(2.0));
    ASSERT_EQ(tmdEvalGradNLObj(m, inside, &f, g, &gx, &errors), 0);
    EXPECT_DOUBLE_EQ(g[1], 0.5);
    EXPECT_EQ(g[0], 0.0) << "x enters the objective linearly";
    // The gradient times the point covers the nonlinear part alone: 0.5 * 2 = 1, without the 1
    // that the linear x would add.
    EXPECT_DOUBLE_EQ(gx, 1.0);
    // The call itself succeeds and the undefined logarithm appears in the error count, so a caller
    // has to look at both.
    ASSERT_EQ(tmdEvalFuncNLObj(m, outside, &f, &errors), 0);
    EXPECT_EQ(errors, 1);
    EXPECT_NE(tmdEvalFuncNL(m, 9, inside, &f, &errors), 0) << "a row out of range fails the call";
}

TEST_F(HostEntries, SolutionAndStatusesWrittenBack)
{
    Host host(kModel);
    void *m = host.model;
    const double xl[2] = {1, 3}, xm[2] = {0, -0.5}, el[2] = {0, 0}, em[2] = {-2, 0};
    // The rows' marginals come before their levels in this call, the reverse of the order used for
    // the variables.
    ASSERT_EQ(tmdSetSolution(m, xl, xm, em, el), 0);
    ASSERT_EQ(tmdCompleteSolution(m), 0);
    double rows[2], marg[2];
    ASSERT_EQ(tmdGetEquL(m, rows), 0);
    ASSERT_EQ(tmdGetEquM(m, marg), 0);
    // Zeros were passed as row levels, so these values come from evaluating the rows at (1, 3):
    // 2*1 + 3 + 3*1*3 = 14, and 1 for row d.
    EXPECT_DOUBLE_EQ(rows[0], 2 + 3 + 9);
    EXPECT_DOUBLE_EQ(rows[1], 1);
    EXPECT_EQ(marg[0], -2.0);
    EXPECT_EQ(tmdGetVarMOne(m, 1), -0.5);
    ASSERT_EQ(tmdSetSolutionVarRec(m, 0, 7, 1, 0, 0), 0);
    EXPECT_EQ(tmdGetVarLOne(m, 0), 7.0);
    tmdModelStatSet(m, 2);
    tmdSolveStatSet(m, 1);
    tmdModelStatSet(m, 1);
    EXPECT_EQ(tmdModelStat(m), 1) << "the last status counts";
    EXPECT_EQ(standinModelSolveStat(m), 1);
    tmdSetHeadnTail(m, 4, 0.25);
    EXPECT_EQ(standinModelHeadTail(m, 4), 0.25);
    // Entry 5 was not written, and NaN is how that is told from a stored zero.
    EXPECT_TRUE(std::isnan(standinModelHeadTail(m, 5)));
}

TEST_F(HostEntries, EnvironmentOptionsAndClock)
{
    Host host;
    void *e = host.env;
    EXPECT_EQ(tnvGetIntOpt(e, "IterLim"), 2147483647);
    EXPECT_EQ(tnvGetDblOpt(e, "ResLim"), 1e10);
    host.option("IterLim", "1e12");
    EXPECT_EQ(tnvGetIntOpt(e, "IterLim"), 2147483647) << "clamped to the int range";
    // An unknown name gives 0 and no error, so a misspelt option looks like one that is switched
    // off.
    EXPECT_EQ(tnvGetIntOpt(e, "NoSuchOption"), 0);
    char buf[256];
    EXPECT_STREQ(tnvGetStrOpt(e, "NameSysDir", buf), standin_test::sysdir().c_str());
    host.option("Threads", "6");
    EXPECT_EQ(tnvThreads(e), 6);
    standinEnvSetClock(e, 10.0);
    EXPECT_EQ(tnvTimeDiffStart(e), 10.0);
    // The first difference has no earlier call to start from and counts from the start; the next
    // one counts from this call, 12.5 - 10 = 2.5.
    EXPECT_EQ(tnvTimeDiff(e), 10.0);
    standinEnvSetClock(e, 12.5);
    EXPECT_EQ(tnvTimeDiff(e), 2.5);
    EXPECT_EQ(tnvTerminateGet(e), 0);
}

}  // namespace

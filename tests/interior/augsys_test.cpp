// Augmented system of the barrier problem: solves against dense LAPACK
// solves in both compact forms with every back end, the singular-matrix
// retry, the user routine's phases and its hand-back at analysis.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interior/aug_problem.h"

namespace {

using namespace augtest;

struct BackEnd {
    const char *name;
    int32_t linsolver;
    bool user;
};

const BackEnd kBackEnds[] = {
    {"ma27", VR_LINSOLVER_MA27, false}, {"ma57", VR_LINSOLVER_MA57, false}, {"oracle", VR_LINSOLVER_MA27, true}};

class AugSystemTest : public vrtest::InstanceFixture {
protected:
    VrnAugSolverChoice choice(const BackEnd &b)
    {
        VrnAugSolverChoice c;
        c.linsolverUsed = b.linsolver;
        c.callbackRegistered = b.user;
        c.varsPlusCons = 10;
        c.settings.linsysID = 0;
        c.settings.pivotTol = vc->opt.linsolver_pivottol;
        c.settings.bridge = &VRCBlinsolver;
        if (b.user) {
            EXPECT_EQ(VR_set_linsolver_callback(vc, &Oracle::call, &oracle), 0);
        }
        return c;
    }

    VrnAugSystem *build(const Problem &p, int form, const BackEnd &b)
    {
        VrnAugSystem *aug = nullptr;
        EXPECT_EQ(vrnAugConstruct(vc, form, choice(b), p.lay, &aug), 0);
        return aug;
    }

    void TearDown() override
    {
        vrnAugDestroy(vc, &aug_);
        InstanceFixture::TearDown();
    }

    // Solves (rv, rw) and checks the full residual against the dense matrix.
    void expectFullSolve(VrnAugSystem *aug, const Problem &p, int maxrefine, double seed)
    {
        const std::vector<double> rv = pattern(p.dim(), seed), rw = pattern(p.m(), seed + 0.5);
        std::vector<double> v(p.dim()), w(p.m());
        ASSERT_EQ(vrnAugSolve(vc, aug, p.lay, v.data(), w.data(), rv.data(), rw.data(), maxrefine), 0);
        std::vector<double> x(v), b(rv);
        x.insert(x.end(), w.begin(), w.end());
        b.insert(b.end(), rw.begin(), rw.end());
        EXPECT_LE(relResidual(p.full(aug, vrnAugRegValue(aug) > 0 ? vrnAugRegValue(aug) : 0.0), x, b), 1e-10);
    }

    Oracle oracle;
    VrnAugSystem *aug_ = nullptr;
    VrnAugIterate it_{1e-2, 1e-2, 0.1, 3, false, false};
};

TEST_F(AugSystemTest, SolvesMatchDenseInBothFormsWithEveryBackEnd)
{
    const Problem p = mixedProblem();
    for (const BackEnd &b : kBackEnds) {
        for (int form : {1, 2}) {
            for (bool regularised : {false, true}) {
                SCOPED_TRACE(std::string(b.name) + " form " + std::to_string(form) +
                             (regularised ? " regularised" : ""));
                aug_ = build(p, form, b);
                ASSERT_NE(aug_, nullptr);
                EXPECT_EQ(vrnAugDim(aug_), form == 1 ? 3 + 6 : 3 + 4);
                // Stored entries: the Jacobian, the x diagonal, the equality
                // and fixed rows, less both entries of each eliminated bound row.
                EXPECT_EQ(vrnAugNnz(aug_), 14 + 3 + 1 + 1 - (form == 2 ? 4 : 0));
                if (regularised)
                    for (int k = 0; k < 3; ++k) vrnAugMarkUnreliable(aug_);
                ASSERT_EQ(vrnAugFormAndFactor(vc, aug_, p.lay, it_), 0);
                EXPECT_EQ(vrnAugRegValue(aug_) > 0, regularised);
                // [I J^T; J -D] with J of full row rank has one negative
                // eigenvalue per row of the compact matrix.
                EXPECT_EQ(vrnLinsysInfo(vrnAugSolver(aug_)).negEigs, vrnAugDim(aug_) - 3);
                expectFullSolve(aug_, p, 5, 0.3);
                expectFullSolve(aug_, p, 0, 1.1);

                // The compact right-hand side, a dense solve of the stored
                // compact matrix and the recovery give the full solution too.
                const VrnLinsysMatrix mat = vrnAugMatrix(aug_);
                Dense C(mat.n);
                for (int32_t i = 0; i < mat.n; ++i)
                    for (int64_t k = mat.rowStart[i] - 1; k < mat.rowStart[i + 1] - 1; ++k) {
                        C.at(i, mat.cols[k] - 1) = mat.values[k];
                        C.at(mat.cols[k] - 1, i) = mat.values[k];
                    }
                const std::vector<double> rv = pattern(p.dim(), 2.0), rw = pattern(p.m(), 2.5);
                std::vector<double> c(mat.n);
                vrnAugFormCompactRHS(aug_, p.lay, rv.data(), rw.data(), c.data());
                ASSERT_TRUE(denseSolve(C, c));
                std::vector<double> v(p.dim()), w(p.m());
                vrnAugRecover(aug_, p.lay, c.data(), rv.data(), rw.data(), v.data(), w.data());
                std::vector<double> x(v), bb(rv);
                x.insert(x.end(), w.begin(), w.end());
                bb.insert(bb.end(), rw.begin(), rw.end());
                EXPECT_LE(relResidual(p.full(aug_, vrnAugRegValue(aug_)), x, bb), 1e-10);
                vrnAugDestroy(vc, &aug_);
            }
        }
    }
}

TEST_F(AugSystemTest, OnlyEqualityRowsAndNoSlacksCopyTheRightHandSide)
{
    VrnAugLayout shape;
    shape.numX = 2;
    shape.numEq = 1;
    const Problem p(shape, {{0, 0, 1.0}, {0, 1, 1.0}});
    aug_ = build(p, 1, kBackEnds[0]);
    const std::vector<double> rv = {1.0, -2.0}, rw = {3.0};
    std::vector<double> c(3);
    vrnAugFormCompactRHS(aug_, p.lay, rv.data(), rw.data(), c.data());
    EXPECT_EQ(c, (std::vector<double>{1.0, -2.0, 3.0}));
    ASSERT_EQ(vrnAugFormAndFactor(vc, aug_, p.lay, it_), 0);
    expectFullSolve(aug_, p, 5, 0.7);
}

TEST_F(AugSystemTest, RankDeficientJacobianIsRegularisedOnceAndCounted)
{
    // Two equal equality rows: [I J^T; J 0] is singular.
    VrnAugLayout shape;
    shape.numX = 3;
    shape.numEq = 2;
    const Problem p(shape, {{0, 0, 1.0}, {0, 1, 2.0}, {0, 2, 1.0}, {1, 0, 1.0}, {1, 1, 2.0}, {1, 2, 1.0}});
    for (const BackEnd &b : {kBackEnds[0], kBackEnds[1]}) {
        SCOPED_TRACE(b.name);
        aug_ = build(p, 1, b);
        ASSERT_EQ(vrnAugFormAndFactor(vc, aug_, p.lay, it_), 0);
        EXPECT_EQ(vrnAugRegularizeCount(aug_), 1);
        EXPECT_EQ(vrnLinsysInfo(vrnAugSolver(aug_)).factorisations, 2);
        // delta = 1e-8 min(max(feas, opt), mu) on every row.
        EXPECT_DOUBLE_EQ(vrnAugRegValue(aug_), 1e-10);
        EXPECT_TRUE(vrnAugFactored(aug_));
        // The next iterate is not regularised again while the count is low.
        ASSERT_EQ(vrnAugFormAndFactor(vc, aug_, p.lay, it_), 0);
        EXPECT_EQ(vrnAugRegularizeCount(aug_), 2);
        vrnAugDestroy(vc, &aug_);
    }
}

TEST_F(AugSystemTest, NoSolveWithoutAFactorOfTheCurrentValues)
{
    const Problem p = mixedProblem();
    aug_ = build(p, 1, kBackEnds[1]);
    std::vector<double> v(p.dim()), w(p.m()), rv(p.dim(), 1.0), rw(p.m(), 1.0);
    EXPECT_EQ(vrnAugSolve(vc, aug_, p.lay, v.data(), w.data(), rv.data(), rw.data(), 0), VRN_LS_NO_FACTOR);
    ASSERT_EQ(vrnAugFormAndFactor(vc, aug_, p.lay, it_), 0);
    EXPECT_EQ(vrnAugSolve(vc, aug_, p.lay, v.data(), w.data(), rv.data(), rw.data(), 0), 0);
    // A form switch drops the factor with the storage.
    ASSERT_EQ(vrnAugSwitchForm(vc, aug_, p.lay, 2), 0);
    EXPECT_EQ(vrnAugSolve(vc, aug_, p.lay, v.data(), w.data(), rv.data(), rw.data(), 0), VRN_LS_NO_FACTOR);
}

TEST_F(AugSystemTest, PoorRefinementInFormTwoSwitchesToFormOne)
{
    // Solutions half again too long: each refinement pass halves the
    // error, so five passes leave it above 1e-4.
    const Problem p = mixedProblem();
    aug_ = build(p, 2, kBackEnds[2]);
    oracle.solveScale = 1.5;
    ASSERT_EQ(vrnAugFormAndFactor(vc, aug_, p.lay, it_), 0);
    std::vector<double> v(p.dim()), w(p.m()), rv = pattern(p.dim(), 0.2), rw = pattern(p.m(), 0.6);
    ASSERT_EQ(vrnAugSolve(vc, aug_, p.lay, v.data(), w.data(), rv.data(), rw.data(), 5), 0);
    EXPECT_TRUE(vrnAugRefinePoor(aug_));
    oracle.solveScale = 1.0;
    ASSERT_EQ(vrnAugFormAndFactor(vc, aug_, p.lay, it_), 0);
    EXPECT_EQ(vrnAugForm(aug_), 1);
    EXPECT_FALSE(vrnAugRefinePoor(aug_));
    expectFullSolve(aug_, p, 5, 0.8);
}

TEST_F(AugSystemTest, SmallPivotWithoutPivotingSwitchesPivotingOn)
{
    // MA57 without pivoting on a rank-deficient Jacobian with a zero pivot
    // threshold: the matrix carries delta 1e-15, below the zero-pivot
    // tolerance, so the factorisation fails and pivoting is switched on.
    ASSERT_EQ(VR_set_double_param_by_name(vc, "linsolver_pivottol", 0.0), 0);
    VrnAugLayout shape;
    shape.numX = 3;
    shape.numEq = 2;
    const Problem p(shape, {{0, 0, 1.0}, {0, 1, 2.0}, {0, 2, 1.0}, {1, 0, 1.0}, {1, 1, 2.0}, {1, 2, 1.0}});
    VrnAugSolverChoice c = choice(kBackEnds[1]);
    c.settings.noPivoting = true;
    ASSERT_EQ(vrnAugConstruct(vc, 1, c, p.lay, &aug_), 0);
    ASSERT_TRUE(vrnLinsysPivotingOff(vrnAugSolver(aug_)));
    ASSERT_EQ(vrnAugFormAndFactor(vc, aug_, p.lay, it_), 0);
    EXPECT_DOUBLE_EQ(vrnAugRegValue(aug_), 1e-15);
    EXPECT_EQ(vrnAugRegularizeCount(aug_), 0);
    EXPECT_FALSE(vrnLinsysPivotingOff(vrnAugSolver(aug_)));
    EXPECT_TRUE(vrnAugFactored(aug_));
}

TEST_F(AugSystemTest, UserRoutineSeesThePhasesWithZeroBasedRows)
{
    const Problem p = mixedProblem();
    aug_ = build(p, 1, kBackEnds[2]);
    ASSERT_EQ(vrnAugFormAndFactor(vc, aug_, p.lay, it_), 0);
    expectFullSolve(aug_, p, 0, 0.4);
    vrnAugDestroy(vc, &aug_);
    EXPECT_EQ(oracle.phases, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(oracle.linsysIDs, (std::vector<int>(5, 0)));
    EXPECT_TRUE(oracle.zeroBased);
    EXPECT_TRUE(oracle.diagonalFirst);
}

TEST_F(AugSystemTest, UserRoutineHandingBackAtAnalysisFallsBackForThatCall)
{
    const Problem p = mixedProblem();
    oracle.declineAnalyse = 1;
    aug_ = build(p, 1, {"oracle", VR_LINSOLVER_HYBRID, true});
    take();
    ASSERT_EQ(vrnAugFormAndFactor(vc, aug_, p.lay, it_), 0);
    const std::string text = take();
    EXPECT_NE(text.find("WARNING: User routine for linsolver_callback returned -522.\n"), std::string::npos);
    EXPECT_NE(text.find("         Using Vorano internal linear solver for this system.\n"), std::string::npos);
    // Hybrid on a small problem: the MA27 form took over and solves.
    EXPECT_EQ(vrnLinsysCode(vrnAugSolver(aug_)), VR_LINSOLVER_MA27);
    expectFullSolve(aug_, p, 5, 0.9);
    // The next analysis offers the system to the routine again.
    vrnAugMarkUnreliable(aug_);
    ASSERT_EQ(vrnAugFormAndFactor(vc, aug_, p.lay, it_), 0);
    EXPECT_EQ(vrnLinsysCode(vrnAugSolver(aug_)), VRN_LS_CALLBACK);
    expectFullSolve(aug_, p, 0, 1.3);
    EXPECT_EQ(oracle.phases, (std::vector<int>{0, 1, 4, 0, 1, 2, 3}));
}

TEST_F(AugSystemTest, FailingUserRoutineIsAFatalLinearSolverError)
{
    const Problem p = mixedProblem();
    aug_ = build(p, 1, kBackEnds[2]);
    ASSERT_EQ(VR_set_linsolver_callback(
                  vc,
                  [](VR_context *, const LinsysRequest *rq, LinsysResult *, void *) {
                      return rq->phase == VR_LINSYS_PHASE_FACTOR ? -3 : 0;
                  },
                  nullptr),
              0);
    take();
    EXPECT_EQ(vrnAugFormAndFactor(vc, aug_, p.lay, it_), VR_RC_LINEAR_SOLVER_ERR);
    EXPECT_NE(take().find("ERROR: Fatal failure from linear solver callback routine (linsysID=0).\n"),
              std::string::npos);
    EXPECT_FALSE(vrnAugFactored(aug_));
}

}  // namespace

// The structure is lent only to arrays alike in every length and entry;
// each hold is counted, and the lent arrays stay readable after the system
// rebuilds or goes, until the last hold is dropped (the leak checker sees
// the rest).
TEST_F(AugSystemTest, StructureIsLentOnlyToAlikeArraysAndLivesWhileHeld)
{
    const Problem p = mixedProblem();
    aug_ = build(p, 2, kBackEnds[1]);
    ASSERT_NE(aug_, nullptr);
    const VrnLinsysMatrix mat = vrnAugMatrix(aug_);
    std::vector<int64_t> rowStart(mat.rowStart, mat.rowStart + mat.n + 1);
    std::vector<int32_t> cols(mat.cols, mat.cols + mat.nnz);
    // A copy of what the maps are for this layout, built by hand: the slack
    // entry of each row (-1 none), the x entry of each bound row, and the
    // slot of each Jacobian entry in the stored matrix (-1 not stored).
    std::vector<int32_t> slack(size_t(p.m()), -1), boundX(2, -1), jacPos(p.rows.size(), -1);
    for (size_t e = 0; e < p.rows.size(); ++e) {
        if (p.cols[e] >= p.lay.numX)
            slack[size_t(p.rows[e])] = int32_t(e);
        else if (p.rows[e] >= 4)
            boundX[size_t(p.rows[e] - 4)] = int32_t(e);
    }
    for (size_t e = 0; e < p.rows.size(); ++e) {
        if (p.cols[e] >= p.lay.numX || p.rows[e] >= 4) continue;
        const int32_t row = p.cols[e], col = p.lay.numX + p.rows[e] + 1;
        for (int64_t k = rowStart[size_t(row)] - 1; k < rowStart[size_t(row) + 1] - 1; ++k)
            if (cols[size_t(k)] == col) jacPos[e] = int32_t(k);
    }
    // The view of copies of the arrays, which a change then edits.
    struct Arrays {
        std::vector<int64_t> rowStart;
        std::vector<int32_t> cols, slack, boundX, jacPos;
        VrnAugStructureView v;
        void point()
        {
            v.rowStart = rowStart.data();
            v.cols = cols.data();
            v.slackEntry = slack.data();
            v.boundXEntry = boundX.data();
            v.jacPos = jacPos.data();
        }
    };
    Arrays same{rowStart, cols, slack, boundX, jacPos, {}};
    same.v.dim = mat.n;
    same.v.nnz = mat.nnz;
    same.v.m = p.m();
    same.v.numBound = 2;
    same.v.jacNnz = int64_t(p.rows.size());
    struct Change {
        const char *name;
        void (*apply)(Arrays &);
    };
    const Change changes[] = {
        {"order", [](Arrays &a) { ++a.v.dim; }},
        {"entries", [](Arrays &a) { --a.v.nnz; }},
        {"rows", [](Arrays &a) { --a.v.m; }},
        {"bound rows", [](Arrays &a) { --a.v.numBound; }},
        {"Jacobian entries", [](Arrays &a) { --a.v.jacNnz; }},
        {"a row start", [](Arrays &a) { ++a.rowStart[1]; }},
        {"a column", [](Arrays &a) { a.cols.back() += 1; }},
        {"a slack entry", [](Arrays &a) { a.slack[1] = -1; }},
        {"a bound x entry", [](Arrays &a) { a.boundX[0] = -1; }},
        {"a Jacobian slot", [](Arrays &a) { a.jacPos[0] = -1; }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        Arrays changed = same;
        c.apply(changed);
        changed.point();
        EXPECT_EQ(vrnAugLendStructureIfAlike(aug_, changed.v), nullptr);
    }
    same.point();
    auto view = [&] { return same.v; };

    VrnAugStructureLoan *first = vrnAugLendStructureIfAlike(aug_, view());
    ASSERT_NE(first, nullptr);
    VrnAugStructureLoan *second = vrnAugLendStructureIfAlike(aug_, view());
    ASSERT_EQ(second, first);
    EXPECT_EQ(first->holders, 3);
    EXPECT_EQ(first->cols, mat.cols);
    vrnAugStructureReturn(&second);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(first->holders, 2);

    // A form switch drops the system's hold: the lent arrays stay as they were.
    ASSERT_EQ(vrnAugSwitchForm(vc, aug_, p.lay, 1), 0);
    EXPECT_NE(vrnAugMatrix(aug_).cols, first->cols);
    EXPECT_EQ(first->holders, 1);
    EXPECT_EQ(std::vector<int32_t>(first->cols, first->cols + cols.size()), cols);
    EXPECT_EQ(std::vector<int32_t>(first->jacPos, first->jacPos + jacPos.size()), jacPos);
    // The rebuilt system lends again, in a record of its own.
    VrnAugStructureLoan *rebuilt = vrnAugLendStructureIfAlike(aug_, view());
    EXPECT_EQ(rebuilt, nullptr);  // form 1 is another structure
    vrnAugDestroy(vc, &aug_);
    EXPECT_EQ(std::vector<int64_t>(first->rowStart, first->rowStart + rowStart.size()), rowStart);
    vrnAugStructureReturn(&first);
    vrnAugStructureReturn(&first);  // null accepted
}

namespace {

using namespace augtest;

// The instance releases an augmented system it holds, the user routine's
// release phase included (leaks would show under the sanitizer).
TEST(AugSystemRelease, InstanceReleasesItsSystem)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedInstance(&out);
    ASSERT_NE(vc, nullptr);
    Oracle oracle;
    ASSERT_EQ(VR_set_linsolver_callback(vc, &Oracle::call, &oracle), 0);
    const Problem p = mixedProblem();
    VrnAugSolverChoice choice;
    choice.callbackRegistered = true;
    choice.settings.bridge = &VRCBlinsolver;
    ASSERT_EQ(vrnAugConstruct(vc, 2, choice, p.lay, &vc->aug_system), 0);
    VR_free(&vc);
    EXPECT_EQ(oracle.phases, (std::vector<int>{0, 4}));
}

}  // namespace

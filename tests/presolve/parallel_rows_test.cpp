// Bound strengthening, duplicate rows, implied equalities and implied
// complementarity at the presolve level, with values worked by hand, and
// the postsolve steps they add.
#include <cfloat>
#include <string>
#include <vector>

#include "presolve/presolve_driver.h"
#include "presolve/presolve_entries.h"
#include "presolve/presolve_postsolve.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve_fixture.h"
#include "solve/autoopt.h"

namespace {

constexpr double kInf = 1e20;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The substitutions would eliminate two-variable equalities before these
// reductions see them: they are off unless a test says otherwise.
class ParallelRowsTest : public pstest::PresolveTest {
protected:
    void SetUp() override
    {
        pstest::PresolveTest::SetUp();
        noSubstitution();
    }
    void noSubstitution() { vc->opt.presolveop_substitution = VR_PRESOLVEOP_SUBSTITUTION_NONE; }
};

// Two rows over x, y in [0, 10] (a third variable keeps the problem from
// running down to nothing).
TEST_F(ParallelRowsTest, ParallelRowsRemainOnceOrBecomeOneEquality)
{
    struct Case {
        const char *what;
        std::vector<double> cLo, cUp;
        std::vector<pstest::Entry> jac;
        std::vector<int32_t> how;  // removal kind per row, 0 kept
        int32_t duplicates, impliedEqs;
    };
    const Case cases[] = {
        {"x + 2y = 3, 2x + 4y = 6", {3, 6}, {3, 6}, {{0, 0, 1}, {0, 1, 2}, {1, 0, 2}, {1, 1, 4}}, {-1, 0}, 1, 0},
        {"x + 2y = 3, 2x + 4y = 7", {3, 7}, {3, 7}, {{0, 0, 1}, {0, 1, 2}, {1, 0, 2}, {1, 1, 4}}, {0, 0}, 0, 0},
        {"x + y <= 4, 2x + 2y <= 6",
         {-kInf, -kInf},
         {4, 6},
         {{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, 2}},
         {-1, 0},
         1,
         0},
        {"x + y <= 4, -x - y >= -3",
         {-kInf, -3},
         {4, kInf},
         {{0, 0, 1}, {0, 1, 1}, {1, 0, -1}, {1, 1, -1}},
         {-1, 0},
         1,
         0},
        {"identical rows", {-kInf, -kInf}, {4, 4}, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}}, {0, -1}, 1, 0},
        {"x + y <= 2, -x - y <= -2",
         {-kInf, -kInf},
         {2, -2},
         {{0, 0, 1}, {0, 1, 1}, {1, 0, -1}, {1, 1, -1}},
         {CON_REMOVED_IMPLIED_EQ, CON_MADE_EQUALITY},
         0,
         1},
        {"tiny reference coefficient",
         {-kInf, -kInf},
         {4, 6},
         {{0, 0, 1e-7}, {0, 1, 1}, {1, 0, 2e-7}, {1, 1, 2}},
         {0, 0},
         0,
         0},
    };
    for (const Case &c : cases) {
        renew();
        noSubstitution();
        Problem p{{0, 0, 0}, {10, 10, 10}, c.cLo, c.cUp, c.jac, 0};
        ASSERT_EQ(analyse(p), 1) << c.what << "\n" << out.text;
        // A duplicate row is removed without a kind (-1 here); a row made an
        // equality stays with its kind.
        std::vector<int32_t> how;
        for (int32_t i = 0; i < 2; ++i) {
            const int32_t k = vc->con_removed_how[i];
            how.push_back(vc->con_removed[i] != 0 ? (k != 0 ? k : -1) : (k == CON_MADE_EQUALITY ? k : 0));
        }
        EXPECT_EQ(how, c.how) << c.what;
        EXPECT_EQ(vc->presolver->nDuplicateCons, c.duplicates) << c.what;
        EXPECT_EQ(vc->presolver->nImpliedEq, c.impliedEqs) << c.what;
    }
}

TEST_F(ParallelRowsTest, AnImpliedEqualityGetsEqualBoundsAndTheRowsOppositeSigns)
{
    ASSERT_EQ(
        analyse({{0, 0, 0}, {10, 10, 10}, {-kInf, -kInf}, {2, -2}, {{0, 0, 1}, {0, 1, 1}, {1, 0, -1}, {1, 1, -1}}}), 1)
        << out.text;
    EXPECT_EQ(vc->con_implied_bnds[1], -2.0);
    EXPECT_EQ(vc->con_implied_upbnds[1], -2.0);
    ASSERT_EQ(vc->presolver->nImpliedEq, 1);
    const PSVImpliedEq &e = vc->presolver->impliedEq[0];
    EXPECT_EQ(e.dropped, 0);
    EXPECT_EQ(e.kept, 1);
    EXPECT_EQ(e.sameSign, 0);
}

TEST_F(ParallelRowsTest, ContradictingOppositeRowsEndWithTheSecondRow)
{
    const int32_t rc =
        analyse({{0, 0, 0}, {10, 10, 10}, {5, -kInf}, {kInf, 4}, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}}});
    EXPECT_EQ(rc, VR_RC_INFEAS_CON_BOUNDS);
    EXPECT_TRUE(has(out.text, "ERROR: Inconsistent constraint bounds deduced from presolve.\n")) << out.text;
    EXPECT_EQ(vc->presolver->errorKind, PSV_ERROR_CONSTRAINT);
    EXPECT_EQ(vc->presolver->errorIndex, 1);
    EXPECT_EQ(vc->presolver->errorCode, VR_RC_INFEAS_CON_BOUNDS);
}

// Bounds are compared after constants and fixed variables moved to the
// right: x + y + z <= 5 with z fixed at 1 bounds x + y by 4, tighter than
// x + y <= 4.5; x + y + z = 2 with z = 1 and x + y = 2 differ.
TEST_F(ParallelRowsTest, BoundsAreComparedAfterTheShift)
{
    ASSERT_EQ(analyse({{0, 0, 1, 0},
                       {10, 10, 1, 10},
                       {-kInf, -kInf},
                       {5, 4.5},
                       {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1}}}),
              1)
        << out.text;
    EXPECT_EQ(vc->con_removed[0], 0);
    EXPECT_EQ(vc->con_removed[1], 1);
    renew();
    // Bound strengthening would prove this pair infeasible; without it the
    // rows must reach the solver as they are.
    noSubstitution();
    vc->opt.presolveop_tighten = VR_PRESOLVEOP_TIGHTEN_NONE;
    vc->opt.presolveop_redundant = VR_PRESOLVEOP_REDUNDANT_DEPCON;
    ASSERT_EQ(
        analyse(
            {{0, 0, 1, 0}, {10, 10, 1, 10}, {2, 2}, {2, 2}, {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1}}}),
        1)
        << out.text;
    EXPECT_EQ(vc->con_removed[0], 0);
    EXPECT_EQ(vc->con_removed[1], 0);
    EXPECT_EQ(vc->presolver->nDuplicateCons, 0);
}

// Postsolve of an implied equality, minimising: a multiplier of the kept
// row's old direction stays; another one moves to the dropped row, scaled
// by the ratio of the rows.
TEST_F(ParallelRowsTest, ImpliedEqualityPostsolveMovesAWrongSignedMultiplier)
{
    vc->obj_goal = 0;
    double lambda[2];
    struct Case {
        double mu, ratio;
        int32_t sameSign;
        double dropped, kept;
    };
    const Case cases[] = {{-3, 1, 0, 3, 0}, {3, 1, 0, 0, 3}, {-3, 2, 1, -6, 0}};
    for (const Case &c : cases) {
        const PSVImpliedEq e{0, 1, 2, 2, c.sameSign, c.ratio};
        lambda[0] = 7;
        lambda[1] = c.mu;
        postProcessImpliedEqs(vc, &e, nullptr, lambda);
        EXPECT_EQ(lambda[0], c.dropped) << c.mu;
        EXPECT_EQ(lambda[1], c.kept) << c.mu;
    }
}

// Deduced bounds of integer variables round with 1e-6: 2.9999995 -> 3,
// 2.5 -> 2 (x integer; the second row keeps y from being a column
// singleton).
TEST_F(ParallelRowsTest, DeducedIntegerBoundsRound)
{
    for (const auto &[rhs, up] : std::vector<std::pair<double, double>>{{2.9999995, 3.0}, {2.5, 2.0}}) {
        renew();
        define({{0, 0, 0}, {10, 10, 10}, {-kInf, -5}, {rhs, kInf}, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, -1}}, 0});
        vc->mip_var_types = pstest::instanceArray(vc, std::vector<int32_t>{1, 0, 0});
        vc->opt.presolve = VR_PRESOLVE_YES;
        initializeAutoPresolveOptions(vc);
        ASSERT_EQ(presolveAnalyze(vc), 1) << out.text;
        EXPECT_EQ(vc->app_xUpPresolve[0], up) << rhs;
        EXPECT_EQ(vc->app_xUpTight[0], up) << rhs;
        EXPECT_GE(vc->presolver->nStrengthenVarBnd, 1);
    }
}

// The array of deductions starts empty when the tightening is off and
// grows; every operation still reaches its own entry.
TEST_F(ParallelRowsTest, GrowingTheDeductionsKeepsEveryOperationsEntry)
{
    define({{0, 0, 0}, {10, 10, 10}, {-kInf}, {4}, {{0, 0, 1}, {0, 1, 1}}, 0});
    vc->opt.presolve = VR_PRESOLVE_YES;
    vc->opt.presolveop_tighten = VR_PRESOLVEOP_TIGHTEN_NONE;
    initializeAutoPresolveOptions(vc);
    prepare();
    Presolve *ps = PresolveConstruct(vc);
    ASSERT_EQ(ps->strengthenVarBnd, nullptr);
    for (int32_t k = 0; k < 20; ++k) applyStrengthenVarBound(vc, ps, k % 2, 0, 1, 9.0 - k * 0.25, 1.0);
    ASSERT_EQ(ps->nStrengthenVarBnd, 20);
    EXPECT_GE(ps->strengthenVarBndCapacity, 20);
    for (int32_t t = 0; t <= ps->stack->top; ++t) {
        const PSVOperation *op = ps->stack->items[t];
        ASSERT_EQ(op->type, PSV_STRENGTHEN_VAR_BND);
        const auto *e = static_cast<const PSVStrengthenVarBnd *>(presolveOperationEntry(ps, op));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->bound, 9.0 - op->type_index * 0.25);
        EXPECT_EQ(e->xIndex, op->type_index % 2);
        EXPECT_EQ(e->rowOp, ps->strengthenVarBnd[0].rowOp);  // one stored copy of the row
    }
}

// Postsolve of a deduced upper bound of x0 from 2 x0 + x1 <= 4 while
// minimising: the positive bound multiplier 4 moves onto the row as 2 and
// off x1's bound multiplier as 2 x 1; a negative one stays.
TEST_F(ParallelRowsTest, ADeducedBoundsMultiplierMovesOntoItsRow)
{
    define({{0, 0, 0}, {10, 10, 10}, {-kInf}, {4}, {{0, 0, 2}, {0, 1, 1}}, 0});
    vc->opt.presolve = VR_PRESOLVE_YES;
    initializeAutoPresolveOptions(vc);
    prepare();
    Presolve *ps = PresolveConstruct(vc);
    vc->presolver = ps;
    applyStrengthenVarBound(vc, ps, 0, 0, 1, 2.0, 2.0);
    const PSVStrengthenVarBnd *e = &ps->strengthenVarBnd[0];
    double lambda[4] = {0.5, 4.0, 1.0, 0.0};
    postProcessStrengthenVarBnd(vc, ps, e, nullptr, lambda);
    EXPECT_DOUBLE_EQ(lambda[0], 2.5);
    EXPECT_DOUBLE_EQ(lambda[1], 0.0);
    EXPECT_DOUBLE_EQ(lambda[2], -1.0);
    double kept[4] = {0.5, -4.0, 1.0, 0.0};
    postProcessStrengthenVarBnd(vc, ps, e, nullptr, kept);
    EXPECT_DOUBLE_EQ(kept[0], 0.5);
    EXPECT_DOUBLE_EQ(kept[1], -4.0);
    postProcessStrengthenVarBnd(vc, ps, nullptr, nullptr, kept);
}

// Implied complementarity postsolve: x = 3, y = 0, gradLag[y] = 6 gives the
// multiplier -2 and gradLag[y] 0; both at zero change nothing.
TEST_F(ParallelRowsTest, ImpliedComplementarityPostsolve)
{
    vc->num_vars = 2;
    vc->app_x = pstest::instanceArray(vc, std::vector<double>{3, 0});
    const PSVImpliedComp e{0, 0, 1, 1};
    double gradLag[2] = {0, 6}, lambda[1] = {5};
    postProcessImpliedComps(vc, nullptr, &e, gradLag, lambda);
    EXPECT_DOUBLE_EQ(lambda[0], -2.0);
    EXPECT_DOUBLE_EQ(gradLag[1], 0.0);
    vc->app_x[0] = 0;
    lambda[0] = 5;
    postProcessImpliedComps(vc, nullptr, &e, gradLag, lambda);
    EXPECT_EQ(lambda[0], 5.0);
}

}  // namespace

namespace {

// x + y = 2, y + z = 3, x + 2y + z = b: with b = 5 the third row is the sum
// of the others and one row goes; with b = 6 the right-hand sides make the
// rows independent. With zero right-hand sides one row goes too. Not with
// presolveop_redundant 1, nor with a linear solver of another form.
TEST_F(ParallelRowsTest, DependentEqualitiesRemoveOneRow)
{
    struct Case {
        const char *what;
        std::vector<double> rhs;
        int32_t redundant, linsolver, removed;
    };
    const Case cases[] = {
        {"sum row", {2, 3, 5}, VR_PRESOLVEOP_REDUNDANT_DEPCON, VR_LINSOLVER_AUTO, 1},
        {"right-hand sides differ", {2, 3, 6}, VR_PRESOLVEOP_REDUNDANT_DEPCON, VR_LINSOLVER_AUTO, 0},
        {"zero right-hand sides", {0, 0, 0}, VR_PRESOLVEOP_REDUNDANT_DEPCON, VR_LINSOLVER_AUTO, 1},
        {"dupcon only", {2, 3, 5}, VR_PRESOLVEOP_REDUNDANT_DUPCON, VR_LINSOLVER_AUTO, 0},
        {"ma97 in force", {2, 3, 5}, VR_PRESOLVEOP_REDUNDANT_DEPCON, VR_LINSOLVER_MA97, 0},
    };
    for (const Case &c : cases) {
        renew();
        noSubstitution();
        vc->opt.presolveop_tighten = VR_PRESOLVEOP_TIGHTEN_NONE;
        vc->opt.presolveop_redundant = c.redundant;
        vc->linsolver_used = c.linsolver;
        ASSERT_EQ(analyse({{-10, -10, -10},
                           {10, 10, 10},
                           c.rhs,
                           c.rhs,
                           {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 2, 1}, {2, 0, 1}, {2, 1, 2}, {2, 2, 1}}}),
                  1)
            << c.what << "\n"
            << out.text;
        int32_t removed = 0;
        for (int32_t i = 0; i < 3; ++i) removed += vc->con_removed[i];
        EXPECT_EQ(removed, c.removed) << c.what;
        EXPECT_EQ(vc->pre_num_cons, 3 - c.removed) << c.what;
    }
}

// The dependency test reads the shifted right-hand sides: x + y + z = 2
// with z fixed at 1 and x + y = 2 are inconsistent, so no row may go.
TEST_F(ParallelRowsTest, DependenciesUseTheShiftedRightHandSides)
{
    vc->opt.presolveop_tighten = VR_PRESOLVEOP_TIGHTEN_NONE;
    vc->opt.presolveop_redundant = VR_PRESOLVEOP_REDUNDANT_DEPCON;
    ASSERT_EQ(
        analyse({{0, 0, 1}, {10, 10, 1}, {2, 2}, {2, 2}, {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1}}}), 1)
        << out.text;
    EXPECT_EQ(vc->con_removed[0], 0);
    EXPECT_EQ(vc->con_removed[1], 0);
}

}  // namespace

namespace {

// 3x + y <= 3 with x binary, y in [0, 1]: at x = 1 the row needs y <= 0, so
// it holds as x + y <= 1: the coefficient moves by 2 and the bound by 2.
TEST_F(ParallelRowsTest, CoefficientStrengtheningOfIntegerVariables)
{
    define({{0, 0}, {1, 1}, {-kInf}, {3}, {{0, 0, 3}, {0, 1, 1}}, 0});
    vc->mip_var_types = pstest::instanceArray(vc, std::vector<int32_t>{2, 0});
    vc->opt.presolve = VR_PRESOLVE_YES;
    vc->opt.presolveop_tighten = VR_PRESOLVEOP_TIGHTEN_COEF;
    initializeAutoPresolveOptions(vc);
    prepare();
    Presolve *ps = PresolveConstruct(vc);
    vc->presolver = ps;
    // Without a model the record keeps no room: give it some.
    PSVStrengthenVarCoeffDestruct(ps->strengthenVarCoeff);
    ps->strengthenVarCoeff = PSVstrengthenVarCoeffConstruct(vc, 4);
    ps->strengthenVarCoeffCapacity = 4;
    ASSERT_EQ(presolveStrengthenVarCoeff(vc, ps), 1);
    const PSVstrengthenVarCoeff &e = ps->strengthenVarCoeff[0];
    EXPECT_EQ(e.cIndex, 0);
    EXPECT_EQ(e.xIndex, 0);
    EXPECT_DOUBLE_EQ(e.coefDelta, 2.0);
    EXPECT_DOUBLE_EQ(e.rhsUpDelta, 2.0);
    EXPECT_EQ(e.rhsLoDelta, 0.0);
    EXPECT_EQ(ps->rowJac->values[e.pos], 3.0);  // the problem itself is unchanged
}

}  // namespace

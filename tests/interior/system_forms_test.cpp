// Forms and storage of the interior point's linear systems: the rows the
// third form eliminates, its augmented system against dense solves, every
// kept combination of form and storage through VR_solve, and what the
// user's linear-solver routine sees under low-memory storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "interior/agtag.h"
#include "interior/aug_problem.h"
#include "interior/bare_work.h"
#include "interior/classic_solve.h"
#include "interior/dense_oracle.h"

namespace {

using namespace augtest;

// min -x0 - 2 x1 subject to x0 + x1 <= 4, x0 + 3 x1 <= 6, x >= 0: the
// optimum -5 at the vertex (3, 1).
vrtest::NlpProblem twoVariableLp()
{
    vrtest::NlpProblem p;
    p.name = "LP2";
    p.n = 2;
    p.m = 2;
    p.xLo = {0, 0};
    p.xUp = {vrtest::kNlpInf, vrtest::kNlpInf};
    p.cLo = {-vrtest::kNlpInf, -vrtest::kNlpInf};
    p.cUp = {4, 6};
    p.x0 = {0.5, 0.5};
    p.fStar = -5.0;
    vrtest::denseJacobian(p);
    p.f = [](const double *x) { return -x[0] - 2 * x[1]; };
    p.c = [](const double *x, double *c) {
        c[0] = x[0] + x[1];
        c[1] = x[0] + 3 * x[1];
    };
    p.grad = [](const double *, double *g) {
        g[0] = -1;
        g[1] = -2;
    };
    p.jac = [](const double *, double *J) {
        const double v[4] = {1, 1, 1, 3};
        std::copy(v, v + 4, J);
    };
    p.hess = [](const double *, double, const double *, double *) {};
    return p;
}

// The barrier layout of a problem for the third form: an equality, two
// inequality rows and two bound rows over three x variables (slacks 0.5
// and 2, bound slacks 0.3 and 1.5), in the barrier Jacobian order.
Problem plainProblem()
{
    VrnAugLayout shape;
    shape.numX = 3;
    shape.numEq = 1;
    shape.numSlacks = 2;
    shape.numBound = 2;
    return Problem(shape, {{0, 0, 1.0},
                           {0, 1, 2.0},
                           {0, 2, -1.0},
                           {1, 0, 0.5},
                           {1, 1, -1.0},
                           {2, 1, 1.5},
                           {2, 2, 3.0},
                           {3, 0, 1.0},
                           {4, 2, -1.0},
                           {1, 3, -0.5},
                           {2, 4, -2.0},
                           {3, 5, -0.3},
                           {4, 6, -1.5}});
}

class SystemFormsTest : public baretest::BareWork {
protected:
    // The work's dimensions and Jacobian structure of p, and its selection.
    void select(const Problem &p)
    {
        w->numX = p.lay.numX;
        w->numEq = p.lay.numEq;
        w->numSlacks = p.lay.numSlacks;
        w->numRows = p.lay.numRows();
        w->numExtraRows = p.lay.numFixed;
        w->numExtraVars = p.lay.numBound;
        w->numConsTotal = p.lay.numConsTotal();
        w->nnz = p.lay.nnz;
        vrn_malloc_int(vc, &w->jacRow, w->nnz);
        vrn_malloc_int(vc, &w->jacCol, w->nnz);
        std::copy(p.rows.begin(), p.rows.end(), w->jacRow);
        std::copy(p.cols.begin(), p.cols.end(), w->jacCol);
        ASSERT_EQ(barrierAgTAgInit(vc, w), 0);
    }
};

TEST_F(SystemFormsTest, ThirdFormEliminatesSparseInequalityAndBoundRows)
{
    Problem p = plainProblem();
    select(p);
    const BarrierAgtag &ag = *w->agtag;
    EXPECT_EQ(ag.numRows, 4);
    EXPECT_EQ(ag.nnz, 6);  // x entries of rows 1 to 4
    EXPECT_EQ((std::vector<int32_t>(ag.selected, ag.selected + 5)), (std::vector<int32_t>{0, 1, 1, 1, 1}));
    EXPECT_EQ(ag.keptPosition(0), 0);
    EXPECT_EQ(ag.keptPosition(3), -1);
    // Columns 0-1 share row 1, 1-2 row 2: the upper triangle has the three
    // diagonals and those two pairs.
    EXPECT_EQ(ag.ataNnz, 5);

    // A dense inequality row (more than max(100.1, ...) entries) stays.
    barrierAgTAgRelease(w);
    vrn_free_int(&w->jacRow);
    vrn_free_int(&w->jacCol);
    std::vector<Entry> entries;
    for (int j = 0; j < 150; ++j) entries.push_back({0, j, 1.0});
    entries.push_back({1, 0, 1.0});
    entries.push_back({1, 1, 1.0});
    entries.push_back({0, 150, -1.0});
    entries.push_back({1, 151, -1.0});
    VrnAugLayout shape;
    shape.numX = 150;
    shape.numSlacks = 2;
    select(Problem(shape, entries));
    EXPECT_EQ(w->agtag->numRows, 1);
    EXPECT_EQ(w->agtag->selected[0], 0);
    EXPECT_EQ(w->agtag->selected[1], 1);
}

TEST_F(SystemFormsTest, ThirdFormSolvesTheFullAugmentedSystem)
{
    Problem p = plainProblem();
    select(p);
    p.lay.agtag = w->agtag;
    for (int32_t code : {VR_LINSOLVER_MA27, VR_LINSOLVER_MA57}) {
        SCOPED_TRACE(code);
        VrnAugSolverChoice c;
        c.linsolverUsed = code;
        c.varsPlusCons = 10;
        c.settings.linsysID = 0;
        c.settings.pivotTol = 1e-8;
        VrnAugSystem *aug = nullptr;
        ASSERT_EQ(vrnAugConstruct(vc, BAR_FORM_INEQS, c, p.lay, &aug), 0);
        EXPECT_EQ(vrnAugForm(aug), BAR_FORM_INEQS);
        EXPECT_EQ(vrnAugDim(aug), 3 + 1);
        // x diagonals, the two product pairs, the equality row's entries
        // and its diagonal.
        EXPECT_EQ(vrnAugNnz(aug), 3 + 2 + 3 + 1);
        const VrnAugIterate it{1e-2, 1e-2, 0.1, 3, false, false};
        ASSERT_EQ(vrnAugFormAndFactor(vc, aug, p.lay, it), 0);
        ASSERT_EQ(vrnAugRegValue(aug), 0.0);
        for (int maxrefine : {0, 5}) {
            const std::vector<double> rv = pattern(p.dim(), 0.7 + maxrefine), rw = pattern(p.m(), 1.9);
            std::vector<double> v(p.dim()), u(p.m());
            ASSERT_EQ(vrnAugSolve(vc, aug, p.lay, v.data(), u.data(), rv.data(), rw.data(), maxrefine), 0);
            std::vector<double> x(v), b(rv);
            x.insert(x.end(), u.begin(), u.end());
            b.insert(b.end(), rw.begin(), rw.end());
            EXPECT_LE(relResidual(p.full(aug, 0.0), x, b), 1e-10);
        }
        // Without the selection a form-3 request is served in form 1.
        VrnAugLayout plain = p.lay;
        plain.agtag = nullptr;
        ASSERT_EQ(vrnAugSwitchForm(vc, aug, plain, BAR_FORM_INEQS), 0);
        EXPECT_EQ(vrnAugForm(aug), BAR_FORM_SLACKS);
        vrnAugDestroy(vc, &aug);
    }
}

// Through VR_solve: every form under every storage the set-up keeps
// reaches the published optima (low-memory storage is never taken with
// form 3, whose request then keeps its own storage).
class FormsClassic : public classictest::ClassicSolve {};

TEST_F(FormsClassic, EveryFormAndStorageReachesThePublishedOptima)
{
    for (int form : {VR_BAR_LINSYS_AUTO, VR_BAR_LINSYS_FULL, VR_BAR_LINSYS_COMPACT1, VR_BAR_LINSYS_COMPACT2,
                     VR_BAR_LINSYS_ELIMINATE_INEQS})
        for (int storage : {VR_BAR_LINSYS_STORAGE_AUTO, VR_BAR_LINSYS_STORAGE_NORMAL, VR_BAR_LINSYS_STORAGE_LOWMEM})
            expectClassicOptima({{"bar_linsys", form}, {"bar_linsys_storage", storage}}, {twoVariableLp()});
}

// The form the set-up chose stays in the instance: HS071 (inequality and
// bound rows only) keeps form 3; HS035 as well.
TEST_F(FormsClassic, InequalityEliminationStaysOnPlainProblems)
{
    for (const vrtest::NlpProblem &p : {vrtest::hs071(), vrtest::hs035(), twoVariableLp()}) {
        VR_free(&vc);
        vc = make(&out);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "bar_linsys", VR_BAR_LINSYS_ELIMINATE_INEQS), 0);
        vrtest::NlpBinding b;
        b.p = &p;
        ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
        EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << p.name;
        EXPECT_EQ(vc->bar_setting_a, BAR_FORM_INEQS) << p.name;
        take();
    }
}

// The user's linear-solver routine: under low-memory storage it is offered
// only the augmented system (system 0), which also carries the Newton
// systems; under normal storage it sees both.
TEST_F(FormsClassic, LinearSolverRoutineSeesOneSystemUnderLowMemoryStorage)
{
    // The routine's records outlive the instances (their release calls it).
    Oracle oracles[2];
    for (int storage : {VR_BAR_LINSYS_STORAGE_LOWMEM, VR_BAR_LINSYS_STORAGE_NORMAL}) {
        SCOPED_TRACE(storage);
        VR_free(&vc);
        vc = make(&out);
        Oracle &oracle = oracles[storage == VR_BAR_LINSYS_STORAGE_NORMAL];
        ASSERT_EQ(VR_set_linsolver_callback(vc, &Oracle::call, &oracle), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "bar_linsys_storage", storage), 0);
        const vrtest::NlpProblem p = vrtest::hs071();
        vrtest::NlpBinding b;
        b.p = &p;
        ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
        EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << take();
        double obj = 0.0;
        ASSERT_EQ(VR_get_obj_value(vc, &obj), 0);
        EXPECT_NEAR(obj, p.fStar, 1e-6 * p.fStar);
        const bool sawOne = std::count(oracle.linsysIDs.begin(), oracle.linsysIDs.end(), 1) > 0;
        const bool sawZero = std::count(oracle.linsysIDs.begin(), oracle.linsysIDs.end(), 0) > 0;
        EXPECT_TRUE(sawZero);
        EXPECT_EQ(sawOne, storage == VR_BAR_LINSYS_STORAGE_NORMAL);
        EXPECT_GT(std::count(oracle.phases.begin(), oracle.phases.end(), VR_LINSYS_PHASE_FACTOR), 0);
    }
    VR_free(&vc);
    vc = make(&out);
}

}  // namespace

// KKT system of the barrier problem at an HS071 iterate: its solutions
// against the full Newton system assembled densely (the three compact forms,
// every back end, the augmented system in the storage), its inertia against
// LAPACK's, singular matrices reported as failures, refinement and the
// form switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "factor/linsys.h"
#include "interior/agtag.h"
#include "interior/augsys.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/dense_oracle.h"
#include "interior/kkt.h"
#include "interior/kkt_internal.h"
#include "interior/multipliers.h"
#include "interior/solver_point.h"
#include "model/user_hooks.h"

namespace {

using augtest::Dense;
using augtest::lapackNegEigs;
using augtest::Oracle;
using Vec = std::vector<double>;
using IVec = std::vector<int32_t>;
constexpr double kInf = 1e20;

using pointtest::SolverPoint;

// Two free variables, no Hessian, and the equality x0 + x1 = 1 written
// twice (once doubled): the KKT matrix [dI A^T; A -rI] with A of rank one
// is singular unless both the shift d and the row regularisation r are
// positive.
SolverPoint singular()
{
    SolverPoint p;
    p.xLo = {-kInf, -kInf};
    p.xUp = {kInf, kInf};
    p.cLo = {1, 2};
    p.cUp = {1, 2};
    p.kind = {BAR_KIND_EQUAL, BAR_KIND_EQUAL};
    p.x = {0.5, 0.5};
    p.c = {1, 2};
    p.g = {1, 1};
    p.jacCon = {0, 0, 1, 1};
    p.jacVar = {0, 1, 0, 1};
    p.jac = {1, 1, 2, 2};
    return p;
}

// HS071 at its start with a diagonal Hessian: the KKT matrix then has the
// augmented matrix's structure in every form.
SolverPoint diagonalHessian()
{
    SolverPoint p = pointtest::hs071Start();
    p.h1 = {0, 1, 2, 3};
    p.h2 = {0, 1, 2, 3};
    p.h = {2, 1, 3, 4};
    return p;
}

struct BackEnd {
    const char *name;
    int32_t linsolver;
    bool user;
};

const BackEnd kBackEnds[] = {{"ma27", VR_LINSOLVER_MA27, false},
                             {"ma57", VR_LINSOLVER_MA57, false},
                             {"hybrid", VR_LINSOLVER_HYBRID, false},
                             {"oracle", VR_LINSOLVER_MA57, true}};

Vec pattern(size_t n, double seed)
{
    Vec v(n);
    for (size_t i = 0; i < n; ++i) v[i] = std::sin(seed + 1.3 * double(i)) * (1.0 + double(i % 4));
    return v;
}

class KktTest : public vrtest::InstanceFixture {
protected:
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        vrnDestroyAlgorithmWork(vc, &vc->barrier_work);
        pointtest::freeSolverArrays(vc);
        InstanceFixture::TearDown();
    }

    // Sets up the barrier problem at the point, multipliers (0 on the
    // equalities, 0.5 on the inequalities, 0.005 + 0.001 r on the bound
    // rows: weak enough to leave the Hessian's negative curvature visible),
    // the slack weights, and the KKT storage of `form` with back end b.
    void load(const SolverPoint &p, int form, const BackEnd &b)
    {
        vc->opt.scale = 0;
        vc->bar_init_shift = 1e-2;
        vc->bar_initmu_used = 0.1;
        vc->hessopt_used = VR_HESSOPT_EXACT;
        vc->algorithm_used = 1;
        // The set-up builds the augmented system with the solver in force.
        vc->linsolver_used = b.linsolver;
        pointtest::writeSolverPoint(vc, p);
        ASSERT_EQ(barrierInitialize(vc), 0);
        w = barrierWork(vc);
        ASSERT_EQ(pointtest::weakMultipliersAndSlackWeights(vc, w), 0);
        vc->linsolver_used = b.linsolver;
        if (b.user) {
            ASSERT_EQ(VR_set_linsolver_callback(vc, &Oracle::call, &oracle), 0);
        }
        w->kkt.form = form;
        w->kkt.linsolver = 0;
        // Form 3 reads the rows it eliminates from the set-up's selection.
        if (form == BAR_FORM_INEQS) {
            ASSERT_EQ(barrierAgTAgInit(vc, w), 0);
        }
        barrierKKTalloc(vc, w);
        barrierKKTinit(vc, w);
    }

    // The full Newton system [W A^T; A -R] assembled from its definition:
    // the Hessian (both triangles) plus the shift on the x block, the slack
    // weights, the barrier Jacobian, and the row regularisation in force
    // (R: regDual on equality rows, augRegvalue on the others but the
    // honoured bound rows). With the augmented system in the storage, the
    // identity replaces W, and eliminated bound rows carry no regularisation.
    Dense fullSystem() const
    {
        const int32_t D = w->dim, M = w->numConsTotal;
        Dense K(D + M);
        const bool aug = w->kkt.holdsAug != 0;
        for (int32_t i = 0; i < w->numX; ++i) K.at(i, i) = aug ? 1.0 : w->kkt.regDelta;
        if (!aug)
            for (int64_t k = 0; k < vc->pre_hess_nnz; ++k) {
                const int a = vc->pre_hess_index_vars1[k], b = vc->pre_hess_index_vars2[k];
                K.at(a, b) += vc->pre_hess_values[k];
                if (a != b) K.at(b, a) += vc->pre_hess_values[k];
            }
        for (int32_t q = 0; q < w->numS; ++q) {
            const int32_t p = q < w->numSlacks ? w->numX + q : w->numX + w->numConeVars + q;
            K.at(p, p) = aug ? 1.0 : w->slackSigma[q];
        }
        for (int64_t e = 0; e < w->nnz; ++e) {
            K.at(D + w->jacRow[e], w->jacCol[e]) += w->jacValues[e];
            K.at(w->jacCol[e], D + w->jacRow[e]) += w->jacValues[e];
        }
        const int32_t bound0 = w->numRows + w->numExtraRows;
        for (int32_t r = 0; r < M; ++r) {
            double reg = r < w->numEq ? (aug ? w->kkt.regPrimal : w->kkt.regDual) : w->kkt.augRegvalue;
            if (r >= bound0) {
                const int32_t v = w->boundVar[r - bound0];
                if (vc->pre_var_honorbnds != nullptr && vc->pre_var_honorbnds[v] == 1) reg = 0.0;
                if (aug && w->kkt.form == BAR_FORM_BOUNDS) reg = 0.0;
            }
            // Rows eliminated by form 3 carry none.
            if (w->kkt.form == BAR_FORM_INEQS && w->agtag->selected[r]) reg = 0.0;
            K.at(D + r, D + r) = -reg;
        }
        return K;
    }

    // Solves for a deterministic right-hand side with k refinement steps and
    // returns the relative residual in the full system; checks the outputs.
    double solveResidual(int k, double seed)
    {
        const size_t N = size_t(w->dim + w->numConsTotal);
        const Vec rhs = pattern(N, seed);
        Vec r = rhs, x(w->dim), y(w->numConsTotal), c(w->kkt.dim), b(w->kkt.dim), v(w->kkt.dim), u(N);
        EXPECT_EQ(barrierKKTsolve(vc, w, u.data(), x.data(), y.data(), r.data(), c.data(), b.data(), v.data(), k, 0),
                  BAR_KKT_OK);
        for (int32_t i = 0; i < w->dim; ++i) EXPECT_EQ(x[i], r[i]);
        for (int32_t i = 0; i < w->numConsTotal; ++i) EXPECT_EQ(y[i], -r[w->dim + i]);
        return augtest::relResidual(fullSystem(), r, rhs);
    }

    // Rows of the compact form: the negative eigenvalues the form shows
    // beyond those of the Hessian block.
    int32_t formRows() const
    {
        if (w->kkt.form == BAR_FORM_INEQS) return w->numConsTotal - w->agtag->numRows;
        return w->kkt.form == BAR_FORM_BOUNDS ? w->numConsTotal - w->numExtraVars : w->numConsTotal;
    }

    int factorAt(double delta)
    {
        w->kkt.regDelta = delta;
        barrierKKTform(vc, w, 1);
        return barrierKKTfactor(vc, w, formRows());
    }

    Oracle oracle;
    BarrierWork *w = nullptr;
};

TEST_F(KktTest, SolutionsSatisfyTheFullNewtonSystem)
{
    struct Variant {
        const char *name;
        bool regularised;  // row regularisation switched on, one variable's bounds honoured
        bool aug;          // the storage carries the augmented system
    };
    const Variant variants[] = {{"plain", false, false}, {"regularised", true, false}, {"augmented", true, true}};
    for (const BackEnd &be : kBackEnds) {
        for (int form : {1, 2, 3}) {
            for (const Variant &var : variants) {
                SCOPED_TRACE(std::string(be.name) + " form " + std::to_string(form) + " " + var.name);
                load(pointtest::hs071Start(), form, be);
                // HS071: 4 x, 10 rows (1 equality, 1 inequality, 8 bounds);
                // form 3 keeps only the equality row.
                EXPECT_EQ(w->kkt.dim, form == 1 ? 14 : form == 2 ? 6 : 5);
                vc->feas_error = 1e-3;
                vc->opt_error = 2e-3;
                if (var.regularised) {
                    w->kkt.regularize = 3;
                    w->kkt.regularizeAug = 3;
                    pointtest::putArray(vc, &vc->pre_var_honorbnds, IVec{0, 1, 0, 0});
                }
                w->kkt.holdsAug = var.aug;
                w->kkt.regDelta = 0.5;
                barrierKKTform(vc, w, 1);
                EXPECT_EQ(w->kkt.augRegvalue > 0.0, var.regularised);
                ASSERT_EQ(barrierKKTfactor(vc, w, w->kkt.dim + 1), BAR_KKT_OK);
                EXPECT_EQ(w->kkt.factorOk, 1);
                // The augmented system's rows are weighted by s^2 (1e-4 here):
                // its compact residual reaches the refinement's 1e-6 with a
                // larger full one.
                const double tol = var.aug ? 1e-7 : 1e-8;
                EXPECT_LE(solveResidual(0, 0.4), tol);
                EXPECT_LE(solveResidual(3, 1.7), tol);
                if (var.aug) {
                    EXPECT_EQ(w->kkt.regularizeAug, 3);  // refinement counts only on the KKT system
                }
                TearDown();
                SetUp();
            }
        }
    }
}

// The KKT solves take their scratch from the augmented system's solve work:
// the two systems' solves, taking turns, give the same bits every time, so
// neither keeps anything in the scratch from one solve to the next; without
// the augmented system the storage's own scratch serves.
TEST_F(KktTest, SolvesOfBothSystemsShareTheirScratch)
{
    for (int form : {1, 2}) {
        SCOPED_TRACE("form " + std::to_string(form));
        load(pointtest::hs071Start(), form, kBackEnds[1]);
        ASSERT_NE(vc->aug_system, nullptr);
        const VrnAugLayout lay = barrierAugLayout(vc, w);
        VrnAugIterate it{};
        it.mu = w->mu;
        ASSERT_EQ(vrnAugFormAndFactor(vc, vc->aug_system, lay, it), VRN_AUG_OK);
        ASSERT_EQ(factorAt(1e3), BAR_KKT_OK);
        const kktimpl::SolveScratch scratch = kktimpl::solveScratch(vc, w);
        EXPECT_EQ(scratch.saved, vrnAugSolveWork(vc->aug_system, 0));
        EXPECT_EQ(scratch.back, vrnAugSolveWork(vc->aug_system, kVrnAugSolveWorkArrays - 1));
        EXPECT_EQ(w->kkt.solveWork, nullptr);

        const int32_t D = w->dim, M = w->numConsTotal;
        const Vec rhs = pattern(size_t(D + M), 0.9), rv(rhs.begin(), rhs.begin() + D), rw(rhs.begin() + D, rhs.end());
        auto kktSolve = [&](int k) {
            Vec r = rhs, x(D), y(M);
            EXPECT_EQ(barrierKKTsolve(vc, w, nullptr, x.data(), y.data(), r.data(), nullptr, nullptr, nullptr, k, 0),
                      BAR_KKT_OK);
            EXPECT_LE(augtest::relResidual(fullSystem(), r, rhs), 1e-8);
            return r;
        };
        auto augSolve = [&]() {
            Vec v(D), u(M);
            EXPECT_EQ(vrnAugSolve(vc, vc->aug_system, lay, v.data(), u.data(), rv.data(), rw.data(), 5), VRN_AUG_OK);
            v.insert(v.end(), u.begin(), u.end());
            return v;
        };
        const Vec aug1 = augSolve(), kkt1 = kktSolve(3);
        EXPECT_EQ(augSolve(), aug1);
        EXPECT_EQ(kktSolve(3), kkt1);
        EXPECT_EQ(augSolve(), aug1);

        // The same KKT solve on the storage's own scratch.
        vrnReleaseAugSystem(vc);
        EXPECT_EQ(kktSolve(3), kkt1);
        EXPECT_NE(w->kkt.solveWork, nullptr);
        TearDown();
        SetUp();
    }
}

// The maps of both matrices hold 32-bit entries: counts beyond that are
// refused as out of memory before anything is written, never truncated.
TEST_F(KktTest, MapsThatDoNotFitThirtyTwoBitsAreRefusedAsOutOfMemory)
{
    constexpr int64_t kTooMany = int64_t(INT32_MAX) + 1;
    load(pointtest::hs071Start(), 1, kBackEnds[1]);
    vc->opt.outlev = 0;
    auto kktRefused = [&] {
        try {
            barrierKKTalloc(vc, w);
        } catch (const VrnUnwind &u) {
            return u.code == VR_RC_OUT_OF_MEMORY;
        }
        return false;
    };
    const int64_t jacNnz = w->nnz, hessNnz = vc->pre_hess_nnz;
    w->nnz = kTooMany;
    EXPECT_TRUE(kktRefused());
    w->nnz = jacNnz;
    vc->pre_hess_nnz = kTooMany;
    EXPECT_TRUE(kktRefused());
    vc->pre_hess_nnz = hessNnz;

    VrnAugLayout lay = barrierAugLayout(vc, w);
    lay.nnz = kTooMany;
    VrnAugSystem *aug = nullptr;
    EXPECT_EQ(vrnAugConstruct(vc, 1, VrnAugSolverChoice{}, lay, &aug), VR_RC_OUT_OF_MEMORY);
    EXPECT_EQ(aug, nullptr);
}

TEST_F(KktTest, InertiaEqualsLapacksOnTheIndefiniteIterate)
{
    for (const BackEnd &be : kBackEnds) {
        for (int form : {1, 2, 3}) {
            SCOPED_TRACE(std::string(be.name) + " form " + std::to_string(form));
            load(pointtest::hs071Start(), form, be);
            int wrong = 0;
            for (double delta : {0.0, 1e-4, 1.0, 1e3}) {
                SCOPED_TRACE(delta);
                const int rc = factorAt(delta);
                // Eliminating the slacks removes positive pivots, eliminating
                // the bound rows negative ones.
                const int full = lapackNegEigs(fullSystem());
                const int eliminated = w->numConsTotal - formRows();
                wrong += full > w->numConsTotal;
                if (rc == BAR_KKT_OK) {
                    EXPECT_EQ(w->kkt.numNegEigs, full - eliminated);
                    continue;
                }
                // The MA57 form stops once it meets more negative pivots than
                // the caller accepts: a failure, never the right count.
                EXPECT_EQ(rc, BAR_KKT_FACTOR_FAILED);
                EXPECT_GT(full - eliminated, formRows());
                EXPECT_GT(w->kkt.numNegEigs, formRows());
                EXPECT_EQ(w->kkt.factorOk, 0);
            }
            // The unshifted Hessian gives too many negative eigenvalues, a
            // large shift the right count.
            EXPECT_GE(wrong, 1);
            EXPECT_EQ(w->kkt.numNegEigs, formRows());
            TearDown();
            SetUp();
        }
    }
}

TEST_F(KktTest, SingularMatrixIsReportedAsAFailure)
{
    for (const BackEnd &be : {kBackEnds[0], kBackEnds[1]}) {
        SCOPED_TRACE(be.name);
        load(singular(), 1, be);
        ASSERT_EQ(w->kkt.dim, 4);
        // Errors 0: the row regularisation stays 0, so no pass makes it
        // regular; the passes end once both counters exceed 2.
        vc->feas_error = vc->opt_error = 0.0;
        EXPECT_EQ(factorAt(0.0), BAR_KKT_FACTOR_FAILED);
        EXPECT_EQ(w->kkt.factorOk, 0);
        EXPECT_GT(w->kkt.numNegEigs, formRows());
        EXPECT_EQ(w->kkt.regularize, 3);
        EXPECT_EQ(w->kkt.singularRepeats, 3);
        EXPECT_DOUBLE_EQ(w->kkt.regDelta, 1e-15);
        Vec r(4, 1.0), x(2), y(2), c(4), b(4), v(4);
        EXPECT_EQ(barrierKKTsolve(vc, w, v.data(), x.data(), y.data(), r.data(), c.data(), b.data(), v.data(), 0, 0),
                  BAR_KKT_NO_FACTOR);

        // Nonzero errors: the first singular pass switches the row
        // regularisation on (0.01 max(errors), at most 1e-8), the second
        // also shifts the Hessian block by 1e-15; then the matrix is regular.
        TearDown();
        SetUp();
        load(singular(), 1, be);
        vc->feas_error = 1e-3;
        vc->opt_error = 0.0;
        EXPECT_EQ(factorAt(0.0), BAR_KKT_OK);
        EXPECT_EQ(w->kkt.regularize, 1);
        EXPECT_EQ(w->kkt.singularRepeats, 1);
        EXPECT_DOUBLE_EQ(w->kkt.regDual, 1e-8);
        EXPECT_DOUBLE_EQ(w->kkt.regDelta, 1e-15);
        EXPECT_EQ(w->kkt.state, 0);
        EXPECT_EQ(w->kkt.numNegEigs, 2);
        TearDown();
        SetUp();
    }
}

TEST_F(KktTest, RefinementStopsEarlyOrKeepsTheBestIterate)
{
    auto solves = [&] {
        int n = 0;
        for (int ph : oracle.phases) n += ph == VR_LINSYS_PHASE_SOLVE;
        oracle.phases.clear();
        return n;
    };
    for (int form : {1, 2, 3}) {
        SCOPED_TRACE(form);
        load(pointtest::hs071Start(), form, kBackEnds[3]);
        ASSERT_EQ(factorAt(1.0), BAR_KKT_OK);
        oracle.phases.clear();
        // An exact solve ends the refinement after one back-solve (form 3
        // recovers the eliminated rows through their weights, up to 1e-3).
        EXPECT_LE(solveResidual(4, 0.9), form == 3 ? 1e-10 : 1e-12);
        EXPECT_EQ(solves(), 1);
        // Solutions scaled by 1/2: each pass halves the error; two steps
        // leave it at a quarter, poor.
        oracle.solveScale = 0.5;
        const double rel = solveResidual(2, 0.9);
        EXPECT_EQ(solves(), 3);
        EXPECT_GT(rel, 1e-3);
        EXPECT_EQ(w->kkt.refinePoor, form == 1 ? 0 : 1);
        // Enough steps converge (the compact residual reaches 1e-6 well
        // before 40 steps).
        EXPECT_LT(solveResidual(40, 0.9), rel * 1e-3);
        EXPECT_LT(solves(), 41);
        oracle.solveScale = 1.0;
        TearDown();
        SetUp();
    }
}

// Poor refinement in form 1 under dynamic scaling switches the MA57 form's
// scaling on for the next factorisation (with a new analysis) when the
// rows are regularised; the eliminated forms only raise their flag. The
// refinement is made poor by solving with the factor of values a third of
// those stored, so each pass doubles the error.
TEST_F(KktTest, PoorRefinementSwitchesScalingOnInFormOne)
{
    for (int form : {1, 2, 3}) {
        SCOPED_TRACE(form);
        vc->opt.linsolver_scaling = VR_LINSOLVER_SCALING_DYNAMIC;
        load(pointtest::hs071Start(), form, kBackEnds[1]);
        w->kkt.regularize = 3;
        vc->feas_error = 1e-3;
        vc->opt_error = 2e-3;
        ASSERT_EQ(factorAt(1e3), BAR_KKT_OK);
        ASSERT_GT(w->kkt.regDual, 0.0);
        ASSERT_FALSE(vrnLinsysScalingOn(w->kkt.solver));
        w->kkt.analysisNeeded = 0;
        for (int64_t k = 0; k < w->kkt.nnz; ++k) w->kkt.values[k] *= 3.0;
        const size_t N = size_t(w->dim + w->numConsTotal);
        Vec r = pattern(N, 0.3), x(w->dim), y(w->numConsTotal), c(w->kkt.dim), b(w->kkt.dim), v(w->kkt.dim);
        ASSERT_EQ(barrierKKTsolve(vc, w, nullptr, x.data(), y.data(), r.data(), c.data(), b.data(), v.data(), 3, 0),
                  BAR_KKT_OK);
        EXPECT_EQ(w->kkt.refinePoor, form == 1 ? 0 : 1);
        EXPECT_EQ(vrnLinsysScalingOn(w->kkt.solver), form == 1);
        EXPECT_EQ(w->kkt.analysisNeeded, form == 1 ? 1 : 0);
        TearDown();
        SetUp();
    }
}

TEST_F(KktTest, FormSwitchAndStorageRules)
{
    load(pointtest::hs071Start(), 2, kBackEnds[1]);
    ASSERT_EQ(factorAt(1e3), BAR_KKT_OK);
    w->kkt.refinePoor = 1;
    barrierKKTswitchForm(vc, w, 1);
    EXPECT_EQ(w->kkt.form, BAR_FORM_SLACKS);
    EXPECT_EQ(w->kkt.dim, w->numX + w->numConsTotal);
    EXPECT_EQ(w->kkt.analysisNeeded, 1);
    EXPECT_EQ(w->kkt.refinePoor, 0);
    EXPECT_EQ(w->kkt.factorOk, 0);
    // Entries: 4 x diagonals, 6 off-diagonal Hessian entries, 16 Jacobian x
    // entries, 10 row diagonals; row starts one-based.
    EXPECT_EQ(w->kkt.nnz, 4 + 6 + 16 + 10);
    EXPECT_EQ(w->kkt.rowStart[0], 1);
    EXPECT_EQ(w->kkt.rowStart[w->kkt.dim], w->kkt.nnz + 1);
    ASSERT_EQ(factorAt(1e3), BAR_KKT_OK);
    EXPECT_LE(solveResidual(0, 2.2), 1e-9);

    // The inequality-row elimination needs the set-up's selection of its
    // rows: without it the request is served in form 1; with it only the
    // equality row stays.
    barrierKKTswitchForm(vc, w, 3);
    EXPECT_EQ(w->kkt.form, BAR_FORM_SLACKS);
    ASSERT_EQ(barrierAgTAgInit(vc, w), 0);
    barrierKKTswitchForm(vc, w, 3);
    EXPECT_EQ(w->kkt.form, BAR_FORM_INEQS);
    EXPECT_EQ(w->kkt.dim, w->numX + 1);
    ASSERT_EQ(factorAt(1e3), BAR_KKT_OK);
    EXPECT_LE(solveResidual(0, 2.9), 1e-9);

    // No storage under the dense QR solver or the CG algorithm.
    for (int32_t alg : {1, 2}) {
        vc->linsolver_used = alg == 1 ? VR_LINSOLVER_DENSEQR : VR_LINSOLVER_MA57;
        vc->algorithm_used = alg;
        barrierKKTfree(vc, w);
        barrierKKTalloc(vc, w);
        EXPECT_EQ(w->kkt.dim, 0);
        EXPECT_EQ(w->kkt.nnz, 0);
        EXPECT_EQ(w->kkt.values, nullptr);
    }
}

// Both systems in one form: the KKT matrix takes the augmented matrix's
// structure where the two are alike and keeps its own where they differ;
// solves answer the full Newton system either way. HS071's Hessian has
// entries off the diagonal, which form 3's product over its inequality
// row (on every variable) already holds.
TEST_F(KktTest, KktMatrixBorrowsTheAugmentedStructureWhereTheyAreAlike)
{
    struct Case {
        const char *name;
        SolverPoint (*point)();
        bool alike[3];  // in forms 1, 2, 3
    };
    const Case cases[] = {{"diagonal Hessian", diagonalHessian, {true, true, true}},
                          {"full Hessian", pointtest::hs071Start, {false, false, true}}};
    for (const Case &c : cases) {
        for (int form : {1, 2, 3}) {
            SCOPED_TRACE(std::string(c.name) + " form " + std::to_string(form));
            load(c.point(), 1, kBackEnds[1]);
            ASSERT_NE(vc->aug_system, nullptr);
            if (form == BAR_FORM_INEQS) {
                ASSERT_EQ(barrierAgTAgInit(vc, w), 0);
            }
            ASSERT_EQ(vrnAugSwitchForm(vc, vc->aug_system, barrierAugLayout(vc, w), form), 0);
            barrierKKTswitchForm(vc, w, form);
            const VrnLinsysMatrix am = vrnAugMatrix(vc->aug_system);
            const bool alike = c.alike[form - 1];
            EXPECT_EQ(w->kkt.structureLoan != nullptr, alike);
            EXPECT_EQ(w->kkt.cols == am.cols, alike);
            EXPECT_EQ(w->kkt.rowStart == am.rowStart, alike);
            if (alike) {
                EXPECT_EQ(w->kkt.nnz, am.nnz);
            }
            vc->feas_error = 1e-3;
            vc->opt_error = 2e-3;
            ASSERT_EQ(factorAt(1e3), BAR_KKT_OK);
            EXPECT_LE(solveResidual(2, 1.1), 1e-8);
            TearDown();
            SetUp();
        }
    }
}

// The diagonal slots come from the row starts: in every form the slot of an
// x variable and of each kept row holds that row's own diagonal column, an
// eliminated row has none, and without penalty rows no map is made.
TEST_F(KktTest, DiagonalSlotsHoldEachRowsOwnDiagonal)
{
    for (SolverPoint (*point)() : {diagonalHessian, pointtest::hs071Start}) {
        for (int form : {1, 2, 3}) {
            SCOPED_TRACE("form " + std::to_string(form));
            load(point(), 1, kBackEnds[1]);
            if (form == BAR_FORM_INEQS) {
                ASSERT_EQ(barrierAgTAgInit(vc, w), 0);
            }
            barrierKKTswitchForm(vc, w, form);
            ASSERT_EQ(w->kkt.form, form);
            EXPECT_EQ(w->kkt.diagPos, nullptr);
            EXPECT_EQ(w->kkt.rowDiagPos, nullptr);
            const int32_t nx = w->numX;
            for (int32_t i = 0; i < nx; ++i) {
                EXPECT_EQ(w->kkt.cols[kktimpl::xDiagSlot(w, i)], i + 1);
            }
            int32_t eliminated = 0;
            for (int32_t r = 0; r < w->numConsTotal; ++r) {
                const int32_t p = kktimpl::keptPosition(w, r);
                const int64_t slot = kktimpl::rowDiagSlot(w, r);
                if (p < 0) {
                    ++eliminated;
                    EXPECT_EQ(slot, -1);
                } else {
                    ASSERT_GE(slot, 0);
                    EXPECT_EQ(w->kkt.cols[slot], nx + p + 1);
                    EXPECT_EQ(slot, w->kkt.rowStart[nx + p] - 1);
                }
            }
            EXPECT_EQ(eliminated > 0, form != 1);
            TearDown();
            SetUp();
        }
    }
}

// The lent structure stays readable for the KKT system when the augmented
// system switches forms or goes: the KKT solves give the same bits as
// before, the KKT system borrows again at its own form switch, and the
// last holder frees the arrays (the leak checker sees the rest).
TEST_F(KktTest, LentStructureOutlivesTheAugmentedSystemsRebuilds)
{
    load(diagonalHessian(), 1, kBackEnds[1]);
    ASSERT_NE(vc->aug_system, nullptr);
    const VrnAugLayout lay = barrierAugLayout(vc, w);
    ASSERT_EQ(vrnAugSwitchForm(vc, vc->aug_system, lay, BAR_FORM_SLACKS), 0);
    barrierKKTswitchForm(vc, w, BAR_FORM_SLACKS);
    ASSERT_NE(w->kkt.structureLoan, nullptr);
    ASSERT_EQ(factorAt(0.5), BAR_KKT_OK);
    const int32_t N = w->dim + w->numConsTotal;
    auto kktSolve = [&] {
        Vec r = pattern(size_t(N), 0.7), x(w->dim), y(w->numConsTotal), c(w->kkt.dim), b(w->kkt.dim), v(w->kkt.dim);
        EXPECT_EQ(barrierKKTsolve(vc, w, nullptr, x.data(), y.data(), r.data(), c.data(), b.data(), v.data(), 2, 0),
                  BAR_KKT_OK);
        return r;
    };
    const Vec first = kktSolve();
    const int32_t *lentCols = w->kkt.cols;

    // The augmented system rebuilds in form 2: the KKT system keeps form 1's.
    ASSERT_EQ(vrnAugSwitchForm(vc, vc->aug_system, lay, BAR_FORM_BOUNDS), 0);
    EXPECT_NE(vrnAugMatrix(vc->aug_system).cols, lentCols);
    EXPECT_EQ(w->kkt.cols, lentCols);
    VrnAugIterate it{};
    it.mu = w->mu;
    ASSERT_EQ(vrnAugFormAndFactor(vc, vc->aug_system, lay, it), VRN_AUG_OK);
    EXPECT_EQ(kktSolve(), first);

    // Its own switch to form 2 borrows form 2's structure.
    barrierKKTswitchForm(vc, w, BAR_FORM_BOUNDS);
    EXPECT_NE(w->kkt.structureLoan, nullptr);
    EXPECT_EQ(w->kkt.cols, vrnAugMatrix(vc->aug_system).cols);
    ASSERT_EQ(factorAt(0.5), BAR_KKT_OK);
    EXPECT_LE(solveResidual(2, 1.3), 1e-8);
    const Vec second = kktSolve();

    // The augmented system goes: the KKT system still solves alone.
    vrnReleaseAugSystem(vc);
    EXPECT_NE(w->kkt.structureLoan, nullptr);
    EXPECT_EQ(kktSolve(), second);
    ASSERT_EQ(factorAt(0.5), BAR_KKT_OK);
    EXPECT_EQ(kktSolve(), second);
}

TEST_F(KktTest, UserRoutineHandingTheSystemBackLeavesItToTheMa57FormUntilTheNextAnalysis)
{
    oracle.declineAnalyse = 1;
    BackEnd hybridUser = kBackEnds[3];
    hybridUser.linsolver = VR_LINSOLVER_HYBRID;
    load(pointtest::hs071Start(), 1, hybridUser);
    EXPECT_EQ(w->kkt.linsolver, VRN_LS_CALLBACK);
    ASSERT_EQ(factorAt(1e3), BAR_KKT_OK);
    EXPECT_EQ(w->kkt.linsolver, VR_LINSOLVER_MA57);
    EXPECT_EQ(vrnLinsysCode(w->kkt.solver), VR_LINSOLVER_MA57);
    EXPECT_EQ(w->kkt.numNegEigs, formRows());
    EXPECT_LE(solveResidual(0, 0.6), 1e-8);
    // Later factorisations stay with the MA57 form ...
    ASSERT_EQ(factorAt(2e3), BAR_KKT_OK);
    EXPECT_EQ(w->kkt.linsolver, VR_LINSOLVER_MA57);
    // ... until an analysis is due: then the routine is offered the system
    // again, and it takes it (as the full KKT system, linsysID 1).
    oracle.linsysIDs.clear();
    w->kkt.analysisNeeded = 1;
    ASSERT_EQ(factorAt(2e3), BAR_KKT_OK);
    EXPECT_EQ(w->kkt.linsolver, VRN_LS_CALLBACK);
    EXPECT_EQ(w->kkt.numNegEigs, formRows());
    EXPECT_LE(solveResidual(0, 0.6), 1e-8);
    ASSERT_FALSE(oracle.linsysIDs.empty());
    for (int id : oracle.linsysIDs) EXPECT_EQ(id, 1);
    EXPECT_TRUE(oracle.zeroBased);
}

// Regularisation values of a forming with new regularisation, worked by
// hand (HS071 has slacks, so a smaller mu caps the row regularisation).
TEST_F(KktTest, RegularisationValuesByHand)
{
    struct Case {
        const char *name;
        int regularizeKkt, kktState, singularRepeats, holdsAug, augReform, barIters;
        double pivottol, feas, opt, mu, prevRegDual;
        bool feasMode;
        double rowReg, augRegvalue, delta;  // expected; rowReg: regDual or regPrimal
    };
    const Case cases[] = {
        {"inactive", 0, 0, 0, 0, 0, 3, 1e-8, 1e-3, 0, 0.1, 0, false, 0, 0, 0},
        {"inactive, pivot threshold 0", 0, 0, 0, 0, 0, 3, 0, 1e-3, 0, 0.1, 0, false, 1e-15, 1e-15, 0},
        {"counted, capped at 1e-8", 3, 0, 0, 0, 0, 3, 1e-8, 1e-3, 2e-3, 0.1, 0, false, 1e-8, 1e-8, 0},
        {"counted, 0.01 of the errors", 3, 0, 0, 0, 0, 3, 1e-8, 1e-9, 0, 0.1, 0, false, 1e-11, 1e-11, 0},
        {"counted, mu below", 3, 0, 0, 0, 0, 3, 1e-8, 1e-3, 0, 1e-10, 0, false, 1e-10, 1e-10, 0},
        {"singular, regularised before", 0, 1, 0, 0, 0, 3, 1e-8, 1e-3, 0, 0.1, 1e-9, false, 1e-8, 1e-8, 1e-15},
        {"singular, first time", 0, 1, 0, 0, 0, 3, 1e-8, 1e-3, 0, 0.1, 0, false, 1e-8, 1e-8, 0},
        {"singular three times", 0, 0, 3, 0, 0, 3, 1e-8, 1e-3, 0, 0.1, 0, false, 1e-8, 1e-8, 1e-15},
        {"feasible mode", 3, 0, 0, 0, 0, 3, 1e-8, 1e-3, 0, 0.1, 0, true, 1e-8, 0, 0},
        {"augmented", 0, 0, 0, 1, 1, 3, 1e-8, 1e-3, 0, 0.1, 0, false, 1e-11, 1e-11, 0},
        {"augmented, first iteration", 0, 0, 0, 1, 1, 0, 1e-8, 4e-8, 0, 0.1, 0, false, 1e-8, 1e-8, 0},
        {"augmented, not asked", 0, 0, 0, 1, 0, 3, 1e-8, 1e-3, 0, 0.1, 0, false, 0, 0, 0},
    };
    load(pointtest::hs071Start(), 1, kBackEnds[0]);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        w->kkt.regularize = k.regularizeKkt;
        w->kkt.state = k.kktState;
        w->kkt.singularRepeats = k.singularRepeats;
        w->kkt.holdsAug = k.holdsAug;
        w->kkt.augReform = k.augReform;
        vc->num_bar_iters = k.barIters;
        vc->opt.linsolver_pivottol = k.pivottol;
        vc->feas_error = k.feas;
        vc->opt_error = k.opt;
        w->mu = k.mu;
        w->kkt.regDual = k.prevRegDual;
        w->kkt.regPrimal = 0.0;
        w->feasible.started = w->feasible.wanted = k.feasMode;
        w->kkt.regDelta = 0.0;
        barrierKKTform(vc, w, 1);
        EXPECT_DOUBLE_EQ(k.holdsAug ? w->kkt.regPrimal : w->kkt.regDual, k.rowReg);
        EXPECT_DOUBLE_EQ(w->kkt.augRegvalue, k.augRegvalue);
        EXPECT_DOUBLE_EQ(w->kkt.regDelta, k.delta);
        // The equality row carries the row regularisation, the inequality
        // row its slack term and the forming's value.
        EXPECT_DOUBLE_EQ(w->kkt.values[kktimpl::rowDiagSlot(w, 0)], -k.rowReg);
        const double s = w->z[w->numX], a = -s;
        const double weight = k.holdsAug ? 1.0 : w->slackSigma[0];
        EXPECT_NEAR(w->kkt.values[kktimpl::rowDiagSlot(w, 1)], -a * a / weight - k.augRegvalue, 1e-15);
    }
}

TEST_F(KktTest, Ma57WithoutPivotingSwitchesPivotingOnForASingularMatrix)
{
    // A quadratic program factorises without pivoting; a zero pivot of the
    // singular matrix switches pivoting on along with the regularisation.
    vc->is_qp = 1;
    load(singular(), 1, kBackEnds[1]);
    ASSERT_TRUE(vrnLinsysPivotingOff(w->kkt.solver));
    vc->feas_error = 1e-3;
    vc->opt_error = 0.0;
    EXPECT_EQ(factorAt(0.0), BAR_KKT_OK);
    EXPECT_FALSE(vrnLinsysPivotingOff(w->kkt.solver));
    EXPECT_GT(w->kkt.regDual, 0.0);
    EXPECT_EQ(w->kkt.numNegEigs, 2);
    EXPECT_LE(solveResidual(2, 0.3), 1e-6);
}

}  // namespace

// An inertia retry forms the same iterate again with a larger shift (flag
// 2): its values are bit for bit those of a complete forming, whether the
// retry may rewrite the x diagonal alone (form 1 with an internal back end)
// or must form it all (forms 2 and 3, the user routine, or a row
// regularisation that changed since the last forming).
TEST_F(KktTest, RetryFormingGivesTheCompleteFormingsValues)
{
    for (const BackEnd &be : kBackEnds) {
        for (int form : {1, 2, 3}) {
            for (bool regularisationMoves : {false, true}) {
                SCOPED_TRACE(std::string(be.name) + " form " + std::to_string(form) +
                             (regularisationMoves ? ", regularisation moves" : ""));
                load(pointtest::hs071Start(), form, be);
                vc->feas_error = 1e-3;
                vc->opt_error = 2e-3;
                w->kkt.regDelta = 0.0;
                barrierKKTform(vc, w, 1);
                barrierKKTfactor(vc, w, formRows());
                if (regularisationMoves) w->kkt.state = 1;
                w->kkt.regDelta = 3.25;
                barrierKKTform(vc, w, 2);
                const Vec retry(w->kkt.values, w->kkt.values + w->kkt.nnz);
                const double retryDelta = w->kkt.regDelta, retryDual = w->kkt.regDual;
                EXPECT_EQ(w->kkt.factorOk, 0);
                barrierKKTform(vc, w, 1);
                EXPECT_EQ(w->kkt.regDelta, retryDelta);
                EXPECT_EQ(w->kkt.regDual, retryDual);
                ASSERT_EQ(retry.size(), size_t(w->kkt.nnz));
                for (int64_t k = 0; k < w->kkt.nnz; ++k) {
                    ASSERT_EQ(std::memcmp(&retry[size_t(k)], &w->kkt.values[k], sizeof(double)), 0) << "entry " << k;
                }
                TearDown();
                SetUp();
            }
        }
    }
}

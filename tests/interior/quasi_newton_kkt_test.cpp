// KKT solves under the limited-memory Hessian: the stored matrix holds
// theta I, and the corrected solution must solve the full Newton system
// with B (formed here by the BFGS recursion and solved densely by LAPACK),
// in both compact forms and with every back end; the column solves give the
// same bits on one thread and on several and write nothing shared; a
// problem without constraints and bounds is never factorised; the Hessian
// product is the same matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "factor/linsys.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/dense_oracle.h"
#include "interior/kkt.h"
#include "interior/kkt_internal.h"
#include "interior/quasi_newton.h"
#include "interior/solver_point.h"
#include "model/user_hooks.h"

namespace {

using augtest::Dense;
using augtest::Oracle;
using Vec = std::vector<double>;
using Pair = std::pair<Vec, Vec>;
using pointtest::SolverPoint;
constexpr double kInf = 1e20;

struct BackEnd {
    const char *name;
    int32_t linsolver;
    bool user;
    bool concurrent;  // the column solves may share its factor across threads
};

// The MA27 and MA57 forms solve beside one another with work of their own;
// the user's routine and the back ends that keep work per system (the
// PARDISO and MA97 forms) solve one column after another.
const BackEnd kBackEnds[] = {{"ma27", VR_LINSOLVER_MA27, false, true},
                             {"ma57", VR_LINSOLVER_MA57, false, true},
                             {"pardiso", VR_LINSOLVER_MKLPARDISO, false, false},
                             {"ma97", VR_LINSOLVER_MA97, false, false},
                             {"oracle", VR_LINSOLVER_MA57, true, false}};

double dot(const Vec &a, const Vec &b)
{
    double s = 0.0;
    for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

Vec pattern(size_t n, double seed)
{
    Vec v(n);
    for (size_t i = 0; i < n; ++i) v[i] = std::sin(seed + 1.3 * double(i)) * (1.0 + double(i % 4));
    return v;
}

// Three pairs with positive curvature on four variables.
std::vector<Pair> fourPairs()
{
    return {{{0.2, -0.1, 0.05, 0.1}, {1.1, -0.2, 0.3, 0.4}},
            {{-0.05, 0.2, 0.1, 0.0}, {0.1, 0.9, 0.6, -0.1}},
            {{0.1, 0.1, -0.2, 0.15}, {0.6, 0.5, -0.9, 1.2}}};
}

// BFGS recursion from theta I over the pairs, column-major.
Dense bfgsRecursion(int n, double theta, const std::vector<Pair> &pairs)
{
    Dense B(n);
    for (int i = 0; i < n; ++i) B.at(i, i) = theta;
    for (const Pair &p : pairs) {
        Vec Bs(size_t(n), 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) Bs[i] += B.at(i, j) * p.first[j];
        const double sBs = dot(p.first, Bs), sy = dot(p.first, p.second);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) B.at(i, j) += -Bs[i] * Bs[j] / sBs + p.second[i] * p.second[j] / sy;
    }
    return B;
}

class QnKktTest : public vrtest::InstanceFixture {
protected:
    void TearDown() override
    {
        vrnDestroyAlgorithmWork(vc, &vc->barrier_work);
        pointtest::freeSolverArrays(vc);
        InstanceFixture::TearDown();
    }

    void load(const SolverPoint &p, int form, const BackEnd &b)
    {
        vc->opt.scale = 0;
        vc->bar_init_shift = 1e-2;
        vc->bar_initmu_used = 0.1;
        vc->hessopt_used = VR_HESSOPT_LBFGS;
        vc->algorithm_used = 1;
        vc->linsolver_used = b.linsolver;
        oracle.phases.clear();
        pointtest::writeSolverPoint(vc, p);
        ASSERT_EQ(barrierInitialize(vc), 0);
        w = barrierWork(vc);
        ASSERT_NE(w->quasiNewton, nullptr);
        ASSERT_EQ(pointtest::weakMultipliersAndSlackWeights(vc, w), 0);
        if (b.user) {
            ASSERT_EQ(VR_set_linsolver_callback(vc, &Oracle::call, &oracle), 0);
        }
        w->kkt.form = form;
        w->kkt.linsolver = 0;
        barrierKKTalloc(vc, w);
        barrierKKTinit(vc, w);
    }

    void addPairs(const std::vector<Pair> &pairs)
    {
        QnLbfgs *lb = &w->quasiNewton->lbfgs;
        for (size_t i = 0; i < pairs.size(); ++i)
            ASSERT_EQ(qnLbfgsUpdate(vc, lb, pairs[i].first.data(), pairs[i].second.data(), int(i) + 1,
                                    VR_BFGS_SCALING_DYNAMIC, qnLbfgsFlags(vc)),
                      QN_LBFGS_ADDED);
    }

    // The full Newton system with B + delta I on the solver variables: the
    // slack weights, the barrier Jacobian and the row regularisation in
    // force, as the stored matrix has them.
    Dense fullSystem(const Dense &B) const
    {
        const int32_t D = w->dim, M = w->numConsTotal;
        Dense K(D + M);
        for (int32_t i = 0; i < w->n; ++i)
            for (int32_t j = 0; j < w->n; ++j) K.at(i, j) = B.at(i, j);
        for (int32_t i = 0; i < w->numX; ++i) K.at(i, i) += w->kkt.regDelta;
        pointtest::addSlacksAndJacobian(w, K);
        for (int32_t r = 0; r < M; ++r) K.at(D + r, D + r) = r < w->numEq ? -w->kkt.regDual : -w->kkt.augRegvalue;
        return K;
    }

    Vec solve(const Vec &rhs)
    {
        Vec r = rhs, x(w->dim), y(w->numConsTotal), c(w->kkt.dim), b(w->kkt.dim), v(w->kkt.dim), u(rhs.size());
        EXPECT_EQ(barrierKKTsolve(vc, w, u.data(), x.data(), y.data(), r.data(), c.data(), b.data(), v.data(), 0, 0),
                  BAR_KKT_OK);
        for (int32_t i = 0; i < w->dim; ++i) EXPECT_EQ(x[i], r[i]);
        return r;
    }

    Oracle oracle;
    BarrierWork *w = nullptr;
};

TEST_F(QnKktTest, CorrectedSolveSolvesTheSystemWithB)
{
    for (const BackEnd &be : kBackEnds) {
        for (int form : {1, 2}) {
            SCOPED_TRACE(std::string(be.name) + " form " + std::to_string(form));
            load(pointtest::hs071Start(), form, be);
            const std::vector<Pair> pairs = fourPairs();
            addPairs(pairs);
            vc->feas_error = 1e-3;
            vc->opt_error = 2e-3;
            w->kkt.regDelta = 0.25;
            barrierKKTform(vc, w, 1);
            ASSERT_EQ(barrierKKTfactor(vc, w, w->kkt.dim + 1), BAR_KKT_OK);
            EXPECT_EQ(w->quasiNewton->kkt.k, 3);
            if (be.user) {
                // One solve per column of W: 2k of them, one at a time.
                int solves = 0;
                for (int ph : oracle.phases) solves += ph == VR_LINSYS_PHASE_SOLVE;
                EXPECT_EQ(solves, 2 * 3);
            }
            const Dense K = fullSystem(bfgsRecursion(w->n, w->quasiNewton->lbfgs.theta, pairs));
            const Vec rhs = pattern(size_t(w->dim + w->numConsTotal), 0.7);
            const Vec sol = solve(rhs);
            EXPECT_LE(augtest::relResidual(K, sol, rhs), 1e-8);
            Vec want = rhs;
            ASSERT_TRUE(augtest::denseSolve(K, want));
            for (size_t i = 0; i < sol.size(); ++i) EXPECT_NEAR(sol[i], want[i], 1e-8 * (1.0 + std::fabs(want[i])));
            // The skip flag gives the solution of the stored system instead.
            Vec r = rhs, x(w->dim), y(w->numConsTotal), c(w->kkt.dim), b(w->kkt.dim), v(w->kkt.dim);
            ASSERT_EQ(barrierKKTsolve(vc, w, nullptr, x.data(), y.data(), r.data(), c.data(), b.data(), v.data(), 0, 1),
                      BAR_KKT_OK);
            EXPECT_GT(augtest::relResidual(K, r, rhs), 1e-6);
            TearDown();
            SetUp();
        }
    }
}

// A variable that enters only linearly takes no part in the pairs and keeps
// a tiny diagonal: the corrected solve is that of the masked matrix.
TEST_F(QnKktTest, VariablesLeftOutOfThePairsKeepOnlyTheShift)
{
    const std::vector<int32_t> flags = {0, 0, 1, 0};
    for (const BackEnd &be : kBackEnds) {
        SCOPED_TRACE(be.name);
        pointtest::putArray(vc, &vc->pre_var_work, flags);
        load(pointtest::hs071Start(), 1, be);
        std::vector<Pair> pairs = fourPairs();
        addPairs(pairs);
        vc->feas_error = 1e-3;
        vc->opt_error = 2e-3;
        w->kkt.regDelta = 0.25;
        barrierKKTform(vc, w, 1);
        ASSERT_EQ(barrierKKTfactor(vc, w, w->kkt.dim + 1), BAR_KKT_OK);
        for (Pair &p : pairs) p.first[2] = p.second[2] = 0.0;
        Dense B = bfgsRecursion(w->n, w->quasiNewton->lbfgs.theta, pairs);
        B.at(2, 2) = 1e-15;
        const Dense K = fullSystem(B);
        const Vec rhs = pattern(size_t(w->dim + w->numConsTotal), 1.9);
        const Vec sol = solve(rhs);
        EXPECT_LE(augtest::relResidual(K, sol, rhs), 1e-9);
        vrn_free_int(&vc->pre_var_work);
        TearDown();
        SetUp();
    }
}

// A correction made for a smaller barrier problem (a run whose problem
// grew by relaxation variables since) grows U and V before it writes them,
// and the corrected solve is still the one with B.
TEST_F(QnKktTest, CorrectionMadeForASmallerProblemGrowsFirst)
{
    load(pointtest::hs071Start(), 1, kBackEnds[0]);
    const std::vector<Pair> pairs = fourPairs();
    addPairs(pairs);
    vc->feas_error = 1e-3;
    vc->opt_error = 2e-3;
    w->kkt.regDelta = 0.25;
    QnKktCorrection &kc = w->quasiNewton->kkt;
    vrn_free_double(&kc.U);
    vrn_free_double(&kc.V);
    vrn_malloc_double(vc, &kc.U, kc.ld);
    vrn_malloc_double(vc, &kc.V, kc.ld);
    kc.rows = 1;
    barrierKKTform(vc, w, 1);
    ASSERT_EQ(barrierKKTfactor(vc, w, w->kkt.dim + 1), BAR_KKT_OK);
    EXPECT_EQ(kc.rows, w->dim + w->numConsTotal);
    const Dense K = fullSystem(bfgsRecursion(w->n, w->quasiNewton->lbfgs.theta, pairs));
    const Vec rhs = pattern(size_t(w->dim + w->numConsTotal), 0.3);
    EXPECT_LE(augtest::relResidual(K, solve(rhs), rhs), 1e-9);
}

TEST_F(QnKktTest, ColumnSolvesOnSeveralThreadsGiveTheSameBitsAndWriteNothingShared)
{
    for (const BackEnd &be : kBackEnds) {
        for (int form : {1, 2}) {
            SCOPED_TRACE(std::string(be.name) + " form " + std::to_string(form));
            load(pointtest::hs071Start(), form, be);
            addPairs(fourPairs());
            vc->feas_error = 1e-3;
            vc->opt_error = 2e-3;
            w->kkt.regDelta = 0.25;
            // Refinement would be asked for on this state if the column
            // solves refined.
            w->kkt.regularize = 1;
            barrierKKTform(vc, w, 1);
            ASSERT_EQ(barrierKKTfactor(vc, w, w->kkt.dim + 1), BAR_KKT_OK);
            const QnKktCorrection &kc = w->quasiNewton->kkt;
            const int64_t len = int64_t(w->dim + w->numConsTotal) * kc.ld;
            const Vec serialU(kc.U, kc.U + len), serialC(kc.C, kc.C + kc.ld * kc.ld);

            // Words a solve could write: the KKT record, the scratch of the
            // ordinary solves, its saved vectors and the instance's return
            // code.
            const kktimpl::SolveScratch s = kktimpl::solveScratch(vc, w);
            const std::vector<double *> scratch = {s.saved, s.compact, s.best, s.back};
            const int32_t used = std::min(w->dim, w->kkt.dim);
            for (double *a : scratch)
                for (int32_t i = 0; i < used; ++i) a[i] = -7.0 - i;
            double *elimRhs = kktimpl::elimRhsWork(vc, w);
            for (int32_t j = 0; j < w->numExtraVars; ++j) elimRhs[j] = 3.0 + j;
            BarrierKkt before;
            std::memcpy(&before, &w->kkt, sizeof before);
            vc->s.return_code = 12345;
            vc->num_threads = 4;
            ASSERT_TRUE(lmKKTupdate(vc, w));
            EXPECT_EQ(std::memcmp(&before, &w->kkt, sizeof before), 0);
            for (double *a : scratch)
                for (int32_t i = 0; i < used; ++i) EXPECT_EQ(a[i], -7.0 - i);
            for (int32_t j = 0; j < w->numExtraVars; ++j) EXPECT_EQ(elimRhs[j], 3.0 + j);
            EXPECT_EQ(vc->s.return_code, 12345);
            vc->s.return_code = 0;
            EXPECT_EQ(Vec(kc.U, kc.U + len), serialU);
            EXPECT_EQ(Vec(kc.C, kc.C + kc.ld * kc.ld), serialC);
            // Threads only where the back end solves concurrently.
            EXPECT_EQ(kc.blocks, be.concurrent ? 4 : 1);
            TearDown();
            SetUp();
        }
    }
}

TEST_F(QnKktTest, ProblemWithoutConstraintsOrBoundsIsNeverFactorised)
{
    SolverPoint p;
    p.xLo = {-kInf, -kInf, -kInf, -kInf};
    p.xUp = {kInf, kInf, kInf, kInf};
    p.x = {0.5, -1.0, 2.0, 0.0};
    p.g = {1.0, -2.0, 0.5, 3.0};
    p.f = 1.0;
    const std::vector<Pair> pairs = fourPairs();
    for (const BackEnd &be : kBackEnds) {
        SCOPED_TRACE(be.name);
        vc->is_unconstrained = 1;
        load(p, 1, be);
        ASSERT_EQ(w->numConsTotal, 0);
        addPairs(pairs);
        w->kkt.regDelta = 0.1;
        barrierKKTform(vc, w, 1);
        ASSERT_EQ(barrierKKTfactor(vc, w, w->kkt.dim + 1), BAR_KKT_OK);
        EXPECT_EQ(vrnLinsysInfo(w->kkt.solver).factorisations, 0);
        Dense K = bfgsRecursion(4, w->quasiNewton->lbfgs.theta, pairs);
        for (int i = 0; i < 4; ++i) K.at(i, i) += 0.1;
        const Vec rhs = pattern(4, 2.1);
        const Vec sol = solve(rhs);
        Vec want = rhs;
        ASSERT_TRUE(augtest::denseSolve(K, want));
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(sol[i], want[i], 1e-10 * (1.0 + std::fabs(want[i])));
        for (int ph : oracle.phases) EXPECT_NE(ph, VR_LINSYS_PHASE_SOLVE);
        TearDown();
        SetUp();
    }
}

TEST_F(QnKktTest, HessianProductIsTheLimitedMemoryMatrixWithTheSlackWeights)
{
    load(pointtest::hs071Start(), 1, kBackEnds[0]);
    const std::vector<Pair> pairs = fourPairs();
    addPairs(pairs);
    const Vec v = pattern(size_t(w->dim), 0.3);
    Vec out(size_t(w->dim), -1.0);
    ASSERT_EQ(barrierComputeHv(vc, w, w->z, w->lambda, v.data(), out.data()), 0);
    const Dense B = bfgsRecursion(w->n, w->quasiNewton->lbfgs.theta, pairs);
    for (int32_t i = 0; i < w->n; ++i) {
        double want = 0.0;
        for (int32_t j = 0; j < w->n; ++j) want += B.at(i, j) * v[j];
        EXPECT_NEAR(out[i], want, 1e-12 * (1.0 + std::fabs(want)));
    }
    for (int32_t q = 0; q < w->numS; ++q) {
        const int32_t p = q < w->numSlacks ? w->numX + q : w->numX + w->numConeVars + q;
        EXPECT_EQ(out[p], w->slackSigma[q] * v[p]);
    }
}

}  // namespace

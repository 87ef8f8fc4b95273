// Lift-and-project cuts on small mixed-integer LPs: every stored cut holds
// at every integer point (enumeration with Clp over the continuous part),
// each cuts off the relaxation's vertex, the LP rows of a binary
// disjunction, the clean-up of tiny coefficients, the results that leave
// nothing readable, and the reader's thresholds.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "core/timers.h"
#include "cut_validity.h"
#include "cuts/separation.h"
#include "eval/gmi_cuts.h"
#include "cuts/liftproject_internal.h"
#include "cuts/pool.h"
#include "cuts/sep_driver.h"
#include "liftproject_fixture.h"

namespace {

using lptest::Milp;
using lptest::Row;
using lptest::SolverProblem;

constexpr double kInf = 1e30;

cutstest::SmallMip smallMipOf(const Milp &p)
{
    cutstest::SmallMip q;
    q.c = p.obj;
    q.lo = p.lo;
    q.up = p.up;
    q.types = p.types;
    for (const Row &r : p.rows) {
        cutstest::LinRow row{std::vector<double>(p.n(), 0.0), r.lo, r.up};
        for (size_t t = 0; t < r.vars.size(); ++t) row.a[r.vars[t]] += r.vals[t];
        q.rows.push_back(row);
    }
    return q;
}

// Every stored cut is valid for the integer points of p and violated at x̄.
void expectValidAndViolated(const Milp &p, SolverProblem &s, int *violatedCuts)
{
    const cutstest::SmallMip q = smallMipOf(p);
    for (int k = 0; k < s.cuts(); ++k) {
        const std::vector<double> a = s.cut(k);
        const double b = s.rhs(k);
        EXPECT_LE(lptest::worstExcess(p, q, a, b), 1e-7 * std::max(1.0, std::fabs(b))) << "cut " << k;
        double ax = 0.0;
        for (int j = 0; j < p.n(); ++j) ax += a[j] * s.point[j];
        if (ax - b > 1e-6) ++*violatedCuts;
    }
}

// A random problem: n variables, some integer with bounds that may be
// fractional or negative, continuous ones with a negative or no lower
// bound, rows of each kind (at most, at least, equal, range, free).
Milp randomMilp(std::mt19937 &gen)
{
    std::uniform_int_distribution<int> nDist(3, 6), kind(0, 5), coef(-4, 4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Milp p;
    const int n = nDist(gen);
    for (int j = 0; j < n; ++j) {
        const int t = j == 0 ? 1 : (unit(gen) < 0.6 ? (unit(gen) < 0.3 ? 2 : 1) : 0);
        double lo = 0.0, up = 0.0;
        if (t == 2) {
            lo = 0.0;
            up = 1.0;
        } else if (t == 1) {
            lo = std::floor(-2.0 + 3.0 * unit(gen));
            if (unit(gen) < 0.3) lo += 0.5;  // a fractional bound
            up = lo + 1.0 + std::floor(3.0 * unit(gen));
            if (unit(gen) < 0.3) up -= 0.25;
        } else {
            lo = unit(gen) < 0.3 ? -kInf : -3.0 * unit(gen);
            up = unit(gen) < 0.5 ? kInf : 1.0 + 4.0 * unit(gen);
        }
        p.lo.push_back(lo);
        p.up.push_back(up);
        p.types.push_back(t);
        p.obj.push_back(static_cast<double>(coef(gen)) + 0.1 * unit(gen));
    }
    const int m = n + 1;
    for (int i = 0; i < m; ++i) {
        Row r;
        for (int j = 0; j < n; ++j) {
            const int c = coef(gen);
            if (c == 0) continue;
            r.vars.push_back(j);
            r.vals.push_back(c + (unit(gen) < 0.3 ? 0.5 : 0.0));
        }
        if (r.vars.empty()) continue;
        const double rhs = 1.0 + 6.0 * unit(gen);
        switch (kind(gen)) {
        case 0:
        case 1: r.lo = -kInf, r.up = rhs; break;
        case 2: r.lo = -rhs, r.up = kInf; break;
        case 3: r.lo = r.up = std::round(rhs) + 0.5; break;
        case 4: r.lo = -rhs, r.up = rhs; break;
        default: r.lo = -kInf, r.up = kInf; break;  // free
        }
        p.rows.push_back(r);
    }
    return p;
}

bool hasFractionalInteger(const Milp &p, const std::vector<double> &x)
{
    for (int j = 0; j < p.n(); ++j)
        if (p.types[j] != 0 && std::fabs(x[j] - std::round(x[j])) > 0.01) return true;
    return false;
}

TEST(LiftProjectCuts, RandomMilpsCutsAreValidAndCutOffTheVertex)
{
    std::mt19937 gen(20261228);
    int instances = 0, done = 0, cuts = 0, violated = 0;
    for (int trial = 0; trial < 400 && instances < 40; ++trial) {
        const Milp p = randomMilp(gen);
        const std::vector<double> x = lptest::relaxationPoint(p);
        if (x.empty() || !hasFractionalInteger(p, x)) continue;
        // Integer points must exist for the truth to say something.
        if (lptest::worstExcess(p, smallMipOf(p), std::vector<double>(p.n(), 0.0), 0.0) == -HUGE_VAL) continue;
        ++instances;
        SolverProblem s(p, x);
        // 1: no row is active at the vertex (an integer sits at a fractional
        // bound), or a CGLP has no solution (the disjunction is empty over
        // the rows kept); the cuts stored before stay checkable.
        const int rc = s.derive();
        EXPECT_TRUE(rc == kLiftProjectDone || rc == kLiftProjectFailed) << "trial " << trial;
        done += rc == kLiftProjectDone ? 1 : 0;
        cuts += s.cuts();
        expectValidAndViolated(p, s, &violated);
    }
    EXPECT_GE(instances, 20);
    EXPECT_GE(done, instances * 3 / 4);
    // The relaxation's vertex with a fractional integer lies outside the
    // disjunctive hull of its active rows: its cut is violated there.
    EXPECT_GT(cuts, 0);
    EXPECT_EQ(violated, cuts);
}

// A two-row binary knapsack whose relaxation's vertex has one fractional
// binary.
// Integer variables in [0, up] with objective -(1 + u) (maximising), and m
// rows sum (0.5 + u) x_j <= base + spread·u over a share density of them
// (u uniform on [0, 1), drawn from seed).
Milp randomPacking(unsigned seed, int n, int m, double up, double density, double base, double spread)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Milp p;
    for (int j = 0; j < n; ++j) {
        p.lo.push_back(0.0);
        p.up.push_back(up);
        p.types.push_back(1);
        p.obj.push_back(-1.0 - unit(gen));
    }
    for (int i = 0; i < m; ++i) {
        Row r;
        for (int j = 0; j < n; ++j) {
            if (density < 1.0 && unit(gen) >= density) continue;
            r.vars.push_back(j);
            r.vals.push_back(0.5 + unit(gen));
        }
        r.lo = -kInf;
        r.up = base + spread * unit(gen);
        p.rows.push_back(r);
    }
    return p;
}

Milp binaryKnapsack()
{
    Milp p;
    p.lo = {0.0, 0.0, 0.0};
    p.up = {1.0, 1.0, 1.0};
    p.types = {2, 2, 2};
    p.obj = {-5.0, -4.0, -3.0};
    p.rows.push_back(Row{{0, 1, 2}, {2.0, 3.0, 1.0}, -kInf, 5.0});
    p.rows.push_back(Row{{0, 1, 2}, {4.0, 1.0, 2.0}, -kInf, 11.0});
    return p;
}

TEST(LiftProjectCuts, BinaryDisjunctionRows)
{
    const Milp p = binaryKnapsack();
    const std::vector<double> x = lptest::relaxationPoint(p);
    ASSERT_FALSE(x.empty());
    int k = -1;
    for (int j = 0; j < p.n(); ++j)
        if (std::fabs(x[j] - std::round(x[j])) > 0.01) k = j;
    ASSERT_GE(k, 0);
    SolverProblem s(p, x);
    VR_context *vc = s.vc;
    LiftProjectWork w;
    liftProjectWorkMake(vc, w, vc->mip_var_types);
    std::vector<int> status(p.n(), LP_VAR_AT_BOUND);
    status[k] = LP_VAR_CANDIDATE;
    liftProjectBuildRows(vc, w, k, 0, status.data(), s.marks.data());
    ClpRowBlock b;
    liftProjectLpRows(vc, w, 0, x.data(), status.data(), b);
    const int n = p.n(), lam = n;
    // Row 0: -y_k >= 0 (λ's coefficient c = 0); row 1: -y_k + λ >= 1 - x̄_k.
    auto coefOf = [&](int row, int col) {
        for (int q = b.start[row]; q < b.start[row + 1]; ++q)
            if (b.col[q] == col) return b.val[q];
        return 0.0;
    };
    EXPECT_EQ(coefOf(0, k), -1.0);
    EXPECT_EQ(coefOf(0, lam), 0.0);
    EXPECT_EQ(coefOf(0, n + 1), 0.0);
    EXPECT_EQ(b.lo[0], 0.0);
    EXPECT_EQ(b.up[0], DBL_MAX);
    EXPECT_EQ(coefOf(1, k), -1.0);
    EXPECT_EQ(coefOf(1, lam), 1.0);
    EXPECT_EQ(coefOf(1, n + 1), 0.0);
    EXPECT_DOUBLE_EQ(b.lo[1], 1.0 - x[k]);
    clpRowBlockFree(b);
    liftProjectWorkFree(w);

    // And the whole derivation on it gives valid, violated cuts.
    const int rc = s.derive();
    EXPECT_EQ(rc, kLiftProjectDone);
    int violated = 0;
    expectValidAndViolated(p, s, &violated);
    EXPECT_GT(s.cuts(), 0);
    EXPECT_EQ(violated, s.cuts());
}

// The basis one candidate's CGLP ends with starts the next one's: the same
// candidate once more, from the basis its own solve kept, is an LP at its
// optimum and takes no simplex iteration, and gives the same cut. Kept row
// statuses without the columns' would leave Clp starting afresh.
TEST(LiftProjectCuts, KeptBasisStartsTheNextCandidate)
{
    const int n = 30;
    const Milp p = randomPacking(11, n, 20, 5.0, 0.5, 7.0, 5.0);
    const std::vector<double> x = lptest::relaxationPoint(p);
    ASSERT_FALSE(x.empty());
    SolverProblem s(p, x);
    VR_context *vc = s.vc;
    // Statuses as the derivation sets them.
    std::vector<int> status(n);
    int k = -1;
    for (int j = 0; j < n; ++j) {
        const bool fractional = std::fabs(x[j] - std::round(x[j])) > 0.01;
        const bool nearBound = std::fabs(x[j] - p.lo[j]) <= 0.01 || std::fabs(x[j] - p.up[j]) <= 0.01;
        status[j] = fractional ? LP_VAR_CANDIDATE : nearBound ? LP_VAR_AT_BOUND : LP_VAR_INTERIOR;
        if (fractional && k < 0) k = j;
    }
    ASSERT_GE(k, 0);
    const int c = static_cast<int>(std::floor(x[k]));
    cutStoreReserve(vc, VRN_CUTSTORE_LIFTPROJECT, 2);
    LiftProjectWork w;
    liftProjectWorkMake(vc, w, vc->mip_var_types);
    std::vector<int> basis(static_cast<size_t>(liftProjectBasisLength(vc)), 0);
    ASSERT_EQ(
        liftProjectCandidate(vc, w, k, c, x.data(), vc->mip_var_types, status.data(), basis.data(), s.marks.data()), 0);
    EXPECT_GT(w.first_solve_iterations, 0);
    ASSERT_EQ(
        liftProjectCandidate(vc, w, k, c, x.data(), vc->mip_var_types, status.data(), basis.data(), s.marks.data()), 0);
    EXPECT_EQ(w.first_solve_iterations, 0);
    liftProjectWorkFree(w);
    ASSERT_EQ(s.cuts(), 2);
    const std::vector<double> a0 = s.cut(0), a1 = s.cut(1);
    for (int j = 0; j < n; ++j) EXPECT_NEAR(a0[j], a1[j], 1e-9 * std::max(1.0, std::fabs(a0[j]))) << "term " << j;
    EXPECT_NEAR(s.rhs(0), s.rhs(1), 1e-9 * std::max(1.0, std::fabs(s.rhs(0))));
}

// The clean-up of tiny coefficients: zeroed with the right-hand side
// relaxed by what the term can take away at the bound, or refused without
// that bound. A point at the bound then still satisfies the cut.
TEST(LiftProjectCuts, TinyCoefficientsRelaxTheRightHandSide)
{
    struct Case {
        double coef, lo, up, rhs;
        int result;
        double newRhs;
    };
    const Case cases[] = {
        {5e-9, -1e6, kInf, 1.0, 0, 1.0 + 5e-9 * 1e6},   // x_j >= -1e6: 0.005 more room
        {5e-9, 2.0, kInf, 1.0, 0, 1.0},                 // lower bound above 0: nothing taken away
        {-5e-9, -kInf, 1e6, 1.0, 0, 1.0 + 5e-9 * 1e6},  // x_j <= 1e6 with a negative term
        {-5e-9, -kInf, -1e6, 1.0, 0, 1.0},              // x_j <= -1e6: nothing taken away
        {5e-9, -kInf, kInf, 1.0, 1, 0.0},               // no bound: not stored
        {-5e-9, 0.0, kInf, 1.0, 1, 0.0},                // negative term, no upper bound
        {2e-8, -kInf, kInf, 1.0, 0, 1.0},               // not tiny: left alone
    };
    for (const Case &c : cases) {
        Milp p;
        p.lo = {c.lo, 0.0};
        p.up = {c.up, 1.0};
        p.types = {0, 1};
        p.obj = {0.0, 0.0};
        SolverProblem s(p, {c.lo > -kInf ? c.lo : 0.0, 0.5});
        double a[2] = {c.coef, 1.0};
        double b = c.rhs;
        EXPECT_EQ(sparsify_GGMI(s.vc, a, &b), c.result) << c.coef << " " << c.lo << " " << c.up;
        if (c.result != 0) continue;
        EXPECT_DOUBLE_EQ(b, c.newRhs);
        if (std::fabs(c.coef) < 1e-8) {
            EXPECT_EQ(a[0], 0.0);
            // The original cut at a point on the bound, x_1 on its right-hand
            // side: the cleaned cut holds wherever the original did.
            const double xb = c.coef > 0 ? c.lo : c.up, x1 = c.rhs - c.coef * xb;
            EXPECT_LE(a[0] * xb + a[1] * x1, b + 1e-15);
        } else {
            EXPECT_EQ(a[0], c.coef);
        }
    }
}

// Results that leave nothing for the reader.
TEST(LiftProjectCuts, ResultsWithoutCuts)
{
    const Milp p = binaryKnapsack();
    const std::vector<double> x = lptest::relaxationPoint(p);
    {
        SolverProblem s(p, x);
        LiftProjectRelaxation rel{0, s.point.data(), s.marks.data()};  // cones or added rows
        EXPECT_EQ(postprocess_LiftProjectF(s.vc, rel), kLiftProjectNotApplicable);
    }
    {
        SolverProblem s(p, std::vector<double>{1.0, 1.0, 0.0});  // integral: no candidate
        EXPECT_EQ(s.derive(), kLiftProjectNoCandidate);
    }
    {
        SolverProblem s(p, x);
        std::fill(s.marks.begin(), s.marks.end(), LP_ROW_UNUSED);  // no active row
        EXPECT_EQ(s.derive(), kLiftProjectFailed);
    }
}

// A dense random problem large enough that its CGLP outlasts Clp's
// shortest time limit (0.01 s) once the solve's own limit has passed.
TEST(LiftProjectCuts, TimeLimitedCandidateEndsTheDerivation)
{
    const Milp p = randomPacking(7, 300, 300, 10.0, 1.0, 50.0, 10.0);
    const std::vector<double> x = lptest::relaxationPoint(p);
    ASSERT_FALSE(x.empty());
    SolverProblem s(p, x);
    // Every row active: the CGLP is as large as it gets.
    std::fill(s.marks.begin(), s.marks.end(), LP_ROW_LINEAR);
    s.vc->opt.maxtime_cpu = 1e-6;
    s.vc->opt.maxtime_real = 1e-6;
    startTimerCPU(s.vc->timers, 0);
    startTimer(s.vc->timers, 0);
    // A candidate's LP stops on its limit: the derivation ends with 1
    // (cuts stored before it stay), which as the instance's status keeps
    // the reader from taking any of them.
    s.vc->liftproject_cuts_status = s.derive();
    EXPECT_EQ(s.vc->liftproject_cuts_status, kLiftProjectFailed);
    VR_context *options = vrtest::newCapturedInstance(nullptr);
    MinlpCutPoolType *pool = poolInit(options, nullptr, 2, 10);
    ASSERT_NE(pool, nullptr);
    s.vc->app_x = s.vc->pre_x;
    EXPECT_EQ(VR_cuts_callback_LiftProjectF(options, s.vc, pool), kStoredCutsNone);
    EXPECT_EQ(poolGetNumCuts(pool), 0);
    s.vc->app_x = nullptr;
    poolFree(pool);
    vrn_free(reinterpret_cast<void **>(&pool));
    VR_free(&options);
}

// The reader's thresholds on one stored cut: violation against feastol_abs,
// dynamism, density; entered cuts are global, of family 7.
TEST(LiftProjectCuts, ReaderThresholds)
{
    struct Case {
        int n, nnz;
        double activity, rhs, feastolAbs, spread;
        bool enters;
    };
    const Case cases[] = {
        {4, 2, 4.000001, 4.0, 0.0, 1.0, true}, {4, 2, 4.000001, 4.0, 1e-6, 1.0, false},
        {20, 8, 10.0, 4.0, 1e-6, 1.0, false},                                        // 8 > 0.35 x 20
        {20, 7, 10.0, 4.0, 1e-6, 1.0, true},   {4, 2, 10.0, 4.0, 1e-6, 1e7, false},  // dynamism 1e7
        {4, 2, 3.0, 4.0, 0.0, 1.0, false},                                           // not violated
    };
    for (const Case &c : cases) {
        VR_context *options = vrtest::newCapturedInstance(nullptr);
        VR_context *node = vrtest::newCapturedCoreInstance(nullptr);
        node->num_vars = c.n;
        node->opt.feastol_abs = c.feastolAbs;
        void *raw = nullptr;
        vrn_malloc(node, &raw, static_cast<int64_t>(sizeof(double)) * c.n);
        node->app_x = static_cast<double *>(raw);
        node->pre_num_vars = c.n;
        cutStoreReserve(node, VRN_CUTSTORE_LIFTPROJECT, 1);
        std::vector<double> a(c.n, 0.0);
        // Terms j < nnz: the first carries the spread, all at x_j = 1 except
        // the last, which makes the activity.
        double act = 0.0;
        for (int j = 0; j < c.nnz; ++j) {
            a[j] = j == 0 ? c.spread : 1.0;
            node->app_x[j] = j == c.nnz - 1 ? 0.0 : 1.0;
            act += a[j] * node->app_x[j];
        }
        node->app_x[c.nnz - 1] = (c.activity - act) / a[c.nnz - 1];
        cutStoreAppend(node, VRN_CUTSTORE_LIFTPROJECT, a.data(), c.rhs);
        MinlpCutPoolType *pool = poolInit(options, nullptr, 2, 10);
        ASSERT_NE(pool, nullptr);
        const int entered = VR_cuts_callback_LiftProjectF(options, node, pool);
        EXPECT_EQ(entered, c.enters ? 1 : 0) << c.n << " " << c.nnz << " " << c.feastolAbs;
        EXPECT_EQ(poolGetNumCuts(pool), c.enters ? 1 : 0);
        if (c.enters) {
            EXPECT_EQ(poolGetCutScope(pool, 0), MINLP_SCOPE_GLOBAL);
            EXPECT_EQ(poolGetCutFamily(pool, 0), MINLP_CUT_LIFTPROJECT);
            EXPECT_EQ(poolGetCutUb(pool, 0), c.rhs);
        }
        EXPECT_EQ(node->liftproject_cuts_status, 1);
        const CutSepStats *stats = cutSepStatsOf(options, MINLP_CUT_LIFTPROJECT);
        EXPECT_EQ(stats->separation_calls, 1);
        EXPECT_EQ(stats->tree_cuts, c.enters ? 1 : 0);
        poolFree(pool);
        vrn_free(reinterpret_cast<void **>(&pool));
        node->pre_num_vars = 0;
        VRN_free(&node);
        VR_free(&options);
    }
}

}  // namespace

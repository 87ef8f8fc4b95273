// Projected conjugate gradients on hand-worked problems: every status of a
// run, the boundary formula, the iteration limits and the projection's
// refinement, with a dense H and at most one row of A.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "linalg/pcg.h"

namespace {

// A small dense problem behind PcgOps. A has at most one row `a`; the
// projection solves [I a^T; a 0] exactly. Test hooks: a failing product, a
// clock that has run out, a projection that goes bad after some calls.
struct Dense {
    int n = 0;
    std::vector<double> H;  // n x n, row-major
    std::vector<double> a;  // the row of A (empty: m = 0)
    // When hvFails is set, hv reports failure through a nonzero return and leaves its output
    // unwritten; timeUp is what the clock callback hands back.
    bool hvFails = false, timeUp = false;
    // The call count starts at 0 and is compared before it goes up, so 1 leaves the first
    // projection exact and spoils the second and later ones. A negative value turns the hook off.
    int badAfter = -1;  // projections from this call on are scaled by 1e12
    int projections = 0;
    int products = 0;

    // The callbacks are lambdas without captures, so they reach this object only through ctx. The
    // Dense must therefore outlive the returned PcgOps and must not move while a run uses it.
    PcgOps ops()
    {
        PcgOps o;
        o.ctx = this;
        o.hv = [](void *c, const double *p, double *out) {
            auto *d = static_cast<Dense *>(c);
            ++d->products;
            if (d->hvFails) return 1;
            for (int i = 0; i < d->n; ++i) {
                out[i] = 0.0;
                for (int j = 0; j < d->n; ++j) out[i] += d->H[static_cast<size_t>(i * d->n + j)] * p[j];
            }
            return 0;
        };
        // Solves g + a^T v = rv, a.g = rw by elimination: multiplying the first equation by a
        // gives v = (a.rv - rw) / a.a, and then g = rv - a v. For a = (1, 1, 1), rv = (1, 2, 3)
        // and rw = 0 this is v = 6 / 3 = 2 and g = (-1, 0, 1). It indexes and divides by the row,
        // so it needs m = 1 and a nonzero a.
        o.augSolve = [](void *c, const double *rv, const double *rw, double *g, double *v) {
            auto *d = static_cast<Dense *>(c);
            double ar = 0.0, aa = 0.0;
            for (int j = 0; j < d->n; ++j) {
                ar += d->a[static_cast<size_t>(j)] * rv[j];
                aa += d->a[static_cast<size_t>(j)] * d->a[static_cast<size_t>(j)];
            }
            v[0] = (ar - rw[0]) / aa;
            // Only g is scaled; v stays exact.
            const double scale = d->badAfter >= 0 && d->projections >= d->badAfter ? 1e12 : 1.0;
            ++d->projections;
            for (int j = 0; j < d->n; ++j) g[j] = scale * (rv[j] - d->a[static_cast<size_t>(j)] * v[0]);
            return 0;
        };
        o.mulA = [](void *c, const double *x, double *y) {
            auto *d = static_cast<Dense *>(c);
            y[0] = 0.0;
            for (int j = 0; j < d->n; ++j) y[0] += d->a[static_cast<size_t>(j)] * x[j];
        };
        o.mulAT = [](void *c, const double *v, double *y) {
            auto *d = static_cast<Dense *>(c);
            for (int j = 0; j < d->n; ++j) y[j] = d->a[static_cast<size_t>(j)] * v[0];
        };
        o.timeUp = [](void *c) { return static_cast<Dense *>(c)->timeUp; };
        return o;
    }
    int m() const { return a.empty() ? 0 : 1; }
};

// Leaves the row of A empty, so the problem is unconstrained until a test sets p.a.
Dense diagonal(std::vector<double> d)
{
    Dense p;
    p.n = static_cast<int>(d.size());
    p.H.assign(static_cast<size_t>(p.n * p.n), 0.0);
    for (int i = 0; i < p.n; ++i) p.H[static_cast<size_t>(i * p.n + i)] = d[static_cast<size_t>(i)];
    return p;
}

struct Result {
    int rc = 0;
    PcgOutcome out;
    std::vector<double> x, x1;
};

// Runs projectedCG once on p with linear term c. delta2 is the square of the trust radius, so the
// tests pass 1e10 or more where the boundary should play no part.
Result run(Dense &p, const std::vector<double> &c, double delta2, int limit = 10, bool initialMode = false,
           bool singleStep = false)
{
    const int n = p.n, m = p.m();
    // One block holds the seven n-vectors and another the three m-vectors. The latter have length
    // at least 1, so their pointers stay distinct and valid when A has no row.
    std::vector<double> nv(static_cast<size_t>(7 * n)), mv(static_cast<size_t>(3 * std::max(m, 1)));
    std::vector<double> rowNorms(1, 0.0);
    for (double v : p.a) rowNorms[0] += v * v;
    PcgWork wk{};
    double *b = nv.data();
    // The number of pointers listed here has to match the factor 7 in the size of nv, since each
    // takes the next n entries.
    for (double **q : {&wk.r, &wk.g, &wk.p, &wk.hp, &wk.x1, &wk.d, &wk.t}) {
        *q = b;
        b += n;
    }
    wk.ag = mv.data();
    wk.dv = mv.data() + std::max(m, 1);
    wk.zero = mv.data() + 2 * std::max(m, 1);
    PcgSettings s;
    s.n = n;
    s.m = m;
    s.limit = limit;
    s.stoptol = 1e-10;
    s.initialMode = initialMode;
    s.singleStep = singleStep;
    s.rowNorms2 = rowNorms.data();
    Result r;
    // An entry that the run never writes stays NaN and fails its EXPECT_NEAR, so an expected zero
    // shows that x was really set.
    r.x.assign(static_cast<size_t>(n), NAN);
    std::vector<double> v(1, 0.0);
    r.rc = projectedCG(p.ops(), s, wk, c.data(), nullptr, delta2, r.x.data(), v.data(), r.out);
    // wk.x1 points into nv, which dies with this function, so the first iterate is copied out.
    r.x1.assign(wk.x1, wk.x1 + n);
    return r;
}

// A tolerance of 0 asks for exact equality. The size check returns from this helper before a short
// vector could be indexed past its end.
void expectVec(const std::vector<double> &x, const std::vector<double> &want, double tol)
{
    ASSERT_EQ(x.size(), want.size());
    for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], want[j], tol) << j;
}

TEST(ProjectedCg, StatusesOnHandWorkedProblems)
{
    {
        SCOPED_TRACE("0: one step asked for: alpha = 5/9 along (1, 2)");
        Dense p = diagonal({1, 2});
        // The first direction is -c = (1, 2) with H p = (1, 4), so alpha = (1 + 4) / (1 + 8) =
        // 5/9.
        const Result r = run(p, {-1, -2}, 1e10, 10, false, true);
        EXPECT_EQ(r.out.status, PCG_SINGLE_STEP);
        EXPECT_EQ(r.out.iter, 1);
        expectVec(r.x, {5.0 / 9.0, 10.0 / 9.0}, 1e-14);
    }
    {
        SCOPED_TRACE("1: c in the range of A^T projects to zero");
        Dense p = diagonal({1, 1});
        p.a = {1, 0};
        const Result r = run(p, {3, 0}, 1e10);
        EXPECT_EQ(r.out.status, PCG_ZERO);
        EXPECT_EQ(r.out.iter, 0);
        expectVec(r.x, {0, 0}, 0.0);
    }
    {
        SCOPED_TRACE("2: min c.x + |x|^2/2 on x1 + x2 + x3 = 0 is -(c - mean c)");
        Dense p = diagonal({1, 1, 1});
        p.a = {1, 1, 1};
        const Result r = run(p, {1, 2, 3}, 1e10);
        EXPECT_EQ(r.rc, PCG_OK);
        EXPECT_EQ(r.out.status, PCG_CONVERGED);
        expectVec(r.x, {1, 0, -1}, 1e-12);
    }
    {
        SCOPED_TRACE("2: unconstrained, H = diag(1, 2): x = (1, 1) in two steps");
        Dense p = diagonal({1, 2});
        // After the first step the residual is (-4/9, 2/9), so beta = (20/81) / 5 = 4/81 and the
        // next direction is (40/81, -10/81). Its step length 0.9 adds (4/9, -1/9) and gives (1,
        // 1). x1 still holds the first iterate afterwards.
        const Result r = run(p, {-1, -2}, 1e10);
        EXPECT_EQ(r.out.status, PCG_CONVERGED);
        EXPECT_EQ(r.out.iter, 2);
        expectVec(r.x, {1, 1}, 1e-12);
        expectVec(r.x1, {5.0 / 9.0, 10.0 / 9.0}, 1e-14);
    }
    {
        SCOPED_TRACE("3: negative curvature at the first step goes to the boundary along p");
        Dense p = diagonal({-1, 1});
        // p = (-1, 0) has p.Hp = -1, and delta2 = 4 means radius 2, hence (-2, 0).
        const Result r = run(p, {1, 0}, 4.0);
        EXPECT_EQ(r.out.status, PCG_NEG_CURVATURE);
        expectVec(r.x, {-2, 0}, 1e-14);
    }
    {
        SCOPED_TRACE("3: in initial-point mode the step stays where it is");
        Dense p = diagonal({-1, 1});
        const Result r = run(p, {1, 0}, 4.0, 10, true);
        EXPECT_EQ(r.out.status, PCG_NEG_CURVATURE);
        expectVec(r.x, {0, 0}, 0.0);
    }
    {
        SCOPED_TRACE("4: the full step (3, 4) is cut to the unit circle");
        Dense p = diagonal({1, 1});
        const Result r = run(p, {-3, -4}, 1.0);
        EXPECT_EQ(r.out.status, PCG_BOUNDARY);
        expectVec(r.x, {0.6, 0.8}, 1e-14);
    }
    {
        SCOPED_TRACE("4: a step that lands exactly on the boundary counts as reaching it");
        Dense p = diagonal({1, 1});
        // The full step has squared length 9 + 16 = 25, equal to delta2, so equality must take the
        // boundary exit rather than count as convergence.
        const Result r = run(p, {-3, -4}, 25.0);
        EXPECT_EQ(r.out.status, PCG_BOUNDARY);
        expectVec(r.x, {3, 4}, 1e-14);
    }
    {
        SCOPED_TRACE("5: limit 0 stops after one step");
        Dense p = diagonal({1, 2});
        const Result r = run(p, {-1, -2}, 1e10, 0);
        EXPECT_EQ(r.out.status, PCG_ITER_LIMIT);
        EXPECT_EQ(r.out.iter, 1);
        expectVec(r.x, {5.0 / 9.0, 10.0 / 9.0}, 1e-14);
    }
    {
        SCOPED_TRACE("6: a projection gone bad blows r.g up: back to the first iterate");
        Dense p = diagonal({1, 2, 3});
        p.a = {0, 0, 1};
        // The projection of the starting residual is exact, which keeps the first step good; the
        // bad scale enters only afterwards.
        p.badAfter = 1;
        const Result r = run(p, {-1e5, -2e5, 0}, 1e30);
        EXPECT_EQ(r.out.status, PCG_DIVERGED);
        EXPECT_EQ(r.out.projInaccurate, 1);
        // Tolerance 0: the result must be the saved first iterate itself, not a value close to it.
        expectVec(r.x, r.x1, 0.0);
        expectVec(r.x, {5e5 / 9.0, 10e5 / 9.0, 0}, 1e-8);
    }
    {
        SCOPED_TRACE("8: the clock has run out");
        Dense p = diagonal({1, 2});
        p.timeUp = true;
        const Result r = run(p, {-1, -2}, 1e10);
        EXPECT_EQ(r.rc, PCG_TIME_UP);
        EXPECT_EQ(r.out.status, PCG_TIME_LIMIT);
        EXPECT_EQ(r.out.iter, 1);
    }
    {
        SCOPED_TRACE("a failed product ends the run with result 1");
        Dense p = diagonal({1, 2});
        p.hvFails = true;
        const Result r = run(p, {-1, -2}, 1e10);
        EXPECT_EQ(r.rc, PCG_HV_FAILED);
        // The product fails before any step is taken, so x is the zero start and not the NaN fill.
        expectVec(r.x, {0, 0}, 0.0);
    }
}

TEST(ProjectedCg, BoundaryStepSolvesTheQuadratic)
{
    struct Case {
        std::vector<double> x, p;
        double delta2;
        std::vector<double> want;
        bool negative = false;  // the discriminant was negative
    };
    // The step takes the nonnegative root tau of |x + tau p|^2 = delta2. In the second case 1 + 2
    // tau + tau^2 = 4 has the roots 1 and -3, and tau = 1 gives (2, 0). In the last, x.x - delta2
    // = 5 and x.p = 0 make the discriminant negative, so x stays put and the return value is true.
    const Case cases[] = {
        {{1, 0}, {0, 1}, 2.0, {1, 1}},  // tau = 1: (1, 1) on the circle of radius sqrt 2
        {{1, 0}, {1, 0}, 4.0, {2, 0}},  // along x itself
        {{0, 0}, {3, 4}, 1.0, {0.6, 0.8}}, {{1, 1}, {0, 0}, 1.0, {1, 1}},  // p = 0: no move
        {{3, 0}, {0, 1}, 4.0, {3, 0}, true},  // x already outside: negative discriminant counts as 0
    };
    for (const Case &c : cases) {
        std::vector<double> x = c.x;
        EXPECT_EQ(pcgToBoundary(x.data(), c.p.data(), 2, c.delta2), c.negative);
        expectVec(x, c.want, 1e-14);
    }
}

TEST(ProjectedCg, IterationLimits)
{
    struct Case {
        bool direct, convex;
        int cgMaxit, n, m, want;
    };
    // Here d = n - m. A positive cg_maxit k gives k - 1, because a run with limit 0 still takes
    // one step; the cap 2d still holds, so with d = 6 a cg_maxit of 100 gives 12.
    const Case cases[] = {
        {true, true, 0, 50, 10, 10},                                    // automatic, convex: min(d, 10)
        {true, false, 0, 500, 10, 100},                                 // automatic, non-convex: min(d, 100)
        {true, false, 0, 8, 2, 6},      {false, false, 0, 50, 10, 80},  // cg algorithm: 2d
        {true, false, 1, 8, 2, 0},                                      // cg_maxit 1 under direct: limit 0
        {true, false, 5, 8, 2, 4},      {false, false, 5, 8, 2, 4},    {false, false, 100, 8, 2, 12},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pcgIterationLimit(c.direct, c.convex, c.cgMaxit, c.n, c.m), c.want)
            << c.direct << c.convex << " " << c.cgMaxit << " " << c.n << " " << c.m;
}

// A row of A with (nearly) zero norm cannot be checked: every projection
// refines to the end and is marked inaccurate.
TEST(ProjectedCg, ZeroRowMarksTheProjectionInaccurate)
{
    Dense p = diagonal({1, 1});
    // The squared row norm is 1e-18: tiny, yet nonzero, so the division by a.a in augSolve still
    // works.
    p.a = {1e-9, 0};
    const Result r = run(p, {-1, -1}, 1e10);
    EXPECT_EQ(r.out.projInaccurate, 1);
    EXPECT_EQ(r.out.needRefactor, 1);
    // Eight solves per projection: the first and seven refinements.
    EXPECT_GE(p.projections, 8);
}

}  // namespace

// Iterative refinement and error estimates of the MA57 form: argument
// checks, the single-step jobs, the refinement's stopping rules on diagonal
// systems whose iterates are known by hand, the backward errors, the norm
// estimator and the condition numbers against LAPACK's inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "factor/ma57_factor.h"
#include "ma57_test_system.h"

extern "C" {
void dgetrf_(const int *m, const int *n, double *a, const int *lda, int *ipiv, int *info);
void dgetri_(const int *n, double *a, const int *lda, const int *ipiv, double *work,
             const int *lwork, int *info);
}

using namespace ma57test;

namespace {

// The refinement's arguments around a factor of `factored` (values used for
// the factorisation) and the matrix `matrix` refined against.
struct Refinement {
    Factor f;
    const Coo &matrix;
    std::vector<double> x, resid, work;
    std::vector<hslint> iwork, icntl = std::vector<hslint>(20), info = std::vector<hslint>(40, -99);
    std::vector<double> cntl = std::vector<double>(5), rinfo = std::vector<double>(20, -7.0);

    Refinement(VR_context *vc, const Coo &factored, const Coo &matrix_, hslint scaling = 0)
        : f(factored, analyse(factored)), matrix(matrix_)
    {
        f.icntl[14] = scaling;
        f.sizeLarge();
        vc->s.ls_matrix_dim = static_cast<int32_t>(factored.n);
        vc->s.ma57_reuse_scaling = 0;
        f.factorise(vc, factored);
        EXPECT_GE(f.info[0], 0);
        icntl = f.icntl;
        vrn_ma57id_(cntl.data(), icntl.data());
        icntl[14] = scaling;
        x.assign(f.n, 0.0);
        resid.assign(f.n, 0.0);
        work.assign(5 * f.n, 0.0);
        iwork.assign(2 * f.n, 0);
    }
    // n and ne default (kOwn) to the matrix's own.
    static constexpr hslint kOwn = INT64_MIN;
    void run(VR_context *vc, hslint job, const std::vector<double> &b, hslint n = kOwn,
             hslint ne = kOwn)
    {
        if (n == kOwn) n = f.n;
        if (ne == kOwn) ne = matrix.ne();
        hslint lf = static_cast<hslint>(f.fact.size()), li = static_cast<hslint>(f.ifact.size());
        vrn_ma57dd_(&job, &n, &ne, matrix.a.data(), matrix.irn.data(), matrix.jcn.data(),
                    f.fact.data(), &lf, f.ifact.data(), &li, b.data(), x.data(), resid.data(),
                    work.data(), iwork.data(), icntl.data(), cntl.data(), info.data(),
                    rinfo.data(), vc);
    }
};

Coo diagonal(const std::vector<double> &d)
{
    Coo c;
    c.n = static_cast<hslint>(d.size());
    for (size_t i = 0; i < d.size(); ++i) c.add(static_cast<int>(i + 1), static_cast<int>(i + 1), d[i]);
    return c;
}

std::vector<double> times(const Dense &m, const std::vector<double> &x)
{
    std::vector<double> y(m.n, 0.0);
    for (int j = 0; j < m.n; ++j)
        for (int i = 0; i < m.n; ++i) y[i] += m(i, j) * x[j];
    return y;
}

Dense inverse(const Dense &m)
{
    Dense r = m;
    int n = m.n, info = 0, lwork = 64 * m.n;
    std::vector<int> ipiv(n);
    std::vector<double> work(lwork);
    dgetrf_(&n, &n, r.a.data(), &n, ipiv.data(), &info);
    EXPECT_EQ(info, 0);
    dgetri_(&n, r.a.data(), &n, ipiv.data(), work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    return r;
}

}  // namespace

TEST(Ma57Refine, ArgumentChecks)
{
    Instance vc;
    const Coo c = diagonal({2.0, 3.0});
    struct Case {
        hslint job, n, ne, steps, info1, info2;
    };
    for (const Case &k : {Case{1, 2, 2, 10, -12, 1}, Case{5, 2, 2, 1, -12, 5}, Case{-1, 2, 2, 1, -12, -1},
                          Case{3, 2, 2, 2, -12, 3}, Case{0, 2, 2, 0, -13, 0}, Case{0, 0, 2, 1, -1, 0},
                          Case{0, 2, -1, 1, -2, -1}}) {
        SCOPED_TRACE(testing::Message() << "job " << k.job << " n " << k.n << " ne " << k.ne
                                        << " steps " << k.steps);
        Refinement r(vc, c, c);
        r.icntl[8] = k.steps;
        r.x = {5.0, 6.0};
        r.run(vc, k.job, {1.0, 1.0}, k.n, k.ne);
        EXPECT_EQ(r.info[0], k.info1);
        EXPECT_EQ(r.info[1], k.info2);
        EXPECT_EQ(r.x, (std::vector<double>{5.0, 6.0}));
    }
}

// No entries: x = 0, the residual cleared except for job 3 with one step,
// the step count and every estimate 0.
TEST(Ma57Refine, NoEntries)
{
    Instance vc;
    const Coo c = diagonal({2.0, 3.0});
    for (hslint steps : {1, 10})
        for (hslint job : {0, 2, 3}) {
            if (steps > 1 && job == 3) continue;
            Refinement r(vc, c, c);
            r.icntl[8] = steps;
            r.x = {5.0, 6.0};
            r.resid = {7.0, 8.0};
            r.run(vc, job, {1.0, 1.0}, 2, 0);
            EXPECT_EQ(r.info[0], 0);
            EXPECT_EQ(r.x, (std::vector<double>{0.0, 0.0}));
            const std::vector<double> kept = {7.0, 8.0}, cleared = {0.0, 0.0};
            EXPECT_EQ(r.resid, (steps == 1 && job == 3) ? kept : cleared);
            EXPECT_EQ(r.info[29], 0);
            for (int k = 5; k <= 12; ++k) EXPECT_EQ(r.rinfo[k], 0.0) << k;
        }
}

// One step (ICNTL(9) = 1), every job, with a factor of 2A so that each
// solve halves: the iterates are known by hand on A = diag(1, 2, 4).
TEST(Ma57Refine, SingleStepJobs)
{
    Instance vc;
    const Coo a = diagonal({1.0, 2.0, 4.0}), twice = diagonal({2.0, 4.0, 8.0});
    const std::vector<double> b = {2.0, 4.0, 8.0};  // x* = (2, 2, 2)
    struct Case {
        hslint job;
        std::vector<double> x0, r0, x, r;
    };
    // Solve with 2A gives x/2; r = b - A x.
    const std::vector<Case> cases = {
        {0, {9, 9, 9}, {9, 9, 9}, {1, 1, 1}, {1, 2, 4}},
        {1, {9, 9, 9}, {9, 9, 9}, {1.5, 1.5, 1.5}, {0.5, 0.5, 0.5}},
        {2, {1, 1, 1}, {9, 9, 9}, {1.5, 1.5, 1.5}, {0.5, 0.5, 0.5}},
        {3, {1, 1, 1}, {1, 2, 4}, {1.5, 1.5, 1.5}, {0.5, 0.5, 0.5}},
        {4, {1, 1, 1}, {1, 2, 4}, {1.5, 1.5, 1.5}, {0.5, 1, 2}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "job " << k.job);
        Refinement r(vc, twice, a);
        r.icntl[8] = 1;
        r.x = k.x0;
        r.resid = k.r0;
        r.info[29] = 77;
        r.run(vc, k.job, b);
        EXPECT_EQ(r.info[0], 0);
        EXPECT_EQ(r.x, k.x);
        EXPECT_EQ(r.resid, k.r);
        EXPECT_EQ(r.info[29], 77);  // one step sets no statistics
        EXPECT_EQ(r.rinfo[5], -7.0);
    }
}

// The stopping rules on A = I, b = 1 with a factor M = diag(m): every
// component's error is multiplied by g = 1 - 1/m per step, so iterates and
// backward errors (|r| / (|b| + |x|) in each row) are known by hand.
TEST(Ma57Refine, StoppingRules)
{
    Instance vc;
    const std::vector<double> ones(3, 1.0);
    const Coo a = diagonal(ones);
    {  // A itself: x = b at once, nothing to refine
        Refinement r(vc, a, a);
        r.run(vc, 0, ones);
        EXPECT_EQ(r.info[0], 0);
        EXPECT_EQ(r.x, ones);
        EXPECT_EQ(r.resid, std::vector<double>(3, 0.0));
        EXPECT_EQ(r.info[29], 0);
        EXPECT_EQ(r.rinfo[9], 0.0);
        EXPECT_EQ(r.rinfo[7], 1.0);
        EXPECT_EQ(r.rinfo[8], 1.0);
    }
    {  // g = 0.3: each step gains a factor of about 0.27 < 0.5, two steps
       // allowed: -8 after the third, x = 1 - 0.3^3
        Refinement r(vc, diagonal(std::vector<double>(3, 1.0 / 0.7)), a);
        r.icntl[8] = 2;
        r.run(vc, 0, ones);
        EXPECT_EQ(r.info[0], ma57::kErrNoConvergence);
        EXPECT_EQ(r.info[29], 3);
        for (double xi : r.x) EXPECT_NEAR(xi, 1.0 - 0.027, 1e-14);
        EXPECT_NEAR(r.rinfo[5], 0.027 / 1.973, 1e-14);
        EXPECT_EQ(r.rinfo[6], 0.0);
    }
    {  // g = 0.7: the first step gains only 0.6 > 0.5 and stops, the
       // better iterate kept: x = 1 - 0.49
        Refinement r(vc, diagonal(std::vector<double>(3, 1.0 / 0.3)), a);
        r.run(vc, 0, ones);
        EXPECT_EQ(r.info[0], 0);
        EXPECT_EQ(r.info[29], 1);
        for (double xi : r.x) EXPECT_NEAR(xi, 0.51, 1e-14);
        EXPECT_NEAR(r.rinfo[5], 0.49 / 1.51, 1e-14);
    }
    {  // first component diverging (g = -3): the step makes it worse, x
       // and the backward error go back to the first solve's, XNORM and
       // the residual stay those of the rejected iterate
        Refinement r(vc, diagonal({0.25, 1.0 / 0.999, 1.0 / 0.999}), a);
        r.run(vc, 0, ones);
        EXPECT_EQ(r.info[0], 0);
        EXPECT_EQ(r.info[29], 1);
        EXPECT_NEAR(r.x[0], 4.0, 1e-14);
        EXPECT_NEAR(r.rinfo[5], 3.0 / 5.0, 1e-14);
        EXPECT_NEAR(r.rinfo[8], 8.0, 1e-14);
        EXPECT_NEAR(r.resid[0], 9.0, 1e-14);
    }
}

// Refinement of a factor of a perturbed matrix against the true one reaches
// the LAPACK solution with a backward error at rounding level; entries out
// of range change nothing.
TEST(Ma57Refine, ConvergesOnPerturbedFactor)
{
    Instance vc;
    const Dense m = randomSymmetric(30, 0.2, 61);
    Coo exact = toCoo(m);
    Coo perturbed = exact;
    for (double &v : perturbed.a) v *= 1.0 + 1e-4 * std::sin(17.0 * v);
    Coo withOutside = exact;
    withOutside.add(0, 3, 5.0);
    withOutside.add(2, 31, 5.0);
    std::vector<double> xs(30);
    for (int i = 0; i < 30; ++i) xs[i] = 1.0 + i / 30.0;
    const std::vector<double> b = times(m, xs);
    for (hslint scaling : {0, 1}) {
        Refinement r(vc, perturbed, exact, scaling);
        r.run(vc, 0, b);
        EXPECT_EQ(r.info[0], 0);
        EXPECT_GE(r.info[29], 1);
        EXPECT_LT(r.rinfo[5] + r.rinfo[6], 1e-14);
        for (int i = 0; i < 30; ++i) EXPECT_NEAR(r.x[i], xs[i], 1e-9);
        Refinement o(vc, perturbed, withOutside, scaling);
        o.run(vc, 0, b);
        EXPECT_EQ(o.x, r.x);
        EXPECT_EQ(o.rinfo[7], r.rinfo[7]);
    }
}

// The estimator: against the exact 1-norm of small dense matrices it is a
// lower bound and close; its documented small cases.
TEST(Ma57Refine, NormEstimator)
{
    Instance vc;
    auto estimate = [&](const Dense &bm, int *calls) {
        hslint n = bm.n, kase = 0, keep[5] = {};
        std::vector<double> z(n), v(n);
        std::vector<hslint> isgn(n);
        double est = 0.0;
        *calls = 0;
        for (;;) {
            mc71ad_(&n, &kase, z.data(), &est, v.data(), isgn.data(), keep, vc);
            ++*calls;
            if (kase <= 0) break;
            std::vector<double> y(n, 0.0);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) y[i] += (kase == 1 ? bm(i, j) : bm(j, i)) * z[j];
            z = y;
        }
        return est;
    };
    int calls = 0;
    Dense one(1);
    one(0, 0) = -2.5;
    EXPECT_EQ(estimate(one, &calls), 2.5);
    EXPECT_EQ(calls, 2);
    Dense id(2);
    id(0, 0) = id(1, 1) = 1.0;
    EXPECT_EQ(estimate(id, &calls), 1.0);
    hslint zero = 0, kase = 0, keep[5] = {3, 3, 3, 3, 3};
    double est = 0;
    mc71ad_(&zero, &kase, nullptr, &est, nullptr, nullptr, keep, vc);
    EXPECT_EQ(kase, -1);
    EXPECT_EQ(keep[0], 3);
    std::mt19937 g(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int t = 0; t < 20; ++t) {
        Dense bm(2 + t % 7);
        for (double &x : bm.a) x = u(g);
        double norm = 0.0;
        for (int j = 0; j < bm.n; ++j) {
            double s = 0.0;
            for (int i = 0; i < bm.n; ++i) s += std::fabs(bm(i, j));
            norm = std::max(norm, s);
        }
        const double e = estimate(bm, &calls);
        EXPECT_LE(e, norm * (1 + 1e-12));
        EXPECT_GE(e, norm / 3.0);
        EXPECT_LE(calls, 12);
    }
}

// Condition numbers against || |A^-1| w ||_inf / |x|_inf from LAPACK's
// inverse, the weights rebuilt from the row classes, on a matrix whose
// solves take the dense path (gathering into the solve's scratch between
// the estimator's calls).
TEST(Ma57Refine, ConditionNumbers)
{
    Instance vc;
    for (int variant = 0; variant < 12; ++variant) {
        SCOPED_TRACE(variant);
        const Dense m = randomSymmetric(24, variant % 2 ? 0.15 : 0.9, 71 + variant);
        const Coo c = toCoo(m);
        std::vector<double> b(24);
        // Zero entries of b make rows of class 2 where x has zeros too.
        for (int i = 0; i < 24; ++i) b[i] = (i % 5 == 0) ? 0.0 : 1.0 + i;
        Refinement r(vc, c, c);
        r.icntl[9] = 1;
        r.icntl[12] = 0;  // dense solve path wherever a block allows it
        r.run(vc, 0, b);
        ASSERT_EQ(r.info[0], 0);
        const Dense inv = inverse(m);
        double xnorm = 0.0;
        for (double xi : r.x) xnorm = std::max(xnorm, std::fabs(xi));
        std::vector<double> t(24, 0.0), rows(24, 0.0);
        for (int i = 0; i < 24; ++i)
            for (int j = 0; j < 24; ++j) {
                t[i] += std::fabs(m(i, j) * r.x[j]);
                rows[i] += std::fabs(m(i, j));
            }
        double exact[2] = {0.0, 0.0};
        for (int k = 0; k < 2; ++k) {
            for (int i = 0; i < 24; ++i) {
                double s = 0.0;
                for (int j = 0; j < 24; ++j) {
                    const double tau = 24 * 2.220446049250313e-13 * (std::fabs(b[j]) + xnorm * rows[j]);
                    const bool class1 = std::fabs(b[j]) + t[j] > tau;
                    const double w = k == 0 ? (class1 ? std::fabs(b[j]) + t[j] : 0.0)
                                            : (class1 ? 0.0 : t[j] + xnorm * rows[j]);
                    s += std::fabs(inv(i, j)) * w;
                }
                exact[k] = std::max(exact[k], s);
            }
            exact[k] /= xnorm;
        }
        for (int k = 0; k < 2; ++k) {
            // A class without rows has condition number 0 and adds nothing.
            if (exact[k] == 0.0) {
                EXPECT_EQ(r.rinfo[10 + k], 0.0);
                continue;
            }
            EXPECT_LE(r.rinfo[10 + k], exact[k] * (1 + 1e-8)) << k;
            EXPECT_GE(r.rinfo[10 + k], exact[k] / 3.0) << k;
            EXPECT_NEAR(r.rinfo[10 + k], exact[k], 1e-9 * exact[k]) << k;
        }
        if (exact[1] == 0.0) {
            EXPECT_EQ(r.rinfo[12], r.rinfo[10] * r.rinfo[5]);
        }
        EXPECT_NEAR(r.rinfo[12], r.rinfo[10] * r.rinfo[5] + r.rinfo[11] * r.rinfo[6],
                    1e-12 * r.rinfo[12]);
    }
}

// The CG preconditioner: its projection against a dense solve of the
// preconditioned system, its exact treatment of the rows without a slack,
// the projected CG run with it, and solves of the classic set with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "classic_solve.h"
#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "dense_oracle.h"
#include "interior/cg_precond.h"
#include "interior/cg_precond_aug.h"
#include "linalg/pcg.h"
#include "vorano.h"

namespace {

using augtest::Dense;

// A small barrier problem: x block of 4, rows 0 and 1 without slack (the
// second reaches the last x variable), rows 2 and 3 inequalities with
// slacks z4 and z5, row 4 a bound row on x2 with slack z6. Entries are
// stored out of row order, slack entries first.
struct Problem {
    int numX = 4, dim = 7, rows = 5;
    std::vector<int32_t> jr, jc;
    std::vector<double> jv;
    std::vector<double> weight{0.5, 0.6, 0.0};  // lambda s; the bound row's multiplier is 0
    std::vector<int32_t> hr{0, 0, 0, 1, 1, 2, 3}, hc{0, 1, 2, 1, 3, 2, 3};
    std::vector<double> hv{4.0, 1.0, 0.5, 3.0, -0.5, 5.0, 2.0};

    Problem()
    {
        const double s[3] = {0.5, 2.0, 1.5};
        for (int k = 0; k < 3; ++k) add(2 + k, 4 + k, -s[k]);
        const double eq[2][4] = {{1, 2, 0, 1}, {0, 1, -1, 3}};
        const double in[2][4] = {{2, 0, 1, 0}, {0, 1, 0, -1}};
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 2; ++i)
                if (in[i][j] != 0.0) add(2 + i, j, in[i][j]);
            for (int i = 0; i < 2; ++i)
                if (eq[i][j] != 0.0) add(i, j, eq[i][j]);
        }
        add(4, 2, 1.0);
    }
    void add(int r, int c, double v)
    {
        jr.push_back(r);
        jc.push_back(c);
        jv.push_back(v);
    }
    CgPrecondView view() const
    {
        CgPrecondView v;
        v.numX = numX;
        v.dim = dim;
        v.rows = rows;
        v.nnz = static_cast<int64_t>(jv.size());
        v.jacRow = jr.data();
        v.jacCol = jc.data();
        v.jacValues = jv.data();
        v.slackWeight = weight.data();
        v.hessNnz = static_cast<int64_t>(hv.size());
        v.hessRow = hr.data();
        v.hessCol = hc.data();
        v.hessValues = hv.data();
        return v;
    }
    // G: the x Hessian (both triangles) and the slack weights.
    Dense hessian() const
    {
        Dense G(dim);
        for (size_t q = 0; q < hv.size(); ++q) {
            G.at(hr[q], hc[q]) += hv[q];
            if (hr[q] != hc[q]) G.at(hc[q], hr[q]) += hv[q];
        }
        for (int k = 0; k < dim - numX; ++k) G.at(numX + k, numX + k) = weight[static_cast<size_t>(k)];
        return G;
    }
    // [G A^T; A 0] (G the identity when plain).
    Dense kkt(bool plain) const
    {
        Dense K(dim + rows);
        const Dense G = hessian();
        for (int i = 0; i < dim; ++i)
            for (int j = 0; j < dim; ++j) K.at(i, j) = plain ? (i == j ? 1.0 : 0.0) : G.at(i, j);
        for (size_t q = 0; q < jv.size(); ++q) {
            K.at(dim + jr[q], jc[q]) += jv[q];
            K.at(jc[q], dim + jr[q]) += jv[q];
        }
        return K;
    }
    std::vector<double> mulA(const std::vector<double> &x) const
    {
        std::vector<double> y(static_cast<size_t>(rows), 0.0);
        for (size_t q = 0; q < jv.size(); ++q) y[static_cast<size_t>(jr[q])] += jv[q] * x[static_cast<size_t>(jc[q])];
        return y;
    }
};

class CgPrecondTest : public vrtest::InstanceFixture {
protected:
    CgPrecond *p = nullptr;
    void TearDown() override
    {
        cgPrecondFree(&p);
        vrtest::InstanceFixture::TearDown();
    }
    // Made and formed with room for the whole factor.
    void makeFormed(const Problem &pr, int32_t mem = 10)
    {
        cgPrecondFree(&p);
        ASSERT_TRUE(cgPrecondMake(vc, pr.view(), mem, &p));
        ASSERT_TRUE(cgPrecondForm(vc, p, pr.view()));
        ASSERT_TRUE(cgPrecondReady(p));
    }
};

const std::vector<std::vector<double>> kResiduals = {
    {1, 0, 0, 0, 0, 0, 0}, {0.3, -1.2, 2.0, 0.7, -0.4, 1.1, 0.9}, {-2, 1, 0.5, -1, 3, 0, -0.25}};

// With a complete factor the projection is the solution of
// [G A^T; A 0] (g, v) = (r, 0), multipliers included.
TEST_F(CgPrecondTest, ProjectionMatchesTheDenseSolve)
{
    const Problem pr;
    makeFormed(pr);
    EXPECT_EQ(cgPrecondShift(p), 0.0);
    EXPECT_EQ(cgPrecondDenseRank(p), 2);
    for (const std::vector<double> &r : kResiduals) {
        std::vector<double> g(7), v(5), sol(r);
        sol.resize(12, 0.0);
        ASSERT_TRUE(augtest::denseSolve(pr.kkt(false), sol));
        cgPrecondApply(vc, p, pr.view(), r.data(), g.data(), v.data());
        for (int j = 0; j < 7; ++j) EXPECT_NEAR(g[j], sol[j], 1e-10) << "g " << j;
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(v[i], sol[7 + i], 1e-10) << "v " << i;
    }
}

// An incomplete factor (no fill) changes g but still keeps it in the null
// space of every row: the rows without a slack through the dense
// projection, the slack rows through their slacks.
TEST_F(CgPrecondTest, IncompleteFactorStillProjectsOntoTheNullSpace)
{
    const Problem pr;
    makeFormed(pr, 0);
    for (const std::vector<double> &r : kResiduals) {
        std::vector<double> g(7), v(5);
        cgPrecondApply(vc, p, pr.view(), r.data(), g.data(), v.data());
        for (double a : pr.mulA(g)) EXPECT_NEAR(a, 0.0, 1e-12);
        double rg = 0.0;
        for (int j = 0; j < 7; ++j) rg += r[j] * g[j];
        EXPECT_GE(rg, 0.0);
    }
}

// The dense Cholesky form of the projection solves with M = Y Y^T; without
// dense rows it reports their number and solves nothing.
TEST_F(CgPrecondTest, DenseCholeskyFormSolvesWithM)
{
    const Problem pr;
    makeFormed(pr);
    ASSERT_EQ(cgPrecondNumDense(p), 2);
    ASSERT_EQ(cgPrecondDenseCholesky(vc, p), 0);
    const int n = cgPrecondOrder(p);
    const double *Y = cgPrecondDenseRows(p);
    const std::vector<double> b{0.7, -1.3};
    std::vector<double> v(b);
    ASSERT_EQ(cgPrecondDenseCholeskySolve(vc, p, v.data()), 0);
    for (int a = 0; a < 2; ++a) {
        double Mv = 0.0;
        for (int c = 0; c < 2; ++c) {
            double m = 0.0;
            for (int j = 0; j < n; ++j) m += Y[a * n + j] * Y[c * n + j];
            Mv += m * v[c];
        }
        EXPECT_NEAR(Mv, b[a], 1e-12) << a;
    }
    Problem noDense;
    noDense.rows = 3;
    std::vector<int32_t> jr, jc;
    std::vector<double> jv;
    for (size_t q = 0; q < noDense.jv.size(); ++q)
        if (noDense.jr[q] >= 2) {
            jr.push_back(noDense.jr[q] - 2);
            jc.push_back(noDense.jc[q]);
            jv.push_back(noDense.jv[q]);
        }
    noDense.jr = jr;
    noDense.jc = jc;
    noDense.jv = jv;
    makeFormed(noDense);
    EXPECT_EQ(cgPrecondDenseCholesky(vc, p), 0);
    double w = 1.0;
    EXPECT_NE(cgPrecondDenseCholeskySolve(vc, p, &w), 0);
    EXPECT_EQ(w, 1.0);
}

// A repeated row without a slack makes M rank deficient: the QR reports
// rank 1 for the pair and the projection equals the one with the row once.
TEST_F(CgPrecondTest, DependentRowsGiveTheSameProjection)
{
    const Problem once;
    Problem twice;
    twice.rows = 6;
    for (size_t q = 0, n = twice.jv.size(); q < n; ++q)
        if (twice.jr[q] == 0) twice.add(5, twice.jc[q], 2.0 * twice.jv[q]);
    makeFormed(once);
    std::vector<double> g1(7), v1(5), g2(7), v2(6);
    cgPrecondApply(vc, p, once.view(), kResiduals[1].data(), g1.data(), v1.data());
    makeFormed(twice);
    EXPECT_EQ(cgPrecondDenseRank(p), 2);
    cgPrecondApply(vc, p, twice.view(), kResiduals[1].data(), g2.data(), v2.data());
    for (int j = 0; j < 7; ++j) EXPECT_NEAR(g2[j], g1[j], 1e-9) << j;
}

// Layouts the preconditioner cannot pair are refused at make; a value that
// breaks the factor leaves it unset for the iterate (no abort), and the
// next iterate forms it again.
TEST_F(CgPrecondTest, UnfitLayoutsAndFailedFactorsLeaveNoPreconditioner)
{
    Problem twoSlacks;
    twoSlacks.add(2, 5, -1.0);  // row 2 with a second slack
    EXPECT_FALSE(cgPrecondMake(vc, twoSlacks.view(), 10, &p));
    EXPECT_EQ(p, nullptr);
    Problem freeSlack;
    freeSlack.dim = 8;  // z7 belongs to no row
    freeSlack.weight.push_back(1.0);
    EXPECT_FALSE(cgPrecondMake(vc, freeSlack.view(), 10, &p));
    EXPECT_EQ(p, nullptr);

    Problem bad;
    ASSERT_TRUE(cgPrecondMake(vc, bad.view(), 10, &p));
    bad.hv[0] = NAN;
    EXPECT_FALSE(cgPrecondForm(vc, p, bad.view()));
    EXPECT_FALSE(cgPrecondReady(p));
    EXPECT_TRUE(cgPrecondFormed(p));
    bad.hv[0] = 4.0;
    bad.jv[0] = 0.0;  // a slack coefficient of zero
    cgPrecondStale(p);
    EXPECT_FALSE(cgPrecondForm(vc, p, bad.view()));
    bad.jv[0] = -0.5;
    cgPrecondStale(p);
    EXPECT_FALSE(cgPrecondFormed(p));
    EXPECT_TRUE(cgPrecondForm(vc, p, bad.view()));
}

// The equality-preconditioned augmented system [I Y^T; Y 0] (v, w) =
// (0, r_w) gives w = -M^-1 r_w with M = A_E C^-1 A_E^T, C the reduced
// Hessian formed densely here; refinement keeps it to the dense answer.
TEST_F(CgPrecondTest, EqualityPreconditionedSystemSolvesWithM)
{
    const Problem pr;
    makeFormed(pr);
    // C = H + sum over slack rows of (w_i / c_i^2) J_i^T J_i (x block).
    Dense C(4);
    const Dense G = pr.hessian();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) C.at(i, j) = G.at(i, j);
    std::vector<double> rowX(static_cast<size_t>(5 * 4), 0.0), slackCoef(5, 0.0);
    std::vector<int> slackCol(5, -1);
    for (size_t q = 0; q < pr.jv.size(); ++q) {
        if (pr.jc[q] < 4)
            rowX[static_cast<size_t>(pr.jr[q] * 4 + pr.jc[q])] += pr.jv[q];
        else {
            slackCoef[static_cast<size_t>(pr.jr[q])] = pr.jv[q];
            slackCol[static_cast<size_t>(pr.jr[q])] = pr.jc[q];
        }
    }
    for (int r = 0; r < 5; ++r) {
        if (slackCol[r] < 0) continue;
        const double f = pr.weight[static_cast<size_t>(slackCol[r] - 4)] / (slackCoef[r] * slackCoef[r]);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) C.at(i, j) += f * rowX[r * 4 + i] * rowX[r * 4 + j];
    }
    // M = A_E C^-1 A_E^T over rows 0 and 1.
    Dense M(2);
    for (int b = 0; b < 2; ++b) {
        std::vector<double> x(rowX.begin() + b * 4, rowX.begin() + b * 4 + 4);
        ASSERT_TRUE(augtest::denseSolve(C, x));
        for (int a = 0; a < 2; ++a)
            for (int j = 0; j < 4; ++j) M.at(a, b) += rowX[a * 4 + j] * x[static_cast<size_t>(j)];
    }
    CgPrecondAug *aug = nullptr;
    ASSERT_TRUE(cgPrecondAugMake(vc, p, &aug));
    ASSERT_TRUE(cgPrecondAugFactor(vc, aug, p, 1.0, 1.0));
    for (const std::vector<double> &rw : {std::vector<double>{1.0, 0.0}, std::vector<double>{-0.5, 2.0}}) {
        std::vector<double> w(2), expect(rw);
        ASSERT_TRUE(augtest::denseSolve(M, expect));
        ASSERT_TRUE(cgPrecondAugSolve(vc, aug, rw.data(), w.data(), 3));
        for (int k = 0; k < 2; ++k) EXPECT_NEAR(w[k], -expect[static_cast<size_t>(k)], 1e-9) << k;
    }
    // The next iterate's values are placed and factored again.
    EXPECT_TRUE(cgPrecondAugFactor(vc, aug, p, 1e-3, 1e-3));
    EXPECT_EQ(cgPrecondAugFactorCount(aug), 2);
    cgPrecondAugFree(vc, &aug);
    EXPECT_EQ(aug, nullptr);
    // A preconditioner without rows lacking a slack has no such system.
    Problem noEq;
    std::vector<int32_t> keep;
    for (size_t q = 0; q < noEq.jv.size(); ++q)
        if (noEq.jr[q] >= 2) keep.push_back(static_cast<int32_t>(q));
    Problem shifted;
    shifted.jr.clear();
    shifted.jc.clear();
    shifted.jv.clear();
    shifted.rows = 3;
    for (int32_t q : keep) shifted.add(noEq.jr[q] - 2, noEq.jc[q], noEq.jv[q]);
    makeFormed(shifted);
    EXPECT_EQ(cgPrecondNumDense(p), 0);
    EXPECT_FALSE(cgPrecondAugMake(vc, p, &aug));
    EXPECT_EQ(aug, nullptr);
}

// The projected CG with the exact preconditioner ends in one iteration at
// the minimiser of the model on the null space, which the plain run
// reaches in more.
struct CgRun {
    const Problem *pr;
    VR_context *vc;
    CgPrecond *p;
    Dense plainK;
};

TEST_F(CgPrecondTest, PreconditionedCgReachesTheMinimiserInOneIteration)
{
    const Problem pr;
    makeFormed(pr);
    CgRun run{&pr, vc, p, pr.kkt(true)};
    PcgOps ops;
    ops.ctx = &run;
    ops.hv = [](void *c, const double *x, double *out) {
        const CgRun *r = static_cast<CgRun *>(c);
        const Dense G = r->pr->hessian();
        for (int i = 0; i < G.n; ++i) {
            out[i] = 0.0;
            for (int j = 0; j < G.n; ++j) out[i] += G.at(i, j) * x[j];
        }
        return 0;
    };
    ops.augSolve = [](void *c, const double *rv, const double *rw, double *g, double *v) {
        const CgRun *r = static_cast<CgRun *>(c);
        std::vector<double> b(rv, rv + 7);
        b.insert(b.end(), rw, rw + 5);
        if (!augtest::denseSolve(r->plainK, b)) return 1;
        std::copy(b.begin(), b.begin() + 7, g);
        std::copy(b.begin() + 7, b.end(), v);
        return 0;
    };
    ops.mulA = [](void *c, const double *x, double *y) {
        const std::vector<double> a = static_cast<CgRun *>(c)->pr->mulA(std::vector<double>(x, x + 7));
        std::copy(a.begin(), a.end(), y);
    };
    ops.mulAT = [](void *c, const double *v, double *y) {
        const Problem *pr = static_cast<CgRun *>(c)->pr;
        std::fill(y, y + 7, 0.0);
        for (size_t q = 0; q < pr->jv.size(); ++q) y[pr->jc[q]] += pr->jv[q] * v[pr->jr[q]];
    };
    std::vector<double> norms(5, 0.0);
    for (size_t q = 0; q < pr.jv.size(); ++q) norms[static_cast<size_t>(pr.jr[q])] += pr.jv[q] * pr.jv[q];
    PcgSettings s;
    s.n = 7;
    s.m = 5;
    s.limit = 10;
    s.stoptol = 1e-10;
    s.rowNorms2 = norms.data();
    const std::vector<double> c{1.0, -2.0, 0.5, 3.0, -1.0, 0.25, 2.0};
    // The minimiser: [G A^T; A 0] (x, l) = (-c, 0).
    std::vector<double> sol(12, 0.0);
    for (int j = 0; j < 7; ++j) sol[j] = -c[j];
    ASSERT_TRUE(augtest::denseSolve(pr.kkt(false), sol));

    auto solve = [&](bool preconditioned, PcgOutcome &out) {
        std::vector<double> arrays(7 * 7 + 3 * 5, 0.0), x(7), v(5);
        PcgWork wk{};
        double *b = arrays.data();
        for (double **q : {&wk.r, &wk.g, &wk.p, &wk.hp, &wk.x1, &wk.d, &wk.t}) (*q = b, b += 7);
        for (double **q : {&wk.ag, &wk.dv, &wk.zero}) (*q = b, b += 5);
        PcgOps o = ops;
        if (preconditioned)
            o.precond = [](void *ctx, const double *r, double *g, double *v) {
                const CgRun *cr = static_cast<CgRun *>(ctx);
                cgPrecondApply(cr->vc, cr->p, cr->pr->view(), r, g, v);
            };
        EXPECT_EQ(projectedCG(o, s, wk, c.data(), nullptr, 1e6, x.data(), v.data(), out), PCG_OK);
        return x;
    };
    PcgOutcome plain, pre;
    const std::vector<double> xPlain = solve(false, plain), xPre = solve(true, pre);
    EXPECT_EQ(pre.status, PCG_CONVERGED);
    EXPECT_EQ(pre.iter, 1);
    EXPECT_EQ(plain.status, PCG_CONVERGED);
    EXPECT_GT(plain.iter, pre.iter);
    for (int j = 0; j < 7; ++j) {
        EXPECT_NEAR(xPre[j], sol[j], 1e-9) << j;
        EXPECT_NEAR(xPlain[j], sol[j], 1e-8) << j;
    }
}

// Through VR_solve: the classic set under the cg algorithm with the
// preconditioner reaches the published optima; so does the direct
// algorithm, whose composite fallback uses it.
class PrecondClassic : public classictest::ClassicSolve {};

TEST_F(PrecondClassic, CgAlgorithmWithPreconditionerReachesPublishedOptima)
{
    expectClassicOptima({{"algorithm", VR_ALG_BAR_CG}, {"cg_precond", VR_CG_PRECOND_CHOL}});
}

TEST_F(PrecondClassic, DirectAlgorithmWithPreconditionerReachesPublishedOptima)
{
    expectClassicOptima({{"cg_precond", VR_CG_PRECOND_CHOL}});
}

}  // namespace

namespace {

// A bound-constrained chain, 0 <= x <= 10:
//   f = sum (a_i x_i^2 / 2 - x_i) + sum (x_i - x_{i+1})^2 / 2,  a_i = 1.5^i,
// ill-conditioned, with its minimiser inside the bounds: H x = 1 for the
// tridiagonal H (solved by hand below), f* = -sum(x*) / 2.
vrtest::NlpProblem boundChain(int n)
{
    vrtest::NlpProblem p;
    p.name = "chain";
    p.n = n;
    p.m = 0;
    p.xLo.assign(size_t(n), 0.0);
    p.xUp.assign(size_t(n), 10.0);
    p.x0.assign(size_t(n), 5.0);
    for (int i = 0; i < n; ++i) {
        p.hessRow.push_back(i);
        p.hessCol.push_back(i);
        if (i + 1 < n) {
            p.hessRow.push_back(i);
            p.hessCol.push_back(i + 1);
        }
    }
    auto a = [](int i) { return std::pow(1.5, i); };
    // Thomas algorithm on H x = 1.
    std::vector<double> diag(static_cast<size_t>(n)), rhs(static_cast<size_t>(n), 1.0), x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) diag[size_t(i)] = a(i) + (i > 0) + (i + 1 < n);
    for (int i = 1; i < n; ++i) {
        const double f = -1.0 / diag[size_t(i - 1)];
        diag[size_t(i)] -= f * -1.0;
        rhs[size_t(i)] -= f * rhs[size_t(i - 1)];
    }
    for (int i = n - 1; i >= 0; --i)
        x[size_t(i)] = (rhs[size_t(i)] + (i + 1 < n ? x[size_t(i + 1)] : 0.0)) / diag[size_t(i)];
    p.fStar = 0.0;
    for (double v : x) p.fStar -= 0.5 * v;
    p.f = [n, a](const double *z) {
        double s = 0.0;
        for (int i = 0; i < n; ++i) s += 0.5 * a(i) * z[i] * z[i] - z[i];
        for (int i = 0; i + 1 < n; ++i) s += 0.5 * (z[i] - z[i + 1]) * (z[i] - z[i + 1]);
        return s;
    };
    p.c = [](const double *, double *) {};
    p.grad = [n, a](const double *z, double *g) {
        for (int i = 0; i < n; ++i) g[i] = a(i) * z[i] - 1.0;
        for (int i = 0; i + 1 < n; ++i) {
            g[i] += z[i] - z[i + 1];
            g[i + 1] -= z[i] - z[i + 1];
        }
    };
    p.jac = [](const double *, double *) {};
    p.hess = [n, a](const double *, double s, const double *, double *h) {
        int k = 0;
        for (int i = 0; i < n; ++i) {
            h[k++] = s * (a(i) + (i > 0) + (i + 1 < n));
            if (i + 1 < n) h[k++] = -s;
        }
    };
    return p;
}

class PrecondCounts : public vrtest::InstanceFixture {};

// The preconditioner's effect on the CG count of the composite steps: fewer
// CG iterations on the bound-constrained chain, the same optimum.
TEST_F(PrecondCounts, PreconditionerLowersTheCgCountOnABoundConstrainedChain)
{
    const vrtest::NlpProblem p = boundChain(30);
    int counts[2] = {0, 0};
    for (int precond : {VR_CG_PRECOND_NONE, VR_CG_PRECOND_CHOL}) {
        VR_free(&vc);
        vc = make(&out);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", VR_ALG_BAR_CG), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "cg_precond", precond), 0);
        // Unscaled: the start's large gradient would scale the objective
        // down to where the stop test passes short of the optimum.
        ASSERT_EQ(VR_set_int_param_by_name(vc, "scale", 0), 0);
        vrtest::NlpBinding b;
        b.p = &p;
        ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
        EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL);
        double obj = 0.0;
        ASSERT_EQ(VR_get_obj_value(vc, &obj), 0);
        EXPECT_NEAR(obj, p.fStar, 1e-6 * std::fabs(p.fStar)) << take();
        ASSERT_EQ(VR_get_number_cg_iters(vc, &counts[precond == VR_CG_PRECOND_CHOL]), 0);
    }
    std::printf("CG iterations on the chain: %d without, %d with the preconditioner\n", counts[0], counts[1]);
    EXPECT_LT(counts[1], counts[0]);
}

}  // namespace

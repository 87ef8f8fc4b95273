// Pivoting and elimination on one dense front: the factor and contribution
// block must reproduce the permuted matrix, and the negative pivots must
// match LAPACK's eigenvalue count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "factor/ma57_front.h"
#include "ma57_dense_util.h"

using ma57test::Dense;

namespace {

struct FrontRun {
    int nf = 0, nass = 0;
    std::vector<double> f;
    std::vector<hslint> list;
    hslint npiv = 0, ntiny = 0;
    int rc = 0;
    Ma57PivotState st;
    std::vector<hslint> info = std::vector<hslint>(40, 0);
    std::vector<double> rinfo = std::vector<double>(20, 0.0);
};

FrontRun runFront(VR_context *vc, const Dense &a, int nass, const Ma57PivotControls &ctl,
                  std::vector<double> *diag = nullptr, double *schnab = nullptr)
{
    FrontRun r;
    r.nf = a.n;
    r.nass = nass;
    r.f.assign(static_cast<size_t>(a.n) * a.n, 0.0);
    for (int i = 0; i < a.n; ++i)
        for (int j = i; j < a.n; ++j) r.f[static_cast<size_t>(i) * a.n + j] = a(i, j);
    r.list.resize(a.n);
    std::vector<hslint> ppos(a.n);
    for (int i = 0; i < a.n; ++i) r.list[i] = ppos[i] = i + 1;
    r.st.static_on = ctl.spiv > 0;
    r.rinfo[14] = 1.7976931348623157e308;
    r.rc = ma57_front_eliminate(vc, r.f.data(), a.n, nass, r.list.data(), ctl, r.st, ppos.data(),
                                diag ? diag->data() : nullptr, schnab, r.info.data(),
                                r.rinfo.data(), &r.npiv, &r.ntiny);
    return r;
}

double F(const FrontRun &r, int i, int j) { return r.f[static_cast<size_t>(i) * r.nf + j]; }

// Largest difference between the permuted matrix and L D L^T plus the
// contribution block, relative to the largest entry of the matrix.
double reconstructionError(const FrontRun &r, const Dense &a)
{
    const int n = r.nf, np = static_cast<int>(r.npiv), z = static_cast<int>(r.ntiny);
    std::vector<int> var(n);
    for (int i = 0; i < n; ++i) var[i] = static_cast<int>(std::llabs(r.list[i])) - 1;
    Dense L(n), D(n), M(n);
    for (int i = 0; i < n; ++i) L(i, i) = 1.0;
    for (int p = 0; p < np;) {
        bool two = r.list[p] < 0;
        int w = two ? 2 : 1;
        // D^-1 block from the front, inverted back to D.
        if (two) {
            double i11 = F(r, p, p), i12 = F(r, p, p + 1), i22 = F(r, p + 1, p + 1);
            double det = i11 * i22 - i12 * i12;
            D(p, p) = i22 / det;
            D(p + 1, p + 1) = i11 / det;
            D(p, p + 1) = D(p + 1, p) = -i12 / det;
        } else {
            D(p, p) = 1.0 / F(r, p, p);
        }
        for (int k = p; k < p + w; ++k)
            for (int j = p + w; j < n; ++j) L(j, k) = -F(r, k, j);
        p += w;
    }
    // M = L D L^T over the pivot columns.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0;
            for (int k = 0; k < np; ++k)
                for (int l = std::max(0, k - 1); l < std::min(np, k + 2); ++l)
                    s += L(i, k) * D(k, l) * L(j, l);
            M(i, j) = s;
        }
    for (int i = np + z; i < n; ++i)
        for (int j = i; j < n; ++j) {
            M(i, j) += F(r, i, j);
            if (j != i) M(j, i) += F(r, i, j);
        }
    double err = 0, big = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i >= np && i < np + z) continue;
            if (j >= np && j < np + z) continue;
            big = std::max(big, std::fabs(a(var[i], var[j])));
            err = std::max(err, std::fabs(a(var[i], var[j]) - M(i, j)));
        }
    return err / std::max(big, 1.0);
}

Ma57PivotControls threshold(double u, hslint nb = 16)
{
    Ma57PivotControls c;
    c.uu0 = u;
    c.tol = 1e-20;
    c.nb0 = nb;
    c.neig_limit = 1 << 30;
    return c;
}

}  // namespace

// Random and saddle fronts, several block widths, with and without a
// contribution block: the factor reproduces the matrix and, when every
// variable is fully summed and pivoted, the negative pivots equal LAPACK's.
TEST(Ma57Front, FactorReproducesMatrixAndInertia)
{
    ma57test::Instance vc;
    struct Case {
        const char *name;
        Dense a;
        int nass;
    };
    std::vector<Case> cases = {
        {"random dense", ma57test::randomSymmetric(40, 0.8, 1), 40},
        {"random zero diagonal", ma57test::randomSymmetric(30, 0.5, 2, true), 30},
        {"saddle", ma57test::saddle(25, 12, 3), 37},
        {"random with contribution block", ma57test::randomSymmetric(50, 0.6, 4), 20},
        {"saddle with contribution block", ma57test::saddle(30, 10, 5), 33},
        {"wide saddle", ma57test::saddle(150, 60, 6), 190},
    };
    for (const Case &c : cases) {
        ma57test::Inertia in = ma57test::inertia(c.a);
        const bool wide = c.a.n > 100;
        for (hslint nb : {1, 4, 16, 64}) {
            for (double u : {0.01, 0.5}) {
                if (wide && (nb != 4 || u == 0.5)) continue;
                SCOPED_TRACE(testing::Message() << c.name << " nb " << nb << " u " << u);
                FrontRun r = runFront(vc, c.a, c.nass, threshold(u, nb));
                ASSERT_EQ(r.rc, kMa57FrontDone);
                EXPECT_LT(reconstructionError(r, c.a), 1e-11);
                if (c.nass == c.a.n) {
                    EXPECT_EQ(r.npiv, c.a.n - in.zero);
                    EXPECT_EQ(r.st.neig, in.neg);
                }
            }
        }
    }
}

// [0 a; a 0] takes one 2x2 pivot with D^-1 = [0 1/a; 1/a 0]; one variable
// alone with a zero diagonal is delayed.
TEST(Ma57Front, ZeroDiagonalPairAndSingleDelay)
{
    ma57test::Instance vc;
    Dense a(2);
    a.set(0, 1, 4.0);
    FrontRun r = runFront(vc, a, 2, threshold(0.01));
    ASSERT_EQ(r.npiv, 2);
    EXPECT_EQ(r.st.ntwo, 1);
    EXPECT_EQ(r.st.neig, 1);
    EXPECT_LT(r.list[0], 0);
    EXPECT_LT(r.list[1], 0);
    EXPECT_EQ(F(r, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(F(r, 0, 1), 0.25);
    EXPECT_EQ(F(r, 1, 1), 0.0);

    Dense b(3);  // fully summed variable 1 with zero diagonal, 2 others in the block
    b.set(0, 1, 1.0);
    b.set(0, 2, 2.0);
    b.set(1, 1, 3.0);
    FrontRun s = runFront(vc, b, 1, threshold(0.01));
    EXPECT_EQ(s.npiv, 0);
    EXPECT_EQ(F(s, 1, 1), 3.0);  // contribution block untouched
}

// A front that ends the factorisation at the negative-eigenvalue limit.
TEST(Ma57Front, NegativeLimitStops)
{
    ma57test::Instance vc;
    Dense a(3);
    a.set(0, 0, 2.0);
    a.set(1, 1, -1.0);
    a.set(2, 2, -3.0);
    for (int limit : {0, 1, 2}) {
        Ma57PivotControls c = threshold(0.01);
        c.neig_limit = limit;
        FrontRun r = runFront(vc, a, 3, c);
        if (limit < 2) {
            EXPECT_EQ(r.rc, kMa57FrontNegLimit);
            EXPECT_EQ(r.info[23], limit + 1);
        } else {
            EXPECT_EQ(r.rc, kMa57FrontDone);
            EXPECT_EQ(r.st.neig, 2);
        }
    }
}

// Fixed-order modes: mode 2 refuses a sign change, mode 3 counts it; both
// refuse a tiny pivot. Mode 4 on a well-conditioned definite front makes no
// modification; on an indefinite one it makes every pivot positive.
TEST(Ma57Front, FixedOrderModes)
{
    ma57test::Instance vc;
    Dense a(6);
    for (int i = 0; i < 6; ++i) a.set(i, i, i == 4 ? -5.0 : 5.0);
    for (int i = 0; i + 1 < 6; ++i) a.set(i, i + 1, 0.5);
    Ma57PivotControls c = threshold(0.01);
    c.mode = 2;
    FrontRun r2 = runFront(vc, a, 6, c);
    EXPECT_EQ(r2.rc, kMa57FrontError);
    EXPECT_EQ(r2.info[0], -6);
    EXPECT_EQ(r2.info[1], 5);
    c.mode = 3;
    FrontRun r3 = runFront(vc, a, 6, c);
    EXPECT_EQ(r3.rc, kMa57FrontDone);
    EXPECT_EQ(r3.info[25], 2);
    EXPECT_LT(reconstructionError(r3, a), 1e-13);

    Dense z(2);
    z.set(0, 1, 1.0);
    z.set(1, 1, 1.0);
    FrontRun rz = runFront(vc, z, 2, c);
    EXPECT_EQ(rz.info[0], -5);
    EXPECT_EQ(rz.info[1], 1);

    c.mode = 4;
    double schnab[5];
    auto setup = [&](const Dense &m, std::vector<double> &diag) {
        diag.assign(m.n, 0.0);
        double big = 1.0, small = 0.0;
        for (int i = 0; i < m.n; ++i) {
            diag[i] = m(i, i);
            big = std::max(big, std::fabs(m(i, i)));
            small = std::min(small, m(i, i));
        }
        schnab[0] = big;
        schnab[1] = std::cbrt(2.220446049250313e-16);
        schnab[2] = 0.10000000149011612;
        schnab[3] = big;
        schnab[4] = small;
    };
    Dense pd(6);
    for (int i = 0; i < 6; ++i) pd.set(i, i, 5.0);
    for (int i = 0; i + 1 < 6; ++i) pd.set(i, i + 1, 0.5);
    std::vector<double> diag;
    setup(pd, diag);
    FrontRun r4 = runFront(vc, pd, 6, c, &diag, schnab);
    EXPECT_EQ(r4.rc, kMa57FrontDone);
    EXPECT_EQ(r4.info[26], 0);
    for (double d : diag) EXPECT_EQ(d, 0.0);
    EXPECT_LT(reconstructionError(r4, pd), 1e-13);

    setup(a, diag);
    FrontRun r5 = runFront(vc, a, 6, c, &diag, schnab);
    EXPECT_EQ(r5.rc, kMa57FrontDone);
    EXPECT_EQ(r5.st.neig, 0);
    EXPECT_GE(r5.info[26], 1);
    EXPECT_GT(diag[4], 5.0);  // the modification of the negative pivot
}

// Static pivoting eliminates every fully summed variable of a singular front,
// replacing small diagonals by the static value.
TEST(Ma57Front, StaticPivotingEliminatesAll)
{
    ma57test::Instance vc;
    Dense a(4);
    a.set(0, 0, 1.0);
    a.set(0, 1, 1.0);
    a.set(1, 1, 1.0);  // rows 0 and 1 equal: singular
    a.set(2, 2, 2.0);
    a.set(3, 3, 0.0);
    Ma57PivotControls c = threshold(0.01);
    c.spiv = 1e-8;
    c.uumin = std::sqrt(0.01 * 1e-8);
    FrontRun r = runFront(vc, a, 4, c);
    EXPECT_EQ(r.rc, kMa57FrontDone);
    EXPECT_EQ(r.npiv, 4);
    EXPECT_EQ(r.st.nstatic, 2);
}

// Tiny rows leave the front: the rest still reproduces the matrix.
TEST(Ma57Front, TinyRowsRemoved)
{
    ma57test::Instance vc;
    Dense a(5);
    a.set(0, 0, 3.0);
    a.set(0, 2, 1.0);
    a.set(2, 2, 2.0);
    a.set(1, 1, 1e-30);
    a.set(2, 4, 1.0);
    a.set(4, 4, 1.0);
    a.set(3, 3, 0.0);
    Ma57PivotControls c = threshold(0.01);
    c.tiny_rows = true;
    FrontRun r = runFront(vc, a, 4, c);
    EXPECT_EQ(r.rc, kMa57FrontDone);
    EXPECT_EQ(r.npiv, 2);
    EXPECT_EQ(r.ntiny, 2);
    EXPECT_LT(reconstructionError(r, a), 1e-13);
}

// Numerical factorisation of the MA27 form: factors of small matrices
// worked out by hand, pivot rules, error and warning codes with their
// messages, and the growth of the factor workspace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "factor_corpus.h"
#include "ma27_harness.h"

namespace fc = factor_corpus;
using ma27_test::Ma27Run;

TEST(Ma27Factor, HandWorkedFactors)
{
    struct Case {
        const char *what;
        hslint n;
        std::vector<int32_t> rows, cols;
        std::vector<double> vals;
        std::vector<hslint> order;  // empty: minimum degree
        std::vector<hslint> iw;     // factor index data, IW(1) included
        std::vector<double> a;      // factor values
        hslint ntwo, neig;
    };
    const Case cases[] = {
        // One block per variable, the reciprocals in A; roots are taken by
        // decreasing index.
        {"positive diagonal", 3, {1, 2, 3}, {1, 2, 3}, {2, 4, 5}, {},
         {3, -1, 3, -1, 2, -1, 1}, {0.2, 0.25, 0.5}, 0, 0},
        // Both 1x1 tests fail, the 2x2 test passes (delta -1, theta 10):
        // one block with the inverse of [[0, 1], [1, 0]].
        {"zero diagonal pair", 2, {1}, {2}, {1}, {}, {-1, 2, 2, -2, 1}, {0, 1, 0}, 1, 1},
        // Row 1 ties between columns 2 and 3: the leftmost pairs with it.
        // The Schur complement of the last row is 0 - [1 1] E [1 1]' = -2.
        {"tie picks leftmost", 3, {2, 3, 3}, {1, 1, 2}, {1, 1, 1}, {1, 2, 3},
         {-1, 3, 3, -1, 2, 3}, {0, 1, -1, 0, -1, -0.5}, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ma27Run r;
        r.setMatrix(c.n, c.rows, c.cols, c.vals);
        r.analyse(c.order.empty() ? 0 : 1, 0, c.order);
        ASSERT_EQ(r.info[0], 0);
        r.factorise();
        ASSERT_EQ(r.info[0], 0);
        EXPECT_EQ(r.factorIndices(), c.iw);
        EXPECT_EQ(r.factorValues(), c.a);
        EXPECT_EQ(r.info[8], static_cast<hslint>(c.a.size()));   // NRLBDU
        EXPECT_EQ(r.info[9], static_cast<hslint>(c.iw.size()));  // NIRBDU
        EXPECT_EQ(r.info[13], c.ntwo);
        EXPECT_EQ(r.info[14], c.neig);
    }
}

TEST(Ma27Factor, OneByOneTestIsStrict)
{
    // Given order 1, 2 and u = 0.1: the candidate |a11| against u * |a12|.
    // At equality it is rejected and the pair becomes a 2x2 pivot.
    for (double a11 : {0.1, 0.1000001}) {
        Ma27Run r;
        r.setMatrix(2, {1, 2}, {1, 1}, {a11, 1.0});
        r.analyse(1, 0, {1, 2});
        r.factorise();
        ASSERT_EQ(r.info[0], 0);
        EXPECT_EQ(r.info[13], a11 == 0.1 ? 1 : 0) << a11;
    }
}

TEST(Ma27Factor, CodesAndMessages)
{
    struct Case {
        const char *what;
        hslint n;
        std::vector<int32_t> rows, cols;
        std::vector<double> vals;
        double u;
        hslint diagLevel;
        hslint info1, info2, neig;
        const char *text;  // must appear in the output
    };
    const Case cases[] = {
        {"definite mode, zero pivot", 2, {1}, {2}, {1}, 0.0, 0, VRN_MA27_ERR_ZERO_PIVOT, 1, 0,
         "**** ERROR return from ma27bd() **** INFO(1)=-5\n"
         "ZERO PIVOT AT STAGE 1 WHEN INPUT MATRIX DECLARED DEFINITE\n"},
        {"u = 0, sign change", 2, {1, 2}, {1, 2}, {1, -1}, 0.0, 0, VRN_MA27_WARN_SIGN, 1, 1,
         "*** WARNING MESSAGE FROM SUBROUTINE MA27BD  *** INFO(1) = 2\n"
         "PIVOT 2 HAS DIFFERENT SIGN FROM THE PREVIOUS ONE)\n"},
        {"u < 0, sign change", 2, {1, 2}, {1, 2}, {1, -1}, -0.1, 0, VRN_MA27_ERR_SIGN_CHANGE, 2,
         1,
         "**** ERROR return from ma27bd() **** INFO(1)=-6\n"
         "CHANGE IN SIGN OF PIVOT ENCOUNTERED WHEN FACTORING ALLEGEDLY DEFINITE MATRIX\n"},
        {"singular", 2, {1, 2, 2}, {1, 1, 2}, {1, 1, 1}, 0.1, 1, VRN_MA27_WARN_RANK, 1, 0,
         "*** warning message from ma27b() ***\ninfo(1) = 3 matrix is singular rank=1 "},
        {"zero matrix", 2, {}, {}, {}, 0.1, 1, VRN_MA27_WARN_RANK, 0, 0,
         "matrix is singular rank=0 "},
        {"zero matrix, definite", 2, {}, {}, {}, 0.0, 0, VRN_MA27_ERR_ZERO_PIVOT, 1, 0,
         "ZERO PIVOT AT STAGE 1 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ma27Run r;
        r.icntl[0] = r.icntl[1] = 6;
        r.icntl[2] = c.diagLevel;
        r.cntl[0] = c.u;
        r.setMatrix(c.n, c.rows, c.cols, c.vals);
        r.analyse();
        ASSERT_EQ(r.info[0], 0);
        r.factorise();
        EXPECT_EQ(r.info[0], c.info1);
        EXPECT_EQ(r.info[1], c.info2);
        EXPECT_EQ(r.info[14], c.neig);
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
        if (c.info1 < 0) {
            EXPECT_EQ(r.info[8], 0);
            EXPECT_EQ(r.info[9], 0);
        }
    }
}

TEST(Ma27Factor, ArgumentErrors)
{
    struct Case {
        const char *what;
        hslint n, nz, la, liw, nsteps;
        int workspace;  // 0 the arrays' own, 1 none, 2 another one
        hslint info1, info2;
        const char *text;
    };
    // The matrix: diag(1, 2, 3) plus (2, 1); M = 4 sorted words.
    const Case cases[] = {
        {"N = 0", 0, 4, 100, 100, 1, 0, VRN_MA27_ERR_N, 0, "VALUE OF N OUT OF RANGE ... = 0\n"},
        {"NZ < 0", 3, -2, 100, 100, 1, 0, VRN_MA27_ERR_NZ, 0,
         "VALUE OF NZ OUT OF RANGE .. = -2\n"},
        {"LIW < NZ", 3, 4, 100, 3, 1, 0, VRN_MA27_ERR_LIW, 4,
         "LIW TOO SMALL, MUST BE INCREASED FROM 3 TO AT LEAST 4\n"},
        {"LA < N + NZ", 3, 4, 6, 100, 1, 0, VRN_MA27_ERR_LA, 7,
         "LA TOO SMALL, MUST BE INCREASED FROM 6 TO AT LEAST 7\n"},
        {"NSTEPS = 0", 3, 4, 100, 100, 0, 0, VRN_MA27_ERR_NSTEPS, 0, "NSTEPS is out of range\n"},
        {"NSTEPS > N", 3, 4, 100, 100, 4, 0, VRN_MA27_ERR_NSTEPS, 0, "NSTEPS is out of range\n"},
        {"no workspace", 3, 4, 100, 100, 1, 1, VRN_MA27_ERR_WORKSPACE, 0,
         "WORKSPACE MISSING OR NOT HOLDING A AND IW"},
        {"another workspace", 3, 4, 100, 100, 1, 2, VRN_MA27_ERR_WORKSPACE, 0,
         "WORKSPACE MISSING OR NOT HOLDING A AND IW"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ma27Run r;
        r.icntl[0] = 6;
        r.setMatrix(3, {1, 2, 3, 2}, {1, 2, 3, 1}, {1, 2, 3, 1});
        r.analyse();
        ASSERT_EQ(r.info[0], 0);
        r.n = c.n;
        r.nz = c.nz;
        r.nsteps = c.nsteps;
        r.info[1] = 0;
        // The arrays live in the harness's workspace; a call naming no
        // workspace or another one must not touch (or index) anything.
        Ma27Workspace &s = r.workspace();
        vrn_malloc_double(r.vc, &s.a, c.la);
        vrn_malloc_hslint(r.vc, &s.iw, c.liw);
        s.la = c.la;
        s.liw = c.liw;
        Ma27Workspace other;
        Ma27Workspace *named = c.workspace == 0 ? &s : c.workspace == 1 ? nullptr : &other;
        vrn_ma27bd_(&r.n, &r.nz, r.irn.data(), r.icn.data(), s.a, &s.la, s.iw, &s.liw,
                    r.ikeep.data(), &r.nsteps, &r.maxfrt, r.iw1.data(), r.icntl, r.cntl, r.info,
                    r.vc, named);
        EXPECT_EQ(r.info[0], c.info1);
        EXPECT_EQ(r.info[1], c.info2);
        EXPECT_EQ(r.out.find("**** ERROR return from ma27bd() **** INFO(1)="), 0u) << r.out;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    }
    // Arrays that are not the workspace's own are refused too: a growth
    // would replace the workspace's array, not the caller's.
    Ma27Run r;
    r.setMatrix(3, {1, 2, 3, 2}, {1, 2, 3, 1}, {1, 2, 3, 1});
    r.analyse();
    std::vector<double> a(100);
    std::vector<hslint> iw(100);
    hslint la = 100, liw = 100;
    vrn_ma27bd_(&r.n, &r.nz, r.irn.data(), r.icn.data(), a.data(), &la, iw.data(), &liw,
                r.ikeep.data(), &r.nsteps, &r.maxfrt, r.iw1.data(), r.icntl, r.cntl, r.info, r.vc,
                &r.workspace());
    EXPECT_EQ(r.info[0], VRN_MA27_ERR_WORKSPACE);
}

TEST(Ma27Factor, SortNeedsRoomForTheSortedEntries)
{
    // Diagonal of order 3 given with one duplicate off-diagonal pair twice:
    // M = 3 + 2 sorted words; LIW = NZ passes the first check but not the sort.
    Ma27Run r;
    r.icntl[0] = 6;
    r.setMatrix(3, {2, 2}, {1, 1}, {1, 1});
    r.analyse();
    ASSERT_EQ(r.info[0], 0);
    r.factorise(100, 2);
    EXPECT_EQ(r.info[0], VRN_MA27_ERR_LIW);
    EXPECT_EQ(r.info[1], 5);
    EXPECT_NE(r.out.find("LIW TOO SMALL, MUST BE INCREASED FROM 2 TO AT LEAST 5\n"),
              std::string::npos);
    Ma27Run s;
    s.setMatrix(3, {2, 2}, {1, 1}, {1, 1});
    s.analyse();
    s.factorise(7, 100);
    EXPECT_EQ(s.info[0], VRN_MA27_ERR_LA);
    EXPECT_EQ(s.info[1], 8);
}

namespace {

// Sorted words of the factorisation: N plus the in-range off-diagonals.
hslint sortedWords(const fc::SymCoo &a)
{
    hslint m = a.n;
    for (int k = 0; k < a.ne(); ++k)
        if (a.row[k] != a.col[k] && a.row[k] >= 1 && a.col[k] >= 1 && a.row[k] <= a.n &&
            a.col[k] <= a.n)
            ++m;
    return m;
}

}  // namespace

TEST(Ma27Factor, GrowthFromTinyArraysGivesTheSameFactor)
{
    const fc::SymCoo mats[] = {fc::gridSaddle(7, 6, 1, 4), fc::kkt(60, 25, 7, 3, 2),
                               fc::zeroAndTinyPivots(80, 5)};
    for (const fc::SymCoo &a : mats) {
        SCOPED_TRACE(a.name);
        Ma27Run big, tiny;
        big.setMatrix(a);
        tiny.setMatrix(a);
        big.analyse();
        tiny.analyse();
        big.factorise(50 * big.info[4], 50 * big.info[5]);
        const hslint m = sortedWords(a), n = a.n, nz = a.ne();
        tiny.factorise(std::max(m + n, n + nz), std::max(m, nz));
        ASSERT_EQ(big.info[0], tiny.info[0]);
        EXPECT_EQ(tiny.factorIndices(), big.factorIndices());
        EXPECT_EQ(tiny.factorValues(), big.factorValues());
        for (int k : {8, 9, 13, 14})
            EXPECT_EQ(tiny.info[k], big.info[k]) << "INFO(" << k + 1 << ")";
        EXPECT_EQ(tiny.maxfrt, big.maxfrt);
        EXPECT_GT(tiny.workspace().la, std::max(m + n, n + nz));
        EXPECT_GT(tiny.workspace().liw, std::max(m, nz));
        EXPECT_EQ(tiny.icntl[29], 0);
        std::vector<double> xt = fc::knownSolution(n), b = fc::multiply(a, xt);
        EXPECT_LT(fc::residual(a, tiny.solve(b), b), 1e-12);
    }
}

TEST(Ma27Factor, GrownLengthIsRequiredPlusItsShare)
{
    // Only one array is tight at a time, so the last growth is of that
    // array: its length is R + R / divisor with R left in INFO(2).
    const fc::SymCoo a = fc::gridSaddle(7, 6, 1, 4);
    for (int div : {0, 4, 2}) {
        for (bool realArray : {true, false}) {
            SCOPED_TRACE(std::to_string(div) + (realArray ? " A" : " IW"));
            Ma27Run r;
            r.vc->s.ls_growth_div = div;
            r.setMatrix(a);
            r.analyse();
            const hslint m = sortedWords(a), roomyA = 50 * r.info[4], roomyIW = 50 * r.info[5];
            r.factorise(realArray ? m + a.n : roomyA, realArray ? roomyIW : m);
            ASSERT_EQ(r.info[0], 0);
            const hslint R = r.info[1], effective = div == 0 ? 4 : div;
            const hslint len = realArray ? r.workspace().la : r.workspace().liw;
            EXPECT_EQ(len, R + R / effective);
            EXPECT_EQ(realArray ? r.workspace().liw : r.workspace().la, realArray ? roomyIW : roomyA);
        }
    }
}

TEST(Ma27Factor, GrowthClearsAnEarlierWarning)
{
    fc::SymCoo a = fc::gridSaddle(6, 6, 1, 2);
    a.add(0, 3, 1.0);  // ignored with warning 1 by the sort
    for (bool tight : {false, true}) {
        Ma27Run r;
        r.setMatrix(a);
        r.analyse();
        const hslint m = sortedWords(a);
        if (tight)
            r.factorise(std::max<hslint>(m + a.n, a.n + a.ne()), 50 * r.info[5]);
        else
            r.factorise();
        EXPECT_EQ(r.info[0], tight ? VRN_MA27_OK : VRN_MA27_WARN_IGNORED) << tight;
        EXPECT_EQ(r.inertia(), fc::lapackInertia(a));
    }
}

TEST(Ma27Factor, EstimatedLengthsSufficeWithoutDelayedPivots)
{
    // Diagonally dominant matrices keep their dominance through elimination,
    // so no pivot is delayed and the analysis's estimates are exact.
    for (uint64_t seed : {1u, 2u, 3u}) {
        fc::SymCoo a = fc::randomIndefinite(150, 5, seed, true);
        Ma27Run r;
        r.setMatrix(a);
        r.analyse();
        const hslint la = r.info[4], liw = r.info[5], nrladu = r.info[6], niradu = r.info[7];
        r.factorise(la, liw);
        ASSERT_EQ(r.info[0], 0);
        EXPECT_EQ(r.workspace().la, la);
        EXPECT_EQ(r.workspace().liw, liw);
        EXPECT_EQ(r.info[8], nrladu);
        EXPECT_EQ(r.info[9], niradu);
    }
}

TEST(Ma27Factor, FailedGrowthUnwindsWithContinuationWordSet)
{
    const fc::SymCoo a = fc::gridSaddle(6, 6, 1, 2);
    Ma27Run r;
    r.setMatrix(a);
    r.analyse();
    const hslint m = sortedWords(a);
    vrnTestFailAllocAfter(3);  // the harness allocates the workspace's A and IW first
    bool unwound = false;
    try {
        r.factorise(m + a.n, 50 * r.info[5]);
    } catch (const VrnUnwind &u) {
        unwound = true;
        EXPECT_EQ(u.code, -503);
    }
    vrnTestFailAllocAfter(0);
    ASSERT_TRUE(unwound);
    EXPECT_EQ(r.icntl[29], VRN_MA27_GROWN_A);
    EXPECT_EQ(r.icntl[28], m + a.n);
    // After fresh controls the workspace factorises again.
    vrn_ma27id_(r.icntl, r.cntl);
    r.icntl[0] = r.icntl[1] = 0;
    r.factorise();
    EXPECT_EQ(r.info[0], 0);
    EXPECT_EQ(r.inertia(), fc::lapackInertia(a));
}

TEST(Ma27Factor, EveryWorkspaceHoldsItsOwnFactor)
{
    // Two systems factorised on one instance: the second factorisation
    // writes its own workspace and leaves the first one's factor alone.
    const fc::SymCoo a = fc::kkt(30, 12, 5), b = fc::zeroDiagonal(20, 3);
    Ma27Run r;
    r.setMatrix(a);
    r.analyse();
    r.factorise();
    ASSERT_EQ(r.info[0], 0);
    EXPECT_EQ(r.inertia(), fc::lapackInertia(a));
    const std::vector<hslint> firstIndices = r.factorIndices();
    const std::vector<double> firstValues = r.factorValues();
    const double *firstA = r.workspace().a;
    r.useSecondWorkspace(true);
    r.setMatrix(b);
    r.analyse();
    r.factorise();
    ASSERT_EQ(r.info[0], 0);
    EXPECT_EQ(r.inertia(), fc::lapackInertia(b));
    EXPECT_NE(r.workspace().a, firstA);
    r.useSecondWorkspace(false);
    EXPECT_EQ(r.workspace().a, firstA);
    EXPECT_EQ(std::vector<hslint>(r.workspace().iw, r.workspace().iw + firstIndices.size()), firstIndices);
    EXPECT_EQ(std::vector<double>(r.workspace().a, r.workspace().a + firstValues.size()), firstValues);
}

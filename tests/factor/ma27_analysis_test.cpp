// Analysis of the MA27 form: orders, assembly trees and estimates worked
// out by hand from the tree rules, and the argument checks.
#include <gtest/gtest.h>

#include <numeric>

#include "factor_corpus.h"
#include "ma27_harness.h"

namespace fc = factor_corpus;
using ma27_test::Ma27Run;

namespace {

std::vector<hslint> positions(const Ma27Run &r)
{
    return std::vector<hslint>(r.ikeep.begin(), r.ikeep.begin() + r.n);
}
std::vector<hslint> stepColumn(const Ma27Run &r, int col)
{
    return std::vector<hslint>(r.ikeep.begin() + col * r.n,
                               r.ikeep.begin() + col * r.n + r.nsteps);
}

}  // namespace

TEST(Ma27Analysis, DiagonalMatrixHasOneStepPerVariable)
{
    Ma27Run r;
    r.setMatrix(4, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4});
    r.analyse();
    ASSERT_EQ(r.info[0], 0);
    EXPECT_EQ(r.nsteps, 4);
    EXPECT_EQ(stepColumn(r, 1), (std::vector<hslint>{1, 1, 1, 1}));
    EXPECT_EQ(stepColumn(r, 2), (std::vector<hslint>{0, 0, 0, 0}));
    EXPECT_EQ(r.ops, 0.0);
    EXPECT_EQ(r.info[6], 4);  // NRLADU
    EXPECT_EQ(r.info[7], 9);  // NIRADU = 2N + 1
}

TEST(Ma27Analysis, GivenOrderTwoByTwoMergesIntoOneStep)
{
    Ma27Run r;
    r.setMatrix(2, {1}, {2}, {1.0});
    r.analyse(1, 0, {2, 1});
    ASSERT_EQ(r.info[0], 0);
    EXPECT_EQ(r.nsteps, 1);
    EXPECT_EQ(stepColumn(r, 1), (std::vector<hslint>{2}));
    EXPECT_EQ(positions(r), (std::vector<hslint>{2, 1}));
}

TEST(Ma27Analysis, MinimumDegreeWorkedCases)
{
    // Full pattern of order 4: variable 4 (largest index among the ties) is
    // eliminated with a front of order 4, the other three go to the root,
    // which merges into the son's step.
    {
        Ma27Run r;
        r.setMatrix(4, {2, 3, 4, 3, 4, 4}, {1, 1, 1, 2, 2, 3}, {1, 1, 1, 1, 1, 1});
        r.analyse();
        ASSERT_EQ(r.info[0], 0);
        EXPECT_EQ(positions(r), (std::vector<hslint>{4, 3, 2, 1}));
        EXPECT_EQ(r.nsteps, 1);
        EXPECT_EQ(stepColumn(r, 1), (std::vector<hslint>{4}));
        EXPECT_EQ(stepColumn(r, 2), (std::vector<hslint>{0}));
    }
    // Path 1-2-3-4 with dense-row fraction 0: every member of a new element
    // is dense, so 3 becomes the root and 2 joins it; the pivots 4 and 1
    // have fronts of order 2 below the root.
    {
        Ma27Run r;
        r.setMatrix(4, {1, 2, 3}, {2, 3, 4}, {1, 1, 1});
        r.cntl[1] = 0.0;
        r.analyse();
        ASSERT_EQ(r.info[0], 0);
        EXPECT_EQ(positions(r), (std::vector<hslint>{2, 3, 4, 1}));
        EXPECT_EQ(r.nsteps, 3);
        EXPECT_EQ(stepColumn(r, 1), (std::vector<hslint>{1, 1, 2}));
        EXPECT_EQ(stepColumn(r, 2), (std::vector<hslint>{0, 0, 2}));
    }
    // Star 4-{1, 2, 3} plus the edge 1-2, with no dense rows: 3 goes first;
    // eliminating 4 makes 1 and 2 indistinguishable, and 1, visited later,
    // absorbs 2, which is then eliminated just before 1 in the root's step.
    {
        Ma27Run r;
        r.setMatrix(4, {2, 4, 4, 4}, {1, 1, 2, 3}, {1, 1, 1, 1});
        r.cntl[1] = 10.0;
        r.analyse();
        ASSERT_EQ(r.info[0], 0);
        EXPECT_EQ(positions(r), (std::vector<hslint>{4, 3, 1, 2}));
        EXPECT_EQ(r.nsteps, 2);
        EXPECT_EQ(stepColumn(r, 1), (std::vector<hslint>{1, 3}));
        EXPECT_EQ(stepColumn(r, 2), (std::vector<hslint>{0, 1}));
    }
}

TEST(Ma27Analysis, EntryInBothTrianglesCountsTwiceInEstimates)
{
    Ma27Run once, twice;
    once.setMatrix(2, {1}, {2}, {1.0});
    twice.setMatrix(2, {1, 2}, {2, 1}, {0.5, 0.5});
    once.analyse(1, 0, {1, 2});
    twice.analyse(1, 0, {1, 2});
    // NRLTOT: factor 0 + front 3 + stack 0 + input z1 (N plus the entries).
    EXPECT_EQ(once.info[2], 6);
    EXPECT_EQ(twice.info[2], 7);
    EXPECT_EQ(once.info[3], 8);
    EXPECT_EQ(twice.info[3], 9);
    EXPECT_EQ(once.info[6], twice.info[6]);
    EXPECT_EQ(once.info[7], twice.info[7]);
}

TEST(Ma27Analysis, AmalgamationThresholdMergesSmallSteps)
{
    fc::SymCoo a = fc::gridSaddle(6, 6, 1, 3);
    Ma27Run plain, merged;
    plain.setMatrix(a);
    merged.setMatrix(a);
    merged.icntl[4] = 4;
    plain.analyse();
    merged.analyse();
    ASSERT_EQ(plain.info[0], 0);
    ASSERT_EQ(merged.info[0], 0);
    EXPECT_LT(merged.nsteps, plain.nsteps);
    // Every step still eliminates what the tree gives it: N in all.
    std::vector<hslint> e = stepColumn(merged, 1);
    EXPECT_EQ(std::accumulate(e.begin(), e.end(), hslint{0}), a.n);
    // The merged analysis still factorises to LAPACK's inertia.
    merged.factorise();
    EXPECT_EQ(merged.inertia(), fc::lapackInertia(a));
}

TEST(Ma27Analysis, OrderDoesNotDependOnWorkspaceOrMarkerBase)
{
    // Tight IW forces compressions; a flag base of 10 forces marker
    // renormalisations. Neither may change the order.
    struct Case {
        fc::SymCoo a;
        hslint flagBase;
    };
    const Case cases[] = {{fc::gridSaddle(8, 8, 1, 16), 2139062143},
                          {fc::randomIndefinite(60, 4, 3), 2139062143},
                          {fc::randomIndefinite(10, 3, 5), 10},
                          {fc::zeroDiagonal(10, 6), 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a.name);
        Ma27Run roomy, tight;
        roomy.setMatrix(c.a);
        tight.setMatrix(c.a);
        tight.icntl[3] = c.flagBase;
        roomy.analyse();
        tight.analyse(0, 2 * tight.nz + 3 * tight.n + 1);
        ASSERT_EQ(tight.info[0], 0);
        EXPECT_EQ(positions(tight), positions(roomy));
        EXPECT_EQ(tight.nsteps, roomy.nsteps);
        EXPECT_EQ(stepColumn(tight, 1), stepColumn(roomy, 1));
        if (c.flagBase == 2139062143) {
            EXPECT_GT(tight.info[10], 0) << "no compression happened";
        }
        EXPECT_EQ(roomy.info[10], 0);
    }
}

TEST(Ma27Analysis, GivenOrderTreeDoesNotDependOnWorkspace)
{
    const fc::SymCoo a = fc::gridSaddle(8, 8, 1, 16);
    std::vector<hslint> order(static_cast<size_t>(a.n));
    for (int i = 0; i < a.n; ++i)
        order[i] = a.n - i;  // reverse natural order: much fill
    Ma27Run roomy, tight;
    roomy.setMatrix(a);
    tight.setMatrix(a);
    roomy.analyse(1, 0, order);
    tight.analyse(1, tight.nz + 3 * tight.n + 1, order);
    ASSERT_EQ(tight.info[0], 0);
    EXPECT_GT(tight.info[10], 0);
    EXPECT_EQ(positions(tight), positions(roomy));
    EXPECT_EQ(stepColumn(tight, 1), stepColumn(roomy, 1));
    EXPECT_EQ(stepColumn(tight, 2), stepColumn(roomy, 2));
    tight.factorise();
    EXPECT_EQ(tight.inertia(), fc::lapackInertia(a));
}

TEST(Ma27Analysis, GivenOrderIsKeptAsAPostorder)
{
    // A tridiagonal matrix in natural order is a chain: the final order is
    // the given one.
    fc::SymCoo a;
    a.n = 6;
    for (int i = 1; i <= 6; ++i) {
        a.add(i, i, 4.0);
        if (i < 6)
            a.add(i + 1, i, -1.0);
    }
    Ma27Run r;
    r.setMatrix(a);
    r.analyse(1, 0, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(r.info[0], 0);
    EXPECT_EQ(positions(r), (std::vector<hslint>{1, 2, 3, 4, 5, 6}));
    r.factorise();
    EXPECT_EQ(r.inertia(), fc::lapackInertia(a));
}

TEST(Ma27Analysis, ArgumentErrors)
{
    struct Case {
        const char *what;
        hslint n, nz, liw, iflag;
        std::vector<hslint> order;
        hslint info1, info2;
        const char *text;
    };
    // LIW must exceed 2NZ + 3N (NZ + 3N with a given order).
    const Case cases[] = {
        {"N = 0", 0, 1, 100, 0, {}, VRN_MA27_ERR_N, 0,
         "**** ERROR RETURN FROM MA27AD **** INFO(1)= -1VALUE OF N OUT OF RANGE ... = 0"},
        {"N too large", 11, 1, 200, 0, {}, VRN_MA27_ERR_N, 0, "VALUE OF N OUT OF RANGE ... = 11"},
        {"NZ < 0", 3, -1, 100, 0, {}, VRN_MA27_ERR_NZ, 0,
         "**** ERROR RETURN FROM MA27AD **** INFO(1)=-2\nVALUE OF NZ OUT OF RANGE .. = -1\n"},
        {"LIW at the bound", 3, 1, 11, 0, {}, VRN_MA27_ERR_LIW, 12,
         "**** ERROR RETURN FROM MA27AD **** INFO(1)=-3\n"
         "LIW TOO SMALL, MUST BE INCREASED FROM 11 TO AT LEAST 12)"},
        {"LIW at the given-order bound", 3, 1, 10, 1, {1, 2, 3}, VRN_MA27_ERR_LIW, 11,
         "LIW TOO SMALL, MUST BE INCREASED FROM 10 TO AT LEAST 11)"},
        {"order entry out of range", 3, 1, 100, 1, {1, 4, 2}, VRN_MA27_ERR_ORDER, 2,
         "IKEEP(.,1) IS NOT A PERMUTATION, FIRST BAD ENTRY 2\n"},
        {"order entry repeated", 3, 1, 100, 1, {2, 3, 2}, VRN_MA27_ERR_ORDER, 3,
         "IKEEP(.,1) IS NOT A PERMUTATION, FIRST BAD ENTRY 3\n"},
        {"order entry zero", 3, 1, 100, 1, {0, 1, 2}, VRN_MA27_ERR_ORDER, 1,
         "FIRST BAD ENTRY 1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ma27Run r;
        r.icntl[0] = 6;
        r.icntl[3] = 10;  // largest admissible N
        r.setMatrix(c.n, {1}, {2}, {1.0});
        r.nz = c.nz;
        r.info[1] = 0;
        r.analyse(c.iflag, c.liw, c.order);
        EXPECT_EQ(r.info[0], c.info1);
        EXPECT_EQ(r.info[1], c.info2);
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    }
}

TEST(Ma27Analysis, EntriesOutOfRangeAreIgnoredWithWarning)
{
    // Twelve bad entries: the header once, ten lines, INFO(2) counts all.
    std::vector<int32_t> rows{1, 2, 3}, cols{1, 1, 3};
    for (int k = 0; k < 12; ++k) {
        rows.push_back(k % 2 == 0 ? 0 : 4);
        cols.push_back(1);
    }
    std::vector<double> vals(rows.size(), 1.0);
    for (hslint iflag : {0, 1}) {
        SCOPED_TRACE(iflag);
        Ma27Run r;
        r.icntl[1] = 6;
        r.setMatrix(3, rows, cols, vals);
        r.analyse(iflag, 0, {1, 2, 3});
        EXPECT_EQ(r.info[0], VRN_MA27_WARN_IGNORED);
        EXPECT_EQ(r.info[1], 12);
        const std::string header = "*** WARNING MESSAGE FROM SUBROUTINE MA27AD  *** INFO(1) = 1\n";
        EXPECT_EQ(r.out.find(header), 0u) << r.out;
        EXPECT_EQ(r.out.find(header, 1), std::string::npos);
        EXPECT_NE(r.out.find("4TH NON-ZERO (IN ROW 0 AND COLUMN 1) IGNORED\n"), std::string::npos);
        EXPECT_NE(r.out.find("13TH NON-ZERO (IN ROW 4 AND COLUMN 1) IGNORED\n"),
                  std::string::npos);
        EXPECT_NE(r.out.find("4TH NON"), std::string::npos);
        EXPECT_EQ(r.out.find("14TH"), std::string::npos);
        EXPECT_EQ(r.out.find("15TH"), std::string::npos);
        // The valid part still factorises.
        r.factorise();
        EXPECT_EQ(r.info[0], VRN_MA27_WARN_IGNORED);
        EXPECT_EQ(r.info[1], 12);
    }
}

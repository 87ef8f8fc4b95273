// Controls and printed diagnostics of the MA27 form, captured from the
// instance's output.
#include <gtest/gtest.h>

#include <algorithm>

#include "factor_corpus.h"
#include "ma27_harness.h"

namespace fc = factor_corpus;
using ma27_test::Ma27Run;

// Pins the default controls, then the exact text that the analyse, factorise and solve phases add
// to the instance's output. Each message test sets the first three ICNTL entries, loads a matrix
// into one Ma27Run and runs the phases in order, as each needs what the one before left in the
// instance. Text piles up in r.out across calls, so a test that compares phase by phase clears it
// in between, while the others search or check the whole of it.
TEST(Ma27Controls, Defaults)
{
    hslint icntl[VRN_MA27_ICNTL_LEN];
    double cntl[VRN_MA27_CNTL_LEN];
    // No expected default is -1, so an entry the routine leaves unset fails the comparison.
    std::fill(icntl, icntl + VRN_MA27_ICNTL_LEN, -1);
    std::fill(cntl, cntl + VRN_MA27_CNTL_LEN, -1.0);
    EXPECT_EQ(vrn_ma27id_(icntl, cntl), 0);
    const hslint want[VRN_MA27_ICNTL_LEN] = {
        6,     6,     0,     2139062143, 1,  32639, 32639, 32639, 32639, 14,
        9,     8,     8,     9,          10, 32639, 32639, 32639, 32689, 24,
        11,    9,     8,     9,          10, 0,     0,     0,     0,     0};
    for (int k = 0; k < VRN_MA27_ICNTL_LEN; ++k)
        EXPECT_EQ(icntl[k], want[k]) << "ICNTL(" << k + 1 << ")";
    const double wantC[VRN_MA27_CNTL_LEN] = {0.1, 1.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < VRN_MA27_CNTL_LEN; ++k)
        EXPECT_EQ(cntl[k], wantC[k]) << "CNTL(" << k + 1 << ")";
}

TEST(Ma27Messages, DiagnosticsOfTheThreePhases)
{
    Ma27Run r;
    r.icntl[0] = r.icntl[1] = 6;
    r.icntl[2] = 1;
    // The one entry (1,2) gives a matrix with a zero diagonal, so neither variable can be a pivot
    // alone. The 2x2 pivot shows as NTWO=1 and as the negative first column index.
    r.setMatrix(2, {1}, {2}, {1.0});
    r.analyse();
    EXPECT_EQ(r.out,
              "\n\nENTERING MA27AD WITH N=2 NZ=1 LIW=34 IFLAG=0\n"
              "MATRIX NON-ZEROS\n1 2\n\n"
              "\nLEAVING MA27AD WITH NSTEPS=1 INFO(1)=0 OPS=1.000000e+00 IERROR=0\n"
              "NRLTOT=6 NIRTOT=8 NRLNEC=6 NIRNEC=8 NRLADU=3\n"
              "NIRADU=5 NCMPA=0\n"
              "IKEEP(.,1)= 2 1\n"
              "IKEEP(.,2)=2\n\n"
              "IKEEP(.,3)= 0\n");
    r.out.clear();
    r.factorise();
    // Factorise and solve print the same block. The zeros carry a minus sign, which the exact
    // comparison includes.
    const std::string listing = "REAL ENTRIES .. EACH ROW STARTS ON A NEW LINE\n"
                                "-0.000000e+00 1.000000e+00 \n"
                                "-0.000000e+00 \n";
    EXPECT_EQ(r.out,
              "\n\n Entering ma27bd() n=2 nz=1 la=12 liw=16 nsteps=1 u=1.000000e-01\n"
              "matrix non-zeros\n1.000000e+00 1 2\n"
              "ikeep(.,1) 2 1\n"
              "ikeep(.,2) 2\n"
              "ikeep(.,3) 0\n"
              "\n LEAVING MA27BD WITH MAXFRT=2 INFO(1)=0 NRLBDU=3 NIRBDU=5 NCMPBR=0 NCMPBI=0 "
              "NTWO=1 IERROR=0\n"
              "BLOCK PIVOT = 1 NROWS = 2 NCOLS = 2\n"
              "COLUMN INDICES\n -2 1\n" +
                  listing);
    r.out.clear();
    // The matrix swaps the two components, so (1, 2) comes back as (2, 1).
    std::vector<double> x = r.solve({1.0, 2.0});
    EXPECT_EQ(r.out, "\n\nENTERING MA27CD WITH N=2 LA=12 LIW=16 MAXFRT=2 NSTEPS=1\n"
                     "BLOCK PIVOT = 1 NROWS = 2 NCOLS = 2"
                     "COLUMN INDICES = -2 1\n" +
                         listing +
                         "RHS 1.000000e+00 2.000000e+00\n"
                         "\n\nLEAVING MA27CD WITH\n"
                         "RHS 2.000000e+00 1.000000e+00\n");
}

TEST(Ma27Messages, ListingLengthFollowsTheLevel)
{
    // Twelve separate variables: level 1 lists nine positions and one block,
    // level 2 lists all twelve and every block.
    std::vector<int32_t> idx;
    std::vector<double> vals;
    for (int i = 1; i <= 12; ++i) {
        idx.push_back(i);
        vals.push_back(i);
    }
    for (hslint level : {1, 2}) {
        Ma27Run r;
        r.icntl[0] = r.icntl[1] = 6;
        r.icntl[2] = level;
        r.setMatrix(12, idx, idx, vals);
        r.analyse();
        r.factorise();
        r.solve(std::vector<double>(12, 1.0));
        const std::string &o = r.out;
        auto count = [&o](const std::string &s) {
            size_t n = 0;
            // Searching on from p + 1 steps past the last hit; from p it would find the same one
            // forever.
            for (size_t p = o.find(s); p != std::string::npos; p = o.find(s, p + 1))
                ++n;
            return n;
        };
        // Factorise and solve each list the blocks and r.out is not cleared: 1 + 1 at level 1, 12
        // + 12 at level 2.
        EXPECT_EQ(count("BLOCK PIVOT"), level == 1 ? 2u : 24u) << o;
        // The newline right after 4 matters: at level 2 the list runs on to 1, so this string is
        // absent.
        EXPECT_EQ(o.find("IKEEP(.,1)= 12 11 10 9 8 7 6 5 4\n") != std::string::npos, level == 1);
        EXPECT_NE(o.find(level == 1 ? "MATRIX NON-ZEROS\n1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n7 7\n8 8\n\n"
                                    : "11 11\n12 12\n\n"),
                  std::string::npos);
    }
}

TEST(Ma27Messages, NothingIsPrintedWhenTheControlsAreZero)
{
    Ma27Run r;
    r.icntl[0] = r.icntl[1] = r.icntl[2] = 0;
    // The third entry has row 0 and is dropped, leaving diag(1, -1), whose pivots differ in sign.
    r.setMatrix(2, {1, 2, 0}, {1, 2, 1}, {1.0, -1.0, 1.0});
    r.analyse(1, 0, {1, 1});  // refused order
    EXPECT_EQ(r.info[0], VRN_MA27_ERR_ORDER);
    r.analyse(0, 3);  // workspace too small
    EXPECT_EQ(r.info[0], VRN_MA27_ERR_LIW);
    r.analyse();  // ignored entry
    EXPECT_EQ(r.info[0], VRN_MA27_WARN_IGNORED);
    // At threshold 0 the sign change only warns; at -0.1 the same matrix gives an error.
    r.cntl[0] = 0.0;
    r.factorise();  // sign change
    EXPECT_EQ(r.info[0], VRN_MA27_WARN_SIGN);
    r.cntl[0] = -0.1;
    r.factorise();
    EXPECT_EQ(r.info[0], VRN_MA27_ERR_SIGN_CHANGE);
    // Nothing cleared r.out, so this covers all five calls above.
    EXPECT_EQ(r.out, "");
    // Without an instance nothing can be printed, and nothing breaks.
    r.icntl[0] = r.icntl[1] = 6;
    r.icntl[2] = 2;
    hslint n = 0, nz = 1, liw = 10, iflag = 0, nsteps = 0, info[15];
    std::vector<hslint> iw(10), ikeep(3), iw1(2);
    double ops = 0;
    vrn_ma27ad_(&n, &nz, r.irn.data(), r.icn.data(), iw.data(), &liw, ikeep.data(), iw1.data(),
                &nsteps, &iflag, r.icntl, r.cntl, info, &ops, nullptr);
    EXPECT_EQ(info[0], VRN_MA27_ERR_N);
}

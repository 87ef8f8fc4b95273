// Defaults of the controls and the expansion of the factor arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "factor/ma57.h"

using namespace ma57;

// Checks the control defaults, the expansion routine vrn_ma57ed_ and the status texts. The
// expansion tests build a KEEP whose HOLD pointers split each factor array, fill the arrays with
// values that reveal their position, call the routine and compare the results with copies or
// worked values. Words above the stack pointer go to the end of the longer array, and the pointers
// of that array shift by its growth. IC selects the work: 1 grows the integers, 2 grows both
// arrays, and 0 or a negative value grows the reals.
TEST(Ma57Defaults, ReadBackExactly)
{
    // No default equals -7, so an entry that was not written fails the comparison.
    std::vector<double> cntl(kLenCntl, -7.0);
    std::vector<hslint> icntl(kLenIcntl, -7);
    EXPECT_EQ(vrn_ma57id_(cntl.data(), icntl.data()), 0);
    const std::vector<double> want_cntl = {0.01, 1e-20, 0.5, 0.0, 0.0};
    const std::vector<hslint> want_icntl = {6, 6, 6, -1, 2, 5, 1, 0, 10, 0,
                                            16, 16, 10, 100, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(cntl, want_cntl);
    EXPECT_EQ(icntl, want_icntl);
}

// A KEEP for order n whose HOLD record has the stack pointers set, with the
// other words filled by a recognisable pattern.
struct ExpandFixture {
    hslint n = 3;
    std::vector<hslint> keep;
    // Points into keep's own storage, so resizing keep or copying the fixture would leave it aimed
    // at the wrong buffer.
    hslint *hold;
    // istk and astk count the words that stay at the front: with astk = 4, FACT(5) is the first to
    // move.
    ExpandFixture(hslint istk, hslint astk) : keep(min_lkeep(3, 3))
    {
        // Each word gets a different value, so a stray write in KEEP shows up when the whole
        // vector is compared.
        std::iota(keep.begin(), keep.end(), 1000);
        // Stepping back one word makes hold[1] the first word of the record, so the kHold
        // constants index it directly.
        hold = keep.data() + keep_hold(n, 1) - 1;
        // The three pointers of each array start at different values, so shifting the wrong one or
        // copying one over another is noticed.
        hold[kHoldIinput] = istk + 1;
        hold[kHoldIstk] = istk;
        hold[kHoldPtrirn] = istk + 2;
        hold[kHoldAinput] = astk + 1;
        hold[kHoldAstk] = astk;
        hold[kHoldPtra] = astk + 2;
    }
};

// The first len words hold 0.5, 1.5 and so on; the spare room up to cap holds -1, which no used
// word equals.
static std::vector<double> reals(hslint len, hslint cap)
{
    std::vector<double> v(cap, -1.0);
    for (hslint k = 0; k < len; ++k)
        v[k] = 0.5 + k;
    return v;
}

static std::vector<hslint> ints(hslint len, hslint cap)
{
    std::vector<hslint> v(cap, -1);
    for (hslint k = 0; k < len; ++k)
        v[k] = 100 + k;
    return v;
}

// Growing in place with the array passed as both old and new: the words below
// the stack stay, the top words land at the end though the ranges overlap.
TEST(Ma57Expand, InPlaceMovesTopAndShiftsPointers)
{
    struct Case {
        hslint ic;
        bool real_moves, int_moves;
    };
    // Zero and a negative IC must act alike.
    for (Case c : {Case{0, true, false}, Case{-3, true, false},
                   Case{1, false, true}, Case{2, true, true}}) {
        SCOPED_TRACE(c.ic);
        const hslint lfact = 10, lnew = 20, lifact = 8, linew = 13;
        ExpandFixture f(/*istk=*/5, /*astk=*/4);
        const std::vector<hslint> keep0 = f.keep;
        std::vector<double> fact = reals(lfact, lnew);
        std::vector<hslint> ifact = ints(lifact, linew);
        const std::vector<double> fact0 = fact;
        const std::vector<hslint> ifact0 = ifact;
        // Starts nonzero so that the zeros expected below must come from the call.
        hslint info[kLenInfo] = {5, 5};
        vrn_ma57ed_(&f.n, &c.ic, f.keep.data(), fact.data(), &lfact, fact.data(),
                    &lnew, ifact.data(), &lifact, ifact.data(), &linew, info);
        EXPECT_EQ(info[0], kOk);
        EXPECT_EQ(info[1], 0);
        // An array that is not grown must keep its pointers, hence the zero. Here the reals shift
        // by 10 and the integers by 5.
        const hslint dr = c.real_moves ? lnew - lfact : 0;
        const hslint di = c.int_moves ? linew - lifact : 0;
        if (c.real_moves) {
            for (hslint k = 0; k < 4; ++k)
                EXPECT_EQ(fact[k], fact0[k]);
            for (hslint k = 0; k < lfact - 4; ++k)  // old FACT(5..10) -> (15..20)
                EXPECT_EQ(fact[lnew - (lfact - 4) + k], fact0[4 + k]);
        } else {
            EXPECT_EQ(fact, fact0);
        }
        if (c.int_moves) {
            for (hslint k = 0; k < 5; ++k)
                EXPECT_EQ(ifact[k], ifact0[k]);
            // IFACT(6..8) lands in IFACT(11..13).
            for (hslint k = 0; k < lifact - 5; ++k)
                EXPECT_EQ(ifact[linew - (lifact - 5) + k], ifact0[5 + k]);
        } else {
            EXPECT_EQ(ifact, ifact0);
        }
        // Comparing all of KEEP shows that the six pointers are the only words that may change.
        std::vector<hslint> want = keep0;
        hslint *wh = want.data() + keep_hold(f.n, 1) - 1;
        wh[kHoldAinput] += dr;
        wh[kHoldAstk] += dr;
        wh[kHoldPtra] += dr;
        wh[kHoldIinput] += di;
        wh[kHoldIstk] += di;
        wh[kHoldPtrirn] += di;
        EXPECT_EQ(f.keep, want);
    }
}

// Into separate new arrays: only the top words are written.
TEST(Ma57Expand, SeparateArraysReceiveOnlyTheTop)
{
    const hslint n = 3, ic = 2, lfact = 6, lnew = 9, lifact = 5, linew = 7;
    ExpandFixture f(/*istk=*/2, /*astk=*/3);
    std::vector<double> fact = reals(lfact, lfact), nf(lnew, -9.0);
    std::vector<hslint> ifact = ints(lifact, lifact), ni(linew, -9);
    hslint info[kLenInfo] = {};
    vrn_ma57ed_(&n, &ic, f.keep.data(), fact.data(), &lfact, nf.data(), &lnew,
                ifact.data(), &lifact, ni.data(), &linew, info);
    EXPECT_EQ(info[0], kOk);
    // With astk = 3, 6 - 3 = 3 words move to the last three places. The words below the stack are
    // not copied, so a caller using a new array has to bring them over.
    EXPECT_EQ(nf, (std::vector<double>{-9, -9, -9, -9, -9, -9, 3.5, 4.5, 5.5}));
    EXPECT_EQ(ni, (std::vector<hslint>{-9, -9, -9, -9, 102, 103, 104}));
}

// A stack pointer at the very top: nothing to move, pointers still shift.
TEST(Ma57Expand, EmptyTopMovesNothing)
{
    // The integer length does not grow, yet the call succeeds, because IC = 0 leaves the integer
    // array out.
    const hslint n = 3, ic = 0, lfact = 5, lnew = 8, lifact = 4, linew = 4;
    ExpandFixture f(/*istk=*/4, /*astk=*/5);
    std::vector<double> fact = reals(lfact, lnew);
    const std::vector<double> fact0 = fact;
    std::vector<hslint> ifact = ints(lifact, lifact);
    hslint info[kLenInfo] = {};
    vrn_ma57ed_(&n, &ic, f.keep.data(), fact.data(), &lfact, fact.data(), &lnew,
                ifact.data(), &lifact, ifact.data(), &linew, info);
    EXPECT_EQ(info[0], kOk);
    EXPECT_EQ(fact, fact0);
    EXPECT_EQ(f.hold[kHoldAstk], 5 + 3);
}

// A new length not above the old one is refused before anything moves; with
// IC = 2 a failing integer check also leaves the real array alone.
TEST(Ma57Expand, RefusesLengthNotLarger)
{
    struct Case {
        hslint ic, lnew, linew, want_detail;
        bool int_ok;
    };
    // An equal length is refused like a shorter one, and the detail reports the refused length. In
    // the last case the integers may grow from 8 to 12 but the reals may not grow from 10 to 10.
    for (Case c : {Case{0, 10, 50, 10, false}, Case{0, 7, 50, 7, false},
                   Case{1, 50, 8, 8, false}, Case{2, 50, 8, 8, false},
                   Case{2, 10, 12, 10, true}}) {
        SCOPED_TRACE(c.ic);
        const hslint n = 3, lfact = 10, lifact = 8;
        ExpandFixture f(2, 3);
        // The room of 60 exceeds every new length tried, so a wrong move would stay inside the
        // vector and fail the comparison.
        std::vector<double> fact = reals(lfact, 60);
        std::vector<hslint> ifact = ints(lifact, 60);
        const std::vector<double> fact0 = fact;
        const std::vector<hslint> ifact0 = ifact;
        const std::vector<hslint> keep0 = f.keep;
        hslint info[kLenInfo] = {};
        vrn_ma57ed_(&n, &c.ic, f.keep.data(), fact.data(), &lfact, fact.data(),
                    &c.lnew, ifact.data(), &lifact, ifact.data(), &c.linew, info);
        EXPECT_EQ(info[0], kErrExpandLength);
        EXPECT_EQ(info[1], c.want_detail);
        EXPECT_EQ(fact, fact0);
        if (!c.int_ok) {
            EXPECT_EQ(ifact, ifact0);
            EXPECT_EQ(f.keep, keep0);
        } else {
            // ISTK has moved by 12 - 8 = 4 despite the error, so after such a failure the integer
            // array counts as already expanded.
            EXPECT_EQ(f.hold[kHoldIstk], 2 + 4);  // integer part done first
        }
    }
}

TEST(Ma57Status, EveryCodeHasItsOwnText)
{
    const hslint codes[] = {0, 1, 2, 3, 4, 10, 11, -1, -2, -3, -4, -5, -6, -7,
                            -8, -9, -10, -11, -12, -13, -14, -15, -16, -17, -18, -19};
    // Code 99 gives the fallback text, which no listed code may return.
    const std::string unknown = vrn_ma57_status_text(99);
    std::vector<std::string> seen;
    for (hslint c : codes) {
        std::string t = vrn_ma57_status_text(c);
        EXPECT_NE(t, unknown) << c;
        // Each text is checked against the earlier ones before it is added, so a repeat is
        // reported at the later code.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), t), 0) << c;
        seen.push_back(t);
    }
}

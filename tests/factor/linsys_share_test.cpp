// Two MA57 systems keeping their factors in one block: each solve must give
// the bits a system of its own gives, whichever system factorised last, also
// when the overwritten factorisation had grown its spaces and changed its
// controls on the way; the concurrent solve refuses an overwritten factor,
// the repeat is not cut by a stop request, and an allocation failure in it
// leaves a system that factorises and solves again. Two systems of one
// structure may also hold one analysis: each then solves as with an analysis
// of its own, and one whose structure, controls or partner's analysis differ
// analyses for itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "factor/linsys.h"
#include "factor/linsys_backend.h"
#include "factor/stored_matrix.h"

namespace {

// An indefinite saddle-point matrix [[H, J^T], [J, -d]] of nx + ny rows in
// the stored layout (upper triangle by rows), with entries from a fixed
// pseudo-random sequence: pivoting and the pivot threshold decide its
// factor.
struct Saddle : vrtest::StoredMatrix {
    Saddle(int32_t nx, int32_t ny, uint32_t seed)
    {
        n = nx + ny;
        uint32_t s = seed;
        auto next = [&s]() {
            s = s * 1664525u + 1013904223u;
            return double(s >> 8) / double(1u << 24) - 0.5;
        };
        rowStart.push_back(1);
        for (int32_t i = 0; i < n; ++i) {
            auto put = [&](int32_t j, double v) {
                rows.push_back(i + 1);
                cols.push_back(j + 1);
                values.push_back(v);
            };
            if (i < nx) {
                put(i, 1e-3 * next());
                for (int32_t j = i + 1; j < std::min(n, i + 4); ++j) put(j, next());
                put(nx + (i * 7) % ny, 1.0 + next());
            } else {
                put(i, -1e-8);
            }
            rowStart.push_back(static_cast<int64_t>(cols.size()) + 1);
        }
    }
    std::vector<double> rhs() const
    {
        std::vector<double> b(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) b[i] = std::sin(0.37 * i) + 0.1;
        return b;
    }
};

bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

int64_t repeats()
{
    int64_t f = 0, r = 0;
    vrnLinsysMa57Counts(&f, &r);
    return r;
}

class LinsysShareTest : public vrtest::InstanceFixture {
protected:
    // A constructed, structured MA57 system (lfact / lifact > 0: its factor
    // spaces start that short and grow in the factorisation).
    VrnLinsys *make(Saddle &s, int64_t lfact = 0, int64_t lifact = 0, VrnLinsysSettings set = {})
    {
        VrnLinsys *ls = nullptr;
        EXPECT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, set, &ls), 0);
        const VrnLinsysMatrix m = s.matrix();
        EXPECT_EQ(vrnLinsysAnalyse(vc, ls, m), 0);
        vrnLinsysTestLimitMa57Space(ls, lfact, lifact);
        return ls;
    }
    std::vector<double> solved(VrnLinsys *ls, Saddle &s)
    {
        std::vector<double> x = s.rhs();
        EXPECT_EQ(vrnLinsysSolve(vc, ls, s.matrix(), x.data()), 0);
        return x;
    }
    void factor(VrnLinsys *ls, Saddle &s) { ASSERT_EQ(vrnLinsysFactor(vc, ls, s.matrix(), s.n + 1), 0); }
};

// Factors interleaved in one block: every solve equals, bit for bit, the
// solve of a system with a block of its own that saw the same calls. A
// repeat happens only where the other system had factorised since, and
// after it the two keep blocks of their own; a system left alone in a block
// by the other's release repeats in it.
TEST_F(LinsysShareTest, InterleavedFactorsSolveAsOnBlocksOfTheirOwn)
{
    Saddle big(300, 120, 7), small(90, 40, 11), bigRef(300, 120, 7), smallRef(90, 40, 11);
    VrnLinsys *a = make(big), *b = make(small), *a0 = make(bigRef), *b0 = make(smallRef);
    ASSERT_TRUE(vrnLinsysShareFactorStorage(a, b));
    EXPECT_TRUE(vrnLinsysShareFactorStorage(a, b));  // again: nothing changes
    // Not two MA57 systems: refused.
    VrnLinsys *other = nullptr;
    ASSERT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MA27, VrnLinsysSettings{}, &other), 0);
    EXPECT_FALSE(vrnLinsysShareFactorStorage(other, b));
    EXPECT_FALSE(vrnLinsysShareFactorStorage(a, a));
    vrnLinsysDestroy(vc, &other);

    factor(a, big);
    factor(b, small);
    factor(a, big);
    factor(a0, bigRef);
    factor(b0, smallRef);
    const int64_t r0 = repeats();
    EXPECT_TRUE(sameBits(solved(a, big), solved(a0, bigRef)));
    EXPECT_EQ(repeats(), r0);
    // b's factor was overwritten by a's: made again, then solved.
    EXPECT_TRUE(sameBits(solved(b, small), solved(b0, smallRef)));
    EXPECT_EQ(repeats(), r0 + 1);
    EXPECT_TRUE(sameBits(solved(a, big), solved(a0, bigRef)));
    EXPECT_TRUE(sameBits(solved(b, small), solved(b0, smallRef)));
    // Blocks of their own now: new values for a leave b's factor alone.
    for (Saddle *s : {&big, &bigRef})
        for (double &v : s->values) v *= 1.5;
    vrnLinsysInvalidate(a);
    vrnLinsysInvalidate(a0);
    factor(a, big);
    factor(a0, bigRef);
    EXPECT_TRUE(sameBits(solved(b, small), solved(b0, smallRef)));
    EXPECT_TRUE(sameBits(solved(a, big), solved(a0, bigRef)));
    EXPECT_EQ(repeats(), r0 + 1);
    EXPECT_FALSE(vrnLinsysShareFactorStorage(a, b));
    EXPECT_EQ(vrnLinsysInfo(a).negEigs, vrnLinsysInfo(a0).negEigs);
    vrnLinsysDestroy(vc, &a);
    vrnLinsysDestroy(vc, &b);

    // The holder goes first: the other keeps the block and repeats in it.
    Saddle third(200, 90, 23), thirdRef(200, 90, 23);
    VrnLinsys *c = make(third), *c0 = make(thirdRef), *d = make(small);
    ASSERT_TRUE(vrnLinsysShareFactorStorage(d, c));
    factor(c, third);
    factor(c0, thirdRef);
    factor(d, small);
    vrnLinsysDestroy(vc, &d);
    EXPECT_TRUE(sameBits(solved(c, third), solved(c0, thirdRef)));
    EXPECT_EQ(repeats(), r0 + 2);
    vrnLinsysDestroy(vc, &c);
    vrnLinsysDestroy(vc, &c0);
    vrnLinsysDestroy(vc, &a0);
    vrnLinsysDestroy(vc, &b0);
}

// A factorisation that started with short spaces grows them, retries with a
// lower pivot threshold and so reaches its own pivots; its repeat after the
// other system overwrote the block starts from the same lengths and
// controls, reaches the same pivots and leaves the lengths the first one
// left and the controls the caller set since.
TEST_F(LinsysShareTest, RepeatAfterGrowthReachesTheSamePivots)
{
    Saddle big(300, 120, 3), bigRef(300, 120, 3), small(200, 80, 5);
    VrnLinsys *a = make(big, 300, 300), *a0 = make(bigRef, 300, 300), *b = make(small);
    ASSERT_TRUE(vrnLinsysShareFactorStorage(b, a));
    factor(a, big);
    factor(a0, bigRef);
    // The retries lowered the threshold: the case is the one wanted.
    ASSERT_LT(vrnLinsysPivotThreshold(a0), 1e-9);
    factor(b, small);
    vrnLinsysSetPivotThreshold(a, 0.5);
    const int64_t r0 = repeats();
    EXPECT_TRUE(sameBits(solved(a, big), solved(a0, bigRef)));
    EXPECT_EQ(repeats(), r0 + 1);
    int64_t lf = 0, li = 0, lf0 = 0, li0 = 0;
    vrnLinsysMa57Space(a, &lf, &li);
    vrnLinsysMa57Space(a0, &lf0, &li0);
    EXPECT_EQ(lf, lf0);
    EXPECT_EQ(li, li0);
    EXPECT_EQ(vrnLinsysPivotThreshold(a), 0.5);
    vrnLinsysDestroy(vc, &a);
    vrnLinsysDestroy(vc, &a0);
    vrnLinsysDestroy(vc, &b);
}

// The stop request: answered in the caller's factorisations, not in a
// repeat made inside a solve. Concurrent solves refuse an overwritten
// factor (they write nothing) and serve again once a solve made it.
TEST_F(LinsysShareTest, ConcurrentSolvesRefuseAndStopsDoNotCutTheRepeat)
{
    struct Stop {
        bool on = false;
        static int asked(void *d) { return static_cast<Stop *>(d)->on ? 1 : 0; }
    } stop;
    VrnLinsysSettings set;
    set.stop.asked = &Stop::asked;
    set.stop.data = &stop;
    Saddle big(300, 120, 9), bigRef(300, 120, 9), small(90, 40, 13);
    VrnLinsys *a = make(big, 0, 0, set), *a0 = make(bigRef), *b = make(small);
    ASSERT_TRUE(vrnLinsysShareFactorStorage(a, b));
    factor(a, big);
    factor(a0, bigRef);
    factor(b, small);
    int64_t reals = 0, ints = 0;
    vrnLinsysSharedSolveWork(a, &reals, &ints);
    std::vector<double> work(static_cast<size_t>(reals));
    std::vector<int64_t> iwork(static_cast<size_t>(ints));
    std::vector<double> x = big.rhs();
    ASSERT_TRUE(vrnLinsysConcurrentSolves(a));
    EXPECT_EQ(vrnLinsysSolveShared(vc, a, big.matrix(), x.data(), work.data(), iwork.data()), VRN_LS_NO_FACTOR);
    stop.on = true;
    const std::vector<double> x0 = solved(a0, bigRef);
    EXPECT_TRUE(sameBits(solved(a, big), x0));
    x = big.rhs();
    EXPECT_EQ(vrnLinsysSolveShared(vc, a, big.matrix(), x.data(), work.data(), iwork.data()), VRN_LS_OK);
    EXPECT_TRUE(sameBits(x, x0));
    // The caller's own factorisation is still stopped.
    EXPECT_EQ(vrnLinsysFactor(vc, a, big.matrix(), big.n + 1), VRN_LS_INTERRUPTED);
    vrnLinsysDestroy(vc, &a);
    vrnLinsysDestroy(vc, &a0);
    vrnLinsysDestroy(vc, &b);
}

// A repeat that needs a block of its own (the system joined a smaller one
// after it factorised) and cannot have it, at each allocation it makes:
// -503 from the solve, no factor, and the system factorises and solves
// again afterwards, as does the other system.
TEST_F(LinsysShareTest, AllocationFailureInTheRepeatUnwindsAndLeavesUsableSystems)
{
    // Larger than the smallest block any system starts with.
    Saddle big(8000, 3000, 17), bigRef(8000, 3000, 17), small(30, 10, 19), smallRef(30, 10, 19);
    VrnLinsys *a0 = make(bigRef), *b0 = make(smallRef);
    factor(a0, bigRef);
    factor(b0, smallRef);
    const std::vector<double> xa = solved(a0, bigRef), xb = solved(b0, smallRef);
    // Until the repeat makes no allocation that fails: the store's record,
    // its work arrays and its factor arrays.
    for (int64_t k = 1;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LE(k, 10);
        VrnLinsys *a = make(big), *b = make(small);
        factor(a, big);
        factor(b, small);
        ASSERT_TRUE(vrnLinsysShareFactorStorage(b, a));
        int64_t lfA = 0, liA = 0, lfB = 0, liB = 0;
        vrnLinsysMa57Space(a, &lfA, &liA);
        vrnLinsysMa57Space(b, &lfB, &liB);
        ASSERT_GT(lfA, lfB);
        std::vector<double> x = big.rhs();
        vrnTestFailAllocAfter(k);
        const int rc = vrnLinsysSolve(vc, a, big.matrix(), x.data());
        vrnTestFailAllocAfter(0);
        if (rc == VRN_LS_OK) {
            EXPECT_GE(k, 4);
            EXPECT_TRUE(sameBits(x, xa));
            vrnLinsysDestroy(vc, &a);
            vrnLinsysDestroy(vc, &b);
            break;
        }
        EXPECT_EQ(rc, VR_RC_OUT_OF_MEMORY);
        vc->s.return_code = 0;
        EXPECT_FALSE(vrnLinsysInfo(a).valid);
        EXPECT_EQ(vrnLinsysSolve(vc, a, big.matrix(), x.data()), VRN_LS_NO_FACTOR);
        EXPECT_TRUE(sameBits(solved(b, small), xb));
        factor(a, big);
        EXPECT_TRUE(sameBits(solved(a, big), xa));
        EXPECT_TRUE(sameBits(solved(b, small), xb));
        vrnLinsysDestroy(vc, &a);
        vrnLinsysDestroy(vc, &b);
    }
    vrnLinsysDestroy(vc, &a0);
    vrnLinsysDestroy(vc, &b0);
}

// Two systems of one structure hold one analysis: with short factor spaces
// (their restart records in play), one factor block, interleaved
// factorisations and repeats, every solve has the bits of a system with an
// analysis of its own. A later analysis of one gives it a KEEP of its own;
// the other keeps the shared one, also after the first is gone.
TEST_F(LinsysShareTest, TwoSystemsOfOneStructureSolveAsWithAnalysesOfTheirOwn)
{
    Saddle p(300, 120, 7), q(300, 120, 8), pRef(300, 120, 7), qRef(300, 120, 8);
    VrnLinsys *a = make(p, 400, 400), *a0 = make(pRef, 400, 400), *b0 = make(qRef, 400, 400);
    VrnLinsys *b = nullptr;
    ASSERT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, VrnLinsysSettings{}, &b), 0);
    ASSERT_EQ(vrnLinsysAnalyseLike(vc, b, q.matrix(), a, p.matrix()), 0);
    vrnLinsysTestLimitMa57Space(b, 400, 400);
    ASSERT_TRUE(vrnLinsysMa57SharesAnalysis(a, b));
    EXPECT_EQ(vrnLinsysInfo(b).analyses, 1);
    ASSERT_TRUE(vrnLinsysShareFactorStorage(a, b));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        factor(a, p);
        factor(b, q);
        factor(a0, pRef);
        factor(b0, qRef);
        EXPECT_TRUE(sameBits(solved(a, p), solved(a0, pRef)));  // repeated after b's
        EXPECT_TRUE(sameBits(solved(b, q), solved(b0, qRef)));
        EXPECT_EQ(vrnLinsysInfo(b).negEigs, vrnLinsysInfo(b0).negEigs);
        for (Saddle *s : {&p, &q, &pRef, &qRef})
            for (double &v : s->values) v *= 1.25;
        for (VrnLinsys *ls : {a, b, a0, b0}) vrnLinsysInvalidate(ls);
    }
    // a analysed for another structure: its own KEEP, b's stays.
    Saddle r(250, 100, 9), rRef(250, 100, 9);
    ASSERT_EQ(vrnLinsysAnalyse(vc, a, r.matrix()), 0);
    ASSERT_EQ(vrnLinsysAnalyse(vc, a0, rRef.matrix()), 0);
    factor(a, r);
    factor(a0, rRef);
    EXPECT_FALSE(vrnLinsysMa57SharesAnalysis(a, b));
    EXPECT_TRUE(sameBits(solved(a, r), solved(a0, rRef)));
    vrnLinsysDestroy(vc, &a);
    factor(b, q);
    factor(b0, qRef);
    EXPECT_TRUE(sameBits(solved(b, q), solved(b0, qRef)));
    for (VrnLinsys **ls : {&b, &a0, &b0}) vrnLinsysDestroy(vc, ls);
}

// Where the analysis would not be the same one, the system analyses for
// itself, and solves as one that never met the other: another column in
// one row, another scaling control, a partner not analysed, and a partner
// whose last analysis was of another structure than the one it is said to
// hold.
TEST_F(LinsysShareTest, AnotherStructureOrControlOrAnalysisIsNotShared)
{
    Saddle p(300, 120, 7), q(300, 120, 8), qRef(300, 120, 8);
    Saddle moved = q;
    moved.cols[4] += 1;  // row 1's last entry one column on: the same sizes
    Saddle movedRef = moved, pMoved = p;
    pMoved.cols[4] += 1;
    VrnLinsysSettings scaled;
    scaled.scaling = true;
    struct Case {
        const char *what;
        Saddle *mine, *ref;
        VrnLinsysSettings set;
        bool partnerAnalysed;
        Saddle *partnerAnalysedFor;
    };
    const Case cases[] = {
        {"another column", &moved, &movedRef, {}, true, &p},
        {"another control", &q, &qRef, scaled, true, &p},
        {"partner not analysed", &q, &qRef, {}, false, &p},
        {"partner's analysis of another structure", &q, &qRef, {}, true, &pMoved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VrnLinsys *a = nullptr, *b = nullptr;
        ASSERT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, VrnLinsysSettings{}, &a), 0);
        if (c.partnerAnalysed) {
            ASSERT_EQ(vrnLinsysAnalyse(vc, a, c.partnerAnalysedFor->matrix()), 0);
        } else {
            ASSERT_EQ(vrnLinsysInit(vc, a, p.matrix()), 0);
        }
        VrnLinsys *b0 = make(*c.ref, 0, 0, c.set);
        ASSERT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, c.set, &b), 0);
        ASSERT_EQ(vrnLinsysAnalyseLike(vc, b, c.mine->matrix(), a, p.matrix()), 0);
        EXPECT_FALSE(vrnLinsysMa57SharesAnalysis(a, b));
        factor(b, *c.mine);
        factor(b0, *c.ref);
        EXPECT_TRUE(sameBits(solved(b, *c.mine), solved(b0, *c.ref)));
        for (VrnLinsys **ls : {&a, &b, &b0}) vrnLinsysDestroy(vc, ls);
    }
}

}  // namespace

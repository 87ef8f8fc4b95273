/*
 * Checks small helpers against hand-computed values or an independent recomputation: the random
 * generator, bounded stack, step interpolation, hash keys, file name handling, in-place array
 * moves and text exports. Tests that need vc or the captured messages in out use the Utilities
 * fixture. Export tests write to a temporary file, read it back whole and compare it character for
 * character, so spacing and number format are part of what is fixed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/util_misc.h"
#include "core_fixture.h"

namespace {

// A file that cannot be opened yields an empty string, so a missing export shows up as a failed
// comparison.
std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string tempPath(const char *name) { return testing::TempDir() + name; }

}  // namespace

TEST(Random, DefinedValues)
{
    struct Case {
        int32_t state;
        double value;
        int32_t next;
    };
    // Each call advances the state and returns it divided by 10^8. State 99999999 acts as -1:
    // -31415821 + 1 = -31415820, which is 68584180 modulo 10^8.
    const Case cases[] = {{0, 1e-8, 1}, {1, 0.31415822, 31415822}, {99999999, 0.6858418, 68584180}};
    for (const Case &t : cases) {
        int32_t s = t.state;
        EXPECT_DOUBLE_EQ(genRanNum(&s), t.value);
        EXPECT_EQ(s, t.next);
    }
}

// The sequence is x := (31415821 x + 1) mod 10^8, checked in 64-bit
// arithmetic for many steps from several seeds, for both state widths.
TEST(Random, ReproducesItsSequence)
{
    for (int64_t seed : {0LL, 1LL, 4711LL, 12345678LL, 99999999LL}) {
        int32_t s = static_cast<int32_t>(seed);
        uint32_t u = static_cast<uint32_t>(seed);
        int64_t x = seed;
        for (int k = 0; k < 5000; ++k) {
            // The product reaches about 3.1 * 10^15, which fits in 64 bits but not in 32.
            x = (31415821LL * x + 1) % 100000000LL;
            const double r = genRanNum(&s);
            ASSERT_EQ(s, x);
            ASSERT_DOUBLE_EQ(r, static_cast<double>(x) / 1e8);
            ASSERT_GE(r, 0.0);
            ASSERT_LT(r, 1.0);
            EXPECT_EQ(genRanNum(&u), r);
        }
    }
    // A state outside the range is reduced into it first.
    int32_t a = 100000001, b = 1;
    EXPECT_EQ(genRanNum(&a), genRanNum(&b));
    // -1 must wrap to 99999999, whereas the C++ remainder of -1 would stay negative.
    int32_t neg = -1, top = 99999999;
    EXPECT_EQ(genRanNum(&neg), genRanNum(&top));
}

class Utilities : public InstanceTest {};

TEST_F(Utilities, BoundedStack)
{
    // A stack made with size 3 holds two entries, so the third push is refused with -1. Popping an
    // empty stack also gives -1 and a null stack gives -2, so these values cannot be told apart
    // from stored ones.
    Stack *s = StackConstruct(vc, 3);
    EXPECT_EQ(StackPush(7, s), 0);
    EXPECT_EQ(StackPush(8, s), 0);
    EXPECT_EQ(StackPush(9, s), -1);
    EXPECT_EQ(StackGetSize(s), 2);
    EXPECT_EQ(StackPop(s), 8);
    EXPECT_EQ(StackPop(s), 7);
    EXPECT_EQ(StackPop(s), -1);
    EXPECT_EQ(StackPush(1, nullptr), -2);
    EXPECT_EQ(StackPop(nullptr), -2);
    StackDestruct(s);
    StackDestruct(nullptr);
    // A failed allocation leaks nothing and unwinds.
    vrnTestFailAllocAfter(2);
    EXPECT_THROW(StackConstruct(vc, 4), VrnUnwind);
    vrnTestFailAllocAfter(0);
}

TEST(Interpolation, QuadraticAndCubicSteps)
{
    // The arguments are the slope at 0, the value at 0, the value at a, and a. The parabola's
    // minimiser is 1 / (2 * (1.5 - 1 + 1)) = 1/3.
    EXPECT_DOUBLE_EQ(quadInterpAlpha(-1.0, 1.0, 1.5, 1.0), 1.0 / 3.0);
    // A value of 0 lies on the tangent line, so the parabola has no curvature and the half step is
    // returned.
    EXPECT_EQ(quadInterpAlpha(-1.0, 1.0, 0.0, 1.0), 0.5);
    // The minimiser outside [0.01 a, 0.9 a] falls back to the half step.
    EXPECT_EQ(quadInterpAlpha(-1.0, 1.0, 1.0 - 1.0 + 0.05, 1.0), 0.5);
    // Two equal steps cannot determine a cubic; the result is half of the first step, 0.5.
    EXPECT_EQ(cubicInterpAlpha(-1.0, 1.0, 2.0, 0.5, 3.0, 0.5), 0.25);
    // A cubic through f(t) = 1 - t + t^3 (f1 at 1, f2 at 2) has its
    // minimiser at 1/sqrt(3), inside the accepted range of a1 = 1.
    auto f = [](double t) { return 1.0 - t + t * t * t; };
    EXPECT_NEAR(cubicInterpAlpha(-1.0, 1.0, f(1.0), 1.0, f(2.0), 2.0), 1.0 / std::sqrt(3.0), 1e-12);
}

TEST(Hash, ScaledValuesShareAKey)
{
    const int idx[] = {3, 9};
    const double a[] = {1.0, 2.0};
    const double b[] = {2.0, 4.0};
    // Doubling the coefficients must not change the key, so proportional rows meet in one bucket.
    // The order of the indices does matter, so callers have to list them consistently.
    EXPECT_EQ(computeConstrHashKeyVal(2, idx, a), computeConstrHashKeyVal(2, idx, b));
    const int swapped[] = {9, 3};
    EXPECT_NE(computeConstrHashKeyVal(2, idx, a), computeConstrHashKeyVal(2, swapped, a));
    testing::internal::CaptureStdout();
    // The largest signed value counts, not the largest magnitude: for {-1, 0} it is 0, which gives
    // the message and the key -1.
    const double zeroMax[] = {-1.0, 0.0};
    EXPECT_EQ(computeConstrHashKeyVal(2, idx, zeroMax), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : Max value in cut data is 0.\n");
    EXPECT_EQ(computeConstrHashKeyVal(0, idx, a), 0);
    // 0.75 = 0.75 * 2^0: mantissa bits 24576, exponent 0; -3 = -0.75 * 2^2.
    EXPECT_EQ(VRrealHashCode(0.75), 24576 << 16);
    // The upper 16 bits hold the mantissa times 2^15 (0.75 * 32768 = 24576), the lower 16 the
    // exponent. Unsigned arithmetic avoids shifting a negative number.
    EXPECT_EQ(static_cast<uint32_t>(VRrealHashCode(-3.0)), (static_cast<uint32_t>(-24576) << 16) | 2u);
    EXPECT_EQ(VRrealHashCode(0.0), 0);
    (void)VRrealHashCode(INFINITY);
    (void)VRrealHashCode(NAN);
}

TEST(FileNames, ExtensionIndex)
{
    // The result is the index of the extension's dot, or the string length when there is none.
    // Dots in a directory name or at the start of the file name do not count, so "a.d/b" gives 5.
    EXPECT_EQ(getFileExtensionIndex("a/b.c"), 3);
    EXPECT_EQ(getFileExtensionIndex("a.d/b"), 5);
    EXPECT_EQ(getFileExtensionIndex(".profile"), 8);
    EXPECT_EQ(getFileExtensionIndex("dir/.hidden"), 11);
    EXPECT_EQ(getFileExtensionIndex("a\\b.txt"), 3);
}

TEST_F(Utilities, SuffixBeforeTheExtension)
{
    char *path = nullptr;
    addSuffixToFilePath(vc, "out.log", "_3", &path);
    EXPECT_STREQ(path, "out_3.log");
    addSuffixToFilePath(vc, "out", "_3", &path);
    EXPECT_STREQ(path, "out_3");
    // Neither dot starts an extension, so the suffix goes at the very end.
    addSuffixToFilePath(vc, "d.x/.rc", "-b", &path);
    EXPECT_STREQ(path, "d.x/.rc-b");
    vrn_free_char(&path);
}

TEST(ArrayMoves, RotationsAndDecrements)
{
    std::vector<double> a = {0, 1, 2};
    // The last element of 0..2 goes to the front and the others move up one place.
    moveBunchCoefsByOneBack(0, 2, a.data());
    EXPECT_EQ(a, (std::vector<double>{2, 0, 1}));
    std::vector<double> b = {0, 1, 2, 3};
    // The bounds name the elements that move down: 1 and 2 shift to 0 and 1, and the element
    // before them lands at 2. Equal bounds, as below, move nothing.
    moveBunchCoefsByOneForw(1, 3, b.data());
    EXPECT_EQ(b, (std::vector<double>{1, 2, 0, 3}));
    moveBunchCoefsByOneBack(2, 2, b.data());
    moveBunchCoefsByOneForw(3, 3, b.data());
    EXPECT_EQ(b, (std::vector<double>{1, 2, 0, 3}));
    std::vector<int> idx = {5, 1, 7, 2, 9};
    // The end bound is exclusive and the threshold strict: of positions 1 to 3, just 7 exceeds 2
    // and becomes 6, while the 9 at position 4 stays.
    decrementIndicesInterval(1, 4, 2, idx.data());
    EXPECT_EQ(idx, (std::vector<int>{5, 1, 6, 2, 9}));
}

TEST(ArrayMoves, BlockExchangeMatchesRotate)
{
    std::vector<int> a = {1, 2, 3, 4, 5};
    block_int_exchange_juggling_Bentley(a.data(), 0, 1, 4, 0);
    EXPECT_EQ(a, (std::vector<int>{3, 4, 5, 1, 2}));
    std::vector<int> b(10);
    std::iota(b.begin(), b.end(), 0);
    // The three bounds supply lengths only; the last argument says where the blocks begin. Here 2,
    // 4, 9 mean blocks of 3 and 5 elements, exchanged from index 0 on, so 8 and 9 stay.
    block_int_exchange_juggling_Bentley(b.data(), 2, 4, 9, 0);
    EXPECT_EQ(b, (std::vector<int>{3, 4, 5, 6, 7, 0, 1, 2, 8, 9}));
    // Every split of segments at several offsets against std::rotate.
    for (int length = 2; length <= 12; ++length)
        for (int k = 1; k < length; ++k)
            for (int first : {0, 3}) {
                std::vector<double> d(20);
                std::iota(d.begin(), d.end(), 0.0);
                auto expect = d;
                std::rotate(expect.begin() + first, expect.begin() + first + k, expect.begin() + first + length);
                // The offset 5 cancels out. At most 3 + 12 = 15 of the 20 elements are touched, so
                // a write past the blocks would show in the comparison.
                block_dbl_exchange_juggling_Bentley(d.data(), 5, 5 + k - 1, 5 + length - 1, first);
                EXPECT_EQ(d, expect) << "length " << length << " k " << k;
            }
    std::vector<int> c = {1, 2};
    block_int_exchange_juggling_Bentley(c.data(), 0, 1, 1, 0);  // c <= b: nothing
    EXPECT_EQ(c, (std::vector<int>{1, 2}));
}

TEST_F(Utilities, TextExports)
{
    // [[1 0], [2 3]] in the three layouts, 1-based.
    const double val[] = {1.0, 2.0, 3.0};
    const int ccsRows[] = {1, 2, 2};
    const int ccsStart[] = {1, 3, 4};
    const std::string ccs = tempPath("ccs.txt");
    // The final 1 is the index base and is subtracted on output: starts {1, 3, 4} print as (0, 2)
    // and (2, 3). The row-wise call below passes indices from 0 with base 0. One val array serves
    // each layout because this matrix reads 1, 2, 3 both by column and by row.
    exportCCSmatrixToCsv(vc, 0, 0, 2, val, ccsRows, ccsStart, ccs.c_str(), 1);
    EXPECT_EQ(slurp(ccs),
              "Column 0, (0, 2), \n (0, 1.000000000000) ; (1, 2.000000000000)\n"
              "Column 1, (2, 3), \n(1, 3.000000000000)\n");
    const int csrCols[] = {0, 0, 1};
    const int csrStart[] = {0, 1, 3};
    const std::string csr = tempPath("csr.txt");
    exportCSRmatrixToCsv(vc, 0, 2, 0, val, csrStart, csrCols, csr.c_str(), 0);
    EXPECT_EQ(slurp(csr),
              "Row 0, (0, 1), \n(0, 1.000000000000)\n"
              "Row 1, (1, 3), \n (0, 2.000000000000) ; (1, 3.000000000000)\n");
    const int cooRows[] = {1, 2, 2};
    const int cooCols[] = {1, 1, 2};
    const std::string coo = tempPath("coo.txt");
    exportCOOmatrixToCsv(vc, 3, 0, 0, val, cooRows, cooCols, coo.c_str(), 1);
    EXPECT_EQ(slurp(coo), "0 ; 0 ; 1.000000000000\n1 ; 0 ; 2.000000000000\n1 ; 1 ; 3.000000000000\n");
    const std::string vec = tempPath("vec.txt");
    exportDblVectorToCsv(vc, 2, val, vec.c_str());
    EXPECT_EQ(slurp(vec), "0 ; 1.000000000000\n1 ; 2.000000000000\n");
    // A path that cannot be opened must be survived without an exception.
    exportDblVectorToCsv(vc, 2, val, "/nonexistent-dir/x.txt");
    for (const auto &p : {ccs, csr, coo, vec}) std::remove(p.c_str());

    // Earlier messages are dropped so that out.all() holds just what displayVec prints.
    out.messages.clear();
    displayVec(vc, val, 2);
    EXPECT_EQ(out.all(), "v=\n1.000000\n2.000000\n");
}

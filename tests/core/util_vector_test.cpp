/*
 * Exercises small vector kernels (strided copies, fills, scaling, an elementwise product, an
 * infinity norm) and scalar helpers for ordering, tolerant comparison and rounding. The kernel
 * tests run on the fixture's instance vc, whose fields also steer them: one test sets the backend
 * choice by hand and another switches call counting on and off. The scalar tests need no instance
 * and use plain TEST. Expected values are exact literals small enough to work out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/util_compare.h"
#include "linalg/vector_util.h"
#include "core_fixture.h"

class VectorUtil : public InstanceTest {};

TEST_F(VectorUtil, CopiesWithStrides)
{
    const int32_t x[] = {1, 2, 3};
    std::vector<int32_t> y(3, 0);
    // A negative stride walks the vector from its far end, so with three elements x[0] lands in
    // y[2] and x[2] in y[0].
    cicopy(vc, 3, x, 1, y.data(), -1);
    EXPECT_EQ(y, (std::vector<int32_t>{3, 2, 1}));
    // Source stride 0 rereads x[0] for each element, which turns the copy into a fill.
    cicopy(vc, 3, x, 0, y.data(), 1);
    EXPECT_EQ(y, (std::vector<int32_t>{1, 1, 1}));
    std::vector<int32_t> z(6, -1);
    cicopy_nnzn(vc, 3, x, 1, z.data(), 2);
    EXPECT_EQ(z, (std::vector<int32_t>{1, -1, 2, -1, 3, -1}));
    cicopy(vc, 0, x, 1, z.data(), 1);
    cicopy(vc, -2, x, 1, z.data(), 1);
    EXPECT_EQ(z[0], 1);

    const int64_t big[] = {10, 20, 30, 40};
    std::vector<int64_t> w(2, 0);
    cicopy64(vc, 2, big, 2, w.data(), 1);
    EXPECT_EQ(w, (std::vector<int64_t>{10, 30}));
    // With two elements and source stride -2 the read starts at big[2] = 30 and steps back to
    // big[0] = 10.
    cicopy_nnzint(vc, 2, big, -2, w.data(), 1);
    EXPECT_EQ(w, (std::vector<int64_t>{30, 10}));
    cicopy_hslint(vc, 2, big + 2, 1, w.data(), 1);
    EXPECT_EQ(w, (std::vector<int64_t>{30, 40}));

    const double d[] = {1.5, 2.5, 3.5};
    std::vector<double> e(3, 0.0);
    cdcopy_nnzint(vc, 3, d, 1, e.data(), -1);
    EXPECT_EQ(e, (std::vector<double>{3.5, 2.5, 1.5}));
    cdcopy_hslint(vc, 3, d, 1, e.data(), 1);
    EXPECT_EQ(e, (std::vector<double>{1.5, 2.5, 3.5}));
}

TEST_F(VectorUtil, DoubleCopyThroughTheBoundBackends)
{
    const double d[] = {1.0, 2.0, 3.0, 4.0};
    // The result must not depend on which value is selected: d[0] and d[2] are expected each time.
    for (int choice : {1, 4, 2, 0}) {
        vc->blas_loaded = 1;
        vc->blasoption_used = choice;
        std::vector<double> e(2, 0.0);
        cdcopy_nnzint(vc, 2, d, 2, e.data(), 1);
        EXPECT_EQ(e, (std::vector<double>{1.0, 3.0})) << "choice " << choice;
    }
    vc->blas_loaded = 0;
    vc->blasoption_used = 0;
}

TEST_F(VectorUtil, Fills)
{
    std::vector<double> x = {9, 9, 9, 9, 9};
    cdset(vc, 3, x.data(), 2, 0.0);
    EXPECT_EQ(x, (std::vector<double>{0, 9, 0, 9, 0}));
    cdset_nnzint(vc, 5, x.data(), 1, 2.0);
    EXPECT_EQ(x, (std::vector<double>(5, 2.0)));
    std::vector<int32_t> i = {4, 4, 4};
    // Unlike the copies, a fill with a negative or zero stride writes nothing.
    ciset(vc, 3, 7, i.data(), -1);
    ciset(vc, 3, 7, i.data(), 0);
    EXPECT_EQ(i, (std::vector<int32_t>{4, 4, 4}));
    ciset(vc, 2, 7, i.data(), 1);
    EXPECT_EQ(i, (std::vector<int32_t>{7, 7, 4}));
    std::vector<int64_t> l(4, 0);
    // Two elements at stride 3 touch l[0] and l[3] only.
    ciset_nnzint(vc, 2, -3, l.data(), 3);
    EXPECT_EQ(l, (std::vector<int64_t>{-3, 0, 0, -3}));
    std::vector<char> c(3, 'a');
    ccharset(vc, 3, 'z', c.data(), 1);
    EXPECT_EQ(c, (std::vector<char>{'z', 'z', 'z'}));
    std::vector<VValue> v(2, 0);
    cvvalset(vc, 2, 42, v.data(), 1);
    EXPECT_EQ(v, (std::vector<VValue>{42, 42}));
}

TEST_F(VectorUtil, ProfilingCountsEachCallWithWork)
{
    vc->opt.debug = 1;
    const int64_t before = vc->num_blas_calls;
    std::vector<double> x(4, 0.0);
    cdset(vc, 4, x.data(), 1, 1.0);
    cdset(vc, 0, x.data(), 1, 1.0);
    cicopy(vc, 1, std::vector<int32_t>{1}.data(), 1, std::vector<int32_t>(1).data(), 1);
    // The calls of length 4 and 1 count; the zero-length one does not.
    EXPECT_EQ(vc->num_blas_calls, before + 2);
    vc->opt.debug = 0;
    cdset(vc, 4, x.data(), 1, 1.0);
    EXPECT_EQ(vc->num_blas_calls, before + 2);
}

TEST_F(VectorUtil, ScaledCopyProductAndInfinityNorm)
{
    const double x[] = {1, 2, 3, 4, 5, 6, 7};
    std::vector<double> y(7, 0.0);
    cdscal2(vc, 7, x, 1, y.data(), 2.0);
    EXPECT_EQ(y, (std::vector<double>{2, 4, 6, 8, 10, 12, 14}));
    std::vector<double> s(7, 0.0);
    // The one stride applies to source and target alike: x[0], x[3] and x[6] go to the same
    // positions of s.
    cdscal2(vc, 3, x, 3, s.data(), -1.0);
    EXPECT_EQ(s, (std::vector<double>{-1, 0, 0, -4, 0, 0, -7}));
    const double d[] = {2.0, -1.0, 0.5};
    const double v[] = {3.0, 4.0, NAN};
    std::vector<double> p = {NAN, NAN, NAN};
    cdscalvec(vc, 2, d, v, p.data());
    EXPECT_EQ(p[0], 6.0);
    EXPECT_EQ(p[1], -4.0);
    EXPECT_TRUE(std::isnan(p[2]));

    const double n[] = {-3.0, 2.0};
    EXPECT_EQ(cdnrminf(vc, 2, n, 1), 3.0);
    // Stride 2 reads 1 and -5 and must skip the larger 100s.
    const double strided[] = {1.0, 100.0, -5.0, 100.0};
    EXPECT_EQ(cdnrminf(vc, 2, strided, 2), 5.0);
    EXPECT_EQ(cdnrminf(vc, 0, n, 1), 0.0);
}

TEST(VectorScalars, OrderTests)
{
    const int64_t a[] = {1, 3, 2};
    // Equal neighbours count as ordered.
    const int64_t b[] = {1, 1, 2};
    EXPECT_EQ(indicesAreOrdered64(3, a), 0);
    EXPECT_EQ(indicesAreOrdered64(3, b), 1);
    EXPECT_EQ(indicesAreOrdered64(1, a), 1);
    const int32_t c[] = {2, 1};
    EXPECT_EQ(indicesAreOrdered(2, c), 0);
    EXPECT_EQ(indicesAreOrdered(0, c), 1);
}

TEST(VectorScalars, FloatEquality)
{
    // equal and large are the results expected from equalFloats and equalFloatsLarge.
    struct Case {
        double a, b, tol;
        int equal, large;
    };
    // For 1 and 2 with tolerance 0.6, the difference 1 is within 0.6 * 2 but not 0.6 * 1, and 1 is
    // expected; at 1e10 the difference of about 10 is within about 100 by either operand, and 2 is
    // expected. The functions part ways on 0 against 1e-300, where a purely relative test cannot
    // succeed.
    const Case cases[] = {
        {1.0, 1.0 + 0x1p-52, 0.0, 2, 2},
        {1.0, 1.0 + 0x1p-50, 0.0, 0, 0},
        {0.0, 1e-300, 1e-6, 0, 2},
        {1.0, 2.0, 0.6, 1, 1},
        {0.0, -0.0, 0.0, 2, 2},
        {NAN, NAN, 1.0, 0, 0},
        {1e10, 1e10 * (1 + 1e-9), 1e-8, 2, 2},
    };
    for (const Case &t : cases) {
        EXPECT_EQ(equalFloats(t.a, t.b, t.tol), t.equal) << t.a << " " << t.b;
        EXPECT_EQ(equalFloatsLarge(t.a, t.b, t.tol), t.large) << t.a << " " << t.b;
    }
}

TEST(VectorScalars, IntegralityAndRounding)
{
    int32_t out = -99;
    EXPECT_EQ(isNumberIntegral(&out, 1e-9, 2.9999999999), 1);
    EXPECT_EQ(out, 3);
    // The sentinel shows that a rejected number leaves the output untouched.
    out = -99;
    EXPECT_EQ(isNumberIntegral(&out, 1e-9, 2.5), 0);
    EXPECT_EQ(out, -99);
    // A distance equal to the tolerance is accepted, and the tie 2.5 goes to the even 2.
    EXPECT_EQ(isNumberIntegral(&out, 0.5, 2.5), 1);
    EXPECT_EQ(out, 2);
    EXPECT_EQ(isNumberIntegral(&out, 0.0, -4.0), 1);
    EXPECT_EQ(out, -4);
    // Too large for int32_t, 1e12 still counts as integral, but the stored value is clamped.
    EXPECT_EQ(isNumberIntegral(&out, 0.0, 1e12), 1);
    EXPECT_EQ(out, INT32_MAX);
    // Ties go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4.
    EXPECT_EQ(roundToInteger(2.5), 2);
    EXPECT_EQ(roundToInteger(3.5), 4);
    EXPECT_EQ(roundToInteger(-2.6), -3);
    EXPECT_EQ(roundToInteger(1e300), INT32_MAX);
    EXPECT_EQ(roundToInteger(NAN), 0);
}

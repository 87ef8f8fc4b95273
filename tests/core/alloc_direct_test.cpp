// Large zero-filled blocks of the allocation family are mappings of their
// own: zero without clearing, resized and shrunk in place or moved whole,
// freed through the family only. The last cases send every zero-filled block
// down that path and run whole solves, so a block freed or resized behind
// the family's back shows (the sanitizer build reports a free() of a block
// the heap never made).
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/guard.h"
#include "core/util_work.h"
#include "core_fixture.h"
#include "vorano.h"

namespace {

constexpr int64_t kLarge = int64_t{1} << 15;  // doubles: 256 KiB, above the default

// Resident pages of [p, p + bytes) by the kernel's own count.
int64_t residentPages(const void *p, size_t bytes)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t b = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    const uintptr_t e = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) & ~(page - 1);
    std::vector<unsigned char> v((e - b) / page);
    if (mincore(reinterpret_cast<void *>(b), e - b, v.data()) != 0) return -1;
    int64_t n = 0;
    for (unsigned char c : v) n += c & 1;
    return n;
}

}  // namespace

TEST_F(InstanceTest, LargeBlockIsZeroResizesKeepingItsContentsAndIsFreed)
{
    double *p = nullptr;
    vrn_malloc_double(vc, &p, kLarge);
    ASSERT_TRUE(vrnTestIsDirect(p));
    EXPECT_EQ(vrnBlockBytes(p), static_cast<size_t>(kLarge) * sizeof(double));
    bool zero = true;
    for (int64_t i = 0; i < kLarge; ++i) zero = zero && p[i] == 0.0;
    EXPECT_TRUE(zero);
    for (int64_t i = 0; i < kLarge; ++i) p[i] = static_cast<double>(i);

    // Grown far enough that the pages must move, then shrunk below the
    // default size: the block stays a mapping and keeps its first entries.
    vrn_malloc_double(vc, &p, 16 * kLarge);
    ASSERT_TRUE(vrnTestIsDirect(p));
    bool kept = true;
    for (int64_t i = 0; i < kLarge; ++i) kept = kept && p[i] == static_cast<double>(i);
    EXPECT_TRUE(kept);
    p[16 * kLarge - 1] = -1.0;
    vrn_malloc_double(vc, &p, 100);
    ASSERT_TRUE(vrnTestIsDirect(p));
    EXPECT_EQ(vrnBlockBytes(p), 100 * sizeof(double));
    EXPECT_EQ(p[99], 99.0);

    double *freed = p;
    vrn_free_double(&p);
    EXPECT_EQ(p, nullptr);
    EXPECT_FALSE(vrnTestIsDirect(freed));
}

TEST_F(InstanceTest, BlocksKeepTheKindTheyWereMadeWith)
{
    int32_t *small = nullptr;
    vrn_malloc_int(vc, &small, 16);
    EXPECT_FALSE(vrnTestIsDirect(small));
    small[15] = 7;
    vrn_malloc_int(vc, &small, 4 * kLarge);  // grown past the size: still a heap block
    EXPECT_FALSE(vrnTestIsDirect(small));
    EXPECT_EQ(small[15], 7);
    EXPECT_GE(vrnBlockBytes(small), 4 * kLarge * sizeof(int32_t));
    vrnRelease(small);

    // Blocks written whole before they are read stay in the heap, however
    // large; a direct block grown by the written form stays a mapping.
    void *raw = nullptr;
    vrn_malloc_uncleared(vc, &raw, kLarge * 8);
    EXPECT_FALSE(vrnTestIsDirect(raw));
    std::memset(raw, 0xab, kLarge * 8);
    vrnRelease(raw);
    int64_t *written = nullptr;
    vrnAllocWritten(vc, &written, kLarge);
    EXPECT_FALSE(vrnTestIsDirect(written));
    written[kLarge - 1] = 3;
    vrn_free_nnzint(&written);
    vrn_malloc_nnzint(vc, &written, kLarge);
    vrnAllocWritten(vc, &written, 2 * kLarge);
    EXPECT_TRUE(vrnTestIsDirect(written));
    written[2 * kLarge - 1] = 3;
    vrn_free_nnzint(&written);

    vrnRelease(nullptr);
    EXPECT_EQ(vrnBlockBytes(nullptr), 0u);
}

TEST_F(InstanceTest, UntouchedPagesOfALargeBlockAreNeverResident)
{
    const int64_t n = (int64_t{1} << 20) / static_cast<int64_t>(sizeof(double));
    double *p = nullptr;
    vrn_malloc_double(vc, &p, n);
    // Small pages only, whatever the system's huge page setting, so that a
    // touch makes one page resident.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    ASSERT_EQ(madvise(reinterpret_cast<void *>(first), (n * sizeof(double)) & ~(page - 1), MADV_NOHUGEPAGE), 0);
    p[n / 4] = 1.0;
    p[n / 2] = 2.0;
    EXPECT_EQ(residentPages(p, n * sizeof(double)), 2);
    EXPECT_EQ(p[n / 4 + 1], 0.0);
    vrn_free_double(&p);
}

TEST_F(InstanceTest, ReleasingTheTailKeepsTheHead)
{
    double *direct = nullptr, *heap = nullptr;
    vrn_malloc_double(vc, &direct, 4 * kLarge);
    vrn_malloc_double(vc, &heap, 64);
    for (int i = 0; i < 10; ++i) direct[i] = heap[i] = i + 0.5;
    for (double **p : {&direct, &heap}) {
        void *raw = *p;
        vrnReleaseTail(&raw, 10 * sizeof(double));
        *p = static_cast<double *>(raw);
        for (int i = 0; i < 10; ++i) EXPECT_EQ((*p)[i], i + 0.5);
        EXPECT_GE(vrnBlockBytes(*p), 10 * sizeof(double));
    }
    EXPECT_TRUE(vrnTestIsDirect(direct));
    EXPECT_EQ(vrnBlockBytes(direct), 10 * sizeof(double));
    vrn_free_double(&direct);
    vrn_free_double(&heap);
}

TEST_F(InstanceTest, FailedLargeAllocationsCountAndKeepTheOldBlock)
{
    double *p = nullptr;
    const int64_t before = vrnTestAllocCount();
    vrn_malloc_double(vc, &p, kLarge);
    vrn_malloc_double(vc, &p, 2 * kLarge);
    EXPECT_EQ(vrnTestAllocCount() - before, 2);
    p[5] = 5.0;

    vrnTestFailAllocAfter(1);
    int rc = vrnRunTrapped(vc, [&] {
        VrnLock lock(vc);
        vrn_malloc_double(vc, &p, 8 * kLarge);
        return 0;
    });
    EXPECT_EQ(rc, -503);
    ASSERT_TRUE(vrnTestIsDirect(p));
    EXPECT_EQ(vrnBlockBytes(p), 2 * kLarge * sizeof(double));
    EXPECT_EQ(p[5], 5.0);

    double *q = nullptr;
    vrnTestFailAllocAfter(1);
    rc = vrnRunTrapped(vc, [&] {
        VrnLock lock(vc);
        vrn_malloc_double(vc, &q, kLarge);
        return 0;
    });
    EXPECT_EQ(rc, -503);
    EXPECT_EQ(q, nullptr);
    vrn_free_double(&p);
}

TEST_F(InstanceTest, ThreadsMakeAndFreeLargeBlocksAtOnce)
{
    const int rounds = 64;
    std::vector<double> sums(rounds, 0.0);
#pragma omp parallel for num_threads(4) schedule(dynamic)
    for (int r = 0; r < rounds; ++r) {
        VrnWork<double> w(vc, kLarge + r);
        for (int64_t i = 0; i < kLarge + r; ++i) w[i] += static_cast<double>(r);
        double s = 0.0;
        for (int64_t i = 0; i < kLarge + r; ++i) s += w[i];
        sums[r] = s;
    }
    for (int r = 0; r < rounds; ++r) EXPECT_EQ(sums[r], static_cast<double>(r) * static_cast<double>(kLarge + r));
}

namespace {

// Every zero-filled block of the family is a mapping while the test runs.
class EveryBlockMapped : public ::testing::Test {
protected:
    void SetUp() override
    {
        vrnTestSetDirectFrom(1);
        ASSERT_EQ(VR_new(&vc), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
    }
    void TearDown() override
    {
        VR_free(&vc);
        vrnTestSetDirectFrom(0);
    }

    // min sum_i (x_i - i)^2  s.t.  sum_i x_i <= sum_i i - shift * n, x in [-10, 100]:
    // the multiplier of the sum is 2 shift, x_i = i - shift, optimum n shift^2.
    void build()
    {
        std::vector<int> all(kN), one(kN, 0);
        std::vector<double> lo(kN, -10.0), up(kN, 100.0), lin(kN), quad(kN, 1.0), coef(kN, 1.0);
        double constant = 0.0;
        for (int i = 0; i < kN; ++i) {
            all[i] = i;
            lin[i] = -2.0 * i;
            constant += double(i) * i;
        }
        ASSERT_EQ(VR_add_vars(vc, kN, nullptr), 0);
        ASSERT_EQ(VR_set_var_lobnds_all(vc, lo.data()), 0);
        ASSERT_EQ(VR_set_var_upbnds_all(vc, up.data()), 0);
        ASSERT_EQ(VR_add_obj_quadratic_struct(vc, kN, all.data(), all.data(), quad.data()), 0);
        ASSERT_EQ(VR_add_obj_linear_struct(vc, kN, all.data(), lin.data()), 0);
        ASSERT_EQ(VR_add_obj_constant(vc, constant), 0);
        ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
        ASSERT_EQ(VR_add_con_linear_struct(vc, kN, one.data(), all.data(), coef.data()), 0);
    }
    void setShift(double shift)
    {
        const double bound = kN * (kN - 1) / 2.0 - shift * kN;
        ASSERT_EQ(VR_set_con_upbnds_all(vc, &bound), 0);
    }
    double solve()
    {
        EXPECT_EQ(VR_solve(vc), VR_RC_OPTIMAL);
        double obj = 0.0;
        EXPECT_EQ(VR_get_obj_value(vc, &obj), 0);
        return obj;
    }

    static constexpr int kN = 30;
    VR_context *vc = nullptr;
};

}  // namespace

TEST_F(EveryBlockMapped, ContinuousSolvesEditsAndReSolves)
{
    build();
    setShift(1.0);
    for (int alg : {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG, VR_ALG_ACT_CG, VR_ALG_ACT_SQP}) {
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, alg), 0);
        EXPECT_NEAR(solve(), kN * 1.0, 1e-5) << alg;
    }
    setShift(2.0);
    EXPECT_NEAR(solve(), kN * 4.0, 1e-5);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_HESSOPT, VR_HESSOPT_LBFGS), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, VR_ALG_BAR_DIRECT), 0);
    EXPECT_NEAR(solve(), kN * 4.0, 1e-4);
}

// Binding of the BLAS layer: the warnings for each blasoption
// value and for an empty, unopenable or incomplete blasoptionlib, the road
// that the kernels take after binding, and the release of a loaded library.
// The libraries for choice 2 are the fake ones of fakeblas/ (built by
// fakeblas.cmake), which count their calls and compute nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/timers.h"
#include "dense_test_util.h"
#include "linalg/blas_kernels.h"
#include "linalg/blas_layer.h"
#include "mkl/mkl_cblas.h"

namespace {

using dense_test::Instance;

constexpr const char *kChangeTo0 = "         Changing blasoption to 0.\n";
constexpr const char *kChangeTo1 = "         Changing blasoption to 1.\n";

// Access to a fake library's call counters through its own handle.
struct FakeLib {
    explicit FakeLib(const char *path) : path(path)
    {
        handle = path != nullptr ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (handle != nullptr) {
            calls_ = reinterpret_cast<int (*)(const char *)>(dlsym(handle, "fakeblas_calls"));
            reset_ = reinterpret_cast<void (*)()>(dlsym(handle, "fakeblas_reset"));
            layout_ = reinterpret_cast<int (*)()>(dlsym(handle, "fakeblas_last_layout"));
            reset_();
        }
    }
    ~FakeLib()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
    int calls(const char *name) const { return calls_(name); }
    int lastLayout() const { return layout_(); }

    const char *path;
    void *handle = nullptr;

private:
    int (*calls_)(const char *) = nullptr;
    void (*reset_)() = nullptr;
    int (*layout_)() = nullptr;
};

#if defined(VRN_FAKEBLAS_FULL) && defined(VRN_FAKEBLAS_NO_IDAMAX) && defined(VRN_FAKEBLAS_NO_DGEMM)
constexpr const char *kFakeFull = VRN_FAKEBLAS_FULL;
constexpr const char *kFakeNoIdamax = VRN_FAKEBLAS_NO_IDAMAX;
constexpr const char *kFakeNoDgemm = VRN_FAKEBLAS_NO_DGEMM;
#define VRN_REQUIRE_FAKEBLAS()
#else
constexpr const char *kFakeFull = nullptr;
constexpr const char *kFakeNoIdamax = nullptr;
constexpr const char *kFakeNoDgemm = nullptr;
#define VRN_REQUIRE_FAKEBLAS() \
    GTEST_SKIP() << "fake BLAS libraries not built (include tests/linalg/fakeblas.cmake)"
#endif

TEST(DenseBlasBinding, UnboundInstanceRunsOwnLoops)
{
    Instance vc;
    EXPECT_EQ(vc->blas_loaded, 0);
    EXPECT_EQ(vc->blas_lib, nullptr);
    EXPECT_EQ(vc->blasoption_used, 0);
    // Even with a working choice of 1, an unbound instance stays on its loops.
    vc->blasoption_used = 1;
    double x[] = {1, 2, 3}, y[] = {4, 5, 6};
    int64_t before = vrnmkl::testCallCount();
    EXPECT_EQ(cddot(vc, 3, x, 1, y, 1), 32.0);
    EXPECT_EQ(vrnmkl::testCallCount(), before);
}

TEST(DenseBlasBinding, ChoiceOneBindsMklSilently)
{
    Instance vc;
    vc.bind(1);
    EXPECT_EQ(vc.out, "");
    EXPECT_EQ(vc->blas_loaded, 1);
    EXPECT_EQ(vc->blasoption_used, 1);
    EXPECT_EQ(vc->blas_lib, nullptr);
    double x[] = {1, 2, 3}, y[] = {4, 5, 6};
    int64_t before = vrnmkl::testCallCount();
    EXPECT_EQ(cddot(vc, 3, x, 1, y, 1), 32.0);
    cdscal(vc, 3, 2.0, x, 1);
    EXPECT_EQ(vrnmkl::testCallCount(), before + 2);
    // cidamax always runs its own loop.
    EXPECT_EQ(cidamax(vc, 3, x, 1), 2);
    EXPECT_EQ(vrnmkl::testCallCount(), before + 2);
    // Automatic (-1) resolves to 1.
    Instance vc2;
    vc2.bind(-1);
    EXPECT_EQ(vc2.out, "");
    EXPECT_EQ(vc2->blasoption_used, 1);
}

TEST(DenseBlasBinding, ChoiceFourFallsBackToMkl)
{
    Instance vc;
    vc.bind(4);
    EXPECT_EQ(vc.out, std::string("WARNING: Apple Accelerate not available on this platform (blasoption=4).\n") +
                          kChangeTo1);
    EXPECT_EQ(vc->blasoption_used, 1);
    // A kernel that still finds 4 (the working choice set again later in the
    // solve) takes MKL, except cdscal.
    vc->blasoption_used = 4;
    double x[] = {1, 2, 3}, y[] = {4, 5, 6};
    int64_t before = vrnmkl::testCallCount();
    cddot(vc, 3, x, 1, y, 1);
    EXPECT_EQ(vrnmkl::testCallCount(), before + 1);
    cdscal(vc, 3, 2.0, x, 1);
    cdscal_nnzint(vc, 3, 2.0, x, 1);
    EXPECT_EQ(vrnmkl::testCallCount(), before + 1);
    EXPECT_EQ(x[2], 12.0);
    // A second binding of the same instance prints nothing.
    vc.out.clear();
    vc->blasoption_used = 4;
    initBlasLapack(vc, &vc->blasoption_used, nullptr, &vc->blas_loaded, &vc->blas_lib);
    EXPECT_EQ(vc.out, "");
}

TEST(DenseBlasBinding, ChoiceNineFallsBackToOwnLoops)
{
    Instance vc;
    vc.bind(9);
    EXPECT_EQ(vc.out, std::string("WARNING: CUBLAS not available on this platform (blasoption=9).\n") + kChangeTo0);
    EXPECT_EQ(vc->blasoption_used, 0);
    EXPECT_EQ(vc->blas_lib, nullptr);
}

TEST(DenseBlasBinding, ChoicesZeroThreeAndOthersBindNothing)
{
    for (int choice : {0, 3, 5, 17, -5}) {
        Instance vc;
        vc.bind(choice);
        EXPECT_EQ(vc.out, "") << choice;
        EXPECT_EQ(vc->blasoption_used, choice);
        EXPECT_EQ(vc->blas_loaded, 1);
        EXPECT_EQ(vc->blas_lib, nullptr);
        double x[] = {1, 2, 3}, y[] = {4, 5, 6};
        int64_t before = vrnmkl::testCallCount();
        EXPECT_EQ(cddot(vc, 3, x, 1, y, 1), 32.0);
        EXPECT_EQ(vrnmkl::testCallCount(), before) << choice;
    }
}

TEST(DenseBlasBinding, ChoiceTwoWithoutLibrary)
{
    for (const char *name : {static_cast<const char *>(nullptr), ""}) {
        Instance vc;
        if (name != nullptr)
            vc->opt.blasoptionlib = vrn_strdup(vc, name);
        vc.bind(2);
        EXPECT_EQ(vc.out, std::string("WARNING: Option blasoption=2 but blasoptionlib not specified.\n") + kChangeTo0);
        EXPECT_EQ(vc->blasoption_used, 0);
        ASSERT_NE(vc->blas_lib, nullptr);  // the empty record stays
        EXPECT_EQ(vc->blas_lib->handle, nullptr);
        double x[] = {1, 2, 3}, y[] = {4, 5, 6};
        EXPECT_EQ(cddot(vc, 3, x, 1, y, 1), 32.0);
    }
}

TEST(DenseBlasBinding, ChoiceTwoWithUnopenableLibrary)
{
    const char *name = "/nonexistent/dir/libnoblas.so";
    {
        Instance vc;
        vc.bind(2, name);
        EXPECT_EQ(vc.out, std::string("WARNING: Failed to load BLAS library '") + name + "'.\n" + kChangeTo0);
        EXPECT_EQ(vc->blasoption_used, 0);
    }
    {
        // At debug level 2 the loader's reason comes first.
        Instance vc;
        vc->opt.debug = 2;
        vc.bind(2, name);
        std::string expectedTail = std::string("WARNING: Failed to load BLAS library '") + name + "'.\n" + kChangeTo0;
        std::string head = std::string("--- Debug: dynamically loading library '") + name + "'\n--- Debug: dlerror(): ";
        EXPECT_EQ(vc.out.rfind(head, 0), 0u) << vc.out;
        ASSERT_GE(vc.out.size(), expectedTail.size());
        EXPECT_EQ(vc.out.substr(vc.out.size() - expectedTail.size()), expectedTail);
        EXPECT_NE(vc.out.find("libnoblas.so"), std::string::npos);
    }
}

TEST(DenseBlasBinding, FullLibraryReceivesTheCalls)
{
    VRN_REQUIRE_FAKEBLAS();
    FakeLib fake(kFakeFull);
    ASSERT_NE(fake.handle, nullptr);
    Instance vc;
    vc.bind(2, kFakeFull);
    EXPECT_EQ(vc.out, "");
    EXPECT_EQ(vc->blasoption_used, 2);
    ASSERT_NE(vc->blas_lib, nullptr);
    EXPECT_NE(vc->blas_lib->handle, nullptr);

    std::vector<double> A(16, 1.0), x(4, 1.0), y(4, 1.0);
    int n = 4, k = 1, ld = 4, inc = 1;
    double one = 1.0;
    EXPECT_EQ(cdasum(vc, 4, x.data(), 1), -7.0);
    EXPECT_EQ(cddot(vc, 4, x.data(), 1, y.data(), 1), -7.0);
    EXPECT_EQ(cdnrm2(vc, 4, x.data(), 1), -7.0);
    cdaxpy(vc, 4, 2.0, x.data(), 1, y.data(), 1);
    cdcopy(vc, 4, x.data(), 1, y.data(), 1);
    cdscal(vc, 4, 2.0, x.data(), 1);
    cdscal_nnzint(vc, 4, 2.0, x.data(), 1);
    cdswap(vc, 4, x.data(), 1, y.data(), 1);
    EXPECT_EQ(x[0], 1.0);  // nothing computed: the fake library ran
    EXPECT_EQ(cidamax(vc, 4, x.data(), 1), 0);
    cdgemv(vc, 1, &n, &n, &one, A.data(), &ld, x.data(), &inc, &one, y.data(), &inc);
    EXPECT_EQ(fake.lastLayout(), 102);
    cdgemv_rowwise(vc, 1, 4, 4, 1.0, A.data(), 4, 4, x.data(), 1, 1.0, y.data(), 1);
    EXPECT_EQ(fake.lastLayout(), 101);
    cdtpsv(vc, 1, 1, 2, &n, A.data(), x.data(), &inc);
    cdtrmv(vc, 1, 1, 2, &n, A.data(), &ld, x.data(), &inc);
    cdger(vc, &n, &n, &one, x.data(), &inc, y.data(), &inc, A.data(), &ld);
    cdspmv(vc, 1, &n, &one, A.data(), x.data(), &inc, &one, y.data(), &inc);
    cdsbmv(vc, 1, &n, &k, &one, A.data(), &ld, x.data(), &inc, &one, y.data(), &inc);
    cdgemm(vc, 1, 1, &n, &n, &n, &one, A.data(), &ld, A.data(), &ld, &one, A.data(), &ld);
    cdtrmm(vc, 1, 1, 1, 2, &n, &n, &one, A.data(), &ld, A.data(), &ld);
    cdtrsm(vc, 1, 1, 1, 2, &n, &n, &one, A.data(), &ld, A.data(), &ld);
    cdsyrk(vc, 1, 1, &n, &n, &one, A.data(), &ld, &one, A.data(), &ld);
    EXPECT_EQ(fake.lastLayout(), 102);

    for (const char *entry : {"dasum", "ddot", "dnrm2", "daxpy", "dcopy", "dswap", "dtpsv", "dtrmv", "dger",
                              "dspmv", "dsbmv", "dgemm", "dtrmm", "dtrsm", "dsyrk"})
        EXPECT_EQ(fake.calls(entry), 1) << entry;
    EXPECT_EQ(fake.calls("dscal"), 2);
    EXPECT_EQ(fake.calls("dgemv"), 2);
    EXPECT_EQ(fake.calls("idamax"), 0);

    // Quick returns and bad arguments never reach the library.
    int lda1 = 1;
    cdgemv(vc, 1, &n, &n, &one, A.data(), &lda1, x.data(), &inc, &one, y.data(), &inc);
    cdaxpy(vc, 4, 0.0, x.data(), 1, y.data(), 1);
    EXPECT_EQ(fake.calls("dgemv"), 2);
    EXPECT_EQ(fake.calls("daxpy"), 1);

    // Choice 4 with a record still in place: cdscal goes to the library.
    vc->blasoption_used = 4;
    cdscal(vc, 4, 2.0, x.data(), 1);
    EXPECT_EQ(fake.calls("dscal"), 3);
}

TEST(DenseBlasBinding, LibraryWithoutIdamaxBindsSilently)
{
    VRN_REQUIRE_FAKEBLAS();
    Instance vc;
    vc.bind(2, kFakeNoIdamax);
    EXPECT_EQ(vc.out, "");
    EXPECT_EQ(vc->blasoption_used, 2);
    ASSERT_NE(vc->blas_lib, nullptr);
    EXPECT_EQ(vc->blas_lib->idamax, nullptr);
    EXPECT_NE(vc->blas_lib->dsyrk, nullptr);
}

TEST(DenseBlasBinding, LibraryWithoutDgemmSendsOnlyDgemmToOwnLoops)
{
    VRN_REQUIRE_FAKEBLAS();
    FakeLib fake(kFakeNoDgemm);
    ASSERT_NE(fake.handle, nullptr);
    Instance vc;
    vc.bind(2, kFakeNoDgemm);
    EXPECT_EQ(vc.out, std::string("WARNING: Failed to load all BLAS functions in library '") + kFakeNoDgemm +
                          "'.\n         Missing BLAS functions will use Vorano internal BLAS.\n");
    EXPECT_EQ(vc->blasoption_used, 2);

    // dgemm is computed by the own loops.
    double A[] = {1, 2, 3, 4}, B[] = {5, 6, 7, 8}, C[] = {0, 0, 0, 0};
    int n = 2;
    double one = 1.0, zero = 0.0;
    cdgemm(vc, 1, 1, &n, &n, &n, &one, A, &n, B, &n, &zero, C, &n);
    EXPECT_EQ(C[0], 23.0);
    EXPECT_EQ(C[1], 34.0);
    EXPECT_EQ(C[2], 31.0);
    EXPECT_EQ(C[3], 46.0);
    // The other entries reach the library.
    EXPECT_EQ(cddot(vc, 2, A, 1, B, 1), -7.0);
    cdsyrk(vc, 1, 1, &n, &n, &one, A, &n, &one, C, &n);
    EXPECT_EQ(fake.calls("ddot"), 1);
    EXPECT_EQ(fake.calls("dsyrk"), 1);
    EXPECT_EQ(C[3], 46.0);
}

TEST(DenseBlasBinding, DebugTwoTracesTheLoad)
{
    VRN_REQUIRE_FAKEBLAS();
    Instance vc;
    vc->opt.debug = 2;
    vc.bind(2, kFakeNoDgemm);
    std::string lib = kFakeNoDgemm;
    EXPECT_EQ(vc.out, "--- Debug: dynamically loading library '" + lib + "'\n" + "--- Debug: loaded '" + lib + "'\n" +
                          "--- Debug: failed to find 'VR_dgemm' in '" + lib + "'\n" +
                          "WARNING: Failed to load all BLAS functions in library '" + lib + "'.\n" +
                          "         Missing BLAS functions will use Vorano internal BLAS.\n");
    // A missing idamax is neither reported nor counted.
    Instance vc2;
    vc2->opt.debug = 2;
    vc2.bind(2, kFakeNoIdamax);
    EXPECT_EQ(vc2.out.find("failed to find"), std::string::npos);
    EXPECT_EQ(vc2.out.find("WARNING"), std::string::npos);
}

TEST(DenseBlasBinding, LongLibraryNameHasNoFixedLimit)
{
    VRN_REQUIRE_FAKEBLAS();
    // The same library reached through a path of well over 1000 characters.
    std::string full = kFakeFull;
    size_t slash = full.rfind('/');
    ASSERT_NE(slash, std::string::npos);
    std::string longName = full.substr(0, slash);
    while (longName.size() < 1500)
        longName += "/.";
    longName += full.substr(slash);
    ASSERT_GT(longName.size(), 1500u);
    Instance vc;
    vc.bind(2, longName.c_str());
    EXPECT_EQ(vc.out, "");
    EXPECT_EQ(vc->blasoption_used, 2);
    ASSERT_NE(vc->blas_lib, nullptr);
    EXPECT_NE(vc->blas_lib->ddot, nullptr);
    double x[] = {1, 2};
    EXPECT_EQ(cddot(vc, 2, x, 1, x, 1), -7.0);
}

TEST(DenseBlasBinding, RebindAndRelease)
{
    VRN_REQUIRE_FAKEBLAS();
    Instance vc;
    vc.bind(2, kFakeFull);
    ASSERT_NE(vc->blas_lib, nullptr);
    // A later solve keeps the binding and the library.
    DynBlasFnPtrs *record = vc->blas_lib;
    vc.out.clear();
    vc->blasoption_used = 2;
    initBlasLapack(vc, &vc->blasoption_used, vc->opt.blasoptionlib, &vc->blas_loaded, &vc->blas_lib);
    EXPECT_EQ(vc->blas_lib, record);
    EXPECT_EQ(vc.out, "");

    // Choice 2 set through the integer setter after a solve with 0 leaves the
    // instance bound without a record: own loops.
    Instance vc0;
    vc0.bind(0);
    vc0->opt.blasoption = 2;
    vc0->blasoption_used = 2;
    initBlasLapack(vc0, &vc0->blasoption_used, nullptr, &vc0->blas_loaded, &vc0->blas_lib);
    EXPECT_EQ(vc0->blas_lib, nullptr);
    double x[] = {1, 2};
    EXPECT_EQ(cddot(vc0, 2, x, 1, x, 1), 5.0);

    // Clearing the bound flag (as setting blasoptionlib does) binds again and
    // releases the earlier record first.
    vc.bind(2, kFakeNoIdamax);
    ASSERT_NE(vc->blas_lib, nullptr);
    EXPECT_EQ(vc->blas_lib->idamax, nullptr);
    vc.bind(0);  // bound already: stays as it is
    EXPECT_NE(vc->blas_lib, nullptr);
    vc->blas_loaded = 0;
    vc.bind(3);
    EXPECT_EQ(vc->blas_lib, nullptr);

    // endBlasLapack releases whatever the flag says, and accepts an empty slot.
    vc.bind(2, kFakeFull);
    ASSERT_NE(vc->blas_lib, nullptr);
    endBlasLapack(0, &vc->blas_lib);
    EXPECT_EQ(vc->blas_lib, nullptr);
    endBlasLapack(1, &vc->blas_lib);
    EXPECT_EQ(vc->blas_lib, nullptr);
}

TEST(DenseBlasBinding, LoadDynFnPtrsReportsCompleteness)
{
    VRN_REQUIRE_FAKEBLAS();
    Instance vc;
    DynBlasFnPtrs record{};
    record.handle = dlopen(kFakeNoIdamax, RTLD_NOW);
    ASSERT_NE(record.handle, nullptr);
    EXPECT_EQ(loadDynFnPtrs(vc, 2, kFakeNoIdamax, &record), 1);
    dlclose(record.handle);
    DynBlasFnPtrs record2{};
    record2.handle = dlopen(kFakeNoDgemm, RTLD_NOW);
    ASSERT_NE(record2.handle, nullptr);
    EXPECT_EQ(loadDynFnPtrs(vc, 2, kFakeNoDgemm, &record2), 0);
    EXPECT_EQ(record2.dgemm, nullptr);
    EXPECT_NE(record2.dgemv, nullptr);
    dlclose(record2.handle);
}

// The MKL stand-in refuses what OpenBLAS's 32-bit interface cannot take, so
// that the kernel runs its own loops instead; nothing is read or written.
TEST(DenseBlasBinding, MklStandInRefusesCountsBeyond32Bits)
{
    const int64_t big = int64_t{1} << 31;
    double r = 0.0;
    EXPECT_FALSE(vrnmkl::cblas_dscal(big, 2.0, nullptr, 1));
    EXPECT_FALSE(vrnmkl::cblas_ddot(big, nullptr, 1, nullptr, 1, &r));
    EXPECT_FALSE(vrnmkl::cblas_dcopy(3, nullptr, big, nullptr, 1));
    // A negative stride whose far end lies beyond 32-bit addressing.
    EXPECT_FALSE(vrnmkl::cblas_daxpy(70000, 1.0, nullptr, -40000, nullptr, 1));
    EXPECT_FALSE(vrnmkl::cblas_dgemv(vrnmkl::CblasColMajor, vrnmkl::CblasNoTrans, 2, 2, 1.0, nullptr, big, nullptr,
                                     1, 0.0, nullptr, 1));
    EXPECT_FALSE(vrnmkl::cblas_dgemm(vrnmkl::CblasColMajor, vrnmkl::CblasNoTrans, vrnmkl::CblasNoTrans, 2, 2, 2, 1.0,
                                     nullptr, 2, nullptr, 2, 0.0, nullptr, big));
    EXPECT_FALSE(vrnmkl::cblas_dtrsm(vrnmkl::CblasColMajor, vrnmkl::CblasLeft, vrnmkl::CblasUpper, vrnmkl::CblasNoTrans,
                                     vrnmkl::CblasNonUnit, big, 1, 1.0, nullptr, 1, nullptr, 1));
    EXPECT_FALSE(vrnmkl::cblas_dsyrk(vrnmkl::CblasColMajor, vrnmkl::CblasUpper, vrnmkl::CblasNoTrans, 2, big, 1.0,
                                     nullptr, 2, 0.0, nullptr, 2));
    // Within range it computes.
    double x[] = {1.0, 2.0};
    EXPECT_TRUE(vrnmkl::cblas_ddot(2, x, 1, x, 1, &r));
    EXPECT_EQ(r, 5.0);
}

// Kernels of one instance may run concurrently: the debug-1 counter and the
// slot-8 time accumulate without losing calls.
TEST(DenseBlasBinding, ConcurrentProfiling)
{
    Instance vc;
    vc.bind(1);
    vc->opt.debug = 1;
    std::vector<double> x(1000, 1.0);
    const int calls = 4000;
    double total = 0.0;
#pragma omp parallel for num_threads(4) reduction(+ : total)
    for (int i = 0; i < calls; ++i)
        total += cddot(vc, 1000, x.data(), 1, x.data(), 1) + cdnrm2(vc, 1000, x.data(), 1);
    EXPECT_NEAR(total, calls * (1000.0 + std::sqrt(1000.0)), 1e-6 * total);
    EXPECT_EQ(vc->num_blas_calls, 2 * calls);
    EXPECT_GT(vc->timers->wall_sum[VRN_WT_BLAS], 0.0f);
}

}  // namespace

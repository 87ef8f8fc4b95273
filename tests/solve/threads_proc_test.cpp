// Thread set-up changes the process's OpenMP and math-library settings, so
// these tests run in a program of their own.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <climits>
#include <string>

#include "core/cpu_info.h"
#include "core/threads.h"
#include "core/context.h"
#include "core/instance.h"
#include "mkl_service/mkl_service.h"
#include "common/instance_fixture.h"
#include "common/nlp_problems.h"

namespace {

using vrtest::Captured;

class ThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->opt.outlev = 1;
        vc->opt.numthreads = -1;
        vc->opt.ms_numthreads = 0;
        vc->opt.mip_numthreads = 0;
        vc->opt.blas_numthreads = 0;
        vc->opt.linsolver_numthreads = 0;
        vc->opt.conic_numthreads = 0;
        vc->opt.ms_enable = 0;
        vc->opt.mip_multistart = 0;
        vc->opt.mip_method = 0;
        vc->opt.mip_relaxable = 1;
        vc->opt.tuner = 0;
        vc->opt.algorithm = 0;
        vc->opt.bar_conic_enable = 0;
        vc->opt.cpuplatform = -1;
        vc->opt.linsolver = 0;
        vc->is_mip = 0;
    }
    void TearDown() override { VRN_free(&vc); }
    int processors() const { return std::max(omp_get_num_procs(), 1); }
    VR_context *vc = nullptr;
    Captured out;
};

}  // namespace

TEST_F(ThreadsTest, AutomaticParallelismFromTenThousandVariablesAndConstraints)
{
    vc->num_vars = 5000;
    vc->num_cons = 4999;
    VrnThreadPlan plan = vrnPlanThreads(vc, 32, 7);
    EXPECT_EQ(plan.num_threads, 1);
    EXPECT_EQ(plan.announce, 0);
    vc->num_cons = 5000;
    plan = vrnPlanThreads(vc, 32, 7);
    EXPECT_EQ(plan.num_threads, 16);
    EXPECT_EQ(plan.omp_threads, 16);
    EXPECT_EQ(plan.mkl_threads, 16);
    EXPECT_EQ(plan.announce, 1);
    EXPECT_EQ(vrnPlanThreads(vc, 3, 7).num_threads, 3);
}

TEST_F(ThreadsTest, SetUpAppliesThePlanOnceAndAnnouncesIt)
{
    vc->num_vars = 5000;
    vc->num_cons = 5000;
    initThreading(vc, &vc->threads_initialised);
    const int n = std::min(processors(), 16);
    EXPECT_EQ(vc->threads_initialised, 1);
    EXPECT_EQ(vc->num_threads, n);
    EXPECT_EQ(omp_get_max_threads(), n);
    EXPECT_EQ(getNumThreads(), n);
    EXPECT_EQ(mkl_get_max_threads(), n);
    EXPECT_EQ(omp_get_dynamic(), 0);
    EXPECT_EQ(omp_get_max_active_levels(), 1);
    EXPECT_EQ(mkl_get_dynamic(), 0);
    EXPECT_EQ(out.text, n == 1 ? std::string("Vorano using 1 thread.\n")
                               : "Vorano using up to " + std::to_string(n) + " threads.\n");
    EXPECT_EQ(vc->cpu_info_filled, 1);
    EXPECT_EQ(vc->cpu_info.num_procs, processors());

    // A second solve of the instance leaves everything as it is.
    out.text.clear();
    vc->opt.numthreads = 3;
    omp_set_num_threads(5);
    initThreading(vc, &vc->threads_initialised);
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(vc->num_threads, n);
    EXPECT_EQ(omp_get_max_threads(), 5);
}

TEST_F(ThreadsTest, SmallProblemRunsSeriallyWithoutMessage)
{
    vc->num_vars = 5000;
    vc->num_cons = 4999;
    initThreading(vc, &vc->threads_initialised);
    EXPECT_EQ(vc->num_threads, 1);
    EXPECT_EQ(omp_get_max_threads(), 1);
    EXPECT_EQ(out.text, "");
}

TEST_F(ThreadsTest, ExplicitCountsAndMultistart)
{
    vc->opt.numthreads = 4;
    EXPECT_EQ(vrnPlanThreads(vc, 32, 7).num_threads, 4);
    // Multistart on with its own count: two threads.
    vc->opt.ms_enable = 1;
    vc->opt.ms_numthreads = 2;
    VrnThreadPlan plan = vrnPlanThreads(vc, 32, 7);
    EXPECT_EQ(plan.num_threads, 2);
    // Multistart runs its own loop: the math library stays serial.
    EXPECT_EQ(plan.mkl_threads, 1);
    // The mixed-integer multistart applies with MISQP, or the automatic
    // method on a problem that is not relaxable.
    vc->opt.ms_enable = 0;
    vc->opt.mip_multistart = 1;
    vc->opt.mip_method = 3;
    EXPECT_EQ(vrnPlanThreads(vc, 32, 7).num_threads, 2);
    vc->opt.mip_method = 0;
    vc->opt.mip_relaxable = 0;
    EXPECT_EQ(vrnPlanThreads(vc, 32, 7).num_threads, 2);
    vc->opt.mip_relaxable = 1;
    EXPECT_EQ(vrnPlanThreads(vc, 32, 7).num_threads, 4);
    // numthreads 0: the runtime's own default.
    vc->opt.mip_multistart = 0;
    vc->opt.numthreads = 0;
    EXPECT_EQ(vrnPlanThreads(vc, 32, 7).num_threads, 7);
}

TEST_F(ThreadsTest, OwnParallelLoopsKeepTheMathLibrarySerial)
{
    vc->opt.numthreads = 6;
    for (int which = 0; which < 3; ++which) {
        vc->opt.tuner = which == 0;
        vc->opt.algorithm = which == 1 ? 5 : 0;
        vc->opt.ms_enable = which == 2;
        const VrnThreadPlan plan = vrnPlanThreads(vc, 32, 7);
        EXPECT_EQ(plan.num_threads, 6) << which;
        EXPECT_EQ(plan.mkl_threads, 1) << which;
    }
}

TEST_F(ThreadsTest, AutomaticParallelismInsideTheOwnLoops)
{
    vc->opt.tuner = 1;
    EXPECT_EQ(vrnAutoParallel(vc), 1);
    struct Case {
        const char *name;
        void (*arrange)(VR_context *);
    } serial[] = {
        {"BLAS threads with a BLAS library", [](VR_context *v) {
             v->opt.blas_numthreads = 2;
             v->blasoption_used = 1;
         }},
        {"parallel linear solver threads", [](VR_context *v) {
             v->opt.linsolver_numthreads = 2;
             v->opt.linsolver = 6;
         }},
        {"multistart threads", [](VR_context *v) {
             v->opt.ms_numthreads = 2;
             v->opt.ms_enable = 1;
         }},
        {"cone threads", [](VR_context *v) {
             v->opt.conic_numthreads = 2;
             v->opt.bar_conic_enable = 1;
         }},
    };
    for (const Case &c : serial) {
        // A fresh instance for each case.
        VRN_free(&vc);
        SetUp();
        vc->opt.tuner = 1;
        c.arrange(vc);
        EXPECT_EQ(vrnAutoParallel(vc), 0) << c.name;
    }
    VRN_free(&vc);
    SetUp();
    // BLAS threads without a BLAS library in force do not count.
    vc->opt.tuner = 1;
    vc->opt.blas_numthreads = 2;
    vc->blasoption_used = 0;
    EXPECT_EQ(vrnAutoParallel(vc), 1);
}

TEST_F(ThreadsTest, MixedIntegerEngineTakesTheOpenMPThreads)
{
    vc->is_mip = 1;
    vc->opt.mip_method = 1;
    struct Case {
        int mipThreads, threads, expected;
    } cases[] = {{3, 5, 3}, {0, 5, 5}, {0, -1, 8}, {0, 0, 8}};
    for (const Case &c : cases) {
        vc->opt.mip_numthreads = c.mipThreads;
        vc->opt.numthreads = c.threads;
        const VrnThreadPlan plan = vrnPlanThreads(vc, 32, 7);
        EXPECT_EQ(plan.omp_threads, c.expected);
        EXPECT_EQ(plan.num_threads, 1);
        EXPECT_EQ(plan.mkl_threads, 1);
        EXPECT_EQ(plan.announce, 0);
    }
    EXPECT_EQ(vrnPlanThreads(vc, 2, 7).omp_threads, 2);
    // The automatic method counts as branch and bound on a relaxable problem.
    vc->opt.mip_method = 0;
    EXPECT_EQ(vrnPlanThreads(vc, 32, 7).omp_threads, 8);

    vc->opt.mip_numthreads = 3;
    initThreading(vc, &vc->threads_initialised);
    EXPECT_EQ(omp_get_max_threads(), 3);
    EXPECT_EQ(vc->num_threads, 1);
    EXPECT_EQ(mkl_get_max_threads(), 1);
}

TEST_F(ThreadsTest, DomainCounts)
{
    vc->opt.numthreads = 2;
    vc->opt.blas_numthreads = 3;
    vc->opt.linsolver_numthreads = 5;
    initThreading(vc, &vc->threads_initialised);
    EXPECT_EQ(mkl_get_max_threads(), 2);
    EXPECT_EQ(mkl_domain_get_max_threads(MKL_DOMAIN_BLAS), 3);
    EXPECT_EQ(mkl_domain_get_max_threads(MKL_DOMAIN_PARDISO), 5);
}

TEST(ReproducibilityBranch, ByPlatformOption)
{
    struct Case {
        int platform, autoBranch, amd, avx, avx2, expected;
    } cases[] = {
        {1, 8, 0, 1, 1, 3},  {2, 8, 0, 1, 1, 4},   {3, 8, 1, 0, 0, 9},  {4, 2, 1, 0, 0, 10},
        {5, 8, 0, 1, 1, 12}, {0, 14, 0, 1, 1, 10}, {0, 7, 0, 1, 1, 7},
        // automatic: an AMD processor on the generic branch gets its best one
        {-1, 2, 1, 1, 1, 10}, {-1, 2, 1, 1, 0, 9}, {-1, 2, 1, 0, 0, 4},
        {-1, 2, 0, 1, 1, 2},  {-1, 7, 1, 1, 1, 7}, {-1, 12, 0, 1, 1, 10},
        {9, 12, 0, 1, 1, 10},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vrnChooseCbwrBranch(c.platform, c.autoBranch, c.amd, c.avx, c.avx2), c.expected)
            << "cpuplatform " << c.platform << " auto " << c.autoBranch;
}

TEST_F(ThreadsTest, PlatformOptionSetsTheBranchWhateverTheProcessor)
{
    vc->opt.cpuplatform = 3;
    initThreading(vc, &vc->threads_initialised);
    EXPECT_EQ(mkl_cbwr_get_branch(), 9);
    EXPECT_EQ(vc->cpu_info.mkl_branch, std::min(mkl_cbwr_get_auto_branch(), 10));
}

TEST_F(ThreadsTest, SubInstanceOfASetUpParentLeavesTheProcessAlone)
{
    omp_set_num_threads(3);
    vc->opt.numthreads = 6;
    vc->threads_initialised = 1;  // inherited from the parent
    initThreading(vc, &vc->threads_initialised);
    EXPECT_EQ(omp_get_max_threads(), 3);
    EXPECT_EQ(vc->num_threads, 0);
    // The processor record is the instance's own all the same.
    EXPECT_EQ(vc->cpu_info_filled, 1);
}

TEST_F(ThreadsTest, ProcessorInformation)
{
    VrnCpuInfo info{};
    EXPECT_EQ(cpuStoreInfo(vc, &info), processors());
    EXPECT_EQ(info.is_intel, cpuIsIntel());
    EXPECT_EQ(info.is_amd, cpuIsAMD());
    EXPECT_FALSE(info.is_intel && info.is_amd);
    uint32_t a, b, c, d;
    EXPECT_EQ(cpuGetID(vc, 0, 0, &a, &b, &c, &d), 0);
    EXPECT_EQ(std::string(info.vendor).size() <= 12, true);
#if defined(__x86_64__)
    // Every x86-64 processor has SSE2, and its vendor text is 12 characters.
    EXPECT_EQ(info.sse2, 1);
    EXPECT_EQ(std::string(info.vendor).size(), 12u);
#endif
    cpuPrintInfo(vc);
    const std::string expected = "---------------------------------------\nCPU Information\nvendor: " +
                                 std::string(info.vendor) + "\nmodel:  " + std::string(info.brand) +
                                 "\nNumber of processors = " + std::to_string(info.num_procs) +
                                 "\nHyper threaded: " + std::to_string(info.hyper_threading) +
                                 "\nSSE:    " + std::to_string(info.sse) + "\nSSE2:   " + std::to_string(info.sse2) +
                                 "\nSSE3:   " + std::to_string(info.sse3) + "\nSSE41:  " +
                                 std::to_string(info.sse41) + "\nSSE42:  " + std::to_string(info.sse42) +
                                 "\nAVX:    " + std::to_string(info.avx) + "\nAVX2:   " + std::to_string(info.avx2) +
                                 "\n---------------------------------------\n";
    EXPECT_EQ(out.text, expected);
}

// Every thread-count option takes any positive integer. The OpenMP runtime
// ends the process when it cannot make the team it is asked for, so the
// largest legal counts must reach it capped, and a solve with them must run.
TEST_F(ThreadsTest, LargestLegalCountsAreCappedBeforeTheRuntimeSeesThem)
{
    vc->opt.numthreads = INT_MAX;
    vc->opt.blas_numthreads = INT_MAX;
    vc->opt.linsolver_numthreads = INT_MAX;
    const VrnThreadPlan plan = vrnPlanThreads(vc, 8, 7);
    EXPECT_EQ(plan.omp_threads, kVrnMaxThreads);
    EXPECT_EQ(plan.num_threads, kVrnMaxThreads);
    EXPECT_EQ(plan.blas_threads, kVrnMaxThreads);
    EXPECT_EQ(plan.pardiso_threads, kVrnMaxThreads);
    EXPECT_EQ(vrnCapThreads(0), 1);
    EXPECT_EQ(vrnCapThreads(-5), 1);
    EXPECT_EQ(vrnCapThreads(3), 3);

    // HS071 with finite-difference gradients differenced in the largest
    // number of threads: the region runs capped and the solve ends at the
    // published optimum.
    const vrtest::NlpProblem p = vrtest::hs071();
    vrtest::NlpBinding b;
    b.p = &p;
    VR_context *user = nullptr;
    ASSERT_EQ(VR_new(&user), 0);
    ASSERT_EQ(vrtest::loadNlp(user, b), 0);
    ASSERT_EQ(VR_set_int_param(user, VR_PARAM_OUTLEV, 0), 0);
    ASSERT_EQ(VR_set_int_param(user, VR_PARAM_NUMTHREADS, INT_MAX), 0);
    ASSERT_EQ(VR_set_int_param(user, VR_PARAM_FINDIFF_NUMTHREADS, INT_MAX), 0);
    ASSERT_EQ(VR_set_int_param(user, VR_PARAM_GRADOPT, VR_GRADOPT_FORWARD), 0);
    EXPECT_EQ(VR_solve(user), VR_RC_OPTIMAL);
    double obj = 0.0;
    EXPECT_EQ(VR_get_obj_value(user, &obj), 0);
    EXPECT_NEAR(obj, p.fStar, 1e-5 * p.fStar);
    VR_free(&user);
}

// A solve sets the calling thread's OpenMP default for its own parallel
// regions and gives the caller's back on the way out: a solve on one thread
// (as the nested solves of the mixed-integer methods run) must not leave the
// caller's next solve with fewer threads, whose results could then differ.
TEST(SolveThreads, CallersOpenMPDefaultSurvivesTheSolve)
{
    vrtest::Captured sink;
    for (const int threads : {1, 2}) {
        omp_set_num_threads(5);
        VR_context *solver = vrtest::newCapturedInstance(&sink);
        ASSERT_NE(solver, nullptr);
        const vrtest::NlpProblem p = vrtest::hs071();
        vrtest::NlpBinding b;
        b.p = &p;
        ASSERT_EQ(vrtest::loadNlp(solver, b), 0);
        ASSERT_EQ(VR_set_int_param(solver, VR_PARAM_NUMTHREADS, threads), 0);
        EXPECT_EQ(VR_solve(solver), 0);
        EXPECT_EQ(omp_get_max_threads(), 5) << "numthreads " << threads;
        VR_free(&solver);
    }
}

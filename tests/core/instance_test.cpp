/*
 * Checks how a solver instance is created, validated and released. Ordinary instances and
 * subproblem instances come from different creators and start with different flags, root and
 * defaults. The magic check guards entry by tag and, at debug level 2, also traces the call and
 * compares a stored checksum. VRN_free takes the address of the handle, so it can null it and
 * refuse a second release. Plain TEST cases own their instance and must free it, while
 * InstanceTest cases may free early because the fixture skips a null handle.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/params.h"
#include "core_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

TEST(Instance, NewBasicStartsIdleWithDefaults)
{
    // Starts at a value that is not success, so the 0 checked below must have been written by the
    // call.
    int32_t rc = -1;
    VR_context *vc = vrn_new_basic(nullptr, nullptr, nullptr, &rc);
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(vc->magic, VRN_MAGIC);
    EXPECT_EQ(vc->word4, -1);
    EXPECT_EQ(vc->s.eval_state, 0);
    EXPECT_EQ(vc->s.return_code, 0);
    EXPECT_EQ(vc->free_mkl_buffers, 1);
    // An ordinary instance is its own root, whereas a subproblem instance starts with a null root.
    EXPECT_EQ(vc->root_context, vc);
    EXPECT_EQ(vc->merit_penalty, 10.0);
    EXPECT_NE(vc->timers, nullptr);
    EXPECT_EQ(vc->log_file, nullptr);
    EXPECT_EQ(vc->opt.outlev, 2);
    EXPECT_EQ(vc->opt.feastol_abs, 1e-3);
    EXPECT_EQ(vc->opt.outdir, nullptr);
    EXPECT_EQ(VRN_free(&vc), 0);
    EXPECT_EQ(vc, nullptr);
}

TEST(Instance, SubproblemKindsSetTheirFlag)
{
    struct Case {
        int kind;
        // A pointer to member lets a row name the flag it expects, and the loop can then compare
        // that flag with the whole list.
        int32_t VR_context::*flag;
    };
    // Kinds 1, 8 and 9 share is_subproblem; the other kinds listed have a flag of their own.
    const Case cases[] = {
        {1, &VR_context::is_subproblem},  {8, &VR_context::is_subproblem},
        {9, &VR_context::is_subproblem},  {2, &VR_context::sub_ms_mip},
        {3, &VR_context::sub_multialg},   {4, &VR_context::sub_tuner},
        {5, &VR_context::sub_qp},         {6, &VR_context::sub_model},
        {7, &VR_context::sub_cvx_relax},  {11, &VR_context::sub_multistart},
    };
    int32_t VR_context::*all[] = {&VR_context::is_subproblem, &VR_context::sub_ms_mip,
                                  &VR_context::sub_multialg,  &VR_context::sub_tuner,
                                  &VR_context::sub_qp,        &VR_context::sub_model,
                                  &VR_context::sub_cvx_relax, &VR_context::sub_multistart};
    for (const auto &c : cases) {
        VR_context *vc = VRN_new_puts_subproblem(nullptr, nullptr, c.kind);
        ASSERT_NE(vc, nullptr);
        EXPECT_EQ(vc->subproblem_type, c.kind);
        // Exactly one flag may be set. For kind 8, is_subproblem must read 1 and the other seven
        // 0.
        for (auto f : all) EXPECT_EQ(vc->*f, f == c.flag ? 1 : 0) << "kind " << c.kind;
        // Neither the root nor the buffer release is set: the creator does that.
        EXPECT_EQ(vc->root_context, nullptr);
        EXPECT_EQ(vc->free_mkl_buffers, 0);
        // The context-dependent default follows is_subproblem.
        EXPECT_EQ(vc->opt.feastol_abs, c.flag == &VR_context::is_subproblem ? 1e-6 : 1e-3);
        VRN_free(&vc);
    }
    // Kind 10 is recorded in subproblem_type but raises none of the flags.
    VR_context *vc = VRN_new_puts_subproblem(nullptr, nullptr, 10);
    EXPECT_EQ(vc->subproblem_type, 10);
    for (auto f : all) EXPECT_EQ(vc->*f, 0);
    VRN_free(&vc);
}

TEST(Instance, MagicCheckMessages)
{
    CaptureStderr();
    EXPECT_EQ(vrn_magic_check(nullptr, 0, "VR_foo"), 1);
    EXPECT_EQ(GetCapturedStderr(), "Fatal: VR_foo() passed NULL for vorano context pointer.\n");

    // The second argument set to 1 silences the null report, yet the check still fails with 1.
    CaptureStderr();
    EXPECT_EQ(vrn_magic_check(nullptr, 1, "VR_foo"), 1);
    EXPECT_EQ(GetCapturedStderr(), "");

    // A bad tag is reported even in the quiet form.
    VR_context *vc = VRN_new();
    vc->magic = 0x1234;
    CaptureStderr();
    EXPECT_EQ(vrn_magic_check(vc, 1, "VR_bar"), 1);
    EXPECT_EQ(GetCapturedStderr(), "Fatal: VR_bar() passed vorano context pointer with bad magic number.\n");
    // The capture only keeps the expected complaint out of the test log.
    CaptureStderr();
    EXPECT_EQ(VRN_free(&vc), -516);
    GetCapturedStderr();
    EXPECT_NE(vc, nullptr);  // touched nothing
    // The tag has to be restored, because VRN_free refuses the instance without it and the memory
    // would stay allocated.
    vc->magic = VRN_MAGIC;
    EXPECT_EQ(VRN_free(&vc), 0);
}

TEST_F(InstanceTest, DebugLevelTwoTracesEveryCheck)
{
    vc->opt.debug = 2;
    // The status printed in the trace is taken from eval_state, so a distinctive value is set
    // here.
    vc->s.eval_state = 4;
    EXPECT_EQ(vrn_magic_check(vc, 0, "VR_get_x"), 0);
    EXPECT_EQ(out.all(), "--- Debug: entered VR_get_x, status=4\n");
}

TEST_F(InstanceTest, DebugChecksumDetectsWritesIntoTheRecord)
{
    vc->opt.debug = 2;
    // The checksum test sets solve_called before taking the sum, because the sum is meant to
    // describe the record in its final state.
    vc->solve_called = 1;
    vc->s.debug_checksum = computeDebugCheckSum(vc);
    // The test needs a nonzero reference sum. If the first one happens to be 0, changing maxit by
    // one gives a different record to sum.
    if (vc->s.debug_checksum == 0) vc->opt.maxit += 1, vc->s.debug_checksum = computeDebugCheckSum(vc);
    ASSERT_NE(vc->s.debug_checksum, 0);
    // Holding the mutex must not look like corruption.
    pthread_mutex_lock(&vc->mutex);
    EXPECT_EQ(computeDebugCheckSum(vc), vc->s.debug_checksum);
    pthread_mutex_unlock(&vc->mutex);
    EXPECT_EQ(vrn_magic_check(vc, 0, "VR_a"), 0);
    EXPECT_EQ(out.all().find("corrupted"), std::string::npos);
    // Writing the field directly, without a setter, leaves the stored sum out of date, as a stray
    // write by an application would.
    vc->opt.maxit += 7;
    out.messages.clear();
    // A mismatch only produces a warning; the check still returns 0 and the call may go on.
    EXPECT_EQ(vrn_magic_check(vc, 0, "VR_b"), 0);
    EXPECT_NE(out.all().find("---   WARNING: VRN_context corrupted by application!\n"), std::string::npos);
}

TEST(Instance, FreeNullHandleAndDoubleFree)
{
    CaptureStdout();
    // A null handle address is reported on standard output. The nulled handle further down gives
    // the same code without any text.
    EXPECT_EQ(VRN_free(nullptr), -516);
    EXPECT_EQ(GetCapturedStdout(),
              "WARNING: VR_free()/VRN_free() was passed a NULL handle (pointer to pointer).\n");

    VR_context *vc = VRN_new();
    ASSERT_EQ(VRN_free(&vc), 0);
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(VRN_free(&vc), -516);  // the handle was nulled: harmless
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(InstanceTest, FreeReleasesOptionStringsAndLog)
{
    const ParamSpec *outname = getParamSpecsFromNameBinSearch(vc, "outname");
    setStrParamValue(vc, &vc->opt, outname, "x.log");
    // The string is stored straight into the option, so it must be a heap copy that the instance
    // can release; a literal would not do.
    vc->opt.cplexlibname = vrn_strdup(vc, "libc.so");
    // Leak detection (ASan) checks that everything is released.
    EXPECT_EQ(VRN_free(&vc), 0);
}

TEST_F(InstanceTest, ZeroAllButParamsClearsOnlyTheSolveBlock)
{
    // One value is set in the options, one directly in the instance and two in the solve block, so
    // the checks show where the clearing stops.
    vc->opt.maxit = 77;
    vc->num_threads = 3;
    vc->s.return_code = -503;
    vc->s.eval_state = 5;
    vrn_zero_all_but_params(vc);
    EXPECT_EQ(vc->s.return_code, 0);
    EXPECT_EQ(vc->s.eval_state, 0);
    EXPECT_EQ(vc->opt.maxit, 77);
    EXPECT_EQ(vc->num_threads, 3);
}

TEST(Instance, ReleaseText)
{
    char buf[64];
    VRN_get_release(sizeof buf, buf);
    EXPECT_STREQ(buf, "Vorano 14.1.0");
    // Four bytes hold three characters and the terminator, so the text is cut to "Vor".
    char small[4];
    VRN_get_release(sizeof small, small);
    EXPECT_STREQ(small, "Vor");
}

TEST(Instance, CreationOutOfMemoryReportsAndReturnsNull)
{
    // k = 1 fails the record, k = 2 the timer record.
    for (int k = 1; k <= 2; ++k) {
        CapturedOutput out;
        // Starts at 0 so that -503 can only come from the failed creation.
        int32_t rc = 0;
        vrnTestFailAllocAfter(k);
        VR_context *vc = vrn_new_basic(&CapturedOutput::puts, &out, nullptr, &rc);
        // Disarmed at once, so that no pending count can reach the allocations that follow.
        vrnTestFailAllocAfter(0);
        EXPECT_EQ(vc, nullptr) << k;
        EXPECT_EQ(rc, -503);
        EXPECT_EQ(out.all(), "Out of memory -- cannot create Vorano solver instance.\n");

        CapturedOutput sub;
        vrnTestFailAllocAfter(k);
        EXPECT_EQ(VRN_new_puts_subproblem(&CapturedOutput::puts, &sub, 1), nullptr);
        vrnTestFailAllocAfter(0);
        EXPECT_EQ(sub.all(), "Out of memory -- cannot create Vorano solver instance.\n");
    }
    // Without an output routine the message goes to standard output.
    CaptureStdout();
    vrnTestFailAllocAfter(1);
    EXPECT_EQ(VRN_new(), nullptr);
    vrnTestFailAllocAfter(0);
    EXPECT_EQ(GetCapturedStdout(), "Out of memory -- cannot create Vorano solver instance.\n");
}

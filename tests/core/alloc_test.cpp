/*
 * Exercises the allocation helpers and the path that turns a failed allocation or a solver error
 * into a return code. Code run inside vrnRunTrapped is left early on such a failure, and the
 * trapped call hands back the negative code. The tests arm a failure with vrnTestFailAllocAfter,
 * run the failing request through publicCall or a lambda, then compare the code, the state in the
 * solve block, the captured text and the caller's pointer. Arming has to follow any set-up
 * allocation, because the count starts with the next one.
 */
#include <gtest/gtest.h>

#include "core/alloc.h"
#include "core/guard.h"
#include "core_fixture.h"

namespace {

// A stand-in for a public call: locks the instance and runs a body that
// allocates, returning the code the frame would return.
int publicCall(VR_context *vc, int64_t count, double **p)
{
    // The lock is taken inside the trapped body, so a failing allocation has to leave through the
    // lock's scope. The injected-failure test depends on that when it tries the mutex afterwards.
    return vrnRunTrapped(vc, [&] {
        VrnLock lock(vc);
        // count must be at least 1, since the next statement writes element count - 1. That write
        // is reached only when the allocation succeeded.
        vrn_malloc_double(vc, p, count);
        (*p)[count - 1] = 1.0;
        return 0;
    });
}

}  // namespace

TEST_F(InstanceTest, AllocZeroFillsAndResizeKeepsContents)
{
    double *p = nullptr;
    vrn_malloc_double(vc, &p, 4);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], 0.0);
    p[3] = 42.0;
    // Growing may move the block, which is why the helper takes the pointer's address and p is
    // read again afterwards.
    vrn_malloc_double(vc, &p, 1000);
    EXPECT_EQ(p[3], 42.0);
    double *before = p;
    vrn_malloc_double(vc, &p, 0);  // a count of 0 never shrinks or frees
    EXPECT_EQ(p, before);
    vrn_free_double(&p);
    EXPECT_EQ(p, nullptr);
    vrn_free_double(&p);  // second free does nothing

    int32_t *q = nullptr;
    // No claim is made about q after a request for 0 elements on a null pointer, only that it can
    // be freed and ends null.
    vrn_malloc_int(vc, &q, 0);
    vrn_free_int(&q);
    EXPECT_EQ(q, nullptr);
}

TEST_F(InstanceTest, InjectedFailureUnwindsWithHintsAndLeavesInstanceUsable)
{
    // The hints depend on these settings: this set yields four, while the one in
    // HintsForQuasiNewtonAndQr yields two.
    vc->algorithm_used = 1;
    vc->hessopt_used = 1;
    vc->opt.cg_precond = 1;
    double *p = nullptr;
    vrn_malloc_double(vc, &p, 8);
    p[0] = 5.0;

    // Armed only now, so the resize from 8 to 16 elements fails and not the allocation above.
    vrnTestFailAllocAfter(1);
    EXPECT_EQ(publicCall(vc, 16, &p), -503);
    EXPECT_EQ(vc->s.return_code, -503);
    EXPECT_EQ(vc->s.eval_state, 5);
    // A failed resize keeps the old block.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 5.0);
    EXPECT_EQ(out.all(),
              "ERROR: Not enough memory.\n"
              "HINT: Setting bar_linsys_storage=1 may use much less memory.\n"
              "HINT: Setting hessopt=6 may use much less memory.\n"
              "HINT: Setting cg_precond=0 may use much less memory.\n"
              "HINT: Using algorithm=2 may use much less memory.\n");
    // The frame released the mutex and the next call works.
    ASSERT_EQ(pthread_mutex_trylock(&vc->mutex), 0);
    pthread_mutex_unlock(&vc->mutex);
    // The injected failure is used up, so the same request succeeds without disarming, and the
    // value written before the failure survives the resize.
    EXPECT_EQ(publicCall(vc, 16, &p), 0);
    EXPECT_EQ(p[0], 5.0);
    vrn_free_double(&p);
}

TEST_F(InstanceTest, HintsForQuasiNewtonAndQr)
{
    vc->algorithm_used = 3;
    vc->hessopt_used = 2;
    vc->opt.linsolver = 3;
    double *p = nullptr;
    vrnTestFailAllocAfter(1);
    EXPECT_EQ(publicCall(vc, 3, &p), -503);
    EXPECT_EQ(out.all(),
              "ERROR: Not enough memory.\n"
              "HINT: Setting hessopt=4 or hessopt=6 may use much less memory.\n"
              "HINT: Setting something other than linsolver=3 may use much less memory.\n");
    // There was no earlier block to keep, so the pointer stays null.
    EXPECT_EQ(p, nullptr);
}

TEST_F(InstanceTest, FailureWithOutlevZeroIsSilent)
{
    vc->opt.outlev = 0;
    double *p = nullptr;
    vrnTestFailAllocAfter(1);
    // The code still comes back; outlev 0 suppresses both the error line and the hints.
    EXPECT_EQ(publicCall(vc, 3, &p), -503);
    EXPECT_TRUE(out.messages.empty());
}

TEST_F(InstanceTest, HugeCountFailsWithoutOverflow)
{
    double *p = nullptr;
    int rc = vrnRunTrapped(vc, [&] {
        // INT64_MAX / 4 is 2^61 - 1 elements. At 8 bytes each that is 2^64 - 8 bytes, beyond the
        // signed 64-bit range, so the request must fail instead of wrapping to a small size.
        vrn_malloc_double(vc, &p, INT64_MAX / 4);
        return 0;
    });
    EXPECT_EQ(rc, -503);
    EXPECT_EQ(p, nullptr);
}

TEST_F(InstanceTest, PardisoAndLinearSolverErrors)
{
    struct Case {
        int error;
        int code;
        const char *message;
    };
    // Zero, positive codes and some negative ones (-4, -7) let the body finish. Of the fatal ones,
    // -2 and -9 count as memory failures, and -3 has its number added to the text.
    const Case cases[] = {
        {0, 0, ""},
        {3, 0, ""},
        {-4, 0, ""},
        {-7, 0, ""},
        {-2, -503, "ERROR: MKL PARDISO linear solver ran out of memory.\n"},
        {-9, -503, "ERROR: MKL PARDISO linear solver ran out of memory.\n"},
        {-11, -522, "ERROR: Fatal failure from MKL PARDISO routine.\n"},
        {-3, -522, "ERROR: Fatal failure from MKL PARDISO routine. (-3)\n"},
    };
    for (const auto &c : cases) {
        out.messages.clear();
        // A fatal case leaves its code and state behind, so both are cleared to make each row
        // prove its own result.
        vc->s.return_code = 0;
        vc->s.eval_state = 0;
        int rc = vrnRunTrapped(vc, [&] {
            handlePardisoError(vc, c.error);
            return 0;
        });
        EXPECT_EQ(rc, c.code) << c.error;
        EXPECT_EQ(vc->s.return_code, c.code);
        EXPECT_EQ(vc->s.eval_state, c.code ? 5 : 0);
        EXPECT_EQ(out.all(), c.message);
    }
    out.messages.clear();
    // The lambda needs an explicit int type because its body has no return statement: the handler
    // is expected to leave through the trap.
    int rc = vrnRunTrapped(vc, [&]() -> int { handleLinSolverCBError(vc, 7); });
    EXPECT_EQ(rc, -522);
    EXPECT_EQ(out.all(), "ERROR: Fatal failure from linear solver callback routine (linsysID=7).\n");
}

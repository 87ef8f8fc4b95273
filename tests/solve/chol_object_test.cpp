// The dense Cholesky object: made through the instance's allocator (so an
// allocation failure unwinds as every other), freed without leaks, inert.
#include <gtest/gtest.h>

#include "core/alloc.h"
#include "solve/chol_object.h"
#include "vorano.h"

TEST(CholObject, LifeCycleAndAllocationFailure)
{
    VR_context *vc = nullptr;
    ASSERT_EQ(VR_new(&vc), 0);
    CholObject *record = CHOLconstruct(vc);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->vc, vc);
    EXPECT_EQ(record->state, 0);
    EXPECT_EQ(CHOLfactor(record), 0);
    EXPECT_EQ(CHOLsolve(record), 0);
    CHOLdestruct(record);
    CHOLdestruct(nullptr);

    vrnTestFailAllocAfter(1);
    int code = 0;
    try {
        (void)CHOLconstruct(vc);
    } catch (const VrnUnwind &u) {
        code = u.code;
    }
    vrnTestFailAllocAfter(0);
    EXPECT_EQ(code, VR_RC_OUT_OF_MEMORY);
    VR_free(&vc);
}

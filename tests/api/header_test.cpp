#include <gtest/gtest.h>

#include "vorano.h"

extern "C" int vorano_header_compiles_as_c(void);

TEST(PublicHeader, CompilesAsCAndCxx)
{
    EXPECT_EQ(vorano_header_compiles_as_c(), static_cast<int>(sizeof(void *)) + 1015);
}

extern "C" int vorano_c_life_cycle(void);

// The steps are numbered in header_c_test.c; 0 means every one held.
TEST(PublicHeader, LifeCycleFromC) { EXPECT_EQ(vorano_c_life_cycle(), 0); }

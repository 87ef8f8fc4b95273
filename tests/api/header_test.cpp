#include <gtest/gtest.h>

#include "vorano.h"

extern "C" int vorano_header_compiles_as_c(void);

TEST(PublicHeader, CompilesAsCAndCxx)
{
    EXPECT_EQ(vorano_header_compiles_as_c(), static_cast<int>(sizeof(void *)) + 1015);
}

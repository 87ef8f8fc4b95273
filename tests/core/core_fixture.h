// Shared helpers for tests that need a solver instance.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"

// Collects every message sent to the output callback.
struct CapturedOutput {
    std::vector<std::string> messages;
    std::string all() const
    {
        std::string s;
        for (const auto &m : messages) s += m;
        return s;
    }
    static int puts(const char *text, void *user)
    {
        static_cast<CapturedOutput *>(user)->messages.emplace_back(text);
        return 0;
    }
};

// An instance released at the end of the test.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int32_t rc = -1;
        vc = vrn_new_basic(&CapturedOutput::puts, &out, nullptr, &rc);
        ASSERT_NE(vc, nullptr);
        ASSERT_EQ(rc, 0);
    }
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        if (vc) VRN_free(&vc);
    }
    VR_context *vc = nullptr;
    CapturedOutput out;
};

// An instance whose messages are collected, for the solve-driver helpers.
// Arrays the tests hand to the instance stay owned by the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/captured_text.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"

class SolveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int32_t rc = -1;
        vc = vrn_new_basic(&vrtest::Captured::puts, &out, nullptr, &rc);
        ASSERT_NE(vc, nullptr);
        ASSERT_EQ(rc, 0);
    }
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        if (vc) VRN_free(&vc);
    }
    std::string take()
    {
        std::string s;
        s.swap(out.text);
        return s;
    }
    VR_context *vc = nullptr;
    vrtest::Captured out;
};

constexpr double kInf = 1e20;

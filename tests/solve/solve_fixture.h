// An instance whose messages are collected, for the solve-driver helpers.
// Arrays the tests hand to the instance stay owned by the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"

class SolveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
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

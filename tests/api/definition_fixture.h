// A fresh instance whose messages are collected, for the tests of the
// problem-definition families.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "core/alloc.h"
#include "core/context.h"
#include "vorano.h"

namespace deftest {

constexpr double kInf = 1.7976931348623157e308;

struct Collected {
    std::string text;
    static int puts(const char *s, void *u)
    {
        static_cast<Collected *>(u)->text += s;
        return 0;
    }
};

class DefinitionTest : public ::testing::Test {
protected:
    void SetUp() override { vc = make(&out); }
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        VR_free(&vc);
    }

    static VR_context *make(Collected *sink)
    {
        VR_context *c = nullptr;
        EXPECT_EQ(VR_new(&c), 0);
        c->puts_callback = &Collected::puts;
        c->puts_user_data = sink;
        return c;
    }

    // Everything printed since the last call.
    std::string take()
    {
        std::string t = out.text;
        out.text.clear();
        return t;
    }

    // What the solve entry leaves behind: the problem counts as loaded.
    void markSolved() { vc->problem_loaded = -1; }

    bool sticky() const { return vc->api_error == 1; }

    // The instance mutex is free (a refused or failed call released it).
    bool lockFree() const
    {
        if (pthread_mutex_trylock(&vc->mutex) != 0) return false;
        pthread_mutex_unlock(&vc->mutex);
        return true;
    }

    VR_context *vc = nullptr;
    Collected out;
};

}  // namespace deftest

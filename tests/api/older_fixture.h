// An instance of the older interface (VRN_new) whose messages are
// collected, and a small problem to initialise it with.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "vorano.h"
#include "common/captured_text.h"

namespace oldertest {

using Collected = vrtest::Captured;

// The arguments of VRN_init_problem as plain vectors; an empty vector is
// passed as an absent array.
struct Problem {
    int n = 3;
    int objGoal = 0;
    int objType = 0;
    std::vector<double> xLo{0.0, -1e20, -2.0};
    std::vector<double> xUp{1e20, 5.0, -2.0};
    int m = 2;
    std::vector<int> cType{1, 0};
    std::vector<double> cLo{-1.0, 0.0};
    std::vector<double> cUp{1.0, 1e20};
    int nnzJ = 4;
    std::vector<int> jacVars{0, 1, 1, 2};
    std::vector<int> jacCons{0, 0, 1, 1};
    int nnzH = 2;
    std::vector<int> hessRows{0, 1};
    std::vector<int> hessCols{0, 2};
    std::vector<double> x0{0.5, 1.5, -2.0};
    std::vector<double> lambda0{0.1, 0.2, 0.3, 0.4, 0.5};
};

template <class T>
const T *ptr(const std::vector<T> &v)
{
    return v.empty() ? nullptr : v.data();
}

inline int initProblem(VR_context *vc, const Problem &p)
{
    return VRN_init_problem(vc, p.n, p.objGoal, p.objType, ptr(p.xLo), ptr(p.xUp), p.m, ptr(p.cType), ptr(p.cLo),
                            ptr(p.cUp), p.nnzJ, ptr(p.jacVars), ptr(p.jacCons), p.nnzH, ptr(p.hessRows),
                            ptr(p.hessCols), ptr(p.x0), ptr(p.lambda0));
}

// A new instance of the older interface whose messages go to sink.
inline VR_context *newOlder(Collected *sink)
{
    VR_context *vc = VRN_new();
    if (vc == nullptr) return nullptr;
    vc->puts_callback = &Collected::puts;
    vc->puts_user_data = sink;
    return vc;
}

template <class T, class N>
std::vector<T> values(const T *p, N count)
{
    if (p == nullptr) return {};
    return std::vector<T>(p, p + count);
}

class OlderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = newOlder(&out);
        ASSERT_NE(vc, nullptr);
    }
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        VRN_free(&vc);
    }

    // Everything printed since the last call.
    std::string take()
    {
        std::string t = out.text;
        out.text.clear();
        return t;
    }

    bool sticky() const { return vc->api_error == 1; }

    // The instance mutex is free (a refused or failed call released it).
    bool lockFree() const
    {
        if (pthread_mutex_trylock(&vc->mutex) != 0) return false;
        pthread_mutex_unlock(&vc->mutex);
        return true;
    }

    // Initialises the default problem and forgets its output.
    void initDefault()
    {
        ASSERT_EQ(initProblem(vc, Problem{}), 0);
        take();
    }

    VR_context *vc = nullptr;
    Collected out;
};

}  // namespace oldertest

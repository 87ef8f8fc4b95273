// The shared test fixture: a fresh instance made by VR_new whose messages are
// captured, with option overrides applied at set-up, released at the end
// (with the allocation-failure seam disarmed first). Also the two other ways
// a fixture makes its instance: a bare core instance for tests that write the
// solve's arrays themselves, and the solver-space maps that the solve driver
// installs before it runs an algorithm, for tests that call an algorithm's
// routines directly.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <utility>
#include <vector>

#include "common/captured_text.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"
#include "presolve/presolve_transform.h"
#include "vorano.h"

namespace vrtest {

// A new VR_ instance whose messages go to `sink` (none when sink is null);
// the caller frees it.
inline VR_context *newCapturedInstance(Captured *sink)
{
    VR_context *c = nullptr;
    EXPECT_EQ(VR_new(&c), 0);
    if (c != nullptr && sink != nullptr) {
        EXPECT_EQ(VR_set_puts_callback(c, &Captured::puts, sink), 0);
    }
    return c;
}

// A bare core instance (no model object: the instance as the solve's inner
// layers see it when a test writes the problem arrays itself) whose messages
// go to `sink` (none when sink is null); the caller frees it with VRN_free.
inline VR_context *newCapturedCoreInstance(Captured *sink)
{
    int32_t rc = -1;
    VR_context *c = vrn_new_basic(sink != nullptr ? &Captured::puts : nullptr, sink, nullptr, &rc);
    EXPECT_NE(c, nullptr) << "vrn_new_basic failed with " << rc;
    if (c != nullptr) {
        EXPECT_EQ(rc, 0);
    }
    return c;
}

// The maps between the solver's and the user's problem (eval/space.h), as the
// solve driver installs them before it runs an algorithm.
inline void installSolverSpace(VR_context *vc) { vc->space_map = &kPresolveSpaceMap; }

class InstanceFixture : public ::testing::Test {
protected:
    // Integer options set by name on the fresh instance; a derived fixture
    // lists the ones its tests rely on.
    virtual std::vector<std::pair<const char *, int>> optionOverrides() const { return {}; }

    void SetUp() override
    {
        vc = make(&out);
        ASSERT_NE(vc, nullptr);
        for (const auto &[name, value] : optionOverrides()) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
    }
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        if (vc != nullptr) VR_free(&vc);
    }

    // A further instance whose messages go to `sink`; the caller frees it.
    static VR_context *make(Captured *sink) { return newCapturedInstance(sink); }

    void addVars(int n) { ASSERT_EQ(VR_add_vars(vc, n, nullptr), 0); }
    void addCons(int n) { ASSERT_EQ(VR_add_cons(vc, n, nullptr), 0); }
    void addRsds(int n) { ASSERT_EQ(VR_add_rsds(vc, n, nullptr), 0); }

    // Everything printed since the last call.
    std::string take()
    {
        std::string t = out.text;
        out.text.clear();
        out.messages.clear();
        return t;
    }

    // Clears the sticky error and the captured text between table rows.
    void resetError()
    {
        vc->api_error = 0;
        vc->s.return_code = 0;
        out.text.clear();
        out.messages.clear();
    }

    bool sticky() const { return vc->api_error == 1; }

    // The instance mutex is free (a refused or failed call released it).
    bool lockFree() const
    {
        if (pthread_mutex_trylock(&vc->mutex) != 0) return false;
        pthread_mutex_unlock(&vc->mutex);
        return true;
    }

    VR_context *vc = nullptr;
    Captured out;
};

}  // namespace vrtest

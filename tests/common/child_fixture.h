// A fixture for the sub-instance tests: a parent made by VR_new whose
// messages are captured, and children made from it by `Make` (a maker of the
// form of core's VrnSubproblemMaker) with the fixture's creation user
// pointer; the parent is released at the end, with the allocation-failure
// seam disarmed first.
#pragma once

#include <gtest/gtest.h>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/instance.h"
#include "vorano.h"

namespace vrtest {

template <VrnSubproblemMaker Make>
class ChildFixture : public ::testing::Test {
protected:
    void SetUp() override { parent = newCapturedInstance(&out); }
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        VR_free(&parent);
    }

    // A child of `kind` whose messages go to `sink` (none when null).
    VR_context *child(int kind, Captured *sink = nullptr)
    {
        return Make(parent, sink ? &Captured::puts : nullptr, sink, &link, kind);
    }

    VR_context *parent = nullptr;
    Captured out;
    int link = 0;
};

}  // namespace vrtest

// A fresh instance whose messages are collected, for the tests of the
// problem-definition families.
#pragma once

#include "common/instance_fixture.h"

namespace deftest {

constexpr double kInf = 1.7976931348623157e308;

using Collected = vrtest::Captured;

class DefinitionTest : public vrtest::InstanceFixture {
protected:
    // What the solve entry leaves behind: the problem counts as loaded.
    void markSolved() { vc->problem_loaded = -1; }
};

}  // namespace deftest

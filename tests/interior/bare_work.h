// A barrier work on its own, for the rules that only read and write its
// words: an instance made by the core constructor, the work object with the
// sizes and arrays a case gives (arrays through the instance's allocator,
// so the work's release frees them).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"
#include "interior/barrier_work.h"
#include "solve/algorithms.h"

namespace baretest {

class BareWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vrtest::installSolverSpace(vc);
        vc->opt.outlev = 0;
        vc->merit_penalty = 10.0;
        vc->bar_penaltyrule_used = 1;
        vc->feas_error_scale = vc->opt_error_scale = 1.0;
        w = barrierWork(vc);
    }
    void TearDown() override
    {
        vrn_free_double(&vc->bar_vec_trial);
        vrnDestroyAlgorithmWork(vc, &vc->barrier_work);
        VRN_free(&vc);
    }
    // *p = v, through the instance's allocator.
    void arr(double **p, const std::vector<double> &v)
    {
        vrn_malloc_double(vc, p, static_cast<int64_t>(v.size()) + 1);
        for (size_t k = 0; k < v.size(); ++k) (*p)[k] = v[k];
    }

    VR_context *vc = nullptr;
    BarrierWork *w = nullptr;
    vrtest::Captured out;
};

}  // namespace baretest

// Shared pieces of the tests of the solve driver's multistart: an instance
// prepared the way the driver expects it (problem arrays built by
// VR_update, the multistart timers started) whose messages are captured.
// The problems are in common/multimodal_problems.h.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/multimodal_problems.h"
#include "common/nlp_problems.h"
#include "core/context.h"
#include "core/timers.h"
#include "solve/msdrv.h"
#include "vorano.h"

namespace vrtest {

// An instance holding one problem, prepared for the driver.
class MsInstance {
public:
    explicit MsInstance(const NlpProblem &p) : p_(p)
    {
        binding_.p = &p_;
        EXPECT_EQ(VR_new(&vc_), 0);
        EXPECT_EQ(VR_set_puts_callback(vc_, &Captured::puts, &out_), 0);
        EXPECT_EQ(loadNlp(vc_, binding_), 0);
    }
    ~MsInstance() { VR_free(&vc_); }
    MsInstance(const MsInstance &) = delete;
    MsInstance &operator=(const MsInstance &) = delete;

    VR_context *vc() { return vc_; }
    Captured &out() { return out_; }
    NlpBinding &binding() { return binding_; }
    const NlpProblem &problem() const { return p_; }
    void setInt(const char *name, int v) { EXPECT_EQ(VR_set_int_param_by_name(vc_, name, v), 0) << name; }
    void setDouble(const char *name, double v) { EXPECT_EQ(VR_set_double_param_by_name(vc_, name, v), 0) << name; }
    void setText(const char *name, const char *v) { EXPECT_EQ(VR_set_char_param_by_name(vc_, name, v), 0) << name; }

    // Builds the problem arrays without solving, then starts the multistart
    // timers, as the solve entry does before a multistart.
    void prepare()
    {
        ASSERT_EQ(VR_update(vc_), 0);
        out_.text.clear();
        out_.messages.clear();
        startTimer(vc_->timers, VRN_WT_MULTISTART);
        startTimerCPU(vc_->timers, 1);
    }

    // The driver on the prepared instance; its return code.
    int run()
    {
        x0Obj_ = p_.f(vc_->app_x);
        MultiStartData *slot = nullptr;
        const int rc = parallelMultiStart(vc_, &slot, vc_->timers, vc_, &x0Obj_);
        EXPECT_EQ(slot, nullptr);
        return rc;
    }

private:
    NlpProblem p_;
    NlpBinding binding_;
    Captured out_;
    VR_context *vc_ = nullptr;
    double x0Obj_ = 0.0;
};

}  // namespace vrtest

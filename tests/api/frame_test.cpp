/*
 * Exercises how an instance is created and freed, how calls made out of order are refused, and how
 * a failed allocation deep inside a call becomes a return code. FrameTest gives its tests a new
 * instance whose messages go to `out`; the lifecycle tests build their own, since creation itself
 * is their subject. Some tests write fields such as problem_loaded or the model's counts directly
 * to reach a state without the calls that lead there. A refusal sets api_error, so tests that go
 * on to another check clear it first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/frame.h"
#include "model/model.h"
#include "core/alloc.h"
#include "vorano.h"
#include "common/captured_text.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

using vrtest::Captured;

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VR_new(&vc), 0);
        vc->puts_callback = &Captured::puts;
        vc->puts_user_data = &out;
    }
    void TearDown() override
    {
        // Disarmed before anything else, because a test can end without switching the failing
        // allocator off itself.
        vrnTestFailAllocAfter(0);
        VR_free(&vc);
    }
    VR_context *vc = nullptr;
    Captured out;
};

}  // namespace

TEST(Lifecycle, NewBuildsAnEmptyModel)
{
    VR_context *vc = nullptr;
    ASSERT_EQ(VR_new(&vc), 0);
    ASSERT_NE(vc->model, nullptr);
    const VRMOD *m = vc->model;
    EXPECT_EQ(vc->created_by_vr_new, 1);
    EXPECT_EQ(vc->problem_inited, 1);
    EXPECT_EQ(vc->obj_type, -1);
    EXPECT_EQ(vc->no_init_x, 1);
    EXPECT_EQ(vc->obj_scale_factor, 1.0);
    EXPECT_EQ(m->vars_added + m->cons_added + m->obj_added + m->rsds_added, 0);
    EXPECT_EQ(m->model_word3, 1);
    EXPECT_EQ(*m->obj_constant, 0.0);
    EXPECT_EQ(m->num_cones + m->num_cb_records, 0);
    EXPECT_EQ(VR_free(&vc), 0);
    EXPECT_EQ(vc, nullptr);
}

TEST(Lifecycle, FreeHandles)
{
    CaptureStdout();
    // There is no instance whose puts_callback could take the text, so it goes to stdout. A null
    // handle behind a valid pointer gets the same code but no message.
    EXPECT_EQ(VR_free(nullptr), -516);
    EXPECT_EQ(GetCapturedStdout(), "WARNING: VR_free() was passed a NULL handle (pointer to pointer).\n");
    VR_context *vc = nullptr;
    CaptureStdout();
    EXPECT_EQ(VR_free(&vc), -516);
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(Lifecycle, ModelAllocationFailureReleasesTheInstance)
{
    // Each allocation of VR_new fails in turn, until one run succeeds: the
    // record and its timers (the instance message), then the model object
    // and its stores (the model message). Every failure returns -503 with a
    // null handle and leaks nothing.
    int failures = 0, modelFailures = 0;
    for (int k = 1; k <= 40; ++k) {
        VR_context *vc = reinterpret_cast<VR_context *>(&failures);  // must be overwritten
        CaptureStdout();
        vrnTestFailAllocAfter(k);
        const int rc = VR_new(&vc);
        vrnTestFailAllocAfter(0);
        const std::string text = GetCapturedStdout();
        if (rc == 0) {
            EXPECT_EQ(text, "");
            VR_free(&vc);
            break;
        }
        ++failures;
        EXPECT_EQ(rc, -503);
        EXPECT_EQ(vc, nullptr);
        if (text == "ERROR: Out of memory -- cannot create Vorano model instance.\n")
            ++modelFailures;
        else
            EXPECT_EQ(text, "Out of memory -- cannot create Vorano solver instance.\n");
    }
    // Guards the loop itself: if the allocator never failed, k = 1 would succeed and nothing above
    // would have been checked.
    EXPECT_GE(failures, 3);
    EXPECT_GE(modelFailures, 1);
}

TEST_F(FrameTest, CallOrderMessagesInOrderOfNeeds)
{
    // The four flags ask for variables, constraints, objective and residuals. Variables and
    // constraints are both missing here, but only the first is reported.
    EXPECT_EQ(vr_api_check(vc, 1, 1, 0, 0, "VR_add_con_linear_struct"), 1);
    EXPECT_EQ(out.text, "ERROR: VR_add_var*() must be called before VR_add_con_linear_struct().\n");
    EXPECT_EQ(vc->s.return_code, -515);
    EXPECT_EQ(vc->s.eval_state, 5);
    EXPECT_EQ(vc->api_error, 1);
    // From now on every entry is refused silently.
    out.text.clear();
    EXPECT_EQ(vrEnter(vc, "VR_add_vars"), -515);
    EXPECT_EQ(out.text, "");
}

TEST_F(FrameTest, EachNeedHasItsMessage)
{
    struct Case {
        int v, c, o, r;
        const char *message;
    };
    const Case cases[] = {
        {0, 1, 0, 0, "ERROR: VR_add_con*() must be called before F().\n"},
        {0, 0, 1, 0, "ERROR: VR_add_obj*() must be called before F().\n"},
        {0, 0, 0, 1, "ERROR: VR_add_rsd*() must be called before F().\n"},
    };
    for (const auto &c : cases) {
        out.text.clear();
        // The refusal of the previous case has set it; cleared, each case starts from the same
        // state.
        vc->api_error = 0;
        EXPECT_EQ(vr_api_check(vc, c.v, c.c, c.o, c.r, "F"), 1);
        EXPECT_EQ(out.text, c.message);
    }
    // The objective is still missing, but its flag is 0, so the check passes.
    vc->model->vars_added = vc->model->cons_added = vc->model->rsds_added = 1;
    EXPECT_EQ(vr_api_check(vc, 1, 1, 0, 1, "F"), 0);
}

TEST(Frame, InstanceFromOlderConstructorIsRefused)
{
    VR_context *vc = VRN_new();
    Captured out;
    vc->puts_callback = &Captured::puts;
    vc->puts_user_data = &out;
    // Variables are asked for as well, yet the message is about the constructor: that check comes
    // first.
    EXPECT_EQ(vr_api_check(vc, 1, 0, 0, 0, "VR_set_var_lobnds"), 1);
    EXPECT_EQ(out.text, "ERROR: VR_new*() must be called before calling VR_set_var_lobnds().\n");
    VRN_free(&vc);
}

TEST_F(FrameTest, RestartRules)
{
    EXPECT_EQ(vr_restart_check(vc, "VR_add_eval_callback"), 0);
    EXPECT_EQ(vr_restart_only(vc, "VR_chg_con_constants"), 1);
    EXPECT_EQ(out.text,
              "ERROR: VR_chg_con_constants() can only be called to modify the existing problem\n"
              "       after an initial solve has been performed.\n");
    vc->api_error = 0;
    out.text.clear();
    // Marks the instance as solved, which swaps the two answers: vr_restart_only now accepts and
    // vr_restart_check refuses.
    vc->problem_loaded = -1;
    EXPECT_EQ(vr_restart_only(vc, "VR_chg_con_constants"), 0);
    EXPECT_EQ(vr_restart_check(vc, "VR_add_eval_callback"), 1);
    EXPECT_EQ(out.text,
              "ERROR: VR_add_eval_callback() cannot be called to modify the existing problem\n"
              "       after a solve.\n");
}

TEST_F(FrameTest, DeepFailureReleasesMutexAndKeepsInstanceUsable)
{
    double *p = nullptr;
    vrnTestFailAllocAfter(1);
    // The lambda itself would return 0, so the -503 can only come from the failed allocation
    // inside it.
    int rc = vrLockedCall(vc, [&] {
        vrn_malloc_double(vc, &p, 10);
        return 0;
    });
    EXPECT_EQ(rc, -503);
    EXPECT_EQ(vc->api_error, 0);
    EXPECT_EQ(vrEnter(vc, "VR_x"), 0);
    ASSERT_EQ(pthread_mutex_trylock(&vc->mutex), 0);
    pthread_mutex_unlock(&vc->mutex);
}

TEST_F(FrameTest, NestedCallsLandInTheirOwnFrame)
{
    // An inner public call that fails deep inside returns its code to the
    // outer call, which goes on and succeeds.
    double *p = nullptr;
    int inner = 0;
    int outer = vrTrappedCall(vc, [&] {
        inner = vrLockedCall(vc, [&] {
            vrnTestFailAllocAfter(1);
            vrn_malloc_double(vc, &p, 4);
            return 0;
        });
        // Runs after the inner failure without disarming: the armed failure hits one allocation
        // only, and the first call must have released the mutex for this one to lock it.
        return vrLockedCall(vc, [&] {
            vrn_malloc_double(vc, &p, 4);
            return 0;
        });
    });
    EXPECT_EQ(inner, -503);
    EXPECT_EQ(outer, 0);
    EXPECT_NE(p, nullptr);
    vrn_free_double(&p);
}

// The user-routine setters of the older interface: which hook each fills,
// and which of them an absent routine clears.
#include <string>

#include "older_fixture.h"

namespace {

using oldertest::OlderTest;

void routineA() {}
void routineB() {}

struct Setter {
    const char *name;
    int (*set)(VR_context *, VRN_user_routine *);
    VRN_user_routine *VR_context::*field;
    bool absentClears;
};

const Setter kSetters[] = {
    {"VRN_set_func_callback", VRN_set_func_callback, &VR_context::old_func_cb1, true},
    {"VRN_set_func_callback64", VRN_set_func_callback64, &VR_context::old_func_cb2, true},
    {"VRN_set_grad_callback", VRN_set_grad_callback, &VR_context::old_grad_cb1, true},
    {"VRN_set_grad_callback64", VRN_set_grad_callback64, &VR_context::old_grad_cb2, true},
    {"VRN_set_hess_callback", VRN_set_hess_callback, &VR_context::old_hess_cb1, true},
    {"VRN_set_hess_callback64", VRN_set_hess_callback64, &VR_context::old_hess_cb2, true},
    {"VRN_set_newpoint_callback", VRN_set_newpoint_callback, &VR_context::old_newpoint_cb, false},
    {"VRN_set_newpt_callback", VRN_set_newpt_callback, &VR_context::old_newpt_cb1, false},
    {"VRN_set_newpt_callback64", VRN_set_newpt_callback64, &VR_context::old_newpt_cb2, false},
    {"VRN_set_mip_node_callback", VRN_set_mip_node_callback, &VR_context::old_mip_node_cb1, false},
    {"VRN_set_mip_node_callback64", VRN_set_mip_node_callback64, &VR_context::old_mip_node_cb2, false},
    {"VRN_set_ms_process_callback", VRN_set_ms_process_callback, &VR_context::old_ms_process_cb1, false},
    {"VRN_set_ms_process_callback64", VRN_set_ms_process_callback64, &VR_context::old_ms_process_cb2, false},
    {"VRN_set_ms_initpt_callback", VRN_set_ms_initpt_callback, &VR_context::old_ms_initpt_cb, false},
    {"VRN_lsq_set_res_callback_nvec", VRN_lsq_set_res_callback_nvec, &VR_context::old_lsq_res_nvec_cb, true},
    {"VRN_lsq_set_jac_callback_nvec", VRN_lsq_set_jac_callback_nvec, &VR_context::old_lsq_jac_nvec_cb, true},
    {"VRN_lsq_set_res_callback", VRN_lsq_set_res_callback, &VR_context::old_lsq_res_cb1, true},
    {"VRN_lsq_set_jac_callback", VRN_lsq_set_jac_callback, &VR_context::old_lsq_jac_cb1, true},
    {"VRN_lsq_set_res_callback64", VRN_lsq_set_res_callback64, &VR_context::old_lsq_res_cb2, true},
    {"VRN_lsq_set_jac_callback64", VRN_lsq_set_jac_callback64, &VR_context::old_lsq_jac_cb2, true},
};

class OlderCallbacks : public OlderTest {};

// Each setter fills its own hook and no other; a later routine replaces the
// earlier one; an absent routine clears the evaluation hooks and leaves the
// notification hooks alone.
TEST_F(OlderCallbacks, EachSetterOwnsOneHook)
{
    for (const Setter &s : kSetters) {
        SCOPED_TRACE(s.name);
        VRN_free(&vc);
        SetUp();
        EXPECT_EQ(s.set(vc, routineA), 0);
        EXPECT_EQ(vc->*s.field, routineA);
        for (const Setter &other : kSetters) {
            if (other.field != s.field) {
                EXPECT_EQ(vc->*other.field, nullptr) << other.name;
            }
        }
        EXPECT_EQ(s.set(vc, routineB), 0);
        EXPECT_EQ(vc->*s.field, routineB);
        EXPECT_EQ(s.set(vc, nullptr), 0);
        EXPECT_EQ(vc->*s.field, s.absentClears ? nullptr : routineB);
        EXPECT_EQ(take(), "");
    }
}

// No other check: they work before the initialisation and after an input
// error; only an invalid instance is refused.
TEST_F(OlderCallbacks, OnlyTheInstanceIsChecked)
{
    vc->api_error = 1;
    for (const Setter &s : kSetters) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.set(vc, routineA), 0);
        EXPECT_EQ(s.set(nullptr, routineA), -516);
    }
    EXPECT_EQ(vc->s.return_code, 0);
}

}  // namespace

/*
 * Turns a failed entry check of a public call into a recorded, printed refusal. The entry checks
 * come first, because the others read the instance without testing the pointer. vrRefuse sets
 * api_error, which vrEnter tests on the next call, so one refusal stops later calls that enter
 * that way. The order and restart checks return 1 after refusing and leave the code itself in
 * return_code.
 */
#include "api/frame.h"

#include <cstdio>

#include "model/model.h"
#include "core/output.h"

namespace {

void vprintMessage(VR_context *vc, const char *format, va_list ap)
{
    if (format == nullptr) return;
    // Holds 1024 characters and the terminator; vsnprintf cuts a longer message there.
    char buf[1025];
    std::vsnprintf(buf, sizeof buf, format, ap);
    // The finished text goes in as an argument, so a percent sign in it is not read as a
    // conversion.
    vrn_printf(vc, "%s", buf);
}

}  // namespace

int vrEnterAnyState(VR_context *vc, const char *fname) { return vrn_magic_check(vc, 0, fname) ? VR_RC_BAD_VRPTR : 0; }

int vrEnter(VR_context *vc, const char *fname)
{
    if (vrEnterAnyState(vc, fname)) return VR_RC_BAD_VRPTR;
    if (vc->api_error == 1) return VR_RC_ILLEGAL_CALL;
    return 0;
}

int vrRefuse(VR_context *vc, int code, const char *format, ...)
{
    vc->s.return_code = code;
    vc->s.eval_state = VRN_STATE_DONE;
    vc->api_error = 1;
    va_list ap;
    va_start(ap, format);
    vprintMessage(vc, format, ap);
    va_end(ap);
    return code;
}

int vrRefuseGetter(VR_context *vc, int code, const char *format, ...)
{
    vc->s.return_code = code;
    va_list ap;
    va_start(ap, format);
    vprintMessage(vc, format, ap);
    va_end(ap);
    return code;
}

int vr_api_check(VR_context *vc, int needVariables, int needConstraints, int needObjective,
                 int needResiduals, const char *functionName)
{
    const char *message = nullptr;
    const VRMOD *m = vc->model;
    // The null model is caught in this first branch, so the later ones can read m; the first unmet
    // need picks the message.
    if (vc->created_by_vr_new == 0 || m == nullptr)
        message = "ERROR: VR_new*() must be called before calling %s().\n";
    else if (needVariables && m->vars_added == 0)
        message = "ERROR: VR_add_var*() must be called before %s().\n";
    else if (needConstraints && m->cons_added == 0)
        message = "ERROR: VR_add_con*() must be called before %s().\n";
    else if (needObjective && m->obj_added == 0)
        message = "ERROR: VR_add_obj*() must be called before %s().\n";
    else if (needResiduals && m->rsds_added == 0)
        message = "ERROR: VR_add_rsd*() must be called before %s().\n";
    if (message == nullptr) return 0;
    char buf[512];
    std::snprintf(buf, sizeof buf, message, functionName);
    vrRefuse(vc, VR_RC_ILLEGAL_CALL, "%s", buf);
    return 1;
}

int vr_restart_check(VR_context *vc, const char *functionName)
{
    // Any nonzero value, -1 as well as 1, counts as after a solve here.
    if (vc->problem_loaded == 0) return 0;
    vrRefuse(vc, VR_RC_ILLEGAL_CALL, "ERROR: %s() cannot be called to modify the existing problem\n", functionName);
    vrn_printf(vc, "       after a solve.\n");
    return 1;
}

int vr_restart_only(VR_context *vc, const char *functionName)
{
    if (vc->problem_loaded != 0) return 0;
    vrRefuse(vc, VR_RC_ILLEGAL_CALL, "ERROR: %s() can only be called to modify the existing problem\n", functionName);
    vrn_printf(vc, "       after an initial solve has been performed.\n");
    return 1;
}

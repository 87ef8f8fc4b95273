#include "bnb/instance_template.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include "core/context.h"
#include "core/instance.h"
#include "core/timers.h"
#include "model/problem_copy.h"
#include "vorano.h"

namespace vorano {

namespace {
constexpr int kRunCpuSlot = 2;  // the mixed-integer run's CPU clock
}  // namespace

void VcDeleter::operator()(VR_context *vc) const noexcept
{
    if (vc == nullptr) return;
    // A destructor must not throw: a release that fails is reported and the
    // instance is left as it is.
    const int rc = VR_free(&vc);
    if (rc != 0) std::fprintf(stderr, "Failed in VR_free; vorano_return_code: '%d'.\n", rc);
}

InstanceTemplate make_instance_template(VR_context *vc)
{
    InstanceTemplate copy(vrnNewSubproblem(vc, vc->puts_callback, vc->puts_user_data, vc->user_params, VRN_SUB_NODE));
    if (!copy) throw std::bad_alloc();
    const int rc = vr_copy_problem(vc, copy.get(), 1, 0);
    if (rc == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
    if (rc != 0)
        throw std::runtime_error("Failed to copy the instance for the branch and bound; vorano_return_code: '" +
                                 std::to_string(rc) + "'.");
    // What judges a point beyond the problem itself: the scale of the
    // feasibility error fixed by the start-point evaluation, and the class
    // words of the solve.
    VR_context *t = copy.get();
    t->feas_error_scale = vc->feas_error_scale;
    t->opt_error_scale = vc->opt_error_scale;
    t->x0_evaluated = vc->x0_evaluated;
    t->is_lp = vc->is_lp;
    t->convexity = vc->convexity;
    t->feas_scale_set = vc->feas_scale_set;
    // The run's clocks, so that the time left to a subproblem is read here
    // and not from the user's instance.
    if (vc->timers != nullptr && t->timers != nullptr) {
        t->timers->wall_start[VRN_WT_MIP] = vc->timers->wall_start[VRN_WT_MIP];
        t->timers->cpu_start[kRunCpuSlot] = vc->timers->cpu_start[kRunCpuSlot];
    }
    return copy;
}

}  // namespace vorano

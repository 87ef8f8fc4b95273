#include "bnb/instance_template.h"

#include <new>
#include <stdexcept>
#include <string>

#include "core/context.h"
#include "core/instance.h"
#include "model/problem_copy.h"
#include "vorano.h"

namespace vorano {

void VcDeleter::operator()(VR_context *vc) const noexcept
{
    if (vc != nullptr) VR_free(&vc);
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
    return copy;
}

}  // namespace vorano

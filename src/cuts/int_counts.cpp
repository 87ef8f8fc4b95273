/*
 * Counts the variables typed 1 or 2, and those of them that are fractional in a given point;
 * without a type array both counts are zero.
 */
#include "cuts/int_counts.h"

#include <cmath>

#include "core/context.h"

namespace {

bool integral(const VR_context *vc, int32_t j)
{
    return vc->var_types != nullptr && (vc->var_types[j] == 1 || vc->var_types[j] == 2);
}

}  // namespace

int32_t cutsCountIntegerVars(const VR_context *vc)
{
    int32_t count = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (integral(vc, j)) ++count;
    return count;
}

int32_t cutsCountFractionalVars(const VR_context *vc, const double *x)
{
    const double tol = vc->opt.mip_integer_tol;
    int32_t count = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        if (!integral(vc, j)) continue;
        // Both distances must exceed tol: with tol 0.1, 2.95 lies 0.05 below 3 and is not counted.
        if (x[j] - std::floor(x[j]) > tol && std::ceil(x[j]) - x[j] > tol) ++count;
    }
    return count;
}

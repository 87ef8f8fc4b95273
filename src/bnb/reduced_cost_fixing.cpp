// Reduced-cost check and fixing on LP relaxations (bnb/reduced_cost_fixing.h).
#include "bnb/reduced_cost_fixing.h"

namespace vorano {

bool reduced_costs_lp_check(VR_context *) { return true; }

void reduced_costs_fixing_lp(VR_context *, double, ReducedCostFixings &) {}

void reduced_costs_fixing_presolved(VR_context *, const VR_context *, std::span<const double>, double, const Solution *,
                                    ReducedCostFixings &)
{
}

}  // namespace vorano

/*
 * Collects per-variable objective changes per unit of bound move, as sums and counts that can be
 * merged.
 */
#include "bnb/pseudo_costs.h"

#include <algorithm>
#include <cmath>

namespace vorano {

void VariablePseudoCostInformation::update(double father_value, double child_value, double x,
                                           BranchingDirection direction)
{
    const double change = child_value - father_value;
    if (direction == BranchingDirection::down) {
        ++down_count;
        // The divisor is negative here: father 10, child 12 and x = 2.25 add 2 / -0.25 = -8. x
        // must be fractional, or the divisor is zero.
        down_sum += change / (std::floor(x) - x);
    } else if (direction == BranchingDirection::up) {
        ++up_count;
        up_sum += change / (std::ceil(x) - x);
    }
}

VariablePseudoCostInformation &VariablePseudoCostInformation::operator+=(const VariablePseudoCostInformation &other)
{
    down_count += other.down_count;
    up_count += other.up_count;
    down_sum += other.down_sum;
    up_sum += other.up_sum;
    return *this;
}

double VariablePseudoCostInformation::get_number_of_updates(const VariablePseudoCostInformation &a,
                                                            const VariablePseudoCostInformation &b)
{
    // Counts are added before the minimum: (3 down, 1 up) and (2, 1) give min(5, 2) = 2.
    return std::min(a.down_count + b.down_count, a.up_count + b.up_count);
}

}  // namespace vorano

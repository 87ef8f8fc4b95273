// Pseudo-costs: per variable, the objective change per unit of bound move
// observed when the search branched on it, in each direction.
//
// An observation of a branching at value x whose father had objective f and
// whose child has c is (c - f) / (floor(x) - x) for the down child and
// (c - f) / (ceil(x) - x) for the up child. Records are kept in vectors
// indexed by the variables of the user's problem: one per time stamp (the
// totals so far), and one per node task (its own new observations, added
// into the time stamp it publishes into).
#pragma once

namespace vorano {

enum class BranchingDirection : int {
    down = 0,  // the child whose upper bound was lowered to floor(x)
    up = 1,    // the child whose lower bound was raised to ceil(x)
};

struct VariablePseudoCostInformation {
    int down_count = 0;
    int up_count = 0;
    double down_sum = 0.0;
    double up_sum = 0.0;

    // One observation in `direction`; any other direction changes nothing.
    void update(double father_value, double child_value, double x, BranchingDirection direction);
    // Both counts and both sums.
    VariablePseudoCostInformation &operator+=(const VariablePseudoCostInformation &other);
    // Observations the sum of a and b has in its poorer direction.
    static double get_number_of_updates(const VariablePseudoCostInformation &a,
                                        const VariablePseudoCostInformation &b);
};

}  // namespace vorano

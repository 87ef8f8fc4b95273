// The records that pass into and out of one local search: the parameters,
// which the creators of local-search runs fill and the model builder and
// the search read, and the output, which the search fills.
#pragma once

#include <cfloat>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/context.h"

namespace vorano {

// The members keep the order and defaults of the record the creators of
// local-search tasks fill; two of them (tolerance, effort_offset) are
// carried in it but read by nothing: the rows take their tolerances from
// the instance, and the effort count starts at 0.
struct LocalSearchParameters {
    // Name of the variant (the last part of the run's name).
    std::string name;
    double tolerance = 1e-6;
    // Tolerance of value comparisons in the jump values and slack of the
    // integer rounding of interval ends: 2^-51.
    double epsilon = 4.440892098500626e-16;
    // An equality constraint becomes a >= row and a <= row.
    bool split_equalities = false;
    // Only printed in the start message.
    bool relax_continuous = false;
    int max_iterations = INT_MAX;
    long long effort_offset = 0;
    // Start point, one value per variable, clamped to the bounds; when empty
    // the start values follow initial_value_mode.
    std::vector<double> initial_values;
    // Seed of the selection's 64-bit generator.
    int seed = 0;
    // Seed of the 32-bit generator of random start values (mode 2 only).
    int initial_value_seed = 53;
    // > 0 start and stop messages, > 1 best-step lines, > 2 one block per
    // step, all on standard output.
    int verbosity = 0;
    // Only printed in the start message: the weights always grow by 1.
    double weight_update_decay = 1.0;
    // Relative improvement over the incumbent that the objective row asks.
    double objective_improvement = 0.02;
    // Start values when initial_values is empty: 0 lower bounds, 1 upper
    // bounds, 2 random.
    int initial_value_mode = 0;
    // Effort between two progress checks of the stop test.
    long long effort_check_interval = 500000;
    // Effort allowed since the number of violated rows last fell, tested at
    // the progress checks.
    long long max_effort_without_improvement = INT64_MAX;
    // The search stops once its effort exceeds this times the number of
    // terms of the model.
    int effort_per_nonzero = 100;
    double random_move_probability = 0.001;
    double random_violated_variable_probability = 0.01;
    // Good moves compared at most by one selection.
    long long good_move_sample_size = 25;
    // After a binary moves to 1, the binaries at 1 that it conflicts with in
    // a <= row go to 0.
    bool clique_moves = false;
};

struct LocalSearchOutput {
    // Objective of the point on the user's problem, when feasible there.
    double objective_value = DBL_MAX;
    // -1 when the search gave no point, else the point's absolute
    // feasibility error on the user's problem.
    double feasibility_error = DBL_MAX;
    // The point found, empty when none.
    std::vector<double> x;
    long long number_of_iterations = -1;
    long long total_effort = 0;
    std::string termination_reason = "The solve was not started.";
    int initial_number_violated_constraints = 0;
    int final_number_violated_constraints = 0;
    // Seconds from the start of the run to its end.
    double time = 0;
};

// The variants that the initial task runs, in order: "lb" (lower bounds),
// "ub" (upper bounds), "random1" (random, seed 0), "random2" (random, seed
// 53). The instance is not read.
std::vector<LocalSearchParameters> get_local_search_parameters_all(VR_context *vc);

}  // namespace vorano

// The counts and times of the subproblem solves of the branch and bound.
//
// Every task reads one solved sub-instance into a record right after each
// solve (VoranoTask::DynamicData::update_from, bnb/task_base.h); the records
// of a run are summed into the data of the time stamp the task publishes
// into, and the clock advance sums those forward, so the record of the
// current time stamp holds the totals of the search, which the machine
// writes into the user's instance for its final report.
#pragma once

#include <cstdint>

struct VR_context;

namespace vorano {

struct VoranoNlpStatistics {
    long long number_of_solves = 0;         // nonlinear (or non-active-set) solves
    long long number_of_iterations = 0;     // their iterations
    long long number_of_lp_solves = 0;      // LPs solved by the active-set method
    long long number_of_lp_iterations = 0;  // their iterations
    double solve_time = 0.0;                // seconds
    long long number_of_fc_evals = 0;
    double fc_eval_time = 0.0;
    long long number_of_ga_evals = 0;
    double ga_eval_time = 0.0;
    long long number_of_h_evals = 0;
    double h_eval_time = 0.0;
    long long number_of_hv_evals = 0;

    VoranoNlpStatistics() = default;
    // Reads one solved instance: one solve (or one LP solve when the
    // instance is an LP solved by the active-set method) with its
    // iterations, its solve time (the node-solve timer when it ran, else
    // the solve's real time) and its evaluation counts and times. A getter
    // that fails throws std::runtime_error naming it and its code.
    explicit VoranoNlpStatistics(VR_context *sub);

    VoranoNlpStatistics &operator+=(const VoranoNlpStatistics &other);

    // Stores the totals into an instance for its final report: the solve
    // and iteration counters, the evaluation counters, the node-solve timer
    // and the three evaluation timers with their sum. Counts are narrowed
    // to the instance's 32-bit words, times to its single-precision timers.
    void write(VR_context *ctx) const;
};

}  // namespace vorano

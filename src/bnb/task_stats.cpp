/*
 * Collects the solve counts, iterations, evaluation counts and times of one solved instance, adds
 * such records up, and writes the totals into a context. A record is built from a subproblem after
 * its solve, while its counters and timers still hold that solve; operator+= then merges it into a
 * running total, and write stores the total where the context keeps its own statistics. Times pass
 * through the wall timer slots in both directions, and an instance without timers is accepted at
 * both ends. A getter that fails during construction throws, except the one for iterations.
 */
#include "bnb/task_stats.h"

#include <stdexcept>
#include <string>

#include "core/context.h"
#include "core/timers.h"
#include "vorano.h"

namespace vorano {

namespace {

// The wall timer slot of all node subproblem solves.
constexpr int kNodeSolveSlot = 24;

// Turns a nonzero return code into an exception that names the function, so the constructor never
// leaves a record built from a failed checked getter.
void check(const char *function, int rc)
{
    if (rc == 0) return;
    throw std::runtime_error(std::string("Error in VoranoNlpStatistics; function: '") + function +
                             "'; vorano_return_code: '" + std::to_string(rc) + "'.'");
}

// The getters fill an int; the result is widened here because the records are summed over many
// solves.
long long count(VR_context *sub, const char *function, int (*getter)(VR_context *, int *))
{
    int n = 0;
    check(function, getter(sub, &n));
    return n;
}

}  // namespace

VoranoNlpStatistics::VoranoNlpStatistics(VR_context *sub)
{
    const float nodeSolve = sub->timers != nullptr ? sub->timers->wall_sum[kNodeSolveSlot] : 0.0f;
    // A positive node solve slot takes precedence over the instance's own solve time; missing
    // timers or an empty slot lead to the getter instead.
    if (nodeSolve > 0.0f) {
        solve_time = nodeSolve;
    } else {
        check("VR_get_solve_time_real", VR_get_solve_time_real(sub, &solve_time));
    }
    int iterations = 0;
    VR_get_number_iters(sub, &iterations);  // its code says nothing the others would not
    // Both conditions are needed: an LP solved by another algorithm is counted as an ordinary
    // solve. One record therefore adds to only one of the two pairs of counters.
    if (sub->is_lp == 1 && sub->algorithm_used == VR_ALG_ACT_CG) {
        // The instance keeps no LP iteration count past its solve; an LP
        // solved by the active-set method counts its iterations there.
        number_of_lp_solves = 1;
        number_of_lp_iterations = iterations;
    } else {
        number_of_solves = 1;
        number_of_iterations = iterations;
    }
    // Without timers the evaluation times are 0 while the counts are still read, so the two need
    // not match.
    const float *wall = sub->timers != nullptr ? sub->timers->wall_sum : nullptr;
    number_of_fc_evals = count(sub, "VR_get_number_FC_evals", VR_get_number_FC_evals);
    fc_eval_time = wall != nullptr ? wall[VRN_WT_EVAL_FC] : 0.0;
    number_of_ga_evals = count(sub, "VR_get_number_GA_evals", VR_get_number_GA_evals);
    ga_eval_time = wall != nullptr ? wall[VRN_WT_EVAL_GA] : 0.0;
    number_of_h_evals = count(sub, "VR_get_number_H_evals", VR_get_number_H_evals);
    h_eval_time = wall != nullptr ? wall[VRN_WT_EVAL_H] : 0.0;
    number_of_hv_evals = count(sub, "VR_get_number_HV_evals", VR_get_number_HV_evals);
}

// Every field the constructor sets must be added here too, or its share is lost from the totals.
VoranoNlpStatistics &VoranoNlpStatistics::operator+=(const VoranoNlpStatistics &other)
{
    number_of_solves += other.number_of_solves;
    number_of_iterations += other.number_of_iterations;
    number_of_lp_solves += other.number_of_lp_solves;
    number_of_lp_iterations += other.number_of_lp_iterations;
    solve_time += other.solve_time;
    number_of_fc_evals += other.number_of_fc_evals;
    fc_eval_time += other.fc_eval_time;
    number_of_ga_evals += other.number_of_ga_evals;
    ga_eval_time += other.ga_eval_time;
    number_of_h_evals += other.number_of_h_evals;
    h_eval_time += other.h_eval_time;
    number_of_hv_evals += other.number_of_hv_evals;
    return *this;
}

void VoranoNlpStatistics::write(VR_context *ctx) const
{
    // The LP counters are not part of this value: 3 ordinary solves and 2 LP solves write 3.
    ctx->mip_num_solves = static_cast<int32_t>(number_of_solves);
    ctx->num_iters = static_cast<int32_t>(number_of_iterations);
    ctx->num_fc_evals = static_cast<int32_t>(number_of_fc_evals);
    ctx->num_ga_evals = static_cast<int32_t>(number_of_ga_evals);
    ctx->num_h_evals = static_cast<int32_t>(number_of_h_evals);
    ctx->num_hv_evals = static_cast<int32_t>(number_of_hv_evals);
    // num_bar_iters stays the interior point's own count of minor
    // iterations: the totals of a search are not minor iterations.
    if (ctx->timers == nullptr) return;
    float *wall = ctx->timers->wall_sum;
    // Overwrites the slots instead of adding to them, so writing the same record twice gives the
    // same result. The node solve slot is the one the constructor looks at first.
    wall[kNodeSolveSlot] = static_cast<float>(solve_time);
    wall[VRN_WT_EVAL_FC] = static_cast<float>(fc_eval_time);
    wall[VRN_WT_EVAL_GA] = static_cast<float>(ga_eval_time);
    wall[VRN_WT_EVAL_H] = static_cast<float>(h_eval_time);
    // The sum of the three times above: 1.5, 0.5 and 2.0 seconds give 4.0. Hessian-vector products
    // have a count but no time in the record, so they add nothing here.
    wall[VRN_WT_EVAL_ALL] = static_cast<float>(fc_eval_time + ga_eval_time + h_eval_time);
}

}  // namespace vorano

// The progress log of the branch and bound (bnb/machine_callback.h) and the
// machine's time-stamp callback, which publishes the search into the user's
// instance, prints the table, feeds the JSON trace, calls the MIP node
// callback and decides whether the search stops.
//
// The callback runs on the thread that advances the clock, under the
// engine's lock, while no task writes the current record; it is the only
// writer of the instance's progress fields during the run.
#include "bnb/machine_callback.h"

#include <string>
#include <stdexcept>
#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "bnb/bnb_exit.h"
#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "bnb/solution.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/newpoint.h"
#include "core/output.h"
#include "core/timers.h"

namespace vorano {

namespace {

// The shown levels are tested as a range, so this relies on the output-level constants being
// ordered with the iteration level lowest and the root level highest.
bool tableShown(const VR_context *vc)
{
    const int32_t level = vc->opt.mip_outlevel;
    return level >= VR_MIP_OUTLEVEL_ITERS && level <= VR_MIP_OUTLEVEL_ROOT;
}

// The time column is a refinement of the table: header and rows consult this only after tableShown
// has let them through.
bool timeShown(const VR_context *vc)
{
    const int32_t level = vc->opt.mip_outlevel;
    return level == VR_MIP_OUTLEVEL_ITERSTIME || level == VR_MIP_OUTLEVEL_ROOT;
}

// Each header line comes in two pieces, so that the time column can be joined to the right end of
// the same printed line or left off.
struct HeaderText {
    const char *title;
    const char *lines[3];
    const char *time[3];
};

// Indexed by phase - 1, so the order must stay root relaxation, root cuts, tree search. The column
// positions match the printf widths of the rows at the end of time_stamp_change_callback; change
// both together.
constexpr HeaderText kHeaders[] = {
    {"\nRoot node relaxation\n--------------------\n\n",
     {" Iter      Objective      Feasibility        Optimality",
      "                             error              error   ",
      " ----      ---------      -----------        ----------"},
     {"       Time ", "     (secs)", "      ------"}},
    {"\nRoot node cutting planes\n------------------------\n\n",
     {" Iter     Cuts      Best solution   Best bound      Gap  ",
      "                        value         value              ",
      " ----     ----      -------------   ----------      ---  "},
     {"     Time ", "    (secs)", "    ------"}},
    {"\nTree search\n-----------\n\n",
     {"       Nodes        Best solution   Best bound      Gap  ",
      "   Expl  |  Unexpl      value         value              ",
      "   ---------------  -------------   ----------      ---  "},
     {"     Time ", "    (secs)", "    ------"}},
};

bool minimising(const VR_context *vc) { return vc->obj_goal == VR_OBJGOAL_MINIMIZE; }

// The better of two bounds of the search: the larger when minimising.
double tighter(const VR_context *vc, double a, double b) { return minimising(vc) ? std::max(a, b) : std::min(a, b); }

// The bound published into the instance: infinities as the largest double.
double finiteBound(double b)
{
    if (b == std::numeric_limits<double>::infinity()) return std::numeric_limits<double>::max();
    if (b == -std::numeric_limits<double>::infinity()) return -std::numeric_limits<double>::max();
    return b;
}

// Returns null when the trace is switched off, when there is no JSON root, or when the array can't
// be created, and the caller then skips tracing. The array is created on first use and belongs to
// json_root, so callers must not delete it.
cJSON *intermediaryOutputs(VR_context *vc)
{
    if (vc->opt.out_jsoninfo != VR_OUT_JSONINFO_YES || vc->json_root == nullptr) return nullptr;
    cJSON *array = cJSON_GetObjectItemCaseSensitive(vc->json_root, "IntermediaryOutputs");
    if (array == nullptr) array = cJSON_AddArrayToObject(vc->json_root, "IntermediaryOutputs");
    return array;
}

void addBoundRecord(cJSON *array, double b, double real)
{
    cJSON *object = cJSON_CreateObject();
    // Running out of memory here costs one trace record and does not disturb the search.
    if (object == nullptr) return;
    // JSON has no literal for infinity, so an infinite bound goes out as a string and a reader
    // must accept both types under "Bound".
    if (std::isinf(b))
        cJSON_AddStringToObject(object, "Bound", b > 0 ? "+inf" : "-inf");
    else
        cJSON_AddNumberToObject(object, "Bound", b);
    cJSON_AddNumberToObject(object, "Time", real);
    // The array takes ownership of the object here, so nothing is freed in this function.
    cJSON_AddItemToArray(array, object);
}

void addValueRecord(cJSON *array, double value, double real)
{
    cJSON *object = cJSON_CreateObject();
    if (object == nullptr) return;
    cJSON_AddNumberToObject(object, "Value", value);
    cJSON_AddNumberToObject(object, "Time", real);
    cJSON_AddItemToArray(array, object);
}

// The incumbent: the best solution of the pool when it is feasible.
std::shared_ptr<Solution> poolIncumbent(const treesearch::SolutionPool &pool)
{
    // The cast gives null for an empty result as well as for another solution type, so one null
    // test covers both.
    std::shared_ptr<Solution> best = std::dynamic_pointer_cast<Solution>(pool.get_best_solution());
    return best != nullptr && best->feasible ? best : nullptr;
}

// Cuts of the last cutting-plane round of the root of a restart, as the
// record holds it; 0 before its first round.
long long lastRoundCuts(const BnbTimeStampData &ts, long long restart)
{
    const auto at = ts.root_views.find(restart);
    return at != ts.root_views.end() ? at->second.last_round_cuts : 0;
}

}  // namespace

// Six significant digits in either form. The '#' flag keeps trailing zeros: 12.5 gives "12.5000",
// while 0 gives "0.00000e+00" and 1234567 gives "1.23457e+06". Both limits are exclusive, and
// infinities fall to the second form, which prints them as "inf".
std::string bnb_value_text(double value)
{
    char text[64];
    const double magnitude = std::fabs(value);
    if (magnitude > 0.1 && magnitude < 1e6)
        std::snprintf(text, sizeof text, "%#.6g", value);
    else
        std::snprintf(text, sizeof text, "%.5e", value);
    return text;
}

// Takes a fraction and prints a percentage: 0.0123 becomes "1.23%" padded to eight characters. An
// infinite gap becomes blanks, so the column stays empty instead of showing "inf%".
std::string bnb_gap_text(double relative_gap)
{
    if (relative_gap == std::numeric_limits<double>::infinity()) return std::string(9, ' ');
    char text[64];
    std::snprintf(text, sizeof text, "%7.2f%%", 100.0 * relative_gap);
    return text;
}

void print_bnb_phase_header(VR_context *vc, int phase)
{
    // The range test also guards the table lookup below, since phase - 1 is used as an index.
    if (!tableShown(vc) || phase < kBnbPhaseRootRelaxation || phase > kBnbPhaseTreeSearch) return;
    const HeaderText &h = kHeaders[phase - 1];
    vrn_printf(vc, "%s", h.title);
    for (int k = 0; k < 3; ++k) vrn_printf(vc, "%s%s\n", h.lines[k], timeShown(vc) ? h.time[k] : "");
}

// Works in a fixed order: pick incumbent and bound, publish them into vc, then trace, write the
// new point, call the user's routine, update the phase, test the stops, and print. Later steps
// read what earlier ones stored, and last_bound holds the previous stamp's bound until the trace
// and row tests have used it.
void MachineGlobalData::time_stamp_change_callback()
{
    TimeStampData &ts = *get_current_time_stamp_data();
    const VrnParams &o = vc->opt;
    const double infinity = std::numeric_limits<double>::infinity();

    stamp_change_count += 1;
    // Fires on the change from 0 to -1 between two calls, which is why last_convexity is updated
    // only after the test.
    if (last_convexity == 0 && ts.convexity == -1)
        vrn_printf(vc, "\nVorano deduced that the problem is non-convex.\n\n");
    last_convexity = ts.convexity;
    const double real = bnb_total_real_time(vc);
    const double cpu = bnb_total_cpu_time(vc);

    bool newIncumbent = false;
    // A new incumbent is recognised by object identity, not by comparing objectives. When the pool
    // offers no feasible solution, the earlier best_solution stays in use.
    if (std::shared_ptr<Solution> best = poolIncumbent(*ts.solution_pool); best != nullptr && best != best_solution) {
        best_solution = best;
        newIncumbent = true;
    }
    const Solution *incumbent = best_solution.get();
    const std::string solutionText = incumbent != nullptr ? bnb_value_text(incumbent->objective) : " ";

    const long long nodes = ts.processed_nodes;
    // Used only for the printed row; with restarts on, one node is added while current_restart is
    // 1.
    const long long open = ts.open_nodes + (o.mip_restart == VR_MIP_RESTART_ON && ts.current_restart == 1 ? 1 : 0);

    // The roots as the record holds them: a root no task has published yet
    // still has its initial bound, which tightens nothing.
    double b = minimising(vc) ? -infinity : infinity;
    for (const auto &[i, view] : ts.root_views) {
        // Ending the loop here assumes the views come in increasing restart index.
        if (i > ts.current_restart) break;
        // On a problem found non-convex no root bound is used, so b stays at last_bound.
        if (ts.convexity == -1) continue;
        // While convexity is still 0, the bound of root 0 counts only once no node is open.
        if (ts.convexity == 0 && i == 0 && ts.open_nodes > 0) continue;
        b = tighter(vc, b, view.bound);
    }
    // Folding in the previous bound keeps the published one from getting worse. When minimising, a
    // last_bound of 3.0 and root views giving 2.5 leave b at 3.0.
    b = tighter(vc, b, last_bound);
    const std::string boundText = bnb_value_text(b);

    const double absoluteGap = compute_absolute_gap(vc, incumbent, b);
    const double relativeGap = compute_relative_gap(vc, incumbent, b);
    const std::string gapText = bnb_gap_text(relativeGap);

    // Leaves before anything of this stamp is published, so the instance keeps the bound, gaps and
    // statistics of the previous one.
    if (ts.out_of_memory || ts.callback_error != 0) {
        stop_ = true;
        return;
    }

    if (incumbent != nullptr) {
        try {
            // Runs on each stamp that has an incumbent, not just when it is new, and before the
            // new-point file and the user's routine, which work on vc.
            incumbent->store(vc, false);
        } catch (const VrnUnwind &u) {
            // The user's instance could not take the incumbent: the search
            // ends out of memory, as when a task runs out.
            if (u.code != VR_RC_OUT_OF_MEMORY)
                throw std::runtime_error("Storing the incumbent: unwound with code " + std::to_string(u.code) + ".");
            ts.out_of_memory = true;
            stop_ = true;
            return;
        }
    }
    // Only the published copy is made finite; last_bound keeps the infinity, which the row test
    // below looks for.
    vc->mip_relaxation_bnd = finiteBound(b);
    vc->mip_abs_gap = absoluteGap;
    vc->mip_rel_gap = relativeGap;
    if (ts.node_published) vc->mip_lastnode_obj = ts.last_node_objective;
    vc->mip_num_nodes = static_cast<int32_t>(nodes);
    if (vc->timers != nullptr)
        vc->timers->wall_sum[kBnbWallStrongBranchingSlot] = static_cast<float>(ts.strong_branching_time);
    ts.statistics.write(vc);

    // Judged once, at the first stamp with a processed node; the flag is set whether or not the
    // warning is printed.
    if (!thread_warning_done && nodes > 0) {
        const long long threads = parameters.number_of_threads;
        if (threads > 1 && o.concurrent_evals == VR_CONCURRENT_EVALS_NO && vc->timers != nullptr) {
            const float e = vc->timers->wall_sum[VRN_WT_EVAL_ALL];
            const float s = vc->timers->wall_sum[kBnbWallSubproblemSlot];
            // Compares evaluation time with half of one thread's share of the subproblem time.
            // With 8 threads, s = 40 and e = 5, the limit is 2.5, so the warning recommends 20 / 5
            // = 4 threads. Passing the test implies 0.5 * s / e is below the current thread count.
            if (e > 0.5f * s / static_cast<float>(threads)) {
                const int recommended = std::max(1, static_cast<int>(0.5f * s / e));
                vrn_printf(vc,
                           "\nWARNING: Evaluations seem expensive and concurrent evaluations are disabled,\n"
                           "         please consider reducing the number of threads for the branch-and-bound\n"
                           "         using option 'mip_numthreads'.\n"
                           "         Recommended value: 'mip_numthreads=%i'\n\n",
                           recommended);
            }
        }
        thread_warning_done = true;
    }

    if (cJSON *trace = intermediaryOutputs(vc); trace != nullptr) {
        if (b != last_bound) addBoundRecord(trace, b, real);
        if (newIncumbent) addValueRecord(trace, incumbent->objective, real);
    }
    if (newIncumbent && (o.newpoint == VR_NEWPOINT_SAVEONE || o.newpoint == VR_NEWPOINT_SAVEALL))
        writeNewPoint(vc, 0, 1);

    // Besides a new incumbent, the first change away from an infinite bound earns a row.
    bool row = newIncumbent || (std::isinf(last_bound) && b != last_bound);
    const std::string tag = newIncumbent ? incumbent->tag : "";
    // Must follow the trace and row tests above, which compare b with the bound of the previous
    // stamp.
    last_bound = b;

    if (vc->mip_node_callback != nullptr) {
        int rc = 0;
        try {
            rc = vc->mip_node_callback(vc, nullptr, nullptr, vc->mip_node_user_data);
        } catch (...) {
            rc = 0;  // a throwing routine is ignored as any other value but -504
        }
        if (rc == VR_RC_USER_TERMINATION) {
            // The request ends the search through the finishing path, and the rest of this
            // callback still runs.
            termination_status = VR_RC_USER_TERMINATION;
            finish_at_current_time_stamp();
        }
    }

    // Tree search is sticky: once reached, the phase never goes back. Before that, a nonzero round
    // count means root cuts.
    const int newPhase = phase == kBnbPhaseTreeSearch || nodes > 0 ? kBnbPhaseTreeSearch
                         : ts.root_cut_rounds > 0                  ? kBnbPhaseRootCuts
                                                                   : kBnbPhaseRootRelaxation;
    if (phase == kBnbPhaseNone && newPhase == kBnbPhaseRootRelaxation) {
        print_bnb_phase_header(vc, kBnbPhaseRootRelaxation);
        phase = kBnbPhaseRootRelaxation;
    } else if (phase == kBnbPhaseRootRelaxation && newPhase == kBnbPhaseRootCuts) {
        print_bnb_phase_header(vc, kBnbPhaseRootCuts);
        phase = kBnbPhaseRootCuts;
        row = true;
    } else if ((phase == kBnbPhaseRootRelaxation || phase == kBnbPhaseRootCuts) && newPhase == kBnbPhaseTreeSearch) {
        print_bnb_phase_header(vc, kBnbPhaseTreeSearch);
        phase = kBnbPhaseTreeSearch;
        row = true;
    } else if ((phase == kBnbPhaseRootCuts || phase == kBnbPhaseNone) && newPhase == kBnbPhaseRootCuts) {
        // Also taken when the phase is already root cuts, so each stamp of that phase prints a
        // row. Arriving straight from no phase prints no header.
        phase = kBnbPhaseRootCuts;
        row = true;
    } else if (phase == kBnbPhaseNone && newPhase == kBnbPhaseTreeSearch) {
        phase = kBnbPhaseTreeSearch;
    } else if (phase == kBnbPhaseRootCuts && newPhase == kBnbPhaseRootRelaxation) {
        // Falling back here lets the cutting-plane header print again when rounds resume.
        phase = kBnbPhaseRootRelaxation;
    }

    if (phase == kBnbPhaseTreeSearch) {
        // One thread spaces rows by processed nodes, several threads by stamps. The threshold
        // moves by one interval per row, so after a jump over several intervals the following
        // stamps print too until it catches up.
        if (parameters.number_of_threads <= 1) {
            if (nodes >= next_row_node_count) {
                next_row_node_count += row_interval;
                row = true;
            }
        } else if (stamp_change_count >= next_row_stamp_count) {
            next_row_stamp_count += row_interval;
            row = true;
        }
    }

    // The stops that follow from the record let the running tasks finish:
    // what a task cut short publishes would depend on when it saw the stop.
    // A time limit hangs on the clock anyway and cuts them short.
    if ((o.mip_terminate == VR_MIP_TERMINATE_FEASIBLE || o.mip_terminate == VR_MIP_TERMINATE_HEURISTIC) &&
        incumbent != nullptr &&
        (o.mip_cutoff >= o.objrange ||
         (minimising(vc) ? incumbent->objective < o.mip_cutoff : incumbent->objective > o.mip_cutoff))) {
        // A cutoff at or beyond objrange counts as none, so the first incumbent suffices.
        // Otherwise the incumbent must be strictly better: minimising with a cutoff of 100, 99.5
        // ends the search and 100 does not.
        finish_at_current_time_stamp();
        row = true;
    }
    if (cpu >= o.mip_maxtime_cpu) {
        stop_ = true;
        row = true;
    }
    if (real >= o.mip_maxtime_real) {
        stop_ = true;
        row = true;
    }
    // Zero or a negative limit means no limit.
    if (o.mip_maxnodes > 0 && nodes >= o.mip_maxnodes) {
        finish_at_current_time_stamp();
        row = true;
    }
    // Meeting either tolerance is enough.
    if (relativeGap <= o.mip_opt_gap_rel || absoluteGap <= o.mip_opt_gap_abs) {
        finish_at_current_time_stamp();
        row = true;
    }

    // The stop tests above set row, so the state at which the search ends is printed even between
    // regular rows.
    if (!row || !tableShown(vc)) return;
    if (phase == kBnbPhaseRootCuts) {
        // The round number is one less than the count, and the cuts shown are those saved at the
        // previous printed row: with root_cut_rounds at 3 the row reads 2.
        vrn_printf(vc, "  %3lld    %5lld", ts.root_cut_rounds - 1, root_cut_count);
        vrn_printf(vc, "  %12s %4s %12s %10s", solutionText.c_str(), tag.c_str(), boundText.c_str(), gapText.c_str());
        // Saved after printing, for the next row.
        root_cut_count = lastRoundCuts(ts, ts.current_restart);
    } else if (phase == kBnbPhaseTreeSearch) {
        vrn_printf(vc, "%7lld %7lld", nodes, open);
        vrn_printf(vc, " %12s %4s %12s %10s", solutionText.c_str(), tag.c_str(), boundText.c_str(), gapText.c_str());
    } else {
        // The root relaxation phase has a header here but no rows.
        return;
    }
    if (timeShown(vc)) vrn_printf(vc, "%10.3f", real);
    vrn_printf(vc, "\n");
}

}  // namespace vorano

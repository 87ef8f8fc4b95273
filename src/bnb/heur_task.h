// The frame of every heuristic task of the branch and bound: the local
// search, the feasibility pump, the MPEC and MISQP tasks, and the tasks of
// the same family that node processing and the repair task start.
//
// A heuristic task runs once on a worker thread, works on sub-instances of
// its own (copies of the user's problem that it changes and solves), and
// publishes what it found into the record of its targeted time stamp. What
// the tasks share lives here:
//   - the class shape: a kind record (HeuristicTaskKind) fixes the string
//     id's suffix, the NAME of the Gantt text, the targeted time stamp, the
//     priority ({restart_id, -1.0}, or the empty vector) and the statistics
//     record of the task; the string id is the father's followed by the
//     suffix and is fixed at construction;
//   - the Gantt text {"RESTART_ID": R, "SOLUTION_VALUE": "V", "TYPE":
//     "HEURISTIC", "NAME": "N"<more keys>}, V the best value of the run by
//     std::to_string ("inf", or "-inf" when maximising, for a run without a
//     solution);
//   - the sub-instance loop: build a fresh sub-instance, let the task change
//     it, solve it, add its statistics, and build again while the user's
//     lazy-constraint callback adds constraints (they become cuts of the
//     run, which the next sub-instance carries);
//   - the cutoff rule of the sub-MIP tasks;
//   - the result function: merge the run, count it, add its time, count an
//     improvement, then what the task adds (its JSON record).
//
// Rules:
//   - A sub-instance belongs to the run. It is held in a SubInstance and
//     released explicitly (release, which throws "Failed in VR_free" on
//     failure); when an exception unwinds the run the holder frees it
//     without throwing.
//   - The user's instance is read only for options and its JSON tree (the
//     latter under the machine's lock, inside the result function). Points
//     are judged, and sub-instances copied, from the machine's template.
//   - Nothing is caught in a run: an exception leaves the task and the
//     engine reports it as an internal error and stops the machine.
//   - A task that finds nothing still publishes and counts its run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bnb/context.h"
#include "bnb/instance_template.h"
#include "bnb/task_base.h"

struct VR_context;
struct cJSON;
struct EvalWrapperType;

namespace vorano {

class BnbTimeStampData;
class Solution;

using SubInstance = std::unique_ptr<VR_context, VcDeleter>;

// No statistics record (the repair task).
inline constexpr int kNoHeuristicStatistics = -1;

struct HeuristicTaskKind {
    // Appended to the father's string id; the whole id when after_father
    // is false.
    const char *suffix;
    bool after_father;
    // NAME in the Gantt text.
    const char *name;
    long long targeted_time_stamp;
    // The empty priority, which the task manager orders before any other.
    bool empty_priority;
    // The Gantt text starts with the restart id.
    bool restart_in_extra;
    // The HeuristicKind record of the time-stamp data the run counts into,
    // or kNoHeuristicStatistics.
    int statistics;
};

// The kinds of this family, by task.
extern const HeuristicTaskKind kLocalSearchTaskKind;
extern const HeuristicTaskKind kFeasibilityPumpTaskKind;
extern const HeuristicTaskKind kMpecTaskKind;
extern const HeuristicTaskKind kMisqpTaskKind;
extern const HeuristicTaskKind kRensTaskKind;
extern const HeuristicTaskKind kRinsTaskKind;
extern const HeuristicTaskKind kLocalBranchingTaskKind;
extern const HeuristicTaskKind kMutationTaskKind;
extern const HeuristicTaskKind kRepairTaskKind;

class MachineGlobalData;

// A solution of the user's problem evaluated at x (num_vars values) and
// judged as the user's problem judges it. The evaluation runs on a private
// copy of the machine's template: evaluating counts and times into the
// instance, which several workers must not do on one instance at once.
std::shared_ptr<Solution> evaluate_point(MachineGlobalData &machine, const double *x, const std::string &tag);

// The first num_vars values (of the user's problem) of the primal values
// of `context` (app_x), or of the point x; empty when there is none.
// What a heuristic task copies at construction from the node's solved
// relaxation or from a given point.
std::vector<double> primal_values(const VoranoTask &father, const VR_context *context);
std::vector<double> point_values(const VoranoTask &father, const double *x);

class HeuristicTask : public VoranoTask {
public:
    // id_tail follows the kind's suffix (the local search's variant name).
    HeuristicTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node,
                  long long cutting_plane_round, const HeuristicTaskKind &kind, const std::string &id_tail = "");
    ~HeuristicTask() override;

    long long get_targeted_time_stamp() override { return kind.targeted_time_stamp; }
    std::vector<double> get_priority() const override;
    std::string get_string_id() const override { return string_id; }
    std::string get_extra_info(const treesearch::TaskDynamicData &dynamic_data) const override;
    // The task's body (run_heuristic). Memory running out anywhere in it
    // ends the search out of memory, as in every other task, not with an
    // internal error: the run then publishes that and nothing else.
    void run() final;

    const HeuristicTaskKind &kind;
    const std::string string_id;

protected:
    virtual void run_heuristic() = 0;

    // Keys the Gantt text carries after NAME, each starting with ", ".
    virtual std::string extra_keys(const DynamicData &data) const;

    // A fresh sub-instance of the run: the user's problem (from the
    // template) with the node's bounds when the task has a node, the cuts
    // and lazy constraints of the start record and of the run, and the
    // wrapper, when given, as its user record. Throws std::runtime_error
    // (std::bad_alloc when memory runs out).
    SubInstance build_sub_instance(DynamicData &data, EvalWrapperType *wrapper = nullptr) const;

    struct SolvedSubInstance {
        SubInstance sub;
        int return_code = 0;
    };
    // What the lazy-constraint check is told of a solve: its return code
    // (a continuous solve, whose code says whether the point is usable); 0
    // (a sub-MIP whose point the check takes as it is); or whether the
    // sub-MIP found an incumbent (0 when it did, VR_RC_INFEASIBLE when not),
    // since a mixed-integer solve ends with codes such as -403 that say
    // nothing of the point and that the check does not know.
    enum class LazyCheck { ReturnCode, Always, Incumbent };
    // What a task takes from a solved sub-instance (its solution, its
    // point), called right after each solve: the lazy-constraint check
    // prepares the sub-instance again (VR_update), after which its results
    // are gone.
    using Judge = std::function<void(VR_context *sub, int return_code)>;
    // The loop of build, change (prepare, on every fresh sub-instance),
    // VR_solve, update_from and judge, repeated while the lazy-constraint
    // check adds constraints. Each replaced sub-instance is released.
    SolvedSubInstance solve_sub_instance(DynamicData &data, const std::function<void(VR_context *)> &prepare,
                                         LazyCheck check, const Judge &judge);
    // The same loop over sub-instances that `build` makes whole; it also
    // ends, before the lazy-constraint check, when stop(return code) is
    // true.
    SolvedSubInstance solve_built(DynamicData &data, const std::function<SubInstance()> &build,
                                  const std::function<bool(int)> &stop, LazyCheck check, const Judge &judge);

    // The whole run of a sub-problem task: the loop above, then, when
    // succeeded(sub-instance, return code), the solution read from the
    // sub-instance with `tag`, then publish with `more`, then release.
    void solve_and_publish(const std::function<void(VR_context *)> &prepare, LazyCheck check,
                           bool (*succeeded)(const VR_context *sub, int return_code), const char *tag,
                           const std::function<void(BnbTimeStampData &)> &more = {});

    // The result function: merge_into, then the kind's statistics (runs,
    // the run's elapsed time, an improvement), then `more` on the same
    // record, all under the machine's lock.
    void publish(DynamicData &data, const std::function<void(BnbTimeStampData &)> &more = {});

    // A solution of the user's problem read from a solved sub-instance,
    // judged on the template (which that only reads).
    std::shared_ptr<Solution> solution_from(VR_context *sub, const std::string &tag) const;

    // The array "NLPBB" / "Heuristics" / <name> of the user's JSON tree;
    // null when out_jsoninfo is off or the array is missing. Call it only
    // inside the result function (under the machine's lock).
    cJSON *json_array(const char *name) const;

    // The best solution of the pool of the record the run started from;
    // null when the pool is empty.
    std::shared_ptr<Solution> best_known_solution(const DynamicData &data) const;

public:
    // Frees sub with VR_free; a failure throws std::runtime_error "Failed
    // in VR_free". Null is allowed.
    static void release(SubInstance &sub);
    // The cutoff rule of the sub-MIP tasks: with f the objective of best
    // (nothing when null), c the sub-instance's mip_cutoff and r its
    // objrange: f when r <= c (no finite cutoff), else f when it is better
    // than c in the sense of obj_goal, else nothing. A refused setter
    // throws std::runtime_error(failure).
    static void apply_cutoff(VR_context *sub, const Solution *best, const char *failure);

private:
    // Set by publish: memory that runs out after it is an internal error.
    bool published_ = false;
    // The node's lists as they stood when the task was made (the father's
    // copy when the father is a heuristic of the same node); null without a
    // node. The node's later tasks may be extending the node's own lists.
    std::shared_ptr<const FrozenNodeFields> frozen_;
};

}  // namespace vorano

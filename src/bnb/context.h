// The subproblem instance of a branch-and-bound task, and the hooks it
// carries.
//
// Every task solves its continuous subproblems in a fresh instance of its
// own, made by build_context before each solve: a sub-instance loaded, from
// the machine's read-only template of the user's instance (never from the
// user's instance itself, which the clock thread writes), with the problem
// of the task's node (the nearest stored node instance plus the branching
// decisions and bound changes of the nodes below it), the lazy constraints
// known to the task, the node's cuts of one cutting-plane round, the
// reduced-cost fixings of the node and its ancestors, the options of a
// subproblem solve, the remaining time limits, the debug output routing and
// a progress hook that counts work so that long solves keep the machine
// deterministic.
//
// The caller then sets its own bounds and options, calls VR_solve, and
// hands the instance to its dynamic data's update_from.
//
// Failures are exceptions (the task turns them into its return code):
// std::bad_alloc when memory runs out anywhere in the copy (the task reports
// VR_RC_OUT_OF_MEMORY, not an internal error), std::runtime_error and
// std::logic_error with fixed texts for the rest. The partly built instance
// is freed before an exception leaves.
//
// Concurrency: build_context runs on the task's worker and only reads shared
// data (the template, the nodes, the record of the stamp the task started
// in). The hooks run inside that worker's solve; they read the machine's
// stop flags and postpone the task's target, which locks the machine.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <ClpEventHandler.hpp>

#include "bnb/instance_template.h"
#include "bnb/node.h"
#include "bnb/task_base.h"

struct VR_context;
struct EvalWrapperType;

namespace vorano {

class Cut;

// The owned subproblem instance (freed with VR_free by VcDeleter, which logs
// a failing release and never throws).
using ContextPtr = std::unique_ptr<VR_context, VcDeleter>;

// What build_context reads of a task's own node that a later task of the
// node extends: its bound changes, reduced-cost fixings and cut rounds,
// copied when the task is made. A heuristic spawned in a cutting-plane round
// runs beside the node's next round, which appends to these lists; it builds
// from the copy, so it sees the node as its round left it, whatever the
// timing (and never a list being reallocated).
struct FrozenNodeFields {
    std::vector<PresolveDeduction> lower_bound_changes;
    std::vector<PresolveDeduction> upper_bound_changes;
    std::vector<std::pair<long long, double>> reduced_cost_fixings;
    std::vector<std::vector<std::shared_ptr<const Cut>>> cuts;
};

FrozenNodeFields freeze_node_fields(const NodeNLPBB &node);

struct BuildContextOptionalParameters {
    // Link record handed to the sub-instance at creation (the feasibility
    // pump's continuous subproblem); null for every other caller.
    EvalWrapperType *eval_wrapper = nullptr;
    // When not null, every cut of the node's selected cutting-plane round is
    // also appended here, in the order applied.
    std::vector<std::shared_ptr<const Cut>> *applied_cuts = nullptr;
    // When not null, the task's node's own lists come from here.
    const FrozenNodeFields *frozen = nullptr;
};

// The subproblem instance of the task that owns `data`, for its node and
// cutting-plane round. Throws std::runtime_error "'build_context':
// 'parameters.cutting_plane_round' must be set" for a task with a node and
// round -2 (before any instance exists); std::logic_error for a round not
// below the node's number of rounds and for a template without the
// feasibility scale; std::runtime_error when a reduced-cost fixing is
// refused or the problem cannot be copied; std::bad_alloc when memory runs
// out.
ContextPtr build_context(VoranoTask::DynamicData &data, BuildContextOptionalParameters parameters = {});

// Adds `amount` to the task's work count and postpones the task's target
// one time stamp for every whole root work unit (the root_work of the
// record the task started in) that the count exceeds, keeping the rest. A
// unit that is not positive (unknown, or a root solved without work) and a
// task whose delay is disabled only add.
void add_work(VoranoTask::DynamicData &data, double amount);

// The row of a relaxation's solve: iterations, objective, feasibility and
// optimality errors, and the seconds since the search began.
struct RelaxationRow {
    unsigned iterations = 0;
    double objective = 0.0;
    double feasibility_error = 0.0;
    double optimality_error = 0.0;
    double time = 0.0;
};
// The row of the solved sub, timed now (0 without the template's timers).
RelaxationRow relaxation_row(MachineGlobalData &machine, const VR_context *sub);
// Prints the row when the template's mip_outlevel is 1, 2 or 3, the time
// only at 2 and 3.
void print_relaxation_row(MachineGlobalData &machine, const RelaxationRow &row);

// Rethrows, once, what failed inside a hook of the last subproblem solve
// (see DynamicData::hook_failure); nothing when nothing failed. Callers
// call it right after VR_solve of a subproblem from build_context.
void rethrow_hook_failure(VoranoTask::DynamicData &data);

// Output routine of every sub-instance (`user` is the task's DynamicData):
// under mip_outsub 1 of the user's instance it writes the text to the
// task's debug log; returns 0 always.
int mipPuts(const char *text, void *user);

// New-point routine of a subproblem (user = the task's DynamicData): -504
// when the machine has to end (the solve stops as interrupted), otherwise
// prints the iteration row when the task asks for it, adds the work of the
// point to the task's work, postpones the task's target for every whole
// root work unit beyond it (only for a positive unit), calls the user's
// new-point routine and returns 0.
int context_new_point(VR_context *sub, const double *x, const double *lambda, void *user);

// The LP-solver hook of an LP subproblem (user = the task's DynamicData):
// attaches an EventHandler over the dynamic data to the sub-instance's Clp
// model (which keeps a clone) and returns 0.
int context_lp_hook(VR_context *sub, void *, void *, void *user);

// Clp event handler that counts the simplex work of an LP subproblem and
// postpones the task's target in step with it.
class EventHandler : public ClpEventHandler {
public:
    EventHandler(VoranoTask::DynamicData *data, double *counter);
    EventHandler(const EventHandler &other);
    EventHandler &operator=(const EventHandler &other);
    ~EventHandler() override;

    // 0 stops the LP (the machine has to end); -1 lets it go on.
    int event(Event which) override;
    ClpEventHandler *clone() const override;

    VoranoTask::DynamicData *data;
    double *counter;  // the dynamic data's work
};

}  // namespace vorano

// The task machine of the parallel branch and bound: the time-stamped
// machine of tasks/machine.h that knows the user's instance, the root node
// of each restart, the debug log and reference solution, the state of the
// progress table, and the per-time-stamp record of the search with the rule
// that folds one record into the next when the clock advances.
//
// Tasks read the record of the time stamp they started in (frozen while they
// run) and publish into the record of their target through the machine's
// serialised update; every counter is a total from the start of the search,
// since each record is folded into the next, so the record of the current
// time stamp holds the running totals. The merge runs under the machine's
// lock while no task that could write the records involved runs.
//
// The user's instance is written only by the thread that advances the clock
// (the progress callback) and by the code after run. Tasks copy and
// evaluate from the read-only template of it that the machine builds before
// run (get_template, bnb/instance_template.h).
//
// Construction builds the template, reads the reference solutions named by
// the debug options and adds the initial task (bnb/task_initial.h). A
// reference file that cannot be read throws out of the constructor.
#pragma once

#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bnb/cut.h"
#include "bnb/instance_template.h"
#include "bnb/pseudo_costs.h"
#include "bnb/task_makers.h"
#include "bnb/task_stats.h"
#include "tasks/machine.h"
#include "tasks/node_manager.h"

struct VR_context;
struct VrnParams;

namespace vorano {

class Cut;
class Solution;

// The order of the cut sets: more variables first; then the smaller lower
// bound, then the smaller upper bound; then, at the first position where
// the index or coefficient differs, the smaller index, or at equal indices
// the smaller coefficient. Cuts equal under it end as one element of a set.
struct CutCompare {
    bool operator()(const std::shared_ptr<const Cut> &a, const std::shared_ptr<const Cut> &b) const;
};

// A set of cuts under CutCompare. The global cuts and lazy constraints are
// folded forward into every later record, at every advance of the clock,
// and they rarely grow: copying thousands of them hundreds of times a second
// cost more than the search itself. So a record that got none of its own
// shares the earlier record's elements, and a set copies them before its
// first write while another record still holds them: a record some running
// task reads never changes under it. Sets are written under the machine's
// lock only.
class CutSet {
public:
    using Elements = std::set<std::shared_ptr<const Cut>, CutCompare>;
    using const_iterator = Elements::const_iterator;

    const_iterator begin() const { return elements().begin(); }
    const_iterator end() const { return elements().end(); }
    size_t size() const { return elements().size(); }
    bool empty() const { return elements().empty(); }
    size_t count(const std::shared_ptr<const Cut> &cut) const { return elements().count(cut); }
    const_iterator find(const std::shared_ptr<const Cut> &cut) const { return elements().find(cut); }
    // Adds the cut unless an equal one is in.
    void insert(std::shared_ptr<const Cut> cut);
    // Adds the cuts of an earlier record; of two equal cuts this set keeps
    // its own.
    void fold_in(const CutSet &earlier);

private:
    const Elements &elements() const;

    std::shared_ptr<Elements> elements_;  // null while empty
};

// Counts of one cut type. The "in" and "active" counts are sums over
// samples (root_cut_samples and tree_cut_samples of the record).
struct CutInfo {
    long long root_generated = 0;
    long long root_added = 0;
    long long root_in = 0;
    long long root_active = 0;
    long long root_active_end = 0;
    long long tree_generated = 0;
    long long tree_added = 0;
    long long tree_in = 0;
    long long tree_active = 0;
    double time = 0.0;

    CutInfo &operator+=(const CutInfo &other);
};

// Calls of one heuristic.
struct HeuristicInfo {
    double time = 0.0;  // seconds
    long long calls = 0;
    long long successes = 0;

    HeuristicInfo &operator+=(const HeuristicInfo &other);
};

// The records of heuristic_info, in order.
enum HeuristicKind : int {
    kHeuristicFeasibilityPump = 0,
    kHeuristicMpec,
    kHeuristicMisqp,
    kHeuristicRounding,
    kHeuristicFractionalDiving,
    kHeuristicVectorlengthDiving,
    kHeuristicCoefficientDiving,
    kHeuristicGuidedDiving,
    kHeuristicLineSearchDiving,
    kHeuristicRens,
    kHeuristicRins,
    kHeuristicLocalBranching,
    kHeuristicMutation,
    kHeuristicCrossover,
    kHeuristicLocalSearch,
    kNumberOfHeuristics
};

class MachineGlobalData;

// The record of one time stamp of the branch and bound (seen by the engine
// as its AbstractTimeStampData: the solution pool and the base counters).
class BnbTimeStampData : public treesearch::AbstractMachineGlobalData::AbstractTimeStampData {
public:
    // A record with one zeroed pseudo-cost record per variable of the
    // machine's instance.
    explicit BnbTimeStampData(MachineGlobalData &machine);
    ~BnbTimeStampData() override;

    int convexity = 0;  // 1 convex, 0 not determined, -1 non-convex
    bool out_of_memory = false;
    // Nodes whose processing published into this record; the merge
    // propagates their bounds up the father chain.
    std::vector<std::shared_ptr<treesearch::AbstractNode>> explored_nodes;
    std::vector<VariablePseudoCostInformation> pseudo_costs;  // one per variable
    // The pseudo-cost observations published into this record, by (variable,
    // start position of the publishing task): a variable's record above is
    // rebuilt from its terms in position order, so the floating-point sums
    // do not depend on the order in which tasks publish.
    std::map<std::pair<long long, long long>, VariablePseudoCostInformation> pseudo_cost_terms;
    CutSet cuts;              // global cuts found so far
    CutSet lazy_constraints;  // returned by the user's lazy-constraint callback
    double lazy_constraint_time = 0.0;
    // The work count of the first root relaxation; -1 until known.
    double root_work = -1.0;
    VoranoNlpStatistics statistics;
    bool node_published = false;
    // The relaxation objective of the last node published (the instance's
    // last-node objective).
    double last_node_objective = 0.0;
    // Start position of the task whose node objective stands there; of
    // several publications into one record the largest position wins.
    long long last_node_position = -1;
    // A failure of the user's callbacks that ends the search (a refused
    // lazy constraint: VR_RC_CALLBACK_ERR), its text, and the start position
    // of the task that reported it; the smallest position wins.
    int callback_error = 0;
    std::string callback_error_message;
    long long callback_error_position = -1;
    // What the progress callback shows of the root of a restart, as the
    // merges left it: taken when a task that processed the root has
    // published, or when a merge's bound propagation has moved it. The
    // callback reads this, not the node, which a task of the root (its next
    // cutting-plane round) may be writing while the clock advances.
    struct RootView {
        double bound = 0.0;
        long long last_round_cuts = 0;  // cuts of the root's last round
    };
    std::map<long long, RootView> root_views;  // by restart id
    long long root_cut_rounds = 0;
    long long root_cut_samples = 0;
    long long tree_cut_samples = 0;
    double node_time = 0.0;
    double strong_branching_time = 0.0;
    long long strong_branching_evaluations = 0;
    long long processed_nodes = 0;
    long long open_nodes = 0;  // created and not yet processed
    long long max_depth = 0;
    // The restart whose nodes are processed; -1 until the initial task
    // publishes.
    long long current_restart = -1;
    std::array<CutInfo, kNumberOfCutTypes> cut_info{};
    std::array<HeuristicInfo, kNumberOfHeuristics> heuristic_info{};
};

class MachineGlobalData : public treesearch::AbstractMachineGlobalData {
public:
    using TimeStampData = BnbTimeStampData;

    struct Parameters : treesearch::AbstractMachineGlobalData::Parameters {
        // ms_numthreads of every node relaxation.
        long long node_multistart_threads = 1;
        // The mixed-integer options as the user set them, before the
        // automatic rules (valid for the run); null: the instance's options
        // were not resolved. The sub-MIPs of the neighbourhood searches
        // start from them.
        const VrnParams *asked_options = nullptr;
    };

    // The machine for the user's instance vc (not owned; the caller owns the
    // machine and destroys it after the run). Builds the template and takes
    // the task makers registered now (bnb/task_makers.h); see the file
    // comment for the rest.
    MachineGlobalData(VR_context *vc, const Parameters &parameters);
    ~MachineGlobalData() override;

    std::unique_ptr<treesearch::AbstractMachineTaskManager> create_task_manager() override;
    std::unique_ptr<treesearch::AbstractMachineGlobalData::AbstractTimeStampData> new_time_stamp_data() override;
    // Folds the current record into the next one; the base has moved the
    // current pool's solutions and the base counters already.
    void merge_time_stamp_datas() override;
    // The progress table, the instance updates and the stop tests
    // (bnb/machine_callback.cpp).
    void time_stamp_change_callback() override;

    TimeStampData *get_current_time_stamp_data() const;
    // The record of a time stamp the engine holds, seen as the branch-and-
    // bound record.
    TimeStampData &get_bnb_time_stamp_data(long long time_stamp) const;

    // A new root node for restart_id (no father, depth 0, bound and
    // relaxation value -infinity when minimising, +infinity otherwise),
    // stored as roots[restart_id] (growing roots with empty entries).
    std::shared_ptr<treesearch::AbstractNode> create_root(long long restart_id);
    // roots[restart_id]; empty when no root was made there. Throws
    // std::out_of_range when restart_id is not below the size of roots.
    std::shared_ptr<treesearch::AbstractNode> get_root(long long restart_id) const;
    // A depth-first local node manager at `node` (first limit 0, the
    // others none).
    std::unique_ptr<treesearch::AbstractLocalNodeManager> create_node_manager(
        const std::shared_ptr<treesearch::AbstractNode> &node);
    // Appends the text of the stream to the debug log, when it is open.
    void add_debug(const std::stringstream &text);

    // The read-only copy of the user's instance that tasks copy and
    // evaluate from.
    VR_context *get_template() const { return instance_template.get(); }
    // The task makers this run uses (a copy of the table at construction).
    const TaskMakers &get_task_makers() const { return task_makers; }

    Parameters parameters;
    VR_context *vc;  // the user's instance
    std::shared_ptr<Solution> reference_solution;
    std::vector<std::shared_ptr<treesearch::AbstractNode>> roots;  // per restart id
    int termination_status = 0;  // -504 when the MIP node callback asks to stop
    long long debug_level = 0;
    std::ofstream debug_log;  // "vdbg_mip.log" under mip_debug 1
    // The progress table (bnb/machine_callback.cpp).
    double last_bound = 0.0;
    int phase = 0;
    long long root_cut_count = 0;
    int last_convexity = 0;
    std::shared_ptr<Solution> best_solution;
    long long row_interval = 0;
    long long next_row_node_count = 0;
    long long next_row_stamp_count = 0;
    long long stamp_change_count = 0;
    bool thread_warning_done = false;

private:
    // The reference solutions named by the debug options of section "MIP"
    // into reference_solution (the Vorano file replaces the MIPLIB one).
    void read_reference_solutions();

    InstanceTemplate instance_template;
    TaskMakers task_makers;
};

}  // namespace vorano

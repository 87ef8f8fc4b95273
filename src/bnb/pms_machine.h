// The parallel multistart on the time-stamped task machine
// (tasks/machine.h): a continuous problem solved from many start points,
// the best local solution kept.
//
// The machine holds one record per planned solve. Its initial task
// (bnb/pms_tasks.h) computes the reference start point and adds one solve
// task per planned solve; solve i is the task created i-th and starts with
// position i + 1 whatever the thread count. Each solve task publishes two
// stamps after its start (later when its iterations use up work quanta). At
// every advance of the clock the machine prints the rows of the solves that
// became visible, stores the best solution so far into the user's instance,
// and decides whether to stop; one advance later the solves enter the
// population (bnb/pms_population.h) that random start points and the
// rule-based stop read.
//
// Rules that keep a run repeatable at a given thread count:
//   - the solves of one stamp are taken in solve-index order, however their
//     publications arrived (finished_solves is kept sorted);
//   - tasks copy their problems from the machine's read-only template of
//     the user's instance, never from the user's instance, which the clock
//     thread writes (the best solution, the statistics);
//   - a record of solve_infos is written only by its own task, before that
//     task publishes, and read by the clock thread after it has published.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bnb/instance_template.h"
#include "bnb/pms_population.h"
#include "bnb/task_stats.h"
#include "tasks/machine.h"

struct VR_context;

namespace vorano::multistart {

// How the start point of one solve is chosen.
enum InitialPointStrategy : int32_t {
    computed = 0,      // the machine's initial_point
    user = 1,          // the user's point (app_x of the user's instance)
    random = 2,        // a random point around initial_point, filtered by clustering
    qcqp_linear = 3,   // ncvx_qcqp_init linear
    qcqp_hybrid = 4,   // ncvx_qcqp_init hybrid
    qcqp_penalty = 5,  // ncvx_qcqp_init penalty
    qcqp_cvxquad = 6,  // ncvx_qcqp_init cvxquad
};

class MachineGlobalData : public treesearch::AbstractMachineGlobalData {
public:
    using Parameters = treesearch::AbstractMachineGlobalData::Parameters;

    // One planned solve.
    struct MultiStartSolveInfo {
        bool done = false;  // its row has been printed
        int32_t thread_id = 0;
        int32_t return_code = 0;
        InitialPointStrategy strategy = computed;
        std::vector<double> start_point;  // the random point used; zeros otherwise
        int32_t rejected_points = 0;      // candidates clustering rejected first
        std::vector<double> x;
        std::vector<double> var_duals;
        std::vector<double> con_duals;  // empty without constraints
        double objective = 0.0;
        double feas_error = 0.0;
        double opt_error = 0.0;
        double solve_time = 0.0;
    };

    class TimeStampData : public treesearch::AbstractMachineGlobalData::AbstractTimeStampData {
    public:
        explicit TimeStampData(MachineGlobalData &machine);

        VoranoNlpStatistics statistics;
        std::vector<long long> finished_solves;  // published here, ascending
        multistartPopulationData population;
        bool stop_requested = false;  // a user callback asked to stop
    };

    // The machine for the user's instance vc (not owned). Builds the
    // template, prints the banner and the table heading, and adds the
    // initial task. Throws std::bad_alloc or std::runtime_error when the
    // template cannot be made.
    MachineGlobalData(VR_context *vc, const Parameters &parameters);
    ~MachineGlobalData() override;

    std::unique_ptr<treesearch::AbstractMachineTaskManager> create_task_manager() override;
    std::unique_ptr<treesearch::AbstractMachineGlobalData::AbstractTimeStampData> new_time_stamp_data() override;
    void merge_time_stamp_datas() override;
    // Rows, the best solution and statistics into the user's instance, the
    // stop rules.
    void time_stamp_change_callback() override;

    // Replaces initial_point by num_vars values of x.
    void set_initial_point(const double *x);
    TimeStampData &get_ms_time_stamp_data(long long time_stamp) const;
    TimeStampData &get_current_ms_time_stamp_data() const;
    // The read-only copy of the user's instance that tasks copy from.
    VR_context *get_template() const { return template_.get(); }
    // Work units after which a solve's publication moves one stamp later:
    // 20 times the size of the user's solver problem; 0 moves nothing.
    double get_work_quantum() const { return work_quantum_; }
    // Whether the rule of ms_terminate asks to stop, from the records marked
    // done and the population of `data`.
    bool terminate_rule_holds(const TimeStampData &data) const;

    Parameters parameters;
    VR_context *context;  // the user's instance
    std::vector<MultiStartSolveInfo> solve_infos;
    std::vector<double> initial_point;  // empty until the initial task sets it

private:
    InstanceTemplate template_;
    double work_quantum_ = 0.0;
    // The instance belongs to a mixed-integer solve (its own, or the node
    // relaxation of one): the table has no optimality error.
    bool mip_table_;
};

// Frees a sub-instance of the multistart. A failure of VR_free is written
// to standard error ("Failed in VR_free"); nothing is thrown, since the
// deleter also runs while an exception unwinds.
struct VcDeleter {
    void operator()(VR_context *vc) const noexcept;
};

using SubInstance = std::unique_ptr<VR_context, VcDeleter>;

// The multistart of one instance at a given number of worker threads (1:
// one task per stamp; more: twice as many tasks per stamp as threads): runs
// the machine, stores the best solution as the answer and returns 0
// (a feasible best), -200 (none), -504 (interrupt or a callback's stop
// request), -600 (an internal error of the machine). Exceptions leave it.
int run_multistart(VR_context *vc, long long threads);

}  // namespace vorano::multistart

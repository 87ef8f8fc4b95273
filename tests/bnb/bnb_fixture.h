// Shared pieces of the branch-and-bound machine tests: a small integer
// program prepared for a search as the solve entry leaves it, a machine
// whose time-stamp records a test can lay out by hand, a task with a fixed
// priority and marks, and recording task makers.
//
// The program: minimise x0 + 2 x1 over integers x0, x1 in [0, 3] with
// x0 + x1 >= 1. By hand: (1, 0) is feasible with objective 1, (2, 1) with
// 4; (0, 0) violates the row; (0.5, 0.5) is fractional.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "bnb/task_base.h"
#include "bnb/task_makers.h"
#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "core/context.h"
#include "vorano.h"

namespace bnbtest {

using vorano::MachineGlobalData;
using vorano::VoranoTask;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Variable types of VR_set_var_types_all.
constexpr int kContinuous = 0, kInteger = 1;

// The program above through the public calls, prepared (VR_update) so that
// its arrays are those a search starts from; no start point.
// second_type: the type of x1 (integer, or continuous for tests that need
// both kinds); objective_callback: a routine of the objective that adds
// its share (with user as its record's pointer), or none.
inline VR_context *buildProgram(vrtest::Captured *sink, int goal = 0, int second_type = kInteger,
                                VR_eval_callback *objective_callback = nullptr, void *user = nullptr)
{
    VR_context *vc = vrtest::newCapturedInstance(sink);
    EXPECT_EQ(VR_add_vars(vc, 2, nullptr), 0);
    const double lo[2] = {0, 0}, up[2] = {3, 3};
    const int types[2] = {kInteger, second_type};
    EXPECT_EQ(VR_set_var_lobnds_all(vc, lo), 0);
    EXPECT_EQ(VR_set_var_upbnds_all(vc, up), 0);
    EXPECT_EQ(VR_set_var_types_all(vc, types), 0);
    EXPECT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    EXPECT_EQ(VR_set_con_lobnd(vc, 0, 1.0), 0);
    EXPECT_EQ(VR_add_con_linear_term(vc, 0, 0, 1.0), 0);
    EXPECT_EQ(VR_add_con_linear_term(vc, 0, 1, 1.0), 0);
    EXPECT_EQ(VR_add_obj_linear_term(vc, 0, 1.0), 0);
    EXPECT_EQ(VR_add_obj_linear_term(vc, 1, 2.0), 0);
    EXPECT_EQ(VR_set_obj_goal(vc, goal), 0);
    if (objective_callback != nullptr) {
        VRCB *cb = nullptr;
        EXPECT_EQ(VR_add_eval_callback(vc, 1, 0, nullptr, objective_callback, &cb), 0);
        EXPECT_EQ(VR_set_cb_user_params(vc, cb, user), 0);
    }
    EXPECT_EQ(VR_update(vc), 0);
    vc->no_init_x = 1;
    return vc;
}

// n integer variables in [0, 1] under a linear objective, prepared: a
// program of a given size.
inline VR_context *buildSized(vrtest::Captured *sink, int n)
{
    VR_context *vc = vrtest::newCapturedInstance(sink);
    EXPECT_EQ(VR_add_vars(vc, n, nullptr), 0);
    const std::vector<int> types(static_cast<size_t>(n), kInteger);
    const std::vector<double> up(static_cast<size_t>(n), 1.0);
    EXPECT_EQ(VR_set_var_types_all(vc, types.data()), 0);
    EXPECT_EQ(VR_set_var_upbnds_all(vc, up.data()), 0);
    EXPECT_EQ(VR_add_obj_linear_term(vc, 0, 1.0), 0);
    EXPECT_EQ(VR_update(vc), 0);
    vc->no_init_x = 1;
    return vc;
}

// Gives the prepared program a relaxation start point, as the entry does
// when the user set one.
inline void setStartPoint(VR_context *vc, std::vector<double> x)
{
    for (int j = 0; j < vc->num_vars; ++j) vc->app_x[j] = x[static_cast<size_t>(j)];
    vc->no_init_x = 0;
}

// A machine whose records a test lays out: open(T) makes records T and
// T + 1 and makes T the current stamp, as the clock would before a merge.
class LaidOutMachine : public MachineGlobalData {
public:
    LaidOutMachine(VR_context *vc, const Parameters &parameters = {}) : MachineGlobalData(vc, parameters) {}
    void open(long long t)
    {
        time_stamp_datas_[t] = new_time_stamp_data();
        time_stamp_datas_[t + 1] = new_time_stamp_data();
        current_time_stamp_ = t;
    }
    TimeStampData &cur() { return get_bnb_time_stamp_data(current_time_stamp_); }
    TimeStampData &next() { return get_bnb_time_stamp_data(current_time_stamp_ + 1); }
};

// A task with a fixed priority, restart and marks that lists its id when it
// is destroyed; its task node is made by hand (id), as add_task would.
class MarkedTask : public VoranoTask {
public:
    MarkedTask(MachineGlobalData &machine, long long id, double priority, long long restart_id = -1, bool rens = false,
               bool rins = false, std::vector<long long> *destroyed = nullptr)
        : VoranoTask(machine, nullptr, -2), id_(id), priority_(priority), destroyed_(destroyed)
    {
        get_task_info().restart_id = restart_id;
        get_task_info().is_rens = rens;
        get_task_info().is_rins = rins;
        task_node_ = std::make_shared<TaskNode>();
        task_node_->id = id;
    }
    ~MarkedTask() override
    {
        if (destroyed_ != nullptr) destroyed_->push_back(id_);
    }
    std::vector<double> get_priority() const override { return {priority_}; }
    long long get_targeted_time_stamp() override { return 1; }
    void run() override {}
    long long id() const { return id_; }

private:
    long long id_;
    double priority_;
    std::vector<long long> *destroyed_;
};

inline long long idOf(const std::unique_ptr<treesearch::AbstractTask> &task)
{
    return task ? static_cast<const MarkedTask &>(*task).id() : -1;
}

// What the recording makers saw, in the order the tasks were made.
struct MadeTask {
    std::string kind;           // "node", "repair", "localsearch", "misqp"
    long long restart_id = -2;  // the father's, at the time of making
    std::vector<double> x;      // the point handed over (repair)
    std::string name;           // the parameter set (local search)
    bool has_node = false;
    long long cutting_plane_round = -3;
    bool has_instance = false;
    long long restart_when_added = -2;  // the task's own, when the machine took it
};

// What a recorded node task saw when it ran.
struct NodeRun {
    long long restart_id = -2;
    long long current_restart = -2;  // of the record it started from
    bool is_current_root = false;    // its node is the root of that restart
};

// A task made by a recording maker: it runs once, and a node task publishes
// its node as processed (one open node fewer), as a leaf would.
class RecordedTask : public VoranoTask {
public:
    RecordedTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node, long long round,
                 bool is_node, std::vector<NodeRun> *ran, std::vector<MadeTask> *made)
        : VoranoTask(father, std::move(node), round), is_node_(is_node), ran_(ran), made_(made), index_(made->size())
    {
    }
    // The machine asks it first when it takes the task: the restart is
    // final by then.
    long long get_targeted_time_stamp() override
    {
        if (made_ != nullptr) (*made_)[index_].restart_when_added = get_task_info().restart_id;
        made_ = nullptr;
        return 1;
    }
    void run() override
    {
        if (!is_node_) return;
        const auto &start = static_cast<const vorano::BnbTimeStampData &>(*get_dynamic_data().time_stamp_data);
        NodeRun seen{get_task_info().restart_id, start.current_restart, false};
        if (start.current_restart >= 0)
            seen.is_current_root = get_machine_data().get_root(start.current_restart) == get_abstract_node();
        ran_->push_back(seen);
        get_machine().update_next_targeted_time_stamp_data(*this, [](auto &record) {
            auto &next = static_cast<vorano::BnbTimeStampData &>(record);
            next.processed_nodes += 1;
            next.open_nodes -= 1;
        });
    }

private:
    bool is_node_;
    std::vector<NodeRun> *ran_;
    std::vector<MadeTask> *made_;
    size_t index_;
};

// Makers that record what they were asked to make, and what each node task
// saw when it ran, in order (node tasks run one per time stamp here).
struct RecordingMakers {
    std::vector<MadeTask> made;
    std::vector<NodeRun> node_ran;

    vorano::TaskMakers all()
    {
        vorano::TaskMakers m;
        m.node_task = [this](const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                             long long round, const double *, long long) {
            auto task = std::make_unique<RecordedTask>(father, node, round, true, &node_ran, &made);
            made.push_back({"node", father.get_task_info().restart_id, {}, "", node != nullptr, round, false});
            return std::unique_ptr<VoranoTask>(std::move(task));
        };
        m.repair_task = [this](const VoranoTask &father, const double *x) {
            auto task = std::make_unique<RecordedTask>(father, nullptr, -1, false, nullptr, &made);
            const int n = father.get_machine_data().vc->num_vars;
            made.push_back(
                {"repair", father.get_task_info().restart_id, std::vector<double>(x, x + n), "", false, -1, false});
            return std::unique_ptr<VoranoTask>(std::move(task));
        };
        m.local_search_task = [this](const VoranoTask &father, const vorano::LocalSearchParameters &p) {
            auto task = std::make_unique<RecordedTask>(father, nullptr, -1, false, nullptr, &made);
            made.push_back({"localsearch", father.get_task_info().restart_id, {}, p.name, false, -1, false});
            return std::unique_ptr<VoranoTask>(std::move(task));
        };
        m.misqp_task = [this](const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                              long long round, VR_context *instance) {
            auto task = std::make_unique<RecordedTask>(father, node, round, false, nullptr, &made);
            made.push_back(
                {"misqp", father.get_task_info().restart_id, {}, "", node != nullptr, round, instance != nullptr});
            return std::unique_ptr<VoranoTask>(std::move(task));
        };
        return m;
    }
};

inline MachineGlobalData::Parameters oneThread()
{
    MachineGlobalData::Parameters p;
    p.number_of_threads = 1;
    return p;
}

}  // namespace bnbtest

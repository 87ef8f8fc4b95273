// A scripted search for the tests of the branch-and-bound machine: a node
// task that processes no relaxation but publishes what a script prescribes
// (node bounds, cutting-plane rounds at the root, solutions, node counts,
// an out-of-memory report or a failure), installed as the node task of the
// constructor table for the scope of a ScriptedSearch.
//
// The tree of the script is complete and binary: every node shallower than
// `depth` branches into two children, the nodes at `depth` are leaves and
// close (bound +infinity when minimising). The bound of a node at depth d is
// root_bound + d x bound_step. The root runs root_cut_rounds cutting-plane
// rounds first, each adding cuts_per_round cuts and re-queueing the root
// for its next round. Nodes are named by the string id of their place in
// the tree ("0", "0,1", ...).
//
// Every result is published inside the update function the task hands to
// the machine, under its lock, so the clock thread never reads a node while
// a task writes it.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bnb/cut.h"
#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "bnb/solution.h"
#include "bnb/task_base.h"
#include "bnb/task_makers.h"
#include "core/context.h"

namespace bnbtest {

struct ScriptedPoint {
    double objective = 0.0;
    std::vector<double> x;
    std::vector<double> c;
    std::string tag = "NODE";
};

struct Script {
    int depth = 0;
    double root_bound = 0.0;
    double bound_step = 1.0;
    long long root_cut_rounds = 0;
    long long cuts_per_round = 0;
    // The root's bound after each cutting-plane round (root_bound for the
    // rounds not listed).
    std::vector<double> cut_round_bounds;
    std::map<std::string, ScriptedPoint> points;  // published by the node of that id
    std::string throw_at;                         // that node's task throws
    std::string out_of_memory_at;                 // that node reports running out of memory
    std::string late_at;                          // that node publishes two stamps ahead
    // Per processed node, the seconds its subproblem solve and its function
    // evaluations took, as its statistics report them.
    double solve_seconds = 0.0;
    double eval_seconds = 0.0;
    // The priority of every node task (empty: before any other task); the
    // real node tasks rank {restart, 0.0, ...}, after the heuristics of
    // their restart ({restart, -1.0}).
    std::vector<double> priority;
};

// "0" at the root, else the father's id, ",", the child number.
inline std::string place_id(const treesearch::AbstractNode &node)
{
    return node.father == nullptr ? "0" : place_id(*node.father) + "," + std::to_string(node.child_number);
}

class ScriptedNodeTask : public vorano::VoranoTask {
public:
    ScriptedNodeTask(const vorano::VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node,
                     long long cutting_plane_round, const Script &script)
        : VoranoTask(father, std::move(node), cutting_plane_round), script_(&script)
    {
    }

    std::vector<double> get_priority() const override { return script_->priority; }

    long long get_targeted_time_stamp() override
    {
        const vorano::NodeNLPBB *n = get_node();
        return n != nullptr && place_id(*n) == script_->late_at ? 2 : 1;
    }

    void run() override
    {
        vorano::MachineGlobalData &machine = get_machine_data();
        vorano::NodeNLPBB *n = get_node();
        const std::string id = place_id(*n);
        if (id == script_->throw_at) throw std::runtime_error("scripted failure at node " + id);
        const bool minimise = machine.vc->obj_goal == VR_OBJGOAL_MINIMIZE;
        const double closed =
            minimise ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
        const double bound = script_->root_bound + static_cast<double>(n->depth) * script_->bound_step;
        const bool root = n->father == nullptr;
        const bool cutRound = root && cutting_plane_round + 1 < script_->root_cut_rounds;
        VoranoTask::DynamicData &dd = get_dynamic_data();

        if (cutRound) {
            std::vector<std::shared_ptr<const vorano::Cut>> cuts;
            for (long long k = 0; k < script_->cuts_per_round; ++k)
                cuts.push_back(std::make_shared<const vorano::Cut>(vorano::CutType::Knapsack, -1e20,
                                                                   static_cast<double>(k + 1), std::vector<int>{0},
                                                                   std::vector<double>{1.0}));
            add_task(std::make_unique<ScriptedNodeTask>(*this, node, cutting_plane_round + 1, *script_));
            machine.update_next_targeted_time_stamp_data(
                *this, [&](treesearch::AbstractMachineGlobalData::AbstractTimeStampData &d) {
                    auto &ts = static_cast<vorano::BnbTimeStampData &>(d);
                    dd.merge_into(ts);
                    const size_t round = static_cast<size_t>(cutting_plane_round + 1);
                    n->bound = round < script_->cut_round_bounds.size() ? script_->cut_round_bounds[round] : bound;
                    n->cuts.push_back(cuts);
                    // As a real node task, a round lists its node as explored.
                    ts.explored_nodes.push_back(node);
                    ts.root_cut_rounds += 1;
                });
            return;
        }

        if (auto it = script_->points.find(id); it != script_->points.end()) {
            const ScriptedPoint &p = it->second;
            dd.solutions.push_back(std::make_shared<vorano::Solution>(machine.get_template(), p.x.data(),
                                                                      p.c.empty() ? nullptr : p.c.data(), p.objective,
                                                                      0.0, 0.0, 1.0, p.tag));
        }
        const bool leaf = n->depth >= script_->depth;
        std::vector<std::shared_ptr<vorano::NodeNLPBB>> children;
        if (!leaf) {
            for (long long k = 0; k < 2; ++k) {
                auto child = std::make_shared<vorano::NodeNLPBB>();
                child->father = node;
                child->depth = n->depth + 1;
                child->child_number = k;
                child->younger_siblings = 1 - k;
                child->bound = bound;
                child->relaxation_value = bound;
                children.push_back(child);
                add_task(std::make_unique<ScriptedNodeTask>(*this, child, -1, *script_));
            }
        }
        dd.statistics.solve_time += script_->solve_seconds;
        dd.statistics.fc_eval_time += script_->eval_seconds;
        const bool oom = id == script_->out_of_memory_at;
        machine.update_next_targeted_time_stamp_data(
            *this, [&](treesearch::AbstractMachineGlobalData::AbstractTimeStampData &d) {
                auto &ts = static_cast<vorano::BnbTimeStampData &>(d);
                dd.merge_into(ts);
                n->bound = leaf ? closed : bound;
                n->relaxation_value = bound;
                for (const auto &child : children) n->children_bounds.push_back(child->bound);
                ts.explored_nodes.push_back(node);
                ts.processed_nodes += 1;
                ts.open_nodes += static_cast<long long>(children.size()) - 1;
                // Nodes that publish into one stamp arrive in any order: the
                // largest objective among them stands, whatever the order.
                ts.last_node_objective = ts.node_published ? std::max(ts.last_node_objective, bound) : bound;
                ts.node_published = true;
                ts.max_depth = std::max(ts.max_depth, n->depth);
                if (oom) ts.out_of_memory = true;
            });
    }

private:
    const Script *script_;
};

// Installs the scripted node task for its scope; the script must outlive it.
class ScriptedSearch {
public:
    explicit ScriptedSearch(const Script &script) : makers_(makers(script)) {}

    // The maker of the scripted node task, for tables that hold more.
    static vorano::TaskMakers::NodeTaskMaker node_task_maker(const Script &script)
    {
        return [&script](const vorano::VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                         long long round, const double *, long long) -> vorano::TaskMakers::TaskPointer {
            return std::make_unique<ScriptedNodeTask>(father, node, round, script);
        };
    }

private:
    static vorano::TaskMakers makers(const Script &script)
    {
        vorano::TaskMakers m;
        m.node_task = node_task_maker(script);
        return m;
    }

    vorano::ScopedTaskMakers makers_;
};

}  // namespace bnbtest

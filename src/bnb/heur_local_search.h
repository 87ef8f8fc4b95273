// The local search task: one run of the local search solver
// (heuristics/ls_solver.h) on the linear and quadratic rows of the user's
// problem, without any relaxation, started by the initial task (one task
// per variant of get_local_search_parameters_all, when
// mip_heuristic_localsearch is on) and at the root by node processing
// (default parameters, the fractional rounding of the root relaxation as
// start point).
//
// A point that satisfies every row of the search's model is judged again on
// the user's problem (on the machine's template): the model leaves out the
// rows evaluated by callbacks and the conic ones, and the user's tolerances
// and integrality test are not the model's, so a point the model accepts
// may still be infeasible there. Such a point is dropped, whatever the kind
// of problem, and the run is published as one that found nothing; the JSON
// record still tells what the search found and its feasibility error.
//
// Frame values (bnb/heur_task.h): string id the father's, then
// "_local_search_", then the variant's name; targets the next time stamp;
// priority {restart_id, -1.0}; NAME "LOCAL_SEARCH"; tag "LS"; statistics
// kHeuristicLocalSearch; the JSON record goes to "NLPBB" / "Heuristics" /
// "LocalSearch".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bnb/heur_task.h"
#include "heuristics/ls_params.h"

struct VR_context;

namespace vorano {

class Solution;

class LocalSearchTask : public HeuristicTask {
public:
    // No node, cutting-plane round -1.
    LocalSearchTask(const VoranoTask &father, LocalSearchParameters parameters);
    ~LocalSearchTask() override;

    void run_body() override;

    const LocalSearchParameters parameters;
};

// One search on `instance`, a sub-instance of the run's user problem: the
// model of the instance with, when the start record's pool has a best
// solution, the objective row asking to beat it; the machine's stop flag
// and clock; the output record filled as the search left it, then the
// elapsed time and, when a point was found, its feasibility error and (when
// feasible) its objective on the user's problem. *judged, when given,
// receives that point's solution (tag "LS"; null without a point).
LocalSearchOutput local_search(VoranoTask::DynamicData &data, VR_context *instance, LocalSearchParameters parameters,
                               std::shared_ptr<Solution> *judged = nullptr);

// Appends the record of one search to "NLPBB" / "Heuristics" /
// "LocalSearch" of vc's JSON tree; nothing when out_jsoninfo is off. Call
// it under the machine's lock.
void write_local_search_json(VR_context *vc, const std::string &name, const LocalSearchOutput &output);

// The maker of the local search task for the constructor table
// (bnb/task_makers.h), which holds it from the start.
std::function<std::unique_ptr<VoranoTask>(const VoranoTask &, const LocalSearchParameters &)> local_search_task_maker();

}  // namespace vorano

// The heuristic task frame (bnb/heur_task.h).
#include "bnb/heur_task.h"

#include <cjson/cJSON.h>

#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bnb/context.h"
#include "bnb/machine_data.h"
#include "bnb/predicates.h"
#include "bnb/solution.h"
#include "core/alloc.h"
#include "core/context.h"
#include "vorano.h"

namespace vorano {

// clang-format off
//                                               suffix             after  NAME                stamp  empty  restart  statistics
const HeuristicTaskKind kLocalSearchTaskKind     {"_local_search_", true,  "LOCAL_SEARCH",     1,     false, true,    kHeuristicLocalSearch};
const HeuristicTaskKind kFeasibilityPumpTaskKind {"_feaspump",      true,  "FEASIBILITY_PUMP", 2,     false, true,    kHeuristicFeasibilityPump};
const HeuristicTaskKind kMpecTaskKind            {"_mpec",          true,  "MPEC",             2,     false, true,    kHeuristicMpec};
// The one row with an empty priority: get_priority returns {} here, where the other rows give
// {restart_id, -1.0}.
const HeuristicTaskKind kMisqpTaskKind           {"_misqp",         true,  "MISQP",            2,     true,  true,    kHeuristicMisqp};
const HeuristicTaskKind kRensTaskKind            {"_rens",          true,  "RENS",             2,     false, true,    kHeuristicRens};
const HeuristicTaskKind kRinsTaskKind            {"_rins",          true,  "RINS",             2,     false, true,    kHeuristicRins};
const HeuristicTaskKind kLocalBranchingTaskKind  {"_localbranching",true,  "LOCAL_BRANCHING",  2,     false, true,    kHeuristicLocalBranching};
const HeuristicTaskKind kMutationTaskKind        {"_mutation",      true,  "MUTATION",         2,     false, true,    kHeuristicMutation};
// The one row whose id leaves out the father's, so the id is plain "repair" plus any tail. Its
// Gantt text carries no restart id, and publish merges its run without counting it.
const HeuristicTaskKind kRepairTaskKind          {"repair",         false, "REPAIR",           2,     false, false,   kNoHeuristicStatistics};
// clang-format on

namespace {

// With a father named "A", kind RINS and tail "x" give "A_rinsx", while the repair kind gives
// "repairx". The tail comes last in both forms.
std::string make_string_id(const VoranoTask &father, const HeuristicTaskKind &kind, const std::string &tail)
{
    return (kind.after_father ? father.get_string_id() + kind.suffix : std::string(kind.suffix)) + tail;
}

}  // namespace

std::shared_ptr<Solution> evaluate_point(MachineGlobalData &machine, const double *x, const std::string &tag)
{
    SubInstance judge(make_instance_template(machine.get_template()).release());
    auto solution = std::make_shared<Solution>(judge.get(), x, tag);
    // The solution was built on the private copy, which is freed next, so it is tied to the
    // machine's instance before that.
    solution->vc = machine.vc;
    // Released by hand, not left to the holder, so that a failing VR_free throws.
    HeuristicTask::release(judge);
    return solution;
}

std::vector<double> primal_values(const VoranoTask &father, const VR_context *context)
{
    return point_values(father, context != nullptr ? context->app_x : nullptr);
}

std::vector<double> point_values(const VoranoTask &father, const double *x)
{
    if (x == nullptr) return {};
    // The length comes from the machine's template, not from the instance x belongs to: x must
    // hold at least that many values, and values beyond them are dropped.
    return std::vector<double>(x, x + father.get_machine_data().get_template()->num_vars);
}

HeuristicTask::HeuristicTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node,
                             long long cutting_plane_round, const HeuristicTaskKind &kind, const std::string &id_tail)
    : VoranoTask(father, std::move(node), cutting_plane_round),
      kind(kind),
      string_id(make_string_id(father, kind, id_tail))
{
    const NodeNLPBB *own = get_node();
    // Without a node frozen_ stays null, and build_sub_instance passes that null on to
    // build_context.
    if (own == nullptr) return;
    const auto *heuristic = dynamic_cast<const HeuristicTask *>(&father);
    // The father's copy is shared only when both tasks point at the same node object. A father
    // that is no heuristic task, or one at another node, leads to a fresh copy of the node's
    // lists.
    if (heuristic != nullptr && heuristic->frozen_ && heuristic->get_node() == own)
        frozen_ = heuristic->frozen_;
    else
        frozen_ = std::make_shared<const FrozenNodeFields>(freeze_node_fields(*own));
}

HeuristicTask::~HeuristicTask() = default;

void HeuristicTask::run()
{
    // Cleared before the body starts, so that the test after it speaks of this run alone.
    published_ = false;
    if (!ran_out_of_memory("Heuristic task", [this] { run_heuristic(); })) return;
    // Once published, the record is no longer the task's to mark.
    if (published_) throw std::bad_alloc();
    // Reached only when memory ran out before publish was entered, so the run's own data can still
    // carry the mark.
    mark_out_of_memory();
}

std::vector<double> HeuristicTask::get_priority() const
{
    if (kind.empty_priority) return {};
    return {static_cast<double>(get_task_info().restart_id), -1.0};
}

std::string HeuristicTask::extra_keys(const DynamicData &) const { return {}; }

std::string HeuristicTask::get_extra_info(const treesearch::TaskDynamicData &dynamic_data) const
{
    const auto &data = static_cast<const DynamicData &>(dynamic_data);
    // For restart 2, best value 3.5 and kind RINS the result is {"RESTART_ID": 2,
    // "SOLUTION_VALUE": "3.500000", "TYPE": "HEURISTIC", "NAME": "RINS"}. The value is quoted
    // because it can be inf, which is no JSON number.
    std::string text = "{";
    if (kind.restart_in_extra) text += "\"RESTART_ID\": " + std::to_string(get_task_info().restart_id) + ", ";
    text += "\"SOLUTION_VALUE\": \"" + std::to_string(data.get_best_solution_value()) +
            "\", \"TYPE\": \"HEURISTIC\", \"NAME\": \"" + kind.name + "\"";
    return text + extra_keys(data) + "}";
}

SubInstance HeuristicTask::build_sub_instance(DynamicData &data, EvalWrapperType *wrapper) const
{
    BuildContextOptionalParameters parameters;
    parameters.eval_wrapper = wrapper;
    parameters.frozen = frozen_.get();
    SubInstance sub = build_context(data, parameters);
    // The variable types of the mixed-integer problem, also for the tasks
    // that solve a relaxation of it.
    VR_context *s = sub.get();
    if (s->num_vars > 0 && s->mip_var_types == nullptr) {
        // A separate array, not a second pointer to var_types, so a task can change var_types
        // afterwards and the mixed-integer types remain.
        vrn_malloc_int(s, &s->mip_var_types, s->num_vars);
        for (int j = 0; j < s->num_vars; ++j) s->mip_var_types[j] = s->var_types[j];
    }
    return sub;
}

HeuristicTask::SolvedSubInstance HeuristicTask::solve_sub_instance(DynamicData &data,
                                                                   const std::function<void(VR_context *)> &prepare,
                                                                   LazyCheck check, const Judge &judge)
{
    // Building and preparing are joined into one build function, so every pass of the loop
    // prepares its own instance. The empty stop function means that only the lazy-constraint check
    // ends the loop.
    return solve_built(
        data,
        [&] {
            SubInstance sub = build_sub_instance(data);
            if (prepare) prepare(sub.get());
            return sub;
        },
        {}, check, judge);
}

HeuristicTask::SolvedSubInstance HeuristicTask::solve_built(DynamicData &data,
                                                            const std::function<SubInstance()> &build,
                                                            const std::function<bool(int)> &stop, LazyCheck check,
                                                            const Judge &judge)
{
    VR_context *user = get_machine_data().vc;
    SolvedSubInstance solved;
    for (;;) {
        // The new instance is built before the old one is released. If the build throws,
        // solved.sub still owns the old one and frees it on unwinding. On the first pass
        // solved.sub is null and release does nothing.
        SubInstance fresh = build();
        release(solved.sub);
        solved.sub = std::move(fresh);
        solved.return_code = VR_solve(solved.sub.get());
        rethrow_hook_failure(data);
        // The return code becomes an exception here, so running out of memory inside the solver
        // takes the same path through run as a failed allocation in the task.
        if (solved.return_code == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
        data.update_from(solved.sub.get());
        if (judge) judge(solved.sub.get(), solved.return_code);
        if (stop && stop(solved.return_code)) break;
        // Only the check sees this value; solved.return_code keeps the solver's own code. A
        // sub-MIP that ends with -403 and has an incumbent is told as 0 under Always and
        // Incumbent, but as -403 under ReturnCode.
        int told = solved.return_code;
        if (check == LazyCheck::Always) told = 0;
        if (check == LazyCheck::Incumbent) told = solved.sub->have_incumbent != 0 ? 0 : VR_RC_INFEASIBLE;
        // A false result starts another pass, whose build reads the constraints the check has
        // added to data.
        if (check_lazy_constraints(user, solved.sub.get(), told, data)) break;
    }
    return solved;
}

void HeuristicTask::solve_and_publish(const std::function<void(VR_context *)> &prepare, LazyCheck check,
                                      bool (*succeeded)(const VR_context *sub, int return_code), const char *tag,
                                      const std::function<void(BnbTimeStampData &)> &more)
{
    DynamicData &data = get_dynamic_data();
    std::shared_ptr<Solution> found;
    SolvedSubInstance solved = solve_sub_instance(data, prepare, check, [&](VR_context *sub, int rc) {
        // Overwritten on each pass, also with null, so only the last pass counts: a point from an
        // earlier pass was followed by new lazy constraints and must not be published.
        found = succeeded(sub, rc) ? solution_from(sub, tag) : nullptr;
    });
    // Must come before publish, which merges data into the record; a solution added later would be
    // lost.
    if (found) data.solutions.push_back(std::move(found));
    publish(data, more);
    // Comes after publish, so a failing VR_free cannot keep the result from the record.
    release(solved.sub);
}

void HeuristicTask::publish(DynamicData &data, const std::function<void(BnbTimeStampData &)> &more)
{
    const int statistics = kind.statistics;
    // Set before the update, not after it: if memory runs out halfway through the merge, the
    // record may already be changed, and run must then rethrow instead of marking the task.
    published_ = true;
    get_machine().update_next_targeted_time_stamp_data(
        *this, [&](treesearch::AbstractMachineGlobalData::AbstractTimeStampData &record) {
            auto &target = static_cast<BnbTimeStampData &>(record);
            data.merge_into(target);
            // The test also guards the index, since -1 cast to size_t would lie far outside
            // heuristic_info.
            if (statistics != kNoHeuristicStatistics) {
                HeuristicInfo &info = target.heuristic_info[static_cast<size_t>(statistics)];
                info.calls += 1;
                info.time += data.get_elapsed_time();
                if (data.has_improved_best_solution()) info.successes += 1;
            }
            if (more) more(target);
        });
}

std::shared_ptr<Solution> HeuristicTask::solution_from(VR_context *sub, const std::string &tag) const
{
    MachineGlobalData &machine = get_machine_data();
    auto solution = std::make_shared<Solution>(machine.get_template(), sub, tag);
    solution->vc = machine.vc;
    return solution;
}

cJSON *HeuristicTask::json_array(const char *name) const
{
    VR_context *user = get_machine_data().vc;
    if (user->opt.out_jsoninfo == VR_OUT_JSONINFO_NO || user->json_root == nullptr) return nullptr;
    cJSON *nlpbb = cJSON_GetObjectItemCaseSensitive(user->json_root, "NLPBB");
    cJSON *heuristics = nlpbb != nullptr ? cJSON_GetObjectItemCaseSensitive(nlpbb, "Heuristics") : nullptr;
    cJSON *array = heuristics != nullptr ? cJSON_GetObjectItemCaseSensitive(heuristics, name) : nullptr;
    // cJSON_IsArray is false for a null item, so a missing level and an entry of another type both
    // end in null.
    return cJSON_IsArray(array) ? array : nullptr;
}

std::shared_ptr<Solution> HeuristicTask::best_known_solution(const DynamicData &data) const
{
    const auto &pool = data.time_stamp_data->solution_pool;
    if (!pool || pool->size() == 0) return nullptr;
    // The cast gives null for a pool entry that is not a Solution, so callers must test the result
    // even when the pool is filled.
    return std::dynamic_pointer_cast<Solution>(pool->get_best_solution());
}

void HeuristicTask::release(SubInstance &sub)
{
    // The holder gives up the pointer before VR_free is called. If the call fails and the throw
    // unwinds the caller, the holder is already empty and does not free the instance a second
    // time.
    VR_context *vc = sub.release();
    if (vc != nullptr && VR_free(&vc) != 0) throw std::runtime_error("Failed in VR_free");
}

void HeuristicTask::apply_cutoff(VR_context *sub, const Solution *best, const char *failure)
{
    if (best == nullptr) return;
    const double f = best->objective;
    const double c = sub->opt.mip_cutoff;
    const double r = sub->opt.objrange;
    // When minimising with a finite cutoff c = 8, an objective of 5 replaces it and one of 10
    // leaves it alone; when maximising it is the other way round. With r <= c the objective is
    // taken without comparison.
    bool set = r <= c;
    if (!set) set = sub->obj_goal == VR_OBJGOAL_MINIMIZE ? c > f : f > c;
    if (set && VR_set_double_param(sub, VR_PARAM_MIP_CUTOFF, f) != 0) throw std::runtime_error(failure);
}

}  // namespace vorano

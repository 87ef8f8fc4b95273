// The heuristic-task rows (bnb/heur_tasks.h). Each row reaches its task
// class through the run's constructor table (bnb/task_makers.h) only; an
// empty entry makes nothing.
#include "bnb/heur_tasks.h"

#include <array>
#include <cstring>

#include "bnb/heur_schedule.h"
#include "bnb/machine_data.h"
#include "bnb/node_task_data.h"
#include "bnb/solution.h"
#include "core/context.h"
#include "heuristics/ls_params.h"
#include "heuristics/rounding_rules.h"
#include "vorano.h"

namespace vorano {

namespace {

using TaskPointer = std::unique_ptr<treesearch::AbstractTask>;

const TaskMakers &makers_of(const NodeTaskDynamicData &dd) { return dd.task->get_machine_data().get_task_makers(); }

// Due at the root, or where the position is a multiple of `period`.
template <long long period>
bool at_root_or_every(const NodeHeuristicView &view, long long position)
{
    // With period 53, positions 0, 53 and 106 are due. At the root the position does not matter.
    return view.at_root || position % period == 0;
}

// The table uses direction 0 for the up row and 1 for the down row. Both the check and the maker
// must be present, as the check decides whether the task is built at all.
template <int direction>
TaskPointer make_dichotomic(NodeTaskDynamicData &dd, const NodeHeuristicView &view)
{
    const TaskMakers &m = makers_of(dd);
    if (!m.dichotomic_rounding_task || !m.dichotomic_rounding_check) return nullptr;
    if (!m.dichotomic_rounding_check(dd, view.sub, direction)) return nullptr;
    return m.dichotomic_rounding_task(*dd.task, dd.task->node, view.round + 1, view.sub, direction);
}

TaskPointer make_pump(NodeTaskDynamicData &dd, const NodeHeuristicView &view)
{
    const TaskMakers &m = makers_of(dd);
    if (!m.feasibility_pump_task) return nullptr;
    // The pump gets both the relaxation instance and the point. Like the other makers that take a
    // round, it is given the view's round plus one.
    return m.feasibility_pump_task(*dd.task, dd.task->node, view.round + 1, view.sub, view.x);
}

TaskPointer make_mpec(NodeTaskDynamicData &dd, const NodeHeuristicView &view)
{
    const TaskMakers &m = makers_of(dd);
    if (!m.mpec_task) return nullptr;
    return m.mpec_task(*dd.task, dd.task->node, view.round + 1, view.sub);
}

// Default parameters started from the fractional rounding of the point.
TaskPointer make_local_search(NodeTaskDynamicData &dd, const NodeHeuristicView &view)
{
    const TaskMakers &m = makers_of(dd);
    if (!m.local_search_task) return nullptr;
    LocalSearchParameters parameters;
    // The rounding is done only once the maker is known to exist, so an empty entry costs nothing.
    parameters.initial_values = round_point_fractional(view.sub, view.x);
    // Unlike the other makers, this one is given neither node nor round, just the father and the
    // parameters.
    return m.local_search_task(*dd.task, parameters);
}

// The point a diver of this kind is guided by: the best solution's for 7,
// the root relaxation's for 8, none for the others.
template <int kind>
TaskPointer make_diving(NodeTaskDynamicData &dd, const NodeHeuristicView &view)
{
    const TaskMakers &m = makers_of(dd);
    if (!m.diving_task) return nullptr;
    const double *point = nullptr;
    // A null point is passed on, not refused, when there is no best solution; the row's due test
    // already keeps kind 7 from being made then.
    if (kind == 7) point = view.best != nullptr ? view.best->x.data() : nullptr;
    if (kind == 8) point = view.root_x;
    return m.diving_task(*dd.task, dd.task->node, view.round + 1, view.sub, kind, point);
}

TaskPointer make_rens(NodeTaskDynamicData &dd, const NodeHeuristicView &view)
{
    const TaskMakers &m = makers_of(dd);
    if (!m.rens_task) return nullptr;
    return m.rens_task(*dd.task, dd.task->node, view.round + 1, view.sub);
}

TaskPointer make_rins(NodeTaskDynamicData &dd, const NodeHeuristicView &view, const double *reference)
{
    const TaskMakers &m = makers_of(dd);
    // Both RINS rows come through here with different reference points, and a null reference means
    // that no task is made.
    if (!m.rins_task || reference == nullptr) return nullptr;
    return m.rins_task(*dd.task, dd.task->node, view.round + 1, view.sub, reference);
}

// One bit for each diving row, in table order from kind 4 to kind 8. An option value of 5 (1 + 4)
// switches on diving_relaxation and diving_coefficient.
constexpr int32_t kDivingBits[] = {1, 2, 4, 8, 16};

// The periods are distinct primes, so away from the root two periodic rows fall due together only
// at multiples of both, such as 53 * 503 = 26659. The LNS rows ask for more than half in whole
// numbers: 7 free variables give 7 / 2 = 3, so 4 near-integral ones are enough and 3 are not, and
// with no free variable 0 < 0 keeps RENS off when none is near. Both RINS rows share bit 2, so one
// node can start both.
constexpr HeuristicTaskRow kHeuristicTasks[] = {
    {"dichotomic_up",
     {VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NLP_SOME, false},
     [](const NodeHeuristicView &v, long long) { return v.is_root; },
     make_dichotomic<0>},
    {"dichotomic_down",
     {VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NLP_SOME, false},
     [](const NodeHeuristicView &v, long long) { return v.is_root; },
     make_dichotomic<1>},
    {"feasibility_pump",
     {VR_PARAM_MIP_HEUR_FEASPUMP, VR_MIP_HEUR_FEASPUMP_ON, false},
     at_root_or_every<503>,
     make_pump},
    {"mpec",
     {VR_PARAM_MIP_HEUR_MPEC, VR_MIP_HEUR_MPEC_ON, false},
     [](const NodeHeuristicView &v, long long p) { return !v.general_integers && at_root_or_every<53>(v, p); },
     make_mpec},
    {"local_search",
     {VR_PARAM_MIP_HEUR_LOCALSEARCH, VR_MIP_HEUR_LOCALSEARCH_ON, false},
     [](const NodeHeuristicView &v, long long) { return v.at_root; },
     make_local_search},
    {"diving_relaxation", {VR_PARAM_MIP_HEUR_DIVING, kDivingBits[0], true}, at_root_or_every<1009>, make_diving<4>},
    {"diving_vector_length", {VR_PARAM_MIP_HEUR_DIVING, kDivingBits[1], true}, at_root_or_every<1409>, make_diving<5>},
    {"diving_coefficient", {VR_PARAM_MIP_HEUR_DIVING, kDivingBits[2], true}, at_root_or_every<1201>, make_diving<6>},
    {"diving_best",
     {VR_PARAM_MIP_HEUR_DIVING, kDivingBits[3], true},
     [](const NodeHeuristicView &v, long long p) { return v.best != nullptr && at_root_or_every<1117>(v, p); },
     make_diving<7>},
    {"diving_line_search",
     {VR_PARAM_MIP_HEUR_DIVING, kDivingBits[4], true},
     [](const NodeHeuristicView &v, long long p) { return !v.is_root && p % 1301 == 0; },
     make_diving<8>},
    {"rens",
     {VR_PARAM_MIP_HEUR_LNS, 1, true},
     [](const NodeHeuristicView &v, long long) { return v.n_free / 2 < v.n_near; },
     make_rens},
    {"rins_best",
     {VR_PARAM_MIP_HEUR_LNS, 2, true},
     [](const NodeHeuristicView &v, long long) { return v.best != nullptr && v.n_free / 2 < v.n_agree; },
     [](NodeTaskDynamicData &dd, const NodeHeuristicView &v) {
         // Tests best again although due requires it, so that calling make on its own with no best
         // solution returns null instead of dereferencing it.
         return make_rins(dd, v, v.best != nullptr ? v.best->x.data() : nullptr);
     }},
    {"rins_init",
     {VR_PARAM_MIP_HEUR_LNS, 2, true},
     [](const NodeHeuristicView &v, long long) { return v.init_x != nullptr && v.n_int / 2 < v.n_init_agree; },
     [](NodeTaskDynamicData &dd, const NodeHeuristicView &v) { return make_rins(dd, v, v.init_x); }},
};

}  // namespace

// The span refers to a constant table with static lifetime, so callers may keep it and the row
// pointers.
std::span<const HeuristicTaskRow> heuristic_task_rows() { return kHeuristicTasks; }

const HeuristicTaskRow *find_heuristic_task(const char *name)
{
    // strcmp must not be given a null pointer, so null is answered first. The match is exact,
    // including case.
    if (name == nullptr) return nullptr;
    for (const HeuristicTaskRow &row : kHeuristicTasks)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

bool heuristic_switch_on(const HeuristicSwitch &option, int32_t value)
{
    // For a mask with on_value 2, the value 3 is on and 4 is off. The test value > 0 keeps
    // negative values off: -1 has every bit set and would otherwise switch on each row of the
    // mask. Without a mask only the exact value counts.
    return option.bit_mask ? value > 0 && (value & option.on_value) != 0 : value == option.on_value;
}

}  // namespace vorano

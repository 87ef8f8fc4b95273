// The diving task (bnb/heur_diving.h).
#include "bnb/heur_diving.h"

#include <utility>

#include "bnb/machine_data.h"
#include "bnb/solution.h"
#include "core/alloc.h"
#include "core/context.h"
#include "heuristics/dive_divers.h"
#include "vorano.h"

namespace vorano {

namespace {

// clang-format off
//                                         suffix after  NAME    stamp  empty  restart  statistics
const HeuristicTaskKind kDivingKinds[] = {
    {"", false, "FDIV", 2, false, true, kHeuristicFractionalDiving},
    {"", false, "VDIV", 2, false, true, kHeuristicVectorlengthDiving},
    {"", false, "CDIV", 2, false, true, kHeuristicCoefficientDiving},
    {"", false, "GDIV", 2, false, true, kHeuristicGuidedDiving},
    {"", false, "LDIV", 2, false, true, kHeuristicLineSearchDiving},
};
// Lets a task be built for a value that is no diving rule: the constructor can still read a valid,
// empty name.
const HeuristicTaskKind kUnknownDivingKind {"", false, "", 2, false, true, kNoHeuristicStatistics};
// clang-format on

// The nested search stops after this many nodes.
constexpr int kDiveMaxNodes = 10000;

const HeuristicTaskKind &kind_of(int diver)
{
    // The table is indexed by the distance from the first rule, so its rows must stay in the order
    // of the rule values. With the first rule at 4, diver 6 gives index 2, "CDIV". The range test
    // keeps other values from reading outside the table.
    return is_diving_rule(diver) ? kDivingKinds[diver - VR_MIP_BRANCH_LESSFRAC] : kUnknownDivingKind;
}

std::string id_of(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node, long long round,
                  int diver)
{
    // The tag closes the id, so dives with different rules from the same node and round get
    // different ids.
    return std::to_string(father.get_task_info().restart_id) + "_" + (node ? node->get_string_id() : "") + "_" +
           std::to_string(round) + "_" + diving_tag(diver);
}

std::vector<double> values_of(const VoranoTask &father, const double *x)
{
    // An empty vector stands for "no point" in both members filled from here; prepare tests for it
    // before using either.
    if (x == nullptr) return {};
    const int n = father.get_machine_data().get_template()->num_vars;
    return std::vector<double>(x, x + n);
}

}  // namespace

// The pointer refers to the constant tables above, so callers need not free or copy it.
const char *diving_tag(int diver) { return kind_of(diver).name; }

void set_dive_options(VR_context *sub, int diver, int32_t rootalg)
{
    const std::pair<int32_t, int32_t> options[] = {
        {VR_PARAM_MIP_MAXNODES, kDiveMaxNodes},
        {VR_PARAM_MIP_RESTART, VR_MIP_RESTART_OFF},
        {VR_PARAM_MIP_CLIQUE, VR_MIP_CLIQUE_NONE},
        {VR_PARAM_MIP_KNAPSACK, VR_MIP_KNAPSACK_NO},
        {VR_PARAM_MIP_MIR, VR_MIP_MIR_NONE},
        {VR_PARAM_MIP_ZEROHALF, VR_MIP_ZEROHALF_NONE},
        {VR_PARAM_MIP_GOMORY, VR_MIP_GOMORY_NONE},
        {VR_PARAM_MIP_CUT_FLOWCOVER, VR_MIP_CUT_FLOWCOVER_NONE},
        {VR_PARAM_MIP_CUT_PROBING, VR_MIP_CUT_PROBING_NONE},
        {VR_PARAM_MIP_HEUR_FEASPUMP, VR_MIP_HEUR_FEASPUMP_OFF},
        {VR_PARAM_MIP_HEUR_MPEC, VR_MIP_HEUR_MPEC_OFF},
        {VR_PARAM_MIP_HEUR_MISQP, VR_MIP_HEUR_MISQP_OFF},
        {VR_PARAM_MIP_HEUR_LNS, 0},
        {VR_PARAM_MIP_HEUR_DIVING, 0},
        {VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NLP_ALWAYS},
        {VR_PARAM_MIP_BRANCHRULE, diver},
        {VR_PARAM_MIP_SELECTRULE, VR_MIP_SEL_DEPTHFIRST},
        {VR_PARAM_MIP_TERMINATE, VR_MIP_TERMINATE_HEURISTIC},
        {VR_PARAM_MIP_ROOTALG, rootalg},
    };
    // Since rounding stays on and the search ends at the first solution, the node limit matters
    // mainly for dives that find none.
    for (const auto &[id, value] : options) VR_set_int_param(sub, id, value);
}

// Both points are copied, so the task may run after ctx and guide have changed or gone. Inside the
// initialisers diver means the parameter, which is why tag can use it although the member is set
// last.
DivingTask::DivingTask(const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                       long long cutting_plane_round, VR_context *ctx, int diver, const double *guide)
    : HeuristicTask(father, node, cutting_plane_round, kind_of(diver), id_of(father, node, cutting_plane_round, diver)),
      tag(diving_tag(diver)),
      start_point(values_of(father, ctx != nullptr ? ctx->app_x : nullptr)),
      guide_point(values_of(father, guide)),
      diver(diver)
{
}

DivingTask::~DivingTask() = default;

void DivingTask::prepare(VR_context *sub, const Solution *best) const
{
    sub->mip_dive_submip = 1;
    // Without a guide, or under the other three rules, mip_guide_x is left untouched.
    if ((diver == VR_MIP_BRANCH_GUIDED || diver == VR_MIP_BRANCH_LINESEARCH) && !guide_point.empty() &&
        sub->num_vars > 0) {
        vrn_malloc_double(sub, &sub->mip_guide_x, sub->num_vars);
        // The loop runs over the variables of sub while the guide has the template's length, so
        // sub must not have more variables than the template.
        for (int j = 0; j < sub->num_vars; ++j) sub->mip_guide_x[j] = guide_point[static_cast<size_t>(j)];
    }
    if (!start_point.empty()) VR_set_var_primal_init_values_all(sub, start_point.data());
    // The root of the nested search is itself a node of the outer tree, so it is solved with the
    // algorithm the user chose for nodes.
    set_dive_options(sub, diver, get_machine_data().get_template()->opt.mip_nodealg);
    apply_cutoff(sub, best, "Failed to set cutoff in Diving.");
}

void DivingTask::run_heuristic()
{
    // This shared pointer keeps the solution alive for the whole solve; prepare only sees the raw
    // pointer, which is null when nothing is known yet.
    const std::shared_ptr<Solution> best = best_known_solution(get_dynamic_data());
    // The return code is ignored on purpose of the test: a search stopped by its node limit or by
    // the terminate rule may still hold an incumbent, and that alone decides.
    solve_and_publish([&](VR_context *sub) { prepare(sub, best.get()); }, LazyCheck::Always,
                      [](const VR_context *sub, int) { return sub->have_incumbent != 0; }, tag.c_str());
}

}  // namespace vorano

// The end of a branch-and-bound solve (bnb/bnb_report.h).
#include "bnb/bnb_report.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <string>

#include "bnb/bnb_exit.h"
#include "bnb/cut.h"
#include "bnb/machine_data.h"
#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"

namespace vorano {

namespace {

// Ties a cut family to its JSON key and its option. The option is a pointer to member, so one
// constant table serves every context: vc->opt.*family.option reads the setting of the solve at
// hand, and 0 leaves the family out of both the JSON and the printed statistics.
struct CutFamily {
    // Cast to int, this is also the index into BnbFinalFigures::cut_info, so the enumerator values
    // and that array must stay in step.
    CutType type;
    const char *json_name;
    int32_t VrnParams::*option;
};

// The cut families in the order of the JSON summary.
constexpr CutFamily kCutFamilies[] = {
    {CutType::Knapsack, "Knapsack", &VrnParams::mip_knapsack},
    {CutType::Clique, "Clique", &VrnParams::mip_clique},
    {CutType::MixedIntegerRounding, "MIR", &VrnParams::mip_mir},
    {CutType::ZeroHalf, "ZeroHalf", &VrnParams::mip_zerohalf},
    {CutType::Gomory, "Gomory", &VrnParams::mip_gomory},
    {CutType::LiftAndProject, "LiftAndProject", &VrnParams::mip_liftproject},
    {CutType::FlowCover, "FlowCover", &VrnParams::mip_cut_flowcover},
    {CutType::Probing, "Probing", &VrnParams::mip_cut_probing},
};

// The printed statistics list Gomory before zero-half (rows of
// kCutFamilies); the user cuts follow when a user-cut callback is
// registered.
constexpr int kPrintedCutFamilies[] = {0, 1, 2, 4, 3, 5, 6, 7};

// Variable kinds of var_types.
constexpr int32_t kVarContinuous = 0;
constexpr int32_t kVarInteger = 1;
// A kind other than integer or binary is printed without a suffix, as a continuous variable is.
constexpr int32_t kVarBinary = 2;

// How an option value decides whether a heuristic's line is printed. Bit lets several heuristics
// share one option as a mask: a mip_heuristic_diving of 5 (4 + 1) shows the coefficient and the
// fractional diving lines and hides the other three.
enum class Shown { Equal, NotEqual, Bit };

struct HeuristicLine {
    const char *label;
    // Index into BnbFinalFigures::heuristic_info, independent of the row's place in the table, so
    // rows can be reordered without touching the figures.
    int record;
    int32_t VrnParams::*option;
    Shown shown;
    int32_t value;  // the value (Equal, NotEqual) or the bit (Bit)
};

// One line per heuristic, in print order, with the option test that shows it.
constexpr HeuristicLine kHeuristicLines[] = {
    {"Feasibility pump", kHeuristicFeasibilityPump, &VrnParams::mip_heuristic_feaspump, Shown::Equal, 1},
    {"Rounding heuristic", kHeuristicRounding, &VrnParams::mip_rounding, Shown::NotEqual, 0},
    {"MPEC heuristic", kHeuristicMpec, &VrnParams::mip_heuristic_mpec, Shown::Equal, 1},
    {"MISQP heuristic", kHeuristicMisqp, &VrnParams::mip_heuristic_misqp, Shown::Equal, 1},
    {"Fractional diving heuristic", kHeuristicFractionalDiving, &VrnParams::mip_heuristic_diving, Shown::Bit, 1},
    {"Vectorlength diving heuristic", kHeuristicVectorlengthDiving, &VrnParams::mip_heuristic_diving, Shown::Bit, 2},
    {"Coefficient diving heuristic", kHeuristicCoefficientDiving, &VrnParams::mip_heuristic_diving, Shown::Bit, 4},
    {"Guided diving heuristic", kHeuristicGuidedDiving, &VrnParams::mip_heuristic_diving, Shown::Bit, 8},
    {"Line search diving heuristic", kHeuristicLineSearchDiving, &VrnParams::mip_heuristic_diving, Shown::Bit, 16},
    {"RENS heuristic", kHeuristicRens, &VrnParams::mip_heuristic_lns, Shown::Bit, 1},
    {"RINS heuristic", kHeuristicRins, &VrnParams::mip_heuristic_lns, Shown::Bit, 2},
    {"Local Branching heuristic", kHeuristicLocalBranching, &VrnParams::mip_heuristic_lns, Shown::Bit, 4},
    {"Mutation heuristic", kHeuristicMutation, &VrnParams::mip_heuristic_lns, Shown::Bit, 8},
    {"Crossover heuristic", kHeuristicCrossover, &VrnParams::mip_heuristic_lns, Shown::Bit, 16},
    {"Local search heuristic", kHeuristicLocalSearch, &VrnParams::mip_heuristic_localsearch, Shown::Equal, 1},
};

bool shown(const HeuristicLine &line, int32_t value)
{
    switch (line.shown) {
    case Shown::Equal: return value == line.value;
    case Shown::NotEqual: return value != line.value;
    case Shown::Bit: return (value & line.value) != 0;
    }
    // Reached only if line.shown holds none of the enumerators; the line is then hidden.
    return false;
}

// A sum over samples divided by their count, 0 without samples.
std::string average(long long sum, long long samples)
{
    // The test on samples avoids a division by zero. std::to_string writes six decimals, so a sum
    // of 7 over 2 samples becomes "3.500000" and no samples give "0.000000".
    return std::to_string(samples > 0 ? static_cast<double>(sum) / static_cast<double>(samples) : 0.0);
}

double wallSum(const VR_context *vc, int slot)
{
    // The slot is used as an index without a range check, so callers must pass a valid timer slot.
    // Without a timer block the report shows zero times instead of failing.
    return vc->timers != nullptr ? static_cast<double>(vc->timers->wall_sum[slot]) : 0.0;
}

void printObjectiveAndGap(VR_context *vc)
{
    // The objective and the gaps are read only when an incumbent exists. The bound needs none and
    // is printed either way.
    const bool incumbent = vc->have_incumbent != 0;
    vrn_printf(vc, "Final objective value               =");
    if (incumbent)
        vrn_printf(vc, "  %.14e\n", vc->obj_value);
    else
        vrn_printf(vc, "\n");
    vrn_printf(vc, "Final bound value                   =  %.14e\n", vc->mip_relaxation_bnd);
    vrn_printf(vc, "Final optimality gap (abs / rel)    =");
    // Without an incumbent there is no objective to compare with the bound, so the gap is given as
    // infinite and the stored gap fields are not read.
    if (!incumbent) {
        vrn_printf(vc, "  Infinity\n");
        return;
    }
    vrn_printf(vc, "  %.2e / %.2e", vc->mip_abs_gap, vc->mip_rel_gap);
    // The relative gap is stored as a fraction: 0.0123 is printed as 1.23%.
    const double percent = 100.0 * vc->mip_rel_gap;
    // Large percentages switch to exponent form to keep the line short: a relative gap of 20000 is
    // 2000000% and prints as 2.00e+06%. A NaN fails the comparison and takes that form as well.
    if (std::fabs(percent) <= 1e6)
        vrn_printf(vc, " (%.2f%%)\n", percent);
    else
        vrn_printf(vc, " (%.2e%%)\n", percent);
}

void printFinalStatistics(VR_context *vc, const BnbFinalFigures &figures)
{
    vrn_printf(vc, "Final Statistics for MIP\n");
    vrn_printf(vc, "------------------------\n");
    printObjectiveAndGap(vc);
    vrn_printf(vc, "# of root cutting plane rounds      =  %lld\n", figures.root_cut_rounds);
    vrn_printf(vc, "# of restarts                       =  %lld\n", figures.restarts);
    vrn_printf(vc, "# of nodes processed                =  %d (%.3fs)\n", vc->mip_num_nodes, figures.node_time);
    // The strong branching line appears only under the two branching rules named here; under
    // another rule the figures are not shown, whatever they hold.
    if (vc->opt.mip_branchrule == VR_MIP_BRANCH_PSEUDOCOST || vc->opt.mip_branchrule == VR_MIP_BRANCH_STRONG)
        vrn_printf(vc, "# of strong branching evaluations   =  %lld (%.3fs)\n", figures.strong_branching_evaluations,
                   figures.strong_branching_time);
    if (vc->mip_lazyconstraints_callback != nullptr)
        vrn_printf(vc, "# of lazy constraints               =  %lld (%.3fs)\n", figures.lazy_constraints,
                   figures.lazy_constraint_time);
    vrn_printf(vc, "# of function evaluations           =  %d (%.3fs)\n", vc->num_fc_evals,
               wallSum(vc, VRN_WT_EVAL_FC));
    vrn_printf(vc, "# of gradient evaluations           =  %d (%.3fs)\n", vc->num_ga_evals,
               wallSum(vc, VRN_WT_EVAL_GA));
    vrn_printf(vc, "# of hessian evaluations            =  %d (%.3fs)\n", vc->num_h_evals, wallSum(vc, VRN_WT_EVAL_H));
    vrn_printf(vc, "# of hessian-vector evaluations     =  %d\n", vc->num_hv_evals);
    // Two counters make up this total: the solves counted in the context and the LP subproblems
    // counted in the figures. The sum must have type long long to match %lld.
    vrn_printf(vc, "# of subproblems processed          =  %lld (%.3fs)\n", vc->mip_num_solves + figures.lp_subproblems,
               wallSum(vc, kBnbWallSubproblemSlot));
    vrn_printf(vc, "Total program time (secs)           =  %.5f (%.3f CPU time)\n", bnb_total_real_time(vc),
               bnb_total_cpu_time(vc));
    vrn_printf(vc, "Time spent in evaluations (secs)    =  %.5f\n", wallSum(vc, VRN_WT_EVAL_ALL));
    vrn_printf(vc, "\n");
}

void printCutStatistics(VR_context *vc, const BnbFinalFigures &figures)
{
    // This test must stay the same as the one in display_cut_statistics, which picks the row
    // layout; otherwise the heading would describe columns that the rows don't have.
    if (vc->opt.outlev > VR_OUTLEV_ITER) {
        vrn_printf(vc, "Cuts statistics   - root: gen / add / in / act / end\n");
        vrn_printf(vc, "---------------   - tree: gen / add / in / act \n");
        vrn_printf(vc, "\n");
    } else {
        vrn_printf(vc, "Cuts statistics (gen / add)\n");
        vrn_printf(vc, "---------------------------\n");
    }
    // The rows come in print order, so index 4 (Gomory) is visited before index 3 (zero-half).
    // Inserting a family in the middle of kCutFamilies shifts these indices.
    for (const int row : kPrintedCutFamilies)
        if (const CutFamily &family = kCutFamilies[row]; vc->opt.*family.option != 0)
            display_cut_statistics(vc, static_cast<int>(family.type), figures);
    // User cuts have no row in kCutFamilies because no option governs them; the registered
    // callback decides instead.
    if (vc->mip_usercuts_callback != nullptr) display_cut_statistics(vc, static_cast<int>(CutType::User), figures);
    vrn_printf(vc, "\n");
}

void printHeuristicStatistics(VR_context *vc, const BnbFinalFigures &figures)
{
    vrn_printf(vc, "Heuristics statistics (calls / successes / time)\n");
    vrn_printf(vc, "------------------------------------------------\n");
    for (const HeuristicLine &line : kHeuristicLines) {
        // The option alone decides: an enabled heuristic that was never called still gets a line
        // with zero calls, and a disabled one gets none.
        if (!shown(line, vc->opt.*line.option)) continue;
        const HeuristicInfo &h = figures.heuristic_info[line.record];
        // The casts match the %i conversions, which read int arguments. The label is padded to 36
        // columns so that the equals signs line up with those of the final statistics.
        vrn_printf(vc, "%-36s=  %i / %i / %.3fs\n", line.label, static_cast<int>(h.calls),
                   static_cast<int>(h.successes), h.time);
    }
    vrn_printf(vc, "\n");
}

void printVectors(VR_context *vc)
{
    // Constraint values need the highest output level named here, while the solution vector below
    // is also printed at VR_OUTLEV_ITER_X.
    if (vc->opt.outlev == VR_OUTLEV_ALL && vc->num_cons > 0) {
        vrn_printf(vc, "Constraint Vector\n");
        vrn_printf(vc, "-----------------\n");
        for (int32_t i = 0; i < vc->num_cons; ++i) {
            // Names are optional twice over: the whole array may be null, or just one entry.
            // Either case falls back to the zero-based index.
            if (vc->con_names != nullptr && vc->con_names[i] != nullptr)
                vrn_printf(vc, "%25s = %19.11e\n", vc->con_names[i], vc->con_values[i]);
            else
                vrn_printf(vc, "c[%8d] = %19.11e\n", i, vc->con_values[i]);
        }
        vrn_printf(vc, "\n");
    }
    // The levels are compared one by one rather than by order, so a new level that should print
    // the solution has to be added here.
    if (vc->opt.outlev != VR_OUTLEV_ITER_X && vc->opt.outlev != VR_OUTLEV_ALL) return;
    vrn_printf(vc, "Solution Vector\n");
    vrn_printf(vc, "---------------\n");
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        // A missing type array means that every variable is treated as continuous.
        const int32_t kind = vc->var_types != nullptr ? vc->var_types[j] : kVarContinuous;
        const char *suffix = kind == kVarInteger  ? "  (integer variable)"
                             : kind == kVarBinary ? "  (binary variable)"
                                                  : "";
        if (vc->var_names != nullptr && vc->var_names[j] != nullptr)
            vrn_printf(vc, "%25s = %19.11e%s\n", vc->var_names[j], vc->app_x[j], suffix);
        else
            vrn_printf(vc, "x[%8d] = %19.11e%s\n", j, vc->app_x[j], suffix);
    }
    vrn_printf(vc, "\n");
}

// Copies the counters as they are. RootActive and TreeActive are therefore the sums over the
// samples, whereas the detailed printout divides the same fields by the sample counts. The casts
// are there because cJSON stores numbers as double.
void cutInfoToJson(const CutInfo &c, cJSON *object)
{
    cJSON_AddNumberToObject(object, "RootGenerated", static_cast<double>(c.root_generated));
    cJSON_AddNumberToObject(object, "RootAdded", static_cast<double>(c.root_added));
    cJSON_AddNumberToObject(object, "RootActive", static_cast<double>(c.root_active));
    cJSON_AddNumberToObject(object, "RootActiveEnd", static_cast<double>(c.root_active_end));
    cJSON_AddNumberToObject(object, "TreeGenerated", static_cast<double>(c.tree_generated));
    cJSON_AddNumberToObject(object, "TreeAdded", static_cast<double>(c.tree_added));
    cJSON_AddNumberToObject(object, "TreeActive", static_cast<double>(c.tree_active));
}

}  // namespace

void write_bnb_json_summary(VR_context *vc, const BnbFinalFigures &figures)
{
    // A null root means there is no document to extend, so the summary is skipped even when the
    // option asks for it.
    if (vc->opt.out_jsoninfo != VR_OUT_JSONINFO_YES || vc->json_root == nullptr) return;
    // An existing NLPBB object is extended rather than replaced. cJSON appends a member without
    // looking for one of the same name, so call this once per document to keep the keys unique.
    // The root owns what is attached here, and nothing needs to be freed.
    cJSON *nlpbb = cJSON_GetObjectItemCaseSensitive(vc->json_root, "NLPBB");
    if (nlpbb == nullptr) nlpbb = cJSON_AddObjectToObject(vc->json_root, "NLPBB");
    // Still null here means that cJSON could not create the object; the summary is then dropped
    // without an error, and the same holds for Cuts below.
    if (nlpbb == nullptr) return;
    cJSON_AddNumberToObject(nlpbb, "Status", figures.code);
    cJSON_AddNumberToObject(nlpbb, "NumberOfNodes", vc->mip_num_nodes);
    cJSON_AddNumberToObject(nlpbb, "HighestNodeDepth", static_cast<double>(figures.max_depth));
    cJSON_AddNumberToObject(nlpbb, "NumberOfRestarts", static_cast<double>(figures.restarts));
    // Created before the options are looked at, so Cuts is present but empty when every family is
    // switched off.
    cJSON *cuts = cJSON_AddObjectToObject(nlpbb, "Cuts");
    if (cuts == nullptr) return;
    for (const CutFamily &family : kCutFamilies) {
        // Families that are off get no key at all, which keeps them apart from families that ran
        // and generated nothing.
        if (vc->opt.*family.option == 0) continue;
        cJSON *object = cJSON_AddObjectToObject(cuts, family.json_name);
        if (object != nullptr) cutInfoToJson(figures.cut_info[static_cast<int>(family.type)], object);
    }
}

// Prints one family in the layout announced by printCutStatistics. The cut_type must be a valid
// CutType value, since it both indexes cut_info and is cast back to the enum for the label.
void display_cut_statistics(VR_context *vc, int cut_type, const BnbFinalFigures &figures)
{
    const CutInfo &c = figures.cut_info[cut_type];
    const std::string label = std::string(to_string(static_cast<CutType>(cut_type))) + " cuts";
    if (vc->opt.outlev > VR_OUTLEV_ITER) {
        // Generated, added and end are plain totals, while the in and active figures are averages
        // per sample: a root_in of 12 over 5 root samples shows as 2.400000. Root and tree have
        // separate sample counts, which must not be mixed.
        const std::string root = std::to_string(c.root_generated) + " / " + std::to_string(c.root_added) + " / " +
                                 average(c.root_in, figures.root_cut_samples) + " / " +
                                 average(c.root_active, figures.root_cut_samples) + " / " +
                                 std::to_string(c.root_active_end);
        const std::string tree = std::to_string(c.tree_generated) + " / " + std::to_string(c.tree_added) + " / " +
                                 average(c.tree_in, figures.tree_cut_samples) + " / " +
                                 average(c.tree_active, figures.tree_cut_samples);
        // The label fills 35 columns and the equals sign with its blanks four more; the blanks
        // after the line break put the tree figures under the root figures. Changing one width
        // means changing the other.
        vrn_printf(vc, "%-35s =  %s\n                                       %s\n", label.c_str(), root.c_str(),
                   tree.c_str());
        return;
    }
    // The compact row shows the tree counters alone; the root counters appear only in the detailed
    // layout.
    const std::string tree = std::to_string(c.tree_generated) + " / " + std::to_string(c.tree_added);
    vrn_printf(vc, "%-35s =  %s\n", label.c_str(), tree.c_str());
}

void print_bnb_final_report(VR_context *vc, const BnbFinalFigures &figures)
{
    // The sections print straight from the context and the figures, so both must be final before
    // this call. Each section closes with its own blank line, which is why none is added between
    // the calls.
    printFinalStatistics(vc, figures);
    printCutStatistics(vc, figures);
    printHeuristicStatistics(vc, figures);
    printVectors(vc);
    vrn_printf(vc, "===========================================================================\n");
    vrn_printf(vc, "\n");
}

}  // namespace vorano

// The automatic mixed-integer options, case by case: what each automatic
// value becomes for a problem class, the forced switches of the method, the
// newpoint reset, the cut budget, the announcements and the warnings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/params.h"
#include "mip/minlp_cases.h"
#include "mip/mip_entry.h"

namespace {

// Checks what vrnChooseMinlpOptions does to the options and what it prints, mostly through a table
// of cases. A case changes options or problem data directly in the instance, the rules run with
// the case's linear and convex flags, and the outcome is read back through VR_get_int_param and
// the captured text. Cases share one instance, so options, the touched problem data and the text
// are reset before a case's setup, and vrnRestoreAskedMipOptions follows once the chosen values
// have been checked. A second test runs the same choose, check, restore cycle over several cut
// factors.
struct Expected {
    int param;
    int value;
};

// One table row. An empty values, lines or absent list checks nothing, because its loop runs zero
// times. The printed lines are searched as substrings, so their order and position in the text are
// not tested.
struct OptionCase {
    const char *name;
    // Handed to the rules as arguments, not derived from the loaded problem; that is why one
    // loaded problem can serve linear, convex and non-convex rows.
    int linear, convex;
    std::function<void(VR_context *)> setUp;  // options and problem words before the rules
    std::vector<Expected> values;
    std::vector<std::string> lines;   // printed
    std::vector<std::string> absent;  // not printed
};

int intParam(VR_context *vc, int id)
{
    // A start value no row expects: if the getter fails without writing, the caller's comparison
    // fails too instead of reading an uninitialized int.
    int v = -12345;
    EXPECT_EQ(VR_get_int_param(vc, id, &v), 0);
    return v;
}

const std::vector<OptionCase> &cases()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<OptionCase> k = {
        {"nonlinear, non-convex, all automatic",
         0,
         0,
         [](VR_context *) {},
         {{VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB},
          {VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_PSEUDOCOST},
          {VR_PARAM_MIP_GOMORY, VR_MIP_GOMORY_NONE},
          {VR_PARAM_MIP_MIR, VR_MIP_MIR_TREE},
          {VR_PARAM_MIP_KNAPSACK, VR_MIP_KNAPSACK_TREE},
          {VR_PARAM_MIP_CLIQUE, VR_MIP_CLIQUE_NONE},
          {VR_PARAM_MIP_ZEROHALF, VR_MIP_ZEROHALF_NONE},
          {VR_PARAM_MIP_LIFTPROJECT, VR_MIP_LIFTPROJECT_NONE},
          {VR_PARAM_MIP_CUT_FLOWCOVER, VR_MIP_CUT_FLOWCOVER_TREE},
          {VR_PARAM_MIP_CUT_PROBING, VR_MIP_CUT_PROBING_ROOT},
          {VR_PARAM_MIP_HEUR_STRATEGY, VR_MIP_HEUR_STRATEGY_BASIC},
          {VR_PARAM_MIP_HEUR_FEASPUMP, VR_MIP_HEUR_FEASPUMP_ON},
          {VR_PARAM_MIP_HEUR_MPEC, VR_MIP_HEUR_MPEC_ON},
          {VR_PARAM_MIP_HEUR_DIVING, 0},
          {VR_PARAM_MIP_HEUR_LNS, 0},
          {VR_PARAM_MIP_HEUR_LOCALSEARCH, VR_MIP_HEUR_LOCALSEARCH_ON},
          {VR_PARAM_MIP_NODEALG, VR_MIP_NODEALG_AUTO},
          {VR_PARAM_MIP_ROOTALG, VR_MIP_ROOTALG_BAR_DIRECT},
          {VR_PARAM_MIP_LPALG, VR_MIP_LPALG_ACT_CG},
          {VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NLP_SOME},
          {VR_PARAM_MIP_HEURISTIC, VR_MIP_HEURISTIC_FEASPUMP},
          {VR_PARAM_MIP_PSEUDOINIT, VR_MIP_PSEUDOINIT_AVE},
          {VR_PARAM_MIP_OUTINTERVAL, 0}},
         {"Vorano changing mip_method from AUTO to 1.\n", "Vorano changing mip_branchrule from AUTO to 2.\n",
          "Vorano changing mip_gomory from AUTO to 0.\n",
          "Vorano changing mip_heuristic_localsearch from AUTO to 1.\n"},
         {"mip_heuristic from", "mip_outinterval from", "mip_nodealg from"}},
        {"linear problem",
         1,
         1,
         [](VR_context *) {},
         {{VR_PARAM_MIP_NODEALG, VR_MIP_NODEALG_ACT_CG}, {VR_PARAM_MIP_GOMORY, VR_MIP_GOMORY_ROOT}},
         {"Vorano changing mip_nodealg from AUTO to 3.\n"},
         {}},
        {"convex nonlinear: Gomory cuts at the root",
         0,
         1,
         [](VR_context *) {},
         {{VR_PARAM_MIP_GOMORY, VR_MIP_GOMORY_ROOT}},
         {},
         {}},
        {"HQG with complementarity runs as branch and bound, branching resolved for HQG",
         0,
         1,
         [](VR_context *vc) {
             // The method ends as branch and bound, yet the expected branching is MOSTFRAC, not
             // the PSEUDOCOST that the first row gets for branch and bound: the branching rule is
             // resolved while the method is still HQG.
             vc->opt.mip_method = VR_MIP_METHOD_HQG;
             // Only the count is raised; no complementarity constraint is added to the instance,
             // so the test body has to set it back to 0.
             vc->num_compcons = 1;
         },
         {{VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB}, {VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_MOSTFRAC}},
         {"WARNING: Option mip_method=2 not valid for problems with\n", "         complementarity constraints.\n",
          "         Switching to branch and bound method.\n"},
         {}},
        {"HQG on a non-convex problem is only warned about",
         0,
         0,
         [](VR_context *vc) { vc->opt.mip_method = VR_MIP_METHOD_HQG; },
         {{VR_PARAM_MIP_METHOD, VR_MIP_METHOD_HQG}},
         {"WARNING: Option mip_method=2 not intended for nonconvex problem.\n",
          "         Recommend switching to branch and bound method.\n"},
         {}},
        {"non-relaxable integers force MISQP",
         0,
         1,
         [](VR_context *vc) {
             // The output interval shows the order of the rules: MISQP asked for from the start
             // gives 10 in a later row, while here it becomes 0 because the method was still
             // branch and bound when the interval was chosen.
             vc->opt.mip_method = VR_MIP_METHOD_BB;
             vc->opt.mip_relaxable = VR_MIP_RELAXABLE_NONE;
         },
         // The rules read the method before its forced switch.
         {{VR_PARAM_MIP_METHOD, VR_MIP_METHOD_MISQP}, {VR_PARAM_MIP_OUTINTERVAL, 0}},
         {"WARNING: Option mip_method=1 not valid for problems with\n", "         non-relaxable integer variables.\n",
          "         Switching to mixed-integer SQP (MISQP) method.\n"},
         {}},
        {"automatic method with non-relaxable integers",
         0,
         1,
         [](VR_context *vc) { vc->opt.mip_relaxable = VR_MIP_RELAXABLE_NONE; },
         {{VR_PARAM_MIP_METHOD, VR_MIP_METHOD_MISQP}, {VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_MOSTFRAC}},
         {"Vorano changing mip_method from AUTO to 3.\n"},
         {"Switching to mixed-integer SQP"}},
        {"serial branch and bound: no MIR cuts under the automatic strategy",
         0,
         1,
         [](VR_context *vc) { vc->opt.mip_method = VRN_MIP_METHOD_SERIAL_BB; },
         {{VR_PARAM_MIP_MIR, VR_MIP_MIR_NONE}, {VR_PARAM_MIP_BRANCHRULE, VR_MIP_BRANCH_PSEUDOCOST}},
         {},
         {}},
        {"cut strategy root",
         0,
         1,
         [](VR_context *vc) { vc->opt.mip_cut_strategy = VR_MIP_CUT_STRATEGY_ROOT; },
         {{VR_PARAM_MIP_MIR, VR_MIP_MIR_ROOT},
          {VR_PARAM_MIP_CLIQUE, VR_MIP_CLIQUE_ROOT},
          {VR_PARAM_MIP_LIFTPROJECT, VR_MIP_LIFTPROJECT_ROOT},
          {VR_PARAM_MIP_KNAPSACK, VR_MIP_KNAPSACK_ROOT},
          {VR_PARAM_MIP_CUT_FLOWCOVER, VR_MIP_CUT_FLOWCOVER_ROOT}},
         {},
         {}},
        {"extensive heuristics",
         0,
         1,
         [](VR_context *vc) { vc->opt.mip_heuristic_strategy = VR_MIP_HEUR_STRATEGY_EXTENSIVE; },
         {{VR_PARAM_MIP_HEUR_DIVING, 31}, {VR_PARAM_MIP_HEUR_LNS, 3}},
         {},
         {"mip_heuristic_strategy from"}},
        {"newpoint is reset for HQG",
         0,
         1,
         [](VR_context *vc) {
             vc->opt.mip_method = VR_MIP_METHOD_HQG;
             vc->opt.newpoint = 1;
         },
         {{VR_PARAM_NEWPOINT, 0}},
         {"WARNING: Option newpoint=1 not valid for MIP problem.\n", "         Resetting to newpoint=0.\n"},
         {}},
        {"newpoint is kept for MISQP",
         0,
         1,
         [](VR_context *vc) {
             // Same newpoint as in the row before, but this method keeps it and prints no reset
             // warning.
             vc->opt.mip_method = VR_MIP_METHOD_MISQP;
             vc->opt.newpoint = 1;
         },
         {{VR_PARAM_NEWPOINT, 1}, {VR_PARAM_MIP_OUTINTERVAL, 10}},
         {},
         {"Resetting to newpoint"}},
        {"no integer variable",
         0,
         1,
         [](VR_context *vc) { vc->var_types[0] = 0; },
         {},
         {"WARNING: MINLP solver invoked, but the problem has no integer variables.\n"},
         {}},
    };
    return k;
}

// Gives each test a freshly loaded instance with an automatic method and an empty text capture.
class MipOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The instance is given the address of out, so out must outlive it. As a member it does,
        // since TearDown frees the instance before the members are destroyed.
        vc = vrtest::newCapturedInstance(&out);
        ASSERT_NE(vc, nullptr);
        ASSERT_EQ(miptest::loadCase(vc, binding, problem), 0);
        // Set after loading, so the method starts as automatic whatever the loading step leaves
        // there.
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_AUTO), 0);
        ASSERT_EQ(VR_update(vc), 0);
        // Drops anything printed while loading. The assignment clears the same object, so the
        // address given to the instance stays valid.
        out = {};
    }
    void TearDown() override { VR_free(&vc); }
    miptest::MinlpCase problem = miptest::convexMinlp();
    vrtest::NlpBinding binding;
    vrtest::Captured out;
    VR_context *vc = nullptr;
};

TEST_F(MipOptions, EachAutomaticValueBecomesItsRuleAndIsAnnounced)
{
    for (const OptionCase &c : cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(VR_reset_params_to_defaults(vc), 0);
        // The complementarity count and the variable type are problem data rather than options, so
        // they are put back by hand alongside the parameter reset.
        vc->num_compcons = 0;
        vc->var_types[0] = 1;
        out = {};
        // Must follow the resets, which would otherwise wipe out the row's own settings.
        c.setUp(vc);
        vrnChooseMinlpOptions(vc, c.linear, c.convex);
        for (const Expected &e : c.values) EXPECT_EQ(intParam(vc, e.param), e.value) << "option " << e.param;
        for (const std::string &l : c.lines) EXPECT_NE(out.text.find(l), std::string::npos) << l << out.text;
        // Meaningful only because out was cleared for this row; an announcement from an earlier
        // row would otherwise be found here.
        for (const std::string &l : c.absent) EXPECT_EQ(out.text.find(l), std::string::npos) << l << out.text;
        // The table's tail: the problem summary, then an empty line.
        EXPECT_NE(out.text.find("Problem Characteristics"), std::string::npos);
        EXPECT_EQ(out.text.substr(out.text.size() - 1), "\n");
        // The rules' choices stay the run's: the asked values come back.
        vrnRestoreAskedMipOptions(vc);
        // No row sets rounding or Gomory itself, so the asked value of both is automatic in every
        // row, even where the rules had chosen something else, such as NLP_SOME and NONE in the
        // first row.
        EXPECT_EQ(intParam(vc, VR_PARAM_MIP_ROUNDING), VR_MIP_ROUND_AUTO);
        EXPECT_EQ(intParam(vc, VR_PARAM_MIP_GOMORY), VR_MIP_GOMORY_AUTO);
    }
    vc->num_compcons = 0;
}

// The cut budget: 5 x mip_cutfactor x num_cons, truncated toward zero; the
// root and node algorithms in force are left for the tuner.
TEST_F(MipOptions, TheCutBudgetAndTheAlgorithmsInForce)
{
    // The loaded problem has one constraint, so the products are 5, 1.5, 0.5 and 12.5, giving 5,
    // 1, 0 and 12. Rounding to nearest would turn 1.5 into 2, so the second entry tells truncation
    // apart.
    const struct {
        double factor;
        int budget;
    } budgets[] = {{1.0, 5}, {0.3, 1}, {0.1, 0}, {2.5, 12}};
    for (const auto &b : budgets) {
        ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_MIP_CUTFACTOR, b.factor), 0);
        vrnChooseMinlpOptions(vc, 0, 1);
        EXPECT_EQ(vc->mip_max_cuts, b.budget) << b.factor;
        EXPECT_EQ(vc->tuner_fixed_a, VR_MIP_ROOTALG_BAR_DIRECT);
        // Automatic is the outcome for a nonlinear problem, as in the first table row; with the
        // linear flag set the rules would choose ACT_CG.
        EXPECT_EQ(vc->tuner_fixed_b, VR_MIP_NODEALG_AUTO);
        // Puts the asked values back, so that the next factor is tried from the same starting
        // options.
        vrnRestoreAskedMipOptions(vc);
    }
}

}  // namespace

// The neighbourhood searches' changes to a fresh copy of the user's problem,
// looked at before the sub-MIP would be solved: the bounds RENS, RINS and
// mutation fix, the local-branching row with its deviation variables and
// its distance (checked by evaluating the row on every point of a small
// binary program), the start points, the sub-MIP's options and the cutoff
// rule. Every expected value is worked out by hand from the rules of each
// search (nearest integers with ties to even, the 0.01 window, the
// weights 1 and 1/(ub - lb)).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bnb/heur_neighbourhood.h"
#include "bnb/heur_repair.h"
#include "bnb/instance_template.h"
#include "bnb/solution.h"
#include "bnb_fixture.h"
#include "core/context.h"
#include "heuristics/lns_changes.h"

namespace {

using bnbtest::kContinuous;
using bnbtest::kInteger;
constexpr int kBinary = 2;

struct Var {
    double lo, up;
    int type;
};

class NeighbourhoodChangesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        subs.clear();
        father.reset();
        machine.reset();
        VR_free(&relaxation);
        VR_free(&vc);
    }
    // The user's problem: the variables, the objective sum x_j, one row
    // sum x_j >= 0; then a machine over it and a task as father.
    void build(const std::vector<Var> &vars, int goal = VR_OBJGOAL_MINIMIZE, double cutoff = DBL_MAX)
    {
        vc = vrtest::newCapturedInstance(&out);
        const int n = static_cast<int>(vars.size());
        ASSERT_EQ(VR_add_vars(vc, n, nullptr), 0);
        for (int j = 0; j < n; ++j) {
            const Var &v = vars[static_cast<size_t>(j)];
            ASSERT_EQ(VR_set_var_type(vc, j, v.type), 0);
            ASSERT_EQ(VR_set_var_lobnd(vc, j, v.lo), 0);
            ASSERT_EQ(VR_set_var_upbnd(vc, j, v.up), 0);
            ASSERT_EQ(VR_add_obj_linear_term(vc, j, 1.0), 0);
        }
        int row = -1;
        ASSERT_EQ(VR_add_con(vc, &row), 0);
        ASSERT_EQ(VR_set_con_lobnd(vc, row, -1e6), 0);
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(VR_add_con_linear_term(vc, row, j, 1.0), 0);
        }
        ASSERT_EQ(VR_set_obj_goal(vc, goal), 0);
        if (cutoff != DBL_MAX) {
            ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_MIP_CUTOFF, cutoff), 0);
        }
        ASSERT_EQ(VR_update(vc), 0);
        vc->no_init_x = 1;
        vc->feas_error_scale = 1.0;
        vc->feas_scale_set = 1;
        vc->opt_error_scale = 1.0;
        machine = std::make_unique<vorano::MachineGlobalData>(vc, bnbtest::oneThread());
        father = std::make_unique<bnbtest::MarkedTask>(*machine, 1, 0.0);
        relaxation = vrtest::newCapturedInstance(&out);
        ASSERT_EQ(VR_add_vars(relaxation, n, nullptr), 0);
    }
    // The node's relaxation point, as its solved instance holds it.
    VR_context *relaxed(const std::vector<double> &x)
    {
        for (size_t j = 0; j < x.size(); ++j) relaxation->app_x[j] = x[j];
        return relaxation;
    }
    // A fresh copy of the user's problem, as a run builds it.
    VR_context *fresh()
    {
        subs.push_back(vorano::make_instance_template(machine->get_template()));
        return subs.back().get();
    }
    // A feasible solution of the user's problem with the given objective.
    std::shared_ptr<vorano::Solution> solution(const std::vector<double> &x, double objective)
    {
        return std::make_shared<vorano::Solution>(machine->get_template(), x.data(), nullptr, objective, 0.0, 0.0, 1.0,
                                                  "T");
    }
    static std::vector<std::pair<double, double>> bounds(const VR_context *sub, int n)
    {
        std::vector<std::pair<double, double>> b;
        for (int j = 0; j < n; ++j) b.emplace_back(sub->app_xLoBnds[j], sub->app_xUpBnds[j]);
        return b;
    }
    // The value of every row of sub at x (after VR_update of sub).
    static std::vector<double> rows_at(VR_context *sub, const std::vector<double> &x)
    {
        return vorano::Solution(sub, x.data(), "T").constraint_values;
    }

    vrtest::Captured out;
    VR_context *vc = nullptr;
    VR_context *relaxation = nullptr;
    std::unique_ptr<vorano::MachineGlobalData> machine;
    std::unique_ptr<bnbtest::MarkedTask> father;
    std::vector<vorano::InstanceTemplate> subs;
};

TEST_F(NeighbourhoodChangesTest, RensFixesWhatIsWithinAHundredthOfAnInteger)
{
    build({{0, 5, kInteger},
           {0, 5, kInteger},
           {0, 1, kBinary},
           {0, 5, kContinuous},
           {0, 5, kInteger},
           {0, 1, kBinary},
           {2, 5, kInteger}});
    const std::vector<double> start = {2.005, 2.3, 0.996, 2.0, 2.995, 0.5, 1.0};
    const std::vector<double> user_start = {1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(VR_set_mip_var_primal_init_values_all(machine->get_template(), user_start.data()), 0);
    vorano::RensTask task(*father, nullptr, 0, relaxed(start));
    EXPECT_TRUE(task.get_task_info().is_rens);
    EXPECT_FALSE(task.get_task_info().is_rins);
    EXPECT_EQ(task.get_string_id(), father->get_string_id() + "_rens");
    EXPECT_EQ(task.get_priority(), (std::vector<double>{-1.0, -1.0}));
    VR_context *sub = fresh();
    task.prepare(sub, nullptr);
    // 2.005: floor(2.015) = ceil(1.995) = 2; 2.3: floor(2.31) = 2 but
    // ceil(2.29) = 3, free; 0.996 fixes the binary to 1; continuous keeps
    // its bounds; 2.995 fixes to 3; 0.5 is free; 1.0 below the bound 2
    // narrows to [max(2, 1), min(5, 1)], an empty range the sub-MIP proves
    // infeasible.
    const std::vector<std::pair<double, double>> expected = {{2, 2}, {0, 5}, {1, 1}, {0, 5}, {3, 3}, {0, 1}, {2, 1}};
    EXPECT_EQ(bounds(sub, 7), expected);
    EXPECT_EQ(std::vector<double>(sub->app_x, sub->app_x + 7), start);
    // The sub-MIP does not carry the user's MIP start.
    EXPECT_EQ(sub->mip_init_x, nullptr);
    const VrnParams &o = sub->opt;
    EXPECT_EQ(o.mip_branchrule, VR_MIP_BRANCH_MOSTFRAC);
    EXPECT_EQ(o.mip_restart, VR_MIP_RESTART_OFF);
    EXPECT_EQ(o.mip_heuristic_feaspump, VR_MIP_HEUR_FEASPUMP_OFF);
    EXPECT_EQ(o.mip_heuristic_misqp, VR_MIP_HEUR_MISQP_OFF);
    EXPECT_EQ(o.mip_maxnodes, 2);
    EXPECT_EQ(o.mip_terminate, VR_MIP_TERMINATE_FEASIBLE);
    EXPECT_EQ(o.mip_rootalg, machine->get_template()->opt.mip_nodealg);
    // An empty pool sets no cutoff.
    EXPECT_EQ(o.mip_cutoff, DBL_MAX);
}

TEST_F(NeighbourhoodChangesTest, RinsFixesWhereRelaxationAndReferenceRoundAlike)
{
    build({{0, 5, kInteger},
           {0, 5, kInteger},
           {0, 5, kInteger},
           {0, 1, kBinary},
           {0, 5, kContinuous},
           {0, 5, kInteger},
           {0, 5, kInteger},
           {0, 5, kInteger}});
    struct Case {
        double relaxation, reference;
        std::pair<double, double> bounds;
    };
    const Case cases[] = {
        {2.998, 3, {3, 3}},    // within 0.01 of 3, and the reference is 3
        {2.98, 3, {0, 5}},     // 0.02 from 3: outside the window
        {2.6, 3, {0, 5}},      // 0.4 from its nearest integer
        {0.004, 0, {0, 0}},    // a binary near 0, agreeing
        {2.0, 1, {0, 5}},      // continuous: never fixed
        {2.0, 1, {0, 5}},      // integral, but the reference says 1
        {2.5, 2, {0, 5}},      // half-way: 0.5 from 2, its nearest (ties to even)
        {3.992, 4.4, {4, 4}},  // the reference rounds to 4 as well
    };
    std::vector<double> r, v;
    std::vector<std::pair<double, double>> expected;
    for (const Case &c : cases) {
        r.push_back(c.relaxation);
        v.push_back(c.reference);
        expected.push_back(c.bounds);
    }
    vorano::RinsTask task(*father, nullptr, 0, relaxed(r), v.data());
    EXPECT_TRUE(task.get_task_info().is_rins);
    EXPECT_EQ(task.get_string_id(), father->get_string_id() + "_rins");
    VR_context *sub = fresh();
    task.prepare(sub, nullptr);
    EXPECT_EQ(bounds(sub, 8), expected);
    EXPECT_EQ(std::vector<double>(sub->app_x, sub->app_x + 8), r);
    EXPECT_EQ(sub->opt.mip_maxnodes, 2);
    EXPECT_EQ(sub->opt.mip_terminate, VR_MIP_TERMINATE_FEASIBLE);
    EXPECT_EQ(sub->opt.mip_cutoff, DBL_MAX);
}

TEST_F(NeighbourhoodChangesTest, TheCutoffRuleKeepsABetterCutoffOfTheUser)
{
    struct Case {
        const char *what;
        int goal;
        double user_cutoff;  // DBL_MAX: none
        bool pool;           // a best solution of objective 7
        double expected;
    };
    const Case cases[] = {
        {"empty pool", VR_OBJGOAL_MINIMIZE, DBL_MAX, false, DBL_MAX},
        {"empty pool, user cutoff", VR_OBJGOAL_MINIMIZE, 5, false, 5},
        {"no cutoff in force", VR_OBJGOAL_MINIMIZE, DBL_MAX, true, 7},
        {"a better user cutoff is kept", VR_OBJGOAL_MINIMIZE, 5, true, 5},
        {"a worse user cutoff gives way", VR_OBJGOAL_MINIMIZE, 9, true, 7},
        {"maximising, none in force", VR_OBJGOAL_MAXIMIZE, DBL_MAX, true, 7},
        {"maximising, a better user cutoff is kept", VR_OBJGOAL_MAXIMIZE, 9, true, 9},
        {"maximising, a worse user cutoff gives way", VR_OBJGOAL_MAXIMIZE, 5, true, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        build({{0, 5, kInteger}, {0, 5, kInteger}}, c.goal, c.user_cutoff);
        const std::vector<double> x = {3, 4};
        const auto best = solution(x, 7.0);
        const vorano::Solution *given = c.pool ? best.get() : nullptr;
        vorano::RensTask rens(*father, nullptr, 0, relaxed({0.5, 0.5}));
        vorano::RinsTask rins(*father, nullptr, 0, relaxed({0.5, 0.5}), x.data());
        vorano::LocalBranchingTask lb(*father, nullptr, 0, x.data());
        vorano::MutationTask mutation(*father, best);
        VR_context *a = fresh(), *b = fresh(), *l = fresh(), *m = fresh();
        rens.prepare(a, given);
        rins.prepare(b, given);
        lb.prepare(l, given);
        mutation.prepare(m, given, 1);
        EXPECT_EQ(a->opt.mip_cutoff, c.expected);
        EXPECT_EQ(b->opt.mip_cutoff, c.expected);
        EXPECT_EQ(l->opt.mip_cutoff, c.expected);
        EXPECT_EQ(m->opt.mip_cutoff, c.expected);
    }
}

TEST_F(NeighbourhoodChangesTest, LocalBranchingOnBinariesCountsTheFlipsFromOneToTen)
{
    // Twelve binaries, the reference with k = 3 ones: the row is
    // -(x0 + x4 + x9) + (the other nine) in [1 - 3, 10 - 3]. On every one of
    // the 4096 points the row holds exactly when 1 <= Hamming distance <= 10.
    const int n = 12;
    build(std::vector<Var>(n, Var{0, 1, kBinary}));
    std::vector<double> reference(n, 0.0);
    reference[0] = reference[4] = reference[9] = 1.0;
    vorano::LocalBranchingTask task(*father, nullptr, 0, reference.data());
    EXPECT_EQ(task.get_string_id(), father->get_string_id() + "_localbranching");
    VR_context *sub = fresh();
    task.prepare(sub, nullptr);
    ASSERT_EQ(sub->num_vars, n);  // binaries add no deviation variable
    ASSERT_EQ(sub->num_cons, 2);
    double lo = 0, up = 0;
    ASSERT_EQ(VR_get_con_lobnd(sub, 1, &lo), 0);
    ASSERT_EQ(VR_get_con_upbnd(sub, 1, &up), 0);
    EXPECT_EQ(lo, -2.0);
    EXPECT_EQ(up, 7.0);
    EXPECT_EQ(std::vector<double>(sub->app_x, sub->app_x + n), reference);
    ASSERT_EQ(VR_update(sub), 0);
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
        std::vector<double> x(n);
        int distance = 0;
        for (int j = 0; j < n; ++j) {
            x[static_cast<size_t>(j)] = (mask >> j) & 1u;
            distance += x[static_cast<size_t>(j)] != reference[static_cast<size_t>(j)];
        }
        const double row = rows_at(sub, x)[1];
        ASSERT_EQ(row >= lo && row <= up, distance >= 1 && distance <= 10) << "mask " << mask;
    }
    const VrnParams &o = sub->opt;
    EXPECT_EQ(o.mip_branchrule, VR_MIP_BRANCH_MOSTFRAC);
    EXPECT_EQ(o.mip_restart, VR_MIP_RESTART_OFF);
    EXPECT_EQ(o.mip_clique, VR_MIP_CLIQUE_NONE);
    EXPECT_EQ(o.mip_knapsack, VR_MIP_KNAPSACK_NO);
    EXPECT_EQ(o.mip_mir, VR_MIP_MIR_NONE);
    EXPECT_EQ(o.mip_zerohalf, VR_MIP_ZEROHALF_NONE);
    EXPECT_EQ(o.mip_heuristic_feaspump, VR_MIP_HEUR_FEASPUMP_OFF);
    EXPECT_EQ(o.mip_heuristic_misqp, VR_MIP_HEUR_MISQP_OFF);
    EXPECT_EQ(o.mip_heuristic_lns, 0);
    EXPECT_EQ(o.mip_maxnodes, 50);
    EXPECT_EQ(o.mip_cutoff, DBL_MAX);
}

TEST_F(NeighbourhoodChangesTest, LocalBranchingWeighsGeneralIntegersByTheirRange)
{
    struct Case {
        const char *what;
        std::vector<Var> vars;
        std::vector<double> reference;
        int deviations;       // added after the user's variables
        double lower, upper;  // the row's bounds
        // Points of the variables (then the deviations u, d when there are
        // any) and the row's value there.
        std::vector<std::vector<double>> points;
        std::vector<double> row_values;
    };
    const Case cases[] = {
        // Inside [0, 4] at 2: u in [0, 2], d in [0, 2], x - u + d = 2, and
        // 1/4 (u + d) in the row.
        {"inside its bounds", {{0, 4, kInteger}}, {2}, 2, 1, 10, {{3, 1, 0}, {0, 0, 2}}, {0.25, 0.5}},
        // At the lower bound 100 of [100, 101]: (x - 100) in [1, 10], so
        // the reference is cut off and its neighbour 101 is not.
        {"at a nonzero lower bound", {{100, 101, kInteger}}, {100}, 0, 101, 110, {{101}, {100}}, {101, 100}},
        // At the upper bound: (101 - x) in [1, 10], the row -x in
        // [1 - 101, 10 - 101].
        {"at its upper bound", {{100, 101, kInteger}}, {101}, 0, -100, -91, {{100}, {101}}, {-100, -101}},
        {"at the lower bound of [-3, 5]", {{-3, 5, kInteger}}, {-3}, 0, 1 - 3.0 / 8, 10 - 3.0 / 8, {{5}}, {5.0 / 8}},
        // Equal bounds: its weight would be infinite; it takes no part, the
        // binary beside it does.
        {"equal bounds", {{3, 3, kInteger}, {0, 1, kBinary}}, {3, 0}, 0, 1, 10, {{3, 1}, {3, 0}}, {1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        build(c.vars);
        const int n = static_cast<int>(c.vars.size());
        vorano::LocalBranchingTask task(*father, nullptr, 0, c.reference.data());
        VR_context *sub = fresh();
        task.prepare(sub, nullptr);
        ASSERT_EQ(sub->num_vars, n + c.deviations);
        ASSERT_EQ(sub->num_cons, 2 + c.deviations / 2);
        double lo = 0, up = 0;
        ASSERT_EQ(VR_get_con_lobnd(sub, 1, &lo), 0);
        ASSERT_EQ(VR_get_con_upbnd(sub, 1, &up), 0);
        EXPECT_DOUBLE_EQ(lo, c.lower);
        EXPECT_DOUBLE_EQ(up, c.upper);
        // The start: the reference, then 0 for each deviation.
        std::vector<double> start = c.reference;
        start.resize(static_cast<size_t>(n + c.deviations), 0.0);
        EXPECT_EQ(std::vector<double>(sub->app_x, sub->app_x + sub->num_vars), start);
        for (int d = n; d < n + c.deviations; ++d) {
            EXPECT_EQ(sub->var_types[d], kContinuous);
            EXPECT_EQ(sub->app_xLoBnds[d], 0.0);
            EXPECT_EQ(sub->app_xUpBnds[d], 2.0);
        }
        if (c.deviations > 0) {
            double elo = 0, eup = 0;
            ASSERT_EQ(VR_get_con_lobnd(sub, 2, &elo), 0);
            ASSERT_EQ(VR_get_con_upbnd(sub, 2, &eup), 0);
            EXPECT_EQ(elo, c.reference[0]);
            EXPECT_EQ(eup, c.reference[0]);
        }
        ASSERT_EQ(VR_update(sub), 0);
        for (size_t p = 0; p < c.points.size(); ++p) {
            const std::vector<double> values = rows_at(sub, c.points[p]);
            EXPECT_DOUBLE_EQ(values[1], c.row_values[p]) << "point " << p;
            // x = r + u - d on the equality row.
            if (c.deviations > 0) {
                EXPECT_DOUBLE_EQ(values[2], c.reference[0]);
            }
        }
    }
}

// The variables a mutation with `seed` fixes, drawn here independently:
// one 64-bit draw per integer or binary variable, fixed on an even draw.
std::vector<int> expected_mutation(const std::vector<int> &types, unsigned long long seed)
{
    std::mt19937_64 generator(seed);
    std::vector<int> fixed;
    for (size_t j = 0; j < types.size(); ++j) {
        if (types[j] == kContinuous) continue;
        if ((generator() % 2) == 0) fixed.push_back(static_cast<int>(j));
    }
    return fixed;
}

TEST_F(NeighbourhoodChangesTest, MutationFixesTheSameHalfForTheSamePositionTiesToEven)
{
    // Integers, binaries and continuous variables mixed: only the integer
    // kinds draw. The solution's values are half-way for the integers (2.5
    // goes to 2, 3.5 to 4) and integral for the binaries.
    const std::vector<int> types = {kInteger, kContinuous, kInteger, kBinary, kInteger, kContinuous, kBinary,
                                    kInteger, kInteger,    kInteger, kBinary, kInteger, kInteger,    kInteger};
    std::vector<Var> vars;
    std::vector<double> x;
    for (size_t j = 0; j < types.size(); ++j) {
        vars.push_back(types[j] == kBinary ? Var{0, 1, kBinary} : Var{0, 5, types[j]});
        x.push_back(types[j] == kBinary ? double(j % 2) : (j % 2 == 0 ? 2.5 : 3.5));
    }
    build(vars);
    const auto s = solution(x, 1.0);
    vorano::MutationTask task(*father, s);
    EXPECT_EQ(task.get_string_id(), father->get_string_id() + "_mutation");
    EXPECT_EQ(task.get_abstract_node(), nullptr);
    EXPECT_EQ(task.cutting_plane_round, -1);
    const int n = static_cast<int>(types.size());
    for (unsigned long long seed : {0ULL, 1ULL, 7ULL, 12345ULL}) {
        SCOPED_TRACE(seed);
        const std::vector<int> fixed = expected_mutation(types, seed);
        // Two passes of one task (a fresh sub-instance each) fix the same.
        for (int pass = 0; pass < 2; ++pass) {
            VR_context *sub = fresh();
            task.prepare(sub, nullptr, seed);
            std::vector<int> seen;
            for (int j = 0; j < n; ++j) {
                const bool is_fixed = sub->app_xLoBnds[j] == sub->app_xUpBnds[j];
                if (!is_fixed) {
                    EXPECT_EQ(sub->app_xLoBnds[j], vars[static_cast<size_t>(j)].lo);
                    continue;
                }
                seen.push_back(j);
                const double want = types[static_cast<size_t>(j)] == kBinary ? double(j % 2) : (j % 2 == 0 ? 2 : 4);
                EXPECT_EQ(sub->app_xLoBnds[j], want) << "variable " << j;
            }
            EXPECT_EQ(seen, fixed);
            EXPECT_EQ(std::vector<double>(sub->app_x, sub->app_x + n), x);
            EXPECT_EQ(sub->opt.mip_maxnodes, 256);
            EXPECT_EQ(sub->opt.mip_heuristic_lns, 0);
        }
    }
    // A problem without integer variables: nothing fixed.
    TearDown();
    build({{0, 5, kContinuous}, {0, 5, kContinuous}});
    const auto c = solution({1.5, 2.5}, 4.0);
    vorano::MutationTask plain(*father, c);
    VR_context *sub = fresh();
    plain.prepare(sub, nullptr, 3);
    EXPECT_EQ(bounds(sub, 2), (std::vector<std::pair<double, double>>{{0, 5}, {0, 5}}));
}

TEST_F(NeighbourhoodChangesTest, ImprovementTasksFollowBitsFourAndEight)
{
    struct Case {
        int lns;
        std::vector<std::string> suffixes;
    };
    const Case cases[] = {
        {0, {}},
        {1, {}},
        {3, {}},
        {4, {"_localbranching"}},
        {8, {"_mutation"}},
        {12, {"_localbranching", "_mutation"}},
        {15, {"_localbranching", "_mutation"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lns);
        TearDown();
        build({{0, 5, kInteger}, {0, 1, kBinary}});
        machine->get_template()->opt.mip_heuristic_lns = c.lns;
        const auto s = solution({2, 1}, 3.0);
        std::vector<std::string> made;
        for (const auto &task : vorano::create_improvement_heuristic_tasks(*father, s)) {
            const auto &t = dynamic_cast<const vorano::NeighbourhoodTask &>(*task);
            made.push_back(t.get_string_id().substr(father->get_string_id().size()));
            if (const auto *lb = dynamic_cast<const vorano::LocalBranchingTask *>(&t)) {
                EXPECT_EQ(lb->reference_point, s->x);
                EXPECT_EQ(lb->get_abstract_node(), nullptr);
                EXPECT_EQ(lb->cutting_plane_round, 0);
            }
        }
        EXPECT_EQ(made, c.suffixes);
    }
}

TEST(LnsIntegrality, TheTwoWindowsOfAHundredth)
{
    struct Case {
        double v;
        bool rens, rins;
    };
    const Case cases[] = {
        {2.005, true, true}, {2.3, false, false}, {0.996, true, true},  {-0.004, true, true},
        {2.0, true, true},   {2.5, false, false}, {1.98, false, false}, {7.0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(vorano::rens_near_integer(c.v), c.rens);
        EXPECT_EQ(vorano::rins_near_integer(c.v), c.rins);
    }
}

}  // namespace

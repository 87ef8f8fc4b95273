// Reliability and strong branching without solves: the pseudo-cost record,
// the candidate filters and limit, the scores and the decision from
// evaluation results, the tasks reliability branching makes (ranks,
// targets, ids, extra information, the wait of the decision task), and the
// order-independent fold of observations. Every expected value is worked
// out by hand from the rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "bnb/branching_decision.h"
#include "bnb/branching_reliability.h"
#include "bnb/node.h"
#include "bnb/node_task.h"
#include "bnb/node_task_data.h"
#include "bnb/strong_branching.h"
#include "bnb/strong_branching_tasks.h"
#include "bnb_fixture.h"
#include "branching_fixture.h"

namespace {

using bnbtest::kBin;
using bnbtest::kInt;
using bnbtest::LaidOutMachine;
using bnbtest::MarkedTask;
using vorano::BranchingDecisions;
using vorano::BranchingDirection;
using vorano::StrongBranchingEvaluationResult;
using vorano::VariablePseudoCostInformation;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Reduces each decision to its text, so a comparison checks variables, bounds and the order of the
// children at once, and a failure prints readable values.
std::vector<std::string> texts(const BranchingDecisions &decisions)
{
    std::vector<std::string> out;
    for (const auto &d : decisions) out.push_back(d->to_string());
    return out;
}

// A record whose averages are fixed whatever the counts: -2 per unit down and 3 per unit up. The
// down average is negative because a gain is divided by the signed step, and going down that step
// is below zero. Only the counts decide reliability, so a test can vary them without changing the
// estimates.
VariablePseudoCostInformation observed(int down, int up)
{
    VariablePseudoCostInformation p;
    p.down_count = down;
    p.up_count = up;
    p.down_sum = -2.0 * down;
    p.up_sum = 3.0 * up;
    return p;
}

TEST(PseudoCosts, UpdateAndNumberOfUpdates)
{
    VariablePseudoCostInformation p;
    p.update(10.0, 12.0, 2.5, BranchingDirection::down);  // 2 / (2 - 2.5)
    EXPECT_EQ(p.down_count, 1);
    EXPECT_EQ(p.down_sum, -4.0);
    p.update(10.0, 12.0, 2.5, BranchingDirection::up);  // 2 / (3 - 2.5)
    EXPECT_EQ(p.up_count, 1);
    EXPECT_EQ(p.up_sum, 4.0);
    // A direction outside the enumeration must leave both counters as they are, so the total stays
    // at the two updates above.
    p.update(10.0, 12.0, 2.5, static_cast<BranchingDirection>(7));
    EXPECT_EQ(p.down_count + p.up_count, 2);

    // Three down and no up observation: unreliable; the poorer direction of
    // the sum of two records counts.
    EXPECT_EQ(VariablePseudoCostInformation::get_number_of_updates(observed(3, 0), {}), 0.0);
    // One record brings the down observation and the other the up observation. The counts are
    // added per direction before the minimum is taken, giving min(1, 1) = 1; taking each record's
    // minimum first would give 0.
    EXPECT_EQ(VariablePseudoCostInformation::get_number_of_updates(observed(1, 0), observed(0, 1)), 1.0);
    // Down 2 + 1 = 3, up 5 + 0 = 5, so the smaller count is 3.
    EXPECT_EQ(VariablePseudoCostInformation::get_number_of_updates(observed(2, 5), observed(1, 0)), 3.0);

    // Estimates at x = 2.25: down (2 - 2.25) * -2 = 0.5, up (3 - 2.25) * 3
    // = 2.25; a direction without observation estimates 0.
    double down = NAN, up = NAN;
    // The two down records merge to a sum of -4 over a count of 2, still -2 per unit. The estimate
    // uses the merged average, so more observations of the same cost do not enlarge it.
    vorano::estimate_gains(observed(1, 1), observed(1, 0), 2.25, down, up);
    EXPECT_DOUBLE_EQ(down, 0.5);
    EXPECT_DOUBLE_EQ(up, 2.25);
    // up still holds 2.25 from the call before, so the 0 expected next shows that the output is
    // written even for a direction without observations.
    vorano::estimate_gains(observed(1, 0), {}, 2.25, down, up);
    EXPECT_EQ(up, 0.0);
}

// One filter scenario. Empty priorities or stamp records mean that none are given. kept lists
// variable indices in the expected order, and evaluate runs parallel to kept, not to the
// variables.
struct FilterCase {
    const char *what;
    std::vector<bnbtest::PointVar> vars;
    std::vector<int> priorities;
    std::vector<VariablePseudoCostInformation> stamp;
    long long limit;
    bool all_unreliable;
    std::vector<long long> kept;
    std::vector<char> evaluate;
};

TEST(ReliabilityCandidates, FiltersSortAndLimit)
{
    // R has one observation each way and counts as reliable. U has two down but none up, so its
    // smaller count is 0 and it still needs measuring.
    const VariablePseudoCostInformation R = observed(1, 1), U = observed(2, 0);
    // Candidates are ordered by distance to the nearest integer, largest first: with priorities 1,
    // 5, 5 the values 2.1 and 3.3 remain, and 0.3 comes before 0.1. In the limit 2 case reliable
    // x0 takes one place and x1 the other, so unreliable x2 and x4 drop out, while reliable x3
    // stays although the limit is used up. When all are to be measured, reliability gives no such
    // exemption and x2 is cut.
    const FilterCase cases[] = {
        {"fractionalities 0.0005 and 0.0008 both stay (none above 0.001)",
         {{kInt, 0, 10, 3.0005}, {kInt, 0, 10, 5.0008}, {kInt, 0, 10, 7}},
         {},
         {},
         8,
         false,
         {1, 0},
         {1, 1}},
        {"above 0.001 the low ones go", {{kInt, 0, 10, 3.0005}, {kInt, 0, 10, 5.25}}, {}, {}, 8, false, {1}, {1}},
        {"one binary among integers: only the binary",
         {{kInt, 0, 10, 1.5}, {kBin, 0, 1, 0.2}, {kInt, 0, 10, 2.5}, {kInt, 0, 10, 4.5}},
         {},
         {},
         8,
         false,
         {1},
         {1}},
        {"only the largest priority",
         {{kInt, 0, 10, 1.5}, {kInt, 0, 10, 2.1}, {kInt, 0, 10, 3.3}},
         {1, 5, 5},
         {},
         8,
         false,
         {2, 1},
         {1, 1}},
        {"a value on a fractional bound gives way to one strictly inside",
         {{kInt, 0.5, 3, 0.5}, {kInt, 0, 3, 1.3}},
         {},
         {},
         8,
         false,
         {1},
         {1}},
        {"limit 2 on R, U, U, R, U keeps R, U, R",
         {{kInt, 0, 9, 1.5}, {kInt, 0, 9, 2.45}, {kInt, 0, 9, 3.4}, {kInt, 0, 9, 4.35}, {kInt, 0, 9, 5.3}},
         {},
         {R, U, U, R, U},
         2,
         false,
         {0, 1, 3},
         {0, 1, 0}},
        {"limit 0 and nothing reliable: the most fractional, unmeasured",
         {{kInt, 0, 9, 1.2}, {kInt, 0, 9, 2.4}},
         {},
         {},
         0,
         false,
         {1},
         {0}},
        {"full strong branching measures the reliable ones too, within the limit",
         {{kInt, 0, 9, 1.5}, {kInt, 0, 9, 2.45}, {kInt, 0, 9, 3.4}},
         {},
         {R, R, R},
         2,
         true,
         {0, 1},
         {1, 1}},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.what);
        VR_context *vc = bnbtest::pointInstance(c.vars, {}, c.priorities);
        ASSERT_NE(vc, nullptr);
        // The empty list in third place means the task has no observations of its own, so
        // reliability rests on the stamp's records alone.
        const vorano::ReliabilityCandidates got =
            vorano::select_reliability_candidates(vc, c.stamp, {}, c.limit, c.all_unreliable);
        EXPECT_EQ(got.kept, c.kept);
        EXPECT_EQ(got.evaluate, c.evaluate);
        VR_free(&vc);
    }
}

TEST(ReliabilityCandidates, OwnObservationsCountAndNoCandidateThrows)
{
    VR_context *vc = bnbtest::pointInstance({{kInt, 0, 9, 1.5}, {kInt, 0, 9, 2.25}});
    // Both record lists have one entry for two variables. x1 lies past their end and must be
    // treated as unobserved, hence its flag of 1 below, while x0 gets 1 down and 1 up from the two
    // lists together.
    ASSERT_NE(vc, nullptr);
    // The stamp saw x0 go down, the task itself saw it go up: reliable.
    const vorano::ReliabilityCandidates got =
        vorano::select_reliability_candidates(vc, {observed(1, 0)}, {observed(0, 1)}, 8, false);
    EXPECT_EQ(got.kept, (std::vector<long long>{0, 1}));
    EXPECT_EQ(got.evaluate, (std::vector<char>{0, 1}));
    VR_free(&vc);

    // Both values are integral, so there is nothing to branch on. The caller must have a
    // fractional integer variable before asking for candidates.
    vc = bnbtest::pointInstance({{kInt, 0, 9, 1}, {kBin, 0, 1, 0}});
    ASSERT_NE(vc, nullptr);
    bnbtest::expectThrowText<std::logic_error>([&] { vorano::select_reliability_candidates(vc, {}, {}, 8, false); },
                                               "No candidates found to reliability branching.");
    VR_free(&vc);
}

// The score is 0.9 times the weaker gain plus 0.1 times the stronger: 0.9 * 1 + 0.1 * 10 = 1.9. A
// balanced (3, 3) therefore beats a lopsided (1, 10). When maximising, the gains are negative and
// the weaker one is that closer to zero, so the formula is mirrored and the lower score is the
// better one.
TEST(StrongBranchingScore, MinimisingAndMaximising)
{
    EXPECT_DOUBLE_EQ(vorano::compute_score(VR_OBJGOAL_MINIMIZE, 1, 10), 1.9);
    EXPECT_DOUBLE_EQ(vorano::compute_score(VR_OBJGOAL_MINIMIZE, 3, 3), 3.0);
    EXPECT_DOUBLE_EQ(vorano::compute_score(VR_OBJGOAL_MAXIMIZE, -1, -10), -1.9);
    EXPECT_DOUBLE_EQ(vorano::compute_score(VR_OBJGOAL_MAXIMIZE, -3, -3), -3.0);
}

// A result in which both sides gave a verdict. Gains carry the sign of the objective change, so
// maximising cases pass negative ones.
StrongBranchingEvaluationResult measured(double down_gain, double up_gain, bool down_inf = false, bool up_inf = false)
{
    StrongBranchingEvaluationResult r;
    r.evaluated = true;
    r.down_gain = down_gain;
    r.up_gain = up_gain;
    r.down_infeasible = down_inf;
    r.up_infeasible = up_inf;
    return r;
}

// One decision scenario. results is indexed by variable, not by place in candidates: with
// candidates {2, 0, 1}, the third result still belongs to x2. Each expected text reads (variable,
// lower, upper), and a second pair of parentheses encloses the tightenings that share one child.
struct DecisionCase {
    const char *what;
    int goal;
    std::vector<double> lo, up, x;
    std::vector<long long> candidates;
    std::vector<StrongBranchingEvaluationResult> results;
    std::vector<std::string> expected;
};

TEST(OnDemandStrongBranching, DecisionsFromResults)
{
    const StrongBranchingEvaluationResult none{};
    const std::vector<double> lo{0, 0, 0}, up{10, 10, 10}, x{2.5, 4.5, 1.5};
    // The down side claims infeasibility, but evaluated is cleared next. If the claim counted, the
    // outcome would be the single child ((0,3,10)); instead x1 wins on its score of 3.
    StrongBranchingEvaluationResult failed_side = measured(0, 0, true, false);
    failed_side.evaluated = false;  // a side gave no verdict: no tightening
    // Infeasible sides come before scores: one infeasible side tightens a bound in a single child
    // even when another candidate has good gains, and two on the same variable leave no child.
    // Without them the best score is branched on, here up child first: x1 = 4.5 gives [5, 10],
    // then [0, 4]. A lone candidate needs no results and gives down first. With lower bound 3 and
    // x = 2.5, its down child would be [3, 2], which is empty, so only the up child remains.
    const DecisionCase cases[] = {
        {"minimising: (3, 3) beats (1, 10)",
         VR_OBJGOAL_MINIMIZE,
         lo,
         up,
         x,
         {0, 1},
         {measured(1, 10), measured(3, 3), none},
         {"(1,5,10)", "(1,0,4)"}},
        {"maximising: (-3, -3) beats (-1, -10)",
         VR_OBJGOAL_MAXIMIZE,
         lo,
         up,
         x,
         {0, 1},
         {measured(-1, -10), measured(-3, -3), none},
         {"(1,5,10)", "(1,0,4)"}},
        {"ties go to the first",
         VR_OBJGOAL_MINIMIZE,
         lo,
         up,
         x,
         {1, 0},
         {measured(2, 2), measured(2, 2), none},
         {"(1,5,10)", "(1,0,4)"}},
        {"down infeasible: one child with the lower bound raised",
         VR_OBJGOAL_MINIMIZE,
         lo,
         up,
         x,
         {0, 1},
         {measured(0, 1, true), measured(5, 5), none},
         {"((0,3,10))"}},
        {"two tightenings in one child, in candidate order",
         VR_OBJGOAL_MINIMIZE,
         lo,
         up,
         x,
         {2, 0, 1},
         {measured(0, 1, true), measured(5, 5), measured(1, 0, false, true)},
         {"((2,0,1)(0,3,10))"}},
        {"both sides infeasible: no child",
         VR_OBJGOAL_MINIMIZE,
         lo,
         up,
         x,
         {0, 1},
         {measured(1, 1), measured(0, 0, true, true), none},
         {}},
        {"an unevaluated side tightens nothing",
         VR_OBJGOAL_MINIMIZE,
         lo,
         up,
         x,
         {0, 1},
         {failed_side, measured(3, 3), none},
         {"(1,5,10)", "(1,0,4)"}},
        {"a single candidate: down then up",
         VR_OBJGOAL_MINIMIZE,
         lo,
         up,
         x,
         {0},
         {none, none, none},
         {"(0,0,2)", "(0,3,10)"}},
        {"a single candidate below its lower bound's floor: up only",
         VR_OBJGOAL_MINIMIZE,
         {3, 0, 0},
         up,
         x,
         {0},
         {none, none, none},
         {"(0,3,10)"}},
    };
    for (const DecisionCase &c : cases) {
        SCOPED_TRACE(c.what);
        const BranchingDecisions d = vorano::on_demand_strong_branching(c.goal, c.lo.data(), c.up.data(), c.x.data(),
                                                                        c.candidates, c.results.data());
        EXPECT_EQ(texts(d), c.expected);
    }
    // The results pointer may be null here because the empty candidate list has to be rejected
    // before any result is looked up.
    bnbtest::expectThrowText<std::logic_error>(
        [&] { vorano::on_demand_strong_branching(VR_OBJGOAL_MINIMIZE, lo.data(), up.data(), x.data(), {}, nullptr); },
        "No candidates given to reliability branching.");
}

// Gives each test a five-variable instance, a machine built on it and a father task from which
// further tasks are made.
class StrongBranchingTasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = bnbtest::buildSized(&out, 5);
        machine = std::make_unique<LaidOutMachine>(vc, vorano::MachineGlobalData::Parameters{});
        machine->open(0);
        father = std::make_unique<MarkedTask>(*machine, 1, 0.0, 1);
    }
    void TearDown() override
    {
        // Released in reverse order of construction. The members' own destructors run only after
        // TearDown, when the instance is already freed, so the father and the machine must be
        // reset by hand first.
        father.reset();
        machine.reset();
        VR_free(&vc);
    }

    vrtest::Captured out;
    VR_context *vc = nullptr;
    std::unique_ptr<LaidOutMachine> machine;
    std::unique_ptr<MarkedTask> father;
};

TEST_F(StrongBranchingTasks, RanksTargetsIdsAndExtraInformation)
{
    auto root = std::make_shared<vorano::NodeNLPBB>();
    auto child = std::make_shared<vorano::NodeNLPBB>();
    child->father = root;
    child->depth = 1;
    child->branching_decision = std::make_unique<vorano::BranchingDecisionVariable>(3, 0.5, 1, 1);
    // The same round and variable are used for both nodes, so the differences come from the node
    // alone: its part of the id, and the evaluation's target of 4 at the root against 2 at depth
    // 1.
    for (const auto &[node, id, target] : {std::tuple{root, std::string("1_root_2_strong_branching"), 4LL},
                                           std::tuple{child, std::string("1_(3,1,1)_2_strong_branching"), 2LL}}) {
        SCOPED_TRACE(id);
        vorano::StrongBranchingTask decide(*father, node, 2, vc, {4, 2});
        // The evaluation takes the decision task by reference, so the decision must be built first
        // and outlive it.
        vorano::StrongBranchingEvaluationTask evaluation(*father, node, 2, 7, decide);
        EXPECT_EQ(decide.get_string_id(), id);
        EXPECT_EQ(evaluation.get_string_id(), id + "_7");
        EXPECT_EQ(decide.get_targeted_time_stamp(), 1);
        EXPECT_EQ(evaluation.get_targeted_time_stamp(), target);
        EXPECT_EQ(decide.get_priority(), (std::vector<double>{1, -3.0}));
        EXPECT_EQ(evaluation.get_priority(), (std::vector<double>{1, -0.5}));
        // The candidates keep the order given and are not sorted by index; ties in the score go to
        // the earlier one, so this order matters.
        EXPECT_EQ(decide.candidates, (std::vector<long long>{4, 2}));
        // There is a slot for each variable, and it starts unevaluated, so a candidate that was
        // not measured cannot tighten a bound.
        for (int j = 0; j < 5; ++j) EXPECT_FALSE(decide.results[j].evaluated);
        vorano::VoranoTask::DynamicData dd(decide);
        // JSON has no number for infinity, so the value is written as quoted text.
        EXPECT_EQ(decide.get_extra_info(dd),
                  "{\"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"inf\", \"TYPE\": \"STRONG_BRANCHING\"}");
        EXPECT_EQ(evaluation.get_extra_info(dd),
                  "{\"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"inf\", \"TYPE\": "
                  "\"STRONG_BRANCHING_EVALUATION\", \"VARIABLE_ID\": 7}");
    }
}

TEST_F(StrongBranchingTasks, ReliabilityMakesEvaluationsThenTheDecision)
{
    machine->get_template()->opt.mip_strong_candlim = 2;
    const VariablePseudoCostInformation R = observed(1, 1), U = observed(2, 0);
    // The same R, U, U, R, U pattern and values as in the filter test with limit 2: x0, x1 and x3
    // stay, and only x1 is measured.
    machine->cur().pseudo_costs = {R, U, U, R, U};
    VR_context *sub = bnbtest::pointInstance(
        {{kInt, 0, 9, 1.5}, {kInt, 0, 9, 2.45}, {kInt, 0, 9, 3.4}, {kInt, 0, 9, 4.35}, {kInt, 0, 9, 5.3}});
    ASSERT_NE(sub, nullptr);
    auto node = std::make_shared<vorano::NodeNLPBB>();
    vorano::NodeTask task(*father, node, -1, nullptr, 0);
    vorano::NodeTaskDynamicData dd(task);
    // The task reads the records through this pointer, so replacing the stamp's records further
    // down takes effect in the second call without rebuilding dd.
    dd.time_stamp_data = &machine->cur();
    dd.pseudo_costs.assign(5, {});

    vorano::BranchingReliabilityOutput out = vorano::branching_reliability(dd, sub);
    EXPECT_TRUE(out.branching_decisions.empty());
    // One evaluation for x1 and the decision, which comes last.
    ASSERT_EQ(out.tasks.size(), 2u);
    // These are borrowed pointers; out.tasks owns both tasks, and clearing it below leaves them
    // dangling.
    auto *evaluation = dynamic_cast<vorano::StrongBranchingEvaluationTask *>(out.tasks[0].get());
    auto *decide = dynamic_cast<vorano::StrongBranchingTask *>(out.tasks[1].get());
    ASSERT_NE(evaluation, nullptr);
    ASSERT_NE(decide, nullptr);
    EXPECT_EQ(evaluation->variable_id, 1);
    EXPECT_EQ(&evaluation->strong_branching_task, decide);
    EXPECT_EQ(decide->candidates, (std::vector<long long>{0, 1, 3}));
    // The decision waits for one predecessor, its single evaluation; the reliable candidates add
    // none.
    EXPECT_EQ(decide->get_number_of_unfinished_predecessors(), 1);
    // The reliable ones carry their estimates, unevaluated: x0 = 1.5 gives
    // down (1 - 1.5) * -2 = 1 and up (2 - 1.5) * 3 = 1.5.
    EXPECT_FALSE(decide->results[0].evaluated);
    EXPECT_DOUBLE_EQ(decide->results[0].down_gain, 1.0);
    EXPECT_DOUBLE_EQ(decide->results[0].up_gain, 1.5);
    EXPECT_NEAR(decide->results[3].down_gain, 0.7, 1e-12);  // (4 - 4.35) * -2
    EXPECT_NEAR(decide->results[3].up_gain, 1.95, 1e-12);   // (5 - 4.35) * 3
    // x4 is no candidate, yet its value is there: the point covers all variables, not just the
    // kept ones.
    EXPECT_EQ(decide->point[4], 5.3);
    out.tasks.clear();

    // All reliable: the decisions at once, no task. Scores 0.9 min + 0.1
    // max: x0 (1, 1.5) 1.05, x3 (0.7, 1.95) 0.825: x0 wins.
    machine->cur().pseudo_costs = {R, R, R, R, R};
    vorano::BranchingReliabilityOutput direct = vorano::branching_reliability(dd, sub);
    EXPECT_TRUE(direct.tasks.empty());
    // The other scores are 0.975 for x1, 0.9 for x2 and 0.75 for x4, so x0 wins whichever of them
    // are kept. Its value 1.5 gives [2, 9] and then [0, 1].
    EXPECT_EQ(texts(direct.branching_decisions), (std::vector<std::string>{"(0,2,9)", "(0,0,1)"}));
    VR_free(&sub);
}

TEST_F(StrongBranchingTasks, ObservationsFoldInPositionOrder)
{
    // A decision task's and two node tasks' terms arrive in two orders: the
    // sums agree bit for bit (1e16 + 1 - 1e16 depends on the order).
    const double sums[3] = {1e16, 1.0, -1e16};
    // Position k belongs to sums[k], so ascending positions mean the order 1e16, 1, -1e16.
    const long long positions[3] = {2, 5, 9};
    std::vector<double> totals;
    // Adding on arrival would give -1e16 + 1e16 + 1 = 1 for the first order and 1 - 1e16 + 1e16 =
    // 0 for the second, so these two orders expose a fold that ignores positions.
    for (const std::vector<int> &order : {std::vector<int>{2, 0, 1}, std::vector<int>{1, 2, 0}}) {
        vorano::BnbTimeStampData ts(*machine);
        for (int k : order) {
            std::vector<VariablePseudoCostInformation> records(5);
            records[3].down_count = 1;
            records[3].down_sum = sums[k];
            vorano::add_pseudo_cost_observations(ts, records, positions[k], machine->get_template());
        }
        EXPECT_EQ(ts.pseudo_costs[3].down_count, 3);
        totals.push_back(ts.pseudo_costs[3].down_sum);
    }
    // The comparison is exact on purpose: a tolerance would hide the rounding differences that the
    // ordering by position has to remove.
    EXPECT_EQ(totals[0], totals[1]);
    EXPECT_EQ(totals[0], 0.0);  // 1e16 + 1 rounds to 1e16 first in position order
}

}  // namespace

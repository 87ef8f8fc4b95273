// The diving task in a scripted search: each diver's task started at the
// root publishes a point feasible for the user's problem under its tag, with
// its ids, Gantt text and statistics record; a diver value outside 4 to 8
// counts into no record; and the sub-MIP a task prepares (the mark, the
// stored guide, the options, the cutoff rule).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bnb/heur_diving.h"
#include "bnb/node_task.h"
#include "bnb/solution.h"
#include "bnb_fixture.h"
#include "heur_fixture.h"

namespace {

using DivingTaskTest = bnbtest::RootTaskTest;

// The scripted root (which starts the task under test) in the search of vc,
// the real node task in every other search: the nested sub-MIP of a dive.
vorano::TaskMakers makersFor(VR_context *vc, const bnbtest::Script &script, const bnbtest::RootStart &start)
{
    // The copied makers hold only references to script and start, so both must stay alive until
    // the run with these makers has ended; the callers keep them as fixture members and locals.
    // The real maker is fetched here, before runHeuristics installs the result.
    vorano::TaskMakers makers;
    const vorano::TaskMakers::NodeTaskMaker scripted = bnbtest::rootStarterMaker(script, start);
    const vorano::TaskMakers::NodeTaskMaker real = vorano::node_task_maker();
    makers.node_task = [vc, scripted, real](const vorano::VoranoTask &father,
                                            const std::shared_ptr<treesearch::AbstractNode> &node, long long round,
                                            const double *x, long long id) {
        // The context pointer tells the searches apart. A nested sub-MIP runs on a context of its
        // own, so its nodes get real node tasks; with the scripted maker its root would start the
        // task under test again.
        return father.get_machine_data().vc == vc ? scripted(father, node, round, x, id)
                                                  : real(father, node, round, x, id);
    };
    return makers;
}

// Needs at least two entries. (0, 1) passes, (0, 0) fails the row, and the relaxation's (0.5,
// 0.25) fails at 0.5. Bounds are held tighter than integrality: 3.0000005 counts as integral but
// lies above 3 + 1e-9. A NaN slips through every comparison in the loop and is rejected only by
// the final sum.
bool feasibleForTheProgram(const std::vector<double> &x)
{
    for (double v : x)
        if (std::fabs(v - std::round(v)) > 1e-6 || v < -1e-9 || v > 3 + 1e-9) return false;
    return x[0] + x[1] >= 1 - 1e-9;
}

TEST_F(DivingTaskTest, EachDiverPublishesAFeasiblePointUnderItsTag)
{
    // Feasible itself, with x0 + x1 = 3 and objective 3. Every diver receives it, including those
    // that have no use for a guide.
    const double guide[] = {3.0, 0.0};
    const struct {
        int diver;
        const char *tag;
        int record;
    } divers[] = {
        {VR_MIP_BRANCH_LESSFRAC, "FDIV", vorano::kHeuristicFractionalDiving},
        {VR_MIP_BRANCH_VECTORLENGTH, "VDIV", vorano::kHeuristicVectorlengthDiving},
        {VR_MIP_BRANCH_COEFFICIENT, "CDIV", vorano::kHeuristicCoefficientDiving},
        {VR_MIP_BRANCH_GUIDED, "GDIV", vorano::kHeuristicGuidedDiving},
        {VR_MIP_BRANCH_LINESEARCH, "LDIV", vorano::kHeuristicLineSearchDiving},
    };
    for (const auto &d : divers) {
        SCOPED_TRACE(d.tag);
        // Captures d and guide by reference, which holds because each run finishes within this
        // pass of the loop.
        const bnbtest::RootStart start = [&](vorano::VoranoTask &root) -> std::unique_ptr<vorano::VoranoTask> {
            return std::make_unique<vorano::DivingTask>(root, root.get_abstract_node(), -1, relaxation, d.diver, guide);
        };
        const vorano::TaskMakers makers = makersFor(vc, script, start);
        for (long long threads : {1, 2}) {
            SCOPED_TRACE(threads);
            const bnbtest::HeuristicRun r = bnbtest::runHeuristics(vc, makers, threads);
            ASSERT_EQ(r.status, 0);
            const auto *g = bnbtest::ganttRowEndingWith(r, std::string("_") + d.tag);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->task, std::string("1_root_-1_") + d.tag);
            // The distance to the targeted time stamp follows the thread count: a task at stamp 5
            // targets 6 with one thread and 7 with two.
            EXPECT_EQ(g->targeted_time_stamp, g->time_stamp + (threads == 1 ? 1 : 2));
            ASSERT_FALSE(r.pool.empty());
            // The fixture switches local search and MISQP off, which keeps those sources from
            // putting a point of their own at the front of the pool.
            EXPECT_EQ(r.pool.front()->tag, d.tag);
            EXPECT_TRUE(feasibleForTheProgram(r.pool.front()->x));
            EXPECT_TRUE(r.pool.front()->feasible);
            // std::to_string prints six decimals, so an objective of 1 must read 1.000000 in the
            // row.
            EXPECT_EQ(g->extra, "{\"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"" +
                                    std::to_string(r.pool.front()->objective) +
                                    "\", \"TYPE\": \"HEURISTIC\", \"NAME\": \"" + d.tag + "\"}");
            // Checks both sides: one call and one success in the diver's own record, zero in all
            // others. The runs with one and two threads share vc, so counts must not carry over
            // from one run to the next.
            for (int k = 0; k < vorano::kNumberOfHeuristics; ++k) {
                SCOPED_TRACE(k);
                EXPECT_EQ(r.statistics[static_cast<size_t>(k)].calls, k == d.record ? 1 : 0);
                EXPECT_EQ(r.statistics[static_cast<size_t>(k)].successes, k == d.record ? 1 : 0);
            }
        }
    }
}

TEST_F(DivingTaskTest, ADiverOutsideTheRulesHasNoTagAndNoRecord)
{
    const bnbtest::RootStart start = [&](vorano::VoranoTask &root) -> std::unique_ptr<vorano::VoranoTask> {
        auto task = std::make_unique<vorano::DivingTask>(root, root.get_abstract_node(), -1, relaxation,
                                                         VR_MIP_BRANCH_STRONG, nullptr);
        EXPECT_EQ(task->tag, "");
        return task;
    };
    const vorano::TaskMakers makers = makersFor(vc, script, start);
    const bnbtest::HeuristicRun r = bnbtest::runHeuristics(vc, makers, 1);
    ASSERT_EQ(r.status, 0);
    const auto *g = bnbtest::ganttRowEndingWith(r, "1_root_-1_");
    ASSERT_NE(g, nullptr);
    // Only the tail is compared, because the SOLUTION_VALUE before it depends on what the dive
    // finds. The size check comes first since the unsigned subtraction would wrap on a shorter
    // text and make substr throw.
    const std::string end = "\"TYPE\": \"HEURISTIC\", \"NAME\": \"\"}";
    ASSERT_GE(g->extra.size(), end.size());
    EXPECT_EQ(g->extra.substr(g->extra.size() - end.size()), end);
    for (const vorano::HeuristicInfo &h : r.statistics) EXPECT_EQ(h.calls, 0);
    // 3 and 9 are the nearest values on either side of the accepted range.
    EXPECT_EQ(vorano::diving_tag(3), std::string(""));
    EXPECT_EQ(vorano::diving_tag(9), std::string(""));
}

TEST_F(DivingTaskTest, TheSubMipOfADive)
{
    // Differs from the best solution's point (1, 1) on purpose of the check below: a stored guide
    // of (3, 1) can only have come from the task's argument. The best's objective 3.0 is 1 + 2 *
    // 1.
    const double guide[] = {3.0, 1.0};
    const double x[] = {1.0, 1.0};
    const vorano::Solution best(vc, x, nullptr, 3.0, 0.0, 0.0, 1.0, "T");
    // Stands for "no cutoff" in the table. It is read from vc but compared with a fresh instance,
    // so both must share the same default.
    const double objrange = vc->opt.objrange;
    const struct {
        const char *name;
        int diver;
        bool guide;          // a guide is given
        bool stored;         // and stored in the sub-MIP
        double user_cutoff;  // the sub-MIP's mip_cutoff before (objrange: none)
        bool best;           // a best solution is known
        double cutoff;       // after
    } cases[] = {
        {"no cutoff yet: the best's objective", VR_MIP_BRANCH_LESSFRAC, true, false, objrange, true, 3.0},
        {"a worse cutoff: replaced", VR_MIP_BRANCH_VECTORLENGTH, false, false, 7.0, true, 3.0},
        {"a better cutoff: kept", VR_MIP_BRANCH_COEFFICIENT, false, false, 2.0, true, 2.0},
        {"no best: left", VR_MIP_BRANCH_GUIDED, true, true, objrange, false, objrange},
        {"line search keeps its reference", VR_MIP_BRANCH_LINESEARCH, true, true, objrange, true, 3.0},
        {"guided without a point stores none", VR_MIP_BRANCH_GUIDED, false, false, objrange, true, 3.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The expectations sit inside the start callback, so a search that never called it would
        // pass silently without this flag.
        bool checked = false;
        const bnbtest::RootStart start = [&](vorano::VoranoTask &root) -> std::unique_ptr<vorano::VoranoTask> {
            auto task = std::make_unique<vorano::DivingTask>(root, root.get_abstract_node(), -1, relaxation, c.diver,
                                                             c.guide ? guide : nullptr);
            vrtest::Captured sink;
            VR_context *sub = vrtest::newCapturedInstance(&sink);
            EXPECT_EQ(VR_add_vars(sub, 2, nullptr), 0);
            EXPECT_EQ(VR_set_double_param(sub, VR_PARAM_MIP_CUTOFF, c.user_cutoff), 0);
            // Called directly on an instance owned by the test, so the options can be read before
            // any solve changes them. The smaller cutoff wins: 7 against the best's 3 gives 3,
            // while 2 stays 2.
            task->prepare(sub, c.best ? &best : nullptr);
            EXPECT_EQ(sub->mip_dive_submip, 1);
            // A stored guide needs both the guided diver and a given point; the fractional and
            // line search rows pass a guide and still expect none.
            EXPECT_EQ(sub->mip_guide_x != nullptr, c.stored);
            // EXPECT does not stop the test, so the pointer is tested again before it is read.
            if (c.stored && sub->mip_guide_x != nullptr) {
                EXPECT_EQ(sub->mip_guide_x[0], 3.0);
                EXPECT_EQ(sub->mip_guide_x[1], 1.0);
            }
            EXPECT_EQ(sub->opt.mip_cutoff, c.cutoff);
            EXPECT_EQ(sub->opt.mip_maxnodes, 10000);
            EXPECT_EQ(sub->opt.mip_restart, VR_MIP_RESTART_OFF);
            EXPECT_EQ(sub->opt.mip_knapsack, VR_MIP_KNAPSACK_NO);
            EXPECT_EQ(sub->opt.mip_gomory, VR_MIP_GOMORY_NONE);
            // With no diver's bit set, the sub-MIP starts no dives of its own.
            EXPECT_EQ(sub->opt.mip_heuristic_diving, 0);
            EXPECT_EQ(sub->opt.mip_heuristic_lns, 0);
            EXPECT_EQ(sub->opt.mip_heuristic_feaspump, VR_MIP_HEUR_FEASPUMP_OFF);
            EXPECT_EQ(sub->opt.mip_rounding, VR_MIP_ROUND_NLP_ALWAYS);
            // The diver acts through the sub-MIP's branching rule, so its value is passed on
            // unchanged.
            EXPECT_EQ(sub->opt.mip_branchrule, c.diver);
            EXPECT_EQ(sub->opt.mip_selectrule, VR_MIP_SEL_DEPTHFIRST);
            EXPECT_EQ(sub->opt.mip_terminate, VR_MIP_TERMINATE_HEURISTIC);
            EXPECT_EQ(sub->opt.mip_rootalg, vc->opt.mip_nodealg);
            // The start values: the relaxation's point.
            EXPECT_EQ(sub->app_x[0], 0.5);
            EXPECT_EQ(sub->app_x[1], 0.25);
            // Freed before sink goes out of scope, as the instance was created with a pointer to
            // it. The returned task still runs in the search afterwards.
            VR_free(&sub);
            checked = true;
            return task;
        };
        const vorano::TaskMakers makers = makersFor(vc, script, start);
        const bnbtest::HeuristicRun r = bnbtest::runHeuristics(vc, makers, 1);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(checked);
    }
}

}  // namespace

// The initial task in a running machine: its messages on the user's start
// points, which points become "INIT" solutions (judged by hand on the
// fixture's program), the tasks it makes through the constructor table and
// their restarts, the fields it publishes, and the rule for a task that is
// not built, both ways: refused at the entry when the user set its option,
// skipped with a note when an automatic value did.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bnb/solution.h"
#include "bnb/task_makers.h"
#include "bnb_fixture.h"
#include "core/context.h"

namespace {

using bnbtest::MadeTask;
using bnbtest::NodeRun;
using vorano::MachineGlobalData;

const char *const kHeading = "\nInitial points\n--------------\n";

class InitialTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = bnbtest::buildProgram(&out);
        vc->opt.mip_restart = VR_MIP_RESTART_OFF;
        vc->opt.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_OFF;
        vc->opt.mip_heuristic_misqp = VR_MIP_HEUR_MISQP_OFF;
    }
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        VR_free(&vc);
    }
    void setMipStart(std::vector<double> x) { ASSERT_EQ(VR_set_mip_var_primal_init_values_all(vc, x.data()), 0); }
    // Runs a machine with `makers` on `threads` threads; returns the points
    // of the final pool and leaves the messages of the run in out.
    std::vector<std::vector<double>> run(const vorano::TaskMakers &makers, long long threads = 1)
    {
        vorano::ScopedTaskMakers scope(makers);
        out.text.clear();
        out.messages.clear();
        MachineGlobalData::Parameters p;
        p.number_of_threads = threads;
        // The messages checked are the initial task's, not the progress table.
        vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_NONE;
        MachineGlobalData machine(vc, p);
        EXPECT_EQ(machine.run(), 0);
        std::vector<std::vector<double>> points;
        for (const auto &s : machine.get_current_time_stamp_data()->solution_pool->get_solutions()) {
            const auto &solution = static_cast<const vorano::Solution &>(*s);
            EXPECT_EQ(solution.tag, "INIT");
            points.push_back(solution.x);
        }
        return points;
    }

    vrtest::Captured out;
    VR_context *vc = nullptr;
    bnbtest::RecordingMakers rec;
};

TEST_F(InitialTaskTest, NoStartPointsNoHeuristicsOneRootNodeTask)
{
    EXPECT_TRUE(run(rec.all()).empty());
    EXPECT_EQ(out.text, std::string(kHeading) +
                            "No initial point provided for the root node relaxation.\n"
                            "No primal point provided for the MIP.\n");
    ASSERT_EQ(rec.made.size(), 1u);
    const MadeTask &root = rec.made[0];
    EXPECT_EQ(root.kind, "node");
    EXPECT_TRUE(root.has_node);
    EXPECT_EQ(root.cutting_plane_round, -1);
    EXPECT_EQ(root.restart_when_added, 1);
    // The root runs in the next time stamp, which knows restart 1 and one
    // open node (which the recorded task closed).
    ASSERT_EQ(rec.node_ran.size(), 1u);
    EXPECT_EQ(rec.node_ran[0].restart_id, 1);
    EXPECT_EQ(rec.node_ran[0].current_restart, 1);
    EXPECT_TRUE(rec.node_ran[0].is_current_root);
}

TEST_F(InitialTaskTest, FeasibleStartPointsBecomeInitSolutions)
{
    bnbtest::setStartPoint(vc, {1, 0});
    setMipStart({2, 1});
    const std::vector<std::vector<double>> pool = run(rec.all());
    EXPECT_EQ(pool, (std::vector<std::vector<double>>{{1, 0}, {2, 1}}));
    EXPECT_NE(out.text.find("The initial point provided for the root node relaxation is feasible for the MIP and has "
                            "objective value 1.000000e+00.\n"),
              std::string::npos)
        << out.text;
    EXPECT_NE(out.text.find("The primal point provided for the MIP is feasible for the MIP and has objective value "
                            "4.000000e+00.\n"),
              std::string::npos)
        << out.text;
    for (const MadeTask &t : rec.made) EXPECT_NE(t.kind, "repair");
}

// An objective share of 0 that lists the instance it was evaluated on.
int listInstance(VR_context *vc, VRCB *, const EvalRequest *, const EvalResult *result, void *user)
{
    static_cast<std::vector<VR_context *> *>(user)->push_back(vc);
    *result->obj = 0.0;
    return 0;
}

TEST_F(InitialTaskTest, StartPointsAreJudgedOnTheTemplateNotTheUsersInstance)
{
    // Workers must not read the user's instance while the clock thread
    // writes it: the points are evaluated on the machine's copy.
    VR_free(&vc);
    std::vector<VR_context *> evaluated;
    vc = bnbtest::buildProgram(&out, 0, bnbtest::kInteger, &listInstance, &evaluated);
    vc->opt.mip_restart = VR_MIP_RESTART_OFF;
    bnbtest::setStartPoint(vc, {1, 0});
    setMipStart({2, 1});
    evaluated.clear();
    const int32_t user_evaluations = vc->num_fc_evals;
    vorano::ScopedTaskMakers scope(rec.all());
    MachineGlobalData machine(vc, bnbtest::oneThread());
    ASSERT_EQ(machine.run(), 0);
    ASSERT_EQ(evaluated.size(), 2u);
    for (VR_context *on : evaluated) EXPECT_EQ(on, machine.get_template());
    EXPECT_EQ(vc->num_fc_evals, user_evaluations);
    // The solutions still belong to the user's instance, and their values
    // are those of the program: x0 + 2 x1.
    std::vector<double> objectives;
    for (const auto &s : machine.get_current_time_stamp_data()->solution_pool->get_solutions()) {
        const auto &solution = static_cast<const vorano::Solution &>(*s);
        EXPECT_EQ(solution.vc, vc);
        objectives.push_back(solution.objective);
    }
    EXPECT_EQ(objectives, (std::vector<double>{1.0, 4.0}));
}

TEST_F(InitialTaskTest, InfeasibleStartPointsAreReportedAndTheMipOneRepaired)
{
    bnbtest::setStartPoint(vc, {0, 0});  // violates the row
    setMipStart({0.5, 0.5});             // fractional
    EXPECT_TRUE(run(rec.all()).empty());
    EXPECT_NE(out.text.find("The initial point provided for the root node relaxation is not feasible for the MIP.\n"),
              std::string::npos);
    // One message, without a final newline.
    bool found = false;
    for (const std::string &m : out.messages)
        found = found || m == "The primal point provided for the MIP is not feasible.\nVorano will try to repair it.";
    EXPECT_TRUE(found) << out.text;
    ASSERT_EQ(rec.made.size(), 2u);
    EXPECT_EQ(rec.made[0].kind, "repair");
    EXPECT_EQ(rec.made[0].x, (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(rec.made[0].restart_when_added, -1);
    EXPECT_EQ(rec.made[1].kind, "node");
}

TEST_F(InitialTaskTest, WithoutARepairTaskTheInfeasiblePointIsLeft)
{
    setMipStart({0.5, 0.5});
    vorano::TaskMakers makers = rec.all();
    makers.repair_task = nullptr;
    run(makers);
    EXPECT_NE(out.text.find("The primal point provided for the MIP is not feasible.\n"), std::string::npos) << out.text;
    EXPECT_EQ(out.text.find("Vorano will try to repair it."), std::string::npos);
    ASSERT_EQ(rec.made.size(), 1u);
    EXPECT_EQ(rec.made[0].kind, "node");
}

TEST_F(InitialTaskTest, RestartsMakeTwoTreesTreeZeroFirst)
{
    vc->opt.mip_restart = VR_MIP_RESTART_ON;
    for (long long threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        rec = {};
        run(rec.all(), threads);
        ASSERT_EQ(rec.made.size(), 2u);
        EXPECT_EQ(rec.made[0].kind, "node");
        EXPECT_EQ(rec.made[0].restart_when_added, 0);
        EXPECT_EQ(rec.made[1].kind, "node");
        EXPECT_EQ(rec.made[1].restart_when_added, 1);
        // Tree 0 runs first, in the stamp the initial task published into
        // (current restart 0); tree 1 waits until no node is open.
        ASSERT_EQ(rec.node_ran.size(), 2u);
        EXPECT_EQ(rec.node_ran[0].restart_id, 0);
        EXPECT_EQ(rec.node_ran[0].current_restart, 0);
        EXPECT_TRUE(rec.node_ran[0].is_current_root);
        EXPECT_EQ(rec.node_ran[1].restart_id, 1);
        EXPECT_EQ(rec.node_ran[1].current_restart, 0);
    }
}

TEST_F(InitialTaskTest, StartUpHeuristicsInOrder)
{
    vc->opt.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_ON;
    vc->opt.mip_heuristic_misqp = VR_MIP_HEUR_MISQP_ON;
    run(rec.all());
    std::vector<std::string> kinds, names;
    for (const MadeTask &t : rec.made) {
        kinds.push_back(t.kind);
        if (t.kind == "localsearch") names.push_back(t.name);
        if (t.kind != "node") {
            EXPECT_EQ(t.restart_when_added, -1);
        }
        if (t.kind == "misqp") {
            EXPECT_FALSE(t.has_node);
            EXPECT_EQ(t.cutting_plane_round, 0);
            EXPECT_FALSE(t.has_instance);
        }
    }
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"localsearch", "localsearch", "localsearch", "localsearch", "misqp", "node"}));
    EXPECT_EQ(names, (std::vector<std::string>{"lb", "ub", "random1", "random2"}));
}

// The options as the user set them: a copy of the block with the given
// values, the block in force keeping the resolved ones.
VrnParams asked(const VR_context *vc, int32_t localsearch, int32_t misqp)
{
    VrnParams a = vc->opt;
    a.mip_heuristic_localsearch = localsearch;
    a.mip_heuristic_misqp = misqp;
    return a;
}

TEST_F(InitialTaskTest, MissingTaskTheUserAskedForIsRefusedAtOnce)
{
    struct Case {
        const char *what;
        bool local_search_built, misqp_built, node_built;
        int32_t asked_localsearch, asked_misqp;
        int expected;
        const char *message;
    };
    const Case cases[] = {
        {"local search set by the user", false, true, true, VR_MIP_HEUR_LOCALSEARCH_ON, VR_MIP_HEUR_MISQP_AUTO,
         VR_RC_BAD_PARAMINPUT,
         "ERROR: Option mip_heuristic_localsearch=1 (on) is not available: the local search task is not built yet.\n"
         "       Choose another value, or leave 'mip_heuristic_localsearch' at its default.\n"},
        {"MISQP set by the user", true, false, true, VR_MIP_HEUR_LOCALSEARCH_AUTO, VR_MIP_HEUR_MISQP_ON,
         VR_RC_BAD_PARAMINPUT,
         "ERROR: Option mip_heuristic_misqp=1 (on) is not available: the MISQP heuristic task is not built yet.\n"
         "       Choose another value, or leave 'mip_heuristic_misqp' at its default.\n"},
        {"both automatic", false, false, true, VR_MIP_HEUR_LOCALSEARCH_AUTO, VR_MIP_HEUR_MISQP_AUTO, 0, ""},
        {"both built", true, true, true, VR_MIP_HEUR_LOCALSEARCH_ON, VR_MIP_HEUR_MISQP_ON, 0, ""},
        {"no node task", true, true, false, VR_MIP_HEUR_LOCALSEARCH_ON, VR_MIP_HEUR_MISQP_ON, VR_RC_BAD_PARAMINPUT,
         "ERROR: Option mip_method=1 (BB) is not available: the node task of the branch and bound is not built "
         "yet.\n"
         "       Choose another value, or leave 'mip_method' at its default.\n"},
    };
    vc->opt.mip_method = VR_MIP_METHOD_BB;
    vc->opt.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_ON;
    vc->opt.mip_heuristic_misqp = VR_MIP_HEUR_MISQP_ON;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vorano::TaskMakers makers = rec.all();
        if (!c.local_search_built) makers.local_search_task = nullptr;
        if (!c.misqp_built) makers.misqp_task = nullptr;
        if (!c.node_built) makers.node_task = nullptr;
        out.text.clear();
        EXPECT_EQ(vorano::refuse_missing_tasks(vc, makers, asked(vc, c.asked_localsearch, c.asked_misqp)), c.expected);
        EXPECT_EQ(out.text, c.message);
    }
}

TEST_F(InitialTaskTest, MissingTaskOfAnAutomaticValueIsSkippedWithANote)
{
    // The automatic rules switched both on; neither task is built.
    vc->opt.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_ON;
    vc->opt.mip_heuristic_misqp = VR_MIP_HEUR_MISQP_ON;
    vorano::TaskMakers makers = rec.all();
    makers.local_search_task = nullptr;
    makers.misqp_task = nullptr;
    for (int32_t outlev : {VR_OUTLEV_SUMMARY, VR_OUTLEV_NONE}) {
        SCOPED_TRACE(outlev);
        vc->opt.outlev = outlev;
        rec.made.clear();
        run(makers);
        const std::string notes =
            "WARNING: Option mip_heuristic_localsearch resolved to 1 (on), but the local search task is not built "
            "yet;\n"
            "         the search goes on without it.\n"
            "WARNING: Option mip_heuristic_misqp resolved to 1 (on), but the MISQP heuristic task is not built yet;\n"
            "         the search goes on without it.\n";
        if (outlev == VR_OUTLEV_NONE)
            EXPECT_EQ(out.text, "");
        else
            EXPECT_NE(out.text.find(notes), std::string::npos) << out.text;
        ASSERT_EQ(rec.made.size(), 1u);
        EXPECT_EQ(rec.made[0].kind, "node");
    }
}

TEST_F(InitialTaskTest, RegisteredMakersAreCopiedWhenTheMachineIsMade)
{
    {
        vorano::ScopedTaskMakers none{vorano::TaskMakers{}};
        EXPECT_FALSE(static_cast<bool>(vorano::registered_task_makers().node_task));
        vorano::register_node_task(rec.all().node_task);
        MachineGlobalData machine(vc, bnbtest::oneThread());
        // A later change of the table does not reach the machine.
        vorano::register_node_task(nullptr);
        EXPECT_FALSE(static_cast<bool>(vorano::registered_task_makers().node_task));
        EXPECT_EQ(machine.run(), 0);
    }
    ASSERT_EQ(rec.made.size(), 1u);
    EXPECT_EQ(rec.made[0].kind, "node");
}

}  // namespace

// The rounding step of a node task (heuristic_rounding) and the schedule of
// the heuristic tasks at a node (run_heuristics), on hand-made node tasks of
// a laid-out machine. The schedule's tasks come from recording makers that
// note what they were asked for (kind, father, node, round, point) and make
// nothing, so no machine has to run. Every expected value is worked out by
// hand from the program and the schedule's periods.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bnb/context.h"
#include "bnb/heur_schedule.h"
#include "bnb/node.h"
#include "bnb/node_heur.h"
#include "bnb/node_task.h"
#include "bnb/node_task_data.h"
#include "bnb/node_task_steps.h"
#include "bnb/solution.h"
#include "bnb/task_makers.h"
#include "bnb_fixture.h"
#include "core/context.h"
#include "core/params.h"

namespace {

using bnbtest::LaidOutMachine;
using bnbtest::MarkedTask;
using vorano::NodeNLPBB;
using vorano::NodeTask;
using vorano::NodeTaskDynamicData;
using vorano::RoundingRule;
using vorano::TaskMakers;

std::shared_ptr<NodeNLPBB> childOf(const std::shared_ptr<NodeNLPBB> &father)
{
    auto n = std::make_shared<NodeNLPBB>();
    n->father = father;
    n->depth = father->depth + 1;
    return n;
}

// ---- Rounding ---------------------------------------------------------------

// The objective routine adds nothing, counts its calls and, while `fail` is
// set, fails at every point whose x0 is integral after writing an objective
// share that would make any point look excellent.
struct Routine {
    int calls = 0;
    bool fail = false;
};

int shareOrFail(VR_context *, VRCB *, const EvalRequest *request, const EvalResult *result, void *user)
{
    auto &r = *static_cast<Routine *>(user);
    ++r.calls;
    *result->obj = 0.0;
    if (r.fail && request->x[0] == static_cast<double>(static_cast<long long>(request->x[0]))) {
        *result->obj = -100.0;
        return -1;
    }
    return 0;
}

// The lazy-constraint routine asks once for x1 >= 1.5.
int requireOneAndAHalf(VR_context *sub, const double *x, const double *, void *user)
{
    ++*static_cast<int *>(user);
    if (x[1] >= 1.5 - 1e-7) return 0;
    int i = -1;
    if (VR_add_con(sub, &i) != 0 || VR_set_con_lobnd(sub, i, 1.5) != 0 || VR_add_con_linear_term(sub, i, 1, 1.0) != 0)
        return -1;
    return 0;
}

// A hand-made node task of a laid-out machine (no machine runs): its
// dynamic data points at the current record, its relaxation instance is
// built from the template as the task would build it.
class NodeTaskAt : public ::testing::Test {
protected:
    void TearDown() override
    {
        sub.reset();
        data.reset();
        task.reset();
        father.reset();
        machine.reset();
        scope.reset();
        if (vc != nullptr) VR_free(&vc);
    }
    // The machine on vc, made after the makers of the test are installed.
    void layOut()
    {
        vc->feas_error_scale = 1.0;
        vc->feas_scale_set = 1;
        machine = std::make_unique<LaidOutMachine>(vc);
        machine->open(0);
        root = std::make_shared<NodeNLPBB>();
    }
    void taskAt(const std::shared_ptr<NodeNLPBB> &node, long long restart, long long round, long long position)
    {
        sub.reset();
        data.reset();
        father = std::make_unique<MarkedTask>(*machine, 1, 0.0, restart);
        task = std::make_unique<NodeTask>(*father, node, round, nullptr, 0);
        data = std::make_unique<NodeTaskDynamicData>(*task);
        data->time_stamp_data = &machine->cur();
        data->position = position;
        // A re-solve needs its round of cuts (here none).
        while (static_cast<long long>(node->cuts.size()) <= round) node->cuts.emplace_back();
        sub = vorano::build_context(*data);
    }
    void setPoint(const std::vector<double> &x)
    {
        for (size_t j = 0; j < x.size(); ++j) sub->app_x[j] = x[j];
    }

    vrtest::Captured out;
    VR_context *vc = nullptr;
    std::unique_ptr<vorano::ScopedTaskMakers> scope;
    std::unique_ptr<LaidOutMachine> machine;
    std::unique_ptr<MarkedTask> father;
    std::shared_ptr<NodeNLPBB> root;
    std::unique_ptr<NodeTask> task;
    std::unique_ptr<NodeTaskDynamicData> data;
    vorano::ContextPtr sub;
};

// The program of bnb_fixture.h with x1 continuous: minimise x0 + 2 x1 over
// integer x0 and continuous x1 in [0, 3] with x0 + x1 >= 1.
class RoundingTest : public NodeTaskAt {
protected:
    void make(const std::function<void(VR_context *)> &before = {})
    {
        vc = bnbtest::buildProgram(&out, VR_OBJGOAL_MINIMIZE, bnbtest::kContinuous, shareOrFail, &routine);
        vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_NONE;
        vc->opt.outlev = VR_OUTLEV_NONE;
        if (before) before(vc);
        layOut();
    }
    // The node task of `node` with its relaxation at x under mip_rounding
    // `rounding`.
    void at(const std::shared_ptr<NodeNLPBB> &node, std::vector<double> x, int rounding)
    {
        taskAt(node, 1, -1, 0);
        sub->opt.mip_rounding = rounding;
        setPoint(x);
        routine.calls = 0;
    }
    std::shared_ptr<vorano::Solution> round(RoundingRule rule = RoundingRule::FCRD)
    {
        return vorano::heuristic_rounding(*data, sub.get(), rule);
    }

    Routine routine;
};

TEST_F(RoundingTest, HeuristicOnlyAcceptsUpToOneEMinusEightAndSolvesNothing)
{
    // x0 = 1.9 rounds to 2 (within 0.2 of it), x1 keeps its value; the row
    // holds (2 + x1 >= 1), so the error is x1's bound violation alone.
    make();
    const struct {
        double x1;
        bool accepted;
    } cases[] = {{-1e-8, true}, {-2e-8, false}, {0.0, true}};
    for (const auto &c : cases) {
        at(root, {1.9, c.x1}, VR_MIP_ROUND_HEURISTIC);
        const auto s = round();
        EXPECT_EQ(data->rounding_nlp_solves, 0) << c.x1;
        if (!c.accepted) {
            EXPECT_EQ(s, nullptr) << c.x1;
            EXPECT_TRUE(data->solutions.empty()) << c.x1;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.x1;
        EXPECT_EQ(s->tag, "FCRD");
        EXPECT_EQ(s->x, (std::vector<double>{2.0, c.x1}));
        EXPECT_EQ(s->objective, 2.0 + 2.0 * c.x1);
        EXPECT_EQ(s->feasibility_error, -c.x1);
        EXPECT_EQ(s->vc, vc);  // the user's instance
        ASSERT_EQ(data->solutions.size(), 1u);
        EXPECT_EQ(data->solutions.front(), s);
    }
}

TEST_F(RoundingTest, AFailedEvaluationGivesNoSolution)
{
    // (0.9, 0.5) rounds to (1, 0.5): feasible, objective 1 + 1 = 2. With the
    // routine failing there (and leaving -100 behind) nothing is accepted,
    // under heur_only as under the NLP modes.
    make();
    for (int rounding : {VR_MIP_ROUND_HEURISTIC, VR_MIP_ROUND_NLP_ALWAYS}) {
        routine.fail = false;
        at(root, {0.9, 0.5}, rounding);
        const auto good = round();
        ASSERT_NE(good, nullptr) << rounding;
        EXPECT_NEAR(good->objective, rounding == VR_MIP_ROUND_HEURISTIC ? 2.0 : 1.0, 1e-6) << rounding;

        at(root, {0.9, 0.5}, rounding);
        routine.fail = true;
        EXPECT_EQ(round(), nullptr) << rounding;
        EXPECT_TRUE(data->solutions.empty()) << rounding;
        EXPECT_EQ(data->rounding_nlp_solves, 0) << rounding;
    }
}

TEST_F(RoundingTest, RulesWithoutAPointEvaluateNothing)
{
    make();
    for (RoundingRule rule : {RoundingRule::PRDG, RoundingRule::GRDG}) {
        at(root, {0.9, 0.5}, VR_MIP_ROUND_HEURISTIC);
        EXPECT_EQ(round(rule), nullptr);
        EXPECT_EQ(routine.calls, 0);
        EXPECT_TRUE(data->solutions.empty());
    }
    // Without a root relaxation the line-search rules have no point either.
    at(root, {0.9, 0.5}, VR_MIP_ROUND_HEURISTIC);
    EXPECT_EQ(round(RoundingRule::LRDG), nullptr);
    EXPECT_EQ(routine.calls, 0);
    EXPECT_STREQ(vorano::rounding_rule_tag(RoundingRule::TRV0), "TRV0");
    EXPECT_STREQ(vorano::rounding_rule_tag(RoundingRule::LFCR), "LFCR");
}

TEST_F(RoundingTest, SometimesSkipsTheNlpOfAViolatedPointAwayFromTheRoot)
{
    // (0.1, 0.5) rounds to (0, 0.5), which misses the row by 0.5 > 1e-4.
    // With x0 fixed at 0 the NLP gives x1 = 1, objective 2.
    make();
    const struct {
        bool at_root;
        int rounding;
        bool solved;
    } cases[] = {
        {false, VR_MIP_ROUND_NLP_SOME, false},
        {true, VR_MIP_ROUND_NLP_SOME, true},
        {false, VR_MIP_ROUND_NLP_ALWAYS, true},
    };
    for (const auto &c : cases) {
        at(c.at_root ? root : childOf(root), {0.1, 0.5}, c.rounding);
        const auto s = round();
        EXPECT_EQ(data->rounding_nlp_solves, c.solved ? 1 : 0) << c.at_root << c.rounding;
        if (!c.solved) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->tag, "FCRD");
        EXPECT_NEAR(s->x[0], 0.0, 0.0);
        EXPECT_NEAR(s->x[1], 1.0, 1e-6);
        EXPECT_NEAR(s->objective, 2.0, 1e-6);
    }
}

TEST_F(RoundingTest, TheNlpIsSolvedAgainWithALazyConstraint)
{
    // x0 fixed at 0: first x1 = 1; the routine then asks for x1 >= 1.5, the
    // NLP is built again with it and gives x1 = 1.5, objective 3, which the
    // routine accepts. One rounding NLP, one lazy constraint, two calls.
    int calls = 0;
    make([&](VR_context *v) { ASSERT_EQ(VR_set_mip_lazyconstraints_callback(v, requireOneAndAHalf, &calls), 0); });
    at(root, {0.1, 0.5}, VR_MIP_ROUND_NLP_ALWAYS);
    const auto s = round();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(data->lazy_constraints.size(), 1u);
    EXPECT_EQ(data->rounding_nlp_solves, 1);
    EXPECT_NEAR(s->x[1], 1.5, 1e-6);
    EXPECT_NEAR(s->objective, 3.0, 1e-6);
}

TEST_F(RoundingTest, TheNodeStepKeepsTheBetterSolutionAndCountsIt)
{
    // (0.9, 0.5) under heur_only gives objective 2: an improvement without a
    // best, none against a best of objective 1 ((1, 0), feasible).
    make();
    at(root, {0.9, 0.5}, VR_MIP_ROUND_HEURISTIC);
    machine->get_template()->opt.mip_rounding = VR_MIP_ROUND_HEURISTIC;
    std::shared_ptr<vorano::Solution> best;
    vorano::run_node_rounding(*data, sub.get(), best);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->tag, "FCRD");
    EXPECT_EQ(data->improving_roundings, 1);
    EXPECT_GE(data->rounding_time, 0.0);

    at(root, {0.9, 0.5}, VR_MIP_ROUND_HEURISTIC);
    const double one[2] = {1.0, 0.0};
    auto incumbent = std::make_shared<vorano::Solution>(machine->get_template(), one, "INIT");
    ASSERT_TRUE(incumbent->feasible);
    best = incumbent;
    vorano::run_node_rounding(*data, sub.get(), best);
    EXPECT_EQ(best, incumbent);
    EXPECT_EQ(data->improving_roundings, 0);
    EXPECT_EQ(data->solutions.size(), 1u);  // found, but no improvement

    // mip_rounding none: no rounding at all.
    at(root, {0.9, 0.5}, VR_MIP_ROUND_NONE);
    machine->get_template()->opt.mip_rounding = VR_MIP_ROUND_NONE;
    vorano::run_node_rounding(*data, sub.get(), best);
    EXPECT_EQ(routine.calls, 0);
    EXPECT_TRUE(data->solutions.empty());
}

// ---- Schedule ---------------------------------------------------------------

// What a recording maker was asked for.
struct Asked {
    std::string kind;
    const vorano::VoranoTask *father = nullptr;
    const treesearch::AbstractNode *node = nullptr;
    long long round = -9;
    int extra = -1;  // direction or diver kind
    const double *point = nullptr;
    std::vector<double> start;  // the local search's start point
    bool operator==(const Asked &o) const
    {
        return kind == o.kind && father == o.father && node == o.node && round == o.round && extra == o.extra &&
               point == o.point && start == o.start;
    }
};

std::ostream &operator<<(std::ostream &os, const Asked &a)
{
    return os << a.kind << "(round " << a.round << ", extra " << a.extra << ")";
}

TaskMakers recordingMakers(std::vector<Asked> *asked, bool dichotomic_worth = true)
{
    TaskMakers m;
    m.node_task = [](const vorano::VoranoTask &, const std::shared_ptr<treesearch::AbstractNode> &, long long,
                     const double *, long long) { return TaskMakers::TaskPointer{}; };
    auto point = [asked](const char *kind) {
        return [asked, kind](const vorano::VoranoTask &f, const std::shared_ptr<treesearch::AbstractNode> &n,
                             long long r, VR_context *, const double *x) {
            asked->push_back({kind, &f, n.get(), r, -1, x, {}});
            return TaskMakers::TaskPointer{};
        };
    };
    auto plain = [asked](const char *kind) {
        return [asked, kind](const vorano::VoranoTask &f, const std::shared_ptr<treesearch::AbstractNode> &n,
                             long long r, VR_context *) {
            asked->push_back({kind, &f, n.get(), r, -1, nullptr, {}});
            return TaskMakers::TaskPointer{};
        };
    };
    m.feasibility_pump_task = point("pump");
    m.rins_task = point("rins");
    m.mpec_task = plain("mpec");
    m.rens_task = plain("rens");
    m.dichotomic_rounding_check = [dichotomic_worth](treesearch::TaskDynamicData &, VR_context *, int) {
        return dichotomic_worth;
    };
    m.dichotomic_rounding_task = [asked](const vorano::VoranoTask &f,
                                         const std::shared_ptr<treesearch::AbstractNode> &n, long long r, VR_context *,
                                         int direction) {
        asked->push_back({"dichotomic", &f, n.get(), r, direction, nullptr, {}});
        return TaskMakers::TaskPointer{};
    };
    m.diving_task = [asked](const vorano::VoranoTask &f, const std::shared_ptr<treesearch::AbstractNode> &n,
                            long long r, VR_context *, int kind, const double *x) {
        asked->push_back({"diving", &f, n.get(), r, kind, x, {}});
        return TaskMakers::TaskPointer{};
    };
    m.local_search_task = [asked](const vorano::VoranoTask &f, const vorano::LocalSearchParameters &p) {
        asked->push_back({"local_search", &f, nullptr, -9, -1, nullptr, p.initial_values});
        return TaskMakers::TaskPointer{};
    };
    return m;
}

// Ten variables, all binary unless `general` (then x0 is a general integer
// in [0, 3]), minimising their sum; the relaxation point of a node is set
// by each test.
class ScheduleTest : public NodeTaskAt {
protected:
    void make(bool general = false, const std::function<void(VR_context *)> &before = {}, bool worth = true)
    {
        vc = vrtest::newCapturedInstance(&out);
        ASSERT_EQ(VR_add_vars(vc, kN, nullptr), 0);
        for (int j = 0; j < kN; ++j) {
            ASSERT_EQ(VR_set_var_type(vc, j, j == 0 && general ? 1 : 2), 0);
            ASSERT_EQ(VR_add_obj_linear_term(vc, j, 1.0), 0);
        }
        if (general) {
            ASSERT_EQ(VR_set_var_upbnd(vc, 0, 3.0), 0);
        }
        ASSERT_EQ(VR_update(vc), 0);
        vc->no_init_x = 1;
        VrnParams &o = vc->opt;
        o.mip_rounding = VR_MIP_ROUND_NLP_SOME;
        o.mip_heuristic_feaspump = VR_MIP_HEUR_FEASPUMP_ON;
        o.mip_heuristic_mpec = VR_MIP_HEUR_MPEC_ON;
        o.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_ON;
        o.mip_heuristic_diving = 31;
        o.mip_heuristic_lns = 3;
        o.mip_restart = VR_MIP_RESTART_OFF;
        if (before) before(vc);
        scope = std::make_unique<vorano::ScopedTaskMakers>(recordingMakers(&asked, worth));
        layOut();
    }
    // The node task of `node` in restart `restart` at `position`, its
    // relaxation at x (all 0.5 by default).
    void at(const std::shared_ptr<NodeNLPBB> &node, long long position, long long restart = 1, long long round = -1,
            std::vector<double> x = {})
    {
        taskAt(node, restart, round, position);
        setPoint(x.empty() ? std::vector<double>(kN, 0.5) : x);
        asked.clear();
    }
    std::vector<std::string> kinds(const std::shared_ptr<vorano::Solution> &best = nullptr, bool final_round = true)
    {
        vorano::run_heuristics(*data, sub.get(), best.get(), final_round);
        std::vector<std::string> k;
        for (const Asked &a : asked) k.push_back(a.kind + (a.extra >= 0 ? std::to_string(a.extra) : ""));
        return k;
    }
    std::shared_ptr<vorano::Solution> zeroBest()
    {
        const std::vector<double> zeros(kN, 0.0);
        return std::make_shared<vorano::Solution>(machine->get_template(), zeros.data(), "INIT");
    }

    static constexpr int kN = 10;
    std::vector<Asked> asked;
};

using Kinds = std::vector<std::string>;

TEST_F(ScheduleTest, TheTableOverPositionsRootAndRestart)
{
    // All at 0.5: no variable is near an integer, so neither RENS nor RINS
    // is due. Diver kinds: 4 relaxation, 5 vector length, 6 coefficient, 7
    // the best point, 8 line search.
    make();
    auto child = childOf(root);
    const struct {
        const char *name;
        bool at_root;
        long long position, restart, round;
        bool final_round;
        int convexity;
        Kinds expected;
    } cases[] = {
        {"root, first solve",
         true,
         7,
         1,
         -1,
         true,
         0,
         {"dichotomic0", "dichotomic1", "pump", "mpec", "local_search", "diving4", "diving5", "diving6"}},
        {"root, a cut round", true, 7, 1, 0, false, 0, {"dichotomic0", "dichotomic1"}},
        {"root, last round",
         true,
         7,
         1,
         0,
         true,
         0,
         {"dichotomic0", "dichotomic1", "pump", "mpec", "local_search", "diving4", "diving5", "diving6"}},
        {"root before a restart",
         true,
         7,
         0,
         -1,
         true,
         0,
         {"dichotomic0", "dichotomic1", "pump", "mpec", "local_search", "diving4", "diving5", "diving6"}},
        {"node, position 0", false, 0, 1, -1, true, 0, {"pump", "mpec", "diving4", "diving5", "diving6", "diving8"}},
        {"node before a restart, convex", false, 0, 0, -1, true, 0, {}},
        {"node before a restart, not convex",
         false,
         0,
         0,
         -1,
         true,
         -1,
         {"pump", "mpec", "diving4", "diving5", "diving6", "diving8"}},
        {"node at 503", false, 503, 1, -1, true, 0, {"pump"}},
        {"node at 1006", false, 1006, 1, -1, true, 0, {"pump"}},
        {"node at 53", false, 53, 1, -1, true, 0, {"mpec"}},
        {"node at 1009", false, 1009, 1, -1, true, 0, {"diving4"}},
        {"node at 1409", false, 1409, 1, -1, true, 0, {"diving5"}},
        {"node at 1201", false, 1201, 1, -1, true, 0, {"diving6"}},
        {"node at 1117, no best", false, 1117, 1, -1, true, 0, {}},
        {"node at 1301", false, 1301, 1, -1, true, 0, {"diving8"}},
        {"node at 1302", false, 1302, 1, -1, true, 0, {}},
        {"node at 503 x 53", false, 503 * 53, 1, -1, true, 0, {"pump", "mpec"}},
    };
    for (const auto &c : cases) {
        machine->cur().convexity = c.convexity;
        at(c.at_root ? root : child, c.position, c.restart, c.round);
        EXPECT_EQ(kinds(nullptr, c.final_round), c.expected) << c.name;
        for (const Asked &a : asked) {
            EXPECT_EQ(a.father, task.get()) << c.name << " " << a;
            if (a.kind == "local_search") continue;
            EXPECT_EQ(a.node, (c.at_root ? root : child).get()) << c.name << " " << a;
            EXPECT_EQ(a.round, c.round + 1) << c.name << " " << a;
        }
    }
}

TEST_F(ScheduleTest, StartPointsOfTheLocalSearchAndTheDivers)
{
    // The local search starts from the fractional rounding of the point
    // (0.4 -> 0, 0.6 -> 1); diver 7 from the best point, diver 8 from the
    // root relaxation's point, the pump from the node's point.
    make();
    const std::vector<double> x = {0.4, 0.6, 0.4, 0.6, 0.4, 0.6, 0.4, 0.6, 0.4, 0.6};
    at(root, 0, 1, -1, x);
    const auto best = zeroBest();
    kinds(best);
    bool seen_local_search = false, seen_best_diver = false;
    for (const Asked &a : asked) {
        if (a.kind == "local_search") {
            seen_local_search = true;
            EXPECT_EQ(a.start, (std::vector<double>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
        }
        if (a.kind == "diving" && a.extra == 7) {
            seen_best_diver = true;
            EXPECT_EQ(a.point, best->x.data());
        }
        if (a.kind == "pump") {
            EXPECT_EQ(a.point, sub->app_x);
        }
    }
    EXPECT_TRUE(seen_local_search);
    EXPECT_TRUE(seen_best_diver);

    // Below the root, diver 8 gets the root relaxation's point.
    root->root_instance = machine->get_template();
    auto child = childOf(root);
    at(child, 1301, 1, -1, x);
    EXPECT_EQ(kinds(), (Kinds{"diving8"}));
    EXPECT_EQ(asked.front().point, machine->get_template()->app_x);
    root->root_instance = nullptr;
}

TEST_F(ScheduleTest, EachOptionSwitchesItsOwnRows)
{
    make();
    VrnParams &o = machine->get_template()->opt;
    const struct {
        const char *name;
        int rounding, pump, mpec, local_search, diving, lns;
        Kinds expected;
    } cases[] = {
        {"nothing", VR_MIP_ROUND_HEURISTIC, 0, 0, 0, 0, 0, {}},
        {"rounding 3", VR_MIP_ROUND_NLP_SOME, 0, 0, 0, 0, 0, {"dichotomic0", "dichotomic1"}},
        {"rounding 4", VR_MIP_ROUND_NLP_ALWAYS, 0, 0, 0, 0, 0, {}},
        {"pump", 0, 1, 0, 0, 0, 0, {"pump"}},
        {"mpec", 0, 0, 1, 0, 0, 0, {"mpec"}},
        {"local search", 0, 0, 0, 1, 0, 0, {"local_search"}},
        {"diving 1", 0, 0, 0, 0, 1, 0, {"diving4"}},
        {"diving 2", 0, 0, 0, 0, 2, 0, {"diving5"}},
        {"diving 4", 0, 0, 0, 0, 4, 0, {"diving6"}},
        {"diving 8", 0, 0, 0, 0, 8, 0, {"diving7"}},
        {"diving 16 (never at the root)", 0, 0, 0, 0, 16, 0, {}},
        {"diving 31", 0, 0, 0, 0, 31, 0, {"diving4", "diving5", "diving6", "diving7"}},
        {"lns 1", 0, 0, 0, 0, 0, 1, {"rens"}},
        {"lns 2", 0, 0, 0, 0, 0, 2, {"rins"}},
    };
    // All near zero and the best all zero: RENS and RINS on the best due.
    const std::vector<double> x(kN, 0.001);
    const auto best = zeroBest();
    for (const auto &c : cases) {
        o.mip_rounding = c.rounding;
        o.mip_heuristic_feaspump = c.pump;
        o.mip_heuristic_mpec = c.mpec;
        o.mip_heuristic_localsearch = c.local_search;
        o.mip_heuristic_diving = c.diving;
        o.mip_heuristic_lns = c.lns;
        at(root, 0, 1, -1, x);
        EXPECT_EQ(kinds(best), c.expected) << c.name;
    }
}

TEST_F(ScheduleTest, MpecOnlyWithoutGeneralIntegers)
{
    make(true);
    at(root, 0);
    EXPECT_EQ(kinds(), (Kinds{"dichotomic0", "dichotomic1", "pump", "local_search", "diving4", "diving5", "diving6"}));
}

TEST_F(ScheduleTest, ARestartTreesFirstRootSolveIsNotAtTheRoot)
{
    make(false, [](VR_context *v) { v->opt.mip_restart = VR_MIP_RESTART_ON; });
    at(root, 7, 1, -1);
    EXPECT_EQ(kinds(), (Kinds{"dichotomic0", "dichotomic1"}));
    at(root, 7, 0, -1);  // the tree before the restart
    EXPECT_EQ(kinds().size(), 8u);
}

TEST_F(ScheduleTest, DichotomicRoundingOnlyWhereItsCheckSaysSo)
{
    make(false, {}, false);
    at(root, 7);
    EXPECT_EQ(kinds(), (Kinds{"pump", "mpec", "local_search", "diving4", "diving5", "diving6"}));
}

TEST_F(ScheduleTest, RensNeedsMoreThanHalfTheFreeVariablesNearAnInteger)
{
    // Ten free binaries: 6 within 0.01 of an integer is more than 10 / 2,
    // 5 is not. Fixing two of the far ones leaves 8 free, of which 5 near
    // is more than 8 / 2. 0.01 itself counts as near.
    make();
    VrnParams &o = machine->get_template()->opt;
    o.mip_rounding = VR_MIP_ROUND_HEURISTIC;
    o.mip_heuristic_feaspump = o.mip_heuristic_mpec = o.mip_heuristic_localsearch = 0;
    o.mip_heuristic_diving = 0;
    o.mip_heuristic_lns = 1;
    auto child = childOf(root);
    const std::vector<double> six = {0.01, 0.995, 1.0, 0.0, 0.002, 0.999, 0.5, 0.3, 0.7, 0.5};
    const std::vector<double> five = {0.0101, 0.995, 1.0, 0.0, 0.002, 0.999, 0.5, 0.3, 0.7, 0.5};
    at(child, 1, 1, -1, six);
    EXPECT_EQ(kinds(), (Kinds{"rens"}));
    at(child, 1, 1, -1, five);
    EXPECT_EQ(kinds(), Kinds{});
    at(child, 1, 1, -1, five);
    for (int j : {6, 7}) sub->app_xLoBnds[j] = sub->app_xUpBnds[j] = 0.0;
    EXPECT_EQ(kinds(), (Kinds{"rens"}));
}

TEST_F(ScheduleTest, RinsOnTheBestAndOnTheUsersIntegerStart)
{
    // Point: six near 0, four at 0.5. A best of zeros agrees on the six
    // near ones (6 > 10 / 2): RINS on it. The user's start agrees on the
    // integral ones: all zeros gives 6 > 10 / 2, a start with three ones
    // among the six gives 3, which is not enough.
    const std::vector<double> x = {0, 0, 0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5};
    const std::vector<double> zeros(kN, 0.0);
    const std::vector<double> three = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    for (const std::vector<double> *start : {static_cast<const std::vector<double> *>(nullptr), &zeros, &three}) {
        TearDown();
        make(false, [&](VR_context *v) {
            if (start != nullptr) {
                ASSERT_EQ(VR_set_mip_var_primal_init_values_all(v, start->data()), 0);
            }
        });
        VrnParams &o = machine->get_template()->opt;
        o.mip_rounding = VR_MIP_ROUND_HEURISTIC;
        o.mip_heuristic_feaspump = o.mip_heuristic_mpec = o.mip_heuristic_localsearch = 0;
        o.mip_heuristic_diving = 0;
        o.mip_heuristic_lns = 2;
        auto child = childOf(root);
        at(child, 1, 1, -1, x);
        const auto best = zeroBest();
        const Kinds expected = start == &zeros ? Kinds{"rins", "rins"} : Kinds{"rins"};
        EXPECT_EQ(kinds(best), expected);
        ASSERT_GE(asked.size(), 1u);
        EXPECT_EQ(asked[0].point, best->x.data());
        if (asked.size() == 2) {
            EXPECT_EQ(asked[1].point, machine->get_template()->mip_init_x);
        }
        // Without a best: only the start.
        at(child, 1, 1, -1, x);
        EXPECT_EQ(kinds(nullptr).size(), start == &zeros ? 1u : 0u);
    }
}

// ---- Entries of the table that are not built ----------------------------

TEST(NodeHeuristicEntries, UnbuiltTasksAreRefusedWhenAskedForAndNotedWhenAutomatic)
{
    const char *kRefusedTail = "       Choose another value, or leave '";
    struct Case {
        const char *what;
        int32_t param_id, in_force, asked;
        const char *missing;  // the entry left empty
        int outlev;
        int expected;
        std::string text;
    };
    const Case cases[] = {
        {"diving set by the user", VR_PARAM_MIP_HEUR_DIVING, 4, 4, "diving", VR_OUTLEV_SUMMARY, VR_RC_BAD_PARAMINPUT,
         "ERROR: Option mip_heuristic_diving=4 is not available: the diving task is not built yet.\n" +
             std::string(kRefusedTail) + "mip_heuristic_diving' at its default.\n"},
        {"diving chosen automatically", VR_PARAM_MIP_HEUR_DIVING, 31, -1, "diving", VR_OUTLEV_SUMMARY, 0,
         "WARNING: Option mip_heuristic_diving resolved to 31, but the diving task is not built yet;\n"
         "         the search goes on without it.\n"},
        {"diving chosen automatically, quiet", VR_PARAM_MIP_HEUR_DIVING, 31, -1, "diving", VR_OUTLEV_NONE, 0, ""},
        {"diving built", VR_PARAM_MIP_HEUR_DIVING, 4, 4, "", VR_OUTLEV_SUMMARY, 0, ""},
        {"RINS set by the user", VR_PARAM_MIP_HEUR_LNS, 2, 2, "rins", VR_OUTLEV_SUMMARY, VR_RC_BAD_PARAMINPUT,
         "ERROR: Option mip_heuristic_lns=2 is not available: the RINS task is not built yet.\n" +
             std::string(kRefusedTail) + "mip_heuristic_lns' at its default.\n"},
        {"RENS alone needs no RINS", VR_PARAM_MIP_HEUR_LNS, 1, 1, "rins", VR_OUTLEV_SUMMARY, 0, ""},
        {"RENS set by the user", VR_PARAM_MIP_HEUR_LNS, 3, 3, "rens", VR_OUTLEV_SUMMARY, VR_RC_BAD_PARAMINPUT,
         "ERROR: Option mip_heuristic_lns=3 is not available: the RENS task is not built yet.\n" +
             std::string(kRefusedTail) + "mip_heuristic_lns' at its default.\n"},
        {"nlp_sometimes set by the user", VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NLP_SOME, VR_MIP_ROUND_NLP_SOME,
         "dichotomic", VR_OUTLEV_SUMMARY, VR_RC_BAD_PARAMINPUT,
         "ERROR: Option mip_rounding=3 (nlp_sometimes) is not available: the dichotomic rounding task is not built "
         "yet.\n" +
             std::string(kRefusedTail) + "mip_rounding' at its default.\n"},
        {"heur_only needs no dichotomic rounding", VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_HEURISTIC,
         VR_MIP_ROUND_HEURISTIC, "dichotomic", VR_OUTLEV_SUMMARY, 0, ""},
        {"pump set by the user", VR_PARAM_MIP_HEUR_FEASPUMP, VR_MIP_HEUR_FEASPUMP_ON, VR_MIP_HEUR_FEASPUMP_ON, "pump",
         VR_OUTLEV_SUMMARY, VR_RC_BAD_PARAMINPUT,
         "ERROR: Option mip_heuristic_feaspump=1 (on) is not available: the feasibility pump task is not built "
         "yet.\n" +
             std::string(kRefusedTail) + "mip_heuristic_feaspump' at its default.\n"},
        {"MPEC chosen automatically", VR_PARAM_MIP_HEUR_MPEC, VR_MIP_HEUR_MPEC_ON, VR_MIP_HEUR_MPEC_AUTO, "mpec",
         VR_OUTLEV_SUMMARY, 0,
         "WARNING: Option mip_heuristic_mpec resolved to 1 (on), but the MPEC heuristic task is not built yet;\n"
         "         the search goes on without it.\n"},
    };
    vrtest::Captured out;
    VR_context *vc = bnbtest::buildProgram(&out);
    std::vector<Asked> ignored;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VrnParams &o = vc->opt;
        o.mip_method = VR_MIP_METHOD_BB;
        o.mip_rounding = VR_MIP_ROUND_NONE;
        o.mip_heuristic_feaspump = o.mip_heuristic_mpec = o.mip_heuristic_localsearch = o.mip_heuristic_misqp = 0;
        o.mip_heuristic_diving = o.mip_heuristic_lns = 0;
        o.outlev = c.outlev;
        VrnParams asked = o;
        const ParamSpec *spec = getParamSpecsFromAPIId(nullptr, c.param_id);
        ASSERT_NE(spec, nullptr);
        *reinterpret_cast<int32_t *>(reinterpret_cast<char *>(&o) + spec->offset) = c.in_force;
        *reinterpret_cast<int32_t *>(reinterpret_cast<char *>(&asked) + spec->offset) = c.asked;
        TaskMakers makers = recordingMakers(&ignored);
        const std::string missing = c.missing;
        if (missing == "diving") makers.diving_task = nullptr;
        if (missing == "rins") makers.rins_task = nullptr;
        if (missing == "rens") makers.rens_task = nullptr;
        if (missing == "dichotomic") makers.dichotomic_rounding_task = nullptr;
        if (missing == "pump") makers.feasibility_pump_task = nullptr;
        if (missing == "mpec") makers.mpec_task = nullptr;
        out.text.clear();
        EXPECT_EQ(vorano::refuse_missing_tasks(vc, makers, asked), c.expected);
        EXPECT_EQ(out.text, c.text);
    }
    VR_free(&vc);
}

}  // namespace

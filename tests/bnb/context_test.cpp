// The subproblem instance of a task (build_context) and its hooks, on the
// fixture's program (minimise x0 + 2 x1, integers in [0, 3], x0 + x1 >= 1)
// and on a quadratic twin of it. What each step must leave in the
// sub-instance is read back through the public getters and compared with
// values worked out by hand from the node path, the cuts and the options.
//
// Hand-made tasks (a dynamic data made by the test, no running machine)
// cover the steps that need no machine; a probe node task run by a real
// machine covers what needs a running task: the task's position (debug
// log), postponements of its target and the stop test.
#include <gtest/gtest.h>

#include <ClpSimplex.hpp>

#include <omp.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "bnb/context.h"
#include "bnb/cut.h"
#include "bnb/node.h"
#include "bnb/predicates.h"
#include "bnb/task_stats.h"
#include "bnb_fixture.h"
#include "common/temp_dir.h"
#include "core/alloc.h"
#include "core/timers.h"
#include "linalg/clp_layer.h"

namespace {

using bnbtest::MarkedTask;
using vorano::BnbTimeStampData;
using vorano::ContextPtr;
using vorano::Cut;
using vorano::CutType;
using vorano::MachineGlobalData;
using vorano::NodeNLPBB;
using vorano::VoranoTask;

using CutList = std::vector<std::shared_ptr<const Cut>>;

// lower <= x_j <= upper as a cut on one variable; the bounds tell the cuts
// apart when they come back as constraints of the subproblem.
std::shared_ptr<const Cut> boundCut(int j, double lower, double upper = DBL_MAX)
{
    return std::make_shared<const Cut>(CutType::LazyConstraint, lower, upper, std::vector<int>{j},
                                       std::vector<double>{1.0});
}

// A decision that sets one bound of one variable.
class BoundDecision : public vorano::AbstractBranchingDecision {
public:
    BoundDecision(int j, bool upper, double value) : j_(j), upper_(upper), value_(value) {}
    void apply(VR_context *vc) override
    {
        const int rc = upper_ ? VR_set_var_upbnd(vc, j_, value_) : VR_set_var_lobnd(vc, j_, value_);
        if (rc != 0) throw std::runtime_error("decision refused");
    }
    std::string to_string() const override { return "x" + std::to_string(j_); }

private:
    int j_;
    bool upper_;
    double value_;
};

std::shared_ptr<NodeNLPBB> child(const std::shared_ptr<NodeNLPBB> &father)
{
    auto node = std::make_shared<NodeNLPBB>();
    node->father = father;
    node->depth = father->depth + 1;
    return node;
}

// The lower or upper bounds of all variables.
std::vector<double> varBounds(VR_context *vc, int (*getter)(VR_context *, double *))
{
    int n = 0;
    EXPECT_EQ(VR_get_number_vars(vc, &n), 0);
    std::vector<double> v(static_cast<size_t>(n));
    EXPECT_EQ(getter(vc, v.data()), 0);
    return v;
}

std::vector<double> lowerBounds(VR_context *vc) { return varBounds(vc, VR_get_var_lobnds_all); }
std::vector<double> upperBounds(VR_context *vc) { return varBounds(vc, VR_get_var_upbnds_all); }

// The lower bounds of the constraints, in index order.
std::vector<double> conLowerBounds(VR_context *vc)
{
    int m = 0;
    EXPECT_EQ(VR_get_number_cons(vc, &m), 0);
    std::vector<int> idx(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) idx[static_cast<size_t>(i)] = i;
    std::vector<double> v(static_cast<size_t>(m));
    if (m > 0) {
        EXPECT_EQ(VR_get_con_lobnds(vc, m, idx.data(), v.data()), 0);
    }
    return v;
}

int intParam(VR_context *vc, int id)
{
    int v = -12345;
    EXPECT_EQ(VR_get_int_param(vc, id, &v), 0);
    return v;
}

double doubleParam(VR_context *vc, int id)
{
    double v = -12345.0;
    EXPECT_EQ(VR_get_double_param(vc, id, &v), 0);
    return v;
}

// Starts a wall or CPU clock of a timer block `seconds` ago.
void startAgo(VrnTimeStamp &stamp, double seconds, bool cpu)
{
    double now = 0.0;
    if (cpu) {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        now = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    } else {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        now = static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
    }
    const double start = now - seconds;
    stamp.sec = static_cast<int64_t>(std::floor(start));
    stamp.usec = static_cast<int32_t>((start - std::floor(start)) * 1e6);
}

// The fixture's program with x0^2 added to the objective: no longer an LP.
VR_context *quadraticProgram(vrtest::Captured *sink)
{
    VR_context *vc = vrtest::newCapturedInstance(sink);
    const double lo[2] = {0, 0}, up[2] = {3, 3};
    const int types[2] = {bnbtest::kInteger, bnbtest::kInteger};
    const int row[2] = {0, 1};
    const double ones[2] = {1, 1}, costs[2] = {1, 2};
    EXPECT_EQ(VR_add_vars(vc, 2, nullptr), 0);
    EXPECT_EQ(VR_set_var_lobnds_all(vc, lo), 0);
    EXPECT_EQ(VR_set_var_upbnds_all(vc, up), 0);
    EXPECT_EQ(VR_set_var_types_all(vc, types), 0);
    EXPECT_EQ(VR_add_cons(vc, 1, nullptr), 0);
    EXPECT_EQ(VR_set_con_lobnd(vc, 0, 1.0), 0);
    EXPECT_EQ(VR_add_con_linear_struct_one(vc, 2, 0, row, ones), 0);
    EXPECT_EQ(VR_add_obj_linear_struct(vc, 2, row, costs), 0);
    EXPECT_EQ(VR_add_obj_quadratic_term(vc, 0, 0, 1.0), 0);
    EXPECT_EQ(VR_update(vc), 0);
    vc->no_init_x = 1;
    return vc;
}

// The user's instance as the mixed-integer entry leaves it for the machine:
// prepared, its class known, its feasibility scale fixed.
VR_context *prepared(vrtest::Captured *sink, bool quadratic)
{
    VR_context *vc = quadratic ? quadraticProgram(sink) : bnbtest::buildProgram(sink);
    vc->is_lp = quadratic ? 0 : 1;
    vc->feas_error_scale = 2.5;
    vc->feas_scale_set = 1;
    vc->opt.mip_restart = VR_MIP_RESTART_OFF;
    vc->opt.mip_heuristic_localsearch = VR_MIP_HEUR_LOCALSEARCH_OFF;
    vc->opt.mip_heuristic_misqp = VR_MIP_HEUR_MISQP_OFF;
    vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_NONE;
    return vc;
}

// A hand-made task with a node and round, its dynamic data pointing at the
// current record of a laid-out machine.
class ContextTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        data.reset();
        task.reset();
        machine.reset();
        if (vc != nullptr) VR_free(&vc);
    }
    void make(bool quadratic = false, const std::function<void(VR_context *)> &before = {}, long long threads = 1)
    {
        vc = prepared(&out, quadratic);
        if (before) before(vc);
        MachineGlobalData::Parameters p;
        p.node_multistart_threads = 3;
        p.number_of_threads = threads;
        machine = std::make_unique<bnbtest::LaidOutMachine>(vc, p);
        machine->open(0);
    }
    void withTask(std::shared_ptr<NodeNLPBB> node, long long round)
    {
        data.reset();
        task = std::make_unique<NodeTaskStandIn>(*machine, std::move(node), round);
        data = std::make_unique<VoranoTask::DynamicData>(*task);
        data->time_stamp_data = &machine->cur();
    }
    ContextPtr build(CutList *applied = nullptr, const vorano::FrozenNodeFields *frozen = nullptr)
    {
        vorano::BuildContextOptionalParameters parameters;
        parameters.applied_cuts = applied;
        parameters.frozen = frozen;
        return vorano::build_context(*data, parameters);
    }
    // A stored instance for a node: a copy of the template with x1 <= 2, so
    // that a subproblem copied from it is told apart from one copied from
    // the template.
    VR_context *storedInstance()
    {
        VR_context *stored = nullptr;
        {
            withTask(nullptr, -2);
            stored = build().release();
        }
        EXPECT_EQ(VR_set_var_upbnd(stored, 1, 2.0), 0);
        return stored;
    }

    class NodeTaskStandIn : public VoranoTask {
    public:
        NodeTaskStandIn(MachineGlobalData &m, std::shared_ptr<NodeNLPBB> node, long long round)
            : VoranoTask(m, std::move(node), round)
        {
            task_node_ = std::make_shared<TaskNode>();
            task_node_->id = 7;
        }
        long long get_targeted_time_stamp() override { return 1; }
        void run() override {}
    };

    vrtest::Captured out;
    VR_context *vc = nullptr;
    std::unique_ptr<bnbtest::LaidOutMachine> machine;
    std::unique_ptr<VoranoTask> task;
    std::unique_ptr<VoranoTask::DynamicData> data;
};

// A task without a node gets the user's problem with the lazy constraints
// of its start record (in set order) and then its own, nothing else.
TEST_F(ContextTest, TaskWithoutNodeGetsTheProblemAndTheLazyConstraints)
{
    make();
    withTask(nullptr, -2);
    // The set orders cuts on one variable by lower bound: 0.25 before 0.5.
    machine->cur().lazy_constraints.insert(boundCut(1, 0.5));
    machine->cur().lazy_constraints.insert(boundCut(0, 0.25));
    data->lazy_constraints.push_back(boundCut(0, 0.75));
    CutList applied;
    ContextPtr sub = build(&applied);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(conLowerBounds(sub.get()), (std::vector<double>{1.0, 0.25, 0.5, 0.75}));
    EXPECT_EQ(lowerBounds(sub.get()), (std::vector<double>{0, 0}));
    EXPECT_EQ(upperBounds(sub.get()), (std::vector<double>{3, 3}));
    EXPECT_TRUE(applied.empty());  // lazy constraints are no round's cuts
    EXPECT_EQ(sub->is_subproblem, 1);
    EXPECT_EQ(sub->subproblem_type, VRN_SUB_NODE);
}

// The path below the nearest stored instance, top down: each node's
// decision, then its lower, then its upper bound changes. Each pair of
// values below is chosen so that the other order gives another bound.
TEST_F(ContextTest, PathBelowTheStoredInstanceIsAppliedTopDown)
{
    make();
    auto root = std::make_shared<NodeNLPBB>();
    root->root_instance = storedInstance();
    auto a = child(root);
    a->branching_decision = std::make_unique<BoundDecision>(0, false, 2.0);  // x0 >= 2
    a->lower_bound_changes.push_back({0, 1.0});                              // then x0 >= 1
    a->upper_bound_changes.push_back({0, 2.5});
    auto b = child(a);
    b->branching_decision = std::make_unique<BoundDecision>(0, true, 1.5);  // x0 <= 1.5 after a's 2.5
    b->upper_bound_changes.push_back({1, 1.0});
    b->upper_bound_changes.push_back({1, 1.75});  // a later entry on x1 wins
    withTask(b, -1);
    ContextPtr sub = build();
    EXPECT_EQ(lowerBounds(sub.get()), (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(upperBounds(sub.get()), (std::vector<double>{1.5, 1.75}));

    // A node of the path with its own stored instance ends the walk: a's
    // decisions are in that instance, not applied again.
    auto c = child(b);
    b->root_instance = storedInstance();  // x1 <= 2, x0 in [0, 3]
    withTask(c, -1);
    sub = build();
    EXPECT_EQ(lowerBounds(sub.get()), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(upperBounds(sub.get()), (std::vector<double>{3.0, 2.0}));

    // The root itself with a stored instance: that instance's problem.
    withTask(root, -1);
    sub = build();
    EXPECT_EQ(upperBounds(sub.get()), (std::vector<double>{3.0, 2.0}));
}

// Which round's cuts a task gets, and what the applied list receives.
TEST_F(ContextTest, CutsOfOneRound)
{
    make();
    auto root = std::make_shared<NodeNLPBB>();
    root->root_instance = storedInstance();
    root->cuts = {{boundCut(0, 0.1)}, {boundCut(0, 0.2), boundCut(1, 0.3)}};
    auto kid = child(root);
    kid->cuts = {{boundCut(1, 0.4)}};

    struct Case {
        std::shared_ptr<NodeNLPBB> node;
        long long round;
        std::vector<double> added;  // lower bounds of the rows after the program's own
    };
    const Case cases[] = {
        {root, 0, {0.1}},      {root, 1, {0.2, 0.3}}, {root, -1, {}},  // the root has no father: no node cuts
        {kid, -1, {0.2, 0.3}},                                         // the father's last round
        {kid, 0, {0.4}},
    };
    for (const Case &c : cases) {
        withTask(c.node, c.round);
        CutList applied;
        ContextPtr sub = build(&applied);
        std::vector<double> expected{1.0};
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(conLowerBounds(sub.get()), expected) << "round " << c.round;
        std::vector<double> seen;
        for (const auto &cut : applied) seen.push_back(cut->lower_bound);
        EXPECT_EQ(seen, c.added) << "round " << c.round;
    }

    // A round equal to the number of rounds names the task and both counts.
    withTask(root, 2);
    try {
        build();
        FAIL() << "no exception";
    } catch (const std::logic_error &e) {
        EXPECT_EQ(std::string(e.what()),
                  task->get_string_id() + ": cutting_plane_round 2 >= (Counter)node->cuts.size() 2.");
    }
    // A node task whose round is not set.
    withTask(root, -2);
    try {
        build();
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "'build_context': 'parameters.cutting_plane_round' must be set");
    }
}

// Fixings of the node and of every ancestor set both bounds.
TEST_F(ContextTest, ReducedCostFixingsOfTheNodeAndItsAncestors)
{
    make();
    auto root = std::make_shared<NodeNLPBB>();
    root->root_instance = storedInstance();
    root->reduced_cost_fixings = {{1, 0.0}};
    auto kid = child(root);
    kid->reduced_cost_fixings = {{0, 2.0}};
    withTask(kid, -1);
    ContextPtr sub = build();
    EXPECT_EQ(lowerBounds(sub.get()), (std::vector<double>{2.0, 0.0}));
    EXPECT_EQ(upperBounds(sub.get()), (std::vector<double>{2.0, 0.0}));

    // A fixing the instance refuses (an index past the variables).
    kid->reduced_cost_fixings = {{5, 1.0}};
    try {
        build();
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Failed to apply reduced cost fixing (VR_set_var_lobnd)");
    }
}

// A task that runs beside a later task of its node (a heuristic of a cut
// round, beside the node's next round) builds from the node's lists as they
// stood when it was made: what the later task appends is not in its
// subproblem. The ancestors' lists are read from the nodes.
TEST_F(ContextTest, FrozenListsOfTheNodeLeaveOutLaterEntries)
{
    make();
    auto root = std::make_shared<NodeNLPBB>();
    root->root_instance = storedInstance();  // x0 in [0, 3], x1 in [0, 2]
    root->reduced_cost_fixings = {{0, 1.5}};
    auto kid = child(root);
    kid->upper_bound_changes.push_back({1, 1.25});
    kid->cuts = {{boundCut(1, 0.4)}};
    const vorano::FrozenNodeFields frozen = vorano::freeze_node_fields(*kid);
    // The node's next round extends every list.
    kid->upper_bound_changes.push_back({1, 1.0});
    kid->lower_bound_changes.push_back({1, 0.5});
    kid->reduced_cost_fixings = {{1, 0.75}};
    kid->cuts.push_back({boundCut(0, 0.7)});

    withTask(kid, 0);
    CutList applied;
    ContextPtr sub = build(&applied, &frozen);
    EXPECT_EQ(lowerBounds(sub.get()), (std::vector<double>{1.5, 0.0}));
    EXPECT_EQ(upperBounds(sub.get()), (std::vector<double>{1.5, 1.25}));
    EXPECT_EQ(conLowerBounds(sub.get()), (std::vector<double>{1.0, 0.4}));
    ASSERT_EQ(applied.size(), 1u);
    // Read from the node, the subproblem has the later entries.
    sub = build();
    EXPECT_EQ(lowerBounds(sub.get()), (std::vector<double>{1.5, 0.75}));
    EXPECT_EQ(upperBounds(sub.get()), (std::vector<double>{1.5, 0.75}));
    // The copy has one round: the next round's cuts are not there to take.
    withTask(kid, 1);
    EXPECT_THROW(build(nullptr, &frozen), std::logic_error);
    EXPECT_EQ(conLowerBounds(build().get()), (std::vector<double>{1.0, 0.7}));
}

// Types, the integer feasibility tolerance and the options of a node
// subproblem, for an LP and for a QP, at a bare root and below it.
TEST_F(ContextTest, TypesAndOptions)
{
    struct Case {
        bool quadratic;
        bool bare_root;
        int algorithm;
        int maxcrossit;
        double ftol;
        int alg_forced;
        int reuse;
        int warm;
        int multistart;
    };
    // mip_lpalg 3, mip_nodealg 2, mip_rootalg 1 below; ms_enable is 1 on
    // the user's instance.
    const Case cases[] = {
        {false, true, VR_ALG_BAR_DIRECT, 5, 1e-15, 1, 1, 0, VR_MULTISTART_NO},
        {false, false, VR_ALG_ACT_CG, 5, 1e-8, 0, 1, 2, VR_MULTISTART_NO},
        {true, true, VR_ALG_BAR_DIRECT, 1, 1e-15, 1, 0, 0, VR_MULTISTART_YES},
        {true, false, VR_ALG_BAR_CG, 1, 1e-8, 0, 0, 0, VR_MULTISTART_YES},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.quadratic ? "QP" : "LP") + (c.bare_root ? " root" : " node"));
        TearDown();
        make(c.quadratic, [](VR_context *user) {
            EXPECT_EQ(VR_set_int_param(user, VR_PARAM_MIP_LPALG, VR_ALG_ACT_CG), 0);
            EXPECT_EQ(VR_set_int_param(user, VR_PARAM_MIP_NODEALG, VR_ALG_BAR_CG), 0);
            EXPECT_EQ(VR_set_int_param(user, VR_PARAM_MIP_ROOTALG, VR_ALG_BAR_DIRECT), 0);
            EXPECT_EQ(VR_set_int_param(user, VR_PARAM_MULTISTART, VR_MULTISTART_YES), 0);
            EXPECT_EQ(VR_set_double_param(user, VR_PARAM_MIP_INTEGERTOL, 1e-4), 0);
            EXPECT_EQ(VR_set_int_param(user, VR_PARAM_PRESOLVEOP_SUBSTITUTION, VR_PRESOLVEOP_SUBSTITUTION_ALL), 0);
            EXPECT_EQ(VR_set_int_param(user, VR_PARAM_NUMTHREADS, 4), 0);
            user->var_types[1] = 0;  // x1 continuous: no integer tolerance
        });
        auto root = std::make_shared<NodeNLPBB>();
        std::shared_ptr<NodeNLPBB> node = root;
        if (!c.bare_root) {
            root->root_instance = storedInstance();
            node = child(root);
        }
        withTask(node, -1);
        ContextPtr sub = build();
        VR_context *s = sub.get();
        EXPECT_EQ(intParam(s, VR_PARAM_ALGORITHM), c.algorithm);
        EXPECT_EQ(intParam(s, VR_PARAM_BAR_MAXCROSSIT), c.maxcrossit);
        EXPECT_EQ(doubleParam(s, VR_PARAM_FTOL), c.ftol);
        EXPECT_EQ(s->sub_alg_forced, c.alg_forced);
        EXPECT_EQ(s->sub_reuse_setup, c.reuse);
        EXPECT_EQ(s->warm_start_mode, c.warm);
        EXPECT_EQ(intParam(s, VR_PARAM_MULTISTART), c.multistart);
        EXPECT_EQ(intParam(s, VR_PARAM_BAR_REFINEMENT), VR_BAR_REFINEMENT_YES);
        EXPECT_EQ(intParam(s, VR_PARAM_CG_MAXIT), 10);
        EXPECT_EQ(intParam(s, VR_PARAM_OUT_JSONINFO), VR_OUT_JSONINFO_NO);
        EXPECT_EQ(intParam(s, VR_PARAM_NEWPOINT), VR_NEWPOINT_NONE);
        EXPECT_EQ(intParam(s, VR_PARAM_MIP_NUMTHREADS), 1);
        EXPECT_EQ(intParam(s, VR_PARAM_MS_NUMTHREADS), 3);
        EXPECT_EQ(intParam(s, VR_PARAM_NUMTHREADS), 1);
        EXPECT_EQ(intParam(s, VR_PARAM_PRESOLVEOP_SUBSTITUTION), VR_PRESOLVEOP_SUBSTITUTION_NONE);
        EXPECT_EQ(intParam(s, VR_PARAM_DEBUG), VR_DEBUG_NONE);
        EXPECT_EQ(intParam(s, VR_PARAM_MIP_OUTSUB), VR_MIP_OUTSUB_NONE);
        EXPECT_EQ(s->is_subproblem, 1);
        EXPECT_EQ(s->feas_error_scale, 2.5);
        EXPECT_EQ(s->feas_scale_set, 1);
        ASSERT_NE(s->var_types, nullptr);
        ASSERT_NE(s->mip_var_types, nullptr);
        EXPECT_EQ(s->var_types[0], 1);
        EXPECT_EQ(s->var_types[1], 0);
        EXPECT_EQ(s->mip_var_types[0], 1);
        EXPECT_EQ(s->mip_var_types[1], 0);
        if (c.quadratic) {
            ASSERT_NE(s->var_feastols, nullptr);
            EXPECT_EQ(s->var_feastols[0], 1e-4);
            EXPECT_NE(s->var_feastols[1], 1e-4);
        }
        // The progress hook: the LP of the active-set method counts simplex
        // events, everything else counts new points.
        const bool lpHook = !c.quadratic && c.algorithm == VR_ALG_ACT_CG;
        EXPECT_EQ(s->lp_solver_hook != nullptr, lpHook);
        EXPECT_EQ(s->newpt_callback != nullptr, !lpHook);
        EXPECT_EQ(lpHook ? s->lp_solver_hook_user_data : s->newpt_user_data, data.get());
    }
}

// Everything comes from the template: the user's instance changed after the
// machine was made leaves the subproblem as it was, and building it
// changes nothing in the user's instance.
TEST_F(ContextTest, BuiltFromTheTemplateNotTheUserInstance)
{
    make();
    withTask(nullptr, -2);
    ContextPtr before = build();
    ASSERT_EQ(VR_set_var_upbnd(vc, 0, 1.0), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_ROOTALG, VR_ALG_ACT_SQP), 0);
    vc->feas_error_scale = 99.0;
    vc->feas_scale_set = 0;  // would throw if it were read
    vc->var_types[0] = 0;
    int userCons = 0;
    ASSERT_EQ(VR_get_number_cons(vc, &userCons), 0);
    ContextPtr after = build();
    EXPECT_EQ(upperBounds(after.get()), upperBounds(before.get()));
    EXPECT_EQ(intParam(after.get(), VR_PARAM_ALGORITHM), intParam(before.get(), VR_PARAM_ALGORITHM));
    EXPECT_EQ(after->feas_error_scale, 2.5);
    EXPECT_EQ(after->var_types[0], 1);
    int cons = 0;
    ASSERT_EQ(VR_get_number_cons(vc, &cons), 0);
    EXPECT_EQ(cons, userCons);
    EXPECT_EQ(upperBounds(vc), (std::vector<double>{1.0, 3.0}));
}

// A template without a fixed feasibility scale is refused, and the partly
// built instance is freed (the leak check of the sanitizer build).
TEST_F(ContextTest, MissingFeasibilityScaleIsRefused)
{
    make(false, [](VR_context *user) { user->feas_scale_set = 0; });
    withTask(nullptr, -2);
    EXPECT_THROW(build(), std::logic_error);
}

// What is left of the run's limits, at least a thousandth of a second.
TEST_F(ContextTest, TimeLeftOfTheRun)
{
    struct Case {
        double limit;
        double elapsed;
        double expected;
        double tolerance;
    };
    const Case cases[] = {
        {10.0, 9.9995, 0.001, 0.0},  // 0.0005 left: the floor
        {10.0, 4.0, 6.0, 0.05},
        {10.0, 12.0, 0.001, 0.0},
    };
    for (const Case &c : cases) {
        for (bool cpu : {false, true}) {
            SCOPED_TRACE(std::string(cpu ? "cpu " : "real ") + std::to_string(c.elapsed));
            TearDown();
            make(false, [&](VR_context *user) {
                EXPECT_EQ(VR_set_double_param(user, cpu ? VR_PARAM_MIP_MAXTIMECPU : VR_PARAM_MIP_MAXTIMEREAL, c.limit),
                          0);
                if (cpu)
                    startAgo(user->timers->cpu_start[2], c.elapsed, true);
                else
                    startAgo(user->timers->wall_start[VRN_WT_MIP], c.elapsed, false);
            });
            withTask(nullptr, -2);
            ContextPtr sub = build();
            const double left = doubleParam(sub.get(), cpu ? VR_PARAM_MAXTIMECPU : VR_PARAM_MAXTIMEREAL);
            if (c.tolerance == 0.0)
                EXPECT_EQ(left, c.expected);
            else
                EXPECT_NEAR(left, c.expected, c.tolerance);
        }
    }
}

// Without mip_outsub the task's log stays closed and the output routine
// writes nothing anywhere.
TEST_F(ContextTest, NoDebugOutputWithoutOutsub)
{
    make();
    withTask(nullptr, -2);
    ContextPtr sub = build();
    EXPECT_EQ(vorano::mipPuts("text\n", data.get()), 0);
    EXPECT_FALSE(data->log.is_open());
    EXPECT_NE(intParam(sub.get(), VR_PARAM_OUTLEV), VR_OUTLEV_ALL);
}

// The new-point routine with a root work unit of 0 (a root solved without
// iterations) or unknown only adds: it returns, and the hand-made task
// (not running, so a postponement would throw) is never postponed.
TEST_F(ContextTest, NewPointWithoutPositiveWorkUnitOnlyAdds)
{
    make();
    for (double unit : {0.0, -1.0}) {
        withTask(nullptr, -2);
        machine->cur().root_work = unit;
        ContextPtr sub = build();
        sub->pre_num_vars = 2;
        sub->pre_jac_nnz = 5;
        sub->pre_num_compcons = 1;
        data->work = 10.0;
        EXPECT_EQ(vorano::context_new_point(sub.get(), nullptr, nullptr, data.get()), 0);
        EXPECT_EQ(data->work, 19.0);  // 10 + 2 + 5 + 2 x 1
        EXPECT_FALSE(data->hook_failure);
    }
}

// A failure inside a hook does not cross the solver: the routine stops the
// solve and the task gets the exception after it.
TEST_F(ContextTest, HookFailureStopsTheSolveAndIsRethrown)
{
    make(false, {}, 2);  // with one thread a postponement does nothing
    withTask(nullptr, -2);
    machine->cur().root_work = 1.0;
    ContextPtr sub = build();
    sub->pre_num_vars = 4;
    sub->pre_jac_nnz = 0;
    sub->pre_num_compcons = 0;
    // A postponement of a task the machine does not run throws inside.
    EXPECT_EQ(vorano::context_new_point(sub.get(), nullptr, nullptr, data.get()), VR_RC_USER_TERMINATION);
    ASSERT_TRUE(data->hook_failure);
    EXPECT_ANY_THROW(vorano::rethrow_hook_failure(*data));
    EXPECT_NO_THROW(vorano::rethrow_hook_failure(*data));  // once
}

// A release that fails is logged, not thrown.
TEST_F(ContextTest, DeleterLogsAFailingRelease)
{
    make();
    withTask(nullptr, -2);
    VR_context *raw = build().release();
    const int32_t magic = raw->magic;
    raw->magic = 0;  // VR_free refuses it
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(vorano::VcDeleter()(raw));
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Failed in VR_free"), std::string::npos) << logged;
    raw->magic = magic;
    EXPECT_EQ(VR_free(&raw), 0);
}

// Memory running out at any allocation of the build gives std::bad_alloc
// (the task's -503), never another exception, and leaks nothing.
TEST_F(ContextTest, OutOfMemoryAnywhereIsBadAlloc)
{
    make(true);
    auto root = std::make_shared<NodeNLPBB>();
    root->root_instance = storedInstance();
    root->cuts = {{boundCut(0, 0.5)}};
    auto kid = child(root);
    kid->lower_bound_changes.push_back({1, 1.0});
    kid->reduced_cost_fixings = {{0, 1.0}};
    withTask(kid, -1);
    data->lazy_constraints.push_back(boundCut(1, 0.25));
    int failures = 0;
    bool built = false;
    for (int64_t k = 1; k < 5000 && !built; ++k) {
        vrnTestFailAllocAfter(k);
        try {
            ContextPtr sub = build();
            built = true;
        } catch (const std::bad_alloc &) {
            ++failures;
        } catch (const std::exception &e) {
            vrnTestFailAllocAfter(0);
            FAIL() << "allocation " << k << ": " << e.what();
        }
        vrnTestFailAllocAfter(0);
    }
    EXPECT_TRUE(built);
    EXPECT_GT(failures, 10);
}

// ---------------------------------------------------------------------------
// A running task: a probe node task that runs a test body inside a machine.

// A machine whose every record starts with the given work unit and LP
// statistics (records are folded forward: the unit by maximum, so it stays;
// the statistics by sum, so only their ratio is fixed), and that a test
// body can stop.
class ProbeMachine : public MachineGlobalData {
public:
    ProbeMachine(VR_context *vc, const Parameters &p, double unit, long long solves, long long iterations)
        : MachineGlobalData(vc, p), unit_(unit), solves_(solves), iterations_(iterations)
    {
    }
    std::unique_ptr<AbstractTimeStampData> new_time_stamp_data() override
    {
        auto record = MachineGlobalData::new_time_stamp_data();
        auto &r = static_cast<BnbTimeStampData &>(*record);
        r.root_work = unit_;
        r.statistics.number_of_lp_solves = solves_;
        r.statistics.number_of_lp_iterations = iterations_;
        return record;
    }
    void stop() { stop_ = true; }

private:
    double unit_;
    long long solves_, iterations_;
};

using Body = std::function<void(VoranoTask &, VoranoTask::DynamicData &)>;

class ProbeTask : public VoranoTask {
public:
    ProbeTask(const VoranoTask &father, std::shared_ptr<treesearch::AbstractNode> node, long long round,
              const Body &body)
        : VoranoTask(father, std::move(node), round), body_(body)
    {
    }
    long long get_targeted_time_stamp() override { return 1; }
    void run() override { body_(*this, get_dynamic_data()); }

private:
    const Body &body_;
};

// How many stamps after its start the running task now publishes.
long long targetOffset(VoranoTask &task)
{
    long long offset = -1;
    auto &m = task.get_machine();
    m.update_next_targeted_time_stamp_data(task, [&](auto &) {
        const auto &running = m.get_running_task_data(task);
        offset = running.targeted_time_stamp - running.time_stamp;
    });
    return offset;
}

class RunningContextTest : public ::testing::Test {
protected:
    void SetUp() override { vc = prepared(&out, true); }
    void TearDown() override { VR_free(&vc); }
    // Runs `body` as the root node task of a machine with `threads` threads.
    void run(long long threads, const Body &body, double unit = -1.0, long long solves = 0, long long iterations = 0)
    {
        vorano::TaskMakers makers;
        makers.node_task = [&body](const VoranoTask &father, const std::shared_ptr<treesearch::AbstractNode> &node,
                                   long long round, const double *, long long) -> vorano::TaskMakers::TaskPointer {
            return std::make_unique<ProbeTask>(father, node, round, body);
        };
        vorano::ScopedTaskMakers scope(makers);
        MachineGlobalData::Parameters p;
        p.number_of_threads = threads;
        machine = std::make_unique<ProbeMachine>(vc, p, unit, solves, iterations);
        EXPECT_EQ(machine->run(), 0);
        machine.reset();
    }

    vrtest::Captured out;
    VR_context *vc = nullptr;
    std::unique_ptr<ProbeMachine> machine;
};

// A root work unit of 100 and a new point that brings the work to 350:
// three postponements, 50 left. With one thread nothing is postponed (all
// tasks target the next stamp) but the count is the same.
TEST_F(RunningContextTest, NewPointPostponesOncePerWholeWorkUnit)
{
    for (long long threads : {2, 1}) {
        long long before = -1, after = -1;
        double work = -1.0;
        int rc = -1;
        run(
            threads,
            [&](VoranoTask &task, VoranoTask::DynamicData &data) {
                ContextPtr sub = vorano::build_context(data);
                sub->pre_num_vars = 40;
                sub->pre_jac_nnz = 100;
                sub->pre_num_compcons = 5;
                data.work = 200.0;  // + 40 + 100 + 2 x 5 = 350
                before = targetOffset(task);
                rc = vorano::context_new_point(sub.get(), nullptr, nullptr, &data);
                after = targetOffset(task);
                work = data.work;
            },
            100.0);
        SCOPED_TRACE(threads);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(work, 50.0);
        EXPECT_EQ(before, 1);
        EXPECT_EQ(after, threads == 1 ? 1 : 4);
    }
}

int userNewPoints = 0;
VR_context *userNewPointInstance = nullptr;
int countUserNewPoint(VR_context *vc, const double *x, const double *lambda, void *user)
{
    ++*static_cast<int *>(user);
    userNewPointInstance = vc;
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(lambda, nullptr);
    return 0;
}

// The user's new-point routine runs once per new point, on the user's
// instance; a machine that must end stops the solve with -504 before it.
TEST_F(RunningContextTest, UserRoutineAndStop)
{
    userNewPoints = 0;
    ASSERT_EQ(VR_set_newpt_callback(vc, countUserNewPoint, &userNewPoints), 0);
    int first = -1, second = -1;
    double workAfterStop = -1.0;
    run(2, [&](VoranoTask &, VoranoTask::DynamicData &data) {
        ContextPtr sub = vorano::build_context(data);
        first = vorano::context_new_point(sub.get(), nullptr, nullptr, &data);
        const double work = data.work;
        machine->stop();
        second = vorano::context_new_point(sub.get(), nullptr, nullptr, &data);
        workAfterStop = data.work - work;
    });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, VR_RC_USER_TERMINATION);
    EXPECT_EQ(workAfterStop, 0.0);
    EXPECT_EQ(userNewPoints, 1);
    EXPECT_EQ(userNewPointInstance, vc);
}

// The iteration row of a subproblem, printed on the user's instance at
// mip_outlevel 1 to 3 when the task asks for it.
TEST_F(RunningContextTest, IterationRow)
{
    struct Case {
        int level;
        bool ask;
        const char *expected;  // without the time column
        bool time;
    };
    const Case cases[] = {
        {1, true, "    7        1.50000      0.00000e+00       1.00000e-09\n", false},
        {2, true, "    7        1.50000      0.00000e+00       1.00000e-09", true},
        {3, true, "    7        1.50000      0.00000e+00       1.00000e-09", true},
        {4, true, "", false},
        {1, false, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        vc->opt.mip_outlevel = c.level;
        std::string printed;
        run(2, [&](VoranoTask &, VoranoTask::DynamicData &data) {
            ContextPtr sub = vorano::build_context(data);
            sub->num_iters = 7;
            sub->obj_value = 1.5;
            sub->feas_error = 0.0;
            sub->opt_error = 1e-9;
            data.print_iterations = c.ask;
            const size_t mark = out.text.size();
            vorano::context_new_point(sub.get(), nullptr, nullptr, &data);
            printed = out.text.substr(mark);
        });
        vc->opt.mip_outlevel = VR_MIP_OUTLEVEL_NONE;
        if (!c.time) {
            EXPECT_EQ(printed, c.expected);
        } else {
            // "  %10.3f\n": two blanks, ten places, three decimals.
            const std::string head = c.expected;
            ASSERT_EQ(printed.size(), head.size() + 13);
            EXPECT_EQ(printed.substr(0, head.size()), head);
            EXPECT_EQ(printed.substr(head.size(), 2), "  ");
            EXPECT_EQ(printed[printed.size() - 5], '.');
            EXPECT_EQ(printed.back(), '\n');
        }
    }
}

// The event handler: one count per event, a postponement at every
// multiple of twice the LP iterations per solve of the start record (every
// event when that is 0, none before any LP), 0 to stop once the machine
// must end.
TEST_F(RunningContextTest, EventHandlerCountsAndPostpones)
{
    struct Case {
        long long solves, iterations;  // per record; sums keep the ratio
        long long postponed;           // after 12 events
    };
    const Case cases[] = {
        {2, 6, 2},   // 3 per solve: events 6 and 12
        {2, 1, 12},  // 0 per solve: every event
        {0, 5, 0},   // no LP solved yet
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.iterations);
        long long offset = -1;
        double counted = -1.0;
        int stopped = 1;
        double afterStop = -1.0;
        run(
            2,
            [&](VoranoTask &task, VoranoTask::DynamicData &data) {
                data.work = 0.0;
                vorano::EventHandler handler(&data, &data.work);
                std::unique_ptr<ClpEventHandler> copy(handler.clone());
                auto *clone = dynamic_cast<vorano::EventHandler *>(copy.get());
                ASSERT_NE(clone, nullptr);
                EXPECT_EQ(clone->data, &data);
                EXPECT_EQ(clone->counter, &data.work);
                for (int k = 0; k < 12; ++k) EXPECT_EQ(clone->event(ClpEventHandler::endOfIteration), -1);
                counted = data.work;
                offset = targetOffset(task);
                machine->stop();
                stopped = clone->event(ClpEventHandler::endOfIteration);
                afterStop = data.work;
            },
            -1.0, c.solves, c.iterations);
        EXPECT_EQ(counted, 12.0);
        EXPECT_EQ(offset, 1 + c.postponed);
        EXPECT_EQ(stopped, 0);
        EXPECT_EQ(afterStop, 12.0);
    }
}

// With mip_outsub 1 the subproblem prints everything into the task's log
// "vdbg_mip_<start position>.log", opened once by the first build.
TEST_F(RunningContextTest, DebugLogOfTheTask)
{
    vrtest::TempDir dir;
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    vc->opt.mip_outsub = VR_MIP_OUTSUB_YES;
    long long position = -1;
    int outlev = -1;
    run(2, [&](VoranoTask &task, VoranoTask::DynamicData &data) {
        position = task.get_machine().get_task_position(task);
        ContextPtr sub = vorano::build_context(data);
        outlev = intParam(sub.get(), VR_PARAM_OUTLEV);
        EXPECT_EQ(vorano::mipPuts("first\n", &data), 0);
        ContextPtr again = vorano::build_context(data);
        EXPECT_EQ(vorano::mipPuts("second\n", &data), 0);
    });
    std::filesystem::current_path(home);
    EXPECT_EQ(outlev, VR_OUTLEV_ALL);
    // The initial task starts first (position 0), the root's task next.
    EXPECT_EQ(position, 1);
    std::ifstream log(dir.file("vdbg_mip_1.log"));
    ASSERT_TRUE(log.is_open());
    std::stringstream text;
    text << log.rdbuf();
    // Both lines: the second build did not reopen (truncate) the log.
    EXPECT_NE(text.str().find("first\nsecond\n"), std::string::npos) << text.str();
}

// The LP-solver hook attaches the event handler to every Clp solve of an
// LP subproblem of the active-set method, once per solve; the handler's
// events are the task's work.
int lpHookCalls = 0;
int countingLpHook(VR_context *sub, void *a, void *b, void *user)
{
    ++lpHookCalls;
    return vorano::context_lp_hook(sub, a, b, user);
}

TEST_F(RunningContextTest, LpHookOncePerClpSolve)
{
    VR_free(&vc);
    vc = prepared(&out, false);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_LPALG, VR_ALG_ACT_CG), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_ROOTALG, VR_ALG_ACT_CG), 0);
    vorano::VoranoNlpStatistics stats;
    double work = 0.0;
    int rc = -1;
    bool attached = false;
    lpHookCalls = 0;
    run(2, [&](VoranoTask &, VoranoTask::DynamicData &data) {
        ContextPtr sub = vorano::build_context(data);
        ASSERT_EQ(sub->lp_solver_hook, &vorano::context_lp_hook);
        sub->lp_solver_hook = countingLpHook;
        vorano::set_variables_type_continuous(sub.get());
        rc = VR_solve(sub.get());
        stats = vorano::VoranoNlpStatistics(sub.get());
        work = data.work;
        attached = sub->clp_model != nullptr &&
                   dynamic_cast<vorano::EventHandler *>(sub->clp_model->model->eventHandler()) != nullptr;
        vorano::rethrow_hook_failure(data);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_GE(stats.number_of_lp_solves, 1);
    EXPECT_EQ(lpHookCalls, stats.number_of_lp_solves);
    EXPECT_GT(work, 0.0);
    EXPECT_TRUE(attached);
}

// The same subproblem solved twice gives the same bits, whatever the
// OpenMP team size around it.
TEST_F(RunningContextTest, SubSolvesAreReproducible)
{
    std::vector<std::vector<double>> points;
    std::vector<double> objectives;
    const int team = omp_get_max_threads();
    for (int threads : {1, 4, 1}) {
        omp_set_num_threads(threads);
        run(1, [&](VoranoTask &, VoranoTask::DynamicData &data) {
            ContextPtr sub = vorano::build_context(data);
            vorano::set_variables_type_continuous(sub.get());
            ASSERT_EQ(VR_solve(sub.get()), 0);
            std::vector<double> x(2);
            double objective = 0.0;
            EXPECT_EQ(VR_get_var_primal_values_all(sub.get(), x.data()), 0);
            EXPECT_EQ(VR_get_obj_value(sub.get(), &objective), 0);
            points.push_back(x);
            objectives.push_back(objective);
            vorano::rethrow_hook_failure(data);
        });
    }
    omp_set_num_threads(team);
    ASSERT_EQ(points.size(), 3u);
    for (size_t k = 1; k < points.size(); ++k) {
        EXPECT_EQ(std::memcmp(points[k].data(), points[0].data(), 2 * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&objectives[k], &objectives[0], sizeof(double)), 0);
    }
    // The relaxation's optimum by hand: x0^2 + x0 + 2 x1 with x0 + x1 >= 1,
    // x in [0, 3]^2: on the row x1 = 1 - x0 it is x0^2 - x0 + 2, least at
    // x0 = 1/2 (value 1.75).
    EXPECT_NEAR(objectives[0], 1.75, 1e-6);
    EXPECT_NEAR(points[0][0], 0.5, 1e-5);
}

}  // namespace

// The branch-and-bound machine data: the progress-row interval by size, the
// roots per restart, the debug log, and the merge of one time-stamp record
// into the next (bound propagation up the father chain, pseudo-costs of the
// integer variables, the cut sets under CutCompare, sums and maxima). Every
// expected value is worked out by hand from the rules.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bnb/cut.h"
#include "bnb_fixture.h"
#include "common/temp_dir.h"
#include "core/report_json.h"

namespace {

using bnbtest::kInf;
using bnbtest::LaidOutMachine;
using vorano::Cut;
using vorano::CutType;
using vorano::NodeNLPBB;

// Tests build a program and its machine with make(), fill the records cur() and next(), call
// merge_time_stamp_datas() and then read next(). The fixture owns both the instance and the
// machine, and TearDown() releases them.
class MachineDataTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The machine was built over vc, so it has to go before the instance is freed. Both steps
        // accept a fixture that has built nothing, which lets a test call TearDown() ahead of its
        // first make().
        machine.reset();
        if (vc != nullptr) VR_free(&vc);
    }
    // Goal 0 minimises and 1 maximises. The second variable is an integer unless a test asks
    // otherwise, as the pseudo-cost test does. A repeated call needs TearDown() first, because vc
    // is overwritten here without being freed.
    void make(int goal = 0, int second_type = bnbtest::kInteger)
    {
        vc = bnbtest::buildProgram(&out, goal, second_type);
        machine = std::make_unique<LaidOutMachine>(vc);
        machine->open(4);
    }

    vrtest::Captured out;
    VR_context *vc = nullptr;
    std::unique_ptr<LaidOutMachine> machine;
};

TEST_F(MachineDataTest, RowIntervalByNumberOfVariables)
{
    struct Case {
        int n;
        int outinterval;
        long long expected;
    };
    // An interval of 0 lets the size decide, and the sizes sit on both sides of each step: 100
    // variables still give 1000 while 101 give 100, 1000 give 100 while 1001 give 10, and 10000
    // give 10 while 10001 give 1. A nonzero setting wins over the size, so 50 variables with 7
    // give 7 and not 1000.
    const Case cases[] = {{50, 0, 1000},  {100, 0, 1000}, {101, 0, 100}, {1000, 0, 100}, {1001, 0, 10},
                          {10000, 0, 10}, {10001, 0, 1},  {20000, 0, 1}, {50, 7, 7},     {20000, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " variables, mip_outinterval " + std::to_string(c.outinterval));
        vrtest::Captured sink;
        VR_context *sized = bnbtest::buildSized(&sink, c.n);
        sized->opt.mip_outinterval = c.outinterval;
        {
            // The inner block ends the machine's life before VR_free releases the instance it was
            // built on.
            vorano::MachineGlobalData m(sized, bnbtest::oneThread());
            EXPECT_EQ(m.row_interval, c.expected);
        }
        VR_free(&sized);
    }
}

TEST_F(MachineDataTest, RootsPerRestart)
{
    for (int goal : {0, 1}) {
        SCOPED_TRACE(goal == 0 ? "minimise" : "maximise");
        // Releases the machine and instance of the previous goal; in the first pass there is
        // nothing to release. The pair of the last pass is left to the framework's own call.
        TearDown();
        make(goal);
        // A bound starts at the value that claims nothing: minus infinity when minimising, plus
        // infinity when maximising.
        const double worst = goal == 0 ? -kInf : kInf;
        EXPECT_DOUBLE_EQ(machine->last_bound, worst);
        // Restart 1 gets its root before restart 0 has one, so the list must grow to two entries
        // and leave a null pointer in slot 0.
        auto root = machine->create_root(1);
        ASSERT_EQ(machine->roots.size(), 2u);
        EXPECT_EQ(machine->get_root(0), nullptr);
        EXPECT_EQ(machine->get_root(1), root);
        auto *node = dynamic_cast<NodeNLPBB *>(root.get());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->father, nullptr);
        EXPECT_EQ(node->depth, 0);
        EXPECT_EQ(node->bound, worst);
        EXPECT_EQ(node->relaxation_value, worst);
        // An index past the end throws, unlike the slot without a root above, which returns null.
        EXPECT_THROW(machine->get_root(2), std::out_of_range);
        // A second root of the same restart replaces the first.
        auto again = machine->create_root(1);
        EXPECT_NE(again, root);
        EXPECT_EQ(machine->get_root(1), again);
        // Fills the empty slot 0, so the size stays at 2.
        auto first = machine->create_root(0);
        EXPECT_EQ(machine->get_root(0), first);
        EXPECT_EQ(machine->roots.size(), 2u);
    }
}

TEST_F(MachineDataTest, DebugLogWhereItCanAndCannotBeWritten)
{
    vrtest::TempDir dir;
    const std::string unwritable = vrtest::unwritableDirectory(dir.path());
    ASSERT_FALSE(unwritable.empty());
    for (const std::string &where : {dir.path(), unwritable}) {
        SCOPED_TRACE(where);
        vrtest::Captured sink;
        VR_context *c = bnbtest::buildProgram(&sink);
        ASSERT_EQ(VR_set_char_param_by_name(c, "outdir", where.c_str()), 0);
        c->opt.mip_debug = 1;
        // Drops whatever was printed while the instance was set up, so that the searches below see
        // only the output from building the machine.
        sink.text.clear();
        {
            vorano::MachineGlobalData m(c, bnbtest::oneThread());
            if (where == unwritable) {
                EXPECT_NE(sink.text.find("*** Could not open 'vdbg_mip.log' for output.\n"), std::string::npos)
                    << sink.text;
                // Debugging was requested with mip_debug = 1, but a log that cannot be opened
                // turns the level back to 0 and the machine is still built.
                EXPECT_EQ(m.debug_level, 0);
                EXPECT_FALSE(m.debug_log.is_open());
            } else {
                EXPECT_EQ(sink.text.find("Could not open"), std::string::npos);
                EXPECT_EQ(m.debug_level, 1);
                std::stringstream text;
                text << "node 7\n";
                m.add_debug(text);
            }
        }
        // The file is read only after the block above has destroyed the machine, and with it the
        // log stream, so buffered text has reached the disk by now.
        if (where != unwritable) {
            std::ifstream written(dir.file("vdbg_mip.log"));
            std::stringstream content;
            content << written.rdbuf();
            EXPECT_EQ(content.str(), "node 7\n");
        }
        VR_free(&c);
    }
}

TEST_F(MachineDataTest, JsonObjectsForTheSearch)
{
    // Built by hand instead of through make(), because the JSON root must exist before the machine
    // is constructed: the constructor is what adds the arrays and objects checked below.
    vc = bnbtest::buildProgram(&out);
    vc->opt.out_jsoninfo = VR_OUT_JSONINFO_YES;
    vrNewJSON(vc);
    ASSERT_NE(vc->json_root, nullptr);
    machine = std::make_unique<LaidOutMachine>(vc);
    ASSERT_TRUE(cJSON_IsArray(cJSON_GetObjectItemCaseSensitive(vc->json_root, "IntermediaryOutputs")));
    const cJSON *heuristics =
        cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(vc->json_root, "NLPBB"), "Heuristics");
    ASSERT_TRUE(cJSON_IsObject(heuristics));
    std::vector<std::string> names;
    for (const cJSON *item = heuristics->child; item != nullptr; item = item->next) {
        EXPECT_TRUE(cJSON_IsArray(item));
        EXPECT_EQ(cJSON_GetArraySize(item), 0);
        names.push_back(item->string);
    }
    // Comparing the whole list fixes the order of the heuristics as well as their names, and fails
    // on an extra entry.
    EXPECT_EQ(names, (std::vector<std::string>{"LocalSearch", "FeasibilityPump", "MPEC"}));
}

// A node of a hand-made tree: child number `child` of `father` (or a root)
// with a bound, and as many children bounds (at the node's own bound) as it
// has children.
std::shared_ptr<NodeNLPBB> node(const std::shared_ptr<NodeNLPBB> &father, long long child, double bound,
                                int children = 0)
{
    auto n = std::make_shared<NodeNLPBB>();
    n->bound = bound;
    n->children_bounds.assign(static_cast<size_t>(children), bound);
    if (father) {
        // The link is set only from child to father. The father's children_bounds are left alone,
        // and child_number is the position in them that a merge will write.
        n->father = father;
        n->depth = father->depth + 1;
        n->child_number = child;
    }
    return n;
}

TEST_F(MachineDataTest, BoundsMoveUpTheFatherChainWhileTheyChange)
{
    // R (bound 1) with children A, B; A with children A0, A1 (all starting
    // at their father's bound). A0 closes (+inf) and A1 reaches 4 in one
    // record; B reaches 5 in the same record.
    //   A0: A's bounds {inf, 1}: min 1 = A's bound, stop.
    //   A1: A's bounds {inf, 4}: A becomes 4; R's bounds {4, 1}: min 1, stop.
    //   B:  R's bounds {4, 5}: R becomes 4.
    // Any order of the three gives R 4 and A 4.
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order == 0 ? "A0, A1, B" : "B, A1, A0");
        TearDown();
        make();
        auto r = node(nullptr, 0, 1.0, 2);
        auto a = node(r, 0, 1.0, 2);
        auto b = node(r, 1, 1.0);
        auto a0 = node(a, 0, 1.0);
        auto a1 = node(a, 1, 1.0);
        // The bounds change after the tree is linked, so the fathers still hold 1 for every child
        // and the merge has something to propagate.
        a0->bound = kInf;
        a1->bound = 4.0;
        b->bound = 5.0;
        auto &explored = machine->next().explored_nodes;
        // In the second order B gives R {1, 5}, whose minimum is still 1, and A1 gives A {1, 4},
        // also still 1. Only A0 then makes A's bounds {inf, 4}: A rises to 4, R's bounds become
        // {4, 5} and R rises to 4.
        if (order == 0)
            explored = {a0, a1, b};
        else
            explored = {b, a1, a0};
        machine->merge_time_stamp_datas();
        EXPECT_EQ(a->children_bounds, (std::vector<double>{kInf, 4.0}));
        EXPECT_EQ(a->bound, 4.0);
        EXPECT_EQ(r->children_bounds, (std::vector<double>{4.0, 5.0}));
        EXPECT_EQ(r->bound, 4.0);
    }
}

TEST_F(MachineDataTest, BoundsOfAMaximisationMoveDown)
{
    make(1);
    auto r = node(nullptr, 0, 9.0, 2);
    auto a = node(r, 0, 9.0);
    auto b = node(r, 1, 9.0);
    a->bound = 7.0;
    b->bound = -kInf;  // closed
    machine->next().explored_nodes = {a, b};
    // Here the father takes the maximum. After a the bounds are {7, 9} and r stays at 9; after b
    // they are {7, -inf} and r drops to 7. A closed child at minus infinity can never be the
    // maximum.
    machine->merge_time_stamp_datas();
    EXPECT_EQ(r->children_bounds, (std::vector<double>{7.0, -kInf}));
    EXPECT_EQ(r->bound, 7.0);
}

TEST_F(MachineDataTest, ExploredRootChangesNoBound)
{
    make();
    auto r = node(nullptr, 0, 2.5, 2);
    // A root has no father whose entry could be written, and its own bound is not recomputed from
    // its children.
    machine->next().explored_nodes = {r};
    machine->merge_time_stamp_datas();
    EXPECT_EQ(r->bound, 2.5);
    EXPECT_EQ(r->children_bounds, (std::vector<double>{2.5, 2.5}));
}

TEST_F(MachineDataTest, PseudoCostsOfIntegerVariablesOnly)
{
    make(0, bnbtest::kContinuous);
    auto &cur = machine->cur();
    auto &next = machine->next();
    ASSERT_EQ(cur.pseudo_costs.size(), 2u);
    // The values are down count, up count, down sum and up sum. Merging adds them field by field:
    // 1 + 1 = 2, 2 + 0 = 2, 0.5 + 0.25 = 0.75 and 1.5 + 0 = 1.5. These fractions are exact in
    // binary, so plain equality is enough.
    cur.pseudo_costs[0] = {1, 2, 0.5, 1.5};
    next.pseudo_costs[0] = {1, 0, 0.25, 0.0};
    // Nonzero on purpose: the second variable is continuous, so none of these may turn up in the
    // next record.
    cur.pseudo_costs[1] = {3, 3, 3.0, 3.0};
    machine->merge_time_stamp_datas();
    EXPECT_EQ(next.pseudo_costs[0].down_count, 2);
    EXPECT_EQ(next.pseudo_costs[0].up_count, 2);
    EXPECT_EQ(next.pseudo_costs[0].down_sum, 0.75);
    EXPECT_EQ(next.pseudo_costs[0].up_sum, 1.5);
    EXPECT_EQ(next.pseudo_costs[1].down_count, 0);
    EXPECT_EQ(next.pseudo_costs[1].up_sum, 0.0);
}

// Every cut has the same type, and the same bounds unless given, so two of them differ only in
// what a test passes.
std::shared_ptr<const Cut> cut(std::vector<int> indices, std::vector<double> values, double lo = -1.0, double up = 4.0)
{
    return std::make_shared<const Cut>(CutType::Knapsack, lo, up, indices, values);
}

TEST_F(MachineDataTest, EqualCutsOfTwoRecordsEndAsOne)
{
    make();
    auto &cur = machine->cur();
    auto &next = machine->next();
    // The pointer is kept so that the test can tell which of two equal cuts survives the merge.
    auto kept = cut({0, 1}, {1.0, 2.0});
    next.cuts.insert(kept);
    cur.cuts.insert(cut({0, 1}, {1.0, 2.0}));      // equal: one element
    cur.cuts.insert(cut({0, 1}, {1.0, 2.5}));      // differs in the last coefficient
    cur.lazy_constraints.insert(cut({1}, {3.0}));  // lazy constraints alike
    next.lazy_constraints.insert(cut({1}, {3.0}));
    machine->merge_time_stamp_datas();
    EXPECT_EQ(next.cuts.size(), 2u);
    EXPECT_EQ(next.cuts.count(kept), 1u);
    // Compares pointers, not contents: the equal cut from the earlier record must not replace this
    // object.
    EXPECT_EQ(*next.cuts.find(kept), kept);  // the record keeps its own
    EXPECT_EQ(next.lazy_constraints.size(), 1u);
}

// A record that got no cuts of its own takes the earlier record's; writing
// into it later must leave the earlier record as it was, since tasks that
// started there still read it.
TEST_F(MachineDataTest, ALaterRecordsCutsNeverChangeTheEarlierOnes)
{
    make();
    auto &cur = machine->cur();
    auto &next = machine->next();
    cur.cuts.insert(cut({0, 1}, {1.0, 2.0}));
    cur.cuts.insert(cut({0}, {1.0}));
    machine->merge_time_stamp_datas();
    ASSERT_EQ(next.cuts.size(), 2u);
    next.cuts.insert(cut({1}, {4.0}));
    next.cuts.insert(cut({0}, {1.0}));  // equal to one it holds
    // Two cuts came from the merge and one is new; the fourth equals one already held and is
    // refused. A set shared between the records would show 3 in the earlier one as well.
    EXPECT_EQ(next.cuts.size(), 3u);
    EXPECT_EQ(cur.cuts.size(), 2u);
    EXPECT_EQ(cur.cuts.count(cut({1}, {4.0})), 0u);
}

TEST(CutCompare, OrderOfTheCutSets)
{
    struct Case {
        const char *what;
        std::shared_ptr<const Cut> a, b;
    };
    // a comes before b in every row.
    const Case cases[] = {
        {"more variables first", cut({0, 1, 2}, {9, 9, 9}), cut({0, 1}, {1, 1})},
        {"smaller lower bound", cut({0, 1}, {1, 1}, -2.0), cut({0, 1}, {1, 1}, -1.0)},
        {"smaller upper bound", cut({0, 1}, {1, 1}, -1.0, 3.0), cut({0, 1}, {1, 1}, -1.0, 4.0)},
        {"smaller index at the first difference", cut({0, 1}, {1, 5}), cut({0, 2}, {1, 1})},
        {"a coefficient before a later index", cut({0, 2}, {1, 1}), cut({0, 1}, {5, 1})},
        {"smaller coefficient at equal indices", cut({0, 1}, {1, 1}), cut({0, 1}, {1, 2})},
        {"the first difference decides", cut({3, 1}, {1, 9}), cut({3, 2}, {1, 0})},
    };
    // Size and bounds come first, then the entries pair by pair, index before coefficient. With
    // {0, 2}, {1, 1} against {0, 1}, {5, 1} the first indices tie and 1 < 5 decides, so the later
    // indices 2 and 1 are never reached.
    const vorano::CutCompare before;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(before(c.a, c.b));
        EXPECT_FALSE(before(c.b, c.a));
    }
    // Two separate objects with equal contents: neither comes before the other, which is what
    // makes a set treat them as one element. Ordering by address would keep both.
    auto x = cut({0, 1}, {1, 2});
    auto y = cut({0, 1}, {1, 2});
    EXPECT_FALSE(before(x, y));
    EXPECT_FALSE(before(y, x));
}

TEST_F(MachineDataTest, CountersAreSummedFlagsAndMaximaCarried)
{
    make();
    auto &cur = machine->cur();
    auto &next = machine->next();
    cur.convexity = -1;
    cur.out_of_memory = true;
    cur.lazy_constraint_time = 0.5;
    next.lazy_constraint_time = 0.25;
    // The larger value is kept, so 7 and -1 give 7 and not the sum 6.
    cur.root_work = 7.0;
    next.root_work = -1.0;
    // The next record has not published a node, so it takes over this objective.
    cur.last_node_objective = 3.5;
    cur.statistics.number_of_solves = 4;
    next.statistics.number_of_solves = 1;
    cur.root_cut_rounds = 2;
    next.root_cut_rounds = 1;
    cur.processed_nodes = 5;
    next.processed_nodes = 1;
    // Open nodes are added with their sign: 3 and -1 leave 2.
    cur.open_nodes = 3;
    next.open_nodes = -1;
    cur.node_time = 1.5;
    cur.strong_branching_evaluations = 6;
    cur.cut_info[2].root_added = 4;
    next.cut_info[2].root_added = 1;
    cur.cut_info[9].time = 0.5;
    cur.heuristic_info[vorano::kHeuristicRins].calls = 2;
    next.heuristic_info[vorano::kHeuristicRins].calls = 3;
    cur.heuristic_info[vorano::kHeuristicRounding].successes = 1;
    cur.max_depth = 9;
    next.max_depth = 4;
    cur.current_restart = 0;
    next.current_restart = 1;
    machine->merge_time_stamp_datas();
    EXPECT_EQ(next.convexity, -1);
    EXPECT_TRUE(next.out_of_memory);
    EXPECT_EQ(next.lazy_constraint_time, 0.75);
    EXPECT_EQ(next.root_work, 7.0);
    EXPECT_EQ(next.last_node_objective, 3.5);
    EXPECT_EQ(next.statistics.number_of_solves, 5);
    EXPECT_EQ(next.root_cut_rounds, 3);
    EXPECT_EQ(next.processed_nodes, 6);
    EXPECT_EQ(next.open_nodes, 2);
    EXPECT_EQ(next.node_time, 1.5);
    EXPECT_EQ(next.strong_branching_evaluations, 6);
    EXPECT_EQ(next.cut_info[2].root_added, 5);
    EXPECT_EQ(next.cut_info[9].time, 0.5);
    EXPECT_EQ(next.heuristic_info[vorano::kHeuristicRins].calls, 5);
    EXPECT_EQ(next.heuristic_info[vorano::kHeuristicRounding].successes, 1);
    EXPECT_EQ(next.max_depth, 9);
    EXPECT_EQ(next.current_restart, 1);
}

TEST_F(MachineDataTest, RecordOfItsOwnKeepsItsValues)
{
    // A convexity the next record determined, and a node it published,
    // keep its own values.
    make();
    auto &cur = machine->cur();
    auto &next = machine->next();
    cur.convexity = 1;
    // Already determined, so the earlier 1 must not overwrite it. In the test above the next
    // record had set no convexity and took the earlier one.
    next.convexity = -1;
    cur.last_node_objective = 3.5;
    // This flag makes the record keep its own 2.0; without it the earlier 3.5 would be carried
    // over.
    next.node_published = true;
    next.last_node_objective = 2.0;
    cur.root_work = 2.0;
    next.root_work = 6.0;
    machine->merge_time_stamp_datas();
    EXPECT_EQ(next.convexity, -1);
    EXPECT_EQ(next.last_node_objective, 2.0);
    EXPECT_EQ(next.root_work, 6.0);
    // Nothing in this test sets a restart, and the merge leaves the field at -1.
    EXPECT_EQ(next.current_restart, -1);
}

}  // namespace

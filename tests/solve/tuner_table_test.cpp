// The tuner's option table: the built-in sets and their conditions, the
// combination count, the mixed-radix enumeration, the options of one
// combination with the skip and duplicate rules, and the refusal of a value
// from a tuner file. Each case is worked out by hand from the table rules.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "common/temp_dir.h"
#include "core/tuner_table.h"
#include "solve/tuner.h"
#include "solve/tuner_files.h"
#include "vorano.h"

namespace {

// One row of the option table reduced to what the built-in set tests compare: the option's name
// and how many values it takes. Strides, kinds and totals are checked separately.
struct Entry {
    std::string name;
    int64_t count;
};

// Copies the first num_options rows in table order, so comparing the result with an expected list
// also checks the order of the options, on which the strides depend.
std::vector<Entry> entries(const TunerState &t)
{
    std::vector<Entry> e;
    for (int i = 0; i < t.num_options; ++i) e.push_back({t.names[i], t.value_counts[i]});
    return e;
}

// EXPECT_EQ on two vectors of Entry needs this comparison, and the stream operator below makes a
// mismatch print as, for example, bar_murule/4.
bool operator==(const Entry &a, const Entry &b) { return a.name == b.name && a.count == b.count; }
std::ostream &operator<<(std::ostream &os, const Entry &e) { return os << e.name << "/" << e.count; }

class TunerTable : public vrtest::InstanceFixture {
protected:
    // Writes a tuner file and loads it.
    int loadFile(const std::string &text)
    {
        const std::string path = dir.file("tuner.opt");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before VR_load_tuner_file opens it.
        std::ofstream(path) << text;
        return VR_load_tuner_file(vc, path.c_str());
    }
    vrtest::TempDir dir;
};

// One user set-up and the table it must produce. The options in ints and doubles are applied by
// name before the build, and combinations is the product of the counts in expected.
struct SetCase {
    const char *what;
    std::vector<std::pair<const char *, int>> ints;
    std::vector<std::pair<const char *, double>> doubles;
    int32_t directIntervalInForce;  // bar_directinterval of the last solve
    std::vector<Entry> expected;
    int64_t combinations;
};

TEST_F(TunerTable, TheBuiltInContinuousSetFollowsTheUsersAutomaticOptions)
{
    // A fixed algorithm keeps its row with a count of 1, while the automatic and multi settings
    // give it 4. With an active-set algorithm no bar_ row appears, even with a direct interval of
    // 10, so linsolver and algorithm leave 4 * 1 = 4 combinations. An option the user has set to a
    // definite choice drops out, as the "user choices kept" case shows.
    const SetCase cases[] = {
        {"fresh instance, defaults", {}, {}, 0, {{"bar_murule", 4}, {"linsolver", 4}, {"algorithm", 4}}, 64},
        {"direct interval 10 from a previous solve",
         {},
         {},
         10,
         {{"bar_directinterval", 2}, {"bar_murule", 4}, {"linsolver", 4}, {"algorithm", 4}},
         128},
        {"active set fixed", {{"algorithm", VR_ALG_ACT_CG}}, {}, 10, {{"linsolver", 4}, {"algorithm", 1}}, 4},
        {"active set, finite differences",
         {{"algorithm", VR_ALG_ACT_SQP}, {"gradopt", VR_GRADOPT_FORWARD}},
         {},
         0,
         {{"linsolver", 4}, {"findiff_relstepsize", 2}, {"algorithm", 1}},
         8},
        {"interior point cg",
         {{"algorithm", VR_ALG_BAR_CG},
          {"honorbnds", VR_HONORBNDS_INITPT},
          {"bar_penaltycons", -1},
          {"bar_switchrule", -1}},
         {},
         10,
         {{"bar_murule", 2},
          {"bar_feasible", 3},
          {"bar_penaltycons", 2},
          {"bar_switchrule", 2},
          {"linsolver", 4},
          {"honorbnds", 3},
          {"algorithm", 1}},
         2 * 3 * 2 * 2 * 4 * 3},
        {"direct, user choices kept",
         {{"algorithm", VR_ALG_BAR_DIRECT},
          {"bar_murule", VR_BAR_MURULE_DAMPMPC},
          {"linsolver", VR_LINSOLVER_MA57},
          {"bar_feasible", VR_BAR_FEASIBLE_GET},
          {"bar_penaltycons", 0},
          {"bar_switchrule", 0},
          {"honorbnds", VR_HONORBNDS_ALWAYS},
          {"gradopt", VR_GRADOPT_CENTRAL}},
         {{"findiff_relstepsize", 1e-4}},
         0,
         {{"algorithm", 1}},
         1},
        {"multi-algorithm asked",
         {{"algorithm", VR_ALG_MULTI}},
         {},
         0,
         {{"bar_murule", 4}, {"linsolver", 4}, {"algorithm", 4}},
         64},
    };
    for (const SetCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one instance, so without this reset an algorithm fixed by one case would
        // still shape the table of the next.
        ASSERT_EQ(VR_reset_params_to_defaults(vc), 0);
        for (const auto &[name, value] : c.ints) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0) << name;
        for (const auto &[name, value] : c.doubles) ASSERT_EQ(VR_set_double_param_by_name(vc, name, value), 0);
        vc->bar_directinterval_work = c.directIntervalInForce;
        tunerBuildDefaultSet(vc);
        const TunerState &t = *vc->tuner_state;
        EXPECT_EQ(entries(t), c.expected);
        EXPECT_EQ(t.param_l1, c.combinations);
        // In these tests param_i2 is 1 for tables that hold an algorithm row, as each continuous
        // set here does, and 0 for the mixed-integer sets, which hold none.
        EXPECT_EQ(t.param_i2, 1);
        // The strides are the products of the counts before each entry.
        int64_t stride = 1;
        for (int i = 0; i < t.num_options; ++i) {
            // For the counts 2, 4, 4, 4 of the second case the strides are 1, 2, 8 and 32, and the
            // product after the last row is the total of 128.
            EXPECT_EQ(t.strides[i], stride);
            stride *= t.value_counts[i];
        }
    }
    // The algorithm's single value is the user's, or 1 for a code beyond 4.
    ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", VR_ALG_ACT_CG), 0);
    // The table does not follow option changes by itself, so it is built again after the algorithm
    // is set. Algorithm is the last row of the continuous sets, hence the index num_options - 1
    // below.
    tunerBuildDefaultSet(vc);
    const TunerState &t = *vc->tuner_state;
    EXPECT_EQ(t.stats[t.num_options - 1][0].value, VR_ALG_ACT_CG);
    // Row 0 is linsolver here, because the active set leaves out the barrier rows; it is an
    // integer option.
    EXPECT_EQ(t.kinds[0], 1);
}

TEST_F(TunerTable, TheBuiltInMixedIntegerSetFollowsTheUsersAutomaticOptions)
{
    // The flag chooses the mixed-integer set over the continuous one. It is set once because it
    // has to outlast the option resets in the loop.
    vc->is_mip = 1;
    // Besides the user's options, a case gives three fields of the instance: isLp removes the
    // mip_nodealg row, and nonzero fixedRoot and fixedNode together remove both algorithm rows.
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, int>> ints;
        int32_t isLp, fixedRoot, fixedNode;
        std::vector<Entry> expected;
    };
    const Case cases[] = {
        {"fresh instance",
         {},
         0,
         0,
         0,
         {{"mip_clique", 2}, {"mip_heuristic_strategy", 2}, {"mip_mir", 2}, {"mip_nodealg", 2}, {"mip_rootalg", 2}}},
        {"linear relaxations: no node algorithm",
         {},
         1,
         0,
         0,
         {{"mip_clique", 2}, {"mip_heuristic_strategy", 2}, {"mip_mir", 2}, {"mip_rootalg", 2}}},
        // Nothing left to tune: one combination, the user's options.
        {"all set, algorithms fixed by a previous solve",
         {{"mip_clique", 1}, {"mip_heuristic_strategy", 1}, {"mip_mir", 0}},
         0,
         1,
         3,
         {}},
        {"mixed-integer SQP with finite differences",
         {{"mip_clique", 1},
          {"mip_heuristic_strategy", 1},
          {"mip_mir", 0},
          {"mip_method", VR_MIP_METHOD_MISQP},
          {"gradopt", VR_GRADOPT_CENTRAL}},
         0,
         1,
         3,
         {{"findiff_relstepsize", 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(VR_reset_params_to_defaults(vc), 0);
        for (const auto &[name, value] : c.ints) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0) << name;
        // These three are written for each case, zeros included, so that values from an earlier
        // case cannot remove rows from a later one.
        vc->is_lp = c.isLp;
        vc->tuner_fixed_a = c.fixedRoot;
        vc->tuner_fixed_b = c.fixedNode;
        tunerBuildDefaultSet(vc);
        const TunerState &t = *vc->tuner_state;
        EXPECT_EQ(entries(t), c.expected);
        // Starting at 1 makes the empty table count as one combination, as the third case needs;
        // the five rows of the fresh instance give 2^5 = 32.
        int64_t product = 1;
        for (const Entry &e : c.expected) product *= e.count;
        EXPECT_EQ(t.param_l1, product);
        EXPECT_EQ(t.param_i2, 0);
    }
}

// Option 0 changes fastest: with counts 4, 3, 2 combination a has indices
// a % 4, (a / 4) % 3, a / 12.
TEST_F(TunerTable, CombinationsAreMixedRadixNumbersWithOptionZeroFastest)
{
    // The counts 4, 3 and 2 give strides 1, 4 and 12. Combination 17 has indices 1, 1 and 1, which
    // means bar_murule 4, bar_feasible 1 and algorithm 2.
    ASSERT_EQ(loadFile("bar_murule 1 4 5 6\nbar_feasible 0 1 2\nalgorithm 1 2\n"), 0);
    const TunerState &t = *vc->tuner_state;
    ASSERT_EQ(t.num_options, 3);
    EXPECT_EQ(t.param_l1, 24);
    EXPECT_EQ(t.param_i2, 1);
    for (int64_t a = 0; a < 24; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(tunerValueIndex(t, 0, a), a % 4);
        EXPECT_EQ(tunerValueIndex(t, 1, a), (a / 4) % 3);
        EXPECT_EQ(tunerValueIndex(t, 2, a), a / 12);
        // The algorithm row has stride 12, so its value changes once, at a = 12. The 99 must not
        // come back, because this table has an algorithm row.
        EXPECT_EQ(tunerAlgorithmOf(t, a, 99), a < 12 ? 1 : 2);
    }
}

TEST_F(TunerTable, SkipRulesByAlgorithmAndValue)
{
    // True means the option is skipped. The fields setting and statistics hold the answers for a
    // last argument of false and true. They differ only for hessopt 4 under the direct barrier
    // method and hessopt 5 under active-set SQP, which are skipped when options are set but kept
    // for the statistics. The names in mixed case check that letter case does not matter.
    struct Case {
        const char *name;
        int32_t alg;
        double v;
        bool setting, statistics;
    };
    const Case cases[] = {
        {"bar_murule", VR_ALG_ACT_CG, 1, true, true},       {"bar_murule", VR_ALG_ACT_SQP, 1, true, true},
        {"bar_murule", VR_ALG_BAR_DIRECT, 1, false, false}, {"act_lpalg", VR_ALG_BAR_DIRECT, 1, true, true},
        {"act_lpalg", VR_ALG_BAR_CG, 1, true, true},        {"act_lpalg", VR_ALG_ACT_CG, 1, false, false},
        {"linsolver", VR_ALG_BAR_DIRECT, 1, true, true},    {"LINSOLVER", VR_ALG_ACT_CG, 1, true, true},
        {"linsolver", VR_ALG_BAR_DIRECT, 4, false, false},  {"hessopt", VR_ALG_BAR_DIRECT, 4, true, false},
        {"HessOpt", VR_ALG_ACT_SQP, 5, true, false},        {"hessopt", VR_ALG_BAR_CG, 4, false, false},
        {"hessopt", VR_ALG_BAR_DIRECT, 6, false, false},    {"hessopt", VR_ALG_ACT_CG, 5, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " alg " + std::to_string(c.alg) + " v " + std::to_string(c.v));
        EXPECT_EQ(tunerSkipsOption(c.name, c.alg, c.v, false), c.setting);
        EXPECT_EQ(tunerSkipsOption(c.name, c.alg, c.v, true), c.statistics);
    }
}

// Combinations that set exactly what their predecessor set do not run; the
// last one, when it is such a duplicate, marks the record complete.
TEST_F(TunerTable, CombinationsThatRepeatTheirPredecessorAreNotRun)
{
    // a: 0 (mu 1, alg 1), 1 (mu 4, alg 1), 2 (mu 1, alg 3), 3 (mu 4, alg 3).
    // Under the active set the barrier rule is not set, so 3 repeats 2.
    ASSERT_EQ(loadFile("bar_murule 1 4\nalgorithm 1 3\n"), 0);
    // The instance vc holds the table and sub receives the options of each combination. The same
    // sub serves the whole loop, so settings left by one combination could show in the next.
    VR_context *sub = make(nullptr);
    ASSERT_NE(sub, nullptr);
    TunerRunRecord *record = nullptr;
    ASSERT_EQ(initTunerMemory(vc, &record), 0);
    struct Expect {
        int64_t a;
        int result;
        int32_t alg;
        int32_t murule;
        int32_t status;
    };
    // The rows must run in ascending order, since a duplicate is judged against its predecessor.
    // At a = 2 the barrier rule must read automatic again and not keep the 4 set at a = 1; a = 3
    // then sets nothing different, returns 1 and moves the status to 2.
    const Expect expected[] = {
        {0, 0, VR_ALG_BAR_DIRECT, VR_BAR_MURULE_MONOTONE, 1},
        {1, 0, VR_ALG_BAR_DIRECT, VR_BAR_MURULE_DAMPMPC, 1},
        {2, 0, VR_ALG_ACT_CG, VR_BAR_MURULE_AUTOMATIC, 1},
        {3, 1, VR_ALG_ACT_CG, VR_BAR_MURULE_AUTOMATIC, 2},
    };
    for (const Expect &e : expected) {
        SCOPED_TRACE(e.a);
        int32_t alg = 0;
        EXPECT_EQ(tunerSetSubproblemOptions(vc, sub, record, e.a, &alg), e.result);
        EXPECT_EQ(alg, e.alg);
        EXPECT_EQ(sub->opt.algorithm, e.alg);
        EXPECT_EQ(sub->opt.bar_murule, e.murule);
        EXPECT_EQ(record->status, e.status);
        // A run never tunes, multistarts or checks.
        EXPECT_EQ(sub->opt.tuner, VR_TUNER_OFF);
        EXPECT_EQ(sub->opt.ms_enable, VR_MULTISTART_NO);
        EXPECT_EQ(sub->opt.derivcheck, VR_DERIVCHECK_NONE);
    }
    tunerRecordDestroy(&record);
    EXPECT_EQ(record, nullptr);
    VR_free(&sub);
}

// A file value the option refuses (the reader checks only the first value
// of a line) is said once on the tuned instance, and no combination with it
// runs.
TEST_F(TunerTable, AValueTheRunRefusesIsReportedOnceAndNotRun)
{
    // The 99 stands second on its line, so the load succeeds and the refusal comes only when a
    // combination is applied. With two values in option 0, the odd combinations take it.
    ASSERT_EQ(loadFile("bar_murule 1 99\nbar_feasible 0 1\n"), 0);
    VR_context *sub = make(nullptr);
    ASSERT_NE(sub, nullptr);
    TunerRunRecord *record = nullptr;
    ASSERT_EQ(initTunerMemory(vc, &record), 0);
    // Discards what was printed so far, so the search below sees only the output of the four
    // calls.
    take();
    const int results[] = {0, 1, 0, 1};  // a = 1 and 3 take the value 99
    for (int64_t a = 0; a < 4; ++a) {
        int32_t alg = 0;
        EXPECT_EQ(tunerSetSubproblemOptions(vc, sub, record, a, &alg), results[a]) << a;
    }
    const std::string text = take();
    const std::string line = "WARNING: Tuner option bar_murule=99 was refused; combinations with it are not run.\n";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // Equal first and last positions mean a single occurrence. They would also be equal with no
    // match at all, which the check above rules out.
    EXPECT_EQ(text.find(line), text.rfind(line)) << "reported once";
    tunerRecordDestroy(&record);
    VR_free(&sub);
}

TEST_F(TunerTable, ACountBeyondLongMaxEndsWith525BeforeAnyRun)
{
    // The load already reports the overflow, yet initTunerMemory is called afterwards and must
    // refuse the same table itself.
    EXPECT_EQ(loadFile(vrtest::overflowingTunerFile()), VR_RC_TUNER_COMBINATIONS);
    // Drops the text of the load, because the message of initTunerMemory is compared in full
    // below.
    take();
    TunerRunRecord *record = nullptr;
    // The call itself returns only -1; the specific code is left in the instance's return_code.
    EXPECT_EQ(initTunerMemory(vc, &record), -1);
    EXPECT_EQ(vc->s.return_code, VR_RC_TUNER_COMBINATIONS);
    EXPECT_EQ(take(),
              "\nERROR: The number of tuner option combinations exceeds LONG_MAX=9223372036854775807.\n"
              "       Please decrease the number of options for tuning.\n\n");
    // The record is released after the failed call too, so tunerRecordDestroy has to accept
    // whatever initTunerMemory left in it.
    tunerRecordDestroy(&record);
}

}  // namespace

// The rows of the cut families: each names an option of the option table
// through both its id and its member, has its statistics record and its
// lookup, and the root turns leave no gap the driver would stop at.
#include <gtest/gtest.h>

#include <set>

#include "core/params.h"
#include "cuts/pool.h"
#include "cuts/separation.h"
#include "cuts/sep_table.h"
#include "cuts_fixture.h"

namespace {

class SepTableTest : public vrtest::InstanceFixture {};

TEST_F(SepTableTest, RowsAgreeWithTheOptionTableAndTheStatistics)
{
    std::set<int32_t> families;
    std::set<int32_t> turns;
    for (const CutSeparatorRow &row : cutSeparatorRows()) {
        SCOPED_TRACE(row.family);
        EXPECT_TRUE(families.insert(row.family).second);
        EXPECT_EQ(cutSeparatorRowOf(row.family), &row);
        EXPECT_NE(cutSepStatsOf(vc, row.family), nullptr);
        const ParamSpec *spec = getParamSpecsFromAPIId(nullptr, row.param_id);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(getIntParamPtr(&vc->opt, spec), &(vc->opt.*row.option));
        ASSERT_NE(row.at_root, nullptr);
        ASSERT_NE(row.in_tree, nullptr);
        EXPECT_EQ(row.root_derive != nullptr, row.root_turn > 0);
        EXPECT_EQ(row.root_derive != nullptr, row.root_noun != nullptr);
        if (row.root_turn > 0) {
            EXPECT_TRUE(turns.insert(row.root_turn).second);
        }
        const bool stored = row.node_stage == CutNodeStage::kStoredCuts;
        EXPECT_EQ(row.stored_wanted != nullptr, stored);
        EXPECT_EQ(row.stored_status != nullptr, stored);
    }
    // Turns 1, 2, ..: the root derivations stop at the first missing turn.
    int32_t expected = 1;
    for (int32_t t : turns) EXPECT_EQ(t, expected++);
    EXPECT_EQ(cutSeparatorRowOf(MINLP_CUT_NONE), nullptr);
    EXPECT_EQ(cutSeparatorRowOf(8), nullptr);
}

}  // namespace

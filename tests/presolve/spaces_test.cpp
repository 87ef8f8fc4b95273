// Maps between the application and presolved spaces with removed items,
// the variable kept when every variable would go, and the Jacobian built
// from the presolve's own copy.
#include <cfloat>
#include <vector>

#include "presolve/presolve_driver.h"
#include "presolve/presolve_maps.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_sparse.h"
#include "presolve/presolve_transform.h"
#include "presolve_fixture.h"

namespace {

constexpr double kInf = 1e20;

class SpacesTest : public pstest::PresolveTest {
protected:
    // Four variables, three linear constraints:
    //   c0: x0 + x1 + x2 <= 4,  c1: x1 - x3 >= 0,  c2: 2 x2 + x3 = 1
    void SetUp() override
    {
        PresolveTest::SetUp();
        build();
    }
    void build()
    {
        define({{0, 0, 0, 0},
                {1, 1, 1, 1},
                {-kInf, 0, 1},
                {4, kInf, 1},
                {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 1, 1}, {1, 3, -1}, {2, 2, 2}, {2, 3, 1}},
                0});
        vc->opt.presolve = 0;
        EXPECT_EQ(presolveAnalyze(vc), 1);
        vc->app_xLoPresolve = pstest::instanceArray(vc, std::vector<double>{0.25, 0, 0.5, 0});
        vc->app_xUpPresolve = pstest::instanceArray(vc, std::vector<double>{0.25, 1, 0.5, 1});
    }
    // Marks removals as a reduction would and rebuilds the presolved problem.
    void remove(const std::vector<std::pair<int32_t, int32_t>> &vars, const std::vector<std::pair<int32_t, int32_t>> &cons)
    {
        for (auto [j, how] : vars) vc->var_removed[j] = 1, vc->var_removed_how[j] = how;
        for (auto [i, how] : cons) vc->con_removed[i] = 1, vc->con_removed_how[i] = how;
        presolveSetStructure(vc, vc->var_removed_before, vc->con_removed_before, vc->con_lobnds, vc->con_upbnds);
    }
};

TEST_F(SpacesTest, PointsMapWithFixedAndSingletonVariables)
{
    // x0 fixed (kind 1), x2 a free column singleton (kind 5).
    remove({{0, VAR_REMOVED_FIXED}, {2, VAR_REMOVED_SINGLETON_COL}}, {});
    ASSERT_EQ(vc->pre_num_vars, 2);
    EXPECT_EQ(std::vector<int32_t>(vc->var_pre_index, vc->var_pre_index + 4), (std::vector<int32_t>{-1, 0, -1, 1}));
    EXPECT_EQ(std::vector<int32_t>(vc->var_removed_before, vc->var_removed_before + 4),
              (std::vector<int32_t>{1, 1, 2, 2}));
    const double xPre[] = {0.75, 0.125};
    double xApp[] = {9, 9, 9, 9};
    presolveXPreToApp(vc, xPre, xApp);
    EXPECT_EQ(std::vector<double>(xApp, xApp + 4), (std::vector<double>{0.25, 0.75, 9, 0.125}));
    double back[2] = {};
    presolveXAppToPre(vc, xApp, back);
    EXPECT_EQ(back[0], 0.75);
    EXPECT_EQ(back[1], 0.125);
    // The Jacobian keeps only the entries of kept variables: c0 x1, c1 x1,
    // c1 x3, c2 x3.
    EXPECT_EQ(vc->pre_jac_nnz, 4);
    EXPECT_EQ(std::vector<int64_t>(vc->jac_pre_index, vc->jac_pre_index + 7),
              (std::vector<int64_t>{-1, 0, -1, 1, 2, -1, 3}));
}

TEST_F(SpacesTest, ConstraintValuesOfRemovedRowsAreTheApplicationValues)
{
    remove({}, {{1, CON_REMOVED_SINGLETON}});
    ASSERT_EQ(vc->pre_num_cons, 2);
    for (int i = 0; i < 3; ++i) vc->con_values[i] = 10.0 + i;
    const double cPre[] = {-1, -2};
    double cApp[] = {0, 0, 0};
    presolveCPreToApp(vc, cPre, cApp);
    EXPECT_EQ(std::vector<double>(cApp, cApp + 3), (std::vector<double>{-1, 11, -2}));
    double again[2] = {};
    presolveCAppToPre(vc, cApp, again);
    EXPECT_EQ(again[0], -1);
    EXPECT_EQ(again[1], -2);
}

TEST_F(SpacesTest, RemovedItemsBeforeEveryEvaluation)
{
    remove({{0, VAR_REMOVED_FIXED}, {2, VAR_REMOVED_SUBST}}, {{0, CON_REMOVED_FORCING_UP}, {2, CON_REMOVED_SUBST}});
    vc->app_x[2] = 0.375;
    vc->lambda[0] = 5;
    vc->lambda[2] = 6;
    vc->lambda[3 + 0] = 7;
    vc->lambda[3 + 2] = 8;
    presolveUntransform(vc, nullptr);
    EXPECT_EQ(vc->app_x[0], 0.25);  // fixed: its presolve value
    EXPECT_EQ(vc->lambda[3 + 0], 0.0);
    EXPECT_EQ(vc->app_x[2], 0.375);  // substituted: left for the substitution
    EXPECT_EQ(vc->lambda[3 + 2], 8);
    EXPECT_EQ(vc->lambda[0], 0.0);  // forcing row: no multiplier yet
    EXPECT_EQ(vc->lambda[2], 6);    // substitution row: left for its step
}

TEST_F(SpacesTest, ObjectiveRoundTripForAScaledMaximisation)
{
    vc->obj_goal = 1;
    ASSERT_EQ(vc->opt.scale, 1);  // scaling is on by default: unit factors until the solve sets them
    ASSERT_NE(vc->con_scale_factors, nullptr);
    EXPECT_EQ(presolveObjAppToPre(vc, 3.0), -3.0);
    vc->con_scale_factors[vc->pre_num_cons] = 0.125;
    EXPECT_EQ(presolveObjAppToPre(vc, 3.0), -0.375);
    EXPECT_EQ(presolveObjPreToApp(vc, presolveObjAppToPre(vc, 3.0)), 3.0);
    EXPECT_DOUBLE_EQ(presolveObjPreToApp(vc, presolveObjAppToPre(vc, 0.1)), 0.1);
}

TEST_F(SpacesTest, WhenEveryVariableGoesAVariableFixedByABoundComesBack)
{
    // x0 and x1 substituted, x3 a singleton column; the one that comes back
    // is x2, fixed by a bound, not the substituted x0 that comes first.
    // Without a fixed one it is a pinned complementarity singleton (also at
    // its presolve bound), never one that the transforms recompute.
    struct Case {
        const char *what;
        int32_t how2;
    };
    const Case cases[] = {{"fixed", VAR_REMOVED_FIXED}, {"pinned", VAR_REMOVED_MPEC_DOUBLETON}};
    for (const Case &c : cases) {
        renew();
        build();
        remove({{0, VAR_REMOVED_SUBST}, {1, VAR_REMOVED_SIMPLE_SUBST}, {2, c.how2}, {3, VAR_REMOVED_SINGLETON_COL}},
               {});
        ASSERT_EQ(vc->pre_num_vars, 1) << c.what;
        EXPECT_EQ(vc->var_removed[2], 0) << c.what;
        EXPECT_EQ(vc->var_pre_index[2], 0) << c.what;
        for (int32_t j : {0, 1, 3}) EXPECT_EQ(vc->var_removed[j], 1) << c.what << " x" << j;
        EXPECT_EQ(vc->pre_x[0], 0.5) << c.what;
        EXPECT_EQ(vc->pre_var_lobnds[0], 0.5) << c.what;
        EXPECT_EQ(vc->pre_var_upbnds[0], 0.5) << c.what;
        EXPECT_EQ(vc->var_removed_before[3], 3) << c.what;
    }
}

TEST_F(SpacesTest, ReductionsMayNotTakeTheLastVariable)
{
    EXPECT_EQ(presolveCanRemoveVariable(vc), 1);
    vc->var_removed[0] = vc->var_removed[1] = 1;
    EXPECT_EQ(presolveCanRemoveVariable(vc), 1);  // two left
    vc->var_removed[2] = 1;
    EXPECT_EQ(presolveCanRemoveVariable(vc), 0);  // one left
}

TEST_F(SpacesTest, ChangedCoefficientHasNoApplicationSourceAndKeepsItsValue)
{
    vc->s.presolve_setting_b = 0;
    Presolve *ps = PresolveConstruct(vc);
    // A reduction changes the coefficient of x2 in c0 from 1 to 0.5.
    updateCoeffInRow(vc, ps->rowJac, 0, 2, -0.5, 1e-12);
    presolveSetStructure(vc, vc->var_removed_before, vc->con_removed_before, vc->con_lobnds, vc->con_upbnds);
    EXPECT_EQ(std::vector<int64_t>(vc->jac_pre_index, vc->jac_pre_index + 7),
              (std::vector<int64_t>{0, 1, -1, 3, 4, 5, 6}));
    EXPECT_EQ(vc->scaling_work[2], -1);
    presolveDropIdentityMaps(vc);  // the scaling must still see the entry without a source
    ASSERT_NE(vc->scaling_work, nullptr);
    EXPECT_EQ(vc->scaling_work[2], -1);
    EXPECT_EQ(vc->pre_jac_values[2], 0.5);
    vc->s.eval_state = VRN_STATE_EVAL_GA;
    presolveTransform(vc, ps);
    EXPECT_EQ(vc->pre_jac_values[2], 0.5);  // evaluations never overwrite it
    EXPECT_EQ(vc->pre_jac_values[0], 1.0);
}

TEST_F(SpacesTest, BigMChangeIsCompensatedInTheConstraintValue)
{
    vc->s.presolve_setting_b = 2;
    vc->opt.presolveop_bigm = 1;
    Presolve *ps = PresolveConstruct(vc);
    ps->strengthenVarCoeff[0] = PSVstrengthenVarCoeff{0, 0.25, 0, 0, 1, 3};  // c1, x3, d = 0.25
    ps->nStrengthenVarCoeff = 1;
    vc->app_x[3] = 0.5;
    vc->con_values[1] = 2.0;
    vc->s.eval_state = VRN_STATE_EVAL_FC;
    presolveTransform(vc, ps);
    EXPECT_EQ(vc->pre_con_values[1], 2.0 - 0.25 * 0.5);
}

TEST(SortedSearchTest, RunOfEqualKeysOrWhereItIsNot)
{
    const int32_t a[] = {1, 3, 3, 3, 7};
    struct Case {
        int32_t key, rc, start, end;
    };
    for (const Case c : {Case{3, 0, 1, 4}, Case{4, 2, 5, 5}, Case{1, 0, 0, 1}, Case{7, 0, 4, 5}, Case{0, 2, 5, 5},
                         Case{9, 2, 5, 5}}) {
        int32_t s = -1, e = -1;
        EXPECT_EQ(findSortedArrayStartEnd(a, 5, c.key, &s, &e), c.rc) << c.key;
        EXPECT_EQ(s, c.start) << c.key;
        EXPECT_EQ(e, c.end) << c.key;
    }
    int32_t s = -7, e = -7;
    EXPECT_EQ(findSortedArrayStartEnd(a, 0, 3, &s, &e), 1);
    EXPECT_EQ(s, -7);
}

}  // namespace

// Variables eliminated through rows at the presolve level: free column
// singletons, doubleton equalities and simple substitutions, the bounds they
// carry over, the last variable they leave, and the evaluation transform
// that recomputes their values, with values worked by hand.
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "presolve/presolve_driver.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_subst_common.h"
#include "presolve/presolve_transform.h"
#include "presolve_fixture.h"

namespace {

constexpr double kInf = 1e20;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class EliminationsTest : public pstest::PresolveTest {
protected:
    // One pass, so that the state right after the reductions of pass 0 is
    // seen (later passes go on with the reduced rows).
    int32_t analyseOnePass(const Problem &p, const std::vector<double> &grad = {}, int32_t dbg = 0)
    {
        vc->opt.presolve_passes = 1;
        return analyse(p, dbg, grad);
    }
    // x0 + a x1 = 3 with x0 paired with x2, analysed with the presolve off
    // (in a fresh instance).
    int32_t analysePair(const std::vector<double> &lo, const std::vector<double> &up, double a)
    {
        renew();
        define({lo, up, {3}, {3}, {{0, 0, 1}, {0, 1, a}}, 0});
        vc->num_compcons = 1;
        vc->ccon_index1 = pstest::instanceArray(vc, std::vector<int32_t>{0});
        vc->ccon_index2 = pstest::instanceArray(vc, std::vector<int32_t>{2});
        vc->ccon_partner = pstest::instanceArray(vc, std::vector<int32_t>{2, -1, 0});
        vc->opt.presolve = VR_PRESOLVE_NO;
        initializeAutoPresolveOptions(vc);
        return presolveAnalyze(vc);
    }
    // Presolved row `row` as (presolved variable, value) pairs.
    std::vector<std::pair<int32_t, double>> preRow(int32_t row) const
    {
        std::vector<std::pair<int32_t, double>> r;
        for (int64_t k = 0; k < vc->pre_jac_nnz; ++k)
            if (vc->pre_jac_index_cons[k] == row) r.emplace_back(vc->pre_jac_index_vars[k], vc->pre_jac_values[k]);
        return r;
    }
};

// x + y = 5 with both continuous, in two rows each and without cost: y (the
// second) goes, x takes 5 - u_y <= x <= 5 - l_y, and y's other row
// y + z <= 8 becomes -x + z <= 3.
TEST_F(EliminationsTest, SimpleSubstitutionEliminatesTheSecondVariable)
{
    ASSERT_EQ(analyseOnePass({{0, 1, 0},
                              {10, 3, 10},
                              {5, 1, -kInf},
                              {5, kInf, 8},
                              {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}},
                              0}),
              1)
        << out.text;
    EXPECT_EQ(varHow(), (std::vector<int32_t>{0, 10, 0}));
    EXPECT_EQ(conHow(), (std::vector<int32_t>{11, 0, 0}));
    EXPECT_EQ(vc->app_xLoPresolve[0], 2.0);
    EXPECT_EQ(vc->app_xUpPresolve[0], 4.0);
    const PSVSimpleSubstitution &e = vc->presolver->simpleSubstitution[0];
    ASSERT_EQ(vc->presolver->nSimpleSubst, 1);
    EXPECT_EQ(e.var, 1);
    EXPECT_EQ(e.stayVar, 0);
    EXPECT_EQ(e.rhs, 5.0);
    EXPECT_EQ(e.stayBndInfo, 3);
    ASSERT_EQ(e.col.n, 1);
    EXPECT_EQ(e.col.indices[0], 2);
    // Presolved rows: c1 (x + z >= 1), c2 (-x + z <= 3).
    ASSERT_EQ(vc->pre_num_cons, 2);
    EXPECT_EQ(preRow(1), (std::vector<std::pair<int32_t, double>>{{0, -1.0}, {1, 1.0}}));
    EXPECT_EQ(vc->pre_con_upbnds[1], 3.0);
}

// x - 2y = 1 with x integer in the relaxation and y continuous: y goes
// (continuous first), and y in [0.3, 2.2] gives x in [ceil(1.6 - 1e-6),
// floor(5.4 + 1e-6)] = [2, 5].
TEST_F(EliminationsTest, SimpleSubstitutionRoundsTheBoundsOfAnIntegerStayer)
{
    vc->mip_var_types = pstest::instanceArray(vc, std::vector<int32_t>{1, 0, 0});
    ASSERT_EQ(analyseOnePass({{0, 0.3, 0},
                              {10, 2.2, 10},
                              {1, 3, 1},
                              {1, kInf, kInf},
                              {{0, 0, 1}, {0, 1, -2}, {1, 0, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}},
                              0}),
              1)
        << out.text;
    EXPECT_EQ(varHow(), (std::vector<int32_t>{0, 10, 0}));
    EXPECT_EQ(vc->app_xLoPresolve[0], 2.0);
    EXPECT_EQ(vc->app_xUpPresolve[0], 5.0);
}

// A doubleton equality x0 + x1 = 5.5 between an integer x0 and a continuous
// column singleton x1 in [0.2, 2.7]: x0 gets [2.8, 5.3] rounded inwards to
// [3, 5], x1 leaves with the row as a free column singleton.
TEST_F(EliminationsTest, DoubletonEqualityCarriesBoundsToAnIntegerVariable)
{
    vc->mip_var_types = pstest::instanceArray(vc, std::vector<int32_t>{1, 0, 0});
    ASSERT_EQ(analyseOnePass({{0, 0.2, 0},
                              {10, 2.7, 10},
                              {5.5, 3},
                              {5.5, kInf},
                              {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 2, 1}},
                              0},
                             {0, 2, 0}),
              1)
        << out.text;
    EXPECT_EQ(varHow(), (std::vector<int32_t>{0, 5, 0}));
    EXPECT_EQ(conHow(), (std::vector<int32_t>{6, 0}));
    EXPECT_EQ(vc->app_xLoPresolve[0], 3.0);
    EXPECT_EQ(vc->app_xUpPresolve[0], 5.0);
    const Presolve *ps = vc->presolver;
    ASSERT_EQ(ps->nDoubleton, 1);
    ASSERT_EQ(ps->nSingVar, 1);
    const PSVDoubleton &d = ps->doubleton[0];
    EXPECT_EQ(d.xIndexSing, 1);
    EXPECT_EQ(d.xIndexOther, 0);
    EXPECT_EQ(d.bndInfo, 3);
    EXPECT_EQ(d.lo, 3.0);
    EXPECT_EQ(d.up, 5.0);
    const PSVSingVar &s = ps->singVar[0];
    EXPECT_EQ(s.doubletonIndex, 0);
    EXPECT_EQ(s.rhs, 5.5);
    EXPECT_EQ(s.xObjCoef, 2.0);
    // The eliminated cost 2 x1 = 2 (5.5 - x0) moves onto x0 in the gradient
    // the solve sees.
    vc->s.eval_state = VRN_STATE_EVAL_GA;
    presolveTransform(vc, vc->presolver);
    ASSERT_EQ(vc->var_pre_index[0], 0);
    EXPECT_EQ(vc->pre_objgrad[0], -2.0);
    EXPECT_EQ(vc->scaling_work, nullptr);  // every kept nonzero has its source
}

// The other way round: the column singleton x1 in [0, 2] is the integer
// one. It leaves all the same (its value comes from the row), and the
// continuous x0 takes [3.5, 5.5] without rounding.
TEST_F(EliminationsTest, DoubletonEqualityEliminatesAnIntegerSingleton)
{
    vc->mip_var_types = pstest::instanceArray(vc, std::vector<int32_t>{0, 1, 0});
    ASSERT_EQ(analyseOnePass({{0, 0, 0}, {10, 2, 10}, {5.5, 3}, {5.5, kInf}, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 2, 1}}, 0}),
              1)
        << out.text;
    EXPECT_EQ(varHow(), (std::vector<int32_t>{0, 5, 0}));
    EXPECT_EQ(conHow(), (std::vector<int32_t>{6, 0}));
    EXPECT_EQ(vc->app_xLoPresolve[0], 3.5);
    EXPECT_EQ(vc->app_xUpPresolve[0], 5.5);
    ASSERT_EQ(vc->presolver->nDoubleton, 1);
    EXPECT_EQ(vc->presolver->doubleton[0].bndInfo, 3);
}

// x0 in [2.5, 3.5] eliminated through x0 + x1 = 5 gives the integer x1
// [1.5, 2.5], rounded to [2, 2]. With only the two variables x1 stays as
// the last solver variable; with a third one it leaves as a variable fixed
// by the doubleton.
TEST_F(EliminationsTest, DoubletonNeverTakesTheLastVariable)
{
    struct Case {
        std::vector<double> lo, up;
        std::vector<int32_t> varHow;
        int32_t preVars;
    };
    const Case cases[] = {{{2.5, 0}, {3.5, 10}, {5, 0}, 1}, {{2.5, 0, 0}, {3.5, 10, 1}, {5, 2, 0}, 1}};
    for (const Case &c : cases) {
        renew();
        std::vector<int32_t> types(c.lo.size(), 0);
        types[1] = 1;
        vc->mip_var_types = pstest::instanceArray(vc, types);
        ASSERT_EQ(analyse({c.lo, c.up, {5}, {5}, {{0, 0, 1}, {0, 1, 1}}, 0}), 1) << out.text;
        EXPECT_EQ(varHow(), c.varHow);
        EXPECT_EQ(vc->pre_num_vars, c.preVars);
        EXPECT_EQ(vc->app_xLoPresolve[1], 2.0);
        EXPECT_EQ(vc->app_xUpPresolve[1], 2.0);
    }
}

// Free column singletons of x + y = 5: the first leaves with the row, the
// second is the last variable and stays.
TEST_F(EliminationsTest, FreeColumnSingletonsLeaveOneVariable)
{
    ASSERT_EQ(analyse({{-kInf, -kInf}, {kInf, kInf}, {5}, {5}, {{0, 0, 1}, {0, 1, 1}}, 0}, 2), 1) << out.text;
    EXPECT_EQ(varHow(), (std::vector<int32_t>{5, 0}));
    EXPECT_EQ(conHow(), std::vector<int32_t>{6});
    EXPECT_EQ(vc->pre_num_vars, 1);
    EXPECT_TRUE(has(out.text, "    Substituting SINGLETON linear column x0 in constraint c0 (type")) << out.text;
}

// A column singleton of a range row is never eliminated, but the bounds
// that the row implies are dropped (and the bounds of x1 that implied them
// are marked as needed).
TEST_F(EliminationsTest, ColumnSingletonOfARangeRowOnlyLosesItsImpliedBounds)
{
    ASSERT_EQ(analyse({{0, 0}, {100, 1}, {1}, {5}, {{0, 0, 1}, {0, 1, 1}}, 0}, 0, {1, 0}), 1) << out.text;
    EXPECT_EQ(varHow(), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(vc->app_xLoPresolve[0], -DBL_MAX);
    EXPECT_EQ(vc->app_xUpPresolve[0], DBL_MAX);
    EXPECT_EQ(vc->presolve_arrays[1], 1);
    EXPECT_EQ(vc->var_upbnd_status[1], 1);
}

// A linear variable in no row whose cost improves without end.
TEST_F(EliminationsTest, UnconstrainedVariableWithoutBoundIsUnbounded)
{
    ASSERT_EQ(analyse({{-kInf, 0}, {kInf, 1}, {0}, {1}, {{0, 1, 1}}, 0}, 0, {1, 0}), VR_RC_UNBOUNDED_OR_INFEAS)
        << out.text;
    EXPECT_TRUE(has(out.text, "       Variable x[0] appearing linearly in the objective is unbounded.\n")) << out.text;
    EXPECT_TRUE(has(out.text, "       Problem is unbounded if feasible.\n")) << out.text;
    int component = 0, index = 0, error = 0;
    double viol = -1;
    EXPECT_EQ(VR_get_presolve_error(vc, &component, &index, &error, &viol), 1);
    EXPECT_EQ(component, 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(error, VR_RC_UNBOUNDED_OR_INFEAS);
    EXPECT_EQ(viol, 0.0);
}

// Before an evaluation the substituted y = 5 - x is recomputed from the
// kept x; after it, the rows y touched are shifted by their bound shift and
// the cost of y moves onto x.
TEST_F(EliminationsTest, TransformsRecomputeASubstitutedVariable)
{
    ASSERT_EQ(analyseOnePass({{0, 1, 0},
                              {10, 3, 10},
                              {5, 1, -kInf},
                              {5, kInf, 8},
                              {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}},
                              0},
                             {1, 4, 2}),
              1)
        << out.text;
    vc->s.eval_state = VRN_STATE_EVAL_GA;
    vc->s.eval_error = 1;
    vc->pre_x[0] = 3.0;  // x
    vc->pre_x[1] = 2.0;  // z
    presolveUntransform(vc, vc->presolver);
    EXPECT_EQ(vc->app_x[1], 2.0);  // y = 5 - 3
    // The evaluation at (3, 2, 2).
    vc->obj_value = 1 * 3 + 4 * 2 + 2 * 2;
    vc->con_values[0] = 5;
    vc->con_values[1] = 5;
    vc->con_values[2] = 4;
    presolveTransform(vc, vc->presolver);
    EXPECT_EQ(vc->pre_obj_value, 15.0);
    EXPECT_EQ(vc->pre_con_values[1], -1.0);  // -x + z
    EXPECT_EQ(vc->pre_objgrad[0], -3.0);     // 1 - 4
    EXPECT_EQ(vc->pre_objgrad[1], 2.0);
}

// The free column singleton s of s + x0 - x1 >= 1 (cost 3) keeps a stale
// value through the untransform; the transform makes it satisfy its row
// (s = 1 - x0 + x1) and the presolved objective is the objective at that
// repaired point, not at the stale one.
TEST_F(EliminationsTest, TransformRepairsASingletonColumnAndItsObjective)
{
    ASSERT_EQ(analyseOnePass({{0, 0, -10}, {5, 5, kInf}, {1}, {kInf}, {{0, 0, 1}, {0, 1, -1}, {0, 2, 1}}, 0},
                             {2, 1, 3}),
              1)
        << out.text;
    ASSERT_EQ(varHow(), (std::vector<int32_t>{0, 0, 5}));
    vc->s.eval_state = VRN_STATE_EVAL_GA;
    vc->s.eval_error = 1;
    vc->pre_x[0] = 1.0;
    vc->pre_x[1] = 2.0;
    vc->app_x[2] = 7.0;  // stale
    presolveUntransform(vc, vc->presolver);
    EXPECT_EQ(vc->app_x[2], 7.0);
    EXPECT_EQ(vc->lambda[0], -3.0);  // -cost / coefficient of the eliminated row
    vc->obj_value = 2 * 1 + 1 * 2 + 3 * 7;
    vc->con_values[0] = 7 + 1 - 2;
    presolveTransform(vc, vc->presolver);
    EXPECT_EQ(vc->app_x[2], 2.0);
    EXPECT_EQ(vc->con_values[0], 1.0);
    EXPECT_EQ(vc->pre_obj_value, 2 * 1 + 1 * 2 + 3 * 2);
    EXPECT_EQ(vc->pre_objgrad[0], -1.0);  // 2 - 3
    EXPECT_EQ(vc->pre_objgrad[1], 4.0);   // 1 + 3
    // The start-point repair counts the values it changed: none now; one
    // after x0 moved to 2 (row value 2 + 2 - 2 = 2 gives s = 1).
    EXPECT_EQ(presolveRepairAppXC(vc, vc->presolver), 0);
    vc->app_x[0] = 2.0;
    vc->con_values[0] = 2.0;
    EXPECT_EQ(presolveRepairAppXC(vc, vc->presolver), 1);
    EXPECT_EQ(vc->app_x[2], 1.0);
}

// x0 (free) in x0 + x1 + x2 + x3 = 1 and in four rows c1..c4: substituting
// it puts x1, x2, x3 into c1, c2, c3 (3 new entries each) and x1, x2 into c4
// (which holds x3): 11 new entries. The other variables of the row have
// bounds no row implies. At the limit 10 the row is refused and counted as
// too large a fill-in; at 11 x0 goes and c1 becomes y1 + z - x1 - x2 - x3
// <= 4.
TEST_F(EliminationsTest, GeneralSubstitutionKeepsToTheFillInLimit)
{
    struct Case {
        int32_t limit;
        int32_t nSubst, tooLarge;
        std::vector<int32_t> varHow;
    };
    const Case cases[] = {{10, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0}}, {11, 1, 0, {11, 0, 0, 0, 0, 0, 0, 0}}};
    for (const Case &c : cases) {
        renew();
        vc->opt.presolveop_substitution_fillin = c.limit;
        //               x0     x1 x2 x3 y1 y2 y3 z
        const Problem p{{-kInf, 0, 0, 0, 0, 0, 0, 0},
                        {kInf, 1, 1, 1, 1, 1, 1, 1},
                        {1, -kInf, -kInf, -kInf, -kInf},
                        {1, 5, 5, 5, 5},
                        {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {1, 0, 1}, {1, 4, 1}, {1, 7, 1},
                         {2, 0, 1}, {2, 5, 1}, {2, 7, 1}, {3, 0, 1}, {3, 6, 1}, {3, 7, 1}, {4, 0, 1},
                         {4, 3, 1}, {4, 7, 1}},
                        0};
        // At presolve_dbg 1 for the summary's statistics lines.
        ASSERT_EQ(analyseOnePass(p, {}, VR_PRESOLVEDBG_BASIC), 1) << out.text;
        const Presolve *ps = vc->presolver;
        EXPECT_EQ(ps->nSubst, c.nSubst) << c.limit;
        EXPECT_EQ(ps->nTooLargeFillin, c.tooLarge) << c.limit;
        EXPECT_EQ(varHow(), c.varHow) << c.limit;
        const std::string line = "  N-ary substitution:      " + std::to_string(c.nSubst);
        const size_t at = out.text.find(line, out.text.find("Presolve Summary:\n"));
        ASSERT_NE(at, std::string::npos) << out.text;
        EXPECT_EQ(out.text.substr(out.text.find(") (", at), out.text.find('\n', at) - out.text.find(") (", at)),
                  ") (No implied-free: 0 / Too large fillin: " + std::to_string(c.tooLarge) + ")")
            << out.text;
        if (c.nSubst == 0) continue;
        EXPECT_EQ(conHow()[0], 12);
        // c1 is presolved row 0: y1 + z - x1 - x2 - x3 <= 4 (presolved x1 is 0).
        EXPECT_EQ(preRow(0), (std::vector<std::pair<int32_t, double>>{{0, -1.0}, {1, -1.0}, {2, -1.0}, {3, 1.0},
                                                                       {6, 1.0}}));
        EXPECT_EQ(vc->pre_con_upbnds[0], 4.0);
    }
}

// The stability test with pivot 1e-3 against row coefficients 1: the
// default ratio 0.01 accepts it only while the column's largest other
// coefficient is at most 0.1.
TEST_F(EliminationsTest, SmallPivotPassesOnlyAgainstASmallColumn)
{
    for (const double s : {0.1, 0.2}) {
        renew();
        define({{-kInf, 0, 0}, {kInf, 1, 1}, {1, -kInf}, {1, 5}, {{0, 0, 1e-3}, {0, 1, 1}, {0, 2, 1}, {1, 0, s}}, 0});
        vc->opt.presolve = VR_PRESOLVE_YES;
        initializeAutoPresolveOptions(vc);
        prepare();
        Presolve *ps = PresolveConstruct(vc);
        const int32_t vars[] = {0, 1, 2};
        const double coefs[] = {1e-3, 1, 1};
        EXPECT_EQ(checkNumericalStabilityCondition(vc, ps, 0, 3, vars, coefs, 0, 1e-3), s <= 0.1 ? 1 : 0) << s;
    }
}

// A stored zero coefficient is never a pivot, even for a variable in no
// other row (where the column test alone would pass it: 0 >= 0 * 0.01).
TEST_F(EliminationsTest, ZeroPivotNeverPasses)
{
    define({{0, 0}, {1, 1}, {1}, {1}, {{0, 0, 1}, {0, 1, 0}}, 0});
    vc->opt.presolve = VR_PRESOLVE_YES;
    initializeAutoPresolveOptions(vc);
    prepare();
    Presolve *ps = PresolveConstruct(vc);
    const int32_t vars[] = {0, 1};
    const double coefs[] = {1, 0};
    EXPECT_EQ(checkNumericalStabilityCondition(vc, ps, 0, 2, vars, coefs, 1, 0.0), 0);
    EXPECT_EQ(checkNumericalStabilityCondition(vc, ps, 0, 2, vars, coefs, 0, 1.0), 1);
}

// x0 + x1 = 3 with x0 a column singleton paired with x2, the presolve off:
// x1's bounds pin x0 in the first pass. A positive pinned value fixes the
// partner at 0, a zero one leaves it; a partner coefficient other than 1 is
// left alone. The row stays in the solver problem.
TEST_F(EliminationsTest, ComplementaritySingletonPinnedByItsRow)
{
    struct Case {
        std::vector<double> lo, up;
        double coefOther;
        int32_t how;
        double pinned;
        bool partnerFixed;
    };
    const Case cases[] = {{{2, 1, 0}, {10, 5, 10}, 1.0, 7, 2.0, true},
                          {{0, 3, 0}, {10, 5, 10}, 1.0, 7, 0.0, false},
                          {{2, 1, 0}, {10, 5, 10}, 2.0, 0, 0.0, false}};
    for (const Case &c : cases) {
        ASSERT_EQ(analysePair(c.lo, c.up, c.coefOther), 1) << out.text;
        EXPECT_EQ(vc->var_removed_how[0], c.how) << c.coefOther;
        EXPECT_EQ(vc->con_removed[0], 0);
        if (c.how == 0) continue;
        EXPECT_EQ(vc->con_removed_how[0], 8);
        EXPECT_EQ(vc->app_xLoPresolve[0], c.pinned);
        EXPECT_EQ(vc->app_xUpPresolve[0], c.pinned);
        EXPECT_EQ(vc->app_xUpPresolve[2] == 0.0, c.partnerFixed);
        EXPECT_EQ(vc->ccon_removed[0], 1);
        EXPECT_EQ(vc->pre_num_cons, 1);
        EXPECT_EQ(vc->presolver->stack->items[0]->type, PSV_MPEC_DOUBLETON);
    }
}

// The start of a solve recomputes a pinned complementarity singleton that is
// a solver variable again (the one put back when every variable went) and
// marked as a slack: x0 = 3 - x1 from its row, kept inside its user bounds
// by the margin, or at their middle when they are closer than the margin.
TEST_F(EliminationsTest, ComplementaritySingletonIsResetFromItsRow)
{
    struct Case {
        double lo, up, margin, x0;
        int32_t slack;
        int32_t count;
        double after;
    };
    const Case cases[] = {{0, 10, 1e-12, 7, 1, 1, 0.5},        {2, 10, 1e-12, 7, 1, 1, 2 + 1e-12},
                          {0, 1e-13, 1e-12, 7, 1, 1, 0.5e-13}, {0, 10, 0.0, 0.5, 1, 0, 0.5},
                          {0, 10, 0.0, NAN, 1, 1, 0.5},        {0, 10, 1e-12, 7, 0, 0, 7}};
    for (const Case &c : cases) {
        ASSERT_EQ(analysePair({2, 1, 0}, {10, 5, 10}, 1.0), 1) << out.text;
        ASSERT_EQ(vc->var_removed_how[0], 7);
        vc->var_removed[0] = 0;
        vc->mpec_slack_vars = pstest::instanceArray(vc, std::vector<int32_t>{c.slack, 0, 0});
        vc->app_xLoBnds[0] = c.lo;
        vc->app_xUpBnds[0] = c.up;
        vc->app_x[0] = c.x0;
        vc->app_x[1] = 2.5;
        EXPECT_EQ(presolveResetMPECSingletonVar(vc, vc->presolver, c.margin), c.count) << c.lo << " " << c.up;
        EXPECT_DOUBLE_EQ(vc->app_x[0], c.after) << c.lo << " " << c.up;
    }
}

}  // namespace

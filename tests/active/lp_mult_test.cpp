// The multiplier and projection LPs on small problems worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "active/active_work.h"
#include "active/as_problem.h"
#include "active/lp_mult.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"

namespace {

using astest::put;
using astest::Vec;

// n variables, one equality row and one lower-only row; the row Jacobian is
// written into the work record by each test.
class LpMultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->algorithm_used = VR_ALG_ACT_CG;
        vc->hessopt_used = VR_HESSOPT_EXACT;
        vc->linsolver_used = VR_LINSOLVER_MA27;
    }
    void TearDown() override
    {
        vrnDestroyAlgorithmWork(vc, &vc->active_work);
        for (int32_t **p :
             {&vc->pre_con_bnd_type, &vc->pre_jac_index_cons, &vc->pre_jac_index_vars, &vc->pre_var_bnd_type})
            vrn_free_int(p);
        for (double **p : {&vc->pre_var_lobnds, &vc->pre_var_upbnds, &vc->pre_objgrad}) vrn_free_double(p);
        VRN_free(&vc);
    }
    // Rows (one-based AS row, one-based variable, value) in column order.
    struct Entry {
        int32_t row, col;
        double value;
    };
    void load(int32_t n, const std::vector<Entry> &jac, const Vec &lo, const Vec &up, const std::vector<int32_t> &kind)
    {
        vc->pre_num_vars = n;
        vc->pre_num_cons = 2;
        vc->pre_num_eq_cons = 1;
        vc->pre_num_ineq_cons = 1;
        vc->pre_jac_nnz = static_cast<int64_t>(jac.size());
        put(vc, &vc->pre_con_bnd_type, std::vector<int32_t>{4, 1});
        std::vector<int32_t> cons, vars;
        for (const Entry &e : jac) {
            cons.push_back(e.row - 1);
            vars.push_back(e.col - 1);
        }
        put(vc, &vc->pre_jac_index_cons, cons);
        put(vc, &vc->pre_jac_index_vars, vars);
        put(vc, &vc->pre_var_bnd_type, kind);
        put(vc, &vc->pre_var_lobnds, lo);
        put(vc, &vc->pre_var_upbnds, up);
        put(vc, &vc->pre_objgrad, Vec(n, 0.0));
        slqpSetShapes(vc);
        vrnMallocForActive(vc, n, 2);
        ASSERT_EQ(slqpCreateLpModels(vc), 0);
        w = activeWork(vc);
        for (size_t k = 0; k < jac.size(); ++k) {
            w->aRows[k] = jac[k].row;
            w->aCols[k] = jac[k].col;
            w->aValues[k] = jac[k].value;
        }
    }

    VR_context *vc = nullptr;
    vrtest::Captured out;
    ActiveWork *w = nullptr;
};

// min x0^2 + (x1 - 3)^2 - 1.5 x2 subject to x0 + x1 = 2, x0 - x1 >= 0,
// x0 >= 0, -1 <= x1 <= 3, x2 = 0 (fixed), x3 free, at its solution
// x = (1, 1, 0, 0). Stationarity g = A^T lambda + bound terms with
// g = (2, -4, -1.5, 0) gives lambda = (-1, 3) (the equality's multiplier is
// negative, the inequality's positive), no multiplier on the inactive bounds
// of x0 and x1, -1.5 on the fixed x2 and 0 on the free x3. x1 lies halfway
// between its bounds: the lower one is chosen.
TEST_F(LpMultTest, MultipliersSatisfyTheKktConditions)
{
    const double big = 1e20;
    load(4, {{1, 1, 1.0}, {2, 1, 1.0}, {1, 2, 1.0}, {2, 2, -1.0}}, {0, -1, 0, -big}, {big, 3, 0, big}, {1, 3, 4, 0});
    const Vec x = {1, 1, 0, 0}, g = {2, -4, -1.5, 0};
    for (int i = 0; i < 4; ++i) {
        vc->act_state_vec[i] = x[i];
        vc->pre_objgrad[i] = g[i];
    }
    vc->act_b4[0] = 0.0;  // x0 + x1 - 2
    vc->act_b4[1] = 0.0;  // x0 - x1
    LPsolveForMultipliers2(vc);

    EXPECT_EQ(std::vector<int32_t>(vc->act_var_ws, vc->act_var_ws + 4), (std::vector<int32_t>{-1, -1, -2, 0}));
    const Vec expected = {-1, 3, 0, 0, -1.5, 0};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(w->cgB1[k], expected[k], 1e-9) << k;
    // The conditions themselves: stationarity, signs and complementarity.
    const double *l = w->cgB1;
    const Vec sign = {1, 1, 1, -1};  // lower, lower, fixed, free
    EXPECT_NEAR(g[0] - (l[0] + l[1]) - sign[0] * l[2], 0.0, 1e-9);
    EXPECT_NEAR(g[1] - (l[0] - l[1]) - sign[1] * l[3], 0.0, 1e-9);
    EXPECT_NEAR(g[2] - sign[2] * l[4], 0.0, 1e-9);
    EXPECT_NEAR(g[3] - sign[3] * l[5], 0.0, 1e-9);
    EXPECT_GE(l[1], 0.0);
    EXPECT_NEAR(l[2] * (x[0] - 0.0), 0.0, 1e-9);
    EXPECT_NEAR(l[3] * (x[1] + 1.0), 0.0, 1e-9);
    // The LP solution (residual columns at 0) is kept in the cost array.
    for (int k = 6; k < 2 + 3 * 4; ++k) EXPECT_NEAR(w->lpCost[k], 0.0, 1e-9) << k;

    // At x = (0, 2) with the inequality row at 2 (its multiplier costs 2 per
    // unit) and x1 nearer its upper bound (distance 1), the only balance of
    // g = (3, -4, 0, 0) at no cost is lambda0 = -4 on the equality row and
    // mu0 = 7 on x0 >= 0, which x0 = 0 meets.
    const Vec x2 = {0, 2, 0, 0}, g2 = {3, -4, 0, 0};
    for (int i = 0; i < 4; ++i) {
        vc->act_state_vec[i] = x2[i];
        vc->pre_objgrad[i] = g2[i];
    }
    vc->act_b4[1] = 2.0;
    LPsolveForMultipliers2(vc);
    EXPECT_EQ(std::vector<int32_t>(vc->act_var_ws, vc->act_var_ws + 4), (std::vector<int32_t>{-1, 1, -2, 0}));
    const Vec expected2 = {-4, 0, 7, 0, 0, 0};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(w->cgB1[k], expected2[k], 1e-9) << k;
}

// The second problem of the outside libraries (their stand-ins over Clp)
// gives the hand-worked multipliers of the first case above.
TEST_F(LpMultTest, OutsideBackEndsGiveTheSameMultipliers)
{
    for (int32_t solver : {VR_ACT_LPSOLVER_CPLEX, VR_ACT_LPSOLVER_XPRESS}) {
        SCOPED_TRACE(solver);
        vc->opt.act_lpsolver = solver;
        char **name = solver == VR_ACT_LPSOLVER_CPLEX ? &vc->opt.cplexlibname : &vc->opt.xpresslibname;
        vrn_free_char(name);
        *name = vrn_strdup(vc, solver == VR_ACT_LPSOLVER_CPLEX ? VRN_CPLEX_STANDIN : VRN_XPRS_STANDIN);
        const double big = 1e20;
        load(4, {{1, 1, 1.0}, {2, 1, 1.0}, {1, 2, 1.0}, {2, 2, -1.0}}, {0, -1, 0, -big}, {big, 3, 0, big},
             {1, 3, 4, 0});
        const Vec x = {1, 1, 0, 0}, g = {2, -4, -1.5, 0};
        for (int i = 0; i < 4; ++i) {
            vc->act_state_vec[i] = x[i];
            vc->pre_objgrad[i] = g[i];
        }
        vc->act_b4[0] = 0.0;
        vc->act_b4[1] = 0.0;
        LPsolveForMultipliers2(vc);
        const Vec expected = {-1, 3, 0, 0, -1.5, 0};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(w->cgB1[k], expected[k], 1e-9) << k;
        TearDown();
        SetUp();
    }
}

// Projections of a target step s onto the linearised rows, in the l1 norm,
// each with a unique answer worked by hand. Rows: r0 + y0 + 2 y1 (equality),
// r1 - y0 (inequality; r1 = 5 leaves y0 <= 5, r1 = 1 leaves y0 <= 1).
TEST_F(LpMultTest, ProjectionHasTheKnownAnswer)
{
    const double big = 1e20;
    load(2, {{1, 1, 1.0}, {2, 1, -1.0}, {1, 2, 2.0}}, {-big, -big}, {big, big}, {0, 0});
    struct Case {
        const char *what;
        Vec point, residual, target, up;
        std::vector<int32_t> ws;
        int result;
        Vec step;
    };
    const std::vector<Case> cases = {
        // y0 + 2 y1 = 0: |2 + 2 y1| + |y1| is least at y1 = -1.
        {"equality held", {0, 0}, {0, 5}, {2, 0}, {big, big}, {0, 0}, 0, {2, -1}},
        // -2 <= y0 + 2 y1 <= 0 and y0 <= 1: |y0 + 1| + |y1 - 3| is least at
        // y0 = -1, y1 = 1/2 (the equality's violation 1 may shrink, not grow).
        {"violation may not grow", {0, 0}, {1, 1}, {-1, 3}, {big, big}, {0, 0}, 0, {-1, 0.5}},
        // x1 in the working set at its upper bound 0 from 0.5: y1 = -1/2,
        // so y0 = 1.
        {"bound held", {0, 0.5}, {0, 5}, {2, 0}, {big, 0}, {0, 1}, 0, {1, -0.5}},
        // Both held at 0 from (1, 1): y = (-1, -1) breaks the equality row.
        {"infeasible", {1, 1}, {0, 5}, {2, 0}, {0, 0}, {1, 1}, -1, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vc->pre_var_upbnds[0] = c.up[0];
        vc->pre_var_upbnds[1] = c.up[1];
        vc->act_var_ws[0] = c.ws[0];
        vc->act_var_ws[1] = c.ws[1];
        Vec step = {7, 7};
        EXPECT_EQ(LPsolveProjection(vc, c.point.data(), c.residual.data(), c.target.data(), step.data()), c.result);
        EXPECT_NEAR(step[0], c.step[0], 1e-9);
        EXPECT_NEAR(step[1], c.step[1], 1e-9);
    }
}

}  // namespace

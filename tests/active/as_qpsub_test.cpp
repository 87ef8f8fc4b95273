// QP subproblems solved in a child instance: the QP Hessian forms, the
// child's options and loading, small convex QPs against their KKT solutions,
// the new-point hook's shift, the status word of a child's code and what a
// failed QP leads to, and that no path leaves a child behind.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "active/active_work.h"
#include "active/as_qpsub.h"
#include "active/crossover_standin.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "dense_solve.h"
#include "linalg/quasi_newton_lbfgs.h"

namespace {

// A QP in the form QPsolve takes (zero-based coordinates, H one triangle).
struct Qp {
    int n = 0, m = 0;
    std::vector<double> g, xlo, xup, clo, cup, Aval, Hval;
    std::vector<int32_t> Arow, Acol, Hrow, Hcol;
    std::vector<double> x, rowDual, colDual;
    std::vector<int32_t> basis;
    int32_t iterations = -1;

    void prepare()
    {
        x.assign(n, 0.0);
        rowDual.assign(m, 99.0);
        colDual.assign(n, 99.0);
        basis.assign(n + m, -1);
    }
    int solve(VR_context *vc)
    {
        return QPsolve(vc, 1, n, g.data(), xlo.data(), xup.data(), m, clo.data(), cup.data(),
                       static_cast<int64_t>(Aval.size()), Acol.data(), Arow.data(), Aval.data(),
                       static_cast<int64_t>(Hval.size()), Hrow.data(), Hcol.data(), Hval.data(), basis.data(),
                       &iterations, x.data(), rowDual.data(), colDual.data());
    }
};

// min x0^2 + x1^2 - 2 x0 - 4 x1  s.t.  x0 + x1 >= 4, x1 <= 2.2, x0 free.
// By hand: x1 sits on its bound, x0 = 1.8; the row multiplier 2 x0 - 2 = 1.6
// and the bound's 1.6 - (2 x1 - 4) = 1.2.
Qp boundAndRowQp()
{
    Qp q;
    q.n = 2;
    q.m = 1;
    q.g = {-2, -4};
    q.xlo = {-1e30, -1e30};
    q.xup = {1e30, 2.2};
    q.clo = {4};
    q.cup = {1e30};
    q.Arow = {0, 0};
    q.Acol = {0, 1};
    q.Aval = {1, 1};
    q.Hrow = {0, 1};
    q.Hcol = {0, 1};
    q.Hval = {2, 2};
    q.prepare();
    return q;
}

class QpSubTest : public ::testing::Test {
protected:
    vrtest::AlgorithmGuard crossover{VR_ALG_ACT_CG, &astest::kCrossoverStandIn};

    void SetUp() override
    {
        vc = vrtest::newCapturedInstance(&out);
        ASSERT_NE(vc, nullptr);
        vc->hessopt_used = VR_HESSOPT_EXACT;
        vc->act_qpalg_used = VR_ALG_BAR_DIRECT;
        vc->feas_error = vc->opt_error = 1.0;
        vc->pre_num_vars = 2;
        asWork(vc).qp.hessEntries = 2;
    }
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        VR_free(&vc);
    }

    VR_context *vc = nullptr;
    vrtest::Captured out;
};

TEST(QpFormHess, CoordinateFormAppendsTheFurtherColumnsAndCompressedColumnsMirror)
{
    VR_context *vc = vrtest::newCapturedCoreInstance(nullptr);
    ASSERT_NE(vc, nullptr);
    const int32_t hr[] = {0, 0, 1};
    const int32_t hc[] = {0, 1, 1};
    const int64_t hc64[] = {0, 1, 1};
    const double hv[] = {2, 1, 3};
    int32_t r[8], c[8];
    double v[8];
    QPformHess(vc, 1, 2, 3, hr, hc, nullptr, hv, 4, 5, r, c, nullptr, v);
    const int32_t er[] = {0, 0, 1, 2, 3}, ec[] = {0, 1, 1, 2, 3};
    const double ev[] = {2, 1, 3, 1e-8, 1e-8};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(r[k], er[k]);
        EXPECT_EQ(c[k], ec[k]);
        EXPECT_EQ(v[k], ev[k]);
    }
    // PARDISO keeps its second indices in 64 bits.
    asWork(vc).shape.linsolver = VR_LINSOLVER_MKLPARDISO;
    const int32_t junk[] = {7, 7, 7};
    QPformHess(vc, 1, 2, 3, hr, junk, hc64, hv, 2, 3, r, c, nullptr, v);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 1);
    EXPECT_EQ(c[2], 1);
    asWork(vc).shape.linsolver = 0;
    // Full matrix in columns: [[2, 1], [1, 3]] then the two further columns.
    int64_t start[5];
    QPformHess(vc, 2, 2, 3, hr, hc, nullptr, hv, 4, 6, r, c, start, v);
    const int64_t es[] = {0, 2, 4, 5, 6};
    for (int j = 0; j < 5; ++j) EXPECT_EQ(start[j], es[j]);
    const int32_t rows[] = {0, 1, 0, 1, 2, 3};
    const double vals[] = {2, 1, 1, 3, 1e-8, 1e-8};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(r[k], rows[k]) << k;
        EXPECT_EQ(v[k], vals[k]) << k;
    }
    VRN_free(&vc);
}

TEST(QpStatusWord, ChildCodesMapToTheLpPathsWords)
{
    struct Case {
        int rc, word;
    };
    const Case cases[] = {{VR_RC_OPTIMAL, 0},
                          {VR_RC_NEAR_OPT, 0},
                          {VR_RC_FEAS_FTOL, 0},
                          {VR_RC_INFEASIBLE, 4},
                          {VR_RC_INFEAS_VAR_BOUNDS, 4},
                          {VR_RC_UNBOUNDED, 5},
                          {VR_RC_UNBOUNDED_OR_INFEAS, 5},
                          {VR_RC_ITER_LIMIT_FEAS, 2},
                          {VR_RC_TIME_LIMIT_INFEAS, 2},
                          {VR_RC_MIP_NODE_LIMIT_INFEAS, 2},
                          {-104, 3},
                          {-206, 3},
                          {-302, 3},
                          {-417, 3},
                          {VR_RC_CALLBACK_ERR, 3},
                          {VR_RC_OUT_OF_MEMORY, 3},
                          {VR_RC_INTERNAL_ERROR, 3},
                          {1, 3}};
    for (const Case &c : cases) EXPECT_EQ(slqpQPStatusWord(c.rc), c.word) << c.rc;
}

TEST_F(QpSubTest, ChildOptionsFollowTheParent)
{
    vc->num_iters = 3;
    vc->feas_error = 2e-6;
    vc->opt_error = 5e-6;
    asWork(vc).shape.qpPenalised = 1;
    QPWrapperType *rec = nullptr;
    VR_context *child = nullptr;
    const double g[] = {1, 1};
    double h[] = {1, 1};
    const int32_t i0[] = {0, 1};
    ASSERT_EQ(createNewVoranoQP(vc, &rec, &child, 2, 1, g, 0, nullptr, nullptr, nullptr, 2, i0, i0, h), 1);
    auto ival = [&](const char *name) {
        int v = -99;
        EXPECT_EQ(VR_get_int_param_by_name(child, name, &v), 0) << name;
        return v;
    };
    auto dval = [&](const char *name) {
        double v = -99;
        EXPECT_EQ(VR_get_double_param_by_name(child, name, &v), 0) << name;
        return v;
    };
    EXPECT_EQ(child->subproblem_type, VRN_SUB_QP);
    EXPECT_EQ(ival("maxit"), 100);
    EXPECT_EQ(ival("numthreads"), vc->opt.numthreads);
    EXPECT_EQ(ival("scale"), 0);
    EXPECT_EQ(ival("outlev"), 4);
    EXPECT_EQ(ival("algorithm"), VR_ALG_BAR_DIRECT);
    EXPECT_EQ(ival("hessopt"), VR_HESSOPT_EXACT);
    EXPECT_EQ(ival("hessian_no_f"), 1);
    EXPECT_EQ(ival("bar_linsys"), VR_BAR_LINSYS_COMPACT1);
    EXPECT_EQ(ival("bar_switchrule"), 0);
    EXPECT_EQ(ival("bar_maxcrossit"), 1);
    EXPECT_EQ(ival("honorbnds"), 0);
    EXPECT_EQ(ival("bar_initpt"), 2);
    EXPECT_EQ(ival("strat_warm_start"), 1);
    EXPECT_EQ(dval("feastol"), 1e-8);
    EXPECT_EQ(dval("feastol_abs"), 1e-8);
    EXPECT_DOUBLE_EQ(dval("opttol_abs"), 5e-7);  // 0.1 max(feas_error, opt_error)
    EXPECT_EQ(child->opt.newpoint, VR_NEWPOINT_NONE);
    destroyVoranoQP(&rec, &child);
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(child, nullptr);
    // No constraints: the compact form without them; limited memory: products.
    vc->hessopt_used = VR_HESSOPT_LBFGS;
    vc->opt_error = 1.0;
    ASSERT_EQ(createNewVoranoQP(vc, &rec, &child, 2, 0, g, 0, nullptr, nullptr, nullptr, 0, i0, i0, h), 1);
    EXPECT_EQ(ival("bar_linsys"), VR_BAR_LINSYS_COMPACT2);
    EXPECT_EQ(ival("hessopt"), VR_HESSOPT_PRODUCT);
    EXPECT_EQ(dval("opttol_abs"), 1e-6);
    destroyVoranoQP(&rec, &child);
    // Tiny errors: the floor.
    vc->feas_error = vc->opt_error = 1e-12;
    ASSERT_EQ(createNewVoranoQP(vc, &rec, &child, 2, 0, g, 0, nullptr, nullptr, nullptr, 0, i0, i0, h), 1);
    EXPECT_EQ(dval("opttol_abs"), 1e-8);
    destroyVoranoQP(&rec, &child);
}

TEST_F(QpSubTest, BoundsReachTheChildClampedAndFeasibilityModeIsLinear)
{
    Qp q = boundAndRowQp();
    QPWrapperType *rec = nullptr;
    VR_context *child = nullptr;
    ASSERT_EQ(createNewVoranoQP(vc, &rec, &child, q.n, q.m, q.g.data(), 2, q.Acol.data(), q.Arow.data(), q.Aval.data(),
                                2, q.Hrow.data(), q.Hcol.data(), q.Hval.data()),
              1);
    const double lo[] = {-1e20, -1e20}, up[] = {1e20, 2.2}, clo[] = {4}, cup[] = {1e20};
    ASSERT_EQ(loadVoranoQP(vc, child, rec, 1, 2, lo, up, 1, clo, cup, 2, q.Acol.data(), q.Arow.data(), 0, nullptr,
                           nullptr, q.x.data()),
              0);
    EXPECT_EQ(child->obj_type, 1);
    EXPECT_NE(child->newpt_callback, nullptr);
    double got[2];
    ASSERT_EQ(VR_get_var_upbnds_all(child, got), 0);
    EXPECT_EQ(got[0], 1e20);
    destroyVoranoQP(&rec, &child);

    // Through QPsolve, ±1e30 arrives as ±1e20 (infinite for the child) and
    // the feasibility subproblem minimises g^T x alone: here -2 x0 - 4 x1
    // over x0 + x1 >= 4, x in [0, 3]^2 has its optimum at (3, 3).
    asWork(vc).lp.steerPhase = 2;
    q.xlo = {0, 0};
    q.xup = {3, 3};
    EXPECT_EQ(q.solve(vc), 0);
    EXPECT_NEAR(q.x[0], 3.0, 1e-6);
    EXPECT_NEAR(q.x[1], 3.0, 1e-6);
}

TEST_F(QpSubTest, ConvexQpsMeetTheirKktSolutions)
{
    // The bound-and-row QP, solved by the interior point of the child.
    Qp q = boundAndRowQp();
    ASSERT_EQ(q.solve(vc), 0) << out.text;
    EXPECT_NEAR(q.x[0], 1.8, 1e-6);
    EXPECT_NEAR(q.x[1], 2.2, 1e-6);
    // The child's multipliers make grad f + lambda_c grad c + lambda_x = 0;
    // the QP's are their negatives.
    EXPECT_NEAR(q.rowDual[0], 1.6, 1e-6);
    EXPECT_NEAR(q.colDual[0], 0.0, 1e-6);
    EXPECT_NEAR(q.colDual[1], -1.2, 1e-6);
    for (int32_t b : q.basis) EXPECT_EQ(b, 3);
    EXPECT_GT(q.iterations, 0);

    // Four variables, two equality rows, a dense H: the KKT system
    // [H A^T; A 0] [x; y] = [-g; b] solved by elimination.
    Qp e;
    e.n = 4;
    e.m = 2;
    e.g = {1, -2, 0.5, 3};
    e.xlo.assign(4, -1e30);
    e.xup.assign(4, 1e30);
    e.clo = {1, -2};
    e.cup = {1, -2};
    e.Arow = {0, 0, 0, 1, 1};
    e.Acol = {0, 1, 2, 1, 3};
    e.Aval = {1, 1, 1, 1, -1};
    const double H[4][4] = {{4, 1, 0, 0.5}, {1, 3, 0.2, 0}, {0, 0.2, 2, 0.3}, {0.5, 0, 0.3, 5}};
    for (int i = 0; i < 4; ++i)
        for (int j = i; j < 4; ++j)
            if (H[i][j] != 0) {
                e.Hrow.push_back(i);
                e.Hcol.push_back(j);
                e.Hval.push_back(H[i][j]);
            }
    e.prepare();
    vc->pre_num_vars = 4;
    asWork(vc).qp.hessEntries = static_cast<int64_t>(e.Hval.size());
    ASSERT_EQ(e.solve(vc), 0) << out.text;
    std::vector<std::vector<double>> K(6, std::vector<double>(6, 0.0));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) K[i][j] = H[std::min(i, j)][std::max(i, j)];
    for (size_t k = 0; k < e.Aval.size(); ++k) {
        K[4 + e.Arow[k]][e.Acol[k]] = e.Aval[k];
        K[e.Acol[k]][4 + e.Arow[k]] = e.Aval[k];
    }
    std::vector<double> rhs = {-1, 2, -0.5, -3, 1, -2};
    const std::vector<double> sol = astest::denseSolve(K, rhs);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(e.x[j], sol[j], 1e-6) << j;
    // H x + g + A^T y = 0 with y the child's multipliers: rowDual = -y.
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(e.rowDual[i], -sol[4 + i], 1e-6) << i;
}

TEST_F(QpSubTest, LimitedMemoryChildTakesProductsWithZerosInTheFurtherColumns)
{
    // Before any pair the limited-memory matrix is I on the step columns:
    // min 1/2 (x0^2 + x1^2) - x0 - 2 x1 + x2 with x2 in [0, 5] (a further
    // column without curvature) gives (1, 2, 0).
    vc->hessopt_used = VR_HESSOPT_LBFGS;
    vc->pre_num_vars = 2;
    asWork(vc).qp.hessEntries = 0;
    Qp q;
    q.n = 3;
    q.m = 0;
    q.g = {-1, -2, 1};
    q.xlo = {-1e30, -1e30, 0};
    q.xup = {1e30, 1e30, 5};
    q.prepare();
    ASSERT_EQ(q.solve(vc), 0) << out.text;
    EXPECT_NEAR(q.x[0], 1.0, 1e-6);
    EXPECT_NEAR(q.x[1], 2.0, 1e-6);
    EXPECT_NEAR(q.x[2], 0.0, 1e-6);

    // With two pairs in the parent's store the child minimises with B:
    // x = -B^-1 g on the step columns (B read column by column through the
    // store's own product), the further column again at its bound.
    vrnMallocForActive(vc, 0, 0);
    ActiveWork *w = activeWork(vc);
    ASSERT_NE(w, nullptr);
    qnLbfgsMake(vc, &w->lbfgs, 2, 5);
    const double s1[] = {1, 0.5}, y1[] = {3, 1}, s2[] = {-0.5, 1}, y2[] = {-1, 2.5};
    ASSERT_EQ(qnLbfgsUpdate(vc, &w->lbfgs, s1, y1, 1, VR_BFGS_SCALING_DYNAMIC, nullptr), QN_LBFGS_ADDED);
    ASSERT_EQ(qnLbfgsUpdate(vc, &w->lbfgs, s2, y2, 2, VR_BFGS_SCALING_DYNAMIC, nullptr), QN_LBFGS_ADDED);
    std::vector<std::vector<double>> B(2, std::vector<double>(2));
    for (int j = 0; j < 2; ++j) {
        double e[2] = {0, 0}, col[2];
        e[j] = 1;
        getbv(vc, &w->lbfgs, e, col, nullptr);
        B[0][j] = col[0];
        B[1][j] = col[1];
    }
    const std::vector<double> want = astest::denseSolve(B, {1, 2});
    q.prepare();
    ASSERT_EQ(q.solve(vc), 0) << out.text;
    EXPECT_NEAR(q.x[0], want[0], 1e-6);
    EXPECT_NEAR(q.x[1], want[1], 1e-6);
    EXPECT_NEAR(q.x[2], 0.0, 1e-6);
    vrnDestroyAlgorithmWork(vc, &vc->active_work);
}

// The hook on its own: a parent, a stand-in child whose last direct step
// shifted its Hessian or not, and a record over a 2 x 2 Hessian.
class QpHookTest : public QpSubTest {
protected:
    void SetUp() override
    {
        QpSubTest::SetUp();
        child = vrtest::newCapturedCoreInstance(nullptr);
        child->algorithm_used = VR_ALG_BAR_DIRECT;
        rec.parent = vc;
        rec.n = 2;
        rec.g = g;
        rec.nnzH = 3;
        rec.Hrow = hr;
        rec.Hcol = hc;
        rec.Hval = hv;
        rec.hessBase = base;
        rec.hx = hx;
        asWork(vc).qp.hessEntries = 2;  // the third entry is a further column's
        asWork(vc).qp.shiftRaises = 0;
        asWork(vc).qp.shiftLowered = 1;
    }
    void TearDown() override
    {
        VRN_free(&child);
        QpSubTest::TearDown();
    }
    int step(bool sign)
    {
        child->s.bar_reg_delta = sign ? 1e-4 : 0.0;
        return qpCallbackNP(child, x, nullptr, &rec);
    }

    VR_context *child = nullptr;
    QPWrapperType rec;
    double g[2] = {1, -1}, hv[3] = {2, 0.5, 1e-8}, base[3] = {2, 0.5, 1e-8}, hx[2] = {}, x[2] = {1, 2};
    int32_t hr[3] = {0, 0, 1}, hc[3] = {0, 1, 1};
};

TEST_F(QpHookTest, ShiftRisesOnNonConvexitySinksWithoutAndStopsSinkingAfterSevenRaises)
{
    vc->feas_error = 2e-4;
    vc->opt_error = 3e-4;
    ASSERT_EQ(step(true), 0);
    EXPECT_EQ(asWork(vc).qp.hessShift, 3e-4);  // the parent's error, the first time
    EXPECT_EQ(asWork(vc).qp.shiftRaises, 1);   // it followed the initial "lowered"
    EXPECT_EQ(asWork(vc).qp.shiftLowered, 0);
    EXPECT_EQ(hv[0], 2 + 3e-4);
    EXPECT_EQ(hv[1], 0.5);   // off the diagonal
    EXPECT_EQ(hv[2], 1e-8);  // a further column's entry is never shifted
    // The child goes on with q and its gradient at x for the shifted H.
    const double hx0 = (2 + 3e-4) * 1 + 0.5 * 2, hx1 = 0.5 * 1 + 1e-8 * 2;
    EXPECT_DOUBLE_EQ(child->obj_value, 0.5 * (hx0 * 1 + hx1 * 2) + 1 - 2);

    ASSERT_EQ(step(false), 0);
    EXPECT_DOUBLE_EQ(asWork(vc).qp.hessShift, 3e-5);
    EXPECT_EQ(asWork(vc).qp.shiftLowered, 1);
    EXPECT_DOUBLE_EQ(hv[0], 2 + 3e-5);

    // Later raises multiply by 6; each raise after a lowering counts.
    ASSERT_EQ(step(true), 0);
    EXPECT_DOUBLE_EQ(asWork(vc).qp.hessShift, 18e-5);
    EXPECT_EQ(asWork(vc).qp.shiftRaises, 2);
    for (int r = 3; r <= 7; ++r) {
        step(false);
        step(true);
        EXPECT_EQ(asWork(vc).qp.shiftRaises, r);
    }
    const double kept = asWork(vc).qp.hessShift;
    ASSERT_EQ(step(false), 0);
    EXPECT_EQ(asWork(vc).qp.hessShift, kept);
    EXPECT_EQ(asWork(vc).qp.shiftLowered, 0);

    // From a zero shift with large errors the first raise is 1e-4.
    asWork(vc).qp.hessShift = 0.0;
    asWork(vc).qp.shiftRaises = 0;
    vc->feas_error = 1.0;
    step(true);
    EXPECT_EQ(asWork(vc).qp.hessShift, 1e-4);
}

TEST_F(QpHookTest, BfgsMatricesAreNeverShiftedAndTheParentsWordsAreKept)
{
    for (int32_t h : {VR_HESSOPT_BFGS, VR_HESSOPT_LBFGS}) {
        vc->hessopt_used = h;
        EXPECT_EQ(step(true), 0);
        EXPECT_EQ(asWork(vc).qp.hessShift, 0.0);
        EXPECT_EQ(hv[0], 2.0);
    }
    vc->hessopt_used = VR_HESSOPT_SR1;
    vc->s.return_code = -123;
    vc->s.eval_state = 4;
    EXPECT_EQ(step(true), 0);
    EXPECT_GT(asWork(vc).qp.hessShift, 0.0);
    EXPECT_EQ(vc->s.return_code, -123);
    EXPECT_EQ(vc->s.eval_state, 4);
    // Another algorithm of the child gives no sign: the shift only sinks.
    child->algorithm_used = VR_ALG_BAR_CG;
    const double before = asWork(vc).qp.hessShift;
    EXPECT_EQ(step(true), 0);
    EXPECT_DOUBLE_EQ(asWork(vc).qp.hessShift, 0.1 * before);
    // A stop of an enclosing run or of the parent stops the child.
    vc->time_limit_hit = 1;
    EXPECT_EQ(step(true), VR_RC_USER_TERMINATION);
    EXPECT_EQ(qpCallbackNP(child, x, nullptr, nullptr), VR_RC_CALLBACK_ERR);
}

TEST_F(QpHookTest, CallbacksApplyTheRecordsHessianAndRefuseOtherRequests)
{
    const double vec[] = {1, -1};
    double obj = 0, grad[2] = {}, hess[3] = {}, hvec[2] = {};
    EvalRequest req{};
    EvalResult res{};
    req.x = x;
    req.vec = vec;
    res.obj = &obj;
    res.objGrad = grad;
    res.hess = hess;
    res.hessVec = hvec;
    req.type = EVALFC;
    ASSERT_EQ(qpCallbackFC(child, nullptr, &req, &res, &rec), 0);
    // H x = (2 + 1, 0.5 + 2e-8) at x = (1, 2).
    EXPECT_DOUBLE_EQ(obj, 0.5 * (3 * 1 + (0.5 + 2e-8) * 2) + 1 - 2);
    req.type = EVALGA;
    ASSERT_EQ(qpCallbackGA(child, nullptr, &req, &res, &rec), 0);
    EXPECT_DOUBLE_EQ(grad[0], 4);
    EXPECT_DOUBLE_EQ(grad[1], 0.5 + 2e-8 - 1);
    req.type = EVALH;
    ASSERT_EQ(qpCallbackH(child, nullptr, &req, &res, &rec), 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(hess[k], hv[k]);
    req.type = EVALH_NO_F;
    ASSERT_EQ(qpCallbackH(child, nullptr, &req, &res, &rec), 0);
    for (double h : hess) EXPECT_EQ(h, 0.0);
    req.type = EVALHV_NO_F;
    hvec[0] = 5;
    ASSERT_EQ(qpCallbackH(child, nullptr, &req, &res, &rec), 0);
    EXPECT_EQ(hvec[0], 0.0);
    // Products come only with the limited-memory matrix (identity before
    // any pair here).
    vc->hessopt_used = VR_HESSOPT_LBFGS;
    req.type = EVALHV;
    ASSERT_EQ(qpCallbackH(child, nullptr, &req, &res, &rec), 0);
    EXPECT_EQ(hvec[0], 1.0);
    EXPECT_EQ(hvec[1], -1.0);
    vc->hessopt_used = VR_HESSOPT_EXACT;
    EXPECT_EQ(qpCallbackH(child, nullptr, &req, &res, &rec), VR_RC_CALLBACK_ERR);
    EXPECT_EQ(rec.pendingCode, VR_RC_INTERNAL_ERROR);
    rec.pendingCode = 0;
    // Wrong requests and a missing record.
    testing::internal::CaptureStdout();
    req.type = EVALGA;
    EXPECT_EQ(qpCallbackFC(child, nullptr, &req, &res, &rec), VR_RC_CALLBACK_ERR);
    req.type = EVALFC;
    EXPECT_EQ(qpCallbackGA(child, nullptr, &req, &res, &rec), VR_RC_CALLBACK_ERR);
    EXPECT_EQ(qpCallbackH(child, nullptr, &req, &res, &rec), VR_RC_CALLBACK_ERR);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("*** callbackEvalFC incorrectly called with eval type 2\n"), std::string::npos);
    EXPECT_NE(said.find("*** callbackEvalGA incorrectly called with eval type 1\n"), std::string::npos);
    EXPECT_NE(said.find("*** callbackEvalH incorrectly called with eval type 1\n"), std::string::npos);
    EXPECT_EQ(qpCallbackFC(child, nullptr, &req, &res, nullptr), VR_RC_CALLBACK_ERR);
    // The feasibility mode has no quadratic term.
    asWork(vc).lp.steerPhase = 2;
    ASSERT_EQ(qpCallbackFC(child, nullptr, &req, &res, &rec), 0);
    EXPECT_DOUBLE_EQ(obj, 1 - 2);
}

TEST_F(QpSubTest, NonConvexQpShiftsTheHessianThroughTheChild)
{
    // min -1/2 x0^2 + 1/2 x1^2 + x1 over the box [-1, 2]^2: the child's
    // direct steps need a shift, which the hook takes up. The optimum is
    // (2, -1) from the start (0.5, 0.5).
    Qp q;
    q.n = 2;
    q.m = 0;
    q.g = {0, 1};
    q.xlo = {-1, -1};
    q.xup = {2, 2};
    q.Hrow = {0, 1};
    q.Hcol = {0, 1};
    q.Hval = {-1, 1};
    q.prepare();
    q.x = {0.5, 0.5};
    vc->hessopt_used = VR_HESSOPT_SR1;
    EXPECT_EQ(q.solve(vc), 0);
    EXPECT_NEAR(q.x[0], 2.0, 1e-6);
    EXPECT_GT(asWork(vc).qp.hessShift, 0.0);
    // The child converged on a shifted Hessian, x1 = -1 / (1 + s) for a shift
    // s the hook held at the time (raised to at most 1e-3 here, then lowered
    // by ten at each later iteration).
    EXPECT_LT(q.x[1], -1.0 / (1.0 + 1e-3));
    EXPECT_GE(q.x[1], -1.0 - 1e-9);
    EXPECT_DOUBLE_EQ(q.Hval[1], 1 + asWork(vc).qp.hessShift);
    EXPECT_DOUBLE_EQ(q.Hval[0], -1 + asWork(vc).qp.hessShift);
}

double ascent(VR_context *, const double *) { return 1.0; }
double descent(VR_context *, const double *) { return -1.0; }

SlqpQpStep stepOf(Qp &q, int n0)
{
    SlqpQpStep s;
    s.cols = q.n;
    s.rows = q.m;
    s.n0 = n0;
    s.cost = q.g.data();
    s.colLo = q.xlo.data();
    s.colUp = q.xup.data();
    s.rowLo = q.clo.data();
    s.rowUp = q.cup.data();
    s.nnzA = static_cast<int64_t>(q.Aval.size());
    s.Acol = q.Acol.data();
    s.Arow = q.Arow.data();
    s.Aval = q.Aval.data();
    s.hessNnz = static_cast<int64_t>(q.Hval.size());
    s.hessRow = q.Hrow.data();
    s.hessCol = q.Hcol.data();
    s.hessVal = q.Hval.data();
    s.basis = q.basis.data();
    s.x = q.x.data();
    s.rowDuals = q.rowDual.data();
    s.colDuals = q.colDual.data();
    return s;
}

TEST_F(QpSubTest, AStepIsTakenOnlyFromASolvedQpThatDescends)
{
    Qp q = boundAndRowQp();
    SlqpQpStep s = stepOf(q, 2);
    s.directDeriv = descent;
    asWork(vc).merit.sqpPass = asWork(vc).eqpStep.sqpTry = 1;
    vc->merit_penalty = 100;
    asWork(vc).merit.penaltyPrev = 10;
    EXPECT_EQ(slqpQPStep(vc, s), SLQP_QP_STEP);
    EXPECT_EQ(asWork(vc).lp.qpStatus, 0);
    EXPECT_EQ(asWork(vc).qp.statusWord, 0);
    EXPECT_NEAR(q.x[0], 1.8, 1e-6);
    EXPECT_EQ(asWork(vc).qp.hessEntries, 2);

    EXPECT_EQ(asWork(vc).merit.sqpPass, 1);
    EXPECT_EQ(vc->merit_penalty, 100.0);

    // No descent: back to the LP path (outside the mixed-integer mode), with
    // the SQP try given up and the pass's first penalty.
    q.prepare();
    s.directDeriv = ascent;
    EXPECT_EQ(slqpQPStep(vc, s), SLQP_QP_FALL_BACK);
    EXPECT_EQ(asWork(vc).merit.sqpPass, 0);
    EXPECT_EQ(asWork(vc).eqpStep.sqpTry, 0);
    EXPECT_EQ(vc->merit_penalty, 10.0);
    asWork(vc).shape.misqp = 1;
    q.prepare();
    s.iterations = -7;
    EXPECT_EQ(slqpQPStep(vc, s), SLQP_QP_STEP);
    EXPECT_EQ(s.iterations, -7);  // a mixed-integer child's iterations are not read
    asWork(vc).shape.misqp = 0;

    // The feasibility phase takes the QP step as it is.
    asWork(vc).lp.steerPhase = 2;
    q.prepare();
    EXPECT_EQ(slqpQPStep(vc, s), SLQP_QP_STEP);
    EXPECT_EQ(asWork(vc).qp.hessEntries, 0);
    asWork(vc).lp.steerPhase = 1;

    // An infeasible QP (x0 + x1 >= 4 with both in [0, 1]) is no step: the
    // word says infeasible and x stays where the pass stood.
    q.xlo = {0, 0};
    q.xup = {1, 1};
    q.prepare();
    q.x = {0.25, 0.5};
    s = stepOf(q, 2);
    s.directDeriv = descent;
    asWork(vc).merit.sqpPass = 1;
    EXPECT_EQ(slqpQPStep(vc, s), SLQP_QP_FALL_BACK);
    EXPECT_EQ(slqpQPStatusWord(asWork(vc).lp.qpStatus), 4) << asWork(vc).lp.qpStatus;
    EXPECT_EQ(asWork(vc).qp.statusWord, 4);
    EXPECT_EQ(asWork(vc).merit.sqpPass, 0);
    EXPECT_EQ(q.x[0], 0.25);
    EXPECT_EQ(q.x[1], 0.5);
}

TEST_F(QpSubTest, StopsAndInternalErrorsPassOnAfterTheChildIsFreed)
{
    // A stop of the parent reaches the child's first evaluation: -504 ends
    // the parent's solve through its return code.
    Qp q = boundAndRowQp();
    SlqpQpStep s = stepOf(q, 2);
    s.directDeriv = descent;
    vc->time_limit_hit = 1;
    EXPECT_EQ(slqpQPStep(vc, s), SLQP_QP_STOP);
    EXPECT_EQ(asWork(vc).lp.qpStatus, VR_RC_USER_TERMINATION);
    EXPECT_EQ(vc->s.return_code, VR_RC_USER_TERMINATION);
    vc->time_limit_hit = 0;
    vc->s.return_code = 0;

    // A Hessian option the SQP path never runs with is an internal error.
    vc->hessopt_used = VR_HESSOPT_PRODUCT_FINDIFF;
    q.prepare();
    int code = 0;
    try {
        (void)q.solve(vc);
    } catch (const VrnUnwind &u) {
        code = u.code;
    }
    EXPECT_EQ(code, VR_RC_INTERNAL_ERROR);
    EXPECT_NE(out.text.find("ERROR: THIS SQP HESSOPT NOT YET IMPLEMENTED!!!"), std::string::npos);

    // A public call that refuses while loading: its code, and no step.
    vc->hessopt_used = VR_HESSOPT_EXACT;
    q.prepare();
    q.xlo[0] = std::nan("");
    EXPECT_EQ(q.solve(vc), VR_RC_BAD_VAR_BOUNDS);
    s = stepOf(q, 2);
    s.directDeriv = descent;
    EXPECT_EQ(slqpQPStep(vc, s), SLQP_QP_FALL_BACK);
    EXPECT_EQ(asWork(vc).qp.statusWord, 3);

    // Unknown solvers solve nothing.
    vc->hessopt_used = VR_HESSOPT_EXACT;
    EXPECT_EQ(QPsolve(vc, 2, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(QPsolve(vc, 7, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              -1);
    EXPECT_NE(out.text.find("qpOASES SOLVER not enabled.\n"), std::string::npos);
    EXPECT_NE(out.text.find("BAD QP SOLVER!\n"), std::string::npos);
}

// Every allocation of one QP step fails in turn, in the parent or in the
// child: the step either completes or passes -503 on, and the sanitizer's
// leak check at exit finds no child, record or buffer left behind.
TEST_F(QpSubTest, AllocationFailuresAnywhereLeaveNothingBehind)
{
    int failures = 0;
    for (int64_t k = 1; k < 20000; ++k) {
        Qp q = boundAndRowQp();
        SlqpQpStep s = stepOf(q, 2);
        s.directDeriv = descent;
        vc->s.return_code = 0;
        vrnTestFailAllocAfter(k);
        int code = 0;
        SlqpQpOutcome r = SLQP_QP_FALL_BACK;
        try {
            r = slqpQPStep(vc, s);
        } catch (const VrnUnwind &u) {
            code = u.code;
        }
        vrnTestFailAllocAfter(0);
        if (code == 0 && r == SLQP_QP_STEP && asWork(vc).lp.qpStatus == 0) {
            EXPECT_NEAR(q.x[0], 1.8, 1e-6);
            break;
        }
        if (code != 0) {
            EXPECT_EQ(code, VR_RC_OUT_OF_MEMORY) << k;
            ++failures;
        } else {
            // The child could not be made, or failed without unwinding:
            // never a step.
            EXPECT_EQ(r, SLQP_QP_FALL_BACK) << k << " " << asWork(vc).lp.qpStatus;
        }
    }
    EXPECT_GT(failures, 0);
}

}  // namespace

// The barrier problem built from a solver problem written straight into the
// instance: dimensions, row maps, barrier values, Jacobian, Hessian product
// and the undefined start, on HS071, a bound-heavy and a fixed-variable
// problem.
#include "interior/barrier_problem.h"

namespace {

using namespace bartest;

TEST_F(BarrierTest, DimensionsAndRowMaps)
{
    struct Case {
        const char *name;
        Problem p;
        int32_t numX, numSlacks, numExtraVars, numExtraRows, numEq, numRows, dim, total;
        std::vector<int32_t> colMap, rowSide, boundVar, boundIsLower, fixedVar;
    };
    const Case cases[] = {
        // HS071: one equality (row 0), one lower inequality (row 1), 8 bound rows.
        {"hs071",
         hs071(),
         4,
         1,
         8,
         0,
         1,
         2,
         13,
         10,
         {1, 0},
         {0, 0, 0, 1, 0, 1, 0, 1, 0, 1},
         {0, 0, 1, 1, 2, 2, 3, 3},
         {1, 0, 1, 0, 1, 0, 1, 0},
         {}},
        // Equality row 3 first; rows 0, 1, 2 are inequalities 1..3; bound rows
        // x0 lower, x1 upper, x2 lower and upper; x3 free.
        {"boundHeavy",
         boundHeavy(),
         4,
         3,
         4,
         0,
         1,
         4,
         11,
         8,
         {1, 2, 3, 0},
         {0, 1, 0, 0, 0, 1, 0, 1},
         {0, 1, 2, 2},
         {1, 0, 1, 0},
         {}},
        // x0 fixed (one fixed row, no bound row), x1 two bound rows.
        {"fixedVar", fixedVar(), 2, 1, 2, 1, 0, 1, 5, 4, {0}, {0, 0, 0, 1}, {1, 1}, {1, 0}, {0}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(load(k.p), 0);
        EXPECT_EQ(w->numX, k.numX);
        EXPECT_EQ(w->numSlacks, k.numSlacks);
        EXPECT_EQ(w->numExtraVars, k.numExtraVars);
        EXPECT_EQ(w->numExtraRows, k.numExtraRows);
        EXPECT_EQ(w->numEq, k.numEq);
        EXPECT_EQ(w->numRows, k.numRows);
        EXPECT_EQ(w->dim, k.dim);
        EXPECT_EQ(w->numConsTotal, k.total);
        EXPECT_EQ(std::vector<int32_t>(w->colMap, w->colMap + w->m), k.colMap);
        EXPECT_EQ(std::vector<int32_t>(w->rowSide, w->rowSide + w->numConsTotal), k.rowSide);
        EXPECT_EQ(std::vector<int32_t>(w->boundVar, w->boundVar + w->numExtraVars), k.boundVar);
        EXPECT_EQ(std::vector<int32_t>(w->boundIsLower, w->boundIsLower + w->numExtraVars), k.boundIsLower);
        EXPECT_EQ(std::vector<int32_t>(w->fixedVar, w->fixedVar + w->numExtraRows), k.fixedVar);
        // Only feasible mode reads each row's constraint: made where a run
        // can start it (here through honoured constraints).
        EXPECT_EQ(w->rowCon, nullptr);
        vrnDestroyAlgorithmWork(vc, &vc->barrier_work);
        TearDown();
        SetUp();
        vc->con_honorbnds_given = 1;
        ASSERT_EQ(load(k.p), 0);
        ASSERT_NE(w->rowCon, nullptr);
        std::vector<int32_t> rowCon(static_cast<size_t>(w->numConsTotal), -1);
        for (int32_t i = 0; i < w->m; ++i) rowCon[k.colMap[i]] = i;
        EXPECT_EQ(std::vector<int32_t>(w->rowCon, w->rowCon + w->numConsTotal), rowCon);
        vrnDestroyAlgorithmWork(vc, &vc->barrier_work);
        TearDown();
        SetUp();
    }
}

// Values worked by hand at the start points (mu 0.1, least slack 0.01).
TEST_F(BarrierTest, ValuesAtTheStartByHand)
{
    const double mu = 0.1, f0 = 0.01;
    {
        SCOPED_TRACE("hs071");
        ASSERT_EQ(load(hs071()), 0);
        // f = 1*1*(1+5+5) + 5 = 16; c = (25, 52).
        // Slacks: row 1: max(0.01, 25 - 25); bounds (x-1, 5-x): x = 1,5,5,1.
        const Vec s = {f0, f0, 4, 4, f0, 4, f0, f0, 4};
        for (size_t k = 0; k < s.size(); ++k) EXPECT_DOUBLE_EQ(w->z[4 + k], s[k]) << k;
        double logs = 0;
        for (double v : s) logs += std::log(v);
        EXPECT_DOUBLE_EQ(w->fobj, 16.0);
        EXPECT_NEAR(w->fval, 16.0 - mu * logs, 1e-12);
        const Vec cbHand = {12, -f0, -f0, 0, 0, -f0, 0, -f0, -f0, 0};
        const Vec diffHand = {0, 0, 0, -4, 4, 0, 4, 0, 0, -4};
        for (size_t r = 0; r < cbHand.size(); ++r) EXPECT_NEAR(w->consValues[r], cbHand[r], 1e-14) << r;
        for (size_t r = 1; r < diffHand.size(); ++r) EXPECT_NEAR(w->boundDiff[r], diffHand[r], 1e-14) << r;
        // Row 1 (25 >= 25) and the four bounds met with equality are at their bound.
        EXPECT_EQ(w->numAtBound, 5);
        vrnDestroyAlgorithmWork(vc, &vc->barrier_work);
        TearDown();
        SetUp();
    }
    {
        SCOPED_TRACE("boundHeavy");
        ASSERT_EQ(load(boundHeavy()), 0);
        // x = (0.5, 1, 1.5, 2): c = (1.5, 3, -1.5, 2.5), f = 0.25 + 1.5 + e^2.
        // Row 1 (c0 <= 4, upper side): s = 2.5, diff = -2.5, c_b = 2.5 - 2.5 = 0.
        // Row 2 (1 <= c1 <= 6, lower side): s = 2, diff = 2, c_b = 0.
        // Row 3 (free): s = 0.01, c_b = c2 = -1.5, diff untouched.
        // Row 0 (equality c3 = 1): c_b = 2.5 - 1 = 1.5.
        // Bounds: x0 >= 0: 0.5; x1 <= 3: 2; x2 >= -1: 2.5; x2 <= 2: 0.5.
        const Vec s = {2.5, 2, f0, 0.5, 2, 2.5, 0.5};
        for (size_t k = 0; k < s.size(); ++k) EXPECT_DOUBLE_EQ(w->z[4 + k], s[k]) << k;
        double logs = 0;
        for (double v : s) logs += std::log(v);
        const double f = 0.25 + 1.5 + std::exp(2.0);
        EXPECT_NEAR(w->fval, f - mu * logs, 1e-12);
        const Vec cbHand = {1.5, 0, 0, -1.5, 0, 0, 0, 0};
        for (size_t r = 0; r < cbHand.size(); ++r) EXPECT_NEAR(w->consValues[r], cbHand[r], 1e-14) << r;
        const Vec diffHand = {-2.5, 2};
        EXPECT_DOUBLE_EQ(w->boundDiff[1], diffHand[0]);
        EXPECT_DOUBLE_EQ(w->boundDiff[2], diffHand[1]);
        EXPECT_DOUBLE_EQ(w->boundDiff[4], 0.5);
        EXPECT_DOUBLE_EQ(w->boundDiff[5], 1 - 3);
        EXPECT_DOUBLE_EQ(w->boundDiff[6], 2.5);
        EXPECT_DOUBLE_EQ(w->boundDiff[7], -0.5);
        EXPECT_EQ(w->numAtBound, 0);
        vrnDestroyAlgorithmWork(vc, &vc->barrier_work);
        TearDown();
        SetUp();
    }
    {
        SCOPED_TRACE("fixedVar");
        ASSERT_EQ(load(fixedVar()), 0);
        // x = (2, 0.75): c = 1.5 -> s = 1, c_b = 0; fixed row 2 - 2 = 0;
        // bounds of x1: 0.75 and 0.25.
        const Vec s = {1, 0.75, 0.25};
        for (size_t k = 0; k < s.size(); ++k) EXPECT_DOUBLE_EQ(w->z[2 + k], s[k]) << k;
        EXPECT_NEAR(w->fval, 2 * 0.5625 - mu * (std::log(0.75) + std::log(0.25)), 1e-12);
        for (int32_t r = 0; r < 4; ++r) EXPECT_NEAR(w->consValues[r], 0.0, 1e-15) << r;
        EXPECT_DOUBLE_EQ(w->fixedValue[0], 2.0);
    }
}

// Each Jacobian column equals the central difference of c_b; slack columns
// are taken in the scaled form (a relative move s (1 + h)).
TEST_F(BarrierTest, JacobianMatchesCentralDifferences)
{
    const std::function<Problem()> makers[] = {hs071, boundHeavy, fixedVar};
    for (const auto &make : makers) {
        ASSERT_EQ(load(make()), 0);
        const int32_t D = w->dim, M = w->numConsTotal;
        // Move x off the bounds so that differences are smooth.
        std::vector<std::vector<double>> dense(static_cast<size_t>(M), Vec(static_cast<size_t>(D), 0.0));
        for (int64_t e = 0; e < w->nnz; ++e) dense[w->jacRow[e]][w->jacCol[e]] += w->jacValues[e];
        const Vec z0 = zNow();
        const double h = 1e-6;
        for (int32_t j = 0; j < D; ++j) {
            Vec zp = z0, zm = z0;
            const double scale = j < w->numX ? 1.0 : z0[j];
            zp[j] += h * scale;
            zm[j] -= h * scale;
            const Vec cp = cb(zp), cm = cb(zm);
            for (int32_t r = 0; r < M; ++r)
                EXPECT_NEAR(dense[r][j], (cp[r] - cm[r]) / (2 * h), 1e-6 * (1 + std::fabs(dense[r][j])))
                    << "row " << r << " col " << j;
        }
        vrnDestroyAlgorithmWork(vc, &vc->barrier_work);
        TearDown();
        SetUp();
    }
}

// Gradient entries: objective gradient on x, -mu on every slack.
TEST_F(BarrierTest, GradientMatchesCentralDifferencesOfPhi)
{
    ASSERT_EQ(load(boundHeavy()), 0);
    const Vec z0 = zNow();
    auto phi = [&](const Vec &z) {
        Vec x(z.begin(), z.begin() + w->n), c = prob.c(x), o(static_cast<size_t>(w->numConsTotal));
        double fobj = 0, ph = 0;
        barrierFormFC(vc, w, z.data(), c.data(), prob.f(x), w->mu, &fobj, &ph, o.data());
        return ph;
    };
    const double h = 1e-6;
    for (int32_t j = 0; j < w->dim; ++j) {
        Vec zp = z0, zm = z0;
        const double scale = j < w->numX ? 1.0 : z0[j];
        zp[j] += h * scale;
        zm[j] -= h * scale;
        EXPECT_NEAR(w->grad[j], (phi(zp) - phi(zm)) / (2 * h), 1e-6) << j;
    }
    EXPECT_DOUBLE_EQ(w->gradNorm, std::exp(2.0));
}

// H v for the explicit Hessian: the x block from the solver Hessian (one
// triangle), each slack weighted by lambda s; checked against the dense
// matrix written by hand.
TEST_F(BarrierTest, HessianProductEqualsDenseProduct)
{
    ASSERT_EQ(load(hs071()), 0);
    // Upper triangle of a symmetric 4x4 matrix.
    const std::vector<int32_t> r1 = {0, 0, 0, 1, 2, 3, 1};
    const std::vector<int32_t> r2 = {0, 1, 3, 1, 2, 3, 2};
    const Vec hv = {2, 1, -1, 3, 4, 5, 0.5};
    vc->pre_hess_nnz = 7;
    ints(&vc->pre_hess_index_vars1, r1);
    ints(&vc->pre_hess_index_vars2, r2);
    dbl(&vc->pre_hess_values, hv);
    double Hd[4][4] = {{2, 1, 0, -1}, {1, 3, 0.5, 0}, {0, 0.5, 4, 0}, {-1, 0, 0, 5}};
    // The solver Hessian is taken as it stands: mark it constant (a QP
    // evaluated before) and relaxed so that no routine is called.
    const int32_t D = w->dim, M = w->numConsTotal;
    Vec lambda(static_cast<size_t>(M));
    for (int32_t r = 0; r < M; ++r) lambda[r] = r == 3 ? 0.0 : 0.5 + 0.25 * r;  // one zero multiplier
    // Slack weights without a Hessian request.
    vc->is_lp = 1;
    ASSERT_EQ(barrierComputeH(vc, w, VRN_STATE_EVAL_H, w->z, lambda.data()), 0);
    Vec v(static_cast<size_t>(D)), outv(static_cast<size_t>(D));
    for (int32_t j = 0; j < D; ++j) v[j] = 1.0 + 0.1 * j;
    for (int32_t opt : {VR_HESSOPT_EXACT, VR_HESSOPT_BFGS, VR_HESSOPT_SR1}) {
        vc->hessopt_used = opt;
        ASSERT_EQ(barrierComputeHv(vc, w, w->z, lambda.data(), v.data(), outv.data()), 0);
        for (int32_t i = 0; i < 4; ++i) {
            double s = 0;
            for (int32_t j = 0; j < 4; ++j) s += Hd[i][j] * v[j];
            EXPECT_NEAR(outv[i], s, 1e-14) << i;
        }
        // Inequality slack (row 1) then the bound slacks (rows 2..9).
        for (int32_t q = 0; q < w->numS; ++q) {
            const int32_t row = q == 0 ? 1 : 1 + q;
            const double s = w->z[4 + q], l = lambda[row];
            const double sigma = l * s > 0 ? l * s : 2.220446049250313e-16;
            EXPECT_DOUBLE_EQ(outv[4 + q], sigma * v[4 + q]) << q;
        }
    }
    // A zero multiplier gives the least weight.
    EXPECT_DOUBLE_EQ(w->slackSigma[2], 2.220446049250313e-16);
}

TEST_F(BarrierTest, UndefinedObjectiveAtTheStartStops)
{
    Problem p = hs071();
    p.f = [](const Vec &) { return std::numeric_limits<double>::quiet_NaN(); };
    const auto c = p.c;
    // A constraint undefined too: the objective is reported.
    p.c = [c](const Vec &x) {
        Vec v = c(x);
        v[1] = std::numeric_limits<double>::infinity();
        return v;
    };
    EXPECT_EQ(load(p), -1);
    EXPECT_EQ(vc->s.return_code, VR_RC_EVAL_ERR);
    EXPECT_EQ(vc->s.eval_state, VRN_STATE_DONE);
    EXPECT_EQ(vc->s.eval_error, 0);
    EXPECT_EQ(out.text,
              "ERROR: Objective function undefined at the initial point.\n"
              "       Please choose an initial point where the objective is defined.\n");
    vrnDestroyAlgorithmWork(vc, &vc->barrier_work);
    TearDown();
    SetUp();
    Problem q = hs071();
    const auto c2 = q.c;
    q.c = [c2](const Vec &x) {
        Vec v = c2(x);
        v[1] = std::numeric_limits<double>::quiet_NaN();
        return v;
    };
    EXPECT_EQ(load(q), -1);
    EXPECT_EQ(vc->s.return_code, VR_RC_EVAL_ERR);
    EXPECT_NE(out.text.find("ERROR: Constraint c[1] is undefined at the initial point."), std::string::npos);
}

// A slack whose step is -1 or less lands on the floor.
TEST_F(BarrierTest, UpdateIterateFloorsSlacks)
{
    ASSERT_EQ(load(fixedVar()), 0);
    Vec step(static_cast<size_t>(w->dim), 0.0), pt = zNow();
    step[0] = 0.5;
    step[2] = -1.0;
    step[3] = -3.0;
    step[4] = 1.0;
    barrierUpdateIterate(vc, w, step.data(), pt.data());
    EXPECT_DOUBLE_EQ(pt[0], 2.5);
    EXPECT_DOUBLE_EQ(pt[2], 5e-16);
    EXPECT_DOUBLE_EQ(pt[3], 5e-16);
    EXPECT_DOUBLE_EQ(pt[4], 0.5);
}

}  // namespace

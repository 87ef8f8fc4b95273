// Second-order cone programs through VR_solve with their cones kept as
// cones (the conic barrier), against optima worked out by hand, beside the
// quadratic reformulation of the same models (bar_conic_enable none): a
// table of models, each solved both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "interior/cone_setup.h"
#include "vorano.h"

namespace {

using Vec = std::vector<double>;
using IVec = std::vector<int>;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class SocpSolve : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override { return {{"outlev", 1}}; }
    void norm(int con, int coords, const IVec &rows, const IVec &vars, const Vec &coefs, const Vec &b = {})
    {
        ASSERT_EQ(VR_add_con_L2norm(vc, con, coords, static_cast<int64_t>(rows.size()), rows.data(), vars.data(),
                                    coefs.data(), b.empty() ? nullptr : b.data()),
                  0);
    }
    void objective(const Vec &c)
    {
        for (int j = 0; j < static_cast<int>(c.size()); ++j)
            if (c[j] != 0.0) {
                ASSERT_EQ(VR_add_obj_linear_term(vc, j, c[j]), 0);
            }
    }
    void linear(int con, int var, double coef) { ASSERT_EQ(VR_add_con_linear_term(vc, con, var, coef), 0); }
    void quad(int con, int a, int b, double coef) { ASSERT_EQ(VR_add_con_quadratic_term(vc, con, a, b, coef), 0); }
    void fresh(int conic, int32_t threads = 0)
    {
        VR_free(&vc);
        out.text.clear();
        vc = make(&out);
        for (const auto &[name, value] : optionOverrides()) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "bar_conic_enable", conic), 0);
        if (threads > 0) {
            ASSERT_EQ(VR_set_int_param_by_name(vc, "conic_numthreads", threads), 0);
        }
    }
    struct Result {
        int rc = 0, iters = 0;
        double obj = NAN;
        Vec x, lambda;  // lambda: constraint multipliers, then bound multipliers
    };
    Result solve()
    {
        Result r;
        int n = 0, m = 0;
        VR_get_number_vars(vc, &n);
        VR_get_number_cons(vc, &m);
        r.x.assign(static_cast<size_t>(n), NAN);
        r.lambda.assign(static_cast<size_t>(n + m), NAN);
        r.rc = VR_solve(vc);
        int status = 0;
        VR_get_solution(vc, &status, &r.obj, r.x.data(), r.lambda.data());
        VR_get_number_iters(vc, &r.iters);
        return r;
    }

public:
    // The models of the table, each defined on a fresh instance.
    void unitDisc()
    {
        // min x + y s.t. |(x, y)| <= 1: (-1, -1) / sqrt 2, -sqrt 2.
        addVars(2);
        addCons(1);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
        norm(0, 2, {0, 1}, {0, 1}, {1.0, 1.0});
        objective({1.0, 1.0});
    }

    void portfolio()
    {
        // max w1 + 2 w2 with w1 + w2 = 1, w >= 0 and the risk cone
        // |(w1, 2 w2)| <= 1 (standard deviations 1 and 2, no correlation):
        // (1 - w2)^2 + 4 w2^2 <= 1 gives w2 <= 0.4, so the best return is 1.4.
        addVars(2);
        addCons(2);
        for (int j : {0, 1}) ASSERT_EQ(VR_set_var_lobnd(vc, j, 0.0), 0);
        linear(0, 0, 1.0);
        linear(0, 1, 1.0);
        ASSERT_EQ(VR_set_con_lobnd(vc, 0, 1.0), 0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 1, 1.0), 0);
        norm(1, 2, {0, 1}, {0, 1}, {1.0, 2.0});
        objective({-1.0, -2.0});
    }

    void rotated()
    {
        // min u + v s.t. x^2 <= u v, x >= 1, u, v >= 0: u v >= 1 gives 2 at
        // u = v = x = 1 (a rotated cone of the quadratic store).
        addVars(3);
        addCons(1);
        ASSERT_EQ(VR_set_var_lobnd(vc, 0, 1.0), 0);
        for (int j : {1, 2}) ASSERT_EQ(VR_set_var_lobnd(vc, j, 0.0), 0);
        quad(0, 0, 0, 1.0);
        quad(0, 1, 2, -1.0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 0.0), 0);
        objective({0.0, 1.0, 1.0});
    }

    void robustLp()
    {
        // max x1 + x2 s.t. (a + u)^T x <= 1 for every |u| <= 1, a = (1, 1),
        // i.e. x1 + x2 + |(x1, x2)| <= 1, and x1 <= 0.2: along x1 = c the best
        // x2 is (1 - 2c) / (2 (1 - c)), rising in c up to 1 - 1/sqrt 2, so
        // c = 0.2, x2 = 0.375 and the optimum is -0.575.
        addVars(2);
        addCons(1);
        ASSERT_EQ(VR_set_var_upbnd(vc, 0, 0.2), 0);
        linear(0, 0, 1.0);
        linear(0, 1, 1.0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
        norm(0, 2, {0, 1}, {0, 1}, {1.0, 1.0});
        objective({-1.0, -1.0});
    }

    void normMin()
    {
        // min |A x - b| with A = [1 0; 0 1; 1 1], b = (1, 1, 0): the least
        // squares point (1/3, 1/3) leaves (-2/3, -2/3, 2/3), norm 2 / sqrt 3;
        // epigraph form -s + |A x - b| <= 0, min s.
        addVars(3);
        addCons(1);
        linear(0, 2, -1.0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 0.0), 0);
        norm(0, 3, {0, 1, 2, 2}, {0, 1, 0, 1}, {1.0, 1.0, 1.0, 1.0}, {-1.0, -1.0, 0.0});
        objective({0.0, 0.0, 1.0});
    }

    void shiftedNorm()
    {
        // min x2 s.t. |(x0 - 1, x1 - 2)| <= x2 and x0 + x1 >= 5: the point of
        // the half-plane nearest (1, 2) is (2, 3) at distance sqrt 2.
        addVars(3);
        addCons(2);
        linear(0, 2, -1.0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 0.0), 0);
        norm(0, 2, {0, 1}, {0, 1}, {1.0, 1.0}, {-1.0, -2.0});
        linear(1, 0, 1.0);
        linear(1, 1, 1.0);
        ASSERT_EQ(VR_set_con_lobnd(vc, 1, 5.0), 0);
        objective({0.0, 0.0, 1.0});
    }

    void squaresBelowSquare()
    {
        // min t s.t. x0^2 + x1^2 - t^2 <= 0, x0 + x1 >= 2, t >= 0 (a cone of
        // the quadratic store): (1, 1, sqrt 2).
        addVars(3);
        addCons(2);
        ASSERT_EQ(VR_set_var_lobnd(vc, 2, 0.0), 0);
        quad(0, 0, 0, 1.0);
        quad(0, 1, 1, 1.0);
        quad(0, 2, 2, -1.0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 0.0), 0);
        linear(1, 0, 1.0);
        linear(1, 1, 1.0);
        ASSERT_EQ(VR_set_con_lobnd(vc, 1, 2.0), 0);
        objective({0.0, 0.0, 1.0});
    }

    void coneAndQuadratic()
    {
        // max x + y s.t. |(x, y)| <= 1 and the non-convex x y <= 0.25: with
        // (x + y)^2 = x^2 + y^2 + 2 x y <= 1.5 the optimum is -sqrt 1.5, at
        // x^2 + y^2 = 1, x y = 0.25.
        addVars(2);
        addCons(2);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
        norm(0, 2, {0, 1}, {0, 1}, {1.0, 1.0});
        quad(1, 0, 1, 1.0);
        ASSERT_EQ(VR_set_con_upbnd(vc, 1, 0.25), 0);
        objective({-1.0, -1.0});
        ASSERT_EQ(VR_set_var_lobnd(vc, 0, 0.0), 0);
        ASSERT_EQ(VR_set_var_lobnd(vc, 1, 0.0), 0);
    }
};

struct Model {
    const char *name;
    void (SocpSolve::*define)();
    double optimum;
};

const Model kModels[] = {
    {"unit disc", &SocpSolve::unitDisc, -std::sqrt(2.0)},
    {"portfolio with a risk cone", &SocpSolve::portfolio, -1.4},
    {"rotated cone", &SocpSolve::rotated, 2.0},
    {"robust LP", &SocpSolve::robustLp, -0.575},
    {"norm minimisation", &SocpSolve::normMin, 2.0 / std::sqrt(3.0)},
    {"cone and a non-convex quadratic", &SocpSolve::coneAndQuadratic, -std::sqrt(1.5)},
};

TEST_F(SocpSolve, TableSolvesWithConesKept)
{
    for (const Model &m : kModels) {
        SCOPED_TRACE(m.name);
        int iters[2] = {0, 0};
        for (int conic : {VR_BAR_CONIC_ENABLE_SOC, VR_BAR_CONIC_ENABLE_NONE}) {
            fresh(conic);
            (this->*m.define)();
            const Result r = solve();
            EXPECT_EQ(r.rc, 0) << out.text;
            EXPECT_NEAR(r.obj, m.optimum, 1e-6) << out.text;
            if (conic == VR_BAR_CONIC_ENABLE_SOC) {
                EXPECT_TRUE(has(out.text, "second order cone constraint")) << out.text;
                EXPECT_FALSE(has(out.text, "Restarting (without cone identification)")) << out.text;
            }
            iters[conic == VR_BAR_CONIC_ENABLE_SOC ? 0 : 1] = r.iters;
        }
        std::printf("[ socp ] %-34s cones %3d iterations, reformulation %3d iterations\n", m.name, iters[0], iters[1]);
    }
}

// A cone row reports the multiplier of the user's constraint, whichever way
// the cone is solved: grad f + sum lambda_i grad c_i + z = 0 (vorano.h).
// Worked by hand at the optima:
//  - shifted norm, c_0 = -x2 + |(x0 - 1, x1 - 2)|, grad (1/r2, 1/r2, -1):
//    lambda_0 = 1, lambda_1 = -1/r2 (r2 = sqrt 2), no bound multipliers;
//  - squares below a square, grad c_0 = (2, 2, -2 r2): lambda_0 = 1/(2 r2),
//    lambda_1 = -1/r2;
//  - the rotated cone x^2 - u v at (1, 1, 1), grad (2, -1, -1): lambda_0 =
//    1 and x's lower bound multiplier -2.
TEST_F(SocpSolve, ConeRowsReportTheirKktMultipliers)
{
    const double r2 = std::sqrt(2.0);
    struct Case {
        const char *name;
        void (SocpSolve::*define)();
        Vec lambda;  // constraints, then variables
    };
    const Case cases[] = {
        {"shifted norm", &SocpSolve::shiftedNorm, {1.0, -1.0 / r2, 0.0, 0.0, 0.0}},
        {"squares below a square", &SocpSolve::squaresBelowSquare, {1.0 / (2.0 * r2), -1.0 / r2, 0.0, 0.0, 0.0}},
        {"rotated cone", &SocpSolve::rotated, {1.0, -2.0, 0.0, 0.0}},
    };
    struct Way {
        const char *name;
        int algorithm, conic;
    };
    const Way ways[] = {
        {"cones kept", VR_ALG_BAR_DIRECT, VR_BAR_CONIC_ENABLE_SOC},
        {"reformulated", VR_ALG_BAR_DIRECT, VR_BAR_CONIC_ENABLE_NONE},
        {"interior CG", VR_ALG_BAR_CG, VR_BAR_CONIC_ENABLE_SOC},
        {"active set", VR_ALG_ACT_CG, VR_BAR_CONIC_ENABLE_SOC},
        {"SQP", VR_ALG_ACT_SQP, VR_BAR_CONIC_ENABLE_SOC},
    };
    for (const Case &c : cases)
        for (const Way &w : ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            fresh(w.conic);
            ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", w.algorithm), 0);
            (this->*c.define)();
            const Result r = solve();
            EXPECT_EQ(r.rc, 0) << out.text;
            for (size_t k = 0; k < c.lambda.size(); ++k) EXPECT_NEAR(r.lambda[k], c.lambda[k], 1e-5) << k;
        }
}

// The automatic value keeps the cones of an L2-norm model as cones.
TEST_F(SocpSolve, AutomaticValueKeepsConesAsCones)
{
    fresh(VR_BAR_CONIC_ENABLE_AUTO);
    portfolio();
    const Result r = solve();
    EXPECT_EQ(r.rc, 0) << out.text;
    EXPECT_NEAR(r.obj, -1.4, 1e-6) << out.text;
    EXPECT_TRUE(has(out.text, "Vorano identified 1 second order cone constraint")) << out.text;
    EXPECT_TRUE(has(out.text, "The problem is identified as a SOCP.")) << out.text;
}

// The per-cone loops on a team of two threads give the same iterates as
// the serial loops: same iteration count and the same point.
TEST_F(SocpSolve, ConeTeamGivesTheSerialResult)
{
    for (void (SocpSolve::*define)() : {&SocpSolve::portfolio, &SocpSolve::normMin}) {
        fresh(VR_BAR_CONIC_ENABLE_SOC);
        (this->*define)();
        const Result serial = solve();
        fresh(VR_BAR_CONIC_ENABLE_SOC, 2);
        (this->*define)();
        const Result team = solve();
        EXPECT_EQ(team.rc, 0) << out.text;
        EXPECT_EQ(team.iters, serial.iters);
        for (size_t j = 0; j < serial.x.size(); ++j) EXPECT_NEAR(team.x[j], serial.x[j], 1e-12) << j;
    }
}

// Dense and expanded scaling blocks are two factorisations of one Newton
// system: forced either way, a solve passes through the same iterates on
// every model of the table, to 1e-6 (the last iterates of the non-convex
// model sit where the shifted system is ill-conditioned), the norm
// minimisation (a cone of size 4, expanded by default) included.
int recordIterate(VR_context *vc, const double *x, const double *, void *user)
{
    int n = 0;
    VR_get_number_vars(vc, &n);
    static_cast<std::vector<Vec> *>(user)->emplace_back(x, x + n);
    return 0;
}

TEST_F(SocpSolve, DenseAndExpandedBlocksGiveTheSameIterates)
{
    struct Unforce {
        ~Unforce() { SOConeForceKktExpanded(-1); }
    } unforce;
    for (const Model &m : kModels) {
        SCOPED_TRACE(m.name);
        std::vector<Vec> iterates[2];
        int iters[2] = {0, 0};
        for (int expanded : {0, 1}) {
            SOConeForceKktExpanded(expanded);
            fresh(VR_BAR_CONIC_ENABLE_SOC);
            (this->*m.define)();
            ASSERT_EQ(VR_set_newpt_callback(vc, recordIterate, &iterates[expanded]), 0);
            const Result r = solve();
            EXPECT_EQ(r.rc, 0) << out.text;
            EXPECT_NEAR(r.obj, m.optimum, 1e-6) << out.text;
            iters[expanded] = r.iters;
        }
        EXPECT_EQ(iters[0], iters[1]);
        ASSERT_EQ(iterates[0].size(), iterates[1].size());
        const size_t compared = iterates[0].size();
        ASSERT_GE(compared, 3u);
        for (size_t k = 0; k < compared; ++k)
            for (size_t j = 0; j < iterates[0][k].size(); ++j)
                EXPECT_NEAR(iterates[0][k][j], iterates[1][k][j], 1e-6 * (1.0 + std::fabs(iterates[0][k][j])))
                    << "iterate " << k << ", entry " << j;
    }
}

// A KKT factor whose inertia is never right declines every direct step; a
// model marked convex (a SOCP) then has nothing to fall back on and ends
// without further progress: -102 from a feasible point (the origin inside
// the unit disc), -202 from an infeasible one (the disc moved to (5, 5)).
int wrongInertia(VR_context *, const LinsysRequest *rq, LinsysResult *res, void *)
{
    if (rq->phase == VR_LINSYS_PHASE_FACTOR) res->negeig = rq->n;
    if (rq->phase == VR_LINSYS_PHASE_SOLVE)
        for (int i = 0; i < rq->n; ++i) res->solution[i] = 0.0;
    return 0;
}

TEST_F(SocpSolve, ConvexModelWithoutUsableStepEnds)
{
    for (const double centre : {0.0, 5.0}) {
        SCOPED_TRACE(centre);
        fresh(VR_BAR_CONIC_ENABLE_SOC);
        ASSERT_EQ(VR_set_linsolver_callback(vc, wrongInertia, nullptr), 0);
        addVars(2);
        addCons(1);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
        norm(0, 2, {0, 1}, {0, 1}, {1.0, 1.0}, {-centre, -centre});
        objective({1.0, 1.0});
        const Result r = solve();
        EXPECT_TRUE(has(out.text, "The problem is identified as a SOCP.")) << out.text;
        EXPECT_FALSE(has(out.text, "Restarting (without cone identification)")) << out.text;
        EXPECT_EQ(r.rc, centre == 0.0 ? VR_RC_FEAS_NO_IMPROVE : VR_RC_INFEAS_NO_IMPROVE) << out.text;
    }
}

}  // namespace

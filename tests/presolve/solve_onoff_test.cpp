// The presolve through VR_solve: every model solved with the presolve on and
// off gives the same objective, point, constraint values and multipliers
// (where the optimum fixes them), stationarity holds with the postsolved
// multipliers, the postsolve never worsens the dual feasibility error, and
// the ends that prove a model infeasible or unbounded carry their reports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "core/context.h"
#include "vorano.h"

namespace {

constexpr double kInf = 1e20;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A linear or quadratic model given through the structure calls. Quadratic
// objective terms (i, j, c) add c x_i x_j. Optima worked by hand.
struct Term {
    int i, j;
    double c;
};
struct LinQuad {
    const char *name;
    std::vector<double> xLo, xUp, cLo, cUp, obj;
    std::vector<Term> jac, quad;  // jac: (constraint, variable, coefficient)
    int goal = VR_OBJGOAL_MINIMIZE;
    double fStar;
    std::vector<double> xStar;
    const char *summary;  // the presolve's eliminated counts
    // Multipliers the optimum does not fix (a forcing row and the bounds it
    // forces are degenerate): index into (constraints, then bounds).
    std::set<int> freeDuals;
};

const LinQuad kModels[] = {
    // x0 fixed at 2; c0 then a singleton x1 >= 1; c1 forces x2 = x3 = 1;
    // c2 implied free; c3 decides x1 = 2, x4 = 0.
    {"fixed, singleton, forcing and free rows",
     {2, 0, 0, 0, 0},
     {2, 10, 1, 1, 10},
     {3, 5, -kInf, 2},
     {kInf, kInf, 100, kInf},
     {0.5, 1, 1, 1, 2},
     {{0, 0, 1}, {0, 1, 1}, {1, 2, 2}, {1, 3, 3}, {2, 1, 1}, {2, 4, 1}, {3, 1, 1}, {3, 4, 1}},
     {},
     VR_OBJGOAL_MINIMIZE,
     5.0,
     {2, 2, 1, 1, 0},
     "Vorano presolve eliminated 3 variables and 3 constraints.\n",
     {1, 4 + 2, 4 + 3}},
    // min (x0-1)^2 + (x1-2)^2 + x2^2 with x2 fixed at 0.5 and 2 x1 <= 3.
    {"quadratic, fixed and singleton",
     {-10, -10, 0.5},
     {10, 10, 0.5},
     {1, -kInf},
     {kInf, 3},
     {-2, -4, 0},
     {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 1, 2}},
     {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}},
     VR_OBJGOAL_MINIMIZE,
     -4.5,
     {1, 1.5, 0.5},
     "Vorano presolve eliminated 1 variable and 1 constraint.\n",
     {}},
    // max 2 x0 + x1 + 2 x2, x0 + x1 + x2 <= 5, x0 <= 3, x2 fixed at 1.
    {"maximised, fixed and singleton",
     {0, 0, 1},
     {10, 10, 1},
     {-kInf, -kInf},
     {5, 3},
     {2, 1, 2},
     {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}},
     {},
     VR_OBJGOAL_MAXIMIZE,
     9.0,
     {3, 1, 1},
     "Vorano presolve eliminated 1 variable and 1 constraint.\n",
     {}},
    // s (x2) is a free column singleton of c0 (its lower bound -10 is implied
    // by the row) that the objective pushes onto the row: s = 1 - x0 + x1
    // and min 3 - x0 + 4 x1 gives x0 = 5, x1 = 0, s = -4 (x0 and x1, left
    // in no row, go to the bounds their costs drive them to; x1 stays as the
    // last variable).
    {"free column singleton",
     {0, 0, -10},
     {5, 5, kInf},
     {1},
     {kInf},
     {2, 1, 3},
     {{0, 0, 1}, {0, 1, -1}, {0, 2, 1}},
     {},
     VR_OBJGOAL_MINIMIZE,
     -2.0,
     {5, 0, -4},
     "Vorano presolve eliminated 2 variables and 1 constraint.\n",
     {}},
    // Doubleton equality x0 + x2 = 3 with x2 in [0, 2] a column singleton:
    // x0 gets [1, 3], x2 leaves; min x0 + 3 x1 (+3) with x0 + x1 >= 0.5 puts
    // x0 at the bound carried over from x2 (x2 = 2 at its upper bound).
    {"doubleton equality",
     {0, 0, 0},
     {10, 10, 2},
     {3, 0.5},
     {3, kInf},
     {2, 3, 1},
     {{0, 0, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1}},
     {},
     VR_OBJGOAL_MINIMIZE,
     4.0,
     {1, 0, 2},
     "Vorano presolve eliminated 2 variables and 2 constraints.\n",
     {}},
    // Simple substitution: y = 5 - x from c0 gives x in [2, 4] from y in
    // [1, 3] and turns c2 into -x + z <= 3; min -x - 2 z gives x = 4, z = 7,
    // y = 1 (at the bound that became x's upper bound).
    {"simple substitution",
     {0, 1, 0},
     {10, 3, 10},
     {5, 1, -kInf},
     {5, kInf, 8},
     {-1, 0, -2},
     {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}},
     {},
     VR_OBJGOAL_MINIMIZE,
     -18.0,
     {4, 1, 7},
     "Vorano presolve eliminated 1 variable and 2 constraints.\n",
     {}},
    // General substitution: x0 (free) = 6 - x1 - x2 from c0 turns c1 into
    // 2 x1 + x2 <= 8 and c2 into the bound -x1 <= 2; min 6 - x1 + 2 x2 gives
    // x1 = 4, x2 = 0, x0 = 2.
    {"general substitution",
     {-kInf, 0, 0},
     {kInf, 10, 10},
     {6, -2, -kInf},
     {6, kInf, 8},
     {1, 0, 3},
     {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, -1}, {2, 0, 1}, {2, 2, 1}},
     {},
     VR_OBJGOAL_MINIMIZE,
     2.0,
     {2, 4, 0},
     "Vorano presolve eliminated 1 variable and 2 constraints.\n",
     {}},
    // The simple substitution of y = 5 - x in a QP: min -x + z^2 - 6 z with
    // c2 turned into -x + z <= 3 gives x = 4 (from y >= 1), z = 3, y = 1.
    {"simple substitution in a QP",
     {0, 1, 0},
     {10, 3, 10},
     {5, 1, -kInf},
     {5, kInf, 8},
     {-1, 0, -6},
     {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}},
     {{2, 2, 1}},
     VR_OBJGOAL_MINIMIZE,
     -13.0,
     {4, 1, 3},
     "Vorano presolve eliminated 1 variable and 2 constraints.\n",
     {}},
    // The general substitution of x0 = 6 - x1 - x2 in a QP: min x0 + 3 x2 +
    // x3^2 - 2 x3 becomes 6 - x1 + 2 x2 + x3^2 - 2 x3 with c1 turned into
    // 2 x1 + x2 <= 8: x = (2, 4, 0, 1).
    {"general substitution in a QP",
     {-kInf, 0, 0, 0},
     {kInf, 10, 10, 10},
     {6, -2, -kInf},
     {6, kInf, 8},
     {1, 0, 3, -2},
     {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, -1}, {2, 0, 1}, {2, 2, 1}, {2, 3, 1}},
     {{3, 3, 1}},
     VR_OBJGOAL_MINIMIZE,
     1.0,
     {2, 4, 0, 1},
     "Vorano presolve eliminated 1 variable and 1 constraint.\n",
     {}},
};

struct SolveRun {
    int rc = 0;
    double obj = NAN;
    std::vector<double> x, c, lambda;
    std::string text;
};

class SolveOnOffTest : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 1}, {"out_hints", 0}};
    }
    void fresh(int presolve)
    {
        VR_free(&vc);
        out.text.clear();
        vc = make(&out);
        for (const auto &[name, value] : optionOverrides()) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "presolve", presolve), 0);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "presolve_dbg", presolve ? 1 : 0), 0);
    }
    void load(const LinQuad &p)
    {
        const int n = static_cast<int>(p.xLo.size()), m = static_cast<int>(p.cLo.size());
        ASSERT_EQ(VR_add_vars(vc, n, nullptr), 0);
        ASSERT_EQ(VR_set_var_lobnds_all(vc, p.xLo.data()), 0);
        ASSERT_EQ(VR_set_var_upbnds_all(vc, p.xUp.data()), 0);
        if (m > 0) {
            ASSERT_EQ(VR_add_cons(vc, m, nullptr), 0);
            ASSERT_EQ(VR_set_con_lobnds_all(vc, p.cLo.data()), 0);
            ASSERT_EQ(VR_set_con_upbnds_all(vc, p.cUp.data()), 0);
            std::vector<int> ci, vi;
            std::vector<double> cv;
            for (const Term &t : p.jac) ci.push_back(t.i), vi.push_back(t.j), cv.push_back(t.c);
            ASSERT_EQ(VR_add_con_linear_struct(vc, static_cast<int64_t>(cv.size()), ci.data(), vi.data(), cv.data()),
                      0);
        }
        std::vector<int> idx;
        for (int j = 0; j < n; ++j) idx.push_back(j);
        ASSERT_EQ(VR_add_obj_linear_struct(vc, n, idx.data(), p.obj.data()), 0);
        if (!p.quad.empty()) {
            std::vector<int> a, b;
            std::vector<double> c;
            for (const Term &t : p.quad) a.push_back(t.i), b.push_back(t.j), c.push_back(t.c);
            ASSERT_EQ(VR_add_obj_quadratic_struct(vc, static_cast<int64_t>(c.size()), a.data(), b.data(), c.data()), 0);
        }
        ASSERT_EQ(VR_set_obj_goal(vc, p.goal), 0);
        // The hand-worked optima are compared to 1e-6: the solves stop well
        // inside that.
        ASSERT_EQ(VR_set_double_param_by_name(vc, "opttol", 1e-9), 0);
        ASSERT_EQ(VR_set_double_param_by_name(vc, "feastol", 1e-9), 0);
    }
    SolveRun solveLoaded(int n, int m)
    {
        SolveRun r;
        r.rc = VR_solve(vc);
        r.x.resize(static_cast<size_t>(n));
        r.c.resize(static_cast<size_t>(m));
        r.lambda.resize(static_cast<size_t>(n + m));
        int status = 0;
        EXPECT_EQ(VR_get_solution(vc, &status, &r.obj, r.x.data(), r.lambda.data()), 0);
        if (m > 0) {
            EXPECT_EQ(VR_get_con_values_all(vc, r.c.data()), 0);
        }
        r.text = take();
        return r;
    }
    // The runs with the presolve on, then off; fewer when one did not reach
    // the optimum.
    std::vector<SolveRun> solveNlpOnAndOff(const vrtest::NlpProblem &p)
    {
        std::vector<SolveRun> runs;
        for (int presolve : {1, 0}) {
            fresh(presolve);
            vrtest::NlpBinding b;
            b.p = &p;
            EXPECT_EQ(vrtest::loadNlp(vc, b), 0) << p.name;
            runs.push_back(solveLoaded(p.n, p.m));
            EXPECT_EQ(runs.back().rc, VR_RC_OPTIMAL) << p.name << " presolve " << presolve << "\n" << runs.back().text;
            if (runs.back().rc != VR_RC_OPTIMAL) runs.pop_back();
        }
        return runs;
    }
};

// The dual feasibility errors the postsolve prints before and after its
// steps (presolve_dbg 1).
void expectPostsolveNotWorse(const std::string &text, const std::string &what)
{
    const size_t b = text.find("->BEFORE: dualFeas=");
    const size_t a = text.find("->AFTER POST-SOLVE UPDATES: dualFeas=");
    ASSERT_NE(b, std::string::npos) << what << "\n" << text;
    ASSERT_NE(a, std::string::npos) << what << "\n" << text;
    const double before = std::atof(text.c_str() + b + std::strlen("->BEFORE: dualFeas="));
    const double after = std::atof(text.c_str() + a + std::strlen("->AFTER POST-SOLVE UPDATES: dualFeas="));
    EXPECT_LE(after, before + 1e-9) << what;
    EXPECT_LE(after, 1e-5) << what;
    // The postsolved multipliers also keep their signs and complementarity.
    const size_t c = text.find("compErr=", a), d = text.find("dualSignErr=", a);
    ASSERT_NE(c, std::string::npos) << what;
    ASSERT_NE(d, std::string::npos) << what;
    EXPECT_LE(std::atof(text.c_str() + c + std::strlen("compErr=")), 1e-6) << what;
    EXPECT_EQ(std::atoi(text.c_str() + d + std::strlen("dualSignErr=")), 0) << what;
}

// grad f + J^T lambda_c + lambda_x = 0 with the model's own data (the
// getters' sign convention, for either goal).
void expectStationary(const LinQuad &p, const SolveRun &r)
{
    const size_t n = p.xLo.size(), m = p.cLo.size();
    std::vector<double> g(p.obj);
    for (const Term &t : p.quad) {
        if (t.i == t.j) {
            g[static_cast<size_t>(t.i)] += 2 * t.c * r.x[static_cast<size_t>(t.i)];
        } else {
            g[static_cast<size_t>(t.i)] += t.c * r.x[static_cast<size_t>(t.j)];
            g[static_cast<size_t>(t.j)] += t.c * r.x[static_cast<size_t>(t.i)];
        }
    }
    for (const Term &t : p.jac) g[static_cast<size_t>(t.j)] += t.c * r.lambda[static_cast<size_t>(t.i)];
    for (size_t j = 0; j < n; ++j) EXPECT_NEAR(g[j] + r.lambda[m + j], 0.0, 1e-6) << p.name << " variable " << j;
}

TEST_F(SolveOnOffTest, ModelsGiveTheSameSolutionWithAndWithoutThePresolve)
{
    for (const LinQuad &p : kModels) {
        const int n = static_cast<int>(p.xLo.size()), m = static_cast<int>(p.cLo.size());
        std::vector<SolveRun> runs;
        for (int presolve : {1, 0}) {
            fresh(presolve);
            load(p);
            runs.push_back(solveLoaded(n, m));
            ASSERT_EQ(runs.back().rc, VR_RC_OPTIMAL) << p.name << " presolve " << presolve << "\n" << runs.back().text;
        }
        const SolveRun &on = runs[0], &off = runs[1];
        EXPECT_TRUE(has(on.text, p.summary)) << p.name << "\n" << on.text;
        expectPostsolveNotWorse(on.text, p.name);
        EXPECT_NEAR(on.obj, p.fStar, 1e-6 * std::max(1.0, std::fabs(p.fStar))) << p.name;
        EXPECT_NEAR(on.obj, off.obj, 1e-6 * std::max(1.0, std::fabs(p.fStar))) << p.name;
        for (int j = 0; j < n; ++j) {
            EXPECT_NEAR(on.x[static_cast<size_t>(j)], p.xStar[static_cast<size_t>(j)], 1e-6) << p.name << " x" << j;
            EXPECT_NEAR(on.x[static_cast<size_t>(j)], off.x[static_cast<size_t>(j)], 1e-6) << p.name << " x" << j;
        }
        for (int i = 0; i < m; ++i)
            EXPECT_NEAR(on.c[static_cast<size_t>(i)], off.c[static_cast<size_t>(i)], 1e-6) << p.name << " c" << i;
        for (int k = 0; k < n + m; ++k)
            if (p.freeDuals.count(k) == 0) {
                EXPECT_NEAR(on.lambda[static_cast<size_t>(k)], off.lambda[static_cast<size_t>(k)], 1e-5)
                    << p.name << " multiplier " << k;
            }
        expectStationary(p, on);
    }
}

// The default start point (all 0) leaves the eliminated s off its row
// s + x0 - x1 >= 1: after the start-point evaluation s is recomputed from
// the row (s = 1) and the point evaluated again.
TEST_F(SolveOnOffTest, StartPointIsRepairedForAnEliminatedColumn)
{
    const LinQuad *model = nullptr;
    for (const LinQuad &p : kModels)
        if (std::string(p.name) == "free column singleton") model = &p;
    ASSERT_NE(model, nullptr);
    fresh(1);
    load(*model);
    const SolveRun r = solveLoaded(3, 1);
    ASSERT_EQ(r.rc, VR_RC_OPTIMAL) << r.text;
    EXPECT_TRUE(has(r.text, "Vorano reinitializing 1 variable eliminated from the presolve after evaluation.\n"))
        << r.text;
    EXPECT_NEAR(r.obj, model->fStar, 1e-6);
}

// HS071 with its first variable fixed at its optimal value 1: the fixed
// column of the nonlinear functions is read from the final Jacobian.
TEST_F(SolveOnOffTest, NonlinearModelWithAFixedVariable)
{
    vrtest::NlpProblem p = vrtest::hs071();
    p.xUp[0] = 1.0;
    const std::vector<SolveRun> runs = solveNlpOnAndOff(p);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(has(runs[0].text, "Vorano presolve eliminated 1 variable and 0 constraints.\n")) << runs[0].text;
    expectPostsolveNotWorse(runs[0].text, p.name);
    EXPECT_NEAR(runs[0].obj, p.fStar, 1e-6 * p.fStar);
    for (int j = 0; j < p.n; ++j) EXPECT_NEAR(runs[0].x[static_cast<size_t>(j)], runs[1].x[static_cast<size_t>(j)], 1e-6);
    for (int i = 0; i < p.m; ++i) EXPECT_NEAR(runs[0].c[static_cast<size_t>(i)], runs[1].c[static_cast<size_t>(i)], 1e-6);
    for (int k = 0; k < p.n + p.m; ++k)
        EXPECT_NEAR(runs[0].lambda[static_cast<size_t>(k)], runs[1].lambda[static_cast<size_t>(k)], 1e-5) << k;
}

// HS071 with linear variables of its own (declared linear by the user, with
// bounds, start values and costs) in linear rows of its own, solved with the
// presolve on, then off; `hook` runs before every function evaluation.
struct Hs071Extension {
    std::vector<double> xLo, xUp, x0, cost;
    std::vector<double> cLo, cUp;
    std::vector<Term> jac;  // (row among the added ones, variable, coefficient)
    int substitution = -1;  // the presolveop_substitution option, -1 its default
    std::function<int(const double *)> hook;
};

class Hs071ExtendedTest : public SolveOnOffTest {
protected:
    std::vector<SolveRun> solveOnAndOff(const Hs071Extension &e)
    {
        const vrtest::NlpProblem p = vrtest::hs071();
        const int k = static_cast<int>(e.xLo.size()), r = static_cast<int>(e.cLo.size());
        n = p.n + k;
        m = p.m + r;
        std::vector<SolveRun> runs;
        for (int presolve : {1, 0}) {
            fresh(presolve);
            vrtest::NlpBinding b;
            b.p = &p;
            b.hooks.beforeFC = e.hook;
            EXPECT_EQ(vrtest::loadNlp(vc, b), 0);
            EXPECT_EQ(VR_add_vars(vc, k, nullptr), 0);
            EXPECT_EQ(VR_add_cons(vc, r, nullptr), 0);
            std::vector<int> which;
            for (int j = 0; j < k; ++j) {
                EXPECT_EQ(VR_set_var_lobnd(vc, p.n + j, e.xLo[static_cast<size_t>(j)]), 0);
                EXPECT_EQ(VR_set_var_upbnd(vc, p.n + j, e.xUp[static_cast<size_t>(j)]), 0);
                if (!e.x0.empty()) {
                    EXPECT_EQ(VR_set_var_primal_init_value(vc, p.n + j, e.x0[static_cast<size_t>(j)]), 0);
                }
                EXPECT_EQ(VR_add_obj_linear_term(vc, p.n + j, e.cost[static_cast<size_t>(j)]), 0);
                which.push_back(p.n + j);
            }
            for (int i = 0; i < r; ++i) {
                EXPECT_EQ(VR_set_con_lobnd(vc, p.m + i, e.cLo[static_cast<size_t>(i)]), 0);
                EXPECT_EQ(VR_set_con_upbnd(vc, p.m + i, e.cUp[static_cast<size_t>(i)]), 0);
            }
            std::vector<int> ci, vi;
            std::vector<double> cv;
            for (const Term &t : e.jac) ci.push_back(p.m + t.i), vi.push_back(t.j), cv.push_back(t.c);
            EXPECT_EQ(VR_add_con_linear_struct(vc, static_cast<int64_t>(cv.size()), ci.data(), vi.data(), cv.data()),
                      0);
            const std::vector<int> linear(static_cast<size_t>(k), 1);
            EXPECT_EQ(VR_set_var_properties(vc, k, which.data(), linear.data()), 0);
            if (e.substitution >= 0) {
                EXPECT_EQ(VR_set_int_param_by_name(vc, "presolveop_substitution", e.substitution), 0);
            }
            // Both solves stop well inside the comparison's 1e-6.
            EXPECT_EQ(VR_set_double_param_by_name(vc, "opttol", 1e-10), 0);
            EXPECT_EQ(VR_set_double_param_by_name(vc, "feastol", 1e-10), 0);
            runs.push_back(solveLoaded(n, m));
            EXPECT_EQ(runs.back().rc, VR_RC_OPTIMAL) << "presolve " << presolve << "\n" << runs.back().text;
        }
        return runs;
    }
    // Objective, point, constraint values and every multiplier agree.
    void expectSame(const SolveRun &on, const SolveRun &off, const std::string &what) const
    {
        expectPostsolveNotWorse(on.text, what);
        EXPECT_NEAR(on.obj, off.obj, 1e-7 * std::fabs(off.obj)) << what;
        for (int j = 0; j < n; ++j) EXPECT_NEAR(on.x[static_cast<size_t>(j)], off.x[static_cast<size_t>(j)], 1e-6) << j;
        for (int i = 0; i < m; ++i) EXPECT_NEAR(on.c[static_cast<size_t>(i)], off.c[static_cast<size_t>(i)], 1e-6) << i;
        for (int k = 0; k < n + m; ++k)
            EXPECT_NEAR(on.lambda[static_cast<size_t>(k)], off.lambda[static_cast<size_t>(k)], 1e-5) << what << " " << k;
    }
    int n = 0, m = 0;
};

// HS071 with a fifth variable s = x0 + x3 (a linear row) whose cost 0.5 s
// the user declares linear: s is a free column singleton of its row and
// leaves with it; the nonlinear solve with the presolve on agrees with the
// one without it, the row's multiplier included.
TEST_F(Hs071ExtendedTest, NonlinearModelWithAnEliminatedColumn)
{
    Hs071Extension e;
    e.xLo = {-kInf};
    e.xUp = {kInf};
    e.cost = {0.5};
    e.cLo = e.cUp = {0.0};
    e.jac = {{0, 0, -1}, {0, 3, -1}, {0, 4, 1}};
    const std::vector<SolveRun> runs = solveOnAndOff(e);
    ASSERT_EQ(runs.size(), 2u);
    const SolveRun &on = runs[0], &off = runs[1];
    EXPECT_TRUE(has(on.text, "Vorano presolve eliminated 1 variable and 1 constraint.\n")) << on.text;
    expectSame(on, off, "HS071 with s");
    EXPECT_NEAR(on.x[4], on.x[0] + on.x[3], 1e-9);
}

// HS071 with two linear variables y, w (costs 0.3 y + 0.1 w) tied by
// y + w = 5 and each in a second row with a nonlinear variable: w (the
// second) is substituted, w = 5 - y. The user's functions are undefined at
// w < 1, and the start point gives w = 0.5: the start is perturbed until
// it evaluates, then w is recomputed from its row and the point evaluated
// again. With callback rows the substitutions are off unless asked for.
// Presolve on and off agree, the substitution row's multiplier included.
TEST_F(Hs071ExtendedTest, NonlinearModelWithASubstitutionAndAnUndefinedStart)
{
    int undefined = 0;
    Hs071Extension e;
    e.xLo = {0, 0};
    e.xUp = {10, 10};
    e.x0 = {1, 0.5};
    e.cost = {0.3, 0.1};
    // c2: y + w = 5, c3: y - x0 <= 4, c4: w - x1 <= 4.
    e.cLo = {5, -kInf, -kInf};
    e.cUp = {5, 4, 4};
    e.jac = {{0, 4, 1}, {0, 5, 1}, {1, 4, 1}, {1, 0, -1}, {2, 5, 1}, {2, 1, -1}};
    e.substitution = VR_PRESOLVEOP_SUBSTITUTION_ALL;
    e.hook = [&](const double *x) {
        if (x[5] >= 1.0) return 0;
        ++undefined;
        return VR_RC_EVAL_ERR;
    };
    const std::vector<SolveRun> runs = solveOnAndOff(e);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_GE(undefined, 2);
    for (const SolveRun &r : runs)
        EXPECT_TRUE(has(r.text, "WARNING: Could not evaluate objective or constraints at the initial point.\n")) << r.text;
    const SolveRun &on = runs[0], &off = runs[1];
    EXPECT_TRUE(has(on.text, "Simple substitution:     1")) << on.text;
    EXPECT_TRUE(has(on.text, "Vorano reinitializing 1 variable eliminated from the presolve after evaluation.\n"))
        << on.text;
    expectSame(on, off, "HS071 with y + w = 5");
    // The optimum of HS071 with y = 0 and w = 5 (0.5 more).
    EXPECT_NEAR(on.obj, vrtest::hs071().fStar + 0.5, 1e-6 * vrtest::hs071().fStar);
    EXPECT_NEAR(on.x[5], 5.0 - on.x[4], 1e-9);
}

// The MPS models of the tests (this folder's sibling api/data, and the netlib
// samples when installed) and the classic NLPs.
std::string apiData(const char *name)
{
    std::string f = __FILE__;
    f = f.substr(0, f.rfind('/'));
    return f.substr(0, f.rfind('/')) + "/api/data/" + name;
}

bool exists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

TEST_F(SolveOnOffTest, TestModelsGiveTheSameSolution)
{
    // The optimal faces of afiro and share2qp are not points: there only the
    // objective and the multipliers must agree; afiro's dual optimal face is
    // not a point either (the substitutions lead the interior point to
    // another optimal multiplier), so there the postsolved multipliers are
    // checked against the optimality conditions instead. In lp_ranges the
    // variable X6 (index 5) is in no row and costs nothing.
    struct File {
        std::string path;
        bool uniquePoint;
        bool sample;  // a netlib sample, skipped when not installed
        std::set<int> floating;
        bool uniqueDual = true;
    };
    const File files[] = {{apiData("lp_ranges.mps"), true, false, {5}},
                          {apiData("qp_max.mps"), true, false, {}},
                          {apiData("qcqp_small.mps"), true, false, {}},
                          {"/usr/share/coin/Data/Sample/afiro.mps", false, true, {}, false},
                          {"/usr/share/coin/Data/Sample/share2qp.mps", false, true, {}}};
    for (const File &f : files) {
        const std::string &file = f.path;
        if (f.sample && !exists(file)) continue;
        ASSERT_TRUE(exists(file)) << file;
        std::vector<SolveRun> runs;
        int n = 0, m = 0;
        for (int presolve : {1, 0}) {
            fresh(presolve);
            ASSERT_EQ(VR_load_mps_file(vc, file.c_str()), 0) << file << take();
            VR_get_number_vars(vc, &n);
            VR_get_number_cons(vc, &m);
            runs.push_back(solveLoaded(n, m));
            ASSERT_EQ(runs.back().rc, VR_RC_OPTIMAL) << file << " presolve " << presolve << "\n" << runs.back().text;
        }
        const SolveRun &on = runs[0], &off = runs[1];
        if (has(on.text, "->AFTER POST-SOLVE UPDATES")) expectPostsolveNotWorse(on.text, file);
        const double scale = std::max(1.0, std::fabs(off.obj));
        EXPECT_NEAR(on.obj, off.obj, 1e-6 * scale) << file;
        for (int j = 0; j < n && f.uniquePoint; ++j) {
            if (f.floating.count(j) == 0) {
                EXPECT_NEAR(on.x[static_cast<size_t>(j)], off.x[static_cast<size_t>(j)], 1e-5 * scale) << file << " x" << j;
            }
        }
        for (int i = 0; i < m && f.uniquePoint; ++i)
            EXPECT_NEAR(on.c[static_cast<size_t>(i)], off.c[static_cast<size_t>(i)], 1e-5 * scale) << file << " c" << i;
        if (!f.uniqueDual) {
            EXPECT_TRUE(has(on.text, "->AFTER POST-SOLVE UPDATES")) << file;
            continue;
        }
        for (int k = 0; k < n + m; ++k)
            EXPECT_NEAR(on.lambda[static_cast<size_t>(k)], off.lambda[static_cast<size_t>(k)], 1e-4 * scale)
                << file << " multiplier " << k;
    }
    for (const vrtest::NlpProblem &p : vrtest::classicSet()) {
        const std::vector<SolveRun> runs = solveNlpOnAndOff(p);
        ASSERT_EQ(runs.size(), 2u) << p.name;
        EXPECT_NEAR(runs[0].obj, runs[1].obj, 1e-8 * std::max(1.0, std::fabs(p.fStar))) << p.name;
        for (int j = 0; j < p.n; ++j)
            EXPECT_NEAR(runs[0].x[static_cast<size_t>(j)], runs[1].x[static_cast<size_t>(j)], 1e-8) << p.name;
        for (int k = 0; k < p.n + p.m; ++k)
            EXPECT_NEAR(runs[0].lambda[static_cast<size_t>(k)], runs[1].lambda[static_cast<size_t>(k)], 1e-8) << p.name;
    }
}

// x0 + x1 = 3 with x1 in [1, 5] and x0 >= 2 paired with x2: the row and the
// pair decide every variable, x = (2, 1, 0). With the presolve on the solver
// problem keeps one fixed variable; both solves give the point, the row
// value and the objective 3.
TEST_F(SolveOnOffTest, ComplementarityPairDecidedByItsRowWithAndWithoutThePresolve)
{
    const LinQuad model{"pinned pair",
                        {2, 1, 0},
                        {10, 5, 10},
                        {3},
                        {3},
                        {1, 1, 2},
                        {{0, 0, 1}, {0, 1, 1}},
                        {},
                        VR_OBJGOAL_MINIMIZE,
                        3.0,
                        {2, 1, 0},
                        "",
                        {}};
    std::vector<SolveRun> runs;
    for (int presolve : {1, 0}) {
        fresh(presolve);
        load(model);
        const int types[] = {VR_CCTYPE_VAR}, first[] = {0}, second[] = {2};
        ASSERT_EQ(VR_set_compcons(vc, 1, types, first, second), 0);
        runs.push_back(solveLoaded(3, 1));
        ASSERT_EQ(runs.back().rc, VR_RC_OPTIMAL) << "presolve " << presolve << "\n" << runs.back().text;
    }
    EXPECT_TRUE(has(runs[0].text, "Vorano presolve eliminated 2 variables and 1 constraint.\n")) << runs[0].text;
    for (const SolveRun &r : runs) {
        EXPECT_NEAR(r.obj, model.fStar, 1e-6) << r.text;
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.x[static_cast<size_t>(j)], model.xStar[static_cast<size_t>(j)], 1e-6);
        EXPECT_NEAR(r.c[0], 3.0, 1e-6);
    }
}

// The ends a reduction proves, with the report the getter returns.
TEST_F(SolveOnOffTest, InfeasibleAndUnboundedEnds)
{
    struct Case {
        const char *what;
        LinQuad model;
        int rc;
        std::vector<std::string> lines;
        int component, index;
        double viol;
    };
    const Case cases[] = {
        {"x + y >= 3 over [0, 1]^2",
         {"", {0, 0}, {1, 1}, {3}, {kInf}, {1, 1}, {{0, 0, 1}, {0, 1, 1}}, {}, VR_OBJGOAL_MINIMIZE, 0, {}, "", {}},
         VR_RC_INFEAS_CON_BOUNDS,
         {"Vorano presolver has deduced that constraint c[0] cannot be satisfied.\n"},
         3, 0, 1.0},
        {"2x >= 30 with x <= 10",
         {"", {0, 0}, {10, 1}, {30, 0}, {kInf, 1}, {1, 1}, {{0, 0, 2}, {1, 0, 1}, {1, 1, 1}}, {}, VR_OBJGOAL_MINIMIZE,
          0, {}, "", {}},
         VR_RC_INFEAS_VAR_BOUNDS,
         {"ERROR: Infeasible variable bound deduced from presolve.\n", "       Variable: x[0]\n"},
         1, 0, 5.0},
        {"min -x with x >= 0, no constraints",
         {"", {0, 0}, {1, DBL_MAX}, {}, {}, {1, -1}, {}, {}, VR_OBJGOAL_MINIMIZE, 0, {}, "", {}},
         VR_RC_UNBOUNDED,
         {"ERROR: Unbounded variable deduced from presolve.\n",
          "       Variable x[1] appearing linearly in the objective is unbounded.\n"},
         1, 1, 0.0},
    };
    for (const Case &c : cases) {
        fresh(1);
        load(c.model);
        const int rc = VR_solve(vc);
        const std::string text = take();
        EXPECT_EQ(rc, c.rc) << c.what << "\n" << text;
        for (const std::string &line : c.lines) EXPECT_TRUE(has(text, line)) << c.what << "\n" << text;
        int component = 0, index = 0, error = 0;
        double viol = -1;
        EXPECT_EQ(VR_get_presolve_error(vc, &component, &index, &error, &viol), 1) << c.what;
        EXPECT_EQ(component, c.component) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
        EXPECT_EQ(error, c.rc) << c.what;
        EXPECT_DOUBLE_EQ(viol, c.viol) << c.what;
    }
}

// The algorithm "presolve" ends the solve after a successful analysis.
TEST_F(SolveOnOffTest, PresolveAlgorithmStopsAfterTheAnalysis)
{
    fresh(1);
    load(kModels[0]);
    ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", VR_ALG_PRESOLVE), 0);
    EXPECT_EQ(VR_solve(vc), 0);
    const std::string text = take();
    EXPECT_TRUE(has(text, kModels[0].summary)) << text;
    EXPECT_FALSE(has(text, "Enter Presolve Post-Process phase")) << text;
}

// A second solve after a bound change analyses the changed model: x2 fixed
// at 0.25 instead of 0.5 moves the optimum to -4.6875.
TEST_F(SolveOnOffTest, ResolveAfterABoundChangeAnalysesAgain)
{
    fresh(1);
    load(kModels[1]);
    ASSERT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << take();
    ASSERT_EQ(VR_set_var_lobnd(vc, 2, 0.25), 0);
    ASSERT_EQ(VR_set_var_upbnd(vc, 2, 0.25), 0);
    const SolveRun r = solveLoaded(3, 2);
    ASSERT_EQ(r.rc, VR_RC_OPTIMAL) << r.text;
    EXPECT_NEAR(r.obj, -4.6875, 1e-6);
    EXPECT_NEAR(r.x[2], 0.25, 1e-9);
    EXPECT_NEAR(r.lambda[2 + 2], -0.5, 1e-6);  // -(2 x2) for the fixed variable
}

// Pairs added after a solve make the next solve analyse again.
TEST_F(SolveOnOffTest, AddedComplementarityPairsForceANewAnalysis)
{
    fresh(1);
    load(kModels[1]);
    ASSERT_EQ(VR_solve(vc), VR_RC_OPTIMAL) << take();
    EXPECT_EQ(vc->compcons_added, 0);
    const int a[] = {0}, b[] = {1};
    ASSERT_EQ(VRN_addcompcons(vc, 1, a, b), 0);
    EXPECT_EQ(vc->compcons_added, 1);
}

}  // namespace

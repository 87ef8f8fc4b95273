// Bound-constrained strictly convex QPs of a seeded random table: every
// algorithm, presolve on and off, must end optimal at the minimiser, which
// the test finds by enumerating the faces of the box (each variable free, at
// its lower or at its upper bound) and solving each face's stationarity
// system densely. The minimiser is the best face point that lies in the box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "active/dense_solve.h"
#include "common/instance_fixture.h"
#include "vorano.h"

namespace {

constexpr double kNoBound = 1e20;

struct BoxQp {
    int n = 0;
    std::vector<std::vector<double>> H;  // f = 0.5 x'Hx + c'x
    std::vector<double> c, lo, up;
};

double objective(const BoxQp &q, const std::vector<double> &x)
{
    double f = 0.0;
    for (int i = 0; i < q.n; ++i) {
        f += q.c[i] * x[i];
        for (int j = 0; j < q.n; ++j) f += 0.5 * x[i] * q.H[i][j] * x[j];
    }
    return f;
}

// Each variable free (0), at its lower (1) or at its upper (2) bound; a
// face whose point leaves the box is skipped.
std::vector<double> enumerateMinimiser(const BoxQp &q)
{
    std::vector<double> best;
    double bestF = std::numeric_limits<double>::infinity();
    int faces = 1;
    for (int i = 0; i < q.n; ++i) faces *= 3;
    for (int code = 0; code < faces; ++code) {
        std::vector<int> state(q.n);
        bool usable = true;
        for (int i = 0, r = code; i < q.n; ++i, r /= 3) {
            state[i] = r % 3;
            if ((state[i] == 1 && q.lo[i] <= -kNoBound) || (state[i] == 2 && q.up[i] >= kNoBound)) usable = false;
        }
        if (!usable) continue;
        std::vector<double> x(q.n, 0.0);
        std::vector<int> freeVars;
        for (int i = 0; i < q.n; ++i) {
            if (state[i] == 1) x[i] = q.lo[i];
            if (state[i] == 2) x[i] = q.up[i];
            if (state[i] == 0) freeVars.push_back(i);
        }
        const int k = static_cast<int>(freeVars.size());
        if (k > 0) {
            std::vector<std::vector<double>> K(k, std::vector<double>(k));
            std::vector<double> b(k);
            for (int a = 0; a < k; ++a) {
                const int i = freeVars[a];
                b[a] = -q.c[i];
                for (int j = 0; j < q.n; ++j)
                    if (state[j] != 0) b[a] -= q.H[i][j] * x[j];
                for (int e = 0; e < k; ++e) K[a][e] = q.H[i][freeVars[e]];
            }
            const std::vector<double> y = astest::denseSolve(K, b);
            for (int a = 0; a < k; ++a) x[freeVars[a]] = y[a];
        }
        bool inside = true;
        for (int i = 0; i < q.n; ++i)
            if (x[i] < q.lo[i] - 1e-12 || x[i] > q.up[i] + 1e-12) inside = false;
        if (!inside) continue;
        const double f = objective(q, x);
        if (f < bestF) {
            bestF = f;
            best = x;
        }
    }
    return best;
}

// H = M M' + 0.1 I with entries of M in [-1, 1]; c in [-3, 3]; each bound
// finite with probability 0.7, a box of width 0.2 to 2.2 when both are.
BoxQp randomBoxQp(std::mt19937 &gen)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    BoxQp q;
    q.n = 2 + static_cast<int>(gen() % 4);
    std::vector<std::vector<double>> M(q.n, std::vector<double>(q.n));
    for (auto &row : M)
        for (double &v : row) v = unit(gen);
    q.H.assign(q.n, std::vector<double>(q.n, 0.0));
    for (int i = 0; i < q.n; ++i)
        for (int j = 0; j < q.n; ++j) {
            for (int l = 0; l < q.n; ++l) q.H[i][j] += M[i][l] * M[j][l];
            if (i == j) q.H[i][j] += 0.1;
        }
    q.c.resize(q.n);
    q.lo.resize(q.n);
    q.up.resize(q.n);
    for (int i = 0; i < q.n; ++i) {
        q.c[i] = 3.0 * unit(gen);
        const double centre = unit(gen), half = 0.1 + 0.5 * (unit(gen) + 1.0);
        q.lo[i] = unit(gen) < 0.4 ? centre - half : -kNoBound;
        q.up[i] = unit(gen) < 0.4 ? centre + half : kNoBound;
    }
    return q;
}

struct SolveResult {
    int rc = 0;
    double f = 0.0;
    std::vector<double> x;
};

class BoundQp : public vrtest::InstanceFixture {
protected:
    // Solves q on a fresh instance under the algorithm and presolve setting.
    SolveResult solve(const BoxQp &q, int algorithm, int presolve)
    {
        SolveResult r;
        VR_context *c = make(nullptr);
        EXPECT_NE(c, nullptr);
        if (c == nullptr) return r;
        EXPECT_EQ(VR_set_int_param_by_name(c, "outlev", 0), 0);
        EXPECT_EQ(VR_set_int_param(c, VR_PARAM_ALGORITHM, algorithm), 0);
        EXPECT_EQ(VR_set_int_param(c, VR_PARAM_PRESOLVE, presolve), 0);
        EXPECT_EQ(VR_add_vars(c, q.n, nullptr), 0);
        for (int i = 0; i < q.n; ++i) {
            if (q.lo[i] > -kNoBound) {
                EXPECT_EQ(VR_set_var_lobnd(c, i, q.lo[i]), 0);
            }
            if (q.up[i] < kNoBound) {
                EXPECT_EQ(VR_set_var_upbnd(c, i, q.up[i]), 0);
            }
            EXPECT_EQ(VR_add_obj_linear_term(c, i, q.c[i]), 0);
            for (int j = i; j < q.n; ++j)
                EXPECT_EQ(VR_add_obj_quadratic_term(c, i, j, i == j ? 0.5 * q.H[i][i] : q.H[i][j]), 0);
        }
        r.rc = VR_solve(c);
        r.x.assign(q.n, NAN);
        int status = 0;
        EXPECT_EQ(VR_get_solution(c, &status, &r.f, r.x.data(), nullptr), 0);
        VR_free(&c);
        return r;
    }

    // The run ends optimal at xStar: x to xTol, f to fTol relative.
    static void expectAt(const SolveResult &r, const BoxQp &q, const std::vector<double> &xStar, double xTol,
                         double fTol)
    {
        EXPECT_EQ(r.rc, VR_RC_OPTIMAL);
        double dx = 0.0;
        for (size_t i = 0; i < xStar.size(); ++i) dx = std::max(dx, std::fabs(r.x[i] - xStar[i]));
        EXPECT_LT(dx, xTol);
        const double fStar = objective(q, xStar);
        EXPECT_LT(std::fabs(r.f - fStar), fTol * std::max(1.0, std::fabs(fStar)));
    }
};

constexpr int kAlgorithms[] = {VR_ALG_BAR_DIRECT, VR_ALG_BAR_CG, VR_ALG_ACT_CG, VR_ALG_ACT_SQP};
constexpr int kPresolve[] = {VR_PRESOLVE_NO, VR_PRESOLVE_YES};

bool activeSet(int algorithm) { return algorithm == VR_ALG_ACT_CG || algorithm == VR_ALG_ACT_SQP; }

// min (x0 - 2)^2 + (x1 + 1)^2 on [0, 1]^2 (the constant 5 left out): the
// minimiser is the vertex (1, 0), objective 1 - 4 = -3 by hand; the
// enumeration finds it, and every algorithm ends there.
TEST_F(BoundQp, HandWorkedBoxVertex)
{
    BoxQp q;
    q.n = 2;
    q.H = {{2.0, 0.0}, {0.0, 2.0}};
    q.c = {-4.0, 2.0};
    q.lo = {0.0, 0.0};
    q.up = {1.0, 1.0};
    const std::vector<double> xStar{1.0, 0.0};
    ASSERT_EQ(enumerateMinimiser(q), xStar);
    EXPECT_DOUBLE_EQ(objective(q, xStar), -3.0);
    for (int alg : kAlgorithms)
        for (int presolve : kPresolve) {
            SCOPED_TRACE("algorithm " + std::to_string(alg) + " presolve " + std::to_string(presolve));
            expectAt(solve(q, alg, presolve), q, xStar, 1e-5, 1e-6);
        }
}

// The table: 40 seeded problems (2 to 5 variables, each bound finite or
// not) under the four algorithms with presolve on and off. A wrong vertex
// claimed optimal is off by 0.07 or more in x. The active set ends on the
// vertex or face exactly (1e-6); the interior point within its own
// tolerances, which on these problems leave x up to 4e-5 off.
TEST_F(BoundQp, RandomTableMatchesFaceEnumeration)
{
    std::mt19937 gen(75);
    for (int p = 0; p < 40; ++p) {
        const BoxQp q = randomBoxQp(gen);
        const std::vector<double> xStar = enumerateMinimiser(q);
        ASSERT_EQ(static_cast<int>(xStar.size()), q.n) << "problem " << p;
        for (int alg : kAlgorithms)
            for (int presolve : kPresolve) {
                SCOPED_TRACE("problem " + std::to_string(p) + " algorithm " + std::to_string(alg) + " presolve " +
                             std::to_string(presolve));
                const SolveResult r = solve(q, alg, presolve);
                if (activeSet(alg))
                    expectAt(r, q, xStar, 1e-6, 1e-8);
                else
                    expectAt(r, q, xStar, 1e-4, 5e-5);
            }
    }
}

}  // namespace

// The fixture table of minlp_fixtures.h. Variables are numbered from 0 in
// the order written; each model names where it comes from and how its
// optimum is known.
#include "mip/support/minlp_fixtures.h"

#include <algorithm>
#include <cmath>

#include "common/generic_problem.h"

namespace vrtest {

namespace {

constexpr double kInf = kNlpInf;

MinlpFixture fixture(NlpProblem p, std::vector<int> types, MinlpKind kind, bool maximize, bool convex,
                     bool fromMinlpLib)
{
    MinlpFixture f;
    f.p = std::move(p);
    f.types = std::move(types);
    f.kind = kind;
    f.maximize = maximize;
    f.convex = convex;
    f.fromMinlpLib = fromMinlpLib;
    return f;
}

// ---- MINLPLib instances --------------------------------------------------------

// st_miqp1: five 0-1 integers, a diagonal convex quadratic objective and one
// covering row (the .nl file). Optimum 281 (x = 1 1 1 0 0).
MinlpFixture stMiqp1()
{
    NlpProblem p = genericProblem(
        "st_miqp1", 5, 1, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {40}, {kInf}, 281.0,
        [](const auto *x) {
            return 50.0 * (x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3] + x[4] * x[4]) + 42.0 * x[0] +
                   44.0 * x[1] + 45.0 * x[2] + 47.0 * x[3] + 47.5 * x[4];
        },
        [](const auto *x, auto *c) { c[0] = 20.0 * x[0] + 12.0 * x[1] + 11.0 * x[2] + 7.0 * x[3] + 4.0 * x[4]; });
    return fixture(std::move(p), std::vector<int>(5, kIntegerVar), MinlpKind::Miqp, false, true, true);
}

// st_testph4: three integers in [0, 100], a separable convex quadratic and
// ten linear rows (the .nl file). Optimum -80.5 (x = 4 1 0).
MinlpFixture stTestph4()
{
    NlpProblem p = genericProblem(
        "st_testph4", 3, 10, {0, 0, 0}, {0, 0, 0}, {100, 100, 100}, std::vector<double>(10, -kInf),
        {4, 4, 4, 35, 19, 23, 27, 7, 15, 11}, -80.5,
        [](const auto *x) {
            return 3.5 * x[0] * x[0] - 35.0 * x[0] + 0.5 * x[1] * x[1] + 3.0 * x[1] + 2.0 * x[2] * x[2] + 4.0 * x[2];
        },
        [](const auto *x, auto *c) {
            c[0] = x[0];
            c[1] = x[1];
            c[2] = x[2];
            c[3] = 2.0 * x[0] + 3.0 * x[1] + 4.0 * x[2];
            c[4] = 2.0 * x[0] + 3.0 * x[1] - 4.0 * x[2];
            c[5] = 2.0 * x[0] - 3.0 * x[1] + 4.0 * x[2];
            c[6] = -2.0 * x[0] + 3.0 * x[1] + 4.0 * x[2];
            c[7] = 2.0 * x[0] - 3.0 * x[1] - 4.0 * x[2];
            c[8] = -2.0 * x[0] - 3.0 * x[1] + 4.0 * x[2];
            c[9] = -2.0 * x[0] + 3.0 * x[1] - 4.0 * x[2];
        });
    return fixture(std::move(p), std::vector<int>(3, kIntegerVar), MinlpKind::Miqp, false, true, true);
}

// nvs03: two integers in [0, 200], a convex quadratic objective, one convex
// quadratic row and one linear row (the .nl file). Optimum 16 (x = 4 2).
MinlpFixture nvs03()
{
    NlpProblem p = genericProblem(
        "nvs03", 2, 2, {100, 100}, {0, 0}, {200, 200}, {0, -4.5}, {kInf, kInf}, 16.0,
        [](const auto *x) { return (x[0] - 8.0) * (x[0] - 8.0) + (x[1] - 2.0) * (x[1] - 2.0); },
        [](const auto *x, auto *c) {
            c[0] = x[1] - 0.1 * x[0] * x[0];
            c[1] = -0.333333333333333 * x[0] - x[1];
        });
    return fixture(std::move(p), std::vector<int>(2, kIntegerVar), MinlpKind::Minlp, false, true, true);
}

// ex1222: one binary, an exponential row (the .nl file). Optimum
// 1.076543083 (y = 1, x0 = 0.2 + ln 2.1).
MinlpFixture ex1222()
{
    NlpProblem p = genericProblem(
        "ex1222", 3, 3, {0.2, -1, 0}, {0.2, -2.22554, 0}, {1, -1, 1}, {-kInf, -kInf, -kInf}, {0, -1, 0}, 1.076543083,
        [](const auto *x) { return 5.0 * (x[0] - 0.5) * (x[0] - 0.5) - 0.7 * x[2] + 0.8; },
        [](const auto *x, auto *c) {
            using std::exp;
            c[0] = -exp(x[0] - 0.2) - x[1];
            c[1] = x[1] + 1.1 * x[2];
            c[2] = x[0] - 1.2 * x[2];
        });
    return fixture(std::move(p), {kContinuousVar, kContinuousVar, kBinaryVar}, MinlpKind::Minlp, false, false, true);
}

// ex1221: two continuous variables, three binaries, two nonlinear
// equations (published formulation). Optimum 7.667180068 (y = 0 1 1,
// x0 = sqrt 1.25, x1 = 1.5^(2/3)).
MinlpFixture ex1221()
{
    NlpProblem p = genericProblem(
        "ex1221", 5, 5, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {10, 10, 1, 1, 1}, {1.25, 3, -kInf, -kInf, -kInf},
        {1.25, 3, 1.6, 3, 0}, 7.667180068,
        [](const auto *x) { return 2.0 * x[0] + 3.0 * x[1] + 1.5 * x[2] + 2.0 * x[3] - 0.5 * x[4]; },
        [](const auto *x, auto *c) {
            using std::pow;
            c[0] = x[0] * x[0] + x[2];
            c[1] = pow(x[1], 1.5) + 1.5 * x[3];
            c[2] = x[0] + x[2];
            c[3] = 1.333 * x[1] + x[3];
            c[4] = -x[2] - x[3] + x[4];
        });
    return fixture(std::move(p), {kContinuousVar, kContinuousVar, kBinaryVar, kBinaryVar, kBinaryVar}, MinlpKind::Minlp,
                   false, false, true);
}

// ex1223: three continuous variables, four binaries, a convex objective
// with a logarithm and convex quadratic rows (published formulation). The
// optimum y = 1 1 0 1, x = 0.2 0.8 sqrt(3.64): 2 - ln 2 + 0.64 + 1.44 +
// (3 - sqrt 3.64)^2 = 4.5795824, the published 4.579582.
MinlpFixture ex1223()
{
    const double r = 3.0 - std::sqrt(3.64);
    NlpProblem p = genericProblem(
        "ex1223", 7, 9, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {1.2, 1.8, 2.5, 1, 1, 1, 1},
        std::vector<double>(9, -kInf), {5, 5.5, 1.2, 1.8, 2.5, 1.2, 1.64, 4.25, 4.64},
        2.0 - std::log(2.0) + 0.64 + 1.44 + r * r,
        [](const auto *x) {
            using std::log;
            return (x[3] - 1.0) * (x[3] - 1.0) + (x[4] - 2.0) * (x[4] - 2.0) + (x[5] - 1.0) * (x[5] - 1.0) -
                   log(x[6] + 1.0) + (x[0] - 1.0) * (x[0] - 1.0) + (x[1] - 2.0) * (x[1] - 2.0) +
                   (x[2] - 3.0) * (x[2] - 3.0);
        },
        [](const auto *x, auto *c) {
            c[0] = x[0] + x[1] + x[2] + x[3] + x[4] + x[5];
            c[1] = x[5] * x[5] + x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
            c[2] = x[0] + x[3];
            c[3] = x[1] + x[4];
            c[4] = x[2] + x[5];
            c[5] = x[0] + x[6];
            c[6] = x[4] * x[4] + x[1] * x[1];
            c[7] = x[5] * x[5] + x[2] * x[2];
            c[8] = x[4] * x[4] + x[2] * x[2];
        });
    std::vector<int> types(7, kBinaryVar);
    std::fill(types.begin(), types.begin() + 3, kContinuousVar);
    return fixture(std::move(p), std::move(types), MinlpKind::Minlp, false, true, true);
}

// synthes1: a process synthesis model with three continuous variables,
// three binaries and logarithms (published formulation). Optimum
// 6.009758908.
MinlpFixture synthes1()
{
    NlpProblem p = genericProblem(
        "synthes1", 6, 6, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {2, 2, 1, 1, 1, 1},
        {0, -2, -kInf, -kInf, -kInf, -kInf}, {kInf, kInf, 0, 0, 0, 1}, 6.009758908,
        [](const auto *x) {
            using std::log;
            return 5.0 * x[3] + 6.0 * x[4] + 8.0 * x[5] + 10.0 * x[0] - 7.0 * x[2] - 18.0 * log(x[1] + 1.0) -
                   19.2 * log(x[0] - x[1] + 1.0) + 10.0;
        },
        [](const auto *x, auto *c) {
            using std::log;
            c[0] = 0.8 * log(x[1] + 1.0) + 0.96 * log(x[0] - x[1] + 1.0) - 0.8 * x[2];
            c[1] = log(x[1] + 1.0) + 1.2 * log(x[0] - x[1] + 1.0) - x[2] - 2.0 * x[5];
            c[2] = x[1] - x[0];
            c[3] = x[1] - 2.0 * x[3];
            c[4] = x[0] - x[1] - 2.0 * x[4];
            c[5] = x[3] + x[4];
        });
    return fixture(std::move(p), {kContinuousVar, kContinuousVar, kContinuousVar, kBinaryVar, kBinaryVar, kBinaryVar},
                   MinlpKind::Minlp, false, true, true);
}

// ---- hand-made models ----------------------------------------------------------

// max 5 x0 + 8 x1, x0 + x1 <= 6, 5 x0 + 9 x1 <= 45, integers in [0, 10].
// The relaxation's optimum 41.25 at (2.25, 3.75); over the integers x1 = 5
// forces x0 = 0 (40), x1 = 4 allows x0 = 1 (37), x1 = 3 allows x0 = 3 (39):
// optimum 40.
MinlpFixture milpMaxKnapsack()
{
    NlpProblem p = genericProblem(
        "milp_max_knapsack", 2, 2, {0, 0}, {0, 0}, {10, 10}, {-kInf, -kInf}, {6, 45}, 40.0,
        [](const auto *x) { return 5.0 * x[0] + 8.0 * x[1]; },
        [](const auto *x, auto *c) {
            c[0] = x[0] + x[1];
            c[1] = 5.0 * x[0] + 9.0 * x[1];
        });
    return fixture(std::move(p), {kIntegerVar, kIntegerVar}, MinlpKind::Milp, true, true, false);
}

// Two facilities serving a demand of 4: min 10 y0 + 7 y1 + 2 x0 + 3 x1,
// x0 + x1 = 4, x0 <= 4 y0, x1 <= 4 y1. Only y0: 10 + 8 = 18; only y1:
// 7 + 12 = 19; both: 17 + 8 = 25. Optimum 18.
MinlpFixture milpMinFacility()
{
    NlpProblem p = genericProblem(
        "milp_min_facility", 4, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {10, 10, 1, 1}, {4, -kInf, -kInf}, {4, 0, 0}, 18.0,
        [](const auto *x) { return 2.0 * x[0] + 3.0 * x[1] + 10.0 * x[2] + 7.0 * x[3]; },
        [](const auto *x, auto *c) {
            c[0] = x[0] + x[1];
            c[1] = x[0] - 4.0 * x[2];
            c[2] = x[1] - 4.0 * x[3];
        });
    return fixture(std::move(p), {kContinuousVar, kContinuousVar, kBinaryVar, kBinaryVar}, MinlpKind::Milp, false, true,
                   false);
}

// min (x0 - 0.6)^2 + (x1 - 2.3)^2 + (x2 - x0)^2, x0 + x1 + x2 >= 4, x0 in
// 0..3 and x1 in 0..4 integer, x2 in [-1, 5]. Given the integers the best
// x2 is max(x0, 4 - x0 - x1); (1, 2, 1) gives 0.16 + 0.09 = 0.25, every
// other assignment more (the nearest, (1, 3, 1), 0.65). Optimum 0.25.
MinlpFixture miqpMinConvex()
{
    NlpProblem p = genericProblem(
        "miqp_min_convex", 3, 1, {0, 0, 0}, {0, 0, -1}, {3, 4, 5}, {4}, {kInf}, 0.25,
        [](const auto *x) {
            return (x[0] - 0.6) * (x[0] - 0.6) + (x[1] - 2.3) * (x[1] - 2.3) + (x[2] - x[0]) * (x[2] - x[0]);
        },
        [](const auto *x, auto *c) { c[0] = x[0] + x[1] + x[2]; });
    return fixture(std::move(p), {kIntegerVar, kIntegerVar, kContinuousVar}, MinlpKind::Miqp, false, true, false);
}

// max x0 x1 (bilinear, not concave), x0 + 2 x1 <= 7.5, x0 in 0..6 integer,
// x1 in [0, 3]. For x0 = k the best x1 is min(3, (7.5 - k) / 2): k = 3
// gives 6.75, k = 4 gives 7, k = 5 gives 6.25. Optimum 7.
MinlpFixture miqpMaxBilinear()
{
    NlpProblem p = genericProblem(
        "miqp_max_bilinear", 2, 1, {0, 0}, {0, 0}, {6, 3}, {-kInf}, {7.5}, 7.0,
        [](const auto *x) { return x[0] * x[1]; }, [](const auto *x, auto *c) { c[0] = x[0] + 2.0 * x[1]; });
    return fixture(std::move(p), {kIntegerVar, kContinuousVar}, MinlpKind::Miqp, true, false, false);
}

// max 2 ln(1 + x0) + ln(1 + x1) + 0.2 x1 (concave), x0 + x1 <= 4, x0 in
// [0, 10], x1 in 0..5 integer. With x0 = 4 - x1: x1 = 1 gives 3.6657,
// x1 = 2 gives 3 ln 3 + 0.4 = 3.6958, x1 = 3 gives 3.3726. Optimum
// 3 ln 3 + 0.4.
MinlpFixture minlpMaxConcave()
{
    NlpProblem p = genericProblem(
        "minlp_max_concave", 2, 1, {0, 0}, {0, 0}, {10, 5}, {-kInf}, {4}, 3.0 * std::log(3.0) + 0.4,
        [](const auto *x) {
            using std::log;
            return 2.0 * log(x[0] + 1.0) + log(x[1] + 1.0) + 0.2 * x[1];
        },
        [](const auto *x, auto *c) { c[0] = x[0] + x[1]; });
    return fixture(std::move(p), {kContinuousVar, kIntegerVar}, MinlpKind::Minlp, true, true, false);
}

// min -x0^2 - x1^2 + 4 x1 (concave), x0 + x1 <= 2.5, x0 in -2..2 integer,
// x1 in [0, 3]. For every x0, -x1^2 + 4 x1 >= 0 on the allowed x1 (at most
// 3), least at x1 = 0; then -x0^2 is least at x0 = -2 or 2. Optimum -4.
MinlpFixture miqpMinConcave()
{
    NlpProblem p = genericProblem(
        "miqp_min_concave", 2, 1, {0, 1}, {-2, 0}, {2, 3}, {-kInf}, {2.5}, -4.0,
        [](const auto *x) { return -x[0] * x[0] - x[1] * x[1] + 4.0 * x[1]; },
        [](const auto *x, auto *c) { c[0] = x[0] + x[1]; });
    return fixture(std::move(p), {kIntegerVar, kContinuousVar}, MinlpKind::Miqp, false, false, false);
}

// min (x2 - 1)^2, 2 x0 - 2 x1 = 1, x0 and x1 in 0..3 integer: the
// relaxation is feasible, no integer assignment is (an even number is
// never 1).
MinlpFixture infeasibleParity()
{
    NlpProblem p = genericProblem(
        "integer_infeasible_parity", 3, 1, {0, 0, 0}, {0, 0, -2}, {3, 3, 2}, {1}, {1}, NAN,
        [](const auto *x) { return (x[2] - 1.0) * (x[2] - 1.0); },
        [](const auto *x, auto *c) { c[0] = 2.0 * x[0] - 2.0 * x[1]; });
    return fixture(std::move(p), {kIntegerVar, kIntegerVar, kContinuousVar}, MinlpKind::Miqp, false, true, false);
}

// max 10 - (x0 - 1.6)^2 - 2 (x1 - 2.3)^2 - (x2 - x0 / 2)^2 + x2 (concave),
// x0 + x1 + x2 <= 4.5, x0 and x1 in 0..4 integer, x2 in [0, 3]. Given the
// integers the best x2 is x0 / 2 + 1/2 clamped to [0, 4.5 - x0 - x1];
// (1, 2) gives x2 = 1 and 10 - 0.36 - 0.18 - 0.25 + 1 = 10.21, the
// runner-up (2, 2) with x2 = 0.5 gives 9.91. Optimum 10.21.
MinlpFixture miqpMaxConcave()
{
    NlpProblem p = genericProblem(
        "miqp_max_concave", 3, 1, {0, 0, 0}, {0, 0, 0}, {4, 4, 3}, {-kInf}, {4.5}, 10.21,
        [](const auto *x) {
            return 10.0 - (x[0] - 1.6) * (x[0] - 1.6) - 2.0 * (x[1] - 2.3) * (x[1] - 2.3) -
                   (x[2] - 0.5 * x[0]) * (x[2] - 0.5 * x[0]) + x[2];
        },
        [](const auto *x, auto *c) { c[0] = x[0] + x[1] + x[2]; });
    return fixture(std::move(p), {kIntegerVar, kIntegerVar, kContinuousVar}, MinlpKind::Miqp, true, true, false);
}

// min x1^2 - 3.2 x1 + 4 sin x0, x0 + x1 <= 6, x0 in [0, 6.3], x1 in 0..3
// integer. The sine has its least value -1 at 3 pi / 2 = 4.712 and local
// minima at the ends of [0, 6 - x1]: x1 = 1 reaches it (-2.2 - 4 = -6.2);
// x1 = 2 stops at x0 = 4 (-2.4 + 4 sin 4 = -5.427); x1 = 0 gives -4, x1 = 3
// at best -0.6 (x0 = 0). A descent from the start x0 = 1 ends at x0 = 0.
// Global optimum -6.2.
MinlpFixture minlpMinSine()
{
    NlpProblem p = genericProblem(
        "minlp_min_sine", 2, 1, {1, 0}, {0, 0}, {6.3, 3}, {-kInf}, {6}, -6.2,
        [](const auto *x) {
            using std::sin;
            return x[1] * x[1] - 3.2 * x[1] + 4.0 * sin(x[0]);
        },
        [](const auto *x, auto *c) { c[0] = x[0] + x[1]; });
    return fixture(std::move(p), {kContinuousVar, kIntegerVar}, MinlpKind::Minlp, false, false, false);
}

// ---- linear models with their data -------------------------------------------

// A linear model from its data; the callbacks evaluate the same sums, the
// Hessian is empty.
MinlpFixture linearFixture(const char *name, LinearModel lin, std::vector<double> xLo, std::vector<double> xUp,
                           std::vector<double> cLo, std::vector<double> cUp, double fStar, std::vector<int> types,
                           bool maximize, int gubRow = -1)
{
    NlpProblem p;
    p.name = name;
    p.n = static_cast<int>(lin.cost.size());
    p.m = static_cast<int>(cLo.size());
    p.x0 = xLo;
    p.xLo = std::move(xLo);
    p.xUp = std::move(xUp);
    p.cLo = std::move(cLo);
    p.cUp = std::move(cUp);
    p.fStar = fStar;
    p.jacRow = lin.rowOf;
    p.jacCol = lin.colOf;
    p.f = [cost = lin.cost](const double *x) {
        double s = 0.0;
        for (size_t j = 0; j < cost.size(); ++j) s += cost[j] * x[j];
        return s;
    };
    p.grad = [cost = lin.cost](const double *, double *g) { std::copy(cost.begin(), cost.end(), g); };
    p.c = [lin, m = p.m](const double *x, double *c) {
        std::fill(c, c + m, 0.0);
        for (size_t k = 0; k < lin.coef.size(); ++k)
            c[lin.rowOf[k]] += lin.coef[k] * x[static_cast<size_t>(lin.colOf[k])];
    };
    p.jac = [coef = lin.coef](const double *, double *J) { std::copy(coef.begin(), coef.end(), J); };
    p.hess = [](const double *, double, const double *, double *) {};
    MinlpFixture f = fixture(std::move(p), std::move(types), MinlpKind::Milp, maximize, true, false);
    f.lin = std::move(lin);
    f.gubRow = gubRow;
    return f;
}

// Dense rows into coordinate triples, zeros left out.
LinearModel denseRows(std::vector<double> cost, const std::vector<std::vector<double>> &rows)
{
    LinearModel lin;
    lin.cost = std::move(cost);
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < rows[i].size(); ++j)
            if (rows[i][j] != 0.0) {
                lin.rowOf.push_back(static_cast<int>(i));
                lin.colOf.push_back(static_cast<int>(j));
                lin.coef.push_back(rows[i][j]);
            }
    return lin;
}

// max 10 x0 + 13 x1 + 7 x2 + 8 x3 + 4 x4, 4 x0 + 6 x1 + 3 x2 + 4 x3 + 2 x4
// <= 11, binaries. The relaxation takes items 0 and 2 and 4/6 of item 1
// (25.67); over the 32 subsets the best are {0, 2, 3} (weight 11, 25),
// {1, 2, 4} (24) and {0, 1} (23). Optimum 25.
MinlpFixture milpKnapsack()
{
    return linearFixture("milp_knapsack", denseRows({10, 13, 7, 8, 4}, {{4, 6, 3, 4, 2}}), std::vector<double>(5, 0.0),
                         std::vector<double>(5, 1.0), {-kInf}, {11}, 25.0, std::vector<int>(5, kBinaryVar), true);
}

// Cover the elements 0..5 by sets S0 = {0 1 2} (cost 3), S1 = {2 3} (2),
// S2 = {3 4 5} (4), S3 = {0 4} (2), S4 = {1 5} (2): one row an element,
// sum of the sets holding it >= 1. Element 3 needs S1 or S2; with S2 the
// rest needs S0 or S3 + S4 (at least 7), with S1 but not S2 elements 4
// and 5 need S3 and S4, and {S1, S3, S4} covers everything: 6. Optimum 6.
MinlpFixture milpSetCover()
{
    const std::vector<std::vector<double>> rows = {
        {1, 0, 0, 1, 0}, {1, 0, 0, 0, 1}, {1, 1, 0, 0, 0}, {0, 1, 1, 0, 0}, {0, 0, 1, 1, 0}, {0, 0, 1, 0, 1},
    };
    return linearFixture("milp_set_cover", denseRows({3, 2, 4, 2, 2}, rows), std::vector<double>(5, 0.0),
                         std::vector<double>(5, 1.0), std::vector<double>(6, 1.0), std::vector<double>(6, kInf), 6.0,
                         std::vector<int>(5, kBinaryVar), false);
}

// Choose one of four machines (the GUB row y0 + y1 + y2 + y3 = 1) of
// capacity 2, 4, 6, 8 and cost 5, 8, 10, 15, and buy the missing units of
// a demand of 7 at 2 each (x integer in 0..10): x + 2 y0 + 4 y1 + 6 y2 +
// 8 y3 >= 7. Machine k costs its price plus 2 max(0, 7 - capacity): 15,
// 14, 12, 15. Optimum 12 (y2 = 1, x = 1).
MinlpFixture milpGubChoice()
{
    const std::vector<std::vector<double>> rows = {{1, 1, 1, 1, 0}, {2, 4, 6, 8, 1}};
    return linearFixture("milp_gub_choice", denseRows({5, 8, 10, 15, 2}, rows), std::vector<double>(5, 0.0),
                         {1, 1, 1, 1, 10}, {1, 7}, {1, kInf}, 12.0,
                         {kBinaryVar, kBinaryVar, kBinaryVar, kBinaryVar, kIntegerVar}, false, 0);
}

// max 3 x0 + 2 x1 + 4 x2, x0 + x1 + 2 x2 <= 4.5, 2 x0 + x2 <= 5.5, x0 - x1
// + x2 >= -1.5, integers in 0..3. Over the integers the rows read x0 + x1
// + 2 x2 <= 4 and 2 x0 + x2 <= 5: x2 = 0 allows (2, 2) for 10; x2 = 1
// allows x0 <= 2 and x0 + x1 <= 2, best (2, 0) for 10; x2 = 2 forces
// x0 = x1 = 0 (8). Optimum 10, reached twice.
MinlpFixture milpMaxGeneral()
{
    const std::vector<std::vector<double>> rows = {{1, 1, 2}, {2, 0, 1}, {1, -1, 1}};
    return linearFixture("milp_max_general", denseRows({3, 2, 4}, rows), {0, 0, 0}, {3, 3, 3}, {-kInf, -kInf, -1.5},
                         {4.5, 5.5, kInf}, 10.0, std::vector<int>(3, kIntegerVar), true);
}

// min x0 + x1 + x2, 2 x0 + 4 x1 + 6 x2 = 5, integers in 0..3: the left side
// is even at every integer point, the relaxation is feasible.
MinlpFixture milpInfeasibleParity()
{
    return linearFixture("milp_integer_infeasible", denseRows({1, 1, 1}, {{2, 4, 6}}), {0, 0, 0}, {3, 3, 3}, {5}, {5},
                         NAN, std::vector<int>(3, kIntegerVar), false);
}

// ---- the lazy row ---------------------------------------------------------------

// min (x0 - 2.6)^2 + (x1 - 2.4)^2, x0 + 2 x1 <= 8, integers in 0..4, and
// the lazy row x0 + x1 <= 4. Without it (3, 2) is best (0.32); with it
// (2, 2) (0.52), then (3, 1) (2.12).
MinlpFixture lazyModel(bool withRow)
{
    NlpProblem p = genericProblem(
        withRow ? "lazy_row_full" : "lazy_row", 2, withRow ? 2 : 1, {0, 0}, {0, 0}, {4, 4},
        std::vector<double>(withRow ? 2 : 1, -kInf), withRow ? std::vector<double>{8, 4} : std::vector<double>{8},
        withRow ? 0.52 : 0.32, [](const auto *x) { return (x[0] - 2.6) * (x[0] - 2.6) + (x[1] - 2.4) * (x[1] - 2.4); },
        [withRow](const auto *x, auto *c) {
            c[0] = x[0] + 2.0 * x[1];
            if (withRow) c[1] = x[0] + x[1];
        });
    return fixture(std::move(p), {kIntegerVar, kIntegerVar}, MinlpKind::Miqp, false, true, false);
}

}  // namespace

bool MinlpFixture::integerInfeasible() const { return std::isnan(p.fStar); }

const std::vector<MinlpFixture> &minlpFixtures()
{
    static const std::vector<MinlpFixture> table = {
        stMiqp1(),        stTestph4(),        nvs03(),           ex1222(),        ex1221(),          ex1223(),
        synthes1(),       milpMaxKnapsack(),  milpMinFacility(), miqpMinConvex(), miqpMaxBilinear(), minlpMaxConcave(),
        miqpMinConcave(), infeasibleParity(), miqpMaxConcave(),  minlpMinSine(),
    };
    return table;
}

const std::vector<MinlpFixture> &milpFixtures()
{
    static const std::vector<MinlpFixture> table = {
        milpKnapsack(), milpSetCover(), milpGubChoice(), milpMaxGeneral(), milpInfeasibleParity(),
    };
    return table;
}

const MinlpFixture &minlpFixture(const std::string &name)
{
    static const MinlpFixture none;
    for (const std::vector<MinlpFixture> *table : {&minlpFixtures(), &milpFixtures()})
        for (const MinlpFixture &f : *table)
            if (f.p.name == name) return f;
    return none;
}

const LazyRowFixture &lazyRowFixture()
{
    static const LazyRowFixture lazy = [] {
        LazyRowFixture l;
        l.model = lazyModel(false);
        l.withRow = lazyModel(true);
        l.fStarWithoutRow = l.model.p.fStar;
        l.model.p.fStar = l.withRow.p.fStar;
        l.vars = {0, 1};
        l.coefs = {1.0, 1.0};
        l.up = 4.0;
        return l;
    }();
    return lazy;
}

int addLazyRow(VR_context *node, const double *x, const double *, void *state)
{
    auto *s = static_cast<LazyRowState *>(state);
    ++s->calls;
    const LazyRowFixture &f = *s->f;
    double v = 0.0;
    for (size_t k = 0; k < f.vars.size(); ++k) v += f.coefs[k] * x[f.vars[k]];
    if (!(v > f.up + s->tol || v < f.lo - s->tol)) return 0;
    if (addRow(node, f.vars, f.coefs, f.lo, f.up) != 0) return -1;
    ++s->rowsAdded;
    return 0;
}

int addRow(VR_context *node, const std::vector<int> &vars, const std::vector<double> &coefs, double lo, double up)
{
    int i = -1;
    if (VR_add_con(node, &i) != 0) return -1;
    if (VR_add_con_linear_struct_one(node, static_cast<int64_t>(vars.size()), i, vars.data(), coefs.data()) != 0)
        return -1;
    if (up < kInf && VR_set_con_upbnd(node, i, up) != 0) return -1;
    if (lo > -kInf && VR_set_con_lobnd(node, i, lo) != 0) return -1;
    return 0;
}

int addCrossedRow(VR_context *node, const double *, const double *, void *)
{
    return addRow(node, {0, 1}, {1.0, 1.0}, 2.0, 1.0);
}

int loadMinlp(VR_context *vc, NlpBinding &b, const MinlpFixture &f)
{
    b.p = &f.p;
    int rc = loadNlp(vc, b);
    if (rc == 0 && f.maximize) rc = VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE);
    if (rc == 0) rc = VR_set_var_types_all(vc, f.types.data());
    return rc;
}

int loadMilp(VR_context *vc, const MinlpFixture &f)
{
    const NlpProblem &p = f.p;
    const LinearModel &l = f.lin;
    int rc = VR_load_lp(vc, p.n, l.cost.data(), p.xLo.data(), p.xUp.data(), p.m, p.cLo.data(), p.cUp.data(),
                        static_cast<int64_t>(l.coef.size()), l.rowOf.data(), l.colOf.data(), l.coef.data());
    if (rc == 0 && f.maximize) rc = VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE);
    if (rc == 0) rc = VR_set_var_types_all(vc, f.types.data());
    return rc;
}

MinlpPointCheck checkMinlpPoint(const MinlpFixture &f, const std::vector<double> &x)
{
    std::vector<double> rows;
    return checkMinlpPoint(f, x, rows);
}

MinlpPointCheck checkMinlpPoint(const MinlpFixture &f, const std::vector<double> &x, std::vector<double> &c)
{
    const NlpProblem &p = f.p;
    MinlpPointCheck out;
    out.objective = p.f(x.data());
    c.resize(static_cast<size_t>(p.m));
    if (p.m > 0) p.c(x.data(), c.data());
    auto side = [&](double v, double lo, double up) {
        double worst = std::isfinite(v) ? 0.0 : INFINITY;
        if (lo > -kInf) worst = std::max(worst, (lo - v) / std::max(1.0, std::fabs(lo)));
        if (up < kInf) worst = std::max(worst, (v - up) / std::max(1.0, std::fabs(up)));
        return worst;
    };
    for (int j = 0; j < p.n; ++j) {
        const size_t u = static_cast<size_t>(j);
        out.violation = std::max(out.violation, side(x[u], p.xLo[u], p.xUp[u]));
        if (f.isInteger(j)) out.integrality = std::max(out.integrality, std::fabs(x[u] - std::round(x[u])));
    }
    for (int i = 0; i < p.m; ++i) {
        const size_t u = static_cast<size_t>(i);
        out.violation = std::max(out.violation, side(c[u], p.cLo[u], p.cUp[u]));
    }
    return out;
}

}  // namespace vrtest

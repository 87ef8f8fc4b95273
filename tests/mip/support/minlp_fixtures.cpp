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

}  // namespace

bool MinlpFixture::integerInfeasible() const { return std::isnan(p.fStar); }

const std::vector<MinlpFixture> &minlpFixtures()
{
    static const std::vector<MinlpFixture> table = {
        stMiqp1(),         stTestph4(),       nvs03(),           ex1222(),           ex1221(),
        ex1223(),          synthes1(),        milpMaxKnapsack(), milpMinFacility(),  miqpMinConvex(),
        miqpMaxBilinear(), minlpMaxConcave(), miqpMinConcave(),  infeasibleParity(),
    };
    return table;
}

const MinlpFixture &minlpFixture(const std::string &name)
{
    static const MinlpFixture none;
    for (const MinlpFixture &f : minlpFixtures())
        if (f.p.name == name) return f;
    return none;
}

int loadMinlp(VR_context *vc, NlpBinding &b, const MinlpFixture &f)
{
    b.p = &f.p;
    int rc = loadNlp(vc, b);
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

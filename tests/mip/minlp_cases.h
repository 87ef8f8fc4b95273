// Small mixed-integer problems for the solve tests, each with its optimum
// found by enumerating every integer assignment (the continuous part of
// each assignment has a closed-form optimum), and a check that a point is
// integer feasible.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "vorano.h"

namespace miptest {

struct MinlpCase {
    vrtest::NlpProblem p;
    std::vector<int> types;  // 0 continuous, 1 integer, 2 binary
    int goal = VR_OBJGOAL_MINIMIZE;
    double optimum = 0.0;  // by enumeration
};

inline bool maximising(const MinlpCase &c) { return c.goal == VR_OBJGOAL_MAXIMIZE; }

// min (x - 2.6)^2 + (y - 1.3)^2, x + y <= 3.5, x integer in [0, 5], y in [0, 5].
inline MinlpCase convexMinlp()
{
    MinlpCase c;
    vrtest::NlpProblem &p = c.p;
    p.name = "convex MINLP";
    p.n = 2;
    p.m = 1;
    p.xLo = {0, 0};
    p.xUp = {5, 5};
    p.cLo = {-vrtest::kNlpInf};
    p.cUp = {3.5};
    p.x0 = {0.4, 0.2};
    p.jacRow = {0, 0};
    p.jacCol = {0, 1};
    p.hessRow = {0, 1};
    p.hessCol = {0, 1};
    p.f = [](const double *x) { return (x[0] - 2.6) * (x[0] - 2.6) + (x[1] - 1.3) * (x[1] - 1.3); };
    p.c = [](const double *x, double *r) { r[0] = x[0] + x[1]; };
    p.grad = [](const double *x, double *g) {
        g[0] = 2 * (x[0] - 2.6);
        g[1] = 2 * (x[1] - 1.3);
    };
    p.jac = [](const double *, double *j) { j[0] = j[1] = 1.0; };
    p.hess = [](const double *, double s, const double *, double *h) { h[0] = h[1] = 2 * s; };
    c.types = {1, 0};
    c.optimum = 1e300;
    for (int x = 0; x <= 5; ++x) {
        const double yMax = std::min(5.0, 3.5 - x);
        if (yMax < 0) continue;
        const double y = std::clamp(1.3, 0.0, yMax);
        c.optimum = std::min(c.optimum, (x - 2.6) * (x - 2.6) + (y - 1.3) * (y - 1.3));
    }
    return c;
}

// max 5x + 4y, 6x + 4y <= 24, x + 2y <= 6, x, y integer in [0, 10].
inline MinlpCase milpMax()
{
    MinlpCase c;
    vrtest::NlpProblem &p = c.p;
    p.name = "MILP max";
    p.n = 2;
    p.m = 2;
    p.xLo = {0, 0};
    p.xUp = {10, 10};
    p.cLo = {-vrtest::kNlpInf, -vrtest::kNlpInf};
    p.cUp = {24, 6};
    p.x0 = {0, 0};
    vrtest::denseJacobian(p);
    p.hessRow = {0};
    p.hessCol = {0};
    p.f = [](const double *x) { return 5 * x[0] + 4 * x[1]; };
    p.c = [](const double *x, double *r) {
        r[0] = 6 * x[0] + 4 * x[1];
        r[1] = x[0] + 2 * x[1];
    };
    p.grad = [](const double *, double *g) {
        g[0] = 5;
        g[1] = 4;
    };
    p.jac = [](const double *, double *j) {
        j[0] = 6;
        j[1] = 4;
        j[2] = 1;
        j[3] = 2;
    };
    p.hess = [](const double *, double, const double *, double *h) { h[0] = 0.0; };
    c.types = {1, 1};
    c.goal = VR_OBJGOAL_MAXIMIZE;
    c.optimum = -1e300;
    for (int x = 0; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y)
            if (6 * x + 4 * y <= 24 && x + 2 * y <= 6) c.optimum = std::max(c.optimum, 5.0 * x + 4.0 * y);
    return c;
}

// min (y - 3.4)^2 + b, y - 3b <= 2, b binary, y in [0, 10]: opening b pays.
inline MinlpCase binaryMiqp()
{
    MinlpCase c;
    vrtest::NlpProblem &p = c.p;
    p.name = "binary MIQP";
    p.n = 2;
    p.m = 1;
    p.xLo = {0, 0};
    p.xUp = {10, 1};
    p.cLo = {-vrtest::kNlpInf};
    p.cUp = {2};
    p.x0 = {1, 0};
    p.jacRow = {0, 0};
    p.jacCol = {0, 1};
    p.hessRow = {0};
    p.hessCol = {0};
    p.f = [](const double *x) { return (x[0] - 3.4) * (x[0] - 3.4) + x[1]; };
    p.c = [](const double *x, double *r) { r[0] = x[0] - 3 * x[1]; };
    p.grad = [](const double *x, double *g) {
        g[0] = 2 * (x[0] - 3.4);
        g[1] = 1;
    };
    p.jac = [](const double *, double *j) {
        j[0] = 1;
        j[1] = -3;
    };
    p.hess = [](const double *, double s, const double *, double *h) { h[0] = 2 * s; };
    c.types = {0, 2};
    c.optimum = 1e300;
    for (int b = 0; b <= 1; ++b) {
        const double y = std::clamp(3.4, 0.0, std::min(10.0, 2.0 + 3.0 * b));
        c.optimum = std::min(c.optimum, (y - 3.4) * (y - 3.4) + b);
    }
    return c;
}

// max x y, x + y <= 4.5, x integer in [0, 4], y in [0, 3]: not concave.
inline MinlpCase bilinearMax()
{
    MinlpCase c;
    vrtest::NlpProblem &p = c.p;
    p.name = "bilinear max";
    p.n = 2;
    p.m = 1;
    p.xLo = {0, 0};
    p.xUp = {4, 3};
    p.cLo = {-vrtest::kNlpInf};
    p.cUp = {4.5};
    p.x0 = {1, 1};
    p.jacRow = {0, 0};
    p.jacCol = {0, 1};
    p.hessRow = {0};
    p.hessCol = {1};
    p.f = [](const double *x) { return x[0] * x[1]; };
    p.c = [](const double *x, double *r) { r[0] = x[0] + x[1]; };
    p.grad = [](const double *x, double *g) {
        g[0] = x[1];
        g[1] = x[0];
    };
    p.jac = [](const double *, double *j) { j[0] = j[1] = 1.0; };
    p.hess = [](const double *, double s, const double *, double *h) { h[0] = s; };
    c.types = {1, 0};
    c.goal = VR_OBJGOAL_MAXIMIZE;
    c.optimum = -1e300;
    for (int x = 0; x <= 4; ++x) c.optimum = std::max(c.optimum, x * std::min(3.0, 4.5 - x));
    return c;
}

// 2x = 3 with x integer in [0, 3]: no integer point exists.
inline MinlpCase integerInfeasible()
{
    MinlpCase c;
    vrtest::NlpProblem &p = c.p;
    p.name = "integer infeasible";
    p.n = 1;
    p.m = 1;
    p.xLo = {0};
    p.xUp = {3};
    p.cLo = {3};
    p.cUp = {3};
    p.x0 = {1};
    p.jacRow = {0};
    p.jacCol = {0};
    p.hessRow = {0};
    p.hessCol = {0};
    p.f = [](const double *x) { return x[0] * x[0]; };
    p.c = [](const double *x, double *r) { r[0] = 2 * x[0]; };
    p.grad = [](const double *x, double *g) { g[0] = 2 * x[0]; };
    p.jac = [](const double *, double *j) { j[0] = 2; };
    p.hess = [](const double *, double s, const double *, double *h) { h[0] = 2 * s; };
    c.types = {1};
    return c;
}

// The case in an instance: problem, types, goal, the MISQP method, quiet
// unless asked.
inline int loadCase(VR_context *vc, vrtest::NlpBinding &b, const MinlpCase &c)
{
    b.p = &c.p;
    int rc = vrtest::loadNlp(vc, b);
    for (int j = 0; rc == 0 && j < c.p.n; ++j) rc = VR_set_var_type(vc, j, c.types[static_cast<size_t>(j)]);
    if (rc == 0) rc = VR_set_obj_goal(vc, c.goal);
    if (rc == 0) rc = VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_MISQP);
    return rc;
}

// Whether x is integral where the case asks and satisfies every bound and
// constraint within tol.
inline bool integerFeasible(const MinlpCase &c, const double *x, double tol = 1e-6)
{
    const vrtest::NlpProblem &p = c.p;
    for (int j = 0; j < p.n; ++j) {
        if (x[j] < p.xLo[static_cast<size_t>(j)] - tol || x[j] > p.xUp[static_cast<size_t>(j)] + tol) return false;
        if (c.types[static_cast<size_t>(j)] != 0 && std::fabs(x[j] - std::round(x[j])) > tol) return false;
    }
    std::vector<double> r(static_cast<size_t>(p.m));
    if (p.m > 0) p.c(x, r.data());
    for (int i = 0; i < p.m; ++i)
        if (r[static_cast<size_t>(i)] < p.cLo[static_cast<size_t>(i)] - tol ||
            r[static_cast<size_t>(i)] > p.cUp[static_cast<size_t>(i)] + tol)
            return false;
    return true;
}

// The codes with which the mixed-integer solve claims an integer feasible point.
inline bool claimsIntegerPoint(int rc) { return rc == 0 || (rc <= -100 && rc >= -103) || (rc <= -400 && rc >= -406); }

}  // namespace miptest

// Standard multimodal test functions with known global minima, and a
// generated bound-constrained family of any size, as NlpProblem records
// (common/nlp_problems.h) for the multistart tests and benchmark.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "nlp_problems.h"

namespace vrtest {

// Branin on [-5, 10] x [0, 15]: global minimum 5/(4 pi) = 0.397887357729739
// at (-pi, 12.275), (pi, 2.275) and (9.42478, 2.475).
inline NlpProblem branin()
{
    NlpProblem p;
    p.name = "Branin";
    p.n = 2;
    p.xLo = {-5.0, 0.0};
    p.xUp = {10.0, 15.0};
    p.x0 = {0.0, 0.0};
    p.fStar = 0.397887357729739;
    denseHessian(p);
    static constexpr double kA = 1.0, kB = 5.1 / (4.0 * M_PI * M_PI), kC = 5.0 / M_PI, kR = 6.0, kS = 10.0,
                            kT = 1.0 / (8.0 * M_PI);
    p.f = [](const double *x) {
        const double g = x[1] - kB * x[0] * x[0] + kC * x[0] - kR;
        return kA * g * g + kS * (1 - kT) * std::cos(x[0]) + kS;
    };
    p.c = [](const double *, double *) {};
    p.grad = [](const double *x, double *d) {
        const double g = x[1] - kB * x[0] * x[0] + kC * x[0] - kR;
        d[0] = 2 * kA * g * (-2 * kB * x[0] + kC) - kS * (1 - kT) * std::sin(x[0]);
        d[1] = 2 * kA * g;
    };
    p.jac = [](const double *, double *) {};
    p.hess = [](const double *x, double s, const double *, double *h) {
        const double g = x[1] - kB * x[0] * x[0] + kC * x[0] - kR;
        const double gx = -2 * kB * x[0] + kC;
        h[0] = s * (2 * kA * (gx * gx - 2 * kB * g) - kS * (1 - kT) * std::cos(x[0]));
        h[1] = s * 2 * kA * gx;
        h[2] = s * 2 * kA;
    };
    return p;
}

// Himmelblau on [-5, 5]^2: four minima of value 0.
inline NlpProblem himmelblau()
{
    NlpProblem p;
    p.name = "Himmelblau";
    p.n = 2;
    p.xLo = {-5.0, -5.0};
    p.xUp = {5.0, 5.0};
    p.x0 = {0.0, 0.0};
    p.fStar = 0.0;
    denseHessian(p);
    p.f = [](const double *x) {
        const double a = x[0] * x[0] + x[1] - 11, b = x[0] + x[1] * x[1] - 7;
        return a * a + b * b;
    };
    p.c = [](const double *, double *) {};
    p.grad = [](const double *x, double *d) {
        const double a = x[0] * x[0] + x[1] - 11, b = x[0] + x[1] * x[1] - 7;
        d[0] = 4 * a * x[0] + 2 * b;
        d[1] = 2 * a + 4 * b * x[1];
    };
    p.jac = [](const double *, double *) {};
    p.hess = [](const double *x, double s, const double *, double *h) {
        const double a = x[0] * x[0] + x[1] - 11, b = x[0] + x[1] * x[1] - 7;
        h[0] = s * (4 * a + 8 * x[0] * x[0] + 2);
        h[1] = s * (4 * x[0] + 4 * x[1]);
        h[2] = s * (2 + 4 * b + 8 * x[1] * x[1]);
    };
    return p;
}

// Rastrigin in n dimensions on [-5.12, 5.12]^n: 10 n + sum (x^2 - 10 cos(2 pi
// x)), global minimum 0 at the origin among many local minima. The start
// point is a local minimum away from it.
inline NlpProblem rastrigin(int n = 2)
{
    NlpProblem p;
    p.name = "Rastrigin";
    p.n = n;
    p.xLo.assign(static_cast<size_t>(n), -5.12);
    p.xUp.assign(static_cast<size_t>(n), 5.12);
    p.x0.assign(static_cast<size_t>(n), 3.0);
    p.fStar = 0.0;
    p.f = [n](const double *x) {
        double s = 10.0 * n;
        for (int j = 0; j < n; ++j) s += x[j] * x[j] - 10 * std::cos(2 * M_PI * x[j]);
        return s;
    };
    p.c = [](const double *, double *) {};
    p.grad = [n](const double *x, double *d) {
        for (int j = 0; j < n; ++j) d[j] = 2 * x[j] + 20 * M_PI * std::sin(2 * M_PI * x[j]);
    };
    p.jac = [](const double *, double *) {};
    for (int j = 0; j < n; ++j) {
        p.hessRow.push_back(j);
        p.hessCol.push_back(j);
    }
    p.hess = [n](const double *x, double s, const double *, double *h) {
        for (int j = 0; j < n; ++j) h[j] = s * (2 + 40 * M_PI * M_PI * std::cos(2 * M_PI * x[j]));
    };
    return p;
}

// A convex bowl sum (x_j - j)^2 on [-10, 10]^n: one minimum of value 0.
inline NlpProblem bowl(int n)
{
    NlpProblem p;
    p.name = "Bowl";
    p.n = n;
    p.xLo.assign(static_cast<size_t>(n), -10.0);
    p.xUp.assign(static_cast<size_t>(n), 10.0);
    p.x0.assign(static_cast<size_t>(n), 0.5);
    p.f = [n](const double *x) {
        double s = 0.0;
        for (int j = 0; j < n; ++j) s += (x[j] - j) * (x[j] - j);
        return s;
    };
    p.c = [](const double *, double *) {};
    p.grad = [n](const double *x, double *d) {
        for (int j = 0; j < n; ++j) d[j] = 2 * (x[j] - j);
    };
    p.jac = [](const double *, double *) {};
    for (int j = 0; j < n; ++j) {
        p.hessRow.push_back(j);
        p.hessCol.push_back(j);
    }
    p.hess = [n](const double *, double s, const double *, double *h) {
        for (int j = 0; j < n; ++j) h[j] = 2 * s;
    };
    return p;
}

// A generated bound-constrained problem of n variables with 2^n local
// minima: shifted Styblinski-Tang, 0.5 sum (y^4 - 16 y^2 + 5 y) with
// y_j = x_j - s_j, the shifts s_j in [-1, 1] drawn from `seed`, on
// [-6, 6]^n. Each term has its global minimum at y = -2.903534027771178,
// so the global minimum is n times -39.16616570377142.
inline NlpProblem shiftedStyblinskiTang(int n, uint32_t seed)
{
    NlpProblem p;
    p.name = "ShiftedST" + std::to_string(n);
    p.n = n;
    p.xLo.assign(static_cast<size_t>(n), -6.0);
    p.xUp.assign(static_cast<size_t>(n), 6.0);
    std::vector<double> s(static_cast<size_t>(n));
    uint64_t state = seed;
    for (int j = 0; j < n; ++j) {
        state = (state * 6364136223846793005ull + 1442695040888963407ull);
        s[static_cast<size_t>(j)] = 2.0 * static_cast<double>(state >> 11) / 9007199254740992.0 - 1.0;
    }
    // Every y_j = 2: in the basin of the upper well of each term.
    p.x0 = s;
    for (double &v : p.x0) v += 2.0;
    p.fStar = -39.16616570377142 * n;
    p.f = [n, s](const double *x) {
        double f = 0.0;
        for (int j = 0; j < n; ++j) {
            const double y = x[j] - s[static_cast<size_t>(j)];
            f += 0.5 * (y * y * y * y - 16 * y * y + 5 * y);
        }
        return f;
    };
    p.c = [](const double *, double *) {};
    p.grad = [n, s](const double *x, double *d) {
        for (int j = 0; j < n; ++j) {
            const double y = x[j] - s[static_cast<size_t>(j)];
            d[j] = 0.5 * (4 * y * y * y - 32 * y + 5);
        }
    };
    p.jac = [](const double *, double *) {};
    for (int j = 0; j < n; ++j) {
        p.hessRow.push_back(j);
        p.hessCol.push_back(j);
    }
    p.hess = [n, s](const double *x, double sg, const double *, double *h) {
        for (int j = 0; j < n; ++j) {
            const double y = x[j] - s[static_cast<size_t>(j)];
            h[j] = sg * 0.5 * (12 * y * y - 32);
        }
    };
    return p;
}

}  // namespace vrtest

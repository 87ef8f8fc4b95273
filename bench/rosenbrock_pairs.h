// The extended Rosenbrock objective shared by the benchmark families: over
// n (even) variables, the sum over pairs of 100 (x_{2i+1} - x_{2i}^2)^2 +
// (1 - x_{2i})^2, its upper-triangle Hessian pattern (three entries a pair)
// and the start (-1.2, 1, ...). The objective's Hessian is scaled by sigma;
// constraints, when the family has any, must be linear.
#pragma once

#include "../tests/common/nlp_problems.h"

namespace bench {

inline void rosenbrockPairs(vrtest::NlpProblem &p, int n)
{
    p.x0.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) p.x0[static_cast<size_t>(j)] = j % 2 == 0 ? -1.2 : 1.0;
    for (int i = 0; i < n; i += 2) {
        p.hessRow.insert(p.hessRow.end(), {i, i, i + 1});
        p.hessCol.insert(p.hessCol.end(), {i, i + 1, i + 1});
    }
    p.f = [n](const double *x) {
        double s = 0;
        for (int i = 0; i < n; i += 2) {
            const double a = x[i + 1] - x[i] * x[i], b = 1 - x[i];
            s += 100 * a * a + b * b;
        }
        return s;
    };
    p.grad = [n](const double *x, double *g) {
        for (int i = 0; i < n; i += 2) {
            const double a = x[i + 1] - x[i] * x[i];
            g[i] = -400 * x[i] * a - 2 * (1 - x[i]);
            g[i + 1] = 200 * a;
        }
    };
    p.hess = [n](const double *x, double s, const double *, double *h) {
        for (int i = 0, k = 0; i < n; i += 2, k += 3) {
            h[k] = s * (1200 * x[i] * x[i] - 400 * x[i + 1] + 2);
            h[k + 1] = s * (-400 * x[i]);
            h[k + 2] = s * 200;
        }
    };
}

}  // namespace bench

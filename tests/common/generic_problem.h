// Small smooth problems written once as generic functions of their
// variables: first and second derivatives come from a small forward-mode
// number (value, gradient and Hessian over at most ten variables), so the
// transcription of a problem is its formula alone. Patterns are dense.
#pragma once

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "nlp_problems.h"

namespace vrtest {

constexpr int kMaxVars = 10;

// A value with its gradient and Hessian with respect to the n variables.
struct Ad2 {
    int n = 0;
    double v = 0.0;
    std::array<double, kMaxVars> g{};
    std::array<double, kMaxVars * kMaxVars> h{};

    Ad2() = default;
    Ad2(double value) : v(value) {}  // NOLINT: constants mix with variables
};

inline int dims(const Ad2 &a, const Ad2 &b) { return a.n > b.n ? a.n : b.n; }

inline Ad2 operator+(const Ad2 &a, const Ad2 &b)
{
    Ad2 r;
    r.n = dims(a, b);
    r.v = a.v + b.v;
    for (int i = 0; i < r.n; ++i) r.g[i] = a.g[i] + b.g[i];
    for (int k = 0; k < r.n * kMaxVars; ++k) r.h[k] = a.h[k] + b.h[k];
    return r;
}
// The chain rule for r = phi(a): phi', phi''.
inline Ad2 chain(const Ad2 &a, double value, double d1, double d2)
{
    Ad2 r;
    r.n = a.n;
    r.v = value;
    for (int i = 0; i < a.n; ++i) {
        r.g[i] = d1 * a.g[i];
        for (int j = 0; j < a.n; ++j) r.h[i * kMaxVars + j] = d1 * a.h[i * kMaxVars + j] + d2 * a.g[i] * a.g[j];
    }
    return r;
}
inline Ad2 operator*(const Ad2 &a, const Ad2 &b)
{
    Ad2 r;
    r.n = dims(a, b);
    r.v = a.v * b.v;
    for (int i = 0; i < r.n; ++i) {
        r.g[i] = a.g[i] * b.v + a.v * b.g[i];
        for (int j = 0; j < r.n; ++j) {
            const int k = i * kMaxVars + j;
            r.h[k] = a.h[k] * b.v + a.v * b.h[k] + a.g[i] * b.g[j] + a.g[j] * b.g[i];
        }
    }
    return r;
}
inline Ad2 operator-(const Ad2 &a) { return a * Ad2(-1.0); }
inline Ad2 operator-(const Ad2 &a, const Ad2 &b) { return a + (-b); }
inline Ad2 operator/(const Ad2 &a, const Ad2 &b)
{
    return a * chain(b, 1.0 / b.v, -1.0 / (b.v * b.v), 2.0 / (b.v * b.v * b.v));
}
inline Ad2 sin(const Ad2 &a) { return chain(a, std::sin(a.v), std::cos(a.v), -std::sin(a.v)); }
inline Ad2 exp(const Ad2 &a)
{
    const double e = std::exp(a.v);
    return chain(a, e, e, e);
}
inline Ad2 log(const Ad2 &a) { return chain(a, std::log(a.v), 1.0 / a.v, -1.0 / (a.v * a.v)); }
// a^p for a real power p (a > 0 where p is not an integer).
inline Ad2 pow(const Ad2 &a, double p)
{
    return chain(a, std::pow(a.v, p), p * std::pow(a.v, p - 1.0), p * (p - 1.0) * std::pow(a.v, p - 2.0));
}

// Integer powers by repeated products, for both number kinds.
template <class T>
T pw(const T &a, int k)
{
    T r = a;
    for (int i = 1; i < k; ++i) r = r * a;
    return r;
}
template <class T>
T sq(const T &a)
{
    return a * a;
}

// A problem from its generic objective F(x) and rows C(x, c), dense
// patterns, derivatives by Ad2.
template <class F, class C>
NlpProblem genericProblem(const char *name, int n, int m, std::vector<double> x0, std::vector<double> xLo,
                          std::vector<double> xUp, std::vector<double> cLo, std::vector<double> cUp, double fStar, F f,
                          C c)
{
    NlpProblem p;
    p.name = name;
    p.n = n;
    p.m = m;
    p.x0 = std::move(x0);
    p.xLo = xLo.empty() ? std::vector<double>(static_cast<size_t>(n), -kNlpInf) : std::move(xLo);
    p.xUp = xUp.empty() ? std::vector<double>(static_cast<size_t>(n), kNlpInf) : std::move(xUp);
    p.cLo = std::move(cLo);
    p.cUp = std::move(cUp);
    p.fStar = fStar;
    vrtest::denseJacobian(p);
    vrtest::denseHessian(p);
    auto seed = [n](const double *x) {
        std::array<Ad2, kMaxVars> a;
        for (int j = 0; j < n; ++j) {
            a[j].n = n;
            a[j].v = x[j];
            a[j].g[j] = 1.0;
        }
        return a;
    };
    p.f = [f](const double *x) { return f(x); };
    p.c = [c, m](const double *x, double *out) {
        if (m > 0) c(x, out);
    };
    p.grad = [f, seed, n](const double *x, double *g) {
        const auto a = seed(x);
        const Ad2 r = f(a.data());
        for (int j = 0; j < n; ++j) g[j] = r.g[j];
    };
    p.jac = [c, seed, n, m](const double *x, double *J) {
        const auto a = seed(x);
        std::vector<Ad2> r(static_cast<size_t>(m));
        c(a.data(), r.data());
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) J[i * n + j] = r[static_cast<size_t>(i)].g[j];
    };
    p.hess = [f, c, seed, n, m](const double *x, double s, const double *l, double *H) {
        const auto a = seed(x);
        std::vector<Ad2> r(static_cast<size_t>(m));
        const Ad2 fr = f(a.data());
        if (m > 0) c(a.data(), r.data());
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                double v = s * fr.h[i * kMaxVars + j];
                for (int k = 0; k < m; ++k) v += l[k] * r[static_cast<size_t>(k)].h[i * kMaxVars + j];
                H[vrtest::upperIndex(n, i, j)] = v;
            }
    };
    return p;
}

}  // namespace vrtest

// Smooth test problems with published optima, written once for the solve
// tests and the benchmarks: each problem carries its bounds, start point,
// sparse Jacobian and Hessian patterns and callbacks for values and
// derivatives, and is loaded into an instance through the public interface
// (one evaluation callback record with gradient and Hessian callbacks).
//
// Conventions: the Lagrangian is sigma f + sum lambda_i c_i; the Hessian
// pattern is the upper triangle (row <= column); bounds beyond +-1e20 are
// infinite.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "vorano.h"

namespace vrtest {

constexpr double kNlpInf = 1e20;

struct NlpProblem {
    std::string name;
    int n = 0, m = 0;
    std::vector<double> xLo, xUp, cLo, cUp, x0;
    double fStar = 0.0;                 // published optimal value
    std::vector<int> jacRow, jacCol;    // constraint, variable
    std::vector<int> hessRow, hessCol;  // upper triangle
    std::function<double(const double *)> f;
    std::function<void(const double *, double *)> c;
    std::function<void(const double *, double *)> grad;  // dense, n entries
    std::function<void(const double *, double *)> jac;   // in pattern order
    // sigma * Hf + sum lambda_i Hc_i, in pattern order.
    std::function<void(const double *, double, const double *, double *)> hess;
};

// Dense patterns of small problems.
inline void denseJacobian(NlpProblem &p)
{
    p.jacRow.clear();
    p.jacCol.clear();
    for (int i = 0; i < p.m; ++i)
        for (int j = 0; j < p.n; ++j) {
            p.jacRow.push_back(i);
            p.jacCol.push_back(j);
        }
}
inline void denseHessian(NlpProblem &p)
{
    p.hessRow.clear();
    p.hessCol.clear();
    for (int i = 0; i < p.n; ++i)
        for (int j = i; j < p.n; ++j) {
            p.hessRow.push_back(i);
            p.hessCol.push_back(j);
        }
}
// Index of (i, j), i <= j, in a dense upper-triangle pattern of order n.
inline int upperIndex(int n, int i, int j) { return i * n - i * (i - 1) / 2 + (j - i); }

// ---- the callbacks that hand a problem to an instance ----------------------

// Hooks of the tests: called before every function (FC), gradient (GA) and
// Hessian (H) evaluation with the point; a nonzero result is returned as
// the callback's result.
struct NlpHooks {
    std::function<int(const double *)> beforeFC;
    std::function<int(const double *)> beforeGA;
    std::function<int(const double *)> beforeH;
};

struct NlpBinding {
    const NlpProblem *p = nullptr;
    NlpHooks hooks;
};

inline int nlpEvalFC(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *b = static_cast<NlpBinding *>(user);
    if (b->hooks.beforeFC) {
        const int r = b->hooks.beforeFC(req->x);
        if (r != 0) return r;
    }
    *res->obj = b->p->f(req->x);
    if (b->p->m > 0) b->p->c(req->x, res->c);
    return 0;
}

inline int nlpEvalGA(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *b = static_cast<NlpBinding *>(user);
    if (b->hooks.beforeGA) {
        const int r = b->hooks.beforeGA(req->x);
        if (r != 0) return r;
    }
    b->p->grad(req->x, res->objGrad);
    if (b->p->m > 0) b->p->jac(req->x, res->jac);
    return 0;
}

inline int nlpEvalH(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *b = static_cast<NlpBinding *>(user);
    if (b->hooks.beforeH) {
        const int r = b->hooks.beforeH(req->x);
        if (r != 0) return r;
    }
    const NlpProblem &p = *b->p;
    const double sigma = req->type == EVALH_NO_F || req->type == EVALHV_NO_F ? 0.0 : *req->sigma;
    // The full Hessian goes straight to the solver's array (cleared first:
    // a problem may add into its entries), without a copy of its own that
    // would be an allocation per evaluation; only the product needs the
    // entries apart.
    if (req->type == EVALH || req->type == EVALH_NO_F) {
        std::fill(res->hess, res->hess + p.hessRow.size(), 0.0);
        p.hess(req->x, sigma, req->lambda, res->hess);
        return 0;
    }
    std::vector<double> h(p.hessRow.size());
    p.hess(req->x, sigma, req->lambda, h.data());
    for (int j = 0; j < p.n; ++j) res->hessVec[j] = 0.0;
    for (size_t k = 0; k < h.size(); ++k) {
        const int r = p.hessRow[k], c = p.hessCol[k];
        res->hessVec[r] += h[k] * req->vec[c];
        if (r != c) res->hessVec[c] += h[k] * req->vec[r];
    }
    return 0;
}

// The evaluation routines that loadNlp registers and their user pointer
// (null: the binding); a test may put its own in front of the problem's.
struct NlpRoutines {
    VR_eval_callback *fc = nlpEvalFC;
    VR_eval_callback *ga = nlpEvalGA;
    VR_eval_callback *h = nlpEvalH;
    void *user = nullptr;
};

// Defines p in vc (variables, constraints, bounds, start, callbacks); the
// binding must outlive the solves. 0 or the first failing call's result.
inline int loadNlp(VR_context *vc, NlpBinding &b, const NlpRoutines &routines = {})
{
    const NlpProblem &p = *b.p;
    int rc = VR_add_vars(vc, p.n, nullptr);
    if (rc == 0 && p.m > 0) rc = VR_add_cons(vc, p.m, nullptr);
    if (rc == 0) rc = VR_set_var_lobnds_all(vc, p.xLo.data());
    if (rc == 0) rc = VR_set_var_upbnds_all(vc, p.xUp.data());
    if (rc == 0 && p.m > 0) rc = VR_set_con_lobnds_all(vc, p.cLo.data());
    if (rc == 0 && p.m > 0) rc = VR_set_con_upbnds_all(vc, p.cUp.data());
    if (rc == 0) rc = VR_set_var_primal_init_values_all(vc, p.x0.data());
    std::vector<int> cons(static_cast<size_t>(p.m)), vars(static_cast<size_t>(p.n));
    for (int i = 0; i < p.m; ++i) cons[static_cast<size_t>(i)] = i;
    for (int j = 0; j < p.n; ++j) vars[static_cast<size_t>(j)] = j;
    VRCB *cb = nullptr;
    if (rc == 0) rc = VR_add_eval_callback(vc, 1, p.m, p.m > 0 ? cons.data() : nullptr, routines.fc, &cb);
    if (rc == 0)
        rc = VR_set_cb_grad(vc, cb, p.n, vars.data(), static_cast<int64_t>(p.jacRow.size()),
                            p.jacRow.empty() ? nullptr : p.jacRow.data(), p.jacCol.empty() ? nullptr : p.jacCol.data(),
                            routines.ga);
    if (rc == 0)
        rc = VR_set_cb_hess(vc, cb, static_cast<int64_t>(p.hessRow.size()), p.hessRow.data(), p.hessCol.data(),
                            routines.h);
    if (rc == 0) rc = VR_set_cb_user_params(vc, cb, routines.user != nullptr ? routines.user : &b);
    return rc;
}

// ---- the classic set -----------------------------------------------------------

// HS071: min x1 x4 (x1 + x2 + x3) + x3, x1 x2 x3 x4 >= 25, sum x^2 = 40,
// 1 <= x <= 5, start (1, 5, 5, 1).
inline NlpProblem hs071()
{
    NlpProblem p;
    p.name = "HS071";
    p.n = 4;
    p.m = 2;
    p.xLo = {1, 1, 1, 1};
    p.xUp = {5, 5, 5, 5};
    p.cLo = {25, 40};
    p.cUp = {kNlpInf, 40};
    p.x0 = {1, 5, 5, 1};
    p.fStar = 17.0140173;
    denseJacobian(p);
    denseHessian(p);
    p.f = [](const double *x) { return x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2]; };
    p.c = [](const double *x, double *c) {
        c[0] = x[0] * x[1] * x[2] * x[3];
        c[1] = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
    };
    p.grad = [](const double *x, double *g) {
        g[0] = x[3] * (2 * x[0] + x[1] + x[2]);
        g[1] = x[0] * x[3];
        g[2] = x[0] * x[3] + 1;
        g[3] = x[0] * (x[0] + x[1] + x[2]);
    };
    p.jac = [](const double *x, double *J) {
        const double v[8] = {x[1] * x[2] * x[3], x[0] * x[2] * x[3], x[0] * x[1] * x[3], x[0] * x[1] * x[2],
                             2 * x[0],           2 * x[1],           2 * x[2],           2 * x[3]};
        for (int k = 0; k < 8; ++k) J[k] = v[k];
    };
    p.hess = [](const double *x, double s, const double *l, double *h) {
        auto at = [&](int i, int j) -> double & { return h[upperIndex(4, i, j)]; };
        for (int k = 0; k < 10; ++k) h[k] = 0.0;
        at(0, 0) = s * 2 * x[3] + l[1] * 2;
        at(0, 1) = s * x[3] + l[0] * x[2] * x[3];
        at(0, 2) = s * x[3] + l[0] * x[1] * x[3];
        at(0, 3) = s * (2 * x[0] + x[1] + x[2]) + l[0] * x[1] * x[2];
        at(1, 1) = l[1] * 2;
        at(1, 2) = l[0] * x[0] * x[3];
        at(1, 3) = s * x[0] + l[0] * x[0] * x[2];
        at(2, 2) = l[1] * 2;
        at(2, 3) = s * x[0] + l[0] * x[0] * x[1];
        at(3, 3) = l[1] * 2;
    };
    return p;
}

// HS035: min 9 - 8x1 - 6x2 - 4x3 + 2x1^2 + 2x2^2 + x3^2 + 2x1x2 + 2x1x3,
// x1 + x2 + 2x3 <= 3, x >= 0, start (0.5, 0.5, 0.5); optimum 1/9.
inline NlpProblem hs035()
{
    NlpProblem p;
    p.name = "HS035";
    p.n = 3;
    p.m = 1;
    p.xLo = {0, 0, 0};
    p.xUp = {kNlpInf, kNlpInf, kNlpInf};
    p.cLo = {-kNlpInf};
    p.cUp = {3};
    p.x0 = {0.5, 0.5, 0.5};
    p.fStar = 1.0 / 9.0;
    denseJacobian(p);
    denseHessian(p);
    p.f = [](const double *x) {
        return 9 - 8 * x[0] - 6 * x[1] - 4 * x[2] + 2 * x[0] * x[0] + 2 * x[1] * x[1] + x[2] * x[2] + 2 * x[0] * x[1] +
               2 * x[0] * x[2];
    };
    p.c = [](const double *x, double *c) { c[0] = x[0] + x[1] + 2 * x[2]; };
    p.grad = [](const double *x, double *g) {
        g[0] = -8 + 4 * x[0] + 2 * x[1] + 2 * x[2];
        g[1] = -6 + 4 * x[1] + 2 * x[0];
        g[2] = -4 + 2 * x[2] + 2 * x[0];
    };
    p.jac = [](const double *, double *J) {
        J[0] = 1;
        J[1] = 1;
        J[2] = 2;
    };
    p.hess = [](const double *, double s, const double *, double *h) {
        const double v[6] = {4, 2, 2, 4, 0, 2};  // (0,0) (0,1) (0,2) (1,1) (1,2) (2,2)
        for (int k = 0; k < 6; ++k) h[k] = s * v[k];
    };
    return p;
}

// HS043 (Rosen-Suzuki): min x1^2 + x2^2 + 2x3^2 + x4^2 - 5x1 - 5x2 - 21x3 +
// 7x4 under three convex quadratic inequalities, start 0; optimum -44 at
// (0, 1, 2, -1).
inline NlpProblem hs043()
{
    NlpProblem p;
    p.name = "HS043";
    p.n = 4;
    p.m = 3;
    p.xLo.assign(4, -kNlpInf);
    p.xUp.assign(4, kNlpInf);
    p.cLo.assign(3, 0.0);
    p.cUp.assign(3, kNlpInf);
    p.x0 = {0, 0, 0, 0};
    p.fStar = -44.0;
    denseJacobian(p);
    denseHessian(p);
    p.f = [](const double *x) {
        return x[0] * x[0] + x[1] * x[1] + 2 * x[2] * x[2] + x[3] * x[3] - 5 * x[0] - 5 * x[1] - 21 * x[2] + 7 * x[3];
    };
    p.c = [](const double *x, double *c) {
        c[0] = 8 - x[0] * x[0] - x[1] * x[1] - x[2] * x[2] - x[3] * x[3] - x[0] + x[1] - x[2] + x[3];
        c[1] = 10 - x[0] * x[0] - 2 * x[1] * x[1] - x[2] * x[2] - 2 * x[3] * x[3] + x[0] + x[3];
        c[2] = 5 - 2 * x[0] * x[0] - x[1] * x[1] - x[2] * x[2] - 2 * x[0] + x[1] + x[3];
    };
    p.grad = [](const double *x, double *g) {
        g[0] = 2 * x[0] - 5;
        g[1] = 2 * x[1] - 5;
        g[2] = 4 * x[2] - 21;
        g[3] = 2 * x[3] + 7;
    };
    p.jac = [](const double *x, double *J) {
        const double v[12] = {-2 * x[0] - 1, -2 * x[1] + 1, -2 * x[2] - 1, -2 * x[3] + 1, -2 * x[0] + 1, -4 * x[1],
                              -2 * x[2],     -4 * x[3] + 1, -4 * x[0] - 2, -2 * x[1] + 1, -2 * x[2],     1};
        for (int k = 0; k < 12; ++k) J[k] = v[k];
    };
    p.hess = [](const double *, double s, const double *l, double *h) {
        for (int k = 0; k < 10; ++k) h[k] = 0.0;
        h[upperIndex(4, 0, 0)] = 2 * s - 2 * l[0] - 2 * l[1] - 4 * l[2];
        h[upperIndex(4, 1, 1)] = 2 * s - 2 * l[0] - 4 * l[1] - 2 * l[2];
        h[upperIndex(4, 2, 2)] = 4 * s - 2 * l[0] - 2 * l[1] - 2 * l[2];
        h[upperIndex(4, 3, 3)] = 2 * s - 2 * l[0] - 4 * l[1];
    };
    return p;
}

// HS076: min x1^2 + 0.5x2^2 + x3^2 + 0.5x4^2 - x1x3 + x3x4 - x1 - 3x2 + x3 -
// x4 under three linear inequalities, x >= 0, start 0.5; optimum
// -4.681818181...
inline NlpProblem hs076()
{
    NlpProblem p;
    p.name = "HS076";
    p.n = 4;
    p.m = 3;
    p.xLo.assign(4, 0.0);
    p.xUp.assign(4, kNlpInf);
    p.cLo = {-kNlpInf, -kNlpInf, 1.5};
    p.cUp = {5, 4, kNlpInf};
    p.x0 = {0.5, 0.5, 0.5, 0.5};
    p.fStar = -4.681818181818182;
    denseJacobian(p);
    denseHessian(p);
    p.f = [](const double *x) {
        return x[0] * x[0] + 0.5 * x[1] * x[1] + x[2] * x[2] + 0.5 * x[3] * x[3] - x[0] * x[2] + x[2] * x[3] - x[0] -
               3 * x[1] + x[2] - x[3];
    };
    p.c = [](const double *x, double *c) {
        c[0] = x[0] + 2 * x[1] + x[2] + x[3];
        c[1] = 3 * x[0] + x[1] + 2 * x[2] - x[3];
        c[2] = x[1] + 4 * x[2];
    };
    p.grad = [](const double *x, double *g) {
        g[0] = 2 * x[0] - x[2] - 1;
        g[1] = x[1] - 3;
        g[2] = 2 * x[2] - x[0] + x[3] + 1;
        g[3] = x[3] + x[2] - 1;
    };
    p.jac = [](const double *, double *J) {
        const double v[12] = {1, 2, 1, 1, 3, 1, 2, -1, 0, 1, 4, 0};
        for (int k = 0; k < 12; ++k) J[k] = v[k];
    };
    p.hess = [](const double *, double s, const double *, double *h) {
        for (int k = 0; k < 10; ++k) h[k] = 0.0;
        h[upperIndex(4, 0, 0)] = 2 * s;
        h[upperIndex(4, 0, 2)] = -s;
        h[upperIndex(4, 1, 1)] = s;
        h[upperIndex(4, 2, 2)] = 2 * s;
        h[upperIndex(4, 2, 3)] = s;
        h[upperIndex(4, 3, 3)] = s;
    };
    return p;
}

// HS006: min (1 - x1)^2, 10 (x2 - x1^2) = 0, start (-1.2, 1); optimum 0.
inline NlpProblem hs006()
{
    NlpProblem p;
    p.name = "HS006";
    p.n = 2;
    p.m = 1;
    p.xLo.assign(2, -kNlpInf);
    p.xUp.assign(2, kNlpInf);
    p.cLo = {0};
    p.cUp = {0};
    p.x0 = {-1.2, 1};
    p.fStar = 0.0;
    denseJacobian(p);
    denseHessian(p);
    p.f = [](const double *x) { return (1 - x[0]) * (1 - x[0]); };
    p.c = [](const double *x, double *c) { c[0] = 10 * (x[1] - x[0] * x[0]); };
    p.grad = [](const double *x, double *g) {
        g[0] = -2 * (1 - x[0]);
        g[1] = 0;
    };
    p.jac = [](const double *x, double *J) {
        J[0] = -20 * x[0];
        J[1] = 10;
    };
    p.hess = [](const double *, double s, const double *l, double *h) {
        h[0] = 2 * s - 20 * l[0];
        h[1] = 0;
        h[2] = 0;
    };
    return p;
}

// HS007: min ln(1 + x1^2) - x2, (1 + x1^2)^2 + x2^2 - 4 = 0, start (2, 2);
// optimum -sqrt(3).
inline NlpProblem hs007()
{
    NlpProblem p;
    p.name = "HS007";
    p.n = 2;
    p.m = 1;
    p.xLo.assign(2, -kNlpInf);
    p.xUp.assign(2, kNlpInf);
    p.cLo = {0};
    p.cUp = {0};
    p.x0 = {2, 2};
    p.fStar = -std::sqrt(3.0);
    denseJacobian(p);
    denseHessian(p);
    p.f = [](const double *x) { return std::log(1 + x[0] * x[0]) - x[1]; };
    p.c = [](const double *x, double *c) {
        const double a = 1 + x[0] * x[0];
        c[0] = a * a + x[1] * x[1] - 4;
    };
    p.grad = [](const double *x, double *g) {
        g[0] = 2 * x[0] / (1 + x[0] * x[0]);
        g[1] = -1;
    };
    p.jac = [](const double *x, double *J) {
        J[0] = 4 * x[0] * (1 + x[0] * x[0]);
        J[1] = 2 * x[1];
    };
    p.hess = [](const double *x, double s, const double *l, double *h) {
        const double a = 1 + x[0] * x[0];
        h[0] = s * (2 * (1 - x[0] * x[0]) / (a * a)) + l[0] * (4 + 12 * x[0] * x[0]);
        h[1] = 0;
        h[2] = 2 * l[0];
    };
    return p;
}

// HS021: min 0.01 x1^2 + x2^2 - 100, 10 x1 - x2 >= 10, 2 <= x1 <= 50,
// -50 <= x2 <= 50, start (-1, -1); optimum -99.96.
inline NlpProblem hs021()
{
    NlpProblem p;
    p.name = "HS021";
    p.n = 2;
    p.m = 1;
    p.xLo = {2, -50};
    p.xUp = {50, 50};
    p.cLo = {10};
    p.cUp = {kNlpInf};
    p.x0 = {-1, -1};
    p.fStar = -99.96;
    denseJacobian(p);
    denseHessian(p);
    p.f = [](const double *x) { return 0.01 * x[0] * x[0] + x[1] * x[1] - 100; };
    p.c = [](const double *x, double *c) { c[0] = 10 * x[0] - x[1]; };
    p.grad = [](const double *x, double *g) {
        g[0] = 0.02 * x[0];
        g[1] = 2 * x[1];
    };
    p.jac = [](const double *, double *J) {
        J[0] = 10;
        J[1] = -1;
    };
    p.hess = [](const double *, double s, const double *, double *h) {
        h[0] = 0.02 * s;
        h[1] = 0;
        h[2] = 2 * s;
    };
    return p;
}

// Rosenbrock: min 100 (x2 - x1^2)^2 + (1 - x1)^2, start (-1.2, 1);
// optimum 0 at (1, 1).
inline NlpProblem rosenbrock()
{
    NlpProblem p;
    p.name = "Rosenbrock";
    p.n = 2;
    p.m = 0;
    p.xLo.assign(2, -kNlpInf);
    p.xUp.assign(2, kNlpInf);
    p.x0 = {-1.2, 1};
    p.fStar = 0.0;
    denseHessian(p);
    p.f = [](const double *x) {
        const double a = x[1] - x[0] * x[0], b = 1 - x[0];
        return 100 * a * a + b * b;
    };
    p.c = [](const double *, double *) {};
    p.grad = [](const double *x, double *g) {
        const double a = x[1] - x[0] * x[0];
        g[0] = -400 * x[0] * a - 2 * (1 - x[0]);
        g[1] = 200 * a;
    };
    p.jac = [](const double *, double *) {};
    p.hess = [](const double *x, double s, const double *, double *h) {
        h[0] = s * (1200 * x[0] * x[0] - 400 * x[1] + 2);
        h[1] = s * (-400 * x[0]);
        h[2] = s * 200;
    };
    return p;
}

// HS100: min (x1-10)^2 + 5 (x2-12)^2 + x3^4 + 3 (x4-11)^2 + 10 x5^6 + 7 x6^2
// + x7^4 - 4 x6 x7 - 10 x6 - 8 x7 subject to four nonlinear inequalities
// (>= 0), start (1, 2, 0, 4, 0, 1, 1); optimum 680.6300573.
inline NlpProblem hs100()
{
    NlpProblem p;
    p.name = "HS100";
    p.n = 7;
    p.m = 4;
    p.xLo.assign(7, -kNlpInf);
    p.xUp.assign(7, kNlpInf);
    p.cLo.assign(4, 0.0);
    p.cUp.assign(4, kNlpInf);
    p.x0 = {1, 2, 0, 4, 0, 1, 1};
    p.fStar = 680.6300573;
    denseJacobian(p);
    denseHessian(p);
    p.f = [](const double *x) {
        return (x[0] - 10) * (x[0] - 10) + 5 * (x[1] - 12) * (x[1] - 12) + std::pow(x[2], 4) +
               3 * (x[3] - 11) * (x[3] - 11) + 10 * std::pow(x[4], 6) + 7 * x[5] * x[5] + std::pow(x[6], 4) -
               4 * x[5] * x[6] - 10 * x[5] - 8 * x[6];
    };
    p.c = [](const double *x, double *c) {
        c[0] = 127 - 2 * x[0] * x[0] - 3 * std::pow(x[1], 4) - x[2] - 4 * x[3] * x[3] - 5 * x[4];
        c[1] = 282 - 7 * x[0] - 3 * x[1] - 10 * x[2] * x[2] - x[3] + x[4];
        c[2] = 196 - 23 * x[0] - x[1] * x[1] - 6 * x[5] * x[5] + 8 * x[6];
        c[3] = -4 * x[0] * x[0] - x[1] * x[1] + 3 * x[0] * x[1] - 2 * x[2] * x[2] - 5 * x[5] + 11 * x[6];
    };
    p.grad = [](const double *x, double *g) {
        g[0] = 2 * (x[0] - 10);
        g[1] = 10 * (x[1] - 12);
        g[2] = 4 * std::pow(x[2], 3);
        g[3] = 6 * (x[3] - 11);
        g[4] = 60 * std::pow(x[4], 5);
        g[5] = 14 * x[5] - 4 * x[6] - 10;
        g[6] = 4 * std::pow(x[6], 3) - 4 * x[5] - 8;
    };
    p.jac = [](const double *x, double *J) {
        const double v[28] = {-4 * x[0],          -12 * std::pow(x[1], 3), -1,        -8 * x[3], -5, 0,          0,
                              -7,                 -3,                      -20 * x[2], -1,       1,  0,          0,
                              -23,                -2 * x[1],               0,          0,        0,  -12 * x[5], 8,
                              -8 * x[0] + 3 * x[1], -2 * x[1] + 3 * x[0],  -4 * x[2],  0,        0,  -5,         11};
        for (int k = 0; k < 28; ++k) J[k] = v[k];
    };
    p.hess = [](const double *x, double s, const double *l, double *h) {
        auto at = [&](int i, int j) -> double & { return h[upperIndex(7, i, j)]; };
        for (int k = 0; k < 28; ++k) h[k] = 0.0;
        at(0, 0) = 2 * s - 4 * l[0] - 8 * l[3];
        at(1, 1) = 10 * s - 36 * x[1] * x[1] * l[0] - 2 * l[2] - 2 * l[3];
        at(0, 1) = 3 * l[3];
        at(2, 2) = 12 * x[2] * x[2] * s - 20 * l[1] - 4 * l[3];
        at(3, 3) = 6 * s - 8 * l[0];
        at(4, 4) = 300 * std::pow(x[4], 4) * s;
        at(5, 5) = 14 * s - 12 * l[2];
        at(6, 6) = 12 * x[6] * x[6] * s;
        at(5, 6) = -4 * s;
    };
    return p;
}

inline std::vector<NlpProblem> classicSet()
{
    return {hs071(), hs035(), hs043(), hs076(), hs006(), hs007(), hs021(), rosenbrock()};
}

// ---- problems whose direct steps need the composite fallback ------------------

// Beale's function: (1.5 - x1 + x1 x2)^2 + (2.25 - x1 + x1 x2^2)^2 +
// (2.625 - x1 + x1 x2^3)^2, start (1, 1); optimum 0 at (3, 0.5).
inline NlpProblem beale()
{
    NlpProblem p;
    p.name = "Beale";
    p.n = 2;
    p.m = 0;
    p.xLo.assign(2, -kNlpInf);
    p.xUp.assign(2, kNlpInf);
    p.x0 = {1, 1};
    p.fStar = 0.0;
    denseHessian(p);
    static constexpr double kC[3] = {1.5, 2.25, 2.625};
    // Term k: r_k = c_k - x1 + x1 x2^(k+1).
    p.f = [](const double *x) {
        double s = 0;
        for (int k = 0; k < 3; ++k) {
            const double r = kC[k] - x[0] + x[0] * std::pow(x[1], k + 1);
            s += r * r;
        }
        return s;
    };
    p.c = [](const double *, double *) {};
    p.grad = [](const double *x, double *g) {
        g[0] = g[1] = 0;
        for (int k = 0; k < 3; ++k) {
            const double e = k + 1, r = kC[k] - x[0] + x[0] * std::pow(x[1], e);
            g[0] += 2 * r * (std::pow(x[1], e) - 1);
            g[1] += 2 * r * x[0] * e * std::pow(x[1], e - 1);
        }
    };
    p.jac = [](const double *, double *) {};
    p.hess = [](const double *x, double s, const double *, double *h) {
        h[0] = h[1] = h[2] = 0;
        for (int k = 0; k < 3; ++k) {
            const double e = k + 1, r = kC[k] - x[0] + x[0] * std::pow(x[1], e);
            const double r1 = std::pow(x[1], e) - 1, r2 = x[0] * e * std::pow(x[1], e - 1);
            const double r12 = e * std::pow(x[1], e - 1),
                         r22 = k == 0 ? 0.0 : x[0] * e * (e - 1) * std::pow(x[1], e - 2);
            h[0] += 2 * r1 * r1;
            h[1] += 2 * (r1 * r2 + r * r12);
            h[2] += 2 * (r2 * r2 + r * r22);
        }
        for (int k = 0; k < 3; ++k) h[k] *= s;
    };
    return p;
}

// HS009: min sin(pi x1 / 12) cos(pi x2 / 16), 4 x1 - 3 x2 = 0, start 0;
// optimum -0.5.
inline NlpProblem hs009()
{
    NlpProblem p;
    p.name = "HS009";
    p.n = 2;
    p.m = 1;
    p.xLo.assign(2, -kNlpInf);
    p.xUp.assign(2, kNlpInf);
    p.cLo = {0};
    p.cUp = {0};
    p.x0 = {0, 0};
    p.fStar = -0.5;
    denseJacobian(p);
    denseHessian(p);
    static constexpr double a = M_PI / 12, b = M_PI / 16;
    p.f = [](const double *x) { return std::sin(a * x[0]) * std::cos(b * x[1]); };
    p.c = [](const double *x, double *c) { c[0] = 4 * x[0] - 3 * x[1]; };
    p.grad = [](const double *x, double *g) {
        g[0] = a * std::cos(a * x[0]) * std::cos(b * x[1]);
        g[1] = -b * std::sin(a * x[0]) * std::sin(b * x[1]);
    };
    p.jac = [](const double *, double *J) {
        J[0] = 4;
        J[1] = -3;
    };
    p.hess = [](const double *x, double s, const double *, double *h) {
        h[0] = -s * a * a * std::sin(a * x[0]) * std::cos(b * x[1]);
        h[1] = -s * a * b * std::cos(a * x[0]) * std::sin(b * x[1]);
        h[2] = -s * b * b * std::sin(a * x[0]) * std::cos(b * x[1]);
    };
    return p;
}

// HS027: min 0.01 (x1 - 1)^2 + (x2 - x1^2)^2, x1 + x3^2 + 1 = 0, start
// (2, 2, 2); optimum 0.04 at (-1, 1, 0).
inline NlpProblem hs027()
{
    NlpProblem p;
    p.name = "HS027";
    p.n = 3;
    p.m = 1;
    p.xLo.assign(3, -kNlpInf);
    p.xUp.assign(3, kNlpInf);
    p.cLo = {-1};
    p.cUp = {-1};
    p.x0 = {2, 2, 2};
    p.fStar = 0.04;
    denseJacobian(p);
    denseHessian(p);
    p.f = [](const double *x) {
        const double u = x[1] - x[0] * x[0];
        return 0.01 * (x[0] - 1) * (x[0] - 1) + u * u;
    };
    p.c = [](const double *x, double *c) { c[0] = x[0] + x[2] * x[2]; };
    p.grad = [](const double *x, double *g) {
        const double u = x[1] - x[0] * x[0];
        g[0] = 0.02 * (x[0] - 1) - 4 * x[0] * u;
        g[1] = 2 * u;
        g[2] = 0;
    };
    p.jac = [](const double *x, double *J) {
        J[0] = 1;
        J[1] = 0;
        J[2] = 2 * x[2];
    };
    p.hess = [](const double *x, double s, const double *l, double *h) {
        for (int k = 0; k < 6; ++k) h[k] = 0;
        h[upperIndex(3, 0, 0)] = s * (0.02 - 4 * x[1] + 12 * x[0] * x[0]);
        h[upperIndex(3, 0, 1)] = s * (-4 * x[0]);
        h[upperIndex(3, 1, 1)] = s * 2;
        h[upperIndex(3, 2, 2)] = 2 * l[0];
    };
    return p;
}

// HS056: min -x1 x2 x3 with x_i = 4.2 sin^2 x_(i+3) (i = 1..3) and
// x1 + 2 x2 + 2 x3 = 7.2 sin^2 x7, start (1, 1, 1, a, a, a, b) with
// a = asin(sqrt(1/4.2)), b = asin(sqrt(5/7.2)); optimum -3.456.
inline NlpProblem hs056()
{
    NlpProblem p;
    p.name = "HS056";
    p.n = 7;
    p.m = 4;
    p.xLo.assign(7, -kNlpInf);
    p.xUp.assign(7, kNlpInf);
    p.cLo.assign(4, 0.0);
    p.cUp.assign(4, 0.0);
    const double a = std::asin(std::sqrt(1 / 4.2)), b = std::asin(std::sqrt(5 / 7.2));
    p.x0 = {1, 1, 1, a, a, a, b};
    p.fStar = -3.456;
    // Rows i < 3: x_i - 4.2 sin^2 x_(i+3); row 3: x1 + 2 x2 + 2 x3 - 7.2 sin^2 x7.
    p.jacRow = {0, 0, 1, 1, 2, 2, 3, 3, 3, 3};
    p.jacCol = {0, 3, 1, 4, 2, 5, 0, 1, 2, 6};
    p.hessRow = {0, 0, 1, 3, 4, 5, 6};
    p.hessCol = {1, 2, 2, 3, 4, 5, 6};
    p.f = [](const double *x) { return -x[0] * x[1] * x[2]; };
    p.c = [](const double *x, double *c) {
        for (int i = 0; i < 3; ++i) c[i] = x[i] - 4.2 * std::sin(x[i + 3]) * std::sin(x[i + 3]);
        c[3] = x[0] + 2 * x[1] + 2 * x[2] - 7.2 * std::sin(x[6]) * std::sin(x[6]);
    };
    p.grad = [](const double *x, double *g) {
        for (int j = 0; j < 7; ++j) g[j] = 0;
        g[0] = -x[1] * x[2];
        g[1] = -x[0] * x[2];
        g[2] = -x[0] * x[1];
    };
    p.jac = [](const double *x, double *J) {
        for (int i = 0; i < 3; ++i) {
            J[2 * i] = 1;
            J[2 * i + 1] = -4.2 * std::sin(2 * x[i + 3]);
        }
        J[6] = 1;
        J[7] = 2;
        J[8] = 2;
        J[9] = -7.2 * std::sin(2 * x[6]);
    };
    p.hess = [](const double *x, double s, const double *l, double *h) {
        h[0] = -s * x[2];
        h[1] = -s * x[1];
        h[2] = -s * x[0];
        for (int i = 0; i < 3; ++i) h[3 + i] = -l[i] * 8.4 * std::cos(2 * x[i + 3]);
        h[6] = -l[3] * 14.4 * std::cos(2 * x[6]);
    };
    return p;
}

// HS061: min 4 x1^2 + 2 x2^2 + 2 x3^2 - 33 x1 + 16 x2 - 24 x3 with
// 3 x1 - 2 x2^2 = 7 and 4 x1 - x3^2 = 11, start 0; optimum -143.6461422.
inline NlpProblem hs061()
{
    NlpProblem p;
    p.name = "HS061";
    p.n = 3;
    p.m = 2;
    p.xLo.assign(3, -kNlpInf);
    p.xUp.assign(3, kNlpInf);
    p.cLo = {7, 11};
    p.cUp = {7, 11};
    p.x0 = {0, 0, 0};
    p.fStar = -143.6461422;
    p.jacRow = {0, 0, 1, 1};
    p.jacCol = {0, 1, 0, 2};
    p.hessRow = {0, 1, 2};
    p.hessCol = {0, 1, 2};
    p.f = [](const double *x) {
        return 4 * x[0] * x[0] + 2 * x[1] * x[1] + 2 * x[2] * x[2] - 33 * x[0] + 16 * x[1] - 24 * x[2];
    };
    p.c = [](const double *x, double *c) {
        c[0] = 3 * x[0] - 2 * x[1] * x[1];
        c[1] = 4 * x[0] - x[2] * x[2];
    };
    p.grad = [](const double *x, double *g) {
        g[0] = 8 * x[0] - 33;
        g[1] = 4 * x[1] + 16;
        g[2] = 4 * x[2] - 24;
    };
    p.jac = [](const double *x, double *J) {
        J[0] = 3;
        J[1] = -4 * x[1];
        J[2] = 4;
        J[3] = -2 * x[2];
    };
    p.hess = [](const double *, double s, const double *l, double *h) {
        h[0] = 8 * s;
        h[1] = 4 * s - 4 * l[0];
        h[2] = 4 * s - 2 * l[1];
    };
    return p;
}

// Powell's example of the Maratos effect: min 2 (x1^2 + x2^2 - 1) - x1 on
// the unit circle x1^2 + x2^2 = 1, start (cos 0.8, sin 0.8) on the circle;
// optimum -1 at (1, 0). Near the circle a full Newton step raises the
// constraint violation to second order although it is a good step.
inline NlpProblem maratos()
{
    NlpProblem p;
    p.name = "Maratos";
    p.n = 2;
    p.m = 1;
    p.xLo.assign(2, -kNlpInf);
    p.xUp.assign(2, kNlpInf);
    p.cLo = {1};
    p.cUp = {1};
    p.x0 = {std::cos(0.8), std::sin(0.8)};
    p.fStar = -1.0;
    denseJacobian(p);
    denseHessian(p);
    p.f = [](const double *x) { return 2 * (x[0] * x[0] + x[1] * x[1] - 1) - x[0]; };
    p.c = [](const double *x, double *c) { c[0] = x[0] * x[0] + x[1] * x[1]; };
    p.grad = [](const double *x, double *g) {
        g[0] = 4 * x[0] - 1;
        g[1] = 4 * x[1];
    };
    p.jac = [](const double *x, double *J) {
        J[0] = 2 * x[0];
        J[1] = 2 * x[1];
    };
    p.hess = [](const double *, double s, const double *l, double *h) {
        h[0] = 4 * s + 2 * l[0];
        h[1] = 0;
        h[2] = 4 * s + 2 * l[0];
    };
    return p;
}

inline std::vector<NlpProblem> fallbackSet() { return {beale(), hs009(), hs027(), hs056(), hs061()}; }

// ---- scalable families ---------------------------------------------------------

// Chained Rosenbrock with n - 1 constraints: min sum over i < n - 1 of
// 100 (x_{i+1} - x_i^2)^2 + (1 - x_i)^2 subject to x_i^2 + x_{i+1}^2 <= 3,
// start (-1.2, 1, -1.2, ...), which is feasible. The optimum 0 at x = 1 is
// feasible too. Hessian pattern: the diagonal, then the first
// superdiagonal.
// The chained Rosenbrock objective over n variables, sum over i of
// 100 (x_{i+1} - x_i^2)^2 + (1 - x_i)^2, and its gradient.
inline void chainedRosenbrockObjective(NlpProblem &p, int n)
{
    p.f = [n](const double *x) {
        double s = 0;
        for (int i = 0; i + 1 < n; ++i) {
            const double a = x[i + 1] - x[i] * x[i], b = 1 - x[i];
            s += 100 * a * a + b * b;
        }
        return s;
    };
    p.grad = [n](const double *x, double *g) {
        for (int j = 0; j < n; ++j) g[j] = 0.0;
        for (int i = 0; i + 1 < n; ++i) {
            const double a = x[i + 1] - x[i] * x[i];
            g[i] += -400 * x[i] * a - 2 * (1 - x[i]);
            g[i + 1] += 200 * a;
        }
    };
}

inline NlpProblem chainedRosenbrock(int n)
{
    NlpProblem p;
    p.name = "chained-rosenbrock";
    p.n = n;
    p.m = n - 1;
    p.xLo.assign(static_cast<size_t>(n), -kNlpInf);
    p.xUp.assign(static_cast<size_t>(n), kNlpInf);
    p.cLo.assign(static_cast<size_t>(n - 1), -kNlpInf);
    p.cUp.assign(static_cast<size_t>(n - 1), 3.0);
    p.x0.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) p.x0[static_cast<size_t>(j)] = j % 2 == 0 ? -1.2 : 1.0;
    p.fStar = 0.0;
    p.jacRow.reserve(2 * static_cast<size_t>(n));
    p.jacCol.reserve(2 * static_cast<size_t>(n));
    for (int i = 0; i + 1 < n; ++i) {
        p.jacRow.insert(p.jacRow.end(), {i, i});
        p.jacCol.insert(p.jacCol.end(), {i, i + 1});
    }
    for (int j = 0; j < n; ++j) {
        p.hessRow.push_back(j);
        p.hessCol.push_back(j);
    }
    for (int j = 0; j + 1 < n; ++j) {
        p.hessRow.push_back(j);
        p.hessCol.push_back(j + 1);
    }
    p.c = [n](const double *x, double *c) {
        for (int i = 0; i + 1 < n; ++i) c[i] = x[i] * x[i] + x[i + 1] * x[i + 1];
    };
    chainedRosenbrockObjective(p, n);
    p.jac = [n](const double *x, double *J) {
        for (int i = 0; i + 1 < n; ++i) {
            J[2 * i] = 2 * x[i];
            J[2 * i + 1] = 2 * x[i + 1];
        }
    };
    p.hess = [n](const double *x, double s, const double *l, double *h) {
        double *diag = h, *upper = h + n;
        for (int j = 0; j < n; ++j) diag[j] = 0.0;
        for (int i = 0; i + 1 < n; ++i) {
            diag[i] += s * (1200 * x[i] * x[i] - 400 * x[i + 1] + 2) + 2 * l[i];
            diag[i + 1] += s * 200 + 2 * l[i];
            upper[i] = s * (-400 * x[i]);
        }
    };
    return p;
}

// ---- a problem without a feasible point ----------------------------------------

// x^2 + y^2 <= -1 has no solution; min x + y, start (1, 1).
inline NlpProblem emptyDisc()
{
    NlpProblem p;
    p.name = "disc";
    p.n = 2;
    p.m = 1;
    p.xLo.assign(2, -kNlpInf);
    p.xUp.assign(2, kNlpInf);
    p.cLo = {-kNlpInf};
    p.cUp = {-1};
    p.x0 = {1, 1};
    denseJacobian(p);
    denseHessian(p);
    p.f = [](const double *x) { return x[0] + x[1]; };
    p.c = [](const double *x, double *c) { c[0] = x[0] * x[0] + x[1] * x[1]; };
    p.grad = [](const double *, double *g) { g[0] = g[1] = 1; };
    p.jac = [](const double *x, double *J) {
        J[0] = 2 * x[0];
        J[1] = 2 * x[1];
    };
    p.hess = [](const double *, double, const double *l, double *h) {
        h[0] = 2 * l[0];
        h[1] = 0;
        h[2] = 2 * l[0];
    };
    return p;
}

}  // namespace vrtest

// Instances for the evaluation-layer tests, built through the public
// definition calls and prepared with VR_update, and a small smooth model
// whose values and derivatives are worked out by hand:
//
//   variables x0, x1, x2; constraints c0, c1
//   callback record (objective and c0):  f = x0^2 x1 + sin(x2),  c0 = x0 x1 x2
//   explicit parts: objective constant 5, linear 2 x0, quadratic x1^2;
//                   c0 constant 0.5; c1 = 3 x1 + x0 x2 - 1
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "model/callback_store.h"
#include "model/model.h"
#include "core/alloc.h"
#include "core/context.h"
#include "eval/eval.h"
#include "vorano.h"
#include "common/captured_text.h"
#include "common/instance_fixture.h"

namespace evaltest {

using vrtest::Captured;

// What the user routines of a test do and what they saw.
struct Script {
    int fcCode = 0;         // returned by the function routine
    int gaCode = 0;         // returned by the gradient routine
    int hCode = 0;          // returned by the Hessian routine
    bool fcNaN = false;     // put NaN into the first constraint
    bool fcThrow = false;   // throw from the function routine
    int throwAfter = 0;     // the call after this many calls throws (once)
    std::atomic<int> fcCalls{0};
    std::atomic<int> gaCalls{0};
    std::atomic<int> hCalls{0};
    std::mutex mutex;
    std::vector<std::vector<double>> points;  // every point the function routine saw
    bool recordPoints = false;
};

// f, c0 and their derivatives at x.
inline double fVal(const double *x) { return x[0] * x[0] * x[1] + std::sin(x[2]); }
inline double c0Val(const double *x) { return x[0] * x[1] * x[2]; }

inline void modelGradValues(const double *x, const EvalResult *res)
{
    res->objGrad[0] = 2 * x[0] * x[1];
    res->objGrad[1] = x[0] * x[0];
    res->objGrad[2] = std::cos(x[2]);
    res->jac[0] = x[1] * x[2];
    res->jac[1] = x[0] * x[2];
    res->jac[2] = x[0] * x[1];
}

inline int modelFunc(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *s = static_cast<Script *>(user);
    const int call = ++s->fcCalls;
    if (s->recordPoints) {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->points.emplace_back(req->x, req->x + 3);
    }
    if (s->fcThrow && call == s->throwAfter + 1) throw std::runtime_error("user failure");
    *res->obj = fVal(req->x);
    res->c[0] = s->fcNaN ? std::nan("") : c0Val(req->x);
    if (req->type == EVALFCGRAD) {
        ++s->gaCalls;
        modelGradValues(req->x, res);
    }
    return s->fcCode;
}

inline int modelGrad(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *s = static_cast<Script *>(user);
    ++s->gaCalls;
    modelGradValues(req->x, res);
    return s->gaCode;
}

// Dense Hessian of sigma f + lambda0 c0 (both triangles).
inline void userHessian(const double *x, double sigma, double l0, double H[3][3])
{
    const double h[3][3] = {{sigma * 2 * x[1], sigma * 2 * x[0] + l0 * x[2], l0 * x[1]},
                            {0, 0, l0 * x[0]},
                            {0, 0, -sigma * std::sin(x[2])}};
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) H[i][j] = H[j][i] = h[i][j];
}

// Hessian pattern of the record (upper triangle).
inline const std::vector<std::pair<int, int>> &hessPattern()
{
    static const std::vector<std::pair<int, int>> p = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}};
    return p;
}

inline int modelHess(VR_context *, VRCB *, const EvalRequest *req, const EvalResult *res, void *user)
{
    auto *s = static_cast<Script *>(user);
    ++s->hCalls;
    double H[3][3];
    userHessian(req->x, *req->sigma, req->lambda[0], H);
    if (res->hessVec != nullptr) {
        for (int i = 0; i < 3; ++i) {
            res->hessVec[i] = 0;
            for (int j = 0; j < 3; ++j) res->hessVec[i] += H[i][j] * req->vec[j];
        }
    } else {
        for (size_t k = 0; k < hessPattern().size(); ++k) res->hess[k] = H[hessPattern()[k].first][hessPattern()[k].second];
    }
    return s->hCode;
}

class EvalTest : public vrtest::InstanceFixture {
protected:

    // The model of the header comment. withGrad / withHess register the
    // routines; otherwise the record is differenced with `gradopt`.
    VRCB *buildModel(bool withGrad, bool withHess, int gradopt = VR_GRADOPT_FORWARD)
    {
        EXPECT_EQ(VR_add_vars(vc, 3, nullptr), 0);
        EXPECT_EQ(VR_add_cons(vc, 2, nullptr), 0);
        const double lo[3] = {-10, -10, -10}, up[3] = {10, 10, 10};
        EXPECT_EQ(VR_set_var_lobnds_all(vc, lo), 0);
        EXPECT_EQ(VR_set_var_upbnds_all(vc, up), 0);
        EXPECT_EQ(VR_set_con_upbnd(vc, 0, 100.0), 0);
        EXPECT_EQ(VR_set_con_upbnd(vc, 1, 100.0), 0);
        VRCB *cb = nullptr;
        const int cons[1] = {0};
        EXPECT_EQ(VR_add_eval_callback(vc, 1, 1, cons, modelFunc, &cb), 0);
        EXPECT_EQ(VR_set_cb_user_params(vc, cb, &script), 0);
        const int gv[3] = {0, 1, 2}, jc[3] = {0, 0, 0}, jv[3] = {0, 1, 2};
        EXPECT_EQ(VR_set_cb_grad(vc, cb, 3, gv, 3, jc, jv, withGrad ? modelGrad : nullptr), 0);
        if (!withGrad) {
            EXPECT_EQ(VR_set_cb_gradopt(vc, cb, gradopt), 0);
        }
        if (withHess) {
            std::vector<int> h1, h2;
            for (auto [a, b] : hessPattern()) {
                h1.push_back(a);
                h2.push_back(b);
            }
            EXPECT_EQ(VR_set_cb_hess(vc, cb, static_cast<int64_t>(h1.size()), h1.data(), h2.data(), modelHess), 0);
        }
        EXPECT_EQ(VR_add_obj_constant(vc, 5.0), 0);
        EXPECT_EQ(VR_add_obj_linear_term(vc, 0, 2.0), 0);
        EXPECT_EQ(VR_add_obj_quadratic_term(vc, 1, 1, 1.0), 0);
        EXPECT_EQ(VR_add_con_constant(vc, 0, 0.5), 0);
        EXPECT_EQ(VR_add_con_linear_term(vc, 1, 1, 3.0), 0);
        EXPECT_EQ(VR_add_con_quadratic_term(vc, 1, 0, 2, 1.0), 0);
        EXPECT_EQ(VR_add_con_constant(vc, 1, -1.0), 0);
        return cb;
    }

    void update() { ASSERT_EQ(VR_update(vc), 0) << out.text; }

    // Position of (row, col) in the instance's Jacobian or Hessian, or -1.
    int64_t jacPos(int row, int col) const
    {
        for (int64_t k = 0; k < vc->jac_nnz; ++k)
            if (vc->jac_index_cons[k] == row && vc->jac_index_vars[k] == col) return k;
        return -1;
    }
    int64_t hessPos(int a, int b) const
    {
        for (int64_t k = 0; k < vc->hess_nnz; ++k)
            if (vc->hess_index_vars1[k] == std::min(a, b) && vc->hess_index_vars2[k] == std::max(a, b)) return k;
        return -1;
    }

    int fc(const double *x, double *obj, double *c)
    {
        return callbackForFC(vc, 1, x, nullptr, obj, c, nullptr, nullptr, nullptr, nullptr, vc->user_params);
    }

    Script script;
};

// The point of most tests and the hand-worked values there.
inline constexpr double kX[3] = {1.0, 2.0, 0.5};
inline double expectedObj() { return fVal(kX) + 5.0 + 2.0 * kX[0] + kX[1] * kX[1]; }
inline double expectedC0() { return c0Val(kX) + 0.5; }
inline double expectedC1() { return 3.0 * kX[1] + kX[0] * kX[2] - 1.0; }
// Full objective gradient and Jacobian rows.
inline std::vector<double> expectedGrad()
{
    return {2 * kX[0] * kX[1] + 2.0, kX[0] * kX[0] + 2 * kX[1], std::cos(kX[2])};
}
inline std::vector<std::vector<double>> expectedJac()
{
    return {{kX[1] * kX[2], kX[0] * kX[2], kX[0] * kX[1]}, {kX[2], 3.0, kX[0]}};
}

}  // namespace evaltest

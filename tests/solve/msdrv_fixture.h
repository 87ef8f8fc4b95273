// Shared pieces of the tests of the solve driver's multistart: standard
// multimodal functions with known minima, and an instance prepared the way
// the driver expects it (problem arrays built by VR_update, the multistart
// timers started) whose messages are captured.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/nlp_problems.h"
#include "core/context.h"
#include "core/timers.h"
#include "solve/msdrv.h"
#include "vorano.h"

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

// An instance holding one problem, prepared for the driver.
class MsInstance {
public:
    explicit MsInstance(const NlpProblem &p) : p_(p)
    {
        binding_.p = &p_;
        EXPECT_EQ(VR_new(&vc_), 0);
        EXPECT_EQ(VR_set_puts_callback(vc_, &Captured::puts, &out_), 0);
        EXPECT_EQ(loadNlp(vc_, binding_), 0);
    }
    ~MsInstance() { VR_free(&vc_); }
    MsInstance(const MsInstance &) = delete;
    MsInstance &operator=(const MsInstance &) = delete;

    VR_context *vc() { return vc_; }
    Captured &out() { return out_; }
    NlpBinding &binding() { return binding_; }
    const NlpProblem &problem() const { return p_; }
    void setInt(const char *name, int v) { EXPECT_EQ(VR_set_int_param_by_name(vc_, name, v), 0) << name; }
    void setDouble(const char *name, double v) { EXPECT_EQ(VR_set_double_param_by_name(vc_, name, v), 0) << name; }
    void setText(const char *name, const char *v) { EXPECT_EQ(VR_set_char_param_by_name(vc_, name, v), 0) << name; }

    // Builds the problem arrays without solving, then starts the multistart
    // timers, as the solve entry does before a multistart.
    void prepare()
    {
        ASSERT_EQ(VR_update(vc_), 0);
        out_.text.clear();
        out_.messages.clear();
        startTimer(vc_->timers, VRN_WT_MULTISTART);
        startTimerCPU(vc_->timers, 1);
    }

    // The driver on the prepared instance; its return code.
    int run()
    {
        x0Obj_ = p_.f(vc_->app_x);
        MultiStartData *slot = nullptr;
        const int rc = parallelMultiStart(vc_, &slot, vc_->timers, vc_, &x0Obj_);
        EXPECT_EQ(slot, nullptr);
        return rc;
    }

private:
    NlpProblem p_;
    NlpBinding binding_;
    Captured out_;
    VR_context *vc_ = nullptr;
    double x0Obj_ = 0.0;
};

}  // namespace vrtest

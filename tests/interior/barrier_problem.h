// Small solver problems written straight into an instance, and the fixture
// that sets up a barrier run on them: HS071, a bound-heavy problem and one
// with a fixed variable.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/solver_point.h"

namespace bartest {

constexpr double kInf = 1e20;
using Vec = std::vector<double>;

struct Problem {
    Vec xLo, xUp, cLo, cUp, x0;
    std::vector<int32_t> cKind;
    std::vector<int32_t> jacCon, jacVar;
    std::function<double(const Vec &)> f;
    std::function<Vec(const Vec &)> c;
    std::function<Vec(const Vec &)> g;
    std::function<Vec(const Vec &)> jac;  // values in jacCon/jacVar order
};

// HS071: min x1 x4 (x1 + x2 + x3) + x3, x1 x2 x3 x4 >= 25, sum x^2 = 40,
// 1 <= x <= 5, start (1, 5, 5, 1).
inline Problem hs071()
{
    Problem p;
    p.xLo = {1, 1, 1, 1};
    p.xUp = {5, 5, 5, 5};
    p.cLo = {25, 40};
    p.cUp = {kInf, 40};
    p.cKind = {BAR_KIND_LOWER, BAR_KIND_EQUAL};
    p.x0 = {1, 5, 5, 1};
    p.jacCon = {0, 0, 0, 0, 1, 1, 1, 1};
    p.jacVar = {0, 1, 2, 3, 0, 1, 2, 3};
    p.f = [](const Vec &x) { return x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2]; };
    p.c = [](const Vec &x) {
        return Vec{x[0] * x[1] * x[2] * x[3], x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3]};
    };
    p.g = [](const Vec &x) {
        return Vec{x[3] * (2 * x[0] + x[1] + x[2]), x[0] * x[3], x[0] * x[3] + 1, x[0] * (x[0] + x[1] + x[2])};
    };
    p.jac = [](const Vec &x) {
        return Vec{x[1] * x[2] * x[3], x[0] * x[2] * x[3], x[0] * x[1] * x[3], x[0] * x[1] * x[2],
                   2 * x[0],           2 * x[1],           2 * x[2],           2 * x[3]};
    };
    return p;
}

// Bounds of every kind and rows against either side:
// x0 >= 0, x1 <= 3, -1 <= x2 <= 2, x3 free;
// row 0: x0 + x1^2 <= 4 (upper only), row 1: 1 <= x2 x3 <= 6 (two-sided),
// row 2: x0 - x3 free, row 3: x1 + x2 = 1.
inline Problem boundHeavy()
{
    Problem p;
    p.xLo = {0, -kInf, -1, -kInf};
    p.xUp = {kInf, 3, 2, kInf};
    p.cLo = {-kInf, 1, -kInf, 1};
    p.cUp = {4, 6, kInf, 1};
    p.cKind = {BAR_KIND_UPPER, BAR_KIND_RANGE, BAR_KIND_FREE, BAR_KIND_EQUAL};
    p.x0 = {0.5, 1.0, 1.5, 2.0};
    p.jacCon = {0, 0, 1, 1, 2, 2, 3, 3};
    p.jacVar = {0, 1, 2, 3, 0, 3, 1, 2};
    p.f = [](const Vec &x) { return x[0] * x[0] + x[1] * x[2] + std::exp(x[3]); };
    p.c = [](const Vec &x) { return Vec{x[0] + x[1] * x[1], x[2] * x[3], x[0] - x[3], x[1] + x[2]}; };
    p.g = [](const Vec &x) { return Vec{2 * x[0], x[2], x[1], std::exp(x[3])}; };
    p.jac = [](const Vec &x) { return Vec{1, 2 * x[1], x[3], x[2], 1, -1, 1, 1}; };
    return p;
}

// One fixed variable beside a bounded one: x0 = 2 (fixed), 0 <= x1 <= 1,
// row 0: x0 x1 >= 0.5.
inline Problem fixedVar()
{
    Problem p;
    p.xLo = {2, 0};
    p.xUp = {2, 1};
    p.cLo = {0.5};
    p.cUp = {kInf};
    p.cKind = {BAR_KIND_LOWER};
    p.x0 = {2, 0.75};
    p.jacCon = {0, 0};
    p.jacVar = {0, 1};
    p.f = [](const Vec &x) { return x[0] * x[1] * x[1]; };
    p.c = [](const Vec &x) { return Vec{x[0] * x[1]}; };
    p.g = [](const Vec &x) { return Vec{x[1] * x[1], 2 * x[0] * x[1]}; };
    p.jac = [](const Vec &x) { return Vec{x[1], x[0]}; };
    return p;
}

class BarrierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        vrtest::installSolverSpace(vc);
        vc->opt.scale = 0;
        vc->opt.outlev = 1;
        vc->bar_init_shift = 1e-2;
        vc->bar_initmu_used = 0.1;
        vc->hessopt_used = VR_HESSOPT_EXACT;
        vc->algorithm_used = 1;
        vc->linsolver_used = VR_LINSOLVER_MA27;
        // No tiny relaxation of the rows: the hand-worked values read plain.
        vc->opt.bar_relaxcons = VR_BAR_RELAXCONS_NONE;
    }
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        pointtest::freeSolverArrays(vc);
        if (vc) VRN_free(&vc);
    }
    void dbl(double **p, const Vec &v) { pointtest::putArray(vc, p, v); }
    void ints(int32_t **p, const std::vector<int32_t> &v) { pointtest::putArray(vc, p, v); }
    // Writes the solver problem and its values at x0, then sets up the run.
    int load(const Problem &p)
    {
        prob = p;
        vc->pre_num_vars = static_cast<int32_t>(p.xLo.size());
        vc->pre_num_cons = static_cast<int32_t>(p.cLo.size());
        vc->pre_jac_nnz = static_cast<int64_t>(p.jacCon.size());
        dbl(&vc->pre_x, p.x0);
        dbl(&vc->pre_var_lobnds, p.xLo);
        dbl(&vc->pre_var_upbnds, p.xUp);
        dbl(&vc->pre_con_lobnds, p.cLo);
        dbl(&vc->pre_con_upbnds, p.cUp);
        ints(&vc->pre_con_bnd_type, p.cKind);
        std::vector<int32_t> vk;
        for (size_t j = 0; j < p.xLo.size(); ++j) vk.push_back(p.xLo[j] == p.xUp[j] ? BAR_KIND_EQUAL : BAR_KIND_RANGE);
        ints(&vc->pre_var_bnd_type, vk);
        ints(&vc->pre_var_honorbnds, std::vector<int32_t>(p.xLo.size(), 0));
        ints(&vc->pre_jac_index_cons, p.jacCon);
        ints(&vc->pre_jac_index_vars, p.jacVar);
        vc->pre_obj_value = p.f(p.x0);
        dbl(&vc->pre_con_values, p.c(p.x0));
        dbl(&vc->pre_objgrad, p.g(p.x0));
        dbl(&vc->pre_jac_values, p.jac(p.x0));
        dbl(&vc->pre_lambda, Vec(p.xLo.size() + p.cLo.size(), 0.0));
        const int rc = barrierInitialize(vc);
        w = static_cast<BarrierWork *>(vc->barrier_work);
        return rc;
    }
    // A fresh instance for the next case.
    void reset()
    {
        vrnDestroyAlgorithmWork(vc, &vc->barrier_work);
        TearDown();
        SetUp();
    }
    // c_b at z with the constraint values computed from z's x block.
    Vec cb(const Vec &z)
    {
        Vec x(z.begin(), z.begin() + w->n), c = prob.c(x), out(static_cast<size_t>(w->numConsTotal));
        double fobj = 0, phi = 0;
        barrierFormFC(vc, w, z.data(), c.data(), prob.f(x), w->mu, &fobj, &phi, out.data());
        return out;
    }
    Vec zNow() const { return Vec(w->z, w->z + w->dim); }

    VR_context *vc = nullptr;
    vrtest::Captured out;
    BarrierWork *w = nullptr;
    Problem prob;
};

}  // namespace bartest

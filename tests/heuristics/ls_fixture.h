// Shared pieces of the local search tests: a plain description of a user's
// problem (its own truth, independent of the solver's model), the instance
// built from it through the public calls, an independent feasibility
// measure, random problems with a planted feasible point, and a caller that
// never asks to stop.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "heuristics/ls_problem.h"
#include "heuristics/ls_solver.h"
#include "vorano.h"

namespace lstest {

constexpr double kInf = DBL_MAX;

struct Lin {
    int var;
    double coef;
};
// coef * x_i * x_j (coef * x_i^2 when i = j), as the public calls take it.
struct Quad {
    int i, j;
    double coef;
};
struct Con {
    double lo = -kInf, up = kInf, constant = 0;
    std::vector<Lin> lin;
    std::vector<Quad> quad;
    bool callback = false;  // evaluated by a callback (left out of the model)
};
struct UserModel {
    std::vector<int> types;
    std::vector<double> lb, ub;
    std::vector<Con> cons;
    std::vector<Lin> objLin;
    std::vector<Quad> objQuad;
    double objConstant = 0;
    int goal = 0;

    int addVar(int type, double lo, double up)
    {
        types.push_back(type);
        lb.push_back(lo);
        ub.push_back(up);
        return static_cast<int>(types.size()) - 1;
    }
};

inline int noCallback(VR_context *, VRCB *, const EvalRequest *, const EvalResult *, void *)
{
    return 0;
}

// The instance of `u`, built through the public calls; the caller frees it.
inline VR_context *buildInstance(const UserModel &u, vrtest::Captured *sink)
{
    VR_context *vc = vrtest::newCapturedInstance(sink);
    const int n = static_cast<int>(u.types.size()), m = static_cast<int>(u.cons.size());
    std::vector<int> idx(static_cast<size_t>(std::max(n, m)));
    EXPECT_EQ(VR_add_vars(vc, n, idx.data()), 0);
    EXPECT_EQ(VR_set_var_lobnds_all(vc, u.lb.data()), 0);
    EXPECT_EQ(VR_set_var_upbnds_all(vc, u.ub.data()), 0);
    EXPECT_EQ(VR_set_var_types_all(vc, u.types.data()), 0);
    if (m > 0) {
        EXPECT_EQ(VR_add_cons(vc, m, idx.data()), 0);
    }
    for (int k = 0; k < m; ++k) {
        const Con &c = u.cons[static_cast<size_t>(k)];
        EXPECT_EQ(VR_set_con_lobnd(vc, k, c.lo), 0);
        EXPECT_EQ(VR_set_con_upbnd(vc, k, c.up), 0);
        if (c.constant != 0) {
            EXPECT_EQ(VR_add_con_constant(vc, k, c.constant), 0);
        }
        if (c.callback) {
            VRCB *cb = nullptr;
            EXPECT_EQ(VR_add_eval_callback(vc, 0, 1, &k, &noCallback, &cb), 0);
        }
        for (const Lin &t : c.lin) EXPECT_EQ(VR_add_con_linear_term(vc, k, t.var, t.coef), 0);
        for (const Quad &t : c.quad) EXPECT_EQ(VR_add_con_quadratic_term(vc, k, t.i, t.j, t.coef), 0);
    }
    for (const Lin &t : u.objLin) EXPECT_EQ(VR_add_obj_linear_term(vc, t.var, t.coef), 0);
    for (const Quad &t : u.objQuad) EXPECT_EQ(VR_add_obj_quadratic_term(vc, t.i, t.j, t.coef), 0);
    if (u.objConstant != 0) {
        EXPECT_EQ(VR_add_obj_constant(vc, u.objConstant), 0);
    }
    EXPECT_EQ(VR_set_obj_goal(vc, u.goal), 0);
    return vc;
}

inline double conValue(const Con &c, const std::vector<double> &x)
{
    double v = c.constant;
    for (const Lin &t : c.lin) v += t.coef * x[static_cast<size_t>(t.var)];
    for (const Quad &t : c.quad) v += t.coef * x[static_cast<size_t>(t.i)] * x[static_cast<size_t>(t.j)];
    return v;
}

inline double objValue(const UserModel &u, const std::vector<double> &x)
{
    double v = u.objConstant;
    for (const Lin &t : u.objLin) v += t.coef * x[static_cast<size_t>(t.var)];
    for (const Quad &t : u.objQuad) v += t.coef * x[static_cast<size_t>(t.i)] * x[static_cast<size_t>(t.j)];
    return v;
}

// The largest violation of x on u: bounds, integrality and every
// constraint, from u's own data.
inline double maxViolation(const UserModel &u, const std::vector<double> &x)
{
    double worst = 0;
    for (size_t j = 0; j < u.types.size(); ++j) {
        worst = std::max({worst, u.lb[j] - x[j], x[j] - u.ub[j]});
        if (u.types[j] != 0) worst = std::max(worst, std::fabs(x[j] - std::round(x[j])));
    }
    for (const Con &c : u.cons) {
        const double v = conValue(c, x);
        if (c.lo > -kInf) worst = std::max(worst, c.lo - v);
        if (c.up < kInf) worst = std::max(worst, v - c.up);
    }
    return worst;
}

// A caller that never stops the search and keeps its messages.
class QuietCaller : public vorano::LocalSearchCaller {
public:
    bool needs_to_end() const override { return false; }
    double get_elapsed_time() const override { return 0.0; }
    void print(const char *text) override { text_ += text; }
    std::string text_;
};

// Random problems with a planted feasible point: integer and binary
// variables take integral planted values, and each constraint's bounds are
// placed around its value there (some rows ranges, some equalities, some
// one-sided), with constants on some rows. With `quadratic`, some rows get
// square and bilinear terms.
inline UserModel randomModel(uint32_t seed, int n, int m, bool quadratic, std::vector<double> *planted = nullptr)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    UserModel u;
    std::vector<double> x;
    for (int j = 0; j < n; ++j) {
        const int type = static_cast<int>(rng() % 3);
        if (type == 2) {
            u.addVar(2, 0, 1);
            x.push_back(static_cast<double>(rng() % 2));
        } else if (type == 1) {
            u.addVar(1, -5, 5);
            x.push_back(static_cast<double>(static_cast<int>(rng() % 11) - 5));
        } else {
            u.addVar(0, -4, 6);
            x.push_back(-4 + 10 * unit(rng));
        }
    }
    for (int k = 0; k < m; ++k) {
        Con c;
        const int terms = 2 + static_cast<int>(rng() % 4);
        for (int t = 0; t < terms; ++t)
            c.lin.push_back({static_cast<int>(rng() % static_cast<uint32_t>(n)), std::round(-5 + 10 * unit(rng))});
        if (quadratic && rng() % 2 == 0) {
            const int i = static_cast<int>(rng() % static_cast<uint32_t>(n));
            const int j = static_cast<int>(rng() % static_cast<uint32_t>(n));
            c.quad.push_back({i, j, std::round(-3 + 6 * unit(rng))});
            c.quad.push_back({i, i, 1.0 + std::round(2 * unit(rng))});
        }
        if (rng() % 4 == 0) c.constant = std::round(-3 + 6 * unit(rng));
        const double v = conValue(c, x);
        // Equality rows only where every term is integral at the plant.
        bool integralRow = true;
        for (const Lin &t : c.lin) integralRow = integralRow && u.types[static_cast<size_t>(t.var)] != 0;
        for (const Quad &t : c.quad)
            integralRow = integralRow && u.types[static_cast<size_t>(t.i)] != 0 && u.types[static_cast<size_t>(t.j)] != 0;
        const int shape = static_cast<int>(rng() % 4);
        if (shape == 0 && integralRow) {
            c.lo = c.up = v;
        } else if (shape == 1) {
            c.lo = std::floor(v) - 1;
            c.up = std::ceil(v) + 2;
        } else if (shape == 2) {
            c.up = std::ceil(v);
        } else {
            c.lo = std::floor(v);
        }
        u.cons.push_back(c);
    }
    if (planted != nullptr) *planted = x;
    return u;
}

}  // namespace lstest

// A small mixed-integer linear problem written straight into the solver
// problem of a bare instance (no presolve: the solver's variables and rows
// are the user's), its LP relaxation solved by Debian's Clp, and the truth a
// cut is checked against (cut_validity.h).
#pragma once

#include <gtest/gtest.h>

#include <coin/ClpSimplex.hpp>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/instance_fixture.h"
#include "cut_validity.h"
#include "core/alloc.h"
#include "core/context.h"
#include "cuts/liftproject.h"
#include "cuts/sep_stats.h"

namespace lptest {

struct Row {
    std::vector<int> vars;
    std::vector<double> vals;
    double lo, up;  // +-DBL_MAX: no bound
};

struct Milp {
    std::vector<double> lo, up, obj;  // per variable; obj minimised
    std::vector<int> types;           // 0 continuous, 1 integer, 2 binary
    std::vector<Row> rows;
    int n() const { return static_cast<int>(lo.size()); }
    int m() const { return static_cast<int>(rows.size()); }
};

inline ClpSimplex modelOf(const Milp &p, const std::vector<double> &lo, const std::vector<double> &up)
{
    ClpSimplex s;
    s.setLogLevel(0);
    const int n = p.n(), m = p.m();
    std::vector<CoinBigIndex> start(n + 1, 0);
    std::vector<int> index;
    std::vector<double> value;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < m; ++i)
            for (size_t t = 0; t < p.rows[i].vars.size(); ++t)
                if (p.rows[i].vars[t] == j) {
                    index.push_back(i);
                    value.push_back(p.rows[i].vals[t]);
                }
        start[j + 1] = static_cast<CoinBigIndex>(index.size());
    }
    std::vector<double> rlo(m), rup(m);
    for (int i = 0; i < m; ++i) {
        rlo[i] = p.rows[i].lo <= -1e20 ? -COIN_DBL_MAX : p.rows[i].lo;
        rup[i] = p.rows[i].up >= 1e20 ? COIN_DBL_MAX : p.rows[i].up;
    }
    std::vector<double> clo(lo), cup(up);
    for (int j = 0; j < n; ++j) {
        if (clo[j] <= -1e20) clo[j] = -COIN_DBL_MAX;
        if (cup[j] >= 1e20) cup[j] = COIN_DBL_MAX;
    }
    s.loadProblem(n, m, start.data(), index.data(), value.data(), clo.data(), cup.data(), p.obj.data(), rlo.data(),
                  rup.data());
    return s;
}

// The relaxation's optimal vertex, empty when it has none.
inline std::vector<double> relaxationPoint(const Milp &p)
{
    ClpSimplex s = modelOf(p, p.lo, p.up);
    s.dual();
    if (s.status() != 0) return {};
    return std::vector<double>(s.primalColumnSolution(), s.primalColumnSolution() + p.n());
}

// The largest excess a·x - b over the integer points of p: the shared
// enumeration of the integer assignments (cut_validity.h), the continuous
// part by Debian's Clp without its presolve (whose implied-free step leaks
// under the sanitizers on some of these rows); -HUGE_VAL when p has no
// integer point, +HUGE_VAL when a·x is unbounded over one.
inline double worstExcess(const Milp &p, const cutstest::SmallMip &q, const std::vector<double> &a, double b)
{
    double worst = -HUGE_VAL;
    cutstest::forEachIntegerAssignment(q, [&](const std::vector<double> &fixed) {
        std::vector<double> lo(p.lo), up(p.up);
        for (int j = 0; j < p.n(); ++j)
            if (p.types[j] != 0) lo[j] = up[j] = fixed[j];
        ClpSimplex s = modelOf(p, lo, up);
        for (int j = 0; j < p.n(); ++j) s.setObjectiveCoefficient(j, -a[j]);
        s.setPrimalTolerance(1e-10);
        s.setDualTolerance(1e-10);
        s.dual();
        if (s.status() == 0) worst = std::max(worst, -s.objectiveValue() - b);
        if (s.status() == 2) worst = HUGE_VAL;
    });
    return worst;
}

// A bare instance holding p as its solver problem, with x̄ and the row
// values at it.
class SolverProblem {
public:
    explicit SolverProblem(const Milp &p, const std::vector<double> &x) : p_(p)
    {
        vc = vrtest::newCapturedCoreInstance(nullptr);
        const int n = p.n(), m = p.m();
        vc->num_vars = vc->pre_num_vars = n;
        vc->num_cons = vc->pre_num_cons = m;
        vc->opt.bndrange = 1e20;
        vc->pre_var_lobnds = copy(p.lo);
        vc->pre_var_upbnds = copy(p.up);
        vc->pre_x = copy(x);
        vc->mip_var_types = copyInts(p.types);
        std::vector<double> clo(m), cup(m), values(m, 0.0), jv;
        std::vector<int> jr, jc, ct(m, 1);
        for (int i = 0; i < m; ++i) {
            clo[i] = p.rows[i].lo <= -1e20 ? -DBL_MAX : p.rows[i].lo;
            cup[i] = p.rows[i].up >= 1e20 ? DBL_MAX : p.rows[i].up;
            for (size_t t = 0; t < p.rows[i].vars.size(); ++t) {
                jr.push_back(i);
                jc.push_back(p.rows[i].vars[t]);
                jv.push_back(p.rows[i].vals[t]);
                values[i] += p.rows[i].vals[t] * x[p.rows[i].vars[t]];
            }
        }
        vc->pre_con_lobnds = copy(clo);
        vc->pre_con_upbnds = copy(cup);
        vc->pre_con_values = copy(values);
        vc->pre_con_types = copyInts(ct);
        vc->pre_jac_nnz = static_cast<int64_t>(jv.size());
        vc->pre_jac_values = copy(jv);
        vc->pre_jac_index_cons = copyInts(jr);
        vc->pre_jac_index_vars = copyInts(jc);
        // Rows tight at x̄ are the active ones.
        for (int i = 0; i < m; ++i) {
            const bool tight = std::fabs(values[i] - clo[i]) < 1e-7 || std::fabs(values[i] - cup[i]) < 1e-7;
            marks.push_back(tight ? LP_ROW_LINEAR : LP_ROW_UNUSED);
        }
        point = x;
    }
    ~SolverProblem()
    {
        if (vc != nullptr) VRN_free(&vc);
    }
    SolverProblem(const SolverProblem &) = delete;
    SolverProblem &operator=(const SolverProblem &) = delete;

    int derive()
    {
        LiftProjectRelaxation rel{1, point.data(), marks.data()};
        return postprocess_LiftProjectF(vc, rel);
    }
    std::vector<double> cut(int k) const
    {
        const double *r = vc->liftproject_cut_rows + static_cast<int64_t>(k) * vc->num_vars;
        return std::vector<double>(r, r + vc->num_vars);
    }
    double rhs(int k) const { return vc->liftproject_cut_rhs[k]; }
    int cuts() const { return vc->num_liftproject_cuts; }

    VR_context *vc = nullptr;
    std::vector<int32_t> marks;
    std::vector<double> point;

private:
    template <class T>
    T *alloc(size_t count)
    {
        void *raw = nullptr;
        vrn_malloc(vc, &raw, static_cast<int64_t>(std::max<size_t>(count, 1) * sizeof(T)));
        return static_cast<T *>(raw);
    }
    double *copy(const std::vector<double> &v)
    {
        double *d = alloc<double>(v.size());
        if (!v.empty()) std::memcpy(d, v.data(), v.size() * sizeof(double));
        return d;
    }
    int32_t *copyInts(const std::vector<int> &v)
    {
        int32_t *d = alloc<int32_t>(v.size());
        for (size_t i = 0; i < v.size(); ++i) d[i] = v[i];
        return d;
    }
    Milp p_;
};

}  // namespace lptest

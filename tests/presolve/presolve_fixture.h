// An instance with a small application problem written straight into its
// arrays (the form a solve preparation leaves them in), for the presolve
// tests. The arrays are instance-owned and released with the instance.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_instance.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_sparse.h"
#include "model/problem_checks.h"
#include "common/instance_fixture.h"
#include "solve/autoopt.h"

namespace pstest {

struct Entry {
    int32_t con, var;
    double value;
};

template <class T>
T *instanceArray(VR_context *vc, const std::vector<T> &v);

template <>
inline double *instanceArray(VR_context *vc, const std::vector<double> &v)
{
    double *p = nullptr;
    if (!v.empty()) {
        vrn_malloc_double(vc, &p, static_cast<int64_t>(v.size()));
        for (size_t i = 0; i < v.size(); ++i) p[i] = v[i];
    }
    return p;
}
template <>
inline int32_t *instanceArray(VR_context *vc, const std::vector<int32_t> &v)
{
    int32_t *p = nullptr;
    if (!v.empty()) {
        vrn_malloc_int(vc, &p, static_cast<int64_t>(v.size()));
        for (size_t i = 0; i < v.size(); ++i) p[i] = v[i];
    }
    return p;
}

class PresolveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        holdScaleFactors();
    }
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        if (vc) VRN_free(&vc);  // releases the presolve's part too (the leak checker sees it)
    }

    // The transforms run with the factors the instance holds; computing them
    // at the first evaluation of a solve is the scaling's own concern.
    void holdScaleFactors() { vc->restart_flag_d = 1; }

    // A fresh instance in place of the current one (for tables of cases
    // that each need a problem of their own).
    void renew()
    {
        VRN_free(&vc);
        out.text.clear();
        vc = vrtest::newCapturedCoreInstance(&out);
        ASSERT_NE(vc, nullptr);
        holdScaleFactors();
    }

    // n variables, m linear constraints with the given Jacobian (entries
    // sorted by constraint, then variable); every entry linear.
    void setProblem(int32_t n, int32_t m, const std::vector<Entry> &jac)
    {
        vc->num_vars = n;
        vc->num_cons = m;
        std::vector<int32_t> cons, vars, types(static_cast<size_t>(m), 1);
        std::vector<double> vals;
        for (const Entry &e : jac) {
            cons.push_back(e.con);
            vars.push_back(e.var);
            vals.push_back(e.value);
        }
        vc->jac_nnz = static_cast<int64_t>(jac.size());
        vc->jac_index_cons = instanceArray(vc, cons);
        vc->jac_index_vars = instanceArray(vc, vars);
        vc->jac_values = instanceArray(vc, vals);
        vc->con_types = instanceArray(vc, types);
        vc->con_constants = instanceArray(vc, std::vector<double>(static_cast<size_t>(m), 0.0));
        vc->objgrad = instanceArray(vc, std::vector<double>(static_cast<size_t>(n), 0.0));
        if (m > 0) {
            vrn_malloc_long(vc, &vc->jac_con_start, m + 1);
            for (const Entry &e : jac) ++vc->jac_con_start[e.con + 1];
            for (int32_t c = 0; c < m; ++c) vc->jac_con_start[c + 1] += vc->jac_con_start[c];
        }
        if (!jac.empty()) {
            vrn_malloc_char(vc, &vc->jac_nz_kinds, vc->jac_nnz);
            for (int64_t p = 0; p < vc->jac_nnz; ++p) vc->jac_nz_kinds[p] = 1;
        }
    }

    // A whole application problem as the solve preparation leaves it:
    // bounds, bound kinds, range counts, point, values and multipliers.
    struct Problem {
        std::vector<double> xLo, xUp, cLo, cUp;
        std::vector<Entry> jac;
        int32_t goal = 0;
    };
    void define(const Problem &p)
    {
        const int32_t n = static_cast<int32_t>(p.xLo.size()), m = static_cast<int32_t>(p.cLo.size());
        setProblem(n, m, p.jac);
        vc->obj_goal = p.goal;
        vc->obj_type = 1;
        vc->hessopt_used = 1;
        vc->app_xLoBnds = instanceArray(vc, p.xLo);
        vc->app_xUpBnds = instanceArray(vc, p.xUp);
        vc->con_lobnds = instanceArray(vc, p.cLo);
        vc->con_upbnds = instanceArray(vc, p.cUp);
        std::vector<int32_t> ck, vk;
        vc->num_added_cons = 0;
        vc->added_jac_nnz = 0;
        for (int32_t i = 0; i < m; ++i) {
            ck.push_back(vrnBndType(p.cLo[i], p.cUp[i], vc->opt.bndrange));
            if (ck.back() == VRN_BND_RANGE) ++vc->num_added_cons;
        }
        for (const Entry &e : p.jac)
            if (ck[e.con] == VRN_BND_RANGE) ++vc->added_jac_nnz;
        for (int32_t j = 0; j < n; ++j) vk.push_back(vrnBndType(p.xLo[j], p.xUp[j], vc->opt.bndrange));
        vc->con_struct_types = instanceArray(vc, ck);
        vc->var_struct_types = instanceArray(vc, vk);
        vc->pre_num_stat_a = m;
        vc->var_types = instanceArray(vc, std::vector<int32_t>(n, 0));
        vc->app_x = instanceArray(vc, std::vector<double>(n, 0.0));
        vc->con_values = instanceArray(vc, std::vector<double>(m, 0.0));
        vc->lambda = instanceArray(vc, std::vector<double>(m + n, 0.0));
        add_var_apptightbounds(vc);  // as the solve entry does before the analysis
    }

    // The problem, the presolve on with its settings resolved as the solve
    // entry resolves them, then the analysis.
    int32_t analyse(const Problem &p, int32_t dbg = 0, const std::vector<double> &grad = {})
    {
        define(p);
        for (size_t j = 0; j < grad.size(); ++j) vc->objgrad[j] = grad[j];
        vc->opt.presolve = VR_PRESOLVE_YES;
        vc->opt.presolve_dbg = dbg;
        initializeAutoPresolveOptions(vc);
        return presolveAnalyze(vc);
    }
    // The working arrays of an analysis, for calling one reduction alone.
    void prepare()
    {
        presolveInitialize(vc, 0);
        initializePresolveArrays(vc);
    }
    // Removal kinds of the variables and constraints (0 kept).
    std::vector<int32_t> varHow() const
    {
        std::vector<int32_t> v;
        for (int32_t j = 0; j < vc->num_vars; ++j) v.push_back(vc->var_removed[j] ? vc->var_removed_how[j] : 0);
        return v;
    }
    std::vector<int32_t> conHow() const
    {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < vc->num_cons; ++i) v.push_back(vc->con_removed[i] ? vc->con_removed_how[i] : 0);
        return v;
    }

    VR_context *vc = nullptr;
    vrtest::Captured out;
};

// The rows of a storage as dense rows, for comparison with a hand-worked or
// directly computed matrix.
inline std::vector<std::vector<double>> denseRows(const SparseStorage *S)
{
    std::vector<std::vector<double>> d(static_cast<size_t>(S->nRows), std::vector<double>(static_cast<size_t>(S->nCols), 0.0));
    for (int32_t r = 0; r < S->nRows; ++r)
        for (int64_t p = S->rowRange[r].start; p < S->rowRange[r].end; ++p)
            d[static_cast<size_t>(r)][static_cast<size_t>(S->indices[p])] = S->values[p];
    return d;
}

// The storage invariants: strictly ascending columns in range, rows in order
// without overlap inside the arrays, nnz the sum of the row lengths.
inline void expectInvariants(const SparseStorage *S)
{
    int64_t total = 0;
    for (int32_t r = 0; r < S->nRows; ++r) {
        const SparseRange a = S->rowRange[r], b = S->rowRange[r + 1];
        EXPECT_LE(a.start, a.end) << "row " << r;
        EXPECT_LE(a.end, b.start) << "row " << r;
        EXPECT_LE(a.end, S->nAlloc) << "row " << r;
        for (int64_t p = a.start; p < a.end; ++p) {
            EXPECT_GE(S->indices[p], 0);
            EXPECT_LT(S->indices[p], S->nCols);
            if (p > a.start) {
                EXPECT_LT(S->indices[p - 1], S->indices[p]) << "row " << r;
            }
        }
        total += a.end - a.start;
    }
    EXPECT_EQ(total, S->nnz);
}

}  // namespace pstest

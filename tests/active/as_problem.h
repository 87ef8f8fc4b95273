// A small solver problem with every row kind and a complementarity pair,
// for the tests of the active-set rows and multipliers.
#pragma once

#include <cstdint>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"

namespace astest {

using Vec = std::vector<double>;

// c0 = x0 + x1^2 <= 4 (upper), 1 <= c1 = x2 x3 <= 6 (range),
// c2 = x0^2 >= 0.5 (lower), c3 = x1 + x2^2 = 1 (equality), pair (x0, x3).
inline const std::vector<int32_t> kKind = {2, 3, 1, 4};
inline const std::vector<int32_t> kJacCon = {0, 0, 1, 1, 2, 3, 3};
inline const std::vector<int32_t> kJacVar = {0, 1, 2, 3, 0, 1, 2};
inline const Vec kCl = {-1e20, 1, 0.5, 1}, kCu = {4, 6, 1e20, 1};

inline Vec cons(const Vec &x) { return {x[0] + x[1] * x[1], x[2] * x[3], x[0] * x[0], x[1] + x[2] * x[2]}; }
inline Vec jac(const Vec &x) { return {1, 2 * x[1], x[3], x[2], 2 * x[0], 1, 2 * x[2]}; }
inline double obj(const Vec &x) { return x[0] * x[1] + x[3] * x[3]; }
inline Vec grad(const Vec &x) { return {x[1], x[0], 0, 2 * x[3]}; }

// An instance array holding v (one spare entry).
template <class T>
void put(VR_context *vc, T **p, const std::vector<T> &v)
{
    void *raw = *p;
    vrn_malloc(vc, &raw, static_cast<int64_t>((v.size() + 1) * sizeof(T)));
    *p = static_cast<T *>(raw);
    for (size_t k = 0; k < v.size(); ++k) (*p)[k] = v[k];
}

// The problem's sizes, row kinds, Jacobian structure and pair written into
// the instance; variable bound kinds for x0 >= 0, x1 <= 3, -1 <= x2 <= 2,
// x3 free. The Hessian has the diagonal of x0 and x2 and the entry (1, 0).
inline void loadStructure(VR_context *vc)
{
    vc->pre_num_vars = 4;
    vc->pre_num_cons = 4;
    vc->pre_num_eq_cons = 1;
    vc->pre_num_ineq_cons = 3;  // ranges included
    vc->pre_num_range_cons = 1;
    vc->pre_num_compcons = 1;
    vc->pre_num_nonlin_eq = 0;
    vc->pre_num_nonlin_ineq = 1;
    vc->is_mpec = 1;
    vc->pre_jac_nnz = 7;
    put(vc, &vc->pre_con_bnd_type, kKind);
    put(vc, &vc->pre_jac_index_cons, kJacCon);
    put(vc, &vc->pre_jac_index_vars, kJacVar);
    put(vc, &vc->pre_ccon_index1, std::vector<int32_t>{0});
    put(vc, &vc->pre_ccon_index2, std::vector<int32_t>{3});
    put(vc, &vc->pre_var_bnd_type, std::vector<int32_t>{1, 2, 3, 0});
    vc->pre_hess_nnz = 3;
    put(vc, &vc->pre_hess_index_vars1, std::vector<int32_t>{0, 1, 2});
    put(vc, &vc->pre_hess_index_vars2, std::vector<int32_t>{0, 0, 2});
}

inline void freeStructure(VR_context *vc)
{
    for (int32_t **p :
         {&vc->pre_con_bnd_type, &vc->pre_jac_index_cons, &vc->pre_jac_index_vars, &vc->pre_ccon_index1,
          &vc->pre_ccon_index2, &vc->pre_var_bnd_type, &vc->pre_hess_index_vars1, &vc->pre_hess_index_vars2})
        vrn_free_int(p);
}

}  // namespace astest

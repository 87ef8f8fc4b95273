// Readers of instance fields that other parts of the solver own and that the
// instance record does not have yet: the presolved problem, the problem
// classification and option words resolved by the algorithms. The solve
// header, the reports and the result getters describe the whole solve, so
// they read these fields already.
//
// Contract of every reader: `name(vc, fallback)` with a non-null instance
// returns vc->name, else vc->s.name, else fallback; no side effects. Each
// field is picked up as soon as its owner adds it under this name. A field
// the record has is read directly instead, so that a misspelt name fails to
// compile: move a name out of this list when its field lands.
#pragma once

#define VRN_PENDING_FIELD(name)                                                \
    template <class Ctx, class T>                                              \
    auto name([[maybe_unused]] const Ctx *vc, [[maybe_unused]] T fallback)     \
    {                                                                          \
        if constexpr (requires { vc->name; })                                  \
            return vc->name;                                                   \
        else if constexpr (requires { vc->s.name; })                           \
            return vc->s.name;                                                 \
        else                                                                   \
            return fallback;                                                   \
    }

namespace pendingfield {

// problem classification (presolve)
VRN_PENDING_FIELD(is_qp)
VRN_PENDING_FIELD(is_qcqp)
VRN_PENDING_FIELD(convexity)
VRN_PENDING_FIELD(is_mpec)
VRN_PENDING_FIELD(num_soc_cons_found)
// presolved problem
VRN_PENDING_FIELD(var_removed)
VRN_PENDING_FIELD(pre_obj_goal)
VRN_PENDING_FIELD(pre_obj_type)
VRN_PENDING_FIELD(pre_num_vars)
VRN_PENDING_FIELD(pre_var_lobnds)
VRN_PENDING_FIELD(pre_var_upbnds)
VRN_PENDING_FIELD(pre_num_cons)
VRN_PENDING_FIELD(pre_con_lobnds)
VRN_PENDING_FIELD(pre_con_upbnds)
VRN_PENDING_FIELD(pre_con_types)
VRN_PENDING_FIELD(pre_num_rsds)
VRN_PENDING_FIELD(pre_num_compcons)
VRN_PENDING_FIELD(pre_jac_nnz)
VRN_PENDING_FIELD(pre_rsd_jac_nnz)
VRN_PENDING_FIELD(pre_hess_nnz)
VRN_PENDING_FIELD(pre_hess_index_vars1)
VRN_PENDING_FIELD(pre_hess_index_vars2)
VRN_PENDING_FIELD(pre_hess_values)
VRN_PENDING_FIELD(pre_num_eq_cons)
VRN_PENDING_FIELD(pre_num_ineq_cons)
// scaling of the solve
VRN_PENDING_FIELD(con_scale_factors)
// option words resolved for the solve by the algorithms
VRN_PENDING_FIELD(bar_penaltyrule_used)
VRN_PENDING_FIELD(bar_switchrule_used)
VRN_PENDING_FIELD(act_qpalg_used)
VRN_PENDING_FIELD(linesearch_used)

}  // namespace pendingfield

#undef VRN_PENDING_FIELD

// Readers of instance fields for the solve reports and the new-point file.
//
// The reports describe the whole solve, so they read fields that other parts
// of the solver own and that the instance record does not have yet: the
// presolved problem, the problem classification and option words resolved
// by the algorithms. Each reader returns the field when the instance record
// has it (in its kept part or in its per-solve block `s`) and the given
// fallback when it does not, so that the reports compile and write sensible
// values while the record grows, and pick each field up as soon as it is
// added.
//
// Contract of every reader: `name(vc, fallback)` with a non-null instance;
// returns vc->name, else vc->s.name, else fallback. No side effects.
#pragma once

#define VRN_REPORT_FIELD(name)                                                 \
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

namespace reportfield {

// Only fields that the instance record does not have yet are read here; a
// field that exists is read directly, so that a misspelt name fails to
// compile instead of reading the fallback.
// problem classification (presolve)
VRN_REPORT_FIELD(is_qp)
VRN_REPORT_FIELD(is_qcqp)
// presolved problem
VRN_REPORT_FIELD(pre_obj_goal)
VRN_REPORT_FIELD(pre_obj_type)
VRN_REPORT_FIELD(pre_num_vars)
VRN_REPORT_FIELD(pre_num_cons)
VRN_REPORT_FIELD(pre_jac_nnz)
VRN_REPORT_FIELD(pre_hess_nnz)
// option words resolved for the solve by the algorithms
VRN_REPORT_FIELD(bar_penaltyrule_used)
VRN_REPORT_FIELD(bar_switchrule_used)
VRN_REPORT_FIELD(act_qpalg_used)
VRN_REPORT_FIELD(linesearch_used)

}  // namespace reportfield

#undef VRN_REPORT_FIELD

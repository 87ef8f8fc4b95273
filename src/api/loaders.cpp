// Whole-problem loaders: a complete LP, QP or QCQP in one call.
//
// They hold no logic of their own beyond a few checks: each one is a fixed
// sequence of the public definition calls, stopping at the first failure and
// returning its code (with that call's own message and sticky error).
#include <cstdint>

#include "api/frame.h"
#include "model/model.h"
#include "core/output.h"
#include "core/util_work.h"
#include "vorano.h"

namespace {

// Parallel arrays borrowed from the caller: entry k joins vars1[k] and vars2[k] with coefs[k]. The
// cons array gives the constraint of each term and stays null for objective terms, whose
// definition call takes no such array.
struct QuadTerms {
    int64_t nnz;
    const int *cons;
    const int *vars1;
    const int *vars2;
    const double *coefs;
};

// The common body. `objQuad` is null for an LP, `conQuad` null but for a QCQP.
int vr_load_problem(VR_context *vc, const char *name, int n, const double *linObjCoefs, const double *xLoBnds,
                    const double *xUpBnds, int m, const double *cLoBnds, const double *cUpBnds, int64_t nnzJ,
                    const int *jacIndexCons, const int *jacIndexVars, const double *jacCoefs,
                    const QuadTerms *objQuad, const QuadTerms *conQuad)
{
    // This check must stay first, since the next line already reads a field of vc. The name is
    // that of the public loader, so that reports carry the function the user called and not this
    // helper.
    if (vrn_magic_check(vc, 0, name)) return -516;
    // A sticky error from an earlier call refuses the load before any part of the problem is
    // defined.
    if (vc->api_error == 1) return -515;
    if (vr_api_check(vc, 0, 0, 0, 0, name)) return -515;
    if (vr_restart_check(vc, name)) return -515;
    return vrTrappedCall(vc, [&]() -> int {
        // The arrays number variables and constraints from 0, which matches the model only while
        // it is empty. Residuals count as content too, although the message does not mention them.
        if (vc->num_vars >= 1 || vc->num_cons >= 1 || vc->num_rsds >= 1) {
            vrn_printf(vc, "ERROR: The function %s() can only be called on a newly created model.\n", name);
            vrn_printf(vc, "       This model already has variables or constraints.\n");
            return -515;
        }
        // Variables and constraints are created before the bounds and terms that refer to them by
        // index. A later failure returns at once, and nothing in this sequence undoes the steps
        // already made.
        if (int rc = VR_add_vars(vc, n, nullptr)) return rc;
        // With constraints present, at least one side of their bounds must be given. One null side
        // is accepted and merely skips its setter below, while m = 0 allows both to be null.
        if (m >= 1 && cLoBnds == nullptr && cUpBnds == nullptr) return vrRefuse(vc, -507, nullptr);
        if (int rc = VR_add_cons(vc, m, nullptr)) return rc;
        if (int rc = VR_set_obj_goal(vc, VR_OBJGOAL_MINIMIZE)) return rc;
        // A null bound array leaves that side as VR_add_vars or VR_add_cons set it up.
        if (xLoBnds != nullptr)
            if (int rc = VR_set_var_lobnds_all(vc, xLoBnds)) return rc;
        if (xUpBnds != nullptr)
            if (int rc = VR_set_var_upbnds_all(vc, xUpBnds)) return rc;
        if (cLoBnds != nullptr)
            if (int rc = VR_set_con_lobnds_all(vc, cLoBnds)) return rc;
        if (cUpBnds != nullptr)
            if (int rc = VR_set_con_upbnds_all(vc, cUpBnds)) return rc;
        {
            // One objective term per variable, zero coefficients included.
            VrnWork<int32_t> all(vc, n);
            // The identity list ties linObjCoefs[j] to variable j; for n = 3 it is 0, 1, 2.
            for (int j = 0; j < n; ++j) all[j] = j;
            if (int rc = VR_add_obj_linear_struct(vc, n, all.data(), linObjCoefs)) return rc;
        }
        // With a count of zero the Jacobian arrays are not touched, so they may be null.
        if (nnzJ > 0)
            if (int rc = VR_add_con_linear_struct(vc, nnzJ, jacIndexCons, jacIndexVars, jacCoefs)) return rc;
        // Two cases skip this step: a null struct, when the loader has no such part, and a count
        // of zero, when the caller passed no terms.
        if (objQuad != nullptr && objQuad->nnz > 0)
            if (int rc = VR_add_obj_quadratic_struct(vc, objQuad->nnz, objQuad->vars1, objQuad->vars2, objQuad->coefs))
                return rc;
        if (conQuad != nullptr && conQuad->nnz > 0)
            if (int rc = VR_add_con_quadratic_struct(vc, conQuad->nnz, conQuad->cons, conQuad->vars1, conQuad->vars2,
                                                     conQuad->coefs))
                return rc;
        return 0;
    });
}

}  // namespace

int VR_load_lp(VR_context *vc, int n, const double *linObjCoefs, const double *xLoBnds, const double *xUpBnds, int m,
               const double *cLoBnds, const double *cUpBnds, int64_t nnzJ, const int *jacIndexCons,
               const int *jacIndexVars, const double *jacCoefs)
{
    // Both quadratic parts are null, so the sequence ends after the linear constraint terms.
    return vr_load_problem(vc, "VR_load_lp", n, linObjCoefs, xLoBnds, xUpBnds, m, cLoBnds, cUpBnds, nnzJ, jacIndexCons,
                           jacIndexVars, jacCoefs, nullptr, nullptr);
}

int VR_load_qp(VR_context *vc, int n, const double *linObjCoefs, const double *xLoBnds, const double *xUpBnds, int m,
               const double *cLoBnds, const double *cUpBnds, int64_t nnzJ, const int *jacIndexCons,
               const int *jacIndexVars, const double *jacCoefs, int64_t nnzH, const int *hessIndexVars1,
               const int *hessIndexVars2, const double *hessCoefs)
{
    // The struct only holds the caller's pointers and lives on this stack frame, which is enough
    // because the helper uses it before returning.
    const QuadTerms obj{nnzH, nullptr, hessIndexVars1, hessIndexVars2, hessCoefs};
    return vr_load_problem(vc, "VR_load_qp", n, linObjCoefs, xLoBnds, xUpBnds, m, cLoBnds, cUpBnds, nnzJ, jacIndexCons,
                           jacIndexVars, jacCoefs, &obj, nullptr);
}

int VR_load_qcqp(VR_context *vc, int n, const double *linObjCoefs, const double *xLoBnds, const double *xUpBnds, int m,
                 const double *cLoBnds, const double *cUpBnds, int64_t nnzJ, const int *jacIndexCons,
                 const int *jacIndexVars, const double *jacCoefs, int64_t nnzH, const int *hessIndexVars1,
                 const int *hessIndexVars2, const double *hessCoefs, int64_t nnzQ, const int *quadIndexCons,
                 const int *quadIndexVars1, const int *quadIndexVars2, const double *quadCoefs)
{
    const QuadTerms obj{nnzH, nullptr, hessIndexVars1, hessIndexVars2, hessCoefs};
    // Objective and constraint terms have separate counts, so either may be empty: nnzH = 0 with
    // nnzQ = 4 gives a linear objective under quadratic constraints.
    const QuadTerms con{nnzQ, quadIndexCons, quadIndexVars1, quadIndexVars2, quadCoefs};
    return vr_load_problem(vc, "VR_load_qcqp", n, linObjCoefs, xLoBnds, xUpBnds, m, cLoBnds, cUpBnds, nnzJ,
                           jacIndexCons, jacIndexVars, jacCoefs, &obj, &con);
}

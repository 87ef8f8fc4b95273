// Release of the presolve's instance state.
#include "presolve/presolve_instance.h"

#include "core/context.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_loans.h"
#include "presolve/presolve_record.h"

void presolveReleaseInstance(VR_context *vc)
{
    if (vc == nullptr) return;
    PresolveDestruct(vc, vc->presolver);
    vc->presolver = nullptr;
    // Application maps.
    psRelease(vc->var_removed);
    psRelease(vc->var_removed_how);
    psRelease(vc->con_removed);
    psRelease(vc->con_removed_how);
    psRelease(vc->ccon_removed);
    psRelease(vc->var_pre_index);
    psRelease(vc->con_pre_index);
    psRelease(vc->jac_pre_index);
    psRelease(vc->var_removed_before);
    psRelease(vc->con_removed_before);
    psRelease(vc->con_map);
    psRelease(vc->var_is_linear);
    psRelease(vc->var_con_kind);
    // Working bounds (the Jacobian references are views, not owned; borrowed
    // tightest bounds are the user's).
    presolveEndLoans(vc, PRE_LOAN_TIGHT);
    psRelease(vc->app_xLoTight);
    psRelease(vc->app_xUpTight);
    psRelease(vc->app_xLoPresolve);
    psRelease(vc->app_xUpPresolve);
    psRelease(vc->con_implied_bnds);
    psRelease(vc->con_implied_upbnds);
    psRelease(vc->con_lobnds_tight);
    psRelease(vc->con_upbnds_tight);
    psRelease(vc->presolve_arrays);
    psRelease(vc->var_upbnd_status);
    vc->presolve_jac_values = nullptr;
    vc->presolve_jac_index_vars = nullptr;
    vc->presolve_jac_con_start = nullptr;
    vc->presolve_jac_order = nullptr;
    // The presolved problem; borrowed index blocks are the instance's.
    presolveEndLoans(vc, PRE_LOAN_JACOBIAN | PRE_LOAN_HESSIAN | PRE_LOAN_BOUNDS | PRE_LOAN_CON_BOUNDS);
    psRelease(vc->pre_x);
    psRelease(vc->pre_var_lobnds);
    psRelease(vc->pre_var_upbnds);
    psRelease(vc->pre_objgrad);
    psRelease(vc->pre_var_work_b);
    psRelease(vc->pre_var_honorbnds);
    psRelease(vc->pre_var_work);
    psRelease(vc->pre_var_scale);
    psRelease(vc->pre_var_scale_b);
    psRelease(vc->pre_var_bnd_type);
    psRelease(vc->pre_con_work);
    psRelease(vc->pre_hess_vec_work);
    psRelease(vc->pre_con_values);
    psRelease(vc->pre_con_lobnds);
    psRelease(vc->pre_con_upbnds);
    psRelease(vc->pre_con_types);
    psRelease(vc->pre_con_honorbnds);
    psRelease(vc->pre_con_app_index);
    psRelease(vc->pre_con_scale_centers);
    psRelease(vc->pre_ccon_scale_factors);
    psRelease(vc->pre_con_bnd_type);
    psRelease(vc->pre_lambda);
    psRelease(vc->pre_c_save);
    psRelease(vc->pre_lambda_save);
    psRelease(vc->con_scale_factors);
    psRelease(vc->pre_jac_values);
    psRelease(vc->pre_jac_index_vars);
    psRelease(vc->pre_jac_index_cons);
    psRelease(vc->scaling_work);
    psRelease(vc->pre_jac_range_map);
    psRelease(vc->pre_hess_start);
    psRelease(vc->pre_hess_fill);
    psRelease(vc->pre_hess_index_vars1);
    psRelease(vc->pre_hess_index_vars2);
    psRelease(vc->pre_hv_vec);
    psRelease(vc->pre_hess_values);
    psRelease(vc->rsd_lin_start);
    psRelease(vc->rsd_jac_start);
    psRelease(vc->rsd_lin_work);
    psRelease(vc->pre_ccon_index1);
    psRelease(vc->pre_ccon_index2);
}

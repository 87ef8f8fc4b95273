// The copy of a problem from a parent instance into a child.
#include "model/problem_copy.h"

#include <cstring>
#include <limits>

#include "core/alloc.h"
#include "core/guard.h"
#include "core/instance.h"
#include "core/options_copy.h"
#include "model/model.h"
#include "model/problem_arrays.h"
#include "vorano.h"

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();

// Gives *dst its own copy of the n entries of src, allocated through vc
// (whatever *dst held is released first). Nothing when src is absent.
template <class T>
void copyArray(VR_context *vc, T **dst, const T *src, int64_t n)
{
    if (src == nullptr || n <= 0) return;
    vrn_free(reinterpret_cast<void **>(dst));
    if (static_cast<uint64_t>(n) > static_cast<uint64_t>(INT64_MAX) / sizeof(T)) throwAllocError(vc);
    void *raw = nullptr;
    vrn_malloc(vc, &raw, n * static_cast<int64_t>(sizeof(T)));
    std::memcpy(raw, src, static_cast<size_t>(n) * sizeof(T));
    *dst = static_cast<T *>(raw);
}

// A fresh zero-filled array of n entries in *dst.
template <class T>
void sizeArray(VR_context *vc, T **dst, int64_t n)
{
    vrn_free(reinterpret_cast<void **>(dst));
    if (n <= 0) return;
    if (static_cast<uint64_t>(n) > static_cast<uint64_t>(INT64_MAX) / sizeof(T)) throwAllocError(vc);
    void *raw = nullptr;
    vrn_malloc(vc, &raw, n * static_cast<int64_t>(sizeof(T)));
    *dst = static_cast<T *>(raw);
}

bool holdsProblem(const VR_context *vc)
{
    const VRMOD *m = vc->model;
    return vc->num_vars > 0 || vc->num_cons > 0 || vc->num_rsds > 0 || m->model_num_vars > 0 || m->model_num_cons > 0 ||
           m->model_num_rsds > 0 || m->num_cb_records > 0 || m->num_cones > 0;
}

// Constants changed after a solve are pending until the next preparation of
// the source; the child gets them applied, so that it holds what that
// preparation would give whether or not its own preparation runs.
void applyPendingConConstants(const VR_context *s, VR_context *t)
{
    const VRMOD *m = s->model;
    if (t->con_constants == nullptr) return;
    for (int32_t k = 0; k < t->num_cons; ++k) {
        if (m->con_constant_replace != nullptr && m->con_constant_replace[k] != 0) t->con_constants[k] = 0.0;
        if (m->con_constant_deltas != nullptr) t->con_constants[k] += m->con_constant_deltas[k];
    }
}

}  // namespace

void vr_init_copy(VR_context *s, VR_context *t, int32_t copyTypes, int32_t warmCopy)
{
    const int64_t nv = s->num_vars;
    const int64_t nc = s->num_cons;
    const int64_t nr = s->num_rsds;
    const int64_t ncc = s->num_compcons;

    t->obj_goal = s->obj_goal;
    t->obj_type = s->obj_type;
    t->obj_property = s->obj_property;
    t->rng_state = s->rng_state;
    t->no_init_x = s->no_init_x;
    t->no_init_lambda = s->no_init_lambda;
    t->threads_initialised = s->threads_initialised;
    t->is_lsq = s->is_lsq;

    // Variables.
    if (copyTypes == 1)
        copyArray(t, &t->var_types, s->var_types, nv);
    else
        sizeArray(t, &t->var_types, nv);
    copyArray(t, &t->mip_var_types, s->mip_var_types, nv);
    copyArray(t, &t->app_xLoBnds, s->app_xLoBnds, nv);
    copyArray(t, &t->app_xUpBnds, s->app_xUpBnds, nv);
    copyArray(t, &t->app_x, s->app_x, nv);
    copyArray(t, &t->x_init_given, s->x_init_given, nv);
    copyArray(t, &t->var_extra_flags, s->var_extra_flags, nv);
    vrLambdaSync(s);
    copyArray(t, &t->lambda, s->lambda, nv + nc);
    copyArray(t, &t->lambda_init, s->lambda_init, nv);
    copyArray(t, &t->findiff_lobnds, s->findiff_lobnds, nv);
    copyArray(t, &t->findiff_upbnds, s->findiff_upbnds, nv);
    copyArray(t, &t->findiff_relsteps, s->findiff_relsteps, nv);
    copyArray(t, &t->mpec_slack_vars, s->mpec_slack_vars, nv);
    sizeArray(t, &t->objgrad, nv);
    sizeArray(t, &t->hess_vector, nv);

    // Constraints.
    copyArray(t, &t->con_types, s->con_types, nc);
    copyArray(t, &t->con_lobnds, s->con_lobnds, nc);
    copyArray(t, &t->con_upbnds, s->con_upbnds, nc);
    copyArray(t, &t->con_constants, s->con_constants, nc);
    copyArray(t, &t->con_properties, s->con_properties, nc);
    copyArray(t, &t->con_is_range, s->con_is_range, nc);
    sizeArray(t, &t->con_values, nc);
    copyArray(t, &t->con_struct_types, s->con_struct_types, nc);
    copyArray(t, &t->var_struct_types, s->var_struct_types, nv);
    copyArray(t, &t->con_status, s->con_status, nc);
    copyArray(t, &t->var_status, s->var_status, nv);
    copyArray(t, &t->fd_grad_work, s->fd_grad_work, nc);
    copyArray(t, &t->fd_grad_index, s->fd_grad_index, nc);
    t->num_added_cons = s->num_added_cons;
    t->added_jac_nnz = s->added_jac_nnz;
    t->pre_num_stat_a = s->pre_num_stat_a;

    // The application arrays of the source's last preparation: structure
    // copied, values sized.
    const int64_t jnz = s->jac_index_cons != nullptr ? s->jac_nnz : 0;
    copyArray(t, &t->jac_index_cons, s->jac_index_cons, jnz);
    copyArray(t, &t->jac_index_vars, s->jac_index_vars, jnz);
    copyArray(t, &t->jac_nz_kinds, s->jac_nz_kinds, jnz);
    copyArray(t, &t->jac_con_start, s->jac_con_start, nc + 1);
    copyArray(t, &t->jac_order, s->jac_order, nc);
    t->jac_nnz = s->jac_nnz;
    sizeArray(t, &t->jac_values, s->jac_values != nullptr ? s->jac_nnz : 0);
    const int64_t hnz = s->hess_index_vars1 != nullptr ? s->hess_nnz : 0;
    copyArray(t, &t->hess_index_vars1, s->hess_index_vars1, hnz);
    copyArray(t, &t->hess_index_vars2, s->hess_index_vars2, hnz);
    t->hess_nnz = s->hess_nnz;
    sizeArray(t, &t->hess_values, s->hess_values != nullptr ? s->hess_nnz : 0);
    if (s->grad_work_b != nullptr) sizeArray(t, &t->grad_work_b, nv);
    if (s->jac_work_b != nullptr) sizeArray(t, &t->jac_work_b, s->jac_nnz);
    t->loaded_num_vars = s->loaded_num_vars;
    t->presolve_count_b = s->presolve_count_b;
    t->loaded_jac_nnz = s->loaded_jac_nnz;

    // Residuals: residuals make a least-squares problem whether or not a
    // solve has classified it yet.
    if (nr > 0) {
        copyArray(t, &t->rsd_values, s->rsd_values, nr);
        copyArray(t, &t->rsd_constants, s->rsd_constants, nr);
        copyArray(t, &t->rsd_types, s->rsd_types, nr);
        copyArray(t, &t->fd_rsd_work, s->fd_rsd_work, nr);
        copyArray(t, &t->fd_rsd_index, s->fd_rsd_index, nr);
        const int64_t rnz = s->rsd_jac_index_rsds != nullptr ? s->rsd_jac_nnz : 0;
        copyArray(t, &t->rsd_jac_index_rsds, s->rsd_jac_index_rsds, rnz);
        copyArray(t, &t->rsd_jac_index_vars, s->rsd_jac_index_vars, rnz);
        t->rsd_jac_nnz = s->rsd_jac_nnz;
        sizeArray(t, &t->rsd_jac_values, s->rsd_jac_values != nullptr ? s->rsd_jac_nnz : 0);
    }
    t->rsd_num_vars = s->rsd_num_vars;

    // Complementarity pairs.
    if (ncc > 0) {
        copyArray(t, &t->ccon_index1, s->ccon_index1, ncc);
        copyArray(t, &t->ccon_index2, s->ccon_index2, ncc);
        copyArray(t, &t->ccon_partner, s->ccon_partner, nv);
    }

    // Honour-bounds settings, tolerances and scalings (names stay behind).
    copyArray(t, &t->var_honorbnds, s->var_honorbnds, nv);
    copyArray(t, &t->con_honorbnds, s->con_honorbnds, nc);
    t->var_honorbnds_given = s->var_honorbnds_given;
    t->con_honorbnds_given = s->con_honorbnds_given;
    t->linear_vars_given = s->linear_vars_given;
    copyArray(t, &t->var_feastols, s->var_feastols, nv);
    copyArray(t, &t->con_feastols, s->con_feastols, nc);
    copyArray(t, &t->ccon_feastols, s->ccon_feastols, ncc);
    t->feastols_given = s->feastols_given;
    copyArray(t, &t->var_scale_factors, s->var_scale_factors, nv);
    copyArray(t, &t->var_scale_centers, s->var_scale_centers, nv);
    t->var_scalings_given = s->var_scalings_given;
    copyArray(t, &t->con_user_scale_factors, s->con_user_scale_factors, nc);
    copyArray(t, &t->ccon_scale_factors, s->ccon_scale_factors, ncc);
    t->con_scalings_given = s->con_scalings_given;
    t->obj_scale_factor = s->obj_scale_factor;
    t->obj_scaling_given = s->obj_scaling_given;

    // Mixed-integer settings.
    t->num_intvar_relax = s->num_intvar_relax;
    t->num_intvar_mpec = s->num_intvar_mpec;
    t->num_branch_priorities = s->num_branch_priorities;
    copyArray(t, &t->mip_init_x, s->mip_init_x, nv);
    copyArray(t, &t->mip_guide_x, s->mip_guide_x, nv);
    t->mip_dive_submip = s->mip_dive_submip;
    copyArray(t, &t->intvar_strategies, s->intvar_strategies, nv);
    copyArray(t, &t->branch_priorities, s->branch_priorities, nv);

    // Callbacks that act on the whole solve.
    t->newpt_callback = s->newpt_callback;
    t->newpt_user_data = s->newpt_user_data;
    t->linsys_callback = s->linsys_callback;
    t->linsys_user_data = s->linsys_user_data;

    if (copyTypes == 1) {
        t->mip_inited = s->mip_inited;
        t->is_mip = s->is_mip;
        t->have_incumbent = s->have_incumbent;
        t->incumbent_obj = s->incumbent_obj;
        t->mip_abs_gap = s->mip_abs_gap;
        t->mip_rel_gap = s->mip_rel_gap;
        copyArray(t, &t->incumbent_x, s->incumbent_x, nv);
    } else {
        t->mip_inited = 0;
        t->is_mip = 0;
        t->have_incumbent = 0;
        t->mip_abs_gap = kLargest;
        t->mip_rel_gap = kLargest;
    }

    if (s->opt.mip_method == VR_MIP_METHOD_BB) {
        t->is_subproblem = s->is_subproblem;
        t->sub_reuse_setup = s->sub_reuse_setup;
    }

    // The counts last, once every array has its size.
    t->num_vars = s->num_vars;
    t->num_cons = s->num_cons;
    t->num_rsds = s->num_rsds;
    t->num_compcons = s->num_compcons;
    applyPendingConConstants(s, t);

    if (warmCopy == 1) {
        // A warm child is solved with its parent's structure; linear terms
        // changed in the parent since its solve are rebuilt by the child.
        t->problem_loaded = s->problem_loaded == 1 ? 1 : -1;
        // The LP state belongs to the method that made it; the child keeps
        // the hook so that a warm copy of the child carries it on.
        t->warm_copy_lp_state = s->warm_copy_lp_state;
        if (s->warm_copy_lp_state != nullptr) s->warm_copy_lp_state(s, t);
    }
}

int vr_copy_problem(VR_context *source, VR_context *target, int32_t copyTypes, int32_t warmCopy)
{
    if (vrn_magic_check(source, 0, "vr_copy_problem") || vrn_magic_check(target, 0, "vr_copy_problem"))
        return VR_RC_BAD_VRPTR;
    if (source == target || source->model == nullptr || target->model == nullptr || holdsProblem(target))
        return VR_RC_ILLEGAL_CALL;

    // Options first: the setters take the target's lock themselves.
    int rc = VRN_reset_params_to_defaults(target);
    if (rc != 0) return rc;
    rc = vrnRunTrapped(target, [&] { return copyNondefaultOptions(source, target); });
    if (rc != 0) return rc;

    return vrnRunTrapped(target, [&] {
        VrnLock lock(target);
        target->opt.concurrent_evals = source->opt.concurrent_evals;
        target->opt.gradopt = source->opt.gradopt;
        target->opt.hessopt = source->opt.hessopt;
        target->hessopt_used = source->hessopt_used;
        vr_init_copy(source, target, copyTypes, warmCopy);
        if (VRMODcopy(target, source->model, target->model) != 0) throwAllocError(target);
        return 0;
    });
}

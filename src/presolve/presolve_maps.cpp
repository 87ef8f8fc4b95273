// Maps between the application and presolved spaces.
#include "presolve/presolve_maps.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_problem.h"
#include "eval/scaling.h"

namespace {

bool scaling(const VR_context *vc) { return vc->opt.scale != VR_SCALE_NEVER && vc->con_scale_factors != nullptr; }
bool removed(const int32_t *a, int32_t i) { return a != nullptr && a[i] != 0; }

}  // namespace

double presolveObjScale(const VR_context *vc)
{
    return scaling(vc) ? vc->con_scale_factors[vc->pre_num_cons] : 1.0;
}

double presolveObjPreToApp(VR_context *vc, double objPre)
{
    double v = objPre;
    if (scaling(vc)) v /= vc->con_scale_factors[vc->pre_num_cons];
    return vc->obj_goal == VR_OBJGOAL_MAXIMIZE ? -v : v;
}

double presolveObjAppToPre(VR_context *vc, double objApp)
{
    double v = vc->obj_goal == VR_OBJGOAL_MAXIMIZE ? -objApp : objApp;
    if (scaling(vc)) v *= vc->con_scale_factors[vc->pre_num_cons];
    return v;
}

void presolveXPreToApp(VR_context *vc, const double *xPre, double *xApp)
{
    double *work = nullptr;
    psCopy(vc, work, xPre, vc->pre_num_vars);
    if (vc->opt.scale != VR_SCALE_NEVER) unscaleX(vc, vc->pre_num_vars, vc->pre_var_scale, vc->pre_var_scale_b, work);
    int32_t i = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        if (!removed(vc->var_removed, j))
            xApp[j] = work[i++];
        else if (vc->var_removed_how[j] != VAR_REMOVED_SINGLETON_COL && vc->app_xLoPresolve != nullptr)
            xApp[j] = vc->app_xLoPresolve[j];
    }
    psRelease(work);
}

void presolveXAppToPre(VR_context *vc, const double *xApp, double *xPre)
{
    int32_t i = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (!removed(vc->var_removed, j)) xPre[i++] = xApp[j];
    if (vc->opt.scale != VR_SCALE_NEVER) scaleX(vc, vc->pre_num_vars, vc->pre_var_scale, vc->pre_var_scale_b, xPre);
}

void presolveCPreToApp(VR_context *vc, const double *cPre, double *cApp)
{
    double *work = nullptr;
    psCopy(vc, work, cPre, vc->pre_num_cons);
    if (scaling(vc))
        for (int32_t r = 0; r < vc->pre_num_cons; ++r) work[r] /= vc->con_scale_factors[r];
    int32_t r = 0;
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        if (!removed(vc->con_removed, i))
            cApp[i] = work[r++];
        else
            cApp[i] = vc->con_values != nullptr ? vc->con_values[i] : 0.0;
    }
    psRelease(work);
}

void presolveCAppToPre(VR_context *vc, const double *cApp, double *cPre)
{
    int32_t r = 0, s = vc->pre_num_map_entries;
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        if (removed(vc->con_removed, i)) continue;
        cPre[r++] = cApp[i];
        if (vc->con_map != nullptr && vc->con_map[i] == 1) cPre[s++] = cApp[i];
    }
    if (scaling(vc))
        for (int32_t k = 0; k < vc->pre_num_cons; ++k) cPre[k] *= vc->con_scale_factors[k];
}

void presolveHessAppToPre(VR_context *vc)
{
    const int32_t h = vc->hessopt_used;
    if (vc->hess_values == nullptr || vc->pre_hess_values == nullptr) return;
    if (h != VR_HESSOPT_EXACT && h != VR_HESSOPT_BFGS && h != VR_HESSOPT_SR1 && h != VRN_HESSOPT_GAUSS_NEWTON) return;
    // Without group starts and fill cursors, presolveHess found the kept
    // nonzeros filling the slots in their own order.
    if (vc->pre_hess_start == nullptr || vc->pre_hess_fill == nullptr) {
        int64_t slot = 0;
        for (int64_t k = 0; k < vc->hess_nnz && slot < vc->pre_hess_nnz; ++k) {
            const int32_t a = vc->hess_index_vars1[k], b = vc->hess_index_vars2[k];
            if (!removed(vc->var_removed, a) && !removed(vc->var_removed, b))
                vc->pre_hess_values[slot++] = vc->hess_values[k];
        }
        return;
    }
    // Runs in every iteration: the fill cursors are kept with the group starts.
    int64_t *next = vc->pre_hess_fill;
    std::copy(vc->pre_hess_start, vc->pre_hess_start + vc->pre_num_vars, next);
    for (int64_t k = 0; k < vc->hess_nnz; ++k) {
        const int32_t a = vc->hess_index_vars1[k], b = vc->hess_index_vars2[k];
        if (removed(vc->var_removed, a) || removed(vc->var_removed, b)) continue;
        vc->pre_hess_values[next[vc->var_pre_index[b]]++] = vc->hess_values[k];
    }
}

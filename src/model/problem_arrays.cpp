/*
 * Keeps the multiplier array readable while its variable block still starts before num_cons, and
 * stores or releases names and per-item arrays. The start of that block is derived from
 * lambda_con_slots on the model; the element readers go through it, so they give the same values
 * before and after vrLambdaSync. Code that indexes vc->lambda with num_cons directly needs the
 * sync first. The release relies on the item counts still matching the name arrays.
 */
#include "model/problem_arrays.h"

#include <cmath>
#include <cstring>

#include "model/model.h"
#include "model/problem_load.h"

int64_t vrLambdaVarBase(const VR_context *vc)
{
    const VRMOD *m = vc->model;
    // The result never exceeds num_cons: without a model, or when the recorded slots outnumber the
    // constraints, the synchronised layout is assumed.
    if (m == nullptr || m->lambda_con_slots > vc->num_cons) return vc->num_cons;
    return m->lambda_con_slots;
}

void vrLambdaSync(VR_context *vc)
{
    VRMOD *m = vc->model;
    if (m == nullptr) return;
    const int64_t base = vrLambdaVarBase(vc);
    // Entries between the two blocks are 0, so a variable block of zeros
    // (no multiplier given yet) is in place already: nothing moves, and the
    // pages of a fresh array stay untouched.
    const auto zeros = [](const double *a, int64_t n) {
        // A -0.0 counts as a value here, so its sign survives the move.
        for (int64_t k = 0; k < n; ++k)
            if (a[k] != 0.0 || std::signbit(a[k])) return false;
        return true;
    };
    if (base != vc->num_cons && vc->lambda != nullptr && !zeros(vc->lambda + base, vc->num_vars)) {
        // The old and new ranges may overlap, hence memmove, and the gap is cleared only
        // afterwards. With base 3, num_cons 5 and 4 variables, entries 3..6 go to 5..8, then 3 and
        // 4 become 0.0; clearing first would lose two multipliers.
        std::memmove(vc->lambda + vc->num_cons, vc->lambda + base, static_cast<size_t>(vc->num_vars) * sizeof(double));
        for (int64_t k = base; k < vc->num_cons; ++k) vc->lambda[k] = 0.0;
    }
    // A synchronised source is only read: copies into several children may
    // run at once (model/problem_copy.h).
    if (m->lambda_con_slots != vc->num_cons) m->lambda_con_slots = vc->num_cons;
}

void vrLambdaRewritten(VR_context *vc)
{
    if (vc->model != nullptr) vc->model->lambda_con_slots = vc->num_cons;
}

double vrLambdaCon(const VR_context *vc, int32_t j)
{
    // Constraints past the base have no slot yet, and their index falls in the variable block.
    // With base 3, constraint 4 gives 0.0 instead of the multiplier of variable 1.
    return j < vrLambdaVarBase(vc) ? vc->lambda[j] : 0.0;
}

double vrLambdaVar(const VR_context *vc, int32_t j) { return vc->lambda[vrLambdaVarBase(vc) + j]; }

void vrStoreName(VR_context *vc, char **slot, const char *text, size_t capacity)
{
    const size_t len = std::strlen(text);
    if (capacity < len) capacity = len;
    vrn_malloc_char(vc, slot, static_cast<int64_t>(capacity) + 1);
    std::memcpy(*slot, text, len + 1);
}

void vrFreeNames(char ***names, int64_t count)
{
    // The texts go first because they are reachable only through the array; a null array returns
    // before any entry is touched.
    if (*names == nullptr) return;
    for (int64_t k = 0; k < count; ++k) vrn_free_char(&(*names)[k]);
    vrn_free(reinterpret_cast<void **>(names));
}

void vrFreeProblemArrays(VR_context *vc)
{
    vrFreeSolveArrays(vc);
    // Variables
    vrn_free_double(&vc->app_x);
    vrn_free_int(&vc->var_types);
    vrn_free_int(&vc->x_init_given);
    vrn_free_double(&vc->app_xLoBnds);
    vrn_free_double(&vc->app_xUpBnds);
    vrn_free_double(&vc->objgrad);
    vrn_free_double(&vc->hess_vector);
    vrn_free_double(&vc->lambda);
    vrn_free_double(&vc->lambda_init);
    vrn_free_int(&vc->mip_var_types);
    vrn_free_double(&vc->findiff_lobnds);
    vrn_free_double(&vc->findiff_upbnds);
    vrn_free_int(&vc->var_extra_flags);
    vrn_free_double(&vc->mip_init_x);
    vrn_free_double(&vc->mip_guide_x);
    vrn_free_int(&vc->branch_priorities);
    vrn_free_int(&vc->intvar_strategies);
    vrn_free_double(&vc->var_feastols);
    vrn_free_double(&vc->var_scale_factors);
    vrn_free_double(&vc->var_scale_centers);
    // num_vars tells how many texts to free, so the counts may be reset only after this call.
    vrFreeNames(&vc->var_names, vc->num_vars);
    vrn_free_int(&vc->var_honorbnds);
    vrn_free_int(&vc->mpec_slack_vars);
    // Constraints
    vrn_free_double(&vc->con_lobnds);
    vrn_free_double(&vc->con_upbnds);
    vrn_free_int(&vc->con_types);
    vrn_free_int(&vc->con_properties);
    vrn_free_double(&vc->con_constants);
    vrn_free_double(&vc->con_values);
    vrn_free_int(&vc->con_is_range);
    vrn_free_double(&vc->con_feastols);
    vrn_free_double(&vc->con_user_scale_factors);
    vrFreeNames(&vc->con_names, vc->num_cons);
    vrn_free_int(&vc->con_honorbnds);
    // Complementarity pairs
    vrn_free_int(&vc->ccon_index1);
    vrn_free_int(&vc->ccon_index2);
    vrn_free_int(&vc->ccon_partner);
    vrn_free_double(&vc->ccon_feastols);
    vrn_free_double(&vc->ccon_scale_factors);
    vrFreeNames(&vc->compcon_names, vc->num_compcons);
    // Residuals
    vrn_free_double(&vc->rsd_values);
    vrn_free_double(&vc->rsd_constants);
    vrn_free_int(&vc->rsd_types);
    // Objective
    vrn_free_char(&vc->obj_name);
}

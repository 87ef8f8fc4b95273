// Settings of the older interface on an initialised problem: warm start,
// finite-difference bounds, MPEC slack markers, new variable bounds for a
// re-solve, feasibility tolerances, scalings, names, linear-variable markers
// and honour-bounds values. Each takes whole arrays (num_vars, num_cons or
// num_compcons entries) and writes the same instance fields as the
// per-item VR_ setters.
//
// The refusals of this family (no initialised problem, a running solve) are
// not sticky: they print their line and return -515 without touching
// return_code or the sticky error, so the caller may go on.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "api/definition_forms.h"
#include "model/problem_arrays.h"
#include "model/problem_load.h"
#include "core/output.h"
#include "core/util_compare.h"

namespace {

// Bounds at or beyond these count as absent in the bound kinds computed
// here; they are the values an absent bound array stands for.
constexpr double kNoLowerBound = -1e20;
constexpr double kNoUpperBound = 1e20;
// Relative tolerance of an equality bound pair.
constexpr double kEqualTol = 4.440892098500626e-16;  // 2^-51

// Steps of a setting with checks up to the lock: kVrProceed or the code.
// `messages` 0 refuses silently; `checkSolving` 0 skips the running-solve
// test.
int settingPrologue(VR_context *vc, const char *name, bool messages = true, bool checkSolving = true)
{
    if (vrn_magic_check(vc, 0, name)) return -516;
    if (vc->api_error == 1) return -515;
    if (vc->problem_inited == 0) {
        if (messages) vrn_printf(vc, "ERROR: Cannot call %s before VRN_init_problem/VRN_mip_init_problem.\n", name);
        return -515;
    }
    if (checkSolving && vc->solve_called == 1) {
        vrn_printf(vc, "ERROR: Cannot call %s while solving.\n", name);
        return -515;
    }
    return kVrProceed;
}

// A setting with checks: the prologue, then work() under the mutex with
// allocation failures landing here.
template <class Work>
int checkedSetting(VR_context *vc, const char *name, Work &&work)
{
    const int rc = settingPrologue(vc, name);
    if (rc != kVrProceed) return rc;
    return vrLockedCall(vc, work);
}

// *dst becomes a copy of the `count` values of src (created or resized);
// an absent src releases *dst.
void copyOrClear(VR_context *vc, double **dst, const double *src, int32_t count)
{
    if (src == nullptr) {
        vrn_free_double(dst);
        return;
    }
    if (count <= 0) return;
    vrn_malloc_double(vc, dst, count);
    std::memcpy(*dst, src, static_cast<size_t>(count) * sizeof(double));
}

// A usable scale factor is finite and positive; anything else falls back to
// the default 1 with the warning every scaling setter prints.
bool usableScale(double v) { return std::isfinite(v) && v > 0; }

// As copyOrClear for scale factors of the items named by `what`
// ("variable", "constraint", ...), with unusable factors replaced by 1.
void copyScaleFactors(VR_context *vc, double **dst, const double *src, int32_t count, const char *param,
                      const char *what)
{
    copyOrClear(vc, dst, src, count);
    if (src == nullptr) return;
    for (int32_t j = 0; j < count; ++j) {
        if (usableScale(src[j])) continue;
        vrn_printf(vc, "WARNING: %s[%d] corresponding to %s %d\n", param, j, what, j);
        vrn_printf(vc, "         is non-positive.  The default scaling will be used.\n");
        (*dst)[j] = 1.0;
    }
}

// The position of the first absent name among `count`, or -1.
int32_t firstAbsentName(const char *const *names, int32_t count)
{
    if (names == nullptr) return -1;
    for (int32_t j = 0; j < count; ++j)
        if (names[j] == nullptr) return j;
    return -1;
}

// Stores `count` names into *slots (created with `count` entries when
// absent), each in a buffer as long as the longest of them.
void storeNames(VR_context *vc, char ***slots, const char *const *names, int32_t count)
{
    if (names == nullptr || count <= 0) return;
    const size_t longest = vrLongestName(names, count);
    vrCreateArray(vc, slots, count, static_cast<char *>(nullptr));
    for (int32_t j = 0; j < count; ++j) vrStoreName(vc, &(*slots)[j], names[j], longest);
}

// Stores one code per variable from src into *dst (created or resized); a
// code outside lo .. hi is replaced by 0 with two lines naming `what` and
// the marker that stands for 0. Without src, *dst is released and *given
// cleared, so that nothing reads a flag without its array (the option then
// decides for every variable).
void storeVariableCodes(VR_context *vc, int32_t **dst, int32_t *given, const int *src, int32_t lo, int32_t hi,
                        const char *what, const char *marker)
{
    *given = src != nullptr;
    if (src == nullptr) {
        vrn_free_int(dst);
        return;
    }
    if (vc->num_vars > 0) vrn_malloc_int(vc, dst, vc->num_vars);
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        int32_t v = src[j];
        if (v < lo || v > hi) {
            vrn_printf(vc, "ERROR: A bad %s value was specified for variable %d.\n", what, j);
            vrn_printf(vc, "       This variable will be marked as %s.\n", marker);
            v = 0;
        }
        (*dst)[j] = v;
    }
}

// Bound kind of one variable against the fixed limits of absent bounds:
// 0 free, 1 lower only, 2 upper only, 3 range, 4 equality.
int32_t fixedLimitBndType(double lo, double up)
{
    const bool hasLo = lo > kNoLowerBound;
    const bool hasUp = up < kNoUpperBound;
    if (hasLo && hasUp) return equalFloats(lo, up, kEqualTol) ? 4 : 3;
    if (hasLo) return 1;
    if (hasUp) return 2;
    return 0;
}

// The work of VRN_chgvarbnds under the mutex: stores the bounds and their
// kinds, reports the first crossing pair (-205), and prepares the next
// solve as a warm start whatever the outcome.
int changeVariableBounds(VR_context *vc, const double *lo, const double *up)
{
    // (The entry trace of debug level 2 comes from the instance check.)
    openPrintFile(vc);
    const int32_t n = vc->num_vars;
    if (n > 0) vrn_malloc_int(vc, &vc->var_struct_types, n);
    int result = 0;
    for (int32_t j = 0; j < n; ++j) {
        const double l = lo ? lo[j] : kNoLowerBound;
        const double u = up ? up[j] : kNoUpperBound;
        vc->app_xLoBnds[j] = l;
        vc->app_xUpBnds[j] = u;
        vc->var_struct_types[j] = fixedLimitBndType(l, u);
        if (result == 0 && l > u) {
            vrn_printf(vc, "ERROR: Infeasible variable bound specified.\n");
            vrn_printf(vc, "       Variable: x[%d]\n", j);
            vrn_printf(vc, "       upper bound = %24.14e is less than\n", u);
            vrn_printf(vc, "       lower bound = %24.14e\n", l);
            result = -205;
        }
    }
    vrMarkNotSolved(vc);
    vc->warm_start_mode = 1;
    if (vc->is_mip && vc->lambda) {
        const int64_t count = static_cast<int64_t>(vc->num_cons) + n;
        for (int64_t k = 0; k < count; ++k) vc->lambda[k] = 0.0;
    }
    return result;
}

}  // namespace

void VRN_setWarmStart(VR_context *vc, int mode)
{
    if (vrn_magic_check(vc, 0, "VRN_setWarmStart")) return;
    const VrnLock lock(vc);
    vc->warm_start_mode = mode;
}

void VRN_setFinDiffBnds(VR_context *vc, const double *xLoBnds, const double *xUpBnds)
{
    const char *name = "VRN_setFinDiffBnds";
    if (vrn_magic_check(vc, 0, name)) return;
    // The arrays are made by the initialisation, or by a solve preparation
    // (with num_vars entries) when its solve can difference; without them
    // there is nothing to overwrite. A preparation that made none leaves
    // nothing to keep either: the next one takes them from the variable
    // bounds again.
    const bool prepared = vc->var_struct_types != nullptr;
    if (((xLoBnds && vc->findiff_lobnds == nullptr) || (xUpBnds && vc->findiff_upbnds == nullptr)) && !prepared) {
        vrn_printf(vc, "ERROR: Cannot call %s before VRN_init_problem/VRN_mip_init_problem.\n", name);
        return;
    }
    const size_t bytes = static_cast<size_t>(vc->num_vars > 0 ? vc->num_vars : 0) * sizeof(double);
    if (xLoBnds && vc->findiff_lobnds) std::memcpy(vc->findiff_lobnds, xLoBnds, bytes);
    if (xUpBnds && vc->findiff_upbnds) std::memcpy(vc->findiff_upbnds, xUpBnds, bytes);
}

void VRN_set_mpecslackvar(VR_context *vc, int index, int isSlack)
{
    if (vrn_magic_check(vc, 0, "VRN_set_mpecslackvar")) return;
    if (index < 0 || index >= vc->num_vars) return;
    vrnRunTrapped(vc, [&] {
        vrCreateArray(vc, &vc->mpec_slack_vars, vc->num_vars, 0);
        // Only a continuous variable can serve as a slack.
        if (vc->var_types == nullptr || vc->var_types[index] == 0) vc->mpec_slack_vars[index] = isSlack != 0 ? 1 : 0;
        return 0;
    });
}

int VRN_chgvarbnds(VR_context *vc, const double *xLoBnds, const double *xUpBnds)
{
    // Allowed while a solve is marked running: it is how a re-solve with new
    // bounds is prepared.
    const int rc = settingPrologue(vc, "VRN_chgvarbnds", false, false);
    if (rc != kVrProceed) return rc;
    return vrLockedCall(vc, [&] { return changeVariableBounds(vc, xLoBnds, xUpBnds); });
}

int VRN_set_feastols(VR_context *vc, const double *cFeasTols, const double *xFeasTols, const double *ccFeasTols)
{
    return checkedSetting(vc, "VRN_set_feastols", [&] {
        vc->feastols_given = 1;
        copyOrClear(vc, &vc->con_feastols, cFeasTols, vc->num_cons);
        copyOrClear(vc, &vc->var_feastols, xFeasTols, vc->num_vars);
        copyOrClear(vc, &vc->ccon_feastols, ccFeasTols, vc->num_compcons);
        return 0;
    });
}

int VRN_set_var_scalings(VR_context *vc, const double *xScaleFactors, const double *xScaleCenters)
{
    return checkedSetting(vc, "VRN_set_var_scalings", [&] {
        vc->var_scalings_given = 1;
        // With user Hessian-vector products the solver cannot scale the
        // variables: the factors are dropped.
        const double *factors = vc->hessopt_used == VR_HESSOPT_PRODUCT ? nullptr : xScaleFactors;
        copyScaleFactors(vc, &vc->var_scale_factors, factors, vc->num_vars, "xScaleFactors", "variable");
        copyOrClear(vc, &vc->var_scale_centers, xScaleCenters, vc->num_vars);
        return 0;
    });
}

int VRN_set_con_scalings(VR_context *vc, const double *cScaleFactors, const double *ccScaleFactors)
{
    return checkedSetting(vc, "VRN_set_con_scalings", [&] {
        vc->con_scalings_given = 1;
        copyScaleFactors(vc, &vc->con_user_scale_factors, cScaleFactors, vc->num_cons, "cScaleFactors", "constraint");
        copyScaleFactors(vc, &vc->ccon_scale_factors, ccScaleFactors, vc->num_compcons, "ccScaleFactors",
                         "complementarity constraint");
        return 0;
    });
}

int VRN_set_obj_scaling(VR_context *vc, double objScaleFactor)
{
    return checkedSetting(vc, "VRN_set_obj_scaling", [&] {
        vc->obj_scaling_given = 1;
        if (!usableScale(objScaleFactor)) {
            vrn_printf(vc, "WARNING: objScaleFactor is non-positive.  The default scaling will be used.\n");
            objScaleFactor = 1.0;
        }
        vc->obj_scale_factor = objScaleFactor;
        return 0;
    });
}

int VRN_set_names(VR_context *vc, const char *objName, const char *const *xNames, const char *const *cNames)
{
    const char *name = "VRN_set_names";
    const int rc = settingPrologue(vc, name);
    if (rc != kVrProceed) return rc;
    // An absent entry in a name list cannot be copied; the whole call is
    // refused before anything changes.
    const int32_t badVar = firstAbsentName(xNames, vc->num_vars);
    const int32_t badCon = firstAbsentName(cNames, vc->num_cons);
    if (badVar >= 0 || badCon >= 0) {
        vrn_printf(vc, "ERROR: Parameter %s[%d] passed to %s is NULL.\n", badVar >= 0 ? "xNames" : "cNames",
                   badVar >= 0 ? badVar : badCon, name);
        return -517;
    }
    return vrLockedCall(vc, [&] {
        if (objName) vrStoreName(vc, &vc->obj_name, objName, std::strlen(objName));
        storeNames(vc, &vc->var_names, xNames, vc->num_vars);
        storeNames(vc, &vc->con_names, cNames, vc->num_cons);
        vc->names_given = 1;
        return 0;
    });
}

int VRN_set_linearvars(VR_context *vc, const int *linearVars)
{
    return checkedSetting(vc, "VRN_set_linearvars", [&] {
        storeVariableCodes(vc, &vc->var_extra_flags, &vc->linear_vars_given, linearVars, 0, 1, "variable type",
                           "VRN_LINEARVAR_NO");
        // Residuals are not split into linear and nonlinear parts.
        if (vc->is_lsq == 1 && vc->var_extra_flags)
            for (int32_t j = 0; j < vc->num_vars; ++j) vc->var_extra_flags[j] = 0;
        return 0;
    });
}

int VRN_set_findiff_relstepsizes(VR_context *vc, const double *relstepsizes)
{
    return checkedSetting(vc, "VRN_set_findiff_relstepsizes", [&] {
        copyOrClear(vc, &vc->findiff_relsteps, relstepsizes, vc->num_vars);
        return 0;
    });
}

int VRN_set_honorbnds(VR_context *vc, const int *honorBnds)
{
    return checkedSetting(vc, "VRN_set_honorbnds", [&] {
        storeVariableCodes(vc, &vc->var_honorbnds, &vc->var_honorbnds_given, honorBnds, -1, 2, "honorbnds",
                           "VRN_HONORBNDS_NO");
        return 0;
    });
}

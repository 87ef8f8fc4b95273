// Scale factors of the solver problem and the transforms into and out of
// the scaled space.
#include "eval/scaling.h"

#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/util_misc.h"

namespace {

constexpr double kTiny = 0x1p-51;     // smaller magnitudes are treated as zero
constexpr double kUnitTol = 0x1p-52;  // a factor this close to 1 is 1

// The factor of a row (or of the objective) whose largest derivative
// magnitude is g: brings g down to 100, never up, never below 1e-8.
double rowFactor(double g)
{
    // An empty or vanishing row keeps factor 1, which also avoids dividing by zero.
    if (g < kTiny) return 1.0;
    // A largest derivative of 1000 gives 0.1, 50 gives 1 because 100 / 50 is cut, and 1e12 gives
    // 1e-8 instead of 1e-10.
    return std::max(1e-8, std::min(1.0, 100.0 / g));
}

bool isUnit(double f)
{
    return std::fabs(f - 1.0) < kUnitTol;
}

// Internal variable scaling from the bounds: large one-sided magnitudes and
// tiny boxes. Returns the number of variables it scaled.
int32_t scaleVariablesByBounds(VR_context *vc, int32_t n)
{
    // Once allocated, these arrays are non-null, which is what makes scaleAll map the bounds and
    // points; variables that need no scaling therefore get factor 1 explicitly.
    vrn_malloc_double(vc, &vc->pre_var_scale, std::max(n, 1));
    vrn_malloc_double(vc, &vc->pre_var_scale_b, std::max(n, 1));
    int32_t scaled = 0;
    for (int32_t j = 0; j < n; ++j) {
        const double lo = vc->pre_var_lobnds[j], up = vc->pre_var_upbnds[j];
        double s = 1.0;
        // A variable held above 1000 is divided by its lower bound, so lo = 5000 maps to 1. The
        // upper-bound case negates up to keep the factor positive.
        if (lo > 1000) {
            s = lo, ++scaled;
        } else if (up < -1000) {
            s = -up, ++scaled;
        } else if (std::fabs(lo) < 0.001 && std::fabs(up) < 0.001) {
            s = std::max(std::fabs(lo), std::fabs(up)), ++scaled;
        }
        // Bounds both within 0.001 of zero always end at factor 0.001: with lo = 0 and up = 0.0005
        // the upper bound maps to 0.5. The floor also prevents a zero factor when both bounds are
        // 0; the ceiling limits huge bounds to 1e6.
        vc->pre_var_scale[j] = std::clamp(s, 0.001, 1e6);
        vc->pre_var_scale_b[j] = 0.0;
    }
    return scaled;
}

void reportScaling(VR_context *vc, const double *conScale, int32_t m, int32_t scaledVars)
{
    const int32_t level = vc->opt.presolve_dbg;
    if (level >= 2) {
        vrn_printf(vc, "Constraints scaling:\n");
        // Solver rows are named by the user constraint they come from.
        int32_t *appIndex = nullptr;
        getPreAppConIndex(vc, &appIndex);
        // appIndex is read only below this count; a later row has no user row to look up and is
        // printed under its solver index.
        const int32_t mapRows = vc->con_pre_index != nullptr ? vc->pre_num_cons : vc->num_cons;
        int32_t shown = 0;
        for (int32_t i = 0; i < m; ++i) {
            if (conScale[i] == 1.0) continue;
            ++shown;
            const int32_t app = i < mapRows ? appIndex[i] : -1;
            if (app >= 0 && vc->con_names != nullptr && vc->con_names[app] != nullptr)
                vrn_printf(vc, "  ->%.15s: %g\n", vc->con_names[app], conScale[i]);
            else
                vrn_printf(vc, "  ->c%d: %g\n", app >= 0 ? app : i, conScale[i]);
        }
        // getPreAppConIndex hands over an array that this function must free.
        vrn_free_int(&appIndex);
        if (shown == 0) vrn_printf(vc, "  ->No constraint scaling.\n");
    }
    if (level >= 1) {
        int32_t scaledCons = 0;
        for (int32_t i = 0; i < m; ++i) scaledCons += conScale[i] != 1.0;
        vrn_printf(vc, "Scaling: %d scaled constraints, objective scaling: %g\n", scaledCons, conScale[m]);
        if (scaledVars > 0)
            vrn_printf(vc, "Vorano applying internal scaling to %d variables.\n", scaledVars);
        else if (level >= 2)
            vrn_printf(vc, "  ->No variable scaling.\n");
    }
}

}  // namespace

// The centre is subtracted before the division, and unscaleX undoes the steps in reverse. With
// centre 2 and factor 5, x = 12 becomes 2 and returns to 12.
void scaleX(VR_context *, int32_t n, const double *factors, const double *centres, double *x)
{
    for (int32_t i = 0; i < n; ++i) {
        if (centres) x[i] -= centres[i];
        if (factors) x[i] /= factors[i];
    }
}

void unscaleX(VR_context *, int32_t n, const double *factors, const double *centres, double *x)
{
    for (int32_t i = 0; i < n; ++i) {
        if (factors) x[i] *= factors[i];
        if (centres) x[i] += centres[i];
    }
}

void scaleVariableBounds(VR_context *vc, int32_t n, const double *factors, const double *centres, double *lo,
                         double *up)
{
    // An infinite bound must stay as it is: divided by a large factor it could drop below bndrange
    // and be taken for a real bound. Positive factors keep lo and up in order.
    const double range = vc->opt.bndrange;
    for (int32_t i = 0; i < n; ++i) {
        const double c = centres ? centres[i] : 0.0, s = factors ? factors[i] : 1.0;
        if (lo[i] > -range) lo[i] = (lo[i] - c) / s;
        if (up[i] < range) up[i] = (up[i] - c) / s;
    }
}

void scaleH(VR_context *, const double *varScale, int32_t m, const double *conScale, int64_t nnz, double *values,
            const int32_t *rows, const int32_t *cols)
{
    if (varScale)
        for (int64_t k = 0; k < nnz; ++k) values[k] *= varScale[rows[k]] * varScale[cols[k]];
    // No row factor is needed: unscaleAll gives the evaluation multipliers lambda * conScale[i] /
    // conScale[m], so multiplying the Lagrangian Hessian by conScale[m] leaves each row term with
    // exactly its own factor.
    if (conScale && !isUnit(conScale[m]))
        for (int64_t k = 0; k < nnz; ++k) values[k] *= conScale[m];
}

// Derives the factors from the derivatives at the current point, which must still be unscaled.
// User factors then override the internal ones, and the variable factors come last. Under
// VRN_SCALE_NONE conScale is not written.
void computeScalingMatrix(VR_context *vc, double *conScale, int32_t m, int64_t jacNnz, const double *jacValues,
                          const int32_t *jacIndexCons, double objScaleUser, int32_t n, const double *objGrad,
                          const double *userConScale)
{
    const int32_t mode = vc->opt.scale;
    if (mode == VRN_SCALE_NONE) return;
    const bool internal = mode == VRN_SCALE_USER_INTERNAL || mode == VRN_SCALE_INTERNAL;
    // Internal modes start at zero because the entries first collect the largest derivative
    // magnitude of each row; user-only mode starts from the neutral factor.
    for (int32_t i = 0; i <= m; ++i) conScale[i] = internal ? 0.0 : 1.0;
    if (internal) {
        for (int64_t k = 0; k < jacNnz; ++k)
            conScale[jacIndexCons[k]] = std::max(conScale[jacIndexCons[k]], std::fabs(jacValues[k]));
        for (int32_t i = 0; i < m; ++i) conScale[i] = rowFactor(conScale[i]);
        double g = 0.0;
        for (int32_t j = 0; j < n; ++j) g = std::max(g, std::fabs(objGrad[j]));
        conScale[m] = rowFactor(g);
    }
    // The user's factors count in the user modes only.
    if (mode == VRN_SCALE_USER_INTERNAL || mode == VRN_SCALE_USER_NONE) {
        // A user entry below kTiny, which includes zero and negatives, leaves the factor found so
        // far, so the user may scale just some rows.
        if (userConScale)
            for (int32_t i = 0; i < m; ++i)
                if (userConScale[i] >= kTiny) conScale[i] = userConScale[i];
        if (vc->obj_scaling_given && objScaleUser >= kTiny) conScale[m] = objScaleUser;
    }
    if (vc->hessopt_used == VRN_HESSOPT_GAUSS_NEWTON) conScale[m] = 1.0;  // Gauss-Newton keeps the residuals' own scale

    int32_t scaledVars = 0;
    const bool userVars = vc->pre_var_scale != nullptr || vc->pre_var_scale_b != nullptr;
    // Bound-derived factors yield to existing variable factors or centres in the mixed mode, but
    // not in the purely internal one.
    if (vc->opt.scale_vars == VR_SCALE_VARS_BNDS && vc->hessopt_used != VR_HESSOPT_PRODUCT &&
        (mode == VRN_SCALE_INTERNAL || (mode == VRN_SCALE_USER_INTERNAL && !userVars)))
        scaledVars = scaleVariablesByBounds(vc, vc->pre_num_vars);
    reportScaling(vc, conScale, m, scaledVars);
}

// The first call of a solve computes the factors and scales the bounds; later calls reuse them and
// transform only the point, the multipliers and whatever eval_state says was evaluated. Each call
// expects unscaled input, so unscaleAll has to come between two calls.
void scaleAll(VR_context *vc, double *conScale, int32_t m, int32_t n, double *objValue, double *x, double *c,
              double *cLo, double *cUp, int64_t jacNnz, double *jacValues, const int32_t *jacIndexCons,
              int64_t hessNnz, double *hessValues, double *lambda, double *hessVec, int32_t, double *objGrad)
{
    if (vc->opt.scale == VRN_SCALE_NONE) return;
    bool computed = false;
    if (vc->restart_flag_d == 0) {
        // A warm start that keeps the presolve data after a solve keeps that
        // solve's factors and already scaled bounds.
        const bool keep = vc->warm_start_mode == 2 && vc->problem_loaded < 0;
        if (!keep) {
            // Must run before the derivatives are multiplied further down, since the factors are
            // measured on unscaled values.
            computeScalingMatrix(vc, conScale, m, jacNnz, jacValues, jacIndexCons, vc->obj_scale_factor, n, objGrad,
                                 vc->pre_con_user_scale);
            const double range = vc->opt.bndrange;
            for (int32_t i = 0; i < m; ++i) {
                // Done only together with computing the factors, because these bounds persist
                // between evaluations. A bound of 50 with factor 0.1 becomes 5; a second pass
                // would make it 0.5.
                if (cLo[i] > -range) cLo[i] *= conScale[i];
                if (cUp[i] < range) cUp[i] *= conScale[i];
            }
            // Without factors or centres the bounds are their own image; they
            // may then be the user's blocks, which the presolve lends.
            if (vc->pre_var_scale != nullptr || vc->pre_var_scale_b != nullptr)
                scaleVariableBounds(vc, n, vc->pre_var_scale, vc->pre_var_scale_b, vc->pre_var_lobnds,
                                    vc->pre_var_upbnds);
            computed = true;
        }
        vc->restart_flag_d = 1;
    }
    const double *s = vc->pre_var_scale;
    const double objFactor = conScale[m];
    scaleX(vc, n, s, vc->pre_var_scale_b, x);
    *objValue *= objFactor;
    for (int32_t i = 0; i < m; ++i) c[i] *= conScale[i];

    const int32_t state = vc->s.eval_state;
    const bool derivatives = state == VRN_STATE_EVAL_GA || state == VRN_STATE_SOLVING || vc->opt.eval_fcga;
    if (derivatives) {
        // Since x = s * x' + c, the chain rule multiplies derivatives by s while the point is
        // divided by it. With s = 5 and objective factor 0.1, a gradient entry of 4 becomes 2.
        for (int32_t j = 0; j < n; ++j) objGrad[j] *= (s ? s[j] : 1.0) * objFactor;
        // Entries presolve made are not refreshed by evaluations: they keep
        // the values scaled when the factors were computed.
        const int64_t *origin = vc->scaling_work;
        for (int64_t k = 0; k < jacNnz; ++k) {
            if (!computed && origin != nullptr && origin[k] == -1) continue;
            jacValues[k] *= (s ? s[vc->pre_jac_index_vars[k]] : 1.0) * conScale[jacIndexCons[k]];
        }
    }
    const int32_t h = vc->hessopt_used;
    if ((h == 1 || h == 7) && (state == VRN_STATE_EVAL_H || state == VRN_STATE_EVAL_H_NO_F)) {
        scaleH(vc, s, m, conScale, hessNnz, hessValues, vc->pre_hess_index_vars1, vc->pre_hess_index_vars2);
    } else if (h == 5 && (state == VRN_STATE_EVAL_HV || state == VRN_STATE_EVAL_HV_NO_F) && !isUnit(objFactor)) {
        for (int32_t j = 0; j < n; ++j) hessVec[j] *= objFactor;
    }

    // Multipliers move against their rows, keeping multiplier times row value in step with the
    // scaled objective. A multiplier of 2 with row factor 0.1 and objective factor 0.5 becomes 2 /
    // 0.1 * 0.5 = 10.
    for (int32_t i = 0; i < m; ++i) lambda[i] /= conScale[i];
    if (!isUnit(objFactor))
        for (int32_t i = 0; i < m + n; ++i) lambda[i] *= objFactor;

    // The low 32 bits of rsd_jac_start[k] select the variable whose factor multiplies entry k.
    if (vc->is_lsq && h == 7 && derivatives && s != nullptr)
        for (int64_t k = 0; k < vc->pre_rsd_jac_nnz; ++k)
            vc->rsd_lin_work[k] *= s[static_cast<uint32_t>(vc->rsd_jac_start[k] & 0xffffffff)];
}

// Restores only x and lambda, the inputs of the next evaluation; the unnamed arrays are untouched.
// Factors must be those of the preceding scaleAll: the multiplier 10 from row factor 0.1 and
// objective factor 0.5 returns as 10 * 0.1 / 0.5 = 2.
void unscaleAll(VR_context *vc, double *conScale, int32_t m, int32_t n, double *, double *x, double *, double *,
                double *, int64_t, double *, const int32_t *, int64_t, double *, double *lambda, double *, int32_t,
                double *)
{
    if (vc->opt.scale == VRN_SCALE_NONE) return;
    unscaleX(vc, n, vc->pre_var_scale, vc->pre_var_scale_b, x);
    for (int32_t i = 0; i < m; ++i) lambda[i] *= conScale[i];
    const double objFactor = conScale[m];
    // Uses the same near-1 test as scaleAll, so the objective factor is either applied in both
    // directions or in neither.
    if (!isUnit(objFactor))
        for (int32_t i = 0; i < m + n; ++i) lambda[i] /= objFactor;
}

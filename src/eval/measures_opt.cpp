// Dual feasibility, the optimality error with its repair of bound
// multipliers, the complementarity error, sign projection and sign counts.
#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "eval/measures.h"

namespace {

// The complementarity residual of one item: its distance to the finite
// bounds (the nearer when both are finite), or -1 when it has none.
double boundDistance(double range, double v, double lo, double up)
{
    const bool hasLo = lo > -range, hasUp = up < range;
    // With lo = 0, up = 10 and v = 8 the distances are 8 and 2, so the item's residual is 2.
    if (hasLo && hasUp) return std::min(std::fabs(v - lo), std::fabs(up - v));
    if (hasLo) return std::fabs(v - lo);
    if (hasUp) return std::fabs(up - v);
    // The other results are absolute values, so a negative one can only mean that there is no
    // finite bound; itemsCompError relies on this.
    return -1.0;
}

double itemsCompError(double range, int32_t k, const double *lambda, const int32_t *kind, const double *v,
                      const double *lo, const double *up)
{
    double err = 0.0;
    for (int32_t i = 0; i < k; ++i) {
        // Kind 4 is left out of the error whatever its multiplier; projectSigns likewise leaves
        // that multiplier unchanged.
        if (kind[i] == 4) continue;
        const double r = boundDistance(range, v[i], lo[i], up[i]);
        if (r < 0) continue;
        const double l = std::fabs(lambda[i]);
        // The product is the smallest term when both factors are below 1; otherwise the smaller
        // factor bounds the error. A multiplier of 1000 at distance 1e-4 has product 0.1 but
        // counts as 1e-4, so a large multiplier does not inflate the error of a nearly active
        // bound.
        err = std::max(err, std::min({l * r, r, l}));
    }
    return err;
}

// Minimisation convention for k items of their multipliers.
void projectSigns(int32_t k, const int32_t *kind, const double *lo, const double *up, const double *v, double *lambda)
{
    for (int32_t i = 0; i < k; ++i) {
        double &l = lambda[i];
        switch (kind[i]) {
        case 0: l = 0.0; break;
        // The Lagrangian gradient plus the multiplier must vanish. When minimising at an active
        // lower bound that gradient is nonnegative, so the multiplier is at most zero; an upper
        // bound mirrors this.
        case 1: l = std::min(0.0, l); break;
        case 2: l = std::max(0.0, l); break;
        // The nearer bound picks the allowed sign, and a tie goes to the lower one. With bounds 0
        // and 10 and v = 3, the distances 7 and 3 select the lower bound, so a positive l becomes
        // 0.
        case 3: l = std::fabs(up[i] - v[i]) >= std::fabs(v[i] - lo[i]) ? std::min(0.0, l) : std::max(0.0, l); break;
        default: break;
        }
    }
}

// Counts wrong signs without changing lambda. sigma turns multipliers of a maximisation into the
// minimising convention, so one set of tests serves both; a multiplier of magnitude up to tol has
// no wrong sign.
int32_t countWrongSigns(double range, double tol, double sigma, int32_t k, const double *lambda, const int32_t *kind,
                        const double *lo, const double *up, const double *v)
{
    int32_t count = 0;
    for (int32_t i = 0; i < k; ++i) {
        const double f = sigma * lambda[i];
        const bool hasLo = lo[i] > -range, hasUp = up[i] < range;
        if (kind[i] == 1) {
            if (hasLo && f > tol) ++count;
        } else if (kind[i] == 2) {
            if (hasUp && f < -tol) ++count;
        } else if (kind[i] == 3 && hasLo && hasUp && up[i] - lo[i] > tol) {
            // Only a value within tol of a bound is tested here. In a box no wider than tol both
            // bounds would be active and either sign could be right, so such boxes are left out
            // above.
            if (v[i] - lo[i] <= tol && f > tol) ++count;
            if (up[i] - v[i] <= tol && f < -tol) ++count;
        }
    }
    return count;
}

// Repairs the bound multiplier z of one variable against the Lagrangian
// gradient entry g: the side of the bound, its distance d and the sign
// factor s decide whether z can be right (see getOpterr).
double repairBoundMultiplier(double z, double g, double d, double s)
{
    // True when a multiplier of the sign this bound allows can cancel g. For a lower bound when
    // minimising, s = -1 and the test reads g >= 0, so -g is a valid multiplier.
    if (s * g <= 0) {
        // Replacing z by the smaller -g removes the stationarity residual without increasing the
        // complementarity term.
        if (std::fabs(z) > std::fabs(g)) return -g;
        if (std::fabs(z) >= d) {
            // For positive d this means |z| >= 1; it also holds at d = 0, where the multiplier
            // costs no complementarity and -g is exact.
            if (std::fabs(z) * d >= d) return -g;
            // Balances the two errors. With g = 2, d = 0.25 and z = -0.5, the residual 1.5 exceeds
            // the product 0.125, so z becomes -2 / 1.25 = -1.6; residual and product are then both
            // 0.4.
            if (std::fabs(z + g) > std::fabs(z) * d) return -g / (d + 1);
        }
        return z;
    }
    // A z with s * z > 0 has the sign of g here and would only add to the residual. With s = -1, g
    // = -3 and z = -2, returning 0 lowers the residual from 5 to 3.
    return s * z > 0 ? 0.0 : z;
}

}  // namespace

// Largest entry of objective gradient plus transposed Jacobian times row multipliers plus bound
// multipliers. lambda holds the m row multipliers first, then n for the variables. work needs n
// entries and is overwritten; repeated Jacobian entries add up.
double getDualFeas(VR_context *, int32_t n, int32_t m, int64_t nnz, const int32_t *jacCons, const int32_t *jacVars,
                   const double *jacValues, const double *objGrad, const double *lambda, const double *, double *work)
{
    for (int32_t i = 0; i < n; ++i) work[i] = objGrad[i];
    for (int64_t k = 0; k < nnz; ++k) work[jacVars[k]] += jacValues[k] * lambda[jacCons[k]];
    double err = 0.0;
    for (int32_t i = 0; i < n; ++i) err = std::max(err, std::fabs(work[i] + lambda[m + i]));
    return err;
}

double getAppDualFeas(VR_context *vc)
{
    double *work = nullptr;
    vrn_malloc_double(vc, &work, std::max(vc->num_vars, 1));
    const double err = getDualFeas(vc, vc->num_vars, vc->num_cons, vc->jac_nnz, vc->jac_index_cons,
                                   vc->jac_index_vars, vc->jac_values, vc->objgrad, vc->lambda, nullptr, work);
    vrn_free_double(&work);
    return err;
}

// Changes its input: the bound multipliers in lambda[m..m+n) are repaired in place, while the row
// multipliers stay. work needs n entries and ends up holding the stationarity residuals.
double getOpterr(VR_context *vc, int32_t maximise, int32_t n, int32_t m, int64_t nnz, double *lambda,
                 const double *jacValues, const int32_t *jacVars, const int32_t *jacCons, const double *objGrad,
                 const int32_t *conKind, const double *cLo, const double *cUp, const int32_t *varKind,
                 const double *xLo, const double *xUp, const double *x, const double *c, double *work,
                 double *dualErr, double *compErr)
{
    double *g = work;
    for (int32_t i = 0; i < n; ++i) g[i] = objGrad[i];
    // Rows of kinds 5 and 6 are the interior-point method's own and carry no
    // Lagrangian term here.
    for (int64_t k = 0; k < nnz; ++k) {
        const int32_t kind = conKind[jacCons[k]];
        if (kind != 5 && kind != 6) g[jacVars[k]] += lambda[jacCons[k]] * jacValues[k];
    }
    // Sign factor for a lower bound in repairBoundMultiplier; an upper bound takes the opposite
    // one, and maximising swaps both.
    const double lowerSign = maximise ? 1.0 : -1.0;
    double dual = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        double &z = lambda[m + i];
        const double dLo = std::fabs(x[i] - xLo[i]), dUp = std::fabs(xUp[i] - x[i]);
        switch (varKind[i]) {
        case 1: z = repairBoundMultiplier(z, g[i], dLo, lowerSign); break;
        case 2: z = repairBoundMultiplier(z, g[i], dUp, -lowerSign); break;
        case 3:
            // A boxed variable is repaired only when the sign of z fits the nearer bound. At x = 1
            // in [0, 10], z = -2 is repaired against the lower bound, while z = 2 stays as it is,
            // as does any z at equal distances.
            if (dUp > dLo && z <= 0)
                z = repairBoundMultiplier(z, g[i], dLo, lowerSign);
            else if (dLo > dUp && z >= 0)
                z = repairBoundMultiplier(z, g[i], dUp, -lowerSign);
            break;
        default: break;
        }
        g[i] += z;
        dual = std::max(dual, std::fabs(g[i]));
    }
    // Must follow the loop, so that complementarity is measured with the repaired multipliers that
    // dual already reflects.
    const double comp = getCompError(vc, 0, n, m, lambda, conKind, cLo, cUp, varKind, xLo, xUp, x, c);
    if (dualErr) *dualErr = dual;
    if (compErr) *compErr = comp;
    return std::max(comp, dual);
}

double getCompError(VR_context *vc, int32_t, int32_t n, int32_t m, const double *lambda, const int32_t *conKind,
                    const double *cLo, const double *cUp, const int32_t *varKind, const double *xLo,
                    const double *xUp, const double *x, const double *c)
{
    const double range = vc->opt.bndrange;
    return std::max(itemsCompError(range, m, lambda, conKind, c, cLo, cUp),
                    itemsCompError(range, n, lambda + m, varKind, x, xLo, xUp));
}

double getAppCompErr(VR_context *vc)
{
    return getCompError(vc, 0, vc->num_vars, vc->num_cons, vc->lambda, vc->con_struct_types, vc->con_lobnds,
                        vc->con_upbnds, vc->var_struct_types, vc->app_xLoBnds, vc->app_xUpBnds, vc->app_x,
                        vc->con_values);
}

// Projects in place and has no maximise argument, so lambda must already follow the minimising
// convention.
void checkLambdaSign(VR_context *, int32_t m, const int32_t *conKind, const double *cLo, const double *cUp,
                     const double *c, int32_t n, const int32_t *varKind, const double *xLo, const double *xUp,
                     const double *x, double *lambda)
{
    projectSigns(m, conKind, cLo, cUp, c, lambda);
    projectSigns(n, varKind, xLo, xUp, x, lambda + m);
}

int32_t getNbViolatedDualsSigns(VR_context *vc, int32_t maximise, int32_t n, int32_t m, const double *lambda,
                                const int32_t *conKind, const double *cLo, const double *cUp, const int32_t *varKind,
                                const double *xLo, const double *xUp, const double *x, const double *c)
{
    // feastol serves twice in the count: as the magnitude a wrong sign must exceed and as the
    // distance at which a bound counts as active.
    const double range = vc->opt.bndrange, tol = vc->opt.feastol;
    const double sigma = maximise ? -1.0 : 1.0;
    return countWrongSigns(range, tol, sigma, m, lambda, conKind, cLo, cUp, c) +
           countWrongSigns(range, tol, sigma, n, lambda + m, varKind, xLo, xUp, x);
}

int32_t getAppNbViolatedDualsSigns(VR_context *vc)
{
    return getNbViolatedDualsSigns(vc, vc->obj_goal, vc->num_vars, vc->num_cons, vc->lambda, vc->con_struct_types,
                                   vc->con_lobnds, vc->con_upbnds, vc->var_struct_types, vc->app_xLoBnds,
                                   vc->app_xUpBnds, vc->app_x, vc->con_values);
}

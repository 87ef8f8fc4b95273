// Feasibility errors, feasibility tests and per-item tolerances.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "eval/compl.h"
#include "eval/measures.h"

namespace {

// Largest bound violation of k values against finite bounds.
double boundViolation(double range, int32_t k, const double *v, const double *lo, const double *up)
{
    // Starting from zero keeps the result nonnegative: items inside their bounds give negative
    // differences that std::max drops, and k = 0 gives 0.
    double err = 0.0;
    for (int32_t i = 0; i < k; ++i) {
        // A bound at or beyond bndrange in magnitude counts as infinite and is not tested. With v
        // = 5, lo = 0 and up = 3 the two differences are 2 and -5, so the item contributes 2.
        if (up[i] < range) err = std::max(err, v[i] - up[i]);
        if (lo[i] > -range) err = std::max(err, lo[i] - v[i]);
    }
    return err;
}

// Adds the violations up where boundViolation keeps the largest. Each term is cut at zero first,
// so slack in one item cannot offset a violation in another: differences of 2 and -5 sum to 2, not
// -3.
double boundViolationSum(double range, int32_t k, const double *v, const double *lo, const double *up)
{
    double sum = 0.0;
    for (int32_t i = 0; i < k; ++i) {
        if (up[i] < range) sum += std::max(0.0, v[i] - up[i]);
        if (lo[i] > -range) sum += std::max(0.0, lo[i] - v[i]);
    }
    return sum;
}

// A per-item tolerance when the user gave one (> 0), else `common`.
double itemTol(const VR_context *vc, const double *tols, int32_t i, double common)
{
    // An entry of zero or less means no tolerance of its own for that item, so a partly filled
    // array is allowed.
    if (vc->feastols_given && tols != nullptr && tols[i] > 0) return tols[i];
    return common;
}

}  // namespace

// The feasibility tolerance is widened by feas_error_scale but capped by feastol_abs. With feastol
// 1e-6, scale 1e4 and cap 1e-3, the product 1e-2 is cut to 1e-3.
double vrnCommonFeasTol(const VR_context *vc)
{
    return std::min(vc->opt.feastol * vc->feas_error_scale, vc->opt.feastol_abs);
}

// Takes the largest of the row, variable and complementarity errors. The three output pointers may
// be null, and the arrays and sizes must all describe the same problem space.
double getFeasErr(VR_context *vc, int32_t n, int32_t m, int32_t numPairs, const int32_t *pair1, const int32_t *pair2,
                  const double *x, const double *xLo, const double *xUp, const double *c, const double *cLo,
                  const double *cUp, double *varErr, double *conErr, double *compErr)
{
    const double range = vc->opt.bndrange;
    const double ce = boundViolation(range, m, c, cLo, cUp);
    const double ve = boundViolation(range, n, x, xLo, xUp);
    // Without pairs the index arrays are not passed on, so they may be null.
    const double pe = numPairs > 0 ? mpecFeasError(vc, numPairs, pair1, pair2, x) : 0.0;
    if (varErr) *varErr = ve;
    if (conErr) *conErr = ce;
    if (compErr) *compErr = pe;
    return std::max({ce, pe, ve});
}

double getFeasErrApp(VR_context *vc, const double *x, const double *c, double *varErr, double *conErr,
                     double *compErr)
{
    return getFeasErr(vc, vc->num_vars, vc->num_cons, vc->num_compcons, vc->ccon_index1, vc->ccon_index2, x,
                      vc->app_xLoBnds, vc->app_xUpBnds, c, vc->con_lobnds, vc->con_upbnds, varErr, conErr, compErr);
}

double getFeasErrPre(VR_context *vc, const double *x, const double *c, double *varErr, double *conErr,
                     double *compErr)
{
    return getFeasErr(vc, vc->pre_num_vars, vc->pre_num_cons, vc->pre_num_compcons, vc->pre_ccon_index1,
                      vc->pre_ccon_index2, x, vc->pre_var_lobnds, vc->pre_var_upbnds, c, vc->pre_con_lobnds,
                      vc->pre_con_upbnds, varErr, conErr, compErr);
}

// One-norm counterpart of getFeasErr over bounds and rows; complementarity pairs do not enter it.
double getFeaserr1(VR_context *vc, int32_t n, int32_t m, const double *x, const double *xLo, const double *xUp,
                   const double *c, const double *cLo, const double *cUp, double *varSum, double *conSum)
{
    const double range = vc->opt.bndrange;
    const double cs = boundViolationSum(range, m, c, cLo, cUp);
    const double vs = boundViolationSum(range, n, x, xLo, xUp);
    if (varSum) *varSum = vs;
    if (conSum) *conSum = cs;
    return vs + cs;
}

// Without per-item tolerances the precomputed feasErr decides alone and the arrays are not read.
// With them feasErr is ignored, every finite bound is tested again, and tol serves only items that
// have no tolerance of their own.
int isFeasible(VR_context *vc, int32_t n, int32_t m, const double *x, const double *xLo, const double *xUp,
               double feasErr, double tol, const double *c, const double *cLo, const double *cUp)
{
    if (!vc->feastols_given) return feasErr <= tol ? 1 : 0;
    const double range = vc->opt.bndrange;
    // Negated tests so that a NaN value counts as a violation.
    auto violated = [&](double v, double lo, double up, double t) {
        return (up < range && !(v - up <= t)) || (lo > -range && !(lo - v <= t));
    };
    for (int32_t i = 0; i < m; ++i)
        if (violated(c[i], cLo[i], cUp[i], itemTol(vc, vc->con_feastols, i, tol))) return 0;
    for (int32_t j = 0; j < n; ++j)
        if (violated(x[j], xLo[j], xUp[j], itemTol(vc, vc->var_feastols, j, tol))) return 0;
    for (int32_t k = 0; k < vc->num_compcons; ++k) {
        const int32_t p = vc->ccon_index1[k], q = vc->ccon_index2[k];
        // A pair that refers to a variable at or past n is skipped, since x has only n entries.
        if (p >= n || q >= n) continue;
        // The smaller member must be near zero: (0, 7) passes, while (0.5, 7) fails at a tolerance
        // of 1e-6.
        if (!(std::min(x[p], x[q]) <= itemTol(vc, vc->ccon_feastols, k, tol))) return 0;
    }
    return 1;
}

double getConFeasTol(VR_context *vc, int32_t i)
{
    return itemTol(vc, vc->con_feastols, i, vrnCommonFeasTol(vc));
}

double getVarFeasTol(VR_context *vc, int32_t i)
{
    return itemTol(vc, vc->var_feastols, i, vrnCommonFeasTol(vc));
}

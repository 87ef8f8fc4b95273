// First-derivative check: the objective gradient and the constraint
// Jacobian against forward or central differences of the function values,
// one variable at a time, with the report of each disagreement and of each
// nonzero difference that the Jacobian pattern lacks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/output.h"
#include "core/util_misc.h"
#include "core/util_work.h"
#include "core/util_compare.h"
#include "solve/derivcheck.h"
#include "solve/derivcheck_internal.h"
#include "eval/eval.h"

namespace vrndc {

namespace {
// Bounds this close count as equal in checkPoint, which then fixes the variable instead of drawing
// a value.
constexpr double kEqualBoundTol = 4.440892098500626e-16;
}

Judgement judge(double a, double d, double absTol, double relTol, int report)
{
    // The scale is max(1, |a|), so the relative test turns into an absolute one for small values.
    // Example with relTol 1e-6: a = 200 and d = 200.001 give diff 1e-3 against a limit of 2e-4, so
    // the element exceeds it, with rel = 5e-6. With a = 0.5 the limit is 1e-6 itself. A difference
    // equal to the limit passes.
    const double diff = std::fabs(d - a);
    const double scale = std::max(1.0, std::fabs(a));
    const bool rel = diff > relTol * scale;
    const bool abs = report != 0 && diff > absTol;
    Exceeds e = Exceeds::None;
    if (rel && abs)
        e = Exceeds::Both;
    else if (abs)
        e = Exceeds::Absolute;
    else if (rel)
        e = Exceeds::Relative;
    return {e, diff, diff / scale};
}

void printJudgement(VR_context *vc, const Judgement &jd, double a, double d, double absTol, double relTol)
{
    switch (jd.exceeds) {
    case Exceeds::Both:
        vrn_printf(vc, "     exceeds the derivative check relative and absolute tolerances of %e / %e.\n", relTol,
                   absTol);
        break;
    case Exceeds::Absolute:
        vrn_printf(vc, "     exceeds the derivative check absolute tolerance of %e.\n", absTol);
        break;
    // Covers Relative. None would get the same text, so callers must filter it out first, as
    // computeAndCompareDer1 does.
    default:
        vrn_printf(vc, "     exceeds the derivative check relative tolerance of %e.\n", relTol);
        break;
    }
    vrn_printf(vc, "     analytic (user-supplied) value = %20.12e,\n", a);
    vrn_printf(vc, "     finite-difference value        = %20.12e,\n", d);
    vrn_printf(vc, "     |rel diff| = %11.4e, |abs diff| = %11.4e\n", jd.rel, jd.diff);
}

bool PatternMisses::found(VR_context *vc, double d, double *maxRel)
{
    // An entry outside the pattern has an implied analytic value of 0, so |d| / max(1, 0) = |d| is
    // its relative difference. That is why |d| itself enters the maximum shared with the compared
    // elements.
    if (!(std::fabs(d) > kPatternTol)) return false;
    *maxRel = std::max(*maxRel, std::fabs(d));
    if (!introduced) {
        vrn_printf(vc, "WARNING: Nonzero %s found with no %s element.\n", what, pattern);
        vrn_printf(vc, "         Sparsity pattern of %s may be wrong.\n", pattern);
        introduced = true;
    }
    return true;
}

const char *varName(const VR_context *vc, int j)
{
    // Null tells the caller to print the index form, such as x[3], instead of a name.
    return vc->var_names != nullptr ? vc->var_names[j] : nullptr;
}

const char *conName(const VR_context *vc, int i)
{
    return vc->con_names != nullptr ? vc->con_names[i] : nullptr;
}

int stopOnFailedEval(VR_context *vc)
{
    if (vc->s.eval_error == 0) {
        vrn_printf(vc, "WARNING: Evaluation error in derivative check.\n");
        vrn_printf(vc, "         Terminating derivative check.\n");
        return VR_RC_EVAL_ERR;
    }
    vrn_printf(vc, "WARNING: Error in derivative check.\n");
    vrn_printf(vc, "         Terminating derivative check.\n");
    return vc->s.return_code;
}

void checkPoint(VR_context *vc, int n, const double *x0, double *x)
{
    // A given point is copied as it is; it is not moved into the bounds.
    if (x0 != nullptr) {
        std::memcpy(x, x0, static_cast<size_t>(n) * sizeof(double));
        return;
    }
    const double inf = vc->opt.bndrange;
    // Starting from the same state each time makes the point reproducible for a given set of
    // bounds.
    int32_t state = 0;
    for (int j = 0; j < n; ++j) {
        // Missing bound arrays are treated as infinite bounds, which puts each variable into the
        // unbounded case below.
        const double lo = vc->app_xLoBnds != nullptr ? vc->app_xLoBnds[j] : -inf;
        const double up = vc->app_xUpBnds != nullptr ? vc->app_xUpBnds[j] : inf;
        // A fixed variable takes no number from the generator, so the next free variable gets the
        // draw it would have had.
        if (equalFloats(lo, up, kEqualBoundTol)) {
            x[j] = up;
            continue;
        }
        const double r = genRanNum(&state);
        const bool hasLo = std::fabs(lo) < inf, hasUp = std::fabs(up) < inf;
        // Examples with r = 0.25: bounds 2 and 6 give 2 + 0.25 * 4 = 3. A lower bound of -3 alone
        // gives 0.25, as that already lies above it, while a lower bound of 5 gives 5.25. An upper
        // bound of 4 alone gives 0.25, and an upper bound of 0.1 gives -0.15.
        if (hasLo && hasUp)
            x[j] = lo + r * (up - lo);
        else if (hasLo)
            x[j] = r > lo ? r : lo + r;
        else if (hasUp)
            x[j] = r >= up ? up - r : r;
        else
            x[j] = r;
    }
}

}  // namespace vrndc

using namespace vrndc;

int computeAndCompareDer1(VR_context *vc, int j, int report, const double *objGrad, const double *cA, const double *cB,
                          double absTol, double relTol, double delta, double fA, double fB, const double *jac,
                          double *maxRelGrad, double *maxRelJac)
{
    int found = 0;
    const char *vname = varName(vc, j);
    {
        const double a = objGrad[j];
        // Serves both formulas through the sign of delta. Forward passes f(x), f(x+h) and h;
        // central passes f(x+h), f(x-h) and -2h, where the two minus signs cancel.
        const double d = (fB - fA) / delta;
        const Judgement jd = judge(a, d, absTol, relTol, report);
        *maxRelGrad = std::max(*maxRelGrad, jd.rel);
        if (jd.exceeds != Exceeds::None) {
            found = 1;
            vrn_printf(vc, "\nWARNING: The discrepancy for the objective gradient element\n");
            if (vname != nullptr)
                vrn_printf(vc, "     corresponding to variable %s,\n", vname);
            else
                vrn_printf(vc, "     corresponding to variable x[%d],\n", j);
            printJudgement(vc, jd, a, d, absTol, relTol);
        }
    }
    // The constraint Jacobian is compared for every model; a least-squares
    // model has no constraints, its gradient J^T r was compared above.
    const int32_t m = vc->is_lsq && vc->num_rsds > 0 ? 0 : vc->num_cons;
    if (m == 0) return found;
    // Records which constraints have an entry in column j. Those still 0 after the loop are the
    // candidates for a pattern miss, so the array has to start out as zeros.
    VrnWork<int32_t> marked(vc, m);
    for (int64_t k = 0; k < vc->jac_nnz; ++k) {
        // The pattern is a list of index pairs with no order assumed, so the whole list is
        // searched for each column.
        if (vc->jac_index_vars[k] != j) continue;
        const int i = vc->jac_index_cons[k];
        marked[i] = 1;
        const double a = jac[k];
        const double d = (cB[i] - cA[i]) / delta;
        const Judgement jd = judge(a, d, absTol, relTol, report);
        *maxRelJac = std::max(*maxRelJac, jd.rel);
        if (jd.exceeds == Exceeds::None) continue;
        found = 1;
        vrn_printf(vc, "\nWARNING: The discrepancy for the Jacobian element corresponding to:\n");
        const char *cname = conName(vc, i);
        // The solve entry's check passes report 0 and gets the compact text; VRN_check_first_ders
        // passes 1 and gets fixed-width columns.
        if (report == 0) {
            if (cname != nullptr)
                vrn_printf(vc, "     Constraint %s,", cname);
            else
                vrn_printf(vc, "     Constraint c[%d],", i);
            if (vname != nullptr)
                vrn_printf(vc, " Variable %s,\n", vname);
            else
                vrn_printf(vc, " Variable x[%d],\n", j);
        } else {
            if (cname != nullptr)
                vrn_printf(vc, "     Constraint %15s,", cname);
            else
                vrn_printf(vc, "     Constraint %8d,", i);
            if (vname != nullptr)
                vrn_printf(vc, "  Variable   %15s,\n", vname);
            else
                vrn_printf(vc, "  Variable   %8d,\n", j);
        }
        printJudgement(vc, jd, a, d, absTol, relTol);
    }
    // Made anew in each call, so the introducing warning appears once per column that has misses.
    PatternMisses misses{"constraint derivative", "Jacobian"};
    for (int i = 0; i < m; ++i) {
        // Conic constraints are left out of the search for misses only; entries they do have in
        // the pattern were compared in the loop above.
        if (marked[i] != 0 || (vc->con_types != nullptr && vc->con_types[i] == VR_CONTYPE_CONIC)) continue;
        const double d = (cB[i] - cA[i]) / delta;
        if (!misses.found(vc, d, maxRelJac)) continue;
        found = 1;
        vrn_printf(vc, "         @c[%d]/@x[%d] = %15.7e\n", i, j, d);
    }
    return found;
}

int checkDer1ByCallback(VR_context *vc, const double *x, int type, int report, double *maxRelGrad,
                        double *maxRelJac, double absTol, double relTol, void *userParams)
{
    const bool lsq = vc->is_lsq != 0 && vc->num_rsds > 0;
    const int32_t n = lsq ? vc->rsd_num_vars : vc->num_vars;
    const int32_t m = lsq ? vc->num_rsds : vc->num_cons;
    const int64_t nnz = lsq ? vc->rsd_jac_nnz : vc->jac_nnz;
    *maxRelGrad = 0.0;
    *maxRelJac = 0.0;

    VrnWork<double> xw(vc, vc->num_vars), c0(vc, m), cP(vc, m), grad(vc, vc->num_vars), jac(vc, nnz);
    // Allocated only when the instance has no dc_cons array, so the function also works for a
    // caller that did not set up the work arrays.
    VrnWork<double> own(vc, vc->dc_cons != nullptr ? 0 : m);
    double *cB = vc->dc_cons != nullptr ? vc->dc_cons : own.data();
    std::memcpy(xw.data(), x, static_cast<size_t>(vc->num_vars) * sizeof(double));

    double f0 = 0.0;
    // Here 0 means failure, unlike callbackForFC below, whose failures are negative. This one call
    // gives the base function values and all the analytic derivatives that the columns are
    // compared with.
    if (callbackForFCGA(vc, xw.data(), nullptr, &f0, c0.data(), grad.data(), jac.data(), nullptr, nullptr,
                        userParams) == 0)
        return stopOnFailedEval(vc);

    // Captures xw by reference, so each call evaluates at whatever perturbation is in place at
    // that moment.
    auto fc = [&](double *f, double *c) {
        return callbackForFC(vc, 1, xw.data(), nullptr, f, c, nullptr, nullptr, nullptr, nullptr, userParams);
    };
    int found = 0;
    for (int32_t j = 0; j < n; ++j) {
        const double xj = xw[j];
        double fA = f0, fB = 0.0, delta = 0.0;
        const double *cA = c0.data();
        int rc = 0;
        if (type == kCentral) {
            const double h = getFinDiffDelta(vc, nullptr, j, xw.data(), 1, 0);
            xw[j] = xj + h;
            rc = fc(&fA, cP.data());
            // The second point is evaluated only if the first succeeded, which keeps the first
            // failure code from being overwritten.
            if (rc == 0) {
                xw[j] = xj - h;
                rc = fc(&fB, cB);
            }
            cA = cP.data();
            // Example with f = x * x, x = 3 and h = 0.01: fA = 9.0601 and fB = 8.9401, so (fB -
            // fA) / -0.02 = 6, the exact derivative.
            delta = -2.0 * h;
        } else {
            const double h = getFinDiffDelta(vc, nullptr, j, xw.data(), 1, 1);
            xw[j] = xj + h;
            rc = fc(&fB, cB);
            delta = h;
        }
        // Puts back the saved value; subtracting h again could leave a rounding error that every
        // later column would inherit. It comes before the tests below so that skipped columns are
        // restored too.
        xw[j] = xj;
        if (rc < 0) return rc == VR_RC_EVAL_ERR ? VR_RC_EVAL_ERR : vc->s.return_code;
        // No room for a step inside the bounds: nothing to compare.
        if (delta == 0.0) continue;
        // The results are 0 or 1, so the OR remembers a disagreement in any column while the loop
        // goes on to report the rest.
        found |= computeAndCompareDer1(vc, j, report, grad.data(), cA, cB, absTol, relTol, delta, fA, fB,
                                       jac.data(), maxRelGrad, maxRelJac);
    }
    return found;
}

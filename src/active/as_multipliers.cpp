// Multipliers between the active-set rows and the solver problem (see
// as_multipliers.h).
#include "active/as_multipliers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "active/as_augsys.h"
#include "core/context.h"
#include "core/output.h"

namespace {
// One code set serves both constraint and variable bounds. A kRange constraint takes two
// consecutive active-set rows, lower side first, while the other kinds take one.
enum : int32_t { kFree = 0, kLower = 1, kUpper = 2, kRange = 3, kEqual = 4 };
}

// Fills three vectors laid out as mPre constraints, then n variables: lambdaPre puts +-nu in place
// of the multiplier of a violated row, plainOut keeps the plain multiplier, and lpDualsOut comes
// from the LP duals. Lower-side multipliers change sign on the way, upper-side ones do not, so 3
// on a kLower row becomes -3.
void slqpLambdaTransformToPre(VR_context *vc, const double *x, int32_t n, int32_t m, int32_t mPre, double nu,
                              double *lambdaPre, const int32_t *conRow, const int32_t *conType, const int32_t *viol,
                              const int32_t *varWs, const double *lambdaAS, double *plainOut, double *lpDualsOut,
                              const double *lpRowDuals, const double *lpColDuals)
{
    for (int32_t k = 0; k < mPre; ++k) lambdaPre[k] = 0.0;
    for (int32_t k = 0; k < mPre; ++k) {
        // conRow is one-based; viol, lambdaAS and lpRowDuals are indexed from zero.
        const int32_t r = conRow[k] - 1;
        switch (conType[k]) {
        case kEqual:
            lambdaPre[k] = viol[r] == 1 ? nu : viol[r] == -1 ? -nu : -lambdaAS[r];
            plainOut[k] = -lambdaAS[r];
            lpDualsOut[k] = -lpRowDuals[r];
            break;
        case kLower:
            lambdaPre[k] = viol[r] == 1 ? -nu : -lambdaAS[r];
            plainOut[k] = -lambdaAS[r];
            lpDualsOut[k] = std::min(0.0, -lpRowDuals[r]);
            break;
        case kUpper:
            lambdaPre[k] = viol[r] == 1 ? nu : lambdaAS[r];
            plainOut[k] = lambdaAS[r];
            lpDualsOut[k] = std::max(0.0, lpRowDuals[r]);
            break;
        case kRange:
            // A violated lower row is tested first; with neither side violated the two rows
            // collapse into upper minus lower, so 2 and 0 give -2.
            lambdaPre[k] = viol[r] == 1 ? -nu : viol[r + 1] == 1 ? nu : lambdaAS[r + 1] - lambdaAS[r];
            plainOut[k] = lambdaAS[r + 1] - lambdaAS[r];
            lpDualsOut[k] = lpRowDuals[r + 1] - lpRowDuals[r];
            break;
        default:
            if (vc->opt.debug == 1) vrn_printf(vc, "Bad value for conType\n");
        }
    }
    for (int32_t j = 0; j < n; ++j) {
        double *pre = lambdaPre + mPre + j, *plain = plainOut + mPre + j, *lp = lpDualsOut + mPre + j;
        const double d = lpColDuals[j], mult = lambdaAS[m + j];
        // The sign of varWs tells the side: negative for lower, positive for upper. At magnitude 1
        // the LP dual is clipped to the sign of that side; other nonzero values leave it
        // unclipped.
        if (varWs[j] < 0) {
            *pre = *plain = -mult;
            *lp = varWs[j] == -1 ? std::min(0.0, -d) : -d;
        } else if (varWs[j] > 0) {
            *pre = *plain = mult;
            *lp = varWs[j] == 1 ? std::max(0.0, -d) : -d;
        } else {
            *pre = *plain = 0.0;
            // Outside the working set the multiplier is zero, but the LP dual is still kept,
            // clipped by bound type.
            switch (vc->pre_var_bnd_type[j]) {
            case kFree: *lp = 0.0; break;
            case kLower: *lp = std::min(0.0, -d); break;
            case kUpper: *lp = std::max(0.0, -d); break;
            case kRange: {
                // The nearer bound decides the sign, a tie going to the lower: with bounds 0 and
                // 10, x = 3 compares 7 >= 3 and keeps only a nonpositive value.
                const double lb = vc->pre_var_lobnds[j], ub = vc->pre_var_upbnds[j];
                *lp = std::fabs(ub - x[j]) >= std::fabs(x[j] - lb) ? std::min(0.0, -d) : std::max(0.0, -d);
                break;
            }
            default: *lp = -d;
            }
        }
    }
}

// Equalities fill lambdaAS from 0 and inequalities from nE, each in constraint order, so the two
// kinds may be interleaved in the input. Variable multipliers are not written.
void slqpLambdaTransformFromPre(VR_context *vc, const double *lambdaPre, double *lambdaAS)
{
    const int32_t mPre = vc->pre_num_cons, nE = vc->pre_num_eq_cons;
    const int32_t *type = vc->pre_con_bnd_type;
    int32_t e = 0, i = 0;
    for (int32_t k = 0; k < mPre; ++k) {
        switch (type[k]) {
        case kEqual: lambdaAS[e++] = -lambdaPre[k]; break;
        case kLower: lambdaAS[nE + i++] = -lambdaPre[k]; break;
        case kUpper: lambdaAS[nE + i++] = lambdaPre[k]; break;
        case kRange:
            // The halves recombine in slqpLambdaTransformToPre when neither row is violated: 4
            // becomes -2 and 2, and 2 - (-2) is 4 again.
            lambdaAS[nE + i] = -0.5 * lambdaPre[k];
            lambdaAS[nE + i + 1] = 0.5 * lambdaPre[k];
            i += 2;
            break;
        default:
            if (vc->opt.debug == 1) vrn_printf(vc, "Bad value for vc->conType[%d]=%d\n", k, type[k]);
        }
    }
}

// Solves for the working-set multipliers with g as right-hand side, overwriting rhs. Returns the
// index of the largest magnitude in lambdaAS, or -1 on a failed solve, when maxAbs is left unset
// and lambdaAS all zero.
int32_t computeLambdaAS(VR_context *vc, int32_t n, int32_t N, int32_t m, int32_t nE, double tol, int32_t mI,
                        double *rhs, double *lambdaAS, const double *g, const int32_t *rowWs, const int32_t *varWs,
                        double *maxAbs)
{
    for (int32_t i = 0; i < n + m; ++i) lambdaAS[i] = 0.0;
    for (int32_t i = 0; i < N; ++i) rhs[i] = i < n ? g[i] : 0.0;
    if (N > n) {
        const int rc = slqpAUGsolve(vc, rhs, 5, 3);
        if (rc != 0) {
            vc->s.return_code = rc;
            return -1;
        }
    }
    // The solution holds active rows first, then active variables, so N must be n plus the number
    // of nonzero entries in rowWs and varWs.
    int32_t next = n;
    for (int32_t r = 0; r < m; ++r)
        if (rowWs[r] != 0) lambdaAS[r] = rhs[next++];
    for (int32_t j = 0; j < n; ++j)
        if (varWs[j] != 0) lambdaAS[m + j] = rhs[next++];
    // Only inequality rows are clipped, as equality multipliers may take either sign; values from
    // -tol up to 0 stay.
    for (int32_t r = nE; r < nE + mI; ++r)
        if (lambdaAS[r] < -tol) lambdaAS[r] = 0.0;
    // Variables with varWs of +-2 keep a negative multiplier.
    for (int32_t j = 0; j < n; ++j)
        if (lambdaAS[m + j] < -tol && std::abs(varWs[j]) != 2) lambdaAS[m + j] = 0.0;
    // The strict comparison keeps the first of equal magnitudes, and index 0 when all are zero.
    int32_t at = 0;
    double big = 0.0;
    for (int32_t i = 0; i < n + m; ++i)
        if (std::fabs(lambdaAS[i]) > big) {
            big = std::fabs(lambdaAS[i]);
            at = i;
        }
    *maxAbs = big;
    return at;
}

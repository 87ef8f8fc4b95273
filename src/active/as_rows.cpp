// The active-set rows and their Jacobian (see as_rows.h).
#include "active/as_rows.h"

#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "linalg/sparse_products.h"

namespace {

// Turns two-sided constraints into one-sided rows and builds their values, Jacobian and penalty
// gradient. slqpPermuteC fixes the row map first; slqpGetAptrs derives column starts from that
// map, and slqpFormGA places entries by both. slqpFormC does not read the map but repeats the same
// walk over the constraints, so a change of row order in one must be made in the other. Pair rows
// take the last places.
enum : int32_t { kLower = 1, kUpper = 2, kRange = 3, kEqual = 4 };

// Only reports, and only at debug level 1: the callers carry on and give the constraint no row.
void badKind(VR_context *vc, int32_t k, int32_t kind)
{
    if (vc->opt.debug == 1) vrn_printf(vc, "Bad value for conType[%d]=%d\n", k, kind);
}

}  // namespace

// nE must equal the number of equality constraints, since the inequality counter starts there.
// With types lower, equal, range and nE = 1, conRow becomes 2, 1, 3 and rowCon 1, 0, 2, 2.
void slqpPermuteC(VR_context *vc, int32_t mPre, int32_t nE, const int32_t *conType, int32_t *conRow, int32_t *rowCon)
{
    const int32_t m = vc->act_num_rows;
    for (int32_t r = 0; r < m; ++r) rowCon[r] = -1;
    int32_t e = 0, i = nE;
    for (int32_t k = 0; k < mPre; ++k) {
        switch (conType[k]) {
        case kEqual:
            conRow[k] = e + 1;
            rowCon[e++] = k;
            break;
        case kLower:
        case kUpper:
            conRow[k] = i + 1;
            rowCon[i++] = k;
            break;
        case kRange:
            conRow[k] = i + 1;
            rowCon[i++] = k;
            rowCon[i++] = k;
            break;
        default: conRow[k] = 0; badKind(vc, k, conType[k]);
        }
    }
}

int32_t slqpFormC(VR_context *vc, int32_t mPre, int32_t nE, const double *c, const double *cl, const double *cu,
                  const int32_t *conType, double *cAS, const double *x)
{
    int32_t e = 0, i = 0, undefined = -1;
    for (int32_t k = 0; k < mPre; ++k) {
        // The walk goes on after a bad value, so every row is still written and a later bad
        // constraint replaces the index.
        if (!std::isfinite(c[k])) undefined = k;
        switch (conType[k]) {
        case kEqual: cAS[e++] = c[k] - cl[k]; break;
        case kLower: cAS[nE + i++] = c[k] - cl[k]; break;
        case kUpper: cAS[nE + i++] = cu[k] - c[k]; break;
        case kRange:
            cAS[nE + i] = c[k] - cl[k];
            cAS[nE + i + 1] = cu[k] - c[k];
            i += 2;
            break;
        default: badKind(vc, k, conType[k]);
        }
    }
    // i now counts all inequality rows, so the pair rows follow directly after them.
    if (vc->is_mpec)
        for (int32_t q = 0; q < vc->pre_num_compcons; ++q)
            cAS[nE + i + q] = -x[vc->pre_ccon_index1[q]] * x[vc->pre_ccon_index2[q]];
    return undefined;
}

void slqpGetAptrs(VR_context *vc, int32_t n, int64_t nnzJ, const int32_t *jacVar, const int32_t *jacCon,
                  const int32_t *conType, const int32_t *conRow, int64_t *colCount, int64_t *colStart,
                  int32_t *rowCount)
{
    const int32_t m = vc->act_num_rows, p = vc->pre_num_compcons;
    for (int32_t j = 0; j < n; ++j) colCount[j] = 0;
    for (int32_t r = 0; r < m; ++r) rowCount[r] = 0;
    for (int64_t k = 0; k < nnzJ; ++k) {
        // A constraint of unknown type has conRow 0 and gives row -1 here; the type tests below
        // keep it from being used as an index.
        const int32_t con = jacCon[k], j = jacVar[k], row = conRow[con] - 1;
        if (conType[con] == kRange) {
            colCount[j] += 2;
            ++rowCount[row];
            ++rowCount[row + 1];
        } else if (conType[con] >= kLower && conType[con] <= kEqual) {
            colCount[j] += 1;
            ++rowCount[row];
        }
    }
    for (int32_t q = 0; q < p; ++q) {
        ++colCount[vc->pre_ccon_index1[q]];
        ++colCount[vc->pre_ccon_index2[q]];
        rowCount[m - p + q] = 2;
    }
    // Running sum from one: counts 2, 0, 1 give starts 1, 3, 3, 4, an empty column sharing its
    // start with the next.
    colStart[0] = 1;
    for (int32_t j = 0; j < n; ++j) colStart[j + 1] = colStart[j] + colCount[j];
}

// On a failure return gnorm is not set and the output arrays may be partly filled.
int slqpFormGA(VR_context *vc, int32_t n, int64_t nnzJ, const double *jacValues, const int32_t *jacVar,
               const int32_t *jacCon, double *aValues, int32_t *aRows, int32_t *aCols, double *gOut,
               const int32_t *conType, const int64_t *colStart, int64_t *fill, const int32_t *conRow, double *gnorm,
               int outlev, const double *gIn, const double *x)
{
    const int32_t m = vc->act_num_rows, p = vc->pre_num_compcons;
    for (int32_t j = 0; j < n; ++j) fill[j] = 0;
    double big = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        if (!std::isfinite(gIn[j])) {
            if (outlev > 0) {
                vrn_printf(vc, "\nERROR: Objective gradient undefined at current point.\n");
                vrn_printf(vc, "       No further progress can be made.\n");
            }
            return VR_RC_EVAL_ERR;
        }
        gOut[j] = gIn[j];
        big = std::fmax(big, std::fabs(gIn[j]));
    }
    // With colStart 3 and one entry already placed, the next goes to zero-based slot 3. Structure
    // and types must be those given to slqpGetAptrs, or a column would run into its neighbour.
    auto place = [&](int32_t j, int32_t row1, double v) {
        const int64_t pos = colStart[j] + fill[j] - 1;  // zero-based slot
        aValues[pos] = v;
        aRows[pos] = row1;
        aCols[pos] = j + 1;
        ++fill[j];
    };
    for (int64_t k = 0; k < nnzJ; ++k) {
        const double v = jacValues[k];
        if (!std::isfinite(v)) {
            if (outlev > 0) {
                vrn_printf(vc, "\nERROR: Jacobian undefined at current point.\n");
                vrn_printf(vc, "       No further progress can be made.\n");
            }
            return VR_RC_EVAL_ERR;
        }
        const int32_t con = jacCon[k], j = jacVar[k], row = conRow[con];
        switch (conType[con]) {
        case kEqual:
        case kLower: place(j, row, v); break;
        // The row is cu - c, so its derivative is that of c negated.
        case kUpper: place(j, row, -v); break;
        case kRange:
            place(j, row, v);
            place(j, row + 1, -v);
            break;
        default: break;
        }
    }
    // Derivatives of -x_a x_b: at x_a = 2, x_b = 3 column a gets -3 and column b gets -2.
    for (int32_t q = 0; q < p; ++q) {
        const int32_t a = vc->pre_ccon_index1[q], b = vc->pre_ccon_index2[q], row = m - p + q + 1;
        place(a, row, -x[b]);
        place(b, row, -x[a]);
    }
    *gnorm = big;
    return 0;
}

// out must not overlap gradf, which is read only after the product is written. nE + mI has to
// cover all m rows, pair rows included.
void slqpForml1G(VR_context *vc, int32_t n, int32_t m, int64_t nnzA, const double *aValues, double nu,
                 const int32_t *aRows, const int32_t *aCols, const double *gradf, double *out, const int32_t *violFlags,
                 int32_t nE, int32_t mI, double *work)
{
    for (int32_t i = 0; i < nE; ++i) work[i] = nu * violFlags[i];
    // An inequality row is violated when negative, so its penalty falls as the row value grows: nu
    // = 10 and flag 1 give weight -10. Flag 0 drops the row.
    for (int32_t i = 0; i < mI; ++i) work[nE + i] = -nu * violFlags[nE + i];
    multiplyATv(vc, 1, n, m, nnzA, aValues, aRows, aCols, work, out);
    for (int32_t j = 0; j < n; ++j) out[j] += gradf[j];
}

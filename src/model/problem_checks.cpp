/*
 * Validates and normalises a problem's bounds, types and sparsity indices, and derives bound
 * classes, tolerances and the bound-honouring setting from them. Checks return 0 or a negative
 * code and stop at the first offence, most of them printing it. checkProblemDefinition also edits
 * the instance: it rounds integer variables' bounds and switches types between 1 and 2.
 * setConstraintBndType produces the classes that getRangeConsInfo later counts, so it has to run
 * first.
 */
#include "model/problem_checks.h"

#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/output.h"
#include "core/util_work.h"
#include "core/util_compare.h"

namespace {

// Bounds count as equal within this relative tolerance (2^-51).
constexpr double kEqualBoundTol = 4.440892098500626e-16;
// Only bounds of moderate magnitude are rounded to integers.
constexpr double kRoundLimit = 1e9;

void reportCrossedVariable(VR_context *vc, int32_t j, double lo, double up)
{
    vrn_printf(vc, "ERROR: Infeasible variable bound specified.\n");
    vrn_printf(vc, "       Variable: x[%d]\n", j);
    vrn_printf(vc, "       upper bound = %24.14e is less than\n", up);
    vrn_printf(vc, "       lower bound = %24.14e\n", lo);
}

bool isInteger(int32_t type) { return type == 1 || type == 2; }

// Infinite or huge bounds fail the magnitude test and bounds that are already whole fail the floor
// test, so neither is changed nor warned about.
bool roundable(double b) { return b >= -kRoundLimit && b <= kRoundLimit && std::floor(b) != b; }

}  // namespace

// A bound at or beyond bndrange in its own direction counts as absent, so lo = -bndrange with a
// finite up gives VRN_BND_UPPER. Equality is tested only when both bounds are present.
int32_t vrnBndType(double lo, double up, double bndrange)
{
    const bool hasLo = lo > -bndrange;
    const bool hasUp = up < bndrange;
    if (hasLo && hasUp) {
        // Bounds far apart (beyond any rounding of the relative test) are
        // a range without the test's divisions.
        const double scale = std::max(std::fabs(lo), std::fabs(up));
        // For bounds 1 and 2 the gap of 1 far exceeds the threshold of about 3.6e-15, so
        // equalFloats is not called; only nearly equal pairs reach it.
        if (std::fabs(lo - up) > 4.0 * kEqualBoundTol * scale) return VRN_BND_RANGE;
        return equalFloats(lo, up, kEqualBoundTol) != 0 ? VRN_BND_EQUAL : VRN_BND_RANGE;
    }
    if (hasLo) return VRN_BND_LOWER;
    if (hasUp) return VRN_BND_UPPER;
    return VRN_BND_FREE;
}

// Returns -205 for a crossed variable bound, -204 for a crossed constraint bound and 0 otherwise.
// Equal bounds pass. The order matters: crossed input is rejected first, then bounds are rounded,
// checked again, and only then are the types adjusted to the rounded bounds.
int checkProblemDefinition(VR_context *vc, int hasIntegers)
{
    const int32_t n = vc->num_vars;
    double *lo = vc->app_xLoBnds;
    double *up = vc->app_xUpBnds;
    for (int32_t j = 0; j < n; ++j) {
        if (lo[j] > up[j]) {
            reportCrossedVariable(vc, j, lo[j], up[j]);
            return -205;
        }
    }
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        const double cl = vc->con_lobnds[i];
        const double cu = vc->con_upbnds[i];
        if (cl > cu) {
            vrn_printf(vc, "ERROR: Infeasible constraint bound specified.\n");
            vrn_printf(vc, "       Constraint: c[%d]\n", i);
            vrn_printf(vc, "       upper bound = %24.14e is less than\n", cu);
            vrn_printf(vc, "       lower bound = %24.14e\n", cl);
            return -204;
        }
    }
    // Continuous problems leave here, so var_types is read only when hasIntegers is nonzero.
    if (hasIntegers == 0 || n == 0) return 0;

    int32_t *types = vc->var_types;
    for (int32_t j = 0; j < n; ++j) {
        if (!isInteger(types[j])) continue;
        if (roundable(lo[j])) {
            const double old = lo[j];
            // Lower bounds go up and upper bounds go down, so the interval can only shrink and no
            // integer point is lost: [0.5, 2.7] becomes [1, 2]. The result is written into the
            // instance's own bound arrays.
            lo[j] = std::ceil(old);
            vrn_printf(vc, "WARNING: Variable x[%d] lower bound is not an integer.\n", j);
            vrn_printf(vc, "         Tightening from %24.16e to %24.16e\n", old, lo[j]);
        }
        if (roundable(up[j])) {
            const double old = up[j];
            up[j] = std::floor(old);
            vrn_printf(vc, "WARNING: Variable x[%d] upper bound is not an integer.\n", j);
            vrn_printf(vc, "         Tightening from %24.16e to %24.16e\n", old, up[j]);
        }
    }
    // Rounding can leave an integer variable without any integer point
    // between its bounds; such a problem is infeasible and must not reach
    // the solver.
    for (int32_t j = 0; j < n; ++j) {
        // For example, [0.2, 0.8] rounds to [1, 0] and is reported here with the rounded values,
        // although it passed the first check.
        if (isInteger(types[j]) && lo[j] > up[j]) {
            reportCrossedVariable(vc, j, lo[j], up[j]);
            return -205;
        }
    }
    for (int32_t j = 0; j < n; ++j) {
        // Type 2 survives only if each bound is 0 or 1, so a variable fixed at [1, 1] keeps it,
        // while [0, 3] turns into type 1. In the other direction, type 1 is promoted only for
        // exactly [0, 1], which [-0.5, 1.5] also reaches after rounding.
        if (types[j] == 2) {
            const bool loBinary = lo[j] == 0.0 || lo[j] == 1.0;
            const bool upBinary = up[j] == 0.0 || up[j] == 1.0;
            if (!loBinary || !upBinary) {
                types[j] = 1;
                vrn_printf(vc, "WARNING: Variable x[%d] passed with the wrong type.\n", j);
                vrn_printf(vc, "         Changing from VRN_VARTYPE_BINARY to VRN_VARTYPE_INTEGER\n");
            }
        } else if (types[j] == 1 && lo[j] == 0.0 && up[j] == 1.0) {
            types[j] = 2;
        }
    }
    return 0;
}

// Variables and constraints are classified with the same opt.bndrange, so both kinds share one
// notion of a missing bound.
void setConstraintBndType(VR_context *vc, int32_t n, int32_t m, const double *varLo, const double *varUp,
                          const double *conLo, const double *conUp, int32_t *conBndType, int32_t *varBndType)
{
    const double b = vc->opt.bndrange;
    for (int32_t j = 0; j < n; ++j) varBndType[j] = vrnBndType(varLo[j], varUp[j], b);
    for (int32_t i = 0; i < m; ++i) conBndType[i] = vrnBndType(conLo[i], conUp[i], b);
}

// Counts the range constraints and the Jacobian entries in their rows. With rows 0 and 2 of three
// being ranges and jacIndexCons {0, 1, 2, 2}, the results are 2 and 3. Without a range constraint
// or an index array the entry count stays 0.
void getRangeConsInfo(VR_context *, int32_t m, const int32_t *conBndType, int64_t nnzJ, const int32_t *,
                      const int32_t *jacIndexCons, int32_t *numRange, int64_t *rangeNnz)
{
    int32_t count = 0;
    for (int32_t i = 0; i < m; ++i)
        if (conBndType[i] == VRN_BND_RANGE) ++count;
    int64_t nnz = 0;
    if (count > 0 && jacIndexCons != nullptr)
        for (int64_t k = 0; k < nnzJ; ++k) {
            const int32_t i = jacIndexCons[k];
            // Row numbers outside 0..m-1 are skipped rather than used to index conBndType.
            if (i >= 0 && i < m && conBndType[i] == VRN_BND_RANGE) ++nnz;
        }
    *numRange = count;
    *rangeNnz = nnz;
}

int getNumLinearCons(VR_context *, int32_t m, const int32_t *conTypes)
{
    int count = 0;
    for (int32_t i = 0; i < m; ++i)
        if (conTypes[i] == 1) ++count;
    return count;
}

// Indices are zero-based. Within one entry the variable index is tested before the constraint
// index, so an entry wrong in both is reported for its variable; either way the code is -511.
int checkSparseJacobianRange(VR_context *vc, int32_t n, int32_t m, int64_t nnz, const int32_t *jacIndexCons,
                             const int32_t *jacIndexVars)
{
    for (int64_t i = 0; i < nnz; ++i) {
        const int32_t v = jacIndexVars[i];
        const int32_t c = jacIndexCons[i];
        if (v < 0 || v >= n) {
            vrn_printf(vc, "ERROR: Illegal value for Jacobian index.\n");
            vrn_printf(vc, "       jacIndexVars[%lld] = %d is out of range.\n", static_cast<long long>(i), v);
            return -511;
        }
        if (c < 0 || c >= m) {
            vrn_printf(vc, "ERROR: Illegal value for Jacobian index.\n");
            vrn_printf(vc, "       jacIndexCons[%lld] = %d is out of range.\n", static_cast<long long>(i), c);
            return -511;
        }
    }
    return 0;
}

int checkSparseHessianRange(VR_context *vc, int32_t n, int64_t nnz, const int32_t *hessIndexRows,
                            const int32_t *hessIndexCols)
{
    for (int64_t i = 0; i < nnz; ++i) {
        const int32_t r = hessIndexRows[i];
        const int32_t c = hessIndexCols[i];
        const long long at = static_cast<long long>(i);
        if (r < 0 || r >= n) {
            vrn_printf(vc, "ERROR: Illegal value for Hessian index.\n");
            vrn_printf(vc, "       hessIndexRows[%lld] = %d is out of range.\n", at, r);
            return -512;
        }
        if (c < 0 || c >= n) {
            vrn_printf(vc, "ERROR: Illegal value for Hessian index.\n");
            vrn_printf(vc, "       hessIndexCols[%lld] = %d is out of range.\n", at, c);
            return -512;
        }
        // Only the upper triangle with its diagonal is accepted: (1, 2) and (2, 2) pass, while row
        // 2 with column 1 gives -512.
        if (c < r) {
            vrn_printf(vc, "ERROR: Illegal value for Hessian index.\n");
            vrn_printf(vc, "       hessIndexCols,Rows[%lld] = (%d,%d) is in the lower triangle.\n", at, c, r);
            return -512;
        }
    }
    return 0;
}

// Finds a repeated (row, column) pair by bucketing columns per row and marking those seen, in time
// linear in nnz plus the dimensions. The caller's work array needs room for nnz entries. Rows {0,
// 1, 0} with columns {2, 0, 2} fill work with {2, 2, 0}; the second 2 in row 0 returns -1 with
// badRow 0 and badCol 2. Entries out of range are left out of the comparison.
int checkForDuplicateEntries(VR_context *vc, int32_t numCols, int32_t numRows, int64_t nnz, const int32_t *rowIdx,
                             const int32_t *colIdx, int32_t *work, int32_t *badRow, int32_t *badCol)
{
    *badRow = -1;
    *badCol = -1;
    if (nnz < 2 || numRows <= 0 || numCols <= 0) return 0;
    auto inRange = [&](int64_t k) {
        return rowIdx[k] >= 0 && rowIdx[k] < numRows && colIdx[k] >= 0 && colIdx[k] < numCols;
    };
    const int64_t size = std::max(numRows, numCols);
    // Row starts (as 64-bit positions) and the column marks of one row.
    VrnWork<int64_t> start(vc, size + 1);
    VrnWork<int32_t> mark(vc, size);
    for (int64_t k = 0; k <= size; ++k) start[k] = 0;
    // Counting row r at position r + 1 lets the running sum below turn the counts into row starts,
    // with start[r + 1] as the end of row r.
    for (int64_t k = 0; k < nnz; ++k)
        if (inRange(k)) start[rowIdx[k] + 1] += 1;
    for (int64_t r = 0; r < numRows; ++r) start[r + 1] += start[r];
    // Bucket the columns by row, keeping the input order within a row.
    {
        // The fill positions advance in a copy, because the scan below still needs the unchanged
        // row starts.
        VrnWork<int64_t> next(vc, numRows);
        for (int32_t r = 0; r < numRows; ++r) next[r] = start[r];
        for (int64_t k = 0; k < nnz; ++k)
            if (inRange(k)) work[next[rowIdx[k]]++] = colIdx[k];
    }
    for (int32_t r = 0; r < numRows; ++r) {
        for (int64_t k = start[r]; k < start[r + 1]; ++k) {
            const int32_t c = work[k];
            if (mark[c]) {
                *badRow = r;
                *badCol = c;
                return -1;
            }
            mark[c] = 1;
        }
        // Only the marks set by this row are reset. Clearing the whole array would cost its full
        // length per row, and leaving them would report a column shared by two rows as a
        // duplicate.
        for (int64_t q = start[r]; q < start[r + 1]; ++q) mark[work[q]] = 0;
    }
    return 0;
}

double getVarFeasTol(const VR_context *vc, int32_t j)
{
    // An individual tolerance applies only if it is positive; zero or negative entries fall back
    // to the common one. That is the scaled feastol capped by feastol_abs: scale 10, feastol 1e-6
    // and a cap of 1e-3 give 1e-5, whereas scale 1e4 would give 1e-2 and is cut to 1e-3.
    if (vc->feastols_given && vc->var_feastols != nullptr && vc->var_feastols[j] > 0.0) return vc->var_feastols[j];
    return std::min(vc->feas_error_scale * vc->opt.feastol, vc->opt.feastol_abs);
}

double getConFeasTol(const VR_context *vc, int32_t i)
{
    if (vc->feastols_given && vc->con_feastols != nullptr && vc->con_feastols[i] > 0.0) return vc->con_feastols[i];
    return std::min(vc->feas_error_scale * vc->opt.feastol, vc->opt.feastol_abs);
}

// Sets honorbnds_used to the strongest setting among the option and the per-variable values. An
// option outside -1..2 is treated as 0. Without given per-variable values, every variable receives
// the option.
void setHonorBnds(VR_context *vc)
{
    int32_t option = vc->opt.honorbnds;
    if (option < -1 || option > 2) option = 0;
    vc->honorbnds_used = option;
    if (vc->var_honorbnds_given == 0) {
        vrn_malloc_int(vc, &vc->var_honorbnds, vc->num_vars);
        for (int32_t j = 0; j < vc->num_vars; ++j) vc->var_honorbnds[j] = option;
        return;
    }
    // Ranking of the settings: always > initial point > no > auto.
    auto rank = [](int32_t h) {
        switch (h) {
        case 1: return 3;
        case 2: return 2;
        case 0: return 1;
        default: return 0;
        }
    };
    int32_t best = option;
    // The search starts from the option, so variables can only strengthen it, and it ends at 1
    // because nothing ranks higher. Option 0 with values {-1, 2, 0} yields 2; the per-variable
    // values themselves stay unchanged.
    for (int32_t j = 0; j < vc->num_vars && best != 1; ++j) {
        const int32_t h = vc->var_honorbnds ? vc->var_honorbnds[j] : 0;
        if (h < -1 || h > 2) continue;
        if (rank(h) > rank(best)) best = h;
    }
    vc->honorbnds_used = best;
}

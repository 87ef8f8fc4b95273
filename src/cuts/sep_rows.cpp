// The row list of a node separation: constraint rows nearest to active and
// the pool's cuts, the projection of variables out of them, and the filter.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/context.h"
#include "core/instance.h"
#include "core/sort.h"
#include "core/timers.h"
#include "core/util_compare.h"
#include "core/util_work.h"
#include "cuts/cuts_alloc.h"
#include "cuts/pool.h"
#include "cuts/separation.h"

namespace {

constexpr double kEps = 0x1p-52;
constexpr int kCpuSlotMip = 2;

// The comparison is strict, so a bound equal to range already counts as infinite.
bool finite(double b, double range) { return std::fabs(b) < range; }

bool started(const VrnTimeStamp &t) { return t.sec != 0 || t.usec != 0; }

// The mixed-integer limits, against the clocks the mixed-integer solve
// starts (CPU slot 2, wall slot 23). A clock never started (separation run
// outside such a solve) limits nothing: its reading would be the time since
// the epoch.
}  // namespace

// Either limit alone is enough, and reaching it exactly counts as time up. An instance without
// timers is never stopped here.
bool cutsMipTimeUp(const VR_context *options)
{
    const TimerBlock *t = options->timers;
    if (t == nullptr) return false;
    if (started(t->wall_start[VRN_WT_MIP]) && getElapsedTime(t, VRN_WT_MIP) >= options->opt.mip_maxtime_real)
        return true;
    return started(t->cpu_start[kCpuSlotMip]) && getElapsedTimeCPU(t, kCpuSlotMip) >= options->opt.mip_maxtime_cpu;
}

namespace {

// Without row starts each constraint counts as having no terms, so callers need not test for a
// missing Jacobian.
int64_t rowLength(const VR_context *vc, int32_t i)
{
    if (vc->jac_con_start == nullptr) return 0;
    return vc->jac_con_start[i + 1] - vc->jac_con_start[i];
}

// Row i of `vc` as terms a·x in [lb, ub]: the constraint's constant and
// the terms of variables fixed in vc (equal bounds) leave the row and are
// taken off its finite bounds. vars and vals hold rowLength entries.
int32_t readConstraintRow(const VR_context *vc, int32_t i, double range, int32_t *vars, double *vals, double *lb,
                          double *ub)
{
    // The shift collects everything that is constant in the row. With constant 2, a term 3x where
    // x is fixed at 1, and upper bound 10, the shift is 5 and the remaining terms are bounded by
    // 5.
    double shift = vc->con_constants != nullptr ? vc->con_constants[i] : 0.0;
    int32_t nnz = 0;
    const int64_t begin = vc->jac_con_start != nullptr ? vc->jac_con_start[i] : 0;
    const int64_t end = begin + rowLength(vc, i);
    for (int64_t q = begin; q < end; ++q) {
        const int32_t j = vc->jac_index_vars[q];
        const double a = vc->jac_values[q];
        // This test is exact: a variable whose bounds are merely close together stays in the row
        // as a term.
        if (vc->app_xLoBnds[j] == vc->app_xUpBnds[j]) {
            shift += a * vc->app_xLoBnds[j];
            continue;
        }
        vars[nnz] = j;
        vals[nnz] = a;
        ++nnz;
    }
    *lb = vc->con_lobnds[i];
    *ub = vc->con_upbnds[i];
    // Infinite bounds keep their value, because callers recognise them by comparing with range and
    // a shift could move them across it.
    if (finite(*lb, range)) *lb -= shift;
    if (finite(*ub, range)) *ub -= shift;
    return nnz;
}

// A write cursor over the row tables. take sizes the arrays of the current slot, then close
// records length and bounds and moves on. num_rows therefore counts closed rows only, and a row
// abandoned between the two calls is not seen by later passes.
struct RowSlot {
    SeparationRows *rows;
    VR_context *vc;
    int32_t at;

    void take(int64_t length)
    {
        cutsResize(vc, &rows->vars[at], length > 0 ? length : 1);
        cutsResize(vc, &rows->vals[at], length > 0 ? length : 1);
    }
    void close(int32_t nnz, double lb, double ub)
    {
        rows->nnz[at] = nnz;
        rows->lbs[at] = lb;
        rows->ubs[at] = ub;
        rows->num_rows = ++at;
    }
};

void negate(double *vals, int32_t nnz)
{
    for (int32_t t = 0; t < nnz; ++t) vals[t] = -vals[t];
}

// Constraint rows, nearest to active first, into the first slots; 0 or -1
// when a time limit is reached.
int takeConstraintRows(VR_context *options, VR_context *node, RowSlot &slot, const int32_t *order, int32_t m)
{
    const double range = options->opt.bndrange;
    const int32_t limit = options->opt.mip_maxsepcons;
    SeparationRows *rows = slot.rows;
    for (int32_t q = 0; q < m && slot.at < limit; ++q) {
        const int32_t i = order[q];
        if (options->con_types[i] != 1) continue;
        if (cutsMipTimeUp(options)) return -1;
        const int64_t length = rowLength(node, i);
        slot.take(length);
        double lb, ub;
        // The index is saved because close advances slot.at, and the mirror still copies from this
        // row.
        const int32_t at = slot.at;
        const int32_t nnz = readConstraintRow(node, i, range, rows->vars[at], rows->vals[at], &lb, &ub);
        if (ub < range && lb > -range) {
            slot.close(nnz, lb, ub);
            // The first row keeps both bounds; the mirror restates the lower one as an upper one.
            // For 2 <= x + y <= 5 the slots hold x + y in [2, 5] and -x - y in [-range, -2]. Slots
            // were counted from bounds before the shift, so the mirror is written only if one is
            // left.
            if (slot.at < rows->slots) {
                const int32_t mirror = slot.at;
                slot.take(length);
                if (nnz > 0) {
                    std::memcpy(rows->vars[mirror], rows->vars[at], static_cast<size_t>(nnz) * sizeof(int32_t));
                    std::memcpy(rows->vals[mirror], rows->vals[at], static_cast<size_t>(nnz) * sizeof(double));
                }
                negate(rows->vals[mirror], nnz);
                slot.close(nnz, -range, -lb);
            }
        } else if (ub >= range) {
            // A row with only a lower bound is turned round: x >= 2 becomes -x <= -2. A row free
            // on both sides also comes here, and its new upper bound is at least range.
            negate(rows->vals[at], nnz);
            slot.close(nnz, -range, -lb);
        } else {
            slot.close(nnz, -range, ub);
        }
    }
    return 0;
}

// Pool cuts follow in pool order with their bounds copied unchanged: none is negated or mirrored.
int takePoolRows(VR_context *options, const MinlpCutPoolType *pool, RowSlot &slot)
{
    SeparationRows *rows = slot.rows;
    for (int32_t k = 0; k < poolGetNumCuts(pool); ++k) {
        if (cutsMipTimeUp(options)) return -1;
        // Term starts are read only for filled cuts. A reserved cut without terms becomes an empty
        // row, which keeps its place in the list.
        const int32_t begin = k < pool->num_filled ? pool->term_starts[k] : 0;
        const int32_t nnz = k < pool->num_filled ? pool->term_starts[k + 1] - begin : 0;
        const int32_t at = slot.at;
        slot.take(nnz);
        if (nnz > 0) {
            std::memcpy(rows->vars[at], pool->term_vars + begin, static_cast<size_t>(nnz) * sizeof(int32_t));
            std::memcpy(rows->vals[at], pool->term_vals + begin, static_cast<size_t>(nnz) * sizeof(double));
        }
        slot.close(nnz, pool->lbs[k], pool->ubs[k]);
    }
    return 0;
}

}  // namespace

void initConstraintsMatrixPointers(SeparationRows *rows) { std::memset(rows, 0, sizeof(*rows)); }

// The loop runs over slots rather than num_rows, since a row interrupted before close can already
// own arrays.
void freeConstraintsMatrixPointers(SeparationRows *rows)
{
    for (int32_t r = 0; r < rows->slots; ++r) {
        if (rows->vars != nullptr) cutsRelease(&rows->vars[r]);
        if (rows->vals != nullptr) cutsRelease(&rows->vals[r]);
        if (rows->row_work_a != nullptr) cutsRelease(&rows->row_work_a[r]);
        if (rows->row_work_b != nullptr) cutsRelease(&rows->row_work_b[r]);
    }
    cutsRelease(&rows->nnz);
    cutsRelease(&rows->vars);
    cutsRelease(&rows->vals);
    cutsRelease(&rows->lbs);
    cutsRelease(&rows->ubs);
    cutsRelease(&rows->row_work_a);
    cutsRelease(&rows->row_work_b);
    initConstraintsMatrixPointers(rows);
}

// Mode 1 lists constraints, 2 pool cuts and 3 both, constraints first. Slots are counted, the
// tables made, and the rows then filled in. A return of -1 leaves the rows closed so far in place,
// and their memory still has to be released with freeConstraintsMatrixPointers.
int getConstraintsAndCuts(VR_context *options, VR_context *node, SeparationRows *rows, MinlpCutPoolType *pool,
                          double *, int mode)
{
    if (options->opt.debug == 2) options->s.debug_checksum = computeDebugCheckSum(options);
    const bool constraints = mode == 1 || mode == 3;
    const bool cuts = mode == 2 || mode == 3;
    const double range = options->opt.bndrange;
    const int32_t m = constraints ? options->num_cons : 0;

    // Constraints by their distance from activity at the node.
    VrnWork<double> distance(node, m);
    VrnWork<int32_t> order(node, m);
    for (int32_t i = 0; i < m; ++i) {
        const double c = options->con_values != nullptr ? options->con_values[i] : 0.0;
        // The nearer bound decides: a value of 4 within [0, 5] has distance 1. Values come from
        // options but bounds from node.
        distance[i] = std::fmin(std::fabs(c - node->con_upbnds[i]), std::fabs(c - node->con_lobnds[i]));
        order[i] = i;
    }
    if (m > 1) quicksort(distance.data(), order.data(), 0, m - 1);
    // This count follows the filling loop's order and limit. A two-sided row is never split by the
    // limit, so the count can pass it by one: with a limit of 3, two such rows give 4 slots.
    int64_t slots = 0;
    for (int32_t q = 0; q < m && slots < options->opt.mip_maxsepcons; ++q) {
        const int32_t i = order[q];
        if (options->con_types[i] != 1) continue;
        const bool twoSided = node->con_upbnds[i] < range && node->con_lobnds[i] >= -range;
        slots += twoSided ? 2 : 1;
    }
    if (cuts) slots += poolGetNumCuts(pool);
    // Row indices are 32-bit, so a larger total cannot be addressed and is treated as an
    // allocation failure.
    if (slots > INT32_MAX) throwAllocError(node);

    initConstraintsMatrixPointers(rows);
    const int64_t tables = slots > 0 ? slots : 1;
    cutsResize(node, &rows->nnz, tables);
    cutsResize(node, &rows->vars, tables);
    cutsResize(node, &rows->vals, tables);
    cutsResize(node, &rows->lbs, tables);
    cutsResize(node, &rows->ubs, tables);
    cutsResize(node, &rows->row_work_a, tables);
    cutsResize(node, &rows->row_work_b, tables);
    // Set only once every table exists. Until then it is 0 from the initialisation, and the
    // release routine does not look inside the tables.
    rows->slots = static_cast<int32_t>(slots);

    RowSlot slot{rows, node, 0};
    if (constraints && takeConstraintRows(options, node, slot, order.data(), m) != 0) return -1;
    if (cuts && takePoolRows(options, pool, slot) != 0) return -1;
    return 0;
}

// Rows are changed in place. Terms of types 1 and 2 leave only when fixed at the node with x at
// that value; terms of other types are replaced by the bound that loosens the row. Without
// var_types every variable counts as another type.
int fixContinuousVariablesToBounds(VR_context *options, VR_context *node, SeparationRows *rows, double *x, int)
{
    const double inf = options->opt.bndrange;
    for (int32_t r = 0; r < rows->num_rows; ++r) {
        double &lb = rows->lbs[r];
        double &ub = rows->ubs[r];
        if (!(ub < inf) && !(lb > -inf)) continue;
        for (int32_t t = 0; t < rows->nnz[r]; ++t) {
            const int32_t j = rows->vars[r][t];
            double &coef = rows->vals[r][t];
            const double a = coef;
            const int32_t type = options->var_types != nullptr ? options->var_types[j] : 0;
            if (type == 1 || type == 2) {
                const double up = node->app_xUpBnds[j];
                if (equalFloats(node->app_xLoBnds[j], up, kEps) && equalFloats(x[j], up, kEps)) {
                    if (ub < inf) ub -= a * x[j];
                    if (lb > -inf) lb -= a * x[j];
                    // The entry stays with coefficient zero, so nnz and the pairing of vars and
                    // vals do not change.
                    coef = 0.0;
                }
                continue;
            }
            // A vanished term bounds nothing, whatever the variable's range.
            if (a == 0.0) continue;
            // These bounds come from options, unlike the fixing test above, so a range narrowed
            // only in node does not tighten the row.
            const double lo = options->app_xLoBnds[j], up = options->app_xUpBnds[j];
            coef = 0.0;
            if (a > 0.0) {
                // With a = 2, a variable in [1, 3] and a row in [0, 10], the upper bound becomes
                // 10 - 2 = 8 and the lower 0 - 6 = -6. If the bound needed is infinite, that side
                // of the row becomes infinite, and later terms leave it alone.
                if (ub < inf) ub = lo <= -inf ? inf : ub - a * lo;
                if (lb > -inf) lb = up >= inf ? -inf : lb - a * up;
            } else {
                // A negative coefficient swaps the roles of the two bounds: with a = -2, the same
                // variable and the same row, the upper bound becomes 10 + 6 = 16.
                if (ub < inf) ub = up >= inf ? inf : ub - a * up;
                if (lb > -inf) lb = lo <= -inf ? -inf : lb - a * lo;
            }
        }
    }
    return 0;
}

// Returns 1 to keep row r and 0 to drop it. Rows without a nonzero coefficient are dropped, and so
// are rows whose bounds x violates beyond kEps.
int filterConstraints(VR_context *vc, SeparationRows *rows, double *x, int r)
{
    const int32_t nnz = rows->nnz[r];
    const int32_t *vars = rows->vars[r];
    const double *vals = rows->vals[r];
    bool anyTerm = false;
    double s = 0.0;
    for (int32_t t = 0; t < nnz; ++t) {
        if (equalFloats(vals[t], 0.0, kEps) == 0) anyTerm = true;
        s += vals[t] * x[vars[t]];
    }
    if (!anyTerm) return 0;
    if (s < rows->lbs[r] - kEps || s > rows->ubs[r] + kEps) return 0;
    // A nonzero coefficient was found above, so the first entry exists.
    if (vals[0] > kEps) return 1;
    const int32_t j = vars[0];
    const bool pinnedAtZero = vc->app_xLoBnds[j] >= 0.0 && vc->app_xUpBnds[j] <= kEps;
    // Reached with a first coefficient of at most kEps. A negative one keeps the row. One from 0
    // to kEps drops it only if its variable is confined to zero and the upper bound is not
    // negative beyond kEps.
    return vals[0] >= 0.0 && pinnedAtZero && rows->ubs[r] >= -kEps ? 0 : 1;
}

// vars and vals need room for the full Jacobian row, even though *nnz may come out smaller once
// fixed variables are removed. An index out of range leaves all outputs untouched.
int getConstraint(VR_context *vc, int i, int *nnz, double *vals, int *vars, double *lb, double *ub)
{
    if (i < 0 || i >= vc->num_cons) return -1;
    *nnz = readConstraintRow(vc, i, vc->opt.bndrange, vars, vals, lb, ub);
    return 0;
}

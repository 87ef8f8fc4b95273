// Cut pool: duplicate test, evaluation at a point, ordering by activity,
// copying cuts into subproblem arrays and the debugging listings.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/context.h"
#include "core/output.h"
#include "core/sort.h"
#include "cuts/cuts_alloc.h"
#include "cuts/pool.h"
#include "linalg/blas_kernels.h"

namespace {

// Evaluates linear cuts at a point, compares two cuts for equality, and copies or prints what the
// pool holds. Single-cut evaluation and the sort share one rule, which returns a verdict and a
// normalised distance; the sort then reorders the pool by them. The sort treats order, feasibility
// and activity as parallel arrays indexed by position, whereas bounds, terms and keys stay indexed
// by cut. The duplicate test borrows the pool's dense work vector, so two tests on one pool must
// not overlap. Evaluating, sorting or copying a cut needs its terms stored first.
constexpr double kSameCoef = 1e-16;
constexpr double kLeastNorm = 1e-6;

// Returned by value so the caller picks the slot: poolEvalCutFeasibility stores at the cut index,
// the sort at the position.
struct CutValue {
    int32_t feasibility;
    double activity;
};

// The evaluation rule of one cut; reads only its arguments, so it may run
// on any thread.
CutValue evaluateCut(int32_t begin, int32_t end, const int32_t *vars, const double *vals, const double *x, double lb,
                     double ub, double inf)
{
    // One pass gathers both a·x and the squared norm, so the terms are read once.
    double s = 0.0, squares = 0.0;
    for (int32_t t = begin; t < end; ++t) {
        s += vals[t] * x[vars[t]];
        squares += vals[t] * vals[t];
    }
    bool violated;
    double distance;
    // With one finite bound the distance is measured to that bound alone; the infinite side would
    // only add a huge number. A point exactly on the bound is satisfied with distance 0.
    if (lb > -inf && ub >= inf) {
        violated = s < lb;
        distance = std::fabs(s - lb);
    } else if (lb <= -inf && ub < inf) {
        violated = s > ub;
        distance = std::fabs(s - ub);
    } else {
        // Ranges and equations land here. With lb 2, ub 8 and s 9 the cut is violated and the
        // distance is min(7, 1) = 1; as lb <= ub, the nearer bound of a violated cut is the one it
        // breaks.
        violated = s > ub || s < lb;
        distance = std::fmin(std::fabs(s - lb), std::fabs(s - ub));
    }
    // Dividing by the norm makes scaled copies of a cut comparable: coefficients 3 and 4 give norm
    // 5, so a distance of 10 becomes 2. The floor keeps a cut with no terms or tiny coefficients
    // from dividing by zero or nearly so.
    return {violated ? -1 : 1, distance / std::fmax(std::sqrt(squares), kLeastNorm)};
}

}  // namespace

int poolCutBndEqual(double a, double b, double infinity)
{
    // Signs are not compared here, so the caller must pair lower with lower and upper with upper,
    // as poolCheckCutCollision does.
    const bool aInf = std::fabs(a) >= infinity, bInf = std::fabs(b) >= infinity;
    if (aInf || bInf) return aInf && bInf ? 1 : 0;
    // For magnitudes from 0.5 up, neighbouring doubles lie more than 1e-16 apart, so this amounts
    // to exact equality there; the tolerance only has effect on smaller values.
    return std::fabs(a - b) < kSameCoef ? 1 : 0;
}

int poolCheckCutCollision(MinlpCutPoolType *pool, VR_context *, int, int nnz_a, int nnz_b, const int *vars_a,
                          double ub_a, double ub_b, double lb_a, double lb_b, double infinity, const int *vars_b,
                          const double *vals_a, const double *vals_b)
{
    if (nnz_a != nnz_b) return 0;
    if (!poolCutBndEqual(lb_a, lb_b, infinity) || !poolCutBndEqual(ub_a, ub_b, infinity)) return 0;
    const int32_t n = pool->n;
    // Every index is checked before the work vector is written, so this early return leaves
    // nothing to clear.
    for (int t = 0; t < nnz_a; ++t)
        if (vars_a[t] < 0 || vars_a[t] >= n || vars_b[t] < 0 || vars_b[t] >= n) return 0;
    // The dense vector is kept zero between tests: only a's entries are
    // written and they are cleared again, so a test costs its terms, not n.
    if (pool->work == nullptr) cutsResize(pool->vc, &pool->work, n);
    double *work = pool->work;
    for (int t = 0; t < nnz_a; ++t) work[vars_a[t]] = vals_a[t];
    int same = 1;
    // Walking b's terms is enough when variables are distinct and coefficients nonzero: with equal
    // counts, no term of a can then remain unmatched.
    for (int t = 0; t < nnz_b && same; ++t)
        if (std::fabs(work[vars_b[t]] - vals_b[t]) > kSameCoef) same = 0;
    // Runs after a mismatch too, which is why the loop above sets a flag instead of returning; a
    // leftover coefficient would distort the next test.
    for (int t = 0; t < nnz_a; ++t) work[vars_a[t]] = 0.0;
    return same;
}

// vals is the base of the whole array, not the cut's first term: start 4 and end 7 read vals[4] to
// vals[6].
double poolEvalCut2Norm(const MinlpCutPoolType *pool, int start, int end, const double *vals)
{
    return cdnrm2(pool->vc, end - start, vals + start, 1);
}

void poolEvalCutFeasibility(const MinlpCutPoolType *pool, int k, int, const double *x, const int *term_starts,
                            const int *term_vars, double infinity, int *feasibility, const double *term_vals,
                            double *activity, const double *lbs, const double *ubs)
{
    (void)pool;
    // Bounds and terms come from the arguments, not from the pool. The results go to index k, so
    // they match the pool's own by-position arrays only while the order is the identity.
    const CutValue v =
        evaluateCut(term_starts[k], term_starts[k + 1], term_vars, term_vals, x, lbs[k], ubs[k], infinity);
    feasibility[k] = v.feasibility;
    activity[k] = v.activity;
}

void poolSortCutsByActivity(MinlpCutPoolType *pool, int, const double *x, double infinity)
{
    const int32_t count = pool->num_cuts;
    if (count == 0) return;
    int32_t *order = pool->order;
    // The num_threads clause requires a positive value, hence the floor of 1.
    const int32_t threads = pool->vc->num_threads > 1 ? pool->vc->num_threads : 1;
    // Results go to the position of the cut evaluated there.
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int32_t q = 0; q < count; ++q) {
        // After an earlier sort the order is no longer the identity, so the cut must be looked up
        // through it. Each iteration writes only slot q, which keeps the loop free of races.
        const int32_t k = order[q];
        const CutValue v = evaluateCut(pool->term_starts[k], pool->term_starts[k + 1], pool->term_vars,
                                       pool->term_vals, x, pool->lbs[k], pool->ubs[k], infinity);
        pool->feasibility[q] = v.feasibility;
        pool->activity[q] = v.activity;
    }
    // Violated cuts to the front in the order they are met.
    int32_t front = 0;
    for (int32_t q = 0; q < count; ++q) {
        if (pool->feasibility[q] != -1) continue;
        // All three arrays swap together to stay aligned. Slots front to q-1 hold only satisfied
        // cuts, so violated ones keep their order: with cuts 1 and 3 of 0..3 violated, the order
        // goes 1,0,2,3 and then 1,3,2,0.
        std::swap(order[front], order[q]);
        std::swap(pool->feasibility[front], pool->feasibility[q]);
        std::swap(pool->activity[front], pool->activity[q]);
        ++front;
    }
    // The satisfied ones (all feasibility 1) nearest their bound first.
    quicksort(pool->activity, order, front, count - 1);
    // Must come last: until it runs, position still describes the old order, and poolGetCutActiv
    // and poolGetCutFeasi read through it.
    for (int32_t q = 0; q < count; ++q) pool->position[order[q]] = q;
}

// row is the number written into the triplets, slot the index in the row arrays; they may differ.
// The caller provides room for the cut's terms from offset on.
void poolAppendOneCut(const MinlpCutPoolType *pool, int k, int row, int slot, int offset, int *row_types,
                      double *row_lbs, double *row_ubs, int *jac_rows, int *jac_cols)
{
    row_lbs[slot] = pool->lbs[k];
    row_ubs[slot] = pool->ubs[k];
    row_types[slot] = 1;
    const int32_t begin = pool->term_starts[k], nnz = pool->term_starts[k + 1] - begin;
    for (int32_t t = 0; t < nnz; ++t) {
        jac_rows[offset + t] = row;
        jac_cols[offset + t] = pool->term_vars[begin + t];
    }
}

// Uses the same term order as poolAppendOneCut, so passing the same offset pairs each value with
// its row and column.
void poolAppendJacValues(const MinlpCutPoolType *pool, int k, int offset, double *jac_values)
{
    const int32_t begin = pool->term_starts[k], nnz = pool->term_starts[k + 1] - begin;
    // memcpy requires valid pointers even for zero bytes, so a cut without terms skips it.
    if (nnz > 0) std::memcpy(jac_values + offset, pool->term_vals + begin, static_cast<size_t>(nnz) * sizeof(double));
}

void poolDisplay(const MinlpCutPoolType *pool)
{
    VR_context *vc = pool->vc;
    vrn_printf(vc, "<=======================>\n");
    vrn_printf(vc, "===> POOL CONTENT <===\n");
    vrn_printf(vc, "<=======================>\n");
    for (int32_t k = 0; k < pool->num_cuts; ++k) {
        const uint64_t key = pool->hash_keys[k];
        // The bucket is computed from the key, so it is printed even for a cut that is not linked;
        // the guard avoids a modulo by zero when there is no table.
        const uint64_t bucket = pool->table_size > 0 ? key % static_cast<uint64_t>(pool->table_size) : 0;
        vrn_printf(vc, "CUT %d, SCOPE %d, HASHKEY %lu, hashTab id %lu\n", k, pool->scopes[k],
                   static_cast<unsigned long>(key), static_cast<unsigned long>(bucket));
        vrn_printf(vc, "Lower bound %1.6f, upper bound %1.6f\n", pool->lbs[k], pool->ubs[k]);
        // A cut that is reserved but not filled has no valid start offsets yet, so it gets an
        // empty range.
        const int32_t begin = k < pool->num_filled ? pool->term_starts[k] : 0;
        const int32_t end = k < pool->num_filled ? pool->term_starts[k + 1] : 0;
        vrn_printf(vc, "Variable indices :\n");
        for (int32_t t = begin; t < end; ++t) vrn_printf(vc, t + 1 < end ? "%d " : "%d\n", pool->term_vars[t]);
        vrn_printf(vc, "Coefficients :\n");
        for (int32_t t = begin; t < end; ++t) vrn_printf(vc, t + 1 < end ? "%1.6f " : "%1.6f\n", pool->term_vals[t]);
        vrn_printf(vc, "--------------------\n");
    }
    vrn_printf(vc, "<=======================>\n");
}

void poolDisplayHash(const MinlpCutPoolType *pool)
{
    VR_context *vc = pool->vc;
    vrn_printf(vc, "<==============================================>\n");
    vrn_printf(vc, "===============> HASHTABLE <===================\n");
    vrn_printf(vc, "<==============================================>\n");
    for (int32_t b = 0; b < pool->table_size; ++b) {
        // An empty bucket has head -1 and prints a blank line; the -1 at the tail ends the chain.
        for (int32_t c = pool->bucket_heads[b]; c >= 0; c = pool->bucket_next[c]) vrn_printf(vc, "%d ", c);
        vrn_printf(vc, "\n");
        vrn_printf(vc, "--------------------\n");
    }
    vrn_printf(vc, "<==============================================>\n");
}

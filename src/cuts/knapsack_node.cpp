// Knapsack covers at a node: a most violated cover of the relaxation point
// by an exact knapsack solve, lifted up over the other items, one cover
// variable lifted down, handed to the node's pool.
//
// Every lifting coefficient comes from an exact knapsack optimum: a smaller
// optimum than the true one would make the cut invalid, so a failed solve
// either drops the candidate (coefficient 0, always valid) or, where the
// cut's validity rests on the solve, gives no cut for the row.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "cuts/cuts_alloc.h"
#include "cuts/knapsack.h"
#include "cuts/knapsack_internal.h"
#include "cuts/knapsack_solver.h"
#include "cuts/pool.h"
#include "cuts/separation.h"

namespace {

constexpr double kProfitScale = 1e6;
constexpr double kNoBound = 1e10;
constexpr int kMostSkipped = 32;
// Beyond this every integer is no longer a double: the cover capacity
// sum(a) - ceil(b) - 1 would not be exact.
constexpr double kExactIntegers = 0x1p53;

int findVar(const int *list, int n, int value)
{
    for (int i = 0; i < n; ++i)
        if (list[i] == value) return i;
    return -1;
}

// Exact optimum of the cut's coefficients over the knapsack (capacity c),
// or -1 when the solver refuses.
int64_t cutOptimum(VR_context *node, int n, const int *item_vars, const double *item_weights, int m,
                   const int *cut_vars, const double *cut_coefs, double c, KnapsackItem *items)
{
    for (int t = 0; t < m; ++t) {
        const int i = findVar(item_vars, n, cut_vars[t]);
        items[t] = KnapsackItem{cut_coefs[t], i >= 0 ? item_weights[i] : 0.0, -1, cut_vars[t]};
    }
    return combo_wrapped(node, items, m, 0, 1, c, -1, kNoBound);
}

}  // namespace

void knapsackWorkConstruct(VR_context *vc, KnapsackWork *work, int size)
{
    *work = KnapsackWork{};
    work->size = size;
    const int64_t n = std::max(size, 1);
    // A failure part-way releases what was made, so that the caller holds
    // nothing when this throws.
    try {
        cutsResize(vc, &work->row_vars, n);
        cutsResize(vc, &work->row_coefs, n);
        cutsResize(vc, &work->item_vars, n);
        cutsResize(vc, &work->item_weights, n);
        cutsResize(vc, &work->item_flags, n);
        cutsResize(vc, &work->term_status, n);
        cutsResize(vc, &work->term_weights, n);
        cutsResize(vc, &work->term_flags, n);
        cutsResize(vc, &work->point, n);
        for (int k = 0; k < 4; ++k) {
            cutsResize(vc, &work->cut_vars[k], n);
            cutsResize(vc, &work->cut_coefs[k], n);
        }
        cutsResize(vc, &work->reduced_vars, n);
        cutsResize(vc, &work->reduced_weights, n);
        cutsResize(vc, &work->reduced_cut_vars, n);
        cutsResize(vc, &work->reduced_cut_coefs, n);
        cutsResize(vc, &work->candidate_vars, n);
        cutsResize(vc, &work->candidate_active, n);
        cutsResize(vc, &work->candidate_coefs, n);
        cutsResize(vc, &work->items, n);
    } catch (...) {
        knapsackWorkDestroy(work);
        throw;
    }
}

void knapsackWorkDestroy(KnapsackWork *work)
{
    cutsRelease(&work->row_vars);
    cutsRelease(&work->row_coefs);
    cutsRelease(&work->item_vars);
    cutsRelease(&work->item_weights);
    cutsRelease(&work->item_flags);
    cutsRelease(&work->term_status);
    cutsRelease(&work->term_weights);
    cutsRelease(&work->term_flags);
    cutsRelease(&work->point);
    for (int k = 0; k < 4; ++k) {
        cutsRelease(&work->cut_vars[k]);
        cutsRelease(&work->cut_coefs[k]);
    }
    cutsRelease(&work->reduced_vars);
    cutsRelease(&work->reduced_weights);
    cutsRelease(&work->reduced_cut_vars);
    cutsRelease(&work->reduced_cut_coefs);
    cutsRelease(&work->candidate_vars);
    cutsRelease(&work->candidate_active);
    cutsRelease(&work->candidate_coefs);
    cutsRelease(&work->items);
    work->size = 0;
}

int knapsack_lifting_heuristic(VR_context *node, int n, const int *item_vars, const double *item_weights, int m,
                               double capacity, double rhs, const int *cut_vars, const double *cut_coefs,
                               const double *x, double *out_rhs, int *out_vars, double *out_coefs,
                               KnapsackWork *work)
{
    int size = m;
    std::copy(cut_vars, cut_vars + m, out_vars);
    std::copy(cut_coefs, cut_coefs + m, out_coefs);
    *out_rhs = rhs;
    int candidates = 0;
    for (int i = 0; i < n; ++i)
        if (findVar(cut_vars, m, item_vars[i]) < 0) {
            work->candidate_vars[candidates] = i;  // item position
            work->candidate_active[candidates] = 1;
            ++candidates;
        }
    for (;;) {
        int best = -1;
        double bestScore = -1.0;
        for (int k = 0; k < candidates; ++k) {
            if (!work->candidate_active[k]) continue;
            const int i = work->candidate_vars[k];
            const int64_t z = cutOptimum(node, n, item_vars, item_weights, size, out_vars, out_coefs,
                                         capacity - item_weights[i], work->items);
            const double alpha = z == -1 ? -1.0 : rhs - static_cast<double>(z);
            work->candidate_coefs[k] = alpha;
            if (alpha <= 0.0) {
                work->candidate_active[k] = 0;
                continue;
            }
            const double score = x[item_vars[i]] * alpha;
            if (score > bestScore) {
                bestScore = score;
                best = k;
            }
        }
        if (best < 0) break;
        out_vars[size] = item_vars[work->candidate_vars[best]];
        out_coefs[size] = work->candidate_coefs[best];
        ++size;
        work->candidate_active[best] = 0;
    }
    return size;
}

int knapsack_separation_algo(VR_context *node, int n, const int *item_vars, const double *item_weights, int m,
                             double capacity, double rhs, const int *cut_vars, const double *cut_coefs,
                             const double *x, double *out_rhs, int *out_vars, double *out_coefs,
                             KnapsackWork *work)
{
    if (m <= 0) return -1;
    int g = -1;
    double best = -1.0, wg = 0.0;
    for (int t = 0; t < m; ++t) {
        const int i = findVar(item_vars, n, cut_vars[t]);
        const double w = i >= 0 ? item_weights[i] : 0.0;
        if (x[cut_vars[t]] * w > best) {
            best = x[cut_vars[t]] * w;
            g = t;
            wg = w;
        }
    }
    if (g < 0) return -1;
    // The cut and the knapsack where g is 1.
    int rm = 0;
    for (int t = 0; t < m; ++t)
        if (t != g) {
            work->reduced_cut_vars[rm] = cut_vars[t];
            work->reduced_cut_coefs[rm] = cut_coefs[t];
            ++rm;
        }
    int rn = 0;
    for (int i = 0; i < n; ++i)
        if (item_vars[i] != cut_vars[g]) {
            work->reduced_vars[rn] = item_vars[i];
            work->reduced_weights[rn] = item_weights[i];
            ++rn;
        }
    const double reducedRhs = std::max(0.0, rhs - cut_coefs[g]);
    const double reducedCapacity = std::max(0.0, capacity - wg);
    double J = 0.0;
    int size = knapsack_lifting_heuristic(node, rn, work->reduced_vars, work->reduced_weights, rm, reducedCapacity,
                                          reducedRhs, work->reduced_cut_vars, work->reduced_cut_coefs, x, &J,
                                          out_vars, out_coefs, work);
    // g's coefficient must cover the best the lifted cut reaches where g
    // is 0; without that optimum the cut holds only where g is 1.
    const int64_t z = cutOptimum(node, n, item_vars, item_weights, size, out_vars, out_coefs, capacity, work->items);
    if (z == -1) return -1;
    const double beta = static_cast<double>(z) - J;
    if (beta > 0.0) {
        out_vars[size] = cut_vars[g];
        out_coefs[size] = beta;
        ++size;
        J += beta;
    }
    *out_rhs = J;
    return size;
}

int CUTS_derive_knapsack_covercuts(VR_context *vc, VR_context *node, int row, const double *x, KnapsackWork *work,
                                   MinlpCutPoolType *pool)
{
    const double B = vc->opt.bndrange;
    const int64_t begin = node->jac_con_start[row];
    const int n = node->jac_order != nullptr ? node->jac_order[row]
                                             : static_cast<int>(node->jac_con_start[row + 1] - begin);
    for (int t = 0; t < n; ++t) {
        work->row_vars[t] = node->jac_index_vars[begin + t];
        work->row_coefs[t] = node->jac_values[begin + t];
    }
    // The row's bounds net of its constant, as at the root.
    double L = node->con_lobnds[row], U = node->con_upbnds[row];
    const double constant = node->con_constants != nullptr ? node->con_constants[row] : 0.0;
    if (L > -B) L -= constant;
    if (U < B) U -= constant;
    double b = 0.0;
    int count = 0;
    if (makeCanonicalKnapsack(vc, n, work->row_vars, work->row_coefs, vc->var_types, node->app_xLoBnds, L, U,
                              node->app_xUpBnds, &b, &count, work->item_vars, work->item_weights, work->item_flags,
                              work->term_status, work->term_weights, work->term_flags) == 0)
        return -1;
    if (b <= 0.0 || count == 0) return 0;

    double *xc = work->point;
    std::copy(x, x + node->num_vars, xc);
    for (int i = 0; i < count; ++i)
        if (work->item_flags[i]) xc[work->item_vars[i]] = 1.0 - x[work->item_vars[i]];

    // Cover: the items the solver leaves out when it packs as much of
    // sum (1 - y) as fits in sum(a) - floor(b) - 1; their weight is at least
    // floor(b) + 1, above b. (b carries the safety factor, so an integral
    // capacity lies just above its integer: rounding it up would ask for
    // one unit more than a cover needs and miss every cover of weight b + 1.)
    double total = 0.0;
    for (int i = 0; i < count; ++i) total += work->item_weights[i];
    const double floorB = std::floor(b);
    if (!(total < kExactIntegers) || !(floorB < kExactIntegers)) return 0;
    KnapsackItem *items = work->items;
    for (int i = 0; i < count; ++i)
        items[i] = KnapsackItem{std::floor((1.0 - xc[work->item_vars[i]]) * kProfitScale), work->item_weights[i], -1,
                                work->item_vars[i]};
    const double room = total - floorB - 1.0;
    if (room < 0.0) return 0;  // everything fits: no cover
    if (room == 0.0) {
        // Nothing may be packed: the cover is every item.
        for (int i = 0; i < count; ++i) items[i].x = 0;
    } else if (combo_wrapped(node, items, count, 1, 1, room, -1, kNoBound) == -1) {
        return 0;
    }
    int *coverVars = work->cut_vars[0];
    double *coverCoefs = work->cut_coefs[0];
    int coverSize = 0;
    for (int i = 0; i < count; ++i) {
        const int k = [&] {
            for (int q = 0; q < count; ++q)
                if (items[q].var == work->item_vars[i]) return q;
            return -1;
        }();
        if (items[k].x == 0) {
            coverVars[coverSize] = work->item_vars[i];
            coverCoefs[coverSize] = 1.0;
            ++coverSize;
        }
    }
    if (coverSize == 0) return 0;

    double liftedRhs = 0.0;
    const int lifted = knapsack_lifting_heuristic(node, count, work->item_vars, work->item_weights, coverSize, b,
                                                  coverSize - 1.0, coverVars, coverCoefs, x, &liftedRhs,
                                                  work->cut_vars[1], work->cut_coefs[1], work);
    if (lifted <= 0) return 0;
    double finalRhs = 0.0;
    const int final = knapsack_separation_algo(node, count, work->item_vars, work->item_weights, lifted, b, liftedRhs,
                                               work->cut_vars[1], work->cut_coefs[1], x, &finalRhs,
                                               work->cut_vars[2], work->cut_coefs[2], work);
    if (final <= 0) return 0;

    // Back to x: a complemented item's term alpha (1 - x_j) moves alpha
    // into the right-hand side.
    int *cutVars = work->cut_vars[3];
    double *cutCoefs = work->cut_coefs[3];
    double rhs = finalRhs;
    for (int t = 0; t < final; ++t) {
        const int j = work->cut_vars[2][t];
        const double alpha = work->cut_coefs[2][t];
        const int i = findVar(work->item_vars, count, j);
        cutVars[t] = j;
        if (i >= 0 && work->item_flags[i]) {
            cutCoefs[t] = -alpha;
            rhs -= alpha;
        } else {
            cutCoefs[t] = alpha;
        }
    }
    ConstraintsArrays set;
    initConstraintsArrayPointers(&set);
    try {
        allocConstraintsArrayPointers(node, &set, 1, final, vc->num_vars);
        set.nnz[0] = final;
        set.starts[0] = 0;
        std::copy(cutVars, cutVars + final, set.vars);
        std::copy(cutCoefs, cutCoefs + final, set.coefs);
        set.rhs[0] = rhs;
        set.sense[0] = 'L';
        addCuts(vc, node, pool, MINLP_CUT_KNAPSACK, &set, const_cast<double *>(x));
    } catch (...) {
        freeConstraintsArrayPointers(&set);
        throw;
    }
    freeConstraintsArrayPointers(&set);
    return 0;
}

int VR_cuts_callback_knapsack(VR_context *vc, VR_context *node, const double *x, const double *, void *,
                              MinlpCutPoolType *pool, SeparationRows *, int caller)
{
    CutSepStats *stats = cutSepStatsOf(vc, MINLP_CUT_KNAPSACK);
    if (caller == 0 && stats->skip_counter < stats->skip_limit) {
        ++stats->skip_counter;
        return 0;
    }
    stats->skip_counter = 0;
    const int32_t before = std::atomic_ref<int32_t>(stats->tree_cuts).load(std::memory_order_relaxed);
    // Rows behind the user's constraints in the node problem are cuts.
    const int rows = std::min(node->num_cons, vc->pre_num_cons > 0 ? vc->pre_num_cons : vc->num_cons);
    KnapsackWork work;
    knapsackWorkConstruct(node, &work, std::max(vc->num_vars, node->num_vars));
    try {
        for (int r = 0; r < rows; ++r) {
            if (node->con_types == nullptr || node->con_types[r] != 1) continue;
            if (node->con_lobnds[r] == node->con_upbnds[r]) continue;
            CUTS_derive_knapsack_covercuts(vc, node, r, x, &work, pool);
        }
    } catch (...) {
        knapsackWorkDestroy(&work);
        throw;
    }
    knapsackWorkDestroy(&work);
    const bool grew = std::atomic_ref<int32_t>(stats->tree_cuts).load(std::memory_order_relaxed) > before;
    if (vc->opt.mip_skipfactor == -1)
        stats->skip_limit = grew ? computeSkipFactor(vc, pool, x) : kMostSkipped;
    return 0;
}

// Knapsack covers at the root: the canonical knapsack of a row, and the
// fixing rows and dependent-set covers handed to the linear-constraints
// manager.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>

#include "core/context.h"
#include "core/output.h"
#include "core/util_compare.h"
#include "cuts/cuts_alloc.h"
#include "cuts/knapsack.h"
#include "cuts/knapsack_internal.h"
#include "cuts/lincons.h"
#include "cuts/lincons_internal.h"
#include "cuts/pool.h"
#include "cuts/separation.h"

namespace {

// Derives extra rows from constraints over 0-1 variables and adds them to the cuts manager.
// CUTSaddKnapsack screens the nonzeros for rows with binaries and has each candidate rewritten as
// positive weights against one capacity b, with the non-binary terms absorbed into that capacity.
// Items heavier than b become fixing rows, and the rest go on to the cover search. The stages
// share work arrays sorted by ascending weight, an order both later stages rely on, and a flag per
// item telling whether it stands for x or 1 - x. The flags are undone only when a row is written.
constexpr double kEps = 0x1p-52;
constexpr int kMostCandidates = 10000;
constexpr int kBinary = 2;

void trace(int debug, FILE *file, const char *format, int a = 0, int b = 0)
{
    // Both integers are passed whatever the format uses, since printf ignores surplus arguments; a
    // format may therefore take at most two ints.
    if (debug != 1 || file == nullptr) return;
    std::fprintf(file, format, a, b);
}

// One row of the manager, registered as a family-2 cut with its key.
void addManagerRow(MinlpLinConsType *lc, double lower, double upper, int nnz, const int *cols, const double *vals,
                   int *row_work)
{
    lcReserve(lc, 1, nnz);
    // The batch is a single row, so each nonzero carries row index 0; row_work needs room for nnz
    // entries.
    std::fill(row_work, row_work + nnz, 0);
    const int id = MIPupdateCutsManager(lc, MINLP_CUT_KNAPSACK, nnz);
    MIPLCaddConstraints(1, &lower, &upper, nnz, row_work, cols, vals, lc);
    MIPsetHashKeyVal(lc, id, nnz, cols, vals);
}

// The cover sum_{i >= from} s_i x_i <= k - (complemented items among them).
void addCover(MinlpLinConsType *lc, int from, int n, int k, const int *vars, const int *flags, int *row_work,
              int *column_work, double *value_work)
{
    // A complemented item stands for 1 - x, so its 1 moves to the right side: x1 + x2 + (1 - x3)
    // <= 2 is written as x1 + x2 - x3 <= 1.
    int nnz = 0, complemented = 0;
    for (int i = from; i < n; ++i) {
        column_work[nnz] = vars[i];
        value_work[nnz] = flags[i] ? -1.0 : 1.0;
        complemented += flags[i] ? 1 : 0;
        ++nnz;
    }
    addManagerRow(lc, -DBL_MAX, static_cast<double>(k - complemented), nnz, column_work, value_work, row_work);
}

}  // namespace

// Returns 0 when neither side is finite. Otherwise it returns 1, with b = -1 and no items if the
// row cannot be satisfied. Both bounds are carried along until one side is chosen, because each
// side complements different items.
int makeCanonicalKnapsack(const VR_context *vc, int n, const int *vars, const double *coefs, const int *var_types,
                          const double *lower, double L, double U, const double *upper, double *b, int *count,
                          int *item_vars, double *item_weights, int *item_flags, int *status_work,
                          double *weight_work, int *flag_work)
{
    const double B = vc->opt.bndrange;
    *count = 0;
    // Other variables move into the bounds at their worst case.
    for (int t = 0; t < n; ++t) {
        const int j = vars[t];
        const double c = coefs[t];
        if (var_types != nullptr && var_types[j] == kBinary) continue;
        // The upper side takes the smallest value of the term: 2x + z <= 5 with z in [1, 4] leaves
        // 2x <= 4. An infinite bound turns the side off, and later terms then skip it.
        if (U < B) {
            if (c > 0.0)
                U = lower[j] <= -B ? DBL_MAX : U - c * lower[j];
            else
                U = upper[j] >= B ? DBL_MAX : U - c * upper[j];
        }
        // The lower side mirrors this with the largest value of the term.
        if (L > -B) {
            if (c > 0.0)
                L = upper[j] >= B ? -DBL_MAX : L - c * upper[j];
            else
                L = lower[j] <= -B ? -DBL_MAX : L - c * lower[j];
        }
    }
    if (L <= -B && U >= B) return 0;
    for (int t = 0; t < n; ++t) {
        const int j = vars[t];
        const double c = coefs[t];
        // A status of -1 or -2 means the term yields no item; a binary fixed at zero stays at -1,
        // as it adds nothing to the row.
        status_work[t] = -1;
        if (var_types == nullptr || var_types[j] != kBinary) continue;
        if (lower[j] != upper[j]) {
            status_work[t] = j;
            // Complementing moves c into the bound on the side it works against.
            if (U < B && c < 0.0) U -= c;
            // For example, -3x + 2y <= 1 becomes 3(1 - x) + 2y <= 4. The lower side is read as the
            // negated row, so there the positive coefficients are the ones complemented.
            if (L > -B && c > 0.0) L -= c;
        } else if (equalFloats(lower[j], 1.0, kEps) == 2 && equalFloats(upper[j], 1.0, kEps) == 2) {
            // Fixed at one: its term leaves the row once.
            status_work[t] = -2;
            if (U < B) U -= c;
            if (L > -B) L -= c;
        }
    }
    if (L <= -B && U >= B) return 0;
    // After complementing, the weights are nonnegative, so their sum can never stay below a
    // negative capacity.
    if ((L <= -B && U < 0.0) || (U >= B && L > 0.0) || (U < 0.0 && L > 0.0)) {
        *b = -1.0;
        return 1;
    }
    // With both capacities available, the smaller one gives the tighter knapsack: L = -3 and U = 5
    // choose the lower side with b = 3.
    const bool upperSide = U >= 0.0 && (L >= 0.0 || std::fabs(L) >= U);
    *b = upperSide ? U : -L;
    int items = 0;
    for (int t = 0; t < n; ++t) {
        if (status_work[t] < 0) continue;
        const double c = coefs[t];
        const bool complemented = upperSide ? c < 0.0 : c > 0.0;
        flag_work[items] = complemented ? 1 : 0;
        weight_work[items] = std::fabs(c);
        // Compacting in place works because items never exceeds t, so no status is overwritten
        // before it is read.
        status_work[items] = status_work[t];  // items are gathered in term order
        ++items;
    }
    // Ascending weight, the earlier term first among equals; weight 0 drops.
    // The order lives in item_vars: entry q is read before entry q or any
    // earlier one is written.
    int *order = item_vars;
    std::iota(order, order + items, 0);
    std::stable_sort(order, order + items, [&](int a, int c) { return weight_work[a] < weight_work[c]; });
    int kept = 0;
    for (int q = 0; q < items; ++q) {
        const int t = order[q];
        if (weight_work[t] == 0.0) continue;
        item_weights[kept] = weight_work[t];
        item_flags[kept] = flag_work[t];
        item_vars[kept] = status_work[t];
        ++kept;
    }
    *count = kept;
    *b *= 1.0 + kept * kEps;
    // The capacity now carries a margin of one kEps per kept item, so rounding in a sum of weights
    // that just reaches b does not count as exceeding it.
    return 1;
}

// Needs positive weights in ascending order. If the k + 1 lightest items of a suffix exceed b, so
// do any k + 1 of its items, hence at most k can be packed. Weights 1, 2, 3, 4, 5 with b = 7 give
// at most 3 of all items, 2 of the last four and 1 of the last two.
void addDepSetCuts_noredcuts(VR_context *, int n, const double *weights, const int *vars, const int *flags,
                             int debug, double b, FILE *debug_file, int *row_work, int *column_work,
                             double *value_work, MinlpLinConsType *lc)
{
    int k = 0;
    double sum = 0.0;
    while (k < n && sum + weights[k] <= b) sum += weights[k++];
    // All items fit together, so nothing is excluded. This also catches n = 0 before weights[0] is
    // read.
    if (k >= n) {
        trace(debug, debug_file, "  -- No useful knapsack cuts exist.\n");
        return;
    }
    const double t = b / weights[0];
    // Dividing the row by its smallest weight already implies the cover when b is a multiple of
    // that weight: 2x + 2y + 3z <= 4 gives x + y + 1.5z <= 2.
    if (k == std::floor(t) && t - std::floor(t) <= n * kEps * t) {
        trace(debug, debug_file, "  -- No useful knapsack cuts exist.\n");
        return;
    }
    addCover(lc, 0, n, k, vars, flags, row_work, column_work, value_work);
    trace(debug, debug_file, "  -- Added an extended dependent set cover inequality. NumNnz = %i\n", n);
    if (k <= 1) {
        trace(debug, debug_file, "  -- Added another %d dependent set covers. NumNnz = %i\n", 0, 0);
        return;
    }
    int stored = 0, storedTerms = 0;
    int pendingAt = -1, pendingK = 0;
    // A cover is held back until it is known that the next start does not supersede it.
    auto store = [&]() {
        addCover(lc, pendingAt, n, pendingK, vars, flags, row_work, column_work, value_work);
        ++stored;
        storedTerms += n - pendingAt;
        pendingAt = -1;
    };
    // After each step the k items from s fit. Dropping the first leaves k - 1 that fit, so moving
    // s by one lowers k by at most one.
    for (int s = 1; s < n && k > 1; ++s) {
        int added = 0;
        double w = 0.0;
        bool exceeded = false, ranOut = false;
        for (int i = s; added < k; ++i) {
            if (i >= n) {
                ranOut = true;
                break;
            }
            w += weights[i];
            if (w > b) {
                exceeded = true;
                break;
            }
            ++added;
        }
        // Fewer than k items remain and they all fit; later suffixes are shorter still, so no
        // further cover can arise.
        if (ranOut) break;
        if (exceeded) {
            --k;
            // A cover made one item further out is implied by this one.
            if (pendingAt >= 0 && pendingAt != s - 1) store();
            pendingAt = s;
            pendingK = k;
        }
    }
    // The last cover found has no successor to trigger its storing.
    if (pendingAt >= 0) store();
    trace(debug, debug_file, "  -- Added another %d dependent set covers. NumNnz = %i\n", stored, storedTerms);
}

void CUTSaddKnapsack(VR_context *vc, const double *jacobian_values, int debug, FILE *debug_file,
                     MinlpLinConsType *lc, int *examined, int *cuts)
{
    *examined = 0;
    *cuts = 0;
    if (vc->num_cons <= 0 || vc->con_types == nullptr) return;
    const double B = vc->opt.bndrange;
    const int m = vc->num_cons;
    CutsArray<int32_t> binaries, usable, candidates;
    cutsResize(vc, &binaries.p, m);
    cutsResize(vc, &usable.p, m);
    for (int64_t q = 0; q < vc->jac_nnz; ++q) {
        // The clock is polled once per 1024 nonzeros; on timeout both counters are still zero.
        if ((q & 1023) == 0 && cutsMipTimeUp(vc)) return;
        const int r = vc->jac_index_cons[q];
        if (vc->con_types[r] != 1 || binaries.p[r] < 0) continue;
        const int j = vc->jac_index_vars[q];
        if (vc->var_types != nullptr && vc->var_types[j] == kBinary) {
            ++binaries.p[r];
            ++usable.p[r];
        } else if (vc->app_xLoBnds[j] > -B || vc->app_xUpBnds[j] < B) {
            ++usable.p[r];
        } else {
            // A variable unbounded both ways would remove both sides of the row, so the row is
            // ruled out; the negative mark makes later nonzeros skip it.
            binaries.p[r] = -1;
        }
    }
    int numCandidates = 0;
    int64_t longest = 1;
    cutsResize(vc, &candidates.p, std::min(m, kMostCandidates));
    for (int r = 0; r < m && numCandidates < kMostCandidates; ++r)
        if (binaries.p[r] > 0) {
            candidates.p[numCandidates++] = r;
            // The work arrays are allocated once, sized for the longest candidate.
            longest = std::max<int64_t>(longest, vc->jac_con_start[r + 1] - vc->jac_con_start[r]);
        }
    if (numCandidates == 0) return;
    CutsArray<int32_t> vars, itemVars, itemFlags, status, flagWork, rowWork, colWork;
    CutsArray<double> coefs, itemWeights, weightWork, valWork;
    for (auto *a : {&vars, &itemVars, &itemFlags, &status, &flagWork, &rowWork, &colWork}) cutsResize(vc, &a->p, longest);
    for (auto *a : {&coefs, &itemWeights, &weightWork, &valWork}) cutsResize(vc, &a->p, longest);
    *examined = numCandidates;
    trace(debug, debug_file, "CUTSaddKnapsack is considering %d candidate constraints.\n", numCandidates);

    CutSepStats *stats = cutSepStatsOf(vc, MINLP_CUT_KNAPSACK);
    for (int c = 0; c < numCandidates; ++c) {
        if (cutsMipTimeUp(vc)) return;
        const int r = candidates.p[c];
        int n = 0;
        for (int64_t q = vc->jac_con_start[r]; q < vc->jac_con_start[r + 1]; ++q) {
            vars.p[n] = vc->jac_index_vars[q];
            coefs.p[n] = jacobian_values[q];
            ++n;
        }
        double L = vc->con_lobnds[r], U = vc->con_upbnds[r];
        const double constant = vc->con_constants != nullptr ? vc->con_constants[r] : 0.0;
        // The constant moves to the bounds, x + y + 2 <= 3 becoming x + y <= 1; infinite sides
        // stay as they are.
        if (L > -B) L -= constant;
        if (U < B) U -= constant;
        double b = 0.0;
        int count = 0;
        if (makeCanonicalKnapsack(vc, n, vars.p, coefs.p, vc->var_types, vc->app_xLoBnds, L, U, vc->app_xUpBnds, &b,
                                  &count, itemVars.p, itemWeights.p, itemFlags.p, status.p, weightWork.p,
                                  flagWork.p) == 0) {
            trace(debug, debug_file, "  -- Candidate is not a knapsack constraint.\n");
            continue;
        }
        // An unsatisfiable row ends the whole pass; rows added for earlier candidates stay in the
        // manager.
        if (b < 0.0) {
            vrn_printf(vc, "WARNING -- constraint %d may be unsatisfiable, continuing.\n", r);
            vrn_printf(vc, "  Knapsack cut analysis detected infeasibility.\n");
            return;
        }
        if (b == 0.0) continue;
        if (count <= 1) {
            trace(debug, debug_file, "  -- Candidate ignored, too short.\n");
            continue;
        }
        const int before = MIPLCgetM(lc);
        // Items heavier than the whole capacity are fixed.
        while (count > 0 && itemWeights.p[count - 1] > b) {
            --count;
            // The canonical item must be 0, so a complemented variable is fixed at 1: 3x - 5y <=
            // -1 becomes 3x + 5(1 - y) <= 4, which forces y = 1.
            const double value = itemFlags.p[count] ? 1.0 : 0.0;
            const double one = 1.0;
            addManagerRow(lc, value, value, 1, &itemVars.p[count], &one, rowWork.p);
        }
        // The weights left are all at most b, so at least one item fits unless none remain, which
        // the callee handles.
        addDepSetCuts_noredcuts(vc, count, itemWeights.p, itemVars.p, itemFlags.p, debug, b, debug_file, rowWork.p,
                                colWork.p, valWork.p, lc);
        *cuts += MIPLCgetM(lc) - before;
        // Updated after each finished candidate, so a later early return leaves the statistic
        // current.
        stats->root_cuts = *cuts;
    }
}

// Gomory mixed-integer cuts after an interior-point solve, and the active
// rows of the barrier solution (see gmi_barrier.h).
#include "interior/gmi_barrier.h"

#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_work.h"
#include "eval/gmi_cuts.h"
#include "factor/linsys.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/kkt_internal.h"
#include "linalg/dense_factor.h"

namespace {

// Results of barrierPostprocess_GGMI and of one candidate.
enum : int { kCut = 0, kNoCut = 1, kFreeCandidate = 2, kNoCandidate = -1, kNotApplicable = -2 };
// Bounds the dense work: coef holds A * n doubles and the normal matrix at most min(A, B) squared,
// so about 8 MB at 1000 rows. With more active rows barrierPostprocess_GGMI gives up with
// kNotApplicable.
constexpr int32_t kMaxActiveRows = 1000;
// Value of pre_con_types that marks a linear row; where that array is null, every row counts as
// linear.
constexpr int32_t kLinearRow = 1;
// A variable this near a bound (relative) counts as on it.
constexpr double kAtBound = 1e-5;

// The margin scales with the bound but never falls below kAtBound: 1e-5 at a bound of 0, 0.01 at a
// bound of 1000. A point beyond a finite bound also counts as near, since the difference is then
// negative; infinite bounds are skipped.
bool nearBound(double v, double lo, double up, double inf)
{
    return (lo > -inf && v - lo <= kAtBound * std::max(1.0, std::fabs(lo))) ||
           (up < inf && up - v <= kAtBound * std::max(1.0, std::fabs(up)));
}

int32_t activities(VR_context *vc, int32_t *active, DependentRows *dep, int32_t mode)
{
    return barrierActivities(vc, active, dep, mode);
}

}  // namespace

const VrnBarrierCutAccess kBarrierCutAccess{activities};

// Returns the barrier work only if it holds a point and a row map and its sizes match the current
// presolved problem, so callers may index it by pre_num_vars and pre_num_cons. Otherwise the
// result is null, which callers must test.
BarrierWork *barrierSolvedWork(VR_context *vc)
{
    BarrierWork *w = static_cast<BarrierWork *>(vc->barrier_work);
    return w != nullptr && w->z != nullptr && w->colMap != nullptr && w->n == vc->pre_num_vars &&
                   w->m == vc->pre_num_cons
               ? w
               : nullptr;
}

// Frees the list but not the record, which stays with its owner. The count must go to 0 along with
// the rows, as barrierActivities appends at that index.
void dependentRowsRelease(DependentRows *dep)
{
    if (dep == nullptr) return;
    vrn_free_int(&dep->rows);
    dep->count = 0;
}

// Marks at most count rows whose magnitude exceeds 1 / threshold, while the threshold rises from
// 2^-52 towards 1e-6. For magnitudes 1e12, 5e8 and 10 with count 3, the first pass takes none, a
// threshold of 1.1e-12 takes the first and 2.2e-9 the second; the next would be 0.11, which ends
// the loop, so 10 stays unmarked. Returns the number marked.
int32_t dependentRowsByPivots(const double *magnitude, int32_t listed, int32_t *chosen, int32_t count)
{
    constexpr double kEps = 0x1p-52, kLast = 1e-6;
    std::fill(chosen, chosen + listed, 0);
    int32_t found = 0;
    double threshold = kEps;
    while (threshold < kLast && found < count) {
        // This pass: the unmarked rows beyond the threshold, largest first.
        for (;;) {
            int32_t best = -1;
            for (int32_t l = 0; l < listed; ++l)
                if (!chosen[l] && magnitude[l] * threshold > 1.0 && (best < 0 || magnitude[l] > magnitude[best]))
                    best = l;
            if (best < 0 || found == count) break;
            chosen[best] = 1;
            ++found;
        }
        double largest = 0.0;
        for (int32_t l = 0; l < listed; ++l)
            if (!chosen[l]) largest = std::max(largest, magnitude[l]);
        // Nothing unmarked has a nonzero magnitude, and the division below needs one.
        if (!(largest > 0.0)) break;
        // The factor 1.1 puts the largest remaining row just past the strict test of the next
        // pass, together with rows within about 10% of it.
        const double next = 1.1 / largest;
        if (!(next > threshold + kEps)) break;
        threshold = next;
    }
    return found;
}

// Moves up to count rows from dep to out, choosing them by the size of their pivots in the last
// factorisation, and returns how many moved. Both lists keep the original order, not the order of
// magnitude. When no suitable factor is at hand it returns 0 and leaves dep as it was.
int32_t determineDependentRows_GGMI(VR_context *vc, DependentRows *dep, int32_t *out, int32_t count)
{
    BarrierWork *w = barrierSolvedWork(vc);
    if (w == nullptr || dep == nullptr || dep->count == 0 || count <= 0) return 0;
    if (w->kkt.solver == nullptr || w->kkt.linsolver != VR_LINSOLVER_MA57 || w->kkt.form == 0 || w->kkt.holdsAug ||
        w->kkt.dim <= 0)
        return 0;
    const VrnLinsysMatrix matrix = kktimpl::matrixOf(w);
    VrnWork<double> all(vc, std::max(matrix.n, 1)), mine(vc, dep->count);
    if (vrnLinsysPivotMagnitudes(w->kkt.solver, matrix, all.data()) != VRN_LS_OK) return 0;
    // mine runs parallel to dep->rows, so the marks made from it apply to the list by the same
    // index l. A row's pivot sits behind the numX variable entries of the matrix.
    for (int32_t l = 0; l < dep->count; ++l) {
        const int32_t p = kktimpl::keptPosition(w, w->colMap[dep->rows[l]]);
        // A row the form eliminates has no pivot of its own: never chosen.
        mine[l] = p >= 0 && w->numX + p < matrix.n ? all[w->numX + p] : 0.0;
    }
    VrnWork<int32_t> chosen(vc, dep->count);
    const int32_t found = dependentRowsByPivots(mine.data(), dep->count, chosen.data(), count);
    // Compacts in place: kept never passes l, so no entry is overwritten before it is read.
    int32_t kept = 0, k = 0;
    for (int32_t l = 0; l < dep->count; ++l) {
        if (chosen[l])
            out[k++] = dep->rows[l];
        else
            dep->rows[kept++] = dep->rows[l];
    }
    dep->count = kept;
    return found;
}

// Marks the rows active at the barrier point and returns the number marked. A row passes when its
// scaled distance is below tf and its multiplier exceeds tm, both strictly. Nonlinear rows that
// pass without convexity stay unmarked and are appended to dep, when given; the list is not reset
// here, so dep must be initialised on entry and released by the caller. Without a solved barrier
// point all marks are 0.
int32_t barrierActivities(VR_context *vc, int32_t *active, DependentRows *dep, int32_t mode)
{
    const int32_t m = vc->pre_num_cons;
    std::fill(active, active + m, 0);
    BarrierWork *w = barrierSolvedWork(vc);
    if (w == nullptr || w->consValues == nullptr || w->lambda == nullptr || w->boundDiff == nullptr) return 0;
    double tf = vc->opt.feastol, tm = vc->opt.opttol;
    // Here the distance tolerance follows the point itself: with a largest inequality distance of
    // 10, rows closer than 3 pass. Any nonzero multiplier is then enough.
    if (mode == VRN_ACTIVITY_LIFTPROJECT) {
        double largest = 0.0;
        for (int32_t i = 0; i < m; ++i) {
            const int32_t kind = vc->pre_con_bnd_type[i];
            if (kind != BAR_KIND_EQUAL && kind != BAR_KIND_CONE)
                largest = std::max(largest, std::fabs(w->boundDiff[w->colMap[i]]));
        }
        tf = 0.3 * std::max(vc->opt.feastol, largest);
        tm = 0.0;
    }
    const bool convex = vc->convexity == 1 || vc->ggmi_state_b != 0;
    const bool scaled = vc->opt.scale != VR_SCALE_NEVER && vc->con_scale_factors != nullptr;
    int32_t marked = 0;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t kind = vc->pre_con_bnd_type[i], r = w->colMap[i];
        if (kind == BAR_KIND_CONE) continue;
        // Factors below 1 are raised to 1, so scaling can only loosen the test: a distance of 5e-5
        // with factor 100 is compared as 5e-7, with factor 0.01 still as 5e-5.
        const double s = scaled ? std::max(1.0, vc->con_scale_factors[i]) : 1.0;
        // An equality row is measured by its entry in consValues, other rows by their distance to
        // the bound.
        const double dist = kind == BAR_KIND_EQUAL ? std::fabs(w->consValues[r]) : std::fabs(w->boundDiff[r]);
        const bool passes = dist / s < tf && std::fabs(w->lambda[r]) > tm;
        const bool linear = vc->pre_con_types == nullptr || vc->pre_con_types[i] == kLinearRow;
        int32_t mark = 0;
        if (mode == VRN_ACTIVITY_LIFTPROJECT) {
            // In this mode nonlinear inequalities of a convex problem get mark 2 without any
            // distance test; other nonlinear rows stay at 0 and do not enter dep.
            if (linear)
                mark = passes ? 1 : 0;
            else if (convex && kind != BAR_KIND_EQUAL)
                mark = 2;
        } else if (passes) {
            if (linear || convex) {
                mark = 1;
            } else if (dep != nullptr) {
                vrn_malloc_int(vc, &dep->rows, dep->count + 1);
                dep->rows[dep->count++] = i;
            }
        }
        active[i] = mark;
        marked += mark != 0;
    }
    return marked;
}

// Builds the cut over n + rows.count columns and then eliminates the activity columns, so cut
// needs that full length although only its first n entries are the result. A coefficient 2 on r =
// x0 + 3 x1 adds 2 to x0 and 6 to x1; rhs is unchanged because r has no constant term. Returns 1
// when the row gives no cut.
int generateCutPre_GGMI(VR_context *vc, const GmiBarrierRows &rows, const double *row, const GmiColumns &columns,
                        double *cut, double basic_value, double *rhs)
{
    const int32_t n = rows.n;
    if (gmiRowCut(n + rows.count, row, basic_value, columns, vc->opt.bndrange, cut, rhs) != 0) return 1;
    // r_a = a_a.x: the activity columns' terms go onto the variables.
    for (int32_t a = 0; a < rows.count; ++a) {
        const double c = cut[n + a];
        if (c == 0.0) continue;
        const double *coef = rows.coef + static_cast<int64_t>(a) * n;
        for (int32_t j = 0; j < n; ++j) cut[j] += c * coef[j];
    }
    return 0;
}

namespace {

// What every candidate of a derivation reads: the active linear rows dense,
// the columns of the Gomory row (the variables, then one activity column
// per active row) and the point over them.
struct CandidateRows {
    // The pointers lead into work arrays of barrierPostprocess_GGMI and the barrier point, so the
    // record is valid only during that call.
    GmiBarrierRows rows;
    GmiColumns columns;
    const double *full;  // [n + A]
    const double *x;     // [n]
};

// The cut of the row identity y^T (A x - r) = 0 over the active linear
// rows, stored when it cuts off the barrier point: kCut or kNoCut.
int cutFromMultipliers(VR_context *vc, const CandidateRows &c, const double *y, double *t, double *cut)
{
    const int32_t n = c.rows.n, A = c.rows.count, width = n + A;
    // t becomes the row over variables and activities: y^T A on the first n entries and -y[a] on
    // each activity column.
    std::fill(t, t + width, 0.0);
    for (int32_t a = 0; a < A; ++a) {
        const double *row = c.rows.coef + static_cast<int64_t>(a) * n;
        for (int32_t j = 0; j < n; ++j) t[j] += y[a] * row[j];
        t[n + a] = -y[a];
    }
    // full holds each activity as a_a.x, so value is zero up to rounding; the computed number is
    // passed on so that the row and its value agree at the point.
    double value = 0.0, rhs = 0.0;
    for (int32_t j = 0; j < width; ++j) value += t[j] * c.full[j];
    if (generateCutPre_GGMI(vc, c.rows, t, c.columns, cut, value, &rhs) != 0) return kNoCut;
    if (sparsify_GGMI(vc, cut, &rhs) != 0) return kNoCut;
    // Measured after sparsify_GGMI, which may change both cut and rhs. The cut reads cut.x <= rhs,
    // and the point must exceed rhs by a relative 1e-9, so by 5e-8 for rhs 50. The negated
    // comparison also rejects a NaN.
    double at = 0.0;
    for (int32_t j = 0; j < n; ++j) at += cut[j] * c.x[j];
    if (!(at - rhs > 1e-9 * std::max(1.0, std::fabs(rhs)))) return kNoCut;
    cutStoreAppend(vc, VRN_CUTSTORE_GOMORY, cut, rhs);
    return kCut;
}

// Derivation with the inverse-basis rows of the last KKT factor; kNoFactor
// when the first solve finds no factor (nothing stored then).
constexpr int kNoFactor = 3;
// Tries each fractional integer column in turn with one solve on the existing factor, and stores
// at most one cut for each. The returned status is that of the last column handled, and cuts
// stored earlier stay in the store. The caller must have checked that the barrier work exists.
int kktDerivation(VR_context *vc, const CandidateRows &c, const int32_t *marked, const int32_t *types,
                  DependentRows *dep)
{
    BarrierWork *w = barrierSolvedWork(vc);
    const int32_t n = c.rows.n, A = c.rows.count, width = n + A;
    const double inf = vc->opt.bndrange, *lo = vc->pre_var_lobnds, *up = vc->pre_var_upbnds;
    VrnWork<int32_t> candidate(vc, n), basic(vc, n);
    for (int32_t j = 0; j < n; ++j) candidate[j] = types[j] != VRN_VARTYPE_CONTINUOUS && gmiFractional(c.x[j]);
    BasisBalance bal;
    // bal is released on every way out, the failed balance included.
    if (barrierBasisBalance(vc, marked, candidate.data(), basic.data(), &bal) != 0) {
        basisBalanceRelease(&bal);
        return kNotApplicable;
    }
    // A non-basic column with no finite bound has no bound to rest on. When the balance is
    // GMI_BASIS_MORE_BASIC, one such column rules out every candidate.
    bool freeNonbasic = false;
    for (int32_t j = 0; j < n; ++j) freeNonbasic |= !basic[j] && !(lo[j] > -inf) && !(up[j] < inf);
    VrnWork<double> r(vc, static_cast<int64_t>(w->dim) + w->numConsTotal), y(vc, A), t(vc, width), cut(vc, width);
    int result = kNoCandidate;
    bool first = true;
    for (int32_t k = 0; k < n; ++k) {
        if (types[k] == VRN_VARTYPE_CONTINUOUS || !gmiFractional(c.x[k])) continue;
        if (!candidate[k] || !basic[k]) {
            // Made non-basic by the balance, or in no active row.
            result = kNoCut;
            continue;
        }
        if ((!(lo[k] > -inf) && !(up[k] < inf)) || (bal.kind == GMI_BASIS_MORE_BASIC && freeNonbasic)) {
            result = kFreeCandidate;
            continue;
        }
        const int rc = barrierComputeInverseBasisRow(vc, k, &bal, r.data(), dep);
        // Only the first solve may hand over to the other derivation, as nothing has been stored
        // by then. A later missing factor just counts as no cut for that column.
        if (rc == GMI_ROW_NO_FACTOR && first) {
            basisBalanceRelease(&bal);
            return kNoFactor;
        }
        first = false;
        if (rc == GMI_ROW_SINGULAR) {
            result = kNotApplicable;
            break;
        }
        if (rc != GMI_ROW_OK) {
            result = kNoCut;
            continue;
        }
        // The multipliers of the active linear rows, signed so that the
        // candidate's own coefficient is positive.
        double own = 0.0;
        // Row multipliers follow the dim primal entries of r and are in barrier row order, hence
        // the way through colMap.
        for (int32_t a = 0; a < A; ++a) {
            y[a] = r[w->dim + w->colMap[c.rows.row[a]]];
            own += y[a] * c.rows.coef[static_cast<int64_t>(a) * n + k];
        }
        if (own < 0.0)
            for (int32_t a = 0; a < A; ++a) y[a] = -y[a];
        result = cutFromMultipliers(vc, c, y.data(), t.data(), cut.data());
    }
    basisBalanceRelease(&bal);
    return result;
}

}  // namespace

// Derives Gomory cuts at the barrier point and appends them to the cut store. The active linear
// rows are gathered densely, then the multipliers come from the last KKT factor or, if there is
// none, from normal equations on an estimated basis. Returns one of the codes at the top.
int barrierPostprocess_GGMI(VR_context *vc)
{
    BarrierWork *w = barrierSolvedWork(vc);
    if (w == nullptr) return kNotApplicable;
    // Both derivations know only variables and ordinary rows, so any cone, penalty, relaxation or
    // extra row rules them out.
    if (w->numCones > 0 || w->numConicQuad > 0 || w->numConicAux > 0 || w->numPenRows > 0 || w->numRelax > 0 ||
        w->numExtraRows > 0)
        return kNotApplicable;
    if (gmiUserScaling(vc)) return kNoCandidate;
    const int32_t n = vc->pre_num_vars, m = vc->pre_num_cons;
    const double *x = w->z, inf = vc->opt.bndrange;
    const double *lo = vc->pre_var_lobnds, *up = vc->pre_var_upbnds;
    VrnWork<int32_t> types(vc, n), active(vc, m), marked(vc, m);
    gmiSolverTypes(vc, types.data());
    int32_t candidates = 0;
    for (int32_t j = 0; j < n; ++j) candidates += types[j] != VRN_VARTYPE_CONTINUOUS && gmiFractional(x[j]);
    if (candidates == 0) return kNoCandidate;

    DependentRows dep;
    barrierActivities(vc, active.data(), &dep, VRN_ACTIVITY_GOMORY);
    // Keeps the plain marks for the basis balance, nonlinear rows included, before active is
    // reused below for positions.
    std::copy(active.data(), active.data() + m, marked.data());
    // The active linear rows, dense.
    int32_t A = 0;
    // active now holds the 1-based position in the dense matrix, 0 for rows outside it: marks 1,
    // 0, 1 on linear rows become 1, 0, 2 with A = 2.
    for (int32_t i = 0; i < m; ++i) {
        const bool linear = vc->pre_con_types == nullptr || vc->pre_con_types[i] == kLinearRow;
        if (active[i] && linear)
            active[i] = 1 + A++;
        else
            active[i] = 0;
    }
    if (A > kMaxActiveRows) {
        dependentRowsRelease(&dep);
        return kNotApplicable;
    }
    const int32_t width = n + A;
    VrnWork<int32_t> rowOf(vc, A), basicAt(vc, n), ipvt(vc, std::max(A, n));
    VrnWork<double> coef(vc, static_cast<int64_t>(A) * n);
    for (int32_t i = 0; i < m; ++i)
        if (active[i]) rowOf[active[i] - 1] = i;
    // Adding rather than assigning sums repeated entries of the same row and column.
    for (int64_t k = 0; k < vc->pre_jac_nnz; ++k) {
        const int32_t a = active[vc->pre_jac_index_cons[k]];
        if (a) coef[static_cast<int64_t>(a - 1) * n + vc->pre_jac_index_vars[k]] += vc->pre_jac_values[k];
    }
    VrnWork<double> clo(vc, width), cup(vc, width), full(vc, width), t(vc, width), cut(vc, width), y(vc, A);
    VrnWork<int32_t> integral(vc, width);
    for (int32_t j = 0; j < n; ++j) {
        clo[j] = lo[j] > -inf ? lo[j] : -inf;
        cup[j] = up[j] < inf ? up[j] : inf;
        integral[j] = types[j] != VRN_VARTYPE_CONTINUOUS;
        full[j] = x[j];
    }
    // The activity is summed from the dense row, not taken from the barrier work, so that y^T (A x
    // - r) vanishes at the point in cutFromMultipliers.
    for (int32_t a = 0; a < A; ++a) {
        const int32_t i = rowOf[a];
        clo[n + a] = vc->pre_con_lobnds[i] > -inf ? vc->pre_con_lobnds[i] : -inf;
        cup[n + a] = vc->pre_con_upbnds[i] < inf ? vc->pre_con_upbnds[i] : inf;
        double s = 0.0;
        for (int32_t j = 0; j < n; ++j) s += coef[static_cast<int64_t>(a) * n + j] * x[j];
        full[n + a] = s;
    }
    const CandidateRows rows{GmiBarrierRows{A, n, rowOf.data(), coef.data()},
                             GmiColumns{clo.data(), cup.data(), integral.data(), full.data()}, full.data(), x};
    // Each fractional column stores at most one cut, so candidates is enough room.
    cutStoreReserve(vc, VRN_CUTSTORE_GOMORY, candidates);
    if (A > 0 && barrierInverseRowsReady(vc)) {
        const int rc = kktDerivation(vc, rows, marked.data(), types.data(), &dep);
        // Any other answer is final, even when no cut came out; kNoFactor guarantees that nothing
        // was stored, so the estimate below cannot add to cuts of the first derivation.
        if (rc != kNoFactor) {
            dependentRowsRelease(&dep);
            return rc;
        }
    }
    dependentRowsRelease(&dep);

    // Without a usable KKT factor: the basis estimated at the point (away
    // from the bounds and in an active row) and the row multipliers y from
    // its normal equations, factored once.
    int32_t B = 0;
    for (int32_t j = 0; j < n; ++j) {
        basicAt[j] = -1;
        if (nearBound(x[j], lo[j], up[j], inf)) continue;
        bool inRow = false;
        for (int32_t a = 0; a < A && !inRow; ++a) inRow = coef[static_cast<int64_t>(a) * n + j] != 0.0;
        if (inRow) basicAt[j] = B++;
    }
    // M (A x B) the active rows on the basic columns. With at least as many
    // rows as basic columns y = M w, (M^T M) w = e_k; with fewer,
    // (M M^T) y = M e_k.
    const bool tall = A >= B;
    // Taking the smaller of A and B keeps the system small. For M = (1, 2)^T, M^T M = 5, w = 0.2
    // and y = (0.2, 0.4), which gives y^T M = 1 exactly. For M = (2, 3) and the first column, M
    // M^T = 13 and y = 2/13, which meets e_k only in the least-squares sense.
    const int32_t order = tall ? B : A;
    VrnWork<double> gram(vc, static_cast<int64_t>(order) * order), rhsw(vc, std::max(order, 1));
    VrnWork<int32_t> basicVar(vc, B);
    for (int32_t j = 0; j < n; ++j)
        if (basicAt[j] >= 0) basicVar[basicAt[j]] = j;
    auto M = [&](int32_t a, int32_t b) { return coef[static_cast<int64_t>(a) * n + basicVar[b]]; };
    for (int32_t p = 0; p < order; ++p)
        for (int32_t q = 0; q < order; ++q) {
            double s = 0.0;
            if (tall)
                for (int32_t a = 0; a < A; ++a) s += M(a, p) * M(a, q);
            else
                for (int32_t b = 0; b < B; ++b) s += M(p, b) * M(q, b);
            // The matrix is symmetric, so filling it by rows or by columns gives the solver the
            // same data.
            gram[static_cast<int64_t>(p) * order + q] = s;
        }
    int info = 0;
    if (order > 0) {
        cdgefa(vc, gram.data(), order, order, ipvt.data(), &info);
        // A zero pivot means dependent rows or columns, and the solves would divide by it. Nothing
        // has been stored yet and dep is already released.
        if (info != 0) return kNotApplicable;
    }
    int result = kNoCandidate;
    for (int32_t k = 0; k < n; ++k) {
        if (types[k] == VRN_VARTYPE_CONTINUOUS || !gmiFractional(x[k])) continue;
        if (!(lo[k] > -inf) && !(up[k] < inf)) {
            result = kFreeCandidate;
            continue;
        }
        // The column lies near a bound or in no active row, so it has no place in the estimated
        // basis.
        if (basicAt[k] < 0 || order == 0) {
            result = kNoCut;
            continue;
        }
        // cdgesl overwrites the right-hand side with the solution, so it is rebuilt for each
        // column, while the factors in gram are reused.
        std::fill(rhsw.data(), rhsw.data() + order, 0.0);
        if (tall) {
            rhsw[basicAt[k]] = 1.0;
        } else {
            for (int32_t a = 0; a < A; ++a) rhsw[a] = M(a, basicAt[k]);
        }
        cdgesl(vc, gram.data(), order, order, ipvt.data(), rhsw.data(), 0);
        // In the tall case the solution is w and y = M w; otherwise the solution is already y.
        for (int32_t a = 0; a < A; ++a) {
            double s = 0.0;
            if (tall)
                for (int32_t b = 0; b < B; ++b) s += M(a, b) * rhsw[b];
            else
                s = rhsw[a];
            y[a] = s;
        }
        result = cutFromMultipliers(vc, rows, y.data(), t.data(), cut.data());
    }
    return result;
}

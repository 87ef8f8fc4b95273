// The KKT system of the working set (see as_kkt.h).
#include "active/as_kkt.h"

#include <algorithm>

#include "active/active_work.h"
#include "active/as_arrays.h"
#include "active/as_debug.h"
#include "active/as_augsys.h"
#include "core/context.h"
#include "factor/linsys.h"

namespace {

using asarrays::grow;
using asarrays::matrixOf;
using asarrays::release;

// Builds the KKT matrix of the working set as an upper triangle, factors it and solves with it.
// One record in the work area carries everything between the calls. slqpKKTform collects unsorted
// triplets and sorts them by rows, slqpKKTfactor hands those arrays to the sparse solver, and
// slqpKKTsolve reuses both the arrays and the factor. Each form overwrites the previous matrix,
// Hessian-only forms included, so a full form and a factorisation have to precede a solve. With
// the dense QR solver no entries are formed and the factorisation goes to slqpFactorJac.
AsKktSystem *kktOf(VR_context *vc) { return asarrays::recordOf(vc, &ActiveWork::kkt); }

void reserve(VR_context *vc, AsKktSystem &k, int64_t nnz, int32_t N)
{
    // Capacities only rise, so a smaller system reuses the arrays. Nothing old has to survive a
    // growth, because every form rewrites the entries from the start.
    if (nnz > k.capNnz) {
        for (int32_t **p : {&k.rows, &k.cols, &k.tRows, &k.tCols}) grow(vc, *p, nnz);
        grow(vc, k.values, nnz);
        grow(vc, k.tValues, nnz);
        grow(vc, k.order, nnz);
        k.capNnz = nnz;
    }
    // One more than N, because rowStart has a closing entry and bucket is indexed by one-based
    // columns up to N.
    if (N + 1 > k.capN) {
        grow(vc, k.rowStart, N + 1);
        grow(vc, k.bucket, N + 1);
        for (double **v : {&k.saved, &k.accum, &k.best, &k.resid}) grow(vc, *v, N + 1);
        k.capN = N + 1;
    }
}

// The entries in the order of the layout (one-based, i <= j) into the
// unsorted triplets; returns their count and sets the Hessian-part count.
int64_t collect(VR_context *vc, AsKktSystem &k, double s, double delta)
{
    const int32_t n = k.n;
    int64_t t = 0;
    // Takes zero-based indices in either order and stores the upper-triangle position one-based:
    // the pair (4, 1) becomes row 2, column 5.
    auto put = [&k, &t](int32_t i, int32_t j, double v) {
        k.tRows[t] = std::min(i, j) + 1;
        k.tCols[t] = std::max(i, j) + 1;
        k.tValues[t] = v;
        ++t;
    };
    // bucket[j] marks a diagonal entry of variable j.
    std::fill(k.bucket, k.bucket + n, 0);
    // The shift goes onto a diagonal entry where it is stored, which counts on at most one such
    // entry per variable.
    for (int64_t e = 0; e < vc->pre_hess_nnz; ++e) {
        const int32_t i = vc->pre_hess_index_vars1[e], j = vc->pre_hess_index_vars2[e];
        if (i == j) k.bucket[i] = 1;
        put(i, j, vc->pre_hess_values[e] + (i == j ? s : 0.0));
    }
    // The quasi-Newton matrices carry their own diagonal; the stored
    // Hessians may lack some, and then the shift would miss those variables.
    if (vc->hessopt_used == VR_HESSOPT_EXACT || vc->hessopt_used == VRN_HESSOPT_GAUSS_NEWTON)
        for (int32_t j = 0; j < n; ++j)
            if (!k.bucket[j]) put(j, j, s);
    // Taken before the working-set entries are added. It is only a count: after placeByRows the
    // Hessian entries no longer lie together.
    k.hessNnz = t;
    if (k.hessianOnly) return t;
    const ActiveWork *w = activeWork(vc);
    // Swapping column and row stores A_W transposed, which lies in the upper triangle. With n = 5,
    // working-set row 2 and column 3 give matrix row 3, column 7.
    for (int64_t e = 0; e < asWork(vc).ws.entries; ++e) put(w->wsCols[e] - 1, n + w->wsRows[e] - 1, w->wsValues[e]);
    for (int32_t r = 0; r < k.W; ++r) put(n + r, n + r, -delta);
    return t;
}

// Places the t collected entries by rows with ascending columns: a stable
// bucket pass by column, then one by row in that order.
void placeByRows(AsKktSystem &k, int64_t t)
{
    const int32_t N = k.N;
    std::fill(k.bucket, k.bucket + N + 1, 0);
    for (int64_t e = 0; e < t; ++e) ++k.bucket[k.tCols[e]];
    for (int32_t c = 1; c <= N; ++c) k.bucket[c] += k.bucket[c - 1];
    // Going backwards with a decrement first keeps entries of equal column in their collected
    // order. Afterwards order lists the entries by ascending column.
    for (int64_t e = t - 1; e >= 0; --e) k.order[--k.bucket[k.tCols[e]]] = e;
    std::fill(k.rowStart, k.rowStart + N + 1, 0);
    for (int64_t e = 0; e < t; ++e) ++k.rowStart[k.tRows[e]];
    // Counts were stored at the one-based row number, so the running sum started at 1 turns slot i
    // into the start of zero-based row i. Row counts 2, 0, 1 give 1, 3, 3, 4; an empty row has
    // equal neighbours.
    k.rowStart[0] = 1;
    for (int32_t i = 1; i <= N; ++i) k.rowStart[i] += k.rowStart[i - 1];
    // bucket[i] becomes the next free slot of row i (zero-based positions).
    for (int32_t i = 0; i < N; ++i) k.bucket[i] = k.rowStart[i] - 1;
    // Visiting the entries by ascending column is what leaves each row sorted. Entries at the same
    // position stay separate and adjacent; they are not summed.
    for (int64_t q = 0; q < t; ++q) {
        const int64_t e = k.order[q];
        const int64_t p = k.bucket[k.tRows[e] - 1]++;
        k.rows[p] = k.tRows[e];
        k.cols[p] = k.tCols[e];
        k.values[p] = k.tValues[e];
    }
    k.nnz = t;
}

void form(VR_context *vc, AsKktSystem &k, double s)
{
    const double delta = k.hessianOnly ? 0.0 : slqpKKTregValue(vc);
    auto &aw = asWork(vc);
    // An upper bound: n allows for a diagonal entry added for every variable, though collect may
    // add fewer.
    const int64_t cap = vc->pre_hess_nnz + k.n + (k.hessianOnly ? 0 : aw.ws.entries + k.W);
    reserve(vc, k, cap, k.N);
    placeByRows(k, collect(vc, k, s, delta));
    if (k.zeroBased)
        for (int64_t p = 0; p < k.nnz; ++p) {
            k.rows[p] -= 1;
            k.cols[p] -= 1;
        }
    // Records the delta that is really in the matrix; a Hessian-only form leaves the recorded
    // value alone.
    if (!k.hessianOnly) aw.sys.augRegValue = delta;
}

}  // namespace

void asKktSystemDestroy(VR_context *vc, AsKktSystem **kkt)
{
    AsKktSystem *k = *kkt;
    *kkt = nullptr;
    // The caller's pointer is already null here, so a second call does nothing.
    if (!k) return;
    vrnLinsysDestroy(vc, &k->solver);
    release(k->rowStart);
    for (int32_t **p : {&k->rows, &k->cols, &k->tRows, &k->tCols}) release(*p);
    for (double **p : {&k->values, &k->tValues, &k->saved, &k->accum, &k->best, &k->resid}) release(*p);
    release(k->bucket);
    release(k->order);
    // The record is destroyed by hand and its memory returned through vrn_free, so it must not be
    // released with delete.
    k->~AsKktSystem();
    void *raw = k;
    vrn_free(&raw);
}

AsKktSystem *slqpKKTsystem(VR_context *vc)
{
    const ActiveWork *w = activeWork(vc);
    return w ? w->kkt : nullptr;
}

double slqpKKTregValue(VR_context *vc)
{
    auto &aw = asWork(vc);
    // The reform flag lets the retry in slqpKKTfactor get a nonzero delta while the count is still
    // 1 or 2.
    if (aw.sys.kktRegularizations <= 2 && !aw.sys.kktReform) return 0.0;
    return slqpRegularisation(vc);
}

void slqpKKTform(VR_context *vc, int hessianOnly, int zeroBased, double s)
{
    AsKktSystem &k = *kktOf(vc);
    k.hessianOnly = hessianOnly != 0;
    k.zeroBased = k.hessianOnly && zeroBased != 0;
    // Kept because slqpKKTfactor may have to form the same matrix again.
    k.shift = s;
    k.n = vc->pre_num_vars;
    k.W = k.hessianOnly ? 0 : vc->act_lp_stats[0];
    k.N = k.n + k.W;
    if (vc->linsolver_used == VR_LINSOLVER_DENSEQR) {
        k.nnz = k.hessNnz = 0;
        return;
    }
    form(vc, k, s);
    // The values have changed, so an existing factor no longer belongs to the matrix. On the first
    // form there is no solver yet; slqpKKTfactor makes it.
    if (k.solver) vrnLinsysInvalidate(k.solver);
}

int slqpKKTfactor(VR_context *vc)
{
    AsKktSystem &k = *kktOf(vc);
    // Cleared first, so that an early return leaves no result of an earlier factorisation marked
    // as valid.
    k.negEigs = 0;
    k.valid = false;
    auto &aw = asWork(vc);
    aw.sys.kktNegEigs = 0;
    if (vc->linsolver_used == VR_LINSOLVER_DENSEQR) {
        const int rc = slqpFactorJac(vc);
        k.valid = rc == 0;
        return rc;
    }
    int rc = slqpLinsysEnsure(vc, 1, &k.solver, &k.solverCode);
    if (rc != 0) return rc;
    bool singular = false;
    const AsPhaseProfile profile{AS_PROF_KKT_ANALYSE, AS_PROF_KKT_FACTOR};
    rc = slqpLinsysFactor(vc, k.solver, matrixOf(k), &singular, &profile);
    if (rc != 0) return rc;
    // Once the count has reached 3, slqpKKTregValue supplies the regularisation without the reform
    // flag, so no retry is made. The third singular matrix is thus the last one to be formed again
    // here.
    if (singular && aw.sys.kktRegularizations <= 2) {
        aw.sys.kktRegularizations += 1;
        aw.sys.kktReform = 1;
        // Only a threshold of zero or less is replaced; a positive one is kept.
        if (vrnLinsysPivotThreshold(k.solver) <= 0.0) vrnLinsysSetPivotThreshold(k.solver, 1e-15);
        slqpDebugPrintf(vc, "*** Singular KKT matrix: pivot = %e, regularize_kkt = %d\n",
                        vrnLinsysPivotThreshold(k.solver), aw.sys.kktRegularizations);
        form(vc, k, k.shift);
        // Dropped at once, so that later forms depend on the count alone.
        aw.sys.kktReform = 0;
        vrnLinsysInvalidate(k.solver);
        rc = slqpLinsysFactor(vc, k.solver, matrixOf(k), &singular, &profile);
            if (rc != 0) return rc;
    }
    const VrnLinsysFactorInfo &info = vrnLinsysInfo(k.solver);
    // A pivot failure clears valid but the eigenvalue count is still returned, so a caller must
    // look at valid to know whether the factor can be used.
    k.valid = info.valid && !info.pivotFailure;
    k.negEigs = info.negEigs;
    aw.sys.kktNegEigs = static_cast<int32_t>(info.negEigs);
    return static_cast<int>(info.negEigs);
}

int slqpKKTsolve(VR_context *vc, double *rhs, int maxRefine, int /*tag*/)
{
    // The matrix is passed along with the factor for the refinement, so the record must not be
    // formed anew between factoring and solving.
    AsKktSystem &k = *kktOf(vc);
    return slqpRefinedSolve(vc, k.solver, matrixOf(k), AsRefineWork{k.saved, k.accum, k.best, k.resid}, rhs, maxRefine);
}

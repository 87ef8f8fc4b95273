// Linear equality rows that are combinations of other linear equalities,
// right-hand sides included, found as zero pivots of the symmetric matrix
// [[0, M^T], [M, 0]] with M = [A | b] (the rows and their right-hand
// sides), and removed from the solver problem. The right-hand sides are the
// shifted bounds: row constants and fixed variables moved to the right, so
// that rows which only agree before the shift are never taken as dependent.
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "factor/linsys.h"
#include "model/problem_checks.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_sparse.h"

namespace {

}  // namespace

int32_t detectLinearDependenciesViaLDL(VR_context *vc, Presolve *ps, int32_t *depFlag, int32_t)
{
    const int32_t m = vc->num_cons;
    const SparseStorage *R = ps->rowJac;
    std::vector<int32_t> conOf;
    for (int32_t i = 0; i < m; ++i)
        if (vc->con_types[i] == VR_CONTYPE_LINEAR && vc->con_removed[i] == 0 &&
            vc->con_struct_types[i] == VRN_BND_EQUAL)
            conOf.push_back(i);
    std::vector<double> up(static_cast<size_t>(m)), lo(static_cast<size_t>(m));
    std::vector<int32_t> kind(static_cast<size_t>(m));
    updateBounds(vc, ps, up.data(), lo.data(), kind.data());
    std::vector<int32_t> colOf(static_cast<size_t>(vc->num_vars), -1);
    int32_t C = 0;
    for (int32_t con : conOf)
        for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
            const int32_t j = R->indices[p];
            if (j >= 0 && vc->var_removed[j] == 0 && colOf[j] < 0) colOf[j] = C++;
        }
    const int32_t nRows = static_cast<int32_t>(conOf.size());
    const int32_t N = C + 1 + nRows;
    // K in coordinates, one-based, lower triangle: row C + 2 + r holds row
    // r's coefficients and, in column C + 1, its shifted right-hand side.
    std::vector<int32_t> rows, cols;
    std::vector<double> values;
    for (int32_t r = 0; r < nRows; ++r) {
        const int32_t con = conOf[r];
        for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
            const int32_t j = R->indices[p];
            if (j < 0 || vc->var_removed[j] != 0) continue;
            rows.push_back(C + 2 + r);
            cols.push_back(1 + colOf[j]);
            values.push_back(R->values[p]);
        }
        if (lo[con] != 0.0) {
            rows.push_back(C + 2 + r);
            cols.push_back(C + 1);
            values.push_back(lo[con]);
        }
    }
    if (depFlag != nullptr)
        for (int32_t i = 0; i < m; ++i) depFlag[i] = 0;
    // Without a linear equality, or when none has a coefficient or a
    // right-hand side left, there is no dependency to find (and no matrix
    // to factor: an empty one carries neither rows nor row starts).
    if (vc->linsolver_used > VR_LINSOLVER_MA57 || values.empty()) return 0;
    VrnLinsysSettings set;
    set.pivotTol = vc->opt.linsolver_pivottol;
    set.inertiaCheck = true;
    VrnLinsysMatrix K;
    K.n = N;
    K.numPrimal = N;
    K.nnz = static_cast<int64_t>(values.size());
    K.rows = rows.data();
    K.cols = cols.data();
    K.values = values.data();
    VrnLinsys *ls = nullptr;
    int rc = vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, set, &ls);
    if (rc == VRN_LS_OK) rc = vrnLinsysInit(vc, ls, K);
    if (rc == VRN_LS_OK) rc = vrnLinsysFactor(vc, ls, K, N);
    std::vector<int32_t> zero(static_cast<size_t>(N));
    const int32_t nZero = rc == VRN_LS_OK && ls != nullptr ? vrnLinsysZeroPivots(ls, zero.data(), N) : -1;
    vrnLinsysDestroy(vc, &ls);
    if (rc == VR_RC_OUT_OF_MEMORY) vrn_unwind(vc, rc);
    int32_t removed = 0;
    for (int32_t k = 0; k < nZero; ++k) {
        // Zero pivots on a variable or the right-hand side remove nothing.
        const int32_t r = zero[k] - (C + 1);
        if (r < 0) continue;
        const int32_t con = conOf[r];
        vc->con_removed[con] = 1;
        if (depFlag != nullptr) depFlag[con] = 1;
        ++removed;
    }
    return removed;
}

int32_t detectLinearDependenciesViaSparseQR() { return 0; }
void detectLinearDependenciesViaSparseQR_MKL() {}

#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"

namespace {

// Where the solver-Jacobian entry of constraint kind `kind` goes: block 1
// (equalities), block 2 (other rows) or nowhere (cone rows, made apart).
bool placeOf(int32_t kind, int64_t &nextEq, int64_t &nextIneq, int64_t &place)
{
    if (kind == BAR_KIND_EQUAL) {
        place = nextEq++;
        return true;
    }
    if (kind == BAR_KIND_CONE || kind == BAR_KIND_CONIC_QUAD) return false;
    place = nextIneq++;
    return true;
}

}  // namespace

void barrierJacInit(VR_context *vc, BarrierWork *w)
{
    for (int32_t j = 0; j < w->dim; ++j) w->colCount[j] = 0;
    int64_t nextEq = 0, nextIneq = w->nnzEq, place = 0;
    for (int64_t p = 0; p < vc->pre_jac_nnz; ++p) {
        const int32_t c = vc->pre_jac_index_cons[p];
        if (!placeOf(vc->pre_con_bnd_type[c], nextEq, nextIneq, place)) continue;
        w->jacRow[place] = w->colMap[c];
        w->jacCol[place] = vc->pre_jac_index_vars[p];
    }
    int64_t e = w->nnzEq + w->nnzIneq;
    auto put = [&](int32_t row, int32_t col) {
        w->jacRow[e] = row;
        w->jacCol[e++] = col;
    };
    const int32_t NR = w->numRows, F = w->numExtraRows, NX = w->numX, I = w->numSlacks;
    if (w->relaxEq)
        for (int32_t i = 0; i < w->numRelax; ++i) put(i, w->numXPen + i);
    for (int32_t j = 0; j < F; ++j) put(NR + j, w->fixedVar[j]);
    for (int32_t j = 0; j < w->numExtraVars; ++j) put(NR + F + j, w->boundVar[j]);
    for (int32_t i = w->numEq; i < NR - w->numConicAux; ++i) put(i, NX + (i - w->numEq));
    for (int32_t j = 0; j < w->numExtraVars; ++j) put(NR + F + j, NX + I + w->numConeVars + j);
    w->nnz = e;
    for (int64_t q = 0; q < e; ++q) ++w->colCount[w->jacCol[q]];
    w->colStart[0] = 0;
    for (int32_t j = 0; j < w->dim; ++j) w->colStart[j + 1] = w->colStart[j] + w->colCount[j];
}

int barrierFormGA(VR_context *vc, BarrierWork *w, const double *z, const double *g, const double *J, double mu,
                  double *gradOut, double *jacOut)
{
    const int32_t n = w->n;
    double gnorm = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        if (!std::isfinite(g[j])) {
            vrn_printf(vc, "\nERROR: Objective gradient undefined at current point.\n");
            vrn_printf(vc, "       No further progress can be made.\n");
            return VR_RC_EVAL_ERR;
        }
        gradOut[j] = g[j];
        gnorm = std::fmax(gnorm, std::fabs(g[j]));
    }
    if (w->penActive)
        for (int32_t j = 0; j < n; ++j) gradOut[j] = vc->bar_relax_active ? 0.0 : gradOut[j] * w->objWeight;
    for (int32_t j = n; j < w->numXPen; ++j) gradOut[j] = w->penParam;
    for (int32_t j = w->numXPen; j < w->dim; ++j) gradOut[j] = 0.0;
    int64_t nextEq = 0, nextIneq = w->nnzEq, place = 0;
    for (int64_t p = 0; p < vc->pre_jac_nnz; ++p) {
        const int32_t c = vc->pre_jac_index_cons[p];
        if (!placeOf(vc->pre_con_bnd_type[c], nextEq, nextIneq, place)) continue;
        if (!std::isfinite(J[p])) {
            vrn_printf(vc, "\nERROR: Jacobian undefined at current point.\n");
            vrn_printf(vc, "       No further progress can be made.\n");
            return VR_RC_EVAL_ERR;
        }
        jacOut[place] = w->rowSide[w->colMap[c]] == BAR_SIDE_UPPER ? -J[p] : J[p];
    }
    int64_t e = w->nnzEq + w->nnzIneq;
    const int32_t NX = w->numX, I = w->numSlacks, NR = w->numRows, F = w->numExtraRows;
    if (w->relaxEq)
        for (int32_t i = 0; i < w->numRelax; ++i) jacOut[e++] = -1.0;
    for (int32_t j = 0; j < F; ++j) jacOut[e++] = 1.0;
    for (int32_t j = 0; j < w->numExtraVars; ++j) jacOut[e++] = w->rowSide[NR + F + j] == BAR_SIDE_UPPER ? -1.0 : 1.0;
    const double big = vc->opt.bndrange;
    for (int32_t k = 0; k < I; ++k) {
        gradOut[NX + k] = -mu;
        // A row without finite sides keeps its value (no slack in c_b), so
        // its slack has no coefficient.
        const int32_t row = w->numEq + k;
        const bool open = !(w->rowLo[row] > -big) && !(w->rowUp[row] < big);
        jacOut[e++] = open ? 0.0 : -z[NX + k];
    }
    const int32_t slack0 = NX + I + w->numConeVars;
    for (int32_t j = 0; j < w->numExtraVars; ++j) {
        gradOut[slack0 + j] = -mu;
        jacOut[e++] = -z[slack0 + j];
    }
    w->gradNorm = gnorm;
    for (int32_t r = 0; r < w->numConsTotal; ++r) w->rowNorms2[r] = 0.0;
    for (int64_t q = 0; q < e; ++q) w->rowNorms2[w->jacRow[q]] += jacOut[q] * jacOut[q];
    return 0;
}

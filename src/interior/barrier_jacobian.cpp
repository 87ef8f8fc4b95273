/*
 * Lays out and fills the sparse Jacobian and the gradient of the barrier problem. barrierJacInit
 * records the row and column of each entry; barrierFormGA later writes only values, block by block
 * in the same order, so a change to one needs the same change in the other. barrierComputeGA
 * evaluates the derivatives, rejects undefined ones and calls barrierFormGA. barrierRowNorms2 and
 * formCauchyRHS then combine the values in jacValues with the stored indices.
 */
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "interior/barrier_report.h"
#include "interior/barrier_pairs.h"
#include "interior/barrier_work.h"
#include "interior/cone_barrier.h"
#include "interior/cone_quad.h"
#include "interior/penalty_barrier.h"
#include "interior/restoration_prox.h"
#include "interior/dense_qr_route.h"
#include "eval/eval.h"
#include "eval/space.h"

namespace {

// Where the solver-Jacobian entry of constraint kind `kind` goes: block 1
// (equalities), block 2 (other rows) or nowhere (cone rows, made apart).
bool placeOf(int32_t kind, int64_t &nextEq, int64_t &nextIneq, int64_t &place)
{
    // Both counters advance across calls, so callers have to pass the entries in one fixed order.
    // Starting at 0 and nnzEq = 2, kinds equality, inequality, cone, equality give places 0, 2,
    // none, 1.
    if (kind == BAR_KIND_EQUAL) {
        place = nextEq++;
        return true;
    }
    if (kind == BAR_KIND_CONE || kind == BAR_KIND_CONIC_QUAD) return false;
    place = nextIneq++;
    return true;
}

// Squared two-norm of every barrier Jacobian row.
void rowNormsSquared(const BarrierWork *w, const double *jac, double *out)
{
    for (int32_t r = 0; r < w->numConsTotal; ++r) out[r] = 0.0;
    for (int64_t q = 0; q < w->nnz; ++q) out[w->jacRow[q]] += jac[q] * jac[q];
}

// Name of application variable j, or null.
const char *varName(const VR_context *vc, int32_t j)
{
    return vc->var_names != nullptr ? vc->var_names[j] : nullptr;
}

// The first undefined value among the application gradient and Jacobian,
// reported; false when there is one.
bool applicationValuesDefined(VR_context *vc, const double *g, const double *jac)
{
    // A null array is skipped. The return code is set even when outlev silences the messages.
    const bool talk = vc->opt.outlev > 0;
    for (int32_t j = 0; j < vc->num_vars && g != nullptr; ++j) {
        if (std::isfinite(g[j])) continue;
        vc->s.return_code = VR_RC_EVAL_ERR;
        if (talk) {
            vrn_printf(vc, "\nERROR: Objective gradient element objGrad[%d]\n", j);
            if (varName(vc, j) != nullptr) vrn_printf(vc, "       (corresponding to named variable %s)\n", varName(vc, j));
            vrn_printf(vc, "       is undefined at the current point.\n");
            vrn_printf(vc, "       No further progress can be made.\n");
        }
        return false;
    }
    for (int64_t k = 0; k < vc->jac_nnz && jac != nullptr; ++k) {
        if (std::isfinite(jac[k])) continue;
        vc->s.return_code = VR_RC_EVAL_ERR;
        if (talk) {
            vrn_printf(vc, "\nERROR: Jacobian element jac[%lld] corresponding to\n", static_cast<long long>(k));
            barrierPrintRowColumn(vc, vc->con_names, vc->jac_index_cons[k], vc->var_names, vc->jac_index_vars[k]);
            vrn_printf(vc, "       is undefined at the current point.\n");
            vrn_printf(vc, "       No further progress can be made.\n");
        }
        return false;
    }
    return true;
}

}  // namespace

void barrierJacInit(VR_context *vc, BarrierWork *w)
{
    int64_t nextEq = 0, nextIneq = w->nnzEq, place = 0;
    for (int64_t p = 0; p < vc->pre_jac_nnz; ++p) {
        const int32_t c = vc->pre_jac_index_cons[p];
        if (!placeOf(vc->pre_con_bnd_type[c], nextEq, nextIneq, place)) continue;
        w->jacRow[place] = w->colMap[c];
        w->jacCol[place] = vc->pre_jac_index_vars[p];
    }
    // The helpers write indices here and values in barrierFormGA; each returns the next free
    // position, so the calls chain through e.
    int64_t e = coneMatrixEntries(w, w->jacRow, w->jacCol, nullptr, w->nnzEq + w->nnzIneq);
    e = conicQuadJacobian(w, nullptr, nullptr, e);
    auto put = [&](int32_t row, int32_t col) {
        w->jacRow[e] = row;
        w->jacCol[e++] = col;
    };
    const int32_t NR = w->numRows, F = w->numExtraRows, NX = w->numX, I = w->numSlacks;
    e = penaltyBarJacobian(w, w->jacRow, w->jacCol, nullptr, e);
    if (w->relaxEq)
        for (int32_t i = 0; i < w->numRelax; ++i) put(i, w->numXPen + i);
    e = conicQuadAuxColumns(w, nullptr, e);
    for (int32_t j = 0; j < F; ++j) put(NR + j, w->fixedVar[j]);
    for (int32_t j = 0; j < w->numExtraVars; ++j) put(NR + F + j, w->boundVar[j]);
    // One loop covers the inequality slacks and, directly after them, the cone variables;
    // barrierFormGA fills the same stretch with two loops, one writing -s (or 0) and one writing
    // -1.
    for (int32_t i = w->numEq; i < NR - w->numConicAux; ++i) put(i, NX + (i - w->numEq));
    for (int32_t j = 0; j < w->numExtraVars; ++j) put(NR + F + j, NX + I + w->numConeVars + j);
    w->nnz = e;
}

// A null jacOut asks for the gradient alone, and J is then not read. An undefined value returns
// VR_RC_EVAL_ERR with the outputs partly written; otherwise the result is 0.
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
        // The norm is taken from the unweighted gradient, before penalty, proximal and pair terms
        // change gradOut.
        gnorm = std::fmax(gnorm, std::fabs(g[j]));
    }
    if (w->penActive && proximalTermActive(vc, w))
        proximalityGradient(vc, w, z, gradOut);
    else if (w->penActive)
        for (int32_t j = 0; j < n; ++j) gradOut[j] = vc->bar_relax_active ? 0.0 : gradOut[j] * w->objWeight;
    // Comes after the weighting, which would otherwise scale the pair terms or wipe them out.
    barrierPairTerms(vc, w, z, gradOut);
    for (int32_t j = n; j < w->numXPen; ++j) gradOut[j] = w->penParam;
    for (int32_t j = w->numXPen; j < w->dim; ++j) gradOut[j] = 0.0;
    int64_t nextEq = 0, nextIneq = w->nnzEq, place = 0;
    for (int64_t p = 0; p < vc->pre_jac_nnz && jacOut != nullptr; ++p) {
        const int32_t c = vc->pre_jac_index_cons[p];
        if (!placeOf(vc->pre_con_bnd_type[c], nextEq, nextIneq, place)) continue;
        if (!std::isfinite(J[p])) {
            vrn_printf(vc, "\nERROR: Jacobian undefined at current point.\n");
            vrn_printf(vc, "       No further progress can be made.\n");
            return VR_RC_EVAL_ERR;
        }
        jacOut[place] = w->rowSide[w->colMap[c]] == BAR_SIDE_UPPER ? -J[p] : J[p];
    }
    const int32_t NX = w->numX, I = w->numSlacks, NR = w->numRows, F = w->numExtraRows;
    const int32_t slack0 = NX + I + w->numConeVars;
    w->gradNorm = gnorm;
    // Slack steps are relative to the slack, so the derivative -mu / s of -mu ln s is multiplied
    // by s. With mu = 0.1 and s = 4, -0.025 times 4 gives -0.1.
    for (int32_t k = 0; k < I; ++k) gradOut[NX + k] = -mu;
    for (int32_t j = 0; j < w->numExtraVars; ++j) gradOut[slack0 + j] = -mu;
    coneBarrierGradient(vc, w, z, mu, gradOut);
    if (jacOut == nullptr) return 0;
    int64_t e = coneMatrixEntries(w, nullptr, nullptr, jacOut, w->nnzEq + w->nnzIneq);
    e = conicQuadJacobian(w, z, jacOut, e);
    e = penaltyBarJacobian(w, nullptr, nullptr, jacOut, e);
    if (w->relaxEq)
        for (int32_t i = 0; i < w->numRelax; ++i) jacOut[e++] = -1.0;
    e = conicQuadAuxColumns(w, jacOut, e);
    for (int32_t j = 0; j < F; ++j) jacOut[e++] = 1.0;
    for (int32_t j = 0; j < w->numExtraVars; ++j) jacOut[e++] = w->rowSide[NR + F + j] == BAR_SIDE_UPPER ? -1.0 : 1.0;
    const double big = vc->opt.bndrange;
    for (int32_t k = 0; k < I; ++k) {
        // A row without finite sides keeps its value (no slack in c_b), so
        // its slack has no coefficient.
        const int32_t row = w->numEq + k;
        // A side at or beyond bndrange counts as absent. The coefficient is written as 0 rather
        // than left out, since the entry already has its place in the pattern.
        const bool open = !(w->rowLo[row] > -big) && !(w->rowUp[row] < big);
        // The slack's coefficient -1 is scaled by s, as its gradient is: s = 4 gives -4.
        jacOut[e++] = open ? 0.0 : -z[NX + k];
    }
    // Cone variables are not scaled: their coefficient is -1.
    for (int32_t k = 0; k < w->numConeVars; ++k) jacOut[e++] = -1.0;
    for (int32_t j = 0; j < w->numExtraVars; ++j) jacOut[e++] = -z[slack0 + j];
    // Only the composite step reads the row norms: formed on its first
    // read at this point (a direct step's fallback may never come).
    if (jacOut == w->jacValues) w->rowNorms2Due = 1;
    // The dense QR route factors the Jacobian of the iterate with its values.
    if (jacOut == w->jacValues) barrierDenseQrFactor(vc, w);
    return 0;
}

int barrierComputeGA(VR_context *vc, BarrierWork *w, const double *z, double *gradOut, double *jacOut,
                     double *rowNormOut)
{
    const bool lsq = vc->is_lsq != 0;
    vc->s.eval_state = VRN_STATE_EVAL_GA;
    // A linear program's derivatives are those of its first evaluation.
    if (!(vc->is_lp && vc->num_ga_evals > 0)) {
        // Skipped for a linear program after its first evaluation, but barrierFormGA still runs:
        // mu and the slacks in z can change even when the derivatives do not.
        for (int32_t j = 0; j < w->n; ++j) vc->pre_x[j] = z[j];
        vrnSpaceToUser(vc);
        double *cOut = lsq ? vc->rsd_values : vc->con_values;
        double *jOut = lsq ? vc->rsd_jac_values : vc->jac_values;
        const int r = evaluateGA(vc, vc->app_x, nullptr, &vc->obj_value, cOut, vc->objgrad, jOut, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, vc->user_params);
        vc->s.eval_state = VRN_STATE_EVAL_GA;
        if (r != 0 && vc->eval_fail_state == 0) {
            vrnSpaceToSolver(vc);
            return 1;
        }
        // Tested before the return to solver space, so the messages give the user's own indices
        // and names. The failure exit waits until after that return.
        const bool defined = applicationValuesDefined(vc, vc->objgrad, lsq ? nullptr : vc->jac_values);
        vrnSpaceToSolver(vc);
        if (!defined) return 1;
    }
    // Values that became undefined in the transform stop the assembly.
    if (barrierFormGA(vc, w, z, vc->pre_objgrad, vc->pre_jac_values, w->mu, gradOut, jacOut) != 0) return 1;
    if (jacOut != nullptr && rowNormOut != nullptr) rowNormsSquared(w, jacOut, rowNormOut);
    return 0;
}

const double *barrierRowNorms2(BarrierWork *w)
{
    // Norms are formed on first use after barrierFormGA has refilled jacValues, then served from
    // rowNorms2 until the next refill. Code that changes jacValues elsewhere has to set
    // rowNorms2Due, or old norms are returned.
    if (w->rowNorms2Due) {
        rowNormsSquared(w, w->jacValues, w->rowNorms2);
        w->rowNorms2Due = 0;
    }
    return w->rowNorms2;
}

// Computes out = -J (J^T v) with the protected rows zeroed, without forming J J^T. work needs dim
// entries and out numConsTotal. For one row (3, 4) and v = 2, work is (6, 8) and out is 18 + 32 =
// 50, negated to -50.
void formCauchyRHS(VR_context *vc, BarrierWork *w, const double *v, double *out, double *work)
{
    const int32_t M = w->numConsTotal, D = w->dim;
    for (int32_t j = 0; j < D; ++j) work[j] = 0.0;
    for (int64_t q = 0; q < w->nnz; ++q) work[w->jacCol[q]] += w->jacValues[q] * v[w->jacRow[q]];
    for (int32_t r = 0; r < M; ++r) out[r] = 0.0;
    for (int64_t q = 0; q < w->nnz; ++q) out[w->jacRow[q]] += w->jacValues[q] * work[w->jacCol[q]];
    // Rows kept out of the Cauchy step: honoured or feasible-mode rows.
    const bool feasible = w->feasible.wanted && w->feasible.started;
    const int32_t E = w->numEq, NR = w->numRows, F = w->numExtraRows;
    if (w->feasible.started) {
        // The range ends before the cone and conic auxiliary rows, so this loop leaves those
        // alone. With wanted set each row in it is zeroed, otherwise only the honoured ones.
        for (int32_t i = E; i < NR - w->numConeVars - w->numConicAux; ++i)
            if (w->feasible.wanted || barrierRowHonoured(vc, w, i)) out[i] = 0.0;
    }
    const int32_t *honour = vc->pre_var_honorbnds;
    for (int32_t j = 0; j < F; ++j)
        if (honour != nullptr && honour[w->fixedVar[j]] == 1) out[NR + j] = 0.0;
    // Rows of the variables' own bounds come first. With numExtraVars = 10, numRelax = 1, three
    // penalty rows and one conic row, 10 - 2 - 3 - 1 = 4 rows are own.
    const int32_t own = w->numExtraVars - 2 * w->numRelax - w->numPenRows - w->numConicQuad;
    for (int32_t j = 0; j < own; ++j)
        if (feasible || (honour != nullptr && honour[w->boundVar[j]] == 1)) out[NR + F + j] = 0.0;
    // Penalty rows follow directly and stay out of the step without any condition.
    for (int32_t j = own; j < own + w->numPenRows; ++j) out[NR + F + j] = 0.0;
    for (int32_t r = 0; r < M; ++r) out[r] = -out[r];
}

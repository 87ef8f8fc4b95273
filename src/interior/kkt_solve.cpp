// KKT system: compact right-hand side of the eliminated forms, guarded
// back-solves with iterative refinement on the stored matrix, recovery of
// the full solution, and the switch to scaling after poor refinement.
#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "interior/agtag.h"
#include "interior/augsys.h"
#include "interior/barrier.h"
#include "linalg/barrier_vec.h"
#include "interior/dense_qr_route.h"
#include "interior/kkt.h"
#include "interior/kkt_cones.h"
#include "interior/kkt_internal.h"
#include "interior/multipliers.h"
#include "interior/quasi_newton_kkt.h"
#include "interior/restart.h"

namespace kktimpl {

SolveScratch solveScratch(VR_context *vc, BarrierWork *w)
{
    const int64_t len = std::max<int64_t>({w->dim, w->kkt.dim, 1});
    double *base[kVrnAugSolveWorkArrays] = {};
    if (VrnAugSystem *aug = vc->aug_system; aug != nullptr && vrnAugSolveWorkLength(aug) >= len) {
        for (int32_t k = 0; k < kVrnAugSolveWorkArrays; ++k) base[k] = vrnAugSolveWork(aug, k);
    } else {
        if (w->kkt.solveWorkLen < len) {
            vrn_free_double(&w->kkt.solveWork);
            w->kkt.solveWorkLen = 0;
            vrn_malloc_double(vc, &w->kkt.solveWork, kVrnAugSolveWorkArrays * len);
            w->kkt.solveWorkLen = len;
        }
        for (int32_t k = 0; k < kVrnAugSolveWorkArrays; ++k) base[k] = w->kkt.solveWork + k * w->kkt.solveWorkLen;
    }
    SolveScratch s;
    s.saved = base[0];
    s.compact = base[1];
    s.best = base[2];
    s.back = base[3];
    return s;
}

double *elimRhsWork(VR_context *vc, BarrierWork *w)
{
    const int64_t len = elimLength(w);
    if (VrnAugSystem *aug = vc->aug_system; aug != nullptr && vrnAugElimWorkLength(aug) >= len) {
        vrn_free_double(&w->kkt.elimRhs);
        return vrnAugElimWork(aug);
    }
    if (w->kkt.elimRhs == nullptr) vrn_malloc_double(vc, &w->kkt.elimRhs, len);
    return w->kkt.elimRhs;
}

}  // namespace kktimpl

using namespace kktimpl;

namespace {

// Largest multiplier magnitude and largest slack: refinement is forced when
// either is huge.
double largestPairValue(const VR_context *vc, const BarrierWork *w)
{
    const double big = w->numConsTotal > 0 ? getMaxLambdaVal(vc, w, w->lambda) : 0.0;
    return std::max(big, getMaxSlackVal(vc, w, w->z + w->numX));
}

int32_t refinementSteps(VR_context *vc, const BarrierWork *w, int k)
{
    // Inexact solves of the PARDISO form are not refined, unless the factor
    // is in doubt (below).
    const bool inexact = vrnLinsysInexact(w->kkt.solver);
    if (vrnLinsysCode(w->kkt.solver) == VR_LINSOLVER_MA27) return k;
    if (w->kkt.holdsAug) return inexact ? 0 : k;
    int32_t K = inexact ? 0 : std::max<int32_t>(k, vc->opt.linsolver_maxitref);
    if (vrnLinsysInfo(w->kkt.solver).perturbedPivots > 0 || w->kkt.convexInertiaBad || w->kkt.regularize > 0 ||
        w->projInaccurate || w->kkt.regularizeAug > 0)
        K = std::max(K, 2);
    if (K == 0 && largestPairValue(vc, w) > 1e10) K = 2;
    return K;
}

// Refinement that stayed poor: the eliminated forms raise their flag (form
// 2 then goes to form 1 at the next direct step); form 1, under dynamic
// scaling, scales from the next factorisation on.
void afterPoorRefinement(VR_context *vc, BarrierWork *w)
{
    if (w->kkt.form != BAR_FORM_SLACKS) {
        w->kkt.refinePoor = 1;
        return;
    }
    const int32_t code = vrnLinsysCode(w->kkt.solver);
    const bool scalable = code == VR_LINSOLVER_MA57 || code == VR_LINSOLVER_MKLPARDISO || code == VR_LINSOLVER_MA97 ||
                          code == VR_LINSOLVER_MA86;
    if (vc->opt.linsolver_scaling == VR_LINSOLVER_SCALING_DYNAMIC && scalable && !vrnLinsysScalingOn(w->kkt.solver) &&
        !w->kkt.holdsAug && w->kkt.regDual > 0.0) {
        w->kkt.scaled = 0;
        vrnLinsysEnableScaling(w->kkt.solver);
        if (code == VR_LINSOLVER_MA57 || code == VR_LINSOLVER_MKLPARDISO) w->kkt.analysisNeeded = 1;
    }
}

// Form 3: the compact right-hand side, the eliminated rows' parts in
// elimRhs; x block += A_g^T D (those parts).
void compactRhsIneqs(const BarrierWork *w, const double *r, double *c, double *elimRhs)
{
    const BarrierAgtag *ag = w->agtag;
    const int32_t nx = w->numX, dim = w->dim;
    std::copy(r, r + nx, c);
    for (int32_t i = 0; i < w->numConsTotal; ++i) {
        const int64_t se = w->kkt.slackEntry[i];
        double v = r[dim + i];
        if (se >= 0) {
            const int32_t p = w->jacCol[se];
            v += -w->jacValues[se] * r[p] / slackWeight(w, p);
        }
        const int32_t p = ag->keptPosition(i);
        if (p >= 0)
            c[nx + p] = v;
        else
            elimRhs[i] = v;
    }
    for (int32_t q = 0; q < ag->numRows; ++q) {
        const int32_t i = ag->rowOf[q];
        ag->addRow(q, w->kkt.elimDiag[i] * elimRhs[i], c);
    }
}

// The compact right-hand side, the bound rows' parts in elimRhs.
void compactRhs(VR_context *vc, const BarrierWork *w, const double *r, double *c, double *elimRhs)
{
    if (w->kkt.form == BAR_FORM_INEQS) {
        compactRhsIneqs(w, r, c, elimRhs);
        return;
    }
    const int32_t nx = w->numX, dim = w->dim, kept = keptRows(w), bound0 = firstBoundRow(w);
    std::copy(r, r + nx, c);
    std::copy(r + dim, r + dim + kept, c + nx);
    // An eliminated slack p with coefficient a in row i moves -a r_p / sigma_p
    // into the row.
    for (int32_t i = 0; i < w->numConsTotal; ++i) {
        const int64_t se = w->kkt.slackEntry[i];
        if (se < 0 || rowKind(w, i) == RowKind::ConeOrAux) continue;
        const int32_t p = w->jacCol[se];
        const double part = -w->jacValues[se] * r[p] / slackWeight(w, p);
        if (i < kept)
            c[nx + i] += part;
        else
            elimRhs[i - bound0] = r[dim + i] + part;
    }
    coneCompactRhs(vc, w, r, c);
    if (w->kkt.form != BAR_FORM_BOUNDS) return;
    for (int32_t j = 0; j < w->numExtraVars; ++j) {
        if (w->kkt.slackEntry[bound0 + j] < 0) elimRhs[j] = r[dim + bound0 + j];
        const int64_t xe = w->kkt.boundXEntry[j];
        if (xe >= 0) c[w->jacCol[xe]] += elimRhs[j] * w->kkt.elimDiag[j] * w->jacValues[xe];
    }
}

// The full solution from the compact one, the bound rows' parts in elimRhs.
void recoverFull(VR_context *vc, const BarrierWork *w, const double *rSaved, double *sol, const double *elimRhs)
{
    const int32_t nx = w->numX, dim = w->dim, kept = keptRows(w), bound0 = firstBoundRow(w);
    double *u = sol + dim;
    if (w->kkt.form == BAR_FORM_INEQS) {
        // Kept rows to their full places (from the last, which moves
        // farthest); eliminated rows u = d (A_g x - saved part).
        const BarrierAgtag *ag = w->agtag;
        for (int32_t i = w->numConsTotal - 1; i >= 0; --i) {
            const int32_t p = ag->keptPosition(i);
            if (p >= 0) u[i] = sol[nx + p];
        }
        for (int32_t q = 0; q < ag->numRows; ++q) {
            const int32_t i = ag->rowOf[q];
            u[i] = w->kkt.elimDiag[i] * (ag->rowTimes(q, sol) - elimRhs[i]);
        }
    } else {
        // Rows from their compact places to theirs in the full layout.
        std::copy_backward(sol + nx, sol + nx + kept, sol + dim + kept);
    }
    if (w->kkt.form == BAR_FORM_BOUNDS) {
        for (int32_t j = 0; j < w->numExtraVars; ++j) {
            const int64_t xe = w->kkt.boundXEntry[j];
            const double ax = xe >= 0 ? w->jacValues[xe] * sol[w->jacCol[xe]] : 0.0;
            u[bound0 + j] = w->kkt.elimDiag[j] * (ax - elimRhs[j]);
        }
    }
    // Slack-type parts: sigma_p dz_p + a u_i = r_p.
    std::fill(sol + nx, sol + dim, 0.0);
    for (int32_t i = 0; i < w->numConsTotal; ++i) {
        const int64_t se = w->kkt.slackEntry[i];
        if (se < 0 || rowKind(w, i) == RowKind::ConeOrAux) continue;
        const int32_t p = w->jacCol[se];
        sol[p] = (rSaved[p] - w->jacValues[se] * u[i]) / slackWeight(w, p);
    }
    coneRecover(vc, w, rSaved, u, sol);
}

// The limited-memory Hessian is in force: solutions get the correction.
bool limitedMemory(const VR_context *vc, const BarrierWork *w)
{
    return vc->hessopt_used == VR_HESSOPT_LBFGS && w->quasiNewton != nullptr && !w->kkt.holdsAug;
}

}  // namespace

void formCompactRHS(VR_context *vc, BarrierWork *w, const double *r, double *c)
{
    compactRhs(vc, w, r, c, elimRhsWork(vc, w));
}

void recoverFullSolution(VR_context *vc, BarrierWork *w, double *, const double *rSaved, double *sol)
{
    recoverFull(vc, w, rSaved, sol, elimRhsWork(vc, w));
}

int barrierKKTsolvePlain(VR_context *vc, const BarrierWork *w, double *r, const BarrierKktPlainWork &pw)
{
    if (w->kkt.dim == 0 || !w->kkt.factorOk) return BAR_KKT_NO_FACTOR;
    // The recovery reads the primal part only.
    std::copy(r, r + w->dim, pw.saved);
    compactRhs(vc, w, r, pw.compact, pw.elimRhs);
    const VrnLinsysMatrix mat = matrixOf(w);
    const int rc = pw.backendReals != nullptr
                       ? vrnLinsysSolveShared(vc, w->kkt.solver, mat, pw.compact, pw.backendReals, pw.backendInts)
                       : vrnLinsysSolve(vc, w->kkt.solver, mat, pw.compact);
    if (rc != VRN_LS_OK) return BAR_KKT_NO_FACTOR;
    std::copy(pw.compact, pw.compact + w->kkt.dim, r);
    recoverFull(vc, w, pw.saved, r, pw.elimRhs);
    return BAR_KKT_OK;
}

void computeResidual(VR_context *, BarrierWork *w, int, int32_t n, const double *rhs, const double *sol,
                     double *residual)
{
    std::copy(rhs, rhs + n, residual);
    // Row i's own entry is summed in a register, in the order of its terms:
    // the transposed terms of row i go to other rows only.
    const int64_t *start = w->kkt.rowStart;
    const int32_t *cols = w->kkt.cols;
    const double *values = w->kkt.values;
    for (int32_t i = 0; i < w->kkt.dim; ++i) {
        double ri = residual[i];
        const double si = sol[i];
        for (int64_t k = start[i] - 1; k < start[i + 1] - 1; ++k) {
            const int32_t j = cols[k] - 1;
            const double a = values[k];
            ri -= a * sol[j];
            if (i != j) residual[j] -= a * si;
        }
        residual[i] = ri;
    }
}

int barrierKKTsolve(VR_context *vc, BarrierWork *w, double *, double *x, double *y, double *r, double *c, double *b,
                    double *v, int k, int f)
{
    if (vc->linsolver_used == VR_LINSOLVER_DENSEQR) {
        // The dense QR route: the null-space solve with the reduced
        // Hessian's factor; r takes the solution as the sparse route leaves it.
        if (solveKKTnullSpace(vc, w, r, x, y) != 0) return BAR_KKT_NO_FACTOR;
        std::copy(x, x + w->dim, r);
        for (int32_t i = 0; i < w->numConsTotal; ++i) {
            r[w->dim + i] = y[i];
            y[i] = -y[i];
        }
        return BAR_KKT_OK;
    }
    if (w->kkt.dim == 0 || !w->kkt.factorOk) return BAR_KKT_NO_FACTOR;
    const DebugTimer timer(vc, phaseSlot(w, kTimerSolve));
    const int32_t n = w->kkt.dim;
    const bool correct = f != 1 && limitedMemory(vc, w);
    if (correct && lmKKTdiagonalOnly(vc, w)) {
        // The stored system is diagonal: nothing was factorised.
        for (int32_t i = 0; i < w->dim; ++i) r[i] /= lmKKTxDiagonal(vc, w, i);
        lmKKTsolve(vc, w, r);
        std::copy(r, r + w->dim, x);
        return BAR_KKT_OK;
    }
    const SolveScratch s = solveScratch(vc, w);
    if (c == nullptr) c = s.compact;
    if (b == nullptr) b = s.best;
    if (v == nullptr) v = s.back;
    // The recovery reads the primal part only.
    std::copy(r, r + w->dim, s.saved);
    formCompactRHS(vc, w, r, c);
    std::copy(c, c + n, v);
    const double scale = std::max(1.0, barrierNorm2(c, n));
    const int32_t K = refinementSteps(vc, w, k);
    const VrnLinsysMatrix mat = matrixOf(w);
    int32_t solves = 0;
    double best = 1e20;
    for (;;) {
        const int rc = vrnLinsysSolve(vc, w->kkt.solver, mat, v);
        if (rc < 0) vrn_unwind(vc, rc);
        if (rc != VRN_LS_OK) return BAR_KKT_NO_FACTOR;
        if (solves++ == 0)
            std::copy(v, v + n, r);
        else
            for (int32_t i = 0; i < n; ++i) r[i] += v[i];
        if (K <= 0) break;
        computeResidual(vc, w, 0, n, c, r, v);
        const double t = barrierNorm2(v, n) / scale;
        if (t <= 1e-6) {
            best = std::min(best, t);
            break;
        }
        if (!w->kkt.holdsAug) ++w->kkt.regularize;
        if (solves > 1 && t >= best) {
            std::copy(b, b + n, r);
            break;
        }
        std::copy(r, r + n, b);
        best = t;
        if (solves > K) {
            std::copy(b, b + n, r);
            break;
        }
    }
    recoverFullSolution(vc, w, x, s.saved, r);
    if (correct) lmKKTsolve(vc, w, r);
    std::copy(r, r + w->dim, x);
    for (int32_t i = 0; i < w->numConsTotal; ++i) y[i] = -r[w->dim + i];
    if (solves >= 2 && best > 1e-4) afterPoorRefinement(vc, w);
    return BAR_KKT_OK;
}

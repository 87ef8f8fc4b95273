// KKT system: storage and structure of the compact forms, the back end at
// structure time, the regularisation values and the values of the matrix.
#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_work.h"
#include "eval/compl.h"
#include "factor/linsys.h"
#include "interior/agtag.h"
#include "interior/augsys.h"
#include "interior/restoration_prox.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/cone_quad.h"
#include "interior/kkt.h"
#include "interior/kkt_cones.h"
#include "interior/kkt_internal.h"
#include "interior/quasi_newton_kkt.h"
#include "model/user_hooks.h"

namespace kktimpl {

RowKind rowKind(const BarrierWork *w, int32_t r)
{
    if (r < w->numEq) return RowKind::Eq;
    if (r < w->numEq + w->numSlacks) return RowKind::Ineq;
    if (r < w->numRows) return RowKind::ConeOrAux;
    if (r < w->numRows + w->numExtraRows) return RowKind::Fixed;
    return RowKind::Bound;
}

int32_t keptRows(const BarrierWork *w)
{
    if (w->kkt.form == BAR_FORM_INEQS) return w->numConsTotal - w->agtag->numRows;
    return w->kkt.form == BAR_FORM_BOUNDS ? firstBoundRow(w) : w->numConsTotal;
}

int32_t keptPosition(const BarrierWork *w, int32_t r)
{
    if (w->kkt.form == BAR_FORM_INEQS) return w->agtag->keptPosition(r);
    return w->kkt.form == BAR_FORM_BOUNDS && r >= firstBoundRow(w) ? -1 : r;
}

int64_t rowDiagSlot(const BarrierWork *w, int32_t r)
{
    const int32_t p = keptPosition(w, r);
    return p >= 0 && rowKind(w, r) != RowKind::ConeOrAux ? w->kkt.rowStart[w->numX + p] - 1 : -1;
}

double slackWeight(const BarrierWork *w, int32_t p)
{
    if (w->kkt.holdsAug) return 1.0;
    const int32_t k = p < w->numX + w->numSlacks ? p - w->numX : p - w->numX - w->numConeVars;
    return w->slackSigma[k];
}

double slackCoef(const BarrierWork *w, int32_t r)
{
    const int64_t e = w->kkt.slackEntry[r];
    return e >= 0 ? w->jacValues[e] : 0.0;
}

bool boundUnregularised(const VR_context *vc, const BarrierWork *w, int32_t j)
{
    const int32_t v = w->boundVar[j];
    // The bound rows of active penalty variables keep their bound exactly.
    if (v >= w->n && v < w->numXPen) return w->penActive != 0;
    return v < w->n && vc->pre_var_honorbnds != nullptr && vc->pre_var_honorbnds[v] == 1;
}

VrnLinsysMatrix matrixOf(const BarrierWork *w)
{
    VrnLinsysMatrix m;
    m.n = w->kkt.dim;
    m.numPrimal = w->numX;
    m.nnz = w->kkt.nnz;
    m.rowStart = w->kkt.rowStart;
    m.cols = w->kkt.cols;
    // The entries' rows are not stored: the back ends take them from the row
    // starts where they need them.
    m.rows = nullptr;
    m.values = w->kkt.values;
    return m;
}

VrnLinsysSettings settingsOf(const VR_context *vc, const BarrierWork *w)
{
    // The user routine sees the low-memory storage as the augmented system.
    VrnLinsysSettings s = vrnBarrierLinsysSettings(vc, w->lowMem ? 0 : 1, false);
    s.ma57Refine = 3;
    s.noPivoting = vc->is_lp != 0 || vc->is_qp != 0;
    return s;
}

void useSolver(VR_context *vc, BarrierWork *w, int32_t code)
{
    vrnLinsysDestroy(vc, &w->kkt.solver);
    w->kkt.linsolver = code;
    w->kkt.outsideReleased = 0;
    const int rc = vrnBarrierLinsysOpen(vc, &w->kkt.linsolver, settingsOf(vc, w), matrixOf(w), &w->kkt.solver);
    if (rc < 0) vrn_unwind(vc, rc);
    profileHeldSystem(w);
    w->kkt.analysisNeeded = 1;
    w->kkt.factorOk = 0;
}

}  // namespace kktimpl

using namespace kktimpl;

namespace {

enum class Item { XDiag, HessDiag, Hess, Prod, Jac, RowDiag, Cone, Pair };

// The Hessian entry that holds the cross term of complementarity pair k,
// or -1 when the pair needs an entry of its own.
int64_t pairHessEntry(const VR_context *vc, const BarrierWork *w, int32_t k)
{
    if (vc->bar_hess_start == nullptr) return -1;
    const int64_t p = vc->bar_hess_start[k];
    return p >= 0 && p < w->kkt.hessNnz ? p : -1;
}

bool hasPairs(const VR_context *vc, const BarrierWork *w)
{
    return w->pairs.grad != nullptr && vc->pre_num_compcons > 0;
}

bool storageWanted(const VR_context *vc)
{
    return vc->algorithm_used == VR_ALG_BAR_DIRECT && vc->linsolver_used != VR_LINSOLVER_DENSEQR;
}

// Walks the entries of the structure in storage order: per x variable its
// diagonal (the Hessian's first diagonal entry or an added one), the other
// Hessian entries, in form 3 the off-diagonal entries of A_g^T D A_g that no
// Hessian entry holds, the x entries of the kept rows (row: the variable,
// column: the row's place), then the diagonals of the kept rows, then the
// cone blocks (cone rows and, expanded, their added variables). HessDiag
// items add no entry: they share the diagonal of their variable.
// firstDiag[nx] is scratch.
template <class Put>
void walkStructure(const VR_context *vc, const BarrierWork *w, int32_t *firstDiag, Put &&put)
{
    const int32_t nx = w->numX;
    for (int32_t i = 0; i < nx; ++i) {
        firstDiag[i] = -1;
        put(Item::XDiag, i, i, i);
    }
    for (int64_t k = 0; k < w->kkt.hessNnz; ++k) {
        const int32_t a = vc->pre_hess_index_vars1[k], b = vc->pre_hess_index_vars2[k];
        const int32_t i = std::min(a, b), j = std::max(a, b);
        if (i == j && firstDiag[i] < 0) {
            firstDiag[i] = int32_t(std::min<int64_t>(k, INT32_MAX));
            put(Item::HessDiag, k, i, i);
        } else {
            put(Item::Hess, k, i, j);
        }
    }
    for (int32_t k = 0; hasPairs(vc, w) && k < vc->pre_num_compcons; ++k) {
        if (pairHessEntry(vc, w, k) >= 0) continue;
        const int32_t a = vc->pre_ccon_index1[k], b = vc->pre_ccon_index2[k];
        put(Item::Pair, k, std::min(a, b), std::max(a, b));
    }
    if (w->kkt.form == BAR_FORM_INEQS) {
        const BarrierAgtag *ag = w->agtag;
        for (int64_t k = 0; k < ag->ataNnz; ++k)
            if (ag->ataRows[k] != ag->ataCols[k] && w->kkt.prodShare[k] < 0)
                put(Item::Prod, k, ag->ataRows[k], ag->ataCols[k]);
    }
    for (int64_t e = 0; e < w->nnz; ++e) {
        const int32_t c = w->jacCol[e], p = keptPosition(w, w->jacRow[e]);
        if (c < nx && p >= 0) put(Item::Jac, e, c, nx + p);
    }
    for (int32_t r = 0; r < w->numConsTotal; ++r) {
        const int32_t p = keptPosition(w, r);
        if (p >= 0 && rowKind(w, r) != RowKind::ConeOrAux) put(Item::RowDiag, r, nx + p, nx + p);
    }
    walkConeBlocks(w, nullptr, nullptr, 0.0,
                   [&](int64_t idx, int32_t row, int32_t col, double) { put(Item::Cone, idx, row, col); });
}

// Form 3: the product entries off the diagonal that fall on a Hessian entry
// share its place (prodShare), so that no position is stored twice.
void productPlaces(VR_context *vc, BarrierWork *w)
{
    const BarrierAgtag *ag = w->agtag;
    const int32_t nx = w->numX;
    const int64_t P = ag->ataNnz, H = w->kkt.hessNnz;
    vrn_malloc_int(vc, &w->kkt.prodPos, std::max<int64_t>(P, 1));
    vrn_malloc_int(vc, &w->kkt.prodShare, std::max<int64_t>(P, 1));
    std::fill(w->kkt.prodShare, w->kkt.prodShare + P, -1);
    // The Hessian's off-diagonal entries by upper-triangle row.
    VrnWork<int64_t> start(vc, int64_t(nx) + 1), list(vc, std::max<int64_t>(H, 1)), mark(vc, std::max(nx, 1));
    std::fill(start.data(), start.data() + nx + 1, 0);
    for (int64_t k = 0; k < H; ++k) {
        const int32_t a = vc->pre_hess_index_vars1[k], b = vc->pre_hess_index_vars2[k];
        if (a != b) ++start[std::min(a, b) + 1];
    }
    for (int32_t i = 0; i < nx; ++i) start[i + 1] += start[i];
    {
        VrnWork<int64_t> fill(vc, std::max(nx, 1));
        std::fill(fill.data(), fill.data() + nx, 0);
        for (int64_t k = 0; k < H; ++k) {
            const int32_t a = vc->pre_hess_index_vars1[k], b = vc->pre_hess_index_vars2[k];
            if (a == b) continue;
            const int32_t i = std::min(a, b);
            list[start[i] + fill[i]++] = k;
        }
    }
    std::fill(mark.data(), mark.data() + nx, -1);
    int64_t k = 0;
    while (k < P) {
        const int32_t i = ag->ataRows[k];
        for (int64_t t = start[i]; t < start[i + 1]; ++t) {
            const int64_t h = list[t];
            const int32_t j = std::max(vc->pre_hess_index_vars1[h], vc->pre_hess_index_vars2[h]);
            if (mark[j] < 0) mark[j] = h;
        }
        for (; k < P && ag->ataRows[k] == i; ++k)
            if (ag->ataCols[k] != i) w->kkt.prodShare[k] = int32_t(mark[ag->ataCols[k]]);
        for (int64_t t = start[i]; t < start[i + 1]; ++t)
            mark[std::max(vc->pre_hess_index_vars1[list[t]], vc->pre_hess_index_vars2[list[t]])] = -1;
    }
}

// Drops the hold on the augmented system's structure: the arrays it lent
// stay that system's (or go with the last hold).
void returnAugStructure(BarrierWork *w)
{
    if (w->kkt.structureLoan == nullptr) return;
    w->kkt.rowStart = nullptr;
    w->kkt.cols = w->kkt.slackEntry = w->kkt.boundXEntry = w->kkt.jacPos = nullptr;
    vrnAugStructureReturn(&w->kkt.structureLoan);
}

// Where the augmented matrix has this structure (a diagonal Hessian, no
// pairs or cone blocks, the same form), its row starts, columns and the
// maps that come out alike serve this system too: the built ones go.
void borrowAugStructure(VR_context *vc, BarrierWork *w)
{
    if (w->lowMem || w->kkt.holdsAug || vc->aug_system == nullptr) return;
    VrnAugStructureView v;
    v.dim = w->kkt.dim;
    v.nnz = w->kkt.nnz;
    v.m = w->numConsTotal;
    v.numBound = w->numExtraVars;
    v.jacNnz = w->nnz;
    v.rowStart = w->kkt.rowStart;
    v.cols = w->kkt.cols;
    v.slackEntry = w->kkt.slackEntry;
    v.boundXEntry = w->kkt.boundXEntry;
    v.jacPos = w->kkt.jacPos;
    VrnAugStructureLoan *loan = vrnAugLendStructureIfAlike(vc->aug_system, v);
    if (loan == nullptr) return;
    vrn_free_long(&w->kkt.rowStart);
    for (int32_t **p : {&w->kkt.cols, &w->kkt.slackEntry, &w->kkt.boundXEntry, &w->kkt.jacPos}) vrn_free_int(p);
    w->kkt.structureLoan = loan;
    w->kkt.rowStart = loan->rowStart;
    w->kkt.cols = loan->cols;
    w->kkt.slackEntry = loan->slackEntry;
    w->kkt.boundXEntry = loan->boundXEntry;
    w->kkt.jacPos = loan->jacPos;
}

void releaseStorage(BarrierWork *w)
{
    returnAugStructure(w);
    vrn_free_long(&w->kkt.rowStart);
    for (int32_t **p : {&w->kkt.cols, &w->kkt.rows, &w->kkt.diagPos, &w->kkt.hessPos, &w->kkt.jacPos,
                        &w->kkt.rowDiagPos, &w->kkt.slackEntry, &w->kkt.boundXEntry, &w->kkt.conePos, &w->kkt.pairPos,
                        &w->kkt.prodPos, &w->kkt.prodShare})
        vrn_free_int(p);
    for (double **p : {&w->kkt.values, &w->kkt.elimDiag, &w->kkt.elimRhs, &w->kkt.solveWork}) vrn_free_double(p);
    w->kkt.solveWorkLen = 0;
    w->kkt.dim = 0;
    w->kkt.nnz = 0;
}

}  // namespace

void barrierKKTalloc(VR_context *vc, BarrierWork *w)
{
    // The storage is made anew: nothing of it may resize a lent array.
    returnAugStructure(w);
    w->kkt.dim = 0;
    w->kkt.nnz = 0;
    if (!storageWanted(vc)) return;
    // Form 3 needs the structure of the eliminated rows (made by the set-up).
    if (w->kkt.form == BAR_FORM_INEQS && w->agtag == nullptr) w->kkt.form = BAR_FORM_SLACKS;
    if (w->kkt.form != BAR_FORM_BOUNDS && w->kkt.form != BAR_FORM_INEQS) w->kkt.form = BAR_FORM_SLACKS;
    // Complementarity pairs take a Hessian entry where they have one and a
    // slot of their own otherwise (pairPos). The limited-memory Hessian keeps
    // only the diagonal of the x block.
    w->kkt.hessNnz = vc->hessopt_used == VR_HESSOPT_LBFGS || vc->pre_hess_index_vars1 == nullptr ? 0 : vc->pre_hess_nnz;
    const int32_t nx = w->numX, M = w->numConsTotal, B = w->numExtraVars;
    w->kkt.dim = nx + keptRows(w) + coneAddedVars(w);
    // The maps hold Jacobian and Hessian entries and positions in 32 bits.
    if (w->nnz > INT32_MAX || w->kkt.hessNnz > INT32_MAX) throwAllocError(vc);

    vrn_malloc_int(vc, &w->kkt.slackEntry, std::max(M, 1));
    vrn_malloc_int(vc, &w->kkt.boundXEntry, std::max(B, 1));
    std::fill(w->kkt.slackEntry, w->kkt.slackEntry + M, -1);
    std::fill(w->kkt.boundXEntry, w->kkt.boundXEntry + B, -1);
    const int32_t bound0 = firstBoundRow(w);
    for (int64_t e = 0; e < w->nnz; ++e) {
        const int32_t r = w->jacRow[e], c = w->jacCol[e];
        if (c >= nx)
            w->kkt.slackEntry[r] = int32_t(e);
        else if (r >= bound0)
            w->kkt.boundXEntry[r - bound0] = int32_t(e);
    }

    if (w->kkt.form == BAR_FORM_INEQS) productPlaces(vc, w);

    // Entry counts per row into the row starts (shifted by one).
    vrn_malloc_long(vc, &w->kkt.rowStart, int64_t(w->kkt.dim) + 1);
    std::fill(w->kkt.rowStart, w->kkt.rowStart + w->kkt.dim + 1, 0);
    {
        VrnWork<int32_t> scratch(vc, nx);
        walkStructure(vc, w, scratch.data(), [&](Item it, int64_t, int32_t row, int32_t) {
            if (it != Item::HessDiag) ++w->kkt.rowStart[row + 1];
        });
    }
    w->kkt.rowStart[0] = 1;
    for (int32_t i = 0; i < w->kkt.dim; ++i) w->kkt.rowStart[i + 1] += w->kkt.rowStart[i];
    w->kkt.nnz = w->kkt.rowStart[w->kkt.dim] - 1;
    if (w->kkt.nnz > INT32_MAX) throwAllocError(vc);

    const int64_t slots = std::max<int64_t>(w->kkt.nnz, 1);
    vrn_malloc_int(vc, &w->kkt.cols, slots);
    vrn_malloc_double(vc, &w->kkt.values, slots);
    // The diagonal slots come from the row starts; the map is made only for
    // the proximal term of a restoration, which needs penalty rows.
    if (w->numPenRows > 0 || w->penActive)
        vrn_malloc_int(vc, &w->kkt.diagPos, std::max(w->dim, 1));
    else
        vrn_free_int(&w->kkt.diagPos);
    vrn_malloc_int(vc, &w->kkt.hessPos, std::max<int64_t>(w->kkt.hessNnz, 1));
    vrn_malloc_int(vc, &w->kkt.jacPos, std::max<int64_t>(w->nnz, 1));
    vrn_malloc_int(vc, &w->kkt.conePos, kktHasCones(w) ? std::max<int64_t>(w->cones->soc_p2_nnz, 1) : 1);
    vrn_malloc_int(vc, &w->kkt.pairPos, std::max(vc->pre_num_compcons, 1));
    vrn_malloc_double(vc, &w->kkt.elimDiag, elimLength(w));
    // Their right-hand sides: the augmented system's where it can lend them.
    vrn_free_double(&w->kkt.elimRhs);
    elimRhsWork(vc, w);
    // The solve scratch: made here when the augmented system cannot lend it.
    solveScratch(vc, w);
}

void barrierKKTinit(VR_context *vc, BarrierWork *w)
{
    if (w->kkt.dim == 0) return;
    const int32_t nx = w->numX;
    std::fill(w->kkt.jacPos, w->kkt.jacPos + w->nnz, -1);
    // Scoped, so that a failure of the second allocation releases the first.
    VrnWork<int64_t> fill(vc, w->kkt.dim);
    VrnWork<int32_t> scratch(vc, nx);
    walkStructure(vc, w, scratch.data(), [&](Item it, int64_t idx, int32_t row, int32_t col) {
        if (it == Item::HessDiag) {
            w->kkt.hessPos[idx] = int32_t(xDiagSlot(w, row));
            return;
        }
        const int32_t pos = int32_t(w->kkt.rowStart[row] - 1 + fill[row]++);
        w->kkt.cols[pos] = col + 1;
        switch (it) {
        case Item::XDiag: break;
        case Item::Hess: w->kkt.hessPos[idx] = pos; break;
        case Item::Prod: w->kkt.prodPos[idx] = pos; break;
        case Item::Jac: w->kkt.jacPos[idx] = pos; break;
        case Item::Cone: w->kkt.conePos[idx] = pos; break;
        case Item::Pair: w->kkt.pairPos[idx] = pos; break;
        default: break;
        }
    });
    if (w->kkt.diagPos != nullptr) {
        for (int32_t i = 0; i < nx; ++i) w->kkt.diagPos[i] = int32_t(xDiagSlot(w, i));
        std::fill(w->kkt.diagPos + nx, w->kkt.diagPos + w->dim, -1);
    }
    if (w->kkt.form == BAR_FORM_INEQS) {
        // Product entries on the diagonal or on a Hessian entry share its place.
        const BarrierAgtag *ag = w->agtag;
        for (int64_t k = 0; k < ag->ataNnz; ++k) {
            if (ag->ataRows[k] == ag->ataCols[k])
                w->kkt.prodPos[k] = int32_t(xDiagSlot(w, ag->ataRows[k]));
            else if (w->kkt.prodShare[k] >= 0)
                w->kkt.prodPos[k] = w->kkt.hessPos[w->kkt.prodShare[k]];
        }
    }
    std::fill(w->kkt.values, w->kkt.values + w->kkt.nnz, 0.0);
    w->kkt.formedRows = 0;
    borrowAugStructure(vc, w);

    // The back end: the user routine when one is registered, else the
    // resolved code (hybrid: the MA57 form).
    int32_t code = w->kkt.linsolver;
    if (code == VR_LINSOLVER_AUTO || code == VR_LINSOLVER_HYBRID || code == VR_LINSOLVER_INTERNAL)
        code = vrnLinsysResolve(code == VR_LINSOLVER_AUTO ? vc->linsolver_used : code, vc->linsys_callback != nullptr,
                                false, int64_t(vc->pre_num_vars) + vc->pre_num_cons);
    if (w->kkt.solver != nullptr && vrnLinsysCode(w->kkt.solver) == code) {
        const int rc = vrnLinsysInit(vc, w->kkt.solver, matrixOf(w));
        if (rc < 0) vrn_unwind(vc, rc);
        w->kkt.linsolver = code;
        w->kkt.analysisNeeded = 1;
        w->kkt.factorOk = 0;
    } else {
        useSolver(vc, w, code);
    }
    w->kkt.refinePoor = 0;
}

void barrierKKTswitchForm(VR_context *vc, BarrierWork *w, int form)
{
    if (!storageWanted(vc)) return;
    releaseStorage(w);
    w->kkt.form = form;
    barrierKKTalloc(vc, w);
    barrierKKTinit(vc, w);
    if (w->kkt.solver != nullptr) vrnLinsysEnablePivoting(w->kkt.solver);
    w->kkt.analysisNeeded = 1;
    w->kkt.refinePoor = 0;
}

void barrierKKTreleaseOutside(VR_context *vc, BarrierWork *w)
{
    if (w->kkt.solver == nullptr || vrnLinsysCode(w->kkt.solver) < VR_LINSOLVER_MKLPARDISO) return;
    vrnLinsysDestroy(vc, &w->kkt.solver);
    w->kkt.outsideReleased = 1;
    w->kkt.analysisNeeded = 1;
    w->kkt.factorOk = 0;
}

void barrierKKTfree(VR_context *vc, BarrierWork *w)
{
    if (w == nullptr) return;
    vrnLinsysDestroy(vc, &w->kkt.solver);
    releaseStorage(w);
    w->kkt.factorOk = 0;
}

namespace {

// Regularisation values of a forming with new regularisation.
void regularisationValues(VR_context *vc, BarrierWork *w)
{
    const double err = std::max(vc->feas_error, vc->opt_error);
    const bool slackType = w->numS + w->numConeVars > 0;
    double h = 0.0;
    if (!w->kkt.holdsAug) {
        if (w->kkt.regularize > 2 || w->kkt.singularRepeats > 2 || w->kkt.state) {
            if ((w->kkt.state && (w->kkt.regDual > 0.0 || w->numConsTotal == 0)) || w->kkt.singularRepeats > 2)
                w->kkt.regDelta = std::max(w->kkt.regDelta, 1e-15);
            h = std::min(0.01 * err, 1e-8);
            if (w->mu < h && slackType) h = w->mu;
        }
    } else if (w->kkt.regularizeAug > 2 || w->kkt.augReform) {
        double c = w->mu > 0.0 ? std::min(err, w->mu) * 1e-8 : err * 1e-8;
        if (vc->num_bar_iters == 0 && c <= 5e-16) c = 1e-8;
        h = std::min(c, 1e-8);
    }
    if ((w->kkt.solver != nullptr && vrnLinsysPivotingOff(w->kkt.solver)) || vc->opt.linsolver_pivottol <= 0.0)
        h = std::max(h, 1e-15);
    w->kkt.augRegvalue = h;
    if (w->kkt.holdsAug)
        w->kkt.regPrimal = h;
    else
        w->kkt.regDual = h;
    // Feasible mode keeps the inequality rows exact; the equality rows keep
    // their regularisation.
    if ((w->feasible.wanted || vc->con_honorbnds_given) && w->feasible.started) w->kkt.augRegvalue = 0.0;
}

// The x diagonal of a matrix formed last for the same iterate and the same
// row regularisation, with only the shift changed, is written again in the
// order of the complete forming: the shift, then the first Hessian entry
// of each diagonal. False where other terms reach the x diagonal (or the
// matrix may have been changed since), which then needs the complete
// forming.
bool reshiftDiagonal(VR_context *vc, BarrierWork *w)
{
    if (w->kkt.formedRows == 0 || w->kkt.holdsAug || w->lowMem || w->kkt.regDual != w->kkt.formedRegDual ||
        w->kkt.augRegvalue != w->kkt.formedRegvalue)
        return false;
    if (w->kkt.form != BAR_FORM_SLACKS || (vc->hessopt_used == VR_HESSOPT_LBFGS && w->quasiNewton != nullptr) ||
        conicQuadCurvature(w) != nullptr || proximalTermActive(vc, w) || hasPairs(vc, w) || kktHasCones(w))
        return false;
    // A user routine may change the values it is given.
    if (w->kkt.solver == nullptr) return false;
    const int32_t code = vrnLinsysCode(w->kkt.solver);
    if (code != VR_LINSOLVER_MA57 && code != VR_LINSOLVER_MA27) return false;
    double *val = w->kkt.values;
    for (int32_t i = 0; i < w->numX; ++i) val[xDiagSlot(w, i)] = w->kkt.regDelta;
    for (int64_t k = 0; k < w->kkt.hessNnz; ++k) {
        const int32_t a = vc->pre_hess_index_vars1[k];
        if (a == vc->pre_hess_index_vars2[k] && w->kkt.hessPos[k] == xDiagSlot(w, a))
            val[w->kkt.hessPos[k]] += vc->pre_hess_values[k];
    }
    return true;
}

}  // namespace

void barrierKKTform(VR_context *vc, BarrierWork *w, int flag)
{
    if (w->kkt.dim == 0) return;
    // The low-memory storage may hold the augmented matrix.
    const DebugTimer timer(vc, w->kkt.holdsAug ? BAR_PROF_AUG_FORM : BAR_PROF_KKT_FORM,
                           w->kkt.holdsAug ? &vc->s.num_aug_forms : &vc->s.num_kkt_analyses);
    const double err = std::max(vc->feas_error, vc->opt_error);
    w->kkt.pertTol = std::min(0.01 * err, 1e-8);
    if (w->mu < w->kkt.pertTol && w->numS + w->numConeVars > 0) w->kkt.pertTol = w->mu;
    if (flag != 0) regularisationValues(vc, w);
    const bool aug = w->kkt.holdsAug != 0;
    profileHeldSystem(w);
    const double e = aug ? w->kkt.regPrimal : w->kkt.regDual, g = w->kkt.augRegvalue;

    // One storage for both systems: the augmented factor goes with it.
    if (w->lowMem && !aug) w->factored = 0;
    if (flag == 2 && reshiftDiagonal(vc, w)) {
        vrnLinsysInvalidate(w->kkt.solver);
        w->kkt.factorOk = 0;
        return;
    }
    w->kkt.formedRows = aug ? 0 : 1;
    w->kkt.formedRegDual = w->kkt.regDual;
    w->kkt.formedRegvalue = w->kkt.augRegvalue;
    double *val = w->kkt.values;
    std::fill(val, val + w->kkt.nnz, 0.0);
    const int32_t nx = w->numX, bound0 = firstBoundRow(w);
    // x block: the augmented system holds the identity there; the
    // limited-memory Hessian puts theta I (its solves are corrected).
    const bool limitedMemory = vc->hessopt_used == VR_HESSOPT_LBFGS && w->quasiNewton != nullptr;
    for (int32_t i = 0; i < nx; ++i)
        val[xDiagSlot(w, i)] = aug ? 1.0 : limitedMemory ? lmKKTxDiagonal(vc, w, i) : w->kkt.regDelta;
    if (!aug) {
        for (int64_t k = 0; k < w->kkt.hessNnz; ++k) val[w->kkt.hessPos[k]] += vc->pre_hess_values[k];
        // Curvature of the reformulated L2-norm rows on their auxiliary variables.
        if (const double *curv = conicQuadCurvature(w))
            for (int32_t a = 0; a < w->numConicAux; ++a) val[xDiagSlot(w, nx - w->numConicAux + a)] += curv[a];
        proximalityUpdateKKT(vc, w);
        // Cross terms weight * x_p x_q of the complementarity pairs.
        if (hasPairs(vc, w)) {
            const double wt = mpecPairWeight(vc);
            for (int32_t k = 0; k < vc->pre_num_compcons; ++k) {
                const int64_t h = pairHessEntry(vc, w, k);
                val[h >= 0 ? w->kkt.hessPos[h] : w->kkt.pairPos[k]] += wt;
            }
        }
    }
    for (int64_t q = 0; q < w->nnz; ++q)
        if (w->kkt.jacPos[q] >= 0) val[w->kkt.jacPos[q]] += w->jacValues[q];
    // Rows: an eliminated slack with coefficient a and weight sigma leaves
    // -a^2 / sigma on its row's diagonal.
    for (int32_t r = 0; r < w->numConsTotal; ++r) {
        const int64_t pos = rowDiagSlot(w, r);
        if (pos < 0) continue;
        const int64_t se = w->kkt.slackEntry[r];
        const double a = slackCoef(w, r);
        const double elim = se >= 0 ? a * a / slackWeight(w, w->jacCol[se]) : 0.0;
        switch (rowKind(w, r)) {
        case RowKind::Eq: val[pos] = -e; break;
        case RowKind::Ineq: val[pos] = -elim - g; break;
        case RowKind::Fixed: val[pos] = -g; break;
        case RowKind::Bound: val[pos] = -elim - (boundUnregularised(vc, w, r - bound0) ? 0.0 : g); break;
        case RowKind::ConeOrAux: break;
        }
    }
    if (kktHasCones(w)) {
        const BarrierCones &c = *w->cones;
        walkConeBlocks(w, aug ? nullptr : c.soc_w, c.soc_w_det, g,
                       [&](int64_t idx, int32_t, int32_t, double v) { val[w->kkt.conePos[idx]] = v; });
    }
    if (w->kkt.form == BAR_FORM_BOUNDS) {
        for (int32_t j = 0; j < w->numExtraVars; ++j) {
            const int32_t r = bound0 + j;
            const int64_t se = w->kkt.slackEntry[r], xe = w->kkt.boundXEntry[j];
            const double a = slackCoef(w, r);
            double N = aug ? a * a : (se >= 0 ? a * a / slackWeight(w, w->jacCol[se]) : 0.0);
            if (!aug && !boundUnregularised(vc, w, j)) N += g;
            const double d = N > 0.0 ? 1.0 / N : 1e20;
            w->kkt.elimDiag[j] = d;
            if (xe < 0) continue;
            const double c = w->jacValues[xe];
            val[xDiagSlot(w, w->jacCol[xe])] += d * c * c;
        }
    }
    if (w->kkt.form == BAR_FORM_INEQS) {
        // Eliminated rows: weight d = 1/N, N = a^2 / sigma of the row's slack
        // (1e20 when N is not positive); A_g^T D A_g joins the x block.
        BarrierAgtag *ag = w->agtag;
        std::fill(w->kkt.elimDiag, w->kkt.elimDiag + w->numConsTotal, 0.0);
        for (int32_t q = 0; q < ag->numRows; ++q) {
            const int32_t r = ag->rowOf[q];
            const int64_t se = w->kkt.slackEntry[r];
            const double a = slackCoef(w, r);
            const double N = se >= 0 ? a * a / slackWeight(w, w->jacCol[se]) : 0.0;
            ag->weights[q] = w->kkt.elimDiag[r] = N > 0.0 ? 1.0 / N : 1e20;
        }
        barrierAgTAgValues(vc, ag, w->jacValues);
        for (int64_t k = 0; k < ag->ataNnz; ++k) val[w->kkt.prodPos[k]] += ag->ataValues[k];
    }
    vrnLinsysInvalidate(w->kkt.solver);
    w->kkt.factorOk = 0;
}

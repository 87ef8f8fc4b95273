// Augmented system: record, storage and structure of the compact forms,
// regularisation and values, compact right-hand side and recovery.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/util_work.h"
#include "interior/agtag.h"
#include "interior/augsys_internal.h"
#include "interior/barrier_debug.h"

namespace {

// Turns the full barrier system into a smaller symmetric matrix and maps right-hand sides and
// solutions between the two. vrnAugConstruct makes the record, lets vrnAugBuild lay out the
// pattern and index maps, and opens the solver on it. For each iterate vrnAugPlaceValues writes
// numbers through those maps and sets the weights of eliminated rows. vrnAugFormCompactRHS uses
// these weights and saves the eliminated rows' values, which vrnAugRecover needs, so the three run
// in that order on the same layout values. The pattern arrays can be shared with another system
// through a counted loan.
enum class RowKind { Eq, Ineq, Cone, ConicAux, Fixed, Bound };

// Rows lie in consecutive blocks, so r is reduced by each block's size until it falls inside one.
// With 2 equality, 3 inequality and 1 cone row, r = 5 becomes 3, then 0, and is a cone row.
// Whatever lies past the fixed rows counts as a bound row.
RowKind kindOf(const VrnAugLayout &lay, int32_t r)
{
    if (r < lay.numEq) return RowKind::Eq;
    r -= lay.numEq;
    if (r < lay.numSlacks) return RowKind::Ineq;
    r -= lay.numSlacks;
    if (r < lay.numCone) return RowKind::Cone;
    r -= lay.numCone;
    if (r < lay.numConicAux) return RowKind::ConicAux;
    r -= lay.numConicAux;
    return r < lay.numFixed ? RowKind::Fixed : RowKind::Bound;
}

int32_t firstBoundRow(const VrnAugLayout &lay) { return lay.numRows() + lay.numFixed; }

// Rows of the barrier problem that stay in the matrix of the form.
int32_t keptRows(const VrnAugSystem *aug, const VrnAugLayout &lay)
{
    // Form 1 eliminates slack variables but no rows, so it keeps the full row count.
    if (aug->form == BAR_FORM_INEQS) return lay.numConsTotal() - lay.agtag->numRows;
    return aug->form == BAR_FORM_BOUNDS ? firstBoundRow(lay) : lay.numConsTotal();
}

// Position of row r among the rows of the matrix, -1 when eliminated.
int32_t keptPosition(const VrnAugSystem *aug, const VrnAugLayout &lay, int32_t r)
{
    if (aug->form == BAR_FORM_INEQS) return lay.agtag->keptPosition(r);
    // Bound rows come last, so dropping them in form 2 leaves the numbers of the other rows
    // unchanged; form 3 drops rows in between and needs the shifted positions.
    return aug->form == BAR_FORM_BOUNDS && r >= firstBoundRow(lay) ? -1 : r;
}

// Conic auxiliary rows get no diagonal slot. The counting pass, the placing pass and
// vrnAugPlaceValues must agree on this, or slots would shift into neighbouring rows.
bool hasDiagonal(const VrnAugLayout &lay, int32_t r) { return kindOf(lay, r) != RowKind::ConicAux; }

// The slack entry b of row r (0 without one).
double slackValue(const VrnAugSystem *aug, const VrnAugLayout &lay, int32_t r)
{
    const int64_t e = aug->slackEntry[r];
    return e >= 0 ? lay.values[e] : 0.0;
}

// Form-2 weight of bound row k: 1/t^2, 1e20 when t^2 is not positive.
double boundWeight(const VrnAugSystem *aug, const VrnAugLayout &lay, int32_t k)
{
    // The entry holds -t. For t = 0.5 the weight is 4; the 1e20 branch also takes a t so small
    // that its square underflows to zero, such as 1e-200.
    const double t = -slackValue(aug, lay, firstBoundRow(lay) + k);
    return t * t > 0.0 ? 1.0 / (t * t) : 1e20;
}

}  // namespace

void vrnAugReleaseStorage(VrnAugSystem *aug)
{
    if (aug->loan != nullptr) {
        // Lent: the arrays go with the last hold.
        aug->rowStart = nullptr;
        // These five arrays belong to the loan and may still be read by another holder, so the
        // pointers are dropped before the frees below. The remaining arrays are the system's own.
        aug->cols = aug->slackEntry = aug->boundXEntry = aug->jacPos = nullptr;
        vrnAugStructureReturn(&aug->loan);
    }
    vrn_free_nnzint(&aug->rowStart);
    for (int32_t **p : {&aug->cols, &aug->rows, &aug->slackEntry, &aug->boundXEntry, &aug->jacPos, &aug->prodPos})
        vrn_free_int(p);
    vrn_free_double(&aug->values);
    vrn_free_double(&aug->elimDiag);
    vrn_free_double(&aug->elimRhs);
    aug->elimRhsLen = 0;
    aug->dim = 0;
    aug->nnz = 0;
}

namespace {

// Kept apart from vrnAugReleaseStorage so that the pattern can be rebuilt without giving up the
// work arrays. The zero length makes the next vrnAugBuild allocate them again.
void releaseSolveWork(VrnAugSystem *aug)
{
    for (double **p : {&aug->rhsWork, &aug->best, &aug->resid, &aug->acc}) vrn_free_double(p);
    aug->workLen = 0;
}

}  // namespace

// Works in two passes over the same data: count the entries of each matrix row, then place them.
// Form 3 needs lay.agtag already built. Allocation failures leave by unwinding, not through the
// return value.
int vrnAugBuild(VR_context *vc, VrnAugSystem *aug, const VrnAugLayout &lay)
{
    const int32_t m = lay.numConsTotal(), nx = lay.numX, kept = keptRows(aug, lay);
    const int32_t dim = nx + kept;
    aug->m = m;
    aug->numX = nx;
    aug->dim = dim;
    aug->numBound = lay.numBound;
    aug->jacNnz = lay.nnz;
    // The maps hold Jacobian entries and slots in 32 bits.
    if (lay.nnz > INT32_MAX) throwAllocError(vc);
    vrn_malloc_int(vc, &aug->slackEntry, std::max(m, 1));
    vrn_malloc_int(vc, &aug->boundXEntry, std::max(lay.numBound, 1));
    vrn_malloc_int(vc, &aug->jacPos, std::max<int64_t>(lay.nnz, 1));
    // -1 means the row has no such entry; readers of both maps test for e >= 0 before using it.
    std::fill(aug->slackEntry, aug->slackEntry + m, -1);
    std::fill(aug->boundXEntry, aug->boundXEntry + lay.numBound, -1);
    const int32_t bound0 = firstBoundRow(lay);
    for (int64_t e = 0; e < lay.nnz; ++e) {
        const int32_t r = lay.rows[e], c = lay.cols[e];
        // Columns from nx on are slacks. The map has room for one slack entry per row and, for
        // bound rows, one x entry.
        if (c >= nx)
            aug->slackEntry[r] = int32_t(e);
        else if (r >= bound0)
            aug->boundXEntry[r - bound0] = int32_t(e);
    }

    // Per-row counts: x rows their diagonal, the off-diagonal entries of
    // J_E^T G J_E (form 3) and the x entries of kept rows; a kept row its
    // diagonal only.
    const BarrierAgtag *ag = aug->form == BAR_FORM_INEQS ? lay.agtag : nullptr;
    // Per-row fill counts are needed while the slots are placed only.
    VrnWork<int64_t> fill(vc, dim);
    int64_t *rowFill = fill.data();
    for (int32_t i = 0; i < nx; ++i) rowFill[i] = 1;
    for (int32_t r = 0; r < m; ++r) {
        const int32_t p = keptPosition(aug, lay, r);
        if (p >= 0) rowFill[nx + p] = hasDiagonal(lay, r) ? 1 : 0;
    }
    if (ag != nullptr)
        for (int64_t k = 0; k < ag->ataNnz; ++k)
            if (ag->ataRows[k] != ag->ataCols[k]) ++rowFill[ag->ataRows[k]];
    for (int64_t e = 0; e < lay.nnz; ++e)
        if (lay.cols[e] < nx && keptPosition(aug, lay, lay.rows[e]) >= 0) ++rowFill[lay.cols[e]];

    vrn_malloc_nnzint(vc, &aug->rowStart, int64_t(dim) + 1);
    aug->rowStart[0] = 1;
    for (int32_t i = 0; i < dim; ++i) aug->rowStart[i + 1] = aug->rowStart[i] + rowFill[i];
    // Row starts are one-based: fills of 2 and 1 give starts 1, 3, 4, and the last start minus one
    // is the entry count 3.
    aug->nnz = aug->rowStart[dim] - 1;
    // jacPos and prodPos store slot numbers in 32 bits, so the matrix itself has to fit as well as
    // the Jacobian.
    if (aug->nnz > INT32_MAX) throwAllocError(vc);
    const int64_t slots = std::max<int64_t>(aug->nnz, 1);
    vrn_malloc_int(vc, &aug->cols, slots);
    vrn_malloc_double(vc, &aug->values, slots);

    // Diagonals first, so each row starts with its own; then the x entries
    // in Jacobian order at the column of their row.
    std::fill(rowFill, rowFill + dim, 0);
    // Stores a one-based column but returns a zero-based slot for the value maps. With a row start
    // of 3 and one slot used, the entry goes to slot 3. Nothing checks the row's end, so the
    // counts above must match the placements exactly.
    auto place = [&](int32_t row, int32_t col) {
        const int64_t k = aug->rowStart[row] - 1 + rowFill[row]++;
        aug->cols[k] = col + 1;
        return int32_t(k);
    };
    for (int32_t i = 0; i < nx; ++i) place(i, i);
    for (int32_t r = 0; r < m; ++r) {
        const int32_t p = keptPosition(aug, lay, r);
        if (p >= 0 && hasDiagonal(lay, r)) place(nx + p, nx + p);
    }
    if (ag != nullptr) {
        vrn_malloc_int(vc, &aug->prodPos, std::max<int64_t>(ag->ataNnz, 1));
        for (int64_t k = 0; k < ag->ataNnz; ++k) {
            const int32_t i = ag->ataRows[k], j = ag->ataCols[k];
            // A diagonal product entry shares the slot of the x row's own diagonal, already placed
            // first in the row; an off-diagonal one takes a slot of its own.
            aug->prodPos[k] = i == j ? int32_t(aug->rowStart[i] - 1) : place(i, j);
        }
    }
    for (int64_t e = 0; e < lay.nnz; ++e) {
        const int32_t c = lay.cols[e], p = keptPosition(aug, lay, lay.rows[e]);
        // Only the upper triangle is stored, so an entry in column c of kept row p goes into
        // matrix row c at column nx + p. Slack entries and entries of eliminated rows get -1,
        // since they act only through diagonals, weights or the product.
        aug->jacPos[e] = c < nx && p >= 0 ? place(c, nx + p) : -1;
    }

    // Form 3 indexes the weights by barrier row, form 2 by position among the bound rows, hence
    // the two lengths.
    const int32_t elim = std::max(ag != nullptr ? m : lay.numBound, 1);
    vrn_malloc_double(vc, &aug->elimDiag, elim);
    // One saved value per row in every form, so that the KKT solves can
    // keep theirs here whatever either form; a form writes only its own.
    aug->elimRhsLen = std::max(m, 1);
    vrn_malloc_double(vc, &aug->elimRhs, aug->elimRhsLen);
    // The solve work depends on the layout only: a form switch keeps it.
    const int64_t workLen = std::max<int64_t>({int64_t(nx) + m, int64_t(lay.dim()), 1});
    if (workLen > aug->workLen) {
        releaseSolveWork(aug);
        for (double **p : {&aug->rhsWork, &aug->best, &aug->resid, &aug->acc}) vrn_malloc_double(vc, p, workLen);
        aug->workLen = workLen;
    }
    // A new pattern makes any earlier analysis and factor useless, so the next factorisation has
    // to start with the analysis.
    aug->firstFactor = true;
    aug->factored = false;
    aug->refinePoor = false;
    return VRN_AUG_OK;
}

void vrnAugPlaceValues(VR_context *vc, VrnAugSystem *aug, const VrnAugLayout &lay, const VrnAugIterate &it)
{
    const BarrierProfileTimer timer(vc, BAR_PROF_AUG_FORM, &vc->s.num_aug_forms);
    // Regularisation: none while singular matrices were rare, unless asked.
    double delta = 0.0;
    // The shift follows the progress of the iterate: errors of 1e-3 and 1e-2 with mu = 1e-4 give e
    // = 1e-4 and delta = 1e-12. The cap of 1e-8 takes effect once e exceeds 1.
    if (aug->regularizeCount > 2 || aug->reform) {
        double e = std::max(it.feasError, it.optError);
        if (it.mu > 0.0) e = std::min(e, it.mu);
        delta = 1e-8 * e;
        // Before the first iteration a near-zero error would leave almost no shift, so e of 5e-8
        // or less gets the full 1e-8.
        if (it.numBarIters == 0 && delta <= 5e-16) delta = 1e-8;
        delta = std::min(delta, 1e-8);
    }
    // Since delta is at most 1e-8 by now, forcing makes it exactly 1e-8.
    if (aug->forceReg) delta = std::max(delta, 1e-8);
    // Without pivoting the factorisation cannot step around a zero diagonal, so a tiny shift is
    // kept even when none was chosen above.
    if ((aug->solver != nullptr && vrnLinsysPivotingOff(aug->solver)) || vc->opt.linsolver_pivottol <= 0.0)
        delta = std::max(delta, 1e-15);
    aug->regPrimal = delta;
    // Equality rows use regPrimal and the other regularised rows use regValue, which is how
    // equalityRowsOnly spares everything but the equalities.
    aug->regValue = it.equalityRowsOnly ? 0.0 : delta;

    const int32_t nx = lay.numX, m = lay.numConsTotal(), bound0 = firstBoundRow(lay);
    // The x diagonal goes back to 1 at each call because the weights of eliminated rows are added
    // onto it further down.
    for (int32_t i = 0; i < nx; ++i) aug->values[aug->rowStart[i] - 1] = 1.0;
    for (int64_t e = 0; e < lay.nnz; ++e)
        if (aug->jacPos[e] >= 0) aug->values[aug->jacPos[e]] = lay.values[e];
    for (int32_t r = 0; r < m; ++r) {
        const int32_t p = keptPosition(aug, lay, r);
        if (p < 0) continue;
        double d = 0.0;
        const double b = slackValue(aug, lay, r);
        switch (kindOf(lay, r)) {
        case RowKind::Eq: d = -aug->regPrimal; break;
        case RowKind::Ineq:
        // Eliminating a slack with entry b leaves -b^2 on its row: a slack of 0.5 gives -0.25
        // before the shift.
        case RowKind::Cone: d = -(b * b) - aug->regValue; break;
        // This row has no slot of its own; a write at its row start would land on the first entry
        // of the following row.
        case RowKind::ConicAux: continue;
        case RowKind::Fixed: d = -aug->regValue; break;
        // Reached in form 1 only, as the other forms eliminate the bound rows and skip them above.
        case RowKind::Bound: d = -(b * b) - (r - bound0 < lay.numBoundNoDelta ? 0.0 : aug->regValue); break;
        }
        aug->values[aug->rowStart[nx + p] - 1] = d;
    }
    if (aug->form == BAR_FORM_INEQS) {
        // Eliminated rows: G = 1/b^2 of the slack entry b (1e20 when b^2 is
        // not positive); J_E^T G J_E joins the identity of the x block.
        BarrierAgtag *ag = lay.agtag;
        std::fill(aug->elimDiag, aug->elimDiag + m, 0.0);
        for (int32_t q = 0; q < ag->numRows; ++q) {
            const int32_t r = ag->rowOf[q];
            const double b = slackValue(aug, lay, r);
            // Each weight is kept twice: in compressed order for the product, and by barrier row
            // for the right-hand side and the recovery.
            ag->weights[q] = aug->elimDiag[r] = b * b > 0.0 ? 1.0 / (b * b) : 1e20;
        }
        // Has to follow the loop above, since the product reads ag->weights.
        barrierAgTAgValues(vc, ag, lay.values);
        for (int64_t k = 0; k < ag->ataNnz; ++k) aug->values[aug->prodPos[k]] += ag->ataValues[k];
    }
    if (aug->form == BAR_FORM_BOUNDS) {
        for (int32_t k = 0; k < lay.numBound; ++k) {
            const double d = boundWeight(aug, lay, k);
            aug->elimDiag[k] = d;
            const int64_t e = aug->boundXEntry[k];
            // A bound row touches one x column, so its elimination changes a diagonal and adds no
            // fill. Adding d without the square of the x entry takes that entry to be 1 or -1.
            if (e >= 0) aug->values[aug->rowStart[lay.cols[e]] - 1] += d;
        }
    }
    // The old factor no longer matches the matrix, so both the solver and the system's own flag
    // are told.
    vrnLinsysInvalidate(aug->solver);
    aug->factored = false;
}

// Needs the weights left in elimDiag by vrnAugPlaceValues and overwrites the work array acc. The
// row values it saves in elimRhs must survive until vrnAugRecover has run for the same right-hand
// side.
void vrnAugFormCompactRHS(VrnAugSystem *aug, const VrnAugLayout &lay, const double *rv, const double *rw, double *out)
{
    const int32_t nx = lay.numX, m = lay.numConsTotal(), bound0 = firstBoundRow(lay);
    // Full-length compact values first: x block, then every row.
    double *full = aug->acc;
    std::copy(rv, rv + nx, full);
    std::copy(rw, rw + m, full + nx);
    // Slack elimination: row value += (-b) * r_v(slack) (s for an
    // inequality, 1 for a cone variable, t for a bound slack).
    for (int32_t r = 0; r < m; ++r) {
        const int64_t e = aug->slackEntry[r];
        // With slack 2 the entry is b = -2, so a slack right-hand side of 3 adds 6 to the row.
        // This comes before any row is eliminated, because the saved values must include it.
        if (e >= 0) full[nx + r] += -lay.values[e] * rv[lay.cols[e]];
    }
    if (aug->form == BAR_FORM_BOUNDS) {
        for (int32_t k = 0; k < lay.numBound; ++k) {
            const double saved = full[nx + bound0 + k];
            aug->elimRhs[k] = saved;
            const int64_t e = aug->boundXEntry[k];
            if (e >= 0) full[lay.cols[e]] += lay.values[e] * aug->elimDiag[k] * saved;
        }
    }
    if (aug->form == BAR_FORM_INEQS) {
        // x block += J_E^T G (saved values); kept rows move to their places.
        const BarrierAgtag *ag = lay.agtag;
        for (int32_t q = 0; q < ag->numRows; ++q) {
            const int32_t r = ag->rowOf[q];
            const double saved = full[nx + r];
            aug->elimRhs[r] = saved;
            // addRow changes only the x block at the front of full, so the row values still to be
            // read stay as they were.
            ag->addRow(q, aug->elimDiag[r] * saved, full);
        }
        std::copy(full, full + nx, out);
        for (int32_t r = 0; r < m; ++r) {
            const int32_t p = ag->keptPosition(r);
            if (p >= 0) out[nx + p] = full[nx + r];
        }
        return;
    }
    // In forms 1 and 2 the kept rows are the leading ones, so the first dim values are already the
    // compact right-hand side.
    std::copy(full, full + aug->dim, out);
}

// Works back in reverse order: the x block, then the multipliers of all rows, then the slacks,
// which need those multipliers.
void vrnAugRecover(VrnAugSystem *aug, const VrnAugLayout &lay, const double *sol, const double *rv, const double *rw,
                   double *outV, double *outW)
{
    (void)rw;
    const int32_t nx = lay.numX, m = lay.numConsTotal(), bound0 = firstBoundRow(lay);
    const int32_t kept = keptRows(aug, lay);
    std::copy(sol, sol + nx, outV);
    if (aug->form == BAR_FORM_INEQS) {
        // w_i = G_i ((J_E v)_i - saved) on the eliminated rows.
        const BarrierAgtag *ag = lay.agtag;
        for (int32_t r = 0; r < m; ++r) {
            const int32_t p = ag->keptPosition(r);
            if (p >= 0) outW[r] = sol[nx + p];
        }
        for (int32_t q = 0; q < ag->numRows; ++q) {
            const int32_t r = ag->rowOf[q];
            // rowTimes reads only the x block of sol, so the eliminated multipliers do not depend
            // on each other.
            outW[r] = aug->elimDiag[r] * (ag->rowTimes(q, sol) - aug->elimRhs[r]);
        }
    } else {
        std::copy(sol + nx, sol + nx + kept, outW);
    }
    if (aug->form == BAR_FORM_BOUNDS) {
        for (int32_t k = 0; k < lay.numBound; ++k) {
            const int64_t e = aug->boundXEntry[k];
            const double av = e >= 0 ? lay.values[e] * sol[lay.cols[e]] : 0.0;
            // A bound row without an x entry still gets a multiplier, from its saved value alone.
            outW[bound0 + k] = aug->elimDiag[k] * (av - aug->elimRhs[k]);
        }
    }
    // Slack part: r_v(slack) + (-b) * w of its row.
    std::copy(rv + nx, rv + lay.dim(), outV + nx);
    for (int32_t r = 0; r < m; ++r) {
        const int64_t e = aug->slackEntry[r];
        // Solves the slack's own equation v + b w = r for v: with r = 3, b = -2 and w = 0.5 the
        // slack part is 3 + 1 = 4.
        if (e >= 0) outV[lay.cols[e]] += -lay.values[e] * outW[r];
    }
}

// On any failure the partly built record is destroyed and *out stays null, so the caller has
// nothing to clean up.
int vrnAugConstruct(VR_context *vc, int32_t form, const VrnAugSolverChoice &choice, const VrnAugLayout &lay,
                    VrnAugSystem **out)
{
    *out = nullptr;
    void *block = vrnCalloc(1, sizeof(VrnAugSystem));
    if (block == nullptr) {
        if (vc->opt.outlev > 0) vrn_printf(vc, "ERROR: Not enough memory.\n");
        vc->s.return_code = VR_RC_OUT_OF_MEMORY;
        return VR_RC_OUT_OF_MEMORY;
    }
    VrnAugSystem *aug = new (block) VrnAugSystem();
    // The form may differ from the one asked for; vrnAugFormKept settles it before the pattern is
    // built, as every size depends on it.
    aug->form = vrnAugFormKept(form, lay);
    aug->choice = choice;
    aug->code = vrnLinsysResolve(choice.linsolverUsed, choice.callbackRegistered, true, choice.varsPlusCons);
    int rc = VRN_AUG_OK;
    try {
        rc = vrnAugBuild(vc, aug, lay);
    } catch (const VrnUnwind &u) {
        rc = u.code;
    }
    // With at least one row the solver is opened on the matrix at once, and aug->code may change
    // if another back end takes over. Without rows it is only constructed.
    if (rc == VRN_AUG_OK && aug->m > 0)
        rc = vrnBarrierLinsysOpen(vc, &aug->code, choice.settings, vrnAugMatrix(aug), &aug->solver);
    else if (rc == VRN_AUG_OK)
        rc = vrnLinsysConstruct(vc, aug->code, choice.settings, &aug->solver);
    if (rc != VRN_AUG_OK) {
        vrnAugDestroy(vc, &aug);
        return rc;
    }
    *out = aug;
    return VRN_AUG_OK;
}

void vrnAugDestroy(VR_context *vc, VrnAugSystem **augp)
{
    if (augp == nullptr || *augp == nullptr) return;
    VrnAugSystem *aug = *augp;
    // The solver goes first because the matrix description it was opened with points into the
    // arrays released next.
    vrnLinsysDestroy(vc, &aug->solver);
    vrnAugReleaseStorage(aug);
    releaseSolveWork(aug);
    aug->~VrnAugSystem();
    std::free(aug);
    *augp = nullptr;
}

void vrnReleaseAugSystem(VR_context *vc)
{
    if (vc != nullptr) vrnAugDestroy(vc, &vc->aug_system);
}

void vrnAugReleaseOutside(VR_context *vc, VrnAugSystem *aug)
{
    // Relies on the order of the solver codes: anything below VR_LINSOLVER_MKLPARDISO is left in
    // place.
    if (aug == nullptr || aug->solver == nullptr || vrnLinsysCode(aug->solver) < VR_LINSOLVER_MKLPARDISO) return;
    vrnLinsysDestroy(vc, &aug->solver);
    aug->factored = false;
    // The replacement back end will know nothing of the pattern, so the next factorisation must
    // analyse again.
    aug->firstFactor = true;
}

VrnAugStructureLoan *vrnAugLendStructureIfAlike(VrnAugSystem *aug, const VrnAugStructureView &o)
{
    if (aug == nullptr || aug->rowStart == nullptr || aug->cols == nullptr) return nullptr;
    if (o.dim != aug->dim || o.nnz != aug->nnz || o.m != aug->m || o.numBound != aug->numBound ||
        o.jacNnz != aug->jacNnz)
        return nullptr;
    // Empty arrays compare equal without their pointers being read.
    const auto same = [](const auto *a, const auto *b, int64_t n) { return n == 0 || std::equal(a, a + n, b); };
    // Equal sizes are not enough: the borrower will use these arrays as its own, so every element
    // has to match.
    if (!same(o.rowStart, aug->rowStart, int64_t(o.dim) + 1) || !same(o.cols, aug->cols, o.nnz) ||
        !same(o.slackEntry, aug->slackEntry, o.m) || !same(o.boundXEntry, aug->boundXEntry, o.numBound) ||
        !same(o.jacPos, aug->jacPos, o.jacNnz))
        return nullptr;
    if (aug->loan == nullptr) {
        void *block = vrnCalloc(1, sizeof(VrnAugStructureLoan));
        if (block == nullptr) return nullptr;
        VrnAugStructureLoan *loan = new (block) VrnAugStructureLoan();
        loan->rowStart = aug->rowStart;
        loan->cols = aug->cols;
        loan->slackEntry = aug->slackEntry;
        loan->boundXEntry = aug->boundXEntry;
        loan->jacPos = aug->jacPos;
        // The first hold is the lending system's own and the increment below adds the borrower's,
        // so the first loan leaves a count of 2. The arrays are shared, not copied.
        loan->holders = 1;
        aug->loan = loan;
    }
    ++aug->loan->holders;
    return aug->loan;
}

void vrnAugStructureReturn(VrnAugStructureLoan **loanp)
{
    if (loanp == nullptr || *loanp == nullptr) return;
    VrnAugStructureLoan *loan = *loanp;
    *loanp = nullptr;
    // Other holders still read the arrays; only the last return goes on to free them and the
    // record.
    if (--loan->holders > 0) return;
    vrn_free_nnzint(&loan->rowStart);
    for (int32_t **p : {&loan->cols, &loan->slackEntry, &loan->boundXEntry, &loan->jacPos}) vrn_free_int(p);
    loan->~VrnAugStructureLoan();
    std::free(loan);
}

// Form 3 without the agtag structure falls back to form 1, not form 2, as does any unknown form
// number.
int32_t vrnAugFormKept(int32_t form, const VrnAugLayout &lay)
{
    if (form == BAR_FORM_INEQS && lay.agtag != nullptr) return BAR_FORM_INEQS;
    return form == BAR_FORM_BOUNDS ? BAR_FORM_BOUNDS : BAR_FORM_SLACKS;
}

int32_t vrnAugForm(const VrnAugSystem *aug) { return aug->form; }
int32_t vrnAugDim(const VrnAugSystem *aug) { return aug->dim; }
int64_t vrnAugNnz(const VrnAugSystem *aug) { return aug->nnz; }
bool vrnAugFactored(const VrnAugSystem *aug) { return aug->factored; }
int32_t vrnAugRegularizeCount(const VrnAugSystem *aug) { return aug->regularizeCount; }
double vrnAugRegValue(const VrnAugSystem *aug) { return aug->regValue; }
bool vrnAugRefinePoor(const VrnAugSystem *aug) { return aug->refinePoor; }
const VrnLinsys *vrnAugSolver(const VrnAugSystem *aug) { return aug->solver; }

// Index 3 is acc, which vrnAugFormCompactRHS overwrites, so a borrower cannot keep data there
// across a solve of this system.
double *vrnAugSolveWork(VrnAugSystem *aug, int32_t k)
{
    double *const work[kVrnAugSolveWorkArrays] = {aug->rhsWork, aug->best, aug->resid, aug->acc};
    return k >= 0 && k < kVrnAugSolveWorkArrays ? work[k] : nullptr;
}

int64_t vrnAugSolveWorkLength(const VrnAugSystem *aug) { return aug->workLen; }

double *vrnAugElimWork(VrnAugSystem *aug) { return aug->elimRhs; }

int64_t vrnAugElimWorkLength(const VrnAugSystem *aug) { return aug->elimRhs != nullptr ? aug->elimRhsLen : 0; }

// A view that owns nothing: its pointers hold only until the storage is released or rebuilt. Row
// starts and columns are one-based.
VrnLinsysMatrix vrnAugMatrix(const VrnAugSystem *aug)
{
    VrnLinsysMatrix mat;
    mat.n = aug->dim;
    mat.numPrimal = aug->numX;
    mat.nnz = aug->nnz;
    mat.rowStart = aug->rowStart;
    mat.cols = aug->cols;
    // The entries' rows are not stored: the back ends take them from the row
    // starts where they need them.
    mat.rows = nullptr;
    mat.values = aug->values;
    return mat;
}

void vrnAugMarkUnreliable(VrnAugSystem *aug)
{
    aug->firstFactor = true;
    // vrnAugPlaceValues starts regularising once this count exceeds 2, so from zero the third mark
    // switches it on.
    ++aug->regularizeCount;
}

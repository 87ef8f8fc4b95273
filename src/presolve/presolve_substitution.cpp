// General substitution: a linear equality a_j x_j + sum a_l x_l = rhs with
// three or more live linear variables eliminates an implied-free x_j =
// (rhs - sum a_l x_l) / a_j from the objective and from its other rows. Rows
// are tried shortest first; a variable qualifies when its bounds follow from
// the other rows, the substitution adds at most presolveop_substitution_fillin
// new nonzeros to them, and its coefficient is not small against the others.
// Rows that lack room for the fill-in wait for a rebuild of the Jacobian
// copies between sweeps.
#include <algorithm>
#include <vector>

#include "core/context.h"
#include "core/output.h"
#include "model/problem_checks.h"
#include "presolve/presolve_activity.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_driver.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_sparse.h"
#include "presolve/presolve_subst_common.h"

namespace {

constexpr int32_t kMinLength = 3;

// A row extract freed when the scope ends unless handed to an entry.
struct RowHold {
    SparseVector v{0, nullptr, nullptr};
    ~RowHold() { destructSparseVector(&v); }
};

// Eliminates row.indices[pos] through row t; the entry takes the row.
void eliminate(VR_context *vc, Presolve *ps, int32_t t, int32_t pos, SparseVector &row, double rhs)
{
    const int32_t var = row.indices[pos];
    const double pivot = row.values[pos];
    const bool verbose = vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE;
    const double range = vc->opt.bndrange;
    if (verbose) {
        vrn_printf(vc, "    ->Substitution");
        vrn_printf(vc, " from %s: %s := (%g", psConLabel(vc, t).text, psVarLabel(vc, var).text, rhs);
        for (int32_t k = 0; k < row.n; ++k)
            if (k != pos) vrn_printf(vc, " %+g %s", -row.values[k], psVarLabel(vc, row.indices[k]).text);
        vrn_printf(vc, ") / %g (involved constraints=%d)\n", pivot, getRowSize(ps->colJac, var) - 1);
    }
    // Bounds of var implied through tight bounds of other variables: those
    // become real bounds before var loses its own.
    if (vc->app_xLoPresolve[var] > -range || vc->app_xUpPresolve[var] < range) {
        double lo = 0, up = 0;
        int32_t loCon = -1, loSide = 0, upCon = -1, upSide = 0;
        getLinVarImpliedBounds(vc, ps, var, &lo, &up, &loCon, &loSide, &upCon, &upSide);
        if (vc->app_xLoPresolve[var] > -range && loCon >= 0) forceImpactingTightBoundOneRow(vc, ps, var, loCon, loSide);
        if (vc->app_xUpPresolve[var] < range && upCon >= 0) forceImpactingTightBoundOneRow(vc, ps, var, upCon, upSide);
    }
    PSVSubstitution *e = &ps->substitution[ps->nSubst];
    *e = PSVSubstitution{};
    e->con = t;
    e->pos = pos;
    e->objCoef = ps->objGrad[var];
    e->rhs = rhs;
    e->row = row;
    row = SparseVector{0, nullptr, nullptr};
    e->col = presolveGetCol(vc, ps, var, t);
    presolveRemoveVariable(vc, var, VAR_REMOVED_SUBST);
    presolveRemoveConstraint(vc, t, CON_REMOVED_SUBST);

    const SparseVector &r = e->row;
    if (e->objCoef != 0.0)
        for (int32_t k = 0; k < r.n; ++k)
            if (k != pos) presolveMoveObjective(vc, ps, r.indices[k], (r.values[k] / pivot) * e->objCoef);
    const double zeroTol = vc->opt.presolveop_substitution_zero_tol;
    for (int32_t q = 0; q < e->col.n; ++q) {
        const int32_t k = e->col.indices[q];
        const double S = e->col.values[q];
        if (verbose) {
            vrn_printf(vc, "      Coefficient increments: %s:", psConLabel(vc, k).text);
            for (int32_t j = 0; j < r.n; ++j)
                if (j != pos) vrn_printf(vc, " %+g %s", -S * (r.values[j] / pivot), psVarLabel(vc, r.indices[j]).text);
            vrn_printf(vc, "\n");
        }
        pivotRowInOtherRow(vc, ps->rowJac, k, pos, r.n, r.indices, S, zeroTol, r.values);
        for (int32_t j = 0; j < r.n; ++j)
            if (j != pos) updateCoeffInRow(vc, ps->colJac, r.indices[j], k, -S * (r.values[j] / pivot), zeroTol);
        if (rhs != 0.0) presolveShiftRowBounds(vc, k, S * (rhs / pivot), true);
        ps->conChanged[k] = 1;
        presolveComputeRowActivities(vc, ps, k);
    }
    removeRow(ps->colJac, var);
    removeRow(ps->rowJac, t);
    if (PSVStackAddOperation(ps->stack, PSV_SUBSTITUTION, ps->nSubst, e) == 0) ps->nSubst += 1;
}

}  // namespace

int32_t presolveSubstitution(VR_context *vc, Presolve *ps)
{
    const bool verbose = vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE;
    if (verbose) vrn_printf(vc, "  ->Entering presolveSubstitution...\n");
    if (!presolveAnyLinearVariable(vc) || ps->substitution == nullptr) return 0;
    PsTimer timer(vc, PSV_TIMER_SUBST);
    presolveComputeAllActivities(vc, ps);
    PsScoped<int32_t> notFree;
    psFresh(vc, notFree.p, vc->num_vars);
    std::vector<std::pair<int32_t, int32_t>> rows;  // (length, row)
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        const int32_t length = presolveSubstitutionRowLength(vc, ps, i);
        if (length >= kMinLength) rows.emplace_back(length, i);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const std::pair<int32_t, int32_t> &a, const std::pair<int32_t, int32_t> &b) {
                         return a.first < b.first;
                     });
    for (;;) {
        checkMissingBuffers(vc, ps);
        bool missing = false;
        for (const auto &[length, t] : rows) {
            (void)length;
            if (presolveSubstitutionRowLength(vc, ps, t) < kMinLength) continue;
            const double rhs = presolveSubstitutionRhs(vc, ps, t);
            RowHold row;
            row.v = presolveGetRow(vc, ps, t, -1);
            const int32_t pos = chooseSubstitutedVar(vc, ps, t, row.v.n, row.v.indices, row.v.values, 1, 1, notFree.p);
            if (pos < 0) continue;
            const int32_t var = row.v.indices[pos];
            // Every missing room is requested at once.
            bool room = checkRWBufferFillInConditions(vc, ps, t, var, row.v.n, row.v.indices, 1) != 0;
            for (int32_t k = 0; k < row.v.n; ++k)
                if (k != pos && !checkCWBufferConditions(vc, ps, t, row.v.indices[k], var, 1)) room = false;
            if (!room) {
                missing = true;
                continue;
            }
            if (!checkNumericalStabilityCondition(vc, ps, t, row.v.n, row.v.indices, row.v.values, var,
                                                  row.v.values[pos])) {
                if (verbose) vrn_printf(vc, "    -> Skipped substitution (numerical stability)");
                continue;
            }
            // The solver problem keeps at least one variable.
            if (vc->pre_num_vars <= 1) break;
            eliminate(vc, ps, t, pos, row.v, rhs);
        }
        if (!missing) break;
    }
    if (verbose)
        vrn_printf(vc, "  ->Leaving presolveSubstitution: No implied-free: %d / Too large fillin: %d \n", ps->nNoImpliedFree,
                   ps->nTooLargeFillin);
    return 0;
}

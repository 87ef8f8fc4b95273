// The presolve driver: gates, set-up, passes, final operations, summary.
#include "presolve/presolve_driver.h"

#include <algorithm>
#include <cfloat>

#include "model/cone_store.h"
#include "model/model.h"
#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"
#include "eval/eval.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_loans.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_report.h"
#include "presolve/presolve_sparse.h"
#include "presolve/presolve_storage.h"

namespace {

constexpr int32_t kAuto = -1;
// Levels from this value up switch on the steps guarded by full in runReductions. Below it a pass
// still tightens bounds, handles complementarity singletons in pass 0 and checks the buffers.
constexpr int32_t kLevelFull = 2;

// Work arrays of one analysis, freed on every exit (also when an allocation
// unwinds).
struct AnalysisWork {
    int32_t *coneVars = nullptr;
    int32_t *conTerms = nullptr;
    int32_t *varCount = nullptr;
    double *conLoForcing = nullptr;
    double *conUpForcing = nullptr;
    // Stays null when no reductions run or a warm start keeps the earlier record, so
    // presolveFreeWorkingParts must accept null.
    Presolve *record = nullptr;
    // In presolveAnalyze this runs after the return value is computed, so presolveFillSummary
    // inside stopped still sees the record with its working parts.
    ~AnalysisWork()
    {
        psRelease(coneVars);
        psRelease(conTerms);
        psRelease(varCount);
        psRelease(conLoForcing);
        psRelease(conUpForcing);
        presolveAnalyzeClean(record);
    }
};

// Without timers the statistics show 0.00 seconds.
double slotSeconds(const VR_context *vc, int32_t slot)
{
    return vc->timers != nullptr ? static_cast<double>(vc->timers->wall_sum[slot]) : 0.0;
}

// Complementarity constraints of a continuous problem are worth a run even with presolve switched
// off, because their singleton variables are handled there. With presolve off, two pairs and a
// positive pre_num_stat_a the result is true; the same problem with is_mip set gives false.
bool reductionsRun(const VR_context *vc)
{
    return vc->opt.presolve != VR_PRESOLVE_NO || (vc->num_compcons > 0 && vc->pre_num_stat_a > 0 && vc->is_mip == 0);
}

bool inPair(const VR_context *vc, int32_t j)
{
    for (int32_t k = 0; k < vc->num_compcons; ++k)
        if (vc->ccon_index1[k] == j || vc->ccon_index2[k] == j) return true;
    return false;
}

// Writes ones and leaves the other entries alone, so the array must arrive zeroed. Null cones in
// the list are skipped by the loop condition.
void markConeVars(VR_context *vc, int32_t *coneVars)
{
    const VRMOD *model = vc->model;
    if (model == nullptr) return;
    for (int32_t c = 0; c < model->num_cones; ++c) {
        const VRCONIC *cone = model->cone_list[c];
        for (int64_t k = 0; cone != nullptr && k < cone->nnz; ++k) coneVars[cone->indexVars[k]] = 1;
    }
}

// Progress measure of the pass loop. Doubletons are left out because eliminate raises nSingVar
// together with nDoubleton, and adding both would count one elimination twice.
int32_t operationTotal(const Presolve *ps)
{
    return ps->nFixed + ps->nSingCon + ps->nForcing + ps->nSingVar + ps->nStrengthenVarBnd + ps->nSimpleSubst +
           ps->nSubst;
}

void printSummary(VR_context *vc)
{
    const int32_t vars = vc->num_vars - vc->pre_num_vars;
    if (vars == 1)
        vrn_printf(vc, "Vorano presolve eliminated 1 variable ");
    else
        vrn_printf(vc, "Vorano presolve eliminated %d variables ", vars);
    // Added constraints belong to the starting count: 10 rows plus 2 added with 9 left are
    // reported as 3 eliminated.
    const int32_t cons = vc->num_cons + vc->num_added_cons - vc->pre_num_cons;
    if (cons == 1)
        vrn_printf(vc, "and 1 constraint.\n");
    else
        vrn_printf(vc, "and %d constraints.\n", cons);
    const int32_t implied = vc->presolver != nullptr ? vc->presolver->nImpliedComp : 0;
    if (implied == 1)
        vrn_printf(vc, "Vorano presolve detected %d implied complementarity constraint.\n", 1);
    else if (implied > 1)
        vrn_printf(vc, "Vorano presolve detected %d implied complementarity constraints.\n", implied);
    vrn_printf(vc, "\n");
}

// The passes over the reductions, then the final operations. Returns 1 to go
// on or a negative code.
int32_t runReductions(VR_context *vc, AnalysisWork &w)
{
    const int32_t n = vc->num_vars, m = vc->num_cons;
    const int32_t dbg = vc->opt.presolve_dbg;
    initializePresolveArrays(vc);
    psFresh(vc, w.coneVars, n);
    markConeVars(vc, w.coneVars);
    // The earlier record has to survive this kind of warm start, so the function leaves before
    // PresolveDestruct and before any reduction. The caller then continues with the implied bounds
    // as after a normal run.
    if (vc->warm_start_mode == kWarmKeepsPresolve) {
        if (dbg >= 1) vrn_printf(vc, "Presolve final operations:\n");
        return 1;
    }
    PresolveDestruct(vc, vc->presolver);
    if (const int32_t rc = checkSolveTimeLimit(vc)) return rc;
    Presolve *ps = PresolveConstruct(vc);
    if (ps == nullptr) return solveTimeLimitCode(vc);
    // Handed over at once, so that each later return, with an error or without, releases the
    // working parts.
    w.record = ps;
    if (const int32_t rc = checkSolveTimeLimit(vc)) return rc;
    if (dbg >= 1) vrn_printf(vc, "Presolve starting operations:\n");
    // The pass argument is -1 ahead of the loop, ps->pass inside it and 1 in the final operations.
    // Any nonzero code from this call ends the reductions, whereas most other steps are tested for
    // a negative one.
    if (const int32_t rc = presolveFixedVars(vc, ps, -1, w.coneVars)) return rc;
    // Without constraints the bounds and the objective alone decide whether a linear variable can
    // run off to infinity.
    if (m == 0) {
        const int32_t rc = checkUnbounded(vc, ps);
        if (rc < 0) return rc;
    }
    const bool full = vc->presolve_level_used >= kLevelFull;
    // When false, forcing constraints, singleton columns, both substitutions and implied
    // complementarities are skipped even at the full level.
    const bool ownSetUp = vc->is_mip == 0 && vc->sub_reuse_setup == 0;
    const int32_t tighten = vc->s.presolve_setting_b;
    const int32_t drop = vc->opt.presolveop_varbnd_drop_redundant;
    const int32_t singletonCols = presolveCountSingletonVars(vc);
    if (vc->pre_num_stat_a > 0 || singletonCols > 0) {
        psFresh(vc, w.conTerms, m);
        psFresh(vc, w.varCount, n);
        psFresh(vc, w.conLoForcing, m);
        psFresh(vc, w.conUpForcing, m);
        // The widest possible values are neutral in the max and min that merge these arrays into
        // the tight bounds, so a row without a forcing bound keeps what it had.
        psFill(w.conLoForcing, m, -DBL_MAX);
        psFill(w.conUpForcing, m, DBL_MAX);
        // The live terms are counted once; the passes share this array and the loop does not count
        // again.
        if (m > 0) presolveCountCTerms(vc, ps, w.conTerms);
        if (vc->opt.presolveop_bigm == VR_PRESOLVEOP_BIGM_ON && tighten < VR_PRESOLVEOP_TIGHTEN_COEF)
            presolveStructuredBigMCoefficients(vc, ps);
        // Starts at zero rather than at the current total, so work done before the loop counts as
        // progress of pass 0. If nFixed is already 4 and pass 0 finds nothing, 4 differs from 0
        // and another pass runs; that one compares 4 with 4 and may stop.
        int32_t previous = 0;
        // The header has no increment: ps->pass advances at the end of the body. A break therefore
        // leaves it at the index of the last pass run, while using up the limit leaves it at
        // presolve_passes.
        for (ps->pass = 0; ps->pass < vc->opt.presolve_passes;) {
            if (dbg >= 1)
                vrn_printf(vc, "Presolve pass %d/%d starting (n=%d, m=%d)\n", ps->pass, vc->opt.presolve_passes,
                           vc->pre_num_vars, vc->pre_num_cons);
            if (const int32_t rc = checkSolveTimeLimit(vc)) return rc;
            resetPresolvePassStats(ps);
            if (full) {
                const int32_t singles = presolveSingletonCons(vc, ps, w.conTerms, w.coneVars);
                if (singles < 0) return singles;
                if (ownSetUp) {
                    const int32_t forced =
                        presolveForcingCons(vc, ps, w.coneVars, w.conTerms, w.conLoForcing, w.conUpForcing);
                    // The merge can only narrow a row: tight bounds [0, 10] with forcing bounds
                    // [2, DBL_MAX] become [2, 10]. It comes before the test of forced, so it also
                    // takes place when the call returned a negative code.
                    for (int32_t i = 0; i < m && vc->con_lobnds_tight != nullptr; ++i) {
                        vc->con_lobnds_tight[i] = std::max(vc->con_lobnds_tight[i], w.conLoForcing[i]);
                        vc->con_upbnds_tight[i] = std::min(vc->con_upbnds_tight[i], w.conUpForcing[i]);
                    }
                    if (forced < 0) return forced;
                }
            }
            updateTightFromPresolveBounds(vc);
            if (full && ownSetUp) {
                // The pass is passed on counted from one, the convention by which
                // presolveDoubletonCons recognises the first pass (pass1 <= 1).
                const int32_t rc = presolveSingletonVars(vc, ps, ps->pass + 1, w.coneVars, w.varCount);
                if (rc < 0) return rc;
            } else if (ps->pass == 0 && vc->num_compcons > 0 && vc->pre_num_stat_a > 0 && vc->is_mip == 0) {
                // Reached when the full singleton step is not run, for example at a lower level.
                // Complementarity singletons are then treated once, in pass 0.
                const int32_t rc = detectMpecSingletonVars(vc, ps, 1, w.coneVars, w.varCount);
                if (rc < 0) return rc;
            }
            if (tighten == VR_PRESOLVEOP_TIGHTEN_VARBND_MULTIPASS) {
                updateTightFromPresolveBounds(vc);
                const int32_t rc =
                    presolveStrengthenVarBound(vc, ps, drop == VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_ALWAYS,
                                               drop == VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_TIGHT);
                if (rc < 0) return rc;
            }
            if (full) {
                // Bounds tightened earlier in the pass may have met, which leaves new variables to
                // fix.
                if (const int32_t rc = presolveFixedVars(vc, ps, ps->pass, w.coneVars)) return rc;
                // Their results are not tested: they prove nothing.
                if (vc->presolveop_substitution_work >= VR_PRESOLVEOP_SUBSTITUTION_SIMPLE && ownSetUp)
                    presolveSimpleSubstitution(vc, ps);
                if (vc->presolveop_substitution_work == VR_PRESOLVEOP_SUBSTITUTION_ALL && ownSetUp)
                    presolveSubstitution(vc, ps);
            }
            const int32_t total = operationTotal(ps);
            if (dbg >= 1) {
                vrn_printf(vc, "Presolve pass %d/%d: Total Ops = %d / Pass Ops = %d\n", ps->pass,
                           vc->opt.presolve_passes, total, total - previous);
                printPresolveStats(vc, 1);
            }
            // A result of 0 means that a step asked for more room in the Jacobian storage and the
            // room has now been added.
            const int32_t settled = checkMissingBuffers(vc, ps);
            // After a regrowth another pass follows even if the total stood still, since a
            // reduction may have been put off for lack of room. Otherwise the loop ends once a
            // pass adds nothing: totals 7 and then 7 stop it. With presolve off or for a MIP, one
            // settled pass is enough.
            if (settled == 1 && (total == previous || vc->opt.presolve == VR_PRESOLVE_NO || vc->is_mip)) break;
            ps->pass += 1;
            previous = total;
        }
        if (ps->nSingVar > 0 || ps->nSimpleSubst > 0 || ps->nSubst > 0) presolveFinalizeSingletonVars(vc, ps);
    }
    if (dbg >= 1) vrn_printf(vc, "Presolve final operations:\n");
    updateTightFromPresolveBounds(vc);
    if (full && vc->opt.presolveop_redundant > VR_PRESOLVEOP_REDUNDANT_NONE) {
        detectDuplicateLinearCons(vc, ps, 0);
        const int32_t rc = detectImpliedLinearEqs(vc, ps);
        if (rc < 0) return rc;
        // The function flags the rows in con_removed itself, so neither its count nor the optional
        // marks are needed. Rows already flagged there do not enter its matrix.
        if (vc->opt.presolveop_redundant >= VR_PRESOLVEOP_REDUNDANT_DEPCON)
            detectLinearDependenciesViaLDL(vc, ps, nullptr, 0);
    }
    // The multipass setting has tightened in each pass already, but there the drop setting FINAL
    // switches nothing on. It gets this extra run just for that case, where FINAL does count as a
    // request to drop redundant bounds.
    const bool finalTighten =
        tighten == VR_PRESOLVEOP_TIGHTEN_VARBND || tighten == VR_PRESOLVEOP_TIGHTEN_ALL ||
        (tighten == VR_PRESOLVEOP_TIGHTEN_VARBND_MULTIPASS && drop == VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_FINAL);
    if (finalTighten && vc->is_mip == 0) {
        const int32_t rc = presolveStrengthenVarBound(
            vc, ps,
            drop == VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_FINAL || drop == VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_ALWAYS,
            drop == VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_TIGHT);
        if (rc < 0) return rc;
    }
    if (full) {
        if (ownSetUp && vc->model != nullptr) presolveImpliedComps(vc, ps, vc->model->quad, vc->model->lin);
        if (const int32_t rc = presolveFixedVars(vc, ps, 1, w.coneVars)) return rc;
    }
    if (dbg >= 1) {
        vrn_printf(vc, "Presolve Summary:\n");
        printPresolveStats(vc, 0);
    }
    presolveFinishRecord(ps);
    return 1;
}

}  // namespace

// Takes one of three ways: renew loans and counts for a warm start, renew loans alone when the
// analysis is still valid, or analyse in full. Returns 1 on success, otherwise the code of a
// reduction or of the time limit. presolve_done is set to 1 here just on the successful ways.
int32_t presolveAnalyze(VR_context *vc)
{
    const int32_t dbg = vc->opt.presolve_dbg;
    if (vc->opt.debug == VR_DEBUG_EXECUTION && dbg >= 2) vrn_printf(vc, "--- Debug: entered presolveAnalyze\n");
    // Constraints gained since presolve_count_b, clamped at zero: 12 against 10 gives 2, 8 against
    // 10 gives 0.
    const int32_t nNewCons = std::max(0, vc->num_cons - vc->presolve_count_b);
    // If the index map does not exist or problem_loaded is 1 or more, the full way is taken even
    // in this warm mode, and runReductions then returns early.
    if (vc->warm_start_mode == kWarmKeepsPresolve && vc->problem_loaded < 1 && vc->var_pre_index != nullptr) {
        presolveRenewLoans(vc);
        vc->pre_num_vars = presolveUpdateVarInfo(vc);
        presolveSetProblemInfo(vc);
        vc->presolve_done = 1;
        presolveFillSummary(vc);
        return 1;
    }
    // Newly added complementarity constraints make a finished analysis stale and force a new one.
    if (vc->presolve_done == 1 && vc->compcons_added == 0) {
        presolveRenewLoans(vc);
        return 1;
    }

    // A record of an earlier analysis describes reductions of another
    // presolved problem; the transforms must not apply them to this one.
    if (vc->warm_start_mode != kWarmKeepsPresolve) PresolveDestruct(vc, vc->presolver);
    psFresh(vc, vc->var_removed_before, vc->num_vars);
    psFresh(vc, vc->con_removed_before, vc->num_cons);
    // The analysis grows with the problem: the time limit is asked between
    // its steps and ends the solve with the code of the limit.
    auto stopped = [&](int32_t rc) {
        // An early end also leaves a filled summary behind.
        presolveFillSummary(vc);
        return rc;
    };
    presolveInitialize(vc, nNewCons);
    if (const int32_t rc = checkSolveTimeLimit(vc)) return stopped(rc);
    presolveFreeConstraints(vc);
    if (const int32_t rc = checkSolveTimeLimit(vc)) return stopped(rc);

    AnalysisWork work;
    const bool reductions = reductionsRun(vc);
    const double *lower = vc->con_lobnds, *upper = vc->con_upbnds;
    if (reductions) {
        const int32_t rc = runReductions(vc, work);
        if (rc < 0) return stopped(rc);
        // The reductions work on the implied bounds, so the reduced structure must be built from
        // these and not from the constraint bounds chosen above.
        lower = vc->con_implied_bnds;
        upper = vc->con_implied_upbnds;
    }
    presolveSetStructure(vc, vc->var_removed_before, vc->con_removed_before, lower, upper);
    presolveDropIdentityMaps(vc);
    presolveDropUntouchedBounds(vc);
    presolveBorrowTightBounds(vc);
    if (vc->opt.scale == VR_SCALE_NEVER) presolveBorrowConBounds(vc);
    // The start-shift rule of the reductions was its last reader.
    psRelease(vc->var_con_kind);
    // With presolve off the reductions may still have run for complementarity constraints; no
    // summary is printed then.
    if (reductions && vc->opt.presolve != VR_PRESOLVE_NO) printSummary(vc);
    if (const int32_t rc = checkSolveTimeLimit(vc)) return stopped(rc);

    presolveHess(vc);
    if (const int32_t rc = checkSolveTimeLimit(vc)) return stopped(rc);
    if (vc->is_lsq) presolveLSQ(vc);
    if (reductions && dbg >= 2) {
        vrn_printf(vc, "  app_n=%d, pre_n=%d\n", vc->num_vars, vc->pre_num_vars);
        vrn_printf(vc, "  app_m=%d, pre_m=%d\n", vc->num_cons, vc->pre_num_cons);
        vrn_printf(vc, "  app_nnzJ=%lld, pre_nnzJ=%lld\n", static_cast<long long>(vc->jac_nnz),
                   static_cast<long long>(vc->pre_jac_nnz));
        vrn_printf(vc, "  app_nnzH=%lld, pre_nnzH=%lld\n", static_cast<long long>(vc->hess_nnz),
                   static_cast<long long>(vc->pre_hess_nnz));
    }
    // Sized by the reduced problem, so this has to wait until the reductions and
    // presolveSetStructure are through.
    psFresh(vc, vc->pre_var_bnd_type, vc->pre_num_vars);
    psFresh(vc, vc->pre_con_bnd_type, vc->pre_num_cons);
    presolveSetProblemInfo(vc);
    if (vc->opt.scale != VR_SCALE_NEVER) {
        // Unit factors until the scaling of the solve computes its own.
        psFresh(vc, vc->con_scale_factors, static_cast<int64_t>(vc->pre_num_cons) + 1);
        // The length must match the allocation, including the entry beyond the last row. The cast
        // keeps the sum in 64 bits.
        psFill(vc->con_scale_factors, static_cast<int64_t>(vc->pre_num_cons) + 1, 1.0);
    }
    psFresh(vc, vc->pre_c_save, vc->pre_num_cons);
    // Room for one value per remaining constraint and one per remaining variable.
    psFresh(vc, vc->pre_lambda_save, static_cast<int64_t>(vc->pre_num_cons) + vc->pre_num_vars);
    // Cleared only at this successful end, so a stopped analysis does not hide the added
    // constraints from the test at the top.
    vc->compcons_added = 0;
    vc->presolve_done = 1;
    presolveFillSummary(vc);
    return 1;
}

// With onlyNonZero set, as after each pass, lines with a zero count are left out; the final
// summary passes 0 and prints them all.
void printPresolveStats(VR_context *vc, int32_t onlyNonZero)
{
    const Presolve *ps = vc->presolver;
    if (vc->opt.presolve_dbg < VR_PRESOLVEDBG_BASIC || ps == nullptr) return;
    auto show = [&](int32_t first) { return onlyNonZero == 0 || first > 0; };
    if (show(ps->nFixed))
        vrn_printf(vc, "  Fixed variables:         %d (%.2fs)\n", ps->nFixed, slotSeconds(vc, PSV_TIMER_FIXED));
    if (show(ps->nSingCon))
        vrn_printf(vc, "  Singleton constraints:   %d (%.2fs)\n", ps->nSingCon, slotSeconds(vc, PSV_TIMER_SING_CON));
    if (show(ps->nForcing))
        vrn_printf(vc, "  Forcing:                 %d (%.2fs)\n", ps->nForcing, slotSeconds(vc, PSV_TIMER_FORCING));
    // nSingVar already contains the doubletons: 5 with (doubleton: 2) means five eliminated
    // columns, not seven.
    if (show(ps->nSingVar + ps->nDoubleton))
        vrn_printf(vc, "  Singleton variables:     %d (%.2fs) (doubleton: %d)\n", ps->nSingVar,
                   slotSeconds(vc, PSV_TIMER_SING_VAR), ps->nDoubleton);
    if (show(ps->nStrengthenVarBnd))
        vrn_printf(vc, "  Var bound strengthening: %d (%.2fs) (Redundant: %d / Tightened: %d)\n",
                   ps->nStrengthenVarBnd, slotSeconds(vc, PSV_TIMER_VAR_BND), ps->nVarBndRedundant,
                   ps->nVarBndTightened);
    if (show(ps->nStrengthenVarCoeff))
        vrn_printf(vc, "  Var coeff strengthening: %d (%.2fs)\n", ps->nStrengthenVarCoeff,
                   slotSeconds(vc, PSV_TIMER_VAR_COEFF));
    if (show(ps->nImpliedComp))
        vrn_printf(vc, "  Implied comp:            %d (%.2fs)\n", ps->nImpliedComp,
                   slotSeconds(vc, PSV_TIMER_IMPLIED_COMP));
    if (show(ps->nSimpleSubst))
        vrn_printf(vc, "  Simple substitution:     %d (%.2fs)\n", ps->nSimpleSubst,
                   slotSeconds(vc, PSV_TIMER_SIMPLE_SUBST));
    if (show(ps->nSubst))
        vrn_printf(vc, "  N-ary substitution:      %d (%.2fs) (No implied-free: %d / Too large fillin: %d)\n",
                   ps->nSubst, slotSeconds(vc, PSV_TIMER_SUBST), ps->nNoImpliedFree, ps->nTooLargeFillin);
    if (show(ps->nDuplicateCons))
        vrn_printf(vc, "  Duplicate constraints:   %d (%.2fs)\n", ps->nDuplicateCons,
                   slotSeconds(vc, PSV_TIMER_DUPLICATES));
    if (show(ps->nImpliedEq))
        vrn_printf(vc, "  Implied equalities:      %d (%.2fs)\n", ps->nImpliedEq, slotSeconds(vc, PSV_TIMER_IMPLIED_EQ));
}

// Stops at the first linear variable that the objective drives towards an infinite bound and
// reports it; returns 0 if there is none or if constraints exist.
int32_t checkUnbounded(VR_context *vc, Presolve *ps)
{
    if (vc->num_cons > 0) return 0;
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE) vrn_printf(vc, "Entering checkUnbounded...\n");
    const double range = vc->opt.bndrange;
    const bool maximise = vc->obj_goal == VR_OBJGOAL_MAXIMIZE;
    int32_t found = -1;
    for (int32_t j = 0; j < vc->num_vars && found < 0; ++j) {
        // A variable in a complementarity pair may be held back by its partner, so its own bounds
        // prove nothing.
        if (presolveVarIsLinear(vc, j) == 0 || inPair(vc, j)) continue;
        const double c = ps->objGrad != nullptr ? ps->objGrad[j] : 0.0;
        // Bounds at or beyond bndrange count as infinite.
        const bool loInf = vc->app_xLoPresolve[j] <= -range, upInf = vc->app_xUpPresolve[j] >= range;
        // When minimising, a coefficient of 3 pushes the variable down and needs an infinite lower
        // bound, while -3 needs an infinite upper one. Maximising swaps the two. A zero
        // coefficient, also used when there is no gradient, never qualifies.
        const bool unbounded = maximise ? (c > 0 && upInf) || (c < 0 && loInf) : (c > 0 && loInf) || (c < 0 && upInf);
        if (unbounded) found = j;
    }
    if (found < 0) return 0;
    // With complementarity constraints it is not known that a feasible point exists, so the weaker
    // code is returned.
    return presolveReportUnboundedVar(vc, ps, found, vc->num_compcons == 0 ? VR_RC_UNBOUNDED : VR_RC_UNBOUNDED_OR_INFEAS);
}

void presolveCountCTerms(VR_context *vc, Presolve *ps, int32_t *conTerms)
{
    if (vc->num_cons == 0) return;
    const SparseStorage *R = ps->rowJac;
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        conTerms[i] = 0;
        const bool linear = vc->con_types != nullptr && vc->con_types[i] == VR_CONTYPE_LINEAR;
        for (int64_t p = R->rowRange[i].start; p < R->rowRange[i].end; ++p) {
            if (vc->var_removed != nullptr && vc->var_removed[R->indices[p]] != 0) continue;
            // A stored zero in a linear row stays zero and is no term; in a nonlinear row the
            // entry may differ at another point and is counted. Live values 3, 0, -1 give 2 terms
            // in a linear row and 3 in a nonlinear one.
            if (linear && R->values[p] == 0.0) continue;
            ++conTerms[i];
        }
    }
}

// Allocated at the first request, so a null buffer means that nothing is missing, which
// checkMissingBuffers relies on. Requests for one index add up: 2 and then 3 ask for 5, provided
// the fresh array starts at zero.
void setMissingColRowBuffer(VR_context *vc, int32_t index, int32_t extra, int32_t **buffer, int32_t size)
{
    if (*buffer == nullptr) psFresh(vc, *buffer, size);
    (*buffer)[index] += extra;
}

void setMissingColBuffer(VR_context *vc, Presolve *ps, int32_t col, int32_t extra)
{
    // The column-wise storage has one range per column, so its nRows is the number of columns.
    setMissingColRowBuffer(vc, col, extra, &ps->missingColBuffer, ps->colJac->nRows);
}

void setMissingRowBuffer(VR_context *vc, Presolve *ps, int32_t row, int32_t extra)
{
    setMissingColRowBuffer(vc, row, extra, &ps->missingRowBuffer, ps->rowJac->nRows);
}

// Returns 1 if no step asked for room, and 0 after enlarging whichever storage had requests.
int32_t checkMissingBuffers(VR_context *vc, Presolve *ps)
{
    if (ps->missingColBuffer == nullptr && ps->missingRowBuffer == nullptr) return 1;
    auto regrow = [&](SparseStorage *S, int32_t *&wanted, const char *format) {
        if (wanted == nullptr) return;
        const int64_t before = S->nAlloc;
        resetBuffers(vc, S, wanted);
        if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE)
            vrn_printf(vc, format, static_cast<int>(before), static_cast<int>(S->nAlloc));
        // The pointer has to be null again afterwards, or the next check would take the old
        // requests for new ones.
        psRelease(wanted);
    };
    regrow(ps->colJac, ps->missingColBuffer, "Resetting CW-jacobian buffers: %d -> %d\n");
    regrow(ps->rowJac, ps->missingRowBuffer, "Resetting RW-jacobian buffers: %d -> %d\n");
    return 0;
}

// Frees the working parts alone; the record with its counters is still read afterwards and is
// ended by PresolveDestruct.
void presolveAnalyzeClean(Presolve *ps) { presolveFreeWorkingParts(ps); }

// Expects row-wise storage, since the range number is looked up in con_removed and the index in
// var_removed. Stored zeros are counted too.
int64_t countNbJacobianNNZ(VR_context *vc, const SparseStorage *S)
{
    int64_t count = 0;
    for (int32_t r = 0; r < S->nRows; ++r) {
        if (vc->con_removed != nullptr && vc->con_removed[r] != 0) continue;
        for (int64_t p = S->rowRange[r].start; p < S->rowRange[r].end; ++p)
            if (vc->var_removed == nullptr || vc->var_removed[S->indices[p]] == 0) ++count;
    }
    return count;
}

// Clears the detail counters alone. The printed details thus cover the time since the last pass
// began, while totals such as nSubst keep growing, as operationTotal needs to compare passes.
void resetPresolvePassStats(Presolve *ps)
{
    ps->nNoImpliedFree = ps->nTooLargeFillin = 0;
    ps->nVarBndRedundant = ps->nVarBndTightened = 0;
}

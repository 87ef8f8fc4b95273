#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/solve_header.h"
#include "core/timers.h"
#include "core/util_compare.h"
#include "core/util_misc.h"
#include "core/util_work.h"
#include "interior/barrier.h"
#include "interior/agtag.h"
#include "interior/augsys.h"
#include "interior/barrier_mu.h"
#include "linalg/barrier_vec.h"
#include "interior/barrier_work.h"
#include "interior/cone_barrier.h"
#include "interior/composite.h"
#include "interior/restoration_switch.h"
#include "interior/kkt.h"
#include "interior/multipliers.h"
#include "interior/dense_qr_route.h"
#include "interior/quasi_newton.h"
#include "eval/compl.h"
#include "eval/eval.h"
#include "eval/measures.h"
#include "interior/barrier_debug.h"
#include "interior/barrier_debug_tables.h"
#include "interior/cone_quad.h"
#include "interior/cone_setup.h"
#include "interior/cones.h"
#include "model/user_hooks.h"
#include "interior/restart.h"
#include "interior/barrier_relax.h"
#include "interior/penalty_barrier.h"

namespace {

constexpr double kFixedTol = 4.440892098500626e-16;

bool isFixed(double lo, double up, double bndrange)
{
    if (lo <= -bndrange && up >= bndrange) return false;
    return equalFloats(lo, up, kFixedTol) != 0;
}

}  // namespace

void barrierDimensions(VR_context *vc, BarrierWork *w)
{
    const double big = vc->opt.bndrange;
    w->n = vc->pre_num_vars;
    w->m = vc->pre_num_cons;
    int32_t numEq = 0, numIneq = 0, numCone = 0;
    for (int32_t i = 0; i < w->m; ++i) {
        const int32_t k = vc->pre_con_bnd_type[i];
        if (k == BAR_KIND_EQUAL)
            ++numEq;
        else if (k == BAR_KIND_CONE)
            ++numCone;
        else
            ++numIneq;
    }
    int32_t numFixed = 0, numBnds = 0;
    for (int32_t j = 0; j < w->n; ++j) {
        const double lo = vc->pre_var_lobnds[j], up = vc->pre_var_upbnds[j];
        if (lo <= -big && up >= big) continue;
        if (isFixed(lo, up, big)) {
            ++numFixed;
            continue;
        }
        if (lo > -big) ++numBnds;
        if (up < big) ++numBnds;
    }
    const int32_t nP = w->numPenRows, nR = w->numRelax, nQ = w->numConicAux, nC = w->numConicQuad;
    const int32_t nK = w->numConeVars;
    w->numX = w->n + nP + nR + nQ;
    w->numXPen = w->n + nP;
    w->numSlacks = numIneq;
    w->numExtraVars = numBnds + nP + nC + 2 * nR;
    w->numS = w->numSlacks + w->numExtraVars;
    w->numSPlain = w->numS - nP - 2 * nR;
    w->dim = w->numX + w->numS + nK;
    w->numEq = numEq;
    w->numRows = numEq + w->numSlacks + nK + nQ;
    w->numExtraRows = numFixed;
    w->numConsTotal = w->numRows + w->numExtraRows + w->numExtraVars;
    w->switchDim = numBnds + numFixed + numEq + nK + numIneq + numCone + (nC > 0 ? nQ + nC : 0);
    w->nnzEq = w->nnzIneq = w->nnzEqLin = w->nnzIneqLin = 0;
    for (int64_t p = 0; p < vc->pre_jac_nnz; ++p) {
        const int32_t c = vc->pre_jac_index_cons[p];
        const int32_t k = vc->pre_con_bnd_type[c];
        const bool lin = vc->pre_con_types != nullptr && vc->pre_con_types[c] == 1;
        if (k == BAR_KIND_EQUAL) {
            ++w->nnzEq;
            if (lin) ++w->nnzEqLin;
        } else if (k != BAR_KIND_CONE && k != BAR_KIND_CONIC_QUAD) {
            ++w->nnzIneq;
            if (lin) ++w->nnzIneqLin;
        }
    }
    const int64_t coneEntries = w->cones != nullptr ? w->cones->soc_nnz + w->cones->num_conic_quad_terms : 0;
    w->nnz = w->nnzEq + w->nnzIneq + numFixed + w->numExtraVars + nP + nR + w->numS + nK + 2 * nQ + coneEntries;
    vc->bar_num_cons_total = w->numConsTotal;
}

void barrierAllocate(VR_context *vc, BarrierWork *w)
{
    const int64_t D = w->dim, M = w->numConsTotal;
    vrn_malloc_int(vc, &w->colMap, w->m);
    vrn_malloc_int(vc, &w->rowSide, M);
    // Only feasible mode reads the rows' constraints.
    if (feasibleModePossible(vc))
        vrn_malloc_int(vc, &w->rowCon, M);
    else
        vrn_free_int(&w->rowCon);
    vrn_malloc_int(vc, &w->fixedVar, w->numExtraRows);
    vrn_malloc_int(vc, &w->boundVar, w->numExtraVars);
    vrn_malloc_int(vc, &w->boundIsLower, w->numExtraVars);
    vrn_malloc_int(vc, &w->jacRow, w->nnz);
    vrn_malloc_int(vc, &w->jacCol, w->nnz);
    vrn_malloc_double(vc, &w->varLo, w->numX);
    vrn_malloc_double(vc, &w->varUp, w->numX);
    vrn_malloc_double(vc, &w->zTrial, D);
    vrn_malloc_double(vc, &w->grad, D);
    vrn_malloc_double(vc, &w->z, D);
    vrn_malloc_double(vc, &vc->bar_vec_trial, D > vc->pre_num_vars ? D : vc->pre_num_vars);
    vrn_malloc_double(vc, &w->hessStep, D);
    if (vc->hessopt_used == VR_HESSOPT_PRODUCT_FINDIFF) {
        vrn_malloc_double(vc, &w->fdProduct.gradSaved, w->n);
        vrn_malloc_double(vc, &w->fdProduct.gradWork, w->n);
    }
    if (vc->is_mpec && vc->pre_num_compcons > 0) vrn_malloc_double(vc, &w->pairs.grad, w->n);
    vrn_malloc_double(vc, &w->rowLo, w->numRows);
    vrn_malloc_double(vc, &w->rowUp, w->numRows);
    vrn_malloc_double(vc, &w->consTrial, M);
    if (w->numS + w->numConeVars > 0) vrn_malloc_double(vc, &w->consSq, M);
    vrn_malloc_double(vc, &w->consValues, M);
    vrn_malloc_double(vc, &w->boundDiff, M);
    vrn_malloc_double(vc, &w->lambda, M);
    vrn_malloc_double(vc, &w->lambdaWork, M);
    vrn_malloc_double(vc, &w->lambdaStep, M);
    // Made here so that no iteration allocates; written only where a
    // composite step reads it, so a direct run leaves its pages untouched.
    vrn_malloc_double(vc, &w->rowNorms2, M);
    vrn_malloc_double(vc, &w->fixedValue, w->numExtraRows);
    vrn_malloc_double(vc, &w->boundValue, w->numExtraVars);
    vrn_malloc_double(vc, &w->slackSteps, w->numS);
    vrn_malloc_double(vc, &w->slackSigma, w->numS);
    vrn_malloc_double(vc, &w->jacValues, w->nnz);
    // Only the complementarity pairs' terms read the flags.
    if (vc->is_mpec)
        vrn_malloc_int(vc, &w->varFlags, w->numX);
    else
        vrn_free_int(&w->varFlags);
    vrn_malloc_double(vc, &w->lambdaEst, M);
    // Work of the multiplier maps, which run in every iteration.
    barrierScratch(vc, w->maps.rows, w->numRows);
    // The estimate's work, the bound-multiplier reset's, the trial slack
    // reset's, the stop test's (with the residual vector) and the direct
    // step's arrays share the stage pool.
    barrierStagePoolMake(vc, w);
    barrierSearchMake(vc, w);
    barrierMuRuleMake(vc, w);
    barrierStopMake(vc, w);
    if (vc->algorithm_used == VR_ALG_BAR_DIRECT) barrierDirectMake(vc, w);
    // Composite steps: every step under the cg algorithm, the fallback of
    // the direct one.
    barrierCgMake(vc, w);
    // Quasi-Newton Hessians: only under those Hessian options.
    barrierQuasiNewtonMake(vc, w);
    // The dense QR route of the barrier systems: only under linsolver "qr".
    barrierDenseQrMake(vc, w);
}

void barrierInitChar(VR_context *vc, BarrierWork *w)
{
    const double big = vc->opt.bndrange;
    const int32_t n = w->n;
    // x block bounds.
    for (int32_t j = 0; j < w->numX; ++j) {
        if (j < n) {
            w->varLo[j] = vc->pre_var_lobnds[j];
            w->varUp[j] = vc->pre_var_upbnds[j];
        } else if (j < w->numXPen) {
            w->varLo[j] = 0.0;
            w->varUp[j] = DBL_MAX;
        } else if (j < w->numXPen + w->numRelax) {
            w->varLo[j] = -w->relaxBound;
            w->varUp[j] = w->relaxBound;
        } else {
            w->varLo[j] = -DBL_MAX;
            w->varUp[j] = DBL_MAX;
        }
    }
    // Rows of the solver constraints.
    for (int32_t r = 0; r < w->numConsTotal && w->rowCon != nullptr; ++r) w->rowCon[r] = -1;
    int32_t nextEq = 0, nextIneq = w->numEq, nextCone = w->numEq + w->numSlacks;
    for (int32_t i = 0; i < w->m; ++i) {
        const int32_t k = vc->pre_con_bnd_type[i];
        const int32_t r = k == BAR_KIND_EQUAL ? nextEq++ : k == BAR_KIND_CONE ? nextCone++ : nextIneq++;
        w->colMap[i] = r;
        if (w->rowCon != nullptr) w->rowCon[r] = i;
    }
    for (int32_t r = 0; r < w->numRows; ++r) {
        w->rowLo[r] = -DBL_MAX;
        w->rowUp[r] = DBL_MAX;
    }
    const double delta = w->conBoundShift;
    const double normRoom = 0.5 * std::min(vc->opt.feastol, vc->opt.feastol_abs);
    for (int32_t i = 0; i < w->m; ++i) {
        const int32_t r = w->colMap[i];
        const double sc =
            vc->opt.scale != VR_SCALE_NEVER && vc->con_scale_factors != nullptr ? vc->con_scale_factors[i] : 1.0;
        const double lo = vc->pre_con_lobnds[i], up = vc->pre_con_upbnds[i];
        switch (vc->pre_con_bnd_type[i]) {
        case BAR_KIND_LOWER:
            w->rowLo[r] = lo - delta * sc;
            w->rowUp[r] = up;
            break;
        case BAR_KIND_UPPER:
            w->rowLo[r] = lo;
            w->rowUp[r] = up + delta * sc;
            break;
        case BAR_KIND_RANGE:
            w->rowLo[r] = lo - delta * sc;
            w->rowUp[r] = up + delta * sc;
            break;
        case BAR_KIND_CONE: w->rowUp[r] = 0.0; break;
        // The row |tail|^2 - head^2 <= 0 is in squared units: a widening by
        // delta there lets the norm exceed its bound by sqrt(delta) at a
        // cone's apex (1e-5 for the usual 1e-10, ten times the feasibility
        // tolerance), and the user's problem then finds the end point
        // infeasible. The widening is kept to the square of half the
        // feasibility tolerance: within that tolerance in the norm's units,
        // and still room for the barrier at the apex (none at all leaves
        // the iterates stalling there).
        case BAR_KIND_CONIC_QUAD: w->rowUp[r] = std::min(delta, normRoom * normRoom) * sc; break;
        default:
            w->rowLo[r] = lo;
            w->rowUp[r] = up;
            break;
        }
    }
    // Fixed-variable rows and bound rows of the solver variables.
    int32_t f = 0, b = 0;
    for (int32_t j = 0; j < n; ++j) {
        const double lo = vc->pre_var_lobnds[j], up = vc->pre_var_upbnds[j];
        if (lo <= -big && up >= big) continue;
        if (isFixed(lo, up, big)) {
            w->fixedVar[f] = j;
            w->fixedValue[f++] = up;
            continue;
        }
        if (lo > -big) {
            w->boundVar[b] = j;
            w->boundIsLower[b] = 1;
            w->boundValue[b++] = lo;
        }
        if (up < big) {
            w->boundVar[b] = j;
            w->boundIsLower[b] = 0;
            w->boundValue[b++] = up;
        }
    }
    for (int32_t p = 0; p < w->numPenRows; ++p, ++b) {
        w->boundVar[b] = n + p;
        w->boundIsLower[b] = 1;
        w->boundValue[b] = 0.0;
    }
    for (int32_t r = 0; r < w->numRelax; ++r) {
        w->boundVar[b] = w->numXPen + r;
        w->boundIsLower[b] = 1;
        w->boundValue[b++] = -w->relaxBound;
        w->boundVar[b] = w->numXPen + r;
        w->boundIsLower[b] = 0;
        w->boundValue[b++] = w->relaxBound;
    }
    conicQuadBoundRows(w, &b);
    // Row sides.
    for (int32_t r = 0; r < w->numConsTotal; ++r) w->rowSide[r] = BAR_SIDE_LOWER;
    for (int32_t r = w->numEq; r < w->numRows; ++r)
        w->rowSide[r] = w->rowLo[r] > -big ? BAR_SIDE_LOWER : w->rowUp[r] < big ? BAR_SIDE_UPPER : BAR_SIDE_LOWER;
    const int32_t firstBound = w->numRows + w->numExtraRows;
    for (int32_t j = 0; j < w->numExtraVars; ++j)
        w->rowSide[firstBound + j] = w->boundIsLower[j] ? BAR_SIDE_LOWER : BAR_SIDE_UPPER;
}

void barrierInitSlacks(VR_context *vc, BarrierWork *w, const double *c, double floor, double *z)
{
    const double big = vc->opt.bndrange;
    int32_t k = w->numX;
    for (int32_t i = 0; i < w->m; ++i) {
        const int32_t kind = vc->pre_con_bnd_type[i];
        if (kind == BAR_KIND_EQUAL || kind == BAR_KIND_CONE) continue;
        const double lo = vc->pre_con_lobnds[i], up = vc->pre_con_upbnds[i];
        double s = floor;
        if (conicQuadSlack(w, i, z, floor, &s)) {
            z[k++] = s;
            continue;
        }
        if (lo > -big)
            s = std::fmax(floor, c[i] - lo);
        else if (up < big)
            s = std::fmax(floor, up - c[i]);
        z[k++] = s;
    }
    coneStartBlock(vc, w, z, std::max(w->mu, floor));
    const int32_t base = w->numX + w->numSlacks + w->numConeVars;
    for (int32_t j = 0; j < w->numExtraVars; ++j) {
        const double v = z[w->boundVar[j]], bnd = w->boundValue[j];
        z[base + j] = std::fmax(floor, w->boundIsLower[j] ? v - bnd : bnd - v);
    }
}

void barrierUpdateIterate(VR_context *vc, BarrierWork *w, const double *step, double *point)
{
    for (int32_t j = 0; j < w->numX; ++j) point[j] += step[j];
    const int32_t coneLo = w->numX + w->numSlacks, coneHi = coneLo + w->numConeVars;
    for (int32_t j = w->numX; j < w->dim; ++j) {
        if (j >= coneLo && j < coneHi) {
            point[j] += step[j];
            continue;
        }
        point[j] *= step[j] + 1.0;
        if (point[j] <= 0.0 && vc->opt.debug == VR_DEBUG_PROBLEM)
            vrn_printf(vc, "ERROR: non-positive slack! xTrial[%d]=%g\n", j, point[j]);
        if (!(point[j] >= w->slackFloor)) point[j] = w->slackFloor;
    }
    coneKeepInterior(vc, w, point, w->slackFloor);
}

namespace {

// Ends the set-up with the failure state.
int setupFailed(VR_context *vc, int32_t code)
{
    if (code != 0) vc->s.return_code = code;
    vc->s.eval_state = VRN_STATE_DONE;
    return -1;
}

// The set-up grows with the problem; the time limit is asked between its
// steps, and a reached limit ends the run at the start point before the
// first iteration.
bool setupTimeUp(VR_context *vc, bool fresh)
{
    const int rc = checkSolveTimeLimit(vc);
    if (rc == 0) return false;
    if (fresh) closeBarrierDebugFiles(vc);
    setupFailed(vc, rc);
    return true;
}

// Flags of the x-block variables that get an added Hessian diagonal, and
// the complementarity pairs' places in the Hessian.
void hessianStructureWords(VR_context *vc, BarrierWork *w)
{
    const int32_t h = vc->hessopt_used;
    w->numAddedDiag = 0;
    if (vc->algorithm_used == VR_ALG_BAR_DIRECT &&
        (h == VR_HESSOPT_EXACT || h == VR_HESSOPT_LBFGS || h == BAR_HESS_GAUSS_NEWTON)) {
        // Without pairs nothing keeps the flags: a work array serves the count.
        VrnWork<int32_t> work(vc, w->varFlags != nullptr ? 1 : w->numX);
        int32_t *flags = w->varFlags != nullptr ? w->varFlags : work.data();
        for (int32_t j = 0; j < w->numX; ++j) flags[j] = 1;
        w->numAddedDiag = w->numX;
        for (int64_t p = 0; p < vc->pre_hess_nnz; ++p) {
            const int32_t a = vc->pre_hess_index_vars1[p];
            if (a == vc->pre_hess_index_vars2[p] && a < w->numX && flags[a] == 1) {
                flags[a] = 0;
                --w->numAddedDiag;
            }
        }
    }
    vc->bar_num_x = w->numX;
    vc->bar_var_flags = w->varFlags;
    vc->bar_hess_extra_base = w->numAddedDiag;
    vc->bar_kkt_shift = 0;
    if (!vc->is_mpec || vc->pre_num_compcons <= 0) return;
    const bool stored =
        h == VR_HESSOPT_EXACT || h == VR_HESSOPT_BFGS || h == VR_HESSOPT_SR1 || h == BAR_HESS_GAUSS_NEWTON;
    if (!stored && h != VR_HESSOPT_LBFGS) return;
    vrn_malloc_nnzint(vc, &vc->bar_hess_start, std::max(vc->pre_num_compcons, w->n));
    vrn_malloc_int(vc, &vc->init_p1, std::max<int64_t>(vc->pre_hess_nnz, 1));
    mpecFormHess(vc);
}

// The augmented system of the run in vc->aug_system (none under dense QR).
int augmentedSystem(VR_context *vc, BarrierWork *w)
{
    vrnReleaseAugSystem(vc);
    // Low-memory storage forms it in the KKT storage.
    if (vc->linsolver_used == VR_LINSOLVER_DENSEQR || w->lowMem) return 0;
    VrnAugSolverChoice choice;
    choice.linsolverUsed = vc->linsolver_used;
    choice.callbackRegistered = vc->linsys_callback != nullptr;
    choice.varsPlusCons = static_cast<int64_t>(vc->pre_num_vars) + vc->pre_num_cons;
    choice.settings = vrnBarrierLinsysSettings(vc, 0, true);
    return vrnAugConstruct(vc, w->augForm, choice, barrierAugLayout(vc, w), &vc->aug_system);
}

// The start values must be defined; the objective is reported first.
bool startValuesDefined(VR_context *vc, BarrierWork *w)
{
    if (!std::isfinite(vc->pre_obj_value)) {
        vc->s.eval_error = 0;
        vc->s.return_code = VR_RC_EVAL_ERR;
        vrn_printf(vc, "ERROR: Objective function undefined at the initial point.\n");
        vrn_printf(vc, "       Please choose an initial point where the objective is defined.\n");
        return false;
    }
    for (int32_t i = 0; i < w->m; ++i) {
        if (std::isfinite(vc->pre_con_values[i])) continue;
        vc->s.eval_error = 0;
        vc->s.return_code = VR_RC_EVAL_ERR;
        // The message names the user's constraint that solver row i holds;
        // a row of no user constraint is named by its solver index.
        int32_t *appIndex = nullptr;
        getPreAppConIndex(vc, &appIndex);
        const int32_t mapRows = vc->con_pre_index != nullptr ? vc->pre_num_cons : vc->num_cons;
        const int32_t app = i < mapRows ? appIndex[i] : -1;
        vrn_free_int(&appIndex);
        if (app >= 0 && vc->con_names != nullptr && vc->con_names[app] != nullptr)
            vrn_printf(vc, "\nERROR: Constraint %s is undefined at the initial point.\n", vc->con_names[app]);
        else
            vrn_printf(vc, "\nERROR: Constraint c[%d] is undefined at the initial point.\n", app >= 0 ? app : i);
        vrn_printf(vc, "       Please choose an initial point where all functions are defined.\n");
        return false;
    }
    return true;
}

// Feasible mode at the start, the start values and, where slacks must
// follow their rows, the slack reset.
void startFeasibleMode(VR_context *vc, BarrierWork *w)
{
    if (w->feasible.wanted || vc->con_honorbnds_given)
        checkFeasibility(vc, w, w->z, vc->pre_var_lobnds, vc->pre_var_upbnds, vc->pre_con_values, vc->pre_con_lobnds,
                         0.0, vc->opt.bar_feasmodetol, vc->pre_con_upbnds, w->feasible.started,
                         &w->feasible.trialFeasible, &w->feasible.trialInBounds);
    barrierFormFC(vc, w, w->z, vc->pre_con_values, vc->pre_obj_value, w->mu, &w->fobj, &w->fval, w->consValues);
    const bool start =
        w->feasible.wanted ? w->feasible.trialFeasible != 0 : vc->con_honorbnds_given && w->feasible.honoredConsOk;
    if (start) feasibleModeStart(vc, w);
    if (w->feasible.started || vc->honorbnds_used == VR_HONORBNDS_ALWAYS || w->penActive || vc->is_mpec) {
        w->freeNormal = 0;
        for (int32_t q = 0; q < w->numS; ++q) w->slackSteps[q] = 1.0;
        if (w->consSq != nullptr) {
            w->consSqnorm = 0.0;
            for (int32_t r = 0; r < w->numConsTotal; ++r) {
                w->consSq[r] = w->consValues[r] * w->consValues[r];
                w->consSqnorm += w->consSq[r];
            }
        }
        resetSlacks(vc, w, w->z, &w->fval, w->consValues, 0);
    }
}

}  // namespace

namespace {

int initializeRun(VR_context *vc)
{
    BarrierWork *w = barrierWork(vc);
    const bool fresh = vc->bar_restart_state == 0;
    vc->s.eval_state = VRN_STATE_SOLVING;
    vc->s.solve_stage = 1;
    if (fresh) vc->s.bar_restart_due = 0;
    // The set-up time of the profile, up to the first iteration line.
    if (fresh && vc->opt.debug == VR_DEBUG_PROBLEM && vc->timers != nullptr) startTimer(vc->timers, VRN_WT_ALG_INIT);
    // The debug files live in the work the driver frees between runs: a
    // restart appends to what the earlier runs wrote.
    if (!openBarrierDebugFiles(vc, fresh ? 0 : 1)) {
        vc->s.eval_state = VRN_STATE_DONE;
        return -1;
    }
    if (const int rc = barrierConesSetup(vc, w, fresh); rc != 0) {
        if (fresh) closeBarrierDebugFiles(vc);
        return rc == -1 ? setupFailed(vc, 0) : rc;
    }
    barrierLinearSolvers(vc, w);
    barrierSwitchLimits(vc, w);
    penaltyBarSetup(vc, w);
    barrierRelaxSetup(vc, w);
    barrierDimensions(vc, w);
    w->switchCapacity = (w->numExtraVars - w->numPenRows - 2 * w->numRelax - w->numConicQuad) + w->n + w->numConicQuad +
                        w->numConicAux + 3 * (w->numSlacks + vc->pre_num_range_cons) + 7 * w->numEq;
    const int32_t form = barrierSystemForm(vc, w);
    vc->bar_setting_a = w->augForm = w->kkt.form = form;
    w->kkt.holdsAug = 0;
    w->lowMem = barrierLowMemory(vc, w, form);

    if (setupTimeUp(vc, fresh)) return -1;
    barrierAllocate(vc, w);
    hessianStructureWords(vc, w);
    const bool direct = vc->algorithm_used == VR_ALG_BAR_DIRECT;
    w->qnKktLd = direct ? 2 * vc->opt.lmsize : 1;
    w->qnKktDim = direct ? w->dim + w->numConsTotal : 1;
    w->proxActive = vc->opt.bar_switchobj != VR_BAR_SWITCHOBJ_NONE && vc->pre_obj_type != -1 ? 1 : 0;
    w->compositeReady = w->switchVectorsReady = 0;
    penaltyBarInitParams(vc, w);

    initvals(vc, w);
    barrierInitChar(vc, w);
    w->tau = 0.995;
    initmutol(vc, w);

    if (setupTimeUp(vc, fresh)) return -1;
    barrierJacInit(vc, w);
    barrierAgTAgRelease(w);
    if (form == BAR_FORM_INEQS) {
        const int arc = barrierAgTAgInit(vc, w);
        if (arc != 0) {
            if (fresh) closeBarrierDebugFiles(vc);
            return setupFailed(vc, arc > 0 ? VR_RC_OUT_OF_MEMORY : VR_RC_INTERNAL_ERROR);
        }
    }
    if (direct) barrierHessInit(vc, w);
    for (int32_t j = 0; j < w->n; ++j) w->z[j] = vc->pre_x[j];
    w->preObjValueB = vc->pre_obj_value;
    if (vc->pre_lambda_save != nullptr && vc->pre_lambda != nullptr)
        std::copy(vc->pre_lambda, vc->pre_lambda + w->n + w->m, vc->pre_lambda_save);
    if (vc->pre_c_save != nullptr) std::copy(vc->pre_con_values, vc->pre_con_values + w->m, vc->pre_c_save);
    if (!startValuesDefined(vc, w)) {
        if (fresh) closeBarrierDebugFiles(vc);
        return setupFailed(vc, 0);
    }

    // A switch between the phases starts from the point it saved.
    const bool toRestoration = !fresh && vc->bar_phase == BAR_PHASE_TO_RESTORATION;
    const bool toMain = !fresh && vc->bar_phase == BAR_PHASE_TO_MAIN && vc->bar_switch_state != nullptr;
    if (toRestoration) {
        switchRestorationXbarInit(vc, w);
    } else if (toMain) {
        switchMainModeXbarInit(vc, w);
    } else {
        penaltyBarInitVars(vc, w, 0, vc->pre_con_values, 0.0, w->z);
        if (fresh) barrierRelaxInitVars(w, w->z);
        if (fresh && w->numCones > 0)
            initSOConeConsStuff(vc, w->cones, w->z + w->numX + w->numSlacks, w->lambda + w->numEq + w->numSlacks);
        if (w->numConicAux > 0)
            initSocqVars(vc, w->cones, w->z, w->z + w->numX - w->numConicAux, fresh ? 1 : 0);
        barrierInitSlacks(vc, w, vc->pre_con_values, vc->bar_init_shift > 0.0 ? vc->bar_init_shift : 1e-2, w->z);
    }
    if (fresh) {
        if (vc->app_x != nullptr && vc->con_values != nullptr) {
            vc->feas_error = getFeasErrApp(vc, vc->app_x, vc->con_values, nullptr, nullptr, nullptr);
            w->feasErrorInit = vc->best_feas_error = vc->feas_error;
        }
        if (vc->opt.outlev >= 2) printIterHead(vc, vc->opt.outlev, vc->num_iters, vc->pre_obj_value, vc->feas_error);
        if (vc->opt.debug == VR_DEBUG_PROBLEM && vc->timers != nullptr) stopTimer(vc->timers, VRN_WT_ALG_INIT);
    }
    startFeasibleMode(vc, w);
    // A start in the restoration phase takes mu from the row values.
    if (vc->bar_restart_state != 0 && vc->bar_phase == BAR_PHASE_TO_RESTORATION) initRestorationMu(vc, w);
    double maxRow = 0.0;
    for (int32_t r = 0; r < w->numConsTotal; ++r) maxRow = std::fmax(maxRow, std::fabs(w->consValues[r]));
    w->stop.barFeasError = maxRow;
    if (vc->bar_penaltyrule_used == VR_BAR_PENRULE_FLEX)
        w->search.merit.nuRef =
            std::min(1e8, std::max(w->search.merit.nuRef, 100.0 * barrierNorm2(w->consValues, w->numConsTotal)));

    const int rc = barrierFormGA(vc, w, w->z, vc->pre_objgrad, vc->pre_jac_values, w->mu, w->grad, w->jacValues);
    vc->s.return_code = rc;
    if (rc < 0) {
        if (fresh) closeBarrierDebugFiles(vc);
        return setupFailed(vc, rc);
    }
    w->gradNorm0 = w->gradNorm;
    // The start point's derivatives: the old half of the first pair.
    barrierQuasiNewtonSave(vc, w);
    switchInitialize(vc, w);
    if (w->switchEnabled) switchComputeCbarOrig(vc, w);
    w->xNorm = barrierNorm2(w->z, w->numX);
    w->consNorm = w->consNormPrev = barrierNorm2(w->consValues, w->numConsTotal);
    w->stepScale = getFeaserr1(vc, w->n, w->m, vc->pre_x, vc->pre_var_lobnds, vc->pre_var_upbnds, vc->pre_con_values,
                               vc->pre_con_lobnds, vc->pre_con_upbnds, nullptr, nullptr);

    // Convex start: the first step is shifted into the interior.
    w->firstUpdate = 0;
    if (vc->bar_initpt_used == VR_BAR_INITPT_CONVEX) {
        if (vc->num_iters == 0) {
            w->firstUpdate = 1;
            if (vc->algorithm_used == VR_ALG_BAR_CG) w->search.trust.radius = 1e20;
        } else if (direct && vc->s.bar_restart_due) {
            w->firstUpdate = 1;
        }
    }
    // The augmented system, once the Jacobian values exist, and the KKT
    // system of the direct step.
    if (setupTimeUp(vc, fresh)) return -1;
    if (const int arc = augmentedSystem(vc, w)) return setupFailed(vc, arc);
    if (direct && vc->linsolver_used != VR_LINSOLVER_DENSEQR) {
        if (setupTimeUp(vc, fresh)) return -1;
        barrierKKTalloc(vc, w);
        barrierKKTinit(vc, w);
    }
    if (setupTimeUp(vc, fresh)) return -1;
    if (fresh && vc->opt.debug == VR_DEBUG_PROBLEM && vc->opt.outlev > 1)
        printDebugHeadBar(vc, w, w->dim, w->numConsTotal, 0, w->consValues, vc->pre_obj_value, vc->feas_error, w->mu,
                          w->search.trust.radius, vc->merit_penalty, w->fval);
    return 0;
}

}  // namespace

int barrierInitialize(VR_context *vc)
{
    const int rc = initializeRun(vc);
    if (rc < 0) {
        // A failed set-up ends the solve, also when it was to start a
        // restart: a request left standing would have the driver run the
        // method again and again. The files a restart reopened close here.
        vc->bar_restart_state = 0;
        closeBarrierDebugFiles(vc);
    }
    return rc;
}

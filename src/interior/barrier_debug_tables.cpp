// The per-iteration tables of the interior-point debug files: a head at the
// start of a fresh run and one row group per iteration in the summary,
// step, barrier, normal and tangential files. They only format what the
// iteration keeps; a few statistics of the trial point are computed here.
#include "interior/barrier_debug_tables.h"

#include <cmath>
#include <cstdio>

#include "core/context.h"
#include "core/debug_profile.h"
#include "interior/augsys.h"
#include "interior/barrier_mu.h"
#include "interior/barrier_work.h"
#include "interior/composite.h"
#include "interior/multipliers.h"
#include "interior/penalty_barrier.h"
#include "interior/quasi_newton.h"
#include "interior/restart.h"
#include "interior/stoptest.h"
#include "linalg/quasi_newton_lbfgs.h"
#include "linalg/blas_kernels.h"
#include "vorano.h"

namespace {

// Number of barrier iterations between two repeats of the column headers, used only at outlev
// above 2.
constexpr int kRepeatEvery = 20;

// Columns must stay in the order and width of the summary row in printDebugIterBar. The theta
// column is optional in both places and depends on the same thetaColumn test.
void summaryHeader(std::FILE *f, bool theta)
{
    std::fprintf(f, "  Iter    Res    Objective   PrimFeas  DualFeas    Comp     minComp   maxComp   aveComp");
    std::fprintf(f, "  maxLmbda  minLmb_g  minSlack/ maxSlack    maxJ      maxH       mu");
    std::fprintf(f, "%s\n", theta ? "    theta" : "");
    std::fprintf(f, "--------  --- ------------- --------- --------- --------- --------- --------- ---------");
    std::fprintf(f, " --------- --------- ---------/---------  --------  --------  --------");
    std::fprintf(f, "%s\n", theta ? "  --------" : "");
}

// The texts under ||v||, ||Zu|| and ||SOC|| can be dashes in a row, each as wide as the number it
// replaces, so the later columns stay aligned.
void stepHeader(std::FILE *f)
{
    std::fprintf(f, "  Iter    Res    Objective   PrimFeas  DualFeas    Comp  ");
    std::fprintf(f,
                 "    Delta   ||step||    ||v||    ||Zu||    ||SOC||   alphaS    alphaLS #bk #cr   pertH   regKKT  "
                 "regAUG\n");
    std::fprintf(f, "--------  --- ------------- --------- --------- ---------");
    std::fprintf(f,
                 " --------- --------- --------- --------- --------- --------- --------- --- ---  ------- ------- "
                 "-------\n");
}

// The extra first line marks the objective and error columns that belong to the barrier problem;
// the summary and step tables show the solver's own objective and feasibility error under similar
// titles.
void barrierHeader(std::FILE *f)
{
    std::fprintf(f, "                 Barrier      Barrier   Barrier   Barrier\n");
    std::fprintf(f, "  Iter    Res   Objective    PrimFeas  DualFeas     Comp ");
    std::fprintf(f,
                 "   pi_obj    pi_con    nu_low      nu       a_red     a_cred      p_red     p_cred       mu      "
                 "penErr\n");
    std::fprintf(f, "--------  --- ------------- --------- --------- ---------");
    std::fprintf(f,
                 " --------- --------- --------- --------- ---------- ---------- ---------- ---------- --------- "
                 "---------\n");
}

// The cred column repeats the value that the barrier table prints as p_cred.
void normalHeader(std::FILE *f)
{
    std::fprintf(f, "  Iter    Res    ||v||    ||vC||    ||vI||    ||vN||     cred     ||c||  ||c+Av|| type\n");
    std::fprintf(f, "--------  --- --------- --------- --------- --------- --------- -------- -------- ----\n");
}

void tangentialHeader(std::FILE *f)
{
    std::fprintf(f, "                 Barrier      Barrier\n");
    std::fprintf(f, "  Iter    Res   Objective    PrimFeas    CGits type\n");
    std::fprintf(f, "--------  --- ------------- --------- -------- ----\n");
}

bool thetaColumn(const VR_context *vc) { return vc->hessopt_used == VR_HESSOPT_LBFGS; }

// Writes to all five files without a null test, so callers must have passed tableFilesOpen first.
void writeHeaders(const VR_context *vc, std::FILE *const *files)
{
    summaryHeader(files[BAR_DBG_SUMM], thetaColumn(vc));
    stepHeader(files[BAR_DBG_STEP]);
    barrierHeader(files[BAR_DBG_BARRIER]);
    normalHeader(files[BAR_DBG_NORMAL]);
    tangentialHeader(files[BAR_DBG_TANG]);
}

// The tables are written all together or not at all. The loop relies on the five table slots being
// consecutive, from the summary to the tangential file; the profile and direct-step files do not
// matter here.
bool tableFilesOpen(const BarrierWork *w)
{
    for (int slot = BAR_DBG_SUMM; slot <= BAR_DBG_TANG; ++slot)
        if (w->log.debugFiles[slot] == nullptr) return false;
    return true;
}

// Flushing after each group of rows means that a run which dies later still leaves the finished
// iterations in the files. It covers every open debug file, not just the five tables.
void flushAll(BarrierWork *w)
{
    for (std::FILE *f : w->log.debugFiles)
        if (f != nullptr) std::fflush(f);
}

// The penalty error of the tables: the largest penalty variable of z under
// the penalty scheme, the pair weight of a complementarity problem, else 0.
double penaltyError(const VR_context *vc, const BarrierWork *w, const double *z)
{
    if (w->numPenRows > 0) return penaltyErrorInfNorm(w, z);
    return vc->is_mpec ? vc->mpec_pi : 0.0;
}

// A vector that was never set up counts as zero, so its column shows 0 instead of the call reading
// a null pointer.
double norm2(VR_context *vc, const double *v, int32_t n) { return v != nullptr ? cdnrm2(vc, n, v, 1) : 0.0; }

// cidamax gives the position of the entry largest in magnitude, which is used directly as an
// index: for 1, -4, 2 it is 1 and the result is 4. An empty array has no such entry, hence the
// early 0. n must fit in an int.
double largestMagnitude(VR_context *vc, const double *v, int64_t n)
{
    if (v == nullptr || n <= 0) return 0.0;
    return std::fabs(v[cidamax(vc, static_cast<int>(n), v, 1)]);
}

// Codes count from 1 and the array from 0: code 1 gives "ZERO", code 10 gives "Ntr ", while 0 or
// 11 gives "UNKN". The texts are padded to four characters to fill the last column.
const char *normalKindText(int32_t code)
{
    static const char *const kText[] = {"ZERO", "Z-  ", "C   ", "Ccut", "C-  ", "I   ", "Icut", "N   ", "Ncut", "Ntr "};
    return code >= 1 && code <= 10 ? kText[code - 1] : "UNKN";
}

// Tells whether the composite vectors describe the current step. The cg work can exist while
// another kind of step was taken, so its presence alone is not enough.
bool compositeKind(const BarrierWork *w)
{
    return w->stepKind == BAR_STEPKIND_COMPOSITE || w->stepKind == BAR_STEPKIND_COMPOSITE_FREE;
}

// The measures of the composite step: ||v|| and its Cauchy, dogleg and
// minimum-norm parts, ||Zu||; zero without a composite step.
struct CompositeNorms {
    // These defaults are what the tables print when there is no composite step.
    double v = 0.0, vC = 0.0, vI = 0.0, vN = 0.0, zu = 0.0, resid = 0.0;
    const char *normalKind = "UNKN";
    const char *tangentialEnd = "UNKN";
};

// Works in two stages: without cg work all defaults remain, and with it but another kind of step
// only the normal residual is filled in. The norms run over the full barrier dimension.
CompositeNorms compositeNorms(VR_context *vc, const BarrierWork *w)
{
    CompositeNorms c;
    const BarrierCg *cg = w->cg;
    if (cg == nullptr) return c;
    // Read before the test on the step kind, so the ||c+Av|| column is filled for other steps too.
    c.resid = cg->normalResid;
    if (!compositeKind(w)) return c;
    const int32_t D = w->dim;
    c.v = norm2(vc, cg->normal, D);
    c.vC = norm2(vc, cg->vc, D);
    // The dogleg part has no vector of its own here. When the normal step ended on the dogleg it
    // is the whole normal step, so ||v|| = 2.5 also gives ||vI|| = 2.5; for any other ending the
    // column is 0. ||v|| must therefore be computed first.
    const bool dogleg = cg->normalStatus == BAR_NORMAL_DOGLEG || cg->normalStatus == BAR_NORMAL_DOGLEG_CUT;
    c.vI = dogleg ? c.v : 0.0;
    c.vN = norm2(vc, cg->normalMn, D);
    c.zu = norm2(vc, cg->tangential, D);
    c.normalKind = normalKindText(cg->normalStatus);
    c.tangentialEnd = barrierCgEndText(cg->pcg.status);
    return c;
}

// In low-memory mode, or when no augmented system exists, the regAUG column falls back to the
// primal regularisation of the KKT system.
double augRegularisation(const VR_context *vc, const BarrierWork *w)
{
    if (w->lowMem || vc->aug_system == nullptr) return w->kkt.regPrimal;
    return vrnAugRegValue(vc->aug_system);
}

double lbfgsTheta(const BarrierWork *w) { return w->quasiNewton != nullptr ? w->quasiNewton->lbfgs.theta : 0.0; }

}  // namespace

// Every text has four letters to fit the %4s column of the tangential table; an unlisted code
// shows as "UNKN".
const char *barrierCgEndText(int32_t code)
{
    switch (code) {
    case PCG_ZERO: return "ZERO";
    case PCG_CONVERGED: return "EXCT";
    case PCG_NEG_CURVATURE: return "NCRV";
    case PCG_BOUNDARY: return "TRGN";
    case PCG_ITER_LIMIT: return "MXIT";
    case PCG_DIVERGED: return "ILCD";
    case PCG_TIME_LIMIT: return "MXTM";
    default: return "UNKN";
    }
}

double barrierDebugObjective(const VR_context *vc, double obj) { return debugTableObjective(vc, obj); }

// Writes title, column header and starting row to each table, then flushes. Nothing is written
// unless all five files are open. The dimension argument is not used.
void printDebugHeadBar(VR_context *vc, BarrierWork *w, int32_t /*dim*/, int32_t numCons, int32_t iter,
                       const double *cons, double objective, double feasError, double mu, double delta, double nu,
                       double barrierObjective)
{
    if (!tableFilesOpen(w)) return;
    // Measured at the current point z, since no trial point belongs to the starting row;
    // printDebugIterBar uses the trial point instead.
    const double penErr = penaltyError(vc, w, w->z);
    // Two feasibility measures appear in the starting rows: this one, from the barrier rows, goes
    // to the barrier and tangential tables, and the caller's feasError goes to the summary and
    // step tables.
    const double primFeas = largestMagnitude(vc, cons, numCons);
    const double obj = barrierDebugObjective(vc, objective);
    char release[128] = {0};
    VRN_get_release(14, release);
    std::FILE *const *F = w->log.debugFiles;
    // Indexed by the slot value itself, so the titles must keep the order of the slots and the
    // summary slot must be 0.
    static const char *const kTitles[] = {
        "%s (Barrier Algorithm)\nSummary information\n\n",
        "%s (Barrier Algorithm)\nStep information\n\n",
        "%s (Barrier Algorithm)\nBarrier subproblem information\n\n",
        "%s (Barrier Algorithm)\nNormal subproblem information\n\n",
        "%s (Barrier Algorithm)\nTangential subproblem information\n\n",
    };
    for (int slot = BAR_DBG_SUMM; slot <= BAR_DBG_TANG; ++slot) std::fprintf(F[slot], kTitles[slot], release);
    writeHeaders(vc, F);
    // Only the objective, the feasibility error and mu are known before the first step; the tabs
    // and blanks skip the columns between them.
    std::fprintf(F[BAR_DBG_SUMM], "%8d  --- %13.5e %9.2e  \t\t\t\t\t\t\t\t\t\t\t\t\t\t    %9.2e \n", iter, obj,
                 feasError, mu);
    std::fprintf(F[BAR_DBG_STEP], "%8d  --- %13.5e %9.2e                     %9.2e\n", iter, obj, feasError, delta);
    std::fprintf(F[BAR_DBG_BARRIER],
                 "%8d  --- %13.5e %9.2e  \t\t\t\t\t\t        %9.2e \t\t\t\t              %9.2e %9.2e\n", iter,
                 barrierObjective, primFeas, nu, mu, penErr);
    // No normal step has been computed yet, so the row holds just the iteration number.
    std::fprintf(F[BAR_DBG_NORMAL], "%8d  ---\n", iter);
    std::fprintf(F[BAR_DBG_TANG], "%8d  --- %13.5e %9.2e\n", iter, barrierObjective, primFeas);
    flushAll(w);
}

// Gathers the statistics first, then writes the common start of each line to all five files and
// completes the lines table by table. It must run while the work still holds the trial point,
// multipliers and search data of the iteration it reports.
void printDebugIterBar(VR_context *vc, BarrierWork *w)
{
    if (!tableFilesOpen(w)) return;
    std::FILE *const *F = w->log.debugFiles;
    const double *zt = w->zTrial;
    // The penalty error, slacks and complementarity are taken at the trial point with the working
    // multipliers, for accepted and rejected steps alike.
    const double penErr = penaltyError(vc, w, zt);
    const double maxLambda = getMaxLambdaVal(vc, w, w->lambdaWork);
    const double minLambdaG = getMinIneqLambdaVal(vc, w, w->lambdaWork);
    const double minSlack = getMinSlackVal(vc, w, zt), maxSlack = getMaxSlackVal(vc, w, zt);
    double minComp = 0.0, maxComp = 0.0, aveComp = 0.0;
    getDualityGap(vc, w, zt, w->lambdaWork, 1, &minComp, &maxComp, &aveComp);
    const CompositeNorms c = compositeNorms(vc, w);
    // The correction's norm counts only if the correction was taken; otherwise the column shows
    // dashes.
    const bool soc = w->search.soc.taken != 0;
    const double socNorm = soc ? w->search.soc.norm : 0.0;
    const double maxJ = largestMagnitude(vc, w->jacValues, w->nnz);
    const double maxH = largestMagnitude(vc, vc->pre_hess_values, vc->pre_hess_nnz);

    // Counts barrier iterations, rejected ones included, not the major iterations printed in the
    // rows. With outlev 3 the headers come again before the row of barrier iteration 20, 40 and so
    // on.
    if (vc->opt.outlev > 2 && vc->num_bar_iters % kRepeatEvery == 0) writeHeaders(vc, F);
    // A step after which mu was lowered is an accepted step too. What is neither accepted nor
    // BAR_STEP_FAILED shows as "Err".
    const bool accepted = w->stepResult == BAR_STEP_ACCEPTED || w->stepResult == BAR_STEP_MU_LOWERED;
    const char *result = accepted ? "Acc" : w->stepResult == BAR_STEP_FAILED ? "Rej" : "Err";
    // Only an accepted step shows its iteration number. The ten blanks are as wide as "%8d  ", so
    // the result text starts in the same column either way. No newline is written here; each table
    // below ends its own line.
    for (int slot = BAR_DBG_SUMM; slot <= BAR_DBG_TANG; ++slot) {
        if (accepted)
            std::fprintf(F[slot], "%8d  ", vc->num_iters);
        else
            std::fprintf(F[slot], "          ");
    }
    const double obj = barrierDebugObjective(vc, vc->pre_obj_value);
    const BarrierStopTest &t = w->stop;
    const BarrierSearch &s = w->search;

    std::FILE *f = F[BAR_DBG_SUMM];
    std::fprintf(f, "%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e/%9.2e %9.2e %9.2e %9.2e ", result,
                 obj, vc->feas_error, t.stationarityError, t.complError, minComp, maxComp, aveComp, maxLambda,
                 minLambdaG, minSlack, maxSlack, maxJ, maxH, w->mu);
    // Same test as for the header, so that the value and its column title appear together. The
    // line is still open at this point.
    if (thetaColumn(vc)) std::fprintf(f, "%9.2e", lbfgsTheta(w));
    // Flags behind the last column: "*" for two or more global updates of the safeguard, "F" in
    // the restoration phase and "W" while the watchdog state is 1.
    std::fprintf(f, "%1s %1s %1s\n", t.safeguard.globalUpdates >= 2 ? "*" : " ",
                 vc->bar_phase == BAR_PHASE_RESTORATION ? "F" : " ", s.watchdog.state == 1 ? "W" : " ");

    f = F[BAR_DBG_STEP];
    std::fprintf(f, "%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e", result, obj, vc->feas_error, t.stationarityError,
                 t.complError, s.trust.radiusAtStart, w->stepNorm);
    // Dashes tell a step without normal and tangential parts from a composite step whose parts are
    // zero.
    if (compositeKind(w))
        std::fprintf(f, " %9.2e %9.2e", c.v, c.zu);
    else
        std::fprintf(f, "  --------  --------");
    const double regAug = augRegularisation(vc, w);
    // The two branches differ only in the ||SOC|| column; a column added to one must be added to
    // the other.
    if (soc)
        std::fprintf(f, " %9.2e %9.2e %9.2e %3d %3d  %7.1e %7.1e %7.1e\n", socNorm, w->direct.combinedStep,
                     s.stepLength, s.backtracks, w->log.prevNumCorrectors, w->kkt.regDelta, w->kkt.regDual, regAug);
    else
        std::fprintf(f, "  -------- %9.2e %9.2e %3d %3d  %7.1e %7.1e %7.1e\n", w->direct.combinedStep, s.stepLength,
                     s.backtracks, w->log.prevNumCorrectors, w->kkt.regDelta, w->kkt.regDual, regAug);

    f = F[BAR_DBG_BARRIER];
    // A complementarity problem shows the objective weight of the instance in the pi_con column,
    // and other problems show the penalty parameter of the work.
    const double piCon = vc->is_mpec ? vc->bar_obj_weight : w->penParam;
    // Uses the errors of the barrier problem from the stop test, where the summary and step rows
    // use the solver's feasibility error and the stationarity and complementarity errors.
    std::fprintf(
        f, "%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %10.2e %10.2e %10.2e %10.2e %9.2e %9.2e %1s\n", result,
        w->fval, t.barFeasError, t.barOptError, t.barComplError, w->objWeight, piCon, s.merit.nuLow, vc->merit_penalty,
        s.merit.ared, s.merit.dcons, s.merit.pred, s.merit.predCons, w->mu, penErr, s.watchdog.state == 1 ? "W" : " ");

    std::fprintf(F[BAR_DBG_NORMAL], "%3s %9.2e %9.2e %9.2e %9.2e %9.2e %8.2e %8.2e %4s\n", result, c.v, c.vC, c.vI,
                 c.vN, s.merit.predCons, w->consNormPrev, c.resid, c.normalKind);
    // The stored CG count is shown only for a composite step; other steps print 0 with the end
    // text "UNKN".
    std::fprintf(F[BAR_DBG_TANG], "%3s %13.5e %9.2e %8d %4s\n", result, w->fval, t.barFeasError,
                 compositeKind(w) ? w->tangentialCgIters : 0, c.tangentialEnd);
    flushAll(w);
}

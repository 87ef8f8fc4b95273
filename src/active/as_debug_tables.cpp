// The per-iteration tables of the active-set debug files.

#include "active/as_debug_tables.h"

#include <cstdio>

#include "active/active_work.h"
#include "active/as_debug.h"
#include "core/context.h"
#include "core/debug_profile.h"
#include "vorano.h"

namespace {

constexpr int kRepeatEvery = 20;

void summaryHeader(std::FILE *f)
{
    std::fprintf(f, "  Iter    Res    Objective   PrimFeas  DualFeas    Comp     CGits ");
    std::fprintf(f, "     ared       pred     ||d||   ||lmbda||     nu\n");
    std::fprintf(f, "--------  --- ------------- --------- --------- --------- --------");
    std::fprintf(f, " ---------- ---------- --------- --------- ---------\n");
}

// The head's step header and the one repeated before rows differ in the
// type column of the LP-EQP form.
void stepHeader(std::FILE *f, bool misqp, bool repeated)
{
    if (misqp) {
        std::fprintf(f, "  Iter    Res    Objective   PrimFeas");
        std::fprintf(f, "   DeltaC    DeltaI    ||d||     ||dI||   ||dSOC||\n");
        std::fprintf(f, "--------  --- ------------- ---------");
        std::fprintf(f, " --------- --------- --------- --------- ---------\n");
        return;
    }
    std::fprintf(f, "  Iter    Res    Objective   PrimFeas");
    std::fprintf(f, "   DeltaLP   alphaLP   ||dLP||   ||dN||   DeltaEQP  alphaEQP  ||dEQP||");
    std::fprintf(
        f, repeated ? "    Delta     ||d||   ||dSOC||   tauPLP  type\n" : "    Delta     ||d||   ||dSOC||   tauPLP\n");
    std::fprintf(f, "--------  --- ------------- ---------");
    std::fprintf(f, " --------- --------- --------- --------- --------- --------- ---------");
    std::fprintf(f, repeated ? " --------- --------- --------- --------- -----\n"
                             : " --------- --------- --------- ---------\n");
}

void lpHeader(std::FILE *f)
{
    std::fprintf(f, "  Iter    Res    LPobj    LPinfeas   DeltaLP  ||dLP||  #LP #QP LPits status\n");
    std::fprintf(f, "--------  --- ---------- --------- --------- --------- --- --- ----- ------\n");
}

void eqpHeader(std::FILE *f)
{
    std::fprintf(f, "  Iter    Res    EQPobj   DeltaEQP  ||dEQP||     tol  ");
    std::fprintf(f, " #EQP CGits relCG status   tauEQP  type newViol  maxViol   distViol  alphaEQP\n");
    std::fprintf(f, "--------  --- ---------- --------- --------- ---------");
    std::fprintf(f, " ---- ----- ----- ------ --------- ---- ------- --------- --------- ---------\n");
}

void activeSetHeader(std::FILE *f)
{
    std::fprintf(f, "  Iter     #work    #eq    #ineq   #bnds    #TR ");
    std::fprintf(f, " #ch(wk) #ch(TR)    #deg   #degEq  #degIn  #degBd  bnd=TR\n");
    std::fprintf(f, "--------  ------  ------  ------  ------  ------");
    std::fprintf(f, " ------- ------- | ------  ------  ------  ------  ------\n");
}

void writeHeaders(const VR_context *vc, std::FILE *const *F, bool repeated)
{
    summaryHeader(F[AS_DBG_SUMM]);
    stepHeader(F[AS_DBG_STEP], asWork(vc).shape.misqp != 0, repeated);
    lpHeader(F[AS_DBG_LP]);
    eqpHeader(F[AS_DBG_EQP]);
    activeSetHeader(F[AS_DBG_ACTSET]);
}

void flushAll(std::FILE *const *F)
{
    for (int slot = 0; slot < AS_DBG_NUM_FILES; ++slot)
        if (F[slot] != nullptr) std::fflush(F[slot]);
}

// The five table files are open together or not at all.
bool tablesOpen(const AsDebugFiles *files)
{
    if (files == nullptr) return false;
    for (int slot = AS_DBG_SUMM; slot <= AS_DBG_ACTSET; ++slot)
        if (files->files[slot] == nullptr) return false;
    return true;
}

}  // namespace

const char *asDebugStepKind(int32_t sqpPass, int32_t kind)
{
    if (sqpPass) {
        switch (kind) {
        case 1: return "DNWT ";
        case 2: return "DCHY ";
        case 3: return "DSOC ";
        case 5: return "DIQP ";
        case 4:
        case 6: return "DLS  ";
        default: return "UNK  ";
        }
    }
    switch (kind) {
    case 1: return "CGNWT";
    case 2: return "CGCHY";
    case 3: return "CGSOC";
    case 4: return "CGLS ";
    default: return "UNK  ";
    }
}

const char *asDebugCgEndText(int32_t code)
{
    switch (code) {
    case 1: return "ZERO";
    case 2: return "EXCT";
    case 3: return "NCRV";
    case 4: return "TRGN";
    case 5: return "MXIT";
    case 6: return "ILCD";
    case 8: return "MXTM";
    default: return "UNKN";
    }
}

void printDebugHeadAS(VR_context *vc, AsDebugFiles *files, int32_t iter, double objective, double feasError, double nu)
{
    if (!tablesOpen(files)) return;
    std::FILE *const *F = files->files;
    char release[128] = {0};
    VRN_get_release(14, release);
    const char *const kTitles[] = {"Summary", "Step", "LP subproblem", "EQP subproblem", "Active Set"};
    for (int slot = AS_DBG_SUMM; slot <= AS_DBG_ACTSET; ++slot) {
        std::fprintf(F[slot], "%s (Active-Set Algorithm)\n%s information\n\n", release, kTitles[slot]);
        if (slot == AS_DBG_SUMM) summaryHeader(F[slot]);
        if (slot == AS_DBG_STEP) stepHeader(F[slot], asWork(vc).shape.misqp != 0, false);
        if (slot == AS_DBG_LP) lpHeader(F[slot]);
        if (slot == AS_DBG_EQP) eqpHeader(F[slot]);
        if (slot == AS_DBG_ACTSET) activeSetHeader(F[slot]);
    }
    const double obj = debugTableObjective(vc, objective);
    std::fprintf(F[AS_DBG_SUMM], "%8d  --- %13.5e %9.2e  \t\t\t\t\t\t\t\t\t     %9.2e\n", iter, obj, feasError, nu);
    std::fprintf(F[AS_DBG_STEP], "%8d  --- %13.5e %9.2e\n", iter, obj, feasError);
    flushAll(F);
}

void printDebugIterAS(VR_context *vc, AsDebugFiles *files)
{
    if (!tablesOpen(files)) return;
    std::FILE *const *F = files->files;
    if (vc->num_bar_iters % kRepeatEvery == 0 && vc->opt.outlev > 2) writeHeaders(vc, F, true);
    const bool accepted = asWork(vc).iter.stepAccepted != 0;
    const char *result = accepted ? "Acc" : "Rej";
    // A rejected step leaves the iteration column blank.
    for (int slot = AS_DBG_SUMM; slot <= AS_DBG_ACTSET; ++slot) {
        if (accepted)
            std::fprintf(F[slot], "%8d  ", vc->num_iters);
        else
            std::fprintf(F[slot], "          ");
    }
    const double obj = debugTableObjective(vc, asWork(vc).merit.objTrial);
    const double primFeas = vc->feas_error;

    std::fprintf(F[AS_DBG_SUMM], "%3s %13.5e %9.2e %9.2e %9.2e %8d %10.2e %10.2e %9.2e %9.2e %9.2e %1d\n", result, obj,
                 primFeas, asWork(vc).loop.optDual, asWork(vc).loop.optCompl, asWork(vc).eqpStep.cgIters,
                 asWork(vc).loop.ared, asWork(vc).loop.pred, vc->solve_d1, asWork(vc).merit.lambdaMax,
                 vc->merit_penalty, asWork(vc).loop.keptMultipliers);

    std::FILE *step = F[AS_DBG_STEP];
    if (asWork(vc).shape.misqp) {
        std::fprintf(step, "%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e\n", result, obj, primFeas,
                     asWork(vc).loop.deltaBefore, static_cast<double>(asWork(vc).iter.misqpRadius), vc->solve_d1,
                     asWork(vc).iter.misqpStepLen, asWork(vc).iter.correctionNorm);
        if (asWork(vc).iter.misqpRestartMark)
            std::fprintf(step, "*Restart from better X\n");
        else if (asWork(vc).iter.misqpRescaleMark)
            std::fprintf(step, "*Rescale Hessian\n");
        else if (asWork(vc).iter.misqpRelaxMark)
            std::fprintf(step, "*Relax MIQP and Round\n");
    } else {
        std::fprintf(step, "%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %5s",
                     result, obj, primFeas, asWork(vc).loop.lpRadiusBefore, asWork(vc).merit.cauchyLen,
                     asWork(vc).merit.lpStepInf, asWork(vc).merit.normalNorm2, asWork(vc).loop.eqpRadiusBefore,
                     asWork(vc).iter.radiusFactor, asWork(vc).dbg.eqpStepNorm2, asWork(vc).loop.deltaBefore,
                     vc->solve_d1, asWork(vc).iter.correctionNorm, asWork(vc).iter.stepScale,
                     asDebugStepKind(asWork(vc).merit.sqpPass, asWork(vc).merit.trialKind));
        if (asWork(vc).dbg.stepFMark) std::fprintf(step, " F");
        std::fprintf(step, "\n");
    }

    std::fprintf(F[AS_DBG_LP], "%3s %10.2e %9.2e %9.2e %9.2e %3d %3d %5d    %3d\n", result, asWork(vc).lp.objval,
                 asWork(vc).lp.infeasReported, asWork(vc).loop.lpRadiusBefore, asWork(vc).merit.lpStepInf,
                 asWork(vc).lp.passSolves, asWork(vc).lp.passQpSolves, asWork(vc).lp.passIters, asWork(vc).lp.status);

    const float relCG = asWork(vc).sys.augOrder != 0 ? static_cast<float>(asWork(vc).eqpStep.cgIters) /
                                                           static_cast<float>(asWork(vc).sys.augOrder)
                                                     : 0.0f;
    std::fprintf(F[AS_DBG_EQP], "%3s %10.2e %9.2e %9.2e %9.2e %4d %5d %5.2f     %2d %9.2e %4s %7d %9.2e %9.2e %9.2e\n",
                 result, asWork(vc).merit.eqpModel, asWork(vc).loop.eqpRadiusBefore, asWork(vc).dbg.eqpStepNorm2,
                 asWork(vc).dbg.eqpTol, asWork(vc).loop.passes, asWork(vc).loop.innerItersPass,
                 static_cast<double>(relCG), asWork(vc).dbg.eqpStatus, asWork(vc).merit.eqpBoundFraction,
                 asDebugCgEndText(asWork(vc).eqpStep.cgStatus), asWork(vc).loop.eqpNewViol,
                 asWork(vc).loop.eqpNewViolMax, asWork(vc).loop.eqpViolStepLimit, asWork(vc).iter.radiusFactor);

    // The active-set table has no result column (its header has none).
    std::fprintf(F[AS_DBG_ACTSET], "%6d  %6d  %6d  %6d  %6d  %6d  %6d | %6d  %6d  %6d  %6d  %6d\n", vc->act_lp_stats[0],
                 vc->act_lp_stats[1], vc->print_i3, vc->act_i10, asWork(vc).dbg.trMarked,
                 asWork(vc).rebuild.flagsChanged, asWork(vc).dbg.trMarkChanges, asWork(vc).rebuild.degenLeft,
                 asWork(vc).rebuild.degenEqLeft, asWork(vc).rebuild.degenIneqLeft, asWork(vc).rebuild.degenBoundsLeft,
                 asWork(vc).dbg.boundTrMark);
    flushAll(F);
}

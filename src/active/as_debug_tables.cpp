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

// The rows under this header end with one more digit, keptMultipliers, which has no heading here.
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
    // printDebugIterAS branches on the same flag, so these nine columns must match the misqp row
    // there and not the longer LP-EQP row.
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

// The bar in the rule line sets the working-set counts apart from the degeneracy counts. #work is
// act_lp_stats[0], the W that EQPsolve works with; #eq and #ineq are act_lp_stats[1] and print_i3,
// the two counts that rowsInWorkingSet adds up.
void activeSetHeader(std::FILE *f)
{
    std::fprintf(f, "  Iter     #work    #eq    #ineq   #bnds    #TR ");
    std::fprintf(f, " #ch(wk) #ch(TR)    #deg   #degEq  #degIn  #degBd  bnd=TR\n");
    std::fprintf(f, "--------  ------  ------  ------  ------  ------");
    std::fprintf(f, " ------- ------- | ------  ------  ------  ------  ------\n");
}

// Writes column headers without titles. It tests no pointer, so the caller must have passed
// tablesOpen first.
void writeHeaders(const VR_context *vc, std::FILE *const *F, bool repeated)
{
    summaryHeader(F[AS_DBG_SUMM]);
    stepHeader(F[AS_DBG_STEP], asWork(vc).shape.misqp != 0, repeated);
    lpHeader(F[AS_DBG_LP]);
    eqpHeader(F[AS_DBG_EQP]);
    activeSetHeader(F[AS_DBG_ACTSET]);
}

// Covers the profile slot too, which tablesOpen does not check, hence the null test. Flushing
// after each group of rows lets a running solve be followed and keeps finished rows if the process
// dies.
void flushAll(std::FILE *const *F)
{
    for (int slot = 0; slot < AS_DBG_NUM_FILES; ++slot)
        if (F[slot] != nullptr) std::fflush(F[slot]);
}

// The five table files are open together or not at all.
bool tablesOpen(const AsDebugFiles *files)
{
    if (files == nullptr) return false;
    // Relies on the table slots being contiguous, 0 to 4, with the profile slot after them. A
    // failed opening can leave a partly filled record, and then no table is written.
    for (int slot = AS_DBG_SUMM; slot <= AS_DBG_ACTSET; ++slot)
        if (files->files[slot] == nullptr) return false;
    return true;
}

}  // namespace

// The same kind reads differently by pass: 4 gives "DLS  " in an SQP pass and "CGLS " otherwise,
// while 5 and 6 are known only to the SQP pass. Short texts are padded to keep the column width.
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

// Codes without a case, such as 0 and 7, give UNKN. In EQPsolve only the conjugate-gradient path
// stores cgStatus; the direct solve leaves it untouched.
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
    // Indexed by slot, so the order must follow AsDebugSlot from AS_DBG_SUMM to AS_DBG_ACTSET.
    const char *const kTitles[] = {"Summary", "Step", "LP subproblem", "EQP subproblem", "Active Set"};
    for (int slot = AS_DBG_SUMM; slot <= AS_DBG_ACTSET; ++slot) {
        std::fprintf(F[slot], "%s (Active-Set Algorithm)\n%s information\n\n", release, kTitles[slot]);
        if (slot == AS_DBG_SUMM) summaryHeader(F[slot]);
        if (slot == AS_DBG_STEP) stepHeader(F[slot], asWork(vc).shape.misqp != 0, false);
        if (slot == AS_DBG_LP) lpHeader(F[slot]);
        if (slot == AS_DBG_EQP) eqpHeader(F[slot]);
        if (slot == AS_DBG_ACTSET) activeSetHeader(F[slot]);
    }
    // The iteration rows pass their objective through the same function, which keeps the column
    // comparable from the first row on.
    const double obj = debugTableObjective(vc, objective);
    // No step has been judged yet, so the result column holds dashes; the tabs skip the columns
    // without a value and leave nu for the last one.
    std::fprintf(F[AS_DBG_SUMM], "%8d  --- %13.5e %9.2e  \t\t\t\t\t\t\t\t\t     %9.2e\n", iter, obj, feasError, nu);
    std::fprintf(F[AS_DBG_STEP], "%8d  --- %13.5e %9.2e\n", iter, obj, feasError);
    flushAll(F);
}

void printDebugIterAS(VR_context *vc, AsDebugFiles *files)
{
    if (!tablesOpen(files)) return;
    std::FILE *const *F = files->files;
    // The remainder is zero at 0, 20, 40 and so on. The counter is num_bar_iters, not the
    // num_iters printed in the rows.
    if (vc->num_bar_iters % kRepeatEvery == 0 && vc->opt.outlev > 2) writeHeaders(vc, F, true);
    auto &aw = asWork(vc);
    const bool accepted = aw.iter.stepAccepted != 0;
    const char *result = accepted ? "Acc" : "Rej";
    // A rejected step leaves the iteration column blank.
    for (int slot = AS_DBG_SUMM; slot <= AS_DBG_ACTSET; ++slot) {
        // Both branches write ten characters, so the later columns line up either way.
        if (accepted)
            std::fprintf(F[slot], "%8d  ", vc->num_iters);
        else
            std::fprintf(F[slot], "          ");
    }
    const double obj = debugTableObjective(vc, aw.merit.objTrial);
    const double primFeas = vc->feas_error;

    std::fprintf(F[AS_DBG_SUMM], "%3s %13.5e %9.2e %9.2e %9.2e %8d %10.2e %10.2e %9.2e %9.2e %9.2e %1d\n", result, obj,
                 primFeas, aw.loop.optDual, aw.loop.optCompl, aw.eqpStep.cgIters, aw.loop.ared, aw.loop.pred,
                 vc->solve_d1, aw.merit.lambdaMax, vc->merit_penalty, aw.loop.keptMultipliers);

    std::FILE *step = F[AS_DBG_STEP];
    if (aw.shape.misqp) {
        std::fprintf(step, "%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e\n", result, obj, primFeas,
                     aw.loop.deltaBefore, static_cast<double>(aw.iter.misqpRadius), vc->solve_d1, aw.iter.misqpStepLen,
                     aw.iter.correctionNorm);
        // At most one mark is written, restart before rescale before relax. It takes a line of its
        // own, so a pass can add two lines to this table.
        if (aw.iter.misqpRestartMark)
            std::fprintf(step, "*Restart from better X\n");
        else if (aw.iter.misqpRescaleMark)
            std::fprintf(step, "*Rescale Hessian\n");
        else if (aw.iter.misqpRelaxMark)
            std::fprintf(step, "*Relax MIQP and Round\n");
    } else {
        // The row is left without a newline so that the F mark can still follow on the same line.
        std::fprintf(step, "%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %5s",
                     result, obj, primFeas, aw.loop.lpRadiusBefore, aw.merit.cauchyLen, aw.merit.lpStepInf,
                     aw.merit.normalNorm2, aw.loop.eqpRadiusBefore, aw.iter.radiusFactor, aw.dbg.eqpStepNorm2,
                     aw.loop.deltaBefore, vc->solve_d1, aw.iter.correctionNorm, aw.iter.stepScale,
                     asDebugStepKind(aw.merit.sqpPass, aw.merit.trialKind));
        if (aw.dbg.stepFMark) std::fprintf(step, " F");
        std::fprintf(step, "\n");
    }

    std::fprintf(F[AS_DBG_LP], "%3s %10.2e %9.2e %9.2e %9.2e %3d %3d %5d    %3d\n", result, aw.lp.objval,
                 aw.lp.infeasReported, aw.loop.lpRadiusBefore, aw.merit.lpStepInf, aw.lp.passSolves, aw.lp.passQpSolves,
                 aw.lp.passIters, aw.lp.status);

    // Iterations relative to the order of the augmented system: 30 iterations at order 120 print
    // 0.25. Order 0 gives 0 instead of a division by zero. The CGits column beside it prints
    // innerItersPass, not cgIters, so the ratio need not follow from the printed count.
    const float relCG =
        aw.sys.augOrder != 0 ? static_cast<float>(aw.eqpStep.cgIters) / static_cast<float>(aw.sys.augOrder) : 0.0f;
    // The status is the one EQPsolve stored: 0 for a step, 1 for a stop, 2 when no shift gave the
    // right inertia. After a direct solve the tolerance column shows 0. The last column repeats
    // the alphaEQP of the step table.
    std::fprintf(F[AS_DBG_EQP], "%3s %10.2e %9.2e %9.2e %9.2e %4d %5d %5.2f     %2d %9.2e %4s %7d %9.2e %9.2e %9.2e\n",
                 result, aw.merit.eqpModel, aw.loop.eqpRadiusBefore, aw.dbg.eqpStepNorm2, aw.dbg.eqpTol, aw.loop.passes,
                 aw.loop.innerItersPass, static_cast<double>(relCG), aw.dbg.eqpStatus, aw.merit.eqpBoundFraction,
                 asDebugCgEndText(aw.eqpStep.cgStatus), aw.loop.eqpNewViol, aw.loop.eqpNewViolMax,
                 aw.loop.eqpViolStepLimit, aw.iter.radiusFactor);

    // The active-set table has no result column (its header has none).
    std::fprintf(F[AS_DBG_ACTSET], "%6d  %6d  %6d  %6d  %6d  %6d  %6d | %6d  %6d  %6d  %6d  %6d\n", vc->act_lp_stats[0],
                 vc->act_lp_stats[1], vc->print_i3, vc->act_i10, aw.dbg.trMarked, aw.rebuild.flagsChanged,
                 aw.dbg.trMarkChanges, aw.rebuild.degenLeft, aw.rebuild.degenEqLeft, aw.rebuild.degenIneqLeft,
                 aw.rebuild.degenBoundsLeft, aw.dbg.boundTrMark);
    flushAll(F);
}

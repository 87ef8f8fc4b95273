/*
 * Builds the text rows of a serial mixed-integer search and sends them to the solver's output and,
 * when it is open, to the run's debug file. printNodeIter thins the rows, takes the shared columns
 * from partsOf and the mark from markOf, and passes them to bbRow or hqgRow, which choose a row
 * form by count and node code. The row forms write through format into a buffer on the caller's
 * stack, and MINLPBprintfM sends it out. Node counts, bound, incumbent and time are read from the
 * run at each row, so the run must be up to date before a row is printed.
 */
#include "mip/mip_nodelog.h"

#include <cfloat>
#include <cstdarg>
#include <cstdio>

#include "core/output.h"
#include "core/timers.h"
#include "mip/mip_run.h"
#include "mip/mip_tree.h"

namespace {

// Size of a row buffer with its terminating zero. format passes it to vsnprintf as the limit, so a
// buffer handed to a row helper must hold at least this many characters.
constexpr int kLine = 256;

// The columns the row forms share, already turned into text. partsOf zero-fills the struct, so
// time stays an empty string at the wide level and can still be passed to %s.
struct Parts {
    char nodeLeft[32];
    char boundInc[64];
    char time[24];
    bool wide;  // level 1: wide numbers, no time column
};

bool maximising(const MinlpType *run) { return run->vc->obj_goal == VR_OBJGOAL_MAXIMIZE; }

Parts partsOf(MinlpType *run, int active)
{
    Parts p{};
    const VR_context *vc = run->vc;
    p.wide = vc->opt.mip_outlevel == VR_MIP_OUTLEVEL_ITERS;
    std::snprintf(p.nodeLeft, sizeof p.nodeLeft, "%6d  %6d", MINLPgetNumberNodesProcessed(run), active);
    const double bound = MINLPBgetIncumbentBound(run);
    // Without an incumbent, blanks take the place of its column, so that the time after it stays
    // aligned: both narrow forms are 23 characters wide, both wide forms 30.
    if (MINLPBhaveIncumbent(run))
        std::snprintf(p.boundInc, sizeof p.boundInc, p.wide ? "%14.6e  %14.6e" : "%10.2e  %10.2e ", bound,
                      MINLPBgetIncumbentObj(run));
    else
        std::snprintf(p.boundInc, sizeof p.boundInc, p.wide ? "%14.6e                " : "%10.2e             ", bound);
    if (!p.wide)
        std::snprintf(p.time, sizeof p.time, "%10.3f", static_cast<double>(getElapsedTime(vc->timers, VRN_WT_MIP)));
    return p;
}

int activeNodes(const MinlpType *run) { return run->tree != nullptr ? TREEgetNumberActiveNodes(run->tree) : 0; }

// The variants number their kinds differently: 3 is the last row and prints blanks in branch and
// bound, but prints "re" in the hybrid method. An unknown kind prints question marks and the row
// still appears.
const char *markOf(MinlpLogVariant variant, int kind)
{
    if (variant == MINLP_LOG_BB) {
        switch (kind) {
        case 0:
        case 3: return "  ";
        case 1: return "pr";
        case 2: return " f";
        default: return "??";
        }
    }
    switch (kind) {
    case HQG_ROW_PLAIN:
    case HQG_ROW_LAST: return "  ";
    case HQG_ROW_PRUNED: return "pr";
    case HQG_ROW_FATHOMED: return " f";
    case HQG_ROW_RESOLVE: return "re";
    case HQG_ROW_INFEASIBLE_NLP: return "ri";
    default: return "??";
    }
}

// A node code counts as a failure when it is neither 0 nor a code of a
// feasible point short of the wanted accuracy (-199 to -100).
bool isFailure(int code) { return code != 0 && (code < -199 || code > -100); }

// Text longer than the buffer is cut at kLine - 1 characters and stays zero-terminated, but it
// would lose its newline.
void format(char *line, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, kLine, fmt, ap);
    va_end(ap);
}

// The failure rows with the node part and a filler (no count) before the
// code: infeasible, unbounded, no relaxation (branch and bound only), any
// other failure.
void failureRow(char *line, const Parts &p, const char *mark, int code, bool noRelaxRow)
{
    const char *pad = p.wide ? "         " : "     ";
    // FAILED takes whatever the earlier tests leave: -250 prints INFEASIBLE, -300 UNBOUNDED and
    // -400 FAILED. A code of -999 prints NORELAX only with noRelaxRow set, otherwise FAILED.
    if (code <= -200 && code >= -299)
        format(line, "  %s %s   INFEASIBLE  %s  %s %s\n", p.nodeLeft, pad, mark, p.boundInc, p.time);
    else if (code == -300)
        format(line, "  %s %s    UNBOUNDED  %s  %s %s\n", p.nodeLeft, pad, mark, p.boundInc, p.time);
    else if (code == -999 && noRelaxRow)
        format(line, "  %s %s  NORELAX %3d %s  %s %s\n", p.nodeLeft, pad, code, mark, p.boundInc, p.time);
    else
        format(line, "  %s %s   FAILED %3d %s  %s %s\n", p.nodeLeft, pad, code, mark, p.boundInc, p.time);
}

// The failure rows of a hybrid-method node with a positive count.
void countedFailureRow(char *line, const Parts &p, int count, const char *mark, int code)
{
    if (code <= -200 && code >= -299)
        format(line, "  %s  %6d     INFEASIBLE  %s  %s %s\n", p.nodeLeft, count, mark, p.boundInc, p.time);
    else if (code == -300)
        format(line, "  %s  %6d      UNBOUNDED  %s  %s %s\n", p.nodeLeft, count, mark, p.boundInc, p.time);
    else
        format(line, "  %s  %6d      FAILED %3d %s  %s %s\n", p.nodeLeft, count, code, mark, p.boundInc, p.time);
}

// The row of a node with its count and objective ('*' for count 0).
void countedRow(char *line, const Parts &p, int count, double obj, const char *mark)
{
    const char lead = count == 0 ? '*' : ' ';
    if (p.wide)
        format(line, "%c %s  %6d  %14.6e %s  %s\n", lead, p.nodeLeft, count, obj, mark, p.boundInc);
    else
        format(line, "%c %s  %6d  %10.2e %s  %s %s\n", lead, p.nodeLeft, count, obj, mark, p.boundInc, p.time);
}

// The row of a node without a count, with its objective.
void uncountedRow(char *line, const Parts &p, double obj, const char *mark)
{
    if (p.wide)
        format(line, "  %s          %14.6e %s  %s\n", p.nodeLeft, obj, mark, p.boundInc);
    else
        format(line, "  %s          %10.2e %s  %s %s\n", p.nodeLeft, obj, mark, p.boundInc, p.time);
}

void bbRow(char *line, const Parts &p, int count, int code, const char *mark, double obj)
{
    // The code is tested before the count, so a failed node never shows its objective. A code of
    // -150 is no failure and gives an ordinary row with the objective.
    if (isFailure(code)) return failureRow(line, p, mark, code, true);
    if (count >= 0) return countedRow(line, p, count, obj, mark);
    uncountedRow(line, p, obj, mark);
}

void hqgRow(MinlpType *run, char *line, const Parts &p, int count, int code, const char *mark, double obj)
{
    // Before the first node is processed, count and code are ignored, and the objective has six
    // decimals even in the narrow layout.
    if (MINLPgetNumberNodesProcessed(run) == 0) {
        if (p.wide)
            format(line, "  %s        %14.6e %s  %s\n", p.nodeLeft, obj, mark, p.boundInc);
        else
            format(line, "  %s        %14.6e %s  %s %s\n", p.nodeLeft, obj, mark, p.boundInc, p.time);
        return;
    }
    if (count < 0) {
        if (isFailure(code)) return failureRow(line, p, mark, code, false);
        return uncountedRow(line, p, obj, mark);
    }
    if (count == 0) {
        if (isFailure(code)) return failureRow(line, p, mark, code, false);
        return countedRow(line, p, count, obj, mark);
    }
    // With fractional variables left, a hybrid row shows the count but no objective; blanks as
    // wide as that column keep the mark and the bound in place.
    if (isFailure(code)) return countedFailureRow(line, p, count, mark, code);
    if (p.wide)
        format(line, "%c %s  %6d                 %s  %s\n", ' ', p.nodeLeft, count, mark, p.boundInc);
    else
        format(line, "%c %s  %6d             %s  %s %s\n", ' ', p.nodeLeft, count, mark, p.boundInc, p.time);
}

}  // namespace

void MINLPBprintfM(MinlpType *run, const char *text)
{
    // The text goes through "%s" so that a percent sign in it is printed and not read as a format.
    vrn_printf(run->vc, "%s", text);
    std::FILE *f = run->debug_file;
    if (f == nullptr) return;
    // The frame repeats the column heading around each text, so a row in the debug file can be
    // read alone. The flush hands each block to the system at once, so it survives a later crash
    // of the process.
    static const char *const kDashes = "----------------------------------------------------------------------------\n";
    std::fputs(kDashes, f);
    std::fputs("   Node    Left    Iinf     Objective         Best relaxatn  Best incumbent\n", f);
    std::fputs("  ------  ------  ------  --------------     --------------  --------------\n", f);
    std::fputs(text, f);
    std::fputs(kDashes, f);
    std::fputs("\n", f);
    std::fflush(f);
}

bool minlpGapIsNegative(bool maximise, double incumbent, double bound, double gapAbs)
{
    // An infinite bound proves nothing yet and would make the difference below meaningless. For a
    // finite one, minimising with bound 10, incumbent 9.5 and tolerance 0.1 gives 0.5 > 0.1, so
    // the gap is negative; incumbent 9.95 gives 0.05 and passes.
    if (bound >= DBL_MAX || bound <= -DBL_MAX) return false;
    // A bound proves that nothing better than it exists: minimising, the
    // incumbent may not lie below the bound, maximising not above it. Only
    // a miss by more than the absolute gap tolerance is worth a warning.
    return maximise ? incumbent - bound > gapAbs : bound - incumbent > gapAbs;
}

void printNegativeGapWarning(MinlpType *run)
{
    if (!MINLPBhaveIncumbent(run)) return;
    if (minlpGapIsNegative(maximising(run), MINLPBgetIncumbentObj(run), MINLPBgetIncumbentBound(run),
                           run->vc->opt.mip_opt_gap_abs))
        MINLPBprintfM(run, "  WARNING -- optimality gap is negative\n");
}

void printNodeFirstIter(MinlpType *run, int outlevel, int fracCount, double obj)
{
    // The argument only decides whether the row appears; the column widths follow mip_outlevel,
    // which partsOf reads from the options.
    if (outlevel == VR_MIP_OUTLEVEL_NONE) return;
    const Parts p = partsOf(run, 0);
    char line[kLine];
    countedRow(line, p, fracCount, obj, "  ");
    MINLPBprintfM(run, line);
    printNegativeGapWarning(run);
}

void printNodeIter(MinlpType *run, MinlpLogVariant variant, int fracCount, int code, int kind, double obj)
{
    const VR_context *vc = run->vc;
    if (vc->opt.mip_outlevel == VR_MIP_OUTLEVEL_NONE) return;
    // A value below 1 counts as 1, since it is the divisor of the remainder below;
    // resolveHeuristics does set 0 for VR_MIP_METHOD_BB.
    const int interval = vc->opt.mip_outinterval > 0 ? vc->opt.mip_outinterval : 1;
    const int lastKind = variant == MINLP_LOG_BB ? 3 : HQG_ROW_LAST;
    // With interval 10, node 7 with 3 fractional variables is left out, while node 20, or node 7
    // with count 0, is printed. A row left out also skips the gap check below.
    if (MINLPgetNumberNodesProcessed(run) % interval != 0 && fracCount != 0 && kind != lastKind) return;
    const Parts p = partsOf(run, activeNodes(run));
    const char *mark = markOf(variant, kind);
    char line[kLine];
    if (variant == MINLP_LOG_BB)
        bbRow(line, p, fracCount, code, mark, obj);
    else
        hqgRow(run, line, p, fracCount, code, mark, obj);
    MINLPBprintfM(run, line);
    printNegativeGapWarning(run);
}

// The rounded point's objective goes in the incumbent column, while count, node objective and best
// bound stay blank. The row is not thinned by mip_outinterval.
void printRoundingRow(MinlpType *run, double obj)
{
    const VR_context *vc = run->vc;
    const int nodes = MINLPgetNumberNodesProcessed(run), active = activeNodes(run);
    char line[kLine];
    if (vc->opt.mip_outlevel == VR_MIP_OUTLEVEL_ITERS)
        format(line, "* %6d  %6d  %6s  %14s  r  %14s  %14.6e\n", nodes, active, "", "", "", obj);
    else
        format(line, "* %6d  %6d  %6s  %10s  r  %10s  %10.2e  %10.3f\n", nodes, active, "", "", "", obj,
               static_cast<double>(getElapsedTime(vc->timers, VRN_WT_MIP)));
    MINLPBprintfM(run, line);
}

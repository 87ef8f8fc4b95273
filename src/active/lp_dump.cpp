/*
 * Writes an LP held in the active-set arrays as a fixed-format MPS text file. dumpMPS gathers
 * pointers to the current arrays without copying them, and lpDumpMPSFile picks an unused name,
 * opens the file and has writeLp print the sections. The names used are remembered in the instance
 * until lpDumpForgetNames drops them, which is what keeps two dumps of one solve apart.
 */
#include "active/lp_dump.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "active/active_work.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"

// The names of the dumps this instance wrote in the current solve.
struct LpDumpNames {
    // Created by the first dump, so an instance that never dumps holds only a null pointer.
    std::set<std::string> written;
};

namespace {

// A number right-justified in 12 characters (longer ones push the line on),
// in the shortest form that reads back exactly.
void putNumber(FILE *f, double v)
{
    // to_chars writes no terminator; the length passed leaves one byte free for it. 0.1 comes out
    // as nine blanks and "0.1".
    char text[64];
    const auto end = std::to_chars(text, text + sizeof(text) - 1, v);
    *end.ptr = '\0';
    std::fprintf(f, "%12s", text);
}

void putName(FILE *f, char kind, int64_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "%c%lld", kind, static_cast<long long>(index));
    std::fprintf(f, "%-10s", name);
}

// The widths place the fields at columns 5, 15, 25, 40 and 50, as the ruler line shows: a name
// takes 10 characters, a number 12, and 3 blanks separate the two pairs of a line.
void writeLp(FILE *f, const char *fileName, const LpDumpInput &lp)
{
    std::fputs("*   DUMP LP SUBPROBLEM IN MPS FORMAT\n", f);
    std::fputs("*   5         15        25             40        50\n", f);
    std::fprintf(f, "NAME          %s\n", fileName);
    std::fputs("ROWS\n", f);
    std::fputs(" N  OBJ\n", f);
    for (int32_t i = 0; i < lp.rows; ++i) std::fprintf(f, " %c  C%d\n", i < lp.neq ? 'E' : 'G', i);
    std::fputs("COLUMNS\n", f);
    for (int32_t j = 0; j < lp.cols; ++j) {
        std::fputs("    ", f);
        putName(f, 'X', j);
        std::fputs("OBJ       ", f);
        putNumber(f, lp.cost[j]);
        // Counts the pairs on the current line, two at most. A column with four entries takes
        // three lines: OBJ and the first entry, the second and third, then the fourth.
        int64_t onLine = 1;  // the OBJ line holds one pair already
        for (int64_t k = lp.colStart[j]; k < lp.colStart[j + 1]; ++k) {
            if (onLine == 2) {
                std::fputs("\n    ", f);
                putName(f, 'X', j);
                onLine = 0;
            } else {
                std::fputs("   ", f);
            }
            putName(f, 'C', lp.rowIndex[k]);
            putNumber(f, lp.values[k]);
            ++onLine;
        }
        std::fputs("\n", f);
    }
    std::fputs("RHS\n", f);
    for (int32_t i = 0; i < lp.rows; ++i) {
        if (i % 2 == 0) {
            std::fputs("    RHS       ", f);
        } else {
            std::fputs("   ", f);
        }
        putName(f, 'C', i);
        putNumber(f, lp.rowLo[i]);
        // An odd number of rows leaves the last line with one pair, which still has to be ended: 3
        // rows give C0 and C1, then C2 alone.
        if (i % 2 == 1 || i == lp.rows - 1) std::fputs("\n", f);
    }
    std::fputs("BOUNDS\n", f);
    for (int32_t j = 0; j < lp.cols; ++j) {
        std::fputs(" LO BND       ", f);
        putName(f, 'X', j);
        putNumber(f, lp.colLo[j]);
        std::fputs("\n", f);
        if (j >= lp.numStep) continue;  // an elastic column has no upper bound
        std::fputs(" UP BND       ", f);
        putName(f, 'X', j);
        putNumber(f, lp.colUp[j]);
        std::fputs("\n", f);
    }
    std::fputs("ENDATA\n", f);
}

}  // namespace

// The plain name is used first; later dumps with the same three numbers try the suffixes 2, 3 and
// so on until one is free.
void lpDumpMPSFile(VR_context *vc, const LpDumpInput &lp, int iteration, int lpNumber, int radiusCount)
{
    char base[100];
    std::snprintf(base, sizeof base, "LP_%d_%d_%d.mps", iteration, lpNumber, radiusCount);
    if (vc->lp_dump_names == nullptr) {
        vc->lp_dump_names = new (std::nothrow) LpDumpNames();
        if (vc->lp_dump_names == nullptr) vrn_unwind(vc, -503);
    }
    std::set<std::string> &written = vc->lp_dump_names->written;
    std::string name = base;
    char *numbered = nullptr;
    // The suffix is added to base, not to the last name tried, so suffixes do not pile up.
    for (int k = 2; written.count(name) != 0; ++k) {
        addIntSuffixToFilePath(vc, base, k, &numbered);
        name = numbered;
    }
    vrn_free_char(&numbered);
    FILE *f = openOutputFile(vc, name.c_str(), 1, 0);
    if (f == nullptr) {
        vrn_printf(vc, "*** Could not open '%s' for output.\n", name.c_str());
        return;
    }
    try {
        // Recorded only after the file has opened, so a failed attempt does not use up its name.
        // On lack of memory the file is closed first, because the unwind does not return here.
        written.insert(name);
    } catch (const std::bad_alloc &) {
        std::fclose(f);
        vrn_unwind(vc, -503);
    }
    writeLp(f, name.c_str(), lp);
    std::fclose(f);
}

void lpDumpForgetNames(VR_context *vc)
{
    delete vc->lp_dump_names;
    vc->lp_dump_names = nullptr;
}

void dumpMPS(VR_context *vc)
{
    const ActiveWork *w = activeWork(vc);
    // Without active-set work there are no LP arrays to dump.
    if (w == nullptr) return;
    LpDumpInput lp;
    auto &aw = asWork(vc);
    lp.cols = aw.shape.lpStepCols;
    lp.rows = aw.shape.lpStepRows;
    lp.neq = vc->pre_num_eq_cons;
    lp.numStep = vc->pre_num_vars;
    lp.cost = w->lpCost;
    lp.rowLo = w->lpRowLo;
    lp.colLo = w->lpColLo;
    lp.colUp = w->lpColUp;
    lp.colStart = w->lpColStart;
    lp.rowIndex = w->lpRowIndex;
    lp.values = w->lpValues;
    lpDumpMPSFile(vc, lp, vc->num_iters + 1, aw.lp.passSolves + 1, aw.merit.lpRadiusSolves);
}

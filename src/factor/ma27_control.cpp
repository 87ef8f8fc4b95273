// Controls, workspace release and the shared printers of the MA27 form.
#include <cstdlib>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "factor/ma27.h"
#include "factor/ma27_internal.h"

int vrn_ma27id_(hslint *ICNTL, double *CNTL)
{
    // Forward solve (6..15) and back substitution (16..25): the smallest
    // block order that is gathered into the work vector, by pivot count.
    static const hslint kSolveThresholds[20] = {32639, 32639, 32639, 32639, 14, 9, 8, 8, 9, 10,
                                                32639, 32639, 32639, 32689, 24, 11, 9, 8, 9, 10};
    // Zero or less silences the error texts of vrn_ma27ad_.
    ICNTL[0] = 6;           // error messages
    ICNTL[1] = 6;           // warnings and diagnostics
    ICNTL[2] = 0;           // diagnostic level
    // vrn_ma27ad_ rejects a larger N, and orderedRows rebuilds its lists without duplicates only
    // when a row count reaches this value.
    ICNTL[3] = 2139062143;  // largest admissible integer, flag base of the ordering
    // At 1 the size test in treeSearch cannot succeed, as every step has at least one pivot; at 4,
    // a step and its last son with up to 3 pivots each are joined.
    ICNTL[4] = 1;           // node amalgamation threshold
    for (int k = 0; k < 20; ++k)
        ICNTL[5 + k] = kSolveThresholds[k];
    // Zero in the last word is VRN_MA27_GROWN_NONE, so a first factorisation is not taken for a
    // resumption.
    for (int k = 25; k < VRN_MA27_ICNTL_LEN; ++k)
        ICNTL[k] = 0;  // 26..28 unused, 29..30 continuation words
    CNTL[0] = 0.1;     // pivot threshold
    CNTL[1] = 1.0;     // dense-row fraction of the ordering
    CNTL[2] = 0.0;     // zero-pivot tolerance
    CNTL[3] = 0.0;
    CNTL[4] = 0.0;
    return 0;
}

void vrnMa27ReleaseWorkspace(Ma27Workspace *workspace)
{
    if (workspace == nullptr)
        return;
    // Only the arrays are released; the record itself stays with the caller, with lengths that no
    // longer claim any storage.
    vrn_free_hslint(&workspace->iw);
    vrn_free_double(&workspace->a);
    workspace->liw = 0;
    workspace->la = 0;
}

namespace ma27 {

void warnIgnoredAnalysis(VR_context *ctx, const hslint *icntl, hslint *info, hslint k, int32_t i,
                         int32_t j)
{
    info[0] = VRN_MA27_WARN_IGNORED;
    // INFO(2) is a running count, so the caller must have zeroed it. It goes on past 10, where the
    // messages for single entries stop.
    info[1] += 1;
    if (icntl[1] <= 0)
        return;
    if (info[1] == 1)
        vrn_printf(ctx, "*** WARNING MESSAGE FROM SUBROUTINE MA27AD  *** INFO(1) = %lld\n",
                   static_cast<long long>(info[0]));
    if (info[1] <= 10)
        vrn_printf(ctx, "%lldTH NON-ZERO (IN ROW %lld AND COLUMN %lld) IGNORED\n",
                   static_cast<long long>(k), static_cast<long long>(i),
                   static_cast<long long>(j));
}

void printList(VR_context *ctx, const char *label, const hslint *values, hslint count,
               const char *item)
{
    // item must be a format for one long long. A count of 0 or less prints just the label and the
    // line end.
    vrn_printf(ctx, "%s", label);
    for (hslint k = 0; k < count; ++k)
        vrn_printf(ctx, item, static_cast<long long>(values[k]));
    vrn_printf(ctx, "\n");
}

void printFactor(VR_context *ctx, const hslint *icntl, const double *a, const hslint *iw,
                 bool factorTexts)
{
    hslint nblk = iw[0] < 0 ? -iw[0] : iw[0];
    if (icntl[2] == 1 || nblk == 1)
        nblk = nblk > 0 ? 1 : 0;
    hslint pos = 1;  // 0-based position of the next record in iw
    hslint val = 0;  // 0-based position of the next value in a
    for (hslint b = 1; b <= nblk; ++b) {
        hslint c, p, first;
        // A negative word is the column count of a block with one pivot, and the indices follow at
        // once; otherwise columns and pivots take a word each. The words -3, 4, 5, 6 are one row
        // over columns 4, 5 and 6.
        if (iw[pos] < 0) {
            c = -iw[pos];
            p = 1;
            first = pos + 1;
        } else {
            c = iw[pos];
            p = iw[pos + 1];
            first = pos + 2;
        }
        vrn_printf(ctx,
                   factorTexts ? "BLOCK PIVOT = %lld NROWS = %lld NCOLS = %lld\n"
                               : "BLOCK PIVOT = %lld NROWS = %lld NCOLS = %lld",
                   static_cast<long long>(b), static_cast<long long>(p),
                   static_cast<long long>(c));
        vrn_printf(ctx, factorTexts ? "COLUMN INDICES\n" : "COLUMN INDICES =");
        for (hslint k = 0; k < c; ++k)
            vrn_printf(ctx, " %lld", static_cast<long long>(iw[first + k]));
        vrn_printf(ctx, "\n");
        vrn_printf(ctx, "REAL ENTRIES .. EACH ROW STARTS ON A NEW LINE\n");
        // Row r starts at its diagonal, and val runs on across rows and blocks: 2 pivots over 4
        // columns use 4 + 3 = 7 values.
        for (hslint r = 1; r <= p; ++r) {
            for (hslint k = r; k <= c; ++k)
                vrn_printf(ctx, "%e ", a[val++]);
            vrn_printf(ctx, "\n");
        }
        pos = first + c;
    }
}

// Both array moves of the list compression go front to back: targets never
// lie behind their sources.
void compressLists(hslint n, V<hslint> ipe, V<hslint> iw, hslint &iwfr, hslint &newStart,
                   ListCursor *cursors, int ncursors, hslint &ncmpa)
{
    for (int c = 0; c < ncursors; ++c) {
        ListCursor &cur = cursors[c];
        if (cur.owner <= 0)
            continue;
        // The word before the cursor has been read already, so it can become the header of the
        // unread rest: pos 12 and end 15 put the length 4 at 11.
        iw[cur.pos - 1] = cur.end - cur.pos + 1;
        ipe[cur.owner] = cur.pos - 1;
    }
    ++ncmpa;
    for (hslint i = 1; i <= n; ++i) {
        if (ipe[i] <= 0)
            continue;
        // The length moves to ipe and the header word becomes -i, which the scan below can tell
        // from list members, as those are positive. Lists whose owner has no positive ipe get no
        // mark and are dropped.
        hslint head = ipe[i];
        ipe[i] = iw[head];
        iw[head] = -i;
    }
    hslint out = 1, pos = 1, moved = 0;
    while (pos < newStart && moved < n) {
        if (iw[pos] >= 0) {
            ++pos;
            continue;
        }
        hslint i = -iw[pos];
        hslint len = ipe[i];
        iw[out] = len;
        for (hslint t = 1; t <= len; ++t)
            iw[out + t] = iw[pos + t];
        ipe[i] = out;
        out += len + 1;
        pos += len + 1;
        ++moved;
    }
    // The list under construction has no header yet, so it is moved by its bounds, after the
    // finished lists have closed up.
    hslint len = iwfr - newStart;
    for (hslint t = 0; t < len; ++t)
        iw[out + t] = iw[newStart + t];
    newStart = out;
    iwfr = out + len;
    for (int c = 0; c < ncursors; ++c) {
        ListCursor &cur = cursors[c];
        if (cur.owner <= 0)
            continue;
        cur.pos = ipe[cur.owner] + 1;
        cur.end = ipe[cur.owner] + iw[ipe[cur.owner]];
    }
}

}  // namespace ma27

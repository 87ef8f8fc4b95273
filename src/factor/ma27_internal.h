// Shared pieces of the MA27-form routines: 1-based array views, the list
// compression of the orderings, and the message and listing printers.
#pragma once

#include <cstdint>

#include "factor/ma27.h"

namespace ma27 {

// A 1-based view of an array: v[1] is p[0].
template <class T>
struct V {
    T *p;
    T &operator[](hslint i) const { return p[i - 1]; }
};

template <class T>
V<T> view(T *p)
{
    return V<T>{p};
}

// A list being read while the workspace is compressed: the next unread entry
// is at pos, the last at end. The compression cuts the list to its unread
// part and moves it, so pos and end change.
struct ListCursor {
    hslint owner = 0;  // 0: not in use
    hslint pos = 0;
    hslint end = 0;
};

// Compacts the lists IW(1..) of every name i with ipe(i) > 0 towards the
// front, then moves the list under construction (newStart .. iwfr-1) behind
// them. ncmpa counts the compressions.
void compressLists(hslint n, V<hslint> ipe, V<hslint> iw, hslint &iwfr, hslint &newStart,
                   ListCursor *cursors, int ncursors, hslint &ncmpa);

// Pattern lists and minimum-degree ordering. Both return false only when the
// workspace cannot hold the lists even after compression.
void buildAdjacency(hslint n, hslint nz, const int32_t *irn, const int32_t *icn, V<hslint> iw,
                    V<hslint> ipe, V<hslint> count, V<hslint> flag, hslint &iwfr,
                    const hslint *icntl, hslint *info, VR_context *ctx);
bool minimumDegree(hslint n, V<hslint> ipe, V<hslint> iw, hslint lw, hslint &iwfr,
                   V<hslint> nv, V<hslint> nxt, V<hslint> lst, V<hslint> ipd, V<hslint> flag,
                   hslint flagBase, hslint &ncmpa, double denseFraction);

// Warning 1 of the analysis for entry k, printed when ICNTL(2) > 0: the
// header once, a line for each of the first ten.
void warnIgnoredAnalysis(VR_context *ctx, const hslint *icntl, hslint *info, hslint k, int32_t i,
                         int32_t j);

// The factor listing of the diagnostics. heading selects the texts of the
// factorisation (true) or of the solve (false).
void printFactor(VR_context *ctx, const hslint *icntl, const double *a, const hslint *iw,
                 bool factorTexts);

// label, then each of the count values in format item, then a line end.
void printList(VR_context *ctx, const char *label, const hslint *values, hslint count,
               const char *item);

// min(n, k) for the diagnostic listings at level 1, n at level 2 and above.
inline hslint listed(const hslint *icntl, hslint n, hslint k)
{
    if (icntl[2] >= 2)
        return n;
    return n < k ? n : k;
}

inline bool diagnostics(const hslint *icntl) { return icntl[2] > 0 && icntl[1] > 0; }

}  // namespace ma27

// Elimination of the fully summed part of one dense front of the MA57-form
// factorisation: pivot choice (threshold 1x1/2x2 pivoting, fixed order with
// sign checks, fixed order with diagonal modification), blocked updates,
// static pivoting, removal of tiny rows, the contribution-block update and
// the count of negative eigenvalues.
//
// The front is NFRONT x NFRONT doubles stored by rows, entry (i, j) at
// front[i * nfront + j] (0-based here); only the upper triangle is
// significant on entry, the lower one is scratch. Positions 0..nass-1 are
// fully summed.
#pragma once

#include <cstdint>

struct VR_context;

typedef int64_t hslint;

// Settings fixed for a whole factorisation (derived from CNTL and ICNTL).
struct Ma57PivotControls {
    double uu0 = 0.0;    // pivot threshold, clipped into [0, 0.5]
    double tol = 0.0;    // pivot tolerance
    double spiv = 0.0;   // static pivot value (static pivoting only)
    double uumin = 0.0;  // smallest threshold before static pivots are forced
    hslint mode = 1;     // ICNTL(7)
    hslint nb0 = 16;     // ICNTL(11): first block width and panel width
    bool tiny_rows = false;   // ICNTL(16) = 1
    int64_t neig_limit = 0;   // stop once more negative eigenvalues than this
};

// Counters carried from front to front (and across a resumed run).
struct Ma57PivotState {
    hslint ntotpv = 0;   // pivots so far
    hslint neig = 0;     // negative eigenvalues so far
    hslint ntwo = 0;     // 2x2 pivots so far
    hslint nstatic = 0;  // static pivots so far
    hslint sign = 0;     // sign of the first pivot (modes 2 and 3)
    hslint phase = 1;    // diagonal-modification phase (mode 4)
    bool static_on = false;
    double flopsb = 0.0;
    double flopsx = 0.0;
};

// Result of eliminating one front.
enum Ma57FrontResult : int {
    kMa57FrontDone = 0,       // npiv, ntiny and the contribution block are ready
    kMa57FrontError = 1,      // INFO(1) = -5 or -6 written
    kMa57FrontNegLimit = 2,   // negative-eigenvalue limit exceeded, INFO(24) written
};

// Eliminates the fully summed part of `front`. `list` is the front index
// list (variables, 1-based; 2x2 members are negated on return). `ppos`
// (pivot position -> variable, 0-based array of 1-based values), `diag`
// (indexed by variable - 1) and `schnab` (5 words) serve mode 4 only.
// `info` and `rinfo` are the INFO and RINFO arrays (0-based C pointers).
int ma57_front_eliminate(VR_context *vc, double *front, hslint nfront, hslint nass, hslint *list,
                         const Ma57PivotControls &ctl, Ma57PivotState &st, const hslint *ppos,
                         double *diag, double *schnab, hslint *info, double *rinfo, hslint *npiv,
                         hslint *ntiny);

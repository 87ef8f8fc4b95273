// Start points of the continuous solve: a generated point when the user gave
// none (and perturbed retries), further generated trials kept by a
// feasibility-weighted merit, a shift of the point inside its bounds, a
// projection into the bounds and the constraint-consensus method.
//
// Arrays have num_vars entries. A bound counts as infinite when its
// magnitude is at least the option bndrange. The merit of a point is
// 1e6 * feasibility error + objective (minus the objective when maximising);
// smaller is better.
#pragma once

#include <cstdint>

struct VR_context;

// Placements of a generated point.
enum VrnPlacement : int32_t {
    VRN_PLACE_CONVEX = 1,   // inside the bounds, off one-sided bounds
    VRN_PLACE_NEARBND = 2,  // near zero, 10 percent off large bounds
    VRN_PLACE_CENTRAL = 3,  // wide ranges near their midpoint
};

// Fills x: replace 1 draws a fresh point, 0 shifts the values in x by a
// draw in [0, 1). anyAlgorithm 1 ignores the active-set rule (clamping only).
// One draw of *rngState per variable, in index order.
void chooseInitialX(VR_context *vc, uint32_t *rngState, int replace, int anyAlgorithm, int placement,
                    const double *lo, const double *up, double *x);
// One or two further generated points after the presolve analysis; keeps
// the best by merit in app_x and the best-point store. Returns 0.
int tryAdditionalInitialPoints(VR_context *vc, double *unused);
// Moves components of x on or near their bounds strictly inside (in the
// scaled space of the user's variable scaling); the count of changes.
int startInsideBounds(VR_context *vc, int flag, int32_t n, double *x, const double *lo, const double *up);
// Projects x into the variable bounds (force 1: every variable).
void enforceVarBounds(VR_context *vc, int force, double *x);
// Constraint consensus from xIn into xOut (may be app_x). 0 normal end; -1
// least squares or first evaluation failed (xOut untouched); another nonzero
// evaluation result (xOut holds the failing point).
int constraintConsensusAlg(VR_context *vc, int method, int withBounds, int mode, const double *xIn, double *xOut);
// A new start point from `base` (num_vars): with `sample`, a random point
// around it (radius growing with num_restarts), then the consensus method
// and the projection into `out`. 0 success, else the consensus result.
int restartNewStartPoint(VR_context *vc, int sample, int mode, double *base, double *out);
// The consensus start strategy from x, kept only when it improves the
// merit. Returns 0.
int constraintConsensusInitPt(VR_context *vc, const double *x);
// Merit of a point with objective obj and feasibility error feasErr.
double vrnStartMerit(const VR_context *vc, double obj, double feasErr);

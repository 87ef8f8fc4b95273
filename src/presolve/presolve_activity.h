// Activity bounds of linear rows: the least and the greatest value that a
// row's linear part plus its constant can take over variable bounds, with
// the single variable responsible for an infinite activity. A bound counts
// as infinite when its magnitude reaches the option bndrange; an infinite
// activity is stored as -/+ the largest finite double.
#pragma once

#include <cstdint>

struct VR_context;
struct Presolve;
struct SparseStorage;

struct RowActivity {
    double minAct;
    double maxAct;
    int32_t minInfVar;  // the only variable with an infinite bound in the minimum, else -1
    int32_t maxInfVar;
};

// Minimum (maximum) activity of row con over lo/up, leaving out excludeVar
// (none when negative). boundUsed (optional) gets 0 for every variable of the
// row, then 1 or 2 for a finite lower or upper bound that was added. Only
// with no excluded variable is *infVar tracked: the variable of the one
// infinite bound, -1 with none or several.
double presolveComputeMinActivity(VR_context *vc, int32_t con, int32_t excludeVar, const double *lo,
                                  const double *up, const SparseStorage *rows, int32_t *boundUsed,
                                  int32_t *infVar);
double presolveComputeMaxActivity(VR_context *vc, int32_t con, int32_t excludeVar, const double *lo,
                                  const double *up, const SparseStorage *rows, int32_t *boundUsed,
                                  int32_t *infVar);

// The cached activities of all constraints over the tightest known bounds;
// allocates the array first when absent. Nonlinear constraints get the
// infinite pair with no tracked variable.
void presolveComputeAllActivities(VR_context *vc, Presolve *presolve);
// Recomputes one constraint's cached activity (the array must exist).
void presolveComputeRowActivities(VR_context *vc, Presolve *presolve, int32_t con);

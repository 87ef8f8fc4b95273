// Activity bounds of linear rows.
#include "presolve/presolve_activity.h"

#include <cfloat>

#include "core/alloc.h"
#include "core/context.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_sparse.h"

namespace {

// Computes the least and greatest value of a row over given variable bounds and caches both per
// constraint. A single walk serves both directions, with the sign choosing which bound each
// coefficient takes. The cached results are built from the tightest known variable bounds, so a
// row must be recomputed after those bounds change for its entry to stay current. The full pass
// creates the cache that the single-row update writes into.
constexpr int32_t kLinearCon = 1;
constexpr int32_t kLowerUsed = 1;
constexpr int32_t kUpperUsed = 2;

// One walk for both directions: sign +1 the minimum, -1 the maximum. For the
// minimum a positive coefficient takes the lower bound; for the maximum it
// takes the upper bound.
double activity(VR_context *vc, int32_t sign, int32_t con, int32_t excludeVar, const double *lo,
                const double *up, const SparseStorage *rows, int32_t *boundUsed, int32_t *infVar)
{
    const double range = vc->opt.bndrange;
    // With an excluded variable infVar is never written, so the caller's value stays as it was.
    const bool track = excludeVar < 0;
    if (track) *infVar = -1;
    int32_t nInf = 0;
    double act = vc->con_constants != nullptr ? vc->con_constants[con] : 0.0;
    for (int64_t p = rows->rowRange[con].start; p < rows->rowRange[con].end; ++p) {
        const int32_t v = rows->indices[p];
        const double a = rows->values[p];
        if (v < 0) continue;
        // The reset comes before the skips below, so an excluded variable or a zero coefficient
        // also ends with 0. Variables outside the row keep their old marks.
        if (boundUsed != nullptr) boundUsed[v] = 0;
        if (v == excludeVar || a == 0.0) continue;
        // For 2x - 3y with x in [1,4] and y in [0,5], the minimum takes x = 1 and y = 5, giving
        // -13; the maximum takes x = 4 and y = 0, giving 8.
        const bool useLower = (a > 0.0) == (sign > 0);
        const double bound = useLower ? lo[v] : up[v];
        const bool infinite = useLower ? bound <= -range : bound >= range;
        // Counting goes on after the sum has become infinite, so a second infinite bound still
        // resets infVar to -1.
        if (infinite && track) {
            ++nInf;
            *infVar = nInf == 1 ? v : -1;
        }
        // Once the sum reaches the range it stays infinite: later finite terms are not added and
        // their marks stay 0. Adding to the largest double could otherwise make an infinite
        // activity look finite again.
        const bool open = sign > 0 ? act > -range : act < range;
        if (!infinite && open) {
            act += a * bound;
            if (boundUsed != nullptr) boundUsed[v] = useLower ? kLowerUsed : kUpperUsed;
        } else {
            act = sign > 0 ? -DBL_MAX : DBL_MAX;
        }
    }
    return act;
}

}  // namespace

double presolveComputeMinActivity(VR_context *vc, int32_t con, int32_t excludeVar, const double *lo,
                                  const double *up, const SparseStorage *rows, int32_t *boundUsed,
                                  int32_t *infVar)
{
    return activity(vc, 1, con, excludeVar, lo, up, rows, boundUsed, infVar);
}

double presolveComputeMaxActivity(VR_context *vc, int32_t con, int32_t excludeVar, const double *lo,
                                  const double *up, const SparseStorage *rows, int32_t *boundUsed,
                                  int32_t *infVar)
{
    return activity(vc, -1, con, excludeVar, lo, up, rows, boundUsed, infVar);
}

void presolveComputeRowActivities(VR_context *vc, Presolve *presolve, int32_t con)
{
    RowActivity &r = presolve->rowActivity[con];
    // With no type array a row is treated as nonlinear and gets the infinite pair.
    if (vc->con_types != nullptr && vc->con_types[con] == kLinearCon) {
        r.minAct = presolveComputeMinActivity(vc, con, -1, vc->app_xLoTight, vc->app_xUpTight, presolve->rowJac,
                                              nullptr, &r.minInfVar);
        r.maxAct = presolveComputeMaxActivity(vc, con, -1, vc->app_xLoTight, vc->app_xUpTight, presolve->rowJac,
                                              nullptr, &r.maxInfVar);
    } else {
        r = RowActivity{-DBL_MAX, DBL_MAX, -1, -1};
    }
}

void presolveComputeAllActivities(VR_context *vc, Presolve *presolve)
{
    if (vc->num_cons <= 0) return;
    // An existing array is refilled, not resized.
    if (presolve->rowActivity == nullptr)
        vrn_malloc(vc, reinterpret_cast<void **>(&presolve->rowActivity),
                   static_cast<int64_t>(sizeof(RowActivity)) * vc->num_cons);
    for (int32_t c = 0; c < vc->num_cons; ++c) presolveComputeRowActivities(vc, presolve, c);
}

// When a solver's first incumbent came, how far it stood from the published
// optimum, and after how many nodes the incumbent first reached that
// optimum. Ours is read at each publication through the MIP node callback
// (the incumbent getters), a peer's through its own solution events; the
// seconds come from the benchmark's clock, started just before the solve.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>

#include "minlp_judge.h"
#include "vorano.h"

namespace nlbench {

struct FirstIncumbent {
    double seconds = NAN;     // to the first incumbent
    double objective = NAN;   // its objective, in the model's sense
    int nodesToOptimum = -1;  // nodes when the incumbent first came within the gap; -1 never
};

// The relative gap of f to the published optimum, NaN without either.
inline double gapToPublished(double f, double fStar)
{
    if (!std::isfinite(f) || !std::isfinite(fStar)) return NAN;
    return std::fabs(f - fStar) / std::max(1.0, std::fabs(fStar));
}

// One solver's incumbents as they come.
struct IncumbentWatch {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double fStar = NAN;
    FirstIncumbent seen;

    void restart() { start = std::chrono::steady_clock::now(); }

    // An incumbent of objective f now, once `nodes` nodes were done.
    void incumbent(double f, int nodes)
    {
        incumbentAt(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), f, nodes);
    }

    // One that came `seconds` after the start.
    void incumbentAt(double seconds, double f, int nodes)
    {
        if (!std::isfinite(f)) return;
        if (std::isnan(seen.seconds)) {
            seen.seconds = seconds;
            seen.objective = f;
        }
        const double gap = gapToPublished(f, fStar);
        if (seen.nodesToOptimum < 0 && std::isfinite(gap) && gap <= kMinlpGapRel) seen.nodesToOptimum = nodes;
    }
};

// Our MIP node callback: the incumbent getters say whether there is one
// (1: none yet).
inline int watchOurIncumbent(VR_context *vc, const double *, const double *, void *user)
{
    double f = NAN;
    if (VR_get_mip_incumbent_obj(vc, &f) != 0) return 0;
    int nodes = 0;
    VR_get_mip_number_nodes(vc, &nodes);
    static_cast<IncumbentWatch *>(user)->incumbent(f, nodes);
    return 0;
}

}  // namespace nlbench

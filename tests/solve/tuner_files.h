// Tuner files the tuner tests load.
#pragma once

#include <string>

namespace vrtest {

// 20 options of 9 values each (a line holds at most 9 values): 9^20, about
// 1.2e19 combinations, beyond 2^63 - 1.
inline std::string overflowingTunerFile()
{
    // All twenty names are needed for the overflow: 9^19 is about 1.35e18 and still fits a signed
    // 64-bit count, so dropping one line would leave a file that no longer overflows.
    const char *names[] = {"findiff_terminate",
                           "bar_mpec_heuristic",
                           "bar_refinement",
                           "act_lppresolve",
                           "act_qppenalty",
                           "bar_conic_enable",
                           "convex",
                           "linsolver_inexact",
                           "cg_precond",
                           "presolve",
                           "scale",
                           "mip_multistart",
                           "mip_restart",
                           "mip_liftproject",
                           "mip_cutting_plane",
                           "mip_gub_branch",
                           "mip_heuristic_feaspump",
                           "mip_heuristic_mpec",
                           "mip_heuristic_misqp",
                           "mip_heuristic_diving"};
    std::string text;
    // The values 0 and 1 repeat to fill nine places. Repeats have to count as separate values,
    // since distinct ones alone would give 2^20, about a million combinations.
    for (const char *name : names) text += std::string(name) + " 0 1 0 1 0 1 0 1 0\n";
    return text;
}

}  // namespace vrtest

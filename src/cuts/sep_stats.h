// The separation statistics of the instance whose options drive a
// mixed-integer solve: one record per cut family, kept in one set that the
// instance owns through cut_sep_stats (cuts/fields.h).
//
// Lifetime: the set is made with the instance (vr_init; an instance of the
// older interface gets it at first use), freed by cutsReleaseInstance when
// the instance is released, and reads as zero at the start of every solve
// that clears the per-solve block: the first use in such a solve clears it
// (the per-solve word cut_sep_stats_ready tells whether that has happened).
//
// Threads: node separations on several threads update the counts through
// atomic operations (std::atomic_ref); the clearing at the first use of a
// solve happens once, and a thread that arrives meanwhile waits for it.
#pragma once

#include <cstdint>

struct VR_context;

// Separation statistics of one cut family.
struct CutSepStats {
    int32_t root_cuts;         // cuts of the family derived at the root
    int32_t tree_cuts;         // cuts of the family added to node pools
    int32_t separation_calls;  // times the family's node separator ran
    int32_t skip_counter;      // nodes skipped since the family last ran
    int32_t skip_limit;        // nodes to skip before it runs again
};

// One record per family: knapsack, zero-half, clique, mixed-integer
// rounding, lift-and-project, Gomory (cutSepStatsOf maps family codes).
inline constexpr int kCutSepFamilies = 6;
struct CutSepStatsSet {
    CutSepStats records[kCutSepFamilies];
};

// A zero-filled set; null when out of memory (never unwinds).
CutSepStatsSet *cutSepStatsConstruct();
// Frees a set made by cutSepStatsConstruct (null accepted).
void cutSepStatsDestroy(CutSepStatsSet *set);

// Gives vc its set when it has none: 0, or VR_RC_OUT_OF_MEMORY after the
// instance's out-of-memory line (vrnReportCreationFailure).
int cutsConstructInstance(VR_context *vc);
// The folder's release (api/lifecycle.cpp): frees the set, leaves the pointer null.
void cutsReleaseInstance(VR_context *vc);

// The set of the options instance for the running solve, cleared at its
// first use in the solve. An instance without a set gets one here; out of
// memory then throws VrnUnwind{VR_RC_OUT_OF_MEMORY} (nothing is marked).
CutSepStatsSet *cutSepStatsSetOf(VR_context *options);

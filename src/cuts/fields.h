// Instance fields of this folder, spliced into VR_context (src/core/context.h).
// What may go here: plain instance words (integers, doubles, flags) and
// pointers to objects this folder owns, their types only forward-declared.
// The header compiles alone after <cstdint> and "vorano.h" and includes
// nothing but those and this folder's other *fields.h parts (a build check
// enforces both). Anything larger (a record, the work of an algorithm, a
// factorisation) is a type in this folder with a construct/destroy pair,
// held here through one pointer and released by the folder's release, which
// api/lifecycle.cpp calls in order (kReleaseOrder).
// The record is zero-filled at creation and the per-solve block is cleared
// with memset, so every field must be valid when zero.
//   VRN_CUTS_INSTANCE_FIELDS: kept across solves.
//   VRN_CUTS_SOLVE_FIELDS:    per-solve state, zeroed at the start of every solve.
#pragma once

#include <cstdint>

// Separation statistics of one cut family, kept in the instance whose
// options drive a mixed-integer solve. Node separations on several threads
// update them through atomic operations (cuts/sep_stats.h).
struct CutSepStats {
    int32_t root_cuts;         // cuts of the family derived at the root
    int32_t tree_cuts;         // cuts of the family added to node pools
    int32_t separation_calls;  // times the family's node separator ran
    int32_t skip_counter;      // nodes skipped since the family last ran
    int32_t skip_limit;        // nodes to skip before it runs again
};

#define VRN_CUTS_INSTANCE_FIELDS
// One record per family: knapsack, zero-half, clique, mixed-integer
// rounding, lift-and-project, Gomory (cutSepStatsOf maps family codes).
#define VRN_CUTS_SOLVE_FIELDS CutSepStats cut_sep_stats[6];

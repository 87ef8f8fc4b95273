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

struct CutSepStatsSet;

// The separation statistics of the families (cuts/sep_stats.h), owned.
#define VRN_CUTS_INSTANCE_FIELDS CutSepStatsSet *cut_sep_stats;
// Zero until the first use in this solve clears the statistics
// (cutSepStatsSetOf).
#define VRN_CUTS_SOLVE_FIELDS int32_t cut_sep_stats_ready;

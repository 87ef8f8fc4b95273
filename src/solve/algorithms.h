// The algorithms of the continuous solve, reached through one small table:
// one entry per value of algorithm_used (1 interior point direct, 2
// interior point CG, 3 active set, 4 SQP). The solve loop runs the entry of
// the working algorithm, reads its outcome from the instance and lets the
// entry's restart, when it has one, decide whether the method runs again; a
// method is added by installing its entry, without touching the loop.
//
// The records an entry and a method's work are made of are algorithm-neutral
// (core/algorithm_work.h), so the methods need not include this driver header.
#pragma once

#include <cstdint>

#include "core/algorithm_work.h"
#include "vorano.h"

// The entry of `code`, or null when no method is installed for it.
const VrnAlgorithmEntry *vrnFindAlgorithm(int32_t code);
// Installs `entry` for `code` (null removes it); returns the entry it
// replaces. Process-wide; install before solving.
const VrnAlgorithmEntry *vrnInstallAlgorithm(int32_t code, const VrnAlgorithmEntry *entry);

// Codes are the values of algorithm_used (VR_ALG_BAR_DIRECT ..
// VR_ALG_ACT_SQP). Whether `code` runs on the interior-point work or on the
// active-set work.
inline bool vrnIsInteriorCode(int32_t code) { return code == VR_ALG_BAR_DIRECT || code == VR_ALG_BAR_CG; }
inline bool vrnIsActiveCode(int32_t code) { return code == VR_ALG_ACT_CG || code == VR_ALG_ACT_SQP; }

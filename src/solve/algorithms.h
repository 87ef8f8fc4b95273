// The algorithms of the continuous solve, reached through one small table:
// one entry per value of algorithm_used (1 interior point direct, 2
// interior point CG, 3 active set, 4 SQP). The solve loop runs the entry of
// the working algorithm and reads its outcome from the instance; a method
// is added by installing its entry, without touching the loop.
//
// Contract of `run`: works on the solver problem from the current solver
// iterate (pre_x, pre_lambda) and leaves the outcome in the instance:
// return_code and eval_state (5 when finished), the final solver iterate in
// pre_x and its multipliers in pre_lambda. An interior-point method may ask
// for a restart (bar_restart_state nonzero, bar_phase 7 for a new start
// point) and leaves its last step in bar_vec_trial. Fatal conditions unwind
// with the instance's allocators' mechanism (vrn_unwind).
//
// Per-algorithm work: whatever a method keeps in the instance between its
// run and the release lives in one object, derived from VrnAlgorithmWork and
// held through barrier_work (methods 1, 2) or active_work (3, 4). The solve
// releases it by destroying it, whatever the options say by then.
#pragma once

#include <cstdint>

#include "vorano.h"

struct VR_context;

struct VrnAlgorithmWork {
    // Frees everything the work holds and the block itself. May report a
    // failure by unwinding; the release records it and goes on.
    void (*destroy)(VR_context *vc, VrnAlgorithmWork *work);
};

struct VrnAlgorithmEntry {
    const char *name;
    void (*run)(VR_context *vc);
};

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

// Destroys *slot (null accepted) and leaves it null.
void vrnDestroyAlgorithmWork(VR_context *vc, VrnAlgorithmWork **slot);

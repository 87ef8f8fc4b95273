// Automatic option values: before a solve, every option left at its
// automatic value gets a concrete working value chosen from the problem
// class, the instance kind and the other settings. The options keep their
// automatic values for the next solve (xtol_iters excepted, which is
// resolved in place).
#pragma once

#include <cstdint>

#include "vorano.h"

struct VR_context;

// The working values of the options the automatic rules resolve, under the
// options' names. As constructed, every one is automatic.
struct VrnAutoOptions {
    int32_t algorithm = VR_ALG_AUTOMATIC;
    int32_t bar_murule = VR_BAR_MURULE_AUTOMATIC;
    int32_t bar_initpt = VR_BAR_INITPT_AUTO;
    int32_t bar_penaltyrule = VR_BAR_PENRULE_AUTO;
    int32_t bar_penaltycons = VR_BAR_PENCONS_AUTO;
    int32_t maxit = 0;  // 0: automatic
    int32_t linsolver = VR_LINSOLVER_AUTO;
    int32_t bar_switchrule = VR_BAR_SWITCHRULE_AUTO;
    int32_t act_qpalg = VR_ACT_QPALG_AUTO;
    int32_t linesearch = VR_LINESEARCH_AUTO;
    int32_t xtol_iters = 0;           // 0: automatic
    int32_t bar_maxcorrectors = -1;   // negative: automatic
    int32_t bar_directinterval = -1;  // negative: automatic
    double bar_initmu = 0.0;          // 0 or below: automatic
    double bar_slackboundpush = 0.0;  // 0 or below: automatic
};

// Resolves the automatic values of *values in place, and blasoption_used,
// bar_setting_a, restarts_work, auto_setting_a and initpt_strategy_used in
// the instance.
void determineAutoOptions(VR_context *vc, VrnAutoOptions *values);
// Reports, at outlev 4 and above, each option that was automatic and the
// value it got.
void printAutoOptions(VR_context *vc, const VrnAutoOptions &values);
// The working presolve options: presolve_level_used, presolve_initpt_work,
// presolve_setting_b (presolveop_tighten) and presolveop_substitution_work.
void initializeAutoPresolveOptions(VR_context *vc);

// Automatic option values: before a solve, every option left at its
// automatic value gets a concrete working value chosen from the problem
// class, the instance kind and the other settings. The options keep their
// automatic values for the next solve (xtol_iters excepted, which is
// resolved in place).
#pragma once

#include <cstdint>

struct VR_context;

// Resolves the working values whose addresses it gets, in place, and
// blasoption_used, bar_setting_a, restarts_work, auto_setting_a and
// initpt_strategy_used in the instance. `flag` is not read.
void determineAutoOptions(VR_context *vc, int32_t flag, int32_t *algorithm, int32_t *barMurule, int32_t *barInitpt,
                          int32_t *barPenaltyrule, int32_t *barPenaltycons, int32_t *maxit, int32_t *linsolver,
                          int32_t *barSwitchrule, int32_t *actQpalg, int32_t *linesearch, int32_t *xtolIters,
                          double *barInitmu, int32_t *barMaxcorrectors, int32_t *barDirectinterval,
                          double *barInitShift);
// Reports, at outlev 4 and above, each option that was automatic and the
// value it got.
void printAutoOptions(VR_context *vc, int32_t algorithm, int32_t barMurule, int32_t barInitpt,
                      int32_t barPenaltyrule, int32_t barPenaltycons, int32_t maxit, int32_t linsolver,
                      int32_t barSwitchrule, int32_t actQpalg, int32_t linesearch, int32_t xtolIters);
// The working presolve options: presolve_level_used, presolve_initpt_work,
// presolve_setting_b (presolveop_tighten) and presolveop_substitution_work.
void initializeAutoPresolveOptions(VR_context *vc);

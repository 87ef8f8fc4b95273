// The automatic mixed-integer options: before every mixed-integer solve
// each automatic value is replaced by a concrete one from the problem's
// class and the cut and heuristic strategies, every replacement announced.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "core/mip_asked.h"

// Saves the asked values, prints the options that differ from their
// defaults and checks their combinations, prints the class line of the
// problem, resolves every automatic value (the options given by address in
// place, the others in vc->opt), applies the forced switches of the method,
// resets newpoint where the method cannot use it, sets mip_max_cuts, prints
// the problem summary and warns when no variable is integer. Leaves the
// root and node algorithms in force in tuner_fixed_a and tuner_fixed_b.
void chooseMinlpOptions(VR_context *vc, int linear, int convex, int32_t *mipMethod, int32_t *branchRule,
                        int32_t *selectRule, int32_t *rounding, int32_t *rootAlg, int32_t *lpAlg, int32_t *nodeAlg,
                        int32_t *heuristic, int32_t *pseudoInit, int32_t *knapsack, int32_t *newpoint, int32_t *maxCuts,
                        int32_t *mir);
// chooseMinlpOptions on the instance's own option fields.
void vrnChooseMinlpOptions(VR_context *vc, int linear, int convex);
// Puts the options saved by chooseMinlpOptions back.
void vrnRestoreAskedMipOptions(VR_context *vc);
// The options in force with the saved ones as the user set them.
VrnParams vrnAskedMipOptions(const VR_context *vc);

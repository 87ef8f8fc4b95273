// Pieces of the LP step module shared by its two files (lp_step.h holds the
// routines of the step itself).
#pragma once

struct VR_context;

// act_lp_step_norm2 and act_d5: the 2- and max-norm of d_LP.
void lpStepNorms(VR_context *vc);

// lp_step_scale from act_lp_step_norm2: act_delta / norm (1 for a zero
// step), at most 1 outside an SQP pass.
void lpScaleStep(VR_context *vc);

// The radius search of a radius-search pass (lp_radius_solves > 1): solves
// at the radii LPparametricInit and the search choose until the model test
// settles, the solve limit is reached or the radius reaches its floor or
// act_delta. 0, or 1 when a model evaluation failed (return_code set).
int lpRadiusSearch(VR_context *vc);
// One bracketing step of the radius search that narrows [lp_radius_lo,
// lp_radius_hi] around lp_radius_mid, whose solution is the saved
// candidate: solves at the middle of the wider half; a probe that models
// no better than the middle ends that half there (the middle's solution is
// brought back), a better one becomes the middle and the saved candidate.
// 0 after a probe, 1 when the bracket is within 1 % of its upper end or the
// solve limit is reached (nothing solved), 2 when a model evaluation failed
// (return_code set).
int stencilSearch(VR_context *vc);

// Pieces of the LP step module shared by its two files (lp_step.h holds the
// routines of the step itself).
#pragma once

struct VR_context;

// merit.lpStepNorm2 and merit.lpStepInf: the 2- and max-norm of d_LP.
void lpStepNorms(VR_context *vc);

// merit.lpStepScale from merit.lpStepNorm2: iter.delta / norm (1 for a zero
// step), at most 1 outside an SQP pass.
void lpScaleStep(VR_context *vc);

// The radius search of a radius-search pass (merit.lpRadiusSolves > 1): solves
// at the radii LPparametricInit and the search choose until the model test
// settles, the solve limit is reached or the radius reaches its floor or
// iter.delta. 0, or 1 when a model evaluation failed (return_code set).
int lpRadiusSearch(VR_context *vc);
// One bracketing step of the radius search that narrows [lp.radiusLo,
// lp.radiusHi] around lp.radiusMid, whose solution is the saved
// candidate: solves at the middle of the wider half; a probe that models
// no better than the middle ends that half there (the middle's solution is
// brought back), a better one becomes the middle and the saved candidate.
// 0 after a probe, 1 when the bracket is within 1 % of its upper end or the
// solve limit is reached (nothing solved), 2 when a model evaluation failed
// (return_code set).
int stencilSearch(VR_context *vc);

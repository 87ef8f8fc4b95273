// Noise of the objective and the error of finite-difference gradients.
//
// The noise estimate sets fd_noise_level (relative noise of the objective,
// machine epsilon when none is known) and fd_noise_curvature, from which
// the step rule of the differenced gradients takes its default steps. The
// error control bounds, per variable, the error of the differenced gradient
// of the Lagrangian at the point of the last gradient evaluation (fd_x,
// fd_lambda) and tells a stalled algorithm whether its remaining
// optimality error is explained by it.
//
// Evaluations go through the one-record wrapper callbackForFinDiffFC and
// count in num_fc_evals; each routine here averages the evaluations it
// added over the number of callback records when there are several.
#pragma once

#include <cstdint>

#include "core/context.h"

// 1 a noise level was found (or none is needed: an objective that is not
// general nonlinear gets machine epsilon without evaluating), 0 none was
// found or the problem is a least-squares problem, -1 the objective varies
// too much even at the smallest step. x is not changed. *evalsUsed gets the
// number of function evaluations (not for least squares).
int estimateNoiseLevel(VR_context *vc, const double *x, int32_t *evalsUsed);

// The stop decision of a stalled algorithm: 1 stop, 0 go on. stopTol and
// minErr are the calling stop test's thresholds; the stall counters
// fd_error_state and fd_state_b reaching 2 start a bound computation.
int terminateOnFDError(VR_context *vc, double stopTol, double minErr);

// Adds the error bound of variable j into fd_err_bounds[j]. lagrRef holds
// each record's Lagrangian value at xRef (by list position). 0 success, 1 a
// consistency test failed, or the failure code of an evaluation. Safe to
// run for different j on several threads.
int computeFDErrorBoundOne(VR_context *vc, const double *xRef, const double *lambdaRef, const double *lagrRef, int j,
                           int numRecords, int report);

// The bound computation of terminateOnFDError without its decision: 0 or
// a failure code.
int computeFDErrorBounds(VR_context *vc, const double *xRef, const double *lambdaRef);

// Per-variable steps of forward differences whose second-order term stands
// between 1.5 and 6 times 8 noise (noise: the absolute noise of the
// objective). *defaultStep gets (2 / sqrt(3)) sqrt(noise), the step taken
// where ten trials find none. Runs only for forward differences
// (gradopt 2) and an empty *steps, which it allocates (num_vars) and fills;
// returns the number of variables whose step was found. A failed
// evaluation releases *steps and returns 0. *evalsUsed gets the function
// evaluations, averaged over the callback records.
int adjustRelSteplength(VR_context *vc, const double *x, int32_t *evalsUsed, double **steps, double noise,
                        double *defaultStep);

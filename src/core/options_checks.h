// Repairs of the option block before a solve: illegal values back to their
// defaults, and combinations of options and problem features that cannot
// work together resolved for the solve, each change announced by a warning.
#pragma once

#include "core/context.h"

// Resets every illegal option value to its default in force with
// "WARNING:  Detected an illegal value for a user option." (integers and
// floats out of their bounds, floats that are NaN, enum values that are no
// item's value), then lowers maxtime_cpu / maxtime_real silently to the
// multi-algorithm, tuner and multistart limits where those are smaller.
void chkspecs(VR_context *vc);

// What the option checks need to know of the user's model, passed as values
// by the caller that owns the model (model/model.h, vrModelTraits).
struct VrnModelTraits {
    int32_t num_cones;       // cone constraints
    int32_t fd_grad_needed;  // finite-difference gradient flags (2: central differences)
    bool exact_gradients;    // every callback supplies exact gradients
};

// Resolves option combinations on the words in force for this solve
// (algorithm_used, hessopt_used, ...), which must already be copied from the
// options; the options linsolver_ooc, derivcheck and debug may be changed for
// good.
void chkspecdependencies(VR_context *vc, const VrnModelTraits &traits);

// For a nonlinear mixed-integer problem (linearFlag 0) whose root algorithm
// is cg, active or sqp, Gomory cuts are switched off (mip_gomory 0).
void chkMIPspecdependencies(VR_context *vc, int linearFlag);

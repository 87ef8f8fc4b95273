// The postsolve frame: undoes the reductions newest first by popping the
// operation stack, and measures the dual feasibility of the application
// solution before and after.
#pragma once

#include <cstdint>

struct VR_context;
struct Presolve;

// presolve may be null (then only the measurement runs). Internal
// subproblems and instances that reuse their parent's set-up return at once.
void presolvePostProcess(VR_context *vc, Presolve *presolve);

// The component of the Lagrangian gradient of `var` without its bound
// multiplier, from the column record at *position of the postsolve storage;
// *position moves past the record.
double postsolveGetStoredColGradLag(VR_context *vc, Presolve *presolve, int32_t var, int64_t *position,
                                    const double *lambda);
// The same, then the bound multiplier becomes minus that value and
// gradLag[var] 0; returns the position after the record.
int64_t postsolveFixedVariable(VR_context *vc, Presolve *presolve, int32_t var, int64_t position, double *gradLag,
                               double *lambda);

// Measures of the application solution (app_x, con_values, lambda):
// the largest |gradient of the Lagrangian + bound multiplier| (gradLag gets
// the gradient of the Lagrangian without bound multipliers), the
// complementarity error, and the number of multipliers of the wrong sign.
double presolveAppDualFeas(VR_context *vc, double *gradLag);
double presolveAppCompErr(VR_context *vc);
int32_t presolveAppNbViolatedDualsSigns(VR_context *vc);

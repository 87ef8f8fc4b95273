// What the presolve record reports to the getters.
#pragma once

struct VR_context;

// The error report of the last analysis: the kind of the offending item (1 a
// variable, 3 a constraint), its index, the return code and the violation.
// Returns 1 when the code is negative, else 0; without a presolve record it
// gives 0, -1, 0 and 0.0 and returns 0.
int presolveErrorReport(const VR_context *vc, int *component, int *index, int *error, double *viol);

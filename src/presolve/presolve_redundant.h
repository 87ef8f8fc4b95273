// Redundant linear constraints: rows implied by one other row, found among
// rows grouped by min-hash signatures of their variable sets, by three
// tests within each group: equal scaled coefficients with looser bounds,
// dominated coefficient ratios over nonnegative variables, and an LP that
// pushes a row beyond its bound against the other row and the variable
// bounds. Rows found redundant are removed with kind 9.
//
// The presolve driver does not run this pass (duplicate rows and linear
// dependencies have reductions of their own there); it is kept for direct
// use and reads the record's row-wise Jacobian.
#pragma once

#include <cstdint>

struct VR_context;
struct Presolve;

namespace vrnclp {
struct Clp_Simplex;
}

// Runs the three tests over the groups (the LP test when
// presolveop_redundant is 2 or 3), records every finding in the record's
// redundantConstraint array and removes the rows it makes redundant: a
// finding on one side of a row that has both bounds only records. Returns the
// number of findings. Unwinds with -503 when Clp cannot make its model.
int32_t presolveRemoveRedundantConstraints(VR_context *vc, Presolve *presolve);

// The tests on one group of groupSize rows; removed [num_cons] marks rows
// already found (and is updated). Each returns the findings it recorded.
int32_t constraintsInHashTable(VR_context *vc, Presolve *presolve, const int32_t *group, int32_t groupSize,
                               int32_t *removed, double infinity);
int32_t rhsByCoefficients(VR_context *vc, Presolve *presolve, const int32_t *group, int32_t groupSize, int32_t *removed,
                          double tol, double infinity);
int32_t redundancyDetectionByLPs(VR_context *vc, Presolve *presolve, vrnclp::Clp_Simplex *clpModel,
                                 const int32_t *group, int32_t groupSize, int32_t *removed, double tol, double infinity,
                                 int32_t maxCols);

// Debugging printers of the user's (application) problem and of the
// presolved (solver) problem as LP-like text, and the file writers around
// them. Nothing on a solve path calls them.
#pragma once

#include <cstdint>

struct VR_context;

// The whole problem through vrn_printf: objective, "Subject To" with one line
// per constraint that has Jacobian entries (the application section ends
// with the complementarity pairs), "Bounds", "End". names uses the user's
// names (else "x%d"/"c%d" of the printed problem's indices), values and
// multipliers add the current values, feasibility the violation of linear
// rows at the current point, labels the constraint kind.
void printPreProblem(VR_context *vc, int32_t names, int32_t values, int32_t multipliers, int32_t feasibility,
                     int32_t labels);
void printAppProblem(VR_context *vc, int32_t names, int32_t values, int32_t multipliers, int32_t feasibility,
                     int32_t labels);

// The same text into the file at path (created or truncated). The file
// receives exactly what would have reached standard output: nothing at
// outlev 0, when an output callback takes the messages, or when the
// messages go to the log file only. The process's standard output is never
// touched, so other threads keep printing where they did. 0, or -1 (with
// "Failed to open %s for writing\n" through vrn_printf) when the file cannot
// be opened or written.
int writePreProblem(VR_context *vc, const char *path, int32_t names, int32_t values, int32_t multipliers,
                    int32_t feasibility, int32_t labels);
int writeAppProblem(VR_context *vc, const char *path, int32_t names, int32_t values, int32_t multipliers,
                    int32_t feasibility, int32_t labels);

// The application index of a presolved variable or constraint: the first
// application item mapped to it, num_vars/num_cons when none is; an index
// at or past the application count is returned as it is.
int32_t getVarAppIndexFromPreIndex(VR_context *vc, int32_t pre);
int32_t getConAppIndexFromPreIndex(VR_context *vc, int32_t pre);

// ---- single items and sections (debugging entry points) ----------------------
// The objective line from the given data (application names), and the
// objective lines of the two problems.
void printObjective(VR_context *vc, int32_t goal, int32_t type, int32_t n, const double *grad, int32_t names,
                    double value, int32_t withValue);
void printAppObjective(VR_context *vc, int32_t names, int32_t withValue);
void printPreObjective(VR_context *vc, int32_t names, int32_t withValue);
// The constraint section without its heading (the application one ends with
// the complementarity lines), and the bounds section likewise.
void printAppConstraints(VR_context *vc, int32_t names, int32_t values, int32_t multipliers, int32_t feasibility,
                         int32_t labels);
void printPreConstraints(VR_context *vc, int32_t names, int32_t values, int32_t multipliers, int32_t feasibility,
                         int32_t labels);
void printAppVariables(VR_context *vc, int32_t names, int32_t values, int32_t multipliers);
void printPreVariables(VR_context *vc, int32_t names, int32_t values, int32_t multipliers);
// "\nSubject To\n", "\nBounds\n", "\nEnd\n".
void printConstraintSection(VR_context *vc);
void printBoundsSection(VR_context *vc);
void printEnd(VR_context *vc);
// One variable line: name (null: "x%d" of index), bounds, value and
// multiplier when given.
void printVariable(VR_context *vc, int32_t index, const char *name, const double *value, const double *multiplier,
                   double lo, double up);
void printAppVariable(VR_context *vc, int32_t index, int32_t names, int32_t values, int32_t multipliers);
void printPreVariable(VR_context *vc, int32_t index, int32_t names, int32_t values, int32_t multipliers);
// One complementarity line of the application problem (pairName null:
// "cc%d#compcon: "), with the product of the two values at point if given.
void printCompConstraint(VR_context *vc, int32_t pair, int32_t var1, int32_t var2, int32_t names, const char *pairName,
                         const double *point);
// One linear term of an application variable.
void printLinExpression(VR_context *vc, int32_t var, int32_t names, double coef);
// The quadratic part of application constraint con and its linear terms in
// the variables of that part, coefficients times *scale when given.
void printQuadExpression(VR_context *vc, int32_t con, int32_t names, const double *scale);
// The positions first..end-1 of presolved constraint con in pre_jac_index_cons:
// 0 found, 1 empty Jacobian, 2 not found (both outputs pre_jac_nnz then).
int findPreConstraintStart(VR_context *vc, int32_t con, int64_t *first, int64_t *end);
// One presolved constraint (index a solver row, or a user constraint with
// indexIsApplication: "Removed constraint.\n" when the presolve removed it),
// bounds unshifted, "Constraint not found.\n" without entries; withPoint adds
// the violation at pre_x; listVariables a line per variable and
// "Constraint lin. variables terms value: %g\n".
void printPreConstraint(VR_context *vc, int32_t index, int32_t indexIsApplication, int32_t names, int32_t listVariables,
                        int32_t withPoint, int32_t labels);
// One application constraint likewise, at app_x.
void printAppConstraint(VR_context *vc, int32_t index, int32_t names, int32_t values, int32_t multipliers,
                        int32_t withPoint, int32_t labels, int32_t listVariables);
// Name arrays of the presolved problem indexed by solver index (an earlier
// array in *names is freed first): the user's names, or "x%d"/"c%d" with the
// application index when the model has none. 0.
int getPreVariablesNames(VR_context *vc, char ***names);
int getPreConstraintsNames(VR_context *vc, char ***names);
void freePreVariablesNames(VR_context *vc, char ***names);
void freePreConstraintsNames(VR_context *vc, char ***names);

// The local search's own problem model: the variables with their types and
// bounds, the linear and quadratic constraints of a problem split into
// one-sided or equality rows, and, when an incumbent is known and the
// objective is linear or quadratic, one more row that asks for an objective
// better than the incumbent's by a relative margin. Besides the rows the
// model keeps every variable's column (per row its linear and square
// coefficients and its bilinear partners), which is what the search needs
// to compute the effect of moving one variable.
//
// Constraints evaluated by callbacks and conic constraints are not part of
// the model: a point of the model must be checked again on the user's
// problem.
#pragma once

#include <cstdint>
#include <vector>

#include "core/context.h"
#include "heuristics/ls_indexed.h"
#include "heuristics/ls_params.h"

namespace vorano {

enum RowType : int { Equal = 0, LessOrEqual = 1, GreaterOrEqual = 2 };

struct ConstraintLinearStruct {
    long long variable_id;
    double coefficient;
};

// One column entry of variable j: the part of the row that depends on x_j
// is linear_coefficient x_j + square_coefficient x_j^2 + sum of
// coefficient x_j x_k over the coupled terms. A bilinear term of a row is
// held in the columns of both of its variables.
struct QuadConstraintCoeffId {
    long long constraint_id;
    double linear_coefficient;
    double square_coefficient;
    std::vector<ConstraintLinearStruct> coupled_terms;
};

// One term of a row: coefficient x_1 (variable_id_2 -1) or coefficient
// x_1 x_2 (x_1^2 when both are the same).
struct ConstraintQuadStruct {
    long long variable_id_1;
    long long variable_id_2;
    double coefficient;
};

// The builder's record of one term seen from one variable j: the row (-1
// in the objective's lists), the other variable (-1 linear, j square, else
// the partner) and the coefficient.
struct VariableQuadStruct {
    long long constraint_id;
    long long variable_id;
    double coefficient;
};

bool compare_quad_strut_by_const(const VariableQuadStruct &a, const VariableQuadStruct &b);

struct Variable {
    int type;  // 0 continuous, 1 integer, 2 binary
    double lower_bound;
    double upper_bound;
    std::vector<QuadConstraintCoeffId> constraint_entries;  // increasing rows
};

struct Constraint {
    RowType type;
    double rhs;
    std::vector<ConstraintQuadStruct> terms;
    bool is_linear = true;
    // The row counts as violated when its score is below -tolerance.
    double tolerance;
    double row_scale = 1.0;

    // Minus the row's violation at that left-hand side.
    double score(const double &lhs) const;
};

class Problem {
public:
    std::vector<Variable> variables;
    std::vector<Constraint> constraints;  // the objective row, when made, last
    long long number_of_linear_terms = 0;
    long long number_of_quadratic_terms = 0;
    optimizationtools::IndexedSet work_set;

    long long add_variable(int type, double lower_bound, double upper_bound);
    long long add_constraint(RowType type, double rhs, double tolerance);
    // Appends coefficient x_variable to the row. std::invalid_argument for a
    // row, then a variable, out of range.
    void add_variable_to_constraint(long long variable, double coefficient, long long row);
    // Appends coefficient x_1 x_2 to the row and marks it nonlinear.
    // std::invalid_argument for the row, variable_1 or variable_2 out of
    // range, checked in that order.
    void add_quad_term_to_constraint(long long variable_1, long long variable_2, double coefficient, long long row);
    // Builds the columns of the constraint rows from the per-variable lists:
    // each list sorted by row, one entry per row, partners' coefficients
    // summed (in order of first appearance, zero sums left out).
    void construct_variables_quad_structure(std::vector<std::vector<VariableQuadStruct>> &lists);
    // Appends one column entry of the objective row to every variable with
    // a non-empty list (partners appended as they come).
    void construct_variables_objective_quad_struc(const std::vector<std::vector<VariableQuadStruct>> &lists,
                                                  long long row);
    // Fills an empty model from `instance` (variables, bounds, constraint
    // kinds and bounds, tolerances, structure) and from `user` (objective
    // kind and goal); incumbent is the best known objective value, DBL_MAX
    // when none. Constraint constants are moved to the row's right-hand
    // side; so is the objective constant for the objective row.
    void copy_problem_from_vc(const LocalSearchParameters &parameters, VR_context *instance, VR_context *user,
                              double incumbent);
};

}  // namespace vorano

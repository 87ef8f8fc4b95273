// The local search model's rows and columns (heuristics/ls_problem.h).
#include "heuristics/ls_problem.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vorano {

// Builds the model in two views: rows, filled term by term through the add functions, and
// per-variable columns, made afterwards from lists that the caller supplies. The add functions do
// not touch the columns, so both views agree only if the lists hold the same terms as the rows.
// All variables must exist before the columns are built. The constraint columns come first and the
// objective entry after them, which keeps a column's rows increasing when the objective row is
// last.
bool compare_quad_strut_by_const(const VariableQuadStruct &a, const VariableQuadStruct &b)
{
    return a.constraint_id < b.constraint_id;
}

// With rhs 5 and lhs 7, Equal and LessOrEqual give -2 and GreaterOrEqual gives 0; a satisfied row
// scores 0, never a positive slack.
double Constraint::score(const double &lhs) const
{
    switch (type) {
    case Equal:
        return -std::fabs(lhs - rhs);
    case LessOrEqual:
        return -std::max(0.0, lhs - rhs);
    default:
        return -std::max(0.0, rhs - lhs);
    }
}

// The returned index is the variable's id in terms and lists; its column starts empty.
long long Problem::add_variable(int type, double lower_bound, double upper_bound)
{
    variables.push_back(Variable{type, lower_bound, upper_bound, {}});
    return static_cast<long long>(variables.size()) - 1;
}

long long Problem::add_constraint(RowType type, double rhs, double tolerance)
{
    Constraint c;
    c.type = type;
    c.rhs = rhs;
    c.tolerance = tolerance;
    constraints.push_back(c);
    return static_cast<long long>(constraints.size()) - 1;
}

void Problem::add_variable_to_constraint(long long variable, double coefficient, long long row)
{
    // Checked while still signed, since a negative id cast to size_t would become a huge index.
    if (row < 0 || row >= static_cast<long long>(constraints.size()))
        throw std::invalid_argument("Wrong constraint id when adding a single variable inside the constraint");
    if (variable < 0 || variable >= static_cast<long long>(variables.size()))
        throw std::invalid_argument("Wrong variable id when adding a single variable inside the constraint");
    // The -1 marks a linear term. Repeated variables are not merged here, so each call adds a term
    // and raises the count.
    constraints[static_cast<size_t>(row)].terms.push_back({variable, -1, coefficient});
    ++number_of_linear_terms;
}

void Problem::add_quad_term_to_constraint(long long variable_1, long long variable_2, double coefficient, long long row)
{
    const long long n = static_cast<long long>(variables.size());
    if (row < 0 || row >= static_cast<long long>(constraints.size()))
        throw std::invalid_argument("Wrong constraint id when adding a single variable inside the constraint");
    if (variable_1 < 0 || variable_1 >= n)
        throw std::invalid_argument("Wrong variable id_1 when adding a single variable inside the constraint");
    if (variable_2 < 0 || variable_2 >= n)
        throw std::invalid_argument("Wrong variable id_2 when adding a single variable inside the constraint");
    Constraint &c = constraints[static_cast<size_t>(row)];
    c.terms.push_back({variable_1, variable_2, coefficient});
    // One quadratic term is enough, and no later add sets the flag back.
    c.is_linear = false;
    ++number_of_quadratic_terms;
}

// Sorts the caller's lists in place and appends to the columns, so a second call would duplicate
// entries. Variables without a list keep their column unchanged.
void Problem::construct_variables_quad_structure(std::vector<std::vector<VariableQuadStruct>> &lists)
{
    const long long n = static_cast<long long>(variables.size());
    if (work_set.capacity() != n) work_set = optimizationtools::IndexedSet(n);
    // Indexed by variable and shared by all columns; only the slots named in work_set are ever
    // nonzero, which makes resetting cheap.
    std::vector<double> partnerSum(static_cast<size_t>(n), 0.0);
    for (long long j = 0; j < n && j < static_cast<long long>(lists.size()); ++j) {
        std::vector<VariableQuadStruct> &list = lists[static_cast<size_t>(j)];
        std::sort(list.begin(), list.end(), compare_quad_strut_by_const);
        std::vector<QuadConstraintCoeffId> &column = variables[static_cast<size_t>(j)].constraint_entries;
        // Leaving an entry: its partners with a nonzero sum, in order of
        // first appearance.
        auto closeEntry = [&]() {
            // Before the first row there is no entry to close.
            if (column.empty()) return;
            for (long long k : work_set) {
                double &s = partnerSum[static_cast<size_t>(k)];
                // Partner terms 2 and -2 in one row cancel to 0 and leave no coupled term.
                if (s != 0.0) column.back().coupled_terms.push_back({k, s});
                // Reset even when the sum is zero, or the next row would inherit this one's
                // coefficients.
                s = 0.0;
            }
            work_set.clear();
        };
        for (size_t t = 0; t < list.size(); ++t) {
            const VariableQuadStruct &term = list[t];
            // The sort puts a row's terms side by side, so a changed id means a new row; the t ==
            // 0 test keeps list[t - 1] in range.
            if (t == 0 || term.constraint_id != list[t - 1].constraint_id) {
                closeEntry();
                column.push_back({term.constraint_id, 0.0, 0.0, {}});
            }
            // Fetched anew for each term because push_back may move the column's entries.
            QuadConstraintCoeffId &entry = column.back();
            if (term.variable_id == -1) {
                entry.linear_coefficient += term.coefficient;
            } else if (term.variable_id == j) {
                entry.square_coefficient += term.coefficient;
            } else {
                work_set.add(term.variable_id);
                partnerSum[static_cast<size_t>(term.variable_id)] += term.coefficient;
            }
        }
        // Entries are otherwise closed only when the next row begins, so the last one needs this
        // call.
        closeEntry();
    }
}

void Problem::construct_variables_objective_quad_struc(const std::vector<std::vector<VariableQuadStruct>> &lists,
                                                       long long row)
{
    const long long n = static_cast<long long>(variables.size());
    for (long long j = 0; j < n && j < static_cast<long long>(lists.size()); ++j) {
        const std::vector<VariableQuadStruct> &list = lists[static_cast<size_t>(j)];
        if (list.empty()) continue;
        std::vector<QuadConstraintCoeffId> &column = variables[static_cast<size_t>(j)].constraint_entries;
        // The entry takes the row argument; the constraint_id of the list's terms is not read.
        // Partners are not summed here, so 2 and 3 for the same partner stay two coupled terms.
        column.push_back({row, 0.0, 0.0, {}});
        QuadConstraintCoeffId &entry = column.back();
        for (const VariableQuadStruct &term : list) {
            if (term.variable_id == -1)
                entry.linear_coefficient += term.coefficient;
            else if (term.variable_id == j)
                entry.square_coefficient += term.coefficient;
            else
                entry.coupled_terms.push_back({term.variable_id, term.coefficient});
        }
    }
}

}  // namespace vorano

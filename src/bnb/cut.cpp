/*
 * Holds one linear row, lower bound <= sum of values times variables <= upper bound, as parallel
 * lists of variable indices and coefficients. A cut comes from plain vectors, from a constraint of
 * an instance or from an OSI row cut; each constructor brings an open side to -DBL_MAX or +DBL_MAX
 * and ends with check_finite, so the other methods meet finite numbers only. The measuring methods
 * then rate the cut against a point or against another cut. apply adds it as a new constraint to
 * an instance, which is how build_context puts lazy constraints and node cuts into a subproblem.
 */
#include "bnb/cut.h"

#include <OsiRowCut.hpp>

#include <cfloat>
#include <cmath>
#include <ostream>
#include <new>
#include <stdexcept>
#include <string>

#include "core/context.h"
#include "vorano.h"

namespace vorano {

namespace {

// Shared start of the messages for a constraint id out of range and for a getter that failed.
constexpr const char *kConstraintCut = "Failed in 'Cut::Cut(VR_context*, ConstraintId, CutType)'";

void checkConstraintGetter(int rc, const char *getter)
{
    if (rc != 0)
        throw std::runtime_error(std::string(kConstraintCut) + " (" + getter + "); vorano_return_code: '" +
                                 std::to_string(rc) + "'.'");
}

void checkApplied(int rc, const char *call)
{
    // Out of memory stays apart from the other failures: the task reports
    // it as such, not as an internal error.
    if (rc == VR_RC_OUT_OF_MEMORY) throw std::bad_alloc();
    if (rc != 0)
        throw std::runtime_error(std::string("Failed to apply cut; ") + call + "; return code: " + std::to_string(rc) +
                                 ".");
}

// -infinity below and +infinity above mean "no bound", as -DBL_MAX and
// +DBL_MAX do.
double openLower(double lower) { return lower == -HUGE_VAL ? -DBL_MAX : lower; }
// Only the infinity of the open side is mapped. An upper bound of -infinity, or a lower bound of
// +infinity, passes unchanged and is then refused by check_finite.
double openUpper(double upper) { return upper == HUGE_VAL ? DBL_MAX : upper; }

}  // namespace

std::string to_string(CutType type)
{
    switch (type) {
    case CutType::Knapsack: return "Knapsack";
    case CutType::Clique: return "Clique";
    case CutType::MixedIntegerRounding: return "Mixed-integer rounding";
    case CutType::ZeroHalf: return "Zero-half";
    case CutType::Gomory: return "Gomory";
    case CutType::LiftAndProject: return "Lift-and-project";
    case CutType::FlowCover: return "Flow-cover";
    case CutType::Probing: return "Probing";
    case CutType::LazyConstraint: return "Lazy constraint";
    case CutType::User: return "User";
    }
    // Reached only by a value that is none of the enumerators above; the name is then empty.
    return "";
}

Cut::Cut(CutType type, double lower_bound, double upper_bound, const std::vector<int> &variable_indices,
         const std::vector<double> &values)
    : type(type),
      lower_bound(openLower(lower_bound)),
      upper_bound(openUpper(upper_bound)),
      variable_indices(variable_indices),
      values(values)
{
    if (variable_indices.size() != values.size())
        throw std::invalid_argument("In Cut constructor, vector 'variable_indices' is of size " +
                                    std::to_string(variable_indices.size()) + " and vector 'values' is of size " +
                                    std::to_string(values.size()) + " while they should be of the same size.");
    // A cut built from vectors needs at least one term, unlike one read from a constraint row,
    // which may be empty.
    if (variable_indices.empty()) throw std::invalid_argument("Try to construct an empty cut.");
    check_finite();
}

// Copies the row as it stands in vc now; later changes to the instance do not reach the cut.
Cut::Cut(VR_context *vc, ConstraintId i, CutType type) : type(type), lower_bound(-DBL_MAX), upper_bound(DBL_MAX)
{
    // Tested before the cast to int, so that an id too large for int is refused instead of being
    // narrowed to another row's index.
    if (i < 0 || i >= vc->num_cons)
        throw std::invalid_argument(std::string(kConstraintCut) + "; constraint_id: " + std::to_string(i) +
                                    "; number_of_constraints(vc): " + std::to_string(vc->num_cons) + ".");
    const int index = static_cast<int>(i);
    checkConstraintGetter(VR_get_con_lobnd(vc, index, &lower_bound), "VR_get_con_lobnd");
    checkConstraintGetter(VR_get_con_upbnd(vc, index, &upper_bound), "VR_get_con_upbnd");
    // The getters write straight into the members, so the infinities they may return are mapped
    // only now.
    lower_bound = openLower(lower_bound);
    upper_bound = openUpper(upper_bound);
    int nnz = 0;
    // The count has to come first: it sizes the two arrays that the values getter fills.
    checkConstraintGetter(VR_get_jacobian_nnz_one(vc, index, &nnz), "VR_get_jacobian_nnz_one");
    variable_indices.assign(static_cast<size_t>(std::max(nnz, 0)), -1);
    values.assign(variable_indices.size(), 0.0);
    // An empty row has nothing to copy (and its arrays no storage to pass).
    if (nnz > 0)
        checkConstraintGetter(VR_get_jacobian_values_one(vc, index, variable_indices.data(), values.data()),
                              "VR_get_jacobian_values_one");
    check_finite();
}

// Turns the sense, right-hand side and range of the OSI cut into two bounds, and its LP column
// numbers into variable indices of vc.
Cut::Cut(VR_context *vc, const OsiRowCut &row_cut, CutType type) : type(type)
{
    const char sense = row_cut.sense();
    const double rhs = row_cut.rhs();
    switch (sense) {
    case 'E': lower_bound = upper_bound = rhs; break;
    case 'L':
        lower_bound = -DBL_MAX;
        upper_bound = rhs;
        break;
    case 'G':
        lower_bound = rhs;
        upper_bound = DBL_MAX;
        break;
    case 'R':
        // A ranged row has its right-hand side as upper bound: rhs 10 with range 4 gives [6, 10].
        lower_bound = rhs - row_cut.range();
        upper_bound = rhs;
        break;
    default: throw std::runtime_error(std::string("Unknown OSI cut sense: ") + sense + ".");
    }
    // A NaN compares false here and is left to check_finite.
    if (lower_bound > upper_bound)
        throw std::runtime_error("lower_bound " + std::to_string(lower_bound) + " > upper_bound " +
                                 std::to_string(upper_bound) + "; osi_cut.sense(): " + sense +
                                 "; cut_type: " + to_string(type) + ".");
    // LP column k is the k-th variable that the presolve kept.
    std::vector<long long> column_map;
    column_map.reserve(static_cast<size_t>(std::max(vc->num_vars, 0)));
    // With var_removed {0, 1, 0, 0} the map is {0, 2, 3}, so LP column 1 becomes variable 2.
    // Without var_removed each column keeps its number.
    for (long long j = 0; j < vc->num_vars; ++j)
        if (vc->var_removed == nullptr || vc->var_removed[j] == 0) column_map.push_back(j);
    const CoinPackedVector &row = row_cut.row();
    const int *columns = row.getIndices();
    const double *elements = row.getElements();
    const int count = row.getNumElements();
    variable_indices.reserve(static_cast<size_t>(count));
    values.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        // The negative test must stay first, because the cast to size_t would turn a negative
        // column into a huge one.
        if (columns[k] < 0 || static_cast<size_t>(columns[k]) >= column_map.size())
            throw std::out_of_range("Cut from an OSI row cut: column " + std::to_string(columns[k]) +
                                    " is not a column of the relaxation (" + std::to_string(column_map.size()) +
                                    " columns).");
        variable_indices.push_back(static_cast<int>(column_map[static_cast<size_t>(columns[k])]));
        values.push_back(elements[k]);
    }
    check_finite();
}

void Cut::check_finite() const
{
    // After openLower/openUpper: -DBL_MAX and +DBL_MAX are the open sides.
    if (!std::isfinite(lower_bound) || !std::isfinite(upper_bound))
        throw std::invalid_argument("Cut of type '" + to_string(type) + "' with a bound that is not finite: [" +
                                    std::to_string(lower_bound) + ", " + std::to_string(upper_bound) + "].");
    for (size_t k = 0; k < values.size(); ++k)
        if (!std::isfinite(values[k]))
            throw std::invalid_argument("Cut of type '" + to_string(type) +
                                        "' with a coefficient that is not finite on variable " +
                                        std::to_string(variable_indices[k]) + ".");
}

// x is indexed by the cut's variable indices, so for an OSI cut it must be a point over all
// variables of the instance, not over the LP columns. A sum of 12 against an upper bound of 10
// gives 2; a sum within the bounds gives 0.
double Cut::compute_absolute_violation(const double *x) const
{
    double a = 0.0;
    for (size_t k = 0; k < values.size(); ++k) a += values[k] * x[variable_indices[k]];
    if (a > upper_bound) return a - upper_bound;
    if (a < lower_bound) return lower_bound - a;
    return 0.0;
}

// Dividing by the norm makes the result independent of how the row is scaled. For 3x + 4y <= 5 at
// (3, 4) the sum is 25, the excess 20 and the norm 5, so the result is 4, the distance from the
// point to the violated bound's hyperplane.
double Cut::compute_violation(const double *x) const { return compute_absolute_violation(x) / compute_norm(); }

double Cut::compute_norm() const
{
    double sum = 0.0;
    for (double v : values) sum += v * v;
    return std::sqrt(sum);
}

// Returns the cosine, not the angle itself: 1 for parallel rows of the same direction, 0 for
// orthogonal ones. The merge finds the shared variables only when both index lists ascend. Indices
// {1, 3} with values {1, 2} against {3, 5} with {4, 3} meet at 3 alone: the dot product is 8, the
// norms are sqrt(5) and 5, and the result is about 0.716.
double Cut::compute_angle(const Cut &other) const
{
    const size_t n1 = variable_indices.size();
    const size_t n2 = other.variable_indices.size();
    double dot = 0.0;
    size_t k1 = 0;
    size_t k2 = 0;
    while (k1 < n1 && k2 < n2) {
        const int i1 = variable_indices[k1];
        const int i2 = other.variable_indices[k2];
        if (i1 == i2) {
            dot += values[k1++] * other.values[k2++];
        } else if (i1 < i2) {
            ++k1;
        } else {
            ++k2;
        }
    }
    const double norms = compute_norm() * other.compute_norm();
    // No terms, or only zero coefficients: no direction, so no angle.
    if (norms == 0.0) return 0.0;
    return dot / norms;
}

// Leaves the cut unchanged, so one shared cut can be applied to many instances. A failure after
// VR_add_con leaves the new row behind in vc; build_context frees the whole instance in that case.
void Cut::apply(VR_context *vc) const
{
    int i = -1;
    checkApplied(VR_add_con(vc, &i), "VR_add_con");
    // A cut without terms (from an empty constraint row) adds a row without
    // terms.
    if (!values.empty())
        checkApplied(VR_add_con_linear_struct_one(vc, static_cast<int64_t>(values.size()), i, variable_indices.data(),
                                                  values.data()),
                     "VR_add_con_linear_struct_one");
    // An open side is not set at all and keeps what VR_add_con gave the new row.
    if (lower_bound > -DBL_MAX) checkApplied(VR_set_con_lobnd(vc, i, lower_bound), "VR_set_con_lobnd");
    if (upper_bound < DBL_MAX) checkApplied(VR_set_con_upbnd(vc, i, upper_bound), "VR_set_con_upbnd");
}

// An open side prints as the number that stands for it, about 1.79769e+308 with its sign at the
// stream's default precision.
std::ostream &operator<<(std::ostream &os, const Cut &cut)
{
    os << "Type: " << to_string(cut.type) << std::endl;
    os << "Lower bound " << cut.lower_bound << " Upper bound " << cut.upper_bound << std::endl;
    os << "Indices:";
    for (int index : cut.variable_indices) os << ' ' << index;
    os << std::endl;
    os << "Values:";
    for (double value : cut.values) os << ' ' << value;
    os << std::endl;
    return os;
}

}  // namespace vorano

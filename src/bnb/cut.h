// The linear inequality of the branch and bound: lower <= a.x <= upper
// over the variables of the user's problem (its own numbering, not the
// presolved one).
//
// Rules of the record:
//   - A cut is never changed after construction; it is shared between
//     tasks, node lists and cut sets as std::shared_ptr<const Cut>, and all
//     its measures are const.
//   - variable_indices and values have the same length, in the order the
//     source gave them (not sorted; repeated only when the source repeats).
//   - -DBL_MAX as lower_bound means no lower bound, +DBL_MAX as upper_bound
//     no upper bound; -infinity below and +infinity above are stored as
//     those. Every coefficient and bound is otherwise finite: a constructor given
//     a NaN, an infinite coefficient or an infinite bound on the closed side
//     throws std::invalid_argument, so measures and cut orders never see a
//     NaN.
//   - Failures are exceptions with fixed texts (std::invalid_argument for
//     wrong arguments, std::runtime_error for a failing public call or a
//     row cut that makes no inequality); nothing else leaves a call.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct VR_context;
class OsiRowCut;

namespace vorano {

enum class CutType : int {
    Knapsack = 0,
    Clique = 1,
    MixedIntegerRounding = 2,
    ZeroHalf = 3,
    Gomory = 4,
    LiftAndProject = 5,
    FlowCover = 6,
    Probing = 7,
    LazyConstraint = 8,
    User = 9,
};
// Number of CutType values (arrays indexed by type have this many entries).
inline constexpr int kNumberOfCutTypes = 10;

// "Knapsack", "Clique", "Mixed-integer rounding", "Zero-half", "Gomory",
// "Lift-and-project", "Flow-cover", "Probing", "Lazy constraint", "User";
// the empty string for any other value.
std::string to_string(CutType type);

using ConstraintId = long long;

class Cut {
public:
    // Copies all five. The vectors must have the same, nonzero length.
    Cut(CutType type, double lower_bound, double upper_bound, const std::vector<int> &variable_indices,
        const std::vector<double> &values);
    // Constraint i (0 .. num_cons - 1) of vc as it stands after its last
    // preparation: bounds and Jacobian row through the public getters. An
    // empty row gives a cut without terms.
    Cut(VR_context *vc, ConstraintId i, CutType type);
    // An Osi row cut over the LP columns of vc's relaxation (the variables
    // the presolve kept, in order), in vc's user numbering. Senses E, L, G
    // and R; another sense or crossed bounds throw std::runtime_error.
    Cut(VR_context *vc, const OsiRowCut &row_cut, CutType type);

    // How far a.x lies outside [lower, upper] at x (0 inside).
    double compute_absolute_violation(const double *x) const;
    // The absolute violation over the norm (IEEE division: a cut without
    // terms gives infinity or NaN).
    double compute_violation(const double *x) const;
    // Euclidean norm of the coefficients.
    double compute_norm() const;
    // Cosine of the angle between the two coefficient vectors, matching
    // coefficients by one merge walk over the index lists (every common
    // index is found when both are ascending). 0 when either cut has no
    // terms or a zero norm.
    double compute_angle(const Cut &other) const;
    // Appends the cut to vc as a new constraint at the end (cuts applied one
    // after another take consecutive indices); a bound that is absent keeps
    // the default of VR_add_con. A failing call throws std::runtime_error
    // (std::bad_alloc when it ran out of memory); what was already added
    // stays.
    void apply(VR_context *vc) const;

    CutType type;
    double lower_bound;
    double upper_bound;
    std::vector<int> variable_indices;
    std::vector<double> values;

private:
    // Applies the rules on bounds and coefficients above.
    void check_finite() const;
};

// Four lines, in the stream's current format: "Type: <name>",
// "Lower bound <l> Upper bound <u>", "Indices: i ...", "Values: v ...";
// every line ends with std::endl.
std::ostream &operator<<(std::ostream &os, const Cut &cut);

}  // namespace vorano

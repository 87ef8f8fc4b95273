// The divers: small rule objects that, for one integer variable of a
// solved node relaxation, propose the integer value to fix it to and a
// score that ranks the variables (the smaller first). The diving branching
// rule of the tree search (bnb/branching_diving.h) turns their proposals
// into branching decisions; a diving task runs a whole sub-MIP with one of
// them as its branching rule.
//
// A diver is picked by the value of mip_branchrule (4 to 8):
//   4 less_frac     GuidedDiver guided by the relaxation point itself: the
//                   nearest integer, the least fractional variable first;
//   5 vectorlength  VectorlengthDiver: the rounding that does not worsen
//                   the objective, scored by the objective change per
//                   column entry;
//   6 coefficient   CoefficientDiver: the side with the lighter locks;
//   7 guided        GuidedDiver guided by a stored point;
//   8 linesearch    LineSearchDiver: away from a reference point, scored by
//                   how far along the segment the rounding lies.
// With x_j the relaxation value (app_x), f_j = floor(x_j), c_j = ceil(x_j):
//   Guided:       value f_j when |f_j - g_j| < |c_j - g_j|, else c_j (a
//                 tie gives c_j); score |g_j - v|.
//   Vectorlength: a = objgrad[j]; minimising f_j when a > 0, maximising f_j
//                 when a < 0, else c_j (any other goal: c_j); score
//                 ((v - x_j) a + 1e-5) / (column count of j + 1).
//   Coefficient:  c_j when down lock > up lock, else f_j; score the smaller
//                 lock (the up lock on a tie).
//   LineSearch:   r = reference[j]; f_j when r > x_j, c_j when r < x_j,
//                 else the nearest integer (ties to even, with the rounding
//                 mode set to nearest first); score |v - x_j| / |r - x_j|,
//                 +infinity when r = x_j.
// Rules: a diver reads its instance and points only, never changes them,
// and keeps no pointer it does not own past the instance's life; it is
// built for one branching call (or one node) on the stack.
#pragma once

#include <memory>
#include <utility>
#include <vector>

struct VR_context;

namespace vorano {

class AbstractDiver {
public:
    explicit AbstractDiver(const VR_context *context) : context(context) {}
    virtual ~AbstractDiver() = default;
    // The integer value to fix variable j to.
    virtual double value(long long j) const = 0;
    // The rank of variable j fixed at value; smaller goes first.
    virtual double score(long long j, double value) const = 0;

    // The solved node relaxation; not owned.
    const VR_context *context;

protected:
    double x(long long j) const;
};

class GuidedDiver : public AbstractDiver {
public:
    // guide: num_vars values, not owned.
    GuidedDiver(const VR_context *context, const double *guide) : AbstractDiver(context), guide(guide) {}
    double value(long long j) const override;
    double score(long long j, double value) const override;

    const double *guide;
};

class VectorlengthDiver : public AbstractDiver {
public:
    VectorlengthDiver(const VR_context *context, std::vector<long long> column_counts)
        : AbstractDiver(context), column_counts(std::move(column_counts))
    {
    }
    double value(long long j) const override;
    double score(long long j, double value) const override;

    std::vector<long long> column_counts;
};

class CoefficientDiver : public AbstractDiver {
public:
    CoefficientDiver(const VR_context *context, std::vector<double> up_locks, std::vector<double> down_locks)
        : AbstractDiver(context), up_locks(std::move(up_locks)), down_locks(std::move(down_locks))
    {
    }
    double value(long long j) const override;
    double score(long long j, double value) const override;

    std::vector<double> up_locks;
    std::vector<double> down_locks;
};

class LineSearchDiver : public AbstractDiver {
public:
    // reference: num_vars values, not owned.
    LineSearchDiver(const VR_context *context, const double *reference) : AbstractDiver(context), reference(reference)
    {
    }
    double value(long long j) const override;
    double score(long long j, double value) const override;

    const double *reference;
};

// The number of Jacobian nonzeros of each variable of vc (num_vars
// entries, over jac_index_vars).
std::vector<long long> dive_column_counts(const VR_context *vc);

// The lock weights of the coefficient diver. For each Jacobian nonzero
// (row i, variable j, value a), w = a / |row i| (a when the row's norm is
// 0); a finite lower side of row i adds |w| to up[j] when a < 0, else w to
// down[j]; a finite upper side (below bndrange) adds w to up[j] when a > 0,
// else |w| to down[j]. So up[j] weighs the sides that raising x_j moves
// toward, down[j] those that lowering it moves toward.
struct DiveLocks {
    std::vector<double> up;
    std::vector<double> down;
};
DiveLocks dive_lock_weights(const VR_context *vc);

// Whether rule is a diving value of mip_branchrule (4 to 8).
bool is_diving_rule(int rule);

// The diver of mip_branchrule value rule on the solved relaxation vc: rule
// 4 guided by vc's own point, 7 guided by `point` and 8 referred to it
// (both take vc's point when point is null, so a missing stored point is
// never read); null for a value outside 4 to 8. vc and point must outlive
// the diver.
std::unique_ptr<AbstractDiver> make_diver(const VR_context *vc, int rule, const double *point);

}  // namespace vorano

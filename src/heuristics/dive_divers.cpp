// The divers (heuristics/dive_divers.h).
#include "heuristics/dive_divers.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "core/context.h"
#include "vorano.h"

namespace vorano {

namespace {

// The value of the two neighbours of x nearer to target; a tie goes up.
double nearer_neighbour(double x, double target)
{
    // For an integral x both neighbours are x itself. The strict comparison is what sends a tie
    // up: 2.5 with target 2.5 gives 3.
    const double f = std::floor(x);
    const double c = std::ceil(x);
    return std::fabs(f - target) < std::fabs(c - target) ? f : c;
}

}  // namespace

// Reads app_x at each call, so values and scores follow the context's current point.
double AbstractDiver::x(long long j) const { return context->app_x[j]; }

double GuidedDiver::value(long long j) const { return nearer_neighbour(x(j), guide[j]); }

double GuidedDiver::score(long long j, double value) const { return std::fabs(guide[j] - value); }

// Rounds the way that does not worsen the objective's linear term; a zero or absent gradient
// rounds up.
double VectorlengthDiver::value(long long j) const
{
    const double a = context->objgrad != nullptr ? context->objgrad[j] : 0.0;
    const bool down =
        (context->obj_goal == VR_OBJGOAL_MINIMIZE && a > 0) || (context->obj_goal == VR_OBJGOAL_MAXIMIZE && a < 0);
    return down ? std::floor(x(j)) : std::ceil(x(j));
}

double VectorlengthDiver::score(long long j, double value) const
{
    const double a = context->objgrad != nullptr ? context->objgrad[j] : 0.0;
    // The 1e-5 lets the column count still tell variables apart when the objective change is zero,
    // and the + 1 covers a variable with no Jacobian entries.
    return ((value - x(j)) * a + 1e-5) / (static_cast<double>(column_counts[static_cast<size_t>(j)]) + 1.0);
}

// Rounds away from the side with the heavier locks; equal weights round down.
double CoefficientDiver::value(long long j) const
{
    const auto k = static_cast<size_t>(j);
    return down_locks[k] > up_locks[k] ? std::ceil(x(j)) : std::floor(x(j));
}

double CoefficientDiver::score(long long j, double) const
{
    const auto k = static_cast<size_t>(j);
    // The smaller weight is also the one on the side value() rounds to.
    return down_locks[k] < up_locks[k] ? down_locks[k] : up_locks[k];
}

// Moves on from the reference through x to the next integer. When the two coincide there is no
// direction, so x goes to the nearest integer with ties to even (2.5 gives 2); the rounding mode
// set for this stays in force afterwards.
double LineSearchDiver::value(long long j) const
{
    const double r = reference[j];
    const double xj = x(j);
    if (r > xj) return std::floor(xj);
    if (r < xj) return std::ceil(xj);
    std::fesetround(FE_TONEAREST);
    return std::nearbyint(xj);
}

double LineSearchDiver::score(long long j, double value) const
{
    const double r = reference[j];
    const double xj = x(j);
    // Avoids a division by zero. Otherwise the score is the step to the integer relative to the
    // distance already covered: reference 2, x = 2.6 and value 3 give 0.4 / 0.6.
    if (r == xj) return std::numeric_limits<double>::infinity();
    return std::fabs(value - xj) / std::fabs(r - xj);
}

std::vector<long long> dive_column_counts(const VR_context *vc)
{
    std::vector<long long> counts(static_cast<size_t>(vc->num_vars > 0 ? vc->num_vars : 0), 0);
    for (int64_t k = 0; k < vc->jac_nnz; ++k) {
        const int32_t j = vc->jac_index_vars[k];
        if (j >= 0 && j < vc->num_vars) counts[static_cast<size_t>(j)] += 1;
    }
    return counts;
}

// Sums, per variable, how strongly the rows resist moving it up or down, each coefficient scaled
// by its row's Euclidean norm. A row 3x - 4y with only an upper bound adds 0.6 to x's up weight
// and 0.8 to y's down weight. Without Jacobian values all weights stay zero.
DiveLocks dive_lock_weights(const VR_context *vc)
{
    const auto n = static_cast<size_t>(vc->num_vars > 0 ? vc->num_vars : 0);
    const auto m = static_cast<size_t>(vc->num_cons > 0 ? vc->num_cons : 0);
    DiveLocks locks{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
    if (vc->jac_nnz <= 0 || vc->jac_values == nullptr) return locks;
    std::vector<double> norm(m, 0.0);
    for (int64_t k = 0; k < vc->jac_nnz; ++k) {
        const int32_t i = vc->jac_index_cons[k];
        if (i >= 0 && static_cast<size_t>(i) < m) norm[static_cast<size_t>(i)] += vc->jac_values[k] * vc->jac_values[k];
    }
    for (double &v : norm) v = std::sqrt(v);
    const double inf = vc->opt.bndrange;
    for (int64_t k = 0; k < vc->jac_nnz; ++k) {
        const int32_t i = vc->jac_index_cons[k];
        const int32_t j = vc->jac_index_vars[k];
        if (i < 0 || static_cast<size_t>(i) >= m || j < 0 || static_cast<size_t>(j) >= n) continue;
        const double a = vc->jac_values[k];
        const double row_norm = norm[static_cast<size_t>(i)];
        // A row of zero norm keeps its raw coefficient, which avoids dividing by zero.
        const double w = row_norm > 0 ? a / row_norm : a;
        const auto jj = static_cast<size_t>(j);
        // A bound at or beyond bndrange counts as absent. A row bounded on both sides passes both
        // tests and so weighs on both directions.
        if (vc->con_lobnds[i] > -inf) {
            if (a < 0)
                locks.up[jj] += std::fabs(w);
            else
                locks.down[jj] += w;
        }
        if (vc->con_upbnds[i] < inf) {
            if (a > 0)
                locks.up[jj] += w;
            else
                locks.down[jj] += std::fabs(w);
        }
    }
    return locks;
}

// Relies on the diving rules having consecutive values between these two constants.
bool is_diving_rule(int rule) { return rule >= VR_MIP_BRANCH_LESSFRAC && rule <= VR_MIP_BRANCH_LINESEARCH; }

std::unique_ptr<AbstractDiver> make_diver(const VR_context *vc, int rule, const double *point)
{
    // Without a point the current solution is its own guide: the guided rule then acts like
    // LESSFRAC, and line search rounds to nearest with infinite scores as long as app_x is
    // unchanged.
    const double *guide = point != nullptr ? point : vc->app_x;
    switch (rule) {
    // Guided by x itself, the diver picks the nearest integer and scores it by its distance: 2.3
    // gives value 2 and score 0.3.
    case VR_MIP_BRANCH_LESSFRAC: return std::make_unique<GuidedDiver>(vc, vc->app_x);
    case VR_MIP_BRANCH_VECTORLENGTH: return std::make_unique<VectorlengthDiver>(vc, dive_column_counts(vc));
    case VR_MIP_BRANCH_COEFFICIENT: {
        DiveLocks locks = dive_lock_weights(vc);
        return std::make_unique<CoefficientDiver>(vc, std::move(locks.up), std::move(locks.down));
    }
    case VR_MIP_BRANCH_GUIDED: return std::make_unique<GuidedDiver>(vc, guide);
    case VR_MIP_BRANCH_LINESEARCH: return std::make_unique<LineSearchDiver>(vc, guide);
    default: return nullptr;
    }
}

}  // namespace vorano

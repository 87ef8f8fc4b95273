/*
 * Turns return codes, points and bounds into the small decisions and copies that the search tasks
 * build on. Return codes go through one range table, which answers both the feasibility and the
 * validity question. The integer measures share one test of type, bounds and tolerance. That test
 * reads var_types, so while the types are switched to continuous the counts and sums are zero,
 * until the original types are copied back. Random start points and the lazy-constraint check read
 * the same instance fields.
 */
#include "bnb/predicates.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bnb/cut.h"
#include "core/context.h"
#include "core/util_compare.h"
#include "linalg/vector_util.h"
#include "vorano.h"

namespace vorano {

namespace {

// The classes of the return codes of a solve, by closed ranges [low, high].
// The ranges include codes that have no name (-518, -520, -530): they are
// reserved input and usage errors and count as such.
struct ReturnCodeClass {
    // The high end comes first because the codes run downwards from 0: in a range -100 to -103,
    // high is -100.
    int high;
    int low;
    bool feasible;
    bool valid;
};
// The two usage-error rows leave out VR_RC_NULL_POINTER - 2, so that code matches no row and
// throws. A new return code needs a row here before a solve may end with it.
constexpr ReturnCodeClass kReturnCodeClasses[] = {
    {VR_RC_OPTIMAL, VR_RC_OPTIMAL, true, true},
    {VR_RC_NEAR_OPT, VR_RC_FEAS_FTOL, true, true},
    {VR_RC_INFEASIBLE, VR_RC_INFEAS_VAR_BOUNDS, false, true},
    {VR_RC_UNBOUNDED, VR_RC_UNBOUNDED_OR_INFEAS, false, true},
    {VR_RC_ITER_LIMIT_FEAS, VR_RC_FEVAL_LIMIT_FEAS, true, false},
    {VR_RC_ITER_LIMIT_INFEAS, VR_RC_FEVAL_LIMIT_INFEAS, false, false},
    {VR_RC_CALLBACK_ERR, VR_RC_NULL_POINTER - 1, false, false},
    {VR_RC_NULL_POINTER - 3, VR_RC_BAD_RSD_INDEX, false, false},
    {VR_RC_INTERNAL_ERROR, VR_RC_INTERNAL_ERROR, false, false},
};

// The reference points into the static table, so it stays valid after the call.
const ReturnCodeClass &classOf(int return_code)
{
    for (const ReturnCodeClass &c : kReturnCodeClasses)
        if (return_code <= c.high && return_code >= c.low) return c;
    throw std::logic_error("Unhandled return code after relaxation: '" + std::to_string(return_code) + "'.");
}

bool withinBounds(const VR_context *vc, const double *x, long long j)
{
    // Both ends count as inside. A NaN fails the comparisons and so is never counted as
    // fractional.
    return vc->app_xLoBnds[j] <= x[j] && x[j] <= vc->app_xUpBnds[j];
}

// An integer or binary variable within its bounds whose value is not
// within mip_integer_tol of an integer.
bool countsAsFractional(const VR_context *vc, const double *x, long long j)
{
    return is_binary_or_integer(vc, j) && withinBounds(vc, x, j) &&
           std::fabs(x[j] - vr_round(x[j])) > vc->opt.mip_integer_tol;
}

}  // namespace

bool is_feasible(int return_code) { return classOf(return_code).feasible; }

// Validity is independent of feasibility: a proof of infeasibility is valid but not feasible,
// while a limit reached with a feasible point is feasible but not valid.
bool is_valid(int return_code) { return classOf(return_code).valid; }

bool is_binary_or_integer(const VR_context *vc, long long j) { return vc->var_types[j] == 1 || vc->var_types[j] == 2; }

double vr_round(double x)
{
    // nearbyint follows the thread's current rounding mode, so the mode must be set first; 2.5
    // then gives 2 and 3.5 gives 4. The mode stays set after the return.
    std::fesetround(FE_TONEAREST);
    return std::nearbyint(x);
}

// Unlike compute_fractionality, this tests neither the type nor the bounds of variable j.
double fractionality(const VR_context *vc, long long j) { return std::fabs(vc->app_x[j] - vr_round(vc->app_x[j])); }

bool is_integral(const VR_context *vc, long long j) { return is_integral(vc, vc->app_x, j); }

bool is_integral(const VR_context *vc, const double *x, long long j)
{
    if (x[j] < vc->app_xLoBnds[j] || x[j] > vc->app_xUpBnds[j]) return true;
    return std::fabs(x[j] - vr_round(x[j])) <= vc->opt.mip_integer_tol;
}

long long compute_number_of_integer_infeasibilities(const VR_context *vc, const double *x)
{
    long long count = 0;
    for (long long j = 0; j < vc->num_vars; ++j)
        if (countsAsFractional(vc, x, j)) ++count;
    return count;
}

long long compute_number_of_integer_infeasibilities(const VR_context *vc)
{
    return compute_number_of_integer_infeasibilities(vc, vc->app_x);
}

double compute_fractionality(const VR_context *vc, const double *x)
{
    double sum = 0.0;
    // Values 1.3 and 2.5 of two integer variables within their bounds add 0.3 + 0.5 = 0.8; a value
    // within the tolerance adds nothing, not even its small remainder.
    for (long long j = 0; j < vc->num_vars; ++j)
        if (countsAsFractional(vc, x, j)) sum += std::fabs(x[j] - vr_round(x[j]));
    return sum;
}

double compute_fractionality(const VR_context *vc) { return compute_fractionality(vc, vc->app_x); }

bool integer_equal(VR_context *vc, const std::vector<double> &a, const std::vector<double> &b)
{
    for (long long j = 0; j < vc->num_vars; ++j) {
        if (!is_binary_or_integer(vc, j)) continue;
        const size_t k = static_cast<size_t>(j);
        if (k >= a.size() || k >= b.size() || !(a[k] == b[k])) return false;
    }
    return true;
}

bool is_fixed(const VR_context *vc, long long j)
{
    const double lo = vc->app_xLoBnds[j];
    const double up = vc->app_xUpBnds[j];
    if (!is_binary_or_integer(vc, j)) return lo == up;
    const double tol = vc->opt.mip_integer_tol;
    // The sides are the smallest and largest integers allowed. With a small tolerance, bounds [2,
    // 2.9] give 2 and 2, hence fixed; [0.3, 0.6] give 1 and 0, so a range without an integer is
    // not reported as fixed.
    return std::ceil(lo - tol) == std::floor(up + tol);
}

void set_variables_type_continuous(const VR_context *vc) { std::fill_n(vc->var_types, vc->num_vars, 0); }

void set_variables_type_orig(const VR_context *vc) { std::copy_n(vc->mip_var_types, vc->num_vars, vc->var_types); }

void fix_binary_and_integer_variable_bounds(VR_context *vc, const double *x)
{
    // Continuous variables keep their bounds and get only the start value. x_j is not rounded, so
    // a value slightly off an integer becomes both bounds as it is.
    for (int j = 0; j < vc->num_vars; ++j) {
        if (is_binary_or_integer(vc, j)) {
            VR_set_var_lobnd(vc, j, x[j]);
            VR_set_var_upbnd(vc, j, x[j]);
        }
        VR_set_var_primal_init_value(vc, j, x[j]);
    }
}

std::unique_ptr<double[]> copy(VR_context *vc, const double *x, size_t n)
{
    // Only a null x gives an empty pointer; n = 0 with a non-null x still returns a non-null,
    // zero-length array.
    if (x == nullptr) return {};
    auto y = std::make_unique<double[]>(n);
    cdcopy_nnzint(vc, static_cast<int64_t>(n), x, 1, y.get(), 1);
    return y;
}

std::unique_ptr<double[]> copy(VR_context *vc, const double *x)
{
    return copy(vc, x, static_cast<size_t>(std::max(vc->num_vars, 0)));
}

void get_buffer(double x, char (*buffer)[100])
{
    const double a = std::fabs(x);
    // The # flag keeps trailing zeros, so 0.5 prints as 0.500000 and columns keep their digits.
    // Zero, 1e6 and NaN fail the test and take the exponent format.
    std::snprintf(*buffer, sizeof *buffer, a > 0.1 && a < 1e6 ? "%#.6g" : "%.5e", x);
}

long long number_of_multi_start_solves(const VR_context *vc)
{
    if (vc->opt.ms_maxsolves > 0) return vc->opt.ms_maxsolves;
    // The long long factor keeps the product from overflowing int. 4 variables give 40 solves, 25
    // give the cap of 100.
    return std::min(10LL * vc->num_vars, 100LL);
}

std::unique_ptr<double[]> generate_initial_point(const VR_context *vc, const double *x, std::mt19937_64 &engine)
{
    const long long n = std::max(vc->num_vars, 0);
    auto point = std::make_unique<double[]>(static_cast<size_t>(n));
    const double *loBounds = vc->app_xLoTight != nullptr ? vc->app_xLoTight : vc->app_xLoBnds;
    const double *upBounds = vc->app_xUpTight != nullptr ? vc->app_xUpTight : vc->app_xUpBnds;
    const double range = vc->opt.bndrange;
    const double maxWidth = vc->opt.ms_maxbndrange;
    const double startRange = vc->opt.ms_startptrange;
    for (long long i = 0; i < n; ++i) {
        const double lo = loBounds[i];
        const double up = upBounds[i];
        // Skipping the draw leaves the engine untouched, so the outputs used equal the number of
        // variables not skipped here. Changing this shifts the values of all later variables for
        // the same seed.
        if (equalFloats(lo, up, 4.440892098500626e-16) != 0) {
            point[i] = up;
            continue;
        }
        const double clippedLo = std::max(lo, -range);
        const double clippedUp = std::min(up, range);
        double windowLo = clippedLo;
        double windowUp = clippedUp;
        double width = -1.0;  // no window
        // With startRange at or above range, only variables with a bound reaching the clipping
        // range get a window; otherwise those whose bounds lie further apart than startRange do.
        // The width starts at -1 because 0 is a real window, which pins the draw to x_i when x_i
        // is within the clipped bounds.
        if (startRange >= range) {
            if (lo <= -range || up >= range) width = maxWidth;
        } else if (up - lo > startRange) {
            width = std::min(maxWidth, startRange);
        }
        if (width >= 0.0) {
            // For bounds [0, infinity), range 1000, width 200 and x_i = 50, the clipped interval
            // [0, 1000] shrinks to [0, 150]; r = 0.5 then draws 75.
            windowLo = std::max(windowLo, x[i] - width / 2);
            windowUp = std::min(windowUp, x[i] + width / 2);
        }
        // x_i far outside its bounds gives a window that misses them: draw
        // from the clipped bounds rather than outside them.
        if (!(windowLo <= windowUp)) {
            windowLo = clippedLo;
            windowUp = clippedUp;
        }
        const uint64_t u = engine();
        // u 2^-64 rounds to 1 for the largest outputs; the draw stays below up.
        const double r = std::min(static_cast<double>(u) * 0x1p-64, std::nextafter(1.0, 0.0));
        point[i] = windowLo + r * (windowUp - windowLo);
    }
    return point;
}

bool check_lazy_constraints(VR_context *user, VR_context *sub, int return_code, double &lazy_constraint_time,
                            std::vector<std::shared_ptr<const Cut>> &lazy_constraints)
{
    // is_feasible runs first, so an unknown return code throws even when no callback is set.
    if (!is_feasible(return_code) || user->mip_lazyconstraints_callback == nullptr) return true;
    const int m = sub->num_cons;
    // The callback may add constraints, which may move sub's arrays: it gets
    // copies of the point and the multipliers.
    const std::vector<double> x(sub->app_x, sub->app_x + std::max(sub->num_vars, 0));
    // One entry per constraint plus one per variable; they stay zero when sub has no multipliers.
    std::vector<double> lambda(static_cast<size_t>(std::max(m, 0) + std::max(sub->num_vars, 0)), 0.0);
    if (sub->lambda != nullptr) std::copy_n(sub->lambda, lambda.size(), lambda.begin());
    const auto start = std::chrono::steady_clock::now();
    user->mip_lazyconstraints_callback(sub, x.data(), lambda.data(), user->mip_lazyconstraints_user_data);
    // The clock stops before VR_update, so only the callback's own time is added.
    lazy_constraint_time += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int rc = VR_update(sub);
    if (rc != 0)
        throw std::runtime_error("check_lazy_constraints: 'VR_update'; return code: " + std::to_string(rc) + ".");
    // The count is read after VR_update and compared with the one from before the callback. Going
    // from 5 to 7 makes cuts of rows 5 and 6, which relies on new constraints being appended
    // behind the old ones.
    const int added = sub->num_cons;
    if (added == m) return true;
    for (int k = m; k < added; ++k)
        lazy_constraints.push_back(std::make_shared<const Cut>(sub, k, CutType::LazyConstraint));
    return false;
}

}  // namespace vorano

std::unique_ptr<double[]> copy(VR_context *vc, const std::vector<double> &v)
{
    // data() of an empty vector may be null or not; this test makes the result empty either way.
    // The call below needs its qualifier, since this overload lies outside the namespace.
    if (v.empty()) return {};
    return vorano::copy(vc, v.data(), v.size());
}

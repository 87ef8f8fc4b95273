/*
 * Builds candidate points, judges them, ranks them and writes a chosen one into an instance. The
 * public constructors delegate to the private one for the arrays and defaults, fill in the
 * numbers, and then call make_objective_finite before compute_feasibility. That order matters: the
 * first may clear values_defined_, which the second reads. The ordering relies on the finite
 * objective this leaves behind. The gap functions compare an incumbent's objective with a bound in
 * the sense given by obj_goal.
 */
#include "bnb/solution.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "bnb/predicates.h"
#include "core/alloc.h"
#include "core/context.h"
#include "eval/eval.h"
#include "eval/measures.h"
#include "vorano.h"

namespace vorano {

namespace {

// A negative count becomes 0, since a direct cast to size_t would turn it into a huge size.
size_t countOf(int32_t n) { return n > 0 ? static_cast<size_t>(n) : 0; }

// n values of p, or n zeros when p is null.
std::vector<double> valuesOf(const double *p, size_t n)
{
    return p != nullptr ? std::vector<double>(p, p + n) : std::vector<double>(n, 0.0);
}

// A strict weak order on doubles: numbers by value, NaN after every number.
bool lessNanLast(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

void checkGetter(int rc, const char *getter, const std::string &tag)
{
    if (rc != 0) throw std::runtime_error(std::string("Failed to construct solution (") + getter + ") (" + tag + ")");
}

// The largest violation of vc's variable bounds at x (a NaN value counts as
// infinite); bounds at bndrange or beyond are none.
double boundViolation(const VR_context *vc, const std::vector<double> &x)
{
    const double range = vc->opt.bndrange;
    // x may have been sized by a sub-instance, so the loop keeps to the shorter of the two
    // lengths.
    const size_t n = std::min(countOf(vc->num_vars), x.size());
    double worst = 0.0;
    for (size_t j = 0; j < n; ++j) {
        const double v = x[j], lo = vc->app_xLoBnds[j], up = vc->app_xUpBnds[j];
        // Needs its own test: std::max(worst, NaN) returns worst, so a NaN value would otherwise
        // pass as no violation.
        if (std::isnan(v)) return std::numeric_limits<double>::infinity();
        if (lo > -range) worst = std::max(worst, lo - v);
        if (up < range) worst = std::max(worst, v - up);
    }
    return worst;
}

}  // namespace

// The parameters hide the members of the same name and are moved from in the initialiser list.
// Code added to the body would need this->x to reach the stored point.
Solution::Solution(VR_context *vc, std::vector<double> x, std::vector<double> constraint_values, const std::string &tag)
    : vc(vc),
      x(std::move(x)),
      constraint_values(std::move(constraint_values)),
      objective(0.0),
      feasibility_error(0.0),
      optimality_error(0.0),
      optimality_error_scale(1.0),
      feasible(false),
      tag(tag)
{
}

Solution::Solution(VR_context *vc, const double *x, const double *constraint_values, double objective,
                   double feasibility_error, double optimality_error, double optimality_error_scale,
                   const std::string &tag)
    : Solution(vc, valuesOf(x, countOf(vc->num_vars)), valuesOf(constraint_values, countOf(vc->num_cons)), tag)
{
    // The parameters have the members' names, so this-> is required for the assignments to reach
    // the object. The errors are kept as passed in, not recomputed.
    this->objective = objective;
    this->feasibility_error = feasibility_error;
    this->optimality_error = optimality_error;
    this->optimality_error_scale = optimality_error_scale;
    make_objective_finite();
    compute_feasibility();
}

// The arrays are sized by sub, yet compute_feasibility indexes them by vc's counts. So sub must
// have at least as many variables and constraints as vc, in the same order.
Solution::Solution(VR_context *vc, VR_context *sub, const std::string &tag)
    : Solution(vc, std::vector<double>(countOf(sub->num_vars), 0.0), std::vector<double>(countOf(sub->num_cons), 0.0),
               tag)
{
    checkGetter(VR_get_obj_value(sub, &objective), "VR_get_obj_value", tag);
    checkGetter(VR_get_var_primal_values_all(sub, x.data()), "VR_get_var_primal_values_all", tag);
    if (!constraint_values.empty())
        checkGetter(VR_get_con_values_all(sub, constraint_values.data()), "VR_get_con_values_all", tag);
    checkGetter(VR_get_abs_feas_error(sub, &feasibility_error), "VR_get_abs_feas_error", tag);
    // The sub-instance measured its point against its own bounds, which the
    // task may have moved beyond the user's (integers fixed at a rounded
    // start outside their range): the user's bounds count as well.
    feasibility_error = std::max(feasibility_error, boundViolation(vc, x));
    checkGetter(VR_get_abs_opt_error(sub, &optimality_error), "VR_get_abs_opt_error", tag);
    optimality_error_scale = sub->opt_error_scale;
    make_objective_finite();
    compute_feasibility();
}

Solution::Solution(VR_context *vc, const double *x, const std::string &tag)
    : Solution(vc, valuesOf(x, countOf(vc->num_vars)), std::vector<double>(countOf(vc->num_cons), 0.0), tag)
{
    // The derivatives are only scratch space for the callback and are dropped afterwards. The
    // extra element keeps data() non-null when there are no variables or no Jacobian entries.
    std::vector<double> gradient(countOf(vc->num_vars) + 1);
    std::vector<double> jacobian(static_cast<size_t>(std::max<int64_t>(vc->jac_nnz, 0)) + 1);
    // Uses this->x, the stored copy, because the parameter x may be null, in which case the copy
    // holds zeros.
    const int rc = callbackForFC(vc, 1, this->x.data(), nullptr, &objective, constraint_values.data(), gradient.data(),
                                 jacobian.data(), nullptr, nullptr, vc->user_params);
    // A point whose functions could not be evaluated is no candidate: its
    // values are whatever the failed evaluation left.
    if (rc != 0) values_defined_ = false;
    // Also computed after a failed evaluation, but it cannot make the point feasible then, because
    // compute_feasibility tests values_defined_ first.
    feasibility_error = getFeasErrApp(vc, this->x.data(), constraint_values.data(), nullptr, nullptr, nullptr);
    make_objective_finite();
    compute_feasibility();
}

Solution::~Solution() = default;

void Solution::make_objective_finite()
{
    if (std::isfinite(objective)) return;
    // The flag must be kept apart from the objective: once the value is replaced, a later
    // compute_feasibility could not tell from the number that it had been infinite or NaN.
    values_defined_ = false;
    objective = vc->obj_goal == 0 ? DBL_MAX : -DBL_MAX;
}

void Solution::compute_feasibility()
{
    // Cleared first, so that each early return below leaves the point infeasible, also when it is
    // judged a second time.
    feasible = false;
    if (!values_defined_) return;
    const int32_t n = vc->num_vars;
    const double tol = vc->opt.mip_integer_tol;
    for (int32_t i = 0; i < n; ++i) {
        if (!is_binary_or_integer(vc, i)) continue;
        // The negated form sends a NaN value down the same path as one outside its bounds, because
        // comparisons with NaN are false.
        if (!(vc->app_xLoBnds[i] <= x[i] && x[i] <= vc->app_xUpBnds[i])) continue;
        // With a tolerance of 1e-6, the value 2.9999995 passes at distance 5e-7, while 2.4 ends
        // the judgement as infeasible.
        if (std::fabs(x[i] - vr_round(x[i])) > tol) return;
    }
    feasible = isFeasible(vc, n, vc->num_cons, x.data(), vc->app_xLoBnds, vc->app_xUpBnds, feasibility_error,
                          vrnCommonFeasTol(vc), constraint_values.data(), vc->con_lobnds, vc->con_upbnds) != 0;
}

bool Solution::operator<(const treesearch::AbstractSolution &other) const
{
    const Solution &o = dynamic_cast<const Solution &>(other);
    if (feasible != o.feasible) return feasible;
    // Objectives are compared exactly. A tolerance here would make "equal" non-transitive and
    // break the strict weak order that sorted containers need.
    if (objective != o.objective) return vc->obj_goal == 0 ? objective < o.objective : objective > o.objective;
    return std::lexicographical_compare(x.begin(), x.end(), o.x.begin(), o.x.end(), lessNanLast);
}

void Solution::store(VR_context *target, bool final) const
{
    const int32_t n = target->num_vars;
    const int32_t m = target->num_cons;
    // Only as many values as both sides have are copied. Entries of the target beyond that are not
    // written here.
    const size_t nx = std::min(countOf(n), x.size());
    if (target->is_mip) {
        target->have_incumbent = 1;
        target->incumbent_obj = objective;
        if (n > 0) {
            vrn_malloc_double(target, &target->incumbent_x, n);
            std::copy_n(x.begin(), nx, target->incumbent_x);
        }
        // A new incumbent found during the search stops here, so the final-point fields keep their
        // earlier contents. Without is_mip, the final flag has no effect.
        if (!final) return;
    } else {
        // The runs of a multistart read the flag without a lock (their time
        // limit's code) while the clock thread stores.
        std::atomic_ref<int32_t>(target->ms_feasible_found).store(1);
    }
    target->obj_value = objective;
    if (n > 0) {
        // An existing buffer is reused, so it must already have room for n values.
        if (target->app_x == nullptr) vrn_malloc_double(target, &target->app_x, n);
        std::copy_n(x.begin(), nx, target->app_x);
    }
    if (m > 0) {
        if (target->con_values == nullptr) vrn_malloc_double(target, &target->con_values, m);
        std::copy_n(constraint_values.begin(), std::min(countOf(m), constraint_values.size()), target->con_values);
    }
    target->feas_error = feasibility_error;
    target->opt_error = optimality_error;
    target->opt_error_scale = optimality_error_scale;
}

// The sign is chosen so that a bound on the proper side gives a non-negative gap. Maximising with
// objective 90 and bound 100, the difference -10 becomes 10.
double compute_absolute_gap(const VR_context *vc, const Solution *incumbent, double bound)
{
    if (incumbent == nullptr) return DBL_MAX;
    const double gap = incumbent->objective - bound;
    return vc->obj_goal == 0 ? gap : -gap;
}

double compute_relative_gap(const VR_context *vc, const Solution *incumbent, double bound)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Comes before the null test, so a closed search reports 0 even when no incumbent was found.
    if ((vc->obj_goal == 0 && bound == inf) || (vc->obj_goal != 0 && bound == -inf)) return 0.0;
    if (incumbent == nullptr) return inf;
    // Must precede the next test: an objective and a bound that are both DBL_MAX give 0 here, not
    // infinity.
    if (incumbent->objective == bound) return 0.0;
    if (std::fabs(bound) >= DBL_MAX) return inf;
    // The floor of 1 avoids division by a tiny objective. Minimising, objective 200 and bound 190
    // give 10 / 200 = 0.05, while 0.5 and 0.4 give 0.1 / 1 = 0.1.
    return compute_absolute_gap(vc, incumbent, bound) / std::max(1.0, std::fabs(incumbent->objective));
}

}  // namespace vorano

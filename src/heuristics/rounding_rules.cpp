// The rounding rules (heuristics/rounding_rules.h).
#include "heuristics/rounding_rules.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/context.h"
#include "eval/eval.h"

namespace vorano {

namespace {

bool is_integer_kind(const VR_context *vc, int i) { return vc->var_types[i] == 1 || vc->var_types[i] == 2; }

// A negative count gives 0 here; cast directly, it would become a huge unsigned size.
size_t size_of(const VR_context *vc) { return vc->num_vars > 0 ? static_cast<size_t>(vc->num_vars) : 0; }

double tolerance(const VR_context *vc) { return vc->opt.mip_integer_tol; }

// Nearest integer, ties to even, under round-to-nearest set just now.
double near(double v)
{
    // nearbyint follows the current rounding mode, so a mode left by other code could otherwise
    // turn 2.5 into 3. With this call 2.5 gives 2 and 3.5 gives 4.
    std::fesetround(FE_TONEAREST);
    return std::nearbyint(v);
}

// The tolerance keeps a value just short of an integer from losing a whole unit: with 1e-6,
// down(2.9999999) is 3, and up(3.0000001) in the next function is 3 as well.
double down(double v, double tol) { return std::floor(v + tol); }
double up(double v, double tol) { return std::ceil(v - tol); }

// The bound moves of the initial pass and of the directional rules: one
// unit above floor(x + tol) when that lies below the rounded lower bound,
// one unit below ceil(x - tol) when that lies above the rounded upper
// bound. False when neither applies; *xf and *xc are set either way.
bool bound_move(const VR_context *vc, const double *x, int i, double *value, double *xf, double *xc)
{
    const double tol = tolerance(vc);
    *xf = std::floor(x[i] + tol);
    *xc = std::ceil(x[i] - tol);
    // With a lower bound of 5 and x = 2.3, the floor 2 lies below 5 and the value becomes 3. It
    // stays outside the bound, since the move is a single unit.
    if (*xf < std::floor(vc->app_xLoBnds[i] + tol)) {
        *value = *xf + 1.0;
        return true;
    }
    // The mirror case: with an upper bound of 7 and x = 9.6, the ceiling 10 lies above 7 and the
    // value becomes 9.
    if (*xc > std::ceil(vc->app_xUpBnds[i] - tol)) {
        *value = *xc - 1.0;
        return true;
    }
    // Here value is left untouched, so callers must supply their own.
    return false;
}

// The passes write through here so that value and flag change together. A value stored without its
// flag would be overwritten by the next pass.
void settle(RoundedPoint &point, size_t i, double value)
{
    point.values[i] = value;
    point.rounded[i] = 1;
}

// The flag is read just before each call, so a callback may settle its own variable during the
// walk. One that returns without settling leaves the variable for a later pass.
template <class Value>
void for_each_open(const VR_context *vc, RoundedPoint &point, Value value)
{
    const int n = vc->num_vars;
    for (int i = 0; i < n; ++i)
        if (point.rounded[static_cast<size_t>(i)] == 0) value(i);
}

enum class Trivial { Zero, One, Lower, Upper };

std::vector<double> trivial_point(const VR_context *vc, Trivial kind)
{
    const double tol = tolerance(vc);
    std::vector<double> result(size_of(vc), 0.0);
    // Variable types are not consulted: continuous variables get rounded bounds or targets too.
    for (size_t i = 0; i < result.size(); ++i) {
        const double lo = std::floor(vc->app_xLoBnds[i] + tol);
        const double hi = std::ceil(vc->app_xUpBnds[i] - tol);
        const double target = kind == Trivial::One ? 1.0 : 0.0;
        switch (kind) {
        case Trivial::Lower: result[i] = lo; break;
        case Trivial::Upper: result[i] = hi; break;
        // For target 0, rounded bounds 2 and 5 give 2, while -4 and -1 give -1, the end nearer to
        // the target in both cases.
        default: result[i] = lo <= target && target <= hi ? target : hi <= target ? hi : lo;
        }
    }
    return result;
}

std::vector<double> directional(const VR_context *vc, const double *x, bool rounding_up)
{
    std::vector<double> result(size_of(vc), 0.0);
    for (int i = 0; i < vc->num_vars; ++i) {
        // Starting from x[i] is what carries continuous variables through unchanged, as the
        // condition below stops at the type test for them.
        double value = x[i], xf = 0.0, xc = 0.0;
        if (is_integer_kind(vc, i) && !bound_move(vc, x, i, &value, &xf, &xc))
            value = rounding_up ? std::ceil(x[i]) : std::floor(x[i]);
        result[static_cast<size_t>(i)] = value;
    }
    return result;
}

// The point of a RoundedPoint rule; a failed coefficient pass gives none.
std::vector<double> finish(RoundedPoint &point, int coefficient_code = 0)
{
    if (coefficient_code != 0) return {};
    // The values are moved out, leaving the record unusable as a point, so this must be the last
    // step of a rule.
    return std::move(point.values);
}

}  // namespace

RoundedPoint make_rounded_point(const VR_context *vc, const double *x)
{
    RoundedPoint point;
    point.values.assign(size_of(vc), 0.0);
    point.rounded.assign(size_of(vc), 0);
    for (int i = 0; i < vc->num_vars; ++i) {
        const size_t k = static_cast<size_t>(i);
        // The bound test below comes before the integrality test, so an integral x outside its
        // bounds still moves: x = 2 with lower bound 5 becomes 3. Otherwise equal xf and xc mean x
        // is within tolerance of an integer: 3.0000001 gives 3 and 3 and is settled, while 2.4
        // gives 2 and 3 and stays open.
        double value = 0.0, xf = 0.0, xc = 0.0;
        if (!is_integer_kind(vc, i))
            settle(point, k, x[i]);
        else if (bound_move(vc, x, i, &value, &xf, &xc))
            settle(point, k, value);
        else if (xf == xc)
            settle(point, k, xc);
    }
    return point;
}

void round_pass_fractional(const VR_context *vc, const double *x, RoundedPoint &point, double threshold)
{
    for_each_open(vc, point, [&](int i) {
        const double r = near(x[i]);
        const double d = std::fabs(x[i] - r);
        // The distance to the nearest integer is at most 0.5, so a threshold of 1.5 accepts every
        // finite value. An infinite x gives a NaN difference, and the second test settles it too.
        // With 0.2, 3.15 becomes 3 and 3.4 stays open.
        if (d <= threshold || std::isnan(d)) settle(point, static_cast<size_t>(i), r);
    });
}

void round_pass_up(const VR_context *vc, const double *x, RoundedPoint &point)
{
    // Plain ceil suffices after make_rounded_point, which has already settled values within
    // tolerance of an integer; 3.0000001 does not reach this pass and cannot jump to 4.
    for_each_open(vc, point, [&](int i) { settle(point, static_cast<size_t>(i), std::ceil(x[i])); });
}

void round_pass_down(const VR_context *vc, const double *x, RoundedPoint &point)
{
    // As in the upward pass, values such as 2.9999999 were settled beforehand, so floor does not
    // take them down to 2.
    for_each_open(vc, point, [&](int i) { settle(point, static_cast<size_t>(i), std::floor(x[i])); });
}

void round_pass_random(const VR_context *vc, const double *x, RoundedPoint &point)
{
    const double tol = tolerance(vc);
    int64_t s = 0;
    // This first walk only sums and settles nothing, so the second one visits the same variables.
    for_each_open(vc, point, [&](int i) { s += i; });
    for_each_open(vc, point, [&](int i) {
        // With open indices 1, 2 and 4, s starts at 7: variable 1 goes down, s = 8 sends 2 up, and
        // s = 10 sends 4 up. The outcome depends on which variables are open, with no random
        // generator involved.
        settle(point, static_cast<size_t>(i), s % 2 == 0 ? up(x[i], tol) : down(x[i], tol));
        s += i;
    });
}

void round_pass_line_search(const VR_context *vc, const double *x, const double *y, RoundedPoint &point,
                            double threshold)
{
    const double tol = tolerance(vc);
    for_each_open(vc, point, [&](int i) {
        // A threshold of 0 skips nothing, because an absolute value is never below 0. A NaN
        // difference also fails this test and reaches near() below.
        if (std::fabs(y[i] - x[i]) < threshold) return;
        // For x = 2.6, y = 4 gives 2 and y = 1 gives 3.
        const double value = y[i] > x[i] ? down(x[i], tol) : y[i] < x[i] ? up(x[i], tol) : near(x[i]);
        settle(point, static_cast<size_t>(i), value);
    });
}

int round_pass_coefficient(VR_context *vc, const double *x, RoundedPoint &point)
{
    const size_t n = size_of(vc);
    const size_t m = vc->num_cons > 0 ? static_cast<size_t>(vc->num_cons) : 0;
    const size_t nnz = vc->jac_nnz > 0 ? static_cast<size_t>(vc->jac_nnz) : 0;
    // The extra element keeps data() pointing at real storage when a count is zero; the loops
    // below never read it.
    std::vector<double> c(m + 1, 0.0), gradient(n + 1, 0.0), jac(nnz + 1, 0.0);
    double objective = 0.0;
    int rc =
        callbackForFC(vc, 1, x, nullptr, &objective, c.data(), nullptr, nullptr, nullptr, nullptr, vc->user_params);
    // Only a negative code stops the pass here, whereas any nonzero code from the derivative
    // evaluation does. Both returns come before the first settle, so the point is unchanged on
    // failure.
    if (rc < 0) return rc;
    rc = evaluateGA(vc, x, nullptr, &objective, c.data(), gradient.data(), jac.data(), nullptr, nullptr, nullptr,
                    nullptr, nullptr, vc->user_params);
    if (rc != 0) return rc;

    // Dividing by the row's Euclidean norm makes votes independent of row scaling: coefficients 3
    // and 4 have norm 5 and count as 0.6 and 0.8.
    std::vector<double> norm(m, 0.0);
    for (size_t k = 0; k < nnz; ++k) norm[static_cast<size_t>(vc->jac_index_cons[k])] += jac[k] * jac[k];
    for (double &v : norm) v = std::sqrt(v);

    const double range = vc->opt.bndrange;
    std::vector<double> score(n, 0.0);
    for (size_t k = 0; k < nnz; ++k) {
        const size_t j = static_cast<size_t>(vc->jac_index_cons[k]);
        const size_t var = static_cast<size_t>(vc->jac_index_vars[k]);
        // The guard avoids 0/0 for a row of zeros, which would put NaN into the scores.
        const double w = norm[j] > 0.0 ? jac[k] / norm[j] : jac[k];
        const double lo = vc->con_lobnds[j], hi = vc->con_upbnds[j];
        // Bounds at or beyond the range count as absent. The margin is 1 percent of the bound but
        // at least 0.01: for a lower bound of 200, activities up to 202 count, and so do violated
        // rows, whose difference is negative.
        if (lo > -range && c[j] - lo <= 0.01 * std::fmax(1.0, std::fabs(lo))) score[var] += w;
        // For an equality row near its value both tests hold, and its two votes offset each other.
        if (hi < range && hi - c[j] <= 0.01 * std::fmax(1.0, std::fabs(hi))) score[var] -= w;
    }

    const double tol = tolerance(vc);
    for_each_open(vc, point, [&](int i) {
        // A positive score means that raising the variable moves the nearby rows, on balance, away
        // from their bounds. A variable absent from the Jacobian keeps score 0 and goes to the
        // nearest integer.
        const double s = score[static_cast<size_t>(i)];
        settle(point, static_cast<size_t>(i), s > 0.0 ? up(x[i], tol) : s < 0.0 ? down(x[i], tol) : near(x[i]));
    });
    return 0;
}

std::vector<double> trivial_point_0(const VR_context *vc) { return trivial_point(vc, Trivial::Zero); }
std::vector<double> trivial_point_1(const VR_context *vc) { return trivial_point(vc, Trivial::One); }
std::vector<double> trivial_point_lower_bound(const VR_context *vc) { return trivial_point(vc, Trivial::Lower); }
std::vector<double> trivial_point_upper_bound(const VR_context *vc) { return trivial_point(vc, Trivial::Upper); }

std::vector<double> round_point_down(const VR_context *vc, const double *x) { return directional(vc, x, false); }
std::vector<double> round_point_up(const VR_context *vc, const double *x) { return directional(vc, x, true); }

std::vector<double> round_point_fractional(const VR_context *vc, const double *x)
{
    RoundedPoint point = make_rounded_point(vc, x);
    round_pass_fractional(vc, x, point, 1.5);
    return finish(point);
}

std::vector<double> round_point_coefficient(VR_context *vc, const double *x)
{
    RoundedPoint point = make_rounded_point(vc, x);
    const int rc = round_pass_coefficient(vc, x, point);
    return finish(point, rc);
}

std::vector<double> round_point_random(const VR_context *vc, const double *x)
{
    RoundedPoint point = make_rounded_point(vc, x);
    round_pass_random(vc, x, point);
    return finish(point);
}

std::vector<double> round_point_fractional_up(const VR_context *vc, const double *x, double threshold)
{
    RoundedPoint point = make_rounded_point(vc, x);
    round_pass_fractional(vc, x, point, threshold);
    // This pass settles everything still open, so it has to come second. With threshold 0.2, 3.15
    // is already 3 and only values such as 3.4 go up to 4.
    round_pass_up(vc, x, point);
    return finish(point);
}

std::vector<double> round_point_fractional_down(const VR_context *vc, const double *x, double threshold)
{
    RoundedPoint point = make_rounded_point(vc, x);
    round_pass_fractional(vc, x, point, threshold);
    // With threshold 0.2, 3.85 has become 4 by now, and 3.4 goes down to 3.
    round_pass_down(vc, x, point);
    return finish(point);
}

std::vector<double> round_point_fractional_coefficient(VR_context *vc, const double *x)
{
    RoundedPoint point = make_rounded_point(vc, x);
    round_pass_fractional(vc, x, point, 0.2);
    // The rows are evaluated at x itself, not at the partly rounded point.
    const int rc = round_pass_coefficient(vc, x, point);
    return finish(point, rc);
}

std::vector<double> round_point_fractional_random(const VR_context *vc, const double *x)
{
    RoundedPoint point = make_rounded_point(vc, x);
    round_pass_fractional(vc, x, point, 0.2);
    // The index sum covers just the variables the fractional pass left open, so that pass also
    // influences which way each remaining one goes.
    round_pass_random(vc, x, point);
    return finish(point);
}

std::vector<double> round_point_line_search(const VR_context *vc, const double *x, const double *y)
{
    RoundedPoint point = make_rounded_point(vc, x);
    round_pass_line_search(vc, x, y, point, 0.0);
    return finish(point);
}

std::vector<double> round_point_line_search_fractional_coefficient(VR_context *vc, const double *x, const double *y)
{
    RoundedPoint point = make_rounded_point(vc, x);
    // The line search goes first and can override closeness: x = 2.9 with y = 3.5 goes down to 2.
    // With y = 3.0 the difference is under 0.4, and the fractional pass gives 3. For x = 2.6 and y
    // = 2.8 both leave it to the coefficient pass.
    round_pass_line_search(vc, x, y, point, 0.4);
    round_pass_fractional(vc, x, point, 0.2);
    const int rc = round_pass_coefficient(vc, x, point);
    return finish(point, rc);
}

std::vector<double> round_point_by_tag(VR_context *vc, const char *tag, const double *x, const double *y)
{
    struct TagRule {
        const char *tag;
        std::vector<double> (*rule)(VR_context *, const double *, const double *);
    };
    // Lambdas without captures convert to plain function pointers, which gives rules with
    // different parameters one common type. Only LRDG and LFCR read y, and the four TRV tags read
    // neither point.
    static constexpr TagRule kRules[] = {
        {"TRV0", [](VR_context *v, const double *, const double *) { return trivial_point_0(v); }},
        {"TRV1", [](VR_context *v, const double *, const double *) { return trivial_point_1(v); }},
        {"TRVL", [](VR_context *v, const double *, const double *) { return trivial_point_lower_bound(v); }},
        {"TRVU", [](VR_context *v, const double *, const double *) { return trivial_point_upper_bound(v); }},
        {"DRDG", [](VR_context *v, const double *p, const double *) { return round_point_down(v, p); }},
        {"URDG", [](VR_context *v, const double *p, const double *) { return round_point_up(v, p); }},
        {"FRDG", [](VR_context *v, const double *p, const double *) { return round_point_fractional(v, p); }},
        {"CRDG", [](VR_context *v, const double *p, const double *) { return round_point_coefficient(v, p); }},
        {"LRDG", [](VR_context *v, const double *p, const double *r) { return round_point_line_search(v, p, r); }},
        {"RRDG", [](VR_context *v, const double *p, const double *) { return round_point_random(v, p); }},
        {"FCRD",
         [](VR_context *v, const double *p, const double *) { return round_point_fractional_coefficient(v, p); }},
        {"FRRD", [](VR_context *v, const double *p, const double *) { return round_point_fractional_random(v, p); }},
        {"LFCR", [](VR_context *v, const double *p,
                    const double *r) { return round_point_line_search_fractional_coefficient(v, p, r); }},
    };
    // strcmp must not receive a null pointer, so this check comes before the search, which matches
    // whole tags with case.
    if (tag == nullptr) return {};
    for (const TagRule &row : kRules)
        if (std::strcmp(row.tag, tag) == 0) return row.rule(vc, x, y);
    return {};
}

}  // namespace vorano

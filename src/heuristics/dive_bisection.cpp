// The bisection of dichotomic rounding (heuristics/dive_bisection.h).
#include "heuristics/dive_bisection.h"

#include "core/context.h"
#include "heuristics/rounding_rules.h"

#include <utility>

namespace vorano {

namespace {

// Equal in every integer and binary variable (a NaN is unequal).
bool same_integers(const VR_context *vc, const std::vector<double> &a, const std::vector<double> &b)
{
    for (int j = 0; j < vc->num_vars; ++j) {
        if (vc->var_types[j] != 1 && vc->var_types[j] != 2) continue;
        const auto k = static_cast<size_t>(j);
        // A point too short to hold variable j counts as different.
        if (k >= a.size() || k >= b.size() || !(a[k] == b[k])) return false;
    }
    return true;
}

}  // namespace

std::vector<double> dichotomic_round(const VR_context *vc, const double *x, int direction, double threshold)
{
    return direction == kDichotomicUp ? round_point_fractional_up(vc, x, threshold)
                                      : round_point_fractional_down(vc, x, threshold);
}

// Keeps P_lo feasible and P_hi infeasible while halving [lo, hi], and calls the probe only for an
// integer assignment that differs from both.
long long dichotomic_search(const VR_context *vc, const double *x0, int direction,
                            const std::function<bool(const std::vector<double> &point)> &probe)
{
    long long probes = 0;
    auto tried = [&](const std::vector<double> &point) {
        ++probes;
        return probe(point);
    };
    double lo = 0.0;
    std::vector<double> p_lo = dichotomic_round(vc, x0, direction, lo);
    if (!tried(p_lo)) return probes;
    double hi = 0.5;
    std::vector<double> p_hi = dichotomic_round(vc, x0, direction, hi);
    if (tried(p_hi)) return probes;
    // A new point replaces an end only if it differs from both, so this test can fail only on its
    // first check; after that the loop ends through the midpoint exit.
    while (!same_integers(vc, p_lo, p_hi)) {
        const double mid = (lo + hi) * 0.5;
        // Between neighbouring doubles the midpoint rounds to an end; without this exit the bounds
        // would stop moving and the loop would not finish.
        if (mid == lo || mid == hi) break;
        std::vector<double> p = dichotomic_round(vc, x0, direction, mid);
        // Only the threshold moves here, since solving the same integer values again would tell
        // nothing new.
        if (same_integers(vc, p, p_lo)) {
            lo = mid;
        } else if (same_integers(vc, p, p_hi)) {
            hi = mid;
        } else if (tried(p)) {
            lo = mid;
            p_lo = std::move(p);
        } else {
            hi = mid;
            p_hi = std::move(p);
        }
    }
    return probes;
}

}  // namespace vorano

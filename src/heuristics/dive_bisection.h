// The bisection of dichotomic rounding, without the task engine: from a
// point x0 (the root relaxation's solution) it looks for a threshold t in
// [0, 0.5] whose rounding leaves a feasible continuous problem. round(x0, t)
// sends every integer or binary variable within t of an integer to that
// integer and the others up (direction up, round_point_fractional_up) or
// down (any other direction, round_point_fractional_down): t = 0 pushes every
// fractional variable the task's way, t = 0.5 is nearest-integer rounding.
//
// The search, with probe(P) the caller's fixed-integer solve of P (true
// when feasible; the caller keeps its solution):
//   1. P_lo = round(x0, 0): not feasible ends the search (one probe).
//   2. P_hi = round(x0, 0.5): feasible ends it (two probes).
//   3. While P_lo and P_hi differ in some integer or binary variable: mid =
//      (lo + hi) / 2, leaving when it equals an end; P = round(x0, mid);
//      equal to P_lo in the integer variables: lo = mid, equal to P_hi: hi =
//      mid, both without a probe; else probe(P) true: lo = mid, P_lo = P;
//      false: hi = mid, P_hi = P.
// P_lo always holds a point found feasible and P_hi one found infeasible.
// The roundings are taken on vc (types, bounds, mip_integer_tol), which is
// only read.
#pragma once

#include <functional>
#include <vector>

struct VR_context;

namespace vorano {

enum DichotomicDirection : int { kDichotomicUp = 0, kDichotomicDown = 1 };

// round(x, threshold) of the direction.
std::vector<double> dichotomic_round(const VR_context *vc, const double *x, int direction, double threshold);

// Runs the search; returns the number of probes made.
long long dichotomic_search(const VR_context *vc, const double *x0, int direction,
                            const std::function<bool(const std::vector<double> &point)> &probe);

}  // namespace vorano

// The mixed-integer benchmark's verdict on a returned point, computed here
// from the first-derivative reader's view of the file, not taken from the
// solver: the objective at the point, the largest scaled violation of a
// bound or row, the largest distance of an integer variable to an integer,
// and where the objective stands against the published optimum.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "../../tests/common/nlp_problems.h"
#include "judge.h"

namespace nlbench {

// The relative gap a solved run must close: the default of the solvers'
// mixed-integer stopping test, relative to max(1, |optimum|).
constexpr double kMinlpGapRel = 1e-4;
// A returned point is feasible within this scaled violation: the peer's
// default stopping test allows 1e-4 unscaled.
constexpr double kMinlpFeasTol = 1e-5;
// An integer variable is integral within this distance.
constexpr double kIntegralTol = 1e-5;

enum class MinlpOutcome {
    Reached,     // feasible, integral, within the gap of the published optimum
    Above,       // feasible and integral, worse than the optimum beyond the gap
    Better,      // feasible and integral, better than the published optimum beyond the gap
    Infeasible,  // a point that violates a bound, a row or integrality
    NoPoint,     // no point returned
};

inline const char *minlpOutcomeName(MinlpOutcome o)
{
    switch (o) {
    case MinlpOutcome::Reached: return "reached";
    case MinlpOutcome::Above: return "above";
    case MinlpOutcome::Better: return "better";
    case MinlpOutcome::Infeasible: return "infeasible";
    case MinlpOutcome::NoPoint: return "no-point";
    }
    return "no-point";
}

struct MinlpVerdict {
    double objective = NAN;
    double violation = INFINITY;
    double integrality = INFINITY;
    MinlpOutcome outcome = MinlpOutcome::NoPoint;
};

// types: one a variable, nonzero for integer and binary ones. fStar in the
// model's sense.
inline MinlpVerdict judgeMinlp(const vrtest::NlpProblem &p, const std::vector<int> &types, bool maximize, double fStar,
                               const std::vector<double> &x)
{
    MinlpVerdict v;
    if (x.size() != static_cast<size_t>(p.n) || p.n == 0) return v;
    for (double xj : x)
        if (!std::isfinite(xj)) return v;
    v.outcome = MinlpOutcome::Infeasible;
    std::vector<double> c(static_cast<size_t>(p.m));
    v.objective = p.f(x.data());
    if (p.m > 0) p.c(x.data(), c.data());
    double viol = std::isfinite(v.objective) ? 0.0 : INFINITY, frac = 0.0;
    for (int j = 0; j < p.n; ++j) {
        const size_t u = static_cast<size_t>(j);
        viol = std::max(viol, detail::scaledViolation(x[u], p.xLo[u], p.xUp[u]));
        if (u < types.size() && types[u] != 0) frac = std::max(frac, std::fabs(x[u] - std::round(x[u])));
    }
    for (int i = 0; i < p.m; ++i) {
        const size_t u = static_cast<size_t>(i);
        viol = std::max(viol, detail::scaledViolation(c[u], p.cLo[u], p.cUp[u]));
    }
    v.violation = viol;
    v.integrality = frac;
    if (!(viol <= kMinlpFeasTol && frac <= kIntegralTol)) return v;
    const double excess = (maximize ? -1.0 : 1.0) * (v.objective - fStar);
    const double gap = kMinlpGapRel * std::max(1.0, std::fabs(fStar));
    v.outcome = excess < -gap ? MinlpOutcome::Better : (excess <= gap ? MinlpOutcome::Reached : MinlpOutcome::Above);
    return v;
}

}  // namespace nlbench

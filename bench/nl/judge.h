// The benchmark's own verdict on a solver's answer, which never trusts the
// solver's claim: bound and constraint violation at the returned point,
// the objective there against a known optimum, and otherwise a first-order
// check with multipliers computed here by least squares (LAPACK) on the
// constraints and bounds active at the point. Then the tally of a solver's
// runs over a collection.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../../tests/common/nlp_problems.h"

extern "C" void dgelsd_(const int *m, const int *n, const int *nrhs, double *a, const int *lda, double *b,
                        const int *ldb, double *s, const double *rcond, int *rank, double *work, const int *lwork,
                        int *iwork, int *info);

namespace nlbench {

// Violation of a bound or constraint, scaled by max(1, |bound|).
constexpr double kFeasTol = 1e-6;
// Objective at the returned point against the known optimum, relative to max(1, |optimum|).
constexpr double kObjTol = 1e-6;
// A bound or constraint may carry a multiplier within this distance of its
// side (scaled as the violation); its distance times the multiplier counts
// as complementarity error.
constexpr double kActiveTol = 1e-4;
// First-order residual (stationarity with the least-squares multipliers and
// complementarity), relative to max(1, |gradient|).
constexpr double kStationTol = 1e-6;

struct Verdict {
    bool evaluated = false;  // f and c could be evaluated at the point
    double objective = NAN;
    double violation = INFINITY;
    double stationarity = INFINITY;
    bool feasible = false;
    bool atOptimum = false;  // within kObjTol of the known optimum
    bool stationary = false;
};

namespace detail {

inline double scaledViolation(double v, double lo, double up)
{
    if (std::isnan(v)) return INFINITY;
    double worst = 0.0;
    if (lo > -vrtest::kNlpInf) worst = std::max(worst, (lo - v) / std::max(1.0, std::fabs(lo)));
    if (up < vrtest::kNlpInf) worst = std::max(worst, (v - up) / std::max(1.0, std::fabs(up)));
    return worst;
}

// Which side of lo <= v <= up is active: bit 1 lower, bit 2 upper.
inline int activeSides(double v, double lo, double up)
{
    int sides = 0;
    if (lo > -vrtest::kNlpInf && v - lo <= kActiveTol * std::max(1.0, std::fabs(lo))) sides |= 1;
    if (up < vrtest::kNlpInf && up - v <= kActiveTol * std::max(1.0, std::fabs(up))) sides |= 2;
    return sides;
}

// Minimum-norm least squares: min |A y - b| for A of rows x cols (column
// major); y has cols entries. False when LAPACK fails.
inline bool leastSquares(int rows, int cols, std::vector<double> A, const std::vector<double> &b, std::vector<double> &y)
{
    y.assign(static_cast<size_t>(cols), 0.0);
    if (cols == 0) return true;
    const int ldb = std::max(rows, cols), nrhs = 1;
    std::vector<double> rhs(static_cast<size_t>(ldb), 0.0);
    std::copy(b.begin(), b.end(), rhs.begin());
    std::vector<double> sv(static_cast<size_t>(std::min(rows, cols)));
    const double rcond = 1e-12;
    int rank = 0, info = 0, lwork = -1;
    double query = 0.0;
    int iquery = 0;
    const int lda = std::max(1, rows);
    dgelsd_(&rows, &cols, &nrhs, A.data(), &lda, rhs.data(), &ldb, sv.data(), &rcond, &rank, &query, &lwork, &iquery,
            &info);
    if (info != 0) return false;
    lwork = static_cast<int>(query) + 1;
    std::vector<double> work(static_cast<size_t>(lwork));
    std::vector<int> iwork(static_cast<size_t>(std::max(1, iquery)) + 1);
    dgelsd_(&rows, &cols, &nrhs, A.data(), &lda, rhs.data(), &ldb, sv.data(), &rcond, &rank, work.data(), &lwork,
            iwork.data(), &info);
    if (info != 0) return false;
    std::copy(rhs.begin(), rhs.begin() + cols, y.begin());
    return true;
}

}  // namespace detail

// Nonnegative least squares (Lawson and Hanson): min |A y - b|, y >= 0,
// A of rows x cols column major; the unconstrained fits on the passive set
// are minimum-norm (detail::leastSquares). The passive set starts from
// `start` (columns whose fit there is positive), so a good guess saves most
// of the steps. False when LAPACK fails.
inline bool nonnegativeLeastSquares(int rows, int cols, const std::vector<double> &A, const std::vector<double> &b,
                                    std::vector<double> &y, std::vector<bool> passive = {})
{
    const size_t nr = static_cast<size_t>(rows);
    y.assign(static_cast<size_t>(cols), 0.0);
    passive.resize(static_cast<size_t>(cols), false);
    auto residual = [&](const std::vector<double> &v) {
        std::vector<double> r = b;
        for (int k = 0; k < cols; ++k)
            if (v[static_cast<size_t>(k)] != 0.0)
                for (size_t i = 0; i < nr; ++i) r[i] -= A[static_cast<size_t>(k) * nr + i] * v[static_cast<size_t>(k)];
        return r;
    };
    // The fit on the passive set, zero elsewhere.
    auto passiveFit = [&](std::vector<double> &z) {
        std::vector<int> idx;
        for (int k = 0; k < cols; ++k)
            if (passive[static_cast<size_t>(k)]) idx.push_back(k);
        std::vector<double> sub(nr * idx.size()), zs;
        for (size_t q = 0; q < idx.size(); ++q)
            std::copy(A.begin() + static_cast<long>(static_cast<size_t>(idx[q]) * nr),
                      A.begin() + static_cast<long>((static_cast<size_t>(idx[q]) + 1) * nr),
                      sub.begin() + static_cast<long>(q * nr));
        if (!detail::leastSquares(rows, static_cast<int>(idx.size()), sub, b, zs)) return false;
        z.assign(static_cast<size_t>(cols), 0.0);
        for (size_t q = 0; q < idx.size(); ++q) z[static_cast<size_t>(idx[q])] = zs[q];
        return true;
    };
    // A feasible start: drop the columns whose fit is not positive until
    // every remaining one is.
    for (int round = 0; round <= cols; ++round) {
        std::vector<double> z;
        if (!passiveFit(z)) return false;
        bool dropped = false;
        for (int k = 0; k < cols; ++k) {
            const size_t u = static_cast<size_t>(k);
            if (passive[u] && z[u] <= 0.0) {
                passive[u] = false;
                dropped = true;
            }
        }
        if (!dropped) {
            y = z;
            break;
        }
    }
    double bNorm = 0.0;
    for (double v : b) bNorm = std::max(bNorm, std::fabs(v));
    const double tiny = 1e-14 * std::max(1.0, bNorm);
    for (int outer = 0; outer < 3 * cols + 10; ++outer) {
        const std::vector<double> r = residual(y);
        int best = -1;
        double bestW = tiny;
        for (int k = 0; k < cols; ++k) {
            if (passive[static_cast<size_t>(k)]) continue;
            double w = 0.0;
            for (size_t i = 0; i < nr; ++i) w += A[static_cast<size_t>(k) * nr + i] * r[i];
            if (w > bestW) {
                bestW = w;
                best = k;
            }
        }
        if (best < 0) return true;
        passive[static_cast<size_t>(best)] = true;
        std::vector<double> z;
        for (int inner = 0; inner <= cols; ++inner) {
            if (!passiveFit(z)) return false;
            double alpha = 1.0;
            bool clipped = false;
            for (int k = 0; k < cols; ++k) {
                const size_t u = static_cast<size_t>(k);
                if (passive[u] && z[u] <= 0.0) {
                    const double d = y[u] - z[u];
                    alpha = std::min(alpha, d > 0 ? y[u] / d : 0.0);
                    clipped = true;
                }
            }
            if (!clipped) break;
            for (int k = 0; k < cols; ++k) {
                const size_t u = static_cast<size_t>(k);
                y[u] += alpha * (z[u] - y[u]);
                if (passive[u] && y[u] <= tiny) {
                    passive[u] = false;
                    y[u] = 0.0;
                }
            }
        }
        y = z;
        for (double &v : y) v = std::max(v, 0.0);
    }
    return true;
}

// The first-order residual at x (objective sense by `maximize`): the
// gradient of the minimised objective fitted by the gradients of the
// constraints and bounds within kActiveTol of a side, with multipliers of
// the right sign (>= 0 at a lower side, <= 0 at an upper side) computed by
// nonnegative least squares. The result is the larger of the fit's
// residual and the complementarity (multiplier times distance to its side),
// relative to max(1, |gradient|).
inline double stationarity(const vrtest::NlpProblem &p, bool maximize, const double *x, const std::vector<double> &c)
{
    const int n = p.n;
    const size_t nn = static_cast<size_t>(n);
    std::vector<double> g(nn), J(p.jacRow.size());
    p.grad(x, g.data());
    if (p.m > 0) p.jac(x, J.data());
    double gNorm = 0.0;
    for (double &v : g) {
        if (maximize) v = -v;
        if (!std::isfinite(v)) return INFINITY;
        gNorm = std::max(gNorm, std::fabs(v));
    }
    for (double v : J)
        if (!std::isfinite(v)) return INFINITY;
    // Columns oriented so that every multiplier is nonnegative: +a at a
    // lower side, -a at an upper side; gap: the distance to the side.
    std::vector<double> A;
    std::vector<double> gap;
    auto addSides = [&](double v, double lo, double up, const std::vector<double> &a) {
        const int sides = detail::activeSides(v, lo, up);
        for (int side = 1; side <= 2; ++side) {
            if (!(sides & side)) continue;
            const double sign = side == 1 ? 1.0 : -1.0;
            for (double ai : a) A.push_back(sign * ai);
            gap.push_back(std::max(0.0, side == 1 ? v - lo : up - v));
        }
    };
    std::vector<double> a(nn, 0.0);
    for (int j = 0; j < n; ++j) {
        const size_t u = static_cast<size_t>(j);
        a[u] = 1.0;
        addSides(x[j], p.xLo[u], p.xUp[u], a);
        a[u] = 0.0;
    }
    std::vector<std::vector<double>> rowGrad(static_cast<size_t>(p.m));
    for (size_t k = 0; k < J.size(); ++k) {
        std::vector<double> &row = rowGrad[static_cast<size_t>(p.jacRow[k])];
        if (row.empty()) row.assign(nn, 0.0);
        row[static_cast<size_t>(p.jacCol[k])] += J[k];
    }
    for (int i = 0; i < p.m; ++i) {
        const size_t u = static_cast<size_t>(i);
        if (rowGrad[u].empty()) rowGrad[u].assign(nn, 0.0);
        addSides(c[u], p.cLo[u], p.cUp[u], rowGrad[u]);
        rowGrad[u].clear();
        rowGrad[u].shrink_to_fit();
    }
    const int cols = static_cast<int>(gap.size());
    // The fit with free signs first: when even it leaves too much, or its
    // multipliers already have the right signs, it decides alone.
    std::vector<double> y;
    if (!detail::leastSquares(n, cols, A, g, y)) return INFINITY;
    std::vector<bool> positive(static_cast<size_t>(cols));
    bool signsRight = true;
    for (int k = 0; k < cols; ++k) {
        positive[static_cast<size_t>(k)] = y[static_cast<size_t>(k)] > 0.0;
        signsRight = signsRight && y[static_cast<size_t>(k)] >= 0.0;
    }
    {
        std::vector<double> r = g;
        for (int k = 0; k < cols; ++k)
            for (size_t i = 0; i < nn; ++i) r[i] -= A[static_cast<size_t>(k) * nn + i] * y[static_cast<size_t>(k)];
        double worst = 0.0;
        for (double v : r) worst = std::max(worst, std::fabs(v));
        if (worst > kStationTol * std::max(1.0, gNorm)) return worst / std::max(1.0, gNorm);
    }
    if (!signsRight && !nonnegativeLeastSquares(n, cols, A, g, y, positive)) return INFINITY;
    std::vector<double> r = g;
    double worst = 0.0;
    for (int k = 0; k < cols; ++k) {
        const size_t u = static_cast<size_t>(k);
        if (y[u] == 0.0) continue;
        for (size_t i = 0; i < nn; ++i) r[i] -= A[u * nn + i] * y[u];
        worst = std::max(worst, y[u] * gap[u]);
    }
    for (double v : r) worst = std::max(worst, std::fabs(v));
    return worst / std::max(1.0, gNorm);
}

// fStar: the known optimal value in the model's sense, NaN when none.
inline Verdict judge(const vrtest::NlpProblem &p, bool maximize, double fStar, const std::vector<double> &x)
{
    Verdict v;
    if (x.size() != static_cast<size_t>(p.n)) return v;
    for (double xj : x)
        if (!std::isfinite(xj)) return v;
    std::vector<double> c(static_cast<size_t>(p.m));
    v.objective = p.f(x.data());
    if (p.m > 0) p.c(x.data(), c.data());
    v.evaluated = std::isfinite(v.objective);
    for (double ci : c) v.evaluated = v.evaluated && std::isfinite(ci);
    if (!v.evaluated) return v;
    double viol = 0.0;
    for (int j = 0; j < p.n; ++j) {
        const size_t u = static_cast<size_t>(j);
        viol = std::max(viol, detail::scaledViolation(x[u], p.xLo[u], p.xUp[u]));
    }
    for (int i = 0; i < p.m; ++i) {
        const size_t u = static_cast<size_t>(i);
        viol = std::max(viol, detail::scaledViolation(c[u], p.cLo[u], p.cUp[u]));
    }
    v.violation = viol;
    v.feasible = viol <= kFeasTol;
    if (std::isfinite(fStar)) v.atOptimum = v.feasible && std::fabs(v.objective - fStar) <= kObjTol * std::max(1.0, std::fabs(fStar));
    v.stationarity = stationarity(p, maximize, x.data(), c);
    v.stationary = v.feasible && v.stationarity <= kStationTol;
    return v;
}

// ---- the tally of a solver's runs ----------------------------------------------

enum class Claim { Optimal, Infeasible, TimeLimit, Other };

enum class Outcome {
    Optimum,     // at the known optimum
    Stationary,  // no known optimum: feasible and first-order stationary
    OtherLocal,  // known optimum not reached, but feasible and stationary
    Unverified,  // the check refutes the point
    Timeout,
    Crash,
    NotRead,    // the file could not be read
    Unchecked,  // the check itself ran out of time
};

inline const char *outcomeName(Outcome o)
{
    switch (o) {
    case Outcome::Optimum: return "optimum";
    case Outcome::Stationary: return "stationary";
    case Outcome::OtherLocal: return "other-local";
    case Outcome::Unverified: return "unverified";
    case Outcome::Timeout: return "timeout";
    case Outcome::Crash: return "crash";
    case Outcome::NotRead: return "not-read";
    case Outcome::Unchecked: return "unchecked";
    }
    return "?";
}

inline const char *claimName(Claim c)
{
    switch (c) {
    case Claim::Optimal: return "optimal";
    case Claim::Infeasible: return "infeasible";
    case Claim::TimeLimit: return "time-limit";
    case Claim::Other: return "other";
    }
    return "?";
}

// A run that ended with an answer: its outcome from the verdict.
inline Outcome outcomeOf(const Verdict &v, Claim claim, bool optimumKnown)
{
    if (claim == Claim::TimeLimit) return Outcome::Timeout;
    if (v.atOptimum) return Outcome::Optimum;
    if (v.stationary) return optimumKnown ? Outcome::OtherLocal : Outcome::Stationary;
    return Outcome::Unverified;
}

struct Tally {
    int runs = 0;
    int solved = 0;             // claimed optimal, and at the known optimum or stationary
    int otherLocal = 0;         // claimed optimal at another stationary point
    int falseClaims = 0;        // claimed optimal, refuted by the check
    int infeasibleClaims = 0;   // claimed infeasible though a feasible optimum is known
    int timeouts = 0;
    int crashes = 0;
    int notRead = 0;
    int unchecked = 0;
};

inline void count(Tally &t, Claim claim, Outcome o, bool optimumKnown)
{
    ++t.runs;
    const bool claimed = claim == Claim::Optimal;
    if (claimed && (o == Outcome::Optimum || o == Outcome::Stationary)) ++t.solved;
    if (claimed && o == Outcome::OtherLocal) ++t.otherLocal;
    if (claimed && o == Outcome::Unverified) ++t.falseClaims;
    if (claim == Claim::Infeasible && optimumKnown) ++t.infeasibleClaims;
    if (o == Outcome::Timeout) ++t.timeouts;
    if (o == Outcome::Crash) ++t.crashes;
    if (o == Outcome::NotRead) ++t.notRead;
    if (o == Outcome::Unchecked) ++t.unchecked;
}

// Shifted geometric mean: exp(mean(log(t + shift))) - shift.
inline double shiftedGeomean(const std::vector<double> &t, double shift)
{
    if (t.empty()) return NAN;
    double s = 0.0;
    for (double v : t) s += std::log(v + shift);
    return std::exp(s / static_cast<double>(t.size())) - shift;
}

inline double median(std::vector<double> v)
{
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const size_t k = v.size() / 2;
    return v.size() % 2 ? v[k] : 0.5 * (v[k - 1] + v[k]);
}

}  // namespace nlbench

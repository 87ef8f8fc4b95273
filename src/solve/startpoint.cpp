/*
 * Generates, shifts, projects and repairs start points, mostly in vc->app_x, where the evaluations
 * take the point from. Candidates are scored by one merit value and compete through the best-point
 * store: a winner is saved there, and a loser is undone by copying the stored point, multipliers
 * and function values back. The consensus method averages the moves that violated constraints ask
 * for; the restart path and the initial strategy both run it and then project the result into the
 * bounds. Random seeds set here come from an option or the restart count, so a repeated solve
 * draws the same numbers.
 */
#include "solve/startpoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_compare.h"
#include "core/util_misc.h"
#include "core/util_work.h"

#include "eval/eval.h"
#include "eval/measures.h"
#include "eval/scaling.h"
#include "solve/solve_init.h"

namespace {

// Passed to equalFloats when restartNewStartPoint decides that a variable's tight bounds coincide
// and it must not be perturbed.
constexpr double kEqualTol = 4.440892098500626e-16;  // 2^-51

// With an algorithm_used outside this pair and the interior pair below, both predicates are false,
// and enforceVarBounds without force then clips to the bndrange box alone.
bool activeSetAlgorithm(const VR_context *vc)
{
    return vc->algorithm_used == VR_ALG_ACT_CG || vc->algorithm_used == VR_ALG_ACT_SQP;
}
bool interiorAlgorithm(const VR_context *vc)
{
    return vc->algorithm_used == VR_ALG_BAR_DIRECT || vc->algorithm_used == VR_ALG_BAR_CG;
}

// Maps one draw u in [0, 1) and a proposed value v to a value that suits the bounds l and h. The
// active-set rule accepts points on a bound, so it clamps; the other rules keep a distance from
// the bounds. A variable without finite bounds gets v unchanged.
double generatedValue(const VR_context *vc, double u, double v, double l, double h, int placement, bool activeRule)
{
    const double R = vc->opt.bndrange;
    const bool loFinite = l > -R, upFinite = h < R;
    if (!loFinite && upFinite) {
        if (activeRule) return placement == VRN_PLACE_NEARBND ? h : std::min(v, h);
        // The cap h - 2 + u lies between 1 and 2 below the bound, and the draw varies the
        // distance. The lower-bound case further down mirrors this.
        if (placement != VRN_PLACE_NEARBND) return std::min(v, h - 2.0 + u);
        // Ten percent of a large bound outweighs the fixed gap: h = 100 gives 90, whereas h = 5
        // with u = 0.5 gives min(4.5, 3.5) = 3.5. For negative h the factor is 1.1, so that the
        // value still moves down, as from -100 to -110.
        if (h >= 1.0) return std::min(0.9 * h, h - 2.0 + u);
        if (h <= -1.0) return std::min(1.1 * h, h - 2.0 + u);
        return h - 2.0 + u;
    }
    if (loFinite && !upFinite) {
        if (activeRule) return placement == VRN_PLACE_NEARBND ? l : std::max(v, l);
        if (placement != VRN_PLACE_NEARBND) return std::max(v, l + 2.0 - u);
        if (l >= 1.0) return std::max(1.1 * l, l + 2.0 - u);
        if (l <= -1.0) return std::max(0.9 * l, l + 2.0 - u);
        return l + 2.0 - u;
    }
    if (loFinite && upFinite) {
        // Equal or crossed bounds leave no interior, so the lower one is taken before any width is
        // computed.
        if (l >= h) return l;
        if (activeRule) return std::min(std::max(v, l), h);
        const double w = h - l, m = 0.5 * (l + h);
        // The spread around the midpoint is the smaller of 2 and three quarters of the width, so
        // the value stays strictly inside. For l = 0 and h = 1 it falls in [0.125, 0.875).
        if (w <= 10.0) return 0.75 * w >= 2.0 ? m + 2.0 * (u - 0.5) : m + 0.75 * w * (u - 0.5);
        // For widths above 10, c is v pushed at least 1 away from both bounds.
        const double c = std::max(std::min(v, h - 2.0 + u), l + 2.0 - u);
        if (placement == VRN_PLACE_CONVEX) return c;
        const double y = m + u;
        // The midpoint is dropped when it is huge compared with c. With u = v = 0.5, bounds 0 and
        // 100 give 50.5, but 0 and 1e6 give c = 1.5, because 500000.5 exceeds both 10000 and 15.
        return std::fabs(y) > 10000.0 && std::fabs(y) > 10.0 * std::fabs(c) ? c : y;
    }
    return v;
}

}  // namespace

// The large weight makes feasibility dominate: an error of 1e-3 adds 1000, so with objective 5 the
// merit is 1005 when minimising.
double vrnStartMerit(const VR_context *vc, double obj, double feasErr)
{
    return 1e6 * feasErr + (vc->obj_goal == 1 ? -obj : obj);
}

void chooseInitialX(VR_context *vc, uint32_t *rngState, int replace, int anyAlgorithm, int placement,
                    const double *lo, const double *up, double *x)
{
    const bool activeRule = activeSetAlgorithm(vc) && anyAlgorithm == 0;
    for (int32_t i = 0; i < vc->num_vars; ++i) {
        // Drawn before the bounds are looked at, so fixed variables use up a number too and the
        // sequence depends on the index alone.
        const double u = genRanNum(rngState);
        // A fresh near-bound proposal is within 1e-6 of zero, other fresh ones are u itself. The
        // old x[i] is read only when replace is 0, so x may be uninitialised otherwise.
        double v = replace ? (placement == VRN_PLACE_NEARBND ? (u - 0.5) * 2e-6 : u) : x[i] + u;
        if (!replace && placement == VRN_PLACE_NEARBND) v += (u - 0.5) * 2e-6;
        x[i] = generatedValue(vc, u, v, lo[i], up[i], placement, activeRule);
    }
}

int tryAdditionalInitialPoints(VR_context *vc, double * /*unused*/)
{
    const int32_t placement = vc->is_lp || vc->is_qp || vc->opt.bar_initpt == VR_BAR_INITPT_CONVEX ||
                                      vc->opt.bar_initpt == VR_BAR_INITPT_NEARBND
                                  ? VRN_PLACE_CONVEX
                                  : VRN_PLACE_NEARBND;
    // The merit to beat starts as that of the initial point, from the values recorded at its
    // evaluation.
    double best = vrnStartMerit(vc, vc->x0_obj_value, vc->x0_feas_error);
    auto trial = [&](const double *lo, const double *up) {
        // Reseeding in each trial gives both the same draws, so they differ only through the
        // bounds passed in. Negative seeds count as 0.
        vc->rng_state = static_cast<uint32_t>(std::max(vc->opt.ms_seed, 0));
        chooseInitialX(vc, &vc->rng_state, 1, 0, placement, lo, up, vc->app_x);
        // For least squares the callback delivers residuals instead of constraint values.
        double *c = vc->is_lsq ? vc->rsd_values : vc->con_values;
        const int r = callbackForFC(vc, 1, vc->app_x, nullptr, &vc->obj_value, c, nullptr, nullptr, nullptr,
                                    nullptr, vc->user_params);
        if (r == 0) vc->x0_evaluated = 1;
        const double e = getFeasErrApp(vc, vc->app_x, vc->con_values, nullptr, nullptr, nullptr);
        vc->feas_error = e;
        const double M = vrnStartMerit(vc, vc->obj_value, e);
        // A forced trial replaces the stored point without a comparison: either the initial
        // evaluation returned a nonzero code, or the problem class or the chosen start option asks
        // for the generated point.
        const bool forced = vc->x0_eval_rc != 0 || vc->is_lp || vc->is_qp ||
                            vc->opt.bar_initpt == VR_BAR_INITPT_CONVEX || vc->opt.bar_initpt == VR_BAR_INITPT_NEARBND;
        // Ties go to the newer point. Unless forced, a failed evaluation cannot win, whatever
        // merit the values left in vc give.
        if (forced || (M <= best && r == 0)) {
            storeBestSolution(vc, vc->app_x, vc->lambda, vc->con_values, vc->objgrad, vc->jac_values, e,
                              vc->opt_error, vc->obj_value);
            // A second trial then has to beat this one, not the initial point.
            best = M;
        } else {
            restoreBestSolution(vc, &vc->feas_error, &vc->opt_error, &vc->obj_value, vc->app_x, vc->lambda,
                                vc->con_values, vc->objgrad, vc->jac_values);
            // The function values now come from the store and not from a fresh evaluation at this
            // point.
            vc->x0_evaluated = 0;
        }
    };
    trial(vc->app_xLoTight, vc->app_xUpTight);
    // The second trial uses the wider bound arrays; it is run for nonlinear problems that have
    // unbounded variables.
    if (!vc->is_lp && !vc->is_qp && vc->num_unbounded_vars > 0) trial(vc->app_xLoBnds, vc->app_xUpBnds);
    return 0;
}

int startInsideBounds(VR_context *vc, int /*flag*/, int32_t n, double *x, const double *lo, const double *up)
{
    // Scaling works in place, so the caller's bounds are copied first.
    VrnWork<double> l(vc, n), h(vc, n);
    std::memcpy(l.data(), lo, sizeof(double) * static_cast<size_t>(n));
    std::memcpy(h.data(), up, sizeof(double) * static_cast<size_t>(n));
    scaleVariableBounds(vc, n, vc->var_scale_factors, vc->var_scale_centers, l.data(), h.data());
    scaleX(vc, n, vc->var_scale_factors, vc->var_scale_centers, x);
    const double R = vc->opt.bndrange;
    const double tol = vc->opt.bar_initshifttol;
    const bool warm = vc->opt.strat_warm_start == VR_STRAT_WARM_START_YES;
    // The shift from a bound. A cold start moves by almost one scaled unit; a warm start moves by
    // as little as 1e-4, to stay close to the point it was given.
    const double s = warm ? std::max(tol, 1e-4) : 0.99;
    int count = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double li = l[i], hi = h[i];
        const bool loFin = li > -R, upFin = hi < R;
        const bool must = variableMustHonorBnds(vc, i, 1) != 0;
        const bool nearLo = x[i] <= li + tol && (tol > 0.0 || x[i] <= vc->app_xLoTight[i]);
        const bool nearUp = x[i] >= hi - tol && (tol > 0.0 || x[i] >= vc->app_xUpTight[i]);
        const double old = x[i];
        if (loFin && upFin) {
            const bool fixed = (vc->var_struct_types != nullptr && vc->var_struct_types[i] == 4) || li == hi;
            // Tested before the honor-bounds flag, so a fixed variable is set to its value even
            // when it need not honor its bounds. It counts only if that changes it.
            if (fixed) {
                x[i] = li;
                if (x[i] != old) ++count;
                continue;
            }
            if (!must) continue;
            const double w = hi - li, m = 0.5 * (li + hi);
            if (nearLo) {
                // Cold start with width up to 2: a little below the midpoint, so bounds 0 and 1
                // give 0.45. Warm start with width up to 2s: a tenth of the width, because a shift
                // by s could reach the midpoint or beyond. Otherwise li + s, so bounds 0 and 10
                // give 0.99 on a cold start. The upper side mirrors this.
                x[i] = w <= 2.0 && !warm ? m - 0.1 * (hi - m) : w <= 2.0 * s ? li + 0.1 * w : li + s;
                ++count;
            } else if (nearUp) {
                x[i] = w <= 2.0 && !warm ? m + 0.1 * (hi - m) : w <= 2.0 * s ? hi - 0.1 * w : hi - s;
                ++count;
            }
        } else if (loFin && must && nearLo) {
            x[i] = li + s;
            ++count;
        } else if (upFin && must && nearUp) {
            x[i] = hi - s;
            ++count;
        }
    }
    // Undoes the scaling for the whole vector, so x goes back to the caller in its own units.
    unscaleX(vc, n, vc->var_scale_factors, vc->var_scale_centers, x);
    return count;
}

void enforceVarBounds(VR_context *vc, int force, double *x)
{
    const double R = vc->opt.bndrange;
    for (int32_t i = 0; i < vc->num_vars; ++i) {
        // Clamping to the wide bounds lets a point sit exactly on a bound. With force 1 it comes
        // first for interior algorithms as well, and the tighter projection follows.
        if (activeSetAlgorithm(vc) || force == 1) x[i] = std::min(std::max(x[i], vc->app_xLoBnds[i]), vc->app_xUpBnds[i]);
        if (interiorAlgorithm(vc) && (force == 1 || variableMustHonorBnds(vc, i, 0) == 1)) {
            const double L = vc->app_xLoTight[i], U = vc->app_xUpTight[i];
            if ((vc->var_struct_types != nullptr && vc->var_struct_types[i] == 4) || L == U) {
                x[i] = L;
            } else {
                // The margin shrinks with narrow ranges so that the two limits cannot cross: L = 0
                // and U = 0.5 give d = 5e-5 and the range [5e-5, 0.49995].
                const double d = 1e-4 * std::min(1.0, U - L);
                x[i] = std::min(U - d, std::max(L + d, x[i]));
            }
        }
        // Applied under all algorithms, so that no component exceeds the magnitude that counts as
        // infinite.
        x[i] = std::min(std::max(x[i], -R), R);
    }
}

// Each round linearises the violated constraints, computes for each the shortest move that reaches
// its bound, and shifts every variable by the average of the moves that involve it. A return of 0
// means that the evaluations succeeded, not that the point is feasible: the round limit may have
// ended the loop.
int constraintConsensusAlg(VR_context *vc, int /*method*/, int /*withBounds*/, int /*mode*/, const double *xIn,
                           double *xOut)
{
    if (vc->is_lsq) return -1;
    const int32_t n = vc->num_vars, m = vc->num_cons;
    const int limit = vc->is_lp || vc->is_qp || vc->is_qcqp ? 50 : 25;
    // memmove, because the caller's array may overlap app_x. From here on app_x is overwritten,
    // even if the first evaluation then fails.
    if (xIn != vc->app_x) std::memmove(vc->app_x, xIn, sizeof(double) * static_cast<size_t>(n));
    enforceVarBounds(vc, 1, vc->app_x);
    int32_t state = 0;
    if (callbackEvalFCGAatX0(vc, &state, 1) != 0) return -1;
    VrnWork<int32_t> count(vc, n);
    // At least one entry, so that a problem without Jacobian entries still gets a valid array.
    VrnWork<double> sum(vc, n), d(vc, n), f(vc, std::max<int64_t>(vc->jac_nnz, 1));
    const double R = vc->opt.bndrange;
    int result = 0;
    for (int iter = 0; iter < limit; ++iter) {
        std::fill_n(count.data(), n, 0);
        std::fill_n(sum.data(), n, 0.0);
        std::fill_n(d.data(), n, 0.0);
        std::fill_n(f.data(), std::max<int64_t>(vc->jac_nnz, 1), 0.0);
        // Number of constraints, pairs and bounds that ask for a noticeable move in this round.
        int j = 0;
        for (int32_t k = 0; k < m; ++k) {
            const double ck = vc->con_values[k], cl = vc->con_lobnds[k], cu = vc->con_upbnds[k];
            double viol = 0.0, sign = 0.0;
            if (cu < R && ck > cu) {
                viol = ck - cu;
                sign = -1.0;
            } else if (cl > -R && ck < cl) {
                viol = cl - ck;
                sign = 1.0;
            }
            if (sign == 0.0) continue;
            const int64_t b = vc->jac_con_start[k], e = vc->jac_con_start[k + 1];
            double g = 0.0;
            for (int64_t p = b; p < e; ++p) g += vc->jac_values[p] * vc->jac_values[p];
            // A constraint with an empty row or a zero gradient gives no direction; the negated
            // test also rejects a NaN.
            if (e <= b || !(g > 0.0)) continue;
            double len = 0.0;
            for (int64_t p = b; p < e; ++p) {
                // Violation over squared gradient norm, times the gradient, ends on the linearised
                // bound. For x + y <= 2 at (2, 2): violation 2, g = 2, move (-1, -1).
                f[p] = viol * sign / g * vc->jac_values[p];
                len += f[p] * f[p];
            }
            // Moves no longer than 0.1 are left out, so a nearly satisfied constraint does not
            // dilute the average of the others.
            if (std::sqrt(len) <= 0.1) continue;
            ++j;
            for (int64_t p = b; p < e; ++p) {
                ++count[vc->jac_index_vars[p]];
                sum[vc->jac_index_vars[p]] += f[p];
            }
        }
        for (int32_t q = 0; q < vc->num_compcons; ++q) {
            const int32_t a = vc->ccon_index1[q], b = vc->ccon_index2[q];
            const double xp = vc->app_x[a], xq = vc->app_x[b];
            const double nn = xp * xp + xq * xq;
            // A complementarity pair asks for a move only when its product is positive.
            if (!(xp * xq > 0.0) || !(nn > 0.0)) continue;
            // The same linearised step for the product, whose gradient is (xq, xp). At (1, 1) t is
            // -0.5 and both components move by -0.5, a length of 0.71.
            const double t = -(xp * xq) / nn;
            if (std::fabs(t) * std::sqrt(nn) <= 0.1) continue;
            ++j;
            ++count[a];
            ++count[b];
            sum[a] += t * xq;
            sum[b] += t * xp;
        }
        for (int32_t i = 0; i < n; ++i) {
            const double xi = vc->app_x[i], lo = vc->app_xLoBnds[i], up = vc->app_xUpBnds[i];
            double v = 0.0;
            if (up < R && xi > up) v = -(xi - up);
            else if (lo > -R && xi < lo) v = lo - xi;
            if (std::fabs(v) <= 0.1) continue;
            ++j;
            ++count[i];
            sum[i] += v;
        }
        bool stop = j == 0;
        if (!stop) {
            double norm = 0.0;
            for (int32_t i = 0; i < n; ++i) {
                // Averaged per variable: requests of -1 and -3 give -2. A variable that no request
                // touches stays where it is.
                d[i] = count[i] > 0 ? sum[i] / count[i] : 0.0;
                norm += d[i] * d[i];
            }
            stop = std::sqrt(norm) <= 0.001;
            if (!stop)
                for (int32_t i = 0; i < n; ++i) vc->app_x[i] += d[i];
        }
        // Also done when stopping, so that the constraint values and the Jacobian in vc belong to
        // the final app_x.
        enforceVarBounds(vc, 1, vc->app_x);
        result = callbackEvalFCGAatX0(vc, &state, 1);
        if (result != 0 || stop) break;
    }
    if (xOut != vc->app_x) std::memmove(xOut, vc->app_x, sizeof(double) * static_cast<size_t>(n));
    return result;
}

int constraintConsensusInitPt(VR_context *vc, const double *x)
{
    storeBestSolution(vc, vc->app_x, vc->lambda, vc->con_values, vc->objgrad, vc->jac_values, vc->feas_error,
                      vc->opt_error, vc->obj_value);
    const double stored = vrnStartMerit(vc, vc->obj_value, vc->feas_error);
    // A private copy, since x may be app_x itself, which the consensus method overwrites while it
    // runs.
    VrnWork<double> start(vc, vc->num_vars);
    std::memcpy(start.data(), x, sizeof(double) * static_cast<size_t>(vc->num_vars));
    restartNewStartPoint(vc, 0, 0, start.data(), vc->app_x);
    const double e = getFeasErrApp(vc, vc->app_x, vc->con_values, nullptr, nullptr, nullptr);
    vc->feas_error = e;
    // Equal merit keeps the new point, since only a strictly worse one is undone.
    if (vrnStartMerit(vc, vc->obj_value, e) > stored)
        restoreBestSolution(vc, &vc->feas_error, &vc->opt_error, &vc->obj_value, vc->app_x, vc->lambda,
                            vc->con_values, vc->objgrad, vc->jac_values);
    return 0;
}

int restartNewStartPoint(VR_context *vc, int sample, int mode, double *base, double *out)
{
    const int32_t n = vc->num_vars;
    if (sample != 0) {
        // Seeding with the restart number gives each restart its own reproducible sequence.
        uint32_t state = static_cast<uint32_t>(vc->num_restarts);
        const int k = std::min(vc->num_restarts - 1, 10);
        double norm = 0.0;
        for (int32_t i = 0; i < n; ++i) norm += base[i] * base[i];
        // The base norm, held between 1 and 1e6, times 0.002, growing fivefold per restart up to
        // the tenth power. Norm 10 at the third restart gives 10 * 0.002 * 25 = 0.5.
        const double rho = std::min(1e6, std::max(1.0, std::sqrt(norm))) * 0.002 * std::pow(5.0, k);
        for (int32_t i = 0; i < n; ++i) {
            const double l = vc->app_xLoTight[i], u = vc->app_xUpTight[i];
            if (equalFloats(l, u, kEqualTol)) {
                out[i] = u;
                continue;
            }
            const double t = genRanNum(&state);
            // When rho covers the whole range the draw is uniform over it, and the base value
            // plays no part.
            if (rho >= u - l) {
                out[i] = l + t * (u - l);
            } else {
                const double b = base[i];
                // rho is the full width of the window, halved on the side nearer than rho / 2 to a
                // bound. With b = 1, bounds 0 and 10 and rho = 4, t = 0.25 gives 0.5 and t = 0.75
                // gives 2. A base inside its bounds therefore stays inside.
                const double w = t < 0.5 ? std::min(2.0 * (b - l), rho) : std::min(2.0 * (u - b), rho);
                out[i] = b + (t - 0.5) * w;
            }
        }
        vc->rng_state = state;
        if (out != vc->app_x) std::memcpy(vc->app_x, out, sizeof(double) * static_cast<size_t>(n));
        int32_t evalState = 0;
        bool keep = false;
        if (callbackEvalFCGAatX0(vc, &evalState, 1) == 0) {
            const double e = getFeasErrApp(vc, vc->app_x, vc->con_values, nullptr, nullptr, nullptr);
            // The sample may be up to 1000 times less feasible than the best point; if that error
            // is 0, only a sample with zero error passes.
            keep = e <= 1000.0 * vc->best_feas_error;
        }
        // An accepted sample replaces the caller's base, from which the consensus method then
        // starts. A rejected one leaves base as it was and puts the best point's values back into
        // vc.
        if (keep)
            std::memcpy(base, out, sizeof(double) * static_cast<size_t>(n));
        else
            restoreBestSolution(vc, &vc->feas_error, &vc->opt_error, &vc->obj_value, vc->app_x, vc->lambda,
                                vc->con_values, vc->objgrad, vc->jac_values);
    }
    const int r = constraintConsensusAlg(vc, 1, 1, mode, base, out);
    // Runs whatever the consensus result was; the caller learns of a failure from r.
    enforceVarBounds(vc, 0, out);
    return r;
}

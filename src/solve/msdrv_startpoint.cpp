// Start points of the solve driver's multistart: each variable is drawn on
// its own, uniformly over its bounds when they are finite and close enough
// together, else in a window around the centre x_start limited by
// ms_maxbndrange and ms_startptrange. When start points keep failing to
// evaluate after a feasible solve, the draw moves to a shrinking
// neighbourhood of the best point so far (not in a deterministic run).
#include <algorithm>
#include <cmath>
#include <vector>

#include "active/as_misqp.h"
#include "core/output.h"
#include "core/util_compare.h"
#include "core/util_misc.h"
#include "solve/msdrv.h"

namespace {

// Bounds equal to within 2^-51 make a variable fixed: it takes its upper
// bound and draws nothing, so the other variables see the same numbers.
constexpr double kFixedTol = 4.440892098500626e-16;

bool isFixed(double lo, double up) { return equalFloats(lo, up, kFixedTol) != 0; }

// Into the user's bounds, then into [-B, B]; fmax and fmin keep a NaN out.
double clampInto(double v, double lo, double up, double B)
{
    v = std::fmax(lo, v);
    v = std::fmin(up, v);
    v = std::fmax(-B, v);
    return std::fmin(B, v);
}

void drawNormal(VR_context *vc, const MultiStartData *ms, int32_t n, uint32_t *state, double *x)
{
    const VrnParams &o = vc->opt;
    const double B = o.bndrange;
    const double *lo = vc->app_xLoTight != nullptr ? vc->app_xLoTight : vc->app_xLoBnds;
    const double *up = vc->app_xUpTight != nullptr ? vc->app_xUpTight : vc->app_xUpBnds;
    for (int32_t j = 0; j < n; ++j) {
        const double l = lo[j], h = up[j], c = ms->x_start[j];
        if (isFixed(l, h)) {
            x[j] = h;
            continue;
        }
        const double u = genRanNum(state);
        double w;
        if (o.ms_startptrange >= B) {
            if (l > -B && h < B) {
                x[j] = l + u * (h - l);
                continue;
            }
            w = u < 0.5 ? std::min(2.0 * (c - l), o.ms_maxbndrange) : std::min(2.0 * (h - c), o.ms_maxbndrange);
        } else {
            if (o.ms_startptrange >= h - l) {
                x[j] = l + u * (h - l);
                continue;
            }
            const double R = std::min(o.ms_maxbndrange, o.ms_startptrange);
            w = u < 0.5 ? std::min(2.0 * (c - l), R) : std::min(2.0 * (h - c), R);
        }
        x[j] = clampInto(c + (u - 0.5) * w, vc->app_xLoBnds[j], vc->app_xUpBnds[j], B);
    }
}

void drawNeighbourhood(VR_context *vc, const MultiStartData *ms, int32_t n, int32_t failures, uint32_t *state,
                       double *x)
{
    const VrnParams &o = vc->opt;
    const double B = o.bndrange;
    const double M = static_cast<double>(ms->max_eval_failures);
    const double s = 2.0 * std::max(0.1, 1.0 - static_cast<double>(failures) / M);
    for (int32_t j = 0; j < n; ++j) {
        const double l = vc->app_xLoBnds[j], h = vc->app_xUpBnds[j];
        if (isFixed(l, h)) {
            x[j] = h;
            continue;
        }
        const double u = genRanNum(state);
        double R = std::min(o.ms_maxbndrange, o.ms_startptrange);
        if (l <= -B && h >= B) R = std::min(B, o.ms_startptrange);
        const double w = std::min(h - l, R);
        double centre;
        // The best point changes under "mssol" while other threads draw.
#pragma omp critical(mssol)
        centre = ms->winner.x[j];
        x[j] = clampInto(centre + (0.5 - u) * s * w, l, h, B);
    }
}

// The user's initial-point routine may replace the point; a negative answer
// keeps the generated one.
void askInitialPointCallback(VR_context *vc, const MultiStartData *ms, int32_t n, double *x)
{
    if (vc->ms_initpt_callback == nullptr) return;
    std::vector<double> kept(x, x + n);
    const int r = vc->ms_initpt_callback(vc, msCount(ms->num_solves) + 1, x, vc->lambda, vc->ms_initpt_user_data);
    if (r >= 0) return;
#pragma omp critical(msprint)
    {
        vrn_printf(vc, "ERROR: User routine for ms_initpt_callback returned %d.\n", r);
        vrn_printf(vc, "       Using Vorano generated start point for this solve.\n");
    }
    std::copy(kept.begin(), kept.end(), x);
}

}  // namespace

void generateNewStartPoint(VR_context *vc, const MultiStartData *ms, int32_t failures, uint32_t *state, double *x)
{
    const int32_t n = vc->is_lsq && vc->num_rsds > 0 && vc->rsd_num_vars > 0 ? vc->rsd_num_vars : vc->num_vars;
    const int32_t M = ms->max_eval_failures;
    const bool neighbourhood =
        failures > (M + 1) / 2 && msCount(ms->num_feasible) > 0 && vc->opt.ms_deterministic == VR_MSDETERMINISTIC_NO;
    if (neighbourhood) {
        drawNeighbourhood(vc, ms, n, failures, state, x);
    } else {
        drawNormal(vc, ms, n, state, x);
        askInitialPointCallback(vc, ms, n, x);
    }
    if (vc->is_mip)
        misqpCheckVars(vc, 1, neighbourhood ? n : vc->num_vars, vc->var_types, vc->app_xLoBnds, vc->app_xUpBnds, x);
}

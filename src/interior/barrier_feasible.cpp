// Strict bound and feasibility tests of honoured bounds and feasible mode,
// and the slack reset that moves slacks onto their row values.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/cone_barrier.h"

namespace {

// What the merit test of the slack reset reads: nu ||c_b|| - mu log s with
// the squared row norm kept up to date change by change.
struct ResetState {
    VR_context *vc;
    BarrierWork *w;
    double *phi, *cb;
    double nu, mu, v;

    // Replacing slack s by s2 and row j's squared residual by q does not
    // raise the barrier-plus-norm merit.
    bool meritHolds(double s, double s2, double q, int32_t j) const
    {
        const double after = std::sqrt(std::max(0.0, w->consSqnorm - w->consSq[j] + q));
        return nu * v - mu * std::log(s) >= nu * after - mu * std::log(s2);
    }
    void setRow(int32_t j, double value)
    {
        cb[j] = value;
        w->consSqnorm = w->consSqnorm - w->consSq[j] + value * value;
        w->consSq[j] = value * value;
        v = std::sqrt(std::max(0.0, w->consSqnorm));
    }
    // Slack k of row j becomes s2, its row residual d.
    void move(double *z, int32_t k, int32_t j, double s2, double d)
    {
        *phi += mu * std::log(z[k]) - mu * std::log(s2);
        z[k] = s2;
        setRow(j, d);
    }
    // Forced reset: the slack takes the row value whatever the merit says;
    // the squared residuals stay as they were.
    void force(double *z, int32_t k, int32_t j, double value, bool boundRow)
    {
        if (z[k] > 0.0) *phi += mu * std::log(z[k]);
        z[k] = value;
        cb[j] = 0.0;
        if (z[k] > 0.0)
            *phi -= mu * std::log(z[k]);
        else if (vc->opt.debug == VR_DEBUG_PROBLEM && boundRow)
            vrn_printf(vc, "ERROR: non-positive slack! x[%d]=%e <resetSlacks>\n", k, z[k]);
        else if (vc->opt.debug == VR_DEBUG_PROBLEM)
            vrn_printf(vc, "ERROR: non-positive slack! %e <resetSlacks>\n", z[k]);
    }
    // The merit-guarded reset of slack k (row j, step fraction f) to the
    // row value r; rule E may enlarge it instead.
    void guarded(double *z, int32_t k, int32_t j, double r, double f, int trial, bool enlarge)
    {
        const double s = z[k], g = 1.0 - w->tau;
        const bool shrink = trial && s > r && r >= std::max(5e-16, g * w->z[k]) && f >= 1.0 && meritHolds(s, r, 0.0, j);
        if (shrink || r > s) {
            move(z, k, j, r, 0.0);
            return;
        }
        if (!enlarge || !(s > r) || !(f < 0.01)) return;
        for (double L = std::min(1.0 / f, 1e6); L > 1.0; L /= 10.0) {
            const double s2 = L * s, d = r - s2;
            if (meritHolds(s, s2, d * d, j)) {
                move(z, k, j, s2, d);
                return;
            }
        }
    }
};

bool honoured(const int32_t *flags, int32_t i) { return flags != nullptr && flags[i] == 1; }

}  // namespace

void checkBounds(VR_context *vc, BarrierWork *w, const double *z, const double *lo, const double *up, double margin,
                 int32_t *ok1, int32_t *ok2)
{
    *ok1 = *ok2 = 1;
    w->feasible.honoredBoundsOk = 1;
    const bool feasible = w->feasible.wanted && w->feasible.started;
    for (int32_t j = 0; j < w->n; ++j) {
        if (vc->pre_var_bnd_type != nullptr && vc->pre_var_bnd_type[j] == BAR_KIND_EQUAL) continue;
        if (margin >= z[j] - lo[j] || margin >= up[j] - z[j]) {
            *ok1 = *ok2 = 0;
            if (feasible || honoured(vc->pre_var_honorbnds, j)) w->feasible.honoredBoundsOk = 0;
        }
    }
    for (int32_t j = w->n; j < w->numXPen; ++j) {
        if (z[j] <= 0.0) {
            *ok1 = *ok2 = 0;
            w->feasible.honoredBoundsOk = 0;
        }
    }
}

void checkFeasibility(VR_context *vc, BarrierWork *w, const double *z, const double *xLo, const double *xUp,
                      const double *c, const double *cLo, double xMargin, double cMargin, const double *cUp,
                      int32_t feasOn, int32_t *allOk, int32_t *varsOk)
{
    *allOk = *varsOk = 1;
    w->feasible.honoredConsOk = 1;
    if (!(w->feasible.wanted && feasOn)) {
        int32_t a = 1, b = 1;
        checkBounds(vc, w, z, xLo, xUp, xMargin, &a, &b);
        if (!a) *allOk = *varsOk = 0;
    }
    const bool feasible = w->feasible.wanted && w->feasible.started;
    for (int32_t i = 0; i < w->m; ++i) {
        const int32_t kind = vc->pre_con_bnd_type[i];
        const bool low = (kind == BAR_KIND_LOWER || kind == BAR_KIND_RANGE) && cMargin >= c[i] - cLo[i];
        const bool high = (kind == BAR_KIND_UPPER || kind == BAR_KIND_RANGE) && cMargin >= cUp[i] - c[i];
        if (!low && !high) continue;
        *allOk = 0;
        if (feasible || honoured(vc->pre_con_honorbnds, i)) w->feasible.honoredConsOk = 0;
        // Per-constraint settings: go on while no honoured row failed.
        if (!(vc->con_honorbnds_given && w->feasible.honoredConsOk)) break;
    }
}

bool feasibleModeWanted(const VR_context *vc)
{
    const int32_t feas = vc->bar_feasible_used;
    return feas == VR_BAR_FEASIBLE_STAY || feas == VR_BAR_FEASIBLE_GET_STAY || feas == BAR_FEASIBLE_STAY_INTERNAL;
}

bool feasibleModePossible(const VR_context *vc) { return feasibleModeWanted(vc) || vc->con_honorbnds_given; }

bool barrierRowHonoured(const VR_context *vc, const BarrierWork *w, int32_t r)
{
    const int32_t con = w->rowCon[r];
    return con >= 0 && honoured(vc->pre_con_honorbnds, con);
}

void feasibleModeStart(VR_context *vc, BarrierWork *w)
{
    w->feasible.started = 1;
    if (w->feasible.wanted) {
        vc->honorbnds_used = VR_HONORBNDS_ALWAYS;
        if (vc->pre_var_honorbnds != nullptr)
            for (int32_t j = 0; j < w->n; ++j) vc->pre_var_honorbnds[j] = 1;
    }
    if (vc->opt.outlev > 1 && !vc->s.bar_feas_announced) vrn_printf(vc, "Starting feasible mode...\n");
    vc->s.bar_feas_announced = 1;
}

void feasibleModeCheckAccepted(VR_context *vc, BarrierWork *w)
{
    if (!(w->feasible.wanted || vc->con_honorbnds_given) || w->feasible.started || w->search.watchdog.state == 1)
        return;
    // The trial was the last point evaluated: its solver values are in place.
    const double tol = vc->opt.bar_feasmodetol;
    checkFeasibility(vc, w, w->zTrial, vc->pre_var_lobnds, vc->pre_var_upbnds, vc->pre_con_values, vc->pre_con_lobnds,
                     tol, tol, vc->pre_con_upbnds, w->feasible.started, &w->feasible.trialFeasible,
                     &w->feasible.trialInBounds);
    const bool start = w->feasible.wanted ? w->feasible.trialFeasible != 0 : w->feasible.honoredConsOk != 0;
    if (!start) return;
    feasibleModeStart(vc, w);
    w->freeNormal = 0;
    resetSlacks(vc, w, w->zTrial, &w->fvalTrial, w->consTrial, 0);
}

void resetSlacks(VR_context *vc, BarrierWork *w, double *z, double *phi, double *cb, int trial)
{
    if (w->numS + w->numConeVars == 0 || w->consSq == nullptr) return;
    const double big = vc->opt.bndrange;
    ResetState st{vc, w, phi, cb, w->search.merit.penalty, w->mu, std::sqrt(std::max(0.0, w->consSqnorm))};
    // Enlarging needs the objective-based termination off and no relaxed
    // objective (the restoration switch count is 0 in this build).
    const bool enlarge = vc->s.obj_term_active == 0 && vc->bar_relax_active == 0;
    const bool feasible = w->feasible.wanted && w->feasible.started;
    const int32_t E = w->numEq, I = w->numSlacks, NX = w->numX;
    for (int32_t i = E; i < E + I; ++i) {
        const int32_t k = NX + (i - E);
        const bool lower = w->rowLo[i] > -big, upper = w->rowUp[i] < big;
        // A row without finite sides has no slack in its residual.
        if (!lower && !upper) continue;
        const double r = lower ? w->boundDiff[i] : -w->boundDiff[i];
        if (w->feasible.started && (w->feasible.wanted || barrierRowHonoured(vc, w, i))) {
            st.force(z, k, i, r, false);
            continue;
        }
        st.guarded(z, k, i, r, w->slackSteps[i - E], trial, enlarge);
    }
    coneResetBlocks(vc, w, z, phi, cb);
    st.v = std::sqrt(std::max(0.0, w->consSqnorm));
    const int32_t NR = w->numRows, F = w->numExtraRows, slack0 = NX + I + w->numConeVars;
    const int32_t own = w->numExtraVars - w->numPenRows - 2 * w->numRelax - w->numConicQuad;
    for (int32_t j = 0; j < own + w->numPenRows; ++j) {
        const int32_t row = NR + F + j, k = slack0 + j, x = w->boundVar[j];
        const bool pen = j >= own;
        const bool lower = w->boundIsLower[j] != 0;
        if (pen || feasible || (x < w->n && honoured(vc->pre_var_honorbnds, x))) {
            const double d = z[x] - w->boundValue[j];
            w->boundDiff[row] = d;
            st.force(z, k, row, lower ? d : -d, true);
            continue;
        }
        const double r = lower ? w->boundDiff[row] : -w->boundDiff[row];
        st.guarded(z, k, row, r, w->slackSteps[I + j], trial, enlarge);
    }
}

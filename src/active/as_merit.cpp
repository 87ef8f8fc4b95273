// The merit function of the active-set method (see as_merit.h).
#include "active/as_merit.h"

#include <algorithm>
#include <cmath>

#include "active/active_work.h"
#include "active/as_eval.h"
#include "core/context.h"
#include "linalg/sparse_products.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;  // 2^-52

// Rows below nE are equalities, where either sign counts. Later rows are inequalities that hold
// for c >= 0, so only a negative value counts: c = 3 gives 3 for an equality and 0 for an
// inequality, while c = -2 gives 2 for both.
double violation(int32_t row, int32_t nE, double c) { return row < nE ? std::fabs(c) : std::max(0.0, -c); }

double infeasibility(int32_t nE, int32_t nI, const double *c)
{
    double h = 0;
    for (int32_t i = 0; i < nE + nI; ++i) h += violation(i, nE, c[i]);
    return h;
}

double dot(int32_t n, const double *a, const double *b)
{
    double s = 0;
    for (int32_t j = 0; j < n; ++j) s += a[j] * b[j];
    return s;
}

double norm2(int32_t n, const double *a) { return std::sqrt(dot(n, a, a)); }

// r = c + A d.
void linearise(VR_context *vc, const AsModel &mdl, const double *d, double *r)
{
    // Without rows r is left unwritten, which is harmless because the sums over it are then empty.
    if (mdl.m <= 0) return;
    multiplyAv(vc, 1, mdl.n, mdl.m, mdl.nnzA, mdl.aValues, mdl.aRows, mdl.aCols, d, r);
    for (int32_t i = 0; i < mdl.m; ++i) r[i] += mdl.c[i];
}

// The product lands in mdl.hv, which each call overwrites; any nonzero evaluation status becomes
// 1.
int hessTimes(VR_context *vc, const AsModel &mdl, const double *d)
{
    return slqpComputeHv(vc, VRN_STATE_EVAL_HV, mdl.n, mdl.nnzH, mdl.hValues, mdl.hIdx1, mdl.hStart, mdl.hIdx2, mdl.x,
                         mdl.lambda, d, mdl.hv) != 0
               ? 1
               : 0;
}

}  // namespace

// The model borrows its arrays, so slqpStepAccept, which overwrites act_state_vec and act_b4, also
// changes x and c of a model built earlier. The penalty nu is copied and stays as it was when
// penaltyUpdate moves merit_penalty.
AsModel slqpModelAtIterate(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    AsModel mdl;
    mdl.n = vc->pre_num_vars;
    mdl.m = vc->act_num_rows;
    mdl.nE = vc->pre_num_eq_cons;
    mdl.nI = w->shape.ineqRows;
    mdl.nu = vc->merit_penalty;
    mdl.g = w->grad;
    mdl.c = vc->act_b4;
    mdl.nnzA = w->shape.jacEntriesUsed;
    mdl.aValues = w->aValues;
    mdl.aRows = w->aRows;
    mdl.aCols = w->aCols;
    mdl.nnzH = vc->pre_hess_nnz;
    mdl.hValues = vc->pre_hess_values;
    mdl.hIdx1 = vc->pre_hess_index_vars1;
    mdl.hIdx2 = vc->pre_hess_index_vars2;
    mdl.x = vc->act_state_vec;
    mdl.lambda = w->cgB1;
    mdl.hv = w->modelHv;
    mdl.r = w->modelRows;
    mdl.wN = w->modelWorkN;
    mdl.wM1 = w->modelWorkM1;
    mdl.wM2 = w->modelWorkM2;
    return mdl;
}

double slqpGetFeasErr1(VR_context *vc, const double *c)
{
    const int32_t nE = vc->pre_num_eq_cons;
    return infeasibility(nE, vc->act_num_rows - nE, c);
}

// Takes the largest single violation rather than the sum.
double getLinearFeasErrInf(VR_context *vc, const double *c)
{
    const ActiveWork *w = activeWork(vc);
    const int32_t nE = vc->pre_num_eq_cons;
    double worst = 0;
    for (int32_t i = 0; i < vc->act_num_rows; ++i) {
        const int32_t k = w->rowCon[i];
        // A negative k is no index into pre_con_types, so it must be tested first.
        if (k < 0 || vc->pre_con_types[k] != VR_CONTYPE_LINEAR) continue;
        worst = std::max(worst, violation(i, nE, c[i]));
    }
    return worst;
}

// Positive when r is less infeasible than c. An inequality going from -2 to 5 contributes 2, since
// slack beyond zero earns nothing.
double slqpMeritInfeasDrop(int32_t nE, int32_t nI, const double *c, const double *r)
{
    double dh = 0;
    for (int32_t i = 0; i < nE + nI; ++i) dh += violation(i, nE, c[i]) - violation(i, nE, r[i]);
    return dh;
}

// Predicted decrease of the quadratic model plus nu times the drop in linearised infeasibility. On
// failure pred is not written.
int slqpMeritPred(VR_context *vc, const AsModel &mdl, const double *d, double *pred)
{
    if (hessTimes(vc, mdl, d) != 0) return 1;
    const double q = -dot(mdl.n, mdl.g, d) - 0.5 * dot(mdl.n, d, mdl.hv);
    linearise(vc, mdl, d, mdl.r);
    const double dh = slqpMeritInfeasDrop(mdl.nE, mdl.nI, mdl.c, mdl.r);
    auto &aw = asWork(vc);
    // With skipLp the raw value stands and may be negative, which slqpMeritRatio turns into -1.
    // Otherwise a loss of feasibility is ignored and the result is floored above zero: q = -3, nu
    // = 10, dh = -0.2 gives kEps here but -5 with skipLp.
    if (aw.iter.skipLp)
        *pred = q + mdl.nu * dh;
    else
        *pred = std::max(kEps, q + mdl.nu * std::max(0.0, dh));
    aw.merit.linFeasible = infeasibility(mdl.nE, mdl.nI, mdl.r) <= 1e-6 ? 1 : 0;
    return 0;
}

// Evaluates the model at d without the constant objective value; the two results differ only by
// the curvature term.
int quadl1(VR_context *vc, const AsModel &mdl, const double *d, double *linModel, double *quadModel, double *linInfeas,
           double *penaltyTerm)
{
    if (hessTimes(vc, mdl, d) != 0) return 1;
    linearise(vc, mdl, d, mdl.r);
    const double hr = infeasibility(mdl.nE, mdl.nI, mdl.r);
    *linModel = dot(mdl.n, mdl.g, d) + mdl.nu * hr;
    *quadModel = *linModel + 0.5 * dot(mdl.n, d, mdl.hv);
    if (linInfeas) *linInfeas = hr;
    if (penaltyTerm) *penaltyTerm = mdl.nu * hr;
    return 0;
}

// Actual decrease of the merit function: with nu = 10, a drop of 0.5 outweighs an objective rise
// of 2 and yields 3.
double slqpMeritAred(int32_t nE, int32_t nI, const double *cOld, const double *cNew, double nu, double fOld,
                     double fNew, double *dh)
{
    const double drop = slqpMeritInfeasDrop(nE, nI, cOld, cNew);
    if (dh) *dh = drop;
    return nu * drop + (fOld - fNew);
}

// One-sided derivative along d, needed because the violation terms have kinks at zero.
double meritDirectDeriv(VR_context *vc, const AsModel &mdl, const double *d, double *Ad)
{
    if (mdl.m > 0) multiplyAv(vc, 1, mdl.n, mdl.m, mdl.nnzA, mdl.aValues, mdl.aRows, mdl.aCols, d, Ad);
    double h = 0;
    for (int32_t i = 0; i < mdl.nE; ++i) {
        const double c = mdl.c[i], a = Ad[i];
        // At c = 0 an equality is violated by a move either way, hence |a|.
        h += c > 0 ? a : c < 0 ? -a : std::fabs(a);
    }
    for (int32_t i = mdl.nE; i < mdl.nE + mdl.nI; ++i) {
        const double c = mdl.c[i], a = Ad[i];
        // A violated row has violation -c and so slope -a. On the boundary only a move towards
        // negative values costs, and a satisfied row adds nothing.
        if (c < 0)
            h -= a;
        else if (c == 0)
            h += std::max(0.0, -a);
    }
    return dot(mdl.n, mdl.g, d) + mdl.nu * h;
}

double slqpMeritRatio(VR_context *vc, double ared, double pred)
{
    constexpr double tiny = 2.220446049250313e-15;
    auto &aw = asWork(vc);
    // When both reductions are at rounding level their quotient is noise, so the step counts as
    // perfect, at most five times by this counter. The kEps floor of slqpMeritPred lies below tiny
    // and can therefore reach this branch.
    if (std::fabs(pred) < tiny && std::fabs(ared) < tiny && aw.merit.zeroReductionSteps < 5) {
        aw.merit.zeroReductionSteps += 1;
        return 1.0;
    }
    if (pred <= 0) return -1.0;
    return ared / pred;
}

bool slqpSmallRatioAccept(VR_context *vc, double rho, double normD, double meritTrial, double merit)
{
    const double err = std::max(vc->feas_error, vc->opt_error);
    auto &aw = asWork(vc);
    // The second error bound is the looser one only once opt_error_scale exceeds 99. The merit
    // value may rise by a relative 1e-8, and five acceptances exhaust the allowance.
    const bool accept = rho < 1e-8 && (err < 1e-4 || err < (vc->opt_error_scale + 1) * 1e-6) &&
                        normD < (aw.iter.xStartNorm + 1) * 1e-4 && meritTrial < merit + 1e-8 * std::fabs(merit) &&
                        aw.merit.smallRatioAccepts < 5;
    if (accept) aw.merit.smallRatioAccepts += 1;
    aw.merit.smallRatioLast = accept ? 1 : 0;
    return accept;
}

// Turns the trial point into the iterate, so the trial's x, rows, objective and feasibility must
// all be in place before the call.
void slqpStepAccept(VR_context *vc)
{
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars, m = vc->act_num_rows;
    std::copy(w->xTrial, w->xTrial + n, vc->act_state_vec);
    std::copy(w->cTrial, w->cTrial + m, vc->act_b4);
    std::copy(vc->pre_con_values, vc->pre_con_values + vc->pre_num_cons, vc->pre_c_save);
    w->merit.obj = w->merit.objPublished = w->merit.objTrial;
    w->merit.feas1 = w->merit.feas1Trial;
    // Must follow the copy, so that the next step length is measured against the new point.
    w->iter.xStartNorm = norm2(n, vc->act_state_vec);

    // A penalty that rose in this iteration starts the decrease rule again.
    const double nu = vc->merit_penalty;
    if (nu > w->merit.penaltyPrev) {
        w->iter.penaltyIncrease = 0;
        w->iter.penaltyDecreaseRun = 0;
    }
    // Counts consecutive accepted steps with a penalty far above the multipliers: for lambdaMax =
    // 2 the limit is about 200. One step below it restarts the count.
    if (nu > 100 * (1e-8 + w->merit.lambdaMax) && w->iter.penaltyDecreases < w->iter.penaltyDecreasesAllowed)
        w->iter.penaltyDecreaseRun += 1;
    else
        w->iter.penaltyDecreaseRun = 0;

    // For this kind dSoc is part of the step taken, so dTotal and both of its norms are brought up
    // to date.
    if (w->merit.trialKind == 3) {
        double inf = 0;
        for (int32_t j = 0; j < n; ++j) {
            w->dTotal[j] += w->dSoc[j];
            inf = std::max(inf, std::fabs(w->dTotal[j]));
        }
        vc->solve_d1 = norm2(n, w->dTotal);
        w->merit.stepInf = inf;
    }
    w->merit.searchMode = w->merit.sqpPass ? 2 : 1;
    w->iter.stepAccepted = 1;
    w->merit.trialPending = 0;
}

int penaltyUpdate(VR_context *vc)
{
    auto &aw = asWork(vc);
    // Accepted steps without the objective term cancel a pending decrease, but not an increase.
    if (aw.iter.stepAccepted && !vc->s.obj_term_active) aw.iter.penaltyDecreaseRun = 0;
    if (aw.iter.penaltyIncrease != 1 && aw.iter.penaltyDecreaseRun < 5) return 0;
    double nu;
    // An increase takes precedence. A decrease needs a run of five and lands just above the
    // multipliers, about 2.4 for lambdaMax = 2.
    if (aw.iter.penaltyIncrease == 1) {
        nu = 10 * vc->merit_penalty;
    } else {
        nu = 1.2 * (1e-8 + aw.merit.lambdaMax);
        aw.iter.penaltyDecreases += 1;
    }
    // The cap can leave the penalty unchanged, yet 1 is still returned.
    vc->merit_penalty = std::min(nu, aw.iter.penaltyMax);
    aw.iter.penaltyDecreaseRun = 0;
    return 1;
}

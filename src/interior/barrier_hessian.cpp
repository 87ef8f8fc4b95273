/*
 * Evaluates second derivatives of the Lagrangian at an interior-point iterate and multiplies them
 * by vectors. barrierComputeH refreshes the solver Hessian, from the user callback or a
 * quasi-Newton update, and stores the slack weights in slackSigma. barrierComputeHv forms the
 * product by the route hessopt_used selects, then adds the slack, cone, pair and proximal terms.
 * It reads the stored weights, so barrierComputeH has to run first at a new point. barrierHessInit
 * sets the index pattern of a dense quasi-Newton triangle.
 */
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "interior/restoration_prox.h"
#include "interior/barrier_pairs.h"
#include "interior/barrier_report.h"
#include "interior/barrier_work.h"
#include "interior/cone_barrier.h"
#include "interior/cone_quad.h"
#include "interior/multipliers.h"
#include "interior/quasi_newton.h"
#include "eval/compl.h"
#include "eval/eval.h"
#include "eval/space.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;

// One undefined element of the user's Hessian, set to 0.
void warnUndefinedHessian(VR_context *vc, int64_t i)
{
    vrn_printf(vc, "\nWARNING: Hessian element hess[%lld] corresponding to\n", static_cast<long long>(i));
    barrierPrintRowColumn(vc, vc->var_names, vc->hess_index_vars2[i], vc->var_names, vc->hess_index_vars1[i]);
    vrn_printf(vc, "       is undefined at the current point.\n");
    vrn_printf(vc, "       Setting this Hessian component to 0.\n");
}

// The multipliers of the solver problem are divided by the objective's
// weight under the penalty scheme, unless the user's Hessian leaves the
// objective out while it is switched off.
bool unweighted(const VR_context *vc, const BarrierWork *w)
{
    return w->penActive && w->objWeight != 0.0 &&
           (vc->opt.hessian_no_f == VR_HESSIAN_NO_F_FORBID || vc->bar_relax_active == 0);
}

// out[0..n) = H v, H the solver Hessian held as one triangle.
void explicitProduct(VR_context *vc, int32_t n, const double *v, double *out)
{
    for (int32_t j = 0; j < n; ++j) out[j] = 0.0;
    for (int64_t p = 0; p < vc->pre_hess_nnz; ++p) {
        const int32_t a = vc->pre_hess_index_vars1[p], b = vc->pre_hess_index_vars2[p];
        const double h = vc->pre_hess_values[p];
        out[a] += h * v[b];
        // Only one triangle is stored, so an off-diagonal entry acts twice: h = 2 at (0,1) adds 2
        // v[1] to out[0] and 2 v[0] to out[1]. A diagonal entry must act once.
        if (a != b) out[b] += h * v[a];
    }
}

}  // namespace

// Returns 1 when the callback fails, before slackSigma and the conic curvature are refreshed, so
// both still belong to an earlier point; otherwise 0. pre_x and pre_lambda are overwritten in
// either case.
int barrierComputeH(VR_context *vc, BarrierWork *w, int kind, const double *z, const double *lambda)
{
    vc->s.eval_state = kind;
    for (int32_t j = 0; j < w->n; ++j) vc->pre_x[j] = z[j];
    barrierLambdaTransformToPre(vc, w, lambda, vc->pre_lambda);
    const int32_t opt = vc->hessopt_used;
    if ((opt == VR_HESSOPT_EXACT || opt == BAR_HESS_GAUSS_NEWTON) && !vc->is_lp) {
        // The Hessian of a quadratic or linear least-squares problem does not depend on the point,
        // so after one evaluation the callback is skipped and its stored result reused.
        const bool constant =
            ((vc->is_qp && vc->num_h_evals > 0) || (vc->is_linear_lsq && vc->num_lsq_h_evals > 0)) && vc->sub_qp == 0;
        if (constant) {
            if (vc->bar_relax_active) {
                for (int64_t p = 0; p < vc->pre_hess_nnz; ++p) vc->pre_hess_values[p] = 0.0;
            } else {
                // An earlier call may have zeroed or weighted the solver's values in place, so
                // they are taken afresh before the weight below is applied; otherwise a weight of
                // 0.5 would compound to 0.25.
                vrnSpaceHessToSolver(vc);
                if (vc->obj_goal == 1)
                    for (int64_t p = 0; p < vc->pre_hess_nnz; ++p) vc->pre_hess_values[p] = -vc->pre_hess_values[p];
            }
        } else {
            // The callback adds the objective's curvature with factor 1, so the weight is moved
            // onto the multipliers and put back afterwards. With weight 0.5 and multiplier 3 the
            // callback sees 6, and half of f'' + 6 c'' is 0.5 f'' + 3 c''.
            if (unweighted(vc, w)) {
                const int64_t len = static_cast<int64_t>(w->n) + w->m;
                for (int64_t i = 0; i < len; ++i) vc->pre_lambda[i] /= w->objWeight;
            }
            vrnSpaceToUser(vc);
            const int r = callbackForH(vc, kind, vc->app_x, vc->lambda, nullptr, nullptr, nullptr, nullptr,
                                       vc->hess_values, vc->hess_vector, vc->user_params);
            // An undefined element is dropped and the run goes on, while an undefined element of a
            // user Hessian-vector product makes barrierComputeHv fail.
            if (r == 1)
                for (int64_t p = 0; p < vc->hess_nnz; ++p)
                    if (!std::isfinite(vc->hess_values[p])) {
                        vc->hess_values[p] = 0.0;
                        if (vc->opt.outlev > 3) warnUndefinedHessian(vc, p);
                    }
            vrnSpaceToSolver(vc);
            if (r != 1) return 1;
        }
        if (w->penActive && w->objWeight != 1.0 &&
            (vc->opt.hessian_no_f == VR_HESSIAN_NO_F_FORBID || vc->bar_relax_active == 0))
            for (int64_t p = 0; p < vc->pre_hess_nnz; ++p) vc->pre_hess_values[p] *= w->objWeight;
    } else if (barrierQuasiNewtonKind(opt)) {
        // No callback: the step of the last accepted iteration updates the
        // approximation.
        formQN(vc, w);
    }
    // Slack weights lambda s, inequality slacks then bound slacks.
    const int32_t I = w->numSlacks, NX = w->numX, B = w->numExtraVars, M = w->numConsTotal;
    // Bound slacks lie behind the cone variables in z, and their multipliers are the last B rows.
    // With NX = 4, I = 2, three cone variables and B = 1, q = 2 reads z[9] and lambda[M - 1].
    for (int32_t q = 0; q < I + B; ++q) {
        const bool ineq = q < I;
        const double s = ineq ? z[NX + q] : z[NX + I + w->numConeVars + (q - I)];
        const double l = ineq ? lambda[w->numEq + q] : lambda[M - B + (q - I)];
        // Keeps the weight positive: lambda 2 and slack 0.5 give 1, while lambda -0.1 with the
        // same slack gives kEps instead of -0.05.
        w->slackSigma[q] = l * s <= 0.0 ? kEps : l * s;
    }
    conicQuadSetCurvature(w, lambda);
    return 0;
}

// v and out must not overlap, since out is cleared or filled while v is still read. After a return
// of 1 the content of out must not be used.
int barrierComputeHv(VR_context *vc, BarrierWork *w, const double *z, const double *lambda, const double *v,
                     double *out)
{
    const int32_t n = w->n, opt = vc->hessopt_used;
    int failed = 0;
    switch (opt) {
    case VR_HESSOPT_EXACT:
    case VR_HESSOPT_BFGS:
    case VR_HESSOPT_SR1:
    // The dense quasi-Newton matrices sit in the same triplet arrays as an exact Hessian, so one
    // routine serves them; the limited-memory form goes through getbv.
    case BAR_HESS_GAUSS_NEWTON: explicitProduct(vc, n, v, out); break;
    case VR_HESSOPT_LBFGS:
        if (w->quasiNewton == nullptr) return 0;
        getbv(vc, &w->quasiNewton->lbfgs, v, out, qnLbfgsFlags(vc));
        break;
    case VR_HESSOPT_PRODUCT: {
        // pre_hess_vec_work carries v in and the product out, so v has to be copied again for each
        // call.
        for (int32_t j = 0; j < n; ++j) {
            vc->pre_hess_vec_work[j] = v[j];
            vc->pre_x[j] = z[j];
        }
        barrierLambdaTransformToPre(vc, w, lambda, vc->pre_lambda);
        if (unweighted(vc, w)) {
            const int64_t len = static_cast<int64_t>(w->n) + w->m;
            for (int64_t i = 0; i < len; ++i) vc->pre_lambda[i] /= w->objWeight;
        }
        const int kind = vc->opt.hessian_no_f == VR_HESSIAN_NO_F_ALLOW && vc->bar_relax_active ? VRN_STATE_EVAL_HV_NO_F
                                                                                               : VRN_STATE_EVAL_HV;
        vc->s.eval_state = kind;
        vrnSpaceToUser(vc);
        const int r = callbackForH(vc, kind, vc->app_x, vc->lambda, nullptr, nullptr, nullptr, nullptr, vc->hess_values,
                                   vc->hess_vector, vc->user_params);
        if (r == 1) {
            for (int32_t j = 0; j < vc->num_vars; ++j) {
                if (std::isfinite(vc->hess_vector[j])) continue;
                vc->s.return_code = VR_RC_EVAL_ERR;
                vrn_printf(vc, "ERROR: Hessian-vector element Hv[%d] undefined at current point.\n", j);
                vrn_printf(vc, "       No further progress can be made.\n");
                vc->s.eval_state = VRN_STATE_DONE;
                failed = 1;
                break;
            }
        } else {
            failed = 1;
        }
        vrnSpaceToSolver(vc);
        const double wt = unweighted(vc, w) ? w->objWeight : 1.0;
        for (int32_t j = 0; j < n; ++j) out[j] = vc->pre_hess_vec_work[j] * wt;
        break;
    }
    case VR_HESSOPT_PRODUCT_FINDIFF: {
        vc->s.eval_state = VRN_STATE_EVAL_GA;
        if (vc->is_lp) {
            for (int32_t j = 0; j < n; ++j) out[j] = 0.0;
            break;
        }
        double t = 0.0;
        setxpv(vc, n, z, v, vc->pre_x, &t);
        w->fdProduct.step = t;
        // The evaluation at the perturbed point overwrites pre_objgrad, which has to hold the
        // iterate's gradient again after the product.
        for (int32_t j = 0; j < n; ++j) w->fdProduct.gradSaved[j] = vc->pre_objgrad[j];
        vrnSpaceToUser(vc);
        const int r = evaluateGA(vc, vc->app_x, nullptr, &vc->obj_value, vc->con_values, vc->objgrad, vc->jac_values,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, vc->user_params);
        vc->s.eval_state = VRN_STATE_EVAL_GA;
        vrnSpaceToSolver(vc);
        if (r != 0 && vc->eval_fail_state == 0) return 1;
        int status = 0;
        // This repeats the weighting barrierFormGA gave w->grad; a mismatch would enter the
        // difference and be divided by t.
        const double wt = w->penActive ? (vc->bar_relax_active ? 0.0 : w->objWeight) : 1.0;
        for (int32_t j = 0; j < n && status == 0; ++j) {
            // The proximal term is quadratic: its curvature comes in the
            // tail, so its gradient here is the current one.
            // So are the pair terms: those of the current point cancel.
            double gp = proximalTermActive(vc, w) ? w->grad[j] : vc->pre_objgrad[j] * wt;
            if (w->pairs.grad != nullptr) gp += w->pairs.grad[j];
            if (!std::isfinite(gp)) {
                status = VR_RC_EVAL_ERR;
                vrn_printf(vc, "ERROR: Objective gradient element objGrad[%d] undefined at perturbed point.\n", j);
                vrn_printf(vc, "       No further progress can be made.\n");
                break;
            }
            out[j] = gp - w->grad[j];
        }
        // These counters must pass the entries in the order barrierFormGA stored them, or jp would
        // be compared with another entry of jacValues.
        int64_t nextEq = 0, nextIneq = w->nnzEq;
        for (int64_t p = 0; p < vc->pre_jac_nnz && status == 0; ++p) {
            const int32_t c = vc->pre_jac_index_cons[p], kind = vc->pre_con_bnd_type[c];
            double jp = vc->pre_jac_values[p];
            if (!std::isfinite(jp)) {
                status = VR_RC_EVAL_ERR;
                vrn_printf(vc, "ERROR: Jacobian element jac[%lld] undefined at perturbed point.\n",
                           static_cast<long long>(p));
                vrn_printf(vc, "       No further progress can be made.\n");
                break;
            }
            if (kind == BAR_KIND_CONE || kind == BAR_KIND_CONIC_QUAD) continue;
            const int64_t place = kind == BAR_KIND_EQUAL ? nextEq++ : nextIneq++;
            const int32_t row = w->colMap[c];
            // jacValues holds upper-side rows negated, so the perturbed value needs the same sign
            // before the subtraction.
            if (w->rowSide[row] == BAR_SIDE_UPPER) jp = -jp;
            // The Lagrangian gradient is g - J^T lambda, hence the minus: a Jacobian change of 0.2
            // with multiplier 3 takes 0.6 off out, and t = 0.1 turns that into -6.
            out[vc->pre_jac_index_vars[p]] -= (jp - w->jacValues[place]) * lambda[row];
        }
        for (int32_t j = 0; j < n; ++j) out[j] /= t;
        for (int32_t j = 0; j < n; ++j) vc->pre_objgrad[j] = w->fdProduct.gradSaved[j];
        vc->s.return_code = status;
        if (status != 0) {
            // The product is only partly written: it fails, as the user
            // product does, so no caller goes on with it.
            vc->s.eval_state = VRN_STATE_DONE;
            return 1;
        }
        break;
    }
    default: return 0;
    }
    // Common tail: added variables, slack weights.
    for (int32_t j = n; j < w->numX; ++j) out[j] = 0.0;
    // The pair curvature: a difference of gradients holds none of it (the
    // pair terms of the current point cancel there), so it is added here for
    // every kind of product.
    if (opt == VR_HESSOPT_PRODUCT_FINDIFF)
        barrierPairHv(vc, w, v, out);
    else if (barrierHasPairs(w))
        mpecUpdateWv(vc, v, out);
    proximalityUpdateWv(vc, w, v, out);
    conicQuadHv(w, lambda, v, out);
    const int32_t NX = w->numX, I = w->numSlacks, Nc = w->numConeVars;
    // slackSigma follows the order barrierComputeH wrote: inequality slacks, then bound slacks,
    // whose index jumps over the Nc cone variables.
    for (int32_t k = 0; k < w->numS; ++k) {
        const int32_t idx = k < I ? NX + k : NX + Nc + k;
        out[idx] = w->slackSigma[k] * v[idx];
    }
    for (int32_t k = 0; k < Nc; ++k) out[NX + I + k] = 0.0;
    coneBarrierHv(vc, w, v, out);
    return failed;
}

void barrierHessInit(VR_context *vc, BarrierWork *w)
{
    const int32_t n = w->n, h = vc->hessopt_used;
    // Dense quasi-Newton matrices keep the whole triangle, row by row.
    if ((h == VR_HESSOPT_BFGS || h == VR_HESSOPT_SR1) && vc->pre_hess_nnz >= static_cast<int64_t>(n) * (n + 1) / 2) {
        // For n = 3 the pairs run (0,0), (0,1), (0,2), (1,1), (1,2), (2,2): six entries, which is
        // n (n + 1) / 2. The size test above keeps p within the pre_hess_nnz entries, and its
        // 64-bit product does not overflow for a large n.
        int64_t p = 0;
        for (int32_t r = 0; r < n; ++r)
            for (int32_t c = r; c < n; ++c, ++p) {
                vc->pre_hess_index_vars1[p] = r;
                vc->pre_hess_index_vars2[p] = c;
            }
    }
}

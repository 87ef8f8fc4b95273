// Evaluations of the active-set method (see as_eval.h).
#include "active/as_eval.h"

#include <algorithm>
#include <cmath>

#include "active/active_work.h"
#include "active/as_hessian.h"
#include "active/as_multipliers.h"
#include "active/as_rows.h"
#include "core/context.h"
#include "core/output.h"
#include "eval/eval.h"
#include "eval/space.h"
#include "eval/measures.h"
#include "linalg/blas_kernels.h"
#include "linalg/quasi_newton_dense.h"
#include "linalg/quasi_newton_lbfgs.h"
#include "linalg/sparse_products.h"

namespace {

// Moves the iterate and results between solver and user terms around every callback: a routine
// fills pre_x, vrnSpaceToUser converts it, the wrapper runs on app_x, and vrnSpaceToSolver
// converts back before pre_ arrays are read. slqpComputeH refreshes pre_lambda and then evaluates
// the stored Hessian or hands over to slqpFormQN; slqpComputeHv applies the result. Differenced
// products need the work record's gradient and row Jacobian taken at the same x. slqpSaveQNPoint
// must run before a trial gradient overwrites pre_objgrad and pre_jac_values. Outcomes travel
// through return_code, eval_state and eval_error. The constants are the bound types in
// pre_con_bnd_type.
enum : int32_t { kLower = 1, kUpper = 2, kRange = 3, kEqual = 4 };

void closingLine(VR_context *vc) { vrn_printf(vc, "       No further progress can be made.\n"); }

// The name tables, and single entries in them, may be null; row and column fall back to the plain
// index independently of each other.
void printRowColumn(VR_context *vc, int32_t row, int32_t col)
{
    if (vc->con_names != nullptr && vc->con_names[row] != nullptr)
        vrn_printf(vc, "       Row Index    %15s,", vc->con_names[row]);
    else
        vrn_printf(vc, "       Row Index    %8d,", row);
    if (vc->var_names != nullptr && vc->var_names[col] != nullptr)
        vrn_printf(vc, " Column Index  %15s,\n", vc->var_names[col]);
    else
        vrn_printf(vc, " Column Index  %8d,\n", col);
}

// The application gradient and Jacobian after a gradient evaluation: the
// first undefined entry of each is reported (both are checked) and sets -502.
void checkApplicationDerivatives(VR_context *vc)
{
    const bool talk = vc->opt.outlev > 0;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        if (std::isfinite(vc->objgrad[j])) continue;
        vc->s.return_code = VR_RC_EVAL_ERR;
        if (talk) {
            vrn_printf(vc, "\nERROR: Objective gradient element objGrad[%d]\n", j);
            if (vc->var_names != nullptr && vc->var_names[j] != nullptr)
                vrn_printf(vc, "       (corresponding to named variable %s)\n", vc->var_names[j]);
            vrn_printf(vc, "       is undefined at the current point.\n");
            closingLine(vc);
        }
        break;
    }
    if (vc->is_lsq) return;  // the residual Jacobian was checked by its gradient J^T r
    for (int64_t k = 0; k < vc->jac_nnz; ++k) {
        if (std::isfinite(vc->jac_values[k])) continue;
        vc->s.return_code = VR_RC_EVAL_ERR;
        if (talk) {
            vrn_printf(vc, "\nERROR: Jacobian element jac[%lld] corresponding to\n", static_cast<long long>(k));
            printRowColumn(vc, vc->jac_index_cons[k], vc->jac_index_vars[k]);
            vrn_printf(vc, "       is undefined at the current point.\n");
            closingLine(vc);
        }
        break;
    }
}

// The caller writes the point to pre_x first and calls vrnSpaceToSolver afterwards, since this
// returns still in the user's terms. In least squares the residuals and their Jacobian take the
// place of the constraint arrays.
int gradientsAt(VR_context *vc, ActiveWork *w)
{
    vrnSpaceToUser(vc);
    double *c = vc->is_lsq ? vc->rsd_values : vc->con_values;
    double *jac = vc->is_lsq ? vc->rsd_jac_values : vc->jac_values;
    // In the mixed-integer mode the difference steps of integer variables
    // visit integer points, which may improve the best point.
    const bool misqp = w != nullptr && w->shape.misqp && w->misqpBestX != nullptr;
    return evaluateGA(vc, vc->app_x, nullptr, &vc->obj_value, c, vc->objgrad, jac, nullptr, nullptr,
                      misqp ? w->misqpBestX : nullptr, misqp ? &w->iter.misqpBestObj : nullptr,
                      misqp ? w->misqpBestC : nullptr, vc->user_params);
}

// Undefined value of a product: the message, -502 and the end of the solve.
int productUndefined(VR_context *vc, const char *fmt, long long index)
{
    if (vc->opt.outlev > 0) {
        vrn_printf(vc, fmt, index);
        closingLine(vc);
    }
    vc->s.return_code = VR_RC_EVAL_ERR;
    vc->s.eval_state = VRN_STATE_DONE;
    // Being constant, the result lets a caller report the failure and return or store it in one
    // statement.
    return 1;
}

// H v by differences of the row-form Lagrangian gradient g - A^T lambda
// between x + h v and x (the work record's gradient and row Jacobian).
int finiteDifferenceHv(VR_context *vc, ActiveWork *w, int32_t n, const double *x, const double *lambdaAS,
                       const double *v, double *out)
{
    vc->s.eval_state = VRN_STATE_EVAL_GA;
    // A linear program has no curvature, so the product is zero and no gradient is spent on it.
    if (vc->is_lp) {
        for (int32_t j = 0; j < n; ++j) out[j] = 0.0;
        return 0;
    }
    double h = 0.0;
    // pre_x receives the shifted point and h the step length that the differences are divided by
    // at the end. pre_x is not put back to x afterwards.
    setxpv(vc, n, x, v, vc->pre_x, &h);
    const int r = gradientsAt(vc, w);
    vc->s.eval_state = VRN_STATE_EVAL_GA;
    vrnSpaceToSolver(vc);
    // A nonzero result stops here only while eval_fail_state is 0; otherwise the finite checks
    // below decide whether the values can be used.
    if (r != 0 && vc->eval_fail_state == 0) return 1;
    for (int32_t j = 0; j < n; ++j) {
        const double g = vc->pre_objgrad[j];
        if (!std::isfinite(g))
            return productUndefined(
                vc, "ERROR: Objective gradient element objGrad[%lld] undefined at perturbed point.\n", j);
        // The base value comes from the work record because pre_objgrad now holds the gradient at
        // the shifted point.
        out[j] = g - w->grad[j];
    }
    // The entries of the row Jacobian in the order slqpFormGA placed them.
    int64_t *fill = w->aFill;
    // One counter per column gives the next unread entry, so the loop below must visit the
    // Jacobian in the same order as slqpFormGA did.
    for (int32_t j = 0; j < n; ++j) fill[j] = 0;
    const int32_t *conType = vc->pre_con_bnd_type;
    auto term = [&](int32_t j, double newValue) {
        // Column starts and row numbers are one-based: with colStartA[j] = 5, the first entry of
        // column j is read at position 4 and the second at 5.
        const int64_t pos = w->colStartA[j] + fill[j]++ - 1;
        out[j] -= (newValue - w->aValues[pos]) * lambdaAS[w->aRows[pos] - 1];
    };
    for (int64_t k = 0; k < vc->pre_jac_nnz; ++k) {
        const double d = vc->pre_jac_values[k];
        if (!std::isfinite(d))
            return productUndefined(vc, "ERROR: Jacobian element jac[%lld] undefined at perturbed point.\n", k);
        const int32_t con = vc->pre_jac_index_cons[k], j = vc->pre_jac_index_vars[k];
        switch (conType[con]) {
        case kEqual:
        case kLower: term(j, d); break;
        case kUpper: term(j, -d); break;
        case kRange:
            // A range constraint fills two one-sided rows, the second negated. If d goes from 2 to
            // 3 with multipliers 4 and 1, out[j] changes by -(1)(4) - (-1)(1) = -3. Leaving out
            // either call would shift the positions of all later entries in the column.
            term(j, d);
            term(j, -d);
            break;
        default: break;
        }
    }
    for (int32_t j = 0; j < n; ++j) out[j] /= h;
    vc->s.return_code = 0;
    return 0;
}

// pre_hess_vec_work carries v into the user's terms and brings the product back. lambdaAS is not
// taken here: the callback gets vc->lambda, so pre_lambda must be current before the call.
int userHv(VR_context *vc, int request, int32_t n, const double *x, const double *v, double *out)
{
    vc->s.eval_state = VRN_STATE_EVAL_HV;
    for (int32_t j = 0; j < n; ++j) {
        vc->pre_hess_vec_work[j] = v[j];
        vc->pre_x[j] = x[j];
    }
    vrnSpaceToUser(vc);
    const bool sub = vc->sub_qp != 0;
    int failed = 0;
    const int r = callbackForH(vc, request, vc->app_x, vc->lambda, sub ? &vc->obj_value : nullptr,
                               sub ? vc->con_values : nullptr, sub ? vc->objgrad : nullptr,
                               sub ? vc->jac_values : nullptr, vc->hess_values, vc->hess_vector, vc->user_params);
    // This wrapper reports success as 1, unlike the function and gradient evaluations, where 0 is
    // success.
    if (r != 1) {
        failed = 1;
    } else {
        // The check runs over the user's variables, before the conversion back, so the reported
        // index is the application's.
        for (int32_t j = 0; j < vc->num_vars; ++j)
            if (!std::isfinite(vc->hess_vector[j])) {
                failed =
                    productUndefined(vc, "ERROR: Hessian-vector element Hv[%lld] undefined at current point.\n", j);
                break;
            }
    }
    // Done on failure too, so that the caller is never left in the user's terms.
    vrnSpaceToSolver(vc);
    for (int32_t j = 0; j < n; ++j) out[j] = vc->pre_hess_vec_work[j];
    return failed;
}

// These options build their matrix from gradient changes and never ask the application for a
// Hessian.
bool quasiNewton(const VR_context *vc)
{
    const int32_t h = vc->hessopt_used;
    return h == VR_HESSOPT_BFGS || h == VR_HESSOPT_SR1 || h == VR_HESSOPT_LBFGS;
}

// g = objGrad + J^T lambda over the solver problem (its sign convention).
void lagrangianGradient(VR_context *vc, int32_t n, const double *objGrad, const double *jac, double *g)
{
    // g serves as both input gradient and result of getDualFeas, so it has to hold the objective
    // gradient first.
    for (int32_t j = 0; j < n; ++j) g[j] = objGrad[j];
    (void)getDualFeas(vc, n, vc->pre_num_cons, vc->pre_jac_nnz, vc->pre_jac_index_cons, vc->pre_jac_index_vars, jac, g,
                      vc->pre_lambda, nullptr, g);
}

}  // namespace

// Does nothing for other Hessian options or without pair storage. Clearing qnPairReady keeps
// slqpFormQN from using the new point until a step from it has been accepted.
void slqpSaveQNPoint(VR_context *vc, const double *x)
{
    ActiveWork *w = activeWork(vc);
    if (!quasiNewton(vc) || w == nullptr || w->qnX == nullptr) return;
    const int32_t n = vc->pre_num_vars;
    std::copy_n(x, n, w->qnX);
    std::copy_n(vc->pre_objgrad, n, w->qnGrad);
    if (vc->pre_jac_nnz > 0) std::copy_n(vc->pre_jac_values, vc->pre_jac_nnz, w->qnJac);
    w->qnPairReady = 0;
}

void slqpFormQN(VR_context *vc, const double *x)
{
    ActiveWork *w = activeWork(vc);
    if (!quasiNewton(vc) || w == nullptr || w->qnX == nullptr) return;
    const int32_t n = vc->pre_num_vars;
    const int32_t kind = vc->hessopt_used;
    const bool dense = kind != VR_HESSOPT_LBFGS;
    // qnStarted is 0 at the start of a solve, 1 once the matrix is the identity and 2 after the
    // first successful update.
    if (!w->qnStarted) {
        // The first matrix of a solve is the identity.
        if (dense) qnDenseReset(n, vc->pre_hess_values, nullptr);
        if (!dense) {
            // The storage is made once and kept; later solves only reset it.
            if (w->lbfgs.S == nullptr) qnLbfgsMake(vc, &w->lbfgs, n, vc->opt.lmsize);
            qnLbfgsReset(&w->lbfgs);
        }
        w->qnStarted = 1;
        w->qnPairReady = 0;
        return;
    }
    if (!w->qnPairReady) return;  // one update per accepted step
    // Cleared before the tests below, so a zero step or a refused update still uses up the pair.
    w->qnPairReady = 0;
    // Both gradients with the current multipliers, so that y carries only
    // the curvature along s.
    double *s = w->qnStep, *y = w->qnGradChange, *gNew = w->qnGradNew, *gOld = w->qnGradOld;
    // With a constant constraint gradient of 3, multipliers 1 at the old point and 2 at the new
    // would put 3 into y although the constraint is linear. Using one multiplier for both makes
    // that term cancel.
    lagrangianGradient(vc, n, vc->pre_objgrad, vc->pre_jac_values, gNew);
    lagrangianGradient(vc, n, w->qnGrad, w->qnJac, gOld);
    for (int32_t j = 0; j < n; ++j) {
        s[j] = x[j] - w->qnX[j];
        y[j] = gNew[j] - gOld[j];
    }
    // A zero step says nothing about curvature, so the matrix stays as it is.
    if (n == 0 || cdnrm2(vc, n, s, 1) <= 0.0) return;
    // The dense updates use gOld and gNew as their work once y is formed.
    bool updated = false;
    switch (kind) {
    case VR_HESSOPT_BFGS:
        // The flag tells the update that the matrix is still the initial identity.
        updated = qnDenseBfgs(vc, n, vc->pre_hess_values, s, y, w->qnStarted == 1, vc->opt.bfgs_scaling, nullptr,
                              gNew) == QN_DENSE_UPDATED;
        break;
    case VR_HESSOPT_SR1:
        updated = qnDenseSr1(vc, n, vc->pre_hess_values, s, y, nullptr, gNew, gOld) == QN_DENSE_UPDATED;
        break;
    // Only L-BFGS gets here, as quasiNewton has already turned away every other option.
    default:
        updated = qnLbfgsUpdate(vc, &w->lbfgs, s, y, vc->num_iters, vc->opt.bfgs_scaling, nullptr) == QN_LBFGS_ADDED;
        break;
    }
    if (updated) w->qnStarted = 2;  // 1: started, no update made yet
}

// eval_error works in reverse: it starts at 1 for defined values and drops to 0 when the objective
// or a row is not finite. The routine still returns 0 then, so callers must look at the flag as
// well as the result.
int slqpComputeFC(VR_context *vc, const double *x, double *f, double *cAS)
{
    const int32_t n = vc->pre_num_vars;
    for (int32_t j = 0; j < n; ++j) vc->pre_x[j] = x[j];
    vc->s.eval_error = 1;
    vc->s.eval_state = VRN_STATE_EVAL_FC;
    vrnSpaceToUser(vc);
    double *c = vc->is_lsq ? vc->rsd_values : vc->con_values;
    const int r = callbackForFC(vc, 1, vc->app_x, nullptr, &vc->obj_value, c, vc->objgrad, vc->jac_values, nullptr,
                                nullptr, vc->user_params);
    // Comes before the return code is judged, so both exits leave the solver's terms in force.
    vrnSpaceToSolver(vc);
    // An undefined value and a reached evaluation limit are the caller's to
    // judge; anything else ends the solve.
    if (r != 0 && r != VR_RC_EVAL_ERR && r != VR_RC_FEVAL_LIMIT_INFEAS && r != VR_RC_FEVAL_LIMIT_FEAS) return 1;
    *f = vc->pre_obj_value;
    if (!std::isfinite(*f)) vc->s.eval_error = 0;
    // slqpFormC returns the index of an undefined constraint, or a negative number when there is
    // none; index 0 therefore counts as an error.
    if (slqpFormC(vc, vc->pre_num_cons, vc->pre_num_eq_cons, vc->pre_con_values, vc->pre_con_lobnds, vc->pre_con_upbnds,
                  vc->pre_con_bnd_type, cAS, x) >= 0)
        vc->s.eval_error = 0;
    return 0;
}

// On return g and aValues describe x, and finiteDifferenceHv later relies on them as its base
// point.
int slqpComputeGA(VR_context *vc, const double *x, double *g, double *gnorm, double *aValues)
{
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars;
    vc->s.eval_state = VRN_STATE_EVAL_GA;
    // A linear program's derivatives are those of its first evaluation.
    if (vc->num_ga_evals > 0 && vc->is_lp) {
        // Only the evaluation is skipped; g and aValues are still rebuilt below from the stored
        // derivatives.
        if (vc->s.return_code < 0) return 1;
    } else {
        for (int32_t j = 0; j < n; ++j) vc->pre_x[j] = x[j];
        const int r = gradientsAt(vc, w);
        vc->s.eval_state = VRN_STATE_EVAL_GA;
        if (r != 0 && vc->eval_fail_state == 0) {
            vrnSpaceToSolver(vc);
            return 1;
        }
        // Runs before the conversion back and signals through return_code, which is tested
        // together with r only once the solver's terms are restored.
        checkApplicationDerivatives(vc);
        vrnSpaceToSolver(vc);
        if (r != 0 || vc->s.return_code < 0) return 1;
    }
    const int rc = slqpFormGA(vc, n, vc->pre_jac_nnz, vc->pre_jac_values, vc->pre_jac_index_vars,
                              vc->pre_jac_index_cons, aValues, w->aRows, w->aCols, g, vc->pre_con_bnd_type,
                              w->colStartA, w->aFill, w->conRow, gnorm, vc->opt.outlev, vc->pre_objgrad, x);
    // Any failure in forming the rows is reported as an evaluation error, whatever its own code.
    if (rc != 0) {
        vc->s.return_code = VR_RC_EVAL_ERR;
        return 1;
    }
    vc->s.return_code = 0;
    return 0;
}

// The early exits are successes: the Hessian in place stays valid or is not needed. In mode 0
// pre_lambda is refreshed before any of them, because user products depend on it even when no
// matrix is formed.
int slqpComputeH(VR_context *vc, int mode, int request, const double *x, const double *lambdaAS)
{
    ActiveWork *w = activeWork(vc);
    const int32_t n = vc->pre_num_vars, mPre = vc->pre_num_cons, m = vc->act_num_rows;
    for (int32_t j = 0; j < n; ++j) vc->pre_x[j] = x[j];
    vc->s.eval_state = request;
    if (mode == 0) {
        slqpLambdaTransformToPre(vc, x, n, m, mPre, vc->merit_penalty, vc->pre_lambda, w->conRow, vc->pre_con_bnd_type,
                                 w->violSet, vc->act_var_ws, lambdaAS, w->lambdaPlain, w->lambdaLp, w->lpRowDuals,
                                 w->lpColDuals);
        // After a rejected step without rows, neither the point nor any multiplier has changed, so
        // neither has the Hessian. With rows, new multipliers alone can change it.
        if (vc->is_lp || (w->iter.stepAccepted == 0 && m <= 0)) return 0;
        // An iteration that solved its LP more than once, or a pass on the
        // SQP step, keeps the Hessian it has.
        if (w->merit.lpRadiusSolves > 1 || w->lp.multiCount > 1 || w->merit.sqpPass) return 0;
    }
    if (mode == 1 && vc->num_iters == 0 && vc->no_init_lambda) {
        // The first Hessian carries the constraint curvature with at least
        // unit weight.
        for (int32_t k = 0; k < mPre; ++k) {
            // Lower bounds carry negative multipliers here and upper bounds positive ones: on a
            // lower bound 0 becomes -1 and -3 stays, on an upper bound 0.2 becomes 1. Equalities
            // and ranges are left alone.
            if (vc->pre_con_bnd_type[k] == kLower) vc->pre_lambda[k] = std::fmin(-1.0, vc->pre_lambda[k]);
            if (vc->pre_con_bnd_type[k] == kUpper) vc->pre_lambda[k] = std::fmax(1.0, vc->pre_lambda[k]);
        }
    }
    const int32_t opt = vc->hessopt_used;
    if (quasiNewton(vc) && (request == VRN_STATE_EVAL_H || request == VRN_STATE_EVAL_H_NO_F)) {
        slqpFormQN(vc, x);
        return 0;
    }
    // Products formed on demand need no Hessian here.
    if (opt != VR_HESSOPT_EXACT && opt != VRN_HESSOPT_GAUSS_NEWTON) return 0;
    vrnSpaceToUser(vc);
    // Linear and quadratic problems and linear least squares have a constant Hessian, so one
    // evaluation is enough. A sub-QP is evaluated again regardless.
    const bool constant =
        ((vc->is_lp || vc->is_qp) && vc->num_h_evals > 0) || (vc->is_linear_lsq && vc->num_lsq_h_evals > 0);
    if (constant && vc->sub_qp == 0) {
        vrnSpaceToSolver(vc);
        return 0;
    }
    const bool sub = vc->sub_qp != 0;
    const int r = callbackForH(vc, request, vc->app_x, vc->lambda, sub ? &vc->obj_value : nullptr,
                               sub ? vc->con_values : nullptr, sub ? vc->objgrad : nullptr,
                               sub ? vc->jac_values : nullptr, vc->hess_values, vc->hess_vector, vc->user_params);
    if (r != 1) {
        vrnSpaceToSolver(vc);
        return 1;
    }
    for (int64_t p = 0; p < vc->hess_nnz; ++p) {
        if (std::isfinite(vc->hess_values[p])) continue;
        // An undefined entry is replaced by zero and the solve goes on, whereas an undefined
        // gradient entry ends the evaluation with an error.
        vc->hess_values[p] = 0.0;
        if (mode == 0 && vc->opt.outlev >= 4) {
            vrn_printf(vc, "\nWARNING: Hessian element hess[%lld] corresponding to\n", static_cast<long long>(p));
            printRowColumn(vc, vc->hess_index_vars2[p], vc->hess_index_vars1[p]);
            vrn_printf(vc, "       is undefined at the current point.\n");
            vrn_printf(vc, "       Setting this Hessian component to 0.\n");
        }
    }
    vrnSpaceToSolver(vc);
    return 0;
}

int slqpComputeHv(VR_context *vc, int request, int32_t n, int64_t nnzH, const double *hValues, const int32_t *hIdx1,
                  const int64_t *hStart, const int32_t *hIdx2, const double *x, const double *lambdaAS, const double *v,
                  double *out)
{
    switch (vc->hessopt_used) {
    case VR_HESSOPT_EXACT:
    case VR_HESSOPT_BFGS:
    case VR_HESSOPT_SR1:
    case VRN_HESSOPT_GAUSS_NEWTON:
        if (hStart == nullptr) {
            slqpGetHv(vc, n, nnzH, hValues, hIdx1, hIdx2, lambdaAS, v, out);
        } else {
            // The compressed-row product leaves out the complementarity pairs, so they are added
            // next; slqpGetHv in the other branch adds them itself.
            multiplyHv_csr(vc, 0, n, hValues, hStart, hIdx2, v, out);
            slqpAddPairCurvature(vc, lambdaAS, v, out);
        }
        return 0;
    case VR_HESSOPT_PRODUCT_FINDIFF: return finiteDifferenceHv(vc, activeWork(vc), n, x, lambdaAS, v, out);
    case VR_HESSOPT_PRODUCT: return userHv(vc, request, n, x, v, out);
    case VR_HESSOPT_LBFGS: {
        // Before the first pair the matrix is the identity.
        QnLbfgs *lb = &activeWork(vc)->lbfgs;
        // S is allocated by the first slqpFormQN call, so a null S means no matrix exists yet.
        if (lb->S == nullptr) {
            for (int32_t j = 0; j < n; ++j) out[j] = v[j];
            return 0;
        }
        getbv(vc, lb, v, out, qnLbfgsFlags(vc));
        return 0;
    }
    default: return 0;
    }
}

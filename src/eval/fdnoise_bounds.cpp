// Error bounds of differenced gradients and the stop decision built on
// them: per variable, noise over step plus half the step times the
// curvature seen along that variable, for every callback record.
//
// Threads: with concurrent evaluations the variables run in an OpenMP loop;
// each writes only fd_err_bounds[j] and its own result. Nothing thrown in
// the region leaves it: the first failure is recorded and returned on the
// calling thread.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "model/callback_store.h"
#include "model/model.h"
#include "core/alloc.h"
#include "core/util_work.h"
#include "eval/eval.h"
#include "eval/fdnoise.h"
#include "eval/measures.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr int32_t kStalled = 2;

int recordCount(const VR_context *vc) { return vc->model != nullptr ? vc->model->num_cb_records : 0; }

// The objective's scale factor when it differs from 1: the last of the
// scaling's factors (1 while the solve is unscaled).
double objectiveScale(const VR_context *vc)
{
    if (vc->con_scale_factors == nullptr) return 1.0;
    const double s = vc->con_scale_factors[vc->pre_num_cons];
    return std::fabs(s - 1.0) >= kEps ? s : 1.0;
}

// One record's Lagrangian at x: its objective share plus the multiplier-
// weighted sum of its constraint values. 0 or the failure code.
int recordLagrangianAt(VR_context *vc, VRCB *cb, const double *x, const double *lambda, double *c, double *value)
{
    double f = 0.0;
    const int rc = callbackForFinDiffFC(vc, cb, 0, x, nullptr, &f, c, nullptr, nullptr, nullptr, nullptr,
                                        vc->user_params);
    if (rc < 0) return rc;
    double v = cb->evalObj ? f : 0.0;
    if (lambda != nullptr)
        for (int32_t i = 0; i < cb->nC; ++i) v += lambda[vrCbCon(cb, i)] * c[vrCbCon(cb, i)];
    *value = v;
    return 0;
}

void averageOverRecords(VR_context *vc, int32_t start)
{
    const int records = recordCount(vc);
    if (records > 1) vc->num_fc_evals = start + (vc->num_fc_evals - start) / records;
}

// The largest magnitude of the Lagrangian gradient g + J^T lambda + z at
// the last evaluated derivatives (of g alone before there are multipliers).
double dualError(VR_context *vc)
{
    const int32_t n = vc->num_vars;
    if (vc->objgrad == nullptr || n == 0) return 0.0;
    if (vc->lambda == nullptr) {
        double worst = 0.0;
        for (int32_t j = 0; j < n; ++j) worst = std::max(worst, std::fabs(vc->objgrad[j]));
        return worst;
    }
    return getDualFeas(vc, n, vc->num_cons, vc->jac_nnz, vc->jac_index_cons, vc->jac_index_vars, vc->jac_values,
                       vc->objgrad, vc->lambda, nullptr, vrnFinDiffDualWork(vc, n));
}

// The bounds of all variables at (xRef, lambdaRef): 0 when every variable
// succeeded, else the first failure (1 a consistency test, or a code).
int boundsOfAllVariables(VR_context *vc, const double *xRef, const double *lambdaRef)
{
    const int32_t n = vc->num_vars;
    const int records = recordCount(vc);
    std::memset(vc->fd_err_bounds, 0, static_cast<size_t>(n) * sizeof(double));
    VrnWork<double> lagr(vc, records), c(vc, vc->num_cons);
    for (int r = 0; r < records; ++r) {
        VRCB *cb = vc->model->cb_records[r];
        if (vc->opt.gradopt == VR_GRADOPT_FORWARD && vc->fd_lagr_values != nullptr) {
            lagr[r] = vc->fd_lagr_values[static_cast<int64_t>(r) * (n + 1) + n];
        } else if (const int rc = recordLagrangianAt(vc, cb, xRef, lambdaRef, c.data(), &lagr[r]); rc != 0) {
            return rc;
        }
    }
    if (vc->opt.concurrent_evals == VR_CONCURRENT_EVALS_NO) {
        for (int32_t j = 0; j < n; ++j)
            if (const int rc = computeFDErrorBoundOne(vc, xRef, lambdaRef, lagr.data(), j, records, 0); rc != 0)
                return rc;
        return 0;
    }
    std::atomic<int> first{0};
#pragma omp parallel for schedule(static)
    for (int32_t j = 0; j < n; ++j) {
        if (first.load(std::memory_order_relaxed) != 0) continue;
        int rc;
        try {
            rc = computeFDErrorBoundOne(vc, xRef, lambdaRef, lagr.data(), j, records, 0);
        } catch (const VrnUnwind &u) {
            rc = u.code;
        } catch (const std::bad_alloc &) {
            rc = VR_RC_OUT_OF_MEMORY;
        } catch (...) {
            rc = VR_RC_INTERNAL_ERROR;
        }
        int none = 0;
        if (rc != 0) first.compare_exchange_strong(none, rc);
    }
    const int rc = first.load();
    // A failure that would have unwound on the calling thread does so here.
    if (rc == VR_RC_OUT_OF_MEMORY || rc == VR_RC_INTERNAL_ERROR) vrn_unwind(vc, rc);
    return rc;
}

// Step 4 of the decision: the bounds at the last gradient point. 0 or the
// failure.
int computeBounds(VR_context *vc)
{
    const int32_t start = vc->num_fc_evals;
    int rc = 0;
    try {
        rc = boundsOfAllVariables(vc, vc->fd_x, vc->fd_lambda);
    } catch (...) {
        averageOverRecords(vc, start);
        throw;
    }
    averageOverRecords(vc, start);
    return rc;
}

}  // namespace

int computeFDErrorBoundOne(VR_context *vc, const double *xRef, const double *lambdaRef, const double *lagrRef, int j,
                           int numRecords, int /*report*/)
{
    const int32_t n = vc->num_vars;
    const double eps =
        vc->opt.findiff_estnoise == VR_FINDIFF_ESTNOISE_YES && vc->s.fd_noise_level > 0.0 ? vc->s.fd_noise_level : kEps;
    const double s = std::sqrt(eps);
    const double scale = objectiveScale(vc);
    VrnWork<double> x(vc, n), c(vc, vc->num_cons);
    std::memcpy(x.data(), xRef, static_cast<size_t>(n) * sizeof(double));
    const double xj = xRef[j];
    auto at = [&](VRCB *cb, double d, double *value) {
        x[j] = xj + d;
        const int rc = recordLagrangianAt(vc, cb, x.data(), lambdaRef, c.data(), value);
        x[j] = xj;
        return rc;
    };
    auto inconsistent = [](double a, double b) { return std::fabs(a - b) > 10.0 * std::max(std::fabs(a), std::fabs(b)); };
    for (int r = 0; r < numRecords; ++r) {
        VRCB *cb = vc->model->cb_records[r];
        const double L0 = lagrRef[r];
        double h, d, Lp = 0.0;
        bool fresh = true;
        if (vc->opt.gradopt == VR_GRADOPT_FORWARD && vc->fd_steps != nullptr && vc->fd_lagr_values != nullptr) {
            h = vc->fd_steps[static_cast<int64_t>(r) * n + j];
            Lp = vc->fd_lagr_values[static_cast<int64_t>(r) * (n + 1) + j];
            if (10.0 * std::max(std::fabs(L0), std::fabs(Lp)) > std::fabs(L0 - Lp)) {
                d = h;
                fresh = false;
            } else {
                d = h > 0.0 ? std::min(0.1 * h, 0.01 * s) : std::max(0.1 * h, -0.01 * s);
            }
        } else {
            h = getFinDiffDelta(vc, cb, j, xRef, 1, 1);
            d = h > 0.0 ? std::min(h, 0.01 * s) : std::max(h, -0.01 * s);
        }
        // No step was taken for this variable: nothing to bound.
        if (h == 0.0 || d == 0.0) continue;
        if (fresh)
            if (const int rc = at(cb, d, &Lp); rc != 0) return rc;
        if (inconsistent(L0, Lp)) return 1;
        double Lm = 0.0;
        if (const int rc = at(cb, -d, &Lm); rc != 0) return rc;
        if (inconsistent(L0, Lm)) return 1;
        const double curvature = std::fabs(Lp - 2.0 * L0 + Lm) / (d * d) * scale;
        vc->fd_err_bounds[j] += 2.0 * eps / h + 0.5 * h * curvature;
    }
    return 0;
}

int computeFDErrorBounds(VR_context *vc, const double *xRef, const double *lambdaRef)
{
    if ((vc->s.fd_error_state == 0 && vc->s.fd_state_b == 0) || vc->is_lsq != 0 ||
        vc->s.return_code == VR_RC_EVAL_ERR || vc->fd_err_bounds == nullptr)
        return 0;
    const int32_t start = vc->num_fc_evals;
    const int rc = boundsOfAllVariables(vc, xRef, lambdaRef);
    averageOverRecords(vc, start);
    return rc;
}

int terminateOnFDError(VR_context *vc, double stopTol, double minErr)
{
    const double dualErr = dualError(vc) * objectiveScale(vc);
    if (vc->s.fd_check_state != 1) {
        const bool stalled = vc->s.fd_error_state == kStalled || vc->s.fd_state_b == kStalled;
        if (!stalled || dualErr < minErr) return 0;
        if (vc->is_lsq != 0 || vc->s.return_code == VR_RC_EVAL_ERR) {
            vc->s.fd_error_state = 0;
            vc->s.fd_state_b = 0;
            return 0;
        }
        const int rc = vc->fd_err_bounds != nullptr && vc->fd_x != nullptr ? computeBounds(vc) : 1;
        if (rc == 0)
            vc->s.fd_check_state = 1;
        else
            vc->s.fd_state = 0;
        vc->s.fd_error_state = 0;
        vc->s.fd_state_b = 0;
        if (vc->s.fd_check_state != 1) return 0;
    }
    double bound = 0.0;
    for (int32_t j = 0; j < vc->num_vars; ++j) bound = std::max(bound, std::fabs(vc->fd_err_bounds[j]));
    return bound >= 0.5 * stopTol && dualErr <= 0.5 * stopTol + bound && dualErr >= minErr ? 1 : 0;
}

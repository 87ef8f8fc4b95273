// Least squares: the structure of the Gauss-Newton Hessian J^T J, and the
// residual wrappers of the older interface's routines.
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/output.h"
#include "core/timers.h"
#include "linalg/sparse_ata.h"
#include "linalg/sparse_layout.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/gmi_cuts.h"

using namespace vrneval;

namespace {

// Status words of the sparse kernels.
constexpr int kKernelNoMemory = 1;

// Folds a kernel result into the codes of LSQinitialize: 0 success, 1 out of memory, -1 for
// anything else, so a kernel's 5 becomes -1.
int kernelStatus(int rc) { return rc == 0 ? 0 : (rc == kKernelNoMemory ? 1 : -1); }

}  // namespace

// Releases the row-wise copy of the residual Jacobian; the Hessian arrays are not part of it. It
// runs before each set-up, after a failed one and again from vrnEvalRelease, so it has to stand
// repeated calls.
void LSQfree(VR_context *vc)
{
    vrn_free_nnzint(&vc->rsd_jac_csr_rowptr);
    vrn_free_int(&vc->rsd_jac_csr_cols);
    vrn_free_nnzint(&vc->rsd_jac_csr_cols64);
    vrn_free_nnzint(&vc->rsd_jac_csr_perm);
    vrn_free_double(&vc->rsd_jac_csr_values);
}

// Builds the row-wise Jacobian pattern and from it the pattern of J^T J. *statePtr becomes 1 for
// the two CG algorithms, which get no Hessian arrays here.
int LSQinitialize(VR_context *vc, int32_t *statePtr)
{
    LSQfree(vc);
    *statePtr = 0;
    if (vc->hessopt_used != VRN_HESSOPT_GAUSS_NEWTON) return 0;
    if (vc->opt.algorithm == VR_ALG_BAR_CG || vc->opt.algorithm == VR_ALG_ACT_CG) {
        *statePtr = 1;
        return 0;
    }
    const int64_t nnz = vc->rsd_jac_nnz;
    const int32_t m = vc->num_rsds;
    // Only the structure matters at this stage, so ones serve as values. They overwrite whatever
    // rsd_jac_values held.
    for (int64_t k = 0; k < nnz; ++k) vc->rsd_jac_values[k] = 1.0;
    // One entry more than rows, since row i ends where row i + 1 starts: 3 residuals take 4
    // entries.
    vrn_malloc_nnzint(vc, &vc->rsd_jac_csr_rowptr, static_cast<int64_t>(m) + 1);
    vrn_malloc_int(vc, &vc->rsd_jac_csr_cols, nnz);
    vrn_malloc_nnzint(vc, &vc->rsd_jac_csr_cols64, nnz);
    vrn_malloc_nnzint(vc, &vc->rsd_jac_csr_perm, nnz);
    vrn_malloc_double(vc, &vc->rsd_jac_csr_values, nnz);
    int64_t nnzOut = 0;
    int rc = coordinateToCRSLowMem(vc, 0, 0, m, vc->rsd_num_vars, nnz, vc->rsd_jac_index_rsds,
                                   vc->rsd_jac_index_vars, &nnzOut, vc->rsd_jac_csr_rowptr, vc->rsd_jac_csr_cols,
                                   vc->rsd_jac_csr_perm);
    if (rc != 0) {
        LSQfree(vc);
        return -1;
    }
    for (int64_t k = 0; k < nnz; ++k) {
        // The permutation gives the coordinate position of row-wise entry k: if it is 5 for k = 0,
        // the first row-wise value is read from rsd_jac_values[5].
        vc->rsd_jac_csr_values[k] = vc->rsd_jac_values[vc->rsd_jac_csr_perm[k]];
        vc->rsd_jac_csr_cols64[k] = vc->rsd_jac_csr_cols[k];
    }
    int64_t hnnz = 0;
    // The entries of J^T J are counted first so that the three Hessian arrays can be allocated to
    // fit.
    rc = getNnzATA_CSR(vc, m, vc->rsd_num_vars, nnz, vc->rsd_jac_csr_rowptr, vc->rsd_jac_csr_cols,
                       vc->rsd_jac_csr_cols64, &hnnz);
    if (rc != 0) {
        LSQfree(vc);
        return kernelStatus(rc);
    }
    vc->hess_nnz = hnnz;
    vrn_malloc_int(vc, &vc->hess_index_vars1, hnnz);
    vrn_malloc_int(vc, &vc->hess_index_vars2, hnnz);
    vrn_malloc_double(vc, &vc->hess_values, hnnz);
    for (int task = 0; task < 2 && rc == 0; ++task)
        rc = multiplyATA_CSR(vc, task, m, vc->rsd_num_vars, nnz, vc->rsd_jac_csr_values, vc->rsd_jac_csr_rowptr,
                             vc->rsd_jac_csr_cols, vc->rsd_jac_csr_cols64, nullptr, hnnz, vc->hess_index_vars1,
                             vc->hess_index_vars2, vc->hess_values);
    if (rc != 0) LSQfree(vc);
    return kernelStatus(rc);
}

int callbackForNLSR(VR_context *vc, const double *x, double *rsd, void * /*unused*/, void *userParams)
{
    if (vc->opt.debug == VR_DEBUG_EXECUTION) vrn_printf(vc, "--- Debug: calling back, requesting callbackForNLSR\n");
    auto *r32 = reinterpret_cast<VrnOldLsqRoutine *>(vc->old_lsq_res_cb1);
    auto *r64 = reinterpret_cast<VrnOldLsqRoutine64 *>(vc->old_lsq_res_cb2);
    if (r32 == nullptr && r64 == nullptr) {
        vrn_printf(vc, "ERROR: User routine for vectorial nls residuals undefined.\n");
        vc->s.eval_state = VRN_STATE_DONE;
        vc->s.return_code = VR_RC_CALLBACK_ERR;
        return VR_RC_CALLBACK_ERR;
    }
    vc->s.eval_error = 1;
    const int32_t m = vc->num_rsds;
    const double t0 = wallSeconds();
    int rc = runUserEval(vc, [&]() -> int {
        // An exception from the user's routine becomes an error code here, so it does not travel
        // on through runUserEval.
        try {
            // The routine with the int count is preferred when both are set. The null in place of
            // the Jacobian array leaves only the residuals to fill.
            if (r32 != nullptr)
                return r32(vc->rsd_num_vars, m, static_cast<int>(vc->rsd_jac_nnz), x, rsd, nullptr, userParams);
            return r64(vc->rsd_num_vars, m, vc->rsd_jac_nnz, x, rsd, nullptr, userParams);
        } catch (...) {
            return VR_RC_CALLBACK_ERR;
        }
    });
    countEval(vc, VRN_WT_EVAL_FC, wallSeconds() - t0, 1, 1, 0);
    // The evaluation is counted by now, as evalLimitCode requires. A reached limit overrides the
    // routine's result, and the residuals are tested only after a successful call below the limit.
    if (const int limit = evalLimitCode(vc))
        rc = limit;
    else if (rc >= 0)
        for (int32_t i = 0; i < m; ++i)
            if (!std::isfinite(rsd[i])) rc = VR_RC_EVAL_ERR;
    return mapFCResult(vc, rc, "func_callback");
}

// Returns 1 on success and 0 on failure, unlike callbackForNLSR, where 0 is success; the failure
// code is left in s.return_code.
int callbackForNLSJ(VR_context *vc, const double *x, double *rsd, double *rsdJac, void *userParams)
{
    auto *j32 = reinterpret_cast<VrnOldLsqRoutine *>(vc->old_lsq_jac_cb1);
    auto *j64 = reinterpret_cast<VrnOldLsqRoutine64 *>(vc->old_lsq_jac_cb2);
    const auto fail = [vc](int code) {
        vc->s.eval_state = VRN_STATE_DONE;
        vc->s.return_code = code;
        return 0;
    };
    if (j32 == nullptr && j64 == nullptr) {
        vrn_printf(vc, "ERROR: User routine for nonlinear least-squares jacobian not defined.\n");
        return fail(VR_RC_CALLBACK_ERR);
    }
    startTimer(vc->timers, VRN_WT_EVAL_GA);
    const int rc = runUserEval(vc, [&]() -> int {
        try {
            if (j32 != nullptr)
                return j32(vc->rsd_num_vars, vc->num_rsds, static_cast<int>(vc->rsd_jac_nnz), x, rsd, rsdJac,
                           userParams);
            return j64(vc->rsd_num_vars, vc->num_rsds, vc->rsd_jac_nnz, x, rsd, rsdJac, userParams);
        } catch (...) {
            return VR_RC_CALLBACK_ERR;
        }
    });
    stopTimer(vc->timers, VRN_WT_EVAL_GA);
    refreshEvalTime(vc);
    // Options 4 and 5 book the call as function evaluations, one or two per variable: 10 variables
    // add 10 or 20. This happens whether or not the routine succeeded.
    switch (vc->opt.gradopt) {
    case 1: vc->num_ga_evals += 1; break;
    case 4: vc->num_fc_evals += vc->num_vars; break;
    case 5: vc->num_fc_evals += 2 * vc->num_vars; break;
    default: break;
    }
    if (rc >= 0) return 1;
    vrn_printf(vc, "ERROR: User routine for grad_callback returned %d.\n", rc);
    vrn_printf(vc, "       Could not evaluate first derivatives at the current point.\n");
    vrn_printf(vc, "       No further progress can be made.\n");
    // Codes other than VR_RC_EVAL_ERR are folded into VR_RC_CALLBACK_ERR, so the routine's own
    // number appears only in the message.
    return fail(rc == VR_RC_EVAL_ERR ? VR_RC_EVAL_ERR : VR_RC_CALLBACK_ERR);
}

void vrnEvalRelease(VR_context *vc)
{
    LSQfree(vc);
    vrn_free_double(&vc->fd_x);
    vrn_free_double(&vc->fd_lambda);
    vrn_free_double(&vc->fd_lagr_values);
    vrn_free_double(&vc->fd_steps);
    vrn_free_double(&vc->eval_h_work);
    // The length goes back to 0 with the buffer, so that it does not describe memory already
    // released.
    vc->eval_h_work_len = 0;
    vrnFinDiffWorkFree(vc);
    cutStoreRelease(vc);
}

// Index arrays of the presolved problem that borrow the instance's blocks.
#include "presolve/presolve_loans.h"

#include <algorithm>

#include "core/context.h"
#include "presolve/presolve_arrays.h"

namespace {

// An own copy of the instance's n items where a loan of `size` items no
// longer fits them (the rest zero).
void ownCopy(VR_context *vc, int32_t *&dst, const int32_t *src, int64_t n, int64_t size)
{
    dst = nullptr;
    psFresh(vc, dst, size);
    for (int64_t k = 0; src != nullptr && k < std::min(n, size); ++k) dst[k] = src[k];
}

}  // namespace

void presolveEndLoans(VR_context *vc, int32_t which)
{
    if ((vc->pre_index_loans & which & PRE_LOAN_JACOBIAN) != 0) {
        vc->pre_jac_index_vars = nullptr;
        vc->pre_jac_index_cons = nullptr;
    }
    if ((vc->pre_index_loans & which & PRE_LOAN_HESSIAN) != 0) {
        vc->pre_hess_index_vars1 = nullptr;
        vc->pre_hess_index_vars2 = nullptr;
    }
    vc->pre_index_loans &= ~which;
}

void presolveBorrowJacobianIndex(VR_context *vc)
{
    presolveEndLoans(vc, PRE_LOAN_JACOBIAN);
    psRelease(vc->pre_jac_index_vars);
    psRelease(vc->pre_jac_index_cons);
    vc->pre_jac_index_vars = vc->jac_index_vars;
    vc->pre_jac_index_cons = vc->jac_index_cons;
    vc->pre_index_loans |= PRE_LOAN_JACOBIAN;
}

void presolveBorrowHessianIndex(VR_context *vc)
{
    presolveEndLoans(vc, PRE_LOAN_HESSIAN);
    psRelease(vc->pre_hess_index_vars1);
    psRelease(vc->pre_hess_index_vars2);
    vc->pre_hess_index_vars1 = vc->hess_index_vars2;
    vc->pre_hess_index_vars2 = vc->hess_index_vars1;
    vc->pre_index_loans |= PRE_LOAN_HESSIAN;
}

void presolveRenewLoans(VR_context *vc)
{
    if ((vc->pre_index_loans & PRE_LOAN_JACOBIAN) != 0) {
        if (vc->jac_nnz == vc->pre_jac_nnz && vc->jac_index_vars != nullptr && vc->jac_index_cons != nullptr) {
            vc->pre_jac_index_vars = vc->jac_index_vars;
            vc->pre_jac_index_cons = vc->jac_index_cons;
        } else {
            presolveEndLoans(vc, PRE_LOAN_JACOBIAN);
            ownCopy(vc, vc->pre_jac_index_vars, vc->jac_index_vars, vc->jac_nnz, vc->pre_jac_nnz);
            ownCopy(vc, vc->pre_jac_index_cons, vc->jac_index_cons, vc->jac_nnz, vc->pre_jac_nnz);
        }
    }
    if ((vc->pre_index_loans & PRE_LOAN_HESSIAN) != 0) {
        if (vc->hess_nnz == vc->pre_hess_nnz && vc->hess_index_vars1 != nullptr && vc->hess_index_vars2 != nullptr) {
            vc->pre_hess_index_vars1 = vc->hess_index_vars2;
            vc->pre_hess_index_vars2 = vc->hess_index_vars1;
        } else {
            presolveEndLoans(vc, PRE_LOAN_HESSIAN);
            ownCopy(vc, vc->pre_hess_index_vars1, vc->hess_index_vars2, vc->hess_nnz, vc->pre_hess_nnz);
            ownCopy(vc, vc->pre_hess_index_vars2, vc->hess_index_vars1, vc->hess_nnz, vc->pre_hess_nnz);
        }
    }
}

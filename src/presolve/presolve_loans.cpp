// Arrays of the presolved problem that borrow the instance's blocks.
#include "presolve/presolve_loans.h"

#include <algorithm>
#include <cstring>

#include "core/context.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_problem.h"

namespace {

// One loan: the pair (first, second) of the presolved problem and the
// instance's blocks it borrows.
template <class T>
struct Loan {
    int32_t bit;
    T *&first, *&second;
    T *sourceFirst, *sourceSecond;
    int64_t sourceSize, size;  // items of the instance's blocks and of the loan
};

Loan<int32_t> jacobianLoan(VR_context *vc)
{
    return {PRE_LOAN_JACOBIAN, vc->pre_jac_index_vars, vc->pre_jac_index_cons, vc->jac_index_vars, vc->jac_index_cons,
            vc->jac_nnz,       vc->pre_jac_nnz};
}

// Grouped by the second user index, which is the first presolved one.
Loan<int32_t> hessianLoan(VR_context *vc)
{
    return {PRE_LOAN_HESSIAN,     vc->pre_hess_index_vars1, vc->pre_hess_index_vars2,
            vc->hess_index_vars2, vc->hess_index_vars1,     vc->hess_nnz,
            vc->pre_hess_nnz};
}

// Borrowed bounds were the user's for every variable.
Loan<double> boundsLoan(VR_context *vc)
{
    return {PRE_LOAN_BOUNDS, vc->pre_var_lobnds, vc->pre_var_upbnds, vc->app_xLoBnds,
            vc->app_xUpBnds, vc->num_vars,       vc->pre_num_vars};
}

template <class T>
void lend(VR_context *vc, const Loan<T> &l)
{
    presolveEndLoans(vc, l.bit);
    psRelease(l.first);
    psRelease(l.second);
    l.first = l.sourceFirst;
    l.second = l.sourceSecond;
    vc->pre_index_loans |= l.bit;
}

// An own copy of the instance's items where the loan no longer fits them
// (the rest zero).
template <class T>
void ownCopy(VR_context *vc, T *&dst, const T *src, int64_t n, int64_t size)
{
    dst = nullptr;
    psFresh(vc, dst, size);
    for (int64_t k = 0; src != nullptr && k < std::min(n, size); ++k) dst[k] = src[k];
}

template <class T>
void renew(VR_context *vc, const Loan<T> &l)
{
    if ((vc->pre_index_loans & l.bit) == 0) return;
    if (l.sourceSize == l.size && l.sourceFirst != nullptr && l.sourceSecond != nullptr) {
        l.first = l.sourceFirst;
        l.second = l.sourceSecond;
        return;
    }
    presolveEndLoans(vc, l.bit);
    ownCopy(vc, l.first, l.sourceFirst, l.sourceSize, l.size);
    ownCopy(vc, l.second, l.sourceSecond, l.sourceSize, l.size);
}

// A pair of own copies of n bounds becomes the user's pair (lo, up) where
// the two hold the same values bit for bit (-0.0 and NaN payloads count).
void lendWhereSame(VR_context *vc, int32_t bit, double *&first, double *&second, double *lo, double *up, int64_t n)
{
    if (n <= 0 || (vc->pre_index_loans & bit) != 0 || lo == nullptr || up == nullptr || first == nullptr ||
        second == nullptr)
        return;
    const size_t bytes = sizeof(double) * static_cast<size_t>(n);
    if (std::memcmp(first, lo, bytes) != 0 || std::memcmp(second, up, bytes) != 0) return;
    psRelease(first);
    psRelease(second);
    first = lo;
    second = up;
    vc->pre_index_loans |= bit;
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
    if ((vc->pre_index_loans & which & PRE_LOAN_BOUNDS) != 0) {
        vc->pre_var_lobnds = nullptr;
        vc->pre_var_upbnds = nullptr;
    }
    if ((vc->pre_index_loans & which & PRE_LOAN_CON_BOUNDS) != 0) {
        vc->pre_con_lobnds = nullptr;
        vc->pre_con_upbnds = nullptr;
    }
    if ((vc->pre_index_loans & which & PRE_LOAN_TIGHT) != 0) {
        vc->app_xLoTight = nullptr;
        vc->app_xUpTight = nullptr;
    }
    vc->pre_index_loans &= ~which;
}

void presolveBorrowJacobianIndex(VR_context *vc) { lend(vc, jacobianLoan(vc)); }

void presolveBorrowHessianIndex(VR_context *vc) { lend(vc, hessianLoan(vc)); }

void presolveBorrowBounds(VR_context *vc) { lend(vc, boundsLoan(vc)); }

void presolveBorrowTightBounds(VR_context *vc)
{
    if (vc->warm_start_mode == kWarmKeepsPresolve || vc->is_mip) return;
    lendWhereSame(vc, PRE_LOAN_TIGHT, vc->app_xLoTight, vc->app_xUpTight, vc->app_xLoBnds, vc->app_xUpBnds,
                  vc->num_vars);
}

void presolveBorrowConBounds(VR_context *vc)
{
    if (vc->pre_num_cons != vc->num_cons) return;
    lendWhereSame(vc, PRE_LOAN_CON_BOUNDS, vc->pre_con_lobnds, vc->pre_con_upbnds, vc->con_lobnds, vc->con_upbnds,
                  vc->num_cons);
}

void presolveRenewLoans(VR_context *vc)
{
    if ((vc->pre_index_loans & PRE_LOAN_CON_BOUNDS) != 0) {
        presolveEndLoans(vc, PRE_LOAN_CON_BOUNDS);
        ownCopy(vc, vc->pre_con_lobnds, static_cast<const double *>(vc->con_lobnds), vc->num_cons, vc->pre_num_cons);
        ownCopy(vc, vc->pre_con_upbnds, static_cast<const double *>(vc->con_upbnds), vc->num_cons, vc->pre_num_cons);
    }
    renew(vc, boundsLoan(vc));
    renew(vc, jacobianLoan(vc));
    renew(vc, hessianLoan(vc));
}

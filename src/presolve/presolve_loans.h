// Arrays of the presolved problem that borrow the instance's blocks.
//
// When an analysis keeps every variable, every row and the order of the
// nonzeros, the presolved Jacobian's and Hessian's index arrays are the
// instance's, entry for entry; when it also keeps the user's variable bounds
// bit for bit, and nothing in the solve rewrites them (complementarity
// pairs, cones, variable scaling), so are the working bounds. They then
// point at the instance's blocks instead of holding copies (the values stay
// the presolve's own: the solvers scale and negate them in place). Likewise
// the tightest bounds, once an analysis has narrowed none of them: after it
// nothing writes them. The rule:
// - a loan is read only: nothing writes through a borrowed pointer (the
//   analysis writes the index arrays only after ending the loan);
// - the presolve never frees a borrowed block: ending a loan only forgets
//   the pointer; the instance (or the model that lent the block to it)
//   frees it;
// - every analysis ends the loans first, and a solve that keeps an earlier
//   analysis (a repeated solve, warm-start mode 2) points them again at the
//   instance's current blocks, which a preparation between the solves may
//   have replaced; sizes that no longer match get copies of their own. The
//   rows' bounds always get copies there: that solve may scale them again.
#pragma once

#include <cstdint>

struct VR_context;

enum PresolveIndexLoan : int32_t {
    // pre_jac_index_vars/cons are jac_index_vars/cons.
    PRE_LOAN_JACOBIAN = 1,
    // pre_hess_index_vars1/2 are hess_index_vars2/1 (grouped by the second
    // user index, which is the first presolved one).
    PRE_LOAN_HESSIAN = 2,
    // pre_var_lobnds/upbnds are app_xLoBnds/app_xUpBnds.
    PRE_LOAN_BOUNDS = 4,
    // app_xLoTight/UpTight are app_xLoBnds/app_xUpBnds: the analysis
    // narrowed no bound.
    PRE_LOAN_TIGHT = 8,
    // pre_con_lobnds/upbnds are con_lobnds/con_upbnds: the presolved rows'
    // bounds are the user's bit for bit, also after the solve's one scaling.
    PRE_LOAN_CON_BOUNDS = 16,
};

// Forgets the borrowed pointers of the loans in `which` (nothing is freed).
void presolveEndLoans(VR_context *vc, int32_t which);
// Lends the instance's Jacobian or Hessian index blocks, or the user's
// variable bounds.
void presolveBorrowJacobianIndex(VR_context *vc);
void presolveBorrowHessianIndex(VR_context *vc);
void presolveBorrowBounds(VR_context *vc);
// After an analysis: the tightest bounds become the user's bounds again
// where they are those bit for bit. Not in warm-start mode 2, which keeps
// them for the next solve, nor for a MIP, whose subproblems move the bounds.
void presolveBorrowTightBounds(VR_context *vc);
// The presolved rows' bounds become the user's blocks where they are those
// bit for bit. Called where nothing writes them any more: after the analysis
// when the solve does not scale, else after the one scaling of the bounds in
// the solve's first transform.
void presolveBorrowConBounds(VR_context *vc);
// Points the loans kept from an earlier analysis at the instance's current
// blocks (see above).
void presolveRenewLoans(VR_context *vc);

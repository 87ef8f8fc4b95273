// Hessian and residual-Jacobian structure of the presolved problem, its
// bound kinds, counts, class flags and convexity.
#include <cfloat>

#include "model/problem_checks.h"
#include "core/context.h"
#include "core/output.h"
#include "core/util_compare.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_loans.h"
#include "presolve/presolve_problem.h"

namespace {

// Values compared with pre_obj_type below. Any other value, such as the 0 that step 4 of
// presolveSetProblemInfo stores for a general row, matches none of the lp, qp and qcqp tests.
constexpr int32_t kObjNone = -1;
constexpr int32_t kObjLinear = 1;
constexpr int32_t kObjQuadratic = 2;
constexpr double kEqualTol = 4.440892098500626e-16;  // 2^-51

// A null mask means that nothing was removed, so every index then counts as kept.
bool kept(const int32_t *removed, int32_t i) { return removed == nullptr || removed[i] == 0; }

// The bound kind of lo/up under bndrange: equal finite bounds are fixed.
int32_t boundKind(double lo, double up, double range)
{
    // The comparisons are strict, so a bound exactly at the limit counts as absent: with range
    // 1e20, lo = -1e20 and up = 5 give VRN_BND_UPPER.
    const bool hasLo = lo > -range, hasUp = up < range;
    if (hasLo && hasUp) return equalFloats(lo, up, kEqualTol) ? VRN_BND_EQUAL : VRN_BND_RANGE;
    if (hasLo) return VRN_BND_LOWER;
    if (hasUp) return VRN_BND_UPPER;
    return VRN_BND_FREE;
}

// The exact Hessian's index arrays, grouped by the second user index, are
// the instance's own (swapped) when no variable is removed and the second
// indices never decrease. Not for the Gauss-Newton Hessian, which the
// evaluation may rebuild, nor for a full triangle, which a dense
// quasi-Newton Hessian would rewrite in place.
bool hessianIndexBorrowable(const VR_context *vc)
{
    const int32_t n = vc->pre_num_vars;
    // A count of n(n+1)/2 or more is refused as a full triangle: for n = 3 that is 6 nonzeros, so
    // at most 5 can be borrowed. The cast makes the product 64-bit, which an int32_t product could
    // overflow for large n.
    if (vc->hessopt_used != VR_HESSOPT_EXACT || vc->is_lsq != 0 || n != vc->num_vars || vc->hess_nnz <= 0 ||
        vc->hess_index_vars1 == nullptr || vc->hess_index_vars2 == nullptr ||
        vc->hess_nnz >= static_cast<int64_t>(n) * (n + 1) / 2)
        return false;
    if (vc->var_pre_index == nullptr) return false;
    // Borrowed indices keep the application's numbering, so the presolved numbering has to be the
    // identity, not merely of the same size.
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (!kept(vc->var_removed, j) || vc->var_pre_index[j] != j) return false;
    // Equal neighbours are allowed, since they belong to one group: second indices 0, 0, 1 pass,
    // while 0, 1, 0 fail and need the sorted copy that presolveHess makes.
    for (int64_t k = 1; k < vc->hess_nnz; ++k)
        if (vc->hess_index_vars2[k] < vc->hess_index_vars2[k - 1]) return false;
    return true;
}

}  // namespace

// Lays out the presolved Hessian in one of three ways: borrowed index arrays, a counting sort of
// the kept application nonzeros, or a dense triangle for BFGS and SR1. With another Hessian option
// the count stays 0 and the index and value arrays stay released. The numerical values are not
// filled in here, only their room is made.
void presolveHess(VR_context *vc)
{
    const int32_t n = vc->pre_num_vars;
    // Has to come before the releases below: after an earlier borrow the index pointers can be the
    // instance's own arrays, which must not be freed as if presolve owned them.
    presolveEndLoans(vc, PRE_LOAN_HESSIAN);
    if (hessianIndexBorrowable(vc)) {
        // The kept nonzeros fill the slots in their own order: the values
        // map by a copy, without group starts or fill cursors.
        psRelease(vc->pre_hess_start);
        psRelease(vc->pre_hess_fill);
        psRelease(vc->pre_hv_vec);
        // Only the index arrays are borrowed; the values get room of their own, one slot for each
        // application nonzero.
        psFresh(vc, vc->pre_hess_values, vc->hess_nnz);
        vc->pre_hess_nnz = vc->hess_nnz;
        presolveBorrowHessianIndex(vc);
        return;
    }
    // The counting loop below increments these entries without setting them first, so it needs
    // them to start at zero.
    psFresh(vc, vc->pre_hess_start, static_cast<int64_t>(n) + 1);
    psFresh(vc, vc->pre_hess_fill, n);
    psRelease(vc->pre_hess_index_vars1);
    psRelease(vc->pre_hess_index_vars2);
    psRelease(vc->pre_hv_vec);
    psRelease(vc->pre_hess_values);
    vc->pre_hess_nnz = 0;
    const int32_t h = vc->hessopt_used;
    if (h == VR_HESSOPT_EXACT || h == VRN_HESSOPT_GAUSS_NEWTON) {
        // Group by the (presolved) second index of the application nonzeros.
        int64_t nnz = 0;
        // First pass: the count of group g goes into entry g + 1, so that the running sum turns
        // entry g into the first slot of group g. Counts 2, 0, 1 for n = 3 give 0, 2, 0, 1 and
        // then 0, 2, 2, 3; the empty group 1 has equal start and end.
        for (int64_t k = 0; k < vc->hess_nnz; ++k) {
            const int32_t a = vc->hess_index_vars1[k], b = vc->hess_index_vars2[k];
            // A nonzero leaves if either of its variables was removed. The second pass must apply
            // the same test, or its slots would no longer match these counts.
            if (!kept(vc->var_removed, a) || !kept(vc->var_removed, b)) continue;
            ++vc->pre_hess_start[vc->var_pre_index[b] + 1];
            ++nnz;
        }
        for (int32_t g = 0; g < n; ++g) vc->pre_hess_start[g + 1] += vc->pre_hess_start[g];
        vc->pre_hess_nnz = nnz;
        psFresh(vc, vc->pre_hess_index_vars1, nnz);
        psFresh(vc, vc->pre_hess_index_vars2, nnz);
        psFresh(vc, vc->pre_hess_values, nnz);
        // The second pass advances a copy of the starts as cursors, so pre_hess_start itself still
        // holds the group starts afterwards.
        int64_t *next = nullptr;
        psCopy(vc, next, static_cast<const int64_t *>(vc->pre_hess_start), n);
        bool inOrder = true;
        int64_t count = 0;
        for (int64_t k = 0; k < vc->hess_nnz; ++k) {
            const int32_t a = vc->hess_index_vars1[k], b = vc->hess_index_vars2[k];
            if (!kept(vc->var_removed, a) || !kept(vc->var_removed, b)) continue;
            const int32_t g = vc->var_pre_index[b];
            const int64_t slot = next[g]++;
            // Checks that the k-th kept nonzero lands in slot k. Groups 0, 1, 0 have starts 0 and
            // 2, so the second nonzero gets slot 2 instead of 1 and the flag drops. The short
            // circuit then stops count, which does no harm because the flag can't become true
            // again.
            inOrder = inOrder && slot == count++;
            // The roles swap: the application's second index becomes the first one here. With
            // nothing renumbered, the pair (0, 2) is stored as (2, 0).
            vc->pre_hess_index_vars1[slot] = g;
            vc->pre_hess_index_vars2[slot] = vc->var_pre_index[a];
        }
        psRelease(next);
        // The kept application nonzeros fill the slots in their own order:
        // the values map by a copy, without group starts or fill cursors
        // (presolveHessAppToPre), and nothing else reads the starts.
        if (inOrder) {
            psRelease(vc->pre_hess_start);
            psRelease(vc->pre_hess_fill);
        }
    } else if (h == VR_HESSOPT_BFGS || h == VR_HESSOPT_SR1) {
        const int64_t nnz = static_cast<int64_t>(n) * (n + 1) / 2;
        vc->pre_hess_nnz = nnz;
        psFresh(vc, vc->pre_hess_index_vars1, nnz);
        psFresh(vc, vc->pre_hess_index_vars2, nnz);
        psFresh(vc, vc->pre_hess_values, nnz);
        // Numbers the upper triangle row by row, diagonal first. For n = 3 the slots 0 to 5 are
        // (0,0), (0,1), (0,2), (1,1), (1,2), (2,2) and the starts are 0, 3, 5, 6.
        int64_t slot = 0;
        for (int32_t r = 0; r < n; ++r) {
            vc->pre_hess_start[r] = slot;
            for (int32_t c = r; c < n; ++c, ++slot) {
                vc->pre_hess_index_vars1[slot] = r;
                vc->pre_hess_index_vars2[slot] = c;
            }
        }
        vc->pre_hess_start[n] = slot;
    }
}

// Groups the residual Jacobian by residual with the same two-pass counting sort as presolveHess.
// The result lies in rsd_lin_start (row starts), rsd_jac_start (the variable index of each slot,
// despite its name) and rsd_lin_work (the values). In state 0 nothing is laid out and the count is
// the application's, removed variables included.
void presolveLSQ(VR_context *vc)
{
    if (vc->lsq_hess_state == 0) {
        vc->pre_rsd_jac_nnz = vc->rsd_jac_nnz;
        return;
    }
    const int32_t nr = vc->num_rsds;
    psFresh(vc, vc->rsd_lin_start, static_cast<int64_t>(nr) + 1);
    int64_t nnz = 0;
    for (int64_t k = 0; k < vc->rsd_jac_nnz; ++k) {
        if (!kept(vc->var_removed, static_cast<int32_t>(vc->rsd_jac_index_vars[k]))) continue;
        ++vc->rsd_lin_start[vc->rsd_jac_index_rsds[k] + 1];
        ++nnz;
    }
    for (int32_t r = 0; r < nr; ++r) vc->rsd_lin_start[r + 1] += vc->rsd_lin_start[r];
    vc->pre_rsd_jac_nnz = nnz;
    psFresh(vc, vc->rsd_jac_start, nnz);
    psFresh(vc, vc->rsd_lin_work, nnz);
    int64_t *next = nullptr;
    psCopy(vc, next, static_cast<const int64_t *>(vc->rsd_lin_start), nr);
    for (int64_t k = 0; k < vc->rsd_jac_nnz; ++k) {
        const int32_t j = static_cast<int32_t>(vc->rsd_jac_index_vars[k]);
        if (!kept(vc->var_removed, j)) continue;
        // Nonzeros of one residual keep their application order, because each takes the next free
        // slot of its row.
        const int64_t slot = next[vc->rsd_jac_index_rsds[k]]++;
        vc->rsd_jac_start[slot] = vc->var_pre_index != nullptr ? vc->var_pre_index[j] : j;
        vc->rsd_lin_work[slot] = vc->rsd_jac_values != nullptr ? vc->rsd_jac_values[k] : 0.0;
    }
    psRelease(next);
}

// Classifies the presolved variables and counts single finite bounds, not bounded variables: a
// range adds two, a fixed variable none. One fixed, one range, one lower-bounded and one free
// variable give 1 fixed, 3 bounds and 1 free. The counts are made even when there is no type array
// to fill.
void presolveSetBndInfo(VR_context *vc)
{
    const double range = vc->opt.bndrange;
    vc->pre_num_fixed_vars = vc->pre_num_var_bnds = vc->pre_num_free_vars = 0;
    for (int32_t i = 0; i < vc->pre_num_vars; ++i) {
        const int32_t kind = boundKind(vc->pre_var_lobnds[i], vc->pre_var_upbnds[i], range);
        if (vc->pre_var_bnd_type != nullptr) vc->pre_var_bnd_type[i] = kind;
        if (kind == VRN_BND_EQUAL)
            ++vc->pre_num_fixed_vars;
        else if (kind == VRN_BND_RANGE)
            vc->pre_num_var_bnds += 2;
        else if (kind == VRN_BND_FREE)
            ++vc->pre_num_free_vars;
        else
            ++vc->pre_num_var_bnds;
    }
}

// Derives the class flags from the presolved bounds, row types and objective type. The steps
// depend on their order: step 3 reads the row kinds of step 2, step 5 the objective type that step
// 4 may raise, and the convexity the is_lp of step 5.
void presolveSetProblemInfo(VR_context *vc)
{
    const double range = vc->opt.bndrange;
    // 1. Variables.
    presolveSetBndInfo(vc);
    // 2. Rows.
    vc->pre_num_range_cons = vc->pre_num_lin_eq = vc->pre_num_nonlin_eq = 0;
    vc->pre_num_lin_ineq = vc->pre_num_nonlin_ineq = 0;
    bool linearOrQuadratic = true;
    for (int32_t r = 0; r < vc->pre_num_cons; ++r) {
        const int32_t kind = boundKind(vc->pre_con_lobnds[r], vc->pre_con_upbnds[r], range);
        if (vc->pre_con_bnd_type != nullptr) vc->pre_con_bnd_type[r] = kind;
        // Quadratic rows count as nonlinear in the totals below; only linearOrQuadratic tells them
        // from general ones.
        const bool linear = vc->pre_con_types[r] == VR_CONTYPE_LINEAR;
        if (vc->pre_con_types[r] != VR_CONTYPE_LINEAR && vc->pre_con_types[r] != VR_CONTYPE_QUADRATIC)
            linearOrQuadratic = false;
        if (kind == VRN_BND_EQUAL) {
            ++(linear ? vc->pre_num_lin_eq : vc->pre_num_nonlin_eq);
        } else {
            // A range row is counted twice, here and among the inequalities. A row without finite
            // bounds also lands among the inequalities.
            if (kind == VRN_BND_RANGE) ++vc->pre_num_range_cons;
            ++(linear ? vc->pre_num_lin_ineq : vc->pre_num_nonlin_ineq);
        }
    }
    vc->pre_num_eq_cons = vc->pre_num_lin_eq + vc->pre_num_nonlin_eq;
    vc->pre_num_ineq_cons = vc->pre_num_lin_ineq + vc->pre_num_nonlin_ineq;
    const bool nonlinearRows = vc->pre_num_nonlin_eq + vc->pre_num_nonlin_ineq > 0;
    vc->all_cons_linear = nonlinearRows ? 0 : 1;
    // 3. Jacobian nonzeros in equality rows and in the others.
    vc->pre_jac_work = vc->pre_value_c = 0;
    // pre_jac_work takes the nonzeros of equality rows and pre_value_c the rest. Without a row
    // kind array all of them go to pre_value_c.
    for (int64_t k = 0; k < vc->pre_jac_nnz; ++k) {
        const int32_t r = vc->pre_jac_index_cons[k];
        if (vc->pre_con_bnd_type != nullptr && vc->pre_con_bnd_type[r] == VRN_BND_EQUAL)
            ++vc->pre_jac_work;
        else
            ++vc->pre_value_c;
    }
    // 4. Rows of free column singletons pass their kind to the objective.
    if ((vc->pre_obj_type == kObjLinear || vc->pre_obj_type == kObjQuadratic) && vc->con_removed_how != nullptr) {
        for (int32_t i = 0; i < vc->num_cons; ++i) {
            if (vc->con_removed_how[i] != CON_REMOVED_SINGLETON_COL) continue;
            const int32_t t = vc->con_types != nullptr ? vc->con_types[i] : VR_CONTYPE_LINEAR;
            if (t == VR_CONTYPE_QUADRATIC && vc->pre_obj_type == kObjLinear) vc->pre_obj_type = kObjQuadratic;
            // Once a general row has set 0, a later quadratic row can't change it, since that test
            // asks for a linear objective. The result therefore doesn't depend on the row order.
            if (t == VR_CONTYPE_GENERAL) vc->pre_obj_type = 0;
        }
    }
    // 5. Problem classes.
    const int32_t ot = vc->pre_obj_type;
    bool lp = false, qp = false, qcqp = false;
    if (!nonlinearRows) {
        lp = ot == kObjNone || ot == kObjLinear;
        qp = ot == kObjQuadratic;
    } else {
        qcqp = vc->pre_num_cons > 0 && linearOrQuadratic && (ot == kObjNone || ot == kObjLinear || ot == kObjQuadratic);
    }
    if (vc->pre_num_compcons > 0) {
        vc->is_mpec = 1;
        // Complementarity pairs rule out all three classes, however simple the rows and the
        // objective are.
        lp = qp = qcqp = false;
    } else {
        vc->is_mpec = 0;
    }
    vc->is_lp = lp ? 1 : 0;
    vc->is_qp = qp ? 1 : 0;
    vc->is_qcqp = qcqp ? 1 : 0;
    vc->is_unconstrained = vc->is_bound_constrained = 0;
    if (vc->pre_num_cons == 0 && vc->pre_num_compcons == 0) {
        // A problem without variables also counts as unconstrained (0 == 0), while a single fixed
        // variable is enough to make it bound constrained.
        if (vc->pre_num_free_vars == vc->pre_num_vars)
            vc->is_unconstrained = 1;
        else
            vc->is_bound_constrained = 1;
    }
    vc->has_mpec_pairs = 0;
    vc->convexity_b = 0;
    // 6.
    vc->many_fixed_vars = vc->pre_num_vars < vc->pre_num_eq_cons + vc->pre_num_fixed_vars ? 1 : 0;
    if (vc->is_lsq) {
        vc->is_linear_lsq = 1;
        // Types -1 and 1 keep the flag; one residual of another type clears it. Without a type
        // array it stays 1.
        for (int32_t r = 0; r < vc->num_rsds; ++r)
            if (vc->rsd_types != nullptr && vc->rsd_types[r] != -1 && vc->rsd_types[r] != 1) vc->is_linear_lsq = 0;
    }
    // 7. Convexity: a linear program, or the user's word; the check of a
    // quadratic problem belongs to the solve driver and, until it answers,
    // leaves the convexity undetermined (0).
    vc->convexity = 0;
    vc->ggmi_state_b = 0;
    vc->pre_i1 = -1;
    const bool convex = vc->is_lp || vc->opt.convex == VR_CONVEX_YES;
    if (convex) {
        // is_lp is already 0 for an MPEC, so only the user's option leads here with one. Its
        // convexity then stays 0, though ggmi_state_b is still set.
        vc->convexity = vc->is_mpec ? 0 : 1;
        vc->ggmi_state_b = 1;
    }
}

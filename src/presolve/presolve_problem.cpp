// First image of the presolved problem, working bounds, free constraints,
// and the rows, variables, Jacobian and pairs built after the reductions.
#include "presolve/presolve_problem.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "model/cone_store.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "model/problem_checks.h"
#include "model/quad_store.h"
#include "core/context.h"
#include "core/output.h"
#include "presolve/presolve_arrays.h"
#include "presolve/presolve_loans.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_sparse.h"
#include "presolve/presolve_storage.h"

namespace {

// Builds the presolved problem in the pre_ arrays. A first image copies the application problem,
// borrowing some of its arrays where they can stay unchanged, and sets up the removal flags,
// identity maps and working bounds. After the reductions, presolveSetStructure renumbers what is
// left: rows first, then variables, prefix counts of removals, the Jacobian and the
// complementarity pairs. A range constraint with two finite bounds becomes two rows, the second
// placed behind all kept rows. At the end, maps and bounds that carry no information are released,
// and a null pointer then stands for the unchanged case.
constexpr int32_t kTypeContinuous = 0;
constexpr int32_t kTypeInteger = 1;
constexpr int32_t kTypeBinary = 2;

bool flagged(const int32_t *a, int32_t i) { return a != nullptr && a[i] != 0; }

void countType(VR_context *vc, int32_t type)
{
    // A type that is neither binary nor integer falls into the last counter.
    if (type == kTypeBinary)
        ++vc->pre_num_var_info_b;
    else if (type == kTypeInteger)
        ++vc->pre_num_var_info_c;
    else
        ++vc->pre_num_var_info_a;
}

// Grows a per-constraint array to num_cons keeping the first `kept` items,
// the added ones zero (a warm start that keeps the previous analysis).
template <class T>
void growKeeping(VR_context *vc, T *&p, int32_t kept, int32_t n, const T *fillFrom)
{
    T *q = nullptr;
    psFresh(vc, q, n);
    // The new block is filled while the old one still exists, since the kept items are read from
    // it. Growing from 3 to 5 keeps items 0 to 2 and takes items 3 and 4 from fillFrom at the same
    // index, or zero without it.
    for (int32_t i = 0; i < n; ++i) q[i] = i < kept && p != nullptr ? p[i] : (fillFrom ? fillFrom[i] : T{});
    psRelease(p);
    p = q;
}

// Application and presolved indices agree until something is removed or split;
// presolveSetStructure later rewrites the maps, with -1 for removed items.
void setIdentityMaps(VR_context *vc)
{
    psFresh(vc, vc->var_pre_index, vc->num_vars);
    psFresh(vc, vc->con_pre_index, vc->num_cons);
    psFresh(vc, vc->jac_pre_index, vc->jac_nnz);
    for (int32_t j = 0; j < vc->num_vars; ++j) vc->var_pre_index[j] = j;
    for (int32_t i = 0; i < vc->num_cons; ++i) vc->con_pre_index[i] = i;
    for (int64_t k = 0; k < vc->jac_nnz; ++k) vc->jac_pre_index[k] = k;
}

void initLinearity(VR_context *vc)
{
    const int32_t n = vc->num_vars;
    psFresh(vc, vc->var_is_linear, n);
    // For other objective types the variables are not marked linear at all.
    const bool tracked = vc->obj_type == 1 || vc->obj_type == -1 || (vc->obj_type == 2 && vc->sub_qp == 0);
    if (tracked) {
        psFill(vc->var_is_linear, n, 1);
        const VRQUAD *q = vc->model != nullptr ? vc->model->quad : nullptr;
        // Both variables of a stored quadratic term lose the mark, which covers squares as well as
        // products.
        for (int64_t k = 0; q != nullptr && k < q->quad_nnz; ++k) {
            vc->var_is_linear[q->quad_index_vars1[k]] = 0;
            vc->var_is_linear[q->quad_index_vars2[k]] = 0;
        }
        for (int64_t k = 0; k < vc->jac_nnz; ++k) {
            const int32_t t = vc->con_types != nullptr ? vc->con_types[vc->jac_index_cons[k]] : VR_CONTYPE_LINEAR;
            // Linear, quadratic and -1 rows leave the mark alone, so a variable outside the
            // quadratic terms can stay linear in a quadratic row. Other kinds clear it for the
            // variables they contain.
            if (t != VR_CONTYPE_LINEAR && t != VR_CONTYPE_QUADRATIC && t != -1)
                vc->var_is_linear[vc->jac_index_vars[k]] = 0;
        }
    }
    psFresh(vc, vc->var_con_kind, n);
    psFill(vc->var_con_kind, n, -1);
    for (int64_t k = 0; k < vc->jac_nnz; ++k) {
        const int32_t j = vc->jac_index_vars[k];
        const int32_t t = vc->con_types != nullptr ? vc->con_types[vc->jac_index_cons[k]] : VR_CONTYPE_LINEAR;
        // Kind 0 is final: one general row settles the variable. Otherwise the largest kind wins,
        // so a variable in rows of kind 1 and 2 gets 2, and one in no row keeps -1.
        if (vc->var_con_kind[j] == 0) continue;
        vc->var_con_kind[j] = t == VR_CONTYPE_GENERAL ? 0 : std::max(vc->var_con_kind[j], t);
    }
}

void initRemovalArrays(VR_context *vc, int32_t nNewCons)
{
    const int32_t n = vc->num_vars, m = vc->num_cons;
    // A warm start that keeps the analysis also keeps its removals. Only the constraint arrays
    // grow, with zero entries for the new rows at the end: with 5 constraints, 2 of them new, the
    // first 3 flags survive. The variable flags are kept at their old size.
    if (vc->warm_start_mode == kWarmKeepsPresolve && vc->var_removed != nullptr) {
        if (nNewCons >= 1) {
            growKeeping<int32_t>(vc, vc->con_removed, m - nNewCons, m, nullptr);
            growKeeping<int32_t>(vc, vc->con_removed_how, m - nNewCons, m, nullptr);
        }
        return;
    }
    // The presolve bounds of an earlier analysis may be sized for another
    // problem; the reductions make them again.
    psRelease(vc->app_xLoPresolve);
    psRelease(vc->app_xUpPresolve);
    psFresh(vc, vc->var_removed, n);
    psFresh(vc, vc->var_removed_how, n);
    psFresh(vc, vc->con_removed, m);
    psFresh(vc, vc->con_removed_how, m);
    psFresh(vc, vc->ccon_removed, vc->num_compcons);
}

// Allocates the presolved Jacobian arrays for t nonzeros, scaling_work -1;
// with `borrow` the index arrays are the instance's (t is then jac_nnz).
void sizeJacobian(VR_context *vc, int64_t t, bool borrow)
{
    // The loan must end first, because a borrowed index array belongs to the instance and must not
    // be handled as an own block by the allocations below.
    presolveEndLoans(vc, PRE_LOAN_JACOBIAN);
    psFresh(vc, vc->pre_jac_values, t);
    if (borrow) {
        presolveBorrowJacobianIndex(vc);
    } else {
        psFresh(vc, vc->pre_jac_index_vars, t);
        psFresh(vc, vc->pre_jac_index_cons, t);
    }
    psFresh(vc, vc->scaling_work, t);
    // Here -1 means that the presolved entry has no application nonzero as its source.
    psFill<int64_t>(vc->scaling_work, t, -1);
    // Callers compare this size later to decide whether the arrays can be used again.
    vc->pre_jac_nnz = t;
}

bool hasRangeCons(const VR_context *vc) { return vc->num_added_cons > 0; }

bool jacobianLoaned(const VR_context *vc) { return (vc->pre_index_loans & PRE_LOAN_JACOBIAN) != 0; }
bool boundsLoaned(const VR_context *vc) { return (vc->pre_index_loans & PRE_LOAN_BOUNDS) != 0; }

// The solve rewrites the working bounds in place for complementarity pairs
// (the restart fixes a member), cones (their head variables, also of
// quadratic rows it turns into cones) and variable scaling; elsewhere it
// only reads them, and they may be the user's own blocks.
bool boundsStayRead(const VR_context *vc)
{
    if (vc->app_xLoBnds == nullptr || vc->app_xUpBnds == nullptr || vc->num_compcons > 0 ||
        (vc->model != nullptr && vc->model->num_cones > 0))
        return false;
    if (vc->opt.scale != VR_SCALE_NEVER && (vc->var_scale_factors != nullptr || vc->var_scale_centers != nullptr))
        return false;
    for (int32_t i = 0; vc->con_types != nullptr && i < vc->num_cons; ++i)
        if (vc->con_types[i] == VR_CONTYPE_QUADRATIC || vc->con_types[i] == VR_CONTYPE_CONIC) return false;
    return true;
}

// The presolved Jacobian's index arrays equal the instance's entry for entry
// when nothing is removed and no row is split (the caller checks the order).
bool untouchedStructure(const VR_context *vc)
{
    for (int32_t j = 0; j < vc->num_vars; ++j)
        if (flagged(vc->var_removed, j)) return false;
    for (int32_t i = 0; i < vc->num_cons; ++i)
        if (flagged(vc->con_removed, i)) return false;
    return vc->jac_index_vars != nullptr && vc->jac_index_cons != nullptr;
}

// One presolved nonzero and, for a split constraint, its duplicate in the
// second row at *dup.
void putNonzero(VR_context *vc, int64_t i, int32_t var, int32_t row, double value, int64_t source, int64_t *dup)
{
    vc->pre_jac_values[i] = value;
    // Borrowed index arrays already hold (var, row) at i.
    if (!jacobianLoaned(vc)) {
        vc->pre_jac_index_vars[i] = var;
        vc->pre_jac_index_cons[i] = row;
    }
    vc->scaling_work[i] = source;
    // Partner rows point at each other, so a second row has a partner too. The comparison with the
    // number of kept rows limits the duplication to first rows.
    const int32_t second = vc->pre_con_app_index != nullptr ? vc->pre_con_app_index[row] : -1;
    if (second < 0 || row >= vc->pre_num_map_entries) return;
    // Duplicates fill the range behind the kept nonzeros, with *dup starting at their count. With
    // 5 kept nonzeros, the first one in a split row, say at position 2, gets its duplicate at 5
    // and a range map entry of 5. The index arrays are own blocks here, because borrowing is
    // refused when a row is split.
    const int64_t d = (*dup)++;
    vc->pre_jac_values[d] = value;
    vc->pre_jac_index_vars[d] = var;
    vc->pre_jac_index_cons[d] = second;
    vc->scaling_work[d] = source;
    if (vc->pre_jac_range_map != nullptr) vc->pre_jac_range_map[i] = d;
}

void setComplementarity(VR_context *vc)
{
    const int32_t np = vc->num_compcons;
    const Presolve *ps = vc->presolver;
    const int32_t implied = ps != nullptr ? ps->nImpliedComp : 0;
    // Sized for the case that no pair is dropped; the count set below tells how many entries are
    // valid.
    psFresh(vc, vc->pre_ccon_index1, np + implied);
    psFresh(vc, vc->pre_ccon_index2, np + implied);
    int32_t count = 0;
    for (int32_t k = 0; k < np; ++k) {
        const int32_t a = vc->ccon_index1[k], b = vc->ccon_index2[k];
        // A pair with a removed member leaves the presolved problem and is flagged, so the
        // surviving pairs close up and their positions differ from the application's.
        if (flagged(vc->var_removed, a) || flagged(vc->var_removed, b)) {
            if (vc->ccon_removed != nullptr) vc->ccon_removed[k] = 1;
            continue;
        }
        vc->pre_ccon_index1[count] = vc->var_pre_index[a];
        vc->pre_ccon_index2[count] = vc->var_pre_index[b];
        ++count;
    }
    vc->pre_num_compcons = count;
    if (count > 0 || implied > 0) {
        psFresh(vc, vc->pre_con_work, vc->pre_num_vars);
        // The partner map is indexed by presolved variables, with -1 for a variable in no pair.
        psFill(vc->pre_con_work, vc->pre_num_vars, -1);
    }
    for (int32_t k = 0; k < implied; ++k) {
        const PSVImpliedComp &e = ps->impliedComp[k];
        // A pair whose variable a later reduction fixed holds by its value.
        if (flagged(vc->var_removed, e.firstVar) || flagged(vc->var_removed, e.secondVar)) continue;
        vc->pre_ccon_index1[count] = vc->var_pre_index[e.firstVar];
        vc->pre_ccon_index2[count] = vc->var_pre_index[e.secondVar];
        ++count;
    }
    // Pairs deduced by the presolve turn the problem into one with complementarity, even if the
    // application had none.
    if (implied > 0) vc->is_mpec = 1;
    vc->pre_num_compcons = count;
    for (int32_t k = 0; k < count; ++k) {
        // The partner relation is stored in both directions so that either member finds the other.
        vc->pre_con_work[vc->pre_ccon_index1[k]] = vc->pre_ccon_index2[k];
        vc->pre_con_work[vc->pre_ccon_index2[k]] = vc->pre_ccon_index1[k];
    }
}

// When every variable was removed, one is put back so that the presolved
// problem keeps a variable. Only a variable whose value a bound fixes can
// come back as it is: a substituted or eliminated variable is defined by a
// row that the presolved problem no longer has.
void restoreOneVariable(VR_context *vc)
{
    int32_t j = -1;
    // Takes the first fixed variable by index; the second search runs only when this one finds
    // none.
    for (int32_t v = 0; v < vc->num_vars && j < 0; ++v)
        if (flagged(vc->var_removed, v) && presolveVarFixedKind(vc->var_removed_how[v])) j = v;
    // Else one whose value is its presolve bound too (a pinned
    // complementarity singleton). A variable that the transforms recompute
    // from its row (singleton column, substitution) never comes back: its
    // recomputation would overwrite the solver's value.
    for (int32_t v = 0; v < vc->num_vars && j < 0; ++v)
        if (flagged(vc->var_removed, v) && !presolveVarRecomputedKind(vc->var_removed_how[v])) j = v;
    // With no suitable variable the presolved problem is left without variables.
    if (j < 0) return;
    // The presolve bounds are preferred because a reduction wrote the fixed value there. For a
    // fixed variable both are equal, so the solver cannot move it.
    const double lo = vc->app_xLoPresolve != nullptr ? vc->app_xLoPresolve[j] : vc->app_xLoBnds[j];
    const double up = vc->app_xUpPresolve != nullptr ? vc->app_xUpPresolve[j] : vc->app_xUpBnds[j];
    const bool fixed = presolveVarRecomputedKind(vc->var_removed_how[j]) == 0;
    // Clearing the flag here, before the prefix counts are made, gives the variable column 0. If
    // variable 3 comes back, the 3 removed before it are subtracted and 3 - 3 = 0.
    vc->var_removed[j] = 0;
    vc->var_removed_how[j] = 0;
    vc->var_pre_index[j] = 0;
    vc->pre_x[0] = fixed ? lo : vc->app_x[j];
    vc->pre_var_lobnds[0] = lo;
    vc->pre_var_upbnds[0] = up;
    if (vc->pre_var_work_b != nullptr) vc->pre_var_work_b[0] = vc->var_types != nullptr ? vc->var_types[j] : 0;
    if (vc->pre_var_honorbnds != nullptr && vc->var_honorbnds != nullptr)
        vc->pre_var_honorbnds[0] = vc->var_honorbnds[j];
    if (vc->pre_var_work != nullptr) vc->pre_var_work[0] = presolveVarIsLinear(vc, j);
    if (vc->pre_var_scale != nullptr && vc->var_scale_factors != nullptr)
        vc->pre_var_scale[0] = vc->var_scale_factors[j];
    if (vc->pre_var_scale_b != nullptr && vc->var_scale_centers != nullptr)
        vc->pre_var_scale_b[0] = vc->var_scale_centers[j];
    // The bound multipliers lie behind those of the rows, so pre_num_cons must already have its
    // final value.
    vc->pre_lambda[vc->pre_num_cons] = vc->lambda != nullptr ? vc->lambda[vc->num_cons + j] : 0.0;
    vc->pre_num_vars = 1;
}

}  // namespace

int32_t presolveVarRecomputedKind(int32_t how)
{
    // These kinds get their value back from a row, so their presolve bounds must not be read as
    // that value.
    return how == VAR_REMOVED_SINGLETON_COL || how == VAR_REMOVED_SIMPLE_SUBST || how == VAR_REMOVED_SUBST ? 1 : 0;
}

int32_t presolveVarFixedKind(int32_t how)
{
    // For these kinds the lower presolve bound holds the value, which lets row activities and
    // constraint traces add the variable as a constant.
    return how == VAR_REMOVED_FIXED || how == VAR_REMOVED_DOUBLETON || how == VAR_REMOVED_FORCING ? 1 : 0;
}

void add_var_apptightbounds(VR_context *vc)
{
    // Ends the loan before the copies are made, since the deductions write to the tight bounds and
    // must not reach borrowed memory. The tight bounds start equal to the application's.
    presolveEndLoans(vc, PRE_LOAN_TIGHT);
    psCopy(vc, vc->app_xLoTight, static_cast<const double *>(vc->app_xLoBnds), vc->num_vars);
    psCopy(vc, vc->app_xUpTight, static_cast<const double *>(vc->app_xUpBnds), vc->num_vars);
}

void set_var_apptightbounds_conicRHS(VR_context *vc)
{
    const VRLIN *lin = vc->model != nullptr ? vc->model->lin : nullptr;
    if (lin == nullptr || vc->con_types == nullptr || vc->app_xLoTight == nullptr) return;
    // A cone row a x_j + ||A x + b|| + constant <= up bounds its one linear
    // term by a x_j <= up - constant, the norm being nonnegative. Several
    // linear terms only bound their sum, and a lower bound bounds nothing.
    PsScoped<int32_t> terms;
    psFresh(vc, terms.p, vc->num_cons);
    for (int64_t k = 0; k < lin->lin_con_nnz; ++k)
        if (vc->con_types[lin->lin_con_index_cons[k]] == VR_CONTYPE_CONIC) ++terms.p[lin->lin_con_index_cons[k]];
    const double range = vc->opt.bndrange;
    for (int64_t k = 0; k < lin->lin_con_nnz; ++k) {
        const int32_t i = lin->lin_con_index_cons[k];
        // A row qualifies with exactly one linear term and a finite upper bound.
        if (vc->con_types[i] != VR_CONTYPE_CONIC || terms.p[i] != 1 || vc->con_upbnds == nullptr ||
            vc->con_upbnds[i] >= range)
            continue;
        const int32_t j = lin->lin_con_index_vars[k];
        const double a = lin->lin_con_coefs[k];
        const double rhs = vc->con_upbnds[i] - (vc->con_constants != nullptr ? vc->con_constants[i] : 0.0);
        // Dividing by a negative coefficient turns the inequality round. For -2 x + ||.|| + 1 <= 5
        // the right side is 4 and x >= -2; with coefficient 2 it would be x <= 2. A zero
        // coefficient changes nothing.
        if (a < 0.0) vc->app_xLoTight[j] = std::max(vc->app_xLoTight[j], rhs / a);
        if (a > 0.0) vc->app_xUpTight[j] = std::min(vc->app_xUpTight[j], rhs / a);
    }
}

void updateTightFromPresolveBounds(VR_context *vc)
{
    if (vc->app_xLoTight == nullptr || vc->app_xLoPresolve == nullptr) return;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        // The larger lower and the smaller upper bound are taken, so a tight bound already
        // narrower than the presolve bound survives.
        vc->app_xLoTight[j] = std::max(vc->app_xLoTight[j], vc->app_xLoPresolve[j]);
        vc->app_xUpTight[j] = std::min(vc->app_xUpTight[j], vc->app_xUpPresolve[j]);
    }
}

void presolveInitialize(VR_context *vc, int32_t nNewCons)
{
    const int32_t n = vc->num_vars, m = vc->num_cons;
    // Variables.
    vc->pre_num_vars = n;
    vc->pre_obj_type = vc->obj_type;
    vc->pre_obj_goal = 0;
    // The solver's start point is a copy, so the application's own point is not changed by it.
    psCopy(vc, vc->pre_x, static_cast<const double *>(vc->app_x), n);
    psCopy(vc, vc->pre_var_work_b, static_cast<const int32_t *>(vc->var_types), n);
    vc->pre_num_var_info_a = vc->pre_num_var_info_b = vc->pre_num_var_info_c = 0;
    for (int32_t j = 0; j < n; ++j) countType(vc, vc->pre_var_work_b[j]);
    // The user's bounds until the analysis narrows one (presolveUpdateVarInfo).
    presolveEndLoans(vc, PRE_LOAN_BOUNDS);
    if (n > 0 && boundsStayRead(vc)) {
        presolveBorrowBounds(vc);
    } else {
        psCopy(vc, vc->pre_var_lobnds, static_cast<const double *>(vc->app_xLoBnds), n);
        psCopy(vc, vc->pre_var_upbnds, static_cast<const double *>(vc->app_xUpBnds), n);
    }
    psFresh(vc, vc->pre_objgrad, n);
    // Rows: room for the second rows of the range constraints.
    vc->pre_num_map_entries = m;
    psFresh(vc, vc->con_map, m);
    // A 1 marks a row as a candidate for splitting. presolveSetStructure takes the mark back when
    // one of the two bounds turns out to be infinite.
    for (int32_t i = 0; i < m; ++i)
        vc->con_map[i] = vc->con_struct_types != nullptr && vc->con_struct_types[i] == VRN_BND_RANGE ? 1 : 0;
    // The row arrays get their full size now, including the second rows, because
    // presolveSetStructure fills them without allocating again.
    const int32_t rows = m + vc->num_added_cons;
    vc->pre_num_cons = rows;
    psFresh(vc, vc->pre_con_values, rows);
    presolveEndLoans(vc, PRE_LOAN_CON_BOUNDS);
    psFresh(vc, vc->pre_con_lobnds, rows);
    psFresh(vc, vc->pre_con_upbnds, rows);
    psFresh(vc, vc->pre_con_types, rows);
    psFresh(vc, vc->pre_con_honorbnds, rows);
    psFresh(vc, vc->pre_con_app_index, rows);
    // Until the structure is built no row has a partner, and a range row holds both of its bounds
    // in one place.
    psFill(vc->pre_con_app_index, rows, -1);
    for (int32_t i = 0; i < m; ++i) {
        vc->pre_con_types[i] = vc->con_types != nullptr ? vc->con_types[i] : VR_CONTYPE_LINEAR;
        vc->pre_con_lobnds[i] = vc->con_lobnds[i];
        vc->pre_con_upbnds[i] = vc->con_upbnds[i];
    }
    // Jacobian, with room for the duplicates of the second rows.
    vc->pre_value_a = vc->jac_nnz;
    // Borrowing needs equal lengths, so it is left out when second rows will add nonzeros.
    if (vc->added_jac_nnz == 0 && vc->jac_nnz > 0 && vc->jac_index_vars != nullptr && vc->jac_index_cons != nullptr) {
        sizeJacobian(vc, vc->jac_nnz, true);
    } else {
        sizeJacobian(vc, vc->jac_nnz + vc->added_jac_nnz, false);
        for (int64_t k = 0; k < vc->jac_nnz; ++k) {
            vc->pre_jac_index_cons[k] = vc->jac_index_cons[k];
            vc->pre_jac_index_vars[k] = vc->jac_index_vars[k];
        }
    }
    // Multipliers: rows first, then the variable bounds.
    psFresh(vc, vc->pre_hess_vec_work, n);
    psFresh(vc, vc->pre_lambda, static_cast<int64_t>(rows) + n);
    if (vc->lambda != nullptr) {
        for (int32_t i = 0; i < m; ++i) vc->pre_lambda[i] = vc->lambda[i];
        // The variable part starts behind a longer row part than in the application. With 4
        // constraints and 1 added row, the multiplier of variable 0 moves from position 4 to 5.
        for (int32_t j = 0; j < n; ++j) vc->pre_lambda[rows + j] = vc->lambda[m + j];
    }
    // Complementarity pairs.
    vc->pre_num_compcons = vc->num_compcons;
    psCopy(vc, vc->pre_ccon_index1, static_cast<const int32_t *>(vc->ccon_index1), vc->num_compcons);
    psCopy(vc, vc->pre_ccon_index2, static_cast<const int32_t *>(vc->ccon_index2), vc->num_compcons);
    psRelease(vc->pre_con_work);
    // No renumbering is needed yet, so the partner map can be copied as it stands.
    if (vc->num_compcons > 0) psCopy(vc, vc->pre_con_work, static_cast<const int32_t *>(vc->ccon_partner), n);
    vc->rsd_num_lin = vc->num_rsds;
    // Scaling arrays: the user's, when scaling.
    psRelease(vc->pre_con_scale_centers);
    // Released even when scaling is on, so that a null pointer reliably says that there are no
    // such factors; the rebuild tests the pointers.
    psRelease(vc->pre_ccon_scale_factors);
    psRelease(vc->pre_var_scale);
    psRelease(vc->pre_var_scale_b);
    if (vc->opt.scale != VR_SCALE_NEVER) {
        if (vc->ccon_scale_factors != nullptr)
            psCopy(vc, vc->pre_ccon_scale_factors, static_cast<const double *>(vc->ccon_scale_factors),
                   vc->num_compcons);
        if (vc->var_scale_factors != nullptr)
            psCopy(vc, vc->pre_var_scale, static_cast<const double *>(vc->var_scale_factors), n);
        if (vc->var_scale_centers != nullptr)
            psCopy(vc, vc->pre_var_scale_b, static_cast<const double *>(vc->var_scale_centers), n);
    }
    psCopy(vc, vc->pre_var_work, vc->var_extra_flags != nullptr ? static_cast<const int32_t *>(vc->var_extra_flags)
                                                                 : nullptr, n);
    initLinearity(vc);
    psCopy(vc, vc->pre_var_honorbnds, static_cast<const int32_t *>(vc->var_honorbnds), n);
    for (int32_t i = 0; i < m; ++i)
        vc->pre_con_honorbnds[i] = vc->con_honorbnds_given && vc->con_honorbnds != nullptr ? vc->con_honorbnds[i] : 0;
    initRemovalArrays(vc, nNewCons);
    // The tightest activity bounds of the rows are not made: nothing reads
    // them (the forcing pass narrows them only where they exist).
    psRelease(vc->con_lobnds_tight);
    psRelease(vc->con_upbnds_tight);
    setIdentityMaps(vc);
    // These are aliases of the instance's Jacobian arrays, not copies; they must not be released
    // through these names.
    vc->presolve_jac_values = vc->jac_values;
    vc->presolve_jac_index_vars = vc->jac_index_vars;
    vc->presolve_jac_con_start = vc->jac_con_start;
    vc->presolve_jac_order = vc->jac_order;
}

void initializePresolveArrays(VR_context *vc)
{
    const int32_t n = vc->num_vars, m = vc->num_cons;
    // When the earlier analysis is kept, its narrowed bounds stay. Rows added since then start
    // from their application bounds, with presolve_count_b telling how many rows were there
    // before.
    if (vc->warm_start_mode == kWarmKeepsPresolve && vc->app_xLoPresolve != nullptr) {
        const int32_t before = vc->presolve_count_b;
        if (m > before) {
            growKeeping<double>(vc, vc->con_implied_bnds, before, m, vc->con_lobnds);
            growKeeping<double>(vc, vc->con_implied_upbnds, before, m, vc->con_upbnds);
        }
        return;
    }
    // The reductions narrow these copies, and the application bounds stay available for comparison
    // and for a rebuild.
    psCopy(vc, vc->app_xLoPresolve, static_cast<const double *>(vc->app_xLoBnds), n);
    psCopy(vc, vc->app_xUpPresolve, static_cast<const double *>(vc->app_xUpBnds), n);
    psCopy(vc, vc->con_implied_bnds, static_cast<const double *>(vc->con_lobnds), m);
    psCopy(vc, vc->con_implied_upbnds, static_cast<const double *>(vc->con_upbnds), m);
    // The drop status of the lower and of the upper bounds, one entry per variable, starts afresh
    // with the new working bounds.
    psFresh(vc, vc->presolve_arrays, n);
    psFresh(vc, vc->var_upbnd_status, n);
}

void presolveFreeConstraints(VR_context *vc)
{
    int32_t removed = 0;
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        if (vc->con_struct_types == nullptr || vc->con_struct_types[i] != VRN_BND_FREE) continue;
        // A row removed earlier must not lower the row count a second time.
        if (vc->con_removed[i]) continue;
        vc->con_removed[i] = 1;
        vc->pre_num_cons -= 1;
        ++removed;
        if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE) {
            if (vc->con_names != nullptr && vc->con_names[i] != nullptr)
                vrn_printf(vc, "  -> Removing free constraint %.15s\n", vc->con_names[i]);
            else
                vrn_printf(vc, "  -> Removing free constraint c%d\n", i);
        }
    }
    // Without a removal the first image is still right, so the rebuild is skipped. Otherwise it
    // uses the application's row bounds rather than the implied ones.
    if (removed == 0) return;
    if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_BASIC) vrn_printf(vc, "Removed %d free constraints.", removed);
    presolveSetStructure(vc, vc->var_removed_before, vc->con_removed_before, vc->con_lobnds, vc->con_upbnds);
}

void presolveSetStructure(VR_context *vc, int32_t *varRemovedBefore, int32_t *conRemovedBefore,
                          const double *conLower, const double *conUpper)
{
    const int32_t m = vc->num_cons;
    const double range = vc->opt.bndrange;
    // The prefix counts and the Jacobian map that an analysis without
    // removals released (presolveDropIdentityMaps) are made again for a
    // rebuild; the steps below fill them whole.
    if (varRemovedBefore == nullptr) {
        psFresh(vc, vc->var_removed_before, vc->num_vars);
        varRemovedBefore = vc->var_removed_before;
    }
    if (conRemovedBefore == nullptr) {
        psFresh(vc, vc->con_removed_before, m);
        conRemovedBefore = vc->con_removed_before;
    }
    if (vc->jac_pre_index == nullptr) {
        psFresh(vc, vc->jac_pre_index, vc->jac_nnz);
        for (int64_t k = 0; k < vc->jac_nnz; ++k) vc->jac_pre_index[k] = k;
    }
    // 1. Rows: kept constraints in order, then the second rows of the split
    // range constraints.
    int32_t kept = 0;
    // The number of kept rows is needed beforehand, because it is also the position of the first
    // second row. With 3 constraints, the middle one removed and the last one split, rows 0 and 1
    // are first rows and row 2 is the second half of row 1.
    for (int32_t i = 0; i < m; ++i) kept += flagged(vc->con_removed, i) ? 0 : 1;
    int32_t r = 0, s = kept;
    for (int32_t i = 0; i < m; ++i) {
        if (flagged(vc->con_removed, i)) {
            vc->con_pre_index[i] = -1;
            continue;
        }
        vc->con_pre_index[i] = r;
        vc->pre_con_types[r] = vc->con_types != nullptr ? vc->con_types[i] : VR_CONTYPE_LINEAR;
        vc->pre_con_lobnds[r] = conLower[i];
        vc->pre_con_upbnds[r] = conUpper[i];
        vc->pre_con_app_index[r] = -1;
        vc->pre_con_honorbnds[r] = vc->con_honorbnds_given && vc->con_honorbnds != nullptr ? vc->con_honorbnds[i] : 0;
        vc->pre_lambda[r] = vc->lambda != nullptr ? vc->lambda[i] : 0.0;
        if (vc->con_map[i] == 1) {
            // The split follows the bounds handed in, which a reduction may have changed. For 2 <=
            // c <= 5 the first row keeps the lower bound 2 with no upper bound, and the second row
            // gets the upper bound 5 with no lower bound.
            if (conLower[i] > -range && conUpper[i] < range) {
                vc->pre_con_lobnds[s] = -DBL_MAX;
                vc->pre_con_upbnds[s] = conUpper[i];
                vc->pre_con_types[s] = vc->pre_con_types[r];
                vc->pre_con_honorbnds[s] = vc->pre_con_honorbnds[r];
                vc->pre_con_upbnds[r] = DBL_MAX;
                vc->pre_con_app_index[r] = s;
                vc->pre_con_app_index[s] = r;
                ++s;
            } else {
                // Taking the mark back keeps the Jacobian step from duplicating the nonzeros of a
                // row that stays whole.
                vc->con_map[i] = 0;
            }
        }
        ++r;
    }
    // Rows below this limit are first rows, the ones from it on are second rows.
    vc->pre_num_map_entries = kept;
    // Must be set before the variables are handled, because their multipliers are stored behind
    // the rows.
    vc->pre_num_cons = s;
    // 2. Variables; one stays when every variable was removed.
    vc->pre_num_vars = presolveUpdateVarInfo(vc);
    // Has to come before the prefix counts, which read the removal flag it clears.
    if (vc->pre_num_vars == 0 && vc->num_vars > 0) restoreOneVariable(vc);
    // 3. Prefix counts of removed items.
    int32_t count = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        count += flagged(vc->var_removed, j) ? 1 : 0;
        // The count includes the item itself, which makes no difference for a kept one: its new
        // position is its index minus the count. With variable 1 removed the counts are 0, 1, 1,
        // and variable 2 moves to 1.
        varRemovedBefore[j] = count;
    }
    count = 0;
    for (int32_t i = 0; i < m; ++i) {
        count += flagged(vc->con_removed, i) ? 1 : 0;
        conRemovedBefore[i] = count;
    }
    // 4. Jacobian.
    if (vc->presolver != nullptr && vc->presolver->rowJac != nullptr)
        initPreJacFromPresolvingJac(vc, varRemovedBefore, conRemovedBefore);
    else
        initPreJacFromAppJac(vc, varRemovedBefore, conRemovedBefore);
    // 5. Complementarity pairs.
    setComplementarity(vc);
    // 6. Second rows start without a multiplier.
    for (int32_t row = kept; row < s; ++row) vc->pre_lambda[row] = 0.0;
}

// Renumbers the kept variables and returns how many there are; storing the count in pre_num_vars
// is left to the caller. Needs the final pre_num_cons for the position of the bound multipliers.
int32_t presolveUpdateVarInfo(VR_context *vc)
{
    vc->pre_num_var_info_a = vc->pre_num_var_info_b = vc->pre_num_var_info_c = 0;
    vc->num_unbounded_vars = 0;
    // The presolve bounds are used when the analysis ran or was kept, and only if they still
    // exist; otherwise the application bounds go to the solver.
    const bool presolveBounds =
        (vc->opt.presolve != VR_PRESOLVE_NO || (vc->num_compcons > 0 && vc->pre_num_stat_a > 0) ||
         vc->warm_start_mode == kWarmKeepsPresolve) &&
        vc->app_xLoPresolve != nullptr;
    auto bounds = [&](int32_t j, double &lo, double &up) {
        lo = vc->app_xLoBnds[j];
        up = vc->app_xUpBnds[j];
        if (presolveBounds) {
            lo = vc->app_xLoPresolve[j];
            up = vc->app_xUpPresolve[j];
            // The application bounds may differ from those of the kept analysis, so the two sets
            // are intersected.
            if (vc->warm_start_mode == kWarmKeepsPresolve) {
                lo = std::max(lo, vc->app_xLoBnds[j]);
                up = std::min(up, vc->app_xUpBnds[j]);
            }
        }
        // For an integer or binary variable the application bounds hold as well, even where the
        // presolve dropped one as redundant.
        if (vc->mip_var_types != nullptr &&
            (vc->mip_var_types[j] == kTypeInteger || vc->mip_var_types[j] == kTypeBinary)) {
            lo = std::max(lo, vc->app_xLoBnds[j]);
            up = std::min(up, vc->app_xUpBnds[j]);
        }
    };
    // Borrowed bounds stay so while every variable is kept with the user's
    // bounds bit for bit (-0.0 and NaN payloads count); else copies.
    bool keep = boundsLoaned(vc) && (vc->presolver == nullptr || vc->presolver->nImpliedComp == 0);
    for (int32_t j = 0; keep && j < vc->num_vars; ++j) {
        double lo = 0.0, up = 0.0;
        bounds(j, lo, up);
        keep = !flagged(vc->var_removed, j) && std::memcmp(&lo, &vc->app_xLoBnds[j], sizeof lo) == 0 &&
               std::memcmp(&up, &vc->app_xUpBnds[j], sizeof up) == 0;
    }
    // The loan turns into own copies of full length before the loop below writes the renumbered
    // bounds, so the application's arrays are not overwritten.
    if (boundsLoaned(vc) && !keep) {
        presolveEndLoans(vc, PRE_LOAN_BOUNDS);
        psCopy(vc, vc->pre_var_lobnds, static_cast<const double *>(vc->app_xLoBnds), vc->num_vars);
        psCopy(vc, vc->pre_var_upbnds, static_cast<const double *>(vc->app_xUpBnds), vc->num_vars);
    }
    int32_t i = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        // Counts the variables whose tight bounds are strictly narrower than the application's on
        // at least one side, removed variables included.
        if (vc->app_xLoTight != nullptr &&
            (vc->app_xLoTight[j] > vc->app_xLoBnds[j] || vc->app_xUpTight[j] < vc->app_xUpBnds[j]))
            ++vc->num_unbounded_vars;
        if (flagged(vc->var_removed, j)) {
            vc->var_pre_index[j] = -1;
            continue;
        }
        vc->var_pre_index[j] = i;
        vc->pre_x[i] = vc->app_x != nullptr ? vc->app_x[j] : 0.0;
        const int32_t type = vc->var_types != nullptr ? vc->var_types[j] : kTypeContinuous;
        vc->pre_var_work_b[i] = type;
        countType(vc, type);
        double lo = 0.0, up = 0.0;
        bounds(j, lo, up);
        // A loan that survived the check has no removed variable, so position i equals j and the
        // borrowed values are already the right ones.
        if (!boundsLoaned(vc)) {
            vc->pre_var_lobnds[i] = lo;
            vc->pre_var_upbnds[i] = up;
        }
        if (vc->pre_var_honorbnds != nullptr && vc->var_honorbnds != nullptr)
            vc->pre_var_honorbnds[i] = vc->var_honorbnds[j];
        if (vc->pre_var_work != nullptr) vc->pre_var_work[i] = presolveVarIsLinear(vc, j);
        if (vc->pre_var_scale != nullptr && vc->var_scale_factors != nullptr)
            vc->pre_var_scale[i] = vc->var_scale_factors[j];
        if (vc->pre_var_scale_b != nullptr && vc->var_scale_centers != nullptr)
            vc->pre_var_scale_b[i] = vc->var_scale_centers[j];
        vc->pre_lambda[vc->pre_num_cons + i] = vc->lambda != nullptr ? vc->lambda[vc->num_cons + j] : 0.0;
        ++i;
    }
    return i;
}

void initPreJacRangeIndexMapping(VR_context *vc, int64_t nnz)
{
    psRelease(vc->pre_jac_range_map);
    // The map exists only when there are added rows; elsewhere a null pointer says that no nonzero
    // has a duplicate.
    if (!hasRangeCons(vc)) return;
    psFresh(vc, vc->pre_jac_range_map, nnz);
    // Maps the position of a nonzero in a first row to that of its duplicate, with -1 for a row
    // that is not split.
    psFill<int64_t>(vc->pre_jac_range_map, nnz, -1);
}

void initPreJacFromAppJac(VR_context *vc, const int32_t *varRemovedBefore, const int32_t *conRemovedBefore)
{
    // The first pass counts the kept nonzeros in a and the total with duplicates in t. It relies
    // on the split marks that presolveSetStructure has just settled.
    int64_t a = 0, t = 0;
    for (int64_t k = 0; k < vc->jac_nnz; ++k) {
        const int32_t con = vc->jac_index_cons[k], var = vc->jac_index_vars[k];
        if (flagged(vc->var_removed, var) || flagged(vc->con_removed, con)) continue;
        ++a;
        t += 1 + (vc->con_map[con] == 1 ? 1 : 0);
    }
    // Equal totals alone do not prove an unchanged structure. Of 4 nonzeros one may be removed and
    // another duplicated, which gives t = 4 again, so the removal flags are tested too.
    sizeJacobian(vc, t, t > 0 && t == vc->jac_nnz && untouchedStructure(vc));
    initPreJacRangeIndexMapping(vc, a);
    // Kept nonzeros fill positions 0 to a - 1 in the instance's order, and the duplicates follow
    // from a.
    int64_t i = 0, dup = a;
    for (int64_t k = 0; k < vc->jac_nnz; ++k) {
        const int32_t con = vc->jac_index_cons[k], var = vc->jac_index_vars[k];
        if (flagged(vc->var_removed, var) || flagged(vc->con_removed, con)) {
            vc->jac_pre_index[k] = -1;
            continue;
        }
        vc->jac_pre_index[k] = i;
        putNonzero(vc, i, var - varRemovedBefore[var], con - conRemovedBefore[con], vc->jac_values[k], k, &dup);
        ++i;
    }
    vc->pre_value_a = a;
}

void initPreJacFromPresolvingJac(VR_context *vc, const int32_t *varRemovedBefore, const int32_t *conRemovedBefore)
{
    // The row copy is the source here because the reductions may have changed its coefficients or
    // its pattern, which the instance's Jacobian would not show.
    const SparseStorage *R = vc->presolver->rowJac;
    const int32_t m = vc->num_cons;
    // 1. Sizes.
    int64_t a = 0, t = 0;
    for (int32_t row = 0; row < m; ++row) {
        if (flagged(vc->con_removed, row)) continue;
        for (int64_t p = R->rowRange[row].start; p < R->rowRange[row].end; ++p) {
            if (flagged(vc->var_removed, R->indices[p])) continue;
            ++a;
            t += 1 + (vc->con_map[row] == 1 ? 1 : 0);
        }
    }
    // The rows of the copy give the instance's entries in their own order
    // when nothing was removed or split and each row lists its variables as
    // the instance does: the index arrays are then borrowed.
    bool same = t > 0 && t == a && a == vc->jac_nnz && untouchedStructure(vc);
    int64_t k = 0;
    // Compares entry by entry and stops at the first difference. k runs over the instance's
    // nonzeros in step with the rows of the copy.
    for (int32_t row = 0; same && row < m; ++row)
        for (int64_t p = R->rowRange[row].start; same && p < R->rowRange[row].end; ++p, ++k)
            same = vc->jac_index_vars[k] == R->indices[p] && vc->jac_index_cons[k] == row;
    // Existing arrays are used again when their size and ownership still fit; then only the
    // sources are reset.
    if (t != vc->pre_jac_nnz || vc->pre_jac_values == nullptr || vc->scaling_work == nullptr ||
        same != jacobianLoaned(vc))
        sizeJacobian(vc, t, same);
    else
        psFill<int64_t>(vc->scaling_work, t, -1);
    vc->pre_value_a = a;
    initPreJacRangeIndexMapping(vc, a);
    // 4. Fill, row by row of the copy.
    int64_t i = 0, dup = a;
    for (int32_t row = 0; row < m; ++row) {
        if (flagged(vc->con_removed, row)) continue;
        for (int64_t p = R->rowRange[row].start; p < R->rowRange[row].end; ++p) {
            const int32_t var = R->indices[p];
            if (flagged(vc->var_removed, var)) continue;
            // The source is left at -1 for now, since a position in the copy does not tell which
            // application nonzero it came from.
            putNonzero(vc, i, var - varRemovedBefore[var], row - conRemovedBefore[row], R->values[p], -1, &dup);
            ++i;
        }
    }
    // 2. Application sources: an application nonzero maps to the entry of
    // its variable in the copy's row only while the coefficient is the one
    // the application gives; a changed coefficient has no source.
    int64_t pos = 0;  // presolved position of the first kept entry of the row
    for (int32_t row = 0; row < m; ++row) {
        const bool rowKept = !flagged(vc->con_removed, row);
        // p walks the copy's row while at counts its kept entries, so at is the presolved position
        // of entry p. The merge needs ascending variables in both the copy's row and the
        // instance's row.
        int64_t p = R->rowRange[row].start, at = pos;
        const int64_t begin = vc->jac_con_start != nullptr ? vc->jac_con_start[row] : 0;
        const int64_t end = vc->jac_con_start != nullptr ? vc->jac_con_start[row + 1] : 0;
        for (int64_t k = begin; k < end; ++k) {
            const int32_t var = vc->jac_index_vars[k];
            vc->jac_pre_index[k] = -1;
            if (!rowKept) continue;
            // Skips entries of the copy that the instance's row lacks; removed ones do not advance
            // at. With entries for variables 1, 4 and 6, variable 4 removed and the row starting
            // at 10, variable 6 is found at 11.
            while (p < R->rowRange[row].end && R->indices[p] < var) {
                if (!flagged(vc->var_removed, R->indices[p])) ++at;
                ++p;
            }
            if (p < R->rowRange[row].end && R->indices[p] == var && !flagged(vc->var_removed, var) &&
                R->values[p] == vc->jac_values[k]) {
                vc->jac_pre_index[k] = at;
                vc->scaling_work[at] = k;
                // The duplicate in the second row has the same source as its original.
                if (vc->pre_jac_range_map != nullptr && vc->pre_jac_range_map[at] >= 0)
                    vc->scaling_work[vc->pre_jac_range_map[at]] = k;
            }
        }
        if (!rowKept) continue;
        // Counts the whole row again, because the merge may have stopped before its end and the
        // next row must start at the right position.
        for (int64_t q = R->rowRange[row].start; q < R->rowRange[row].end; ++q)
            if (!flagged(vc->var_removed, R->indices[q])) ++pos;
    }
}

void presolveDropIdentityMaps(VR_context *vc)
{
    // The sizes are compared first: with a duplicate or a missing nonzero the map can not stand
    // for the plain identity. After the release, presolveSetStructure makes the map again if a
    // rebuild needs it.
    bool identity = vc->jac_pre_index != nullptr && vc->pre_jac_nnz == vc->jac_nnz && vc->pre_value_a == vc->jac_nnz;
    for (int64_t k = 0; identity && k < vc->jac_nnz; ++k) identity = vc->jac_pre_index[k] == k;
    if (identity) {
        psRelease(vc->jac_pre_index);
        psRelease(vc->scaling_work);
    }
    // The scaling skips only the entries without an application source; when
    // every entry has one it reads no origin at all.
    bool sourced = vc->scaling_work != nullptr;
    // One entry without a source is enough to keep the array.
    for (int64_t k = 0; sourced && k < vc->pre_jac_nnz; ++k) sourced = vc->scaling_work[k] >= 0;
    if (sourced) psRelease(vc->scaling_work);
    // Prefix counts: the last entry is the number of removed items.
    if (vc->num_vars > 0 && vc->var_removed_before != nullptr && vc->var_removed_before[vc->num_vars - 1] == 0)
        psRelease(vc->var_removed_before);
    if (vc->num_cons > 0 && vc->con_removed_before != nullptr && vc->con_removed_before[vc->num_cons - 1] == 0)
        psRelease(vc->con_removed_before);
}

namespace {

template <class T>
bool sameBits(const T *a, const T *b, int64_t n)
{
    // Two empty ranges are equal whatever the pointers are. Comparing bytes tells 0.0 from -0.0,
    // which a numeric comparison would treat as the same.
    return n <= 0 || (a != nullptr && b != nullptr && std::memcmp(a, b, sizeof(T) * static_cast<size_t>(n)) == 0);
}

}  // namespace

void presolveDropUntouchedBounds(VR_context *vc)
{
    // A warm start that keeps the analysis still needs these arrays, and without them there is
    // nothing to release.
    if (vc->warm_start_mode == kWarmKeepsPresolve || vc->app_xLoPresolve == nullptr) return;
    const int32_t n = vc->num_vars, m = vc->num_cons;
    for (int32_t j = 0; j < n; ++j)
        if (flagged(vc->var_removed, j)) return;
    for (int32_t i = 0; i < m; ++i)
        if (flagged(vc->con_removed, i)) return;
    // The four arrays go together or not at all, so one changed bound keeps them. Once they are
    // released, presolveUpdateVarInfo falls back to the application bounds.
    if (!sameBits<double>(vc->app_xLoPresolve, vc->app_xLoBnds, n) ||
        !sameBits<double>(vc->app_xUpPresolve, vc->app_xUpBnds, n) ||
        !sameBits<double>(vc->con_implied_bnds, vc->con_lobnds, m) ||
        !sameBits<double>(vc->con_implied_upbnds, vc->con_upbnds, m))
        return;
    psRelease(vc->app_xLoPresolve);
    psRelease(vc->app_xUpPresolve);
    psRelease(vc->con_implied_bnds);
    psRelease(vc->con_implied_upbnds);
}

// Finds the run of key in an ascending array as a half-open range. In 2, 5, 5, 9 the key 5 gives
// start 1, end 3 and returns 0. A missing key such as 4 gives 4 for both and returns 2. An empty
// array returns 1 and leaves start and end unset.
int32_t findSortedArrayStartEnd(const int32_t *values, int32_t count, int32_t key, int32_t *start, int32_t *end)
{
    if (count <= 0) return 1;
    const int32_t *lo = std::lower_bound(values, values + count, key);
    if (lo == values + count || *lo != key) {
        *start = *end = count;
        return 2;
    }
    const int32_t *hi = std::upper_bound(lo, values + count, key);
    *start = static_cast<int32_t>(lo - values);
    *end = static_cast<int32_t>(hi - values);
    return 0;
}

int32_t presolveCanRemoveVariable(const VR_context *vc)
{
    int32_t left = 0;
    // Stops counting at the second remaining variable, since two are enough to remove one and
    // still have a variable left.
    for (int32_t j = 0; j < vc->num_vars && left < 2; ++j) left += flagged(vc->var_removed, j) ? 0 : 1;
    return left >= 2 ? 1 : 0;
}

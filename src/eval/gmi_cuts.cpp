// The stored cuts and the shared pieces of their derivations (see
// gmi_cuts.h).
#include "eval/gmi_cuts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/context.h"

namespace {

// Keeps two sets of cuts in the context and supplies the arithmetic that makes and checks a cut.
// cutStoreReserve must come before cutStoreAppend, which maps a row to the user's variables and
// stores it densely; cutStoreView then lends the arrays until a later reserve reallocates them or
// cutStoreRelease frees them. The derivation helpers work on the caller's arrays: gmiRowCut turns
// an equality into an inequality, sparsify_GGMI relaxes it while dropping tiny terms, and
// isCutSafe judges it at a point.
constexpr double kEps = 0x1p-52;
constexpr double kTiny = 1e-8;
// How far a value may sit from an integer and still count as on it: the
// candidates' fractionality margin and the integral bounds' slack.
constexpr double kFracMargin = 0.01;
// gmiRowCut also uses this as the least distance its shifted right-hand side must keep from an
// integer.
constexpr double kBoundSlack = 1e-9;

struct Half {
    int32_t *count;
    int32_t *capacity;
    double **rows;
    double **rhs;
};

// A kind other than VRN_CUTSTORE_LIFTPROJECT selects the Gomory half. The pointers aim at the
// context's own fields, so writes through them change the store.
Half halfOf(VR_context *vc, int32_t kind)
{
    if (kind == VRN_CUTSTORE_LIFTPROJECT)
        return {&vc->num_liftproject_cuts, &vc->liftproject_cut_capacity, &vc->liftproject_cut_rows,
                &vc->liftproject_cut_rhs};
    return {&vc->num_gmi_cuts, &vc->gmi_cut_capacity, &vc->gmi_cut_rows, &vc->gmi_cut_rhs};
}

// Whether a column of a Gomory row moves onto its lower bound (else its
// upper); false for a free column.
bool movesToLower(const GmiColumns &columns, int32_t j, double inf)
{
    const double lo = columns.lo[j], up = columns.up[j];
    if (!(lo > -inf)) return false;
    if (!(up < inf) || columns.at == nullptr) return true;
    // A tie goes to the lower bound: with bounds 0 and 10, a point at 5 moves onto 0 and one at 7
    // onto 10.
    return columns.at[j] - lo <= up - columns.at[j];
}

// The bound a column of a Gomory row moves onto: an integral column's
// rounded inward so that the moved column stays integral.
double shiftOf(const GmiColumns &columns, int32_t j, bool atLower)
{
    // The slack absorbs rounding: a lower bound of 2 + 1e-10 gives 2, where a plain ceil would
    // give 3.
    if (atLower) return columns.integral[j] ? std::ceil(columns.lo[j] - kBoundSlack) : columns.lo[j];
    return columns.integral[j] ? std::floor(columns.up[j] + kBoundSlack) : columns.up[j];
}

}  // namespace

void cutStoreReserve(VR_context *vc, int32_t kind, int32_t capacity)
{
    Half h = halfOf(vc, kind);
    *h.count = 0;
    const int64_t n = std::max<int32_t>(vc->num_vars, 1);
    const int64_t cuts = std::max<int32_t>(capacity, 1);
    if (*h.capacity < cuts || vc->cut_store_width != vc->num_vars) {
        vrn_free_double(h.rows);
        vrn_free_double(h.rhs);
        *h.capacity = 0;
        // Capacity stays 0 until both arrays exist, so an allocation that unwinds leaves no room
        // claimed.
        vrn_malloc_double(vc, h.rows, cuts * n);
        vrn_malloc_double(vc, h.rhs, cuts);
        *h.capacity = static_cast<int32_t>(cuts);
    }
    vc->cut_store_width = vc->num_vars;
}

// Returns -1 and stores nothing when the half is full. The width must still be the one reserved,
// because rows are placed num_vars apart.
int32_t cutStoreAppend(VR_context *vc, int32_t kind, const double *a_solver, double rhs)
{
    Half h = halfOf(vc, kind);
    const int32_t k = *h.count;
    if (k >= *h.capacity) return -1;
    preToApp_GGMI(vc, a_solver, *h.rows + static_cast<int64_t>(k) * vc->num_vars);
    (*h.rhs)[k] = rhs;
    *h.count = k + 1;
    return k;
}

CutStoreView cutStoreView(const VR_context *vc, int32_t kind)
{
    Half h = halfOf(const_cast<VR_context *>(vc), kind);
    CutStoreView v;
    v.count = *h.rows != nullptr ? *h.count : 0;
    v.width = vc->cut_store_width;
    v.rows = *h.rows;
    v.rhs = *h.rhs;
    return v;
}

void cutStoreRelease(VR_context *vc)
{
    for (int32_t kind : {VRN_CUTSTORE_GOMORY, VRN_CUTSTORE_LIFTPROJECT}) {
        Half h = halfOf(vc, kind);
        vrn_free_double(h.rows);
        vrn_free_double(h.rhs);
        *h.count = 0;
        *h.capacity = 0;
    }
    vc->cut_store_width = 0;
}

// With var_pre_index {0, -1, 1}, the input {5, 7} becomes {5, 0, 7}. The arrays must not overlap,
// or an early write could destroy an entry read later.
void preToApp_GGMI(const VR_context *vc, const double *a_solver, double *a_user)
{
    const int32_t n = vc->num_vars;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t p = vc->var_pre_index != nullptr ? vc->var_pre_index[j] : j;
        const bool removed = p < 0 || p >= vc->pre_num_vars || (vc->var_removed != nullptr && vc->var_removed[j]);
        a_user[j] = removed ? 0.0 : a_solver[p];
    }
}

int sparsify_GGMI(const VR_context *vc, double *a, double *rhs)
{
    const double inf = vc->opt.bndrange;
    for (int32_t j = 0; j < vc->pre_num_vars; ++j) {
        const double v = a[j], mag = std::fabs(v);
        if (!(mag > kEps && mag < kTiny)) continue;
        const double lo = vc->pre_var_lobnds[j], up = vc->pre_var_upbnds[j];
        // Dropping a term is valid only if the right-hand side covers its smallest value: 1e-9 on
        // a variable with lower bound -100 adds 1e-7. The max with 0 keeps the side from
        // tightening.
        if (v > 0.0 && lo > -inf) {
            *rhs += std::max(0.0, -v * lo);
        } else if (v < 0.0 && up < inf) {
            *rhs += std::max(0.0, -v * up);
        } else {
            // Earlier entries are already cleared and *rhs already raised here, so the caller
            // cannot go on using the original cut.
            return 1;
        }
        a[j] = 0.0;
    }
    return 0;
}

int isCutSafe(int n, const double *a, const double *x, int *nnz, int level, double b, double tol)
{
    int count = 0;
    double activity = 0.0, amax = 0.0, amin = HUGE_VAL;
    for (int j = 0; j < n; ++j) {
        const double mag = std::fabs(a[j]);
        if (!(mag > kEps)) continue;
        ++count;
        activity += a[j] * x[j];
        amax = std::max(amax, mag);
        amin = std::min(amin, mag);
    }
    if (nnz != nullptr) *nnz = count;
    // The negated test also rejects a NaN activity. The margin scales with b: for tol 1e-6 it is
    // 1e-6 at b = 0.5 and 2e-4 at b = 200.
    if (level >= 1 && !(activity - b > std::max(1.0, std::fabs(b)) * tol)) return 0;
    if (level >= 2 && count > 0 && !(amax < 1e6 * amin)) return 0;
    if (level >= 3 && n > 9 && count > 0.35 * n) return 0;
    return 1;
}

bool gmiFractional(double v) { return v - std::floor(v) > kFracMargin && std::ceil(v) - v > kFracMargin; }

void gmiSolverTypes(const VR_context *vc, int32_t *types)
{
    const int32_t np = vc->pre_num_vars;
    std::fill(types, types + np, VRN_VARTYPE_CONTINUOUS);
    if (vc->mip_var_types == nullptr) return;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        const int32_t p = vc->var_pre_index != nullptr ? vc->var_pre_index[j] : j;
        // Solver variables that no kept user variable maps to remain continuous.
        if (p < 0 || p >= np || (vc->var_removed != nullptr && vc->var_removed[j])) continue;
        types[p] = vc->mip_var_types[j];
    }
}

bool gmiUserScaling(const VR_context *vc)
{
    return vc->var_scale_factors != nullptr || vc->var_scale_centers != nullptr;
}

// c must not share storage with t, since c[j] is cleared before t[j] is read. On a return of 1, c
// may be partly written and *d is untouched.
int gmiRowCut(int32_t cols, const double *t, double b, const GmiColumns &columns, double inf, double *c, double *d)
{
    // The shifted column x'_j >= 0: x_j = shift_j + sign_j x'_j.
    bool anyIntegral = false;
    for (int32_t j = 0; j < cols; ++j) {
        c[j] = 0.0;
        if (t[j] == 0.0) continue;
        const bool integral = columns.integral[j] != 0;
        if (integral) anyIntegral = true;
        if (!(columns.lo[j] > -inf) && !(columns.up[j] < inf)) return 1;
        b -= t[j] * shiftOf(columns, j, movesToLower(columns, j, inf));
    }
    if (!anyIntegral) return 1;
    const double f0 = b - std::floor(b);
    if (f0 < kBoundSlack || f0 > 1.0 - kBoundSlack) return 1;
    // The cut is built as a "<=" row, so its terms are negated. For x + 0.25 y = 2.5 with both
    // integral and at lower bound 0, f0 is 0.5 and the result is -0.5 x - 0.25 y <= -1.5, which
    // cuts off x = 2.5, y = 0.
    double rhs = -std::ceil(b) * f0;
    for (int32_t j = 0; j < cols; ++j) {
        if (t[j] == 0.0) continue;
        const bool integral = columns.integral[j] != 0;
        const bool atLower = movesToLower(columns, j, inf);
        // The row's coefficient of x'_j.
        const double tj = atLower ? t[j] : -t[j];
        double cj;
        if (integral) {
            const double fl = std::floor(tj);
            cj = -(std::min(tj - fl, f0) + fl * f0);
        } else {
            cj = -std::max(tj, 0.0);
        }
        // Back to x_j: x'_j = x_j - shift or shift - x_j.
        const double shift = shiftOf(columns, j, atLower);
        c[j] = atLower ? cj : -cj;
        rhs += atLower ? cj * shift : -cj * shift;
    }
    *d = rhs;
    return 0;
}

int32_t getActivities_GGMI(VR_context *vc, int32_t *active, DependentRows *dep, int32_t mode)
{
    if (vc->barrier_cut_access == nullptr || vc->barrier_cut_access->activities == nullptr)
        vrn_unwind(vc, VR_RC_INTERNAL_ERROR);
    return vc->barrier_cut_access->activities(vc, active, dep, mode);
}

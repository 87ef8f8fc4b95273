// The lift-and-project derivation after an interior-point solve: which
// variables are candidates, the per-derivation work, the candidate loop, and
// putting the instance back as the solve left it.
#include "cuts/liftproject.h"
#include "cuts/liftproject_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/context.h"
#include "cuts/cuts_alloc.h"
#include "eval/gmi_cuts.h"
#include "eval/space.h"

namespace {

constexpr double kNearBound = 0.01;
// The presolve's removal kind of a singleton column (presolve_problem.h,
// VAR_REMOVED_SINGLETON_COL): its row goes with it, so the solver problem
// is the projection of the user's and a cut over the kept variables holds
// for the user's problem. Every other removal kind stops the derivation.
constexpr int32_t kRemovedSingletonColumn = 5;

bool integerType(int32_t t) { return t == VRN_VARTYPE_INTEGER || t == VRN_VARTYPE_BINARY; }

bool removalsAllowed(const VR_context *vc)
{
    for (int32_t j = 0; vc->var_removed != nullptr && j < vc->num_vars; ++j)
        if (vc->var_removed[j] != 0 &&
            (vc->var_removed_how == nullptr || vc->var_removed_how[j] != kRemovedSingletonColumn))
            return false;
    return true;
}

// A copy of an instance array, null for a null one.
template <class T>
T *saved(VR_context *vc, const T *a, int64_t n)
{
    if (a == nullptr || n <= 0) return nullptr;
    T *c = nullptr;
    cutsResize(vc, &c, n);
    std::memcpy(c, a, sizeof(T) * static_cast<size_t>(n));
    return c;
}
template <class T>
void restore(T *dst, T *&src, int64_t n)
{
    if (src == nullptr) return;
    std::memcpy(dst, src, sizeof(T) * static_cast<size_t>(n));
    cutsRelease(&src);
}

// What the evaluations of the outer approximations overwrite: the user's
// point, values, gradient, Jacobian, multipliers and objective, and the
// solver point.
struct SavedInstance {
    double *app_x = nullptr, *con_values = nullptr, *objgrad = nullptr, *jac_values = nullptr;
    double *lambda = nullptr, *pre_x = nullptr;
    double obj_value = 0.0;
};

void saveInstance(VR_context *vc, SavedInstance &s)
{
    s.app_x = saved(vc, vc->app_x, vc->num_vars);
    s.con_values = saved(vc, vc->con_values, vc->num_cons);
    s.objgrad = saved(vc, vc->objgrad, vc->num_vars);
    s.jac_values = saved(vc, vc->jac_values, vc->jac_nnz);
    s.lambda = saved(vc, vc->lambda, static_cast<int64_t>(vc->num_vars) + vc->num_cons);
    s.pre_x = saved(vc, vc->pre_x, vc->pre_num_vars);
    s.obj_value = vc->obj_value;
}

void restoreInstance(VR_context *vc, SavedInstance &s)
{
    restore(vc->app_x, s.app_x, vc->num_vars);
    restore(vc->con_values, s.con_values, vc->num_cons);
    restore(vc->objgrad, s.objgrad, vc->num_vars);
    restore(vc->jac_values, s.jac_values, vc->jac_nnz);
    restore(vc->lambda, s.lambda, static_cast<int64_t>(vc->num_vars) + vc->num_cons);
    restore(vc->pre_x, s.pre_x, vc->pre_num_vars);
    vc->obj_value = s.obj_value;
}

void releaseSaved(SavedInstance &s)
{
    cutsRelease(&s.app_x);
    cutsRelease(&s.con_values);
    cutsRelease(&s.objgrad);
    cutsRelease(&s.jac_values);
    cutsRelease(&s.lambda);
    cutsRelease(&s.pre_x);
}

// The arrays of one derivation.
struct Derivation {
    LiftProjectWork work;
    SavedInstance saved;
    int32_t *types = nullptr;
    int32_t *status = nullptr;
    int32_t *row_basis = nullptr;
    int32_t *marks = nullptr;
    double *row_values = nullptr;
    double *point = nullptr;  // x̄: the caller's may be the solver point the evaluations move
};

void releaseDerivation(Derivation &d)
{
    liftProjectWorkFree(d.work);
    releaseSaved(d.saved);
    cutsRelease(&d.types);
    cutsRelease(&d.status);
    cutsRelease(&d.row_basis);
    cutsRelease(&d.marks);
    cutsRelease(&d.row_values);
    cutsRelease(&d.point);
}

int runDerivation(VR_context *vc, const LiftProjectRelaxation &given, Derivation &d)
{
    const int32_t n = vc->pre_num_vars, m = vc->pre_num_cons;
    d.point = saved(vc, given.x, n);
    LiftProjectRelaxation rel = given;
    rel.x = d.point;
    cutsResize(vc, &d.types, std::max(n, 1));
    gmiSolverTypes(vc, d.types);
    cutsResize(vc, &d.status, std::max(n, 1));
    int32_t candidates = 0;
    for (int32_t j = 0; j < n; ++j) {
        const bool cand = integerType(d.types[j]) && gmiFractional(rel.x[j]);
        d.status[j] = cand ? LP_VAR_CANDIDATE : LP_VAR_AT_BOUND;
        candidates += cand ? 1 : 0;
    }
    if (candidates == 0) return kLiftProjectNoCandidate;
    // The active rows: the caller's marks, or the interior point's of its
    // last solution.
    const int32_t *marks = rel.row_marks;
    if (marks == nullptr) {
        if (vc->barrier_cut_access == nullptr || m == 0) return kLiftProjectFailed;
        cutsResize(vc, &d.marks, m);
        getActivities_GGMI(vc, d.marks, nullptr, VRN_ACTIVITY_LIFTPROJECT);
        marks = d.marks;
    }
    bool marked = false, nonlinear = false;
    for (int32_t i = 0; i < m; ++i) {
        marked = marked || marks[i] != LP_ROW_UNUSED;
        nonlinear = nonlinear || marks[i] == LP_ROW_NONLINEAR;
    }
    if (!marked) return kLiftProjectFailed;
    const double range = vc->opt.bndrange;
    for (int32_t j = 0; j < n; ++j) {
        if (d.status[j] == LP_VAR_CANDIDATE) continue;
        const double lo = vc->pre_var_lobnds[j], up = vc->pre_var_upbnds[j], v = rel.x[j];
        const bool nearLo = lo > -range && std::fabs(v - lo) <= kNearBound;
        const bool nearUp = up < range && std::fabs(v - up) <= kNearBound;
        d.status[j] = nearLo || nearUp ? LP_VAR_AT_BOUND : LP_VAR_INTERIOR;
    }
    cutStoreReserve(vc, VRN_CUTSTORE_LIFTPROJECT, candidates);
    d.row_values = saved(vc, vc->pre_con_values, m);
    cutsResize(vc, &d.row_basis, liftProjectBasisLength(vc));
    liftProjectWorkMake(vc, d.work, d.types);
    // Outer approximations evaluate the problem: the solver arrays go into
    // the solver's own (scaled) terms for the evaluations, as during the
    // iterations, and back at the end.
    if (nonlinear) {
        saveInstance(vc, d.saved);
        vrnSpaceToSolver(vc);
    }
    int result = kLiftProjectDone;
    for (int32_t k = 0; k < n && result == kLiftProjectDone; ++k) {
        if (d.status[k] != LP_VAR_CANDIDATE) continue;
        const int c = d.types[k] == VRN_VARTYPE_BINARY ? 0 : static_cast<int>(std::floor(rel.x[k]));
        if (liftProjectCandidate(vc, d.work, k, c, rel.x, d.types, d.status, d.row_basis, marks) != 0)
            result = kLiftProjectFailed;
    }
    if (nonlinear) {
        vrnSpaceToUser(vc);
        restoreInstance(vc, d.saved);
    }
    return result;
}

}  // namespace

int postprocess_LiftProjectF(VR_context *vc, const LiftProjectRelaxation &rel)
{
    if (!rel.applies || !removalsAllowed(vc)) return kLiftProjectNotApplicable;
    if (gmiUserScaling(vc) || rel.x == nullptr) return kLiftProjectNoCandidate;
    Derivation d;
    int result = kLiftProjectFailed;
    try {
        result = runDerivation(vc, rel, d);
    } catch (...) {
        releaseDerivation(d);
        throw;
    }
    releaseDerivation(d);
    return result;
}

int process_LiftProject(VR_context *vc, int k, int c, const double *x, const double *, const int *types,
                        const int *status, int *row_basis, const int *row_marks)
{
    LiftProjectWork w;
    int result = 1;
    try {
        liftProjectWorkMake(vc, w, types);
        result = liftProjectCandidate(vc, w, k, c, x, types, status, row_basis, row_marks);
    } catch (...) {
        liftProjectWorkFree(w);
        throw;
    }
    liftProjectWorkFree(w);
    return result;
}

// The older interface's problem initialisation: sizes, bounds, types and
// sparsity patterns in one call, checked and copied into the application
// arrays of the instance. The solve entries of the older interface then
// work on these arrays directly; no model object is involved.
//
// Every failure is sticky: the instance refuses later calls with -515.
// The data checks run before the first array is written; only the final
// bound check (crossing bounds, integer rounding) works on the copies.
#include "api/older_init.h"

#include <cmath>
#include <cstring>

#include "api/definition_forms.h"
#include "model/entry_store.h"
#include "model/problem_arrays.h"
#include "model/problem_checks.h"
#include "core/options_checks.h"
#include "core/output.h"

namespace {

// What an absent bound array stands for.
constexpr double kNoLowerBound = -1e20;
constexpr double kNoUpperBound = 1e20;

// The arguments of one initialisation.
struct InitArgs {
    int isMip;
    int32_t n;
    int32_t objGoal, objType, objFnType;
    const int32_t *xType;
    const double *xLo, *xUp;
    int32_t m;
    const int32_t *cType, *cFnType;
    const double *cLo, *cUp;
    int64_t nnzJ;
    const int32_t *jacVars, *jacCons;
    int64_t nnzH;
    const int32_t *hessRows, *hessCols;
    const double *x0, *lambda0;

    const char *entry() const { return isMip ? "VRN_mip_init_problem" : "VRN_init_problem"; }
    bool denseJacobian() const { return nnzJ < 0; }
};

// Ends the initialisation with a sticky input error whose message has been
// printed already.
int failInit(VR_context *vc, int code)
{
    vc->s.return_code = code;
    vc->s.eval_state = VRN_STATE_DONE;
    vc->api_error = 1;
    return code;
}

// A failed initialisation, memory failures included, leaves a half-filled
// problem that can neither be used nor initialised again: every later call
// is refused. Returns rc.
int sticky(VR_context *vc, int rc)
{
    if (rc != 0) vc->api_error = 1;
    return rc;
}

// *p becomes a fresh array of `count` entries set to `fill` (nothing for a
// count of 0).
template <class T>
T *freshArray(VR_context *vc, T **p, int64_t count, std::type_identity_t<T> fill = T{})
{
    vrGrowArray(vc, p, 0, count, fill);
    return *p;
}

// Copies `count` entries of src (or `fill` everywhere when src is absent)
// into a fresh *p.
template <class T, class S>
void copyArray(VR_context *vc, T **p, const S *src, int64_t count, std::type_identity_t<T> fill = T{})
{
    T *dst = freshArray(vc, p, count, fill);
    if (src == nullptr) return;
    for (int64_t k = 0; k < count; ++k) dst[k] = static_cast<T>(src[k]);
}

// The Hessian option in force for the problem, read after the option checks
// have reset illegal values (so an out-of-range code never reaches the
// Hessian set-up): automatic means exact, and exact means Gauss-Newton for
// least squares.
void resolveHessopt(VR_context *vc)
{
    int32_t h = vc->opt.hessopt;
    if (h == 0) h = 1;
    if (vc->is_lsq == 1 && h == 1) h = 7;
    vc->hessopt_used = h;
}

// Sizes: every failing test replaces the code of an earlier one, and one
// message reports them all.
int checkSizes(VR_context *vc, const InitArgs &a)
{
    int code = 0;
    if (a.n < 1) code = -506;
    if (a.m < 0) code = -507;
    if (a.nnzJ < 0 && vc->opt.gradopt == VR_GRADOPT_EXACT) code = -508;  // a dense Jacobian needs finite differences
    if (a.nnzH < 0) code = -509;
    if (code == 0) return 0;
    vrn_printf(vc, "ERROR: %s given a bad problem size.\n", a.entry());
    return failInit(vc, code);
}

int checkObjective(VR_context *vc, const InitArgs &a)
{
    if ((a.objGoal != 0 && a.objGoal != 1) || a.objType < -1 || a.objType > 2)
        return vrRefuse(vc, -506, "ERROR: Bad value for objective type or goal.\n");
    if (a.isMip && (a.objFnType < 0 || a.objFnType > 2))
        return vrRefuse(vc, -506, "ERROR: Bad value for objective function type.\n");
    return 0;
}

// Arrays the sizes require. Bounds, the initial point and the initial
// multipliers may be absent. The mixed-integer form needs its type lists.
int checkPresence(VR_context *vc, const InitArgs &a)
{
    int code = 0;
    if (a.isMip && a.xType == nullptr) code = -527;
    if (a.m > 0 && (a.cType == nullptr || a.cLo == nullptr || a.cUp == nullptr)) code = -507;
    if (a.isMip && a.m > 0 && a.cFnType == nullptr) code = -507;
    if (a.nnzJ >= 1 && (a.jacVars == nullptr || a.jacCons == nullptr)) code = -508;
    if (a.nnzH >= 1 && vc->hessopt_used == VR_HESSOPT_EXACT && (a.hessRows == nullptr || a.hessCols == nullptr))
        code = -509;
    if (code == 0) return 0;
    vrn_printf(vc, "ERROR: %s given a NULL pointer.\n", a.entry());
    return failInit(vc, code);
}

// Each entry of a type list must be 0, 1 or 2.
int checkTypeList(VR_context *vc, const int32_t *types, int32_t count, int code, const char *format)
{
    if (types == nullptr) return 0;
    for (int32_t k = 0; k < count; ++k) {
        if (types[k] < 0 || types[k] > 2) {
            vrn_printf(vc, format, types[k], k);
            return failInit(vc, code);
        }
    }
    return 0;
}

// An undefined (NaN) bound cannot be classified or honoured; infinite ones
// simply mean "no bound".
int checkBoundList(VR_context *vc, const double *bounds, int32_t count, int code, const char *which,
                   const char *item)
{
    if (bounds == nullptr) return 0;
    for (int32_t k = 0; k < count; ++k)
        if (std::isnan(bounds[k]))
            return vrRefuse(vc, code, "ERROR: The %s bound specified for %s index %d is undefined.\n", which, item, k);
    return 0;
}

int checkValues(VR_context *vc, const InitArgs &a)
{
    if (a.isMip)
        if (const int rc = checkTypeList(vc, a.xType, a.n, -527, "ERROR: Bad value %d for variable type [%d].\n"))
            return rc;
    if (const int rc = checkTypeList(vc, a.cType, a.m, -507, "ERROR: Bad value %d for constraint type [%d].\n"))
        return rc;
    if (a.isMip)
        if (const int rc =
                checkTypeList(vc, a.cFnType, a.m, -507, "ERROR: Bad value %d for constraint function type [%d].\n"))
            return rc;
    if (const int rc = checkBoundList(vc, a.xLo, a.n, -514, "lower", "variable")) return rc;
    if (const int rc = checkBoundList(vc, a.xUp, a.n, -514, "upper", "variable")) return rc;
    if (const int rc = checkBoundList(vc, a.cLo, a.m, -513, "lower", "constraint")) return rc;
    return checkBoundList(vc, a.cUp, a.m, -513, "upper", "constraint");
}

// A scratch list of ints released on every path.
class WorkInts {
public:
    WorkInts(VR_context *vc, int64_t count) { vrn_malloc_int(vc, &data_, count > 0 ? count : 1); }
    ~WorkInts() { vrn_free_int(&data_); }
    WorkInts(const WorkInts &) = delete;
    WorkInts &operator=(const WorkInts &) = delete;
    int32_t *data() const { return data_; }

private:
    int32_t *data_ = nullptr;
};

// 0, or the sticky refusal `code` naming the first pair (row, column) that
// occurs twice among the nnz pairs.
int refuseRepeatedPairs(VR_context *vc, int32_t numRows, int32_t numCols, int64_t nnz, const int32_t *rows,
                        const int32_t *cols, int code, const char *what)
{
    const WorkInts work(vc, nnz);
    int32_t badRow = -1, badCol = -1;
    if (checkForDuplicateEntries(vc, numCols, numRows, nnz, rows, cols, work.data(), &badRow, &badCol) == 0) return 0;
    return vrRefuse(vc, code, "ERROR: %s index [%d, %d] defined multiple times.\n", what, badRow, badCol);
}

// The index range of every listed nonzero is checked always (one pass over
// the lists); repeated pairs only under the option datacheck.
int checkJacobianPattern(VR_context *vc, const InitArgs &a)
{
    if (a.nnzJ <= 0) return 0;
    if (checkSparseJacobianRange(vc, a.n, a.m, a.nnzJ, a.jacCons, a.jacVars) != 0) return failInit(vc, -511);
    if (vc->opt.datacheck != VR_DATACHECK_YES) return 0;
    return refuseRepeatedPairs(vc, a.m, a.n, a.nnzJ, a.jacCons, a.jacVars, -508, "Jacobian");
}

int checkHessianPattern(VR_context *vc, const InitArgs &a)
{
    if (a.nnzH <= 0 || vc->hessopt_used != VR_HESSOPT_EXACT) return 0;
    if (checkSparseHessianRange(vc, a.n, a.nnzH, a.hessRows, a.hessCols) != 0) return failInit(vc, -512);
    if (vc->opt.datacheck != VR_DATACHECK_YES) return 0;
    return refuseRepeatedPairs(vc, a.n, a.n, a.nnzH, a.hessRows, a.hessCols, -509, "Hessian");
}

void fillVariables(VR_context *vc, const InitArgs &a)
{
    vc->num_vars = a.n;
    vc->obj_type = a.objType;
    copyArray(vc, &vc->var_types, a.isMip ? a.xType : nullptr, a.n, 0);
    if (a.isMip) vc->obj_property = a.objFnType;
    copyArray(vc, &vc->app_xLoBnds, a.xLo, a.n, kNoLowerBound);
    copyArray(vc, &vc->app_xUpBnds, a.xUp, a.n, kNoUpperBound);
    freshArray(vc, &vc->objgrad, a.n);
    freshArray(vc, &vc->hess_vector, a.n);
}

void fillConstraints(VR_context *vc, const InitArgs &a)
{
    vc->num_cons = a.m;
    freshArray(vc, &vc->con_values, a.m);
    freshArray(vc, &vc->con_constants, a.m);
    copyArray(vc, &vc->con_types, a.cType, a.m);
    if (a.isMip) copyArray(vc, &vc->con_properties, a.cFnType, a.m);
    copyArray(vc, &vc->con_lobnds, a.cLo, a.m);
    copyArray(vc, &vc->con_upbnds, a.cUp, a.m);
}

// The listed pattern, or the dense one variable by variable: entry j*m + k
// is (variable j, constraint k).
void fillJacobian(VR_context *vc, const InitArgs &a)
{
    // The arrays below replace the instance's own.
    vrJacEntryStoreUnshare(vc, vc->model);
    if (!a.denseJacobian()) {
        vc->jac_nnz = a.nnzJ;
        copyArray(vc, &vc->jac_index_vars, a.jacVars, a.nnzJ);
        copyArray(vc, &vc->jac_index_cons, a.jacCons, a.nnzJ);
        freshArray(vc, &vc->jac_values, a.nnzJ);
        return;
    }
    const int64_t nnz = static_cast<int64_t>(a.n) * a.m;
    vc->jac_nnz = nnz;
    int32_t *vars = freshArray(vc, &vc->jac_index_vars, nnz);
    int32_t *cons = freshArray(vc, &vc->jac_index_cons, nnz);
    freshArray(vc, &vc->jac_values, nnz);
    for (int64_t e = 0; e < nnz; ++e) {
        vars[e] = static_cast<int32_t>(e / a.m);
        cons[e] = static_cast<int32_t>(e % a.m);
    }
}

// Exact Hessian: the listed upper triangle (row = the smaller index). Dense
// quasi-Newton: room for the whole upper triangle, filled by the method.
// Products, limited-memory and Gauss-Newton: no stored Hessian.
void fillHessian(VR_context *vc, const InitArgs &a)
{
    // The arrays below replace the instance's own.
    vrHessEntryStoreUnshare(vc, vc->model);
    switch (vc->hessopt_used) {
    case 1:
        vc->hess_nnz = a.nnzH;
        copyArray(vc, &vc->hess_index_vars1, a.hessRows, a.nnzH);
        copyArray(vc, &vc->hess_index_vars2, a.hessCols, a.nnzH);
        freshArray(vc, &vc->hess_values, a.nnzH);
        break;
    case 2:
    case 3: {
        const int64_t nnz = static_cast<int64_t>(a.n) * (static_cast<int64_t>(a.n) + 1) / 2;
        vc->hess_nnz = nnz;
        freshArray(vc, &vc->hess_index_vars1, nnz);
        freshArray(vc, &vc->hess_index_vars2, nnz);
        freshArray(vc, &vc->hess_values, nnz);
        break;
    }
    default: vc->hess_nnz = 0; break;
    }
}

// Starting values. An undefined entry is skipped with a warning, as the
// per-item setters do, so that no NaN reaches the first evaluation.
void fillStart(VR_context *vc, const InitArgs &a)
{
    double *x = freshArray(vc, &vc->app_x, a.n);
    int32_t *given = freshArray(vc, &vc->x_init_given, a.n);
    vc->no_init_x = a.x0 == nullptr;
    for (int32_t j = 0; a.x0 && j < a.n; ++j) {
        if (std::isnan(a.x0[j])) {
            vrn_printf(vc, "WARNING: Initial primal value x[%d] is undefined.\n", j);
            vrn_printf(vc, "         Skip initializing this variable.\n");
            continue;
        }
        x[j] = a.x0[j];
        given[j] = 1;
    }
    const int64_t count = static_cast<int64_t>(a.m) + a.n;
    double *lambda = freshArray(vc, &vc->lambda, count);
    vc->no_init_lambda = a.lambda0 == nullptr;
    for (int64_t k = 0; a.lambda0 && k < count; ++k) {
        if (std::isnan(a.lambda0[k])) {
            if (k < a.m)
                vrn_printf(vc, "WARNING: Initial dual value corresponding to constraint c[%d] is undefined.\n",
                           static_cast<int32_t>(k));
            else
                vrn_printf(vc, "WARNING: Initial dual value corresponding to variable x[%d] is undefined.\n",
                           static_cast<int32_t>(k - a.m));
            vrn_printf(vc, "         Skip initializing this dual variable.\n");
            continue;
        }
        lambda[k] = a.lambda0[k];
    }
    vrLambdaRewritten(vc);
}

// Bound kinds with their counts, finite-difference bounds and work arrays,
// and the warm-start status arrays.
void fillDerived(VR_context *vc, const InitArgs &a)
{
    freshArray(vc, &vc->con_struct_types, a.m);
    freshArray(vc, &vc->var_struct_types, a.n);
    setConstraintBndType(vc, a.n, a.m, vc->app_xLoBnds, vc->app_xUpBnds, vc->con_lobnds, vc->con_upbnds,
                         vc->con_struct_types, vc->var_struct_types);
    getRangeConsInfo(vc, a.m, vc->con_struct_types, vc->jac_nnz, vc->jac_index_vars, vc->jac_index_cons,
                     &vc->num_added_cons, &vc->added_jac_nnz);
    vc->pre_num_stat_a = getNumLinearCons(vc, a.m, vc->con_types);
    copyArray(vc, &vc->findiff_lobnds, vc->app_xLoBnds, a.n);
    copyArray(vc, &vc->findiff_upbnds, vc->app_xUpBnds, a.n);
    if (vc->opt.gradopt == VR_GRADOPT_FORWARD || vc->opt.gradopt == VR_GRADOPT_CENTRAL) {
        freshArray(vc, &vc->fd_grad_work, a.m);
        freshArray(vc, &vc->fd_grad_index, a.m);
    }
    freshArray(vc, &vc->con_status, a.m);
    freshArray(vc, &vc->var_status, a.n);
    freshArray(vc, &vc->mpec_slack_vars, a.n);
}

// A new problem starts without any per-item setting of an earlier one.
void clearSettings(VR_context *vc)
{
    vc->threads_initialised = 0;
    vc->num_compcons = 0;
    vc->feastols_given = 0;
    vc->names_given = 0;
    vc->num_intvar_relax = 0;
    vc->num_intvar_mpec = 0;
    vc->var_scalings_given = 0;
    vc->con_scalings_given = 0;
    vrn_free_int(&vc->var_extra_flags);
    vrn_free_int(&vc->var_honorbnds);
    vrn_free_double(&vc->con_feastols);
    vrn_free_double(&vc->var_feastols);
    vrn_free_double(&vc->ccon_feastols);
    vrn_free_char(&vc->obj_name);
    vrFreeNames(&vc->var_names, vc->num_vars);
    vrFreeNames(&vc->con_names, vc->num_cons);
    vrn_free_double(&vc->var_scale_factors);
    vrn_free_double(&vc->var_scale_centers);
    vrn_free_double(&vc->con_user_scale_factors);
    vrn_free_double(&vc->ccon_scale_factors);
    vrn_free_int(&vc->intvar_strategies);
    vrn_free_double(&vc->incumbent_x);
}

int initProblem(VR_context *vc, const InitArgs &a)
{
    vc->rng_state = vc->opt.ms_seed > 0 ? static_cast<uint32_t>(vc->opt.ms_seed) : 0;
    chkspecs(vc);
    resolveHessopt(vc);
    if (const int rc = checkSizes(vc, a)) return rc;
    if (const int rc = checkObjective(vc, a)) return rc;
    if (const int rc = checkPresence(vc, a)) return rc;
    if (const int rc = checkValues(vc, a)) return rc;
    if (const int rc = checkJacobianPattern(vc, a)) return rc;
    if (const int rc = checkHessianPattern(vc, a)) return rc;

    const VrBuiltinLoops loops(vc);
    // Names and settings of an earlier problem are sized by the old counts.
    clearSettings(vc);
    vc->obj_goal = a.objGoal;
    fillVariables(vc, a);
    fillConstraints(vc, a);
    fillJacobian(vc, a);
    fillHessian(vc, a);
    // May round the bounds of integer variables.
    if (const int rc = checkProblemDefinition(vc, a.isMip)) return failInit(vc, rc);
    fillStart(vc, a);
    fillDerived(vc, a);
    if (a.isMip) {
        vc->is_mip = 1;
        vc->mip_abs_gap = 1e20;
        vc->mip_rel_gap = 1e20;
        vc->have_incumbent = 0;
        freshArray(vc, &vc->incumbent_x, a.n);
    }
    return 0;
}

// The residual-Jacobian pattern: listed (nnzJ nonzeros, residual indices in
// jacCons) or dense, residual by residual: entry i is (residual i / n,
// variable i mod n). Values are 1.0 until the first evaluation.
void fillResidualJacobian(VR_context *vc, int32_t n, int32_t r, int64_t nnzJ, const int32_t *jacVars,
                          const int32_t *jacCons, bool listed)
{
    const int64_t nnz = listed ? nnzJ : static_cast<int64_t>(n) * r;
    vc->rsd_jac_nnz = nnz;
    freshArray(vc, &vc->rsd_jac_values, nnz, 1.0);
    if (listed) {
        copyArray(vc, &vc->rsd_jac_index_rsds, jacCons, nnz);
        copyArray(vc, &vc->rsd_jac_index_vars, jacVars, nnz);
        return;
    }
    auto *rsds = freshArray(vc, &vc->rsd_jac_index_rsds, nnz);
    auto *vars = freshArray(vc, &vc->rsd_jac_index_vars, nnz);
    for (int64_t e = 0; e < nnz; ++e) {
        rsds[e] = e / n;
        vars[e] = e % n;
    }
}

int initResiduals(VR_context *vc, int32_t n, int32_t r, int64_t nnzJ, const int32_t *jacVars, const int32_t *jacCons)
{
    const bool listed = nnzJ != 0 && jacVars != nullptr && jacCons != nullptr;
    // A negative count makes sense only as "dense" and comes without lists.
    if (r < 0 || (listed && nnzJ < 0)) {
        vrn_printf(vc, "ERROR: VRN_lsq_init_problem given a bad problem size.\n");
        // Say which count was refused and what it may be.
        if (r < 0)
            vrn_printf(vc, "       The number of residuals r = %d must be non-negative.\n", r);
        else
            vrn_printf(vc, "       nnzJ = %lld must be non-negative when jacIndexVars and jacIndexCons are given.\n",
                       static_cast<long long>(nnzJ));
        return failInit(vc, r < 0 ? -531 : -508);
    }
    if (listed) {
        if (checkSparseJacobianRange(vc, n, r, nnzJ, jacCons, jacVars) != 0) return failInit(vc, -511);
        if (vc->opt.datacheck == VR_DATACHECK_YES)
            if (const int rc = refuseRepeatedPairs(vc, r, n, nnzJ, jacCons, jacVars, -508, "Jacobian")) return rc;
    }
    vc->rsd_num_vars = n;
    vc->num_rsds = r;
    freshArray(vc, &vc->rsd_values, r);
    fillResidualJacobian(vc, n, r, nnzJ, jacVars, jacCons, listed);
    if (vc->opt.gradopt == VR_GRADOPT_FORWARD || vc->opt.gradopt == VR_GRADOPT_CENTRAL) {
        freshArray(vc, &vc->fd_rsd_work, r);
        freshArray(vc, &vc->fd_rsd_index, r);
    }
    return 0;
}

}  // namespace

int vrn_init_problem(VR_context *vc, int isMip, int32_t n, int32_t objGoal, int32_t objType, int32_t objFnType,
                     const int32_t *xType, const double *xLoBnds, const double *xUpBnds, int32_t m,
                     const int32_t *cType, const int32_t *cFnType, const double *cLoBnds, const double *cUpBnds,
                     int64_t nnzJ, const int32_t *jacIndexVars, const int32_t *jacIndexCons, int64_t nnzH,
                     const int32_t *hessIndexRows, const int32_t *hessIndexCols, const double *xInitial,
                     const double *lambdaInitial)
{
    const InitArgs a{isMip != 0 ? 1 : 0, n,      objGoal,      objType,      objFnType,     xType,
                     xLoBnds,            xUpBnds, m,            cType,        cFnType,       cLoBnds,
                     cUpBnds,            nnzJ,    jacIndexVars, jacIndexCons, nnzH,          hessIndexRows,
                     hessIndexCols,      xInitial, lambdaInitial};
    // Once per instance, whatever became of the first attempt.
    if (vc->problem_inited == 1) {
        vc->api_error = 1;
        vrn_printf(vc, "ERROR: %s has already been called.\n", a.entry());
        return -515;
    }
    vc->problem_inited = 1;
    return sticky(vc, vrnRunTrapped(vc, [&] { return initProblem(vc, a); }));
}

int vrn_lsq_init_problem(VR_context *vc, int32_t n, const double *xLoBnds, const double *xUpBnds, int32_t r,
                         const int32_t *, int64_t nnzJ, const int32_t *jacIndexVars, const int32_t *jacIndexCons,
                         const double *xInitial, const double *lambdaInitial)
{
    // A refused second initialisation leaves the first problem as it was.
    if (vc->problem_inited == 0) vc->is_lsq = 1;
    const int rc = vrn_init_problem(vc, 0, n, 0, 0, 0, nullptr, xLoBnds, xUpBnds, 0, nullptr, nullptr, nullptr,
                                    nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, xInitial, lambdaInitial);
    if (rc != 0) return rc;
    return sticky(vc, vrnRunTrapped(vc, [&] { return initResiduals(vc, n, r, nnzJ, jacIndexVars, jacIndexCons); }));
}

namespace {

// The frame of the public entries: instance, sticky error, then the
// initialisation under the instance mutex.
template <class Init>
int publicInit(VR_context *vc, const char *name, Init &&init)
{
    if (vrn_magic_check(vc, 0, name)) return -516;
    if (vc->api_error == 1) return -515;
    return vrLockedCall(vc, init);
}

}  // namespace

int VRN_init_problem64(VR_context *vc, int n, int objGoal, int objType, const double *xLoBnds, const double *xUpBnds,
                       int m, const int *cType, const double *cLoBnds, const double *cUpBnds, int64_t nnzJ,
                       const int *jacIndexVars, const int *jacIndexCons, int64_t nnzH, const int *hessIndexRows,
                       const int *hessIndexCols, const double *xInitial, const double *lambdaInitial)
{
    return publicInit(vc, "VRN_init_problem", [&] {
        return vrn_init_problem(vc, 0, n, objGoal, objType, 0, nullptr, xLoBnds, xUpBnds, m, cType, nullptr, cLoBnds,
                                cUpBnds, nnzJ, jacIndexVars, jacIndexCons, nnzH, hessIndexRows, hessIndexCols,
                                xInitial, lambdaInitial);
    });
}

int VRN_init_problem(VR_context *vc, int n, int objGoal, int objType, const double *xLoBnds, const double *xUpBnds,
                     int m, const int *cType, const double *cLoBnds, const double *cUpBnds, int nnzJ,
                     const int *jacIndexVars, const int *jacIndexCons, int nnzH, const int *hessIndexRows,
                     const int *hessIndexCols, const double *xInitial, const double *lambdaInitial)
{
    return VRN_init_problem64(vc, n, objGoal, objType, xLoBnds, xUpBnds, m, cType, cLoBnds, cUpBnds, nnzJ,
                              jacIndexVars, jacIndexCons, nnzH, hessIndexRows, hessIndexCols, xInitial, lambdaInitial);
}

int VRN_lsq_init_problem64(VR_context *vc, int n, const double *xLoBnds, const double *xUpBnds, int r,
                           const int *reserved, int64_t nnzJ, const int *jacIndexVars, const int *jacIndexCons,
                           const double *xInitial, const double *lambdaInitial)
{
    return publicInit(vc, "VRN_lsq_init_problem", [&] {
        return vrn_lsq_init_problem(vc, n, xLoBnds, xUpBnds, r, reserved, nnzJ, jacIndexVars, jacIndexCons, xInitial,
                                    lambdaInitial);
    });
}

int VRN_lsq_init_problem(VR_context *vc, int n, const double *xLoBnds, const double *xUpBnds, int r,
                         const int *reserved, int nnzJ, const int *jacIndexVars, const int *jacIndexCons,
                         const double *xInitial, const double *lambdaInitial)
{
    return VRN_lsq_init_problem64(vc, n, xLoBnds, xUpBnds, r, reserved, nnzJ, jacIndexVars, jacIndexCons, xInitial,
                                  lambdaInitial);
}

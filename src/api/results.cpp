// Results and statistics: the getters of the solution, the multipliers,
// constraint and residual values, violations, derivative values at the
// solution, counters, errors, times and the mixed-integer results, in the
// VR_ form (a code, the value in an output argument) and the older VRN_ form
// (the value itself).
//
// Getters never test whether a solve has run: before a solve they report
// what the arrays hold, and nothing for an array that does not exist. They
// take no lock. A refused getter sets return_code and prints its message;
// it sets neither eval_state nor the sticky error.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "api/definition_forms.h"
#include "model/model.h"
#include "model/problem_arrays.h"
#include "model/problem_checks.h"
#include "api/results.h"
#include "core/timers.h"
#include "vorano.h"

namespace {

// Takes the parameter's name first and the function's second, the order in which refuseNull passes
// them.
constexpr const char *kNullParam = "ERROR: Parameter %s passed to %s() is NULL.\n";

// ---- The Hessian that the getters report ----

struct HessianSource {
    // False means that the Hessian in use cannot be reported at all. That differs from available
    // with null values, where it could be reported but no array exists: VR_get_hessian_values
    // returns 1 for the first case and 0 for the second.
    bool available;
    int64_t nnz;
    // The three pointers are borrowed from the instance and hold parallel arrays of nnz entries;
    // they must not be freed or kept beyond the getter.
    const int32_t *rows;
    const int32_t *cols;
    const double *values;
};

// The exact and the Gauss-Newton Hessian are the user problem's; the dense
// quasi-Newton ones are kept for the presolved problem. Products, limited
// memory, a replaced Gauss-Newton Hessian, and a quasi-Newton Hessian of a
// presolved problem cannot be reported.
HessianSource hessianSource(const VR_context *vc)
{
    const int32_t h = vc->hessopt_used;
    // Options 2 and 3 depend on presolve: with it off they pass this test and are read from the
    // summary below, with it on they count as unavailable. Option 7 is refused only while
    // lsq_hess_state is nonzero.
    const bool unavailable = h == 4 || h == 5 || h == 6 || (h == 7 && vc->lsq_hess_state != 0) ||
                             ((h == 2 || h == 3) && vc->opt.presolve != VR_PRESOLVE_NO);
    if (unavailable) return {false, 0, nullptr, nullptr, nullptr};
    if (h == 1 || h == 7)
        return {true, vc->hess_nnz, vc->hess_index_vars1, vc->hess_index_vars2, vc->hess_values};
    // Options 1 and 7 have returned by now. The count comes from the solver part of the summary,
    // while the index and value arrays hang on the summary itself.
    const VrnSolveSummary &p = vc->summary;
    return {true, p.solver.hess_nnz, p.pre_hess_index_vars1, p.pre_hess_index_vars2, p.pre_hess_values};
}

// The number of entries the Hessian values getters write.
int64_t reportedHessianNnz(const VR_context *vc)
{
    // Callers size their arrays by this count, so it has to follow the same source and the same
    // null test as VR_get_hessian_values. An unavailable or absent Hessian counts as 0 entries.
    const HessianSource s = hessianSource(vc);
    return s.available && s.values != nullptr ? s.nnz : 0;
}

// ---- Common checks ----

// Validity and, when `sticky`, the sticky error.
int enterGetter(VR_context *vc, const char *name, bool sticky)
{
    // Validity comes first because the next test already reads a field of the instance. A
    // non-sticky getter stops here and stays usable after an earlier error.
    if (vrn_magic_check(vc, 0, name)) return VR_RC_BAD_VRPTR;
    if (sticky && vc->api_error == 1) return VR_RC_ILLEGAL_CALL;
    return 0;
}

int refuseNull(VR_context *vc, const char *param, const char *name)
{
    // Writes to the instance through vrRefuseGetter, so callers must have passed the validity
    // check before they come here.
    return vrRefuseGetter(vc, VR_RC_NULL_POINTER, kNullParam, param, name);
}

// ---- Value getters ----

constexpr const char *kVarLimit = "ERROR: The number of variables passed to %s() must not exceed %d.\n";
// The limit messages take the function's name and then the allowed number, so a replacement text
// must keep %s before %d.
constexpr const char *kConLimit = "ERROR: The number of constraints passed to %s() must not exceed %d.\n";
constexpr const char *kRsdLimit = "ERROR: The number of residuals passed to %s() must not exceed %d.\n";

// Constraint values are readable without the call-order check of the
// constraints (an empty problem answers with a count error instead).
constexpr VrItemKind kConValues{&VR_context::num_cons, 0, 0, 0, "indexCons", VR_RC_BAD_CON_INDEX,
                                "ERROR: Constraint index %d outside of range.\n",
                                "ERROR: The number of constraints passed to %s() must be non-negative.\n"};

// Only checkName receives the caller's own name. The list form's name fills both orderName and
// name, so the single and the list form of a getter share them.
VrGetterForm valueForm(const char *ownName, const char *listName, const char *outputParam, const void *output,
                       const char *limit)
{
    // Value initialisation zeroes the fields that are not set below.
    VrGetterForm f{};
    f.checkName = ownName;
    f.orderName = listName;
    f.name = listName;
    f.sticky = true;
    f.outputParam = outputParam;
    // Kept as an untyped pointer, so the same form serves double outputs and the instance pointer
    // that the violation getters hand in.
    f.output = output;
    f.limitMessage = limit;
    return f;
}

// One value per listed item: out[i] = read(j) for the i-th index j.
template <class Read>
int getValues(VR_context *vc, const VrItemKind &kind, const char *ownName, const char *listName,
              const char *outputParam, const char *limit, int32_t n, const int32_t *idx, double *out, bool single,
              Read &&read)
{
    // The output goes in twice: through the form, where the prologue can test it, and captured by
    // the lambda, where the reader writes to it.
    return vrListGetter(vc, kind, valueForm(ownName, listName, outputParam, out, limit), n, idx, single,
                        [&](const VrEntries &e) {
                            return e.each([&](int32_t i, int32_t j) {
                                // Readers return nothing, so an item whose array is absent cannot
                                // stop the loop; it is passed over and the next one follows.
                                read(i, j, out);
                                return 0;
                            });
                        });
}

// Bundles what differs between the getters of one kind of value, so that listForm, singleForm and
// allForm can be shared. It is filled by position, so the order of the fields matters, and the two
// references need kinds that outlive it.
struct ValueFamily {
    const VrItemKind &listKind;  // call-order needs of the list and single forms
    // Differs from listKind only for the constraint values.
    const VrItemKind &allKind;   // of the _all form
    const char *listName;
    const char *singleName;
    const char *allName;
    const char *outputParam;
    const char *limit;
};

const ValueFamily kPrimal{kVrVariables, kVrVariables, "VR_get_var_primal_values", "VR_get_var_primal_value",
                          "VR_get_var_primal_values_all", "values", kVarLimit};
const ValueFamily kVarDual{kVrVariables, kVrVariables, "VR_get_var_dual_values", "VR_get_var_dual_value",
                           "VR_get_var_dual_values_all", "values", kVarLimit};
// The two kinds differ on purpose: the list and single forms use kConValues, which drops the
// call-order needs of the constraints, while the _all form enters with kVrConstraints and keeps
// them.
const ValueFamily kConValue{kConValues, kVrConstraints, "VR_get_con_values", "VR_get_con_value",
                            "VR_get_con_values_all", "c", kConLimit};
const ValueFamily kConDual{kVrConstraints, kVrConstraints, "VR_get_con_dual_values", "VR_get_con_dual_value",
                           "VR_get_con_dual_values_all", "values", kConLimit};
const ValueFamily kRsdValue{kVrResiduals, kVrResiduals, "VR_get_rsd_values", "VR_get_rsd_value",
                            "VR_get_rsd_values_all", "r", kRsdLimit};

// An array that does not exist reads as nothing.
void readPrimal(VR_context *vc, int32_t i, int32_t j, double *out)
{
    // In all the readers i is the position in the output and j the index of the item. Asking for
    // variables 7 and 2 gives out[0] = app_x[7] and out[1] = app_x[2]. Without an array, out[i]
    // keeps what the caller had there.
    if (vc->app_x) out[i] = vc->app_x[j];
}
void readVarDual(VR_context *vc, int32_t i, int32_t j, double *out)
{
    // Goes through vrLambdaVar instead of indexing lambda with j, because variables and
    // constraints share that one array.
    if (vc->lambda) out[i] = vrLambdaVar(vc, j);
}
void readConValue(VR_context *vc, int32_t i, int32_t j, double *out)
{
    if (vc->con_values) out[i] = vc->con_values[j];
}
void readConDual(VR_context *vc, int32_t i, int32_t j, double *out)
{
    // The constraint half of the same array, read through its own accessor.
    if (vc->lambda) out[i] = vrLambdaCon(vc, j);
}
void readRsdValue(VR_context *vc, int32_t i, int32_t j, double *out)
{
    // Reports the stored residuals as they stand; nothing is evaluated here.
    if (vc->rsd_values) out[i] = vc->rsd_values[j];
}

using Reader = void (*)(VR_context *, int32_t, int32_t, double *);

int listForm(VR_context *vc, const ValueFamily &f, Reader read, int32_t n, const int32_t *idx, double *out)
{
    // The list form's name serves as both names. The last flag is false because the count comes
    // from the caller and still has to be checked.
    return getValues(vc, f.listKind, f.listName, f.listName, f.outputParam, f.limit, n, idx, out, false,
                     [&](int32_t i, int32_t j, double *o) { read(vc, i, j, o); });
}

int singleForm(VR_context *vc, const ValueFamily &f, Reader read, int32_t index, double *out)
{
    // The by-value index acts as a list of one, so the reader sees i = 0 and writes to out[0], the
    // caller's single double.
    return getValues(vc, f.listKind, f.singleName, f.listName, f.outputParam, f.limit, 1, &index, out, true,
                     [&](int32_t i, int32_t j, double *o) { read(vc, i, j, o); });
}

int allForm(VR_context *vc, const ValueFamily &f, Reader read, double *out)
{
    // vrAllForm supplies the count and the index list, and the callback runs the ordinary list
    // form on them. The checks of the list form therefore apply to the _all form as well, the null
    // test of the output among them.
    return vrAllForm(vc, f.allName, f.allKind, VrRestart::None, true,
                     [&](int32_t n, const int32_t *list) { return listForm(vc, f, read, n, list, out); });
}

// ---- Violations ----

struct BoundViolation {
    // The raw distance, without the tolerance applied, so it can be positive while infeas is 0.
    double viol;
    int32_t infeas;  // -1 below the lower bound, 1 above the upper bound, 0 within tolerance
};

// The violation of value x of bounds lo, up (a bound beyond bndrange counts
// as absent) under the feasibility tolerance tol.
BoundViolation boundViolation(double x, double lo, double up, double bndrange, double tol)
{
    // The comparison is strict: a lower bound equal to -bndrange already counts as absent and
    // gives no violation, however small x is.
    const double lowViol = lo > -bndrange ? std::max(0.0, lo - x) : 0.0;
    const double upViol = up < bndrange ? std::max(0.0, x - up) : 0.0;
    BoundViolation v;
    // Takes the larger side. With x = 1.5 and bounds 2 and 5, the lower violation is 0.5 and the
    // upper 0, so viol is 0.5.
    v.viol = std::max({0.0, lowViol, upViol});
    // The lower side is tested first, so crossed bounds violated on both sides report -1. A
    // violation of 1e-9 under a tolerance of 1e-6 gives 0 here, although viol still holds 1e-9.
    v.infeas = lowViol > tol ? -1 : (upViol > tol ? 1 : 0);
    return v;
}

// All three outputs may be absent, so the prologue's output check is given
// the instance as a stand-in.
int getVarViols(VR_context *vc, const char *ownName, int32_t n, const int32_t *idx, int32_t *bndInfeas,
                int32_t *intInfeas, double *viols, bool single)
{
    const char *name = "VR_get_var_viols";
    return vrListGetter(vc, kVrVariables, valueForm(ownName, name, "viols", vc, kVarLimit), n, idx, single,
                        [&](const VrEntries &e) {
                            // Settled once for the whole list. With no output asked for, or with
                            // the point or the bounds missing, the call still succeeds and leaves
                            // the outputs as they were.
                            const bool compute = (bndInfeas || intInfeas || viols) && vc->app_x &&
                                                 vc->app_xLoBnds && vc->app_xUpBnds;
                            return e.each([&](int32_t i, int32_t j) {
                                if (!compute) return 0;
                                const double x = vc->app_x[j];
                                BoundViolation b = boundViolation(x, vc->app_xLoBnds[j], vc->app_xUpBnds[j],
                                                                  vc->opt.bndrange, getVarFeasTol(vc, j));
                                int32_t integral = 0;
                                // Without a type array the variable reads as type 0 and skips the
                                // integrality part.
                                const int32_t type = vc->var_types ? vc->var_types[j] : 0;
                                if (type == 1 || type == 2) {
                                    // Distances to the integers below and above. For x = 2.75 they
                                    // are 0.75 and 0.25, so the violation is 0.25; for a whole
                                    // number both are 0.
                                    const double down = x - std::floor(x);
                                    const double up = std::ceil(x) - x;
                                    const double intViol = std::min(down, up);
                                    // The one reported violation covers bounds and integrality
                                    // together, whichever is larger.
                                    b.viol = std::max(b.viol, intViol);
                                    // The sign points to the nearer integer: -1 when it lies
                                    // below, 1 when it lies above. With a tolerance below 0.25, x
                                    // = 2.75 gives 1. A tie such as 2.5 also gives 1, since down <
                                    // up is false.
                                    integral = vc->opt.mip_integer_tol >= intViol ? 0 : (down < up ? -1 : 1);
                                }
                                // The outputs are independent, so a caller may ask for one of them
                                // and pass null for the others.
                                if (bndInfeas) bndInfeas[i] = b.infeas;
                                if (intInfeas) intInfeas[i] = integral;
                                if (viols) viols[i] = b.viol;
                                return 0;
                            });
                        });
}

int getConViols(VR_context *vc, const char *ownName, int32_t n, const int32_t *idx, int32_t *infeas, double *viols,
                bool single)
{
    const char *name = "VR_get_con_viols";
    return vrListGetter(vc, kVrConstraints, valueForm(ownName, name, "viols", vc, kConLimit), n, idx, single,
                        [&](const VrEntries &e) {
                            // The same rule as for variables: absent constraint values or bounds
                            // leave the outputs untouched and the call returns 0.
                            const bool compute = (infeas || viols) && vc->con_values && vc->con_lobnds &&
                                                 vc->con_upbnds;
                            return e.each([&](int32_t i, int32_t j) {
                                if (!compute) return 0;
                                // Uses the stored constraint value, with a tolerance looked up per
                                // constraint. Integrality plays no part here, so the result is
                                // passed on unchanged.
                                const BoundViolation b =
                                    boundViolation(vc->con_values[j], vc->con_lobnds[j], vc->con_upbnds[j],
                                                   vc->opt.bndrange, getConFeasTol(vc, j));
                                if (infeas) infeas[i] = b.infeas;
                                if (viols) viols[i] = b.viol;
                                return 0;
                            });
                        });
}

// ---- Scalars ----

// Stores read() into *out after the validity check (and the sticky error
// when asked); -517 for an absent output.
template <class T, class Read>
int scalarGetter(VR_context *vc, const char *name, bool sticky, T *out, const char *param, Read &&read)
{
    // The order of the steps matters: refuseNull writes to the instance, and read() looks into it,
    // so both have to wait until the instance has proved valid.
    if (const int rc = enterGetter(vc, name, sticky)) return rc;
    if (out == nullptr) return refuseNull(vc, param, name);
    *out = read();
    return 0;
}

// A relative error: the error over its scale (the error itself while no
// solve has set a scale).
double relative(double error, double scale) { return scale > 0.0 ? error / scale : error; }

double timerSeconds(const VR_context *vc, bool cpu)
{
    // An instance without timers reports zero seconds and no error.
    if (vc->timers == nullptr) return 0.0;
    // The slot depends on the problem: mixed-integer solves are timed apart from continuous ones,
    // in the CPU sums as well as in the wall sums below.
    if (cpu) return static_cast<double>(vc->timers->cpu_sum[vc->is_mip ? 2 : 0]);
    return static_cast<double>(vc->timers->wall_sum[vc->is_mip ? VRN_WT_MIP : VRN_WT_SOLVE]);
}

template <class T>
void copyIf(T *dst, const T *src, int64_t n)
{
    // A null on either side or an empty count means no copy, and the destination keeps its
    // contents. The count is in elements and is turned into bytes here. The two ranges must not
    // overlap, as memcpy requires.
    if (dst != nullptr && src != nullptr && n > 0) std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(T));
}

}  // namespace

// ---- Value getters ----

int VR_get_var_primal_values(VR_context *vc, int nV, const int *indexVars, double *xValues)
{
    // This getter and those below differ only in the family and the reader they name. The two have
    // to be changed together, since the family holds the messages and checks and the reader the
    // array.
    return listForm(vc, kPrimal, readPrimal, nV, indexVars, xValues);
}
int VR_get_var_primal_value(VR_context *vc, int indexVar, double *xValue)
{
    return singleForm(vc, kPrimal, readPrimal, indexVar, xValue);
}
int VR_get_var_primal_values_all(VR_context *vc, double *xValues) { return allForm(vc, kPrimal, readPrimal, xValues); }

int VR_get_var_dual_values(VR_context *vc, int nV, const int *indexVars, double *lambdaValues)
{
    return listForm(vc, kVarDual, readVarDual, nV, indexVars, lambdaValues);
}
int VR_get_var_dual_value(VR_context *vc, int indexVar, double *lambdaValue)
{
    return singleForm(vc, kVarDual, readVarDual, indexVar, lambdaValue);
}
int VR_get_var_dual_values_all(VR_context *vc, double *lambdaValues)
{
    // The buffer needs room for one value per variable, in index order.
    return allForm(vc, kVarDual, readVarDual, lambdaValues);
}

int VR_get_con_values(VR_context *vc, int nC, const int *indexCons, double *cValues)
{
    // Indices may repeat or come in any order, because the values are placed by list position and
    // not by constraint.
    return listForm(vc, kConValue, readConValue, nC, indexCons, cValues);
}
int VR_get_con_value(VR_context *vc, int indexCon, double *cValue)
{
    return singleForm(vc, kConValue, readConValue, indexCon, cValue);
}
int VR_get_con_values_all(VR_context *vc, double *cValues) { return allForm(vc, kConValue, readConValue, cValues); }

int VR_get_con_dual_values(VR_context *vc, int nC, const int *indexCons, double *lambdaValues)
{
    return listForm(vc, kConDual, readConDual, nC, indexCons, lambdaValues);
}
int VR_get_con_dual_value(VR_context *vc, int indexCon, double *lambdaValue)
{
    return singleForm(vc, kConDual, readConDual, indexCon, lambdaValue);
}
int VR_get_con_dual_values_all(VR_context *vc, double *lambdaValues)
{
    return allForm(vc, kConDual, readConDual, lambdaValues);
}

int VR_get_rsd_values(VR_context *vc, int nR, const int *indexRsds, double *rValues)
{
    return listForm(vc, kRsdValue, readRsdValue, nR, indexRsds, rValues);
}
int VR_get_rsd_value(VR_context *vc, int indexRsd, double *rValue)
{
    return singleForm(vc, kRsdValue, readRsdValue, indexRsd, rValue);
}
int VR_get_rsd_values_all(VR_context *vc, double *rValues) { return allForm(vc, kRsdValue, readRsdValue, rValues); }

// ---- Violations ----

int VR_get_var_viols(VR_context *vc, int nV, const int *indexVars, int *bndInfeas, int *intInfeas, double *viols)
{
    // Each of the three outputs may be null. The arrays run parallel to indexVars.
    return getVarViols(vc, "VR_get_var_viols", nV, indexVars, bndInfeas, intInfeas, viols, false);
}
int VR_get_var_viol(VR_context *vc, int indexVar, int *bndInfeas, int *intInfeas, double *viol)
{
    return getVarViols(vc, "VR_get_var_viol", 1, &indexVar, bndInfeas, intInfeas, viol, true);
}
int VR_get_var_viols_all(VR_context *vc, int *bndInfeas, int *intInfeas, double *viols)
{
    // Calls the public list form, so the entry checks run once more under that name before
    // anything is computed.
    return vrAllForm(vc, "VR_get_var_viols_all", kVrVariables, VrRestart::None, true, [&](int32_t n, const int32_t *l) {
        return VR_get_var_viols(vc, n, l, bndInfeas, intInfeas, viols);
    });
}

int VR_get_con_viols(VR_context *vc, int nC, const int *indexCons, int *infeas, double *viols)
{
    return getConViols(vc, "VR_get_con_viols", nC, indexCons, infeas, viols, false);
}
int VR_get_con_viol(VR_context *vc, int indexCon, int *infeas, double *viol)
{
    // With a list of one, infeas and viol are written at position 0.
    return getConViols(vc, "VR_get_con_viol", 1, &indexCon, infeas, viol, true);
}
int VR_get_con_viols_all(VR_context *vc, int *infeas, double *viols)
{
    return vrAllForm(vc, "VR_get_con_viols_all", kVrConstraints, VrRestart::None, true,
                     [&](int32_t n, const int32_t *l) { return VR_get_con_viols(vc, n, l, infeas, viols); });
}

// ---- Derivatives ----

int VR_get_objgrad_nnz(VR_context *vc, int *nnz)
{
    const char *name = "VR_get_objgrad_nnz";
    if (const int rc = enterGetter(vc, name, true)) return rc;
    // An instance without a model has no dependency count to report. This refusal prints no
    // message, but it sets return_code by hand.
    if (vc->model == nullptr) {
        vc->s.return_code = VR_RC_ILLEGAL_CALL;
        return VR_RC_ILLEGAL_CALL;
    }
    if (nnz == nullptr) return refuseNull(vc, "nnz", name);
    *nnz = static_cast<int32_t>(vc->model->obj_dep_count);
    return 0;
}

// Sparse form of the gradient: the entries are packed without gaps and the number written is not
// returned. Callers take it from VR_get_objgrad_nnz beforehand and size both arrays by it.
int VR_get_objgrad_values(VR_context *vc, int *indexVars, double *objGrad)
{
    const char *name = "VR_get_objgrad_values";
    if (const int rc = enterGetter(vc, name, true)) return rc;
    if (indexVars == nullptr) return refuseNull(vc, "indexVars", name);
    if (objGrad == nullptr) return refuseNull(vc, "objGrad", name);
    const VRMOD *m = vc->model;
    // Each of these states means that there is no gradient to hand out, which counts as success
    // with nothing written.
    if (m == nullptr || m->obj_dep_count == 0 || m->obj_dep_kinds == nullptr || vc->objgrad == nullptr) return 0;
    // The kinds cover the variables of the last preparation; variables
    // appended since have none yet.
    const int32_t n = std::min(vc->num_vars, vc->loaded_num_vars);
    // k counts the entries written and i the variables seen. With kinds {1, 0, 2} and gradient {5,
    // 0, 7}, the result is indexVars {0, 2} and objGrad {5, 7}.
    int64_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        // The choice rests on the dependency kind and not on the value, so an entry that happens
        // to be 0 at this point is still reported and the pattern stays stable.
        if (m->obj_dep_kinds[i] == 0) continue;
        indexVars[k] = i;
        objGrad[k] = vc->objgrad[i];
        ++k;
    }
    return 0;
}

int VR_get_objgrad_values_all(VR_context *vc, double *objGrad)
{
    const char *name = "VR_get_objgrad_values_all";
    if (const int rc = enterGetter(vc, name, true)) return rc;
    if (objGrad == nullptr) return refuseNull(vc, "objGrad", name);
    // The dense form: position j belongs to variable j, so the buffer needs num_vars places and no
    // index array.
    copyIf(objGrad, static_cast<const double *>(vc->objgrad), vc->num_vars);
    return 0;
}

int VR_get_jacobian_nnz(VR_context *vc, int64_t *nnz)
{
    // The count is 64 bits wide here, while VR_get_jacobian_nnz_one narrows the count of a single
    // constraint to an int.
    return scalarGetter(vc, "VR_get_jacobian_nnz", true, nnz, "nnz", [&] { return vc->jac_nnz; });
}

int VR_get_jacobian_values(VR_context *vc, int *indexCons, int *indexVars, double *jac)
{
    const char *name = "VR_get_jacobian_values";
    if (const int rc = enterGetter(vc, name, true)) return rc;
    if (indexCons == nullptr) return refuseNull(vc, "indexCons", name);
    if (indexVars == nullptr) return refuseNull(vc, "indexVars", name);
    if (jac == nullptr) return refuseNull(vc, "jac", name);
    // Coordinate form: entry k of the three outputs belongs together, and each needs jac_nnz
    // places. The arrays are copied separately, so a missing one leaves just its own output
    // untouched.
    copyIf(indexCons, static_cast<const int32_t *>(vc->jac_index_cons), vc->jac_nnz);
    copyIf(indexVars, static_cast<const int32_t *>(vc->jac_index_vars), vc->jac_nnz);
    copyIf(jac, static_cast<const double *>(vc->jac_values), vc->jac_nnz);
    return 0;
}

namespace {

// The constraint's nonzeros from jac_con_start: 0 when the starts are
// missing. -510 for an index outside the constraints.
int jacobianRow(VR_context *vc, int indexCon, int64_t *first, int64_t *count)
{
    if (indexCon < 0 || indexCon >= vc->num_cons) {
        // The refusal prints the first line and sets the code; the second line is added by a plain
        // print, which needs the constraint count instead of the index.
        vrRefuseGetter(vc, VR_RC_BAD_CON_INDEX, "ERROR: Constraint index %d outside of range.\n", indexCon);
        vrn_printf(vc, "       The index should be less than %d and non-negative.\n", vc->num_cons);
        return VR_RC_BAD_CON_INDEX;
    }
    *first = 0;
    *count = 0;
    // The starts cover the constraints of the last preparation; constraints
    // appended since have no nonzeros yet.
    if (vc->jac_con_start == nullptr || indexCon >= vc->presolve_count_b) return 0;
    *first = vc->jac_con_start[indexCon];
    *count = vc->jac_con_start[indexCon + 1] - *first;
    // The starts hold one entry more than there are constraints, so indexCon + 1 is valid for the
    // last one. With starts {0, 2, 5}, constraint 1 gets first = 2 and count = 3, which are
    // entries 2 to 4.
    return 0;
}

}  // namespace

int VR_get_jacobian_nnz_one(VR_context *vc, int indexCon, int *nnz)
{
    const char *name = "VR_get_jacobian_nnz_one";
    if (const int rc = enterGetter(vc, name, true)) return rc;
    // Unlike the getters of the whole Jacobian, the forms for one constraint also pass the
    // call-order check, since they take a constraint index.
    if (vr_api_check(vc, 0, 1, 0, 0, name)) return VR_RC_ILLEGAL_CALL;
    int64_t first = 0, count = 0;
    if (const int rc = jacobianRow(vc, indexCon, &first, &count)) {
        // A bad index still leaves a defined count of 0 for callers that use the result without
        // testing the code.
        if (nnz != nullptr) *nnz = 0;
        return rc;
    }
    // Tested after the index, so when both are wrong the caller gets the index error.
    if (nnz == nullptr) return refuseNull(vc, "nnz", name);
    *nnz = static_cast<int32_t>(count);
    return 0;
}

int VR_get_jacobian_values_one(VR_context *vc, int indexCon, int *indexVars, double *jac)
{
    const char *name = "VR_get_jacobian_values_one";
    if (const int rc = enterGetter(vc, name, true)) return rc;
    if (vr_api_check(vc, 0, 1, 0, 0, name)) return VR_RC_ILLEGAL_CALL;
    int64_t first = 0, count = 0;
    if (const int rc = jacobianRow(vc, indexCon, &first, &count)) return rc;
    // The outputs are required even for a constraint without nonzeros.
    if (indexVars == nullptr) return refuseNull(vc, "indexVars", name);
    if (jac == nullptr) return refuseNull(vc, "jac", name);
    // The array is tested before first is added to it. A null pointer with an offset would no
    // longer be null, and the test inside copyIf could not catch it.
    if (count > 0 && vc->jac_index_vars != nullptr) copyIf(indexVars, vc->jac_index_vars + first, count);
    if (count > 0 && vc->jac_values != nullptr) copyIf(jac, static_cast<const double *>(vc->jac_values + first), count);
    return 0;
}

int VR_get_rsd_jacobian_nnz(VR_context *vc, int64_t *nnz)
{
    // Counts the stored entries of the residual Jacobian, which is kept apart from that of the
    // constraints.
    return scalarGetter(vc, "VR_get_rsd_jacobian_nnz", true, nnz, "nnz", [&] { return vc->rsd_jac_nnz; });
}

int VR_get_rsd_jacobian_values(VR_context *vc, int *indexRsds, int *indexVars, double *rsdJac)
{
    const char *name = "VR_get_rsd_jacobian_values";
    if (const int rc = enterGetter(vc, name, true)) return rc;
    if (indexRsds == nullptr) return refuseNull(vc, "indexRsds", name);
    if (indexVars == nullptr) return refuseNull(vc, "indexVars", name);
    if (rsdJac == nullptr) return refuseNull(vc, "rsdJac", name);
    // Without values the index outputs are left alone too, so the caller does not get a pattern
    // without numbers.
    if (vc->rsd_jac_values == nullptr) return 0;
    const int64_t nnz = vc->rsd_jac_nnz;
    copyIf(rsdJac, static_cast<const double *>(vc->rsd_jac_values), nnz);
    // The indices are converted one at a time, unlike the values, which are copied as a block.
    // Both index arrays must exist, or neither output is written.
    for (int64_t k = 0; k < nnz && vc->rsd_jac_index_rsds && vc->rsd_jac_index_vars; ++k) {
        indexRsds[k] = static_cast<int32_t>(vc->rsd_jac_index_rsds[k]);
        indexVars[k] = static_cast<int32_t>(vc->rsd_jac_index_vars[k]);
    }
    return 0;
}

int VR_get_hessian_nnz(VR_context *vc, int64_t *nnz)
{
    // Gives 0 both for a Hessian that cannot be reported and for one that has no values yet; the
    // code of VR_get_hessian_values tells them apart.
    return scalarGetter(vc, "VR_get_hessian_nnz", true, nnz, "nnz", [&] { return reportedHessianNnz(vc); });
}

int VR_get_hessian_values(VR_context *vc, int *indexVars1, int *indexVars2, double *hess)
{
    const char *name = "VR_get_hessian_values";
    if (const int rc = enterGetter(vc, name, true)) return rc;
    if (indexVars1 == nullptr) return refuseNull(vc, "indexVars1", name);
    if (indexVars2 == nullptr) return refuseNull(vc, "indexVars2", name);
    if (hess == nullptr) return refuseNull(vc, "hess", name);
    const HessianSource s = hessianSource(vc);
    // A plain answer and not a refusal: nothing is printed and return_code stays as it was.
    // Callers have to test for 1 as well as for negative codes.
    if (!s.available) return 1;
    if (s.values == nullptr) return 0;
    // The indices and values come from one HessianSource, so they describe the same matrix even
    // when it is the one kept in the summary.
    copyIf(indexVars1, s.rows, s.nnz);
    copyIf(indexVars2, s.cols, s.nnz);
    copyIf(hess, s.values, s.nnz);
    return 0;
}

// ---- Scalars ----

int VR_get_solution(VR_context *vc, int *status, double *obj, double *x, double *lambda)
{
    // The older function does the checks, so its messages carry the VRN_ name.
    return VRN_get_solution(vc, status, obj, x, lambda);
}

int VR_get_obj_value(VR_context *vc, double *obj)
{
    // Honours the sticky error, whereas VR_get_obj_type below can be read in spite of it.
    return scalarGetter(vc, "VR_get_obj_value", true, obj, "obj", [&] { return vc->obj_value; });
}

int VR_get_obj_type(VR_context *vc, int *objType)
{
    return scalarGetter(vc, "VR_get_obj_type", false, objType, "objType", [&] { return vc->obj_type; });
}

namespace {

// A counter through its older getter: a negative result is the code.
int counterGetter(VR_context *vc, const char *name, int *out, int (*older)(VR_context *))
{
    if (out == nullptr) {
        // Here the older getter is not called, so the validity check has to be made before
        // refuseNull touches the instance.
        if (vrn_magic_check(vc, 0, name)) return VR_RC_BAD_VRPTR;
        return refuseNull(vc, "value", name);
    }
    const int value = older(vc);
    // This relies on counters being zero or more: a negative result is taken as an error code, and
    // the output then keeps its old value.
    if (value < 0) return value;
    *out = value;
    return 0;
}

// An error measure: the validity check, then the value.
int errorGetter(VR_context *vc, const char *name, double *out, double (*read)(const VR_context *))
{
    return scalarGetter(vc, name, false, out, "value", [&] { return read(vc); });
}

double absOpt(const VR_context *vc) { return vc->opt_error; }
// With an error of 1e-4 and a scale of 100 this gives 1e-6; with a scale of 0 it gives 1e-4, the
// same as the absolute measure.
double relOpt(const VR_context *vc) { return relative(vc->opt_error, vc->opt_error_scale); }
double absFeas(const VR_context *vc) { return vc->feas_error; }
double relFeas(const VR_context *vc) { return relative(vc->feas_error, vc->feas_error_scale); }

}  // namespace

int VR_get_number_FC_evals(VR_context *vc, int *n)
{
    // The name given here is used only when the output is null; otherwise the older getter checks
    // the instance under its own name.
    return counterGetter(vc, "VR_get_number_FC_evals", n, VRN_get_number_FC_evals);
}
int VR_get_number_GA_evals(VR_context *vc, int *n)
{
    return counterGetter(vc, "VR_get_number_GA_evals", n, VRN_get_number_GA_evals);
}
int VR_get_number_H_evals(VR_context *vc, int *n)
{
    return counterGetter(vc, "VR_get_number_H_evals", n, VRN_get_number_H_evals);
}
int VR_get_number_HV_evals(VR_context *vc, int *n)
{
    return counterGetter(vc, "VR_get_number_HV_evals", n, VRN_get_number_HV_evals);
}
int VR_get_number_iters(VR_context *vc, int *n)
{
    return counterGetter(vc, "VR_get_number_iters", n, VRN_get_number_iters);
}
int VR_get_number_cg_iters(VR_context *vc, int *n)
{
    return counterGetter(vc, "VR_get_number_cg_iters", n, VRN_get_number_cg_iters);
}

int VR_get_solve_time_cpu(VR_context *vc, double *t)
{
    // The timers are read inside the lambda, so an invalid instance is turned away before
    // timerSeconds looks at it.
    return scalarGetter(vc, "VR_get_solve_time_cpu", false, t, "time", [&] { return timerSeconds(vc, true); });
}
int VR_get_solve_time_real(VR_context *vc, double *t)
{
    return scalarGetter(vc, "VR_get_solve_time_real", false, t, "time", [&] { return timerSeconds(vc, false); });
}

// The four error getters share the read functions with the older VRN_ forms, so both interfaces
// report the same numbers.
int VR_get_rel_opt_error(VR_context *vc, double *e) { return errorGetter(vc, "VR_get_rel_opt_error", e, relOpt); }
int VR_get_abs_opt_error(VR_context *vc, double *e) { return errorGetter(vc, "VR_get_abs_opt_error", e, absOpt); }
int VR_get_rel_feas_error(VR_context *vc, double *e) { return errorGetter(vc, "VR_get_rel_feas_error", e, relFeas); }
int VR_get_abs_feas_error(VR_context *vc, double *e) { return errorGetter(vc, "VR_get_abs_feas_error", e, absFeas); }

int VR_get_mip_number_nodes(VR_context *vc, int *n)
{
    return counterGetter(vc, "VR_get_mip_number_nodes", n, VRN_get_mip_num_nodes);
}
int VR_get_mip_number_solves(VR_context *vc, int *n)
{
    return counterGetter(vc, "VR_get_mip_number_solves", n, VRN_get_mip_num_solves);
}
int VR_get_mip_abs_gap(VR_context *vc, double *gap)
{
    // Reads the stored gap as it is; whether an incumbent exists is not tested here.
    return scalarGetter(vc, "VR_get_mip_abs_gap", false, gap, "value", [&] { return vc->mip_abs_gap; });
}
int VR_get_mip_rel_gap(VR_context *vc, double *gap)
{
    return scalarGetter(vc, "VR_get_mip_rel_gap", false, gap, "value", [&] { return vc->mip_rel_gap; });
}

int VR_get_mip_incumbent_obj(VR_context *vc, double *obj)
{
    // The stored objective is written even when no incumbent exists, so the code and not the value
    // tells whether it means anything.
    const int rc = scalarGetter(vc, "VR_get_mip_incumbent_obj", false, obj, "obj", [&] { return vc->incumbent_obj; });
    if (rc != 0) return rc;
    // A return of 1 means that there is no incumbent; it is not a refusal.
    return vc->have_incumbent ? 0 : 1;
}
int VR_get_mip_relaxation_bnd(VR_context *vc, double *bnd)
{
    return scalarGetter(vc, "VR_get_mip_relaxation_bnd", false, bnd, "value", [&] { return vc->mip_relaxation_bnd; });
}
int VR_get_mip_lastnode_obj(VR_context *vc, double *obj)
{
    return scalarGetter(vc, "VR_get_mip_lastnode_obj", false, obj, "obj", [&] { return vc->mip_lastnode_obj; });
}
int VR_get_mip_incumbent_x(VR_context *vc, double *x)
{
    const char *name = "VR_get_mip_incumbent_x";
    if (const int rc = enterGetter(vc, name, false)) return rc;
    if (x == nullptr) return refuseNull(vc, "x", name);
    // In contrast to VR_get_mip_incumbent_obj, the output is left untouched when there is no
    // incumbent.
    if (!vc->have_incumbent) return 1;
    copyIf(x, static_cast<const double *>(vc->incumbent_x), vc->num_vars);
    return 0;
}

int VR_get_presolve_error(VR_context *vc, int *component, int *index, int *error, double *viol)
{
    const char *name = "VR_get_presolve_error";
    if (const int rc = enterGetter(vc, name, false)) return rc;
    // All four outputs are required, and they are tested before any is written, so a refused call
    // changes none of them.
    if (component == nullptr) return refuseNull(vc, "component", name);
    if (index == nullptr) return refuseNull(vc, "index", name);
    if (error == nullptr) return refuseNull(vc, "error", name);
    if (viol == nullptr) return refuseNull(vc, "viol", name);
    // The presolve's error record as the solve's summary holds it; nothing
    // until a presolve has reported one.
    const VrnSolveSummary &e = vc->summary;
    // Without a record the outputs get neutral values, with -1 as the index because 0 is a real
    // one.
    const bool present = e.presolve_error_present != 0;
    *component = present ? e.presolve_error_kind : 0;
    *index = present ? e.presolve_error_index : -1;
    *error = present ? e.presolve_error_code : 0;
    *viol = present ? e.presolve_error_viol : 0.0;
    // Returns 1 only for a record with a negative code. A record whose code is zero or more still
    // fills the outputs but returns 0.
    return present && e.presolve_error_code < 0 ? 1 : 0;
}

int VR_get_release(int length, char *buffer)
{
    // There is no instance to hold a code or print through, so bad arguments are reported by the
    // return value alone.
    if (length <= 0) return VR_RC_BAD_PARAMINPUT;
    if (buffer == nullptr) return VR_RC_NULL_POINTER;
    VRN_get_release(length, buffer);
    return 0;
}

// ---- Older getters ----

namespace {

// T is deduced from the invalid value alone, and read() is converted to it. The getters of doubles
// therefore cast the code to double; passing it as an int would cut their results down to whole
// numbers.
template <class T, class Read>
T olderGetter(VR_context *vc, const char *name, T invalid, Read &&read)
{
    if (vrn_magic_check(vc, 0, name)) return invalid;
    return read();
}

// Copies a result array of the older interface (the array and its length
// read from the valid instance): -517 for an absent output.
template <class Source>
int olderCopy(VR_context *vc, const char *name, double *out, const char *param, Source &&source)
{
    if (vrn_magic_check(vc, 0, name)) return VR_RC_BAD_VRPTR;
    if (out == nullptr) return refuseNull(vc, param, name);
    // source() runs only after both checks, so the lambdas may read the instance freely. An absent
    // array copies nothing and the call still returns 0.
    const auto [src, n] = source();
    copyIf(out, static_cast<const double *>(src), n);
    return 0;
}

// Carries a borrowed array and its length from the lambda to olderCopy. The size is 64 bits wide
// so that it holds nonzero counts as well as item counts.
struct ArrayRef {
    const double *data;
    int64_t size;
};

}  // namespace

int VRN_get_number_FC_evals(VR_context *vc)
{
    return olderGetter(vc, "VRN_get_number_FC_evals", VR_RC_BAD_VRPTR, [&] { return vc->num_fc_evals; });
}
int VRN_get_number_GA_evals(VR_context *vc)
{
    return olderGetter(vc, "VRN_get_number_GA_evals", VR_RC_BAD_VRPTR, [&] { return vc->num_ga_evals; });
}
int VRN_get_number_H_evals(VR_context *vc)
{
    return olderGetter(vc, "VRN_get_number_H_evals", VR_RC_BAD_VRPTR, [&] { return vc->num_h_evals; });
}
int VRN_get_number_HV_evals(VR_context *vc)
{
    return olderGetter(vc, "VRN_get_number_HV_evals", VR_RC_BAD_VRPTR, [&] { return vc->num_hv_evals; });
}
int VRN_get_number_iters(VR_context *vc)
{
    return olderGetter(vc, "VRN_get_number_iters", VR_RC_BAD_VRPTR, [&] { return vc->num_iters; });
}
int VRN_get_number_major_iters(VR_context *vc)
{
    // Reports the same counter as VRN_get_number_iters; only the minor count below has a field of
    // its own.
    return olderGetter(vc, "VRN_get_number_major_iters", VR_RC_BAD_VRPTR, [&] { return vc->num_iters; });
}
int VRN_get_number_minor_iters(VR_context *vc)
{
    return olderGetter(vc, "VRN_get_number_minor_iters", VR_RC_BAD_VRPTR, [&] { return vc->num_bar_iters; });
}
int VRN_get_number_cg_iters(VR_context *vc)
{
    return olderGetter(vc, "VRN_get_number_cg_iters", VR_RC_BAD_VRPTR, [&] { return vc->num_cg_iters; });
}

double VRN_get_rel_opt_error(VR_context *vc)
{
    // An invalid instance yields the negative code as a double, which callers can tell from an
    // error measure by its sign.
    return olderGetter(vc, "VRN_get_rel_opt_error", static_cast<double>(VR_RC_BAD_VRPTR), [&] { return relOpt(vc); });
}
double VRN_get_abs_opt_error(VR_context *vc)
{
    return olderGetter(vc, "VRN_get_abs_opt_error", static_cast<double>(VR_RC_BAD_VRPTR), [&] { return absOpt(vc); });
}
double VRN_get_rel_feas_error(VR_context *vc)
{
    return olderGetter(vc, "VRN_get_rel_feas_error", static_cast<double>(VR_RC_BAD_VRPTR), [&] { return relFeas(vc); });
}
double VRN_get_abs_feas_error(VR_context *vc)
{
    return olderGetter(vc, "VRN_get_abs_feas_error", static_cast<double>(VR_RC_BAD_VRPTR), [&] { return absFeas(vc); });
}

int VRN_get_solution(VR_context *vc, int *status, double *obj, double *x, double *lambda)
{
    const char *name = "VRN_get_solution";
    if (vrn_magic_check(vc, 0, name)) return VR_RC_BAD_VRPTR;
    // Status and objective are required, while x and lambda may be null and are then skipped. The
    // status is the current return_code, which a refused getter also sets, so it should be read
    // before other getters are tried.
    if (status == nullptr) return refuseNull(vc, "status", name);
    if (obj == nullptr) return refuseNull(vc, "obj", name);
    *status = vc->s.return_code;
    *obj = vc->obj_value;
    copyIf(x, static_cast<const double *>(vc->app_x), vc->num_vars);
    if (lambda != nullptr && vc->lambda != nullptr) {
        // Constraints come first and variables follow, so lambda needs num_cons + num_vars places.
        // With 2 constraints and 3 variables, positions 0 and 1 hold the constraints and 2 to 4
        // the variables.
        for (int32_t j = 0; j < vc->num_cons; ++j) lambda[j] = vrLambdaCon(vc, j);
        for (int32_t j = 0; j < vc->num_vars; ++j) lambda[vc->num_cons + j] = vrLambdaVar(vc, j);
    }
    return 0;
}

int VRN_get_constraint_values(VR_context *vc, double *c)
{
    // Unlike VR_get_con_values_all, the older form tests neither the sticky error nor the call
    // order.
    return olderCopy(vc, "VRN_get_constraint_values", c, "c", [&] { return ArrayRef{vc->con_values, vc->num_cons}; });
}
int VRN_get_objgrad_values(VR_context *vc, double *objGrad)
{
    return olderCopy(vc, "VRN_get_objgrad_values", objGrad, "objGrad",
                     [&] { return ArrayRef{vc->objgrad, vc->num_vars}; });
}
int VRN_get_jacobian_values(VR_context *vc, double *jac)
{
    // Gives the values alone, in the order of the index arrays that VR_get_jacobian_values copies
    // out.
    return olderCopy(vc, "VRN_get_jacobian_values", jac, "jac", [&] { return ArrayRef{vc->jac_values, vc->jac_nnz}; });
}
int VRN_lsq_get_jacobian_values(VR_context *vc, double *jac)
{
    return olderCopy(vc, "VRN_lsq_get_jacobian_values", jac, "jac",
                     [&] { return ArrayRef{vc->rsd_jac_values, vc->rsd_jac_nnz}; });
}
int VRN_get_hessian_values(VR_context *vc, double *hess)
{
    const char *name = "VRN_get_hessian_values";
    if (vrn_magic_check(vc, 0, name)) return VR_RC_BAD_VRPTR;
    if (hess == nullptr) return refuseNull(vc, "hess", name);
    const HessianSource s = hessianSource(vc);
    // Uses the same 1 for an unavailable Hessian as the newer getter; absent values return 0 with
    // nothing written.
    if (!s.available) return 1;
    copyIf(hess, s.values, s.nnz);
    return 0;
}

int VRN_set_puts_callback(VR_context *vc, VR_puts *fnPtr)
{
    if (vrn_magic_check(vc, 0, "VRN_set_puts_callback")) return VR_RC_BAD_VRPTR;
    // The pointer is stored without a test, so passing null clears an earlier callback.
    vc->puts_callback = fnPtr;
    return 0;
}

int VRN_get_mip_num_nodes(VR_context *vc)
{
    return olderGetter(vc, "VRN_get_mip_num_nodes", VR_RC_BAD_VRPTR, [&] { return vc->mip_num_nodes; });
}
int VRN_get_mip_num_solves(VR_context *vc)
{
    return olderGetter(vc, "VRN_get_mip_num_solves", VR_RC_BAD_VRPTR, [&] { return vc->mip_num_solves; });
}
double VRN_get_mip_abs_gap(VR_context *vc)
{
    // The cast keeps the result type double, as olderGetter needs.
    return olderGetter(vc, "VRN_get_mip_abs_gap", static_cast<double>(VR_RC_BAD_VRPTR),
                       [&] { return vc->mip_abs_gap; });
}
double VRN_get_mip_rel_gap(VR_context *vc)
{
    return olderGetter(vc, "VRN_get_mip_rel_gap", static_cast<double>(VR_RC_BAD_VRPTR),
                       [&] { return vc->mip_rel_gap; });
}

// ---- Warm-start status of the mixed-integer node code ----

int VRN_getConStatus(VR_context *vc, int index)
{
    if (vrn_magic_check(vc, 0, "VRN_getConStatus")) return VR_RC_BAD_VRPTR;
    // The index must lie within the constraints; it is used as given. A missing array reads as 0,
    // which a caller cannot tell from a stored 0.
    return vc->con_status != nullptr ? vc->con_status[index] : 0;
}
int VRN_getVarStatus(VR_context *vc, int index)
{
    if (vrn_magic_check(vc, 0, "VRN_getVarStatus")) return VR_RC_BAD_VRPTR;
    return vc->var_status != nullptr ? vc->var_status[index] : 0;
}
int VRN_setConStatus(VR_context *vc, int index, int value)
{
    if (vrn_magic_check(vc, 0, "VRN_setConStatus")) return VR_RC_BAD_VRPTR;
    // Without a status array the value is dropped and the call still returns 0, so a caller that
    // needs it kept must make sure the array exists first.
    if (vc->con_status != nullptr) vc->con_status[index] = value;
    return 0;
}
int VRN_setVarStatus(VR_context *vc, int index, int value)
{
    if (vrn_magic_check(vc, 0, "VRN_setVarStatus")) return VR_RC_BAD_VRPTR;
    // Follows the same rules as VRN_setConStatus, with the index counted over the variables.
    if (vc->var_status != nullptr) vc->var_status[index] = value;
    return 0;
}

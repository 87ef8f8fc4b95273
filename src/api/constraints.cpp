// The constraint family: appending constraints, their per-constraint
// settings (bounds, properties, constants, tolerances, scalings, names,
// honour-bounds values, initial multipliers) and the getters.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "api/definition_forms.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "model/quad_store.h"

namespace {

// This is the largest finite double, not an IEEE infinity. New constraints get it as the default
// for both bounds, so they start out unbounded.
constexpr double kInf = 1.7976931348623157e308;
constexpr const char *kBadSize = "ERROR: VR_add_cons given a bad problem size.\n";
constexpr const char *kTooMany = "ERROR: The number of constraints passed to %s() must not exceed %d.\n";

// Fills the parts of the setter description that differ between the setters here; the rest stays
// zeroed by the empty braces. The values pointer is untyped because callers pass arrays of double,
// int32_t and char pointers.
VrSetterForm form(const char *name, const char *valueParam, const void *values,
                  VrRestart restart = VrRestart::None)
{
    VrSetterForm f{};
    f.name = name;
    f.restart = restart;
    f.valueParam = valueParam;
    f.values = values;
    return f;
}

// Calls visit(&array, fill) for every per-constraint array that
// VR_add_cons grows, in the order they grow, with the default `fill` of new
// constraints. The multipliers vc->lambda hold the constraints' entries
// before the variables'.
template <class Visit>
void eachConstraintArray(VR_context *vc, Visit &&visit)
{
    // Visitors get the address of each array pointer, so they can replace the array as well as
    // inspect it. Element types differ, so a visitor has to be a generic lambda. A new
    // per-constraint array belongs in this list, since both the size estimate and the growth step
    // learn of the arrays only from here.
    visit(&vc->con_values, 0.0);
    visit(&vc->con_constants, 0.0);
    // A constraint starts with type -1, one of the two types to which VR_add_con_L2norm may still
    // add a norm.
    visit(&vc->con_types, -1);
    visit(&vc->con_properties, 0);
    visit(&vc->con_lobnds, -kInf);
    visit(&vc->con_upbnds, kInf);
    visit(&vc->con_is_range, 0);
    visit(&vc->lambda, 0.0);

    // Arrays that exist only once something created them.
    auto some = [&](auto **p, auto fill) {
        // An absent array is skipped rather than created. The setter that first needs it creates
        // it at the full current num_cons, so nothing is lost by not growing it here.
        if (*p) visit(p, fill);
    };
    some(&vc->con_feastols, 0.0);
    // The fills of these optional arrays match the ones their setters pass to vrCreateArray, such
    // as 1.0 in setScalings. If they differed, a constraint's default would depend on whether it
    // was appended before or after the first setter call.
    some(&vc->con_user_scale_factors, 1.0);
    some(&vc->con_names, static_cast<char *>(nullptr));
    some(&vc->con_honorbnds, 0);
    // Pending constant changes of a re-solve cover every constraint,
    // including the ones appended after the solve.
    VRMOD *m = vc->model;
    some(&m->con_constant_deltas, 0.0);
    some(&m->con_constant_replace, 0);
}

// Whether the per-constraint arrays for `n` constraints could ever be held:
// a count past that is refused (-503) before any array grows, since growing
// them one after the other would fill gigabytes of the first ones before
// the allocator gives up.
void refuseUnholdableCount(VR_context *vc, int32_t n)
{
    // Sums one entry of each array that exists now, and absent optional arrays add nothing. The
    // 64-bit product cannot overflow: 14 arrays of 8-byte entries make 112 bytes, and 112 times
    // 2^31 is about 2.4e11.
    uint64_t bytesPerCon = 0;
    eachConstraintArray(vc, [&](auto **p, auto) { bytesPerCon += sizeof(**p); });
    if (!vrnMemoryCouldHold(bytesPerCon * static_cast<uint64_t>(n))) throwAllocError(vc);
}

// Grows every per-constraint array from num_cons to `n` entries with the
// defaults of new constraints. Counts and existing contents are not
// touched, so a failure part-way leaves arrays merely longer than needed.
void growConstraintArrays(VR_context *vc, int32_t n)
{
    // The old size comes from num_cons, so the caller must not raise that count until this
    // function has returned.
    const int32_t old = vc->num_cons;
    eachConstraintArray(vc, [&](auto **p, auto fill) {
        // The lambda array is told apart by the address of its pointer. The cast to void pointers
        // is needed because this generic lambda is also instantiated for arrays of other element
        // types, whose addresses could not be compared directly.
        if (static_cast<void *>(p) != static_cast<void *>(&vc->lambda)) {
            vrGrowArray(vc, p, old, n, fill);
            return;
        }
        // Only the new tail is allocated here: the variable block stays
        // where it is until something reads the whole array (vrLambdaSync),
        // and the tail entries read as 0 meanwhile.
        const int64_t lambdaOld = static_cast<int64_t>(old) + vc->num_vars;
        // With 3 constraints and 2 variables, lambda has 5 entries: constraints at 0 to 2 and
        // variables at 3 and 4. Adding 2 constraints makes it 7 long, but the variables still sit
        // at 3 and 4. Constraint 3 therefore has no slot of its own until vrLambdaSync moves them.
        vrGrowZeroArray(vc, &vc->lambda, lambdaOld, static_cast<int64_t>(n) + vc->num_vars);
    });
}

// Serves both the list and the single form. All checks and growth come first and the counts change
// last, so a failure on the way leaves the model with its old number of constraints.
int addConstraints(VR_context *vc, int32_t nC, int32_t *indexCons, bool single)
{
    const char *name = "VR_add_cons";
    if (const int rc = vrEnter(vc, name)) return rc;
    if (vr_api_check(vc, 0, 0, 0, 0, name)) return -515;
    // The single form passes a fixed count of 1, so only the list form needs the checks for zero
    // and negative counts.
    if (!single) {
        if (nC == 0) {
            // Adding zero constraints still records that the constraints were added, so a model
            // without constraints can be declared explicitly. No array is touched and the mutex is
            // not taken.
            vc->model->cons_added = 1;
            return 0;
        }
        if (nC < 0) return vrRefuse(vc, -526, "%s", kBadSize);
    }
    return vrLockedCall(vc, [&] {
        VRMOD *m = vc->model;
        // The two counts agree; the larger one keeps a mismatch from shrinking
        // the arrays.
        const int64_t wanted = static_cast<int64_t>(std::max(m->model_num_cons, vc->num_cons)) + nC;
        if (wanted > INT32_MAX) return vrRefuse(vc, -526, "%s", kBadSize);
        refuseUnholdableCount(vc, static_cast<int32_t>(wanted));
        const VrBuiltinLoops loops(vc);
        // The linear and quadratic stores receive the number of added constraints, whereas
        // growConstraintArrays receives the new total. They run before the counts change, so
        // num_cons still holds the old value here.
        VRLINupdate(m->lin, 0, nC, 0, 0);
        VRQUADupdate(m->quad, 0, nC, 0, 0);
        const int32_t old = vc->num_cons;
        const auto n = static_cast<int32_t>(wanted);
        growConstraintArrays(vc, n);
        // Nothing below allocates: the counts are committed together. A
        // model without variables has nothing to move.
        if (vc->num_vars == 0) m->lambda_con_slots = n;
        m->cons_added = 1;
        m->model_num_cons = n;
        vc->num_cons = n;
        // The output array is optional. New constraints take consecutive indices from the old
        // count, so adding 2 to a model with 3 returns 3 and 4.
        if (indexCons)
            for (int32_t k = 0; k < nC; ++k) indexCons[k] = old + k;
        return 0;
    });
}

// One body for the lower, upper and equality setters. The lower and upper flags pick the arrays to
// write, and which is only the word used in the message.
int boundSetter(VR_context *vc, const char *name, const char *param, const char *which, int32_t n,
                const int32_t *idx, const double *values, bool single, bool lower, bool upper)
{
    return vrValueSetter(vc, kVrConstraints, form(name, param, values), n, idx, values, single, vrNoPrepare,
                         [&](const VrEntries &e, int32_t, int32_t j, double v) {
                             // The test comes before either store, so a refused value leaves both
                             // bounds of that constraint as they were. Entries handled earlier in
                             // the same call keep their new bounds, since nothing here restores
                             // them.
                             if (!vrFinite(v))
                                 return e.refuse(-513,
                                                 "ERROR: The %s bound specified for constraint index %d is undefined.\n",
                                                 which, j);
                             // The two bounds are not compared with each other here, so a caller
                             // can set lower and upper in separate calls and in either order.
                             if (lower) vc->con_lobnds[j] = v;
                             if (upper) vc->con_upbnds[j] = v;
                             return 0;
                         });
}

int setLoBnds(VR_context *vc, int32_t n, const int32_t *idx, const double *v, bool single)
{
    // The single form also reports under this list name, since the name is fixed here and not
    // passed in by the public function. The upper and equality setters work the same way.
    return boundSetter(vc, "VR_set_con_lobnds", "cLoBnds", "lower", n, idx, v, single, true, false);
}

int setUpBnds(VR_context *vc, int32_t n, const int32_t *idx, const double *v, bool single)
{
    return boundSetter(vc, "VR_set_con_upbnds", "cUpBnds", "upper", n, idx, v, single, false, true);
}

int setEqBnds(VR_context *vc, int32_t n, const int32_t *idx, const double *v, bool single)
{
    // Both flags are set, so a value of 5 stores 5 as the lower and the upper bound and fixes the
    // constraint body at 5.
    return boundSetter(vc, "VR_set_con_eqbnds", "cEqBnds", "equality", n, idx, v, single, true, true);
}

int setProperties(VR_context *vc, int32_t n, const int32_t *idx, const int32_t *props, bool single)
{
    return vrValueSetter(vc, kVrConstraints, form("VR_set_con_properties", "cProperties", props, VrRestart::Check),
                         n, idx, props, single, vrNoPrepare, [&](const VrEntries &e, int32_t i, int32_t j, int32_t p) {
                             // The unsigned cast covers both ends of the range in one test: -1
                             // becomes 4294967295 and is refused along with values above 127.
                             if (static_cast<uint32_t>(p) > 127) {
                                 // The result of refuse is dropped because a second line naming
                                 // the offending position must follow. The same code is then
                                 // returned by hand.
                                 e.refuse(-507, "ERROR: Bad value for parameter cProperties passed to %s().\n", e.name());
                                 vrn_printf(vc,
                                            "       The value of cProperties[%d] should be less than 127 and non-negative.\n",
                                            i);
                                 return -507;
                             }
                             // A word of 0 keeps an earlier declaration.
                             if (p & 1)
                                 vc->con_properties[j] = 1;
                             else if (p & 2)
                                 vc->con_properties[j] = -1;
                             return 0;
                         });
}

int addConstants(VR_context *vc, int32_t n, const int32_t *idx, const double *values, bool single)
{
    return vrValueSetter(
        vc, kVrConstraints, form("VR_add_con_constants", "constants", values), n, idx, values, single,
        [](VR_context *c) { vrCreateArray(c, &c->model->con_constant_deltas, c->num_cons, 0.0); },
        [&](const VrEntries &e, int32_t i, int32_t j, double v) {
            if (!vrFinite(v))
                return e.refuse(-507, "ERROR: constants[%d] corresponding to constraint %d is undefined.\n", i, j);
            // After a solve the change waits for the next one.
            if (vc->problem_loaded == 0)
                vc->con_constants[j] += v;
            else
                vc->model->con_constant_deltas[j] += v;
            return 0;
        });
}

int delConstants(VR_context *vc, int32_t n, const int32_t *idx, bool single)
{
    // There are no values to pass, so the form has null for both the parameter name and the array,
    // and the list setter is used in place of the value setter.
    return vrListSetter(vc, kVrConstraints, form("VR_del_con_constants", nullptr, nullptr, VrRestart::Only), n, idx,
                        single, [&](const VrEntries &e) {
                            VRMOD *m = vc->model;
                            vrCreateArray(vc, &m->con_constant_replace, vc->num_cons, 0);
                            return e.each([&](int32_t, int32_t j) {
                                // Only a mark is made here; con_constants itself is not changed.
                                // Marking a constraint twice has the same effect as marking it
                                // once.
                                m->con_constant_replace[j] = 1;
                                return 0;
                            });
                        });
}

// A change is a deletion followed by an addition of the new value, each a
// public call of its own (the mutex is not held here).
int chgConstants(VR_context *vc, int32_t n, const int32_t *idx, const double *values, bool single)
{
    // The prologue runs under this function's own name, so a misuse is reported as
    // VR_chg_con_constants before the two inner calls apply their checks under their names.
    const VrSetterForm f = form("VR_chg_con_constants", "constants", values, VrRestart::Only);
    const int rc = vrSetterPrologue(vc, kVrConstraints, f, n, idx, single);
    // Any result other than kVrProceed is already the final answer and goes straight back to the
    // caller.
    if (rc != kVrProceed) return rc;
    // A failed deletion ends the call, since adding the value without it would raise the constant
    // instead of replacing it.
    if (const int del = delConstants(vc, n, idx, single)) return del;
    return addConstants(vc, n, idx, values, single);
}

int setFeasTols(VR_context *vc, int32_t n, const int32_t *idx, const double *tols, bool single)
{
    return vrValueSetter(
        vc, kVrConstraints, form("VR_set_con_feastols", "cFeasTols", tols), n, idx, tols, single,
        [](VR_context *c) {
            c->feastols_given = 1;
            vrCreateArray(c, &c->con_feastols, c->num_cons, 0.0);
        },
        [&](const VrEntries &, int32_t, int32_t j, double t) {
            vc->con_feastols[j] = t;
            return 0;
        });
}

int setScalings(VR_context *vc, int32_t n, const int32_t *idx, const double *factors, bool single)
{
    return vrValueSetter(
        vc, kVrConstraints, form("VR_set_con_scalings", "cScaleFactors", factors), n, idx, factors, single,
        [](VR_context *c) {
            c->con_scalings_given = 1;
            vrCreateArray(c, &c->con_user_scale_factors, c->num_cons, 1.0);
        },
        [&](const VrEntries &, int32_t i, int32_t j, double v) {
            // Writing the test as !(v > 0) rather than v <= 0 is what catches NaN, since every
            // comparison with NaN is false. A bad factor is not an error: it is replaced by 1.0
            // and the call goes on.
            if (!(v > 0) || !vrFinite(v)) {  // NaN and infinity too
                vrn_printf(vc, "WARNING: cScaleFactors[%d] corresponding to constraint %d\n", i, j);
                vrn_printf(vc, "         is non-positive.  The default scaling will be used.\n");
                v = 1.0;
            }
            vc->con_user_scale_factors[j] = v;
            return 0;
        });
}

int setNames(VR_context *vc, int32_t n, const int32_t *idx, const char *const *names, bool single)
{
    return vrListSetter(vc, kVrConstraints, form("VR_set_con_names", "cNames", names), n, idx, single,
                        [&](const VrEntries &e) {
                            // The flag and the array go together: getNames returns without writing
                            // anything unless the flag is set and the array exists.
                            vc->names_given = 1;
                            vrCreateArray(vc, &vc->con_names, vc->num_cons, static_cast<char *>(nullptr));
                            // Measured once over the whole list and then handed to each entry, so
                            // the scan is not repeated for every name.
                            const size_t longest = vrLongestName(names, n);
                            return e.each([&](int32_t i, int32_t j) {
                                return vrSetNameEntry(e, &vc->con_names[j], names, i, longest, "cNames");
                            });
                        });
}

int setHonorBnds(VR_context *vc, int32_t n, const int32_t *idx, const int32_t *values, bool single)
{
    return vrValueSetter(
        vc, kVrConstraints, form("VR_set_con_honorbnds", "honorBnds", values), n, idx, values, single,
        [](VR_context *c) {
            c->con_honorbnds_given = 1;
            vrCreateArray(c, &c->con_honorbnds, c->num_cons, 0);
        },
        [&](const VrEntries &, int32_t i, int32_t j, int32_t h) {
            // As in setProperties, the unsigned cast refuses negative values too, leaving 0 and 1.
            // Despite the ERROR text the call does not fail: the constraint gets 0 and the next
            // entry follows.
            if (static_cast<uint32_t>(h) > 1) {
                vrn_printf(vc,
                           "ERROR: A bad honorbnds value was specified for honorBnds[%d] corresponding to constraint %d.\n",
                           i, j);
                vrn_printf(vc, "       This constraint will be marked as VR_HONORBNDS_NO.\n");
                h = 0;
            }
            vc->con_honorbnds[j] = h;
            return 0;
        });
}

int setDualInit(VR_context *vc, int32_t n, const int32_t *idx, const double *values, bool single)
{
    return vrValueSetter(
        vc, kVrConstraints, form("VR_set_con_dual_init_values", "lambdaInitVals", values), n, idx, values, single,
        vrNoPrepare, [&](const VrEntries &, int32_t, int32_t j, double v) {
            // An undefined start value is skipped with a warning, and the multiplier keeps what it
            // had. Returning 0 lets the remaining entries be processed.
            if (!vrFinite(v)) {
                vrn_printf(vc, "WARNING: Initial dual value corresponding to constraint c[%d] is undefined.\n", j);
                vrn_printf(vc, "         Skip initializing this dual variable.\n");
                return 0;
            }
            // Constraints appended since the last sync may have indices that still belong to
            // variable multipliers. With 3 old constraints and 2 variables, writing constraint 3
            // directly would overwrite the first variable's entry. Lower indices are already in
            // place and need no sync.
            if (j >= vrLambdaVarBase(vc)) vrLambdaSync(vc);
            vc->lambda[j] = v;
            // Cleared only when a value is actually stored, so a call whose values are all
            // undefined leaves the flag as it was.
            vc->no_init_lambda = 0;
            return 0;
        });
}

// Bound getters: instance check and messages under "getConstraintBounds",
// the call-order check under the list form's name.
int getBounds(VR_context *vc, const char *listName, const char *param, int32_t n, const int32_t *idx, double *out,
              bool single, double *VR_context::*source)
{
    VrGetterForm f{};
    f.checkName = "getConstraintBounds";
    f.orderName = listName;
    f.name = "getConstraintBounds";
    f.sticky = true;
    f.outputParam = param;
    f.output = out;
    return vrListGetter(vc, kVrConstraints, f, n, idx, single, [&](const VrEntries &e) {
        const double *from = vc->*source;
        return e.each([&](int32_t i, int32_t j) {
            // Output follows the order of the request, not of the model: indices {4, 0} put the
            // bound of constraint 4 in out[0] and that of constraint 0 in out[1].
            out[i] = from[j];
            return 0;
        });
    });
}

// Type getters answer after an input error too (no sticky test).
int getTypes(VR_context *vc, int32_t n, const int32_t *idx, int32_t *out, bool single)
{
    const char *name = "VR_get_con_types";
    VrGetterForm f{};
    f.checkName = f.orderName = f.name = name;
    f.sticky = false;
    f.outputParam = "cTypes";
    f.output = out;
    f.limitMessage = kTooMany;
    return vrListGetter(vc, kVrConstraints, f, n, idx, single, [&](const VrEntries &e) {
        // Without a type array the call succeeds and leaves the output as the caller had it.
        if (vc->con_types == nullptr) return 0;
        return e.each([&](int32_t i, int32_t j) {
            out[i] = vc->con_types[j];
            return 0;
        });
    });
}

int getNames(VR_context *vc, int32_t n, const int32_t *idx, int32_t size, char *const *out, bool single)
{
    const char *name = "VR_get_con_names";
    VrGetterForm f{};
    f.checkName = f.orderName = f.name = name;
    f.sticky = true;
    f.outputParam = "cNames";
    f.output = out;
    f.limitMessage = kTooMany;
    f.countMessage = "ERROR: The number of contraints passed to %s() must be non-negative.\n";
    return vrListGetter(vc, kVrConstraints, f, n, idx, single, [&](const VrEntries &e) {
        // When no names were ever given the call returns 0 and does not write to the buffers, so a
        // caller should initialise them if it reads them afterwards.
        if (vc->names_given == 0 || vc->con_names == nullptr) return 0;
        return e.each([&](int32_t i, int32_t j) {
            return vrGetNameEntry(e, vc->con_names[j], size, out[i],
                                  "ERROR: Length of constraint name %s is greater than buffer size %d\n", "cNames", i);
        });
    });
}

template <class ListCall>
int allConstraints(VR_context *vc, const char *ownName, ListCall &&call, VrRestart restart = VrRestart::None,
                   bool sticky = true)
{
    // The own name is passed separately because the callback goes on to call the public list form,
    // which does its checks under its own name. The callback receives the count and the index list
    // to use for all constraints.
    return vrAllForm(vc, ownName, kVrConstraints, restart, sticky, call);
}

}  // namespace

int VR_add_cons(VR_context *vc, int nC, int *indexCons) { return addConstraints(vc, nC, indexCons, false); }
// The index pointer may be null here as well, when the caller has no use for the new index.
int VR_add_con(VR_context *vc, int *indexCon) { return addConstraints(vc, 1, indexCon, true); }

int VR_get_number_cons(VR_context *vc, int *nC)
{
    // Reads the count without the sticky or call-order checks; an invalid
    // instance or an absent output is refused rather than dereferenced.
    if (vrn_magic_check(vc, 0, "VR_get_number_cons")) return -516;
    if (nC == nullptr) return vrRefuseGetter(vc, -517, "ERROR: Parameter nC passed to %s() is NULL.\n", "VR_get_number_cons");
    *nC = vc->num_cons;
    return 0;
}

// Setters: list, single and _all forms.
int VR_set_con_lobnds(VR_context *vc, int nC, const int *indexCons, const double *cLoBnds)
{
    return setLoBnds(vc, nC, indexCons, cLoBnds, false);
}
// Single forms pass the addresses of their by-value arguments as lists of length one. The true
// flag tells the shared code that it is serving a single entry.
int VR_set_con_lobnd(VR_context *vc, int indexCon, double cLoBnd) { return setLoBnds(vc, 1, &indexCon, &cLoBnd, true); }
int VR_set_con_lobnds_all(VR_context *vc, const double *cLoBnds)
{
    // The values array is indexed by position in the list that allConstraints supplies, so it
    // needs one entry for each constraint in the model.
    return allConstraints(vc, "VR_set_con_lobnds_all",
                          [&](int32_t n, const int32_t *l) { return VR_set_con_lobnds(vc, n, l, cLoBnds); });
}

int VR_set_con_upbnds(VR_context *vc, int nC, const int *indexCons, const double *cUpBnds)
{
    return setUpBnds(vc, nC, indexCons, cUpBnds, false);
}
int VR_set_con_upbnd(VR_context *vc, int indexCon, double cUpBnd) { return setUpBnds(vc, 1, &indexCon, &cUpBnd, true); }
int VR_set_con_upbnds_all(VR_context *vc, const double *cUpBnds)
{
    return allConstraints(vc, "VR_set_con_upbnds_all",
                          [&](int32_t n, const int32_t *l) { return VR_set_con_upbnds(vc, n, l, cUpBnds); });
}

int VR_set_con_eqbnds(VR_context *vc, int nC, const int *indexCons, const double *cEqBnds)
{
    return setEqBnds(vc, nC, indexCons, cEqBnds, false);
}
int VR_set_con_eqbnd(VR_context *vc, int indexCon, double cEqBnd) { return setEqBnds(vc, 1, &indexCon, &cEqBnd, true); }
int VR_set_con_eqbnds_all(VR_context *vc, const double *cEqBnds)
{
    return allConstraints(vc, "VR_set_con_eqbnds_all",
                          [&](int32_t n, const int32_t *l) { return VR_set_con_eqbnds(vc, n, l, cEqBnds); });
}

int VR_set_con_properties(VR_context *vc, int nC, const int *indexCons, const int *cProperties)
{
    return setProperties(vc, nC, indexCons, cProperties, false);
}
int VR_set_con_property(VR_context *vc, int indexCon, int cProperty)
{
    return setProperties(vc, 1, &indexCon, &cProperty, true);
}
int VR_set_con_properties_all(VR_context *vc, const int *cProperties)
{
    // The restart mode is repeated here because the wrapper makes its own check before the list
    // form runs. It has to match the mode in setProperties, or the two forms would be allowed at
    // different times.
    return allConstraints(
        vc, "VR_set_con_properties_all",
        [&](int32_t n, const int32_t *l) { return VR_set_con_properties(vc, n, l, cProperties); }, VrRestart::Check);
}

int VR_add_con_constants(VR_context *vc, int nC, const int *indexCons, const double *constants)
{
    return addConstants(vc, nC, indexCons, constants, false);
}
int VR_add_con_constant(VR_context *vc, int indexCon, double constant)
{
    return addConstants(vc, 1, &indexCon, &constant, true);
}
// The same rule as in the list form applies: values are added to the present constants, so calling
// this twice with the same array adds it twice.
int VR_add_con_constants_all(VR_context *vc, const double *constants)
{
    return allConstraints(vc, "VR_add_con_constants_all",
                          [&](int32_t n, const int32_t *l) { return VR_add_con_constants(vc, n, l, constants); });
}

int VR_del_con_constants(VR_context *vc, int nC, const int *indexCons) { return delConstants(vc, nC, indexCons, false); }
int VR_del_con_constant(VR_context *vc, int indexCon) { return delConstants(vc, 1, &indexCon, true); }
int VR_del_con_constants_all(VR_context *vc)
{
    // There is no values array, so the callback forwards just the count and the index list.
    // VrRestart::Only matches the mode that delConstants uses.
    return allConstraints(
        vc, "VR_del_con_constants_all", [&](int32_t n, const int32_t *l) { return VR_del_con_constants(vc, n, l); },
        VrRestart::Only);
}

int VR_chg_con_constants(VR_context *vc, int nC, const int *indexCons, const double *constants)
{
    return chgConstants(vc, nC, indexCons, constants, false);
}
int VR_chg_con_constant(VR_context *vc, int indexCon, double constant)
{
    return chgConstants(vc, 1, &indexCon, &constant, true);
}
int VR_chg_con_constants_all(VR_context *vc, const double *constants)
{
    // Goes through the list form, so this also ends up as a deletion for all constraints followed
    // by an addition for all of them, not as alternating pairs.
    return allConstraints(
        vc, "VR_chg_con_constants_all",
        [&](int32_t n, const int32_t *l) { return VR_chg_con_constants(vc, n, l, constants); }, VrRestart::Only);
}

int VR_set_con_feastols(VR_context *vc, int nC, const int *indexCons, const double *cFeasTols)
{
    return setFeasTols(vc, nC, indexCons, cFeasTols, false);
}
int VR_set_con_feastol(VR_context *vc, int indexCon, double cFeasTol)
{
    return setFeasTols(vc, 1, &indexCon, &cFeasTol, true);
}
int VR_set_con_feastols_all(VR_context *vc, const double *cFeasTols)
{
    return allConstraints(vc, "VR_set_con_feastols_all",
                          [&](int32_t n, const int32_t *l) { return VR_set_con_feastols(vc, n, l, cFeasTols); });
}

int VR_set_con_scalings(VR_context *vc, int nC, const int *indexCons, const double *cScaleFactors)
{
    return setScalings(vc, nC, indexCons, cScaleFactors, false);
}
int VR_set_con_scaling(VR_context *vc, int indexCon, double cScaleFactor)
{
    return setScalings(vc, 1, &indexCon, &cScaleFactor, true);
}
int VR_set_con_scalings_all(VR_context *vc, const double *cScaleFactors)
{
    return allConstraints(vc, "VR_set_con_scalings_all",
                          [&](int32_t n, const int32_t *l) { return VR_set_con_scalings(vc, n, l, cScaleFactors); });
}

int VR_set_con_names(VR_context *vc, int nC, const int *indexCons, const char *const *cNames)
{
    return setNames(vc, nC, indexCons, cNames, false);
}
// The address of cName serves as an array holding one string pointer, which is the shape setNames
// expects.
int VR_set_con_name(VR_context *vc, int indexCon, const char *cName) { return setNames(vc, 1, &indexCon, &cName, true); }
int VR_set_con_names_all(VR_context *vc, const char *const *cNames)
{
    return allConstraints(vc, "VR_set_con_names_all",
                          [&](int32_t n, const int32_t *l) { return VR_set_con_names(vc, n, l, cNames); });
}

int VR_set_con_honorbnds(VR_context *vc, int nC, const int *indexCons, const int *honorBnds)
{
    return setHonorBnds(vc, nC, indexCons, honorBnds, false);
}
int VR_set_con_honorbnd(VR_context *vc, int indexCon, int honorBnd)
{
    return setHonorBnds(vc, 1, &indexCon, &honorBnd, true);
}
int VR_set_con_honorbnds_all(VR_context *vc, const int *honorBnds)
{
    return allConstraints(vc, "VR_set_con_honorbnds_all",
                          [&](int32_t n, const int32_t *l) { return VR_set_con_honorbnds(vc, n, l, honorBnds); });
}

int VR_set_con_dual_init_values(VR_context *vc, int nC, const int *indexCons, const double *lambdaInitVals)
{
    return setDualInit(vc, nC, indexCons, lambdaInitVals, false);
}
int VR_set_con_dual_init_value(VR_context *vc, int indexCon, double lambdaInitVal)
{
    return setDualInit(vc, 1, &indexCon, &lambdaInitVal, true);
}
int VR_set_con_dual_init_values_all(VR_context *vc, const double *lambdaInitVals)
{
    // Because the list covers the whole model, it includes any constraints appended after the last
    // sync, and setDualInit then triggers vrLambdaSync on the way.
    return allConstraints(vc, "VR_set_con_dual_init_values_all", [&](int32_t n, const int32_t *l) {
        return VR_set_con_dual_init_values(vc, n, l, lambdaInitVals);
    });
}

// Getters: list, single and _all forms.
int VR_get_con_lobnds(VR_context *vc, int nC, const int *indexCons, double *cLoBnds)
{
    return getBounds(vc, "VR_get_con_lobnds", "cLoBnds", nC, indexCons, cLoBnds, false, &VR_context::con_lobnds);
}
int VR_get_con_lobnd(VR_context *vc, int indexCon, double *cLoBnd)
{
    // The single getter passes the list form's name, since getBounds uses that name for the
    // call-order check in both forms.
    return getBounds(vc, "VR_get_con_lobnds", "cLoBnds", 1, &indexCon, cLoBnd, true, &VR_context::con_lobnds);
}
int VR_get_con_lobnds_all(VR_context *vc, double *cLoBnds)
{
    return allConstraints(vc, "VR_get_con_lobnds_all",
                          [&](int32_t n, const int32_t *l) { return VR_get_con_lobnds(vc, n, l, cLoBnds); });
}

int VR_get_con_upbnds(VR_context *vc, int nC, const int *indexCons, double *cUpBnds)
{
    return getBounds(vc, "VR_get_con_upbnds", "cUpBnds", nC, indexCons, cUpBnds, false, &VR_context::con_upbnds);
}
int VR_get_con_upbnd(VR_context *vc, int indexCon, double *cUpBnd)
{
    return getBounds(vc, "VR_get_con_upbnds", "cUpBnds", 1, &indexCon, cUpBnd, true, &VR_context::con_upbnds);
}
int VR_get_con_upbnds_all(VR_context *vc, double *cUpBnds)
{
    return allConstraints(vc, "VR_get_con_upbnds_all",
                          [&](int32_t n, const int32_t *l) { return VR_get_con_upbnds(vc, n, l, cUpBnds); });
}

// An equality constraint has equal bounds: the lower one is read.
int VR_get_con_eqbnds(VR_context *vc, int nC, const int *indexCons, double *cEqBnds)
{
    // For a constraint whose bounds differ this returns the lower one without complaint. Nothing
    // here tests that the constraint really is an equality.
    return getBounds(vc, "VR_get_con_eqbnds", "cEqBnds", nC, indexCons, cEqBnds, false, &VR_context::con_lobnds);
}
int VR_get_con_eqbnd(VR_context *vc, int indexCon, double *cEqBnd)
{
    return getBounds(vc, "VR_get_con_eqbnds", "cEqBnds", 1, &indexCon, cEqBnd, true, &VR_context::con_lobnds);
}
int VR_get_con_eqbnds_all(VR_context *vc, double *cEqBnds)
{
    return allConstraints(vc, "VR_get_con_eqbnds_all",
                          [&](int32_t n, const int32_t *l) { return VR_get_con_eqbnds(vc, n, l, cEqBnds); });
}

int VR_get_con_types(VR_context *vc, int nC, const int *indexCons, int *cTypes)
{
    return getTypes(vc, nC, indexCons, cTypes, false);
}
int VR_get_con_type(VR_context *vc, int indexCon, int *cType) { return getTypes(vc, 1, &indexCon, cType, true); }
int VR_get_con_types_all(VR_context *vc, int *cTypes)
{
    // The last argument turns off the sticky test in the wrapper as well. With the default of
    // true, this form would refuse after an input error where the list and single forms still
    // answer.
    return allConstraints(
        vc, "VR_get_con_types_all", [&](int32_t n, const int32_t *l) { return VR_get_con_types(vc, n, l, cTypes); },
        VrRestart::None, false);
}

int VR_get_con_names(VR_context *vc, int nC, const int *indexCons, int nBufferSize, char *const *cNames)
{
    return getNames(vc, nC, indexCons, nBufferSize, cNames, false);
}
int VR_get_con_name(VR_context *vc, int indexCon, int nBufferSize, char *cName)
{
    char *const list[1] = {cName};
    // A null cName is turned into a null list, so the output check sees a missing output. Passing
    // the one-element array would hide the null inside a valid pointer.
    return getNames(vc, 1, &indexCon, nBufferSize, cName ? list : nullptr, true);
}
int VR_get_con_names_all(VR_context *vc, int nBufferSize, char *const *cNames)
{
    // One nBufferSize applies to all the buffers, so each pointer in cNames must refer to at least
    // that many characters.
    return allConstraints(vc, "VR_get_con_names_all", [&](int32_t n, const int32_t *l) {
        return VR_get_con_names(vc, n, l, nBufferSize, cNames);
    });
}

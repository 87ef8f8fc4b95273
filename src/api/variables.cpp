// The variable family: appending variables, their per-variable settings and
// getters.
#include <algorithm>
#include <cstdint>

#include "model/callback_store.h"
#include "api/definition_forms.h"
#include "model/model.h"

namespace {

// This is the largest finite double, not an IEEE infinity. New variables get -kInf and kInf as
// bounds, so isinf() is false for a default bound and a test for an open side has to compare with
// this value.
constexpr double kInf = 1.7976931348623157e308;
constexpr const char *kBadSize = "ERROR: VR_add_vars given a bad problem size.\n";
constexpr const char *kTooMany = "ERROR: The number of variables passed to %s() must not exceed %d.\n";

// Fills the description that the shared setter code works from. Fields not assigned here keep what
// f{} gives them, and a caller may set more afterwards, as setScalings does with
// nullValuesMessage. The restart rule is off unless asked for.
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

// Calls visit(&array, fill) for every per-variable array that VR_add_vars
// grows, in the order they grow, with the default `fill` of new variables.
// The multipliers vc->lambda hold the variables' entries after the
// constraints'.
template <class Visit>
void eachVariableArray(VR_context *vc, Visit &&visit)
{
    // The arrays in this first group are visited without a null test, so they are grown from the
    // first added variable on.
    visit(&vc->app_x, 0.0);
    visit(&vc->var_types, 0);
    visit(&vc->x_init_given, 0);
    visit(&vc->app_xLoBnds, -kInf);
    visit(&vc->app_xUpBnds, kInf);
    visit(&vc->objgrad, 0.0);
    visit(&vc->hess_vector, 0.0);
    visit(&vc->lambda, 0.0);
    // Unlike lambda, this array has entries for variables alone, so it is indexed by the variable
    // itself and needs no offset for the constraints.
    visit(&vc->lambda_init, 0.0);

    // Arrays that exist only once something created them.
    auto some = [&](auto **p, auto fill) {
        // Skipping an absent array loses nothing: the setter that first needs it creates it with
        // num_vars entries, which by then include the variables added now.
        if (*p) visit(p, fill);
    };
    some(&vc->mip_var_types, 0);
    some(&vc->findiff_lobnds, -kInf);
    some(&vc->findiff_upbnds, kInf);
    some(&vc->ccon_partner, -1);
    some(&vc->var_extra_flags, 0);
    some(&vc->mip_init_x, 0.0);
    some(&vc->mip_guide_x, 0.0);
    some(&vc->branch_priorities, 0);
    some(&vc->intvar_strategies, -1);
    some(&vc->var_feastols, 0.0);
    // The defaults in this group must match those the setters pass to vrCreateArray, here 1.0 for
    // factors and 0.0 for centres. Otherwise a variable's default would depend on whether it was
    // added before or after the array was created.
    some(&vc->var_scale_factors, 1.0);
    some(&vc->var_scale_centers, 0.0);
    // The cast makes fill a char *. A bare nullptr would be deduced as std::nullptr_t, which is
    // not the element type of the array.
    some(&vc->var_names, static_cast<char *>(nullptr));
    some(&vc->var_honorbnds, 0);
    some(&vc->mpec_slack_vars, 0);

    // A new variable may occur in every callback record's functions.
    const VRMOD *m = vc->model;
    for (int32_t r = 0; r < m->num_cb_records; ++r) {
        VRCB *cb = m->cb_records[r];
        // A slot in the record list may be null, so the count alone does not promise a record to
        // visit.
        if (cb == nullptr) continue;
        some(&cb->varDepends, 1);
        some(&cb->xRelStepSizes, 0.0);
    }
}

// Grows every per-variable array from num_vars to `n` entries with the
// defaults of new variables. Counts are not touched, so a failure part-way
// leaves arrays that are merely longer than needed. A count whose arrays
// could never be held at once is refused (-503) before any of them grows:
// growing them one after the other would fill gigabytes of the first ones
// before the allocator gives up.
void growVariableArrays(VR_context *vc, int32_t n)
{
    // Entries below old keep their values and those from old to n - 1 receive the defaults.
    // num_vars must therefore still hold the previous count when this runs.
    const int32_t old = vc->num_vars;
    const int64_t nc = vc->num_cons;
    uint64_t bytesPerVar = 0;
    // The first walk adds up element sizes and allocates nothing. sizeof does not evaluate its
    // operand, so a pointer that is still null can be counted too. One double array and one
    // int32_t array, for example, add 8 + 4 = 12 bytes per variable.
    eachVariableArray(vc, [&](auto **p, auto) { bytesPerVar += sizeof(**p); });
    // The product uses the new total n, not the number added, since the grown arrays hold old and
    // new entries alike. It is formed in 64 bits: 100 bytes for 50,000,000 variables is
    // 5,000,000,000, too much for 32 bits.
    if (!vrnMemoryCouldHold(bytesPerVar * static_cast<uint64_t>(n))) throwAllocError(vc);
    eachVariableArray(vc, [&](auto **p, auto fill) {
        // The multipliers need their own range because the constraints come first. With nc = 3,
        // old = 2 and n = 4, the array grows from 5 to 7 entries, and the new variables 2 and 3
        // take positions 5 and 6. The addresses are compared as void * because the type of p
        // differs from one visited array to the next.
        if (static_cast<void *>(p) == static_cast<void *>(&vc->lambda))
            vrGrowZeroArray(vc, &vc->lambda, nc + old, nc + n);
        else
            vrGrowArray(vc, p, old, n, fill);
    });
}

// VR_add_vars and VR_add_var: `single` skips the count checks.
int addVariables(VR_context *vc, int32_t nV, int32_t *indexVars, bool single)
{
    // The single form reports under this name as well, so messages from VR_add_var mention
    // VR_add_vars.
    const char *name = "VR_add_vars";
    if (const int rc = vrEnter(vc, name)) return rc;
    if (vr_api_check(vc, 0, 0, 0, 0, name)) return -515;
    if (!single) {
        // Adding zero variables is a valid request. It records that variables were added but grows
        // no array and leaves indexVars unwritten.
        if (nV == 0) {
            vc->model->vars_added = 1;
            return 0;
        }
        if (nV < 0) return vrRefuse(vc, -526, "%s", kBadSize);
    }
    return vrLockedCall(vc, [&] {
        VRMOD *m = vc->model;
        // The two counts agree; the larger one keeps a mismatch from shrinking
        // the arrays.
        const int64_t wanted = static_cast<int64_t>(std::max(m->model_num_vars, vc->num_vars)) + nV;
        // The sum is taken in 64 bits so that it can pass the limit without wrapping. With
        // 2147483647 variables present, one more gives 2147483648 and is refused, while a total of
        // exactly INT32_MAX gets past this test.
        if (wanted > INT32_MAX) return vrRefuse(vc, -526, "%s", kBadSize);
        const int32_t old = vc->num_vars;
        const auto n = static_cast<int32_t>(wanted);
        growVariableArrays(vc, n);
        // The counts change only once every array has its new size.
        m->vars_added = 1;
        m->model_num_vars = n;
        vc->num_vars = n;
        // The output is optional. New variables are numbered from the old count: with 3 present
        // and 2 added, the caller receives 3 and 4.
        if (indexVars)
            for (int32_t k = 0; k < nV; ++k) indexVars[k] = old + k;
        return 0;
    });
}

// Common body of the lower, upper and fixed bound setters. The flags lower and upper choose which
// arrays receive the value, while which and param merely word the messages. A fixed bound sets
// both flags, so a value of 2.5 lands in both arrays.
int boundSetter(VR_context *vc, const char *name, const char *param, const char *which, int32_t n,
                const int32_t *idx, const double *values, bool single, bool lower, bool upper)
{
    return vrValueSetter(vc, kVrVariables, form(name, param, values), n, idx, values, single, vrNoPrepare,
                         [&](const VrEntries &e, int32_t, int32_t j, double v) {
                             // The test comes before either store, so a refused value leaves both
                             // bounds of this variable as they were.
                             if (!vrFinite(v))
                                 return e.refuse(-514, "ERROR: The %s bound specified for variable index %d is undefined.\n",
                                                 which, j);
                             if (lower) vc->app_xLoBnds[j] = v;
                             if (upper) vc->app_xUpBnds[j] = v;
                             return 0;
                         });
}

int setLoBnds(VR_context *vc, int32_t n, const int32_t *idx, const double *v, bool single)
{
    return boundSetter(vc, "VR_set_var_lobnds", "xLoBnds", "lower", n, idx, v, single, true, false);
}

int setUpBnds(VR_context *vc, int32_t n, const int32_t *idx, const double *v, bool single)
{
    return boundSetter(vc, "VR_set_var_upbnds", "xUpBnds", "upper", n, idx, v, single, false, true);
}

// Writing both sides is what lets getFxBnds read the lower array alone. A later call to setLoBnds
// changes one side, and getFxBnds then returns that new lower bound.
int setFxBnds(VR_context *vc, int32_t n, const int32_t *idx, const double *v, bool single)
{
    return boundSetter(vc, "VR_set_var_fxbnds", "xFxBnds", "fixed", n, idx, v, single, true, true);
}

int setTypes(VR_context *vc, int32_t n, const int32_t *idx, const int32_t *types, bool single)
{
    return vrValueSetter(vc, kVrVariables, form("VR_set_var_types", "xTypes", types), n, idx, types, single,
                         vrNoPrepare, [&](const VrEntries &e, int32_t, int32_t j, int32_t t) {
                             // Types 0, 1 and 2 are accepted. Any other value is refused before
                             // the type or the bounds of this variable change.
                             if (t < 0 || t > 2)
                                 return e.refuse(-527, "ERROR: Bad value %d for variable type (x[%d]).\n", t, j);
                             vc->var_types[j] = t;
                             // Type 2 overwrites both bounds, so bounds that should differ must be
                             // set after the type. The old ones are not kept: a variable with
                             // bounds -5 and 5 that is set to type 2 and then to type 0 ends with
                             // 0 and 1.
                             if (t == 2) {
                                 vc->app_xLoBnds[j] = 0.0;
                                 vc->app_xUpBnds[j] = 1.0;
                             }
                             return 0;
                         });
}

int setProperties(VR_context *vc, int32_t n, const int32_t *idx, const int32_t *props, bool single)
{
    return vrValueSetter(
        vc, kVrVariables, form("VR_set_var_properties", "varProperties", props, VrRestart::Check), n, idx, props,
        single,
        [](VR_context *c) {
            // This step belongs to the form's prepare hook because the per-entry code below
            // indexes var_extra_flags directly and needs it allocated. Variables that the list
            // does not mention have the default 0.
            c->linear_vars_given = 1;
            vrCreateArray(c, &c->var_extra_flags, c->num_vars, 0);
        },
        [&](const VrEntries &, int32_t, int32_t j, int32_t p) {
            // The unsigned cast folds two range tests into one: -1 becomes 4294967295 and fails
            // just as 2 does, so 0 and 1 are what passes. Despite the word ERROR in the message,
            // the entry is stored as 0 and the callback reports success, so a bad value does not
            // fail the call.
            if (static_cast<uint32_t>(p) > 1) {
                vrn_printf(vc, "ERROR: A bad varProperties value was specified for variable %d.\n", j);
                vrn_printf(vc, "       This variable will use default properties.\n");
                p = 0;
            }
            vc->var_extra_flags[j] = p;
            return 0;
        });
}

int setFeasTols(VR_context *vc, int32_t n, const int32_t *idx, const double *tols, bool single)
{
    return vrValueSetter(
        vc, kVrVariables, form("VR_set_var_feastols", "xFeasTols", tols), n, idx, tols, single,
        [](VR_context *c) {
            // The flag records that tolerances were supplied, and the array is created with 0.0
            // for variables the list leaves out. Both happen in the prepare hook, since the entry
            // code writes into the array without a null test.
            c->feastols_given = 1;
            vrCreateArray(c, &c->var_feastols, c->num_vars, 0.0);
        },
        [&](const VrEntries &, int32_t, int32_t j, double t) {
            vc->var_feastols[j] = t;
            return 0;
        });
}

int setScalings(VR_context *vc, int32_t n, const int32_t *idx, const double *factors, const double *centres,
                bool single)
{
    // The shared form checks one values pointer, while this setter takes two optional ones.
    // Passing factors, or centres when factors is null, makes that pointer null exactly when both
    // are absent, and that is the case the replacement message describes.
    VrSetterForm f = form("VR_set_var_scalings", "xScaleFactors", factors ? factors : centres);
    f.nullValuesMessage = "ERROR: Both parameters xScaleFactors and xScaleCenters passed to %s() are NULL.\n";
    return vrListSetter(vc, kVrVariables, f, n, idx, single, [&](const VrEntries &e) {
        // All factors first, then all centres: an index refused in the first
        // pass ends the call before any centre is stored.
        if (factors) {
            // Created only when factors are passed, so a call with centres alone leaves the factor
            // array as it was, absent or not.
            vrCreateArray(vc, &vc->var_scale_factors, vc->num_vars, 1.0);
            const int rc = e.each([&](int32_t i, int32_t j) {
                double v = factors[i];
                // Writing !(v > 0) instead of v <= 0 matters for NaN, for which both comparisons
                // are false. A factor of -2.0, 0.0 or NaN is replaced by 1.0 with a warning, and
                // the loop goes on to the next entry.
                if (!(v > 0) || !vrFinite(v)) {  // NaN and infinity too
                    vrn_printf(vc, "WARNING: xScaleFactors[%d] corresponding to variable %d\n", i, j);
                    vrn_printf(vc, "         is non-positive.  The default scaling will be used.\n");
                    v = 1.0;
                }
                vc->var_scale_factors[j] = v;
                return 0;
            });
            if (rc) return rc;
        }
        if (centres) {
            vrCreateArray(vc, &vc->var_scale_centers, vc->num_vars, 0.0);
            return e.each([&](int32_t i, int32_t j) {
                // The value is read by list position i and stored by variable index j. For the
                // list {7, 4}, centres[1] goes to variable 4.
                vc->var_scale_centers[j] = centres[i];
                return 0;
            });
        }
        return 0;
    });
}

int setNames(VR_context *vc, int32_t n, const int32_t *idx, const char *const *names, bool single)
{
    return vrListSetter(vc, kVrVariables, form("VR_set_var_names", "xNames", names), n, idx, single,
                        [&](const VrEntries &e) {
                            // getNames tests this flag together with the array, so both are set up
                            // before any name is stored.
                            vc->names_given = 1;
                            vrCreateArray(vc, &vc->var_names, vc->num_vars, static_cast<char *>(nullptr));
                            // Found once for the whole list and then handed to each entry, which
                            // avoids measuring the list again per name.
                            const size_t longest = vrLongestName(names, n);
                            return e.each([&](int32_t i, int32_t j) {
                                // The slot's address is passed, not its content, so that
                                // vrSetNameEntry can change the pointer held there.
                                return vrSetNameEntry(e, &vc->var_names[j], names, i, longest, "xNames");
                            });
                        });
}

int setHonorBndsList(VR_context *vc, int32_t n, const int32_t *idx, const int32_t *values, bool single)
{
    return vrValueSetter(
        vc, kVrVariables, form("VR_set_var_honorbnds", "honorBnds", values), n, idx, values, single,
        [](VR_context *c) {
            c->var_honorbnds_given = 1;
            vrCreateArray(c, &c->var_honorbnds, c->num_vars, 0);
        },
        [&](const VrEntries &, int32_t i, int32_t j, int32_t h) {
            // Same unsigned test as in setProperties, here admitting 0, 1 and 2. A value of 3 or
            // -1 is reported with both its list position and its variable, stored as 0, and does
            // not fail the call.
            if (static_cast<uint32_t>(h) > 2) {
                vrn_printf(vc,
                           "ERROR: A bad honorbnds value was specified for honorBnds[%d] corresponding to variable %d.\n",
                           i, j);
                vrn_printf(vc, "       This variable will be marked as VR_HONORBNDS_NO.\n");
                h = 0;
            }
            vc->var_honorbnds[j] = h;
            return 0;
        });
}

int setPrimalInit(VR_context *vc, int32_t n, const int32_t *idx, const double *values, bool single)
{
    return vrValueSetter(vc, kVrVariables, form("VR_set_var_primal_init_values", "xInitVals", values), n, idx,
                         values, single, vrNoPrepare, [&](const VrEntries &, int32_t, int32_t j, double v) {
                             // An undefined value is passed over, not refused: returning 0 keeps
                             // the call going, and this variable's app_x entry and x_init_given
                             // mark stay as they were.
                             if (!vrFinite(v)) {
                                 vrn_printf(vc, "WARNING: Initial primal value x[%d] is undefined.\n", j);
                                 vrn_printf(vc, "         Skip initializing this variable.\n");
                                 return 0;
                             }
                             vc->app_x[j] = v;
                             vc->x_init_given[j] = 1;
                             // Cleared only after a usable value was stored. A call in which every
                             // value is undefined therefore leaves no_init_x unchanged.
                             vc->no_init_x = 0;
                             return 0;
                         });
}

int setDualInit(VR_context *vc, int32_t n, const int32_t *idx, const double *values, bool single)
{
    return vrValueSetter(
        vc, kVrVariables, form("VR_set_var_dual_init_values", "lambdaInitVals", values), n, idx, values, single,
        vrNoPrepare, [&](const VrEntries &, int32_t, int32_t j, double v) {
            if (!vrFinite(v)) {
                vrn_printf(vc, "WARNING: Initial dual value corresponding to variable x[%d] is undefined.\n", j);
                vrn_printf(vc, "         Skip initializing this dual variable.\n");
                return 0;
            }
            // The value is kept twice, at different positions. If the variables start at 3 in
            // lambda, the dual of variable 2 goes to lambda[5] and to lambda_init[2]. Writing
            // lambda[j] without the base would hit a constraint's multiplier.
            vc->lambda[vrLambdaVarBase(vc) + j] = v;
            vc->lambda_init[j] = v;
            // As with the primal values, an undefined entry returns earlier, so the flag drops
            // only when at least one dual value was taken.
            vc->no_init_lambda = 0;
            return 0;
        });
}

// Getters. The bound getters report under "getVariablesBounds".
VrGetterForm getterForm(const char *listName, const char *messageName, const char *outputParam,
                        const void *output, const char *limitMessage)
{
    // A getter carries two names: the list name serves the instance and call-order checks, and
    // messageName goes into the remaining messages. They differ for the bound getters and agree
    // for types and names.
    VrGetterForm f{};
    f.checkName = listName;
    f.orderName = listName;
    f.name = messageName;
    // Set for all getters built here. VR_get_number_vars does not use this form and skips the
    // sticky check.
    f.sticky = true;
    f.outputParam = outputParam;
    f.output = output;
    f.limitMessage = limitMessage;
    return f;
}

template <class T>
int copyOut(VR_context *vc, const char *listName, const char *messageName, const char *outputParam,
            const char *limitMessage, int32_t n, const int32_t *idx, T *out, bool single, T *VR_context::*source)
{
    // Shared body of the getters that return plain numbers. The member pointer names the source
    // array, and T ties its element type to that of out, so a double array cannot be copied into
    // an int buffer by mistake.
    return vrListGetter(vc, kVrVariables, getterForm(listName, messageName, outputParam, out, limitMessage), n,
                        idx, single, [&](const VrEntries &e) {
                            // The array's address is looked up inside the callback, so this
                            // function reads nothing from vc before vrListGetter is called with
                            // it.
                            const T *from = vc->*source;
                            // The output is packed in list order, not by variable index: for the
                            // list {4, 1}, out[0] receives variable 4 and out[1] variable 1. The
                            // caller's buffer needs n entries, however large the indices are.
                            return e.each([&](int32_t i, int32_t j) {
                                out[i] = from[j];
                                return 0;
                            });
                        });
}

int getLoBnds(VR_context *vc, int32_t n, const int32_t *idx, double *out, bool single)
{
    // The bound getters pass no limit message, whereas the type and name getters pass kTooMany.
    return copyOut(vc, "VR_get_var_lobnds", "getVariablesBounds", "bounds", nullptr, n, idx, out, single,
                   &VR_context::app_xLoBnds);
}

int getUpBnds(VR_context *vc, int32_t n, const int32_t *idx, double *out, bool single)
{
    return copyOut(vc, "VR_get_var_upbnds", "getVariablesBounds", "bounds", nullptr, n, idx, out, single,
                   &VR_context::app_xUpBnds);
}

// A fixed variable has equal bounds: the lower one is read.
int getFxBnds(VR_context *vc, int32_t n, const int32_t *idx, double *out, bool single)
{
    return copyOut(vc, "VR_get_var_fxbnds", "getVariablesBounds", "bounds", nullptr, n, idx, out, single,
                   &VR_context::app_xLoBnds);
}

int getTypes(VR_context *vc, int32_t n, const int32_t *idx, int32_t *out, bool single)
{
    return copyOut(vc, "VR_get_var_types", "VR_get_var_types", "xTypes", kTooMany, n, idx, out, single,
                   &VR_context::var_types);
}

int getNames(VR_context *vc, int32_t n, const int32_t *idx, int32_t size, char *const *out, bool single)
{
    const char *name = "VR_get_var_names";
    return vrListGetter(vc, kVrVariables, getterForm(name, name, "xNames", out, kTooMany), n, idx, single,
                        [&](const VrEntries &e) {
                            // Without stored names the call succeeds and writes to none of the
                            // buffers. A caller that must tell this case apart has to fill the
                            // buffers beforehand.
                            if (vc->names_given == 0 || vc->var_names == nullptr) return 0;
                            return e.each([&](int32_t i, int32_t j) {
                                // The one size applies to each buffer in out, and the position i
                                // is passed along for messages about the xNames entry.
                                return vrGetNameEntry(e, vc->var_names[j], size, out[i],
                                                      "ERROR: Length of variable name %s is greater than buffer size %d\n",
                                                      "xNames", i);
                            });
                        });
}

template <class ListCall>
int allVariables(VR_context *vc, const char *ownName, ListCall &&call, VrRestart restart = VrRestart::None)
{
    // Common path of the _all setters and getters. vrAllForm hands a count and an index list to
    // call, which forwards them to the public list function, so that function's own checks and
    // messages still apply beneath ownName.
    return vrAllForm(vc, ownName, kVrVariables, restart, true, call);
}

}  // namespace

int VR_add_vars(VR_context *vc, int nV, int *indexVars) { return addVariables(vc, nV, indexVars, false); }
// The fixed count of 1 is why the tests for zero and negative counts can be skipped. indexVar may
// be null when the new index is not wanted.
int VR_add_var(VR_context *vc, int *indexVar) { return addVariables(vc, 1, indexVar, true); }

int VR_get_number_vars(VR_context *vc, int *nV)
{
    // Reads the count without the sticky or call-order checks; an invalid
    // instance or an absent output is refused rather than dereferenced.
    if (vrn_magic_check(vc, 0, "VR_get_number_vars")) return -516;
    // This comes after the instance check because the refusal itself is given vc.
    if (nV == nullptr) return vrRefuseGetter(vc, -517, "ERROR: Parameter nV passed to %s() is NULL.\n", "VR_get_number_vars");
    *nV = vc->num_vars;
    return 0;
}

// Setters: list, single and _all forms.
int VR_set_var_lobnds(VR_context *vc, int nV, const int *indexVars, const double *xLoBnds)
{
    return setLoBnds(vc, nV, indexVars, xLoBnds, false);
}
// The single forms turn their by-value arguments into lists of one by taking the parameters'
// addresses. These stay valid for the length of the call, so the single and list forms can share
// one implementation.
int VR_set_var_lobnd(VR_context *vc, int indexVar, double xLoBnd) { return setLoBnds(vc, 1, &indexVar, &xLoBnd, true); }
int VR_set_var_lobnds_all(VR_context *vc, const double *xLoBnds)
{
    return allVariables(vc, "VR_set_var_lobnds_all",
                        [&](int32_t n, const int32_t *l) { return VR_set_var_lobnds(vc, n, l, xLoBnds); });
}

int VR_set_var_upbnds(VR_context *vc, int nV, const int *indexVars, const double *xUpBnds)
{
    return setUpBnds(vc, nV, indexVars, xUpBnds, false);
}
int VR_set_var_upbnd(VR_context *vc, int indexVar, double xUpBnd) { return setUpBnds(vc, 1, &indexVar, &xUpBnd, true); }
int VR_set_var_upbnds_all(VR_context *vc, const double *xUpBnds)
{
    return allVariables(vc, "VR_set_var_upbnds_all",
                        [&](int32_t n, const int32_t *l) { return VR_set_var_upbnds(vc, n, l, xUpBnds); });
}

int VR_set_var_fxbnds(VR_context *vc, int nV, const int *indexVars, const double *xFxBnds)
{
    return setFxBnds(vc, nV, indexVars, xFxBnds, false);
}
int VR_set_var_fxbnd(VR_context *vc, int indexVar, double xFxBnd) { return setFxBnds(vc, 1, &indexVar, &xFxBnd, true); }
int VR_set_var_fxbnds_all(VR_context *vc, const double *xFxBnds)
{
    return allVariables(vc, "VR_set_var_fxbnds_all",
                        [&](int32_t n, const int32_t *l) { return VR_set_var_fxbnds(vc, n, l, xFxBnds); });
}

int VR_set_var_types(VR_context *vc, int nV, const int *indexVars, const int *xTypes)
{
    return setTypes(vc, nV, indexVars, xTypes, false);
}
// Type 2 resets the bounds to 0 and 1 here too, so a single bound call has to follow this one, not
// precede it.
int VR_set_var_type(VR_context *vc, int indexVar, int xType) { return setTypes(vc, 1, &indexVar, &xType, true); }
int VR_set_var_types_all(VR_context *vc, const int *xTypes)
{
    return allVariables(vc, "VR_set_var_types_all",
                        [&](int32_t n, const int32_t *l) { return VR_set_var_types(vc, n, l, xTypes); });
}

int VR_set_var_properties(VR_context *vc, int nV, const int *indexVars, const int *varProperties)
{
    return setProperties(vc, nV, indexVars, varProperties, false);
}
int VR_set_var_property(VR_context *vc, int indexVar, int varProperty)
{
    return setProperties(vc, 1, &indexVar, &varProperty, true);
}
int VR_set_var_properties_all(VR_context *vc, const int *varProperties)
{
    // The only _all form with a restart rule, matching the one setProperties puts into its list
    // form. Change the two together.
    return allVariables(
        vc, "VR_set_var_properties_all",
        [&](int32_t n, const int32_t *l) { return VR_set_var_properties(vc, n, l, varProperties); },
        VrRestart::Check);
}

int VR_set_var_feastols(VR_context *vc, int nV, const int *indexVars, const double *xFeasTols)
{
    return setFeasTols(vc, nV, indexVars, xFeasTols, false);
}
int VR_set_var_feastol(VR_context *vc, int indexVar, double xFeasTol)
{
    return setFeasTols(vc, 1, &indexVar, &xFeasTol, true);
}
int VR_set_var_feastols_all(VR_context *vc, const double *xFeasTols)
{
    return allVariables(vc, "VR_set_var_feastols_all",
                        [&](int32_t n, const int32_t *l) { return VR_set_var_feastols(vc, n, l, xFeasTols); });
}

int VR_set_var_scalings(VR_context *vc, int nV, const int *indexVars, const double *xScaleFactors,
                        const double *xScaleCenters)
{
    return setScalings(vc, nV, indexVars, xScaleFactors, xScaleCenters, false);
}
int VR_set_var_scaling(VR_context *vc, int indexVar, double xScaleFactor, double xScaleCenter)
{
    // Both addresses are non-null, so this form stores a factor and a centre each time. To set one
    // and leave the other alone, use the list form with a null pointer for the one to keep.
    return setScalings(vc, 1, &indexVar, &xScaleFactor, &xScaleCenter, true);
}
int VR_set_var_scalings_all(VR_context *vc, const double *xScaleFactors, const double *xScaleCenters)
{
    return allVariables(vc, "VR_set_var_scalings_all", [&](int32_t n, const int32_t *l) {
        // Either pointer may be null here and is passed on as it is; setScalings decides which
        // passes to run.
        return VR_set_var_scalings(vc, n, l, xScaleFactors, xScaleCenters);
    });
}

int VR_set_var_names(VR_context *vc, int nV, const int *indexVars, const char *const *xNames)
{
    return setNames(vc, nV, indexVars, xNames, false);
}
int VR_set_var_name(VR_context *vc, int indexVar, const char *xName) { return setNames(vc, 1, &indexVar, &xName, true); }
int VR_set_var_names_all(VR_context *vc, const char *const *xNames)
{
    return allVariables(vc, "VR_set_var_names_all",
                        [&](int32_t n, const int32_t *l) { return VR_set_var_names(vc, n, l, xNames); });
}

int VR_set_var_honorbnds(VR_context *vc, int nV, const int *indexVars, const int *honorBnds)
{
    return setHonorBndsList(vc, nV, indexVars, honorBnds, false);
}
int VR_set_var_honorbnd(VR_context *vc, int indexVar, int honorBnd)
{
    return setHonorBndsList(vc, 1, &indexVar, &honorBnd, true);
}
int VR_set_var_honorbnds_all(VR_context *vc, const int *honorBnds)
{
    return allVariables(vc, "VR_set_var_honorbnds_all",
                        [&](int32_t n, const int32_t *l) { return VR_set_var_honorbnds(vc, n, l, honorBnds); });
}

int VR_set_var_primal_init_values(VR_context *vc, int nV, const int *indexVars, const double *xInitVals)
{
    return setPrimalInit(vc, nV, indexVars, xInitVals, false);
}
int VR_set_var_primal_init_value(VR_context *vc, int indexVar, double xInitVal)
{
    return setPrimalInit(vc, 1, &indexVar, &xInitVal, true);
}
int VR_set_var_primal_init_values_all(VR_context *vc, const double *xInitVals)
{
    return allVariables(vc, "VR_set_var_primal_init_values_all", [&](int32_t n, const int32_t *l) {
        return VR_set_var_primal_init_values(vc, n, l, xInitVals);
    });
}

int VR_set_var_dual_init_values(VR_context *vc, int nV, const int *indexVars, const double *lambdaInitVals)
{
    return setDualInit(vc, nV, indexVars, lambdaInitVals, false);
}
int VR_set_var_dual_init_value(VR_context *vc, int indexVar, double lambdaInitVal)
{
    return setDualInit(vc, 1, &indexVar, &lambdaInitVal, true);
}
int VR_set_var_dual_init_values_all(VR_context *vc, const double *lambdaInitVals)
{
    return allVariables(vc, "VR_set_var_dual_init_values_all", [&](int32_t n, const int32_t *l) {
        return VR_set_var_dual_init_values(vc, n, l, lambdaInitVals);
    });
}

// Getters: list, single and _all forms.
int VR_get_var_lobnds(VR_context *vc, int nV, const int *indexVars, double *xLoBnds)
{
    return getLoBnds(vc, nV, indexVars, xLoBnds, false);
}
// The caller's pointer serves directly as an output array of one, so a null pointer reaches the
// form as its output and no temporary is needed.
int VR_get_var_lobnd(VR_context *vc, int indexVar, double *xLoBnd) { return getLoBnds(vc, 1, &indexVar, xLoBnd, true); }
int VR_get_var_lobnds_all(VR_context *vc, double *xLoBnds)
{
    // The caller must provide room for the current number of variables, which VR_get_number_vars
    // returns. The same holds for the other _all getters.
    return allVariables(vc, "VR_get_var_lobnds_all",
                        [&](int32_t n, const int32_t *l) { return VR_get_var_lobnds(vc, n, l, xLoBnds); });
}

int VR_get_var_upbnds(VR_context *vc, int nV, const int *indexVars, double *xUpBnds)
{
    return getUpBnds(vc, nV, indexVars, xUpBnds, false);
}
int VR_get_var_upbnd(VR_context *vc, int indexVar, double *xUpBnd) { return getUpBnds(vc, 1, &indexVar, xUpBnd, true); }
int VR_get_var_upbnds_all(VR_context *vc, double *xUpBnds)
{
    return allVariables(vc, "VR_get_var_upbnds_all",
                        [&](int32_t n, const int32_t *l) { return VR_get_var_upbnds(vc, n, l, xUpBnds); });
}

int VR_get_var_fxbnds(VR_context *vc, int nV, const int *indexVars, double *xFxBnds)
{
    return getFxBnds(vc, nV, indexVars, xFxBnds, false);
}
// Returns the lower bound even if the variable's two bounds differ, since the upper one is not
// consulted.
int VR_get_var_fxbnd(VR_context *vc, int indexVar, double *xFxBnd) { return getFxBnds(vc, 1, &indexVar, xFxBnd, true); }
int VR_get_var_fxbnds_all(VR_context *vc, double *xFxBnds)
{
    return allVariables(vc, "VR_get_var_fxbnds_all",
                        [&](int32_t n, const int32_t *l) { return VR_get_var_fxbnds(vc, n, l, xFxBnds); });
}

int VR_get_var_types(VR_context *vc, int nV, const int *indexVars, int *xTypes)
{
    return getTypes(vc, nV, indexVars, xTypes, false);
}
int VR_get_var_type(VR_context *vc, int indexVar, int *xType) { return getTypes(vc, 1, &indexVar, xType, true); }
int VR_get_var_types_all(VR_context *vc, int *xTypes)
{
    return allVariables(vc, "VR_get_var_types_all",
                        [&](int32_t n, const int32_t *l) { return VR_get_var_types(vc, n, l, xTypes); });
}

int VR_get_var_names(VR_context *vc, int nV, const int *indexVars, int nBufferSize, char *const *xNames)
{
    return getNames(vc, nV, indexVars, nBufferSize, xNames, false);
}
int VR_get_var_name(VR_context *vc, int indexVar, int nBufferSize, char *xName)
{
    // The one buffer is reached through a list of one; a null buffer is
    // refused by the output check before the list is read.
    char *const list[1] = {xName};
    // The list itself is never null, so passing it unconditionally would hide a missing xName from
    // the output check. Hence the choice between list and nullptr.
    return getNames(vc, 1, &indexVar, nBufferSize, xName ? list : nullptr, true);
}
int VR_get_var_names_all(VR_context *vc, int nBufferSize, char *const *xNames)
{
    // xNames must hold one buffer per variable, each with room for nBufferSize characters, because
    // a single size is passed for all of them.
    return allVariables(vc, "VR_get_var_names_all", [&](int32_t n, const int32_t *l) {
        return VR_get_var_names(vc, n, l, nBufferSize, xNames);
    });
}

// Complementarity constraints: the one declaring call, the store of pairs
// with its partner table, and the per-pair tolerances, scalings and names.
#include <cstdint>

#include "api/definition_forms.h"
#include "core/util_work.h"

namespace {

VrSetterForm form(const char *name, const char *valueParam, const void *values)
{
    VrSetterForm f{};
    f.name = name;
    f.restart = VrRestart::None;
    f.valueParam = valueParam;
    f.values = values;
    return f;
}

// Refuses the per-pair settings while no pair exists, and counts above the
// number of pairs; the second test does not apply to the single forms.
int pairsPrecheck(VR_context *vc, const char *name, int32_t n, bool single)
{
    if (vc->num_compcons == 0) {
        vrRefuse(vc, VR_RC_BAD_SIZE, "ERROR: There are currently no complementarity constraints in the model.\n");
        vrn_printf(vc, "       First call VR_set_compcons() before calling %s().\n", name);
        return VR_RC_BAD_SIZE;
    }
    if (!single && n > vc->num_compcons) {
        vrRefuse(vc, VR_RC_BAD_SIZE, "ERROR: The number of complementarity constraints passed to %s()\n", name);
        vrn_printf(vc, "       exceeds the number of complementarity constraints in the model.\n");
        return VR_RC_BAD_SIZE;
    }
    return 0;
}

VrSetterForm pairForm(const char *name, const char *valueParam, const void *values)
{
    VrSetterForm f = form(name, valueParam, values);
    f.precheck = pairsPrecheck;
    return f;
}

int setFeasTols(VR_context *vc, int32_t n, const int32_t *idx, const double *tols, bool single)
{
    return vrValueSetter(
        vc, kVrCompcons, pairForm("VR_set_compcon_feastols", "ccFeasTols", tols), n, idx, tols, single,
        [](VR_context *c) {
            c->feastols_given = 1;
            vrCreateArray(c, &c->ccon_feastols, c->num_compcons, 0.0);
        },
        [&](const VrEntries &, int32_t, int32_t j, double t) {
            vc->ccon_feastols[j] = t;
            return 0;
        });
}

int setScalings(VR_context *vc, int32_t n, const int32_t *idx, const double *factors, bool single)
{
    return vrValueSetter(
        vc, kVrCompcons, pairForm("VR_set_compcon_scalings", "ccScaleFactors", factors), n, idx, factors, single,
        [](VR_context *c) {
            c->con_scalings_given = 1;
            vrCreateArray(c, &c->ccon_scale_factors, c->num_compcons, 1.0);
        },
        [&](const VrEntries &, int32_t i, int32_t j, double v) {
            if (!(v > 0) || !vrFinite(v)) {  // NaN and infinity too
                vrn_printf(vc, "WARNING: ccScaleFactors[%d] corresponding to complementarity constraint %d\n", i, j);
                vrn_printf(vc, "         is non-positive.  The default scaling will be used.\n");
                v = 1.0;
            }
            vc->ccon_scale_factors[j] = v;
            return 0;
        });
}

int setNames(VR_context *vc, int32_t n, const int32_t *idx, const char *const *names, bool single)
{
    return vrListSetter(vc, kVrCompcons, pairForm("VR_set_compcon_names", "ccNames", names), n, idx, single,
                        [&](const VrEntries &e) {
                            vc->names_given = 1;
                            vrCreateArray(vc, &vc->compcon_names, vc->num_compcons, static_cast<char *>(nullptr));
                            const size_t longest = vrLongestName(names, n);
                            return e.each([&](int32_t i, int32_t j) {
                                return vrSetNameEntry(e, &vc->compcon_names[j], names, i, longest, "ccNames");
                            });
                        });
}

template <class ListCall>
int allPairs(VR_context *vc, const char *ownName, ListCall &&call)
{
    return vrAllForm(vc, ownName, kVrCompcons, VrRestart::None, true, call);
}

// One index of a pair against the number of variables; prints the two lines
// of the refusal naming `caller` ("VR_set_compcons()" or "VRN_addcompcons")
// and returns VR_RC_BAD_CON_INDEX.
int pairIndexRefused(VR_context *vc, const char *caller, const char *list, int32_t i, int32_t index, bool negative)
{
    if (negative) {
        vrn_printf(vc, "ERROR: A negative variable index was passed to %s.\n", caller);
        vrn_printf(vc, "       %s[%d]=%d.\n", list, i, index);
    } else {
        vrn_printf(vc, "ERROR: Variable index passed to %s is out of bounds.\n", caller);
        vrn_printf(vc, "       %s[%d]=%d (must be less than %d).\n", list, i, index, vc->num_vars);
    }
    return VR_RC_BAD_CON_INDEX;
}

// The index checks of one pair, in the order: first index negative, second
// negative, first too large, second too large.
int checkPairIndices(VR_context *vc, const char *caller, const char *list1, const char *list2, int32_t i, int32_t a,
                     int32_t b)
{
    if (a < 0) return pairIndexRefused(vc, caller, list1, i, a, true);
    if (b < 0) return pairIndexRefused(vc, caller, list2, i, b, true);
    if (a >= vc->num_vars) return pairIndexRefused(vc, caller, list1, i, a, false);
    if (b >= vc->num_vars) return pairIndexRefused(vc, caller, list2, i, b, false);
    return 0;
}

int pairedTwice(VR_context *vc, int32_t variable)
{
    vrn_printf(vc, "ERROR: Vorano only allows a variable to appear once in a complementarity constraint.\n");
    vrn_printf(vc, "Variable %d appears more than once.  Please reformulate.\n", variable);
    return VR_RC_BAD_CON_INDEX;
}

// Stores the pairs under the mutex once the whole call has been checked.
int storePairs(VR_context *vc, int32_t n, const int32_t *l1, const int32_t *l2)
{
    const char *name = "VRN_addcompcons";
    if (n < 0 || n > vc->num_vars) return VR_RC_BAD_CONSTRAINT;
    if (n > 0 && (l1 == nullptr || l2 == nullptr)) {
        vrn_printf(vc, "ERROR: Parameter %s passed to %s is NULL.\n", l1 == nullptr ? "indexList1" : "indexList2",
                   name);
        return VR_RC_NULL_POINTER;
    }
    for (int32_t i = 0; i < n; ++i)
        if (const int rc = checkPairIndices(vc, name, "indexList1", "indexList2", i, l1[i], l2[i])) return rc;

    // A variable may be in one pair only: against the pairs stored so far
    // and the earlier pairs of this call.
    const bool havePairs = vc->num_compcons > 0 && vc->ccon_partner != nullptr;
    VrnWork<char> used(vc, vc->num_vars);  // released on every path
    for (int32_t j = 0; j < vc->num_vars; ++j) used[j] = havePairs && vc->ccon_partner[j] >= 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t a = l1[i], b = l2[i];
        if (used[a] || a == b) return pairedTwice(vc, a);
        if (used[b]) return pairedTwice(vc, b);
        used[a] = used[b] = 1;
    }

    // Every allocation comes before the first write: a failure part-way
    // leaves longer arrays but the same pairs. The per-pair settings grow
    // with the pairs (new pairs get the defaults), so that no reader of
    // num_compcons entries runs past one of them.
    const int64_t old = vc->num_compcons, total = old + n;
    vrGrowArray(vc, &vc->ccon_index1, old, total, 0);
    vrGrowArray(vc, &vc->ccon_index2, old, total, 0);
    if (vc->ccon_feastols != nullptr) vrGrowArray(vc, &vc->ccon_feastols, old, total, 0.0);
    if (vc->ccon_scale_factors != nullptr) vrGrowArray(vc, &vc->ccon_scale_factors, old, total, 1.0);
    if (vc->compcon_names != nullptr) vrGrowArray(vc, &vc->compcon_names, old, total, static_cast<char *>(nullptr));
    // Without stored pairs the whole table starts unpaired. Nothing below
    // allocates.
    vrGrowArray(vc, &vc->ccon_partner, havePairs ? vc->num_vars : 0, vc->num_vars, -1);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t a = l1[i], b = l2[i];
        vc->ccon_index1[vc->num_compcons + i] = a;
        vc->ccon_index2[vc->num_compcons + i] = b;
        vc->ccon_partner[a] = b;
        vc->ccon_partner[b] = a;
    }
    vc->num_compcons += n;
    vc->presolve_redo = 1;
    // The next solve analyses the problem again with the new pairs.
    vc->compcons_added = 1;
    return 0;
}

}  // namespace

int VRN_addcompcons(VR_context *vc, int n, const int *indexList1, const int *indexList2)
{
    if (const int rc = vrEnter(vc, "VRN_addcompcons")) return rc;
    if (vc->problem_inited == 0) {
        vrn_printf(vc, "ERROR: Cannot call VRN_addcompcons before VRN_init_problem.\n");
        return VR_RC_ILLEGAL_CALL;
    }
    if (vc->solve_called == 1) {
        vrn_printf(vc, "ERROR: Cannot call VRN_addcompcons while solving.\n");
        return VR_RC_ILLEGAL_CALL;
    }
    return vrLockedCall(vc, [&] { return storePairs(vc, n, indexList1, indexList2); });
}

int VRN_set_compcons(VR_context *vc, int n, const int *indexList1, const int *indexList2)
{
    if (const int rc = vrEnter(vc, "VRN_set_compcons")) return rc;
    if (vc->num_compcons > 0) {
        vrn_printf(vc, "ERROR: Can only call VRN_set_compcons once to set all complementarities.\n");
        return VR_RC_ILLEGAL_CALL;
    }
    return VRN_addcompcons(vc, n, indexList1, indexList2);
}

int VR_set_compcons(VR_context *vc, int nCC, const int *ccTypes, const int *indexComps1, const int *indexComps2)
{
    const char *name = "VR_set_compcons";
    if (const int rc = vrEnter(vc, name)) return rc;
    if (vr_api_check(vc, 1, 0, 0, 0, name)) return VR_RC_ILLEGAL_CALL;
    if (vr_restart_check(vc, name)) return VR_RC_ILLEGAL_CALL;
    if (nCC == 0) return 0;
    if (nCC < 0)
        return vrRefuse(vc, VR_RC_BAD_SIZE,
                        "ERROR: The number of complementarity constraints passed to %s() must be non-negative.\n",
                        name);
    if (ccTypes == nullptr)
        return vrRefuse(vc, VR_RC_NULL_POINTER, "ERROR: Parameter ccTypes passed to %s() is NULL.\n", name);
    if (indexComps1 == nullptr)
        return vrRefuse(vc, VR_RC_NULL_POINTER, "ERROR: Parameter indexComps1 passed to %s() is NULL.\n", name);
    if (indexComps2 == nullptr)
        return vrRefuse(vc, VR_RC_NULL_POINTER, "ERROR: Parameter indexComps2 passed to %s() is NULL.\n", name);

    // The refusals below leave the instance usable: the caller may correct
    // the pairs and call again.
    if (vc->num_compcons > 0) {
        vrn_printf(vc, "ERROR: Can only call VR_set_compcons once to set all complementarities.\n");
        return VR_RC_ILLEGAL_CALL;
    }
    for (int32_t i = 0; i < nCC; ++i) {
        if (ccTypes[i] != 0) {
            vrn_printf(vc, "ERROR: The current version of Vorano only supports complementarity constraints\n");
            vrn_printf(vc, "       of type VR_CCTYPE_VAR (two non-negative variables). ccTypes[%d] is\n", i);
            vrn_printf(vc, "       marked as an invalid type.\n");
            return VR_RC_ILLEGAL_CALL;
        }
        if (const int rc = checkPairIndices(vc, "VR_set_compcons()", "indexComps1", "indexComps2", i, indexComps1[i],
                                            indexComps2[i]))
            return rc;
    }
    return VRN_addcompcons(vc, nCC, indexComps1, indexComps2);
}

int VR_get_number_compcons(VR_context *vc, int *nCC)
{
    // Reads the count without the sticky or call-order checks; an invalid
    // instance or an absent output is refused rather than dereferenced.
    if (const int rc = vrEnterAnyState(vc, "VR_get_number_compcons")) return rc;
    if (nCC == nullptr)
        return vrRefuseGetter(vc, VR_RC_NULL_POINTER, "ERROR: Parameter nCC passed to %s() is NULL.\n",
                              "VR_get_number_compcons");
    *nCC = vc->num_compcons;
    return 0;
}

int VR_set_compcon_feastols(VR_context *vc, int nCC, const int *indexCompCons, const double *ccFeasTols)
{
    return setFeasTols(vc, nCC, indexCompCons, ccFeasTols, false);
}
int VR_set_compcon_feastol(VR_context *vc, int indexCompCon, double ccFeasTol)
{
    return setFeasTols(vc, 1, &indexCompCon, &ccFeasTol, true);
}
int VR_set_compcon_feastols_all(VR_context *vc, const double *ccFeasTols)
{
    return allPairs(vc, "VR_set_compcon_feastols_all",
                    [&](int32_t n, const int32_t *l) { return VR_set_compcon_feastols(vc, n, l, ccFeasTols); });
}

int VR_set_compcon_scalings(VR_context *vc, int nCC, const int *indexCompCons, const double *ccScaleFactors)
{
    return setScalings(vc, nCC, indexCompCons, ccScaleFactors, false);
}
int VR_set_compcon_scaling(VR_context *vc, int indexCompCon, double ccScaleFactor)
{
    return setScalings(vc, 1, &indexCompCon, &ccScaleFactor, true);
}
int VR_set_compcon_scalings_all(VR_context *vc, const double *ccScaleFactors)
{
    return allPairs(vc, "VR_set_compcon_scalings_all",
                    [&](int32_t n, const int32_t *l) { return VR_set_compcon_scalings(vc, n, l, ccScaleFactors); });
}

int VR_set_compcon_names(VR_context *vc, int nCC, const int *indexCompCons, const char *const *ccNames)
{
    return setNames(vc, nCC, indexCompCons, ccNames, false);
}
int VR_set_compcon_name(VR_context *vc, int indexCompCon, const char *ccName)
{
    return setNames(vc, 1, &indexCompCon, &ccName, true);
}
int VR_set_compcon_names_all(VR_context *vc, const char *const *ccNames)
{
    return allPairs(vc, "VR_set_compcon_names_all",
                    [&](int32_t n, const int32_t *l) { return VR_set_compcon_names(vc, n, l, ccNames); });
}

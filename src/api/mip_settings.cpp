// Mixed-integer settings of variables: branching priorities, integer-variable
// strategies and the initial point of the mixed-integer search.
#include <cstdint>

#include "api/definition_forms.h"

namespace {

// Describes a setter to vrValueSetter. The values travel as an untyped pointer, so integer and
// double arrays share one form, and fields not assigned here keep their zero initialisation.
VrSetterForm form(const char *name, const char *valueParam, const void *values)
{
    VrSetterForm f{};
    f.name = name;
    f.restart = VrRestart::None;
    f.valueParam = valueParam;
    f.values = values;
    return f;
}

// Types 1 and 2 both count as integer here. The index is used unchecked, so j must already be a
// valid variable.
bool isInteger(const VR_context *vc, int32_t j) { return vc->var_types[j] == 1 || vc->var_types[j] == 2; }

// A positive priority of an integer or binary variable is stored and
// counted; anything else clears the entry. The count is never lowered.
int setPriorities(VR_context *vc, int32_t n, const int32_t *idx, const int32_t *values, bool single)
{
    // The first callback creates the array, the second handles one entry. The fill value 0 is also
    // what clearing writes, so an entry of 0 means no priority.
    return vrValueSetter(
        vc, kVrVariables, form("VR_set_mip_branching_priorities", "xPriorities", values), n, idx, values, single,
        [](VR_context *c) { vrCreateArray(c, &c->branch_priorities, c->num_vars, 0); },
        [&](const VrEntries &, int32_t, int32_t j, int32_t p) {
            // A priority of 5 on an integer variable is stored; 0, or 5 on a continuous variable,
            // writes 0 without a warning.
            if (isInteger(vc, j) && p >= 1) {
                vc->branch_priorities[j] = p;
                // Counts stores, not distinct variables: setting the same variable twice adds 2.
                // Treat it as a sign that priorities were given, not as the number of nonzero
                // entries.
                ++vc->num_branch_priorities;
            } else {
                vc->branch_priorities[j] = 0;
            }
            return 0;
        });
}

// Strategies apply to integer and binary variables only; the value is
// stored as given and 1 and 2 are counted.
int setStrategies(VR_context *vc, int32_t n, const int32_t *idx, const int32_t *values, bool single)
{
    // The fill value is -1, so a variable never given a strategy can be told from one given 0.
    return vrValueSetter(
        vc, kVrVariables, form("VR_set_mip_intvar_strategies", "xStrategies", values), n, idx, values, single,
        [](VR_context *c) { vrCreateArray(c, &c->intvar_strategies, c->num_vars, -1); },
        [&](const VrEntries &e, int32_t, int32_t j, int32_t s) {
            // A continuous variable is no error: it draws a warning, returns 0 and keeps its entry
            // unchanged.
            if (!isInteger(vc, j)) {
                vrn_printf(vc, "WARNING: Variable index %d passed to %s() does not\n", j, e.name());
                vrn_printf(vc, "         correspond to an integer variable, ignoring.\n");
                return 0;
            }
            vc->intvar_strategies[j] = s;
            // Each store counts, and replacing a strategy does not take back the old count: 1
            // followed by 2 on one variable raises both counters by one.
            if (s == 1) ++vc->num_intvar_relax;
            if (s == 2) ++vc->num_intvar_mpec;
            return 0;
        });
}

int setInitValues(VR_context *vc, int32_t n, const int32_t *idx, const double *values, bool single)
{
    // Unset entries hold 0.0, which looks the same as an explicit start at zero. Unlike the
    // strategies, a value is accepted for variables of any type.
    return vrValueSetter(
        vc, kVrVariables, form("VR_set_mip_var_primal_init_values", "xInitVals", values), n, idx, values, single,
        [](VR_context *c) { vrCreateArray(c, &c->mip_init_x, c->num_vars, 0.0); },
        [&](const VrEntries &, int32_t, int32_t j, double v) {
            // A value that fails the finite test is skipped with a warning, and the entry keeps
            // what it held before.
            if (!vrFinite(v)) {
                vrn_printf(vc, "WARNING: Initial primal value x[%d] is undefined.\n", j);
                vrn_printf(vc, "         Skip initializing this variable.\n");
                return 0;
            }
            vc->mip_init_x[j] = v;
            return 0;
        });
}

template <class ListCall>
int allVariables(VR_context *vc, const char *ownName, ListCall &&call)
{
    // Supplies the index list for the "_all" functions and hands it to the given call, under the
    // caller's own name. The restart setting is the same as in form().
    return vrAllForm(vc, ownName, kVrVariables, VrRestart::None, true, call);
}

}  // namespace

int VR_set_mip_branching_priorities(VR_context *vc, int nV, const int *indexVars, const int *xPriorities)
{
    return setPriorities(vc, nV, indexVars, xPriorities, false);
}
int VR_set_mip_branching_priority(VR_context *vc, int indexVar, int xPriority)
{
    // The by-value parameters serve as arrays of length one, valid until this call returns; the
    // last argument marks the single-variable form.
    return setPriorities(vc, 1, &indexVar, &xPriority, true);
}
int VR_set_mip_branching_priorities_all(VR_context *vc, const int *xPriorities)
{
    // Goes through the public list function, so both forms store and count alike; xPriorities[k]
    // belongs to the variable l[k].
    return allVariables(vc, "VR_set_mip_branching_priorities_all", [&](int32_t n, const int32_t *l) {
        return VR_set_mip_branching_priorities(vc, n, l, xPriorities);
    });
}

int VR_set_mip_intvar_strategies(VR_context *vc, int nV, const int *indexVars, const int *xStrategies)
{
    return setStrategies(vc, nV, indexVars, xStrategies, false);
}
int VR_set_mip_intvar_strategy(VR_context *vc, int indexVar, int xStrategy)
{
    return setStrategies(vc, 1, &indexVar, &xStrategy, true);
}
int VR_set_mip_intvar_strategies_all(VR_context *vc, const int *xStrategies)
{
    return allVariables(vc, "VR_set_mip_intvar_strategies_all", [&](int32_t n, const int32_t *l) {
        return VR_set_mip_intvar_strategies(vc, n, l, xStrategies);
    });
}

int VR_set_mip_var_primal_init_values(VR_context *vc, int nV, const int *indexVars, const double *xInitVals)
{
    return setInitValues(vc, nV, indexVars, xInitVals, false);
}
int VR_set_mip_var_primal_init_value(VR_context *vc, int indexVar, double xInitVal)
{
    return setInitValues(vc, 1, &indexVar, &xInitVal, true);
}
int VR_set_mip_var_primal_init_values_all(VR_context *vc, const double *xInitVals)
{
    // As with the other "_all" setters, no length is passed: the array needs a value for each of
    // the n listed variables.
    return allVariables(vc, "VR_set_mip_var_primal_init_values_all", [&](int32_t n, const int32_t *l) {
        return VR_set_mip_var_primal_init_values(vc, n, l, xInitVals);
    });
}

// The mixed-integer calls of the older interface: the problem in one call,
// branching priorities and integer strategies per variable, and the getters
// of the last mixed-integer result.
#include <cstring>

#include "api/frame.h"
#include "api/older_init.h"
#include "core/alloc.h"
#include "core/guard.h"
#include "core/instance.h"
#include "core/output.h"
#include "vorano.h"

namespace {

// The index is not checked here, so j must lie in 0 .. num_vars - 1. The priority loop stays
// within that range by construction, and the strategy setter tests its index before calling.
bool isInteger(const VR_context *vc, int32_t j) { return vc->var_types[j] == 1 || vc->var_types[j] == 2; }

// The refusals the two setters share: a sticky error, no problem yet, a
// running solve. 0 to go on.
int refuseSetter(VR_context *vc, const char *name)
{
    // A sticky error is refused without a message, while the two refusals below print the name of
    // the setter that was called.
    if (vc->api_error == 1) return VR_RC_ILLEGAL_CALL;
    if (vc->problem_inited == 0) {
        vrn_printf(vc, "ERROR: Cannot call %s before VRN_mip_init_problem.\n", name);
        return VR_RC_ILLEGAL_CALL;
    }
    if (vc->solve_called) {
        vrn_printf(vc, "ERROR: Cannot call %s while solving.\n", name);
        return VR_RC_ILLEGAL_CALL;
    }
    return 0;
}

// The field is read only once the instance is known to be one.
double olderMipGetter(VR_context *vc, const char *name, double VR_context::*field)
{
    // The return type leaves no room for a separate status, so a bad instance comes back as the
    // return code converted to double.
    if (vrn_magic_check(vc, 0, name)) return static_cast<double>(VR_RC_BAD_VRPTR);
    // Neither a loaded problem nor a finished solve is required: the caller gets whatever the
    // field holds at that moment.
    return vc->*field;
}

}  // namespace

// Scans xType to choose between the mixed-integer and the continuous form, then hands everything
// to vrn_init_problem. One entry of 1 or 2 is enough: {0, 0, 2} gives isMip 1, while {0, 0, 0}
// gives 0 and a warning, and the problem is set up as continuous.
int VRN_mip_init_problem64(VR_context *vc, int n, int objGoal, int objType, int objFnType, const int *xType,
                           const double *xLoBnds, const double *xUpBnds, int m, const int *cType, const int *cFnType,
                           const double *cLoBnds, const double *cUpBnds, int64_t nnzJ, const int *jacIndexVars,
                           const int *jacIndexCons, int64_t nnzH, const int *hessIndexRows, const int *hessIndexCols,
                           const double *xInitial, const double *lambdaInitial)
{
    if (vrn_magic_check(vc, 0, "VRN_mip_init_problem")) return VR_RC_BAD_VRPTR;
    if (vc->api_error == 1) return VR_RC_ILLEGAL_CALL;
    int isMip = 0;
    // The null test sits in the loop condition, so an absent xType skips the scan and leaves isMip
    // at 0, as does n <= 0.
    for (int j = 0; xType != nullptr && j < n; ++j)
        if (xType[j] == 1 || xType[j] == 2) isMip = 1;
    // Both cases arrive with isMip 0, so the absent list has to be tested first to get its own
    // message.
    if (xType == nullptr)
        vrn_printf(vc, "xType is set to NULL.  Solving the relaxed continuous problem.\n");
    else if (!isMip)
        vrn_printf(vc, "WARNING: There are no integer variables.  Switching to continuous solver.\n");
    // vrn_init_problem expects its caller to hold the instance mutex, which is why it runs inside
    // the locked call.
    return vrLockedCall(vc, [&] {
        vc->mip_inited = isMip;
        // xType is passed on only for the mixed-integer form; the continuous form does not read
        // it.
        return vrn_init_problem(vc, isMip, n, objGoal, objType, objFnType, isMip ? xType : nullptr, xLoBnds, xUpBnds, m,
                                cType, cFnType, cLoBnds, cUpBnds, nnzJ, jacIndexVars, jacIndexCons, nnzH, hessIndexRows,
                                hessIndexCols, xInitial, lambdaInitial);
    });
}

// The int counts widen to int64_t with their sign kept, so a negative nnzJ still asks for the
// dense pattern.
int VRN_mip_init_problem(VR_context *vc, int n, int objGoal, int objType, int objFnType, const int *xType,
                         const double *xLoBnds, const double *xUpBnds, int m, const int *cType, const int *cFnType,
                         const double *cLoBnds, const double *cUpBnds, int nnzJ, const int *jacIndexVars,
                         const int *jacIndexCons, int nnzH, const int *hessIndexRows, const int *hessIndexCols,
                         const double *xInitial, const double *lambdaInitial)
{
    return VRN_mip_init_problem64(vc, n, objGoal, objType, objFnType, xType, xLoBnds, xUpBnds, m, cType, cFnType,
                                  cLoBnds, cUpBnds, nnzJ, jacIndexVars, jacIndexCons, nnzH, hessIndexRows,
                                  hessIndexCols, xInitial, lambdaInitial);
}

// Replaces the whole priority list on each call. With types {1, 0, 2} and priorities {5, 3, 0} it
// stores {5, 0, 0} and counts 1: the second variable is continuous and the third has no priority
// of at least 1.
int VRN_mip_set_branching_priorities(VR_context *vc, const int *xPriorities)
{
    const char *name = "VRN_mip_set_branching_priorities";
    if (vrn_magic_check(vc, 0, name)) return VR_RC_BAD_VRPTR;
    // Comes after the instance check because it reads fields of vc.
    if (const int rc = refuseSetter(vc, name)) return rc;
    return vrLockedCall(vc, [&] {
        // Reset before the branch, so that a null list leaves a count of 0 and the loop below does
        // not add to the count of an earlier call.
        vc->num_branch_priorities = 0;
        if (xPriorities == nullptr) {
            vrn_free_int(&vc->branch_priorities);
            return 0;
        }
        vrn_malloc_int(vc, &vc->branch_priorities, vc->num_vars);
        for (int32_t j = 0; j < vc->num_vars; ++j) {
            const bool kept = isInteger(vc, j) && xPriorities[j] >= 1;
            vc->branch_priorities[j] = kept ? xPriorities[j] : 0;
            vc->num_branch_priorities += kept ? 1 : 0;
        }
        return 0;
    });
}

// Sets the strategy of one variable and keeps those set by earlier calls. The index is tested
// before the strategy, and both before the variable type, so a bad strategy on a continuous
// variable is an error and not just a warning.
int VRN_mip_set_intvar_strategy(VR_context *vc, int xIndex, int xStrategy)
{
    const char *name = "VRN_mip_set_intvar_strategy";
    if (vrn_magic_check(vc, 0, name)) return VR_RC_BAD_VRPTR;
    if (const int rc = refuseSetter(vc, name)) return rc;
    return vrLockedCall(vc, [&] {
        if (xIndex < 0) {
            vrn_printf(vc, "ERROR: A negative variable index was passed to %s.\n", name);
            vrn_printf(vc, "       xIndex=%d.\n", xIndex);
            return VR_RC_ILLEGAL_CALL;
        }
        // With 3 variables the last valid index is 2. This test has to precede isInteger, which
        // indexes var_types directly.
        if (xIndex >= vc->num_vars) {
            vrn_printf(vc, "ERROR: Variable index passed to %s is out of bounds\n", name);
            vrn_printf(vc, "       xIndex=%d (must be less than %d).\n", xIndex, vc->num_vars);
            return VR_RC_ILLEGAL_CALL;
        }
        // The two constants serve as the ends of the accepted range, both included.
        if (xStrategy < VR_MIP_INTVAR_STRATEGY_NONE || xStrategy > VR_MIP_INTVAR_STRATEGY_MPEC) {
            vrn_printf(vc, "ERROR: Invalid strategy value passed to %s.\n", name);
            vrn_printf(vc, "       xStrategy=%d.\n", xStrategy);
            return VR_RC_ILLEGAL_CALL;
        }
        // A continuous variable is no error: the call warns, stores nothing and returns 0.
        if (!isInteger(vc, xIndex)) {
            vrn_printf(vc, "WARNING: Index %d passed to %s does not\n", xIndex, name);
            vrn_printf(vc, "         correspond to an integer variable, ignoring.\n");
            return 0;
        }
        // The array is created on the first accepted strategy and filled with -1, which marks the
        // variables no call has set. Later calls find it present and must not refill it, or the
        // earlier choices would be lost.
        if (vc->intvar_strategies == nullptr) {
            vrn_malloc_int(vc, &vc->intvar_strategies, vc->num_vars);
            for (int32_t j = 0; j < vc->num_vars; ++j) vc->intvar_strategies[j] = -1;
        }
        vc->intvar_strategies[xIndex] = xStrategy;
        if (xStrategy == VR_MIP_INTVAR_STRATEGY_RELAX) ++vc->num_intvar_relax;
        if (xStrategy == VR_MIP_INTVAR_STRATEGY_MPEC) ++vc->num_intvar_mpec;
        return 0;
    });
}

double VRN_get_mip_incumbent_obj(VR_context *vc)
{
    return olderMipGetter(vc, "VRN_get_mip_incumbent_obj", &VR_context::incumbent_obj);
}

double VRN_get_mip_relaxation_bnd(VR_context *vc)
{
    return olderMipGetter(vc, "VRN_get_mip_relaxation_bnd", &VR_context::mip_relaxation_bnd);
}

double VRN_get_mip_lastnode_obj(VR_context *vc)
{
    return olderMipGetter(vc, "VRN_get_mip_lastnode_obj", &VR_context::mip_lastnode_obj);
}

// Returns 1 when a point was copied, 0 when there is no incumbent, and a return code for a bad
// instance or a null x. The caller provides room for num_vars values.
int VRN_get_mip_incumbent_x(VR_context *vc, double *x)
{
    if (vrn_magic_check(vc, 0, "VRN_get_mip_incumbent_x")) return VR_RC_BAD_VRPTR;
    if (x == nullptr) return VR_RC_NULL_POINTER;
    // Here x is left untouched, so the caller must look at the result before reading it.
    if (!vc->have_incumbent || vc->incumbent_x == nullptr) return 0;
    std::memcpy(x, vc->incumbent_x, sizeof(double) * static_cast<size_t>(vc->num_vars));
    return 1;
}

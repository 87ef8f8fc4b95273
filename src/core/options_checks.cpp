/*
 * Repairs option values in two stages, printing a warning when a value is illegal or a combination
 * does not fit. chkspecs walks the option table and works on the stored options alone, putting
 * each illegal number back to its default and then lowering the overall time limits.
 * chkspecdependencies works mainly on the per-solve words such as algorithm_used and hessopt_used,
 * in numbered rules where a later rule sees what an earlier one changed, so their order is part of
 * the result. chkMIPspecdependencies adds one rule for nonlinear mixed-integer problems. Both
 * dependency checks compare values without testing their range.
 */
#include "core/options_checks.h"

#include <cmath>

#include "core/output.h"
#include "core/params.h"

namespace {

constexpr const char *kIllegal = "WARNING:  Detected an illegal value for a user option.\n";

// An illegal value goes to the default, not to the nearest bound: with a minimum of 0 and a
// default of 3, -5 becomes 3. A bound counts only if its bit is set in boundKind, and a value
// equal to the bound is legal.
void checkInteger(VR_context *vc, const ParamSpec *spec)
{
    int32_t *slot = getIntParamPtr(&vc->opt, spec);
    const int32_t def = getIntParamDefaultValue(vc, spec);
    if ((spec->boundKind & VRN_BOUND_MIN) && *slot < spec->intMin) {
        vrn_printf(vc, "%s", kIllegal);
        vrn_printf(vc, "          Changing '%s' from %d to %d.\n", spec->name, *slot, def);
        *slot = def;
    }
    // This test reads the slot again, so after a reset above it judges the default and not the
    // user's value.
    if ((spec->boundKind & VRN_BOUND_MAX) && *slot > spec->intMax) {
        vrn_printf(vc, "%s", kIllegal);
        vrn_printf(vc, "          Changing '%s' from %d to %d.\n", spec->name, *slot, def);
        *slot = def;
    }
}

// One combined test gives at most one warning per option, and values equal to a bound are kept.
void checkFloat(VR_context *vc, const ParamSpec *spec)
{
    double *slot = getDblParamPtr(&vc->opt, spec);
    const double def = getDblParamDefaultValue(vc, spec);
    // A NaN fails every comparison, so it would pass any bound test and reach
    // the algorithms; it is illegal whatever the bounds.
    const bool illegal = std::isnan(*slot) || ((spec->boundKind & VRN_BOUND_MIN) && *slot < spec->dblMin) ||
                         ((spec->boundKind & VRN_BOUND_MAX) && *slot > spec->dblMax);
    if (!illegal) return;
    vrn_printf(vc, "%s", kIllegal);
    vrn_printf(vc, "          Changing '%s' from %g to %g.\n", spec->name, *slot, def);
    *slot = def;
}

// Enumerations are matched against the item list and not a range, so a number lying between two
// item values is illegal as well.
void checkEnum(VR_context *vc, const ParamSpec *spec)
{
    int32_t *slot = getIntParamPtr(&vc->opt, spec);
    for (int k = 0; k < spec->numItems; ++k)
        if (spec->items[k].value == *slot) return;  // hidden items are legal too
    const int32_t def = getEnumParamDefaultValue(spec);
    vrn_printf(vc, "%s", kIllegal);
    vrn_printf(vc, "          Changing '%s' from %d to %d.\n", spec->name, *slot, def);
    *slot = def;
}

// Changes limit in place and only ever downwards; an equal or larger driver limit leaves it alone.
void lowerTo(double &limit, double driverLimit)
{
    if (driverLimit < limit) limit = driverLimit;
}

// Looks up the table entry without an instance. The result is used unchecked by the callers below,
// so only identifiers that are in the table may be passed.
const ParamSpec *specOf(int id) { return getParamSpecsFromAPIId(nullptr, id); }

}  // namespace

void chkspecs(VR_context *vc)
{
    const ParamSpec *table = getVoranoParamSpecifications();
    const int n = getNbParamSpecs();
    for (int i = 0; i < n; ++i) {
        switch (table[i].type) {
        case VRN_PT_INT: checkInteger(vc, &table[i]); break;
        case VRN_PT_DBL: checkFloat(vc, &table[i]); break;
        case VRN_PT_ENUM: checkEnum(vc, &table[i]); break;
        // String options have no bounds or item list to test here and are passed over.
        default: break;
        }
    }
    // The overall limits never exceed the limits of the driver modes.
    VrnParams &o = vc->opt;
    // This runs after the loop so that the limits compared have already been through the bound and
    // NaN checks. The calls accumulate to the smallest value: with maxtime_cpu 1000 and driver
    // limits 500, 800 and 300, it goes to 500, stays there, then drops to 300. The result is
    // written to the option itself.
    lowerTo(o.maxtime_cpu, o.ma_maxtime_cpu);
    lowerTo(o.maxtime_real, o.ma_maxtime_real);
    lowerTo(o.maxtime_cpu, o.tuner_maxtime_cpu);
    lowerTo(o.maxtime_real, o.tuner_maxtime_real);
    lowerTo(o.maxtime_cpu, o.ms_maxtime_cpu);
    lowerTo(o.maxtime_real, o.ms_maxtime_real);
}

// Rules that set a *_used word affect this solve only, while those that write through o change the
// user's option and so outlast it. Several rules only warn and leave the value as it was.
void chkspecdependencies(VR_context *vc, const VrnModelTraits &traits)
{
    VrnParams &o = vc->opt;
    const int numCones = traits.num_cones;
    const int fdFlags = traits.fd_grad_needed;
    const bool exactGradients = traits.exact_gradients;

    // 1. Hessian-vector products by finite differences need separate gradients.
    if (o.eval_fcga == VR_EVAL_FCGA_YES && vc->hessopt_used == VR_HESSOPT_PRODUCT_FINDIFF) {
        vrn_printf(vc, "WARNING: Option hessopt=%d not valid when eval_fcga=%d.\n", 4, 1);
        vrn_printf(vc, "         Changing hessopt to %d (LBFGS).\n", 6);
        vc->hessopt_used = VR_HESSOPT_LBFGS;
    }
    // 2. Conic structure.
    if (numCones > 0) {
        // The switch to the direct algorithm has to come before rule 3, which tests for exactly
        // that algorithm.
        if (vc->algorithm_used == VR_ALG_ACT_CG || vc->algorithm_used == VR_ALG_ACT_SQP) {
            vrn_printf(vc, "WARNING: This model has L2 norm (e.g. conic) structure.\n");
            vrn_printf(vc, "         Switching to Interior/Direct algorithm.\n");
            vc->algorithm_used = VR_ALG_BAR_DIRECT;
        }
        // Replacing the product forms here also keeps rule 3 from firing, so a conic model stays
        // on Interior/Direct and is not moved to CG.
        if (vc->hessopt_used == VR_HESSOPT_PRODUCT_FINDIFF || vc->hessopt_used == VR_HESSOPT_PRODUCT) {
            vrn_printf(vc, "WARNING: Option hessopt=%d not valid for model with L2 norm structure.\n",
                       vc->hessopt_used);
            vrn_printf(vc, "         Changing hessopt to %d (LBFGS).\n", 6);
            vc->hessopt_used = VR_HESSOPT_LBFGS;
        }
    }
    // 3. Hessian products cannot be factored: direct steps become CG steps.
    if (vc->algorithm_used == VR_ALG_BAR_DIRECT &&
        (vc->hessopt_used == VR_HESSOPT_PRODUCT_FINDIFF || vc->hessopt_used == VR_HESSOPT_PRODUCT)) {
        vrn_printf(vc, "WARNING: Option hessopt=%d not valid for Interior/Direct algorithm.\n", vc->hessopt_used);
        vrn_printf(vc, "         Switching to Interior/CG algorithm.\n");
        // Here the Hessian choice is kept and the algorithm gives way, the reverse of the conic
        // rule above.
        vc->algorithm_used = VR_ALG_BAR_CG;
    } else if (vc->algorithm_used == VR_ALG_ACT_SQP &&
               (vc->hessopt_used == VR_HESSOPT_PRODUCT_FINDIFF || vc->hessopt_used == VR_HESSOPT_PRODUCT)) {
        vrn_printf(vc, "WARNING: Option hessopt=%d not valid for Active-Set/SQP algorithm.\n", vc->hessopt_used);
        vrn_printf(vc, "         Switching to Active-Set/CG algorithm.\n");
        // The replacement is still an active-set algorithm, so rule 4 applies to it in the same
        // way.
        vc->algorithm_used = VR_ALG_ACT_CG;
    }
    // 4. Active-set algorithms.
    if (vc->algorithm_used == VR_ALG_ACT_CG || vc->algorithm_used == VR_ALG_ACT_SQP) {
        // Clearing the option here also means that the linsolver_ooc warning of rule 6 cannot
        // follow for an active-set solve.
        if (o.linsolver_ooc != VR_LINSOLVER_OOC_NO) {
            vrn_printf(vc, "WARNING: Option linsolver_ooc=%d not valid for Active-Set algorithms.\n",
                       o.linsolver_ooc);
            vrn_printf(vc, "         Setting linsolver_ooc=%d.\n", 0);
            o.linsolver_ooc = VR_LINSOLVER_OOC_NO;
        }
        if (vc->bar_feasible_used != VR_BAR_FEASIBLE_NO)
            vrn_printf(vc, "WARNING: Option bar_feasible not valid for Active-Set algorithms.\n");
        // The solver is reset before rules 5 and 6 so that their warnings report the choice that
        // will be in force.
        if (vc->linsolver_used == VR_LINSOLVER_MA97 || vc->linsolver_used == VR_LINSOLVER_MA86) {
            vrn_printf(vc, "WARNING: Option linsolver=%d not available for Active-Set algorithms.\n",
                       vc->linsolver_used);
            vrn_printf(vc, "         Switching to linsolver=AUTO.\n");
            vc->linsolver_used = VR_LINSOLVER_AUTO;
        }
    }
    // 5. and 6. Options of the PARDISO solver only.
    if (o.linsolver_inexact > VR_LINSOLVER_INEXACT_NO && vc->linsolver_used != VR_LINSOLVER_MKLPARDISO)
        vrn_printf(vc, "WARNING: Option linsolver_inexact=%d is not active for linsolver=%d.\n", o.linsolver_inexact,
                   vc->linsolver_used);
    // Only a warning: the option keeps its value and the solver choice is not altered.
    if (o.linsolver_ooc > VR_LINSOLVER_OOC_NO && vc->linsolver_used != VR_LINSOLVER_MKLPARDISO)
        vrn_printf(vc, "WARNING: Option linsolver_ooc=%d is not active for linsolver=%d.\n", o.linsolver_ooc,
                   vc->linsolver_used);
    // 7. Finite-difference gradients.
    if (!exactGradients && (vc->algorithm_used == VR_ALG_BAR_DIRECT || vc->algorithm_used == VR_ALG_BAR_CG) &&
        (vc->bar_feasible_used == VR_BAR_FEASIBLE_STAY || vc->bar_feasible_used == VR_BAR_FEASIBLE_GET_STAY)) {
        vrn_printf(vc, "WARNING: Option bar_feasible=%d not guaranteed when using finite difference gradients.\n",
                   vc->bar_feasible_used);
        vrn_printf(vc, "         Use exact gradients to ensure feasibility stays satisfied.\n");
    }
    // A bit test, so fdFlags of 2 or 3 both count as central differences while 1 does not. Nothing
    // is changed, as the bounds may still hold in practice but are not guaranteed.
    if ((fdFlags & 2) && vc->honorbnds_used == VR_HONORBNDS_ALWAYS) {
        vrn_printf(vc, "WARNING: Option honorbnds not guaranteed when using central difference gradients.\n");
        vrn_printf(vc, "         Use exact gradients or forward differences to ensure feasibility.\n");
    }
    if (!exactGradients) {
        // Differencing gradients that are themselves differences is refused here whatever
        // eval_fcga says; rule 1 covers only the case of combined evaluations. Rule 3 has already
        // run, so an algorithm it moved to CG steps stays there.
        if (vc->hessopt_used == VR_HESSOPT_PRODUCT_FINDIFF) {
            vrn_printf(vc, "WARNING: Option hessopt=%d not valid when using finite difference gradients.\n", 4);
            vrn_printf(vc, "         Changing hessopt to %d (LBFGS).\n", 6);
            vc->hessopt_used = VR_HESSOPT_LBFGS;
        }
        // Only the first-derivative check is turned off, since there are no exact gradients to
        // compare; other derivcheck values stay.
        if (o.derivcheck == VR_DERIVCHECK_FIRST) {
            vrn_printf(vc, "WARNING: Unable to perform a derivative check when using finite difference gradients.\n");
            vrn_printf(vc, "         No derivative check will be performed.\n");
            o.derivcheck = VR_DERIVCHECK_NONE;
        }
    }
    // 8. Debugging output needs output.
    if (o.outlev == VR_OUTLEV_NONE && o.debug == VR_DEBUG_PROBLEM) {
        vrn_printf(vc, "WARNING: Option debug=%d not valid when outlev=%d (debugging turned off).\n", 1, 0);
        o.debug = VR_DEBUG_NONE;
    }
    // 9. Multistart settings without multistart.
    if (o.ms_enable == VR_MULTISTART_NO) {
        // "Was set" is judged by comparing with the default in force, so a user who sets the
        // default value explicitly gets no warning. Nothing is changed by these four tests.
        if (o.ms_maxsolves != getIntParamDefaultValue(vc, specOf(VR_PARAM_MSMAXSOLVES)))
            vrn_printf(vc, "WARNING: Option ms_maxsolves was set, but option ms_enable='no'.\n");
        if (o.ms_maxbndrange != getDblParamDefaultValue(vc, specOf(VR_PARAM_MSMAXBNDRANGE)))
            vrn_printf(vc, "WARNING: Option ms_maxbndrange was set, but option ms_enable='no'.\n");
        if (o.ms_startptrange != getDblParamDefaultValue(vc, specOf(VR_PARAM_MSSTARTPTRANGE)))
            vrn_printf(vc, "WARNING: Option ms_startptrange was set, but option ms_enable='no'.\n");
        if (o.ms_seed != getIntParamDefaultValue(vc, specOf(VR_PARAM_MS_SEED)))
            vrn_printf(vc, "WARNING: Option ms_seed was set, but option ms_enable='no'.\n");
    }
    // 10. Getting feasible needs penalised constraints.
    if (vc->bar_penaltycons_used == VR_BAR_PENCONS_NONE &&
        (vc->algorithm_used == VR_ALG_BAR_DIRECT || vc->algorithm_used == VR_ALG_BAR_CG) &&
        (vc->bar_feasible_used == VR_BAR_FEASIBLE_GET || vc->bar_feasible_used == VR_BAR_FEASIBLE_GET_STAY)) {
        vrn_printf(vc, "WARNING: Option bar_feasible=%d requires bar_penaltycons=%d (all).\n", vc->bar_feasible_used,
                   2);
        vrn_printf(vc, "         Changing bar_penaltycons to %d.\n", 2);
        // This follows the rules that may change the algorithm, so the interior-point test above
        // sees the final choice. A bar_penaltycons_used other than none is kept, even if it is not
        // "all".
        vc->bar_penaltycons_used = VR_BAR_PENCONS_ALL;
    }
}

// Writes to the option block, so the change to mip_gomory outlasts the solve. A nonzero linearFlag
// skips the rule altogether.
void chkMIPspecdependencies(VR_context *vc, int linearFlag)
{
    VrnParams &o = vc->opt;
    // The root algorithm is tested as a range, which relies on the constants from BAR_CG to
    // ACT_SQP being consecutive with no other algorithm between them. Root algorithms outside the
    // range keep their Gomory cuts.
    if (linearFlag == 0 && o.mip_rootalg >= VR_MIP_ROOTALG_BAR_CG && o.mip_rootalg <= VR_MIP_ROOTALG_ACT_SQP &&
        o.mip_gomory > VR_MIP_GOMORY_NONE) {
        vrn_printf(vc, "WARNING: For MINLP, option mip_gomory=%d requires mip_rootalg=%d.\n", o.mip_gomory, 1);
        vrn_printf(vc, "         Changing mip_gomory to %d.\n", 0);
        o.mip_gomory = VR_MIP_GOMORY_NONE;
    }
}

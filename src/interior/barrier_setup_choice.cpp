// Decisions of the barrier set-up: the linear solvers of both systems, the
// restoration-switch limits, the form of the linear systems and the
// low-memory storage.
#include "core/context.h"
#include "factor/linsys.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/restart.h"

namespace {

// Bound rows from which the automatic choice eliminates them (form 2), and
// from which an inequality elimination that cannot stay falls back to it.
constexpr int32_t kManyBoundRows = 10000;

bool userLinsolver(const VR_context *vc) { return vc->linsys_callback != nullptr; }

// Form 2 needs bound rows and no conic constraints handled as quadratic.
int32_t boundsOrSlacks(const BarrierWork *w)
{
    return w->numConicQuad == 0 && w->numExtraVars > 0 ? BAR_FORM_BOUNDS : BAR_FORM_SLACKS;
}

// Form 3 stays only for a plain problem and a solver that can take it.
int32_t reduceIneqForm(const VR_context *vc, const BarrierWork *w)
{
    const bool plain = w->numPenRows == 0 && w->numRelax == 0 && w->numExtraRows == 0 && w->numCones == 0 &&
                       w->numConicQuad == 0 && vc->hessopt_used != VR_HESSOPT_LBFGS && !vc->is_mpec &&
                       vc->linsolver_used != VR_LINSOLVER_MA97 && vc->linsolver_used != VR_LINSOLVER_MA86 &&
                       w->augLinsolver != VRN_LS_CALLBACK && w->kkt.linsolver != VRN_LS_CALLBACK;
    if (plain) return BAR_FORM_INEQS;
    if (w->numConicQuad > 0) return BAR_FORM_SLACKS;
    return w->numExtraVars > kManyBoundRows ? BAR_FORM_BOUNDS : BAR_FORM_SLACKS;
}

}  // namespace

void barrierLinearSolvers(VR_context *vc, BarrierWork *w)
{
    // The hybrid rule gives the augmented system the MA27 form on small
    // problems and the MA57 form from 10000 variables plus constraints on;
    // the KKT system always takes the MA57 form under it.
    const int64_t size = static_cast<int64_t>(vc->pre_num_vars) + vc->pre_num_cons;
    w->augLinsolver = vrnLinsysResolve(vc->linsolver_used, userLinsolver(vc), true, size);
    w->kkt.linsolver = vrnLinsysResolve(vc->linsolver_used, userLinsolver(vc), false, size);
}

void barrierSwitchLimits(VR_context *vc, BarrierWork *w)
{
    const int32_t rule = vc->bar_switchrule_used;
    if (rule == VR_BAR_SWITCHRULE_MODERATE || rule == VR_BAR_SWITCHRULE_AGGRESSIVE) {
        w->switchEnabled = 1;
        w->penMax = w->penMaxSub = 1.0;
        bool allLinear = vc->pre_con_types != nullptr;
        for (int32_t i = 0; i < vc->pre_num_cons && allLinear; ++i) allLinear = vc->pre_con_types[i] == 1;
        if ((vc->convexity == VR_CONVEX_YES || allLinear) && vc->algorithm_used == VR_ALG_BAR_DIRECT)
            vc->init_i17 = 3;
        else
            vc->init_i17 = rule == VR_BAR_SWITCHRULE_MODERATE ? 2 : 1;
    } else {
        w->switchEnabled = 0;
        w->penMax = 1e6;
        w->penMaxSub = 1000.0;
        vc->init_i17 = 1000000;
    }
}

int32_t barrierSystemForm(VR_context *vc, BarrierWork *w)
{
    const int32_t L = vc->opt.bar_linsys;
    // Leaving a feasibility restoration: the forms saved when it began stay,
    // unless inequality elimination was asked for or saved.
    if (vc->bar_restart_state != 0 && vc->bar_phase == BAR_PHASE_TO_MAIN && L != VR_BAR_LINSYS_ELIMINATE_INEQS) {
        const int32_t saved = vc->s.bar_saved_aug_form;
        if (saved == BAR_FORM_INEQS) return reduceIneqForm(vc, w);
        if (saved >= BAR_FORM_SLACKS) return saved;
    }
    int32_t form = BAR_FORM_SLACKS;
    if (L == VR_BAR_LINSYS_COMPACT2) {
        form = boundsOrSlacks(w);
    } else if (L == VR_BAR_LINSYS_ELIMINATE_INEQS) {
        form = w->numSlacks > 0 ? reduceIneqForm(vc, w) : boundsOrSlacks(w);
    } else if (L == VR_BAR_LINSYS_AUTO) {
        const bool restorationExact = vc->bar_restart_state != 0 && vc->bar_phase == BAR_PHASE_TO_RESTORATION &&
                                      vc->hessopt_used == VR_HESSOPT_EXACT;
        if (vc->is_bound_constrained || vc->is_mpec || w->numExtraVars >= kManyBoundRows || restorationExact)
            form = vc->algorithm_used == VR_ALG_BAR_DIRECT ? boundsOrSlacks(w) : BAR_FORM_SLACKS;
    }
    return form;
}

int32_t barrierLowMemory(VR_context *vc, const BarrierWork *w, int32_t form)
{
    const int32_t storage = vc->opt.bar_linsys_storage;
    const bool conesAsked = w->numCones > 0 && vc->bar_conic_enable_used == VR_BAR_CONIC_ENABLE_SOC;
    const bool wanted =
        storage == VR_BAR_LINSYS_STORAGE_LOWMEM ||
        (storage == VR_BAR_LINSYS_STORAGE_AUTO && (vc->convexity == VR_CONVEX_YES || conesAsked || userLinsolver(vc)));
    const bool possible = vc->algorithm_used == VR_ALG_BAR_DIRECT && !vc->is_mpec &&
                          vc->hessopt_used != VR_HESSOPT_LBFGS && vc->linsolver_used != VR_LINSOLVER_DENSEQR &&
                          form != BAR_FORM_INEQS;
    return wanted && possible ? 1 : 0;
}

// What the cone identification and the quadratic reformulation read of the
// model through the presolve: the maps from application to solver
// variables and constraints (-1 for an item the presolve removed), the
// inverse constraint map, and the number of kept linear terms (non-zero
// coefficient, kept variable) of every solver constraint.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "core/util_work.h"
#include "model/cone_store.h"
#include "model/linear_store.h"
#include "model/model.h"

class ConeMaps {
public:
    explicit ConeMaps(VR_context *vc) : vc_(vc), appOfWork_(vc, vc->pre_num_cons), linWork_(vc, vc->pre_num_cons)
    {
        appOf = appOfWork_.data();
        linCount = linWork_.data();
        for (int32_t i = 0; i < vc->pre_num_cons; ++i) appOf[i] = -1;
        for (int32_t a = 0; a < vc->num_cons; ++a)
            if (const int32_t s = con(a); s >= 0 && s < vc->pre_num_cons) appOf[s] = a;
        forEachLinearTerm([&](int32_t a, int32_t j, double) {
            const int32_t s = con(a);
            if (s >= 0 && var(j) >= 0) ++linCount[s];
        });
    }
    ConeMaps(const ConeMaps &) = delete;
    ConeMaps &operator=(const ConeMaps &) = delete;

    int32_t var(int32_t j) const { return vc_->var_pre_index != nullptr ? vc_->var_pre_index[j] : j; }
    int32_t con(int32_t i) const { return vc_->con_pre_index != nullptr ? vc_->con_pre_index[i] : i; }

    // f(application constraint, application variable, coefficient) for every
    // term of the linear store with a non-zero coefficient whose constraint
    // the presolve kept (the variable may have been removed).
    template <class F>
    void forEachLinearTerm(F &&f) const
    {
        const VRLIN *lin = vc_->model != nullptr ? vc_->model->lin : nullptr;
        if (lin == nullptr) return;
        for (int64_t k = 0; k < lin->lin_con_nnz; ++k) {
            const int32_t a = lin->lin_con_index_cons[k];
            if (lin->lin_con_coefs[k] == 0.0 || a < 0 || a >= vc_->num_cons || con(a) < 0) continue;
            f(a, lin->lin_con_index_vars[k], lin->lin_con_coefs[k]);
        }
    }
    // A filled structure of a constraint the presolve kept.
    bool usable(const VRCONIC *cone) const
    {
        return cone != nullptr && cone->indexCon >= 0 && cone->indexCon < vc_->num_cons && cone->nCoords >= 1 &&
               con(cone->indexCon) >= 0;
    }
    // perCon[s] = structures on solver constraint s.
    void structuresPerCon(int32_t *perCon) const
    {
        for (int32_t s = 0; s < vc_->pre_num_cons; ++s) perCon[s] = 0;
        for (int32_t k = 0; k < vc_->model->num_cones; ++k) {
            const VRCONIC *cone = vc_->model->cone_list[k];
            if (usable(cone)) ++perCon[con(cone->indexCon)];
        }
    }

    int32_t *appOf;     // [pre_num_cons] application constraint of each solver constraint
    int32_t *linCount;  // [pre_num_cons] kept linear terms

private:
    VR_context *vc_;
    VrnWork<int32_t> appOfWork_, linWork_;
};

// The upper bound of solver constraint s (application constraint a) that
// its L2-norm term must stay below: its bound, unscaled, minus the
// constraint's constant.
double coneInducedUpper(const VR_context *vc, int32_t s, int32_t a);
// Whether the solver problem still holds constraint con whose kinds the
// cone set-up changed (the release may come after the presolve's).
bool coneKindsHeld(const VR_context *vc, int32_t con);
// Sets the failure state of the set-up (return_code, eval_state 5,
// api_error) and returns code.
int coneSetupFailed(VR_context *vc, int code);
// Reports an L2-norm constraint whose cone is empty (no linear terms and a
// negative induced upper bound) and sets the failure state; returns -204.
int coneEmptyError(VR_context *vc, int32_t appCon);

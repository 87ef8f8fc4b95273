// The lift-and-project half of the stored-cut block: room for a
// derivation's cuts and the writing of one cut over the user's variables.
#include "cuts/liftproject_internal.h"

#include <algorithm>

#include "core/context.h"
#include "cuts/cuts_alloc.h"

void liftProjectReserve(VR_context *vc, int32_t count)
{
    const int64_t n = std::max<int32_t>(vc->num_vars, 1);
    if (count > vc->liftproject_cut_room) {
        cutsResize(vc, &vc->liftproject_cut_rows, static_cast<int64_t>(count) * n);
        cutsResize(vc, &vc->liftproject_cut_rhs, count);
        vc->liftproject_cut_room = count;
    }
    vc->num_liftproject_cuts = 0;
}

void liftProjectStoreCut(VR_context *vc, const double *a, double b)
{
    const int32_t k = vc->num_liftproject_cuts;
    if (k >= vc->liftproject_cut_room) return;
    double *row = vc->liftproject_cut_rows + static_cast<int64_t>(k) * vc->num_vars;
    int32_t i = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        const bool removed = vc->var_removed != nullptr && vc->var_removed[j] != 0;
        row[j] = removed || i >= vc->pre_num_vars ? 0.0 : a[i];
        if (!removed) ++i;
    }
    vc->liftproject_cut_rhs[k] = b;
    vc->num_liftproject_cuts = k + 1;
}

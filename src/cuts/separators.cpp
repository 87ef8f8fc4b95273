// The clique and mixed-integer rounding entry points: candidate counts at
// the root, the skip rule and call counts at the nodes. Neither family has
// a separator, so no cut is ever derived here.
#include "cuts/separators.h"

#include <algorithm>

#include "core/context.h"
#include "cuts/knapsack_internal.h"
#include "cuts/pool.h"
#include "cuts/separation.h"

namespace {

constexpr int kMostCandidates = 10000;
constexpr int kMostSkipped = 32;

// The node bookkeeping shared by both families.
int nodeBookkeeping(VR_context *vc, int family, const SeparationRows *rows, int caller)
{
    CutSepStats *stats = cutSepStatsOf(vc, family);
    // Only calls with caller 0 can be skipped; a nonzero caller goes on and restarts the count.
    // With a limit of 2, two such calls raise the counter to 1 and 2, and the third finds 2 < 2
    // false and runs.
    if (caller == 0 && stats->skip_counter < stats->skip_limit) {
        ++stats->skip_counter;
        return 0;
    }
    stats->skip_counter = 0;
    if (rows != nullptr && rows->num_rows > 0) ++stats->separation_calls;
    // Under the automatic setting a limit that started at 0 lets the first call through; the next
    // 32 calls with caller 0 then return early.
    if (vc->opt.mip_skipfactor == -1) stats->skip_limit = kMostSkipped;
    return 0;
}

}  // namespace

int CUTSaddClique(VR_context *vc, const double *, int, FILE *, MinlpLinConsType *, int *examined, int *cuts)
{
    *examined = 0;
    *cuts = 0;
    if (vc->num_cons <= 0) return -1;
    if (vc->con_types == nullptr) return 0;
    CutsArray<int32_t> counts;
    cutsResize(vc, &counts.p, vc->num_cons);
    for (int64_t q = 0; q < vc->jac_nnz; ++q) {
        // The test also holds at q = 0, so an expired limit returns before any row is counted,
        // with both outputs still 0.
        if ((q & 1023) == 0 && cutsMipTimeUp(vc)) return -1;
        const int r = vc->jac_index_cons[q];
        if (vc->con_types[r] != 1 || counts.p[r] < 0) continue;
        const int j = vc->jac_index_vars[q];
        const int type = vc->var_types != nullptr ? vc->var_types[j] : 0;
        // A negative count is final: types 1, 2, 1 give 1, 2, 3, while 1, 0, 2 give 1, -1 and stay
        // there. Without var_types every variable reads as type 0, so no row qualifies.
        counts.p[r] = type == 1 || type == 2 ? counts.p[r] + 1 : -1;
    }
    int candidates = 0;
    for (int r = 0; r < vc->num_cons && candidates < kMostCandidates; ++r)
        if (counts.p[r] > 0) ++candidates;
    // Without candidates the record's root count keeps its previous value.
    if (candidates > 0) {
        *examined = candidates;
        cutSepStatsOf(vc, MINLP_CUT_CLIQUE)->root_cuts = 0;
    }
    return 0;
}

int VR_cuts_callback_clique(VR_context *vc, VR_context *, const double *, const double *, void *,
                            MinlpCutPoolType *, SeparationRows *rows, int caller)
{
    return nodeBookkeeping(vc, MINLP_CUT_CLIQUE, rows, caller);
}

int VR_cuts_callback_mir(VR_context *vc, VR_context *, const double *, const double *, void *, MinlpCutPoolType *,
                         SeparationRows *rows, int caller)
{
    return nodeBookkeeping(vc, MINLP_CUT_MIR, rows, caller);
}

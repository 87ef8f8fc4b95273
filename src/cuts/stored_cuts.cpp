// The readers of the stored-cut block (see stored_cuts.h, sep_driver.h).
#include "cuts/stored_cuts.h"

#include <atomic>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "cuts/cuts_alloc.h"
#include "cuts/pool.h"
#include "cuts/sep_driver.h"
#include "cuts/separation.h"
#include "eval/gmi_cuts.h"

namespace {

constexpr double kEps = 0x1p-52;
// The readers' tests: violation, dynamism and density.
constexpr int kAllTests = 3;

// The terms of a dense row, in the node's own arrays.
struct Terms {
    VR_context *vc;
    int32_t *vars = nullptr;
    double *vals = nullptr;
    explicit Terms(VR_context *c, int32_t width) : vc(c)
    {
        cutsResize(vc, &vars, width);
        cutsResize(vc, &vals, width);
    }
    ~Terms()
    {
        cutsRelease(&vars);
        cutsRelease(&vals);
    }
    // A copy would release the same two arrays a second time.
    Terms(const Terms &) = delete;
    Terms &operator=(const Terms &) = delete;
};

}  // namespace

int cutsReadStored(VR_context *options, VR_context *node, MinlpCutPoolType *pool, int32_t kind, int32_t family,
                   int32_t *status)
{
    const CutStoreView v = cutStoreView(node, kind);
    // These exits leave the status word alone, so a call without a pool does not use up the cuts.
    // A nonzero status keeps a second call from entering the same cuts twice.
    if (v.rows == nullptr || *status != 0 || pool == nullptr) return kStoredCutsNone;
    const int32_t n = v.width;
    int entered = 0;
    // With no cuts or no point the loop is passed over, but the call is still counted, the status
    // becomes 1 and the result is 0 rather than kStoredCutsNone.
    if (v.count > 0 && n > 0 && node->app_x != nullptr) {
        Terms t(node, n);
        for (int32_t k = 0; k < v.count; ++k) {
            // Rows lie one after the other, n entries each. The product is formed in 64 bits
            // because k = n = 50000 already gives 2500000000, beyond int32_t.
            const double *a = v.rows + static_cast<int64_t>(k) * n;
            const double b = v.rhs[k];
            int nnz = 0;
            if (!isCutSafe(n, a, node->app_x, &nnz, kAllTests, b, node->opt.feastol_abs)) continue;
            int32_t used = 0;
            for (int32_t j = 0; j < n; ++j)
                if (std::fabs(a[j]) > kEps) {
                    t.vars[used] = j;
                    t.vals[used] = a[j];
                    ++used;
                }
            int slot = -1;
            // A refused slot ends the reading; cuts entered before it stay and are counted below.
            if (poolAddCutOne(pool, &slot) != 0) break;
            try {
                poolAddCutLinStructOne(pool, used, slot, t.vars, t.vals, -DBL_MAX, b);
            } catch (...) {
                // The reserved slot goes again: the pool stays as it was.
                poolDecrNumCuts(pool);
                throw;
            }
            poolSetCutScope(pool, slot, MINLP_SCOPE_GLOBAL);
            poolSetCutFamily(pool, slot, family);
            ++entered;
        }
    }
    // The options instance is shared by the threads processing nodes, hence the atomic additions.
    // Relaxed order is enough because nothing else is published through these totals.
    if (CutSepStats *stats = cutSepStatsOf(options, family)) {
        std::atomic_ref<int32_t>(stats->separation_calls).fetch_add(1, std::memory_order_relaxed);
        std::atomic_ref<int32_t>(stats->tree_cuts).fetch_add(entered, std::memory_order_relaxed);
    }
    *status = 1;
    return entered;
}

int VR_cuts_callback_GGMI(VR_context *options, VR_context *node, MinlpCutPoolType *pool)
{
    // This test must come first, since the call below takes the address of a member of node.
    if (node == nullptr) return kStoredCutsNone;
    return cutsReadStored(options, node, pool, VRN_CUTSTORE_GOMORY, MINLP_CUT_GOMORY, &node->gmi_cuts_status);
}

int VR_cuts_callback_LiftProjectF(VR_context *options, VR_context *node, MinlpCutPoolType *pool)
{
    if (node == nullptr) return kStoredCutsNone;
    // Each kind has its own status word, so taking the Gomory cuts leaves these still to be read.
    return cutsReadStored(options, node, pool, VRN_CUTSTORE_LIFTPROJECT, MINLP_CUT_LIFTPROJECT,
                          &node->liftproject_cuts_status);
}

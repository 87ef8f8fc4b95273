// The reader of the stored lift-and-project cuts: the cuts a node's
// relaxation solve left in the node instance that are violated enough at its
// point, of moderate dynamism and sparse enough go into the node's pool as
// global cuts.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "cuts/cuts_alloc.h"
#include "cuts/pool.h"
#include "cuts/sep_driver.h"
#include "cuts/sep_stats.h"
#include "cuts/separation.h"

namespace {

constexpr double kTinyCoefficient = 2.220446049250313e-16;  // 2^-52
constexpr double kMaxDynamism = 1e6;
constexpr double kMaxDensity = 0.35;
constexpr int32_t kDenseTestFrom = 10;  // fewer variables: no density test

// The terms of a dense cut above 2^-52 into vars/vals; the acceptance tests
// at x. True when the cut enters.
bool acceptable(const VR_context *node, const double *a, double b, const double *x, int32_t *vars, double *vals,
                int32_t *nnz)
{
    const int32_t n = node->num_vars;
    double s = 0.0, amax = 0.0, amin = DBL_MAX;
    int32_t count = 0;
    for (int32_t j = 0; j < n; ++j) {
        const double mag = std::fabs(a[j]);
        if (!(mag > kTinyCoefficient)) continue;
        vars[count] = j;
        vals[count] = a[j];
        ++count;
        s += a[j] * x[j];
        amax = std::max(amax, mag);
        amin = std::min(amin, mag);
    }
    *nnz = count;
    if (count == 0) return false;
    if (!(s - b > std::max(1.0, std::fabs(b)) * node->opt.feastol_abs)) return false;
    if (!(amax < kMaxDynamism * amin)) return false;
    return n < kDenseTestFrom || count <= kMaxDensity * n;
}

}  // namespace

int VR_cuts_callback_LiftProjectF(VR_context *options, VR_context *node, MinlpCutPoolType *pool)
{
    const int32_t n = node->num_vars, cuts = node->num_liftproject_cuts;
    int32_t *vars = nullptr;
    double *vals = nullptr;
    int entered = 0;
    try {
        cutsResize(node, &vars, std::max(n, 1));
        cutsResize(node, &vals, std::max(n, 1));
        for (int32_t k = 0; k < cuts && node->app_x != nullptr; ++k) {
            const double *a = node->liftproject_cut_rows + static_cast<int64_t>(k) * n;
            const double b = node->liftproject_cut_rhs[k];
            int32_t nnz = 0;
            if (!acceptable(node, a, b, node->app_x, vars, vals, &nnz)) continue;
            int slot = -1;
            if (poolAddCutOne(pool, &slot) != 0) break;
            try {
                poolAddCutLinStructOne(pool, nnz, slot, vars, vals, -DBL_MAX, b);
            } catch (...) {
                // The reserved slot goes again: the pool stays as it was.
                poolDecrNumCuts(pool);
                throw;
            }
            poolSetCutScope(pool, slot, MINLP_SCOPE_GLOBAL);
            poolSetCutFamily(pool, slot, MINLP_CUT_LIFTPROJECT);
            ++entered;
        }
    } catch (...) {
        cutsRelease(&vars);
        cutsRelease(&vals);
        throw;
    }
    cutsRelease(&vars);
    cutsRelease(&vals);
    if (CutSepStats *stats = cutSepStatsOf(options, MINLP_CUT_LIFTPROJECT)) {
        std::atomic_ref<int32_t>(stats->separation_calls).fetch_add(1, std::memory_order_relaxed);
        std::atomic_ref<int32_t>(stats->tree_cuts).fetch_add(entered, std::memory_order_relaxed);
    }
    node->liftproject_cuts_status = 1;
    return entered;
}

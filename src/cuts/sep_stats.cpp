// Separation statistics and the instance's set of them, the node-skipping
// rule and greatest common divisors of doubles.
#include "cuts/sep_stats.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "core/alloc.h"
#include "core/context.h"
#include "core/instance.h"
#include "cuts/int_counts.h"
#include "cuts/pool.h"
#include "cuts/separation.h"

namespace {

constexpr int kMostSkipped = 32;
constexpr double kEps = 0x1p-52;
// The floor for a cut's norm, so that a cut without terms does not divide by zero.
constexpr double kLeastNorm = 1e-6;

// Records in the instance: knapsack, zero-half, clique, mixed-integer
// rounding, lift-and-project, Gomory.
int recordOf(int family)
{
    switch (family) {
    case MINLP_CUT_KNAPSACK: return 0;
    case MINLP_CUT_ZEROHALF: return 1;
    case MINLP_CUT_CLIQUE: return 2;
    case MINLP_CUT_MIR: return 3;
    case MINLP_CUT_LIFTPROJECT: return 4;
    case MINLP_CUT_GOMORY: return 5;
    default: return -1;
    }
}

// Remainders below kEps count as zero, which ends the loop despite rounding. For 6 and 4 the
// remainder is 2, then 0, and the result is 2. Callers pass only values of at least kEps, so the
// result is never zero.
double euclid(double a, double b)
{
    for (double r = std::fmod(a, b); r >= kEps; r = std::fmod(a, b)) {
        a = b;
        b = r;
    }
    return b;
}

// States of the per-solve word cut_sep_stats_ready.
constexpr int32_t kStatsStale = 0;  // the per-solve block was cleared since
constexpr int32_t kStatsClearing = 1;
constexpr int32_t kStatsReady = 2;

}  // namespace

CutSepStatsSet *cutSepStatsConstruct() { return static_cast<CutSepStatsSet *>(vrnCalloc(1, sizeof(CutSepStatsSet))); }

void cutSepStatsDestroy(CutSepStatsSet *set) { std::free(set); }

int cutsConstructInstance(VR_context *vc)
{
    if (vc->cut_sep_stats == nullptr) vc->cut_sep_stats = cutSepStatsConstruct();
    if (vc->cut_sep_stats != nullptr) return 0;
    vrnReportCreationFailure(vc->puts_callback, vc->puts_user_data);
    return VR_RC_OUT_OF_MEMORY;
}

void cutsReleaseInstance(VR_context *vc)
{
    cutSepStatsDestroy(vc->cut_sep_stats);
    vc->cut_sep_stats = nullptr;
}

// Two separate races are settled here: first which thread's set the instance keeps, then which
// thread clears it for this solve.
CutSepStatsSet *cutSepStatsSetOf(VR_context *options)
{
    std::atomic_ref<CutSepStatsSet *> held(options->cut_sep_stats);
    CutSepStatsSet *set = held.load(std::memory_order_acquire);
    if (set == nullptr) {
        // Several threads may meet here: one set is kept, the others freed.
        CutSepStatsSet *made = cutSepStatsConstruct();
        if (made == nullptr) throw VrnUnwind{VR_RC_OUT_OF_MEMORY};
        // When the exchange fails, it loads the winner's pointer into set, so both branches
        // continue with the same set.
        if (held.compare_exchange_strong(set, made, std::memory_order_acq_rel))
            set = made;
        else
            cutSepStatsDestroy(made);
    }
    std::atomic_ref<int32_t> ready(options->s.cut_sep_stats_ready);
    if (ready.load(std::memory_order_acquire) == kStatsReady) return set;
    int32_t stale = kStatsStale;
    // Only the thread that moves the word from stale to clearing resets the records. Its release
    // store pairs with the acquire loads of the others, which therefore see the zeroed records
    // before they start counting.
    if (ready.compare_exchange_strong(stale, kStatsClearing, std::memory_order_acq_rel)) {
        *set = CutSepStatsSet{};
        ready.store(kStatsReady, std::memory_order_release);
    } else {
        while (ready.load(std::memory_order_acquire) != kStatsReady) std::this_thread::yield();
    }
    return set;
}

CutSepStats *cutSepStatsOf(VR_context *options, int family)
{
    const int r = recordOf(family);
    return r < 0 ? nullptr : &cutSepStatsSetOf(options)->records[r];
}

void initializeSeparationData(VR_context *options, CutSepStats *r)
{
    r->root_cuts = 0;
    r->tree_cuts = 0;
    r->separation_calls = 0;
    r->skip_counter = 0;
    // An automatic factor of -1 starts as 0, which asks for no skipping yet.
    r->skip_limit = options->opt.mip_skipfactor == -1 ? 0 : options->opt.mip_skipfactor;
}

// The mean of |ub - a·x| / |a| over the pool. A cut with coefficients 3 and 4 and bound 10 lies 10
// / 5 = 2 from the origin. An empty pool gives -1, which no real distance can equal.
double averageEuclidianDistancePointFromCuts(const MinlpCutPoolType *pool, const double *x)
{
    const int32_t count = poolGetNumCuts(pool);
    if (count == 0) return -1.0;
    double sum = 0.0;
    for (int32_t k = 0; k < count; ++k) {
        double ax = 0.0, squares = 0.0;
        if (k < pool->num_filled)
            for (int32_t t = pool->term_starts[k]; t < pool->term_starts[k + 1]; ++t) {
                ax += pool->term_vals[t] * x[pool->term_vars[t]];
                squares += pool->term_vals[t] * pool->term_vals[t];
            }
        sum += std::fabs(pool->ubs[k] - ax) / std::fmax(std::sqrt(squares), kLeastNorm);
    }
    return sum / count;
}

// More fractional variables or closer cuts give a larger factor. An empty pool, a zero distance or
// no integer variables give the cap at once.
int computeSkipFactor(VR_context *vc, const MinlpCutPoolType *pool, const double *x)
{
    const double d = averageEuclidianDistancePointFromCuts(pool, x);
    const int32_t b = cutsCountIntegerVars(vc);
    if (d <= 0.0 || b < 1) return kMostSkipped;
    const int32_t c = cutsCountFractionalVars(vc, x);
    // With 30 fractional variables, distance 0.5 and 100 integer variables this is 30 / (15 * 0.5
    // * 2) = 2.
    const double q = std::fabs(std::ceil(c / (15.0 * d * std::log10(static_cast<double>(b)))));
    if (std::isnan(q)) return 0;  // 0/0: one integer variable, none fractional
    // The comparison precedes the cast, so an infinite or huge quotient is never converted to int.
    return q < kMostSkipped ? static_cast<int>(q) : kMostSkipped;
}

// Signs are ignored and a negligible value yields the other one: 0 and -6 give 6. Two negligible
// values give 1, so the result can serve as a divisor.
double gcdPair(double a, double b)
{
    a = std::fabs(a);
    b = std::fabs(b);
    if (a < kEps && b < kEps) return 1.0;
    if (a < kEps) return b;
    if (b < kEps) return a;
    return euclid(a, b);
}

// Folds the values pairwise, skipping negligible ones: 4, 0, 6 gives 4, then 2. With nothing left
// to fold the result is 1.
double findGCD(const double *values, int count)
{
    if (count <= 0) return 1.0;
    if (count == 1) {
        const double v = std::fabs(values[0]);
        return v < kEps ? 1.0 : v;
    }
    double g = 0.0;
    for (int i = 0; i < count; ++i) {
        const double v = std::fabs(values[i]);
        if (v < kEps) continue;
        // Zero marks that no value has been taken yet; euclid cannot bring it back, as both its
        // arguments are at least kEps.
        g = g == 0.0 ? v : euclid(g, v);
    }
    return g == 0.0 ? 1.0 : g;
}

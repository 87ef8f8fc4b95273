// Zero-half cuts at a node: the integral rows of the separation row list as
// an integer system, the {0,1/2} separator on it at the node's point, and
// the violated cuts into the node's pool.
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/context.h"
#include "core/util_compare.h"
#include "cuts/knapsack_internal.h"
#include "cuts/pool.h"
#include "cuts/separation.h"
#include "cuts/zerohalf.h"

namespace {

// Offers zero-half cuts for one node: it picks the rows that are integral and hold at the point,
// copies them as 32-bit data with rounded variable bounds, runs the {0,1/2} separator on that
// system and hands the resulting cuts to the pool. A skip counter in the cut statistics decides
// whether a call does any work, and the outcome of a working call sets the next limit when the
// skip factor is automatic. The row test has to precede the copy, because the copy rounds
// coefficients without checking them again.
constexpr double kNoBound = 1e9;
// Stands for an absent variable bound in the int32 data, where the parity code tests for it; it
// also caps the coefficients so that their conversion to int32 cannot overflow.
constexpr int kIntBound = 1000000000;
constexpr double kIntegralTol = 1e-15;
constexpr double kActivityTol = 2.220446049250313e-16;
constexpr int kMostSkipped = 32;
constexpr int kLateRows = 2000;

// Row r of the list as integer data: every coefficient integral within
// 1e-15 (taken at its nearest integer, within the 32-bit range) and on an
// integer or binary variable; the bounds absent, one-sided or equal.
bool integralRow(const VR_context *vc, const SeparationRows *rows, int r)
{
    const double lb = rows->lbs[r], ub = rows->ubs[r];
    // An equality needs an integral right-hand side: bounds 5 and 5 compare 5 with 5 and pass,
    // while 2.5 and 2.5 compare 3 with 2 and are refused, as is the range 3 to 4.
    const bool hasUp = ub < kNoBound, hasLo = lb > -kNoBound;
    if (!hasUp && !hasLo) return false;
    // Ranged rows are never used, equality rows are.
    if (hasUp && hasLo && static_cast<int64_t>(std::ceil(ub)) != static_cast<int64_t>(std::floor(lb))) return false;
    if (rows->nnz[r] <= 0) return false;
    for (int t = 0; t < rows->nnz[r]; ++t) {
        int32_t unused = 0;
        const double a = rows->vals[r][t];
        if (std::fabs(a) > kIntBound || isNumberIntegral(&unused, kIntegralTol, a) == 0) return false;
        // Without type data the type reads 0, so the row is refused.
        const int type = vc->var_types != nullptr ? vc->var_types[rows->vars[r][t]] : 0;
        if (type != 1 && type != 2) return false;
    }
    return true;
}

// Expects a row that integralRow has accepted. With 100 constraints and 5000 rows, rows 100 to
// 2999 are passed over, while rows 0 to 99 and 3000 to 4999 go on to the other tests.
bool usableAtPoint(VR_context *vc, SeparationRows *rows, int r, const double *x)
{
    // Of the rows behind the user's constraints (cuts), only the last 2000.
    if (rows->num_rows > vc->num_cons + kLateRows && r >= vc->num_cons && r < rows->num_rows - kLateRows)
        return false;
    if (filterConstraints(vc, rows, const_cast<double *>(x), r) == 0) return false;
    double activity = 0.0;
    for (int t = 0; t < rows->nnz[r]; ++t) {
        const int j = rows->vars[r][t];
        // A variable with neither bound has no weakening, and an odd coefficient on it would make
        // best_weakening give up; the row is refused whatever the parity of the coefficient.
        if (std::fabs(vc->app_xLoBnds[j]) > kNoBound && std::fabs(vc->app_xUpBnds[j]) > kNoBound) return false;
        // Uses the rounded coefficients, so the test below judges the same integer row that is
        // later copied into the system.
        activity += std::nearbyint(rows->vals[r][t]) * x[j];
    }
    // get_parity_ilp returns 1 for the whole system at the first row violated by more than 1e-6,
    // so a single violated row would cost the cuts of the others.
    return activity >= rows->lbs[r] - kActivityTol && activity <= rows->ubs[r] + kActivityTol;
}

// The same system and point give the same seed, on any run and thread.
uint64_t systemSeed(const ConstraintsIntArrays &set, const double *x, int n)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        // Values enter byte by byte, lowest first, by xor and multiplication, so their order
        // matters. The variable bounds are not mixed in: a change of bounds alone keeps the seed.
        for (int b = 0; b < 8; ++b) {
            h ^= (v >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    mix(static_cast<uint64_t>(set.num_rows));
    for (int t = 0; t < set.num_terms; ++t) {
        mix(static_cast<uint64_t>(set.vars[t]));
        mix(static_cast<uint64_t>(static_cast<int64_t>(set.coefs[t])));
    }
    for (int i = 0; i < set.num_rows; ++i) mix(static_cast<uint64_t>(static_cast<int64_t>(set.rhs[i])) ^ set.sense[i]);
    for (int j = 0; j < n; ++j) {
        uint64_t bits = 0;
        std::memcpy(&bits, &x[j], sizeof bits);
        mix(bits);
    }
    return h;
}

// The separator's cuts, as doubles, to the pool. Returns true when the
// separator gave a cut.
bool separate(VR_context *vc, VR_context *node, const double *x, MinlpCutPoolType *pool,
              const ConstraintsIntArrays &set, const int32_t *lower, const int32_t *upper)
{
    const int n = vc->num_vars;
    int ncuts = 0, terms = 0;
    int *cbeg = nullptr, *ccnt = nullptr, *cind = nullptr, *cval = nullptr, *crhs = nullptr;
    char *csense = nullptr;
    const int rc = sep_012_cut(node, set.num_rows, n, set.num_terms, set.starts, set.nnz, set.vars, set.coefs, lower,
                               upper, set.rhs, set.sense, x, systemSeed(set, x, n), &ncuts, &terms, &cbeg, &ccnt,
                               &cind, &cval, &crhs, &csense);
    // The returned arrays go into holders before the result code is tested, so the early return
    // and the rethrow below cover them too.
    CutsArray<int32_t> b, c, i, v, r;
    CutsArray<char> s;
    b.p = cbeg, c.p = ccnt, i.p = cind, v.p = cval, r.p = crhs, s.p = csense;
    if (rc != 1 || ncuts <= 0) return false;
    ConstraintsArrays cuts;
    initConstraintsArrayPointers(&cuts);
    try {
        allocConstraintsArrayPointers(node, &cuts, ncuts, terms, 0);
        for (int k = 0; k < ncuts; ++k) {
            // The pool receives at-most rows only: a 'G' cut 2x >= 3 is stored as -2x <= -3.
            const double sign = csense[k] == 'L' ? 1.0 : -1.0;
            cuts.nnz[k] = ccnt[k];
            cuts.starts[k] = cbeg[k];
            cuts.rhs[k] = sign * crhs[k];
            cuts.sense[k] = 'L';
            for (int t = cbeg[k]; t < cbeg[k] + ccnt[k]; ++t) {
                cuts.vars[t] = cind[t];
                cuts.coefs[t] = sign * cval[t];
            }
        }
        addCuts(vc, node, pool, MINLP_CUT_ZEROHALF, &cuts, const_cast<double *>(x));
    } catch (...) {
        freeConstraintsArrayPointers(&cuts);
        throw;
    }
    freeConstraintsArrayPointers(&cuts);
    return true;
}

}  // namespace

// The order matters: the activity test rounds coefficients and relies on integralRow having found
// them integral.
bool zeroHalfRowUsable(VR_context *vc, SeparationRows *rows, int r, const double *x)
{
    return integralRow(vc, rows, r) && usableAtPoint(vc, rows, r, x);
}

int VR_cuts_callback_zero_half(VR_context *vc, VR_context *node, const double *x, const double *, void *,
                               MinlpCutPoolType *pool, int no_separation, SeparationRows *rows, int forced)
{
    CutSepStats *stats = cutSepStatsOf(vc, MINLP_CUT_ZEROHALF);
    // With a limit of 32, the next 32 unforced calls return here and the 33rd does the work; a
    // nonzero forced overrides the wait.
    if (forced == 0 && stats->skip_counter < stats->skip_limit) {
        ++stats->skip_counter;
        return 0;
    }
    stats->skip_counter = 0;
    // With any other setting this function leaves skip_limit as it is.
    const bool automatic = vc->opt.mip_skipfactor == -1;
    auto noCut = [&]() {
        if (automatic) stats->skip_limit = kMostSkipped;
        return 0;
    };
    if (rows == nullptr || rows->num_rows <= 0) return noCut();
    // A relaxed addition is enough for a plain counter that orders no other data. Skipped calls
    // and calls without rows are not counted.
    std::atomic_ref<int32_t>(stats->separation_calls).fetch_add(1, std::memory_order_relaxed);

    CutsArray<int32_t> kept;
    cutsResize(node, &kept.p, rows->num_rows);
    int m = 0, terms = 0;
    for (int r = 0; r < rows->num_rows; ++r)
        if (zeroHalfRowUsable(vc, rows, r, x)) {
            kept.p[m++] = r;
            terms += rows->nnz[r];
        }
    if (m == 0) return noCut();

    const int n = vc->num_vars;
    CutsArray<int32_t> lower, upper;
    cutsResize(node, &lower.p, n > 0 ? n : 1);
    cutsResize(node, &upper.p, n > 0 ? n : 1);
    for (int j = 0; j < n; ++j) {
        const double lo = vc->app_xLoBnds[j], up = vc->app_xUpBnds[j];
        // Rounding outward only widens the domain, so the bounds stay valid for weakening: 0.5 to
        // 2.3 becomes 0 to 3.
        lower.p[j] = std::fabs(lo) > kNoBound ? -kIntBound : static_cast<int32_t>(std::floor(lo));
        upper.p[j] = std::fabs(up) > kNoBound ? kIntBound : static_cast<int32_t>(std::ceil(up));
    }
    ConstraintsIntArrays set;
    // Initialised before the try block, so that the handler can release the set even when its
    // allocation throws.
    initConstraintsIntArrayPointers(&set);
    bool gotCuts = false;
    try {
        allocConstraintsIntArrayPointers(node, &set, m, terms, 0);
        int at = 0;
        for (int k = 0; k < m; ++k) {
            const int r = kept.p[k];
            set.starts[k] = at;
            set.nnz[k] = rows->nnz[r];
            for (int t = 0; t < rows->nnz[r]; ++t, ++at) {
                set.vars[at] = rows->vars[r][t];
                set.coefs[at] = static_cast<int32_t>(std::nearbyint(rows->vals[r][t]));
            }
            // Right-hand sides rounded outward.
            const bool hasUp = rows->ubs[r] < kNoBound, hasLo = rows->lbs[r] > -kNoBound;
            // Two finite sides can only mean an equality here, since integralRow refused the other
            // two-sided rows.
            set.sense[k] = hasUp && hasLo ? 'E' : hasUp ? 'L' : 'G';
            set.rhs[k] = static_cast<int32_t>(hasUp ? std::ceil(rows->ubs[r]) : std::floor(rows->lbs[r]));
        }
        // With no_separation set the system is built but not separated, and the call then ends as
        // one without cuts.
        if (no_separation == 0) gotCuts = separate(vc, node, x, pool, set, lower.p, upper.p);
    } catch (...) {
        freeConstraintsIntArrayPointers(&set);
        throw;
    }
    freeConstraintsIntArrayPointers(&set);
    if (!gotCuts) return noCut();
    // Reached whenever the separator returned cuts, whether or not the pool kept them.
    if (automatic) stats->skip_limit = computeSkipFactor(vc, pool, x);
    return 0;
}

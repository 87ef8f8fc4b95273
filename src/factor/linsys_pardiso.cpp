// The PARDISO-style sparse direct solver (64-bit integers) as a back end of
// the linear-system interface. It takes the stored upper triangle by rows
// with the columns of each row in ascending order: structure time computes,
// once per structure, the permutation that sorts each row, so that every
// factorisation only places the values through it. Errors of the solver go
// through handlePardisoError: zero pivots and a singular diagonal come back
// as a pivot failure, memory errors unwind with VR_RC_OUT_OF_MEMORY and the
// rest with VR_RC_LINEAR_SOLVER_ERR.
#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "factor/linsys_backend.h"
#include "mkl_pardiso/mkl_pardiso.h"
#include "vorano.h"

namespace {

constexpr int kHandleLen = 64, kIparmLen = 64;
constexpr long long kMtype = -2, kOne = 1, kZero = 0;
constexpr long long kPhaseAnalyse = 11, kPhaseFactor = 22, kPhaseSolve = 33, kPhaseRelease = -1;
constexpr long long kOrderMinDegree = 0, kOrderNested = 2;

// iparm entries, one-based as documented.
enum Iparm : int {
    kIpNonDefault = 1,
    kIpOrdering = 2,
    kIpInexact = 4,
    kIpOverwrite = 6,
    kIpRefine = 8,
    kIpPerturb = 10,
    kIpScaling = 11,
    kIpMatching = 13,
    kIpPerturbed = 14,
    kIpFactorEntries = 18,
    kIpOps = 19,
    kIpRefinements = 20,
    kIpPivoting = 21,
    kIpNegative = 23,
    kIpParallelSolve = 25,
    kIpZeroPivots = 30,
    kIpCgsStop = 34,
    kIpOoc = 60,
};

// One solver handle with its parameters and last error.
struct Trial {
    void *pt[kHandleLen] = {};
    long long iparm[kIparmLen] = {};
    long long error = 0;
    bool live = false;  // the handle holds memory to release
};

struct PardisoState : VrnLinsysState {
    Trial sys;
    bool augmented = false;
    bool best = false;     // linsolver_ordering best: two trial analyses
    bool inexact = false;  // ls_inexact
    VrnLinsysRawCodes rawCodes;
    int64_t n = 0;
    // The sorted copy of the structure: row starts, columns, values and, per
    // entry of the sorted copy, the stored entry it takes its value from.
    int64_t *ia = nullptr;
    int64_t *ja = nullptr;
    int64_t *perm = nullptr;
    double *a = nullptr;
};

PardisoState *of(VrnLinsysState *s) { return static_cast<PardisoState *>(s); }
const PardisoState *of(const VrnLinsysState *s) { return static_cast<const PardisoState *>(s); }

long long &ip(Trial &t, int k) { return t.iparm[k - 1]; }
long long ip(const Trial &t, int k) { return t.iparm[k - 1]; }
long long *ll(int64_t *p) { return reinterpret_cast<long long *>(p); }

void call(PardisoState *st, Trial &t, long long phase, double *rhs = nullptr)
{
    const long long n = st->n;
    double x = 0.0;
    pardiso_64(t.pt, &kOne, &kOne, &kMtype, &phase, &n, st->a, ll(st->ia), ll(st->ja), nullptr, &kOne, t.iparm, &kZero,
               rhs, rhs != nullptr ? rhs : &x, &t.error);
}

// A nonzero error of a phase to the caller's hooks, with the pivot counts
// of a factorisation and the refinement steps of a solve.
void report(const PardisoState *st, const Trial &t, int32_t phase)
{
    vrnLinsysReportRaw(st->rawCodes, phase, t.error);
    VrnLinsysStatusWords w;
    w.code = VR_LINSOLVER_MKLPARDISO;
    w.phase = phase;
    w.status = t.error;
    if (phase == VRN_LS_PHASE_FACTOR) {
        w.zeroPivots = ip(t, kIpZeroPivots);
        w.perturbedPivots = ip(t, kIpPerturbed);
    }
    if (phase == VRN_LS_PHASE_SOLVE) w.refinements = ip(t, kIpRefinements);
    vrnLinsysReportWords(st->rawCodes, w);
}

void release(PardisoState *st, Trial &t)
{
    if (!t.live) return;
    call(st, t, kPhaseRelease);
    t.live = false;
}

// Iterations of the preconditioned CGS in inexact mode: 10 * the digits of
// the tolerance + 2, 32 without one, 12 for a tolerance of 1 or more.
long long inexactSetting(double tol)
{
    if (tol <= 0.0) return 32;
    if (tol >= 1.0) return 12;
    return 10 * (long long)std::ceil(-std::log10(tol)) + 2;
}

VrnLinsysState *create(VR_context *, const VrnLinsysSettings &set)
{
    PardisoState *st = vrnLinsysNewRecord<PardisoState>();
    if (st == nullptr) return nullptr;
    Trial &t = st->sys;
    ip(t, kIpNonDefault) = 1;
    ip(t, kIpOrdering) = set.ordering == VR_LINSOLVER_ORDERING_AMD ? kOrderMinDegree : kOrderNested;
    ip(t, kIpPerturb) = set.perturbExp;
    ip(t, kIpScaling) = set.scaling ? 1 : 0;
    ip(t, kIpMatching) = 1;
    ip(t, kIpOps) = 0;
    ip(t, kIpPivoting) = 3;
    ip(t, kIpParallelSolve) = 1;
    if (set.inexact) {
        ip(t, kIpInexact) = inexactSetting(set.inexactTol);
        ip(t, kIpCgsStop) = 1;
    }
    ip(t, kIpOoc) = set.outOfCore;
    st->augmented = set.linsysID == 0;
    st->best = set.ordering == VR_LINSOLVER_ORDERING_BEST;
    st->inexact = set.inexact;
    st->rawCodes = set.rawCodes;
    return st;
}

// Sorted copy of the structure: each row's columns ascending (a counting
// sort by column would need n scratch per row; rows are short, so an
// insertion sort of the row's entry numbers does it in place).
int structure(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m)
{
    PardisoState *st = of(state);
    release(st, st->sys);
    st->n = 0;
    vrn_malloc_long(vc, &st->ia, int64_t(m.n) + 1);
    vrn_malloc_long(vc, &st->ja, std::max<int64_t>(m.nnz, 1));
    vrn_malloc_long(vc, &st->perm, std::max<int64_t>(m.nnz, 1));
    vrn_malloc_double(vc, &st->a, std::max<int64_t>(m.nnz, 1));
    for (int32_t i = 0; i <= m.n; ++i) st->ia[i] = m.rowStart[i];
    for (int32_t i = 0; i < m.n; ++i) {
        const int64_t lo = m.rowStart[i] - 1, hi = m.rowStart[i + 1] - 1;
        for (int64_t k = lo; k < hi; ++k) {
            int64_t p = k;
            while (p > lo && m.cols[st->perm[p - 1]] > m.cols[k]) {
                st->perm[p] = st->perm[p - 1];
                --p;
            }
            st->perm[p] = k;
        }
        for (int64_t k = lo; k < hi; ++k) st->ja[k] = m.cols[st->perm[k]];
    }
    st->n = m.n;
    return VRN_LS_OK;
}

// The analysis of one trial with its own ordering, reporting its operation
// count.
void runTrial(PardisoState *st, Trial &trial, long long ordering)
{
    std::copy(st->sys.iparm, st->sys.iparm + kIparmLen, trial.iparm);
    ip(trial, kIpOps) = -1;
    ip(trial, kIpOrdering) = ordering;
    call(st, trial, kPhaseAnalyse);
    trial.live = true;
}

// Both orderings; the cheaper analysis becomes the system's handle.
void analyseBest(PardisoState *st)
{
    Trial amd, nested;
    runTrial(st, amd, kOrderMinDegree);
    runTrial(st, nested, kOrderNested);
    const bool amdWins =
        vrnLinsysAmdTrialWins(amd.error >= 0, double(ip(amd, kIpOps)), nested.error >= 0, double(ip(nested, kIpOps)));
    Trial &win = amdWins ? amd : nested;
    release(st, amdWins ? nested : amd);
    release(st, st->sys);
    st->sys = win;
    ip(st->sys, kIpOps) = 0;
}

int analyse(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m)
{
    PardisoState *st = of(state);
    for (int64_t k = 0; k < m.nnz; ++k) st->a[k] = m.values[st->perm[k]];
    Trial &t = st->sys;
    if (st->best) {
        analyseBest(st);
    } else {
        release(st, t);
        call(st, t, kPhaseAnalyse);
        t.live = true;
        if (t.error < 0) {
            // Once more with the other ordering.
            ip(t, kIpOrdering) = ip(t, kIpOrdering) == kOrderNested ? kOrderMinDegree : kOrderNested;
            release(st, t);
            call(st, t, kPhaseAnalyse);
            t.live = true;
        }
    }
    report(st, t, VRN_LS_PHASE_ANALYSE);
    handlePardisoError(vc, int(t.error));
    return t.error < 0 ? VRN_LS_ANALYSIS_FAILED : VRN_LS_OK;
}

int factor(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m, int32_t, VrnLinsysFactorInfo &fi)
{
    PardisoState *st = of(state);
    Trial &t = st->sys;
    for (int64_t k = 0; k < m.nnz; ++k) st->a[k] = m.values[st->perm[k]];
    // A stand-in that factorises exactly needs no deferral to the solve in
    // inexact mode: the factor (and its inertia) is of the current values.
    call(st, t, kPhaseFactor);
    report(st, t, VRN_LS_PHASE_FACTOR);
    handlePardisoError(vc, int(t.error));
    const bool zeroPivots = ip(t, kIpZeroPivots) > 0 || (st->augmented && ip(t, kIpPerturbed) > 0);
    fi.status = 0;
    fi.singular = false;
    fi.pivotFailure = zeroPivots || t.error != 0;
    fi.valid = t.error == 0;
    fi.negEigs = ip(t, kIpNegative);
    fi.perturbedPivots = ip(t, kIpPerturbed);
    fi.factorEntries = ip(t, kIpFactorEntries);
    return VRN_LS_OK;
}

int solve(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &, double *rhs)
{
    PardisoState *st = of(state);
    Trial &t = st->sys;
    ip(t, kIpOverwrite) = 1;
    ip(t, kIpRefine) = st->inexact ? 0 : 2;
    call(st, t, kPhaseSolve, rhs);
    report(st, t, VRN_LS_PHASE_SOLVE);
    handlePardisoError(vc, int(t.error));
    return VRN_LS_OK;
}

void destroy(VR_context *, VrnLinsysState *state)
{
    PardisoState *st = of(state);
    if (st == nullptr) return;
    release(st, st->sys);
    vrn_free_long(&st->ia);
    vrn_free_long(&st->ja);
    vrn_free_long(&st->perm);
    vrn_free_double(&st->a);
    vrnLinsysFreeRecord(st);
}

bool scalingOn(const VrnLinsysState *state) { return ip(of(state)->sys, kIpScaling) != 0; }

bool enableScaling(VrnLinsysState *state)
{
    ip(of(state)->sys, kIpScaling) = 1;
    return true;
}

// The KKT system's perturbation follows its pivot tolerance; the augmented
// system keeps 10^-12.
void setPerturbation(VrnLinsysState *state, double tol)
{
    PardisoState *st = of(state);
    if (st->augmented || !(tol > 0.0)) return;
    ip(st->sys, kIpPerturb) = (long long)std::ceil(-std::log10(tol));
}

bool inexact(const VrnLinsysState *state) { return of(state)->inexact; }

int32_t orderingUsed(const VrnLinsysState *state)
{
    const PardisoState *st = of(state);
    if (!st->sys.live) return -1;
    return ip(st->sys, kIpOrdering) == kOrderMinDegree ? VR_LINSOLVER_ORDERING_AMD : VR_LINSOLVER_ORDERING_METIS;
}

}  // namespace

const VrnLinsysBackEnd vrnLinsysPardiso = {
    .code = VR_LINSOLVER_MKLPARDISO,
    .name = "pardiso",
    .create = create,
    .structure = structure,
    .analyse = analyse,
    .factor = factor,
    .solve = solve,
    .destroy = destroy,
    .scalingOn = scalingOn,
    .enableScaling = enableScaling,
    .setPerturbation = setPerturbation,
    .inexact = inexact,
    .orderingUsed = orderingUsed,
};

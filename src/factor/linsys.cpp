// The dispatcher of the linear-system interface over the back-end table:
// the phase order, the stale-factor refusal, the invalid-factor marking, the
// caught unwinding and the mapping of the back ends' answers
// (factor/linsys_backend.h lists them). Nothing here knows a back end.
#include "factor/linsys.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "factor/linsys_backend.h"
#include "factor/stop_poll.h"

thread_local VrnFactorStopState g_vrnFactorStop;

void vrnFactorStopThrow() { throw VrnFactorStopped{}; }

namespace {

// One row per back end; a new back end adds its row here.
const VrnLinsysBackEnd *const kBackEnds[] = {
    &vrnLinsysMa27,
    &vrnLinsysMa57,
    &vrnLinsysCallback,
    &vrnLinsysPardiso,
    &vrnLinsysMa97,
    &vrnLinsysMa86,
};

// The row of `code` (1 is read as 4), or null when no back end serves it.
const VrnLinsysBackEnd *findBackEnd(int32_t code)
{
    if (code == VR_LINSOLVER_INTERNAL) code = VR_LINSOLVER_MA27;
    for (const VrnLinsysBackEnd *row : kBackEnds)
        if (row->code == code) return row;
    return nullptr;
}

}  // namespace

struct VrnLinsys {
    const VrnLinsysBackEnd *row = nullptr;
    VrnLinsysState *state = nullptr;
    VrnLinsysFactorInfo info;
    VrnLinsysStop stop;  // the caller's stop request, open while an entry runs
    // The sizes the structure was built for; -1 until a structure time
    // completes, so an interrupted one is done again by the next analysis.
    int32_t n = -1;
    int64_t nnz = -1;
    bool analysed = false;
    int32_t profiledID = -1;  // system whose profile counters the phases feed, -1 none
};

namespace {

// Runs an entry; the allocators' unwinding becomes a returned code (the
// unwinding has recorded it in the instance) and an invalid factor, the
// caller's stop request VRN_LS_INTERRUPTED (the entry that was analysing
// leaves `analysed` false, so the next factorisation analyses again).
template <class Body>
int guarded(VrnLinsys *ls, Body &&body)
{
    try {
        const VrnFactorStopScope scope(ls != nullptr ? ls->stop : VrnLinsysStop{});
        return body();
    } catch (const VrnUnwind &u) {
        if (ls != nullptr) ls->info.valid = false;
        return u.code;
    } catch (const VrnFactorStopped &) {
        if (ls != nullptr) ls->info.valid = false;
        return VRN_LS_INTERRUPTED;
    }
}

enum ProfiledPhase { kPhaseAnalyse = 0, kPhaseFactor = 1, kPhaseSolve = 2 };

// One phase call that reached the back end of a profiled system, counted
// while the option debug is 1. Solves may run beside one another on one
// factor, so the count is atomic.
void countPhase(VR_context *vc, const VrnLinsys *ls, ProfiledPhase phase)
{
    if (ls->profiledID < 0 || vc->opt.debug != VR_DEBUG_PROBLEM) return;
    int32_t *const counters[2][3] = {
        {&vc->s.num_aug_factors, &vc->s.num_aug_solves, &vc->s.num_aug_solves_b},
        {&vc->s.num_kkt_factors, &vc->s.num_kkt_solves, &vc->s.num_kkt_solves_b},
    };
    std::atomic_ref<int32_t>(*counters[ls->profiledID == 1 ? 1 : 0][phase]).fetch_add(1, std::memory_order_relaxed);
}

// What a back end answered, as the interface reports it.
int mapped(VR_context *vc, VrnLinsys *ls, int rc)
{
    if (rc == VRN_LS_OK || rc == VRN_LS_DECLINED || rc == VRN_LS_ANALYSIS_FAILED || rc == VRN_LS_TOO_LARGE)
        return rc;
    if (rc == VRN_LS_INTERRUPTED) {
        ls->info.valid = false;
        return rc;
    }
    if (rc != VR_RC_OUT_OF_MEMORY && rc != VR_RC_LINEAR_SOLVER_ERR) {
        vrn_printf(vc, "ERROR: Fatal failure from linear solver %s (status %d).\n", ls->row->name, rc);
        rc = VR_RC_LINEAR_SOLVER_ERR;
    }
    ls->info.valid = false;
    vc->s.return_code = rc;
    return rc;
}

}  // namespace

VrnLinsysState *vrnLinsysStateOf(VrnLinsys *ls, const VrnLinsysBackEnd &row)
{
    return ls != nullptr && ls->row == &row ? ls->state : nullptr;
}

const VrnLinsysState *vrnLinsysStateOf(const VrnLinsys *ls, const VrnLinsysBackEnd &row)
{
    return ls != nullptr && ls->row == &row ? ls->state : nullptr;
}

int32_t vrnLinsysResolve(int32_t linsolverUsed, bool callbackRegistered, bool augmented, int64_t varsPlusCons)
{
    if (callbackRegistered) return VRN_LS_CALLBACK;
    if (linsolverUsed == VR_LINSOLVER_HYBRID)
        return augmented && varsPlusCons <= 9999 ? VR_LINSOLVER_MA27 : VR_LINSOLVER_MA57;
    if (linsolverUsed == VR_LINSOLVER_INTERNAL) return VR_LINSOLVER_MA27;
    return linsolverUsed;
}

int vrnLinsysConstruct(VR_context *vc, int32_t code, const VrnLinsysSettings &settings, VrnLinsys **out)
{
    *out = nullptr;
    const VrnLinsysBackEnd *row = findBackEnd(code);
    if (row == nullptr) {
        vrn_printf(vc, "ERROR: Linear solver %d is not available for the barrier systems.\n", code);
        return VR_RC_LINEAR_SOLVER_ERR;
    }
    VrnLinsys *ls = vrnLinsysNewRecord<VrnLinsys>();
    VrnLinsysState *state = ls != nullptr ? row->create(vc, settings) : nullptr;
    if (ls == nullptr || state == nullptr) {
        vrnLinsysFreeRecord(ls);
        if (vc->opt.outlev > 0) vrn_printf(vc, "ERROR: Not enough memory.\n");
        vc->s.return_code = VR_RC_OUT_OF_MEMORY;
        return VR_RC_OUT_OF_MEMORY;
    }
    ls->row = row;
    ls->state = state;
    ls->stop = settings.stop;
    ls->profiledID = settings.profiled ? settings.linsysID : -1;
    *out = ls;
    return VRN_LS_OK;
}

void vrnLinsysDestroy(VR_context *vc, VrnLinsys **lsp)
{
    if (lsp == nullptr || *lsp == nullptr) return;
    VrnLinsys *ls = *lsp;
    ls->row->destroy(vc, ls->state);
    vrnLinsysFreeRecord(ls);
    *lsp = nullptr;
}

int32_t vrnLinsysCode(const VrnLinsys *ls) { return ls->row->code; }
const char *vrnLinsysName(const VrnLinsys *ls) { return ls->row->name; }
const VrnLinsysFactorInfo &vrnLinsysInfo(const VrnLinsys *ls) { return ls->info; }

double vrnLinsysPivotThreshold(const VrnLinsys *ls)
{
    return ls->row->pivotThreshold != nullptr ? ls->row->pivotThreshold(ls->state) : 0.0;
}

void vrnLinsysSetPivotThreshold(VrnLinsys *ls, double value)
{
    if (ls->row->setPivotThreshold != nullptr) ls->row->setPivotThreshold(ls->state, value);
}

void vrnLinsysSetZeroPivotTol(VrnLinsys *ls, double value)
{
    if (ls->row->setZeroPivotTol != nullptr) ls->row->setZeroPivotTol(ls->state, value);
}

bool vrnLinsysPivotingOff(const VrnLinsys *ls)
{
    return ls->row->pivotingOff != nullptr && ls->row->pivotingOff(ls->state);
}

void vrnLinsysEnablePivoting(VrnLinsys *ls)
{
    if (ls->row->enablePivoting != nullptr && ls->row->enablePivoting(ls->state)) ls->analysed = false;
}

bool vrnLinsysScalingOn(const VrnLinsys *ls) { return ls->row->scalingOn != nullptr && ls->row->scalingOn(ls->state); }

void vrnLinsysEnableScaling(VrnLinsys *ls)
{
    if (ls->row->enableScaling != nullptr && ls->row->enableScaling(ls->state)) ls->analysed = false;
}

void vrnLinsysSetPerturbation(VrnLinsys *ls, double tol)
{
    if (ls->row->setPerturbation != nullptr) ls->row->setPerturbation(ls->state, tol);
}

bool vrnLinsysInexact(const VrnLinsys *ls) { return ls->row->inexact != nullptr && ls->row->inexact(ls->state); }

int32_t vrnLinsysOrderingUsed(const VrnLinsys *ls)
{
    return ls->row->orderingUsed != nullptr ? ls->row->orderingUsed(ls->state) : -1;
}

int vrnLinsysPivotMagnitudes(const VrnLinsys *ls, const VrnLinsysMatrix &m, double *magnitude)
{
    if (ls == nullptr) return VRN_LS_NO_FACTOR;
    if (ls->row->pivotMagnitudes == nullptr) return VRN_LS_NOT_OFFERED;
    if (!ls->info.valid) return VRN_LS_NO_FACTOR;
    return ls->row->pivotMagnitudes(ls->state, m.n, magnitude);
}

void vrnLinsysProfileAs(VrnLinsys *ls, int32_t linsysID)
{
    if (ls != nullptr && ls->profiledID >= 0) ls->profiledID = linsysID;
}

void vrnLinsysInvalidate(VrnLinsys *ls)
{
    if (ls != nullptr) ls->info.valid = false;
}

int vrnLinsysInit(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m)
{
    return guarded(ls, [&]() -> int {
        ls->info = VrnLinsysFactorInfo{};
        ls->analysed = false;
        ls->n = -1;
        ls->nnz = -1;
        const int rc = mapped(vc, ls, ls->row->structure(vc, ls->state, m));
        if (rc == VRN_LS_OK) {
            ls->n = m.n;
            ls->nnz = m.nnz;
        }
        return rc;
    });
}

namespace {

// An analysis of m, run by `body` once the structure is in place.
template <class Body>
int analyseWith(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m, Body &&body)
{
    return guarded(ls, [&]() -> int {
        ls->info.valid = false;
        ls->analysed = false;
        if (m.n != ls->n || m.nnz != ls->nnz) {
            const int rc = vrnLinsysInit(vc, ls, m);
            if (rc != VRN_LS_OK) return rc;
        }
        countPhase(vc, ls, kPhaseAnalyse);
        const int rc = mapped(vc, ls, body());
        if (rc == VRN_LS_OK) {
            ls->analysed = true;
            ++ls->info.analyses;
        }
        return rc;
    });
}

}  // namespace

int vrnLinsysAnalyse(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m)
{
    return analyseWith(vc, ls, m, [&] { return ls->row->analyse(vc, ls->state, m); });
}

int vrnLinsysAnalyseLike(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m, const VrnLinsys *from,
                         const VrnLinsysMatrix &fromMatrix)
{
    if (from == nullptr || from == ls || !from->analysed || from->row != ls->row || ls->row->adoptAnalysis == nullptr)
        return vrnLinsysAnalyse(vc, ls, m);
    return analyseWith(vc, ls, m, [&] {
        const int rc = ls->row->adoptAnalysis(vc, ls->state, from->state, m, fromMatrix);
        return rc == VRN_LS_DECLINED ? ls->row->analyse(vc, ls->state, m) : rc;
    });
}

int vrnLinsysFactor(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m, int32_t negEigLimit)
{
    return guarded(ls, [&]() -> int {
        ls->info.valid = false;
        ls->info.singular = ls->info.pivotFailure = ls->info.signChange = false;
        ls->info.perturbedPivots = 0;
        if (!ls->analysed || m.n != ls->n || m.nnz != ls->nnz) {
            const int rc = vrnLinsysAnalyse(vc, ls, m);
            if (rc != VRN_LS_OK) return rc;
        }
        ++ls->info.factorisations;
        countPhase(vc, ls, kPhaseFactor);
        return mapped(vc, ls, ls->row->factor(vc, ls->state, m, negEigLimit, ls->info));
    });
}

bool vrnLinsysConcurrentSolves(const VrnLinsys *ls)
{
    return ls != nullptr && ls->row->solveShared != nullptr && ls->row->sharedSolveWork != nullptr;
}

void vrnLinsysSharedSolveWork(const VrnLinsys *ls, int64_t *reals, int64_t *ints)
{
    *reals = 1;
    *ints = 1;
    if (!vrnLinsysConcurrentSolves(ls)) return;
    ls->row->sharedSolveWork(ls->state, reals, ints);
    *reals = std::max<int64_t>(*reals, 1);
    *ints = std::max<int64_t>(*ints, 1);
}

int vrnLinsysSolveShared(VR_context *vc, const VrnLinsys *ls, const VrnLinsysMatrix &m, double *rhs, double *reals,
                         int64_t *ints)
{
    if (!vrnLinsysConcurrentSolves(ls) || !ls->info.valid || m.n != ls->n || m.nnz != ls->nnz)
        return VRN_LS_NO_FACTOR;
    int rc = VRN_LS_NO_FACTOR;
    // Nothing may leave a concurrent solve by an exception.
    countPhase(vc, ls, kPhaseSolve);
    try {
        rc = ls->row->solveShared(vc, ls->state, m, rhs, reals, ints);
    } catch (...) {
        rc = VRN_LS_NO_FACTOR;
    }
    for (int32_t i = 0; i < m.n; ++i)
        if (!std::isfinite(rhs[i])) rhs[i] = 0.0;
    return rc == VRN_LS_OK ? VRN_LS_OK : VRN_LS_NO_FACTOR;
}

int vrnLinsysSolve(VR_context *vc, VrnLinsys *ls, const VrnLinsysMatrix &m, double *rhs)
{
    if (ls == nullptr || !ls->info.valid || m.n != ls->n || m.nnz != ls->nnz) return VRN_LS_NO_FACTOR;
    countPhase(vc, ls, kPhaseSolve);
    const int rc = guarded(ls, [&]() -> int { return mapped(vc, ls, ls->row->solve(vc, ls->state, m, rhs)); });
    for (int32_t i = 0; i < m.n; ++i)
        if (!std::isfinite(rhs[i])) rhs[i] = 0.0;
    return rc;
}

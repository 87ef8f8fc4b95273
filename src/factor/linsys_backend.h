// The back ends behind the linear-system interface (factor/linsys.h), one
// table row each. A back end is one file, linsys_<name>.cpp, that defines its
// row and its own state record; the dispatcher (linsys.cpp) lists the rows
// and does what all back ends share:
//   - finds the row of a code and refuses a code without one;
//   - runs the phases in order: structure time again when the sizes change,
//     analysis again when it is due, and no solve without a valid factor of
//     the current values;
//   - marks the factor invalid before every analysis and factorisation and
//     whenever a phase fails;
//   - catches the allocators' unwinding (VR_RC_OUT_OF_MEMORY returned);
//   - opens the caller's stop request (factor/stop_poll.h) around every
//     entry and turns a stop into VRN_LS_INTERRUPTED;
//   - maps what a back end answers: VRN_LS_OK, VRN_LS_DECLINED,
//     VRN_LS_ANALYSIS_FAILED, VRN_LS_INTERRUPTED and VRN_LS_TOO_LARGE pass; VR_RC_OUT_OF_MEMORY and
//     VR_RC_LINEAR_SOLVER_ERR are fatal and become the instance's return
//     code; anything else a back end answers is fatal as
//     VR_RC_LINEAR_SOLVER_ERR;
//   - replaces non-finite solution entries by 0.
// Adding a back end is adding its file and its row in kBackEnds.
//
// Only this folder includes this header.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "factor/linsys.h"

// Base of every back end's state record; each back end derives its own and
// casts back in its entries.
struct VrnLinsysState {};

// One back end. The phase entries take the state `create` returned; every
// entry may unwind through the allocators (the dispatcher catches it), and
// the state must then still be destroyable and ready for the phase to run
// again.
struct VrnLinsysBackEnd {
    int32_t code;      // the solver code of the row (VrnLinsysCode)
    const char *name;  // a short lower-case name for messages and tests
    // A new state with the controls of `settings`; null when out of memory
    // (allocates with vrnLinsysNewRecord only, never unwinds).
    VrnLinsysState *(*create)(VR_context *vc, const VrnLinsysSettings &settings);
    // Structure time: the dimension and entry count of m are known (the
    // values are not); sizes the work arrays. VRN_LS_OK or a fatal code.
    int (*structure)(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m);
    // Analysis of the pattern of m: VRN_LS_OK, VRN_LS_DECLINED (the system is
    // handed back), VRN_LS_ANALYSIS_FAILED or a fatal code.
    int (*analyse)(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m);
    // Numerical factorisation of m.values with at most negEigLimit negative
    // pivots where the back end can stop early. Fills valid, status,
    // singular, pivotFailure, signChange, negEigs, signChanges and
    // perturbedPivots of info
    // (the dispatcher has cleared the flags). VRN_LS_OK or a fatal code.
    int (*factor)(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m, int32_t negEigLimit,
                  VrnLinsysFactorInfo &info);
    // Solves with the factor in place: rhs[m.n] becomes the solution.
    // VRN_LS_OK or a fatal code.
    int (*solve)(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m, double *rhs);
    // Releases everything the state holds and the state itself; never
    // unwinds. Accepts a state whose structure time never ran or was cut
    // short.
    void (*destroy)(VR_context *vc, VrnLinsysState *state);

    // Controls between factorisations; null where the back end has none
    // (the interface then reads 0 / false and ignores the change).
    double (*pivotThreshold)(const VrnLinsysState *state) = nullptr;
    void (*setPivotThreshold)(VrnLinsysState *state, double value) = nullptr;
    void (*setZeroPivotTol)(VrnLinsysState *state, double value) = nullptr;
    bool (*pivotingOff)(const VrnLinsysState *state) = nullptr;
    // Switches threshold pivoting on; true when the next factorisation must
    // analyse again.
    bool (*enablePivoting)(VrnLinsysState *state) = nullptr;
    bool (*scalingOn)(const VrnLinsysState *state) = nullptr;
    // Switches scaling on; true when the next factorisation must analyse again.
    bool (*enableScaling)(VrnLinsysState *state) = nullptr;
    void (*setPerturbation)(VrnLinsysState *state, double tol) = nullptr;
    bool (*inexact)(const VrnLinsysState *state) = nullptr;
    // The fill-in ordering the last analysis used (VR_LINSOLVER_ORDERING_AMD
    // or _METIS), or -1 before one; the outside back ends only.
    int32_t (*orderingUsed)(const VrnLinsysState *state) = nullptr;
    // Solves that may run beside one another on the same factor: the work
    // one such solve needs of its own for the current factor, and the solve
    // with that work, which reads the state and writes only rhs and the
    // work (no printing, no instance word). Null where the back end keeps
    // solve state of its own; its solves then run one at a time.
    void (*sharedSolveWork)(const VrnLinsysState *state, int64_t *reals, int64_t *ints) = nullptr;
    int (*solveShared)(VR_context *vc, const VrnLinsysState *state, const VrnLinsysMatrix &m, double *rhs,
                       double *reals, int64_t *ints) = nullptr;
    // In place of an analysis of m: the state takes the analysis another
    // state of the same back end holds, when that one was of fromMatrix and
    // fromMatrix has m's structure. VRN_LS_OK when taken (as analyse would
    // end), VRN_LS_DECLINED with nothing changed when it cannot be, or a
    // fatal code. Null: never taken.
    int (*adoptAnalysis)(VR_context *vc, VrnLinsysState *state, const VrnLinsysState *from, const VrnLinsysMatrix &m,
                         const VrnLinsysMatrix &fromMatrix) = nullptr;
    // The pivot magnitudes of the current factor (vrnLinsysPivotMagnitudes):
    // magnitude [n] per 0-based matrix row; VRN_LS_OK, or VRN_LS_NO_FACTOR
    // when the state holds no factor of its own. Null where the back end
    // cannot read its pivots (the interface then answers
    // VRN_LS_NOT_OFFERED).
    int (*pivotMagnitudes)(const VrnLinsysState *state, int32_t n, double *magnitude) = nullptr;
};

// Hands a nonzero raw status word of a back end to the caller's hook.
inline void vrnLinsysReportRaw(const VrnLinsysRawCodes &hook, int32_t phase, int64_t code)
{
    if (code != 0 && hook.nonzero != nullptr) hook.nonzero(hook.data, phase, code);
}

// Hands a phase's status words to the caller's hook when the status is
// nonzero.
inline void vrnLinsysReportWords(const VrnLinsysRawCodes &hook, const VrnLinsysStatusWords &w)
{
    if (w.status != 0 && hook.words != nullptr) hook.words(hook.data, w);
}

// The same for a back end whose status is the only word.
inline void vrnLinsysReportStatus(const VrnLinsysRawCodes &hook, int32_t code, int32_t phase, int64_t status)
{
    VrnLinsysStatusWords w;
    w.code = code;
    w.phase = phase;
    w.status = status;
    vrnLinsysReportWords(hook, w);
}

// The rows, each defined in its back end's file.
extern const VrnLinsysBackEnd vrnLinsysMa27;
extern const VrnLinsysBackEnd vrnLinsysMa57;
extern const VrnLinsysBackEnd vrnLinsysCallback;
extern const VrnLinsysBackEnd vrnLinsysPardiso;
extern const VrnLinsysBackEnd vrnLinsysMa97;
extern const VrnLinsysBackEnd vrnLinsysMa86;

// The state of ls when its back end is `row`, else null (test seams of a
// back end reach their own state through it).
VrnLinsysState *vrnLinsysStateOf(VrnLinsys *ls, const VrnLinsysBackEnd &row);
const VrnLinsysState *vrnLinsysStateOf(const VrnLinsys *ls, const VrnLinsysBackEnd &row);

// A zero-filled, constructed record (a back end's state, the system);
// null when out of memory (counted by the allocation test seam, never
// unwinds).
template <class State>
State *vrnLinsysNewRecord()
{
    void *block = vrnCalloc(1, sizeof(State));
    return block != nullptr ? new (block) State() : nullptr;
}

// Destroys and frees a record made by vrnLinsysNewRecord (null accepted).
template <class State>
void vrnLinsysFreeRecord(State *state)
{
    if (state == nullptr) return;
    state->~State();
    std::free(state);
}

// Space rules the factorising back ends share.
namespace linsys_space {

// need + need / ls_growth_div (4 when unset), and always more than `old`.
inline int64_t grown(const VR_context *vc, int64_t need, int64_t old)
{
    const int64_t div = vc->s.ls_growth_div >= 1 ? vc->s.ls_growth_div : 4;
    return std::max(need + need / div, old + 1);
}

// Starting lengths of the factor storage: with e = 3n + 2nnz + 1 the real
// array holds max(e, 100000) and the integer one max(e + e/2, 100000).
inline constexpr int64_t kStartMinimum = 100000;
inline void startLengths(int64_t n, int64_t nnz, int64_t &lint, int64_t &lreal)
{
    const int64_t e = 3 * n + 2 * nnz + 1;
    lreal = std::max<int64_t>(e, kStartMinimum);
    lint = std::max<int64_t>(e + e / 2, kStartMinimum);
}

// Whether the 32-bit column starts of codes 7 and 8 can address the
// matrix (one-based: the last start is nnz + 1).
inline bool fitsInt32Starts(const VrnLinsysMatrix &m) { return m.nnz < int64_t(INT32_MAX); }

// The one-based row of every entry, from the row starts.
inline void rowsFromStarts(const VrnLinsysMatrix &m, int32_t *rows)
{
    for (int32_t i = 0; i < m.n; ++i)
        for (int64_t k = m.rowStart[i] - 1; k < m.rowStart[i + 1] - 1; ++k) rows[k] = i + 1;
}

}  // namespace linsys_space

// The best-ordering trials keep the analysis with fewer forecast
// operations; on a tie the nested-dissection trial wins, and a trial whose
// analysis failed never wins over one that succeeded. True: the AMD trial.
inline bool vrnLinsysAmdTrialWins(bool amdOk, double amdFlops, bool ndOk, double ndFlops)
{
    if (!amdOk) return false;
    return !ndOk || amdFlops < ndFlops;
}

// The controls of a back end whose state keeps a control record `control`
// with a relative pivot threshold `u` and a `scaling` switch that takes
// effect at the next factorisation (the MA97 and MA86 forms).
template <class State>
struct VrnLinsysThresholdControls {
    static const State *of(const VrnLinsysState *s) { return static_cast<const State *>(s); }
    static State *of(VrnLinsysState *s) { return static_cast<State *>(s); }
    static double pivotThreshold(const VrnLinsysState *s) { return of(s)->control.u; }
    static void setPivotThreshold(VrnLinsysState *s, double value) { of(s)->control.u = value; }
    static bool scalingOn(const VrnLinsysState *s) { return of(s)->control.scaling > 0; }
    // No new analysis is needed.
    static bool enableScaling(VrnLinsysState *s)
    {
        of(s)->control.scaling = 1;
        return false;
    }
};

// Test seam: the fill-in ordering of the last analysis of an outside back
// end (VR_LINSOLVER_ORDERING_AMD or _METIS); -1 for the others.
int32_t vrnLinsysOrderingUsed(const VrnLinsys *ls);

// Test seams of the MA57 form (linsys_ma57.cpp): its factor spaces as if
// only `lfact` reals and `lifact` integers had been given (a value of 0 or
// one above the present length leaves that space alone); the factorisation
// grows them from there when it runs short. vrnLinsysMa57Space reads the
// present lengths. Both do nothing for another back end.
void vrnLinsysTestLimitMa57Space(VrnLinsys *ls, int64_t lfact, int64_t lifact);
// The same cut below the lengths the compression-free forecasts gave, which
// stay: a factorisation that runs short below them is moved up to them.
void vrnLinsysTestCutMa57Space(VrnLinsys *ls, int64_t lfact, int64_t lifact);
void vrnLinsysMa57Space(const VrnLinsys *ls, int64_t *lfact, int64_t *lifact);

// Test seam of the MA57 form: the factorisations asked for in this process
// so far, and besides them the repeats that made again a factor another
// system had overwritten in a shared block (vrnLinsysShareFactorStorage).
void vrnLinsysMa57Counts(int64_t *factorisations, int64_t *repeats);
// Test seam of the MA57 form: whether a and b hold one KEEP
// (vrnLinsysAnalyseLike).
bool vrnLinsysMa57SharesAnalysis(const VrnLinsys *a, const VrnLinsys *b);

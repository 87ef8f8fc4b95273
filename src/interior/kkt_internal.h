// What the files of the KKT system share.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/context.h"
#include "core/timers.h"
#include "factor/linsys.h"
#include "interior/barrier_debug.h"
#include "interior/barrier_work.h"

namespace kktimpl {

// Wall-clock slots of the KKT phases, timed at debug level 1.
enum KktTimerSlot : int {
    kTimerAnalyse = BAR_PROF_KKT_ANALYSE,
    kTimerFactor = BAR_PROF_KKT_FACTOR,
    kTimerSolve = BAR_PROF_KKT_SOLVE,
    kTimerForm = BAR_PROF_KKT_FORM,
};

using DebugTimer = BarrierProfileTimer;

// The low-memory storage holds the augmented matrix at times: its phases
// are profiled as the augmented system's then (slots 14 to 16, linsysID 0).
inline int phaseSlot(const BarrierWork *w, int kktSlot) { return w->kkt.holdsAug ? kktSlot - 3 : kktSlot; }
inline void profileHeldSystem(BarrierWork *w) { vrnLinsysProfileAs(w->kkt.solver, w->kkt.holdsAug ? 0 : 1); }

enum class RowKind { Eq, Ineq, ConeOrAux, Fixed, Bound };

RowKind rowKind(const BarrierWork *w, int32_t r);
inline int32_t firstBoundRow(const BarrierWork *w) { return w->numRows + w->numExtraRows; }
// Rows of the barrier problem stored in the matrix of the current form.
int32_t keptRows(const BarrierWork *w);
// Position of row r among the stored rows, -1 when the form eliminates it.
int32_t keptPosition(const BarrierWork *w, int32_t r);
// Diagonal slots, read off the row starts: each row of the x block starts
// with its variable's diagonal and each kept row with its own, since the
// structure is laid out in that order. The slot of row r is -1 where the
// form eliminates the row or the row has no diagonal (cone rows).
inline int64_t xDiagSlot(const BarrierWork *w, int32_t i) { return w->kkt.rowStart[i] - 1; }
int64_t rowDiagSlot(const BarrierWork *w, int32_t r);
// Weight of slack-type primal variable p: its slack weight sigma, or 1 when
// the storage carries the augmented system.
double slackWeight(const BarrierWork *w, int32_t p);
// The slack coefficient of row r in the barrier Jacobian (0 without one).
double slackCoef(const BarrierWork *w, int32_t r);
// Bound row j keeps no regularisation (its variable's bounds are honoured).
bool boundUnregularised(const VR_context *vc, const BarrierWork *w, int32_t j);
VrnLinsysMatrix matrixOf(const BarrierWork *w);
// Replaces the back end by one of `code` on the present structure.
void useSolver(VR_context *vc, BarrierWork *w, int32_t code);

// The vectors of one solve: the saved primal right-hand side [dim] and
// three of kkt.dim (compact right-hand side, best refinement iterate,
// back-solve). They are the augmented system's solve work while that
// system exists and is long enough (a KKT solve never runs during one of
// its solves), else the storage's own, made by barrierKKTalloc (or here,
// should the augmented system have gone since).
struct SolveScratch {
    double *saved = nullptr, *compact = nullptr, *best = nullptr, *back = nullptr;
};
SolveScratch solveScratch(VR_context *vc, BarrierWork *w);
// The saved right-hand sides of the eliminated rows, one per weight of
// kkt.elimDiag: written and read within one solve, so, like the scratch,
// the augmented system's while it is long enough, else kkt.elimRhs.
inline int64_t elimLength(const BarrierWork *w)
{
    return std::max(w->kkt.form == BAR_FORM_INEQS ? w->numConsTotal : w->numExtraVars, 1);
}
double *elimRhsWork(VR_context *vc, BarrierWork *w);

}  // namespace kktimpl

// Pieces shared by the evaluation wrappers (eval/eval_*.cpp,
// eval/findiff_*.cpp): the rule that serialises user routines, the
// counters, and the feasibility-subproblem record.
#pragma once

#include <cstdint>

#include "core/context.h"

struct EvalWrapperType;
struct VRCB;
struct VRMOD;

namespace vrneval {

// 1 when the user's routines must run one at a time: concurrent_evals 0
// and the top instance runs more than one thread or a mixed-integer solve.
bool serialiseEvals(const VR_context *vc);

// Runs a callback-record evaluation, inside the critical section `evals`
// when serialiseEvals says so. An unwind raised inside (allocation failure)
// leaves the section first and is raised again outside it.
int runUserEval(VR_context *vc, int (*body)(void *), void *arg);
template <class F>
int runUserEval(VR_context *vc, F &&f)
{
    return runUserEval(vc, [](void *p) { return (*static_cast<F *>(p))(); }, &f);
}

// Seconds of a wall clock, for timing that may run on several threads.
double wallSeconds();

// Under `counts_and_timer`: adds `seconds` to wall slot `slot` (when slot is
// 0 or more), refreshes slot 5 and adds the counts.
void countEval(VR_context *vc, int slot, double seconds, int32_t fc, int32_t fcCalls, int32_t ga);

// Slot 5 := slots 2 + 3 + 4 (without lock).
void refreshEvalTime(VR_context *vc);

// The feasibility-subproblem record of vc, or null when vc is not a kind 8
// or 9 subproblem or has no record.
const EvalWrapperType *feasWrapper(const VR_context *vc, void *userParams);

// The instance and model whose callback records evaluate vc's problem: the
// parent's for a transformed-model child (eval.h, ModelWrapperType), else
// vc's own. recordOf gives the record of that model at cb's list position.
struct RoutineOwner {
    VR_context *vc;
    VRMOD *model;
};
RoutineOwner routineOwner(VR_context *vc);
VRCB *recordOf(VR_context *vc, VRCB *cb);

// Whether the evaluation limit maxfevals applies to this instance.
bool evalLimitApplies(const VR_context *vc);
// The code of a reached evaluation limit (-402 feasible iterate, -412
// not), or 0. The count must already include the evaluation.
int evalLimitCode(const VR_context *vc);

// Result mapping of the function evaluations; `label` names the routine in
// the messages. Returns 0 for a result >= 0, else the result.
int mapFCResult(VR_context *vc, int rc, const char *label);

}  // namespace vrneval

// The states of MINLPrun that take the serial methods from the start point
// to the chosen method (tree, root relaxation, root cuts, the integral-root
// shortcut, the heuristics) and the method build and solve. Private to the
// run record's files.
#pragma once

#include <climits>

#include "mip/mip_run.h"

// The eleven arguments of MINLPrun, passed on to every state.
struct MinlpRunArgs {
    double *x, *lambda;
    int evalStatus;
    double *obj, *c, *objGrad, *jac, *hess, *hessVector;
    void *userParams;
};

// What a state answers when the machine goes on with the state it set;
// every other value is what MINLPrun returns.
inline constexpr int kMinlpGoOn = INT_MIN;

int minlpRootSetup(MinlpType *run, const MinlpRunArgs &a);       // state 3
int minlpRootSolve(MinlpType *run, const MinlpRunArgs &a);       // state 4
int minlpRootFixedSetup(MinlpType *run, const MinlpRunArgs &a);  // state 5
int minlpRootFixedSolve(MinlpType *run, const MinlpRunArgs &a);  // state 6
int minlpHeuristics(MinlpType *run, const MinlpRunArgs &a);      // state 7
int minlpBuildMethod(MinlpType *run, const MinlpRunArgs &a);     // state 8
int minlpSolveMethod(MinlpType *run, const MinlpRunArgs &a);     // state 9

// Debug timers of the root work: they run only with mip_debug 1.
void minlpDebugTimers(const MinlpType *run, bool start, int slotA, int slotB);

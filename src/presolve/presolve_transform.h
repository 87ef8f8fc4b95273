// The maps around every evaluation: the presolved iterate into application
// terms before the evaluation wrappers run (presolveUntransform), and their
// results into the presolved, minimising, scaled arrays afterwards
// (presolveTransform). Both branch on eval_state and work whether or not the
// presolve removed anything; `presolve` is the instance's record or null.
#pragma once

#include <cstdint>

struct VR_context;
struct Presolve;
struct VrnSpaceMap;

void presolveUntransform(VR_context *vc, Presolve *presolve);
void presolveTransform(VR_context *vc, Presolve *presolve);
// Recomputes eliminated application values after a failed start-point
// evaluation; returns how many were recomputed.
int32_t presolveRepairAppXC(VR_context *vc, Presolve *presolve);
// At the start of a solve: complementarity singletons marked as slack
// variables take the value their rows give them, kept margin inside their
// bounds; returns how many changed.
int32_t presolveResetMPECSingletonVar(VR_context *vc, Presolve *presolve, double margin);

// The maps of the presolve as the evaluation layer's table row
// (eval/space.h), on the instance's record (presolver). The solve driver
// installs it in space_map before it runs an algorithm.
extern const VrnSpaceMap kPresolveSpaceMap;

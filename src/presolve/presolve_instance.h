// What the presolve keeps in the instance across solves, and its release.
#pragma once

struct VR_context;

// Destroys the presolve record and frees every array the presolve keeps in
// the instance. Called by the instance release; safe to repeat.
void presolveReleaseInstance(VR_context *vc);

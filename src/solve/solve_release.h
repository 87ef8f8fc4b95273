// Release of what this folder's code allocates in an instance: the arrays
// of the best-point store and the variable scale factors of the internal
// scaling. Accepts an instance where none was made; leaves the pointers null.
#pragma once

struct VR_context;

void vrnReleaseSolveWork(VR_context *vc);

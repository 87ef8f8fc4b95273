// Release of what this folder's code allocates in an instance: the arrays
// of the best-point store (the variable scale factors the internal scaling
// fills are the presolved problem's, released with it). Accepts an instance
// where none was made; leaves the pointers null.
#pragma once

struct VR_context;

void vrnReleaseSolveWork(VR_context *vc);

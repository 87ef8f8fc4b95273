// The door of the parallel branch and bound: the one header of src/bnb that
// the floors above include.
#pragma once

struct VR_context;

// Solves the instance's mixed-integer problem with the parallel branch and
// bound, once the mixed-integer entry has resolved the automatic options and
// evaluated the start point. Chooses the thread counts, runs the
// branch-and-bound machine, stores the best solution into the instance as
// the final answer, writes the JSON summary and prints the final report.
// Returns 0, -200, -401, -404, -406, -411, -416, -503, -504 or -600; -505
// when a file the machine needs cannot be read. Nothing is thrown: a failure
// inside the machine's construction or run ends with its code and leaves the
// instance usable.
int VR_mip_solve(VR_context *vc);

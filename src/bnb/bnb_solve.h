// The door of the parallel branch and bound: the one header of src/bnb that
// the floors above include.
#pragma once

struct VR_context;
struct VrnParams;

// Solves the instance's mixed-integer problem with the parallel branch and
// bound, once the mixed-integer entry has resolved the automatic options and
// evaluated the start point. Chooses the thread counts, runs the
// branch-and-bound machine, stores the best solution into the instance as
// the final answer, writes the JSON summary and prints the final report.
// Returns 0, -200, -401, -404, -406, -411, -416, -503, -504 or -600; -505
// when a file the machine needs cannot be read; -521 (below). Nothing is thrown: a failure
// inside the machine's construction or run ends with its code and leaves the
// instance usable.
//
// Before anything runs, a task the search needs that is not built (the node
// task, or a heuristic task whose option the user set) refuses the solve
// with -521 and the not-built message; `asked` holds the options as the user
// set them, before the automatic rules (VR_mip_solve: the options in force).
int VR_mip_solve(VR_context *vc);
int VR_mip_solve_asked(VR_context *vc, const VrnParams &asked);

namespace vorano {

// The option values that ask the branch and bound for a step its node task
// does not run yet (bnb/node_task_options.h): a value the user set refuses
// the solve with -521 and the not-built message; a value the automatic
// rules chose is noted at outlev >= 1 and the search goes on without the
// step. asked: the options as the user set them; vc->opt: those in force.
int check_node_task_options(VR_context *vc, const VrnParams &asked);

}  // namespace vorano

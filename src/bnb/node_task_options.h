// The option values that ask the node task for a step it does not run yet
// (none at present); the node heuristics whose task is not built are the
// constructor table's to refuse (bnb/task_makers.h). One table row per
// option: the values that need the missing step and what it is called.
// Before a search starts, for each row whose value in force needs its
// step: a value the user set ends the solve VR_RC_BAD_PARAMINPUT with the
// not-built message of bnb/task_makers.h; a value that only the automatic
// rules chose (the user left the option automatic) goes on without the
// step, with a note at outlev >= 1; the default of an option that has no
// automatic value goes on quietly.
// The entry, check_node_task_options, is declared in the door
// (bnb/bnb_solve.h), since the solve entry above this folder calls it: 0 or
// VR_RC_BAD_PARAMINPUT (the first refused row, in table order).
#pragma once

#include "bnb/bnb_solve.h"

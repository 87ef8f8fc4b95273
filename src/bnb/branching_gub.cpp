// Branching on a generalized-upper-bound set (bnb/branching_gub.h).
#include "bnb/branching_gub.h"

namespace vorano {

BranchingDecisions branching_gub(VR_context *, const MinlpGubType *) { return {}; }

}  // namespace vorano

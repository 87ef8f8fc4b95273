// The solver-space entry points: each runs its map of the installed row.
#include "eval/space.h"

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"

namespace {

const VrnSpaceMap &installed(VR_context *vc)
{
    if (vc->space_map == nullptr) {
        vrn_printf(vc, "ERROR: Internal error: no map between the solver and the user's problem.\n");
        // Control must not come back from here, because the return below dereferences the null
        // pointer.
        vrn_unwind(vc, VR_RC_INTERNAL_ERROR);
    }
    return *vc->space_map;
}

}  // namespace

// Every entry point fetches the row on each call, so replacing space_map takes effect at once. The
// function pointers are called unchecked, so a row must fill each one that the running algorithm
// can reach.
void vrnSpaceToUser(VR_context *vc) { installed(vc).toUser(vc); }
void vrnSpaceToSolver(VR_context *vc) { installed(vc).toSolver(vc); }
double vrnSpaceObjToUser(VR_context *vc, double objSolver) { return installed(vc).objToUser(vc, objSolver); }
void vrnSpaceHessToSolver(VR_context *vc) { installed(vc).hessToSolver(vc); }
void vrnSpaceBoundInfo(VR_context *vc) { installed(vc).boundInfo(vc); }
bool vrnSpaceEliminatesThroughRows(VR_context *vc) { return installed(vc).eliminatesThroughRows(vc); }

// The node diving heuristic and the no-relaxation rule (mip_dive.h).
#include "mip/mip_dive.h"

int NODEdivingHeuristic(VR_context *, MinlpNodeType *, double *, double *, double *, double *, int *, double *,
                        double *, double *, double *)
{
    return 0;
}

int NODEnoRelax(VR_context *, MinlpNodeType *) { return 0; }

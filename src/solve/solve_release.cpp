#include "solve/solve_release.h"

#include "core/alloc.h"
#include "core/context.h"
#include "solve/measures.h"

void vrnReleaseSolveWork(VR_context *vc)
{
    vrnFreeBestSolution(vc);
}

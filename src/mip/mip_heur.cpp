#include "mip/mip_heur.h"

#include "mip/mip_run.h"

MinlpHeurType *HEURconstruct(VR_context *, int32_t, std::FILE *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t, int32_t)
{
    return nullptr;
}
void HEURdestruct(MinlpHeurType *, int32_t) {}
int HEURnext(MinlpHeurType *, MinlpType *, MinlpNodeType *, MinlpLinConsType *, double *, double *, int, double *,
             double *, double *, double *, double *, double *, void *, double *, double *, double *, double *)
{
    return -2;
}
MinlpNodeType *HEURgetNode(const MinlpHeurType *heur) { return heur != nullptr ? heur->node : nullptr; }
int32_t HEURgetIter(const MinlpHeurType *heur) { return heur != nullptr ? heur->iter : 0; }
void flipRoundedElements(MinlpHeurType *, const double *, const double *, int32_t *) {}

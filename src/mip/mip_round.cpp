#include "mip/mip_round.h"

#include "mip/mip_run.h"

MinlpRoundType *ROUNDconstruct(VR_context *, int32_t, std::FILE *) { return nullptr; }
void ROUNDdestruct(MinlpRoundType *) {}
void ROUNDstart(const double *, MinlpRoundType *) {}
void ROUNDrestorePoint(const MinlpRoundType *, double *) {}
int ROUNDnext(MinlpRoundType *, MinlpType *, MinlpNodeType *, MinlpLinConsType *, double *, double *, double *,
              double *, double *, double *, int *, double *, double *, double *, double *)
{
    return -1;
}
void roundToIntegers(MinlpRoundType *, const double *, const double *, const double *, const double *, double *) {}

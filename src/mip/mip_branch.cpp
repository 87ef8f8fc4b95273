#include "mip/mip_branch.h"

#include "mip/mip_run.h"

int MINLPBmakeNewBranch(MinlpType *, MinlpPseudoCostsType *, const double *, MinlpNodeType *) { return 0; }
int testAndBranchGUB(MinlpType *, const double *, MinlpNodeType *) { return 0; }
void branchAndCreate1VChildren(MinlpType *, int32_t, MinlpNodeType *, double) {}
double MINLPgetDiscrepancy(const MinlpType *, int32_t, double) { return 0.0; }

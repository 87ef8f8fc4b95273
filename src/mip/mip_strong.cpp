// The strong-branching iterator (mip_strong.h).
#include "mip/mip_strong.h"

MinlpStrongBranchType *SBconstruct(VR_context *, int32_t, std::FILE *) { return nullptr; }
void SBdestruct(MinlpStrongBranchType *) {}
int SBstart(MinlpPseudoCostsType *, MinlpNodeType *, MinlpStrongBranchType *) { return 0; }
int SBnext(MinlpStrongBranchType *, MinlpType *, MinlpPseudoCostsType *, MinlpNodeType *, MinlpLinConsType *, double *,
           double *, double *, double *, int *, double *, double *, double *, double *)
{
    return -1;
}
void SBrestorePoint(const MinlpStrongBranchType *, double *) {}
int SBbranchInfeasible(const MinlpStrongBranchType *sb) { return sb != nullptr ? sb->branch_infeasible : 0; }
int SBnodeInfeasible(const MinlpStrongBranchType *sb) { return sb != nullptr ? sb->node_infeasible : 0; }

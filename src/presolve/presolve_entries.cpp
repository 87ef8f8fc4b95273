// Entry arrays of the presolve reductions.
#include "presolve/presolve_entries.h"

#include "core/alloc.h"
#include "presolve/presolve_record.h"

namespace {

// Returns an array with room for at least one entry: a count of 0 or less is raised to 1, so count
// 0 requests sizeof(T) bytes. Nothing here clears the memory, so the zero fill the header promises
// rests on vrn_malloc.
template <class T>
T *zeroed(VR_context *vc, int64_t count)
{
    T *a = nullptr;
    vrn_malloc(vc, reinterpret_cast<void **>(&a), static_cast<int64_t>(sizeof(T)) * (count > 0 ? count : 1));
    return a;
}

// Works on its own copy of the pointer, so the caller's pointer keeps its old value and must not
// be used afterwards. Memory that entries own has to be freed before this call.
template <class T>
void release(T *a)
{
    vrn_free(reinterpret_cast<void **>(&a));
}

}  // namespace

PSVFixed *PSVFixedConstruct(VR_context *vc, int32_t count) { return zeroed<PSVFixed>(vc, count); }
void PSVFixedDestruct(PSVFixed *a) { release(a); }
PSVSingCon *PSVSingConConstruct(VR_context *vc, int32_t count) { return zeroed<PSVSingCon>(vc, count); }
void PSVSingConDestruct(PSVSingCon *a) { release(a); }
PSVForcing *PSVForcingConstruct(VR_context *vc, int32_t count) { return zeroed<PSVForcing>(vc, count); }
void PSVForcingDestruct(PSVForcing *a) { release(a); }
PSVDoubleton *PSVDoubletonConstruct(VR_context *vc, int32_t count) { return zeroed<PSVDoubleton>(vc, count); }
void PSVDoubletonDestruct(PSVDoubleton *a) { release(a); }
PSVSingVar *PSVSingVarConstruct(VR_context *vc, int32_t count) { return zeroed<PSVSingVar>(vc, count); }
void PSVSingVarDestruct(Presolve *presolve, PSVSingVar *a)
{
    // The entry count lives in presolve, not in the array, so without this test a null array with
    // a nonzero count would be dereferenced in the loop.
    if (a == nullptr) return;
    // The count must still be intact here: with nSingVar 2, only a[0] and a[1] have their lists
    // freed. A null presolve skips the loop and leaves just the array to release.
    for (int32_t i = 0; presolve != nullptr && i < presolve->nSingVar; ++i) vrn_free_nnzint(&a[i].jacPos);
    release(a);
}
PSVStrengthenVarBnd *PSVStrengthenVarBndConstruct(VR_context *vc, int32_t count)
{
    return zeroed<PSVStrengthenVarBnd>(vc, count);
}
void PSVStrengthenVarBndDestruct(PSVStrengthenVarBnd *a) { release(a); }
PSVstrengthenVarCoeff *PSVstrengthenVarCoeffConstruct(VR_context *vc, int64_t count)
{
    return zeroed<PSVstrengthenVarCoeff>(vc, count);
}
void PSVStrengthenVarCoeffDestruct(PSVstrengthenVarCoeff *a) { release(a); }
PSVRedundantConstraint *PSVRedundantConstraintConstruct(VR_context *vc, int32_t count)
{
    return zeroed<PSVRedundantConstraint>(vc, count);
}
// The presolve argument is unused because these entries hold two integers and own no memory.
void PSVRedundantConstraintDestruct(Presolve *, PSVRedundantConstraint *a) { release(a); }
PSVImpliedComp *PSVImpliedCompConstruct(VR_context *vc, int32_t count) { return zeroed<PSVImpliedComp>(vc, count); }
void PSVImpliedCompDestruct(PSVImpliedComp *a) { release(a); }
void PSVImpliedEq_destruct(PSVImpliedEq *a) { release(a); }
PSVSimpleSubstitution *PSVSimpleSubstitutionConstruct(VR_context *vc, int32_t count)
{
    return zeroed<PSVSimpleSubstitution>(vc, count);
}
void PSVSimpleSubstitutionDestruct(Presolve *presolve, PSVSimpleSubstitution *a)
{
    if (a == nullptr) return;
    // Must run before the array goes, since the entries hold the only pointers used here to reach
    // jacPos and col.
    for (int32_t i = 0; presolve != nullptr && i < presolve->nSimpleSubst; ++i) {
        vrn_free_nnzint(&a[i].jacPos);
        destructSparseVector(&a[i].col);
    }
    release(a);
}
PSVSubstitution *PSVSubstitutionConstruct(VR_context *vc, int32_t count) { return zeroed<PSVSubstitution>(vc, count); }
void PSVSubstitutionDestruct(Presolve *presolve, PSVSubstitution *a)
{
    if (a == nullptr) return;
    for (int32_t i = 0; presolve != nullptr && i < presolve->nSubst; ++i) {
        vrn_free_nnzint(&a[i].jacPos);
        destructSparseVector(&a[i].col);
        // Unlike a simple substitution, which keeps its one remaining variable in scalar fields,
        // this entry owns a whole row vector.
        destructSparseVector(&a[i].row);
    }
    release(a);
}

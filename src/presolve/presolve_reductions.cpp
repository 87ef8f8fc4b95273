// The postsolve steps of the reductions, one row per operation type.
#include "presolve/presolve_reductions.h"

#include "presolve/presolve_elimination.h"
#include "presolve/presolve_record.h"

namespace {

// Gives the fixed-variable step the common signature of the table by casting the untyped entry
// back to its own type. The other adapters do the same and leave the record unnamed where their
// step doesn't take it.
void fixedStep(VR_context *vc, Presolve *ps, void *entry, double *gradLag, double *lambda)
{
    postProcessFixedVars(vc, ps, static_cast<const PSVFixed *>(entry), gradLag, lambda);
}

void singletonConStep(VR_context *vc, Presolve *, void *entry, double *gradLag, double *lambda)
{
    postProcessSingCon(vc, static_cast<const PSVSingCon *>(entry), gradLag, lambda);
}

void forcingStep(VR_context *vc, Presolve *, void *entry, double *gradLag, double *lambda)
{
    postProcessForcing(vc, static_cast<const PSVForcing *>(entry), gradLag, lambda);
}

void singletonVarStep(VR_context *vc, Presolve *ps, void *entry, double *gradLag, double *lambda)
{
    postProcessSingVar(vc, ps, static_cast<const PSVSingVar *>(entry), gradLag, lambda);
}

void simpleSubstitutionStep(VR_context *vc, Presolve *, void *entry, double *gradLag, double *lambda)
{
    postProcessSimpleSubstitution(vc, static_cast<const PSVSimpleSubstitution *>(entry), gradLag, lambda);
}

void substitutionStep(VR_context *vc, Presolve *, void *entry, double *gradLag, double *lambda)
{
    postProcessSubstitution(vc, static_cast<const PSVSubstitution *>(entry), gradLag, lambda);
}

void strengthenStep(VR_context *vc, Presolve *ps, void *entry, double *gradLag, double *lambda)
{
    postProcessStrengthenVarBnd(vc, ps, static_cast<const PSVStrengthenVarBnd *>(entry), gradLag, lambda);
}

void impliedCompStep(VR_context *vc, Presolve *ps, void *entry, double *gradLag, double *lambda)
{
    postProcessImpliedComps(vc, ps, static_cast<const PSVImpliedComp *>(entry), gradLag, lambda);
}

void impliedEqStep(VR_context *vc, Presolve *, void *entry, double *gradLag, double *lambda)
{
    postProcessImpliedEqs(vc, static_cast<const PSVImpliedEq *>(entry), gradLag, lambda);
}

// Pairs a type code with its adapter. Nothing checks the entry at run time, so the code must
// belong to the entry type that the adapter casts to.
struct StepRow {
    int32_t type;
    PresolvePostsolveStep step;
};

// Complementarity doubletons (type 7) have no step: they are rebuilt after
// the solve instead.
const StepRow kSteps[] = {
    {PSV_FIXED_VAR, fixedStep},
    {PSV_SINGLETON_CON, singletonConStep},
    {PSV_FORCING_CON, forcingStep},
    {PSV_SINGLETON_VAR, singletonVarStep},
    {PSV_STRENGTHEN_VAR_BND, strengthenStep},
    {PSV_IMPLIED_COMP, impliedCompStep},
    {PSV_IMPLIED_EQ, impliedEqStep},
    {PSV_SIMPLE_SUBSTITUTION, simpleSubstitutionStep},
    {PSV_SUBSTITUTION, substitutionStep},
};

}  // namespace

// Searches the table in order. Type 7 and unknown codes give null, so a caller has to test the
// result before calling it.
PresolvePostsolveStep presolvePostsolveStep(int32_t type)
{
    for (const StepRow &row : kSteps)
        if (row.type == type) return row.step;
    return nullptr;
}

// A bound deduction is looked up in the current array because growth may have moved it since the
// push, leaving op->data out of date. With three entries, indices 0 to 2 resolve; a higher index
// or a dropped array gives null.
void *presolveOperationEntry(const Presolve *ps, const PSVOperation *op)
{
    if (op->type == PSV_STRENGTHEN_VAR_BND)
        return ps->strengthenVarBnd != nullptr && op->type_index < ps->nStrengthenVarBnd
                   ? &ps->strengthenVarBnd[op->type_index]
                   : nullptr;
    return op->data;
}

// The presolve record and its operation stack.
#include "presolve/presolve_record.h"

#include <algorithm>

#include "model/linear_store.h"
#include "model/model.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/time_limit.h"
#include "presolve/presolve_activity.h"
#include "presolve/presolve_storage.h"

namespace {

// Tightening settings in force that keep bound deductions and coefficient
// changes.
bool keepsBoundDeductions(int32_t tighten) { return tighten == 1 || tighten == 3 || tighten == 4; }
// Together with the test above: setting 3 keeps both kinds of change, 1 and 4 only the bounds, 2
// only the coefficients, and other values neither.
bool keepsCoefficientChanges(int32_t tighten) { return tighten == 2 || tighten == 3; }

// Allocates the items from position `from` up to the capacity.
void allocateItems(VR_context *vc, PSVStack *stack, int32_t from)
{
    // Each operation is a block of its own, so growing the pointer array doesn't move the
    // operations already pushed. Starting at `from` leaves the existing blocks alone.
    for (int32_t i = from; i < stack->capacity; ++i)
        vrn_malloc(vc, reinterpret_cast<void **>(&stack->items[i]), static_cast<int64_t>(sizeof(PSVOperation)));
}

// Also takes a half-built stack: a missing item array is skipped, and slots not yet allocated have
// to be null. The pointer is passed by value, so the caller's own copy isn't cleared.
void stackDestruct(PSVStack *stack)
{
    if (stack == nullptr) return;
    for (int32_t i = 0; stack->items != nullptr && i < stack->capacity; ++i)
        vrn_free(reinterpret_cast<void **>(&stack->items[i]));
    vrn_free(reinterpret_cast<void **>(&stack->items));
    vrn_free(reinterpret_cast<void **>(&stack));
}

PSVStack *stackConstruct(VR_context *vc)
{
    PSVStack *stack = nullptr;
    vrn_malloc(vc, reinterpret_cast<void **>(&stack), static_cast<int64_t>(sizeof(PSVStack)));
    stack->owner = vc;
    stack->top = -1;
    // The sum is formed in 64 bits and cut to the chunk size before it is narrowed. 300 variables
    // and 100 rows give 800 slots; 2000 and 500 would give 5000 and start with 1000. With neither,
    // the capacity is 0 and the first push allocates.
    const int64_t wanted = 2 * (static_cast<int64_t>(vc->num_vars) + vc->num_cons);
    stack->capacity = static_cast<int32_t>(std::min<int64_t>(wanted, kPresolveStackChunk));
    if (stack->capacity > 0) {
        try {
            vrn_malloc(vc, reinterpret_cast<void **>(&stack->items),
                       static_cast<int64_t>(sizeof(PSVOperation *)) * stack->capacity);
            allocateItems(vc, stack, 0);
        } catch (const VrnUnwind &) {
            // The record doesn't hold the stack until this function returns, so PresolveDestruct
            // couldn't free it; it has to be freed here before the exception goes on.
            stackDestruct(stack);
            throw;
        }
    }
    return stack;
}

// The application Jacobian as rows by constraint. Without any nonzero the
// storage is still laid out (row 0 keeps its slot).
SparseStorage *rowWiseJacobian(VR_context *vc)
{
    static const double kNoValues = 0.0;
    const double *values = vc->jac_values != nullptr ? vc->jac_values : &kNoValues;
    return SparseStorageConstruct(vc, vc->num_cons, vc->num_vars, vc->jac_nnz, values, vc->jac_index_vars, 2.0,
                                  vc->jac_index_cons, 4);
}

bool buildRecord(VR_context *vc, Presolve *ps);

}  // namespace

// A failed build ends in one of two ways, both after PresolveDestruct has freed the parts made so
// far: an exception is passed on, while a reached time limit gives null. vc->presolver is set only
// after a complete build, so it never points to a partial record.
Presolve *PresolveConstruct(VR_context *vc)
{
    Presolve *ps = nullptr;
    vrn_malloc(vc, reinterpret_cast<void **>(&ps), static_cast<int64_t>(sizeof(Presolve)));
    bool built = false;
    try {
        built = buildRecord(vc, ps);
    } catch (const VrnUnwind &) {
        PresolveDestruct(vc, ps);  // no partial record is left behind
        throw;
    }
    if (!built) {
        PresolveDestruct(vc, ps);
        return nullptr;
    }
    vc->presolver = ps;
    return ps;
}

namespace {

bool buildRecord(VR_context *vc, Presolve *ps)
{
    const int32_t n = vc->num_vars, m = vc->num_cons;
    ps->stack = stackConstruct(vc);
    ps->postsolveStorage = PostSolveStorageConstruct(vc);
    ps->fixed = PSVFixedConstruct(vc, n);
    ps->singCon = PSVSingConConstruct(vc, m);
    ps->forcing = PSVForcingConstruct(vc, m);
    ps->doubleton = PSVDoubletonConstruct(vc, m);
    ps->singVar = PSVSingVarConstruct(vc, n);
    const int32_t tighten = vc->s.presolve_setting_b;
    if (keepsBoundDeductions(tighten)) {
        // Starting room for two deductions per variable, such as one for each of its bounds.
        ps->strengthenVarBnd = PSVStrengthenVarBndConstruct(vc, 2 * n);
        ps->strengthenVarBndCapacity = 2 * n;
    }
    // The big-M option needs this array too, even when the tightening setting keeps no coefficient
    // changes.
    if (keepsCoefficientChanges(tighten) || vc->opt.presolveop_bigm == VR_PRESOLVEOP_BIGM_ON) {
        int64_t linearTerms = vc->model != nullptr && vc->model->lin != nullptr ? vc->model->lin->lin_con_nnz : 0;
        // Bounded by both the Jacobian nonzeros and the linear terms; without a linear store the
        // capacity is 0.
        ps->strengthenVarCoeffCapacity = std::min(vc->jac_nnz, linearTerms);
        ps->strengthenVarCoeff = PSVstrengthenVarCoeffConstruct(vc, ps->strengthenVarCoeffCapacity);
    }
    if (vc->opt.presolveop_redundant > VR_PRESOLVEOP_REDUNDANT_NONE)
        ps->redundantConstraint = PSVRedundantConstraintConstruct(vc, m);
    ps->impliedComp = PSVImpliedCompConstruct(vc, m);
    ps->simpleSubstitution = PSVSimpleSubstitutionConstruct(vc, m);
    ps->substitution = PSVSubstitutionConstruct(vc, m);
    // 0 is a valid item index, so -1 stands for no reported item.
    ps->errorIndex = -1;
    ps->impliedEq = nullptr;
    if (n > 0) {
        vrn_malloc_double(vc, &ps->objGrad, n);
        if (vc->objgrad != nullptr)
            for (int32_t j = 0; j < n; ++j) ps->objGrad[j] = vc->objgrad[j];
    }
    // Checked before each of the two Jacobian copies. The column copy is the transpose of the row
    // copy, so their order is fixed.
    if (vrnSolveTimeUp(vc)) return false;
    ps->rowJac = rowWiseJacobian(vc);
    if (vrnSolveTimeUp(vc)) return false;
    ps->colJac = TransposeConstruct(vc, ps->rowJac);
    if (m > 0) vrn_malloc_int(vc, &ps->conChanged, m);
    return true;
}

}  // namespace

// Runs at the end of an analysis and again from PresolveDestruct. The pointers are therefore
// cleared after freeing, which makes the second call find nothing to free.
void presolveFreeWorkingParts(Presolve *ps)
{
    if (ps == nullptr) return;
    SparseStorageDestruct(ps->colJac);
    SparseStorageDestruct(ps->rowJac);
    ps->colJac = ps->rowJac = nullptr;
    vrn_free_int(&ps->missingColBuffer);
    vrn_free_int(&ps->missingRowBuffer);
    vrn_free_int(&ps->conChanged);
    vrn_free(reinterpret_cast<void **>(&ps->rowActivity));
}

// Several entry destructors take the record itself, so it is freed last. Fields that a stopped
// build never reached have to be null here.
void PresolveDestruct(VR_context *vc, Presolve *ps)
{
    if (ps == nullptr) return;
    stackDestruct(ps->stack);
    PSVFixedDestruct(ps->fixed);
    PSVSingConDestruct(ps->singCon);
    PSVForcingDestruct(ps->forcing);
    PSVDoubletonDestruct(ps->doubleton);
    PSVSingVarDestruct(ps, ps->singVar);
    PSVStrengthenVarBndDestruct(ps->strengthenVarBnd);
    PSVStrengthenVarCoeffDestruct(ps->strengthenVarCoeff);
    PSVRedundantConstraintDestruct(ps, ps->redundantConstraint);
    PSVImpliedCompDestruct(ps->impliedComp);
    PSVSimpleSubstitutionDestruct(ps, ps->simpleSubstitution);
    PSVSubstitutionDestruct(ps, ps->substitution);
    PSVImpliedEq_destruct(ps->impliedEq);
    vrn_free_double(&ps->objGrad);
    vrn_free_double(&ps->gradWork);
    vrn_free_double(&ps->conWork);
    PostSolveStorageDestruct(ps->postsolveStorage);
    presolveFreeWorkingParts(ps);
    if (vc != nullptr && vc->presolver == ps) vc->presolver = nullptr;
    vrn_free(reinterpret_cast<void **>(&ps));
}

// Stores the data pointer, not a copy of the entry, so the entry must outlive the operation or be
// reached by its index, as presolveOperationEntry does for bound deductions. The id is the stack
// position.
int32_t PSVStackAddOperation(PSVStack *stack, int32_t type, int32_t type_index, void *data)
{
    VR_context *vc = stack->owner;
    // With capacity 1000 and top 999 the stack first grows to 2000, and the new operation takes
    // position 1000.
    if (stack->top + 1 >= stack->capacity) {
        const int32_t old = stack->capacity;
        stack->capacity = old + kPresolveStackChunk;
        if (vc->opt.presolve_dbg >= VR_PRESOLVEDBG_VERBOSE)
            vrn_printf(vc, "Increasing presolve stack size from %d to %d\n", old, stack->capacity);
        // The growth has to keep the first `old` pointers, since only the slots after them are set
        // below.
        vrn_malloc(vc, reinterpret_cast<void **>(&stack->items),
                   static_cast<int64_t>(sizeof(PSVOperation *)) * stack->capacity);
        // Nulls the new slots before filling them, so that stackDestruct, which walks the whole
        // capacity, finds no stray pointer if an allocation fails midway.
        for (int32_t i = old; i < stack->capacity; ++i) stack->items[i] = nullptr;
        allocateItems(vc, stack, old);
    }
    const int32_t pos = stack->top + 1;
    *stack->items[pos] = PSVOperation{pos, type, type_index, data};
    if (stack->top < stack->capacity - 1) {
        stack->top += 1;
        return 0;
    }
    return -1;
}

// Overwrites an earlier report, so the last call wins.
void presolveSetError(Presolve *ps, int32_t kind, int32_t index, int32_t code, double violation)
{
    ps->errorKind = kind;
    ps->errorIndex = index;
    ps->errorCode = code;
    ps->errorViolation = violation;
}

// Call it once the reductions have finished counting: a zero count frees the array of that kind.
// nRedundantCon, nDuplicateCons and nImpliedEq stay out of the total. The arrays not named here
// remain until PresolveDestruct.
void presolveFinishRecord(Presolve *ps)
{
    ps->nTotalOps = ps->nFixed + ps->nSingCon + ps->nForcing + ps->nDoubleton + ps->nSingVar +
                    ps->nStrengthenVarBnd + ps->nStrengthenVarCoeff + ps->nImpliedComp + ps->nSimpleSubst +
                    ps->nSubst;
    // Takes the array pointer by reference so that the record's own field becomes null; otherwise
    // PresolveDestruct would free the same array again.
    auto drop = [](int32_t count, auto *&array, auto destroy) {
        if (count == 0) {
            destroy(array);
            array = nullptr;
        }
    };
    drop(ps->nFixed, ps->fixed, PSVFixedDestruct);
    drop(ps->nSingCon, ps->singCon, PSVSingConDestruct);
    drop(ps->nForcing, ps->forcing, PSVForcingDestruct);
    drop(ps->nDoubleton, ps->doubleton, PSVDoubletonDestruct);
    drop(ps->nSingVar, ps->singVar, [ps](PSVSingVar *a) { PSVSingVarDestruct(ps, a); });
    drop(ps->nStrengthenVarBnd, ps->strengthenVarBnd, PSVStrengthenVarBndDestruct);
    // The capacity follows the array, so that no room is claimed for one that is gone.
    if (ps->strengthenVarBnd == nullptr) ps->strengthenVarBndCapacity = 0;
    drop(ps->nStrengthenVarCoeff, ps->strengthenVarCoeff, PSVStrengthenVarCoeffDestruct);
    drop(ps->nImpliedComp, ps->impliedComp, PSVImpliedCompDestruct);
    // The reductions' working objective: only the reductions read it, and
    // they are over (a kept analysis runs none).
    vrn_free_double(&ps->objGrad);
}

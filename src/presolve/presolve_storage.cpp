// Snapshots of rows and columns for the postsolve.
#include "presolve/presolve_storage.h"

#include "model/model.h"
#include "core/alloc.h"
#include "core/context.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_sparse.h"

namespace {

constexpr int32_t kLinearCon = 1;
constexpr char kLinearEntry = 1;

// Pushes onto both vectors together, so one position addresses a pair. Counts and Jacobian
// positions go in as plain integers and coefficients through vvalueFromDouble; the reader has to
// know from the record layout which one it meets.
void append(VR_context *vc, PostSolveStorage *s, int32_t index, VValue value)
{
    IntVectorPushBack(vc, s->index, index);
    VValueVectorPushBack(vc, s->value, value);
}

// A null flag array means that nothing has been removed.
bool removed(const int32_t *flags, int32_t i) { return flags != nullptr && flags[i] != 0; }

// Position of var in the application Jacobian row of con, -1 when absent.
int64_t jacobianPosition(const VR_context *vc, int32_t con, int32_t var)
{
    if (vc->jac_con_start == nullptr) return -1;
    // A linear search, so the variables of a row may stand in any order.
    for (int64_t p = vc->jac_con_start[con]; p < vc->jac_con_start[con + 1]; ++p)
        if (vc->jac_index_vars[p] == var) return p;
    return -1;
}

}  // namespace

int32_t presolveVarIsLinear(const VR_context *vc, int32_t var)
{
    // Either source is enough; the second one counts only when the flag is exactly 1.
    if (vc->var_is_linear != nullptr && vc->var_is_linear[var] != 0) return 1;
    return vc->var_extra_flags != nullptr && vc->var_extra_flags[var] == 1 ? 1 : 0;
}

PostSolveStorage *PostSolveStorageConstruct(VR_context *vc)
{
    PostSolveStorage *s = nullptr;
    vrn_malloc(vc, reinterpret_cast<void **>(&s), static_cast<int64_t>(sizeof(PostSolveStorage)));
    try {
        s->index = IntVectorConstruct(vc, 0, 0);
        s->value = VValueVectorConstruct(vc, 0, 0);
        s->opStart = IntVectorConstruct(vc, 1, 0);
    } catch (const VrnUnwind &) {
        // The destructor tests each vector for null, so it can take a record whose construction
        // stopped halfway.
        PostSolveStorageDestruct(s);
        throw;
    }
    return s;
}

void PostSolveStorageDestruct(PostSolveStorage *s)
{
    if (s == nullptr) return;
    if (s->index != nullptr) IntVectorDestruct(s->index);
    if (s->value != nullptr) VValueVectorDestruct(s->value);
    if (s->opStart != nullptr) IntVectorDestruct(s->opStart);
    vrn_free(reinterpret_cast<void **>(&s));
}

int32_t getConNbVariables(VR_context *vc, Presolve *presolve, int32_t con, int32_t excludeVar)
{
    const SparseStorage *R = presolve->rowJac;
    int32_t k = 0;
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
        const int32_t v = R->indices[p];
        // The row may still hold entries of removed variables, which is why its length cannot
        // serve as the count.
        if (v != excludeVar && !removed(vc->var_removed, v)) ++k;
    }
    return k;
}

void postSolveStoreLinearRow(VR_context *vc, Presolve *presolve, int32_t con)
{
    PostSolveStorage *s = presolve->postsolveStorage;
    const SparseStorage *R = presolve->rowJac;
    // The count goes in front of the pairs, so it must come from the same removal test as the loop
    // below. Row 4 with coefficient 2 on variable 0, a removed variable 3 and -1 on variable 5
    // gives (4,2), (0,2), (5,-1). The operation stays open until postSolveFinalizeOp.
    append(vc, s, con, getConNbVariables(vc, presolve, con, -1));
    for (int64_t p = R->rowRange[con].start; p < R->rowRange[con].end; ++p) {
        const int32_t v = R->indices[p];
        if (!removed(vc->var_removed, v)) append(vc, s, v, vvalueFromDouble(R->values[p]));
    }
}

void postSolveStoreCol(VR_context *vc, Presolve *presolve, int32_t var)
{
    PostSolveStorage *s = presolve->postsolveStorage;
    const SparseStorage *C = presolve->colJac;
    const bool linearVar = presolveVarIsLinear(vc, var) != 0;
    const char *objKinds = vc->model != nullptr ? vc->model->obj_dep_kinds : nullptr;
    // Without kind information the objective part is taken as a coefficient, and as 0.0 if there
    // is no objective gradient either.
    const bool objCoef = linearVar || objKinds == nullptr || objKinds[var] == 0 || objKinds[var] == 1;
    if (objCoef)
        append(vc, s, kStoredObjCoef, vvalueFromDouble(presolve->objGrad != nullptr ? presolve->objGrad[var] : 0.0));
    else
        append(vc, s, kStoredObjByVar, var);

    // An entry is nonlinear at position p when the variable is not linear,
    // the constraint is not linear and the Jacobian marks p as not linear.
    auto nonlinearAt = [&](int32_t con) -> int64_t {
        // Settles the linear cases before the search through the Jacobian row.
        if (linearVar || (vc->con_types != nullptr && vc->con_types[con] == kLinearCon)) return -1;
        const int64_t p = jacobianPosition(vc, con, var);
        // An entry that cannot be found or has no kind counts as linear, so its value from colJac
        // is stored.
        if (p < 0 || vc->jac_nz_kinds == nullptr || vc->jac_nz_kinds[p] == kLinearEntry) return -1;
        return p;
    };
    const int64_t begin = C->rowRange[var].start, end = C->rowRange[var].end;
    int32_t nLin = 0, nNl = 0;
    // Counts first because (nLin, nNl) precedes the entries. The later passes repeat the same
    // tests, which keeps counts and pairs in step.
    for (int64_t q = begin; q < end; ++q) {
        const int32_t con = C->indices[q];
        if (removed(vc->con_removed, con)) continue;
        if (nonlinearAt(con) < 0)
            ++nLin;
        else
            ++nNl;
    }
    append(vc, s, nLin, nNl);
    for (int64_t q = begin; q < end; ++q) {
        const int32_t con = C->indices[q];
        if (!removed(vc->con_removed, con) && nonlinearAt(con) < 0) append(vc, s, con, vvalueFromDouble(C->values[q]));
    }
    if (linearVar) return;
    for (int64_t q = begin; q < end; ++q) {
        const int32_t con = C->indices[q];
        if (removed(vc->con_removed, con)) continue;
        const int64_t p = nonlinearAt(con);
        // Stores the position instead of the value, since a nonlinear entry's value depends on the
        // point. A column with objective coefficient 1.5, a linear 3 in row 0 and a nonlinear
        // entry of row 2 at position 7 gives (1,1.5), (1,1), (0,3), (2,7).
        if (p >= 0) append(vc, s, con, p);
    }
}

int32_t postSolveFinalizeOp(VR_context *vc, PostSolveStorage *s)
{
    // Operation k spans opStart[k] up to opStart[k + 1]. With the leading 0, closing a first
    // record of 3 pairs gives {0, 3} and number 2 - 2 = 0; 2 more pairs give {0, 3, 5} and number
    // 1.
    IntVectorPushBack(vc, s->opStart, static_cast<int32_t>(s->index->count));
    return static_cast<int32_t>(s->opStart->count) - 2;
}

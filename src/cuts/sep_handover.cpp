// Handing cuts over: a separator's cut set to a node's pool or to the
// linear-constraints manager at the root; the cut sets themselves.
#include <atomic>
#include <cfloat>
#include <cstring>

#include "core/context.h"
#include "core/util_compare.h"
#include "cuts/cuts_alloc.h"
#include "cuts/lincons.h"
#include "cuts/lincons_internal.h"
#include "cuts/pool.h"
#include "cuts/separation.h"

namespace {

// A cut enters a pool only when x exceeds its right-hand side by more than this absolute amount.
// With a right-hand side of 3, a point giving 3.0005 leaves the cut out and one giving 3.002 lets
// it in.
constexpr double kViolation = 0.001;
constexpr double kEps = 0x1p-52;

template <class T>
void initSet(CutSet<T> *set)
{
    std::memset(set, 0, sizeof(*set));
}

// Zeroing the set at the end clears the row and term counts together with the pointers, so no
// count outlives its arrays.
template <class T>
void freeSet(CutSet<T> *set)
{
    cutsRelease(&set->nnz);
    cutsRelease(&set->vars);
    cutsRelease(&set->starts);
    cutsRelease(&set->coefs);
    cutsRelease(&set->unused);
    cutsRelease(&set->rhs);
    cutsRelease(&set->sense);
    cutsRelease(&set->work_a);
    cutsRelease(&set->work_b);
    initSet(set);
}

// On failure the arrays made so far stay in the set for its free routine.
template <class T>
void allocSet(VR_context *vc, CutSet<T> *set, int rows, int terms, int work_length)
{
    set->num_rows = rows;
    set->num_terms = terms;
    cutsResize(vc, &set->nnz, rows);
    cutsResize(vc, &set->vars, terms);
    cutsResize(vc, &set->starts, rows);
    cutsResize(vc, &set->coefs, terms);
    cutsResize(vc, &set->rhs, rows);
    cutsResize(vc, &set->sense, rows);
    cutsResize(vc, &set->work_a, work_length);
    cutsResize(vc, &set->work_b, work_length);
}

// equalFloats gives 0 for values that differ, so the first coefficient distinct from zero ends the
// scan. An empty row yields false.
bool anyNonzero(const double *vals, int nnz)
{
    for (int t = 0; t < nnz; ++t)
        if (equalFloats(vals[t], 0.0, kEps) == 0) return true;
    return false;
}

}  // namespace

void allocConstraintsArrayPointers(VR_context *vc, ConstraintsArrays *set, int rows, int terms, int work_length)
{
    allocSet(vc, set, rows, terms, work_length);
}
void allocConstraintsIntArrayPointers(VR_context *vc, ConstraintsIntArrays *set, int rows, int terms, int work_length)
{
    allocSet(vc, set, rows, terms, work_length);
}
void initConstraintsArrayPointers(ConstraintsArrays *set) { initSet(set); }
void initConstraintsIntArrayPointers(ConstraintsIntArrays *set) { initSet(set); }
void freeConstraintsArrayPointers(ConstraintsArrays *set) { freeSet(set); }
void freeConstraintsIntArrayPointers(ConstraintsIntArrays *set) { freeSet(set); }

// Each row is evaluated at x, and only the violated ones take a pool slot, receive their terms and
// are then labelled. Here x is indexed by the variable numbers in the cuts.
void addCuts(VR_context *options, VR_context *, MinlpCutPoolType *pool, int family, ConstraintsArrays *cuts, double *x)
{
    CutSepStats *stats = cutSepStatsOf(options, family);
    for (int32_t i = 0; i < cuts->num_rows; ++i) {
        const int32_t begin = cuts->starts[i], nnz = cuts->nnz[i];
        const int32_t *vars = cuts->vars + begin;
        const double *vals = cuts->coefs + begin;
        double ax = 0.0;
        for (int32_t t = 0; t < nnz; ++t) ax += vals[t] * x[vars[t]];
        if (cuts->rhs[i] - ax >= -kViolation) continue;
        int k = -1;
        // Without a slot the whole call ends: later cuts are dropped, while those already added
        // stay.
        if (poolAddCutOne(pool, &k) != 0) return;
        try {
            poolAddCutLinStructOne(pool, nnz, k, vars, vals, -DBL_MAX, cuts->rhs[i]);
        } catch (...) {
            // The reserved slot goes again: the pool stays as it was.
            poolDecrNumCuts(pool);
            throw;
        }
        poolSetCutScope(pool, k, MINLP_SCOPE_LOCAL);
        poolSetCutFamily(pool, k, family);
        // Threads separating different nodes share the record in options, hence the atomic add.
        // Relaxed order is enough because no other data depends on the count. Families without a
        // record have null here.
        if (stats != nullptr) std::atomic_ref<int32_t>(stats->tree_cuts).fetch_add(1, std::memory_order_relaxed);
    }
}

void addCutToRootNode(VR_context *, MinlpLinConsType *manager, int tag, int nnz, int row, int *vars, double rhs,
                      double *vals)
{
    // A cut whose coefficients all vanish leaves the manager untouched.
    if (!anyNonzero(vals, nnz)) return;
    // Room for the row first: a record is made only when its row will follow.
    lcReserve(manager, 1, nnz);
    // The record index is kept because the hash of the row's terms is stored under it once the row
    // is in place.
    const int k = MIPupdateCutsManager(manager, tag, nnz);
    lcAppendRow(manager, -DBL_MAX, rhs, nnz, row, vars, vals);
    MIPsetHashKeyVal(manager, k, nnz, vars, vals);
}

// Unlike addCuts, this takes no point and tests no violation: each row with a nonzero coefficient
// is handed on.
void addCutsToRootNode(VR_context *vc, MinlpLinConsType *manager, int tag, ConstraintsArrays *cuts)
{
    for (int32_t i = 0; i < cuts->num_rows; ++i) {
        const int32_t begin = cuts->starts[i];
        addCutToRootNode(vc, manager, tag, cuts->nnz[i], 0, cuts->vars + begin, cuts->rhs[i], cuts->coefs + begin);
    }
}

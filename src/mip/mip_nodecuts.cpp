// The node side of the cut pools: loading the ancestors' local cuts, the
// duplicate rule, and the copy of pooled cuts and GUB decisions into the
// rows of a node relaxation.
#include "mip/mip_nodecuts.h"

#include <algorithm>
#include <cfloat>

#include "core/alloc.h"
#include "core/output.h"
#include "core/util_compare.h"
#include "cuts/pool.h"
#include "mip/mip_node.h"

namespace {

// Moves cuts from node pools into a relaxation. Local cuts of the ancestors are first copied into
// one pool, where equalCut applies the duplicate rule, and that pool can then be ordered by
// activity at a point. NODEincrCutChunkSize and countBranchConstraints work out how many rows and
// nonzeros are needed, and NODEapplyCutIdsFromPool and appendBranchConstraints then fill them,
// advancing a shared row and offset. A count fits its fill only if pool, order, scope and limit
// stay the same in between.
constexpr double kZeroCoefTol = 2.220446049250313e-16;  // 2^-52

// The pointer array has one entry more than there are cuts, so the last cut needs no special case:
// with pointers 0, 3, 4, cut 0 has 3 terms and cut 1 has 1.
int termsOf(const MinlpCutPoolType *pool, int k)
{
    const int *ptrs = poolGetCutPtrs(pool);
    return ptrs[k + 1] - ptrs[k];
}

// The cut index at each id-order position (the order array, or the
// identity while the pool has none).
int cutAt(const MinlpCutPoolType *pool, int position)
{
    const int *ids = poolGetCutIds(pool);
    return ids != nullptr ? ids[position] : position;
}

// The first cut of destination equal to source's cut k in its terms and
// lower bound, or -1. The upper bounds are what the duplicate rule
// compares, so the shared test sees the candidate's on both sides.
int equalCut(VR_context *vc, MinlpCutPoolType *source, int k, MinlpCutPoolType *destination)
{
    const uint64_t key = poolGetCutHashKV(source, k);
    // The cheap hash test comes first, so a bucket is built only for a key the destination has.
    if (!poolTestHash(destination, key)) return -1;
    int count = 0;
    int *bucket = poolGetBucketFromHash(destination, key, &count);
    const int *sp = poolGetCutPtrs(source);
    const int *dp = poolGetCutPtrs(destination);
    int found = -1;
    for (int b = 0; b < count && found < 0; ++b) {
        const int d = bucket[b];
        if (poolCheckCutCollision(destination, vc, vc->num_vars, sp[k + 1] - sp[k], dp[d + 1] - dp[d],
                                  poolGetCutVars(source) + sp[k], poolGetCutUb(source, k), poolGetCutUb(source, k),
                                  poolGetCutLb(source, k), poolGetCutLb(destination, d), vc->opt.bndrange,
                                  poolGetCutVars(destination) + dp[d], poolGetCutValues(source) + sp[k],
                                  poolGetCutValues(destination) + dp[d]))
            found = d;
    }
    // The bucket is an array handed over to the caller, so it is released here, after the loop has
    // finished with it.
    vrn_free_int(&bucket);
    return found;
}

}  // namespace

int NODEgetNumPooledCuts(const MinlpNodeType *node) { return poolGetNumCuts(node->pooled_cuts); }
int NODEgetNumGeneratedCuts(const MinlpNodeType *node) { return poolGetNumCuts(node->gen_cuts); }

// Clearing the pointer makes a second call harmless. The generated cuts are not touched.
void NODEfreeCutPool(MinlpNodeType *node)
{
    if (node->pooled_cuts == nullptr) return;
    poolFree(node->pooled_cuts);
    void *raw = node->pooled_cuts;
    vrn_free(&raw);
    node->pooled_cuts = nullptr;
}

namespace {

MinlpCutPoolType *replacePool(VR_context *vc, MinlpNodeType *node, MinlpCutPoolType **slot, int kind, int size)
{
    // poolFree releases what the pool holds and vrn_free the pool object itself. The slot is
    // cleared before poolInit, so if that throws for lack of memory the node does not keep a
    // pointer to freed storage.
    if (*slot != nullptr) {
        poolFree(*slot);
        void *raw = *slot;
        vrn_free(&raw);
        *slot = nullptr;
    }
    *slot = poolInit(vc, node, kind, size);
    return *slot;
}

}  // namespace

MinlpCutPoolType *NODEinitGenPool(VR_context *vc, MinlpNodeType *node, int size)
{
    return replacePool(vc, node, &node->gen_cuts, 2, size);
}

MinlpCutPoolType *NODEinitLoadPool(VR_context *vc, MinlpNodeType *node, int size)
{
    return replacePool(vc, node, &node->pooled_cuts, 1, size);
}

void NODEloadPoolFromPool(VR_context *vc, MinlpCutPoolType *source, MinlpCutPoolType *destination,
                          const double * /*point*/, int *status)
{
    // The status is sticky: once one load has failed, later calls with the same word do nothing,
    // so a caller can chain loads and test it once at the end.
    if (*status != MINLP_LOAD_OK || source == nullptr || destination == nullptr) return;
    const int num = poolGetNumCuts(source);
    for (int pos = 0; pos < num; ++pos) {
        const int k = cutAt(source, pos);
        const int scope = poolGetCutScope(source, k);
        if (scope == MINLP_SCOPE_GLOBAL) continue;
        const int equal = equalCut(vc, source, k, destination);
        const double ub = poolGetCutUb(source, k);
        // Against an equal cut with upper bound 5, a candidate with 5 or 7 adds nothing and is
        // skipped, while one with 3 goes on to be added.
        if (equal >= 0 && ub >= poolGetCutUb(destination, equal)) continue;
        int slot = -1;
        // Adding takes two steps, because the slot number delivered here is needed to store the
        // terms, the scope and the family.
        if (poolAddCutOneHash(destination, &slot, poolGetCutHashKV(source, k)) < 0) {
            vrn_printf(vc, "ERROR when adding cuts when loading from ancestor nodes.\n");
            *status = MINLP_LOAD_SLOT_FAILED;
            return;
        }
        const int start = poolGetCutPtrs(source)[k];
        if (poolAddCutLinStructOne(destination, termsOf(source, k), slot, poolGetCutVars(source) + start,
                                   poolGetCutValues(source) + start, poolGetCutLb(source, k), ub) < 0) {
            vrn_printf(vc, "ERROR when adding cut linear structure when loading from ancestor nodes.\n");
            *status = MINLP_LOAD_TERMS_FAILED;
            return;
        }
        poolSetCutScope(destination, slot, scope);
        poolSetCutFamily(destination, slot, poolGetCutFamily(source, k));
        // Both copies now have the tighter bound. After 5 was lowered to 3, a later candidate with
        // 4 is skipped whichever copy equalCut finds first.
        if (equal >= 0) poolSetCutUb(destination, equal, ub);
    }
}

int NODEloadCutPoolFromAncestorsList(VR_context *vc, MinlpCutPoolType *destination, MinlpNodeType *node,
                                     const double *point)
{
    int status = MINLP_LOAD_OK;
    if (node->parent != nullptr) {
        // The root is found first so that its cuts are loaded first and the loop can leave it out.
        // For a chain root, A, B, node the order is root, B, A; the node's own generated cuts are
        // not loaded.
        MinlpNodeType *root = node;
        while (root->parent != nullptr) root = root->parent;
        NODEloadPoolFromPool(vc, root->gen_cuts, destination, point, &status);
        for (MinlpNodeType *a = node->parent; a != nullptr && a != root; a = a->parent)
            NODEloadPoolFromPool(vc, a->gen_cuts, destination, point, &status);
    }
    // The ordering does not depend on the status or on having a parent, so a root's pool is
    // ordered too.
    if (point != nullptr && destination != nullptr)
        poolSortCutsByActivity(destination, vc->num_vars, point, vc->opt.bndrange);
    return status;
}

int NODEincrCutChunkSize(VR_context * /*vc*/, MinlpCutPoolType *pool, int scope, int limit, int *rows, int64_t *nnz,
                         int *rows2, int64_t *nnz2, int *count)
{
    int taken = 0;
    int64_t terms = 0;
    const int num = poolGetNumCuts(pool);
    // Stops at the limit, since only rows are counted here.
    for (int pos = 0; pos < num && taken < limit; ++pos) {
        const int k = cutAt(pool, pos);
        if (poolGetCutScope(pool, k) != scope) continue;
        const int t = termsOf(pool, k);
        // One-term cuts become variable bounds and empty ones are dropped, so neither takes up a
        // row.
        if (t <= 1) continue;
        ++taken;
        terms += t;
    }
    *rows += taken;
    *rows2 += taken;
    *nnz += terms;
    *nnz2 += terms;
    *count = taken;
    return taken;
}

double oneTermCutTolerance(const VR_context *vc)
{
    // A scale below 1 counts as 1, and feastol_abs caps the result. With feastol 1e-6 and
    // feastol_abs 1e-3, a scale of 50 gives 5e-5, while 10000 would give 1e-2 and is cut to 1e-3.
    return std::min(std::max(vc->feas_error_scale, 1.0) * vc->opt.feastol, vc->opt.feastol_abs);
}

// Bounds only ever tighten, apart from the snapping below. The coefficient must not be zero, as
// the cut is divided by it; the caller filters that case out.
void applyOneTermCut(double a, double lb, double ub, double tol, double *lo, double *up)
{
    double candUp, candLo;
    if (a > 0.0) {
        candUp = std::min(*up, ub / a);
        candLo = std::max(*lo, lb / a);
    } else {
        // Dividing by a negative coefficient swaps the sides: -2x in [-6, 4] means x in [-2, 3],
        // so lb / a limits the upper bound and ub / a the lower.
        candUp = std::min(*up, lb / a);
        candLo = std::max(*lo, ub / a);
    }
    // A bound that crosses the other by no more than the tolerance is taken
    // as the other: the cut's rounding must not make the node infeasible.
    double newUp = candUp;
    // With lo = 1 and tol = 1e-6, a new upper bound of 0.9999999 becomes 1 and fixes the variable.
    // One of 0.9 is kept, so lo > up remains as the sign of an infeasible node.
    if (candUp < *lo && candUp >= *lo - tol) newUp = *lo;
    double newLo = candLo;
    if (candLo > newUp && candLo <= newUp + tol) newLo = newUp;
    *up = newUp;
    *lo = newLo;
}

int NODEapplyCutIdsFromPool(VR_context *vc, MinlpCutPoolType *pool, int scope, int limit, int *row, int64_t *offset,
                            int *rowTypes, int *jacRows, int *jacCols, double *jacVals, double *rowLo, double *rowUp,
                            double *varLo, double *varUp, int *count)
{
    int appended = 0;
    const double tol = oneTermCutTolerance(vc);
    const int num = poolGetNumCuts(pool);
    for (int pos = 0; pos < num; ++pos) {
        const int k = cutAt(pool, pos);
        if (poolGetCutScope(pool, k) != scope) continue;
        const int t = termsOf(pool, k);
        if (t > 1) {
            // Skips the cut but keeps looping, because one-term cuts further on must still tighten
            // bounds after the row limit is reached.
            if (appended >= limit) continue;
            poolAppendOneCut(pool, k, *row, *row, static_cast<int>(*offset), rowTypes, rowLo, rowUp, jacRows,
                             jacCols);
            if (jacVals != nullptr) poolAppendJacValues(pool, k, static_cast<int>(*offset), jacVals);
            ++*row;
            *offset += t;
            ++appended;
        } else if (t == 1) {
            const int start = poolGetCutPtrs(pool)[k];
            const double a = poolGetCutValues(pool)[start];
            // A coefficient that is zero within 2^-52 gives no usable bound and would make the
            // division in applyOneTermCut meaningless.
            if (equalFloats(a, 0.0, kZeroCoefTol)) continue;
            const int v = poolGetCutVars(pool)[start];
            applyOneTermCut(a, poolGetCutLb(pool, k), poolGetCutUb(pool, k), tol, &varLo[v], &varUp[v]);
        }
    }
    if (count != nullptr) *count = appended;
    return appended;
}

namespace {

bool isGubDecision(const MinlpNodeType *s) { return s->branch_kind == MINLP_BRANCH_GUB; }

}  // namespace

// Overwrites both results, unlike NODEincrCutChunkSize, which adds to them. A decision with 3
// members in the zero list and 2 in the one list counts as 2 rows and 5 nonzeros.
void countBranchConstraints(const MinlpNodeType *node, int64_t *rows, int64_t *nnz)
{
    *rows = 0;
    *nnz = 0;
    for (const MinlpNodeType *s = node; s != nullptr; s = s->parent) {
        if (!isGubDecision(s)) continue;
        *rows += 2;
        *nnz += s->gub_num_zero + s->gub_num_one;
    }
}

// The arrays must have room for what countBranchConstraints reports for the same node. Starting at
// row 10 and offset 40 with lists of 3 and 2 members, row 10 takes entries 40 to 42, row 11 takes
// 43 and 44, and the call leaves 12 and 45.
int appendBranchConstraints(const MinlpNodeType *node, int *row, int64_t *offset, int *rowTypes, double *rowLo,
                            double *rowUp, int *jacRows, int *jacCols)
{
    int written = 0;
    for (const MinlpNodeType *s = node; s != nullptr; s = s->parent) {
        if (!isGubDecision(s)) continue;
        const int32_t counts[2] = {s->gub_num_zero, s->gub_num_one};
        const int32_t *lists[2] = {s->gub_zero, s->gub_one};
        for (int side = 0; side < 2; ++side) {
            const int r = *row;
            rowTypes[r] = 1;
            // The side number doubles as the right-hand side: 0 for the zero list, 1 for the one
            // list.
            rowLo[r] = side;
            rowUp[r] = side;
            for (int32_t i = 0; i < counts[side]; ++i) {
                jacRows[*offset] = r;
                jacCols[*offset] = lists[side][i];
                ++*offset;
            }
            ++*row;
            ++written;
        }
    }
    return written;
}

// Compares the candidate but changes nothing in the pool; adding it or lowering a bound is left to
// the caller. tighter is only ever set to 1, so the caller must clear it beforehand, and key must
// be the candidate's own hash, because other buckets are not searched.
void manageCollision(MinlpCutPoolType *pool, int n, int *isNew, int *tighter, int *index, int nnz, double lb,
                     double ub, double infinity, const int *vars, const double *vals, uint64_t key)
{
    int count = 0;
    int *bucket = poolGetBucketFromHash(pool, key, &count);
    const int *ptrs = poolGetCutPtrs(pool);
    *index = -1;
    bool equal = false;
    for (int b = 0; b < count; ++b) {
        const int d = bucket[b];
        *index = d;
        // The candidate's upper bound is passed for both sides, so a cut that differs only there
        // still counts as equal and the bounds are compared below.
        if (poolCheckCutCollision(pool, poolGetVc(pool), n, nnz, ptrs[d + 1] - ptrs[d], vars, ub, ub, lb,
                                  poolGetCutLb(pool, d), infinity,
                                  poolGetCutVars(pool) + ptrs[d], vals, poolGetCutValues(pool) + ptrs[d])) {
            equal = true;
            if (ub >= poolGetCutUb(pool, d))
                *isNew = 0;
            else
                *tighter = 1;
            break;
        }
    }
    // Without a match, index still names the last cut looked at: a bucket of cuts 4 and 9 leaves
    // 9. It points to an equal cut only when isNew was cleared or tighter was set.
    if (!equal) *isNew = 1;
    vrn_free_int(&bucket);
}

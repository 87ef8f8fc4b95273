// Cut pool: construction, reservation, growth, filling and the hash table.
#include "cuts/pool.h"

#include <cfloat>
#include <cstring>

#include "core/context.h"
#include "core/output.h"
#include "core/util_misc.h"
#include "cuts/cuts_alloc.h"

namespace {

// Stores cuts in parallel arrays indexed by cut, with their terms packed one after another in
// shared arrays, and finds them by key through a chained hash table. A cut is reserved first,
// which gives it a slot with default values, and its terms, bounds and key are filled in
// afterwards, in index order. Only cuts reserved together with a key enter the table; a later key
// change moves them to the right chain. The order array and its inverse, position, allow the cuts
// to be ranked without moving their data; feasibility and activity are held by position. Growth
// allocates first and raises the recorded capacity last, so a failed allocation leaves the pool
// usable.
constexpr int32_t kCutStep = 1000;     // slots added per growth step
constexpr int32_t kBucketStep = 100;   // buckets added per growth step
constexpr int32_t kDefaultTable = 100;
constexpr int32_t kDefaultBucket = 10;
// Must differ from -1, which marks the last cut of a chain: that cut has no successor but is
// linked.
constexpr int32_t kNotLinked = -2;
constexpr int64_t kLeastTerms = 256;

// The table size must be at least 1. The remainder is taken unsigned, so the result lies in 0 to
// tableSize - 1; key 1234 in 100 buckets gives 34.
int32_t bucketOf(int32_t tableSize, uint64_t key)
{
    return static_cast<int32_t>(key % static_cast<uint64_t>(tableSize));
}

bool linked(const MinlpCutPoolType *p, int32_t k) { return p->bucket_next[k] != kNotLinked; }

// Appends cut k at the tail of bucket b of the given table.
void appendToBucket(int32_t *heads, int32_t *tails, int32_t *next, int32_t b, int32_t k)
{
    next[k] = -1;
    // The tail is read only when the head shows a nonempty bucket, so an old tail value in an
    // empty bucket does no harm.
    if (heads[b] < 0)
        heads[b] = k;
    else
        next[tails[b]] = k;
    tails[b] = k;
}

void unlinkFromBucket(MinlpCutPoolType *p, int32_t k)
{
    if (!linked(p, k) || p->table_size < 1) return;
    // The bucket is found from the stored key, so a cut has to be unlinked before its key is
    // overwritten; afterwards the search would walk the wrong chain.
    const int32_t b = bucketOf(p->table_size, p->hash_keys[k]);
    int32_t prev = -1;
    for (int32_t c = p->bucket_heads[b]; c >= 0; prev = c, c = p->bucket_next[c]) {
        if (c != k) continue;
        const int32_t after = p->bucket_next[c];
        if (prev < 0)
            p->bucket_heads[b] = after;
        else
            p->bucket_next[prev] = after;
        // When the cut was alone in its bucket, prev is -1 and head and tail both end up empty.
        if (p->bucket_tails[b] == k) p->bucket_tails[b] = prev;
        break;
    }
    p->bucket_next[k] = kNotLinked;
}

// The cut must not be linked already: appending it again would overwrite its successor and break
// the chain. Without a table it simply stays unlinked.
void linkIntoBucket(MinlpCutPoolType *p, int32_t k)
{
    if (p->table_size < 1) return;
    appendToBucket(p->bucket_heads, p->bucket_tails, p->bucket_next, bucketOf(p->table_size, p->hash_keys[k]), k);
}

// Stores a key; a linked cut whose bucket changes moves with it.
void storeKey(MinlpCutPoolType *p, int32_t k, uint64_t key)
{
    if (p->hash_keys[k] == key) return;
    // A cut that was not linked only gets its key and stays out of the table. A linked one goes to
    // the tail of its chain even if the new key falls into the same bucket.
    const bool wasLinked = linked(p, k);
    if (wasLinked) unlinkFromBucket(p, k);
    p->hash_keys[k] = key;
    if (wasLinked) linkIntoBucket(p, k);
}

// Builds a table of `size` buckets beside the current one and moves every
// linked cut into it: buckets in order, each chain head first. Everything
// that can fail comes before the pool changes.
void rebuildTable(MinlpCutPoolType *p, int32_t size)
{
    int32_t *heads = nullptr;
    int32_t *tails = nullptr;
    try {
        cutsResize(p->vc, &heads, size);
        cutsResize(p->vc, &tails, size);
    } catch (...) {
        // Either array may have been obtained when the other fails; the pool still holds its old
        // table, so only the new ones are given back.
        cutsRelease(&heads);
        cutsRelease(&tails);
        throw;
    }
    for (int32_t b = 0; b < size; ++b) heads[b] = tails[b] = -1;
    // Each cut's old successor is read before the cut is re-linked; the
    // only successors overwritten belong to cuts already moved.
    for (int32_t b = 0; b < p->table_size; ++b) {
        for (int32_t c = p->bucket_heads[b]; c >= 0;) {
            const int32_t after = p->bucket_next[c];
            // Going from 100 to 200 buckets, a cut with key 150 moves from bucket 50 to bucket
            // 150.
            appendToBucket(heads, tails, p->bucket_next, bucketOf(size, p->hash_keys[c]), c);
            c = after;
        }
    }
    cutsRelease(&p->bucket_heads);
    cutsRelease(&p->bucket_tails);
    p->bucket_heads = heads;
    p->bucket_tails = tails;
    p->table_size = size;
}

// Every per-cut array to `cap` slots. Each array either grows or stays as
// it was; the capacity is raised only once all of them hold the new size.
void resizeSlots(MinlpCutPoolType *p, int64_t cap)
{
    VR_context *vc = p->vc;
    cutsResize(vc, &p->order, cap);
    cutsResize(vc, &p->position, cap);
    // One entry more than there are slots: cut k ends where entry k + 1 says, and the last slot
    // needs an end too.
    cutsResize(vc, &p->term_starts, cap + 1);
    cutsResize(vc, &p->feasibility, cap);
    cutsResize(vc, &p->hash_keys, cap);
    cutsResize(vc, &p->families, cap);
    cutsResize(vc, &p->scopes, cap);
    cutsResize(vc, &p->status, cap);
    cutsResize(vc, &p->lbs, cap);
    cutsResize(vc, &p->ubs, cap);
    cutsResize(vc, &p->activity, cap);
    cutsResize(vc, &p->bucket_next, cap);
}

// Room for `count` more cuts: blocks of 1000 slots and 100 buckets per block.
void growCuts(MinlpCutPoolType *p, int64_t count)
{
    const int64_t needed = static_cast<int64_t>(p->num_cuts) + count;
    if (needed <= p->capacity) return;
    // Rounds up to whole blocks. With capacity 1000 and 3005 cuts needed, (2005 + 999) / 1000
    // gives 3 blocks, so 4000 slots and 300 more buckets.
    const int64_t steps = (needed - p->capacity + kCutStep - 1) / kCutStep;
    const int64_t cap = p->capacity + kCutStep * steps;
    const int64_t buckets = static_cast<int64_t>(p->table_size) + kBucketStep * steps;
    if (cap >= INT32_MAX || buckets >= INT32_MAX) throwAllocError(p->vc);
    resizeSlots(p, cap);
    // If this throws, the arrays are already larger but the capacity is still the old one, so the
    // next call just resizes them again. After the table has been freed, it comes back here empty.
    rebuildTable(p, static_cast<int32_t>(buckets));
    p->capacity = static_cast<int32_t>(cap);
}

void growTerms(MinlpCutPoolType *p, int64_t needed)
{
    if (needed <= p->term_capacity) return;
    // Term starts and the next free term are 32-bit, so the total must fit in that range.
    if (needed > INT32_MAX) throwAllocError(p->vc);
    const int64_t cap = cutsGrownCapacity(p->term_capacity, needed, kLeastTerms);
    cutsResize(p->vc, &p->term_vars, cap);
    cutsResize(p->vc, &p->term_vals, cap);
    p->term_capacity = cap;
}

void freshSlot(MinlpCutPoolType *p, int32_t k)
{
    // A new cut stands last in the order, which keeps order and position inverse to each other
    // even when the earlier cuts have been sorted.
    p->order[k] = k;
    p->position[k] = k;
    // The slot's end stays open until its terms are stored; its start is
    // the end of the cut before it and is not touched.
    p->term_starts[k + 1] = -1;
    p->hash_keys[k] = MINLP_NO_HASH_KEY;
    p->families[k] = 0;
    p->scopes[k] = 0;
    p->status[k] = 2;
    p->feasibility[k] = 0;
    p->lbs[k] = -DBL_MAX;
    p->ubs[k] = DBL_MAX;
    p->activity[k] = DBL_MAX;
    // The grown memory holds no defined link, so the mark is needed before anything asks whether
    // the cut is linked.
    p->bucket_next[k] = kNotLinked;
}

bool validCut(const MinlpCutPoolType *p, int k) { return p != nullptr && k >= 0 && k < p->num_cuts; }

}  // namespace

int poolGetDefaultHashTabSize() { return kDefaultTable; }
int poolGetDefaultHashBucSize() { return kDefaultBucket; }

void poolInitImpl(VR_context *vc, MinlpCutPoolType *pool, MinlpNodeType *owner, int kind, int requested_table_size)
{
    // Wipes the struct without releasing anything, so a pool already in use has to go through
    // poolFree first. The zeroed pointers let the failure path release a half-built pool.
    std::memset(pool, 0, sizeof(*pool));
    pool->vc = vc;
    pool->node = owner;
    pool->kind = kind;
    pool->n = vc->num_vars;
    pool->bucket_size = kDefaultBucket;
    // Clamps the request to 1 up to 100 buckets: 0 gives 1 and 500 gives 100. There are ten cut
    // slots per bucket to begin with.
    const int32_t table = requested_table_size < 1 ? 1 : (requested_table_size < kDefaultTable ? requested_table_size
                                                                                            : kDefaultTable);
    try {
        resizeSlots(pool, 10 * static_cast<int64_t>(table));
        rebuildTable(pool, table);
    } catch (...) {
        poolFree(pool);
        throw;
    }
    pool->capacity = 10 * table;
    // A fresh slot sets only its own end and takes its start from the cut before it; the first cut
    // has none, so its start is set here.
    pool->term_starts[0] = 0;
}

MinlpCutPoolType *poolInit(VR_context *vc, MinlpNodeType *owner, int kind, int requested_table_size)
{
    MinlpCutPoolType *pool = nullptr;
    cutsResize(vc, &pool, 1);
    try {
        poolInitImpl(vc, pool, owner, kind, requested_table_size);
    } catch (...) {
        // The contents were already released by poolInitImpl, so only the struct itself is left.
        cutsRelease(&pool);
        throw;
    }
    return pool;
}

// Releases what the pool holds but not the struct, which stays with the caller.
void poolFree(MinlpCutPoolType *pool)
{
    if (pool == nullptr) return;
    cutsRelease(&pool->order);
    cutsRelease(&pool->position);
    cutsRelease(&pool->term_starts);
    cutsRelease(&pool->feasibility);
    cutsRelease(&pool->hash_keys);
    cutsRelease(&pool->families);
    cutsRelease(&pool->scopes);
    cutsRelease(&pool->status);
    cutsRelease(&pool->lbs);
    cutsRelease(&pool->ubs);
    cutsRelease(&pool->activity);
    cutsRelease(&pool->bucket_next);
    cutsRelease(&pool->term_vars);
    cutsRelease(&pool->term_vals);
    cutsRelease(&pool->work);
    poolFreeHashTable(pool);
    VR_context *vc = pool->vc;
    std::memset(pool, 0, sizeof(*pool));
    // The context is put back after the wipe, so it can still be read from the emptied pool.
    pool->vc = vc;
}

// ---- Reserving ----

int poolAddCuts(MinlpCutPoolType *pool, int count, int *k_out)
{
    if (pool == nullptr) return -1;
    if (count <= 0) return 0;
    // Growth comes before any slot is counted, so a failure leaves the number of cuts unchanged.
    growCuts(pool, count);
    for (int i = 0; i < count; ++i) {
        const int32_t k = pool->num_cuts++;
        freshSlot(pool, k);
        if (k_out != nullptr) k_out[i] = k;
    }
    return 0;
}

int poolAddCutOne(MinlpCutPoolType *pool, int *k) { return poolAddCuts(pool, 1, k); }

int poolAddCutOneHash(MinlpCutPoolType *pool, int *k, uint64_t key)
{
    int slot = -1;
    if (poolAddCuts(pool, 1, &slot) != 0) return -1;
    // Equal keys are not checked for: a second cut with the same key is linked behind the first.
    pool->hash_keys[slot] = key;
    linkIntoBucket(pool, slot);
    if (k != nullptr) *k = slot;
    return 0;
}

void poolDecrNumCuts(MinlpCutPoolType *pool)
{
    if (pool == nullptr || pool->num_cuts == 0) return;
    const int32_t k = pool->num_cuts - 1;
    // Done while the cut's key is still in place, since the key leads to its chain.
    unlinkFromBucket(pool, k);
    if (pool->scopes[k] == MINLP_SCOPE_LOCAL) --pool->num_local;
    if (pool->scopes[k] == MINLP_SCOPE_GLOBAL) --pool->num_global;
    // Filled cuts lie in index order, so the last cut's terms are the tail of the term arrays and
    // go by resetting the end to its start. A cut reserved but not filled owns no terms.
    if (k < pool->num_filled) {
        pool->num_terms = pool->next_term = pool->term_starts[k];
        pool->num_filled = k;
    }
    // After a sort the cut may stand anywhere in the order: the later
    // positions close up behind it.
    const int32_t at = pool->position[k];
    // With order 2, 0, 1 and cut 2 removed, the order becomes 0, 1 and both positions are
    // renumbered. Feasibility and activity shift along because they are held by position.
    for (int32_t q = at; q < k; ++q) {
        pool->order[q] = pool->order[q + 1];
        pool->feasibility[q] = pool->feasibility[q + 1];
        pool->activity[q] = pool->activity[q + 1];
        pool->position[pool->order[q]] = q;
    }
    pool->term_starts[k + 1] = -1;
    pool->num_cuts = k;
}

// ---- Filling ----

int poolAddCutLinStructOne(MinlpCutPoolType *pool, int nnz, int k, const int *vars, const double *vals, double lb,
                           double ub)
{
    // Slots must be filled in index order: writing a cut's end also sets the start of the next
    // one, and num_filled becomes k + 1 whatever came before.
    if (!validCut(pool, k) || nnz < 0) return -1;
    growTerms(pool, static_cast<int64_t>(pool->next_term) + nnz);
    const int32_t at = pool->next_term;
    pool->term_starts[k] = at;
    // With next_term 7 and three terms, the cut runs from 7 up to but not including 10, and the
    // next one starts at 10.
    pool->term_starts[k + 1] = at + nnz;
    if (nnz > 0) {
        std::memcpy(pool->term_vars + at, vars, static_cast<size_t>(nnz) * sizeof(int32_t));
        std::memcpy(pool->term_vals + at, vals, static_cast<size_t>(nnz) * sizeof(double));
    }
    pool->lbs[k] = lb;
    pool->ubs[k] = ub;
    pool->num_terms += nnz;
    pool->next_term = pool->num_terms;
    pool->num_filled = k + 1;
    // Replaces a key given at reservation and moves a linked cut to the matching bucket.
    storeKey(pool, k, static_cast<uint64_t>(computeConstrHashKeyVal(nnz, vars, vals)));
    return 0;
}

// Filling the cut computes its key again, so a key of the caller's own lasts only if it is set
// after the terms.
void poolAddCutHashKeyValOne(MinlpCutPoolType *pool, int k, uint64_t key)
{
    if (validCut(pool, k)) storeKey(pool, k, key);
}

void poolSetCutScope(MinlpCutPoolType *pool, int k, int scope)
{
    if (!validCut(pool, k)) return;
    const int32_t old = pool->scopes[k];
    // The old scope is taken out of its count first, so setting the same scope twice does not
    // count the cut double. An unknown scope is stored and reported, but counted in neither total.
    if (old == MINLP_SCOPE_LOCAL) --pool->num_local;
    if (old == MINLP_SCOPE_GLOBAL) --pool->num_global;
    pool->scopes[k] = scope;
    if (scope == MINLP_SCOPE_LOCAL)
        ++pool->num_local;
    else if (scope == MINLP_SCOPE_GLOBAL)
        ++pool->num_global;
    else
        vrn_printf(pool->vc, "ERROR: scope %d of cut %d is unknown.\n", scope, k);
}

void poolSetCutFamily(MinlpCutPoolType *pool, int k, int family)
{
    if (validCut(pool, k)) pool->families[k] = family;
}

void poolSetCutUb(MinlpCutPoolType *pool, int k, double ub)
{
    // The key is computed from the terms alone, so a changed bound needs no move in the hash
    // table.
    if (validCut(pool, k)) pool->ubs[k] = ub;
}

// ---- Reading ----

int poolGetNumCuts(const MinlpCutPoolType *pool) { return pool ? pool->num_cuts : 0; }
int poolGetNnz(const MinlpCutPoolType *pool) { return pool ? pool->num_terms : 0; }
int poolGetSizeCuts(const MinlpCutPoolType *pool) { return pool ? pool->capacity : 0; }
int poolGetNumLocalCuts(const MinlpCutPoolType *pool) { return pool ? pool->num_local : 0; }
int poolGetNumGlobalCuts(const MinlpCutPoolType *pool) { return pool ? pool->num_global : 0; }
int *poolGetCutVars(const MinlpCutPoolType *pool) { return pool ? pool->term_vars : nullptr; }
int *poolGetCutPtrs(const MinlpCutPoolType *pool) { return pool ? pool->term_starts : nullptr; }
double *poolGetCutValues(const MinlpCutPoolType *pool) { return pool ? pool->term_vals : nullptr; }
double *poolGetCutLbs(const MinlpCutPoolType *pool) { return pool ? pool->lbs : nullptr; }
double *poolGetCutUbs(const MinlpCutPoolType *pool) { return pool ? pool->ubs : nullptr; }
int *poolGetCutIds(const MinlpCutPoolType *pool) { return pool ? pool->order : nullptr; }
int *poolGetCutFamilies(const MinlpCutPoolType *pool) { return pool ? pool->families : nullptr; }
int *poolGetCutScopes(const MinlpCutPoolType *pool) { return pool ? pool->scopes : nullptr; }
int *poolGetCutStatus(const MinlpCutPoolType *pool) { return pool ? pool->status : nullptr; }
uint64_t *poolGetCutHashKVArray(const MinlpCutPoolType *pool) { return pool ? pool->hash_keys : nullptr; }
double poolGetCutLb(const MinlpCutPoolType *pool, int k) { return pool->lbs[k]; }
double poolGetCutUb(const MinlpCutPoolType *pool, int k) { return pool->ubs[k]; }
int poolGetCutScope(const MinlpCutPoolType *pool, int k) { return pool->scopes[k]; }
int poolGetCutFamily(const MinlpCutPoolType *pool, int k) { return pool->families[k]; }
uint64_t poolGetCutHashKV(const MinlpCutPoolType *pool, int k) { return pool->hash_keys[k]; }
// Activity is held by place in the order, so the cut index is translated through position first; a
// direct index would give another cut's value after a sort.
double poolGetCutActiv(const MinlpCutPoolType *pool, int k) { return pool->activity[pool->position[k]]; }
int poolGetCutFeasi(const MinlpCutPoolType *pool, int k) { return pool->feasibility[pool->position[k]]; }
VR_context *poolGetVc(const MinlpCutPoolType *pool) { return pool ? pool->vc : nullptr; }
VR_context *poolGetContext(const MinlpCutPoolType *pool) { return poolGetVc(pool); }

// ---- Hash table ----

int poolTestHash(const MinlpCutPoolType *pool, uint64_t key)
{
    if (pool == nullptr || pool->table_size < 1) return 0;
    // Looks only at whether the bucket is occupied. A 1 may come from another key, as 34 and 134
    // share a bucket of 100, while 0 means no linked cut has this key.
    return pool->bucket_heads[bucketOf(pool->table_size, key)] >= 0 ? 1 : 0;
}

int *poolGetBucketFromHash(MinlpCutPoolType *pool, uint64_t key, int *count)
{
    *count = 0;
    if (pool == nullptr || pool->table_size < 1) return nullptr;
    const int32_t head = pool->bucket_heads[bucketOf(pool->table_size, key)];
    int32_t length = 0;
    for (int32_t c = head; c >= 0; c = pool->bucket_next[c]) ++length;
    if (length == 0) return nullptr;
    int32_t *cuts = nullptr;
    // The caller receives a separate array that later changes to the chain do not reach. It lists
    // the whole bucket from its head, so the keys still have to be compared.
    vrn_malloc_int(pool->vc, &cuts, length);
    int32_t i = 0;
    for (int32_t c = head; c >= 0; c = pool->bucket_next[c]) cuts[i++] = c;
    *count = length;
    return cuts;
}

int *poolResizeHashTable(MinlpCutPoolType *pool, int new_size)
{
    // A size below 1 leaves the table as it is. The returned heads are valid only until the next
    // rebuild, which growth of the pool also triggers.
    if (new_size >= 1) rebuildTable(pool, new_size);
    return pool->bucket_heads;
}

void poolFreeHashTable(MinlpCutPoolType *pool)
{
    if (pool == nullptr) return;
    // Marks the cuts as unlinked so that later key changes and removals do not search a table that
    // is gone, and a new table does not take them in.
    if (pool->bucket_next != nullptr)
        for (int32_t k = 0; k < pool->num_cuts; ++k) pool->bucket_next[k] = kNotLinked;
    cutsRelease(&pool->bucket_heads);
    cutsRelease(&pool->bucket_tails);
    pool->table_size = 0;
}

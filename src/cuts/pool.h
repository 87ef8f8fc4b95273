// The cut pool: linear cuts lb <= a·x <= ub over the user's variables,
// collected by node separation and read by node processing.
//
// A pool is a set of flat arrays indexed by cut index (0, 1, 2, ... in the
// order of reservation), a concatenated term store (start offsets, variable
// indices, coefficients) and a hash table of cut indices keyed by a 64-bit
// key of the cut's terms. Cuts are reserved, then filled in index order
// (poolAddCutLinStructOne, then scope and family); only the last one ever
// leaves (poolDecrNumCuts).
//
// Storage: the per-cut arrays hold `capacity` slots and grow in blocks of
// 1000 cuts (the table by 100 buckets per block, about ten cuts a bucket).
// The term store holds the terms actually stored and grows geometrically,
// so a pool costs memory in proportion to its cuts and terms, whatever the
// number of variables n; only the collision test's dense work vector has n
// entries, and it is made at the first collision test.
//
// Hash table: a linked cut (poolAddCutOneHash) sits in bucket key mod table
// size, where key is its stored hash key; changing the key of a linked cut
// moves it, and every growth rebuilds the table under the new size, so a
// lookup by a cut's current key always finds it.
//
// Failures: reserving in a null pool returns -1 and changes nothing; the
// getters return 0 or null for a null pool; everything else needs a valid
// pool and index. Out of memory throws VrnUnwind{-503} (cuts/cuts_alloc.h)
// and leaves the pool as it was before the call: every cut, count, key and
// bucket intact, and the next call may succeed.
//
// Threads: a pool belongs to the thread that processes its node, and its
// owner instance to that thread too; it has no lock. poolSortCutsByActivity
// evaluates in an OpenMP loop that neither allocates nor throws.
#pragma once

#include <cstdint>

struct VR_context;
struct MinlpNodeType;

// Family codes stored with a cut.
enum MinlpCutFamily : int32_t {
    MINLP_CUT_NONE = 0,
    MINLP_CUT_KNAPSACK = 2,
    MINLP_CUT_ZEROHALF = 3,
    MINLP_CUT_GOMORY = 4,
    MINLP_CUT_CLIQUE = 5,
    MINLP_CUT_MIR = 6,
    MINLP_CUT_LIFTPROJECT = 7,
};

// Cut scopes.
enum MinlpCutScope : int32_t { MINLP_SCOPE_LOCAL = 1, MINLP_SCOPE_GLOBAL = 2 };

// Key of a cut whose key is not known (and of a cut whose coefficients all vanish).
constexpr uint64_t MINLP_NO_HASH_KEY = ~uint64_t{0};

struct MinlpCutPoolType {
    VR_context *vc;        // allocator, thread count and output of the pool
    MinlpNodeType *node;   // the node that holds the pool, or null
    int32_t kind;          // 1 cuts pooled at a node, 2 cuts generated at a node
    int32_t num_cuts;      // cuts reserved so far
    int32_t num_global;    // cuts of scope 2
    int32_t num_local;     // cuts of scope 1
    int32_t num_terms;     // terms stored
    int32_t capacity;      // slots of every per-cut array
    int32_t n;             // variables of the owner instance when the pool was made
    int32_t next_term;     // where the next cut's terms go; always num_terms
    // per cut (capacity slots)
    int32_t *order;        // position -> cut index; the identity until sorted
    int32_t *position;     // cut index -> position; inverse of order
    int32_t *term_starts;  // capacity + 1: cut k owns terms [start k, start k+1)
    int32_t *feasibility;  // by position: 0 not evaluated, 1 satisfied, -1 violated
    uint64_t *hash_keys;   // MINLP_NO_HASH_KEY until known
    int32_t *families;     // MinlpCutFamily, 0 until set
    int32_t *scopes;       // 0 until set, 1 local, 2 global
    int32_t *status;       // 2 once reserved
    double *lbs;
    double *ubs;
    double *activity;      // by position: normalised distance from the bound
    int32_t *bucket_next;  // next cut of the same bucket, -1 at the tail, -2 not linked
    // term store (term_capacity entries)
    int32_t *term_vars;
    double *term_vals;
    int64_t term_capacity;
    int32_t num_filled;    // cuts 0 .. num_filled-1 have their terms stored
    // hash table
    int32_t table_size;    // buckets
    int32_t bucket_size;   // 10; recorded, never consulted
    int32_t *bucket_heads; // first cut of each bucket, or -1
    int32_t *bucket_tails; // last cut of each bucket, or -1
    double *work;          // n entries, made at the first collision test
};

// ---- Construction and release ----

// A new pool (record and arrays from vc's allocator; the owner frees the
// record with vrn_free after poolFree). Table size min(requested, 100)
// (a requested size below 1 counts as 1), capacity ten times that, n =
// num_vars of vc, every count 0.
MinlpCutPoolType *poolInit(VR_context *vc, MinlpNodeType *owner, int kind, int requested_table_size);
// The same on a record the caller provides (its previous contents ignored).
void poolInitImpl(VR_context *vc, MinlpCutPoolType *pool, MinlpNodeType *owner, int kind, int requested_table_size);
// Releases every array and the table; the record stays with the caller,
// cleared. Null and half-built pools are accepted.
void poolFree(MinlpCutPoolType *pool);
int poolGetDefaultHashTabSize();  // 100
int poolGetDefaultHashBucSize();  // 10

// ---- Reserving cuts (each grows the pool first when it is full) ----

// Reserves slot *k = cut count with the fresh-slot values: order and
// position k, hash key MINLP_NO_HASH_KEY, family 0, scope 0, status 2,
// feasibility 0, bounds -DBL_MAX and +DBL_MAX, activity +DBL_MAX; the slot
// enters no bucket and owns no terms yet. 0, or -1 for a null pool.
int poolAddCutOne(MinlpCutPoolType *pool, int *k);
// Reserves count slots in one growth step, their indices in k_out.
int poolAddCuts(MinlpCutPoolType *pool, int count, int *k_out);
// Reserves one slot, stores key as its hash key and links it into bucket
// key mod table size (at the tail of the bucket).
int poolAddCutOneHash(MinlpCutPoolType *pool, int *k, uint64_t key);
// Drops the last reserved cut: its terms (when stored), its scope count and
// its bucket entry go with it, so the pool is as before its reservation.
void poolDecrNumCuts(MinlpCutPoolType *pool);

// ---- Filling a cut ----

// Stores the nnz terms (distinct variables in 0..n-1) and the bounds of
// cut k, the next cut in index order, and its key
// computeConstrHashKeyVal(nnz, vars, vals). 0; -1 for a null pool, an index
// outside the reserved cuts or a negative nnz.
int poolAddCutLinStructOne(MinlpCutPoolType *pool, int nnz, int k, const int *vars, const double *vals, double lb,
                           double ub);
// Overwrites cut k's hash key (a linked cut moves to the key's bucket).
void poolAddCutHashKeyValOne(MinlpCutPoolType *pool, int k, uint64_t key);
// Scope 1 or 2 counts the cut as local or global (a scope set again moves
// the count); any other value is stored, counts nothing and prints
// "ERROR: scope %d of cut %d is unknown.\n" through the owner's output.
void poolSetCutScope(MinlpCutPoolType *pool, int k, int scope);
void poolSetCutFamily(MinlpCutPoolType *pool, int k, int family);
void poolSetCutUb(MinlpCutPoolType *pool, int k, double ub);

// ---- Reading (0 or null for a null pool) ----

int poolGetNumCuts(const MinlpCutPoolType *pool);
int poolGetNnz(const MinlpCutPoolType *pool);
int poolGetSizeCuts(const MinlpCutPoolType *pool);
int poolGetNumLocalCuts(const MinlpCutPoolType *pool);
int poolGetNumGlobalCuts(const MinlpCutPoolType *pool);
int *poolGetCutVars(const MinlpCutPoolType *pool);
int *poolGetCutPtrs(const MinlpCutPoolType *pool);
double *poolGetCutValues(const MinlpCutPoolType *pool);
double *poolGetCutLbs(const MinlpCutPoolType *pool);
double *poolGetCutUbs(const MinlpCutPoolType *pool);
int *poolGetCutIds(const MinlpCutPoolType *pool);  // the order array
int *poolGetCutFamilies(const MinlpCutPoolType *pool);
int *poolGetCutScopes(const MinlpCutPoolType *pool);
int *poolGetCutStatus(const MinlpCutPoolType *pool);
uint64_t *poolGetCutHashKVArray(const MinlpCutPoolType *pool);
double poolGetCutLb(const MinlpCutPoolType *pool, int k);
double poolGetCutUb(const MinlpCutPoolType *pool, int k);
int poolGetCutScope(const MinlpCutPoolType *pool, int k);
int poolGetCutFamily(const MinlpCutPoolType *pool, int k);
uint64_t poolGetCutHashKV(const MinlpCutPoolType *pool, int k);
// Activity and feasibility of cut k, read at its position.
double poolGetCutActiv(const MinlpCutPoolType *pool, int k);
int poolGetCutFeasi(const MinlpCutPoolType *pool, int k);
VR_context *poolGetVc(const MinlpCutPoolType *pool);
VR_context *poolGetContext(const MinlpCutPoolType *pool);

// ---- Hash table and duplicates ----

// 1 when bucket key mod table size holds a cut, else 0.
int poolTestHash(const MinlpCutPoolType *pool, uint64_t key);
// The cut indices of bucket key mod table size, head first, in a new array
// from the owner's allocator (free with vrn_free_int), their number in
// *count; null and 0 for an empty bucket.
int *poolGetBucketFromHash(MinlpCutPoolType *pool, uint64_t key, int *count);
// 1 when candidate a and cut b are the same cut: equal term counts, equal
// bounds (poolCutBndEqual), and every term of b matching a's coefficient on
// its variable within 1e-16, whatever the order of the terms. n is the
// length of the work vector (the pool's own n is used). A variable outside
// 0..n-1 makes the cuts differ.
int poolCheckCutCollision(MinlpCutPoolType *pool, VR_context *vc, int n, int nnz_a, int nnz_b, const int *vars_a,
                          double ub_a, double ub_b, double lb_a, double lb_b, double infinity, const int *vars_b,
                          const double *vals_a, const double *vals_b);
// 1 when both bounds have magnitude >= infinity, or both below it and they
// differ by less than 1e-16; else 0.
int poolCutBndEqual(double a, double b, double infinity);
// Rebuilds the table with new_size buckets (below 1: nothing happens) and
// returns its heads.
int *poolResizeHashTable(MinlpCutPoolType *pool, int new_size);
// Releases the table; cuts stay, no cut is linked any more.
void poolFreeHashTable(MinlpCutPoolType *pool);

// ---- Copying cuts into a subproblem's row arrays ----

// row_lbs/row_ubs/row_types[slot] := lb, ub, 1; for each term t of cut k,
// jac_rows[offset + t] := row, jac_cols[offset + t] := its variable.
void poolAppendOneCut(const MinlpCutPoolType *pool, int k, int row, int slot, int offset, int *row_types,
                      double *row_lbs, double *row_ubs, int *jac_rows, int *jac_cols);
void poolAppendJacValues(const MinlpCutPoolType *pool, int k, int offset, double *jac_values);

// ---- Evaluation ----

// Euclidean norm of vals[start .. end).
double poolEvalCut2Norm(const MinlpCutPoolType *pool, int start, int end, const double *vals);
// Evaluates cut k at x into feasibility[k] (1 satisfied, -1 violated, no
// tolerance) and activity[k] (distance from the violated or nearest finite
// bound over max(‖a‖₂, 1e-6)); bounds of magnitude >= infinity are absent.
void poolEvalCutFeasibility(const MinlpCutPoolType *pool, int k, int unused, const double *x, const int *term_starts,
                            const int *term_vars, double infinity, int *feasibility, const double *term_vals,
                            double *activity, const double *lbs, const double *ubs);
// Evaluates every cut at x (the cut at each position, results stored by
// position) and reorders: the violated cuts first in their order, then the
// others by ascending activity; the position array becomes the inverse of
// the order. n is not consulted.
void poolSortCutsByActivity(MinlpCutPoolType *pool, int n, const double *x, double infinity);

// ---- Listings for debugging (through the owner's output routine) ----

void poolDisplay(const MinlpCutPoolType *pool);
void poolDisplayHash(const MinlpCutPoolType *pool);

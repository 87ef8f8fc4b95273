// The cut pools of a node of the serial mixed-integer engines: the pool of
// cuts generated at the node (kind 2; at the root every root cut, global)
// and the pool of cuts pooled from its ancestors (kind 1), and how a node
// relaxation turns a bounded number of them into rows, or into variable
// bounds for one-term cuts. The pool itself is cuts/pool.h.
//
// Out of memory inside a pool throws VrnUnwind{-503} (cuts/cuts_alloc.h)
// and leaves the pool as it was before the failed cut; the callers of the
// node builders turn that into the builder's -503.
#pragma once

#include <cstdint>

struct VR_context;
struct MinlpNodeType;
struct MinlpCutPoolType;

// Status words of loading cuts from ancestors.
enum MinlpLoadStatus : int32_t { MINLP_LOAD_OK = 0, MINLP_LOAD_SLOT_FAILED = 2, MINLP_LOAD_TERMS_FAILED = 3 };

// NODEgetCutPool (pooled cuts, kind 1) and NODEgetGenCutPool (generated
// cuts, kind 2) are declared with the node record (mip/mip_node.h).
int NODEgetNumPooledCuts(const MinlpNodeType *node);
int NODEgetNumGeneratedCuts(const MinlpNodeType *node);
// Frees the pool of pooled cuts when present.
void NODEfreeCutPool(MinlpNodeType *node);
// A new pool of generated cuts (kind 2) / pooled cuts (kind 1) of the
// requested hash-table size, stored in the node (a previous one is freed).
MinlpCutPoolType *NODEinitGenPool(VR_context *vc, MinlpNodeType *node, int size);
MinlpCutPoolType *NODEinitLoadPool(VR_context *vc, MinlpNodeType *node, int size);

// Copies the local cuts of source (scope other than global, id order) into
// destination; a cut already there with the same terms and lower bound
// keeps the tighter upper bound (a
// candidate with a larger or equal upper bound is skipped, a smaller one is
// added and lowers the equal cut's). Nothing when *status is non-zero; a
// failure sets it (2 slot, 3 terms) after its message through vc.
void NODEloadPoolFromPool(VR_context *vc, MinlpCutPoolType *source, MinlpCutPoolType *destination,
                          const double *point, int *status);
// With a parent: the root's generated cuts, then the generated cuts of
// every ancestor from the parent up (the root excluded), one status word
// for all; then, with a point, the destination ordered by activity there.
// Returns the status word.
int NODEloadCutPoolFromAncestorsList(VR_context *vc, MinlpCutPoolType *destination, MinlpNodeType *node,
                                     const double *point);

// Counts the pool's cuts of `scope` with more than one term, at most
// limit, in id order; adds the count to *rows and *rows2 and their terms
// to *nnz and *nnz2; *count and the result are the count.
int NODEincrCutChunkSize(VR_context *vc, MinlpCutPoolType *pool, int scope, int limit, int *rows, int64_t *nnz,
                         int *rows2, int64_t *nnz2, int *count);
// Over the pool's cuts of `scope` in id order: a cut of several terms,
// while fewer than limit were appended, becomes row *row with its terms
// from *offset (both advanced; coefficients into jacVals unless null); a
// one-term cut a·x_v in [lb, ub] with a != 0
// tightens v's bounds in varLo/varUp (see mip_nodecuts.cpp); the others are
// skipped. Returns (and writes to *count) the rows appended.
int NODEapplyCutIdsFromPool(VR_context *vc, MinlpCutPoolType *pool, int scope, int limit, int *row, int64_t *offset,
                            int *rowTypes, int *jacRows, int *jacCols, double *jacVals, double *rowLo, double *rowUp,
                            double *varLo, double *varUp, int *count);
// The bound change of one one-term cut on (lo, up) of its variable, with
// the snapping tolerance tol.
void applyOneTermCut(double a, double lb, double ub, double tol, double *lo, double *up);
// The snapping tolerance of one-term cuts for instance vc.
double oneTermCutTolerance(const VR_context *vc);

// For every node from `node` to the root whose decision is a GUB set, two
// rows from *row on: type 1, [0, 0] over the zero-list members, then type
// 1, [1, 1] over the one-list members; their terms from *offset on (the
// values, 1.0, are the builder's). Both are advanced; returns the rows.
int appendBranchConstraints(const MinlpNodeType *node, int *row, int64_t *offset, int *rowTypes, double *rowLo,
                            double *rowUp, int *jacRows, int *jacCols);
// Rows and nonzeros that appendBranchConstraints would write.
void countBranchConstraints(const MinlpNodeType *node, int64_t *rows, int64_t *nnz);

// The duplicate rule for a candidate cut (nnz terms vars/vals, [lb, ub],
// hash key) against the pool: at the first cut of the key's bucket with
// the same terms and lower bound,
// *isNew := 0 when the candidate's upper bound is >= that cut's, else
// *tighter := 1 (*isNew keeps the caller's value); *index := that cut.
// Without an equal cut *isNew := 1 and *index := the last cut examined (-1
// for an empty bucket).
void manageCollision(MinlpCutPoolType *pool, int n, int *isNew, int *tighter, int *index, int nnz, double lb,
                     double ub, double infinity, const int *vars, const double *vals, uint64_t key);

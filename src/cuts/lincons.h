// The mixed-integer linear-constraints manager: the linear rows added to
// every node subproblem on top of the user's constraints (root cuts and
// outer-approximation rows), in coordinate form, and one record per cut,
// kept on a stack of cuts not yet applied.
//
// Row block: rows held with their bounds; terms held, each with its row
// (counted from 0 within the block), column and value. Capacities grow
// geometrically and never shrink.
//
// Cut records live in one array indexed by record index; record k is made
// as the (applied + unapplied)-th record and its row and terms are appended
// right after it is made, so its terms occupy [term start, term start +
// nnz) and its row is the block row of its `row`. The unapplied list is a
// stack through the records' `next` indices, newest first; the array grows
// by 100 records and the list head moves with it.
//
// Failures: MIPLCdestruct ignores a null manager; every other operation
// needs a valid manager and valid indices. Out of memory throws
// VrnUnwind{-503} (cuts/cuts_alloc.h) and leaves the manager as it was.
#pragma once

#include <cstdint>
#include <cstdio>

struct VR_context;

struct MinlpLinCutType {
    int64_t row;           // row of the cut in the row block
    int32_t term_start;    // first term of the cut
    int32_t column_start;  // the same value, start of its columns
    int32_t value_start;   // the same value, start of its coefficients
    int32_t nnz;
    int32_t family;        // MinlpCutFamily code given by the caller
    int32_t applied;       // 0 when made, 1 once applied
    int32_t next;          // record index of the next cut in the list, -1 at the end
    int32_t own;           // the record's own index
    uint64_t hash_key;     // all ones until set
};

struct MinlpLinConsType {
    VR_context *vc;          // allocator and bndrange
    int32_t m;               // constraints of the user's problem
    int32_t n;               // variables of the user's problem
    int32_t num_rows;        // rows held
    int64_t num_terms;       // terms held
    double *row_lbs;
    double *row_ubs;
    int32_t *term_rows;
    int32_t *term_cols;
    double *term_vals;
    MinlpLinCutType *records;
    MinlpLinCutType *unapplied;  // newest unapplied cut, or null
    MinlpLinCutType *applied_list;  // null; nothing links records into it
    int32_t record_capacity;     // 100 at construction
    int32_t record_step;         // 100
    int32_t num_applied;
    int32_t num_unapplied;
    int32_t num_removed;
    int32_t row_capacity;
    int64_t term_capacity;
};

// ---- Construction and release ----

// A new manager with no rows or terms, room for 100 records, empty lists.
MinlpLinConsType *MIPLCconstruct(int n, int m, VR_context *vc);
// Releases the row block, the records and the manager; null is ignored.
void MIPLCdestruct(MinlpLinConsType *manager);
// Releases the records only; counts and record capacity become 0.
void MIPLCfreeCutPool(MinlpLinConsType *manager);

// ---- Rows ----

// Appends rows rows (bounds copied) and nnz terms; a term's stored row is
// the rows held before the call plus term_rows[t].
void MIPLCaddConstraints(int rows, const double *lbs, const double *ubs, long nnz, const int *term_rows,
                         const int *cols, const double *vals, MinlpLinConsType *manager);
// Replaces the row block by the given rows and terms, term rows
// term_rows[t] - shift.
void MIPLCupdateConstraints(int rows, int shift, const double *lbs, const double *ubs, long nnz, const int *term_rows,
                            const int *cols, const double *vals, MinlpLinConsType *manager);
int MIPLCgetM(const MinlpLinConsType *manager);
int64_t MIPLCgetNNZ(const MinlpLinConsType *manager);
// Copies the block into a subproblem's arrays after its own rows: bounds and
// type 1 at row_offset + i, term rows row_offset + stored row and columns at
// term_offset + t.
void MIPLCappendConstraints(const MinlpLinConsType *manager, int row_offset, long term_offset, int *row_types,
                            double *row_lbs, double *row_ubs, int *jac_rows, int *jac_cols);
void MIPLCappendJacValues(const MinlpLinConsType *manager, long term_offset, double *jac_values);
// c[i] := sum of the terms of row i at x, for every row.
void MIPLCevalC(const MinlpLinConsType *manager, const double *x, double *c);
int *MINLPLCgetJacVars(const MinlpLinConsType *manager);
double *MINLPLCgetJacValues(const MinlpLinConsType *manager);
double *MINLPLCgetCLoBnds(const MinlpLinConsType *manager);
double *MINLPLCgetCUpBnds(const MinlpLinConsType *manager);
int MINLPLCgetNumConsOrig(const MinlpLinConsType *manager);
VR_context *MINLPLCgetVC(const MinlpLinConsType *manager);

// ---- Cut records ----

// Makes record applied + unapplied (growing the array first when it has
// fewer than two free records): row = rows held, starts = terms held, nnz,
// family, hash key all ones; it becomes the head of the unapplied list.
// Returns its index. The caller then appends the cut's row
// (MIPLCaddConstraints) and sets its key (MIPsetHashKeyVal).
int MIPupdateCutsManager(MinlpLinConsType *manager, int family, int nnz);
void MIPsetHashKeyVal(MinlpLinConsType *manager, int k, int nnz, const int *vars, const double *vals);
// A record made as by MIPupdateCutsManager with nnz -1 and family 0.
int MIPaddCutImpl(MinlpLinConsType *manager);
// The growth step alone (100 more records).
void MIPreallocCutsManager(MinlpLinConsType *manager);
void buildMinlpCut(MinlpLinCutType *cut, int term_start, int column_start, int value_start, int row, int nnz,
                   int family);
// Pushes cut on the list whose head is *head; its own index becomes
// applied + unapplied, which is returned.
int addNewCutToLlist(MinlpLinConsType *manager, MinlpLinCutType **head, MinlpLinCutType *cut);
// Length of the list from head (0 for null).
int computeNumUnappliedCuts(const MinlpLinConsType *manager, const MinlpLinCutType *head);
// Unlinks the first unapplied record of that row and marks it applied
// (applied and removed counts up, unapplied down); nothing when none matches.
void removeCutFromCID(MinlpLinConsType *manager, int row);
// Unlinks the record with target's own index from the list at *head,
// lowering *list_count; raises *missed when it is not there.
void swapCutLlist(MinlpLinConsType *manager, const MinlpLinCutType *target, MinlpLinCutType **head, int *list_count,
                  int *missed);
// Copies cut k into a subproblem as row `row` (type 1, the bounds of the
// cut's row, its terms in that row), then removes it from the unapplied list.
void MIPLCappendOneCut(MinlpLinConsType *manager, int k, int row, long term_offset, int *row_types, double *row_lbs,
                       double *row_ubs, int *jac_rows, int *jac_cols);
void MIPLCappendCutJacValues(const MinlpLinConsType *manager, int k, long term_offset, double *jac_values);
// |a·x - lb| when lb > -inf, else |a·x - ub| when ub < inf, else DBL_MAX.
double MIPLCevalCutActivity(const MinlpLinConsType *manager, const MinlpLinCutType *cut, const double *x, double inf);

// Record accessors.
int64_t MINLPCutGetIdc(const MinlpLinCutType *cut);
int MINLPCutGetStrConId(const MinlpLinCutType *cut);
int MINLPCutGetStrVarId(const MinlpLinCutType *cut);
int MINLPCutGetStrCoefId(const MinlpLinCutType *cut);
int MINLPCutGetNnz(const MinlpLinCutType *cut);
int MINLPCutToApply(const MinlpLinCutType *cut);
int MINLPCutIdNext(const MinlpLinCutType *cut);
int MINLPCutIdPool(const MinlpLinCutType *cut);
uint64_t MINLPCutGetHashKey(const MinlpLinCutType *cut);
int64_t MINLPPoolGetIdc(int k, const MinlpLinConsType *manager);
void MINLPCutSetConId(int k, int row, MinlpLinConsType *manager);

// Manager accessors.
MinlpLinCutType *MINLPLCgetUnappliedCuts(const MinlpLinConsType *manager);
MinlpLinCutType *MINLPLCgetAppliedCuts(const MinlpLinConsType *manager);
MinlpLinCutType *MINLPLCgetCutsPool(const MinlpLinConsType *manager);
MinlpLinCutType *MINLPLCgetCutFromId(const MinlpLinConsType *manager, int k);
int MINLPLCgetNumCuts(const MinlpLinConsType *manager);
int MINLPLCgetNumAppliedCuts(const MinlpLinConsType *manager);
void MINLPLCsetNumAppliedCuts(MinlpLinConsType *manager, int count);
void MINLPLCincrNumAppliedCuts(MinlpLinConsType *manager);
void MINLPLCdecrNumAppliedCuts(MinlpLinConsType *manager);
int MINLPLCgetNumUnAppliedCuts(const MinlpLinConsType *manager);
void MINLPLCsetNumUnAppliedCuts(MinlpLinConsType *manager, int count);
void MINLPLCincrNumUnAppliedCuts(MinlpLinConsType *manager);
void MINLPLCdecrNumUnAppliedCuts(MinlpLinConsType *manager);
int MINLPLCgetNumRemovedCuts(const MinlpLinConsType *manager);
void MINLPLCincrNumRemovedCuts(MinlpLinConsType *manager);

// ---- Removing a cut row from a subproblem ----

// The linear rows of a subproblem in coordinate form, as the builder filled
// them with MIPLCappendConstraints: counts, row bounds, and per term its row,
// column and value.
struct MinlpRowBlock {
    int32_t num_rows;
    int64_t num_terms;
    double *row_lbs;
    double *row_ubs;
    int32_t *term_rows;
    int32_t *term_cols;
    double *term_vals;
};

// For cut record k whose row is row_base + its row and whose terms start at
// term_base + its term start in the block: lowers by one the row of every
// term of a later row and rotates the cut's term rows and columns to the
// end of the term arrays.
void MIPLCeraseOneCut(MinlpRowBlock *sub, const MinlpLinConsType *manager, int k, int row_base, int term_base);
// Rotates the cut's term values to the end and lowers the term count by its nnz.
void MIPLCeraseCutJacValues(MinlpRowBlock *sub, const MinlpLinConsType *manager, int k, int term_base);
// Rotates the bounds of `row` to the end and lowers the row count by one.
void MIPLCeraseBounds(MinlpRowBlock *sub, int row);

// ---- Debug dump ----

// Writes the rows and terms to `file` (bounds beyond bndrange shown as
// absent) and flushes it.
void MIPLCdump(FILE *file, const MinlpLinConsType *manager, const char *title);

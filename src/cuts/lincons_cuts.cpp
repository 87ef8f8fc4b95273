// Linear-constraints manager: the cut records, their stack of unapplied
// cuts, copying single cuts out and removing cut rows from a subproblem.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/util_misc.h"
#include "cuts/cuts_alloc.h"
#include "cuts/lincons.h"

namespace {

// Records cuts on top of the rows and terms of the manager's row block. Making a cut fills the
// next array slot and pushes it on the unapplied stack; copying it into a subproblem unlinks it
// and marks it applied, while its slot and index stay as they were. Links between records are
// indices and only the list heads are pointers, so growth has one head to rebuild. The erase
// functions work the other way, on a subproblem's arrays: they rotate a cut's entries to the end
// and lower the counts there, leaving the manager untouched.
MinlpLinCutType *recordAt(const MinlpLinConsType *lc, int32_t k) { return k >= 0 ? lc->records + k : nullptr; }

// The record made next, at index applied + unapplied, pushed on the
// unapplied list; the array has room for it.
int pushRecord(MinlpLinConsType *lc, int family, int nnz)
{
    // Applied records keep their slots, so the next free index is the sum of both counts. With 2
    // applied and 3 unapplied cuts, the new record is number 5.
    const int32_t k = lc->num_applied + lc->num_unapplied;
    MinlpLinCutType *cut = lc->records + k;
    const int32_t start = static_cast<int32_t>(lc->num_terms);
    // The starts are the current ends of the row block, so the cut's row and terms must be
    // appended before another record is made, or both records would point at the same place.
    buildMinlpCut(cut, start, start, start, lc->num_rows, nnz, family);
    addNewCutToLlist(lc, &lc->unapplied, cut);
    // The count rises only after the push, because addNewCutToLlist derives the record's own index
    // from the same two counts.
    lc->num_unapplied += 1;
    return k;
}

// Grows the array when fewer than two records are free.
void ensureRecordRoom(MinlpLinConsType *lc)
{
    // With room for 100, record 98 is still made without growth; once 99 are held the array grows
    // to 200 first. A capacity of 0 also passes this test, so a released array is built anew.
    if (lc->num_applied + lc->num_unapplied >= lc->record_capacity - 1) MIPreallocCutsManager(lc);
}

}  // namespace

void MIPreallocCutsManager(MinlpLinConsType *manager)
{
    const int32_t step = manager->record_step > 0 ? manager->record_step : 100;
    // Tested before the addition, which could otherwise overflow a 32-bit capacity.
    if (manager->record_capacity > INT32_MAX - step) throwAllocError(manager->vc);
    const int32_t cap = manager->record_capacity + step;
    // Resizing may move the array, which would leave the head pointer dangling. Its index is saved
    // first and turned back into a pointer afterwards; -1 stands for an empty list. Other record
    // pointers or references held across this call must be fetched again.
    const int32_t head = manager->unapplied != nullptr ? manager->unapplied->own : -1;
    cutsResize(manager->vc, &manager->records, cap);
    manager->record_capacity = cap;
    manager->unapplied = recordAt(manager, head);
}

// Leaves the record outside any list: next and own stay -1 until addNewCutToLlist sets them, so it
// has to run before the push, not after it.
void buildMinlpCut(MinlpLinCutType *cut, int term_start, int column_start, int value_start, int row, int nnz,
                   int family)
{
    cut->row = row;
    cut->term_start = term_start;
    cut->column_start = column_start;
    cut->value_start = value_start;
    cut->nnz = nnz;
    cut->family = family;
    cut->applied = 0;
    cut->next = -1;
    cut->own = -1;
    cut->hash_key = ~uint64_t{0};
}

int MIPupdateCutsManager(MinlpLinConsType *manager, int family, int nnz)
{
    ensureRecordRoom(manager);
    return pushRecord(manager, family, nnz);
}

// The record array grows here too: a record is never written past its end.
int MIPaddCutImpl(MinlpLinConsType *manager)
{
    ensureRecordRoom(manager);
    // With nnz at -1 the loops over the cut's terms run zero times, and MIPLCappendCutJacValues
    // copies nothing.
    return pushRecord(manager, 0, -1);
}

void MIPsetHashKeyVal(MinlpLinConsType *manager, int k, int nnz, const int *vars, const double *vals)
{
    manager->records[k].hash_key = static_cast<uint64_t>(computeConstrHashKeyVal(nnz, vars, vals));
}

// Does not touch the counts; the caller raises the unapplied count afterwards. The cut must
// already sit in slot k of the array, since later walks find it by that index and not by its
// address.
int addNewCutToLlist(MinlpLinConsType *manager, MinlpLinCutType **head, MinlpLinCutType *cut)
{
    const int32_t k = manager->num_applied + manager->num_unapplied;
    cut->own = k;
    cut->next = *head != nullptr ? (*head)->own : -1;
    *head = cut;
    return k;
}

int computeNumUnappliedCuts(const MinlpLinConsType *manager, const MinlpLinCutType *head)
{
    int count = 0;
    // A list never holds more records than the array: the bound ends a
    // walk through a damaged list.
    for (const MinlpLinCutType *c = head; c != nullptr && c->own >= 0 && count <= manager->record_capacity;
         c = recordAt(manager, c->next))
        ++count;
    // A list that loops back on itself ends the walk at capacity + 1, a length no sound list can
    // reach.
    return count;
}

namespace {

// Unlinks the first record of the list at *head that `match` accepts;
// returns it, or null when none does.
template <class Match>
MinlpLinCutType *unlinkFirst(MinlpLinConsType *lc, MinlpLinCutType **head, Match match)
{
    // The list is singly linked, so the predecessor is carried along; null means the match is the
    // head and *head itself has to move.
    MinlpLinCutType *prev = nullptr;
    int steps = 0;
    for (MinlpLinCutType *c = *head; c != nullptr && steps <= lc->record_capacity; c = recordAt(lc, c->next), ++steps) {
        if (!match(*c)) {
            prev = c;
            continue;
        }
        if (prev == nullptr)
            *head = recordAt(lc, c->next);
        else
            prev->next = c->next;
        // Cleared only after the successor has been handed to the head or the predecessor;
        // clearing it earlier would cut off the rest of the list.
        c->next = -1;
        return c;
    }
    return nullptr;
}

}  // namespace

void removeCutFromCID(MinlpLinConsType *manager, int row)
{
    // Matches by block row, not by record index. When several unapplied records share a row, the
    // one nearest the head, the newest pushed, is taken and the others stay.
    MinlpLinCutType *c =
        unlinkFirst(manager, &manager->unapplied, [row](const MinlpLinCutType &r) { return r.row == row; });
    if (c == nullptr) return;
    c->applied = 1;
    // One count rises as the other falls, so their sum, and with it the index of the next record,
    // stays the same.
    manager->num_applied += 1;
    manager->num_removed += 1;
    manager->num_unapplied -= 1;
}

void swapCutLlist(MinlpLinConsType *manager, const MinlpLinCutType *target, MinlpLinCutType **head, int *list_count,
                  int *missed)
{
    // Compares own indices, so target may be a copy of the record. Neither the applied mark nor
    // the manager's counts are set here; only the caller's counters change.
    const int32_t own = target->own;
    if (unlinkFirst(manager, head, [own](const MinlpLinCutType &r) { return r.own == own; }) != nullptr)
        *list_count -= 1;
    else
        *missed += 1;
}

void MIPLCappendOneCut(MinlpLinConsType *manager, int k, int row, long term_offset, int *row_types, double *row_lbs,
                       double *row_ubs, int *jac_rows, int *jac_cols)
{
    // The reference stays valid through the removal at the end, which relinks records but does not
    // resize the array.
    const MinlpLinCutType &cut = manager->records[k];
    row_types[row] = 1;
    row_lbs[row] = manager->row_lbs[cut.row];
    row_ubs[row] = manager->row_ubs[cut.row];
    for (int32_t t = 0; t < cut.nnz; ++t) {
        jac_rows[term_offset + t] = row;
        jac_cols[term_offset + t] = manager->term_cols[cut.column_start + t];
    }
    // A cut that is no longer on the unapplied list is still copied; the removal then finds no
    // match and the counts stay.
    removeCutFromCID(manager, static_cast<int>(cut.row));
}

void MIPLCappendCutJacValues(const MinlpLinConsType *manager, int k, long term_offset, double *jac_values)
{
    const MinlpLinCutType &cut = manager->records[k];
    // Keeps a record with nnz -1 from becoming a huge unsigned byte count. The term offset should
    // be the one given to MIPLCappendOneCut, so that values line up with their rows and columns.
    if (cut.nnz > 0)
        std::memcpy(jac_values + term_offset, manager->term_vals + cut.value_start,
                    static_cast<size_t>(cut.nnz) * sizeof(double));
}

double MIPLCevalCutActivity(const MinlpLinConsType *manager, const MinlpLinCutType *cut, const double *x, double inf)
{
    double s = 0.0;
    for (int32_t t = 0; t < cut->nnz; ++t)
        s += manager->term_vals[cut->value_start + t] * x[manager->term_cols[cut->column_start + t]];
    const double lb = manager->row_lbs[cut->row], ub = manager->row_ubs[cut->row];
    // The result is a distance to one bound, not the row's activity, and a finite lower bound
    // wins. For a sum of 5 with bounds 2 and 6 it is 3, not 1.
    if (lb > -inf) return std::fabs(s - lb);
    if (ub < inf) return std::fabs(s - ub);
    return DBL_MAX;
}

// ---- Record accessors ----

int64_t MINLPCutGetIdc(const MinlpLinCutType *cut) { return cut->row; }
int MINLPCutGetStrConId(const MinlpLinCutType *cut) { return cut->term_start; }
int MINLPCutGetStrVarId(const MinlpLinCutType *cut) { return cut->column_start; }
int MINLPCutGetStrCoefId(const MinlpLinCutType *cut) { return cut->value_start; }
int MINLPCutGetNnz(const MinlpLinCutType *cut) { return cut->nnz; }
int MINLPCutToApply(const MinlpLinCutType *cut) { return cut->applied; }
int MINLPCutIdNext(const MinlpLinCutType *cut) { return cut->next; }
int MINLPCutIdPool(const MinlpLinCutType *cut) { return cut->own; }
uint64_t MINLPCutGetHashKey(const MinlpLinCutType *cut) { return cut->hash_key; }
int64_t MINLPPoolGetIdc(int k, const MinlpLinConsType *manager) { return manager->records[k].row; }
// Changes only the record; the row block is not moved, and later bound lookups and removals by row
// use the new number.
void MINLPCutSetConId(int k, int row, MinlpLinConsType *manager) { manager->records[k].row = row; }

// ---- Manager accessors ----

MinlpLinCutType *MINLPLCgetUnappliedCuts(const MinlpLinConsType *manager) { return manager->unapplied; }
MinlpLinCutType *MINLPLCgetAppliedCuts(const MinlpLinConsType *manager) { return manager->applied_list; }
MinlpLinCutType *MINLPLCgetCutsPool(const MinlpLinConsType *manager) { return manager->records; }
// Points into the record array without a range check, and holds only until the array next grows.
MinlpLinCutType *MINLPLCgetCutFromId(const MinlpLinConsType *manager, int k) { return manager->records + k; }
int MINLPLCgetNumCuts(const MinlpLinConsType *manager) { return manager->num_applied + manager->num_unapplied; }
int MINLPLCgetNumAppliedCuts(const MinlpLinConsType *manager) { return manager->num_applied; }
// Sets the number alone and relinks nothing. The sum of both counts picks the slot of the next
// record, so a wrong value makes a later cut overwrite an existing one.
void MINLPLCsetNumAppliedCuts(MinlpLinConsType *manager, int count) { manager->num_applied = count; }
void MINLPLCincrNumAppliedCuts(MinlpLinConsType *manager) { manager->num_applied += 1; }
void MINLPLCdecrNumAppliedCuts(MinlpLinConsType *manager) { manager->num_applied -= 1; }
int MINLPLCgetNumUnAppliedCuts(const MinlpLinConsType *manager) { return manager->num_unapplied; }
void MINLPLCsetNumUnAppliedCuts(MinlpLinConsType *manager, int count) { manager->num_unapplied = count; }
void MINLPLCincrNumUnAppliedCuts(MinlpLinConsType *manager) { manager->num_unapplied += 1; }
void MINLPLCdecrNumUnAppliedCuts(MinlpLinConsType *manager) { manager->num_unapplied -= 1; }
int MINLPLCgetNumRemovedCuts(const MinlpLinConsType *manager) { return manager->num_removed; }
void MINLPLCincrNumRemovedCuts(MinlpLinConsType *manager) { manager->num_removed += 1; }

// ---- Removing a cut row from a subproblem ----

void MIPLCeraseOneCut(MinlpRowBlock *sub, const MinlpLinConsType *manager, int k, int row_base, int term_base)
{
    // The manager's rows and starts are not shifted by an erase. Removing several cuts with the
    // same bases therefore has to go from the last one in the subproblem to the first.
    const MinlpLinCutType &cut = manager->records[k];
    const int row = row_base + static_cast<int>(cut.row);
    const int total = static_cast<int>(sub->num_terms);
    const int first = term_base + cut.term_start;
    // Only terms of rows after the erased one are lowered; the cut's own terms keep their row
    // number and go to the end.
    decrementIndicesInterval(0, total, row, sub->term_rows);
    // The cut's block [first, first + nnz) changes place with the terms
    // behind it, which keep their order.
    block_int_exchange_juggling_Bentley(sub->term_rows, 0, cut.nnz - 1, total - first - 1, first);
    // The term count is left as it is, because MIPLCeraseCutJacValues needs the same total for its
    // rotation and lowers it afterwards. With 10 terms, first 4 and nnz 3, places 4 to 6 swap with
    // 7 to 9.
    block_int_exchange_juggling_Bentley(sub->term_cols, 0, cut.nnz - 1, total - first - 1, first);
}

void MIPLCeraseCutJacValues(MinlpRowBlock *sub, const MinlpLinConsType *manager, int k, int term_base)
{
    const MinlpLinCutType &cut = manager->records[k];
    const int total = static_cast<int>(sub->num_terms);
    const int first = term_base + cut.value_start;
    block_dbl_exchange_juggling_Bentley(sub->term_vals, 0, cut.nnz - 1, total - first - 1, first);
    sub->num_terms -= cut.nnz;
}

void MIPLCeraseBounds(MinlpRowBlock *sub, int row)
{
    const int rows = sub->num_rows;
    // The row is a block of one entry. With 5 rows and row 2, the bounds of rows 3 and 4 move to 2
    // and 3, and the old ones land at 4, outside the lowered count.
    block_dbl_exchange_juggling_Bentley(sub->row_lbs, 0, 0, rows - row - 1, row);
    block_dbl_exchange_juggling_Bentley(sub->row_ubs, 0, 0, rows - row - 1, row);
    sub->num_rows -= 1;
}

// Linear-constraints manager: construction, the row block and the dump.
#include "cuts/lincons.h"

#include <cstring>

#include "core/context.h"
#include "cuts/cuts_alloc.h"
#include "cuts/lincons_internal.h"

namespace {

// Keeps a block of linear rows as two bound arrays and a coordinate list of terms (row, column,
// value), and hands it to a larger problem. Writers make room through lcReserve before they touch
// the arrays and raise num_rows and num_terms last. Readers then copy the block out at
// caller-given offsets, evaluate it at a point or print it. The cut records are a separate array:
// it is allocated with the manager and can be released without touching the rows.
constexpr int32_t kRecordStep = 100;
constexpr int64_t kLeastRows = 16;
constexpr int64_t kLeastTerms = 64;

}  // namespace

// Takes additional counts, not totals. Growth has to keep the held entries, because appends write
// only behind them.
void lcReserve(MinlpLinConsType *lc, int64_t rows, int64_t terms)
{
    const int64_t needRows = lc->num_rows + rows, needTerms = lc->num_terms + terms;
    // The sum is formed in 64 bits, so it cannot wrap before this test. Row counts and the entries
    // of term_rows are 32-bit, which is why rows have this limit and terms do not.
    if (needRows > INT32_MAX) throwAllocError(lc->vc);
    if (needRows > lc->row_capacity) {
        const int64_t cap = cutsGrownCapacity(lc->row_capacity, needRows, kLeastRows);
        // Geometric growth may overshoot the 32-bit range even when needRows fits; the capped
        // value still covers needRows.
        const int64_t capped = cap > INT32_MAX ? INT32_MAX : cap;
        cutsResize(lc->vc, &lc->row_lbs, capped);
        cutsResize(lc->vc, &lc->row_ubs, capped);
        // Raised only after both arrays have grown. If the second resize throws, the old capacity
        // is still true of both.
        lc->row_capacity = static_cast<int32_t>(capped);
    }
    if (needTerms > lc->term_capacity) {
        const int64_t cap = cutsGrownCapacity(lc->term_capacity, needTerms, kLeastTerms);
        cutsResize(lc->vc, &lc->term_rows, cap);
        cutsResize(lc->vc, &lc->term_cols, cap);
        cutsResize(lc->vc, &lc->term_vals, cap);
        lc->term_capacity = cap;
    }
}

// Writes without a capacity check, so lcReserve must have made room for one row and nnz terms. The
// argument row is an offset from the new row's index: with 4 rows held, 0 files the terms under
// row 4.
void lcAppendRow(MinlpLinConsType *lc, double lb, double ub, int64_t nnz, int32_t row, const int32_t *cols,
                 const double *vals)
{
    const int32_t i = lc->num_rows;
    lc->row_lbs[i] = lb;
    lc->row_ubs[i] = ub;
    const int64_t at = lc->num_terms;
    for (int64_t t = 0; t < nnz; ++t) {
        lc->term_rows[at + t] = i + row;
        lc->term_cols[at + t] = cols[t];
        lc->term_vals[at + t] = vals[t];
    }
    lc->num_rows += 1;
    lc->num_terms += nnz;
}

MinlpLinConsType *MIPLCconstruct(int n, int m, VR_context *vc)
{
    MinlpLinConsType *lc = nullptr;
    cutsResize(vc, &lc, 1);
    lc->vc = vc;
    lc->n = n;
    lc->m = m;
    lc->record_step = kRecordStep;
    // The manager is not yet in the caller's hands, so a failed records allocation has to release
    // it here.
    try {
        cutsResize(vc, &lc->records, kRecordStep);
    } catch (...) {
        cutsRelease(&lc);
        throw;
    }
    lc->record_capacity = kRecordStep;
    return lc;
}

void MIPLCdestruct(MinlpLinConsType *manager)
{
    if (manager == nullptr) return;
    cutsRelease(&manager->row_lbs);
    cutsRelease(&manager->row_ubs);
    cutsRelease(&manager->term_rows);
    cutsRelease(&manager->term_cols);
    cutsRelease(&manager->term_vals);
    cutsRelease(&manager->records);
    // Last, since the arrays are reached through the manager.
    cutsRelease(&manager);
}

// The row block stays usable. The capacity drops to 0 along with the array it described.
void MIPLCfreeCutPool(MinlpLinConsType *manager)
{
    cutsRelease(&manager->records);
    manager->unapplied = nullptr;
    manager->num_applied = manager->num_unapplied = manager->num_removed = 0;
    manager->record_capacity = 0;
}

// The incoming term_rows count from 0 within this batch: with 4 rows held, a term of batch row 1
// is stored under row 5. A negative count leaves the block unchanged.
void MIPLCaddConstraints(int rows, const double *lbs, const double *ubs, long nnz, const int *term_rows,
                         const int *cols, const double *vals, MinlpLinConsType *manager)
{
    if (rows < 0 || nnz < 0) return;
    lcReserve(manager, rows, nnz);
    const int32_t base = manager->num_rows;
    // With no rows the bound pointers may be null, which memcpy does not permit even for zero
    // bytes.
    if (rows > 0) {
        std::memcpy(manager->row_lbs + base, lbs, static_cast<size_t>(rows) * sizeof(double));
        std::memcpy(manager->row_ubs + base, ubs, static_cast<size_t>(rows) * sizeof(double));
    }
    const int64_t at = manager->num_terms;
    for (long t = 0; t < nnz; ++t) {
        manager->term_rows[at + t] = base + term_rows[t];
        manager->term_cols[at + t] = cols[t];
        manager->term_vals[at + t] = vals[t];
    }
    manager->num_rows += rows;
    manager->num_terms += nnz;
}

// Replaces the whole block. The shift is the caller's number for its first row: with shift 5,
// terms given for rows 5 and 6 are stored under 0 and 1.
void MIPLCupdateConstraints(int rows, int shift, const double *lbs, const double *ubs, long nnz, const int *term_rows,
                            const int *cols, const double *vals, MinlpLinConsType *manager)
{
    if (rows < 0 || nnz < 0) return;
    // Room first, measured from an empty block; the block is replaced only
    // once it is there.
    const int32_t heldRows = manager->num_rows;
    const int64_t heldTerms = manager->num_terms;
    manager->num_rows = 0;
    manager->num_terms = 0;
    try {
        lcReserve(manager, rows, nnz);
    } catch (...) {
        // The old counts return, so a failed reservation leaves the previous rows in force.
        manager->num_rows = heldRows;
        manager->num_terms = heldTerms;
        throw;
    }
    if (rows > 0) {
        std::memcpy(manager->row_lbs, lbs, static_cast<size_t>(rows) * sizeof(double));
        std::memcpy(manager->row_ubs, ubs, static_cast<size_t>(rows) * sizeof(double));
    }
    for (long t = 0; t < nnz; ++t) {
        manager->term_rows[t] = term_rows[t] - shift;
        manager->term_cols[t] = cols[t];
        manager->term_vals[t] = vals[t];
    }
    manager->num_rows = rows;
    manager->num_terms = nnz;
}

int MIPLCgetM(const MinlpLinConsType *manager) { return manager->num_rows; }
int64_t MIPLCgetNNZ(const MinlpLinConsType *manager) { return manager->num_terms; }

void MIPLCappendConstraints(const MinlpLinConsType *manager, int row_offset, long term_offset, int *row_types,
                            double *row_lbs, double *row_ubs, int *jac_rows, int *jac_cols)
{
    for (int32_t i = 0; i < manager->num_rows; ++i) {
        row_lbs[row_offset + i] = manager->row_lbs[i];
        row_ubs[row_offset + i] = manager->row_ubs[i];
        row_types[row_offset + i] = 1;
    }
    for (int64_t t = 0; t < manager->num_terms; ++t) {
        // Term t lands at term_offset + t, the order MIPLCappendJacValues also uses. Both calls
        // need the same term_offset and an unchanged block between them, or values and positions
        // no longer match.
        jac_rows[term_offset + t] = row_offset + manager->term_rows[t];
        jac_cols[term_offset + t] = manager->term_cols[t];
    }
}

void MIPLCappendJacValues(const MinlpLinConsType *manager, long term_offset, double *jac_values)
{
    if (manager->num_terms > 0)
        std::memcpy(jac_values + term_offset, manager->term_vals,
                    static_cast<size_t>(manager->num_terms) * sizeof(double));
}

void MIPLCevalC(const MinlpLinConsType *manager, const double *x, double *c)
{
    // Terms are accumulated in any order, so c must start at zero and repeated positions add up:
    // values 2 and 3 for the same row and column at x = 4 give 20.
    for (int32_t i = 0; i < manager->num_rows; ++i) c[i] = 0.0;
    for (int64_t t = 0; t < manager->num_terms; ++t)
        c[manager->term_rows[t]] += manager->term_vals[t] * x[manager->term_cols[t]];
}

// The array getters lend the manager's own storage; a later call that grows the block can leave
// such a pointer dangling.
int *MINLPLCgetJacVars(const MinlpLinConsType *manager) { return manager->term_cols; }
double *MINLPLCgetJacValues(const MinlpLinConsType *manager) { return manager->term_vals; }
double *MINLPLCgetCLoBnds(const MinlpLinConsType *manager) { return manager->row_lbs; }
double *MINLPLCgetCUpBnds(const MinlpLinConsType *manager) { return manager->row_ubs; }
// The count given at construction, which adding or replacing rows does not change.
int MINLPLCgetNumConsOrig(const MinlpLinConsType *manager) { return manager->m; }
VR_context *MINLPLCgetVC(const MinlpLinConsType *manager) { return manager->vc; }

void MIPLCdump(FILE *file, const MinlpLinConsType *manager, const char *title)
{
    const double range = manager->vc->opt.bndrange;
    std::fprintf(file, "--- BEGIN DUMP of MINLP linear constraints -----------\n");
    if (title != nullptr && title[0] != '\0') std::fprintf(file, "%s\n", title);
    std::fprintf(file, "  Number of variables   = %d\n", manager->n);
    std::fprintf(file, "  Number of constraints = %d\n", manager->num_rows);
    for (int32_t i = 0; i < manager->num_rows; ++i) {
        const double lb = manager->row_lbs[i], ub = manager->row_ubs[i];
        const long long row = i;
        // A bound counts as finite only strictly inside the range: with bndrange 1e20, a lower
        // bound of -1e20 is not printed.
        if (lb > -range && ub < range)
            std::fprintf(file, "  %24.16e <= c[%lld] <= %24.16e\n", lb, row, ub);
        else if (lb > -range)
            std::fprintf(file, "  %24.16e <= c[%lld]\n", lb, row);
        else
            std::fprintf(file, "                              c[%lld] <= %24.16e\n", row, ub);
    }
    std::fprintf(file, "  Number of nonzeroes = %lld\n", static_cast<long long>(manager->num_terms));
    for (int64_t t = 0; t < manager->num_terms; ++t)
        std::fprintf(file, "  jac[%4d,%4d] = %24.16e\n", manager->term_rows[t], manager->term_cols[t],
                     manager->term_vals[t]);
    std::fprintf(file, "---   END DUMP of MINLP linear constraints -----------\n");
    std::fflush(file);
}

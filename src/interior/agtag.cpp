// Selection of the rows the third system form eliminates and the structure
// and values of A_g^T D A_g.
#include "interior/agtag.h"

#include <algorithm>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_work.h"
#include "interior/barrier_work.h"
#include "linalg/sparse_ata.h"
#include "linalg/sparse_layout.h"
#include "linalg/sparse_work.h"

// Picks the barrier rows to eliminate, stores their x-block entries as a sparse matrix A_g, and
// fixes the pattern of its weighted product with itself. barrierAgTAgInit does the symbolic work
// and leaves the record in w->agtag; barrierAgTAgValues then refills numbers through the index
// maps built there, without touching the pattern. The caller writes ag->weights before asking for
// values. The scratch array colSlot serves both routines, first as an insertion cursor and later
// as a lookup from column to product entry.
void barrierAgTAgRelease(BarrierWork *w)
{
    BarrierAgtag *ag = w->agtag;
    if (ag == nullptr) return;
    for (int32_t **p : {&ag->selected, &ag->count, &ag->rowOf, &ag->ataRows, &ag->ataCols, &ag->colRow})
        vrn_free_int(p);
    for (int64_t **p : {&ag->start, &ag->cols, &ag->jacEntry, &ag->colStart, &ag->colEntry, &ag->colSlot})
        vrn_free_long(p);
    for (double **p : {&ag->values, &ag->weights, &ag->ataValues}) vrn_free_double(p);
    // The record was made by placement new in a raw block, so its destructor is called by hand
    // before the block is freed.
    ag->~BarrierAgtag();
    void *raw = ag;
    vrn_free(&raw);
    w->agtag = nullptr;
}

int barrierAgTAgInit(VR_context *vc, BarrierWork *w)
{
    barrierAgTAgRelease(w);
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(BarrierAgtag)));
    BarrierAgtag *ag = new (raw) BarrierAgtag{};
    // Attached before its arrays exist, so that a failure further down leaves a record
    // barrierAgTAgRelease can still reach through w.
    w->agtag = ag;
    const int32_t M = w->numConsTotal, nx = w->numX;
    const int32_t ineq0 = w->numEq, ineq1 = w->numEq + w->numSlacks, bound0 = w->numRows + w->numExtraRows;
    ag->numRowsTotal = M;
    ag->numX = nx;

    // Entries per inequality row, and the threshold of a sparse row.
    vrn_malloc_int(vc, &ag->selected, std::max(M, 1));
    vrn_malloc_int(vc, &ag->count, std::max(M, 1));
    std::fill(ag->count, ag->count + M, 0);
    int64_t ineqEntries = 0;
    for (int64_t e = 0; e < w->nnz; ++e) {
        const int32_t r = w->jacRow[e];
        if (w->jacCol[e] < nx && r >= ineq0 && r < ineq1) {
            ++ag->count[r];
            ++ineqEntries;
        }
    }
    const double avg = w->numSlacks > 0 ? double(ineqEntries) / w->numSlacks : 0.0;
    // With nx = 5000 and avg = 200 the limit is min(500, 240) = 240; with nx = 500 it would be
    // min(50, 240) = 50, raised to 100.1, so rows of up to 100 entries always qualify.
    const double h = std::max(100.1, std::min(0.1 * nx, 1.2 * avg));
    int32_t running = 0;
    for (int32_t r = 0; r < M; ++r) {
        // count[r] is still the row's entry count here; it is overwritten just below with the
        // running number of selected rows, so the test has to come first.
        const bool sel = (r >= ineq0 && r < ineq1 && ag->count[r] <= h) || r >= bound0;
        ag->selected[r] = sel ? 1 : 0;
        running += sel ? 1 : 0;
        // For selected = 0 1 0 1 the counts become 0 1 1 2: row 3 gets compressed index 1, and
        // kept row 2 moves to position 2 - 1 = 1.
        ag->count[r] = running;
    }
    ag->numRows = running;
    vrn_malloc_int(vc, &ag->rowOf, std::max(running, 1));
    for (int32_t r = 0; r < M; ++r)
        if (ag->selected[r]) ag->rowOf[ag->count[r] - 1] = r;

    // The x entries of the selected rows as coordinates over the compressed
    // rows, then in compressed rows (input order kept within a row).
    int64_t nnz = 0;
    for (int64_t e = 0; e < w->nnz; ++e)
        if (w->jacCol[e] < nx && ag->selected[w->jacRow[e]]) ++nnz;
    ag->nnz = nnz;
    const int64_t slots = std::max<int64_t>(nnz, 1);
    // entry remembers which Jacobian entry each coordinate came from, since the conversion below
    // reorders them.
    VrnWork<int64_t> crow(vc, slots), ccol(vc, slots), entry(vc, slots);
    int64_t q = 0;
    for (int64_t e = 0; e < w->nnz; ++e) {
        if (w->jacCol[e] >= nx || !ag->selected[w->jacRow[e]]) continue;
        crow[q] = ag->count[w->jacRow[e]] - 1;
        ccol[q] = w->jacCol[e];
        entry[q++] = e;
    }
    vrn_malloc_long(vc, &ag->start, int64_t(running) + 1);
    vrn_malloc_long(vc, &ag->cols, slots);
    vrn_malloc_long(vc, &ag->jacEntry, slots);
    vrn_malloc_double(vc, &ag->values, slots);
    vrn_malloc_double(vc, &ag->weights, std::max(running, 1));
    VrnWork<int32_t> cols32(vc, slots);
    VrnWork<int64_t> gather(vc, slots);
    int64_t out = 0;
    int rc = coordinateToCRSLowMem(vc, 0, 0, running, nx, nnz, crow.data(), ccol.data(), &out, ag->start, cols32.data(),
                                   gather.data());
    if (rc != 0) return -1;
    for (int64_t k = 0; k < nnz; ++k) {
        ag->cols[k] = cols32[k];
        // gather gives the input coordinate now at position k and entry turns that into a Jacobian
        // index, so later refills need a single lookup.
        ag->jacEntry[k] = entry[gather[k]];
        ag->values[k] = 0.0;
    }

    // Upper triangle of A_g^T A_g.
    rc = getNnzATA_CSR(vc, running, nx, nnz, ag->start, nullptr, ag->cols, &ag->ataNnz);
    if (rc != 0) return rc;
    const int64_t pslots = std::max<int64_t>(ag->ataNnz, 1);
    vrn_malloc_int(vc, &ag->ataRows, pslots);
    vrn_malloc_int(vc, &ag->ataCols, pslots);
    vrn_malloc_double(vc, &ag->ataValues, pslots);
    // An empty product needs no column view. barrierAgTAgValues returns on the same condition,
    // before it would read the column arrays.
    if (ag->ataNnz == 0) return 0;
    // The values of A_g are all zero at this point; the call is made for the row and column
    // indices, and barrierAgTAgValues computes the numbers.
    rc = multiplyATA_CSR(vc, 0, running, nx, nnz, ag->values, ag->start, nullptr, ag->cols, nullptr, ag->ataNnz,
                         ag->ataRows, ag->ataCols, ag->ataValues);
    if (rc != 0) return rc;
    // The columns of A_g, rows in order.
    vrn_malloc_long(vc, &ag->colStart, int64_t(nx) + 1);
    vrn_malloc_int(vc, &ag->colRow, slots);
    vrn_malloc_long(vc, &ag->colEntry, slots);
    vrn_malloc_long(vc, &ag->colSlot, std::max(nx, 1));
    for (int64_t k = 0; k < nnz; ++k) ++ag->colStart[ag->cols[k] + 1];
    for (int32_t j = 0; j < nx; ++j) ag->colStart[j + 1] += ag->colStart[j];
    // colSlot starts as a copy of the column starts and advances as entries are placed, which
    // leaves colStart itself intact.
    std::copy(ag->colStart, ag->colStart + nx, ag->colSlot);
    for (int32_t q = 0; q < running; ++q)
        for (int64_t k = ag->start[q]; k < ag->start[q + 1]; ++k) {
            const int64_t at = ag->colSlot[ag->cols[k]]++;
            ag->colRow[at] = q;
            ag->colEntry[at] = k;
        }
    return 0;
}

void barrierAgTAgValues(VR_context *vc, BarrierAgtag *ag, const double *jac)
{
    // Done even when the product is empty, because rowTimes and addRow read these values too.
    for (int64_t k = 0; k < ag->nnz; ++k) ag->values[k] = jac[ag->jacEntry[k]];
    if (ag->ataNnz == 0) return;
    // Column i of the upper triangle: every row r holding column i adds
    // D_r a_ri a_rj to entry (i, j >= i), rows in order, each entry from 0;
    // the entries of column i lie together and in order of j.
    const vrn_sparse::ProfileScope profile(vc, VRN_WT_ATA, &VR_context::num_ata_products);
    std::fill(ag->ataValues, ag->ataValues + ag->ataNnz, 0.0);
    int64_t p = 0;
    for (int32_t i = 0; i < ag->numX && p < ag->ataNnz; ++i) {
        // Points colSlot[j] at entry (i, j) for the current i. Slots left from earlier columns are
        // not read, as any j >= i sharing a row with i has an entry in this run.
        for (; p < ag->ataNnz && ag->ataRows[p] == i; ++p) ag->colSlot[ag->ataCols[p]] = p;
        for (int64_t e = ag->colStart[i]; e < ag->colStart[i + 1]; ++e) {
            const int32_t r = ag->colRow[e];
            const double f = ag->weights[r] * ag->values[ag->colEntry[e]];
            for (int64_t q = ag->start[r]; q < ag->start[r + 1]; ++q) {
                const int64_t j = ag->cols[q];
                // A row with 2 in column 1, 3 in column 3 and weight 4 gives f = 8 at i = 1,
                // adding 16 to (1,1) and 24 to (1,3); at i = 3, f = 12 adds 36 to (3,3) and column
                // 1 is skipped.
                if (j >= i) ag->ataValues[ag->colSlot[j]] += f * ag->values[q];
            }
        }
    }
}

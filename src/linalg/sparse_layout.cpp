// Sparse layouts: conversions from triplets to compressed rows and columns,
// the full pattern of a stored triangle, triangle extraction, row norms and
// debug listings.
#include "linalg/sparse_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/output.h"
#include "linalg/vector_util.h"
#include "linalg/sparse_work.h"

using vrn_sparse::kBadPattern;
using vrn_sparse::Work;

namespace {

template <class Idx>
bool allInRange(int64_t nnz, const Idx *idx, int64_t bound)
{
    for (int64_t k = 0; k < nnz; k++)
        if (idx[k] < 0 || idx[k] >= bound)
            return false;
    return true;
}

bool sizesValid(int nrows, int ncols, int64_t nnz, const void *rows, const void *cols)
{
    return nrows >= 0 && ncols >= 0 && nnz >= 0 && (nnz == 0 || (rows != nullptr && cols != nullptr));
}

// Compression with a sort pass. `major` is the compressed dimension (columns
// for a column layout), `minor` the index stored per entry. The entries are
// first put in ascending minor order by a stable counting sort and then
// dealt into their major buckets in that order, so every bucket comes out
// ascending in the minor index with ties in input order.
int compressSorted(VR_context *vc, int dupCheck, int nMinor, int nMajor, int64_t nnz,
                   const int32_t *minor, const int32_t *major, int64_t *nnzOut, int32_t *outMinor,
                   int64_t *start, int64_t *scatterMap)
{
    if (!sizesValid(nMinor, nMajor, nnz, minor, major) || !allInRange(nnz, minor, nMinor) ||
        !allInRange(nnz, major, nMajor))
        return kBadPattern;

    Work<int64_t> order(vc, nnz);
    Work<int64_t> counter(vc, static_cast<int64_t>(std::max(nMinor, nMajor)) + 1);

    // Stable counting sort by the minor index: counter[i + 1] counts key i,
    // then turns into the first slot of key i.
    for (int64_t k = 0; k < nnz; k++)
        counter[minor[k] + 1]++;
    for (int i = 0; i < nMinor; i++)
        counter[i + 1] += counter[i];
    for (int64_t k = 0; k < nnz; k++)
        order[counter[minor[k]]++] = k;

    // Major starts as running sums of the per-bucket counts.
    ciset_nnzint(vc, int64_t{nMajor} + 1, 0, start, 1);
    for (int64_t k = 0; k < nnz; k++)
        start[major[k] + 1]++;
    for (int c = 0; c < nMajor; c++)
        start[c + 1] += start[c];

    ciset_nnzint(vc, nMajor, 0, counter.data(), 1);
    for (int64_t t = 0; t < nnz; t++) {
        const int64_t k = order[t];
        const int c = major[k];
        const int64_t pos = start[c] + counter[c]++;
        outMinor[pos] = minor[k];
        scatterMap[k] = pos;
    }
    *nnzOut = nnz;

    if (dupCheck) {
        for (int c = 0; c < nMajor; c++) {
            for (int64_t pos = start[c] + 1; pos < start[c + 1]; pos++) {
                if (outMinor[pos] == outMinor[pos - 1]) {
                    vrn_printf(vc, "ERROR: A sparse pattern lists one position twice (entries %lld and %lld).\n",
                               static_cast<long long>(pos - 1), static_cast<long long>(pos));
                    return kBadPattern;
                }
            }
        }
    }
    return 0;
}

// Compression without work space of the size of the entry count. Entries go
// to their major bucket in input order; with sortFlag each bucket that is not
// ascending is sorted stably by the minor index, its gather-map entries
// permuted alike.
int compressLowMem(VR_context *vc, int sortFlag, int dupCheck, int nMajor, int nMinor, int64_t nnz,
                   const int64_t *major, const int64_t *minor, int64_t *nnzOut, int64_t *start,
                   int32_t *outMinor, int64_t *gatherMap)
{
    if (!sizesValid(nMajor, nMinor, nnz, major, minor) || !allInRange(nnz, major, nMajor) ||
        !allInRange(nnz, minor, nMinor))
        return kBadPattern;

    ciset_nnzint(vc, int64_t{nMajor} + 1, 0, start, 1);
    for (int64_t k = 0; k < nnz; k++)
        start[major[k] + 1]++;
    int64_t longest = 0;
    for (int r = 0; r < nMajor; r++) {
        longest = std::max(longest, start[r + 1]);
        start[r + 1] += start[r];
    }

    {
        Work<int64_t> placed(vc, nMajor);
        for (int64_t k = 0; k < nnz; k++) {
            const int64_t r = major[k];
            const int64_t pos = start[r] + placed[r]++;
            outMinor[pos] = static_cast<int32_t>(minor[k]);
            gatherMap[pos] = k;
        }
    }
    *nnzOut = nnz;

    if (sortFlag && longest > 1) {
        // Work sized by the longest bucket: a repeated position can make a
        // bucket longer than the minor dimension.
        Work<int64_t> perm(vc, longest);
        Work<int32_t> keys(vc, longest);
        Work<int64_t> maps(vc, longest);
        for (int r = 0; r < nMajor; r++) {
            const int64_t b = start[r];
            const int64_t len = start[r + 1] - b;
            if (len < 2 || std::is_sorted(outMinor + b, outMinor + b + len))
                continue;
            for (int64_t t = 0; t < len; t++) {
                perm[t] = t;
                keys[t] = outMinor[b + t];
                maps[t] = gatherMap[b + t];
            }
            std::stable_sort(perm.data(), perm.data() + len,
                             [&](int64_t a, int64_t c) { return keys[a] < keys[c]; });
            for (int64_t t = 0; t < len; t++) {
                outMinor[b + t] = keys[perm[t]];
                gatherMap[b + t] = maps[perm[t]];
            }
        }
    }

    int rc = 0;
    if (dupCheck) {
        for (int r = 0; r < nMajor; r++) {
            for (int64_t pos = start[r] + 1; pos < start[r + 1]; pos++) {
                if (outMinor[pos] == outMinor[pos - 1]) {
                    vrn_printf(vc, "ERROR: A sparse pattern lists one position twice (entries %lld and %lld).\n",
                               static_cast<long long>(pos - 1), static_cast<long long>(pos));
                    rc = kBadPattern;
                }
            }
        }
    }
    return rc;
}

}  // namespace

int coordinateToCCS(VR_context *vc, int /*unused*/, int dupCheck, int nrows, int ncols, int64_t nnz,
                    const int32_t *rows, const int32_t *cols, int64_t *nnzOut, int32_t *outRows,
                    int64_t *colStart, int64_t *scatterMap)
{
    return compressSorted(vc, dupCheck, nrows, ncols, nnz, rows, cols, nnzOut, outRows, colStart,
                          scatterMap);
}

int coordinateToCRS(VR_context *vc, int /*unused*/, int dupCheck, int nrows, int ncols, int64_t nnz,
                    const int32_t *rows, const int32_t *cols, int64_t *nnzOut, int64_t *rowStart,
                    int32_t *outCols, int64_t *scatterMap)
{
    return compressSorted(vc, dupCheck, ncols, nrows, nnz, cols, rows, nnzOut, outCols, rowStart,
                          scatterMap);
}

int coordinateToCRSLowMem(VR_context *vc, int sortFlag, int dupCheck, int nrows, int ncols,
                          int64_t nnz, const int64_t *rows, const int64_t *cols, int64_t *nnzOut,
                          int64_t *rowStart, int32_t *outCols, int64_t *gatherMap)
{
    return compressLowMem(vc, sortFlag, dupCheck, nrows, ncols, nnz, rows, cols, nnzOut, rowStart,
                          outCols, gatherMap);
}

int coordinateToCCSLowMem(VR_context *vc, int sortFlag, int dupCheck, int nrows, int ncols,
                          int64_t nnz, const int64_t *rows, const int64_t *cols, int64_t *nnzOut,
                          int32_t *outRows, int64_t *colStart, int64_t *gatherMap)
{
    return compressLowMem(vc, sortFlag, dupCheck, ncols, nrows, nnz, cols, rows, nnzOut, colStart,
                          outRows, gatherMap);
}

// The full count of row i is its own count plus the number of stored
// off-diagonal entries in column i (their mirrors). Counting the mirrors
// directly, instead of assuming that every row stores its diagonal, keeps
// the row starts right for a triangle with a missing diagonal entry. Column
// indices outside 0..n-1 are skipped by this routine and by triToFullValues
// alike.
void triToFullStructure(VR_context *vc, int n, const int32_t * /*triCounts*/,
                        const int64_t *triRowStart, const int32_t *triCols, int32_t *fullCounts,
                        int64_t *fullRowStart, int32_t *fullCols)
{
    if (n <= 0) {
        if (n == 0)
            fullRowStart[0] = 0;
        return;
    }
    Work<int32_t> mirrored(vc, n);
    for (int i = 0; i < n; i++)
        for (int64_t p = triRowStart[i]; p < triRowStart[i + 1]; p++) {
            const int j = triCols[p];
            if (j >= 0 && j < n && j != i)
                mirrored[j]++;
        }
    for (int i = 0; i < n; i++) {
        int32_t own = 0;
        for (int64_t p = triRowStart[i]; p < triRowStart[i + 1]; p++)
            if (triCols[p] >= 0 && triCols[p] < n)
                own++;
        fullCounts[i] = own + mirrored[i];
    }
    fullRowStart[0] = 0;
    for (int i = 0; i < n; i++)
        fullRowStart[i + 1] = fullRowStart[i] + fullCounts[i];

    // Fill, with the counts as fill counters; at the end they hold their
    // values again.
    ciset(vc, n, 0, fullCounts, 1);
    for (int i = 0; i < n; i++)
        for (int64_t p = triRowStart[i]; p < triRowStart[i + 1]; p++) {
            const int j = triCols[p];
            if (j < 0 || j >= n)
                continue;
            fullCols[fullRowStart[i] + fullCounts[i]++] = j;
            if (j != i)
                fullCols[fullRowStart[j] + fullCounts[j]++] = i;
        }
}

void triToFullValues(VR_context *vc, int n, const int64_t *triRowStart, const int32_t *triCols,
                     const double *triValues, const int64_t *fullRowStart, double *fullValues)
{
    if (n <= 0)
        return;
    Work<int64_t> fill(vc, n);
    for (int i = 0; i < n; i++)
        for (int64_t p = triRowStart[i]; p < triRowStart[i + 1]; p++) {
            const int j = triCols[p];
            if (j < 0 || j >= n)
                continue;
            fullValues[fullRowStart[i] + fill[i]++] = triValues[p];
            if (j != i)
                fullValues[fullRowStart[j] + fill[j]++] = triValues[p];
        }
}

void computeMatrixRowNorms1(VR_context *vc, int m, int64_t nnz, const double *values,
                            const int32_t *rows, const int32_t * /*cols*/, double *out)
{
    if (m <= 0)
        return;
    cdset(vc, m, out, 1, 0.0);
    for (int64_t k = 0; k < nnz; k++) {
        const int r = rows[k] - 1;
        if (r >= 0 && r < m)
            out[r] += std::fabs(values[k]);
    }
}

void computeMatrixRowNorms2(VR_context *vc, int oneBased, int symmetric, int m, int64_t nnz,
                            const double *values, const int32_t *rows, const int32_t *cols,
                            double *out)
{
    if (m <= 0)
        return;
    const int base = oneBased ? 1 : 0;
    cdset(vc, m, out, 1, 0.0);
    for (int64_t k = 0; k < nnz; k++) {
        const int r = rows[k] - base;
        const double sq = values[k] * values[k];
        if (r >= 0 && r < m)
            out[r] += sq;
        if (symmetric) {
            const int c = cols[k] - base;
            if (c != r && c >= 0 && c < m)
                out[c] += sq;
        }
    }
    for (int i = 0; i < m; i++)
        out[i] = std::sqrt(out[i]);
}

void extractUpperTriangleCoo(VR_context * /*vc*/, const double *values, const int64_t *rows,
                             const int64_t *cols, double *outValues, int32_t *outRows,
                             int32_t *outCols, int64_t nnz, int64_t *nkept)
{
    int64_t kept = 0;
    for (int64_t k = 0; k < nnz; k++) {
        if (cols[k] < rows[k])
            continue;
        outValues[kept] = values[k];
        outRows[kept] = static_cast<int32_t>(rows[k]);
        outCols[kept] = static_cast<int32_t>(cols[k]);
        kept++;
    }
    *nkept = kept;
}

void extractLowerTriangleCcsValues(VR_context * /*vc*/, int n, int /*unused*/,
                                   const int64_t *colStart, const int64_t *rows,
                                   const double *values, double *outValues)
{
    int64_t kept = 0;
    for (int j = 1; j <= n; j++)
        for (int64_t p = colStart[j - 1]; p < colStart[j]; p++)
            if (static_cast<int32_t>(rows[p - 1]) >= j)
                outValues[kept++] = values[p - 1];
}

int64_t extractLowerTriangleCcsPattern(VR_context * /*vc*/, int n, int /*unused*/,
                                       const int64_t *colStart, const int64_t *rows,
                                       int64_t *outColStart, int32_t *outRows, int64_t *nkept)
{
    int64_t kept = 0;
    for (int j = 1; j <= n; j++) {
        outColStart[j - 1] = kept + 1;
        for (int64_t p = colStart[j - 1]; p < colStart[j]; p++) {
            const int32_t i = static_cast<int32_t>(rows[p - 1]);
            if (i >= j)
                outRows[kept++] = i;
        }
    }
    if (n >= 0)
        outColStart[n] = kept + 1;
    *nkept = kept;
    return kept + 1;
}

void displayCooMat(VR_context *vc, int64_t nnz, const double *values, const int32_t *rows,
                   const int32_t *cols)
{
    vrn_printf(vc, "========================================\n");
    for (int64_t k = 0; k < nnz; k++)
        vrn_printf(vc, "row=%d, col=%d, val=%1.6f\n", rows[k], cols[k], values[k]);
    vrn_printf(vc, "========================================\n");
}

// Values are gathered per line into one message, so that each line reaches
// the output routine whole.
void displayCooMatBis(VR_context *vc, int64_t n, int perLine, const double *values)
{
    vrn_printf(vc, "========================================\n");
    if (perLine >= 1) {
        char line[1024];
        int64_t k = 0;
        while (k < n) {
            int used = 0;
            line[0] = '\0';
            const int64_t end = std::min(n, k + perLine);
            for (; k < end; k++) {
                const int room = static_cast<int>(sizeof line) - used;
                const int w = std::snprintf(line + used, static_cast<size_t>(room), "%1.6f ", values[k]);
                if (w < 0 || w >= room) {
                    // Line full: send it and go on with a fresh one.
                    vrn_printf(vc, "%s", line);
                    used = 0;
                    line[0] = '\0';
                    const int w2 = std::snprintf(line, sizeof line, "%1.6f ", values[k]);
                    used = (w2 > 0 && w2 < static_cast<int>(sizeof line)) ? w2 : 0;
                } else {
                    used += w;
                }
            }
            vrn_printf(vc, "%s\n", line);
        }
    }
    vrn_printf(vc, "========================================\n");
}

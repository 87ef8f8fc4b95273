#include "core/sort.h"

#include <type_traits>
#include <utility>

#include "core/util_work.h"

namespace {

// Stands for "no companion array" so that one template serves all four
// quicksorts.
struct NoCompanion {};

template <class K, class C>
inline void swapEntries(K *keys, C companion, int a, int b)
{
    std::swap(keys[a], keys[b]);
    if constexpr (!std::is_same_v<C, NoCompanion>) std::swap(companion[a], companion[b]);
}

// Hoare's partition with the first key as pivot. Every scan stops inside
// [lo, hi]: the pivot itself stops the first scans, and each exchange leaves
// a stopper for the next ones; a NaN stops both scans because it compares
// neither way.
template <class K, class C>
int partitionStep(K *keys, C companion, int lo, int hi)
{
    const K pivot = keys[lo];
    int i = hi + 1;
    int j = lo - 1;
    for (;;) {
        do {
            --i;
        } while (keys[i] > pivot);
        do {
            ++j;
        } while (keys[j] < pivot);
        if (j >= i) return i;
        swapEntries(keys, companion, i, j);
    }
}

// The two parts of a split are disjoint, so the order in which they are
// sorted does not change the result; recursing into the smaller part and
// looping on the larger one bounds the recursion depth by log2(n) whatever
// the input.
template <class K, class C>
void quicksortImpl(K *keys, C companion, int lo, int hi)
{
    while (lo < hi) {
        const int split = partitionStep(keys, companion, lo, hi);
        if (split - lo < hi - split) {
            quicksortImpl(keys, companion, lo, split);
            lo = split + 1;
        } else {
            quicksortImpl(keys, companion, split + 1, hi);
            hi = split;
        }
    }
}

// Stable counting sort, shared by the four public forms. `offset` is 0 for
// keys 0..k-1 and 1 for keys 1..k.
template <class Key, class Index, class Count>
void countingSort(const Key *keys, Key *sortedKeys, Index *perm, Count *counts, int32_t k, Index n,
                  Key offset)
{
    for (int32_t b = 0; b < k; ++b) counts[b] = 0;
    for (Index i = 0; i < n; ++i) counts[keys[i] - offset] += 1;
    for (int32_t b = 1; b < k; ++b) counts[b] += counts[b - 1];
    for (Index i = n - 1; i >= 0; --i) {
        const auto bucket = keys[i] - offset;
        const Count p = counts[bucket];
        if (perm != nullptr) perm[p - 1] = i;
        sortedKeys[p - 1] = keys[i];
        counts[bucket] = p - 1;
    }
}

}  // namespace

void COOorderPerm(VR_context *vc, const int32_t *major, const int32_t *minor, int64_t nnz, int32_t nMajor,
                  int32_t nMinor, int64_t *perm)
{
    VrnWork<int64_t> byMinor(vc, nnz);
    VrnWork<int64_t> counts(vc, static_cast<int64_t>(nMajor > nMinor ? nMajor : nMinor) + 1);
    // Pass 1: stable order by the minor key.
    for (int64_t b = 0; b <= nMinor; ++b) counts[b] = 0;
    for (int64_t i = 0; i < nnz; ++i) counts[minor[i] + 1] += 1;
    for (int64_t b = 0; b < nMinor; ++b) counts[b + 1] += counts[b];
    for (int64_t i = 0; i < nnz; ++i) byMinor[counts[minor[i]]++] = i;
    // Pass 2: stable distribution of that order by the major key.
    for (int64_t b = 0; b <= nMajor; ++b) counts[b] = 0;
    for (int64_t i = 0; i < nnz; ++i) counts[major[i] + 1] += 1;
    for (int64_t b = 0; b < nMajor; ++b) counts[b + 1] += counts[b];
    for (int64_t q = 0; q < nnz; ++q) {
        const int64_t i = byMinor[q];
        perm[i] = counts[major[i]]++;
    }
}

namespace {

// The coordinate sort in one direction: `major` holds the keys sorted first
// (rows for the row order), `minor` the keys that order entries within a
// major key. nMajor and nMinor are their ranges.
void cooSort(VR_context *vc, int combine, int32_t nMajor, int32_t nMinor, int64_t *nnzp,
             int32_t *major, int32_t *minor, double *values, int64_t *perm)
{
    const int64_t nnz = *nnzp;
    if (nnz < 2) return;
    VrnWork<int32_t> keyCopy(vc, nnz);
    COOorderPerm(vc, major, minor, nnz, nMajor, nMinor, perm);

    // The moves through copies.
    for (int64_t i = 0; i < nnz; ++i) keyCopy[i] = major[i];
    for (int64_t i = 0; i < nnz; ++i) major[perm[i]] = keyCopy[i];
    for (int64_t i = 0; i < nnz; ++i) keyCopy[i] = minor[i];
    for (int64_t i = 0; i < nnz; ++i) minor[perm[i]] = keyCopy[i];
    if (values != nullptr) {
        VrnWork<double> valueCopy(vc, nnz);
        for (int64_t i = 0; i < nnz; ++i) valueCopy[i] = values[i];
        for (int64_t i = 0; i < nnz; ++i) values[perm[i]] = valueCopy[i];
    }

    if (combine != 1) return;
    int64_t last = 0;
    for (int64_t q = 1; q < nnz; ++q) {
        if (major[q] == major[last] && minor[q] == minor[last]) {
            if (values != nullptr) values[last] += values[q];
            continue;
        }
        ++last;
        major[last] = major[q];
        minor[last] = minor[q];
        if (values != nullptr) values[last] = values[q];
    }
    *nnzp = last + 1;
}

}  // namespace

void quicksort(double *keys, int32_t *companion, int lo, int hi) { quicksortImpl(keys, companion, lo, hi); }
void iquicksort(int32_t *keys, int32_t *companion, int lo, int hi) { quicksortImpl(keys, companion, lo, hi); }
void dqsort(double *keys, int lo, int hi) { quicksortImpl(keys, NoCompanion{}, lo, hi); }
void iqsort(int32_t *keys, int lo, int hi) { quicksortImpl(keys, NoCompanion{}, lo, hi); }

int partition(double *keys, int32_t *companion, int lo, int hi) { return partitionStep(keys, companion, lo, hi); }
int ipartition(int32_t *keys, int32_t *companion, int lo, int hi) { return partitionStep(keys, companion, lo, hi); }
int dpart(double *keys, int lo, int hi) { return partitionStep(keys, NoCompanion{}, lo, hi); }
int ipart(int32_t *keys, int lo, int hi) { return partitionStep(keys, NoCompanion{}, lo, hi); }

void icountingsort0(const int32_t *keys, int32_t *sortedKeys, int32_t *perm, int32_t *counts,
                    int32_t k, int32_t n)
{
    countingSort<int32_t, int32_t, int32_t>(keys, sortedKeys, perm, counts, k, n, 0);
}

void icountingsort0_nnz(const int32_t *keys, int32_t *sortedKeys, int64_t *perm, int64_t *counts,
                        int32_t k, int64_t n)
{
    // Keys are int32, positions and counts int64.
    for (int32_t b = 0; b < k; ++b) counts[b] = 0;
    for (int64_t i = 0; i < n; ++i) counts[keys[i]] += 1;
    for (int32_t b = 1; b < k; ++b) counts[b] += counts[b - 1];
    for (int64_t i = n - 1; i >= 0; --i) {
        const int64_t p = counts[keys[i]];
        if (perm != nullptr) perm[p - 1] = i;
        sortedKeys[p - 1] = keys[i];
        counts[keys[i]] = p - 1;
    }
}

void icountingsort1(VR_context *, const int32_t *keys, int32_t *sortedKeys, int32_t *perm,
                    int32_t *counts, int32_t k, int32_t n)
{
    countingSort<int32_t, int32_t, int32_t>(keys, sortedKeys, perm, counts, k, n, 1);
}

void icountingsort1_64(VR_context *, const int64_t *keys, int64_t *sortedKeys, int64_t *perm,
                       int64_t *counts, int32_t k, int64_t n)
{
    countingSort<int64_t, int64_t, int64_t>(keys, sortedKeys, perm, counts, k, n, 1);
}

void COOsortRowOrder(VR_context *vc, int combine, int32_t m, int32_t n, int64_t *nnz, int32_t *rows,
                     int32_t *cols, double *values, int64_t *perm)
{
    cooSort(vc, combine, m, n, nnz, rows, cols, values, perm);
}

void COOsortColOrder(VR_context *vc, int combine, int32_t m, int32_t n, int64_t *nnz, int32_t *rows,
                     int32_t *cols, double *values, int64_t *perm)
{
    cooSort(vc, combine, n, m, nnz, cols, rows, values, perm);
}

int is_sorted_i(const int32_t *a, int n, int strict)
{
    for (int i = 1; i < n; ++i) {
        if (a[i] < a[i - 1]) return 0;
        if (strict == 1 && a[i] == a[i - 1]) return 0;
    }
    return 1;
}

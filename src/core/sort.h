// Sorting of index and value arrays held by the caller.
//
// Three families:
//  - in-place quicksorts of a key array, ascending, optionally carrying an
//    int companion array along (not stable: equal keys end in no defined
//    order; a NaN key compares neither smaller nor greater than a pivot);
//  - stable counting sorts of small integer keys that also report the
//    permutation;
//  - the coordinate-matrix sorts, which put (row, column[, value]) triples in
//    row (or column) order in linear time and can merge repeated positions.
// Only the coordinate sorts allocate (work arrays from the instance's
// allocator, released before they return; a failure unwinds with -503).
#pragma once

#include <cstdint>

struct VR_context;

// Quicksorts. lo and hi are inclusive positions; a range with lo >= hi is
// left alone. The companion moves with its key.
void quicksort(double *keys, int32_t *companion, int lo, int hi);
void iquicksort(int32_t *keys, int32_t *companion, int lo, int hi);
void dqsort(double *keys, int lo, int hi);
void iqsort(int32_t *keys, int lo, int hi);

// One partition step of the sorts above on keys[lo..hi] (lo < hi) with the
// pivot keys[lo]: returns the split position s (lo <= s < hi) such that
// keys[lo..s] are not greater and keys[s+1..hi] not smaller than the pivot.
int partition(double *keys, int32_t *companion, int lo, int hi);
int ipartition(int32_t *keys, int32_t *companion, int lo, int hi);
int dpart(double *keys, int lo, int hi);
int ipart(int32_t *keys, int lo, int hi);

// Stable counting sorts. keys hold n values in 0..k-1 (0-based forms) or
// 1..k (1-based forms); a key outside that range is a caller error.
// On return sortedKeys is ascending, perm[q] is the input position of the key
// that landed at position q, and counts[b] is the start of bucket b (the
// number of keys below b). counts is a caller-provided work array of k
// elements. The first argument of the 1-based forms is not used.
void icountingsort0(const int32_t *keys, int32_t *sortedKeys, int32_t *perm, int32_t *counts,
                    int32_t k, int32_t n);
// perm may be null: then only sortedKeys (and counts) are filled.
void icountingsort0_nnz(const int32_t *keys, int32_t *sortedKeys, int64_t *perm, int64_t *counts,
                        int32_t k, int64_t n);
void icountingsort1(VR_context *unused, const int32_t *keys, int32_t *sortedKeys, int32_t *perm,
                    int32_t *counts, int32_t k, int32_t n);
void icountingsort1_64(VR_context *unused, const int64_t *keys, int64_t *sortedKeys, int64_t *perm,
                       int64_t *counts, int32_t k, int64_t n);

// Sorts the *nnz coordinate entries (rows[i], cols[i], values[i]) in place by
// row, then column, keeping repeated positions in input order; values may be
// null. perm[i] receives the new position of input entry i. Rows lie in
// 0..m-1, columns in 0..n-1. With combine 1, entries at the same position are
// then merged into the first of them (their values added) and *nnz becomes
// the number of distinct positions; perm still refers to the positions
// before the merge. Fewer than two entries: nothing is written, perm
// included. Runs in O(nnz + m + n).
// The stable order of coordinate entries by major key, then minor key,
// without moving them: perm[i] receives the sorted position of entry i
// (the order COOsortRowOrder gives, with rows as the major key). O(nnz +
// nMajor + nMinor).
void COOorderPerm(VR_context *vc, const int32_t *major, const int32_t *minor, int64_t nnz, int32_t nMajor,
                  int32_t nMinor, int64_t *perm);
void COOsortRowOrder(VR_context *vc, int combine, int32_t m, int32_t n, int64_t *nnz, int32_t *rows,
                     int32_t *cols, double *values, int64_t *perm);
// The same with the roles of rows and columns exchanged (column, then row).
void COOsortColOrder(VR_context *vc, int combine, int32_t m, int32_t n, int64_t *nnz, int32_t *rows,
                     int32_t *cols, double *values, int64_t *perm);

// 1 when n < 2 or every element is at least its predecessor (and, with
// strict 1, different from it); else 0.
int is_sorted_i(const int32_t *a, int n, int strict);

// Typed growth and release of the arrays of the cut structures (pool,
// linear-constraints manager, row lists, cut sets).
//
// Every array goes through the owner instance's allocator (core/alloc.h):
// a null *p gets a zero-filled block, an existing one is resized keeping its
// contents (new entries are not cleared). On exhaustion the allocator marks
// the owner instance (-503, finished) and throws VrnUnwind{-503}; *p keeps
// the block it had. The exception travels up the calling thread's stack
// only: a structure used on a worker thread belongs to an instance of that
// thread, and the caller catches (vrnRunTrapped, core/guard.h) and returns
// the code. No allocation happens inside an OpenMP region.
#pragma once

#include <cstdint>

#include "core/alloc.h"

template <class T>
void cutsResize(VR_context *vc, T **p, int64_t count)
{
    if (count <= 0) return;
    // A count out of range reaches the allocator as a negative size, which fails.
    const bool fits = static_cast<uint64_t>(count) <= static_cast<uint64_t>(INT64_MAX) / sizeof(T);
    void *raw = *p;
    vrn_malloc(vc, &raw, fits ? count * static_cast<int64_t>(sizeof(T)) : -1);
    *p = static_cast<T *>(raw);
}

template <class T>
void cutsRelease(T **p)
{
    void *raw = *p;
    vrn_free(&raw);
    *p = nullptr;
}

// Capacity for at least `needed` entries when `have` do not suffice: at
// least twice what there is, so that appending one item at a time copies
// each entry a bounded number of times.
inline int64_t cutsGrownCapacity(int64_t have, int64_t needed, int64_t least)
{
    int64_t grown = have > INT64_MAX / 2 ? INT64_MAX : 2 * have;
    if (grown < least) grown = least;
    return grown < needed ? needed : grown;
}

// Storage services for the per-item arrays of the user's problem: growing an
// array with a default for its new entries, creating an array on first use,
// owned name texts, and the release of everything at the end of an instance.
//
// All allocation goes through the typed allocators of the instance, so a
// failure prints the memory message and unwinds with -503 to the running
// public call (core/alloc.h). A failed resize keeps the old block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/alloc.h"
#include "core/context.h"

// Resizes *p to newCount entries and gives the entries oldCount .. newCount-1
// the value `fill`; a null *p gets a fresh block. Entries below oldCount are
// kept. Nothing is changed when the allocation fails (it unwinds).
template <class T>
void vrGrowArray(VR_context *vc, T **p, int64_t oldCount, int64_t newCount, std::type_identity_t<T> fill)
{
    if (newCount <= 0) return;
    if (static_cast<uint64_t>(newCount) > static_cast<uint64_t>(INT64_MAX) / sizeof(T)) throwAllocError(vc);
    void *raw = *p;
    vrn_malloc(vc, &raw, newCount * static_cast<int64_t>(sizeof(T)));
    *p = static_cast<T *>(raw);
    if (oldCount < 0) oldCount = 0;
    for (int64_t k = oldCount; k < newCount; ++k) (*p)[k] = fill;
}

// Creates *p with `count` entries set to `fill` when it does not exist yet;
// an existing array is left alone.
template <class T>
void vrCreateArray(VR_context *vc, T **p, int64_t count, std::type_identity_t<T> fill)
{
    if (*p == nullptr) vrGrowArray(vc, p, 0, count, fill);
}

// Copies `text` with its terminator into the owned buffer *slot, resized to
// `capacity` + 1 bytes (capacity is at least the length of text).
void vrStoreName(VR_context *vc, char **slot, const char *text, size_t capacity);

// Frees every entry of a name array of `count` entries and the array itself.
void vrFreeNames(char ***names, int64_t count);

// Releases every per-item array of the user's problem (variables,
// constraints, complementarity pairs, residuals, mixed-integer settings, the
// objective name). The pointers become null and the counts stay; a second
// call does nothing. Called when an instance is released.
void vrFreeProblemArrays(VR_context *vc);

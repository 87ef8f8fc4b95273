// Storage services for the per-item arrays of the user's problem: growing an
// array with a default for its new entries, creating an array on first use,
// owned name texts, and the release of everything at the end of an instance.
//
// All allocation goes through the typed allocators of the instance, so a
// failure prints the memory message and unwinds with -503 to the running
// public call (core/alloc.h). A failed resize keeps the old block.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/alloc.h"
#include "core/context.h"

// Makes *p hold at least `count` entries, keeping the existing ones (new
// entries are undefined, except in a fresh block, which is zero-filled). A
// block too small grows to at least 1.5 times its size, so that a run of
// one-item additions costs amortised constant time per item; a block that
// is large enough is left alone. Nothing changes when the allocation fails
// (it unwinds).
template <class T>
void vrReserve(VR_context *vc, T **p, int64_t count)
{
    if (count <= 0) return;
    if (static_cast<uint64_t>(count) > static_cast<uint64_t>(INT64_MAX) / sizeof(T) / 2) throwAllocError(vc);
    const int64_t have = *p == nullptr ? 0 : static_cast<int64_t>(vrnBlockBytes(*p) / sizeof(T));
    if (count <= have) return;
    const int64_t target = have > 0 && count < have + have / 2 ? have + have / 2 : count;
    void *raw = *p;
    vrn_malloc(vc, &raw, target * static_cast<int64_t>(sizeof(T)));
    *p = static_cast<T *>(raw);
}

// Resizes *p to hold newCount entries (amortised, see vrReserve) and gives the entries oldCount .. newCount-1
// the value `fill`; a null *p gets a fresh block. Entries below oldCount are
// kept. Nothing is changed when the allocation fails (it unwinds).
template <class T>
void vrGrowArray(VR_context *vc, T **p, int64_t oldCount, int64_t newCount, std::type_identity_t<T> fill)
{
    if (newCount <= 0) return;
    if (oldCount < 0) oldCount = 0;
    if (*p == nullptr) {
        if (static_cast<uint64_t>(newCount) > static_cast<uint64_t>(INT64_MAX) / sizeof(T)) throwAllocError(vc);
        void *raw = nullptr;
        // A fresh block for an all-zero fill comes cleared from the system:
        // its pages cost nothing until an entry is written, which for large
        // models (the multipliers, the start point and the work vectors of
        // a million variables) is often the solve itself.
        static const T zero{};
        if (std::memcmp(&fill, &zero, sizeof(T)) == 0) {
            vrn_malloc(vc, &raw, newCount * static_cast<int64_t>(sizeof(T)));
            *p = static_cast<T *>(raw);
            return;
        }
        // Otherwise the block is written whole below (entries below
        // oldCount zero-filled), so it is not cleared first.
        vrn_malloc_uncleared(vc, &raw, newCount * static_cast<int64_t>(sizeof(T)));
        *p = static_cast<T *>(raw);
        if (oldCount > newCount) oldCount = newCount;
        if (oldCount > 0) std::memset(static_cast<void *>(*p), 0, static_cast<size_t>(oldCount) * sizeof(T));
    } else {
        vrReserve(vc, p, newCount);
    }
    for (int64_t k = oldCount; k < newCount; ++k) (*p)[k] = fill;
}

// vrGrowArray with fill 0.0 for an array that often holds only zeros (the
// multipliers before anything set one): when one call grows the block
// beyond its geometric step (items added in bulk) and its first oldCount
// entries are all +0.0, a fresh cleared block of the grown size replaces
// it, so that none of its pages is touched. Items added one at a time keep
// growing the block in place (releasing large blocks there would change
// where the allocator places the small ones that follow).
inline void vrGrowZeroArray(VR_context *vc, double **p, int64_t oldCount, int64_t newCount)
{
    const int64_t have = *p == nullptr ? 0 : static_cast<int64_t>(vrnBlockBytes(*p) / sizeof(double));
    if (*p != nullptr && newCount > have + have / 2 && oldCount >= 0 && oldCount <= have &&
        static_cast<uint64_t>(newCount) <= static_cast<uint64_t>(INT64_MAX) / sizeof(double) / 2) {
        bool zeros = true;
        for (int64_t k = 0; k < oldCount && zeros; ++k) zeros = (*p)[k] == 0.0 && !std::signbit((*p)[k]);
        if (zeros) {
            double *fresh = nullptr;
            vrn_malloc_double(vc, &fresh, newCount);
            vrnRelease(*p);
            *p = fresh;
            return;
        }
    }
    vrGrowArray(vc, p, oldCount, newCount, 0.0);
}

// Creates *p with `count` entries set to `fill` when it does not exist yet;
// an existing array is left alone.
template <class T>
void vrCreateArray(VR_context *vc, T **p, int64_t count, std::type_identity_t<T> fill)
{
    if (*p == nullptr) vrGrowArray(vc, p, 0, count, fill);
}

// The multipliers vc->lambda: constraints first, then variables. Adding
// constraints defers the move of the variable block (VRMOD::lambda_con_slots);
// vrLambdaVarBase gives where it starts now, and vrLambdaSync moves it to
// num_cons (what the solve and every reader of the whole array expect).
int64_t vrLambdaVarBase(const VR_context *vc);
void vrLambdaSync(VR_context *vc);
// After vc->lambda was written whole in the synchronised layout.
void vrLambdaRewritten(VR_context *vc);
// Multiplier of constraint j / variable j in the current layout.
double vrLambdaCon(const VR_context *vc, int32_t j);
double vrLambdaVar(const VR_context *vc, int32_t j);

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

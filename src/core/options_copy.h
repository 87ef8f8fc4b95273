// Option inheritance by sub-instances, reset of one option, and snapshots of
// the whole option block.
#pragma once

#include "core/params.h"

// Sets one option of `block` to its default in force for vc (vc supplies the
// allocator and is_subproblem). A string option's text is freed.
void resetParamToDefault(VR_context *vc, VrnParams *block, const ParamSpec *spec);

// For each of the `count` identifiers in `ids`, in order: when the option's
// value in src differs from its default in force (judged on src), stores it
// into dst through the public setter of its type (so dst's refusal rules,
// warnings and side effects apply; a refused store is skipped). Returns 0,
// or -503 when a store ran out of memory (the copy stops). src is read
// without a lock; the caller must not change its options meanwhile.
int copyGivenNonDefaultOptions(VR_context *src, VR_context *dst, int count, const int *ids);
// The general list, then the Hessian rule (src's hessopt_used, when it is
// not auto, becomes dst's hessopt), then the mixed-integer list.
int copyNondefaultOptions(VR_context *src, VR_context *dst);
int copyNondefaultMipOptions(VR_context *src, VR_context *dst);
int copyNondefaultParallelOptions(VR_context *src, VR_context *dst);

// The copy lists: 0 general (149), 1 mixed-integer (51), 2 parallel (7).
// Returns the identifiers in copy order and their number in *count; null for
// another `which`.
const int *getOptionCopyList(int which, int *count);

// Snapshot of vc's option block into the caller's buffer **block. The
// snapshot owns copies of the string texts: release them with
// freeStoredOptions. Allocation failure unwinds (-503); the texts copied so
// far are then owned by the buffer and freeStoredOptions still releases them.
void storeOptions(VR_context *vc, VrnParams **block);
// Overwrites vc's option block with **block. String options receive fresh
// copies of the snapshot's texts (the snapshot keeps its own); the texts the
// instance held are freed. The copies are made before anything changes, so
// an allocation failure (unwind -503) leaves vc as it was. No lock is taken.
void copyOptions(VR_context *vc, VrnParams **block);
// Frees the texts owned by a snapshot and nulls its string slots.
void freeStoredOptions(VrnParams *block);

// A snapshot that owns its texts and releases them when it goes out of scope.
class VrnOptionSnapshot {
public:
    // Takes the snapshot; unwinds with -503 (leaking nothing) when out of memory.
    explicit VrnOptionSnapshot(VR_context *vc);
    ~VrnOptionSnapshot();
    VrnOptionSnapshot(const VrnOptionSnapshot &) = delete;
    VrnOptionSnapshot &operator=(const VrnOptionSnapshot &) = delete;
    // Puts the snapshot back into vc's option block: the texts move into the
    // instance (whose current texts are freed), so nothing is allocated and
    // nothing can fail. Use once; the caller holds the lock it needs.
    void restore(VR_context *vc);
    const VrnParams &block() const { return block_; }

private:
    VrnParams block_{};
};

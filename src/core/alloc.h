// Typed allocation for instance-owned arrays, and failure unwinding.
//
// Every allocation routine takes the instance, the address of a pointer and
// an element count. A null pointer gets a zero-filled block; a non-null one is
// resized (new elements are not cleared; a count of 0 leaves it alone). On
// failure the routine reports "ERROR: Not enough memory." with hints and
// unwinds with -503 to the public call that is running on the instance.
//
// Large zero-filled blocks of the vrn_malloc family are mappings of their own
// rather than C heap blocks: every block of the family is freed with
// vrn_free, the typed frees or vrnRelease, never with free(), resized only
// through this family and measured with vrnBlockBytes. Uncleared blocks and
// vrnCalloc's records stay heap blocks.
#pragma once

#include <cstddef>
#include <cstdint>

struct VR_context;

// The one unwinding mechanism: thrown by deep code, caught by the frame of the
// public function running on the instance, which returns `code`. It never
// crosses the C interface, a user callback or an OpenMP region.
struct VrnUnwind {
    int code;
};

// Sets return_code and eval_state 5, then throws VrnUnwind{code}.
[[noreturn]] void vrn_unwind(VR_context *vc, int code);

void vrn_malloc(VR_context *vc, void **p, int64_t nbytes);
void vrn_free(void **p);
// Frees a block of the vrn_malloc family, vrnCalloc or the C heap; null does
// nothing.
void vrnRelease(void *p);
// The bytes a block of the vrn_malloc family or the C heap can hold (at
// least what was asked for); 0 for null.
size_t vrnBlockBytes(const void *p);
// The whole pages within [p, p + bytes), a dead part of a live block, go
// back to the kernel: the part stays in the block and reads as zeros when
// touched again. Never fails.
void vrnReturnPages(void *p, size_t bytes);
// Gives the tail of a block beyond its first `bytes` (at least one) back;
// the block stays as it is when that cannot be done, so this never fails.
// *p may move.
void vrnReleaseTail(void **p, size_t bytes);
// A fresh block of nbytes (at least one) whose contents are undefined, for
// arrays that are written whole before anything reads them: no time goes
// into clearing it. *p must be null. Fails and unwinds like vrn_malloc.
void vrn_malloc_uncleared(VR_context *vc, void **p, int64_t nbytes);
// For an array of nbytes that the caller writes whole before anything reads
// it: a null *p gets an uncleared block (vrn_malloc_uncleared), an existing
// one is resized as by vrn_malloc (nbytes 0 leaves it alone).
void vrn_malloc_written(VR_context *vc, void **p, int64_t nbytes);

// Typed form of vrn_malloc_written for `count` entries of T.
template <class T>
void vrnAllocWritten(VR_context *vc, T **p, int64_t count)
{
    // A count out of range reaches the allocator as a negative size, which fails.
    const bool fits = count >= 0 && static_cast<uint64_t>(count) <= static_cast<uint64_t>(INT64_MAX) / sizeof(T);
    void *raw = *p;
    vrn_malloc_written(vc, &raw, fits ? count * static_cast<int64_t>(sizeof(T)) : -1);
    *p = static_cast<T *>(raw);
}

#define VRN_TYPED_ALLOC(suffix, type)                                        \
    void vrn_malloc_##suffix(VR_context *vc, type **p, int64_t count);       \
    void vrn_free_##suffix(type **p);

VRN_TYPED_ALLOC(int, int32_t)
VRN_TYPED_ALLOC(long, int64_t)
VRN_TYPED_ALLOC(nnzint, int64_t)
VRN_TYPED_ALLOC(hslint, int64_t)
VRN_TYPED_ALLOC(xprsint64, int64_t)
VRN_TYPED_ALLOC(double, double)
VRN_TYPED_ALLOC(longdouble, long double)
VRN_TYPED_ALLOC(char, char)
VRN_TYPED_ALLOC(vvalue, int64_t)
#undef VRN_TYPED_ALLOC

// The failure path on its own, for memory obtained by other means.
[[noreturn]] void throwAllocError(VR_context *vc);
// Whether blocks of `bytes` in all could ever be held at once: no more than
// the machine's memory and swap together, and within the process's limits
// on address space and data. A caller that knows the whole size of what it
// is about to allocate refuses a size past this before touching memory;
// the answer depends only on the machine and the limits, not on what is
// free at the moment.
bool vrnMemoryCouldHold(uint64_t bytes);
// PARDISO-style error codes: returns for codes >= 0, -4 and -7; unwinds otherwise.
void handlePardisoError(VR_context *vc, int error);
[[noreturn]] void handleLinSolverCBError(VR_context *vc, int linsysID);

// Zero-filled block for records that report their own failure (instance,
// model object and store constructors): null when out of memory, never
// unwinds. Counts as an allocation for the test seam below.
void *vrnCalloc(size_t count, size_t size);

// Duplicates a C string into an instance-owned block (null stays null).
char *vrn_strdup(VR_context *vc, const char *text);

// Test seam: make the k-th allocation from now (1-based) fail; 0 disarms.
// Counts every allocation made through the routines above in this process.
void vrnTestFailAllocAfter(int64_t k);
// Test seam: allocations made through the routines above in this process so
// far (resizes included, failed ones too); the difference of two readings
// counts the allocations of what ran between them.
int64_t vrnTestAllocCount();
// Test seam: blocks of at least `bytes` are made as mappings of their own
// from now on (0 restores the default); a smaller value sends more blocks
// down that path. Blocks made before keep their kind.
void vrnTestSetDirectFrom(int64_t bytes);
// Test seam: whether p is a block that is a mapping of its own.
bool vrnTestIsDirect(const void *p);
// Test seam: the bytes held in blocks that are mappings of their own (what
// the heap's statistics do not see).
int64_t vrnTestDirectBytes();

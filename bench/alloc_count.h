// Counts the heap allocations of the whole program: malloc, calloc, realloc
// and the aligned forms are defined here and hand over to the C library's
// own allocator, so every library the benchmark loads (ours, the peer, the
// BLAS, the sparse solvers, the C++ runtime) is counted. Include it in one
// source file of a program only. Anonymous mappings made outside the C
// library's allocator (our library maps its large blocks itself) count as
// allocations too, and so does a remap that grows one. Under a sanitizer,
// which brings its own allocator, nothing is counted and allocCount()
// stays 0.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdarg>

namespace bench {
inline std::atomic<int64_t> g_allocs{0};
inline int64_t allocCount() { return g_allocs.load(std::memory_order_relaxed); }
}  // namespace bench

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && defined(__GLIBC__)
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);

void *malloc(size_t size)
{
    bench::g_allocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size)
{
    bench::g_allocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

// A realloc that moves or grows a block counts as an allocation; one that
// frees (size 0) does not.
void *realloc(void *p, size_t size)
{
    if (size != 0) bench::g_allocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}

void *memalign(size_t align, size_t size)
{
    bench::g_allocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(align, size);
}

void *aligned_alloc(size_t align, size_t size) { return memalign(align, size); }

int posix_memalign(void **out, size_t align, size_t size)
{
    if (align < sizeof(void *) || (align & (align - 1)) != 0) return EINVAL;
    void *p = memalign(align, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
// The C library's allocator maps through its own internal entry, so these
// see only the mappings other code asks for.
void *mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    if ((flags & MAP_ANONYMOUS) != 0) bench::g_allocs.fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<void *>(syscall(SYS_mmap, addr, length, prot, flags, fd, offset));
}
void *mremap(void *old, size_t oldLength, size_t length, int flags, ...)
{
    void *target = nullptr;
    if ((flags & MREMAP_FIXED) != 0) {
        va_list ap;
        va_start(ap, flags);
        target = va_arg(ap, void *);
        va_end(ap);
    }
    if (length > oldLength) bench::g_allocs.fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<void *>(syscall(SYS_mremap, old, oldLength, length, flags, target));
}
}
#endif

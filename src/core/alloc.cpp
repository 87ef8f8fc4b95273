#include "core/alloc.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define VRN_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VRN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
// The leak checker looks for pointers to heap blocks in the heap, not in
// mappings: a mapped block is one of the places it searches.
#define VRN_SCAN(p, n) __lsan_register_root_region(p, n)
#define VRN_UNSCAN(p, n) __lsan_unregister_root_region(p, n)
#else
#define VRN_POISON(p, n) ((void)(p), (void)(n))
#define VRN_UNPOISON(p, n) ((void)(p), (void)(n))
#define VRN_SCAN(p, n) ((void)(p), (void)(n))
#define VRN_UNSCAN(p, n) ((void)(p), (void)(n))
#endif

#include "core/context.h"
#include "core/output.h"

namespace {

// Counts down to an injected failure; 0 means disarmed.
std::atomic<int64_t> g_fail_countdown{0};
// Allocations made through the seam since the process started.
std::atomic<int64_t> g_alloc_count{0};

// Called once per allocation the seam makes: counts it and tells whether it
// is the one to fail.
bool injectedFailure()
{
    g_alloc_count.fetch_add(1, std::memory_order_relaxed);
    int64_t left = g_fail_countdown.load(std::memory_order_relaxed);
    while (left > 0) {
        if (g_fail_countdown.compare_exchange_weak(left, left - 1)) return left == 1;
    }
    return false;
}

void printHints(VR_context *vc)
{
    const VrnParams &o = vc->opt;
    const bool lp = vc->is_lp != 0;
    if ((vc->algorithm_used == VR_ALG_BAR_DIRECT || vc->algorithm_used == VR_ALG_BAR_CG) &&
        vc->bar_linsys_storage_used != 1)
        vrn_printf(vc, "HINT: Setting bar_linsys_storage=%d may use much less memory.\n", 1);
    if (!lp && vc->hessopt_used >= VR_HESSOPT_EXACT && vc->hessopt_used <= VR_HESSOPT_SR1) {
        if (vc->algorithm_used == VR_ALG_BAR_CG || vc->algorithm_used == VR_ALG_ACT_CG ||
            o.algorithm == VR_ALG_BAR_CG || o.algorithm == VR_ALG_ACT_CG)
            vrn_printf(vc, "HINT: Setting hessopt=%d or hessopt=%d may use much less memory.\n", 4, 6);
        else
            vrn_printf(vc, "HINT: Setting hessopt=%d may use much less memory.\n", 6);
    }
    if (vc->linsolver_used == VR_LINSOLVER_DENSEQR || o.linsolver == VR_LINSOLVER_DENSEQR)
        vrn_printf(vc, "HINT: Setting something other than linsolver=%d may use much less memory.\n", 3);
    if (o.cg_precond == VR_CG_PRECOND_CHOL)
        vrn_printf(vc, "HINT: Setting cg_precond=%d may use much less memory.\n", 0);
    if (vc->algorithm_used == VR_ALG_BAR_DIRECT && !lp)
        vrn_printf(vc, "HINT: Using algorithm=%d may use much less memory.\n", 2);
}

// Gives the kernel `advice` for the part of a block made of whole units of
// `unit` bytes (a power of two). Where the kernel does not know the advice
// the call fails and nothing changes.
void adviseInterior(void *block, size_t size, uintptr_t unit, int advice)
{
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + unit - 1) & ~(unit - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(unit - 1);
    if (end > begin) (void)madvise(reinterpret_cast<void *>(begin), end - begin, advice);
}

// Large blocks (the term stores, positions and values of models with
// millions of nonzeros) are offered to the kernel for transparent huge
// pages: filling them then takes one page fault per 2 MiB instead of one
// per 4 KiB, which is most of the cost of building such a model. Fresh
// blocks only: a block grown by realloc one step at a time (rows added one
// call each) is moved by the kernel on each step, and moving huge pages
// costs far more than it saves.
void offerHugePages(void *block, size_t size)
{
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    if (size >= kHuge) adviseInterior(block, size, kHuge, MADV_HUGEPAGE);
}

// A block that its caller writes whole right away is faulted in with one
// call instead of one trap per page: on a virtual machine the traps cost
// more than the writing. Not for cleared blocks, whose pages stay
// untouched until used.
void prefault(void *block, size_t size)
{
    constexpr size_t kWorthIt = size_t{64} << 10;
    if (size >= kWorthIt) adviseInterior(block, size, 4096, MADV_POPULATE_WRITE);
}

// Large zero-filled blocks are mapped straight from the kernel instead of
// the C heap. The heap keeps what is freed into it, and after the first
// large free it serves every later block below that size from the heap too
// (its mmap threshold rises): a solve's freed set-up arrays then stay
// resident through the iterations, and a zero-filled block carved from
// reused heap memory is cleared page by page, so pages the caller never
// reaches become resident as well. A mapping of its own is zero without
// clearing, its untouched pages never become resident, and freeing it
// returns every page at once. Small blocks stay in the heap, where they are
// cheap, and so do uncleared blocks: they are written whole at once, so a
// mapping would save no resident page, and reused heap memory spares them
// the fresh pages a mapping costs each time (a model built again and again).
//
// A direct block is known by its registry entry; its first byte lies
// kLead bytes into its first page (the lead holds nothing), which lets a
// free of any other pointer skip the registry in all but rare cases. A
// resize never turns a heap block into a mapping, so blocks that other
// code frees with free() (vrnCalloc's records, arrays made by the C heap)
// stay heap blocks; a mapping the kernel cannot resize is copied into one.
constexpr uintptr_t kPage = 4096;
constexpr size_t kLead = 64;
#if defined(__SANITIZE_ADDRESS__)
// Bytes past the end of the block that are always mapped and poisoned, so
// that an overrun is reported as on a heap block.
constexpr size_t kGuard = 64;
#else
constexpr size_t kGuard = 0;
#endif
// Where the C library starts mapping blocks before its threshold rises: a
// solve's per-variable arrays of 1e5 entries (400-800 KiB) are above it.
constexpr size_t kDirectDefault = size_t{128} << 10;
std::atomic<size_t> g_direct_from{kDirectDefault};

struct DirectBlock {
    size_t bytes;   // the size asked for
    size_t mapped;  // the mapping's length, from kLead bytes before the block
};

// The registry: an open-addressing table of the live blocks, itself in a
// mapping, so that it holds no heap memory (a library unloaded with blocks
// or an empty table left behind leaves nothing the leak checker reports)
// and needs no destructor (blocks may be freed by static destructors at
// exit). Only the mutex guards it.
struct DirectSlot {
    uintptr_t key;  // the block's address; kEmpty or kGone otherwise
    DirectBlock block;
};
constexpr uintptr_t kEmpty = 0, kGone = 1;

struct DirectRegistry {
    std::mutex mutex;
    DirectSlot *slots = nullptr;
    size_t capacity = 0;  // a power of two, or 0
    size_t taken = 0;     // slots not empty (live or gone)
    size_t bytes = 0;     // the sizes of the live blocks, summed
};
DirectRegistry g_registry;

size_t slotOf(uintptr_t key, size_t capacity) { return ((key >> 12) * 0x9E3779B97F4A7C15ull >> 17) & (capacity - 1); }

DirectSlot *findSlot(DirectRegistry &r, uintptr_t key)
{
    if (r.capacity == 0) return nullptr;
    for (size_t i = slotOf(key, r.capacity);; i = (i + 1) & (r.capacity - 1)) {
        if (r.slots[i].key == key) return &r.slots[i];
        if (r.slots[i].key == kEmpty) return nullptr;
    }
}

// Room for one more entry without a rebuild; false when out of memory.
bool reserveSlot(DirectRegistry &r)
{
    if ((r.taken + 1) * 2 <= r.capacity) return true;
    size_t live = 0;
    for (size_t i = 0; i < r.capacity; ++i) live += r.slots[i].key > kGone;
    size_t capacity = 256;
    while ((live + 1) * 4 > capacity) capacity *= 2;
    void *mem =
        mmap(nullptr, capacity * sizeof(DirectSlot), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return false;
    auto *slots = static_cast<DirectSlot *>(mem);
    for (size_t k = 0; k < r.capacity; ++k) {
        if (r.slots[k].key <= kGone) continue;
        size_t i = slotOf(r.slots[k].key, capacity);
        while (slots[i].key != kEmpty) i = (i + 1) & (capacity - 1);
        slots[i] = r.slots[k];
    }
    if (r.slots != nullptr) (void)munmap(r.slots, r.capacity * sizeof(DirectSlot));
    r.slots = slots;
    r.capacity = capacity;
    r.taken = live;
    return true;
}

// Adds an entry; reserveSlot must have succeeded since the last change.
void insertSlot(DirectRegistry &r, uintptr_t key, DirectBlock block)
{
    size_t i = slotOf(key, r.capacity);
    while (r.slots[i].key > kGone) i = (i + 1) & (r.capacity - 1);
    if (r.slots[i].key == kEmpty) ++r.taken;
    r.slots[i] = DirectSlot{key, block};
    r.bytes += block.bytes;
}

void eraseSlot(DirectRegistry &r, DirectSlot *slot)
{
    r.bytes -= slot->block.bytes;
    slot->key = kGone;
}

size_t mappedLength(size_t bytes) { return (kLead + bytes + kGuard + kPage - 1) & ~(kPage - 1); }

char *mappingOf(const void *p) { return static_cast<char *>(const_cast<void *>(p)) - kLead; }

// Poisons what lies around the block inside its mapping and lets the leak
// checker search the block (sanitizer builds).
void guardDirect(char *block, size_t bytes, size_t mapped)
{
    VRN_UNPOISON(block - kLead, mapped);
    VRN_POISON(block - kLead, kLead);
    VRN_POISON(block + bytes, mapped - kLead - bytes);
    VRN_SCAN(block, bytes);
}

// Undoes guardDirect before the mapping goes or moves.
void unguardDirect(char *block, size_t bytes, size_t mapped)
{
    VRN_UNSCAN(block, bytes);
    VRN_UNPOISON(block - kLead, mapped);
}

bool mayBeDirect(const void *p) { return (reinterpret_cast<uintptr_t>(p) & (kPage - 1)) == kLead; }

// The registry entry of p, if p is a direct block (copied out).
bool findDirect(const void *p, DirectBlock *out)
{
    if (p == nullptr || !mayBeDirect(p)) return false;
    std::lock_guard<std::mutex> lock(g_registry.mutex);
    const DirectSlot *slot = findSlot(g_registry, reinterpret_cast<uintptr_t>(p));
    if (slot == nullptr) return false;
    *out = slot->block;
    return true;
}

bool wantsDirect(size_t bytes) { return bytes >= g_direct_from.load(std::memory_order_relaxed); }

// A fresh zero-filled mapping of bytes, or null.
void *mapDirect(size_t bytes)
{
    if (bytes > SIZE_MAX - kLead - kGuard - kPage) return nullptr;
    const size_t mapped = mappedLength(bytes);
    void *base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    char *block = static_cast<char *>(base) + kLead;
    {
        std::lock_guard<std::mutex> lock(g_registry.mutex);
        if (!reserveSlot(g_registry)) {
            (void)munmap(base, mapped);
            return nullptr;
        }
        insertSlot(g_registry, reinterpret_cast<uintptr_t>(block), DirectBlock{bytes, mapped});
    }
    guardDirect(block, bytes, mapped);
    return block;
}

void unmapDirect(void *p, const DirectBlock &b)
{
    {
        std::lock_guard<std::mutex> lock(g_registry.mutex);
        if (DirectSlot *slot = findSlot(g_registry, reinterpret_cast<uintptr_t>(p))) eraseSlot(g_registry, slot);
    }
    unguardDirect(static_cast<char *>(p), b.bytes, b.mapped);
    (void)munmap(mappingOf(p), b.mapped);
}

// Resizes a direct block to bytes, moving its pages (not their contents)
// when it cannot grow in place. Null when out of memory; the old block then
// stays as it was.
void *remapDirect(void *p, size_t bytes)
{
    if (bytes > SIZE_MAX - kLead - kGuard - kPage) return nullptr;
    const size_t mapped = mappedLength(bytes);
    std::lock_guard<std::mutex> lock(g_registry.mutex);
    DirectSlot *slot = findSlot(g_registry, reinterpret_cast<uintptr_t>(p));
    // The new entry's room comes first, so nothing fails after the move.
    if (slot == nullptr || !reserveSlot(g_registry)) return nullptr;
    slot = findSlot(g_registry, reinterpret_cast<uintptr_t>(p));
    const DirectBlock old = slot->block;
    void *base = mappingOf(p);
    unguardDirect(static_cast<char *>(p), old.bytes, old.mapped);
    if (mapped != old.mapped) {
        base = mremap(base, old.mapped, mapped, MREMAP_MAYMOVE);
        if (base == MAP_FAILED) {
            guardDirect(static_cast<char *>(p), old.bytes, old.mapped);
            return nullptr;
        }
    }
    char *block = static_cast<char *>(base) + kLead;
    eraseSlot(g_registry, slot);
    insertSlot(g_registry, reinterpret_cast<uintptr_t>(block), DirectBlock{bytes, mapped});
    guardDirect(block, bytes, mapped);
    return block;
}

// A cleared block from a mapping of its own or the heap, or an uncleared one
// from the heap, or null. A mapping the kernel refuses (the process may have reached its
// count of mappings) falls back to the heap.
void *freshBlock(size_t bytes, bool cleared)
{
    if (cleared && wantsDirect(bytes))
        if (void *q = mapDirect(bytes)) return q;
    return cleared ? std::calloc(bytes, 1) : std::malloc(bytes);
}

// Resizes any block of the family, or returns null and leaves it as it was.
// A mapping that cannot be resized is copied into a heap block.
void *resizeBlock(void *p, size_t bytes)
{
    DirectBlock b{};
    if (!findDirect(p, &b)) return std::realloc(p, bytes);
    if (void *q = remapDirect(p, bytes)) return q;
    void *q = std::malloc(bytes);
    if (q == nullptr) return nullptr;
    std::memcpy(q, p, b.bytes < bytes ? b.bytes : bytes);
    unmapDirect(p, b);
    return q;
}

}  // namespace

void vrnTestFailAllocAfter(int64_t k) { g_fail_countdown.store(k < 0 ? 0 : k); }

int64_t vrnTestAllocCount() { return g_alloc_count.load(std::memory_order_relaxed); }

void vrnTestSetDirectFrom(int64_t bytes)
{
    g_direct_from.store(bytes > 0 ? static_cast<size_t>(bytes) : kDirectDefault);
}

bool vrnTestIsDirect(const void *p)
{
    DirectBlock b{};
    return findDirect(p, &b);
}

int64_t vrnTestDirectBytes()
{
    std::lock_guard<std::mutex> lock(g_registry.mutex);
    return static_cast<int64_t>(g_registry.bytes);
}

void vrnReturnPages(void *p, size_t bytes)
{
    if (p != nullptr) adviseInterior(p, bytes, 4096, MADV_DONTNEED);
}

void vrnRelease(void *p)
{
    if (p == nullptr) return;
    DirectBlock b{};
    if (findDirect(p, &b))
        unmapDirect(p, b);
    else
        std::free(p);
}

size_t vrnBlockBytes(const void *p)
{
    if (p == nullptr) return 0;
    DirectBlock b{};
    if (findDirect(p, &b)) return b.bytes;
    return malloc_usable_size(const_cast<void *>(p));
}

void vrnReleaseTail(void **p, size_t bytes)
{
    if (*p == nullptr) return;
    bytes = bytes > 0 ? bytes : 1;
    DirectBlock b{};
    if (findDirect(*p, &b)) {
        // A shrinking mapping stays where it is; its tail pages go back.
        if (b.bytes > bytes && mappedLength(bytes) < b.mapped) {
            if (void *q = remapDirect(*p, bytes)) *p = q;
        }
        return;
    }
    if (malloc_usable_size(*p) <= bytes) return;
    if (void *q = std::realloc(*p, bytes)) *p = q;
}

void *vrnCalloc(size_t count, size_t size)
{
    if (injectedFailure()) return nullptr;
    return std::calloc(count, size);
}

void vrn_unwind(VR_context *vc, int code)
{
    if (vc) {
        vc->s.return_code = code;
        vc->s.eval_state = VRN_STATE_DONE;
    }
    throw VrnUnwind{code};
}

bool vrnMemoryCouldHold(uint64_t bytes)
{
    uint64_t most = UINT64_MAX;
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
        const uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
        const uint64_t pages = static_cast<uint64_t>(info.totalram) + static_cast<uint64_t>(info.totalswap);
        most = pages > UINT64_MAX / unit ? UINT64_MAX : pages * unit;
    }
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit {};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            most = std::min<uint64_t>(most, static_cast<uint64_t>(limit.rlim_cur));
    }
    return bytes <= most;
}

void throwAllocError(VR_context *vc)
{
    if (vc) {
        vc->s.return_code = -503;
        vc->s.eval_state = VRN_STATE_DONE;
        if (vc->opt.outlev > VR_OUTLEV_NONE) {
            vrn_printf(vc, "ERROR: Not enough memory.\n");
            printHints(vc);
        }
    }
    vrn_unwind(vc, -503);
}

void vrn_malloc(VR_context *vc, void **p, int64_t nbytes)
{
    if (nbytes < 0) throwAllocError(vc);
    const size_t size = static_cast<size_t>(nbytes);
    if (*p != nullptr) {
        if (size == 0) return;
        if (injectedFailure()) throwAllocError(vc);
        void *q = resizeBlock(*p, size);
        // A failed resize keeps the old block: the instance that receives
        // -503 stays consistent and usable.
        if (q == nullptr) throwAllocError(vc);
        *p = q;
        return;
    }
    if (size == 0) return;
    if (injectedFailure()) throwAllocError(vc);
    void *q = freshBlock(size, true);
    if (q == nullptr) throwAllocError(vc);
    offerHugePages(q, size);
    *p = q;
}

void vrn_malloc_uncleared(VR_context *vc, void **p, int64_t nbytes)
{
    if (nbytes < 0) throwAllocError(vc);
    if (injectedFailure()) throwAllocError(vc);
    void *q = freshBlock(nbytes > 0 ? static_cast<size_t>(nbytes) : 1, false);
    if (q == nullptr) throwAllocError(vc);
    offerHugePages(q, static_cast<size_t>(nbytes));
    prefault(q, static_cast<size_t>(nbytes));
    *p = q;
}

void vrn_malloc_written(VR_context *vc, void **p, int64_t nbytes)
{
    if (*p == nullptr && nbytes > 0)
        vrn_malloc_uncleared(vc, p, nbytes);
    else
        vrn_malloc(vc, p, nbytes);
}

void vrn_free(void **p)
{
    if (p && *p) {
        vrnRelease(*p);
        *p = nullptr;
    }
}

#define VRN_TYPED_ALLOC_IMPL(suffix, type)                                        \
    void vrn_malloc_##suffix(VR_context *vc, type **p, int64_t count)             \
    {                                                                             \
        if (count < 0 || static_cast<uint64_t>(count) > INT64_MAX / sizeof(type)) \
            throwAllocError(vc);                                                  \
        void *raw = *p;                                                           \
        vrn_malloc(vc, &raw, count * static_cast<int64_t>(sizeof(type)));         \
        *p = static_cast<type *>(raw);                                            \
    }                                                                             \
    void vrn_free_##suffix(type **p)                                              \
    {                                                                             \
        if (p && *p) {                                                            \
            vrnRelease(*p);                                                       \
            *p = nullptr;                                                         \
        }                                                                         \
    }

VRN_TYPED_ALLOC_IMPL(int, int32_t)
VRN_TYPED_ALLOC_IMPL(long, int64_t)
VRN_TYPED_ALLOC_IMPL(nnzint, int64_t)
VRN_TYPED_ALLOC_IMPL(hslint, int64_t)
VRN_TYPED_ALLOC_IMPL(xprsint64, int64_t)
VRN_TYPED_ALLOC_IMPL(double, double)
VRN_TYPED_ALLOC_IMPL(longdouble, long double)
VRN_TYPED_ALLOC_IMPL(char, char)
VRN_TYPED_ALLOC_IMPL(vvalue, int64_t)

char *vrn_strdup(VR_context *vc, const char *text)
{
    if (text == nullptr) return nullptr;
    char *copy = nullptr;
    const size_t len = std::strlen(text);
    vrn_malloc_char(vc, &copy, static_cast<int64_t>(len) + 1);
    std::memcpy(copy, text, len + 1);
    return copy;
}

void handlePardisoError(VR_context *vc, int error)
{
    if (error >= 0 || error == -4 || error == -7) return;
    int code = VR_RC_LINEAR_SOLVER_ERR;
    if (error == -2 || error == -9) {
        vrn_printf(vc, "ERROR: MKL PARDISO linear solver ran out of memory.\n");
        code = VR_RC_OUT_OF_MEMORY;
    } else if (error == -11) {
        vrn_printf(vc, "ERROR: Fatal failure from MKL PARDISO routine.\n");
    } else {
        vrn_printf(vc, "ERROR: Fatal failure from MKL PARDISO routine. (%d)\n", error);
    }
    vrn_unwind(vc, code);
}

void handleLinSolverCBError(VR_context *vc, int linsysID)
{
    vrn_printf(vc, "ERROR: Fatal failure from linear solver callback routine (linsysID=%d).\n", linsysID);
    vrn_unwind(vc, VR_RC_LINEAR_SOLVER_ERR);
}

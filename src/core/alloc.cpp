#include "core/alloc.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

}  // namespace

void vrnTestFailAllocAfter(int64_t k) { g_fail_countdown.store(k < 0 ? 0 : k); }

int64_t vrnTestAllocCount() { return g_alloc_count.load(std::memory_order_relaxed); }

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
        void *q = std::realloc(*p, size);
        // A failed resize keeps the old block: the instance that receives
        // -503 stays consistent and usable.
        if (q == nullptr) throwAllocError(vc);
        *p = q;
        return;
    }
    if (size == 0) return;
    if (injectedFailure()) throwAllocError(vc);
    void *q = std::calloc(size, 1);
    if (q == nullptr) throwAllocError(vc);
    offerHugePages(q, size);
    *p = q;
}

void vrn_malloc_uncleared(VR_context *vc, void **p, int64_t nbytes)
{
    if (nbytes < 0) throwAllocError(vc);
    if (injectedFailure()) throwAllocError(vc);
    void *q = std::malloc(nbytes > 0 ? static_cast<size_t>(nbytes) : 1);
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
        std::free(*p);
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
            std::free(*p);                                                        \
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

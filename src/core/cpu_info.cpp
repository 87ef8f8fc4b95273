/*
 * Reads the processor's identity and feature flags with the CPUID instruction and turns them into
 * a record or printed text. Every query goes through cpuGetID, which yields zeros where a leaf or
 * the instruction is absent, so callers need no platform tests of their own. cpuStoreInfo decodes
 * the registers into the caller's record, cpuPrintInfo prints a temporary one, and the two vendor
 * tests query leaf 0 afresh without needing a record.
 */
#include "core/cpu_info.h"

#include <omp.h>

#include <cstring>

#include "core/output.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VRN_HAVE_CPUID 1
#endif

namespace {

// The register holds text with its lowest byte first: 0x6e 0x74 0x65 0x6c reads "ntel", the last
// four letters of the vendor string.
constexpr uint32_t kEcxIntel = 0x6c65746e;  // "ntel"
constexpr uint32_t kEcxAmd = 0x444d4163;    // "cAMD"

int bit(uint32_t word, int k) { return static_cast<int>((word >> k) & 1u); }

uint32_t leaf0Ecx()
{
    uint32_t a, b, c, d;
    cpuGetID(nullptr, 0, 0, &a, &b, &c, &d);
    return c;
}

}  // namespace

int cpuGetID(VR_context * /*vc*/, uint32_t leaf, uint32_t subleaf, uint32_t *eax, uint32_t *ebx,
             uint32_t *ecx, uint32_t *edx)
{
    uint32_t r[4] = {0, 0, 0, 0};
#ifdef VRN_HAVE_CPUID
    // Reading a leaf the processor does not have returns data of another
    // leaf, so the range is checked first.
    const uint32_t top = __get_cpuid_max(leaf & 0x80000000u, nullptr);
    // The mask above keeps only the top bit, so basic and extended leaves are each checked against
    // their own maximum. A top of 0 means CPUID is unavailable, and r stays zero.
    if (top != 0 && leaf <= top) __cpuid_count(leaf, subleaf, r[0], r[1], r[2], r[3]);
#else
    (void)leaf;
    (void)subleaf;
#endif
    *eax = r[0];
    *ebx = r[1];
    *ecx = r[2];
    *edx = r[3];
    return 0;
}

int cpuIsIntel() { return leaf0Ecx() == kEcxIntel ? 1 : 0; }

int cpuIsAMD() { return leaf0Ecx() == kEcxAmd ? 1 : 0; }

int cpuStoreInfo(VR_context *vc, VrnCpuInfo *record)
{
    // Saved across the memset because this value does not come from CPUID; the caller's setting
    // must survive a refill.
    const int32_t branch = record->mkl_branch;
    std::memset(record, 0, sizeof *record);
    record->mkl_branch = branch;

    uint32_t a, b, c, d;
    cpuGetID(vc, 0, 0, &a, &b, &c, &d);
    // The vendor text lies in EBX, EDX, ECX order, not register order: "Genu", "ineI", "ntel" for
    // Intel.
    std::memcpy(record->vendor + 0, &b, 4);
    std::memcpy(record->vendor + 4, &d, 4);
    std::memcpy(record->vendor + 8, &c, 4);
    record->vendor[12] = '\0';
    record->is_intel = c == kEcxIntel;
    record->is_amd = c == kEcxAmd;

    for (uint32_t k = 0; k < 3; ++k) {
        uint32_t r[4];
        cpuGetID(vc, 0x80000002u + k, 0, &r[0], &r[1], &r[2], &r[3]);
        // Each leaf gives 16 bytes, so k = 2 fills bytes 32 to 47 and the terminator goes to index
        // 48.
        std::memcpy(record->brand + 16 * k, r, 16);
    }
    record->brand[48] = '\0';

    cpuGetID(vc, 1, 0, &a, &b, &c, &d);
    record->hyper_threading = bit(d, 28);
    record->sse = bit(d, 25);
    record->sse2 = bit(d, 26);
    record->sse3 = bit(c, 0);
    record->sse41 = bit(c, 19);
    record->sse42 = bit(c, 20);
    record->avx = bit(c, 28);
    // Overwrites a to d, so the leaf 1 flags must be taken before this call.
    cpuGetID(vc, 7, 0, &a, &b, &c, &d);
    record->avx2 = bit(b, 5);

    const int procs = omp_get_num_procs();
    record->num_procs = procs < 1 ? 1 : procs;
    return record->num_procs;
}

void cpuPrintInfo(VR_context *vc)
{
    // Zeroed first because cpuStoreInfo reads mkl_branch before it clears the record.
    VrnCpuInfo info{};
    cpuStoreInfo(vc, &info);
    vrn_printf(vc, "---------------------------------------\n");
    vrn_printf(vc, "CPU Information\n");
    vrn_printf(vc, "vendor: %s\n", info.vendor);
    vrn_printf(vc, "model:  %s\n", info.brand);
    vrn_printf(vc, "Number of processors = %d\n", info.num_procs);
    vrn_printf(vc, "Hyper threaded: %d\n", info.hyper_threading);
    vrn_printf(vc, "SSE:    %d\n", info.sse);
    vrn_printf(vc, "SSE2:   %d\n", info.sse2);
    vrn_printf(vc, "SSE3:   %d\n", info.sse3);
    vrn_printf(vc, "SSE41:  %d\n", info.sse41);
    vrn_printf(vc, "SSE42:  %d\n", info.sse42);
    vrn_printf(vc, "AVX:    %d\n", info.avx);
    vrn_printf(vc, "AVX2:   %d\n", info.avx2);
    vrn_printf(vc, "---------------------------------------\n");
}

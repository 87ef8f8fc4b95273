// Processor identity and features, recorded once per instance by the thread
// set-up and read by the debug files.
#pragma once

#include <cstdint>

struct VR_context;

// The processor information record (held by value in the instance field
// cpu_info; cpu_info_filled says whether it has been filled).
struct VrnCpuInfo {
    char vendor[13];       // identification leaf 0: EBX, EDX, ECX
    char brand[49];        // extended leaves 0x80000002 .. 0x80000004
    int32_t mkl_branch;    // automatic reproducibility branch, at most 10
    int32_t num_procs;     // processors as the OpenMP runtime reports them
    int32_t is_intel;      // leaf 0 ECX spells "ntel"
    int32_t is_amd;        // leaf 0 ECX spells "cAMD"
    int32_t hyper_threading;  // leaf 1 EDX bit 28
    int32_t sse;              // leaf 1 EDX bit 25
    int32_t sse2;             // leaf 1 EDX bit 26
    int32_t sse3;             // leaf 1 ECX bit 0
    int32_t sse41;            // leaf 1 ECX bit 19
    int32_t sse42;            // leaf 1 ECX bit 20
    int32_t avx;              // leaf 1 ECX bit 28
    int32_t avx2;             // leaf 7 EBX bit 5
};

// Executes the processor identification instruction for (leaf, subleaf) and
// stores the four registers. A leaf beyond the processor's range (or a
// processor without the instruction) gives zeros. Returns 0.
int cpuGetID(VR_context *vc, uint32_t leaf, uint32_t subleaf, uint32_t *eax, uint32_t *ebx,
             uint32_t *ecx, uint32_t *edx);
// Fills the record (all but mkl_branch, which it leaves alone) and returns
// the number of processors (at least 1).
int cpuStoreInfo(VR_context *vc, VrnCpuInfo *record);
// Prints the processor information through vrn_printf.
void cpuPrintInfo(VR_context *vc);
// 1 when the vendor test holds, else 0.
int cpuIsIntel();
int cpuIsAMD();

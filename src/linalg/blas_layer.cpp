// BLAS layer: binding of the backend for a solve and its release.
#include "linalg/blas_layer.h"

#include <dlfcn.h>

#include <cstring>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "mkl_service/mkl_service.h"

namespace {

// Symbol names of the eighteen entries, in record order.
constexpr const char *kEntrySymbols[18] = {
    "VR_dasum", "VR_daxpy", "VR_dcopy", "VR_ddot",  "VR_dnrm2", "VR_dscal",
    "VR_dswap", "VR_idamax", "VR_dgemv", "VR_dtpsv", "VR_dtrmv", "VR_dger",
    "VR_dspmv", "VR_dsbmv", "VR_dgemm", "VR_dtrmm", "VR_dtrsm", "VR_dsyrk",
};

// Stores the looked-up address in entry `index` of the record.
void storeEntry(DynBlasFnPtrs *r, int index, void *address)
{
    // Function pointers are filled from the loader's object pointers, as
    // POSIX dlsym requires.
    switch (index) {
    case 0: r->dasum = reinterpret_cast<decltype(r->dasum)>(address); break;
    case 1: r->daxpy = reinterpret_cast<decltype(r->daxpy)>(address); break;
    case 2: r->dcopy = reinterpret_cast<decltype(r->dcopy)>(address); break;
    case 3: r->ddot = reinterpret_cast<decltype(r->ddot)>(address); break;
    case 4: r->dnrm2 = reinterpret_cast<decltype(r->dnrm2)>(address); break;
    case 5: r->dscal = reinterpret_cast<decltype(r->dscal)>(address); break;
    case 6: r->dswap = reinterpret_cast<decltype(r->dswap)>(address); break;
    case 7: r->idamax = reinterpret_cast<decltype(r->idamax)>(address); break;
    case 8: r->dgemv = reinterpret_cast<decltype(r->dgemv)>(address); break;
    case 9: r->dtpsv = reinterpret_cast<decltype(r->dtpsv)>(address); break;
    case 10: r->dtrmv = reinterpret_cast<decltype(r->dtrmv)>(address); break;
    case 11: r->dger = reinterpret_cast<decltype(r->dger)>(address); break;
    case 12: r->dspmv = reinterpret_cast<decltype(r->dspmv)>(address); break;
    case 13: r->dsbmv = reinterpret_cast<decltype(r->dsbmv)>(address); break;
    case 14: r->dgemm = reinterpret_cast<decltype(r->dgemm)>(address); break;
    case 15: r->dtrmm = reinterpret_cast<decltype(r->dtrmm)>(address); break;
    case 16: r->dtrsm = reinterpret_cast<decltype(r->dtrsm)>(address); break;
    case 17: r->dsyrk = reinterpret_cast<decltype(r->dsyrk)>(address); break;
    default: break;
    }
}

constexpr int kIdamaxIndex = 7;

// Closes the record's library (when open) and frees the record.
void releaseRecord(DynBlasFnPtrs **record)
{
    DynBlasFnPtrs *r = *record;
    if (r == nullptr)
        return;
    if (r->handle != nullptr) {
        dlclose(r->handle);
        r->handle = nullptr;
    }
    void *block = r;
    vrn_free(&block);
    *record = nullptr;
}

}  // namespace

int loadDynFnPtrs(VR_context *vc, int blasChoice, const char *libName, DynBlasFnPtrs *record)
{
    (void)blasChoice;
    int allFound = 1;
    for (int i = 0; i < 18; ++i) {
        void *address = record->handle != nullptr ? dlsym(record->handle, kEntrySymbols[i]) : nullptr;
        storeEntry(record, i, address);
        if (address == nullptr && i != kIdamaxIndex) {
            allFound = 0;
            if (vc->opt.debug == VR_DEBUG_EXECUTION)
                vrn_printf(vc, "--- Debug: failed to find '%s' in '%s'\n", kEntrySymbols[i],
                           libName != nullptr ? libName : "");
        }
    }
    return allFound;
}

void initBlasLapack(VR_context *vc, int32_t *blasChoice, const char *libName, int32_t *bound,
                    DynBlasFnPtrs **record)
{
    // 1. An existing binding stays in force.
    if (*bound == 1)
        return;

    // 2. Bind anew: release the record of an earlier binding.
    *bound = 1;
    releaseRecord(record);

    // 3. Choices not available on this platform.
    if (*blasChoice == 4) {
        vrn_printf(vc, "WARNING: Apple Accelerate not available on this platform (blasoption=%d).\n", 4);
        vrn_printf(vc, "         Changing blasoption to %d.\n", 1);
        *blasChoice = 1;
    } else if (*blasChoice == 9) {
        vrn_printf(vc, "WARNING: CUBLAS not available on this platform (blasoption=%d).\n", 9);
        vrn_printf(vc, "         Changing blasoption to %d.\n", 0);
        *blasChoice = 0;
    }

    // 4. Only choice 2 loads anything.
    if (*blasChoice != 2)
        return;

    // 5. The record of the library (unwinds with -503 on failure).
    vrn_malloc(vc, reinterpret_cast<void **>(record), sizeof(DynBlasFnPtrs));

    // 6. A library must be named.
    if (libName == nullptr || libName[0] == '\0') {
        vrn_printf(vc, "WARNING: Option blasoption=%d but blasoptionlib not specified.\n", 2);
        vrn_printf(vc, "         Changing blasoption to %d.\n", 0);
        *blasChoice = 0;
        return;
    }

    // 7. Open it, with every symbol resolved now and none made global. The
    //    name is used as given, whatever its length.
    if (vc->opt.debug == VR_DEBUG_EXECUTION) vrn_printf(vc, "--- Debug: dynamically loading library '%s'\n", libName);
    (*record)->handle = dlopen(libName, RTLD_NOW);

    // 8. A library that does not open leaves the own loops.
    if ((*record)->handle == nullptr) {
        if (vc->opt.debug == VR_DEBUG_EXECUTION) {
            const char *why = dlerror();
            vrn_printf(vc, "--- Debug: dlerror(): %s\n", why != nullptr ? why : "");
        }
        vrn_printf(vc, "WARNING: Failed to load BLAS library '%s'.\n", libName);
        vrn_printf(vc, "         Changing blasoption to %d.\n", 0);
        *blasChoice = 0;
        return;
    }

    // 9.-10. Look up the entries; missing ones run on the own loops.
    if (vc->opt.debug == VR_DEBUG_EXECUTION) vrn_printf(vc, "--- Debug: loaded '%s'\n", libName);
    if (loadDynFnPtrs(vc, *blasChoice, libName, *record) == 0) {
        vrn_printf(vc, "WARNING: Failed to load all BLAS functions in library '%s'.\n", libName);
        vrn_printf(vc, "         Missing BLAS functions will use Vorano internal BLAS.\n");
    }
}

void endBlasLapack(int32_t bound, DynBlasFnPtrs **record)
{
    (void)bound;
    if (record != nullptr)
        releaseRecord(record);
}

void vrnReleaseDenseKernels(VR_context *vc)
{
    endBlasLapack(vc->blas_loaded, &vc->blas_lib);
    if (vc->free_mkl_buffers) MKL_Free_Buffers();
}

#include "solve/algorithms.h"

#include <atomic>

#include "interior/barrier_main.h"

namespace {

// The interior point is built in for both of its codes; the other methods
// install their entries.
std::atomic<const VrnAlgorithmEntry *> gTable[VRN_ALGCODE_COUNT] = {nullptr, &kBarrierDirectEntry, &kBarrierCgEntry,
                                                                    nullptr, nullptr};

}  // namespace

const VrnAlgorithmEntry *vrnFindAlgorithm(int32_t code)
{
    if (code <= 0 || code >= VRN_ALGCODE_COUNT) return nullptr;
    return gTable[code].load();
}

const VrnAlgorithmEntry *vrnInstallAlgorithm(int32_t code, const VrnAlgorithmEntry *entry)
{
    if (code <= 0 || code >= VRN_ALGCODE_COUNT) return nullptr;
    return gTable[code].exchange(entry);
}

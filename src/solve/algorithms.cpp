#include "solve/algorithms.h"

#include <atomic>

#include "active/as_main.h"
#include "interior/barrier_main.h"

namespace {

// One slot per value of algorithm_used that runs one method (the
// multi-algorithm mode runs several and has none).
constexpr int32_t kSlots = VR_ALG_ACT_SQP + 1;

// The interior point (direct and conjugate-gradient steps) and the active
// set are built in; SQP installs its entry once it is built (until then the
// option values that name it are refused, see solve/capabilities.h).
std::atomic<const VrnAlgorithmEntry *> gTable[kSlots] = {nullptr, &kBarrierDirectEntry, &kBarrierCgEntry,
                                                         &kActiveSetEntry, nullptr};

}  // namespace

const VrnAlgorithmEntry *vrnFindAlgorithm(int32_t code)
{
    if (code <= VR_ALG_AUTOMATIC || code >= kSlots) return nullptr;
    return gTable[code].load();
}

const VrnAlgorithmEntry *vrnInstallAlgorithm(int32_t code, const VrnAlgorithmEntry *entry)
{
    if (code <= VR_ALG_AUTOMATIC || code >= kSlots) return nullptr;
    return gTable[code].exchange(entry);
}

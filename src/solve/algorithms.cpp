#include "solve/algorithms.h"

#include <atomic>

#include "active/as_main.h"
#include "interior/barrier_main.h"
#include "solve/interior_restart.h"

namespace {

// The interior point's codes (direct, and composite steps only) run one
// method; a run may ask to be run again from another start.
constexpr VrnAlgorithmEntry kBarrierDirectEntry{"interior/direct", barrierMain, vrnInteriorRestart};
constexpr VrnAlgorithmEntry kBarrierCgEntry{"interior/cg", barrierMain, vrnInteriorRestart};

// One slot per value of algorithm_used that runs one method (the
// multi-algorithm mode runs several and has none).
constexpr int32_t kSlots = VR_ALG_ACT_SQP + 1;

// The interior point (direct and conjugate-gradient steps), the active set
// and SQP are built in.
std::atomic<const VrnAlgorithmEntry *> gTable[kSlots] = {nullptr, &kBarrierDirectEntry, &kBarrierCgEntry,
                                                         &kActiveSetEntry, &kSqpEntry};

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

// Replaces the solve road's entry for one algorithm code for the life of the
// guard (null: no method for the code) and puts the previous one back.
#pragma once

#include <cstdint>

#include "solve/algorithms.h"

namespace vrtest {

class AlgorithmGuard {
public:
    AlgorithmGuard(int32_t code, const VrnAlgorithmEntry *entry) : code_(code), saved_(vrnInstallAlgorithm(code, entry)) {}
    ~AlgorithmGuard() { vrnInstallAlgorithm(code_, saved_); }
    AlgorithmGuard(const AlgorithmGuard &) = delete;
    AlgorithmGuard &operator=(const AlgorithmGuard &) = delete;

private:
    int32_t code_;
    const VrnAlgorithmEntry *saved_;
};

}  // namespace vrtest

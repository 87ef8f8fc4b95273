#include "bnb/cut_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/context.h"

namespace vorano {

std::size_t CutIndicesHash::operator()(const std::vector<int> &indices) const noexcept
{
    // Unsigned arithmetic wraps; the right shift of the signed seed is an
    // arithmetic one.
    auto seed = static_cast<uint32_t>(static_cast<int32_t>(indices.size()));
    for (int v : indices) {
        const auto shifted = static_cast<uint32_t>(static_cast<int32_t>(seed) >> 2);
        seed ^= static_cast<uint32_t>(v) + 0x9e3779b9u + (seed << 6) + shifted;
    }
    return static_cast<std::size_t>(static_cast<int64_t>(static_cast<int32_t>(seed)));
}

CutPool::CutPool(VR_context *vc) : context(vc) {}

CutPool::~CutPool() = default;

int CutPool::add(const std::shared_ptr<const Cut> &cut)
{
    (void)cut;
    return -1;
}

std::vector<std::shared_ptr<const Cut>> CutPool::get_cuts() const { return {}; }

}  // namespace vorano

/*
 * Filters candidate cuts by how far they cut off one point, and files the survivors in a hash map
 * keyed by their index vector. add reads the point and the tolerances from the context anew at
 * each call, so both must be in place before the first cut is offered; get_cuts then flattens the
 * groups into one list that shares the cuts with the map.
 */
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
    if (cut == nullptr || cut->variable_indices.empty()) return -1;
    const double *x = context->app_x;
    const double violation = std::fabs(cut->compute_absolute_violation(x));
    // Refused as well: a violation the round could not sort by.
    if (!std::isfinite(violation) || !std::isfinite(cut->compute_violation(x))) return -1;
    const double tolerance = std::min(context->feas_error_scale * context->opt.feastol, context->opt.feastol_abs);
    if (violation <= tolerance) return -1;
    // The key is the vector as given: indices {1, 2} and {2, 1} form two groups.
    cuts_by_indices[cut->variable_indices].push_back(cut);
    return 0;
}

std::vector<std::shared_ptr<const Cut>> CutPool::get_cuts() const
{
    std::vector<std::shared_ptr<const Cut>> cuts;
    for (const auto &group : cuts_by_indices) cuts.insert(cuts.end(), group.second.begin(), group.second.end());
    return cuts;
}

}  // namespace vorano

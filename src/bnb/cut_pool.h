// The candidate cuts of one cutting-plane round at one node.
//
// The pool admits only cuts that the node relaxation's point (app_x of the
// relaxation instance, user numbering) violates by more than the
// instance's feasibility tolerance, min(feas_error_scale * feastol,
// feastol_abs), and groups them by their index vector. It neither merges
// nor discards equal cuts: a cut offered twice is held twice.
//
// Rules of the pool:
//   - A cut without terms, and a cut whose absolute or relative violation
//     at the point is not finite, is refused: the round sorts the
//     candidates by relative violation, and NaN keys would leave that order
//     undefined.
//   - Within a group the cuts keep their admission order; get_cuts returns
//     the groups in the map's iteration order, which depends only on the
//     hash, the bucket count and the insertion history, so a run repeats
//     it exactly.
//   - The pool lives within one call on one worker and is never shared;
//     the cuts it holds are shared, immutable objects.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bnb/cut.h"

struct VR_context;

namespace vorano {

// Hash of an index vector: the hash_combine scheme over a 32-bit signed
// seed. The seed starts at the number of indices; for each index v in
// order seed ^= v + 0x9e3779b9 + (seed << 6) + (seed >> 2) (arithmetic
// shift), in wrapping 32-bit arithmetic; the result is the final seed
// sign-extended to std::size_t.
struct CutIndicesHash {
    std::size_t operator()(const std::vector<int> &indices) const noexcept;
};

class CutPool {
public:
    explicit CutPool(VR_context *vc);
    virtual ~CutPool();

    // 0 when the cut is stored, -1 when it is refused (see the rules).
    int add(const std::shared_ptr<const Cut> &cut);
    // Every stored cut: group by group, each group in admission order.
    std::vector<std::shared_ptr<const Cut>> get_cuts() const;

    // The relaxation instance whose point and tolerances the pool tests
    // against (not owned).
    VR_context *context;
    std::unordered_map<std::vector<int>, std::vector<std::shared_ptr<const Cut>>, CutIndicesHash> cuts_by_indices;
};

}  // namespace vorano

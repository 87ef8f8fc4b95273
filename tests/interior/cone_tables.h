// The cone tables of a BarrierCones record over cones of given dimensions
// (no matrix, no work arrays), for tests of the cone routines.
#pragma once

#include <cstdint>
#include <vector>

#include "interior/cones.h"

namespace vrtest {

struct ConeTables {
    std::vector<int32_t> dims, starts;

    // c becomes an empty record over cones of dimensions d, pointing here.
    void fill(BarrierCones &c, const std::vector<int32_t> &d)
    {
        dims = d;
        starts.assign(d.size() + 1, 0);
        for (size_t i = 0; i < d.size(); ++i) starts[i + 1] = starts[i] + d[i];
        c = BarrierCones{};
        c.num_soc_cons = static_cast<int32_t>(d.size());
        c.soc_num_vars = starts.back();
        c.soc_work = dims.data();
        c.soc_starts = starts.data();
    }
};

}  // namespace vrtest

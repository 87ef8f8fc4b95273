// The map from solver constraints back to user constraints, for messages
// that must name the constraint the user wrote.
#include <algorithm>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_misc.h"

void getPreAppConIndex(VR_context *vc, int32_t **map)
{
    const bool presolved = vc->con_pre_index != nullptr;
    const int32_t rows = presolved ? vc->pre_num_cons : vc->num_cons;
    vrn_free_int(map);
    vrn_malloc_int(vc, map, std::max(rows, 1));
    std::fill(*map, *map + std::max(rows, 1), -1);
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        const int32_t k = presolved ? vc->con_pre_index[i] : i;
        if (k < 0 || k >= rows) continue;
        (*map)[k] = i;
        // A user constraint held by two solver rows: the second row names it too.
        const int32_t second = vc->pre_con_app_index != nullptr ? vc->pre_con_app_index[k] : -1;
        if (second >= 0 && second < rows) (*map)[second] = i;
    }
}

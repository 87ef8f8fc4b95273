// A QP child asks for one crossover to the active-set method after its
// interior-point solve. Tests that do not install the active-set method put
// this stand-in in its place: it keeps the interior point's result.
#pragma once

#include "common/algorithm_guard.h"
#include "core/context.h"

namespace astest {

inline void keepInteriorResult(VR_context *vc)
{
    vc->s.return_code = vc->crossover_rc;
    vc->s.eval_state = VRN_STATE_DONE;
}

inline const VrnAlgorithmEntry kCrossoverStandIn{"crossover stand-in", keepInteriorResult};

}  // namespace astest

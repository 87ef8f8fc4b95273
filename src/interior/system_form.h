// The forms of the interior point's linear systems, shared by the KKT
// system and the augmented system of the multiplier estimates.
#pragma once

#include <cstdint>

// Slacks eliminated, bound rows also eliminated, inequality rows also
// eliminated.
enum BarrierSystemForm : int32_t { BAR_FORM_SLACKS = 1, BAR_FORM_BOUNDS = 2, BAR_FORM_INEQS = 3 };

// Pieces of the model transfer shared with the evaluation callbacks and
// the complementarity rewrite.
#pragma once

#include <cstdint>

#include "link/link.h"

// Rewrites the matched rows of a complementarity model into equalities
// with non-negative slacks declared complementary in pairs; answers the
// pending error kind.
VRL_HIDDEN int vrlComplementarity(vrlLink *link);

// Copies the columns of the nonlinear entries (flag 2) of one sparse row,
// in order, into listCols (and row into listRows when given), which hold
// `room` positions: the count the host reported. Positions beyond the
// flagged entries get a valid pair of the same row (their values stay 0).
// Answers the number of flagged entries, or -1 when they exceed `room`.
VRL_HIDDEN int vrlNonlinearEntries(const int *columns, const int *flags, int count, std::int64_t room, int row,
                                   int *listCols, int *listRows);

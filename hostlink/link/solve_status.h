// The host's solve and model status for each return code of the solver.
#pragma once

#include "link/link.h"

enum class VrlStatusKind {
    Plain,       // the statuses as given
    Optimal,     // the model status depends on the model's nonlinear and discrete parts
    Infeasible,  // likewise
    Exhausted,   // a finished tree search: depends on whether an incumbent exists
};

struct VrlStatus {
    VrlStatusKind kind;
    int solveStat;
    int modelStat;
    bool write;  // the solution is written back
    bool fixer;  // through the host's solution fixer
};

// False for a code outside the table (the link then reports it as unknown).
VRL_HIDDEN bool vrlStatusOf(int returnCode, VrlStatus *status);

// The condition code of a complementarity system's row record: 0 in
// complementarity, 2 infeasible, 3 on the wrong side.
VRL_HIDDEN int vrlSystemRowCondition(double lo, double up, double rhs, int type, double level, double x,
                                     double tolFeas, double tolOpt);

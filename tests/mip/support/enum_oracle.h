// An independent optimum of a small mixed-integer model: every integer
// assignment within the bounds is tried, and each continuous subproblem
// (the integers fixed) is solved by Debian's Ipopt from several starts,
// the best feasible answer kept. Exact on models whose subproblems are
// convex; on the others the starts make a missed global optimum unlikely,
// not impossible. Only with VORANO_PEER_IPOPT (oracleAvailable()).
#pragma once

#include <vector>

#include "mip/support/minlp_fixtures.h"

namespace vrtest {

struct OracleResult {
    bool complete = false;   // every assignment was tried (not over the cap, Ipopt there)
    bool feasible = false;   // some assignment has a feasible subproblem
    double objective = NAN;  // the best, in the model's sense
    std::vector<double> x;   // its point
    long assignments = 0;    // integer assignments tried
    long feasibleAssignments = 0;
};

bool oracleAvailable();

// At most maxAssignments assignments; integer variables need finite bounds.
OracleResult enumerateMinlp(const MinlpFixture &f, long maxAssignments = 2000000);

}  // namespace vrtest

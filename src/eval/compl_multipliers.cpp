// Multipliers by linear programming. At a point x of the solver problem the
// multipliers y (constraints) and z (bounds) are chosen to satisfy
//     J^T y + z + e1 - e2 = -g,   e1, e2 >= 0,
// with the elastic variables e1, e2 and the multipliers of inactive items
// penalised: each multiplier may only take the sign of the bound it belongs
// to and costs the distance of the item to that bound. The LP is solved by
// Clp on the calling thread.
#include <ClpSimplex.hpp>
#include <CoinPackedMatrix.hpp>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <vector>

#include "core/context.h"
#include "core/output.h"
#include "eval/compl.h"

namespace {

constexpr int32_t kDefaultMaxIters = 300;
std::atomic<int32_t> lpMaxIters{kDefaultMaxIters};

struct Column {
    double cost, lo, up;
};

// Cost and bounds of the multiplier of one item with value v and bounds
// [lo, up]. `equality` is whether the item is an equality (free
// multiplier); `tieLower` takes the lower side when both distances agree.
Column multiplierColumn(double range, bool equality, double v, double lo, double up, bool tieLower)
{
    const bool hasLo = lo > -range, hasUp = up < range;
    const Column upper{std::max(up - v, 0.0), 0.0, DBL_MAX};
    const Column lower{v - lo > 0 ? -(v - lo) : 0.0, -DBL_MAX, 0.0};
    if (equality) return {0.0, -DBL_MAX, DBL_MAX};
    if (!hasLo && !hasUp) return {0.0, 0.0, 0.0};
    if (!hasLo) return upper;
    if (!hasUp) return lower;
    const double d1 = v - lo, d2 = up - v;
    const bool takeUpper = tieLower ? d2 < d1 : d2 <= d1;
    return takeUpper ? upper : lower;
}

}  // namespace

void vrnTestMultiplierLpMaxIters(int32_t limit)
{
    lpMaxIters = limit < 0 ? kDefaultMaxIters : limit;
}

int solveForMultipliers(VR_context *vc, const double *x, int32_t, int32_t n, int32_t m, int64_t jacNnz,
                        const double *jacValues, const int32_t *jacIndexVars, const int32_t *jacIndexCons,
                        const double *objGrad, const int32_t *conBndType, const double *cLo, const double *cUp,
                        const int32_t *varBndType, const double *xLo, const double *xUp, const double *c,
                        double *lambdaOut)
{
    const bool verbose = vc->opt.outlev >= VR_OUTLEV_ITER_VERBOSE;
    if (verbose) vrn_printf(vc, "Enter solveForMultipliers...\n");
    int status = -1;
    try {
        const double range = vc->opt.bndrange;
        const int32_t cols = m + 3 * n;
        std::vector<double> cost(cols), colLo(cols), colUp(cols);
        auto setColumn = [&](int32_t j, Column col) {
            cost[j] = col.cost;
            colLo[j] = col.lo;
            colUp[j] = col.up;
        };
        for (int32_t j = 0; j < m; ++j)
            setColumn(j, multiplierColumn(range, conBndType[j] == 4, c[j], cLo[j], cUp[j], false));
        for (int32_t k = 0; k < n; ++k) {
            // A fixed variable's multiplier is free only when both its bounds
            // are finite.
            const bool fixed = varBndType[k] == 4 && xLo[k] > -range && xUp[k] < range;
            setColumn(m + k, multiplierColumn(range, fixed, x[k], xLo[k], xUp[k], true));
            setColumn(m + n + k, {1.0, 0.0, DBL_MAX});
            setColumn(m + 2 * n + k, {1.0, 0.0, DBL_MAX});
        }

        // Row k: the Jacobian column of variable k, the bound multiplier and
        // the two elastic variables; right-hand side -g[k].
        std::vector<int> rows, colIdx;
        std::vector<double> vals;
        rows.reserve(jacNnz + 3 * n);
        colIdx.reserve(jacNnz + 3 * n);
        vals.reserve(jacNnz + 3 * n);
        auto add = [&](int r, int col, double v) {
            rows.push_back(r);
            colIdx.push_back(col);
            vals.push_back(v);
        };
        for (int64_t k = 0; k < jacNnz; ++k) add(jacIndexVars[k], jacIndexCons[k], jacValues[k]);
        for (int32_t k = 0; k < n; ++k) {
            add(k, m + k, 1.0);
            add(k, m + n + k, 1.0);
            add(k, m + 2 * n + k, -1.0);
        }
        std::vector<double> rhs(n);
        for (int32_t k = 0; k < n; ++k) rhs[k] = -objGrad[k];

        CoinPackedMatrix matrix(true, rows.data(), colIdx.data(), vals.data(), static_cast<CoinBigIndex>(vals.size()));
        matrix.setDimensions(n, cols);
        ClpSimplex lp;
        lp.setLogLevel(0);
        lp.loadProblem(matrix, colLo.data(), colUp.data(), cost.data(), rhs.data(), rhs.data());
        lp.setMaximumIterations(lpMaxIters.load());
        lp.primal();
        status = lp.status();
        if (verbose) {
            vrn_printf(vc, "\n");
            vrn_printf(vc, "Vorano converged with final status = %d\n", status);
        }
        // Only an optimal LP gives multipliers worth keeping; otherwise the
        // caller's stay as they were.
        if (status != 0 || lp.isAbandoned()) return VR_RC_LP_SOLVER_ERR;
        const double *sol = lp.primalColumnSolution();
        std::copy(sol, sol + m + n, lambdaOut);
        return 0;
    } catch (...) {
        // Clp reports trouble by CoinError or an allocation failure; neither
        // may leave this routine.
    }
    if (verbose) vrn_printf(vc, "Vorano converged with final status = %d\n", status);
    return VR_RC_LP_SOLVER_ERR;
}

// Multipliers: the primal and least-squares blend, small measures, the map
// to the solver problem and the weak-pair scaling.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "interior/cone_multipliers.h"
#include "interior/multipliers_pairs.h"

using vrnmult::forEachPair;
using vrnmult::forEachPairRow;

// Derives secondary quantities from a given multiplier vector: a blend that keeps pair multipliers
// non-negative, extreme values, the translation to the solver problem's constraints and variables,
// and a shrink of weakly determined pairs. The blend and the shrink visit each pair with its
// slack, the measures need only the rows. Apart from the shrink, which changes its input in place,
// results go to a separate output or the return value.
void vrnBarLambdaPrimalToLS(VR_context *vc, const VrnAugLayout &lay, const VrnMultState &st, const double *lsLambda,
                            double *out)
{
    const int32_t m = lay.numConsTotal();
    // The largest step from the primal values mu/s towards the least-squares
    // ones that keeps every pair multiplier non-negative.
    double a = 1.0;
    forEachPair(lay, st.primal, [&](int32_t i, double s) {
        const double p = st.mu / s, l = lsLambda[i];
        // Only a negative l can bring the step below 1: p = 1 and l = -1 give a = 0.5, which lands
        // exactly on 0.
        if (l < p) a = std::min(a, p / (p - l));
    });
    if (a < 0.0) {
        if (vc != nullptr && vc->opt.debug == VR_DEBUG_PROBLEM) vrn_printf(vc, "ERROR: negative alphaL=%e\n", a);
        a = 0.0;
    }
    std::copy(lsLambda, lsLambda + m, out);
    // With a full step the least-squares values stand as copied. Rows outside the pairs keep them
    // in either case.
    if (a < 1.0)
        forEachPair(lay, st.primal, [&](int32_t i, double s) {
            const double p = st.mu / s;
            out[i] = p + a * (lsLambda[i] - p);
        });
    // Removes a negative value that rounding in the blend may leave.
    forEachPairRow(lay, [&](int32_t i) { out[i] = std::max(out[i], 0.0); });
    coneMultipliersInside(vc, lay.cones, out + vrnmult::firstConeRow(lay), st.mu);
}

double vrnBarLambdaMaxViol(const VrnAugLayout &lay, const double *lambda)
{
    // Starting from 0 makes the result 0 when no pair multiplier is negative.
    double lowest = 0.0;
    forEachPairRow(lay, [&](int32_t i) { lowest = std::min(lowest, lambda[i]); });
    return -lowest;
}

double vrnGetMaxLambdaVal(const VrnAugLayout &lay, const double *lambda)
{
    double big = 0.0;
    for (int32_t i = 0; i < lay.numConsTotal(); ++i) big = std::max(big, std::fabs(lambda[i]));
    return big;
}

double vrnGetMinIneqLambdaVal(const VrnAugLayout &lay, const double *lambda)
{
    // Without pairs the answer is 0 rather than the 1e99 start value.
    if (lay.numConsTotal() == 0 || lay.numSlacks + lay.numBound == 0) return 0.0;
    double low = 1e99;
    forEachPairRow(lay, [&](int32_t i) { low = std::min(low, lambda[i]); });
    return low;
}

void vrnBarrierLambdaTransformToPre(const VrnAugLayout &lay, const VrnMultState &st, const VrnPreView &pre,
                                    const double *lambda, double *out, double *work)
{
    // General rows: the sign that makes each a multiplier of the solver
    // constraint as written.
    for (int32_t r = 0; r < lay.numRows(); ++r) {
        if (r < lay.numEq)
            work[r] = -lambda[r];
        else if (r < lay.numEq + lay.numSlacks)
            work[r] = st.rowMap[r] == 1 ? lambda[r] : -lambda[r];
        else
            work[r] = 0.0;
    }
    // Constraints mapped to a row past the equality and slack blocks receive 0 here.
    for (int32_t k = 0; k < pre.numCons; ++k) out[k] = work[pre.colMap[k]];
    // Variables, from the bound rows in their order.
    int32_t bound = vrnmult::firstBoundRow(lay), fixed = lay.numRows();
    for (int32_t k = 0; k < pre.numVars; ++k) {
        double &v = out[pre.numCons + k];
        if (pre.varBndType != nullptr && pre.varBndType[k] == 4) {
            v = -lambda[fixed++];
            continue;
        }
        const bool lo = pre.varLo[k] > -pre.bndrange, up = pre.varUp[k] < pre.bndrange;
        const double l = lo ? lambda[bound++] : 0.0;
        const double u = up ? lambda[bound++] : 0.0;
        v = u - l;
    }
}

void vrnBarrierLambdaScaleWeak(const VrnAugLayout &lay, const VrnMultState &st, const double *second, double *lambda)
{
    // For mu = 1e-5 the factor is 0.01.
    const double factor = std::pow(st.mu, 0.4);
    forEachPair(lay, st.primal, [&](int32_t i, double s) {
        if (s <= 0.01 && second[i] <= 0.01 && lambda[i] <= 0.01) lambda[i] *= factor;
    });
}

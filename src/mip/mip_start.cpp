/*
 * Adjusts a start point in place and prints convexity warnings from what the context already
 * holds. Both start-point functions share one clipping pass over the application bounds and one
 * report line. The MISQP variant rounds between the two, so its reported count covers the bound
 * moves and not the rounding. The warning printer changes nothing and looks at the presolved
 * constraints, not at x.
 */
#include "mip/mip_start.h"

#include <cmath>

#include "core/output.h"

namespace {

// The bound moves of both start-point rules; the number of moves.
int32_t moveOntoBounds(VR_context *vc, double *x)
{
    // A bound whose size reaches bndrange counts as infinite: with R = 1e20, an upper bound of
    // 1e20 moves nothing.
    const double R = vc->opt.bndrange;
    int32_t count = 0;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        const double up = vc->app_xUpBnds[j], lo = vc->app_xLoBnds[j];
        if (up < R && x[j] > up) {
            x[j] = up;
            ++count;
        }
        if (lo > -R && x[j] < lo) {
            x[j] = lo;
            ++count;
        }
    }
    return count;
}

void reportMoves(VR_context *vc, const char *who, int32_t count)
{
    if (count > 0)
        vrn_printf(vc, "%s solver shifted start point to satisfy bounds (%d %s).\n", who, count,
                   count == 1 ? "variable" : "variables");
}

}  // namespace

void makeInitialXHonorBnds(VR_context *vc, double *x) { reportMoves(vc, "MINLP", moveOntoBounds(vc, x)); }

void misqpInitialX(VR_context *vc, double *x)
{
    const int32_t count = moveOntoBounds(vc, x);
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        if (vc->var_types[j] != 1 && vc->var_types[j] != 2) continue;
        const double f = std::floor(x[j]), c = std::ceil(x[j]);
        // For x = 2.5 both distances are 0.5, so the floor 2 is taken, but a lower bound of 2.2
        // rules it out and gives 3.
        if (c - x[j] >= x[j] - f)
            x[j] = f >= vc->app_xLoBnds[j] ? f : c;
        else
            x[j] = c <= vc->app_xUpBnds[j] ? c : f;
    }
    reportMoves(vc, "MISQP", count);
}

void printNonConvexWarning(VR_context *vc)
{
    bool printed = false;
    if (vc->opt.convex == VR_CONVEX_NO) {
        vrn_printf(vc, "WARNING: Problem marked as non-convex by user.\n");
        // The checker's verdict counts only for a QP or QCQP left on automatic; the constraint
        // tests below run whatever the user declared.
        printed = true;
    } else if (vc->opt.convex == VR_CONVEX_AUTO && (vc->is_qp == 1 || vc->is_qcqp == 1) && vc->convexity == -1) {
        vrn_printf(vc, "WARNING: Vorano convexity checker identified that the \n");
        vrn_printf(vc, "%s", vc->is_qp == 1 ? "QP " : "QCQP ");
        vrn_printf(vc, "appears to be non-convex.\n");
        printed = true;
    }
    bool nonlinearEquality = false;
    // A null array ends the loop before its first pass. The flag keeps the warning to one line
    // however many rows match.
    for (int32_t i = 0; vc->pre_con_types != nullptr && vc->pre_con_bnd_type != nullptr && i < vc->pre_num_cons; ++i)
        if (vc->pre_con_bnd_type[i] == 4 && vc->pre_con_types[i] != 1 && vc->pre_con_types[i] != -1)
            nonlinearEquality = true;
    if (nonlinearEquality) {
        vrn_printf(vc, "WARNING: Problem appears to have nonlinear equalities and be non-convex.\n");
        printed = true;
    }
    if (vc->pre_num_compcons > 0) {
        vrn_printf(vc, "WARNING: Problem has complementarity constraints and is non-convex.\n");
        printed = true;
    }
    if (!printed) return;
    vrn_printf(vc, "         The Vorano mixed integer solver is designed for convex problems.\n");
    vrn_printf(vc, "         For non-convex problems it is only a heuristic, and the reported\n");
    vrn_printf(vc, "         bounds and optimality claims cannot be verified.\n\n");
}

// Working set and LP trust-region radius at a crossover.
#include "active/as_crossover.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "core/util_work.h"

namespace {

// Chooses the starting working set from an interior-point solution and then an LP radius that fits
// it. crossoverActiveSet enters equality rows, then inequality rows, then bounds, stopping at as
// many items as there are variables. An inequality or one-sided bound that is both far from its
// limit and has a small multiplier is passed over. crossoverDeltaLP reads the row norms and the
// two membership arrays left behind, so it must run second.
constexpr double kNearBound = 1e-4;   // closer than this counts as active
constexpr double kSmallMult = 0.001;  // a multiplier this small does not hold an item

bool isInactive(double distance, double multiplier)
{
    return distance > kNearBound && std::fabs(multiplier) <= kSmallMult;
}

// The active-set row of each solver constraint (its lower row for a range
// constraint, whose upper row follows), -1 for a free constraint.
void mapRows(const VR_context *vc, int32_t *first)
{
    const int32_t *kind = vc->pre_con_bnd_type;
    // Equality rows are numbered in a first pass and the rest after them: kinds 1, 4, 3, 0 give
    // first = 1, 0, 2, -1, the range constraint taking rows 2 and 3.
    int32_t row = 0;
    for (int32_t i = 0; i < vc->pre_num_cons; ++i)
        if (kind[i] == 4) first[i] = row++;
    for (int32_t i = 0; i < vc->pre_num_cons; ++i) {
        if (kind[i] == 4) continue;
        first[i] = kind[i] == 0 ? -1 : row;
        row += kind[i] == 3 ? 2 : kind[i] == 0 ? 0 : 1;
    }
}

}  // namespace

double crossoverActiveSet(VR_context *vc)
{
    const int32_t n = vc->pre_num_vars, rows = vc->act_num_rows;
    const int32_t *conKind = vc->pre_con_bnd_type;
    VrnWork<int32_t> first(vc, vc->pre_num_cons);
    mapRows(vc, first.data());

    // Row 1-norms from the constraint rows of the Jacobian; both rows of a
    // range constraint have the norm of their constraint.
    for (int32_t r = 0; r < rows; ++r) vc->act_b6[r] = 0.0;
    for (int64_t k = 0; k < vc->pre_jac_nnz; ++k) {
        const int32_t i = vc->pre_jac_index_cons[k], r = first[i];
        if (r < 0) continue;
        vc->act_b6[r] += std::fabs(vc->pre_jac_values[k]);
        if (conKind[i] == 3) vc->act_b6[r + 1] += std::fabs(vc->pre_jac_values[k]);
    }
    int32_t &total = vc->act_lp_stats[0];
    int32_t &eqRows = vc->act_lp_stats[1];
    total = eqRows = vc->print_i3 = vc->act_i10 = 0;
    for (int32_t r = 0; r < rows; ++r) vc->act_row_ws[r] = 0;
    for (int32_t j = 0; j < n; ++j) vc->act_var_ws[j] = 0;

    for (int32_t i = 0; i < vc->pre_num_cons && total < n; ++i) {
        if (conKind[i] != 4) continue;
        vc->act_row_ws[first[i]] = ++eqRows;
        ++total;
    }
    const double *slack = vc->act_b4;
    for (int32_t i = 0; i < vc->pre_num_cons && total < n; ++i) {
        if (conKind[i] == 4 || first[i] < 0) continue;
        int32_t row = first[i];
        // Only one side of a range constraint can enter; equal slacks keep the lower row.
        if (conKind[i] == 3 && slack[row + 1] < slack[row]) ++row;  // the nearer side
        if (vc->act_b6[row] > 0 && isInactive(slack[row], vc->pre_lambda[i])) continue;
        ++vc->print_i3;
        // Entry numbers go on after the equality rows: with two of those, the first inequality
        // gets 3.
        vc->act_row_ws[row] = eqRows + vc->print_i3;
        ++total;
    }
    const double *x = vc->act_state_vec;
    const double *lo = vc->pre_var_lobnds, *up = vc->pre_var_upbnds;
    const double *z = vc->pre_lambda + vc->pre_num_cons;
    for (int32_t j = 0; j < n && total < n; ++j) {
        const double dLo = x[j] - lo[j], dUp = up[j] - x[j];
        int32_t side = 0;
        switch (vc->pre_var_bnd_type[j]) {
        case 1: side = isInactive(dLo, z[j]) ? 0 : -1; break;
        case 2: side = isInactive(dUp, z[j]) ? 0 : 1; break;
        case 3: side = isInactive(std::min(dLo, dUp), z[j]) ? 0 : dLo <= dUp ? -1 : 1; break;
        case 4: side = -1; break;
        default: break;
        }
        if (side == 0) continue;
        vc->act_var_ws[j] = side;
        ++total;
        ++vc->act_i10;
    }
    return 0.0;
}

double crossoverDeltaLP(VR_context *vc)
{
    double b = DBL_MAX;
    // A step of at most d in each variable changes a row by at most d times its 1-norm, so slack
    // over norm is the limit: slack 2 and norm 4 give 0.45 after the factor 0.9.
    for (int32_t r = 0; r < vc->act_num_rows; ++r)
        if (vc->act_row_ws[r] == 0 && vc->act_b6[r] > 0) b = std::min(b, 0.9 * vc->act_b4[r] / vc->act_b6[r]);
    const double *x = vc->act_state_vec;
    const double *lo = vc->pre_var_lobnds, *up = vc->pre_var_upbnds;
    for (int32_t j = 0; j < vc->pre_num_vars; ++j) {
        if (vc->act_var_ws[j] != 0) continue;
        switch (vc->pre_var_bnd_type[j]) {
        case 1: b = std::min(b, 0.9 * (x[j] - lo[j])); break;
        case 2: b = std::min(b, 0.9 * (up[j] - x[j])); break;
        case 3: b = std::min(b, 0.9 * std::min(x[j] - lo[j], up[j] - x[j])); break;
        default: break;
        }
    }
    // If nothing limits the step, b is still DBL_MAX and becomes 1e12; a zero or negative slack is
    // lifted to 1e-10.
    const double d = std::max(std::min(b, 1e12), 1e-10);
    // Applied after the clamp, so this lower limit wins: a computed 0.45 with solve_d1 = 1 gives
    // 1.2.
    return std::max(1.2 * vc->solve_d1, d);
}
